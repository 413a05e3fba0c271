#include <unistd.h>

#include <cstdio>

#include "FileUtf8.h"

namespace fx {

// The paths are UTF-8 already, which is what the file system takes here.
FILE* OpenFileUtf8(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  return std::fopen(path, mode);
}

bool ReplaceFileUtf8(const char* source, const char* target) { return std::rename(source, target) == 0; }

bool RemoveFileUtf8(const char* path) { return std::remove(path) == 0; }

bool SyncFile(FILE* file) { return fsync(fileno(file)) == 0; }

}  // namespace fx
