// Once sizes are set, an AAX render call allocates nothing: with host automation and coefficient
// generations between the calls, the master bypass on and off, shorter blocks and a synchronized value
// handed over by state number.
#include <gtest/gtest.h>

// The counting allocator below hands out malloc memory for every form of new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <cstdlib>
#include <new>

#include <aaxhost/Collection.h>
#include <aaxhost/Instance.h>
#include <aaxhost/Wav.h>

#include "IFxAAX.h"
#include "IFxAAXDescribe.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, std::align_val_t align) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  const std::size_t a = static_cast<std::size_t>(align);
  if (void* p = std::aligned_alloc(a, (size + a - 1) / a * a)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size, std::align_val_t align) { return operator new(size, align); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace {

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

}  // namespace
