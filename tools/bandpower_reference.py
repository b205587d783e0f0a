#!/usr/bin/python3
"""Independent reference for live band-power extraction (numpy, double precision).

Usage: bandpower_reference.py SAMPLES_FILE N [CUSTOM1_LO CUSTOM1_HI [CUSTOM2_LO CUSTOM2_HI]]

SAMPLES_FILE holds one sample per line: integer channel values in nanovolts separated
by blanks, oldest sample first. The last N samples of every channel form its window,
newest first. For each channel the script prints one line: the peak of the detrended,
Hamming-tapered window, then the powers of Delta, Theta, Alpha, Beta, Gamma, SMR and
the two custom bands, separated by blanks.
"""
import sys

import numpy as np

FS = 500.0
FIXED = [(0, 4), (4, 8), (8, 13), (13, 30), (30, 50), (12, 15)]


def band_power(power, resolution, lo, hi):
    f = np.arange(len(power)) * resolution
    inside = (f >= lo) & (f <= hi)
    count = int(inside.sum())
    if count <= 1:
        return 0.0
    return (hi - lo) * power[inside].sum() / (2.0 * (count - 1))


def main():
    path, n = sys.argv[1], int(sys.argv[2])
    edges = [float(v) for v in sys.argv[3:7]]
    custom1 = tuple(edges[0:2]) if len(edges) >= 2 else (0.0, 1.0)
    custom2 = tuple(edges[2:4]) if len(edges) >= 4 else (0.0, 1.0)
    data = np.loadtxt(path, dtype=np.int64, ndmin=2)
    window_all = data[-n:, :][::-1]          # newest first
    t = np.arange(n, dtype=np.float64)
    taper = np.hamming(n)
    resolution = FS / n
    for ch in range(window_all.shape[1]):
        y = (window_all[:, ch].astype(np.float32) / np.float32(1000.0)).astype(np.float64)
        slope, intercept = np.polyfit(t, y, 1)
        d = taper * (y - slope * t - intercept)
        spectrum = np.abs(np.fft.rfft(d)) ** 2 / (n * FS)
        bands = [band_power(spectrum, resolution, lo, hi) for lo, hi in FIXED + [custom1, custom2]]
        print(" ".join(repr(float(v)) for v in [np.abs(d).max()] + bands))


if __name__ == "__main__":
    main()
