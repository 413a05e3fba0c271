// A host's maximum block, up to the largest a host can announce, through the plug-in's VST 3 module: the
// plug-in prepares at most the frame's largest prepared size, so any larger maximum sounds, bit for bit, as
// that size does, and a host block longer than it runs in pieces that sound as host blocks of that size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <vst3host/Plugin.h>

using namespace vst3host;

namespace {

// The frame's largest prepared block (IFxProcessor::kMaxPreparedFrames), as a host sees it from outside.
constexpr int32_t kPiece = 8192;
constexpr double kTwoPi = 6.283185307179586;

std::string BundlePath() {
  const char* p = std::getenv("TP_TARNEL_BUNDLE");
  return p ? p : "TarnelPelvane.vst3";
}

using Channels = std::vector<std::vector<float>>;

// A mix with a level that moves, so learning and both compressors work: two tones under slow swells.
Channels Mix(double rate, size_t frames) {
  Channels in(2, std::vector<float>(frames));
  for (size_t i = 0; i < frames; ++i) {
    const double t = static_cast<double>(i) / rate;
    const double swell = 0.3 + 0.25 * std::sin(kTwoPi * 0.7 * t);
    in[0][i] = static_cast<float>(swell * std::sin(kTwoPi * 110.0 * t));
    in[1][i] = static_cast<float>(swell * std::sin(kTwoPi * 163.0 * t + 0.4));
  }
  return in;
}

class TarnelMaxBlock : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module = Module::Load(BundlePath(), &error);
    ASSERT_TRUE(module) << error;
  }

  // The plug-in set up for maxBlock and fed `in` in host blocks of `block` frames (cut at maxBlock).
  Channels Render(const Channels& in, double rate, int32_t sampleSize, int32_t maxBlock, int32_t block) {
    std::string error;
    auto p = Plugin::Create(*module, nullptr, &error);
    EXPECT_TRUE(p) << error;
    if (!p) return {};
    EXPECT_EQ(p->Initialize(), vst3::kResultOk);
    EXPECT_EQ(p->SetBusArrangement(2, 2), vst3::kResultOk);
    EXPECT_EQ(p->Setup(rate, maxBlock, sampleSize), vst3::kResultOk);
    EXPECT_EQ(p->SetActive(true), vst3::kResultOk);
    Channels out(2);
    EXPECT_TRUE(p->Render(in, out, block));
    p->SetActive(false);
    return out;
  }

  static bool AllFinite(const Channels& c) {
    for (const auto& ch : c)
      for (float v : ch)
        if (!std::isfinite(v)) return false;
    return true;
  }

  std::unique_ptr<Module> module;
};

TEST_F(TarnelMaxBlock, AnyLargerMaximumSoundsAsTheLargestPreparedOne) {
  // 44.1 kHz is oversampled, 96 kHz is not; both sample sizes.
  for (double rate : {44100.0, 96000.0}) {
    for (int32_t size : {vst3::kSample32, vst3::kSample64}) {
      SCOPED_TRACE(testing::Message() << rate << " Hz, " << (size == vst3::kSample64 ? 64 : 32) << "-bit");
      const Channels in = Mix(rate, static_cast<size_t>(rate * 1.5));
      const Channels reference = Render(in, rate, size, kPiece, 512);
      ASSERT_EQ(reference.size(), 2u);
      EXPECT_TRUE(AllFinite(reference));
      for (int32_t maxBlock : {kPiece + 1, 65536, 1 << 20, 1 << 26, INT32_MAX}) {
        SCOPED_TRACE(maxBlock);
        EXPECT_EQ(Render(in, rate, size, maxBlock, 512), reference);
      }
    }
  }
}

TEST_F(TarnelMaxBlock, HostBlocksLongerThanThePreparedSizeRunInPiecesOfIt) {
  const double rate = 44100.0;
  const Channels in = Mix(rate, 12 * static_cast<size_t>(kPiece));
  const Channels reference = Render(in, rate, vst3::kSample32, kPiece, kPiece);
  ASSERT_EQ(reference.size(), 2u);
  // Three pieces per host block; the whole input in one block.
  for (int32_t block : {3 * kPiece, 12 * kPiece}) {
    SCOPED_TRACE(block);
    EXPECT_EQ(Render(in, rate, vst3::kSample32, INT32_MAX, block), reference);
  }
}

}  // namespace
