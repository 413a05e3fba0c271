/*
 * Short-term loudness meter: the constructor picks libebur128's S mode before any state is built,
 * and GetLoudness reads the single state or the loudest per-channel state.
 */
#include "AutoGainLUFSShortTerm.h"

#include <algorithm>
#include <cmath>

AutoGainLUFSShortTerm::AutoGainLUFSShortTerm() { mMode = EBUR128_MODE_S; }

double AutoGainLUFSShortTerm::GetLoudness()
{
  if (!mStates[0])
    return -100.0;
  if (!mPerChannel)
  {
    double v = -100.0;
    // The result keeps -100 when libebur128 reports an error.
    if (ebur128_loudness_shortterm(mStates[0], &v) != EBUR128_SUCCESS)
      return -100.0;
    return v;
  }
  double result = -100.0;
  const int count = std::min(mChannels, kMaxStates);
  for (int i = 0; i < count; ++i)
  {
    if (!mStates[i])
      continue;
    // If the query fails, v stays at minus infinity, so the max keeps -100.
    double v = -HUGE_VAL;
    ebur128_loudness_shortterm(mStates[i], &v);
    mChannelValues[i] = v + 3.0;
    result = std::max(result, mChannelValues[i]);
  }
  return result;
}
