#pragma once
// EBU R 128 loudness meter over libebur128 states: either one state measuring all channels interleaved, or one
// mono state per channel. A channel count or rate that libebur128 refuses leaves the meter without a state:
// it then adds nothing and reads as silent.
#include <mutex>
#include <vector>

#include <ebur128.h>

#include "AutoGainBase.h"

class AutoGainLUFS : public AutoGainBase
{
public:
  static constexpr int kMaxStates = 7;

  AutoGainLUFS();
  ~AutoGainLUFS();
  AutoGainLUFS(const AutoGainLUFS&) = delete;
  AutoGainLUFS& operator=(const AutoGainLUFS&) = delete;

  void Process(double** channels, int n) override;
  void Init(unsigned sampleRate) override;
  void Reset() override;

  // Takes over a rate and channel count and rebuilds the one interleaved state.
  void Prepare(int sampleRate, int numChans);

  void SetPerChannel(bool perChannel) { mPerChannel = perChannel; }
  bool IsPerChannel() const { return mPerChannel; }
  int GetNumChannels() const { return mChannels; }
  int GetSampleRate() const { return mSampleRate; }
  int GetMode() const { return mMode; }
  int CountStates() const;

protected:
  void DestroyStates();

  int mChannels = 0;
  int mSampleRate = 44100;
  std::mutex mMutex;
  int mMode = EBUR128_MODE_M;
  ebur128_state* mStates[kMaxStates] = {};
  bool mPerChannel = false;
  double mChannelValues[kMaxStates] = {};
  std::vector<double> mInterleaved;
};
