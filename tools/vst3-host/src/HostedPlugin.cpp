/*
 * Turns a bundle path into an active plug-in by loading the module, creating and initialising the
 * plug-in, asking for stereo buses, setting up processing and activating it, in that order. The
 * first step that fails ends the call with null. The partly built object is then destroyed, which
 * releases the plug-in before unloading the module. Steps that report their own failure leave
 * their reason in error; the two refusals handled here write a fixed message.
 */
#include <vst3host/HostedPlugin.h>

namespace vst3host {

std::unique_ptr<HostedPlugin> OpenHostedPlugin(const std::string& bundle, double sampleRate, int32 maxBlock,
                                               int32 sampleSize, std::string* error, const std::string& hostName) {
  auto h = std::make_unique<HostedPlugin>();
  h->module = Module::Load(bundle, error);
  if (!h->module) return nullptr;
  h->plugin = Plugin::Create(*h->module, nullptr, error, hostName);
  if (!h->plugin) return nullptr;
  if (h->plugin->Initialize(error) != kResultOk) return nullptr;
  // Two channels per direction: one stereo main bus in and one out.
  if (h->plugin->SetBusArrangement(2, 2) != kResultOk) {
    if (error) *error = "setBusArrangements refused stereo buses";
    return nullptr;
  }
  if (h->plugin->Setup(sampleRate, maxBlock, sampleSize) != kResultOk) {
    if (error) *error = "setupProcessing refused";
    return nullptr;
  }
  if (h->plugin->SetActive(true, error) != kResultOk) return nullptr;
  return h;
}

}  // namespace vst3host
