/*
 * Moves audio between files and planar double buffers through libsndfile. AudioReader opens a
 * regular file, refuses anything but mono or stereo with a rate and frames, maps the source
 * encoding to a format the tool writes, and for WAV-family containers also asks the header for its
 * declared length; Read then de-interleaves chunks into the caller's channels. AudioWriter checks
 * name and format before anything is opened, then interleaves chunks on Write while tracking peak
 * and clip counts, and Close finishes the header. ReadAudioFile and WriteAudioFile run these over
 * a whole buffer; the writer goes through an OutputSet that is committed only after Close
 * succeeds.
 */
#include "AudioFile.h"

#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include <cli/OutputSet.h>

#include "FileUtf8.h"
#include "WavDeclaredFrames.h"

namespace {

// Frames per libsndfile call. Reader and writer size their interleaved scratch to this times the
// channel count, so Read and Write split every request into pieces no larger.
constexpr long kChunkFrames = 4096;

std::string Extension(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  // A dot before the position FinalNameStart gives yields no extension; the result is lowercased,
  // so "Take.WAV" gives "wav".
  if (dot == std::string::npos || dot < fx::FinalNameStart(path.c_str())) return std::string();
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// The nearest format the tool writes for a source's sample format: integer sources keep their width where
// it is one of ours; 8-bit goes up to 16; 32-bit integer and every floating-point source become float.
SampleFormat FromSource(int sfFormat) {
  // Only the encoding bits are compared, with the container bits masked off; any encoding not
  // listed falls to the default.
  switch (sfFormat & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return SampleFormat::Pcm16;
    case SF_FORMAT_PCM_24: return SampleFormat::Pcm24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE: return SampleFormat::Float;
    default: return SampleFormat::Pcm24;
  }
}

// Why a file that is not read could not be opened.
std::string WhyNotReadable(const std::string& path, int err) {
  // A name too long to be looked at says nothing of what stands there.
  if (err == ENAMETOOLONG) return std::strerror(err);
  // Consulted only to word the message, after the open has already failed.
  switch (fx::PathKindUtf8(path.c_str())) {
    case fx::PathKind::Folder: return "it is a folder";
    case fx::PathKind::Other: return "it is not a regular file";
    default: return err ? std::strerror(err) : "it cannot be opened";
  }
}

// The libsndfile format for an output name and sample format; false with a reason.
bool SfFormatFor(const std::string& name, SampleFormat sampleFormat, int& format, std::string& error) {
  const std::string ext = Extension(name);
  if (ext == "wav") format = SF_FORMAT_WAV;
  else if (ext == "flac") format = SF_FORMAT_FLAC;
  else if (ext == "aif" || ext == "aiff") format = SF_FORMAT_AIFF;
  else {
    error = "cannot tell the output format from '" + name + "' (use .wav, .flac or .aiff)";
    return false;
  }
  // Refused before the subtype is added, so format is left holding only the container bits.
  if (sampleFormat == SampleFormat::Float && ext == "flac") {
    error = "FLAC cannot hold float samples; write '" + name + "' as pcm16 or pcm24, or use .wav or .aiff";
    return false;
  }
  // The sample subtype is ORed onto the container, e.g. "mix.flac" with Pcm24 gives SF_FORMAT_FLAC
  // | SF_FORMAT_PCM_24.
  format |= sampleFormat == SampleFormat::Pcm16   ? SF_FORMAT_PCM_16
            : sampleFormat == SampleFormat::Pcm24 ? SF_FORMAT_PCM_24
                                                  : SF_FORMAT_FLOAT;
  return true;
}

}  // namespace

const char* SampleFormatName(SampleFormat format) {
  switch (format) {
    case SampleFormat::Pcm16: return "pcm16";
    case SampleFormat::Pcm24: return "pcm24";
    case SampleFormat::Float: return "float";
  }
  // Reached only for a value outside the three enumerators.
  return "pcm24";
}

bool ParseSampleFormat(const std::string& text, SampleFormat& out) {
  for (SampleFormat f : {SampleFormat::Pcm16, SampleFormat::Pcm24, SampleFormat::Float}) {
    // Exact, case-sensitive match: "PCM16" is refused.
    if (text == SampleFormatName(f)) {
      out = f;
      return true;
    }
  }
  return false;
}

// Adds to s rather than resetting it, so callers either start from a fresh WriteStats or keep
// running totals. Exactly 1.0 is not counted: samples 0.5, -1.2 and 1.0 give peak 1.2 and one
// clipped sample.
void MeasureSamples(const double* const* channels, int numChannels, long n, WriteStats& s) {
  for (int c = 0; c < numChannels; ++c)
    for (long i = 0; i < n; ++i) {
      const double a = std::fabs(channels[c][i]);
      if (a > s.peak) s.peak = a;
      if (a > 1.0) ++s.clipped;
    }
}

WriteStats MeasureSamples(const AudioBuffer& in) {
  WriteStats s;
  for (const auto& ch : in.channels) {
    const double* p = ch.data();
    // Each channel is measured as a one-channel array through the address of its data pointer.
    MeasureSamples(&p, 1, static_cast<long>(ch.size()), s);
  }
  return s;
}

// ---- AudioReader ----

AudioReader::~AudioReader() {
  // libsndfile was told not to close the descriptor, so the FILE that owns it is closed
  // separately, and only after sf_close.
  if (mSnd) sf_close(mSnd);
  if (mFile) std::fclose(mFile);
}

// Handles opened before a failure stay in the members and are released by the destructor.
bool AudioReader::Open(const std::string& path, std::string& error) {
  mPath = path;
  // Regular files only, opened without waiting: a FIFO would otherwise hold the tool until a writer came.
  errno = 0;
  mFile = fx::OpenRegularFileUtf8(path.c_str());
  if (!mFile) {
    error = "cannot read audio file '" + path + "': " + WhyNotReadable(path, errno);
    return false;
  }
  const int fd = fileno(mFile);
  SF_INFO info{};
  // SF_FALSE leaves the descriptor with mFile; it is not closed twice.
  mSnd = sf_open_fd(fd, SFM_READ, &info, SF_FALSE);
  if (!mSnd) {
    // sf_strerror with no handle reports the failure of the last open.
    error = "cannot read audio file '" + path + "': " + sf_strerror(nullptr);
    return false;
  }
  if (info.channels < 1 || info.channels > 2) {
    error = "'" + path + "' has " + std::to_string(info.channels) + " channels; only mono and stereo are supported";
    return false;
  }
  // Which rates are rendered is the plug-in's to say; a header without a rate is no audio at all.
  if (info.samplerate <= 0) {
    error = "'" + path + "' declares a sample rate of " + std::to_string(info.samplerate) + " Hz";
    return false;
  }
  if (info.frames <= 0) {
    error = "'" + path + "' holds no audio";
    return false;
  }
  mSampleRate = info.samplerate;
  mChannels = info.channels;
  mFormat = FromSource(info.format);
  mFrames = info.frames;
  const int container = info.format & SF_FORMAT_TYPEMASK;
  if (container == SF_FORMAT_WAV || container == SF_FORMAT_WAVEX || container == SF_FORMAT_RF64 ||
      container == SF_FORMAT_W64) {
    // pread reads at absolute offsets, so libsndfile's file position is untouched; the loop
    // retries short reads and stops at end of file or on an error, returning the bytes it got.
    mDeclaredFrames = WavDeclaredFrames([fd](uint64_t offset, void* buf, size_t n) -> size_t {
      size_t got = 0;
      while (got < n) {
        const ssize_t r = pread(fd, static_cast<char*>(buf) + got, n - got, static_cast<off_t>(offset + got));
        if (r <= 0) break;
        got += static_cast<size_t>(r);
      }
      return got;
    });
  }
  mInterleaved.assign(static_cast<size_t>(kChunkFrames) * mChannels, 0.0);
  return true;
}

// out needs mChannels arrays of at least n frames. Example, mono with 9000 frames left and n =
// 10000: the chunks ask 4096, 4096 and 1808 and get 4096, 4096 and 808; the short third read ends
// the loop and 9000 is returned, then 0 on the next call.
long AudioReader::Read(double* const* out, long n, std::string& error) {
  long done = 0;
  while (done < n) {
    const long want = std::min(kChunkFrames, n - done);
    const sf_count_t got = sf_readf_double(mSnd, mInterleaved.data(), want);
    for (sf_count_t i = 0; i < got; ++i)
      for (int c = 0; c < mChannels; ++c) out[c][done + i] = mInterleaved[static_cast<size_t>(i * mChannels + c)];
    done += static_cast<long>(got);
    if (got < want) break;
  }
  // A short read is only an error when libsndfile's error state says so; otherwise it was the end
  // of the file and the partial count stands.
  const int err = sf_error(mSnd);
  if (err != SF_ERR_NO_ERROR) {
    error = "error while reading '" + mPath + "': " + sf_error_number(err);
    return -1;
  }
  return done;
}

// ---- AudioWriter ----

AudioWriter::~AudioWriter() {
  if (mSnd) sf_close(mSnd);
}

// Static, and touches no file, so a bad name, format, rate or channel count fails before any
// output exists.
bool AudioWriter::Check(const std::string& name, SampleFormat sampleFormat, int sampleRate, int channels,
                        std::string& error) {
  int format = 0;
  if (!SfFormatFor(name, sampleFormat, format, error)) return false;
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  info.format = format;
  if (!sf_format_check(&info)) {
    error = "the output format cannot hold " + std::to_string(channels) + " channels at " + std::to_string(sampleRate) +
            " Hz";
    return false;
  }
  return true;
}

bool AudioWriter::Open(FILE* f, const std::string& name, SampleFormat sampleFormat, int sampleRate, int channels,
                       std::string& error) {
  if (!Check(name, sampleFormat, sampleRate, channels, error)) return false;
  SF_INFO info{};
  info.samplerate = sampleRate;
  info.channels = channels;
  // Check has just accepted the same arguments, so this call cannot fail and its result is not
  // needed.
  SfFormatFor(name, sampleFormat, info.format, error);
  mName = name;
  mSnd = sf_open_fd(fileno(f), SFM_WRITE, &info, SF_FALSE);
  if (!mSnd) {
    error = "cannot write '" + name + "': " + sf_strerror(nullptr);
    return false;
  }
  // Values beyond full scale are clipped by the integer format, not wrapped.
  sf_command(mSnd, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  mChannels = channels;
  // Clip counts are kept only for integer formats, where such samples are actually clipped.
  mFloat = sampleFormat == SampleFormat::Float;
  mInterleaved.assign(static_cast<size_t>(kChunkFrames) * channels, 0.0);
  return true;
}

bool AudioWriter::Write(const double* const* in, long n, std::string& error) {
  for (long pos = 0; pos < n; pos += kChunkFrames) {
    const long m = std::min(kChunkFrames, n - pos);
    for (long i = 0; i < m; ++i)
      for (int c = 0; c < mChannels; ++c) mInterleaved[static_cast<size_t>(i * mChannels + c)] = in[c][pos + i];
    if (sf_writef_double(mSnd, mInterleaved.data(), m) != m) {
      error = "error while writing '" + mName + "': " + sf_strerror(mSnd);
      return false;
    }
  }
  // Measured only after every chunk was written, so a failed write leaves the stats unchanged;
  // peak is kept for every format.
  WriteStats s;
  MeasureSamples(in, mChannels, n, s);
  mStats.peak = std::max(mStats.peak, s.peak);
  if (!mFloat) mStats.clipped += s.clipped;
  return true;
}

bool AudioWriter::Close(std::string& error) {
  // mSnd is cleared first so the destructor never closes the handle a second time, even when
  // finishing fails.
  SNDFILE* snd = mSnd;
  mSnd = nullptr;
  // libsndfile writes the final header here; its failures show in the file's error state before closing.
  sf_write_sync(snd);
  const int err = sf_error(snd);
  if (sf_close(snd) != 0 || err != SF_ERR_NO_ERROR) {
    // The reason is omitted when only sf_close failed and the error state was clear.
    error = "error while finishing '" + mName + "'" + (err ? std::string(": ") + sf_error_number(err) : std::string());
    return false;
  }
  return true;
}

// ---- Whole files ----

bool ReadAudioFile(const std::string& path, AudioBuffer& out, std::string& error) {
  AudioReader reader;
  if (!reader.Open(path, error)) return false;
  out.sampleRate = reader.SampleRate();
  out.format = reader.Format();
  out.channels.assign(static_cast<size_t>(reader.Channels()), {});
  std::vector<std::vector<double>> block(out.channels.size(), std::vector<double>(static_cast<size_t>(kChunkFrames)));
  // For mono both entries point at the same block; Read touches only the first.
  double* ptrs[2] = {block[0].data(), block.back().data()};
  for (;;) {
    const long got = reader.Read(ptrs, kChunkFrames, error);
    if (got < 0) return false;
    if (got == 0) break;
    for (size_t c = 0; c < out.channels.size(); ++c) out.channels[c].insert(out.channels[c].end(), block[c].begin(), block[c].begin() + got);
  }
  // A header that promised frames which reading never delivered is refused here as well.
  if (out.Frames() == 0) {
    error = "'" + path + "' holds no audio";
    return false;
  }
  return true;
}

bool WriteAudioFile(const std::string& path, const AudioBuffer& in, SampleFormat format, std::string& error,
                    WriteStats* stats) {
  // Checked before OutputSet opens anything, so a bad name creates no file.
  if (!AudioWriter::Check(path, format, in.sampleRate, in.NumChannels(), error)) return false;
  cli::OutputSet outputs;
  FILE* f = outputs.Open(path, true, error);
  if (!f) return false;
  AudioWriter writer;
  if (!writer.Open(f, path, format, in.sampleRate, in.NumChannels(), error)) return false;
  std::vector<const double*> ptrs;
  for (const auto& ch : in.channels) ptrs.push_back(ch.data());
  if (!writer.Write(ptrs.data(), in.Frames(), error) || !writer.Close(error)) return false;
  // Committed only after Close has written the header; any earlier return skips the commit.
  if (!outputs.Commit(error)) return false;
  // Stats are handed out only when the whole write succeeded.
  if (stats) *stats = writer.Stats();
  return true;
}
