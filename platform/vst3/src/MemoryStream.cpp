/*
 * An in-memory stream over a growable byte vector, with one cursor, mPos, shared by read, write,
 * seek and tell. The cursor may sit past the end: reads there return zero bytes, and writes grow
 * the vector to reach it.
 */
#include <vst3/MemoryStream.h>

#include <algorithm>
#include <new>

namespace vst3 {

tresult MemoryStream::queryInterface(const char* iid, void** obj) {
  if (!obj) return kInvalidArgument;
  // FUnknown is answered through the IBStream base, so queries for either get the same pointer.
  if (AnswerInterface<IBStream>(iid, this, obj) || AnswerInterface<ISizeableStream>(iid, this, obj) ||
      AnswerInterface<FUnknown>(iid, static_cast<IBStream*>(this), obj))
    return kResultOk;
  *obj = nullptr;
  return kNoInterface;
}

tresult MemoryStream::read(void* buffer, int32 numBytes, int32* numBytesRead) {
  if (numBytesRead) *numBytesRead = 0;
  if (numBytes < 0 || (numBytes > 0 && !buffer)) return kInvalidArgument;
  int64 size = static_cast<int64>(mData.size());
  // Copies what remains, clamped: size 10, mPos 4 and numBytes 8 give 6. With mPos at 12 it gives
  // 0 instead of a negative count.
  int64 n = std::clamp<int64>(size - mPos, 0, numBytes);
  if (n > 0) std::memcpy(buffer, mData.data() + mPos, static_cast<size_t>(n));
  mPos += n;
  if (numBytesRead) *numBytesRead = static_cast<int32>(n);
  return kResultOk;
}

tresult MemoryStream::write(void* buffer, int32 numBytes, int32* numBytesWritten) {
  if (numBytesWritten) *numBytesWritten = 0;
  if (numBytes < 0 || (numBytes > 0 && !buffer)) return kInvalidArgument;
  // A zero-byte write returns before any resize, so seeking past the end and writing nothing
  // leaves the size unchanged.
  if (numBytes == 0) return kResultOk;
  size_t end = static_cast<size_t>(mPos) + static_cast<size_t>(numBytes);
  try {
    // resize zero-fills the gap between the old end and mPos. An allocation failure leaves both
    // the data and mPos as they were.
    if (end > mData.size()) mData.resize(end);
  } catch (const std::bad_alloc&) {
    return kOutOfMemory;
  }
  std::memcpy(mData.data() + mPos, buffer, static_cast<size_t>(numBytes));
  mPos = static_cast<int64>(end);
  if (numBytesWritten) *numBytesWritten = numBytes;
  return kResultOk;
}

tresult MemoryStream::seek(int64 pos, int32 mode, int64* result) {
  // An unknown mode sets base to -1, which the next line rejects.
  int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? mPos : mode == kIBSeekEnd ? static_cast<int64>(mData.size()) : -1;
  if (base < 0) return kInvalidArgument;
  int64 target = base + pos;
  // A negative target is rejected before mPos changes: seek(-3, kIBSeekCur) at position 2 fails
  // and the cursor stays at 2.
  if (target < 0) return kInvalidArgument;
  mPos = target;  // past the end is allowed; a later write fills the gap with zeros
  if (result) *result = mPos;
  return kResultOk;
}

tresult MemoryStream::tell(int64* pos) {
  if (!pos) return kInvalidArgument;
  *pos = mPos;
  return kResultOk;
}

tresult MemoryStream::getStreamSize(int64& size) {
  size = static_cast<int64>(mData.size());
  return kResultOk;
}

tresult MemoryStream::setStreamSize(int64 size) {
  if (size < 0) return kInvalidArgument;
  try {
    // Shrinking leaves mPos as it is, so a cursor past the new end reads nothing until a write
    // grows the data again.
    mData.resize(static_cast<size_t>(size));
  } catch (const std::exception&) {
    return kOutOfMemory;
  }
  return kResultOk;
}

}  // namespace vst3
