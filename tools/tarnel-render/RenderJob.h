#pragma once
// What tarnel-render asks of a plug-in instance, whichever way it is hosted: in-process through the plug-in
// class (--direct), or the built VST 3 bundle loaded through its factory as a host loads it.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AudioFile.h"
#include "SpectrumSnapshot.h"

struct RenderOptions {
  std::string in, out, stateIn, stateOut, bundle;
  bool direct = false;
  bool haveType = false, haveAmount = false, haveEq = false, haveGain = false;
  int type = 1;
  double amount = 50.0, eq = 100.0, gain = 0.0;
  bool bypass = false;
  int block = 512;
  bool json = false;
  bool haveFormat = false;
  SampleFormat format = SampleFormat::Pcm24;
};

// The instance's settings and learning results after the render, as far as this way of hosting shows them.
struct RenderReport {
  int type = 1;  // 0 FAT, 1 GLUE
  double amount = 0.0, eq = 0.0, gainDB = 0.0;
  bool bypass = false;
  bool learningFinished = false;
  double fatInputGain = 1.0;
  double glueThresholdDB = 0.0;
  int latency = 0;
  // Only the in-process instance shows its equaliser and compressor meters; a VST 3 host sees neither.
  std::optional<SpectrumSnapshot> bands;
  std::optional<double> maxGainReductionDB;
};

class RenderTarget {
 public:
  virtual ~RenderTarget() = default;
  // One host block of n <= block frames, as many channels as opened; the settings go in with the first.
  virtual void Process(const double* const* in, double* const* out, int n) = 0;
  virtual int Latency() = 0;
  // Asked between blocks.
  virtual bool IsLearning() = 0;
  // The bytes --state-out writes and --state-in reads.
  virtual std::vector<uint8_t> SaveState() = 0;
  virtual RenderReport Report() = 0;
};

// What fails here is thrown as the tool's failures are (see cli/Tool.h): a std::runtime_error with the
// one-line reason (exit 1), a cli::UsageError for a command line the build cannot take (exit 2).

// Both restore opt.stateIn first when given (a std::runtime_error when they cannot), then apply the options.
std::unique_ptr<RenderTarget> OpenDirectTarget(const RenderOptions& opt, int sampleRate, int channels);

// Hosting the VST 3 bundle; builds without the bundle have no such mode (HostedModeAvailable() false).
bool HostedModeAvailable();
std::string DefaultBundlePath();
std::unique_ptr<RenderTarget> OpenHostedTarget(const RenderOptions& opt, int sampleRate, int channels);

// The whole state file, refused above a sane size.
std::vector<uint8_t> ReadStateFile(const std::string& path);
// What either way of hosting says when the plug-in refuses the input's sample rate: the rate, and the rates
// it takes.
std::runtime_error RefusedSampleRate(const RenderOptions& opt, int sampleRate);
