#!/usr/bin/python3
"""Writes the sample recording samples/sample-8ch.easy and its samples/sample-8ch.info.

An 8-channel Kelora8 recording of 20 s at 500 samples per second, made up from a fixed
seed so that every run writes the same bytes: background activity on every channel,
alpha (10 Hz) on the occipital channels O1 and O2 (stronger while the eyes are closed,
weaker on the parietal ones), blinks on the frontal channels Fp1 and Fp2, and a few
triggers with the nine marker descriptions in the ".info" file.

Usage: /usr/bin/python3 tools/make_sample_recording.py [output folder]
(the folder defaults to samples/ beside tools/).
"""

import os
import sys

import numpy as np

RATE = 500
SECONDS = 20
LABELS = ["Fp1", "Fp2", "C3", "C4", "P3", "P4", "O1", "O2"]
FIRST_TIMESTAMP = 1765699200000  # 2025-12-14 08:00:00 UTC, ms since the epoch
SEED = 20261214
# sample index -> marker code
TRIGGERS = {1 * RATE: 1, 6 * RATE: 2, 12 * RATE: 1, 15 * RATE: 5, 19 * RATE: 9}
MARKERS = ["Eyes open", "Eyes closed", "Task start", "Task end", "Blink", "Movement", "Noise", "Rest", "End"]
EYES_CLOSED = (6.0, 12.0)  # seconds
BLINKS = [2.2, 4.1, 13.0, 15.0, 17.4]  # seconds: while the eyes are open
NOTES = "Synthetic sample recording made by tools/make_sample_recording.py."


def make_samples():
    rng = np.random.RandomState(SEED)
    n = RATE * SECONDS
    t = np.arange(n) / RATE
    data = np.zeros((len(LABELS), n))

    # Background: 1/f-like noise, a slowly wandering baseline per channel, about 10 uV.
    for c in range(len(LABELS)):
        white = rng.standard_normal(n)
        spectrum = np.fft.rfft(white)
        f = np.fft.rfftfreq(n, 1.0 / RATE)
        f[0] = f[1]
        shaped = np.fft.irfft(spectrum / np.sqrt(f), n)
        data[c] = 10.0 * shaped / shaped.std()
        data[c] += 3.0 * np.sin(2 * np.pi * 0.15 * t + c)

    # Alpha on the occipital channels, weaker on the parietal ones; stronger while the
    # eyes are closed, with smooth edges.
    closed = np.clip(np.minimum(t - EYES_CLOSED[0], EYES_CLOSED[1] - t) / 0.5 + 0.5, 0.0, 1.0)
    envelope = (0.35 + 0.65 * closed) * (1.0 + 0.3 * np.sin(2 * np.pi * 0.4 * t))
    alpha = np.sin(2 * np.pi * 10.0 * t + 0.3 * np.sin(2 * np.pi * 0.2 * t))
    for c, gain in ((6, 30.0), (7, 28.0), (4, 10.0), (5, 9.0)):
        data[c] += gain * envelope * alpha

    # Blinks: a raised-cosine bump of about 300 ms, largest on Fp1 and Fp2.
    width = int(0.3 * RATE)
    bump = 0.5 - 0.5 * np.cos(2 * np.pi * np.arange(width) / (width - 1))
    for seconds in BLINKS:
        k = int(seconds * RATE)
        for c, gain in ((0, 150.0), (1, 140.0), (2, 20.0), (3, 18.0)):
            data[c, k:k + width] += gain * bump

    return np.rint(data * 1000.0).astype(np.int64)  # nanovolts


def easy_bytes(values):
    lines = []
    for k in range(values.shape[1]):
        fields = [str(int(v)) for v in values[:, k]]
        fields.append(str(TRIGGERS.get(k, 0)))
        fields.append(str(FIRST_TIMESTAMP + 2 * k))
        lines.append("\t".join(fields) + "\n")
    return "".join(lines).encode("ascii")


def info_bytes(records):
    # The session information file as the program writes it: Latin-1, CR LF line ends.
    lines = [
        "StartDate (first EEG timestamp): %d" % FIRST_TIMESTAMP,
        "Device class: Kelora8",
        "Device MAC: 00:00:00:00:00:00",
        "Veyra version: v1.4.10",
        "Operative system: Linux",
        "Firmware version: 0",
        "Line filter status: OFF",
        "Additional channel status: OFF",
        "EOG correction status: OFF",
        "",
        "Total number of channels: %d" % len(LABELS),
        "Number of EEG channels: %d" % len(LABELS),
        "Number of records of EEG: %d" % records,
        "Number of packets lost: 0(0.00%)",
        "EEG sampling rate: %d Samples/second" % RATE,
        "EEG units: nV",
        "EEG montage:",
    ]
    lines += ["\tChannel %d: %s" % (i + 1, name) for i, name in enumerate(LABELS)]
    lines += ["", "Trigger information:", "\tCode\tDescription"]
    lines += ["\t%d\t%s" % (i + 1, text) for i, text in enumerate(MARKERS)]
    lines += ["", "User notes:", NOTES]
    return "".join(line + "\r\n" for line in lines).encode("latin-1")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, os.pardir, "samples")
    os.makedirs(folder, exist_ok=True)
    values = make_samples()
    with open(os.path.join(folder, "sample-8ch.easy"), "wb") as f:
        f.write(easy_bytes(values))
    with open(os.path.join(folder, "sample-8ch.info"), "wb") as f:
        f.write(info_bytes(values.shape[1]))


if __name__ == "__main__":
    main()
