#!/usr/bin/env python3
"""Home in a sketch window whose size changes after it, and in the windows
a drawing comes back in, as a user meets it: the real quillcraft on a display, driven by an event script, judged by the
pixels of its canvas and by the view it reports.

    quillcraft_home_case.py --binary B --platform offscreen|xvfb --case NAME
                            --out DIR --references DIR [--regenerate]
"""
import math
import os
import random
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


# ---- Home in the window a drawing reopens in ---------------------------------------

# The kept walk: one seed on a large screen. A deep walk names its own:
# KR_HOME_WALK_SEEDS=1,2,... and KR_HOME_WALK_SCREENS=1920x1080x24,1280x800x24.
HOME_WALK_SEEDS = (195,)
HOME_WALK_SCREENS = ("1920x1080x24",)


def random_sketch(rng, room):
    """Strokes of random kinds and sizes within a room (w, h) of canvas
    pixels: wobbly mouse lines, circles, pressure waves and zigzags, the
    whole drawing now small in a corner, now across the room."""
    w, h = room
    scale = rng.choice((0.3, 0.6, 1.0))
    ox, oy = rng.uniform(20, w * (1 - scale) + 20), rng.uniform(20, h * (1 - scale) + 20)
    sw, sh = (w - 40) * scale, (h - 40) * scale

    def at(u, v):
        return ox + u * sw, oy + v * sh

    lines = []
    for _ in range(rng.randint(2, 5)):
        kind = rng.choice(("line", "circle", "wave", "zigzag"))
        if kind == "line":
            (x0, y0), (x1, y1) = at(rng.random(), rng.random()), at(rng.random(), rng.random())
            if math.hypot(x1 - x0, y1 - y0) < 20:
                x1 += 30
            lines.append("mouse " + qc.point_list(qc.line(x0, y0, x1, y1, n=rng.randint(12, 50))))
        elif kind == "circle":
            r = rng.uniform(0.08, 0.4) * min(sw, sh)
            cx, cy = at(rng.uniform(0.3, 0.7), rng.uniform(0.3, 0.7))
            lines.append("mouse " + qc.point_list(qc.circle(cx, cy, max(r, 8), n=rng.randint(40, 120))))
        elif kind == "wave":
            n, turns, amp = rng.randint(30, 90), rng.uniform(0.5, 2.5), rng.uniform(0.05, 0.4)
            v0 = rng.uniform(0.3, 0.7)
            pts = [at(0.1 + 0.8 * i / (n - 1), v0 + amp * math.sin(2 * math.pi * turns * i / (n - 1)))
                   for i in range(n)]
            lines.append("pen " + qc.pen_list(pts))
        else:
            pts = [at(rng.random(), rng.random()) for _ in range(rng.randint(3, 6))]
            dense = [(a[0] + (b[0] - a[0]) * t / 8, a[1] + (b[1] - a[1]) * t / 8)
                     for a, b in zip(pts, pts[1:]) for t in range(8)] + [pts[-1]]
            lines.append("mouse " + qc.point_list(dense))
    return lines


def page_strokes(rng):
    """A few painted strokes on the first window's page (640 by 480)."""
    return ["set brushSize %d" % rng.randint(3, 14)] + [
        "mouse " + " ".join("%d %d" % (rng.randint(10, 630), rng.randint(10, 470)) for _ in range(rng.randint(3, 7)))
        for _ in range(rng.randint(1, 4))]


def moved_view(rng):
    """Where a person may have left the view before pressing Home: as it
    opened, or zoomed and panned."""
    if rng.random() < 0.5:
        return []
    x, y = rng.randint(100, 500), rng.randint(100, 400)
    return ["wheel %d %d %d" % (x, y, rng.choice((-30, -15, 15, 45))), "pan %d %d %d %d" % (x, y, x + 40, y - 30)]


def grey(name):
    from PIL import Image
    return np.asarray(Image.open(out_path(name)).convert("L")).astype(np.int32)


def dark_box(name):
    """The box (left, top, right, bottom) of a shot's dark pixels."""
    rows, cols = np.nonzero(grey(name) < 128)
    check(len(rows) > 0, "%s shows nothing dark" % name)
    return int(cols.min()), int(rows.min()), int(cols.max()), int(rows.max())


def same_shot(a, b, what):
    ga, gb = grey(a), grey(b)
    check(ga.shape == gb.shape, "%s: the canvas is %s in %s, %s in %s" % (what, ga.shape[::-1], a, gb.shape[::-1], b))
    differ = int(np.count_nonzero(np.abs(ga - gb) > 24))
    check(differ == 0, "%s: %s and %s show %d pixels more than 24 levels apart" % (what, a, b, differ))


def same_view(a, b, what):
    va, vb = a["view"], b["view"]
    check((va["width"], va["height"]) == (vb["width"], vb["height"]),
          "%s: the canvas is %dx%d, %dx%d where the drawing was made" %
          (what, vb["width"], vb["height"], va["width"], va["height"]))
    for key in ("cx", "cy", "upp"):
        check(abs(va[key] - vb[key]) <= 1e-9 * max(1.0, abs(va[key])),
              "%s: Home's view has %s %r, %r where the drawing was made" % (what, key, vb[key], va[key]))


def case_home_reopened():
    """Home frames a drawing as the window it was made in does, whatever
    window it comes back in: seeded random sketches and a painted page,
    each Home pressed after the view was left where it was or zoomed and
    panned, saved by Save or Save As, opened beside by File > Open and
    from the command line, on a large screen (and a laptop's in a deep
    walk). Each window's
    Home view (centre and zoom of a sketch; zoom and canvas of a page) and
    its canvas, pixel for pixel, equal the drawing window's."""
    seeds = os.environ.get("KR_HOME_WALK_SEEDS")
    seeds = [int(s) for s in seeds.split(",")] if seeds else list(HOME_WALK_SEEDS)
    screens = os.environ.get("KR_HOME_WALK_SCREENS")
    screens = screens.split(",") if screens else list(HOME_WALK_SCREENS)
    for seed, screen in [(s, screen) for s in seeds for screen in screens]:
        qc.SCREEN = screen
        rng = random.Random("%d %s" % (seed, screen))
        # Strokes within the canvas the screen leaves.
        width, height = (int(v) for v in screen.split("x")[:2])
        room = (width - 180, height - 150)
        tag = "%d-%s" % (seed, screen.split("x")[0])
        page, one, two = (out_path("%s-%s.ils" % (tag, n)) for n in ("page", "one", "two"))
        home = ["key Home"]
        lines = page_strokes(rng) + moved_view(rng) + home + ["dump %s-p0.json" % tag, "shot %s-p0.png" % tag]
        lines += ["answer %s" % page, "key Ctrl+Shift+S", "answer %s" % page, "key Ctrl+O", "window 2"] + home + [
            "dump %s-p1.json" % tag, "shot %s-p1.png" % tag]
        # The first sketch saved with Save As, the second with Save.
        for k, (doc, save, made, opened) in enumerate(((one, "key Ctrl+Shift+S", 3, 4), (two, "key Ctrl+S", 5, 6))):
            # Drawn where the window opened or zoomed and panned first.
            lines += [qc.NEW_SKETCH, "window %d" % made] + moved_view(rng) + random_sketch(rng, room) + \
                moved_view(rng) + home + [
                "dump %s-s%d0.json" % (tag, k), "shot %s-s%d0.png" % (tag, k), "answer %s" % doc, save,
                "answer %s" % doc, "key Ctrl+O", "window %d" % opened] + home + [
                "dump %s-s%d1.json" % (tag, k), "shot %s-s%d1.png" % (tag, k)]
        qc.run(lines + ["key Ctrl+Q"])
        back = []
        for k, name in enumerate(("p", "s0", "s1")):
            back += ["window %d" % (k + 1)] + home + ["dump %s-%s2.json" % (tag, name), "shot %s-%s2.png" % (tag, name)]
        qc.run(back + ["key Ctrl+Q"], files=[page, one, two])
        for k in range(2):
            made = load("%s-s%d0.json" % (tag, k))
            check(len(made["curves"]) >= 2, "%s: sketch %d holds %d curves" % (tag, k + 1, len(made["curves"])))
            # Framed: the ink inside the canvas, across most of it one way.
            x0, y0, x1, y1 = dark_box("%s-s%d0.png" % (tag, k))
            w, h = made["view"]["width"], made["view"]["height"]
            check(x0 > 0 and y0 > 0 and x1 < w - 1 and y1 < h - 1 and max((x1 - x0) / w, (y1 - y0) / h) >= 0.8,
                  "%s: Home shows sketch %d's ink at %s in a %dx%d canvas" % (tag, k + 1, (x0, y0, x1, y1), w, h))
            for again, how in ((1, "opened beside"), (2, "opened from the command line")):
                what = "%s, sketch %d %s" % (tag, k + 1, how)
                back_d = load("%s-s%d%d.json" % (tag, k, again))
                check(back_d["curves"] == made["curves"], "%s: its curves differ from those drawn" % what)
                same_view(made, back_d, what)
                a, b = "%s-s%d0.png" % (tag, k), "%s-s%d%d.png" % (tag, k, again)
                check(dark_box(a) == dark_box(b), "%s: after Home the ink's box is %s, %s where it was drawn" %
                      (what, dark_box(b), dark_box(a)))
                same_shot(a, b, what)
        made = load("%s-p0.json" % tag)
        for again, how in ((1, "opened beside"), (2, "opened from the command line")):
            what = "%s, the page %s" % (tag, how)
            back_d = load("%s-p%d.json" % (tag, again))
            check(back_d["zoom"] == made["zoom"] and back_d["layout"]["canvas"][2:] == made["layout"]["canvas"][2:],
                  "%s: Home shows it at %s in a canvas %s, at %s in %s where it was painted" %
                  (what, back_d["zoom"], back_d["layout"]["canvas"][2:], made["zoom"], made["layout"]["canvas"][2:]))
            same_shot("%s-p0.png" % tag, "%s-p%d.png" % (tag, again), what)


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    # The program's runner, with these cases in its table.
    qc.CASES.update(CASES)
    sys.exit(qc.main())
