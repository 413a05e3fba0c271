/*
 * Checks the half-band up and down stages and the oversampling engine against reference data in
 * the folder named by TP_REF_DIR, comparing every sample for exact equality. The stage tests feed
 * impulses and loud signals straight into single stages. The engine tests run a pass-through chain
 * through Process in host-sized blocks, and count how often the chain is called and how large its
 * last block is. Engine tests skip when the signal file is absent, while the stage impulse test
 * fails through the empty-reference check.
 */
#include "OversamplingEngine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Returns an empty vector when TP_REF_DIR is unset. A missing file also yields an empty vector,
// because the first getline fails. Each line goes through stod, so a non-numeric line throws.
std::vector<double> LoadRef(const std::string& name) {
  const char* dir = std::getenv("TP_REF_DIR");
  std::vector<double> v;
  if (!dir) return v;
  std::ifstream f(std::string(dir) + "/" + name);
  std::string line;
  while (std::getline(f, line)) v.push_back(std::stod(line));
  return v;
}

// Requires exact equality, not a tolerance, so the reference values must read back bit for bit.
// The empty check runs first, so a missing file is reported as missing rather than as a size
// mismatch.
void ExpectBitEqual(const std::vector<double>& expected, const std::vector<double>& actual, const std::string& what) {
  ASSERT_FALSE(expected.empty()) << "missing reference for " << what;
  ASSERT_EQ(expected.size(), actual.size()) << what;
  for (size_t i = 0; i < expected.size(); ++i)
    ASSERT_EQ(expected[i], actual[i]) << what << " sample " << i;
}

// Pairs each coefficient table with its length, and every stage test walks all four pairs.
struct Kind {
  int count;
  const double* coeffs;
};
const Kind kKinds[] = {{12, HalfBandCoefficients::k12},
                       {4, HalfBandCoefficients::k4},
                       {3, HalfBandCoefficients::k3},
                       {2, HalfBandCoefficients::k2}};

TEST(HalfBandStage, ImpulseResponsesMatchReference) {
  for (const Kind& k : kKinds) {
    const std::string n = std::to_string(k.count);
    // 40 inputs with the impulse at index 0; the up stage writes two outputs per input, hence 80.
    std::vector<double> imp(40, 0.0);
    imp[0] = 1.0;
    std::vector<double> up(80);
    HalfBandUpStage us(k.coeffs, k.count);
    us.ProcessBlock(up.data(), imp.data(), 40);
    ExpectBitEqual(LoadRef("up_" + n + ".txt"), up, "up " + n);

    // Phase 0 puts the impulse on an even input sample and phase 1 on an odd one, because a
    // decimating stage answers each differently.
    for (int phase = 0; phase < 2; ++phase) {
      std::vector<double> imp2(80, 0.0);
      imp2[phase] = 1.0;
      std::vector<double> down(40);
      HalfBandDownStage ds(k.coeffs, k.count);
      // Two halves: the state must carry across calls.
      ds.ProcessBlock(down.data(), imp2.data(), 17);
      // 17 outputs consume 34 inputs, so the second call starts at input 34 and output 17; 17 + 23
      // makes the 40 outputs of 80 inputs.
      ds.ProcessBlock(down.data() + 17, imp2.data() + 34, 23);
      ExpectBitEqual(LoadRef((phase ? "down_odd_" : "down_") + n + ".txt"), down, "down " + n);
    }
  }
}

// Stage a gets counts 0 and -3 and stage b does not. Both must then give identical output for the
// same four samples, and the dummy output stays untouched.
TEST(HalfBandStage, EmptyBlockLeavesStateAlone) {
  HalfBandUpStage a(HalfBandCoefficients::k12, 12), b(HalfBandCoefficients::k12, 12);
  double in[4] = {1.0, -0.5, 0.25, 0.0}, oa[8], ob[8], dummy[2] = {7.0, 7.0};
  a.ProcessBlock(dummy, in, 0);
  a.ProcessBlock(dummy, in, -3);
  EXPECT_EQ(dummy[0], 7.0);
  a.ProcessBlock(oa, in, 4);
  b.ProcessBlock(ob, in, 4);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(oa[i], ob[i]);
}

// A stage whose states passed the state limit (no input the chain admits gets there) starts over from silence;
// states within it, however loud, are kept.
TEST(HalfBandStage, StateBeyondItsRangeStartsOver) {
  // The test expects a level of 1e12 to cross the state limit and 1e6 not to; the 1e9 in cleared
  // splits the two cases.
  for (const Kind& kind : kKinds) {
    for (double level : {1e12, 1e6}) {
      SCOPED_TRACE(::testing::Message() << kind.count << " coefficients, level " << level);
      HalfBandUpStage up(kind.coeffs, kind.count);
      HalfBandDownStage down(kind.coeffs, kind.count);
      std::vector<double> loud(64), out(128), silence(64, 0.0);
      // Every third sample (i % 3 == 0) is -0.5 × level and the rest are level, so all taps hold
      // large nonzero values.
      for (size_t i = 0; i < loud.size(); ++i) loud[i] = level * (i % 3 ? 1.0 : -0.5);
      up.ProcessBlock(out.data(), loud.data(), 32);
      // The down stage reads 64 inputs to write 32 outputs into the front of out.
      down.ProcessBlock(out.data(), loud.data(), 32);
      up.ClearIfOutOfRange();
      down.ClearIfOutOfRange();
      std::vector<double> upAfter(64), downAfter(32);
      up.ProcessBlock(upAfter.data(), silence.data(), 32);
      down.ProcessBlock(downAfter.data(), silence.data(), 32);
      const bool cleared = level > 1e9;
      // A cleared stage answers silence with exact zeros, while a kept state keeps ringing into
      // the first outputs.
      EXPECT_EQ(upAfter[0] == 0.0 && upAfter[1] == 0.0, cleared);
      EXPECT_EQ(downAfter[0] == 0.0, cleared);
    }
  }
}

// Runs the engine with a pass-through chain over the reference signal in host blocks of hostBlock samples,
// the engine being reset for resetBlock.
std::vector<double> RunCascade(int factor, int resetBlock, int hostBlock, int* calls, int* callSize) {
  // Channel 0 carries the reference signal and channel 1 silence, and only channel 0's output is
  // returned. Through its pointers, calls counts the chain calls and callSize keeps the size of
  // the last one.
  const std::vector<double> x = LoadRef("signal.txt");
  OversamplingEngine eng(factor, true, 4, 2);
  eng.Reset(resetBlock);
  std::vector<double> out(x.size(), 0.0), in = x, silent(x.size(), 0.0), out1(x.size(), 0.0);
  auto chain = [&](double** ins, double** outs, int n) {
    ++*calls;
    *callSize = n;
    for (int c = 0; c < 2; ++c)
      for (int s = 0; s < n; ++s) outs[c][s] = ins[c][s];
  };
  for (size_t pos = 0; pos < x.size(); pos += hostBlock) {
    // The final host block is shorter when the signal length is not a multiple of hostBlock.
    const int n = static_cast<int>(std::min<size_t>(hostBlock, x.size() - pos));
    double* ins[2] = {in.data() + pos, silent.data() + pos};
    double* outs[2] = {out.data() + pos, out1.data() + pos};
    eng.Process(ins, outs, n, 2, 2, chain);
  }
  return out;
}

TEST(OversamplingEngine, CascadeMatchesReferenceAtEveryMultiplier) {
  if (LoadRef("signal.txt").empty()) GTEST_SKIP() << "no reference";
  // factor is an exponent: factors 1 to 4 give multipliers 2, 4, 8 and 16.
  for (int factor = 1; factor <= 4; ++factor) {
    const int m = 1 << factor;
    int calls = 0, size = 0;
    const auto out = RunCascade(factor, 37, 37, &calls, &size);
    ExpectBitEqual(LoadRef("cascade_" + std::to_string(m) + ".txt"), out, "cascade " + std::to_string(m));
    // With m chain calls per host block, 3 * m means the signal spans three host blocks. Each
    // chain call sees 37 samples, not 37 * m.
    EXPECT_EQ(calls, 3 * m);  // the chain runs m times per host block
    EXPECT_EQ(size, 37);
  }
}

TEST(OversamplingEngine, BlocksLongerThanTheResetSizeAreSlicedNotOverrun) {
  if (LoadRef("signal.txt").empty()) GTEST_SKIP() << "no reference";
  int calls = 0, size = 0;
  // Reset for 16 samples, fed 37-sample blocks: three slices per block, same stream out.
  const auto out = RunCascade(1, 16, 37, &calls, &size);
  ExpectBitEqual(LoadRef("cascade_2.txt"), out, "sliced cascade");
  EXPECT_EQ(calls, 3 * 3 * 2);
}

// With factor 0 the chain receives the host's own pointer arrays and the full count in a single
// call, and the multiplier is 1. Swapping a and b between ins and outs keeps the two arrays
// distinct.
TEST(OversamplingEngine, FactorZeroCallsTheChainOnTheHostBuffers) {
  OversamplingEngine eng(0, true, 4, 2);
  double a[8] = {}, b[8] = {};
  double* ins[2] = {a, b};
  double* outs[2] = {b, a};
  int calls = 0;
  eng.Process(ins, outs, 8, 2, 2, [&](double** i, double** o, int n) {
    ++calls;
    EXPECT_EQ(i, ins);
    EXPECT_EQ(o, outs);
    EXPECT_EQ(n, 8);
  });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(eng.Multiplier(), 1);
}

// Zero-length calls placed between real blocks must neither call the chain nor write the dummy
// buffer. Only the three real blocks count, at two calls each. The output must still match the
// uninterrupted cascade_2 reference.
TEST(OversamplingEngine, EmptyBlockCallsNothingAndKeepsFilterState) {
  std::vector<double> x = LoadRef("signal.txt");
  if (x.empty()) GTEST_SKIP() << "no reference";
  OversamplingEngine eng(1, true, 4, 2);
  eng.Reset(37);
  std::vector<double> out(x.size()), dummy(2, 0.0), out1(x.size());
  int calls = 0;
  auto chain = [&](double** i, double** o, int n) {
    ++calls;
    for (int s = 0; s < n; ++s) o[0][s] = i[0][s], o[1][s] = i[1][s];
  };
  std::vector<double> silent(x.size(), 0.0);
  for (size_t pos = 0; pos < x.size(); pos += 37) {
    double* ins[2] = {x.data() + pos, silent.data() + pos};
    double* outs[2] = {out.data() + pos, out1.data() + pos};
    double* none[2] = {dummy.data(), dummy.data()};
    eng.Process(none, none, 0, 2, 2, chain);
    eng.Process(ins, outs, 37, 2, 2, chain);
  }
  EXPECT_EQ(calls, 3 * 2);
  EXPECT_EQ(dummy[0], 0.0);
  ExpectBitEqual(LoadRef("cascade_2.txt"), out, "with empty blocks between");
}

// An impulse followed by silence can only give nonzero output if the filter state survives
// SetFactor(1) when the factor is unchanged. Going 0 then 1 counts as a change and clears the
// state, so after Reset silence yields exact zeros.
TEST(OversamplingEngine, SameFactorKeepsStateNewFactorResets) {
  OversamplingEngine eng(1, true, 2, 2);
  eng.Reset(4);
  double in[4] = {1.0, 0.0, 0.0, 0.0}, z[4] = {}, o[4], o1[4];
  auto copy = [](double** i, double** out, int n) {
    for (int s = 0; s < n; ++s) out[0][s] = i[0][s], out[1][s] = i[1][s];
  };
  double* ins[2] = {in, z};
  double* outs[2] = {o, o1};
  eng.Process(ins, outs, 4, 2, 2, copy);
  eng.SetFactor(1);  // unchanged: the impulse still rings in the filters
  double* zins[2] = {z, z};
  eng.Process(zins, outs, 4, 2, 2, copy);
  double ring = 0;
  for (double v : o) ring += std::abs(v);
  EXPECT_GT(ring, 0.0);
  eng.SetFactor(0);
  eng.SetFactor(1);  // a real change clears the states
  eng.Reset(4);
  eng.Process(zins, outs, 4, 2, 2, copy);
  for (double v : o) EXPECT_EQ(v, 0.0);
}

}  // namespace
