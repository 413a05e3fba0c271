#pragma once
// 32-bit float WAV files, so the command's renders open in any audio editor, and the test mix it renders.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace aaxhost {

// Writes a 32-bit float WAV file of a length known in advance block by block: the header first, then the
// frames, so it needs no seeking and streams into a FIFO as well as a file.
class WavFloatWriter {
 public:
  // The largest data a WAV file's 32-bit sizes can describe.
  static constexpr uint64_t kMaxDataBytes = 0xFFFFFF00ull;
  // Whether a file of frames x channels fits.
  static bool Fits(uint64_t frames, int channels) {
    return channels > 0 && frames <= kMaxDataBytes / (uint64_t(channels) * 4);
  }

  // Writes the header to f (not owned). False when the length does not fit or the write fails.
  bool Begin(FILE* f, int channels, int sampleRate, uint64_t frames);
  // n frames, channels[c][i]. False when the write fails or goes beyond the length given to Begin.
  bool Write(const float* const* channels, size_t n);
  // True when exactly the frames given to Begin were written.
  bool Complete() const { return mFile && mWritten == mFrames; }

 private:
  FILE* mFile = nullptr;
  int mChannels = 0;
  uint64_t mFrames = 0, mWritten = 0;
  std::vector<uint8_t> mBytes;
};

// A deterministic stereo test mix (kick, bass, chords and noise hats), produced block by block.
class TestMix {
 public:
  TestMix(int sampleRate, int channels);
  int Channels() const { return mChannels; }
  // The next n frames into out[c][0..n).
  void Next(float* const* out, size_t n);

 private:
  int mSampleRate, mChannels;
  size_t mPosition = 0;
  uint32_t mNoise = 0x12345678u;
};

// The whole mix of the given length at once.
std::vector<std::vector<float>> MakeTestMix(int sampleRate, double seconds, int channels);

}  // namespace aaxhost
