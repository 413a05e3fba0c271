/*
 * Holds a plug-in's parameters, the packets computed from them and the host-facing parameter
 * object. The parameter manager owns each parameter and hands it the automation delegate. The
 * packet dispatcher keeps a procedure and dirty flag per parameter identifier and posts fresh
 * packet data through the controller. AAX_CEffectParameters connects both to the controller in
 * Initialize, answers host queries by identifier lookup, marks packets dirty when a value is
 * updated and flushes them in GenerateCoefficients.
 */
#include "aax/AAX_EffectParameters.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// Constructions minus destructions of effect-parameter and GUI objects; the module is unloadable
// only at zero.
std::atomic<int32_t> gLiveObjects{0};

// Truncates to size - 1 characters and always terminates; a null source copies nothing. With size
// 4, "Gain" becomes "Gai". A null buffer or a size of zero or less writes nothing and reports a
// null argument.
AAX_Result CopyText(const char* from, char* to, int32_t size) {
  if (!to || size <= 0) return AAX_ERROR_NULL_ARGUMENT;
  const size_t n = std::min(std::strlen(from ? from : ""), size_t(size - 1));
  if (n > 0) std::memcpy(to, from, n);
  to[n] = '\0';
  return AAX_SUCCESS;
}

}  // namespace

// ---- Parameter manager ----

void AAX_CParameterManager::Initialize(AAX_IAutomationDelegate* delegate) {
  // Reapplying to parameters already added means the delegate reaches every parameter whether it
  // was added before or after Initialize; Initialize(nullptr) detaches all of them.
  mDelegate = delegate;
  for (auto& p : mParameters) p->SetAutomationDelegate(delegate);
}

// The manager takes ownership and deletes the parameter with itself; a null pointer is ignored.
void AAX_CParameterManager::AddParameter(AAX_IParameter* parameter) {
  if (!parameter) return;
  std::unique_ptr<AAX_IParameter> owned(parameter);
  owned->SetAutomationDelegate(mDelegate);
  mParameters.push_back(std::move(owned));
}

AAX_IParameter* AAX_CParameterManager::GetParameter(int32_t index) const {
  // Negative and past-the-end indices both give nullptr rather than touching the vector.
  if (index < 0 || index >= NumParameters()) return nullptr;
  return mParameters[size_t(index)].get();
}

// Linear search in insertion order, so when two parameters share an identifier the first one added
// always wins; a null identifier finds nothing.
AAX_IParameter* AAX_CParameterManager::GetParameterByID(const char* identifier) const {
  if (!identifier) return nullptr;
  for (auto& p : mParameters) {
    if (std::strcmp(p->Identifier(), identifier) == 0) return p.get();
  }
  return nullptr;
}

// ---- Packet dispatcher ----

void AAX_CPacketDispatcher::RegisterPacket(const char* parameterId, AAX_CFieldIndex field, PacketProc proc,
                                           void* context) {
  // A packet with no identifier or no procedure is dropped silently. A new packet starts dirty, so
  // the next Dispatch computes it once even if its parameter never changes.
  if (!parameterId || !proc) return;
  mPackets.emplace(parameterId, Packet{field, proc, context, true});
}

// An identifier with no registered packet is not an error: nothing changes and success is
// returned.
AAX_Result AAX_CPacketDispatcher::SetDirty(const char* parameterId, bool dirty) {
  if (!parameterId) return AAX_ERROR_NULL_ARGUMENT;
  auto range = mPackets.equal_range(parameterId);
  for (auto it = range.first; it != range.second; ++it) it->second.dirty = dirty;
  return AAX_SUCCESS;
}

// Each dirty packet is computed into fresh bytes and posted to its field. A packet whose procedure
// or post fails stays dirty and is tried again on the next call. With no controller, a successful
// procedure alone clears the flag.
AAX_Result AAX_CPacketDispatcher::Dispatch() {
  AAX_Result result = AAX_SUCCESS;
  for (auto& [id, packet] : mPackets) {
    if (!packet.dirty) continue;
    std::vector<uint8_t> data;
    AAX_Result r = packet.proc(packet.context, id.c_str(), data);
    if (r == AAX_SUCCESS && mController)
      r = mController->PostPacket(packet.field, data.data(), uint32_t(data.size()));
    if (r == AAX_SUCCESS) packet.dirty = false;
    // The first failure is kept and later ones do not overwrite it, but every remaining packet is
    // still processed; if packet A fails with X and packet B with Y, X is returned.
    if (result == AAX_SUCCESS) result = r;
  }
  return result;
}

// ---- Effect parameters ----

AAX_CEffectParameters::AAX_CEffectParameters() { CountObject(1); }

AAX_CEffectParameters::~AAX_CEffectParameters() { CountObject(-1); }

int32_t AAX_CEffectParameters::LiveObjects() { return gLiveObjects.load(); }

void AAX_CEffectParameters::CountObject(int32_t delta) { gLiveObjects.fetch_add(delta); }

// A null controller is rejected before any state changes. The delegate and controller are handed
// out before EffectInit so parameters and packets it adds are wired up at once.
AAX_Result AAX_CEffectParameters::Initialize(AAX_IController* controller) {
  return AAX_GuardedCall([&]() -> AAX_Result {
    if (!controller) return AAX_ERROR_NULL_ARGUMENT;
    mController = controller;
    mParameterManager.Initialize(controller->GetAutomationDelegate());
    mPacketDispatcher.Initialize(controller);
    return EffectInit();
  });
}

// Passing nullptr detaches the delegate from every parameter and stops the dispatcher from
// posting.
AAX_Result AAX_CEffectParameters::Uninitialize() {
  mParameterManager.Initialize(nullptr);
  mPacketDispatcher.Initialize(nullptr);
  mController = nullptr;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfParameters(int32_t* count) const {
  if (!count) return AAX_ERROR_NULL_ARGUMENT;
  *count = mParameterManager.NumParameters();
  return AAX_SUCCESS;
}

// Index lookup reports an unknown parameter for any index outside 0 to count - 1.
AAX_Result AAX_CEffectParameters::GetParameterIDFromIndex(int32_t index, char* id, int32_t size) const {
  const AAX_IParameter* p = mParameterManager.GetParameter(index);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  return CopyText(p->Identifier(), id, size);
}

AAX_Result AAX_CEffectParameters::GetParameterName(const char* id, char* name, int32_t size) const {
  const AAX_IParameter* p = mParameterManager.GetParameterByID(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  return CopyText(p->Name(), name, size);
}

// Each getter checks the identifier before the output pointer, so an unknown identifier reports an
// invalid parameter even when the output is null.
AAX_Result AAX_CEffectParameters::GetParameterNumberOfSteps(const char* id, int32_t* steps) const {
  const AAX_IParameter* p = mParameterManager.GetParameterByID(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  if (!steps) return AAX_ERROR_NULL_ARGUMENT;
  *steps = p->GetNumberOfSteps();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterType(const char* id, AAX_EParameterType* type) const {
  const AAX_IParameter* p = mParameterManager.GetParameterByID(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  if (!type) return AAX_ERROR_NULL_ARGUMENT;
  *type = p->GetType();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterIsAutomatable(const char* id, bool* automatable) const {
  const AAX_IParameter* p = mParameterManager.GetParameterByID(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  if (!automatable) return AAX_ERROR_NULL_ARGUMENT;
  *automatable = p->Automatable();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterNormalizedValue(const char* id, double* value) const {
  const AAX_IParameter* p = mParameterManager.GetParameterByID(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  if (!value) return AAX_ERROR_NULL_ARGUMENT;
  *value = p->GetNormalizedValue();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterDefaultNormalizedValue(const char* id, double* value) const {
  const AAX_IParameter* p = mParameterManager.GetParameterByID(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  if (!value) return AAX_ERROR_NULL_ARGUMENT;
  *value = p->GetNormalizedDefaultValue();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetParameterValueString(const char* id, char* text, int32_t size) const {
  return AAX_GuardedCall([&]() -> AAX_Result {
    const AAX_IParameter* p = mParameterManager.GetParameterByID(id);
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    std::string s;
    // A parameter that cannot render its value reports a conversion error and leaves the buffer
    // untouched.
    if (!p->GetValueString(&s)) return AAX_ERROR_INVALID_STRING_CONVERSION;
    return CopyText(s.c_str(), text, size);
  });
}

AAX_Result AAX_CEffectParameters::GetMasterBypassParameter(char* id, int32_t size) const {
  // Names the bypass identifier only when such a parameter was added; otherwise an empty string is
  // written.
  return CopyText(mParameterManager.GetParameterByID(kMasterBypassID) ? kMasterBypassID : "", id, size);
}

// Unlike SetParameterNormalizedValue, this path also marks the parameter's packets dirty and
// counts a change; the update source is not used. An unknown identifier changes nothing.
AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(const char* id, double value, AAX_EUpdateSource) {
  AAX_IParameter* p = mParameterManager.GetParameterByID(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  p->UpdateNormalizedValue(value);
  const AAX_Result r = mPacketDispatcher.SetDirty(id);
  CountPlugInChange();
  return r;
}

AAX_Result AAX_CEffectParameters::GenerateCoefficients() {
  return AAX_GuardedCall([&] { return mPacketDispatcher.Dispatch(); });
}

AAX_Result AAX_CEffectParameters::ResetFieldData(AAX_CFieldIndex, void* data, uint32_t dataSize) {
  // The whole block is zeroed whatever the field index.
  if (data && dataSize > 0) std::memset(data, 0, dataSize);
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChanges(int32_t* changes) const {
  if (!changes) return AAX_ERROR_NULL_ARGUMENT;
  *changes = mNumPlugInChanges.load(std::memory_order_relaxed);
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetNumberOfChunks(int32_t* count) const {
  if (!count) return AAX_ERROR_NULL_ARGUMENT;
  *count = 1;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) {
  if (!chunkId) return AAX_ERROR_NULL_ARGUMENT;
  // Only index 0 names a chunk; any other index gets an ID of 0 and an error.
  if (index != 0) {
    *chunkId = 0;
    return AAX_ERROR_INVALID_CHUNK_INDEX;
  }
  *chunkId = kControlsChunkID;
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID, uint32_t* size) {
  // The size is set to 0 before the error so callers never read an unset value.
  if (size) *size = 0;
  return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID, AAX_SPlugInChunk*) { return AAX_ERROR_INVALID_CHUNK_ID; }

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID, const AAX_SPlugInChunk*) {
  return AAX_ERROR_INVALID_CHUNK_ID;
}

AAX_Result AAX_CEffectParameters::CompareActiveChunk(const AAX_SPlugInChunk*, bool* isEqual) {
  // Any chunk compares equal, including a null one.
  if (isEqual) *isEqual = true;
  return AAX_SUCCESS;
}

// Only the parameter's value changes; no packet is marked dirty and no change is counted.
AAX_Result AAX_CEffectParameters::SetParameterNormalizedValue(const char* id, double value) {
  AAX_IParameter* p = mParameterManager.GetParameterByID(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  p->SetNormalizedValue(value);
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::TouchParameter(const char* id) {
  AAX_IParameter* p = mParameterManager.GetParameterByID(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  p->Touch();
  return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::ReleaseParameter(const char* id) {
  AAX_IParameter* p = mParameterManager.GetParameterByID(id);
  if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
  p->Release();
  return AAX_SUCCESS;
}
