#pragma once

#include <string>
#include <vector>

// Planar double-precision audio as the render tool reads and writes it.
struct AudioBuffer {
  int sampleRate = 0;
  std::vector<std::vector<double>> channels;

  int NumChannels() const { return static_cast<int>(channels.size()); }
  long Frames() const { return channels.empty() ? 0 : static_cast<long>(channels[0].size()); }
};

// Reads any file libsndfile knows (WAV, FLAC, AIFF, ...). Only mono and stereo are accepted.
// On failure returns false with a one-line reason in error.
bool ReadAudioFile(const std::string& path, AudioBuffer& out, std::string& error);

// Writes the buffer in the format the file name's extension names (.wav: 24-bit PCM, .flac: 24-bit,
// .aif/.aiff: 24-bit), through a temporary file beside it that is renamed into place only when the whole
// file has been written, so a failure never leaves a partial file behind.
bool WriteAudioFile(const std::string& path, const AudioBuffer& in, std::string& error);
