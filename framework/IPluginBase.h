#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "GrowString.h"
#include "HostId.h"
#include "IParam.h"
#include "OwnedPtrList.h"
#include "PluginSetup.h"
#include "PresetSlot.h"
#include "StateChunk.h"
#include "StateLimits.h"
#include "WebViewEditorDelegate.h"

namespace fx {

// What every plug-in of the framework has whatever the host format: names, identifiers and version, what is
// known about the host, the state hooks through which the whole plug-in state goes into and out of a
// StateChunk (plain parameter values unless the plug-in overrides them), preset slots and ".fxp" files.
//
// Every operation that fails leaves the plug-in as it was: a state or preset read that cannot read all it
// needs applies nothing and fires no hook, and a preset slot is only renamed or refilled once its new state
// has been written in full.
class IPluginBase : public WebViewEditorDelegate {
 public:
  using ParamVisitor = std::function<void(int paramIdx, IParam& param)>;

  IPluginBase(int nParams, int nPresets);
  ~IPluginBase() override;

  // ---- State hooks ----
  // Appends the whole plug-in state. The default writes the plain parameter values.
  virtual bool WriteStateChunk(StateChunk& chunk);
  // Reads the state written by WriteStateChunk from startPos; returns the position behind it, or a value
  // below 1 when the data cannot be read, in which case nothing may have changed.
  virtual int ReadStateChunk(const StateChunk& chunk, int startPos);
  // Where the state that ReadStateChunk would read from startPos ends, without applying anything or firing
  // a hook: the position ReadStateChunk would return, or a negative value when it would refuse the data.
  // A binding that must refuse a state for what lies behind the plug-in's part asks this first, so the
  // refusal changes nothing. An override of ReadStateChunk overrides this alongside.
  virtual int StateChunkEnd(const StateChunk& chunk, int startPos);
  // How far chunk must reach before StateChunkEnd can measure the state from startPos, judged from the bytes
  // it holds there so far: a binding that reads the state from a host's stream reads up to this position,
  // asks again and stops once chunk reaches it or the stream ends, so it reads the state and nothing the
  // host keeps behind it. The default is the plain values' end. An override of StateChunkEnd overrides this
  // alongside.
  virtual int StateChunkNeeds(const StateChunk& chunk, int startPos);
  // Applies the state at the start of chunk that StateChunkEnd measured to end there. Should the reader
  // still stop elsewhere, what it applied is undone and false returned.
  bool ReadMeasuredStateChunk(const StateChunk& chunk, int end);
  // The current preset changed by a file import or a bank read.
  virtual void NotifyHostPresetChanged() {}
  virtual void HandlePresetsChanged() {}
  virtual void NotifyParamDetailsChanged() {}

  // ---- Plain parameter values: one little-endian double per parameter, in index order ----
  bool WriteParamValues(StateChunk& chunk);
  // Returns the position behind the values and announces every parameter with origin 2. When the data holds
  // fewer than one value per parameter, or a value no writer stores (not finite, outside its parameter's
  // range, or between the steps of a stepped parameter), nothing is changed, nothing announced, and -1
  // returned; a negative start position reads and announces nothing and is returned as it is.
  int ReadParamValues(const StateChunk& chunk, int startPos);
  // Where ReadParamValues would stop, with the same answers, reading and announcing nothing.
  int ParamValuesEnd(const StateChunk& chunk, int startPos) const;

  // Each parameter's default (constrained like every stored value); no hook.
  void DefaultParamValues();
  void DefaultParamValues(int first, int last);
  void DefaultParamValues(const char* group);
  // Each parameter from a random normalised value (rand() / 32768); no hook.
  void RandomiseParamValues();
  void RandomiseParamValues(int first, int last);
  void RandomiseParamValues(const char* group);
  // Index order; the range is cut to the parameters there are.
  void VisitParamRange(int first, int last, const ParamVisitor& visitor);
  void VisitParamGroup(const char* group, const ParamVisitor& visitor);
  void PrintParamValues();

  // ---- Preset slots ----
  // count times: the first uninitialised slot gets the current state and the name (default "Empty").
  void FillDefaultPresets(const char* name, int count);
  // Loads an initialised slot; an uninitialised one is named "user preset N" and stores the current state.
  bool RecallPreset(int index);
  bool RecallPresetByName(const char* name);
  // The slot's name, "" for an index outside the slots.
  const char* PresetNameAt(int index) const;
  // Stores the current state in the current slot and, for a non-empty name, renames it. False (slot kept)
  // when there is no current slot or the state cannot be written.
  bool RewriteCurrentPreset(const char* name);
  int CurrentPresetIdx() const { return mCurrentPreset.load(std::memory_order_relaxed); }
  int NPresets() const { return mPresets.GetSize(); }
  const PresetSlot* GetPresetSlot(int index) const { return mPresets.Get(index); }

  // Preset definitions from code. Each takes the first free slot and marks it initialised and named; with no
  // free slot nothing happens. MakePreset takes one value per parameter (int for boolean, integer and
  // enumeration parameters, double otherwise); MakePresetFromNamedParams count pairs (int index, value).
  void MakePreset(const char* name, ...);
  void MakePresetFromNamedParams(const char* name, int count, ...);
  void MakePresetFromChunk(const char* name, const StateChunk& chunk);
  void MakePresetFromBlob(const char* name, const char* base64, int size);
  void FillRemainingPresets();
  void PruneUninitialisedPresets();

  // ---- Preset files (".fxp" programs, ".fxb" banks); paths are UTF-8 ----
  // Written to an exclusive temporary file beside the target, which replaces the target only when every byte
  // is on disk and the target is a regular file or nothing (a folder, link, FIFO or device there is refused
  // without being opened); on failure the old file is left as it was (WriteFileReplacing).
  bool ExportProgramFile(const char* path);
  bool ImportProgramFile(const char* path);
  bool ExportBankFile(const char* path);
  bool ImportBankFile(const char* path);
  // The bytes of a program or bank file, and their in-memory import (what the file operations use).
  bool MakeProgramFileData(StateChunk& out);
  bool ImportProgramFileData(const uint8_t* data, int64_t size);
  bool MakeBankFileData(StateChunk& out);
  bool ImportBankFileData(const uint8_t* data, int64_t size);
  // All slots: per slot int32 name length, the name, an initialised byte and, when set, the slot's state.
  bool WriteAllPresets(StateChunk& chunk);
  int ReadAllPresets(const StateChunk& chunk, int startPos);
  // Source-code texts appended to a file.
  void DumpMakePreset(const char* path);
  void DumpMakePresetFromNamedParams(const char* path, const char* const* paramIdentifiers);
  void DumpMakePresetFromBlob(const char* path);

  // ---- Names, versions, host ----
  const char* PluginName() const { return mPluginName.Get(); }
  const char* ProductName() const { return mProductName.Get(); }
  const char* MakerName() const { return mMakerName.Get(); }
  int32_t UniqueId() const { return mUniqueId; }
  int32_t MakerId() const { return mMakerId; }
  // Packed, or major * 10000 + minor * 100 + patch when decimal.
  int32_t PluginVersion(bool decimal) const;
  int32_t HostVersion(bool decimal) const;
  void PluginVersionText(GrowString& out) const;
  void HostVersionText(GrowString& out) const;
  HostId GetHost() const { return mHost.load(std::memory_order_acquire); }
  const char* HostName() const { return mHostName.Get(); }
  PluginApi GetApi() const { return mApi; }
  const char* ApiName() const;
  static const char* ArchName() { return "x86-64"; }
  void BuildInfo(GrowString& out, const char* date, const char* time) const;
  const char* BundleId() const { return mBundleId.Get(); }
  const char* AppGroup() const { return mAppGroup.Get(); }
  bool HasUI() const { return mHasUI; }
  bool HostCanResize() const { return mHostResize; }
  bool UsesStateChunks() const { return mStateChunks; }

  // Parameter groups, as the VST 3 binding lists them (texts owned by the parameters).
  int NParamGroups() const { return int(mParamGroups.size()); }
  const char* ParamGroupAt(int index) const;
  // Adds the group unless it is empty or already listed; returns its index (-1 for an empty group).
  int AddParamGroup(const char* group);

  // ---- Parameter set-up helpers ----
  void InitParamRange(int first, int last, int countStart, const char* nameFormat, double defaultValue,
                      double min, double max, double step, const char* label = "", int flags = 0,
                      const char* group = "", const IParam::Shape& shape = IParam::ShapeLinear(),
                      int unit = IParam::kUnitCustom, IParam::DisplayFunc displayFunc = {});
  void CloneParams(int fromFirst, int fromLast, int toFirst, const char* searchText = "",
                   const char* replaceText = "", const char* newGroup = "");
  void CopyParamValues(int fromFirst, int toFirst, int count);
  void CopyParamGroupValues(const char* fromGroup, const char* toGroup);

 protected:
  // The first slot not yet initialised, or null.
  PresetSlot* FirstFreePreset();
  // Writes the current state into a scratch chunk and, only when that succeeds, hands it to the slot.
  bool StoreCurrentState(PresetSlot& slot);

  std::atomic<int32_t> mCurrentPreset{0};
  bool mStateChunks = false;
  GrowString mPluginName;
  GrowString mProductName;
  GrowString mMakerName;
  int32_t mUniqueId = 0;
  int32_t mMakerId = 0;
  int32_t mVersion = 0;
  // Written on the user-interface thread when the host becomes known, read on the audio thread.
  std::atomic<int32_t> mHostVersion{0};
  std::atomic<HostId> mHost{kHostUninit};
  GrowString mHostName;
  PluginApi mApi = kApiVST3;
  GrowString mBundleId;
  GrowString mAppGroup;
  bool mHasUI = false;
  bool mHostResize = false;
  OwnedPtrList<PresetSlot> mPresets;
  std::vector<const char*> mParamGroups;

 private:
  // Applies the plain values of a program file's parameter form.
  void SetParamsFromFloats(const uint8_t* bigEndianFloats, int count);
};

}  // namespace fx
