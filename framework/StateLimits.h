#pragma once

#include <cstdint>

namespace fx {

// How large and how deep a saved state may be before it is refused unread. A real state is a few hundred
// bytes nested three deep and a bank of every preset slot a few kilobytes, so these leave room for far more
// than any writer produces while keeping what a hostile host, file or page can make a reader parse small.
//
// The byte cap holds for every state that comes in: the plug-in's part of a host's VST 3 stream (its chunk
// and the bypass field behind it; what the host keeps behind them is not read and not counted), an AAX
// chunk, a ".fxp" preset or ".fxb" bank file (its whole size, checked before reading), and a state file
// given to a tool.
inline constexpr int32_t kMaxStateBytes = 1024 * 1024;
// Arrays and objects inside one another in a state document.
inline constexpr int kMaxStateNesting = 32;

}  // namespace fx
