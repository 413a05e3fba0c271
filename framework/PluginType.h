#pragma once

namespace fx {

// The kind of plug-in a setup record declares; hosts are told it through the bindings.
enum PluginType : int {
  kPluginEffect = 0,
  kPluginInstrument = 1,
  kPluginMidiEffect = 2,
};

}  // namespace fx
