// Builds without a wider vector path: the baseline measurement always runs.
#include "EqWavefront.h"

namespace eq_wavefront
{
bool MeasureBandsWide(RBJ::BandPass*, BandEnvelope*, int, const double*, int, double, double*) { return false; }
int FilterCascadeWide(RBJ::BiquadFilter* const*, RBJ::BiquadFilter* const*, int, double*, double*, int) { return 0; }
bool MeasureBandsWide512(RBJ::BandPass*, BandEnvelope*, int, const double*, int, double, double*) { return false; }
int FilterCascadeWide512(RBJ::BiquadFilter* const*, RBJ::BiquadFilter* const*, int, double*, double*, int) { return 0; }
} // namespace eq_wavefront
