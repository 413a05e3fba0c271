#include "AudioFile.h"

#include <sndfile.h>

#include <algorithm>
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

}  // namespace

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

bool WriteAudioFile(const std::string& path, const AudioBuffer& in, std::string& error) {
  const std::string ext = Extension(path);
  int format = 0;
  if (ext == "wav") format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  else if (ext == "flac") format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
  else if (ext == "aif" || ext == "aiff") format = SF_FORMAT_AIFF | SF_FORMAT_PCM_24;
  else {
    error = "cannot tell the output format from '" + path + "' (use .wav, .flac or .aiff)";
    return false;
  }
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
  return ok;
}
