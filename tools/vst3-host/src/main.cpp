// vst3-host: loads a VST 3 module through its exports and exercises it as a host does: lists the factory
// and its classes, creates the first audio effect, initialises it, lists its parameters, renders a test
// signal with optional parameter changes, and round-trips its state, which --save-state writes to a file.
// Exit code 0 when every step worked, 1 when one failed, 2 for a command line it cannot take.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <cli/BundleArguments.h>
#include <cli/Numbers.h>
#include <cli/OutputSet.h>
#include <cli/Tool.h>
#include <vst3/StringConvert.h>
#include <vst3host/Plugin.h>

using namespace vst3host;

namespace {

constexpr const char* kUsage =
    "usage: vst3-host BUNDLE [--rate HZ] [--block N] [--seconds S] [--sample64] [--set ID=NORMALIZED]...\n"
    "                 [--host-name NAME] [--no-state] [--save-state FILE]\n"
    "  BUNDLE             the .vst3 bundle (or the module binary inside it)\n"
    "  --rate HZ          sample rate, a number more than 0 and at most 1000000000 (default 48000); the\n"
    "                     plug-in may refuse it\n"
    "  --block N          largest process block, a whole number from 1 to 65536 (default 512)\n"
    "  --seconds S        length of the test signal, more than 0 and at most 3600 (default 1)\n"
    "  --sample64         process 64-bit samples instead of 32-bit ones\n"
    "  --set ID=VALUE     change parameter ID (a whole number) to the normalized VALUE (0 to 1) at the start\n"
    "  --host-name NAME   the name the host gives the plug-in (default TarnelHost)\n"
    "  --no-state         skip the state round trip\n"
    "  --save-state FILE  write the saved state to FILE, replacing it only when the whole run succeeded\n"
    "  --help             print this and exit\n";

using cli::UsageError;

struct Options {
  std::string path;
  double rate = 48000;
  int block = 512;
  double seconds = 1.0;
  bool wide = false, state = true;
  std::string hostName = "TarnelHost";
  std::string stateFile;
  std::vector<ParamPoint> points;
};

// The options the host takes after the bundle, beside --help and -h: the parsing knows an option by this table
// alone, and so does a value, which may not be one of them.
enum class Opt { Rate, Block, Seconds, Sample64, NoState, HostName, SaveState, Set };
constexpr cli::Option<Opt> kOptions[] = {
    {"--rate", Opt::Rate},           {"--block", Opt::Block},       {"--seconds", Opt::Seconds},
    {"--sample64", Opt::Sample64},   {"--no-state", Opt::NoState},  {"--host-name", Opt::HostName},
    {"--save-state", Opt::SaveState}, {"--set", Opt::Set},
};

// Null when --help was asked for.
std::unique_ptr<Options> ParseOptions(int argc, char** argv) {
  auto o = std::make_unique<Options>();
  cli::BundleArguments args(argc, argv, kOptions);
  std::string a;
  while (args.Next(a)) {
    const std::optional<Opt> option = cli::FindOption(kOptions, a);
    if (!option) throw UsageError{"unknown option '" + a + "'"};
    switch (*option) {
      case Opt::Rate: {
        const std::string text = args.Value("a sample rate");
        if (!cli::ParseNumber(text, 0.0, 1e9, o->rate) || !(o->rate > 0.0))
          throw UsageError{"--rate must be a number more than 0 and at most 1000000000, not '" + text + "'"};
        break;
      }
      case Opt::Block: {
        int64_t v = 0;
        if (!cli::ParseWhole(args.Value("a block length"), 1, 65536, v))
          throw UsageError{"--block must be a whole number from 1 to 65536"};
        o->block = static_cast<int>(v);
        break;
      }
      case Opt::Seconds:
        if (!cli::ParseNumber(args.Value("a number of seconds"), 0.0, 3600.0, o->seconds) || !(o->seconds > 0.0))
          throw UsageError{"--seconds must be a number more than 0 and at most 3600"};
        break;
      case Opt::Sample64:
        o->wide = true;
        break;
      case Opt::NoState:
        o->state = false;
        break;
      case Opt::HostName:
        o->hostName = args.Value("a name");
        break;
      case Opt::SaveState:
        o->stateFile = args.Value("a file name");
        break;
      case Opt::Set: {
        const std::string s = args.Value("ID=VALUE");
        const size_t eq = s.find('=');
        int64_t id = 0;
        double v = 0.0;
        if (eq == std::string::npos || !cli::ParseWhole(s.substr(0, eq), 0, UINT32_MAX, id) ||
            !cli::ParseNumber(s.substr(eq + 1), 0.0, 1.0, v))
          throw UsageError{
              "--set takes ID=VALUE with a whole parameter ID and a normalized value from 0 to 1, not '" + s + "'"};
        o->points.push_back({static_cast<vst3::ParamID>(id), 0, v});
        break;
      }
    }
  }
  if (args.Help()) return nullptr;
  o->path = args.Bundle();
  if (!o->state && !o->stateFile.empty()) throw UsageError{"--save-state needs the state round trip that --no-state skips"};
  if (o->rate * o->seconds < 1.0) throw UsageError{"--seconds at this --rate makes not even one frame"};
  return o;
}

std::string Hex(const vst3::Uid& u) {
  vst3::uint32 w[4];
  vst3::UidWords(u, w);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08X%08X%08X%08X", w[0], w[1], w[2], w[3]);
  return buf;
}

// Every failure of a step below ends the run through this: RunTool reports it as "vst3-host: <what>", exit 1.
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// Loads the module and lists its factory and classes.
std::unique_ptr<Module> LoadModule(const Options& opt) {
  std::string error;
  auto module = Module::Load(opt.path, &error);
  if (!module) Fail("load failed: " + error);
  vst3::PFactoryInfo fi{};
  if (!module->FactoryInfo(fi, &error)) Fail(error);
  std::printf("binary: %s\nfactory: vendor \"%s\" url \"%s\" email \"%s\" flags %d\n", module->BinaryPath().c_str(),
              fi.vendor, fi.url, fi.email, fi.flags);
  const std::vector<ClassDescription> classes = module->Classes(&error);
  if (!error.empty()) Fail(error);
  for (const auto& c : classes)
    std::printf("class: %s \"%s\" category \"%s\" sub \"%s\" vendor \"%s\" version \"%s\" sdk \"%s\" flags %u\n",
                Hex(c.cid).c_str(), c.name.c_str(), c.category.c_str(), c.subCategories.c_str(), c.vendor.c_str(),
                c.version.c_str(), c.sdkVersion.c_str(), c.classFlags);
  return module;
}

// Creates and initialises the first audio effect, lists its parameters, gives it stereo buses (listed as it
// then has them) and sets up processing.
std::unique_ptr<Plugin> PreparePlugin(Module& module, const Options& opt) {
  std::string error;
  auto plugin = Plugin::Create(module, nullptr, &error, opt.hostName);
  if (!plugin) Fail("create failed: " + error);
  if (plugin->Initialize(&error) != vst3::kResultOk) Fail("initialize failed: " + error);
  const std::vector<vst3::ParameterInfo> params = plugin->Parameters(&error);
  if (!error.empty()) Fail(error);
  for (const auto& p : params)
    std::printf("param: %u \"%s\" units \"%s\" steps %d default %.6f flags %d unit %d\n", p.id,
                vst3::ToUtf8(p.title, 128).c_str(), vst3::ToUtf8(p.units, 128).c_str(), p.stepCount,
                p.defaultNormalizedValue, p.flags, p.unitId);
  // The plug-in would drop a change of a parameter it does not have unseen; the run fails instead, as
  // aax-host's does.
  for (const ParamPoint& point : opt.points)
    if (std::none_of(params.begin(), params.end(), [&](const vst3::ParameterInfo& p) { return p.id == point.id; }))
      Fail("--set names parameter '" + std::to_string(point.id) + "', which the plug-in does not have");
  const vst3::tresult arranged = plugin->SetBusArrangement(2, 2);
  if (arranged != vst3::kResultOk)
    Fail("IAudioProcessor::setBusArrangements refused stereo buses: " + std::to_string(arranged));
  for (vst3::BusDirection d : {vst3::kInput, vst3::kOutput})
    for (int i = 0, n = plugin->Component()->getBusCount(vst3::kAudio, d); i < n; ++i) {
      vst3::BusInfo b{};
      const vst3::tresult r = plugin->Component()->getBusInfo(vst3::kAudio, d, i, b);
      if (r != vst3::kResultOk) Fail("IComponent::getBusInfo failed: " + std::to_string(r));
      std::printf("bus: %s %d \"%s\" channels %d type %d flags %u\n", d == vst3::kInput ? "in" : "out", i,
                  vst3::ToUtf8(b.name, 128).c_str(), b.channelCount, b.busType, b.flags);
    }
  const vst3::tresult setup = plugin->Setup(opt.rate, opt.block, opt.wide ? vst3::kSample64 : vst3::kSample32);
  if (setup != vst3::kResultOk) Fail("setupProcessing refused: " + std::to_string(setup));
  return plugin;
}

// Activates the plug-in, renders the test signal (two sines) with the parameter changes asked for, prints what
// came out and deactivates it. A sample that is not finite fails the run.
void RenderTestSignal(Plugin& plugin, const Options& opt) {
  std::string error;
  if (plugin.SetActive(true, &error) != vst3::kResultOk) Fail("activation failed: " + error);
  const auto frames = static_cast<size_t>(opt.rate * opt.seconds);
  std::vector<std::vector<float>> in(2, std::vector<float>(frames)), out(2);
  for (size_t i = 0; i < frames; ++i) {
    in[0][i] = static_cast<float>(0.25 * std::sin(6.283185307179586 * 220.0 * static_cast<double>(i) / opt.rate));
    in[1][i] = static_cast<float>(0.25 * std::sin(6.283185307179586 * 330.0 * static_cast<double>(i) / opt.rate));
  }
  if (!plugin.Render(in, out, opt.block, opt.points, &error)) Fail("render failed: " + error);
  double peak = 0, sum = 0;
  bool finite = true;
  for (const auto& ch : out)
    for (float v : ch) {
      finite = finite && std::isfinite(v);
      peak = std::max(peak, static_cast<double>(std::fabs(v)));
      sum += static_cast<double>(v) * v;
    }
  std::printf("render: frames %zu peak %.6f rms %.6f finite %d latency %u\n", frames, peak,
              std::sqrt(sum / static_cast<double>(2 * frames)), finite ? 1 : 0,
              plugin.Processor()->getLatencySamples());
  if (plugin.SetActive(false, &error) != vst3::kResultOk) Fail("deactivation failed: " + error);
  if (!finite) Fail("the render produced a sample that is not finite");
}

// Saves the state, restores it and saves it again: both saves must be the same bytes, which go to stateOut
// when given.
void RoundTripState(Plugin& plugin, const Options& opt, FILE* stateOut) {
  std::vector<vst3::uint8> saved, again;
  std::string error;
  if (!plugin.GetState(saved, &error) || !plugin.SetState(saved, &error) || !plugin.GetState(again, &error))
    Fail("state round trip failed: " + error);
  std::printf("state: %zu bytes, round trip %s\n", saved.size(), saved == again ? "identical" : "DIFFERS");
  if (saved != again) Fail("the state saved after restoring it differs");
  if (stateOut && !saved.empty() && std::fwrite(saved.data(), 1, saved.size(), stateOut) != saved.size())
    Fail("cannot write '" + opt.stateFile + "': " + std::strerror(errno));
}

// Terminates and releases the plug-in, then unloads the module.
void Unload(std::unique_ptr<Plugin>& plugin, std::unique_ptr<Module>& module) {
  std::string error;
  if (plugin->Terminate(&error) != vst3::kResultOk) Fail("terminate failed: " + error);
  plugin.reset();
  if (!module->Unload(&error)) Fail("unloading the module failed: " + error);
  module.reset();
}

int Run(int argc, char** argv) {
  const std::unique_ptr<Options> opt = ParseOptions(argc, argv);
  if (!opt) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  std::unique_ptr<Module> module = LoadModule(*opt);
  std::unique_ptr<Plugin> plugin = PreparePlugin(*module, *opt);

  // The state file goes to a temporary first and replaces its target only once the whole run has passed;
  // opened now, so a target that cannot be written stops the tool before it renders, and an interruption
  // from here on removes the temporary.
  cli::OutputSet outputs;
  std::string error;
  FILE* stateOut = nullptr;
  if (!opt->stateFile.empty() && !(stateOut = outputs.Open(opt->stateFile, false, error))) Fail(error);

  RenderTestSignal(*plugin, *opt);
  if (opt->state) RoundTripState(*plugin, *opt, stateOut);
  Unload(plugin, module);
  // Only now, with every step passed and the module unloaded, does the state file replace its target.
  if (stateOut) {
    if (!outputs.Commit(error)) Fail(error);
    cli::OutputsWritten();
  }
  std::printf("vst3-host: ok\n");
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return cli::RunTool("vst3-host", argc, argv, Run, kUsage); }
