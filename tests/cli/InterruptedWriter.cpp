// A writer that is interrupted: says so on standard output, opens an output for each target named, writes into
// it and waits to be stopped, for the interruption test (Windows, where a console event stands for the signal).
// Run as a tool is, so that a console it prints to is set up as for the tools.
#include <windows.h>

#include <cli/OutputSet.h>
#include <cli/Tool.h>

#include <cstdio>
#include <string>

namespace {

int Run(int argc, char** argv) {
  // Before the outputs: once they are there, the text is held for the console. No line end, which wine's C
  // runtime writes a console's line at, whatever the buffering.
  std::printf("writing %d outputs", argc - 1);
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

}  // namespace

int main(int argc, char** argv) { return cli::RunTool("cli_interrupted_writer", argc, argv, Run); }
