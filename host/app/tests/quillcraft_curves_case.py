#!/usr/bin/env python3
"""Workflows of curves on an illustration page, as a user meets them: the
real quillcraft on a display, driven by an event script (mouse and pen),
judged by the pixels of its canvas and the document it saved.

    quillcraft_curves_case.py --binary B --platform offscreen|xvfb --case NAME
                              --out DIR --references DIR [--regenerate]
"""
import argparse
import os
import shutil
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillcraft_case as qc  # noqa: E402

check, load, out_path, red_mask = qc.check, qc.load, qc.out_path, qc.red_mask

# A red pen of size 8 on a new page with a vector layer on top.
VECTOR_PAGE = ["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 8", "answer #d00000",
               "click brushColour", "click addVectorLayer"]


def ramp_pen(y, n=41):
    """A pen stroke left to right along a row, the pressure rising from 0.1 to 1."""
    return "pen " + " ".join("%.1f %d %.3f" % (40 + 10 * i, y, 0.1 + 0.9 * i / (n - 1)) for i in range(n))


def strokes(d, layer):
    return [l.get("strokes") for l in d["layers"] if l["name"] == layer][0]


def case_vector_pen():
    """A pen stroke and a mouse stroke on a vector layer each become one
    curve drawn with the brush's colour, one step each; undo takes each
    back from the canvas, redo gives the same pixels; a hidden or locked
    vector layer refuses the pen and says why."""
    mouse = "mouse " + " ".join("%d %d" % (100 + 10 * i, 120 + 4 * i) for i in range(21))
    run_lines = VECTOR_PAGE + [ramp_pen(240), mouse, "shot drawn.png", "dump drawn.json",
                               "key Ctrl+Z", "key Ctrl+Z", "shot undone.png", "dump undone.json",
                               "key Ctrl+Shift+Z", "key Ctrl+Shift+Z", "shot redone.png",
                               "click hideLayer", "mouse 100 300 200 300", "dump hidden.json", "click hideLayer",
                               "click lockLayer", "mouse 100 300 200 300", "dump locked.json",
                               "answer discard", "key Ctrl+Q"]
    qc.run(run_lines)
    drawn, undone, hidden, locked = load("drawn.json"), load("undone.json"), load("hidden.json"), load("locked.json")
    check(drawn["status"] == "", "the pen on a vector layer said \"%s\"" % drawn["status"])
    check(drawn["history"] == ["New Layer", "KCurve Stroke Operation", "KCurve Stroke Operation"],
          "two strokes made the steps %s" % drawn["history"])
    check(strokes(drawn, "Vector 1") == 2, "the vector layer holds %s curves" % strokes(drawn, "Vector 1"))
    red = red_mask(out_path("drawn.png"))
    # The pen's curve lies along row 240 from where it was put down to where it lifted.
    rows, cols = np.nonzero(red[200:280, :])
    check(len(cols) > 300 and abs(rows.mean() + 200 - 240) < 2 and cols.min() <= 50 and cols.max() >= 430,
          "the pen's curve lies at columns %d-%d" % (cols.min(), cols.max()) if len(cols) else "no pen curve drawn")
    # The mouse's curve follows its slope: 4 rows down for 10 columns right.
    rows, cols = np.nonzero(red[100:180, 90:320])
    check(len(cols) > 100, "no mouse curve drawn")
    slope = np.polyfit(cols, rows, 1)[0]
    check(abs(slope - 0.4) < 0.05, "the mouse's curve runs at a slope of %.2f, drawn at 0.4" % slope)
    # The brush asks for pressure: the curve is wider where the pen pressed harder.
    thin, thick = red[200:280, 70:90].sum(axis=0).mean(), red[200:280, 360:380].sum(axis=0).mean()
    check(thick > thin, "the curve is %.1f px wide at light pressure and %.1f at full" % (thin, thick))
    check(undone["history"] == ["New Layer"] and strokes(undone, "Vector 1") == 0 and
          not red_mask(out_path("undone.png")).any(), "undo left %s curves" % strokes(undone, "Vector 1"))
    qc.compare_images(out_path("drawn.png"), out_path("redone.png"), "redo", fuzz="0%", bound=0)
    for d, why in ((hidden, "hidden"), (locked, "locked")):
        check(why in d["status"] and strokes(d, "Vector 1") == 2 and
              "KCurve Stroke Operation" not in d["history"][3:],
              "a stroke on the %s layer: status \"%s\", steps %s" % (why, d["status"], d["history"]))


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--binary", required=True)
    p.add_argument("--platform", choices=("offscreen", "xvfb"), required=True)
    p.add_argument("--case", choices=sorted(CASES), required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--references", required=True)
    p.add_argument("--regenerate", action="store_true")
    args = p.parse_args()
    args.binary, args.out = os.path.abspath(args.binary), os.path.abspath(args.out)
    qc.ARGS = args
    shutil.rmtree(args.out, ignore_errors=True)
    os.makedirs(args.out)
    try:
        CASES[args.case]()
    except qc.CaseFailure as failure:
        print("FAILED %s on %s: %s (files in %s)" % (args.case, args.platform, failure, args.out))
        return 1
    print("passed %s on %s" % (args.case, args.platform))
    return 0


if __name__ == "__main__":
    sys.exit(main())
