#!/usr/bin/env python3
"""Cut, Copy and Paste of selected curves in the desktop program, as a
person meets them: two red curves on a vector layer, one selected with
Select Curves (S) and a band, then the Edit menu's keys; and Paste of
selected pixels, or of nothing. Judged by the
window's pixels, the page's dump and the document it saved. The program's
runner and checks are those of quillcraft_case.py.

    quillcraft_curveclip_case.py --binary B --platform offscreen|xvfb --case NAME
                                 --out DIR --references DIR [--regenerate]
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillcraft_case as qc  # noqa: E402
from quillcraft_case import check, load, out_path, run  # noqa: E402

# A red pen of size 8 on a new page with a vector layer on top, two
# level curves across it (rows 200 and 300), the upper one selected.
TWO_CURVES = ["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 8", "answer #d00000",
              "click brushColour", "click addVectorLayer", "mouse 200 200 300 200 400 200",
              "mouse 200 300 300 300 400 300", "key S", "mouse 180 180 300 210 420 240"]


def clip_run(lines, files=()):
    """Runs the program with a temporary folder of the case's own: the
    clipboard lives there, and cases running side by side must not share it."""
    env = qc.environment()
    env["TMPDIR"] = out_path("tmp")
    os.makedirs(env["TMPDIR"], mode=0o700, exist_ok=True)
    return run(lines, files=files, env=env)


def red(name):
    return qc.red_mask(out_path(name))


def strokes(d):
    return [l["strokes"] for l in d["layers"] if l["kind"] == "vector"]


def red_rows(name, x0, x1):
    """The rows holding red pixels between two columns of the window."""
    return set(np.nonzero(red(name)[:, x0:x1].any(axis=1))[0].tolist())


def case_copy_paste_curves():
    """Ctrl+C with one of two curves selected, then Ctrl+V: the page holds
    three curves, the window shows the new one beside the copied one, and
    the paste is one step that undo takes back; the saved page holds all
    three."""
    doc = out_path("copied.ils")
    clip_run(TWO_CURVES + ["screen before.png", "key Ctrl+C", "dump copied.json", "key Ctrl+V", "dump pasted.json",
                      "screen pasted.png", "key Ctrl+Z", "dump undone.json", "screen undone.png",
                      "key Ctrl+Shift+Z", "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"])
    clip_run(["dump reopened.json", "key Ctrl+Q"], files=[doc])
    copied, pasted, undone, reopened = (load(n + ".json") for n in ("copied", "pasted", "undone", "reopened"))
    check(copied["status"] == "" and strokes(copied) == [2],
          "Copy: status \"%s\", curves %s" % (copied["status"], strokes(copied)))
    check(strokes(pasted) == [3] and strokes(undone) == [2] and strokes(reopened) == [3],
          "curves after Paste %s, its undo %s, in the saved page %s" %
          (strokes(pasted), strokes(undone), strokes(reopened)))
    check(pasted["history"][-1] == "Paste Layer Operation" and len(pasted["history"]) == len(copied["history"]) + 1
          and undone["history"] == copied["history"], "the steps %s, then %s" % (pasted["history"], undone["history"]))
    # The new curve shows 20 off the copied one, past both curves' ends.
    new = red_rows("pasted.png", 410, 421) - red_rows("before.png", 410, 421)
    check(len(new) >= 3 and all(abs(abs(r - 200) - 20) <= 8 for r in new),
          "the paste showed red in columns 410-420 at rows %s" % sorted(new))
    check(not (red_rows("undone.png", 410, 421) - red_rows("before.png", 410, 421)),
          "the undone paste still shows")


def case_cut_paste_curves():
    """Ctrl+X with one of two curves selected takes it away, one step; Ctrl+V
    brings it back, one step; the saved page holds both."""
    doc = out_path("cut.ils")
    clip_run(TWO_CURVES + ["screen before.png", "key Ctrl+X", "dump cut.json", "screen cut.png", "key Ctrl+V",
                      "dump pasted.json", "screen pasted.png", "key Ctrl+Z", "key Ctrl+Z", "dump undone.json",
                      "key Ctrl+Shift+Z", "key Ctrl+Shift+Z", "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"])
    clip_run(["dump reopened.json", "key Ctrl+Q"], files=[doc])
    cut, pasted, undone, reopened = (load(n + ".json") for n in ("cut", "pasted", "undone", "reopened"))
    check(cut["status"] == "" and strokes(cut) == [1] and strokes(pasted) == [2] and strokes(undone) == [2] and
          strokes(reopened) == [2], "curves after Cut %s, Paste %s, both undone %s, in the saved page %s" %
          (strokes(cut), strokes(pasted), strokes(undone), strokes(reopened)))
    check(len(pasted["history"]) == len(cut["history"]) + 1 == len(undone["history"]) + 2 and
          pasted["history"][-1] == "Paste Layer Operation", "the steps %s" % pasted["history"])
    check(red("before.png")[195:206, 250:351].sum() > 300 and red("cut.png")[185:216, 250:351].sum() == 0 and
          red("cut.png")[295:306, 250:351].sum() > 300, "Cut did not take the upper curve alone away")
    back = red_rows("pasted.png", 250, 351) & set(range(170, 231))
    check(len(back) >= 3 and all(abs(abs(r - 200) - 20) <= 8 for r in back),
          "the pasted curve shows at rows %s" % sorted(back))


def case_paste_selects():
    """Copy keeps the curve selection and its grips; Paste selects the curves
    it adds, grips around them, so that a drag moves them and Delete takes
    them, each one step; Select Curves chosen again shows them selected.
    Pasted while the pen runs, the new curves come selected all the same."""
    from quillcraft_curves_case import vertices_of
    clip_run(TWO_CURVES + ["shot selected.png", "key Ctrl+C", "shot copied.png", "dump copied.json", "key Ctrl+V",
                           "shot pasted.png", "dump pasted.json", "mouse 300 220 300 250 300 280",
                           "dump dragged.json", "key Delete", "dump deleted.json", "answer discard", "key Ctrl+Q"])
    copied, pasted, dragged, deleted = (load(n + ".json") for n in ("copied", "pasted", "dragged", "deleted"))

    def grips(name):
        return sorted((x0, y0) for x0, y0, _, _ in qc.blobs(grip_mask(out_path(name))))
    selected = grips("selected.png")
    check(len(selected) == 3 and grips("copied.png") == selected and copied["tool"] == "select",
          "grips %s with the band, %s after Copy (tool %s)" % (selected, grips("copied.png"), copied["tool"]))
    # The new curve lies 20 on, (+20, +20) on the screen: so do its grips.
    check(grips("pasted.png") == [(x + 20, y + 20) for x, y in selected] and pasted["tool"] == "select",
          "grips %s after Paste, %s before" % (grips("pasted.png"), selected))
    before, after = vertices_of(pasted), vertices_of(dragged)
    moved = [(a, b) for a, b in zip(before, after) if a != b]
    check(strokes(dragged) == [3] and len(moved) == 1 and
          all(abs(q[1] - p[1] - 60) < 1 and abs(q[0] - p[0]) < 1 for p, q in zip(*moved[0])) and
          abs(moved[0][0][0][1] - 220) < 2 and dragged["history"][-1] == "Vector Select Operation",
          "the drag on the pasted curve moved %s, steps %s" % (moved, dragged["history"][-2:]))
    check(strokes(deleted) == [2] and sorted(vertices_of(deleted)) == sorted(vertices_of(copied)),
          "Delete after the drag left %s curves, not the two copied from" % strokes(deleted))
    # The pen running at Paste; then Select Curves again.
    clip_run(TWO_CURVES + ["key Ctrl+C", "click toolPaint", "shot pen.png", "key Ctrl+V", "shot pasted2.png",
                           "dump pasted2.json", "click toolPaint", "key S", "shot again.png", "answer discard",
                           "key Ctrl+Q"])
    check(not grips("pen.png") and grips("pasted2.png") == [(x + 20, y + 20) for x, y in selected] and
          load("pasted2.json")["tool"] == "select" and grips("again.png") == grips("pasted2.png"),
          "with the pen running: grips %s after Paste (tool %s), %s with Select Curves again" %
          (grips("pasted2.png"), load("pasted2.json")["tool"], grips("again.png")))


def green_levels(path, box):
    """The green levels of a picture within a box (x0, y0, x1, y1)."""
    from PIL import Image
    x0, y0, x1, y1 = box
    return np.asarray(Image.open(path).convert("RGB")).astype(np.int32)[y0:y1, x0:x1, 1]


def case_curve_undo_weight():
    """A red curve pasted, deleted and brought back by Ctrl+Z, and the
    delete redone and undone again, is drawn as it was pasted: one layer of
    ink, on the canvas and in the PNG export alike; so is a curve drawn,
    deleted and undone."""
    pasted_png, back_png, again_png = out_path("pasted.png"), out_path("back.png"), out_path("again.png")
    drawn_png, undone_png = out_path("drawn.png"), out_path("undone.png")
    # The paste lands 20 pixels right of and below the copied curve.
    band, pasted_band = "mouse 180 180 300 210 420 240", "mouse 200 205 320 230 440 255"
    page = ["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 8", "answer #d00000",
            "click brushColour", "click addVectorLayer", "mouse 200 200 300 200 400 200"]
    clip_run(page + ["key S", band, "key Ctrl+C", "key Delete", "key Ctrl+V", "click toolPaint",
                     "screen pasted_screen.png", "answer %s" % pasted_png, "key Ctrl+E",
                     "key S", pasted_band, "key Delete", "key Ctrl+Z", "click toolPaint", "screen back_screen.png",
                     "answer %s" % back_png, "key Ctrl+E",
                     "key Ctrl+Shift+Z", "key Ctrl+Z", "screen again_screen.png", "answer %s" % again_png,
                     "key Ctrl+E", "answer discard", "key Ctrl+Q"])
    clip_run(page + ["click toolPaint", "screen drawn_screen.png", "answer %s" % drawn_png, "key Ctrl+E",
                     "key S", band, "key Delete", "key Ctrl+Z", "click toolPaint", "screen undone_screen.png",
                     "answer %s" % undone_png, "key Ctrl+E", "answer discard", "key Ctrl+Q"])
    box = (260, 205, 381, 236)
    for first, others in (("pasted_screen.png", ("back_screen.png", "again_screen.png")),
                          ("drawn_screen.png", ("undone_screen.png",))):
        ink = green_levels(out_path(first), box if first.startswith("pasted") else (240, 185, 361, 216))
        check((ink < 100).sum() > 200, "%s: no curve where it was drawn" % first)
        for name in others:
            got = green_levels(out_path(name), box if first.startswith("pasted") else (240, 185, 361, 216))
            check(np.abs(got - ink).max() <= 1, "%s: the curve's green reads %d at its darkest, %d before" %
                  (name, got.min(), ink.min()))
    for first, others in ((pasted_png, (back_png, again_png)), (drawn_png, (undone_png,))):
        ink = green_levels(first, (0, 0, 10000, 10000))
        for path in others:
            got = green_levels(path, (0, 0, 10000, 10000))
            check(got.shape == ink.shape and np.abs(got - ink).max() <= 1,
                  "%s: the exported curve's green reads %d at its darkest, %d before" %
                  (os.path.basename(path), got.min(), ink.min()))


def case_paste_pixels_layer():
    """Paste with nothing copied leaves the page as it is and says the
    clipboard holds nothing; Paste of selected pixels adds a layer with a
    name of its own, the active one, highlighted in the Layers panel, each
    paste one step; Add then names its layer past them."""
    band = "mouse " + " ".join("%d 240" % x for x in range(60, 581, 20))
    clip_run(["key Ctrl+Shift+N", "window 2", "key Ctrl+V", "dump nothing.json", "choose brush Pen",
              "set brushSize 30", band, "click toolSelectRectangle", "mouse 250 200 300 240 350 280",
              "key Ctrl+C", "dump copied.json", "key Ctrl+V", "dump pasted.json", "key Ctrl+V", "dump again.json",
              "key Ctrl+Z", "dump undone.json", "click addLayer", "dump added.json", "answer discard", "key Ctrl+Q"])
    nothing, copied, pasted, again, undone, added = (
        load(n + ".json") for n in ("nothing", "copied", "pasted", "again", "undone", "added"))
    check(nothing["status"] == "the clipboard holds nothing to paste" and nothing["history"] == [] and
          [l["name"] for l in nothing["layers"]] == ["Layer 1"],
          "Paste with nothing copied: status \"%s\", steps %s" % (nothing["status"], nothing["history"]))

    def shown(d):
        names = [l["name"] for l in d["layers"]]
        active = [l["name"] for l in d["layers"] if l["active"]]
        return names, active, d["layerList"]["rows"], d["layerList"]["highlighted"]
    table = ((pasted, ["Layer 2", "Layer 1"], "Layer 2"), (again, ["Layer 3", "Layer 2", "Layer 1"], "Layer 3"),
             (undone, ["Layer 2", "Layer 1"], "Layer 2"), (added, ["Layer 3", "Layer 2", "Layer 1"], "Layer 3"))
    for d, names, active in table:
        check(shown(d) == (names, [active], names, active),
              "the layers (names, active, the panel's rows, highlighted) are %s, wanted %s with %s active" %
              (shown(d), names, active))
    check(pasted["history"] == copied["history"] + ["Paste Layer Operation"] and
          again["history"] == pasted["history"] + ["Paste Layer Operation"] and undone["history"] == pasted["history"],
          "the steps %s, then %s" % (pasted["history"], again["history"]))


def grip_mask(path):
    """The grips' blue in a screenshot."""
    from PIL import Image
    a = np.asarray(Image.open(path).convert("RGB")).astype(np.int32)
    return (abs(a[:, :, 0] - 70) < 12) & (abs(a[:, :, 1] - 110) < 12) & (abs(a[:, :, 2] - 205) < 12)


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    # The program's runner, with these cases in its table.
    qc.CASES.update(CASES)
    sys.exit(qc.main())
