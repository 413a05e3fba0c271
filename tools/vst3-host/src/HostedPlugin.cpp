#include <vst3host/HostedPlugin.h>

namespace vst3host {

std::unique_ptr<HostedPlugin> OpenHostedPlugin(const std::string& bundle, double sampleRate, int32 maxBlock,
                                               int32 sampleSize, std::string* error, const std::string& hostName) {
  auto h = std::make_unique<HostedPlugin>();
  h->module = Module::Load(bundle, error);
  if (!h->module) return nullptr;
  h->plugin = Plugin::Create(*h->module, nullptr, error, hostName);
  if (!h->plugin) return nullptr;
  if (h->plugin->Initialize() != kResultOk) {
    if (error) *error = "initialize failed";
    return nullptr;
  }
  h->plugin->SetBusArrangement(2, 2);
  if (h->plugin->Setup(sampleRate, maxBlock, sampleSize) != kResultOk) {
    if (error) *error = "setupProcessing refused";
    return nullptr;
  }
  h->plugin->SetActive(true);
  return h;
}

}  // namespace vst3host
