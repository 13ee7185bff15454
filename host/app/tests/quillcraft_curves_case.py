#!/usr/bin/env python3
"""Workflows of curves on an illustration page, as a user meets them: the
real quillcraft on a display, driven by an event script (mouse and pen),
judged by the pixels of its canvas and the document it saved.

    quillcraft_curves_case.py --binary B --platform offscreen|xvfb --case NAME
                              --out DIR --references DIR [--regenerate]
"""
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


PAGE_HEIGHT = 480


def curves_of(d):
    """Each curve of the vector layers: (degree, control points as floats)."""
    out = []
    for line in d["curves"].split("\n"):
        words = line.split()
        if len(words) > 3 and words[0] == "degree":
            out.append((int(words[1]), [tuple(float.fromhex(c) for c in p.split(",")) for p in words[3:]]))
    return out


def fills_of(d):
    return sum(int(line.split()[-1]) for line in d["curves"].split("\n") if " fills " in line)


def vertices_of(d):
    """Each curve's vertices on the screen (x right, y down), from the page's state."""
    out = []
    for line in d["page"].split("\n"):
        words = line.split()
        if words and words[0] == "curve":
            n = int(words[1])
            out.append([(int(x) / 1000.0, PAGE_HEIGHT - int(y) / 1000.0)
                        for x, y in (w.split(",") for w in words[2:2 + n])])
    return out


def blue_mask(path):
    from PIL import Image
    a = np.asarray(Image.open(path).convert("RGB")).astype(np.int32)
    return (a[:, :, 2] > 150) & (a[:, :, 0] < 80) & (a[:, :, 1] < 80)


def click(x, y):
    return "mouse %d %d %d %d" % (x, y, x, y)


def case_curve_workflow():
    """Three curves closing a triangle, its fill, a reshaped side the fill
    follows, two curves selected and turned 30 degrees, two curves combined,
    a curve of points with one deleted; every step undone and redone; the
    page saved, reopened and compared."""
    doc = out_path("curves.ils")
    sides = ["mouse 90 320 145 210 200 100", "pen 180 100 0.4 250 210 0.7 320 320 1.0",
             "mouse 330 300 205 300 80 300"]
    lines = VECTOR_PAGE + sides + [
        "shot triangle.png", "dump triangle.json",
        "answer #0000d0", "click brushColour", "key F", click(200, 250), "shot filled.png", "dump filled.json",
        "key N", "mouse 244 200 254 200 264 200 274 200 284 200", "shot reshaped.png", "dump reshaped.json",
        "key S", "mouse 85 95 200 200 325 325", "answer 30", "key Ctrl+Shift+R", "shot turned.png",
        "dump turned.json"]
    qc.run(lines + ["answer discard", "key Ctrl+Q"])
    triangle, filled, reshaped, turned = (load(n + ".json") for n in ("triangle", "filled", "reshaped", "turned"))
    check(triangle["history"] == ["New Layer"] + ["KCurve Stroke Operation"] * 3,
          "the three sides made the steps %s" % triangle["history"])
    check(filled["history"][-1] == "VectorFillContext" and fills_of(filled) == 1 and filled["status"] == "",
          "the click in the triangle: steps %s, status \"%s\"" % (filled["history"], filled["status"]))
    blue = blue_mask(out_path("filled.png"))
    rows, cols = np.nonzero(blue)
    # The triangle's inside, corners at about (95, 300), (190, 115), (305, 300).
    check(blue.sum() > 12000 and rows.min() >= 105 and rows.max() <= 302 and cols.min() >= 90 and cols.max() <= 312,
          "the fill covers %d pixels, rows %d-%d, columns %d-%d" % (
              blue.sum(), rows.min(), rows.max(), cols.min(), cols.max()) if blue.any() else "nothing was filled")
    check(not blue[100:300, 320:].any() and not blue[310:, :].any(), "the fill spilled out of the triangle")
    # The right side bent 40 px out at row 200: the fill follows it there.
    check(reshaped["history"][-1] == "KCurve Reshape Operation", "the drag made the steps %s" % reshaped["history"])
    def reach(mask):
        return np.nonzero(mask[200])[0].max()
    bent = blue_mask(out_path("reshaped.png"))
    check(reach(blue) < 245 and reach(bent) > reach(blue) + 25,
          "the fill reaches column %d on row 200 before the reshape, %d after" % (reach(blue), reach(bent)))
    changed = [i for i, (a, b) in enumerate(zip(curves_of(filled), curves_of(reshaped))) if a != b]
    check(len(changed) == 1, "the reshape changed the curves %s" % changed)
    # The two slanted sides, turned 30 degrees about the middle of their
    # bound (counter-clockwise on the page, clockwise on the screen).
    check(turned["history"][-1] == "Vector Select Operation", "the turn made the steps %s" % turned["history"])
    before, after = vertices_of(reshaped), vertices_of(turned)
    bottom = [i for i, c in enumerate(before) if all(abs(p[1] - 300) < 0.5 for p in c)]
    check(len(bottom) == 1 and after[bottom[0]] == before[bottom[0]], "the bottom side, not selected, moved")
    slanted = [i for i in range(len(before)) if i != bottom[0]]
    xs = [p[0] for i in slanted for p in before[i]]
    ys = [p[1] for i in slanted for p in before[i]]
    cx, cy = (min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2
    a = -np.radians(30)
    for was, now in ((before[i], after[i]) for i in slanted):
        want = [(cx + np.cos(a) * (x - cx) - np.sin(a) * (y - cy), cy + np.sin(a) * (x - cx) + np.cos(a) * (y - cy))
                for x, y in was]
        check(len(now) == len(want) and max(max(abs(p[0] - q[0]), abs(p[1] - q[1])) for p, q in zip(now, want)) < 0.01,
              "a selected side is not turned by 30 degrees")

    # The program is run again on the same events, now knowing where the
    # turned sides end: the nearest ends of the two are joined.
    ends = [(i, j, now) for i in slanted for j, now in ((0, after[i][0]), (1, after[i][-1]))]
    pairs = [(np.hypot(p[0] - q[0], p[1] - q[1]), p, q) for (i, _, p) in ends for (k, _, q) in ends if i < k]
    _, start, end = min(pairs)
    points = [(420, 60), (500, 120), (580, 60)]
    later = ["key J", "mouse %d %d %d %d" % (round(start[0]), round(start[1]), round(end[0]), round(end[1])),
             "dump combined.json", "key P"] + [click(x, y) for x, y in points] + [click(540, 200), "key Delete",
             "key Ctrl+Return", "dump pointed.json", "shot pointed.png"]
    qc.run(lines + later + ["answer discard", "key Ctrl+Q"])
    combined, pointed = load("combined.json"), load("pointed.json")
    check(combined["history"][-1] == "KCurve Combine context" and strokes(combined, "Vector 1") == 2,
          "the join made the steps %s, %s curves" % (combined["history"], strokes(combined, "Vector 1")))
    joined = [c for c in vertices_of(combined) if not all(abs(p[1] - 300) < 0.5 for p in c)]
    check(len(joined) == 1 and len(joined[0]) >= len(after[slanted[0]]) + len(after[slanted[1]]) - 10,
          "the joined curve has %s vertices" % [len(c) for c in joined])
    check(pointed["history"][-1] == "KCurve Point mode" and strokes(pointed, "Vector 1") == 3,
          "the curve of points made the steps %s" % pointed["history"])
    made = [c for c in vertices_of(pointed) if min(p[0] for p in c) > 400]
    check(len(made) == 1, "no curve of points beside the triangle")

    def distance(curve, q):
        return min(np.hypot(p[0] - q[0], p[1] - q[1]) for p in curve)
    check(all(distance(made[0], q) < 2 for q in points) and distance(made[0], (540, 200)) > 30,
          "the curve of points does not pass its points alone")

    # Every step undone, then redone; saved and reopened.
    steps = len(pointed["history"])
    qc.run(lines + later + ["key Ctrl+Z"] * steps + ["dump undone.json", "shot undone.png"] +
           ["key Ctrl+Shift+Z"] * steps + ["dump redone.json", "shot redone.png", "answer %s" % doc,
                                           "key Ctrl+Shift+S", "key Ctrl+Q"])
    undone, redone = load("undone.json"), load("redone.json")
    check(undone["history"] == [] and [l["kind"] for l in undone["layers"]] == ["paint"] and
          not red_mask(out_path("undone.png")).any() and not blue_mask(out_path("undone.png")).any(),
          "undoing every step left %s" % undone["history"])
    check(redone["history"] == pointed["history"] and redone["curves"] == pointed["curves"] and
          redone["page"] == pointed["page"], "redoing every step gave another page")
    # Strokes drawn again after a redo blend within a few levels of the first drawing.
    qc.compare_images(out_path("pointed.png"), out_path("redone.png"), "redone", fuzz="2%", bound=0)
    qc.run(["dump reopened.json", "shot reopened.png", "key Ctrl+Q"], files=[doc])
    reopened = load("reopened.json")
    # A reopened layer lists its curves in another order.
    def unordered(text):
        return sorted(text.split("\n"))
    check(unordered(reopened["curves"]) == unordered(pointed["curves"]) and fills_of(reopened) == 1,
          "the reopened page's curves differ:\n%s\n%s" % (reopened["curves"], pointed["curves"]))
    # What is drawn of a joined or pointed curve is its polyline as the tool
    # left it; a reopened curve is drawn from its spline, the same spline.
    qc.compare_images(out_path("pointed.png"), out_path("reopened.png"), "reopened", fuzz="2%", bound=400)
    qc.check_reference(out_path("reopened.png"), "curve_workflow.png")


def grip_boxes(path):
    """The sizes (width, height) of the reshape grips drawn in a screenshot:
    the blobs of the grips' blue, each whole inside the picture."""
    from PIL import Image
    a = np.asarray(Image.open(path).convert("RGB")).astype(np.int32)
    mask = (abs(a[:, :, 0] - 70) < 12) & (abs(a[:, :, 1] - 110) < 12) & (abs(a[:, :, 2] - 205) < 12)
    h, w = mask.shape
    return [(x1 - x0 + 1, y1 - y0 + 1) for x0, y0, x1, y1 in qc.blobs(mask)
            if x0 > 0 and y0 > 0 and x1 < w - 1 and y1 < h - 1]


def case_curve_handles():
    """The reshape tool's grips are drawn on the canvas at one size in
    screen pixels at a quarter and at four times the page's size, go when
    the tool ends, and a press on a grip 4 screen pixels off the curve at a
    quarter (16 page pixels) picks it and reshapes the curve there."""
    # A quarter and four times, the wheel zooming by 1.25 every 15 degrees.
    quarter, four = 15 * np.log(0.25) / np.log(1.25), 15 * np.log(16) / np.log(1.25)
    lines = VECTOR_PAGE + ["mouse 100 240 200 240 300 240 400 240", "key N", "mouse 250 240 250 236",
                           "wheel 250 240 %.3f" % quarter, "shot quarter.png", "dump quarter.json",
                           # The last grip, on the vertex before the curve's end at
                           # (400, 240) on the page, is at (287, 240) now.
                           "mouse 287 244 287 254 287 264", "shot picked.png", "dump picked.json",
                           "wheel 250 240 %.3f" % four, "mouse 600 20 600 20", "shot four.png",
                           "key Escape", "click toolPaint", "shot ended.png",
                           "answer discard", "key Ctrl+Q"]
    qc.run(lines)
    quarter_d, picked = load("quarter.json"), load("picked.json")
    check(quarter_d["history"][-1] == "KCurve Reshape Operation", "the first reshape made %s" % quarter_d["history"])
    small, large = grip_boxes(out_path("quarter.png")), grip_boxes(out_path("four.png"))
    check(len(small) >= 2 and len(large) >= 1, "grips drawn: %d at a quarter, %d at four times" % (
        len(small), len(large)))
    check(set(small) == set(large) == {(8, 8)}, "grips of %s pixels at a quarter, %s at four times" % (
        sorted(set(small)), sorted(set(large))))
    check(not grip_boxes(out_path("ended.png")), "the grips stay after the tool ends")
    check(picked["status"] == "" and picked["history"][-1] == "KCurve Reshape Operation" and
          len(picked["history"]) == len(quarter_d["history"]) + 1,
          "the press on the grip: status \"%s\", steps %s" % (picked["status"], picked["history"]))
    before, after = vertices_of(quarter_d)[0], vertices_of(picked)[0]
    # The drag of 20 screen pixels down at a quarter pulls the curve 80 page
    # pixels down at the grip, next to the curve's end.
    low = max(after, key=lambda q: q[1])
    check(abs(low[1] - 240 - 80) < 8 and 390 <= low[0] <= 402 and after[0] == before[0],
          "the drag pulled the curve's lowest point to %s, its start from %s to %s" % (low, before[0], after[0]))

    # Frames during a drag draw only what the grips and the picture changed:
    # the window after the drag is what a whole redraw (Actual Size at one
    # pixel a pixel) shows, a guide beside the grips included.
    qc.run(VECTOR_PAGE + ["choose brush GuideBrush", "mouse 100 150 280 150 460 150", "choose brush Pen",
                          "mouse 100 240 200 240 300 240 400 240", "key Ctrl+Alt+2", "key N",
                          "mouse 250 240 250 236", "shot grips.png",
                          "mouse 250 236 250 250 250 270 250 300 250 330", "shot dragged.png",
                          "key Ctrl+0", "shot redrawn.png", "answer discard", "key Ctrl+Q"])
    from PIL import Image
    grips, dragged, redrawn = (np.asarray(Image.open(out_path(n)).convert("RGB"))
                               for n in ("grips.png", "dragged.png", "redrawn.png"))
    check(grip_boxes(out_path("dragged.png")), "no grips drawn after the drag")
    check((grips != dragged).any(), "the drag changed nothing in the window")
    differ = np.argwhere((dragged != redrawn).any(axis=-1))
    check(len(differ) == 0, "after the drag the window differs from a whole redraw in %d pixels, first %s" % (
        len(differ), differ[:5].tolist()))


def case_zoomed_join():
    """At a quarter of the page's size a drag from 4 screen pixels (16 page
    pixels) off one curve's end to as near another's joins them: the tools
    count their reach in screen pixels."""
    quarter = 15 * np.log(0.25) / np.log(1.25)
    # The ends at (300, 240) and (340, 240) on the page show at (262.5, 240) and (272.5, 240).
    lines = VECTOR_PAGE + ["mouse 100 240 200 240 300 240", "mouse 340 240 440 240 540 240",
                           "wheel 250 240 %.3f" % quarter, "key J", "mouse 262 244 267 244 272 244",
                           "dump joined.json", "answer discard", "key Ctrl+Q"]
    qc.run(lines)
    joined = load("joined.json")
    check(joined["status"] == "" and joined["history"][-1] == "KCurve Combine context" and
          strokes(joined, "Vector 1") == 1, "the join: status \"%s\", steps %s, %s curves" % (
              joined["status"], joined["history"], strokes(joined, "Vector 1")))


def case_selection_handles():
    """Two selected curves show four scale grips at the corners of their
    bound and a turn grip above it; a drag of a corner scales them about
    the bound's middle, a drag of the turn grip turns them, each one step;
    the grips go when the tool ends."""
    lines = VECTOR_PAGE + ["mouse 200 200 300 200 400 200", "mouse 200 260 300 260 400 260", "key S",
                           "mouse 180 180 300 230 420 280", "shot selected.png", "dump selected.json",
                           # The corner at (400, 260), twice as far from the middle (300, 230).
                           "mouse 400 260 450 275 500 290", "dump scaled.json",
                           # The turn grip 24 px above the new bound, swept a quarter clockwise.
                           "mouse 300 146 360 160 384 230", "dump turned.json",
                           "click toolPaint", "shot ended.png", "answer discard", "key Ctrl+Q"]
    qc.run(lines)
    selected, scaled, turned = load("selected.json"), load("scaled.json"), load("turned.json")
    check(len(grip_boxes(out_path("selected.png"))) == 5, "%d grips drawn around the selection" % len(
        grip_boxes(out_path("selected.png"))))
    check(not grip_boxes(out_path("ended.png")), "the grips stay after the tool ends")

    def spread(d):
        pts = [q for c in vertices_of(d) for q in c]
        xs, ys = [q[0] for q in pts], [q[1] for q in pts]
        return max(xs) - min(xs), max(ys) - min(ys), (max(xs) + min(xs)) / 2, (max(ys) + min(ys)) / 2
    w0, h0, _, _ = spread(selected)
    w1, h1, cx1, cy1 = spread(scaled)
    w2, h2, cx2, cy2 = spread(turned)
    check(scaled["status"] == "" and scaled["history"][-1] != selected["history"][-1] and
          abs(w1 - 2 * w0) < 4 and abs(h1 - 2 * h0) < 4 and abs(cx1 - 300) < 2 and abs(cy1 - 230) < 2,
          "the corner drag made %s x %s about (%s, %s) of %s x %s, steps %s" % (
              w1, h1, cx1, cy1, w0, h0, scaled["history"]))
    check(turned["status"] == "" and len(turned["history"]) == len(scaled["history"]) + 1 and
          abs(w2 - h1) < 4 and abs(h2 - w1) < 4 and abs(cx2 - 300) < 2 and abs(cy2 - 230) < 2,
          "the turn drag made %s x %s about (%s, %s) of %s x %s" % (w2, h2, cx2, cy2, w1, h1))


def zigzag(x0, top, bottom, n=6, width=60, step=15):
    """A mouse stroke of n straight sides between two rows, corners width apart."""
    points = []
    for i in range(n):
        xa, ya, yb = x0 + width * i, (top, bottom)[i % 2], (bottom, top)[i % 2]
        points += [(xa + k * step, ya + (yb - ya) * k * step / width) for k in range(width // step)]
    points.append((x0 + width * n, (top, bottom)[n % 2]))
    return "mouse " + " ".join("%g %g" % p for p in points)


def rise_and_fall(curve, x0, x1):
    """How far a curve's vertices with x in [x0, x1] go up and down, summed."""
    return sum(abs(by - ay) for (ax, ay), (bx, by) in zip(curve, curve[1:]) if bx >= x0 and ax <= x1)


def green_centre(path):
    """The middle of the check mark's green in a screenshot; None without."""
    from PIL import Image
    a = np.asarray(Image.open(path).convert("RGB")).astype(np.int32)
    rows, cols = np.nonzero((a[:, :, 1] > 130) & (a[:, :, 0] < 90) & (a[:, :, 2] < 110))
    return (int(round(cols.mean())), int(round(rows.mean()))) if len(rows) else None


def blob_near(mask, near, reach=14):
    """The middle of a mask's pixels within reach of a point; None without."""
    rows, cols = np.nonzero(mask)
    keep = np.hypot(cols - near[0], rows - near[1]) <= reach
    if not keep.any():
        return None
    return (int(round(cols[keep].mean())), int(round(rows[keep].mean())))


def slider_mask(path):
    """The pixels of the range sliders' blue."""
    from PIL import Image
    a = np.asarray(Image.open(path).convert("RGB")).astype(np.int32)
    return (abs(a[:, :, 0] - 51) < 6) & (abs(a[:, :, 1] - 89) < 6) & (abs(a[:, :, 2] - 204) < 6)


def grey_mask(path):
    """The pixels of the fillet circles' grey, on the page (above row 480)."""
    from PIL import Image
    a = np.asarray(Image.open(path).convert("RGB")).astype(np.int32)
    grey = (a[:, :, 0] > 90) & (a[:, :, 0] < 225) & (abs(a[:, :, 1] - a[:, :, 0]) < 8) & (abs(a[:, :, 2] - a[:, :, 0]) < 8)
    grey[480:] = False
    return grey


def case_curve_straighten():
    """Straighten from its key: a click on a zigzag lays out its handles,
    Return makes it the straight line between its ends; Fair from the tools
    panel: a drag from one side's middle to another's lays out its handles,
    Return makes the stretch between them one smooth run, the curve's ends
    staying; each one step,
    undone back to the zigzags. Straighten's handles: a drag along a zigzag
    marks the stretch, the begin slider dragged back to a corner moves its
    start there, the begin fillet circle dragged in takes a smaller radius,
    the check mark writes it as one step, saved and reopened as it shows.
    Both selected, Straighten makes them straight at once."""
    doc = out_path("straightened.ils")
    lines = VECTOR_PAGE + [zigzag(100, 100, 180), zigzag(100, 300, 380), "dump drawn.json",
                           "key L", click(130, 140), "key Return", "shot straight.png", "dump straight.json",
                           "click toolFair", "mouse 190 340 250 340 310 340 370 340 430 340", "key Return",
                           "dump faired.json",
                           "key Ctrl+Z", "key Ctrl+Z", "dump undone.json",
                           # The handles: a stretch from the middle of the second side to that of the fifth,
                           # its start slid back to the corner at (160, 380), its begin circle dragged from
                           # radius 30 to 20.
                           "key L", "mouse 190 340 250 340 310 340 370 340 430 340", "shot marked.png"]
    # Each handle is pressed where the last picture shows it.
    quit_ = ["key Escape", "answer discard", "key Ctrl+Q"]
    qc.run(lines + quit_)
    slider = blob_near(slider_mask(out_path("marked.png")), (190, 340))
    check(slider is not None, "no begin slider drawn where the stretch starts")
    lines += ["mouse %d %d 180 353 170 366 160 380" % slider, "shot slid.png"]
    qc.run(lines + quit_)
    # The fitted zigzag's corner is rounded: its lowest point lies above (160, 380).
    corner = blob_near(slider_mask(out_path("slid.png")), (160, 370), 25)
    check(corner is not None, "the begin slider is not at the corner it was dragged to")
    rim = blob_near(grey_mask(out_path("slid.png"))[:, corner[0] - 3:corner[0] + 4], (1, corner[1] + 30), 4)
    check(rim is not None, "no begin fillet circle of radius 30 about the slider")
    rim = (corner[0], rim[1])
    lines += ["mouse %d %d %d %d %d %d" % (rim + (corner[0], rim[1] - 5) + (corner[0], corner[1] + 20)),
              "shot circled.png", "dump circled.json"]
    qc.run(lines + quit_)
    mark = green_centre(out_path("circled.png"))
    check(mark is not None, "no check mark shown beside the straightened stretch")
    lines += [click(*mark), "shot handled.png", "dump handled.json", "answer %s" % doc, "key Ctrl+Shift+S",
              "key Ctrl+Z", "dump undone2.json",
              # Both selected by a band, then straightened at once.
              "key S", "mouse 80 80 300 250 480 420", "key L", "dump both.json",
              "answer discard", "key Ctrl+Q"]
    shutil.rmtree(out_path("home"), ignore_errors=True)
    qc.run(lines)
    qc.run(["dump reopened.json", "key Ctrl+Q"], files=[doc])
    drawn, straight, faired, undone = (load(n + ".json") for n in ("drawn", "straight", "faired", "undone"))
    check(straight["status"] == "" and straight["history"][-1] == "KCurve Straighten Operation",
          "the click with Straighten: status \"%s\", steps %s" % (straight["status"], straight["history"]))
    upper = [c for c in vertices_of(straight) if min(p[1] for p in c) < 240]
    check(len(upper) == 1 and max(abs(p[1] - 100) for p in upper[0]) < 2 and
          min(p[0] for p in upper[0]) < 102 and max(p[0] for p in upper[0]) > 458,
          "the straightened zigzag strays %.1f px from row 100" % max(abs(p[1] - 100) for p in upper[0]))
    red = red_mask(out_path("straight.png"))
    rows, _ = np.nonzero(red[60:220, 120:440])
    check(len(rows) > 1000 and abs(rows.mean() + 60 - 100) < 2 and rows.min() + 60 >= 92 and rows.max() + 60 <= 108,
          "the straight line is drawn in rows %d-%d" % (rows.min() + 60, rows.max() + 60) if len(rows) else
          "no straight line drawn")
    check(faired["status"] == "" and faired["history"][-1] == "KCurve Fair Operation" and
          len(faired["history"]) == len(straight["history"]) + 1,
          "the drag with Fair: status \"%s\", steps %s" % (faired["status"], faired["history"]))
    was = [c for c in vertices_of(drawn) if min(p[1] for p in c) > 240][0]
    now = [c for c in vertices_of(faired) if min(p[1] for p in c) > 240][0]
    # The fitted zigzag's three waves become a smooth run that goes far less up and down.
    check(rise_and_fall(was, 220, 400) > 90 and rise_and_fall(now, 220, 400) < rise_and_fall(was, 220, 400) / 2,
          "the faired stretch rises and falls %.0f px, the zigzag %.0f" % (
              rise_and_fall(now, 220, 400), rise_and_fall(was, 220, 400)))
    check(max(abs(a - b) for a, b in zip(now[0] + now[-1], was[0] + was[-1])) < 0.5,
          "the faired curve's ends moved")
    check(undone["curves"] == drawn["curves"], "undoing both left other curves")
    # The handles: the range line runs from the press, then from the corner the slider went to.
    from PIL import Image
    starts = []
    for name in ("marked.png", "slid.png"):
        # The range line's pure red, apart from the brush's darker red; it
        # begins where the fillet before the slider does.
        a = np.asarray(Image.open(out_path(name)).convert("RGB")).astype(np.int32)
        line = (a[:, :, 0] > 245) & (a[:, :, 1] < 30) & (a[:, :, 2] < 30)
        _, cols = np.nonzero(line[290:390, 100:470])
        check(len(cols) > 100, "%s: no range line drawn" % name)
        starts.append(cols.min() + 100)
    check(starts[0] <= 190 and starts[1] < starts[0] - 15 and starts[1] <= corner[0],
          "the range line starts at column %d, after the slide at %d" % tuple(starts))
    # The begin circle about the corner, radius 30 before the drag and 20 after.
    for name, radius, other in (("slid.png", 30, 20), ("circled.png", 20, 30)):
        column = grey_mask(out_path(name))[:, corner[0] - 3:corner[0] + 4].any(axis=1)
        check(column[corner[1] + radius - 2:corner[1] + radius + 3].any() and
              not column[corner[1] + other - 2:corner[1] + other + 3].any(),
              "%s: no fillet circle of radius %d below the corner" % (name, radius))
    handled, undone2, reopened = load("handled.json"), load("undone2.json"), load("reopened.json")
    check(handled["status"] == "" and handled["history"][-1] == "KCurve Straighten Operation" and
          len(handled["history"]) == len(undone["history"]) + 1,
          "the check mark: status \"%s\", steps %s" % (handled["status"], handled["history"]))
    now = [c for c in vertices_of(handled) if max(p[1] for p in c) > 240][0]
    # From the corner the slider went to, the curve runs straight to the stretch's end.
    (ax, ay) = min(now, key=lambda p: np.hypot(p[0] - corner[0], p[1] - corner[1]))
    (bx, by) = min(now, key=lambda p: np.hypot(p[0] - 430, p[1] - 340))
    stray = max(abs((by - ay) * (x - ax) - (bx - ax) * (y - ay)) / np.hypot(bx - ax, by - ay)
                for x, y in now if ax + 40 <= x <= bx - 40)
    check(stray < 6 and np.hypot(ax - corner[0], ay - corner[1]) < 8,
          "the stretch from the slid start strays %.1f px from straight" % stray)
    was = [c for c in vertices_of(drawn) if max(p[1] for p in c) > 240][0]
    moved = max(min(np.hypot(p[0] - q[0], p[1] - q[1]) for q in was) for p in now if p[0] < 125)
    check(moved < 2, "the zigzag before the stretch moved by %.1f px" % moved)
    red = red_mask(out_path("handled.png"))
    rows, _ = np.nonzero(red[330:390, 250:350])
    check(len(rows) > 0 and rows.max() - rows.min() < 25, "the straightened stretch is not drawn straight")
    check(unordered_lines(reopened["curves"]) == unordered_lines(handled["curves"]),
          "the reopened page's curves differ from those the check mark wrote")
    check(undone2["curves"] == drawn["curves"], "undoing the handles' step left other curves")
    undone = undone2
    both = load("both.json")
    check(both["history"][-1] == "KCurve Straighten Operation" and len(both["history"]) == len(undone["history"]) + 1,
          "Straighten on the two selected curves made the steps %s" % both["history"])
    for curve in vertices_of(both):
        row = 100 if curve[0][1] < 240 else 300
        check(max(abs(p[1] - row) for p in curve) < 2, "a selected zigzag is not straight along row %d" % row)


def case_vector_gradient():
    """With the fill panel's linear mode a drag inside a triangle of curves
    fills it from the brush's colour at the press to white at the release,
    its two points drawn as grips; a drag of the end's grip shortens the
    gradient in the same fill; each one step; saved and reopened, the page
    shows the same gradient."""
    doc = out_path("gradient.ils")
    sides = ["mouse 90 320 145 210 200 100", "mouse 180 100 250 210 320 320", "mouse 330 300 205 300 80 300"]
    lines = VECTOR_PAGE + sides + [
        "answer #0000d0", "click brushColour", "choose fillMode Linear", "key F",
        "mouse 150 260 200 260 250 260", "shot long.png", "dump long.json",
        "mouse 250 260 225 260 200 260", "shot short.png", "dump short.json",
        "click toolPaint", "shot ended.png", "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"]
    qc.run(lines)
    qc.run(["dump reopened.json", "shot reopened.png", "key Ctrl+Q"], files=[doc])
    long_, short, reopened = load("long.json"), load("short.json"), load("reopened.json")
    check(long_["status"] == "" and long_["history"][-1] == "VectorFillContext" and fills_of(long_) == 1,
          "the drag in the triangle: status \"%s\", steps %s" % (long_["status"], long_["history"]))
    check(short["status"] == "" and short["history"][-1] == "VectorFillContext" and fills_of(short) == 1 and
          len(short["history"]) == len(long_["history"]) + 1,
          "the drag of the end's grip: status \"%s\", steps %s, %d fills" % (
              short["status"], short["history"], fills_of(short)))
    check(len(grip_boxes(out_path("long.png"))) == 2 and len(grip_boxes(out_path("short.png"))) == 2,
          "the gradient's points drawn as %d grips" % len(grip_boxes(out_path("long.png"))))
    check(not grip_boxes(out_path("ended.png")), "the grips stay after the tool ends")
    from PIL import Image

    def row(path):
        a = np.asarray(Image.open(path).convert("RGB")).astype(np.int32)
        return a[240]
    for name, end in (("long.png", 250), ("short.png", 200)):
        r = row(out_path(name))
        # Blue at the press, white from the end on, lighter on the way.
        check(r[150, 2] > 150 and r[150, 0] < 60 and r[end + 8].min() > 235 and r[175, 0] < r[end - 8, 0],
              "%s: row 240 is %s at 150, %s at %d" % (name, r[150].tolist(), r[end + 8].tolist(), end + 8))
    check(fills_of(reopened) == 1 and unordered_lines(reopened["curves"]) == unordered_lines(short["curves"]),
          "the reopened page has %d fills" % fills_of(reopened))
    qc.compare_images(out_path("ended.png"), out_path("reopened.png"), "reopened", fuzz="2%", bound=400)
    qc.check_reference(out_path("reopened.png"), "vector_gradient.png")


def guide_mask(path):
    """The pixels of the guide curves' cyan."""
    from PIL import Image
    a = np.asarray(Image.open(path).convert("RGB")).astype(np.int32)
    return (a[:, :, 2] > 150) & (a[:, :, 1] > 100) & (a[:, :, 0] < 110) & (a[:, :, 2] - a[:, :, 0] > 80)


def guide_rows(path, rows=(150, 220)):
    """How many guide pixels lie within 3 rows of each row, across 100-460."""
    mask = guide_mask(path)
    return [int(mask[r - 3:r + 4, 100:460].sum()) for r in rows]


def case_curve_guides():
    """The guide pen draws a guide on each of two vector layers, the red pen
    a painted curve; the guides show as thin cyan lines, never in the
    paint: on every visible layer (Ctrl+Alt+2), on the active layer alone
    (Ctrl+Alt+1), nowhere (Ctrl+Alt+3); the page saved and reopened keeps
    which curve is a guide, and the mode, the user's, holds for it. The
    last guide undone leaves the canvas, redone comes back."""
    doc = out_path("guides.ils")
    lines = VECTOR_PAGE + ["choose brush GuideBrush", "mouse 100 150 280 150 460 150", "choose brush Pen",
                           "mouse 100 300 280 300 460 300", "click addVectorLayer", "choose brush GuideBrush",
                           "mouse 100 220 280 220 460 220", "choose brush Pen",
                           "key Ctrl+Alt+2", "shot all.png", "dump all.json",
                           "key Ctrl+Z", "shot undone.png", "key Ctrl+Shift+Z", "shot redone.png",
                           "key Ctrl+Alt+1", "shot active.png",
                           "key Ctrl+Alt+3", "shot hidden.png", "dump hidden.json",
                           "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"]
    qc.run(lines)
    qc.run(["dump reopened.json", "shot reopened_hidden.png", "key Ctrl+Alt+2", "shot reopened.png",
            "key Ctrl+Q"], files=[doc])
    all_, hidden, reopened = load("all.json"), load("hidden.json"), load("reopened.json")
    check(all_["status"] == "" and all_["history"].count("KCurve Stroke Operation") == 3,
          "three strokes: status \"%s\", steps %s" % (all_["status"], all_["history"]))
    guides = [l for l in all_["curves"].split("\n") if l.split()[:1] == ["guide"]]
    check(len(guides) == 2 and len(curves_of(all_)) == 1,
          "the page holds %d guides and %d painted curves" % (len(guides), len(curves_of(all_))))
    for name, want in (("all.png", (True, True)), ("undone.png", (True, False)), ("redone.png", (True, True)),
                       ("active.png", (False, True)), ("hidden.png", (False, False)),
                       ("reopened_hidden.png", (False, False)), ("reopened.png", (True, True))):
        got = guide_rows(out_path(name))
        check(all((n > 200) == w for n, w in zip(got, want)),
              "%s: %s guide pixels along rows 150 and 220, wanted %s" % (name, got, want))
        # The guide is no paint: the red curve alone is red, and only along row 300.
        red = red_mask(out_path(name))
        rows, _ = np.nonzero(red[:, 100:460])
        check(len(rows) > 300 and abs(rows.mean() - 300) < 2, "%s: the red pen's curve is not along row 300" % name)
    check(not red_mask(out_path("all.png"))[140:230, 100:460].any(), "a guide was painted in the brush's red")
    check(unordered_lines(reopened["curves"]) == unordered_lines(hidden["curves"]),
          "the reopened page's curves differ from the saved ones")


def unordered_lines(text):
    return sorted(text.split("\n"))


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    # The program's runner, with these cases in its table.
    qc.CASES.update(CASES)
    sys.exit(qc.main())
