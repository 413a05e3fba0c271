// A burst of huge but finite samples from upstream on one channel, through the plug-in's VST 3 module with 32- and
// 64-bit processing: samples at or beyond the input limit enter as silence, so the output is the same, bit for
// bit, as with the burst silent, finite everywhere; the hit channel sounds as without the burst from a second
// after it, and learning ends up where it would without the burst.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vst3host/Plugin.h>

using namespace vst3host;

namespace {

std::string BundlePath() {
  const char* p = std::getenv("TP_TARNEL_BUNDLE");
  return p ? p : "TarnelPelvane.vst3";
}

constexpr double kPi = 3.14159265358979323846;
constexpr int kBurst = 256;
constexpr int kBlock = 256;

enum class Timing { DuringLearning, AfterLearning };

// One configuration of the plug-in and the host; every burst value of the row runs against the same two
// references (the burst as silence, and no burst at all).
struct Row {
  int32_t sampleSize;
  double rate;
  double type;  // normalized: 0 FAT, 1 GLUE
  double eq;    // normalized: 0 is 0 %, 0.5 is 100 %
  Timing timing;
  int channel;  // the channel the burst hits
  std::vector<double> bursts;
};

// The learned values the plug-in saves with its state.
struct Learned {
  double thresholdDB = NAN;
  double inputGain = NAN;
};

// The number after "key": in the state document (a compact JSON text).
double NumberAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find("\"" + key + "\":");
  if (at == std::string::npos) return NAN;
  return std::strtod(text.c_str() + at + key.size() + 3, nullptr);
}

std::string DocumentText(const std::vector<vst3::uint8>& state) {
  int32_t length = 0;
  if (state.size() < 4) return {};
  std::memcpy(&length, state.data(), 4);
  if (length < 0 || state.size() < 4 + static_cast<size_t>(length)) return {};
  return std::string(state.begin() + 4, state.begin() + 4 + length);
}

// A state whose learning has ended at the given values: the document with its learning members replaced, the
// length prefix and the bypass field after it as the plug-in writes them.
std::vector<vst3::uint8> LearnedState(const std::vector<vst3::uint8>& state, double thresholdDB, double inputGain) {
  std::string text = DocumentText(state);
  auto replace = [&text](const std::string& key, const std::string& value) {
    const size_t at = text.find("\"" + key + "\":");
    if (at == std::string::npos) return;
    const size_t from = at + key.size() + 3;
    const size_t to = text.find_first_of(",}", from);
    text.replace(from, to - from, value);
  };
  replace("mIsLearning", "false");
  replace("mT4KBCLearnedThreshDB", std::to_string(thresholdDB));
  replace("mT1176InputGain", std::to_string(inputGain));
  const auto length = static_cast<int32_t>(text.size());
  char prefix[4];
  std::memcpy(prefix, &length, 4);
  const std::string bytes = std::string(prefix, 4) + text + std::string(state.end() - 4, state.end());
  return std::vector<vst3::uint8>(bytes.begin(), bytes.end());
}

class TarnelBurst : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module = Module::Load(BundlePath(), &error);
    ASSERT_TRUE(module) << error;
  }

  // Renders `in` through a new instance configured as the row says; returns its learned values after.
  template <class T>
  Learned Run(const Row& row, const std::vector<std::vector<T>>& in, std::vector<std::vector<T>>& out) {
    std::string error;
    auto p = Plugin::Create(*module, nullptr, &error, "TarnelHost");
    EXPECT_TRUE(p) << error;
    if (!p || p->Initialize() != vst3::kResultOk) return {};
    if (row.timing == Timing::AfterLearning) {
      std::vector<vst3::uint8> state;
      EXPECT_TRUE(p->GetState(state));
      EXPECT_TRUE(p->SetState(LearnedState(state, -24.5, 2.25)));
    }
    EXPECT_EQ(p->SetBusArrangement(2, 2), vst3::kResultOk);
    EXPECT_EQ(p->Setup(row.rate, kBlock, row.sampleSize), vst3::kResultOk);
    EXPECT_EQ(p->SetActive(true), vst3::kResultOk);
    out.assign(2, {});
    EXPECT_TRUE(p->Render(in, out, kBlock, {{0, 0, row.type}, {2, 0, row.eq}}));
    p->SetActive(false);
    std::vector<vst3::uint8> state;
    EXPECT_TRUE(p->GetState(state));
    const std::string text = DocumentText(state);
    EXPECT_EQ(text.find("\"mIsLearning\":false") != std::string::npos, row.timing == Timing::AfterLearning);
    return {NumberAfter(text, "mT4KBCLearnedThreshDB"), NumberAfter(text, "mT1176InputGain")};
  }

  template <class T>
  void Check(const Row& row) {
    const auto frames = static_cast<size_t>(row.rate * 1.15);
    const auto start = static_cast<size_t>(row.rate / 20) + 37;  // inside a block, not at its start
    const size_t from = start + kBurst + static_cast<size_t>(row.rate);  // a second after the burst
    // A mix-like signal: two tones and noise, different on the two channels.
    std::vector<std::vector<T>> clean(2, std::vector<T>(frames));
    uint32_t seed = 777;
    for (size_t i = 0; i < frames; ++i) {
      const double t = static_cast<double>(i) / row.rate;
      for (int c = 0; c < 2; ++c) {
        seed = seed * 1664525u + 1013904223u;
        const double noise = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        clean[c][i] = static_cast<T>(0.25 * std::sin(2 * kPi * (c ? 220.0 : 330.0) * t) +
                                     0.1 * std::sin(2 * kPi * 2500.0 * t) + 0.05 * noise);
      }
    }
    auto silent = clean;
    for (size_t i = start; i < start + kBurst; ++i) silent[row.channel][i] = T(0);

    std::vector<std::vector<T>> withoutBurst, burstSilent;
    const Learned learnedWithout = Run(row, clean, withoutBurst);
    Run(row, silent, burstSilent);
    for (double value : row.bursts) {
      SCOPED_TRACE(::testing::Message() << "burst " << value);
      auto in = silent;
      for (size_t i = start; i < start + kBurst; ++i) in[row.channel][i] = static_cast<T>(value);
      std::vector<std::vector<T>> out;
      const Learned learned = Run(row, in, out);
      for (int c = 0; c < 2; ++c)
        for (size_t i = 0; i < frames; ++i) ASSERT_TRUE(std::isfinite(out[c][i])) << "channel " << c << " at " << i;
      // The burst entered as silence: both channels, every bit.
      ASSERT_EQ(out[1 - row.channel].size(), frames);
      EXPECT_EQ(0, std::memcmp(out[1 - row.channel].data(), burstSilent[1 - row.channel].data(), frames * sizeof(T)))
          << "the other channel";
      EXPECT_EQ(0, std::memcmp(out[row.channel].data(), burstSilent[row.channel].data(), frames * sizeof(T)))
          << "the hit channel";
      // From a second after the burst the hit channel sounds as without it.
      double e = 0.0, eWithout = 0.0;
      for (size_t i = from; i < frames; ++i) {
        e += static_cast<double>(out[row.channel][i]) * out[row.channel][i];
        eWithout += static_cast<double>(withoutBurst[row.channel][i]) * withoutBurst[row.channel][i];
      }
      ASSERT_GT(eWithout, 0.0);
      EXPECT_LT(std::fabs(10.0 * std::log10(e / eWithout)), 3.0);
      // Learning as without the burst: threshold and input gain within 1 dB.
      EXPECT_LT(std::fabs(learned.thresholdDB - learnedWithout.thresholdDB), 1.0)
          << learned.thresholdDB << " vs " << learnedWithout.thresholdDB;
      EXPECT_LT(std::fabs(20.0 * std::log10(learned.inputGain / learnedWithout.inputGain)), 1.0)
          << learned.inputGain << " vs " << learnedWithout.inputGain;
    }
  }

  std::unique_ptr<Module> module;
};

TEST_F(TarnelBurst, HugeSamplesOnOneChannelEnterAsSilence) {
  using vst3::kSample32;
  using vst3::kSample64;
  constexpr auto During = Timing::DuringLearning;
  constexpr auto After = Timing::AfterLearning;
  // Every factor appears on both sides: sample size, rate (oversampled below 88.2 kHz, not above), FAT and GLUE,
  // EQ 0 and 100 %, during and after learning, left and right, each burst value (DBL_MAX with 64-bit only).
  const Row rows[] = {
      {kSample32, 44100, 0, 0.5, During, 0, {1e3, FLT_MAX}},
      {kSample64, 44100, 1, 0.0, After, 1, {1e6, -DBL_MAX}},
      {kSample32, 48000, 1, 0.5, During, 0, {3e38}},
      {kSample64, 48000, 0, 0.0, After, 0, {DBL_MAX, 1e3}},
      {kSample32, 96000, 1, 0.0, After, 1, {1e6, -FLT_MAX}},
      {kSample64, 96000, 0, 0.5, During, 0, {3e38, -DBL_MAX}},
      {kSample32, 192000, 0, 0.0, During, 1, {1e3}},
      {kSample64, 192000, 1, 0.5, After, 0, {FLT_MAX, DBL_MAX}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << (row.sampleSize == kSample64 ? 64 : 32) << "-bit, " << row.rate << " Hz, "
                                      << (row.type > 0.5 ? "GLUE" : "FAT") << ", EQ " << row.eq * 200 << " %, "
                                      << (row.timing == After ? "after" : "during") << " learning, channel "
                                      << row.channel);
    if (row.sampleSize == kSample64) Check<double>(row);
    else Check<float>(row);
  }
}

}  // namespace
