#include "WavDeclaredFrames.h"

#include <cstring>

namespace {

uint32_t Le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// Enough for any real file's chunks before its audio; a header of more is not believed.
constexpr int kMaxChunks = 4096;
constexpr uint16_t kPcm = 1, kFloat = 3, kExtensible = 0xFFFE;

}  // namespace

int64_t WavDeclaredFrames(const ReadAt& readAt) {
  uint8_t head[12];
  if (readAt(0, head, sizeof head) != sizeof head) return -1;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0) return -1;
  uint64_t offset = 12;
  uint32_t blockAlign = 0;
  uint16_t tag = 0;
  for (int i = 0; i < kMaxChunks; ++i) {
    uint8_t chunk[8];
    if (readAt(offset, chunk, sizeof chunk) != sizeof chunk) return -1;
    const uint32_t size = Le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      uint8_t fmt[26] = {};
      const size_t want = size < sizeof fmt ? size : sizeof fmt;
      if (want < 16 || readAt(offset + 8, fmt, want) != want) return -1;
      tag = Le16(fmt);
      blockAlign = Le16(fmt + 12);
      // An extensible format names its data format in the first bytes of its sub-format identifier.
      if (tag == kExtensible) tag = want >= 26 ? Le16(fmt + 24) : 0;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if ((tag != kPcm && tag != kFloat) || blockAlign == 0 || size == 0 || size == 0xFFFFFFFFu) return -1;
      return int64_t(size / blockAlign);
    }
    offset += 8 + uint64_t(size) + (size & 1u);
  }
  return -1;
}
