#pragma once
// Numbers given on a command line, read strictly: the whole text is the number, in plain decimal notation,
// or the option is refused. No leading blanks, trailing characters, hexadecimal, "inf" or "nan".
#include <cstdint>
#include <string>

namespace cli {

// A finite decimal number ("12", "-3.5", ".5", "1e3") from lo to hi.
bool ParseNumber(const std::string& text, double lo, double hi, double& out);

// A whole decimal number ("512", "+7", "-2") from lo to hi; nothing that would overflow.
bool ParseWhole(const std::string& text, int64_t lo, int64_t hi, int64_t& out);

}  // namespace cli
