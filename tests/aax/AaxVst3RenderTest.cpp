// The AAX module and the VST 3 module are one plug-in: a 30-second stereo mix through each, at the same
// settings and host block size, gives the same 32-bit samples, learning included.
#include <gtest/gtest.h>

#include <cstring>

#include <aaxhost/Instance.h>
#include <aaxhost/Module.h>
#include <aaxhost/Wav.h>
#include <vst3host/Plugin.h>

#include "../support/Environment.h"

namespace {

using Channels = std::vector<std::vector<float>>;

// Settings are normalized values for the AAX parameters "1", "2", "3" and "5" and for the VST 3
// ids 0, 1, 2 and 4; the fourth is left at its default in both hosts.
struct Settings {
  bool fresh;  // no settings at all: what a fresh instance holds (GLUE, 50 %)
  double type, amount, eq, gain;  // normalized
};

// Loads the bundle and makes an instance on every call, so each render starts from a fresh
// plug-in; it returns no channels on failure, which makes the caller's size checks fail.
Channels RenderAax(const Channels& in, const Settings& s, int block) {
  std::string error;
  auto module = aaxhost::Module::Load(Env("TP_TARNEL_AAX_BUNDLE", "TarnelPelvane.aaxplugin"), &error);
  EXPECT_TRUE(module) << error;
  if (!module) return {};
  auto inst = aaxhost::Instance::Create(*module->Description().effects[0].second, 1, 44100.0, &error);
  EXPECT_TRUE(inst) << error;
  if (!inst) return {};
  if (!s.fresh) {
    EXPECT_EQ(inst->Automate("1", s.type), AAX_SUCCESS);
    EXPECT_EQ(inst->Automate("2", s.amount), AAX_SUCCESS);
    EXPECT_EQ(inst->Automate("3", s.eq), AAX_SUCCESS);
    EXPECT_EQ(inst->Automate("5", s.gain), AAX_SUCCESS);
  }
  Channels out(2, std::vector<float>(in[0].size(), 0.0f));
  for (size_t pos = 0; pos < in[0].size(); pos += size_t(block)) {
    // The last block is shorter: 30 s at 44100 Hz is 1323000 samples, which is 2583 blocks of 512
    // and one of 504.
    const int n = int(std::min<size_t>(size_t(block), in[0].size() - pos));
    const float* ins[2] = {in[0].data() + pos, in[1].data() + pos};
    float* outs[2] = {out[0].data() + pos, out[1].data() + pos};
    inst->Render(ins, outs, n);
    // The timer runs before block 0 and then every eighth block, so every 4096 samples at 512.
    if ((pos / size_t(block)) % 8 == 0) inst->Timer();
  }
  return out;
}

// The whole input goes through one Render call, which splits it by the block size given to Setup,
// so both hosts see the same blocks.
Channels RenderVst3(const Channels& in, const Settings& s, int block) {
  std::string error;
  auto module = vst3host::Module::Load(Env("TP_TARNEL_BUNDLE", "TarnelPelvane.vst3"), &error);
  EXPECT_TRUE(module) << error;
  if (!module) return {};
  auto plugin = vst3host::Plugin::Create(*module, nullptr, &error);
  EXPECT_TRUE(plugin) << error;
  if (!plugin) return {};
  EXPECT_EQ(plugin->Initialize(), vst3::kResultOk);
  EXPECT_EQ(plugin->SetBusArrangement(2, 2), vst3::kResultOk);
  EXPECT_EQ(plugin->Setup(44100.0, block, vst3::kSample32), vst3::kResultOk);
  EXPECT_EQ(plugin->SetActive(true), vst3::kResultOk);
  std::vector<vst3host::ParamPoint> points;
  if (!s.fresh) points = {{0, 0, s.type}, {1, 0, s.amount}, {2, 0, s.eq}, {4, 0, s.gain}};
  Channels out(2);
  EXPECT_TRUE(plugin->Render(in, out, block, points));
  plugin->SetActive(false);
  return out;
}

TEST(AaxVst3Render, ThirtySecondsAreBitIdentical) {
  const Channels in = aaxhost::MakeTestMix(44100, 30.0, 2);
  for (const Settings& s : {Settings{false, 0.0, 0.75, 0.625, 0.8125}, Settings{true, 0, 0, 0, 0}}) {
    SCOPED_TRACE(s.fresh ? "fresh" : "FAT 75 %");
    const Channels aax = RenderAax(in, s, 512);
    const Channels vst3 = RenderVst3(in, s, 512);
    ASSERT_EQ(aax.size(), 2u);
    ASSERT_EQ(vst3.size(), 2u);
    for (int c = 0; c < 2; ++c) {
      ASSERT_EQ(aax[size_t(c)].size(), vst3[size_t(c)].size());
      size_t firstDiff = aax[size_t(c)].size();
      for (size_t i = 0; i < aax[size_t(c)].size(); ++i) {
        // Bits are compared rather than values, so +0 and -0 count as different, and NaNs with the
        // same bits count as equal.
        if (std::memcmp(&aax[size_t(c)][i], &vst3[size_t(c)][i], sizeof(float)) != 0) {
          firstDiff = i;
          break;
        }
      }
      EXPECT_EQ(firstDiff, aax[size_t(c)].size()) << "channel " << c << " first differs at sample " << firstDiff;
    }
    // Two silent renders would also match, so the AAX output must carry real energy.
    double energy = 0.0;
    for (float v : aax[0]) energy += double(v) * v;
    EXPECT_GT(energy, 100.0);
  }
}

}  // namespace
