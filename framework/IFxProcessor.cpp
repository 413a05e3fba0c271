/*
 * Sets up the audio side of a plug-in from its PluginSetup: the constructor parses the layout
 * text, then builds one pointer array and one channel slot per channel for each direction, sized
 * by the largest channel total any layout has. Each slot holds the address of its own entry in
 * that array, so slots can later redirect what ProcessBlock receives. The default hooks give a
 * plain pass-through and MIDI thru. The remaining helpers derive tempo, labels and the audio-unit
 * type code from the stored state.
 */
#include "IFxProcessor.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace fx {

IFxProcessor::IFxProcessor(const PluginSetup& setup)
    : mPluginType(setup.pluginType),
      mMidiIn(setup.midiIn),
      mMidiOut(setup.midiOut),
      mMPE(setup.mpe),
      mLatency(setup.latency) {
  // ParseChannelLayouts fills these with the largest totals over all alternatives, so "1-1 2-2"
  // yields 2 channels per direction.
  int maxChannels[kNumBusDirections] = {0, 0};
  int maxBuses[kNumBusDirections] = {0, 0};
  ParseChannelLayouts(setup.channelLayouts, mChannelLayouts, maxChannels[kBusInput], maxChannels[kBusOutput],
                      maxBuses[kBusInput], maxBuses[kBusOutput]);

  // A processor short of its channels would report success and then render silence: out of memory, the
  // construction fails instead (std::bad_alloc), and what was made is freed first.
  try {
    for (int dir = 0; dir < kNumBusDirections; ++dir) {
      const int n = maxChannels[dir];
      // One entry more than there are channels, all zeroed, so the array ends in a null entry even
      // when n is 0.
      mChannelPointers[dir] = new double*[size_t(n) + 1]();
      for (int i = 0; i < n; ++i) {
        // The slot keeps the address of its entry, so later code can repoint the entry through the
        // slot.
        auto* slot = new ChannelSlot(&mChannelPointers[dir][i]);
        if (!mChannelSlots[dir].Add(slot)) {
          delete slot;
          throw std::bad_alloc();
        }
      }
    }
  } catch (...) {
    // Pointer arrays not reached yet are still the in-class nullptr, and delete[] on null does
    // nothing.
    for (int dir = 0; dir < kNumBusDirections; ++dir) {
      mChannelSlots[dir].Clear(true);
      delete[] mChannelPointers[dir];
    }
    mChannelLayouts.Clear(true);
    throw;
  }
}

IFxProcessor::~IFxProcessor() {
  mChannelSlots[kBusInput].Clear(true);
  mChannelSlots[kBusOutput].Clear(true);
  mChannelLayouts.Clear(true);
  delete mLatencyDelay;
  mLatencyDelay = nullptr;
  delete[] mChannelPointers[kBusInput];
  delete[] mChannelPointers[kBusOutput];
}

// With 1 input and 2 outputs, output 0 gets input 0 and output 1 is zeroed; null outputs are
// skipped.
void IFxProcessor::ProcessBlock(double** inputs, double** outputs, int nFrames) {
  if (nFrames <= 0 || !outputs) return;
  const int nIn = NChannels(kBusInput);
  const int nOut = NChannels(kBusOutput);
  for (int i = 0; i < nOut; ++i) {
    double* out = outputs[i];
    if (!out) continue;
    const double* in = (i < nIn && inputs) ? inputs[i] : nullptr;
    if (in) {
      // In-place buffers (in == out) already hold the input; memmove also copes with overlapping
      // ones.
      if (in != out) std::memmove(out, in, size_t(nFrames) * sizeof(double));
    } else {
      std::fill_n(out, nFrames, 0.0);
    }
  }
}

void IFxProcessor::ReceiveMidiMessage(const MidiMessage& message) { EmitMidiMessage(message); }

// A refused message does not stop the loop, so later messages still go out.
bool IFxProcessor::EmitMidiMessages(std::span<const MidiMessage> messages) {
  bool all = true;
  for (const MidiMessage& message : messages) {
    if (!EmitMidiMessage(message)) all = false;
  }
  return all;
}

void IFxProcessor::ChangeLatency(int samples) {
  mLatency.store(samples, std::memory_order_relaxed);
  // The bypass delay exists only after MakeLatencyDelay; without it only the stored value changes.
  if (mLatencyDelay) mLatencyDelay->SetLength(samples);
}

double IFxProcessor::SamplesPerBeat() const {
  const double tempo = mTransport.mTempo;
  // The negated test also turns NaN into 0. At 48000 Hz and 120 BPM: 48000 * 60 / 120 = 24000
  // samples.
  if (!(tempo > 0.0)) return 0.0;
  return GetSampleRate() * 60.0 / tempo;
}

void IFxProcessor::SetChannelLabel(int direction, int channel, const char* format, bool zeroBased) {
  ChannelSlot* slot = Slot(direction, channel);
  if (!slot || !format) return;
  slot->mLabel.Printf(32, format, zeroBased ? channel : channel + 1);
}

const char* IFxProcessor::ChannelLabel(int direction, int channel) const {
  const ChannelSlot* slot = Slot(direction, channel);
  return slot ? slot->mLabel.Get() : "";
}

int32_t IFxProcessor::ComponentTypeCode() const {
  switch (mPluginType) {
    case kPluginEffect:
      // An effect with MIDI input is reported as a MIDI-controlled effect; any unknown type falls
      // back to a plain effect.
      return mMidiIn ? FourCC("aumf") : FourCC("aufx");
    case kPluginInstrument:
      return FourCC("aumu");
    case kPluginMidiEffect:
      return FourCC("aumi");
    default:
      return FourCC("aufx");
  }
}

}  // namespace fx
