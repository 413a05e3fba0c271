// Once sizes are set, an AAX render call allocates nothing: with host automation and coefficient
// generations between the calls, the master bypass on and off, shorter blocks and a synchronized value
// handed over by state number. Memory does not grow with the host's block length, and memory that runs out
// in a render, chunk or parameter call gives silence or an error result, never an exception into the host.
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include <aaxhost/Collection.h>
#include <aaxhost/Instance.h>
#include <aaxhost/Wav.h>

#include "IFxAAX.h"
#include "IFxAAXDescribe.h"
#include "../support/CountingAllocator.h"
#include "../support/PrivateSettings.h"

using tp_test::gAllocations;
using tp_test::gCounting;
using tp_test::tAllocationsBeforeFailure;

namespace {

namespace fs = std::filesystem;

TEST(AaxAllocation, RenderCallsAllocateNothingOnceSizesAreSet) {
  aaxhost::RecordingCollection collection;
  ASSERT_EQ(fx::DescribeAAXPlugIn(&collection), AAX_SUCCESS);
  for (int component : {1, 0}) {
    SCOPED_TRACE(component);
    std::string error;
    auto inst = aaxhost::Instance::Create(*collection.effects[0].second, component, 44100.0, &error);
    ASSERT_TRUE(inst) << error;
    auto* binding = dynamic_cast<fx::IFxAAX*>(&inst->Parameters());
    ASSERT_NE(binding, nullptr);
    binding->RegisterSyncedParameter(*binding->ParameterManager().GetParameterByID("3"));

    const auto in = aaxhost::MakeTestMix(44100, 2.0, inst->InputChannels());
    std::vector<std::vector<float>> out(in.size(), std::vector<float>(in[0].size()));
    auto render = [&](size_t pos, int n) {
      std::vector<const float*> ins;
      std::vector<float*> outs;
      for (auto& ch : in) ins.push_back(ch.data() + pos);
      for (auto& ch : out) outs.push_back(ch.data() + pos);
      gCounting = true;
      inst->Render(ins.data(), outs.data(), n);
      gCounting = false;
    };
    // Warm-up: the first blocks set the oversampling and its latency.
    for (size_t pos = 0; pos < 8 * 512; pos += 512) render(pos, 512);
    inst->Timer();
    gAllocations = 0;
    size_t pos = 8 * 512;
    for (int i = 0; pos + 512 <= in[0].size(); ++i) {
      const int n = i % 5 == 4 ? 128 : 512;
      if (i % 7 == 0) inst->Automate("2", (i % 3) / 2.0);
      if (i % 11 == 0) inst->Automate("3", (i % 4) / 4.0);
      if (i == 20) inst->Automate("", 1.0);
      if (i == 30) inst->Automate("", 0.0);
      if (i == 40) inst->Automate("1", 0.0);
      render(pos, n);
      if (i % 4 == 0) inst->Timer();
      pos += size_t(n);
    }
    EXPECT_EQ(gAllocations.load(), 0);
  }
}

class AaxMemory : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(fx::DescribeAAXPlugIn(&collection), AAX_SUCCESS); }
  void TearDown() override { tAllocationsBeforeFailure = -1; }
  std::unique_ptr<aaxhost::Instance> Make() {
    std::string error;
    auto inst = aaxhost::Instance::Create(*collection.effects[0].second, 1, 44100.0, &error);
    EXPECT_TRUE(inst) << error;
    return inst;
  }
  aaxhost::RecordingCollection collection;
};

// Stereo host blocks of a test mix, made before anything is measured or made to fail.
struct Blocks {
  Blocks(int frames, int count) : frames(frames), in(aaxhost::MakeTestMix(44100, double(frames) * count / 44100.0, 2)) {
    out.assign(2, std::vector<float>(in[0].size()));
  }
  // Block b of the input (its first n frames) into block b of the output; the outputs first hold a mark
  // that is no audio.
  void Render(aaxhost::Instance& inst, int b, int n = 0) {
    const size_t at = size_t(b) * size_t(frames);
    n = n > 0 ? n : frames;
    const float* ins[2] = {in[0].data() + at, in[1].data() + at};
    float* outs[2] = {out[0].data() + at, out[1].data() + at};
    std::fill_n(outs[0], n, 7.0f);
    std::fill_n(outs[1], n, 7.0f);
    inst.Render(ins, outs, n);
  }
  std::vector<float> Block(int channel, int b) const {
    const auto first = out[size_t(channel)].begin() + std::ptrdiff_t(b) * frames;
    return {first, first + frames};
  }
  int frames;
  std::vector<std::vector<float>> in, out;
};

TEST_F(AaxMemory, AnInstanceDoesNotGrowWithTheHostsBlockLength) {
  // What an instance may take beyond a fresh one, whatever the block length (the C library's heap figures).
  constexpr int64_t kMaxGrowth = 32 << 20;
  Blocks blocks(1 << 20, 1);
  auto inst = Make();
  ASSERT_TRUE(inst);
  const struct mallinfo2 before = mallinfo2();
  blocks.Render(*inst, 0);
  const struct mallinfo2 after = mallinfo2();
  const int64_t growth = int64_t(after.uordblks + after.hblkhd) - int64_t(before.uordblks + before.hblkhd);
  std::printf("block of %d frames: %.2f MiB above a fresh instance\n", blocks.frames, double(growth) / (1 << 20));
  EXPECT_LE(growth, kMaxGrowth);
}

// A render that grows the block size prepares the plug-in again; memory that runs out at any allocation of
// that gives a silent block, and the next block sounds exactly as the same block does in an instance that
// had the memory.
TEST_F(AaxMemory, RenderOutOfMemoryAtAnyAllocationIsSilentAndRecovers) {
  Blocks reference(4096, 3);
  long allocations = 0;
  {
    auto inst = Make();
    ASSERT_TRUE(inst);
    reference.Render(*inst, 0, 512);
    gAllocations = 0;
    gCounting = true;
    reference.Render(*inst, 2);
    gCounting = false;
    allocations = gAllocations.load();
  }
  ASSERT_GT(allocations, 0);
  for (long n = 0; n < allocations; ++n) {
    SCOPED_TRACE(n);
    Blocks blocks(4096, 3);
    auto inst = Make();
    ASSERT_TRUE(inst);
    blocks.Render(*inst, 0, 512);
    tAllocationsBeforeFailure = n;
    blocks.Render(*inst, 1);
    tAllocationsBeforeFailure = -1;
    EXPECT_TRUE(std::all_of(blocks.out[0].begin() + 4096, blocks.out[0].begin() + 8192, [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::all_of(blocks.out[1].begin() + 4096, blocks.out[1].begin() + 8192, [](float v) { return v == 0.0f; }));
    blocks.Render(*inst, 2);
    EXPECT_EQ(blocks.Block(0, 2), reference.Block(0, 2));
    EXPECT_EQ(blocks.Block(1, 2), reference.Block(1, 2));
  }
}

// Memory that runs out at any one allocation while a host makes an instance through the effect's creation
// procedure and initialises it, with a preferences file to read: no instance, or an instance whose
// initialisation reports an error, never an exception into the host nor the end of its process; then an
// instance is made that renders.
TEST_F(AaxMemory, CreationOutOfMemoryAtAnyAllocation) {
  const fs::path folder = tp_test::PrivateSettings::Folder() / "TarnelPelvane";
  fs::create_directories(folder);
  std::ofstream(folder / "preferences.json", std::ios::binary)
      << R"({"dark":2,"dbRange":-90,"tilt":-4.5,"dark":1,"more":[{"a":[1,2]},{}]})";
  const auto& procs = collection.effects[0].second->procs;
  const auto proc = procs.find(kAAX_ProcPtrID_Create_EffectParameters);
  ASSERT_NE(proc, procs.end());
  const auto create = reinterpret_cast<AAX_CEffectParametersCreateProc>(proc->second);
  // An instance made with memory serves as the host's controller for the ones made without.
  auto host = Make();
  ASSERT_TRUE(host);

  long k = 0;
  for (;; ++k) {
    ASSERT_LT(k, 1000000) << "creation never had the memory it needs";
    AAX_IEffectParameters* params = nullptr;
    bool thrown = false;
    AAX_Result initialized = AAX_SUCCESS;
    tAllocationsBeforeFailure = k;
    try {
      params = create();
      if (params) initialized = params->Initialize(host.get());
    } catch (...) {
      thrown = true;
    }
    tAllocationsBeforeFailure = -1;
    ASSERT_FALSE(thrown) << "an exception left the plug-in at allocation " << k;
    if (!params) continue;
    if (initialized != AAX_SUCCESS) {
      ASSERT_LT(initialized, 0) << "at allocation " << k;
    }
    params->Uninitialize();
    params->Destroy();
    if (initialized == AAX_SUCCESS) break;
  }
  std::printf("creation and initialisation: %ld allocations\n", k);
  Blocks blocks(512, 1);
  auto inst = Make();
  ASSERT_TRUE(inst);
  blocks.Render(*inst, 0);
  EXPECT_FALSE(std::all_of(blocks.out[0].begin(), blocks.out[0].end(), [](float v) { return v == 0.0f; }));
}

// Chunk and parameter calls whose memory runs out at any allocation: an error result or their ordinary
// answer, never an exception (nor the end of the host's process); the same call with memory again succeeds.
TEST_F(AaxMemory, NoChunkOrParameterCallThrowsWhenMemoryRunsOut) {
  auto inst = Make();
  ASSERT_TRUE(inst);
  AAX_IEffectParameters& params = inst->Parameters();
  const AAX_CTypeID id = inst->ChunkId();
  std::vector<uint8_t> saved;
  ASSERT_EQ(inst->SaveChunk(saved), AAX_SUCCESS);
  std::vector<char> record(sizeof(AAX_SPlugInChunkHeader) + saved.size() + (1 << 16));
  auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
  char text[64];
  bool equal = false;
  uint32_t size = 0;
  auto load = [&] {
    chunk->fSize = int32_t(saved.size());
    std::memcpy(chunk->fData, saved.data(), saved.size());
    return params.SetChunk(id, chunk);
  };
  struct Call {
    const char* name;
    std::function<AAX_Result()> run;
  };
  const std::vector<Call> calls = {
      {"GetChunkSize", [&] { return params.GetChunkSize(id, &size); }},
      {"GetChunk", [&] { return params.GetChunk(id, chunk); }},
      {"SetChunk", load},
      {"CompareActiveChunk", [&] { return params.CompareActiveChunk(chunk, &equal); }},
      {"UpdateParameterNormalizedValue", [&] { return params.UpdateParameterNormalizedValue("2", 0.25, AAX_eUpdateSource_Unspecified); }},
      {"GetParameterValueString", [&] { return params.GetParameterValueString("2", text, sizeof text); }},
      {"GenerateCoefficients", [&] { return params.GenerateCoefficients(); }},
      {"TimerWakeup", [&] { return params.TimerWakeup(); }},
  };
  // Memory runs out at each of the call's allocations in turn, until the call has all it needs.
  for (const Call& call : calls) {
    SCOPED_TRACE(call.name);
    for (long k = 0;; ++k) {
      tAllocationsBeforeFailure = k;
      const AAX_Result failing = call.run();
      tAllocationsBeforeFailure = -1;
      if (failing == AAX_SUCCESS) break;
      ASSERT_LT(failing, 0) << "at allocation " << k;
      ASSERT_EQ(call.run(), AAX_SUCCESS) << "at allocation " << k;
    }
  }
}

}  // namespace
