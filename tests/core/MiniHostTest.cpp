// A framework plug-in in the minimal host: created, its parameters set and read, its state saved and
// restored, audio pushed through an empty processing call on both sample roads, the tick pumped.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "GrowBuffer.h"
#include "MiniHostBinding.h"
#include "TestPlugin.h"

// The counting operator new below hands out malloc blocks, so its delete frees them.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {

// Allocation counting for the steady-state test: every operator new and every GrowBuffer block.
std::atomic<long> gAllocations{0};
// Stays off through gtest setup, plug-in construction and the first settling block; the
// steady-state test turns it on only around its loop, so only allocations made there are counted.
std::atomic<bool> gCounting{false};

// Counts each call made while counting is on, then defers to malloc; a zero size is passed through
// unchanged, unlike operator new below.
void* CountedMalloc(size_t n) {
  if (gCounting) ++gAllocations;
  return std::malloc(n);
}
// Every realloc counts, even one that shrinks or keeps the size, so any call GrowBuffer makes in
// the loop shows up.
void* CountedRealloc(void* p, size_t n) {
  if (gCounting) ++gAllocations;
  return std::realloc(p, n);
}
// Aggregate initialization follows member order, so realloc, malloc and free must sit in the order
// fx::GrowBufferAllocator declares them; free is not counted because releasing memory allocates
// nothing.
const fx::GrowBufferAllocator kCountingAllocator = {CountedRealloc, CountedMalloc, std::free};

class EmptyPlugin : public fx::MiniHostBinding {
 public:
  // With startTimer set, the binding ticks on its own; the other tests leave it off and call
  // PumpTick, so their tick counts stay exact.
  explicit EmptyPlugin(bool startTimer = false) : fx::MiniHostBinding(coretest::MakeSetup(), fx::kApiAPP, startTimer) {
    coretest::ConfigureParams(*this);
    FillDefaultPresets(nullptr, 1);
  }
  // The timer is stopped here, before the members are destroyed, because IdleTick dereferences
  // ticks.
  ~EmptyPlugin() override { StopQueueTimer(); }

  void ResetProcessing() override { ++resets; }
  // Counts the message, then hands it to the base; the editor MIDI test expects both of its notes
  // back from EmittedMidiCount.
  void ReceiveMidiMessage(const fx::MidiMessage& m) override {
    ++midiIn;
    fx::MiniHostBinding::ReceiveMidiMessage(m);  // MIDI thru
  }
  // Adds up delivered bytes; the editor test posts 700 and expects 512 here.
  void ReceiveSysExMessage(const fx::SysExMessage& m) override { sysExBytes += m.size; }
  // Each host set call fires this once; ParametersAndState expects three calls with the host
  // origin.
  void OnParamValueChanged(int idx, fx::ParamChangeOrigin origin, int offset) override {
    ++changes;
    lastOrigin = origin;
  }
  void PostParamValueToUI(int idx, double value, bool normalized) override { ++uiValues; }
  void PostMidiToUI(const fx::MidiMessage&) override { ++uiMidi; }
  void IdleTick() override { ++*ticks; }

  int resets = 0, midiIn = 0, sysExBytes = 0, changes = 0, uiValues = 0, uiMidi = 0;
  fx::ParamChangeOrigin lastOrigin = fx::kOriginInit;
  // On the heap so that a tick after destruction would be seen by the sanitizer.
  std::unique_ptr<int> ticks = std::make_unique<int>(0);
};

// Amplitude 0.5 at a fixed 44100 Hz whatever Prepare was given; phase is in radians, and the tests
// pass the block index so each block differs. For freq 440 and phase 0, v[0] is 0.
std::vector<float> Sine(int n, double freq, double phase) {
  std::vector<float> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[size_t(i)] = float(0.5 * std::sin(phase + 2.0 * 3.14159265358979323846 * freq * i / 44100.0));
  return v;
}

TEST(MiniHost, ParametersAndState) {
  EmptyPlugin p;
  p.Prepare(44100.0, 64);
  p.SetHostName("REAPER");
  EXPECT_EQ(p.GetHost(), fx::kHostReaper);
  EXPECT_EQ(p.GetSampleRate(), 44100.0);
  EXPECT_EQ(p.GetBlockSize(), 64);

  // Normalized values map linearly: 0.25 gives 25 on parameter 1, 1.0 gives 12 on parameter 4, and
  // 0.75 gives 150 on parameter 2.
  p.SetParamFromHost(1, 0.25);
  p.SetParamFromHost(4, 1.0);
  p.SetParamFromHostInBlock(2, 0.75, 10);
  EXPECT_EQ(p.GetParam(1)->Value(), 25.0);
  EXPECT_EQ(p.GetParam(4)->Value(), 12.0);
  EXPECT_EQ(p.GetParam(2)->Value(), 150.0);
  EXPECT_DOUBLE_EQ(p.ParamNormalized(2), 0.75);
  EXPECT_EQ(p.changes, 3);
  EXPECT_EQ(p.lastOrigin, fx::kOriginHost);

  std::vector<uint8_t> saved;
  ASSERT_TRUE(p.SaveState(saved));
  // The exact size is pinned, so any change to the state layout fails here.
  EXPECT_EQ(saved.size(), 40u);
  p.DefaultParamValues();
  ASSERT_TRUE(p.RestoreState(saved));
  EXPECT_EQ(p.GetParam(1)->Value(), 25.0);
  EXPECT_EQ(p.GetParam(4)->Value(), 12.0);
  EXPECT_EQ(p.GetParam(2)->Value(), 150.0);

  // Data the plug-in cannot read changes nothing.
  p.DefaultParamValues();
  // One byte short is refused, and parameter 1 still reads its default 50, so nothing was partly
  // applied.
  EXPECT_FALSE(p.RestoreState(saved.data(), 39));
  EXPECT_EQ(p.GetParam(1)->Value(), 50.0);
  EXPECT_FALSE(p.RestoreState(nullptr, 5));

  // Host changes outside processing reach the editor through the tick.
  p.PumpTick();
  // Two, not three: the change made with SetParamFromHostInBlock does not reach PostParamValueToUI
  // through this tick.
  EXPECT_EQ(p.uiValues, 2);
  EXPECT_EQ(*p.ticks, 1);
}

// The in-process binding takes the rates the VST 3 and AAX bindings take, both ends included; any other rate
// is refused with nothing changed, so a host (tarnel-render --direct) can say so instead of rendering.
TEST(MiniHost, PrepareRefusesRatesOutsideTheAcceptedRange) {
  EmptyPlugin p;
  ASSERT_TRUE(p.Prepare(44100.0, 64));
  const int resets = p.resets;
  // 999.999 and 1536000.5 show there is no rounding toward the limits; zero, negative, NaN and
  // infinity are refused as well.
  for (double rate : {999.0, 999.999, 1536000.5, 1536001.0, 1e7, 0.0, -48000.0, std::numeric_limits<double>::quiet_NaN(),
                      std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(rate);
    EXPECT_FALSE(p.Prepare(rate, 128));
    EXPECT_EQ(p.GetSampleRate(), 44100.0);
    EXPECT_EQ(p.GetBlockSize(), 64);
    // A refused Prepare does not call ResetProcessing.
    EXPECT_EQ(p.resets, resets);
  }
  for (double rate : {1000.0, 8000.0, 384000.0, 1536000.0}) {
    SCOPED_TRACE(rate);
    EXPECT_TRUE(p.Prepare(rate, 128));
    EXPECT_EQ(p.GetSampleRate(), rate);
    EXPECT_EQ(p.GetBlockSize(), 128);
  }
}

TEST(MiniHost, BothSampleRoadsThroughAnEmptyProcessingCall) {
  EmptyPlugin p;
  p.Prepare(44100.0, 64);
  p.SetConnections(2, 2);
  for (int block = 0; block < 3; ++block) {
    // Outputs are prefilled with 9, so an output left untouched fails the comparison.
    std::vector<float> l = Sine(64, 440.0, block), r = Sine(64, 1000.0, block), outL(64, 9.f), outR(64, 9.f);
    const float* in[2] = {l.data(), r.data()};
    float* out[2] = {outL.data(), outR.data()};
    p.ProcessFloat(in, out, 64);
    EXPECT_EQ(outL, l);
    EXPECT_EQ(outR, r);
  }
  std::vector<double> l(64), r(64), outL(64, 9.0), outR(64, 9.0);
  for (int i = 0; i < 64; ++i) {
    // The 1e-12 steps would be lost by a trip through float, so exact equality proves the double
    // road stays double.
    l[size_t(i)] = std::sin(i * 0.1) * 1e-3 + 1e-12 * i;  // more precision than a float holds
    r[size_t(i)] = -l[size_t(i)];
  }
  const double* in[2] = {l.data(), r.data()};
  double* out[2] = {outL.data(), outR.data()};
  p.ProcessDouble(in, out, 64);
  EXPECT_EQ(outL, l);
  EXPECT_EQ(outR, r);

  // Mono: one connected channel on each side.
  p.SetConnections(1, 1);
  std::vector<float> mono = Sine(64, 300.0, 0.0), monoOut(64, 0.f);
  const float* mIn[1] = {mono.data()};
  float* mOut[1] = {monoOut.data()};
  p.ProcessFloat(mIn, mOut, 64);
  EXPECT_EQ(monoOut, mono);
}

TEST(MiniHost, LongerBlockThanPreparedGrowsFirst) {
  EmptyPlugin p;
  p.Prepare(48000.0, 32);
  p.SetConnections(2, 2);
  const int resetsBefore = p.resets;
  std::vector<float> l = Sine(1000, 100.0, 0.0), r = Sine(1000, 200.0, 0.0), outL(1000), outR(1000);
  const float* in[2] = {l.data(), r.data()};
  float* out[2] = {outL.data(), outR.data()};
  // 1000 frames against a prepared 32: the block size grows to 1000 and ResetProcessing runs once,
  // before the audio is passed through.
  p.ProcessFloat(in, out, 1000);
  EXPECT_EQ(outL, l);
  EXPECT_EQ(outR, r);
  EXPECT_EQ(p.GetBlockSize(), 1000);
  EXPECT_EQ(p.resets, resetsBefore + 1);
}

TEST(MiniHost, BypassDelaysByTheLatencyAcrossBlocks) {
  EmptyPlugin p;
  p.Prepare(44100.0, 3);
  p.SetConnections(2, 2);
  p.ChangeLatency(5);
  p.SetBypassed(true);
  std::vector<float> got;
  for (int block = 0; block < 4; ++block) {
    float l[3], r[3], outL[3], outR[3];
    for (int i = 0; i < 3; ++i) {
      l[i] = float(1 + block * 3 + i);
      r[i] = -l[i];
    }
    const float* in[2] = {l, r};
    float* out[2] = {outL, outR};
    p.ProcessFloat(in, out, 3);
    for (int i = 0; i < 3; ++i) {
      got.push_back(outL[i]);
      EXPECT_EQ(outR[i], -outL[i]);
    }
  }
  // Five zeros, then the input from 1 on: block 0 gives 0,0,0, block 1 gives 0,0,1, block 2 gives
  // 2,3,4, and the delay line carries samples across block edges.
  EXPECT_EQ(got, (std::vector<float>{0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(MiniHost, EditorMidiGoesThroughTheAudioSideAndBack) {
  EmptyPlugin p;
  p.Prepare(44100.0, 16);
  p.SetConnections(2, 2);
  fx::MidiMessage m;
  m.status = 0x90;
  m.data1 = 60;
  p.PostMidiFromUI(m);
  p.PostMidiFromUI(m);
  // 700 bytes, more than the 512 the plug-in is expected to receive.
  std::vector<uint8_t> sysex(700, 0xF7);
  fx::SysExMessage sx;
  sx.size = int32_t(sysex.size());
  sx.data = sysex.data();
  p.PostSysExFromUI(sx);
  std::vector<float> z(16, 0.f), o1(16), o2(16);
  const float* in[2] = {z.data(), z.data()};
  float* out[2] = {o1.data(), o2.data()};
  p.ProcessFloat(in, out, 16);
  EXPECT_EQ(p.midiIn, 2);
  EXPECT_EQ(p.sysExBytes, 512);
  EXPECT_EQ(p.EmittedMidiCount(), 2);
  p.PumpTick();
  EXPECT_EQ(p.uiMidi, 2);
}

TEST(MiniHost, SteadyStateProcessingAllocatesNothing) {
  EmptyPlugin p;
  p.Prepare(44100.0, 128);
  p.SetConnections(2, 2);
  p.ChangeLatency(7);
  std::vector<float> l = Sine(128, 440.0, 0.0), r = l, outL(128), outR(128);
  std::vector<double> dl(128, 0.25), dr(128, -0.25), doutL(128), doutR(128);
  const float* in[2] = {l.data(), r.data()};
  float* out[2] = {outL.data(), outR.data()};
  const double* din[2] = {dl.data(), dr.data()};
  double* dout[2] = {doutL.data(), doutR.data()};
  // The first block comes before counting starts, so buffers it sizes are not counted.
  p.ProcessFloat(in, out, 128);  // first block may settle buffers
  fx::SetGrowBufferAllocator(&kCountingAllocator);
  gAllocations = 0;
  gCounting = true;
  for (int block = 0; block < 50; ++block) {
    // Bypass turns on every third block, so switching in and out of the latency delay is covered
    // too.
    p.SetBypassed(block % 3 == 0);
    p.ProcessFloat(in, out, 128);
    p.ProcessFloat(in, out, 100);  // shorter blocks need nothing new either
    p.ProcessDouble(din, dout, 128);
    p.SetParamFromHostInBlock(1, 0.01 * block, 5);
  }
  gCounting = false;
  // Counting stops and the allocator is removed before EXPECT_EQ, whose own allocations would
  // otherwise be counted.
  fx::SetGrowBufferAllocator(nullptr);
  EXPECT_EQ(gAllocations.load(), 0);
}

TEST(MiniHost, NoTickReachesADestroyedPlugin) {
  auto p = std::make_unique<EmptyPlugin>(true);
  // Pumps up to 40 times until two ticks arrived, so the timer is known to be running before the
  // plug-in is destroyed.
  for (int i = 0; i < 40 && *p->ticks < 2; ++i) fx::Timer::Pump(30);
  EXPECT_GE(*p->ticks, 2);
  p.reset();
  // A tick now would read the freed counter, which the address sanitizer reports.
  fx::Timer::Pump(150);
}

}  // namespace

void* operator new(size_t n) {
  if (gCounting) ++gAllocations;
  // A zero size becomes 1 because malloc(0) may return null, while operator new must return a
  // usable pointer or throw.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
// Forwards to the single-object form, so each array allocation counts once.
void* operator new[](size_t n) { return operator new(n); }
// The nothrow form counts the same way but returns null on failure instead of throwing.
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  if (gCounting) ++gAllocations;
  return std::malloc(n ? n : 1);
}
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// Each delete frees with std::free to match the malloc blocks handed out above.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
