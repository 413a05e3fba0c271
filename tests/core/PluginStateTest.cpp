// Plain parameter state and preset slots of the plug-in base.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "TestPlugin.h"

namespace {

using coretest::TestPlugin;

// Builds the log a full read of all five parameters must leave: for each index in order, a
// "changed" entry with the origin and -1, then a "reflect" entry with the same origin, so both the
// order and the count are checked.
std::vector<std::string> AnnouncedAll(int origin) {
  std::vector<std::string> expected;
  for (int i = 0; i < 5; ++i) {
    expected.push_back("changed " + std::to_string(i) + " " + std::to_string(origin) + " -1");
    expected.push_back("reflect " + std::to_string(i) + " " + std::to_string(origin));
  }
  return expected;
}

TEST(PluginState, WritesOneRawDoublePerParameter) {
  TestPlugin p;
  p.SetValues({1.0, 50.0, 100.0, 0.0, 0.0});
  fx::StateChunk chunk;
  ASSERT_TRUE(p.WriteParamValues(chunk));
  // Five parameters of 8 bytes each give 40, stored raw in parameter order, which the memcmp
  // against a plain double array checks byte for byte.
  ASSERT_EQ(chunk.Size(), 40);
  const double expected[5] = {1.0, 50.0, 100.0, 0.0, 0.0};
  EXPECT_EQ(std::memcmp(chunk.Data(), expected, 40), 0);

  TestPlugin q;
  q.SetValues({0.0, 10.0, 20.0, 1.0, -3.0});
  // The read returns 40, the end of the 40 bytes it took from start 0. It replaces every value of
  // q, even those that differed, and announces all five with origin 2.
  EXPECT_EQ(q.ReadParamValues(chunk, 0), 40);
  EXPECT_EQ(q.Values(), (std::vector<double>{1.0, 50.0, 100.0, 0.0, 0.0}));
  EXPECT_EQ(q.log, AnnouncedAll(2));
}

TEST(PluginState, ShortOrMisplacedDataChangesNothing) {
  TestPlugin src;
  src.SetValues({1.0, 50.0, 100.0, 0.0, 0.0});
  fx::StateChunk full;
  src.WriteParamValues(full);
  fx::StateChunk cut;
  // The cut copy ends four bytes short of the last double.
  cut.PutBytes(full.Data(), 36);

  struct Case {
    const fx::StateChunk* chunk;
    int start;
    int result;
  } cases[] = {{&cut, 0, -1}, {&full, 8, -1}, {&full, 41, -1}, {&full, -5, -5}};
  for (const Case& c : cases) {
    TestPlugin p;
    const std::vector<double> before = {0.0, 10.0, 20.0, 1.0, -3.0};
    p.SetValues(before);
    EXPECT_EQ(p.ReadParamValues(*c.chunk, c.start), c.result) << c.start;
    EXPECT_EQ(p.Values(), before) << c.start;
    EXPECT_TRUE(p.log.empty()) << "no parameter announced for values that were not read";
  }
}

// The writer stores each parameter's value, so a value that is not finite, lies outside its parameter's
// range or between the whole values of a boolean or enumeration marks data that is no saved state (most
// bytes read as doubles are such values): it is refused whole, with nothing announced. The ends of every
// range are values the writer stores and are read.
TEST(PluginState, ValuesNoWriterStoresAreRefused) {
  const std::vector<double> lows = {0.0, 0.0, 0.0, 0.0, -60.0}, highs = {1.0, 100.0, 200.0, 1.0, 12.0};
  const std::vector<double> before = {0.0, 10.0, 20.0, 1.0, -3.0};
  auto chunkOf = [](const std::vector<double>& values) {
    fx::StateChunk c;
    for (double v : values) c.Put(v);
    return c;
  };
  // Both end vectors must read back exactly, so the range check takes in each end of every range.
  for (const auto& ends : {lows, highs}) {
    TestPlugin p;
    p.SetValues(before);
    EXPECT_EQ(p.ReadParamValues(chunkOf(ends), 0), 40);
    EXPECT_EQ(p.Values(), ends);
  }

  struct Case {
    std::string what;
    fx::StateChunk chunk;
  };
  std::vector<Case> cases;
  // Forty copies of one byte fill all five doubles, so in these two cases every parameter holds
  // the same value that no writer stores.
  fx::StateChunk letters, ones;
  for (int i = 0; i < 40; ++i) {
    letters.Put(uint8_t('A'));
    ones.Put(uint8_t(0xFF));
  }
  cases.push_back({"40 bytes of 'A'", letters});
  cases.push_back({"40 bytes of 0xFF (NaN)", ones});
  const double inf = HUGE_VAL;
  for (int i = 0; i < 5; ++i) {
    // Only parameter i is spoiled, with NaN, either infinity, the double just outside each end of
    // its range, or 1e308. The other four keep in-range values, so one bad value is enough to
    // refuse the whole chunk.
    for (const double v : {std::nan(""), inf, -inf, std::nextafter(lows[size_t(i)], -inf),
                           std::nextafter(highs[size_t(i)], inf), 1e308}) {
      std::vector<double> values = before;
      values[size_t(i)] = v;
      cases.push_back({"parameter " + std::to_string(i) + " = " + std::to_string(v), chunkOf(values)});
    }
  }
  for (const int stepped : {0, 3}) {  // the enumeration and the boolean
    // 0.5, the tiny 1e-300 and the double just below 1 all lie inside the range but strictly
    // between the whole values 0 and 1.
    for (const double v : {0.5, 1e-300, std::nextafter(1.0, 0.0)}) {
      std::vector<double> values = before;
      values[size_t(stepped)] = v;
      cases.push_back({"stepped parameter " + std::to_string(stepped) + " = " + std::to_string(v), chunkOf(values)});
    }
  }
  for (const Case& c : cases) {
    TestPlugin p;
    p.SetValues(before);
    // ParamValuesEnd answers -1 for the same data the reader refuses, and the reader leaves the
    // values and the log untouched.
    EXPECT_EQ(p.ParamValuesEnd(c.chunk, 0), -1) << c.what;
    EXPECT_EQ(p.ReadParamValues(c.chunk, 0), -1) << c.what;
    EXPECT_EQ(p.Values(), before) << c.what;
    EXPECT_TRUE(p.log.empty()) << c.what;
  }
}

TEST(PluginState, DefaultsAndRandomValuesStayInTheirRanges) {
  TestPlugin p;
  p.SetValues({0.0, 10.0, 20.0, 1.0, -3.0});
  // DefaultParamValues(1, 2) resets only parameters 1 and 2, both ends included, to 50 and 100.
  // The call without arguments resets all five, and neither call announces anything.
  p.DefaultParamValues(1, 2);
  EXPECT_EQ(p.Values(), (std::vector<double>{0.0, 50.0, 100.0, 1.0, -3.0}));
  p.DefaultParamValues();
  EXPECT_EQ(p.Values(), (std::vector<double>{1.0, 50.0, 100.0, 0.0, 0.0}));
  EXPECT_TRUE(p.log.empty());
  // In each of fifty random rounds, every parameter's value is checked against its own Min and
  // Max.
  for (int round = 0; round < 50; ++round) {
    p.RandomiseParamValues();
    for (int i = 0; i < 5; ++i) {
      const fx::IParam& prm = *p.GetParam(i);
      EXPECT_GE(prm.Value(), prm.Min());
      EXPECT_LE(prm.Value(), prm.Max());
    }
  }
  int visited = 0;
  // An empty group name visits all five parameters here. The range 3..99 visits only 3 and 4, the
  // indices that exist.
  p.VisitParamGroup("", [&](int, fx::IParam&) { ++visited; });
  EXPECT_EQ(visited, 5);
  visited = 0;
  p.VisitParamRange(3, 99, [&](int, fx::IParam&) { ++visited; });
  EXPECT_EQ(visited, 2);
}

TEST(PresetSlots, FillDefaultPresetsTakesFreeSlotsOnly) {
  TestPlugin p;
  // An untouched slot reads "empty" in lower case. Filling it with a null name gives "Empty" and
  // stores the 40-byte state of the current values.
  EXPECT_STREQ(p.PresetNameAt(0), "empty");
  p.FillDefaultPresets(nullptr, 1);
  EXPECT_STREQ(p.PresetNameAt(0), "Empty");
  EXPECT_TRUE(p.GetPresetSlot(0)->initialised);
  EXPECT_EQ(p.GetPresetSlot(0)->state.Size(), 40);
  // Slot 0 is already taken, so this call does not rename it.
  p.FillDefaultPresets("Other", 1);
  EXPECT_STREQ(p.PresetNameAt(0), "Empty");
  EXPECT_STREQ(p.PresetNameAt(1), "");
}

TEST(PresetSlots, RecallLoadsAnInitialisedSlot) {
  TestPlugin p(coretest::MakeSetup(true, 3));
  p.FillDefaultPresets("Start", 1);
  p.SetValues({0.0, 10.0, 20.0, 1.0, -3.0});
  // With the log cleared, the last two entries must come from the recall: "presets", then
  // "restored".
  p.log.clear();
  ASSERT_TRUE(p.RecallPreset(0));
  EXPECT_EQ(p.Values(), (std::vector<double>{1.0, 50.0, 100.0, 0.0, 0.0}));
  EXPECT_EQ(p.CurrentPresetIdx(), 0);
  EXPECT_EQ(p.log.back(), "restored");
  EXPECT_EQ(p.log[p.log.size() - 2], "presets");

  // Indices outside 0..2 fail, and so do empty, null and unknown names.
  EXPECT_FALSE(p.RecallPreset(-1));
  EXPECT_FALSE(p.RecallPreset(3));
  EXPECT_FALSE(p.RecallPresetByName(""));
  EXPECT_FALSE(p.RecallPresetByName(nullptr));
  EXPECT_FALSE(p.RecallPresetByName("nope"));
}

TEST(PresetSlots, RecallOfAFreeSlotNamesItAfterTheUserPresets) {
  TestPlugin p(coretest::MakeSetup(true, 4));
  p.MakePresetFromChunk("user preset 1", fx::StateChunk());
  p.MakePresetFromChunk("user preset 2", fx::StateChunk());
  p.SetValues({0.0, 10.0, 20.0, 1.0, -3.0});
  // Recalling the free slot 3 stores the current values there, as a fresh WriteParamValues shows,
  // gives the slot a generated name and makes it current.
  ASSERT_TRUE(p.RecallPreset(3));
  EXPECT_STREQ(p.PresetNameAt(3), "user preset 3");
  EXPECT_EQ(p.CurrentPresetIdx(), 3);
  fx::StateChunk expected;
  p.WriteParamValues(expected);
  ASSERT_EQ(p.GetPresetSlot(3)->state.Size(), 40);
  EXPECT_EQ(std::memcmp(p.GetPresetSlot(3)->state.Data(), expected.Data(), 40), 0);
}

TEST(PresetSlots, FailedWritesLeaveSlotsAsTheyWere) {
  TestPlugin p(coretest::MakeSetup(true, 2));
  p.FillDefaultPresets(nullptr, 1);
  // With failWrites set, state writes fail, so each operation below that needs one must leave the
  // slots, names, current index and log as they were.
  p.failWrites = true;
  p.log.clear();

  // Recalling the free slot 1 needs a state write, so it fails. Slot 1 stays uninitialised and
  // named "empty", and slot 0 stays current.
  EXPECT_FALSE(p.RecallPreset(1));
  EXPECT_FALSE(p.GetPresetSlot(1)->initialised);
  EXPECT_STREQ(p.PresetNameAt(1), "empty");
  EXPECT_EQ(p.CurrentPresetIdx(), 0);

  EXPECT_FALSE(p.RewriteCurrentPreset("Renamed"));
  EXPECT_STREQ(p.PresetNameAt(0), "Empty");
  EXPECT_EQ(p.GetPresetSlot(0)->state.Size(), 40);

  // FillDefaultPresets gives no result to check, so its failure shows as slot 1 staying
  // uninitialised.
  p.FillDefaultPresets("X", 1);
  EXPECT_FALSE(p.GetPresetSlot(1)->initialised);
  EXPECT_TRUE(p.log.empty());
}

TEST(PresetSlots, UnreadableSlotStateIsRefused) {
  TestPlugin p(coretest::MakeSetup(true, 2));
  fx::StateChunk shortState;
  // A single double is 8 bytes, short of the 40 a read needs, so the recall must refuse the slot
  // and leave the values and the log alone.
  shortState.Put(1.0);
  p.MakePresetFromChunk("broken", shortState);
  p.SetValues({0.0, 10.0, 20.0, 1.0, -3.0});
  p.log.clear();
  EXPECT_FALSE(p.RecallPreset(0));
  EXPECT_EQ(p.Values(), (std::vector<double>{0.0, 10.0, 20.0, 1.0, -3.0}));
  EXPECT_TRUE(p.log.empty());
}

TEST(PresetSlots, ByNameRecallsTheLowerIndex) {
  TestPlugin p(coretest::MakeSetup(true, 3));
  // The first "Twin" holds parameter 1 at 1.0 and the second holds it at 2.0, so the value after
  // the recall shows which slot was taken.
  p.SetValues({0.0, 1.0, 1.0, 0.0, 0.0});
  p.FillDefaultPresets("Twin", 1);
  p.SetValues({1.0, 2.0, 2.0, 1.0, 1.0});
  p.FillDefaultPresets("Twin", 1);
  ASSERT_TRUE(p.RecallPresetByName("Twin"));
  EXPECT_EQ(p.CurrentPresetIdx(), 0);
  EXPECT_EQ(p.GetParam(1)->Value(), 1.0);
}

TEST(PresetSlots, RewriteAndNamesAreCut) {
  TestPlugin p;
  p.FillDefaultPresets(nullptr, 1);
  p.SetValues({0.0, 70.0, 20.0, 1.0, -3.0});
  // A 300-character name is cut to 255. Parameter 1's double sits at byte 8 of the slot state, so
  // reading it there shows that the rewrite stored 70.
  ASSERT_TRUE(p.RewriteCurrentPreset(std::string(300, 'n').c_str()));
  EXPECT_EQ(std::strlen(p.PresetNameAt(0)), 255u);
  double v = 0;
  p.GetPresetSlot(0)->state.Get(&v, 8);
  EXPECT_EQ(v, 70.0);
  // An empty name keeps the existing one, which is still 255 characters long.
  ASSERT_TRUE(p.RewriteCurrentPreset(""));
  EXPECT_EQ(std::strlen(p.PresetNameAt(0)), 255u);
}

TEST(PresetSlots, MadeFromCode) {
  TestPlugin p(coretest::MakeSetup(true, 5));
  p.SetValues({0.0, 10.0, 20.0, 1.0, -3.0});
  // Slot 0 gets all five values. Slot 1 names two parameters, 4 as 3.5 and 0 as 1, and the others
  // read back as the values set just before, 10, 20 and 1.
  p.MakePreset("All", 1, 60.0, 150.0, 1, -6.5);
  p.MakePresetFromNamedParams("Some", 2, 4, 3.5, 0, 1);
  p.MakePresetFromBlob("Blob", "AAAAAAAA8D8=", 16);  // 1.0 as a double, then 8 bytes left at 0
  // "Spare" takes slot 3, leaving slot 4 of the five uninitialised.
  p.MakePreset("Spare", 0, 0.0, 0.0, 0, 0.0);
  EXPECT_TRUE(p.RecallPreset(0));
  EXPECT_EQ(p.Values(), (std::vector<double>{1.0, 60.0, 150.0, 1.0, -6.5}));
  p.SetValues({0.0, 10.0, 20.0, 1.0, -3.0});
  EXPECT_TRUE(p.RecallPreset(1));
  EXPECT_EQ(p.Values(), (std::vector<double>{1.0, 10.0, 20.0, 1.0, 3.5}));
  const fx::PresetSlot* blob = p.GetPresetSlot(2);
  ASSERT_EQ(blob->state.Size(), 16);
  double first = 0, second = -1;
  blob->state.Get(&first, 0);
  blob->state.Get(&second, 8);
  EXPECT_EQ(first, 1.0);
  EXPECT_EQ(second, 0.0);

  // Pruning drops the one uninitialised slot, so five becomes four. FillRemainingPresets then
  // finds no free slot, and the count stays at 4.
  p.PruneUninitialisedPresets();
  EXPECT_EQ(p.NPresets(), 4);
  p.FillRemainingPresets();
  EXPECT_EQ(p.NPresets(), 4);
}

TEST(PluginBase, VersionsAndNames) {
  TestPlugin p;
  // The same version 1.1.1 comes as 0x00010101 in one form and as 10101 in the other.
  EXPECT_EQ(p.PluginVersion(false), 0x00010101);
  EXPECT_EQ(p.PluginVersion(true), 10101);
  fx::GrowString s;
  p.PluginVersionText(s);
  EXPECT_STREQ(s.Get(), "v1.1.1");
  EXPECT_STREQ(p.ApiName(), "VST3");
  // BuildInfo keeps the hours and minutes of the time and drops the seconds.
  p.BuildInfo(s, "Dec 14 2026", "09:41:35");
  EXPECT_STREQ(s.Get(), "v1.1.1 VST3 (x86-64), built on Dec 14 2026 at 09:41 ");
  EXPECT_EQ(p.UniqueId(), 0x7261764F);
  EXPECT_EQ(p.MakerId(), 0x54724E6C);
  EXPECT_STREQ(p.PluginName(), "TarnelPelvane");
  EXPECT_STREQ(p.MakerName(), "Tarnel");
}

}  // namespace
