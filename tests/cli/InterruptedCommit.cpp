// A writer interrupted while its outputs are moved into place, for the interrupted commit test: writes "new"
// into each target named through one cli::OutputSet and sends itself SIGTERM just before step K of the commit
// (a link, a swap, a rename or a removal; 0: never). With "aside" every link and every swap of names is
// refused, as a file system without them (exFAT through FUSE) refuses them, so the old files are moved aside
// instead. Prints how many steps the commit took; reaching the end of main with K > 0 means the interruption
// was lost.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <cli/Interruptions.h>
#include <cli/OutputSet.h>

#include "FileUtf8.h"

namespace {

std::atomic<int> gSteps{0};
int gSignalAt = 0;
bool gRefuseLinks = false;

int OnStep(fx::FileStep step, const char*, const char*) {
  if (++gSteps == gSignalAt) kill(getpid(), SIGTERM);
  if (!gRefuseLinks) return 0;
  return step == fx::FileStep::Link ? EPERM : step == fx::FileStep::Exchange ? ENOTSUP : 0;
}

}  // namespace

int main(int argc, char** argv) {
  cli::TakeInterruptions();
  if (argc < 4) {
    std::fprintf(stderr, "usage: cli_interrupted_commit <step> link|aside <target>...\n");
    return 2;
  }
  gSignalAt = std::atoi(argv[1]);
  gRefuseLinks = std::strcmp(argv[2], "aside") == 0;
  fx::SetFileStepCheck(&OnStep);
  cli::OutputSet outputs;
  std::string error;
  for (int i = 3; i < argc; ++i) {
    FILE* f = outputs.Open(argv[i], false, error);
    if (!f) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::fputs("new", f);
  }
  if (!outputs.Commit(error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  std::printf("%d\n", gSteps.load());
  return 0;
}
