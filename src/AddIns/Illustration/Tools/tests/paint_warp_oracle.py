#!/usr/bin/python3
"""OpenCV's warp of a paint layer's pixels, the oracle of the paint-layer
transform tests.

stdin: "quad" with the cage's four corners before and after (16 numbers,
canvas units), "source x y w h", "target x y w h", "filter nearest|linear|cubic",
then the source's rows, 4 bytes a pixel. Prints, for each target pixel
whose source point lies 2 pixels or more inside the source, "x y r g b a".
Canvas units put pixel centres at +0.5; OpenCV's at whole numbers.
"""
import sys

import cv2
import numpy as np


def shift(dx, dy):
    return np.array([[1, 0, dx], [0, 1, dy], [0, 0, 1]], dtype=float)


def main():
    lines = sys.stdin.read().split("\n")
    head = {}
    rows = []
    for line in lines:
        w = line.split()
        if not w:
            continue
        if w[0] in ("quad", "source", "target", "filter"):
            head[w[0]] = w[1:]
        else:
            rows.append([int(v) for v in w])
    q = np.array([float(v) for v in head["quad"]], dtype=np.float32).reshape(2, 4, 2)
    sx, sy, sw, sh = (int(v) for v in head["source"])
    tx, ty, tw, th = (int(v) for v in head["target"])
    src = np.array(rows, dtype=np.uint8).reshape(sh, sw, 4)
    h = cv2.getPerspectiveTransform(q[0], q[1]).astype(float)
    # Source index -> canvas -> canvas -> target index.
    m = shift(-tx - 0.5, -ty - 0.5) @ h @ shift(sx + 0.5, sy + 0.5)
    flag = {"nearest": cv2.INTER_NEAREST, "linear": cv2.INTER_LINEAR, "cubic": cv2.INTER_CUBIC}[head["filter"][0]]
    out = cv2.warpPerspective(src, m, (tw, th), flags=flag, borderMode=cv2.BORDER_CONSTANT, borderValue=0)
    inv = np.linalg.inv(m)
    ys, xs = np.mgrid[0:th, 0:tw]
    p = np.stack([xs.ravel(), ys.ravel(), np.ones(xs.size)])
    s = inv @ p
    u, v = s[0] / s[2], s[1] / s[2]
    inside = (u >= 2) & (v >= 2) & (u <= sw - 3) & (v <= sh - 3)
    for i in np.nonzero(inside)[0]:
        x, y = xs.ravel()[i], ys.ravel()[i]
        print(tx + x, ty + y, *out[y, x])


if __name__ == "__main__":
    main()
