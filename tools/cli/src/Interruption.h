#pragma once
// What an interrupted run leaves: nothing of its own. On SIGINT, SIGTERM or SIGHUP (on Windows Ctrl-C,
// Ctrl-Break and closing the console) the temporaries of the outputs not yet committed are removed and the
// process ends by the signal (on Windows exits with 128 + its number), its targets untouched. The
// interruption is taken on a thread of its own (on Windows the console's), which finds the temporaries in a
// table set aside beforehand (POSIX: a name in a folder kept open where the whole path is too long).
#include <cstdio>
#include <string>

namespace cli::detail {

// Installs the handling, once, leaving the calling thread's signal mask as it was (cli::TakeInterruptions
// also blocks the interruptions there). A signal the process was started ignoring (nohup) stays ignored.
// Throws std::system_error when the thread that takes them cannot be started.
void RemoveTemporariesOnInterruption();

// Keeps interruptions out of one step (creating a temporary and arming it, closing it, committing or
// removing it): an interruption waits until the step is done, so it never meets a temporary half registered
// or half committed. Not nested.
class InterruptionsHeld {
 public:
  InterruptionsHeld();
  ~InterruptionsHeld();
  InterruptionsHeld(const InterruptionsHeld&) = delete;
  InterruptionsHeld& operator=(const InterruptionsHeld&) = delete;
};

// Registers a temporary just created and still open as file. The slot it takes, or -1 when the table is
// full or the name does not fit it.
int ArmTemporary(const std::string& path, FILE* file);

// The temporary's file was closed: it is removed by its name from now on.
void TemporaryClosed(int slot);

// The temporary was renamed over its target or removed: nothing is left to remove.
void DisarmTemporary(int slot);

}  // namespace cli::detail
