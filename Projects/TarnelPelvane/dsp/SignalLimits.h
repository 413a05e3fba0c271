#pragma once
// The magnitudes the chain admits and keeps its running state within. Header only: the oversampling engine
// uses it without linking the kernels.
#include <cmath>

namespace tp_dsp
{
// A sample whose magnitude is at or above +60 dBFS (1000 times full scale) enters the chain as silence, as a
// NaN or an infinity does. No real mix comes near it: 32 tracks at full scale summed in phase reach +30 dBFS,
// and a converter clips at 0 dBFS. Such a sample is a fault upstream (an uninitialised buffer, a filter that
// blew up, a wrong sample format), and one block of it would otherwise charge the compressors' detectors, the
// equaliser's holds and the learning trackers for minutes. The bound also keeps everything the chain computes
// far inside float range: its largest path gain (equaliser +24 dB with every band at its top, FAT input gain
// +40 dB and detector +25 dB) takes +60 dBFS to about +150 dB.
inline constexpr double kInputLimit = 1000.0;

// A running state (filter memory, detector envelope, band level) whose magnitude passes +180 dBFS has left the
// range that any admitted input can drive it to (see kInputLimit: about +150 dB at most): the stage starts over
// from silence, as it does when a state is no longer finite. Tracked powers use the square.
inline constexpr double kStateLimit = 1.0e9;
inline constexpr double kPowerLimit = kStateLimit * kStateLimit;

// True for a sample the chain takes as it is; false for NaN and infinities too.
inline bool Admitted(double x) { return std::fabs(x) < kInputLimit; }
// True for a state within +/-limit; false for NaN and infinities too.
inline bool InRange(double v, double limit = kStateLimit) { return std::fabs(v) <= limit; }
} // namespace tp_dsp
