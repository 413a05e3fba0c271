// Counts every allocation of the process, through the global allocation functions (replaced below) and
// through the GrowBuffer allocator, to show that the processing roads allocate nothing once the block
// size and latency are set.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "IFxProcessor.h"

// The replacements below pair malloc with free themselves; gcc sees new inlined next to free and warns.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

std::atomic<long> gAllocations{0};

void* CountedAlloc(std::size_t bytes) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(bytes ? bytes : 1);
}

}  // namespace

void* operator new(std::size_t bytes) {
  if (void* p = CountedAlloc(bytes)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t bytes) {
  if (void* p = CountedAlloc(bytes)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return CountedAlloc(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return CountedAlloc(bytes); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace fx {
namespace {

void* CountedRealloc(void* block, size_t bytes) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::realloc(block, bytes);
}
void* CountedMalloc(size_t bytes) { return CountedAlloc(bytes); }
void Release(void* block) { std::free(block); }
const GrowBufferAllocator kCountingAllocator = {&CountedRealloc, &CountedMalloc, &Release};

// A plug-in side that does what real processing does without allocating: gain, MIDI thru into a
// fixed array, a latency report.
class GainProcessor : public IFxProcessor {
 public:
  explicit GainProcessor(const PluginSetup& setup) : IFxProcessor(setup) {}
  void ProcessBlock(double** inputs, double** outputs, int nFrames) override {
    for (int c = 0; c < NChannels(kBusOutput); ++c)
      for (int i = 0; i < nFrames; ++i) outputs[c][i] = 0.5 * inputs[c][i];
  }
  bool EmitMidiMessage(const MidiMessage& message) override {
    if (emitted < 64) sink[emitted++] = message;
    return true;
  }
  MidiMessage sink[64];
  int emitted = 0;
};

TEST(ProcessorAllocation, SteadyStateProcessingAllocatesNothing) {
  SetGrowBufferAllocator(&kCountingAllocator);
  {
    PluginSetup setup;
    setup.channelLayouts = "1-1 2-2";
    GainProcessor frame(setup);
    frame.ConnectChannels(kBusInput, 0, 2, true);
    frame.ConnectChannels(kBusOutput, 0, 2, true);
    frame.ChangeBlockSize(512);
    frame.MakeLatencyDelay();
    frame.ChangeLatency(5);

    std::vector<std::vector<float>> fin(2, std::vector<float>(512, 0.25f)), fout(2, std::vector<float>(512));
    std::vector<std::vector<double>> din(2, std::vector<double>(512, 0.25)), dout(2, std::vector<double>(512));
    float* finp[2] = {fin[0].data(), fin[1].data()};
    float* foutp[2] = {fout[0].data(), fout[1].data()};
    double* dinp[2] = {din[0].data(), din[1].data()};
    double* doutp[2] = {dout[0].data(), dout[1].data()};
    const int sizes[] = {512, 256, 1, 511, 0, 64};

    const long before = gAllocations.load();
    for (int block = 0; block < 240; ++block) {
      const int n = sizes[block % 6];
      const int road = (block / 6) % 5;
      // Bindings reconnect every block, and the mono layout leaves the second channel to its scratch.
      const int channels = block % 2 ? 2 : 1;
      frame.ConnectChannels(kBusInput, 0, 2, false);
      frame.ConnectChannels(kBusInput, 0, channels, true);
      frame.ConnectChannels(kBusOutput, 0, 2, true);
      frame.ReceiveMidiMessage({n, 0x90, 60, 1});
      if (road < 3) {
        frame.BindHostFloatBuffers(kBusInput, 0, 2, finp, n);
        frame.BindHostFloatBuffers(kBusOutput, 0, 2, foutp, n);
        if (road == 0) frame.ProcessFloatBuffers(n);
        if (road == 1) frame.PassThroughFloat(n);
        if (road == 2) frame.ProcessFloatBuffersAdding(n);
      } else {
        frame.BindHostBuffers(kBusInput, 0, 2, dinp);
        frame.BindHostBuffers(kBusOutput, 0, 2, doutp);
        if (road == 3) frame.ProcessDoubleBuffers(n);
        if (road == 4) frame.BypassBuffers(n);
      }
      // The plug-in reports its latency again when the sample rate changes: 0, then 5.
      if (block % 40 == 39) {
        frame.ChangeLatency(0);
        frame.ChangeLatency(5);
      }
      frame.SetBypassed(block % 3 == 0);
    }
    const long during = gAllocations.load() - before;
    EXPECT_EQ(during, 0);
    EXPECT_EQ(frame.emitted, 64);

    // The counter does see the frame's allocations: a longer host block grows the scratch buffers.
    std::vector<std::vector<float>> big(2, std::vector<float>(2048, 0.5f));
    float* bigp[2] = {big[0].data(), big[1].data()};
    const long beforeGrowth = gAllocations.load();
    frame.BindHostFloatBuffers(kBusInput, 0, 2, bigp, 2048);
    EXPECT_GT(gAllocations.load() - beforeGrowth, 0);
  }
  SetGrowBufferAllocator(nullptr);
}

}  // namespace
}  // namespace fx
