// The compressor models and their shared gain curve against the reference, plus the behaviours the plug-in
// relies on (coefficients that do or do not follow the rate, minimum-gain metering, denormal flushing).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "BusCompressor.h"
#include "FetCompressor.h"
#include "RefData.h"
#include "SoftKneeGainComputer.h"

namespace
{
// SetUpTestSuite loads the reference once for every test of the suite, and sExact then decides for
// all of them between bit-exact comparison and the 1e-9 tolerance.
class CompressorsTest : public ::testing::Test
{
protected:
  static void SetUpTestSuite()
  {
    ASSERT_TRUE(sRef.Load("compressors.txt")) << "TP_REF_DIR not set or reference missing";
    // True only when every probe in libm.txt matches bit for bit.
    sExact = refdata::LibmMatchesReference();
    if (!sExact)
      std::printf("note: this math library rounds differently from the reference's; comparing within 1e-9\n");
  }
  static refdata::RefFile sRef;
  static bool sExact;
};
refdata::RefFile CompressorsTest::sRef;
bool CompressorsTest::sExact = false;

// The plug-in's configuration order: the rate first, then the settings.
FetCompressor PluginFet(int fs)
{
  // The rate is set to 44100 before any setting and moved to fs only afterwards, so at 88200 the
  // settings were first computed at 44100.
  FetCompressor f;
  f.SetSampleRate(44100);
  f.SetAttack(1.0);
  f.SetRelease(0.0);
  f.SetRatioMode(4);
  f.SetOutputGain(1.0);
  f.SetInputGain(1.0);
  // For this model that later change keeps the coefficients computed at 44100, as
  // RateChangesHalveFetTimesButNotBusTimes checks.
  if (fs != 44100)
    f.SetSampleRate(fs);
  return f;
}

BusCompressor PluginBus(int fs)
{
  BusCompressor b;
  b.SetSampleRate(44100);
  b.SetRatioPreset(1);
  b.SetAttack(30.0);
  b.SetAutoRelease(true);
  // Same order as the FET; here the rate change recomputes the bus time constants from fs.
  if (fs != 44100)
    b.SetSampleRate(fs);
  return b;
}
} // namespace

TEST_F(CompressorsTest, SoftKneeCurveMatchesReference)
{
  struct Case
  {
    const char* key;
    double ratio, posThr, negThr, posKnee, negKnee;
  };
  const Case cases[] = {{"knee.a", 20.0, 0.04786300923226673, -0.04786300923226673, 0.7, 0.7},
                        {"knee.b", 3.4, -12.0, -12.0, 1.4, 1.4},
                        {"knee.c", 4.0, -6.0, -20.0, 0.0, 10.0}};
  const std::vector<double>& xs = sRef.Get("knee.x");
  for (const Case& c : cases)
  {
    SoftKneeGainComputer gc;
    gc.SetRatio(c.ratio);
    gc.SetPositiveThreshold(c.posThr);
    gc.SetNegativeThreshold(c.negThr);
    gc.SetNegativeKnee(c.negKnee);
    gc.SetPositiveKnee(c.posKnee);
    std::vector<double> g;
    for (double x : xs)
      g.push_back(gc.ComputeGain(x));
    EXPECT_TRUE(refdata::Matches(g, sRef.Get(c.key), sExact)) << c.key;
  }
}

TEST_F(CompressorsTest, FetTracesMatchReference)
{
  for (int fs : {44100, 88200})
  {
    const std::vector<double>& x = sRef.Get("burst." + std::to_string(fs));
    // Each input gain is paired with an output gain scaled by its reciprocal, so the drive is
    // taken back at the output.
    for (auto [tag, ig] : {std::pair<const char*, double>{"1", 1.0}, {"drive", 4.0}})
    {
      FetCompressor f = PluginFet(fs);
      f.SetInputGain(ig);
      f.SetOutputGain((1.0 / ig) * 3.162277660168307);
      std::vector<double> y = x, gains;
      // Sample by sample, to read the gain trace; then the same burst in one block must give the same output.
      for (double& s : y)
      {
        // One sample per call, reading GetGain after each, builds the trace compared with the
        // .gain record.
        f.Process(&s, 1);
        gains.push_back(f.GetGain());
      }
      const std::string key = std::string("fet.") + tag + "." + std::to_string(fs);
      EXPECT_TRUE(refdata::Matches(y, sRef.Get(key + ".out"), sExact)) << key;
      EXPECT_TRUE(refdata::Matches(gains, sRef.Get(key + ".gain"), sExact)) << key;
      EXPECT_TRUE(refdata::Matches({f.GetEnvelope1(), f.GetEnvelope2(), f.GetAttack1(), f.GetRelease1(), f.GetAttack2(),
                                    f.GetRelease2()},
                                   sRef.Get(key + ".state"), sExact))
        << key;

      FetCompressor block = PluginFet(fs);
      block.SetInputGain(ig);
      block.SetOutputGain((1.0 / ig) * 3.162277660168307);
      std::vector<double> z = x;
      // The whole burst in one call must equal the per-sample output bit for bit, whatever sExact
      // says.
      block.Process(z.data(), static_cast<int>(z.size()));
      EXPECT_TRUE(refdata::Matches(z, y, true)) << key << " block vs per-sample";
    }
  }
}

TEST_F(CompressorsTest, BusTracesMatchReference)
{
  for (int fs : {44100, 88200})
  {
    const std::vector<double>& x = sRef.Get("burst." + std::to_string(fs));
    for (auto [tag, thr] : {std::pair<const char*, double>{"0", 0.0}, {"m20", -20.0}})
    {
      BusCompressor b = PluginBus(fs);
      b.SetThreshold(thr);
      std::vector<double> y = x, gains;
      for (double& s : y)
      {
        b.Process(&s, 1);
        gains.push_back(b.GetGain());
      }
      const std::string key = std::string("bus.") + tag + "." + std::to_string(fs);
      EXPECT_TRUE(refdata::Matches(y, sRef.Get(key + ".out"), sExact)) << key;
      EXPECT_TRUE(refdata::Matches(gains, sRef.Get(key + ".gain"), sExact)) << key;
      // Besides the envelopes and coefficients, the bus state adds the minimum gain linear and in
      // dB, the knee start and the linear threshold, ten values in all.
      EXPECT_TRUE(refdata::Matches({b.GetEnvelope1(), b.GetEnvelope2(), b.GetAttack1(), b.GetRelease1(), b.GetAttack2(),
                                    b.GetRelease2(), b.GetMinGain(), b.GetMinGainDb(), b.GetKneeStart(),
                                    b.GetThresholdLinear()},
                                   sRef.Get(key + ".state"), sExact))
        << key;
    }
  }
}

TEST_F(CompressorsTest, ModeAndPresetCoefficientsMatchReference)
{
  for (int m = 0; m < 5; ++m)
  {
    FetCompressor f;
    f.SetSampleRate(48000);
    f.SetRatioMode(m);
    f.SetAttack(0.5);
    f.SetRelease(0.25);
    const SoftKneeGainComputer& gc = f.GetGainComputer();
    EXPECT_TRUE(refdata::Matches({f.GetAttack1(), f.GetRelease1(), f.GetAttack2(), f.GetRelease2(), f.GetDetectorGain(),
                                  double(f.GetGainExponent()), gc.GetPositiveKneeLow(), gc.GetPositiveKneeHigh(),
                                  gc.GetNegativeThreshold()},
                                 sRef.Get("fetmode." + std::to_string(m)), sExact))
      << "mode " << m;
  }
  for (int p = 0; p < 3; ++p)
    for (bool autoRelease : {false, true})
    {
      BusCompressor b;
      b.SetSampleRate(48000);
      b.SetThreshold(-10.0);
      b.SetRatioPreset(p);
      b.SetAttack(0.25);
      // std::to_string(bool) promotes to int, so the keys end in ".0" and ".1".
      b.SetAutoRelease(autoRelease);
      EXPECT_TRUE(refdata::Matches({b.GetAttack1(), b.GetRelease1(), b.GetAttack2(), b.GetRelease2(), b.GetKneeStart(),
                                    b.GetGainComputer().GetSlope(), double(b.GetGainExponent())},
                                   sRef.Get("buspreset." + std::to_string(p) + "." + std::to_string(autoRelease)),
                                   sExact))
        << "preset " << p;
    }
}

TEST(CompressorModels, OutOfRangeModeAndPresetChangeNothingElse)
{
  FetCompressor f = PluginFet(44100);
  const double det = f.GetDetectorGain();
  // Mode 7 is stored as given, but the detector gain stays as mode 4 from PluginFet left it.
  f.SetRatioMode(7);
  EXPECT_EQ(f.GetRatioMode(), 7);
  EXPECT_EQ(f.GetDetectorGain(), det);
  EXPECT_EQ(f.GetGainExponent(), 25);

  BusCompressor b = PluginBus(44100);
  b.SetRatioPreset(3);
  EXPECT_EQ(b.GetRatio(), 3.4);
  EXPECT_EQ(b.GetGainExponent(), 4);
}

TEST(CompressorModels, RateChangesHalveFetTimesButNotBusTimes)
{
  FetCompressor f = PluginFet(44100);
  const double a1 = f.GetAttack1(), r1 = f.GetRelease1();
  // Doubling the rate leaves the FET coefficients unchanged, so each time constant spans half as
  // many seconds, while the reported rate changes.
  f.SetSampleRate(88200);
  EXPECT_EQ(f.GetAttack1(), a1);
  EXPECT_EQ(f.GetRelease1(), r1);
  EXPECT_EQ(f.GetSampleRate(), 88200);

  BusCompressor b = PluginBus(44100);
  b.SetSampleRate(88200);
  // Bus coefficients are exp(-1 / (fs * seconds)) at the new rate; the attack setting 30 gives
  // (127 * 30 + 0.3854) / 1000 = 3.8103854 s.
  EXPECT_EQ(b.GetRelease1(), std::exp(-1.0 / (88200 * 2.8)));
  EXPECT_EQ(b.GetRelease2(), std::exp(-1.0 / (88200 * 6.2)));
  EXPECT_EQ(b.GetAttack1(), std::exp(-1.0 / (88200 * ((127.0 * 30.0 + 0.3854) / 1000.0))));
}

TEST(CompressorModels, BusThresholdAndMinimumGain)
{
  BusCompressor b = PluginBus(44100);
  b.SetThreshold(0.0);
  EXPECT_EQ(b.GetThresholdLinear(), 1.0);
  EXPECT_EQ(b.GetKneeStart(), std::exp(-0.7 * 0.1151292546497));
  std::vector<double> x(2000);
  for (size_t i = 0; i < x.size(); ++i)
    x[i] = 0.9 * std::sin(0.05 * i);
  b.Process(x.data(), static_cast<int>(x.size()));
  // A 0.9 sine over 2000 samples pulls the metered minimum below -0.1 dB; ResetMinGain returns it
  // to 0 dB, unity.
  EXPECT_LT(b.GetMinGainDb(), -0.1);
  b.ResetMinGain();
  EXPECT_EQ(b.GetMinGainDb(), 0.0);
}

TEST(CompressorModels, NegativeSideOfTheCurveNeverActs)
{
  // The detectors are never negative, so moving only the negative threshold and knee changes nothing.
  for (int variant = 0; variant < 2; ++variant)
  {
    std::vector<double> x(3000), ref;
    for (size_t i = 0; i < x.size(); ++i)
      x[i] = 0.7 * std::sin(0.031 * i) * (i > 1000 ? 2.0 : 0.3);
    FetCompressor a = PluginFet(44100), b = PluginFet(44100);
    // b gets the same mode 4 PluginFet gave, so its output must equal a's bit for bit; the
    // negative-side changes reach only the copy gc.
    b.SetRatioMode(4); // rewrites both sides; then skew only the negative side through the gain computer copy
    std::vector<double> ya = x, yb = x;
    a.Process(ya.data(), 3000);
    SoftKneeGainComputer gc = b.GetGainComputer();
    gc.SetNegativeThreshold(-60.0);
    gc.SetNegativeKnee(20.0);
    for (double d : {0.0, 0.5, 1.0, 3.0})
      EXPECT_EQ(gc.ComputeGain(d), b.GetGainComputer().ComputeGain(d));
    b.Process(yb.data(), 3000);
    EXPECT_TRUE(refdata::Matches(ya, yb, true));
  }
}

TEST(CompressorModels, PluginFetGainStaysUnityBelowTheKnee)
{
  FetCompressor f = PluginFet(44100);
  const double kneeLow = std::exp((0.04786300923226673 - 0.35) * 0.1151292546497);
  // A constant input whose averaged detector settles just below the knee: the gain never leaves 1.
  std::vector<double> x(44100, 0.98 * kneeLow / 17.78279410038821);
  f.Process(x.data(), static_cast<int>(x.size()));
  // One second of that input must leave the gain exactly 1.0, not merely close.
  EXPECT_EQ(f.GetGain(), 1.0);
  std::vector<double> y(44100, 1.5 * kneeLow / 17.78279410038821);
  f.Process(y.data(), static_cast<int>(y.size()));
  EXPECT_LT(f.GetGain(), 0.8); // feedback: the gain settles where the detector meets the knee
}

TEST(CompressorModels, DenormalsAreFlushedOnlyWhileProcessing)
{
  // volatile keeps these values from being folded at compile time, so the subnormal reaches
  // Process and the final product is computed at run time.
  volatile double tiny = 1e-310; // subnormal
  std::vector<double> x(4, double(tiny));
  FetCompressor f = PluginFet(44100);
  f.Process(x.data(), 4);
  for (double v : x)
    EXPECT_EQ(v, 0.0);
  EXPECT_EQ(f.GetEnvelope1(), 0.0);
  BusCompressor b = PluginBus(44100);
  std::vector<double> z(4, double(tiny));
  b.Process(z.data(), 4);
  for (double v : z)
    EXPECT_EQ(v, 0.0);
  // The caller's floating-point mode is restored afterwards.
  volatile double half = 0.5;
  // Had the flushing mode stayed set after Process, this product would come out as 0 instead of
  // subnormal.
  EXPECT_EQ(std::fpclassify(tiny * half), FP_SUBNORMAL);
}

// A detector charged beyond the state limit (no input the chain admits gets there) starts over: the next block
// comes out as from a new model, where a merely finite check would hold the gain near 0 for minutes.
TEST(CompressorModels, StateBeyondItsRangeStartsOver)
{
  std::vector<double> signal(2000);
  for (size_t i = 0; i < signal.size(); ++i)
    signal[i] = 0.5 * std::sin(0.05 * i);
  const std::vector<double> huge(512, 1e15);
  for (int fast = 0; fast < 2; ++fast)
  {
    SCOPED_TRACE(fast ? "kernel" : "plain");
    // Takes the input by value and returns the processed copy, so signal and huge stay unchanged
    // for every call.
    auto run = [fast](auto& model, std::vector<double> x) {
      if (fast)
        model.ProcessFast(x.data(), static_cast<int>(x.size()));
      else
        model.Process(x.data(), static_cast<int>(x.size()));
      return x;
    };
    FetCompressor fet = PluginFet(88200), freshFet = PluginFet(88200);
    BusCompressor bus = PluginBus(88200), freshBus = PluginBus(88200);
    bus.SetThreshold(-20.0);
    freshBus.SetThreshold(-20.0);
    run(fet, huge);
    run(bus, huge);
    // Right after the huge block the state has been reset: the envelopes read 0 and both gains are
    // 1.
    EXPECT_EQ(fet.GetEnvelope1(), 0.0);
    EXPECT_EQ(fet.GetGain(), 1.0);
    EXPECT_EQ(bus.GetEnvelope2(), 0.0);
    EXPECT_EQ(bus.GetGain(), 1.0);
    EXPECT_TRUE(refdata::Matches(run(fet, signal), run(freshFet, signal), true));
    EXPECT_TRUE(refdata::Matches(run(bus, signal), run(freshBus, signal), true));
  }
}
