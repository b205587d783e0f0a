#!/usr/bin/python3
"""Reference for the stimulator's electrode impedance words, computed with numpy in float32.

Reads JSON from stdin: {"words": [[L, H], ...], "smooth": [[previous, minimum], ...]} and writes
JSON to stdout: {"words": [{"is": .., "vl": .., "discard": .., "zero": .., "z": ..}, ...],
"smooth": [impedance, ...]}. L is the current sample (bits 0-15 of the word), H the voltage
sample (bits 16-31).
"""
import json
import sys

import numpy as np

f32 = np.float32
STEP = f32(2.5 / 1024)


def reading(low, high):
    current = (f32(low) * STEP - f32(1.25)) / f32(504)
    voltage = f32(1.25) + f32(23) * (f32(high) * STEP - f32(1.25)) - f32(1.49)
    discard = bool(abs(current * f32(1e6)) < 200 and abs(voltage) < 3)
    zero = bool(current == 0)
    if zero:
        z = 25000
    else:
        z = abs(int(np.trunc(voltage / current)))
        z = min(z, 25000)
    return {"is": float(current), "vl": float(voltage), "discard": discard, "zero": zero, "z": z}


def main():
    request = json.load(sys.stdin)
    out = {
        "words": [reading(l, h) for l, h in request.get("words", [])],
        "smooth": [int(0.7 * p + 0.3 * m) for p, m in request.get("smooth", [])],
    }
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
