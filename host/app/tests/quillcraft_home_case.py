#!/usr/bin/env python3
"""Home in a sketch window whose size changes after it, as a user meets it:
the real quillcraft on a display, driven by an event script, judged by the
pixels of its canvas and by the view it reports.

    quillcraft_home_case.py --binary B --platform offscreen|xvfb --case NAME
                            --out DIR --references DIR [--regenerate]
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillcraft_case as qc  # noqa: E402

check, load, out_path = qc.check, qc.load, qc.out_path

# A sketch window on an 800 by 800 screen, inside its frame (the offscreen
# platform's is two pixels all round, a bare X server's none); the settle
# makes it a few pixels smaller, as a window manager's frame does once it
# is known.
SCREEN = "800x800x24"
WINDOWS = {"offscreen": (796, 796), "xvfb": (800, 800)}
SETTLE = 4


def strokes():
    return [qc.NEW_SKETCH, "mouse " + qc.point_list(qc.line(100, 100, 300, 200)),
            "mouse " + qc.point_list(qc.circle(500, 400, 60)), "dump drawn.json"]


def ink_box(name):
    pixels, _ = qc.ink(out_path(name))
    check(len(pixels) > 100, "%s shows no strokes" % name)
    return tuple(int(v) for v in np.concatenate([pixels.min(axis=0), pixels.max(axis=0)]))


def case_home_after_settle():
    """Home pressed before the window settles frames the drawing as Home
    pressed after it does: the same view, the same ink, to the pixel."""
    qc.SCREEN = SCREEN
    window = WINDOWS[qc.ARGS.platform]
    resize = "resize %d %d" % (window[0] - SETTLE, window[1] - SETTLE)
    qc.run(strokes() + ["key Home", "dump early.json", resize, "dump late.json", "shot late.png",
                        "answer discard", "key Ctrl+Q"])
    drawn_late, early, late = load("drawn.json"), load("early.json"), load("late.json")
    qc.run(strokes() + [resize, "key Home", "dump settled.json", "shot settled.png", "answer discard", "key Ctrl+Q"])
    drawn_settled, settled = load("drawn.json"), load("settled.json")
    # The same strokes, drawn at the same size in both runs.
    check(drawn_late["curves"] == drawn_settled["curves"] and len(drawn_late["curves"]) == 2,
          "the two runs drew other curves")
    check(drawn_late["view"]["width"] == window[0], "the sketch window's canvas is %d wide, not %d" %
          (drawn_late["view"]["width"], window[0]))
    grown = (late["view"]["width"] - early["view"]["width"], late["view"]["height"] - early["view"]["height"])
    check(grown == (-SETTLE, -SETTLE),
          "the resize changed the canvas by %s" % (grown,))
    check(settled["view"]["width"] == late["view"]["width"] and settled["view"]["height"] == late["view"]["height"],
          "the two runs end with canvases of other sizes")
    qc.check_framed("late.json", "late.png")
    check(ink_box("late.png") == ink_box("settled.png"), "Home before the settle inks the box %s, after it %s" %
          (ink_box("late.png"), ink_box("settled.png")))
    qc.compare_images(out_path("late.png"), out_path("settled.png"), "home-after-settle", fuzz="5%", bound=0)
    # Home's fit of the same box for the same size, in one step or in its
    # animation's last: the same view but for rounding.
    for key in ("cx", "cy", "upp"):
        check(abs(late["view"][key] - settled["view"][key]) <= 1e-9 * max(1.0, abs(settled["view"][key])),
              "after the settle the view's %s is %r, Home at that size makes it %r" %
              (key, late["view"][key], settled["view"][key]))
    # A size the command cannot take ends the script there, saying so.
    _, err = qc.run([qc.NEW_SKETCH, "resize %d" % window[0], "answer discard", "key Ctrl+Q"], expect_rc=1)
    check('quillcraft: step "script" failed: script line 2: resize w h' in err, "a resize with no height:\n%s" % err)


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    # The program's runner, with these cases in its table.
    qc.CASES.update(CASES)
    sys.exit(qc.main())
