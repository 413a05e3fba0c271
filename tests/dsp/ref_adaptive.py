#!/usr/bin/env python3
"""Reference for the spare adaptive compressor: its static curve (gain for a table of detector values with
instantaneous envelopes) over several settings, and a block trace with automatic timing, the slow release stage
and each detector mode. Writes <out>/adaptive.txt ("key v0 v1 ...", values as float.hex())."""
import math
import os
import sys

DB_TO_LOG = 0.1151292546497
CEILING = -0.0011512925464969787
AUTO_KNEE_RATIO = 2.0


def coeff(fs, ms):
    den = fs * ms / 1000.0
    if den == 0.0:
        return 0.0
    return math.exp(-1.0 / den)


def coeff2(fs, ms):
    den = fs * ms * 0.001
    if den == 0.0:
        return 0.0
    return math.pow(0.001, 1.0 / den)


class Adaptive:
    def __init__(self, min_attack, max_time, min_release):
        self.min_a, self.max_t, self.min_r = min_attack, max_time, min_release
        self.sr = 44100.0
        self.attack = 100.0
        self.release = 100.0
        self.thr = 0.0
        self.ratio = 0.0
        self.knee = 0.0
        self.makeup = 0.0
        self.auto_a = self.auto_r = self.auto_k = self.auto_m = self.auto_t = False
        self.ceiling = False
        self.no_ratio = False
        self.mode = 0
        self.channels = 0
        self.rms_window = 1024
        self.hold_ms = 10.0
        self.hold_len = 441
        self.second = False
        self.slow_ratio = 3.0
        self.slow = 300.0
        self.mean = self.peak = 0.0
        self.present = True
        self.a_last, self.a_max, self.a_min = min_attack, min_attack, max_time
        self.r_max, self.r_min = 0.0, min_release
        self.thr_min = 1000.0
        self.s1 = [0.0, 0, 0.0, 0.0]  # state, rate, attack, release
        self.s2 = [0.0, 0, 0.0, 0.0]
        self.mk = 0.0
        self.min_gain = 1.0
        self.max_det = 0.0
        self.held = 0.0
        self.counter = 0
        self.q = []
        self.rsum = 0.0
        self.rms = 0.0
        self.det = [0.0] * 512

    def set_sample_rate(self, sr):
        self.sr = sr
        self.s1[1] = self.s2[1] = int(sr)
        self.hold_len = int(sr * self.hold_ms / 1000.0)
        if self.mode == 2:
            self.q, self.rsum, self.rms = [], 0.0, 0.0

    def set_mode(self, m):
        self.mode = m
        if m == 2:
            self.q, self.rsum = [], 0.0
        elif m == 1:
            self.held, self.counter = 0.0, 0

    def reset(self):
        self.mk = 0.0
        self.min_gain = 1.0
        self.max_det = 0.0
        self.held, self.counter = 0.0, 0
        self.q, self.rsum, self.rms = [], 0.0, 0.0
        self.s1[0] = self.s2[0] = 0.0
        self.present = False
        self.mean = self.peak = 0.0
        self.thr_min = 1000.0
        self.a_max, self.a_min = 0.0, 1000.0
        self.r_max, self.r_min = 0.0, 1000.0

    def push(self, x):
        sq = x * x
        self.q.append(sq)
        self.rsum += sq
        if len(self.q) > self.rms_window:
            self.rsum -= self.q.pop(0)

    def peak_hold(self, x):
        x = abs(x)
        if x > self.held:
            self.held = x
            self.counter = self.hold_len
            return x
        if self.counter > 0:
            self.counter -= 1
            return self.held
        self.held *= 0.9999
        if x > self.held:
            self.held = x
        return self.held

    def gain_for(self, x):
        x = abs(x)
        if self.mode == 2:
            self.push(x)
            if self.rsum < 0.0:
                self.rsum = 0.0
            self.rms = math.sqrt(max(self.rsum, 0.0) / len(self.q)) if self.q else 0.0
            x = self.rms
        elif self.mode == 1:
            x = self.peak_hold(x)
        self.max_det = max(self.max_det, x)
        t = self.thr
        if self.auto_t:
            cand = 0.1 * self.mean / self.peak if self.peak != 0.0 else math.nan
            if cand < self.thr_min:
                self.thr_min = cand
            t = math.log(self.thr_min)
        level = math.log(max(x, 1e-6))
        over = max(level - t, 0.0)
        s = self.s1
        c = s[2] if over > s[0] else s[3]
        s[0] = (1.0 - c) * over + c * s[0]
        r = s[0]
        if self.second:
            s2 = self.s2
            c2 = s2[2] if over > s2[0] else s2[3]
            s2[0] = (1.0 - c2) * over + c2 * s2[0]
            r = 0.5 * s[0] + 0.5 * s2[0]
        k = max(0.0, -(0.5 * t + self.mk)) if self.auto_k else self.knee
        below = False
        if r >= k / 2.0:
            pass
        elif -k / 2.0 < r < k / 2.0:
            r = (r + k / 2.0) * (r + k / 2.0) / (2.0 * k)
        else:
            r = 0.0
            below = True
        if not self.no_ratio and not below and r > 0.0:
            if self.auto_k:
                r = r - r / AUTO_KNEE_RATIO
            elif self.ratio > 0.0:
                r = r - r / self.ratio
            else:
                r = 0.0
        m = self.makeup
        if self.auto_m:
            self.mk = 0.99 * self.mk + 0.01 * r
            if self.ceiling and level - r + self.mk > CEILING:
                self.mk = CEILING - level + r
            m = self.mk
        return math.exp(m - r)

    def process(self, chans, n):
        if self.channels <= 0 or n <= 0 or n > len(self.det):
            return
        self.track(chans, n)
        self.min_gain = 1.0
        known = self.present and self.mean > 0.0
        crest = self.peak / self.mean if known else 0.0
        attack = self.attack
        if self.auto_a:
            if known:
                t = self.min_a + (self.max_t - self.min_a) / crest
                self.a_last = t
                self.a_max = max(self.a_max, t)
                self.a_min = min(self.a_min, t)
                attack = (self.a_max + self.a_min) * 0.5
            else:
                attack = self.min_r
        self.s1[2] = coeff(self.s1[1], attack)
        release = self.release
        if self.auto_r:
            if known:
                t = max(self.min_r + (self.max_t - self.min_r) / crest - self.a_last, self.min_r)
                self.r_max = max(self.r_max, t)
                self.r_min = min(self.r_min, t)
                release = (self.r_max + self.r_min) * 0.5
            else:
                release = self.min_r
        self.s1[3] = coeff(self.s1[1], release)
        if self.second:
            self.s2[2] = coeff2(self.s2[1], self.attack)
            self.s2[3] = coeff2(self.s2[1], self.slow)
        self.max_det = 0.0
        C = self.channels
        for i in range(n):
            s = 0.0
            for c in range(C):
                s += chans[c][i]
            self.det[i] = s / C
            g = self.gain_for(abs(self.det[i]))
            self.min_gain = min(self.min_gain, g)
            for c in range(C):
                chans[c][i] *= g

    def track(self, chans, n):
        for c in range(self.channels):
            for i in range(n):
                x = chans[c][i]
                p = max(x * x, 1e-6)
                if p < 0.001:
                    return
                self.mean += (p - self.mean) * 0.01
                self.peak += (p - self.peak) * 0.01
                self.peak = max(self.peak, p)
        if self.mean > 0.001 or self.peak > 0.001:
            self.present = True


def main():
    outdir = sys.argv[sys.argv.index('--out') + 1]
    os.makedirs(outdir, exist_ok=True)
    rec = []
    xs = [0.0, 1e-7, 1e-3, 0.01, 0.05, 0.1, 0.2, 0.3162, 0.5, 0.7, 1.0, 1.5, 3.0]
    rec.append(('static.x', xs))
    settings = [
        ('r2', -20.0, 2.0, 0.0, 0.0, False),
        ('r4k6', -12.0, 4.0, 6.0, 3.0, False),
        ('r1', -20.0, 1.0, 0.0, 0.0, False),
        ('noratio', -6.0, 3.0, 2.0, 0.0, True),
        ('r0', -20.0, 0.0, 0.0, 0.0, False),
    ]
    for name, thr, ratio, knee, mk, noratio in settings:
        a = Adaptive(1.0, 200.0, 20.0)
        a.set_sample_rate(48000.0)
        a.thr = thr * DB_TO_LOG
        a.ratio = ratio
        a.knee = knee * DB_TO_LOG
        a.makeup = mk * DB_TO_LOG
        a.no_ratio = noratio
        rec.append(('static.' + name, [a.gain_for(x) for x in xs]))

    # Block trace: two channels, a burst with a quiet start.
    n = 256
    blocks = 6
    left, right = [], []
    for i in range(n * blocks):
        env = 0.02 if i < n else (0.8 if i < 4 * n else 0.3)
        left.append(env * math.sin(0.05 * i))
        right.append(env * 0.7 * math.sin(0.031 * i + 1.0))
    rec.append(('trace.in0', left))
    rec.append(('trace.in1', right))
    for mode in (0, 1, 2):
        a = Adaptive(1.0, 200.0, 20.0)
        a.set_sample_rate(48000.0)
        a.channels = 2
        a.ratio = 3.0
        a.thr = -18.0 * DB_TO_LOG
        a.knee = 4.0 * DB_TO_LOG
        a.auto_a = a.auto_r = True
        a.auto_m = True
        a.ceiling = True
        a.second = True
        if a.slow == 0.0:
            a.slow = a.release * a.slow_ratio
        a.rms_window = 64
        a.set_mode(mode)
        a.reset()
        out0, out1, meta = [], [], []
        for b in range(blocks):
            ch = [left[b * n:(b + 1) * n], right[b * n:(b + 1) * n]]
            a.process(ch, n)
            out0 += ch[0]
            out1 += ch[1]
            gr = min(max(a.min_gain, 1e-6), 1.0)
            meta += [0.0 if gr == 1.0 else -20.0 * math.log10(gr), a.max_det]
        rec.append(('trace.%d.out0' % mode, out0))
        rec.append(('trace.%d.out1' % mode, out1))
        rec.append(('trace.%d.meta' % mode, meta))
    with open(os.path.join(outdir, 'adaptive.txt'), 'w') as f:
        for key, vals in rec:
            f.write(key + ' ' + ' '.join(float(v).hex() for v in vals) + '\n')


if __name__ == '__main__':
    main()
