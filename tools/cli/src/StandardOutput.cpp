#include "cli/StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

int FinishStandardOutput(const char* tool, int status, bool outputsWritten) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int err = errno;
  // The error flag also remembers a write that failed earlier, before this last flush.
  if (flushed && !std::ferror(stdout)) return status;
  std::fprintf(stderr, "%s: cannot write the standard output: %s%s\n", tool,
               err ? std::strerror(err) : "a write failed", outputsWritten ? "; the outputs are written" : "");
  return status == 0 ? 1 : status;
}

}  // namespace cli
