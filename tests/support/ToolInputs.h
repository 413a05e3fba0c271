// WAV inputs for the command-line tools' tests, written byte by byte: a test needs no audio file code for
// them, and can declare more data than it writes, to be filled sparse.
#pragma once

#include <cstdint>
#include <ostream>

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
