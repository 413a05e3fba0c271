// Channel slots, the conversion between the hosts' 32-bit buffers and the frame's double buffers, the
// bypass pass-through and the block-size set-up.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "DenormalGuard.h"
#include "IFxProcessor.h"

namespace fx {

int IFxProcessor::NChannels(int direction) const {
  return ValidDirection(direction) ? mChannelSlots[direction].GetSize() : 0;
}

double** IFxProcessor::ChannelPointers(int direction) const {
  return ValidDirection(direction) ? mChannelPointers[direction] : nullptr;
}

ChannelSlot* IFxProcessor::Slot(int direction, int channel) const {
  return ValidDirection(direction) ? mChannelSlots[direction].Get(channel) : nullptr;
}

void IFxProcessor::ConnectChannels(int direction, int first, int count, bool connected) {
  const int end = std::min<int64_t>(int64_t(first) + std::max(count, 0), NChannels(direction));
  for (int i = std::max(first, 0); i < end; ++i) {
    ChannelSlot* slot = Slot(direction, i);
    slot->mConnected = connected ? 1 : 0;
    // A host buffer belongs to one block; forgetting it here means a channel that is connected again but
    // not bound again is never converted into the previous block's (possibly freed) host buffer.
    slot->mHostBuffer = nullptr;
    if (!connected) *slot->mPointerEntry = slot->Scratch();
  }
}

int IFxProcessor::ConnectedChannelCount(int direction) const {
  int n = 0;
  for (int i = 0; i < NChannels(direction); ++i) n += Slot(direction, i)->mConnected ? 1 : 0;
  return n;
}

bool IFxProcessor::IsChannelConnected(int direction, int channel) const {
  const ChannelSlot* slot = Slot(direction, channel);
  return slot && slot->mConnected;
}

void IFxProcessor::BindHostBuffers(int direction, int first, int count, double* const* data, int start) {
  if (!data) return;
  const int end = std::min<int64_t>(int64_t(first) + std::max(count, 0), NChannels(direction));
  int next = 0;
  for (int i = std::max(first, 0); i < end; ++i) {
    ChannelSlot* slot = Slot(direction, i);
    if (!slot->mConnected) continue;
    // A channel the host gave no buffer for is read as silence or written to scratch, as on the float road,
    // so the plug-in never sees a null channel.
    double* host = data[next++];
    if (host) {
      host += start;
    } else {
      host = slot->Scratch();
      if (direction == kBusInput && host) std::fill_n(host, slot->ScratchFrames(), 0.0);
    }
    *slot->mPointerEntry = host;
    slot->mHostBuffer = nullptr;
  }
}

void IFxProcessor::BindHostFloatBuffers(int direction, int first, int count, float* const* data, int nFrames,
                                        int start) {
  const int end = std::min<int64_t>(int64_t(first) + std::max(count, 0), NChannels(direction));
  if (std::max(first, 0) >= end) return;
  // A host may hand over more samples than it announced when it prepared us; grow rather than overrun.
  const bool fits = ReserveFrames(nFrames);
  int next = 0;
  for (int i = std::max(first, 0); i < end; ++i) {
    ChannelSlot* slot = Slot(direction, i);
    if (!slot->mConnected) continue;
    double* scratch = slot->Scratch();
    *slot->mPointerEntry = scratch;
    if (direction == kBusOutput) {
      float* host = data ? data[next++] : nullptr;
      slot->mHostBuffer = host ? host + start : nullptr;
    } else if (nFrames > 0) {
      const float* host = data ? data[next++] : nullptr;
      const float* in = host ? host + start : nullptr;
      if (!fits || !scratch) continue;
      if (in) {
        for (int s = 0; s < nFrames; ++s) scratch[s] = double(in[s]);
      } else {
        std::fill_n(scratch, nFrames, 0.0);
      }
    }
  }
}

void IFxProcessor::ProcessDoubleBuffers(int nFrames) {
  if (!ReserveFrames(nFrames)) {
    SilenceOutputs(nFrames, false);
    return;
  }
  DenormalGuard denormals;
  ProcessBlock(mChannelPointers[kBusInput], mChannelPointers[kBusOutput], nFrames);
}

void IFxProcessor::ProcessFloatBuffers(int nFrames) {
  if (!ReserveFrames(nFrames)) {
    SilenceOutputs(nFrames, true);
    return;
  }
  {
    DenormalGuard denormals;
    ProcessBlock(mChannelPointers[kBusInput], mChannelPointers[kBusOutput], nFrames);
  }
  ConvertOutputs(nFrames, false);
}

void IFxProcessor::ProcessFloatBuffersAdding(int nFrames) {
  if (!ReserveFrames(nFrames)) return;  // adding nothing leaves the host's buffers as they are
  {
    DenormalGuard denormals;
    ProcessBlock(mChannelPointers[kBusInput], mChannelPointers[kBusOutput], nFrames);
  }
  ConvertOutputs(nFrames, true);
}

void IFxProcessor::BypassBuffers(int nFrames) {
  if (!ReserveFrames(nFrames)) {
    SilenceOutputs(nFrames, false);
    return;
  }
  double** inputs = mChannelPointers[kBusInput];
  double** outputs = mChannelPointers[kBusOutput];
  if (GetLatency() != 0 && mLatencyDelay && mLatencyDelay->Length() > 0) {
    mLatencyDelay->Process(inputs, outputs, nFrames);
    // Outputs without a delayed input get silence, as on the undelayed road.
    const int delayed = std::min(mLatencyDelay->InputChannels(), mLatencyDelay->OutputChannels());
    for (int i = delayed; i < NChannels(kBusOutput); ++i) {
      if (outputs[i] && nFrames > 0) std::fill_n(outputs[i], nFrames, 0.0);
    }
    return;
  }
  IFxProcessor::ProcessBlock(inputs, outputs, nFrames);
}

void IFxProcessor::PassThroughFloat(int nFrames) {
  if (!ReserveFrames(nFrames)) {
    SilenceOutputs(nFrames, true);
    return;
  }
  BypassBuffers(nFrames);
  ConvertOutputs(nFrames, false);
}

void IFxProcessor::ConvertOutputs(int nFrames, bool adding) {
  if (nFrames <= 0) return;
  for (int i = 0; i < NChannels(kBusOutput); ++i) {
    ChannelSlot* slot = Slot(kBusOutput, i);
    float* host = slot->mHostBuffer;
    const double* src = *slot->mPointerEntry;
    if (!slot->mConnected || !host || !src) continue;
    if (adding) {
      for (int s = 0; s < nFrames; ++s) host[s] += float(src[s]);
    } else {
      for (int s = 0; s < nFrames; ++s) host[s] = float(src[s]);
    }
  }
}

void IFxProcessor::SilenceOutputs(int nFrames, bool floatRoad) {
  if (nFrames <= 0) return;
  for (int i = 0; i < NChannels(kBusOutput); ++i) {
    ChannelSlot* slot = Slot(kBusOutput, i);
    if (!slot->mConnected) continue;
    if (floatRoad) {
      if (slot->mHostBuffer) std::fill_n(slot->mHostBuffer, nFrames, 0.0f);
    } else if (double* out = *slot->mPointerEntry; out && out != slot->Scratch()) {
      // Only a host buffer is known to hold nFrames samples; the scratch buffer is the one that could not.
      std::fill_n(out, nFrames, 0.0);
    }
  }
}

bool IFxProcessor::ReserveFrames(int nFrames) {
  if (nFrames <= mBlockSize) return true;
  ChangeBlockSize(nFrames);
  return nFrames <= mBlockSize;
}

void IFxProcessor::ChangeBlockSize(int nFrames) {
  nFrames = PreparedFrames(nFrames);
  if (nFrames == mBlockSize) return;
  const int64_t bytes = int64_t(nFrames) * int64_t(sizeof(double));
  // The block size is what every scratch buffer is known to hold, so a buffer that could not grow limits
  // it and the next block asks again instead of running past the smaller buffer.
  int held = nFrames;
  for (int dir = 0; dir < kNumBusDirections; ++dir) {
    for (int i = 0; i < NChannels(dir); ++i) {
      ChannelSlot* slot = Slot(dir, i);
      double* before = slot->Scratch();
      if (bytes <= INT32_MAX) slot->mScratch.Resize(int32_t(bytes));
      double* after = slot->Scratch();
      held = std::min(held, slot->ScratchFrames());
      if (after && slot->ScratchFrames() > 0) {
        std::fill_n(after, slot->ScratchFrames(), 0.0);
      }
      // The pointer entry may point at the scratch buffer, which may just have moved.
      double*& entry = *slot->mPointerEntry;
      if (!slot->mConnected || entry == nullptr || entry == before) entry = after;
    }
  }
  mBlockSize = held;
}

void IFxProcessor::ClearScratchBuffers() {
  for (int dir = 0; dir < kNumBusDirections; ++dir) {
    for (int i = 0; i < NChannels(dir); ++i) {
      ChannelSlot* slot = Slot(dir, i);
      const int n = std::min(mBlockSize, slot->ScratchFrames());
      if (n > 0) std::fill_n(slot->Scratch(), n, 0.0);
    }
  }
}

void IFxProcessor::MakeLatencyDelay() {
  const int nIn = NChannels(kBusInput);
  if (nIn < 1) return;
  auto* delay = new (std::nothrow) LatencyDelay(nIn, NChannels(kBusOutput));
  if (!delay) return;
  delay->SetLength(GetLatency());
  delete mLatencyDelay;
  mLatencyDelay = delay;
}

}  // namespace fx
