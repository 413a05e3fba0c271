// The flags and values that other threads write while the audio thread processes (bypass from the
// parameter or the host, offline rendering, sample rate, tail) and read while it changes the latency.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TestProcessor.h"

namespace fx {
namespace {

TEST(ProcessorThreads, FlagsCrossThreadsWhileBlocksRun) {
  test::TestProcessor frame("1-1 2-2");
  frame.ConnectChannels(kBusInput, 0, 2, true);
  frame.ConnectChannels(kBusOutput, 0, 2, true);
  frame.ChangeBlockSize(64);
  frame.MakeLatencyDelay();

  std::atomic<bool> done{false};
  std::thread control([&] {
    long latencySeen = 0;
    for (int i = 0; !done.load(); ++i) {
      frame.SetBypassed(i % 2 == 0);
      frame.SetRenderingOffline(i % 3 == 0);
      frame.SetSampleRate(i % 2 ? 44100.0 : 48000.0);
      frame.ChangeTailLength(i);
      latencySeen += frame.GetLatency();
      std::this_thread::yield();
    }
    EXPECT_GE(latencySeen, 0);
  });

  std::vector<std::vector<float>> in(2, std::vector<float>(64, 0.5f)), out(2, std::vector<float>(64));
  float* inp[2] = {in[0].data(), in[1].data()};
  float* outp[2] = {out[0].data(), out[1].data()};
  int bypassedBlocks = 0;
  for (int block = 0; block < 20000; ++block) {
    frame.BindHostFloatBuffers(kBusInput, 0, 2, inp, 64);
    frame.BindHostFloatBuffers(kBusOutput, 0, 2, outp, 64);
    if (frame.IsBypassed()) {
      ++bypassedBlocks;
      frame.PassThroughFloat(64);
    } else {
      frame.ProcessFloatBuffers(64);
    }
    const double rate = frame.GetSampleRate();
    if (block % 100 == 0) frame.ChangeLatency(rate < 48000.0 ? 5 : 0);
    EXPECT_TRUE(rate == 44100.0 || rate == 48000.0) << rate;
    (void)frame.IsRenderingOffline();
  }
  done.store(true);
  control.join();
  EXPECT_EQ(frame.processCalls + bypassedBlocks, 20000);
}

}  // namespace
}  // namespace fx
