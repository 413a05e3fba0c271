#pragma once

#include <cstdint>

namespace fx {

// A SysEx message as the hooks pass it around: the bytes belong to the caller and live for the call.
struct SysExMessage {
  int32_t offset = 0;  // sample offset in the block
  int32_t size = 0;    // bytes behind data
  const uint8_t* data = nullptr;
};

// A SysEx message copied into fixed storage, so it can cross threads through a lock-free ring.
struct SysExPacket {
  static constexpr int kMaxSize = 512;
  int32_t offset = 0;
  int32_t size = 0;  // 0 to kMaxSize
  uint8_t data[kMaxSize] = {};
};

}  // namespace fx
