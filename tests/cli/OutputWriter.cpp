// A writer of the tests' own: writes TEXT into every TARGET, all or none, as the command-line tools write
// their outputs, then says so on standard output, as they print their summary. Exit 0, or 1 with the reason on
// standard error (2 for a bad command line).
#include <cli/OutputSet.h>
#include <cli/Tool.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

int Run(int argc, char** argv) {
  if (argc < 3) throw cli::UsageError{"a text and at least one target are needed"};
  cli::OutputSet outputs;
  std::string error;
  for (int i = 2; i < argc; ++i) {
    FILE* f = outputs.Open(argv[i], false, error);
    if (!f) throw std::runtime_error(error);
    std::fputs(argv[1], f);
  }
  if (!outputs.Commit(error)) throw std::runtime_error(error);
  cli::OutputsWritten();
  std::printf("wrote %d outputs\n", argc - 2);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  return cli::RunTool("cli_output_writer", argc, argv, &Run, "usage: cli_output_writer TEXT TARGET...\n");
}
