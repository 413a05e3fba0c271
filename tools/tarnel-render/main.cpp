// tarnel-render: runs an audio file (or a built-in demo mix) through one TarnelPelvane instance in
// host-sized blocks, writes the result and prints what the plug-in learned. The instance is the built VST 3
// bundle, hosted as a VST 3 host hosts it, or with --direct the plug-in class in-process.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <cli/Numbers.h>
#include <cli/OutputSet.h>
#include <cli/Tool.h>

#include "AudioFile.h"
#include "DemoMix.h"
#include "RenderJob.h"

namespace {

constexpr const char* kUsage =
    "usage: tarnel-render [--in FILE] [--out FILE] [--type fat|glue] [--amount PCT] [--eq PCT] [--gain DB]\n"
    "                     [--bypass] [--block N] [--state-in FILE] [--state-out FILE] [--json]\n"
    "                     [--format pcm16|pcm24|float] [--bundle PATH | --direct]\n"
    "  --in FILE        audio to process (WAV, FLAC, AIFF; mono or stereo); without it a built-in demo mix\n"
    "  --out FILE       where to write the result (.wav, .flac, .aiff); default demo-out.wav for the demo\n"
    "  --format F       output samples: pcm16, pcm24 or float (default: as the input; float for the demo;\n"
    "                   FLAC holds pcm16 and pcm24 only)\n"
    "  --type fat|glue  compression character (default glue)\n"
    "  --amount PCT     compression amount, 0 to 100 (default 50)\n"
    "  --eq PCT         equaliser amount, 0 to 200 (default 100)\n"
    "  --gain DB        output gain, -60 to 12 (default 0)\n"
    "  --bypass         bypass the plug-in\n"
    "  --block N        host block size in samples, 1 to 65536 (default 512)\n"
    "  --state-in FILE  restore a saved plug-in state before processing (options given here override it)\n"
    "  --state-out FILE save the plug-in state after processing\n"
    "  --json           print the summary as one JSON object\n"
    "  --bundle PATH    the VST 3 bundle to host (default: the one this build made)\n"
    "  --direct         run the plug-in class in-process instead of the bundle (full analysis summary)\n";

using Options = RenderOptions;
using cli::UsageError;

// A failure of the render: RunTool reports it as "tarnel-render: <what>", exit 1.
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error(what); }

bool IsFlac(const std::string& path) {
  if (path.size() < 5) return false;
  std::string ext = path.substr(path.size() - 5);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext == ".flac";
}

// The options the tool takes, beside --help and -h: the parsing knows an option by this table alone, and so
// does a value, which may not be one of them.
enum class Opt { In, Out, StateIn, StateOut, Type, Amount, Eq, Gain, Bypass, Block, Bundle, Direct, Json, Format };
constexpr cli::Option<Opt> kOptions[] = {
    {"--in", Opt::In},         {"--out", Opt::Out},       {"--state-in", Opt::StateIn}, {"--state-out", Opt::StateOut},
    {"--type", Opt::Type},     {"--amount", Opt::Amount}, {"--eq", Opt::Eq},            {"--gain", Opt::Gain},
    {"--bypass", Opt::Bypass}, {"--block", Opt::Block},   {"--bundle", Opt::Bundle},    {"--direct", Opt::Direct},
    {"--json", Opt::Json},     {"--format", Opt::Format},
};

// Empty when --help was asked for: the usage is printed then, and nothing after --help is read.
std::optional<Options> ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Missing, empty or another option, a value is refused: an empty --in would render the demo mix, an empty
    // --out nothing, and "--state-out --json" would save the state as "--json".
    auto value = [&](const char* what) { return cli::OptionValue(argc, argv, i, what, kOptions); };
    if (cli::IsHelp(a)) {
      std::fputs(kUsage, stdout);
      return std::nullopt;
    }
    const std::optional<Opt> option = cli::FindOption(kOptions, a);
    if (!option) throw UsageError{"unknown option '" + a + "' (see --help)"};
    switch (*option) {
      case Opt::In:
        o.in = value("a file name");
        break;
      case Opt::Out:
        o.out = value("a file name");
        break;
      case Opt::StateIn:
        o.stateIn = value("a file name");
        break;
      case Opt::StateOut:
        o.stateOut = value("a file name");
        break;
      case Opt::Type: {
        const std::string t = value("fat or glue");
        if (t == "fat" || t == "FAT") o.type = 0;
        else if (t == "glue" || t == "GLUE") o.type = 1;
        else throw UsageError{"--type must be fat or glue, not '" + t + "'"};
        o.haveType = true;
        break;
      }
      case Opt::Amount:
        if (!cli::ParseNumber(value("a percentage"), 0.0, 100.0, o.amount))
          throw UsageError{"--amount must be a number from 0 to 100"};
        o.haveAmount = true;
        break;
      case Opt::Eq:
        if (!cli::ParseNumber(value("a percentage"), 0.0, 200.0, o.eq))
          throw UsageError{"--eq must be a number from 0 to 200"};
        o.haveEq = true;
        break;
      case Opt::Gain:
        if (!cli::ParseNumber(value("a gain in dB"), -60.0, 12.0, o.gain))
          throw UsageError{"--gain must be a number of dB from -60 to 12"};
        o.haveGain = true;
        break;
      case Opt::Bypass:
        o.bypass = true;
        break;
      case Opt::Block: {
        int64_t b = 0;
        if (!cli::ParseWhole(value("a block size"), 1, 65536, b))
          throw UsageError{"--block must be a whole number from 1 to 65536"};
        o.block = static_cast<int>(b);
        break;
      }
      case Opt::Bundle:
        o.bundle = value("a bundle path");
        break;
      case Opt::Direct:
        o.direct = true;
        break;
      case Opt::Json:
        o.json = true;
        break;
      case Opt::Format: {
        const std::string f = value("pcm16, pcm24 or float");
        if (!ParseSampleFormat(f, o.format))
          throw UsageError{"--format must be pcm16, pcm24 or float, not '" + f + "'"};
        o.haveFormat = true;
        break;
      }
    }
  }
  if (o.in.empty() && o.out.empty()) o.out = "demo-out.wav";
  if (o.haveFormat && o.format == SampleFormat::Float && IsFlac(o.out))
    throw UsageError{"FLAC cannot hold float samples: use --format pcm16 or pcm24, or a .wav or .aiff output"};
  if (o.direct && !o.bundle.empty()) throw UsageError{"--bundle and --direct exclude each other"};
  // Written one after the other, the state would replace the render.
  if (!o.out.empty() && !o.stateOut.empty() && cli::OutputSet::SameFile(o.out, o.stateOut))
    throw UsageError{"--out '" + o.out + "' and --state-out '" + o.stateOut + "' are one file: name two files"};
  // The warnings and reasons printed on standard error would go into the audio.
  if (!o.out.empty() && cli::OutputSet::WritesIntoDescriptor(o.out, fileno(stderr)))
    throw UsageError{"'" + o.out + "' is the standard error too: its messages would go into the audio"};
  // Written straight into a file the render reads, an output would overwrite what is still to be read (the
  // float writer overtakes a 16-bit reader) or the state about to be restored. One replaced through a
  // temporary is safe: the input has been read to its end before the output replaces it.
  // So would the summary, printed into a standard output open on an input.
  for (const std::string* input : {&o.in, &o.stateIn}) {
    if (input->empty()) continue;
    const std::string both = "'" + *input + "' is both " + (input == &o.in ? "the input" : "the state to restore");
    for (const std::string* output : {&o.out, &o.stateOut})
      if (!output->empty() && cli::OutputSet::WritesIntoFile(*output, *input)) throw UsageError{both + " and an output"};
    if (cli::OutputSet::DescriptorIsOpenOn(fileno(stdout), *input)) throw UsageError{both + " and the standard output"};
  }
  if (!HostedModeAvailable()) {
    if (!o.bundle.empty())
      throw UsageError{"this build cannot host the VST 3 bundle (--bundle); it renders in-process"};
    o.direct = true;
  }
  return o;
}

struct Summary {
  double learningSeconds = -1.0;  // when learning ended during this render
  double speed = 0.0;
  double renderSeconds = 0.0;
};

std::string Fixed(double v, int digits) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", digits, v);
  return buf;
}

// Where the samples come from: the input file, read block by block, or the built-in demo mix.
class Source {
 public:
  explicit Source(const std::string& path) {
    if (path.empty()) {
      mDemo = MakeDemoMix();
      return;
    }
    std::string error;
    if (!mFile.Open(path, error)) Fail(error);
  }
  bool IsDemo() const { return !mDemo.channels.empty(); }
  int SampleRate() const { return IsDemo() ? mDemo.sampleRate : mFile.SampleRate(); }
  int Channels() const { return IsDemo() ? mDemo.NumChannels() : mFile.Channels(); }
  SampleFormat Format() const { return IsDemo() ? mDemo.format : mFile.Format(); }
  long Frames() const { return IsDemo() ? mDemo.Frames() : static_cast<long>(mFile.Frames()); }
  int64_t DeclaredFrames() const { return IsDemo() ? -1 : mFile.DeclaredFrames(); }
  // Up to n frames; fewer only at the end.
  long Read(double* const* out, long n) {
    if (IsDemo()) {
      const long got = std::max(0L, std::min(n, mDemo.Frames() - mPos));
      for (int c = 0; c < Channels(); ++c) std::copy_n(mDemo.channels[c].begin() + mPos, got, out[c]);
      mPos += got;
      return got;
    }
    std::string error;
    const long got = mFile.Read(out, n, error);
    if (got < 0) Fail(error);
    return got;
  }

 private:
  AudioBuffer mDemo;
  AudioReader mFile;
  long mPos = 0;
};

// The outputs of a render, opened before it starts so that a target that cannot be written stops the tool
// before it renders. Every output goes to a temporary file first and all replace their targets together at
// the end.
struct Outputs {
  cli::OutputSet set;
  AudioWriter writer;
  FILE* stateFile = nullptr;
};

void OpenOutputs(const Options& o, SampleFormat format, int sampleRate, int channels, Outputs& outputs) {
  std::string error;
  if (!o.out.empty()) {
    FILE* f = outputs.set.Open(o.out, true, error);
    if (!f || !outputs.writer.Open(f, o.out, format, sampleRate, channels, error)) Fail(error);
  }
  if (!o.stateOut.empty() && !(outputs.stateFile = outputs.set.Open(o.stateOut, false, error))) Fail(error);
}

// What the render loop saw.
struct Rendered {
  Summary sum;
  long frames = 0;  // rendered: what the source holds, or fewer when it ended early
  long framesRead = 0;
  WriteStats measured;
};

// Reads, renders and writes block by block. The plug-in's latency is known after its first block; the render
// runs that many samples longer and drops them from the front, so the output lines up with the input.
Rendered RenderAll(const Options& o, Source& source, RenderTarget& plugin, Outputs& outputs) {
  const int channels = source.Channels();
  const int sampleRate = source.SampleRate();
  std::vector<std::vector<double>> inBlock(2, std::vector<double>(static_cast<size_t>(o.block), 0.0));
  std::vector<std::vector<double>> outBlock(2, std::vector<double>(static_cast<size_t>(o.block), 0.0));
  double* inPtrs[2] = {inBlock[0].data(), inBlock[1].data()};
  const double* ins[2] = {inBlock[0].data(), inBlock[1].data()};
  double* outs[2] = {outBlock[0].data(), outBlock[1].data()};

  Rendered r;
  long& frames = r.frames;
  frames = source.Frames();  // what the file holds; lowered should fewer frames come
  const bool showProgress = isatty(fileno(stderr)) && frames > 10L * sampleRate;
  bool wasLearning = plugin.IsLearning();
  long inPos = 0, outPos = 0, latency = -1, processed = 0;
  int lastShown = -1;
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  while (outPos < frames) {
    const int n = static_cast<int>(std::min<long>(o.block, std::max<long>(1, frames - inPos + std::max(0L, latency))));
    const long want = std::max(0L, std::min<long>(n, frames - inPos));
    const long got = want > 0 ? source.Read(inPtrs, want) : 0;
    r.framesRead += got;
    if (got < want) frames = inPos + got;
    for (int c = 0; c < channels; ++c) std::fill(inBlock[c].begin() + got, inBlock[c].begin() + n, 0.0);
    plugin.Process(ins, outs, n);
    processed += n;
    if (latency < 0) latency = std::max(0, plugin.Latency());
    // Drop the first `latency` output samples; what is left of the block lines up with input [first, end).
    const long first = std::max(0L, latency - inPos);
    const long end = std::min<long>(n, frames + latency - inPos);
    if (end > first) {
      const double* kept[2] = {outBlock[0].data() + first, outBlock[1].data() + first};
      for (int c = 0; c < channels; ++c)
        for (long i = first; i < end; ++i)
          if (!std::isfinite(outBlock[c][i])) Fail("the plug-in produced a non-finite sample; nothing was written");
      MeasureSamples(kept, channels, end - first, r.measured);
      if (!o.out.empty() && !outputs.writer.Write(kept, end - first, error)) Fail(error);
      outPos = inPos + end - latency;
    }
    inPos += n;
    const bool learning = plugin.IsLearning();
    if (wasLearning && !learning) r.sum.learningSeconds = static_cast<double>(std::min(inPos, frames)) / sampleRate;
    wasLearning = learning;
    if (showProgress) {
      const int pct = static_cast<int>(100.0 * std::min(inPos, frames) / std::max(1L, frames));
      if (pct != lastShown) {
        std::fprintf(stderr, "\rrendering %3d%%", pct);
        lastShown = pct;
      }
    }
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (showProgress) std::fprintf(stderr, "\r              \r");
  r.sum.renderSeconds = static_cast<double>(frames) / sampleRate;
  r.sum.speed = wall > 0.0 ? static_cast<double>(processed) / sampleRate / wall : 0.0;
  return r;
}

// Finishes the audio file, writes the state and commits both: all or none. What was written, with the
// clipped samples counted by the writer.
WriteStats CommitOutputs(const Options& o, RenderTarget& plugin, const Rendered& r, Outputs& outputs) {
  std::string error;
  WriteStats written = r.measured;
  if (!o.out.empty()) {
    if (!outputs.writer.Close(error)) Fail(error);
    written.clipped = outputs.writer.Stats().clipped;
  } else {
    written.clipped = 0;
  }
  if (outputs.stateFile) {
    const std::vector<uint8_t> state = plugin.SaveState();
    if (!state.empty() && std::fwrite(state.data(), 1, state.size(), outputs.stateFile) != state.size())
      Fail("cannot write state file '" + o.stateOut + "': " + std::strerror(errno));
  }
  if (!outputs.set.Commit(error)) Fail(error);
  // A run without files to write has none that a later failure could leave new.
  if (!o.out.empty() || !o.stateOut.empty()) cli::OutputsWritten();
  return written;
}

// What the summary tells, gathered once for both of its forms.
struct SummaryFacts {
  const Options& o;
  const Rendered& r;
  const RenderReport& rep;
  const WriteStats& written;
  SampleFormat format;
  int sampleRate, channels;
  int64_t declared;  // frames the input's header declares; -1 for the demo
  bool shortInput;
  double peakDB;
};

// The JSON summary, one object of scalars and arrays of numbers, written member by member as nlohmann's dump
// writes it (members in key order, no blanks). Only scalars are made as JSON values: destroying an array or
// object value allocates (it is flattened on the heap), which would end the tool when memory runs out.
class JsonSummary {
 public:
  void Add(const char* key, const nlohmann::json& scalar) { mMembers.emplace_back(key, Dump(scalar)); }
  // A JSON array of the values, or null without them.
  template <class Values>
  void AddArray(const char* key, const Values* values) {
    std::string text = values ? "[" : "null";
    if (values) {
      for (const auto& v : *values) text += (text.size() > 1 ? "," : "") + Dump(v);
      text += "]";
    }
    mMembers.emplace_back(key, std::move(text));
  }
  std::string Text() {
    std::sort(mMembers.begin(), mMembers.end());
    std::string text = "{";
    for (const auto& [key, value] : mMembers) text += (text.size() > 1 ? "," : "") + Dump(key) + ":" + value;
    return text + "}";
  }

 private:
  static std::string Dump(const nlohmann::json& scalar) {
    return scalar.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  }
  std::vector<std::pair<std::string, std::string>> mMembers;
};

void PrintJson(const SummaryFacts& f, FILE* to) {
  using nlohmann::json;
  const Options& o = f.o;
  const RenderReport& rep = f.rep;
  JsonSummary j;
  j.Add("input", o.in.empty() ? json("demo") : json(o.in));
  j.Add("output", o.out.empty() ? json(nullptr) : json(o.out));
  j.Add("host", o.direct ? "direct" : "vst3");
  j.Add("sampleRate", f.sampleRate);
  j.Add("channels", f.channels);
  j.Add("seconds", f.r.sum.renderSeconds);
  j.Add("framesRead", f.r.framesRead);
  j.Add("framesDeclared", f.declared >= 0 ? json(f.declared) : json(nullptr));
  j.Add("type", rep.type == 1 ? "glue" : "fat");
  j.Add("amount", rep.amount);
  j.Add("eq", rep.eq);
  j.Add("gainDB", rep.gainDB);
  j.Add("bypass", rep.bypass);
  j.Add("block", o.block);
  j.Add("learningFinished", rep.learningFinished);
  j.Add("learningSeconds", f.r.sum.learningSeconds >= 0 ? json(f.r.sum.learningSeconds) : json(nullptr));
  j.Add("fatInputGain", rep.fatInputGain);
  j.Add("glueThresholdDB", rep.glueThresholdDB);
  j.AddArray("bandFrequenciesHz", rep.bands ? &rep.bands->freqs : nullptr);
  j.AddArray("bandGainsDB", rep.bands ? &rep.bands->gains : nullptr);
  j.Add("maxGainReductionDB", rep.maxGainReductionDB ? json(*rep.maxGainReductionDB) : json(nullptr));
  j.Add("latencySamples", rep.latency);
  j.Add("outputFormat", o.out.empty() ? json(nullptr) : json(SampleFormatName(f.format)));
  j.Add("peakDBFS", std::isfinite(f.peakDB) ? json(f.peakDB) : json(nullptr));
  j.Add("clippedSamples", f.written.clipped);
  j.Add("speedRealTime", f.r.sum.speed);
  std::fprintf(to, "%s\n", j.Text().c_str());
}

void PrintText(const SummaryFacts& f, FILE* to) {
  const Options& o = f.o;
  const RenderReport& rep = f.rep;
  constexpr const char* kNotSeen = "n/a (VST 3 host)";
  std::fprintf(to, "input:            %s (%d Hz, %s, %.2f s)\n", o.in.empty() ? "built-in demo mix" : o.in.c_str(),
               f.sampleRate, f.channels == 1 ? "mono" : "stereo", f.r.sum.renderSeconds);
  if (f.shortInput)
    std::fprintf(to, "frames:           %ld read of %lld declared (the file is shorter than its header says)\n",
                 f.r.framesRead, static_cast<long long>(f.declared));
  if (!o.out.empty()) std::fprintf(to, "output:           %s (%s)\n", o.out.c_str(), SampleFormatName(f.format));
  if (std::isfinite(f.peakDB))
    std::fprintf(to, "peak:             %+.2f dBFS\n", f.peakDB);
  else
    std::fprintf(to, "peak:             silence\n");
  if (f.written.clipped > 0) std::fprintf(to, "clipped:          %ld samples beyond full scale\n", f.written.clipped);
  std::fprintf(to, "host:             %s\n",
               o.direct ? "in-process (--direct)"
                        : ("VST 3 bundle " + (o.bundle.empty() ? DefaultBundlePath() : o.bundle)).c_str());
  std::fprintf(to, "settings:         %s %.0f %%, EQ %.0f %%, gain %.1f dB%s, block %d\n",
               rep.type == 1 ? "glue" : "fat", rep.amount, rep.eq, rep.gainDB, rep.bypass ? ", bypassed" : "", o.block);
  if (f.r.sum.learningSeconds >= 0)
    std::fprintf(to, "learning:         finished after %.2f s\n", f.r.sum.learningSeconds);
  else
    std::fprintf(to, "learning:         %s\n", rep.learningFinished ? "finished (restored state)" : "still running");
  std::fprintf(to, "FAT input gain:   %.4f (%+.2f dB)\n", rep.fatInputGain, 20.0 * std::log10(rep.fatInputGain));
  std::fprintf(to, "GLUE threshold:   %.2f dB\n", rep.glueThresholdDB);
  if (rep.bands) {
    const SpectrumSnapshot& spectrum = *rep.bands;
    std::fprintf(to, "band gains (dB):");
    for (int i = 0; i < SpectrumSnapshot::kBands; ++i)
      std::fprintf(to, "%s%s:%s", i % 8 == 0 ? "\n  " : "  ",
                   spectrum.freqs[i] >= 1000 ? (Fixed(spectrum.freqs[i] / 1000.0, 1) + "k").c_str()
                                             : Fixed(spectrum.freqs[i], spectrum.freqs[i] < 100 ? 1 : 0).c_str(),
                   Fixed(spectrum.gains[i], 2).c_str());
    std::fprintf(to, "\n");
  } else {
    std::fprintf(to, "band gains (dB):  %s\n", kNotSeen);
  }
  if (rep.maxGainReductionDB)
    std::fprintf(to, "max gain red.:    %.2f dB\n", *rep.maxGainReductionDB);
  else
    std::fprintf(to, "max gain red.:    %s\n", kNotSeen);
  std::fprintf(to, "latency:          %d samples\n", rep.latency);
  std::fprintf(to, "speed:            %.1f x real time\n", f.r.sum.speed);
}

int Run(int argc, char** argv) {
  const std::optional<Options> parsed = ParseOptions(argc, argv);
  if (!parsed) return 0;
  const Options& o = *parsed;
  // Audio on standard output is all that stream holds: the summary goes to standard error, with the messages,
  // as audio and download tools put what they tell there when their data is on standard output.
  const bool audioOnStandardOutput = !o.out.empty() && cli::OutputSet::WritesIntoDescriptor(o.out, fileno(stdout));
  FILE* const summary = audioOnStandardOutput ? stderr : stdout;

  Source source(o.in);
  const int channels = source.Channels();
  const int sampleRate = source.SampleRate();
  // The output keeps the input's sample format unless --format says otherwise; FLAC, which holds no float,
  // takes 24 bits for a float source.
  SampleFormat format = o.haveFormat ? o.format : source.Format();
  if (!o.haveFormat && format == SampleFormat::Float && IsFlac(o.out)) format = SampleFormat::Pcm24;
  std::string error;
  if (!o.out.empty() && !AudioWriter::Check(o.out, format, sampleRate, channels, error)) Fail(error);

  std::unique_ptr<RenderTarget> plugin =
      o.direct ? OpenDirectTarget(o, sampleRate, channels) : OpenHostedTarget(o, sampleRate, channels);
  Outputs outputs;
  OpenOutputs(o, format, sampleRate, channels, outputs);
  const Rendered rendered = RenderAll(o, source, *plugin, outputs);

  // A file that holds fewer frames than its header declares (cut short, or a data chunk that claims more
  // than is there) is rendered as far as it goes, and said so.
  const int64_t declared = source.DeclaredFrames();
  const bool shortInput = declared > rendered.framesRead;
  if (shortInput)
    std::fprintf(stderr,
                 "tarnel-render: warning: '%s' holds %ld frames, fewer than the %lld its header declares; rendered the "
                 "%ld it holds\n",
                 o.in.c_str(), rendered.framesRead, static_cast<long long>(declared), rendered.framesRead);

  const RenderReport rep = plugin->Report();
  // All or none: only now does any output replace its target.
  const WriteStats written = CommitOutputs(o, *plugin, rendered, outputs);
  const double peakDB = written.peak > 0.0 ? 20.0 * std::log10(written.peak) : -HUGE_VAL;
  if (written.clipped > 0)
    std::fprintf(stderr, "tarnel-render: warning: %ld samples beyond full scale were clipped in the %s output (peak %+.2f dBFS); --format float keeps them\n",
                 written.clipped, SampleFormatName(format), peakDB);

  const SummaryFacts facts{o, rendered, rep, written, format, sampleRate, channels, declared, shortInput, peakDB};
  if (o.json)
    PrintJson(facts, summary);
  else
    PrintText(facts, summary);
  return 0;
}

}  // namespace

// Every failure, a usage error included, is reported by cli::RunTool, which also takes the interruptions
// first, before the bundle is loaded and any thread started, and fails the run when the summary could not be
// written. A usage error prints its reason alone (see --help for the usage).
int main(int argc, char** argv) { return cli::RunTool("tarnel-render", argc, argv, Run); }
