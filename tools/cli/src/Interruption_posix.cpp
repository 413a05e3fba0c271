#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "Interruption.h"

namespace cli::detail {

namespace {

// A run writes a few outputs; more at once than this is refused rather than left behind.
constexpr int kSlots = 16;

// Opened only to name what is in it: search permission is enough where the system can open a folder so.
#ifdef O_PATH
constexpr int kFolderOpenFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
constexpr int kFolderOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif

enum SlotState : int { kFree, kClaimed, kArmed };

// A temporary is removed by its name in a folder: the working folder for a path the system takes whole, else
// its own folder, opened when it is armed (a target whose path nearly fills PATH_MAX has a temporary 21 bytes
// longer than the system takes).
struct Slot {
  std::atomic<int> state{kFree};
  int folder = AT_FDCWD;
  char path[PATH_MAX];
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the states");

Slot gSlots[kSlots];
thread_local sigset_t gHeldFrom;

constexpr int kInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t Interruptions() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kInterruptions) sigaddset(&set, sig);
  return set;
}

void OnInterruption(int sig) {
  for (Slot& s : gSlots) {
    if (s.state.load(std::memory_order_acquire) == kArmed) unlinkat(s.folder, s.path, 0);
  }
  _exit(128 + sig);
}

}  // namespace

void RemoveTemporariesOnInterruption() {
  static const bool installed = [] {
    struct sigaction action {};
    action.sa_handler = &OnInterruption;
    action.sa_mask = Interruptions();
    for (int sig : kInterruptions) {
      struct sigaction before {};
      if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler != SIG_IGN) sigaction(sig, &action, nullptr);
    }
    return true;
  }();
  (void)installed;
}

InterruptionsHeld::InterruptionsHeld() {
  const sigset_t set = Interruptions();
  pthread_sigmask(SIG_BLOCK, &set, &gHeldFrom);
}

InterruptionsHeld::~InterruptionsHeld() { pthread_sigmask(SIG_SETMASK, &gHeldFrom, nullptr); }

int ArmTemporary(const std::string& path, FILE*) {
  int folder = AT_FDCWD;
  std::string name = path;
  if (path.size() >= PATH_MAX) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash >= PATH_MAX || path.size() - slash > PATH_MAX) return -1;
    folder = open(slash == 0 ? "/" : path.substr(0, slash).c_str(), kFolderOpenFlags);
    if (folder < 0) return -1;
    name = path.substr(slash + 1);
  }
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!gSlots[i].state.compare_exchange_strong(expected, kClaimed, std::memory_order_acquire)) continue;
    gSlots[i].folder = folder;
    std::memcpy(gSlots[i].path, name.c_str(), name.size() + 1);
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
