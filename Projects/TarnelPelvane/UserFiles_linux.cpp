/*
 * EnsureFolder for POSIX: an existing path answers by its type; otherwise mkdir runs and a second
 * stat decides the result.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "UserFiles.h"

namespace UserFiles {

bool EnsureFolder(const std::string& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  mkdir(folder.c_str(), 0777);
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace UserFiles
