#!/usr/bin/env python3
"""Reference for the compressor models: the soft-knee curve over a table of levels, and per-sample traces of
the FET-style and bus models on a tone burst at 44100 and 88200 Hz, with the plug-in's settings.
Writes <out>/compressors.txt: one record per line, "key v0 v1 ...", values as float.hex()."""
import math
import sys

DB_TO_LOG = 0.1151292546497


def lin_to_db(x):
    return 20.0 * math.log10(max(1e-9, abs(x)))


def db_to_lin(d):
    return math.exp(d * DB_TO_LOG)


def tc(seconds, fs):
    # exp(-1/(fs*T)); a rate of 0 gives exp(-inf) = 0
    den = fs * seconds
    if den == 0.0:
        return 0.0
    return math.exp(-1.0 / den)


class SoftKnee:
    def __init__(self):
        self.pos = {'t': 0.0, 'lo': -3.0, 'hi': 3.0, 'w': 6.0}
        self.neg = {'t': 0.0, 'lo': -3.0, 'hi': 3.0, 'w': 6.0}
        self.ratio = 1.0
        self.slope = 1.0

    def set_ratio(self, r):
        self.ratio = r
        self.slope = 1.0 - 1.0 / r

    @staticmethod
    def _thr(s, t):
        s['t'] = t
        s['lo'] = t - s['w'] / 2.0
        s['hi'] = t + s['w'] / 2.0

    @staticmethod
    def _knee(s, w):
        s['w'] = w
        s['lo'] = s['t'] - w / 2.0
        s['hi'] = s['t'] + w / 2.0

    def set_pos_thr(self, t): self._thr(self.pos, t)
    def set_neg_thr(self, t): self._thr(self.neg, t)
    def set_pos_knee(self, w): self._knee(self.pos, w)
    def set_neg_knee(self, w): self._knee(self.neg, w)

    def gain(self, x):
        s = self.neg if x < 0 else self.pos
        L = lin_to_db(x)
        g = 0.0
        if s['w'] > 0.0 and s['lo'] < L < s['hi']:
            d = L - s['lo']
            g = -(d * d) / (2.0 * s['w']) * self.slope
        elif L > s['t']:
            g = min(0.0, (s['t'] - L) * self.slope)
        return db_to_lin(g)


FET_MODES = [
    (17.78279410038821, 6, 0.0354813389233599, 8.7),
    (13.335214321632558, 10, 0.05011872336273021, 5.2),
    (10.964781961431331, 25, 0.056234132519038124, 3.0),
    (8.91250938133707, 50, 0.0630957344480228, 0.7),
    (17.78279410038821, 25, 0.04786300923226673, 0.7),
]


class Fet:
    def __init__(self):
        self.in_gain = 1.0
        self.out_gain = 1.0
        self.mode = 0
        self.attack_time = 0.8
        self.release_time = 50.0
        self.exp = 1
        self.gc = SoftKnee()
        self.det_gain = 1.0
        self.gain = 1.0
        self.e1 = 0.0
        self.e2 = 0.0
        self.fs1 = 0
        self.fs2 = 0
        self.a1 = self.r1 = self.a2 = self.r2 = 0.0

    def set_sample_rate(self, fs):
        self.fs1 = self.fs2 = fs

    def set_attack(self, x):
        self.attack_time = 0.6 * x + 0.2
        self.a1 = tc(self.attack_time / 1000.0, self.fs1)
        self.a2 = tc(0.1 if self.mode == 4 else 0.044, self.fs2)

    def set_release(self, x):
        self.release_time = 4400.0 * x + 1100.0
        t = self.release_time * 0.5 if self.mode == 4 else self.release_time
        self.r1 = tc(t / 1000.0, self.fs1)
        self.r2 = tc(t / 1000.0, self.fs2)

    def set_ratio_mode(self, m):
        self.mode = m
        if m < 0 or m > 4:
            return
        dg, ex, thr, w = FET_MODES[m]
        self.det_gain = dg
        self.exp = ex
        self.gc.set_ratio(20.0)
        self.gc.set_pos_thr(thr)
        self.gc.set_neg_thr(-thr)
        self.gc.set_neg_knee(w)
        self.gc.set_pos_knee(w)
        if m == 4:
            t = self.release_time * 0.5
            self.r1 = tc(t / 1000.0, self.fs1)
            self.r2 = tc(t / 1000.0, self.fs2)

    def process(self, xs):
        out = []
        gains = []
        for x in xs:
            s = self.in_gain * x
            side = s * self.gain
            a = abs(side * self.det_gain)
            self.e1 = self.e1 * self.a1 + (1.0 - self.a1) * a if a > self.e1 else self.e1 * self.r1 + (1.0 - self.r1) * a
            self.e2 = self.e2 * self.a2 + (1.0 - self.a2) * a if a > self.e2 else self.e2 * self.r2 + (1.0 - self.r2) * a
            d = 0.5 * self.e1 + 0.5 * self.e2
            g = math.pow(self.gc.gain(d), float(self.exp))
            self.gain = g
            out.append(g * s * self.out_gain)
            gains.append(g)
        return out, gains


BUS_PRESETS = [(1.8, 2, 8.0), (3.4, 4, 1.4), (9.5, 11, 1.6)]


class Bus:
    def __init__(self):
        self.ratio = 1.0
        self.attack_ctl = 0.0
        self.release_ctl = 0.0
        self.attack_time = 0.8
        self.release_time = 50.0
        self.mix = 0.5
        self.exp = 1
        self.thr_lin = 0.0
        self.thr_db = 0.0
        self.det_gain = 1.0
        self.gain = 1.0
        self.knee_w = 0.0
        self.knee_start = 0.0
        self.auto = False
        self.e1 = self.e2 = 0.0
        self.fs1 = self.fs2 = 0
        self.a1 = self.r1 = self.a2 = self.r2 = 0.0
        self.gc = SoftKnee()
        self.min_gain = 1.0

    def _attack(self):
        self.attack_time = 127.0 * self.attack_ctl + 0.3854
        self.a1 = tc(self.attack_time / 1000.0, self.fs1)
        if self.auto:
            self.a2 = tc((11000.0 * self.attack_ctl + 5.576) / 1000.0, self.fs2)

    def set_sample_rate(self, fs):
        self.fs1 = self.fs2 = fs
        self.set_auto_release(self.auto)

    def set_attack(self, x):
        self.attack_ctl = x
        self._attack()

    def set_auto_release(self, on):
        self.auto = on
        self._attack()
        self.release_time = 564.0 * self.release_ctl + 84.6
        self.r1 = tc(self.release_time / 1000.0, self.fs1)
        if on:
            self.r1 = tc(2.8, self.fs1)
            self.r2 = tc(6.2, self.fs2)

    def set_ratio_preset(self, p):
        if p < 0 or p > 2:
            return
        r, ex, w = BUS_PRESETS[p]
        self.ratio = r
        self.exp = ex
        self.gc.set_ratio(r)
        self.knee_w = w
        self.knee_start = db_to_lin(self.thr_db - self.knee_w / 2.0)
        self.gc.set_pos_knee(w)
        self.gc.set_neg_knee(w)

    def set_threshold(self, t):
        self.thr_db = t
        self.thr_lin = db_to_lin(t)
        self.gc.set_neg_thr(t)
        self.gc.set_pos_thr(t)
        self.knee_start = db_to_lin(t - self.knee_w / 2.0)

    def process(self, xs):
        out = []
        gains = []
        for x in xs:
            side = x * self.gain
            s = side * self.det_gain
            e = s * (1.0 / (1.0 + exp_or_inf(-100.0 * s)) - 1.0 / (1.0 + exp_or_inf(100.0 * s))) - self.knee_start
            e = max(0.0, e)
            self.e1 = self.e1 * self.a1 + (1.0 - self.a1) * e if e > self.e1 else self.e1 * self.r1 + (1.0 - self.r1) * e
            self.e2 = self.e2 * self.a2 + (1.0 - self.a2) * e if e > self.e2 else self.e2 * self.r2 + (1.0 - self.r2) * e
            l = self.e1
            if self.auto:
                l = self.e1 * self.mix + self.e2 * (1.0 - self.mix)
            d = l + self.thr_lin
            g = math.pow(self.gc.gain(d), float(self.exp))
            self.gain = g
            self.min_gain = min(self.min_gain, g)
            out.append(x * g)
            gains.append(g)
        return out, gains


def exp_or_inf(v):
    try:
        return math.exp(v)
    except OverflowError:
        return math.inf


def burst(fs, n, start, length, amp, freq):
    """Tone burst: silence, then a sine whose amplitude steps up, then silence."""
    xs = []
    for i in range(n):
        if start <= i < start + length:
            a = amp if i < start + length // 2 else amp * 2.5
            xs.append(a * math.sin(6.283185307179586 * freq * (i - start) / fs))
        else:
            xs.append(0.0)
    return xs


def plugin_fet(fs):
    f = Fet()
    f.set_sample_rate(44100)
    f.set_attack(1.0)
    f.set_release(0.0)
    f.set_ratio_mode(4)
    f.out_gain = 1.0
    f.in_gain = 1.0
    if fs != 44100:
        f.set_sample_rate(fs)
    return f


def plugin_bus(fs):
    b = Bus()
    b.set_sample_rate(44100)
    b.set_ratio_preset(1)
    b.set_attack(30.0)
    b.set_auto_release(True)
    if fs != 44100:
        b.set_sample_rate(fs)
    return b


def write(out, records):
    with open(out, 'w') as f:
        for key, vals in records:
            f.write(key + ' ' + ' '.join(float(v).hex() for v in vals) + '\n')


def main():
    outdir = sys.argv[sys.argv.index('--out') + 1]
    import os
    os.makedirs(outdir, exist_ok=True)
    rec = []

    # Static curve: several settings over a table of detector values (negative ones use the negative side).
    xs = [-2.0, -0.5, -0.01, 0.0, 1e-12, 1e-4, 0.01, 0.1, 0.5, 0.9, 0.97, 1.0, 1.003, 1.01, 1.04, 1.1, 1.5, 2.0, 10.0]
    rec.append(('knee.x', xs))
    for name, ratio, pt, nt, pk, nk in [('a', 20.0, 0.04786300923226673, -0.04786300923226673, 0.7, 0.7),
                                        ('b', 3.4, -12.0, -12.0, 1.4, 1.4),
                                        ('c', 4.0, -6.0, -20.0, 0.0, 10.0)]:
        gc = SoftKnee()
        gc.set_ratio(ratio)
        gc.set_pos_thr(pt)
        gc.set_neg_thr(nt)
        gc.set_neg_knee(nk)
        gc.set_pos_knee(pk)
        rec.append(('knee.' + name, [gc.gain(x) for x in xs]))

    for fs in (44100, 88200):
        n = 3000 if fs == 44100 else 6000
        x = burst(fs, n, 100, n // 2, 0.3, 997.0)
        rec.append(('burst.%d' % fs, x))
        # FET with the plug-in's settings, driven by a learned-style input gain on the second run
        for tag, ig in (('1', 1.0), ('drive', 4.0)):
            f = plugin_fet(fs)
            f.in_gain = ig
            f.out_gain = (1.0 / ig) * 3.162277660168307
            y, g = f.process(x)
            rec.append(('fet.%s.%d.out' % (tag, fs), y))
            rec.append(('fet.%s.%d.gain' % (tag, fs), g))
            rec.append(('fet.%s.%d.state' % (tag, fs), [f.e1, f.e2, f.a1, f.r1, f.a2, f.r2]))
        for tag, thr in (('0', 0.0), ('m20', -20.0)):
            b = plugin_bus(fs)
            b.set_threshold(thr)
            y, g = b.process(x)
            rec.append(('bus.%s.%d.out' % (tag, fs), y))
            rec.append(('bus.%s.%d.gain' % (tag, fs), g))
            rec.append(('bus.%s.%d.state' % (tag, fs), [b.e1, b.e2, b.a1, b.r1, b.a2, b.r2, b.min_gain,
                                                         lin_to_db(b.min_gain), b.knee_start, b.thr_lin]))

    # Coefficients of the other FET modes and bus presets at 48000 Hz.
    for m in range(5):
        f = Fet()
        f.set_sample_rate(48000)
        f.set_ratio_mode(m)
        f.set_attack(0.5)
        f.set_release(0.25)
        rec.append(('fetmode.%d' % m, [f.a1, f.r1, f.a2, f.r2, f.det_gain, float(f.exp), f.gc.pos['lo'],
                                       f.gc.pos['hi'], f.gc.neg['t']]))
    for p in range(3):
        for auto in (False, True):
            b = Bus()
            b.set_sample_rate(48000)
            b.set_threshold(-10.0)
            b.set_ratio_preset(p)
            b.set_attack(0.25)
            b.set_auto_release(auto)
            rec.append(('buspreset.%d.%d' % (p, int(auto)), [b.a1, b.r1, b.a2, b.r2, b.knee_start, b.gc.slope,
                                                             float(b.exp)]))
    write(os.path.join(outdir, 'compressors.txt'), rec)


if __name__ == '__main__':
    main()
