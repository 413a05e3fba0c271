#include "UserFiles.h"

#include <cstdio>

#include "FileUtf8.h"

namespace UserFiles {

bool ReadFile(const std::string& path, size_t maxBytes, std::string& out) {
  out.clear();
  FILE* f = fx::OpenRegularFileUtf8(path.c_str());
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
  return fx::WriteFileReplacing(path.c_str(), data, size);
}

bool ListRegularFiles(const std::string& folder, std::vector<std::string>& names) {
  return fx::ListRegularFilesUtf8(folder.c_str(), names);
}

}  // namespace UserFiles
