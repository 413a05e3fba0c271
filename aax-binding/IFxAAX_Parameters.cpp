// The effect-parameters layer of the binding. Assertion reports name this unit "IFxAAX_Parameters".
#include <cstring>

#include <aax/AAX_Assert.h>

#include "AAX_CIFxParameters.h"

namespace fx {

namespace {
constexpr const char* kUnit = "IFxAAX_Parameters";
constexpr const char* kHeaderUnit = "AAX_CIFxParameters.h";

// Accepts null. It frees the list and every value it still holds. Values already moved to a change
// list were set to null, and deleting null does nothing.
void FreeList(NumberedStateList* list) {
  if (!list) return;
  for (SyncedParamValue* v : list->mValues) delete v;
  delete list;
}
}  // namespace

// Refuses a value once sCap items are held, rather than writing past mItems. A refused value stays
// with the caller.
bool SyncedParamChangeList::Append(SyncedParamValue* value) {
  AAX_ASSERT_AT(kHeaderUnit, 181, sCap > mSize);
  if (mSize >= sCap) return false;
  mItems[mSize++] = value;
  return true;
}

AAX_CIFxParameters::AAX_CIFxParameters() = default;

// Frees in two steps: first the lists and values the render side handed back, then the lists still
// queued.
AAX_CIFxParameters::~AAX_CIFxParameters() {
  ReleaseUsedChanges();
  // Lists the render side never took.
  while (NumberedStateList* list = mNumberedStates.Pop()) FreeList(list);
}

// The assertion checks that the synchronized set never grows beyond
// kSynchronizedParameterQueueSize.
void AAX_CIFxParameters::RegisterSyncedParameter(AAX_IParameter& inParameter) {
  AAX_ASSERT_AT(kUnit, 41, inParameter.Automatable());
  mSynchronizedParameters.insert(inParameter.Identifier());
  AAX_ASSERT_AT(kUnit, 42, kSynchronizedParameterQueueSize >= mSynchronizedParameters.size());
}

// A value is marked dirty only after the base update succeeds and only for a registered
// synchronized parameter. PostStateNumber then collects it.
AAX_Result AAX_CIFxParameters::NoteHostValueChange(const char* id, double normalizedValue, AAX_EUpdateSource source) {
  const AAX_Result result = AAX_CEffectParameters::UpdateParameterNormalizedValue(id, normalizedValue, source);
  if (result != AAX_SUCCESS) return result;
  if (AAX_IParameter* p = mParameterManager.GetParameterByID(id)) {
    if (mSynchronizedParameters.count(p->Identifier())) mDirtyParameters.insert(p);
  }
  return result;
}

// Runs only after base coefficient generation succeeds. It tags the dirty values with the
// counter's current number and queues them for the render side, then posts that number to field
// 25. For example, with the counter at 7, the list is tagged 7, the counter becomes 8, and a
// render at state 7 applies it.
AAX_Result AAX_CIFxParameters::PostStateNumber() {
  const AAX_Result base = AAX_CEffectParameters::GenerateCoefficients();
  if (base != AAX_SUCCESS) return base;
  const int64_t n = mStateCounter;
  // The counter wraps as a signed number; done unsigned so the wrap is defined.
  mStateCounter = int64_t(uint64_t(mStateCounter) + 1u);

  // The list owns its values and goes to the queue; an empty list is deleted because render would
  // have nothing to apply.
  auto* numberedStateList = new NumberedStateList{n, {}};
  while (!mDirtyParameters.empty()) {
    AAX_IParameter* p = *mDirtyParameters.begin();
    mDirtyParameters.erase(mDirtyParameters.begin());
    numberedStateList->mValues.push_back(new SyncedParamValue{p->Identifier(), p->GetNormalizedValue()});
  }
  if (numberedStateList->mValues.empty()) {
    delete numberedStateList;
  } else {
    const AAX_IContainer::EStatus pushResult = mNumberedStates.Push(numberedStateList);
    AAX_ASSERT_AT(kUnit, 85, AAX_IContainer::eStatus_Success == pushResult);
    // If the queue is full, the list is freed here on this thread and its values are never
    // applied.
    if (pushResult != AAX_IContainer::eStatus_Success) FreeList(numberedStateList);
  }
  // With no controller, the list is already queued but its number is not posted.
  if (!mController) return AAX_ERROR_NULL_OBJECT;
  return mController->PostPacket(IFxAAXRenderFields::kStateNumber, &n, sizeof n);
}

// Only field 23 is handled here. If the size does not match, the field is zeroed with no pointer
// stored, so RenderInstances skips that instance.
AAX_Result AAX_CIFxParameters::InitFieldData(AAX_CFieldIndex fieldIndex, void* data, uint32_t iDataSize) {
  if (fieldIndex != IFxAAXRenderFields::kPrivateData) return AAX_CEffectParameters::ResetFieldData(fieldIndex, data, iDataSize);
  AAX_ASSERT_AT(kUnit, 98, iDataSize == sizeof(AAX_SIFxPrivateData));
  if (data && iDataSize > 0) std::memset(data, 0, iDataSize);
  if (data && iDataSize == sizeof(AAX_SIFxPrivateData)) static_cast<AAX_SIFxPrivateData*>(data)->mInstance = this;
  return AAX_SUCCESS;
}

// Frees, on the timer thread, what render handed back, then runs the base wake-up.
AAX_Result AAX_CIFxParameters::OnHostTimer() {
  ReleaseUsedChanges();
  return AAX_CEffectParameters::TimerWakeup();
}

void AAX_CIFxParameters::ReleaseUsedChanges() {
  while (NumberedStateList* list = mCleanup.Pop()) FreeList(list);
  while (SyncedParamValue* value = mUsedValues.Pop()) delete value;
}

// Pops queued lists in order while they are due. For example, n = 5 takes lists 3 and 5 and stops
// at 6. Up to kStateQueueSize lists are kept in a stack array without allocation; any beyond that
// go unapplied to mCleanup.
void AAX_CIFxParameters::GatherChangesUpToState(AAX_CIFxParameters& object, SyncedParamChangeList& list, int64_t n) {
  list.Clear();
  NumberedStateList* due[kStateQueueSize];
  size_t nDue = 0;
  while (NumberedStateList* numberedStateList = object.mNumberedStates.Peek()) {
    const int64_t s = numberedStateList->mStateNumber;
    // The second test treats a list numbered 65536 or more as earlier than an n below -65535, as
    // happens after the counter wraps.
    const bool isDue = s <= n || (n < -65535 && s >= 65536);
    if (!isDue) break;
    NumberedStateList* poppedPair = object.mNumberedStates.Pop();
    AAX_ASSERT_AT(kUnit, 275, poppedPair == numberedStateList);
    if (!poppedPair) break;
    const bool pushed = nDue < kStateQueueSize;
    const AAX_IContainer::EStatus pushResult = pushed ? AAX_IContainer::eStatus_Success : AAX_IContainer::eStatus_Overflow;
    AAX_ASSERT_AT(kUnit, 277, AAX_IContainer::eStatus_Success == pushResult);
    if (pushed) {
      due[nDue++] = poppedPair;
    } else if (object.mCleanup.Push(poppedPair) != AAX_IContainer::eStatus_Success) {
      break;  // cannot happen with queues of equal size; never free on this thread
    }
  }
  // Values move into the change list as pointers. Each emptied entry goes to mCleanup so it is
  // freed on the timer, never on the render thread.
  for (size_t i = 0; i < nDue; ++i) {
    NumberedStateList* inOther = due[i];
    const int64_t mSize = list.Size();
    constexpr int64_t sCap = SyncedParamChangeList::sCap;
    AAX_ASSERT_AT(kHeaderUnit, 199, sCap >= mSize + (int64_t)inOther->mValues.size());
    for (SyncedParamValue*& value : inOther->mValues) {
      // What fits moves to the list; what does not stays in the entry and is freed with it.
      if (list.Append(value)) value = nullptr;
    }
    object.mCleanup.Push(inOther);
  }
}

// For each render record, the instance is reached through field 23. The lists due at the posted
// state number are gathered, with 0 used if the field is missing. Render then runs with them, and
// every applied value is handed back through mUsedValues to be freed off this thread.
void AAX_CIFxParameters::RenderInstances(void* const inInstancesBegin[], const void* inInstancesEnd) {
  if (!inInstancesBegin) return;
  for (void* const* walk = inInstancesBegin; walk < static_cast<void* const*>(inInstancesEnd); ++walk) {
    auto* fields = static_cast<IFxAAXRenderFields*>(*walk);
    if (!fields || !fields->mPrivateData) continue;
    AAX_CIFxParameters* object = fields->mPrivateData->mInstance;
    if (!object) continue;
    try {
      SyncedParamChangeList list;
      const int64_t stateNumber = fields->mStateNumber ? *fields->mStateNumber : 0;
      GatherChangesUpToState(*object, list, stateNumber);
      object->Render(fields, list, list.Size());
      for (int64_t i = 0; i < list.Size(); ++i) {
        const AAX_IContainer::EStatus pushResult = object->mUsedValues.Push(list.At(i));
        AAX_ASSERT_AT(kUnit, 249, AAX_IContainer::eStatus_Success == pushResult);
      }
    } catch (...) {
      // Nothing may unwind into the host's render thread; this instance's block is lost.
    }
  }
}

}  // namespace fx
