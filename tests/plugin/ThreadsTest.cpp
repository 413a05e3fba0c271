// The audio thread processes while the user-interface thread changes parameters, restarts and stops
// learning, saves and restores state and runs the editor's tick. Run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "PluginTestSupport.h"

namespace {

using namespace plugin_test;

TEST(PluginThreads, ParameterChangesRestartsAndStateDuringProcessing) {
  // Both rates are run, so the 48 kHz path with oversampling and the 96 kHz path without it are
  // each used under contention.
  for (int rate : {48000, 96000}) {
    auto p = MakePlugin(rate, 256, 2);
    const auto in = LearningSignal(rate, rate);
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0};

    std::thread audio([&] {
      std::vector<double> o0(256), o1(256);
      long pos = 0;
      while (!stop.load()) {
        // Wraps to the start before a 256-frame read would run past the end of the signal.
        if (pos + 256 > static_cast<long>(in[0].size())) pos = 0;
        const double* ins[2] = {in[0].data() + pos, in[1].data() + pos};
        double* outs[2] = {o0.data(), o1.data()};
        p->ProcessDouble(ins, outs, 256);
        for (int i = 0; i < 256; ++i) ASSERT_TRUE(std::isfinite(o0[i]) && std::isfinite(o1[i]));
        pos += 256;
        blocks.fetch_add(1);
      }
    });

    p->OnEditorOpened();
    std::vector<uint8_t> state;
    // Runs at least 200 rounds and until the audio thread has processed 400 blocks, stopping after
    // 100000 rounds at most; k cycles through ten actions.
    for (int round = 0; round < 200 || blocks.load() < 400; ++round) {
      const int k = round % 10;
      if (k == 0) p->RestartLearning();
      if (k == 1) p->SetParamFromHost(TarnelPelvane::kCompressionType, (round / 10) % 2);
      if (k == 2) p->SetParamFromHost(TarnelPelvane::kCompressionAmount, (round % 7) / 6.0);
      if (k == 3) p->SetParamFromHost(TarnelPelvane::kEQAmount, (round % 5) / 4.0);
      if (k == 4) p->SetParamFromHost(TarnelPelvane::kOutputGain, (round % 3) / 2.0);
      if (k == 5) {
        ASSERT_TRUE(p->SaveState(state));
      }
      // Restores what round k == 5 just saved, so the state is never empty here.
      if (k == 6) p->RestoreState(state);
      // Stops learning only once every forty rounds, so learning also runs for a while after each
      // restart.
      if (k == 7 && round % 40 == 7) p->StopLearning();
      if (k == 8) {
        const char one[] = "1";
        p->OnEditorMessage(EditorMessageTag::SetLearning, -1, 1, one);
      }
      p->PumpTick();
      std::this_thread::yield();
      if (round > 100000) break;
    }
    // Setting stop before the join lets the audio loop end.
    stop = true;
    audio.join();
    p->OnEditorClosed();
    EXPECT_GT(blocks.load(), 0);
  }
}

}  // namespace
