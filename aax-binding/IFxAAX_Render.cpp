// The render call: one host render record becomes one call of the plug-in's block processing (or the
// bypass pass-through) on the processing frame. Runs on the host's render thread: no lock another thread
// holds, no allocation once the block size is reached, nothing that waits.
#include <algorithm>
#include <cmath>

#include <aax/AAX_MIDI.h>

#include "IFxAAX.h"
#include "PluginType.h"

namespace fx {

namespace {
// A block length beyond this is no host's block; nothing is rendered rather than scratch memory claimed.
constexpr int32_t kMaxRenderFrames = 1 << 20;
}  // namespace

void IFxAAX::ReadTransport(AAX_ITransport* transport) {
  TransportInfo t;  // tempo 120, positions -1, 4/4, stopped, not looping
  if (transport) {
    double tempo = 0.0;
    if (transport->GetCurrentTempo(&tempo) == AAX_SUCCESS) t.mTempo = tempo;
    bool playing = false;
    if (transport->IsTransportPlaying(&playing) == AAX_SUCCESS) t.mRunning = playing;
    int32_t num = 4, den = 4;
    if (transport->GetCurrentMeter(&num, &den) == AAX_SUCCESS) {
      t.mNumerator = num;
      t.mDenominator = den;
    }
    int64_t ticks = 0;
    if (transport->GetCurrentTickPosition(&ticks) == AAX_SUCCESS)
      t.mPPQPos = std::max(0.0, double(ticks) / double(kAAX_TicksPerQuarterNote));
    int64_t sample = 0;
    if (transport->GetCurrentNativeSampleLocation(&sample) == AAX_SUCCESS) t.mSamplePos = double(sample);
    bool looping = false;
    int64_t loopStart = 0, loopEnd = 0;
    if (transport->GetCurrentLoopPosition(&looping, &loopStart, &loopEnd) == AAX_SUCCESS) {
      t.mLooping = looping;
      t.mCycleStart = double(loopStart) / double(kAAX_TicksPerQuarterNote);
      t.mCycleEnd = double(loopEnd) / double(kAAX_TicksPerQuarterNote);
    }
  }
  Transport() = t;
}

void IFxAAX::SendMidiOut(IFxAAXRenderFields& fields) {
  AAX_IMIDINode* node = fields.mOutputNode;
  if (!node) return;
  const bool any = !mMidiOut.IsEmpty();
  for (int32_t i = 0; i < mMidiOut.Size(); ++i) {
    const MidiMessage& m = mMidiOut.At(i);
    AAX_CMidiPacket packet;
    packet.mTimestamp = uint32_t(std::max(m.offset, 0));
    packet.mLength = 3;
    packet.mData[0] = m.status;
    packet.mData[1] = m.data1;
    packet.mData[2] = m.data2;
    packet.mIsImmediate = true;
    node->PostMIDIPacket(&packet);
  }
  if (any) mMidiOut.Clear();

  while (mSysExFromUIQueue.Pop(mSysExScratch)) {
    const int size = std::clamp<int>(mSysExScratch.size, 0, int(sizeof mSysExScratch.data));
    for (int at = 0; at < size; at += 4) {
      AAX_CMidiPacket packet;
      packet.mTimestamp = uint32_t(std::max(mSysExScratch.offset, 0));
      packet.mLength = uint32_t(std::min(4, size - at));
      for (uint32_t b = 0; b < packet.mLength; ++b) packet.mData[b] = mSysExScratch.data[at + int(b)];
      packet.mIsImmediate = true;
      node->PostMIDIPacket(&packet);
    }
  }
}

void IFxAAX::Render(IFxAAXRenderFields* fields, const SyncedParamChangeList&, int64_t) {
  if (!fields) return;
  IFxAAXRenderFields& f = *fields;

  const bool bypass = mBypassParam && mBypassParam->GetValue();

  int inChannels = NChannels(kBusInput), outChannels = NChannels(kBusOutput);
  if (mController) {
    AAX_EStemFormat in = AAX_eStemFormat_None, out = AAX_eStemFormat_None;
    if (mController->GetInputStemFormat(&in) == AAX_SUCCESS) inChannels = AAX_STEM_FORMAT_CHANNEL_COUNT(in);
    if (mController->GetOutputStemFormat(&out) == AAX_SUCCESS) outChannels = AAX_STEM_FORMAT_CHANNEL_COUNT(out);
  }
  inChannels = std::clamp(inChannels, 0, NChannels(kBusInput));
  outChannels = std::clamp(outChannels, 0, NChannels(kBusOutput));

  if (HasMidiInput() && f.mInputNode) {
    if (AAX_CMidiStream* stream = f.mInputNode->GetNodeBuffer(); stream && stream->mBuffer) {
      for (uint32_t i = 0; i < stream->mBufferSize; ++i) {
        const AAX_CMidiPacket& p = stream->mBuffer[i];
        MidiMessage m;
        m.offset = int32_t(std::min<uint32_t>(p.mTimestamp, INT32_MAX));
        m.status = p.mData[0];
        m.data1 = p.mData[1];
        m.data2 = p.mData[2];
        ReceiveMidiMessage(m);
        mMidiToUIQueue.Push(m);
      }
    }
  }

  mTransport = f.mTransportNode ? f.mTransportNode->GetTransport() : nullptr;

  if (!f.mBlockLength) return;
  const int32_t nFrames = *f.mBlockLength;
  if (nFrames <= 0 || nFrames > kMaxRenderFrames) return;
  if (GetBlockSize() < nFrames) {
    ChangeBlockSize(nFrames);
    ResetProcessing();
  }

  if (GetPluginType() != kPluginInstrument) {
    ConnectChannels(kBusInput, 0, inChannels, true);
    ConnectChannels(kBusInput, inChannels, NChannels(kBusInput) - inChannels, false);
    const int32_t k = f.mSideChainIndex ? *f.mSideChainIndex : 0;
    if (MostBuses(kBusInput) > 1 && k > 0 && k < inChannels + 1 && mSideChainChannel > 0 &&
        mSideChainChannel < NChannels(kBusInput) && f.mInputs) {
      ConnectChannels(kBusInput, mSideChainChannel, 1, true);
      BindHostFloatBuffers(kBusInput, 0, inChannels, f.mInputs, nFrames);
      BindHostFloatBuffers(kBusInput, mSideChainChannel, 1, f.mInputs + k, nFrames);
    } else {
      BindHostFloatBuffers(kBusInput, 0, inChannels, f.mInputs, nFrames);
    }
  }

  ConnectChannels(kBusOutput, 0, NChannels(kBusOutput), true);
  if (MostBuses(kBusOutput) == 1) ConnectChannels(kBusOutput, outChannels, NChannels(kBusOutput) - outChannels, false);
  BindHostFloatBuffers(kBusOutput, 0, NChannels(kBusOutput), f.mOutputs, nFrames);

  if (bypass || IsBypassed()) {
    PassThroughFloat(nFrames);
  } else {
    ReadTransport(mTransport);
    MidiMessage m;
    while (mMidiFromUIQueue.Pop(m)) ReceiveMidiMessage(m);
    ProcessFloatBuffers(nFrames);
  }

  if (HasMidiOutput() && f.mOutputNode) SendMidiOut(f);
}

}  // namespace fx
