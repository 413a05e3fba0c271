#include "HostId.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* name;
  fx::HostId expected;
};

TEST(HostId, FirstMatchingTextDecides) {
  const Case cases[] = {
      {"Pro Tools", fx::kHostUnknown},  // the space breaks "protools"
      {"ProTools", fx::kHostProTools},
      {"WaveLab Elements 11", fx::kHostWaveLabElements},
      {"WaveLab 12", fx::kHostWaveLab},
      {"Ableton Live 11", fx::kHostLive},
      {"Deliverance", fx::kHostLive},
      {"Bitwig Studio", fx::kHostBitwigStudio},
      {"Studio One", fx::kHostUnknown},
      {"PreSonus Studio One", fx::kHostPreSonus},
      {"VST3PluginTestHost", fx::kHostVst3PluginTestHost},
      {"cubase reaper", fx::kHostReaper},  // table order, not position in the name
      {"Standalone", fx::kHostStandalone},
      {"Reaper Standalone", fx::kHostReaper},  // application names win over the generic texts
      {"www.example.org", fx::kHostWww},
      {"standalone www", fx::kHostStandalone},
      {"Blue Cat's VST Host", fx::kHostBlueCatVstHost},
      {"Mixbus32C", fx::kHostMixbus},
      {"", fx::kHostUnknown},
      {nullptr, fx::kHostUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(fx::LookUpHostId(c.name), c.expected) << (c.name ? c.name : "(null)");
}

TEST(HostId, NonAsciiBytesAreKeptNotFolded) {
  // Bytes above 0x7F are neither lower-cased nor read as negative table indices; the ASCII around them is.
  EXPECT_EQ(fx::LookUpHostId("\xC3\x84\xFF REAPER \x80"), fx::kHostReaper);
  // A Latin capital with a diaeresis stays as it is, so it does not turn into a match.
  EXPECT_EQ(fx::LookUpHostId("LOGI\xC3\x87"), fx::kHostUnknown);
  std::string high;
  for (int b = 0x80; b <= 0xFF; ++b) high.push_back(char(b));
  EXPECT_EQ(fx::LookUpHostId(high.c_str()), fx::kHostUnknown);
}

TEST(HostId, OnlyTheFirst255CharactersCount) {
  EXPECT_EQ(fx::LookUpHostId((std::string(249, 'x') + "reaper").c_str()), fx::kHostReaper);
  EXPECT_EQ(fx::LookUpHostId((std::string(250, 'x') + "reaper").c_str()), fx::kHostUnknown);
}

}  // namespace
