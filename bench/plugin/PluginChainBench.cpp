// The whole plug-in chain (stereo, oversampled below 88.2 kHz) as a multiple of real time on one core:
// FAT and GLUE, while learning and after it, at 44.1, 48 and 96 kHz. The counter xRealTime is seconds of
// audio processed per second of CPU time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "TarnelPelvane.h"

namespace {

constexpr int kBlock = 512;

void UsePrivateSettingsFolder() {
  static bool done = [] {
    const auto dir = std::filesystem::temp_directory_path() / "tp-plugin-bench";
    std::filesystem::create_directories(dir);
    setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    return true;
  }();
  (void)done;
}

std::vector<std::vector<double>> Signal(int rate, long frames) {
  std::vector<std::vector<double>> s(2, std::vector<double>(static_cast<size_t>(frames)));
  uint64_t state = 99;
  for (long i = 0; i < frames; ++i) {
    state = (state * 1103515245ULL + 12345ULL) % 2147483648ULL;
    const double noise = static_cast<double>(state) / 2147483648.0 - 0.5;
    const double t = static_cast<double>(i) / rate;
    s[0][i] = 0.3 * std::sin(2.0 * 3.141592653589793 * 110.0 * t) + 0.15 * std::sin(6.2831853 * 1500.0 * t) + 0.1 * noise;
    s[1][i] = 0.3 * std::sin(2.0 * 3.141592653589793 * 165.0 * t) + 0.15 * std::sin(6.2831853 * 2500.0 * t) - 0.1 * noise;
  }
  return s;
}

void SetParam(TarnelPelvane& p, int idx, double value) {
  const fx::IParam* param = p.GetParam(idx);
  p.SetParamFromHost(idx, (value - param->Min()) / (param->Max() - param->Min()));
}

void ProcessAll(TarnelPelvane& p, const std::vector<std::vector<double>>& in, std::vector<std::vector<double>>& out) {
  const long frames = static_cast<long>(in[0].size());
  for (long pos = 0; pos + kBlock <= frames; pos += kBlock) {
    const double* ins[2] = {in[0].data() + pos, in[1].data() + pos};
    double* outs[2] = {out[0].data() + pos, out[1].data() + pos};
    p.ProcessDouble(ins, outs, kBlock);
  }
}

// args: sample rate, type (0 FAT, 1 GLUE), learning (1) or after (0)
void BM_PluginChain(benchmark::State& state) {
  UsePrivateSettingsFolder();
  const int rate = static_cast<int>(state.range(0));
  const int type = static_cast<int>(state.range(1));
  const bool learning = state.range(2) != 0;
  std::unique_ptr<TarnelPelvane> p(NewPluginInstance(fx::InstanceInfo{}));
  p->SetConnections(2, 2);
  p->Prepare(rate, kBlock);
  SetParam(*p, TarnelPelvane::kCompressionType, type);
  const long frames = rate / kBlock * kBlock;  // about one second
  const auto in = Signal(rate, frames);
  auto out = in;
  // Warm up: a second of audio, then learning either keeps running or is stopped with what it learned.
  ProcessAll(*p, in, out);
  if (!learning) p->StopLearning();
  for (auto _ : state) {
    if (learning && !p->IsLearning()) {
      state.PauseTiming();
      p->RestartLearning();
      state.ResumeTiming();
    }
    ProcessAll(*p, in, out);
    benchmark::DoNotOptimize(out[0].data());
  }
  state.counters["xRealTime"] =
      benchmark::Counter(static_cast<double>(frames) / rate, benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::string(type ? "GLUE" : "FAT") + (learning ? " learning" : " learned"));
}

BENCHMARK(BM_PluginChain)
    ->ArgNames({"rate", "glue", "learning"})
    ->ArgsProduct({{44100, 48000, 96000}, {0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
