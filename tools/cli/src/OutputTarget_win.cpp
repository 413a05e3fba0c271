#include <windows.h>

#include <string>

#include "FileUtf8.h"
#include "FileUtf8Platform.h"
#include "OutputTarget.h"
#include "WideFromUtf8.h"

namespace cli::detail {

// Here only files are written: whatever is neither missing, a regular file nor a folder (a reparse point,
// a device name) is refused rather than written through.
bool ChooseOtherTarget(const std::string& target, TargetChoice&, std::string& error) {
  error = "cannot write '" + target + "': it is not a regular file";
  return false;
}

// No name here leads to one of the process's own descriptors (device names such as CON and NUL are refused
// above, as everything that is not a file).
bool NamesOwnDescriptor(const std::string&, int&) { return false; }
bool NamesUnresolvableDescriptor(const std::string&) { return false; }
void NoteCallersDescriptors() {}
void ForgetCallersDescriptors() {}
unsigned HoldClosedStandardDescriptors() { return 0; }
bool IdentifyDescriptor(int, TargetIdentity&) { return false; }
FILE* OpenDescriptor(const std::string& target, int, bool, std::string& error) {
  error = "cannot write '" + target + "': it is not a regular file";
  return nullptr;
}

namespace {

bool IdentityOf(const wchar_t* path, uint64_t& volume, uint64_t& file) {
  // Backup semantics open folders too; no access right is asked for, so a file open elsewhere is looked at.
  const HANDLE h = CreateFileW(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(h, &info) != 0;
  CloseHandle(h);
  if (!ok) return false;
  volume = info.dwVolumeSerialNumber;
  file = (uint64_t(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return true;
}

}  // namespace

bool IdentifyTarget(const std::string& path, TargetIdentity& id) {
  const fx::WideFromUtf8 wide(path.c_str());
  const wchar_t* name = reinterpret_cast<const wchar_t*>(wide.Get());
  if (IdentityOf(name, id.volume, id.file)) {
    id.name.clear();
    return true;
  }
  const DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND) return false;
  // Not there yet: its folder and its final name, as the system reads them (trailing dots and spaces
  // dropped) and without regard to case, as the file system compares names.
  std::wstring full(MAX_PATH, L'\0');
  wchar_t* finalName = nullptr;
  DWORD n = GetFullPathNameW(name, DWORD(full.size()), full.data(), &finalName);
  if (n >= full.size()) {
    full.assign(n + 1, L'\0');
    n = GetFullPathNameW(name, DWORD(full.size()), full.data(), &finalName);
  }
  if (n == 0 || n >= full.size() || !finalName || !*finalName) return false;
  std::wstring last(finalName);
  full.resize(size_t(finalName - full.data()));
  if (!IdentityOf(full.c_str(), id.volume, id.file)) return false;
  CharUpperBuffW(last.data(), DWORD(last.size()));
  id.name.assign(reinterpret_cast<const char*>(last.data()), last.size() * sizeof(wchar_t));
  return true;
}

// Its file systems (NTFS, FAT, exFAT) take names of up to 255 UTF-16 units; a longer one would be refused
// only when the finished file is moved into place.
bool TargetPathFits(const std::string& target, std::string& error) {
  const size_t start = fx::FinalNameStart(target.c_str());
  const size_t length = fx::NameLength(target.c_str() + start, target.size() - start);
  const size_t limit = fx::NameLimit(fx::FolderOfPath(target.c_str()).c_str());
  if (length <= limit) return true;
  error = "cannot write '" + target + "': its name is " + std::to_string(length) +
          " characters long, longer than the " + std::to_string(limit) + " the file system takes";
  return false;
}

// Names are compared without case by IdentifyTarget alone here.
void SetNameLookUp(NameLookUp) {}

// IdentifyTarget has made each name upper case already, as the file system compares them.
bool NamesAreOneInFolder(const std::string&, const std::string&) { return false; }

FILE* OpenStraight(const std::string& target, bool, std::string& error) {
  error = "cannot write '" + target + "': it is not a regular file";
  return nullptr;
}

void ReportWriteSignalsAsErrors() {}

}  // namespace cli::detail
