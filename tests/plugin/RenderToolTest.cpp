// tarnel-render end to end: files in, files out, the JSON summary, state round trips and bad input, through
// the VST 3 bundle (the default where the build makes one) and in-process (--direct).
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sndfile.h>

#include "../support/CommandRun.h"
#include "../support/PlantedFiles.h"
#include "../support/RefusedCommandLine.h"
#include "../support/StaleLookAlikes.h"
#include "../support/ToolInputs.h"
#include "../support/ToolTestFolder.h"
#include "AudioFile.h"
#include "FileUtf8.h"
#include "StateLimits.h"
#include "TarnelPelvane.h"

namespace {

namespace fs = std::filesystem;

fs::path WorkDir() {
  static const fs::path dir = [] {
    const fs::path d = FreshToolTestFolder("tp-render-test-");
    fs::create_directories(d / "settings");
    setenv("XDG_CONFIG_HOME", (d / "settings").c_str(), 1);
    return d;
  }();
  return dir;
}
const auto* const gCleanUp = ::testing::AddGlobalTestEnvironment(new ToolTestFolderRemoval(&WorkDir));

using Result = CommandResult;

// Runs the tool; shell is put before it (e.g. "ulimit -f 64;"). A tool that waits on something it should
// refuse is stopped by the time limit instead of holding the test.
Result Render(const std::string& args, const std::string& shell = "") {
  const char* tool = std::getenv("TARNEL_RENDER");
  EXPECT_NE(tool, nullptr);
  return RunCommand(shell + " timeout 300 " + std::string(tool) + " " + args, (WorkDir() / "stderr.txt").string());
}

// The folder is kept from one repetition of the tests to the next (--gtest_repeat): what a test plants, it
// plants anew, over whatever stands at path from before.
const fs::path& Fresh(const fs::path& path) {
  fs::remove(path);
  return path;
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

// How many frames the audio file at path holds; -1 when it cannot be read.
long FramesOf(const std::string& path) {
  AudioBuffer b;
  std::string error;
  return ReadAudioFile(path, b, error) ? long(b.Frames()) : -1;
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
  const std::string fifo = (WorkDir() / "in-fifo.wav").string();
  ASSERT_EQ(mkfifo(Fresh(fifo).c_str(), 0600), 0);
  const std::string folder = (WorkDir() / "folder.wav").string();
  fs::create_directories(folder);
  const std::string garbage = (WorkDir() / "garbage.bin").string();
  std::ofstream(garbage) << "this is not a state";
  // Larger than a state may be: refused by its size.
  const std::string huge = (WorkDir() / "huge.bin").string();
  std::ofstream(huge, std::ios::binary) << std::string(static_cast<size_t>(fx::kMaxStateBytes) + 1, '[');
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
      "--in " + good + " --out " + out + " --state-in " + huge,
      "--in " + good + " --out " + out + " --direct --state-in " + huge,
      "--in " + good + " --out " + out + " --direct --bundle " + good,
      "--in " + good + " --out " + out + " --bundle " + (WorkDir() / "missing.vst3").string(),
      "--in " + good + " --out " + out + " --bundle " + garbage,
      "--in " + good + " --out " + out + " --bundle",
      "--in " + good + " --out " + out + " --amount 50abc",
      "--in " + good + " --out " + out + " --gain 0x1",
      "--in " + good + " --out " + out + " --eq nan",
      "--in " + good + " --out " + out + " --block 512.0",
      "--in " + good + " --out " + out + " --block 4294967297",
      // Regular files only, refused at once: a FIFO, a folder, a device.
      "--in " + fifo + " --out " + out,
      "--in " + folder + " --out " + out,
      "--in /dev/zero --out " + out,
      // A folder is never written, neither is a FIFO nobody reads, nor a FIFO for a format that seeks.
      "--in " + good + " --out " + folder,
      "--in " + good + " --out " + out + " --state-out " + folder,
      "--in " + good + " --out " + out + " --state-out " + fifo,
      "--in " + good + " --out " + fifo,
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
  EXPECT_TRUE(fs::is_fifo(fifo));
  EXPECT_TRUE(fs::is_directory(folder) && fs::is_empty(folder));
}

// An option given an empty value (a script's "--in \"$f\"" with f unset) is a bad option: exit 2 naming it,
// before anything is written, where it used to be taken as not given (the demo mix rendered over --out, no
// state saved). So is another option in a value's place (the value dropped unquoted), where the state used to
// be saved in a file named "--json"; a negative number is still a value.
TEST(RenderTool, AnEmptyOptionValueIsABadOption) {
  const std::string in = WriteInput("empty-in.wav", TestAudio(44100, 1, 0.3));
  const fs::path folder = WorkDir() / "empty-values";
  fs::create_directories(folder);
  const fs::path out = folder / "out.wav", state = folder / "state.bin";
  const std::string targets = " --out " + out.string() + " --state-out " + state.string();
  for (const char* option : {"--in", "--out", "--state-in", "--state-out", "--bundle", "--type", "--amount", "--eq",
                             "--gain", "--block", "--format"})
    ExpectEmptyValueRefused([](const std::string& args) { return Render(args); },
                            "--in " + in + targets + " " + option + " ''", {out, state}, option);
  planted::WriteAll(folder / "old.wav", "old");
  ExpectOptionInAValuesPlaceRefused(
      [](const fs::path& in, const std::string& args) { return Render(args, "cd '" + in.string() + "' &&"); }, folder,
      "--state-out", "--json", "--in " + in + " --gain -6 --out old.wav");
}

int Temporaries() {
  int n = 0;
  for (const auto& e : fs::directory_iterator(WorkDir())) n += fx::IsTemporaryName(e.path().filename().c_str());
  return n;
}

// Files at every rate the modules take are rendered, both ends and beyond the rates hosts offer, in-process and
// through the bundle; any other rate is refused before anything is written, with the rate and the range.
TEST(RenderTool, RatesTheModulesTakeAndNoOthers) {
  const std::vector<std::string> ways = Hosted() ? std::vector<std::string>{"", "--direct"} : std::vector<std::string>{"--direct"};
  for (int rate : {1000, 4000, 8000, 384000, 768000, 1536000}) {
    const AudioBuffer in = TestAudio(rate, 2, 300.0 / rate);
    const std::string inPath = WriteInput("rate-" + std::to_string(rate) + ".wav", in);
    for (const std::string& way : ways) {
      const std::string tag = std::to_string(rate) + " " + way;
      const std::string outPath = (WorkDir() / "rate-out.wav").string();
      const Result r = Render("--in " + inPath + " --out " + outPath + " --json " + way);
      ASSERT_EQ(r.status, 0) << tag << ": " << r.err;
      EXPECT_EQ(nlohmann::json::parse(r.out)["sampleRate"], rate) << tag;
      AudioBuffer out;
      std::string error;
      ASSERT_TRUE(ReadAudioFile(outPath, out, error)) << tag << ": " << error;
      EXPECT_EQ(out.sampleRate, rate) << tag;
      EXPECT_EQ(out.Frames(), in.Frames()) << tag;
      fs::remove(outPath);
    }
  }
  for (int rate : {999, 1536001, 2000000}) {
    const std::string inPath = WriteInput("rate-" + std::to_string(rate) + ".wav", TestAudio(rate, 1, 300.0 / rate));
    const std::string outPath = (WorkDir() / "rate-never.wav").string();
    const std::string statePath = (WorkDir() / "rate-never.state").string();
    for (const std::string& way : ways) {
      const std::string tag = std::to_string(rate) + " " + way;
      const Result r = Render("--in " + inPath + " --out " + outPath + " --state-out " + statePath + " " + way);
      EXPECT_EQ(r.status, 1) << tag;
      EXPECT_EQ(r.err, "tarnel-render: the plug-in refuses " + std::to_string(rate) + " Hz, the sample rate of '" + inPath +
                           "' (it takes 1000 to 1536000 Hz)\n")
          << tag;
      EXPECT_TRUE(r.out.empty()) << tag << ": " << r.out;
      EXPECT_FALSE(fs::exists(outPath)) << tag;
      EXPECT_FALSE(fs::exists(statePath)) << tag;
      EXPECT_EQ(Temporaries(), 0) << tag;
    }
  }
}

// When one output cannot be written, none replaces its target: the render's --out keeps its old content
// when --state-out fails, and the other way round; the exit status and one line on stderr say why.
TEST(RenderTool, OutputsAreReplacedAllOrNone) {
  const std::string in = WriteInput("all-in.wav", TestAudio(48000, 2, 0.5));
  const std::string out = (WorkDir() / "all-out.wav").string();
  const std::string state = (WorkDir() / "all-state.bin").string();
  const std::string folder = (WorkDir() / "all-folder").string();
  fs::create_directories(folder);
  const std::string fullWav = (WorkDir() / "full.wav").string();  // the audio goes straight into a full device
  fs::create_symlink("/dev/full", Fresh(fullWav));
  struct Case {
    std::string args, shell, reason;
  } cases[] = {
      {"--out " + out + " --state-out " + folder, "", "folder"},
      {"--out " + out + " --state-out /dev/full", "", std::strerror(ENOSPC)},
      {"--out " + out + " --state-out " + state, "ulimit -f 64;", std::strerror(EFBIG)},
      {"--out " + fullWav + " --state-out " + state, "", std::strerror(ENOSPC)},
  };
  for (const Case& c : cases) {
    std::ofstream(out, std::ios::binary) << "old render";
    std::ofstream(state, std::ios::binary) << "old state";
    const Result r = Render("--direct --in " + in + " " + c.args, c.shell);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << c.args << ": " << r.err;
    EXPECT_EQ(planted::ReadAll(out), "old render") << c.args;
    EXPECT_EQ(planted::ReadAll(state), "old state") << c.args;
    EXPECT_EQ(Temporaries(), 0) << c.args;
  }
}

// A target that cannot be replaced (made immutable, as a file of another user in a shared sticky folder is
// for us) leaves both outputs as they were, --out put back when --state-out fails after it, and a --out that
// did not exist gone again. Making a file immutable needs root; elsewhere this is skipped.
TEST(RenderTool, AnUnreplaceableTargetLeavesBothAsTheyWere) {
  const fs::path folder = WorkDir() / "immutable";
  fs::create_directories(folder);
  const std::string in = WriteInput("immutable-in.wav", TestAudio(44100, 2, 0.3));
  const std::string out = (folder / "out.wav").string(), state = (folder / "state.bin").string();
  const struct {
    std::string immutable;
    bool outExisted;
  } cases[] = {{out, true}, {state, true}, {state, false}};
  for (const auto& c : cases) {
    fs::remove(out);
    if (c.outExisted) std::ofstream(out, std::ios::binary) << "old render";
    std::ofstream(state, std::ios::binary) << "old state";
    if (std::system(("chattr +i '" + c.immutable + "' 2>/dev/null").c_str()) != 0)
      GTEST_SKIP() << "files cannot be made immutable here";
    const Result r = Render("--direct --in " + in + " --out " + out + " --state-out " + state);
    EXPECT_EQ(std::system(("chattr -i '" + c.immutable + "'").c_str()), 0);
    EXPECT_EQ(r.status, 1) << c.immutable;
    EXPECT_EQ(r.err, "tarnel-render: cannot move the finished file into place at '" + c.immutable + "': " +
                         std::strerror(EPERM) + "\n");
    EXPECT_EQ(fs::exists(out), c.outExisted) << c.immutable;
    // Compared, not printed: a WAV in place of the old text would fill the log.
    if (c.outExisted) {
      EXPECT_TRUE(planted::ReadAll(out) == "old render") << c.immutable;
    }
    EXPECT_TRUE(planted::ReadAll(state) == "old state") << c.immutable;
    EXPECT_TRUE(TemporariesIn(folder).empty()) << c.immutable;
  }
}

// A run removes what killed runs left of its own targets, an hour old or more, and nothing else of their
// folder: files named like temporaries of other names, of every age, are the user's.
TEST(RenderTool, ARunSweepsOnlyTheTemporariesOfItsOwnTargets) {
  const fs::path folder = WorkDir() / "swept";
  fs::create_directories(folder);
  const std::string in = WriteInput("swept-in.wav", TestAudio(44100, 1, 0.3));
  const std::string out = (folder / "x.wav").string(), state = (folder / "x.state").string();
  struct Named {
    std::string name;
    bool own;
  };
  std::vector<Named> files = {
      {fs::path(fx::TemporaryNameFor(out.c_str(), 1)).filename().string(), true},
      {fs::path(fx::TemporaryNameFor(state.c_str(), 2)).filename().string(), true},
  };
  for (const std::string& name : planted::StaleLookAlikesOf("x.wav")) files.push_back({name, false});
  for (const int64_t age : planted::StaleLookAlikeAges()) {
    for (const auto& f : files) {
      std::ofstream(folder / f.name, std::ios::binary) << "someone's";
      ASSERT_TRUE(planted::SetWrittenSecondsAgo(folder / f.name, age)) << f.name;
    }
    const Result r = Render("--direct --in " + in + " --out " + out + " --state-out " + state);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const auto& f : files) {
      EXPECT_EQ(fs::exists(folder / f.name), !(f.own && age >= fx::kStaleTemporarySeconds)) << f.name << ", " << age;
    }
  }
}

// A backslash is a byte of a name here: the output 'a\b.wav' is a file of the folder itself. A run sweeps
// its own stale temporaries beside it and keeps those of 'b.wav' in a folder 'a'; and its whole name counts
// against the limit, so a 251-byte name with a backslash is written as any other.
TEST(RenderTool, ABackslashIsPartOfTheOutputName) {
  const fs::path folder = WorkDir() / "backslash";
  fs::create_directories(folder / "a");
  const std::string in = WriteInput("backslash-in.wav", TestAudio(44100, 1, 0.3));
  const fs::path own = folder / "a\\b.wav.tmp-0123456789abcdef";
  const fs::path others = folder / "a" / "b.wav.tmp-0123456789abcdef";
  for (const fs::path& f : {own, others}) {
    std::ofstream(f, std::ios::binary) << "partial";
    ASSERT_TRUE(planted::SetWrittenSecondsAgo(f, 3 * 60 * 60)) << f;
  }
  const fs::path out = folder / "a\\b.wav";
  const Result r = Render("--direct --in " + in + " --out '" + out.string() + "'");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(out));
  EXPECT_FALSE(fs::exists(own));
  EXPECT_TRUE(fs::exists(others));

  const fs::path longOut = folder / ("x\\" + std::string(245, 'y') + ".wav");  // 251 bytes
  const Result l = Render("--direct --in " + in + " --out '" + longOut.string() + "'");
  ASSERT_EQ(l.status, 0) << l.err;
  AudioBuffer b;
  std::string error;
  ASSERT_TRUE(ReadAudioFile(longOut.string(), b, error)) << error;
  EXPECT_EQ(b.Frames(), static_cast<long>(0.3 * 44100));
  for (const auto& e : fs::directory_iterator(folder)) {
    EXPECT_FALSE(fx::IsTemporaryName(e.path().filename().c_str())) << e.path();
  }
}

// A device is written straight and stays a device; a link to a file has that file replaced and stays a link.
TEST(RenderTool, DevicesAndLinksAsTargets) {
  const std::string in = WriteInput("dev-in.wav", TestAudio(44100, 1, 0.3));
  const Result toNull = Render("--direct --in " + in + " --state-out /dev/null --json");
  ASSERT_EQ(toNull.status, 0) << toNull.err;
  struct stat st;
  ASSERT_EQ(stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  const std::string real = (WorkDir() / "real-out.wav").string(), link = (WorkDir() / "link-out.wav").string();
  std::ofstream(real) << "old";
  fs::create_symlink(real, Fresh(link));
  const std::string nullLink = (WorkDir() / "null-out.wav").string();
  fs::create_symlink("/dev/null", Fresh(nullLink));
  for (const std::string& target : {link, nullLink}) {
    const Result r = Render("--direct --in " + in + " --out " + target);
    ASSERT_EQ(r.status, 0) << target << r.err;
  }
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(fs::is_symlink(nullLink));
  AudioBuffer b;
  std::string error;
  ASSERT_TRUE(ReadAudioFile(real, b, error)) << error;
  EXPECT_EQ(b.Frames(), static_cast<long>(0.3 * 44100));
}

// A target that names one of the tool's own descriptors (standard output or error, /dev/fd/N, a link there) is
// written into it as the shell opened it, never replaced: into a log opened with >>, after the lines it held
// and before the summary printed after it. A WAV, which goes back to finish its header, cannot go into a
// descriptor that appends (AudioOnStandardOutputIsAllTheStreamHolds has it go into one opened with >). A
// descriptor open only for reading is refused, and so is a target that is the log by its own name besides;
// nothing is written then.
TEST(RenderTool, ATargetNamingTheToolsOwnDescriptorIsWrittenIntoIt) {
  const std::string in = WriteInput("fd-in.wav", TestAudio(44100, 1, 0.3));
  const std::string log = (WorkDir() / "fd-log.txt").string(), out = (WorkDir() / "fd-out.wav").string();
  // The output's format is told by its name's ending.
  const std::string link = (WorkDir() / "fd-stdout.wav").string(), ref = (WorkDir() / "fd-state.bin").string();
  fs::create_symlink("/dev/stdout", Fresh(link));
  const std::string common = "--direct --in " + in + " --json ";
  const Result reference = Render(common + "--state-out " + ref);
  ASSERT_EQ(reference.status, 0) << reference.err;
  const std::string state = planted::ReadAll(ref);
  ASSERT_FALSE(state.empty());
  const std::string earlier = "EARLIER LINE\n";
  enum Log { kStateThenSummary, kState, kAsBefore };
  const struct {
    std::string args, redirections;
    int status;
    Log log;
    const char* reason;  // part of the one line on standard error; empty when written
  } cases[] = {
      {"--out " + out + " --state-out /dev/stdout", ">>" + log, 0, kStateThenSummary, ""},
      {"--out " + out + " --state-out /dev/fd/1", ">>" + log, 0, kStateThenSummary, ""},
      {"--out " + out + " --state-out /proc/self/fd/1", ">>" + log, 0, kStateThenSummary, ""},
      {"--out " + out + " --state-out " + link, ">>" + log, 0, kStateThenSummary, ""},
      {"--out " + out + " --state-out /dev/stderr", "2>>" + log, 0, kState, ""},
      {"--out " + out + " --state-out /dev/fd/3", "3>>" + log, 0, kState, ""},
      {"--out " + link + " --state-out " + ref, ">>" + log, 1, kAsBefore, "descriptor 1 is open to append (>>)"},
      {"--out " + out + " --state-out /dev/stdin", "<" + log, 1, kAsBefore, "descriptor 0 is open for reading only"},
      {"--out " + log + " --state-out /dev/stdout", ">>" + log, 2, kAsBefore, "are one file"},
  };
  const char* tool = std::getenv("TARNEL_RENDER");
  ASSERT_NE(tool, nullptr);
  const bool proc = access("/proc/self/fd", F_OK) == 0;  // Linux; /dev/fd alone elsewhere
  for (const auto& c : cases) {
    if (!proc && c.args.find("/proc") != std::string::npos) continue;
    const std::string what = c.args + " " + c.redirections;
    std::ofstream(log, std::ios::binary) << earlier;
    std::ofstream(out, std::ios::binary) << "old render";
    std::ofstream(ref, std::ios::binary) << state;
    const Result r = RunCommand("{ timeout 300 " + std::string(tool) + " " + common + c.args + " " +
                                    c.redirections + "; }",
                                (WorkDir() / "stderr.txt").string());
    ASSERT_EQ(r.status, c.status) << what << ": " << r.err;
    const std::string written = planted::ReadAll(log);
    EXPECT_EQ(Temporaries(), 0) << what;
    if (c.status != 0) {
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << what << ": " << r.err;
      EXPECT_EQ(written, earlier) << what;
      EXPECT_EQ(planted::ReadAll(out), "old render") << what;
      EXPECT_EQ(planted::ReadAll(ref), state) << what;
      continue;
    }
    // The summary follows what went into the descriptor, in the log or on standard output.
    std::string summary = r.out;
    ASSERT_EQ(written.substr(0, earlier.size() + state.size()), earlier + state) << what;
    if (c.log == kStateThenSummary) summary = written.substr(earlier.size() + state.size());
    else EXPECT_EQ(written.size(), earlier.size() + state.size()) << what;
    EXPECT_EQ(FramesOf(out), static_cast<long>(0.3 * 44100)) << what;
    const auto j = nlohmann::json::parse(summary, nullptr, false);
    EXPECT_TRUE(j.is_object()) << what << ": " << summary;
  }
}

// A named descriptor is the caller's. One the caller left closed (`N>&-`, a wrapper that passes only some) is
// refused by its number, by any of its names, however the tool's own descriptors (its signal descriptor, its
// input, its folders, its temporaries) have come to take that number: the state used to go into the WAV's
// temporary, with exit status 0. Nothing is written: neither output is made, no summary is printed.
TEST(RenderTool, ADescriptorTheCallerLeftClosedIsRefused) {
  const std::string in = WriteInput("closed-in.wav", TestAudio(44100, 1, 0.3));
  const fs::path out = Fresh(WorkDir() / "closed-out.wav"), state = Fresh(WorkDir() / "closed-state.bin");
  const std::string tool = std::getenv("TARNEL_RENDER") ? std::getenv("TARNEL_RENDER") : "";
  ASSERT_FALSE(tool.empty());
  const bool proc = access("/proc/self/fd", F_OK) == 0;  // Linux; /dev/fd alone elsewhere
  for (int n = 3; n <= 10; ++n) {
    const std::string number = std::to_string(n);
    // A link there, named as a WAV so that --out takes it too.
    const fs::path link = Fresh(WorkDir() / ("closed-" + number + ".wav"));
    fs::create_symlink("/dev/fd/" + number, link);
    std::vector<std::string> args = {"--out " + out.string() + " --state-out /dev/fd/" + number,
                                     "--out " + out.string() + " --state-out " + link.string(),
                                     "--out " + link.string() + " --state-out " + state.string()};
    if (proc) args.push_back("--out " + out.string() + " --state-out /proc/self/fd/" + number);
    for (const std::string& a : args) {
      const std::string what = a + " " + number + ">&-";
      // The POSIX shell redirects descriptors of one digit only.
      const Result r = RunCommand("bash -c '{ timeout 300 " + tool + " --in " + in + " " + what + "; }'",
                                  (WorkDir() / "stderr.txt").string());
      EXPECT_EQ(r.status, 1) << what << ": " << r.err;
      EXPECT_NE(r.err.find("descriptor " + number + " is not open"), std::string::npos) << what << ": " << r.err;
      EXPECT_EQ(r.out, "") << what;
      EXPECT_FALSE(fs::exists(fs::symlink_status(out))) << what;
      EXPECT_FALSE(fs::exists(fs::symlink_status(state))) << what;
      EXPECT_EQ(Temporaries(), 0) << what;
      fs::remove(out);
      fs::remove(state);
    }
  }
}

// Runs the tool with the shell's redirections after it, taken in the shell's order; what it prints on standard
// error is read back. prefix goes just before it (a command that runs it).
Result RenderRedirected(const std::string& args, const std::string& redirections, const std::string& prefix = "") {
  return Render(args + " " + redirections + "; }", "{ " + prefix);
}

// Audio on standard output, by any name of it or through another descriptor of its file, is all the stream
// holds: the summary, text or JSON, goes to standard error, where it used to follow the audio into the file (a
// WAV with text after it, exit 0). The stream is byte for byte the render into a named file. An output that is
// standard error's file too would take the messages printed there: refused with exit status 2, and the stream
// holds only the reason.
TEST(RenderTool, AudioOnStandardOutputIsAllTheStreamHolds) {
  const fs::path folder = WorkDir() / "standard-output";
  fs::create_directories(folder);
  const std::string in = WriteInput("so-in.wav", TestAudio(44100, 2, 0.3));
  const std::string named = (folder / "named.wav").string(), stream = (folder / "stream.bin").string();
  const Result reference = Render("--direct --in " + in + " --out " + named);
  ASSERT_EQ(reference.status, 0) << reference.err;
  const std::string audio = planted::ReadAll(named);
  // Links named as WAVs: the tool tells the format by the name.
  auto link = [&](const char* name, const std::string& to) {
    fs::create_symlink(to, Fresh(folder / name));
    return (folder / name).string();
  };
  const std::string toStdout = link("stdout.wav", "/dev/stdout");
  const struct {
    std::string out, redirections;
  } cases[] = {
      {toStdout, ""},
      {link("fd1.wav", "/dev/fd/1"), ""},
      {link("link.wav", toStdout), ""},
      {link("fd3.wav", "/dev/fd/3"), "3>&1"},
  };
  for (const auto& c : cases) {
    for (const std::string form : {"", "--json"}) {
      const std::string what = c.out + " " + c.redirections + " " + form;
      const Result r = RenderRedirected("--direct --in " + in + " --out " + c.out + " " + form,
                                        ">" + stream + " " + c.redirections);
      ASSERT_EQ(r.status, 0) << what << ": " << r.err;
      EXPECT_TRUE(planted::ReadAll(stream) == audio) << what;  // compared, not printed: it is a WAV
      if (form.empty()) {
        EXPECT_EQ(r.err.rfind("input:            " + in, 0), 0u) << what << ": " << r.err;
        EXPECT_NE(r.err.find("\noutput:           " + c.out + " ("), std::string::npos) << what << ": " << r.err;
      } else {
        const auto j = nlohmann::json::parse(r.err, nullptr, false);
        ASSERT_TRUE(j.is_object()) << what << ": " << r.err;
        EXPECT_EQ(j["output"], c.out) << what;
      }
    }
    const Result refused =
        RenderRedirected("--direct --in " + in + " --out " + c.out, ">" + stream + " " + c.redirections + " 2>&1");
    EXPECT_EQ(refused.status, 2) << c.out << " " << c.redirections;
    EXPECT_EQ(planted::ReadAll(stream),
              "tarnel-render: '" + c.out + "' is the standard error too: its messages would go into the audio\n");
  }
  EXPECT_TRUE(TemporariesIn(folder).empty());
}

// An output written straight into a file the render reads (a descriptor the shell opened on it, by any name)
// would change it while it is read: the float writer overtakes the 16-bit reader and the plug-in renders its
// own output, or the state goes over the start of the input. Refused before anything is written, with exit
// status 2 naming the input, for --out and --state-out alike, and for --state-in as an input: every file stays
// as it was; so is a standard output open on an input, which the summary would go into. Named by its path, the
// input's own file is an output like any other: replaced through a temporary once the input was read.
TEST(RenderTool, AnOutputWrittenStraightIntoAnInputIsRefused) {
  const fs::path folder = WorkDir() / "into-input";
  fs::create_directories(folder);
  AudioBuffer audio = TestAudio(48000, 2, 1.0);
  audio.format = SampleFormat::Pcm16;
  const std::string mix = (folder / "mix.wav").string(), state = (folder / "state.bin").string();
  const std::string source = WriteInput("into-input.wav", audio), original = planted::ReadAll(source);
  const std::string out = (folder / "out.wav").string();
  const Result saved = Render("--direct --in " + source + " --state-out " + state);
  ASSERT_EQ(saved.status, 0) << saved.err;
  const std::string savedState = planted::ReadAll(state);
  const std::string toStdout = (folder / "stdout.wav").string(), toFd3 = (folder / "fd3.wav").string();
  fs::create_symlink("/dev/stdout", Fresh(toStdout));
  fs::create_symlink("/dev/fd/3", Fresh(toFd3));
  const std::string theInput = "'" + mix + "' is both the input and an output";
  const struct {
    std::string args, redirections, reason;
  } cases[] = {
      {"--out " + toStdout + " --format float", "1<>" + mix, theInput},
      {"--out " + toFd3 + " --format float", "3<>" + mix, theInput},
      {"--out " + out + " --state-out /dev/stdout", "1<>" + mix, theInput},
      {"--out " + out + " --state-out /dev/fd/3", "3<>" + mix, theInput},
      {"--out " + out + " --state-out " + toFd3, "3<>" + mix, theInput},
      {"--out " + out + " --state-out /dev/stdout", ">>" + mix, theInput},
      {"--out " + out + " --state-in " + state + " --state-out /dev/fd/3", "3<>" + state,
       "'" + state + "' is both the state to restore and an output"},
      // The summary would go into the input.
      {"--out " + out, ">>" + mix, "'" + mix + "' is both the input and the standard output"},
      {"--out " + out + " --state-in " + state, "1<>" + state,
       "'" + state + "' is both the state to restore and the standard output"},
  };
  for (const auto& c : cases) {
    const std::string what = c.args + " " + c.redirections;
    planted::WriteAll(mix, original);
    planted::WriteAll(state, savedState);
    const Result r = RenderRedirected("--direct --in " + mix + " " + c.args, c.redirections);
    EXPECT_EQ(r.status, 2) << what << ": " << r.err;
    EXPECT_EQ(r.err, "tarnel-render: " + c.reason + "\n") << what;
    EXPECT_TRUE(planted::ReadAll(mix) == original) << what;
    EXPECT_TRUE(planted::ReadAll(state) == savedState) << what;
    EXPECT_FALSE(fs::exists(out)) << what;
    EXPECT_TRUE(TemporariesIn(folder).empty()) << what;
  }
  const Result byName = Render("--direct --in " + mix + " --out " + mix + " --format float --json");
  ASSERT_EQ(byName.status, 0) << byName.err;
  AudioBuffer rendered;
  std::string error;
  ASSERT_TRUE(ReadAudioFile(mix, rendered, error)) << error;
  EXPECT_EQ(rendered.format, SampleFormat::Float);
  EXPECT_EQ(rendered.Frames(), audio.Frames());
}

// Where /proc is not mounted, /dev/fd leads nowhere, and no descriptor name can be resolved: a target spelled as
// one, or a link there, is refused as such with exit status 1, where the reason used to be that no temporary
// could be made beside '/dev/fd/3'. Nothing is written. Run in a mount namespace of its own whose /proc is an
// empty folder, which needs root; skipped where it cannot be made.
TEST(RenderTool, ADescriptorNameWithoutProcIsRefusedAsSuch) {
  const std::string withoutProc = "unshare --mount --fork sh -c 'mount -t tmpfs none /proc && exec \"$0\" \"$@\"' ";
  const char* tool = std::getenv("TARNEL_RENDER");
  ASSERT_NE(tool, nullptr);
  const Result probe = RunCommand(withoutProc + "sh -c 'test ! -e /proc/self'", (WorkDir() / "stderr.txt").string());
  if (probe.status != 0) GTEST_SKIP() << "no mount namespace without /proc can be made here: " << probe.err;
  // A sanitizer's runtime needs /proc: its leak check fails the tool's every run without it.
  const Result starts = RunCommand(withoutProc + tool + " --help", (WorkDir() / "stderr.txt").string());
  if (starts.status != 0)
    GTEST_SKIP() << "this build of the tool does not start without /proc: "
                 << (starts.err.find("Sanitizer has encountered a fatal error") != std::string::npos
                         ? "its sanitizer's runtime needs it"
                         : starts.err.substr(0, starts.err.find('\n')));
  const fs::path folder = WorkDir() / "without-proc";
  fs::create_directories(folder);
  const std::string in = WriteInput("without-proc-in.wav", TestAudio(44100, 1, 0.3));
  const std::string out = (folder / "out.wav").string(), log = (folder / "log.txt").string();
  const std::string toStdout = (folder / "stdout.wav").string(), toFd3 = (folder / "fd3.wav").string();
  fs::create_symlink("/dev/stdout", Fresh(toStdout));
  fs::create_symlink("/dev/fd/3", Fresh(toFd3));
  const struct {
    std::string option, target;
  } cases[] = {
      {"--state-out", "/dev/fd/3"}, {"--state-out", "/proc/self/fd/3"}, {"--state-out", toFd3},
      {"--state-out", "/dev/stdout"}, {"--out", toStdout},
  };
  for (const auto& c : cases) {
    const std::string what = c.option + " " + c.target;
    planted::WriteAll(log, "");
    const std::string outputs = c.option == "--out" ? "--out " + c.target : "--out " + out + " " + what;
    const Result r = RenderRedirected("--direct --in " + in + " " + outputs, ">" + log + " 3>" + log, withoutProc);
    EXPECT_EQ(r.status, 1) << what << ": " << r.err;
    EXPECT_EQ(r.err, "tarnel-render: cannot write '" + c.target +
                         "': it names a descriptor, which cannot be resolved here (/proc is not mounted)\n");
    EXPECT_EQ(planted::ReadAll(log), "") << what;
    EXPECT_FALSE(fs::exists(out)) << what;
    EXPECT_TRUE(TemporariesIn(folder).empty()) << what;
  }
}

// The summary is part of the result: a standard output that takes nothing (a full disk) fails the run with
// the reason, where it used to exit 0 having printed nothing.
// With --out, the line also says that the outputs are in place: the run failed, but its files are new.
TEST(RenderTool, AStandardOutputThatTakesNothingFailsTheRun) {
  const std::string in = WriteInput("full-in.wav", TestAudio(44100, 1, 0.3));
  const fs::path out = Fresh(WorkDir() / "full-out.wav");
  const std::string written = "; the outputs are written\n";
  for (const std::string& args : {std::string("--help"), "--direct --in " + in, "--direct --in " + in + " --json",
                                  "--in " + in + " --json --out " + out.string()}) {
    const bool writes = args.find("--out") != std::string::npos;
    const Result r = Render(args + " >/dev/full");
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_EQ(r.err.rfind("tarnel-render: cannot write the standard output: " + std::string(std::strerror(ENOSPC)), 0),
              0u) << args << r.err;
    const bool saysWritten = r.err.size() > written.size() && r.err.substr(r.err.size() - written.size()) == written;
    EXPECT_EQ(saysWritten, writes) << args << r.err;
    EXPECT_EQ(FramesOf(out.string()), writes ? static_cast<long>(0.3 * 44100) : -1) << args;
  }
}

// Two outputs that are one file, by any name (another spelling, a link, a hard link), would leave only the
// state: refused before anything is written, with exit status 2 and both options named.
TEST(RenderTool, OutputsThatAreOneFileAreRefused) {
  const std::string in = WriteInput("one-in.wav", TestAudio(44100, 1, 0.3));
  const fs::path out = WorkDir() / "one-out.wav";
  std::ofstream(out, std::ios::binary) << "old render";
  fs::create_symlink(out, Fresh(WorkDir() / "one-link.wav"));
  fs::create_hard_link(out, Fresh(WorkDir() / "one-hard.wav"));
  const std::string spellings[] = {out.string(), (WorkDir() / "settings" / ".." / "one-out.wav").string(),
                                   (WorkDir() / "one-link.wav").string(), (WorkDir() / "one-hard.wav").string()};
  for (const std::string& state : spellings) {
    const Result r = Render("--direct --in " + in + " --out " + out.string() + " --state-out " + state);
    EXPECT_EQ(r.status, 2) << state;
    EXPECT_NE(r.err.find("--out '" + out.string() + "' and --state-out '" + state + "' are one file"),
              std::string::npos) << r.err;
    EXPECT_EQ(planted::ReadAll(out.string()), "old render") << state;
    EXPECT_EQ(Temporaries(), 0) << state;
  }
}

// A WAV of hours of silence at 8 kHz, held sparse: a render of it is still under way when a test stops it.
std::string HoursOfSilence(const fs::path& folder, const char* name = "hours.wav") {
  const std::string in = (folder / name).string();
  const uint32_t dataBytes = 1u << 30;
  {
    std::ofstream f(in, std::ios::binary);
    PutMono16WavHeader(f, 8000, dataBytes);
  }
  fs::resize_file(in, 44 + uint64_t(dataBytes));
  return in;
}

// Outputs whose paths nearly fill PATH_MAX are written, though their temporaries' paths pass it, and those
// temporaries go when the render is interrupted; a longer path, or a name longer than the file system takes,
// is refused with that reason before anything is rendered.
TEST(RenderTool, OutputPathsUpToTheSystemLimitAreWrittenAndLongerOnesRefused) {
  std::string deep = (WorkDir() / "deep").string();
  while (deep.size() < PATH_MAX - 96) {
    const size_t left = PATH_MAX - 96 - deep.size();
    deep += "/" + std::string(left > 250 ? 200 : left - 1, 'd');
  }
  fs::create_directories(deep);
  const std::string folder = deep + "/";
  const std::string out = folder + std::string(PATH_MAX - 1 - folder.size() - 4, 'o') + ".wav";
  const std::string state = folder + std::string(PATH_MAX - 1 - folder.size(), 's');
  const std::string in = WriteInput("deep-in.wav", TestAudio(44100, 1, 0.3));
  const Result r = Render("--direct --in " + in + " --out " + out + " --state-out " + state);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FramesOf(out), static_cast<long>(0.3 * 44100));
  EXPECT_GT(fs::file_size(state), 0u);
  EXPECT_TRUE(TemporariesIn(deep).empty());

  // Interrupted once both temporaries stand: it ends by the interruption, and leaves the old targets alone.
  const std::string hours = HoursOfSilence(WorkDir(), "deep-hours.wav");
  std::ofstream(out, std::ios::binary) << "old render";
  std::ofstream(state, std::ios::binary) << "old state";
  BackgroundCommand tool({std::getenv("TARNEL_RENDER"), "--in", hours, "--out", out, "--state-out", state},
                         (WorkDir() / "deep-stdout.txt").string(), (WorkDir() / "deep-stderr.txt").string());
  ASSERT_TRUE(tool.Started());
  ASSERT_TRUE(WaitUntil([&] { return TemporariesIn(deep).size() == 2; }, std::chrono::seconds(120)));
  ASSERT_TRUE(tool.Signal(SIGTERM));
  const int status = tool.Wait(std::chrono::seconds(60));
  EXPECT_TRUE(status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "status " << status;
  EXPECT_TRUE(TemporariesIn(deep).empty());
  EXPECT_EQ(planted::ReadAll(out), "old render");
  EXPECT_EQ(planted::ReadAll(state), "old state");

  const size_t limit = size_t(pathconf(WorkDir().c_str(), _PC_NAME_MAX));
  const std::string longName = (WorkDir() / (std::string(limit - 3, 'n') + ".wav")).string();
  const std::string longPath = folder + std::string(PATH_MAX - folder.size() - 4, 'p') + ".wav";
  const std::string fresh = (WorkDir() / "deep-fresh.wav").string();
  const struct {
    std::string args, reason;
  } refused[] = {
      {"--out " + longName, "cannot write '" + longName + "': its name is " + std::to_string(limit + 1) +
                                " bytes long, longer than the " + std::to_string(limit) + " bytes the file system takes"},
      {"--out " + fresh + " --state-out " + longPath,
       "cannot write '" + longPath + "': its path is " + std::to_string(PATH_MAX) + " bytes long, longer than the " +
           std::to_string(PATH_MAX - 1) + " bytes the system takes"},
  };
  for (const auto& c : refused) {
    const Result t = Render("--direct --in " + in + " " + c.args);
    EXPECT_EQ(t.status, 1) << c.args;
    EXPECT_EQ(t.err, "tarnel-render: " + c.reason + "\n");
    EXPECT_FALSE(fs::exists(fresh));
  }
}

// Any name the file system takes is written, the longest (255 bytes) too, and so is a long name that is no
// UTF-8 (a name is bytes here).
TEST(RenderTool, TheLongestOutputNamesAreWritten) {
  const std::string in = WriteInput("long-in.wav", TestAudio(44100, 1, 0.3));
  const std::string state = (WorkDir() / std::string(255, 's')).string();
  for (const std::string& name : {std::string(251, 'o') + ".wav", "a" + std::string(245, '\xa9') + ".wav"}) {
    const std::string out = (WorkDir() / name).string();
    const Result r = Render("--direct --in " + in + " --out '" + out + "' --state-out " + state);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(FramesOf(out), static_cast<long>(0.3 * 44100));
    EXPECT_GT(fs::file_size(state), 0u);
    EXPECT_EQ(Temporaries(), 0);
    fs::remove(out);
  }
}

// Interrupted mid-render, the tool removes both temporaries, keeps the old targets and ends by the signal
// itself, as a shell must see to stop. Meanwhile every thread of it blocks the interruptions but the one
// that waits for them.
TEST(RenderTool, AnInterruptedRenderLeavesNothingBehindAndEndsByTheSignal) {
  const fs::path folder = WorkDir() / "interrupted";
  fs::create_directories(folder);
  const std::string in = HoursOfSilence(folder);
  const std::string out = (folder / "out.wav").string(), state = (folder / "state.bin").string();
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    std::ofstream(out, std::ios::binary) << "old render";
    std::ofstream(state, std::ios::binary) << "old state";
    const int status = InterruptMidRender(
        {std::getenv("TARNEL_RENDER"), "--in", in, "--out", out, "--state-out", state}, folder, 2, sig,
        [&](pid_t pid) {
          const InterruptionMasks masks = ThreadsTakingInterruptions(pid);
          EXPECT_GT(masks.checked, 0) << strsignal(sig) << ": no thread's signal mask could be read";
          EXPECT_EQ(masks.taking, std::vector<std::string>{}) << strsignal(sig);
        });
    ASSERT_TRUE(status >= 0 && WIFSIGNALED(status)) << strsignal(sig) << ": status " << status;
    EXPECT_EQ(WTERMSIG(status), sig) << strsignal(sig);
    EXPECT_TRUE(TemporariesIn(folder).empty()) << strsignal(sig);
    EXPECT_EQ(planted::ReadAll(out), "old render") << strsignal(sig);
    EXPECT_EQ(planted::ReadAll(state), "old state") << strsignal(sig);
  }
}

// A signal the tool was started ignoring (nohup) stays ignored: the render goes on, and the next signal it
// does take ends it.
TEST(RenderTool, ASignalIgnoredFromTheStartStaysIgnored) {
  const fs::path folder = WorkDir() / "ignoring";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string in = HoursOfSilence(folder), out = (folder / "out.wav").string();
  BackgroundCommand tool({"/bin/sh", "-c", "trap '' HUP; exec \"$0\" --in \"$1\" --out \"$2\"",
                          std::getenv("TARNEL_RENDER"), in, out},
                         (folder / "stdout.txt").string(), (folder / "stderr.txt").string());
  ASSERT_TRUE(tool.Started());
  ASSERT_TRUE(WaitForRenderUnderWay(folder, 1));
  ASSERT_TRUE(tool.Signal(SIGHUP));
  const auto temps = TemporariesIn(folder);
  ASSERT_EQ(temps.size(), 1u);
  std::error_code ec;
  const uintmax_t before = fs::file_size(temps[0], ec);
  WaitUntil([&] { return !tool.Running() || fs::file_size(temps[0], ec) > before + (1u << 20); }, std::chrono::seconds(60));
  ASSERT_TRUE(tool.Running()) << "the render stopped";
  ASSERT_TRUE(tool.Signal(SIGINT));
  const int status = tool.Wait(std::chrono::seconds(60));
  EXPECT_TRUE(status >= 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
  EXPECT_TRUE(TemporariesIn(folder).empty());
}

// Ctrl-C stops a shell loop of renders. The terminal sends SIGINT to the loop's whole process group; bash
// goes on after a command that exited, whatever its status, and stops only when the command ended by
// SIGINT. The first render is long, the two after it short, so a loop that goes on shows it at once.
TEST(RenderTool, CtrlCStopsAShellLoopOfRenders) {
  if (access("/bin/bash", X_OK) != 0) GTEST_SKIP() << "no /bin/bash";
  const fs::path folder = WorkDir() / "loop";
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::rename(HoursOfSilence(folder), folder / "in1.wav");
  for (int i : {2, 3}) fs::copy_file(WriteInput("loop-short.wav", TestAudio(8000, 1, 0.2)), folder / ("in" + std::to_string(i) + ".wav"));
  const std::string loop =
      "for i in 1 2 3; do \"$0\" --in \"$1/in$i.wav\" --out \"$1/out$i.wav\"; done; touch \"$1/loop-finished\"";
  BackgroundCommand shell({"/bin/bash", "-c", loop, std::getenv("TARNEL_RENDER"), folder.string()},
                          (WorkDir() / "loop-stdout.txt").string(), (WorkDir() / "loop-stderr.txt").string(), true);
  ASSERT_TRUE(shell.Started());
  ASSERT_TRUE(WaitForRenderUnderWay(folder, 1));
  ASSERT_TRUE(shell.SignalGroup(SIGINT));
  const int status = shell.Wait(std::chrono::seconds(60));
  ASSERT_NE(status, -1) << "the loop did not end";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "the loop ended with status " << status;
  for (const char* name : {"out1.wav", "out2.wav", "out3.wav", "loop-finished"}) EXPECT_FALSE(fs::exists(folder / name)) << name;
  EXPECT_TRUE(TemporariesIn(folder).empty());
}

// A WAV file cut short, or whose data chunk claims more than the file holds, is rendered as far as it goes;
// stderr and the summary say how many frames were read against how many were declared.
TEST(RenderTool, AWavShorterThanItsHeaderIsRenderedAndReported) {
  AudioBuffer audio = TestAudio(48000, 2, 0.5);
  audio.format = SampleFormat::Pcm16;
  const std::string whole = WriteInput("whole.wav", audio);
  const std::string bytes = planted::ReadAll(whole);
  const size_t data = bytes.find("data");
  ASSERT_NE(data, std::string::npos);
  const long frames = audio.Frames(), frameBytes = 4;
  ASSERT_EQ(bytes.size(), data + 8 + frames * frameBytes);

  std::string cut = bytes.substr(0, data + 8 + 10000 * frameBytes + 2);  // a frame cut in half too
  std::string overDeclared = bytes;
  const uint32_t claimed = static_cast<uint32_t>(3 * frames * frameBytes);
  std::memcpy(&overDeclared[data + 4], &claimed, 4);
  struct Case {
    std::string name, content;
    long read, declared;
  } cases[] = {{"cut.wav", cut, 10000, frames}, {"over.wav", overDeclared, frames, 3 * frames}};
  for (const Case& c : cases) {
    const std::string path = (WorkDir() / c.name).string(), out = (WorkDir() / ("out-" + c.name)).string();
    std::ofstream(path, std::ios::binary) << c.content;
    const Result j = Render("--direct --in " + path + " --out " + out + " --json");
    ASSERT_EQ(j.status, 0) << c.name << j.err;
    const auto sum = nlohmann::json::parse(j.out);
    EXPECT_EQ(sum["framesRead"], c.read) << c.name;
    EXPECT_EQ(sum["framesDeclared"], c.declared) << c.name;
    EXPECT_EQ(std::count(j.err.begin(), j.err.end(), '\n'), 1) << j.err;
    EXPECT_NE(j.err.find(std::to_string(c.read) + " frames, fewer than the " + std::to_string(c.declared)), std::string::npos)
        << j.err;
    AudioBuffer b;
    std::string error;
    ASSERT_TRUE(ReadAudioFile(out, b, error)) << error;
    EXPECT_EQ(b.Frames(), c.read) << c.name;
    const Result t = Render("--direct --in " + path);
    EXPECT_NE(t.out.find("frames:           " + std::to_string(c.read) + " read of " + std::to_string(c.declared)),
              std::string::npos) << t.out;
  }
  // A whole file: both counts agree, and nothing is said.
  const Result ok = Render("--direct --in " + whole + " --json");
  ASSERT_EQ(ok.status, 0) << ok.err;
  const auto sum = nlohmann::json::parse(ok.out);
  EXPECT_EQ(sum["framesRead"], frames);
  EXPECT_EQ(sum["framesDeclared"], frames);
  EXPECT_TRUE(ok.err.empty()) << ok.err;
}

// Every WAV flavour libsndfile writes and the tool reads, cut at a frame boundary inside the data and in the
// middle of a frame: the warning and both counts, as for a plain 16-bit file; complete, nothing is said.
TEST(RenderTool, EveryWavFlavourCutShortIsReported) {
  struct Flavour {
    const char* name;
    int format, channels, frameBytes;
  } flavours[] = {
      {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 1},
      {"pcm16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 4},
      {"pcm24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 2, 6},
      {"pcm32.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_32, 2, 8},
      {"float.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 8},
      {"double.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, 1, 8},
      {"alaw.wav", SF_FORMAT_WAV | SF_FORMAT_ALAW, 1, 1},
      {"ext-pcm24.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, 2, 6},
      {"ext-float.wav", SF_FORMAT_WAVEX | SF_FORMAT_FLOAT, 2, 8},
      {"rf64-pcm24.wav", SF_FORMAT_RF64 | SF_FORMAT_PCM_24, 2, 6},
      {"w64-pcm16.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, 2, 4},
      {"w64-float.w64", SF_FORMAT_W64 | SF_FORMAT_FLOAT, 1, 4},
  };
  constexpr long kFrames = 6000;
  const AudioBuffer audio = TestAudio(48000, 2, double(kFrames) / 48000);
  for (const Flavour& f : flavours) {
    const std::string whole = (WorkDir() / ("whole-" + std::string(f.name))).string();
    SF_INFO info{};
    info.samplerate = audio.sampleRate;
    info.channels = f.channels;
    info.format = f.format;
    SNDFILE* snd = sf_open(whole.c_str(), SFM_WRITE, &info);
    ASSERT_NE(snd, nullptr) << f.name << ": " << sf_strerror(nullptr);
    std::vector<double> interleaved;
    for (long i = 0; i < kFrames; ++i)
      for (int c = 0; c < f.channels; ++c) interleaved.push_back(audio.channels[size_t(c)][size_t(i)]);
    EXPECT_EQ(sf_writef_double(snd, interleaved.data(), kFrames), kFrames) << f.name;
    ASSERT_EQ(sf_close(snd), 0) << f.name;
    const std::string bytes = planted::ReadAll(whole);
    // Nothing follows the audio: the data starts this far from the end.
    const size_t data = bytes.size() - size_t(kFrames * f.frameBytes);

    const Result complete = Render("--direct --in " + whole + " --json");
    ASSERT_EQ(complete.status, 0) << f.name << complete.err;
    const auto sum = nlohmann::json::parse(complete.out);
    EXPECT_EQ(sum["framesRead"], kFrames) << f.name;
    EXPECT_EQ(sum["framesDeclared"], kFrames) << f.name;
    EXPECT_TRUE(complete.err.empty()) << f.name << complete.err;

    struct Cut {
      const char* where;
      long frames, extraBytes;
    } cuts[] = {{"at-frame", kFrames * 2 / 3, 0}, {"mid-frame", 1000, f.frameBytes / 2}};
    for (const Cut& c : cuts) {
      if (c.extraBytes == 0 && c.frames == 1000) continue;  // a one-byte frame has no middle
      const std::string tag = std::string(c.where) + "-" + f.name;
      const std::string cut = (WorkDir() / ("cut-" + tag)).string();
      std::ofstream(cut, std::ios::binary) << bytes.substr(0, data + size_t(c.frames * f.frameBytes + c.extraBytes));
      const Result r = Render("--direct --in " + cut + " --json");
      ASSERT_EQ(r.status, 0) << tag << r.err;
      const auto j = nlohmann::json::parse(r.out);
      EXPECT_EQ(j["framesRead"], c.frames) << tag;
      EXPECT_EQ(j["framesDeclared"], kFrames) << tag;
      EXPECT_NE(r.err.find("warning: '" + cut + "' holds " + std::to_string(c.frames) + " frames, fewer than the " +
                           std::to_string(kFrames)),
                std::string::npos)
          << tag << r.err;
    }
  }
}

TEST(RenderTool, DemoRendersWithoutInput) {
  const std::string out = (WorkDir() / "demo.wav").string();
  const Result r = Render("--out " + out + " --json --block 1024");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["input"], "demo");
  EXPECT_GE(j["seconds"].get<double>(), 20.0);
  EXPECT_EQ(j["outputFormat"], "float");
  AudioBuffer b;
  std::string error;
  ASSERT_TRUE(ReadAudioFile(out, b, error)) << error;
  EXPECT_EQ(b.NumChannels(), 2);
  EXPECT_EQ(b.format, SampleFormat::Float);
}

// A saved state cut inside its document, or with a length prefix that claims what is not there, is refused
// with an error in both ways of hosting; nothing is rendered from other settings.
TEST(RenderTool, DamagedStateIsRefused) {
  const std::string inPath = WriteInput("damaged-in.wav", TestAudio(48000, 2, 0.1));
  const std::string out = (WorkDir() / "damaged-out.wav").string();
  for (const std::string mode : {"", "--direct "}) {
    if (mode.empty() && !Hosted()) continue;
    const std::string saved = (WorkDir() / "s0.bin").string();
    const Result first = Render(mode + "--in " + inPath + " --gain -20 --amount 30 --eq 50 --state-out " + saved);
    ASSERT_EQ(first.status, 0) << mode << first.err;
    std::ifstream f(saved, std::ios::binary);
    const std::vector<char> state((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    int32_t L = 0;
    ASSERT_GT(state.size(), 8u);
    std::memcpy(&L, state.data(), 4);
    std::vector<std::vector<char>> damaged;
    for (size_t cut : {size_t{5}, size_t{40}, size_t{150}, static_cast<size_t>(L) + 3})
      damaged.emplace_back(state.begin(), state.begin() + static_cast<long>(std::min(cut, state.size() - 1)));
    for (int64_t length : {int64_t{0}, int64_t{-1}, int64_t{L} + 5, 2 * int64_t{L}, int64_t{INT32_MAX}, int64_t{INT32_MIN}}) {
      damaged.push_back(state);
      const int32_t n = static_cast<int32_t>(length);
      std::memcpy(damaged.back().data(), &n, 4);
    }
    for (size_t i = 0; i < damaged.size(); ++i) {
      const std::string bad = (WorkDir() / "t.bin").string();
      std::ofstream(bad, std::ios::binary).write(damaged[i].data(), static_cast<std::streamsize>(damaged[i].size()));
      const Result r = Render(mode + "--in " + inPath + " --out " + out + " --json --state-in " + bad);
      EXPECT_NE(r.status, 0) << mode << "case " << i << ": " << r.out;
      EXPECT_NE(r.err.find("is not a TarnelPelvane state"), std::string::npos) << mode << "case " << i << ": " << r.err;
      EXPECT_FALSE(fs::exists(out)) << mode << "case " << i;
    }
  }
}

// The tool's own render loop, in-process: the latency is learned after the first block and dropped from the
// front, the tail padded with silence, exactly as tarnel-render runs it.
std::vector<std::vector<double>> InProcess(const AudioBuffer& in, int block, double gainDB) {
  WorkDir();  // the plug-in reads its preferences from the test's settings folder
  std::unique_ptr<TarnelPelvane> p(NewPluginInstance(fx::InstanceInfo{}));
  const int channels = in.NumChannels();
  p->SetHostName("tarnel-render");
  p->SetConnections(channels, channels);
  p->Prepare(in.sampleRate, block);
  auto set = [&](int idx, double v) {
    const fx::IParam* param = p->GetParam(idx);
    p->SetParamFromHost(idx, (v - param->Min()) / (param->Max() - param->Min()));
  };
  set(TarnelPelvane::kCompressionType, 1);
  set(TarnelPelvane::kCompressionAmount, 50);
  set(TarnelPelvane::kEQAmount, 100);
  set(TarnelPelvane::kOutputGain, gainDB);
  set(TarnelPelvane::kBypass, 0);
  const long frames = in.Frames();
  std::vector<std::vector<double>> out(static_cast<size_t>(channels), std::vector<double>(static_cast<size_t>(frames)));
  std::vector<std::vector<double>> ib(2, std::vector<double>(static_cast<size_t>(block))), ob = ib;
  long inPos = 0, outPos = 0, latency = -1;
  while (outPos < frames) {
    const int n = static_cast<int>(std::min<long>(block, std::max<long>(1, frames - inPos + std::max(0L, latency))));
    for (int c = 0; c < channels; ++c)
      for (int i = 0; i < n; ++i) ib[c][i] = inPos + i < frames ? in.channels[c][inPos + i] : 0.0;
    const double* ins[2] = {ib[0].data(), ib[1].data()};
    double* outs[2] = {ob[0].data(), ob[1].data()};
    p->ProcessDouble(ins, outs, n);
    if (latency < 0) latency = std::max(0, p->GetLatency());
    for (int i = 0; i < n; ++i) {
      const long at = inPos + i - latency;
      if (at < 0 || at >= frames) continue;
      for (int c = 0; c < channels; ++c) out[c][at] = ob[c][i];
      outPos = at + 1;
    }
    inPos += n;
  }
  return out;
}

TEST(RenderTool, FloatOutputIsTheInProcessResultBitForBit) {
  AudioBuffer in = TestAudio(48000, 2, 1.0);
  in.format = SampleFormat::Float;
  for (auto& ch : in.channels)
    for (double& v : ch) v = static_cast<float>(v);  // what the tool reads back from the float file
  const std::string inPath = WriteInput("float-in.wav", in);
  const auto expected = InProcess(in, 512, 12.0);
  bool beyondFullScale = false;
  for (const auto& ch : expected)
    for (double v : ch) beyondFullScale |= std::fabs(v) > 1.0;
  ASSERT_TRUE(beyondFullScale) << "the test needs samples above full scale";
  for (const std::string mode : {"", "--direct "}) {
    if (mode.empty() && !Hosted()) continue;
    const std::string outPath = (WorkDir() / "float-out.wav").string();
    // A float source gives float output without being asked.
    const Result r = Render(mode + "--in " + inPath + " --out " + outPath + " --gain 12 --json");
    ASSERT_EQ(r.status, 0) << mode << r.err;
    const auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["outputFormat"], "float");
    EXPECT_EQ(j["clippedSamples"], 0);
    EXPECT_GT(j["peakDBFS"].get<double>(), 0.0);
    EXPECT_TRUE(r.err.empty()) << r.err;
    AudioBuffer out;
    std::string error;
    ASSERT_TRUE(ReadAudioFile(outPath, out, error)) << error;
    EXPECT_EQ(out.format, SampleFormat::Float);
    ASSERT_EQ(out.NumChannels(), 2);
    for (int c = 0; c < 2; ++c) {
      ASSERT_EQ(out.channels[c].size(), expected[c].size());
      long differ = 0;
      for (size_t i = 0; i < expected[c].size(); ++i)
        differ += out.channels[c][i] != static_cast<double>(static_cast<float>(expected[c][i]));
      EXPECT_EQ(differ, 0) << mode << "channel " << c;
    }
  }
}

TEST(RenderTool, OutputFormatFollowsTheInputOrTheOption) {
  AudioBuffer in = TestAudio(44100, 1, 0.3);
  in.format = SampleFormat::Pcm16;
  const std::string pcm16 = WriteInput("pcm16-in.wav", in);
  struct Case {
    std::string args;
    SampleFormat expected;
  } cases[] = {
      {"--in " + pcm16, SampleFormat::Pcm16},
      {"--in " + pcm16 + " --format float", SampleFormat::Float},
      {"--in " + pcm16 + " --format pcm24", SampleFormat::Pcm24},
  };
  for (const Case& c : cases) {
    const std::string outPath = (WorkDir() / "fmt-out.wav").string();
    const Result r = Render(c.args + " --direct --out " + outPath + " --json");
    ASSERT_EQ(r.status, 0) << c.args << r.err;
    EXPECT_EQ(nlohmann::json::parse(r.out)["outputFormat"], SampleFormatName(c.expected)) << c.args;
    AudioBuffer out;
    std::string error;
    ASSERT_TRUE(ReadAudioFile(outPath, out, error)) << error;
    EXPECT_EQ(out.format, c.expected) << c.args;
  }
  const Result bad = Render("--in " + pcm16 + " --out x.wav --format pcm32");
  EXPECT_EQ(bad.status, 2);
  const Result flac = Render("--in " + pcm16 + " --out " + (WorkDir() / "x.flac").string() + " --format float");
  EXPECT_EQ(flac.status, 2);
  EXPECT_NE(flac.err.find("FLAC"), std::string::npos) << flac.err;
}

TEST(RenderTool, ClippedIntegerOutputIsCountedAndWarnedOnce) {
  const std::string inPath = WriteInput("loud-in.wav", TestAudio(48000, 2, 0.5));
  const std::string outPath = (WorkDir() / "loud-out.wav").string();
  const Result j = Render("--direct --in " + inPath + " --out " + outPath + " --gain 12 --json");
  ASSERT_EQ(j.status, 0) << j.err;
  const auto sum = nlohmann::json::parse(j.out);
  EXPECT_EQ(sum["outputFormat"], "pcm24");
  EXPECT_GT(sum["clippedSamples"].get<long>(), 0);
  EXPECT_GT(sum["peakDBFS"].get<double>(), 0.0);
  EXPECT_EQ(std::count(j.err.begin(), j.err.end(), '\n'), 1) << j.err;
  EXPECT_NE(j.err.find("clipped"), std::string::npos) << j.err;

  const Result t = Render("--direct --in " + inPath + " --out " + outPath + " --gain 12");
  ASSERT_EQ(t.status, 0) << t.err;
  EXPECT_NE(t.out.find("clipped:          " + std::to_string(sum["clippedSamples"].get<long>()) + " samples"),
            std::string::npos) << t.out;
  EXPECT_NE(t.out.find("peak:             +"), std::string::npos) << t.out;
  // Quiet output: no clipping line and no warning.
  const Result q = Render("--direct --in " + inPath + " --out " + outPath + " --gain -6");
  ASSERT_EQ(q.status, 0) << q.err;
  EXPECT_EQ(q.out.find("clipped:"), std::string::npos) << q.out;
  EXPECT_TRUE(q.err.empty()) << q.err;
}

}  // namespace
