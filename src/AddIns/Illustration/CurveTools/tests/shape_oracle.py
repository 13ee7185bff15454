#!/usr/bin/python3
# Prints the tables PointToolTests.cpp holds for the shapes of the point
# tool: the circle of centre (50, 40) through (75, 40), the rectangle of
# corners (10, 20) and (0, 0), and the polyline (0,0) (30,0) (30,40) (0,40).
import numpy as np

def ring(cx, cy, r, n=512):
    t = np.cumsum(np.r_[0.0, np.full(n - 1, 0.012295861657885687)])
    p = np.c_[cx + r * np.cos(t), cy + r * np.sin(t)]
    p[-1] = p[0]
    return p

def side(a, b, n):
    f = np.cumsum(np.r_[0.0, np.full(n - 1, 1.0 / (n - 1))])
    a, b = np.asarray(a, float), np.asarray(b, float)
    return a + np.outer(f, b - a)

def show(name, p):
    print("// %s: %d points, sum %.12f %.12f, [1] %.12f %.12f, [n/2] %.12f %.12f"
          % (name, len(p), p[:, 0].sum(), p[:, 1].sum(), p[1, 0], p[1, 1], p[len(p) // 2, 0], p[len(p) // 2, 1]))

show("circle", ring(50, 40, 25))
corners = [(0, 0), (10, 0), (10, 20), (0, 20)]
for i in range(4):
    show("side %d" % i, side(corners[i], corners[(i + 1) % 4], 256))
poly = [(0, 0), (30, 0), (30, 40), (0, 40)]
for i in range(3):
    show("segment %d" % i, side(poly[i], poly[i + 1], 128))
