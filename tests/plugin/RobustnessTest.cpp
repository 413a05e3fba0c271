// Bad input from upstream and a host's reset: a NaN or an infinity enters as silence, the loudest input the chain
// admits leaves nothing non-finite behind, learning keeps its threshold in the range a restore accepts, and a
// deactivate and activate clear the running state of filters and compressors but not what was learned. (Samples
// beyond the input limit are tried through the VST 3 module, tests/vst3/TarnelVst3BurstTest.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "PluginTestSupport.h"
#include "SignalLimits.h"

namespace {

using namespace plugin_test;

bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

double Energy(const std::vector<double>& x, size_t from, size_t to) {
  double e = 0.0;
  for (size_t i = from; i < to; ++i) e += x[i] * x[i];
  return e;
}

std::unique_ptr<TarnelPelvane> Configured(int rate, int type, double eqPercent) {
  auto p = MakePlugin(rate, 512, 2);
  SetParam(*p, TarnelPelvane::kCompressionType, type);
  SetParam(*p, TarnelPelvane::kCompressionAmount, 80.0);
  SetParam(*p, TarnelPelvane::kEQAmount, eqPercent);
  return p;
}

TEST(PluginRobustness, NonFiniteSampleEntersAsSilence) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  for (int rate : {48000, 96000}) {
    const long frames = rate * 6 / 5;  // 1.2 s
    const size_t bad = static_cast<size_t>(rate / 10) + 7;
    const auto signal = LearningSignal(rate, frames);
    for (int type : {0, 1}) {
      for (double eq : {0.0, 100.0}) {
        // The run without the bad sample: the same sample is silent there.
        auto silent = signal;
        silent[1][bad] = 0.0;
        auto ref = Configured(rate, type, eq);
        const auto expected = RunBlocks(*ref, silent, 512);
        for (double value : {nan, inf, -inf}) {
          SCOPED_TRACE(::testing::Message() << rate << " Hz, type " << type << ", EQ " << eq << " %, " << value);
          auto in = signal;
          in[1][bad] = value;
          auto p = Configured(rate, type, eq);
          const auto out = RunBlocks(*p, in, 512);
          EXPECT_TRUE(SameBits(out[0], expected[0])) << "the other channel changed";
          for (double v : out[1]) ASSERT_TRUE(std::isfinite(v));
          EXPECT_TRUE(SameBits(out[1], expected[1]));
          // Audible again well within a second of the bad sample.
          const size_t from = bad + static_cast<size_t>(rate) / 2, to = static_cast<size_t>(frames);
          EXPECT_GT(Energy(out[1], from, to), 0.05 * Energy(signal[1], from, to));
          EXPECT_TRUE(std::isfinite(p->LearnedThresholdDB()));
          EXPECT_TRUE(std::isfinite(p->LearnedInputGain()));
        }
      }
    }
  }
}

// The largest sample the chain admits, and samples beyond the limit (which enter as silence).
const double kLoudestAdmitted = std::nextafter(tp_dsp::kInputLimit, 0.0);

TEST(PluginRobustness, HugeFiniteInputLeavesNothingNonFinite) {
  for (double huge : {kLoudestAdmitted, 3e38, std::numeric_limits<double>::max()}) {
    for (int type : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << huge << ", type " << type);
      const int rate = 48000;
      auto p = Configured(rate, type, 100.0);
      auto in = LearningSignal(rate, rate * 2);
      // A tenth of a second at the huge level while learning runs, then the signal again.
      for (auto& ch : in)
        for (int i = rate / 10; i < rate / 5; ++i) ch[static_cast<size_t>(i)] = (i % 2 ? huge : -huge);
      const auto out = RunBlocks(*p, in, 512);
      const double t = p->LearnedThresholdDB();
      EXPECT_GE(t, -150.0);
      EXPECT_LE(t, 50.0);
      EXPECT_TRUE(std::isfinite(p->LearnedInputGain()));
      EXPECT_TRUE(std::isfinite(p->GainReductionDB()));
      for (double g : p->Spectrum().gains) EXPECT_TRUE(std::isfinite(g));
      // Every sample is finite, and within float range for a 32-bit host. (How soon the signal is heard again
      // after admitted input at +60 dBFS is the compressor's release from an overload of 80 dB, not a fault.)
      for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < out[c].size(); ++i)
          ASSERT_LT(std::fabs(out[c][i]), 1e30) << c << " at " << i;
    }
  }
}

TEST(PluginRobustness, HugeInputKeepsTheLearnedThresholdInTheRestoreRange) {
  auto p = Configured(48000, 1, 100.0);
  std::vector<std::vector<double>> in(2, std::vector<double>(48000 * 2));
  for (auto& ch : in)
    for (size_t i = 0; i < ch.size(); ++i) ch[i] = (i / 480 % 2 ? kLoudestAdmitted : -kLoudestAdmitted);
  // After every block (the threshold starts from about +52 dB and moves on every call).
  for (size_t at = 0; at < in[0].size(); at += 512) {
    const size_t end = std::min(at + 512, in[0].size());
    const std::vector<std::vector<double>> block = {std::vector<double>(in[0].begin() + at, in[0].begin() + end),
                                                    std::vector<double>(in[1].begin() + at, in[1].begin() + end)};
    RunBlocks(*p, block, 512);
    ASSERT_LE(p->LearnedThresholdDB(), 50.0) << at;
    ASSERT_GE(p->LearnedThresholdDB(), -150.0) << at;
  }
}

TEST(PluginRobustness, DeactivateAndActivateClearRunningStateButKeepWhatWasLearned) {
  for (int rate : {48000, 96000}) {
    for (int path = 0; path < 2; ++path) {
      SCOPED_TRACE(::testing::Message() << rate << " Hz, " << (path ? "frame reset" : "deactivate/activate"));
      auto p = Configured(rate, 1, 100.0);
      auto twin = Configured(rate, 1, 100.0);
      const auto in = LearningSignal(rate, rate);
      RunBlocks(*p, in, 512);
      RunBlocks(*twin, in, 512);
      p->StopLearning();
      twin->StopLearning();
      const double thresh = p->LearnedThresholdDB(), gain = p->LearnedInputGain();
      if (path == 0) {
        p->ActivationChanged(false);
        p->ActivationChanged(true);
      } else {
        p->Prepare(rate, 512);  // the same settings again
      }
      const std::vector<std::vector<double>> silence(2, std::vector<double>(512, 0.0));
      const auto out = RunBlocks(*p, silence, 512);
      const auto ringing = RunBlocks(*twin, silence, 512);
      for (int c = 0; c < 2; ++c) {
        for (double v : out[c]) ASSERT_EQ(v, 0.0);
        EXPECT_GT(Energy(ringing[c], 0, 512), 0.0) << "the twin should still ring";
      }
      EXPECT_EQ(p->LearnedThresholdDB(), thresh);
      EXPECT_EQ(p->LearnedInputGain(), gain);
      int moved = 0;
      for (double g : p->Spectrum().gains) moved += g != 0.0;
      EXPECT_GT(moved, 10) << "the band gains must stay";
    }
  }
}

}  // namespace
