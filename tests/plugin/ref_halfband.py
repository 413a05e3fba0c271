"""Independent reference for the half-band stages and the oversampling cascade (only `math`).

Writes, one double per line in round-trip form:
  up_<N>.txt       up stage with N coefficients, impulse of 40 samples in, 80 out
  down_<N>.txt     down stage with N coefficients, impulse of 80 samples in, 40 out
  cascade_<m>.txt  engine with an identity chain at multiplier m on the test signal below (3 blocks of 37)
  signal.txt       the test signal
"""
import argparse
import math
import os

TABLES = {
    12: [0.036681502163648017, 0.13654762463195794, 0.27463175937945444, 0.4231386174365671,
         0.5610986978791953, 0.6775400499741618, 0.769741833863227, 0.8398896248496389,
         0.892260818003879, 0.9315419599631839, 0.9620945483780842, 0.9878163707328959],
    4: [0.04189399199765617, 0.168903482439952, 0.39056077292116603, 0.7438957482684793],
    3: [0.05574868081130205, 0.24305119574153072, 0.646699131192682],
    2: [0.10717745346023573, 0.5309143535450456],
}


class Lane:
    def __init__(self, coeffs):
        self.c = list(coeffs)
        self.x1 = [0.0] * len(coeffs)
        self.y1 = [0.0] * len(coeffs)

    def run(self, x):
        for k in range(len(self.c)):
            y = self.x1[k] + self.c[k] * (x - self.y1[k])
            self.x1[k] = x
            self.y1[k] = y
            x = y
        return x


class Stage:
    def __init__(self, n):
        coeffs = TABLES[n]
        self.lane0 = Lane(coeffs[0::2])
        self.lane1 = Lane(coeffs[1::2])

    def up(self, samples):
        out = []
        for s in samples:
            out.append(self.lane0.run(s))
            out.append(self.lane1.run(s))
        return out

    def down(self, samples):
        out = []
        for i in range(len(samples) // 2):
            e = samples[2 * i]
            o = samples[2 * i + 1]
            out.append((self.lane0.run(o) + self.lane1.run(e)) * 0.5)
        return out


def signal(n):
    return [0.5 * math.sin(0.3 * i) + 0.25 * math.sin(2.1 * i + 0.4) + (0.1 if i % 7 == 0 else 0.0)
            for i in range(n)]


def cascade(m, x, block):
    kinds = [12, 4, 3, 2]
    steps = {2: 1, 4: 2, 8: 3, 16: 4}[m]
    ups = [Stage(kinds[k]) for k in range(steps)]
    downs = [Stage(kinds[k]) for k in range(steps)]
    out = []
    for start in range(0, len(x), block):
        buf = x[start:start + block]
        for k in range(steps):
            buf = ups[k].up(buf)
        # identity chain: the oversampled block passes unchanged
        for k in reversed(range(steps)):
            buf = downs[k].down(buf)
        out.extend(buf)
    return out


def write(path, values):
    with open(path, "w") as f:
        for v in values:
            f.write(repr(float(v)) + "\n")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    out = ap.parse_args().out
    os.makedirs(out, exist_ok=True)
    for n in TABLES:
        imp = [1.0] + [0.0] * 39
        write(os.path.join(out, "up_%d.txt" % n), Stage(n).up(imp))
        imp2 = [1.0] + [0.0] * 79
        write(os.path.join(out, "down_%d.txt" % n), Stage(n).down(imp2))
        imp3 = [0.0, 1.0] + [0.0] * 78
        write(os.path.join(out, "down_odd_%d.txt" % n), Stage(n).down(imp3))
    x = signal(111)
    write(os.path.join(out, "signal.txt"), x)
    for m in (2, 4, 8, 16):
        write(os.path.join(out, "cascade_%d.txt" % m), cascade(m, x, 37))


if __name__ == "__main__":
    main()
