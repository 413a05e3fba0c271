/*
 * Computes cookbook coefficients for the peaking and band-pass designs, each normalised by a0.
 * When a centre cannot be designed at the rate, a fallback is set: the peaking filter passes its
 * input and the band-pass goes silent. Filter state is never touched here.
 */
#include "RbjBiquad.h"

#include <cmath>

namespace RBJ
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
}

bool IsDesignable(double centre, double sampleRate)
{
  // At Nyquist sin(w0) vanishes and the poles sit on the unit circle; above it alpha turns negative and the
  // poles leave it. Written so that NaN inputs count as not designable.
  return sampleRate > 0.0 && centre > 0.0 && centre < sampleRate / 2.0;
}

void BiquadFilter::SetPassThrough()
{
  mB0 = 1.0;
  mB1 = mB2 = mA1 = mA2 = 0.0;
}

void BiquadFilter::SetSilent() { mB0 = mB1 = mB2 = mA1 = mA2 = 0.0; }

PeakingEQ::Shape PeakingEQ::ShapeFor(double centre, double Q, double sampleRate)
{
  Shape s;
  s.designable = IsDesignable(centre, sampleRate);
  if (!s.designable)
    return s;
  const double w0 = kTwoPi * centre / sampleRate;
  s.sinW0 = std::sin(w0);
  s.cosW0 = std::cos(w0);
  s.Q = Q;
  return s;
}

void PeakingEQ::Design(double gainDB, double centre, double Q, double sampleRate)
{
  Design(gainDB, ShapeFor(centre, Q, sampleRate));
}

void PeakingEQ::Design(double gainDB, const Shape& shape)
{
  if (!shape.designable)
  {
    SetPassThrough();
    return;
  }
  const double alpha = shape.sinW0 / (2.0 * shape.Q);
  // A is the square root of the linear gain: +6 dB gives about 1.41. At 0 dB A is 1, each b term
  // equals the matching a term, and the filter is unity.
  const double A = std::pow(10.0, gainDB / 40.0);
  const double cw = shape.cosW0;
  const double a0 = 1.0 + alpha / A;
  mB0 = (1.0 + alpha * A) / a0;
  mB1 = -2.0 * cw / a0;
  mB2 = (1.0 - alpha * A) / a0;
  mA1 = -2.0 * cw / a0;
  mA2 = (1.0 - alpha / A) / a0;
}

void BandPass::Design(double centre, double Q, double sampleRate)
{
  // At 44100 Hz a 20000 Hz band is still below Nyquist and is designed. At 32000 Hz the same band
  // falls back to silence.
  if (!IsDesignable(centre, sampleRate))
  {
    SetSilent();
    return;
  }
  const double w0 = kTwoPi * centre / sampleRate;
  const double sw = std::sin(w0);
  const double alpha = sw / (2.0 * Q);
  const double a0 = 1.0 + alpha;
  mB0 = (sw / 2.0) / a0;
  mB1 = 0.0;
  mB2 = -(sw / 2.0) / a0;
  mA1 = -2.0 * std::cos(w0) / a0;
  mA2 = (1.0 - alpha) / a0;
}
} // namespace RBJ
