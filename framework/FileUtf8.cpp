#include "FileUtf8.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "FileUtf8Platform.h"

namespace fx {

namespace {

constexpr char kTemporaryMark[] = ".tmp-";
constexpr char kKeptMark[] = ".old-";
constexpr size_t kTemporaryMarkLength = sizeof(kTemporaryMark) - 1;
static_assert(sizeof(kKeptMark) == sizeof(kTemporaryMark), "both patterns take the same room");
constexpr size_t kTemporaryDigits = 16;

// A clash with 64 random bits means something is planting names; a few tries are enough for chance.
constexpr int kTemporaryAttempts = 16;

std::atomic<TemporaryBitsSource> temporaryBitsSource{nullptr};
std::atomic<FileStepCheck> fileStepCheck{nullptr};

bool NextTemporaryBits(uint64_t& bits) {
  if (const TemporaryBitsSource source = temporaryBitsSource.load(std::memory_order_acquire)) {
    bits = source();
    return true;
  }
  return SystemRandomBits(bits);
}

}  // namespace

bool StepRefused(FileStep step, const char* from, const char* to) {
  const FileStepCheck check = fileStepCheck.load(std::memory_order_acquire);
  if (!check) return false;
  const int error = check(step, from, to);
  if (error == 0) return false;
  errno = error;
  return true;
}

bool MayRenameOnto(PathKind kind, bool noReplace) {
  if (kind == PathKind::Missing || (kind == PathKind::Regular && !noReplace)) return true;
  errno = kind == PathKind::Folder ? EISDIR : EEXIST;
  return false;
}

std::string FolderOfPath(const char* path) {
  const size_t start = FinalNameStart(path);
  if (start == 0) return ".";
  if (start == 1) return std::string(path, 1);
#ifdef _WIN32
  if (start == 3 && path[1] == ':') return std::string(path, 3);
#endif
  return std::string(path, start - 1);
}

std::string FinalNameOfPath(const char* path) {
  return path ? std::string(path + FinalNameStart(path)) : std::string();
}

namespace {

// The name beside target made of its name (or the start a long one lends), mark and the bits as digits.
std::string NameBeside(const char* target, const char* mark, uint64_t bits) {
  char digits[kTemporaryDigits + 1];
  std::snprintf(digits, sizeof(digits), "%016llx", static_cast<unsigned long long>(bits));
  const std::string path = target ? target : "";
  // A target whose name leaves no room for the mark and digits lends its temporary only the start of its
  // name, cut between characters: the file system takes any name up to its limit, so ours must too. The
  // lengths are counted as the file system counts them (bytes, or UTF-16 units on Windows); the mark and
  // digits are ASCII, one unit each either way.
  const size_t nameStart = FinalNameStart(path.c_str());
  const char* name = path.c_str() + nameStart;
  const size_t nameBytes = path.size() - nameStart;
  const size_t reserve = kTemporaryMarkLength + kTemporaryDigits;
  const size_t limit = NameLimit(FolderOfPath(path.c_str()).c_str());
  size_t keep = nameBytes;
  if (NameLength(name, nameBytes) + reserve > limit) {
    const size_t room = limit > reserve ? limit - reserve : 0;
    // Whole characters while the start fits; at least the first, so the temporary keeps the pattern. A name
    // need not be UTF-8 (POSIX names are bytes): a byte that is no part of a well-formed character is a
    // character of its own, so a run of stray continuation bytes is cut between any two of them. The start
    // is counted whole, as the file system counts it: on Windows the bytes of a broken sequence become one
    // U+FFFD together, and a start never counts less for being longer.
    keep = Utf8CharacterEnd(name, 0, nameBytes);
    while (keep < nameBytes) {
      const size_t next = Utf8CharacterEnd(name, keep, nameBytes);
      if (NameLength(name, next) > room) break;
      keep = next;
    }
  }
  return path.substr(0, nameStart + keep) + mark + digits;
}

// Whether name ends in mark and the digits, with at least one character of the target's own name before.
bool HasPattern(const char* name, const char* mark) {
  size_t head = 0;
  return EndsInTemporaryDigits(name, head) && head >= 1 + kTemporaryMarkLength &&
         std::memcmp(name + head - kTemporaryMarkLength, mark, kTemporaryMarkLength) == 0;
}

}  // namespace

std::string TemporaryNameFor(const char* target, uint64_t bits) { return NameBeside(target, kTemporaryMark, bits); }

std::string KeptNameFor(const char* target, uint64_t bits) { return NameBeside(target, kKeptMark, bits); }

size_t Utf8CharacterEnd(const char* name, size_t at, size_t bytes) {
  const auto byte = [name](size_t i) { return static_cast<unsigned char>(name[i]); };
  const unsigned char lead = byte(at);
  size_t length = 1;
  unsigned char low = 0x80, high = 0xBF;  // what the second byte may be
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
  }
  if (length > bytes - at) return at + 1;
  for (size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(at + i);
    if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) return at + 1;
  }
  return at + length;
}

bool EndsInTemporaryDigits(const char* name, size_t& head) {
  const size_t length = name ? std::strlen(name) : 0;
  if (length < kTemporaryDigits) return false;
  for (const char* p = name + length - kTemporaryDigits; *p; ++p) {
    if (!((*p >= '0' && *p <= '9') || (*p >= 'a' && *p <= 'f'))) return false;
  }
  head = length - kTemporaryDigits;
  return true;
}

bool IsTemporaryName(const char* name) { return HasPattern(name, kTemporaryMark); }

bool IsKeptName(const char* name) { return HasPattern(name, kKeptMark); }

void SetTemporaryBitsSource(TemporaryBitsSource source) {
  temporaryBitsSource.store(source, std::memory_order_release);
}

void SetFileStepCheck(FileStepCheck check) { fileStepCheck.store(check, std::memory_order_release); }

namespace {

// Tries make on fresh temporary names of target until one is free: make returns true once it has made
// something at the name, false with errno (EEXIST: something stands there, so another name is tried). On
// success path holds the name; false with errno otherwise.
template <typename Make>
bool MakeAtFreshName(const char* target, const char* mark, std::string& path, Make make) {
  path.clear();
  if (!target || target[0] == '\0') {
    errno = EINVAL;
    return false;
  }
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    uint64_t bits = 0;
    if (!NextTemporaryBits(bits)) {
      errno = EIO;
      return false;
    }
    std::string candidate = NameBeside(target, mark, bits);
    errno = 0;
    if (make(candidate)) {
      path.swap(candidate);
      return true;
    }
    if (errno != EEXIST) return false;
  }
  errno = EEXIST;
  return false;
}

}  // namespace

FILE* CreateTemporaryBeside(const char* target, std::string& tempPath) {
  FILE* f = nullptr;
  MakeAtFreshName(target, kTemporaryMark, tempPath, [&](const std::string& name) {
    f = CreateNewFileUtf8(name.c_str());
    return f != nullptr;
  });
  return f;
}

bool LinkKeptBeside(const char* target, std::string& keptPath) {
  return MakeAtFreshName(target, kKeptMark, keptPath, [&](const std::string& name) {
    return !StepRefused(FileStep::Link, target, name.c_str()) && HardLinkUtf8(target, name.c_str());
  });
}

bool ReserveKeptBeside(const char* target, std::string& keptPath) {
  return MakeAtFreshName(target, kKeptMark, keptPath, [&](const std::string& name) {
    FILE* f = CreateNewFileUtf8(name.c_str());
    if (!f) return false;
    if (std::fclose(f) == 0) return true;
    const int error = errno;
    RemoveFileUtf8(name.c_str());
    errno = error == EEXIST ? EIO : error;
    return false;
  });
}

bool NameKeptBeside(const char* target, std::string& keptPath) {
  return MakeAtFreshName(target, kKeptMark, keptPath, [](const std::string& name) {
    const PathKind kind = PathKindUtf8(name.c_str());
    if (kind == PathKind::Missing) return true;
    errno = EEXIST;
    return false;
  });
}

void RemoveStaleTemporariesOf(const char* target, int64_t minAgeSeconds) {
  if (!target || target[0] == '\0') return;
  // Only names the generator would make for this very target: its own name (or the start a long one lends)
  // and the mark, then the digits. A look-alike of any other name is someone else's.
  std::string prefix = TemporaryNameFor(target, 0);
  prefix.resize(prefix.size() - kTemporaryDigits);
  RemoveStaleTemporariesNamed(FolderOfPath(target).c_str(), prefix.c_str() + FinalNameStart(prefix.c_str()),
                              minAgeSeconds);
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
