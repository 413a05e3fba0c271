"""Independent reference for the learning phase (only `math`).

Simulates the plug-in at 96 kHz (no oversampling), stereo, GLUE with a compression amount of 0 and an EQ
amount of 0, so the equaliser and the compressor stage pass the signal and only the learning step acts. The
learning step runs the FET-style model (mode 4 settings) and the bus model (preset 1, auto release) exactly as
the plug-in configures them.

Learning is restarted once (as the page does) before call RESTART_CALL, long after the threshold was set, and
that call starts with QUIET_SAMPLES quiet samples on both channels: its power tracker stays empty, and the
threshold step must still run on the threshold already learned.

Writes learning.txt: one line per chain call:
  call inputGain learnedThreshDB powerTracker peakPowerTracker pidIntegral isLearning learnedSamples
end.txt: the call after which learning ended, the RMS and the peak; restart.txt: the restart call, the number of
quiet samples and their scale.
"""
import argparse
import math
import os

DB_TO_LOG = 0.1151292546497
RATE = 96000
BLOCK = 512
SECONDS = 6.0
RESTART_CALL = 150
QUIET_SAMPLES = 64
QUIET_SCALE = 0.01
THRESH_MIN = -150.0
THRESH_MAX = 50.0


def db(x):
    return 20.0 * math.log10(max(1e-9, abs(max(x, 1e-12))))


def clamp_threshold(t):
    return min(THRESH_MAX, max(THRESH_MIN, t))


def tc(t, fs):
    return math.exp(-1.0 / (fs * t))


def follow(e, v, a, r):
    if v > e:
        return e * a + (1.0 - a) * v
    return e * r + (1.0 - r) * v


class SoftKnee:
    def __init__(self):
        self.thr = 0.0
        self.low = -3.0
        self.high = 3.0
        self.width = 6.0
        self.slope = 1.0

    def set_ratio(self, r):
        self.slope = 1.0 - 1.0 / r

    def set_threshold(self, t):
        self.thr = t
        self.low = t - self.width / 2.0
        self.high = t + self.width / 2.0

    def set_knee(self, w):
        self.width = w
        self.low = self.thr - w / 2.0
        self.high = self.thr + w / 2.0

    def gain(self, x):
        # detector values are never negative, so only the positive settings act
        level = 20.0 * math.log10(max(1e-9, abs(x)))
        if self.width > 0 and self.low < level < self.high:
            g = -(level - self.low) ** 2 / (2.0 * self.width) * self.slope
        else:
            g = 0.0
            if level > self.thr:
                g = min(0.0, (self.thr - level) * self.slope)
        return math.exp(g * DB_TO_LOG)


class Fet:
    """FetCompressor after SetSampleRate(44100), SetAttack(1), SetRelease(0), SetRatioMode(4)."""

    def __init__(self):
        fs = 44100
        self.attack1 = tc((0.6 * 1.0 + 0.2) / 1000.0, fs)
        self.attack2 = tc(0.044, fs)
        release = (4400.0 * 0.0 + 1100.0) / 2.0
        self.release1 = tc(release / 1000.0, fs)
        self.release2 = tc(release / 1000.0, fs)
        self.det_gain = 17.78279410038821
        self.exponent = 25
        self.gc = SoftKnee()
        self.gc.set_ratio(20.0)
        self.gc.set_threshold(0.04786300923226673)
        self.gc.set_knee(0.7)
        self.in_gain = 1.0
        self.out_gain = 1.0
        self.gain_now = 1.0
        self.env1 = 0.0
        self.env2 = 0.0

    def process(self, xs):
        out = []
        for x in xs:
            s = self.in_gain * x
            side = s * self.gain_now
            a = abs(side * self.det_gain)
            self.env1 = follow(self.env1, a, self.attack1, self.release1)
            self.env2 = follow(self.env2, a, self.attack2, self.release2)
            d = 0.5 * self.env1 + 0.5 * self.env2
            g = self.gc.gain(d) ** self.exponent
            self.gain_now = g
            out.append(g * s * self.out_gain)
        return out


def sigmoid_part(v):
    try:
        return 1.0 / (1.0 + math.exp(v))
    except OverflowError:
        return 0.0


class Bus:
    """BusCompressor with preset 1, SetAttack(30), auto release, at the chain's rate."""

    def __init__(self, fs):
        self.exponent = 4
        self.gc = SoftKnee()
        self.gc.set_ratio(3.4)
        self.knee = 1.4
        self.gc.set_knee(1.4)
        attack_ms = 127.0 * 30.0 + 0.3854
        self.attack1 = tc(attack_ms / 1000.0, fs)
        self.attack2 = tc((11000.0 * 30.0 + 5.576) / 1000.0, fs)
        self.release1 = tc(2.8, fs)
        self.release2 = tc(6.2, fs)
        self.mix = 0.5
        self.gain_now = 1.0
        self.min_gain = 1.0
        self.env1 = 0.0
        self.env2 = 0.0
        self.set_threshold(0.0)

    def set_threshold(self, t):
        self.thr_lin = math.exp(t * DB_TO_LOG)
        self.gc.set_threshold(t)
        self.knee_start = math.exp((t - self.knee / 2.0) * DB_TO_LOG)

    def process(self, xs):
        for x in xs:
            side = x * self.gain_now
            s = side * 1.0
            e = s * (sigmoid_part(-100.0 * s) - sigmoid_part(100.0 * s)) - self.knee_start
            e = max(0.0, e)
            self.env1 = follow(self.env1, e, self.attack1, self.release1)
            self.env2 = follow(self.env2, e, self.attack2, self.release2)
            level = self.env1 * self.mix + self.env2 * (1.0 - self.mix)
            d = level + self.thr_lin
            g = self.gc.gain(d) ** self.exponent
            self.gain_now = g
            self.min_gain = min(self.min_gain, g)

    def min_gain_db(self):
        return 20.0 * math.log10(max(1e-9, abs(self.min_gain)))


def make_signal(frames):
    """The same stereo test signal the C++ test builds: two tones and a little integer-LCG noise."""
    left, right = [], []
    state = 12345
    for i in range(frames):
        state = (state * 1103515245 + 12345) % 2147483648
        noise = (state / 2147483648.0) - 0.5
        t = i / RATE
        left.append(0.35 * math.sin(2.0 * math.pi * 220.0 * t) + 0.2 * math.sin(2.0 * math.pi * 1234.5 * t + 0.3)
                    + 0.08 * noise)
        right.append(0.3 * math.sin(2.0 * math.pi * 330.0 * t + 1.0) + 0.2 * math.sin(2.0 * math.pi * 2345.6 * t)
                     - 0.08 * noise)
    return left, right


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    out = ap.parse_args().out
    os.makedirs(out, exist_ok=True)

    frames = int(SECONDS * RATE) // BLOCK * BLOCK
    left, right = make_signal(frames)
    fet = Fet()
    bus = Bus(RATE)
    st = dict(h=0.0, g=0.0, count=0, gain=1.0, integral=0.0, prev=0.0, tol=0, hist=[], thresh=0.0,
              learning=True)
    lines = []
    end = None
    quiet_call_ran_bus = False
    for call in range(frames // BLOCK):
        chans = [left[call * BLOCK:(call + 1) * BLOCK], right[call * BLOCK:(call + 1) * BLOCK]]
        n = BLOCK
        if call == RESTART_CALL:
            # The restart keeps the learned threshold, the controller's integral and error and the tolerance
            # count; it clears the rest.
            assert st["thresh"] != 0.0 and st["learning"]
            st.update(h=0.0, g=0.0, count=0, gain=1.0, hist=[], learning=True)
            for ch in chans:
                for i in range(QUIET_SAMPLES):
                    ch[i] *= QUIET_SCALE
        if st["learning"]:
            ms = 0.0
            for ch in chans:
                for x in ch:
                    ms += x * x
            ms /= 2 * n
            if db(math.sqrt(ms)) > -90.0:
                rate = float(RATE)
                prev = st["count"]
                st["count"] += n
                h, g = st["h"], st["g"]
                stop = False
                for ch in chans:
                    for x in ch:
                        p = max(1e-6, x * x)
                        if p < 0.001:
                            stop = True
                            break
                        h = h + (p - h) * 0.01
                        g = g + (p - g) * 0.01
                        g = max(g, p)
                    if stop:
                        break
                st["h"], st["g"] = h, g
                fet.in_gain = st["gain"]
                fet.process(chans[0])
                e = db(fet.gain_now) + 19.0
                dt = n / rate
                st["integral"] = min(24.0, max(-24.0, st["integral"] + e * dt))
                u = (e - st["prev"]) / dt * 0.0 + (0.2 * e + st["integral"] * 0.05)
                u = min(0.2, max(-0.2, u))
                st["gain"] = min(100.0, max(0.05, st["gain"] * math.exp(u * DB_TO_LOG)))
                st["prev"] = e
                if abs(e) < 1.0:
                    st["tol"] += n
                else:
                    st["tol"] = 0
                converged = st["tol"] / rate >= 3.0
                st["hist"].append(h)
                if len(st["hist"]) > 100:
                    st["hist"].pop(0)
                m = len(st["hist"])
                mean = sum(st["hist"]) / m
                var = sum((v - mean) * (v - mean) for v in st["hist"]) / m
                stable = m > 50 and var < 0.1
                # Waits for a level only while the threshold is unset.
                if st["thresh"] != 0.0 or h > 0.0:
                    thresh = st["thresh"]
                    if thresh == 0.0:
                        thresh = clamp_threshold(db(math.sqrt(h)) - 8.0)
                    bus.set_threshold(thresh)
                    bus.min_gain = 1.0
                    bus.process(chans[0])
                    r = bus.min_gain_db()
                    if not abs(r + 9.0) < 0.5:
                        thresh = clamp_threshold(thresh + (-9.0 - r) * 0.25)
                    st["thresh"] = thresh
                    if call == RESTART_CALL:
                        quiet_call_ran_bus = h == 0.0
                elapsed = (prev + n) / rate
                if elapsed > 1 * 10.0 or (converged and stable):
                    st["learning"] = False
                    end = (call, math.sqrt(st["h"]), math.sqrt(st["g"]))
        # GLUE at amount 0 only resets the bus models' minimum gain.
        bus.min_gain = 1.0
        lines.append("%d %r %r %r %r %r %d %d" % (call, st["gain"], st["thresh"], st["h"], st["g"], st["integral"],
                                                  1 if st["learning"] else 0, st["count"]))
        if end is not None and call > end[0] + 3:
            break
    assert quiet_call_ran_bus, "the quiet call after the restart must run the threshold step on an empty tracker"
    with open(os.path.join(out, "restart.txt"), "w") as f:
        f.write("%d %d %r\n" % (RESTART_CALL, QUIET_SAMPLES, QUIET_SCALE))
    with open(os.path.join(out, "learning.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(out, "end.txt"), "w") as f:
        if end is None:
            f.write("-1 0.0 0.0\n")
        else:
            f.write("%d %r %r\n" % end)


if __name__ == "__main__":
    main()
