// The AAX binding in-process: the description's edge cases, the taper delegate, the hand-over of
// synchronized parameter values by state number, and the instance's notifications, track name and editor
// resize as the plug-in sees them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include <aax/AAX_Assert.h>
#include <aaxhost/Collection.h>
#include <aaxhost/Instance.h>
#include <aaxhost/Module.h>

#include "AAX_CIFxTaperDelegate.h"
#include "IFxAAX.h"
#include "IFxAAXDescribe.h"
#include "IFxAAXView_Interface.h"
#include "StateLimits.h"
#include "TarnelPelvane.h"

using namespace aaxhost;

namespace {

// Creation procedures for the effect that Info describes; both return null, and these tests only
// describe that effect without making an instance of it.
AAX_IEffectParameters* NoParams() { return nullptr; }
AAX_IEffectGUI* NoGUI() { return nullptr; }

// Assertion reports of the binding go here while a test runs.
class Reports : public ::testing::Test {
 protected:
  // Routes the binding's assertion reports into this fixture's services, so a test can count them
  // through services.Reports().
  void SetUp() override { AAX_CHostServices::Set(&services); }
  // Cleared before services is destroyed with the fixture, so no later report reaches a dead
  // object.
  void TearDown() override { AAX_CHostServices::Set(nullptr); }

  // Builds a test effect's description from a names text and a layouts string; everything else is
  // fixed, so each test varies only those two.
  static fx::IFxAAXEffectInfo Info(const char* names, const char* layouts) {
    fx::IFxAAXEffectInfo info;
    info.pluginName = names;
    info.channelLayouts = layouts;
    info.effectId = "com.Example.aax.Test";
    info.manufacturerName = "Example";
    info.packageVersion = 0x00010203;
    info.manufacturerId = AAX_FourCC("TrNl");
    info.productId = AAX_FourCC("ravO");
    // Four identifiers cover two layouts: the first layout's component takes the first and third
    // (native and AudioSuite), so a third layout finds none left.
    info.identifiers[0] = AAX_FourCC("ROR1");
    info.identifiers[1] = AAX_FourCC("ZEV2");
    info.identifiers[2] = AAX_FourCC("ROZ1");
    info.identifiers[3] = AAX_FourCC("RAV2");
    info.newEffectParameters = &NoParams;
    info.newEffectGUI = &NoGUI;
    return info;
  }

  HostServices services;
};

using AaxDescription = Reports;

TEST_F(AaxDescription, NamesEndAtTheFirstEmptyLine) {
  struct Case {
    const char* text;
    std::vector<std::string> names;
  } cases[] = {{"A\nB", {"A", "B"}}, {"A\n\nB", {"A"}}, {"TarnelPelvane", {"TarnelPelvane"}}};
  for (const Case& c : cases) {
    RecordingCollection collection;
    ASSERT_EQ(fx::DescribeAAXEffect(&collection, Info(c.text, "1-1 2-2")), AAX_SUCCESS);
    ASSERT_EQ(collection.effects.size(), 1u);
    EXPECT_EQ(collection.effects[0].second->names, c.names) << c.text;
    EXPECT_EQ(collection.packageNames, c.names) << c.text;
    EXPECT_EQ(collection.manufacturerName, "Example");
    EXPECT_EQ(collection.packageVersion, 0x00010203u);
  }
  // None of the three descriptions may raise an assertion report.
  EXPECT_TRUE(services.Reports().empty());
}

TEST_F(AaxDescription, SecondOutputBusBecomesAnAuxStem) {
  RecordingCollection collection;
  // In "2-2.2" the dot adds a second, two-channel output bus, which becomes one aux stem named
  // "Output 2" with the format the table below gives for two channels.
  ASSERT_EQ(fx::DescribeAAXEffect(&collection, Info("T", "2-2.2")), AAX_SUCCESS);
  const ComponentRecord& comp = *collection.effects[0].second->components.at(0);
  ASSERT_EQ(comp.auxStems.size(), 1u);
  EXPECT_EQ(comp.auxStems[0].name, "Output 2");
  EXPECT_EQ(comp.auxStems[0].stemFormat, 0x00010002);
  EXPECT_EQ(comp.auxStems[0].field, 0);
}

TEST_F(AaxDescription, AuxStemsStopAtTheArraysCapacity) {
  std::string layout = "1-1";
  // Forty extra mono output buses exceed the capacity; names start at "Output 2", so a last name
  // of "Output 33" holds only while kMaxAuxOutputStems is 32.
  for (int i = 0; i < 40; ++i) layout += ".1";
  RecordingCollection collection;
  ASSERT_EQ(fx::DescribeAAXEffect(&collection, Info("T", layout.c_str())), AAX_SUCCESS);
  const ComponentRecord& comp = *collection.effects[0].second->components.at(0);
  ASSERT_EQ(comp.auxStems.size(), size_t(fx::kMaxAuxOutputStems));
  EXPECT_EQ(comp.auxStems.back().name, "Output 33");
}

TEST_F(AaxDescription, SideChainRoadDescribesOnlySingleInputLayouts) {
  RecordingCollection collection;
  // The second layout takes a side-chain input; only one component results, it carries the first
  // and third identifiers, and it declares side-chain support with its input in field 26.
  ASSERT_EQ(fx::DescribeAAXEffect(&collection, Info("T", "1-1 2.1-2")), AAX_SUCCESS);
  const EffectRecord& effect = *collection.effects[0].second;
  ASSERT_EQ(effect.components.size(), 1u);
  const ComponentRecord& comp = *effect.components[0];
  EXPECT_EQ(FourCCText(uint32_t(comp.Property(AAX_eProperty_PlugInID_Native))), "ROR1");
  EXPECT_EQ(FourCCText(uint32_t(comp.Property(AAX_eProperty_PlugInID_AudioSuite))), "ROZ1");
  EXPECT_EQ(comp.Property(AAX_eProperty_SupportsSideChainInput), 1);
  ASSERT_NE(comp.Field(26), nullptr);
  EXPECT_EQ(comp.Field(26)->kind, FieldRecord::kSideChainIn);
}

TEST_F(AaxDescription, LayoutsBeyondTheIdentifierTableAreReportedNotDescribed) {
  RecordingCollection collection;
  // Three layouts outrun the four identifiers: two components are described and the third layout
  // yields exactly one assertion report; the call's result is not checked here.
  fx::DescribeAAXEffect(&collection, Info("T", "1-1 2-2 4-4"));
  ASSERT_EQ(collection.effects.size(), 1u);
  EXPECT_EQ(collection.effects[0].second->components.size(), 2u);
  EXPECT_EQ(services.Reports().size(), 1u);
}

TEST_F(AaxDescription, MissingDescriptorAndStemFormats) {
  RecordingCollection collection;
  // With the collection refusing descriptors, describing fails with the null-object result.
  collection.refuseDescriptors = true;
  EXPECT_EQ(fx::DescribeAAXEffect(&collection, Info("T", "1-1")), AAX_ERROR_NULL_OBJECT);
  struct {
    int channels;
    int32_t format;
  } table[] = {{0, AAX_eStemFormat_None}, {1, 0x00000001}, {2, 0x00010002}, {3, 0x00020003}, {4, 0x000E0004},
               {8, 0x000C0008}, {10, 0x000D000A}, {11, AAX_eStemFormat_None}, {16, 0x00130010}, {17, AAX_eStemFormat_None}};
  // Channel counts with no matching format (0, 11 and 17) give the none format.
  for (auto& row : table) EXPECT_EQ(fx::StemFormatForChannels(row.channels), row.format) << row.channels;
}

TEST(AaxTaper, MapsThroughTheParametersShapeStepAndRange) {
  fx::IParam p;
  // A stepped range of 0 to 10 in steps of 1, so real values snap to whole numbers.
  p.ConfigureDouble("x", 0.0, 0.0, 10.0, 1.0, "", fx::IParam::kFlagStepped);
  fx::AAX_CIFxTaperDelegate<double> taper(p);
  // 3.4 snaps to 3 and normalizes to 3 / 10 = 0.3.
  EXPECT_DOUBLE_EQ(taper.RealToNormalized(3.4), 0.3);
  // 0.26 maps to 2.6, which snaps to 3.
  EXPECT_EQ(taper.NormalizedToReal(0.26), 3.0);
  EXPECT_EQ(taper.ConstrainRealValue(12.0), 10.0);
  EXPECT_EQ(taper.GetMaximumValue(), 10.0);
  EXPECT_EQ(taper.GetMinimumValue(), 0.0);
  std::unique_ptr<AAX_ITaperDelegate<double>> clone(taper.Clone());
  // The clone keeps the range: 1.5 normalized clamps to 10, and -5 gives 0.
  EXPECT_EQ(clone->NormalizedToReal(1.5), 10.0);
  EXPECT_EQ(clone->RealToNormalized(-5.0), 0.0);
}

// ---- Hand-over of synchronized values ----

class FakeController : public AAX_IController {
 public:
  // Reports a fixed 48 kHz rate with stereo in and out, and accepts any latency.
  AAX_Result GetSampleRate(AAX_CSampleRate* r) const override {
    *r = 48000.0f;
    return AAX_SUCCESS;
  }
  AAX_Result GetInputStemFormat(AAX_EStemFormat* f) const override {
    *f = AAX_eStemFormat_Stereo;
    return AAX_SUCCESS;
  }
  AAX_Result GetOutputStemFormat(AAX_EStemFormat* f) const override {
    *f = AAX_eStemFormat_Stereo;
    return AAX_SUCCESS;
  }
  AAX_Result SetSignalLatency(int32_t) override { return AAX_SUCCESS; }
  // Expects the 8-byte state number in field 25, keeps the latest one in posted and counts each
  // post.
  AAX_Result PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size) override {
    EXPECT_EQ(field, 25);
    EXPECT_EQ(size, 8u);
    std::memcpy(&posted, data, 8);
    ++posts;
    return AAX_SUCCESS;
  }
  AAX_IAutomationDelegate* GetAutomationDelegate() override { return nullptr; }
  // -1 until something is posted, since state numbers here start at 0.
  int64_t posted = -1;
  int posts = 0;
};

// A parameters object with one parameter, g, on a linear 0 to 1 taper; its render only records
// what the synchronized hand-over delivers.
class Probe : public fx::AAX_CIFxParameters {
 public:
  AAX_Result EffectInit() override {
    mParameterManager.AddParameter(new AAX_CParameter<double>("g", "Gain", 0.0, AAX_CLinearTaperDelegate<double>(0.0, 1.0),
                                                              AAX_CNumberDisplayDelegate<double>(), true));
    return AAX_SUCCESS;
  }
  // Each render replaces values with the normalized values of the changes due, oldest first, and
  // lastCount with their count.
  void Render(fx::IFxAAXRenderFields*, const fx::SyncedParamChangeList& changes, int64_t count) override {
    ++renders;
    lastCount = count;
    values.clear();
    for (int64_t i = 0; i < changes.Size(); ++i) values.push_back(changes.At(i)->mNormalized);
  }
  int renders = 0;
  int64_t lastCount = -1;
  std::vector<double> values;
};

class AaxHandOver : public Reports {
 protected:
  // Initializing with the controller comes first; resetting field 23 then stores the probe in
  // privateData, as the first hand-over test checks.
  void SetUp() override {
    Reports::SetUp();
    ASSERT_EQ(probe->Initialize(&controller), AAX_SUCCESS);
    // Zeroed so that every field except the private data and the state number stays null: these
    // renders carry no audio, MIDI or transport.
    std::memset(&fields, 0, sizeof fields);
    ASSERT_EQ(probe->ResetFieldData(23, &privateData, sizeof privateData), AAX_SUCCESS);
    fields.mPrivateData = &privateData;
    fields.mStateNumber = &state;
  }
  void TearDown() override {
    probe->Destroy();
    Reports::TearDown();
  }
  // Renders once with n as the host's state number, through the static entry that takes a range of
  // instance records, and then runs the timer.
  void RenderAt(int64_t n) {
    state = n;
    void* instances[1] = {&fields};
    fx::AAX_CIFxParameters::RenderInstances(instances, instances + 1);
    probe->TimerWakeup();
  }

  FakeController controller;
  // Owned by the fixture and released through Destroy in TearDown.
  Probe* probe = new Probe();
  fx::IFxAAXRenderFields fields;
  fx::AAX_SIFxPrivateData privateData{};
  int64_t state = 0;
};

// Without registered synchronized parameters, each coefficient generation still posts the next
// state number (0, 1, 2), and the renders deliver no changes.
TEST_F(AaxHandOver, WithoutSynchronizedParametersOnlyTheStateNumberTravels) {
  EXPECT_EQ(privateData.mInstance, probe);
  for (int64_t n = 0; n < 3; ++n) {
    ASSERT_EQ(probe->UpdateParameterNormalizedValue("g", 0.25, AAX_eUpdateSource_Parameter), AAX_SUCCESS);
    ASSERT_EQ(probe->GenerateCoefficients(), AAX_SUCCESS);
    EXPECT_EQ(controller.posted, n);
    RenderAt(n);
    EXPECT_EQ(probe->lastCount, 0);
  }
  EXPECT_EQ(probe->renders, 3);
}

TEST_F(AaxHandOver, ValuesArriveExactlyAtTheirStateNumber) {
  AAX_IParameter* g = probe->ParameterManager().GetParameterByID("g");
  probe->RegisterSyncedParameter(*g);
  probe->UpdateParameterNormalizedValue("g", 0.25, AAX_eUpdateSource_Parameter);
  // Two changes of g before one generation: state 0's list keeps only the later one, 0.5, as the
  // delivered values show.
  probe->UpdateParameterNormalizedValue("g", 0.5, AAX_eUpdateSource_Parameter);
  ASSERT_EQ(probe->GenerateCoefficients(), AAX_SUCCESS);  // state 0: one pair
  probe->UpdateParameterNormalizedValue("g", 0.75, AAX_eUpdateSource_Parameter);
  ASSERT_EQ(probe->GenerateCoefficients(), AAX_SUCCESS);  // state 1
  // State -1 comes before any posted number, so nothing is due yet.
  RenderAt(-1);
  EXPECT_EQ(probe->lastCount, 0);
  RenderAt(1);  // both lists, oldest first
  EXPECT_EQ(probe->values, (std::vector<double>{0.5, 0.75}));
  // Lists that have already been delivered are not delivered again.
  RenderAt(1);
  EXPECT_EQ(probe->lastCount, 0);
  EXPECT_TRUE(services.Reports().empty());
}

TEST_F(AaxHandOver, AWrappedCounterCountsAsDue) {
  AAX_IParameter* g = probe->ParameterManager().GetParameterByID("g");
  probe->RegisterSyncedParameter(*g);
  // Each of these 70000 generations takes a state number even though nothing changed, so the next
  // change is posted as 70000.
  for (int i = 0; i < 70000; ++i) probe->GenerateCoefficients();
  probe->UpdateParameterNormalizedValue("g", 0.5, AAX_eUpdateSource_Parameter);
  ASSERT_EQ(probe->GenerateCoefficients(), AAX_SUCCESS);
  EXPECT_EQ(controller.posted, 70000);
  // A render state number of -70000, far below the posted one as after a wrap, still delivers the
  // one pending change.
  RenderAt(-70000);
  EXPECT_EQ(probe->lastCount, 1);
}

TEST_F(AaxHandOver, RecordsWithoutPrivateDataAreSkippedAndWrongSizesReported) {
  // A record without private data is skipped, so the probe's render is never called.
  fields.mPrivateData = nullptr;
  RenderAt(0);
  EXPECT_EQ(probe->renders, 0);
  uint32_t small = 0xFFFFFFFF;
  // A 4-byte buffer does not match the private data's size: it is zeroed and success is returned,
  // but one assertion report is raised.
  EXPECT_EQ(probe->ResetFieldData(23, &small, sizeof small), AAX_SUCCESS);
  EXPECT_EQ(small, 0u);
  EXPECT_EQ(services.Reports().size(), 1u);
}

// ---- The plug-in's instance ----

class AaxInstance : public Reports {
 protected:
  // Describes the whole plug-in and makes an instance of its component 1 at 44.1 kHz; the cast
  // reaches the framework side behind the host's parameters interface.
  void SetUp() override {
    Reports::SetUp();
    ASSERT_EQ(fx::DescribeAAXPlugIn(&collection), AAX_SUCCESS);
    std::string error;
    inst = Instance::Create(*collection.effects[0].second, 1, 44100.0, &error);
    ASSERT_TRUE(inst) << error;
    plugin = dynamic_cast<fx::IFxAAX*>(&inst->Parameters());
    ASSERT_NE(plugin, nullptr);
  }
  void TearDown() override {
    // The instance goes first, while the host services still take its reports.
    inst.reset();
    Reports::TearDown();
  }
  RecordingCollection collection;
  std::unique_ptr<Instance> inst;
  fx::IFxAAX* plugin = nullptr;
};

// Parameter IDs are one-based text: ID "3" is framework index 2 and "1" is index 0.
TEST_F(AaxInstance, HostChangesReachTheFrameworkParameters) {
  EXPECT_EQ(plugin->GetHost(), fx::kHostProTools);
  EXPECT_EQ(plugin->GetSampleRate(), 44100.0);
  ASSERT_EQ(inst->Automate("3", 0.5), AAX_SUCCESS);
  EXPECT_EQ(plugin->GetParam(2)->Value(), 100.0);
  ASSERT_EQ(inst->Automate("1", 0.0), AAX_SUCCESS);
  EXPECT_EQ(plugin->GetParam(0)->Value(), 0.0);
  // The bypass parameter moves no framework parameter.
  ASSERT_EQ(inst->Automate("", 1.0), AAX_SUCCESS);
  // Only indices 0 and 2 have left their defaults.
  for (int i = 0; i < plugin->NParams(); ++i) EXPECT_EQ(plugin->GetParam(i)->Value(), i == 0 ? 0.0 : i == 2 ? 100.0 : plugin->GetParam(i)->Default()) << i;
  // Edits from the editor travel the host's automation road and come back.
  plugin->BeginParamGesture(1);
  // Index 1 travels as ID "2"; the host logs touch, set and release, and the value comes back to
  // the framework as 25 from 0.25.
  plugin->SendParamToHost(1, 0.25);
  plugin->EndParamGesture(1);
  plugin->SendParamToHost(99, 0.25);  // no such parameter: ignored
  EXPECT_EQ(plugin->GetParam(1)->Value(), 25.0);
  const auto log = inst->AutomationLog();
  // Three entries, because the call for index 99 adds none.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0], "touch 2");
  EXPECT_EQ(log[2], "release 2");
}

// Whatever number the page posts, the host records only values within 0..1; a value that is no number is
// never posted.
TEST_F(AaxInstance, PageValuesReachTheHostWithinRange) {
  // Each value arrives as a begin, set and end message from the page for index 4, logged under ID
  // 5.
  for (const char* value : {"1e308", "-1e308", "2", "-0.5", "1e23", "0.5"}) {
    plugin->OnPageMessage(R"({"msg":"BPCFUI","paramIdx":4})");
    plugin->OnPageMessage((std::string(R"({"msg":"SPVFUI","paramIdx":4,"value":)") + value + "}").c_str());
    plugin->OnPageMessage(R"({"msg":"EPCFUI","paramIdx":4})");
  }
  // NaN and both infinities, set from the UI and sent to the host, add no entry to the log.
  for (const double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    plugin->SetParamValueFromUI(4, v);
    plugin->SendParamToHost(4, v);
  }
  std::vector<std::string> expected;
  for (const char* posted : {"1.000000", "0.000000", "1.000000", "0.000000", "1.000000", "0.500000"})
    expected.insert(expected.end(), {"touch 5", std::string("set 5 ") + posted, "release 5"});
  EXPECT_EQ(inst->AutomationLog(), expected);
  EXPECT_EQ(plugin->GetParam(4)->Value(), -24.0);
}

// A chunk is measured before anything is applied: a refused one, even one whose document reads well but has
// bytes behind it, leaves the learning restart the page asked for waiting for the render, which still runs it.
TEST_F(AaxInstance, ARefusedChunkKeepsAPendingLearningRestart) {
  auto* tarnel = dynamic_cast<TarnelPelvane*>(plugin);
  ASSERT_NE(tarnel, nullptr);
  // A chunk is a native-order 32-bit length followed by that many bytes of document text.
  auto chunkOf = [](const std::string& text) {
    std::vector<uint8_t> bytes(4 + text.size());
    const int32_t n = int32_t(text.size());
    std::memcpy(bytes.data(), &n, 4);
    std::memcpy(bytes.data() + 4, text.data(), text.size());
    return bytes;
  };
  // Loading this ends learning with a learned gain of 2, so a later return to 1 shows that the
  // restart ran.
  const std::vector<uint8_t> learned = chunkOf(R"({"learningState":{"mIsLearning":false,"mT1176InputGain":2.0}})");
  const AAX_CTypeID id = inst->ChunkId();
  ASSERT_EQ(inst->LoadChunk(learned, id), AAX_SUCCESS);
  ASSERT_EQ(tarnel->LearnedInputGain(), 2.0);
  ASSERT_FALSE(tarnel->IsLearning());

  // Asks for a learning restart that the next render carries out.
  tarnel->RestartLearning();
  // The learned chunk with 8 bytes behind its document.
  std::vector<uint8_t> trailing = learned;
  trailing.insert(trailing.end(), 8, 0);
  // Wrapped in an object, these arrays nest one level deeper than kMaxStateNesting.
  const std::string deep = std::string(size_t(fx::kMaxStateNesting), '[') + std::string(size_t(fx::kMaxStateNesting), ']');
  // Forty 'A' bytes make a length field far larger than the 36 bytes that follow it.
  for (const auto& refused : {trailing, std::vector<uint8_t>(40, 'A'), chunkOf(R"({"x":)" + deep + "}")})
    EXPECT_NE(inst->LoadChunk(refused, id), AAX_SUCCESS);
  // A silent 64-frame stereo block is enough to run the pending restart.
  std::vector<float> l(64, 0.0f), r(64, 0.0f), ol(64), orr(64);
  const float* in[2] = {l.data(), r.data()};
  float* out[2] = {ol.data(), orr.data()};
  inst->Render(in, out, 64);
  EXPECT_TRUE(tarnel->IsLearning());
  EXPECT_EQ(tarnel->LearnedInputGain(), 1.0);  // the restart ran: learning starts over from unity
}

TEST_F(AaxInstance, NotificationsSetOfflineAndTrackName) {
  // The track name the host notifies is read back unchanged, and the offline events set and then
  // clear offline rendering.
  inst->NotifyTrackName("Drum Bus");
  fx::GrowString name;
  plugin->ReadTrackName(name);
  EXPECT_STREQ(name.Get(), "Drum Bus");
  inst->Notify(AAX_eNotificationEvent_EnteringOfflineMode, nullptr, 0);
  EXPECT_TRUE(plugin->IsRenderingOffline());
  inst->Notify(AAX_eNotificationEvent_ExitingOfflineMode, nullptr, 0);
  EXPECT_FALSE(plugin->IsRenderingOffline());
}

TEST_F(AaxInstance, ResizeGoesToTheOpenContainerOnce) {
  // Before a GUI exists the size is only stored, and the request still reports success.
  EXPECT_TRUE(plugin->RequestEditorResize(820, 620));  // no container yet: only stored
  EXPECT_EQ(plugin->mEditorWidth, 820);
  ASSERT_EQ(inst->CreateGUI(), AAX_SUCCESS);
  int window = 0;
  ViewContainer container(&window);
  // No web view opens here (no browser control natively, no runtime beside the test under wine): the
  // plug-in keeps no hold on the container, and a resize only stores the size.
  ASSERT_EQ(inst->OpenEditor(container), AAX_SUCCESS);
  // OpenEditor succeeded, yet the view holds no container.
  EXPECT_EQ(plugin->QueryAAXView()->mViewContainer, nullptr);
  plugin->RequestEditorResize(880, 660);
  EXPECT_TRUE(container.sizes.empty());
  EXPECT_EQ(inst->ViewSize().horz, 880.0f);
  // While an editor is open the binding holds its container.
  plugin->QueryAAXView()->mViewContainer = &container;
  // The same size requested twice reaches the container only once.
  plugin->RequestEditorResize(900, 700);
  plugin->RequestEditorResize(900, 700);
  ASSERT_EQ(container.sizes.size(), 1u);
  EXPECT_EQ(container.sizes[0].vert, 700.0f);
  EXPECT_EQ(container.sizes[0].horz, 900.0f);
  EXPECT_EQ(inst->ViewSize().horz, 900.0f);
  // Highlight requests are accepted while the editor is open.
  EXPECT_EQ(inst->GUI()->SetControlHighlightInfo("x", true, 0), AAX_SUCCESS);
  inst->CloseEditor();
  // The host deletes its container once it is detached.
  EXPECT_EQ(plugin->QueryAAXView()->mViewContainer, nullptr);
  // Released after CloseEditor, once the container is gone.
  inst->DestroyGUI();
}

// ---- The render call's MIDI and transport roads, with a probe plug-in that has MIDI in and out ----

class MidiProbe : public fx::IFxAAX {
 public:
  // A one-parameter stereo plug-in with MIDI in and out; its Gain parameter is configured after
  // the base is built from Setup().
  MidiProbe() : fx::IFxAAX(Setup()) { GetParam(0)->ConfigureDouble("Gain", 0.5, 0.0, 1.0, 0.01); }
  static fx::PluginSetup Setup() {
    fx::PluginSetup s;
    s.nParams = 1;
    s.channelLayouts = "2-2";
    s.pluginName = "Probe";
    s.uniqueId = fx::FourCC("prob");
    s.midiIn = s.midiOut = true;
    return s;
  }
};

// A playing transport at 90 BPM in 3/8 at sample 4410; the tick position and loop are set by each
// test.
struct FixedTransport : AAX_ITransport {
  int64_t ticks = 0;
  bool looping = false;
  int64_t loopStart = 0, loopEnd = 0;
  AAX_Result GetCurrentTempo(double* bpm) const override {
    *bpm = 90.0;
    return AAX_SUCCESS;
  }
  AAX_Result IsTransportPlaying(bool* p) const override {
    *p = true;
    return AAX_SUCCESS;
  }
  AAX_Result GetCurrentMeter(int32_t* n, int32_t* d) const override {
    *n = 3;
    *d = 8;
    return AAX_SUCCESS;
  }
  AAX_Result GetCurrentTickPosition(int64_t* t) const override {
    *t = ticks;
    return AAX_SUCCESS;
  }
  AAX_Result GetCurrentNativeSampleLocation(int64_t* l) const override {
    *l = 4410;
    return AAX_SUCCESS;
  }
  AAX_Result GetCurrentLoopPosition(bool* l, int64_t* s, int64_t* e) const override {
    *l = looping;
    *s = loopStart;
    *e = loopEnd;
    return AAX_SUCCESS;
  }
};

// One type serves as the input node (its stream), the output node (its posted packets) and the
// transport node.
struct RecordingNode : AAX_IMIDINode {
  AAX_CMidiStream stream;
  std::vector<AAX_CMidiPacket> posted;
  AAX_ITransport* transport = nullptr;
  AAX_CMidiStream* GetNodeBuffer() override { return &stream; }
  AAX_Result PostMIDIPacket(AAX_CMidiPacket* p) override {
    posted.push_back(*p);
    return AAX_SUCCESS;
  }
  AAX_ITransport* GetTransport() override { return transport; }
};

TEST(AaxRender, MidiThruSysExPacketsAndTransport) {
  FakeController controller;
  auto* probe = new MidiProbe();
  ASSERT_EQ(probe->Initialize(&controller), AAX_SUCCESS);
  fx::AAX_SIFxPrivateData privateData{};
  ASSERT_EQ(probe->ResetFieldData(23, &privateData, sizeof privateData), AAX_SUCCESS);

  std::vector<float> l(64, 0.5f), r(64, -0.5f), ol(64), or_(64);
  float* ins[2] = {l.data(), r.data()};
  float* outs[2] = {ol.data(), or_.data()};
  int32_t length = 64;
  int64_t state = 0;
  // A note-on at frame 3 and its note-off at frame 10, three bytes each.
  AAX_CMidiPacket incoming[2];
  incoming[0].mTimestamp = 3;
  incoming[0].mLength = 3;
  incoming[0].mData[0] = 0x90;
  incoming[0].mData[1] = 60;
  incoming[0].mData[2] = 100;
  incoming[1] = incoming[0];
  incoming[1].mTimestamp = 10;
  incoming[1].mData[0] = 0x80;
  RecordingNode in, out, transportNode;
  in.stream.mBufferSize = 2;
  in.stream.mBuffer = incoming;
  FixedTransport transport;
  // At 960000 ticks per quarter note, as the expected position of 2.0 shows, the loop runs from
  // quarter 1 to quarter 5.
  transport.ticks = 2 * 960000;
  transport.looping = true;
  transport.loopStart = 960000;
  transport.loopEnd = 4800000;
  transportNode.transport = &transport;

  fx::IFxAAXRenderFields fields;
  // Zeroed first, so the fields not set below stay null.
  std::memset(&fields, 0, sizeof fields);
  fields.mInputs = ins;
  fields.mOutputs = outs;
  fields.mBlockLength = &length;
  fields.mInputNode = &in;
  fields.mOutputNode = &out;
  fields.mTransportNode = &transportNode;
  fields.mPrivateData = &privateData;
  fields.mStateNumber = &state;

  // A 6-byte SysEx at frame 7, queued before the render that sends it.
  const uint8_t sysex[6] = {0xF0, 1, 2, 3, 4, 0xF7};
  fx::SysExMessage message;
  message.offset = 7;
  message.size = 6;
  message.data = sysex;
  probe->QueueSysExForProcessor(message);

  void* instances[1] = {&fields};
  fx::AAX_CIFxParameters::RenderInstances(instances, instances + 1);

  // The input reaches the output (the probe processes nothing), the two notes come back out in order
  // (MIDI thru), then the SysEx in packets of 4 and 2 bytes.
  EXPECT_EQ(ol[10], 0.5f);
  EXPECT_EQ(or_[10], -0.5f);
  ASSERT_EQ(out.posted.size(), 4u);
  EXPECT_EQ(out.posted[0].mTimestamp, 3u);
  EXPECT_EQ(out.posted[0].mData[0], 0x90);
  EXPECT_EQ(out.posted[1].mData[0], 0x80);
  EXPECT_EQ(out.posted[1].mLength, 3u);
  // The note-off goes out as an immediate packet.
  EXPECT_TRUE(out.posted[1].mIsImmediate);
  // The SysEx follows the notes, split into packets of 4 and 2 bytes, the first at frame 7.
  EXPECT_EQ(out.posted[2].mLength, 4u);
  EXPECT_EQ(out.posted[2].mTimestamp, 7u);
  EXPECT_EQ(out.posted[2].mData[3], 3);
  EXPECT_EQ(out.posted[3].mLength, 2u);
  EXPECT_EQ(out.posted[3].mData[1], 0xF7);

  const fx::TransportInfo& t = probe->Transport();
  EXPECT_EQ(t.mPPQPos, 2.0);
  EXPECT_EQ(t.mCycleStart, 1.0);
  EXPECT_EQ(t.mCycleEnd, 5.0);
  EXPECT_EQ(t.mTempo, 90.0);
  EXPECT_EQ(t.mNumerator, 3);
  EXPECT_EQ(t.mDenominator, 8);
  EXPECT_EQ(t.mSamplePos, 4410.0);
  // The last bar stays -1.
  EXPECT_EQ(t.mLastBar, -1.0);
  EXPECT_TRUE(t.mRunning);
  EXPECT_TRUE(t.mLooping);

  // A tick position before the start reads as 0; a second call sends nothing again.
  transport.ticks = -5000;
  // No incoming notes this time, and the SysEx has already been sent.
  in.stream.mBufferSize = 0;
  out.posted.clear();
  fx::AAX_CIFxParameters::RenderInstances(instances, instances + 1);
  EXPECT_EQ(probe->Transport().mPPQPos, 0.0);
  EXPECT_TRUE(out.posted.empty());
  probe->Destroy();
}

}  // namespace
