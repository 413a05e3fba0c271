#include <loader/BundleBinary.h>

#include <filesystem>
#include <system_error>

#include "FileUtf8.h"

namespace loader {

namespace {

namespace fs = std::filesystem;

fs::path FromUtf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

std::string Utf8(const fs::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace

std::string BinaryInBundle(const std::string& path, const std::string& extension, const std::string& archFolder,
                           const std::string& suffix) {
  std::error_code ec;
  if (!fs::is_directory(FromUtf8(path), ec)) return path;
  std::string folder = path;
  while (folder.size() > 1 && fx::FinalNameStart(folder.c_str()) == folder.size()) folder.pop_back();
  std::string name = fx::FinalNameOfPath(folder.c_str());
  // The name the system gives the folder it opens: on Windows that of the full path (absolute is
  // GetFullPathNameW there), as "C:x" and "C:." name folders of drive C's current one and a trailing dot is no
  // part of a name; on POSIX absolute only puts the current folder in front of the path's own final name.
  const fs::path full = fs::absolute(FromUtf8(folder), ec);
  if (!ec && full.has_filename()) name = Utf8(full.filename());
  if (name == "." || name == "..") {
    const fs::path real = fs::canonical(FromUtf8(folder), ec);
    if (!ec) name = Utf8(real.filename());
  }
  if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
    name.resize(name.size() - extension.size());
  return folder + "/Contents/" + archFolder + "/" + name + suffix;
}

}  // namespace loader
