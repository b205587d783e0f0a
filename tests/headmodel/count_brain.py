#!/usr/bin/python3
"""Counts what the brain files hold, read independently of the program.

Prints one JSON object: vertex count, triangles whose three corners are
grey (18) or white (30) matter, the value count of each hemisphere list,
the atlas line count and, per field solution, its vertices, triangles,
triangles of domain 18 and triangles of code 4 (codes truncated).

Usage: count_brain.py FILES_DIR
"""
import json
import struct
import sys
import zlib

import numpy as np


def inflate(path):
    raw = open(path, "rb").read()
    return zlib.decompress(raw[4:])


def main():
    files = sys.argv[1]
    data = inflate(f"{files}/geometryAndDomainDorelNewCap.comp")
    n, m, first = struct.unpack(">iii", data[:12])
    tris = np.frombuffer(data, ">i4", m, 12 + 12 * n).reshape(-1, 3) - 1
    domains = np.where(np.arange(n) < first, 30.0, 18.0)
    out = {
        "vertices": n,
        "grey": int(np.sum(np.all(domains[tris] == 18.0, axis=1))),
        "white": int(np.sum(np.all(domains[tris] == 30.0, axis=1))),
        "lists": [len(open(f"{files}/indicesFor{side}Hemisphere{kind}.bin", "rb").read()) // 4
                  for side, kind in (("Left", "Grey"), ("Right", "Grey"), ("Left", "White"), ("Right", "White"))],
        "atlas": open(f"{files}/generatedTMAPAALNewCap.txt", "rb").read().count(b"\r\n"),
    }
    for name in ("PA001", "PA002", "ST001"):
        data = inflate(f"{files}/{name}.comp")
        n, m = struct.unpack(">ii", data[:8])
        tris = np.frombuffer(data, ">i4", m, 8 + 12 * n).reshape(-1, 3) - 1
        values = np.frombuffer(data, ">f4", 5 * n, 8 + 12 * n + 4 * m).reshape(n, 5)
        codes = values[:, 0]
        out[name] = [n, len(tris), int(np.sum(np.all(codes[tris] == 18.0, axis=1))),
                     int(np.sum(np.all(np.trunc(codes[tris]) == 4, axis=1)))]
    print(json.dumps(out))


if __name__ == "__main__":
    main()
