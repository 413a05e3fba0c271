// The automatic equaliser against its reference (coefficients, correction step, whole blocks), the fast
// schedule against the band-by-band loop, and stability at rates whose Nyquist frequency cuts through the bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "EqWavefront.h"
#include "RefData.h"
#include "autoEQ31Bands.h"

namespace
{
class AutoEQTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    // The reference file is loaded once for the whole suite.
    ASSERT_TRUE(sRef.Load("autoeq.txt")) << "TP_REF_DIR not set or reference missing";
    sExact = refdata::LibmMatchesReference();
  }
  static refdata::RefFile sRef;
  static bool sExact;
};
refdata::RefFile AutoEQTest::sRef;
bool AutoEQTest::sExact = false;

// The coefficient order b0, b1, b2, a1, a2 is the order the reference lists.
std::vector<double> Coefs(const RBJ::BiquadFilter& f) { return {f.mB0, f.mB1, f.mB2, f.mA1, f.mA2}; }

// n defaults to one value per band.
std::vector<double> ToVector(const double* p, int n = autoEQ31Bands::kNumBands) { return std::vector<double>(p, p + n); }

// Everything a block leaves behind, for comparing two equalisers exactly.
std::vector<double> FullState(const autoEQ31Bands& eq)
{
  // Each band adds 6 scalars and 3 filters of 9 values (5 coefficients, 4 delay states), 33 values
  // per band.
  std::vector<double> s;
  for (int i = 0; i < autoEQ31Bands::kNumBands; ++i)
  {
    s.insert(s.end(), {eq.GetBandGain(i), eq.GetBaseGain(i), eq.GetLevel(i), eq.GetHold(i), eq.GetFactor(i),
                       eq.GetEnvelope(i).mEnvelope});
    for (const RBJ::BiquadFilter* f : {static_cast<const RBJ::BiquadFilter*>(&eq.GetPeakingFilter(i, 0)),
                                       static_cast<const RBJ::BiquadFilter*>(&eq.GetPeakingFilter(i, 1)),
                                       static_cast<const RBJ::BiquadFilter*>(&eq.GetAnalysisFilter(i))})
      s.insert(s.end(), {f->mB0, f->mB1, f->mB2, f->mA1, f->mA2, f->mX1, f->mX2, f->mY1, f->mY2});
  }
  return s;
}

void PluginSetup(autoEQ31Bands& eq, int fs)
{
  // Both schedules are always configured through this same sequence, so they start from identical
  // states.
  eq.SetEnvelopeTime(4000);
  eq.SetAmount(0.5, true);
  eq.SetHoldDecayOn(true);
  eq.SetSampleRate(fs);
  eq.SetCorrectionOn(true);
}

std::vector<double> Noise(unsigned seed, size_t n, double amp)
{
  // A fixed seed makes the noise reproducible, so identical copies can be fed to two equalisers.
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(-amp, amp);
  std::vector<double> v(n);
  for (double& x : v)
    x = d(gen);
  return v;
}
} // namespace

TEST_F(AutoEQTest, CoefficientsMatchReference)
{
  const std::vector<double>& gains = sRef.Get("coef.gains");
  for (double fs : sRef.Get("coef.rates"))
  {
    const int rate = static_cast<int>(fs);
    std::vector<double> peaks, bands;
    for (int i = 0; i < autoEQ31Bands::kNumBands; ++i)
    {
      // A fresh equaliser is built per band so no earlier gain affects the filters read here.
      autoEQ31Bands eq;
      eq.SetSampleRate(rate);
      const double q = eq.GetQ(i);
      for (double g : gains)
      {
        RBJ::PeakingEQ f;
        f.Design(g, eq.GetBandCentre(i), q, fs);
        const auto c = Coefs(f);
        peaks.insert(peaks.end(), c.begin(), c.end());
        // For the first gain only, SetBandGain must design filter (i,1) exactly like a peaking
        // filter designed directly from the same centre, Q and rate. Both use the local maths, so
        // the comparison is exact.
        if (g == gains.front())
        {
          eq.SetBandGain(g, i);
          EXPECT_TRUE(refdata::Matches(Coefs(eq.GetPeakingFilter(i, 1)), c, true));
        }
      }
      // The analysis filter depends only on the band and the rate.
      const auto b = Coefs(eq.GetAnalysisFilter(i));
      bands.insert(bands.end(), b.begin(), b.end());
    }
    EXPECT_TRUE(refdata::Matches(peaks, sRef.Get("coef.peak." + std::to_string(rate)), sExact)) << rate;
    EXPECT_TRUE(refdata::Matches(bands, sRef.Get("coef.band." + std::to_string(rate)), sExact)) << rate;
  }
  autoEQ31Bands eq;
  eq.SetSampleRate(44100);
  std::vector<double> qs;
  for (int i = 0; i < autoEQ31Bands::kNumBands; ++i)
    qs.push_back(eq.GetQ(i));
  EXPECT_TRUE(refdata::Matches(qs, sRef.Get("q"), true));
  // The first band's Q is also pinned by value, independent of the reference file.
  EXPECT_NEAR(qs[0], 8.63694609392629, 1e-12);
}

TEST_F(AutoEQTest, CorrectionStepOnHandSetHoldsMatchesReference)
{
  for (int set = 0; set < 4; ++set)
  {
    const std::vector<double>& holds = sRef.Get("corr." + std::to_string(set) + ".in");
    for (int mode = 0; mode < 3; ++mode)
    {
      autoEQ31Bands eq;
      eq.SetEnvelopeTime(4000);
      eq.SetSampleRate(88200);
      eq.SetMode(mode);
      eq.SetHoldDecayOn(true);
      for (int i = 0; i < autoEQ31Bands::kNumBands; ++i)
        eq.SetHold(i, holds[i]);
      // One correction step with argument 512 runs from hand-set holds, with no audio processed.
      eq.ApplyCorrection(512);
      const std::string key = "corr." + std::to_string(set) + "." + std::to_string(mode);
      std::vector<double> factors, holdsAfter;
      for (int i = 0; i < autoEQ31Bands::kNumBands; ++i)
      {
        factors.push_back(eq.GetFactor(i));
        holdsAfter.push_back(eq.GetHold(i));
      }
      EXPECT_TRUE(refdata::Matches(factors, sRef.Get(key + ".factors"), sExact)) << key;
      EXPECT_TRUE(refdata::Matches(ToVector(eq.GetGains()), sRef.Get(key + ".gains"), sExact)) << key;
      EXPECT_TRUE(refdata::Matches(holdsAfter, sRef.Get(key + ".holds"), sExact)) << key;
    }
  }
}

TEST_F(AutoEQTest, CorrectionLimitsAndQuietBands)
{
  autoEQ31Bands eq;
  eq.SetSampleRate(44100);
  eq.SetHoldDecayOn(true);
  const std::vector<double>& holds = sRef.Get("corr.1.in"); // loud lows, quiet highs, some under the floor
  for (int i = 0; i < autoEQ31Bands::kNumBands; ++i)
    eq.SetHold(i, holds[i]);
  eq.ApplyCorrection(512);
  double loudest = *std::max_element(holds.begin(), holds.end());
  for (int i = 0; i < autoEQ31Bands::kNumBands; ++i)
  {
    // A band is skipped when its hold is at least 30 dB below the loudest (a factor of about
    // 0.0316) or at or below the level floor.
    if (holds[i] <= loudest * std::exp(-30.0 * 0.1151292546497) || holds[i] <= eq.GetLevelFloor())
    {
      EXPECT_EQ(eq.GetFactor(i), 1.0) << i;
      EXPECT_EQ(eq.GetBandGain(i), 0.0) << i; // keeps its previous gain
      EXPECT_EQ(eq.GetHold(i), holds[i]) << i; // and its hold does not decay
    }
    else
    {
      // Dividing out the target's linear gain leaves the correction alone. It must lie between
      // 0.1778 and 5.6234, which are -15 dB and +15 dB.
      const double withoutTarget = eq.GetFactor(i) / std::exp(eq.GetTarget(i) * 0.1151292546497);
      EXPECT_GE(withoutTarget, 0.17782794100389837 * (1 - 1e-12)) << i;
      EXPECT_LE(withoutTarget, 5.623413251903298 * (1 + 1e-12)) << i;
      // Corrected bands' holds decay during the step.
      EXPECT_LT(eq.GetHold(i), holds[i]) << i;
    }
  }
}

TEST_F(AutoEQTest, WholeBlocksMatchReferenceOnBothSchedules)
{
  for (int fs : {44100, 88200})
  {
    const std::string p = "run." + std::to_string(fs);
    const std::vector<double>& in0 = sRef.Get(p + ".in0");
    const std::vector<double>& in1 = sRef.Get(p + ".in1");
    autoEQ31Bands fast, plain;
    PluginSetup(fast, fs);
    PluginSetup(plain, fs);
    const int n = 300;
    // Four 300-sample blocks run back to back, so state carries between them.
    for (int b = 0; b < 4; ++b)
    {
      std::vector<double> l(in0.begin() + b * n, in0.begin() + (b + 1) * n), r(in1.begin() + b * n, in1.begin() + (b + 1) * n);
      std::vector<double> l2 = l, r2 = r;
      double* ch[2] = {l.data(), r.data()};
      double* ch2[2] = {l2.data(), r2.data()};
      fast.Process(ch, n);
      plain.ProcessBandByBand(ch2, n);
      const std::string k = p + "." + std::to_string(b);
      EXPECT_TRUE(refdata::Matches(l, sRef.Get(k + ".out0"), sExact, 1e-7, 1e-12)) << k;
      EXPECT_TRUE(refdata::Matches(r, sRef.Get(k + ".out1"), sExact, 1e-7, 1e-12)) << k;
      EXPECT_TRUE(refdata::Matches(ToVector(fast.GetGains()), sRef.Get(k + ".gains"), sExact, 1e-7, 1e-12)) << k;
      std::vector<double> levels, holds;
      for (int i = 0; i < autoEQ31Bands::kNumBands; ++i)
      {
        levels.push_back(fast.GetLevel(i));
        holds.push_back(fast.GetHold(i));
      }
      EXPECT_TRUE(refdata::Matches(levels, sRef.Get(k + ".levels"), sExact, 1e-7, 1e-12)) << k;
      EXPECT_TRUE(refdata::Matches(holds, sRef.Get(k + ".holds"), sExact, 1e-7, 1e-12)) << k;
      // The two schedules run on the same machine, so they must agree exactly even when the
      // reference comparison is tolerant.
      EXPECT_TRUE(refdata::Matches(l, l2, true)) << k;
      EXPECT_TRUE(refdata::Matches(r, r2, true)) << k;
      EXPECT_TRUE(refdata::Matches(FullState(fast), FullState(plain), true)) << k;
    }
  }
}

TEST(AutoEQSchedules, FastPathIsBitIdenticalToBandByBand)
{
  // Block sizes around the wavefront depths and the measurement chunk, gains with some bands at exactly 0 dB;
  // with eight-lane, four-lane (where the processor has them) and two-lane vectors.
  const int sizes[] = {1, 2, 3, 11, 12, 13, 17, 30, 31, 32, 64, 511, 2048, autoEQ31Bands::kMidBufferSize + 77};
  for (auto [fs, lanes] : {std::pair{44100, 8}, std::pair{88200, 2}, std::pair{96000, 4}, std::pair{48000, 8}})
  {
    eq_wavefront::SetWidestLanes(lanes);
    autoEQ31Bands fast, plain;
    PluginSetup(fast, fs);
    PluginSetup(plain, fs);
    unsigned seed = 11;
    for (int n : sizes)
    {
      std::vector<double> l = Noise(seed++, n, 0.8), r = Noise(seed++, n, 0.5);
      // Every 97th sample becomes +0.0 on the left and -0.0 on the right. memcmp tells signed
      // zeros apart, so their handling must match bit for bit.
      for (int i = 0; i < n; i += 97)
        l[i] = 0.0, r[i] = -0.0;
      std::vector<double> l2 = l, r2 = r;
      double* ch[2] = {l.data(), r.data()};
      double* ch2[2] = {l2.data(), r2.data()};
      fast.Process(ch, n);
      plain.ProcessBandByBand(ch2, n);
      ASSERT_EQ(std::memcmp(l.data(), l2.data(), n * sizeof(double)), 0) << fs << " n=" << n;
      ASSERT_EQ(std::memcmp(r.data(), r2.data(), n * sizeof(double)), 0) << fs << " n=" << n;
      ASSERT_TRUE(refdata::Matches(FullState(fast), FullState(plain), true)) << fs << " n=" << n;
      // Zero a few bands so the cascade has gaps and ever fewer stages.
      for (int b : {0, 7, 30, 3 * (n % 9), 20 + n % 7})
      {
        fast.SetBandGain(0.0, b);
        plain.SetBandGain(0.0, b);
      }
    }
  }
  // The eq_wavefront settings are set through free functions, so they are left in a set state for
  // the tests that follow.
  eq_wavefront::SetWidePathAllowed(true);
}

TEST(AutoEQSchedules, EveryCascadeLengthIsBitIdenticalAtEveryVectorWidth)
{
  // 1 to 31 filtered bands: every split of the cascade into passes and every filling of a last vector.
  for (int lanes : {8, 4, 2})
  {
    eq_wavefront::SetWidestLanes(lanes);
    for (int stages = 1; stages <= autoEQ31Bands::kNumBands; ++stages)
    {
      autoEQ31Bands fast, plain;
      for (autoEQ31Bands* eq : {&fast, &plain})
      {
        PluginSetup(*eq, 96000);
        // Correction is off so the set gains stay fixed through the run.
        eq->SetCorrectionOn(false);
        for (int b = 0; b < autoEQ31Bands::kNumBands; ++b)
          eq->SetBandGain(b < stages ? 1.0 + 0.3 * b : 0.0, (b * 7) % autoEQ31Bands::kNumBands);
      }
      // The three sizes run back to back on the same state.
      for (int n : {5, 100, 37})
      {
        std::vector<double> l = Noise(static_cast<unsigned>(stages + n), n, 0.7), r = Noise(99u + n, n, 0.4);
        std::vector<double> l2 = l, r2 = r;
        double* ch[2] = {l.data(), r.data()};
        double* ch2[2] = {l2.data(), r2.data()};
        fast.Process(ch, n);
        plain.ProcessBandByBand(ch2, n);
        ASSERT_EQ(std::memcmp(l.data(), l2.data(), n * sizeof(double)), 0) << lanes << " lanes, " << stages;
        ASSERT_EQ(std::memcmp(r.data(), r2.data(), n * sizeof(double)), 0) << lanes << " lanes, " << stages;
      }
      ASSERT_TRUE(refdata::Matches(FullState(fast), FullState(plain), true)) << lanes << " lanes, " << stages;
    }
  }
  // Restores eight lanes for later tests.
  eq_wavefront::SetWidestLanes(8);
}

TEST(AutoEQStability, BandsAtOrAboveNyquistStayStableAndHarmless)
{
  for (int fs : {16000, 20000, 32000, 40000, 44100})
  {
    autoEQ31Bands eq;
    PluginSetup(eq, fs);
    // Boost every band hard so an unstable design would blow up quickly.
    eq.SetAmount(1.0, false);
    for (int i = 0; i < autoEQ31Bands::kNumBands; ++i)
      eq.SetBandGain(12.0, i);
    const int n = 256;
    double lastPeak = 0.0;
    // Integer division gives about one second of noise and two of silence, e.g. 62 and 125 blocks
    // at 16000 Hz.
    const int noiseBlocks = fs / n, silentBlocks = 2 * fs / n;
    for (int b = 0; b < noiseBlocks + silentBlocks; ++b)
    {
      std::vector<double> l = b < noiseBlocks ? Noise(b, n, 0.5) : std::vector<double>(n, 0.0);
      std::vector<double> r = l;
      double* ch[2] = {l.data(), r.data()};
      eq.Process(ch, n);
      double peak = 0.0;
      for (int k = 0; k < n; ++k)
      {
        ASSERT_TRUE(std::isfinite(l[k]) && std::isfinite(r[k])) << fs << " block " << b;
        peak = std::max({peak, std::fabs(l[k]), std::fabs(r[k])});
      }
      // Even with +12 dB in every band, 0.5 noise must stay under 100.
      ASSERT_LT(peak, 100.0) << fs << " block " << b;
      lastPeak = peak;
      for (int i = 0; i < autoEQ31Bands::kNumBands; ++i)
        ASSERT_TRUE(std::isfinite(eq.GetBandGain(i)) && std::isfinite(eq.GetHold(i))) << fs << " band " << i;
    }
    // Two seconds after the noise stops nothing keeps ringing.
    EXPECT_LT(lastPeak, 1e-3) << fs;
    for (int i = 0; i < autoEQ31Bands::kNumBands; ++i)
      if (eq.GetBandCentre(i) >= fs / 2.0)
      {
        EXPECT_EQ(eq.GetLevel(i), 0.0) << fs << " band " << i << " is not measured";
        EXPECT_EQ(eq.GetPeakingFilter(i, 0).mB0, 1.0) << fs << " band " << i << " passes";
      }
  }
}

TEST(AutoEQBehaviour, AmountScalesBaseGainsAndZeroAmountPassesTheSignal)
{
  autoEQ31Bands eq;
  eq.SetSampleRate(48000);
  eq.SetAmount(1.0, false);
  for (int i = 0; i < autoEQ31Bands::kNumBands; ++i)
    eq.SetBandGain(0.25 * (i - 15), i);
  // Rescaling stores the gain as base times amount. The base is then recovered as gain over
  // amount, so it is compared with DOUBLE_EQ.
  eq.SetAmount(0.4, true);
  for (int i = 0; i < autoEQ31Bands::kNumBands; ++i)
  {
    EXPECT_EQ(eq.GetBandGain(i), 0.25 * (i - 15) * 0.4);
    EXPECT_DOUBLE_EQ(eq.GetBaseGain(i), 0.25 * (i - 15)); // gain / amount, rounded
  }
  // Amount 0 must leave the output bit identical to the input.
  eq.SetAmount(0.0, true);
  std::vector<double> l = Noise(3, 1000, 0.5), r = Noise(4, 1000, 0.5);
  const std::vector<double> l0 = l, r0 = r;
  double* ch[2] = {l.data(), r.data()};
  eq.Process(ch, 1000);
  EXPECT_EQ(l, l0);
  EXPECT_EQ(r, r0);
}

TEST(AutoEQBehaviour, OneSidedSignalIsMeasuredAtHalfAmplitudeAndUnsetRateDoesNothing)
{
  autoEQ31Bands both, one, unset;
  both.SetSampleRate(44100);
  one.SetSampleRate(44100);
  std::vector<double> x = Noise(9, 4096, 0.5);
  std::vector<double> a = x, b = x, c = x, z(4096, 0.0), z2(4096, 0.0);
  double* chBoth[2] = {a.data(), b.data()};
  double* chOne[2] = {c.data(), z.data()};
  both.Process(chBoth, 4096);
  // With the right side silent, every band level must come out exactly half of the level measured
  // with both sides.
  one.Process(chOne, 4096);
  for (int i = 0; i < autoEQ31Bands::kNumBands; ++i)
    EXPECT_EQ(one.GetLevel(i), 0.5 * both.GetLevel(i)) << i;

  std::vector<double> u = x;
  double* chUnset[2] = {u.data(), z2.data()};
  // With no sample rate set, a 6 dB gain request changes nothing and no level is measured.
  unset.SetBandGain(6.0, 3);
  unset.Process(chUnset, 4096);
  EXPECT_EQ(u, x);
  EXPECT_EQ(unset.GetLevel(3), 0.0);
}

TEST(AutoEQBehaviour, LongSilenceLeavesNoDenormalState)
{
  autoEQ31Bands eq;
  eq.SetSampleRate(44100);
  eq.SetAmount(1.0, false);
  for (int i = 0; i < autoEQ31Bands::kNumBands; ++i)
    eq.SetBandGain(6.0, i);
  std::vector<double> l(4096, 0.0), r(4096, 0.0);
  l[0] = r[0] = 1e-300; // decays through the subnormal range within the run below
  // Process works in place, so the buffers are zeroed again after each block.
  for (int b = 0; b < 60; ++b)
  {
    double* ch[2] = {l.data(), r.data()};
    eq.Process(ch, 4096);
    std::fill(l.begin(), l.end(), 0.0);
    std::fill(r.begin(), r.end(), 0.0);
  }
  // Every value is checked, filter coefficients and delay states included.
  for (double v : FullState(eq))
    EXPECT_NE(std::fpclassify(v), FP_SUBNORMAL);
}

// Filters, envelopes, levels and holds charged beyond the state limit (no input the chain admits gets there)
// start over: the equaliser is left as after a block of silence, where a merely finite check would hold the
// correction on a level no signal has for minutes.
TEST(AutoEQ, StateBeyondItsRangeStartsOver)
{
  for (int straightforward = 0; straightforward < 2; ++straightforward)
  {
    SCOPED_TRACE(straightforward ? "band by band" : "side by side");
    autoEQ31Bands eq, quiet;
    for (autoEQ31Bands* e : {&eq, &quiet})
    {
      e->SetEnvelopeTime(4000);
      e->SetSampleRate(96000);
      e->SetAmount(0.5, true);
      e->SetCorrectionOn(true);
      e->SetHoldDecayOn(true);
    }
    const int n = 512;
    // Noise at 1e18 pushes the filters, envelopes, levels and holds beyond the state limit. quiet
    // is configured identically and sees only silence, so it serves as the expected state.
    std::vector<double> l = Noise(1, n, 1e18), r = Noise(2, n, 1e18);
    std::vector<double> sl(n, 0.0), sr(n, 0.0);
    double* huge[2] = {l.data(), r.data()};
    double* silence[2] = {sl.data(), sr.data()};
    if (straightforward)
    {
      eq.ProcessBandByBand(huge, n);
      quiet.ProcessBandByBand(silence, n);
    }
    else
    {
      eq.Process(huge, n);
      quiet.Process(silence, n);
    }
    // Vector equality compares every value exactly.
    EXPECT_EQ(FullState(eq), FullState(quiet));
  }
}
