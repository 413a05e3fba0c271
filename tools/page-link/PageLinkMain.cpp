// tarnel-page-link [--rate HZ] [--block FRAMES] [--speed FACTOR]
//
// Runs one plug-in instance with its editor open on a recording web view and speaks JSON lines: the page's
// scripts go out on standard output, the page's messages and test commands come in on standard input (see
// PageLink.h). Diagnostics, including what the plug-in itself prints, go to standard error. Ends on
// {"cmd":"quit"} or at the end of the input.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "LineChannel.h"
#include "PageLink.h"

namespace {

bool ReadNumber(const char* text, double lo, double hi, double& out) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || !(v >= lo && v <= hi)) return false;
  out = v;
  return true;
}

int Usage() {
  std::fprintf(stderr, "usage: tarnel-page-link [--rate 8000..384000] [--block 16..8192] [--speed 0.1..1000]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  PageLink::Options options;
  // Every option takes a value: the arguments come in pairs.
  for (int i = 1; i < argc; i += 2) {
    if (i + 1 >= argc) return Usage();
    double v = 0;
    if (!std::strcmp(argv[i], "--rate") && ReadNumber(argv[i + 1], 8000, 384000, v)) options.sampleRate = v;
    else if (!std::strcmp(argv[i], "--block") && ReadNumber(argv[i + 1], 16, 8192, v)) options.blockSize = int(v);
    else if (!std::strcmp(argv[i], "--speed") && ReadNumber(argv[i + 1], 0.1, 1000, v)) options.speed = v;
    else return Usage();
  }

  // The plug-in and the framework print progress notes on standard output; the protocol owns it, so the
  // notes are sent to standard error and the protocol keeps a descriptor of its own.
  std::fflush(stdout);
  const int protocolFd = ::dup(STDOUT_FILENO);
  std::FILE* protocol = protocolFd >= 0 ? ::fdopen(protocolFd, "w") : nullptr;
  if (!protocol || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::perror("tarnel-page-link: standard output");
    return 1;
  }

  LineChannel channel(STDIN_FILENO, protocol);
  PageLink link(options, channel);
  link.OpenEditor();
  std::string line;
  while (!link.QuitRequested()) {
    if (!channel.Poll(link.IdleWait(PageLink::Clock::now()))) break;
    while (!link.QuitRequested() && channel.Next(line)) link.HandleLine(line);
    if (!link.QuitRequested()) link.Advance(PageLink::Clock::now());
  }
  std::fclose(protocol);
  return 0;
}
