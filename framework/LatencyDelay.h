#pragma once

#include "GrowBuffer.h"

namespace fx {

// The delay line of the bypass pass-through: while bypassed, each output carries its input delayed by the
// plug-in's latency, so switching bypass does not shift the track against the others in the host's mix.
// The delay runs on across blocks of any size.
class LatencyDelay {
 public:
  LatencyDelay(int inputChannels, int outputChannels);
  LatencyDelay(const LatencyDelay&) = delete;
  LatencyDelay& operator=(const LatencyDelay&) = delete;

  // Sets the delay and empties the line (the next `samples` outputs are zeros). A negative delay counts
  // as 0. When the line cannot hold the delay it falls back to no delay and returns false.
  bool SetLength(int samples);

  // Channel j below both channel counts: outputs[j] = inputs[j] delayed by Length() samples. inputs and
  // outputs may be the same buffers. A null input reads as silence; a null output is skipped.
  void Process(double* const* inputs, double* const* outputs, int nFrames);

  int Length() const { return mLength; }
  int Position() const { return mPosition; }
  int InputChannels() const { return mInputChannels; }
  int OutputChannels() const { return mOutputChannels; }

 private:
  GrowBuffer mBuffer;  // channel j holds the samples from j * mLength
  int mInputChannels;
  int mOutputChannels;
  int mPosition = 0;
  int mLength = 0;
};

}  // namespace fx
