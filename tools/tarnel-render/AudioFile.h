#pragma once

#include <string>
#include <vector>

// The sample formats the render tool writes: 16- or 24-bit integer, or 32-bit IEEE float.
enum class SampleFormat { Pcm16, Pcm24, Float };

// "pcm16", "pcm24", "float".
const char* SampleFormatName(SampleFormat format);
// False for any other text.
bool ParseSampleFormat(const std::string& text, SampleFormat& out);

// Planar double-precision audio as the render tool reads and writes it. format: what the source file held
// (the nearest format the tool writes), or what a synthesised buffer should be written as.
struct AudioBuffer {
  int sampleRate = 0;
  std::vector<std::vector<double>> channels;
  SampleFormat format = SampleFormat::Pcm24;

  int NumChannels() const { return static_cast<int>(channels.size()); }
  long Frames() const { return channels.empty() ? 0 : static_cast<long>(channels[0].size()); }
};

// Reads any file libsndfile knows (WAV, FLAC, AIFF, ...). Only mono and stereo are accepted.
// On failure returns false with a one-line reason in error.
bool ReadAudioFile(const std::string& path, AudioBuffer& out, std::string& error);

// What a written file did to the samples: how many lay beyond full scale (|x| > 1) and were clipped by an
// integer format (always 0 for float), and the largest magnitude.
struct WriteStats {
  long clipped = 0;
  double peak = 0.0;
};

// Writes the buffer in the container the file name's extension names (.wav, .flac, .aif/.aiff) with the given
// sample format (FLAC holds integers only), through a temporary file beside it that is renamed into place
// only when the whole file has been written, so a failure never leaves a partial file behind. Integer
// formats clip samples beyond full scale rather than wrap them.
bool WriteAudioFile(const std::string& path, const AudioBuffer& in, SampleFormat format, std::string& error,
                    WriteStats* stats = nullptr);
// In the buffer's own format.
inline bool WriteAudioFile(const std::string& path, const AudioBuffer& in, std::string& error) {
  return WriteAudioFile(path, in, in.format, error);
}

// The largest magnitude of the buffer and how many samples lie beyond full scale.
WriteStats MeasureSamples(const AudioBuffer& in);
