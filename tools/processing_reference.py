#!/usr/bin/python3
"""Textbook references for the live filter stages, computed with numpy/scipy.

Reads one JSON request (or a list of them) on stdin and writes the answer (or the
list of answers, in order) on stdout. With --serve it answers one request per line
until stdin closes, one answer per line, so a test program starts python and scipy
only once:
  {"mode": "design", "kind": "low"|"high"|"band", "f1": .., "f2": .., "taps": n, "fs": ..}
      -> {"h": [...]}   closed-form ideal kernel written with numpy's sinc
  {"mode": "fir", "taps": [...], "x": [[channel samples], ...]}
      -> {"y": [[...], ...]}   trunc(scipy.signal.lfilter(taps, 1, x)) per channel
  {"mode": "notch", "f0": 50|60, "fs": 500|1000 (default 500), "x": [[...], ...]}
      -> {"design": [b0, b1, b2, a0, a1, a2], "stored": [...], "y": [[...], ...]}
         design: scipy.signal.iirnotch(f0, f0 / 1 Hz, fs);
         y: floor(lfilter(stored single-precision set) + 0.5)
"""
import json
import sys

import numpy as np

FS = 500.0
# The stored coefficient sets, rounded to single precision as the cleaner keeps them.
STORED = {
    50: [0.993756, -1.607931, 0.993756, 1.0, -1.607931, 0.987512],
    60: [0.993756, -1.448834, 0.993756, 1.0, -1.448834, 0.987512],
}
STORED_1000 = {
    50: [0.996868, -1.896156, 0.996868, 1.0, -1.896156, 0.993736],
    60: [0.996868, -1.853729, 0.996868, 1.0, -1.853729, 0.993736],
}


def design(req):
    taps, fs = int(req["taps"]), float(req["fs"])
    d = np.arange(taps) - (taps - 1) / 2.0

    def low(f):  # ideal low-pass: (wc/pi) sinc(wc d / pi)
        wc = f / (fs / 2.0) * np.pi
        return wc / np.pi * np.sinc(wc * d / np.pi)

    kind = req["kind"]
    if kind == "low":
        h = low(req["f1"])
    elif kind == "high":
        h = np.sinc(d) - low(req["f1"])
    else:
        h = low(req["f2"]) - low(req["f1"])
    return {"h": h.tolist()}


def fir(req):
    from scipy import signal  # imported on first use: the designs need numpy only

    b = np.asarray(req["taps"], dtype=np.float64)
    out = []
    for ch in req["x"]:
        y = signal.lfilter(b, [1.0], np.asarray(ch, dtype=np.float64))
        out.append(np.trunc(y).astype(np.int64).tolist())
    return {"y": out}


def notch(req):
    from scipy import signal

    f0 = int(req["f0"])
    fs = float(req.get("fs", FS))
    b, a = signal.iirnotch(f0, f0 / 1.0, fs=fs)
    sets = STORED_1000 if fs == 1000.0 else STORED
    stored = np.asarray(sets[50 if f0 == 50 else 60], dtype=np.float32).astype(np.float64)
    out = []
    for ch in req["x"]:
        y = signal.lfilter(stored[:3], stored[3:], np.asarray(ch, dtype=np.float64))
        out.append(np.floor(y + 0.5).astype(np.int64).tolist())
    return {"design": list(b) + list(a), "stored": stored.tolist(), "y": out}


MODES = {"design": design, "fir": fir, "notch": notch}


def answer(req):
    if isinstance(req, list):
        return [MODES[r["mode"]](r) for r in req]
    return MODES[req["mode"]](req)


def main():
    if "--serve" in sys.argv[1:]:
        for line in sys.stdin:
            if line.strip():
                sys.stdout.write(json.dumps(answer(json.loads(line))) + "\n")
                sys.stdout.flush()
        return
    # One write: json.dump would write the answer in thousands of small pieces.
    sys.stdout.write(json.dumps(answer(json.load(sys.stdin))))


if __name__ == "__main__":
    main()
