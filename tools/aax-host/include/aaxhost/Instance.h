#pragma once
// One plug-in instance hosted as an AAX host hosts it: made through the effect's creation procedure for
// one of its components, initialised with the host's controller, its render record built from the
// component's fields (private data reset through the instance), then driven from the host's main thread
// (automation with coefficient generation, timer, chunks, notifications, GUI) and its render thread
// (render calls through the component's render callback with float buffers, a block length and a
// transport).
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <aax/AAX_Controller.h>
#include <aax/AAX_EffectGUI.h>
#include <aax/AAX_EffectParameters.h>
#include <aax/AAX_MIDI.h>

#include <aaxhost/Collection.h>

namespace aaxhost {

// The transport a render call sees; the host moves it on by each block.
struct TransportState : AAX_ITransport {
  double tempo = 120.0;
  bool playing = true;
  int32_t numerator = 4, denominator = 4;
  int64_t sampleLocation = 0;
  bool looping = false;
  int64_t loopStart = 0, loopEnd = 0;
  double sampleRate = 44100.0;

  AAX_Result GetCurrentTempo(double* bpm) const override;
  AAX_Result IsTransportPlaying(bool* p) const override;
  AAX_Result GetCurrentMeter(int32_t* num, int32_t* den) const override;
  AAX_Result GetCurrentTickPosition(int64_t* ticks) const override;
  AAX_Result GetCurrentNativeSampleLocation(int64_t* location) const override;
  AAX_Result GetCurrentLoopPosition(bool* l, int64_t* start, int64_t* end) const override;
};

class ViewContainer : public AAX_IViewContainer {
 public:
  explicit ViewContainer(void* nativeView) : mNative(nativeView) {}
  int32_t GetType() const override { return mNative ? eViewContainer_HWND : eViewContainer_NULL; }
  void* GetPtr() const override { return mNative; }
  AAX_Result SetViewSize(const AAX_Point& size) override {
    sizes.push_back(size);
    return AAX_SUCCESS;
  }
  std::vector<AAX_Point> sizes;  // every size the plug-in asked for

 private:
  void* mNative;
};

class Instance : public AAX_IController, public AAX_IAutomationDelegate {
 public:
  // componentIndex selects the channel layout. Null with a reason on failure.
  static std::unique_ptr<Instance> Create(const EffectRecord& effect, int componentIndex, double sampleRate,
                                          std::string* error);
  ~Instance() override;
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  AAX_IEffectParameters& Parameters() const { return *mParams; }
  const ComponentRecord& Component() const { return *mComponent; }
  int InputChannels() const { return AAX_STEM_FORMAT_CHANNEL_COUNT(mInputStem); }
  int OutputChannels() const { return AAX_STEM_FORMAT_CHANNEL_COUNT(mOutputStem); }

  // Uninitializes and destroys the parameters (the GUI first), as the destructor does when this was not
  // called; the result of Uninitialize (or of the GUI's).
  AAX_Result Close();

  // ---- Main thread ----
  // Every parameter's identifier; with error given, a count or an identifier the plug-in cannot give ends
  // the list empty, with the reason there.
  std::vector<std::string> ParameterIds(std::string* error = nullptr) const;
  // Host automation: the value update, then a coefficient generation (as a host sends them).
  AAX_Result Automate(const std::string& id, double normalized);
  double Normalized(const std::string& id) const;
  std::string ValueText(const std::string& id) const;
  // The same, checked.
  AAX_Result ValueText(const std::string& id, std::string& text) const;
  AAX_Result Timer() { return mParams->TimerWakeup(); }
  AAX_Result Notify(AAX_CTypeID type, const void* data, uint32_t size) { return mParams->NotificationReceived(type, data, size); }
  AAX_Result NotifyTrackName(const std::string& name);
  // The chunk as the host saves it: chunk identifier, size, record with that much room, fill.
  AAX_Result SaveChunk(std::vector<uint8_t>& data, AAX_CTypeID* chunkId = nullptr);
  AAX_Result LoadChunk(const std::vector<uint8_t>& data, AAX_CTypeID chunkId);
  AAX_Result LoadChunkRecord(const AAX_SPlugInChunk* chunk, AAX_CTypeID chunkId);
  AAX_Result CompareChunk(const std::vector<uint8_t>& data, AAX_CTypeID chunkId, bool* equal);
  AAX_CTypeID ChunkId() const;
  AAX_Result ChunkId(AAX_CTypeID& id) const;

  // GUI: created through the effect's GUI procedure and initialised; open attaches a container.
  AAX_Result CreateGUI();
  AAX_Result OpenEditor(ViewContainer& container);
  AAX_Result CloseEditor();
  AAX_Point ViewSize();
  AAX_Result ViewSize(AAX_Point& size);
  AAX_IEffectGUI* GUI() const { return mGUI; }
  // Uninitializes and destroys the GUI; the result of its Uninitialize.
  AAX_Result DestroyGUI();

  // ---- Render thread ----
  // One render call of n frames; in and out hold one pointer per channel of the component. Moves the
  // transport on by n.
  void Render(const float* const* in, float* const* out, int32_t n);
  // The record as the next render call passes it, for tests that break it on purpose.
  void* const* RecordFields() { return mFields.data(); }
  void RenderRecord(void* record);
  TransportState& Transport() { return mTransport; }

  // ---- What the plug-in told the host ----
  int32_t Latency() const { return mLatency.load(); }
  int LatencyCalls() const { return mLatencyCalls.load(); }
  int64_t StateNumber() const { return mPostedState.load(); }
  std::vector<std::string> AutomationLog() const;

  // AAX_IController
  AAX_Result GetSampleRate(AAX_CSampleRate* rate) const override;
  AAX_Result GetInputStemFormat(AAX_EStemFormat* format) const override;
  AAX_Result GetOutputStemFormat(AAX_EStemFormat* format) const override;
  AAX_Result SetSignalLatency(int32_t samples) override;
  AAX_Result PostPacket(AAX_CFieldIndex field, const void* data, uint32_t size) override;
  AAX_IAutomationDelegate* GetAutomationDelegate() override { return this; }
  // AAX_IAutomationDelegate: the host answers every edit with a value update at once.
  AAX_Result TouchParameter(const char* id) override;
  AAX_Result ReleaseParameter(const char* id) override;
  AAX_Result PostSetValueRequest(const char* id, double normalized) override;

 private:
  struct Node : AAX_IMIDINode {
    AAX_CMidiStream stream;
    std::vector<AAX_CMidiPacket> posted;
    AAX_ITransport* transport = nullptr;
    AAX_CMidiStream* GetNodeBuffer() override { return &stream; }
    AAX_Result PostMIDIPacket(AAX_CMidiPacket* p) override {
      try {
        if (p) posted.push_back(*p);
      } catch (...) {
        return AAX_ERROR_UNKNOWN_EXCEPTION;  // nothing is thrown into the plug-in
      }
      return AAX_SUCCESS;
    }
    AAX_ITransport* GetTransport() override { return transport; }
  };

  Instance() = default;
  bool BuildRecord(std::string* error);
  AAX_Result Log(const char* what, const char* id, const char* value);

  const ComponentRecord* mComponent = nullptr;
  const EffectRecord* mEffect = nullptr;
  AAX_IEffectParameters* mParams = nullptr;
  AAX_IEffectGUI* mGUI = nullptr;
  double mSampleRate = 44100.0;
  AAX_EStemFormat mInputStem = AAX_eStemFormat_Mono, mOutputStem = AAX_eStemFormat_Mono;
  std::vector<void*> mFields = std::vector<void*>(32, nullptr);
  std::vector<std::vector<uint64_t>> mPrivateBlocks;
  std::vector<std::unique_ptr<Node>> mNodes;
  TransportState mTransport;
  std::vector<float*> mInputs, mOutputs;
  int32_t mBlockLength = 0;
  int64_t mClock = 0;
  int64_t mStateNumber = 0;
  std::atomic<int64_t> mPostedState{0};
  int32_t mSideChainIndex = 0;
  std::atomic<int32_t> mLatency{-1};
  std::atomic<int> mLatencyCalls{0};
  mutable std::mutex mLogMutex;
  std::vector<std::string> mLog;
};

}  // namespace aaxhost
