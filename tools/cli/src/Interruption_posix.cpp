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

enum SlotState : int { kFree, kClaimed, kArmed };

struct Slot {
  std::atomic<int> state{kFree};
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
    if (s.state.load(std::memory_order_acquire) == kArmed) unlink(s.path);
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
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < kSlots; ++i) {
    int expected = kFree;
    if (!gSlots[i].state.compare_exchange_strong(expected, kClaimed, std::memory_order_acquire)) continue;
    std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
    gSlots[i].state.store(kArmed, std::memory_order_release);
    return i;
  }
  return -1;
}

// Unlinking needs only the name.
void TemporaryClosed(int) {}

void DisarmTemporary(int slot) {
  if (slot >= 0 && slot < kSlots) gSlots[slot].state.store(kFree, std::memory_order_release);
}

}  // namespace cli::detail
