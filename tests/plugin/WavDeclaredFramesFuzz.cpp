// Arbitrary bytes as the head of a WAV file: the declared length is -1 or a frame count the container's data
// chunk can describe, the same on every read, and reading it looks at a bounded number of chunk headers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "WavDeclaredFrames.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int reads = 0;
  const ReadAt readAt = [&](uint64_t offset, void* buf, size_t n) -> size_t {
    ++reads;
    if (offset >= size) return 0;
    const size_t got = n < size - offset ? n : size_t(size - offset);
    std::memcpy(buf, data + offset, got);
    return got;
  };
  const int64_t frames = WavDeclaredFrames(readAt);
  if (frames < -1) std::abort();
  const bool riff = size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
  const bool rf64 = size >= 12 && std::memcmp(data, "RF64", 4) == 0 && std::memcmp(data + 8, "WAVE", 4) == 0;
  const bool w64 = size >= 40 && std::memcmp(data, "riff", 4) == 0 && std::memcmp(data + 24, "wave", 4) == 0;
  if (frames >= 0 && !riff && !rf64 && !w64) std::abort();
  // A RIFF data chunk's 32-bit size, all ones excepted (a length left open), bounds its frames.
  if (frames > int64_t(0xFFFFFFFEu) && riff) std::abort();
  if (reads > 2 * 4096 + 1) std::abort();
  if (WavDeclaredFrames(readAt) != frames) std::abort();
  return 0;
}
