#!/usr/bin/python3
"""Independent reader of the generated head-model files and the label font.

Reads the files with struct and zlib (not with the program's loaders) and
checks what the program relies on. Exit status 0 when every check holds.

Usage: read_head_model.py FILES_DIR FONT
"""
import struct
import sys
import zlib

import numpy as np
from scipy.spatial import cKDTree

ELECTRODES = np.array([
    (59, 210, 64), (91, 213, 68), (123, 209, 64), (35, 195, 61), (56, 203, 93), (127, 203, 93),
    (147, 195, 61), (18, 166, 60), (38, 178, 112), (91, 185, 138), (144, 178, 112), (166, 166, 60),
    (12, 141, 98), (54, 150, 152), (126, 150, 152), (171, 141, 98), (5, 104, 65), (24, 107, 139),
    (51, 108, 162), (91, 109, 173), (128, 108, 162), (158, 107, 139), (177, 104, 65), (12, 71, 104),
    (57, 68, 162), (127, 68, 162), (170, 71, 104), (21, 43, 71), (43, 40, 126), (91, 37, 148),
    (141, 40, 126), (159, 43, 71), (40, 22, 75), (58, 21, 107), (123, 21, 107), (141, 22, 75),
    (63, 11, 80), (91, 8, 84), (118, 11, 80)], dtype=np.float64)
DOMAINS = sorted([10, 79, 69, 17, 66, 45, 78, 81, 48, 5, 67, 49, 70, 46, 34, 37, 47, 82, 68, 14, 51, 64,
                  87, 73, 39, 41, 23, 71, 56, 27, 54, 63, 77, 62, 84, 72, 13, 19, 83])

failures = []


def check(condition, text):
    if not condition:
        failures.append(text)


def inflate(path):
    raw = open(path, "rb").read()
    length = struct.unpack(">I", raw[:4])[0]
    data = zlib.decompress(raw[4:])
    check(len(data) == length, f"{path}: length {len(data)} != {length}")
    return data


def vertex_normals(points, tris):
    a, b, c = points[tris[:, 0]], points[tris[:, 1]], points[tris[:, 2]]
    n = np.cross(b - a, c - a)
    n /= np.linalg.norm(n, axis=1)[:, None]
    acc = np.zeros_like(points)
    for k in range(3):
        np.add.at(acc, tris[:, k], n)
    return acc / np.linalg.norm(acc, axis=1)[:, None]


def main():
    files, font = sys.argv[1], sys.argv[2]

    data = inflate(f"{files}/geometryScalpDorel.comp")
    n, m = struct.unpack(">ii", data[:8])
    check(len(data) == 8 + 12 * n + 4 * m, "scalp size")
    pts = np.frombuffer(data, ">f4", 3 * n, 8).reshape(n, 3).astype(np.float64)
    tris = np.frombuffer(data, ">i4", m, 8 + 12 * n).reshape(-1, 3).astype(np.int64)
    check(tris.min() >= 0 and tris.max() < n, "scalp corners inside the mesh")
    check(len(np.unique(tris)) == n, "every scalp vertex used")
    lo, hi = pts.min(axis=0), pts.max(axis=0)
    # The cap's extents at the back, below and above; ears beyond its sides and the
    # nose in front of it.
    for got, want, within in zip(np.concatenate([lo, hi]), [-4.0, 5.5, 0.5, 184.0, 231.0, 173.5],
                                 [2.5, 1.0, 1.0, 2.5, 6.5, 1.0]):
        check(abs(got - want) <= within, f"box {got} vs {want}")
    tree = cKDTree(pts)
    near, _ = tree.query(ELECTRODES)
    check(near.max() < 1.35, f"electrode to vertex {near.max()}")
    centre = (lo + hi) / 2
    normals = vertex_normals(pts, tris)
    check(np.all(np.einsum("ij,ij->i", normals, pts - centre) < 0), "scalp wound clockwise seen from outside")

    # Scene frame as the program maps it.
    ext = (hi - lo).astype(np.float32)
    s = 1.0 / float(ext.max())
    mapped = ((pts - (ext.astype(np.float64) * 0.5 + lo.astype(np.float32))) * s).astype(np.float32)

    data = inflate(f"{files}/distancesFile.comp")
    v = struct.unpack(">i", data[:4])[0]
    check(v == n and len(data) == 4 + 156 * v, "distance rows")
    dist = np.frombuffer(data, ">f4", 39 * v, 4).reshape(v, 39).astype(np.float64)
    check(abs(dist.max() - 1.5) < 0.3, f"largest distance {dist.max()}")
    corners = tris.reshape(-1)
    for k in range(39):
        target = ((ELECTRODES[k] - (ext.astype(np.float64) * 0.5 + lo.astype(np.float32))) * s).astype(np.float32)
        d = mapped[corners] - target
        d = np.sqrt(np.sum(d.astype(np.float64) ** 2, axis=1)).astype(np.float32)
        closest = corners[int(np.argmin(d))]
        zero = np.flatnonzero(dist[:, k] < 1e-7)
        check(list(zero) == [closest], f"column {k}: zero at {list(zero)}, closest {closest}")
        chord = np.linalg.norm(mapped.astype(np.float64) - mapped[closest], axis=1)
        check(np.all(dist[:, k] >= chord * (1 - 1e-6) - 1e-7), f"column {k} shorter than the chord")

    data = inflate(f"{files}/geometryElectrodesDorelNewCap.comp")
    en, em = struct.unpack(">ii", data[:8])
    check(len(data) == 8 + 16 * en + 4 * em, "electrode mesh size")
    epts = np.frombuffer(data, ">f4", 3 * en, 8).reshape(en, 3).astype(np.float64)
    etris = np.frombuffer(data, ">i4", em, 8 + 12 * en).reshape(-1, 3).astype(np.int64)
    doms = np.frombuffer(data, ">f4", en, 8 + 12 * en + 4 * em)
    check(etris.min() >= 1 and etris.max() <= en, "disc corners are 1-based inside the mesh")
    etris -= 1
    check(sorted(set(doms.tolist())) == DOMAINS, "one disc per electrode domain")
    for dom in DOMAINS:
        inside = np.all(doms[etris] == dom, axis=1)
        check(inside.sum() >= 20, f"domain {dom}: {inside.sum()} triangles")
        disc = epts[doms == dom]
        width = np.max(np.linalg.norm(disc[:, None] - disc[None], axis=2))
        check(12.5 <= width <= 15.5, f"domain {dom}: {width} across")
    en_normals = vertex_normals(epts, etris)
    _, nearest = tree.query(epts)
    outside = np.einsum("ij,ij->i", epts - pts[nearest], -normals[nearest])
    check(np.all(outside > 0) and np.all(outside < 1.5), f"discs outside {outside.min()}..{outside.max()}")
    check(np.all(np.einsum("ij,ij->i", en_normals, -normals[nearest]) > 0), "discs wound counter-clockwise")

    raw = open(font, "rb").read()
    check(len(raw) == 133400, f"font size {len(raw)}")
    tex, w, h, first, last, _ = struct.unpack("<6i", raw[:24])
    check((w, h, first, last) == (256, 256, 32, 127), "font header")
    glyphs = np.frombuffer(raw, "<f4", 6 * 96, 24).reshape(96, 6)
    boxes = np.round(glyphs[:, 2:] * 256).astype(int)
    check(np.all(boxes[:, 3] - boxes[:, 1] == 36), "glyphs 36 texels high")
    check(np.allclose(glyphs[:, 0], (boxes[:, 2] - boxes[:, 0]) / 14.0), "stored widths texels/14")
    for i in range(96):
        for j in range(i + 1, 96):
            a, b = boxes[i], boxes[j]
            overlap = a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]
            check(not overlap, f"glyphs {i} and {j} overlap")
    texels = np.frombuffer(raw, np.uint8, 2 * 256 * 256, 24 + 96 * 24)
    check(np.array_equal(texels[0::2], texels[1::2]), "luminance equals alpha")
    check(set(np.unique(texels).tolist()) <= {0, 255}, "texels 0 or 255")

    for f in failures[:20]:
        print("FAIL:", f)
    print(f"{len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
