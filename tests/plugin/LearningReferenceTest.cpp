// The learning phase against the independent reference: per chain call, the controller's input gain, the
// learned bus threshold, the level trackers and the controller integral, and where and how learning ends. Midway
// the page restarts learning and the next call starts quiet: the tracker is empty, yet the threshold learned
// before the restart keeps moving.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "PluginTestSupport.h"

namespace {

using namespace plugin_test;

struct Row {
  int call;
  double gain, thresh, h, g, integral;
  int learning;
  long long count;
};

std::vector<Row> LoadRows() {
  std::vector<Row> rows;
  const char* dir = std::getenv("TP_REF_DIR");
  if (!dir) return rows;
  std::ifstream f(std::string(dir) + "/learning.txt");
  Row r{};
  while (f >> r.call >> r.gain >> r.thresh >> r.h >> r.g >> r.integral >> r.learning >> r.count) rows.push_back(r);
  return rows;
}

void ExpectClose(double expected, double actual, const char* what, int call) {
  const double tol = 1e-9 * std::max(1.0, std::fabs(expected));
  EXPECT_NEAR(actual, expected, tol) << what << " after call " << call;
}

TEST(LearningReference, EveryStepMatchesTheReference) {
  const std::vector<Row> rows = LoadRows();
  ASSERT_GT(rows.size(), 100u) << "missing reference";
  const int rate = 96000, block = 512;
  auto p = MakePlugin(rate, block, 2);
  SetParam(*p, TarnelPelvane::kCompressionType, 1);    // GLUE
  SetParam(*p, TarnelPelvane::kCompressionAmount, 0);  // passes the signal
  SetParam(*p, TarnelPelvane::kEQAmount, 0);           // no band filters
  auto signal = LearningSignal(rate, static_cast<long>(rows.size()) * block);
  int restartCall = -1, quietSamples = 0;
  double quietScale = 1.0;
  {
    std::ifstream f(std::string(std::getenv("TP_REF_DIR")) + "/restart.txt");
    ASSERT_TRUE(f >> restartCall >> quietSamples >> quietScale);
    ASSERT_LT(restartCall, static_cast<int>(rows.size()));
    for (auto& ch : signal)
      for (int i = 0; i < quietSamples; ++i) ch[static_cast<size_t>(restartCall) * block + i] *= quietScale;
  }
  std::vector<double> out0(block), out1(block);
  long long endCount = -1;
  for (const Row& r : rows) {
    if (r.call == restartCall) {
      ASSERT_NE(p->LearnedThresholdDB(), 0.0);
      p->RestartLearning();
    }
    const double* ins[2] = {signal[0].data() + static_cast<size_t>(r.call) * block,
                            signal[1].data() + static_cast<size_t>(r.call) * block};
    double* outs[2] = {out0.data(), out1.data()};
    p->ProcessDouble(ins, outs, block);
    ExpectClose(r.gain, p->mT1176InputGain.load(), "input gain", r.call);
    ExpectClose(r.thresh, p->mT4KBCLearnedThreshDB.load(), "threshold", r.call);
    ExpectClose(r.h, p->mPowerTracker, "power tracker", r.call);
    ExpectClose(r.g, p->mPeakPowerTracker, "peak tracker", r.call);
    ExpectClose(r.integral, p->mPidIntegral, "integral", r.call);
    ASSERT_EQ(r.learning != 0, p->IsLearning()) << "learning flag after call " << r.call;
    ASSERT_EQ(r.count, p->mLearnedSampleCount.load()) << "learned samples after call " << r.call;
    if (r.call == restartCall) {
      EXPECT_EQ(p->mPowerTracker, 0.0) << "the call after the restart must start quiet";
    }
    if (r.learning) {
      endCount = -1;
    } else if (endCount < 0) {
      endCount = r.count;
    }
    // The whole chain passes the signal unchanged in this set-up: 0 % amounts, 0 dB, no oversampling.
    for (int i = 0; i < block; ++i) {
      ASSERT_EQ(outs[0][i], ins[0][i]);
      ASSERT_EQ(outs[1][i], ins[1][i]);
    }
  }

  std::ifstream f(std::string(std::getenv("TP_REF_DIR")) + "/end.txt");
  int endCall;
  double rms, peak;
  f >> endCall >> rms >> peak;
  ASSERT_GE(endCall, 0) << "the reference run must reach the end of learning";
  EXPECT_FALSE(p->IsLearning());
  ExpectClose(rms, p->mT4KBCRMS.load(), "rms", endCall);
  ExpectClose(peak, p->mT4KBCPeak.load(), "peak", endCall);
  ASSERT_GT(endCount, 0);
  EXPECT_NEAR(p->LearningProgress(), std::min(100.0, 0.7 * 100.0 * static_cast<double>(endCount) / 960000.0) + 30.0, 1e-9);
}

}  // namespace
