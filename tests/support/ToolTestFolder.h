// The folder a tool test program works in: fresh, under the system's temporary folder, and removed after the
// program's last test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

// A new empty folder named prefix followed by a random number.
inline std::filesystem::path FreshToolTestFolder(const std::string& prefix) {
  const auto dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(std::random_device{}()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

// Removes what folder() names after the last test; registered once per program with
// ::testing::AddGlobalTestEnvironment.
class ToolTestFolderRemoval : public ::testing::Environment {
 public:
  explicit ToolTestFolderRemoval(std::filesystem::path (*folder)()) : mFolder(folder) {}
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(mFolder(), ec);
  }

 private:
  std::filesystem::path (*mFolder)();
};
