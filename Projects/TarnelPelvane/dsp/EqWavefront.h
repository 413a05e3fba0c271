#pragma once
// Restructured inner loops of the automatic equaliser. They perform exactly the arithmetic of running each
// filter sample by sample (same operations, same order, per filter), so their results are bit-identical to the
// band-by-band loops; only the schedule differs, which lets independent filters overlap.
#include "BandEnvelope.h"
#include "RbjBiquad.h"

namespace eq_wavefront
{
// Runs a cascade of numStages biquads over a stereo pair in place: stage j of channel c is stages[c][j].
// Both channels run side by side, and stage j works on sample t - j while stage 0 takes sample t (a wavefront),
// so all stages of one step are independent of each other.
void FilterCascade(RBJ::BiquadFilter* const* ch0Stages, RBJ::BiquadFilter* const* ch1Stages, int numStages,
                   double* ch0, double* ch1, int n);

// Runs numBands band-pass filters and their envelopes over the same input side by side (bands as vector lanes)
// and raises peaks[i] to the largest envelope x peakScale of band i.
void MeasureBands(RBJ::BandPass* filters, BandEnvelope* envelopes, int numBands, const double* input, int n,
                  double peakScale, double* peaks);

// Lets tests and benchmarks run the baseline measurement on a processor that has the wider path (both give the
// same bits). Allowed by default.
void SetWidePathAllowed(bool allowed);
// The widest vectors the equaliser may use, in doubles (2, 4 or 8; the processor may offer fewer). For tests that
// compare every width on one machine. 8 by default.
void SetWidestLanes(int lanes);

// The same measurement with four bands per vector where the processor has them (AVX2 builds); returns false
// when it did not run.
bool MeasureBandsWide(RBJ::BandPass* filters, BandEnvelope* envelopes, int numBands, const double* input, int n,
                      double peakScale, double* peaks);
// The leading stages of the cascade with two stages per vector where the processor has them (AVX2 builds);
// returns how many stages it ran (0 when it did not run).
int FilterCascadeWide(RBJ::BiquadFilter* const* ch0Stages, RBJ::BiquadFilter* const* ch1Stages, int numStages,
                      double* ch0, double* ch1, int n);
// The measurement with eight bands per vector where the processor has them (AVX-512 builds); returns false when
// it did not run.
bool MeasureBandsWide512(RBJ::BandPass* filters, BandEnvelope* envelopes, int numBands, const double* input, int n,
                         double peakScale, double* peaks);
// The leading stages of the cascade with four stages per vector where the processor has them (AVX-512 builds);
// returns how many stages it ran (0 when it did not run).
int FilterCascadeWide512(RBJ::BiquadFilter* const* ch0Stages, RBJ::BiquadFilter* const* ch1Stages, int numStages,
                         double* ch0, double* ch1, int n);
} // namespace eq_wavefront
