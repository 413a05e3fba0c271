// A bundle folder named "a\b<extension>" in a temporary folder of the test's own, for the test hosts' check
// that a module binary is named after the bundle's last path component: on POSIX a backslash is part of a
// name, so it is one folder and its binary's stem is "a\b"; on Windows it separates, so it is the folder
// b<extension> inside a, and the stem is "b".
#pragma once

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

struct BackslashBundle {
  explicit BackslashBundle(const char* extension)
      : folder(std::filesystem::temp_directory_path() / ("tp-bundle-" + std::to_string(std::random_device{}()))),
        path((folder / (std::string("a\\b") + extension)).string()) {
    std::filesystem::create_directories(path);
  }
  ~BackslashBundle() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  BackslashBundle(const BackslashBundle&) = delete;
  BackslashBundle& operator=(const BackslashBundle&) = delete;

  const std::filesystem::path folder;
  const std::string path;  // the bundle
#ifdef _WIN32
  const std::string stem = "b";
#else
  const std::string stem = "a\\b";
#endif
};
