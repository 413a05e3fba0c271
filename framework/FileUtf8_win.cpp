#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "FileUtf8.h"
#include "FileUtf8Platform.h"
#include "WideFromUtf8.h"

namespace fx {

namespace {

const wchar_t* Wide(const WideFromUtf8& w) { return reinterpret_cast<const wchar_t*>(w.Get()); }

int ErrnoFromWin32(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_WRITE_PROTECT:
      return EROFS;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    default:
      return EIO;
  }
}

// The names Windows keeps for devices in every folder ("NUL", "COM1", "CON.txt", "nul .fxp", ...), also
// after a drive ("C:NUL").
// Allocates nothing: a path is looked at while outputs are moved into place.
bool IsDeviceName(const char* path) {
  const char* name = path + FinalNameStart(path);
  for (const char* p = name; *p; ++p) {
    if (*p == ':') name = p + 1;
  }
  // The stem, up to the first dot, upper case and without trailing spaces; the longest device name is 7.
  char stem[8];
  size_t length = 0;
  for (const char* p = name; *p && *p != '.'; ++p) {
    if (length == sizeof(stem)) return false;
    stem[length++] = char(std::toupper(static_cast<unsigned char>(*p)));
  }
  while (length > 0 && stem[length - 1] == ' ') --length;
  auto is = [&](const char* device) { return std::strlen(device) == length && std::memcmp(stem, device, length) == 0; };
  if (is("CON") || is("PRN") || is("AUX") || is("NUL") || is("CONIN$") || is("CONOUT$")) return true;
  return length == 4 && (std::memcmp(stem, "COM", 3) == 0 || std::memcmp(stem, "LPT", 3) == 0) && stem[3] >= '0' &&
         stem[3] <= '9';
}

// "\\.\" and "\\?\GLOBALROOT" name devices and pipes directly.
bool IsDeviceNamespace(const char* path) {
  return (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/') && path[2] == '.' &&
         (path[3] == '\\' || path[3] == '/');
}

}  // namespace

size_t FinalNameStart(const char* path) {
  if (!path) return 0;
  size_t start = 0;
  for (size_t i = 0; path[i]; ++i) {
    if (path[i] == '/' || path[i] == '\\') start = i + 1;
  }
  return start;
}

FILE* OpenFileUtf8(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  WideFromUtf8 widePath(path);
  WideFromUtf8 wideMode(mode);
  return _wfsopen(reinterpret_cast<const wchar_t*>(widePath.Get()), reinterpret_cast<const wchar_t*>(wideMode.Get()),
                  _SH_DENYNO);
}

FILE* OpenRegularFileUtf8(const char* path) {
  FILE* f = OpenFileUtf8(path, "rb");
  if (!f) return nullptr;
  // Pipes and devices (CON, NUL, COM1, ...) are no files to read settings or presets from.
  const HANDLE h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
  if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK) {
    std::fclose(f);
    return nullptr;
  }
  return f;
}

namespace {

PathKind KindOfWide(const wchar_t* path) {
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD error = GetLastError();
    // Anything that cannot be looked at is not taken for missing: a caller would create or replace it.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? PathKind::Missing : PathKind::Other;
  }
  // Symbolic links and junctions are reparse points; the attributes are the link's own.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return PathKind::Other;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return PathKind::Folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return PathKind::Other;
  return PathKind::Regular;
}

}  // namespace

PathKind PathKindUtf8(const char* path) {
  if (!path || path[0] == '\0') return PathKind::Missing;
  if (IsDeviceNamespace(path) || IsDeviceName(path)) return PathKind::Other;
  WideFromUtf8 wide(path);
  return KindOfWide(Wide(wide));
}

FILE* CreateNewFileUtf8(const char* path) {
  if (!path || path[0] == '\0') {
    errno = EINVAL;
    return nullptr;
  }
  // A device name is always "there"; CREATE_NEW would open it on some systems.
  if (IsDeviceNamespace(path) || IsDeviceName(path)) {
    errno = EEXIST;
    return nullptr;
  }
  WideFromUtf8 wide(path);
  // CREATE_NEW fails on anything at the name, a link included, so nothing is followed.
  // Not shared for deleting: while it is open nobody removes it, not even as a stale temporary. The right to
  // delete is the writer's own: a writer that is interrupted marks it for deletion through this handle.
  const HANDLE h = CreateFileW(Wide(wide), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = ErrnoFromWin32(GetLastError());
    return nullptr;
  }
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    errno = EEXIST;
    return nullptr;
  }
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
  if (fd < 0) {
    CloseHandle(h);
    DeleteFileW(Wide(wide));
    errno = EMFILE;
    return nullptr;
  }
  FILE* f = _fdopen(fd, "wb");
  if (!f) {
    const int error = errno;
    _close(fd);
    DeleteFileW(Wide(wide));
    errno = error;
  }
  return f;
}

namespace {

constexpr DWORD kNotRegular = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

std::string NameOf(const WIN32_FIND_DATAW& data) {
  const WideChar* name = reinterpret_cast<const WideChar*>(data.cFileName);
  const int32_t n = Utf8FromUtf16(name, nullptr, 0);
  if (n <= 1) return std::string();
  std::string out(size_t(n), '\0');
  Utf8FromUtf16(name, out.data(), n);
  out.resize(size_t(n - 1));
  return out;
}

// Calls visit for every entry of folder; false when it cannot be listed.
template <typename Visit>
bool ForEachEntry(const char* folder, Visit visit) {
  WideFromUtf8 pattern((std::string(folder) + "\\*").c_str());
  WIN32_FIND_DATAW data;
  const HANDLE h = FindFirstFileW(Wide(pattern), &data);
  if (h == INVALID_HANDLE_VALUE) return false;
  do {
    visit(data);
  } while (FindNextFileW(h, &data));
  FindClose(h);
  return true;
}

}  // namespace

bool ListRegularFilesUtf8(const char* folder, std::vector<std::string>& names) {
  names.clear();
  if (!folder || folder[0] == '\0') return false;
  return ForEachEntry(folder, [&](const WIN32_FIND_DATAW& data) {
    if (data.dwFileAttributes & kNotRegular) return;
    std::string name = NameOf(data);
    if (!name.empty() && !IsDeviceName(name.c_str())) names.push_back(std::move(name));
  });
}

void RemoveStaleTemporariesNamed(const char* folder, const char* namePrefix, int64_t minAgeSeconds) {
  if (!folder || folder[0] == '\0' || !namePrefix) return;
  const int saved = errno;
  FILETIME nowTime;
  GetSystemTimeAsFileTime(&nowTime);
  auto ticks = [](const FILETIME& t) { return (int64_t(t.dwHighDateTime) << 32) | int64_t(t.dwLowDateTime); };
  const int64_t now = ticks(nowTime);
  const int64_t minAge = minAgeSeconds * 10000000;  // file times count 100 ns
  const std::string base = std::string(folder) + "\\";
  const WideFromUtf8 prefix(namePrefix);
  ForEachEntry(folder, [&](const WIN32_FIND_DATAW& data) {
    if (data.dwFileAttributes & kNotRegular) return;
    const int64_t written = ticks(data.ftLastWriteTime);
    if (written > now || now - written < minAge) return;
    const std::string name = NameOf(data);
    size_t head = 0;
    if (!EndsInTemporaryDigits(name.c_str(), head)) return;
    // The target's own name compares without case, as the file system compares it: "Mix.wav" and "mix.wav"
    // are one file, with one set of temporaries.
    const size_t units = std::wcslen(data.cFileName);
    if (units != size_t(prefix.GetLength()) + 16 ||
        CompareStringOrdinal(data.cFileName, prefix.GetLength(), Wide(prefix), prefix.GetLength(), TRUE) != CSTR_EQUAL)
      return;
    // A file still open for writing is not shared for deleting, so this fails on it.
    WideFromUtf8 path((base + name).c_str());
    DeleteFileW(Wide(path));
  });
  errno = saved;
}

bool HardLinkUtf8(const char* existing, const char* name) {
  if (!existing || !name) {
    errno = EINVAL;
    return false;
  }
  // A device name is always "there".
  if (IsDeviceNamespace(name) || IsDeviceName(name)) {
    errno = EEXIST;
    return false;
  }
  WideFromUtf8 from(existing);
  WideFromUtf8 to(name);
  // A read-only file, or one some program holds open without sharing it for deleting, can neither be
  // replaced nor have a second name of it removed: it gets none, rather than one that would be left behind.
  const DWORD attributes = GetFileAttributesW(Wide(from));
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    errno = EACCES;
    return false;
  }
  const HANDLE h = CreateFileW(Wide(from), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = ErrnoFromWin32(GetLastError());
    return false;
  }
  CloseHandle(h);
  // Fails on anything at the new name, a link included.
  if (CreateHardLinkW(Wide(to), Wide(from), nullptr)) return true;
  errno = ErrnoFromWin32(GetLastError());
  return false;
}

bool SystemRandomBits(uint64_t& bits) {
  return BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(&bits), sizeof(bits), BCRYPT_USE_SYSTEM_PREFERRED_RNG) >=
         0;
}

// NTFS, FAT and exFAT take names of up to 255 UTF-16 units. Under wine the Unix file system beneath counts
// the UTF-8 bytes instead, so there a long name of other scripts may be refused all the same.
size_t NameLimit(const char*) { return 255; }

size_t NameLength(const char* name, size_t bytes) {
  const std::string copy(name, bytes);
  const int32_t units = Utf16FromUtf8(copy.c_str(), nullptr, 0);  // the NUL included
  return units > 0 ? size_t(units - 1) : bytes;
}

bool RemoveFileUtf8(const char* path) {
  WideFromUtf8 wide(path);
  if (DeleteFileW(Wide(wide))) return true;
  errno = ErrnoFromWin32(GetLastError());
  return false;
}

bool SyncFile(FILE* file) { return _commit(_fileno(file)) == 0; }

namespace {

bool IdentityOfHandle(HANDLE h, FileId& id) {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(h, &info)) {
    errno = ErrnoFromWin32(GetLastError());
    return false;
  }
  id = {info.dwVolumeSerialNumber, (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

const wchar_t* NativeWide(const std::string& native) { return reinterpret_cast<const wchar_t*>(native.data()); }

}  // namespace

bool IdentifyOpenFile(FILE* file, FileId& id) {
  const HANDLE h = file ? reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))) : INVALID_HANDLE_VALUE;
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  return IdentityOfHandle(h, id);
}

bool KeepIdentity(FILE* file, intptr_t& kept) {
  kept = -1;
  const HANDLE h = file ? reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))) : INVALID_HANDLE_VALUE;
  if (h == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  const HANDLE again = ReOpenFile(h, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, 0);
  if (again == INVALID_HANDLE_VALUE) {
    errno = ErrnoFromWin32(GetLastError());
    return false;
  }
  kept = reinterpret_cast<intptr_t>(again);
  return true;
}

void ReleaseIdentity(intptr_t& kept) noexcept {
  if (kept != -1) CloseHandle(reinterpret_cast<HANDLE>(kept));
  kept = -1;
}

bool HeldPath::Hold(const char* path) {
  Release();
  if (!path || path[0] == '\0') {
    errno = EINVAL;
    return false;
  }
  std::string full(path);
  const WideFromUtf8 wide(path);
  if (wide.GetLength() == 0) {
    errno = ENOMEM;  // the conversion's memory ran out
    return false;
  }
  // The NUL travels with the units.
  std::string native(reinterpret_cast<const char*>(wide.Get()), (size_t(wide.GetLength()) + 1) * sizeof(WideChar));
  // A name beside this one shares its folder and takes at most 255 units of its own.
  std::string beside((size_t(wide.GetLength()) + 1 + 255) * sizeof(WideChar), '\0');
  mDevice = IsDeviceNamespace(path) || IsDeviceName(path);
  mPath.swap(full);
  mNative.swap(native);
  mBeside.swap(beside);
  mHeld = true;
  return true;
}

void HeldPath::Release() noexcept { mHeld = false; }

PathKind HeldPath::Kind() const noexcept {
  if (!mHeld || mDevice) return PathKind::Other;
  return KindOfWide(NativeWide(mNative));
}

bool HeldPath::Identify(FileId& id) const noexcept {
  if (!mHeld || mDevice) {
    errno = EBADF;
    return false;
  }
  // No access right is asked for, so a file open elsewhere is looked at; a link is looked at itself.
  const HANDLE h = CreateFileW(NativeWide(mNative), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    errno = ErrnoFromWin32(GetLastError());
    return false;
  }
  const bool ok = IdentityOfHandle(h, id);
  CloseHandle(h);
  return ok;
}

bool HeldPath::Remove() const noexcept {
  if (!mHeld || mDevice) {
    errno = EBADF;
    return false;
  }
  if (StepRefused(FileStep::Remove, mPath.c_str(), "")) return false;
  if (DeleteFileW(NativeWide(mNative))) return true;
  errno = ErrnoFromWin32(GetLastError());
  return false;
}

// Converted into the room Hold made, so nothing is allocated.
bool HeldPath::RemoveBeside(const char* path) const noexcept {
  if (!mHeld || !path) {
    errno = EBADF;
    return false;
  }
  auto* wide = reinterpret_cast<WideChar*>(mBeside.data());
  if (Utf16FromUtf8(path, wide, int32_t(mBeside.size() / sizeof(WideChar))) <= 0) {
    errno = ENAMETOOLONG;
    return false;
  }
  if (DeleteFileW(reinterpret_cast<const wchar_t*>(wide))) return true;
  errno = ErrnoFromWin32(GetLastError());
  return false;
}

// Each rename is written through (MOVEFILE_WRITE_THROUGH).
bool HeldPath::SyncFolder() const noexcept { return mHeld; }

bool MoveHeld(const HeldPath& from, const HeldPath& to, bool noReplace) noexcept {
  if (!from.mHeld || !to.mHeld || from.mDevice) {
    errno = EINVAL;
    return false;
  }
  if (!MayRenameOnto(to.Kind(), noReplace)) return false;
  if (StepRefused(noReplace ? FileStep::Move : FileStep::Replace, from.mPath.c_str(), to.mPath.c_str()))
    return false;
  const wchar_t* source = NativeWide(from.mNative);
  // A read-only file stays where it is: moved aside, it would let the file it was meant to keep be replaced,
  // which Windows itself refuses.
  const DWORD attributes = GetFileAttributesW(source);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    errno = EACCES;
    return false;
  }
  // Without MOVEFILE_REPLACE_EXISTING the move fails on anything at the target, as one step.
  const DWORD flags = (noReplace ? 0 : MOVEFILE_REPLACE_EXISTING) | MOVEFILE_WRITE_THROUGH;
  if (MoveFileExW(source, NativeWide(to.mNative), flags)) return true;
  errno = ErrnoFromWin32(GetLastError());
  return false;
}

// Windows has no swap of two names in one step. ReplaceFileW with a backup name takes several, and between them
// the target can be missing: its failure ERROR_UNABLE_TO_MOVE_REPLACEMENT_2 leaves the old file under the
// backup name and nothing at the target.
bool ExchangeHeld(const HeldPath& from, const HeldPath& to) noexcept {
  errno = from.mHeld && to.mHeld ? ENOTSUP : EINVAL;
  return false;
}

}  // namespace fx
