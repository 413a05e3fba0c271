#include "PageLink.h"

#include <algorithm>
#include <cmath>

namespace {

using json = nlohmann::json;

// Texts from the plug-in are meant to be UTF-8; a stray byte must not end the session.
std::string Dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// FNV-1a over the document's bytes: enough for the test to see that the page it shows is the one the
// plug-in loads, without sending the whole document down the line.
std::string Fnv1a32(const std::string& bytes) {
  uint32_t h = 2166136261u;
  for (unsigned char c : bytes) {
    h ^= c;
    h *= 16777619u;
  }
  char text[9];
  std::snprintf(text, sizeof text, "%08x", h);
  return text;
}

}  // namespace

PageLink::PageLink(const Options& options, LineChannel& channel) : mOptions(options), mChannel(channel) {
  mPlugin.reset(NewPluginInstance(fx::InstanceInfo{}));
  mPlugin->SetConnections(2, 2);
  mPlugin->Prepare(mOptions.sampleRate, mOptions.blockSize);
  mWeb = &fx::testing::RecordingWebView::Attach(*mPlugin);
  mIn.assign(2, std::vector<double>(size_t(mOptions.blockSize)));
  mOut.assign(2, std::vector<double>(size_t(mOptions.blockSize)));
  mLastAudio = mNextTick = Clock::now();
}

void PageLink::OpenEditor() {
  int marker = 0;  // any non-null window will do: the recording web view opens nothing
  mPlugin->OpenEditor(&marker);
  mWeb->FireCreated();
  json event = {{"event", "document"}, {"loads", mWeb->htmlLoads.size()}};
  if (!mWeb->htmlLoads.empty()) {
    event["bytes"] = mWeb->htmlLoads.back().size();
    event["fnv1a"] = Fnv1a32(mWeb->htmlLoads.back());
  }
  mWeb->htmlLoads.clear();
  mChannel.Write(Dump(event));
  mWeb->FireContentLoaded();
  mEditorOpen = true;
  ForwardScripts();
  mChannel.Write(Dump({{"event", "opened"}, {"opens", mWeb->opens.size()}}));
}

void PageLink::HandleLine(const std::string& line) {
  const json message = json::parse(line, nullptr, false);
  if (!message.is_object()) {
    mChannel.Write(Dump({{"error", "not a JSON object"}, {"line", line.substr(0, 200)}}));
    return;
  }
  const auto page = message.find("page");
  if (page != message.end()) {
    if (!page->is_string()) {
      mChannel.Write(Dump({{"error", "\"page\" must hold the posted JSON text"}}));
      return;
    }
    ++mPageMessages;
    mWeb->PostPageMessage(page->get<std::string>());
    ForwardScripts();
    return;
  }
  HandleCommand(message);
}

void PageLink::Reply(const json& request, json reply) {
  if (request.contains("id")) reply["id"] = request["id"];
  mChannel.Write(Dump(reply));
}

json PageLink::ParamReport(int index) const {
  const fx::IParam* p = mPlugin->GetParam(index);
  if (!p) return {{"error", "no parameter"}, {"param", index}};
  return {{"param", index}, {"name", p->Name()}, {"value", p->Value()}, {"normalized", p->GetNormalized()}};
}

void PageLink::HandleCommand(const json& message) {
  const std::string cmd = message.value("cmd", std::string());
  const auto intField = [&](const char* key, int fallback) {
    const auto it = message.find(key);
    return it != message.end() && it->is_number() ? int(it->get<double>()) : fallback;
  };
  const auto numberField = [&](const char* key, double fallback) {
    const auto it = message.find(key);
    return it != message.end() && it->is_number() ? it->get<double>() : fallback;
  };

  if (cmd == "param") {
    Reply(message, ParamReport(intField("index", -1)));
  } else if (cmd == "params") {
    json all = json::array();
    for (int i = 0; i < mPlugin->NParams(); ++i) all.push_back(ParamReport(i));
    Reply(message, {{"params", all}});
  } else if (cmd == "set-param") {
    // As host automation outside processing: the page hears of it through the tick's queue.
    const int index = intField("index", -1);
    const fx::IParam* p = mPlugin->GetParam(index);
    if (!p || !message.contains("value") || !message["value"].is_number()) {
      Reply(message, {{"error", "set-param needs a parameter index and a plain value"}});
      return;
    }
    const double plain = p->Constrain(message["value"].get<double>());
    mPlugin->SetParamFromHost(index, p->GetShape().Normalize(plain, *p));
    Reply(message, ParamReport(index));
  } else if (cmd == "learn-status") {
    Reply(message, {{"learning", mPlugin->IsLearning()},
                    {"progress", mPlugin->LearningProgress()},
                    {"audioSeconds", double(mFramesProcessed) / mOptions.sampleRate},
                    {"pendingSeconds", double(mFramesPending) / mOptions.sampleRate},
                    {"ticks", mTicks}});
  } else if (cmd == "spectrum") {
    const SpectrumSnapshot s = mPlugin->Spectrum();
    json gains = json::array(), freqs = json::array();
    if (s.valid) {
      for (int i = 0; i < SpectrumSnapshot::kBands; ++i) {
        gains.push_back(s.gains[i]);
        freqs.push_back(s.freqs[i]);
      }
    }
    Reply(message, {{"valid", s.valid}, {"eq", gains}, {"freqs", freqs}, {"gainReduction", mPlugin->GainReductionDB()}});
  } else if (cmd == "audio") {
    // Seconds of the test signal to add to what is waiting; a bad or huge figure is clamped, not trusted.
    const double seconds = std::clamp(numberField("seconds", 0.0), 0.0, 600.0);
    if (message.contains("speed")) mOptions.speed = std::clamp(numberField("speed", mOptions.speed), 0.1, 1000.0);
    if (mFramesPending == 0) mLastAudio = Clock::now();
    mFramesPending += int64_t(std::llround(seconds * mOptions.sampleRate));
    Reply(message, {{"pendingSeconds", double(mFramesPending) / mOptions.sampleRate}});
  } else if (cmd == "tick") {
    Tick();
    Reply(message, {{"ticks", mTicks}});
  } else if (cmd == "sync") {
    // Everything sent before this reply has been forwarded before it.
    ForwardScripts();
    Reply(message, {{"sync", true}, {"pageMessages", mPageMessages}, {"scripts", mScriptsForwarded}});
  } else if (cmd == "close") {
    mPlugin->CloseEditor();
    mEditorOpen = false;
    ForwardScripts();
    Reply(message, {{"closed", true}});
  } else if (cmd == "quit") {
    Reply(message, {{"quit", true}});
    mQuit = true;
  } else {
    Reply(message, {{"error", "unknown command"}, {"cmd", cmd}});
  }
}

void PageLink::ForwardScripts() {
  for (const std::string& script : mWeb->scripts) mChannel.Write(Dump({{"script", script}}));
  mScriptsForwarded += int64_t(mWeb->scripts.size());
  mWeb->scripts.clear();
}

void PageLink::ProcessFrames(int64_t frames) {
  const double pi = 3.141592653589793;
  const double rate = mOptions.sampleRate;
  while (frames > 0) {
    const int n = int(std::min<int64_t>(frames, mOptions.blockSize));
    // Two tones per channel and a little integer-LCG noise: enough for the learning to converge and the
    // equaliser to move its bands.
    for (int i = 0; i < n; ++i) {
      mNoiseState = (mNoiseState * 1103515245ULL + 12345ULL) % 2147483648ULL;
      const double noise = double(mNoiseState) / 2147483648.0 - 0.5;
      const double t = double(mSignalPosition + i) / rate;
      mIn[0][size_t(i)] = 0.35 * std::sin(2.0 * pi * 220.0 * t) + 0.2 * std::sin(2.0 * pi * 1234.5 * t + 0.3) + 0.08 * noise;
      mIn[1][size_t(i)] = 0.3 * std::sin(2.0 * pi * 330.0 * t + 1.0) + 0.2 * std::sin(2.0 * pi * 2345.6 * t) - 0.08 * noise;
    }
    const double* ins[2] = {mIn[0].data(), mIn[1].data()};
    double* outs[2] = {mOut[0].data(), mOut[1].data()};
    mPlugin->ProcessDouble(ins, outs, n);
    mSignalPosition += n;
    mFramesProcessed += n;
    frames -= n;
  }
}

void PageLink::Tick() {
  mPlugin->PumpTick();
  ++mTicks;
  ForwardScripts();
}

void PageLink::Advance(Clock::time_point now) {
  if (mFramesPending > 0) {
    const double due = std::chrono::duration<double>(now - mLastAudio).count() * mOptions.speed * mOptions.sampleRate;
    // At most a tick's worth of audio per round, so a slow machine still ticks in time.
    const int64_t cap = int64_t(mOptions.speed * mOptions.sampleRate * 0.05) + mOptions.blockSize;
    const int64_t frames = std::min({mFramesPending, int64_t(due), cap});
    if (frames > 0) {
      ProcessFrames(frames);
      mFramesPending -= frames;
      mLastAudio = now;
      if (mFramesPending == 0) {
        mChannel.Write(Dump({{"event", "audio-done"}, {"audioSeconds", double(mFramesProcessed) / mOptions.sampleRate}}));
      }
    }
  }
  if (now >= mNextTick) {
    Tick();
    mNextTick += kTickPeriod;
    // After a stall, carry on from now rather than firing a burst of late ticks.
    if (mNextTick < now) mNextTick = now + kTickPeriod;
  }
  ForwardScripts();
}

std::chrono::milliseconds PageLink::IdleWait(Clock::time_point now) const {
  if (mFramesPending > 0) return std::chrono::milliseconds(2);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(mNextTick - now);
  return std::clamp(left, std::chrono::milliseconds(0), kTickPeriod);
}
