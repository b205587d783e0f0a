#!/usr/bin/python3
"""Builds the brain model's data files from the parametric head of make_head_model.py.

Writes into --out:

  geometryAndDomainDorelNewCap.comp     brain mesh (Qt compressed form, big-endian):
                                        nPts, nIdx, nFirstDomain, nPts x 3 float,
                                        nIdx int (1-based)
  generatedTMAPAALNewCap.txt            one atlas region (1..116) per vertex, CR LF
  indicesFor{Left,Right}Hemisphere{Grey,White}.bin
                                        big-endian int triangles (0-based)
  PA001.comp, PA002.comp, ST001.comp    field solutions in the single-file layout

The brain is two closed surfaces: a white-matter surface (vertices
0 .. nFirstDomain - 1, domain 30) inside a grey-matter surface (domain 18).
Each is a Fibonacci sphere triangulated by its convex hull and shaped into
two hemispheres with a midline fissure; no triangle mixes the two. Both lie
inside the generated scalp and wind like it (clockwise seen from outside).

The atlas is a synthetic parcellation: 58 regions per hemisphere (latitude
bands times longitude sectors about the brain's centre), odd numbers on the
left (x below the midline), even numbers on the right, as in the AAL
numbering. The hemisphere lists split the brain's own triangles at the
midline by their centroid; the grey lists carry a few (0, 0, 0) fillers.

The field solutions hold a coarser head (scalp code 3, brain 18 and 30, two
electrode pads code 4 on the scalp, and fractional codes on the vertices next
to a pad) with the field of one montage each, computed for point electrodes in
an infinite homogeneous conductor: phi = I / (4 pi sigma) (1/|r - a| - 1/|r - b|).

With --fields NAMES it writes instead the per-electrode field files
"Cz-<NAME>-dom-3nodesNewCap.comp" (Qt compressed form: per brain vertex the
potential, tangential field x, y, z and normal current density, big-endian
floats) for 1 mA entering at CZ and leaving at the electrode, with the
conductivity of each vertex's domain (0.4 grey matter, 0.15 otherwise). The
program does not embed them; the tests do.

Usage: make_brain_model.py --out DIR [--fields FP2,F3,...]
"""
import argparse
import os
import struct
import sys
import zlib

import numpy as np
from scipy.spatial import ConvexHull

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_head_model as head_model  # noqa: E402

VERTICES = 163453
WHITE = 87938
CENTRE = np.array([90.0, 108.0, 80.0])
GREY_AXES = np.array([72.0, 90.0, 76.0])
WHITE_SCALE = 0.86
FISSURE_DEPTH = 0.12      # fraction of the radius at the top of the midline
FISSURE_WIDTH = 0.06      # half width of the fissure, in unit-sphere x
SIGMA = {0: 0.33, 18: 0.4}


def q_compress(data, level=6):
    return struct.pack(">I", len(data)) + zlib.compress(data, level)


def fibonacci_sphere(n):
    i = np.arange(n) + 0.5
    z = 1.0 - 2.0 * i / n
    r = np.sqrt(1.0 - z * z)
    phi = np.pi * (3.0 - np.sqrt(5.0)) * i
    return np.stack([r * np.cos(phi), r * np.sin(phi), z], axis=1)


def hull_triangles(unit):
    """Convex-hull triangles of unit-sphere points, wound clockwise seen from outside."""
    hull = ConvexHull(unit)
    tris = hull.simplices.astype(np.int64)
    a, b, c = unit[tris[:, 0]], unit[tris[:, 1]], unit[tris[:, 2]]
    facing = np.einsum("ij,ij->i", np.cross(b - a, c - a), (a + b + c) / 3.0)
    flip = facing > 0
    tris[flip] = tris[flip][:, [0, 2, 1]]
    # A stable order: by the smallest corner, then the others.
    order = np.lexsort((tris[:, 2], tris[:, 1], tris[:, 0]))
    return tris[order]


def shape(unit, scale):
    """Ellipsoidal brain with a fissure along the top of the midline."""
    fissure = 1.0 - FISSURE_DEPTH * np.exp(-(unit[:, 0] / FISSURE_WIDTH) ** 2) * np.clip(unit[:, 2] + 0.3, 0, 1.3) / 1.3
    # A flatter base and a rounder top.
    squash = np.where(unit[:, 2] < 0, 1.0 - 0.15 * unit[:, 2] ** 2, 1.0)
    return CENTRE + unit * GREY_AXES * scale * (fissure * squash)[:, None]


def atlas_regions(points):
    d = points - CENTRE
    left = d[:, 0] < 0
    elevation = np.arctan2(d[:, 2], np.hypot(d[:, 0], d[:, 1]))
    band = np.clip(((elevation + np.pi / 2) / np.pi * 7).astype(int), 0, 6)
    azimuth = np.arctan2(d[:, 1], np.abs(d[:, 0]))  # mirrored for the two sides
    sector = np.clip(((azimuth + np.pi / 2) / np.pi * 8).astype(int), 0, 7)
    bin_ = band * 8 + sector
    deep = np.linalg.norm(d / GREY_AXES, axis=1) < WHITE_SCALE * 0.7
    bin_ = np.where(deep, 56 + (d[:, 2] > 0).astype(int), bin_)
    return np.where(left, 1 + 2 * bin_, 2 + 2 * bin_)


def build_brain():
    grey_count = VERTICES - WHITE
    white_unit = fibonacci_sphere(WHITE)
    grey_unit = fibonacci_sphere(grey_count)
    white_tris = hull_triangles(white_unit)
    grey_tris = hull_triangles(grey_unit) + WHITE
    points = np.concatenate([shape(white_unit, WHITE_SCALE), shape(grey_unit, 1.0)])
    tris = np.concatenate([white_tris, grey_tris])
    return points, tris, white_tris, grey_tris


def hemisphere_lists(points, tris):
    centroid_x = points[tris].mean(axis=1)[:, 0]
    left = tris[centroid_x < CENTRE[0]]
    right = tris[centroid_x >= CENTRE[0]]
    return left, right


def with_fillers(tris, every):
    out = []
    for k, t in enumerate(tris):
        out.append(t)
        if k % every == every - 1:
            out.append((0, 0, 0))
    return np.array(out, dtype=np.int64)


def point_field(points, a, b, current, sigma):
    """Potential and field of +current at a and -current at b."""
    def term(src):
        d = points - src
        r = np.linalg.norm(d, axis=1)
        return 1.0 / r, d / (r ** 3)[:, None]
    pa, ea = term(a)
    pb, eb = term(b)
    k = current / (4 * np.pi * sigma)
    return k * (pa - pb), (k[:, None] if np.ndim(k) else k) * (ea - eb)


def build_solution(head, montage):
    """A coarse head with the field of one montage: (anode, cathode) names."""
    names = [e[0] for e in head_model.ELECTRODES]
    # Scalp: a coarse star-shaped sphere of the parametric head, cut at z = 0.5.
    unit = fibonacci_sphere(30000)
    scalp = head.centre + unit * head.radius(unit)[:, None]
    keep = scalp[:, 2] > 0.5
    unit, scalp = unit[keep], scalp[keep]
    scalp_tris = hull_triangles(unit)
    codes = np.full(len(scalp), 3.0)
    anode = head_model.POSITIONS[names.index(montage[0])]
    cathode = head_model.POSITIONS[names.index(montage[1])]
    for pad in (anode, cathode):
        dist = np.linalg.norm(scalp - pad, axis=1)
        codes[dist < 12.0] = 4.0
        border = (dist >= 12.0) & (dist < 15.0)
        codes[border] = 3.0 + (15.0 - dist[border]) / 3.0   # fractional codes between 3 and 4
    white_unit = fibonacci_sphere(40000)
    grey_unit = fibonacci_sphere(45000)
    white = shape(white_unit, WHITE_SCALE)
    grey = shape(grey_unit, 1.0)
    points = np.concatenate([scalp, white, grey])
    tris = np.concatenate([scalp_tris, hull_triangles(white_unit) + len(scalp),
                           hull_triangles(grey_unit) + len(scalp) + len(white)])
    codes = np.concatenate([codes, np.full(len(white), 30.0), np.full(len(grey), 18.0)])
    sigma = np.array([SIGMA.get(int(c), 0.15) for c in codes])
    phi, field = point_field(points, anode, cathode, 1.0, sigma)
    normals = np.zeros_like(points)
    a, b, c = points[tris[:, 0]], points[tris[:, 1]], points[tris[:, 2]]
    face = np.cross(b - a, c - a)
    for k in range(3):
        np.add.at(normals, tris[:, k], face)
    normals = -normals / np.linalg.norm(normals, axis=1)[:, None]  # outward
    en = np.einsum("ij,ij->i", field, normals)
    tangential = field - en[:, None] * normals
    magnitude = 1000 * np.linalg.norm(field, axis=1)
    # The file stores the normal component with the opposite sign (the loader negates it).
    values = np.stack([codes, phi, magnitude, -1000 * en, 1000 * np.linalg.norm(tangential, axis=1)], axis=1)
    body = struct.pack(">ii", len(points), tris.size)
    body += points.astype(">f4").tobytes() + (tris + 1).astype(">i4").tobytes()
    body += values.astype(">f4").tobytes()
    return q_compress(body, 6)


def brain_points_and_domains():
    """The brain's vertices (single precision) and their domain codes."""
    points, tris, _, _ = build_brain()
    points = points.astype(np.float32).astype(np.float64)
    domains = np.where(np.arange(len(points)) < WHITE, 30.0, 18.0)
    return points, tris, domains


def electrode_field(points, tris, domains, name):
    """Field of 1 mA entering at CZ and leaving at the electrode, per vertex:
    potential, tangential field x, y, z and normal current density."""
    names = [e[0] for e in head_model.ELECTRODES]
    cz = head_model.POSITIONS[names.index("CZ")]
    electrode = head_model.POSITIONS[names.index(name)]
    sigma = np.array([SIGMA.get(int(d), 0.15) for d in domains])
    phi, field = point_field(points, cz, electrode, 1.0, sigma)
    normals = np.zeros_like(points)
    a, b, c = points[tris[:, 0]], points[tris[:, 1]], points[tris[:, 2]]
    face = np.cross(b - a, c - a)
    face /= np.linalg.norm(face, axis=1)[:, None]
    for k in range(3):
        np.add.at(normals, tris[:, k], face)
    normals = -normals / np.linalg.norm(normals, axis=1)[:, None]
    en = np.einsum("ij,ij->i", field, normals)
    tangential = field - en[:, None] * normals
    return np.stack([phi, tangential[:, 0], tangential[:, 1], tangential[:, 2], sigma * en], axis=1)


def write_fields(folder, names):
    """Per-electrode field files (not embedded in the program)."""
    os.makedirs(folder, exist_ok=True)
    points, tris, domains = brain_points_and_domains()
    for name in names:
        values = electrode_field(points, tris, domains, name)
        with open(os.path.join(folder, f"Cz-{name}-dom-3nodesNewCap.comp"), "wb") as f:
            f.write(q_compress(values.astype(">f4").tobytes(), 6))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--fields", help="only write the field files of these electrodes (comma-separated)")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    if args.fields:
        write_fields(args.out, args.fields.split(","))
        return 0

    head = head_model.Head()
    points, tris, white_tris, grey_tris = build_brain()
    # Every brain vertex lies inside the scalp.
    d = points - head.centre
    r = np.linalg.norm(d, axis=1)
    if not np.all(r < head.radius(d / r[:, None]) - 2.0):
        sys.exit("the brain does not fit inside the scalp")
    points = points.astype(np.float32)

    body = struct.pack(">iii", len(points), tris.size, WHITE)
    body += points.astype(">f4").tobytes() + (tris + 1).astype(">i4").tobytes()
    with open(os.path.join(args.out, "geometryAndDomainDorelNewCap.comp"), "wb") as f:
        f.write(q_compress(body, 6))

    regions = atlas_regions(points.astype(np.float64))
    with open(os.path.join(args.out, "generatedTMAPAALNewCap.txt"), "wb") as f:
        f.write("".join(f"{v}\r\n" for v in regions).encode("ascii"))

    grey_left, grey_right = hemisphere_lists(points, grey_tris)
    white_left, white_right = hemisphere_lists(points, white_tris)
    lists = {
        "indicesForLeftHemisphereGrey.bin": with_fillers(grey_left, 113),
        "indicesForRightHemisphereGrey.bin": with_fillers(grey_right, 52),
        "indicesForLeftHemisphereWhite.bin": white_left,
        "indicesForRightHemisphereWhite.bin": white_right,
    }
    for name, values in lists.items():
        with open(os.path.join(args.out, name), "wb") as f:
            f.write(values.astype(">i4").tobytes())

    for name, montage in (("PA001", ("FP2", "F3")), ("PA002", ("C3", "FP2")), ("ST001", ("T7", "T8"))):
        with open(os.path.join(args.out, f"{name}.comp"), "wb") as f:
            f.write(build_solution(head, montage))
    return 0


if __name__ == "__main__":
    sys.exit(main())
