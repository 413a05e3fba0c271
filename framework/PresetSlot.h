#pragma once

#include "StateChunk.h"

namespace fx {

// One preset of the plug-in base: whether it holds a preset, its name and the state it restores.
struct PresetSlot {
  static constexpr int kMaxName = 255;
  bool initialised = false;
  char name[kMaxName + 1] = "empty";
  StateChunk state;

  // Copies at most kMaxName bytes of text (null reads as "").
  void SetName(const char* text);
};

}  // namespace fx
