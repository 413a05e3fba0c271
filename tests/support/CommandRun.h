// A command line run through the shell, for the command-line tools' tests: what it printed and how it ended.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

struct CommandResult {
  int status;  // the exit code; -1 when the command did not exit by itself
  std::string out;
  std::string err;
};

// Runs cmd with its standard output read here and its standard error sent to errFile, then read back.
inline CommandResult RunCommand(const std::string& cmd, const std::string& errFile) {
  CommandResult r{-1, {}, {}};
  FILE* p = popen((cmd + " 2>" + errFile).c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, got);
  const int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  std::ifstream e(errFile, std::ios::binary);
  r.err.assign(std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>());
  return r;
}
