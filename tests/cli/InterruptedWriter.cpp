// A writer that is interrupted: opens an output for each target named, writes into it and waits to be
// stopped, for the interruption test (Windows, where a console event stands for the signal).
#include <windows.h>

#include <cli/OutputSet.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  cli::OutputSet outputs;
  for (int i = 1; i < argc; ++i) {
    std::string error;
    FILE* f = outputs.Open(argv[i], false, error);
    if (!f) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    std::fputs("partial", f);
    std::fflush(f);
  }
  // Long enough for any test; a writer nobody stops fails it by its exit status.
  Sleep(5 * 60 * 1000);
  return 0;
}
