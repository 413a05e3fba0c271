#pragma once
// One call from a bundle path to a plug-in ready to process, for tools that render through a VST 3 module:
//
//   std::string error;
//   auto hosted = vst3host::OpenHostedPlugin("build/TarnelPelvane.vst3", 48000, 512, vst3::kSample64, &error);
//   if (!hosted) { fprintf(stderr, "%s\n", error.c_str()); return 1; }
//   hosted->plugin->Render(in, out, 512, {{4 /*id*/, 0 /*frame*/, 0.75 /*normalized*/}});
//   std::vector<vst3::uint8> state; hosted->plugin->GetState(state);
//
// The module stays loaded as long as the object lives; the plug-in is released first.
#include <memory>
#include <string>

#include <vst3host/Plugin.h>

namespace vst3host {

struct HostedPlugin {
  std::unique_ptr<Module> module;
  std::unique_ptr<Plugin> plugin;
  ~HostedPlugin() {
    plugin.reset();
    module.reset();
  }
};

// Loads the module, creates its first audio effect, initialises it, asks for stereo in and out, sets up
// processing and activates it. Null with the reason on failure.
std::unique_ptr<HostedPlugin> OpenHostedPlugin(const std::string& bundle, double sampleRate, int32 maxBlock,
                                               int32 sampleSize, std::string* error,
                                               const std::string& hostName = "TarnelHost");

}  // namespace vst3host
