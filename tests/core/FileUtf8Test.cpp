// The file primitives writers build on: what stands at a path, exclusive temporary files under unguessable
// names, and a commit that renames over a regular file or nothing, never over a link, FIFO, device or folder.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include "FileUtf8.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

namespace fs = std::filesystem;

std::string Utf8(const fs::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

fs::path FromUtf8(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

std::string ReadAll(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << text;
}

// Temporary names come from a fixed list while a test runs, so it can plant things at the names tried.
std::vector<uint64_t> plannedBits;
std::atomic<size_t> plannedNext{0};
uint64_t PlannedBits() {
  const size_t i = plannedNext.fetch_add(1);
  return plannedBits.empty() ? 0 : plannedBits[std::min(i, plannedBits.size() - 1)];
}

class FileUtf8 : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir = fs::temp_directory_path() / ("tp-fileutf8-" + std::to_string(rd()) + "-" + std::to_string(rd()));
    fs::create_directories(dir / "inside");
    fs::create_directories(dir / "outside");
    outside = dir / "outside" / "victim.txt";
    WriteAll(outside, "not yours");
  }
  void TearDown() override {
    fx::SetTemporaryBitsSource(nullptr);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void Plan(std::vector<uint64_t> bits) {
    plannedBits = std::move(bits);
    plannedNext = 0;
    fx::SetTemporaryBitsSource(&PlannedBits);
  }
  // Runs op with a deadline; a FIFO that op waits on is opened from here so op can return, and the test fails.
  template <typename T>
  T WithinDeadline(const std::function<T()>& op, const fs::path& fifo) {
    auto done = std::async(std::launch::async, op);
    if (done.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
#ifndef _WIN32
      const int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK);
      if (fd >= 0) close(fd);
#endif
      ADD_FAILURE() << "waited on " << fifo;
    }
    return done.get();
  }

  fs::path dir;
  fs::path outside;
};

// What may be planted at a name, and how to check afterwards that it is untouched.
struct Planted {
  const char* what;
  std::function<bool(const fs::path&, const fs::path& outside)> plant;
  fx::PathKind kind;
};

std::vector<Planted> Plantable() {
  std::vector<Planted> all = {
      {"a regular file",
       [](const fs::path& at, const fs::path&) {
         WriteAll(at, "someone else's");
         return true;
       },
       fx::PathKind::Regular},
      {"a folder", [](const fs::path& at, const fs::path&) { return fs::create_directory(at); }, fx::PathKind::Folder},
  };
#ifndef _WIN32
  all.push_back({"a link to a file outside",
                 [](const fs::path& at, const fs::path& outside) { return symlink(outside.c_str(), at.c_str()) == 0; },
                 fx::PathKind::Other});
  all.push_back({"a dangling link",
                 [](const fs::path& at, const fs::path& outside) {
                   return symlink((outside.parent_path() / "later").c_str(), at.c_str()) == 0;
                 },
                 fx::PathKind::Other});
  all.push_back({"a FIFO", [](const fs::path& at, const fs::path&) { return mkfifo(at.c_str(), 0600) == 0; },
                 fx::PathKind::Other});
  // Stands for a device node, which only root may make.
  all.push_back({"a link to /dev/null",
                 [](const fs::path& at, const fs::path&) { return symlink("/dev/null", at.c_str()) == 0; },
                 fx::PathKind::Other});
#endif
  return all;
}

// Describes what stands at a path closely enough to see that nothing was replaced or written through.
std::string Describe(const fs::path& at) {
  std::error_code ec;
  const fs::file_status st = fs::symlink_status(at, ec);
  if (ec) return "missing";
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

TEST_F(FileUtf8, PathKindLooksAtTheNameItself) {
  EXPECT_EQ(fx::PathKindUtf8(Utf8(dir / "inside" / "none").c_str()), fx::PathKind::Missing);
  EXPECT_EQ(fx::PathKindUtf8(Utf8(dir / "no-folder" / "none").c_str()), fx::PathKind::Missing);
  EXPECT_EQ(fx::PathKindUtf8(""), fx::PathKind::Missing);
  EXPECT_EQ(fx::PathKindUtf8(Utf8(outside).c_str()), fx::PathKind::Regular);
  for (const Planted& p : Plantable()) {
    const fs::path at = dir / "inside" / "x";
    ASSERT_TRUE(p.plant(at, outside)) << p.what;
    EXPECT_EQ(fx::PathKindUtf8(Utf8(at).c_str()), p.kind) << p.what;
    fs::remove_all(at);
  }
#ifdef _WIN32
  EXPECT_EQ(fx::PathKindUtf8("NUL"), fx::PathKind::Other);
  EXPECT_EQ(fx::PathKindUtf8(Utf8(dir / "inside" / "com1.fxp").c_str()), fx::PathKind::Other);
  EXPECT_EQ(fx::PathKindUtf8("\\\\.\\pipe\\tp-none"), fx::PathKind::Other);
#else
  EXPECT_EQ(fx::PathKindUtf8("/dev/null"), fx::PathKind::Other);
  // A link to a folder is a link, not the folder.
  ASSERT_EQ(symlink((dir / "outside").c_str(), (dir / "inside" / "to-folder").c_str()), 0);
  EXPECT_EQ(fx::PathKindUtf8(Utf8(dir / "inside" / "to-folder").c_str()), fx::PathKind::Other);
#endif
}

TEST_F(FileUtf8, TemporaryIsNewEmptyBesideTheTargetAndUnguessable) {
  const fs::path target = dir / "inside" / u8"Préset ü.fxp";
  std::set<std::string> names;
  for (int i = 0; i < 8; ++i) {
    std::string temp;
    FILE* f = fx::CreateTemporaryBeside(Utf8(target).c_str(), temp);
    ASSERT_NE(f, nullptr) << errno;
    EXPECT_EQ(std::fputs("abc", f) >= 0, true);
    EXPECT_EQ(std::fclose(f), 0);
    const fs::path tp = FromUtf8(temp);
    EXPECT_EQ(tp.parent_path(), target.parent_path());
    EXPECT_EQ(temp.rfind(Utf8(target) + ".tmp-", 0), 0u) << temp;
    EXPECT_TRUE(fx::IsTemporaryName(Utf8(tp.filename()).c_str())) << temp;
    EXPECT_EQ(ReadAll(tp), "abc");
    names.insert(temp);
  }
  EXPECT_EQ(names.size(), 8u);
  EXPECT_FALSE(fs::exists(target));

  std::string temp = "stale";
  errno = 0;
  EXPECT_EQ(fx::CreateTemporaryBeside(Utf8(dir / "no-folder" / "x.fxp").c_str(), temp), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(temp.empty());
  EXPECT_EQ(fx::CreateTemporaryBeside("", temp), nullptr);
}

TEST_F(FileUtf8, TemporaryNeverOpensWhatStandsAtTheName) {
  const fs::path target = dir / "inside" / "preferences.json";
  for (const Planted& p : Plantable()) {
    Plan({1, 2});
    const fs::path first = FromUtf8(fx::TemporaryNameFor(Utf8(target).c_str(), 1));
    ASSERT_TRUE(p.plant(first, outside)) << p.what;
    const std::string before = Describe(first);
    std::string temp;
    FILE* f = WithinDeadline<FILE*>([&] { return fx::CreateTemporaryBeside(Utf8(target).c_str(), temp); }, first);
    ASSERT_NE(f, nullptr) << p.what;
    std::fputs("mine", f);
    std::fclose(f);
    EXPECT_EQ(temp, fx::TemporaryNameFor(Utf8(target).c_str(), 2)) << p.what;
    EXPECT_EQ(ReadAll(FromUtf8(temp)), "mine");
    EXPECT_EQ(Describe(first), before) << p.what;
    EXPECT_EQ(ReadAll(outside), "not yours") << p.what;
    fs::remove_all(first);
    fs::remove(FromUtf8(temp));
  }
}

TEST_F(FileUtf8, TemporaryGivesUpAfterBoundedClashes) {
  Plan({7});
  const fs::path target = dir / "inside" / "bank.fxb";
  const fs::path taken = FromUtf8(fx::TemporaryNameFor(Utf8(target).c_str(), 7));
  WriteAll(taken, "taken");
  std::string temp;
  errno = 0;
  EXPECT_EQ(fx::CreateTemporaryBeside(Utf8(target).c_str(), temp), nullptr);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_GT(plannedNext.load(), 1u);
  EXPECT_LT(plannedNext.load(), 100u);
  EXPECT_EQ(ReadAll(taken), "taken");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "inside"), fs::directory_iterator()), 1);
}

TEST_F(FileUtf8, CommitReplacesOnlyARegularFileOrNothing) {
  const fs::path target = dir / "inside" / "p.fxp";
  auto makeTemp = [&] {
    std::string temp;
    FILE* f = fx::CreateTemporaryBeside(Utf8(target).c_str(), temp);
    EXPECT_NE(f, nullptr);
    if (f) {
      std::fputs("new", f);
      std::fclose(f);
    }
    return temp;
  };
  for (const Planted& p : Plantable()) {
    ASSERT_TRUE(p.plant(target, outside)) << p.what;
    const std::string before = Describe(target);
    const std::string temp = makeTemp();
    int error = 0;  // errno is the worker thread's own
    const bool committed = WithinDeadline<bool>(
        [&] {
          errno = 0;
          const bool ok = fx::CommitTemporaryUtf8(temp.c_str(), Utf8(target).c_str());
          error = errno;
          return ok;
        },
        target);
    if (p.kind == fx::PathKind::Regular) {
      EXPECT_TRUE(committed) << p.what;
      EXPECT_EQ(ReadAll(target), "new");
      EXPECT_FALSE(fs::exists(FromUtf8(temp)));
    } else {
      EXPECT_FALSE(committed) << p.what;
      EXPECT_EQ(error, p.kind == fx::PathKind::Folder ? EISDIR : EEXIST) << p.what;
      EXPECT_EQ(Describe(target), before) << p.what;
      EXPECT_EQ(ReadAll(FromUtf8(temp)), "new") << p.what;  // the caller's to remove
      fs::remove(FromUtf8(temp));
    }
    EXPECT_EQ(ReadAll(outside), "not yours") << p.what;
    fs::remove_all(target);
  }
  // Nothing at the target yet.
  const std::string temp = makeTemp();
  EXPECT_TRUE(fx::CommitTemporaryUtf8(temp.c_str(), Utf8(target).c_str()));
  EXPECT_EQ(ReadAll(target), "new");
}

TEST(TemporaryName, Pattern) {
  EXPECT_EQ(fx::TemporaryNameFor("/a/b.fxp", 0x0123456789abcdefull), "/a/b.fxp.tmp-0123456789abcdef");
  EXPECT_EQ(fx::TemporaryNameFor("c", 1), "c.tmp-0000000000000001");
  const struct {
    const char* name;
    bool temporary;
  } cases[] = {
      {"b.fxp.tmp-0123456789abcdef", true},
      {"preferences.json.tmp-ffffffffffffffff", true},
      {".tmp-0123456789abcdef", false},           // no target name before it
      {"b.fxp.tmp-0123456789ABCDEF", false},      // not the digits written
      {"b.fxp.tmp-0123456789abcde", false},       // one digit short
      {"b.fxp.tmp-0123456789abcdef0", false},     // one too many
      {"b.fxp.tmp-0123456789abcdeg", false},
      {"b.fxp.tmp0123456789abcdef", false},
      {"b.fxp", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(fx::IsTemporaryName(c.name), c.temporary) << c.name;
  EXPECT_FALSE(fx::IsTemporaryName(nullptr));
}

}  // namespace
