#pragma once
// Direct-form-I biquads after the Audio EQ Cookbook: the base filter and the two designs the equaliser uses.

namespace RBJ
{
class BiquadFilter
{
public:
  virtual ~BiquadFilter() = default;

  double Tick(double x)
  {
    const double y = mB0 * x + mB1 * mX1 + mB2 * mX2 - mA1 * mY1 - mA2 * mY2;
    mX2 = mX1;
    mX1 = x;
    mY2 = mY1;
    mY1 = y;
    return y;
  }

  // Coefficients normalised by a0; a new filter passes its input.
  double mB0 = 1.0, mB1 = 0.0, mB2 = 0.0, mA1 = 0.0, mA2 = 0.0;
  // Previous inputs and outputs.
  double mX1 = 0.0, mX2 = 0.0, mY1 = 0.0, mY2 = 0.0;

protected:
  void SetPassThrough();
  void SetSilent();
};

// Peaking EQ. A centre at or above the Nyquist frequency (or a rate of 0) has no stable design: the filter
// then passes its input unchanged.
class PeakingEQ : public BiquadFilter
{
public:
  // What a design takes from centre, Q and rate; the gain changes far more often than these.
  struct Shape
  {
    bool designable = false;
    double sinW0 = 0.0;
    double cosW0 = 1.0;
    double Q = 1.0;
  };
  static Shape ShapeFor(double centre, double Q, double sampleRate);

  void Design(double gainDB, double centre, double Q, double sampleRate);
  // The same design from a shape computed once: the same value as Design at that centre, Q and rate.
  void Design(double gainDB, const Shape& shape);
  // Takes over the coefficients of another filter (not its state).
  void CopyCoefficients(const BiquadFilter& other)
  {
    mB0 = other.mB0, mB1 = other.mB1, mB2 = other.mB2, mA1 = other.mA1, mA2 = other.mA2;
  }
};

// Band-pass with constant skirt gain (peak gain Q). A centre at or above the Nyquist frequency has no stable
// design: the filter then outputs silence, so nothing is measured in a band the rate cannot carry.
class BandPass : public BiquadFilter
{
public:
  void Design(double centre, double Q, double sampleRate);
};

// True when a band centred at `centre` can be designed at `sampleRate` (strictly below Nyquist).
bool IsDesignable(double centre, double sampleRate);
} // namespace RBJ
