#pragma once
// Level conversions shared by the kernels. Every dB -> linear conversion goes through the same exp() form so that
// all models (and their references) round identically.
#include <algorithm>
#include <cmath>

namespace tp_dsp
{
// ln(10)/20 as the models have always used it.
inline constexpr double kDbToLog = 0.1151292546497;

inline double LinearToDb(double x) { return 20.0 * std::log10(std::max(1e-9, std::fabs(x))); }
inline double DbToLinear(double dB) { return std::exp(dB * kDbToLog); }
} // namespace tp_dsp
