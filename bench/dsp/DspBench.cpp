// Nanoseconds per stereo sample of the kernels at 88200 Hz (the plug-in's oversampled rate at 44.1 kHz), the
// equaliser's fast schedule beside its band-by-band loop, and the spare FFT beside FFTW.
#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <cstring>
#include <random>
#include <vector>

#include "AdaptiveCompressor.h"
#include "BusCompressor.h"
#include "ComplexFFT.h"
#include "EqWavefront.h"
#include "FetCompressor.h"
#include "SideBySide.h"
#include "autoEQ31Bands.h"

#ifdef TP_BENCH_HAVE_FFTW
#include <fftw3.h>
#endif

namespace
{
constexpr int kRate = 88200;
constexpr int kBlock = 1024; // a 512-sample host block, oversampled

// The seed is fixed, so every run and every form of a kernel sees the same block. Samples are
// uniform in [-amp, amp).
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
  // (i % 7) - 3 runs from -3 to 3, which gives gains -0.8, -0.5, -0.2, 0.1, 0.4, 0.7 and 1.0,
  // repeating every seven bands. The +0.1 keeps the middle value off zero, so every band has a
  // nonzero gain.
  for (int i = 0; i < autoEQ31Bands::kNumBands; ++i)
    eq.SetBandGain(0.3 * ((i % 7) - 3) + 0.1, i);
  // The filter+measure benchmarks pass true. The measure-only and filter-only ones pass false.
  eq.SetCorrectionOn(correction);
}

void PerStereoSample(benchmark::State& state, int samples)
{
  // kIsRate divides the samples processed (block length times iterations) by the elapsed time, and
  // kInvert turns that into time per sample. For example, 1000 iterations of 1024 samples in 10 ms
  // give about 9.8 ns. A stereo pair counts once.
  state.counters["ns/stereo sample"] =
    benchmark::Counter(double(samples) * state.iterations(), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Filter and measure, as the plug-in runs it (with the correction step after each block).
template <bool Fast>
void BM_AutoEQ(benchmark::State& state)
{
  autoEQ31Bands eq;
  SetUpEq(eq, true);
  std::vector<double> l = Noise(1, kBlock, 0.5), r = Noise(2, kBlock, 0.5);
  // These hold the untouched input, because Process filters the buffers in place.
  const std::vector<double> l0 = l, r0 = r;
  for (auto _ : state)
  {
    // Without this restore each iteration would filter the previous iteration's output rather than
    // the same noise.
    std::copy(l0.begin(), l0.end(), l.begin());
    std::copy(r0.begin(), r0.end(), r.begin());
    double* ch[2] = {l.data(), r.data()};
    // Fast is a template constant, so only one branch is compiled into each instance.
    if (Fast)
      eq.Process(ch, kBlock);
    else
      eq.ProcessBandByBand(ch, kBlock);
    // Keeps the output live so the compiler cannot drop the processing as unused.
    benchmark::DoNotOptimize(l.data());
  }
  PerStereoSample(state, kBlock);
}
BENCHMARK(BM_AutoEQ<false>)->Name("AutoEQ/filter+measure/band-by-band");
BENCHMARK(BM_AutoEQ<true>)->Name("AutoEQ/filter+measure/fast");

// The fast schedule restricted to the baseline (two-lane) vectors, as in builds without the wider path.
void BM_AutoEQBaselineVectors(benchmark::State& state)
{
  // The switch is global and outlives this benchmark. It is set back to true afterwards so that
  // benchmarks run later in the same process use the wider path again.
  eq_wavefront::SetWidePathAllowed(false);
  BM_AutoEQ<true>(state);
  eq_wavefront::SetWidePathAllowed(true);
}
BENCHMARK(BM_AutoEQBaselineVectors)->Name("AutoEQ/filter+measure/fast-2-lane");

// Measurement alone: with every gain at 0 dB no band is filtered, so the block is only measured.
template <bool Fast>
void BM_AutoEQMeasureOnly(benchmark::State& state)
{
  autoEQ31Bands eq;
  SetUpEq(eq, false);
  for (int i = 0; i < autoEQ31Bands::kNumBands; ++i)
    eq.SetBandGain(0.0, i);
  std::vector<double> l = Noise(1, kBlock, 0.5), r = Noise(2, kBlock, 0.5);
  // Unlike BM_AutoEQ, the input is not restored each iteration. Repeated passes see the same
  // samples only as far as measuring leaves them untouched.
  for (auto _ : state)
  {
    double* ch[2] = {l.data(), r.data()};
    if (Fast)
      eq.Process(ch, kBlock);
    else
      eq.ProcessBandByBand(ch, kBlock);
    benchmark::DoNotOptimize(l.data());
  }
  PerStereoSample(state, kBlock);
}
BENCHMARK(BM_AutoEQMeasureOnly<false>)->Name("AutoEQ/measure/band-by-band");
BENCHMARK(BM_AutoEQMeasureOnly<true>)->Name("AutoEQ/measure/fast");

// The measure-only fast schedule, with the wide path switched off for this run and switched back
// on afterwards.
void BM_AutoEQMeasureBaselineVectors(benchmark::State& state)
{
  eq_wavefront::SetWidePathAllowed(false);
  BM_AutoEQMeasureOnly<true>(state);
  eq_wavefront::SetWidePathAllowed(true);
}
BENCHMARK(BM_AutoEQMeasureBaselineVectors)->Name("AutoEQ/measure/fast-2-lane");

// Filtering alone: the 31 x 2 peaking filters, as one pass per filter or as the wavefront.
template <bool Fast>
void BM_AutoEQFilterOnly(benchmark::State& state)
{
  autoEQ31Bands eq;
  SetUpEq(eq, false);
  RBJ::PeakingEQ filters[2][autoEQ31Bands::kNumBands];
  RBJ::BiquadFilter* stages[2][autoEQ31Bands::kNumBands];
  for (int ch = 0; ch < 2; ++ch)
    for (int i = 0; i < autoEQ31Bands::kNumBands; ++i)
    {
      // The arguments are band first, then channel. The copies are local, so filtering here leaves
      // the equaliser's own filters unchanged.
      filters[ch][i] = eq.GetPeakingFilter(i, ch);
      // stages points into filters, so both forms below act on the same filter objects and their
      // state.
      stages[ch][i] = &filters[ch][i];
    }
  std::vector<double> l = Noise(1, kBlock, 0.5), r = Noise(2, kBlock, 0.5);
  for (auto _ : state)
  {
    // The input is not restored, so each iteration filters the last one's output. Both forms are
    // treated alike in this respect.
    if (Fast)
      eq_wavefront::FilterCascade(stages[0], stages[1], autoEQ31Bands::kNumBands, l.data(), r.data(), kBlock);
    else
      for (int i = 0; i < autoEQ31Bands::kNumBands; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
          // Band by band: each filter runs over a whole block before the next band starts, first
          // left, then right.
          double* x = ch == 0 ? l.data() : r.data();
          for (int k = 0; k < kBlock; ++k)
            x[k] = filters[ch][i].Tick(x[k]);
        }
    benchmark::DoNotOptimize(l.data());
  }
  PerStereoSample(state, kBlock);
}
BENCHMARK(BM_AutoEQFilterOnly<false>)->Name("AutoEQ/filter/band-by-band");
BENCHMARK(BM_AutoEQFilterOnly<true>)->Name("AutoEQ/filter/fast");

// The compressors as the plug-in runs them: one model per channel; straightforward (0), each channel through
// the fast kernel (1), both channels side by side (2).
template <int Form, typename M>
void RunStereo(M (&m)[2], std::vector<double> (&x)[2])
{
  // With Form 2 one call processes both models and buffers. The Form != 2 condition then skips the
  // loop, so each channel goes through exactly once per call.
  if (Form == 2)
    ProcessSideBySide(m[0], x[0].data(), m[1], x[1].data(), kBlock);
  for (int ch = 0; Form != 2 && ch < 2; ++ch)
  {
    if (Form == 0)
      m[ch].Process(x[ch].data(), kBlock);
    else
      m[ch].ProcessFast(x[ch].data(), kBlock);
  }
}

template <int Form>
void BM_FetCompressor(benchmark::State& state)
{
  FetCompressor f[2];
  for (FetCompressor& c : f)
  {
    // Settings are applied while the rate is 44100, and the model is then moved to kRate.
    // BM_BusCompressor uses the same order.
    c.SetSampleRate(44100);
    c.SetAttack(1.0);
    c.SetRelease(0.0);
    c.SetRatioMode(4);
    c.SetSampleRate(kRate);
    c.SetInputGain(4.0);
    c.SetOutputGain(0.25 * 3.162277660168307);
  }
  // in keeps the originals, and x is the working copy restored before each timed pass.
  std::vector<double> in[2] = {Noise(1, kBlock, 0.5), Noise(2, kBlock, 0.5)}, x[2] = {in[0], in[1]};
  for (auto _ : state)
  {
    for (int ch = 0; ch < 2; ++ch)
      std::copy(in[ch].begin(), in[ch].end(), x[ch].begin());
    RunStereo<Form>(f, x);
    benchmark::DoNotOptimize(x[0].data());
  }
  PerStereoSample(state, kBlock);
}
BENCHMARK(BM_FetCompressor<0>)->Name("Compressor/FET");
BENCHMARK(BM_FetCompressor<1>)->Name("Compressor/FET/fast");
BENCHMARK(BM_FetCompressor<2>)->Name("Compressor/FET/side-by-side");

template <int Form>
void BM_BusCompressor(benchmark::State& state)
{
  BusCompressor b[2];
  for (BusCompressor& c : b)
  {
    c.SetSampleRate(44100);
    c.SetRatioPreset(1);
    c.SetAttack(30.0);
    c.SetAutoRelease(true);
    c.SetSampleRate(kRate);
    c.SetThreshold(-18.0);
  }
  std::vector<double> in[2] = {Noise(1, kBlock, 0.5), Noise(2, kBlock, 0.5)}, x[2] = {in[0], in[1]};
  for (auto _ : state)
  {
    for (int ch = 0; ch < 2; ++ch)
    {
      std::copy(in[ch].begin(), in[ch].end(), x[ch].begin());
      // This call sits inside the timed loop, so its cost is counted in every form.
      b[ch].ResetMinGain();
    }
    RunStereo<Form>(b, x);
    benchmark::DoNotOptimize(x[0].data());
  }
  PerStereoSample(state, kBlock);
}
BENCHMARK(BM_BusCompressor<0>)->Name("Compressor/Bus");
BENCHMARK(BM_BusCompressor<1>)->Name("Compressor/Bus/fast");
BENCHMARK(BM_BusCompressor<2>)->Name("Compressor/Bus/side-by-side");

void BM_AdaptiveCompressor(benchmark::State& state)
{
  AdaptiveCompressor c(1.0, 200.0, 20.0);
  c.SetSampleRate(kRate);
  // The channel count and the maximum block size are set before Reset. Process below uses kBlock,
  // which equals that maximum.
  c.SetNumChannels(2);
  c.SetMaxBlockSize(kBlock);
  c.SetRatio(3.0);
  c.SetThresholdDb(-18.0);
  c.SetKneeDb(4.0);
  c.SetAutoAttack(true);
  c.SetAutoRelease(true);
  c.SetAutoMakeup(true);
  c.SetSecondRelease(true);
  // The detector mode comes from the benchmark argument, 0, 1 or 2 as registered below.
  c.SetDetectorMode(static_cast<int32_t>(state.range(0)));
  c.Reset();
  std::vector<double> in[2] = {Noise(1, kBlock, 0.5), Noise(2, kBlock, 0.5)}, x[2] = {in[0], in[1]};
  for (auto _ : state)
  {
    std::copy(in[0].begin(), in[0].end(), x[0].begin());
    std::copy(in[1].begin(), in[1].end(), x[1].begin());
    double* ch[2] = {x[0].data(), x[1].data()};
    // A single model takes both channels in one call, unlike the per-channel FET and bus models.
    c.Process(ch, kBlock);
    benchmark::DoNotOptimize(x[0].data());
  }
  PerStereoSample(state, kBlock);
}
BENCHMARK(BM_AdaptiveCompressor)->Name("Compressor/Adaptive")->ArgName("detector")->Arg(0)->Arg(1)->Arg(2);

// Double-precision transform used as the exact yardstick for both single-precision FFTs.
void ReferenceDft(std::vector<std::complex<double>>& x)
{
  // This is a radix-2 recursion, so n must be a power of two; for odd n above 1 the halves drop
  // the last element. The sizes benchmarked are 64 to 32768, doubling.
  const size_t n = x.size();
  if (n == 1)
    return;
  std::vector<std::complex<double>> even(n / 2), odd(n / 2);
  for (size_t i = 0; i < n / 2; ++i)
    even[i] = x[2 * i], odd[i] = x[2 * i + 1];
  ReferenceDft(even);
  ReferenceDft(odd);
  for (size_t k = 0; k < n / 2; ++k)
  {
    // For example, with n = 2 and k = 0 the factor is 1, so x[0] = a + b and x[1] = a - b.
    const std::complex<double> w = std::polar(1.0, -2.0 * std::numbers::pi * double(k) / double(n)) * odd[k];
    x[k] = even[k] + w;
    x[k + n / 2] = even[k] - w;
  }
}

std::vector<std::complex<float>> FftInput(int n)
{
  std::vector<std::complex<float>> v(n);
  // The size is the seed, so ComplexFFT and FFTW get identical input at equal n. The two draws in
  // the braced list run in order: real part first, then imaginary.
  std::mt19937 gen(n);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  for (auto& c : v)
    c = {d(gen), d(gen)};
  return v;
}

// RMS error of `bins` (natural order) relative to the RMS of the exact transform.
double RelativeRmsError(const std::vector<std::complex<float>>& input, const std::vector<std::complex<double>>& bins)
{
  // Copying widens the float input to double, so the yardstick is exact to double precision.
  std::vector<std::complex<double>> exact(input.begin(), input.end());
  ReferenceDft(exact);
  double err = 0.0, mag = 0.0;
  for (size_t k = 0; k < exact.size(); ++k)
  {
    err += std::norm(bins[k] - exact[k]);
    mag += std::norm(exact[k]);
  }
  // The result is the square root of error energy over signal energy. For example, 1e-12 against 1
  // gives 1e-6.
  return std::sqrt(err / mag);
}

void BM_ComplexFFT(benchmark::State& state)
{
  const int n = static_cast<int>(state.range(0));
  ComplexFFT::Init();
  const auto input = FftInput(n);
  std::vector<ComplexFFT::Complex> buf(n);
  for (auto _ : state)
  {
    // Bytes of n ComplexFFT::Complex elements are copied from std::complex<float>, so the two
    // types must match in size and in the order of their parts.
    std::memcpy(buf.data(), input.data(), n * sizeof(ComplexFFT::Complex));
    ComplexFFT::Transform(buf.data(), n, false);
    benchmark::DoNotOptimize(buf.data());
  }
  std::vector<std::complex<double>> bins(n);
  for (int k = 0; k < n; ++k)
  {
    // The transform leaves bins permuted. PermutedIndex gives where natural bin k sits, and the
    // error is taken from the last timed iteration's output.
    const ComplexFFT::Complex c = buf[ComplexFFT::PermutedIndex(n, k)];
    bins[k] = {c.re, c.im};
  }
  state.counters["rel_rms_err"] = RelativeRmsError(input, bins);
  state.counters["ns/point"] = benchmark::Counter(double(n) * state.iterations(),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// With multiplier 2 this runs 10 sizes, from 64 to 32768.
BENCHMARK(BM_ComplexFFT)->Name("FFT/ComplexFFT")->RangeMultiplier(2)->Range(64, 32768);

#ifdef TP_BENCH_HAVE_FFTW
void BM_Fftw(benchmark::State& state)
{
  const int n = static_cast<int>(state.range(0));
  const auto input = FftInput(n);
  fftwf_complex* buf = fftwf_alloc_complex(n);
  // FFTW_MEASURE runs trial transforms that overwrite buf. Planning comes first, and the input is
  // copied in on every iteration.
  fftwf_plan plan = fftwf_plan_dft_1d(n, buf, buf, FFTW_FORWARD, FFTW_MEASURE);
  for (auto _ : state)
  {
    std::memcpy(buf, input.data(), n * sizeof(fftwf_complex));
    fftwf_execute(plan);
    benchmark::DoNotOptimize(buf);
  }
  std::vector<std::complex<double>> bins(n);
  // FFTW leaves its output in natural order, so no index mapping is needed.
  for (int k = 0; k < n; ++k)
    bins[k] = {buf[k][0], buf[k][1]};
  state.counters["rel_rms_err"] = RelativeRmsError(input, bins);
  state.counters["ns/point"] = benchmark::Counter(double(n) * state.iterations(),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // The plan is destroyed before the buffer it was made for is freed.
  fftwf_destroy_plan(plan);
  fftwf_free(buf);
}
BENCHMARK(BM_Fftw)->Name("FFT/FFTW-float-inplace")->RangeMultiplier(2)->Range(64, 32768);
#endif
} // namespace

// This defines main, which runs every benchmark registered above.
BENCHMARK_MAIN();
