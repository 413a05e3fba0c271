#pragma once

#include <vector>

#include <vst3/AudioProcessor.h>
#include <vst3/SingleComponentEffect.h>

#include "IFxAPIBase.h"
#include "IFxProcessor.h"
#include "MidiOutQueue.h"
#include "SpscQueue.h"

namespace fx {

// The audio side of the VST 3 binding: declares the buses from the channel-layout text, answers bus
// arrangements and the processing set-up, and in every process call copies the transport, applies the
// block's parameter changes, exchanges MIDI and runs the plug-in (or the bypass) over the host's buffers.
class IFxVST3ProcessorBase : public IFxProcessor {
 public:
  // The API base's queues the process call uses (they are the API base's protected members).
  struct Queues {
    SpscQueue<MidiMessage>& midiToUI;
    SpscQueue<MidiMessage>& midiFromUI;
    SpscQueue<SysExPacket>& sysExFromUI;
    SysExPacket& sysExScratch;
  };

  IFxVST3ProcessorBase(const PluginSetup& setup, IFxAPIBase& plug);
  ~IFxVST3ProcessorBase() override;

  static vst3::SpeakerArrangement ArrangementFor(int channels);

  void SetUpBuses(vst3::SingleComponentEffect& effect);
  bool ApplyBusArrangements(vst3::SingleComponentEffect& effect, const vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                            const vst3::SpeakerArrangement* outputs, vst3::int32 numOuts);
  static bool AcceptsSampleSize(vst3::int32 size) { return size == vst3::kSample32 || size == vst3::kSample64; }
  bool PrepareProcessing(const vst3::ProcessSetup& setup, vst3::ProcessSetup& stored);
  void ChangeProcessingState(bool processing);
  // kInvalidArgument when the host's data left part of the block undone (what could be done is done).
  vst3::tresult RunProcessCall(vst3::ProcessData& data, const vst3::ProcessSetup& setup,
                               vst3::SingleComponentEffect& effect, const Queues& queues);

  void ApplyParameterChanges(vst3::IParameterChanges* changes, SpscQueue<MidiMessage>& midiToUI);
  void ReadInputEvents(vst3::IEventList* events, SpscQueue<MidiMessage>& midiFromUI, SpscQueue<MidiMessage>& midiToUI);
  vst3::tresult RunAudioBlock(vst3::ProcessData& data, const vst3::ProcessSetup& setup,
                              vst3::SingleComponentEffect& effect);
  // Zeros every output channel the host handed over, for a block that could not be processed.
  static void SilenceHostOutputs(vst3::ProcessData& data) noexcept;
  void WriteOutputEvents(SpscQueue<SysExPacket>& sysExFromUI, SysExPacket& scratch, vst3::IEventList* events,
                         int nFrames);

  bool EmitMidiMessage(const MidiMessage& message) override;

  const vst3::ProcessContext& LastProcessContext() const { return mProcessContext; }
  const MidiOutQueue& MidiOut() const { return mMidiOutQueue; }

 protected:
  int mSideChainFirstChannel = 0;
  IFxAPIBase& mPlug;
  vst3::ProcessContext mProcessContext{};
  MidiOutQueue mMidiOutQueue{512, 512};
  bool mSideChainActive = false;

 private:
  void AddBuses(vst3::SingleComponentEffect& effect, int direction, int layout);
  // Host channel pointers of the current piece of a block; sized once, so processing never allocates.
  std::vector<void*> mPieceInputs;
  std::vector<void*> mPieceOutputs;
  int mLastInputChannels = -1;
};

}  // namespace fx
