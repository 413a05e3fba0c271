#pragma once

#include <cstdint>
#include <memory>

#include "GrowString.h"
#include "IPluginBase.h"
#include "MidiMessage.h"
#include "ParamUpdate.h"
#include "PluginSetup.h"
#include "SpscQueue.h"
#include "SysExMessage.h"
#include "Timer.h"

namespace fx {

class IFxAAXView_Interface;

// The common base of the host bindings: built from the plug-in's PluginSetup, it carries the lock-free
// queues between the audio side and the user-interface side, the 50 ms user-interface tick that drains the
// editor-bound queues and calls the plug-in's idle hook, the entry points for changes made in the editor,
// host identification, and the hooks through which the framework informs the host (empty here; the bindings
// override them).
class IFxAPIBase : public IPluginBase {
 public:
  // Ring sizes (slots; one slot always stays free). The parameter ring lets 512 changes wait between two
  // ticks.
  static constexpr int kParamQueueSlots = 513;
  static constexpr int kMidiQueueSlots = 33;
  static constexpr int kSysExQueueSlots = 5;
  static constexpr int kTickPeriodMs = 50;

  IFxAPIBase(const PluginSetup& setup, PluginApi api);
  // Stops the tick first; a binding whose own members the tick reaches stops it in its own destructor.
  ~IFxAPIBase() override;

  // Starts (or restarts) the 50 ms tick on the calling thread. Called once by each binding's constructor.
  void StartQueueTimer();
  // Stops the tick. Once it returns no tick runs again on this object, also none already pending. Every
  // class whose members the idle hook reaches calls it first thing in its destructor, since the base
  // destructor runs only after those members are gone.
  void StopQueueTimer();
  // One tick: drain the editor-bound queues (only with an editor), then IdleTick().
  void TimerTick(Timer& timer);
  void TimerTick();

  // Keeps the host's name and version and classifies the host; then AdaptToHost() and HandleHostKnown().
  void IdentifyHost(const char* hostName, int hostVersion);

  // First half of a value from the editor: store it, tell the host, tell the processing side.
  void ApplyUIParamValue(int paramIdx, double normalized);

  // ---- Overrides of the editor delegate's from-editor hooks ----
  void ReportAllParamsToHost() override;
  void BeginParamGestureFromUI(int paramIdx) override;
  void SetParamValueFromUI(int paramIdx, double normalized) override;
  void EndParamGestureFromUI(int paramIdx) override;
  bool SetEditorSizeFromUI(int width, int height, bool needsPlatformResize) override;
  void PostMidiFromUI(const MidiMessage& msg) override;
  void PostSysExFromUI(const SysExMessage& msg) override;
  void PostArbitraryMessageFromUI(int msgTag, int ctrlTag, int dataSize, const void* data) override;
  void QueueMidiForProcessor(const MidiMessage& msg) override;
  // Copies at most 512 bytes; a negative size counts as 0. A full ring drops the message.
  void QueueSysExForProcessor(const SysExMessage& msg) override;

  // ---- Hooks ----
  // Whether the current values match stored ones (values[startIndex + i] for parameter i), compared as
  // 32-bit floats to within 1e-5.
  virtual bool StateMatches(const double* values, int startIndex);
  virtual void HandleHostKnown() {}
  virtual IFxAAXView_Interface* QueryAAXView() { return nullptr; }
  // Every tick, after the queues; the plug-in's idle work.
  virtual void IdleTick() {}
  // The host's name for the track; left unchanged when the host gives none.
  virtual void ReadTrackName(GrowString& out) {}
  virtual void ReadTrackColor(int& red, int& green, int& blue) { red = green = blue = 0; }
  virtual int ReadTrackIndex() { return 0; }
  virtual void ReadTrackNamespace(GrowString& out) { out.Clear(); }
  virtual int ReadTrackNamespaceIndex() { return 0; }
  // Queues a parameter value for the editor (normalised values are first mapped and constrained); the
  // parameter itself is not touched. Dropped when 512 values are already waiting.
  virtual void ForwardParamToUI(int paramIdx, double value, bool normalized);
  virtual void AdaptToHost() {}
  virtual bool RequestEditorResize(int width, int height) { return false; }
  virtual void BeginParamGesture(int paramIdx) {}
  virtual void EndParamGesture(int paramIdx) {}
  virtual void SendParamToHost(int paramIdx, double normalized) {}

  // A normalized value as it may leave for a host, which records automation from it: clamped to 0..1.
  // False for a value that is no finite number; the bindings send nothing then.
  static bool ClampForHost(double& normalized);

 protected:
  std::unique_ptr<Timer> mTimer;
  SpscQueue<ParamUpdate> mParamToUIQueue{kParamQueueSlots};   // host binding -> tick
  SpscQueue<MidiMessage> mMidiFromUIQueue{kMidiQueueSlots};   // user interface -> audio
  SpscQueue<MidiMessage> mMidiToUIQueue{kMidiQueueSlots};     // audio -> tick
  SpscQueue<SysExPacket> mSysExFromUIQueue{kSysExQueueSlots}; // user interface -> audio
  SpscQueue<SysExPacket> mSysExToUIQueue{kSysExQueueSlots};   // audio -> tick
  // The one packet into which a VST 3 processor copies each SysEx message it sends to the host.
  SysExPacket mSysExScratch;
};

}  // namespace fx
