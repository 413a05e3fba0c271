#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <aax/AAX_AtomicQueue.h>
#include <aax/AAX_Collection.h>
#include <aax/AAX_EffectParameters.h>

#include "IFxAAXRenderFields.h"

namespace fx {

// A synchronized parameter's value as it was at one coefficient generation. The identifier belongs to the
// parameter; the pair is made and freed on the host thread only.
struct SyncedParamValue {
  const char* mId;
  double mNormalized;
};

// The values generated for one state number, on their way to the render call.
struct NumberedStateList {
  int64_t mStateNumber = 0;
  std::vector<SyncedParamValue*> mValues;
};

// The synchronized values one render call receives; lives on the render thread's stack.
class SyncedParamChangeList {
 public:
  static constexpr int64_t sCap = 128;
  // Appends while there is room; the caller keeps what did not fit. True when it was taken.
  bool Append(SyncedParamValue* value);
  int64_t Size() const { return mSize; }
  SyncedParamValue* At(int64_t i) const { return mItems[i]; }
  void Clear() { mSize = 0; }

 private:
  SyncedParamValue* mItems[sCap] = {};
  int64_t mSize = 0;
};

// The binding's layer over the library's effect parameters: the render record's private data that leads
// the static render callback to its instance, a state number posted with every coefficient generation,
// and the hand-over of synchronized parameter values that reach the render call exactly at the state
// number they were generated with. Everything the hand-over allocates is made and freed on the host
// thread; the render side only moves pointers through the queues.
class AAX_CIFxParameters : public AAX_CEffectParameters {
 public:
  static constexpr size_t kSynchronizedParameterQueueSize = 32;
  static constexpr size_t kStateQueueSize = 256;
  static constexpr size_t kUsedValuesQueueSize = 512;

  AAX_CIFxParameters();
  ~AAX_CIFxParameters() override;

  // Host thread. Adds the parameter to those handed to the render call by state number.
  void RegisterSyncedParameter(AAX_IParameter& parameter);

  // ---- Hooks (host thread) ----
  virtual AAX_Result NoteHostValueChange(const char* id, double normalizedValue, AAX_EUpdateSource source);
  AAX_Result PostStateNumber();
  AAX_Result InitFieldData(AAX_CFieldIndex fieldIndex, void* data, uint32_t dataSize);
  AAX_Result OnHostTimer();
  // Render thread: once per instance and render call. Does nothing here.
  virtual void Render(IFxAAXRenderFields* fields, const SyncedParamChangeList& changes, int64_t count) {}

  // The library's hooks, each a checked boundary towards the host.
  AAX_Result UpdateParameterNormalizedValue(const char* id, double value, AAX_EUpdateSource source) override {
    return AAX_GuardedCall([&] { return NoteHostValueChange(id, value, source); });
  }
  AAX_Result GenerateCoefficients() override {
    return AAX_GuardedCall([&] { return PostStateNumber(); });
  }
  AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t size) override {
    return AAX_GuardedCall([&] { return InitFieldData(field, data, size); });
  }
  AAX_Result TimerWakeup() override {
    return AAX_GuardedCall([&] { return OnHostTimer(); });
  }

  // The description of one component (the render callback, fields and properties).
  static AAX_Result DescribeComponent(AAX_IEffectDescriptor& effect, const IFxAAXComponentSetup& setupInfo);
  // The native render callback.
  static void RenderInstances(void* const inInstancesBegin[], const void* inInstancesEnd);
  // Render thread: every queued list due at state number n, oldest first, into list.
  static void GatherChangesUpToState(AAX_CIFxParameters& object, SyncedParamChangeList& list, int64_t n);
  // Host thread: frees what the render side has finished with.
  void ReleaseUsedChanges();

  const std::set<std::string>& SynchronizedParameters() const { return mSynchronizedParameters; }

 private:
  std::set<std::string> mSynchronizedParameters;
  int64_t mStateCounter = 0;
  std::set<AAX_IParameter*> mDirtyParameters;
  AAX_CAtomicQueue<NumberedStateList, kStateQueueSize> mNumberedStates;   // host -> render
  AAX_CAtomicQueue<NumberedStateList, kStateQueueSize> mCleanup;          // render -> host
  AAX_CAtomicQueue<SyncedParamValue, kUsedValuesQueueSize> mUsedValues;   // render -> host
};

}  // namespace fx
