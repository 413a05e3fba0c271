/*
 * Writes a 32-bit float WAV file whose header is sized up front from the frame count, then appends
 * interleaved little-endian samples. Begin must succeed before Write, and Write refuses frames
 * beyond that count. TestMix generates a repeatable 120 BPM mix of kick, bass, chord pad and noise
 * hat block by block, and MakeTestMix renders one whole into per-channel vectors.
 */
#include <aaxhost/Wav.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace aaxhost {

namespace {
// Little-endian: 0x01020304 goes out as 04 03 02 01.
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
}  // namespace

bool WavFloatWriter::Begin(FILE* f, int channels, int sampleRate, uint64_t frames) {
  if (!f || channels < 1 || channels > 0xFFFF || sampleRate <= 0 || !Fits(frames, channels)) return false;
  const uint16_t nch = uint16_t(channels);
  // E.g. 44100 frames of stereo: 44100 x 2 x 4 = 352800 data bytes, a RIFF size of 352836.
  const uint64_t dataBytes = frames * nch * 4;
  std::vector<uint8_t> b;
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  Put32(b, uint32_t(36 + dataBytes));
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(b, 16);
  Put16(b, 3);  // IEEE float
  Put16(b, nch);
  Put32(b, uint32_t(sampleRate));
  Put32(b, uint32_t(sampleRate) * nch * 4);
  Put16(b, uint16_t(nch * 4));
  Put16(b, 32);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put32(b, uint32_t(dataBytes));
  if (std::fwrite(b.data(), 1, b.size(), f) != b.size()) return false;
  mFile = f;
  mChannels = channels;
  mFrames = frames;
  mWritten = 0;
  return true;
}

bool WavFloatWriter::Write(const float* const* channels, size_t n) {
  // The header's count is a limit: n beyond the frames left is refused before anything is written.
  if (!mFile || n > mFrames - mWritten) return false;
  mBytes.clear();
  for (size_t i = 0; i < n; ++i) {
    for (int c = 0; c < mChannels; ++c) {
      uint32_t bits;
      // The float's bits are copied, not converted, so the file holds the IEEE value little-endian
      // whatever the host's byte order.
      std::memcpy(&bits, &channels[c][i], 4);
      Put32(mBytes, bits);
    }
  }
  if (std::fwrite(mBytes.data(), 1, mBytes.size(), mFile) != mBytes.size()) return false;
  mWritten += n;
  return true;
}

TestMix::TestMix(int sampleRate, int channels) : mSampleRate(sampleRate), mChannels(std::max(channels, 1)) {}

void TestMix::Next(float* const* out, size_t n) {
  const double pi = 3.14159265358979323846;
  const double beat = 0.5;  // 120 BPM
  const double chord[3] = {220.0, 277.18, 329.63};
  for (size_t k = 0; k < n; ++k) {
    // Time comes from the absolute position, so splitting a render into blocks of any length gives
    // the same samples.
    const double t = double(mPosition + k) / mSampleRate;
    const double inBeat = std::fmod(t, beat);
    // Kick: a falling sine with a fast decay on every beat.
    const double kick = 0.8 * std::sin(2 * pi * (50.0 + 80.0 * std::exp(-inBeat * 30.0)) * inBeat) * std::exp(-inBeat * 8.0);
    // Bass on the off-beats, chords swelling over four bars.
    const int bar = int(t / (4 * beat));
    // A bar is 2 s: even bars play 55 Hz, odd ones 73.42 Hz.
    const double bassF = (bar % 2 == 0) ? 55.0 : 73.42;
    const double bass = 0.3 * std::sin(2 * pi * bassF * t) * (inBeat > 0.25 ? 1.0 : 0.4);
    double pad = 0.0;
    for (double f : chord) pad += std::sin(2 * pi * f * t + f);
    pad *= 0.08 * (0.6 + 0.4 * std::sin(2 * pi * t / 8.0));
    mNoise = mNoise * 1664525u + 1013904223u;
    // Read as signed and divided by 2^31, the noise lies in [-1, 1).
    const double white = double(int32_t(mNoise)) / 2147483648.0;
    // The hat sounds for the first 30 ms of each 0.25 s half-beat.
    const double hat = std::fmod(t, beat / 2) < 0.03 ? 0.15 * white : 0.0;
    const double mid = kick + bass + pad;
    out[0][k] = float(mid + hat);
    // Channels past the second are left as the caller filled them.
    if (mChannels > 1) out[1][k] = float(mid - 0.5 * hat + 0.05 * std::sin(2 * pi * 440.0 * t) * (bar % 4 == 3));
  }
  mPosition += n;
}

std::vector<std::vector<float>> MakeTestMix(int sampleRate, double seconds, int channels) {
  // Negative seconds give no frame; the count is truncated, e.g. 0.5 s at 44100 Hz gives 22050.
  const size_t n = size_t(std::max(0.0, seconds) * sampleRate);
  TestMix mix(sampleRate, channels);
  std::vector<std::vector<float>> out(size_t(mix.Channels()), std::vector<float>(n, 0.0f));
  std::vector<float*> ptrs;
  for (auto& ch : out) ptrs.push_back(ch.data());
  mix.Next(ptrs.data(), n);
  return out;
}

}  // namespace aaxhost
