#pragma once
#include <cmath>
// One band's level follower: a one-pole envelope with separate rise and fall coefficients.

struct BandEnvelope
{
  // Both coefficients make the envelope fall by 60 dB in envelopeTimeMs; clears the state.
  void Setup(int sampleRate, int envelopeTimeMs)
  {
    mSampleRate = sampleRate;
    mRise = std::pow(0.001, 1.0 / (static_cast<double>(sampleRate) * envelopeTimeMs * 0.001));
    mFall = mRise;
    mEnvelope = 0.0;
    mSecondState = 0.0;
  }

  // Follows the non-negative value x and returns the new envelope.
  double Follow(double x)
  {
    if (x > mEnvelope)
      mEnvelope = mEnvelope * mRise + (1.0 - mRise) * x;
    else
      mEnvelope = mEnvelope * mFall + (1.0 - mFall) * x;
    return mEnvelope;
  }

  double mEnvelope = 0.0;
  int mSampleRate = 0;
  double mRise = 0.0;
  double mFall = 0.0;
  double mSecondState = 0.0; // cleared with the envelope, kept for layout compatibility of the follower
};
