#pragma once
// The checked boundary of a host call: whatever the body throws becomes an error result, so nothing
// unwinds into the host, and a failed allocation reads as such.
#include <new>

#include <vst3/Types.h>

namespace vst3 {

// Runs body and returns its result; on an exception runs failed (which must not throw) and returns
// kOutOfMemory for a failed allocation, kInternalError for anything else.
template <class Body, class Failed>
tresult GuardedCall(Body&& body, Failed&& failed) noexcept {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    failed();
    return kOutOfMemory;
  } catch (...) {
    failed();
    return kInternalError;
  }
}

template <class Body>
tresult GuardedCall(Body&& body) noexcept {
  return GuardedCall(static_cast<Body&&>(body), [] {});
}

// For a host call that answers with a value instead of a result: fallback when the body throws.
template <class T, class Body>
T GuardedValue(T fallback, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

}  // namespace vst3
