"""Independent reference for the growable buffer's capacities and the parameter shapes.

Writes, into the folder given by --out:
  capacities.txt  one line per step: granularity, requested length, allowShrink, then the expected
                  capacity and length after the resize (a fresh buffer starts each sequence)
  shapes.txt      shape, parameter, min, max, x, denormalized value, normalized value of that value
Only the standard library's math module is used.
"""
import argparse
import math
import os

INT32_MAX = 2**31 - 1


def grow_capacity(n, granularity):
    step = max(n // 2, granularity)
    if granularity < 4096:
        cap = n + step
    else:
        step = min(step // 4096 * 4096, 4194304)
        cap = (n + step + 96) // 4096 * 4096 - 96
    if cap > INT32_MAX:
        page_cap = (INT32_MAX + 96) // 4096 * 4096 - 96
        cap = page_cap if (granularity >= 4096 and page_cap >= n) else INT32_MAX
    return cap


def resize(state, new_length, allow_shrink, granularity):
    cap, length = state
    n = max(new_length, 0)
    if n == length:
        return state
    shrink_below = 0
    if allow_shrink and n < length:
        shrink_below = max(1, min(cap - 4 * granularity, int(cap / 2)))
    if n <= cap and n >= shrink_below:
        return (cap, n)
    if new_length <= 0:
        return (0, 0)
    new_cap = grow_capacity(n, granularity)
    if new_cap == cap:
        return (cap, n)
    return (new_cap, n)


SEQUENCES = [
    (128, [(10, 0), (300, 0), (451, 0), (100, 1), (0, 0), (5000, 0), (10, 1), (0, 1)]),
    (4096, [(10, 0), (5000, 0), (1000, 1), (3000000, 0), (100, 1), (20000000, 0), (19000000, 1), (1, 1)]),
    # Near the int32 limit, one request per fresh buffer (the test cannot have these blocks, only ask).
    (4096, [(2000000000, 0)]),
    (4096, [(2147483000, 0)]),
    (4096, [(INT32_MAX, 0)]),
    (128, [(1500000000, 0)]),
    (128, [(INT32_MAX, 0)]),
    (1, [(1, 0), (2, 0), (3, 0), (7, 0), (100, 0), (2, 1)]),
    (65536, [(10, 0), (70000, 0), (9000000, 0)]),
]

SHAPES = [
    ("exp", 0.0, 20.0, 20000.0),
    ("exp", 0.0, 0.0, 1000.0),
    ("pow", 2.0, 0.0, 100.0),
    ("pow", 0.3, -10.0, 10.0),
    ("pow", 3.0, 1.0, 5.0),
    ("lin", 0.0, -60.0, 12.0),
]


def shape_values(kind, e, lo, hi, x):
    if kind == "lin":
        v = lo + x * (hi - lo)
        return v, (v - lo) / (hi - lo)
    if kind == "pow":
        v = lo + math.pow(x, e) * (hi - lo)
        return v, math.pow((v - lo) / (hi - lo), 1.0 / e)
    m = lo if lo > 0 else 1e-8
    add = math.log(m)
    mul = math.log(hi / m)
    v = math.exp(add + x * mul)
    return v, (math.log(v) - add) / mul


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True)
    out = parser.parse_args().out
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "capacities.txt"), "w") as f:
        for seq, (granularity, steps) in enumerate(SEQUENCES):
            state = (0, 0)
            for new_length, shrink in steps:
                state = resize(state, new_length, shrink, granularity)
                f.write(f"{seq} {granularity} {new_length} {shrink} {state[0]} {state[1]}\n")
    with open(os.path.join(out, "shapes.txt"), "w") as f:
        for kind, e, lo, hi in SHAPES:
            for i in range(11):
                x = i / 10.0
                v, back = shape_values(kind, e, lo, hi, x)
                f.write(f"{kind} {e!r} {lo!r} {hi!r} {x!r} {v!r} {back!r}\n")


if __name__ == "__main__":
    main()
