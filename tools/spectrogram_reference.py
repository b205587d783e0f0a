#!/usr/bin/python3
"""Reference spectrogram of a linear chirp for the spectrogram raster tests.

Prints JSON: {"fs", "resolution", "times": [...], "columns": [[bin0..bin50], ...],
"peakHz": [...]} where each column is one scipy.signal.spectrogram segment of
500 samples (1 Hz bins) taken every 50 samples (ten columns per second), and
peakHz the chirp's instantaneous frequency at each segment's centre.
Usage: spectrogram_reference.py [seconds]
"""
import json
import sys

import numpy as np
from scipy import signal

fs = 500.0
seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 31.0
f0, f1 = 3.0, 45.0
t = np.arange(int(seconds * fs)) / fs
x = signal.chirp(t, f0=f0, t1=seconds, f1=f1, method="linear")
f, times, sxx = signal.spectrogram(x, fs=fs, window="hann", nperseg=500, noverlap=450,
                                   detrend=False, scaling="spectrum", mode="magnitude")
peak = f0 + (f1 - f0) * times / seconds
json.dump({
    "fs": fs,
    "resolution": float(f[1] - f[0]),
    "times": times.tolist(),
    "columns": [sxx[:51, j].tolist() for j in range(sxx.shape[1])],
    "peakHz": peak.tolist(),
}, sys.stdout)
