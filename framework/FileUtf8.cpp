#include "FileUtf8.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "FileUtf8Platform.h"

namespace fx {

namespace {

constexpr char kTemporaryMark[] = ".tmp-";
constexpr size_t kTemporaryMarkLength = sizeof(kTemporaryMark) - 1;
constexpr size_t kTemporaryDigits = 16;

// A clash with 64 random bits means something is planting names; a few tries are enough for chance.
constexpr int kTemporaryAttempts = 16;

std::atomic<TemporaryBitsSource> temporaryBitsSource{nullptr};

bool NextTemporaryBits(uint64_t& bits) {
  if (const TemporaryBitsSource source = temporaryBitsSource.load(std::memory_order_acquire)) {
    bits = source();
    return true;
  }
  return SystemRandomBits(bits);
}

}  // namespace

std::string TemporaryNameFor(const char* target, uint64_t bits) {
  char digits[kTemporaryDigits + 1];
  std::snprintf(digits, sizeof(digits), "%016llx", static_cast<unsigned long long>(bits));
  return std::string(target ? target : "") + kTemporaryMark + digits;
}

bool IsTemporaryName(const char* name) {
  if (!name) return false;
  const size_t length = std::strlen(name);
  // At least one character of the target's own name comes before the mark.
  if (length < 1 + kTemporaryMarkLength + kTemporaryDigits) return false;
  const char* tail = name + length - kTemporaryMarkLength - kTemporaryDigits;
  if (std::memcmp(tail, kTemporaryMark, kTemporaryMarkLength) != 0) return false;
  for (const char* p = tail + kTemporaryMarkLength; *p; ++p) {
    if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f'))) return false;
  }
  return true;
}

void SetTemporaryBitsSource(TemporaryBitsSource source) {
  temporaryBitsSource.store(source, std::memory_order_release);
}

FILE* CreateTemporaryBeside(const char* target, std::string& tempPath) {
  tempPath.clear();
  if (!target || target[0] == '\0') {
    errno = EINVAL;
    return nullptr;
  }
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    uint64_t bits = 0;
    if (!NextTemporaryBits(bits)) {
      errno = EIO;
      return nullptr;
    }
    std::string candidate = TemporaryNameFor(target, bits);
    errno = 0;
    if (FILE* f = CreateNewFileUtf8(candidate.c_str())) {
      tempPath.swap(candidate);
      return f;
    }
    if (errno != EEXIST) return nullptr;
  }
  errno = EEXIST;
  return nullptr;
}

bool CommitTemporaryUtf8(const char* temp, const char* target) {
  if (!temp || !target || temp[0] == '\0' || target[0] == '\0') {
    errno = EINVAL;
    return false;
  }
  // Should something be planted at the target between this look and the rename, the rename replaces the
  // name itself: it never writes through a link or into a FIFO or device.
  switch (PathKindUtf8(target)) {
    case PathKind::Missing:
    case PathKind::Regular:
      return ReplaceFileUtf8(temp, target);
    case PathKind::Folder:
      errno = EISDIR;
      return false;
    case PathKind::Other:
      break;
  }
  errno = EEXIST;
  return false;
}

namespace {

// The folder part of a path, separators of both kinds understood; "." for a bare name.
std::string FolderOf(const char* path) {
  const char* last = nullptr;
  for (const char* p = path; *p; ++p) {
    if (*p == '/' || *p == '\\') last = p;
  }
  if (!last) return ".";
  if (last == path) return std::string(path, 1);
  return std::string(path, size_t(last - path));
}

}  // namespace

bool WriteFileReplacing(const char* path, const void* data, size_t size) {
  if (!path || path[0] == '\0' || (size > 0 && !data)) {
    errno = EINVAL;
    return false;
  }
  // Refused before anything is created: the commit would refuse it anyway, after the whole write.
  switch (PathKindUtf8(path)) {
    case PathKind::Missing:
    case PathKind::Regular:
      break;
    case PathKind::Folder:
      errno = EISDIR;
      return false;
    case PathKind::Other:
      errno = EEXIST;
      return false;
  }
  RemoveStaleTemporaries(FolderOf(path).c_str());

  std::string temp;
  FILE* f = CreateTemporaryBeside(path, temp);
  if (!f) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  ok = std::fflush(f) == 0 && ok;
  ok = SyncFile(f) && ok;
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = CommitTemporaryUtf8(temp.c_str(), path);
  if (!ok) {
    const int error = errno;
    RemoveFileUtf8(temp.c_str());
    errno = error;
  }
  return ok;
}

bool ReadWholeFile(const char* path, int64_t maxSize, std::vector<uint8_t>& out) {
  if (!path || path[0] == '\0') return false;
  FILE* f = OpenRegularFileUtf8(path);
  if (!f) return false;
  bool ok = std::fseek(f, 0, SEEK_END) == 0;
  const long size = ok ? std::ftell(f) : -1;
  ok = ok && size >= 0 && int64_t(size) <= maxSize && std::fseek(f, 0, SEEK_SET) == 0;
  if (ok) {
    std::vector<uint8_t> bytes(size_t(size), 0);
    ok = size == 0 || std::fread(bytes.data(), 1, size_t(size), f) == size_t(size);
    if (ok) out.swap(bytes);
  }
  std::fclose(f);
  return ok;
}

}  // namespace fx
