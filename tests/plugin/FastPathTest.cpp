// Every fast path of the chain against its straightforward form, bit for bit on the same platform: the
// compressor models' kernels alone and side by side (also two different models), the gain curve's shortcuts
// around their bounds, the oversampler's two-channel stages, and the whole plug-in (learning, learned, restart,
// loud and quiet passages, mono and stereo, every rate class).
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "BusCompressor.h"
#include "FetCompressor.h"
#include "HalfBandStage.h"
#include "PluginTestSupport.h"
#include "SideBySide.h"

namespace {

using namespace plugin_test;

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Noise with a level that sweeps over time from far below to above full scale, with silent stretches.
std::vector<double> Sweep(size_t n, uint64_t seed) {
  std::vector<double> x(n);
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const double u = static_cast<double>(seed >> 11) / 9007199254740992.0 - 0.5;
    const double level = std::pow(10.0, -4.0 + 4.5 * (0.5 + 0.5 * std::sin(0.0007 * static_cast<double>(i))));
    x[i] = (i / 4096) % 5 == 3 ? 0.0 : 2.0 * level * u;
  }
  return x;
}

FetCompressor MakeFet(int mode, double inputGain) {
  FetCompressor f;
  f.SetSampleRate(96000);
  f.SetAttack(1.0);
  f.SetRelease(0.0);
  f.SetRatioMode(mode);
  f.SetInputGain(inputGain);
  f.SetOutputGain(3.0 / inputGain);
  return f;
}

BusCompressor MakeBus(int preset, double threshold) {
  BusCompressor b;
  b.SetSampleRate(96000);
  b.SetRatioPreset(preset);
  b.SetAttack(30.0);
  b.SetAutoRelease(true);
  b.SetThreshold(threshold);
  return b;
}

template <typename M>
void ExpectSameState(const M& a, const M& b) {
  EXPECT_TRUE(SameBits(a.GetGain(), b.GetGain()));
  EXPECT_TRUE(SameBits(a.GetEnvelope1(), b.GetEnvelope1()));
  EXPECT_TRUE(SameBits(a.GetEnvelope2(), b.GetEnvelope2()));
}

TEST(FastPaths, CompressorKernelsAloneAndSideBySideMatchTheirModels) {
  const auto left = Sweep(512 * 64, 1), right = Sweep(512 * 64, 2);
  const double gains[3] = {0.3, 1.0, 7.0};
  const double thresholds[4] = {-60.0, -24.0, -6.0, 0.0};
  for (int mode = 0; mode <= 4; ++mode) {
    for (int t = 0; t < 4; ++t) {
      // Every mode with every threshold; presets and input gains in turn.
      const double inputGain = gains[(mode + t) % 3], threshold = thresholds[t];
      const int preset = (mode + 2 * t) % 3;
      SCOPED_TRACE(::testing::Message() << "mode " << mode << ", gain " << inputGain << ", preset " << preset
                                        << ", threshold " << threshold);
      // Straightforward: each model on its own, in blocks of 512.
      FetCompressor f0 = MakeFet(mode, inputGain), f1 = MakeFet(mode, inputGain);
      BusCompressor b0 = MakeBus(preset, threshold), b1 = MakeBus(preset, threshold);
      FetCompressor fastF0 = f0, fastF1 = f1, mixedF = f0;
      BusCompressor fastB0 = b0, fastB1 = b1, mixedB = b0, aloneB = b0;
      auto fl = left, fr = right, bl = left, br = right;
      auto ffl = left, ffr = right, fbl = left, fbr = right, ml = left, mr = left, al = left;
      for (size_t pos = 0; pos < left.size(); pos += 512) {
        f0.Process(fl.data() + pos, 512);
        f1.Process(fr.data() + pos, 512);
        b0.Process(bl.data() + pos, 512);
        b1.Process(br.data() + pos, 512);
        ProcessSideBySide(fastF0, ffl.data() + pos, fastF1, ffr.data() + pos, 512);
        ProcessSideBySide(fastB0, fbl.data() + pos, fastB1, fbr.data() + pos, 512);
        ProcessSideBySide(mixedF, ml.data() + pos, mixedB, mr.data() + pos, 512);
        aloneB.ProcessFast(al.data() + pos, 512);
      }
      EXPECT_TRUE(SameBits(fl, ffl));
      EXPECT_TRUE(SameBits(fr, ffr));
      EXPECT_TRUE(SameBits(bl, fbl));
      EXPECT_TRUE(SameBits(br, fbr));
      EXPECT_TRUE(SameBits(fl, ml));
      EXPECT_TRUE(SameBits(bl, mr));
      EXPECT_TRUE(SameBits(bl, al));
      ExpectSameState(f0, fastF0);
      ExpectSameState(b1, fastB1);
      ExpectSameState(b0, mixedB);
      EXPECT_TRUE(SameBits(b0.GetMinGain(), mixedB.GetMinGain()));
    }
  }
}

TEST(FastPaths, GainCurveShortcutsGiveTheCurvesOwnValues) {
  // Detector values on a fine grid from the level floor to far above, and the ulps right around each quiet
  // bound: the inline curve (with its shortcuts) equals ComputeGain in every bit.
  std::vector<SoftKneeGainComputer> curves;
  for (int mode = 0; mode <= 4; ++mode) curves.push_back(MakeFet(mode, 1.0).GetGainComputer());
  for (int preset = 0; preset <= 2; ++preset)
    for (double t : {-140.0, -40.0, -9.5, 0.0, 30.0}) curves.push_back(MakeBus(preset, t).GetGainComputer());
  for (const SoftKneeGainComputer& c : curves) {
    std::vector<double> xs = {0.0, -0.0, 1e-300, 1e-9, std::numeric_limits<double>::infinity()};
    for (double e = -12.0; e <= 3.0; e += 0.0005) xs.push_back(std::pow(10.0, e));
    double b = c.QuietBound();
    if (b > 0.0) {
      for (int k = 0; k < 64; ++k) b = std::nextafter(b, 0.0);
      for (int k = 0; k < 128; ++k, b = std::nextafter(b, 10.0)) xs.push_back(b);
      for (double r = 0.999999; r < 1.000001; r += 1e-8) xs.push_back(c.QuietBound() * r);
    }
    for (double x : xs) ASSERT_TRUE(SameBits(c.ComputeGain(x), c.ComputeGainInline(x))) << x;
  }
}

TEST(FastPaths, TwoChannelHalfBandStagesMatchOneByOne) {
  const double* tables[] = {HalfBandCoefficients::k12, HalfBandCoefficients::k4, HalfBandCoefficients::k3,
                            HalfBandCoefficients::k2};
  const int counts[] = {12, 4, 3, 2};
  const auto a = Sweep(4096, 3), b = Sweep(4096, 4);
  for (int t = 0; t < 4; ++t) {
    HalfBandUpStage ua(tables[t], counts[t]), ub(tables[t], counts[t]), pa(tables[t], counts[t]),
        pb(tables[t], counts[t]);
    HalfBandDownStage da(tables[t], counts[t]), db(tables[t], counts[t]), qa(tables[t], counts[t]),
        qb(tables[t], counts[t]);
    std::vector<double> upA(8192), upB(8192), upPA(8192), upPB(8192);
    std::vector<double> dnA(4096), dnB(4096), dnPA(4096), dnPB(4096);
    for (int pos = 0; pos < 4096; pos += 256) {
      ua.ProcessBlock(upA.data() + 2 * pos, a.data() + pos, 256);
      ub.ProcessBlock(upB.data() + 2 * pos, b.data() + pos, 256);
      HalfBandUpStage::ProcessPair(pa, upPA.data() + 2 * pos, a.data() + pos, pb, upPB.data() + 2 * pos,
                                   b.data() + pos, 256);
      da.ProcessBlock(dnA.data() + pos, upA.data() + 2 * pos, 256);
      db.ProcessBlock(dnB.data() + pos, upB.data() + 2 * pos, 256);
      HalfBandDownStage::ProcessPair(qa, dnPA.data() + pos, upA.data() + 2 * pos, qb, dnPB.data() + pos,
                                     upB.data() + 2 * pos, 256);
    }
    EXPECT_TRUE(SameBits(upA, upPA)) << counts[t];
    EXPECT_TRUE(SameBits(upB, upPB)) << counts[t];
    EXPECT_TRUE(SameBits(dnA, dnPA)) << counts[t];
    EXPECT_TRUE(SameBits(dnB, dnPB)) << counts[t];
  }
}

// The test signal with a loud passage (peaks far above full scale after the equaliser) and a quiet one.
std::vector<std::vector<double>> ChainSignal(int rate, long frames) {
  auto s = LearningSignal(rate, frames);
  for (auto& ch : s) {
    for (long i = frames / 3; i < frames / 2; ++i) ch[static_cast<size_t>(i)] *= 3.0;
    for (long i = frames / 2; i < 2 * frames / 3; ++i) ch[static_cast<size_t>(i)] *= 0.003;
  }
  return s;
}

TEST(FastPaths, WholeChainMatchesTheStraightforwardChain) {
  // 44.1 and 48 kHz run the same oversampled code: stereo at 48 kHz, mono at 44.1 kHz.
  for (auto [rate, channels] : {std::pair{48000, 2}, std::pair{96000, 2}, std::pair{44100, 1}}) {
    const long frames = rate * 3 / 2;
    const auto in = ChainSignal(rate, frames);
    for (int type : {0, 1}) {
      SCOPED_TRACE(::testing::Message() << rate << " Hz, " << channels << " ch, type " << type);
      auto fast = MakePlugin(rate, 512, channels);
      auto plain = MakePlugin(rate, 512, channels);
      plain->UseStraightforwardChain(true);
      for (TarnelPelvane* p : {fast.get(), plain.get()}) {
        SetParam(*p, TarnelPelvane::kCompressionType, type);
        SetParam(*p, TarnelPelvane::kCompressionAmount, 80.0);
      }
      std::vector<std::vector<double>> a(2, std::vector<double>(static_cast<size_t>(frames)));
      auto b = a;
      // Learning for half a second, a restart, learning stopped for the last half; shorter blocks now and then.
      long pos = 0;
      int block = 0;
      bool restarted = false, stopped = false;
      while (pos < frames) {
        const int n = static_cast<int>(std::min<long>(block % 9 == 4 ? 100 : 512, frames - pos));
        if (!restarted && pos >= rate / 2) {
          restarted = true;
          fast->RestartLearning();
          plain->RestartLearning();
        }
        if (!stopped && pos >= rate) {
          stopped = true;
          fast->StopLearning();
          plain->StopLearning();
        }
        for (auto [p, out] : {std::pair{fast.get(), &a}, std::pair{plain.get(), &b}}) {
          const double* ins[2] = {in[0].data() + pos, in[std::min(1, channels - 1)].data() + pos};
          double* outs[2] = {(*out)[0].data() + pos, (*out)[std::min(1, channels - 1)].data() + pos};
          p->ProcessDouble(ins, outs, n);
        }
        pos += n;
        ++block;
      }
      EXPECT_TRUE(SameBits(a[0], b[0]));
      EXPECT_TRUE(SameBits(a[1], b[1]));
      EXPECT_TRUE(SameBits(fast->LearnedThresholdDB(), plain->LearnedThresholdDB()));
      EXPECT_TRUE(SameBits(fast->LearnedInputGain(), plain->LearnedInputGain()));
      EXPECT_TRUE(SameBits(fast->GainReductionDB(), plain->GainReductionDB()));
    }
  }
}

}  // namespace
