#!/usr/bin/env python3
"""The transform tool on what is hard to take, as a person meets it: a line
one pixel thin, and a text with a curve on its vector layer. The real
quillcraft on a display, driven by an event script, judged by the pixels of
its canvas, by the pictures it exports and by the documents it saved. The
program's runner and checks are those of quillcraft_case.py.

    quillcraft_transform_case.py --binary B --platform offscreen|xvfb --case NAME
                                 --out DIR --references DIR [--regenerate]
"""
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

CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    # The program's runner, with these cases in its table.
    qc.CASES.update(CASES)
    sys.exit(qc.main())
