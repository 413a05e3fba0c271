// Host state streams are outside input: whatever bytes a host hands to setState, the plug-in's module
// must neither crash nor stop saving and processing afterwards, and a state it refuses leaves every
// observable value as it was: the saved state (parameters, learned values, the processor's bypass flag)
// and every parameter the controller shows, the host bypass among them. A state it takes leaves every
// parameter finite and within its range.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include <vst3/MemoryStream.h>
#include <vst3host/HostObjects.h>
#include <vst3host/HostedPlugin.h>

namespace {

constexpr vst3::ParamID kHostBypassId = 0x10000;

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

void ProcessOneBlock(vst3host::Plugin& p, vst3::IParameterChanges* changes) {
  static std::vector<float> l(64, 0.25f), r(64, -0.25f), ol(64), orr(64);
  void* in[2] = {l.data(), r.data()};
  void* out[2] = {ol.data(), orr.data()};
  if (p.ProcessBlock(in, 2, out, 2, 64, changes, nullptr) != vst3::kResultOk) std::abort();
}

std::vector<double> ControllerValues(vst3host::Plugin& p) {
  std::vector<double> values;
  vst3::IEditController* c = p.Controller();
  for (vst3::int32 i = 0, n = c->getParameterCount(); i < n; ++i) {
    vst3::ParameterInfo info{};
    if (c->getParameterInfo(i, info) == vst3::kResultOk) values.push_back(c->getParamNormalized(info.id));
  }
  return values;
}

}  // namespace

// The module is loaded before fuzzing starts, so its coverage counters are known from the first input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Hosted();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vst3host::Plugin& p = *Hosted().plugin;
  // Half of the inputs meet the host bypass on, on the controller and the audio side as a host sets it, so
  // a refusal that moves the bypass shows. The block also shows that the previous input left the module
  // processing.
  const double bypass = size % 2 ? 1.0 : 0.0;
  p.Controller()->setParamNormalized(kHostBypassId, bypass);
  vst3host::ParameterChanges changes(1, 1);
  changes.Add(kHostBypassId, 0, bypass);
  ProcessOneBlock(p, &changes);

  std::vector<vst3::uint8> before;
  if (!p.GetState(before)) std::abort();
  const std::vector<double> valuesBefore = ControllerValues(p);
  auto stream = vst3::Ptr<vst3::MemoryStream>::Adopt(new vst3::MemoryStream(std::vector<vst3::uint8>(data, data + size)));
  const vst3::tresult r = p.Component()->setState(stream.Get());
  std::vector<vst3::uint8> saved;
  if (!p.GetState(saved) || saved.size() < 8) std::abort();
  if (r != vst3::kResultOk && (saved != before || ControllerValues(p) != valuesBefore)) std::abort();  // a refused state changed something
  // An accepted state leaves every parameter the host sees finite and within its range.
  if (r == vst3::kResultOk)
    for (const double v : ControllerValues(p))
      if (!(v >= 0.0 && v <= 1.0)) std::abort();
  return 0;
}
