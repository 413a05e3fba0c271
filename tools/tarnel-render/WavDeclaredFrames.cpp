#include "WavDeclaredFrames.h"

#include <cstring>
#include <limits>

namespace {

uint64_t Le(const uint8_t* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// Enough for any real file's chunks before its audio; a header of more is not believed.
constexpr int kMaxChunks = 4096;
constexpr uint16_t kPcm = 1, kFloat = 3, kALaw = 6, kMuLaw = 7, kExtensible = 0xFFFE;
constexpr uint32_t kOpen32 = 0xFFFFFFFFu;

// Wave64 names the file and its chunks by identifier; a chunk's is its RIFF name followed by these twelve bytes.
constexpr uint8_t kW64Riff[16] = {'r', 'i', 'f', 'f', 0x2E, 0x91, 0xCF, 0x11, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00};
constexpr uint8_t kW64Tail[12] = {0xF3, 0xAC, 0xD3, 0x11, 0x8C, 0xD1, 0x00, 0xC0, 0x4F, 0x8E, 0xDB, 0x8A};
bool IsW64Chunk(const uint8_t* id, const char* name) {
  return std::memcmp(id, name, 4) == 0 && std::memcmp(id + 4, kW64Tail, sizeof kW64Tail) == 0;
}

enum class Container { Riff, Rf64, W64 };

// What the format chunk says, kept while the chunks before the data are walked.
struct Format {
  uint16_t tag = 0;
  uint32_t blockAlign = 0;

  // The format chunk's body of size bytes at offset; false when it cannot be read.
  bool Read(const ReadAt& readAt, uint64_t offset, uint64_t size) {
    uint8_t fmt[26] = {};
    const size_t want = size < sizeof fmt ? size_t(size) : sizeof fmt;
    if (want < 16 || readAt(offset, fmt, want) != want) return false;
    tag = uint16_t(Le(fmt, 2));
    blockAlign = uint32_t(Le(fmt + 12, 2));
    // An extensible format names its data format in the first bytes of its sub-format identifier.
    if (tag == kExtensible) tag = want >= 26 ? uint16_t(Le(fmt + 24, 2)) : 0;
    return true;
  }

  // Whole frames in bytes of data: -1 for a length left open or a format whose frames are not a fixed size.
  int64_t Frames(uint64_t bytes) const {
    if ((tag != kPcm && tag != kFloat && tag != kALaw && tag != kMuLaw) || blockAlign == 0 || bytes == 0) return -1;
    const uint64_t frames = bytes / blockAlign;
    return frames > uint64_t(std::numeric_limits<int64_t>::max()) ? -1 : int64_t(frames);
  }
};

}  // namespace

int64_t WavDeclaredFrames(const ReadAt& readAt) {
  uint8_t head[40];
  const size_t got = readAt(0, head, sizeof head);
  Container container;
  uint64_t offset;
  if (got >= 40 && std::memcmp(head, kW64Riff, sizeof kW64Riff) == 0 && IsW64Chunk(head + 24, "wave")) {
    container = Container::W64;
    offset = 40;
  } else if (got >= 12 && std::memcmp(head + 8, "WAVE", 4) == 0 &&
             (std::memcmp(head, "RIFF", 4) == 0 || std::memcmp(head, "RF64", 4) == 0)) {
    container = std::memcmp(head, "RIFF", 4) == 0 ? Container::Riff : Container::Rf64;
    offset = 12;
  } else {
    return -1;
  }
  const uint64_t headerBytes = container == Container::W64 ? 24 : 8;
  Format format;
  uint64_t rf64DataBytes = 0;  // from 'ds64'; 0 until read
  for (int i = 0; i < kMaxChunks; ++i) {
    uint8_t chunk[24];
    if (readAt(offset, chunk, size_t(headerBytes)) != headerBytes) return -1;
    // The body's size; a Wave64 chunk's size counts its own header.
    uint64_t size;
    bool isFormat, isData;
    if (container == Container::W64) {
      size = Le(chunk + 16, 8);
      if (size < headerBytes) return -1;
      size -= headerBytes;
      isFormat = IsW64Chunk(chunk, "fmt ");
      isData = IsW64Chunk(chunk, "data");
    } else {
      size = Le(chunk + 4, 4);
      isFormat = std::memcmp(chunk, "fmt ", 4) == 0;
      isData = std::memcmp(chunk, "data", 4) == 0;
      if (container == Container::Rf64 && std::memcmp(chunk, "ds64", 4) == 0) {
        uint8_t ds64[16];
        if (size < sizeof ds64 || readAt(offset + 8, ds64, sizeof ds64) != sizeof ds64) return -1;
        rf64DataBytes = Le(ds64 + 8, 8);
      }
    }
    if (isFormat && !format.Read(readAt, offset + headerBytes, size)) return -1;
    if (isData) {
      if (container == Container::Rf64 && size == kOpen32) return format.Frames(rf64DataBytes);
      if (container != Container::W64 && size == kOpen32) return -1;
      return format.Frames(size);
    }
    // A size reaching past anything a file can hold ends the walk before the offset could wrap.
    const uint64_t room = std::numeric_limits<uint64_t>::max() - offset;
    if (size > room || room - size < headerBytes + 8) return -1;
    // RIFF chunks are padded to an even length, Wave64 chunks to a multiple of 8.
    offset += headerBytes + (container == Container::W64 ? (size + 7) / 8 * 8 : size + (size & 1u));
  }
  return -1;
}
