#include "LatencyDelay.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace fx {

LatencyDelay::LatencyDelay(int inputChannels, int outputChannels)
    : mBuffer(GrowBuffer::kPageGranularity),
      mInputChannels(std::max(inputChannels, 0)),
      mOutputChannels(std::max(outputChannels, 0)) {}

bool LatencyDelay::SetLength(int samples) {
  const int64_t length = std::max(samples, 0);
  const int64_t bytes = length * mInputChannels * int64_t(sizeof(double));
  bool ok = bytes <= INT32_MAX;
  if (ok) {
    mBuffer.Resize(int32_t(bytes));
    ok = mBuffer.GetSize() == bytes;
  }
  // A line shorter than length x channels would be read past its end: without room, pass undelayed.
  mLength = ok ? int(length) : 0;
  if (!ok) mBuffer.Resize(0);
  if (mBuffer.GetSize() > 0) std::memset(mBuffer.Data(), 0, size_t(mBuffer.GetSize()));
  mPosition = 0;
  return ok;
}

void LatencyDelay::Process(double* const* inputs, double* const* outputs, int nFrames) {
  if (mLength <= 0 || nFrames <= 0) return;
  auto* line = reinterpret_cast<double*>(mBuffer.Data());
  const int channels = std::min(mInputChannels, mOutputChannels);
  // Channel by channel over the whole block gives the same samples as the sample-major order, since the
  // channels' lines are independent; every channel starts from the same position.
  for (int j = 0; j < channels; ++j) {
    const double* in = inputs ? inputs[j] : nullptr;
    double* out = outputs ? outputs[j] : nullptr;
    double* ring = line + int64_t(j) * mLength;
    int pos = mPosition;
    for (int i = 0; i < nFrames; ++i) {
      const double x = in ? in[i] : 0.0;
      if (out) out[i] = ring[pos];
      ring[pos] = x;
      if (++pos == mLength) pos = 0;
    }
  }
  mPosition = int((int64_t(mPosition) + nFrames) % mLength);
}

}  // namespace fx
