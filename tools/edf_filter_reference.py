#!/usr/bin/python3
"""Independent reference for the EDF pre-filter test: filters the EEG columns of a text
recording with scipy.signal.lfilter and writes the copy the pre-filter should make.

Usage: edf_filter_reference.py input.easy taps.txt channels accelerometer(0|1)
                               additional(0|1) output.txt

Output line m holds trunc(lfilter(taps, 1, x)[m + T - 1]) per EEG channel, clamped to
+/-32768000, then the side columns and timestamp of input line m + (T - 1) / 2.
Run with Debian's /usr/bin/python3.
"""
import sys

import numpy as np
from scipy.signal import lfilter


def main(argv):
    src, taps_file, n, acc, add, out = argv[1], argv[2], int(argv[3]), argv[4] == "1", argv[5] == "1", argv[6]
    h = np.array([float(v) for v in open(taps_file).read().split()])
    rows = [line.rstrip("\r\n").split("\t") for line in open(src, encoding="latin-1") if line.strip()]
    side_count = (3 if acc else 0) + (1 if add else 0)
    x = np.array([[int(r[c]) for c in range(n)] for r in rows], dtype=np.float64)
    y = lfilter(h, [1.0], x, axis=0)
    t = len(h)
    delay = (t - 1) // 2
    with open(out, "w", newline="\n") as f:
        for m in range(len(rows) - (t - 1)):
            vals = np.trunc(y[m + t - 1])
            vals = np.clip(vals, -32768000, 32768000).astype(np.int64)
            r = rows[m + delay]
            has_trigger = len(r) >= n + side_count + 2
            sides = r[n:n + side_count]
            trig = r[n + side_count] if has_trigger else "0"
            ts = r[-1]
            f.write("\t".join([str(v) for v in vals] + sides + [trig, ts]) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
