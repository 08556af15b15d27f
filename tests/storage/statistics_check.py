"""Measures every exported sweep in a folder with NumPy and compares the
statistics over them with those the program wrote (statistics.txt):
count, skipped, minimum, maximum, mean and population deviation."""

import glob
import math
import os
import sys

import numpy as np

HYSTERESIS_CODES = 3
VOLTS_PER_CODE = 5.0 / 256.0


def frequency(t, v):
    """Frequency from the mid-level crossings with a few codes of hysteresis,
    or None for a signal with too little swing or under one period."""
    codes = np.rint(v / VOLTS_PER_CODE)
    lo, hi = codes.min(), codes.max()
    if hi - lo <= 2 * HYSTERESIS_CODES:
        return None
    mid = (lo + hi) / 2.0
    upper = math.ceil(mid + HYSTERESIS_CODES)
    lower = math.floor(mid - HYSTERESIS_CODES)
    # Each change of state is one edge, timed where it crossed the mid-level;
    # whole periods run from an edge to the next of the same direction,
    # without overlapping (edges 0-2, 2-4, ...).
    edges = []
    state = None
    for i, c in enumerate(codes):
        if state is None:
            if c >= upper:
                state = True
            elif c <= lower:
                state = False
        elif not state and c >= upper:
            k = i
            while codes[k - 1] >= mid:
                k -= 1
            a, b = codes[k - 1], codes[k]
            edges.append(k - 1 + (mid - a) / (b - a))
            state = True
        elif state and c <= lower:
            k = i
            while codes[k - 1] <= mid:
                k -= 1
            a, b = codes[k - 1], codes[k]
            edges.append(k - 1 + (a - mid) / (a - b))
            state = False
    periods = np.array([edges[j + 2] - edges[j] for j in range(0, len(edges) - 2, 2)])
    if len(periods) == 0:
        return None
    median = np.sort(periods)[len(periods) // 2]
    typical = periods[np.abs(periods - median) <= 0.05 * median]
    return 1.0 / (typical.mean() * (t[1] - t[0]))


def main(folder):
    values = {"Minimum": [], "Maximum": [], "Peak-to-peak": [], "Mean": [], "RMS": [],
              "Frequency": []}
    skipped = {name: 0 for name in values}
    files = sorted(glob.glob(os.path.join(folder, "sweep*.csv")))
    for name in files:
        data = np.loadtxt(name, delimiter=",", skiprows=1)
        t, v = data[:, 0], data[:, 1]
        values["Minimum"].append(v.min())
        values["Maximum"].append(v.max())
        values["Peak-to-peak"].append(v.max() - v.min())
        values["Mean"].append(v.mean())
        values["RMS"].append(math.sqrt((v * v).mean()))
        f = frequency(t, v)
        if f is None:
            skipped["Frequency"] += 1
        else:
            values["Frequency"].append(f)
    ours = {}
    with open(os.path.join(folder, "statistics.txt")) as f:
        for line in f:
            name, count, skip, lo, hi, mean, std = line.split()
            ours[name.replace("_", " ")] = (int(count), int(skip), float(lo), float(hi),
                                            float(mean), float(std))
    failures = []
    for name, vals in values.items():
        a = np.array(vals)
        expected = (len(a), skipped[name], a.min(), a.max(), a.mean(), a.std())
        got = ours[name]
        if got[0] != expected[0] or got[1] != expected[1]:
            failures.append(f"{name}: count/skipped {got[:2]} != {expected[:2]}")
            continue
        # Levels agree to the CSV's six digits; the deviation to a few
        # parts per thousand of the spread (it is a difference of those).
        scale = max(abs(expected[4]), 1e-9)
        for label, g, e, tol in zip(("min", "max", "mean", "std"), got[2:], expected[2:],
                                    (2e-5 * scale,) * 3 + (2e-3 * expected[5] + 1e-6 * scale,)):
            if abs(g - e) > tol:
                failures.append(f"{name} {label}: {g!r} != {e!r}")
        print(f"{name}: n={got[0]} skipped={got[1]} mean={got[4]:.6g} std={got[5]:.4g}")
    if len(files) == 0:
        failures.append("no sweeps")
    if failures:
        print("\n".join(failures))
        return 1
    print("statistics agree")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
