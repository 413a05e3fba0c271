/*
 * Keeps the stream's bytes in a vector with a separate read/write position and answers both the
 * byte-stream and the sizeable-stream interfaces. References are counted through FObject, so the
 * stream deletes itself once the count, which starts at 1, falls to 0.
 */
#pragma once
// A growable byte stream in memory, for state round trips in hosts and tests.
#include <vector>

#include <vst3/FObject.h>
#include <vst3/Stream.h>

namespace vst3 {

class MemoryStream : public FObject, public IBStream, public ISizeableStream {
 public:
  MemoryStream() = default;
  // Starts at position 0 over the given bytes, so reads begin at the front.
  explicit MemoryStream(std::vector<uint8> bytes) : mData(std::move(bytes)) {}

  tresult queryInterface(const char* iid, void** obj) override;
  uint32 addRef() override { return AddRefImpl(); }
  uint32 release() override { return ReleaseImpl(); }

  tresult read(void* buffer, int32 numBytes, int32* numBytesRead) override;
  tresult write(void* buffer, int32 numBytes, int32* numBytesWritten) override;
  tresult seek(int64 pos, int32 mode, int64* result) override;
  tresult tell(int64* pos) override;
  tresult getStreamSize(int64& size) override;
  tresult setStreamSize(int64 size) override;

  const char* isA() const override { return "MemoryStream"; }
  // Matches its own name first, then defers to FObject only when askBaseClass is set.
  bool isTypeOf(const char* name, bool askBaseClass = true) const override {
    return Is(name, "MemoryStream") || (askBaseClass && FObject::isTypeOf(name, true));
  }

  const std::vector<uint8>& Bytes() const { return mData; }
  int64 Position() const { return mPos; }

 private:
  std::vector<uint8> mData;
  int64 mPos = 0;
};

}  // namespace vst3
