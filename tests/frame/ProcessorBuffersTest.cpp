#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "DenormalGuard.h"
#include "TestProcessor.h"

namespace fx {
namespace {

using test::TestProcessor;

// Host-side float buffers for a number of channels.
struct FloatBlock {
  FloatBlock(int channels, int frames, float fill = 0.0f) : data(channels, std::vector<float>(frames, fill)) {
    for (auto& channel : data) ptrs.push_back(channel.data());
  }
  std::vector<std::vector<float>> data;
  std::vector<float*> ptrs;
};

struct DoubleBlock {
  DoubleBlock(int channels, int frames, double fill = 0.0) : data(channels, std::vector<double>(frames, fill)) {
    for (auto& channel : data) ptrs.push_back(channel.data());
  }
  std::vector<std::vector<double>> data;
  std::vector<double*> ptrs;
};

// A distinct, exactly representable value per channel and absolute sample index.
double Signal(int channel, int index) { return (channel + 1) * 1000.0 + index + 1; }

void ConnectAll(IFxProcessor& frame) {
  frame.ConnectChannels(kBusInput, 0, frame.NChannels(kBusInput), true);
  frame.ConnectChannels(kBusOutput, 0, frame.NChannels(kBusOutput), true);
}

// One block down the 32-bit road as a binding drives it.
void RunFloatBlock(TestProcessor& frame, FloatBlock& in, FloatBlock& out, int nFrames, bool bypassed) {
  frame.BindHostFloatBuffers(kBusInput, 0, int(in.ptrs.size()), in.ptrs.data(), nFrames);
  frame.BindHostFloatBuffers(kBusOutput, 0, int(out.ptrs.size()), out.ptrs.data(), nFrames);
  if (bypassed) {
    frame.PassThroughFloat(nFrames);
  } else {
    frame.ProcessFloatBuffers(nFrames);
  }
}

void RunDoubleBlock(TestProcessor& frame, DoubleBlock& in, DoubleBlock& out, int nFrames, bool bypassed) {
  frame.BindHostBuffers(kBusInput, 0, int(in.ptrs.size()), in.ptrs.data());
  frame.BindHostBuffers(kBusOutput, 0, int(out.ptrs.size()), out.ptrs.data());
  if (bypassed) {
    frame.BypassBuffers(nFrames);
  } else {
    frame.ProcessDoubleBuffers(nFrames);
  }
}

// Both roads, bypassed with a latency of 5 on a stereo delay and blocks of 3: each output is its input
// delayed by 5 samples, starting with 5 zeros and running on across block boundaries.
TEST(ProcessorBypass, DelayedByTheLatencyAcrossBlocks) {
  for (bool floatRoad : {true, false}) {
    SCOPED_TRACE(floatRoad ? "32-bit" : "64-bit");
    TestProcessor frame("1-1 2-2");
    ConnectAll(frame);
    frame.ChangeBlockSize(3);
    frame.MakeLatencyDelay();
    frame.ChangeLatency(5);
    frame.SetBypassed(true);
    ASSERT_EQ(frame.GetLatencyDelay()->Length(), 5);

    const int kBlocks = 5, kFrames = 3;
    std::vector<std::vector<double>> heard(2);
    for (int b = 0; b < kBlocks; ++b) {
      if (floatRoad) {
        FloatBlock in(2, kFrames), out(2, kFrames, -99.0f);
        for (int c = 0; c < 2; ++c)
          for (int i = 0; i < kFrames; ++i) in.data[c][i] = float(Signal(c, b * kFrames + i));
        RunFloatBlock(frame, in, out, kFrames, frame.IsBypassed());
        for (int c = 0; c < 2; ++c) heard[c].insert(heard[c].end(), out.data[c].begin(), out.data[c].end());
      } else {
        DoubleBlock in(2, kFrames), out(2, kFrames, -99.0);
        for (int c = 0; c < 2; ++c)
          for (int i = 0; i < kFrames; ++i) in.data[c][i] = Signal(c, b * kFrames + i);
        RunDoubleBlock(frame, in, out, kFrames, frame.IsBypassed());
        for (int c = 0; c < 2; ++c) heard[c].insert(heard[c].end(), out.data[c].begin(), out.data[c].end());
      }
    }
    for (int c = 0; c < 2; ++c) {
      for (int n = 0; n < kBlocks * kFrames; ++n) {
        EXPECT_EQ(heard[c][n], n < 5 ? 0.0 : Signal(c, n - 5)) << "channel " << c << " sample " << n;
      }
    }
    EXPECT_EQ(frame.processCalls, 0);  // the plug-in is not called while bypassed
  }
}

TEST(ProcessorBypass, ChangingTheLatencyRestartsTheDelayWithSilence) {
  TestProcessor frame("1-1");
  ConnectAll(frame);
  frame.ChangeBlockSize(4);
  frame.MakeLatencyDelay();
  frame.ChangeLatency(2);
  DoubleBlock in(1, 4), out(1, 4);
  in.data[0] = {1, 2, 3, 4};
  RunDoubleBlock(frame, in, out, 4, true);
  EXPECT_EQ(out.data[0], (std::vector<double>{0, 0, 1, 2}));
  frame.ChangeLatency(3);
  in.data[0] = {5, 6, 7, 8};
  RunDoubleBlock(frame, in, out, 4, true);
  EXPECT_EQ(out.data[0], (std::vector<double>{0, 0, 0, 5}));
  EXPECT_EQ(frame.GetLatencyDelay()->Position(), 1);
}

TEST(ProcessorBypass, WithoutLatencyOrDelayLineThePassThroughIsUndelayed) {
  // Latency 0, two inputs and three outputs: the third output is silent.
  TestProcessor frame("2-3");
  ConnectAll(frame);
  frame.ChangeBlockSize(4);
  frame.MakeLatencyDelay();
  DoubleBlock in(2, 4), out(3, 4, -7.0);
  in.data[0] = {1, 2, 3, 4};
  in.data[1] = {5, 6, 7, 8};
  RunDoubleBlock(frame, in, out, 4, true);
  EXPECT_EQ(out.data[0], in.data[0]);
  EXPECT_EQ(out.data[1], in.data[1]);
  EXPECT_EQ(out.data[2], (std::vector<double>(4, 0.0)));

  // A latency set before any delay line exists is only stored.
  TestProcessor noLine("2-2");
  ConnectAll(noLine);
  noLine.ChangeBlockSize(4);
  noLine.ChangeLatency(5);
  EXPECT_EQ(noLine.GetLatency(), 5);
  EXPECT_EQ(noLine.GetLatencyDelay(), nullptr);
  DoubleBlock out2(2, 4);
  RunDoubleBlock(noLine, in, out2, 4, true);
  EXPECT_EQ(out2.data[0], in.data[0]);
  EXPECT_EQ(out2.data[1], in.data[1]);
}

TEST(ProcessorBypass, DelayedPassThroughSilencesOutputsWithoutAnInput) {
  TestProcessor frame("1-2", 2);
  ConnectAll(frame);
  frame.ChangeBlockSize(3);
  frame.MakeLatencyDelay();
  DoubleBlock in(1, 3), out(2, 3, -7.0);
  in.data[0] = {1, 2, 3};
  RunDoubleBlock(frame, in, out, 3, true);
  EXPECT_EQ(out.data[0], (std::vector<double>{0, 0, 1}));
  EXPECT_EQ(out.data[1], (std::vector<double>(3, 0.0)));
}

// A delay the line cannot hold (negative, or more bytes than a buffer can have) passes undelayed rather
// than reading or writing outside the line.
TEST(ProcessorBypass, UnholdableLatencyPassesUndelayed) {
  for (int latency : {-3, INT_MAX, INT_MAX / 8}) {
    SCOPED_TRACE(latency);
    TestProcessor frame("2-2");
    ConnectAll(frame);
    frame.ChangeBlockSize(4);
    frame.MakeLatencyDelay();
    frame.ChangeLatency(latency);
    EXPECT_EQ(frame.GetLatency(), latency);
    EXPECT_EQ(frame.GetLatencyDelay()->Length(), 0);
    DoubleBlock in(2, 4, 0.5), out(2, 4);
    RunDoubleBlock(frame, in, out, 4, true);
    EXPECT_EQ(out.data[1], in.data[1]);
  }
}

TEST(ProcessorRoads, FloatInputsAreConvertedProcessedAndConvertedBack) {
  TestProcessor frame("1-1 2-2");
  ConnectAll(frame);
  frame.ChangeBlockSize(8);
  FloatBlock in(2, 5), out(2, 5, 9.0f);
  const float samples[5] = {0.1f, -0.3f, 1e-3f, 1.0e30f, -0.0f};
  for (int i = 0; i < 5; ++i) {
    in.data[0][i] = samples[i];
    in.data[1][i] = -samples[i];
  }
  RunFloatBlock(frame, in, out, 5, false);
  ASSERT_EQ(frame.processCalls, 1);
  // The plug-in saw double scratch buffers, not the host's float buffers.
  EXPECT_EQ(frame.lastInputs, frame.ChannelPointers(kBusInput));
  for (int c = 0; c < 2; ++c) {
    for (int i = 0; i < 5; ++i) {
      const double x = double(in.data[c][i]);
      EXPECT_EQ(frame.lastInputs[c][i], x);
      // Round to nearest on the way back.
      EXPECT_EQ(out.data[c][i], float(2.0 * x + 0.25)) << c << " " << i;
    }
  }

  // The adding form accumulates into what the host buffer held.
  for (auto& channel : out.data) std::fill(channel.begin(), channel.end(), 1.0f);
  frame.BindHostFloatBuffers(kBusInput, 0, 2, in.ptrs.data(), 5);
  frame.BindHostFloatBuffers(kBusOutput, 0, 2, out.ptrs.data(), 5);
  frame.ProcessFloatBuffersAdding(5);
  EXPECT_EQ(out.data[0][0], 1.0f + float(2.0 * double(0.1f) + 0.25));
}

TEST(ProcessorRoads, DoubleBuffersReachThePlugInAsTheyAre) {
  TestProcessor frame("2-2");
  ConnectAll(frame);
  frame.ChangeBlockSize(4);
  DoubleBlock in(2, 4, 0.125), out(2, 4);
  RunDoubleBlock(frame, in, out, 4, false);
  EXPECT_EQ(frame.lastInputs[0], in.ptrs[0]);
  EXPECT_EQ(frame.lastOutputs[1], out.ptrs[1]);
  EXPECT_EQ(out.data[1][3], 0.5);
}

TEST(ProcessorRoads, UnconnectedChannelsTakeNoHostBuffer) {
  TestProcessor frame("2-2");
  frame.ChangeBlockSize(4);
  frame.ConnectChannels(kBusInput, 0, 2, true);
  frame.ConnectChannels(kBusInput, 0, 1, false);
  EXPECT_EQ(frame.ConnectedChannelCount(kBusInput), 1);
  FloatBlock in(1, 4, 0.5f);
  frame.BindHostFloatBuffers(kBusInput, 0, 2, in.ptrs.data(), 4);
  double** inputs = frame.ChannelPointers(kBusInput);
  EXPECT_EQ(inputs[1][3], 0.5);  // channel 1 took the first host buffer
  EXPECT_EQ(inputs[0][3], 0.0);  // channel 0 reads its own silent scratch buffer

  DoubleBlock din(1, 4, 0.75);
  frame.BindHostBuffers(kBusInput, 0, 2, din.ptrs.data());
  EXPECT_EQ(inputs[1], din.ptrs[0]);
  EXPECT_NE(inputs[0], din.ptrs[0]);

  // Ranges are cut at the channel slots.
  frame.ConnectChannels(kBusOutput, -3, 100, true);
  EXPECT_EQ(frame.ConnectedChannelCount(kBusOutput), 2);
  frame.ConnectChannels(kBusOutput, 5, 1, false);
  frame.ConnectChannels(7, 0, 1, true);
  EXPECT_EQ(frame.ConnectedChannelCount(kBusOutput), 2);
  EXPECT_FALSE(frame.IsChannelConnected(kBusOutput, 2));
}

TEST(ProcessorRoads, FloatInputWithoutFramesUsesTheScratchBuffer) {
  TestProcessor frame("1-1");
  ConnectAll(frame);
  frame.ChangeBlockSize(4);
  float* none[1] = {nullptr};
  frame.BindHostFloatBuffers(kBusInput, 0, 1, none, 0);
  EXPECT_NE(frame.ChannelPointers(kBusInput)[0], nullptr);
  EXPECT_EQ(frame.ChannelPointers(kBusInput)[0][3], 0.0);
}

TEST(ProcessorBlockSize, SameSizeKeepsContentNewSizeClearsAndRepoints) {
  TestProcessor frame("2-2");
  frame.ConnectChannels(kBusInput, 0, 2, true);
  frame.ChangeBlockSize(16);
  FloatBlock in(2, 16, 0.5f);
  frame.BindHostFloatBuffers(kBusInput, 0, 2, in.ptrs.data(), 16);
  frame.ChangeBlockSize(16);
  EXPECT_EQ(frame.ChannelPointers(kBusInput)[1][15], 0.5);

  // Disconnected channels point at their scratch buffers; after a growth that moves them the pointers
  // follow, so the plug-in never reads a freed block.
  // A size beyond the largest prepared one prepares that one.
  frame.ConnectChannels(kBusInput, 0, 2, false);
  frame.ChangeBlockSize(100000);
  const int last = IFxProcessor::kMaxPreparedFrames - 1;
  EXPECT_EQ(frame.GetBlockSize(), IFxProcessor::kMaxPreparedFrames);
  for (int c = 0; c < 2; ++c) {
    double* p = frame.ChannelPointers(kBusInput)[c];
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[0], 0.0);
    EXPECT_EQ(p[last], 0.0);
    p[last] = 1.0;
  }
  frame.ClearScratchBuffers();
  EXPECT_EQ(frame.ChannelPointers(kBusInput)[0][last], 0.0);
}

// A host block longer than the prepared block size: every road grows the scratch buffers before using
// them (under AddressSanitizer an overrun would stop the test), up to the largest prepared size; a longer
// block is silence, never grown for (the bindings hand it over in pieces).
TEST(ProcessorBlockSize, LongerHostBlockGrowsInsteadOfOverrunning) {
  const int kLong = 3000;
  {
    TestProcessor frame("1-1 2-2");
    ConnectAll(frame);
    frame.ChangeBlockSize(64);
    FloatBlock in(2, kLong, 0.5f), out(2, kLong);
    RunFloatBlock(frame, in, out, kLong, false);
    EXPECT_EQ(frame.GetBlockSize(), kLong);
    EXPECT_EQ(out.data[1][kLong - 1], 1.25f);
    FloatBlock out2(2, kLong);
    RunFloatBlock(frame, in, out2, kLong, true);
    EXPECT_EQ(out2.data[0][kLong - 1], 0.5f);
  }
  {
    // 64-bit road with one output left unconnected: its scratch buffer receives the long block.
    TestProcessor frame("2-2");
    frame.ConnectChannels(kBusInput, 0, 2, true);
    frame.ConnectChannels(kBusOutput, 0, 1, true);
    frame.ChangeBlockSize(64);
    DoubleBlock in(2, kLong, 0.5), out(1, kLong);
    RunDoubleBlock(frame, in, out, kLong, false);
    EXPECT_EQ(out.data[0][kLong - 1], 1.25);
    EXPECT_EQ(frame.ChannelPointers(kBusOutput)[1][kLong - 1], 1.25);
    DoubleBlock longer(2, kLong * 2, 0.5), longerOut(1, kLong * 2);
    RunDoubleBlock(frame, longer, longerOut, kLong * 2, true);
    EXPECT_EQ(longerOut.data[0][kLong * 2 - 1], 0.5);
    EXPECT_EQ(frame.GetBlockSize(), kLong * 2);
  }
  {
    const int kTooLong = IFxProcessor::kMaxPreparedFrames + 1;
    TestProcessor frame("2-2");
    ConnectAll(frame);
    frame.ChangeBlockSize(64);
    FloatBlock in(2, kTooLong, 0.5f), out(2, kTooLong, 9.0f);
    RunFloatBlock(frame, in, out, kTooLong, false);
    EXPECT_EQ(frame.GetBlockSize(), IFxProcessor::kMaxPreparedFrames);
    EXPECT_EQ(frame.processCalls, 0);
    EXPECT_EQ(out.data[0][kTooLong - 1], 0.0f);
    // Bound from a frame on, a piece of the longer block runs.
    frame.BindHostFloatBuffers(kBusInput, 0, 2, in.ptrs.data(), 1, kTooLong - 1);
    frame.BindHostFloatBuffers(kBusOutput, 0, 2, out.ptrs.data(), 1, kTooLong - 1);
    frame.ProcessFloatBuffers(1);
    EXPECT_EQ(out.data[1][kTooLong - 1], 1.25f);
    EXPECT_EQ(out.data[1][kTooLong - 2], 0.0f);
  }
}

// Tests swap the allocation behind every GrowBuffer to see what happens when memory runs out.
bool gFailAllocations = false;
void* FailingRealloc(void* block, size_t bytes) { return gFailAllocations ? nullptr : std::realloc(block, bytes); }
void* FailingMalloc(size_t bytes) { return gFailAllocations ? nullptr : std::malloc(bytes); }
const GrowBufferAllocator kFailingAllocator = {&FailingRealloc, &FailingMalloc, &std::free};

TEST(ProcessorBlockSize, WhenScratchCannotGrowTheBlockIsSilentNotOverrun) {
  SetGrowBufferAllocator(&kFailingAllocator);
  TestProcessor frame("2-2");
  ConnectAll(frame);
  frame.ChangeBlockSize(64);
  gFailAllocations = true;
  FloatBlock in(2, 3000, 0.5f), out(2, 3000, 9.0f);
  RunFloatBlock(frame, in, out, 3000, false);
  EXPECT_EQ(frame.GetBlockSize(), 64);
  EXPECT_EQ(frame.processCalls, 0);
  EXPECT_EQ(out.data[0][2999], 0.0f);
  EXPECT_EQ(out.data[1][0], 0.0f);
  DoubleBlock din(2, 3000, 0.5), dout(2, 3000, 9.0);
  RunDoubleBlock(frame, din, dout, 3000, true);
  EXPECT_EQ(dout.data[1][2999], 0.0);

  gFailAllocations = false;
  RunFloatBlock(frame, in, out, 3000, false);
  EXPECT_EQ(frame.GetBlockSize(), 3000);
  EXPECT_EQ(out.data[0][2999], 1.25f);
  SetGrowBufferAllocator(nullptr);

  // The largest size a host can announce prepares the largest prepared size, not a buffer of its bytes.
  frame.ChangeBlockSize(INT_MAX);
  EXPECT_EQ(frame.GetBlockSize(), IFxProcessor::kMaxPreparedFrames);
}

TEST(ProcessorHooks, MidiThruAndEmittingLists) {
  TestProcessor frame("1-1");
  frame.ReceiveMidiMessage({3, 0x90, 60, 100});
  ASSERT_EQ(frame.emitted.size(), 1u);
  EXPECT_EQ(frame.emitted[0].data1, 60);

  frame.emitted.clear();
  frame.refuseStatus = 0x80;
  const MidiMessage messages[3] = {{0, 0x90, 1, 1}, {1, 0x80, 2, 0}, {2, 0xB0, 3, 3}};
  EXPECT_FALSE(frame.EmitMidiMessages(messages));
  ASSERT_EQ(frame.emitted.size(), 3u);  // a refusal does not stop the rest
  EXPECT_EQ(frame.emitted[2].status, 0xB0);
  frame.refuseStatus = 0;
  EXPECT_TRUE(frame.EmitMidiMessages(messages));
  const uint8_t bytes[2] = {0xF0, 0xF7};
  EXPECT_FALSE(frame.EmitSysExMessage({0, 2, bytes}));

  frame.ChangeTailLength(123);
  EXPECT_EQ(frame.GetTailLength(), 123);
}

TEST(ProcessorHelpers, SamplesPerBeatLabelsAndComponentType) {
  TestProcessor frame("2-2");
  EXPECT_EQ(frame.SamplesPerBeat(), 24000.0);
  frame.SetSampleRate(44100.0);
  frame.Transport().mTempo = 90.0;
  EXPECT_EQ(frame.SamplesPerBeat(), 44100.0 * 60.0 / 90.0);
  frame.Transport().mTempo = 0.0;
  EXPECT_EQ(frame.SamplesPerBeat(), 0.0);

  frame.SetChannelLabel(kBusInput, 1, "In %d", false);
  EXPECT_STREQ(frame.ChannelLabel(kBusInput, 1), "In 2");
  frame.SetChannelLabel(kBusOutput, 0, "Out %d", true);
  EXPECT_STREQ(frame.ChannelLabel(kBusOutput, 0), "Out 0");
  frame.SetChannelLabel(kBusOutput, 2, "Out %d", true);
  frame.SetChannelLabel(kBusOutput, -1, "Out %d", true);
  EXPECT_STREQ(frame.ChannelLabel(kBusOutput, 2), "");
  frame.SetChannelLabel(kBusInput, 0, "A very long channel label that goes on %d", false);
  EXPECT_STREQ(frame.ChannelLabel(kBusInput, 0), "A very long channel label that g");

  struct Case {
    int type;
    bool midiIn;
    const char* code;
  };
  const Case cases[] = {{kPluginEffect, false, "aufx"}, {kPluginEffect, true, "aumf"},
                        {kPluginInstrument, true, "aumu"}, {kPluginMidiEffect, false, "aumi"}, {9, true, "aufx"}};
  for (const Case& c : cases) {
    PluginSetup setup = test::MakeSetup("1-1");
    setup.pluginType = c.type;
    setup.midiIn = c.midiIn;
    const int32_t code = TestProcessor(setup).ComponentTypeCode();
    const char text[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    EXPECT_STREQ(text, c.code);
  }
}

// Processing runs with denormals flushed; the host's own mode is back afterwards.
TEST(ProcessorDenormals, ProcessBlockRunsWithDenormalsFlushed) {
  struct Probe : TestProcessor {
    Probe() : TestProcessor("1-1") {}
    void ProcessBlock(double** inputs, double** outputs, int nFrames) override {
      volatile double tiny = 1e-310;
      product = tiny * 0.5;
    }
    double product = -1.0;
  } frame;
  ConnectAll(frame);
  frame.ChangeBlockSize(1);
  DoubleBlock in(1, 1), out(1, 1);
  RunDoubleBlock(frame, in, out, 1, false);
  EXPECT_EQ(frame.product, 0.0);

  volatile double tiny = 1e-310;
  EXPECT_NE(tiny * 0.5, 0.0);
  {
    DenormalGuard outer;
    {
      DenormalGuard inner;
      EXPECT_EQ(tiny * 0.5, 0.0);
    }
    EXPECT_EQ(tiny * 0.5, 0.0);
  }
  EXPECT_NE(tiny * 0.5, 0.0);
}

}  // namespace
}  // namespace fx
