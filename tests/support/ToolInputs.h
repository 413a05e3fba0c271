// WAV inputs for the command-line tools' tests, written byte by byte: a test needs no audio file code for
// them, and can declare more data than it writes, to be filled sparse.
#pragma once

#include <cmath>
#include <cstdint>
#include <fstream>
#include <ostream>
#include <string>

// The 44-byte header of a 16-bit mono PCM WAV at rate whose data chunk holds dataBytes.
inline void PutMono16WavHeader(std::ostream& f, uint32_t rate, uint32_t dataBytes) {
  auto put = [&](uint32_t v, int bytes) { f.write(reinterpret_cast<const char*>(&v), bytes); };
  f << "RIFF";
  put(36 + dataBytes, 4);
  f << "WAVEfmt ";
  put(16, 4), put(1, 2), put(1, 2), put(rate, 4), put(rate * 2, 4), put(2, 2), put(16, 2);
  f << "data";
  put(dataBytes, 4);
}

// A 16-bit mono sine of the given length at 44.1 kHz, as a whole file at path.
inline void WriteMonoSineWav(const std::string& path, uint32_t frames) {
  const uint32_t rate = 44100, dataBytes = frames * 2;
  std::ofstream f(path, std::ios::binary);
  PutMono16WavHeader(f, rate, dataBytes);
  for (uint32_t i = 0; i < frames; ++i) {
    const uint16_t sample = uint16_t(int16_t(8000 * std::sin(0.0627 * i)));
    f.write(reinterpret_cast<const char*>(&sample), 2);
  }
}
