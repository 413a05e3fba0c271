#pragma once
// 32-bit float WAV files, so the command's renders open in any audio editor.
#include <string>
#include <vector>

namespace aaxhost {

// channels[c][i]; all channels the same length. False when the file cannot be written in full.
bool WriteWavFloat(const std::string& path, const std::vector<std::vector<float>>& channels, int sampleRate);

// A deterministic stereo test mix (kick, bass, chords and noise hats) of the given length.
std::vector<std::vector<float>> MakeTestMix(int sampleRate, double seconds, int channels);

}  // namespace aaxhost
