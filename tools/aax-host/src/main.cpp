// aax-host: loads an AAX module through its exports, prints its description, creates an instance of one
// component, sets parameters as host automation, renders a test mix (or silence-free generated audio) to a
// WAV file through the module, saves and restores the chunk and tries the editor.
//
//   aax-host BUNDLE [--out FILE] [--seconds S] [--rate HZ] [--block N] [--mono] [--set ID=VALUE]...
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <aaxhost/Instance.h>
#include <aaxhost/Module.h>
#include <aaxhost/Wav.h>
#include <aaxhost/Window.h>

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: aax-host BUNDLE [--out FILE] [--seconds S] [--rate HZ] [--block N] [--mono] "
               "[--set ID=VALUE]...\n");
  return 2;
}

int Fail(const std::string& what) {
  std::fprintf(stderr, "aax-host: %s\n", what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  std::string bundle = argv[1], out;
  double seconds = 2.0;
  int rate = 44100, block = 512;
  bool mono = false;
  std::vector<std::pair<std::string, double>> sets;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    if (a == "--out" && (v = next())) {
      out = v;
    } else if (a == "--seconds" && (v = next())) {
      seconds = std::atof(v);
    } else if (a == "--rate" && (v = next())) {
      rate = std::atoi(v);
    } else if (a == "--block" && (v = next())) {
      block = std::atoi(v);
    } else if (a == "--mono") {
      mono = true;
    } else if (a == "--set" && (v = next())) {
      const std::string s = v;
      const size_t eq = s.find('=');
      if (eq == std::string::npos) return Usage();
      sets.emplace_back(s.substr(0, eq), std::atof(s.c_str() + eq + 1));
    } else {
      return Usage();
    }
  }
  if (!(seconds > 0.0) || seconds > 3600.0 || rate < 8000 || rate > 384000 || block < 1 || block > 65536) return Usage();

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

  const int channels = inst->OutputChannels();
  const auto input = aaxhost::MakeTestMix(rate, seconds, inst->InputChannels());
  std::vector<std::vector<float>> output(size_t(channels), std::vector<float>(input[0].size(), 0.0f));
  const size_t frames = input[0].size();
  for (size_t pos = 0; pos < frames; pos += size_t(block)) {
    const int32_t n = int32_t(std::min<size_t>(size_t(block), frames - pos));
    std::vector<const float*> ins;
    std::vector<float*> outs;
    for (auto& ch : input) ins.push_back(ch.data() + pos);
    for (auto& ch : output) outs.push_back(ch.data() + pos);
    inst->Render(ins.data(), outs.data(), n);
    if ((pos / size_t(block)) % 8 == 0) inst->Timer();
  }
  inst->Timer();
  double peak = 0.0;
  for (auto& ch : output)
    for (float s : ch) {
      if (!std::isfinite(s)) return Fail("the render produced a sample that is not finite");
      peak = std::max(peak, double(std::fabs(s)));
    }
  std::printf("rendered %zu frames x %d channels in blocks of %d, peak %.4f, latency %d\n", frames, channels, block, peak,
              inst->Latency());
  if (!out.empty()) {
    if (!aaxhost::WriteWavFloat(out, output, rate)) return Fail("cannot write '" + out + "'");
    std::printf("wrote %s\n", out.c_str());
  }

  std::vector<uint8_t> chunk;
  AAX_CTypeID chunkId = 0;
  AAX_Result r = inst->SaveChunk(chunk, &chunkId);
  if (r != AAX_SUCCESS) return Fail("chunk save failed: " + std::to_string(r));
  r = inst->LoadChunk(chunk, chunkId);
  if (r != AAX_SUCCESS) return Fail("chunk restore failed: " + std::to_string(r));
  std::printf("chunk '%s': %zu bytes saved and restored\n", aaxhost::FourCCText(chunkId).c_str(), chunk.size());

  if (inst->CreateGUI() == AAX_SUCCESS) {
    const AAX_Point size = inst->ViewSize();
    auto window = aaxhost::NativeWindow::Create(int(size.horz), int(size.vert));
    aaxhost::ViewContainer container(window->Handle());
    inst->OpenEditor(container);
    inst->CloseEditor();
    std::printf("editor: %g x %g\n", double(size.horz), double(size.vert));
    inst->DestroyGUI();
  }
  inst.reset();
  std::printf("module can unload: %s\n", module->CanUnloadNow() ? "yes" : "no");
  for (const std::string& report : module->Services().Reports()) std::printf("assertion: %s\n", report.c_str());
  std::printf("aax-host: ok\n");
  return 0;
}
