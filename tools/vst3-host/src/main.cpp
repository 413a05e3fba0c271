// vst3-host: loads a VST 3 module through its exports and exercises it as a host does: lists the factory
// and its classes, creates the first audio effect, initialises it, lists its parameters, renders a test
// signal with optional parameter changes, and round-trips its state. Exit code 0 when every step worked.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include <vst3/StringConvert.h>
#include <vst3host/Plugin.h>

using namespace vst3host;

namespace {

void Usage() {
  std::fprintf(stderr,
               "usage: vst3-host <bundle or binary> [--rate HZ] [--block N] [--seconds S] [--sample64]\n"
               "                 [--set ID=NORMALIZED]... [--host-name NAME] [--no-state] [--save-state FILE]\n");
}

std::string Hex(const vst3::Uid& u) {
  vst3::uint32 w[4];
  vst3::UidWords(u, w);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%08X%08X%08X%08X", w[0], w[1], w[2], w[3]);
  return buf;
}

int Run(int argc, char** argv) {
  if (argc < 2) {
    Usage();
    return 2;
  }
  std::string path = argv[1];
  double rate = 48000;
  int block = 512;
  double seconds = 1.0;
  bool wide = false, state = true;
  std::string hostName = "TarnelHost";
  std::string stateFile;
  std::vector<ParamPoint> points;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
    if (a == "--rate") rate = std::atof(next());
    else if (a == "--block") block = std::atoi(next());
    else if (a == "--seconds") seconds = std::atof(next());
    else if (a == "--sample64") wide = true;
    else if (a == "--no-state") state = false;
    else if (a == "--host-name") hostName = next();
    else if (a == "--save-state") stateFile = next();
    else if (a == "--set") {
      std::string s = next();
      size_t eq = s.find('=');
      if (eq == std::string::npos) {
        Usage();
        return 2;
      }
      points.push_back({static_cast<vst3::ParamID>(std::strtoul(s.substr(0, eq).c_str(), nullptr, 0)), 0,
                        std::atof(s.c_str() + eq + 1)});
    } else {
      Usage();
      return 2;
    }
  }
  if (rate <= 0 || block <= 0 || seconds <= 0) {
    Usage();
    return 2;
  }

  std::string error;
  auto module = Module::Load(path, &error);
  if (!module) {
    std::fprintf(stderr, "load failed: %s\n", error.c_str());
    return 1;
  }
  vst3::PFactoryInfo fi = module->FactoryInfo();
  std::printf("binary: %s\nfactory: vendor \"%s\" url \"%s\" email \"%s\" flags %d\n", module->BinaryPath().c_str(),
              fi.vendor, fi.url, fi.email, fi.flags);
  for (const auto& c : module->Classes())
    std::printf("class: %s \"%s\" category \"%s\" sub \"%s\" vendor \"%s\" version \"%s\" sdk \"%s\" flags %u\n",
                Hex(c.cid).c_str(), c.name.c_str(), c.category.c_str(), c.subCategories.c_str(), c.vendor.c_str(),
                c.version.c_str(), c.sdkVersion.c_str(), c.classFlags);

  auto plugin = Plugin::Create(*module, nullptr, &error, hostName);
  if (!plugin) {
    std::fprintf(stderr, "create failed: %s\n", error.c_str());
    return 1;
  }
  if (plugin->Initialize() != vst3::kResultOk) {
    std::fprintf(stderr, "initialize failed\n");
    return 1;
  }
  for (const auto& p : plugin->Parameters())
    std::printf("param: %u \"%s\" units \"%s\" steps %d default %.6f flags %d unit %d\n", p.id,
                vst3::ToUtf8(p.title, 128).c_str(), vst3::ToUtf8(p.units, 128).c_str(), p.stepCount,
                p.defaultNormalizedValue, p.flags, p.unitId);
  for (vst3::BusDirection d : {vst3::kInput, vst3::kOutput})
    for (int i = 0, n = plugin->Component()->getBusCount(vst3::kAudio, d); i < n; ++i) {
      vst3::BusInfo b{};
      plugin->Component()->getBusInfo(vst3::kAudio, d, i, b);
      std::printf("bus: %s %d \"%s\" channels %d type %d flags %u\n", d == vst3::kInput ? "in" : "out", i,
                  vst3::ToUtf8(b.name, 128).c_str(), b.channelCount, b.busType, b.flags);
    }

  plugin->SetBusArrangement(2, 2);
  int sampleSize = wide ? vst3::kSample64 : vst3::kSample32;
  if (plugin->Setup(rate, block, sampleSize) != vst3::kResultOk) {
    std::fprintf(stderr, "setupProcessing refused\n");
    return 1;
  }
  plugin->SetActive(true);
  auto frames = static_cast<size_t>(rate * seconds);
  std::vector<std::vector<float>> in(2, std::vector<float>(frames)), out(2);
  for (size_t i = 0; i < frames; ++i) {
    in[0][i] = static_cast<float>(0.25 * std::sin(6.283185307179586 * 220.0 * static_cast<double>(i) / rate));
    in[1][i] = static_cast<float>(0.25 * std::sin(6.283185307179586 * 330.0 * static_cast<double>(i) / rate));
  }
  if (!plugin->Render(in, out, block, points)) {
    std::fprintf(stderr, "process failed\n");
    return 1;
  }
  double peak = 0, sum = 0;
  bool finite = true;
  for (const auto& ch : out)
    for (float v : ch) {
      finite = finite && std::isfinite(v);
      peak = std::max(peak, static_cast<double>(std::fabs(v)));
      sum += static_cast<double>(v) * v;
    }
  std::printf("render: frames %zu peak %.6f rms %.6f finite %d latency %u\n", frames, peak,
              std::sqrt(sum / static_cast<double>(2 * frames)), finite ? 1 : 0, plugin->Processor()->getLatencySamples());
  plugin->SetActive(false);
  if (!finite) return 1;

  if (state) {
    std::vector<vst3::uint8> saved, again;
    if (!plugin->GetState(saved) || !plugin->SetState(saved) || !plugin->GetState(again)) {
      std::fprintf(stderr, "state round trip failed\n");
      return 1;
    }
    std::printf("state: %zu bytes, round trip %s\n", saved.size(), saved == again ? "identical" : "DIFFERS");
    if (saved != again) return 1;
    if (!stateFile.empty()) {
      FILE* f = std::fopen(stateFile.c_str(), "wb");
      if (!f || std::fwrite(saved.data(), 1, saved.size(), f) != saved.size()) {
        std::fprintf(stderr, "cannot write %s\n", stateFile.c_str());
        if (f) std::fclose(f);
        return 1;
      }
      std::fclose(f);
    }
  }
  plugin.reset();
  module.reset();
  std::printf("vst3-host: ok\n");
  return 0;
}

}  // namespace

// Nothing leaves main as an exception: a failure, out of memory included, is reported and exits 1.
int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("vst3-host: out of memory\n", stderr);
  } catch (const std::exception& e) {
    // Printed as it is: a copy could need the memory that ran out.
    std::fprintf(stderr, "vst3-host: %s\n", e.what());
  } catch (...) {
    std::fputs("vst3-host: an unexpected failure\n", stderr);
  }
  return 1;
}
