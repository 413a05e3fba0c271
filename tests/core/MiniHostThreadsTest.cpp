// The minimal host with an audio thread and a user-interface thread at once, as a host runs it: blocks on
// one thread; editor MIDI, host automation, bypass, host identification and ticks on the other. Built to
// run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "MiniHostBinding.h"
#include "TestPlugin.h"

namespace {

class ThreadedPlugin : public fx::MiniHostBinding {
 public:
  ThreadedPlugin() : fx::MiniHostBinding(coretest::MakeSetup(), fx::kApiAPP, false) {
    coretest::ConfigureParams(*this);
  }
  ~ThreadedPlugin() override { StopQueueTimer(); }
  void ProcessBlock(double** in, double** out, int n) override {
    // What a plug-in reads on the audio thread: parameter values and the host.
    seenHost.store(GetHost(), std::memory_order_relaxed);
    const double gain = GetParam(4)->Value() > 100.0 ? 0.0 : 1.0;
    for (int c = 0; c < 2; ++c)
      for (int i = 0; i < n; ++i) out[c][i] = in[c][i] * gain;
  }
  void PostMidiToUI(const fx::MidiMessage&) override { ++uiMidi; }        // tick thread only
  void PostParamValueToUI(int, double, bool) override { ++uiValues; }  // tick thread only
  std::atomic<int> seenHost{fx::kHostUninit};
  int uiMidi = 0;
  int uiValues = 0;
};

TEST(MiniHostThreads, AudioAndUserInterfaceSidesRunTogether) {
  ThreadedPlugin p;
  p.Prepare(48000.0, 64);
  p.SetConnections(2, 2);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<float> l(64, 0.25f), r(64, -0.25f), ol(64), orr(64);
    const float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    while (!stop.load()) p.ProcessFloat(in, out, 64);
  });
  fx::MidiMessage m;
  m.status = 0x90;
  for (int i = 0; i < 3000; ++i) {
    p.PostMidiFromUI(m);
    p.SetParamFromHost(1, (i % 100) / 100.0);
    p.SetBypassed(i % 7 == 0);
    if (i % 500 == 0) p.IdentifyHost(i % 1000 == 0 ? "Cubase 13" : "REAPER", 0);
    if (i % 10 == 0) p.PumpTick();
  }
  // Let the audio side take what is still queued, then drain the way back.
  while (p.EmittedMidiCount() < 1 || p.seenHost.load() == fx::kHostUninit) std::this_thread::yield();
  stop = true;
  audio.join();
  p.PumpTick();
  EXPECT_GT(p.EmittedMidiCount(), 0);
  EXPECT_GT(p.uiMidi, 0);
  EXPECT_GT(p.uiValues, 0);
  EXPECT_NE(p.seenHost.load(), fx::kHostUninit);
}

}  // namespace
