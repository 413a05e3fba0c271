/*
 * Checks the Base64 codec from both sides. Encoding writes a NUL-terminated output whose size
 * Base64EncodedSize gives in advance. Decoding fills a caller's buffer up to a byte limit, and two
 * size queries plan a decode ahead of time. The round trip feeds encoder output back through the
 * decoder, so both directions must agree on padding.
 */
#include "Base64.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace fx {
namespace {

// The buffer starts filled with '#', so a NUL in the last byte shows the encoder wrote exactly the
// advertised size.
std::string Encode(const std::string& bytes) {
  std::vector<char> out(size_t(Base64EncodedSize(int32_t(bytes.size()))), '#');
  EncodeBase64(bytes.data(), out.data(), int32_t(bytes.size()));
  EXPECT_EQ(out.back(), '\0');  // exactly the advertised size, NUL last
  return std::string(out.data());
}

TEST(Base64, EncodedSizesAndPadding) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  const Case cases[] = {
      {"", ""},         {"S", "Uw=="},    {"SA", "U0E="},
      {"SAM", "U0FN"},  {"SAMFD", "U0FNRkQ="},
      {std::string("\x00\xff\xfe", 3), "AP/+"},
  };
  for (const auto& c : cases) EXPECT_EQ(Encode(c.bytes), c.text) << c.bytes;
  EXPECT_EQ(Base64EncodedSize(0), 1);
  // A negative length is treated like zero, leaving room for the NUL alone.
  EXPECT_EQ(Base64EncodedSize(-7), 1);
  EXPECT_EQ(Base64EncodedSize(5), 9);  // a 5-byte payload travels as 8 characters and a NUL
  // Near the int32 limit the size is still exact: 4 * 715827883 + 1, beyond what an int32 holds.
  EXPECT_EQ(Base64EncodedSize(INT32_MAX), 2863311533LL);

  char out[4] = {'x', 'x', 'x', 'x'};
  // With a negative length the encoder writes only the terminating NUL.
  EncodeBase64("abc", out, -1);
  EXPECT_EQ(out[0], '\0');
}

TEST(Base64, DecodeLimitsAndStops) {
  unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
  // "U0E=" holds two bytes, and the padding stops decoding before the limit of 3 is reached.
  EXPECT_EQ(DecodeBase64("U0E=", out, 3), 2);
  EXPECT_EQ(out[0], 'S');
  EXPECT_EQ(out[1], 'A');
  EXPECT_EQ(out[2], 0xEE);  // beyond what was decoded: untouched

  std::memset(out, 0xEE, sizeof(out));
  EXPECT_EQ(DecodeBase64("U0E=", out, 1), 1);
  EXPECT_EQ(out[0], 'S');
  EXPECT_EQ(out[1], 0xEE);

  EXPECT_EQ(DecodeBase64("U0E=", out, 0), 0);
  EXPECT_EQ(DecodeBase64(nullptr, out, 4), 0);

  // The first character outside the standard alphabet ends decoding: "-", "_", blanks, "=".
  for (const char* text : {"U0-F", "U0_F", "U0 F", "U0\nF", "U0=F"}) {
    std::memset(out, 0xEE, sizeof(out));
    // "U0" carries 12 bits, enough for one whole byte, 'S'; the 4 leftover bits are dropped.
    EXPECT_EQ(DecodeBase64(text, out, 4), 1) << text;
    EXPECT_EQ(out[0], 'S');
  }
  EXPECT_EQ(Base64AlphabetRun("U0FN=="), 4);
  // Seven alphabet characters carry 42 bits, which make 5 whole bytes; "Uw" carries 12 bits, which
  // make one.
  EXPECT_EQ(Base64DecodedSize("U0FNRkQ="), 5);
  EXPECT_EQ(Base64DecodedSize("Uw=="), 1);
  EXPECT_EQ(Base64DecodedSize(""), 0);
}

TEST(Base64, RoundTripsEveryByte) {
  std::string bytes;
  // 37 is odd, so i * 37 + 11 visits all 256 byte values in each run of 256; 769 bytes cover three
  // full runs and one byte more.
  for (int i = 0; i < 256 * 3 + 1; ++i) bytes.push_back(char(i * 37 + 11));
  // Lengths 0 to 3 hit every remainder modulo 3, which decides the padding; 254 and 769 repeat
  // remainders 2 and 1 on longer input.
  for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(3), size_t(254), bytes.size()}) {
    const std::string part = bytes.substr(0, n);
    const std::string text = Encode(part);
    ASSERT_EQ(Base64DecodedSize(text.c_str()), int32_t(n));
    // The spare byte keeps the vector's storage non-empty when n is 0.
    std::vector<char> back(n + 1, 0);
    ASSERT_EQ(DecodeBase64(text.c_str(), back.data(), int32_t(n)), int32_t(n));
    ASSERT_EQ(std::string(back.data(), n), part);
  }
}

}  // namespace
}  // namespace fx
