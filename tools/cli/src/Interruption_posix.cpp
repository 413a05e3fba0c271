#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <system_error>

#include <cli/Interruptions.h>

#include "FileUtf8.h"
#include "FileUtf8Platform.h"
#include "Interruption.h"

// The interruptions are taken by a thread of their own, waiting in sigwait, rather than by a handler: a
// handler runs on a thread that has them unblocked, and every thread that thread starts (a module's worker)
// would inherit the mask and could take them in turn. So the main thread keeps them blocked, and so does
// every thread started after it; the waiting thread removes the temporaries under the lock each step of
// committing holds, as the console's thread does on Windows, then ends the process by the signal.

namespace cli::detail {

namespace {

// A run writes a few outputs; more at once than this is refused rather than left behind.
constexpr int kSlots = 16;

enum SlotState : int { kFree, kClaimed, kArmed };

// A temporary is removed by its name in a folder: the working folder for a path the system takes whole, else
// its own folder, opened when it is armed (a target whose path nearly fills PATH_MAX has a temporary 21 bytes
// longer than the system takes).
struct Slot {
  std::atomic<int> state{kFree};
  int folder = AT_FDCWD;
  char path[PATH_MAX];
};

Slot gSlots[kSlots];

// Held by each step that registers, closes, commits or removes a temporary, and taken for good by the
// interruption, so no step is under way while the temporaries are removed and none starts after.
pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;

// The thread that takes the interruptions, and the ones it waits for (those not ignored from the start).
pthread_t gTaker;
sigset_t gTaken;

constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t Interruptions() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kInterruptions) sigaddset(&set, sig);
  return set;
}

[[noreturn]] void EndBy(int sig) {
  pthread_mutex_lock(&gLock);  // never given back
  for (Slot& s : gSlots) {
    if (s.state.load(std::memory_order_acquire) == kArmed) unlinkat(s.folder, s.path, 0);
  }
  // Ending by the signal itself, not by an exit status, tells a waiting shell to stop its loop.
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(sig, &byDefault, nullptr);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  raise(sig);
  _exit(128 + sig);  // not reached; the exit status a shell would show
}

void* TakeInterruptionsThread(void*) {
  for (;;) {
    int sig = 0;
    if (sigwait(&gTaken, &sig) == 0) EndBy(sig);
  }
}

// A thread that unblocked an interruption for itself (a module's may) passes it on to the thread that takes
// them, and goes on undisturbed.
void PassOn(int sig) { pthread_kill(gTaker, sig); }

// 0 or the reason the taking thread could not be started.
int Install() {
  sigemptyset(&gTaken);
  bool any = false;
  for (int sig : kInterruptions) {
    struct sigaction before {};
    if (sigaction(sig, nullptr, &before) != 0 || before.sa_handler == SIG_IGN) continue;
    sigaddset(&gTaken, sig);
    any = true;
  }
  if (!any) return 0;
  // Started with the interruptions blocked, as sigwait needs; the caller's own mask is left as it was.
  const sigset_t all = Interruptions();
  sigset_t callers;
  pthread_sigmask(SIG_BLOCK, &all, &callers);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // It only waits and removes files: a small stack keeps the tool's address space as it was.
  pthread_attr_setstacksize(&attr, std::max<size_t>(PTHREAD_STACK_MIN, 64 * 1024));
  const int err = pthread_create(&gTaker, &attr, &TakeInterruptionsThread, nullptr);
  pthread_attr_destroy(&attr);
  if (err == 0) {
    pthread_detach(gTaker);
    struct sigaction passOn {};
    passOn.sa_handler = &PassOn;
    passOn.sa_mask = all;
    passOn.sa_flags = SA_RESTART;
    for (int sig : kInterruptions)
      if (sigismember(&gTaken, sig)) sigaction(sig, &passOn, nullptr);
  }
  pthread_sigmask(SIG_SETMASK, &callers, nullptr);
  return err;
}

}  // namespace

void RemoveTemporariesOnInterruption() {
  static const bool installed = [] {
    if (const int err = Install()) throw std::system_error(err, std::generic_category(), "cannot prepare for interruptions");
    return true;
  }();
  (void)installed;
}

InterruptionsHeld::InterruptionsHeld() { pthread_mutex_lock(&gLock); }

InterruptionsHeld::~InterruptionsHeld() { pthread_mutex_unlock(&gLock); }

// Allocates nothing: it runs once a temporary exists, and memory running out must not leave it unarmed.
int ArmTemporary(const std::string& path, FILE*) {
  int folder = AT_FDCWD;
  const char* name = path.c_str();
  if (path.size() >= PATH_MAX) {
    // The name, with its NUL, must fit the slot, and the folder's path the system.
    const size_t start = fx::FinalNameStart(path.c_str());
    if (start == 0 || start - 1 >= PATH_MAX || path.size() - start >= PATH_MAX) return -1;
    char folderPath[PATH_MAX];
    const size_t length = start == 1 ? 1 : start - 1;
    std::memcpy(folderPath, path.data(), length);
    folderPath[length] = '\0';
    folder = fx::OpenFolderToName(folderPath);
    if (folder < 0) return -1;
    name = path.c_str() + start;
  }
  const size_t nameLength = std::strlen(name);
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!gSlots[i].state.compare_exchange_strong(expected, kClaimed, std::memory_order_acquire)) continue;
    gSlots[i].folder = folder;
    std::memcpy(gSlots[i].path, name, nameLength + 1);
    gSlots[i].state.store(kArmed, std::memory_order_release);
    return i;
  }
  if (folder >= 0) close(folder);
  return -1;
}

// Unlinking needs only the name.
void TemporaryClosed(int) {}

void DisarmTemporary(int slot) {
  if (slot < 0 || slot >= kSlots) return;
  const int folder = gSlots[slot].folder;
  gSlots[slot].state.store(kFree, std::memory_order_release);
  if (folder >= 0) close(folder);
}

}  // namespace cli::detail

namespace cli {

void TakeInterruptions() {
  // Kept blocked here: the threads started from now on inherit the mask.
  const sigset_t all = detail::Interruptions();
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  detail::RemoveTemporariesOnInterruption();
}

}  // namespace cli
