// The API base: set-up record, the queues and the user-interface tick, values from the editor, host hooks.
#include <gtest/gtest.h>

#include <cstring>

#include "TestPlugin.h"

namespace {

using coretest::MakeSetup;
using coretest::TestPlugin;

// The record is repaired as it is copied: the 200-character name comes back cut to 128 characters,
// the null maker name comes back as an empty string, and each minimum set above its maximum is
// swapped with it, so 2400 and 266 give a width range of 266 to 2400.
TEST(ApiBaseSetup, CopiesAndRepairsTheRecord) {
  fx::PluginSetup s = MakeSetup();
  const std::string longName(200, 'p');
  s.pluginName = longName.c_str();
  s.makerName = nullptr;
  s.minWidth = 2400;
  s.maxWidth = 266;
  s.minHeight = 1800;
  s.maxHeight = 200;
  s.bundleId = "com.Tarnel.vst3.TarnelPelvane";
  TestPlugin p(s, fx::kApiAAX);
  EXPECT_EQ(std::string(p.PluginName()), std::string(128, 'p'));
  EXPECT_STREQ(p.MakerName(), "");
  EXPECT_EQ(p.mMinWidth, 266);
  EXPECT_EQ(p.mMaxWidth, 2400);
  EXPECT_EQ(p.mMinHeight, 200);
  EXPECT_EQ(p.mMaxHeight, 1800);
  EXPECT_EQ(p.mEditorWidth, 800);
  EXPECT_EQ(p.mEditorHeight, 600);
  EXPECT_STREQ(p.BundleId(), "com.Tarnel.vst3.TarnelPelvane");
  EXPECT_STREQ(p.AppGroup(), "");
  EXPECT_EQ(p.GetApi(), fx::kApiAAX);
  EXPECT_STREQ(p.ApiName(), "AAX");
  EXPECT_TRUE(p.UsesStateChunks());
  EXPECT_EQ(p.NPresets(), 1);
  EXPECT_EQ(p.NParams(), 5);
}

TEST(ApiBaseQueues, CapacitiesSeenThroughTheTick) {
  TestPlugin p;
  for (int i = 0; i < 600; ++i) p.ForwardParamToUI(i % 5, double(i), false);
  fx::MidiMessage m;
  for (int i = 0; i < 40; ++i) {
    m.status = uint8_t(0x90 + i % 16);
    p.mMidiToUIQueue.Push(m);
  }
  fx::SysExPacket packet;
  for (int i = 0; i < 6; ++i) {
    packet.size = i + 1;
    p.mSysExToUIQueue.Push(packet);
  }
  p.TimerTick();
  // The parameter queue holds 512 entries. Of the values 0 to 599 pushed, the tick gets 0 to 511,
  // so pushes past capacity are dropped and the oldest entries are kept.
  EXPECT_EQ(p.uiValues.size(), 512u);
  EXPECT_EQ(p.uiValues.back().second, 511.0);
  EXPECT_EQ(p.uiMidi.size(), 32u);
  ASSERT_EQ(p.uiSysEx.size(), 4u);
  // Packets were pushed with sizes 1 to 6. The fourth one delivered has size 4, so here too the
  // first four survive.
  EXPECT_EQ(p.uiSysEx[3].size(), 4u);
  EXPECT_EQ(p.idleTicks, 1);

  // The queues toward the processor have the same caps, 32 MIDI and 4 SysEx, and are filled here
  // without any tick.
  for (int i = 0; i < 40; ++i) p.QueueMidiForProcessor(m);
  EXPECT_EQ(p.mMidiFromUIQueue.ElementsAvailable(), 32);
  fx::SysExMessage sx;
  for (int i = 0; i < 6; ++i) p.QueueSysExForProcessor(sx);
  EXPECT_EQ(p.mSysExFromUIQueue.ElementsAvailable(), 4);
}

TEST(ApiBaseQueues, NormalisedValuesAreMappedForTheEditorOnly) {
  TestPlugin p;
  p.ForwardParamToUI(4, 0.5, true);
  p.ForwardParamToUI(99, 0.5, true);  // no such parameter: dropped
  p.TimerTick();
  ASSERT_EQ(p.uiValues.size(), 1u);
  EXPECT_EQ(p.uiValues[0].first, 4);
  // The normalised 0.5 is mapped through parameter 4's range to -24.0 for the editor only, so the
  // parameter itself keeps 0.0.
  EXPECT_DOUBLE_EQ(p.uiValues[0].second, -24.0);
  EXPECT_EQ(p.GetParam(4)->Value(), 0.0);
}

TEST(ApiBaseQueues, WithoutEditorTheTickLeavesTheQueues) {
  TestPlugin p;
  p.mHasUI = false;
  p.ForwardParamToUI(1, 3.0, false);
  p.mMidiToUIQueue.Push(fx::MidiMessage());
  p.mSysExToUIQueue.Push(fx::SysExPacket());
  p.TimerTick();
  // With mHasUI false the tick still counts as idle, but it pops nothing: each queue still holds
  // its one entry.
  EXPECT_EQ(p.idleTicks, 1);
  EXPECT_TRUE(p.uiValues.empty());
  EXPECT_EQ(p.mParamToUIQueue.ElementsAvailable(), 1);
  EXPECT_EQ(p.mMidiToUIQueue.ElementsAvailable(), 1);
  EXPECT_EQ(p.mSysExToUIQueue.ElementsAvailable(), 1);
}

TEST(ApiBaseQueues, SysExSizesAreBounded) {
  TestPlugin p;
  std::vector<uint8_t> big(600);
  for (size_t i = 0; i < big.size(); ++i) big[i] = uint8_t(i);
  struct Case {
    int32_t size;
    const uint8_t* data;
    int32_t expected;
  } cases[] = {{600, big.data(), 512}, {-1, big.data(), 0}, {INT32_MIN, big.data(), 0}, {7, nullptr, 7}, {3, big.data(), 3}};
  for (const Case& c : cases) {
    fx::SysExMessage msg;
    msg.offset = 12;
    msg.size = c.size;
    msg.data = c.data;
    p.PostSysExFromUI(msg);
    fx::SysExPacket out;
    ASSERT_TRUE(p.mSysExFromUIQueue.Pop(out));
    EXPECT_EQ(out.size, c.expected);
    EXPECT_EQ(out.offset, 12);
    // Each byte of big equals its index, so byte i of a copied packet must be i.
    for (int i = 0; i < c.expected; ++i) ASSERT_EQ(out.data[i], c.data ? uint8_t(i) : 0) << c.size;
  }
  // A packet from the audio side whose size is out of range reaches the editor cut to the packet.
  fx::SysExPacket wild;
  // Packets with sizes 100000 and -3 reach the editor as 512 and 0 bytes.
  wild.size = 100000;
  p.mSysExToUIQueue.Push(wild);
  wild.size = -3;
  p.mSysExToUIQueue.Push(wild);
  p.TimerTick();
  ASSERT_EQ(p.uiSysEx.size(), 2u);
  EXPECT_EQ(p.uiSysEx[0].size(), 512u);
  EXPECT_EQ(p.uiSysEx[1].size(), 0u);
}

TEST(ApiBaseEditor, ValueFromTheEditor) {
  TestPlugin p;
  p.GetParam(0)->ConfigureEnum("Stepped", 0, 4, "", 0, "", nullptr);  // 0 to 3, step 1
  p.log.clear();
  p.SetParamValueFromUI(0, 0.26);
  // 0.26 of the range 0 to 3 is 0.78, which lands on step 1. The host is still sent the 0.26 as
  // given.
  EXPECT_EQ(p.GetParam(0)->Value(), 1.0);
  ASSERT_EQ(p.sentToHost.size(), 1u);
  EXPECT_EQ(p.sentToHost[0], 0.26);
  EXPECT_EQ(p.log, (std::vector<std::string>{"host 0", "changed 0 3 -1", "reflect 0 3"}));
  p.log.clear();
  // An index with no parameter behind it is ignored, and nothing is logged.
  p.SetParamValueFromUI(7, 0.5);
  EXPECT_TRUE(p.log.empty());
}

TEST(ApiBaseEditor, OtherEditorEntryPoints) {
  TestPlugin p;
  p.ReportAllParamsToHost();
  EXPECT_EQ(p.sentToHost, (std::vector<double>{1.0, 0.5, 0.5, 0.0, 60.0 / 72.0}));
  p.log.clear();
  // With the last argument false the resize hook is not called. With it true the hook runs, logs,
  // and its result, resizeResult, is returned.
  EXPECT_TRUE(p.SetEditorSizeFromUI(900, 700, false));
  EXPECT_TRUE(p.log.empty());
  p.resizeResult = false;
  EXPECT_FALSE(p.SetEditorSizeFromUI(900, 700, true));
  const char payload[3] = {1, 2, 3};
  p.PostArbitraryMessageFromUI(102, -1, 3, payload);
  EXPECT_EQ(p.log, (std::vector<std::string>{"resize 900x700", "message 102 -1 3"}));
  fx::MidiMessage m;
  m.status = 0xB0;
  // MIDI from the editor goes onto the queue toward the processor unchanged.
  p.PostMidiFromUI(m);
  fx::MidiMessage out;
  ASSERT_TRUE(p.mMidiFromUIQueue.Pop(out));
  EXPECT_EQ(out.status, 0xB0);
}

TEST(ApiBase, StateMatchesComparesAsFloats) {
  TestPlugin p;
  p.SetValues({0.0, 0.0, 0.0, 0.0, 0.5});
  double stored[6] = {99.0, 0.0, 0.0, 0.0, 0.0, 0.500001};
  // The 99.0 in stored[0] does not spoil the match, so the values compared are stored[1] to
  // stored[5]. 0.500001 still passes for 0.5; 0.50002 does not.
  EXPECT_TRUE(p.StateMatches(stored, 1));
  stored[5] = 0.50002;
  EXPECT_FALSE(p.StateMatches(stored, 1));
  fx::PluginSetup none = MakeSetup();
  none.nParams = 0;
  TestPlugin empty(none);
  // With no parameters, a null stored array matches.
  EXPECT_TRUE(empty.StateMatches(nullptr, 0));
}

TEST(ApiBase, IdentifyHostStoresAndAnnounces) {
  TestPlugin p;
  EXPECT_EQ(p.GetHost(), fx::kHostUninit);
  p.IdentifyHost("WaveLab Elements 11", fx::PackVersion(11, 2, 3));
  EXPECT_EQ(p.GetHost(), fx::kHostWaveLabElements);
  EXPECT_STREQ(p.HostName(), "WaveLab Elements 11");
  // Version 11.2.3 reads back as 11·10000 + 2·100 + 3 = 110203.
  EXPECT_EQ(p.HostVersion(true), 110203);
  EXPECT_EQ(p.log, (std::vector<std::string>{"adapt", "known"}));
  // A null name sets the host to unknown with an empty name instead of keeping the earlier one.
  p.IdentifyHost(nullptr, 0);
  EXPECT_EQ(p.GetHost(), fx::kHostUnknown);
  EXPECT_STREQ(p.HostName(), "");
}

TEST(ApiBase, TimerTicksUntilStopped) {
  TestPlugin p;
  p.StartQueueTimer();
  // The timer is pumped at most 40 times and the loop stops once two ticks have come, so a silent
  // timer fails the check below instead of hanging.
  for (int i = 0; i < 40 && p.idleTicks < 2; ++i) fx::Timer::Pump(30);
  EXPECT_GE(p.idleTicks, 2);
  p.StopQueueTimer();
  const int ticks = p.idleTicks;
  // After StopQueueTimer, a further pump must add no tick.
  fx::Timer::Pump(120);
  EXPECT_EQ(p.idleTicks, ticks);
}

}  // namespace
