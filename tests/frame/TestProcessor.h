#pragma once

#include <vector>

#include "IFxProcessor.h"

namespace fx::test {

inline PluginSetup MakeSetup(const char* layouts, int latency = 0) {
  PluginSetup setup;
  setup.channelLayouts = layouts;
  setup.latency = latency;
  return setup;
}

// A frame as a binding would make it, with a recording MIDI sink. Processing, when enabled, writes
// output = 2 x input + 0.25, so a test can tell processed samples from passed-through ones.
class TestProcessor : public IFxProcessor {
 public:
  explicit TestProcessor(const char* layouts, int latency = 0) : IFxProcessor(MakeSetup(layouts, latency)) {}
  explicit TestProcessor(const PluginSetup& setup) : IFxProcessor(setup) {}

  void ProcessBlock(double** inputs, double** outputs, int nFrames) override {
    ++processCalls;
    lastInputs = inputs;
    lastOutputs = outputs;
    if (!processes) {
      IFxProcessor::ProcessBlock(inputs, outputs, nFrames);
      return;
    }
    for (int c = 0; c < NChannels(kBusOutput); ++c) {
      const double* in = c < NChannels(kBusInput) ? inputs[c] : nullptr;
      for (int i = 0; i < nFrames; ++i) outputs[c][i] = 2.0 * (in ? in[i] : 0.0) + 0.25;
    }
  }

  bool EmitMidiMessage(const MidiMessage& message) override {
    emitted.push_back(message);
    return !(refuseStatus != 0 && message.status == refuseStatus);
  }

  bool processes = true;
  int processCalls = 0;
  double** lastInputs = nullptr;
  double** lastOutputs = nullptr;
  uint8_t refuseStatus = 0;
  std::vector<MidiMessage> emitted;
};

}  // namespace fx::test
