#pragma once
// The effect-parameters object of an instance: what the host calls on its main thread (initialisation,
// parameters, coefficient generation, field-data resets, timer, notifications, chunks) and the library
// base that plug-ins derive from. The base keeps the host controller, the parameter manager, the packet
// dispatcher and the count of plug-in changes; its hooks have working defaults.
#include <atomic>
#include <cstdint>

#include "AAX_Controller.h"
#include "AAX_PacketDispatcher.h"
#include "AAX_ParameterManager.h"
#include "AAX_Types.h"

class AAX_IEffectParameters {
 public:
  virtual ~AAX_IEffectParameters() = default;
  // Deletes the object inside the module that made it.
  virtual void Destroy() = 0;

  virtual AAX_Result Initialize(AAX_IController* controller) = 0;
  virtual AAX_Result Uninitialize() = 0;

  // Parameters. Texts are written NUL-terminated into size bytes (cut when longer).
  virtual AAX_Result GetNumberOfParameters(int32_t* count) const = 0;
  virtual AAX_Result GetParameterIDFromIndex(int32_t index, char* id, int32_t size) const = 0;
  virtual AAX_Result GetParameterName(const char* id, char* name, int32_t size) const = 0;
  virtual AAX_Result GetParameterNumberOfSteps(const char* id, int32_t* steps) const = 0;
  virtual AAX_Result GetParameterType(const char* id, AAX_EParameterType* type) const = 0;
  virtual AAX_Result GetParameterIsAutomatable(const char* id, bool* automatable) const = 0;
  virtual AAX_Result GetParameterNormalizedValue(const char* id, double* value) const = 0;
  virtual AAX_Result GetParameterDefaultNormalizedValue(const char* id, double* value) const = 0;
  virtual AAX_Result GetParameterValueString(const char* id, char* text, int32_t size) const = 0;
  virtual AAX_Result GetMasterBypassParameter(char* id, int32_t size) const = 0;
  // The host's value for a parameter (automation, its controls, or its answer to the plug-in's own edit).
  virtual AAX_Result UpdateParameterNormalizedValue(const char* id, double value, AAX_EUpdateSource source) = 0;
  // After parameter changes: the plug-in posts what its render side needs.
  virtual AAX_Result GenerateCoefficients() = 0;
  virtual AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t dataSize) = 0;
  virtual AAX_Result TimerWakeup() = 0;
  virtual AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t dataSize) = 0;
  // The count of changes the plug-in made to its own state (the host marks its session changed).
  virtual AAX_Result GetNumberOfChanges(int32_t* changes) const = 0;

  // Chunks.
  virtual AAX_Result GetNumberOfChunks(int32_t* count) const = 0;
  virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) = 0;
  virtual AAX_Result GetChunkSize(AAX_CTypeID chunkId, uint32_t* size) = 0;
  virtual AAX_Result GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) = 0;
  virtual AAX_Result SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk) = 0;
  virtual AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) = 0;
};

class AAX_CEffectParameters : public AAX_IEffectParameters {
 public:
  AAX_CEffectParameters();
  ~AAX_CEffectParameters() override;
  AAX_CEffectParameters(const AAX_CEffectParameters&) = delete;
  AAX_CEffectParameters& operator=(const AAX_CEffectParameters&) = delete;

  void Destroy() override { delete this; }
  // Keeps the controller, hands the automation delegate to the parameters, then EffectInit().
  AAX_Result Initialize(AAX_IController* controller) override;
  AAX_Result Uninitialize() override;

  AAX_Result GetNumberOfParameters(int32_t* count) const override;
  AAX_Result GetParameterIDFromIndex(int32_t index, char* id, int32_t size) const override;
  AAX_Result GetParameterName(const char* id, char* name, int32_t size) const override;
  AAX_Result GetParameterNumberOfSteps(const char* id, int32_t* steps) const override;
  AAX_Result GetParameterType(const char* id, AAX_EParameterType* type) const override;
  AAX_Result GetParameterIsAutomatable(const char* id, bool* automatable) const override;
  AAX_Result GetParameterNormalizedValue(const char* id, double* value) const override;
  AAX_Result GetParameterDefaultNormalizedValue(const char* id, double* value) const override;
  AAX_Result GetParameterValueString(const char* id, char* text, int32_t size) const override;
  // "MasterBypassID" when a parameter has that identifier, else the empty text.
  AAX_Result GetMasterBypassParameter(char* id, int32_t size) const override;

  // ---- Hooks with defaults ----
  // Sets the parameter's own value, marks its packet dirty and counts a change.
  AAX_Result UpdateParameterNormalizedValue(const char* id, double value, AAX_EUpdateSource source) override;
  // Dispatches the dirty packets.
  AAX_Result GenerateCoefficients() override;
  // Fills the block with zeros.
  AAX_Result ResetFieldData(AAX_CFieldIndex field, void* data, uint32_t dataSize) override;
  AAX_Result TimerWakeup() override { return AAX_SUCCESS; }
  AAX_Result NotificationReceived(AAX_CTypeID type, const void* data, uint32_t dataSize) override {
    return AAX_SUCCESS;
  }
  AAX_Result GetNumberOfChanges(int32_t* changes) const override;
  // One chunk.
  AAX_Result GetNumberOfChunks(int32_t* count) const override;
  AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* chunkId) override;
  AAX_Result GetChunkSize(AAX_CTypeID chunkId, uint32_t* size) override;
  AAX_Result GetChunk(AAX_CTypeID chunkId, AAX_SPlugInChunk* chunk) override;
  AAX_Result SetChunk(AAX_CTypeID chunkId, const AAX_SPlugInChunk* chunk) override;
  AAX_Result CompareActiveChunk(const AAX_SPlugInChunk* chunk, bool* isEqual) override;
  // Called by Initialize once the controller is known: the plug-in creates its parameters here.
  virtual AAX_Result EffectInit() { return AAX_SUCCESS; }

  // ---- Services ----
  AAX_IController* Controller() const { return mController; }
  AAX_CParameterManager& ParameterManager() { return mParameterManager; }
  const AAX_CParameterManager& ParameterManager() const { return mParameterManager; }
  AAX_CPacketDispatcher& PacketDispatcher() { return mPacketDispatcher; }
  // The edits of the plug-in's own controls, through the host's automation road.
  AAX_Result SetParameterNormalizedValue(const char* id, double value);
  AAX_Result TouchParameter(const char* id);
  AAX_Result ReleaseParameter(const char* id);
  void CountPlugInChange() { mNumPlugInChanges.fetch_add(1, std::memory_order_relaxed); }

  // Objects alive in the module (effect parameters and GUIs); the module may unload at 0.
  static int32_t LiveObjects();
  static void CountObject(int32_t delta);

  static constexpr const char* kMasterBypassID = "MasterBypassID";
  static constexpr AAX_CTypeID kControlsChunkID = AAX_FourCC("elck");

 protected:
  AAX_IController* mController = nullptr;
  AAX_CParameterManager mParameterManager;
  AAX_CPacketDispatcher mPacketDispatcher;
  std::atomic<int32_t> mNumPlugInChanges{0};
};
