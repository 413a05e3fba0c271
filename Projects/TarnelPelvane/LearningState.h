#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

// The learning members of the plug-in: what the learning phase measures while it runs and what it sets the
// compressors from. The audio thread owns the trackers, the controller and the history; the values that the
// user-interface thread reads or writes (state save and restore, the page's progress, restart and stop) are
// atomics.
struct LearningState {
  static constexpr int kHistoryLength = 100;

  double mTrackerCoeff = 0.01;
  double mPowerTracker = 0.0;
  double mPeakPowerTracker = 0.0;
  std::atomic<bool> mIsLearning{false};
  std::atomic<int64_t> mLearnedSampleCount{0};
  double mLearningSecondsLimit = 10.0;
  std::atomic<double> mT1176InputGain{1.0};
  double mPidKp = 0.2;
  double mPidKi = 0.05;
  double mPidKd = 0.0;
  double mPidIntegral = 0.0;
  double mPidPrevError = 0.0;
  int64_t mInToleranceSamples = 0;
  double mConvergeSeconds = 3.0;
  std::atomic<double> mT4KBCPeak{0.0};
  std::atomic<double> mT4KBCRMS{0.0};
  std::vector<double> mLevelHistory;
  double mBusThresholdDB = 0.0;
  std::atomic<double> mT4KBCLearnedThreshDB{0.0};
};
