#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <string_view>

#include "BusDirection.h"
#include "ChannelLayout.h"
#include "ChannelSlot.h"
#include "GrowString.h"
#include "LatencyDelay.h"
#include "MidiMessage.h"
#include "OwnedPtrList.h"
#include "PluginSetup.h"
#include "PluginType.h"
#include "SampleRateRange.h"
#include "SysExMessage.h"
#include "TransportInfo.h"

namespace fx {

// The audio side of every host binding: the channel layouts the plug-in accepts, one slot per channel
// through which host buffers reach ProcessBlock as double precision, the bypass pass-through delayed by
// the latency, and the host's transport.
//
// Threads: everything except construction runs on the host's audio thread. The bypass and offline flags,
// the latency, the tail length and the sample rate are also read or written by other threads and are
// atomics. Once the block size and latency are set, processing allocates nothing; a host block longer
// than the prepared block size grows the scratch buffers first rather than overrun them, up to
// kMaxPreparedFrames, and the bindings run longer host blocks in pieces.
class IFxProcessor {
 public:
  // The largest block the frame and the plug-in prepare buffers for. A host's larger maximum block prepares
  // this many frames and longer host blocks run in pieces of it, so an instance's memory does not grow with
  // what a host announces (offline renders announce millions of frames).
  static constexpr int kMaxPreparedFrames = 8192;

  explicit IFxProcessor(const PluginSetup& setup);
  IFxProcessor(const IFxProcessor&) = delete;
  IFxProcessor& operator=(const IFxProcessor&) = delete;
  virtual ~IFxProcessor();

  // ---- Hooks, overridden by the plug-in class and the bindings ----
  // inputs and outputs have one entry per channel slot. The default copies input i to output i where both
  // exist and zeros the other outputs.
  virtual void ProcessBlock(double** inputs, double** outputs, int nFrames);
  // The default passes the message on (MIDI thru).
  virtual void ReceiveMidiMessage(const MidiMessage& message);
  virtual void ReceiveSysExMessage(const SysExMessage& message) {}
  virtual void ResetProcessing() {}
  virtual void ActivationChanged(bool active) {}
  // Each binding sends MIDI to its host in its own way.
  virtual bool EmitMidiMessage(const MidiMessage& message) = 0;
  // Emits every message in order, also after one was refused; true only when all went out.
  virtual bool EmitMidiMessages(std::span<const MidiMessage> messages);
  virtual bool EmitSysExMessage(const SysExMessage& message) { return false; }
  virtual void MakeBusName(int direction, int busIndex, int busCount, GrowString& name) const;
  // Stores the latency and resizes the bypass delay to it. Bindings override this to tell the host too.
  virtual void ChangeLatency(int samples);
  virtual void ChangeTailLength(int samples) { mTailLength.store(samples, std::memory_order_relaxed); }

  // ---- Channel layouts ----
  // Parses a layout text such as "1-1 2-2" (alternatives split at blanks, input and output side at "-",
  // buses at "."; "*" is a wildcard bus, "0" a side without buses), appends one layout per alternative
  // and returns their number. The maxima are the largest channel totals and bus counts, never below 0.
  // Throws std::bad_alloc when memory runs out, with the layouts appended so far left in the list.
  static int ParseChannelLayouts(const char* text, OwnedPtrList<ChannelLayout>& layouts, int& maxInputChannels,
                                 int& maxOutputChannels, int& maxInputBuses, int& maxOutputBuses);
  // Reads the buses of one side of one alternative into layout.
  static void ParseBusList(int direction, std::string_view side, ChannelLayout& layout, int& busCount,
                           int& channelTotal);

  int NChannelLayouts() const { return mChannelLayouts.GetSize(); }
  const ChannelLayout* GetChannelLayout(int index) const { return mChannelLayouts.Get(index); }
  // The largest number of buses of a direction over all layouts; layoutIndex receives the layout that has
  // it (the last one among equals).
  int MostBuses(int direction, int* layoutIndex = nullptr) const;
  // The largest channel count a bus position has over all layouts; -1 when the first layout has a wildcard
  // bus in that direction, 0 for a position no layout has.
  int MostChannelsOnBus(int direction, int busIndex) const;
  // The first layout whose buses have exactly these channel counts, -1 when none does.
  int FindChannelLayout(std::span<const int> inputChannelCounts, std::span<const int> outputChannelCounts) const;
  // Whether some layout has these channel totals; a negative total matches any.
  bool HasChannelTotals(int inputTotal, int outputTotal) const;

  // ---- Channels and buffers (ranges are cut at the channel slots of the direction) ----
  int NChannels(int direction) const;
  double** ChannelPointers(int direction) const;
  void ConnectChannels(int direction, int first, int count, bool connected);
  int ConnectedChannelCount(int direction) const;
  bool IsChannelConnected(int direction, int channel) const;
  // 64-bit road: connected channels of the range take the next pointers of data, in order, from frame
  // `start` of each (the piece of a longer host block); a null one reads silence or is written nowhere.
  void BindHostBuffers(int direction, int first, int count, double* const* data, int start = 0);
  // 32-bit road: inputs are converted into the scratch buffers, outputs remember the host buffer that
  // receives the converted result after processing; nFrames from frame `start` of each host buffer.
  void BindHostFloatBuffers(int direction, int first, int count, float* const* data, int nFrames, int start = 0);

  void ProcessDoubleBuffers(int nFrames);
  void ProcessFloatBuffers(int nFrames);
  void ProcessFloatBuffersAdding(int nFrames);
  // Inputs to outputs, delayed by the latency when a delay line exists.
  void BypassBuffers(int nFrames);
  void PassThroughFloat(int nFrames);

  // Resizes every scratch buffer to nFrames zeros (at most kMaxPreparedFrames) when the size changes.
  void ChangeBlockSize(int nFrames);
  // The block size a host's maximum of nFrames prepares.
  static int PreparedFrames(int nFrames) { return nFrames < 0 ? 0 : nFrames < kMaxPreparedFrames ? nFrames : kMaxPreparedFrames; }
  void ClearScratchBuffers();
  void MakeLatencyDelay();

  // ---- Helpers for plug-in code ----
  double SamplesPerBeat() const;
  void SetChannelLabel(int direction, int channel, const char* format, bool zeroBased);
  const char* ChannelLabel(int direction, int channel) const;
  // The audio-unit component type the plug-in type stands for ('aufx', 'aumf', 'aumu', 'aumi').
  int32_t ComponentTypeCode() const;

  // ---- State ----
  int GetPluginType() const { return mPluginType; }
  bool HasMidiInput() const { return mMidiIn; }
  bool HasMidiOutput() const { return mMidiOut; }
  bool HasMPE() const { return mMPE; }
  int GetLatency() const { return mLatency.load(std::memory_order_relaxed); }
  int GetTailLength() const { return mTailLength.load(std::memory_order_relaxed); }
  double GetSampleRate() const { return mSampleRate.load(std::memory_order_relaxed); }
  // Every binding sets the host's rate here and nowhere else, so each refuses the same rates (see
  // SampleRateRange.h): false, and the rate kept, for one the plug-in does not take.
  bool SetSampleRate(double sampleRate) {
    if (!IsAcceptedSampleRate(sampleRate)) return false;
    mSampleRate.store(sampleRate, std::memory_order_relaxed);
    return true;
  }
  int GetBlockSize() const { return mBlockSize; }
  bool IsBypassed() const { return mBypassed.load(std::memory_order_relaxed); }
  void SetBypassed(bool bypassed) { mBypassed.store(bypassed, std::memory_order_relaxed); }
  bool IsRenderingOffline() const { return mRenderingOffline.load(std::memory_order_relaxed); }
  void SetRenderingOffline(bool offline) { mRenderingOffline.store(offline, std::memory_order_relaxed); }
  const LatencyDelay* GetLatencyDelay() const { return mLatencyDelay; }
  TransportInfo& Transport() { return mTransport; }
  const TransportInfo& Transport() const { return mTransport; }

 protected:
  int mPluginType;
  bool mMidiIn;
  bool mMidiOut;
  bool mMPE;
  std::atomic<int> mLatency;
  std::atomic<double> mSampleRate{48000.0};
  int mBlockSize = 0;
  std::atomic<int> mTailLength{0};
  std::atomic<bool> mBypassed{false};
  std::atomic<bool> mRenderingOffline{false};
  OwnedPtrList<ChannelLayout> mChannelLayouts;
  double** mChannelPointers[kNumBusDirections] = {nullptr, nullptr};
  OwnedPtrList<ChannelSlot> mChannelSlots[kNumBusDirections];
  LatencyDelay* mLatencyDelay = nullptr;
  TransportInfo mTransport;

 private:
  static bool ValidDirection(int direction) { return direction == kBusInput || direction == kBusOutput; }
  ChannelSlot* Slot(int direction, int channel) const;
  // Makes sure every scratch buffer holds nFrames samples; false when they cannot grow that far.
  bool ReserveFrames(int nFrames);
  // Zeros the outputs of a block that cannot be processed.
  void SilenceOutputs(int nFrames, bool floatRoad);
  void ConvertOutputs(int nFrames, bool adding);
};

}  // namespace fx
