#!/usr/bin/python3
"""Builds the head model's data files from one parametric head.

Writes, in Qt's compressed form (4-byte big-endian length + zlib stream of a
big-endian data stream):

  geometryScalpDorel.comp               scalp mesh: N, M, N x 3 float, M int (0-based)
  distancesFile.comp                    V, then V rows of 39 float distances
  geometryElectrodesDorelNewCap.comp    electrode discs: N, M, N x 3 float,
                                        M int (1-based), N float domains

The head is a superellipsoid fitted to the 39 electrode positions of the
model's table, with a smooth radial correction that makes it pass through
every position; it is closed above and cut flat at z = 0.5. A nose in front
and an ear on either side are then raised from the scalp, below and away from
every electrode, so that front, back and sides can be told apart; no vertex
near an electrode moves. Scalp triangles
wind clockwise seen from outside (the loader negates its normals), disc
triangles counter-clockwise. The distances run along mesh edges (Dijkstra)
in the scene frame, from the vertex the program's closest-vertex search finds
for each electrode. The output is deterministic.

Usage: make_head_model.py --out DIR [--check]
"""
import argparse
import os
import struct
import sys
import zlib

import numpy as np
from scipy.optimize import least_squares
from scipy.sparse import coo_matrix
from scipy.sparse.csgraph import dijkstra

# The model's electrode table: name, x, y, z in raw cap coordinates.
ELECTRODES = [
    ("FP1", 59, 210, 64), ("FPZ", 91, 213, 68), ("FP2", 123, 209, 64), ("AF7", 35, 195, 61),
    ("AF3", 56, 203, 93), ("AF4", 127, 203, 93), ("AF8", 147, 195, 61), ("F7", 18, 166, 60),
    ("F3", 38, 178, 112), ("FZ", 91, 185, 138), ("F4", 144, 178, 112), ("F8", 166, 166, 60),
    ("FC5", 12, 141, 98), ("FC1", 54, 150, 152), ("FC2", 126, 150, 152), ("FC6", 171, 141, 98),
    ("T7", 5, 104, 65), ("C3", 24, 107, 139), ("C1", 51, 108, 162), ("CZ", 91, 109, 173),
    ("C2", 128, 108, 162), ("C4", 158, 107, 139), ("T8", 177, 104, 65), ("CP5", 12, 71, 104),
    ("CP1", 57, 68, 162), ("CP2", 127, 68, 162), ("CP6", 170, 71, 104), ("P7", 21, 43, 71),
    ("P3", 43, 40, 126), ("PZ", 91, 37, 148), ("P4", 141, 40, 126), ("P8", 159, 43, 71),
    ("PO7", 40, 22, 75), ("PO3", 58, 21, 107), ("PO4", 123, 21, 107), ("PO8", 141, 22, 75),
    ("O1", 63, 11, 80), ("OZ", 91, 8, 84), ("O2", 118, 11, 80),
]

# Domain number of each electrode's disc in the electrode mesh.
DOMAINS = {
    "FPZ": 10, "FP1": 79, "FP2": 69, "AF7": 17, "AF8": 66, "F7": 45, "F3": 78, "FZ": 81,
    "F4": 48, "F8": 5, "T7": 67, "C3": 49, "C1": 70, "CZ": 46, "C2": 34, "C4": 37, "T8": 47,
    "P7": 82, "P3": 68, "PZ": 14, "P4": 51, "P8": 64, "PO7": 87, "PO8": 73, "O1": 39,
    "OZ": 41, "O2": 23, "AF3": 71, "AF4": 56, "FC5": 27, "FC1": 54, "FC2": 63, "FC6": 77,
    "CP5": 62, "CP1": 84, "CP2": 72, "CP6": 13, "PO3": 19, "PO4": 83,
}

Z_CUT = 0.5            # the flat cut below
TARGET_VERTICES = 34853
EDGE = 1.6             # first guess of the mesh's edge length (raw units)
DISC_RADIUS = 7.0      # discs are about 14 units across
DISC_RINGS = 4         # rings of 6, 12, 18, 24 vertices around the centre
DISC_LIFT = 0.5        # discs lie this far outside the scalp
GAUSS_WIDTH = 0.32     # width of the radial correction (chord between unit directions)
# The head passes this far outside some positions, so that its box reaches the
# cap's extents (the left ear lies beyond T7).
RADIAL_OFFSET = {"T7": 0.8, "CZ": -0.5}
# Prescribed outward normals: FZ's disc faces more up than forward, like the
# cap's, so that its label reads the same way as those of FC1 and CZ.
NORMALS = {"FZ": (0.0, 0.66, 0.75)}

POSITIONS = np.array([e[1:] for e in ELECTRODES], dtype=np.float64)

# The nose stands out forward (+y) on the midline, from the bridge down to the cut.
NOSE_BRIDGE = 46.0      # z where it starts
NOSE_TIP = 13.0         # z of the tip
NOSE_LENGTH = 24.0      # how far the tip stands out of the face
NOSE_HALF_WIDTH = (6.0, 15.0)  # at the bridge and at the cut
# The ears stand out sideways below T7 and T8: an oval with a raised rim.
EAR_CENTRE = (101.0, 27.0)     # y, z
EAR_HALF_LENGTH = 15.0         # along y
EAR_HALF_HEIGHT = (20.0, 25.0)  # below and above the centre
EAR_DEPTH = 14.0


class Head:
    """Star-shaped surface around a centre: r(u) for unit directions u."""

    def __init__(self):
        def residual(p):
            cx, cy, cz, a, b, c, e = p
            d = POSITIONS - [cx, cy, cz]
            f = (np.abs(d[:, 0] / a) ** e + np.abs(d[:, 1] / b) ** e + np.abs(d[:, 2] / c) ** e) ** (1 / e)
            return np.linalg.norm(d, axis=1) * (1 - 1 / f)

        fit = least_squares(residual, [90, 109, 67, 86.5, 103.5, 106, 2.0])
        self.centre = fit.x[:3].copy()
        self.axes = fit.x[3:6].copy()
        self.exponent = float(fit.x[6])
        d = POSITIONS - self.centre
        r = np.linalg.norm(d, axis=1)
        r += np.array([RADIAL_OFFSET.get(e[0], 0.0) for e in ELECTRODES])
        self.knots = d / np.linalg.norm(d, axis=1)[:, None]
        # Hermite interpolation: values at every knot, plus the two tangential
        # derivatives where a normal is prescribed. Basis: a Gaussian per knot
        # and its derivatives along the two tangents of each prescribed knot.
        self.derivs = []  # (knot direction, tangent)
        rows_extra = []   # (knot direction, tangent, target derivative)
        names = [e[0] for e in ELECTRODES]
        for name, target in NORMALS.items():
            k = names.index(name)
            u = self.knots[k]
            n = np.array(target, dtype=np.float64)
            n /= np.linalg.norm(n)
            g = r[k] * (u - n / np.dot(u, n))
            helper = np.array([1.0, 0.0, 0.0])
            t1 = np.cross(u, helper)
            t1 /= np.linalg.norm(t1)
            t2 = np.cross(u, t1)
            for t in (t1, t2):
                self.derivs.append((u, t))
                rows_extra.append((u, t, float(np.dot(g, t))))
        count = len(self.knots) + len(self.derivs)
        self.weights = np.zeros(count)
        system = np.zeros((count, count))
        rhs = np.zeros(count)
        for j in range(count):
            w = np.zeros(count)
            w[j] = 1.0
            self.weights = w
            system[: len(self.knots), j] = self.correction(self.knots)
            for i, (u, t, _) in enumerate(rows_extra):
                system[len(self.knots) + i, j] = self.tangential(self.correction, u, t)
        rhs[: len(self.knots)] = r - self.base_radius(self.knots)
        for i, (u, t, target) in enumerate(rows_extra):
            rhs[len(self.knots) + i] = target - self.tangential(self.base_radius, u, t)
        self.weights = np.linalg.solve(system, rhs)

    @staticmethod
    def tangential(f, u, t, h=1e-5):
        a = u + h * t
        b = u - h * t
        a /= np.linalg.norm(a)
        b /= np.linalg.norm(b)
        return float((f(a[None, :])[0] - f(b[None, :])[0]) / (2 * h))

    def correction(self, u):
        k = self.kernel(u, self.knots)
        value = k @ self.weights[: len(self.knots)]
        for i, (v, t) in enumerate(self.derivs):
            kv = np.exp(-np.sum((u - v) ** 2, axis=1) / (2 * GAUSS_WIDTH ** 2))
            value += self.weights[len(self.knots) + i] * kv * ((u - v) @ t) / GAUSS_WIDTH ** 2
        return value

    def base_radius(self, u):
        a, b, c = self.axes
        e = self.exponent
        f = (np.abs(u[:, 0] / a) ** e + np.abs(u[:, 1] / b) ** e + np.abs(u[:, 2] / c) ** e) ** (1 / e)
        return 1.0 / f

    def kernel(self, u, v):
        d2 = np.sum((u[:, None, :] - v[None, :, :]) ** 2, axis=2)
        return np.exp(-d2 / (2 * GAUSS_WIDTH ** 2))

    def radius(self, u):
        return self.base_radius(u) + self.correction(u)

    def point(self, theta, phi):
        u = np.stack([np.sin(theta) * np.cos(phi), np.sin(theta) * np.sin(phi), np.cos(theta)], axis=-1)
        u = u.reshape(-1, 3)
        return self.centre + u * self.radius(u)[:, None]

    def project(self, q):
        """Projects points radially (from the centre) onto the surface."""
        d = q - self.centre
        u = d / np.linalg.norm(d, axis=1)[:, None]
        return self.centre + u * self.radius(u)[:, None]

    def normal(self, p):
        """Outward unit normal of the implicit surface |x - c| - r(u(x)) = 0."""
        h = 1e-3
        grad = np.zeros_like(p)
        for axis in range(3):
            step = np.zeros(3)
            step[axis] = h
            grad[:, axis] = (self.implicit(p + step) - self.implicit(p - step)) / (2 * h)
        return grad / np.linalg.norm(grad, axis=1)[:, None]

    def implicit(self, p):
        d = p - self.centre
        r = np.linalg.norm(d, axis=1)
        return r - self.radius(d / r[:, None])

    def cut_angle(self, phi):
        """Polar angle at which the surface meets the plane z = Z_CUT."""
        lo = np.full_like(phi, np.pi / 2)
        hi = np.full_like(phi, np.pi * 0.999)
        for _ in range(60):
            mid = 0.5 * (lo + hi)
            z = self.point(mid, phi)[:, 2]
            below = z < Z_CUT
            hi = np.where(below, mid, hi)
            lo = np.where(below, lo, mid)
        return 0.5 * (lo + hi)


def zipper(ring_a, angles_a, ring_b, angles_b):
    """Triangles between two closed rings, given their vertex numbers and angles."""
    na, nb = len(ring_a), len(ring_b)
    ea = np.append(angles_a, angles_a[0] + 2 * np.pi)
    eb = np.append(angles_b, angles_b[0] + 2 * np.pi)
    tris = []
    i = j = 0
    while i < na or j < nb:
        if i < na and (j >= nb or ea[i + 1] <= eb[j + 1]):
            tris.append((ring_a[i % na], ring_a[(i + 1) % na], ring_b[j % nb]))
            i += 1
        else:
            tris.append((ring_a[i % na], ring_b[(j + 1) % nb], ring_b[j % nb]))
            j += 1
    return tris


def orient(points, tris, outward, clockwise):
    """Winds every triangle clockwise (or counter-clockwise) seen along `outward`."""
    tris = np.array(tris, dtype=np.int64)
    a, b, c = points[tris[:, 0]], points[tris[:, 1]], points[tris[:, 2]]
    n = np.cross(b - a, c - a)
    facing = np.einsum("ij,ij->i", n, outward(tris))
    flip = facing > 0 if clockwise else facing < 0
    tris[flip] = tris[flip][:, [0, 2, 1]]
    return tris


def build_scalp(head, edge):
    phi_table = np.linspace(0, 2 * np.pi, 1024, endpoint=False)
    theta_cut_table = head.cut_angle(phi_table)

    def theta_cut(phi):
        return np.interp(np.mod(phi, 2 * np.pi), phi_table, theta_cut_table, period=2 * np.pi)

    # Meridian length, averaged over the azimuth, fixes the ring count.
    t = np.linspace(0, 1, 400)
    lengths = []
    for phi in np.linspace(0, 2 * np.pi, 16, endpoint=False):
        pts = head.point(t * theta_cut(np.array([phi]))[0], np.full_like(t, phi))
        lengths.append(np.sum(np.linalg.norm(np.diff(pts, axis=0), axis=1)))
    rings = int(round(np.mean(lengths) / edge))

    points = [head.point(np.array([0.0]), np.array([0.0]))[0]]
    ring_ids = [np.array([0])]
    ring_angles = [np.array([0.0])]
    sample = np.linspace(0, 2 * np.pi, 256, endpoint=False)
    for i in range(1, rings + 1):
        ti = i / rings
        pts = head.point(ti * theta_cut(sample), sample)
        circumference = np.sum(np.linalg.norm(pts - np.roll(pts, 1, axis=0), axis=1))
        n = max(6, int(round(circumference / edge)))
        offset = (0.5 * (i % 2)) * 2 * np.pi / n
        phis = offset + 2 * np.pi * np.arange(n) / n
        ring_pts = head.point(ti * theta_cut(phis), phis)
        if i == rings:
            ring_pts[:, 2] = Z_CUT
        start = len(points)
        points.extend(ring_pts)
        ring_ids.append(np.arange(start, start + n))
        ring_angles.append(phis)
    points = np.array(points)

    tris = []
    first = ring_ids[1]
    for j in range(len(first)):
        tris.append((0, first[j], first[(j + 1) % len(first)]))
    for i in range(1, rings):
        tris.extend(zipper(ring_ids[i], ring_angles[i], ring_ids[i + 1], ring_angles[i + 1]))

    centre = head.centre

    def outward(t3):
        return points[t3].mean(axis=1) - centre

    tris = orient(points, tris, outward, clockwise=True)
    return points, tris


def raise_nose_and_ears(points, centre_x):
    """Pushes the scalp out into a nose and two ears. Returns the moved points and
    the mask of the vertices that moved."""
    p = points.copy()
    x, y, z = points[:, 0], points[:, 1], points[:, 2]

    # Nose: profile along z, rounded ridge across x.
    span = NOSE_BRIDGE - NOSE_TIP
    t = np.clip((NOSE_BRIDGE - z) / span, 0.0, None)
    along = np.where(t <= 1.0, t ** 1.4, 1.0 - 0.55 * ((z - NOSE_TIP) / (Z_CUT - NOSE_TIP)) ** 2)
    along = np.where(z >= NOSE_BRIDGE, 0.0, along)
    grow = np.clip((NOSE_BRIDGE - z) / (NOSE_BRIDGE - Z_CUT), 0.0, 1.0)
    half = NOSE_HALF_WIDTH[0] + (NOSE_HALF_WIDTH[1] - NOSE_HALF_WIDTH[0]) * grow
    u = np.abs(x - centre_x) / half
    across = np.clip(1.0 - u ** 2, 0.0, None) ** 1.5
    front = y > np.median(y)
    nose = NOSE_LENGTH * along * across * front
    p[:, 1] += nose

    # Ears: a dish with a raised rim, pushed straight out on either side.
    dy = (y - EAR_CENTRE[0]) / EAR_HALF_LENGTH
    dz = (z - EAR_CENTRE[1]) / np.where(z >= EAR_CENTRE[1], EAR_HALF_HEIGHT[1], EAR_HALF_HEIGHT[0])
    r2 = dy ** 2 + dz ** 2
    ear = np.where(r2 < 1.0, EAR_DEPTH * (1.0 - r2 ** 2) * (0.55 + 0.45 * r2), 0.0)
    side = np.sign(x - centre_x)
    p[:, 0] += side * ear
    return p, (nose > 0) | (ear > 0)


def model_box(points):
    return points.min(axis=0).astype(np.float32), points.max(axis=0).astype(np.float32)


def map_to_scene(p, box_min, box_max):
    """The program's mapping into the scene frame, in the same precisions."""
    p = np.asarray(p, dtype=np.float32).astype(np.float64)
    ext = (box_max - box_min).astype(np.float32)
    s = 1.0 / float(max(ext[0], ext[1], ext[2]))
    centre = ext.astype(np.float64) * 0.5 + box_min.astype(np.float64)
    return ((p - centre) * s).astype(np.float32), s


def closest_vertex(mapped_points, indices, target):
    """The program's search: first corner of the index list at the smallest
    single-precision distance."""
    diff = (mapped_points[indices] - target.astype(np.float32)).astype(np.float64)
    dist = np.sqrt(np.sum(diff * diff, axis=1)).astype(np.float32)
    best = dist < np.float32(100)
    if not best.any():
        return -1
    position = int(np.argmin(np.where(best, dist, np.float32(np.inf))))
    return int(indices[position])


def vertex_normals(points, tris):
    a, b, c = points[tris[:, 0]], points[tris[:, 1]], points[tris[:, 2]]
    n = np.cross(b - a, c - a)
    n /= np.linalg.norm(n, axis=1)[:, None]
    acc = np.zeros_like(points)
    for k in range(3):
        np.add.at(acc, tris[:, k], n)
    length = np.linalg.norm(acc, axis=1)
    length[length == 0] = 1
    return acc / length[:, None]


def build_discs(head):
    points, tris, domains, centres = [], [], [], []
    for name, x, y, z in ELECTRODES:
        p = head.project(np.array([[x, y, z]], dtype=np.float64))[0]
        n = head.normal(p[None, :])[0]
        helper = np.array([0.0, 0.0, 1.0]) if abs(n[2]) < 0.9 else np.array([1.0, 0.0, 0.0])
        t1 = np.cross(n, helper)
        t1 /= np.linalg.norm(t1)
        t2 = np.cross(n, t1)
        base = len(points)
        local = [np.zeros(3)]
        ring_ids, ring_angles = [], []
        for k in range(1, DISC_RINGS + 1):
            count = 6 * k
            angles = 2 * np.pi * np.arange(count) / count + (0.5 * (k % 2)) * 2 * np.pi / count
            radius = DISC_RADIUS * k / DISC_RINGS
            ring_ids.append(base + len(local) + np.arange(count))
            ring_angles.append(angles)
            for a in angles:
                local.append(radius * (np.cos(a) * t1 + np.sin(a) * t2))
        flat = p + np.array(local)
        on_surface = head.project(flat)
        lifted = on_surface + DISC_LIFT * head.normal(on_surface)
        points.extend(lifted)
        domains.extend([float(DOMAINS[name])] * len(local))
        disc_tris = [(base, ring_ids[0][j], ring_ids[0][(j + 1) % 6]) for j in range(6)]
        for k in range(DISC_RINGS - 1):
            disc_tris.extend(zipper(ring_ids[k], ring_angles[k], ring_ids[k + 1], ring_angles[k + 1]))
        tris.extend(disc_tris)
        centres.append((name, p, n))
    points = np.array(points)
    centre = head.centre

    def outward(t3):
        return points[t3].mean(axis=1) - centre

    tris = orient(points, tris, outward, clockwise=False)
    return points, tris, np.array(domains, dtype=np.float32), centres


def q_compress(data, level):
    return struct.pack(">I", len(data)) + zlib.compress(data, level)


def write_scalp(path, points, tris):
    body = struct.pack(">ii", len(points), tris.size)
    body += points.astype(">f4").tobytes() + tris.astype(">i4").tobytes()
    with open(path, "wb") as f:
        f.write(q_compress(body, 9))


def write_discs(path, points, tris, domains):
    body = struct.pack(">ii", len(points), tris.size)
    body += points.astype(">f4").tobytes() + (tris + 1).astype(">i4").tobytes()
    body += domains.astype(">f4").tobytes()
    with open(path, "wb") as f:
        f.write(q_compress(body, 9))


def write_distances(path, distances):
    body = struct.pack(">i", distances.shape[0]) + distances.astype(">f4").tobytes()
    with open(path, "wb") as f:
        f.write(q_compress(body, 6))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--out", required=True)
    parser.add_argument("--check", action="store_true", help="print the checks of the generated head")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)

    head = Head()
    edge = EDGE
    for _ in range(3):
        points, tris = build_scalp(head, edge)
        edge *= np.sqrt(len(points) / TARGET_VERTICES)
    points, tris = build_scalp(head, edge)
    plain = points.astype(np.float32).astype(np.float64)
    points, moved = raise_nose_and_ears(points, head.centre[0])
    points = points.astype(np.float32).astype(np.float64)
    indices = tris.reshape(-1)
    # Nose and ears keep clear of the electrodes: every vertex within one and a half
    # disc radii of an electrode stays where the plain scalp has it.
    for name, x, y, z in ELECTRODES:
        near = np.linalg.norm(plain - [x, y, z], axis=1) < 1.5 * DISC_RADIUS
        assert not np.any(moved & near), name

    box_min, box_max = model_box(points)
    mapped, scale = map_to_scene(points, box_min, box_max)

    # Distances along mesh edges, in the scene frame.
    edges = np.concatenate([tris[:, [0, 1]], tris[:, [1, 2]], tris[:, [2, 0]]])
    edges = np.unique(np.sort(edges, axis=1), axis=0)
    m64 = mapped.astype(np.float64)
    lengths = np.linalg.norm(m64[edges[:, 0]] - m64[edges[:, 1]], axis=1)
    graph = coo_matrix((lengths, (edges[:, 0], edges[:, 1])), shape=(len(points),) * 2).tocsr()
    sources = []
    for _, x, y, z in ELECTRODES:
        target, _ = map_to_scene(np.array([x, y, z], dtype=np.float64), box_min, box_max)
        sources.append(closest_vertex(mapped, indices, target))
    distances = dijkstra(graph, directed=False, indices=sources).T.astype(np.float32)

    disc_points, disc_tris, disc_domains, centres = build_discs(head)

    write_scalp(os.path.join(args.out, "geometryScalpDorel.comp"), points, tris)
    write_distances(os.path.join(args.out, "distancesFile.comp"), distances)
    write_discs(os.path.join(args.out, "geometryElectrodesDorelNewCap.comp"), disc_points, disc_tris, disc_domains)

    if args.check:
        print("vertices", len(points), "triangles", len(tris), "scale", scale)
        print("box", box_min, box_max)
        near = [np.min(np.linalg.norm(points - POSITIONS[k], axis=1)) for k in range(len(ELECTRODES))]
        print("largest electrode-to-vertex distance", max(near))
        print("vertices of nose and ears", int(moved.sum()))
        print("max distance", distances.max(), "disc vertices", len(disc_points), "triangles", len(disc_tris))
        normals = vertex_normals(points, tris)
        print("scalp normals inward at every vertex (before negation):",
              bool(np.all(np.einsum("ij,ij->i", normals, mapped.astype(np.float64)) < 0)))
        for name, p, n in centres:
            group = "z<=y" if n[2] <= n[1] else ("z>y,y>0" if n[1] > 0 else "z>y,y<=0")
            print(f"{name}:{group}", end=" ")
        print()
    return 0


if __name__ == "__main__":
    sys.exit(main())
