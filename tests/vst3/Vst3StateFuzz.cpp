// Host state streams are outside input: whatever bytes a host hands to setState, the plug-in's module
// must neither crash nor stop saving and processing afterwards.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <vst3/MemoryStream.h>
#include <vst3host/HostedPlugin.h>

namespace {

vst3host::HostedPlugin& Hosted() {
  static std::unique_ptr<vst3host::HostedPlugin> hosted = [] {
    const char* bundle = std::getenv("TP_TARNEL_BUNDLE");
    std::string error;
    auto h = vst3host::OpenHostedPlugin(bundle ? bundle : "TarnelPelvane.vst3", 48000, 64, vst3::kSample32, &error);
    if (!h) {
      std::fprintf(stderr, "cannot open the module: %s\n", error.c_str());
      std::abort();
    }
    return h;
  }();
  return *hosted;
}

}  // namespace

// The module is loaded before fuzzing starts, so its coverage counters are known from the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Hosted();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vst3host::Plugin& p = *Hosted().plugin;
  auto stream = vst3::Ptr<vst3::MemoryStream>::Adopt(new vst3::MemoryStream(std::vector<vst3::uint8>(data, data + size)));
  p.Component()->setState(stream.Get());
  std::vector<vst3::uint8> saved;
  if (!p.GetState(saved) || saved.size() < 8) std::abort();
  static std::vector<float> l(64, 0.25f), r(64, -0.25f), ol(64), orr(64);
  void* in[2] = {l.data(), r.data()};
  void* out[2] = {ol.data(), orr.data()};
  if (p.ProcessBlock(in, 2, out, 2, 64, nullptr, nullptr) != vst3::kResultOk) std::abort();
  return 0;
}
