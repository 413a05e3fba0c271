// What the plug-in's VST 3 module takes from memory, through its exports: an instance's memory does not grow
// with the host's maximum block, and memory that runs out in any host call gives an error result (never an
// exception into the host), silent outputs, and an instance that works again at the next call with memory.
// The bytes are counted by the C library's allocator (all of the process's heap: the test allocates nothing
// while it measures), the failures come from the test's replacement of the global allocation functions.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include <vst3/HostApplication.h>
#include <vst3/MemoryStream.h>
#include <vst3/StringConvert.h>
#include <vst3/View.h>
#include <vst3host/Plugin.h>

#include "../support/CountingAllocator.h"
#include "../support/PrivateSettings.h"

using namespace vst3host;
using tp_test::gAllocations;
using tp_test::gCounting;
using tp_test::tAllocationsBeforeFailure;

namespace {

namespace fs = std::filesystem;

constexpr double kRate = 44100.0;  // oversampled: the rate that needs the most memory per frame
constexpr int32_t kBlock = 512;
constexpr int kBlocks = 100;
constexpr double kTwoPi = 6.283185307179586;
// What an instance may take beyond a fresh one after 100 blocks, whatever the maximum block.
constexpr int64_t kMaxGrowth = 32 << 20;

std::string BundlePath() {
  const char* p = std::getenv("TP_TARNEL_BUNDLE");
  return p ? p : "TarnelPelvane.vst3";
}

int64_t HeapBytesInUse() {
  const struct mallinfo2 m = mallinfo2();
  return static_cast<int64_t>(m.uordblks) + static_cast<int64_t>(m.hblkhd);
}

// Host blocks of stereo float audio, made before anything is measured or made to fail.
struct Blocks {
  explicit Blocks(int count) : in(2, std::vector<float>(static_cast<size_t>(count) * kBlock)), out(in) {
    for (size_t i = 0; i < in[0].size(); ++i) {
      const double t = static_cast<double>(i) / kRate;
      in[0][i] = static_cast<float>(0.4 * std::sin(kTwoPi * 110.0 * t));
      in[1][i] = static_cast<float>(0.3 * std::sin(kTwoPi * 163.0 * t));
    }
  }
  // Block b of the input into block b of the output; the outputs first hold a mark that is no audio.
  vst3::tresult Process(Plugin& p, int b) {
    const size_t at = static_cast<size_t>(b) * kBlock;
    void* ins[2] = {in[0].data() + at, in[1].data() + at};
    void* outs[2] = {out[0].data() + at, out[1].data() + at};
    std::fill_n(out[0].data() + at, kBlock, 7.0f);
    std::fill_n(out[1].data() + at, kBlock, 7.0f);
    return p.ProcessBlock(ins, 2, outs, 2, kBlock, nullptr, nullptr);
  }
  bool Silent(int b) const {
    for (const auto& ch : out)
      for (int i = 0; i < kBlock; ++i)
        if (ch[static_cast<size_t>(b) * kBlock + static_cast<size_t>(i)] != 0.0f) return false;
    return true;
  }
  std::vector<float> Block(int channel, int b) const {
    const auto first = out[static_cast<size_t>(channel)].begin() + static_cast<std::ptrdiff_t>(b) * kBlock;
    return {first, first + kBlock};
  }
  std::vector<std::vector<float>> in, out;
};

class TarnelMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module = Module::Load(BundlePath(), &error);
    ASSERT_TRUE(module) << error;
  }
  void TearDown() override { tAllocationsBeforeFailure = -1; }

  std::unique_ptr<Plugin> Make() {
    std::string error;
    auto p = Plugin::Create(*module, nullptr, &error);
    EXPECT_TRUE(p) << error;
    if (p) {
      EXPECT_EQ(p->Initialize(), vst3::kResultOk);
      EXPECT_EQ(p->SetBusArrangement(2, 2), vst3::kResultOk);
    }
    return p;
  }

  std::unique_ptr<Module> module;
};

TEST_F(TarnelMemory, AnInstanceDoesNotGrowWithTheMaximumBlock) {
  Blocks blocks(kBlocks);
  for (int32_t maxBlock : {kBlock, 4096, 8192, 65536, 1 << 20, 1 << 26, INT32_MAX}) {
    SCOPED_TRACE(maxBlock);
    auto p = Make();
    ASSERT_TRUE(p);
    const int64_t fresh = HeapBytesInUse();
    ASSERT_EQ(p->Setup(kRate, maxBlock), vst3::kResultOk);
    ASSERT_EQ(p->SetActive(true), vst3::kResultOk);
    for (int b = 0; b < kBlocks; ++b) ASSERT_EQ(blocks.Process(*p, b), vst3::kResultOk);
    const int64_t growth = HeapBytesInUse() - fresh;
    std::printf("max block %d: %.2f MiB above a fresh instance\n", maxBlock, static_cast<double>(growth) / (1 << 20));
    EXPECT_LE(growth, kMaxGrowth);
    p->SetActive(false);
  }
}

// The first block after a set-up prepares the oversampling; memory that runs out at any allocation of it
// gives kOutOfMemory and a silent block, and the next block sounds exactly as a fresh instance's first.
TEST_F(TarnelMemory, ProcessOutOfMemoryAtAnyAllocationIsSilentAndRecovers) {
  Blocks reference(2);
  long allocations = 0;
  {
    auto p = Make();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Setup(kRate, 65536), vst3::kResultOk);
    ASSERT_EQ(p->SetActive(true), vst3::kResultOk);
    gAllocations = 0;
    gCounting = true;
    const vst3::tresult r = reference.Process(*p, 1);
    gCounting = false;
    ASSERT_EQ(r, vst3::kResultOk);
    allocations = gAllocations.load();
    ASSERT_EQ(reference.Process(*p, 0), vst3::kResultOk);  // unused; keeps block 0's output defined
  }
  ASSERT_GT(allocations, 0);
  for (long n = 0; n < allocations; ++n) {
    SCOPED_TRACE(n);
    Blocks blocks(2);
    auto p = Make();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->Setup(kRate, 65536), vst3::kResultOk);
    ASSERT_EQ(p->SetActive(true), vst3::kResultOk);
    tAllocationsBeforeFailure = n;
    EXPECT_EQ(blocks.Process(*p, 0), vst3::kOutOfMemory);
    tAllocationsBeforeFailure = -1;
    EXPECT_TRUE(blocks.Silent(0));
    EXPECT_EQ(blocks.Process(*p, 1), vst3::kResultOk);
    EXPECT_EQ(blocks.Block(0, 1), reference.Block(0, 1));
    EXPECT_EQ(blocks.Block(1, 1), reference.Block(1, 1));
  }
}

// Memory that runs out at any one allocation of a restore, a save or an initialize: the call reports an
// error and does not end the host's process; a refused restore changes nothing; the same call with memory
// then succeeds, and an instance whose initialize failed is initialised afresh and renders.
TEST_F(TarnelMemory, StateCallsAndInitializeOutOfMemoryAtAnyAllocation) {
  std::vector<vst3::uint8> wanted;
  {
    auto a = Make();
    ASSERT_TRUE(a);
    ASSERT_EQ(a->SetParamNormalized(1, 0.9), vst3::kResultOk);
    ASSERT_EQ(a->SetParamNormalized(4, 0.2), vst3::kResultOk);
    ASSERT_TRUE(a->GetState(wanted));
  }
  auto p = Make();
  ASSERT_TRUE(p);
  std::vector<vst3::uint8> before;
  ASSERT_TRUE(p->GetState(before));
  ASSERT_NE(before, wanted);
  // The streams are made before memory runs out, with room for a whole state.
  auto saved = vst3::Ptr<vst3::MemoryStream>::Adopt(new vst3::MemoryStream(wanted));
  auto written = vst3::Ptr<vst3::MemoryStream>::Adopt(new vst3::MemoryStream(std::vector<vst3::uint8>(1 << 16)));
  vst3::IComponent* component = p->Component();
  vst3::FUnknown* context = static_cast<vst3::IHostApplication*>(&p->Host());

  const struct {
    const char* name;
    std::function<vst3::tresult()> run;
    bool terminateFirst;
  } calls[] = {
      {"getState",
       [&] {
         written->seek(0, vst3::kIBSeekSet, nullptr);
         return component->getState(written.Get());
       },
       false},
      {"setState",
       [&] {
         saved->seek(0, vst3::kIBSeekSet, nullptr);
         return component->setState(saved.Get());
       },
       false},
      {"initialize", [&] { return component->initialize(context); }, true},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.name);
    for (long k = 0;; ++k) {
      if (call.terminateFirst) {
        ASSERT_EQ(component->terminate(), vst3::kResultOk);
      }
      tAllocationsBeforeFailure = k;
      const vst3::tresult failing = call.run();
      tAllocationsBeforeFailure = -1;
      if (failing == vst3::kResultOk) break;
      ASSERT_TRUE(failing == vst3::kOutOfMemory || failing == vst3::kResultFalse) << failing << " at allocation " << k;
      if (std::string(call.name) == "setState") {
        std::vector<vst3::uint8> now;
        ASSERT_TRUE(p->GetState(now));
        ASSERT_EQ(now, before) << "at allocation " << k;
      }
      ASSERT_EQ(call.run(), vst3::kResultOk) << "at allocation " << k;
      if (std::string(call.name) == "setState") {
        ASSERT_TRUE(p->SetState(before));
      }
    }
  }
  std::vector<vst3::uint8> now;
  ASSERT_TRUE(p->GetState(now));
  EXPECT_EQ(now, wanted);
  for (vst3::BusDirection d : {vst3::kInput, vst3::kOutput}) component->activateBus(vst3::kAudio, d, 0, 1);
  ASSERT_EQ(p->Setup(kRate, kBlock), vst3::kResultOk);
  ASSERT_EQ(p->SetActive(true), vst3::kResultOk);
  Blocks blocks(1);
  EXPECT_EQ(blocks.Process(*p, 0), vst3::kResultOk);
  EXPECT_FALSE(blocks.Silent(0));
}

// Memory that runs out at any one allocation while a host makes an instance and initialises it, with a
// preferences file to read: an error result and no instance, or an instance whose initialize reports an
// error, never the end of the host's process; then an instance is made that renders.
TEST_F(TarnelMemory, CreationAndInitializeOutOfMemoryAtAnyAllocation) {
  const fs::path folder = tp_test::PrivateSettings::Folder() / "TarnelPelvane";
  fs::create_directories(folder);
  std::ofstream(folder / "preferences.json", std::ios::binary)
      << R"({"dark":2,"dbRange":-90,"tilt":-4.5,"dark":1,"more":[{"a":[1,2]},{}]})";
  vst3::IPluginFactory* factory = module->Factory();
  const std::vector<ClassDescription> classes = module->Classes();
  ASSERT_FALSE(classes.empty());
  const vst3::Uid cid = classes[0].cid;
  auto host = vst3::Ptr<HostApplication>::Adopt(new HostApplication("TarnelHost"));
  vst3::FUnknown* context = static_cast<vst3::IHostApplication*>(host.Get());

  long k = 0;
  for (;; ++k) {
    ASSERT_LT(k, 1000000) << "creation never had the memory it needs";
    vst3::IComponent* component = nullptr;
    tAllocationsBeforeFailure = k;
    const vst3::tresult created = factory->createInstance(cid.Data(), vst3::IComponent::iid.Data(),
                                                          reinterpret_cast<void**>(&component));
    const vst3::tresult initialized = created == vst3::kResultOk ? component->initialize(context) : vst3::kResultOk;
    tAllocationsBeforeFailure = -1;
    if (created != vst3::kResultOk) {
      ASSERT_TRUE(created == vst3::kOutOfMemory || created == vst3::kInternalError) << created << " at allocation " << k;
      ASSERT_EQ(component, nullptr) << "at allocation " << k;
      continue;
    }
    ASSERT_NE(component, nullptr);
    const bool done = initialized == vst3::kResultOk;
    if (done) component->terminate();
    else ASSERT_TRUE(initialized == vst3::kOutOfMemory || initialized == vst3::kResultFalse) << initialized << " at allocation " << k;
    component->release();
    if (done) break;
  }
  std::printf("creation and initialize: %ld allocations\n", k);
  auto p = Make();
  ASSERT_TRUE(p);
  ASSERT_EQ(p->Setup(kRate, kBlock), vst3::kResultOk);
  ASSERT_EQ(p->SetActive(true), vst3::kResultOk);
  Blocks blocks(1);
  EXPECT_EQ(blocks.Process(*p, 0), vst3::kResultOk);
  EXPECT_FALSE(blocks.Silent(0));
}

// Every host call with no memory at all: an error result or its ordinary answer, never an exception; the
// same call with memory again succeeds, and the instance renders on.
TEST_F(TarnelMemory, NoHostCallThrowsWhenMemoryRunsOut) {
  auto p = Make();
  ASSERT_TRUE(p);
  ASSERT_EQ(p->Setup(kRate, 1024), vst3::kResultOk);
  ASSERT_EQ(p->SetActive(true), vst3::kResultOk);
  Blocks blocks(3);
  ASSERT_EQ(blocks.Process(*p, 0), vst3::kResultOk);
  std::vector<vst3::uint8> state;
  ASSERT_TRUE(p->GetState(state));
  auto saved = vst3::Ptr<vst3::MemoryStream>::Adopt(new vst3::MemoryStream(state));
  // Room for the state already, so only the plug-in's own allocations fail.
  auto written = vst3::Ptr<vst3::MemoryStream>::Adopt(new vst3::MemoryStream(std::vector<vst3::uint8>(1 << 16)));
  vst3::String128 text{};
  vst3::String128 number{};
  vst3::Utf8ToUtf16("50", number, 128);
  vst3::ParamValue value = 0.0;
  vst3::IComponent* component = p->Component();
  vst3::IAudioProcessor* processor = p->Processor();
  vst3::IEditController* controller = p->Controller();

  struct Call {
    const char* name;
    std::function<vst3::tresult()> run;
  };
  const std::vector<Call> calls = {
      {"setupProcessing", [&] { return p->Setup(kRate, 65536); }},
      {"process", [&] { return blocks.Process(*p, 1); }},
      {"setActive", [&] { return component->setActive(1); }},
      {"setProcessing", [&] { return processor->setProcessing(1); }},
      {"getState",
       [&] {
         written->seek(0, vst3::kIBSeekSet, nullptr);
         return component->getState(written.Get());
       }},
      {"setState",
       [&] {
         saved->seek(0, vst3::kIBSeekSet, nullptr);
         return component->setState(saved.Get());
       }},
      {"getParamStringByValue", [&] { return controller->getParamStringByValue(1, 0.5, text); }},
      {"getParamValueByString", [&] { return controller->getParamValueByString(1, number, value); }},
      {"setParamNormalized", [&] { return controller->setParamNormalized(1, 0.25); }},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    tAllocationsBeforeFailure = 0;
    const vst3::tresult failing = call.run();
    tAllocationsBeforeFailure = -1;
    EXPECT_TRUE(failing == vst3::kResultOk || failing == vst3::kOutOfMemory || failing == vst3::kResultFalse)
        << failing;
    EXPECT_EQ(call.run(), vst3::kResultOk);
  }
  // The view: none when there is no memory for one, and one again after.
  tAllocationsBeforeFailure = 0;
  vst3::IPlugView* none = controller->createView(vst3::kEditorViewType);
  tAllocationsBeforeFailure = -1;
  EXPECT_EQ(none, nullptr);
  vst3::IPlugView* view = controller->createView(vst3::kEditorViewType);
  ASSERT_NE(view, nullptr);
  view->release();

  EXPECT_EQ(blocks.Process(*p, 2), vst3::kResultOk);
  EXPECT_FALSE(blocks.Silent(2));
}

}  // namespace
