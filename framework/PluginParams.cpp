// Plain parameter values and the bulk parameter operations of the plug-in base.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "IPluginBase.h"

namespace fx {

bool IPluginBase::WriteParamValues(StateChunk& chunk) {
  for (int i = 0; i < NParams(); ++i) {
    const double v = GetParam(i)->Value();
    if (!chunk.Put(v)) return false;
  }
  return NParams() == 0 || chunk.Size() > 0;
}

int IPluginBase::ParamValuesEnd(const StateChunk& chunk, int startPos) const {
  const int n = NParams();
  if (startPos < 0) return startPos;
  if (n > 0 && int64_t(startPos) + int64_t(n) * 8 > chunk.Size()) return -1;
  // The writer stores each parameter's value, which is always finite and inside its range, and a whole number
  // of steps for a stepped (boolean, integer, enumeration) parameter. Anything else is data that only looks
  // like values (most bytes do), and clamping or rounding it would apply settings nobody saved.
  int pos = startPos;
  for (int i = 0; i < n; ++i) {
    double v = 0.0;
    pos = chunk.Get(&v, pos);
    const IParam& p = *GetParam(i);
    if (!std::isfinite(v) || v < p.Min() || v > p.Max() || (p.IsStepped() && p.Constrain(v) != v)) return -1;
  }
  return pos;
}

int IPluginBase::ReadParamValues(const StateChunk& chunk, int startPos) {
  const int n = NParams();
  // Nothing is read from a negative position, so nothing is announced either.
  if (startPos < 0) return startPos;
  if (n > 0) {
    // All or nothing: data that ends before the last value would leave the plug-in half in the old state and
    // half in the new one, which no caller can undo.
    if (ParamValuesEnd(chunk, startPos) < 0) return -1;
    std::vector<double> values(size_t(n), 0.0);
    int pos = startPos;
    for (int i = 0; i < n; ++i) pos = chunk.Get(&values[size_t(i)], pos);
    for (int i = 0; i < n; ++i) GetParam(i)->Set(values[size_t(i)]);
    OnAllParamsChanged(kOriginPresetRecall);
    return pos;
  }
  OnAllParamsChanged(kOriginPresetRecall);
  return startPos;
}

void IPluginBase::VisitParamRange(int first, int last, const ParamVisitor& visitor) {
  if (first < 0) first = 0;
  if (last >= NParams()) last = NParams() - 1;
  for (int i = first; i <= last; ++i) visitor(i, *GetParam(i));
}

void IPluginBase::VisitParamGroup(const char* group, const ParamVisitor& visitor) {
  if (!group) group = "";
  for (int i = 0; i < NParams(); ++i) {
    IParam& p = *GetParam(i);
    if (std::strcmp(p.Group(), group) == 0) visitor(i, p);
  }
}

namespace {

// Through Set: the parameter offers no unchecked store, so a default outside the range lands clamped.
void SetDefault(int, IParam& p) { p.Set(p.Default()); }

void Randomise(int, IParam& p) {
  const float r = float(std::rand() % 32768);
  p.SetNormalized(double(r / 32768.0f));
}

}  // namespace

void IPluginBase::DefaultParamValues() { DefaultParamValues(0, NParams() - 1); }
void IPluginBase::DefaultParamValues(int first, int last) { VisitParamRange(first, last, SetDefault); }
void IPluginBase::DefaultParamValues(const char* group) { VisitParamGroup(group, SetDefault); }
void IPluginBase::RandomiseParamValues() { RandomiseParamValues(0, NParams() - 1); }
void IPluginBase::RandomiseParamValues(int first, int last) { VisitParamRange(first, last, Randomise); }
void IPluginBase::RandomiseParamValues(const char* group) { VisitParamGroup(group, Randomise); }

void IPluginBase::PrintParamValues() {
  VisitParamRange(0, NParams() - 1, [](int, IParam&) {});
}

}  // namespace fx
