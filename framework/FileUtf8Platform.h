#pragma once

#include <cstddef>
#include <cstdint>

namespace fx {

// Fills bits from the system's random source (FileUtf8_posix.cpp, FileUtf8_win.cpp); false when it cannot.
bool SystemRandomBits(uint64_t& bits);

// The longest file name, in UTF-8 bytes, that the file system of folder takes.
size_t NameLimitBytes(const char* folder);

}  // namespace fx
