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

int Fail(const std::string& what) {
  std::fprintf(stderr, "aax-host: %s\n", what.c_str());
  return 1;
}

struct Options {
  std::string bundle, out;
  double seconds = 2.0;
  int rate = 44100, block = 512;
  bool mono = false;
  std::vector<std::pair<std::string, double>> sets;
};

// Null when --help was asked for.
std::unique_ptr<Options> ParseOptions(int argc, char** argv) {
  auto o = std::make_unique<Options>();
  cli::BundleArguments args(argc, argv);
  std::string a;
  while (args.Next(a)) {
    if (a == "--out") {
      o->out = args.Value("a file name");
    } else if (a == "--seconds") {
      if (!cli::ParseNumber(args.Value("a number of seconds"), 0.0, 3600.0, o->seconds) || !(o->seconds > 0.0))
        throw UsageError{"--seconds must be a number more than 0 and at most 3600"};
    } else if (a == "--rate") {
      int64_t v = 0;
      // The rates the plug-in's modules take; an instance would refuse any other.
      const std::string text = args.Value("a sample rate");
      const int64_t lo = int64_t(fx::kMinSampleRate), hi = int64_t(fx::kMaxSampleRate);
      if (!cli::ParseWhole(text, lo, hi, v))
        throw UsageError{"--rate must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                         " (the sample rates the plug-in takes), not '" + text + "'"};
      o->rate = int(v);
    } else if (a == "--block") {
      int64_t v = 0;
      if (!cli::ParseWhole(args.Value("a block length"), 1, 65536, v))
        throw UsageError{"--block must be a whole number from 1 to 65536"};
      o->block = int(v);
    } else if (a == "--mono") {
      o->mono = true;
    } else if (a == "--set") {
      const std::string s = args.Value("ID=VALUE");
      const size_t eq = s.find('=');
      double v = 0.0;
      if (eq == std::string::npos || !cli::ParseNumber(s.substr(eq + 1), 0.0, 1.0, v))
        throw UsageError{"--set takes ID=VALUE with a normalized value from 0 to 1, not '" + s + "'"};
      o->sets.emplace_back(s.substr(0, eq), v);
    } else {
      throw UsageError{"unknown option '" + a + "'"};
    }
  }
  if (args.Help()) return nullptr;
  o->bundle = args.Bundle();
  return o;
}

int Run(int argc, char** argv) {
  const std::unique_ptr<Options> opt = ParseOptions(argc, argv);
  if (!opt) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const std::string& bundle = opt->bundle;
  const std::string& out = opt->out;
  const int rate = opt->rate, block = opt->block;
  const bool mono = opt->mono;
  const auto& sets = opt->sets;

  std::string error;
  auto module = aaxhost::Module::Load(bundle, &error);
  if (!module) return Fail("cannot load '" + bundle + "': " + error);
  std::printf("module: %s (SDK version %016llx)\n", module->BinaryPath().c_str(),
              static_cast<unsigned long long>(module->SdkVersion()));
  const aaxhost::RecordingCollection& d = module->Description();
  std::printf("manufacturer: %s, package version 0x%08x\n", d.manufacturerName.c_str(), d.packageVersion);
  if (d.effects.empty()) return Fail("the module describes no effect");
  const auto& [effectId, effect] = d.effects.front();
  std::printf("effect: %s \"%s\", %zu components\n", effectId.c_str(), effect->names.empty() ? "" : effect->names[0].c_str(),
              effect->components.size());
  int chosen = -1;
  for (size_t c = 0; c < effect->components.size(); ++c) {
    const aaxhost::ComponentRecord& comp = *effect->components[c];
    const int32_t in = comp.Property(AAX_eProperty_InputStemFormat), outFmt = comp.Property(AAX_eProperty_OutputStemFormat);
    std::printf("  component %zu: native '%s', AudioSuite '%s', stems 0x%08x -> 0x%08x, %zu fields, latency %d\n", c,
                aaxhost::FourCCText(uint32_t(comp.Property(AAX_eProperty_PlugInID_Native))).c_str(),
                aaxhost::FourCCText(uint32_t(comp.Property(AAX_eProperty_PlugInID_AudioSuite))).c_str(), uint32_t(in),
                uint32_t(outFmt), comp.fields.size(), comp.Property(AAX_eProperty_LatencyContribution));
    if (AAX_STEM_FORMAT_CHANNEL_COUNT(outFmt) == (mono ? 1 : 2) && chosen < 0) chosen = int(c);
  }
  if (chosen < 0) return Fail(std::string("no ") + (mono ? "mono" : "stereo") + " component");

  auto inst = aaxhost::Instance::Create(*effect, chosen, rate, &error);
  if (!inst) return Fail("cannot create an instance: " + error);
  for (const std::string& id : inst->ParameterIds()) {
    char name[64] = {};
    inst->Parameters().GetParameterName(id.c_str(), name, sizeof name);
    std::printf("  parameter \"%s\" %s = %s\n", id.c_str(), name, inst->ValueText(id).c_str());
  }
  for (auto& [id, value] : sets) {
    const AAX_Result r = inst->Automate(id, value);
    if (r != AAX_SUCCESS) return Fail("parameter '" + id + "' refused: " + std::to_string(r));
    std::printf("set \"%s\" to %.6f: %s\n", id.c_str(), value, inst->ValueText(id).c_str());
  }

  // The test mix is made, rendered and written block by block: nothing grows with the length.
  const int channels = inst->OutputChannels();
  const uint64_t frames = uint64_t(opt->seconds * rate);
  cli::OutputSet outputs;
  aaxhost::WavFloatWriter wav;
  if (!out.empty()) {
    if (!aaxhost::WavFloatWriter::Fits(frames, channels))
      return Fail("a WAV file cannot hold " + std::to_string(frames) + " frames of " + std::to_string(channels) +
                  " channels (at most 4 GiB): shorten --seconds or lower --rate");
    std::string why;
    FILE* f = outputs.Open(out, false, why);
    if (!f) return Fail(why);
    if (!wav.Begin(f, channels, rate, frames)) return Fail("cannot write '" + out + "': " + std::strerror(errno));
  }
  aaxhost::TestMix mix(rate, inst->InputChannels());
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
    inst->Render(ins.data(), outs.data(), n);
    if (blocks % 8 == 0) inst->Timer();
    for (const auto& ch : outBlock)
      for (int32_t i = 0; i < n; ++i) {
        if (!std::isfinite(ch[size_t(i)])) return Fail("the render produced a sample that is not finite; nothing was written");
        peak = std::max(peak, double(std::fabs(ch[size_t(i)])));
      }
    if (!out.empty() && !wav.Write(outs.data(), size_t(n)))
      return Fail("cannot write '" + out + "': " + std::strerror(errno));
  }
  inst->Timer();
  std::printf("rendered %llu frames x %d channels in blocks of %d, peak %.4f, latency %d\n",
              static_cast<unsigned long long>(frames), channels, block, peak, inst->Latency());

  // The WAV stays in its temporary until every check below has passed: a run that fails leaves --out as it was.
  std::vector<uint8_t> chunk;
  AAX_CTypeID chunkId = 0;
  AAX_Result r = inst->SaveChunk(chunk, &chunkId);
  if (r != AAX_SUCCESS) return Fail("chunk save failed: " + std::to_string(r));
  r = inst->LoadChunk(chunk, chunkId);
  if (r != AAX_SUCCESS) return Fail("chunk restore failed: " + std::to_string(r));
  std::printf("chunk '%s': %zu bytes saved and restored\n", aaxhost::FourCCText(chunkId).c_str(), chunk.size());

  if (effect->procs.count(kAAX_ProcPtrID_Create_EffectGUI) != 0) {
    r = inst->CreateGUI();
    if (r != AAX_SUCCESS) return Fail("the editor could not be made: " + std::to_string(r));
    const AAX_Point size = inst->ViewSize();
    auto window = aaxhost::NativeWindow::Create(int(size.horz), int(size.vert));
    aaxhost::ViewContainer container(window->Handle());
    r = inst->OpenEditor(container);
    if (r != AAX_SUCCESS) return Fail("the editor could not be opened: " + std::to_string(r));
    r = inst->CloseEditor();
    if (r != AAX_SUCCESS) return Fail("the editor could not be closed: " + std::to_string(r));
    std::printf("editor: %g x %g\n", double(size.horz), double(size.vert));
    inst->DestroyGUI();
  }
  inst.reset();
  std::printf("module can unload: %s\n", module->CanUnloadNow() ? "yes" : "no");
  // An assertion is the plug-in saying it went wrong, whatever the checks above saw.
  const std::vector<std::string> reports = module->Services().Reports();
  for (const std::string& report : reports) std::fprintf(stderr, "aax-host: assertion: %s\n", report.c_str());
  if (!reports.empty()) return Fail("the plug-in reported " + std::to_string(reports.size()) + " assertion(s)");

  if (!out.empty()) {
    std::string why;
    if (!wav.Complete() || !outputs.Commit(why)) return Fail(why.empty() ? "cannot write '" + out + "'" : why);
    std::printf("wrote %s\n", out.c_str());
  }
  std::printf("aax-host: ok\n");
  return 0;
}

}  // namespace

// Nothing leaves main as an exception: a failure, out of memory included, is reported and exits non-zero;
// the interruptions are taken first, before the module is loaded and any thread started.
int main(int argc, char** argv) { return cli::RunTool("aax-host", argc, argv, Run, kUsage); }
