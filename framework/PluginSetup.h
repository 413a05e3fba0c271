#pragma once

#include <cstdint>

namespace fx {

// The plug-in format a build serves.
enum PluginApi : int {
  kApiVST2 = 0,
  kApiVST3 = 1,
  kApiAU = 2,
  kApiAUv3 = 3,
  kApiAAX = 4,
  kApiAPP = 5,
  kApiWAM = 6,
  kApiWEB = 7,
  kApiCLAP = 8,
};

// The constant record a plug-in class hands to its bases. Neither the API base nor the processing frame
// keeps it: each copies what it needs, so it may live on the plug-in constructor's stack.
struct PluginSetup {
  int32_t nParams = 0;
  int32_t nPresets = 0;
  const char* channelLayouts = "";  // e.g. "1-1 2-2"
  const char* pluginName = "";
  const char* productName = "";
  const char* makerName = "";
  int32_t version = 0;  // major << 16 | minor << 8 | patch
  int32_t uniqueId = 0;
  int32_t makerId = 0;
  int32_t latency = 0;  // samples
  bool midiIn = false;
  bool midiOut = false;
  bool mpe = false;
  bool stateChunks = false;
  int32_t pluginType = 0;  // 0 effect, 1 instrument, 2 MIDI effect
  bool hasUI = false;
  int32_t editorWidth = 0;
  int32_t editorHeight = 0;
  int32_t minWidth = 0;
  int32_t maxWidth = 0;
  int32_t minHeight = 0;
  int32_t maxHeight = 0;
  bool hostResize = false;
  const char* bundleId = nullptr;
  const char* appGroup = nullptr;
};

// Packs a version the way PluginSetup::version and the host version hold it.
constexpr int32_t PackVersion(int major, int minor, int patch) {
  return int32_t((uint32_t(major & 0xFFFF) << 16) | (uint32_t(minor & 0xFF) << 8) | uint32_t(patch & 0xFF));
}

// A four-character code as the big-endian number the hosts read it as ('ravO' -> 0x7261764F).
constexpr int32_t FourCC(const char (&c)[5]) {
  return int32_t((uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
                 uint32_t(uint8_t(c[3])));
}

}  // namespace fx
