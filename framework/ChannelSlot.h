#pragma once

#include "GrowBuffer.h"
#include "GrowString.h"

namespace fx {

// One channel of one direction of the processing frame: where the plug-in finds its samples this block.
// On the 64-bit road the pointer entry points at the host's buffer; on the 32-bit road, and whenever the
// channel is not connected, at the channel's own double scratch buffer.
struct ChannelSlot {
  explicit ChannelSlot(double** pointerEntry)
      : mPointerEntry(pointerEntry), mScratch(GrowBuffer::kPageGranularity) {}
  ChannelSlot(const ChannelSlot&) = delete;
  ChannelSlot& operator=(const ChannelSlot&) = delete;

  double* Scratch() const { return static_cast<double*>(mScratch.Get()); }
  int ScratchFrames() const { return mScratch.GetSize() / int(sizeof(double)); }

  int mConnected = 0;
  double** mPointerEntry;          // this channel's entry in the direction's channel pointer array
  float* mHostBuffer = nullptr;    // 32-bit output road: where the converted samples go
  GrowBuffer mScratch;             // doubles, block size long
  GrowString mLabel;
};

}  // namespace fx
