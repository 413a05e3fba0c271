// Module binaries that are cut short or are no module for this machine, made from the plug-in's real modules:
// the check every tool runs before loading (loader::ModuleFileIsWhole) refuses each with its reason, and
// vst3-host, aax-host and tarnel-render --bundle given such a bundle exit 1 with that reason, never by a
// signal (the loader mapping a segment past the file's end raised SIGBUS).
#include <elf.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <loader/ModuleFile.h>

#include "../support/CommandRun.h"
#include "../support/Environment.h"
#include "../support/PlantedFiles.h"
#include "../support/ToolInputs.h"

namespace {

namespace fs = std::filesystem;

const char kShort[] = "is cut short";
const char kForeign[] = "is not a module for this machine";

// The binary inside the bundle the build made.
std::string BinaryOf(const std::string& bundle) {
  return bundle + "/Contents/x86_64-linux/" + fs::path(bundle).stem().string() + ".so";
}

// A damaged copy of a module: its bytes, and the reason a tool gives for it.
struct Damaged {
  std::string what;
  std::string bytes;
  const char* reason;
};

// The cuts and patches of module that a half-finished copy, another file or another machine's build give.
std::vector<Damaged> DamagedCopies(const std::string& module) {
  Elf64_Ehdr header;
  std::memcpy(&header, module.data(), sizeof header);
  uint64_t loadEnd = 0;
  for (int i = 0; i < header.e_phnum; ++i) {
    Elf64_Phdr segment;
    std::memcpy(&segment, module.data() + header.e_phoff + i * sizeof segment, sizeof segment);
    if (segment.p_type == PT_LOAD) loadEnd = std::max(loadEnd, segment.p_offset + segment.p_filesz);
  }
  std::string otherClass = module, otherMachine = module, executable = module;
  otherClass[EI_CLASS] = ELFCLASS32;
  const uint16_t arm = EM_AARCH64, exec = ET_EXEC;
  std::memcpy(&otherMachine[offsetof(Elf64_Ehdr, e_machine)], &arm, 2);
  std::memcpy(&executable[offsetof(Elf64_Ehdr, e_type)], &exec, 2);
  return {
      {"cut at 100000 bytes", module.substr(0, 100000), kShort},
      {"cut at 1000000 bytes", module.substr(0, 1000000), kShort},
      {"cut inside the ELF header", module.substr(0, 40), kShort},
      {"cut inside the program headers", module.substr(0, header.e_phoff + sizeof(Elf64_Phdr) + 20), kShort},
      {"cut one byte short of the last loadable segment's end", module.substr(0, loadEnd - 1), kShort},
      {"empty", "", kShort},
      {"a text file", std::string(4096, 'x'), kForeign},
      {"a 32-bit ELF file", otherClass, kForeign},
      {"an ELF file for another machine", otherMachine, kForeign},
      {"an executable", executable, kForeign},
  };
}

class CutModuleTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return planted::Utf8(dir / name); }

  planted::TempFolder folder{"tp-cut-module"};
  const fs::path& dir = folder.path();
};

TEST_F(CutModuleTest, TheCheckRefusesWhatTheLoaderCannotMapWithTheReason) {
  const std::string module = planted::ReadAll(BinaryOf(Env("TP_VST3_BUNDLE")));
  ASSERT_GT(module.size(), 1000000u);
  std::string error;
  EXPECT_TRUE(loader::ModuleFileIsWhole(BinaryOf(Env("TP_VST3_BUNDLE")), error)) << error;
  for (const Damaged& d : DamagedCopies(module)) {
    const std::string path = Path("damaged.so");
    planted::WriteAll(path, d.bytes);
    EXPECT_FALSE(loader::ModuleFileIsWhole(path, error)) << d.what;
    EXPECT_EQ(error.rfind("'" + path + "' " + d.reason, 0), 0u) << d.what << ": " << error;
  }
  // What is no file at all is not read, a FIFO without a writer not waited on.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
  for (const std::string name : {"fifo", "."}) {
    EXPECT_FALSE(loader::ModuleFileIsWhole(Path(name), error)) << name;
    EXPECT_EQ(error, "'" + Path(name) + "' is not a file") << name;
  }
  EXPECT_FALSE(loader::ModuleFileIsWhole(Path("missing.so"), error));
  EXPECT_EQ(error, "cannot open '" + Path("missing.so") + "': " + std::strerror(ENOENT));
}

TEST_F(CutModuleTest, TheToolsRefuseADamagedBundleWithExitOne) {
  const std::string in = Path("in.wav"), out = Path("out.wav");
  WriteMonoSineWav(in, 4410);
  struct Tool {
    const char* name;
    std::string module, bundle, command;  // the module copied from, the bundle made, the command run on it
  };
  const std::string vst3 = Path("T.vst3"), aax = Path("T.aaxplugin");
  const Tool tools[] = {
      {"vst3-host", BinaryOf(Env("TP_VST3_BUNDLE")), vst3, Env("TP_VST3_HOST") + " " + vst3 + " --seconds 0.1"},
      {"aax-host", BinaryOf(Env("TP_AAX_BUNDLE")), aax, Env("TP_AAX_HOST") + " " + aax + " --seconds 0.1 --out " + out},
      {"tarnel-render", BinaryOf(Env("TP_VST3_BUNDLE")), vst3,
       Env("TP_TARNEL_RENDER") + " --in " + in + " --out " + out + " --bundle " + vst3},
  };
  for (const Tool& tool : tools) {
    const std::string module = planted::ReadAll(tool.module);
    ASSERT_GT(module.size(), 1000000u) << tool.name;
    const std::string binary = BinaryOf(tool.bundle);
    fs::create_directories(fs::path(binary).parent_path());
    for (const Damaged& d : DamagedCopies(module)) {
      planted::WriteAll(binary, d.bytes);
      const CommandResult r = RunCommand("exec timeout 300 " + tool.command, Path("stderr.txt"));
      EXPECT_EQ(r.status, 1) << tool.name << ", " << d.what << ": " << r.err;
      EXPECT_NE(r.err.find("'" + binary + "' " + d.reason), std::string::npos) << tool.name << ", " << d.what << ": " << r.err;
      EXPECT_FALSE(fs::exists(out)) << tool.name << ", " << d.what;
    }
  }
}

}  // namespace
