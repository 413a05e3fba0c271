#pragma once

#include <cstdint>

namespace fx {

// Fills bits from the system's random source (FileUtf8_posix.cpp, FileUtf8_win.cpp); false when it cannot.
bool SystemRandomBits(uint64_t& bits);

}  // namespace fx
