/*
 * IBStream reads, writes and moves through bytes: seek takes a SeekMode as a plain int32 and
 * returns the new position through result. ISizeableStream is a separate interface that an object
 * reaches through queryInterface.
 */
#pragma once
// Byte streams the host hands over for state, and their optional size interface.
#include <vst3/Unknown.h>

namespace vst3 {

// The values 0, 1 and 2 are what seek receives as its mode argument.
enum SeekMode : int32 { kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2 };

class IBStream : public FUnknown {
 public:
  static constexpr Uid iid = MakeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
  virtual tresult read(void* buffer, int32 numBytes, int32* numBytesRead) = 0;
  virtual tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) = 0;
  virtual tresult seek(int64 pos, int32 mode, int64* result) = 0;
  virtual tresult tell(int64* pos) = 0;
};

class ISizeableStream : public FUnknown {
 public:
  static constexpr Uid iid = MakeUid(0x04F9549E, 0xE02F4E6E, 0x87E86A87, 0x47F4E17F);
  virtual tresult getStreamSize(int64& size) = 0;
  virtual tresult setStreamSize(int64 size) = 0;
};

}  // namespace vst3
