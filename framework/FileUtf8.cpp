#include "FileUtf8.h"

#include <atomic>
#include <cerrno>
#include <string>

namespace fx {

bool WriteFileReplacing(const char* path, const void* data, size_t size) {
  if (!path || path[0] == '\0' || (size > 0 && !data)) return false;
  // Unique per call within the process; the process-wide lock of the caller is not needed for correctness.
  static std::atomic<uint32_t> counter{0};
  const uint32_t n = counter.fetch_add(1, std::memory_order_relaxed);
  char suffix[48];
  std::snprintf(suffix, sizeof(suffix), ".%08x%04x.tmp",
                unsigned(reinterpret_cast<uintptr_t>(&counter) >> 4) ^ unsigned(n * 2654435761u), unsigned(n & 0xFFFF));
  const std::string temp = std::string(path) + suffix;

  errno = 0;
  FILE* f = OpenFileUtf8(temp.c_str(), "wb");
  if (!f) {
    std::printf("Error %d \n", errno);
    return false;
  }
  bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
  ok = std::fflush(f) == 0 && ok;
  ok = SyncFile(f) && ok;
  ok = std::fclose(f) == 0 && ok;
  if (ok) ok = ReplaceFileUtf8(temp.c_str(), path);
  if (!ok) RemoveFileUtf8(temp.c_str());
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
