// A host's stream made up for the state tests: it serves the bytes of a function of the position up to a
// length (or without end), and from a chosen point on its reads go wrong the way a broken host's stream does;
// what is written into it is taken up to a chosen room, as a full disk or a host's fixed buffer takes it. Its
// bytes are made as they are read, so a stream of many megabytes holds none of them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include <vst3/MemoryStream.h>

class FakeStream : public vst3::MemoryStream {
 public:
  using ByteAt = std::function<vst3::uint8(int64_t)>;
  static constexpr int64_t kEndless = INT64_MAX;

  // What a read meets from the trouble point on.
  enum class Trouble {
    kEnd,            // the end: a read gets what stands before it and succeeds (nothing, at the end)
    kReadFails,      // a read that asks for a byte from the point on gets what stands before it and fails
    kNegativeCount,  // a read from the point on succeeds and claims to have read -7 bytes
  };

  // byteAt(position) for the positions below size; the trouble from troubleAt on (at most size).
  FakeStream(ByteAt byteAt, int64_t size, Trouble trouble, int64_t troubleAt)
      : mByteAt(std::move(byteAt)), mSize(size), mTrouble(trouble), mTroubleAt(std::min(troubleAt, size)) {}
  // These bytes, with the trouble at their end; empty for a stream to write into.
  explicit FakeStream(std::vector<vst3::uint8> bytes = {}, Trouble trouble = Trouble::kEnd)
      : mWritten(std::move(bytes)),
        mSize(static_cast<int64_t>(mWritten.size())),
        mTrouble(trouble),
        mTroubleAt(mSize) {}

  vst3::tresult read(void* buffer, vst3::int32 n, vst3::int32* got) override {
    if (got) *got = 0;
    if (n < 0 || (n > 0 && !buffer)) return vst3::kInvalidArgument;
    if (mTrouble == Trouble::kNegativeCount && mPos >= mTroubleAt) {
      if (got) *got = -7;
      return vst3::kResultOk;
    }
    const int64_t stop = mTrouble == Trouble::kReadFails ? mTroubleAt : mSize;
    const int64_t end = std::max(mPos, std::min(mPos + n, stop));
    auto* out = static_cast<vst3::uint8*>(buffer);
    for (int64_t at = mPos; at < end; ++at) *out++ = Byte(at);
    if (got) *got = static_cast<vst3::int32>(end - mPos);
    const bool fails = mTrouble == Trouble::kReadFails && mPos + n > mTroubleAt;
    mPos = end;
    furthest = std::max(furthest, mPos);
    return fails ? vst3::kResultFalse : vst3::kResultOk;
  }
  vst3::tresult write(void* buffer, vst3::int32 n, vst3::int32* written) override {
    if (written) *written = 0;
    if (n < 0 || (n > 0 && !buffer)) return vst3::kInvalidArgument;
    const auto take = static_cast<vst3::int32>(std::clamp<int64_t>(room, 0, n));
    room -= take;
    if (take > 0) {
      if (mWritten.size() < static_cast<size_t>(mPos + take)) mWritten.resize(static_cast<size_t>(mPos + take));
      std::memcpy(mWritten.data() + mPos, buffer, static_cast<size_t>(take));
      mPos += take;
      mSize = std::max(mSize, mPos);
    }
    if (written) *written = take;
    return vst3::kResultOk;
  }
  vst3::tresult seek(vst3::int64 pos, vst3::int32 mode, vst3::int64* result) override {
    const int64_t base = mode == vst3::kIBSeekSet ? 0 : mode == vst3::kIBSeekCur ? mPos : mSize;
    if (base + pos < 0) return vst3::kInvalidArgument;
    mPos = base + pos;
    if (result) *result = mPos;
    return vst3::kResultOk;
  }
  vst3::tresult tell(vst3::int64* pos) override {
    if (!pos) return vst3::kInvalidArgument;
    *pos = mPos;
    return vst3::kResultOk;
  }
  vst3::tresult getStreamSize(vst3::int64& size) override {
    size = mSize;
    return vst3::kResultOk;
  }

  int64_t furthest = 0;    // the furthest position a read reached
  int64_t room = INT64_MAX;  // how many more bytes a write takes

 private:
  vst3::uint8 Byte(int64_t at) const {
    return at < static_cast<int64_t>(mWritten.size()) ? mWritten[static_cast<size_t>(at)] : mByteAt(at);
  }

  std::vector<vst3::uint8> mWritten;  // the bytes given or written, served before the function's
  ByteAt mByteAt;
  int64_t mSize;
  Trouble mTrouble;
  int64_t mTroubleAt;
  int64_t mPos = 0;
};
