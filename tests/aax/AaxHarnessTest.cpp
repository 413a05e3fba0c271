// The plug-in's AAX module driven only through its exports, as an AAX host drives it: description,
// instances of both components, automation with coefficient generation, rendering (stereo, mono, master
// bypass, block growth, broken render records), chunks (save, restore, compare, bad chunks), notifications
// and the editor.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include <aaxhost/Instance.h>
#include <aaxhost/Module.h>
#include <aaxhost/Wav.h>
#include <aaxhost/Window.h>

#include "../../framework/StateLimits.h"
#include "../support/BackslashBundle.h"

using namespace aaxhost;

namespace {

// At 44.1 kHz an instance runs below 88.2 kHz and so reports 5 samples of latency, which the
// bypass test's 5-sample offset relies on.
constexpr double kRate = 44100.0;

// The environment variable points the tests at a bundle elsewhere; without it the bare bundle name
// goes to Module::Load as it stands.
std::string BundlePath() {
  const char* p = std::getenv("TP_TARNEL_AAX_BUNDLE");
  return p ? p : "TarnelPelvane.aaxplugin";
}

using Channels = std::vector<std::vector<float>>;

// The binary is named after the bundle folder's own name: the path splits at '/' alone where a backslash is
// part of a name (POSIX), at '/' and '\\' on Windows; "." and ".." stand for the folder they lead to.
TEST(AaxHostModule, TheBinaryIsNamedAfterTheBundlesOwnName) {
  // Hands this format's bundle extension, binary lookup, architecture folder and binary suffix to
  // the shared bundle-naming check.
  ExpectBinaryNamedAfterTheBundle(".aaxplugin", &Module::BinaryInBundle, platform::BundleArchFolder(), platform::BinarySuffix());
}

// Each test loads the module afresh in SetUp, and TearDown fails the test if the host services
// recorded any report while it ran.
class AaxModule : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module = Module::Load(BundlePath(), &error);
    ASSERT_TRUE(module) << error;
    // Exactly one effect is expected; effect then points into the module's description, so it is
    // only usable while module is loaded.
    ASSERT_EQ(module->Description().effects.size(), 1u);
    effect = module->Description().effects[0].second;
  }
  void TearDown() override {
    if (module) {
      // The streamed reports.front() is only evaluated when the expectation fails, that is when
      // reports is not empty.
      const auto reports = module->Services().Reports();
      EXPECT_TRUE(reports.empty()) << reports.front();
    }
  }

  // Component 1 is stereo, 0 mono.
  std::unique_ptr<Instance> Make(int component = 1) {
    std::string error;
    auto inst = Instance::Create(*effect, component, kRate, &error);
    EXPECT_TRUE(inst) << error;
    return inst;
  }

  // Renders whole buffers in blocks, with the host timer every few blocks.
  static Channels RenderAll(Instance& inst, const Channels& in, int block) {
    Channels out(size_t(inst.OutputChannels()), std::vector<float>(in[0].size(), 0.0f));
    for (size_t pos = 0; pos < in[0].size(); pos += size_t(block)) {
      // The min keeps the final block from reading past the end of the buffers.
      const int n = int(std::min<size_t>(size_t(block), in[0].size() - pos));
      std::vector<const float*> ins;
      std::vector<float*> outs;
      for (auto& ch : in) ins.push_back(ch.data() + pos);
      for (auto& ch : out) outs.push_back(ch.data() + pos);
      inst.Render(ins.data(), outs.data(), n);
      // Fires after the 4th, 8th, 12th... block, so main-thread work interleaves with rendering as
      // it would in a host.
      if ((pos / size_t(block)) % 4 == 3) inst.Timer();
    }
    return out;
  }

  static bool AllFinite(const Channels& c) {
    for (auto& ch : c)
      for (float v : ch)
        if (!std::isfinite(v)) return false;
    return true;
  }

  // Owns the loaded module; effect is a non-owning pointer into its description.
  std::unique_ptr<Module> module;
  const EffectRecord* effect = nullptr;
};

TEST_F(AaxModule, DescribesTwoComponentsWithTheirIdentifiersFieldsAndProperties) {
  const RecordingCollection& d = module->Description();
  EXPECT_EQ(d.effects[0].first, "com.Tarnel.aax.TarnelPelvane");
  EXPECT_EQ(d.manufacturerName, "Tarnel");
  EXPECT_EQ(d.packageVersion, 0x00010101u);
  EXPECT_EQ(d.packageNames, std::vector<std::string>{"TarnelPelvane"});
  EXPECT_EQ(effect->names, std::vector<std::string>{"TarnelPelvane"});
  EXPECT_EQ(effect->categories, std::vector<uint32_t>{0});
  EXPECT_TRUE(effect->procs.count(kAAX_ProcPtrID_Create_EffectParameters));
  EXPECT_TRUE(effect->procs.count(kAAX_ProcPtrID_Create_EffectGUI));
  ASSERT_EQ(effect->components.size(), 2u);

  struct Expect {
    const char* native;
    const char* audioSuite;
    int32_t stem;
  } expected[2] = {{"ROR1", "ROZ1", 0x00000001}, {"ZEV2", "RAV2", 0x00010002}};
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c);
    const ComponentRecord& comp = *effect->components[size_t(c)];
    EXPECT_EQ(FourCCText(uint32_t(comp.Property(AAX_eProperty_PlugInID_Native))), expected[c].native);
    EXPECT_EQ(FourCCText(uint32_t(comp.Property(AAX_eProperty_PlugInID_AudioSuite))), expected[c].audioSuite);
    EXPECT_EQ(comp.Property(AAX_eProperty_InputStemFormat), expected[c].stem);
    EXPECT_EQ(comp.Property(AAX_eProperty_OutputStemFormat), expected[c].stem);
    EXPECT_EQ(FourCCText(uint32_t(comp.Property(AAX_eProperty_ManufacturerID))), "TrNl");
    EXPECT_EQ(FourCCText(uint32_t(comp.Property(AAX_eProperty_ProductID))), "ravO");
    EXPECT_EQ(comp.Property(AAX_eProperty_LatencyContribution, -1), 0);
    EXPECT_EQ(comp.Property(AAX_eProperty_CanBypass), 1);
    EXPECT_EQ(comp.Property(AAX_eProperty_UsesTransport), 1);
    EXPECT_EQ(comp.Property(AAX_eProperty_Flag300), 1);
    EXPECT_FALSE(comp.properties->Find(AAX_eProperty_SupportsSideChainInput));
    EXPECT_FALSE(comp.properties->Find(AAX_eProperty_HybridInputStemFormat));
    EXPECT_NE(comp.renderProc, nullptr);
    EXPECT_EQ(comp.refused, 0);
    EXPECT_TRUE(comp.auxStems.empty());

    // 26 fields: no side chain; the transport node; everything else MIDI-less as private data.
    EXPECT_EQ(comp.fields.size(), 26u);
    EXPECT_EQ(comp.Field(0)->kind, FieldRecord::kAudioIn);
    EXPECT_EQ(comp.Field(1)->kind, FieldRecord::kAudioOut);
    EXPECT_EQ(comp.Field(2)->kind, FieldRecord::kBlockLength);
    EXPECT_EQ(comp.Field(3)->kind, FieldRecord::kClock);
    // Fields 4, 5, 6 and 24 are 4 bytes each, and field 23 is the only 8-byte private field
    // checked; the sizes of fields 8 to 22 are left unchecked.
    for (int f : {4, 5, 6, 24}) {
      EXPECT_EQ(comp.Field(f)->kind, FieldRecord::kPrivateData) << f;
      EXPECT_EQ(comp.Field(f)->size, 4) << f;
    }
    for (int f = 8; f <= 22; ++f) EXPECT_EQ(comp.Field(f)->kind, FieldRecord::kPrivateData) << f;
    EXPECT_EQ(comp.Field(7)->kind, FieldRecord::kMIDINode);
    EXPECT_EQ(comp.Field(7)->type, AAX_eMIDINodeType_Transport);
    EXPECT_EQ(comp.Field(7)->name, "Transport");
    EXPECT_EQ(comp.Field(23)->kind, FieldRecord::kPrivateData);
    EXPECT_EQ(comp.Field(23)->size, 8);
    EXPECT_EQ(comp.Field(25)->kind, FieldRecord::kDataInPort);
    EXPECT_EQ(comp.Field(25)->size, 8);
    EXPECT_EQ(comp.Field(25)->type, 1);
    EXPECT_EQ(comp.Field(26), nullptr);
  }
  EXPECT_GE(module->SdkVersion(), 1u);
  EXPECT_EQ(module->RegisterComponent(0), AAX_SUCCESS);
  // The out-pointer starts non-null so the test can see that the refused call resets it to null.
  void* factory = reinterpret_cast<void*>(1);
  EXPECT_NE(module->GetClassFactory(0, &factory), AAX_SUCCESS);
  EXPECT_EQ(factory, nullptr);
}

TEST_F(AaxModule, CreatesParametersThatStartFromThePluginsValues) {
  auto inst = Make();
  ASSERT_TRUE(inst);
  // The empty identifier is Master Bypass; the plug-in's own parameters are "1" to "5".
  EXPECT_EQ(inst->ParameterIds(), (std::vector<std::string>{"", "1", "2", "3", "4", "5"}));
  struct Expect {
    const char* id;
    const char* name;
    int32_t steps;
    AAX_EParameterType type;
    double normalized;
    const char* text;
  } table[] = {
      {"", "Master Bypass", 2, AAX_eParameterType_Discrete, 0.0, "bypass"},
      // A fresh instance is GLUE at 50 %.
      {"1", "Compression Type", 2, AAX_eParameterType_Discrete, 1.0, "1"},
      {"2", "Compression Amount", 128, AAX_eParameterType_Continuous, 0.5, "50.00%"},
      {"3", "EQ Amount", 128, AAX_eParameterType_Continuous, 0.5, "100.00%"},
      {"4", "Bypass", 2, AAX_eParameterType_Discrete, 0.0, "off"},
      {"5", "Output Gain", 128, AAX_eParameterType_Continuous, 60.0 / 72.0, "0.00dB"},
  };
  // Each parameter is checked through the host interface for name, step count, type and
  // automatability, then for its starting value and text.
  for (const Expect& e : table) {
    SCOPED_TRACE(e.id);
    char name[64] = {};
    EXPECT_EQ(inst->Parameters().GetParameterName(e.id, name, sizeof name), AAX_SUCCESS);
    EXPECT_STREQ(name, e.name);
    int32_t steps = -1;
    inst->Parameters().GetParameterNumberOfSteps(e.id, &steps);
    EXPECT_EQ(steps, e.steps);
    AAX_EParameterType type = AAX_eParameterType_Continuous;
    inst->Parameters().GetParameterType(e.id, &type);
    EXPECT_EQ(type, e.type);
    bool automatable = false;
    inst->Parameters().GetParameterIsAutomatable(e.id, &automatable);
    EXPECT_TRUE(automatable);
    EXPECT_NEAR(inst->Normalized(e.id), e.normalized, 1e-12);
    EXPECT_EQ(inst->ValueText(e.id), e.text);
  }
}

// The texts follow from the parameter ranges: EQ Amount spans 0 to 200, so 0.25 reads "50.00%".
// Only changes to Compression Type advance the state number here.
TEST_F(AaxModule, AutomationPostsStateNumbersAndRefusesUnknownIdentifiers) {
  auto inst = Make();
  ASSERT_TRUE(inst);
  ASSERT_EQ(inst->Automate("3", 0.25), AAX_SUCCESS);
  EXPECT_EQ(inst->StateNumber(), 0);
  EXPECT_EQ(inst->ValueText("3"), "50.00%");
  ASSERT_EQ(inst->Automate("1", 0.0), AAX_SUCCESS);
  EXPECT_EQ(inst->StateNumber(), 1);
  EXPECT_EQ(inst->ValueText("1"), "0");
  // A normalized value between the steps of a list lands on a step.
  ASSERT_EQ(inst->Automate("1", 0.6), AAX_SUCCESS);
  EXPECT_EQ(inst->Normalized("1"), 1.0);
  EXPECT_EQ(inst->StateNumber(), 2);
  // Identifiers must match exactly: "0" is not a parameter and "1 " with a trailing blank is
  // refused.
  for (const char* bad : {"9", "0", "x", "1 "}) {
    EXPECT_EQ(inst->Parameters().UpdateParameterNormalizedValue(bad, 0.5, AAX_eUpdateSource_Parameter),
              AAX_ERROR_INVALID_PARAMETER_ID)
        << bad;
  }
  int32_t changes = 0;
  inst->Parameters().GetNumberOfChanges(&changes);
  // Only the three accepted automations count as changes; the refused updates add none.
  EXPECT_EQ(changes, 3);
}

TEST_F(AaxModule, RendersStereoAndMonoAndTellsTheHostItsLatency) {
  // Stereo first, then mono, each fed a mix with as many channels as the instance takes.
  for (int component : {1, 0}) {
    SCOPED_TRACE(component);
    auto inst = Make(component);
    ASSERT_TRUE(inst);
    const Channels in = MakeTestMix(int(kRate), 1.0, inst->InputChannels());
    const Channels out = RenderAll(*inst, in, 512);
    ASSERT_EQ(out.size(), size_t(component == 1 ? 2 : 1));
    EXPECT_TRUE(AllFinite(out));
    double energy = 0.0;
    for (auto& ch : out)
      for (float v : ch) energy += double(v) * v;
    EXPECT_GT(energy, 1.0);
    // The timer gives the instance its main-thread turn, in which the latency is announced, before
    // Latency is read.
    inst->Timer();
    // Oversampled below 88.2 kHz: 5 samples, announced from the host's main thread.
    EXPECT_EQ(inst->Latency(), 5);
  }
}

TEST_F(AaxModule, MasterBypassPassesTheInputDelayedByTheLatency) {
  auto inst = Make();
  ASSERT_TRUE(inst);
  // Rendering first leaves the instance in a processed, non-fresh state before the bypass switches
  // on.
  const Channels warm = MakeTestMix(int(kRate), 0.2, 2);
  RenderAll(*inst, warm, 512);
  ASSERT_EQ(inst->Automate("", 1.0), AAX_SUCCESS);
  EXPECT_EQ(inst->ValueText(""), "on");
  const Channels in = MakeTestMix(int(kRate), 0.1, 2);
  const Channels out = RenderAll(*inst, in, 512);
  // From sample 5 on, each output sample must equal the input exactly 5 samples earlier; the first
  // 5 are not compared.
  for (int c = 0; c < 2; ++c)
    for (size_t i = 5; i < in[0].size(); ++i) ASSERT_EQ(out[size_t(c)][i], in[size_t(c)][i - 5]) << c << " " << i;
  // And back: processed again.
  ASSERT_EQ(inst->Automate("", 0.0), AAX_SUCCESS);
  const Channels again = RenderAll(*inst, in, 512);
  bool differs = false;
  // One differing sample is enough to show that processing resumed once bypass was turned off.
  for (size_t i = 5; i < in[0].size() && !differs; ++i) differs = again[0][i] != in[0][i - 5];
  EXPECT_TRUE(differs);
}

TEST_F(AaxModule, GrowsForLongerBlocksAndSurvivesBrokenRenderRecords) {
  auto inst = Make();
  ASSERT_TRUE(inst);
  const Channels in = MakeTestMix(int(kRate), 0.3, 2);
  // The block size grows, shrinks and grows again past every earlier size, so the instance has to
  // enlarge its buffers while running.
  for (int block : {512, 1024, 256, 4096}) {
    SCOPED_TRACE(block);
    EXPECT_TRUE(AllFinite(RenderAll(*inst, in, block)));
  }

  std::vector<float> l(64, 0.25f), r(64, 0.25f), ol(64, 7.0f), or_(64, 7.0f);
  const float* ins[2] = {l.data(), r.data()};
  float* outs[2] = {ol.data(), or_.data()};
  void* const* fields = inst->RecordFields();
  // Each broken case below alters its own copy, which keeps this record intact for the final
  // render.
  std::vector<void*> record(fields, fields + 27);
  // No block length, a negative one, a zero one: nothing is rendered and nothing is touched.
  for (int32_t* length : {static_cast<int32_t*>(nullptr)}) {
    std::vector<void*> broken = record;
    // Slot 2 is the block-length field described earlier; a null pointer there means no length at
    // all.
    broken[2] = length;
    inst->RenderRecord(broken.data());
  }
  for (int32_t n : {-1, 0, -2147483647 - 1}) {
    int32_t length = n;
    std::vector<void*> broken = record;
    broken[2] = &length;
    inst->RenderRecord(broken.data());
  }
  // The 7.0 sentinel still in place shows that none of the length cases wrote output.
  EXPECT_EQ(ol[0], 7.0f);
  // No private data: the instance is skipped.
  {
    std::vector<void*> broken = record;
    // Slot 23 is the 8-byte private field.
    broken[23] = nullptr;
    inst->RenderRecord(broken.data());
  }
  // Null buffer arrays and no transport: processed without them.
  {
    int32_t length = 64;
    std::vector<void*> broken = record;
    // Slots 0 and 1 are the audio buffer arrays and slot 7 the transport node; all are cleared
    // while the length stays valid.
    broken[0] = nullptr;
    broken[1] = nullptr;
    broken[2] = &length;
    broken[7] = nullptr;
    inst->RenderRecord(broken.data());
  }
  // The intact record renders on.
  inst->Render(ins, outs, 64);
  EXPECT_TRUE(std::isfinite(ol[0]));
}

// A block longer than the largest prepared size (8192 frames) runs in pieces of it: it sounds as blocks of
// that size do, and a block of a million frames and more is rendered, not refused.
TEST_F(AaxModule, LongBlocksRunInPiecesOfTheLargestPreparedSize) {
  constexpr int kPiece = 8192;
  // The duration is chosen so the mix holds 4 × 8192 + 100 = 32868 samples; the assert checks that
  // no rounding changed that.
  const Channels in = MakeTestMix(int(kRate), (4.0 * kPiece + 100) / kRate, 2);
  ASSERT_EQ(in[0].size(), size_t(4 * kPiece + 100));
  auto pieces = Make();
  auto whole = Make();
  ASSERT_TRUE(pieces && whole);
  // One 32868-frame block must give bit-identical output to four 8192-frame blocks plus one of
  // 100.
  EXPECT_EQ(RenderAll(*whole, in, int(in[0].size())), RenderAll(*pieces, in, kPiece));

  // 2^20 + 1 = 1048577 frames, past a million and not a multiple of 8192.
  const int kHuge = (1 << 20) + 1;
  std::vector<float> l(kHuge, 0.25f), r(kHuge, -0.25f), ol(kHuge, 7.0f), or_(kHuge, 7.0f);
  const float* ins[2] = {l.data(), r.data()};
  float* outs[2] = {ol.data(), or_.data()};
  whole->Render(ins, outs, kHuge);
  for (const auto* out : {&ol, &or_}) {
    // Every sample must have left the 7.0 sentinel, so the whole block was written, not refused.
    EXPECT_TRUE(std::all_of(out->begin(), out->end(), [](float v) { return std::isfinite(v) && v != 7.0f; }));
  }
}

// Only rates inside the stated range make an instance; a host at another rate hears so from Initialize
// instead of getting silence. Both ends of the range make sound.
TEST_F(AaxModule, SampleRatesOutsideTheStatedRangeAreRefused) {
  // The list covers NaN, infinity, zero, negative, tiny and huge rates, 999 just below 1000, and
  // 1536100 just above 1536000.
  for (double rate : {std::nan(""), double(INFINITY), 0.0, -44100.0, 1e-40, 999.0, 1536100.0, 1e7, 1e30}) {
    SCOPED_TRACE(rate);
    std::string error;
    EXPECT_FALSE(Instance::Create(*effect, 1, rate, &error));
    // A refused rate must surface as an Initialize failure in the error text.
    EXPECT_NE(error.find("Initialize failed"), std::string::npos) << error;
  }
  // The two ends of the accepted range, both of which must make an instance.
  for (double rate : {1000.0, 1536000.0}) {
    SCOPED_TRACE(rate);
    std::string error;
    auto inst = Instance::Create(*effect, 1, rate, &error);
    ASSERT_TRUE(inst) << error;
    const Channels in = MakeTestMix(int(rate), 0.5, 2);
    const Channels out = RenderAll(*inst, in, 512);
    ASSERT_TRUE(AllFinite(out));
    double inEnergy = 0.0, outEnergy = 0.0;
    // Only the second half is measured, so start-up behaviour does not count; output must carry
    // more than a tenth of the input energy.
    for (size_t i = in[0].size() / 2; i < in[0].size(); ++i) {
      inEnergy += double(in[0][i]) * in[0][i];
      outEnergy += double(out[0][i]) * out[0][i];
    }
    EXPECT_GT(outEnergy, 0.1 * inEnergy);
  }
}

// A channel without a pointer costs only itself: the other output gets what an intact render gives it, and a
// missing input is heard as silence.
TEST_F(AaxModule, RenderWritesTheChannelsThatHaveBuffers) {
  struct Case {
    const char* what;
    // -1 means that side keeps all its buffers.
    int nullIn, nullOut;
  };
  for (const Case& c : {Case{"no left output", -1, 0}, Case{"no right output", -1, 1}, Case{"no right input", 1, -1}}) {
    SCOPED_TRACE(c.what);
    auto inst = Make();
    auto reference = Make();
    ASSERT_TRUE(inst && reference);
    const Channels mix = MakeTestMix(int(kRate), 0.2, 2);
    Channels refIn = mix;
    // The reference hears the missing input as zeros, which is what the instance should do with a
    // null input pointer.
    if (c.nullIn >= 0) std::fill(refIn[size_t(c.nullIn)].begin(), refIn[size_t(c.nullIn)].end(), 0.0f);
    const Channels expected = RenderAll(*reference, refIn, 256);
    Channels out(2, std::vector<float>(mix[0].size(), 7.0f));
    // Only whole 256-frame blocks are rendered: 0.2 s gives 8820 samples, so 34 blocks (8704
    // samples). The tail stays at 7.0 and is not compared.
    for (size_t pos = 0; pos + 256 <= mix[0].size(); pos += 256) {
      const float* ins[2] = {mix[0].data() + pos, mix[1].data() + pos};
      float* outs[2] = {out[0].data() + pos, out[1].data() + pos};
      if (c.nullIn >= 0) ins[c.nullIn] = nullptr;
      if (c.nullOut >= 0) outs[c.nullOut] = nullptr;
      inst->Render(ins, outs, 256);
      // Same timer schedule as RenderAll at 256, so the reference and the tested instance see the
      // same sequence of calls.
      if ((pos / 256) % 4 == 3) inst->Timer();
    }
    const size_t rendered = mix[0].size() / 256 * 256;
    for (int ch = 0; ch < 2; ++ch) {
      // The channel without an output buffer is skipped; every sample of the other channel must
      // match the reference exactly.
      if (ch == c.nullOut) continue;
      for (size_t i = 0; i < rendered; ++i) ASSERT_EQ(out[size_t(ch)][i], expected[size_t(ch)][i]) << ch << " " << i;
    }
  }
}

TEST_F(AaxModule, ChunkRoundTripRestoresParametersAndGivesTheSameAudio) {
  auto a = Make();
  ASSERT_TRUE(a);
  ASSERT_EQ(a->Automate("1", 0.0), AAX_SUCCESS);
  ASSERT_EQ(a->Automate("2", 0.75), AAX_SUCCESS);
  // Output Gain spans -60 to 12 dB, 72 dB in all, so 0.8125 gives -60 + 58.5 = -1.5 dB, as checked
  // below.
  ASSERT_EQ(a->Automate("5", 0.8125), AAX_SUCCESS);

  AAX_CTypeID id = 0;
  std::vector<uint8_t> chunk;
  ASSERT_EQ(a->SaveChunk(chunk, &id), AAX_SUCCESS);
  EXPECT_EQ(FourCCText(id), "ravO");
  AAX_CTypeID other = 0;
  // Only chunk index 0 exists; asking for index 1 is refused and leaves other at 0.
  EXPECT_EQ(a->Parameters().GetChunkIDFromIndex(1, &other), AAX_ERROR_INVALID_CHUNK_INDEX);
  EXPECT_EQ(other, 0u);
  int32_t count = 0;
  a->Parameters().GetNumberOfChunks(&count);
  EXPECT_EQ(count, 1);

  auto b = Make();
  ASSERT_TRUE(b);
  bool equal = true;
  ASSERT_EQ(b->CompareChunk(chunk, id, &equal), AAX_SUCCESS);
  // A fresh instance differs from the automated state, so the comparison reports not equal.
  EXPECT_FALSE(equal);
  ASSERT_EQ(b->LoadChunk(chunk, id), AAX_SUCCESS);
  for (const char* p : {"1", "2", "3", "4", "5"}) EXPECT_EQ(b->Normalized(p), a->Normalized(p)) << p;
  EXPECT_EQ(b->ValueText("5"), "-1.50dB");
  ASSERT_EQ(b->CompareChunk(chunk, id, &equal), AAX_SUCCESS);
  EXPECT_TRUE(equal);
  // Another chunk identifier counts as equal.
  ASSERT_EQ(b->CompareChunk({1, 2, 3}, AAX_FourCC("elck"), &equal), AAX_SUCCESS);
  EXPECT_TRUE(equal);

  const Channels in = MakeTestMix(int(kRate), 3.0, 2);
  const Channels outA = RenderAll(*a, in, 512);
  const Channels outB = RenderAll(*b, in, 512);
  // Identical parameters after loading the chunk must give bit-identical audio.
  EXPECT_EQ(outA, outB);

  // After learning for a while the state differs from the saved one; restoring it again matches.
  std::vector<uint8_t> later;
  // Saved after three seconds of rendering, so the chunk also carries what a has learned since the
  // first save.
  ASSERT_EQ(a->SaveChunk(later, &id), AAX_SUCCESS);
  auto c = Make();
  ASSERT_EQ(c->LoadChunk(later, id), AAX_SUCCESS);
  ASSERT_EQ(c->CompareChunk(later, id, &equal), AAX_SUCCESS);
  EXPECT_TRUE(equal);
}

TEST_F(AaxModule, BadChunksChangeNothingAndFail) {
  auto inst = Make();
  ASSERT_TRUE(inst);
  ASSERT_EQ(inst->Automate("2", 0.75), AAX_SUCCESS);
  AAX_CTypeID id = 0;
  std::vector<uint8_t> good;
  ASSERT_EQ(inst->SaveChunk(good, &id), AAX_SUCCESS);

  uint32_t size = 1;
  // "Ravo" differs from the real identifier "ravO" only in letter case; it is refused and the size
  // is reset to 0.
  EXPECT_EQ(inst->Parameters().GetChunkSize(AAX_FourCC("Ravo"), &size), AAX_ERROR_INVALID_CHUNK_ID);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(inst->LoadChunk(good, AAX_FourCC("Ravo")), AAX_ERROR_INVALID_CHUNK_ID);

  std::vector<uint8_t> damaged = good;
  // The first 8 bytes are kept, and every 7th byte after them becomes '{'.
  for (size_t i = 8; i < damaged.size(); i += 7) damaged[i] = '{';
  std::vector<uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
  std::vector<uint8_t> trailing = good;
  trailing.insert(trailing.end(), {1, 2, 3, 4, 5, 6, 7, 8});
  // Each bad chunk must fail, leave parameter 2 at 0.75, and still compare equal to the good
  // chunk.
  for (const auto& bad : {damaged, truncated, trailing, std::vector<uint8_t>{}}) {
    EXPECT_NE(inst->LoadChunk(bad, id), AAX_SUCCESS);
    EXPECT_EQ(inst->Normalized("2"), 0.75);
    bool equal = false;
    inst->CompareChunk(good, id, &equal);
    EXPECT_TRUE(equal);
  }

  // Size fields that do not fit the data: negative, huge.
  std::vector<uint64_t> storage(64, 0);
  auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(storage.data());
  chunk->fChunkID = id;
  // -1 and INT_MIN are negative sizes; INT_MAX claims far more data than the 512 bytes behind the
  // record.
  for (int32_t n : {-1, -2147483647 - 1, 0x7FFFFFFF}) {
    chunk->fSize = n;
    EXPECT_NE(inst->LoadChunkRecord(chunk, id), AAX_SUCCESS) << n;
  }
  EXPECT_NE(inst->LoadChunkRecord(nullptr, id), AAX_SUCCESS);
  EXPECT_EQ(inst->Normalized("2"), 0.75);
}

// Chunks no writer could have written: plain values that are not finite or lie outside their parameter's
// range, documents nested deeper or larger than a state may be. Each is refused and changes nothing; the
// ends of the ranges and the limits themselves are taken.
TEST_F(AaxModule, ChunksNoWriterWroteAreRefused) {
  // Lays the five doubles down as raw bytes, 8 each, so a plain chunk is 40 bytes long.
  auto plain = [](const std::vector<double>& values) {
    std::vector<uint8_t> bytes(values.size() * 8);
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
  };
  // For example, arrays(2) gives "[[]]".
  auto arrays = [](int n) { return std::string(size_t(n), '[') + std::string(size_t(n), ']'); };
  // Prefixes the text with its length as a 4-byte native integer, then pads with blanks so prefix
  // plus text equal size; a size of 0 adds no padding.
  auto document = [](const std::string& extra, size_t size) {  // the text padded with blanks to the chunk size
    std::string text = R"({"params":[{"name":"Output Gain","value":6.0}],"x":)" + extra + "}";
    if (text.size() + 4 < size) text.resize(size - 4, ' ');
    std::vector<uint8_t> bytes(4 + text.size());
    const int32_t n = int32_t(text.size());
    std::memcpy(bytes.data(), &n, 4);
    std::memcpy(bytes.data() + 4, text.data(), text.size());
    return bytes;
  };
  const size_t cap = size_t(fx::kMaxStateBytes);
  // These are the plain ranges of parameters 1 to 5; the lows normalize to 0 and the highs to 1.
  const std::vector<double> lows = {0.0, 0.0, 0.0, 0.0, -60.0}, highs = {1.0, 100.0, 200.0, 1.0, 12.0};
  // Output Gain 6 dB lies 66 dB above -60 dB, which gives 66/72 normalized.
  const double gainSix = 66.0 / 72.0;
  const struct {
    const char* what;
    std::vector<uint8_t> chunk;
    std::vector<double> taken;  // parameters 1 to 5 afterwards; empty when refused
  } cases[] = {
      {"40 bytes of 'A'", std::vector<uint8_t>(40, 'A'), {}},
      {"40 bytes of 0xFF", std::vector<uint8_t>(40, 0xFF), {}},
      {"gain one step above its range", plain({1.0, 50.0, 100.0, 0.0, std::nextafter(12.0, 13.0)}), {}},
      {"half a bypass", plain({1.0, 50.0, 100.0, 0.5, 0.0}), {}},
      {"lowest values", plain(lows), {0.0, 0.0, 0.0, 0.0, 0.0}},
      {"highest values", plain(highs), {1.0, 1.0, 1.0, 1.0, 1.0}},
      {"nested as deep as a state may", document(arrays(fx::kMaxStateNesting - 1), 0), {1.0, 0.5, 0.5, 0.0, gainSix}},
      {"nested one level deeper", document(arrays(fx::kMaxStateNesting), 0), {}},
      {"as large as a state may be", document("0", cap), {1.0, 0.5, 0.5, 0.0, gainSix}},
      {"one byte larger", document("0", cap + 1), {}},
  };
  for (const auto& c : cases) {
    auto inst = Make();
    ASSERT_TRUE(inst);
    AAX_CTypeID id = 0;
    std::vector<uint8_t> before;
    ASSERT_EQ(inst->SaveChunk(before, &id), AAX_SUCCESS);
    const AAX_Result r = inst->LoadChunk(c.chunk, id);
    if (c.taken.empty()) {
      EXPECT_NE(r, AAX_SUCCESS) << c.what;
      bool equal = false;
      ASSERT_EQ(inst->CompareChunk(before, id, &equal), AAX_SUCCESS);
      EXPECT_TRUE(equal) << c.what;
    } else {
      EXPECT_EQ(r, AAX_SUCCESS) << c.what;
    }
    // A refused chunk leaves a fresh instance's values: GLUE at 1.0, 50 %, 100 %, bypass off and 0
    // dB (60/72).
    const std::vector<double> want = c.taken.empty() ? std::vector<double>{1.0, 0.5, 0.5, 0.0, 60.0 / 72.0} : c.taken;
    const char* ids[] = {"1", "2", "3", "4", "5"};
    for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(inst->Normalized(ids[i]), want[i], 1e-6) << c.what << ", " << ids[i];
  }
}

TEST_F(AaxModule, FilledChunkNeverExceedsTheReportedSize) {
  auto inst = Make();
  ASSERT_TRUE(inst);
  const AAX_CTypeID id = inst->ChunkId();
  uint32_t size = 0;
  ASSERT_EQ(inst->Parameters().GetChunkSize(id, &size), AAX_SUCCESS);
  // The state grows between the two calls (a longer number).
  ASSERT_EQ(inst->Automate("5", 0.123456789), AAX_SUCCESS);
  // 64 extra bytes filled with 0xA5 act as a canary behind the room the chunk was given.
  std::vector<uint8_t> record(sizeof(AAX_SPlugInChunkHeader) + size + 64, 0xA5);
  auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
  chunk->fSize = int32_t(size);
  chunk->fChunkID = id;
  ASSERT_EQ(inst->Parameters().GetChunk(id, chunk), AAX_SUCCESS);
  EXPECT_LE(chunk->fSize, int32_t(size));
  // Any byte past the reported size that lost its 0xA5 would show a write beyond the room given.
  for (size_t i = sizeof(AAX_SPlugInChunkHeader) + size; i < record.size(); ++i) ASSERT_EQ(record[i], 0xA5) << i;
  // What went out is a whole state the plug-in reads back.
  std::vector<uint8_t> data(record.begin() + long(sizeof(AAX_SPlugInChunkHeader)),
                            record.begin() + long(sizeof(AAX_SPlugInChunkHeader)) + chunk->fSize);
  auto other = Make();
  EXPECT_EQ(other->LoadChunk(data, id), AAX_SUCCESS);
}

TEST_F(AaxModule, NotificationsAndTimerAreAccepted) {
  auto inst = Make();
  ASSERT_TRUE(inst);
  EXPECT_EQ(inst->Notify(AAX_eNotificationEvent_EnteringOfflineMode, nullptr, 0), AAX_SUCCESS);
  EXPECT_EQ(inst->Notify(AAX_eNotificationEvent_ExitingOfflineMode, nullptr, 0), AAX_SUCCESS);
  EXPECT_EQ(inst->NotifyTrackName("Drum Bus"), AAX_SUCCESS);
  EXPECT_EQ(inst->Notify(AAX_eNotificationEvent_TrackNameChanged, nullptr, 0), AAX_SUCCESS);
  // An unknown notification type is accepted as well, not refused.
  EXPECT_EQ(inst->Notify(AAX_FourCC("what"), nullptr, 0), AAX_SUCCESS);
  EXPECT_EQ(inst->Timer(), AAX_SUCCESS);
}

TEST_F(AaxModule, EditorOpensInTheHostsContainerOrFailsCleanlyAndRenderingGoesOn) {
  auto inst = Make();
  ASSERT_TRUE(inst);
  ASSERT_EQ(inst->CreateGUI(), AAX_SUCCESS);
  const AAX_Point size = inst->ViewSize();
  // The editor view is 800 by 600 before any container is given.
  EXPECT_EQ(size.horz, 800.0f);
  EXPECT_EQ(size.vert, 600.0f);
  // A container without a native view opens nothing.
  ViewContainer none(nullptr);
  EXPECT_EQ(inst->OpenEditor(none), AAX_SUCCESS);
  EXPECT_EQ(inst->CloseEditor(), AAX_SUCCESS);
  // The host's window: the editor opens in it, or, without a web view host, opening fails cleanly. (A
  // machine without a window system has no window to give; the container then has no native view.)
  auto window = NativeWindow::Create(800, 600);
  // Handle may be null where there is no window system, which then takes the no-native-view path.
  ViewContainer container(window->Handle());
  EXPECT_EQ(inst->OpenEditor(container), AAX_SUCCESS);
  EXPECT_EQ(inst->GUI()->SetControlHighlightInfo("3", true, 1), AAX_SUCCESS);
  EXPECT_EQ(inst->GUI()->ParameterUpdated("3"), AAX_SUCCESS);
  const Channels in = MakeTestMix(int(kRate), 0.5, 2);
  EXPECT_TRUE(AllFinite(RenderAll(*inst, in, 512)));
  EXPECT_EQ(inst->CloseEditor(), AAX_SUCCESS);
  // The module reports itself unloadable only once its last instance is destroyed.
  EXPECT_FALSE(module->CanUnloadNow());
  inst.reset();
  EXPECT_TRUE(module->CanUnloadNow());
}

}  // namespace
