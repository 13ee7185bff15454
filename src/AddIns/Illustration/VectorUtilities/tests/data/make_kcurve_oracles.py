"""Oracles of the KCurve split tests: numpy's equal-chord resampling of a
10-point zigzag, and shapely's intersection and difference of a wavy
polyline with a box. Run with a Python that has numpy and shapely."""
import math
import numpy as np
from shapely.geometry import LineString, box
from shapely.ops import linemerge

def resample(pts, n):
    pts = np.asarray(pts, float)
    seg = np.hypot(*np.diff(pts, axis=0).T)
    s = np.concatenate([[0.0], np.cumsum(seg)])
    t = np.linspace(0.0, s[-1], n)
    return np.column_stack([np.interp(t, s, pts[:, 0]), np.interp(t, s, pts[:, 1])])

zig = [(i * 10.0, 0.0 if i % 2 == 0 else 7.0 + i) for i in range(10)]
wave = [(x * 1.0, 50.0 + 10.0 * math.sin(x / 7.0)) for x in range(0, 101)]
clip = box(30.0, 20.0, 70.0, 80.0)

def pieces(geom):
    geom = linemerge(geom) if geom.geom_type == "MultiLineString" else geom
    parts = list(geom.geoms) if hasattr(geom, "geoms") else [geom]
    return sorted(parts, key=lambda g: g.coords[0][0])

with open("kcurve_oracles.txt", "w") as f:
    f.write("zigzag %d\n" % len(zig))
    for x, y in zig:
        f.write("%.17g %.17g\n" % (x, y))
    r = resample(zig, 32)
    f.write("resampled %d\n" % len(r))
    for x, y in r:
        f.write("%.17g %.17g\n" % (x, y))
    line = LineString(wave)
    for name, geom in (("inside", line.intersection(clip)), ("outside", line.difference(clip))):
        parts = pieces(geom)
        f.write("%s %d\n" % (name, len(parts)))
        for p in parts:
            a, b = p.coords[0], p.coords[-1]
            f.write("%.17g %.17g %.17g %.17g\n" % (a[0], a[1], b[0], b[1]))
