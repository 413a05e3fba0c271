#!/usr/bin/env python3
"""Values of the math library functions the kernels use, computed by the library the references run on.
A test compares its own library against these: where they agree, the kernels must match the references bit
for bit; where the platform's library rounds differently (another C runtime), a tight tolerance applies."""
import math
import os
import sys


def main():
    outdir = sys.argv[sys.argv.index('--out') + 1]
    os.makedirs(outdir, exist_ok=True)
    xs = [i * 0.37 - 11.0 for i in range(64)]
    us = [(i + 1) / 67.0 for i in range(64)]
    rec = [
        ('exp', [math.exp(x * 0.1151292546497) for x in xs]),
        ('log10', [math.log10(u) for u in us]),
        ('log', [math.log(u) for u in us]),
        ('pow10', [math.pow(10.0, x / 40.0) for x in xs]),
        ('powexp', [math.pow(u, 25.0) for u in us]),
        ('sin', [math.sin(u * 3.0) for u in us]),
        ('cos', [math.cos(u * 3.0) for u in us]),
    ]
    with open(os.path.join(outdir, 'libm.txt'), 'w') as f:
        for key, vals in rec:
            f.write(key + ' ' + ' '.join(float(v).hex() for v in vals) + '\n')


if __name__ == '__main__':
    main()
