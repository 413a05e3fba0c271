// tarnel-render end to end: files in, files out, the JSON summary, state round trips and bad input, through
// the VST 3 bundle (the default where the build makes one) and in-process (--direct).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <nlohmann/json.hpp>
#include <string>

#include "AudioFile.h"

namespace {

namespace fs = std::filesystem;

fs::path WorkDir() {
  static const fs::path dir = [] {
    auto d = fs::temp_directory_path() / ("tp-render-test-" + std::to_string(std::random_device{}()));
    fs::remove_all(d);
    fs::create_directories(d / "settings");
    setenv("XDG_CONFIG_HOME", (d / "settings").c_str(), 1);
    return d;
  }();
  return dir;
}

// Removes the test's folder after the last test.
class CleanUp : public ::testing::Environment {
 public:
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(WorkDir(), ec);
  }
};
const auto* const gCleanUp = ::testing::AddGlobalTestEnvironment(new CleanUp);

struct Result {
  int status;
  std::string out;
  std::string err;
};

Result Render(const std::string& args) {
  const char* tool = std::getenv("TARNEL_RENDER");
  EXPECT_NE(tool, nullptr);
  const fs::path errFile = WorkDir() / "stderr.txt";
  const std::string cmd = std::string(tool) + " " + args + " 2>" + errFile.string();
  Result r{};
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t got;
  while ((got = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, got);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::ifstream e(errFile);
  std::getline(e, r.err, '\0');
  return r;
}

// Whether this build's tool hosts the bundle by default; without it every render is in-process.
bool Hosted() { return std::getenv("TARNEL_RENDER_HOSTED") != nullptr; }

AudioBuffer TestAudio(int rate, int channels, double seconds) {
  AudioBuffer b;
  b.sampleRate = rate;
  const long frames = static_cast<long>(seconds * rate);
  b.channels.assign(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(frames)));
  uint64_t state = 12345;
  for (long i = 0; i < frames; ++i) {
    state = (state * 1103515245ULL + 12345ULL) % 2147483648ULL;
    const double noise = static_cast<double>(state) / 2147483648.0 - 0.5;
    const double t = static_cast<double>(i) / rate;
    b.channels[0][i] = 0.35 * std::sin(2 * M_PI * 220.0 * t) + 0.2 * std::sin(2 * M_PI * 1234.5 * t) + 0.08 * noise;
    if (channels > 1)
      b.channels[1][i] = 0.3 * std::sin(2 * M_PI * 330.0 * t + 1.0) + 0.2 * std::sin(2 * M_PI * 2345.6 * t) - 0.08 * noise;
  }
  return b;
}

std::string WriteInput(const std::string& name, const AudioBuffer& b) {
  const std::string path = (WorkDir() / name).string();
  std::string error;
  EXPECT_TRUE(WriteAudioFile(path, b, error)) << error;
  return path;
}

// The default way of hosting; the band gains and gain reduction are what only the in-process instance shows.
TEST(RenderTool, MonoAndStereoAtCommonRates) {
  for (int rate : {44100, 48000, 96000}) {
    for (int channels : {1, 2}) {
      const std::string tag = std::to_string(rate) + "-" + std::to_string(channels);
      const AudioBuffer in = TestAudio(rate, channels, 4.0);
      const std::string inPath = WriteInput("in-" + tag + ".wav", in);
      const std::string outPath = (WorkDir() / ("out-" + tag + ".wav")).string();
      const Result r = Render("--in " + inPath + " --out " + outPath + " --json");
      ASSERT_EQ(r.status, 0) << tag << ": " << r.err;
      const auto j = nlohmann::json::parse(r.out, nullptr, false);
      ASSERT_TRUE(j.is_object()) << r.out;
      EXPECT_EQ(j["sampleRate"], rate);
      EXPECT_EQ(j["channels"], channels);
      EXPECT_EQ(j["latencySamples"], rate < 88200 ? 5 : 0) << tag;
      EXPECT_EQ(j["host"], Hosted() ? "vst3" : "direct");
      if (Hosted()) {
        EXPECT_TRUE(j["bandGainsDB"].is_null());
        EXPECT_TRUE(j["maxGainReductionDB"].is_null());
      } else {
        EXPECT_EQ(j["bandGainsDB"].size(), 31u);
      }
      EXPECT_TRUE(j["learningFinished"].is_boolean());
      EXPECT_NE(j["fatInputGain"].get<double>(), 1.0) << tag << ": nothing learned";
      EXPECT_NE(j["glueThresholdDB"].get<double>(), 0.0) << tag << ": nothing learned";
      EXPECT_GT(j["speedRealTime"].get<double>(), 0.0);

      AudioBuffer out;
      std::string error;
      ASSERT_TRUE(ReadAudioFile(outPath, out, error)) << error;
      EXPECT_EQ(out.sampleRate, rate);
      EXPECT_EQ(out.NumChannels(), channels);
      EXPECT_EQ(out.Frames(), in.Frames());
      for (const auto& ch : out.channels) {
        double energy = 0.0;
        for (double v : ch) {
          ASSERT_TRUE(std::isfinite(v));
          energy += v * v;
        }
        EXPECT_GT(std::sqrt(energy / ch.size()), 0.01) << tag << " is silent";
      }
    }
  }
}

// Through the bundle the state file holds exactly what the plug-in gave the host's stream.
TEST(RenderTool, StateOutThenStateInRestoresParametersAndLearning) {
  const std::string inPath = WriteInput("state-in.wav", TestAudio(96000, 2, 4.0));
  for (const std::string mode : {"", "--direct "}) {
    if (mode.empty() && !Hosted()) continue;
    const std::string state = (WorkDir() / ("state" + std::to_string(mode.size()) + ".bin")).string();
    const Result first =
        Render(mode + "--in " + inPath + " --type fat --amount 70 --eq 120 --gain -3 --json --state-out " + state);
    ASSERT_EQ(first.status, 0) << mode << first.err;
    const auto a = nlohmann::json::parse(first.out);
    ASSERT_TRUE(a["learningFinished"].get<bool>()) << mode << "the first render must finish learning";
    EXPECT_TRUE(a["learningSeconds"].is_number()) << mode;

    const Result second = Render(mode + "--in " + inPath + " --json --state-in " + state);
    ASSERT_EQ(second.status, 0) << mode << second.err;
    const auto b = nlohmann::json::parse(second.out);
    for (const char* key : {"type", "amount", "eq", "gainDB", "bypass", "fatInputGain", "glueThresholdDB"})
      EXPECT_EQ(a[key], b[key]) << mode << key;
    EXPECT_EQ(b["type"], "fat");
    EXPECT_EQ(b["amount"], 70.0);
    EXPECT_EQ(b["gainDB"], -3.0);
    EXPECT_TRUE(b["learningFinished"].get<bool>());
    EXPECT_TRUE(b["learningSeconds"].is_null());

    // Options given with --state-in override the restored values; a saved bypass comes back.
    const Result third = Render(mode + "--in " + inPath + " --json --state-in " + state + " --type glue --bypass --state-out " + state);
    ASSERT_EQ(third.status, 0) << mode << third.err;
    EXPECT_EQ(nlohmann::json::parse(third.out)["type"], "glue");
    const Result fourth = Render(mode + "--in " + inPath + " --json --state-in " + state);
    ASSERT_EQ(fourth.status, 0) << mode << fourth.err;
    const auto d = nlohmann::json::parse(fourth.out);
    EXPECT_EQ(d["type"], "glue") << mode;
    EXPECT_EQ(d["bypass"], true) << mode;
  }
}

// Hosting the bundle changes nothing in the processing: the same settings give the same samples, learning
// results and latency as the in-process instance.
TEST(RenderTool, BundleAndDirectRenderIdentically) {
  if (!Hosted()) GTEST_SKIP() << "this build has no VST 3 bundle";
  const std::string inPath = WriteInput("same-in.wav", TestAudio(44100, 2, 3.0));
  const std::string monoPath = WriteInput("same-mono.wav", TestAudio(48000, 1, 1.0));
  const std::string settings[] = {
      "--in " + inPath,
      "--in " + inPath + " --type fat --amount 70 --eq 120 --gain -3 --block 1000",
      "--in " + inPath + " --bypass --block 37",
      "--in " + monoPath + " --amount 0 --eq 0",
  };
  for (const std::string& args : settings) {
    AudioBuffer outs[2];
    nlohmann::json sums[2];
    for (int direct = 0; direct < 2; ++direct) {
      const std::string out = (WorkDir() / ("same-" + std::to_string(direct) + ".wav")).string();
      const Result r = Render(args + " --json --out " + out + (direct ? " --direct" : ""));
      ASSERT_EQ(r.status, 0) << args << r.err;
      sums[direct] = nlohmann::json::parse(r.out);
      std::string error;
      ASSERT_TRUE(ReadAudioFile(out, outs[direct], error)) << error;
    }
    EXPECT_EQ(sums[0]["host"], "vst3");
    EXPECT_EQ(sums[1]["host"], "direct");
    for (const char* key : {"type", "amount", "eq", "gainDB", "bypass", "learningFinished", "learningSeconds",
                            "fatInputGain", "glueThresholdDB", "latencySamples"})
      EXPECT_EQ(sums[0][key], sums[1][key]) << args << ": " << key;
    ASSERT_EQ(outs[0].channels.size(), outs[1].channels.size());
    for (size_t c = 0; c < outs[0].channels.size(); ++c)
      EXPECT_TRUE(outs[0].channels[c] == outs[1].channels[c]) << args << ": channel " << c << " differs";
  }
}

TEST(RenderTool, BadInputFailsWithOneLineAndWritesNothing) {
  const std::string good = WriteInput("good.wav", TestAudio(48000, 2, 0.5));
  const std::string garbage = (WorkDir() / "garbage.bin").string();
  std::ofstream(garbage) << "this is not a state";
  const std::string notAudio = (WorkDir() / "notaudio.wav").string();
  std::ofstream(notAudio) << "RIFF nonsense";
  const std::string out = (WorkDir() / "never.wav").string();
  const std::string cases[] = {
      "--in " + (WorkDir() / "missing.wav").string() + " --out " + out,
      "--in " + notAudio + " --out " + out,
      "--in " + good + " --out " + out + " --state-in " + garbage,
      "--in " + good + " --out " + out + " --state-in " + (WorkDir() / "missing.state").string(),
      "--in " + good + " --out " + out + " --amount 101",
      "--in " + good + " --out " + out + " --type loud",
      "--in " + good + " --out " + out + " --block 0",
      "--in " + good + " --out " + out + " --gain",
      "--in " + good + " --out " + out + " --frobnicate",
      "--in " + good + " --out " + (WorkDir() / "out.mp9").string(),
      "--in " + good + " --out " + out + " --direct --state-in " + garbage,
      "--in " + good + " --out " + out + " --direct --bundle " + good,
      "--in " + good + " --out " + out + " --bundle " + (WorkDir() / "missing.vst3").string(),
      "--in " + good + " --out " + out + " --bundle " + garbage,
      "--in " + good + " --out " + out + " --bundle",
  };
  for (const std::string& args : cases) {
    const Result r = Render(args);
    EXPECT_NE(r.status, 0) << args;
    EXPECT_FALSE(r.err.empty()) << args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
    EXPECT_FALSE(fs::exists(out)) << args;
  }
  // No temporary file is left beside the outputs.
  for (const auto& e : fs::directory_iterator(WorkDir()))
    EXPECT_EQ(e.path().string().find(".tmp"), std::string::npos) << e.path();
}

TEST(RenderTool, DemoRendersWithoutInput) {
  const std::string out = (WorkDir() / "demo.wav").string();
  const Result r = Render("--out " + out + " --json --block 1024");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["input"], "demo");
  EXPECT_GE(j["seconds"].get<double>(), 20.0);
  AudioBuffer b;
  std::string error;
  ASSERT_TRUE(ReadAudioFile(out, b, error)) << error;
  EXPECT_EQ(b.NumChannels(), 2);
}

}  // namespace
