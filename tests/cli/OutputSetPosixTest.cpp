// A tool's outputs on a POSIX system: links, FIFOs and devices at the targets and at the temporary names,
// a full device and a file-size limit, paths that nearly fill the system's limit, a folder that folds case, and
// another run writing the same target while this one commits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cli/OutputSet.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../support/CommandRun.h"
#include "FileUtf8.h"
#include "OutputFolder.h"
#include "OutputTarget.h"

namespace {

namespace fs = std::filesystem;

using OutputSetPosixTest = OutputFolderTest;

TEST_F(OutputSetPosixTest, ALinkToARegularFileReplacesThatFileAndStaysALink) {
  Write(Path("real.bin"), "old");
  fs::create_symlink("real.bin", dir / "link.bin");
  cli::OutputSet set;
  std::string error;
  FILE* f = set.Open(Path("link.bin"), true, error);
  ASSERT_NE(f, nullptr) << error;
  std::fputs("new", f);
  ASSERT_TRUE(set.Commit(error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir / "link.bin"));
  EXPECT_EQ(Read(Path("real.bin")), "new");
  EXPECT_EQ(Temporaries(), 0);
}

// A link is one file with what it leads to, a linked folder with the folder; a device is written straight,
// so two outputs into /dev/null lose nothing and are let be.
TEST_F(OutputSetPosixTest, LinksAreOneFileWithWhatTheyLeadTo) {
  Write(Path("real.bin"), "old");
  fs::create_directories(dir / "folder");
  fs::create_symlink("real.bin", dir / "link.bin");
  fs::create_symlink("folder", dir / "linked-folder");
  fs::create_symlink("/dev/null", dir / "null-link");
  const struct {
    std::string a, b;
    bool one;
  } cases[] = {
      {Path("real.bin"), Path("link.bin"), true},
      {Path("folder/new.bin"), Path("linked-folder/new.bin"), true},
      {Path("folder/new.bin"), Path("linked-folder/other.bin"), false},
      {"/dev/null", Path("null-link"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::OutputSet::SameFile(c.a, c.b), c.one) << c.a << " " << c.b;
    cli::OutputSet set;
    std::string error;
    ASSERT_NE(set.Open(c.a, false, error), nullptr) << error;
    EXPECT_EQ(set.Open(c.b, false, error) == nullptr, c.one) << c.a << " " << c.b << ": " << error;
  }
  EXPECT_EQ(Read(Path("real.bin")), "old");
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

TEST_F(OutputSetPosixTest, LinksToNothingOrToAFolderAreRefused) {
  fs::create_directories(dir / "folder");
  fs::create_symlink("missing.bin", dir / "dangling.bin");
  fs::create_symlink("folder", dir / "to-folder.bin");
  for (const char* name : {"dangling.bin", "to-folder.bin"}) {
    cli::OutputSet set;
    std::string error;
    EXPECT_EQ(set.Open(Path(name), false, error), nullptr) << name;
    EXPECT_NE(error.find(name), std::string::npos) << error;
    EXPECT_TRUE(fs::is_symlink(dir / name)) << name;
  }
  EXPECT_FALSE(fs::exists(dir / "missing.bin"));
  EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

// A device is written straight, and stays the device.
TEST_F(OutputSetPosixTest, DevNullIsWrittenStraight) {
  for (bool seekable : {false, true}) {
    cli::OutputSet set;
    std::string error;
    FILE* f = set.Open("/dev/null", seekable, error);
    ASSERT_NE(f, nullptr) << error;
    std::fputs("state", f);
    ASSERT_TRUE(set.Commit(error)) << error;
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
  }
}

// A failure on one output (here a full device) keeps every other target as it was.
TEST_F(OutputSetPosixTest, AFullDeviceFailsTheCommitAndNoFileIsReplaced) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  Write(Path("a.bin"), "old a");
  cli::OutputSet set;
  std::string error;
  FILE* a = set.Open(Path("a.bin"), true, error);
  FILE* full = set.Open("/dev/full", false, error);
  ASSERT_TRUE(a && full) << error;
  std::fputs("new a", a);
  std::fputs("state", full);
  EXPECT_FALSE(set.Commit(error));
  EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
  EXPECT_NE(error.find(std::strerror(ENOSPC)), std::string::npos) << error;
  EXPECT_EQ(Read(Path("a.bin")), "old a");
  EXPECT_EQ(Temporaries(), 0);
}

// A temporary that something else removed while it was written (a cleaner, a user) stops the whole commit:
// the other output, committed first, would otherwise be replaced alone.
TEST_F(OutputSetPosixTest, ARemovedTemporaryFailsTheCommitAndNoFileIsReplaced) {
  Write(Path("a.bin"), "old a");
  Write(Path("b.bin"), "old b");
  cli::OutputSet set;
  std::string error;
  FILE* a = set.Open(Path("a.bin"), true, error);
  FILE* b = set.Open(Path("b.bin"), false, error);
  ASSERT_TRUE(a && b) << error;
  std::fputs("new a", a);
  std::fputs("new b", b);
  for (const auto& e : fs::directory_iterator(dir)) {
    if (e.path().filename().string().rfind("b.bin.", 0) == 0) fs::remove(e.path());
  }
  EXPECT_FALSE(set.Commit(error));
  EXPECT_NE(error.find("'" + Path("b.bin") + "'"), std::string::npos) << error;
  EXPECT_EQ(Read(Path("a.bin")), "old a");
  EXPECT_EQ(Read(Path("b.bin")), "old b");
  EXPECT_EQ(Temporaries(), 0);
}

TEST_F(OutputSetPosixTest, AFifoIsWrittenStraightOnlyWhenSomeoneReadsIt) {
  const std::string fifo = Path("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  {
    // Nobody reads: refused at once rather than waiting.
    cli::OutputSet set;
    std::string error;
    EXPECT_EQ(set.Open(fifo, false, error), nullptr);
    EXPECT_NE(error.find("no process is reading"), std::string::npos) << error;
  }
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  {
    // A format that seeks back to its header cannot go into a FIFO.
    cli::OutputSet set;
    std::string error;
    EXPECT_EQ(set.Open(fifo, true, error), nullptr);
    EXPECT_NE(error.find("cannot seek"), std::string::npos) << error;
  }
  cli::OutputSet set;
  std::string error;
  FILE* f = set.Open(fifo, false, error);
  ASSERT_NE(f, nullptr) << error;
  std::fputs("through the pipe", f);
  ASSERT_TRUE(set.Commit(error)) << error;
  char buf[64] = {};
  EXPECT_EQ(read(reader, buf, sizeof buf - 1), 16);
  EXPECT_STREQ(buf, "through the pipe");
  close(reader);
  struct stat st;
  ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A descriptor of this process onto log.txt, which holds a line already, closed with the test.
struct OpenLog {
  int fd;
  explicit OpenLog(const std::string& path, int flags) : fd(open(path.c_str(), flags | O_CLOEXEC)) {}
  ~OpenLog() {
    if (fd >= 0) close(fd);
  }
};

ino_t InodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A target that names one of the process's own descriptors, by any of the names the system gives it or a link
// to one, is written into that descriptor as it stands: appended to where it was opened to append, never
// replaced (the file keeps its inode and its earlier lines). A descriptor not open, or open only for reading,
// is refused; so is a format that goes back to its header, into a descriptor that appends. Nothing is written
// then.
TEST_F(OutputSetPosixTest, ATargetNamingAnOwnDescriptorIsWrittenIntoItAsItStands) {
  const std::string log = Path("log.txt");
  const std::string pid = std::to_string(getpid());
  const struct {
    const char* name;  // "N" stands for the descriptor's number; "@" for a link in the folder that leads there
    int flags;         // how the descriptor is opened; -1: not open
    bool seekable;
    const char* wanted;  // what log.txt holds afterwards
    const char* refusal; // part of the reason; empty when written
  } cases[] = {
      {"/dev/fd/N", O_WRONLY | O_APPEND, false, "EARLIER LINE\nstate", ""},
      {"/proc/self/fd/N", O_WRONLY | O_APPEND, false, "EARLIER LINE\nstate", ""},
      {"/proc/PID/fd/N", O_WRONLY | O_APPEND, false, "EARLIER LINE\nstate", ""},
      {"@/dev/fd/N", O_WRONLY | O_APPEND, false, "EARLIER LINE\nstate", ""},
      {"@/proc/self/fd/N", O_RDWR | O_APPEND, true, "EARLIER LINE\n", "is open to append (>>)"},
      {"/dev/fd/N", O_RDWR, true, "stateER LINE\n", ""},  // at its offset, 0
      {"/dev/fd/N", O_RDONLY, false, "EARLIER LINE\n", "is open for reading only"},
      {"/dev/fd/N", -1, false, "EARLIER LINE\n", "is not open"},
  };
  const bool proc = access("/proc/self/fd", F_OK) == 0;  // Linux; /dev/fd alone elsewhere
  for (const auto& c : cases) {
    if (!proc && std::strstr(c.name, "/proc")) continue;
    Write(log, "EARLIER LINE\n");
    OpenLog descriptor(log, c.flags < 0 ? O_RDONLY : c.flags);
    ASSERT_GE(descriptor.fd, 0);
    const int number = descriptor.fd;
    if (c.flags < 0) close(std::exchange(descriptor.fd, -1));
    std::string target = c.name;
    for (size_t at; (at = target.find('N')) != std::string::npos;) target.replace(at, 1, std::to_string(number));
    if (const size_t at = target.find("PID"); at != std::string::npos) target.replace(at, 3, pid);
    if (target[0] == '@') {
      fs::remove(dir / "link");
      fs::create_symlink(target.substr(1), dir / "link");
      target = Path("link");
    }
    const ino_t inode = InodeOf(log);
    {
      cli::OutputSet set;
      std::string error;
      FILE* f = set.Open(target, c.seekable, error);
      if (*c.refusal) {
        EXPECT_EQ(f, nullptr) << c.name;
        const std::string refusal = "cannot write '" + target + "': descriptor " + std::to_string(number) + " ";
        EXPECT_EQ(error.rfind(refusal + c.refusal, 0), 0u) << c.name << ": " << error;
      } else {
        ASSERT_NE(f, nullptr) << c.name << ": " << error;
        std::fputs("state", f);
        EXPECT_TRUE(set.Commit(error)) << c.name << ": " << error;
      }
    }
    EXPECT_EQ(Read(log), c.wanted) << c.name;
    EXPECT_EQ(InodeOf(log), inode) << c.name;
    EXPECT_EQ(Temporaries(), 0) << c.name;
  }
}

// Once the descriptors the caller started the tool with are noted, a name means one of those. One opened
// since (the tool's own, on a number the caller left closed) is not open as far as a target goes, and one whose
// number something has since put another file on is no longer the caller's: both are refused by every name,
// nothing goes into them, and they are one file with nothing. The caller's own is written into as before.
TEST_F(OutputSetPosixTest, ANamedDescriptorIsOneTheCallerPassed) {
  const std::string passed = Path("passed.txt"), own = Path("own.txt"), other = Path("other.txt");
  for (const std::string& path : {passed, own, other}) Write(path, "");
  const OpenLog callers(passed, O_WRONLY | O_APPEND), takenOver(other, O_WRONLY | O_APPEND);
  ASSERT_TRUE(callers.fd >= 0 && takenOver.fd >= 0);
  cli::detail::NoteCallersDescriptors();
  struct Forget {
    ~Forget() { cli::detail::ForgetCallersDescriptors(); }
  } forget;
  const OpenLog tools(own, O_WRONLY);
  ASSERT_GE(tools.fd, 0);
  ASSERT_EQ(dup2(tools.fd, takenOver.fd), takenOver.fd);
  const struct {
    int descriptor;
    const char* refusal;  // empty when written
  } cases[] = {{tools.fd, "is not open"}, {takenOver.fd, "is no longer the one the tool was started with"},
               {callers.fd, ""}};
  const bool proc = access("/proc/self/fd", F_OK) == 0;  // Linux; /dev/fd alone elsewhere
  int written = 0;
  for (const auto& c : cases) {
    const std::string number = std::to_string(c.descriptor);
    const fs::path link = dir / ("fd" + number);
    fs::create_symlink("/dev/fd/" + number, link);
    std::vector<std::string> names = {"/dev/fd/" + number, planted::Utf8(link)};
    if (proc) names.push_back("/proc/self/fd/" + number);
    for (const std::string& target : names) {
      EXPECT_EQ(cli::OutputSet::SameFile(target, c.descriptor == callers.fd ? passed : own), !*c.refusal) << target;
      cli::OutputSet set;
      std::string error;
      FILE* f = set.Open(target, false, error);
      if (*c.refusal) {
        EXPECT_EQ(f, nullptr) << target;
        EXPECT_EQ(error, "cannot write '" + target + "': descriptor " + number + " " + c.refusal);
        continue;
      }
      ASSERT_NE(f, nullptr) << target << ": " << error;
      std::fputs("state", f);
      EXPECT_TRUE(set.Commit(error)) << target << ": " << error;
      ++written;
    }
  }
  EXPECT_EQ(Read(own), "");
  EXPECT_EQ(Read(other), "");
  std::string wanted;
  for (int i = 0; i < written; ++i) wanted += "state";
  EXPECT_EQ(Read(passed), wanted);
  EXPECT_EQ(Temporaries(), 0);
}

// A descriptor is one file with the file it is open on, named or through another descriptor, a pipe too:
// two outputs there would replace or mix each other. Descriptors onto a character device (/dev/null) take any
// number.
TEST_F(OutputSetPosixTest, ADescriptorIsOneFileWithWhatItIsOpenOn) {
  const std::string log = Path("log.txt");
  Write(log, "EARLIER LINE\n");
  Write(Path("other.txt"), "other");
  const OpenLog first(log, O_WRONLY | O_APPEND), second(log, O_WRONLY | O_APPEND), null("/dev/null", O_WRONLY);
  ASSERT_TRUE(first.fd >= 0 && second.fd >= 0 && null.fd >= 0);
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  struct ClosePipe {
    int* ends;
    ~ClosePipe() {
      close(ends[0]);
      close(ends[1]);
    }
  } closePipe{pipeEnds};
  auto fd = [](int n) { return "/dev/fd/" + std::to_string(n); };
  // Another name of the same descriptor: a link to it.
  auto linkTo = [&](int n) {
    const fs::path link = dir / ("fd" + std::to_string(n));
    if (!fs::is_symlink(link)) fs::create_symlink(fd(n), link);
    return planted::Utf8(link);
  };
  const struct {
    std::string a, b;
    bool one;
  } cases[] = {
      {log, fd(first.fd), true},
      {fd(first.fd), linkTo(first.fd), true},
      {fd(first.fd), fd(second.fd), true},
      {fd(first.fd), Path("other.txt"), false},
      {fd(null.fd), "/dev/null", false},
      {fd(null.fd), linkTo(null.fd), false},
      {fd(pipeEnds[1]), linkTo(pipeEnds[1]), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cli::OutputSet::SameFile(c.a, c.b), c.one) << c.a << " " << c.b;
    EXPECT_EQ(cli::OutputSet::SameFile(c.b, c.a), c.one) << c.b << " " << c.a;
    cli::OutputSet set;
    std::string error;
    ASSERT_NE(set.Open(c.a, false, error), nullptr) << error;
    EXPECT_EQ(set.Open(c.b, false, error) == nullptr, c.one) << c.a << " " << c.b << ": " << error;
  }
  EXPECT_EQ(Read(log), "EARLIER LINE\n");
  EXPECT_EQ(Read(Path("other.txt")), "other");
  EXPECT_EQ(Temporaries(), 0);
}

uint64_t gNextBits = 0;
uint64_t CountingBits() { return ++gNextBits; }

// A link to a victim file, a FIFO and a link to a device planted at the names the temporaries will try:
// each is skipped, none is written through or removed.
TEST_F(OutputSetPosixTest, LinksFifosAndDevicesPlantedAtTheTemporaryNamesAreLeftAlone) {
  gNextBits = 0;
  fx::SetTemporaryBitsSource(&CountingBits);
  const std::string target = Path("out.bin");
  Write(Path("victim.bin"), "victim");
  fs::create_symlink(dir / "victim.bin", fx::TemporaryNameFor(target.c_str(), 1));
  ASSERT_EQ(mkfifo(fx::TemporaryNameFor(target.c_str(), 2).c_str(), 0600), 0);
  fs::create_symlink("/dev/null", fx::TemporaryNameFor(target.c_str(), 3));
  cli::OutputSet set;
  std::string error;
  FILE* f = set.Open(target, true, error);
  ASSERT_NE(f, nullptr) << error;
  std::fputs("output", f);
  ASSERT_TRUE(set.Commit(error)) << error;
  EXPECT_EQ(Read(target), "output");
  EXPECT_EQ(Read(Path("victim.bin")), "victim");
  EXPECT_TRUE(fs::is_symlink(fx::TemporaryNameFor(target.c_str(), 1)));
  EXPECT_TRUE(fs::is_fifo(fx::TemporaryNameFor(target.c_str(), 2)));
  EXPECT_TRUE(fs::is_symlink(fx::TemporaryNameFor(target.c_str(), 3)));
}

// Beyond the file-size limit a write fails (the set turns the signal into an error): the old file stays.
TEST_F(OutputSetPosixTest, AFileSizeLimitFailsTheCommitAndKeepsTheOldFile) {
  Write(Path("a.bin"), "old a");
  cli::OutputSet set;
  std::string error;
  FILE* a = set.Open(Path("a.bin"), true, error);
  ASSERT_NE(a, nullptr) << error;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit tiny = saved;
  tiny.rlim_cur = 1000;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  const std::string block(64 * 1024, 'x');
  std::fwrite(block.data(), 1, block.size(), a);
  const bool committed = set.Commit(error);
  setrlimit(RLIMIT_FSIZE, &saved);
  EXPECT_FALSE(committed);
  EXPECT_NE(error.find(std::strerror(EFBIG)), std::string::npos) << error;
  EXPECT_EQ(Read(Path("a.bin")), "old a");
  EXPECT_EQ(Temporaries(), 0);
}

int TemporariesIn(const fs::path& folder) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(folder)) n += fx::IsTemporaryName(e.path().filename().c_str());
  return n;
}

size_t NameLimit(const fs::path& folder) { return size_t(pathconf(folder.c_str(), _PC_NAME_MAX)); }

// Targets the system takes are written, however near their paths come to PATH_MAX (their temporaries, 21
// bytes longer, do not fit it), and left as they were without a commit; longer ones, and folder names longer
// than the file system takes, are refused with that reason and nothing is made.
TEST_F(OutputSetPosixTest, PathsUpToTheLimitAreWrittenAndLongerOnesRefusedWithTheReason) {
  const fs::path deep = DeepFolder(dir, PATH_MAX - 96);
  const std::string folder = deep.string() + "/";
  auto named = [&](char c, size_t pathLength) { return folder + std::string(pathLength - folder.size(), c); };
  for (size_t length : {PATH_MAX - 22, PATH_MAX - 21, PATH_MAX - 11, PATH_MAX - 1}) {
    const std::string a = named('a', length), b = named('b', length);
    Write(a, "old a");
    for (bool commit : {false, true}) {
      {
        cli::OutputSet set;
        std::string error;
        FILE* fa = set.Open(a, true, error);
        FILE* fb = set.Open(b, false, error);
        ASSERT_TRUE(fa && fb) << length << ": " << error;
        std::fputs("new a", fa);
        std::fputs("new b", fb);
        std::fflush(fa);
        std::fflush(fb);
        EXPECT_EQ(TemporariesIn(deep), 2) << length;
        if (commit) {
          ASSERT_TRUE(set.Commit(error)) << length << ": " << error;
        }
      }
      EXPECT_EQ(Read(a), commit ? "new a" : "old a") << length;
      EXPECT_EQ(fs::exists(b) ? Read(b) : "", commit ? "new b" : "") << length;
      EXPECT_EQ(TemporariesIn(deep), 0) << length;
    }
    fs::remove(a);
    fs::remove(b);
  }

  const size_t limit = NameLimit(dir);
  const std::string tooLongName(limit + 1, 'n');
  const std::string bytes = std::to_string(limit + 1) + " bytes long, longer than the " + std::to_string(limit) +
                            " bytes the file system takes";
  const struct {
    std::string target, reason;
  } refused[] = {
      {named('p', PATH_MAX), "its path is " + std::to_string(PATH_MAX) + " bytes long, longer than the " +
                                 std::to_string(PATH_MAX - 1) + " bytes the system takes"},
      {Path((tooLongName + "/out.bin").c_str()), "the name of a folder in its path is " + bytes},
  };
  for (const auto& r : refused) {
    cli::OutputSet set;
    std::string error;
    EXPECT_EQ(set.Open(r.target, false, error), nullptr);
    EXPECT_EQ(error, "cannot write '" + r.target + "': " + r.reason);
  }
  EXPECT_EQ(TemporariesIn(deep), 0);
  EXPECT_TRUE(fs::is_empty(deep));
  EXPECT_EQ(Listing(), std::string(200, 'd'));
}

// Found under any case of its ASCII letters and of the Latin-1 letters ("\xc3\x80" to "\xc3\x9e" are the
// capitals of "\xc3\xa0" to "\xc3\xbe", but for the sign "\xc3\x97"), as in a folder that folds case, which the
// machine running the tests may not have. Nothing else is told: which file answers is no proof, as exFAT
// through FUSE gives each spelling of one file an inode number of its own.
bool FoldingLookUp(const std::string& folder, const std::string& name) {
  auto lower = [](std::string s) {
    for (size_t i = 0; i < s.size(); ++i) {
      const unsigned char c = static_cast<unsigned char>(s[i]);
      if (i > 0 && s[i - 1] == '\xc3' && c >= 0x80 && c <= 0x9e && c != 0x97) s[i] = char(c + 0x20);
      else s[i] = char(std::tolower(c));
    }
    return s;
  };
  for (const auto& e : fs::directory_iterator(folder))
    if (lower(e.path().filename().string()) == lower(name)) return true;
  return false;
}

const std::string e = "\xc3\xa9", E = "\xc3\x89";  // "é", "É"

// In a folder that folds case, names that differ only in letter case are one file, asked of the folder through
// a temporary that it leaves behind on no path: files not made yet, and files that stand under both spellings
// with an inode number each (as exFAT through FUSE shows one file) or under one of them. Long names, whose
// temporaries hold only their start, are asked about piece by piece, whatever their letters. The same name in
// another folder is another file.
TEST_F(OutputSetPosixTest, InAFolderThatFoldsCaseNamesThatDifferInCaseAreOneFile) {
  cli::detail::SetNameLookUp(&FoldingLookUp);
  struct Restore {
    ~Restore() { cli::detail::SetNameLookUp(nullptr); }
  } restore;
  fs::create_directories(dir / "sub");
  const std::string longName(250, 'n'), longCased = "N" + std::string(249, 'n');
  const std::string longA = std::string(249, 'n') + "a", longB = std::string(249, 'n') + "b";
  enum Made { kNone, kFirst, kBoth };
  const struct {
    std::string a, b;
    Made made;
    bool one;
  } cases[] = {
      {"mix.wav", "MIX.WAV", kNone, true},      {"mix.wav", "Mix.wav", kNone, true},
      {longName, longCased, kNone, true},       {"Mix.wav", "MIX.WAV", kBoth, true},
      {"Mix.wav", "mix.wav", kFirst, true},     {longName, longCased, kBoth, true},
      {"mix.wav", "max.wav", kNone, false},     {"mix.wav", "sub/MIX.WAV", kNone, false},
      {"sub/mix.wav", "mix.wav", kNone, false}, {"sub/mix.wav", "mix.wav", kBoth, false},
      {longA, longB, kNone, false},             {"a.wav", "b.wav", kBoth, false},
      {Times(e, 120) + ".wav", Times(E, 120) + ".wav", kNone, true},
      {Times(e, 120) + ".wav", Times(e, 117) + Times(E, 3) + ".wav", kBoth, true},
      {Times(e, 120) + ".wav", Times(e, 120) + ".waw", kNone, false},
      {Times(e, 120) + ".wav", "\xc3\xa8" + Times(e, 119) + ".wav", kNone, false},
  };
  for (const auto& c : cases) {
    const std::string a = Path(c.a.c_str()), b = Path(c.b.c_str());
    if (c.made != kNone) Write(a, "old a");
    if (c.made == kBoth) Write(b, "old b");
    const std::string before = Listing();
    EXPECT_EQ(cli::OutputSet::SameFile(a, b), c.one) << c.a << " " << c.b;
    EXPECT_EQ(Listing(), before) << c.a << " " << c.b;
    {
      cli::OutputSet set;
      std::string error;
      ASSERT_NE(set.Open(a, false, error), nullptr) << error;
      EXPECT_EQ(set.Open(b, false, error) == nullptr, c.one) << c.a << " " << c.b << ": " << error;
    }
    EXPECT_EQ(Listing(), before) << c.a << " " << c.b;
    if (c.made != kNone) {
      EXPECT_EQ(Read(a), "old a") << c.a;
    }
    if (c.made == kBoth) {
      EXPECT_EQ(Read(b), "old b") << c.b;
    }
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename() != "sub") fs::remove(e.path());
    for (const auto& e : fs::directory_iterator(dir / "sub")) fs::remove(e.path());
  }
  EXPECT_EQ(Listing(), "sub");
}

uint64_t SameBits() { return 0x5eed; }

// Where no temporary can be made to ask the folder with (here each name tried is taken: every temporary gets
// the same bits), names that a folder that folds case would take for one are refused, whatever their letters;
// names that no such folder takes for one are let be.
TEST_F(OutputSetPosixTest, WithoutATemporaryToAskWithNamesThatFoldToOneAreRefused) {
  fx::SetTemporaryBitsSource(&SameBits);
  const struct {
    std::string a, b;
    bool one;
  } cases[] = {
      {"mix.wav", "MIX.WAV", true},
      {Times(e, 120) + ".wav", Times(E, 120) + ".wav", true},
      {"x\xa9.wav", "X\xa9.wav", true},  // a byte that is no UTF-8 is itself
      {"mix.wav", "max.wav", false},
      {Times(e, 120) + ".wav", "\xc3\xa8" + Times(e, 119) + ".wav", false},  // "è" first
      {"x\xa9.wav", "x\xaa.wav", false},
  };
  for (const auto& c : cases) {
    const std::string a = Path(c.a.c_str()), b = Path(c.b.c_str());
    cli::OutputSet set;
    std::string error;
    ASSERT_NE(set.Open(a, false, error), nullptr) << error;
    EXPECT_EQ(set.Open(b, false, error) == nullptr, c.one) << c.a << " " << c.b << ": " << error;
  }
  EXPECT_EQ(Listing(), "");
}

// Another run of a writer, started from within this run's commit just before its step number `at` (a link, a
// swap, a rename or a removal, counted from 1 in the commit and the putting back alike): it writes "other out"
// into out.wav, all through, and ends (exit 0) before that step goes on.
struct OtherRun {
  int at = 0;     // 0: none
  int steps = 0;  // the steps of this run's so far
  std::string out, folder;
  int status = -2;  // its waitpid status once it has run
};
OtherRun gOther;
std::string gRefused;  // the target no new output may be moved onto, as a file made immutable
bool gSecondNames = true;

void RunTheOtherWriter() {
  BackgroundCommand other({std::getenv("TP_OUTPUT_WRITER"), "other out", gOther.out}, gOther.folder + "/../o.txt",
                          gOther.folder + "/../e.txt");
  gOther.status = other.Wait(std::chrono::seconds(120));
}

// Every move of the new output onto the refused target fails; the old file's going back there does not.
bool OntoRefused(fx::FileStep step, const char* from, const char* to) {
  const bool newOutput = MovesNewOutput(step, from);
  return newOutput && gRefused == to;
}

int RunAnotherWriterMidCommit(fx::FileStep step, const char* from, const char* to) {
  if (++gOther.steps == gOther.at) RunTheOtherWriter();
  if (step == fx::FileStep::Link) return gSecondNames ? 0 : EPERM;
  return OntoRefused(step, from, to) ? EACCES : 0;
}

// The other run writes out.wav just before this run's first step that moves something off it (the putting
// back), and what comes from a kept name cannot be moved onto out.wav afterwards.
int RunAnotherWriterBeforePutBack(fx::FileStep step, const char* from, const char* to) {
  if (gOther.status == -2 && gOther.out == from && step != fx::FileStep::Link) RunTheOtherWriter();
  const bool back = gOther.status != -2 && gOther.out == to && std::strstr(from, ".old-");
  return back || OntoRefused(step, from, to) ? EACCES : 0;
}

// Makes work afresh with state.bin old, and out.wav old where it existed, then opens both in set and writes
// their new text. False, with the reason in error, when either cannot be opened.
bool OpenTwoOutputs(const fs::path& work, bool outExisted, cli::OutputSet& set, std::string& error) {
  fs::remove_all(work);
  fs::create_directories(work);
  if (outExisted) planted::WriteAll(work / "out.wav", "old out");
  planted::WriteAll(work / "state.bin", "old state");
  FILE* o = set.Open(planted::Utf8(work / "out.wav"), true, error);
  FILE* s = o ? set.Open(planted::Utf8(work / "state.bin"), false, error) : nullptr;
  if (!s) return false;
  std::fputs("new out", o);
  std::fputs("new state", s);
  return true;
}

// The targets the other-writer tests run against: out.wav there before or new, and its old file kept by a
// second name or (as where a file system has none) by an empty place reserved for it.
struct TargetCase {
  bool outExisted, secondNames;
  const char* what;
};
constexpr TargetCase kTargetCases[] = {
    {true, true, "out.wav old"},
    {true, false, "out.wav old, no second names"},
    {false, true, "out.wav new"},
    {false, false, "out.wav new, no second names"},
};

// A standard descriptor the caller left closed stays closed for the tool: none of the tool's own descriptors
// takes its number, so a target naming it is refused as not open, nothing the tool writes goes into another of
// its files, and what it prints there fails as it would on the closed descriptor, saying so. Its outputs stand.
TEST_F(OutputSetPosixTest, AStandardDescriptorTheCallerClosedStaysClosed) {
  ASSERT_NE(std::getenv("TP_OUTPUT_WRITER"), nullptr);
  const std::string writer = std::getenv("TP_OUTPUT_WRITER");
  const std::string closedOut =
      "cli_output_writer: cannot write the standard output: it is closed (" + std::string(std::strerror(EBADF)) +
      "); the outputs are written\n";
  const struct {
    const char* redirections;
    const char* target;  // in the test's folder unless a path
    int status;
    std::string err;
    const char* written;  // what out.txt holds afterwards; null: nothing is there
  } cases[] = {
      {">&-", "out.txt", 1, closedOut, "new"},
      {"<&- >&-", "out.txt", 1, closedOut, "new"},
      {">&-", "/dev/stdout", 1, "cli_output_writer: cannot write '/dev/stdout': descriptor 1 is not open\n", nullptr},
      {"<&-", "/dev/fd/0", 1, "cli_output_writer: cannot write '/dev/fd/0': descriptor 0 is not open\n", nullptr},
  };
  for (const auto& c : cases) {
    fs::remove(dir / "out.txt");
    const std::string target = c.target[0] == '/' ? c.target : Path(c.target);
    const CommandResult r = RunCommand("'" + writer + "' new '" + target + "' " + c.redirections, Path("err.txt"));
    const std::string what = std::string(c.redirections) + " " + c.target;
    EXPECT_EQ(r.status, c.status) << what << ": " << r.err;
    EXPECT_EQ(r.err, c.err) << what;
    EXPECT_EQ(fs::exists(dir / "out.txt") ? Read(Path("out.txt")) : "(none)", c.written ? c.written : "(none)")
        << what;
    EXPECT_EQ(Temporaries(), 0) << what << ": " << Listing();
    fs::remove(dir / "err.txt");
  }
}

// A run whose commit fails (its state cannot be moved into place) undoes nothing that another run wrote to its
// out.wav meanwhile: that run, started before each step of this one's commit and of its putting back in turn,
// finds its output in place afterwards, whether out.wav existed before or not and whether its old file had a
// second name or an empty place reserved for it. A target that did not exist is not taken over from a run that
// made it first (File exists). Nothing of this run's is left but the old out.wav, where the other run's file
// stands over it: that stays under its kept name, which the reason names.
TEST_F(OutputSetPosixTest, AFailedCommitUndoesNothingAnotherRunWroteAtAnyStep) {
  ASSERT_NE(std::getenv("TP_OUTPUT_WRITER"), nullptr);
  if (!FolderSwaps(dir)) GTEST_SKIP() << "the test folder's file system cannot swap two names in one step";
  fx::SetFileStepCheck(&RunAnotherWriterMidCommit);
  const fs::path work = dir / "w";
  const std::string out = planted::Utf8(work / "out.wav"), state = planted::Utf8(work / "state.bin");
  gRefused = state;
  // The run, with the other one before step `at`; what is wrong afterwards, "" when nothing is.
  auto run = [&](bool outExisted, int at) {
    gOther = {at, 0, out, planted::Utf8(work)};
    cli::OutputSet set;
    std::string error;
    if (!OpenTwoOutputs(work, outExisted, set, error)) return "cannot open: " + error;
    if (set.Commit(error)) return std::string("committed");
    // Why it failed, and at most that out.wav is left as the other run wrote it, its old file kept: nothing
    // stuck.
    std::string wrong, kept;
    for (const auto& e : fs::directory_iterator(work))
      if (fx::IsKeptName(planted::Utf8(e.path().filename()).c_str())) kept = planted::Utf8(e.path());
    const std::string failed = "cannot move the finished file into place at '";
    const std::string overtaken = "; '" + out + "' was written by another program meanwhile and is left as it stands" +
                                  (kept.empty() ? "" : " (its old content is in '" + kept + "')");
    bool known = false;
    for (const std::string& reason : {failed + state + "': " + std::strerror(EACCES),
                                      failed + out + "': " + std::strerror(EEXIST)})
      known = known || (error == reason && kept.empty()) || error == reason + overtaken;
    if (!known) wrong += "; it said: " + error;
    if (!kept.empty() && Read(kept) != "old out") wrong += "; the kept file holds " + Read(kept);
    if (outExisted && kept.empty() && error.find("left as it stands") != std::string::npos)
      wrong += "; the old out.wav is gone";
    const std::string outNow = fs::exists(work / "out.wav") ? Read(out) : "(none)";
    const std::string expected = at > 0 ? "other out" : outExisted ? "old out" : "(none)";
    if (outNow != expected) wrong += "; out.wav holds " + outNow;
    if (Read(state) != "old state") wrong += "; state.bin holds " + Read(state);
    const std::string listing = planted::Listing(work);
    const std::string keptName = kept.empty() ? "" : planted::Utf8(planted::FromUtf8(kept).filename()) + " ";
    if (listing != (fs::exists(work / "out.wav") ? "out.wav " : "") + keptName + "state.bin")
      wrong += "; the folder holds " + listing;
    if (at > 0 && !(WIFEXITED(gOther.status) && WEXITSTATUS(gOther.status) == 0))
      wrong += "; the other run did not succeed (" + std::to_string(gOther.status) + ")";
    return wrong;
  };
  for (const TargetCase& c : kTargetCases) {
    const bool outExisted = c.outExisted;
    const std::string what = c.what;
    gSecondNames = c.secondNames;
    // Alone first, to learn how many steps the commit and the putting back take.
    ASSERT_EQ(run(outExisted, 0), "") << what;
    const int steps = gOther.steps;
    ASSERT_GE(steps, 3) << what;
    for (int at = 1; at <= steps; ++at)
      EXPECT_EQ(run(outExisted, at), "") << what << ", the other run before step " << at << " of " << steps;
  }
  gRefused.clear();
  gSecondNames = true;
}

// Another run's file that was taken off out.wav while this run put it back, and cannot go back there, stays
// under the kept name, which the reason names: nothing another program wrote is removed. out.wav is then as it
// was before this run.
TEST_F(OutputSetPosixTest, AnotherRunsFileThatCannotGoBackIsKeptAndNamed) {
  ASSERT_NE(std::getenv("TP_OUTPUT_WRITER"), nullptr);
  if (!FolderSwaps(dir)) GTEST_SKIP() << "the test folder's file system cannot swap two names in one step";
  fx::SetFileStepCheck(&RunAnotherWriterBeforePutBack);
  const fs::path work = dir / "w";
  const std::string out = planted::Utf8(work / "out.wav"), state = planted::Utf8(work / "state.bin");
  gRefused = state;
  for (bool outExisted : {true, false}) {
    const char* what = outExisted ? "out.wav old" : "out.wav new";
    gOther = {0, 0, out, planted::Utf8(work)};
    cli::OutputSet set;
    std::string error;
    ASSERT_TRUE(OpenTwoOutputs(work, outExisted, set, error)) << what << ": " << error;
    EXPECT_FALSE(set.Commit(error)) << what;
    ASSERT_TRUE(WIFEXITED(gOther.status) && WEXITSTATUS(gOther.status) == 0) << what << ": " << gOther.status;
    const std::string head = "cannot move the finished file into place at '" + state + "': " +
                             std::strerror(EACCES) + "; '" + out +
                             "' was written by another program meanwhile, and that file could not be left there (" +
                             std::strerror(EACCES) + "): it is in '";
    ASSERT_EQ(error.rfind(head, 0), 0u) << what << ": " << error;
    ASSERT_EQ(error.back(), '\'') << what << ": " << error;
    const std::string kept = error.substr(head.size(), error.size() - head.size() - 1);
    EXPECT_TRUE(fx::IsKeptName(planted::Utf8(planted::FromUtf8(kept).filename()).c_str())) << what << ": " << kept;
    EXPECT_EQ(Read(kept), "other out") << what;
    EXPECT_EQ(fs::exists(work / "out.wav") ? Read(out) : "(none)", outExisted ? "old out" : "(none)") << what;
    EXPECT_EQ(Read(state), "old state") << what;
    const std::string keptName = planted::Utf8(planted::FromUtf8(kept).filename());
    EXPECT_EQ(planted::Listing(work), (outExisted ? "out.wav " : "") + keptName + " state.bin") << what;
  }
  gRefused.clear();
}

// Two runs on one out.wav, paced step by step through the file-step check: this process runs one, a child
// forked for the purpose the other, each with a state file of its own that refuses its new output, so both
// fail. A run gives way to the other before its step number pauseAt (counted from 1 over its commit and its
// putting back), and goes on once the other gives way back or ends.
struct Pacing {
  int steps = 0;
  int pauseAt = 0;         // 0: never
  bool waitFirst = false;  // it waits before its first step too, until the other gives way
  int give = -1, wait = -1;
};
Pacing gPacing;

// Until the other run gives way (a byte), or has ended or let this one run to its end (no byte).
void WaitForTheOtherRun() {
  char c;
  while (read(gPacing.wait, &c, 1) < 0 && errno == EINTR) continue;
}

int PacedStep(fx::FileStep step, const char* from, const char* to) {
  ++gPacing.steps;
  if (gPacing.steps == 1 && gPacing.waitFirst) WaitForTheOtherRun();
  if (gPacing.steps == gPacing.pauseAt) {
    const char c = 0;
    if (write(gPacing.give, &c, 1) == 1) WaitForTheOtherRun();
  }
  if (step == fx::FileStep::Link && !gSecondNames) return EPERM;
  return OntoRefused(step, from, to) ? EACCES : 0;
}

// One run: "<name> out" into out and "<name> state" into state; what it said ("committed" when it did).
std::string RunOnOneTarget(const std::string& out, const std::string& state, const std::string& name) {
  cli::OutputSet set;
  std::string error;
  FILE* o = set.Open(out, true, error);
  FILE* s = o ? set.Open(state, false, error) : nullptr;
  if (!s) return "cannot open: " + error;
  std::fputs((name + " out").c_str(), o);
  std::fputs((name + " state").c_str(), s);
  return set.Commit(error) ? "committed" : error;
}

// Two runs replace one out.wav and both fail, their steps in every order that a second run some steps behind
// the first gives: the first takes its first `a` steps (none, or all, included), the second its first `b`, then
// the first its others, then the second. Neither removes any file but its own output: the old out.wav and the old state
// files are all still there, and every kept name left beside out.wav is named by one of the two.
TEST_F(OutputSetPosixTest, TwoFailedRunsOnOneTargetRemoveNoFileButTheirOwn) {
  if (!FolderSwaps(dir)) GTEST_SKIP() << "the test folder's file system cannot swap two names in one step";
  fx::SetFileStepCheck(&PacedStep);
  const fs::path work = dir / "w";
  const std::string out = planted::Utf8(work / "out.wav");
  const std::string stateA = planted::Utf8(work / "a-state.bin"), stateB = planted::Utf8(work / "b-state.bin");
  auto prepare = [&](bool outExisted) {
    fs::remove_all(work);
    fs::create_directories(work);
    if (outExisted) planted::WriteAll(work / "out.wav", "old out");
    planted::WriteAll(work / "a-state.bin", "old a state");
    planted::WriteAll(work / "b-state.bin", "old b state");
    fs::remove(dir / "b-said.txt");
  };
  // The two runs; what is wrong afterwards, "" when nothing is.
  auto run = [&](bool outExisted, int a, int b) -> std::string {
    prepare(outExisted);
    int toA[2], toB[2];
    if (pipe(toA) != 0) return "no pipe";
    if (pipe(toB) != 0) {
      close(toA[0]);
      close(toA[1]);
      return "no pipe";
    }
    gPacing = {0, a + 1, false, toB[1], toA[0]};
    const pid_t child = fork();
    if (child == 0) {
      close(toA[0]);
      close(toB[1]);
      gPacing = {0, b + 1, true, toA[1], toB[0]};
      gRefused = stateB;
      planted::WriteAll(dir / "b-said.txt", RunOnOneTarget(out, stateB, "b"));
      _exit(0);
    }
    close(toA[1]);
    close(toB[0]);
    gRefused = stateA;
    const std::string saidA = child > 0 ? RunOnOneTarget(out, stateA, "a") : "not forked";
    close(toB[1]);  // the other run goes on to its end
    int status = -1;
    // A second run that hangs is killed after a minute and counted as wrong.
    if (child > 0 && !WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, std::chrono::seconds(60))) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
    }
    close(toA[0]);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the second run ended by " + std::to_string(status);
    const std::string saidB = Read(Path("b-said.txt"));
    std::string wrong;
    for (const std::string* said : {&saidA, &saidB})
      if (said->rfind("cannot move the finished file into place at '", 0) != 0) wrong += "; a run said: " + *said;
    std::string contents;
    for (const auto& e : fs::directory_iterator(work)) {
      const std::string path = planted::Utf8(e.path()), name = planted::Utf8(e.path().filename());
      contents += "[" + Read(path) + "]";
      if (fx::IsTemporaryName(name.c_str())) wrong += "; " + name + " is left";
      if (fx::IsKeptName(name.c_str()) && saidA.find("'" + path + "'") == std::string::npos &&
          saidB.find("'" + path + "'") == std::string::npos)
        wrong += "; " + name + " (" + Read(path) + ") is named by neither run";
    }
    for (const std::string old : {"old out", "old a state", "old b state"})
      if ((outExisted || old != "old out") && contents.find("[" + old + "]") == std::string::npos)
        wrong += "; [" + old + "] is gone";
    if (Read(stateA) != "old a state" || Read(stateB) != "old b state") wrong += "; a state file was replaced";
    if (!wrong.empty()) wrong += "; the first said: " + saidA + "; the second: " + saidB;
    return wrong;
  };
  for (const TargetCase& c : kTargetCases) {
    const bool outExisted = c.outExisted;
    const std::string what = c.what;
    gSecondNames = c.secondNames;
    // Alone first, to learn how many steps a run takes.
    prepare(outExisted);
    gPacing = {};
    gRefused = stateA;
    ASSERT_NE(RunOnOneTarget(out, stateA, "a"), "committed") << what;
    const int steps = gPacing.steps;
    ASSERT_GE(steps, 3) << what;
    for (int a = 0; a <= steps; ++a)
      for (int b = 1; b <= steps; ++b)
        EXPECT_EQ(run(outExisted, a, b), "")
            << what << ", the first run's first " << a << " steps, then the second's " << b << ", of " << steps;
  }
  gRefused.clear();
  gSecondNames = true;
}

}  // namespace
