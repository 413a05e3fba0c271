#pragma once

namespace fx {

// The host's transport as the processing frame keeps it. A binding refreshes it before each processed
// block; whatever the host does not supply keeps the default below.
struct TransportInfo {
  double mTempo = 120.0;        // beats per minute
  double mSamplePos = -1.0;     // samples since the start of the timeline
  double mPPQPos = -1.0;        // quarter notes since the start of the timeline
  double mLastBar = -1.0;       // quarter-note position of the start of the current bar
  double mCycleStart = -1.0;    // loop start, quarter notes
  double mCycleEnd = -1.0;      // loop end, quarter notes
  int mNumerator = 4;
  int mDenominator = 4;
  bool mRunning = false;
  bool mLooping = false;
};

}  // namespace fx
