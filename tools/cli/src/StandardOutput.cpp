#include "cli/StandardOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

int FinishStandardOutput(const char* tool, int status, bool outputsWritten, bool closed) {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int err = errno;
  // The error flag also remembers a write that failed earlier, before this last flush.
  if (flushed && !std::ferror(stdout)) return status;
  // Closed by the caller, it holds a descriptor that refuses writes as a closed one does.
  const int why = closed ? EBADF : err;
  std::fprintf(stderr, "%s: cannot write the standard output: %s%s%s%s\n", tool, closed ? "it is closed (" : "",
               why ? std::strerror(why) : "a write failed", closed ? ")" : "",
               outputsWritten ? "; the outputs are written" : "");
  return status == 0 ? 1 : status;
}

}  // namespace cli
