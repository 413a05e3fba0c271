#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "OutputTarget.h"

namespace cli::detail {

bool ChooseOtherTarget(const std::string& target, TargetChoice& choice, std::string& error) {
  // A link, or a device, FIFO or socket: what it leads to decides.
  struct stat st;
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
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (stat(folder.c_str(), &st) != 0) return false;
  id = {uint64_t(st.st_dev), uint64_t(st.st_ino), path.substr(slash == std::string::npos ? 0 : slash + 1)};
  return !id.name.empty();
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
