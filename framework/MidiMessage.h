#pragma once

#include <cstdint>

namespace fx {

// One short MIDI message with its sample offset in the block; 8 bytes, so queues of it pack into pages.
struct MidiMessage {
  int32_t offset = 0;  // sample offset in the block
  uint8_t status = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
};

static_assert(sizeof(MidiMessage) == 8, "MidiMessage entries are 8 bytes");

}  // namespace fx
