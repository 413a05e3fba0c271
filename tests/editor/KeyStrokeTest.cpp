/*
 * Tests how browser key events become KeyStroke values. A table maps browser key codes to virtual
 * keys. The text cases check how key text is stored in the stroke's fixed utf8 field, and a null
 * text is checked with the modifier flags.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "KeyStroke.h"

namespace fx {
namespace {

TEST(KeyStroke, BrowserKeyCodesToVirtualKeys) {
  const struct {
    int keyCode, virtualKey;
  } cases[] = {
      {8, 8},   {9, 9},    {13, 13},   {16, 16},   {20, 20},   {27, 27},   {32, 32},   {40, 40},   {45, 45},
      {46, 46}, {48, 48},  {57, 57},   {65, 65},   {90, 90},   {96, 48},   {100, 52},  {105, 57},  {112, 112},
      {123, 123}, {0, 0},  {7, 0},     {10, 0},    {21, 0},    {26, 0},    {41, 0},    {47, 0},    {58, 0},
      {64, 0},  {91, 0},   {95, 0},    {106, 0},   {111, 0},   {124, 0},   {200, 0},   {-1, 0},    {-2147483647 - 1, 0},
  };
  // Accepted codes keep their value, except 96 to 105, which drop by 48 (100 gives 52). The table
  // probes both ends of each accepted range and the codes just outside them, and every code
  // outside gives 0, including negatives and INT_MIN.
  for (const auto& c : cases) EXPECT_EQ(BrowserKeyCodeToVirtualKey(c.keyCode), c.virtualKey) << c.keyCode;
}

TEST(KeyStroke, TextStaysWithinItsFieldAndWholeCharacters) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a", "a"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},                     // one 3-byte character
      {"\xF0\x9F\x8E\xB9", "\xF0\x9F\x8E\xB9"},             // one 4-byte character fills the field
      {"Home", "Home"},
      {"ArrowLeft", "Arro"},                                // key names are cut to the field
      {"ab\xE2\x82\xAC", "ab"},                             // never half a character
      {"a\xF0\x9F\x8E\xB9", "a"},
      {"", ""},
  };
  for (const auto& c : cases) {
    const KeyStroke k = MakeKeyStroke(65, c.in, false, false, false);
    EXPECT_STREQ(k.utf8, c.out) << c.in;
    // The field keeps at most four bytes and cuts at the last whole UTF-8 character that fits. So
    // "ab" plus a 3-byte character (5 bytes) keeps only "ab".
    EXPECT_LE(std::strlen(k.utf8), 4u);
  }
  // A null text gives an empty field, code 100 still maps to 52, and the three flags arrive as
  // shift, ctrl and alt in argument order.
  const KeyStroke k = MakeKeyStroke(100, nullptr, true, false, true);
  EXPECT_STREQ(k.utf8, "");
  EXPECT_EQ(k.virtualKey, 52);
  EXPECT_TRUE(k.shift);
  EXPECT_FALSE(k.ctrl);
  EXPECT_TRUE(k.alt);
}

}  // namespace
}  // namespace fx
