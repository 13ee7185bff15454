#!/usr/bin/python3
"""Row-vector affine products for the transform tool's tests.

Reads lines "points x y x y ...", then steps "pivot x y", "global 0|1",
"translate dx dy", "rotate deg", "scale fx fy"; prints the points after all
steps, one "x y" per line. Each step is the 3x3 matrix a point row p*M
goes through; scaling keeps the accumulated factor at 0.001 or more and
follows the rotated axes in local mode.
"""
import sys

import numpy as np


def move(dx, dy):
    return np.array([[1, 0, 0], [0, 1, 0], [dx, dy, 1]], dtype=float)


def turn(deg):
    a = np.radians(deg)
    c, s = np.cos(a), np.sin(a)
    return np.array([[c, s, 0], [-s, c, 0], [0, 0, 1]], dtype=float)


def main():
    pts = None
    pivot = np.zeros(2)
    rot = 0.0
    acc = np.ones(2)
    glob = False
    for line in sys.stdin:
        w = line.split()
        if not w:
            continue
        op, v = w[0], [float(x) for x in w[1:]]
        m = None
        if op == "points":
            pts = np.array(v, dtype=float).reshape(-1, 2)
        elif op == "pivot":
            pivot = np.array(v)
        elif op == "global":
            glob = v[0] != 0
        elif op == "translate":
            m = move(*v)
            pivot = pivot + np.array(v)
        elif op == "rotate":
            rot += v[0]
            m = move(-pivot[0], -pivot[1]) @ turn(v[0]) @ move(pivot[0], pivot[1])
        elif op == "scale":
            f = np.array(v)
            for k in range(2):
                if abs(acc[k] * f[k]) < 0.001:
                    f[k] = (-0.001 if f[k] < 0 else 0.001) / abs(acc[k])
            acc = acc * f
            r = 0.0 if glob else (rot + 180.0) % 360.0 - 180.0
            m = move(-pivot[0], -pivot[1]) @ turn(-r) @ np.diag([f[0], f[1], 1.0]) @ turn(r) @ move(pivot[0], pivot[1])
        if m is not None:
            rows = np.hstack([pts, np.ones((len(pts), 1))]) @ m
            pts = rows[:, :2]
    for p in pts:
        print("%.17g %.17g" % (p[0], p[1]))


main()
