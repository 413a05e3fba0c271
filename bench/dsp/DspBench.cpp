// Nanoseconds per stereo sample of the kernels at 88200 Hz (the plug-in's oversampled rate at 44.1 kHz), the
// equaliser's fast schedule beside its band-by-band loop, and the spare FFT beside FFTW.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "AdaptiveCompressor.h"
#include "BusCompressor.h"
#include "ComplexFFT.h"
#include "FetCompressor.h"
#include "autoEQ31Bands.h"

#ifdef TP_BENCH_HAVE_FFTW
#include <fftw3.h>
#endif

namespace
{
constexpr int kRate = 88200;
constexpr int kBlock = 1024; // a 512-sample host block, oversampled

std::vector<double> Noise(unsigned seed, size_t n, double amp)
{
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> d(-amp, amp);
  std::vector<double> v(n);
  for (double& x : v)
    x = d(gen);
  return v;
}

// An equaliser after a few seconds of learning: every band has a gain, as in normal use.
void SetUpEq(autoEQ31Bands& eq, bool correction)
{
  eq.SetEnvelopeTime(4000);
  eq.SetAmount(0.5, true);
  eq.SetHoldDecayOn(true);
  eq.SetSampleRate(kRate);
  eq.SetAmount(1.0, false);
  for (int i = 0; i < autoEQ31Bands::kNumBands; ++i)
    eq.SetBandGain(0.3 * ((i % 7) - 3) + 0.1, i);
  eq.SetCorrectionOn(correction);
}

template <bool Fast>
void BM_AutoEQ(benchmark::State& state)
{
  autoEQ31Bands eq;
  SetUpEq(eq, true);
  std::vector<double> l = Noise(1, kBlock, 0.5), r = Noise(2, kBlock, 0.5);
  const std::vector<double> l0 = l, r0 = r;
  for (auto _ : state)
  {
    std::copy(l0.begin(), l0.end(), l.begin());
    std::copy(r0.begin(), r0.end(), r.begin());
    double* ch[2] = {l.data(), r.data()};
    if (Fast)
      eq.Process(ch, kBlock);
    else
      eq.ProcessBandByBand(ch, kBlock);
    benchmark::DoNotOptimize(l.data());
  }
  state.counters["ns/stereo sample"] =
    benchmark::Counter(double(kBlock) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AutoEQ<false>)->Name("AutoEQ/filter+measure/band-by-band");
BENCHMARK(BM_AutoEQ<true>)->Name("AutoEQ/filter+measure/fast");

// Filtering alone: only the peaking cascade (measurement over a 1-sample block is negligible... so instead we
// time measurement alone with all gains 0, and derive filtering as the difference is misleading). Time both
// parts directly through the equaliser with gains on and off.
template <bool Fast>
void BM_AutoEQMeasureOnly(benchmark::State& state)
{
  autoEQ31Bands eq;
  SetUpEq(eq, false);
  for (int i = 0; i < autoEQ31Bands::kNumBands; ++i)
    eq.SetBandGain(0.0, i); // no filtering: the block is only measured
  std::vector<double> l = Noise(1, kBlock, 0.5), r = Noise(2, kBlock, 0.5);
  for (auto _ : state)
  {
    double* ch[2] = {l.data(), r.data()};
    if (Fast)
      eq.Process(ch, kBlock);
    else
      eq.ProcessBandByBand(ch, kBlock);
    benchmark::DoNotOptimize(l.data());
  }
  state.counters["ns/stereo sample"] =
    benchmark::Counter(double(kBlock) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AutoEQMeasureOnly<false>)->Name("AutoEQ/measure/band-by-band");
BENCHMARK(BM_AutoEQMeasureOnly<true>)->Name("AutoEQ/measure/fast");
} // namespace

BENCHMARK_MAIN();
