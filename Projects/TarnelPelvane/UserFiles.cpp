#include "UserFiles.h"

#include <atomic>

namespace UserFiles {

// Unique across the processes that share the settings folder (the process id) and within one process (a
// counter), so two writers never fill the same temporary file.
std::string TemporaryPathFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp" + std::to_string(ProcessId()) + "-" + std::to_string(counter.fetch_add(1));
}

}  // namespace UserFiles
