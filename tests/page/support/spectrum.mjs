// The automatic equaliser's 31 band centres, and band gains shaped like a typical correction.
export const BAND_FREQS = [20, 25, 31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 630, 800, 1000, 1250,
  1600, 2000, 2500, 3150, 4000, 5000, 6300, 8000, 10000, 12500, 16000, 20000];

export function bandGains(shape = (i) => 3.5 * Math.sin(i / 4.5) - 0.8) {
  return BAND_FREQS.map((_, i) => Math.round(shape(i) * 100) / 100);
}
