#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "IFxAPIBase.h"
#include "IFxProcessor.h"

namespace fx {

// The smallest host binding: what a real binding does for its host, driven by plain calls instead. A test
// (or a plain command-line host) builds a plug-in on it from its PluginSetup, sets sample rate, block size,
// connections and host name, pushes 32-bit or 64-bit blocks, pumps the 50 ms tick and saves and restores
// state. Plug-in classes derive from it until the real bindings exist.
//
// Threads as in a host: construction, set-up, the tick and state on one thread (the "user-interface"
// thread); the Process calls on the audio thread. Processing allocates nothing once the block size is set.
class MiniHostBinding : public IFxAPIBase, public IFxProcessor {
 public:
  explicit MiniHostBinding(const PluginSetup& setup, PluginApi api = kApiAPP, bool startTimer = true);
  ~MiniHostBinding() override;

  // ---- Host set-up ----
  // Sample rate and block size, then ResetProcessing(), as a host does before it starts the audio. False,
  // and nothing changed, for a rate the plug-in does not take (as the other bindings refuse it).
  bool Prepare(double sampleRate, int blockSize);
  void SetBlockSize(int blockSize);
  // The first nInputs input and nOutputs output channels are connected, the others not.
  void SetConnections(int nInputs, int nOutputs);
  void SetHostName(const char* name, int version = 0) { IdentifyHost(name, version); }

  // ---- Audio thread ----
  // inputs and outputs hold one buffer per connected channel, in channel order. A block longer than the
  // prepared block size first grows the buffers (and resets processing), up to the frame's largest prepared
  // size; a longer one runs in pieces of that size. Bypassed, the inputs pass through delayed by the latency.
  void ProcessFloat(const float* const* inputs, float* const* outputs, int nFrames);
  void ProcessDouble(const double* const* inputs, double* const* outputs, int nFrames);
  // Host automation inside the next block: stored and announced to the processing side only.
  void SetParamFromHostInBlock(int paramIdx, double normalized, int sampleOffset);

  // ---- User-interface thread ----
  // Host automation outside processing: stored, announced and queued for the editor.
  void SetParamFromHost(int paramIdx, double normalized);
  double ParamNormalized(int paramIdx) const;
  // Runs one user-interface tick now, as the 50 ms timer would.
  void PumpTick() { TimerTick(); }
  bool SaveState(std::vector<uint8_t>& out);
  // False, and nothing changed, when the plug-in cannot read the data.
  bool RestoreState(const uint8_t* data, size_t size);
  bool RestoreState(const std::vector<uint8_t>& data) { return RestoreState(data.data(), data.size()); }

  // MIDI the plug-in sent during processing goes to the editor through the tick.
  bool EmitMidiMessage(const MidiMessage& message) override;
  int EmittedMidiCount() const { return mEmittedMidi.load(std::memory_order_relaxed); }

 private:
  // Hands the editor's MIDI and SysEx to the plug-in at the start of a block.
  void DeliverEditorEvents();
  // Grows the buffers for a block longer than the prepared size (up to the largest prepared size).
  void EnsureBlockSize(int nFrames);

  std::atomic<int> mEmittedMidi{0};  // counted on the audio thread, read anywhere
};

}  // namespace fx
