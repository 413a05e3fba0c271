/*
 * Passes UTF-8 paths to the framework's fx file calls, and adds a whole-file reader with a size
 * limit built on them. ReadFile opens only regular files through OpenRegularFile, reads in
 * 4096-byte chunks and stops once the total would pass maxBytes.
 */
#include "UserFiles.h"

#include <chrono>
#include <cstdint>
#include <cstdio>

#include "FileUtf8.h"
#include "FileUtf8Platform.h"

namespace UserFiles {

FILE* OpenFile(const std::string& path, const char* mode) { return fx::OpenFileUtf8(path.c_str(), mode); }

FILE* OpenRegularFile(const std::string& path) { return fx::OpenRegularFileUtf8(path.c_str()); }

bool SyncFile(FILE* f) { return fx::SyncFile(f); }

std::string TemporaryPathFor(const std::string& path) {
  uint64_t bits = 0;
  // When the system gives no random bits, the steady clock's tick count seeds the name, so a name
  // is still produced.
  if (!fx::SystemRandomBits(bits)) bits = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
  return fx::TemporaryNameFor(path.c_str(), bits);
}

bool ReadFile(const std::string& path, size_t maxBytes, std::string& out) {
  out.clear();
  FILE* f = OpenRegularFile(path);
  if (!f) return false;
  char buf[4096];
  bool ok = true;
  for (;;) {
    const size_t got = std::fread(buf, 1, sizeof buf, f);
    // A zero read means end of file or an error, and ferror tells them apart, so a read error
    // returns false.
    if (got == 0) {
      ok = !std::ferror(f);
      break;
    }
    // Checked before appending, so a file of exactly maxBytes is accepted. With maxBytes 5000, a
    // 4096-byte read is kept and a following 1000-byte read fails.
    if (out.size() + got > maxBytes) {
      ok = false;
      break;
    }
    out.append(buf, got);
  }
  std::fclose(f);
  // Partial content is dropped on failure, so a caller never gets a truncated file.
  if (!ok) out.clear();
  return ok;
}

bool WriteFileReplacing(const std::string& path, const void* data, size_t size) {
  return fx::WriteFileReplacing(path.c_str(), data, size);
}

bool RenameOver(const std::string& from, const std::string& to) {
  return fx::CommitTemporaryUtf8(from.c_str(), to.c_str());
}

bool RemoveFile(const std::string& path) { return fx::RemoveFileUtf8(path.c_str()); }

bool ListRegularFiles(const std::string& folder, std::vector<std::string>& names) {
  return fx::ListRegularFilesUtf8(folder.c_str(), names);
}

}  // namespace UserFiles
