#include "DemoMix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr double kPi = 3.14159265358979323846;

class Noise {
 public:
  double Next() {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(static_cast<int64_t>(state >> 11) - (int64_t(1) << 52)) / static_cast<double>(int64_t(1) << 52);
  }

 private:
  uint64_t state = 0x243F6A8885A308D3ULL;
};

double NoteHz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

}  // namespace

AudioBuffer MakeDemoMix(int sampleRate, double seconds) {
  AudioBuffer out;
  out.sampleRate = sampleRate;
  out.format = SampleFormat::Float;
  const long frames = static_cast<long>(seconds * sampleRate);
  out.channels.assign(2, std::vector<double>(static_cast<size_t>(frames), 0.0));
  double* left = out.channels[0].data();
  double* right = out.channels[1].data();
  const double fs = sampleRate;
  const double beat = 0.5;  // 120 BPM
  Noise noise;

  // Four-bar progression (roots): A minor, F, C, G.
  const int roots[4] = {45, 41, 48, 43};
  const int thirds[4] = {3, 4, 4, 4};
  const int lead[16] = {69, 72, 76, 74, 72, 69, 67, 69, 72, 74, 76, 79, 77, 76, 74, 72};

  double hatHp = 0.0, hatPrev = 0.0, snareLp = 0.0;
  double bassPhase = 0.0, leadPhase = 0.0, kickPhase = 0.0;
  double chordPhase[6] = {};
  for (long i = 0; i < frames; ++i) {
    const double t = i / fs;
    const double beatPos = t / beat;
    const int beatIndex = static_cast<int>(beatPos);
    const double inBeat = (beatPos - beatIndex) * beat;  // seconds since the beat
    const int bar = (beatIndex / 4) % 4;
    double l = 0.0, r = 0.0;

    // Kick on every beat: a falling sine with a fast decay.
    {
      const double f = 50.0 + 110.0 * std::exp(-inBeat * 30.0);
      kickPhase += 2.0 * kPi * f / fs;
      if (inBeat < 1.0 / fs) kickPhase = 0.0;
      const double k = std::sin(kickPhase) * std::exp(-inBeat * 9.0) * 0.55;
      l += k;
      r += k;
    }
    // Snare on beats 2 and 4: a tone and low-passed noise.
    const double n = noise.Next();
    if (beatIndex % 2 == 1) {
      snareLp += (n - snareLp) * 0.35;
      const double s = (snareLp * 0.9 + 0.25 * std::sin(2.0 * kPi * 185.0 * inBeat)) * std::exp(-inBeat * 18.0) * 0.45;
      l += s * 0.9;
      r += s;
    }
    // Hi-hat on eighths: high-passed noise, to the right.
    {
      hatHp = 0.6 * (hatHp + n - hatPrev);
      hatPrev = n;
      const double eighth = std::fmod(t, beat / 2.0);
      const double h = hatHp * std::exp(-eighth * 60.0) * 0.18;
      l += h * 0.5;
      r += h;
    }
    // Bass: root in eighths, a few harmonics, centre.
    {
      const double f = NoteHz(roots[bar] - 12 + ((static_cast<int>(beatPos * 2) % 4 == 3) ? 7 : 0));
      bassPhase += 2.0 * kPi * f / fs;
      const double eighth = std::fmod(t, beat / 2.0);
      const double env = 1.0 - 0.5 * std::min(1.0, eighth * 6.0);
      const double b = (std::sin(bassPhase) + 0.5 * std::sin(2 * bassPhase) + 0.22 * std::sin(3 * bassPhase)) * env * 0.22;
      l += b;
      r += b;
    }
    // Chords: root, third and fifth, slightly detuned pairs spread left and right; swell per bar.
    {
      const int notes[3] = {roots[bar] + 12, roots[bar] + 12 + thirds[bar], roots[bar] + 19};
      const double barPos = std::fmod(t, 4 * beat) / (4 * beat);
      const double env = 0.6 + 0.4 * std::sin(kPi * barPos);
      for (int v = 0; v < 3; ++v) {
        for (int d = 0; d < 2; ++d) {
          double& ph = chordPhase[v * 2 + d];
          ph += 2.0 * kPi * NoteHz(notes[v]) * (d ? 1.003 : 0.997) / fs;
          const double s = (std::sin(ph) + 0.3 * std::sin(2 * ph)) * env * 0.045;
          (d ? r : l) += s;
          (d ? l : r) += s * 0.4;
        }
      }
    }
    // Lead from the second half on, with vibrato, slightly left.
    if (t >= seconds / 2.0) {
      const int step = static_cast<int>(beatPos) % 16;
      const double vib = 1.0 + 0.004 * std::sin(2.0 * kPi * 5.5 * t);
      leadPhase += 2.0 * kPi * NoteHz(lead[step]) * vib / fs;
      const double env = std::min(1.0, inBeat * 40.0) * std::exp(-inBeat * 2.0);
      const double s = (std::sin(leadPhase) + 0.35 * std::sin(3 * leadPhase)) * env * 0.12;
      l += s;
      r += s * 0.7;
    }
    // Fade in and out over 50 ms so the file starts and ends cleanly.
    const double edge = std::min({1.0, t / 0.05, (seconds - t) / 0.05});
    left[i] = l * edge;
    right[i] = r * edge;
  }
  return out;
}
