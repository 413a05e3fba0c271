#pragma once

#include <cstdint>
#include <cstring>

#include "GrowBuffer.h"

namespace fx {

// A growable byte buffer that state is appended to and read back from at a position. Numbers go in the
// machine's byte order (little-endian on every platform built). Header-only, so every layer that passes
// state around can use it without linking the plug-in base.
class StateChunk {
 public:
  StateChunk() : mBuf(GrowBuffer::kPageGranularity) {}

  // Appends size bytes; false, and the chunk unchanged, when size is negative or the chunk cannot grow.
  bool PutBytes(const void* data, int32_t size) {
    if (size < 0 || (size > 0 && !data)) return false;
    if (size == 0) return true;
    const int32_t old = mBuf.GetSize();
    if (int64_t(old) + size > INT32_MAX) return false;
    mBuf.Resize(old + size);
    if (mBuf.GetSize() != old + size) return false;
    std::memcpy(mBuf.Data() + old, data, size_t(size));
    return true;
  }
  template <typename T>
  bool Put(const T& value) {
    return PutBytes(&value, int32_t(sizeof(T)));
  }

  // Copies size bytes from startPos into out. Returns the position behind them, or -1 (out untouched) when
  // startPos is negative or fewer than size bytes remain.
  int32_t GetBytes(void* out, int32_t size, int32_t startPos) const {
    if (startPos < 0 || size < 0 || int64_t(startPos) + size > mBuf.GetSize()) return -1;
    if (size > 0) std::memcpy(out, mBuf.Data() + startPos, size_t(size));
    return startPos + size;
  }
  template <typename T>
  int32_t Get(T* out, int32_t startPos) const {
    return GetBytes(out, int32_t(sizeof(T)), startPos);
  }

  int32_t Size() const { return mBuf.GetSize(); }
  // The bytes; null when the chunk is empty.
  const uint8_t* Data() const { return static_cast<const uint8_t*>(mBuf.Get()); }
  uint8_t* Data() { return static_cast<uint8_t*>(mBuf.Get()); }
  // Sets the size; new bytes are not initialised. False when the chunk cannot grow.
  bool Resize(int32_t size) {
    mBuf.Resize(size);
    return mBuf.GetSize() == (size < 0 ? 0 : size);
  }
  void Clear() { mBuf.Resize(0); }
  void Swap(StateChunk& other) noexcept { mBuf.Swap(other.mBuf); }

 private:
  GrowBuffer mBuf;
};

}  // namespace fx
