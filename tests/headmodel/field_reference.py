#!/usr/bin/python3
"""numpy reference of two montages on the generated brain, from the analytic
field of point electrodes (not from the field files).

Writes OUT/<montage>_<q>.f64: the map of quantity q (0 potential, 1 field
magnitude, 2 signed normal, 3 absolute normal, 4 tangential) at every vertex,
little-endian doubles, NaN where the vertex is not grey matter (18).

Usage: field_reference.py OUT
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import make_brain_model as brain  # noqa: E402

MONTAGES = {
    # name: (electrodes, types, DC, tACS amplitude, frequency, phase)
    "dc": (["FP2", "F3"], [0, 3], [1.0, 0.0], [0.0, 0.0], [0.0, 0.0], [0.0, 0.0]),
    "tacs": (["T7", "T8"], [0, 0], [0.0, 0.0], [1.0, 1.0], [10.0, 10.0], [0.0, 180.0]),
}


def multipliers(types, dc, amp, freq, phase, t=0.0):
    m = []
    for a, d, f, p in zip(amp, dc, freq, phase):
        tacs = a * np.cos(2 * np.pi * f * t + p * np.pi / 180) if a != 0 else 0.0
        m.append(tacs - d)
    ret = [i for i, ty in enumerate(types) if ty == 3]
    if ret:
        m[ret[-1]] = -sum(v for i, v in enumerate(m) if types[i] != 3)
    return m


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    points, tris, domains = brain.brain_points_and_domains()
    grey = domains == 18.0
    sigma = np.where(grey, 0.4, 0.15)
    fields = {}
    for name in {n for m in MONTAGES.values() for n in m[0]}:
        fields[name] = brain.electrode_field(points, tris, domains, name).astype(np.float64)
    for key, (names, types, dc, amp, freq, phase) in MONTAGES.items():
        m = multipliers(types, dc, amp, freq, phase)
        total = sum(mi * fields[n] for mi, n in zip(m, names))
        absolute_nj = sum(mi * np.abs(fields[n][:, 4]) for mi, n in zip(m, names))
        t = total[:, 1:4]
        en = total[:, 4] / sigma
        maps = [
            total[:, 0],
            1000 * np.sqrt(np.sum(t * t, axis=1) + en * en),
            -1000 * en,
            1000 * np.abs(absolute_nj) / sigma,
            1000 * np.sqrt(np.sum(t * t, axis=1)),
        ]
        for q, values in enumerate(maps):
            values = np.where(grey, values, np.nan)
            values.astype("<f8").tofile(os.path.join(out, f"{key}_{q}.f64"))


if __name__ == "__main__":
    main()
