// Command-line numbers: the whole text is the number or it is refused.
#include <gtest/gtest.h>

#include <cli/Numbers.h>

namespace {

// Each text is parsed against the range -100 to 100: "100.0001" and "-100.5" fall just outside it,
// and "1e999" is past any double.
TEST(CliNumbers, ParseNumberTakesPlainDecimalsInRangeOnly) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"0.5", true, 0.5},    {"12", true, 12.0},     {"-3.25", true, -3.25}, {"+4", true, 4.0},
      {".5", true, 0.5},     {"5.", true, 5.0},      {"1e2", true, 100.0},   {"2.5E-1", true, 0.25},
      {"0.5abc", false, 0},  {"44100abc", false, 0}, {"", false, 0},         {" 1", false, 0},
      {"1 ", false, 0},      {"0x10", false, 0},     {"inf", false, 0},      {"nan", false, 0},
      {"1e", false, 0},      {"e5", false, 0},       {".", false, 0},        {"-", false, 0},
      {"1e999", false, 0},   {"100.0001", false, 0}, {"-100.5", false, 0},   {"1,5", false, 0},
  };
  for (const Case& c : cases) {
    // -7.0 is no case's value, so a refused text that still wrote v would show in the second
    // check.
    double v = -7.0;
    EXPECT_EQ(cli::ParseNumber(c.text, -100.0, 100.0, v), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(v, c.ok ? c.value : -7.0) << '"' << c.text << "\": a refused text leaves the value as it was";
  }
}

TEST(CliNumbers, ParseWholeRefusesFractionsOverflowAndTrailingText) {
  struct Case {
    const char* text;
    bool ok;
    int64_t value;
  } cases[] = {
      {"512", true, 512},        {"+7", true, 7},           {"-2", true, -2},          {"65536", true, 65536},
      {"4294967297", false, 0},  {"65537", false, 0},       {"512.0", false, 0},       {"1e3", false, 0},
      {"512abc", false, 0},      {"", false, 0},            {"+", false, 0},           {" 5", false, 0},
      {"0x20", false, 0},        {"99999999999999999999", false, 0},                   {"-3", false, 0},
  };
  for (const Case& c : cases) {
    // 99 is no case's value, so a refused text that still wrote v fails the second check.
    int64_t v = 99;
    // The bounds are inclusive: "-2" and "65536" sit exactly on them and pass, while "-3" and
    // "65537" are one past and fail.
    EXPECT_EQ(cli::ParseWhole(c.text, -2, 65536, v), c.ok) << '"' << c.text << '"';
    EXPECT_EQ(v, c.ok ? c.value : 99) << '"' << c.text << '"';
  }
}

}  // namespace
