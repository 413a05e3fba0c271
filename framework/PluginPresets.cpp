// Preset slots of the plug-in base: recall, rewrite and the preset definitions made from code.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Base64.h"
#include "IPluginBase.h"

namespace fx {

PresetSlot* IPluginBase::FirstFreePreset() {
  for (int i = 0; i < mPresets.GetSize(); ++i) {
    PresetSlot* slot = mPresets.Get(i);
    if (slot && !slot->initialised) return slot;
  }
  return nullptr;
}

bool IPluginBase::StoreCurrentState(PresetSlot& slot) {
  StateChunk fresh;
  if (!WriteStateChunk(fresh)) return false;
  slot.state.Swap(fresh);
  return true;
}

void IPluginBase::FillDefaultPresets(const char* name, int count) {
  for (int pass = 0; pass < count; ++pass) {
    PresetSlot* slot = FirstFreePreset();
    if (!slot) return;
    if (!StoreCurrentState(*slot)) continue;
    slot->initialised = true;
    slot->SetName(name ? name : "Empty");
  }
}

bool IPluginBase::RecallPreset(int index) {
  PresetSlot* slot = mPresets.Get(index);
  if (!slot) return false;
  if (slot->initialised) {
    if (ReadStateChunk(slot->state, 0) < 1) return false;
  } else {
    int users = 0;
    for (int i = 0; i < mPresets.GetSize(); ++i) {
      const PresetSlot* s = mPresets.Get(i);
      if (s && std::strstr(s->name, "user preset")) ++users;
    }
    // The slot is named and marked only once its state is in, so a failed write leaves it free.
    if (!StoreCurrentState(*slot)) return false;
    char name[PresetSlot::kMaxName + 1];
    std::snprintf(name, sizeof(name), "%s %d", "user preset", users + 1);
    slot->SetName(name);
    slot->initialised = true;
  }
  mCurrentPreset.store(index, std::memory_order_relaxed);
  HandlePresetsChanged();
  OnStateRestored();
  return true;
}

bool IPluginBase::RecallPresetByName(const char* name) {
  if (!name || name[0] == '\0') return false;
  for (int i = 0; i < mPresets.GetSize(); ++i) {
    const PresetSlot* slot = mPresets.Get(i);
    if (slot && std::strcmp(slot->name, name) == 0) return RecallPreset(i);
  }
  return false;
}

const char* IPluginBase::PresetNameAt(int index) const {
  const PresetSlot* slot = mPresets.Get(index);
  return slot ? slot->name : "";
}

bool IPluginBase::RewriteCurrentPreset(const char* name) {
  PresetSlot* slot = mPresets.Get(CurrentPresetIdx());
  if (!slot) return false;
  if (!StoreCurrentState(*slot)) return false;
  if (name && name[0] != '\0') slot->SetName(name);
  return true;
}

namespace {

// The variable arguments of the preset makers carry an int for boolean, integer and enumeration parameters
// and a double for the others, as the plug-in's code writes its literal values.
double ReadTypedValue(const IParam& p, va_list& args) {
  const int kind = p.GetKind();
  if (kind == IParam::kTypeBool || kind == IParam::kTypeInt || kind == IParam::kTypeEnum) return double(va_arg(args, int));
  return va_arg(args, double);
}

// Marks a parameter not named by any pair; no configured value can be this, so it cannot be confused.
constexpr double kUnsetMarker = 9.999e-8;

}  // namespace

void IPluginBase::MakePreset(const char* name, ...) {
  PresetSlot* slot = FirstFreePreset();
  if (!slot) return;
  StateChunk state;
  va_list args;
  va_start(args, name);
  for (int i = 0; i < NParams(); ++i) state.Put(ReadTypedValue(*GetParam(i), args));
  va_end(args);
  if (state.Size() != NParams() * 8) return;
  slot->state.Swap(state);
  slot->initialised = true;
  slot->SetName(name);
}

void IPluginBase::MakePresetFromNamedParams(const char* name, int count, ...) {
  PresetSlot* slot = FirstFreePreset();
  if (!slot) return;
  std::vector<double> values(size_t(NParams()), kUnsetMarker);
  va_list args;
  va_start(args, count);
  for (int k = 0; k < count; ++k) {
    const int idx = va_arg(args, int);
    const IParam* p = GetParam(idx);
    // Without the parameter the type of its value is unknown, so the rest of the list cannot be read.
    if (!p) break;
    values[size_t(idx)] = ReadTypedValue(*p, args);
  }
  va_end(args);
  StateChunk state;
  for (int i = 0; i < NParams(); ++i) {
    if (values[size_t(i)] == kUnsetMarker) values[size_t(i)] = GetParam(i)->Value();
    state.Put(values[size_t(i)]);
  }
  if (state.Size() != NParams() * 8) return;
  slot->state.Swap(state);
  slot->initialised = true;
  slot->SetName(name);
}

void IPluginBase::MakePresetFromChunk(const char* name, const StateChunk& chunk) {
  PresetSlot* slot = FirstFreePreset();
  if (!slot) return;
  StateChunk copy;
  if (!copy.PutBytes(chunk.Data(), chunk.Size())) return;
  slot->state.Swap(copy);
  slot->initialised = true;
  slot->SetName(name);
}

void IPluginBase::MakePresetFromBlob(const char* name, const char* base64, int size) {
  PresetSlot* slot = FirstFreePreset();
  if (!slot || size < 0) return;
  StateChunk state;
  if (!state.Resize(size)) return;
  if (size > 0) {
    std::memset(state.Data(), 0, size_t(size));
    if (base64) DecodeBase64(base64, state.Data(), size);
  }
  slot->state.Swap(state);
  slot->initialised = true;
  slot->SetName(name);
}

void IPluginBase::FillRemainingPresets() {
  for (int i = 0; i < mPresets.GetSize(); ++i) {
    PresetSlot* slot = mPresets.Get(i);
    if (!slot || slot->initialised) continue;
    if (!StoreCurrentState(*slot)) continue;
    slot->initialised = true;
    slot->SetName("Empty");
  }
}

void IPluginBase::PruneUninitialisedPresets() {
  const int n = mPresets.GetSize();
  std::vector<PresetSlot*> all;
  for (int i = 0; i < n; ++i) all.push_back(mPresets.Get(i));
  // Detach every slot, then keep the initialised ones in their order and delete the others.
  mPresets.Clear(false);
  for (PresetSlot* slot : all) {
    if (slot && slot->initialised && mPresets.Add(slot)) continue;
    delete slot;
  }
  const int current = CurrentPresetIdx();
  if (current >= mPresets.GetSize()) mCurrentPreset.store(0, std::memory_order_relaxed);
}

}  // namespace fx
