// A fresh folder for one output test, and the looks at it that the output tests take.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "../support/PlantedFiles.h"
#include "FileUtf8.h"

// A folder of folders named "dd..." whose path is `length` bytes long.
inline std::filesystem::path DeepFolder(const std::filesystem::path& base, size_t length) {
  std::string deep = base.string();
  while (deep.size() < length) {
    const size_t left = length - deep.size();
    deep += "/" + std::string(left > 250 ? 200 : left - 1, 'd');
  }
  std::filesystem::create_directories(deep);
  return deep;
}

// n times the UTF-8 text s: "\xc3\xa9" ("é") is two bytes, so 120 of them and ".wav" make a name too long for its
// temporary to hold whole (234 bytes at most of a 255-byte name).
inline std::string Times(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Whether a file step renames: over whatever stands at its target (Replace), or only where nothing does (Move).
inline bool Renames(fx::FileStep step) { return step == fx::FileStep::Replace || step == fx::FileStep::Move; }

// Whether a file step moves a run's new output towards its target: a swap, or a rename of its temporary.
inline bool MovesNewOutput(fx::FileStep step, const char* from) {
  return step == fx::FileStep::Exchange || (Renames(step) && std::strstr(from, ".tmp-"));
}

// Whether two files in folder can swap names in one step (fx::ExchangeHeld, with no file-step check set); the
// two go again.
inline bool FolderSwaps(const std::filesystem::path& folder) {
  const std::filesystem::path a = folder / "swap-a", b = folder / "swap-b";
  planted::WriteAll(a, "a");
  planted::WriteAll(b, "b");
  bool swaps = false;
  {
    fx::HeldPath heldA, heldB;
    swaps = heldA.Hold(planted::Utf8(a).c_str()) && heldB.Hold(planted::Utf8(b).c_str()) &&
            fx::ExchangeHeld(heldA, heldB);
  }
  std::filesystem::remove(a);
  std::filesystem::remove(b);
  return swaps;
}

class OutputFolderTest : public ::testing::Test {
 protected:
  void TearDown() override {
    fx::SetTemporaryBitsSource(nullptr);
    fx::SetFileStepCheck(nullptr);
  }

  std::string Path(const char* name) const { return planted::Utf8(dir / name); }
  static std::string Read(const std::string& path) { return planted::ReadAll(planted::FromUtf8(path)); }
  static void Write(const std::string& path, const std::string& text) {
    planted::WriteAll(planted::FromUtf8(path), text);
  }
  // What the folder holds, sorted, as "name name ...".
  std::string Listing() const { return planted::Listing(dir); }
  // Regular files whose names have the temporary pattern.
  int Temporaries() const {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir))
      n += fx::IsTemporaryName(e.path().filename().string().c_str());
    return n;
  }

  planted::TempFolder folder{"tp-output-set"};
  const std::filesystem::path& dir = folder.path();
};
