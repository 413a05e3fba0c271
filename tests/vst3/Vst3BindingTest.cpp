// The VST 3 binding classes with a small probe plug-in: what a host does through the interfaces and what
// the plug-in then sees (parameter changes with their offsets, transport, bypass), the controller side,
// units, channel context, state edge cases, latency announcements and the editor view's key handling.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <vst3/MemoryStream.h>
#include <vst3/StringConvert.h>
#include <vst3host/HostObjects.h>

#include "IFxVST3.h"
#include "VST3KeyStroke.h"

using namespace vst3;

namespace {

struct Change {
  int index;
  int origin;
  int offset;
};

class Probe : public fx::IFxVST3 {
 public:
  static fx::PluginSetup MakeSetup(bool midiIn) {
    fx::PluginSetup s;
    s.nParams = 3;
    s.nPresets = 1;
    s.channelLayouts = "1-1 2-2";
    s.pluginName = s.productName = "Probe";
    s.makerName = "Maker";
    s.version = fx::PackVersion(1, 0, 0);
    s.uniqueId = fx::FourCC("Prb1");
    s.makerId = fx::FourCC("Mkr1");
    s.midiIn = midiIn;
    s.stateChunks = false;
    s.hasUI = true;
    s.editorWidth = 800;
    s.editorHeight = 600;
    s.minWidth = 266;
    s.maxWidth = 2400;
    s.minHeight = 200;
    s.maxHeight = 1800;
    return s;
  }
  explicit Probe(bool midiIn = false) : fx::IFxVST3(MakeSetup(midiIn)) {
    GetParam(0)->ConfigureGain("Gain", 0.0, -60.0, 12.0, 0.1, 0, "Filter");
    GetParam(1)->ConfigureEnumList("Mode", 0, {"a", "b", "c"}, 0, "Amp");
    GetParam(2)->ConfigureGain("Trim", 0.0, -12.0, 12.0, 0.1, 0, "Filter");
    FillDefaultPresets(nullptr, 1);
  }
  void ProcessBlock(double** in, double** out, int n) override {
    ++blocks;
    transport = Transport();
    if (latencyOnNextBlock) {
      latencyOnNextBlock = false;
      audioThread = std::this_thread::get_id();
      ChangeLatency(7);
    }
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i) out[c][i] = 2.0 * in[c][i];
  }
  void OnParamValueChanged(int index, fx::ParamChangeOrigin origin, int offset) override {
    changes.push_back({index, origin, offset});
  }
  bool OnKeyPressed(const fx::KeyStroke& key) override {
    keys.push_back(key);
    return true;
  }
  void HostWindowResized(int w, int h) override { resized = {w, h}; }
  void Identify(const char* host) { IdentifyHost(host, 0); }

  int blocks = 0;
  fx::TransportInfo transport;
  bool latencyOnNextBlock = false;
  std::thread::id audioThread;
  std::vector<Change> changes;
  std::vector<fx::KeyStroke> keys;
  std::pair<int, int> resized{0, 0};
};

class Binding : public ::testing::Test {
 protected:
  void SetUp() override { Make(false); }
  void Make(bool midiIn, const char* hostName = "TarnelHost") {
    probe = Ptr<Probe>::Adopt(new Probe(midiIn));
    host = Ptr<vst3host::HostApplication>::Adopt(new vst3host::HostApplication(hostName));
    handler = Ptr<vst3host::ComponentHandler>::Adopt(new vst3host::ComponentHandler);
    ASSERT_EQ(probe->initialize(static_cast<IHostApplication*>(host.Get())), kResultOk);
    probe->setComponentHandler(handler.Get());
  }
  // One process call of n frames over stereo float buffers.
  tresult Run(int32 n, IParameterChanges* changes = nullptr, ProcessContext* context = nullptr, int32 size = kSample32) {
    in32.assign(2, std::vector<float>(static_cast<size_t>(std::max(n, 1)), 0.25f));
    out32.assign(2, std::vector<float>(static_cast<size_t>(std::max(n, 1)), 0.0f));
    in64.assign(2, std::vector<double>(static_cast<size_t>(std::max(n, 1)), 0.25));
    out64.assign(2, std::vector<double>(static_cast<size_t>(std::max(n, 1)), 0.0));
    void* ip[2] = {size ? static_cast<void*>(in64[0].data()) : in32[0].data(), size ? static_cast<void*>(in64[1].data()) : in32[1].data()};
    void* op[2] = {size ? static_cast<void*>(out64[0].data()) : out32[0].data(), size ? static_cast<void*>(out64[1].data()) : out32[1].data()};
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = reinterpret_cast<Sample32**>(ip);
    outBus.channelBuffers32 = reinterpret_cast<Sample32**>(op);
    ProcessData d{};
    d.symbolicSampleSize = size;
    d.numSamples = n;
    d.numInputs = d.numOutputs = 1;
    d.inputs = &inBus;
    d.outputs = &outBus;
    d.inputParameterChanges = changes;
    d.processContext = context;
    return probe->process(d);
  }
  void Prepare(int32 maxBlock, int32 size = kSample32) {
    ProcessSetup s{kRealtime, size, maxBlock, 48000.0};
    ASSERT_EQ(probe->setupProcessing(s), kResultOk);
    probe->setActive(1);
    probe->setProcessing(1);
  }

  Ptr<Probe> probe;
  Ptr<vst3host::HostApplication> host;
  Ptr<vst3host::ComponentHandler> handler;
  std::vector<std::vector<float>> in32, out32;
  std::vector<std::vector<double>> in64, out64;
};

TEST_F(Binding, LastPointOfEachQueueWithItsOffsetAndTheHostBypassThreshold) {
  Prepare(256);
  probe->changes.clear();  // initialize announced every parameter once
  vst3host::ParameterChanges changes;
  changes.Add(0, 0, 0.0);
  changes.Add(0, 100, 60.0 / 72.0);
  ASSERT_EQ(Run(256, &changes), kResultOk);
  ASSERT_EQ(probe->changes.size(), 1u);
  EXPECT_EQ(probe->changes[0].index, 0);
  EXPECT_EQ(probe->changes[0].origin, fx::kOriginHost);
  EXPECT_EQ(probe->changes[0].offset, 100);
  EXPECT_NEAR(probe->GetParam(0)->Value(), 0.0, 1e-9);
  // The controller side and the page are not told of changes inside processing.
  EXPECT_NEAR(probe->getParamNormalized(0), 60.0 / 72.0, 1e-12);

  for (auto [value, bypassed] : {std::pair{0.51, true}, std::pair{0.5, false}}) {
    changes.Clear();
    changes.Add(0x10000, 0, value);
    ASSERT_EQ(Run(64, &changes), kResultOk);
    EXPECT_EQ(probe->IsBypassed(), bypassed) << value;
  }
}

TEST_F(Binding, TransportFromTheProcessContext) {
  Prepare(64);
  ProcessContext ctx{};
  ctx.state = ProcessContext::kPlaying | ProcessContext::kCycleActive;
  ctx.projectTimeSamples = 4800;
  ctx.tempo = 90.0;
  ctx.projectTimeMusic = 3.0;
  ctx.timeSigNumerator = 3;
  ctx.timeSigDenominator = 8;
  ASSERT_EQ(Run(64, nullptr, &ctx), kResultOk);
  EXPECT_EQ(probe->transport.mSamplePos, -1.0);  // the project-time-music flag is missing
  EXPECT_EQ(probe->transport.mTempo, 90.0);
  EXPECT_EQ(probe->transport.mPPQPos, 3.0);
  EXPECT_EQ(probe->transport.mNumerator, 3);
  EXPECT_EQ(probe->transport.mDenominator, 8);
  EXPECT_TRUE(probe->transport.mRunning);
  EXPECT_TRUE(probe->transport.mLooping);
  ctx.state |= ProcessContext::kProjectTimeMusicValid;
  ASSERT_EQ(Run(64, nullptr, &ctx), kResultOk);
  EXPECT_EQ(probe->transport.mSamplePos, 4800.0);
  // Without a context the last one stays.
  ASSERT_EQ(Run(64), kResultOk);
  EXPECT_EQ(probe->transport.mSamplePos, 4800.0);
}

TEST_F(Binding, OversizedBlocksRunInPiecesAndBothSampleSizesProcess) {
  Prepare(100, kSample64);
  ASSERT_EQ(Run(250, nullptr, nullptr, kSample64), kResultOk);
  EXPECT_EQ(probe->blocks, 3);
  EXPECT_EQ(out64[1][249], 0.5);
  EXPECT_EQ(Run(0, nullptr, nullptr, kSample64), kResultOk);  // a flush call runs no audio
  EXPECT_EQ(probe->blocks, 3);
  Prepare(100, kSample32);
  ASSERT_EQ(Run(100), kResultOk);
  EXPECT_EQ(out32[0][99], 0.5f);
  EXPECT_EQ(probe->getTailSamples(), 0u);
  probe->ChangeTailLength(0x7FFFFFFF);
  EXPECT_EQ(probe->getTailSamples(), 0xFFFFFFFFu);
}

TEST_F(Binding, MidiOutputQueueFollowsTheBlockSize) {
  Make(false);
  ProcessSetup s{kRealtime, kSample32, 100, 48000.0};
  ASSERT_EQ(probe->setupProcessing(s), kResultOk);
  EXPECT_EQ(probe->MidiOut().Capacity(), 512);
  s.maxSamplesPerBlock = 1000;
  ASSERT_EQ(probe->setupProcessing(s), kResultOk);
  EXPECT_EQ(probe->MidiOut().Capacity(), 1024);
  s.symbolicSampleSize = 2;
  EXPECT_EQ(probe->setupProcessing(s), kResultFalse);
}

TEST_F(Binding, MidiControllerParametersOnlyWithMidiInput) {
  Make(true);
  for (int32 i = 0; i < probe->getParameterCount(); ++i) {
    ParameterInfo info{};
    probe->getParameterInfo(i, info);
    if (info.id == 65538 + 7) {
      EXPECT_EQ(ToUtf8(info.title), "MainVolume");
    }
    if (info.id == 65538 + 3) {
      EXPECT_EQ(ToUtf8(info.title), "Contr. 3");
    }
    if (info.id == 65538 + 66) {
      EXPECT_EQ(ToUtf8(info.title), "Sostenuto ");
    }
    if (info.id == 65538 + 79) {
      EXPECT_EQ(ToUtf8(info.title), "SoundCont 10");
    }
    if (info.id == 65667) {
      EXPECT_EQ(ToUtf8(info.title), "Pitch Bend");
      EXPECT_EQ(info.defaultNormalizedValue, 0.5);
      EXPECT_EQ(info.flags, 0);
    }
  }
  EXPECT_EQ(probe->getParameterCount(), 3 + 1 + 130);
  UnitInfo u{};
  ASSERT_EQ(probe->getUnitCount(), 5);  // root, "Filter", "Amp", "MIDI CCs", "CH1"
  probe->getUnitInfo(1, u);
  EXPECT_EQ(ToUtf8(u.name), "Filter");
  EXPECT_EQ(u.id, 1);
  probe->getUnitInfo(2, u);
  EXPECT_EQ(ToUtf8(u.name), "Amp");
  EXPECT_EQ(u.parentUnitId, 0);
  probe->getUnitInfo(4, u);
  EXPECT_EQ(ToUtf8(u.name), "CH1");
  ParameterInfo trim{};
  probe->getParameterInfo(2, trim);
  EXPECT_EQ(trim.unitId, 1);

  Make(false);
  EXPECT_EQ(probe->getParameterCount(), 4);
  EXPECT_EQ(probe->getUnitCount(), 3);
}

TEST_F(Binding, ControllerValuesReachThePluginAndThePage) {
  ASSERT_EQ(probe->setParamNormalized(1, 0.6), kResultOk);  // three entries: 0.6 is the middle one
  EXPECT_EQ(probe->GetParam(1)->Value(), 1.0);
  EXPECT_EQ(probe->setParamNormalized(0, std::nan("")), kResultFalse);
  EXPECT_EQ(probe->setParamNormalized(0x10000, 1.0), kResultOk);
  EXPECT_FALSE(probe->IsBypassed());  // the controller's bypass object only

  // From the page: the object, the host (between gestures) and the plug-in.
  probe->BeginParamGestureFromUI(0);
  probe->SetParamValueFromUI(0, 0.5);
  probe->EndParamGestureFromUI(0);
  auto edits = handler->Edits();
  ASSERT_GE(edits.size(), 3u);
  EXPECT_EQ(edits[0].kind, 'b');
  EXPECT_EQ(edits[1].kind, 'p');
  EXPECT_EQ(edits[1].value, 0.5);
  EXPECT_EQ(edits.back().kind, 'e');
  EXPECT_NEAR(probe->GetParam(0)->Value(), -24.0, 1e-9);
  EXPECT_EQ(probe->getParamNormalized(0), 0.5);

  handler->Clear();
  probe->ReportAllParamsToHost();
  EXPECT_EQ(handler->GroupEdits(), 1);
  EXPECT_EQ(handler->Edits().size(), 3u);
}

// Whatever number the page posts, the host records only values within 0..1, and a value that is no number
// reaches neither the host nor the plug-in.
TEST_F(Binding, PageValuesReachTheHostWithinRange) {
  const struct {
    const char* text;
    double host;
  } cases[] = {{"1e308", 1.0}, {"-1e308", 0.0}, {"2", 1.0}, {"-0.5", 0.0}, {"1e23", 1.0},
               {"4.9e-324", 4.9e-324}, {"0.25", 0.25}, {"1", 1.0}, {"0", 0.0}};
  for (const auto& c : cases) {
    handler->Clear();
    probe->OnPageMessage(R"({"msg":"BPCFUI","paramIdx":2})");
    probe->OnPageMessage((std::string(R"({"msg":"SPVFUI","paramIdx":2,"value":)") + c.text + "}").c_str());
    probe->OnPageMessage(R"({"msg":"EPCFUI","paramIdx":2})");
    const auto edits = handler->Edits();
    ASSERT_EQ(edits.size(), 3u) << c.text;
    EXPECT_EQ(edits[1].kind, 'p');
    EXPECT_EQ(edits[1].value, c.host) << c.text;
    EXPECT_EQ(probe->getParamNormalized(2), c.host) << c.text;
  }
  // The road every value to the host takes, whoever calls it.
  handler->Clear();
  for (const double v : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    probe->SetParamValueFromUI(2, v);
    probe->SendParamToHost(2, v);
  }
  probe->SendParamToHost(2, 3.0);
  const auto edits = handler->Edits();
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0].value, 1.0);
  EXPECT_EQ(probe->getParamNormalized(2), 0.0);
  EXPECT_EQ(probe->GetParam(2)->Value(), -12.0);
}

TEST_F(Binding, BusArrangementsAndTheHostsThatSkipThem) {
  SpeakerArrangement mono = SpeakerArr::kMono, stereo = SpeakerArr::kStereo;
  EXPECT_EQ(probe->setBusArrangements(&mono, 1, &mono, 1), kResultOk);
  SpeakerArrangement arr = 0;
  probe->getBusArrangement(kInput, 0, arr);
  EXPECT_EQ(arr, SpeakerArr::kMono);
  EXPECT_EQ(probe->setBusArrangements(&stereo, 1, &mono, 1), kResultFalse);
  EXPECT_EQ(probe->setBusArrangements(&stereo, 2, &stereo, 1), kResultFalse);
  EXPECT_EQ(probe->setBusArrangements(nullptr, 1, &stereo, 1), kResultFalse);
  Make(false, "Ardour");
  EXPECT_EQ(probe->setBusArrangements(&stereo, 1, &mono, 1), kResultOk);
  probe->getBusArrangement(kOutput, 0, arr);
  EXPECT_EQ(arr, SpeakerArr::kStereo);
}

TEST_F(Binding, ChannelContextFillsTheTrackInformation) {
  auto list = Ptr<vst3host::AttributeList>::Adopt(new vst3host::AttributeList);
  list->setInt("channel name length", 5);
  list->setString("channel name", u"Drums");
  list->setInt("channel color", 0xFF102030);
  list->setInt("channel index", 4);
  EXPECT_EQ(probe->setChannelContextInfos(list.Get()), kResultOk);
  EXPECT_EQ(probe->setChannelContextInfos(nullptr), kResultFalse);
  fx::GrowString name;
  probe->ReadTrackName(name);
  EXPECT_STREQ(name.Get(), "Drums");
  int r = 0, g = 0, b = 0;
  probe->ReadTrackColor(r, g, b);
  EXPECT_EQ(r, 0x10);
  EXPECT_EQ(g, 0x20);
  EXPECT_EQ(b, 0x30);
  EXPECT_EQ(probe->ReadTrackIndex(), 4);
  // A length larger than the text is only a bound.
  list->setInt("channel name length", 1 << 30);
  list->setString("channel name", u"Bass");
  probe->setChannelContextInfos(list.Get());
  probe->ReadTrackName(name);
  EXPECT_STREQ(name.Get(), "Bass");
}

// An attribute list whose getString takes its size as a count of characters and, when it cuts a text,
// writes no terminator, as one Linux host does.
class CharacterCountingList : public vst3host::AttributeList {
 public:
  tresult getString(AttrID id, TChar* string, uint32 size) override {
    std::vector<TChar> whole(4096);
    const tresult r = AttributeList::getString(id, whole.data(), static_cast<uint32>(whole.size() * sizeof(TChar)));
    if (r != kResultOk) return r;
    const size_t units = std::min<size_t>(std::char_traits<char16_t>::length(whole.data()) + 1, size);
    std::copy_n(whole.begin(), units, string);
    return kResultOk;
  }
};

// Whichever way a host counts getString's size and whatever it puts under a text's length key, nothing is
// written past the plug-in's buffer and the text is read to its terminator: the whole of a name of
// ordinary length, and of a longer one what the host's reading of the size lets through.
TEST_F(Binding, ChannelTextsAreReadWhateverTheHostCounts) {
  const std::u16string name40 = u"Audio track with a fairly long name 0040";
  std::u16string name300;
  while (name300.size() < 300) name300 += u"Strings 1 ";
  // A pair across the 127 characters a host that counts bytes lets through.
  const std::u16string pairAtCut = std::u16string(126, u'a') + u"\U0001F600";
  const struct {
    bool countsCharacters;
    int64 lengthKey;  // -1: not given
    const std::u16string& text;
    size_t read;  // units of the text the plug-in gets
  } kCases[] = {
      // The route id's length under the name's key, the size counted in characters.
      {true, 6, name40, 40},          {true, -1, name40, 40},         {true, 1 << 30, name40, 40},
      {false, 6, name40, 40},         {false, -1, name40, 40},
      // Cut by the host's reading of the size: characters up to the buffer's end (no terminator written),
      // bytes at the 127 characters hosts give channel names.
      {true, 300, name300, 255},      {true, 6, name300, 255},        {false, 300, name300, 127},
      {false, 128, pairAtCut, 126},   {true, 128, pairAtCut, 128},
  };
  namespace keys = ChannelContext;
  for (const auto& c : kCases) {
    const std::string what = std::string(c.countsCharacters ? "characters" : "bytes") + ", length key " +
                             std::to_string(c.lengthKey) + ", " + std::to_string(c.text.size()) + " characters";
    Make(false);
    Ptr<vst3host::AttributeList> list = Ptr<vst3host::AttributeList>::Adopt(
        c.countsCharacters ? new CharacterCountingList : new vst3host::AttributeList);
    if (c.lengthKey >= 0) {
      list->setInt(keys::kChannelNameLengthKey, c.lengthKey);
      list->setInt(keys::kChannelIndexNamespaceLengthKey, c.lengthKey);
    }
    list->setString(keys::kChannelNameKey, c.text.c_str());
    list->setString(keys::kChannelIndexNamespaceKey, c.text.c_str());
    list->setString(keys::kChannelUIDKey, u"104857");
    ASSERT_EQ(probe->setChannelContextInfos(list.Get()), kResultOk) << what;
    const std::string want = ToUtf8(c.text.substr(0, c.read).c_str());
    fx::GrowString got;
    probe->ReadTrackName(got);
    EXPECT_EQ(got.Get(), want) << what;
    probe->ReadTrackNamespace(got);
    EXPECT_EQ(got.Get(), want) << what;
  }
}

// A stream that delivers its bytes in pieces and reports every piece as failed, as one host does.
class StubbornStream : public MemoryStream {
 public:
  using MemoryStream::MemoryStream;
  tresult read(void* buffer, int32 n, int32* got) override {
    MemoryStream::read(buffer, std::min(n, 16), got);
    return kResultFalse;
  }
};

TEST_F(Binding, WaveLabStreamsAreReadToTheirEnd) {
  probe->setParamNormalized(0, 0.25);
  auto saved = Ptr<MemoryStream>::Adopt(new MemoryStream);
  ASSERT_EQ(static_cast<IComponent*>(probe.Get())->getState(saved.Get()), kResultOk);
  for (const char* name : {"WaveLab", "TarnelHost"}) {
    Make(false, name);
    auto s = Ptr<StubbornStream>::Adopt(new StubbornStream(saved->Bytes()));
    const tresult r = static_cast<IComponent*>(probe.Get())->setState(s.Get());
    if (std::string(name) == "WaveLab") {
      EXPECT_EQ(r, kResultOk);
      EXPECT_NEAR(probe->getParamNormalized(0), 0.25, 1e-9);
    } else {
      EXPECT_EQ(r, kResultFalse);  // stops after the first failed read: too little to be a state
      EXPECT_NEAR(probe->getParamNormalized(0), 60.0 / 72.0, 1e-9);
    }
  }
}

// Plain parameter values and the bypass flag behind them: a state refused for its values or for a bypass
// field cut short calls no hook and moves neither the values, the processor's bypass nor the controller's.
TEST_F(Binding, RefusedStatesChangeNothing) {
  auto saved = Ptr<MemoryStream>::Adopt(new MemoryStream);
  ASSERT_EQ(static_cast<IComponent*>(probe.Get())->getState(saved.Get()), kResultOk);
  const std::vector<uint8> state = saved->Bytes();
  ASSERT_EQ(state.size(), 3u * 8 + 4);
  Prepare(64);
  probe->setParamNormalized(0x10000, 1.0);
  vst3host::ParameterChanges changes;
  changes.Add(0, 0, 0.25);
  changes.Add(0x10000, 0, 1.0);
  ASSERT_EQ(Run(64, &changes), kResultOk);
  ASSERT_TRUE(probe->IsBypassed());
  probe->changes.clear();
  for (const size_t cut : {0, 10, 23, 25, 26, 27}) {
    auto s = Ptr<MemoryStream>::Adopt(new MemoryStream(std::vector<uint8>(state.begin(), state.begin() + static_cast<long>(cut))));
    EXPECT_EQ(static_cast<IComponent*>(probe.Get())->setState(s.Get()), kResultFalse) << cut;
    EXPECT_TRUE(probe->IsBypassed()) << cut;
    EXPECT_EQ(probe->getParamNormalized(0x10000), 1.0) << cut;
    EXPECT_NEAR(probe->GetParam(0)->GetNormalized(), 0.25, 1e-9) << cut;
    EXPECT_TRUE(probe->changes.empty()) << cut;
  }
  // Ending where the bypass field would begin: the values are taken and the bypass is off.
  auto s = Ptr<MemoryStream>::Adopt(new MemoryStream(std::vector<uint8>(state.begin(), state.begin() + 24)));
  EXPECT_EQ(static_cast<IComponent*>(probe.Get())->setState(s.Get()), kResultOk);
  EXPECT_FALSE(probe->IsBypassed());
  EXPECT_EQ(probe->getParamNormalized(0x10000), 0.0);
  EXPECT_NEAR(probe->GetParam(0)->GetNormalized(), 60.0 / 72.0, 1e-9);
}

TEST_F(Binding, LatencyIsAnnouncedFromTheUserInterfaceSide) {
  Prepare(64);
  probe->latencyOnNextBlock = true;
  std::thread audio([this] { Run(64); });
  audio.join();
  EXPECT_EQ(probe->getLatencySamples(), 7u);
  EXPECT_TRUE(handler->Restarts().empty());  // nothing from the audio thread
  probe->AnnounceHostChanges();               // what the user-interface tick does
  ASSERT_EQ(handler->Restarts().size(), 1u);
  EXPECT_EQ(handler->Restarts()[0], kLatencyChanged);
  EXPECT_NE(handler->RestartThreads()[0], probe->audioThread);
  probe->AnnounceHostChanges();
  EXPECT_EQ(handler->Restarts().size(), 1u);
}

TEST(Vst3Keys, VirtualKeyTable) {
  const std::pair<int, int> table[] = {{1, 8},    {2, 9},    {3, 12},   {4, 13},  {5, 19},  {6, 27},   {7, 32},
                                       {8, 34},   {9, 35},   {10, 36},  {11, 37}, {14, 40}, {15, 33},  {16, 34},
                                       {17, 41},  {18, 42},  {19, 13},  {20, 44}, {21, 45}, {22, 46},  {23, 47},
                                       {24, 96},  {33, 105}, {34, 106}, {39, 111}, {40, 112}, {51, 123}, {52, 144},
                                       {53, 145}, {54, 16},  {55, 17},  {56, 18}, {58, 0},  {127, 0},  {128, 48},
                                       {145, 65}};
  for (auto [code, vk] : table) EXPECT_EQ(fx::MapVST3KeyToVirtualKey(code, 0), vk) << code;
  fx::KeyStroke k = fx::MakeVST3KeyStroke(0, 24, 0);
  EXPECT_EQ(k.virtualKey, 96);
  EXPECT_STREQ(k.utf8, "");
  k = fx::MakeVST3KeyStroke(u'a', 0, kShiftKey | kCommandKey);
  EXPECT_STREQ(k.utf8, "a");
  EXPECT_EQ(k.virtualKey, fx::LayoutVirtualKeyFor('a'));
  EXPECT_TRUE(k.shift);
  EXPECT_TRUE(k.ctrl);
  EXPECT_FALSE(k.alt);
  k = fx::MakeVST3KeyStroke(0, 130, kAlternateKey);  // '2' from its ASCII code
  EXPECT_STREQ(k.utf8, "2");
  EXPECT_EQ(k.virtualKey, 50);
  EXPECT_TRUE(k.alt);
  k = fx::MakeVST3KeyStroke(u'\u00E9', 0, 0);  // not ASCII: no text
  EXPECT_STREQ(k.utf8, "");
  k = fx::MakeVST3KeyStroke(0, 7, 0);
  EXPECT_STREQ(k.utf8, " ");
  EXPECT_EQ(k.virtualKey, 32);
}

TEST_F(Binding, ViewKeysSizesAndResizesAfterTheViewIsGone) {
  auto view = Ptr<IPlugView>::Adopt(probe->createView("editor"));
  ASSERT_TRUE(view);
  EXPECT_EQ(view->onKeyDown(0, 24, 0), kResultTrue);
  ASSERT_EQ(probe->keys.size(), 1u);
  EXPECT_EQ(probe->keys[0].virtualKey, 96);
  auto frame = Ptr<vst3host::PlugFrame>::Adopt(new vst3host::PlugFrame);
  view->setFrame(frame.Get());
  EXPECT_TRUE(probe->RequestEditorResize(800, 600));  // the current size: nothing to ask
  EXPECT_TRUE(frame->resizes.empty());
  EXPECT_TRUE(probe->RequestEditorResize(900, 700));
  ASSERT_EQ(frame->resizes.size(), 1u);
  EXPECT_EQ(frame->resizes[0].right, 900);
  EXPECT_EQ(probe->resized, (std::pair<int, int>{900, 700}));
  vst3::ViewRect r{};
  view->getSize(&r);
  EXPECT_EQ(r.bottom, 700);
  view->setFrame(nullptr);
  view.Reset();
  EXPECT_EQ(probe->CurrentView(), nullptr);
  EXPECT_TRUE(probe->RequestEditorResize(1000, 800));  // no view: only the size is kept
  EXPECT_EQ(frame->resizes.size(), 1u);

  Make(false, "REAPER");
  view = Ptr<IPlugView>::Adopt(probe->createView("editor"));
  EXPECT_EQ(view->onKeyDown(u'A', 0, 0), kResultFalse);
  EXPECT_TRUE(probe->keys.empty());
  EXPECT_EQ(view->onKeyDown(u' ', 7, kCommandKey), kResultTrue);
  ASSERT_EQ(probe->keys.size(), 1u);
  EXPECT_EQ(probe->keys[0].virtualKey, 32);
  EXPECT_STREQ(probe->keys[0].utf8, " ");
  EXPECT_TRUE(probe->keys[0].ctrl);
}

}  // namespace
