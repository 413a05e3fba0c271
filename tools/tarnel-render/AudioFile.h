#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct sf_private_tag;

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

// What a written file did to the samples: how many lay beyond full scale (|x| > 1) and were clipped by an
// integer format (always 0 for float), and the largest magnitude.
struct WriteStats {
  long clipped = 0;
  double peak = 0.0;
};

// Reads any file libsndfile knows (WAV, FLAC, AIFF, ...) block by block. Only regular files are read (a FIFO,
// device or folder is refused at once), and only mono and stereo.
class AudioReader {
 public:
  AudioReader() = default;
  ~AudioReader();
  AudioReader(const AudioReader&) = delete;
  AudioReader& operator=(const AudioReader&) = delete;

  // False with a one-line reason in error.
  bool Open(const std::string& path, std::string& error);
  int SampleRate() const { return mSampleRate; }
  int Channels() const { return mChannels; }
  SampleFormat Format() const { return mFormat; }
  // The frames the file holds and can be read.
  int64_t Frames() const { return mFrames; }
  // The frames the header of a WAV file (plain, extensible, RF64 or Wave64) declares for its audio; -1 when it
  // does not tell (other containers, compressed data, a length left open by a streaming writer).
  int64_t DeclaredFrames() const { return mDeclaredFrames; }
  // Up to n frames into out[c][0..n); the count read, 0 at the end, -1 with a reason on a read error.
  long Read(double* const* out, long n, std::string& error);

 private:
  std::string mPath;
  FILE* mFile = nullptr;
  sf_private_tag* mSnd = nullptr;
  int mSampleRate = 0, mChannels = 0;
  SampleFormat mFormat = SampleFormat::Pcm24;
  int64_t mFrames = 0, mDeclaredFrames = -1;
  std::vector<double> mInterleaved;
};

// Writes audio block by block into an open file in the container the output name's extension names (.wav,
// .flac, .aif/.aiff) with the given sample format (FLAC holds integers only). Integer formats clip samples
// beyond full scale rather than wrap them. The file must allow seeking: the header is finished at the end.
class AudioWriter {
 public:
  AudioWriter() = default;
  ~AudioWriter();
  AudioWriter(const AudioWriter&) = delete;
  AudioWriter& operator=(const AudioWriter&) = delete;

  // Whether name's extension and the format can hold this audio, before anything is opened; false with a
  // one-line reason.
  static bool Check(const std::string& name, SampleFormat format, int sampleRate, int channels, std::string& error);
  // Starts the file in f (not owned; left open). name: the output's name, for its extension and messages.
  bool Open(FILE* f, const std::string& name, SampleFormat format, int sampleRate, int channels, std::string& error);
  // n frames from in[c][0..n).
  bool Write(const double* const* in, long n, std::string& error);
  // Finishes the header; the file stays open.
  bool Close(std::string& error);
  // The samples written so far.
  const WriteStats& Stats() const { return mStats; }

 private:
  std::string mName;
  sf_private_tag* mSnd = nullptr;
  int mChannels = 0;
  bool mFloat = false;
  WriteStats mStats;
  std::vector<double> mInterleaved;
};

// Reads a whole file (see AudioReader). On failure returns false with a one-line reason in error.
bool ReadAudioFile(const std::string& path, AudioBuffer& out, std::string& error);

// Writes the buffer to path with the given sample format, all or nothing: through an exclusive temporary
// file beside it that replaces path only when the whole file has been written, so a failure never leaves a
// partial file behind (a device is written straight).
bool WriteAudioFile(const std::string& path, const AudioBuffer& in, SampleFormat format, std::string& error,
                    WriteStats* stats = nullptr);
// In the buffer's own format.
inline bool WriteAudioFile(const std::string& path, const AudioBuffer& in, std::string& error) {
  return WriteAudioFile(path, in, in.format, error);
}

// The largest magnitude of n frames of the channels and how many samples lie beyond full scale, added to s.
void MeasureSamples(const double* const* channels, int numChannels, long n, WriteStats& s);
// The same for a whole buffer.
WriteStats MeasureSamples(const AudioBuffer& in);
