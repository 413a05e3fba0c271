#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TarnelPelvane.h"

// Shared set-up of the plug-in tests: a private settings folder, an instance on the minimal host and test
// signals.
namespace plugin_test {

// Removes the private settings folder after the last test of the program.
class SettingsCleanUp : public ::testing::Environment {
 public:
  static std::filesystem::path& Folder() {
    static std::filesystem::path folder;
    return folder;
  }
  void TearDown() override {
    std::error_code ec;
    if (!Folder().empty()) std::filesystem::remove_all(Folder(), ec);
  }
};
inline const ::testing::Environment* const gSettingsCleanUp = ::testing::AddGlobalTestEnvironment(new SettingsCleanUp);

inline std::filesystem::path PrivateSettingsRoot() {
  static const std::filesystem::path root = [] {
    // One folder per test process: test programs run side by side and must not share preference files.
    // Windows reads its settings folder from the profile, never from the environment; there the build
    // makes the programs that write it take turns.
    auto p = std::filesystem::temp_directory_path() / ("tp-plugin-test-" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(p);
#ifdef _WIN32
    _putenv_s("XDG_CONFIG_HOME", p.string().c_str());
#else
    setenv("XDG_CONFIG_HOME", p.string().c_str(), 1);
#endif
    SettingsCleanUp::Folder() = p;
    return p;
  }();
  return root;
}

inline std::unique_ptr<TarnelPelvane> MakePlugin(double rate, int block, int channels) {
  PrivateSettingsRoot();
  std::unique_ptr<TarnelPelvane> p(NewPluginInstance(fx::InstanceInfo{}));
  p->SetConnections(channels, channels);
  p->Prepare(rate, block);
  return p;
}

inline void SetParam(TarnelPelvane& p, int idx, double value) {
  const fx::IParam* param = p.GetParam(idx);
  p.SetParamFromHost(idx, (value - param->Min()) / (param->Max() - param->Min()));
}

// The stereo test signal of the learning reference: two tones per channel and a little integer-LCG noise.
inline std::vector<std::vector<double>> LearningSignal(int rate, long frames) {
  std::vector<std::vector<double>> s(2, std::vector<double>(static_cast<size_t>(frames)));
  uint64_t state = 12345;
  const double pi = 3.141592653589793;
  for (long i = 0; i < frames; ++i) {
    state = (state * 1103515245ULL + 12345ULL) % 2147483648ULL;
    const double noise = (static_cast<double>(state) / 2147483648.0) - 0.5;
    const double t = static_cast<double>(i) / rate;
    s[0][i] = 0.35 * std::sin(2.0 * pi * 220.0 * t) + 0.2 * std::sin(2.0 * pi * 1234.5 * t + 0.3) + 0.08 * noise;
    s[1][i] = 0.3 * std::sin(2.0 * pi * 330.0 * t + 1.0) + 0.2 * std::sin(2.0 * pi * 2345.6 * t) - 0.08 * noise;
  }
  return s;
}

// Runs the whole signal through the plug-in in blocks; returns the output.
inline std::vector<std::vector<double>> RunBlocks(TarnelPelvane& p, const std::vector<std::vector<double>>& in, int block,
                                            int channels = 2) {
  const long frames = static_cast<long>(in[0].size());
  std::vector<std::vector<double>> out(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(frames)));
  for (long pos = 0; pos < frames; pos += block) {
    const int n = static_cast<int>(std::min<long>(block, frames - pos));
    const double* ins[2] = {in[0].data() + pos, in[std::min(1, channels - 1)].data() + pos};
    double* outs[2] = {out[0].data() + pos, out[std::min(1, channels - 1)].data() + pos};
    p.ProcessDouble(ins, outs, n);
  }
  return out;
}

}  // namespace plugin_test
