#include <io.h>
#include <windows.h>

#include <atomic>
#include <cwchar>

#include <cli/Interruptions.h>

#include "CommandLineText.h"
#include "Interruption.h"
#include "WideFromUtf8.h"

namespace cli::detail {

namespace {

// A run writes a few outputs; more at once than this is refused rather than left behind.
constexpr int kSlots = 16;
constexpr size_t kPathUnits = 4096;

struct Slot {
  bool armed = false;
  HANDLE file = INVALID_HANDLE_VALUE;  // while open: deleting by name fails on a file open unshared
  wchar_t path[kPathUnits];
};

// The console handler runs on a thread of its own: it takes the lock each step holds, and never gives it
// back, so no step is under way while it removes the temporaries and none starts after.
SRWLOCK gLock = SRWLOCK_INIT;
Slot gSlots[kSlots];

// The exit status of the event taken first, 0 until then. The handler records it before it waits for the
// lock, and a step that gives the lock back looks at it: the thread that gave it back may run on to an exit
// status of 0 before the handler wins the lock, so it ends the process itself. An event counts as taken once
// its handler runs; the system gives no way to see one on its way.
std::atomic<int> gEnding{0};

// The status recorded first, this one when none was.
int Record(int status) {
  int first = 0;
  return gEnding.compare_exchange_strong(first, status) ? status : first;
}

// The exit status a POSIX shell would report for the matching signal: Ctrl-C is SIGINT (2), Ctrl-Break the
// C runtime's SIGBREAK (21), and a console closed, a logoff or a shutdown hangs up as SIGHUP (1) does.
int ExitStatusFor(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return 128 + 2;
    case CTRL_BREAK_EVENT:
      return 128 + 21;
    default:
      return 128 + 1;
  }
}

// Run by the handler or by a thread that gave the lock back, maybe both at once: the first to take the lock
// ends the process, the other waits for good. The temporaries go first; the console, which may make it wait
// for a print under way, after them.
[[noreturn]] void EndWith(int status) {
  AcquireSRWLockExclusive(&gLock);
  for (Slot& s : gSlots) {
    if (!s.armed) continue;
    FILE_DISPOSITION_INFO dispose{TRUE};
    // Marked through the writer's own handle, the file goes when the process ends and closes it.
    if (s.file == INVALID_HANDLE_VALUE ||
        !SetFileInformationByHandle(s.file, FileDispositionInfo, &dispose, sizeof dispose))
      DeleteFileW(s.path);
  }
  // TerminateProcess runs no destructor: the console would keep the code page set for the run.
  EndConsoleOnInterruption();
  TerminateProcess(GetCurrentProcess(), UINT(status));
  ExitProcess(UINT(status));  // not reached
}

BOOL WINAPI OnConsoleEvent(DWORD event) { EndWith(Record(ExitStatusFor(event))); }

}  // namespace

void RemoveTemporariesOnInterruption() {
  static const bool installed = SetConsoleCtrlHandler(&OnConsoleEvent, TRUE) != 0;
  (void)installed;
}

InterruptionsHeld::InterruptionsHeld() { AcquireSRWLockExclusive(&gLock); }

// Looked at only once the lock is given back: a handler that recorded its event before then is found, one
// that records it later finds no step under way.
InterruptionsHeld::~InterruptionsHeld() {
  ReleaseSRWLockExclusive(&gLock);
  if (const int status = gEnding.load(std::memory_order_seq_cst)) EndWith(status);
}

int ArmTemporary(const std::string& path, FILE* file) {
  const fx::WideFromUtf8 wide(path.c_str());
  if (size_t(wide.GetLength()) >= kPathUnits || (wide.GetLength() == 0 && !path.empty())) return -1;
  for (int i = 0; i < kSlots; ++i) {
    Slot& s = gSlots[i];
    if (s.armed) continue;
    std::wmemcpy(s.path, reinterpret_cast<const wchar_t*>(wide.Get()), size_t(wide.GetLength()) + 1);
    s.file = file ? reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))) : INVALID_HANDLE_VALUE;
    s.armed = true;
    return i;
  }
  return -1;
}

void TemporaryClosed(int slot) {
  if (slot >= 0 && slot < kSlots) gSlots[slot].file = INVALID_HANDLE_VALUE;
}

void DisarmTemporary(int slot) {
  if (slot >= 0 && slot < kSlots) gSlots[slot].armed = false;
}

}  // namespace cli::detail

namespace cli {

// The console's events come on a thread of their own, which takes the lock each step holds: no thread of the
// tool is interrupted, so there is nothing to block.
void TakeInterruptions() { detail::RemoveTemporariesOnInterruption(); }

}  // namespace cli
