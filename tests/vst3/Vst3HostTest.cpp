// The test host against a module built from the helper classes, loaded through its exports exactly as a
// host loads a bundle: entry points, factory, classes, instance life cycle, processing and state.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <vst3host/HostedPlugin.h>

#include "../support/BackslashBundle.h"

using namespace vst3host;

namespace {

const char* kBundle = "Vst3TestGain.vst3";

// The binary is named after the bundle folder's own name: the path splits at '/' alone where a backslash is
// part of a name (POSIX), at '/' and '\\' on Windows; "." and ".." stand for the folder they lead to.
TEST(Vst3Host, TheBinaryIsNamedAfterTheBundlesOwnName) {
  ExpectBinaryNamedAfterTheBundle(".vst3", &Module::BinaryInBundle, platform::BundleArchFolder(), platform::BinarySuffix());
}

TEST(Vst3Host, LoadsTheBundleAndListsItsClasses) {
  std::string error;
  auto m = Module::Load(kBundle, &error);
  ASSERT_TRUE(m) << error;
  EXPECT_NE(m->BinaryPath().find("Contents/"), std::string::npos);
  EXPECT_STREQ(m->FactoryInfo().vendor, "Test Vendor");
  auto classes = m->Classes();
  ASSERT_EQ(classes.size(), 2u);
  EXPECT_EQ(classes[0].name, "TestGain");
  EXPECT_EQ(classes[0].category, "Audio Module Class");
  EXPECT_EQ(classes[0].subCategories, "Fx");
  EXPECT_EQ(classes[0].sdkVersion, "VST 3.7.12");
  EXPECT_EQ(classes[0].cid, vst3::MakeUid(0x1A2B3C4D, 0x11223344, vst3::FourCC("TsTg"), vst3::FourCC("Gain")));
  // A missing bundle is an error with a reason, not a crash.
  EXPECT_FALSE(Module::Load("Missing.vst3", &error));
  EXPECT_FALSE(error.empty());
}

TEST(Vst3Host, EntryPointsNestAndTheFactoryIsShared) {
  std::string error;
  auto a = Module::Load(kBundle, &error);
  ASSERT_TRUE(a) << error;
  auto b = Module::Load(kBundle, &error);  // the same binary again: a second entry, the same factory
  ASSERT_TRUE(b) << error;
  EXPECT_EQ(a->Factory(), b->Factory());
  auto initCount = reinterpret_cast<int (*)()>(a->Symbol("TestGainInitCount"));
  auto entryCount = reinterpret_cast<int (*)()>(a->Symbol("TestGainEntryCount"));
  ASSERT_TRUE(initCount && entryCount);
  EXPECT_EQ(entryCount(), 2);
  EXPECT_EQ(initCount(), 1);  // the initialise hook runs on the first entry only
  b.reset();
  EXPECT_EQ(entryCount(), 1);
  auto c = Module::Load(kBundle, &error);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->Factory(), a->Factory());
  EXPECT_EQ(initCount(), 1);
}

TEST(Vst3Host, CreationFailureInsideTheModuleIsReported) {
  std::string error;
  auto m = Module::Load(kBundle, &error);
  ASSERT_TRUE(m) << error;
  auto classes = m->Classes();
  ASSERT_EQ(classes.size(), 2u);
  EXPECT_FALSE(Plugin::Create(*m, &classes[1], &error));
  EXPECT_NE(error.find("createInstance"), std::string::npos);
}

void RunGain(int32_t sampleSize) {
  std::string error;
  auto m = Module::Load(kBundle, &error);
  ASSERT_TRUE(m) << error;
  auto p = Plugin::Create(*m, nullptr, &error);
  ASSERT_TRUE(p) << error;
  EXPECT_TRUE(p->IsSingleComponent());
  ASSERT_EQ(p->Initialize(), vst3::kResultOk);
  ASSERT_EQ(p->SetBusArrangement(2, 2), vst3::kResultOk);
  ASSERT_EQ(p->Setup(48000, 64, sampleSize), vst3::kResultOk);
  ASSERT_EQ(p->SetActive(true), vst3::kResultOk);
  std::vector<std::vector<float>> in(2, std::vector<float>(200, 0.5f)), out(2);
  // Gain 2 x normalized: 0.5 → 1.0 until frame 100, then 0.25 → 0.5 from the block holding frame 100.
  ASSERT_TRUE(p->Render(in, out, 64, {{0, 100, 0.25}}));
  EXPECT_FLOAT_EQ(out[0][0], 0.5f);
  EXPECT_FLOAT_EQ(out[1][63], 0.5f);
  EXPECT_FLOAT_EQ(out[0][64], 0.25f);
  EXPECT_FLOAT_EQ(out[1][199], 0.25f);
  p->SetActive(false);

  std::vector<vst3::uint8> state;
  ASSERT_TRUE(p->GetState(state));
  ASSERT_EQ(state.size(), 8u);
  double saved = 0;
  std::memcpy(&saved, state.data(), 8);
  EXPECT_EQ(saved, 0.25);
  auto p2 = Plugin::Create(*m, nullptr, &error);
  ASSERT_TRUE(p2);
  ASSERT_EQ(p2->Initialize(), vst3::kResultOk);
  ASSERT_TRUE(p2->SetState(state));
  EXPECT_EQ(p2->Controller()->getParamNormalized(0), 0.25);
  EXPECT_FALSE(p2->SetState({1, 2, 3}));  // too short: refused
}

TEST(Vst3Host, Processes32BitWithParameterChangesAndRoundTripsState) { RunGain(vst3::kSample32); }
TEST(Vst3Host, Processes64Bit) { RunGain(vst3::kSample64); }

}  // namespace

namespace {

TEST(Vst3Host, OpensAReadyPluginInOneCall) {
  std::string error;
  auto hosted = OpenHostedPlugin(kBundle, 44100, 32, vst3::kSample64, &error);
  ASSERT_TRUE(hosted) << error;
  std::vector<std::vector<double>> in(2, std::vector<double>(100, 0.5)), out(2);
  ASSERT_TRUE(hosted->plugin->Render(in, out, 32));
  EXPECT_EQ(out[1][99], 0.5);
  EXPECT_FALSE(OpenHostedPlugin("Missing.vst3", 44100, 32, vst3::kSample64, &error));
}

}  // namespace
