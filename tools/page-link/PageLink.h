#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "LineChannel.h"
#include "TarnelPelvane.h"
#include "testing/RecordingWebView.h"

// One plug-in instance with a recording web view in place of the browser control, joined to a page that
// lives elsewhere through JSON lines:
//   out: {"script": "..."} for every script the plug-in evaluates in its page, in order; replies and
//        events are other objects;
//   in:  {"page": "<JSON text the page posted>"} goes to the plug-in's page-message dispatcher;
//        {"cmd": ..., "id": ...} asks something of the plug-in (the reply carries the same "id").
// Audio runs faster than real time on request and the 50 ms tick is pumped by the wall clock, everything
// on this one thread, which thus plays both the host's user-interface thread and its audio thread.
class PageLink {
 public:
  using Clock = std::chrono::steady_clock;

  struct Options {
    double sampleRate = 48000.0;
    int blockSize = 512;
    double speed = 8.0;  // seconds of audio per second of wall time
  };

  PageLink(const Options& options, LineChannel& channel);

  // Opens the editor as a host would and plays the web view's part: control created (the document is
  // loaded), then page loaded (parameter list and opening sequence).
  void OpenEditor();
  void HandleLine(const std::string& line);
  // Processes the audio that is due and runs the tick when it is due; then forwards the scripts.
  void Advance(Clock::time_point now);
  // How long the main loop may wait for input before Advance has work again.
  std::chrono::milliseconds IdleWait(Clock::time_point now) const;
  bool QuitRequested() const { return mQuit; }

 private:
  static constexpr std::chrono::milliseconds kTickPeriod{50};

  void HandleCommand(const nlohmann::json& message);
  void Reply(const nlohmann::json& request, nlohmann::json reply);
  void ForwardScripts();
  void ProcessFrames(int64_t frames);
  void Tick();
  nlohmann::json ParamReport(int index) const;

  Options mOptions;
  LineChannel& mChannel;
  std::unique_ptr<TarnelPelvane> mPlugin;
  fx::testing::RecordingWebView* mWeb = nullptr;
  bool mEditorOpen = false;
  bool mQuit = false;

  // The test signal, continuous across blocks.
  std::vector<std::vector<double>> mIn, mOut;
  int64_t mSignalPosition = 0;
  uint64_t mNoiseState = 12345;

  int64_t mFramesPending = 0;
  int64_t mFramesProcessed = 0;
  Clock::time_point mLastAudio;
  Clock::time_point mNextTick;
  int64_t mTicks = 0;
  int64_t mPageMessages = 0;
  int64_t mScriptsForwarded = 0;
};
