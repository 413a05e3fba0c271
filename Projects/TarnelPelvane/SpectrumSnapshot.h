#pragma once

// The equaliser's band centres and gains as the page shows them. Written by the audio thread only when it
// gets the spectrum lock without waiting; read by the user-interface tick under that lock.
struct SpectrumSnapshot {
  static constexpr int kBands = 31;
  double freqs[kBands] = {};
  double gains[kBands] = {};
  bool valid = false;
};
