// What the skip pattern of the test programs is checked against: GoogleTest's own summary of a program whose
// cases skip, pass or fail as TP_SKIP_PROBE says ("pass", "fail", "report": a line on standard error at exit,
// as a sanitizer's report comes; anything else: every case skips), one case disabled.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Asked() {
  const char* asked = std::getenv("TP_SKIP_PROBE");
  return asked ? asked : "";
}

TEST(SkipProbe, Skips) { GTEST_SKIP() << "a probe"; }

TEST(SkipProbe, AsAsked) {
  if (Asked() == "report") std::atexit([] { std::fputs("==1==ERROR: a report at exit\n", stderr); });
  if (Asked() == "fail") FAIL() << "asked to fail";
  if (Asked() != "pass") GTEST_SKIP() << "a probe";
}

TEST(SkipProbe, DISABLED_NeverRuns) {}

}  // namespace
