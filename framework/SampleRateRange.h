#pragma once

namespace fx {

// The host sample rates the bindings take: every rate hosts offer (8 kHz to 768 kHz) with room on both
// sides, and rendered to sound at both ends by the module tests. Far above it (from about 10 MHz) the
// filters' and envelopes' coefficients leave only silence, so a host asking for such a rate is refused
// rather than given silence.
inline constexpr double kMinSampleRate = 1000.0;
inline constexpr double kMaxSampleRate = 1536000.0;

// False as well for NaN.
inline bool IsAcceptedSampleRate(double rate) { return rate >= kMinSampleRate && rate <= kMaxSampleRate; }

}  // namespace fx
