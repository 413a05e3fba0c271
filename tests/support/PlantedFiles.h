// What a hostile neighbour may plant where a writer is about to write (a file, a folder, links, a FIFO, a
// device), how to see afterwards that it was neither replaced nor written through, and a deadline for calls
// that must not wait on a FIFO. Header-only: each test executable that writes files includes it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <string>
#include <vector>

#include "FileUtf8.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace planted {

namespace fs = std::filesystem;

inline std::string Utf8(const fs::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

inline fs::path FromUtf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

inline std::string ReadAll(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void WriteAll(const fs::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

// What a folder holds, sorted, as "name name ...".
inline std::string Listing(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(Utf8(e.path().filename()));
  std::sort(names.begin(), names.end());
  std::string s;
  for (const auto& n : names) s += (s.empty() ? "" : " ") + n;
  return s;
}

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
 public:
  explicit TempFolder(const std::string& tag) {
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    path_ = fs::temp_directory_path() / (tag + "-" + std::to_string(pid) + "-" + std::to_string(stamp));
    fs::create_directories(path_);
  }
  ~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// One kind of thing planted at a name. outside is a regular file in another folder, for the links to aim at.
struct Planted {
  const char* what;
  std::function<bool(const fs::path& at, const fs::path& outside)> plant;
  fx::PathKind kind;
};

// Everything that can be planted here: a regular file and a folder everywhere; on POSIX also links (to a
// file outside, dangling), a FIFO and a link to /dev/null, which stands for a device node that only root
// could make.
inline std::vector<Planted> Plantable(bool withRegularFile = true) {
  std::vector<Planted> all;
  if (withRegularFile) {
    all.push_back({"a regular file",
                   [](const fs::path& at, const fs::path&) {
                     WriteAll(at, "someone else's");
                     return true;
                   },
                   fx::PathKind::Regular});
  }
  all.push_back(
      {"a folder", [](const fs::path& at, const fs::path&) { return fs::create_directory(at); }, fx::PathKind::Folder});
#ifndef _WIN32
  all.push_back({"a link to a file outside",
                 [](const fs::path& at, const fs::path& outside) { return symlink(outside.c_str(), at.c_str()) == 0; },
                 fx::PathKind::Other});
  all.push_back({"a dangling link",
                 [](const fs::path& at, const fs::path& outside) {
                   return symlink((outside.parent_path() / "not-yet").c_str(), at.c_str()) == 0;
                 },
                 fx::PathKind::Other});
  all.push_back({"a FIFO", [](const fs::path& at, const fs::path&) { return mkfifo(at.c_str(), 0600) == 0; },
                 fx::PathKind::Other});
  all.push_back({"a link to /dev/null",
                 [](const fs::path& at, const fs::path&) { return symlink("/dev/null", at.c_str()) == 0; },
                 fx::PathKind::Other});
#endif
  return all;
}

// What stands at a path, closely enough to see that nothing was replaced or written through.
inline std::string Describe(const fs::path& at) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(at, ec);
  if (ec || st.type() == fs::file_type::not_found) return "missing";
  switch (st.type()) {
    case fs::file_type::regular:
      return "file:" + ReadAll(at);
    case fs::file_type::directory:
      return "folder:" + std::to_string(std::distance(fs::directory_iterator(at), fs::directory_iterator()));
    case fs::file_type::symlink:
      return "link:" + Utf8(fs::read_symlink(at));
    case fs::file_type::fifo:
      return "fifo";
    default:
      return "other";
  }
}

// Every name in a folder and what stands there, to compare a whole folder before and after.
inline std::vector<std::string> DescribeFolder(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(folder)) out.push_back(Utf8(e.path().filename()) + " " + Describe(e.path()));
  std::sort(out.begin(), out.end());
  return out;
}

// Runs op on another thread and gives it 20 s. A call that waits on the FIFO at fifo is let go by opening
// the FIFO's other end from here, and the test fails.
template <typename T>
T WithinDeadline(const std::function<T()>& op, const fs::path& fifo) {
  auto done = std::async(std::launch::async, op);
  if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
#ifndef _WIN32
    for (int i = 0; i < 2; ++i) {
      const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
      if (fd >= 0) close(fd);
    }
#endif
    ADD_FAILURE() << "waited on " << fifo;
  }
  return done.get();
}

// Sets the time a file (or a link itself) was last written to seconds before now.
inline bool SetWrittenSecondsAgo(const fs::path& at, int64_t seconds) {
#ifdef _WIN32
  // Folders too, which the standard library's call cannot open here.
  const HANDLE h = CreateFileW(at.wstring().c_str(), FILE_WRITE_ATTRIBUTES,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  ULARGE_INTEGER t;
  t.LowPart = now.dwLowDateTime;
  t.HighPart = now.dwHighDateTime;
  t.QuadPart -= uint64_t(seconds * 10000000);  // 100 ns units
  FILETIME written;
  written.dwLowDateTime = t.LowPart;
  written.dwHighDateTime = t.HighPart;
  const bool ok = SetFileTime(h, nullptr, &written, &written) != 0;
  CloseHandle(h);
  return ok;
#else
  timespec times[2];
  clock_gettime(CLOCK_REALTIME, &times[0]);
  times[0].tv_sec -= seconds;
  times[1] = times[0];
  return utimensat(AT_FDCWD, at.c_str(), times, AT_SYMLINK_NOFOLLOW) == 0;
#endif
}

// Makes the temporary names come from a fixed list (the last one repeats), so a test can plant things at the
// names a writer will try. Restores the system random source when it goes.
class PlannedTemporaryNames {
 public:
  explicit PlannedTemporaryNames(std::vector<uint64_t> bits) {
    Bits() = std::move(bits);
    Next() = 0;
    fx::SetTemporaryBitsSource(&Take);
  }
  ~PlannedTemporaryNames() { fx::SetTemporaryBitsSource(nullptr); }
  PlannedTemporaryNames(const PlannedTemporaryNames&) = delete;
  PlannedTemporaryNames& operator=(const PlannedTemporaryNames&) = delete;
  // How many names were asked for.
  size_t Taken() const { return Next(); }

 private:
  static std::vector<uint64_t>& Bits() {
    static std::vector<uint64_t> bits;
    return bits;
  }
  static size_t& Next() {
    static size_t next = 0;
    return next;
  }
  static uint64_t Take() {
    const std::vector<uint64_t>& bits = Bits();
    const size_t i = Next()++;
    return bits.empty() ? 0 : bits[std::min(i, bits.size() - 1)];
  }
};

}  // namespace planted
