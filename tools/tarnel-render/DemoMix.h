#pragma once

#include "AudioFile.h"

// A synthesised stereo mix (drums, bass, chords and a lead line) so the render tool has something realistic
// to process on a machine without audio files. Deterministic: the same call gives the same samples.
AudioBuffer MakeDemoMix(int sampleRate = 48000, double seconds = 24.0);
