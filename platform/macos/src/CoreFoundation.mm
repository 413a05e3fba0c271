// The run loop of the CoreFoundation stand-in: one loop (the main one), timers with a fire date and an
// interval, modes by name with the common-modes pseudo-mode, and a clock that only CFRunLoopRunInMode and
// TpClockAdvance move, so tests decide exactly when time passes.
#include <CoreFoundation/CoreFoundation.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "TpMacTesting.h"

struct __CFString {
  const char* text;
};

struct __CFAllocator {
  int unused;
};

struct __CFRunLoop {
  std::vector<CFRunLoopTimerRef> timers;  // each holds one reference
  int depth = 0;
};

struct __CFRunLoopTimer {
  long references = 1;
  CFAbsoluteTime fireDate = 0;
  CFTimeInterval interval = 0;
  CFRunLoopTimerCallBack callout = nullptr;
  CFRunLoopTimerContext context{};
  bool valid = true;
  std::set<std::string> modes;
  CFRunLoopRef loop = nullptr;
};

namespace {

const __CFString kDefaultModeName{"kCFRunLoopDefaultMode"};
const __CFString kCommonModesName{"kCFRunLoopCommonModes"};
const __CFString kModalModeName{"NSModalPanelRunLoopMode"};
const __CFString kTrackingModeName{"NSEventTrackingRunLoopMode"};

// 2026-01-01 in seconds since 2001-01-01, so fire dates look like real ones.
constexpr CFAbsoluteTime kClockStart = 788918400.0;
CFAbsoluteTime gNow = kClockStart;

__CFRunLoop& MainLoop() {
  static __CFRunLoop loop;
  return loop;
}

std::string Name(CFRunLoopMode mode) { return mode && mode->text ? mode->text : ""; }

// The modes that the common-modes pseudo-mode stands for on an AppKit main thread.
const std::vector<std::string>& CommonModes() {
  static const std::vector<std::string> modes{kDefaultModeName.text, kModalModeName.text, kTrackingModeName.text};
  return modes;
}

void Detach(CFRunLoopTimerRef timer) {
  CFRunLoopRef loop = timer->loop;
  if (!loop) return;
  auto& list = loop->timers;
  auto it = std::find(list.begin(), list.end(), timer);
  if (it != list.end()) list.erase(it);
  timer->loop = nullptr;
  timer->modes.clear();
  CFRelease(timer);
}

// The valid timer of mode with the earliest fire date not after limit; null when none.
CFRunLoopTimerRef NextDue(CFRunLoopRef loop, const std::string& mode, CFAbsoluteTime limit) {
  CFRunLoopTimerRef best = nullptr;
  for (CFRunLoopTimerRef t : loop->timers) {
    if (!t->valid || !t->modes.count(mode) || t->fireDate > limit) continue;
    if (!best || t->fireDate < best->fireDate) best = t;
  }
  return best;
}

}  // namespace

extern "C" {

const CFAllocatorRef kCFAllocatorDefault = nullptr;
const CFRunLoopMode kCFRunLoopDefaultMode = &kDefaultModeName;
const CFRunLoopMode kCFRunLoopCommonModes = &kCommonModesName;

CFAbsoluteTime CFAbsoluteTimeGetCurrent(void) { return gNow; }

CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef, CFAbsoluteTime fireDate, CFTimeInterval interval, CFOptionFlags,
                                       CFIndex, CFRunLoopTimerCallBack callout, CFRunLoopTimerContext* context) {
  auto* timer = new __CFRunLoopTimer;
  timer->fireDate = fireDate;
  timer->interval = interval;
  timer->callout = callout;
  if (context) {
    timer->context = *context;
    if (timer->context.retain) timer->context.info = const_cast<void*>(timer->context.retain(context->info));
  }
  return timer;
}

CFRunLoopRef CFRunLoopGetMain(void) { return &MainLoop(); }
CFRunLoopRef CFRunLoopGetCurrent(void) { return &MainLoop(); }

void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode) {
  if (!rl || !timer || !timer->valid) return;
  if (timer->loop && timer->loop != rl) return;  // a timer belongs to one run loop
  if (!timer->loop) {
    timer->loop = rl;
    CFRetain(timer);
    rl->timers.push_back(timer);
  }
  if (Name(mode) == kCommonModesName.text) {
    for (const std::string& m : CommonModes()) timer->modes.insert(m);
  } else {
    timer->modes.insert(Name(mode));
  }
}

void CFRunLoopRemoveTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode) {
  if (!timer || timer->loop != rl) return;
  if (Name(mode) == kCommonModesName.text) {
    for (const std::string& m : CommonModes()) timer->modes.erase(m);
  } else {
    timer->modes.erase(Name(mode));
  }
  if (timer->modes.empty()) Detach(timer);
}

void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer) {
  if (!timer || !timer->valid) return;
  timer->valid = false;
  CFRetain(timer);
  Detach(timer);
  if (timer->context.release) timer->context.release(timer->context.info);
  CFRelease(timer);
}

Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer) { return timer && timer->valid; }

CFTypeRef CFRetain(CFTypeRef cf) {
  auto* timer = static_cast<__CFRunLoopTimer*>(const_cast<void*>(cf));
  ++timer->references;
  return cf;
}

void CFRelease(CFTypeRef cf) {
  auto* timer = static_cast<__CFRunLoopTimer*>(const_cast<void*>(cf));
  if (--timer->references == 0) delete timer;
}

SInt32 CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds, Boolean returnAfterSourceHandled) {
  CFRunLoopRef loop = &MainLoop();
  const std::string name = Name(mode);
  const CFAbsoluteTime end = gNow + std::max(seconds, 0.0);
  ++loop->depth;
  SInt32 result = kCFRunLoopRunTimedOut;
  while (CFRunLoopTimerRef timer = NextDue(loop, name, end)) {
    gNow = std::max(gNow, timer->fireDate);
    CFRetain(timer);
    if (timer->interval > 0) {
      // A late timer fires once and then keeps its phase, as CoreFoundation's does.
      timer->fireDate += timer->interval;
      while (timer->fireDate <= gNow) timer->fireDate += timer->interval;
    }
    timer->callout(timer, timer->context.info);
    if (timer->interval <= 0) CFRunLoopTimerInvalidate(timer);
    CFRelease(timer);
    if (returnAfterSourceHandled) {
      result = kCFRunLoopRunHandledSource;
      break;
    }
  }
  if (result == kCFRunLoopRunTimedOut) gNow = std::max(gNow, end);
  --loop->depth;
  return result;
}

}  // extern "C"

CFRunLoopMode TpRunLoopModeNamed(const char* name) {
  if (!name) return kCFRunLoopDefaultMode;
  for (const __CFString* m : {&kDefaultModeName, &kCommonModesName, &kModalModeName, &kTrackingModeName}) {
    if (std::strcmp(m->text, name) == 0) return m;
  }
  return kCFRunLoopDefaultMode;
}

void TpClockAdvance(CFTimeInterval seconds) {
  if (seconds > 0) gNow += seconds;
}

int TpRunLoopTimerCount(void) {
  int n = 0;
  for (CFRunLoopTimerRef t : MainLoop().timers) n += t->valid ? 1 : 0;
  return n;
}

int TpRunLoopRun(CFTimeInterval seconds) { return CFRunLoopRunInMode(kCFRunLoopDefaultMode, seconds, false); }
