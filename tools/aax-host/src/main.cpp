// aax-host: loads an AAX module through its exports, prints its description, creates an instance of one
// component, sets parameters as host automation, renders a test mix (or silence-free generated audio) to a
// WAV file through the module, saves and restores the chunk and tries the editor. The WAV file replaces --out
// only when every check passed and the plug-in reported no assertion; any failure exits 1.
//
//   aax-host BUNDLE [--out FILE] [--seconds S] [--rate HZ] [--block N] [--mono] [--set ID=VALUE]...
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <aaxhost/Instance.h>
#include <aaxhost/Module.h>
#include <aaxhost/Wav.h>
#include <aaxhost/Window.h>
#include <cli/BundleArguments.h>
#include <cli/Numbers.h>
#include <cli/OutputSet.h>
#include <cli/Tool.h>

#include "SampleRateRange.h"

namespace {

constexpr const char* kUsage =
    "usage: aax-host BUNDLE [--out FILE] [--seconds S] [--rate HZ] [--block N] [--mono] [--set ID=VALUE]...\n"
    "  BUNDLE          the .aaxplugin bundle (or the module binary inside it)\n"
    "  --out FILE      write the render as a 32-bit float WAV file\n"
    "  --seconds S     length of the generated test mix, more than 0 and at most 3600 (default 2)\n"
    "  --rate HZ       sample rate, a whole number from 1000 to 1536000 (default 44100)\n"
    "  --block N       render block length, a whole number from 1 to 65536 (default 512)\n"
    "  --mono          use the mono component instead of the stereo one\n"
    "  --set ID=VALUE  automate parameter ID to the normalized VALUE (0 to 1) before rendering\n"
    "  --help          print this and exit\n";

// A usage error: the reason, then the usage, exit status 2.
using cli::UsageError;

// Every failure of a step below ends the run through this: RunTool reports it as "aax-host: <what>", exit 1.
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

// What a call returned, for the reasons.
void Check(AAX_Result r, const std::string& what) {
  if (r != AAX_SUCCESS) Fail(what + ": " + std::to_string(r));
}

struct Options {
  std::string bundle, out;
  double seconds = 2.0;
  int rate = 44100, block = 512;
  bool mono = false;
  std::vector<std::pair<std::string, double>> sets;
};

// The options the host takes after the bundle, beside --help and -h: the parsing knows an option by this table
// alone, and so does a value, which may not be one of them.
enum class Opt { Out, Seconds, Rate, Block, Mono, Set };
constexpr cli::Option<Opt> kOptions[] = {
    {"--out", Opt::Out},     {"--seconds", Opt::Seconds}, {"--rate", Opt::Rate},
    {"--block", Opt::Block}, {"--mono", Opt::Mono},       {"--set", Opt::Set},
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
      case Opt::Out:
        o->out = args.Value("a file name");
        break;
      case Opt::Seconds:
        if (!cli::ParseNumber(args.Value("a number of seconds"), 0.0, 3600.0, o->seconds) || !(o->seconds > 0.0))
          throw UsageError{"--seconds must be a number more than 0 and at most 3600"};
        break;
      case Opt::Rate: {
        int64_t v = 0;
        // The rates the plug-in's modules take; an instance would refuse any other.
        const std::string text = args.Value("a sample rate");
        const int64_t lo = int64_t(fx::kMinSampleRate), hi = int64_t(fx::kMaxSampleRate);
        if (!cli::ParseWhole(text, lo, hi, v))
          throw UsageError{"--rate must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                           " (the sample rates the plug-in takes), not '" + text + "'"};
        o->rate = int(v);
        break;
      }
      case Opt::Block: {
        int64_t v = 0;
        if (!cli::ParseWhole(args.Value("a block length"), 1, 65536, v))
          throw UsageError{"--block must be a whole number from 1 to 65536"};
        o->block = int(v);
        break;
      }
      case Opt::Mono:
        o->mono = true;
        break;
      case Opt::Set: {
        const std::string s = args.Value("ID=VALUE");
        const size_t eq = s.find('=');
        double v = 0.0;
        if (eq == std::string::npos || !cli::ParseNumber(s.substr(eq + 1), 0.0, 1.0, v))
          throw UsageError{"--set takes ID=VALUE with a normalized value from 0 to 1, not '" + s + "'"};
        o->sets.emplace_back(s.substr(0, eq), v);
        break;
      }
    }
  }
  if (args.Help()) return nullptr;
  o->bundle = args.Bundle();
  // As vst3-host: a render of no frame is a bad option, not a header alone.
  if (o->rate * o->seconds < 1.0) throw UsageError{"--seconds at this --rate makes not even one frame"};
  // The assertions and reasons printed on standard error would go into the WAV.
  if (!o->out.empty() && cli::OutputSet::WritesIntoDescriptor(o->out, fileno(stderr)))
    throw UsageError{"'" + o->out + "' is the standard error too: its messages would go into the WAV"};
  return o;
}

// Prints what the module describes and picks the first effect's component for the channels asked for.
std::pair<const aaxhost::EffectRecord*, int> DescribeModule(const aaxhost::Module& module, bool mono, FILE* report) {
  std::fprintf(report, "module: %s (SDK version %016llx)\n", module.BinaryPath().c_str(),
               static_cast<unsigned long long>(module.SdkVersion()));
  const aaxhost::RecordingCollection& d = module.Description();
  std::fprintf(report, "manufacturer: %s, package version 0x%08x\n", d.manufacturerName.c_str(), d.packageVersion);
  if (d.effects.empty()) Fail("the module describes no effect");
  const auto& [effectId, effect] = d.effects.front();
  std::fprintf(report, "effect: %s \"%s\", %zu components\n", effectId.c_str(),
               effect->names.empty() ? "" : effect->names[0].c_str(), effect->components.size());
  int chosen = -1;
  for (size_t c = 0; c < effect->components.size(); ++c) {
    const aaxhost::ComponentRecord& comp = *effect->components[c];
    const int32_t in = comp.Property(AAX_eProperty_InputStemFormat), outFmt = comp.Property(AAX_eProperty_OutputStemFormat);
    std::fprintf(report,
                 "  component %zu: native '%s', AudioSuite '%s', stems 0x%08x -> 0x%08x, %zu fields, latency %d\n", c,
                 aaxhost::FourCCText(uint32_t(comp.Property(AAX_eProperty_PlugInID_Native))).c_str(),
                 aaxhost::FourCCText(uint32_t(comp.Property(AAX_eProperty_PlugInID_AudioSuite))).c_str(), uint32_t(in),
                 uint32_t(outFmt), comp.fields.size(), comp.Property(AAX_eProperty_LatencyContribution));
    if (AAX_STEM_FORMAT_CHANNEL_COUNT(outFmt) == (mono ? 1 : 2) && chosen < 0) chosen = int(c);
  }
  if (chosen < 0) Fail(std::string("no ") + (mono ? "mono" : "stereo") + " component");
  return {effect, chosen};
}

// Creates the instance, lists its parameters and automates those --set names.
std::unique_ptr<aaxhost::Instance> CreateInstance(const aaxhost::EffectRecord& effect, int component,
                                                  const Options& opt, FILE* report) {
  std::string error;
  auto inst = aaxhost::Instance::Create(effect, component, opt.rate, &error);
  if (!inst) Fail("cannot create an instance: " + error);
  const std::vector<std::string> ids = inst->ParameterIds(&error);
  if (!error.empty()) Fail(error);
  for (const std::string& id : ids) {
    char name[64] = {};
    Check(inst->Parameters().GetParameterName(id.c_str(), name, sizeof name),
          "GetParameterName(\"" + id + "\") failed");
    std::string text;
    Check(inst->ValueText(id, text), "GetParameterValueString(\"" + id + "\") failed");
    std::fprintf(report, "  parameter \"%s\" %s = %s\n", id.c_str(), name, text.c_str());
  }
  for (auto& [id, value] : opt.sets) {
    // Named as vst3-host names it; the plug-in's own refusal would give only a number.
    if (std::find(ids.begin(), ids.end(), id) == ids.end())
      Fail("--set names parameter '" + id + "', which the plug-in does not have");
    Check(inst->Automate(id, value), "parameter '" + id + "' refused");
    std::string text;
    Check(inst->ValueText(id, text), "GetParameterValueString(\"" + id + "\") failed");
    std::fprintf(report, "set \"%s\" to %.6f: %s\n", id.c_str(), value, text.c_str());
  }
  return inst;
}

// Renders the generated test mix through the instance; with --out each block goes on into wav. The mix is
// made, rendered and written block by block: nothing grows with the length.
void RenderTestMix(aaxhost::Instance& inst, const Options& opt, cli::OutputSet& outputs, aaxhost::WavFloatWriter& wav,
                   FILE* report) {
  const int channels = inst.OutputChannels(), block = opt.block;
  const uint64_t frames = uint64_t(opt.seconds * opt.rate);
  if (!opt.out.empty()) {
    if (!aaxhost::WavFloatWriter::Fits(frames, channels))
      Fail("a WAV file cannot hold " + std::to_string(frames) + " frames of " + std::to_string(channels) +
           " channels (at most 4 GiB): shorten --seconds or lower --rate");
    std::string why;
    FILE* f = outputs.Open(opt.out, false, why);
    if (!f) Fail(why);
    if (!wav.Begin(f, channels, opt.rate, frames)) Fail("cannot write '" + opt.out + "': " + std::strerror(errno));
  }
  aaxhost::TestMix mix(opt.rate, inst.InputChannels());
  std::vector<std::vector<float>> inBlock(size_t(mix.Channels()), std::vector<float>(size_t(block), 0.0f));
  std::vector<std::vector<float>> outBlock(size_t(channels), std::vector<float>(size_t(block), 0.0f));
  std::vector<float*> ins, outs;
  for (auto& ch : inBlock) ins.push_back(ch.data());
  for (auto& ch : outBlock) outs.push_back(ch.data());
  double peak = 0.0;
  uint64_t blocks = 0;
  for (uint64_t pos = 0; pos < frames; pos += uint64_t(block), ++blocks) {
    const int32_t n = int32_t(std::min<uint64_t>(uint64_t(block), frames - pos));
    mix.Next(ins.data(), size_t(n));
    inst.Render(ins.data(), outs.data(), n);
    if (blocks % 8 == 0) Check(inst.Timer(), "TimerWakeup failed");
    for (const auto& ch : outBlock)
      for (int32_t i = 0; i < n; ++i) {
        if (!std::isfinite(ch[size_t(i)])) Fail("the render produced a sample that is not finite; nothing was written");
        peak = std::max(peak, double(std::fabs(ch[size_t(i)])));
      }
    if (!opt.out.empty() && !wav.Write(outs.data(), size_t(n)))
      Fail("cannot write '" + opt.out + "': " + std::strerror(errno));
  }
  Check(inst.Timer(), "TimerWakeup failed");
  std::fprintf(report, "rendered %llu frames x %d channels in blocks of %d, peak %.4f, latency %d\n",
               static_cast<unsigned long long>(frames), channels, block, peak, inst.Latency());
}

// Saves the chunk and restores it.
void RoundTripChunk(aaxhost::Instance& inst, FILE* report) {
  std::vector<uint8_t> chunk;
  AAX_CTypeID chunkId = 0;
  Check(inst.SaveChunk(chunk, &chunkId), "chunk save failed");
  Check(inst.LoadChunk(chunk, chunkId), "chunk restore failed");
  std::fprintf(report, "chunk '%s': %zu bytes saved and restored\n", aaxhost::FourCCText(chunkId).c_str(),
               chunk.size());
}

// Makes the editor, opens it in a window of its size and closes it again, when the effect has one.
void OpenAndCloseEditor(aaxhost::Instance& inst, const aaxhost::EffectRecord& effect, FILE* report) {
  if (effect.procs.count(kAAX_ProcPtrID_Create_EffectGUI) == 0) return;
  Check(inst.CreateGUI(), "the editor could not be made");
  AAX_Point size;
  Check(inst.ViewSize(size), "the editor's size could not be read");
  auto window = aaxhost::NativeWindow::Create(int(size.horz), int(size.vert));
  if (!window->Handle()) Fail("no window could be made for the editor");
  aaxhost::ViewContainer container(window->Handle());
  Check(inst.OpenEditor(container), "the editor could not be opened");
  Check(inst.CloseEditor(), "the editor could not be closed");
  std::fprintf(report, "editor: %g x %g\n", double(size.horz), double(size.vert));
  Check(inst.DestroyGUI(), "the editor could not be uninitialised");
}

// Closes the instance and unloads the module once it says it holds nothing more. An assertion is the
// plug-in saying it went wrong, whatever the checks before saw.
void Unload(std::unique_ptr<aaxhost::Instance>& inst, std::unique_ptr<aaxhost::Module>& module, FILE* report) {
  Check(inst->Close(), "the instance could not be uninitialised");
  inst.reset();
  const bool canUnload = module->CanUnloadNow();
  std::fprintf(report, "module can unload: %s\n", canUnload ? "yes" : "no");
  const std::vector<std::string> reports = module->Services().Reports();
  for (const std::string& assertion : reports) std::fprintf(stderr, "aax-host: assertion: %s\n", assertion.c_str());
  if (!reports.empty()) Fail("the plug-in reported " + std::to_string(reports.size()) + " assertion(s)");
  if (!canUnload) Fail("the module still holds objects with every instance gone");
  std::string error;
  if (!module->Unload(&error)) Fail("unloading the module failed: " + error);
  module.reset();
}

int Run(int argc, char** argv) {
  const std::unique_ptr<Options> opt = ParseOptions(argc, argv);
  if (!opt) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // A WAV on standard output is all that stream holds: the report goes to standard error, with the reasons.
  const bool wavOnStandardOutput =
      !opt->out.empty() && cli::OutputSet::WritesIntoDescriptor(opt->out, fileno(stdout));
  FILE* const report = wavOnStandardOutput ? stderr : stdout;
  std::string error;
  auto module = aaxhost::Module::Load(opt->bundle, &error);
  if (!module) Fail("cannot load '" + opt->bundle + "': " + error);
  const auto [effect, component] = DescribeModule(*module, opt->mono, report);
  auto inst = CreateInstance(*effect, component, *opt, report);

  cli::OutputSet outputs;
  aaxhost::WavFloatWriter wav;
  RenderTestMix(*inst, *opt, outputs, wav, report);
  // The WAV stays in its temporary until every check below has passed: a run that fails leaves --out as it was.
  RoundTripChunk(*inst, report);
  OpenAndCloseEditor(*inst, *effect, report);
  Unload(inst, module, report);
  if (!opt->out.empty()) {
    std::string why;
    if (!wav.Complete() || !outputs.Commit(why)) Fail(why.empty() ? "cannot write '" + opt->out + "'" : why);
    cli::OutputsWritten();
    std::fprintf(report, "wrote %s\n", opt->out.c_str());
  }
  std::fprintf(report, "aax-host: ok\n");
  return 0;
}

}  // namespace

// Nothing leaves main as an exception: a failure, out of memory included, is reported and exits non-zero;
// the interruptions are taken first, before the module is loaded and any thread started.
int main(int argc, char** argv) { return cli::RunTool("aax-host", argc, argv, Run, kUsage); }
