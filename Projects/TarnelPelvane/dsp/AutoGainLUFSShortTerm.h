#pragma once
// Loudness meter reporting the short-term (3 s) loudness.
#include "AutoGainLUFS.h"

class AutoGainLUFSShortTerm : public AutoGainLUFS
{
public:
  AutoGainLUFSShortTerm();
  // -100 without a state; per channel, the loudest channel + 3 dB.
  double GetLoudness() override;
};
