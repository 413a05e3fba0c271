// The render call: one host render record becomes calls of the plug-in's block processing (or the
// bypass pass-through) on the processing frame, one per piece of at most the prepared block size. Runs on
// the host's render thread: no lock another thread holds, no allocation once the block size is reached,
// nothing that waits.
#include <algorithm>
#include <cmath>

#include <aax/AAX_Assert.h>
#include <aax/AAX_MIDI.h>

#include "IFxAAX.h"
#include "PluginType.h"

namespace fx {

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

void IFxAAX::StemChannels(int& inChannels, int& outChannels) {
  inChannels = NChannels(kBusInput);
  outChannels = NChannels(kBusOutput);
  if (mController) {
    AAX_EStemFormat in = AAX_eStemFormat_None, out = AAX_eStemFormat_None;
    if (mController->GetInputStemFormat(&in) == AAX_SUCCESS) inChannels = AAX_STEM_FORMAT_CHANNEL_COUNT(in);
    if (mController->GetOutputStemFormat(&out) == AAX_SUCCESS) outChannels = AAX_STEM_FORMAT_CHANNEL_COUNT(out);
  }
  inChannels = std::clamp(inChannels, 0, NChannels(kBusInput));
  outChannels = std::clamp(outChannels, 0, NChannels(kBusOutput));
}

void IFxAAX::Render(IFxAAXRenderFields* fields, const SyncedParamChangeList&, int64_t) {
  if (!fields) return;
  try {
    RenderBlock(*fields);
  } catch (...) {
    // Memory ran out while the plug-in prepared for a new size; it prepares again on the next block, which
    // may have the memory. This block is silence rather than whatever the outputs held, and the host hears
    // of it through its assertion report: a render call has no result to say it failed.
    AAX_CHostServices::HandleAssertFailure("IFxAAX_Render.cpp", __LINE__, "out of memory: the block is silence");
    const int32_t nFrames = fields->mBlockLength ? *fields->mBlockLength : 0;
    int inChannels = 0, outChannels = 0;
    StemChannels(inChannels, outChannels);
    if (!fields->mOutputs || nFrames <= 0) return;
    for (int c = 0; c < outChannels; ++c)
      if (float* out = fields->mOutputs[c]) std::fill_n(out, nFrames, 0.0f);
  }
}

void IFxAAX::RenderBlock(IFxAAXRenderFields& f) {
  const bool bypass = mBypassParam && mBypassParam->GetValue();

  int inChannels = 0, outChannels = 0;
  StemChannels(inChannels, outChannels);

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
  if (nFrames <= 0) return;
  if (GetBlockSize() < PreparedFrames(nFrames)) {
    ChangeBlockSize(nFrames);
    ResetProcessing();
  }

  const bool sideChain = GetPluginType() != kPluginInstrument && MostBuses(kBusInput) > 1 && f.mSideChainIndex &&
                         *f.mSideChainIndex > 0 && *f.mSideChainIndex < inChannels + 1 && mSideChainChannel > 0 &&
                         mSideChainChannel < NChannels(kBusInput) && f.mInputs;
  if (GetPluginType() != kPluginInstrument) {
    ConnectChannels(kBusInput, 0, inChannels, true);
    ConnectChannels(kBusInput, inChannels, NChannels(kBusInput) - inChannels, false);
    if (sideChain) ConnectChannels(kBusInput, mSideChainChannel, 1, true);
  }
  ConnectChannels(kBusOutput, 0, NChannels(kBusOutput), true);
  if (MostBuses(kBusOutput) == 1) ConnectChannels(kBusOutput, outChannels, NChannels(kBusOutput) - outChannels, false);

  const bool bypassed = bypass || IsBypassed();
  if (!bypassed) {
    ReadTransport(mTransport);
    MidiMessage m;
    while (mMidiFromUIQueue.Pop(m)) ReceiveMidiMessage(m);
  }
  // A block longer than the prepared size runs in pieces of that size, so no buffer is overrun or grown.
  const int piece = GetBlockSize() > 0 ? GetBlockSize() : nFrames;
  for (int start = 0; start < nFrames; start += piece) {
    const int n = std::min(piece, nFrames - start);
    if (GetPluginType() != kPluginInstrument) {
      BindHostFloatBuffers(kBusInput, 0, inChannels, f.mInputs, n, start);
      if (sideChain) BindHostFloatBuffers(kBusInput, mSideChainChannel, 1, f.mInputs + *f.mSideChainIndex, n, start);
    }
    BindHostFloatBuffers(kBusOutput, 0, NChannels(kBusOutput), f.mOutputs, n, start);
    if (bypassed)
      PassThroughFloat(n);
    else
      ProcessFloatBuffers(n);
  }

  if (HasMidiOutput() && f.mOutputNode) SendMidiOut(f);
}

}  // namespace fx
