#include "UserFiles.h"

#include <atomic>
#include <cstdio>

#include "FileUtf8.h"

namespace UserFiles {

FILE* OpenFile(const std::string& path, const char* mode) { return fx::OpenFileUtf8(path.c_str(), mode); }

FILE* OpenRegularFile(const std::string& path) { return fx::OpenRegularFileUtf8(path.c_str()); }

bool SyncFile(FILE* f) { return fx::SyncFile(f); }

// Unique across the processes that share the settings folder (the process id) and within one process (a
// counter), so two writers never fill the same temporary file.
std::string TemporaryPathFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp" + std::to_string(ProcessId()) + "-" + std::to_string(counter.fetch_add(1));
}

bool ReadFile(const std::string& path, size_t maxBytes, std::string& out) {
  out.clear();
  FILE* f = OpenRegularFile(path);
  if (!f) return false;
  char buf[4096];
  bool ok = true;
  for (;;) {
    const size_t got = std::fread(buf, 1, sizeof buf, f);
    if (got == 0) {
      ok = !std::ferror(f);
      break;
    }
    if (out.size() + got > maxBytes) {
      ok = false;
      break;
    }
    out.append(buf, got);
  }
  std::fclose(f);
  if (!ok) out.clear();
  return ok;
}

bool WriteFileReplacing(const std::string& path, const void* data, size_t size) {
  const std::string tmp = TemporaryPathFor(path);
  FILE* f = OpenFile(tmp, "wb");
  if (!f) return false;
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  ok = (std::fflush(f) == 0) && ok;
  ok = SyncFile(f) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (ok) ok = RenameOver(tmp, path);
  if (!ok) RemoveFile(tmp);
  return ok;
}

}  // namespace UserFiles
