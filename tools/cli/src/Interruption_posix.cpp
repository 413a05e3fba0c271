#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/signalfd.h>
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <cli/Interruptions.h>

#include "FileUtf8.h"
#include "FileUtf8Platform.h"
#include "Interruption.h"

// The interruptions are taken by a thread of their own, waiting for them, rather than by a handler: a
// handler runs on a thread that has them unblocked, and every thread that thread starts (a module's worker)
// would inherit the mask and could take them in turn. So the main thread keeps them blocked, and so does
// every thread started after it; the waiting thread removes the temporaries under the lock each step of
// committing holds, as the console's thread does on Windows, then ends the process by the signal.
//
// An interruption taken while a step holds the lock must end the process as soon as the step is done, before
// the tool runs on to an exit status of 0 (which would let a shell loop or make go on): the thread that gives
// the lock back cannot count on the waiting thread to win it. So that thread looks, once the lock is given
// back, for an interruption recorded or still pending, and ends the process itself. On Linux the waiting
// thread leaves the signal pending until the process ends (it waits on a signalfd, which takes nothing), so
// there is no moment at which an interruption sent is neither pending nor recorded, but for the few
// instructions between a module's thread that unblocked it taking it and passing it on. Elsewhere sigwait
// takes it before it can be recorded, which leaves such a window every time.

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

// Readable while one of gTaken is pending, on Linux; -1 where sigwait takes them.
int gPendingFd = -1;

// The interruption that ends the process, 0 until one is taken; recorded before the lock is waited for.
std::atomic<int> gEnding{0};

// The interruption recorded first, this one when none was.
int Record(int sig) {
  int first = 0;
  return gEnding.compare_exchange_strong(first, sig) ? sig : first;
}

constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t Interruptions() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kInterruptions) sigaddset(&set, sig);
  return set;
}

// Run by the waiting thread or by one that gave the lock back, maybe both at once: the first to take the lock
// ends the process, the other waits for good.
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
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);  // a pending one ends the process here
  raise(sig);
  _exit(128 + sig);  // not reached; the exit status a shell would show
}

// One of gTaken pending for the process or the calling thread, or 0.
int PendingInterruption() {
  sigset_t pending;
  if (sigpending(&pending) != 0) return 0;
  for (int sig : kInterruptions)
    if (sigismember(&gTaken, sig) && sigismember(&pending, sig)) return sig;
  return 0;
}

void* TakeInterruptionsThread(void*) {
  bool waitPending = gPendingFd >= 0;
  for (;;) {
    int sig = 0;
    if (waitPending) {
      pollfd ready{gPendingFd, POLLIN, 0};
      const int found = poll(&ready, 1, -1);
      if (found > 0 && (ready.revents & POLLIN)) {
        sig = PendingInterruption();
      } else if (found > 0 || errno != EINTR) {
        waitPending = false;  // the descriptor failed (something closed it): sigwait rather than spin
      }
    } else if (sigwait(&gTaken, &sig) != 0) {
      sig = 0;
    }
    if (sig != 0) EndBy(Record(sig));
  }
}

// A thread that unblocked an interruption for itself (a module's may) passes it on to the thread that takes
// them, and goes on undisturbed.
void PassOn(int sig) {
  Record(sig);
  pthread_kill(gTaker, sig);
}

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
#ifdef __linux__
  // Without one the interruptions are taken by sigwait.
  gPendingFd = signalfd(-1, &gTaken, SFD_CLOEXEC);
#endif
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

// Looked at only once the lock is given back: an interruption taken before then is recorded or still pending
// by now, while one that comes later finds no step under way. The pending ones are looked at first: on Linux
// one that is no longer pending was taken by a thread that recorded it before it took the lock, and the
// system call orders that record before the look at gEnding.
InterruptionsHeld::~InterruptionsHeld() {
  pthread_mutex_unlock(&gLock);
  const int pending = PendingInterruption();
  const int taken = gEnding.load(std::memory_order_seq_cst);
  if (taken != 0 || pending != 0) EndBy(taken != 0 ? taken : pending);
}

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
