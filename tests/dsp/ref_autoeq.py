#!/usr/bin/env python3
"""Reference for the automatic equaliser: cookbook coefficients over a table of gains, centres and rates, the
correction step of each curve mode on hand-set holds, and a few blocks of the whole equaliser (filter, measure,
correct) at 44100 and 88200 Hz. Writes <out>/autoeq.txt ("key v0 v1 ...", values as float.hex())."""
import math
import os
import sys

DB_TO_LOG = 0.1151292546497
TWO_PI = 6.283185307179586
SIXTH = 1.122462048309373
CENTRES = [20, 25, 31.5, 40, 50, 63, 80, 100, 125, 160, 200, 250, 315, 400, 500, 635,
           800, 1000, 1250, 1600, 2000, 2500, 3150, 4000, 5000, 6350, 8000, 10000, 12000, 16000, 20000]
TARGET = [-6, -3, 0, 2, 3, 3, 3, 2, 0, 0, 0, -1, -1, -1, -1, 0,
          0, 0, 0, 0, 0, 0, 0, 0, 0, -0.5, -1, -1, -3, -6, -9]
ENV_TO_PEAK = 1.4125375446227544
MIN_F = 0.17782794100389837
MAX_F = 5.623413251903298
FLOOR = 0.001000000000000137
CHUNK = 16384


def lin_to_db(x):
    return 20.0 * math.log10(max(1e-9, abs(x)))


def db_to_lin(d):
    return math.exp(d * DB_TO_LOG)


def clamp(v, lo, hi):
    return lo if v < lo else (hi if hi < v else v)


def designable(centre, fs):
    return fs > 0.0 and centre > 0.0 and centre < fs / 2.0


class Biquad:
    def __init__(self):
        self.b0, self.b1, self.b2, self.a1, self.a2 = 1.0, 0.0, 0.0, 0.0, 0.0
        self.x1 = self.x2 = self.y1 = self.y2 = 0.0

    def tick(self, x):
        y = self.b0 * x + self.b1 * self.x1 + self.b2 * self.x2 - self.a1 * self.y1 - self.a2 * self.y2
        self.x2 = self.x1
        self.x1 = x
        self.y2 = self.y1
        self.y1 = y
        return y

    def coefs(self):
        return [self.b0, self.b1, self.b2, self.a1, self.a2]


def design_peaking(f, gain_db, centre, q, fs):
    if not designable(centre, fs):
        f.b0, f.b1, f.b2, f.a1, f.a2 = 1.0, 0.0, 0.0, 0.0, 0.0
        return
    w0 = TWO_PI * centre / fs
    alpha = math.sin(w0) / (2.0 * q)
    A = math.pow(10.0, gain_db / 40.0)
    cw = math.cos(w0)
    a0 = 1.0 + alpha / A
    f.b0 = (1.0 + alpha * A) / a0
    f.b1 = -2.0 * cw / a0
    f.b2 = (1.0 - alpha * A) / a0
    f.a1 = -2.0 * cw / a0
    f.a2 = (1.0 - alpha / A) / a0


def design_bandpass(f, centre, q, fs):
    if not designable(centre, fs):
        f.b0, f.b1, f.b2, f.a1, f.a2 = 0.0, 0.0, 0.0, 0.0, 0.0
        return
    w0 = TWO_PI * centre / fs
    sw = math.sin(w0)
    alpha = sw / (2.0 * q)
    a0 = 1.0 + alpha
    f.b0 = (sw / 2.0) / a0
    f.b1 = 0.0
    f.b2 = -(sw / 2.0) / a0
    f.a1 = -2.0 * math.cos(w0) / a0
    f.a2 = (1.0 - alpha) / a0


def band_q(f):
    return 2.0 * f / (f * SIXTH - f / SIXTH)


class AutoEQ:
    def __init__(self):
        self.env_ms = 1000
        self.mode = 0
        self.gains = [0.0] * 31
        self.base = [0.0] * 31
        self.factors = [1.0] * 31
        self.levels = [0.0] * 31
        self.holds = [0.0] * 31
        self.centres = [0.0] * 31
        self.qs = [0.0] * 31
        self.peak = [[Biquad() for _ in range(31)] for _ in range(2)]
        self.ana = [Biquad() for _ in range(31)]
        self.env = [0.0] * 31
        self.rise = [0.0] * 31
        self.correction = False
        self.decay = False
        self.amount = 0.5
        self.fs = -1

    def design_peaking(self, i):
        for ch in range(2):
            design_peaking(self.peak[ch][i], self.gains[i], self.centres[i], self.qs[i], self.fs)

    def set_sample_rate(self, fs):
        self.fs = fs
        if fs < 0:
            return
        self.centres = [float(c) for c in CENTRES]
        for i in range(31):
            f = self.centres[i]
            self.qs[i] = band_q(f)
            self.design_peaking(i)
            design_bandpass(self.ana[i], f, self.qs[i], fs)
        for i in range(31):
            self.rise[i] = math.pow(0.001, 1.0 / (float(fs) * self.env_ms * 0.001))
            self.env[i] = 0.0

    def set_amount(self, amount, apply):
        self.amount = amount
        if apply:
            for i in range(31):
                self.set_band_gain(self.base[i] * amount, i)

    def set_band_gain(self, g, i):
        self.gains[i] = g
        if self.amount > 0.0:
            self.base[i] = g / self.amount
        if self.fs > 0:
            self.design_peaking(i)

    def process(self, ch, n):
        if self.fs < 0:
            return
        n = max(n, 0)
        for i in range(31):
            if self.gains[i] == 0.0:
                continue
            for c in range(2):
                f = self.peak[c][i]
                x = ch[c]
                for k in range(n):
                    x[k] = f.tick(x[k])
        for i in range(31):
            c = 0.0
            f = self.ana[i]
            r = self.rise[i]
            e = self.env[i]
            for start in range(0, n, CHUNK):
                ln = min(CHUNK, n - start)
                mid = [(ch[0][start + k] + ch[1][start + k]) * 0.5 for k in range(ln)]
                for k in range(ln):
                    x = abs(f.tick(mid[k]))
                    if x > e:
                        e = e * r + (1.0 - r) * x
                    else:
                        e = e * r + (1.0 - r) * x
                    c = max(c, e * ENV_TO_PEAK)
            self.env[i] = e
            self.levels[i] = c
            self.holds[i] = max(self.holds[i], c)
        if not self.correction:
            return
        self.apply_correction(n)

    def apply_correction(self, n):
        self.factors = [1.0] * 31
        self.compute_correction()
        for i in range(31):
            if self.factors[i] == 1.0:
                continue
            d = lin_to_db(self.factors[i])
            self.base[i] = d
            self.gains[i] = d * self.amount
            if self.fs > 0:
                self.design_peaking(i)
            if self.decay and self.fs > 0 and n > 0:
                self.holds[i] = self.holds[i] * (1.0 + 1.0 / (-8.0 * (self.env_ms / 1000.0) * (float(self.fs) / n)))

    def compute_correction(self):
        if self.mode == 0:
            self.correction_mean(TARGET)
        elif self.mode == 1:
            self.correction_median()
        elif self.mode == 2:
            self.correction_mean([0.0] * 31)
            self.factors = [db_to_lin(f) for f in self.factors]

    def _threshold(self):
        mx = 0.0
        for h in self.holds:
            mx = max(mx, h)
        mx = max(mx, 1e-9)
        return db_to_lin(20.0 * math.log10(mx) - 30.0)

    def correction_mean(self, target):
        H = self.holds
        R = self._threshold()
        M = 0.0
        for h in H:
            M += h
        M /= 31
        for i in range(31):
            if i == 0:
                S = (H[0] + H[1]) / 2.0
            elif i == 30:
                S = (H[29] + H[30]) / 2.0
            else:
                S = (H[i - 1] + H[i] + H[i + 1]) / 3.0
            M = (M + S) * 0.5
            if not (H[i] > R) or not (H[i] > FLOOR):
                continue
            f = clamp(M / H[i], MIN_F, MAX_F)
            self.factors[i] = f * db_to_lin(target[i])

    def correction_median(self):
        H = self.holds
        R = self._threshold()
        median = sorted(H)[15]
        for i in range(31):
            if not (H[i] > R) or not (H[i] > FLOOR):
                continue
            f = clamp(math.pow(median / H[i], 0.6), MIN_F, MAX_F)
            self.factors[i] = f * db_to_lin(TARGET[i])


def hand_holds():
    sets = []
    # a gentle tilt
    sets.append([0.05 * (1.0 + 0.1 * i) for i in range(31)])
    # loud low end, quiet top: bands 30 dB below the loudest and bands under the floor stay put
    sets.append([2.0 if i < 4 else (0.5 / (i + 1) if i < 20 else (0.05 if i < 26 else 0.0009)) for i in range(31)])
    # one dominant band, factors hit the +15 dB limit
    sets.append([0.4 if i == 12 else 0.02 for i in range(31)])
    # everything silent
    sets.append([0.0] * 31)
    return sets


def noise(seed, n, amp):
    out = []
    s = seed
    for _ in range(n):
        s = (s * 1103515245 + 12345) % 2147483648
        out.append(amp * ((s / 2147483648.0) * 2.0 - 1.0))
    return out


def main():
    outdir = sys.argv[sys.argv.index('--out') + 1]
    os.makedirs(outdir, exist_ok=True)
    rec = []

    gains = [-15.0, -7.25, 0.0, 0.5, 6.0, 15.0]
    rates = [16000, 32000, 44100, 48000, 88200, 96000]
    rec.append(('coef.gains', gains))
    rec.append(('coef.rates', [float(r) for r in rates]))
    for fs in rates:
        peaks = []
        bands = []
        for i, c in enumerate(CENTRES):
            q = band_q(float(c))
            for g in gains:
                f = Biquad()
                design_peaking(f, g, float(c), q, float(fs))
                peaks += f.coefs()
            f = Biquad()
            design_bandpass(f, float(c), q, float(fs))
            bands += f.coefs()
        rec.append(('coef.peak.%d' % fs, peaks))
        rec.append(('coef.band.%d' % fs, bands))
    rec.append(('q', [band_q(float(c)) for c in CENTRES]))

    for si, holds in enumerate(hand_holds()):
        for mode in range(3):
            eq = AutoEQ()
            eq.env_ms = 4000
            eq.set_sample_rate(88200)
            eq.mode = mode
            eq.decay = True
            eq.holds = list(holds)
            eq.apply_correction(512)
            rec.append(('corr.%d.%d.factors' % (si, mode), list(eq.factors)))
            rec.append(('corr.%d.%d.gains' % (si, mode), list(eq.gains)))
            rec.append(('corr.%d.%d.holds' % (si, mode), list(eq.holds)))
        rec.append(('corr.%d.in' % si, holds))

    for fs in (44100, 88200):
        eq = AutoEQ()
        eq.env_ms = 4000
        eq.set_amount(0.5, True)
        eq.decay = True
        eq.set_sample_rate(fs)
        eq.correction = True
        n = 300
        left = noise(1, n * 4, 0.4)
        right = noise(7, n * 4, 0.3)
        for k in range(n * 4):
            left[k] += 0.3 * math.sin(TWO_PI * 60.0 * k / fs)
        rec.append(('run.%d.in0' % fs, left))
        rec.append(('run.%d.in1' % fs, right))
        for b in range(4):
            ch = [left[b * n:(b + 1) * n], right[b * n:(b + 1) * n]]
            eq.process(ch, n)
            rec.append(('run.%d.%d.out0' % (fs, b), ch[0]))
            rec.append(('run.%d.%d.out1' % (fs, b), ch[1]))
            rec.append(('run.%d.%d.gains' % (fs, b), list(eq.gains)))
            rec.append(('run.%d.%d.levels' % (fs, b), list(eq.levels)))
            rec.append(('run.%d.%d.holds' % (fs, b), list(eq.holds)))

    with open(os.path.join(outdir, 'autoeq.txt'), 'w') as f:
        for key, vals in rec:
            f.write(key + ' ' + ' '.join(float(v).hex() for v in vals) + '\n')


if __name__ == '__main__':
    main()
