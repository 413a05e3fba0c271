/*
 * Provides a test double for the framework base. MakeSetup builds the setup and ConfigureParams
 * gives parameters 0 to 4 their kinds and ranges. TestPlugin overrides the hooks so each call
 * appends a line to log or fills a capture vector, which lets tests check which hooks ran and in
 * what order. Tests set failWrites and resizeResult beforehand to steer the state writer and
 * resize requests. The using-declarations expose the base's protected queues, UI flag and presets.
 */
#pragma once
// A framework plug-in for the core tests: the five parameters of the real plug-in's layout, every hook
// recorded in order, and a state writer that can be made to fail.

#include <string>
#include <vector>

#include "IFxAPIBase.h"

namespace coretest {

// Only stateChunks and nPresets vary between tests. nParams is 5 so that ConfigureParams can index
// parameters 0 to 4.
inline fx::PluginSetup MakeSetup(bool stateChunks = true, int nPresets = 1) {
  fx::PluginSetup s;
  s.nParams = 5;
  s.nPresets = nPresets;
  s.channelLayouts = "1-1 2-2";
  s.pluginName = "TarnelPelvane";
  s.productName = "TarnelPelvane";
  s.makerName = "Tarnel";
  s.version = fx::PackVersion(1, 1, 1);
  s.uniqueId = fx::FourCC("ravO");
  s.makerId = fx::FourCC("TrNl");
  s.stateChunks = stateChunks;
  s.hasUI = true;
  s.editorWidth = 800;
  s.editorHeight = 600;
  s.minWidth = 266;
  s.maxWidth = 2400;
  s.minHeight = 200;
  s.maxHeight = 1800;
  return s;
}

// GetParam is called for indices 0 to 4 without checks, so the plugin must have at least five
// parameters.
inline void ConfigureParams(fx::IPluginBase& p) {
  p.GetParam(0)->ConfigureEnum("Compression Type", 1, 2, "", 0, "", nullptr);
  p.GetParam(1)->ConfigurePercentage("Compression Amount", 50, 0, 100);
  p.GetParam(2)->ConfigurePercentage("EQ Amount", 100, 0, 200);
  p.GetParam(3)->ConfigureBool("Bypass", false, "", 16, "", "off", "on");
  p.GetParam(4)->ConfigureGain("Output Gain", 0, -60, 12, 0.1);
}

class TestPlugin : public fx::IFxAPIBase {
 public:
  explicit TestPlugin(const fx::PluginSetup& setup = MakeSetup(), fx::PluginApi api = fx::kApiVST3)
      : fx::IFxAPIBase(setup, api) {
    // Setups with any other parameter count stay unconfigured, because ConfigureParams assumes
    // exactly these five indices.
    if (setup.nParams == 5) ConfigureParams(*this);
  }

  bool WriteStateChunk(fx::StateChunk& chunk) override {
    // With failWrites set, the write fails before the base writer runs, so nothing is written.
    if (failWrites) return false;
    return fx::IFxAPIBase::WriteStateChunk(chunk);
  }

  void OnParamValueChanged(int idx, fx::ParamChangeOrigin origin, int offset) override {
    // The origin is logged as its integer value, e.g. index 1, origin 2, offset 0 gives "changed 1
    // 2 0".
    Log("changed " + std::to_string(idx) + " " + std::to_string(int(origin)) + " " + std::to_string(offset));
  }
  void ReflectParamChange(int idx, fx::ParamChangeOrigin origin) override {
    Log("reflect " + std::to_string(idx) + " " + std::to_string(int(origin)));
  }
  void OnStateRestored() override { Log("restored"); }
  void NotifyHostPresetChanged() override { Log("host preset"); }
  void HandlePresetsChanged() override { Log("presets"); }
  void SendParamToHost(int idx, double normalized) override {
    Log("host " + std::to_string(idx));
    // Each call leaves both a log line for ordering checks and its normalized value for value
    // checks.
    sentToHost.push_back(normalized);
  }
  void PostParamValueToUI(int idx, double value, bool normalized) override {
    // The normalized flag is dropped; only the index and value are kept.
    uiValues.push_back({idx, value});
  }
  void PostMidiToUI(const fx::MidiMessage& msg) override { uiMidi.push_back(msg); }
  void PostSysExToUI(const fx::SysExMessage& msg) override {
    // The bytes data to data+size are copied into an owned vector.
    uiSysEx.emplace_back(msg.data, msg.data + msg.size);
  }
  void IdleTick() override { ++idleTicks; }
  void AdaptToHost() override { Log("adapt"); }
  void HandleHostKnown() override { Log("known"); }
  bool OnEditorMessage(int msgTag, int ctrlTag, int dataSize, const void*) override {
    Log("message " + std::to_string(msgTag) + " " + std::to_string(ctrlTag) + " " + std::to_string(dataSize));
    // Every editor message is reported as handled.
    return true;
  }
  bool RequestEditorResize(int w, int h) override {
    Log("resize " + std::to_string(w) + "x" + std::to_string(h));
    // The request is logged even when resizeResult makes the resize fail.
    return resizeResult;
  }

  void Log(const std::string& s) { log.push_back(s); }
  std::vector<double> Values() const {
    std::vector<double> v;
    for (int i = 0; i < NParams(); ++i) v.push_back(GetParam(i)->Value());
    return v;
  }
  void SetValues(const std::vector<double>& v) {
    // v must hold at least NParams() values, since it is indexed without checks.
    for (int i = 0; i < NParams(); ++i) GetParam(i)->Set(v[size_t(i)]);
  }

  // The queues, for the tests that play the audio side.
  using fx::IFxAPIBase::mMidiFromUIQueue;
  using fx::IFxAPIBase::mMidiToUIQueue;
  using fx::IFxAPIBase::mParamToUIQueue;
  using fx::IFxAPIBase::mSysExFromUIQueue;
  using fx::IFxAPIBase::mSysExToUIQueue;
  using fx::IPluginBase::mHasUI;
  using fx::IPluginBase::mPresets;

  bool failWrites = false;
  bool resizeResult = true;
  int idleTicks = 0;
  std::vector<std::string> log;
  std::vector<double> sentToHost;
  std::vector<std::pair<int, double>> uiValues;
  std::vector<fx::MidiMessage> uiMidi;
  std::vector<std::vector<uint8_t>> uiSysEx;
};

}  // namespace coretest
