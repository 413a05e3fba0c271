// The spare adaptive compressor: static curve and block traces against the reference, the documented edge
// cases, and the unsafe inputs it must survive (no ratio, oversized blocks, automatic timing before a reset).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AdaptiveCompressor.h"
#include "RefData.h"

namespace
{
// ln(10)/20: exp(dB * kDbToLog) turns decibels into linear amplitude, e.g. -10 dB gives about
// 0.3162.
constexpr double kDbToLog = 0.1151292546497;

class AdaptiveCompressorRef : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    // sExact is passed to Matches as its exactness flag. It depends on whether the local maths
    // library matches the one behind the reference.
    ASSERT_TRUE(sRef.Load("adaptive.txt"));
    sExact = refdata::LibmMatchesReference();
  }
  static refdata::RefFile sRef;
  static bool sExact;
};
refdata::RefFile AdaptiveCompressorRef::sRef;
bool AdaptiveCompressorRef::sExact = false;

// Steady input through a compressor with instantaneous envelopes; returns the gain reduction in dB.
double SteadyReduction(AdaptiveCompressor& c, double level)
{
  // 512 samples of constant level let the instantaneous envelopes settle, so the reduction read
  // after the block is the steady one.
  std::vector<double> x(512, level);
  double* ch[1] = {x.data()};
  c.Process(ch, 512);
  return c.GetGainReductionDb();
}

// Attack and release are zero so the gain follows the level at once. Reset comes after the
// settings so it starts from them.
AdaptiveCompressor Instant(double thrDb, double ratio)
{
  AdaptiveCompressor c(1.0, 200.0, 20.0);
  c.SetSampleRate(48000);
  c.SetNumChannels(1);
  c.SetAttack(0.0);
  c.SetRelease(0.0);
  c.SetThresholdDb(thrDb);
  c.SetRatio(ratio);
  c.Reset();
  return c;
}
} // namespace

TEST_F(AdaptiveCompressorRef, StaticCurveMatchesReference)
{
  struct Case
  {
    const char* key;
    double thr, ratio, knee, makeup;
    bool noRatio;
  };
  // The cases cover a plain ratio, a soft knee with makeup, ratio 1, the no-ratio mode and ratio
  // 0.
  const Case cases[] = {{"static.r2", -20, 2, 0, 0, false},
                        {"static.r4k6", -12, 4, 6, 3, false},
                        {"static.r1", -20, 1, 0, 0, false},
                        {"static.noratio", -6, 3, 2, 0, true},
                        {"static.r0", -20, 0, 0, 0, false}};
  for (const Case& k : cases)
  {
    AdaptiveCompressor c(1.0, 200.0, 20.0);
    c.SetSampleRate(48000);
    c.SetThresholdDb(k.thr);
    c.SetRatio(k.ratio);
    c.SetKneeDb(k.knee);
    c.SetMakeupDb(k.makeup);
    c.SetNoRatio(k.noRatio);
    std::vector<double> g;
    for (double x : sRef.Get("static.x"))
    {
      g.push_back(c.GainFor(x));
      // Every gain must be finite, ratio 0 included, before the curve is compared.
      ASSERT_TRUE(std::isfinite(g.back())) << k.key;
    }
    EXPECT_TRUE(refdata::Matches(g, sRef.Get(k.key), sExact)) << k.key;
  }
}

TEST_F(AdaptiveCompressorRef, BlockTracesMatchReference)
{
  const std::vector<double>& in0 = sRef.Get("trace.in0");
  const std::vector<double>& in1 = sRef.Get("trace.in1");
  for (int mode = 0; mode < 3; ++mode)
  {
    AdaptiveCompressor c(1.0, 200.0, 20.0);
    c.SetSampleRate(48000);
    c.SetNumChannels(2);
    c.SetRatio(3.0);
    c.SetThresholdDb(-18.0);
    c.SetKneeDb(4.0);
    c.SetAutoAttack(true);
    c.SetAutoRelease(true);
    c.SetAutoMakeup(true);
    c.SetMakeupCeiling(true);
    c.SetSecondRelease(true);
    c.SetRmsWindowSamples(64);
    c.SetDetectorMode(mode);
    c.Reset();
    const int n = 256;
    std::vector<double> out0, out1, meta;
    // Six blocks of 256 samples carry state from block to block. meta gets two readings per block,
    // the gain reduction and the largest detector value.
    for (int b = 0; b < 6; ++b)
    {
      std::vector<double> l(in0.begin() + b * n, in0.begin() + (b + 1) * n), r(in1.begin() + b * n, in1.begin() + (b + 1) * n);
      double* ch[2] = {l.data(), r.data()};
      c.Process(ch, n);
      out0.insert(out0.end(), l.begin(), l.end());
      out1.insert(out1.end(), r.begin(), r.end());
      meta.push_back(c.GetGainReductionDb());
      meta.push_back(c.GetMaxDetectorValue());
    }
    const std::string k = "trace." + std::to_string(mode);
    EXPECT_TRUE(refdata::Matches(out0, sRef.Get(k + ".out0"), sExact)) << k;
    EXPECT_TRUE(refdata::Matches(out1, sRef.Get(k + ".out1"), sExact)) << k;
    EXPECT_TRUE(refdata::Matches(meta, sRef.Get(k + ".meta"), sExact)) << k;
  }
}

TEST(AdaptiveCompressor, StaticReductionByRatio)
{
  // -10 dB input sits 10 dB over the -20 dB threshold. Ratio 2 lets 5 dB through, so 5 dB is
  // removed. Ratio 1 removes nothing, no-ratio removes the full 10 dB, and -26 dB is under the
  // threshold.
  const double minus10 = std::exp(-10.0 * kDbToLog);
  AdaptiveCompressor r2 = Instant(-20.0, 2.0);
  EXPECT_NEAR(SteadyReduction(r2, minus10), 5.0, 1e-9);
  AdaptiveCompressor r1 = Instant(-20.0, 1.0);
  EXPECT_EQ(SteadyReduction(r1, minus10), 0.0);
  AdaptiveCompressor whole = Instant(-20.0, 2.0);
  whole.SetNoRatio(true);
  EXPECT_NEAR(SteadyReduction(whole, minus10), 10.0, 1e-9);
  AdaptiveCompressor below = Instant(-20.0, 4.0);
  EXPECT_EQ(SteadyReduction(below, std::exp(-26.0 * kDbToLog)), 0.0);
}

TEST(AdaptiveCompressor, QuietBlockStopsTheTrackers)
{
  AdaptiveCompressor c = Instant(-20.0, 2.0);
  EXPECT_FALSE(c.IsSignalPresent());
  std::vector<double> quiet(256, 0.01); // power 1e-4, below the gate
  double* ch[1] = {quiet.data()};
  c.Process(ch, 256);
  EXPECT_FALSE(c.IsSignalPresent());
  std::vector<double> loud(256, 0.5);
  ch[0] = loud.data();
  // A 0.5 block lies well above the gate and sets the presence flag.
  c.Process(ch, 256);
  EXPECT_TRUE(c.IsSignalPresent());
  ch[0] = quiet.data();
  c.Process(ch, 256);
  EXPECT_TRUE(c.IsSignalPresent()); // stays set until reset
}

TEST(AdaptiveCompressor, DetectorsAndSettings)
{
  AdaptiveCompressor c(1.0, 200.0, 20.0);
  c.SetSampleRate(48000);
  c.SetDetectorMode(AdaptiveCompressor::kDetectorRms);
  c.SetRmsWindowSamples(4);
  // The 4-sample window ends holding 1,1,1,0, so the mean square is 0.75.
  for (double v : {1.0, 1.0, 1.0, 1.0, 0.0})
    c.PushRmsSample(v);
  EXPECT_DOUBLE_EQ(c.CurrentRms(), std::sqrt(0.75));

  EXPECT_EQ(c.GetHoldLength(), 480); // 10 ms at 48000 Hz
  c.SetDetectorMode(AdaptiveCompressor::kDetectorPeakHold);
  c.SetHoldMs(0.0625); // 3 samples
  // The absolute peak 0.8 is held for three smaller samples. On the next sample it decays by the
  // factor 0.9999 instead of falling to the input.
  EXPECT_EQ(c.PeakHold(-0.8), 0.8);
  EXPECT_EQ(c.PeakHold(0.1), 0.8);
  EXPECT_EQ(c.PeakHold(0.1), 0.8);
  EXPECT_EQ(c.PeakHold(0.1), 0.8);
  EXPECT_EQ(c.PeakHold(0.1), 0.8 * 0.9999);

  // Range-checked setters ignore values outside their range.
  c.SetRmsWindowSamples(0);
  // A window of 0 and one of 9000 are both refused, so the window stays at 4.
  c.SetRmsWindowSamples(9000);
  EXPECT_EQ(c.GetRmsWindowSamples(), 4);
  // Both values are refused, leaving 3.0 and 300. The ratio follows the slow release, so 500 then
  // gives 5.0.
  c.SetSlowReleaseRatio(0.05);
  c.SetSlowRelease(20000.0);
  EXPECT_EQ(c.GetSlowReleaseRatio(), 3.0);
  EXPECT_EQ(c.GetSlowRelease(), 300.0);
  c.SetSlowRelease(500.0);
  EXPECT_EQ(c.GetSlowReleaseRatio(), 5.0);
  // A negative hold is refused and the 0.0625 ms from above stays.
  c.SetHoldMs(-1.0);
  EXPECT_EQ(c.GetHoldMs(), 0.0625);

  AdaptiveCompressor quiet = Instant(-20.0, 2.0);
  // 0.001 is -60 dB, far below the -20 dB threshold.
  EXPECT_EQ(SteadyReduction(quiet, 0.001), 0.0);
}

TEST(AdaptiveCompressor, UnsafeInputsAreSurvived)
{
  // No ratio set: no division by zero, the signal passes.
  AdaptiveCompressor noRatio = Instant(-20.0, 0.0);
  // With ratio 0 the gain is unity, both in a block and on the static curve.
  EXPECT_EQ(SteadyReduction(noRatio, 0.9), 0.0);
  EXPECT_EQ(noRatio.GainFor(0.9), 1.0);

  // A block longer than the detector buffer is left alone instead of overrunning it.
  AdaptiveCompressor c = Instant(-40.0, 4.0);
  // A 65-sample block exceeds the 64-sample limit and is not touched. A 64-sample block fits, and
  // 0.9 lies above the -40 dB threshold, so it is reduced.
  c.SetMaxBlockSize(64);
  std::vector<double> x(65, 0.9);
  double* ch[1] = {x.data()};
  c.Process(ch, 65);
  EXPECT_EQ(x, std::vector<double>(65, 0.9));
  c.Process(ch, 64);
  EXPECT_LT(x[63], 0.9);

  // Automatic timing straight after construction (no reset, nothing measured yet) stays finite.
  AdaptiveCompressor fresh(1.0, 200.0, 20.0);
  fresh.SetSampleRate(44100);
  fresh.SetNumChannels(1);
  fresh.SetRatio(4.0);
  fresh.SetThresholdDb(-20.0);
  fresh.SetAutoAttack(true);
  fresh.SetAutoRelease(true);
  std::vector<double> q(256, 0.01), l(256, 0.7);
  ch[0] = q.data();
  fresh.Process(ch, 256);
  ch[0] = l.data();
  fresh.Process(ch, 256);
  EXPECT_TRUE(std::isfinite(fresh.GetAttackUsed()));
  EXPECT_TRUE(std::isfinite(fresh.GetReleaseUsed()));
  for (double v : l)
    ASSERT_TRUE(std::isfinite(v));
  // 0.7 is far above the -20 dB threshold, so some reduction must result.
  EXPECT_GT(fresh.GetGainReductionDb(), 0.0);

  // No channel count: nothing happens.
  AdaptiveCompressor none(1.0, 200.0, 20.0);
  std::vector<double> y(16, 0.9);
  ch[0] = y.data();
  none.Process(ch, 16);
  EXPECT_EQ(y, std::vector<double>(16, 0.9));
}

TEST(AdaptiveCompressor, SideChainAndFeedbackDetection)
{
  // With a side chain in feedback mode the detector follows the side chain, not the input.
  AdaptiveCompressor c = Instant(-20.0, 4.0);
  // The key at 0.9 lies far over the threshold while the input at 0.01 (-40 dB) lies under it. Any
  // reduction therefore comes from the key.
  std::vector<double> key(256, 0.9), x(256, 0.01);
  double* side[1] = {key.data()};
  double* ch[1] = {x.data()};
  c.SetSideChainChannels(side);
  c.SetSideChain(true);
  c.SetFeedbackDetection(true);
  c.Process(ch, 256);
  EXPECT_GT(c.GetGainReductionDb(), 1.0);
  EXPECT_LT(x[100], 0.01);

  // Feedback without a side chain detects from the previous block's output: the first block sees zeros.
  AdaptiveCompressor fb = Instant(-20.0, 4.0);
  fb.SetFeedbackDetection(true);
  std::vector<double> a(256, 0.9);
  ch[0] = a.data();
  fb.Process(ch, 256);
  // The first block detects only the zeros left before any output exists, so no reduction is
  // applied.
  EXPECT_EQ(fb.GetGainReductionDb(), 0.0);
  std::vector<double> b(256, 0.9);
  ch[0] = b.data();
  fb.Process(ch, 256);
  // The second block detects the first block's 0.9 output.
  EXPECT_GT(fb.GetGainReductionDb(), 1.0);
}
