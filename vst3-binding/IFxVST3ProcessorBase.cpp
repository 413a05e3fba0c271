/*
 * Drives the audio side of a VST 3 single-component effect on top of the framework's processor.
 * SetUpBuses and ApplyBusArrangements declare host buses from the channel layouts, and
 * PrepareProcessing sets rate, block size and the MIDI output queue before processing starts. Each
 * RunProcessCall copies the transport, applies parameter changes, reads MIDI from host and UI,
 * runs RunAudioBlock, and finally hands queued MIDI and UI SysEx to the host. RunAudioBlock
 * reconnects channels from the host's buffers on every block and processes in pieces no longer
 * than the prepared block size.
 */
#include "IFxVST3ProcessorBase.h"

#include <algorithm>
#include <cmath>

#include <vst3/StringConvert.h>

#include "HostId.h"
#include "ParamChangeOrigin.h"
#include "IFxVST3Parameter.h"

namespace fx {

namespace {

// Must equal IFxVST3BypassParameter::kId. Framework parameter identifiers are only accepted below
// this value.
constexpr vst3::ParamID kBypassId = 0x10000;
// The identifier 65537, between bypass and the first controller, matches no branch in
// ApplyParameterChanges and is ignored.
constexpr vst3::ParamID kMidiControllerFirstId = 65538;
// Per channel, 0..127 are control changes, 128 is channel pressure and 129 is pitch bend. An
// identifier is 65538 + channel * 130 + controller, so CC 7 on channel 1 is 65538 + 130 + 7 =
// 65675.
constexpr int kControllersPerChannel = 130;

// Channels of a host bus the plug-in takes. A missing channel pointer among them does not cost the bus its
// other channels: it is read as silence or written nowhere, and `missing` tells the host its call was broken.
int UsableChannels(const vst3::AudioBusBuffers* bus, int limit, bool& missing) {
  if (!bus || bus->numChannels <= 0 || limit <= 0) return 0;
  if (!bus->channelBuffers32) {
    missing = true;
    return 0;
  }
  // Channels the host gives beyond the limit are dropped. For example, a 6-channel bus with limit
  // 2 yields 2.
  const int n = std::min(bus->numChannels, limit);
  // Only the flag is set here; a null channel still counts in n and is bound as a null pointer
  // later.
  for (int i = 0; i < n; ++i) missing = missing || !bus->channelBuffers32[i];
  return n;
}

}  // namespace

IFxVST3ProcessorBase::IFxVST3ProcessorBase(const PluginSetup& setup, IFxAPIBase& plug)
    : IFxProcessor(setup), mPlug(plug) {
  // Every slot starts connected until the first block or arrangement call decides what the host
  // actually supplies.
  ConnectChannels(kBusInput, 0, NChannels(kBusInput), true);
  ConnectChannels(kBusOutput, 0, NChannels(kBusOutput), true);
  // Side-chain channels start right after the widest first input bus of any layout.
  mSideChainFirstChannel = MostChannelsOnBus(kBusInput, 0);
  MakeLatencyDelay();
  // 512 frames is the working size until PrepareProcessing sets the host's maximum.
  ChangeBlockSize(512);
  // Sized to every channel slot, and never less than one entry, so data() is always valid and
  // processing does not resize them.
  mPieceInputs.assign(static_cast<size_t>(std::max(NChannels(kBusInput), 1)), nullptr);
  mPieceOutputs.assign(static_cast<size_t>(std::max(NChannels(kBusOutput), 1)), nullptr);
}

IFxVST3ProcessorBase::~IFxVST3ProcessorBase() = default;

// A fixed arrangement for each supported channel count; any other count, including 0, yields 0.
vst3::SpeakerArrangement IFxVST3ProcessorBase::ArrangementFor(int channels) {
  switch (channels) {
    case 1: return 0x80000;
    case 2: return 0x3;
    case 3: return 0x7;
    case 4: return 0xF00000;
    case 5: return 0x37;
    case 6: return 0x3F;
    case 7: return 0xF7;
    case 8: return 0x63F;
    case 9: return 0x7C000F00000ull;
    case 10: return 0x300063F;
    case 16: return 0x3FFC000F00000ull;
    default: return 0;
  }
}

void IFxVST3ProcessorBase::AddBuses(vst3::SingleComponentEffect& effect, int direction, int layoutIndex) {
  const ChannelLayout* layout = GetChannelLayout(layoutIndex);
  if (!layout) return;
  const int count = layout->NBuses(direction);
  for (int i = 0; i < count; ++i) {
    const BusSpec* bus = layout->GetBus(direction, i);
    // A missing bus spec is declared with arrangement 0.
    const vst3::SpeakerArrangement arr = ArrangementFor(bus ? bus->mChannels : 0);
    GrowString name;
    MakeBusName(direction, i, count, name);
    vst3::String128 name16;
    vst3::Utf8ToUtf16(name.Get(), name16, 128);
    // Only the first bus of a direction is main and active by default; the others are auxiliary
    // and start inactive.
    const vst3::BusType type = i == 0 ? vst3::kMain : vst3::kAux;
    const vst3::int32 flags = i == 0 ? static_cast<vst3::int32>(vst3::BusInfo::kDefaultActive) : 0;
    if (direction == kBusInput)
      effect.addAudioInput(name16, arr, type, flags);
    else
      effect.addAudioOutput(name16, arr, type, flags);
  }
}

void IFxVST3ProcessorBase::SetUpBuses(vst3::SingleComponentEffect& effect) {
  int inLayout = 0, outLayout = 0;
  // The buses first declared come from the layout with the most buses in each direction, which may
  // differ between inputs and outputs.
  MostBuses(kBusInput, &inLayout);
  const int outBuses = MostBuses(kBusOutput, &outLayout);
  AddBuses(effect, kBusInput, inLayout);
  AddBuses(effect, kBusOutput, outLayout);
  // Plug-in type 2 with no output buses still gets a zero-channel main output.
  if (outBuses == 0 && GetPluginType() == 2) effect.addAudioOutput(u"Dummy Output", 0, vst3::kMain, 0);
  if (HasMidiInput()) effect.addEventInput(u"MIDI Input", 1, vst3::kMain, vst3::BusInfo::kDefaultActive);
  if (HasMidiOutput()) effect.addEventOutput(u"MIDI Output", 1, vst3::kMain, vst3::BusInfo::kDefaultActive);
}

bool IFxVST3ProcessorBase::ApplyBusArrangements(vst3::SingleComponentEffect& effect, const vst3::SpeakerArrangement* inputs,
                                                vst3::int32 numIns, const vst3::SpeakerArrangement* outputs,
                                                vst3::int32 numOuts) {
  const HostId host = mPlug.GetHost();
  // These two hosts get success without any change to the buses.
  if (host == kHostArdour || host == kHostMixbus) return true;
  if (numIns < 0 || numOuts < 0 || (numIns > 0 && !inputs) || (numOuts > 0 && !outputs)) return false;
  // All slots are disconnected before matching; when no layout matches they stay so until
  // RunAudioBlock reconnects them for the next block.
  ConnectChannels(kBusInput, 0, NChannels(kBusInput), false);
  ConnectChannels(kBusOutput, 0, NChannels(kBusOutput), false);
  // Asking for more buses than any layout has is refused before any counting.
  if (MostBuses(kBusInput) < numIns || MostBuses(kBusOutput) < numOuts) return false;
  std::vector<int> in(static_cast<size_t>(numIns)), out(static_cast<size_t>(numOuts));
  for (vst3::int32 i = 0; i < numIns; ++i) in[static_cast<size_t>(i)] = vst3::SpeakerArr::ChannelCount(inputs[i]);
  for (vst3::int32 i = 0; i < numOuts; ++i) out[static_cast<size_t>(i)] = vst3::SpeakerArr::ChannelCount(outputs[i]);
  // Only channel counts are compared, so two arrangements with the same count match the same
  // layout.
  const int layout = FindChannelLayout(in, out);
  if (layout < 0) return false;
  effect.removeAudioBusses();
  AddBuses(effect, kBusInput, layout);
  AddBuses(effect, kBusOutput, layout);
  return true;
}

bool IFxVST3ProcessorBase::PrepareProcessing(const vst3::ProcessSetup& setup, vst3::ProcessSetup& stored) {
  if (!AcceptsSampleSize(setup.symbolicSampleSize)) return false;
  // A host's set-up is checked like any other host data: no block, no rate, nothing prepared.
  if (setup.maxSamplesPerBlock <= 0 || !SetSampleRate(setup.sampleRate)) return false;
  // The set-up is stored only after every check has passed, so a refused one leaves the previous
  // set-up in place.
  stored = setup;
  ChangeBlockSize(setup.maxSamplesPerBlock);
  // Enough entries for one per frame of a prepared block, in whole 4096-byte pages; a longer host block
  // runs in pieces of that size, and a busier one grows the queue in these steps.
  auto pageRound = [](int64_t entries) {
    // 512 entries per page, one 8-byte entry each.
    constexpr int64_t kPerPage = 4096 / 8;
    // Rounds up to whole pages and caps at 1 << 24. For example, 1000 entries become 1024 and 1
    // entry becomes 512.
    return static_cast<int32_t>(std::min<int64_t>((entries + kPerPage - 1) / kPerPage * kPerPage, 1 << 24));
  };
  mMidiOutQueue.Compact();
  int32_t n = pageRound(PreparedFrames(setup.maxSamplesPerBlock));
  mMidiOutQueue.SetGrowStep(n);
  // If the queue already reaches further than the new size, its capacity is rounded up from Back()
  // instead.
  if (n < mMidiOutQueue.Back()) n = pageRound(mMidiOutQueue.Back());
  if (n != mMidiOutQueue.Capacity()) mMidiOutQueue.Reallocate(n);
  ResetProcessing();
  return true;
}

void IFxVST3ProcessorBase::ChangeProcessingState(bool processing) {
  // Only stopping resets the processing state; starting keeps what PrepareProcessing left.
  if (!processing) ResetProcessing();
}

vst3::tresult IFxVST3ProcessorBase::RunProcessCall(vst3::ProcessData& data, const vst3::ProcessSetup& setup,
                                                   vst3::SingleComponentEffect& effect, const Queues& queues) {
  // Without a context in this call, the last one received is used again.
  if (data.processContext) mProcessContext = *data.processContext;
  TransportInfo& t = Transport();
  const vst3::ProcessContext& c = mProcessContext;
  // The sample position is -1 unless the context marks its music time valid.
  t.mSamplePos = (c.state & vst3::ProcessContext::kProjectTimeMusicValid) ? static_cast<double>(c.projectTimeSamples) : -1.0;
  t.mTempo = c.tempo;
  t.mPPQPos = c.projectTimeMusic;
  t.mLastBar = c.barPositionMusic;
  t.mCycleStart = c.cycleStartMusic;
  t.mCycleEnd = c.cycleEndMusic;
  t.mNumerator = c.timeSigNumerator;
  t.mDenominator = c.timeSigDenominator;
  t.mRunning = (c.state & vst3::ProcessContext::kPlaying) != 0;
  t.mLooping = (c.state & vst3::ProcessContext::kCycleActive) != 0;
  SetRenderingOffline(setup.processMode == vst3::kOffline);

  // Parameter changes come before MIDI input and audio, so the block is rendered with them; output
  // events are written afterwards so messages emitted during the block go out with it.
  ApplyParameterChanges(data.inputParameterChanges, queues.midiToUI);
  if (HasMidiInput()) ReadInputEvents(data.inputEvents, queues.midiFromUI, queues.midiToUI);
  const vst3::tresult result = RunAudioBlock(data, setup, effect);
  if (HasMidiOutput())
    WriteOutputEvents(queues.sysExFromUI, queues.sysExScratch, data.outputEvents, std::max(data.numSamples, 0));
  return result;
}

void IFxVST3ProcessorBase::ApplyParameterChanges(vst3::IParameterChanges* changes, SpscQueue<MidiMessage>& midiToUI) {
  if (!changes) return;
  const vst3::int32 count = changes->getParameterCount();
  for (vst3::int32 i = 0; i < count; ++i) {
    vst3::IParamValueQueue* queue = changes->getParameterData(i);
    if (!queue) continue;
    const vst3::int32 points = queue->getPointCount();
    if (points <= 0) continue;
    vst3::int32 offset = 0;
    double value = 0.0;
    // Only the last point of each queue is used, with its offset; earlier points in the block are
    // skipped, as is a NaN value.
    if (queue->getPoint(points - 1, offset, value) != vst3::kResultOk || std::isnan(value)) continue;
    value = std::clamp(value, 0.0, 1.0);
    offset = std::max(offset, 0);
    const vst3::ParamID id = queue->getParameterId();
    if (id == kBypassId) {
      // Bypass switches on above 0.5, and SetBypassed runs only when the state changes.
      const bool bypass = value > 0.5;
      if (bypass != IsBypassed()) SetBypassed(bypass);
    } else if (id < kBypassId && static_cast<int64_t>(id) < mPlug.NParams()) {
      IParam* param = mPlug.GetParam(static_cast<int>(id));
      if (!param) continue;
      // ValueOf maps the normalized value through the shape, step and range before the parameter
      // is set.
      param->Set(IFxVST3Parameter::ValueOf(*param, value));
      mPlug.OnParamValueChanged(static_cast<int>(id), kOriginHost, offset);
    } else if (id >= kMidiControllerFirstId && HasMidiInput()) {
      // Without a MIDI input there are no controller parameters; a host that sends their identifiers
      // anyway must not fill the MIDI queue.
      const vst3::ParamID k = id - kMidiControllerFirstId;
      const int controller = static_cast<int>(k % kControllersPerChannel);
      const int channel = static_cast<int>(k / kControllersPerChannel);
      // Channels 0..15 only; a larger quotient is skipped.
      if (channel > 15) continue;
      MidiMessage msg;
      msg.offset = offset;
      if (controller == 129) {
        // Maps [0, 1] onto 0..16383. For example, 0.0 gives -8192 then 0; 0.5 gives 0 then 8192,
        // so data1 = 0 and data2 = 64; 1.0 gives 16384, which is capped at 16383, so both bytes
        // are 0x7F.
        int b = static_cast<int>(8192.0 * (2.0 * value - 1.0));
        if (b < -8191) b = -8192;
        b += 8192;
        if (b >= 16383) b = 16383;
        msg.status = static_cast<uint8_t>(0xE0 + channel);
        msg.data1 = static_cast<uint8_t>(b & 0x7F);
        msg.data2 = static_cast<uint8_t>(b >> 7);
      } else if (controller == 128) {
        msg.status = static_cast<uint8_t>(0xD0 + channel);
        // The pressure is truncated: 1.0 gives 127 and 0.5 gives 63.
        msg.data1 = static_cast<uint8_t>(127.0 * value);
        msg.data2 = 0;
      } else {
        msg.status = static_cast<uint8_t>(0xB0 + channel);
        msg.data1 = static_cast<uint8_t>(controller);
        msg.data2 = static_cast<uint8_t>(127.0 * value);
      }
      // The controller message goes both to the UI queue and into the plug-in, with the offset of
      // the queue's last point.
      midiToUI.Push(msg);
      ReceiveMidiMessage(msg);
    }
  }
}

void IFxVST3ProcessorBase::ReadInputEvents(vst3::IEventList* events, SpscQueue<MidiMessage>& midiFromUI,
                                           SpscQueue<MidiMessage>& midiToUI) {
  if (events) {
    const vst3::int32 count = events->getEventCount();
    for (vst3::int32 i = 0; i < count; ++i) {
      vst3::Event e{};
      if (events->getEvent(i, e) != vst3::kResultOk) continue;
      MidiMessage msg;
      msg.offset = std::max(e.sampleOffset, 0);
      // The channel keeps its low four bits, so channel 17 becomes 1.
      auto channel = [](vst3::int16 ch) { return static_cast<uint8_t>(ch & 0x0F); };
      // Levels are truncated and clamped: velocity 0.5 gives 63, and a negative value gives 0.
      auto level = [](float v) { return static_cast<uint8_t>(std::clamp(static_cast<int>(127.0f * v), 0, 127)); };
      switch (e.type) {
        case vst3::Event::kNoteOnEvent:
          msg.status = static_cast<uint8_t>(0x90 + channel(e.noteOn.channel));
          msg.data1 = static_cast<uint8_t>(e.noteOn.pitch & 0x7F);
          msg.data2 = level(e.noteOn.velocity);
          break;
        case vst3::Event::kNoteOffEvent:
          msg.status = static_cast<uint8_t>(0x80 + channel(e.noteOff.channel));
          msg.data1 = static_cast<uint8_t>(e.noteOff.pitch & 0x7F);
          msg.data2 = 0;
          break;
        case vst3::Event::kPolyPressureEvent:
          msg.status = static_cast<uint8_t>(0xA0 + channel(e.polyPressure.channel));
          msg.data1 = static_cast<uint8_t>(e.polyPressure.pitch & 0x7F);
          msg.data2 = level(e.polyPressure.pressure);
          break;
        case vst3::Event::kDataEvent: {
          // Empty data, and sizes that would not fit the int32_t size field, are skipped.
          if (!e.data.bytes || e.data.size == 0 || e.data.size > 0x7FFFFFFF) continue;
          SysExMessage sysex;
          sysex.offset = msg.offset;
          sysex.size = static_cast<int32_t>(e.data.size);
          // The SysEx points at the host's event bytes for the duration of the ReceiveSysExMessage
          // call.
          sysex.data = e.data.bytes;
          ReceiveSysExMessage(sysex);
          continue;
        }
        default:
          // Event types other than these four are not passed on.
          continue;
      }
      ReceiveMidiMessage(msg);
      midiToUI.Push(msg);
    }
  }
  // UI messages are delivered after all host events of the block, even when the host sent no event
  // list, and are not pushed back to the UI.
  MidiMessage msg;
  while (midiFromUI.Pop(msg)) ReceiveMidiMessage(msg);
}

vst3::tresult IFxVST3ProcessorBase::RunAudioBlock(vst3::ProcessData& data, const vst3::ProcessSetup& setup,
                                                  vst3::SingleComponentEffect& effect) {
  // Samples of an unknown width cannot even be silenced.
  const vst3::int32 size = data.symbolicSampleSize;
  // This is checked again here because a process call carries its own sample size.
  if (!AcceptsSampleSize(size)) return vst3::kInvalidArgument;
  // A flush call (no frames) only carries parameter changes; a negative count is no block at all.
  if (data.numSamples == 0) return vst3::kResultOk;
  if (data.numSamples < 0) return vst3::kInvalidArgument;
  const bool wide = size == vst3::kSample64;
  const int inSlots = NChannels(kBusInput);
  const int outSlots = NChannels(kBusOutput);

  // Inputs: channels the host gives beyond the plug-in's are not used; the plug-in reads silence on the
  // channels it lacks or has no pointer for. Only buses the host left active must come with buffers.
  bool missing = (data.numInputs > 0 && !data.inputs) || (data.numOutputs > 0 && !data.outputs);
  bool inputMissing = false;
  const vst3::AudioBusBuffers* in0 = data.numInputs > 0 && data.inputs ? &data.inputs[0] : nullptr;
  const vst3::AudioBusBuffers* in1 = data.numInputs > 1 && data.inputs ? &data.inputs[1] : nullptr;
  int nIn0 = 0, nIn1 = 0;
  if (data.numInputs == 0) {
    // No input buses this block: the previous block's host buffers are gone, so nothing may still point at
    // them. The plug-in reads silence.
    ConnectChannels(kBusInput, 0, inSlots, false);
  } else {
    // Every input slot is disconnected first, then only the channels this block supplies are
    // reconnected.
    ConnectChannels(kBusInput, 0, inSlots, false);
    nIn0 = UsableChannels(in0, inSlots, inputMissing);
    // A second declared input bus is the side chain, and it is used only when both the host
    // declaration and this block's buffers have it.
    const bool sideChainBus = effect.getBusCount(vst3::kAudio, vst3::kInput) >= 2;
    vst3::Bus* second = sideChainBus ? effect.getAudioInput(1) : nullptr;
    if (!sideChainBus) {
      ConnectChannels(kBusInput, 0, nIn0, true);
    } else if (second && second->isActive() && in1) {
      mSideChainActive = true;
      // With a side chain, the first bus is cut at mSideChainFirstChannel. For example, with first
      // channel 2, a 4-channel main bus and 4 slots, nIn0 = 2 and the side chain may take 2.
      nIn0 = std::min(nIn0, mSideChainFirstChannel);
      nIn1 = UsableChannels(in1, inSlots - mSideChainFirstChannel, inputMissing);
      ConnectChannels(kBusInput, 0, nIn0, true);
      ConnectChannels(kBusInput, mSideChainFirstChannel, nIn1, true);
    } else {
      if (mSideChainActive) {
        // The side chain just went off: scratch buffers are cleared so its old samples are not
        // read again.
        ClearScratchBuffers();
        mSideChainActive = false;
      }
      ConnectChannels(kBusInput, 0, nIn0, true);
    }
  }

  vst3::Bus* mainInput = effect.getAudioInput(0);
  // A missing input channel counts against the call only when the main input bus is active.
  missing = missing || (inputMissing && mainInput && mainInput->isActive());

  // Channels that lost their host buffer read silence, not what the scratch buffers held last.
  if (nIn0 + nIn1 < mLastInputChannels) ClearScratchBuffers();
  mLastInputChannels = nIn0 + nIn1;

  // Outputs: a running first channel over the host's output buses.
  struct OutBus {
    const vst3::AudioBusBuffers* bus;
    int first;
    int count;
  };
  // At most 8 output buses are taken; later ones are ignored.
  OutBus outs[8];
  int nOutBuses = 0;
  int c = 0;
  int usableOutputs = 0;
  for (vst3::int32 j = 0; j < data.numOutputs && data.outputs && j < 8; ++j) {
    const vst3::AudioBusBuffers* bus = &data.outputs[j];
    bool busMissing = false;
    // Buses fill output slots in order, each limited to what is left. For example, with 4 slots,
    // bus 0 with 2 channels and bus 1 with 4, bus 1 gets only 2.
    const int n = UsableChannels(bus, outSlots - c, busMissing);
    vst3::Bus* declared = effect.getAudioOutput(j);
    const bool active = declared && declared->isActive();
    // An inactive bus may come without buffers.
    missing = missing || (active && busMissing);
    ConnectChannels(kBusOutput, c, n, active);
    // Slots past this bus are disconnected; a later bus reconnects its own range.
    ConnectChannels(kBusOutput, c + n, outSlots - (c + n), false);
    if (active && n > 0) {
      outs[nOutBuses++] = {bus, c, n};
      usableOutputs += n;
    }
    // An inactive bus still takes its slots, so later buses keep their positions.
    c += n;
  }
  const vst3::tresult result = missing ? vst3::kInvalidArgument : vst3::kResultOk;
  // Nowhere to write: nothing to process.
  if (usableOutputs == 0) return result;

  // Blocks longer than the prepared size run in pieces of that size, so no buffer is overrun or grown.
  const int piece = GetBlockSize() > 0 ? GetBlockSize() : data.numSamples;
  for (int start = 0; start < data.numSamples; start += piece) {
    const int n = std::min(piece, data.numSamples - start);
    auto bind = [&](int direction, const vst3::AudioBusBuffers* bus, int first, int count, std::vector<void*>& ptrs) {
      if (!bus || count <= 0) return;
      // A missing channel stays null: the frame reads silence for it or writes it nowhere.
      for (int i = 0; i < count; ++i)
        ptrs[static_cast<size_t>(i)] = !bus->channelBuffers32[i] ? nullptr
                                       : wide ? static_cast<void*>(bus->channelBuffers64[i] + start)
                                              : static_cast<void*>(bus->channelBuffers32[i] + start);
      if (wide)
        BindHostBuffers(direction, first, count, reinterpret_cast<double* const*>(ptrs.data()));
      else
        BindHostFloatBuffers(direction, first, count, reinterpret_cast<float* const*>(ptrs.data()), n);
    };
    {
      bind(kBusInput, in0, 0, nIn0, mPieceInputs);
      // The side chain is bound only while it is active; otherwise its slots stay disconnected.
      if (mSideChainActive) bind(kBusInput, in1, mSideChainFirstChannel, nIn1, mPieceInputs);
    }
    for (int b = 0; b < nOutBuses; ++b) bind(kBusOutput, outs[b].bus, outs[b].first, outs[b].count, mPieceOutputs);
    // Bypass still runs per piece, so the output stays aligned with the same host buffers.
    if (IsBypassed()) {
      if (wide)
        BypassBuffers(n);
      else
        PassThroughFloat(n);
    } else {
      if (wide)
        ProcessDoubleBuffers(n);
      else
        ProcessFloatBuffers(n);
    }
  }
  return result;
}

void IFxVST3ProcessorBase::SilenceHostOutputs(vst3::ProcessData& data) noexcept {
  // Calls with no frames, no output array or an unknown sample size are left alone.
  if (vst3::IsNullRef(&data) || data.numSamples <= 0 || !data.outputs) return;
  const bool wide = data.symbolicSampleSize == vst3::kSample64;
  if (!wide && data.symbolicSampleSize != vst3::kSample32) return;
  const auto n = static_cast<size_t>(data.numSamples);
  for (vst3::int32 j = 0; j < data.numOutputs; ++j) {
    const vst3::AudioBusBuffers& bus = data.outputs[j];
    // A bus without a pointer array is skipped, and so is each null channel.
    if (!bus.channelBuffers32) continue;
    for (vst3::int32 i = 0; i < bus.numChannels; ++i) {
      if (wide) {
        if (bus.channelBuffers64[i]) std::fill_n(bus.channelBuffers64[i], n, 0.0);
      } else if (bus.channelBuffers32[i]) {
        std::fill_n(bus.channelBuffers32[i], n, 0.0f);
      }
    }
  }
}

void IFxVST3ProcessorBase::WriteOutputEvents(SpscQueue<SysExPacket>& sysExFromUI, SysExPacket& scratch,
                                             vst3::IEventList* events, int nFrames) {
  if (events && !mMidiOutQueue.IsEmpty()) {
    for (int32_t i = 0; i < mMidiOutQueue.Size(); ++i) {
      const MidiMessage& m = mMidiOutQueue.At(i);
      // Only channel messages are sent; data bytes and system messages are skipped, though still
      // consumed below.
      if (m.status < 0x80 || m.status >= 0xF0) continue;
      vst3::Event e{};
      e.busIndex = 0;
      e.sampleOffset = m.offset;
      const auto channel = static_cast<vst3::int16>(m.status & 0x0F);
      switch (m.status & 0xF0) {
        case 0x80:
          e.type = vst3::Event::kNoteOffEvent;
          e.noteOff.channel = channel;
          e.noteOff.pitch = m.data1;
          // Velocities go back to [0, 1]: 127 gives 1.0.
          e.noteOff.velocity = m.data2 / 127.0f;
          e.noteOff.noteId = -1;
          break;
        case 0x90:
          e.type = vst3::Event::kNoteOnEvent;
          e.noteOn.channel = channel;
          e.noteOn.pitch = m.data1;
          e.noteOn.tuning = 0.0f;
          e.noteOn.velocity = m.data2 / 127.0f;
          e.noteOn.noteId = -1;
          break;
        default: {
          e.type = vst3::Event::kLegacyMIDICCOutEvent;
          e.midiCCOut.channel = static_cast<vst3::int8>(channel);
          const int kind = m.status & 0xF0;
          // The 14-bit pitch bend travels as its low 7 bits in value and its high 7 bits in value 2, which
          // are the message's two data bytes.
          const int number = kind == 0xA0   ? int{vst3::kCtrlPolyPressure}
                             : kind == 0xB0 ? int{m.data1}
                             : kind == 0xC0 ? int{vst3::kCtrlProgramChange}
                             : kind == 0xD0 ? int{vst3::kAfterTouch}
                                            : int{vst3::kPitchBend};
          e.midiCCOut.controlNumber = static_cast<vst3::uint8>(number);
          // For example, 0xE3 with data 0x10, 0x40 becomes pitch bend on channel 3 with value 0x10
          // and value2 0x40. A program change carries data1 with value2 0, and a control change
          // carries data2 as its value.
          e.midiCCOut.value = static_cast<vst3::int8>(kind == 0xB0 ? m.data2 : m.data1);
          e.midiCCOut.value2 = static_cast<vst3::int8>(kind == 0xA0 || kind == 0xD0 || kind == 0xE0 ? m.data2 : 0);
          break;
        }
      }
      events->addEvent(e);
    }
    // Everything queued is consumed once handed to the host, whatever its offset.
    mMidiOutQueue.Consume(mMidiOutQueue.Size());
  }
  mMidiOutQueue.Compact();
  // Messages still queued, because there was no event list, move back by the block length. For
  // example, offset 700 after a 512-frame block becomes 188.
  for (int32_t i = 0; i < mMidiOutQueue.Size(); ++i) mMidiOutQueue.At(i).offset -= nFrames;
  // Without an event list, UI SysEx stays in its queue for a later call.
  if (!events) return;
  while (sysExFromUI.Pop(scratch)) {
    vst3::Event e{};
    e.busIndex = 0;
    e.sampleOffset = scratch.offset;
    e.type = vst3::Event::kDataEvent;
    e.data.type = vst3::DataEvent::kMidiSysEx;
    // The size is clamped to [0, kMaxSize], so a bad packet size cannot read past the scratch
    // buffer.
    e.data.size = static_cast<vst3::uint32>(std::clamp<int32_t>(scratch.size, 0, SysExPacket::kMaxSize));
    e.data.bytes = scratch.data;
    events->addEvent(e);
  }
}

bool IFxVST3ProcessorBase::EmitMidiMessage(const MidiMessage& message) {
  // Nothing sends the queue without a MIDI output bus; keeping messages there would only let it grow.
  if (!HasMidiOutput()) return false;
  // The result is that of Insert, so a full queue reports false.
  return mMidiOutQueue.Insert(message);
}

}  // namespace fx
