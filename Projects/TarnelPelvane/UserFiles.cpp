#include "UserFiles.h"

#include <atomic>

namespace UserFiles {

std::string TemporaryPathFor(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + ".tmp" + std::to_string(counter.fetch_add(1));
}

}  // namespace UserFiles
