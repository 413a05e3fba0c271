#pragma once
// One plug-in instance hosted as a VST 3 host does: created from the module's factory, initialised with
// a host context and a component handler, given buses and a processing set-up, activated, fed blocks of
// audio with parameter changes and a transport record, and asked for and given its state.
#include <memory>
#include <string>
#include <vector>

#include <vst3host/HostObjects.h>
#include <vst3host/Module.h>

namespace vst3host {

// A parameter change at a frame of the whole render.
struct ParamPoint {
  ParamID id;
  int64 frame;
  ParamValue value;
};

class Plugin {
 public:
  // cls null: the module's first "Audio Module Class". Null with a reason on failure.
  static std::unique_ptr<Plugin> Create(Module& module, const ClassDescription* cls, std::string* error,
                                        const std::string& hostName = "TarnelHost");
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // The calls below that take an error name the call of the plug-in that failed there (with its result).

  // initialize on the component (and on a separate controller), then the component handler, then the
  // default-active buses activated.
  tresult Initialize(std::string* error = nullptr);
  // setBusArrangements with one main bus per direction of the given channel counts (0: no bus).
  tresult SetBusArrangement(int32 inChannels, int32 outChannels);
  tresult Setup(double sampleRate, int32 maxBlock, int32 sampleSize = kSample32, int32 processMode = kRealtime);
  // setActive and setProcessing together, in the order hosts use.
  tresult SetActive(bool on, std::string* error = nullptr);
  // Takes the component handler back and terminates the controller and the component, as a host does before
  // it releases them; the destructor does it (unchecked) when this was not called.
  tresult Terminate(std::string* error = nullptr);

  // One process call of n frames. in/out hold one pointer per channel of the main buses.
  tresult ProcessBlock(void* const* in, int32 inChannels, void* const* out, int32 outChannels, int32 n,
                       IParameterChanges* changes, ProcessContext* context, IEventList* events = nullptr);
  // Renders whole buffers in blocks of at most `block` frames, each point applied in the block that holds
  // its frame. Transport runs from 0 at 120 BPM. Buffers are float unless Setup chose 64-bit samples. False
  // when a process call fails, error then naming its result and the block, or when the host itself could not
  // go on (its memory ran out, a change found no room), error saying so.
  bool Render(const std::vector<std::vector<float>>& in, std::vector<std::vector<float>>& out, int32 block,
              const std::vector<ParamPoint>& points = {}, std::string* error = nullptr);
  bool Render(const std::vector<std::vector<double>>& in, std::vector<std::vector<double>>& out, int32 block,
              const std::vector<ParamPoint>& points = {}, std::string* error = nullptr);

  // Component state (what a host saves with its project); the controller is told with setComponentState.
  bool GetState(std::vector<uint8>& out, std::string* error = nullptr);
  bool SetState(const std::vector<uint8>& data, std::string* error = nullptr);

  // Every parameter the controller describes; a description it cannot give ends the list, with the reason in
  // error.
  std::vector<ParameterInfo> Parameters(std::string* error = nullptr);
  // Sets a value on the controller side, as a host does after automation or a user edit.
  tresult SetParamNormalized(ParamID id, ParamValue v);

  IComponent* Component() const { return mComponent.Get(); }
  IAudioProcessor* Processor() const { return mProcessor.Get(); }
  IEditController* Controller() const { return mController.Get(); }
  ComponentHandler& Handler() const { return *mHandler.Get(); }
  HostApplication& Host() const { return *mHost.Get(); }
  const ProcessSetup& CurrentSetup() const { return mSetup; }
  bool IsSingleComponent() const { return mSingle; }

 private:
  Plugin() = default;
  template <class T>
  bool RenderAny(const std::vector<std::vector<T>>& in, std::vector<std::vector<T>>& out, int32 block,
                 const std::vector<ParamPoint>& points, std::string* error);
  Ptr<HostApplication> mHost;
  Ptr<ComponentHandler> mHandler;
  Ptr<IComponent> mComponent;
  Ptr<IAudioProcessor> mProcessor;
  Ptr<IEditController> mController;
  bool mSingle = true;
  bool mInitialized = false;
  bool mControllerInitialized = false;  // a separate controller's own initialize
  bool mHandlerSet = false;
  bool mActive = false;
  ProcessSetup mSetup{kRealtime, kSample32, 512, 44100.0};
};

}  // namespace vst3host
