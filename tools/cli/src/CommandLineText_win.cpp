#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <new>
#include <stdexcept>
#include <tuple>

#include <cli/Tool.h>

#include "CommandLineText.h"
#include "WideFromUtf8.h"

namespace cli::detail {

namespace {

struct LocalRelease {
  void operator()(LPWSTR* p) const { LocalFree(p); }
};

// Whether a UTF-16 text holds a surrogate without its pair.
bool HasLoneSurrogate(const wchar_t* text) {
  for (; *text; ++text) {
    const bool high = *text >= 0xD800 && *text <= 0xDBFF, low = *text >= 0xDC00 && *text <= 0xDFFF;
    if (low) return true;
    if (high) {
      if (text[1] < 0xDC00 || text[1] > 0xDFFF) return true;
      ++text;
    }
  }
  return false;
}

// A surrogate without its pair becomes U+FFFD. A command line is at most 32767 units: no size overflows.
std::string Utf8(const wchar_t* text) {
  const auto* units = reinterpret_cast<const fx::WideChar*>(text);
  const int32_t bytes = fx::Utf8FromUtf16(units, nullptr, 0);  // the NUL included
  std::string out(size_t(bytes > 0 ? bytes : 1), '\0');
  if (bytes <= 0 || fx::Utf8FromUtf16(units, out.data(), bytes) != bytes)
    throw std::runtime_error("cannot convert the command line to UTF-8");
  out.pop_back();
  return out;
}

}  // namespace

// The command line is split by CommandLineToArgvW, by the rules the C runtime splits argv by (quotes group,
// backslashes before a quote escape it); C runtimes differ among themselves only on a doubled quote inside
// quotes.
Utf8Arguments::Utf8Arguments(int argc, char** argv) : mCount(argc), mVector(argv) {
  int count = 0;
  const std::unique_ptr<LPWSTR, LocalRelease> wide(CommandLineToArgvW(GetCommandLineW(), &count));
  if (!wide) {
    const DWORD error = GetLastError();
    if (error == ERROR_NOT_ENOUGH_MEMORY) throw std::bad_alloc();
    throw std::runtime_error("cannot read the command line: error " + std::to_string(error));
  }
  mTexts.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    if (i > 0 && HasLoneSurrogate(wide.get()[i]))
      throw UsageError{"argument " + std::to_string(i) +
                       " is no Unicode text: it holds a UTF-16 surrogate without its pair"};
    mTexts.push_back(Utf8(wide.get()[i]));
  }
  mPointers.reserve(mTexts.size() + 1);
  for (std::string& text : mTexts) mPointers.push_back(text.data());
  mPointers.push_back(nullptr);
  mCount = count;
  mVector = mPointers.data();
}

// A console takes the bytes written to it as text in its output code page, made UTF-8 here (and put back at
// the end: the console is shared with the shell that started the tool). The C runtime must hand it the bytes
// as they are, and whole: in text mode it may translate them through its own locale first, and unbuffered it
// may write a character's bytes one by one, which the console then shows each as a character of its own. So
// a stream that is a console is written in binary mode (the console goes to a new line on "\n" alone) through
// a buffer, flushed when the run ends: a console sees the output at the end of the run, or when it is
// interrupted. Pipes and files are left as they are.
namespace {

char gOutBuffer[1 << 16], gErrBuffer[1 << 14];

// Set by Utf8Console before the interruptions are taken, and read by an interruption's end on the console's
// own thread: whether standard output and error are held for a console, and the code page to put back (0 for
// none), taken by the first end.
bool gOutHeld = false, gErrHeld = false;
std::atomic<UINT> gPrevious{0};

// After the last bytes have reached the console: until then it reads them as UTF-8.
void PutCodePageBack() {
  if (const UINT previous = gPrevious.exchange(0)) SetConsoleOutputCP(previous);
}

bool IsConsole(FILE* stream) {
  DWORD mode = 0;
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

Utf8Console::Utf8Console() {
  for (const auto& [stream, buffer, size, held] : {std::tuple{stdout, gOutBuffer, sizeof gOutBuffer, &gOutHeld},
                                                   std::tuple{stderr, gErrBuffer, sizeof gErrBuffer, &gErrHeld}}) {
    if (!IsConsole(stream)) continue;
    *held = true;
    _setmode(_fileno(stream), _O_BINARY);
    std::setvbuf(stream, buffer, _IOFBF, size);
  }
  const UINT previous = GetConsoleOutputCP();
  if ((gOutHeld || gErrHeld) && previous != 0 && previous != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
    gPrevious = previous;
}

// Standard output first: a reason on standard error follows the summary it ends.
Utf8Console::~Utf8Console() {
  std::fflush(stdout);
  std::fflush(stderr);
  PutCodePageBack();
}

// Only what was held for the console: a pipe or a file loses what was still buffered, as on POSIX, where the
// signal ends the process without flushing it. A print under way on another thread holds its stream's lock
// until it is done, which fflush waits for.
void EndConsoleOnInterruption() {
  if (gOutHeld) std::fflush(stdout);
  if (gErrHeld) std::fflush(stderr);
  PutCodePageBack();
}

}  // namespace cli::detail
