// A bundle folder named "a\b<extension>" in a temporary folder of the test's own, for the test hosts' check
// that a module binary is named after the bundle's own name: on POSIX a backslash is part of a name, so it is
// one folder and its binary's stem is "a\b"; on Windows it separates, so it is the folder b<extension> inside
// a, and the stem is "b". The bundle is given to the hosts in each spelling a user may type, "." from inside
// it among them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

struct BackslashBundle {
  explicit BackslashBundle(const char* extension)
      : folder(std::filesystem::temp_directory_path() / ("tp-bundle-" + std::to_string(std::random_device{}()))),
        path((folder / (std::string("a\\b") + extension)).string()) {
    std::filesystem::create_directories(std::filesystem::path(path) / "sub");
  }
  ~BackslashBundle() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  BackslashBundle(const BackslashBundle&) = delete;
  BackslashBundle& operator=(const BackslashBundle&) = delete;

  // A way of naming the bundle, from the folder `from` (empty: the test's own current folder), and the
  // folder part of the binary's path the host makes of it: the path given, less trailing separators.
  struct Spelling {
    std::string from, given, folder;
  };
  std::vector<Spelling> Spellings() const {
    std::vector<Spelling> spellings = {
        {"", path, path},
        {"", path + "/", path},
        {"", path + "/.", path + "/."},
        {"", path + "/./", path + "/."},
        {"", path + "/sub/..", path + "/sub/.."},
        {path, ".", "."},
        {path, "./", "."},
        {path + "/sub", "..", ".."},
    };
#ifdef _WIN32
    spellings.push_back({"", path + "\\.", path + "\\."});
    spellings.push_back({path, ".\\", "."});
#endif
    return spellings;
  }

  const std::filesystem::path folder;
  const std::string path;  // the bundle
#ifdef _WIN32
  const std::string stem = "b";
#else
  const std::string stem = "a\\b";
#endif
};

// Makes folder the current one for its lifetime (nothing when empty), then puts the old one back.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::string& folder) : mOld(std::filesystem::current_path()) {
    if (!folder.empty()) std::filesystem::current_path(folder);
  }
  ~CurrentFolder() {
    std::error_code ec;
    std::filesystem::current_path(mOld, ec);
  }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  const std::filesystem::path mOld;
};

// Expects binaryInBundle to find <folder>/Contents/<archFolder>/<stem><suffix> for each spelling of a
// BackslashBundle with the extension.
inline void ExpectBinaryNamedAfterTheBundle(const char* extension, std::string (*binaryInBundle)(const std::string&),
                                            const std::string& archFolder, const std::string& suffix) {
  const BackslashBundle bundle(extension);
  for (const auto& s : bundle.Spellings()) {
    const CurrentFolder in(s.from);
    EXPECT_EQ(binaryInBundle(s.given), s.folder + "/Contents/" + archFolder + "/" + bundle.stem + suffix)
        << s.given << " from '" << s.from << "'";
  }
}
