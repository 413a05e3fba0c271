#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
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

std::string SwappedCase(std::string name) {
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    else if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  }
  return name;
}

bool EqualIgnoringCase(const std::string& a, const std::string& b) {
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i])) return false;
  return true;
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

bool NamesAreOneInFolder(const std::string& a, const std::string& b) {
  const std::string folderB = FolderOf(b), nameA = FinalName(a), nameB = FinalName(b);
  // The folder compares names as it does when they are made; its rules (letter case, Unicode case and forms)
  // differ from one file system to the next, and some give each spelling of one file an inode number of its
  // own (exFAT through FUSE). So a fresh temporary of a, under a name nobody could have guessed, is made and
  // looked up in b's folder under b's name with the temporary's own ending: found at all, the two names are
  // one file, whatever inode numbers the look-up reports.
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
    // Not left behind by an interruption, nor by memory running out: it comes once the temporary is gone.
    InterruptionsHeld held;
    std::string temp;
    if (FILE* f = fx::CreateTemporaryBeside(a.c_str(), temp)) {
      std::fclose(f);
      try {
        const std::string tempName = FinalName(temp);
        // A name too long to lend its temporary all of itself, or to take the temporary's ending, cannot be
        // looked up so: then what is asked is whether b's folder is a's and folds letter case (the temporary
        // found there under its name with the case of its letters swapped), and the names are compared as it
        // would (ASCII letters; the cases of other scripts are not told apart then).
        const bool lent = tempName.size() > nameA.size() && tempName.compare(0, nameA.size(), nameA) == 0;
        const std::string ending = lent ? tempName.substr(nameA.size()) : std::string();
        const bool whole = lent && nameB.size() + ending.size() <= fx::NameLimit(folderB.c_str());
        one = whole ? found(nameB + ending) : EqualIgnoringCase(nameA, nameB) && found(SwappedCase(tempName));
      } catch (...) {
        fx::RemoveFileUtf8(temp.c_str());
        throw;
      }
      fx::RemoveFileUtf8(temp.c_str());
    }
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

void ReportWriteSignalsAsErrors() {
  signal(SIGPIPE, SIG_IGN);  // a reader that went away: EPIPE
  signal(SIGXFSZ, SIG_IGN);  // beyond the file-size limit: EFBIG
}

}  // namespace cli::detail
