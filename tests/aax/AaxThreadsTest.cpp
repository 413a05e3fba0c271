// The AAX instance with its render calls on one thread and the host's main-thread calls (automation with
// coefficient generation, timer, chunks, notifications) on another, as a host runs them.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include <aaxhost/Collection.h>
#include <aaxhost/Instance.h>
#include <aaxhost/Wav.h>

#include "IFxAAX.h"
#include "IFxAAXDescribe.h"

namespace {

TEST(AaxThreads, RenderThreadAndMainThreadRunSideBySide) {
  aaxhost::RecordingCollection collection;
  ASSERT_EQ(fx::DescribeAAXPlugIn(&collection), AAX_SUCCESS);
  std::string error;
  auto inst = aaxhost::Instance::Create(*collection.effects[0].second, 1, 44100.0, &error);
  ASSERT_TRUE(inst) << error;
  auto* binding = dynamic_cast<fx::IFxAAX*>(&inst->Parameters());
  ASSERT_NE(binding, nullptr);
  binding->RegisterSyncedParameter(*binding->ParameterManager().GetParameterByID("2"));

  const auto in = aaxhost::MakeTestMix(44100, 1.0, 2);
  std::vector<std::vector<float>> out(2, std::vector<float>(512));
  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  std::thread render([&] {
    size_t pos = 0;
    while (!stop.load()) {
      if (pos + 512 > in[0].size()) pos = 0;
      const float* ins[2] = {in[0].data() + pos, in[1].data() + pos};
      float* outs[2] = {out[0].data(), out[1].data()};
      inst->Render(ins, outs, 512);
      pos += 512;
      blocks.fetch_add(1);
    }
  });

  while (blocks.load() == 0) std::this_thread::yield();
  std::vector<uint8_t> chunk;
  AAX_CTypeID id = 0;
  for (int i = 0; i < 200 || blocks.load() < 50; ++i) {
    inst->Automate(std::to_string(1 + i % 5), (i % 10) / 9.0);
    if (i % 13 == 0) inst->Automate("", (i / 13) % 2 ? 1.0 : 0.0);
    inst->Timer();
    if (i % 17 == 0) {
      ASSERT_EQ(inst->SaveChunk(chunk, &id), AAX_SUCCESS);
      ASSERT_EQ(inst->LoadChunk(chunk, id), AAX_SUCCESS);
    }
    if (i % 29 == 0) inst->NotifyTrackName("Bus " + std::to_string(i));
    if (i > 100000) break;
  }
  stop = true;
  render.join();
  // Both bypasses off, so the last blocks run the plug-in whatever the loop left them at.
  inst->Automate("", 0.0);
  inst->Automate("4", 0.0);
  for (int k = 0; k < 4; ++k) {
    const float* ins[2] = {in[0].data(), in[1].data()};
    float* outs[2] = {out[0].data(), out[1].data()};
    inst->Render(ins, outs, 512);
  }
  inst->Timer();
  for (auto& ch : out)
    for (float v : ch) ASSERT_TRUE(std::isfinite(v));
  EXPECT_EQ(inst->Latency(), 5);
}

}  // namespace
