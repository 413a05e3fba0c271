#pragma once

// A settings folder of the test program's own: instances made in it read and create their preferences
// there, never in the user's. Registered once per program; removed after its last test.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace tp_test {

class PrivateSettings : public ::testing::Environment {
 public:
  // The folder XDG_CONFIG_HOME names while the tests run.
  static std::filesystem::path Folder() {
    return std::filesystem::temp_directory_path() / ("tp-settings-" + std::to_string(getpid()));
  }
  void SetUp() override {
    std::filesystem::create_directories(Folder());
#ifdef _WIN32
    _putenv_s("XDG_CONFIG_HOME", Folder().string().c_str());
#else
    setenv("XDG_CONFIG_HOME", Folder().c_str(), 1);
#endif
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(Folder(), ec);
  }
};

inline const ::testing::Environment* const gPrivateSettings =
    ::testing::AddGlobalTestEnvironment(new PrivateSettings);

}  // namespace tp_test
