#!/usr/bin/env python3
"""Reference for the spare FFT: double-precision DFTs of fixed pseudo-random inputs, complex (sizes 2 to 512)
and real (sizes 4 to 512), bins in natural order. Writes <out>/fft.txt ("key v0 v1 ...", float.hex())."""
import math
import os
import sys


def lcg(seed):
    s = seed
    while True:
        s = (s * 1103515245 + 12345) % 2147483648
        yield (s / 2147483648.0) * 2.0 - 1.0


def dft(re, im, sign):
    n = len(re)
    out_re, out_im = [], []
    for k in range(n):
        sr = si = 0.0
        for j in range(n):
            a = sign * 2.0 * math.pi * ((j * k) % n) / n
            c, s = math.cos(a), math.sin(a)
            sr += re[j] * c - im[j] * s
            si += re[j] * s + im[j] * c
        out_re.append(sr)
        out_im.append(si)
    return out_re, out_im


def main():
    outdir = sys.argv[sys.argv.index('--out') + 1]
    os.makedirs(outdir, exist_ok=True)
    rec = []
    n = 2
    while n <= 512:
        g = lcg(n)
        # inputs rounded to single precision, as the transform will hold them
        re = [float_to_f32(next(g)) for _ in range(n)]
        im = [float_to_f32(next(g)) for _ in range(n)]
        X = dft(re, im, -1.0)
        rec.append(('c%d.in' % n, interleave(re, im)))
        rec.append(('c%d.out' % n, interleave(*X)))
        if n >= 4:
            x = [float_to_f32(next(g)) for _ in range(n)]
            R = dft(x, [0.0] * n, -1.0)
            rec.append(('r%d.in' % n, x))
            rec.append(('r%d.out' % n, interleave(*R)))
        n *= 2
    with open(os.path.join(outdir, 'fft.txt'), 'w') as f:
        for key, vals in rec:
            f.write(key + ' ' + ' '.join(float(v).hex() for v in vals) + '\n')


def interleave(a, b):
    out = []
    for x, y in zip(a, b):
        out += [x, y]
    return out


def float_to_f32(x):
    # round a double to the nearest single-precision value (round half to even on the 24-bit mantissa)
    if x == 0.0:
        return 0.0
    m, e = math.frexp(x)
    scaled = m * (1 << 24)
    r = round(scaled)
    return math.ldexp(r, e - 24)


if __name__ == '__main__':
    main()
