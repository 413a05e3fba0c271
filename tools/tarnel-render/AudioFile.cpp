#include "AudioFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "UserFiles.h"

namespace {

std::string Extension(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  std::string ext = path.substr(dot + 1);
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// The nearest format the tool writes for a source's sample format: integer sources keep their width where
// it is one of ours; 8-bit goes up to 16; 32-bit integer and every floating-point source become float.
SampleFormat FromSource(int sfFormat) {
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

}  // namespace

const char* SampleFormatName(SampleFormat format) {
  switch (format) {
    case SampleFormat::Pcm16: return "pcm16";
    case SampleFormat::Pcm24: return "pcm24";
    case SampleFormat::Float: return "float";
  }
  return "pcm24";
}

bool ParseSampleFormat(const std::string& text, SampleFormat& out) {
  for (SampleFormat f : {SampleFormat::Pcm16, SampleFormat::Pcm24, SampleFormat::Float}) {
    if (text == SampleFormatName(f)) {
      out = f;
      return true;
    }
  }
  return false;
}

WriteStats MeasureSamples(const AudioBuffer& in) {
  WriteStats s;
  for (const auto& ch : in.channels)
    for (double v : ch) {
      const double a = std::fabs(v);
      if (a > s.peak) s.peak = a;
      if (a > 1.0) ++s.clipped;
    }
  return s;
}

bool ReadAudioFile(const std::string& path, AudioBuffer& out, std::string& error) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) {
    error = "cannot read audio file '" + path + "': " + sf_strerror(nullptr);
    return false;
  }
  if (info.channels < 1 || info.channels > 2) {
    sf_close(f);
    error = "'" + path + "' has " + std::to_string(info.channels) + " channels; only mono and stereo are supported";
    return false;
  }
  if (info.samplerate < 8000 || info.samplerate > 384000) {
    sf_close(f);
    error = "'" + path + "' has an unsupported sample rate of " + std::to_string(info.samplerate) + " Hz";
    return false;
  }
  out.sampleRate = info.samplerate;
  out.format = FromSource(info.format);
  out.channels.assign(static_cast<size_t>(info.channels), {});
  std::vector<double> interleaved(static_cast<size_t>(4096) * info.channels);
  for (;;) {
    const sf_count_t got = sf_readf_double(f, interleaved.data(), 4096);
    if (got <= 0) break;
    for (sf_count_t i = 0; i < got; ++i)
      for (int c = 0; c < info.channels; ++c) out.channels[c].push_back(interleaved[i * info.channels + c]);
  }
  const int err = sf_error(f);
  sf_close(f);
  if (err != SF_ERR_NO_ERROR) {
    error = "error while reading '" + path + "': " + sf_error_number(err);
    return false;
  }
  if (out.Frames() == 0) {
    error = "'" + path + "' holds no audio";
    return false;
  }
  return true;
}

bool WriteAudioFile(const std::string& path, const AudioBuffer& in, SampleFormat sampleFormat, std::string& error,
                    WriteStats* stats) {
  const std::string ext = Extension(path);
  int format = 0;
  if (ext == "wav") format = SF_FORMAT_WAV;
  else if (ext == "flac") format = SF_FORMAT_FLAC;
  else if (ext == "aif" || ext == "aiff") format = SF_FORMAT_AIFF;
  else {
    error = "cannot tell the output format from '" + path + "' (use .wav, .flac or .aiff)";
    return false;
  }
  if (sampleFormat == SampleFormat::Float && ext == "flac") {
    error = "FLAC cannot hold float samples; write '" + path + "' as pcm16 or pcm24, or use .wav or .aiff";
    return false;
  }
  format |= sampleFormat == SampleFormat::Pcm16   ? SF_FORMAT_PCM_16
            : sampleFormat == SampleFormat::Pcm24 ? SF_FORMAT_PCM_24
                                                  : SF_FORMAT_FLOAT;
  SF_INFO info{};
  info.samplerate = in.sampleRate;
  info.channels = in.NumChannels();
  info.format = format;
  if (!sf_format_check(&info)) {
    error = "the output format cannot hold " + std::to_string(info.channels) + " channels at " +
            std::to_string(info.samplerate) + " Hz";
    return false;
  }
  const std::string tmp = UserFiles::TemporaryPathFor(path);
  SNDFILE* f = sf_open(tmp.c_str(), SFM_WRITE, &info);
  if (!f) {
    error = "cannot write '" + path + "': " + sf_strerror(nullptr);
    return false;
  }
  // Values beyond full scale are clipped by the integer format, not wrapped.
  sf_command(f, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  const int ch = info.channels;
  std::vector<double> interleaved(static_cast<size_t>(4096) * ch);
  bool ok = true;
  for (long pos = 0; pos < in.Frames() && ok; pos += 4096) {
    const long n = std::min<long>(4096, in.Frames() - pos);
    for (long i = 0; i < n; ++i)
      for (int c = 0; c < ch; ++c) interleaved[i * ch + c] = in.channels[c][pos + i];
    ok = sf_writef_double(f, interleaved.data(), n) == n;
  }
  if (!ok) error = std::string("error while writing '") + path + "': " + sf_strerror(f);
  if (sf_close(f) != 0 && ok) {
    ok = false;
    error = "error while closing '" + path + "'";
  }
  if (ok && !UserFiles::RenameOver(tmp, path)) {
    ok = false;
    error = "cannot move the finished file into place at '" + path + "'";
  }
  if (!ok) UserFiles::RemoveFile(tmp);
  if (ok && stats) {
    *stats = MeasureSamples(in);
    if (sampleFormat == SampleFormat::Float) stats->clipped = 0;
  }
  return ok;
}
