// The plug-in's VST 3 module, loaded through its own exports as a host loads it: factory and class,
// parameter table, buses, 32- and 64-bit processing with parameter changes, the host bypass, state through
// a memory stream, program names, MIDI mapping and the editor view's sizes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

#include <vst3/MemoryStream.h>
#include <vst3/StringConvert.h>
#include <vst3host/Plugin.h>

#include "FakeStream.h"

using namespace vst3host;

namespace {

std::string BundlePath() {
  const char* p = std::getenv("TP_TARNEL_BUNDLE");
  return p ? p : "TarnelPelvane.vst3";
}

class TarnelModule : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module = Module::Load(BundlePath(), &error);
    ASSERT_TRUE(module) << error;
  }
  std::unique_ptr<Plugin> Make(const std::string& host = "TarnelHost") {
    std::string error;
    auto p = Plugin::Create(*module, nullptr, &error, host);
    EXPECT_TRUE(p) << error;
    if (p) {
      EXPECT_EQ(p->Initialize(), vst3::kResultOk);
    }
    return p;
  }
  static std::vector<std::vector<float>> Noise(size_t frames, float level) {
    std::vector<std::vector<float>> in(2, std::vector<float>(frames));
    uint32_t seed = 12345;
    for (auto& ch : in)
      for (float& v : ch) {
        seed = seed * 1664525u + 1013904223u;
        v = level * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
      }
    return in;
  }
  std::unique_ptr<Module> module;
};

TEST_F(TarnelModule, DescribesOneEffectClass) {
  auto classes = module->Classes();
  ASSERT_EQ(classes.size(), 1u);
  const ClassDescription& c = classes[0];
  EXPECT_EQ(c.name, "TarnelPelvane");
  EXPECT_EQ(c.category, "Audio Module Class");
  EXPECT_EQ(c.subCategories, "Fx");
  EXPECT_EQ(c.vendor, "");  // hosts show the factory's vendor
  EXPECT_STREQ(module->FactoryInfo().vendor, "Tarnel");
  EXPECT_EQ(module->FactoryInfo().flags, 16);
  EXPECT_EQ(c.version, "1.1.1");
  EXPECT_EQ(c.sdkVersion, "VST 3.7.12");
  EXPECT_EQ(c.classFlags, 2u);
  EXPECT_EQ(c.cardinality, 0x7FFFFFFF);
  // The words are the same everywhere; the bytes follow the platform's identifier order.
  vst3::uint32 w[4];
  vst3::UidWords(c.cid, w);
  EXPECT_EQ(w[0], 0xF2AEE70Du);
  EXPECT_EQ(w[1], 0x00DE4F4Eu);
  EXPECT_EQ(w[2], 0x54724E6Cu);  // 'TrNl'
  EXPECT_EQ(w[3], 0x7261764Fu);  // 'ravO'
  const vst3::uint8 first = vst3::abi::kComIdentifierOrder ? 0x0D : 0xF2;
  EXPECT_EQ(c.cid.bytes[0], first);
}

TEST_F(TarnelModule, FactoryIsSharedAndSurvivesTheHostsRelease) {
  using GetFactory = vst3::IPluginFactory* (*)();
  auto get = reinterpret_cast<GetFactory>(module->Symbol("GetPluginFactory"));
  ASSERT_TRUE(get);
  vst3::IPluginFactory* again = get();
  EXPECT_EQ(again, module->Factory());
  EXPECT_EQ(again->countClasses(), 1);  // registered once only
  again->release();
  // Every reference gone: the module must make a new factory, not hand out the freed one.
  module.reset();
  std::string error;
  module = Module::Load(BundlePath(), &error);
  ASSERT_TRUE(module) << error;
  EXPECT_EQ(module->Factory()->countClasses(), 1);
  EXPECT_TRUE(Make());
}

TEST_F(TarnelModule, EntryPointsNestAndRefuseAnExitTooMany) {
  // The loader has entered once already. Windows: InitDll/ExitDll; Linux: ModuleEntry/ModuleExit.
  auto initDll = reinterpret_cast<bool (*)()>(module->Symbol("InitDll"));
  auto moduleEntry = reinterpret_cast<bool (*)(void*)>(module->Symbol("ModuleEntry"));
  auto exitFn = reinterpret_cast<bool (*)()>(module->Symbol(initDll ? "ExitDll" : "ModuleExit"));
  ASSERT_TRUE((initDll || moduleEntry) && exitFn);
  auto enter = [&] { return initDll ? initDll() : moduleEntry(nullptr); };
  EXPECT_TRUE(enter());
  EXPECT_TRUE(enter());
  EXPECT_TRUE(exitFn());
  EXPECT_TRUE(exitFn());
  EXPECT_TRUE(exitFn());   // back to 0: the exit hook runs
  EXPECT_FALSE(exitFn());  // more exits than entries
  enter();
  enter();  // the loader's entry again, for the module's own exit at unload
  EXPECT_TRUE(Make());
}

TEST_F(TarnelModule, ParameterTableAsHostsSeeIt) {
  auto p = Make();
  ASSERT_TRUE(p);
  auto params = p->Parameters();
  ASSERT_EQ(params.size(), 6u);
  struct Row {
    vst3::ParamID id;
    const char* title;
    const char* units;
    int steps;
    int flags;
    double def;
  };
  const Row rows[] = {
      {0, "Compression Type", "", 1, 9, 1.0},  {1, "Compression Amount", "%", 0, 1, 0.5},
      {2, "EQ Amount", "%", 0, 1, 0.5},        {3, "Bypass", "", 1, 1, 0.0},
      {4, "Output Gain", "dB", 0, 1, 60.0 / 72.0}, {0x10000, "Bypass", "", 1, 0x10009, 0.0},
  };
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(rows[i].title);
    EXPECT_EQ(params[i].id, rows[i].id);
    EXPECT_EQ(vst3::ToUtf8(params[i].title, 128), rows[i].title);
    EXPECT_EQ(vst3::ToUtf8(params[i].units, 128), rows[i].units);
    EXPECT_EQ(params[i].stepCount, rows[i].steps);
    EXPECT_EQ(params[i].flags, rows[i].flags);
    EXPECT_NEAR(params[i].defaultNormalizedValue, rows[i].def, 1e-12);
    EXPECT_EQ(params[i].unitId, 0);
  }
  vst3::IEditController* c = p->Controller();
  vst3::String128 text;
  ASSERT_EQ(c->getParamStringByValue(0x10000, 1.0, text), vst3::kResultOk);
  EXPECT_EQ(vst3::ToUtf8(text), "on");
  ASSERT_EQ(c->getParamStringByValue(3, 1.0, text), vst3::kResultOk);
  EXPECT_EQ(vst3::ToUtf8(text), "on");
  ASSERT_EQ(c->getParamStringByValue(4, 60.0 / 72.0, text), vst3::kResultOk);
  EXPECT_EQ(std::atof(vst3::ToUtf8(text).c_str()), 0.0);
  vst3::ParamValue v = -1;
  EXPECT_EQ(c->getParamValueByString(4, const_cast<vst3::TChar*>(u"-6"), v), vst3::kResultOk);
  EXPECT_NEAR(v, 54.0 / 72.0, 1e-9);
  v = 0.25;
  // Text that is no number is refused instead of becoming 0.
  EXPECT_EQ(c->getParamValueByString(4, const_cast<vst3::TChar*>(u"loud"), v), vst3::kResultFalse);
  EXPECT_EQ(v, 0.25);
  // A stepped parameter's plain value rounds to the nearest step and back.
  EXPECT_EQ(c->plainParamToNormalized(0, c->normalizedParamToPlain(0, 0.7)), 1.0);
  EXPECT_EQ(c->plainParamToNormalized(0, c->normalizedParamToPlain(0, 0.3)), 0.0);
  EXPECT_EQ(c->setParamNormalized(77, 0.5), vst3::kResultFalse);
  EXPECT_EQ(c->setParamNormalized(0x10000, 1.0), vst3::kResultOk);
  EXPECT_EQ(c->getParamNormalized(0x10000), 1.0);
  EXPECT_EQ(c->getParamNormalized(77), 0.0);

  auto units = vst3::QueryInterface<vst3::IUnitInfo>(c);
  ASSERT_TRUE(units);
  EXPECT_EQ(units->getUnitCount(), 1);
  EXPECT_EQ(units->getProgramListCount(), 0);
  vst3::String128 name;
  ASSERT_EQ(units->getProgramName(65537, 0, name), vst3::kResultOk);
  EXPECT_EQ(vst3::ToUtf8(name), "Empty");
  ASSERT_EQ(units->getProgramName(65537, 5, name), vst3::kResultOk);
  EXPECT_EQ(vst3::ToUtf8(name), "");
  EXPECT_EQ(units->getProgramName(1, 0, name), vst3::kResultFalse);

  auto midi = vst3::QueryInterface<vst3::IMidiMapping>(c);
  ASSERT_TRUE(midi);
  vst3::ParamID id = 0;
  ASSERT_EQ(midi->getMidiControllerAssignment(0, 0, 7, id), vst3::kResultOk);
  EXPECT_EQ(id, 65545u);
  EXPECT_EQ(midi->getMidiControllerAssignment(0, 1, 7, id), vst3::kResultFalse);
  EXPECT_EQ(midi->getMidiControllerAssignment(1, 0, 7, id), vst3::kResultFalse);
}

TEST_F(TarnelModule, BusesAndArrangements) {
  auto p = Make();
  ASSERT_TRUE(p);
  vst3::IComponent* comp = p->Component();
  EXPECT_EQ(comp->getBusCount(vst3::kAudio, vst3::kInput), 1);
  EXPECT_EQ(comp->getBusCount(vst3::kAudio, vst3::kOutput), 1);
  EXPECT_EQ(comp->getBusCount(vst3::kEvent, vst3::kInput), 0);
  vst3::BusInfo b{};
  ASSERT_EQ(comp->getBusInfo(vst3::kAudio, vst3::kInput, 0, b), vst3::kResultOk);
  EXPECT_EQ(vst3::ToUtf8(b.name, 128), "Input");
  EXPECT_EQ(b.channelCount, 2);
  EXPECT_EQ(b.busType, vst3::kMain);
  EXPECT_EQ(b.flags, 1u);
  ASSERT_EQ(comp->getBusInfo(vst3::kAudio, vst3::kOutput, 0, b), vst3::kResultOk);
  EXPECT_EQ(vst3::ToUtf8(b.name, 128), "Output");
  EXPECT_EQ(p->SetBusArrangement(1, 1), vst3::kResultOk);
  vst3::SpeakerArrangement arr = 0;
  ASSERT_EQ(p->Processor()->getBusArrangement(vst3::kOutput, 0, arr), vst3::kResultOk);
  EXPECT_EQ(arr, 0x80000u);
  EXPECT_EQ(p->SetBusArrangement(2, 1), vst3::kResultFalse);
  EXPECT_EQ(p->SetBusArrangement(2, 2), vst3::kResultOk);
  EXPECT_EQ(p->Processor()->canProcessSampleSize(vst3::kSample64), vst3::kResultOk);
  EXPECT_EQ(p->Processor()->canProcessSampleSize(2), vst3::kResultFalse);
  EXPECT_EQ(p->Setup(48000, 512, 2), vst3::kResultFalse);
  EXPECT_EQ(p->Setup(48000, 0), vst3::kResultFalse);
  EXPECT_EQ(p->Processor()->getTailSamples(), 0u);
}

void ExpectRenders(Plugin& p, int32_t sampleSize) {
  ASSERT_EQ(p.SetBusArrangement(2, 2), vst3::kResultOk);
  ASSERT_EQ(p.Setup(44100, 256, sampleSize), vst3::kResultOk);
  ASSERT_EQ(p.SetActive(true), vst3::kResultOk);
  std::vector<std::vector<float>> in(2, std::vector<float>(44100)), out(2);
  for (size_t i = 0; i < in[0].size(); ++i) in[0][i] = in[1][i] = 0.3f * std::sin(0.05f * static_cast<float>(i));
  // Output gain to -60 dB (normalized 0) from the middle on.
  ASSERT_TRUE(p.Render(in, out, 256, {{4, 22050, 0.0}}));
  double early = 0, late = 0;
  for (size_t i = 0; i < out[0].size(); ++i) {
    ASSERT_TRUE(std::isfinite(out[0][i]) && std::isfinite(out[1][i]));
    (i < 22050 ? early : late) += std::fabs(out[0][i]);
  }
  EXPECT_GT(early, 100.0);
  EXPECT_LT(late, early * 0.01);
  EXPECT_EQ(p.Controller()->getParamNormalized(4), 60.0 / 72.0);  // processing changes tell only the plug-in
  EXPECT_EQ(p.Processor()->getLatencySamples(), 5u);  // oversampling below 88.2 kHz
  p.SetActive(false);
}

TEST_F(TarnelModule, Processes32Bit) {
  auto p = Make();
  ASSERT_TRUE(p);
  ExpectRenders(*p, vst3::kSample32);
}

TEST_F(TarnelModule, Processes64Bit) {
  auto p = Make();
  ASSERT_TRUE(p);
  ExpectRenders(*p, vst3::kSample64);
}

// One NaN or infinity from upstream on one channel: the other channel is untouched, the bad one goes on with
// the sample as silence; a deactivate and activate then clear the filters' and compressors' running state.
TEST_F(TarnelModule, BadSampleAndReactivationThroughTheModule) {
  auto p = Make();
  ASSERT_TRUE(p);
  auto q = Make();
  ASSERT_TRUE(q);
  for (auto* x : {p.get(), q.get()}) {
    ASSERT_EQ(x->Setup(48000, 128), vst3::kResultOk);
    x->SetActive(true);
  }
  auto in = Noise(48000, 0.5f);
  auto silent = in;
  silent[0][4000] = 0.0f;
  in[0][4000] = std::numeric_limits<float>::quiet_NaN();
  in[0][9000] = std::numeric_limits<float>::infinity();
  silent[0][9000] = 0.0f;
  std::vector<std::vector<float>> out(2), expected(2);
  ASSERT_TRUE(p->Render(in, out, 128, {}));
  ASSERT_TRUE(q->Render(silent, expected, 128, {}));
  EXPECT_EQ(out, expected);
  double late = 0.0;
  for (size_t i = 0; i < out[0].size(); ++i) {
    ASSERT_TRUE(std::isfinite(out[0][i])) << i;
    if (i > 33000) late += out[0][i] * out[0][i];
  }
  EXPECT_GT(late, 1.0);
  // Silence right after a deactivate and activate is silence: nothing rings on.
  p->SetActive(false);
  p->SetActive(true);
  const std::vector<std::vector<float>> quiet(2, std::vector<float>(512, 0.0f));
  std::vector<std::vector<float>> after(2);
  ASSERT_TRUE(p->Render(quiet, after, 128, {}));
  for (int c = 0; c < 2; ++c)
    for (float v : after[c]) ASSERT_EQ(v, 0.0f);
  p->SetActive(false);
  q->SetActive(false);
}

TEST_F(TarnelModule, HostBypassPassesInputDelayedByTheLatency) {
  auto p = Make();
  ASSERT_TRUE(p);
  ASSERT_EQ(p->Setup(48000, 128), vst3::kResultOk);
  p->SetActive(true);
  auto in = Noise(8192, 0.5f);
  std::vector<std::vector<float>> out(2);
  // Processing first (the plug-in chooses its latency), then the host's bypass from frame 4096.
  ASSERT_TRUE(p->Render(in, out, 128, {{0x10000, 4096, 1.0}}));
  ASSERT_EQ(p->Processor()->getLatencySamples(), 5u);
  for (size_t i = 4096 + 128; i < 8192; ++i) ASSERT_EQ(out[1][i], in[1][i - 5]) << i;
  bool processed = false;
  for (size_t i = 128; i < 4096; ++i) processed = processed || out[1][i] != in[1][i - 5];
  EXPECT_TRUE(processed);
  // The host's bypass parameter at 0.5 is off again, 0.51 on.
  std::vector<std::vector<float>> again(2);
  ASSERT_TRUE(p->Render(in, again, 128, {{0x10000, 0, 0.5}}));
  EXPECT_NE(again[1][4000], in[1][3995]);
  ASSERT_TRUE(p->Render(in, again, 128, {{0x10000, 0, 0.51}}));
  EXPECT_EQ(again[1][4000], in[1][3995]);
  p->SetActive(false);
}

TEST_F(TarnelModule, ProcessSurvivesHostMistakes) {
  auto p = Make();
  ASSERT_TRUE(p);
  ASSERT_EQ(p->Setup(48000, 64), vst3::kResultOk);
  p->SetActive(true);
  std::vector<float> l(1000, 0.1f), r(1000, 0.1f), ol(1000), orr(1000);
  void* in[2] = {l.data(), r.data()};
  void* out[2] = {ol.data(), orr.data()};
  // More frames than prepared: processed in pieces, nothing overrun.
  EXPECT_EQ(p->ProcessBlock(in, 2, out, 2, 1000, nullptr, nullptr), vst3::kResultOk);
  for (float v : orr) ASSERT_TRUE(std::isfinite(v));
  // A flush call, a missing input bus, fewer inputs than connected (missing channel pointers: below).
  EXPECT_EQ(p->ProcessBlock(in, 2, out, 2, 0, nullptr, nullptr), vst3::kResultOk);
  EXPECT_EQ(p->ProcessBlock(nullptr, 0, out, 2, 64, nullptr, nullptr), vst3::kResultOk);
  EXPECT_EQ(p->ProcessBlock(in, 1, out, 2, 64, nullptr, nullptr), vst3::kResultOk);
  // Unknown parameter identifiers, including MIDI controller ones without a MIDI input.
  ParameterChanges changes;
  changes.Add(65545, 0, 1.0);
  changes.Add(65537, 0, 1.0);
  changes.Add(4000, 0, 1.0);
  changes.Add(4, 0, std::nan(""));
  for (int i = 0; i < 100; ++i) EXPECT_EQ(p->ProcessBlock(in, 2, out, 2, 64, &changes, nullptr), vst3::kResultOk);
  {
    // No process data at all, passed the way a host passes it (the reference is a pointer).
    using Fn = vst3::tresult (*)(void*, vst3::ProcessData*);
    void* processor = p->Processor();
    auto process = reinterpret_cast<Fn>((*static_cast<void***>(processor))[9]);
    EXPECT_EQ(process(processor, nullptr), vst3::kInvalidArgument);
  }
  p->SetActive(false);
}

// Process calls that cannot be done in full: each reports it, and every channel that has a buffer gets what
// an intact call gives it (a missing input channel is heard as silence). Nothing can be written for a sample
// size the plug-in does not know or a negative frame count.
TEST_F(TarnelModule, BrokenProcessCallsWriteWhatTheyCanAndReportIt) {
  struct Case {
    const char* what;
    int nullIn, nullOut;  // the channel without a pointer, -1 for none
    bool noOutputArray, noOutputBuses;
    vst3::int32 size;  // 0: as set up
    vst3::int32 frames;
    vst3::tresult expected;
  };
  const Case cases[] = {
      {"intact", -1, -1, false, false, 0, 64, vst3::kResultOk},
      {"no left output", -1, 0, false, false, 0, 64, vst3::kInvalidArgument},
      {"no right output", -1, 1, false, false, 0, 64, vst3::kInvalidArgument},
      {"no right input", 1, -1, false, false, 0, 64, vst3::kInvalidArgument},
      {"no output channel array", -1, -1, true, false, 0, 64, vst3::kInvalidArgument},
      {"an output bus without buffers", -1, -1, false, true, 0, 64, vst3::kInvalidArgument},
      {"unknown sample size", -1, -1, false, false, 2, 64, vst3::kInvalidArgument},
      {"negative frame count", -1, -1, false, false, 0, -1, vst3::kInvalidArgument},
  };
  constexpr int kFrames = 64, kBlocks = 40;
  const double kUntouched = 7.0;
  for (vst3::int32 sampleSize : {vst3::kSample32, vst3::kSample64}) {
    const size_t bytes = sampleSize == vst3::kSample64 ? sizeof(double) : sizeof(float);
    for (const Case& c : cases) {
      SCOPED_TRACE(::testing::Message() << c.what << ", " << (bytes * 8) << "-bit");
      auto p = Make();
      auto reference = Make();
      ASSERT_TRUE(p && reference);
      for (auto* x : {p.get(), reference.get()}) {
        ASSERT_EQ(x->Setup(48000, kFrames, sampleSize), vst3::kResultOk);
        x->SetActive(true);
      }
      const auto noise = Noise(kFrames * kBlocks, 0.5f);
      // Room for either sample size; the set-up decides how the plug-in reads it.
      std::vector<std::vector<double>> in(2, std::vector<double>(kFrames)), out(2, std::vector<double>(kFrames)),
          refIn = in, refOut = out;
      auto put = [&](std::vector<double>& buffer, size_t i, double v) {
        if (bytes == sizeof(double))
          buffer[i] = v;
        else
          reinterpret_cast<float*>(buffer.data())[i] = static_cast<float>(v);
      };
      for (int b = 0; b < kBlocks; ++b) {
        for (int ch = 0; ch < 2; ++ch)
          for (size_t i = 0; i < kFrames; ++i) {
            const double v = noise[ch][b * kFrames + i];
            put(in[ch], i, v);
            put(refIn[ch], i, ch == c.nullIn ? 0.0 : v);
            put(out[ch], i, kUntouched);
          }
        void* ins[2] = {in[0].data(), in[1].data()};
        void* outs[2] = {out[0].data(), out[1].data()};
        if (c.nullIn >= 0) ins[c.nullIn] = nullptr;
        if (c.nullOut >= 0) outs[c.nullOut] = nullptr;
        vst3::AudioBusBuffers inBus{}, outBus{};
        inBus.numChannels = outBus.numChannels = 2;
        inBus.channelBuffers32 = reinterpret_cast<vst3::Sample32**>(ins);
        outBus.channelBuffers32 = c.noOutputArray ? nullptr : reinterpret_cast<vst3::Sample32**>(outs);
        vst3::ProcessData d{};
        d.symbolicSampleSize = c.size ? c.size : sampleSize;
        d.numSamples = c.frames;
        d.numInputs = d.numOutputs = 1;
        d.inputs = &inBus;
        d.outputs = c.noOutputBuses ? nullptr : &outBus;
        ASSERT_EQ(p->Processor()->process(d), c.expected) << "block " << b;

        void* refIns[2] = {refIn[0].data(), refIn[1].data()};
        void* refOuts[2] = {refOut[0].data(), refOut[1].data()};
        ASSERT_EQ(reference->ProcessBlock(refIns, 2, refOuts, 2, kFrames, nullptr, nullptr), vst3::kResultOk);
        const bool written = c.size == 0 && c.frames > 0;
        for (int ch = 0; ch < 2; ++ch) {
          if (ch == c.nullOut || c.noOutputArray || c.noOutputBuses) continue;
          if (written) {
            ASSERT_EQ(std::memcmp(out[ch].data(), refOut[ch].data(), kFrames * bytes), 0) << "block " << b << " channel " << ch;
          } else {
            for (size_t i = 0; i < kFrames; ++i) {
              const double v = bytes == sizeof(double) ? out[ch][i] : reinterpret_cast<float*>(out[ch].data())[i];
              ASSERT_EQ(v, kUntouched);
            }
          }
        }
      }
      // The reference made sound, so matching it means the channel was processed.
      double energy = 0.0;
      for (size_t i = 0; i < kFrames; ++i)
        energy += bytes == sizeof(double) ? std::fabs(refOut[0][i]) : std::fabs(reinterpret_cast<float*>(refOut[0].data())[i]);
      EXPECT_GT(energy, 1.0);
    }
  }
}

// Only rates inside the stated range are taken; a refused one leaves the previous set-up in force. Both ends
// of the range make sound.
TEST_F(TarnelModule, SampleRatesOutsideTheStatedRangeAreRefused) {
  auto p = Make();
  ASSERT_TRUE(p);
  ASSERT_EQ(p->Setup(48000, 128), vst3::kResultOk);
  const double refused[] = {std::nan(""),   std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(), 0.0, -48000.0, 4.9e-324, 999.99,
                            1536000.01,     1e7, std::numeric_limits<double>::max()};
  for (double rate : refused) {
    SCOPED_TRACE(rate);
    EXPECT_EQ(p->Setup(rate, 128), vst3::kResultFalse);
    EXPECT_EQ(p->Setup(rate, 128, vst3::kSample64), vst3::kResultFalse);
  }
  p->SetActive(true);
  auto in = Noise(4096, 0.5f);
  std::vector<std::vector<float>> out(2);
  ASSERT_TRUE(p->Render(in, out, 128));
  EXPECT_EQ(p->Processor()->getLatencySamples(), 5u);  // still 48 kHz, oversampled
  p->SetActive(false);

  for (double rate : {1000.0, 1536000.0}) {
    SCOPED_TRACE(rate);
    auto q = Make();
    ASSERT_TRUE(q);
    ASSERT_EQ(q->Setup(rate, 512), vst3::kResultOk);
    q->SetActive(true);
    const size_t frames = static_cast<size_t>(rate / 2);
    auto noise = Noise(frames, 0.5f);
    std::vector<std::vector<float>> rendered(2);
    ASSERT_TRUE(q->Render(noise, rendered, 512));
    double inEnergy = 0.0, outEnergy = 0.0;
    for (size_t i = frames / 2; i < frames; ++i) {
      ASSERT_TRUE(std::isfinite(rendered[0][i]) && std::isfinite(rendered[1][i])) << i;
      inEnergy += noise[0][i] * noise[0][i];
      outEnergy += rendered[0][i] * rendered[0][i];
    }
    EXPECT_GT(outEnergy, 0.1 * inEnergy);
    q->SetActive(false);
  }
}

// Before initialize and after terminate a process, a save or a restore does nothing and says so.
TEST_F(TarnelModule, CallsOutsideInitializeAreRefused) {
  auto a = Make();
  ASSERT_TRUE(a);
  std::vector<vst3::uint8> state;
  ASSERT_TRUE(a->GetState(state));
  std::string error;
  auto p = Plugin::Create(*module, nullptr, &error);
  ASSERT_TRUE(p) << error;
  for (const char* when : {"before initialize", "after terminate"}) {
    SCOPED_TRACE(when);
    if (std::string(when) == "after terminate") {
      ASSERT_EQ(p->Initialize(), vst3::kResultOk);
      ASSERT_EQ(p->Component()->terminate(), vst3::kResultOk);
    }
    std::vector<float> l(64, 0.25f), r(64, 0.25f), ol(64, 7.0f), orr(64, 7.0f);
    void* in[2] = {l.data(), r.data()};
    void* out[2] = {ol.data(), orr.data()};
    EXPECT_EQ(p->ProcessBlock(in, 2, out, 2, 64, nullptr, nullptr), vst3::kNotInitialized);
    auto saved = vst3::Ptr<vst3::MemoryStream>::Adopt(new vst3::MemoryStream);
    EXPECT_EQ(p->Component()->getState(saved.Get()), vst3::kNotInitialized);
    EXPECT_TRUE(saved->Bytes().empty());
    for (const auto& bytes : {std::vector<vst3::uint8>{}, state}) {
      auto stream = vst3::Ptr<vst3::MemoryStream>::Adopt(new vst3::MemoryStream(bytes));
      EXPECT_EQ(p->Component()->setState(stream.Get()), vst3::kNotInitialized) << bytes.size();
    }
  }
  // Initialised again, it works again.
  ASSERT_EQ(p->Initialize(), vst3::kResultOk);
  std::vector<vst3::uint8> again;
  ASSERT_TRUE(p->GetState(again));
  EXPECT_EQ(again, state);
}

TEST_F(TarnelModule, StateRoundTripsThroughAStream) {
  auto a = Make();
  ASSERT_TRUE(a);
  ASSERT_EQ(a->SetParamNormalized(1, 0.8), vst3::kResultOk);
  ASSERT_EQ(a->SetParamNormalized(4, 0.25), vst3::kResultOk);
  std::vector<vst3::uint8> state;
  ASSERT_TRUE(a->GetState(state));
  ASSERT_GT(state.size(), 8u);
  EXPECT_EQ(std::vector<vst3::uint8>(state.end() - 4, state.end()), (std::vector<vst3::uint8>{0, 0, 0, 0}));

  auto b = Make();
  ASSERT_TRUE(b);
  ASSERT_TRUE(b->SetState(state));
  EXPECT_NEAR(b->Controller()->getParamNormalized(1), 0.8, 1e-9);
  EXPECT_NEAR(b->Controller()->getParamNormalized(4), 0.25, 1e-9);
  std::vector<vst3::uint8> again;
  ASSERT_TRUE(b->GetState(again));
  EXPECT_EQ(again, state);

  // The plug-in's data need not start at the stream's start.
  std::vector<vst3::uint8> prefixed;
  prefixed.reserve(state.size() + 7);
  for (int i = 0; i < 7; ++i) prefixed.push_back(0xAB);
  for (vst3::uint8 byte : state) prefixed.push_back(byte);
  auto c = Make();
  auto stream = vst3::Ptr<vst3::MemoryStream>::Adopt(new vst3::MemoryStream(prefixed));
  stream->seek(7, vst3::kIBSeekSet, nullptr);
  ASSERT_EQ(c->Component()->setState(stream.Get()), vst3::kResultOk);
  EXPECT_NEAR(c->Controller()->getParamNormalized(4), 0.25, 1e-9);
  EXPECT_EQ(stream->Position(), static_cast<vst3::int64>(prefixed.size()));

  // A restored bypass reaches the host's bypass parameter and the audio.
  std::vector<vst3::uint8> bypassed = state;
  bypassed[bypassed.size() - 4] = 1;
  auto d = Make();
  ASSERT_TRUE(d->SetState(bypassed));
  EXPECT_EQ(d->Controller()->getParamNormalized(0x10000), 1.0);
  std::vector<vst3::uint8> saved;
  ASSERT_TRUE(d->GetState(saved));
  EXPECT_EQ(saved.back() | saved[saved.size() - 4], 1);

  // Without the trailing flag: applied with bypass 0 when the stream says all is well.
  std::vector<vst3::uint8> bare(state.begin(), state.end() - 4);
  auto e = Make();
  ASSERT_TRUE(e->SetState(bare));
  EXPECT_NEAR(e->Controller()->getParamNormalized(4), 0.25, 1e-9);
}

TEST_F(TarnelModule, FailedStateReadsAndWritesAreReported) {
  auto a = Make();
  ASSERT_TRUE(a);
  ASSERT_EQ(a->SetParamNormalized(4, 0.25), vst3::kResultOk);
  std::vector<vst3::uint8> state;
  ASSERT_TRUE(a->GetState(state));

  // A stream that takes no more than all but two of the state's bytes, as a full disk or a host's fixed
  // buffer does.
  auto tight = vst3::Ptr<FakeStream>::Adopt(new FakeStream());
  tight->room = static_cast<int64_t>(state.size()) - 2;
  EXPECT_EQ(a->Component()->getState(tight.Get()), vst3::kResultFalse);
  EXPECT_EQ(a->Component()->getState(nullptr), vst3::kInvalidArgument);

  auto b = Make();
  ASSERT_TRUE(b);
  const double before = b->Controller()->getParamNormalized(4);
  std::vector<vst3::uint8> bare(state.begin(), state.end() - 4);
  // The stream reports failure where the bypass flag should be: refused, and nothing changed.
  auto failing = vst3::Ptr<FakeStream>::Adopt(new FakeStream(bare, FakeStream::Trouble::kReadFails));
  EXPECT_EQ(b->Component()->setState(failing.Get()), vst3::kResultFalse);
  std::vector<vst3::uint8> after;
  ASSERT_TRUE(b->GetState(after));
  auto fresh = Make();
  std::vector<vst3::uint8> untouched;
  ASSERT_TRUE(fresh->GetState(untouched));
  EXPECT_EQ(b->Controller()->getParamNormalized(4), before);
  EXPECT_EQ(after, untouched);
  EXPECT_EQ(b->Component()->setState(nullptr), vst3::kInvalidArgument);
  // Garbage is no state either.
  EXPECT_FALSE(b->SetState({1, 2, 3}));
}

TEST_F(TarnelModule, EditorViewSizesAndPlatformTypes) {
  auto p = Make();
  ASSERT_TRUE(p);
  vst3::IEditController* c = p->Controller();
  EXPECT_EQ(c->createView("other"), nullptr);
  EXPECT_EQ(c->createView(nullptr), nullptr);
  auto view = vst3::Ptr<vst3::IPlugView>::Adopt(c->createView("editor"));
  ASSERT_TRUE(view);
  vst3::ViewRect r{};
  ASSERT_EQ(view->getSize(&r), vst3::kResultOk);
  EXPECT_EQ(r.right - r.left, 800);
  EXPECT_EQ(r.bottom - r.top, 600);
  EXPECT_EQ(view->getSize(nullptr), vst3::kInvalidArgument);
  vst3::ViewRect big{10, 10, 5010, 5010};
  EXPECT_EQ(view->checkSizeConstraint(&big), vst3::kResultOk);
  EXPECT_EQ(big.right - big.left, 2400);
  EXPECT_EQ(big.bottom - big.top, 1800);
  vst3::ViewRect same{0, 0, 800, 600};
  EXPECT_EQ(view->checkSizeConstraint(&same), vst3::kResultOk);
  EXPECT_EQ(same.right, 800);
  EXPECT_EQ(view->checkSizeConstraint(nullptr), vst3::kInvalidArgument);
  EXPECT_EQ(view->canResize(), vst3::kResultFalse);
  EXPECT_EQ(view->onSize(nullptr), vst3::kResultOk);
  EXPECT_EQ(view->isPlatformTypeSupported("X11EmbedWindowID"), vst3::kResultFalse);
  EXPECT_EQ(view->isPlatformTypeSupported(nullptr), vst3::kResultFalse);
  // A platform type this build cannot show, or no parent window: refused, nothing opened.
  int dummyWindow = 0;
  EXPECT_EQ(view->attached(&dummyWindow, "X11EmbedWindowID"), vst3::kResultFalse);
  EXPECT_EQ(view->attached(nullptr, "HWND"), vst3::kResultFalse);
  EXPECT_EQ(view->isPlatformTypeSupported("HWND"),
            vst3::abi::kComResultCodes ? vst3::kResultTrue : vst3::kResultFalse);
  EXPECT_EQ(view->removed(), vst3::kResultOk);
  auto scale = vst3::QueryInterface<vst3::IPlugViewContentScaleSupport>(view.Get());
  ASSERT_TRUE(scale);
  EXPECT_EQ(scale->setContentScaleFactor(2.0f), vst3::kResultOk);
  // Keys the editor does not take go back to the host.
  EXPECT_EQ(view->onKeyDown(u'a', 0, 0), vst3::kResultFalse);
  scale.Reset();
  view.Reset();
  // The view is gone: the plug-in must not reach for it any more (a page resize request would).
  EXPECT_EQ(p->Controller()->getParamNormalized(4), 60.0 / 72.0);
}

}  // namespace
