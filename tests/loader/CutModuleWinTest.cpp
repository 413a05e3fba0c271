// Windows module binaries cut short or built for another machine, made from the plug-in's real modules:
// vst3-host and aax-host given such a bundle exit 1 with the reason, as Windows' loader refuses the image itself
// (on Linux the tools' own check does; CutModuleTest.cpp).
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/CommandRunWin.h"
#include "../support/Environment.h"
#include "../support/PlantedFiles.h"

namespace {

namespace fs = std::filesystem;

uint32_t At(const std::string& bytes, size_t offset, size_t size) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + offset, size);
  return value;
}

// The cuts and patches of a PE module that a half-finished copy, another file or another machine's build give.
std::vector<std::pair<std::string, std::string>> DamagedCopies(const std::string& module) {
  const size_t pe = At(module, 0x3c, 4), sections = pe + 24 + At(module, pe + 20, 2);
  const size_t count = At(module, pe + 6, 2);
  // The end of the last section the loader maps: debugging sections are discardable and may be cut.
  size_t mappedEnd = 0;
  for (size_t i = 0; i < count; ++i) {
    const size_t header = sections + 40 * i;
    if (!(At(module, header + 36, 4) & IMAGE_SCN_MEM_DISCARDABLE))
      mappedEnd = std::max<size_t>(mappedEnd, At(module, header + 20, 4) + At(module, header + 16, 4));
  }
  std::string arm = module, pe32 = module;
  const uint16_t armMachine = IMAGE_FILE_MACHINE_ARM64, pe32Magic = IMAGE_NT_OPTIONAL_HDR32_MAGIC;
  std::memcpy(&arm[pe + 4], &armMachine, 2);
  std::memcpy(&pe32[pe + 24], &pe32Magic, 2);
  return {
      {"cut at 100000 bytes", module.substr(0, 100000)},
      {"cut at 1000000 bytes", module.substr(0, 1000000)},
      {"cut inside the DOS header", module.substr(0, 30)},
      {"cut inside the file header", module.substr(0, pe + 10)},
      {"cut inside the section table", module.substr(0, sections + 20)},
      {"cut one byte short of the last mapped section's end", module.substr(0, mappedEnd - 1)},
      {"empty", ""},
      {"a text file", std::string(4096, 'x')},
      {"a module for ARM64", arm},
      {"a 32-bit module", pe32},
  };
}

TEST(CutModuleWinTest, TheHostsRefuseADamagedBundleWithExitOne) {
  const planted::TempFolder folder("tp-cut-module");
  const struct {
    const char* name;
    std::string host, module;
    fs::path bundle, binary;  // in the folder of a run, which runs there
    std::wstring options;
  } hosts[] = {
      {"vst3-host", Env("TP_VST3_HOST"), Env("TP_VST3_BUNDLE") + "/Contents/x86_64-win/TarnelPelvane.vst3", "T.vst3",
       "T.vst3/Contents/x86_64-win/T.vst3", L" --seconds 0.1"},
      {"aax-host", Env("TP_AAX_HOST"), Env("TP_AAX_BUNDLE") + "/Contents/x64/TarnelPelvane.aaxplugin", "T.aaxplugin",
       "T.aaxplugin/Contents/x64/T.aaxplugin", L" --seconds 0.1 --out out.wav"},
  };
  int runs = 0;
  for (const auto& host : hosts) {
    const std::string module = planted::ReadAll(host.module);
    ASSERT_GT(module.size(), 1000000u) << host.name << ": " << host.module;
    for (const auto& [what, bytes] : DamagedCopies(module)) {
      // A folder of each run's own: nothing an earlier run's program may still hold is written again.
      const fs::path dir = folder.path() / std::to_string(++runs);
      fs::create_directories((dir / host.binary).parent_path());
      planted::WriteAll(dir / host.binary, bytes);
      const winrun::Ended r =
          winrun::RunCaptured(winrun::CommandLine({fs::path(host.host), dir / host.bundle}) + host.options, dir);
      const std::string& err = r.err;
      EXPECT_EQ(r.status, 1) << host.name << ", " << what << ": " << err;
      EXPECT_NE(err.find("is cut short or is not a module for this machine"), std::string::npos)
          << host.name << ", " << what << ": " << err;
      EXPECT_FALSE(fs::exists(dir / "out.wav")) << host.name << ", " << what;
    }
  }
}

}  // namespace
