/*
 * Tests the channel layout grammar and the processor frame's queries over the parsed layouts.
 * ParseChannelLayouts reads space-separated alternatives, each made of dot-separated input bus
 * counts, a dash and output bus counts, into ChannelLayout objects, and reports the channel and
 * bus maxima. TestProcessor builds a frame from the same text, and the query tests use that
 * frame's layout list. The last test checks the defaults a frame starts from after copying a
 * PluginSetup.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestProcessor.h"

namespace fx {
namespace {

using test::TestProcessor;
using Counts = std::vector<int>;

struct GrammarCase {
  const char* text;
  std::vector<std::pair<Counts, Counts>> layouts;  // input and output bus channel counts per alternative
  int maxInChannels, maxOutChannels, maxInBuses, maxOutBuses;
};

// Each bus count is written followed by a space, so layouts compare as text and a mismatch prints
// readably, and an empty direction gives an empty string.
std::string Describe(const ChannelLayout& layout, int dir) {
  std::string s;
  for (int b = 0; b < layout.NBuses(dir); ++b) s += std::to_string(layout.BusChannels(dir, b)) + " ";
  return s;
}

std::string Describe(const Counts& counts) {
  std::string s;
  for (int c : counts) s += std::to_string(c) + " ";
  return s;
}

TEST(ChannelLayoutGrammar, Table) {
  // The grammar is tolerant. Blanks at either end and runs of blanks are ignored, and a missing
  // side gives no buses. A leading dash is skipped, so "-2" is an input, and anything after the
  // second dash is ignored. Zero or empty counts between dots add no bus, stray characters are
  // skipped, "*" is stored as -64, and "**" gives no bus.
  const GrammarCase cases[] = {
      {"1-1 2-2", {{{1}, {1}}, {{2}, {2}}}, 2, 2, 1, 1},
      {"0-2", {{{}, {2}}}, 0, 2, 0, 1},
      {"2.2-2", {{{2, 2}, {2}}}, 4, 2, 2, 1},
      {"*-*", {{{-64}, {-64}}}, 0, 0, 1, 1},
      {"2-2  ", {{{2}, {2}}}, 2, 2, 1, 1},
      {"  2-2", {{{2}, {2}}}, 2, 2, 1, 1},
      {"1-1    2-2", {{{1}, {1}}, {{2}, {2}}}, 2, 2, 1, 1},
      {"2", {{{2}, {}}}, 2, 0, 1, 0},
      {"-2", {{{2}, {}}}, 2, 0, 1, 0},
      {"2-", {{{2}, {}}}, 2, 0, 1, 0},
      {"2--1", {{{2}, {1}}}, 2, 1, 1, 1},
      {"2-1-6", {{{2}, {1}}}, 2, 1, 1, 1},
      {"1.0.1-2", {{{1, 1}, {2}}}, 2, 2, 2, 1},
      {"2..2-1", {{{2, 2}, {1}}}, 4, 1, 2, 1},
      {"x-2", {{{}, {2}}}, 0, 2, 0, 1},
      {"+3-2x", {{{3}, {2}}}, 3, 2, 1, 1},
      {"*.2-2", {{{-64, 2}, {2}}}, 0, 2, 2, 1},
      {"**-1", {{{}, {1}}}, 0, 1, 0, 1},
      {"", {}, 0, 0, 0, 0},
      {"   ", {}, 0, 0, 0, 0},
  };
  for (const GrammarCase& c : cases) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"");
    OwnedPtrList<ChannelLayout> layouts;
    // The maxima are outputs only, and starting them at -1 makes any case that leaves one
    // untouched fail.
    int maxIn = -1, maxOut = -1, maxInBuses = -1, maxOutBuses = -1;
    const int n = IFxProcessor::ParseChannelLayouts(c.text, layouts, maxIn, maxOut, maxInBuses, maxOutBuses);
    ASSERT_EQ(n, int(c.layouts.size()));
    ASSERT_EQ(layouts.GetSize(), n);
    for (int i = 0; i < n; ++i) {
      EXPECT_EQ(Describe(*layouts.Get(i), kBusInput), Describe(c.layouts[i].first)) << "layout " << i;
      EXPECT_EQ(Describe(*layouts.Get(i), kBusOutput), Describe(c.layouts[i].second)) << "layout " << i;
      for (int b = 0; b < layouts.Get(i)->NBuses(kBusOutput); ++b) {
        // Every output bus records kBusOutput as its direction.
        EXPECT_EQ(layouts.Get(i)->GetBus(kBusOutput, b)->mDirection, kBusOutput);
      }
    }
    // Wildcard inputs add nothing to the channel maxima here, so "*-*" and "*.2-2" both report 0
    // input channels, while their buses still count.
    EXPECT_EQ(maxIn, c.maxInChannels);
    EXPECT_EQ(maxOut, c.maxOutChannels);
    EXPECT_EQ(maxInBuses, c.maxInBuses);
    EXPECT_EQ(maxOutBuses, c.maxOutBuses);

    // The frame makes one channel slot per channel of the widest alternative.
    TestProcessor frame(c.text);
    EXPECT_EQ(frame.NChannelLayouts(), n);
    EXPECT_EQ(frame.NChannels(kBusInput), c.maxInChannels);
    EXPECT_EQ(frame.NChannels(kBusOutput), c.maxOutChannels);
  }
}

TEST(ChannelLayoutGrammar, NullTextAndAppendingToAList) {
  OwnedPtrList<ChannelLayout> layouts;
  int a = 7, b = 7, c = 7, d = 7;
  EXPECT_EQ(IFxProcessor::ParseChannelLayouts(nullptr, layouts, a, b, c, d), 0);
  // A null text parses to nothing and sets all four maxima to zero.
  EXPECT_EQ(a + b + c + d, 0);
  EXPECT_EQ(IFxProcessor::ParseChannelLayouts("1-1", layouts, a, b, c, d), 1);
  EXPECT_EQ(IFxProcessor::ParseChannelLayouts("2-2 4-4", layouts, a, b, c, d), 2);
  EXPECT_EQ(layouts.GetSize(), 3);  // the list grows; the maxima are those of the last text
  EXPECT_EQ(a, 4);
}

TEST(ChannelLayoutGrammar, HugeCountsSaturate) {
  OwnedPtrList<ChannelLayout> layouts;
  int a, b, c, d;
  // Counts beyond int saturate at INT_MAX, both as the bus's channel count and as the maximum,
  // instead of wrapping.
  ASSERT_EQ(IFxProcessor::ParseChannelLayouts("99999999999.99999999999-1", layouts, a, b, c, d), 1);
  EXPECT_EQ(layouts.Get(0)->BusChannels(kBusInput, 0), INT_MAX);
  EXPECT_EQ(a, INT_MAX);
}

TEST(ChannelLayoutQueries, MostBusesPrefersTheLastAmongEquals) {
  TestProcessor frame("1-1 2.2-2 1.1-1");
  int index = -1;
  // Layouts 1 and 2 both have two input buses, and the later index, 2, is reported. All three
  // layouts have one output bus, so 2 is reported again.
  EXPECT_EQ(frame.MostBuses(kBusInput, &index), 2);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(frame.MostBuses(kBusOutput, &index), 1);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(frame.MostBuses(kBusInput), 2);

  TestProcessor none("");
  index = -1;
  EXPECT_EQ(none.MostBuses(kBusInput, &index), 0);
  // With no layouts, the count is 0 and the index is still set, to 0.
  EXPECT_EQ(index, 0);
}

TEST(ChannelLayoutQueries, MostChannelsOnBus) {
  TestProcessor stereo("1-1 2-2");
  // Each bus index reports the widest count any layout has there, so bus 0 gives 2, while an index
  // no layout has, or a negative one, gives 0.
  EXPECT_EQ(stereo.MostChannelsOnBus(kBusInput, 0), 2);
  EXPECT_EQ(stereo.MostChannelsOnBus(kBusOutput, 0), 2);
  EXPECT_EQ(stereo.MostChannelsOnBus(kBusInput, 1), 0);
  EXPECT_EQ(stereo.MostChannelsOnBus(kBusInput, -1), 0);

  TestProcessor sideChain("2-2 2.1-2 1.4-2");
  EXPECT_EQ(sideChain.MostChannelsOnBus(kBusInput, 0), 2);
  EXPECT_EQ(sideChain.MostChannelsOnBus(kBusInput, 1), 4);

  TestProcessor wildcard("*-*");
  // A wildcard in the first layout reports -1 on both sides.
  EXPECT_EQ(wildcard.MostChannelsOnBus(kBusInput, 0), -1);
  EXPECT_EQ(wildcard.MostChannelsOnBus(kBusOutput, 0), -1);
  // Only the first layout's wildcard counts; a later one contributes nothing.
  TestProcessor laterWildcard("2-2 *-*");
  EXPECT_EQ(laterWildcard.MostChannelsOnBus(kBusInput, 0), 2);

  TestProcessor none("");
  EXPECT_EQ(none.MostChannelsOnBus(kBusInput, 0), 0);
}

TEST(ChannelLayoutQueries, FindChannelLayout) {
  TestProcessor frame("1-1 2-2 0-2 2.1-2");
  const int one[] = {1}, two[] = {2}, sideChain[] = {2, 1};
  // Both count arrays are matched bus by bus against each layout, so "0-2" is found by an empty
  // input array, and a wrong number of buses on either side gives -1.
  EXPECT_EQ(frame.FindChannelLayout(two, two), 1);
  EXPECT_EQ(frame.FindChannelLayout(one, one), 0);
  EXPECT_EQ(frame.FindChannelLayout(two, one), -1);
  EXPECT_EQ(frame.FindChannelLayout({}, two), 2);
  EXPECT_EQ(frame.FindChannelLayout(sideChain, two), 3);
  EXPECT_EQ(frame.FindChannelLayout(two, {}), -1);  // bus counts must match too

  TestProcessor none("");
  EXPECT_EQ(none.FindChannelLayout({}, {}), -1);
}

TEST(ChannelLayoutQueries, HasChannelTotals) {
  TestProcessor frame("1-1 2.2-2");
  // Totals add up each side's buses, so 2.2-2 gives 4 in and 2 out and 2-2 matches neither layout.
  // A -1 on one side accepts any total there.
  EXPECT_TRUE(frame.HasChannelTotals(1, 1));
  EXPECT_TRUE(frame.HasChannelTotals(4, 2));
  EXPECT_FALSE(frame.HasChannelTotals(2, 2));
  EXPECT_FALSE(frame.HasChannelTotals(1, 2));
  EXPECT_TRUE(frame.HasChannelTotals(-1, 2));
  EXPECT_FALSE(frame.HasChannelTotals(-1, 3));
  EXPECT_TRUE(frame.HasChannelTotals(4, -1));
  EXPECT_FALSE(frame.HasChannelTotals(3, -1));
  EXPECT_TRUE(frame.HasChannelTotals(-1, -1));

  EXPECT_TRUE(TestProcessor("*-*").HasChannelTotals(-64, -64));
  // The wildcard layout totals -64 on each side, and an empty list matches nothing, not even -1 on
  // both sides.
  EXPECT_FALSE(TestProcessor("").HasChannelTotals(-1, -1));
}

TEST(ChannelLayoutQueries, BusNames) {
  struct Case {
    int direction, busIndex, busCount;
    const char* name;
  };
  // One input bus is Input whatever its index, two are Main and Aux, and three or none are
  // numbered. An output is Output when alone and numbered otherwise.
  const Case cases[] = {
      {kBusInput, 0, 1, "Input"},   {kBusInput, 5, 1, "Input"},    {kBusInput, 0, 2, "Main"},
      {kBusInput, 1, 2, "Aux"},     {kBusInput, 1, 3, "Input 1"},  {kBusInput, 0, 0, "Input 0"},
      {kBusOutput, 0, 1, "Output"}, {kBusOutput, 0, 2, "Output 0"}, {kBusOutput, 1, 2, "Output 1"},
  };
  TestProcessor frame("1-1 2-2");
  // Starting from non-empty text shows that MakeBusName replaces the name instead of appending to
  // it.
  GrowString name("previous");
  for (const Case& c : cases) {
    frame.MakeBusName(c.direction, c.busIndex, c.busCount, name);
    EXPECT_STREQ(name.Get(), c.name) << c.direction << " " << c.busIndex << " " << c.busCount;
  }
}

TEST(ProcessorConstruction, CopiesTheSetupAndStartsFromDefaults) {
  // The 7 passed to MakeSetup is read back below as the latency.
  PluginSetup setup = test::MakeSetup("1-1 2-2", 7);
  setup.pluginType = kPluginInstrument;
  setup.midiIn = true;
  setup.mpe = true;
  TestProcessor frame(setup);
  EXPECT_EQ(frame.GetPluginType(), kPluginInstrument);
  EXPECT_TRUE(frame.HasMidiInput());
  EXPECT_FALSE(frame.HasMidiOutput());
  EXPECT_TRUE(frame.HasMPE());
  EXPECT_EQ(frame.GetLatency(), 7);
  EXPECT_EQ(frame.GetSampleRate(), 48000.0);
  EXPECT_EQ(frame.GetBlockSize(), 0);
  EXPECT_EQ(frame.GetTailLength(), 0);
  EXPECT_FALSE(frame.IsBypassed());
  EXPECT_FALSE(frame.IsRenderingOffline());
  EXPECT_EQ(frame.GetLatencyDelay(), nullptr);
  // The frame has one channel slot per channel of the widest layout, two per side, but none is
  // connected yet, so the pointers are null and the labels are empty.
  EXPECT_EQ(frame.NChannels(kBusInput), 2);
  EXPECT_EQ(frame.NChannels(kBusOutput), 2);
  EXPECT_EQ(frame.ConnectedChannelCount(kBusInput), 0);
  EXPECT_EQ(frame.ChannelPointers(kBusInput)[0], nullptr);
  EXPECT_STREQ(frame.ChannelLabel(kBusInput, 0), "");

  const TransportInfo& t = frame.Transport();
  EXPECT_EQ(t.mTempo, 120.0);
  // Transport positions start at -1, with a tempo of 120 in 4/4 and the transport stopped.
  EXPECT_EQ(t.mSamplePos, -1.0);
  EXPECT_EQ(t.mPPQPos, -1.0);
  EXPECT_EQ(t.mLastBar, -1.0);
  EXPECT_EQ(t.mCycleStart, -1.0);
  EXPECT_EQ(t.mCycleEnd, -1.0);
  EXPECT_EQ(t.mNumerator, 4);
  EXPECT_EQ(t.mDenominator, 4);
  EXPECT_FALSE(t.mRunning);
  EXPECT_FALSE(t.mLooping);
}

}  // namespace
}  // namespace fx
