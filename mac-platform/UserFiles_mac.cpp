// The plug-in's file operations on macOS: POSIX calls on UTF-8 paths. The settings folder is made without
// touching the process's file-creation mask, which belongs to the host: the mask applies as for any other
// folder the host's process makes, and only when it would leave the owner unable to use the folder are the
// owner's permissions added afterwards.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "UserFiles.h"

namespace UserFiles {

bool EnsureFolder(const std::string& folder) {
  struct stat st;
  if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  if (mkdir(folder.c_str(), 0777) == 0 && stat(folder.c_str(), &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU) {
    chmod(folder.c_str(), (st.st_mode & 07777) | S_IRWXU);
  }
  return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace UserFiles
