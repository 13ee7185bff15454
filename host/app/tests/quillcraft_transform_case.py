#!/usr/bin/env python3
"""The transform tool on what is hard to take, as a person meets it: a line
one pixel thin, and a text with a curve on its vector layer. The real
quillcraft on a display, driven by an event script, judged by the pixels of
its canvas, by the pictures it exports and by the documents it saved. The
program's runner and checks are those of quillcraft_case.py.

    quillcraft_transform_case.py --binary B --platform offscreen|xvfb --case NAME
                                 --out DIR --references DIR [--regenerate]
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillcraft_case as qc  # noqa: E402
from quillcraft_case import check, load, out_path, run  # noqa: E402


def ink(name, top=0, bottom=None):
    """The black pixels of a picture (every channel under 100; the tool's
    blue handles are not), between the rows: how many and their box."""
    from PIL import Image
    a = np.asarray(Image.open(out_path(name)).convert("RGB")).astype(np.int32)[top:bottom]
    rows, cols = np.nonzero(a.max(axis=2) < 100)
    if len(cols) == 0:
        return 0, None
    return len(cols), (int(rows.min()) + top, int(rows.max()) + top, int(cols.min()), int(cols.max()))


def exported(name):
    """An exported picture over white, saved beside it for ink()."""
    qc.over_white(out_path(name)).save(out_path("white-" + name))
    return ink("white-" + name)


def moved_by(box, dx, dy):
    return (box[0] + dy, box[1] + dy, box[2] + dx, box[3] + dx)


def near(a, b, slack=1):
    return a is not None and b is not None and all(abs(p - q) <= slack for p, q in zip(a, b))


def transform_and_check(name, before, lines, dx, dy, page_dx, page_dy, top=0, bottom=None, slack=0):
    """Runs the lines (the content drawn, shot as `before`.png and exported
    as `before`.png's page, then the tool's drag and its end), saves the
    page, undoes and redoes the move, and reopens what was saved: the
    content is drawn, exported and saved where the drag took it, as many
    pixels as before; undo shows it where it was, redo where it went."""
    doc = out_path(name + ".ils")
    run(lines + ["shot %s-moved.png" % name, "dump %s-moved.json" % name,
                 "answer %s" % out_path(name + "-moved-page.png"), "key Ctrl+E",
                 "answer %s" % doc, "key Ctrl+Shift+S",
                 "key Ctrl+Z", "shot %s-undone.png" % name, "dump %s-undone.json" % name,
                 "key Ctrl+Shift+Z", "shot %s-redone.png" % name, "key Ctrl+Q"])
    run(["answer %s" % out_path(name + "-reopened-page.png"), "key Ctrl+E", "key Ctrl+Q"], files=[doc])
    count, box = ink(before + ".png", top, bottom)
    check(count > 0, "%s: nothing is drawn before the transform" % name)
    history = load(name + "-moved.json")["history"]
    check(history[-1:] == ["Transform Warp Operation"] and load(name + "-undone.json")["history"] == history[:-1],
          "%s: the move made the steps %s, its undo left %s" % (name, history, load(name + "-undone.json")["history"]))
    for shot, want in (("moved", moved_by(box, dx, dy)), ("undone", box), ("redone", moved_by(box, dx, dy))):
        n, at = ink("%s-%s.png" % (name, shot), top, bottom)
        check(abs(n - count) <= slack and near(at, want),
              "%s: %s, the canvas shows %d black pixels at rows, columns %s; wanted %d at %s" %
              (name, shot, n, at, count, want))
    page_count, page_box = exported(before + "-page.png")
    for picture in ("moved-page", "reopened-page"):
        n, at = exported("%s-%s.png" % (name, picture))
        check(abs(n - page_count) <= slack and near(at, moved_by(page_box, page_dx, page_dy)),
              "%s: the %s picture holds %d black pixels at %s; wanted %d at %s" %
              (name, picture, n, at, page_count, moved_by(page_box, page_dx, page_dy)))


def drag(x, y, dx, dy, steps):
    """A press at (x, y) and `steps` motions of (dx, dy) each."""
    return "mouse %d %d " % (x, y) + " ".join("%d %d" % (x + dx * k, y + dy * k) for k in range(1, steps + 1))


def case_transform_thin_line():
    """A line one pixel thin, drawn with the Solid brush at size 1, pressed
    on under Transform and dragged: level or upright, at 100 % and closer,
    straight down, right or across. Finish leaves it where the tool showed
    it, in the canvas, the exported picture and the saved file, as one
    step that undo takes back and redo gives again."""
    level, upright = "mouse 250 200 412 200", "mouse 300 150 300 312"
    rows = (
        # name, zoom wheel, line, press, motion, motions, page pixels a screen pixel
        ("level_down", [], level, (270, 200), (0, 1), 52, 1.0),
        ("upright_right_closer", ["wheel 300 200 15"], upright, (300, 170), (1, 0), 50, 0.8),
        ("level_across", [], level, (270, 200), (1, 1), 40, 1.0),
    )
    for name, zoom, line, (x, y), (dx, dy), steps, page in rows:
        lines = ["key Ctrl+Shift+N", "window 2", "choose brush Solidbrush", "set brushSize 1", "answer #000000",
                 "click brushColour"] + zoom + [line, "shot %s.png" % name, "answer %s" % out_path(name + "-page.png"),
                                                "key Ctrl+E", "click toolTransform", drag(x, y, dx, dy, steps),
                                                "click finishTool"]
        transform_and_check(name, name, lines, dx * steps, dy * steps, round(dx * steps * page),
                            round(dy * steps * page), bottom=480)


def case_transform_text():
    """The first window: a word typed with the Text tool and a curve drawn
    on its vector layer. Transform shows both as they were; a press on the
    word's first letter and 52 motions down move both; Finish leaves them
    there, in the canvas, the exported picture and the saved file, as one
    step that undo takes back and redo gives again."""
    lines = ["key T", "mouse 200 200 200 200", "key W", "key O", "key R", "key D", "click finishTool",
             "choose brush Pen", "set brushSize 6", "answer #000000", "click brushColour",
             "mouse 150 300 250 300 350 300 450 300", "shot text.png", "dump text.json",
             "answer %s" % out_path("text-page.png"), "key Ctrl+E",
             "click toolTransform", "shot text-running.png", drag(208, 222, 0, 1, 52), "click finishTool"]
    transform_and_check("text", "text", lines, 0, 52, 0, 52, top=130, bottom=590)
    typed = load("text.json")
    check([t["string"] for l in typed["layers"] for t in l.get("texts", [])] == ["word"] and
          [l["strokes"] for l in typed["layers"] if l["kind"] == "vector"] == [1],
          "the word and the curve made the layers %s" % typed["layers"])
    # The tool shows the word and the curve where they are when it starts
    # (its handles hide a few of their pixels).
    count, (r0, r1, c0, c1) = ink("text.png", 130, 590)
    from PIL import Image
    a = np.asarray(Image.open(out_path("text-running.png")).convert("RGB")).astype(np.int32)
    shown = int(np.count_nonzero(a[r0:r1 + 1, c0:c1 + 1].max(axis=2) < 100))
    check(shown >= 0.9 * count, "Transform shows %d of the %d black pixels of the word and the curve" %
          (shown, count))


def black(name):
    """The black pixels of a picture as ink() counts them, as a boolean array."""
    from PIL import Image
    return np.asarray(Image.open(out_path(name)).convert("RGB")).astype(np.int32).max(axis=2) < 100


def box_of(mask):
    rows, cols = np.nonzero(mask)
    if len(cols) == 0:
        return None
    return int(rows.min()), int(rows.max()), int(cols.min()), int(cols.max())


PEN_BLACK = ["choose brush Pen", "set brushSize 6", "answer #000000", "click brushColour"]


def case_transform_flip_under_pivot():
    """A wave and a word on one vector layer; Transform; the small square
    under the pivot (the button that mirrors across the upright through
    the pivot) dragged 30 pixels down; Finish. The wave is mirrored; the
    word is not turned over nor moved down: it reads forward across the
    box the mirror gives it, on the rows it was on. What the tool shows
    after the drag is what Finish draws; the saved file keeps it, and
    undo gives the page back."""
    doc = out_path("flip.ils")
    run(["key T", "mouse 200 200 200 200", "key Shift+H", "key E", "key L", "key L", "key O", "click finishTool"] +
        PEN_BLACK + ["mouse 150 300 175 280 200 300 225 320 250 300 275 280 300 300 325 320 350 300",
                     "shot flip-before.png", "answer %s" % out_path("flip-before-page.png"), "key Ctrl+E",
                     "click toolTransform", "shot flip-running.png", drag(250, 280, 0, 5, 6),
                     "shot flip-dragged.png", "click finishTool", "shot flip-after.png", "dump flip-after.json",
                     "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Z", "shot flip-undone.png", "answer discard",
                     "key Ctrl+Q"])
    run(["dump flip-reopened.json", "answer %s" % out_path("flip-reopened-page.png"), "key Ctrl+E", "key Ctrl+Q"],
        files=[doc])
    from PIL import Image
    running = np.asarray(Image.open(out_path("flip-running.png")).convert("RGB")).astype(np.int32)
    r, g, b = (int(v) for v in running[280, 250])
    check(b > 150 and r < 120, "no handle under the pivot at (250, 280): %s" % ((r, g, b),))
    after = load("flip-after.json")
    texts = [t for l in after["layers"] for t in l.get("texts", [])]
    check(after["history"][-1] == "Transform Warp Operation" and [t["turn"] for t in texts] == [0],
          "after the drag and Finish: steps %s, texts %s" % (after["history"][-3:], texts))
    check([t["turn"] for l in load("flip-reopened.json")["layers"] for t in l.get("texts", [])] == [0],
          "the saved file turns the word: %s" % load("flip-reopened.json")["layers"])
    before, shown, drawn = black("flip-before.png"), black("flip-dragged.png"), black("flip-after.png")
    word, wave = slice(150, 262), slice(262, 345)
    # The word: the same pixels on the same rows, moved along them alone.
    was, now = before[word], drawn[word]
    check(box_of(was) is not None and box_of(now) is not None and box_of(now)[:2] == box_of(was)[:2],
          "the word's rows, columns were %s and are %s" % (box_of(was), box_of(now)))
    dx = box_of(now)[2] - box_of(was)[2]
    check(abs(dx) <= 10 and np.array_equal(np.roll(was, dx, axis=1), now),
          "the word moved %d columns and changed: %d pixels then, %d now" % (dx, was.sum(), now.sum()))
    # The wave: mirrored across an upright near the pivot's column.
    w0, w1 = before[wave], drawn[wave]
    def mirror(c):
        """The wave mirrored across column c / 2."""
        out = np.zeros_like(w0)
        for x in range(w0.shape[1]):
            if 0 <= c - x < w0.shape[1]:
                out[:, x] = w0[:, c - x]
        return out
    best = min(range(480, 520), key=lambda c: np.logical_xor(mirror(c), w1).sum())
    mirrored = mirror(best)
    check(np.logical_xor(mirrored, w1).sum() <= 0.15 * w0.sum(),
          "the wave is not mirrored: %d of %d pixels differ from its mirror about column %.1f" %
          (np.logical_xor(mirrored, w1).sum(), w0.sum(), best / 2.0))
    # What the drag showed is what Finish drew, between the corners of the
    # tool's frame (drawn in black at columns 141 and 358), but where the
    # handles, in blue, lie over it.
    inside = slice(146, 354)
    dragged = np.asarray(Image.open(out_path("flip-dragged.png")).convert("RGB")).astype(np.int32)
    handles = np.logical_and(dragged[:, :, 2] > 150, dragged[:, :, 0] < 150)
    check(not np.logical_and(np.logical_xor(shown, drawn), np.logical_not(handles))[word, inside].any() and
          np.logical_xor(shown[wave, inside], drawn[wave, inside]).sum() <= 0.05 * drawn[wave].sum(),
          "after the drag the word showed %s and Finish drew %s; the wave differs by %d pixels" %
          (box_of(shown[word, inside]), box_of(drawn[word, inside]),
           np.logical_xor(shown[wave, inside], drawn[wave, inside]).sum()))
    check(np.array_equal(black("flip-undone.png"), before), "undo does not give the page back")
    page_count, page_box = exported("flip-before-page.png")
    n, at = exported("flip-reopened-page.png")
    check(abs(n - page_count) <= 0.05 * page_count and at is not None and at[0] == page_box[0],
          "the reopened page holds %d black pixels at %s; before the drag %d at %s" % (n, at, page_count, page_box))


def case_transform_selected_curve_live():
    """Two curves; Select Curves takes the upper one; Transform; a drag
    inside its box with the pen held down: while the pen is down the
    window shows the curve's ink where the drag takes it and none where it
    was, the lower curve as it was; after Finish the window shows the
    same."""
    run(["key Ctrl+Shift+N", "window 2"] + PEN_BLACK + ["set brushSize 8", "click addVectorLayer",
                                                         "mouse 200 150 300 200 400 250", "mouse 200 350 300 350 400 350",
                                                         "key S", "mouse 180 130 300 200 420 270",
                                                         "click toolTransform", "shot live-before.png",
                                                         "penhold 220 240 0.5",
                                                         "penmove " + " ".join("220 %d 0.5" % (240 + 5 * k)
                                                                               for k in range(1, 9)),
                                                         "shot live-mid.png", "penlift 220 280 0.5",
                                                         "click finishTool", "shot live-after.png",
                                                         "answer discard", "key Ctrl+Q"])
    before, mid, after = black("live-before.png"), black("live-mid.png"), black("live-after.png")
    upper, lower = slice(100, 320), slice(320, 400)
    moved = np.zeros_like(before[upper])
    moved[40:] = before[upper][:-40]
    count = before[upper].sum()
    check(count > 500, "the upper curve draws %d black pixels" % count)
    for name, shot in (("while the pen is down", mid), ("after Finish", after)):
        check(np.array_equal(shot[lower], before[lower]), "%s the lower curve changed" % name)
        left = np.logical_and(before[upper], np.logical_not(moved)).sum()
        still = np.logical_and(shot[upper], np.logical_and(before[upper], np.logical_not(moved))).sum()
        there = np.logical_and(shot[upper], moved).sum()
        check(still <= 0.02 * left and there >= 0.9 * count,
              "%s: %d of the %d pixels only its old place held are still black, %d of %d black where it went" %
              (name, still, left, there, count))
    # The outlines the tool draws over the moving curve, in blue, hide some of its ink.
    from PIL import Image
    shown = np.asarray(Image.open(out_path("live-mid.png")).convert("RGB")).astype(np.int32)[upper]
    seen = np.logical_not(np.logical_and(shown[:, :, 2] > 150, shown[:, :, 0] < 150))
    differ = np.logical_and(np.logical_xor(mid[upper], after[upper]), seen).sum()
    check(differ <= 0.05 * count, "Finish draws %d of %d pixels other than the drag showed" % (differ, count))

def typed(text):
    """The keys that type the text into the Text tool's box."""
    keys = []
    for ch in text:
        keys.append("key Return" if ch == "\n" else "key Shift+" + ch if ch.isupper() else "key " + ch.upper())
    return keys


def rgb(name):
    from PIL import Image
    return np.asarray(Image.open(out_path(name)).convert("RGB")).astype(np.int32)


def frame_of(name):
    """The transform frame in a shot of the running tool: its blue sides,
    the longest upright and level runs, as x0, y0, x1, y1."""
    a = rgb(name)
    blue = (a[:, :, 2] > a[:, :, 0] + 40) & (a[:, :, 2] > 150)
    def sides(mask):
        found = []
        for i in range(mask.shape[1]):
            col, best, run = mask[:, i], 0, 0
            for v in col:
                run = run + 1 if v else 0
                best = max(best, run)
            if best >= 40:
                found.append(i)
        return found
    cols, rows = sides(blue), sides(blue.T)
    check(len(cols) >= 2 and len(rows) >= 2, "%s shows no frame: columns %s, rows %s" % (name, cols, rows))
    return cols[0], rows[0], cols[-1], rows[-1]


def handle_pixels(a, b):
    """Where the tool draws over the canvas in a shot `a` of the running
    tool against a shot `b` after it: its handles, lines and rulers, in
    tinted colours (the black text's pixels are neutral greys), grown by
    four pixels, and the dashed guide a ruler draws across the page (a row
    or column that the shot holds a long run of greys more on)."""
    tinted = (np.abs(a[:, :, 0] - a[:, :, 2]) >= 3) | (np.abs(a[:, :, 0] - a[:, :, 1]) >= 3)
    over = tinted.copy()
    for dy in range(-4, 5):
        for dx in range(-4, 5):
            over |= np.roll(np.roll(tinted, dy, axis=0), dx, axis=1)
    extra = (a.max(axis=2) < 250) & (b.max(axis=2) >= 250)
    for y in np.nonzero(extra.sum(axis=1) >= 150)[0]:
        over[max(0, y - 1):y + 2, :] = True
    for x in np.nonzero(extra.sum(axis=0) >= 150)[0]:
        over[:, max(0, x - 1):x + 2] = True
    return over


def text_difference(shown, drawn, pointer=()):
    """The pixels of the black text that a shot of the drag and the shot
    after Finish disagree on, where the tool's handles do not lie over
    them nor near the pointer's points: its dark pixels, and every colour within
    two pixels of them (the red wave, bent with the pixels and drawn
    afresh, is not judged)."""
    a, b = rgb(shown), rgb(drawn)
    a[:125], b[:125], a[598:], b[598:] = 255, 255, 255, 255
    dark_a, dark_b = a.max(axis=2) < 100, b.max(axis=2) < 100
    near = dark_a | dark_b
    for _ in range(2):
        near = near | np.roll(near, 1, 0) | np.roll(near, -1, 0) | np.roll(near, 1, 1) | np.roll(near, -1, 1)
    red = (a[:, :, 0] - a[:, :, 1] > 60) | (b[:, :, 0] - b[:, :, 1] > 60)
    judged = near & ~handle_pixels(a, b) & ~red
    # The handle where it was pressed and where the pointer holds it, and
    # the marks it draws beside it.
    ys, xs = np.mgrid[0:a.shape[0], 0:a.shape[1]]
    for x, y in pointer or ():
        judged &= (xs - x) ** 2 + (ys - y) ** 2 > 18 ** 2
    differ = judged & (np.abs(a - b).max(axis=2) > 0)
    rows, cols = np.nonzero(differ)
    where = (int(rows.min()), int(rows.max()), int(cols.min()), int(cols.max())) if len(rows) else None
    return int(differ.sum()), int(judged.sum()), where


def held_drag(points, name):
    """A press at the first point, held through the rest (shot as
    held-NAME.png), let go at the last (released-NAME.png)."""
    (x, y), rest = points[0], points[1:]
    lines = ["penhold %.1f %.1f 0.5" % (x, y)]
    if rest:
        lines.append("penmove " + " ".join("%.1f %.1f 0.5" % p for p in rest))
    last = points[-1]
    return lines + ["shot held-%s.png" % name, "penlift %.1f %.1f 0.5" % last, "shot released-%s.png" % name]


def line_of(x0, y0, dx, dy, n=8):
    return [(x0 + dx * k / n, y0 + dy * k / n) for k in range(n + 1)]


def arc_of(cx, cy, r, start, turn, n=10):
    """Screen points round (cx, cy) from `start` degrees (0 right, 90 down) by `turn`."""
    return [(cx + r * math.cos(math.radians(start + turn * k / n)), cy + r * math.sin(math.radians(start + turn * k / n)))
            for k in range(n + 1)]


def handle_drags(mode, f):
    """The handles of a mode on the frame (x0, y0, x1, y1), each with its
    drag: name, points, whether it moves the text."""
    x0, y0, x1, y1 = f
    cx, cy = (x0 + x1) / 2.0, (y0 + y1) / 2.0
    corners = [("bottom_left", x0, y1), ("bottom_right", x1, y1), ("top_right", x1, y0), ("top_left", x0, y0)]
    if mode == "Scale":
        return [("corner_" + n, line_of(x, y, 24, 18), True) for n, x, y in corners] + [
            ("axis_right", line_of(cx + 72, cy, 30, 0), True),
            ("axis_up", line_of(cx, cy - 72, 0, -20), True),
            ("both_axes", line_of(cx + 72, cy - 72, -20, 20), True),
            ("arrow_right", line_of(cx + 36, cy, 30, 12), True),
            ("arrow_up", line_of(cx, cy - 36, 12, -25), True),
            ("flip_below", line_of(cx, cy + 29, 0, 30, 6), False),
            ("flip_beside", [(cx - 30, cy), (cx - 30, cy)], False),
            ("turn", arc_of(cx, cy, 91, 90, -25), True),
            ("pivot", line_of(cx, cy, 25, -15), False),
        ]
    if mode == "Distort":
        return [("corner_" + n, line_of(x, y, 24, 18), True) for n, x, y in corners] + [
            ("edge_right", line_of(x1, cy, 20, -10), True),
            ("edge_bottom", line_of(cx, y1, 0, 20), True),
        ]
    return [("side_right", line_of(x1, cy, 30, 0), False), ("side_top", line_of(cx, y0, 0, -20), False),
            ("corner_bottom_left", line_of(x0, y1, 24, 18), True)]


TWO_LINES = ["key T", "mouse 200 200 200 200"] + typed("Two\nLines") + ["click finishTool"]


def fixtures():
    """The two-line text; the same turned by the transform's turn grip a
    fifth of a right angle first (about the pivot its frame shows); the
    text beside a red wave."""
    run(TWO_LINES + ["click toolTransform", "shot fixture-frame.png", "answer discard", "key Ctrl+Q"])
    x0, y0, x1, y1 = frame_of("fixture-frame.png")
    turn = arc_of((x0 + x1) / 2.0, (y0 + y1) / 2.0, 91, 90, 18)
    return {
        "two_lines": TWO_LINES,
        "turned": TWO_LINES + ["click toolTransform", "mouse " + " ".join("%.1f %.1f" % p for p in turn),
                               "click finishTool"],
        "wave": TWO_LINES + ["choose brush Pen", "set brushSize 6", "answer #d00000", "click brushColour",
                             "mouse " + " ".join("%d %d" % (360 + 12 * k, 240 + (20 if k % 2 else -20))
                                                 for k in range(9))],
    }


def case_transform_text_held():
    """A two-line text, the same text turned, and the text beside a red
    wave on its vector layer; Transform in each warp mode; every handle of
    the mode pressed and dragged with the button held, then let go, then
    Finish, then undone: what the canvas shows of the text while held and
    once let go is, pixel for pixel, what it shows after Finish (where the
    tool's handles lie over it nothing is judged); the pivot's drag leaves
    the text as it was."""
    failures = []
    for fixture, lines in fixtures().items():
        for mode in ("Scale", "Distort", "Curve Edit"):
            tag = "%s-%s" % (fixture, mode.replace(" ", "_"))
            start = lines + ["choose warpMode %s" % mode, "shot %s-before.png" % tag, "click toolTransform",
                             "shot %s-running.png" % tag, "answer discard", "key Ctrl+Q"]
            run(start)
            frame = frame_of("%s-running.png" % tag)
            script = lines + ["choose warpMode %s" % mode]
            drags = handle_drags(mode, frame)
            for name, points, _ in drags:
                n = "%s-%s" % (tag, name)
                script += ["click toolTransform"] + held_drag(points, n) + [
                    "click finishTool", "shot after-%s.png" % n, "key Ctrl+Z"]
            run(script + ["answer discard", "key Ctrl+Q"])
            before = "%s-before.png" % tag
            for name, points, moves in drags:
                n = "%s-%s" % (tag, name)
                # A flip button acts when it is let go.
                for shot in ("released",) if name.startswith("flip") else ("held", "released"):
                    count, judged, where = text_difference("%s-%s.png" % (shot, n), "after-%s.png" % n,
                                                             (points[0], points[-1]))
                    if count or judged < 200:
                        failures.append("%s %s: %d of %d pixels of the text differ from Finish's at rows, "
                                        "columns %s" % (n, shot, count, judged, where))
                count, _, where = text_difference(before, "after-%s.png" % n)
                if moves and not count:
                    failures.append("%s: Finish left the text where it was" % n)
                if name == "pivot" and count:
                    failures.append("%s: Finish moved %d pixels of the text at %s" % (n, count, where))
    check(not failures, "; ".join(failures))


def fitted_page(png, colour):
    """A 4096 x 4096 picture of one colour, opened fitted on a 1920 x 1080
    screen (about a quarter of its size): the canvas's size and where the
    page lies on it, as (left, top, side)."""
    from PIL import Image
    qc.SCREEN = "1920x1080x24"
    Image.new("RGB", (4096, 4096), colour).save(png)
    run(["dump fitted.json", "key Ctrl+Q"], files=[png])
    fitted = load("fitted.json")
    check(fitted["zoom"] in ("24 %", "25 %"), "the picture opened at %s, not fitted at a quarter" % fitted["zoom"])
    width, height = fitted["layout"]["canvas"][2:]
    side = min(width, height)
    return width, height, ((width - side) // 2, (height - side) // 2, side)


def across(page, row, width=260, colour="#ff8080"):
    """A Pen stroke of the width and colour across the fitted page at the
    page's row (0 to 1 from its top)."""
    left, top, side = page
    y = top + row * side
    return ["choose brush Pen", "set brushSize %d" % width, "set brushOpacity 100", "answer %s" % colour,
            "click brushColour",
            "mouse " + " ".join("%d %d" % (x, y) for x in range(left + 10, left + side - 9, 40))]


def held_and_finished(name, lines, files, press, motion=(3, 1), motions=50, handles=None):
    """The lines, then a press at the point held through the motions: the
    canvas shot held, again with the hand at rest, and after the release
    and Finish. How many canvas pixels of the held frame lie more than 16
    levels off the finished one (but where handles(shape) says the tool's
    handles are), how many of them with all their neighbours, how many
    white where the finished frame is not, and whether the frame at rest
    is no further from the finished one than the held one."""
    from PIL import Image
    x, y = press
    dx, dy = motion
    run(lines + ["penhold %d %d 0.5" % (x, y),
                 "penmove " + " ".join("%d %d 0.5" % (x + dx * k, y + dy * k) for k in range(1, motions + 1)),
                 "shot %s-held.png" % name, "redraw", "shot %s-rest.png" % name,
                 "penlift %d %d 0.5" % (x + dx * motions, y + dy * motions), "click finishTool",
                 "shot %s-finished.png" % name, "dump %s.json" % name, "answer discard", "key Ctrl+Q"], files=files)
    shots = [np.asarray(Image.open(out_path("%s-%s.png" % (name, s))).convert("RGB")).astype(np.int32)
             for s in ("held", "rest", "finished")]
    held, rest, finished = shots
    apart = np.abs(held - finished).max(axis=2) > 16
    if handles:
        apart &= ~handles(apart.shape)
    white = apart & (held.min(axis=2) >= 250) & (finished.min(axis=2) < 250)
    # Apart with all eight neighbours: not a thin line (a stroke's edge,
    # the frame Distort draws while its grip is held).
    thick = apart[1:-1, 1:-1].copy()
    for j in (0, 1, 2):
        for i in (0, 1, 2):
            thick &= apart[j:j + apart.shape[0] - 2, i:i + apart.shape[1] - 2]
    # At rest the frame may sharpen towards the finished page, never part
    # further from it: as many pixels with all their neighbours apart at
    # most, and a few more along the frame's thin lines.
    rest_apart = np.abs(rest - finished).max(axis=2) > 16
    if handles:
        rest_apart &= ~handles(rest_apart.shape)
    rest_thick = rest_apart[1:-1, 1:-1].copy()
    for j in (0, 1, 2):
        for i in (0, 1, 2):
            rest_thick &= rest_apart[j:j + rest_apart.shape[0] - 2, i:i + rest_apart.shape[1] - 2]
    no_further = (int(rest_thick.sum()) <= int(thick.sum()) and
                  int(rest_apart.sum()) <= int(apart.sum()) + int(apart.sum()) // 100 + 8)
    return (int(apart.sum()), int(thick.sum()), int(white.sum()), no_further, held.shape[0] * held.shape[1])


def case_transform_held_page():
    """A held transform drag zoomed out shows the page: a flat green picture
    (4096 x 4096) opened fitted at a quarter, a layer added with one wide
    pink stroke across it, and on a page of 19 painted layers over the
    picture, its top layer on its own and within a folder. Transform, a
    press on the stroke (on Distort's corner grip for a distortion), 50
    motions of (3, 1) pixels, the button held: the held frame is the
    finished page but at the strokes' edges and the frame's lines, no white
    shows where the layer uncovers the picture, and the frame at rest is
    no further from the finished page than the held one."""
    png = out_path("green.png")
    width, height, page = fitted_page(png, (40, 200, 60))
    left, top, side = page
    on_stroke = (left + side // 4, top + side // 2)
    flat = ["click addLayer"] + across(page, 0.5)
    painted = []
    for i in range(19):
        painted += ["click addLayer"]
        for k, row in enumerate((0.1, 0.45, 0.8)):
            painted += across(page, row + 0.04 * (i % 5) + 0.01 * k,
                              colour="#%02x%02x%02x" % (40 + 10 * i, 200 - 8 * i, 90 + 7 * k))
    painted += across(page, 0.5)
    folder = ["click newFolder", "click layers Layer 19", "click intoFolder", "click layers Layer 19"]
    # Distort's grip at the box's upper left corner, a white diamond on
    # the grey beside the page (the strokes' ends reach past its edges),
    # found where the tool shows it, as a person finds it.
    from PIL import Image
    run(painted + ["click toolTransform", "choose warpMode Distort", "shot grips.png", "answer discard",
                   "key Ctrl+Q"], files=[png])
    grey = np.asarray(Image.open(out_path("grips.png")).convert("RGB")).astype(np.int32)[:, :left]
    rows, cols = np.nonzero(grey.min(axis=2) > 230)
    check(len(cols) > 4 and cols.max() - cols.min() < 12, "no grip of Distort's beside the page's upper left")
    corner = (0, 0, float(cols.mean()), float(rows.mean()))
    rows = (("flat", flat, "Scale", on_stroke), ("painted", painted, "Scale", on_stroke),
            ("painted_distort", painted, "Distort", (int(corner[2]), int(corner[3]))),
            ("painted_folder", painted + folder, "Scale", on_stroke))
    for name, lines, mode, press in rows:
        lines = lines + ["click toolTransform", "choose warpMode %s" % mode]
        apart, thick, white, still, pixels = held_and_finished(name, lines, [png], press)
        with open(out_path(name + "-figures.txt"), "w") as f:
            f.write("apart %d thick %d white %d still %s of %d\n" % (apart, thick, white, still, pixels))
        done = load(name + ".json")
        check(done["history"][-1:] == ["Transform Warp Operation"], "%s: the drag made the steps %s" %
              (name, done["history"]))
        check(name != "painted_folder" or
              [l["folder"] for l in done["layers"] if l["name"] == "Layer 19"] == ["Folder 1"],
              "the top layer is not in the folder: %s" % done["layers"][:3])
        # The strokes' edges may lie a level apart, and Distort's frame
        # shows while its grip is held: thin lines, a few of the page's
        # sides long, and the grips' diamonds.
        edges = 8 * side
        check(white == 0 and apart <= edges and thick <= 200,
              "%s: the held frame differs from the finished page on %d of %d canvas pixels by more than 16 "
              "levels (%d at most), %d of them with every neighbour (200 at most), %d white" %
              (name, apart, pixels, edges, thick, white))
        check(still, "%s: the frame at rest parts further from the finished page than the held one" % name)


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    # The program's runner, with these cases in its table.
    qc.CASES.update(CASES)
    sys.exit(qc.main())
