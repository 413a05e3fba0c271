#pragma once
// The text a tool exchanges with the system through its command line is UTF-8, the tools' own encoding, on
// every platform. On POSIX the arguments are the bytes of argv as they are and nothing is converted. On
// Windows the C runtime's argv holds the command line in the ANSI code page, which loses every character
// outside it (a folder named in another script, a user profile with an accent); so the arguments are taken
// from the command line as the system keeps it, in UTF-16, and each is converted to UTF-8 (the file layer
// converts them back), and a console the tool prints to reads what it is given as UTF-8, so that names are
// printed as they were given.
#include <string>
#include <vector>

namespace cli::detail {

// The arguments a tool's run is given, in UTF-8. Windows: an argument that is no Unicode text (a UTF-16
// surrogate without its pair, which no UTF-8 file name can stand for) is a usage error naming its position
// (cli::UsageError); in the program's own name, which no tool reads, such a surrogate becomes U+FFFD.
// Throws std::bad_alloc when memory runs out.
class Utf8Arguments {
 public:
  Utf8Arguments(int argc, char** argv);
  Utf8Arguments(const Utf8Arguments&) = delete;
  Utf8Arguments& operator=(const Utf8Arguments&) = delete;

  int Count() const { return mCount; }
  char** Vector() { return mVector; }

 private:
  int mCount;
  char** mVector;
  // Where the arguments had to be converted (Windows): the texts, and the argv that points into them.
  std::vector<std::string> mTexts;
  std::vector<char*> mPointers;
};

// While it lives, what the tool prints into a console shows there as the UTF-8 it is (Windows: the console's
// output code page is UTF-8 until the end, and a console stream is written through a buffer, flushed at the
// end; see the Windows part). POSIX: nothing to do, a terminal takes the bytes as its locale says. Output into
// a pipe or a file is the bytes printed on every platform. One at a time. Throws nothing.
class Utf8Console {
 public:
  Utf8Console();
  ~Utf8Console();
  Utf8Console(const Utf8Console&) = delete;
  Utf8Console& operator=(const Utf8Console&) = delete;
};

// The end of a Utf8Console for a run that an interruption ends where it stands, its destructor never run
// (Windows: the process ends by TerminateProcess): what was held for the console is written there, and the
// console's code page, shared with the shell that started the tool, is put back. Called by the thread that
// ends the process, with no step of the run under way; waits for a print under way on another thread. POSIX:
// nothing to do.
void EndConsoleOnInterruption();

}  // namespace cli::detail
