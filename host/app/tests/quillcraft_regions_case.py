#!/usr/bin/env python3
"""Fill regions of a vector layer as a user meets them: the real quillcraft
on a display, strokes drawn with the pen, the fill tool clicked inside the
faces they close, judged by the steps it made, the fills the saved page
holds and the pixels of its canvas.

    quillcraft_regions_case.py --binary B --platform offscreen|xvfb --case NAME
                               --out DIR --references DIR [--regenerate]
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillcraft_case as qc  # noqa: E402
import quillcraft_curves_case as curves  # noqa: E402

check, load, out_path = qc.check, qc.load, qc.out_path


def pen(points):
    return "pen " + " ".join("%.3f %.3f 0.8" % p for p in points)


def straight(a, b, n=30):
    return [(a[0] + (b[0] - a[0]) * i / (n - 1), a[1] + (b[1] - a[1]) * i / (n - 1)) for i in range(n)]


def case_region_joined_ends():
    """Three pen strokes whose ends meet within the crossing tolerance close
    a triangle: a click of the fill tool inside it, straight below the apex
    where one stroke stops just short of the next, fills it in one step."""
    tri = [(100, 400), (300, 100), (500, 400)]
    sides = [pen(straight(tri[i], tri[(i + 1) % 3])) for i in range(3)]
    lines = curves.VECTOR_PAGE + sides + ["answer #0000d0", "click brushColour", "key F", curves.click(300, 330),
                                          "shot filled.png", "dump filled.json", "answer discard", "key Ctrl+Q"]
    qc.run(lines)
    filled = load("filled.json")
    check(filled["history"][-1] == "VectorFillContext" and curves.fills_of(filled) == 1 and filled["status"] == "",
          "the click in the triangle: steps %s, status \"%s\"" % (filled["history"], filled["status"]))
    blue = curves.blue_mask(out_path("filled.png"))
    rows, cols = np.nonzero(blue)
    check(blue.sum() > 40000 and rows.min() >= 95 and rows.max() <= 405 and cols.min() >= 95 and cols.max() <= 505,
          "the fill covers %d pixels, rows %d-%d, columns %d-%d" % (
              blue.sum(), rows.min(), rows.max(), cols.min(), cols.max()) if blue.any() else "nothing was filled")
    # Inside near each corner, and nothing beside the slanted sides.
    check(blue[390, 130] and blue[390, 470] and blue[130, 300], "the fill misses a corner of the triangle")
    check(not blue[200, 150] and not blue[200, 450], "the fill spilled out of the triangle")


def square_sides(corners, reach):
    """Pen strokes along the sides of a polygon, each reaching past its corners."""
    out = []
    for i in range(len(corners)):
        (ax, ay), (bx, by) = corners[i], corners[(i + 1) % len(corners)]
        dx, dy = (bx - ax), (by - ay)
        n = (dx * dx + dy * dy) ** 0.5
        out.append(pen(straight((ax - dx / n * reach, ay - dy / n * reach), (bx + dx / n * reach, by + dy / n * reach))))
    return out


def case_region_island_twice():
    """An island drawn twice over, one pen stroke round it and back to its
    start each time, is one hole of the face around it: a click of the
    fill tool beside it fills the face and leaves the island empty."""
    ring = [(220, 220), (320, 220), (320, 320), (220, 320)]
    loop = []
    for i in range(4):
        loop += straight(ring[i], ring[(i + 1) % 4], 20)[:-1]
    loop.append(ring[0])
    lines = curves.VECTOR_PAGE + square_sides([(120, 120), (420, 120), (420, 420), (120, 420)], 20) + [
        pen(loop), pen(loop), "answer #0000d0", "click brushColour", "key F", curves.click(160, 160),
        "shot filled.png", "dump filled.json", "answer discard", "key Ctrl+Q"]
    qc.run(lines)
    filled = load("filled.json")
    check(filled["history"][-1] == "VectorFillContext" and curves.fills_of(filled) == 1 and filled["status"] == "",
          "the click beside the island: steps %s, status \"%s\"" % (filled["history"], filled["status"]))
    blue = curves.blue_mask(out_path("filled.png"))
    check(blue[130:410, 130:210].all() and blue[330:410, 130:410].all(), "the face around the island is not filled")
    check(not blue[230:310, 230:310].any(), "the island was filled: %d pixels" % blue[230:310, 230:310].sum())


def case_region_stroke_end_by_crossing():
    """A stroke that ends 0.03 from another, just past where it crosses it,
    leaves the face below them whole: a click of the fill tool in it fills
    that face in one step."""
    def page(x, y):
        return (20 + 4.5 * x, 480 - (20 + 4.5 * y))
    long_ones = [((77.990, 79.376), (16.564, 63.520)), ((71.174, 63.188), (5.379, 18.089)),
                 ((68.711, 34.702), (51.517, 93.210)), ((10.129, 13.933), (28.610, 73.975))]
    (ax, ay), (bx, by) = (page(*p) for p in long_ones[0])
    # On the screen: the end 0.03 off the first long stroke, the stroke
    # leaving at 14 degrees to it, so that it crosses it about 0.13 from
    # its end.
    ux, uy = (bx - ax), (by - ay)
    n = (ux * ux + uy * uy) ** 0.5
    ux, uy = ux / n, uy / n
    fx, fy = ax + ux * 150, ay + uy * 150
    end = (fx + uy * 0.03, fy - ux * 0.03)
    c, s = np.cos(np.radians(14)), np.sin(np.radians(14))
    dx, dy = ux * c - uy * s, ux * s + uy * c
    short = (end, (end[0] + 45 * dx, end[1] + 45 * dy))
    strokes = [pen(straight(page(*a), page(*b))) for a, b in long_ones] + [pen(straight(*short))]
    x, y = page(49.822, 63.818)
    lines = curves.VECTOR_PAGE + strokes + ["answer #0000d0", "click brushColour", "key F",
                                            curves.click(x, y), "shot filled.png", "dump filled.json",
                                            "answer discard", "key Ctrl+Q"]
    qc.run(lines)
    filled = load("filled.json")
    check(filled["history"][-1] == "VectorFillContext" and curves.fills_of(filled) == 1 and filled["status"] == "",
          "the click in the face: steps %s, status \"%s\"" % (filled["history"], filled["status"]))
    # The face is about 22,500 square units, less what its strokes cover:
    # its inside, and nothing above the stroke it lies under.
    blue = curves.blue_mask(out_path("filled.png"))
    check(15000 < blue.sum() < 23000, "the fill covers %d pixels" % blue.sum())
    check(blue[int(y), int(x)] and not blue[100, 240], "the fill is not the face under the click")


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    qc.CASES.update(CASES)
    sys.exit(qc.main())
