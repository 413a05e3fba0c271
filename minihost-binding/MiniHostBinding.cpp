/*
 * Drives the plug-in's processor through direct calls, the way a host binding would. Set-up
 * changes the block size and resets processing. Each Process call first grows the buffers if
 * needed and hands over the editor's queued MIDI and SysEx, then binds the host's buffers piece by
 * piece and either processes or bypasses each piece. State passes through a StateChunk in both
 * directions.
 */
#include "MiniHostBinding.h"

#include <algorithm>

#include "DenormalGuard.h"

namespace fx {

MiniHostBinding::MiniHostBinding(const PluginSetup& setup, PluginApi api, bool startTimer)
    : IFxAPIBase(setup, api), IFxProcessor(setup) {
  // As the AAX binding does: a delay line for the bypass from the start, and a default block size.
  MakeLatencyDelay();
  ChangeBlockSize(512);
  // The timer is optional so that a caller that ticks through PumpTick can run without one.
  if (startTimer) StartQueueTimer();
}

// The tick must be gone before anything it reaches; the base classes' destructors run too late for that.
MiniHostBinding::~MiniHostBinding() { StopQueueTimer(); }

bool MiniHostBinding::Prepare(double sampleRate, int blockSize) {
  // A refused rate returns before the block size is touched.
  if (!SetSampleRate(sampleRate)) return false;
  if (blockSize > 0) ChangeBlockSize(blockSize);
  ResetProcessing();
  return true;
}

void MiniHostBinding::SetBlockSize(int blockSize) {
  // Compares what PreparedFrames makes of the request with the current size, so a request that
  // maps to the current size does not reset processing.
  if (blockSize <= 0 || PreparedFrames(blockSize) == GetBlockSize()) return;
  ChangeBlockSize(blockSize);
  ResetProcessing();
}

void MiniHostBinding::SetConnections(int nInputs, int nOutputs) {
  const int counts[kNumBusDirections] = {nInputs, nOutputs};
  for (int dir = kBusInput; dir <= kBusOutput; ++dir) {
    // A negative count connects nothing.
    const int n = counts[dir] < 0 ? 0 : counts[dir];
    // Disconnects every channel of the direction first, so channels beyond the new count do not
    // stay connected from an earlier call.
    ConnectChannels(dir, 0, NChannels(dir), false);
    ConnectChannels(dir, 0, n, true);
  }
}

void MiniHostBinding::EnsureBlockSize(int nFrames) {
  // Only grows: a shorter block runs in the larger buffers as they are.
  if (PreparedFrames(nFrames) <= GetBlockSize()) return;
  ChangeBlockSize(nFrames);
  ResetProcessing();
}

void MiniHostBinding::DeliverEditorEvents() {
  MidiMessage midi;
  while (mMidiFromUIQueue.Pop(midi)) ReceiveMidiMessage(midi);
  // Packets are half a kilobyte; this one lives with the object, not on the audio thread's stack.
  while (mSysExFromUIQueue.Pop(mSysExScratch)) {
    SysExMessage msg;
    msg.offset = mSysExScratch.offset;
    // Clamps the size into 0..SysExPacket::kMaxSize; a negative size gives an empty message.
    msg.size = mSysExScratch.size < 0 ? 0 : mSysExScratch.size > SysExPacket::kMaxSize ? SysExPacket::kMaxSize : mSysExScratch.size;
    msg.data = mSysExScratch.data;
    ReceiveSysExMessage(msg);
  }
}

void MiniHostBinding::ProcessFloat(const float* const* inputs, float* const* outputs, int nFrames) {
  if (nFrames <= 0) return;
  DenormalGuard denormals;
  EnsureBlockSize(nFrames);
  DeliverEditorEvents();
  // With a block size of 512 and 1200 frames, the pieces are 512, 512 and 176 frames, each bound
  // at offset start.
  const int piece = GetBlockSize() > 0 ? GetBlockSize() : nFrames;
  for (int start = 0; start < nFrames; start += piece) {
    const int n = std::min(piece, nFrames - start);
    // The frame only reads the input buffers.
    BindHostFloatBuffers(kBusInput, 0, NChannels(kBusInput), const_cast<float* const*>(inputs), n, start);
    BindHostFloatBuffers(kBusOutput, 0, NChannels(kBusOutput), outputs, n, start);
    // Bypass is checked per piece.
    if (IsBypassed()) {
      PassThroughFloat(n);
    } else {
      ProcessFloatBuffers(n);
    }
  }
}

void MiniHostBinding::ProcessDouble(const double* const* inputs, double* const* outputs, int nFrames) {
  if (nFrames <= 0) return;
  DenormalGuard denormals;
  EnsureBlockSize(nFrames);
  DeliverEditorEvents();
  const int piece = GetBlockSize() > 0 ? GetBlockSize() : nFrames;
  for (int start = 0; start < nFrames; start += piece) {
    const int n = std::min(piece, nFrames - start);
    BindHostBuffers(kBusInput, 0, NChannels(kBusInput), const_cast<double* const*>(inputs), start);
    BindHostBuffers(kBusOutput, 0, NChannels(kBusOutput), outputs, start);
    if (IsBypassed()) {
      BypassBuffers(n);
    } else {
      ProcessDoubleBuffers(n);
    }
  }
}

void MiniHostBinding::SetParamFromHostInBlock(int paramIdx, double normalized, int sampleOffset) {
  IParam* p = GetParam(paramIdx);
  if (!p) return;
  // The sample offset lets the processing side place the change inside the block.
  p->SetNormalized(normalized);
  OnParamValueChanged(paramIdx, kOriginHost, sampleOffset);
}

void MiniHostBinding::SetParamFromHost(int paramIdx, double normalized) {
  IParam* p = GetParam(paramIdx);
  if (!p) return;
  p->SetNormalized(normalized);
  // Passes -1 as the offset because no block is running.
  OnParamValueChanged(paramIdx, kOriginHost, -1);
  // The editor gets the plain value, not the normalized one.
  ForwardParamToUI(paramIdx, p->Value(), false);
}

double MiniHostBinding::ParamNormalized(int paramIdx) const {
  const IParam* p = GetParam(paramIdx);
  // An unknown index reads as 0.
  return p ? p->GetNormalized() : 0.0;
}

bool MiniHostBinding::SaveState(std::vector<uint8_t>& out) {
  StateChunk chunk;
  if (!WriteStateChunk(chunk)) return false;
  // Copies the bytes out, so the caller owns them after the chunk is gone.
  out.assign(chunk.Data(), chunk.Data() + chunk.Size());
  return true;
}

bool MiniHostBinding::RestoreState(const uint8_t* data, size_t size) {
  // Null data is accepted only with size 0, and the cap bounds the size before it is narrowed to
  // int32_t.
  if ((!data && size > 0) || size > size_t(kMaxStateBytes)) return false;
  StateChunk chunk;
  if (!chunk.PutBytes(data, int32_t(size))) return false;
  // A result below 1 from ReadStateChunk counts as failure.
  return ReadStateChunk(chunk, 0) >= 1;
}

bool MiniHostBinding::EmitMidiMessage(const MidiMessage& message) {
  // Counted even when Push fails on a full queue, so the count is of attempts, not of delivered
  // messages.
  mEmittedMidi.fetch_add(1, std::memory_order_relaxed);
  return mMidiToUIQueue.Push(message);
}

}  // namespace fx
