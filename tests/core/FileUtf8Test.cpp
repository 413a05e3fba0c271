// The file primitives writers build on: what stands at a path, exclusive temporary files under unguessable
// names, moves and swaps of names onto a regular file (or nothing), the replacing write built on them, the listing
// of regular files and the removal of stale temporaries.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "../support/PlantedFiles.h"
#include "../support/StaleLookAlikes.h"
#include "FileUtf8.h"
#ifdef _WIN32
#include "WideFromUtf8.h"
#endif

namespace {

namespace fs = std::filesystem;
using planted::Describe;
using planted::DescribeFolder;
using planted::FromUtf8;
using planted::Plantable;
using planted::Planted;
using planted::PlannedTemporaryNames;
using planted::ReadAll;
using planted::Utf8;
using planted::WithinDeadline;
using planted::WriteAll;

class FileUtf8 : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(inside);
    fs::create_directories(outside.parent_path());
    WriteAll(outside, "not yours");
  }
  std::string Temp(const fs::path& target, uint64_t bits) { return fx::TemporaryNameFor(Utf8(target).c_str(), bits); }

  planted::TempFolder root{"tp-fileutf8"};
  fs::path inside = root.path() / "inside";
  fs::path outside = root.path() / "outside" / "victim.txt";
};

TEST_F(FileUtf8, PathKindLooksAtTheNameItself) {
  EXPECT_EQ(fx::PathKindUtf8(Utf8(inside / "none").c_str()), fx::PathKind::Missing);
  EXPECT_EQ(fx::PathKindUtf8(Utf8(root.path() / "no-folder" / "none").c_str()), fx::PathKind::Missing);
  EXPECT_EQ(fx::PathKindUtf8(""), fx::PathKind::Missing);
  for (const Planted& p : Plantable()) {
    const fs::path at = inside / "x";
    ASSERT_TRUE(p.plant(at, outside)) << p.what;
    EXPECT_EQ(fx::PathKindUtf8(Utf8(at).c_str()), p.kind) << p.what;
    fs::remove_all(at);
  }
#ifdef _WIN32
  EXPECT_EQ(fx::PathKindUtf8("NUL"), fx::PathKind::Other);
  EXPECT_EQ(fx::PathKindUtf8(Utf8(inside / "com1.fxp").c_str()), fx::PathKind::Other);
  EXPECT_EQ(fx::PathKindUtf8("\\\\.\\pipe\\tp-none"), fx::PathKind::Other);
#else
  EXPECT_EQ(fx::PathKindUtf8("/dev/null"), fx::PathKind::Other);
  // A link to a folder is a link, not the folder.
  ASSERT_EQ(symlink(outside.parent_path().c_str(), (inside / "to-folder").c_str()), 0);
  EXPECT_EQ(fx::PathKindUtf8(Utf8(inside / "to-folder").c_str()), fx::PathKind::Other);
#endif
}

TEST_F(FileUtf8, TemporaryIsNewEmptyBesideTheTargetAndUnguessable) {
  const fs::path target = inside / u8"Préset ü.fxp";
  std::set<std::string> names;
  for (int i = 0; i < 8; ++i) {
    std::string temp;
    FILE* f = fx::CreateTemporaryBeside(Utf8(target).c_str(), temp);
    ASSERT_NE(f, nullptr) << errno;
    EXPECT_GE(std::fputs("abc", f), 0);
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
  EXPECT_EQ(fx::CreateTemporaryBeside(Utf8(root.path() / "no-folder" / "x.fxp").c_str(), temp), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(temp.empty());
  EXPECT_EQ(fx::CreateTemporaryBeside("", temp), nullptr);
}

TEST_F(FileUtf8, TemporaryNeverOpensWhatStandsAtTheName) {
  const fs::path target = inside / "preferences.json";
  for (const Planted& p : Plantable()) {
    PlannedTemporaryNames names({1, 2});
    const fs::path first = FromUtf8(Temp(target, 1));
    ASSERT_TRUE(p.plant(first, outside)) << p.what;
    const std::string before = Describe(first);
    std::string temp;
    FILE* f = WithinDeadline<FILE*>([&] { return fx::CreateTemporaryBeside(Utf8(target).c_str(), temp); }, first);
    ASSERT_NE(f, nullptr) << p.what;
    std::fputs("mine", f);
    std::fclose(f);
    EXPECT_EQ(temp, Temp(target, 2)) << p.what;
    EXPECT_EQ(ReadAll(FromUtf8(temp)), "mine");
    EXPECT_EQ(Describe(first), before) << p.what;
    EXPECT_EQ(ReadAll(outside), "not yours") << p.what;
    fs::remove_all(first);
    fs::remove(FromUtf8(temp));
  }
}

TEST_F(FileUtf8, TemporaryGivesUpAfterBoundedClashes) {
  PlannedTemporaryNames names({7});
  const fs::path target = inside / "bank.fxb";
  const fs::path taken = FromUtf8(Temp(target, 7));
  WriteAll(taken, "taken");
  std::string temp;
  errno = 0;
  EXPECT_EQ(fx::CreateTemporaryBeside(Utf8(target).c_str(), temp), nullptr);
  EXPECT_EQ(errno, EEXIST);
  EXPECT_GT(names.Taken(), 1u);
  EXPECT_LT(names.Taken(), 100u);
  EXPECT_EQ(ReadAll(taken), "taken");
  EXPECT_EQ(std::distance(fs::directory_iterator(inside), fs::directory_iterator()), 1);
}

// A second name keeps the old file while a new one takes the target's place; it is made only where nothing
// stands, like a temporary, under a pattern of its own that no sweep takes for a temporary.
TEST_F(FileUtf8, LinkKeepsTheOldFileUnderAKeptName) {
  const fs::path target = inside / "state.bin";
  for (const Planted& p : Plantable()) {
    PlannedTemporaryNames names({1, 2, 3});
    WriteAll(target, "old");
    const fs::path first = FromUtf8(fx::KeptNameFor(Utf8(target).c_str(), 1));
    ASSERT_TRUE(p.plant(first, outside)) << p.what;
    const std::string before = Describe(first);
    std::string kept;
    ASSERT_TRUE(fx::LinkKeptBeside(Utf8(target).c_str(), kept)) << p.what << ": " << std::strerror(errno);
    EXPECT_EQ(kept, fx::KeptNameFor(Utf8(target).c_str(), 2)) << p.what;
    EXPECT_TRUE(fx::IsKeptName(Utf8(FromUtf8(kept).filename()).c_str())) << kept;
    EXPECT_FALSE(fx::IsTemporaryName(Utf8(FromUtf8(kept).filename()).c_str())) << kept;
    EXPECT_EQ(Describe(first), before) << p.what;
    EXPECT_EQ(ReadAll(outside), "not yours") << p.what;
    std::string temp;
    FILE* f = fx::CreateTemporaryBeside(Utf8(target).c_str(), temp);
    ASSERT_NE(f, nullptr);
    std::fputs("new", f);
    std::fclose(f);
    fs::rename(FromUtf8(temp), target);
    // However old, a kept file is nobody's leftover: it may hold the only copy of the old content.
    ASSERT_TRUE(planted::SetWrittenSecondsAgo(FromUtf8(kept), 72 * 60 * 60));
    fx::RemoveStaleTemporariesOf(Utf8(target).c_str(), 0);
    EXPECT_EQ(ReadAll(FromUtf8(kept)), "old") << p.what;
    EXPECT_EQ(ReadAll(target), "new") << p.what;
    for (const auto& e : fs::directory_iterator(inside)) fs::remove_all(e.path());
  }
  std::string kept = "left over";
  errno = 0;
  EXPECT_FALSE(fx::LinkKeptBeside(Utf8(target).c_str(), kept));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_TRUE(kept.empty());
}

// A finished file is moved onto a regular file or nothing, or swapped with a regular file: a folder, link,
// FIFO or device at the target is refused without being opened and stays as it was. A swap leaves the old
// file under the finished file's name; where the system cannot swap (ENOTSUP) nothing changes.
TEST_F(FileUtf8, MovesAndSwapsTakeOnlyARegularFile) {
  const fs::path target = inside / "p.fxp";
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
  // Moved or swapped; errno into error.
  auto move = [](const std::string& from, const std::string& to, bool swap, int& error) {
    fx::HeldPath heldFrom, heldTo;
    if (!heldFrom.Hold(from.c_str()) || !heldTo.Hold(to.c_str())) return false;
    errno = 0;
    const bool ok = swap ? fx::ExchangeHeld(heldFrom, heldTo) : fx::MoveHeld(heldFrom, heldTo, false);
    error = errno;
    return ok;
  };
  for (const Planted& p : Plantable()) {
    for (const bool swap : {false, true}) {
      const std::string what = std::string(p.what) + (swap ? ", swapped" : ", moved");
      ASSERT_TRUE(p.plant(target, outside)) << what;
      const std::string before = Describe(target);
      const std::string temp = makeTemp();
      int error = 0;  // errno is the worker thread's own
      const bool done = WithinDeadline<bool>([&] { return move(temp, Utf8(target), swap, error); }, target);
      if (p.kind == fx::PathKind::Regular && !(swap && !done && error == ENOTSUP)) {
        EXPECT_TRUE(done) << what << ": " << std::strerror(error);
        EXPECT_EQ(ReadAll(target), "new") << what;
        EXPECT_EQ(Describe(FromUtf8(temp)), swap ? before : "missing") << what;
      } else {
        EXPECT_FALSE(done) << what;
        if (p.kind != fx::PathKind::Regular && !(swap && error == ENOTSUP)) {
          EXPECT_EQ(error, p.kind == fx::PathKind::Folder ? EISDIR : EEXIST) << what;
        }
        EXPECT_EQ(Describe(target), before) << what;
        EXPECT_EQ(ReadAll(FromUtf8(temp)), "new") << what;  // the caller's to remove
      }
      fs::remove(FromUtf8(temp));
      EXPECT_EQ(ReadAll(outside), "not yours") << what;
      fs::remove_all(target);
    }
  }
  // Nothing at the target yet: made by a move, refused by a swap.
  const std::string temp = makeTemp();
  int error = 0;
  EXPECT_FALSE(move(temp, Utf8(target), true, error));
  EXPECT_TRUE(error == ENOENT || error == ENOTSUP) << std::strerror(error);
  EXPECT_TRUE(move(temp, Utf8(target), false, error)) << std::strerror(error);
  EXPECT_EQ(ReadAll(target), "new");
}

// The replacing write, with each kind of thing planted at its target and at the first temporary name: what
// is not a regular file at the target is refused without being opened, and the folder holds afterwards
// exactly what it held (plus the new file where the write was allowed).
TEST_F(FileUtf8, ReplacingWriteRefusesWhatIsNotARegularFile) {
  const fs::path target = inside / "p.fxp";
  for (const Planted& p : Plantable()) {
    for (const bool atTemporary : {false, true}) {
      const std::string where = std::string(p.what) + (atTemporary ? " at the temporary name" : " at the target");
      PlannedTemporaryNames names({1, 2});
      const fs::path at = atTemporary ? FromUtf8(Temp(target, 1)) : target;
      if (atTemporary) WriteAll(target, "old preset");
      ASSERT_TRUE(p.plant(at, outside)) << where;
      const std::vector<std::string> before = DescribeFolder(inside);
      const std::string atBefore = Describe(at);
      int error = 0;
      const bool written = WithinDeadline<bool>(
          [&] {
            const bool ok = fx::WriteFileReplacing(Utf8(target).c_str(), "new preset", 10);
            error = errno;
            return ok;
          },
          at);
      const bool allowed = atTemporary || p.kind == fx::PathKind::Regular;
      EXPECT_EQ(written, allowed) << where;
      if (allowed) {
        EXPECT_EQ(ReadAll(target), "new preset") << where;
        if (atTemporary) {
          EXPECT_EQ(Describe(at), atBefore) << where;
        }
        EXPECT_EQ(DescribeFolder(inside).size(), before.size()) << where << ": no temporary is left";
      } else {
        EXPECT_EQ(error, p.kind == fx::PathKind::Folder ? EISDIR : EEXIST) << where;
        EXPECT_EQ(DescribeFolder(inside), before) << where;
        EXPECT_EQ(names.Taken(), 0u) << where << ": refused before any temporary was made";
      }
      EXPECT_EQ(ReadAll(outside), "not yours") << where;
      for (const auto& e : fs::directory_iterator(inside)) fs::remove_all(e.path());
    }
  }
  errno = 0;
  EXPECT_FALSE(fx::WriteFileReplacing(Utf8(root.path() / "no-folder" / "p.fxp").c_str(), "x", 1));
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(fx::WriteFileReplacing("", "x", 1));
}

TEST_F(FileUtf8, ListsRegularFilesOnly) {
  WriteAll(inside / "a.fxp", "a");
  WriteAll(inside / "b.FXP", "b");
  WriteAll(inside / ".fxp", "");
  int n = 0;
  for (const Planted& p : Plantable(false)) {
    ASSERT_TRUE(p.plant(inside / ("planted" + std::to_string(n++) + ".fxp"), outside)) << p.what;
  }
  std::vector<std::string> names = {"left over"};
  ASSERT_TRUE(fx::ListRegularFilesUtf8(Utf8(inside).c_str(), names));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".fxp", "a.fxp", "b.FXP"}));
  EXPECT_FALSE(fx::ListRegularFilesUtf8(Utf8(inside / "missing").c_str(), names));
  EXPECT_TRUE(names.empty());
}

// What a writer killed mid-save left of a target goes when that target is next written: its own temporaries
// an hour old or more, shortened names of long targets included. Every other file stays, however much it
// looks like a temporary and however old it is: the folder is the user's.
TEST_F(FileUtf8, OnlyTheTargetsOwnStaleTemporariesAreRemoved) {
#ifdef _WIN32
  const bool caseBlind = true;  // "Y.WAV" is the file "y.wav" there, and its temporaries are y.wav's
  // Longer than the temporaries leave room for in UTF-16 units, as Windows counts, and in bytes, as the file
  // system beneath wine counts.
  const std::string longName(255, 'x');
#else
  const bool caseBlind = false;
  const std::string longName = "x" + [] { std::string n; for (int i = 0; i < 127; ++i) n += "\xc3\xa9"; return n; }();
#endif
  struct Named {
    std::string name;  // in the target's folder
    bool own;          // a temporary of y.wav, removed once stale
  };
  std::vector<Named> names = {
      {"y.wav.tmp-0123456789abcdef", true},
      {"Y.WAV.tmp-a1b2c3d4e5f60718", caseBlind},
      {Utf8(FromUtf8(Temp(inside / FromUtf8(longName), 0x5555)).filename()), false},  // a long name's, shortened
  };
  for (const std::string& n : planted::StaleLookAlikesOf("y.wav")) names.push_back({n, false});
  const int64_t stale = fx::kStaleTemporarySeconds;
  for (const int64_t age : planted::StaleLookAlikeAges()) {
    const fs::path folder = inside / ("aged-" + std::to_string(age));
    fs::create_directories(folder);
    for (const auto& n : names) {
      WriteAll(folder / FromUtf8(n.name), "someone's");
      ASSERT_TRUE(planted::SetWrittenSecondsAgo(folder / FromUtf8(n.name), age)) << n.name;
    }
    ASSERT_TRUE(fx::WriteFileReplacing(Utf8(folder / "y.wav").c_str(), "new", 3)) << std::strerror(errno);
    for (const auto& n : names) {
      EXPECT_EQ(fs::exists(folder / FromUtf8(n.name)), !(n.own && age >= stale)) << n.name << ", " << age << " s old";
    }
    EXPECT_EQ(ReadAll(folder / "y.wav"), "new");
    // The long name's own temporary goes when it is written, and only then.
    const fs::path longTemp = FromUtf8(Temp(folder / FromUtf8(longName), 0x5555));
    ASSERT_TRUE(fx::WriteFileReplacing(Utf8(folder / FromUtf8(longName)).c_str(), "long", 4)) << std::strerror(errno);
    EXPECT_EQ(fs::exists(longTemp), age < stale) << age << " s old";
  }

  // Of its own names, what may still be in the making stays, and so does anything that is no regular file.
  const fs::path target = inside / "preferences.json";
  const fs::path old = FromUtf8(Temp(target, 0x1111));
  const fs::path fresh = FromUtf8(Temp(target, 0x3333));
  const fs::path future = FromUtf8(Temp(target, 0x4444));
  for (const fs::path& f : {old, fresh, future}) WriteAll(f, "partial");
  ASSERT_TRUE(planted::SetWrittenSecondsAgo(old, stale + 5));
  ASSERT_TRUE(planted::SetWrittenSecondsAgo(fresh, stale - 60));
  ASSERT_TRUE(planted::SetWrittenSecondsAgo(future, -stale));
  std::vector<fs::path> kept = {fresh, future};
  for (const Planted& p : Plantable(false)) {
    const fs::path at = FromUtf8(Temp(target, std::hash<std::string>()(p.what)));
    ASSERT_TRUE(p.plant(at, outside)) << p.what;
    ASSERT_TRUE(planted::SetWrittenSecondsAgo(at, 10 * stale)) << p.what;
    kept.push_back(at);
  }
  std::vector<std::string> keptBefore;
  for (const fs::path& k : kept) keptBefore.push_back(Describe(k));
  ASSERT_TRUE(WithinDeadline<bool>([&] { return fx::WriteFileReplacing(Utf8(target).c_str(), "{}", 2); }, target));
  EXPECT_FALSE(fs::exists(old));
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(Describe(kept[i]), keptBefore[i]) << kept[i];
  EXPECT_EQ(ReadAll(target), "{}");
  EXPECT_EQ(ReadAll(outside), "not yours");
}

#ifdef _WIN32
// Device names are there in every folder: never created, replaced or written into.
TEST_F(FileUtf8, DeviceNamesAreNeverWritten) {
  for (const char* name : {"NUL", "con.fxp", "COM1.json"}) {
    const std::string path = Utf8(inside / name);
    errno = 0;
    EXPECT_EQ(fx::CreateNewFileUtf8(path.c_str()), nullptr) << name;
    EXPECT_EQ(errno, EEXIST) << name;
    EXPECT_FALSE(fx::WriteFileReplacing(path.c_str(), "x", 1)) << name;
  }
  EXPECT_TRUE(fs::is_empty(inside));
}
#endif

// A temporary still open for writing is never removed, however long ago it was last written (a long render
// writes its state only at the end): its writer is alive. Closed, it goes.
TEST_F(FileUtf8, OpenTemporaryIsNeverRemovedAsStale) {
  std::string temp;
  FILE* f = fx::CreateTemporaryBeside(Utf8(inside / "p.fxp").c_str(), temp);
  ASSERT_NE(f, nullptr);
  ASSERT_TRUE(planted::SetWrittenSecondsAgo(FromUtf8(temp), 2 * fx::kStaleTemporarySeconds));
  fx::RemoveStaleTemporariesOf(Utf8(inside / "p.fxp").c_str());
  EXPECT_TRUE(fs::exists(FromUtf8(temp)));
  std::fclose(f);
  fx::RemoveStaleTemporariesOf(Utf8(inside / "p.fxp").c_str());
  EXPECT_FALSE(fs::exists(FromUtf8(temp)));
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
      {".tmp-0123456789abcdef", false},        // no target name before it
      {"b.fxp.tmp-0123456789ABCDEF", false},   // not the digits written
      {"b.fxp.tmp-0123456789abcde", false},    // one digit short
      {"b.fxp.tmp-0123456789abcdef0", false},  // one too many
      {"b.fxp.tmp-0123456789abcdeg", false},
      {"b.fxp.tmp0123456789abcdef", false},
      {"preferences.json.tmp1234-0", false},
      {"b.fxp", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(fx::IsTemporaryName(c.name), c.temporary) << c.name;
  EXPECT_FALSE(fx::IsTemporaryName(nullptr));
}

// One rule says where a path's final name begins, and so where its folder ends: POSIX splits at '/' only, a
// backslash being a byte of a name there; Windows at '/' and '\\'.
TEST(PathSplit, FinalNameFolderAndName) {
  const std::string longName(255, 'n'), e = "\xc3\xa9", u = "\xc3\xbc";  // "é", "ü"
  const struct {
    std::string path;
    size_t posixStart;
    std::string posixFolder;
    size_t windowsStart;
    std::string windowsFolder;
  } cases[] = {
      {"b.wav", 0, ".", 0, "."},  // a bare name
      {"", 0, ".", 0, "."},
      {"a/b.wav", 2, "a", 2, "a"},
      {"/b.wav", 1, "/", 1, "/"},  // in the root
      {"/", 1, "/", 1, "/"},
      {"a/b/", 4, "a/b", 4, "a/b"},  // a trailing separator: no final name
      {"a//b", 3, "a/", 3, "a/"},
      {"a\\b.wav", 0, ".", 2, "a"},
      {"\\b.wav", 0, ".", 1, "\\"},
      {"a/b\\", 2, "a", 4, "a/b"},
      {"a\\b/c", 4, "a\\b", 4, "a\\b"},
      {"C:\\x.wav", 0, ".", 3, "C:\\"},  // the root of a drive, not its working folder
      {"C:x.wav", 0, ".", 0, "."},
      {"..", 0, ".", 0, "."},  // all dots: a name like any other
      {"a/...", 2, "a", 2, "a"},
      {"../..", 3, "..", 3, ".."},
      {"dir/" + longName, 4, "dir", 4, "dir"},
      {e + "/" + u + ".wav", 3, e, 3, e},  // several bytes a character
      {e + "\\" + u + ".wav", 0, ".", 3, e},
  };
  for (const auto& c : cases) {
#ifdef _WIN32
    const size_t start = c.windowsStart;
    const std::string& folder = c.windowsFolder;
#else
    const size_t start = c.posixStart;
    const std::string& folder = c.posixFolder;
#endif
    EXPECT_EQ(fx::FinalNameStart(c.path.c_str()), start) << c.path;
    EXPECT_EQ(fx::FolderOfPath(c.path.c_str()), folder) << c.path;
    EXPECT_EQ(fx::FinalNameOfPath(c.path.c_str()), c.path.substr(start)) << c.path;
  }
  EXPECT_EQ(fx::FinalNameStart(nullptr), 0u);
}

// A name the file system takes, up to its limit, has a temporary name it takes too: only the start of the
// target's name, cut between characters, still of the temporaries' pattern. The limit counts what the file
// system counts: 255 bytes on POSIX (234 left for the target's name), 255 UTF-16 units on Windows. A name
// that is no UTF-8 (a name is bytes on POSIX) is cut by bytes, never inside a well-formed character in it;
// on Windows each broken sequence in it counts as the one U+FFFD it becomes.
TEST_F(FileUtf8, LongTargetNamesLendTheirTemporariesOnlyTheirStart) {
  auto times = [](const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  };
  const std::string e = "\xc3\xa9";              // two bytes in UTF-8, one unit in UTF-16
  const std::string note = "\xf0\x9f\x8e\xb5";  // four bytes in UTF-8, two units (a pair) in UTF-16
  const std::string stray = "\xa9";              // a continuation byte with no lead: no UTF-8
  const struct {
    std::string name;
    size_t posixKept, windowsKept;  // bytes of the name in the temporary's
    bool utf8 = true;
  } cases[] = {
      {std::string(234, 'a'), 234, 234},
      {std::string(235, 'a'), 234, 234},
      {std::string(255, 'a'), 234, 234},
      {times(e, 117), 234, 234},
      {"x" + times(e, 127), 233, 255},       // POSIX cuts before the character the limit falls inside
      {times(e, 200) + ".wav", 234, 404},    // 204 units: whole on Windows
      {times(e, 240), 234, 468},
      {"x" + times(note, 117), 233, 465},    // Windows never cuts inside a pair
      {times(stray, 234), 234, 234, false},  // fits whole
      {times(stray, 235), 234, 234, false},
      {"a" + times(stray, 245) + ".wav", 234, 234, false},
      {e + times(stray, 240), 234, 235, false},  // stray bytes after a character are not part of it
      {times("\xff", 255), 234, 234, false},
      {times(stray, 233) + e + "x", 233, 235, false},  // a character across the limit stays whole
      {times(stray, 232) + note + "x", 232, 236, false},
      {std::string(233, 'x') + "\xe2\x82" + "yy", 234, 235, false},  // the start of a character cut off
  };
  const std::string folder = Utf8(inside) + "/";
  for (const auto& c : cases) {
#ifdef _WIN32
    const size_t kept = c.windowsKept;
#else
    const size_t kept = c.posixKept;
#endif
    const std::string target = folder + c.name;
    const std::string name = fx::FinalNameOfPath(fx::TemporaryNameFor(target.c_str(), 0x0123456789abcdefull).c_str());
    EXPECT_EQ(name, c.name.substr(0, kept) + ".tmp-0123456789abcdef") << c.name.size();
    EXPECT_TRUE(fx::IsTemporaryName(name.c_str())) << c.name.size();
#ifdef _WIN32
    EXPECT_LE(fx::WideFromUtf8(name.c_str()).GetLength(), 255) << c.name.size();
    // Names that are no UTF-8 would be made of U+FFFD there.
    if (!c.utf8) continue;
#else
    EXPECT_LE(name.size(), 255u) << c.name.size();
#endif
    // Names of more than 255 bytes are not made: POSIX takes none, and neither does the file system beneath
    // wine, which counts bytes, not the units Windows counts.
    if (name.size() > 255 || c.name.size() > 255) continue;
    std::string made;
    FILE* f = fx::CreateTemporaryBeside(target.c_str(), made);
    ASSERT_NE(f, nullptr) << c.name.size() << ": " << std::strerror(errno);
    std::fclose(f);
    EXPECT_EQ(fx::FinalNameOfPath(made.c_str()).size(), name.size()) << c.name.size();
    ASSERT_TRUE(fx::WriteFileReplacing(target.c_str(), "x", 1)) << c.name.size() << ": " << std::strerror(errno);
    std::vector<uint8_t> written;
    EXPECT_TRUE(fx::ReadWholeFile(target.c_str(), 16, written)) << c.name.size();
    EXPECT_EQ(written, std::vector<uint8_t>{'x'}) << c.name.size();
  }
}

#ifndef _WIN32
// A backslash is a byte of a name here: "a\b.wav" is a file of the folder itself. Its temporaries are made
// and swept beside it, and those of "b.wav" in a folder "a" are someone else's; its whole name counts
// against the limit.
TEST_F(FileUtf8, ABackslashIsPartOfTheName) {
  fs::create_directories(inside / "a");
  const fs::path target = inside / "a\\b.wav";
  const fs::path own = inside / "a\\b.wav.tmp-0123456789abcdef";
  const fs::path others = inside / "a" / "b.wav.tmp-0123456789abcdef";
  for (const fs::path& f : {own, others}) {
    WriteAll(f, "partial");
    ASSERT_TRUE(planted::SetWrittenSecondsAgo(f, 3 * 60 * 60));
  }
  EXPECT_EQ(Temp(target, 1), Utf8(target) + ".tmp-0000000000000001");
  ASSERT_TRUE(fx::WriteFileReplacing(Utf8(target).c_str(), "new", 3)) << std::strerror(errno);
  EXPECT_EQ(ReadAll(target), "new");
  EXPECT_FALSE(fs::exists(own));
  EXPECT_EQ(ReadAll(others), "partial");

  const fs::path longTarget = inside / ("x\\" + std::string(245, 'y') + ".wav");  // 251 bytes
  ASSERT_TRUE(fx::WriteFileReplacing(Utf8(longTarget).c_str(), "long", 4)) << std::strerror(errno);
  EXPECT_EQ(ReadAll(longTarget), "long");
}
#endif

}  // namespace
