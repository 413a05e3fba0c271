/*
 * Hosts one plug-in instance. Create finds the effect's creation procedure, reads the stem formats
 * from the component's render-callback property map, then makes the parameters and initialises
 * them with the instance as controller. After that, BuildRecord fills a 32-slot pointer array,
 * indexed by field index, with pointers to storage the instance owns. Render points the channel
 * arrays at the caller's buffers, sets the block length and calls the render callback with that
 * array. PostPacket stores a value in an atomic that each render call copies into the data-in port
 * slot, carrying state from the main thread to the render thread.
 */
#include <aaxhost/Instance.h>

#include <cstdio>
#include <cstring>

#include <aax/AAX_Transport.h>

namespace aaxhost {

// ---- Transport ----

AAX_Result TransportState::GetCurrentTempo(double* bpm) const {
  if (!bpm) return AAX_ERROR_NULL_ARGUMENT;
  *bpm = tempo;
  return AAX_SUCCESS;
}
AAX_Result TransportState::IsTransportPlaying(bool* p) const {
  if (!p) return AAX_ERROR_NULL_ARGUMENT;
  *p = playing;
  return AAX_SUCCESS;
}
AAX_Result TransportState::GetCurrentMeter(int32_t* num, int32_t* den) const {
  if (!num || !den) return AAX_ERROR_NULL_ARGUMENT;
  *num = numerator;
  *den = denominator;
  return AAX_SUCCESS;
}
AAX_Result TransportState::GetCurrentTickPosition(int64_t* ticks) const {
  // Ticks are recomputed from the sample location each time: at 44100 Hz and 120 bpm, sample 44100
  // is two quarter notes, so the result is 2 × kAAX_TicksPerQuarterNote, truncated toward zero.
  if (!ticks) return AAX_ERROR_NULL_ARGUMENT;
  *ticks = int64_t(double(sampleLocation) / sampleRate * tempo / 60.0 * double(kAAX_TicksPerQuarterNote));
  return AAX_SUCCESS;
}
AAX_Result TransportState::GetCurrentNativeSampleLocation(int64_t* location) const {
  if (!location) return AAX_ERROR_NULL_ARGUMENT;
  *location = sampleLocation;
  return AAX_SUCCESS;
}
AAX_Result TransportState::GetCurrentLoopPosition(bool* l, int64_t* start, int64_t* end) const {
  if (!l || !start || !end) return AAX_ERROR_NULL_ARGUMENT;
  *l = looping;
  *start = loopStart;
  *end = loopEnd;
  return AAX_SUCCESS;
}

// ---- Instance ----

std::unique_ptr<Instance> Instance::Create(const EffectRecord& effect, int componentIndex, double sampleRate,
                                           std::string* error) {
  // The index counts added components only, not every component the effect made.
  if (componentIndex < 0 || componentIndex >= int(effect.components.size())) {
    if (error) *error = "no component " + std::to_string(componentIndex);
    return nullptr;
  }
  // The parameters procedure is required here; the GUI procedure is looked up only by CreateGUI.
  auto proc = effect.procs.find(kAAX_ProcPtrID_Create_EffectParameters);
  if (proc == effect.procs.end()) {
    if (error) *error = "no effect-parameters procedure";
    return nullptr;
  }
  std::unique_ptr<Instance> inst(new Instance());
  inst->mEffect = &effect;
  inst->mComponent = effect.components[size_t(componentIndex)];
  inst->mSampleRate = sampleRate;
  inst->mTransport.sampleRate = sampleRate;
  // A format missing from the map, or a component without a map, gives AAX_eStemFormat_None.
  inst->mInputStem = inst->mComponent->Property(AAX_eProperty_InputStemFormat, AAX_eStemFormat_None);
  inst->mOutputStem = inst->mComponent->Property(AAX_eProperty_OutputStemFormat, AAX_eStemFormat_None);
  // Procedures are stored untyped, so the pointer is cast back to the creation signature its
  // identifier stands for.
  inst->mParams = reinterpret_cast<AAX_CEffectParametersCreateProc>(proc->second)();
  if (!inst->mParams) {
    if (error) *error = "the effect-parameters procedure made nothing";
    return nullptr;
  }
  // When Initialize fails, inst is destroyed on return and its destructor's Close still runs
  // Uninitialize and Destroy on the parameters.
  const AAX_Result r = inst->mParams->Initialize(inst.get());
  if (r != AAX_SUCCESS) {
    if (error) *error = "Initialize failed with " + std::to_string(r);
    return nullptr;
  }
  // This runs after Initialize because building the record calls ResetFieldData on the parameters.
  if (!inst->BuildRecord(error)) return nullptr;
  return inst;
}

Instance::~Instance() { Close(); }

// The GUI goes first because it was initialised with the parameters; its error takes precedence
// over Uninitialize's. Destroy runs whatever the results, and a second call does nothing because
// both pointers are cleared.
AAX_Result Instance::Close() {
  AAX_Result r = DestroyGUI();
  if (mParams) {
    const AAX_Result closed = mParams->Uninitialize();
    if (r == AAX_SUCCESS) r = closed;
    mParams->Destroy();
    mParams = nullptr;
  }
  return r;
}

bool Instance::BuildRecord(std::string* error) {
  for (const FieldRecord& f : mComponent->fields) {
    // The record has 32 slots, so a field index of 32 or more fails the whole build.
    if (f.index < 0 || f.index >= int(mFields.size())) {
      if (error) *error = "field index " + std::to_string(f.index) + " out of range";
      return false;
    }
    void*& slot = mFields[size_t(f.index)];
    switch (f.kind) {
      case FieldRecord::kAudioIn:
        // There is at least one slot, plus one more that Render never fills and so always stays
        // null; stereo, for example, gives three slots.
        mInputs.assign(size_t(std::max(InputChannels(), 1)) + 1, nullptr);
        slot = mInputs.data();
        break;
      case FieldRecord::kAudioOut:
        mOutputs.assign(size_t(std::max(OutputChannels(), 1)), nullptr);
        slot = mOutputs.data();
        break;
      case FieldRecord::kBlockLength: slot = &mBlockLength; break;
      case FieldRecord::kClock: slot = &mClock; break;
      case FieldRecord::kSideChainIn: slot = &mSideChainIndex; break;
      // The data-in port slot points at mStateNumber, which RenderRecord refreshes from the posted
      // state before each call.
      case FieldRecord::kDataInPort: slot = &mStateNumber; break;
      case FieldRecord::kMIDINode: {
        mNodes.push_back(std::make_unique<Node>());
        // Only a transport node gets the transport; any other node returns null from GetTransport.
        if (f.type == AAX_eMIDINodeType_Transport) mNodes.back()->transport = &mTransport;
        // The slot holds the AAX_IMIDINode interface pointer, which is what the render callback
        // reads.
        slot = static_cast<AAX_IMIDINode*>(mNodes.back().get());
        break;
      }
      case FieldRecord::kMeters:
      case FieldRecord::kPrivateData: {
        // Meters take 8 bytes each. Blocks are zeroed 64-bit words rounded up plus one spare: a
        // 10-byte block gets (10+7)/8+1 = 3 words, and 3 meters get 4.
        const int64_t bytes = f.kind == FieldRecord::kMeters ? int64_t(f.meterCount) * 8 : f.size;
        mPrivateBlocks.emplace_back(size_t((bytes + 7) / 8 + 1), 0);
        // Each block is its own vector, so when mPrivateBlocks grows the blocks are moved and
        // their buffers, and the slot pointers into them, stay where they are.
        slot = mPrivateBlocks.back().data();
        if (f.kind == FieldRecord::kPrivateData) {
          // Only private data is reset through the plug-in, with the size it asked for rather than
          // the rounded size; meter blocks stay zero.
          const AAX_Result r = mParams->ResetFieldData(f.index, slot, uint32_t(bytes));
          if (r != AAX_SUCCESS) {
            if (error) *error = "ResetFieldData failed for field " + std::to_string(f.index);
            return false;
          }
        }
        break;
      }
    }
  }
  return true;
}

std::vector<std::string> Instance::ParameterIds(std::string* error) const {
  std::vector<std::string> ids;
  int32_t n = 0;
  AAX_Result r = mParams->GetNumberOfParameters(&n);
  // Without error given, a failed count is ignored and the loop uses whatever n holds.
  if (r != AAX_SUCCESS && error) {
    *error = "GetNumberOfParameters failed with " + std::to_string(r);
    return {};
  }
  for (int32_t i = 0; i < n; ++i) {
    // 64 zeroed bytes; a failing identifier is skipped when error is null.
    char id[64] = {};
    r = mParams->GetParameterIDFromIndex(i, id, sizeof id);
    if (r == AAX_SUCCESS) {
      ids.emplace_back(id);
    } else if (error) {
      *error = "GetParameterIDFromIndex(" + std::to_string(i) + ") failed with " + std::to_string(r);
      return {};
    }
  }
  return ids;
}

AAX_Result Instance::Automate(const std::string& id, double normalized) {
  const AAX_Result r = mParams->UpdateParameterNormalizedValue(id.c_str(), normalized, AAX_eUpdateSource_Parameter);
  if (r != AAX_SUCCESS) return r;
  // Coefficients are generated only after the update succeeded.
  return mParams->GenerateCoefficients();
}

double Instance::Normalized(const std::string& id) const {
  // -1 lies outside the normalized range, so it shows that the plug-in wrote nothing.
  double v = -1.0;
  mParams->GetParameterNormalizedValue(id.c_str(), &v);
  return v;
}

std::string Instance::ValueText(const std::string& id) const {
  std::string text;
  ValueText(id, text);
  return text;
}

AAX_Result Instance::ValueText(const std::string& id, std::string& text) const {
  char buffer[128] = {};
  const AAX_Result r = mParams->GetParameterValueString(id.c_str(), buffer, sizeof buffer);
  // The text is taken even when the call fails.
  text = buffer;
  return r;
}

AAX_Result Instance::NotifyTrackName(const std::string& name) {
  // The string object exists only for this call; the plug-in gets its address and size and must
  // not keep either.
  struct Text : AAX_IString {
    std::string s;
    const char* Get() const override { return s.c_str(); }
    uint32_t Length() const override { return uint32_t(s.size()); }
  } text;
  text.s = name;
  return Notify(AAX_eNotificationEvent_TrackNameChanged, &text, sizeof text);
}

AAX_CTypeID Instance::ChunkId() const {
  AAX_CTypeID id = 0;
  ChunkId(id);
  return id;
}

AAX_Result Instance::ChunkId(AAX_CTypeID& id) const {
  id = 0;
  // Only chunk index 0 is used; the identifier is 0 when the call fails.
  return mParams->GetChunkIDFromIndex(0, &id);
}

namespace {
// A chunk record with room for size bytes of data.
std::vector<uint64_t> ChunkRecord(size_t size) {
  // 64-bit words give the record 8-byte alignment. The zero-filled room always exceeds the header
  // size plus size plus 8 bytes.
  return std::vector<uint64_t>((sizeof(AAX_SPlugInChunkHeader) + size + 8) / 8 + 1, 0);
}
}  // namespace

AAX_Result Instance::SaveChunk(std::vector<uint8_t>& data, AAX_CTypeID* chunkId) {
  AAX_CTypeID id = chunkId ? *chunkId : 0;
  AAX_Result r = AAX_SUCCESS;
  // A missing or zero identifier is asked of the plug-in, and the one used is written back through
  // chunkId.
  if (!id && (r = ChunkId(id)) != AAX_SUCCESS) return r;
  if (chunkId) *chunkId = id;
  uint32_t size = 0;
  r = mParams->GetChunkSize(id, &size);
  if (r != AAX_SUCCESS) return r;
  std::vector<uint64_t> record = ChunkRecord(size);
  auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
  // fSize starts at the room allowed; the plug-in may lower it, and a size below zero or above the
  // room is refused.
  chunk->fSize = int32_t(size);
  chunk->fChunkID = id;
  r = mParams->GetChunk(id, chunk);
  if (r != AAX_SUCCESS) return r;
  if (chunk->fSize < 0 || uint32_t(chunk->fSize) > size) return AAX_ERROR_INCORRECT_CHUNK_SIZE;
  data.assign(reinterpret_cast<const uint8_t*>(chunk->fData), reinterpret_cast<const uint8_t*>(chunk->fData) + chunk->fSize);
  return AAX_SUCCESS;
}

AAX_Result Instance::LoadChunk(const std::vector<uint8_t>& data, AAX_CTypeID chunkId) {
  std::vector<uint64_t> record = ChunkRecord(data.size());
  auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
  chunk->fSize = int32_t(data.size());
  chunk->fChunkID = chunkId;
  // memcpy is skipped when data is empty; fData may then hold only the zeroed slack.
  if (!data.empty()) std::memcpy(chunk->fData, data.data(), data.size());
  return mParams->SetChunk(chunkId, chunk);
}

AAX_Result Instance::LoadChunkRecord(const AAX_SPlugInChunk* chunk, AAX_CTypeID chunkId) {
  // The record is passed through unchanged, so the caller controls every header field.
  return mParams->SetChunk(chunkId, chunk);
}

AAX_Result Instance::CompareChunk(const std::vector<uint8_t>& data, AAX_CTypeID chunkId, bool* equal) {
  std::vector<uint64_t> record = ChunkRecord(data.size());
  auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(record.data());
  chunk->fSize = int32_t(data.size());
  chunk->fChunkID = chunkId;
  if (!data.empty()) std::memcpy(chunk->fData, data.data(), data.size());
  return mParams->CompareActiveChunk(chunk, equal);
}

AAX_Result Instance::CreateGUI() {
  // A second call returns success without initialising the GUI again.
  if (mGUI) return AAX_SUCCESS;
  auto proc = mEffect->procs.find(kAAX_ProcPtrID_Create_EffectGUI);
  if (proc == mEffect->procs.end()) return AAX_ERROR_NULL_OBJECT;
  mGUI = reinterpret_cast<AAX_CEffectGUICreateProc>(proc->second)();
  if (!mGUI) return AAX_ERROR_NULL_OBJECT;
  return mGUI->Initialize(this, mParams);
}

AAX_Result Instance::OpenEditor(ViewContainer& container) {
  if (!mGUI) return AAX_ERROR_NULL_OBJECT;
  // The container must outlive its attachment until CloseEditor or DestroyGUI.
  return mGUI->SetViewContainer(&container);
}

AAX_Result Instance::CloseEditor() {
  if (!mGUI) return AAX_ERROR_NULL_OBJECT;
  return mGUI->SetViewContainer(nullptr);
}

AAX_Point Instance::ViewSize() {
  AAX_Point p;
  ViewSize(p);
  return p;
}

AAX_Result Instance::ViewSize(AAX_Point& size) {
  if (!mGUI) return AAX_ERROR_NULL_OBJECT;
  return mGUI->GetViewSize(&size);
}

AAX_Result Instance::DestroyGUI() {
  if (!mGUI) return AAX_SUCCESS;
  const AAX_Result r = mGUI->Uninitialize();
  mGUI->Destroy();
  mGUI = nullptr;
  return r;
}

void Instance::Render(const float* const* in, float* const* out, int32_t n) {
  for (size_t i = 0; i < mInputs.size(); ++i)
    mInputs[i] = i < size_t(InputChannels()) && in ? const_cast<float*>(in[i]) : nullptr;
  for (size_t i = 0; i < mOutputs.size(); ++i) mOutputs[i] = i < size_t(OutputChannels()) && out ? out[i] : nullptr;
  mBlockLength = n;
  RenderRecord(mFields.data());
  // The transport and clock advance after the call, so the callback sees the position at the
  // block's start: three renders of 512 frames leave sampleLocation at 1536.
  mTransport.sampleLocation += n;
  mClock += n;
}

void Instance::RenderRecord(void* record) {
  // The posted state is copied even when there is no callback, so the slot stays current.
  mStateNumber = mPostedState.load();
  if (!mComponent->renderProc) return;
  void* instances[1] = {record};
  // Each call passes a range of exactly one record.
  mComponent->renderProc(instances, instances + 1);
}

std::vector<std::string> Instance::AutomationLog() const {
  std::lock_guard<std::mutex> lock(mLogMutex);
  return mLog;
}

AAX_Result Instance::GetSampleRate(AAX_CSampleRate* rate) const {
  if (!rate) return AAX_ERROR_NULL_ARGUMENT;
  *rate = AAX_CSampleRate(mSampleRate);
  return AAX_SUCCESS;
}

AAX_Result Instance::GetInputStemFormat(AAX_EStemFormat* format) const {
  if (!format) return AAX_ERROR_NULL_ARGUMENT;
  *format = mInputStem;
  return AAX_SUCCESS;
}

AAX_Result Instance::GetOutputStemFormat(AAX_EStemFormat* format) const {
  if (!format) return AAX_ERROR_NULL_ARGUMENT;
  *format = mOutputStem;
  return AAX_SUCCESS;
}

AAX_Result Instance::SetSignalLatency(int32_t samples) {
  // Latency reads -1 until the plug-in first sets it; the count shows how many times it did.
  mLatency.store(samples);
  mLatencyCalls.fetch_add(1);
  return AAX_SUCCESS;
}

AAX_Result Instance::PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size) {
  const FieldRecord* f = mComponent ? mComponent->Field(field) : nullptr;
  // Only a data-in port field posted with exactly the size it declared is accepted; the value then
  // reaches the next render call through mPostedState.
  if (!f || f->kind != FieldRecord::kDataInPort || !data || size != f->size) return AAX_ERROR_INVALID_ARGUMENT;
  int64_t v = 0;
  std::memcpy(&v, data, sizeof v);
  mPostedState.store(v);
  return AAX_SUCCESS;
}

// The log of what the plug-in asked for; a host out of memory answers with an error rather than throw into
// the plug-in's code.
AAX_Result Instance::Log(const char* what, const char* id, const char* value) {
  // The lock covers formatting as well as the push, so entries never interleave.
  std::lock_guard<std::mutex> lock(mLogMutex);
  try {
    mLog.push_back(std::string(what) + " " + (id ? id : "") + value);
  } catch (...) {
    return AAX_ERROR_UNKNOWN_EXCEPTION;
  }
  return AAX_SUCCESS;
}

AAX_Result Instance::TouchParameter(const char* id) { return Log("touch", id, ""); }

AAX_Result Instance::ReleaseParameter(const char* id) { return Log("release", id, ""); }

AAX_Result Instance::PostSetValueRequest(const char* id, double normalized) {
  char value[48];
  // The value carries its leading space, so the log line reads, for example, "set gain 0.500000".
  std::snprintf(value, sizeof value, " %f", normalized);
  const AAX_Result logged = Log("set", id, value);
  if (logged != AAX_SUCCESS) return logged;
  // The value is applied at once with the parameter source; unlike Automate, no coefficient
  // generation follows.
  return mParams->UpdateParameterNormalizedValue(id, normalized, AAX_eUpdateSource_Parameter);
}

}  // namespace aaxhost
