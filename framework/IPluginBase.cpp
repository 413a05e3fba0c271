/*
 * Holds the plug-in-wide pieces that sit above the editor delegate: preset slots, state chunks
 * built from parameter values, version and build texts, parameter groups, and bulk setup and
 * copying of parameters. State reads and writes forward to the parameter-value routines.
 * ReadMeasuredStateChunk wraps a read with a snapshot, so a read that ends in the wrong place is
 * rolled back. Versions pack 16 bits of major, 8 of minor and 8 of patch, and plug-in and host
 * versions decode the same way.
 */
#include "IPluginBase.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace fx {

void PresetSlot::SetName(const char* text) {
  if (!text) text = "";
  size_t n = 0;
  while (n < size_t(kMaxName) && text[n] != '\0') ++n;
  // memmove lets text point into name itself; at most kMaxName bytes are kept.
  std::memmove(name, text, n);
  name[n] = '\0';
}

IPluginBase::IPluginBase(int nParams, int nPresets) : WebViewEditorDelegate(nParams) {
  for (int i = 0; i < nPresets; ++i) {
    auto* slot = new PresetSlot();
    // If the list refuses a slot, that slot is freed and no more are made, so fewer than nPresets
    // slots may exist.
    if (!mPresets.Add(slot)) {
      delete slot;
      break;
    }
  }
}

IPluginBase::~IPluginBase() {
  mPresets.Clear(true);
}

bool IPluginBase::WriteStateChunk(StateChunk& chunk) { return WriteParamValues(chunk); }

int IPluginBase::ReadStateChunk(const StateChunk& chunk, int startPos) { return ReadParamValues(chunk, startPos); }

int IPluginBase::StateChunkEnd(const StateChunk& chunk, int startPos) { return ParamValuesEnd(chunk, startPos); }

int IPluginBase::StateChunkNeeds(const StateChunk&, int startPos) {
  if (startPos < 0) return startPos;
  // Allows eight bytes per parameter after startPos, capped at INT32_MAX: start 16 with 10
  // parameters gives 96. A negative start is returned unchanged.
  return int(std::min<int64_t>(int64_t(startPos) + int64_t(NParams()) * 8, INT32_MAX));
}

bool IPluginBase::ReadMeasuredStateChunk(const StateChunk& chunk, int end) {
  StateChunk before;
  // The current values are captured first. A read that stops short of end may already have changed
  // some parameters, and this snapshot lets it be undone.
  const bool haveBefore = WriteStateChunk(before);
  // The read succeeds only if it consumes exactly up to end.
  if (ReadStateChunk(chunk, 0) == end) return true;
  if (haveBefore) ReadStateChunk(before, 0);
  return false;
}

int32_t IPluginBase::PluginVersion(bool decimal) const {
  if (!decimal) return mVersion;
  // 0x00010203 decodes to 1*10000 + 2*100 + 3 = 10203, and PluginVersionText gives "v1.2.3".
  return ((mVersion >> 16) & 0xFFFF) * 10000 + ((mVersion >> 8) & 0xFF) * 100 + (mVersion & 0xFF);
}

int32_t IPluginBase::HostVersion(bool decimal) const {
  const int32_t v = mHostVersion.load(std::memory_order_relaxed);
  if (!decimal) return v;
  return ((v >> 16) & 0xFFFF) * 10000 + ((v >> 8) & 0xFF) * 100 + (v & 0xFF);
}

void IPluginBase::PluginVersionText(GrowString& out) const {
  out.Printf(32, "v%d.%d.%d", (mVersion >> 16) & 0xFFFF, (mVersion >> 8) & 0xFF, mVersion & 0xFF);
}

void IPluginBase::HostVersionText(GrowString& out) const {
  const int32_t v = mHostVersion.load(std::memory_order_relaxed);
  out.Printf(32, "v%d.%d.%d", (v >> 16) & 0xFFFF, (v >> 8) & 0xFF, v & 0xFF);
}

const char* IPluginBase::ApiName() const {
  static const char* const kNames[] = {"VST2", "VST3", "AU", "AUv3", "AAX", "APP", "WAM", "WEB", "CLAP"};
  const int api = int(mApi);
  // An API value outside 0..8 gives an empty name.
  return (api >= 0 && api <= 8) ? kNames[api] : "";
}

void IPluginBase::BuildInfo(GrowString& out, const char* date, const char* time) const {
  GrowString version;
  PluginVersionText(version);
  // %.5s keeps only the first five characters of time.
  out.Printf(256, "%s %s (%s), built on %s at %.5s ", version.Get(), ApiName(), ArchName(), date ? date : "",
             time ? time : "");
}

const char* IPluginBase::ParamGroupAt(int index) const {
  return (index >= 0 && index < NParamGroups()) ? mParamGroups[size_t(index)] : nullptr;
}

int IPluginBase::AddParamGroup(const char* group) {
  // A null or empty name is not a group. An existing name returns its index, so each name is
  // listed once.
  if (!group || group[0] == '\0') return -1;
  for (int i = 0; i < NParamGroups(); ++i) {
    if (std::strcmp(mParamGroups[size_t(i)], group) == 0) return i;
  }
  mParamGroups.push_back(group);
  return NParamGroups() - 1;
}

void IPluginBase::InitParamRange(int first, int last, int countStart, const char* nameFormat, double defaultValue,
                                 double min, double max, double step, const char* label, int flags,
                                 const char* group, const IParam::Shape& shape, int unit,
                                 IParam::DisplayFunc displayFunc) {
  for (int i = first; i <= last; ++i) {
    IParam* p = GetParam(i);
    if (!p) continue;
    GrowString name;
    // The format comes from the plug-in's own code and takes the one number.
    name.Printf(IParam::kMaxTextLength, nameFormat ? nameFormat : "%d", countStart + (i - first));
    p->ConfigureDouble(name.Get(), defaultValue, min, max, step, label, flags, group, shape, unit, displayFunc);
  }
}

void IPluginBase::CloneParams(int fromFirst, int fromLast, int toFirst, const char* searchText,
                              const char* replaceText, const char* newGroup) {
  for (int i = fromFirst; i <= fromLast; ++i) {
    IParam* from = GetParam(i);
    IParam* to = GetParam(toFirst + (i - fromFirst));
    // Self-copies are skipped, since ConfigureFrom on the same parameter would append its own
    // value texts again.
    if (!from || !to || from == to) continue;
    to->ConfigureFrom(*from, searchText, replaceText, newGroup);
    // ConfigureDouble reset the target to its default, so the source's current value is copied
    // afterwards.
    to->Set(from->Value());
  }
}

void IPluginBase::CopyParamValues(int fromFirst, int toFirst, int count) {
  for (int k = 0; k < count; ++k) {
    IParam* from = GetParam(fromFirst + k);
    IParam* to = GetParam(toFirst + k);
    // Set constrains the copied value to the target's own range and step.
    if (from && to) to->Set(from->Value());
  }
}

void IPluginBase::CopyParamGroupValues(const char* fromGroup, const char* toGroup) {
  std::vector<int> from, to;
  VisitParamGroup(fromGroup, [&](int idx, IParam&) { from.push_back(idx); });
  VisitParamGroup(toGroup, [&](int idx, IParam&) { to.push_back(idx); });
  // Pairs are made in the order VisitParamGroup yields them and stop at the end of the shorter
  // group.
  for (size_t k = 0; k < from.size() && k < to.size(); ++k) GetParam(to[k])->Set(GetParam(from[k])->Value());
}

}  // namespace fx
