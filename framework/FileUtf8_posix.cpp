#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "FileUtf8.h"

namespace fx {

// The paths are UTF-8 already, which is what the file system takes here.
FILE* OpenFileUtf8(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  return std::fopen(path, mode);
}

FILE* OpenRegularFileUtf8(const char* path) {
  if (!path) return nullptr;
  // Non-blocking, so opening a FIFO returns at once; the type is then checked on what was opened.
  const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  FILE* f = fdopen(fd, "rb");
  if (!f) close(fd);
  return f;
}

bool ReplaceFileUtf8(const char* source, const char* target) { return std::rename(source, target) == 0; }

bool RemoveFileUtf8(const char* path) { return std::remove(path) == 0; }

bool SyncFile(FILE* file) { return fsync(fileno(file)) == 0; }

}  // namespace fx
