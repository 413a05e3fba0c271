#include <aaxhost/Wav.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>

namespace aaxhost {

namespace {
void Put32(std::vector<uint8_t>& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
}  // namespace

bool WriteWavFloat(const std::string& path, const std::vector<std::vector<float>>& channels, int sampleRate) {
  if (channels.empty() || sampleRate <= 0) return false;
  const size_t frames = channels[0].size();
  const uint16_t nch = uint16_t(channels.size());
  const uint64_t dataBytes = uint64_t(frames) * nch * 4;
  if (dataBytes > 0xFFFFFF00ull) return false;
  std::vector<uint8_t> b;
  b.reserve(44 + size_t(dataBytes));
  b.insert(b.end(), {'R', 'I', 'F', 'F'});
  Put32(b, uint32_t(36 + dataBytes));
  b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(b, 16);
  Put16(b, 3);  // IEEE float
  Put16(b, nch);
  Put32(b, uint32_t(sampleRate));
  Put32(b, uint32_t(sampleRate) * nch * 4);
  Put16(b, uint16_t(nch * 4));
  Put16(b, 32);
  b.insert(b.end(), {'d', 'a', 't', 'a'});
  Put32(b, uint32_t(dataBytes));
  for (size_t i = 0; i < frames; ++i) {
    for (const auto& ch : channels) {
      const float v = i < ch.size() ? ch[i] : 0.0f;
      uint32_t bits;
      std::memcpy(&bits, &v, 4);
      Put32(b, bits);
    }
  }
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!f) return false;
  return std::fwrite(b.data(), 1, b.size(), f.get()) == b.size();
}

std::vector<std::vector<float>> MakeTestMix(int sampleRate, double seconds, int channels) {
  const size_t n = size_t(std::max(0.0, seconds) * sampleRate);
  std::vector<std::vector<float>> out(size_t(std::max(channels, 1)), std::vector<float>(n, 0.0f));
  const double pi = 3.14159265358979323846;
  const double beat = 0.5;  // 120 BPM
  uint32_t noise = 0x12345678u;
  const double chord[3] = {220.0, 277.18, 329.63};
  for (size_t i = 0; i < n; ++i) {
    const double t = double(i) / sampleRate;
    const double inBeat = std::fmod(t, beat);
    // Kick: a falling sine with a fast decay on every beat.
    const double kick = 0.8 * std::sin(2 * pi * (50.0 + 80.0 * std::exp(-inBeat * 30.0)) * inBeat) * std::exp(-inBeat * 8.0);
    // Bass on the off-beats, chords swelling over four bars.
    const int bar = int(t / (4 * beat));
    const double bassF = (bar % 2 == 0) ? 55.0 : 73.42;
    const double bass = 0.3 * std::sin(2 * pi * bassF * t) * (inBeat > 0.25 ? 1.0 : 0.4);
    double pad = 0.0;
    for (double f : chord) pad += std::sin(2 * pi * f * t + f);
    pad *= 0.08 * (0.6 + 0.4 * std::sin(2 * pi * t / 8.0));
    noise = noise * 1664525u + 1013904223u;
    const double white = double(int32_t(noise)) / 2147483648.0;
    const double hat = std::fmod(t, beat / 2) < 0.03 ? 0.15 * white : 0.0;
    const double mid = kick + bass + pad;
    out[0][i] = float(mid + hat);
    if (out.size() > 1) out[1][i] = float(mid - 0.5 * hat + 0.05 * std::sin(2 * pi * 440.0 * t) * (bar % 4 == 3));
  }
  return out;
}

}  // namespace aaxhost
