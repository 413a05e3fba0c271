#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "FileUtf8.h"
#include "FileUtf8Platform.h"

namespace fx {

// A backslash is an ordinary byte of a name here.
size_t FinalNameStart(const char* path) {
  if (!path) return 0;
  const char* slash = std::strrchr(path, '/');
  return slash ? size_t(slash - path) + 1 : 0;
}

int OpenFolderToName(const char* folder) {
#ifdef O_PATH
  return open(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
#else
  return open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
}

namespace {

// A path as the *at calls take it. The system takes a path of fewer than PATH_MAX bytes whole; a longer one
// (the temporary of a target whose path nearly fills PATH_MAX is 21 bytes longer) is reached through its
// folder, opened first and followed as any path is, so a file that can be named at all can be written.
class AtPath {
 public:
  explicit AtPath(const char* path) {
    if (std::strlen(path) < PATH_MAX) {
      mName = path;
      return;
    }
    const size_t start = FinalNameStart(path);
    if (start == 0 || path[start] == '\0' || start - 1 >= PATH_MAX) {
      errno = ENAMETOOLONG;
      return;
    }
    mFolder = OpenFolderToName(FolderOfPath(path).c_str());
    if (mFolder < 0) return;
    mDir = mFolder;
    mName = path + start;
  }
  ~AtPath() {
    if (mFolder < 0) return;
    const int saved = errno;
    close(mFolder);
    errno = saved;
  }
  AtPath(const AtPath&) = delete;
  AtPath& operator=(const AtPath&) = delete;

  bool Ok() const { return mName != nullptr; }
  int Dir() const { return mDir; }
  const char* Name() const { return mName; }

 private:
  int mFolder = -1;
  int mDir = AT_FDCWD;
  const char* mName = nullptr;
};

}  // namespace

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

namespace {

PathKind KindAt(int dir, const char* name) {
  struct stat st;
  if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    // Anything that cannot be looked at is not taken for missing: a caller would create or replace it.
    return errno == ENOENT || errno == ENOTDIR ? PathKind::Missing : PathKind::Other;
  }
  if (S_ISREG(st.st_mode)) return PathKind::Regular;
  if (S_ISDIR(st.st_mode)) return PathKind::Folder;
  return PathKind::Other;
}

}  // namespace

PathKind PathKindUtf8(const char* path) {
  if (!path || path[0] == '\0') return PathKind::Missing;
  const AtPath at(path);
  return at.Ok() ? KindAt(at.Dir(), at.Name()) : PathKind::Other;
}

FILE* CreateNewFileUtf8(const char* path) {
  if (!path || path[0] == '\0') {
    errno = EINVAL;
    return nullptr;
  }
  // O_EXCL fails on anything at the name, a dangling link included; O_NOFOLLOW says the same to systems
  // that would resolve a link first.
  const AtPath at(path);
  if (!at.Ok()) return nullptr;
  const int fd = openat(at.Dir(), at.Name(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  // Held while open, so a sweep for stale temporaries can tell a file still being written, however long
  // ago it was last touched, from one whose writer died (the lock goes with its last descriptor). A file
  // system without locks leaves only the age to go by.
  flock(fd, LOCK_EX | LOCK_NB);
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    const int error = errno;
    close(fd);
    unlinkat(at.Dir(), at.Name(), 0);
    errno = error;
  }
  return f;
}

bool ListRegularFilesUtf8(const char* folder, std::vector<std::string>& names) {
  names.clear();
  if (!folder) return false;
  DIR* dir = opendir(folder);
  if (!dir) return false;
  while (const dirent* entry = readdir(dir)) {
    // The entry's own type, never what a link points at.
    struct stat st;
    if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      names.emplace_back(entry->d_name);
  }
  closedir(dir);
  return true;
}

void RemoveStaleTemporariesNamed(const char* folder, const char* namePrefix, int64_t minAgeSeconds) {
  if (!folder || !namePrefix) return;
  const int saved = errno;
  const size_t prefixLength = std::strlen(namePrefix);
  if (DIR* dir = opendir(folder)) {
    const int64_t now = int64_t(std::time(nullptr));
    while (const dirent* entry = readdir(dir)) {
      // The names compare byte for byte, as the file system names them.
      size_t head = 0;
      if (!EndsInTemporaryDigits(entry->d_name, head) || head != prefixLength ||
          std::memcmp(entry->d_name, namePrefix, head) != 0)
        continue;
      struct stat st;
      if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
      // A time in the future is no proof of age.
      if (now - int64_t(st.st_mtime) < minAgeSeconds || int64_t(st.st_mtime) > now) continue;
      // A writer that is alive holds its temporary locked: a long render writes its state only at the end.
      const int fd = openat(dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat opened;
      const bool same = fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino;
      if (same && (flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)) unlinkat(dirfd(dir), entry->d_name, 0);
      close(fd);
    }
    closedir(dir);
  }
  errno = saved;
}

bool HardLinkUtf8(const char* existing, const char* name) {
  // No AT_SYMLINK_FOLLOW: a link planted at existing gets a second name itself, and nothing it leads to does.
  const AtPath from(existing);
  if (!from.Ok()) return false;
  const AtPath to(name);
  return to.Ok() && linkat(from.Dir(), from.Name(), to.Dir(), to.Name(), 0) == 0;
}

bool SystemRandomBits(uint64_t& bits) { return getentropy(&bits, sizeof(bits)) == 0; }

size_t NameLength(const char*, size_t bytes) { return bytes; }

size_t NameLimit(const char* folder) {
  const int saved = errno;
  const long limit = pathconf(folder, _PC_NAME_MAX);
  errno = saved;
  // No answer, or no limit: the common one.
  return limit > 0 ? size_t(limit) : 255;
}

bool RemoveFileUtf8(const char* path) {
  const AtPath at(path);
  return at.Ok() && unlinkat(at.Dir(), at.Name(), 0) == 0;
}

bool SyncFile(FILE* file) { return fsync(fileno(file)) == 0; }

bool IdentifyOpenFile(FILE* file, FileId& id) {
  struct stat st;
  if (!file || fstat(fileno(file), &st) != 0) return false;
  id = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
  return true;
}

bool KeepIdentity(FILE* file, intptr_t& kept) {
  if (!file) {
    errno = EBADF;
    return false;
  }
  kept = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
  return kept >= 0;
}

void ReleaseIdentity(intptr_t& kept) noexcept {
  if (kept >= 0) {
    const int saved = errno;
    close(int(kept));
    errno = saved;
  }
  kept = -1;
}

bool HeldPath::Hold(const char* path) {
  Release();
  if (!path || path[0] == '\0') {
    errno = EINVAL;
    return false;
  }
  std::string full(path), name = FinalNameOfPath(path);
  const std::string folder = FolderOfPath(path);
  if (name.empty()) {
    errno = EISDIR;
    return false;
  }
  // Opened for reading where that is allowed, so the folder can be synced; search permission alone is enough
  // to name the file in it.
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fd = OpenFolderToName(folder.c_str());
  if (fd < 0) return false;
  mPath.swap(full);
  mNative.swap(name);
  mFolder = fd;
  mDevice = false;  // devices are files in folders here
  mHeld = true;
  return true;
}

void HeldPath::Release() noexcept {
  if (mFolder >= 0) {
    const int saved = errno;
    close(mFolder);
    errno = saved;
  }
  mFolder = -1;
  mHeld = false;
}

PathKind HeldPath::Kind() const noexcept { return mHeld ? KindAt(mFolder, mNative.c_str()) : PathKind::Other; }

bool HeldPath::Identify(FileId& id) const noexcept {
  struct stat st;
  if (!mHeld) {
    errno = EBADF;
    return false;
  }
  if (fstatat(mFolder, mNative.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  id = {uint64_t(st.st_dev), uint64_t(st.st_ino)};
  return true;
}

bool HeldPath::Remove() const noexcept {
  if (!mHeld) {
    errno = EBADF;
    return false;
  }
  if (StepRefused(FileStep::Remove, mPath.c_str(), "")) return false;
  return unlinkat(mFolder, mNative.c_str(), 0) == 0;
}

bool HeldPath::RemoveBeside(const char* path) const noexcept {
  if (!mHeld || !path) {
    errno = EBADF;
    return false;
  }
  return unlinkat(mFolder, path + FinalNameStart(path), 0) == 0;
}

bool HeldPath::SyncFolder() const noexcept {
  if (!mHeld) {
    errno = EBADF;
    return false;
  }
  return fsync(mFolder) == 0;
}

bool MoveHeld(const HeldPath& from, const HeldPath& to, bool noReplace) noexcept {
  if (!from.mHeld || !to.mHeld) {
    errno = EINVAL;
    return false;
  }
  // Should something be planted at the target between this look and the rename, the rename replaces the
  // name itself: it never writes through a link or into a FIFO or device.
  if (!MayRenameOnto(to.Kind(), noReplace)) return false;
  if (StepRefused(noReplace ? FileStep::Move : FileStep::Replace, from.mPath.c_str(), to.mPath.c_str()))
    return false;
  const char* fromName = from.mNative.c_str();
  const char* toName = to.mNative.c_str();
  if (!noReplace) return renameat(from.mFolder, fromName, to.mFolder, toName) == 0;
#ifdef __linux__
  if (renameat2(from.mFolder, fromName, to.mFolder, toName, RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
#endif
  // A file system that cannot refuse by itself (exFAT through FUSE): nothing stood there a moment ago.
  return renameat(from.mFolder, fromName, to.mFolder, toName) == 0;
}

namespace {

// Both names must hold regular files; errno as ExchangeHeld says.
bool MaySwap(PathKind kind) {
  if (kind == PathKind::Missing) errno = ENOENT;
  return kind != PathKind::Missing && MayRenameOnto(kind, false);
}

}  // namespace

bool ExchangeHeld(const HeldPath& from, const HeldPath& to) noexcept {
  if (!from.mHeld || !to.mHeld) {
    errno = EINVAL;
    return false;
  }
  // Should something be planted at either name after this look, the swap moves that name itself: nothing is
  // ever written through a link or into a FIFO or device.
  if (!MaySwap(from.Kind()) || !MaySwap(to.Kind())) return false;
  if (StepRefused(FileStep::Exchange, from.mPath.c_str(), to.mPath.c_str())) return false;
#ifdef __linux__
  if (renameat2(from.mFolder, from.mNative.c_str(), to.mFolder, to.mNative.c_str(), RENAME_EXCHANGE) == 0) return true;
  // A kernel or file system without the swap (exFAT through FUSE answers EINVAL).
  if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) errno = ENOTSUP;
  return false;
#else
  errno = ENOTSUP;
  return false;
#endif
}

}  // namespace fx
