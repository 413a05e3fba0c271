#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <utility>
#include <vector>

#include "FileUtf8.h"
#include "FileUtf8Platform.h"
#include "Interruption.h"
#include "OutputTarget.h"

namespace cli::detail {

namespace {

// The folder part of a path ("." for a bare name) and its final name, split where the file calls split it.
std::string FolderOf(const std::string& path) { return fx::FolderOfPath(path.c_str()); }
std::string FinalName(const std::string& path) { return fx::FinalNameOfPath(path.c_str()); }

// Why the system refuses a path as too long (ENAMETOOLONG): the whole path, or the first name in it that is
// longer than its folder's file system takes.
std::string TooLong(const std::string& path) {
  if (path.size() >= PATH_MAX)
    return "its path is " + std::to_string(path.size()) + " bytes long, longer than the " +
           std::to_string(PATH_MAX - 1) + " bytes the system takes";
  // Where each name in the path ends, the last first: the path up to there has it as its final name.
  std::vector<size_t> ends;
  for (std::string rest = path;;) {
    ends.push_back(rest.size());
    const size_t start = fx::FinalNameStart(rest.c_str());
    if (start == 0) break;
    rest.resize(start - 1);
  }
  for (auto end = ends.rbegin(); end != ends.rend(); ++end) {
    const std::string upTo = path.substr(0, *end);
    const size_t limit = fx::NameLimit(FolderOf(upTo).c_str()), length = FinalName(upTo).size();
    if (length > limit)
      return std::string(*end == path.size() ? "its name is " : "the name of a folder in its path is ") +
             std::to_string(length) + " bytes long, longer than the " + std::to_string(limit) +
             " bytes the file system takes";
  }
  return std::strerror(ENAMETOOLONG);
}

// The C library's rules for the characters of UTF-8 text (its character-type part only), made once and kept
// for the process's life; null where it has no such locale.
locale_t Utf8CharacterLocale() {
  static const locale_t utf8 = [] {
    for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8", "UTF-8"})
      if (const locale_t l = newlocale(LC_CTYPE_MASK, name, locale_t(0))) return l;
    return locale_t(0);
  }();
  return utf8;
}

// The character of name at byte at, decoded by the calling thread's locale, and where it ends. A byte that is
// no part of a character there stands for itself, as a value no character has, and folds to nothing else.
wint_t NextCharacter(const std::string& name, size_t& at) {
  std::mbstate_t state{};
  wchar_t c = 0;
  const size_t length = std::mbrtowc(&c, name.data() + at, name.size() - at, &state);
  if (length == 0 || length > name.size() - at) return wint_t(0x110000 + static_cast<unsigned char>(name[at++]));
  at += length;
  return wint_t(c);
}

// Whether two names are one under the C library's case mapping of their characters, one by one: what a folder
// that folds case takes for one name, as far as the C library knows its letters (ASCII letters only where it
// has no UTF-8 locale). The locale is set for this thread alone, and only while the names are compared.
bool EqualFoldingCase(const std::string& a, const std::string& b) {
  const locale_t utf8 = Utf8CharacterLocale();
  const locale_t previous = utf8 ? uselocale(utf8) : locale_t(0);
  bool same = true;
  size_t i = 0, j = 0;
  while (same && i < a.size() && j < b.size()) {
    const wint_t ca = NextCharacter(a, i), cb = NextCharacter(b, j);
    same = ca == cb || (ca < 0x110000 && cb < 0x110000 && (std::towlower(ca) == std::towlower(cb) ||
                                                            std::towupper(ca) == std::towupper(cb)));
  }
  if (previous) uselocale(previous);
  return same && i == a.size() && j == b.size();
}

// Two names cut into pieces at the same character counts (characters as the names of temporaries are cut
// between them), each piece of either at most room bytes long: the whole names as one piece when both fit,
// none when they have not as many characters.
std::vector<std::pair<std::string, std::string>> PiecesOf(const std::string& a, const std::string& b, size_t room) {
  if (a.size() <= room && b.size() <= room) return {{a, b}};
  std::vector<std::pair<std::string, std::string>> pieces;
  size_t startA = 0, startB = 0, i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const size_t nextA = fx::Utf8CharacterEnd(a.c_str(), i, a.size());
    const size_t nextB = fx::Utf8CharacterEnd(b.c_str(), j, b.size());
    if (i > startA && (nextA - startA > room || nextB - startB > room)) {
      pieces.emplace_back(a.substr(startA, i - startA), b.substr(startB, j - startB));
      startA = i;
      startB = j;
    }
    i = nextA;
    j = nextB;
  }
  if (i < a.size() || j < b.size()) return {};
  if (i > startA) pieces.emplace_back(a.substr(startA), b.substr(startB));
  return pieces;
}

std::atomic<NameLookUp> gNameLookUp{nullptr};

}  // namespace

bool TargetPathFits(const std::string& target, std::string& error) {
  if (target.size() < PATH_MAX) return true;
  error = "cannot write '" + target + "': " + TooLong(target);
  return false;
}

bool ChooseOtherTarget(const std::string& target, TargetChoice& choice, std::string& error) {
  // Something that cannot be looked at: the system says why.
  struct stat st;
  if (lstat(target.c_str(), &st) != 0) {
    const int err = errno;
    error = "cannot write '" + target + "': " + (err == ENAMETOOLONG ? TooLong(target) : std::strerror(err));
    return false;
  }
  // A link, or a device, FIFO or socket: what it leads to decides.
  if (stat(target.c_str(), &st) != 0) {
    error = "cannot write '" + target + "': it is a link to nothing that exists (" + std::strerror(errno) + ")";
    return false;
  }
  if (S_ISDIR(st.st_mode)) {
    error = "cannot write '" + target + "': it leads to a folder";
    return false;
  }
  if (S_ISREG(st.st_mode)) {
    // A link to a regular file: that file is replaced, and the link keeps leading to it.
    char* resolved = realpath(target.c_str(), nullptr);
    if (!resolved) {
      error = "cannot write '" + target + "': cannot tell where its link leads (" + std::strerror(errno) + ")";
      return false;
    }
    choice.straight = false;
    choice.path = resolved;
    std::free(resolved);
    return true;
  }
  choice.straight = true;
  return true;
}

namespace {

// The folders through which the system names this process's own descriptors, as they resolve for it: on
// Linux /proc/<its id>/fd, whether reached through /dev/fd or /proc/self (and the calling thread's own,
// which shares them); on macOS and the BSDs /dev/fd. Looked up on each call, as a forked child has an id of
// its own.
std::vector<std::string> OwnDescriptorFolders() {
  std::vector<std::string> folders;
  char resolved[PATH_MAX];
  for (const char* folder : {"/dev/fd", "/proc/self/fd", "/proc/thread-self/fd"})
    if (realpath(folder, resolved)) folders.emplace_back(resolved);
  return folders;
}

// A descriptor's number as those folders name it: decimal digits, no leading zero (which they never show).
bool DescriptorNumber(const std::string& name, int& descriptor) {
  if (name.empty() || name.size() > 9 || (name[0] == '0' && name.size() > 1)) return false;
  int n = 0;
  for (const char c : name) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  descriptor = n;
  return true;
}

// path with its folders resolved as far as they resolve, and the rest as it is spelled: where the system would
// look for it. "/dev/fd/3" stays so where /dev/fd leads into a /proc that is not mounted, and so does "fd/3"
// named in /dev.
std::string ResolvedAsFarAsItGoes(const std::string& path) {
  std::string folder = FolderOf(path), rest = FinalName(path);
  char resolved[PATH_MAX];
  while (!realpath(folder.c_str(), resolved)) {
    const std::string up = FolderOf(folder), name = FinalName(folder);
    if (up == folder) return path;
    if (!name.empty()) rest = name + "/" + rest;
    folder = up;
  }
  const std::string base = resolved;
  return (base == "/" ? base : base + "/") + rest;
}

// Whether path, resolved as far as it goes, is spelled as one of the names the system gives the process's own
// descriptors: /dev/stdin, /dev/stdout, /dev/stderr, or N in /dev/fd, /proc/self/fd, /proc/thread-self/fd or
// /proc/<an id>/fd.
bool SpelledAsOwnDescriptor(const std::string& path) {
  if (path == "/dev/stdin" || path == "/dev/stdout" || path == "/dev/stderr") return true;
  int number = 0;
  if (!DescriptorNumber(FinalName(path), number)) return false;
  const std::string folder = FolderOf(path);
  if (folder == "/dev/fd" || folder == "/proc/self/fd" || folder == "/proc/thread-self/fd") return true;
  const std::string process = FolderOf(folder);
  return FinalName(folder) == "fd" && FolderOf(process) == "/proc" && DescriptorNumber(FinalName(process), number);
}

// What a descriptor the caller started the process with is open on.
struct CallersDescriptor {
  int number;
  dev_t volume;
  ino_t file;
  mode_t type;
};

// Sorted by number; looked at only once noted. Written before the tool starts a thread of its own.
std::vector<CallersDescriptor> gCallers;
bool gCallersNoted = false;

bool Describe(int number, CallersDescriptor& d) {
  struct stat st;
  if (fstat(number, &st) != 0) return false;
  d = {number, st.st_dev, st.st_ino, mode_t(st.st_mode & S_IFMT)};
  return true;
}

// The descriptors open now, as the folder that names them lists them; false where it cannot be listed. A
// number listed is only taken once it is seen open: /dev/fd may list 0, 1 and 2 whatever is open.
bool ListOpenDescriptors(std::vector<CallersDescriptor>& open) {
  DIR* folder = opendir("/dev/fd");
  if (!folder) folder = opendir("/proc/self/fd");
  if (!folder) return false;
  const int listing = dirfd(folder);
  CallersDescriptor d;
  int number = 0;
  while (const dirent* entry = readdir(folder))
    if (DescriptorNumber(entry->d_name, number) && number != listing && Describe(number, d)) open.push_back(d);
  closedir(folder);
  return true;
}

// Why descriptor is not the caller's, as the end of "descriptor N ..."; null when it is.
const char* NotTheCallers(int descriptor) {
  if (!gCallersNoted) return fcntl(descriptor, F_GETFD) < 0 ? "is not open" : nullptr;
  const auto noted = std::lower_bound(gCallers.begin(), gCallers.end(), descriptor,
                                      [](const CallersDescriptor& d, int n) { return d.number < n; });
  CallersDescriptor now;
  if (noted == gCallers.end() || noted->number != descriptor || !Describe(descriptor, now)) return "is not open";
  if (now.volume != noted->volume || now.file != noted->file || now.type != noted->type)
    return "is no longer the one the tool was started with";
  return nullptr;
}

}  // namespace

void NoteCallersDescriptors() {
  std::vector<CallersDescriptor> open;
  if (!ListOpenDescriptors(open)) {
    // No folder to list (no /proc, or no descriptor left to list it with): each number the limit allows is
    // asked, up to a bound that keeps a huge limit from costing the start its time.
    struct rlimit limit;
    const rlim_t bound = 65536;
    const rlim_t last = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < bound ? limit.rlim_cur : bound;
    CallersDescriptor d;
    for (rlim_t number = 0; number < last; ++number)
      if (Describe(int(number), d)) open.push_back(d);
  }
  std::sort(open.begin(), open.end(), [](const CallersDescriptor& a, const CallersDescriptor& b) {
    return a.number < b.number;
  });
  gCallers.swap(open);
  gCallersNoted = true;
}

void ForgetCallersDescriptors() {
  gCallers.clear();
  gCallersNoted = false;
}

unsigned HoldClosedStandardDescriptors() {
  unsigned closed = 0;
  for (int number = 0; number <= 2; ++number) {
    if (fcntl(number, F_GETFD) >= 0 || errno != EBADF) continue;
    closed |= 1u << number;
    // The lowest free number is taken, and every lower one is open by now. Where /dev/null cannot be opened
    // (a confined root without /dev) the number stays free.
    const int fd = open("/dev/null", (number == 0 ? O_WRONLY : O_RDONLY) | O_NOCTTY);
    if (fd >= 0 && fd != number) {
      dup2(fd, number);
      close(fd);
    }
  }
  return closed;
}

bool NamesOwnDescriptor(const std::string& target, int& descriptor) {
  const std::vector<std::string> folders = OwnDescriptorFolders();
  // The path is followed one link at a time, as the system follows it, up to as many links as Linux takes,
  // each folder resolved whole: a name in a descriptor folder is that descriptor. That last link is not
  // followed, as it leads to whatever file the descriptor is open on.
  std::string path = target;
  char resolved[PATH_MAX], link[PATH_MAX];
  for (int links = 0; links <= 40 && !folders.empty(); ++links) {
    if (!realpath(FolderOf(path).c_str(), resolved)) return false;
    const std::string folder = resolved, name = FinalName(path);
    if (std::find(folders.begin(), folders.end(), folder) != folders.end() && DescriptorNumber(name, descriptor))
      return true;
    const std::string inFolder = folder == "/" ? folder : folder + "/";
    const ssize_t length = readlink((inFolder + name).c_str(), link, sizeof link);
    if (length <= 0 || size_t(length) >= sizeof link) return false;  // no link (or none to read): no descriptor
    path = link[0] == '/' ? std::string(link, size_t(length)) : inFolder + std::string(link, size_t(length));
  }
  return false;
}

bool NamesUnresolvableDescriptor(const std::string& target) {
  if (!OwnDescriptorFolders().empty()) return false;
  // Followed one link at a time, as the system follows it, up to as many links as Linux takes, until a name is
  // spelled as a descriptor's.
  std::string path = target;
  char link[PATH_MAX];
  for (int links = 0; links <= 40; ++links) {
    const std::string resolved = ResolvedAsFarAsItGoes(path);
    if (SpelledAsOwnDescriptor(resolved)) return true;
    const ssize_t length = readlink(resolved.c_str(), link, sizeof link);
    if (length <= 0 || size_t(length) >= sizeof link) return false;  // no link (or none to read)
    const std::string folder = FolderOf(resolved);
    path = link[0] == '/' ? std::string(link, size_t(length))
                          : (folder == "/" ? folder : folder + "/") + std::string(link, size_t(length));
  }
  return false;
}

bool IdentifyDescriptor(int descriptor, TargetIdentity& id) {
  struct stat st;
  if (NotTheCallers(descriptor) || fstat(descriptor, &st) != 0 || S_ISCHR(st.st_mode)) return false;
  id = {uint64_t(st.st_dev), uint64_t(st.st_ino), std::string()};
  return true;
}

bool IdentifyTarget(const std::string& path, TargetIdentity& id) {
  // Followed through links, as the file is written through them.
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    id = {uint64_t(st.st_dev), uint64_t(st.st_ino), std::string()};
    return true;
  }
  if (errno != ENOENT) return false;
  // Not there yet: where it would be made. Its folder's identity catches "x", "./x", "a/../x" and a linked
  // folder alike.
  if (stat(FolderOf(path).c_str(), &st) != 0) return false;
  id = {uint64_t(st.st_dev), uint64_t(st.st_ino), FinalName(path)};
  return !id.name.empty();
}

void SetNameLookUp(NameLookUp lookUp) { gNameLookUp.store(lookUp, std::memory_order_release); }

namespace {

enum class Answer { Found, Missing, NotAsked };

// Makes a fresh temporary of the name pieceA in a's folder (inFolderA: a's path up to its final name) and
// asks whether b's folder finds it under pieceB followed by the temporary's own ending. NotAsked when no such
// temporary can be made, or the name would not lend it all of pieceA.
template <typename Found>
Answer AskFolder(const std::string& inFolderA, const std::string& pieceA, const std::string& pieceB, Found found) {
  const std::string target = inFolderA + pieceA;
  // The folder is held first, so the temporary is removed through it without another allocation.
  fx::HeldPath folder;
  if (!folder.Hold(target.c_str())) return Answer::NotAsked;
  // Not left behind by an interruption, nor by memory running out: it comes once the temporary is gone.
  InterruptionsHeld held;
  std::string temp;
  FILE* f = fx::CreateTemporaryBeside(target.c_str(), temp);
  if (!f) return Answer::NotAsked;
  std::fclose(f);
  Answer answer = Answer::NotAsked;
  try {
    const std::string tempName = FinalName(temp);
    if (tempName.size() > pieceA.size() && tempName.compare(0, pieceA.size(), pieceA) == 0)
      answer = found(pieceB + tempName.substr(pieceA.size())) ? Answer::Found : Answer::Missing;
  } catch (...) {
    folder.RemoveBeside(temp.c_str());
    throw;
  }
  folder.RemoveBeside(temp.c_str());
  return answer;
}

}  // namespace

bool NamesAreOneInFolder(const std::string& a, const std::string& b) {
  const std::string folderB = FolderOf(b), nameA = FinalName(a), nameB = FinalName(b);
  const std::string inFolderA = a.substr(0, fx::FinalNameStart(a.c_str()));
  // The folder compares names as it does when they are made; its rules (letter case, Unicode case and forms)
  // differ from one file system to the next, and some give each spelling of one file an inode number of its
  // own (exFAT through FUSE). So a fresh temporary of a, under a name nobody could have guessed, is made and
  // looked up in b's folder under b's name with the temporary's own ending: found at all, the two names are
  // one file, whatever inode numbers the look-up reports.
  // A name too long to take that ending is asked about piece by piece, both names cut at the same character
  // counts: one file when every piece of a is found under b's piece, as in a folder that folds the case of
  // each character on its own (exFAT, vfat, NTFS). Names of unequal character counts are then two files.
  const int dir = fx::OpenFolderToName(folderB.c_str());
  if (dir < 0) return false;
  const NameLookUp fake = gNameLookUp.load(std::memory_order_acquire);
  auto found = [&](const std::string& name) {
    if (fake) return fake(folderB, name);
    struct stat st;
    return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  };
  bool one = false;
  try {
    const size_t ending = sizeof(".tmp-0123456789abcdef") - 1;  // what a temporary's name adds to its target's
    const size_t limit = std::min(fx::NameLimit(FolderOf(a).c_str()), fx::NameLimit(folderB.c_str()));
    const auto pieces = PiecesOf(nameA, nameB, limit > ending ? limit - ending : 0);
    Answer answer = pieces.empty() ? Answer::Missing : Answer::Found;
    for (size_t i = 0; i < pieces.size() && answer == Answer::Found; ++i)
      answer = AskFolder(inFolderA, pieces[i].first, pieces[i].second, found);
    // Where no temporary could be made to ask with, the names are taken for one when a folder that folds case
    // would take them so: refused, two files can be named apart; taken for two, one file would be lost.
    one = answer == Answer::NotAsked ? EqualFoldingCase(nameA, nameB) : answer == Answer::Found;
  } catch (...) {
    close(dir);
    throw;
  }
  close(dir);
  return one;
}

FILE* OpenStraight(const std::string& target, bool seekable, std::string& error) {
  // Non-blocking, so a FIFO with no reader fails at once (ENXIO) instead of holding the tool; once open,
  // writes block as usual while a slow reader catches up.
  const int fd = open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    error = err == ENXIO ? "cannot write '" + target + "': no process is reading from it"
                         : "cannot write '" + target + "': " + std::strerror(err);
    return nullptr;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) {
    // Replaced by a file or folder since it was looked at: never written into without a temporary.
    close(fd);
    error = "cannot write '" + target + "': it changed while being opened";
    return nullptr;
  }
  if (seekable && lseek(fd, 0, SEEK_CUR) < 0) {
    close(fd);
    error = "cannot write '" + target + "': " + (S_ISFIFO(st.st_mode) ? std::string("a FIFO") : "it") +
            " cannot seek, which this format needs to finish its header (name a regular file)";
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    close(fd);
    error = "cannot write '" + target + "': " + std::strerror(errno);
    return nullptr;
  }
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    error = "cannot write '" + target + "': " + std::strerror(errno);
    close(fd);
  }
  return f;
}

FILE* OpenDescriptor(const std::string& target, int descriptor, bool seekable, std::string& error) {
  const std::string named = "cannot write '" + target + "': descriptor " + std::to_string(descriptor);
  if (const char* why = NotTheCallers(descriptor)) {
    error = named + " " + why;
    return nullptr;
  }
  const int flags = fcntl(descriptor, F_GETFL);
  if (flags < 0) {
    error = named + ": " + std::strerror(errno);
    return nullptr;
  }
  if ((flags & O_ACCMODE) == O_RDONLY) {  // an O_PATH descriptor too
    error = named + " is open for reading only";
    return nullptr;
  }
  // The format writes its header last, at the offset where it began: neither a descriptor that appends
  // every write at the end nor one that cannot seek lets it, and refused now nothing is written.
  const char* needs = "; this format goes back to finish its header, so name a file";
  if (seekable && (flags & O_APPEND)) {
    error = named + " is open to append (>>)" + needs + " or redirect with >";
    return nullptr;
  }
  if (seekable && lseek(descriptor, 0, SEEK_CUR) < 0) {
    error = named + " cannot seek" + needs;
    return nullptr;
  }
  if (descriptor == fileno(stderr)) return stderr;
  if (descriptor == fileno(stdout)) {
    std::fflush(stdout);
    return stdout;
  }
  // A second descriptor of the same open file: the same offset and the same way of writing.
  const int fd = fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  FILE* f = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (!f) {
    error = named + ": " + std::strerror(errno);
    if (fd >= 0) close(fd);
  }
  return f;
}

void ReportWriteSignalsAsErrors() {
  signal(SIGPIPE, SIG_IGN);  // a reader that went away: EPIPE
  signal(SIGXFSZ, SIG_IGN);  // beyond the file-size limit: EFBIG
}

}  // namespace cli::detail
