#!/usr/bin/env python3
"""What the canvas of the desktop program shows while a person works, as
they meet it: the real quillcraft on a display, driven by an event script,
judged by the pixels of its canvas and by the document it saved. The
program's runner, pictures and checks are those of quillcraft_case.py.

    quillcraft_canvas_case.py --binary B --platform offscreen|xvfb --case NAME
                              --out DIR --references DIR [--regenerate]
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillcraft_case as qc  # noqa: E402
from quillcraft_case import check, load, out_path, run  # noqa: E402


def rgb(name):
    from PIL import Image
    return np.asarray(Image.open(out_path(name)).convert("RGB")).astype(np.int32)


def red(name):
    return qc.red_mask(out_path(name))


def differ(a, b):
    """How many pixels of the page (640 by 480 at the top left) two shots differ in."""
    return int(np.count_nonzero(np.any(rgb(a)[:480, :640] != rgb(b)[:480, :640], axis=2)))


# A red pen of size 8 on a new page with a vector layer on top.
VECTOR_PAGE = ["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 8", "answer #d00000",
               "click brushColour", "click addVectorLayer"]


def held(points, pressure=0.8):
    return "penhold " + " ".join("%d %d %.2f" % (x, y, pressure) for x, y in points)


def case_vector_pen_ink():
    """The pen on a vector layer shows its stroke in the brush's colour while
    it moves, along the path it takes; at the release the fitted curve takes
    its place (the canvas then shows what drawing the whole page gives) and
    the stroke is one step."""
    first = [(60 + 12 * i, 200 + (i % 5) * 3) for i in range(15)]
    more = first + [(240 + 12 * i, 212 - 4 * i) for i in range(1, 16)]
    run(VECTOR_PAGE + ["shot before.png", held(first), "shot half.png", held(more), "shot held.png",
                       "penlift 420 150 0.8", "shot lifted.png", "redraw", "shot whole.png", "dump done.json",
                       "answer discard", "key Ctrl+Q"])
    check(not red("before.png").any(), "the new page shows red before the stroke")
    for name, last in (("half.png", first[-1][0]), ("held.png", more[-1][0])):
        rows, cols = np.nonzero(red(name))
        check(len(cols) > 400 and cols.min() <= 66 and cols.max() >= last - 4 and cols.max() <= last + 12,
              "while the pen moves to column %d the canvas shows %d red pixels, columns %s" %
              (last, len(cols), (cols.min(), cols.max()) if len(cols) else None))
    # The ink lies on the path: at column 400 near row 160.
    rows = np.nonzero(red("held.png")[:, 400])[0]
    check(len(rows) and abs(rows.mean() - 159) < 6, "the ink at column 400 lies at rows %s" % rows)
    check(differ("lifted.png", "whole.png") == 0,
          "after the release the canvas differs from the page in %d pixels" % differ("lifted.png", "whole.png"))
    rows, cols = np.nonzero(red("lifted.png"))
    check(len(cols) > 400 and cols.max() >= 410, "the fitted curve shows %d red pixels" % len(cols))
    done = load("done.json")
    check(done["history"] == ["New Layer", "KCurve Stroke Operation"], "the stroke made the steps %s" % done["history"])


def as_drawn(name):
    """Script lines: the canvas as the screen shows it, then drawn anew."""
    return ["screen %s-screen.png" % name, "shot %s.png" % name]


def check_drawn(name, what):
    """What the screen showed is what drawing the canvas anew gives."""
    n = differ(name + "-screen.png", name + ".png")
    check(n == 0, "after %s the screen showed %d stale pixels (%s-screen.png against %s.png)" % (what, n, name, name))


def guide_pixels(name):
    """Pixels of the guide curves' cyan along row 150."""
    a = rgb(name)[140:161, 100:460]
    return int(np.count_nonzero((a[:, :, 2] > 150) & (a[:, :, 1] > 120) & (a[:, :, 0] < 120)))


def case_canvas_follows_commands():
    """A change made from a panel, a menu or a key shows on the screen at
    once, with no pointer over the canvas: the guide curves' display, a tool
    started from its button (its handles drawn), its warp mode chosen, its
    Finish (its handles gone)."""
    stroke = "mouse " + " ".join("%d %d" % (120 + 10 * i, 300 + (i % 3)) for i in range(31))
    run(VECTOR_PAGE + ["choose brush GuideBrush", "mouse 100 150 280 150 460 150", "choose brush Pen",
                       "key Ctrl+Alt+2"] + as_drawn("guides-all") + ["key Ctrl+Alt+3"] + as_drawn("guides-hidden") +
        ["key Ctrl+Alt+2"] + as_drawn("guides-again") +
        ["click layers Layer 1", stroke] + as_drawn("painted") +
        ["click toolTransform"] + as_drawn("transform") +
        ["choose warpMode Distort"] + as_drawn("distort") +
        ["choose warpMode Scale"] + as_drawn("scale") +
        ["click finishTool"] + as_drawn("finished") + ["click toolTransform", "click cancelTool"] +
        as_drawn("cancelled") + ["dump done.json", "answer discard", "key Ctrl+Q"])
    steps = (("guides-all", "Ctrl+Alt+2"), ("guides-hidden", "Ctrl+Alt+3"), ("guides-again", "Ctrl+Alt+2 again"),
             ("transform", "Transform from its button"), ("distort", "the warp mode Distort"),
             ("scale", "the warp mode Scale"), ("finished", "Finish from the Tools panel"),
             ("cancelled", "Cancel from the Tools panel"))
    for name, what in steps:
        check_drawn(name, what)
    check(guide_pixels("guides-all.png") > 200 and guide_pixels("guides-hidden.png") == 0 and
          guide_pixels("guides-again.png") > 200, "the guide shows %d, %d, %d pixels" %
          tuple(guide_pixels(n + ".png") for n in ("guides-all", "guides-hidden", "guides-again")))
    # The handles make the canvas differ from the painted page, and go with Finish.
    check(differ("painted.png", "transform.png") > 50, "Transform drew no handles")
    check(differ("transform.png", "distort.png") > 20, "the warp mode Distort drew the same handles as Scale")
    for name in ("finished", "cancelled"):
        check(differ("painted.png", name + ".png") == 0,
              "%s left %d pixels of handles" % (name, differ("painted.png", name + ".png")))


def outline(name):
    """Pixels of the selection's outline in a shot: pure black or white,
    over the mid-grey page and the darker grey around it."""
    a = rgb(name)
    return np.all(a == 0, axis=2) | np.all(a == 255, axis=2)


# A new page filled with mid grey, so that the outline stands out.
GREY_PAGE = ["key Ctrl+Shift+N", "window 2", "answer #808080", "click brushColour", "click toolFill",
             "mouse 320 240 320 240", "click finishTool"]


def check_box_outline(name, x0, y0, x1, y1, jog=False):
    """The outline of a selected box: along its four sides, one pixel wide,
    nothing inside or away from it. A lasso's smoothed edge may step by a
    pixel on its way: there the outline turns across it."""
    line = outline(name)
    for what, side in (("top", line[y0 - 1:y0 + 2, x0 + 5:x1 - 5]), ("bottom", line[y1 - 1:y1 + 2, x0 + 5:x1 - 5]),
                       ("left", line[y0 + 5:y1 - 5, x0 - 1:x0 + 2].T), ("right", line[y0 + 5:y1 - 5, x1 - 1:x1 + 2].T)):
        # Each pixel along the side has its one pixel of outline across it.
        across = side.sum(axis=0)
        wide = np.all(across >= 1) and np.all(across <= 2) and np.sum(across == 2) <= 2 if jog else np.all(across == 1)
        check(wide, "%s: the %s side's outline is %s pixels wide" % (name, what, sorted(set(across))))
    inside, all_ = line[y0 + 3:y1 - 2, x0 + 3:x1 - 2].sum(), line.sum()
    check(inside == 0, "%s: %d outline pixels inside the selection" % (name, inside))
    near = line[y0 - 1:y1 + 2, x0 - 1:x1 + 2].sum()
    check(all_ == near, "%s: %d outline pixels away from the selection" % (name, all_ - near))


def case_selection_outline():
    """A rectangle, an ellipse and a lasso selection each show their outline
    on the canvas at once, one screen pixel wide, along the selection's
    edge; undo gives each step's outline back, and none once nothing is
    selected; zoomed in, the outline stays one screen pixel wide."""
    run(GREY_PAGE + ["shot grey.png", "click toolSelectRectangle", "mouse 100 100 200 150 300 200", "screen rect.png",
                     "click toolSelectEllipse", "mouse 420 240 460 280 520 300", "screen ellipse.png",
                     "click toolLasso", "mouse 100 300 200 300 200 400 100 400 100 300", "screen lasso.png",
                     "key Ctrl+Z", "screen undone.png", "key Ctrl+Z", "key Ctrl+Z", "screen none.png",
                     "key Ctrl+Shift+Z", "wheel 200 150 120", "screen zoomed.png", "dump done.json",
                     "answer discard", "key Ctrl+Q"])
    check(not outline("grey.png")[:480, :640].any(), "the grey page shows outline pixels before any selection")
    check_box_outline("rect.png", 100, 100, 300, 200)
    check_box_outline("lasso.png", 100, 300, 200, 400, jog=True)
    # The ellipse: every outline pixel near its edge, around the whole of it.
    rows, cols = np.nonzero(outline("ellipse.png"))
    r = np.hypot((cols + 0.5 - 420) / 100.0, (rows + 0.5 - 240) / 60.0)
    check(len(r) > 400 and np.all(np.abs(r - 1) < 0.04), "the ellipse's outline has %d pixels, %d off its edge" %
          (len(r), int(np.sum(np.abs(r - 1) >= 0.04))))
    check(cols.min() <= 321 and cols.max() >= 519 and rows.min() <= 181 and rows.max() >= 299,
          "the ellipse's outline spans columns %d-%d, rows %d-%d" % (cols.min(), cols.max(), rows.min(), rows.max()))
    n = differ("ellipse.png", "undone.png")
    check(n == 0, "undoing the lasso left %d pixels unlike the ellipse's outline" % n)
    check(not outline("none.png")[:480, :640].any(), "with nothing selected the canvas shows an outline")
    # Zoomed about (200, 150): the rectangle's bottom edge runs across the
    # whole canvas, one screen pixel wide.
    zoomed = outline("zoomed.png")[:480, :640]
    rows = np.nonzero(zoomed.sum(axis=1) > 600)[0]
    check(len(rows) == 1 and zoomed.sum() == zoomed[rows[0]].sum(),
          "zoomed in, the outline lies on the rows %s" % sorted(set(np.nonzero(zoomed)[0])))
    done = load("done.json")
    check(done["history"][1:] == ["Lasso Operation"], "the selections made the steps %s" % done["history"])


def texts(d):
    return {l["name"]: [t["string"] for t in l.get("texts", [])] for l in d["layers"] if l["kind"] == "vector"}


def layer_rows(d):
    return [(l["name"], l["kind"], l["active"]) for l in d["layers"]]


def case_text_on_paint_layer():
    """Text chosen on a new page (one paint layer) makes a vector layer right
    above it and writes there: nothing is painted. A tool that cannot start
    (text on a locked paint layer) stays chosen: its presses paint nothing
    and say why, and once the page allows it (a vector layer chosen) the
    next press starts it there."""
    run(["key Ctrl+Shift+N", "window 2", "shot blank.png", "key T", "dump chosen.json", "mouse 200 200 200 200",
         "key B", "key E", "key S", "key T", "click finishTool", "dump typed.json", "answer discard", "key Ctrl+Q"])
    chosen, typed = load("chosen.json"), load("typed.json")
    check(chosen["tool"] == "text" and chosen["status"] == "", "Text on a paint layer: tool %s, status \"%s\"" %
          (chosen["tool"], chosen["status"]))
    check(layer_rows(chosen) == [("Vector 1", "vector", True), ("Layer 1", "paint", False)],
          "Text on a paint layer left the layers %s" % layer_rows(chosen))
    check(texts(typed) == {"Vector 1": ["best"]}, "the text went to %s" % texts(typed))
    check("Stroke Operation" not in typed["history"], "the click painted: the steps %s" % typed["history"])

    run(["key Ctrl+Shift+N", "window 2", "click lockLayer", "shot before.png", "key T", "dump refused.json",
         "mouse 300 300 320 320 340 340", "dump pressed.json", "shot pressed.png", "click addVectorLayer",
         "mouse 300 300 300 300", "key O", "key K", "click finishTool", "dump written.json",
         "answer discard", "key Ctrl+Q"])
    refused, pressed, written = load("refused.json"), load("pressed.json"), load("written.json")
    check(refused["tool"] == "text" and "vector layer" in refused["status"],
          "Text on a locked paint layer: tool %s, status \"%s\"" % (refused["tool"], refused["status"]))
    check(pressed["history"] == refused["history"] and pressed["status"] == refused["status"] and pressed["tool"] == "text",
          "a press with the refused tool: steps %s, status \"%s\", tool %s" %
          (pressed["history"], pressed["status"], pressed["tool"]))
    n = differ("before.png", "pressed.png")
    check(n == 0, "a press with the refused tool changed %d pixels" % n)
    check(texts(written) == {"Vector 1": ["ok"]} and written["tool"] == "paint",
          "on the vector layer the press gave the texts %s, tool %s" % (texts(written), written["tool"]))


def dark(name, box=(0, 480, 0, 640)):
    """Pixels of the page darker than mid grey within rows r0-r1, columns c0-c1."""
    r0, r1, c0, c1 = box
    return rgb(name)[r0:r1, c0:c1].mean(axis=2) < 100


def case_text_as_typed():
    """With the text tool on a vector layer, the letters show on the canvas
    as they are typed, before Finish, where the click put them; each letter
    adds ink, and Finish keeps what was shown."""
    run(["key Ctrl+Shift+N", "window 2", "click addVectorLayer", "key T", "mouse 200 200 200 200"] +
        as_drawn("clicked") + ["key B"] + as_drawn("b") + ["key E", "key S", "key T"] + as_drawn("best") +
        ["dump typed.json", "click finishTool", "screen finished.png", "dump finished.json", "answer discard",
         "key Ctrl+Q"])
    check(texts(load("typed.json")) == {"Vector 1": ["best"]}, "the keys typed %s" % texts(load("typed.json")))
    for name in ("clicked", "b", "best"):
        check_drawn(name, "typing (%s)" % name)
    # The caret shows from the click on; the letters are ink beyond it.
    near = (150, 270, 180, 420)
    clicked, b, best = (int(dark(n + ".png", near).sum()) for n in ("clicked", "b", "best"))
    check(b > clicked + 40 and best > b + 80, "typing shows %d, %d, %d dark pixels near the click" % (clicked, b, best))
    rows, cols = np.nonzero(dark("best.png") & ~dark("clicked.png"))
    check(len(cols) and 150 <= rows.min() and rows.max() <= 270 and 190 <= cols.min() <= 240,
          "the typed letters lie at rows %s, columns %s for a click at (200, 200)" %
          ((rows.min(), rows.max()), (cols.min(), cols.max())) if len(cols) else "no letters shown")
    finished = int(dark("finished.png", near).sum())
    # The carets go with Finish; the letters stay.
    check(finished >= 0.8 * (best - clicked), "Finish shows %d dark pixels, typing showed %d (%d of carets)" %
          (finished, best, clicked))


def case_text_in_brush_colour():
    """A text takes the brush's colour as the panels show it: black on a new
    page, red once the brush is red; each its own text, the first kept."""
    run(["key Ctrl+Shift+N", "window 2", "dump start.json", "click addVectorLayer", "key T", "mouse 200 200 200 200",
         "key B", "key E", "key S", "key T", "click finishTool", "screen black.png", "answer #d00000",
         "click brushColour", "key T", "mouse 200 350 200 350", "key O", "key K", "click finishTool",
         "screen red.png", "dump end.json", "answer discard", "key Ctrl+Q"])
    check(load("start.json")["brush"]["swatch"] == "#000000" and load("end.json")["brush"]["swatch"] == "#d00000",
          "the brush's colour is %s, then %s" % (load("start.json")["brush"]["swatch"],
                                                 load("end.json")["brush"]["swatch"]))
    check(texts(load("end.json")) == {"Vector 1": ["best", "ok"]}, "the texts %s" % texts(load("end.json")))

    def ink(name, r0, r1):
        """The mean colour of the letters' inked pixels within rows r0-r1."""
        a = rgb(name)[r0:r1, 150:640]
        inked = a.min(axis=2) < 160
        return a[inked].mean(axis=0) if inked.sum() > 100 else None
    black, red, kept = ink("black.png", 150, 280), ink("red.png", 300, 430), ink("red.png", 150, 280)
    check(black is not None and black.max() < 60 and black.max() - black.min() < 12,
          "the text typed with the black brush shows in %s" % black)
    check(red is not None and red[0] > 150 and red[1] < 80 and red[2] < 80,
          "the text typed with the red brush shows in %s" % red)
    check(kept is not None and np.abs(kept - black).max() < 4, "the first text turned %s" % kept)


def case_keys_after_a_field():
    """A brush size typed and confirmed, a brush or a warp mode chosen from a
    combo box, a tool's button clicked: the keyboard goes back to the
    canvas, and the tools' keys (F, Escape, Ctrl+T) work as before."""
    run(["key Ctrl+Shift+N", "window 2", "set brushSize 12", "key F", "dump fill.json", "key Escape",
         "dump escaped.json", "choose brush Pencil", "key F", "dump fill2.json", "set fillTolerance 40",
         "key Escape", "dump escaped2.json", "mouse 100 100 300 100", "key Ctrl+T", "choose warpMode Distort",
         "key Escape", "dump escaped3.json", "click toolTransform", "key Escape", "dump escaped4.json",
         "answer discard", "key Ctrl+Q"])
    for name, tool in (("fill", "fill"), ("escaped", "paint"), ("fill2", "fill"), ("escaped2", "paint"),
                       ("escaped3", "paint"), ("escaped4", "paint")):
        d = load(name + ".json")
        check(d["tool"] == tool, "%s: the tool is %s, wanted %s" % (name, d["tool"], tool))
    check(load("fill.json")["brush"]["size"] == 12, "the size field set %s" % load("fill.json")["brush"]["size"])


def case_colour_selection():
    """Select Colour on a red band painted with the pen takes the whole band,
    contiguous from the click, within the tolerance the fill uses (its
    panel's 0 to 255, 10 at first): its outline runs around the band, and
    Crop to Selection gives the band's size. The same click on a page of two
    filled bands takes only the band clicked."""
    band = "mouse " + " ".join("%d 220" % x for x in range(100, 501, 10))
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 40", "answer #d00000",
         "click brushColour", band, "screen painted.png", "click toolSelectColour", "mouse 300 220 300 220",
         "screen selected.png", "dump selected.json", "click cropToSelection", "dump cropped.json",
         "answer discard", "key Ctrl+Q"])
    rows, cols = np.nonzero(red("painted.png"))
    check(len(cols) > 10000, "the pen painted %d red pixels" % len(cols))
    x0, x1, y0, y1 = cols.min(), cols.max(), rows.min(), rows.max()
    # The outline's dark dashes, on the white page: around the band.
    rows, cols = np.nonzero(np.all(rgb("selected.png")[:480, :640] == 0, axis=2))
    check(len(cols) > 400 and cols.min() >= x0 - 2 and cols.max() <= x1 + 2 and cols.max() - cols.min() >= 380 and
          rows.min() >= y0 - 2 and rows.max() <= y1 + 2 and rows.max() - rows.min() >= 30,
          "the colour selection's outline spans columns %s, rows %s; the band %s, %s" %
          ((cols.min(), cols.max()), (rows.min(), rows.max()), (x0, x1), (y0, y1)) if len(cols) else "no outline")
    # The crop keeps the band, soft edge and all (the selection's own soft
    # edge a pixel past it), and no more of the page.
    rows, cols = np.nonzero(rgb("painted.png")[:480, :640].min(axis=2) < 255)
    w, h = load("cropped.json")["canvas"]
    check(380 <= w <= cols.max() + 3 - cols.min() and 30 <= h <= rows.max() + 3 - rows.min(),
          "Crop to Selection gave a %dx%d page for a band of %dx%d" %
          (w, h, cols.max() + 1 - cols.min(), rows.max() + 1 - rows.min()))


def case_edit_clipboard():
    """The Edit menu's Cut, Copy, Paste and Delete with their keys: Delete
    clears the selected pixels, Cut takes them (and keeps the layer for
    Paste, which adds it as a layer of its own), each one step that undo
    takes back; on a vector layer Delete takes the selected curves."""
    band = "mouse " + " ".join("%d 240" % x for x in range(60, 581, 20))
    run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 30", "answer #d00000",
         "click brushColour", band, "dump menus.json", "click toolSelectRectangle", "mouse 100 200 150 240 200 280",
         "key Delete", "screen deleted.png", "dump deleted.json", "key Ctrl+Z", "screen undone.png",
         "click toolSelectRectangle", "mouse 400 200 450 240 500 280", "key Ctrl+X", "screen cut.png",
         "dump cut.json", "key Ctrl+V", "dump pasted.json", "click toolSelectRectangle",
         "mouse 250 200 300 240 350 280", "key Ctrl+C", "dump copied.json", "answer discard", "key Ctrl+Q"])
    keys = load("menus.json")["keys"]
    check(all(keys.get(k) == v for k, v in (("Cut", "Ctrl+X"), ("Copy", "Ctrl+C"), ("Paste", "Ctrl+V"),
                                             ("Delete", "Del"))), "the menus' keys: %s" % keys)
    deleted, cut, pasted, copied = (load(n + ".json") for n in ("deleted", "cut", "pasted", "copied"))
    red_in = {n: int(red(n + ".png")[205:276, x0:x1].sum()) for n, x0, x1 in
              (("deleted", 110, 191), ("undone", 110, 191), ("cut", 410, 491))}
    check(red_in["deleted"] == 0 and red_in["undone"] > 2000 and red_in["cut"] == 0,
          "red pixels in the selection after Delete, its undo and Cut: %s" % red_in)
    check(red("deleted.png")[205:276, 220:381].sum() > 4000 and red("cut.png")[205:276, 220:381].sum() > 4000,
          "Delete or Cut took pixels outside the selection")
    check(deleted["history"][-1] == "Delete selected content" and cut["history"][-1] == "Cut Layer Operation" and
          pasted["history"][-1] == "Paste Layer Operation" and copied["history"][-1] == "Copy Layer Operation",
          "the steps %s" % copied["history"])
    check(len(pasted["layers"]) == 2 and len(cut["layers"]) == 1, "Paste gave the layers %s" % pasted["layers"])
    # On a vector layer Delete takes the selected curves, one step.
    run(VECTOR_PAGE + ["mouse 200 200 300 200 400 200", "mouse 200 300 300 300 400 300", "key S",
                       "mouse 180 180 300 210 420 240", "key Delete", "dump curves.json", "key Ctrl+Z",
                       "dump back.json", "answer discard", "key Ctrl+Q"])
    curves, back = load("curves.json"), load("back.json")

    def strokes(d):
        return [l["strokes"] for l in d["layers"] if l["kind"] == "vector"]
    check(strokes(curves) == [1] and strokes(back) == [2], "Delete left %s curves, undo %s" %
          (strokes(curves), strokes(back)))


def small_curves_drawing():
    """A drawing of two long lines and one shorter than the least curve
    length (5), written by ezdxf."""
    import ezdxf
    path = out_path("small.dxf")
    d = ezdxf.new("R2010")
    m = d.modelspace()
    m.add_line((10, 10), (200, 150))
    m.add_line((200, 150), (300, 20))
    m.add_line((100, 100), (101, 101))
    d.saveas(path)
    return path


def case_question_over_window():
    """A drawing named on the command line whose filter asks whether to
    delete its very small curves asks once its window is up, over it; the
    answer takes effect in that window: yes deletes the small curve, no
    keeps it."""
    drawing = small_curves_drawing()
    counts = {}
    for answer in ("yes", "no"):
        _, err = run(["answer %s" % answer, "dump %s.json" % answer, "key Ctrl+Q"], files=[drawing])
        asked = [l for l in err.splitlines() if "very small" in l]
        check(len(asked) == 1 and ("answered %s" % answer) in asked[0] and "(over no window)" not in asked[0] and
              "(over " in asked[0], "the question came as %s" % asked)
        counts[answer] = [l["strokes"] for l in load("%s.json" % answer)["layers"] if l["name"] == "0"]
    check(counts == {"yes": [2], "no": [3]}, "the drawing's curves after the answers: %s" % counts)


EFFECT_STEPS = {"shadow": "Drop Shadow Effect", "inner-shadow": "Inner Shadow Effect", "inner-glow": "Inner Glow Effect",
                "emboss": "Emboss Effect", "sharpen-blur": "Sharpen Blur Effect", "dodge-burn": "Dodge Burn Effect",
                "symmetry": "Symmetry Effect"}


def case_effect_first_settings():
    """Each effect opens with settings that show it: Apply with nothing
    typed changes the canvas, one step; a correction or a replacement that
    shifts nothing says so under its settings, and the note goes once a
    setting shifts."""
    stroke = "mouse " + " ".join("%d %d" % (x, 160 + x // 8) for x in range(120, 421, 20))
    lines = ["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 30", "answer #2040c0",
             "click brushColour", stroke, "shot base.png"]
    for name in EFFECT_STEPS:
        lines += ["choose effectFilter %s" % name, "dump %s.json" % name, "click applyEffect",
                  "shot %s.png" % name, "dump %s-applied.json" % name, "key Ctrl+Z"]
    lines += ["choose effectFilter colour-correction", "dump correction.json", "set effect_hue 40",
              "dump shifted.json", "click cancelEffect",
              "choose effectFilter colour-replace", "set effect_tolerance 0.5", "set effect_hue 120",
              "shot replaced.png", "dump replaced.json", "click cancelEffect", "answer discard", "key Ctrl+Q"]
    run(lines)
    for name, step in EFFECT_STEPS.items():
        shown = load(name + ".json")["effect"]
        check(shown["filter"] == name and shown["note"] == "", "%s opened as %s" % (name, shown))
        n = differ("base.png", name + ".png")
        applied = load(name + "-applied.json")["history"]
        check(n > 50 and applied[-1:] == [step], "%s with its first settings %s changed %d pixels, steps %s" %
              (name, shown["settings"], n, applied))
    correction, shifted = load("correction.json")["effect"], load("shifted.json")["effect"]
    check(all(v == 0 for v in correction["settings"].values()) and "leaves the page as it is" in correction["note"],
          "colour correction opened as %s" % correction)
    check(shifted["settings"]["hue"] == 40 and shifted["note"] == "", "a hue shift left %s" % shifted)
    # Within half the wheel of red the blue stroke is taken, and turned.
    replaced = load("replaced.json")["effect"]
    check(replaced["note"] == "" and differ("base.png", "replaced.png") > 50,
          "a replacement shifting hues by 120 at tolerance 0.5 says \"%s\", changed %d pixels" %
          (replaced["note"], differ("base.png", "replaced.png")))


NINE_EFFECTS = ("shadow", "inner-shadow", "inner-glow", "emboss", "sharpen-blur", "colour-correction", "dodge-burn",
                "colour-replace", "symmetry")


# An effect of each kind of setting, with a field of it and the value it
# holds when the effect is chosen.
HELD_SETTINGS = (("shadow", "distance", "5"), ("inner-shadow", "opacity", "75"), ("inner-glow", "radius", "5"),
                 ("emboss", "angle", "135"))


def levels(a, b):
    """How many pixels of the page two shots differ in by 30 levels or more."""
    return int(np.count_nonzero(np.abs(rgb(a)[:480, :640] - rgb(b)[:480, :640]).max(axis=2) >= 30))


def case_effect_shown_when_chosen():
    """Each of the nine effects shows on the canvas as soon as it is chosen,
    at its first settings, before any is changed; Cancel gives the page
    back. Settings that leave the page
    as it is (no shift, a burn by white, kind none) say so beside Apply,
    in view, and the canvas shows the page unchanged; a blur or a sharpen at
    its first strengths moves an edge by a level a person sees."""
    stroke = "mouse " + " ".join("%d %d" % (x, 160 + x // 8) for x in range(120, 421, 20))
    lines = ["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 30", "answer #2040c0",
             "click brushColour", stroke, "shot base.png"]
    for name in NINE_EFFECTS:
        lines += ["choose effectFilter %s" % name, "shot %s.png" % name, "dump %s.json" % name, "click cancelEffect",
                  "shot %s-cancelled.png" % name]
    # A field set to the value it holds (typed, confirmed with Return)
    # keeps the preview, and Apply gives what it showed.
    for name, field, value in HELD_SETTINGS:
        lines += ["choose effectFilter %s" % name, "set effect_%s %s" % (field, value), "shot %s-held.png" % name,
                  "dump %s-held.json" % name, "click applyEffect", "shot %s-applied.png" % name,
                  "dump %s-applied.json" % name, "key Ctrl+Z", "shot %s-undone.png" % name]
    lines += ["choose effectFilter dodge-burn", "set effect_kind 2", "shot burn.png", "dump burn.json",
              "set effect_red 100", "shot burnt.png", "dump burnt.json", "click cancelEffect",
              "choose effectFilter sharpen-blur", "set effect_kind 2", "shot blur.png", "set effect_kind 0",
              "shot none.png", "dump none.json", "click cancelEffect", "answer discard", "key Ctrl+Q"]
    run(lines)
    quiet = {"colour-correction", "colour-replace"}
    for name in NINE_EFFECTS:
        d = load(name + ".json")
        seen, note = levels("base.png", name + ".png"), d["effect"]["note"]
        check(d["tool"] == "effect-" + name and (seen == 0 if name in quiet else seen > 300),
              "%s chosen at %s: the tool %s, %d pixels shown changed by 30 levels or more" %
              (name, d["effect"]["settings"], d["tool"], seen))
        check(differ("base.png", name + "-cancelled.png") == 0,
              "%s: Cancel left %d pixels changed" % (name, differ("base.png", name + "-cancelled.png")))
        check(("leaves the page as it is" in note) == (name in quiet), "%s says \"%s\"" % (name, note))
        shown = d["layout"]["effects"]
        check(shown["applyEffect"]["whole"] and (name not in quiet or shown["effectNote"]["whole"]),
              "%s: Apply or its note out of view: %s" % (name, shown))
    for name, field, value in HELD_SETTINGS:
        held, applied = load(name + "-held.json"), load(name + "-applied.json")
        check(held["tool"] == "effect-" + name and held["effect"]["settings"][field] == float(value),
              "%s with %s set to %s: the tool %s, the settings %s" %
              (name, field, value, held["tool"], held["effect"]["settings"]))
        check(differ(name + ".png", name + "-held.png") == 0,
              "%s: %s set to the %s it held changed %d pixels of the preview" %
              (name, field, value, differ(name + ".png", name + "-held.png")))
        check(applied["tool"] != "effect-" + name and differ(name + "-held.png", name + "-applied.png") == 0,
              "%s: Apply (the tool then %s) changed %d pixels of what the preview showed" %
              (name, applied["tool"], differ(name + "-held.png", name + "-applied.png")))
        check(differ("base.png", name + "-undone.png") == 0, "%s: undone, %d pixels differ from the page before" %
              (name, differ("base.png", name + "-undone.png")))
    burn, burnt, none = load("burn.json"), load("burnt.json"), load("none.json")
    check("lower red, green or blue from 255" in burn["effect"]["note"] and burn["layout"]["effects"]["effectNote"]["whole"]
          and levels("base.png", "burn.png") == 0, "a burn by white says \"%s\" (in view: %s), shows %d changed" %
          (burn["effect"]["note"], burn["layout"]["effects"]["effectNote"]["whole"], levels("base.png", "burn.png")))
    check(burnt["effect"]["note"] == "" and levels("base.png", "burnt.png") > 300,
          "a burn by red 100 says \"%s\", shows %d changed" % (burnt["effect"]["note"], levels("base.png", "burnt.png")))
    check(levels("base.png", "blur.png") > 300 and "choose kind 1 or 2" in none["effect"]["note"] and
          differ("base.png", "none.png") == 0, "the blur shows %d changed; kind none says \"%s\" and shows %d" %
          (levels("base.png", "blur.png"), none["effect"]["note"], differ("base.png", "none.png")))


def case_effect_unchanging_settings():
    """A colour correction with every setting at 0, and a colour replacement
    at its first settings, on a saved page of two bands (the upper one red,
    on a Multiply layer): the panel says the page is left as it is, and it
    is, to the pixel: the preview shows the page unchanged, Apply makes no
    step and leaves the page unmodified, and a picture exported after it is
    the one exported before. (The way through HSL lost a level on a third
    of the pixels, and Apply made a step of it.)"""
    doc = out_path("bands.ils")
    lines = ["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 30", "answer #2040c0",
             "click brushColour", "mouse " + " ".join("%d 260" % x for x in range(100, 541, 20)),
             "click addLayer", "choose blendMode Multiply", "answer #d00000", "click brushColour",
             "mouse " + " ".join("%d %d" % (x, 180 + x // 5) for x in range(100, 541, 20)),
             "answer %s" % doc, "key Ctrl+Shift+S", "dump saved.json", "screen base.png",
             "answer %s" % out_path("base-export.png"), "key Ctrl+E"]
    # The replacement's tolerance alone widens what its shifts (all 0)
    # take: above one half it once pulled every hue toward red.
    quiet = (("colour-correction", "colour-correction",
              (("brightness", 0), ("contrast", 0), ("hue", 0), ("saturation", 0), ("luminance", 0))),
             ("colour-replace", "colour-replace", ()),
             ("colour-replace-wide", "colour-replace", (("tolerance", 0.8),)))
    for name, effect, fields in quiet:
        lines += ["choose effectFilter %s" % effect] + ["set effect_%s %s" % f for f in fields]
        lines += ["screen %s-preview.png" % name, "dump %s-preview.json" % name, "click applyEffect",
                  "screen %s-applied.png" % name, "dump %s-applied.json" % name,
                  "answer %s" % out_path("%s-export.png" % name), "key Ctrl+E"]
    # Unmodified, the page closes without a question; the checks of what
    # the window showed come first.
    rc, err = run(lines + ["key Ctrl+Q"], expect_rc=None)
    saved = load("saved.json")
    check(not saved["modified"] and saved["history"][-1:] == ["Stroke Operation"],
          "the page saved as %s" % saved)
    before = rgb("base-export.png")
    for name, effect, _ in quiet:
        preview, applied = load(name + "-preview.json"), load(name + "-applied.json")
        check(preview["tool"] == "effect-" + effect and "leaves the page as it is" in preview["effect"]["note"],
              "%s chosen: the tool %s, the note \"%s\"" % (name, preview["tool"], preview["effect"]["note"]))
        for shot in ("preview", "applied"):
            n = differ("base.png", "%s-%s.png" % (name, shot))
            check(n == 0, "%s at settings that change nothing: the %s differs from the page in %d pixels" %
                  (name, shot, n))
        check(applied["history"] == saved["history"] and not applied["modified"] and
              applied["tool"] != "effect-" + effect and applied["status"] == "",
              "%s applied: the steps %s, modified %s, the tool %s, \"%s\"" %
              (name, applied["history"][len(saved["history"]):], applied["modified"], applied["tool"],
               applied["status"]))
        after = rgb(name + "-export.png")
        n = int(np.count_nonzero(np.any(after != before, axis=2))) if after.shape == before.shape else -1
        check(n == 0, "%s: the picture exported after Apply differs from the one before in %d pixels" % (name, n))
    check(rc == 0, "quitting the page after the effects: %s" % err.strip().splitlines()[-1:])


def zoomed_round_stroke(k):
    """A pressure stroke of its own for each round, over the page's middle."""
    x0, y0 = 180 + 37 * (k % 7), 150 + 29 * (k % 5)
    return "pen " + " ".join("%.1f %.1f %.2f" % (x0 + 9 * i, y0 + 40 * math.sin(i / 4.0 + k), 0.2 + 0.03 * i)
                             for i in range(26))


def case_zoomed_canvas_rounds():
    """Over layers blended by modes, at a zoom closer than the page's pixels
    and at one farther: after each round of a stroke, its undo and its redo
    the screen shows what drawing the whole page anew at that zoom shows,
    the soft edges of the strokes under the modes among it."""
    layers = (("#c03020", "Normal"), ("#2060c0", "Multiply"), ("#30a050", "Screen"), ("#d0a020", "Colour Burn"))
    lines = ["key Ctrl+Shift+N", "window 2", "choose brush Marker", "set brushSize 30"]
    for i, (colour, mode) in enumerate(layers):
        if i:
            lines.append("click addLayer")
        lines += ["answer %s" % colour, "click brushColour", "choose blendMode %s" % mode, zoomed_round_stroke(i)]
    # The rounds paint the lowest layer, under every mode.
    lines += ["click layers Layer 1", "answer #8040a0", "click brushColour"]
    shots = []
    k = len(layers)
    for zoom, wheel in (("closer", ["wheel 320 240 15"]), ("farther", ["wheel 320 240 -15"] * 7)):
        lines += wheel
        for r in range(5):
            name = "%s-%d" % (zoom, r)
            lines += [zoomed_round_stroke(k), "key Ctrl+Z", "key Ctrl+Shift+Z", "screen %s-screen.png" % name,
                      "redraw", "shot %s.png" % name]
            shots.append(name)
            k += 1
    run(lines + ["dump done.json", "answer discard", "key Ctrl+Q"])
    check(load("done.json")["zoom"] != "100 %", "the view was not zoomed")
    for name in shots:
        a, b = rgb(name + "-screen.png"), rgb(name + ".png")
        n = int(np.count_nonzero(np.any(a != b, axis=2)))
        worst = int(np.abs(a - b).max()) if a.shape == b.shape else -1
        check(n == 0, "round %s: the screen differs from the page drawn anew in %d pixels, by up to %d levels" %
              (name, n, worst))



# Six lines one pixel high on a new page, 402 pixels long, and the rows
# they lie on.
THIN_ROWS = (99, 110, 121, 132, 143, 154)


def dark_bands(name, c0, c1):
    """The runs of pane rows the canvas shows darker than the paper
    between columns c0 and c1: each run's first row and its darkness (the
    rows' mean darkness in levels, summed over the run)."""
    dark = 255.0 - rgb(name)[:, c0:c1, 1].mean(axis=1)
    bands, y = [], 0
    while y < len(dark):
        if dark[y] > 2:
            y0 = y
            while y < len(dark) and dark[y] > 2:
                y += 1
            bands.append((y0, float(dark[y0:y].sum())))
        else:
            y += 1
    return bands


def page_line_rows(name):
    """The rows of an exported picture that hold more than 300 black pixels,
    and how many each holds."""
    from PIL import Image
    page = np.asarray(Image.open(out_path(name)).convert("L")).astype(np.int32)
    black = (page < 64).sum(axis=1)
    return {int(r): int(black[r]) for r in np.nonzero(black > 300)[0]}


def case_thin_lines_zoomed_out():
    """Six lines one pixel high drawn at 100 % on a new page, the Solid
    brush at size 1; two wheel notches out (64 %) and three (51.2 %) every
    line shows on the canvas, each as dark as the part of a screen pixel it
    covers; a line drawn at 51.2 % shows at once, and the exported picture
    holds it once."""
    lines = ["key Ctrl+Shift+N", "window 2", "choose brush Solidbrush", "set brushSize 1", "answer #000000",
             "click brushColour"]
    lines += ["mouse 119 %g 522 %g" % (r + 0.5, r + 0.5) for r in THIN_ROWS]
    lines += ["answer %s" % out_path("lines.png"), "key Ctrl+E", "screen at100-screen.png",
              "wheel 320 240 -15", "wheel 320 240 -15", "screen out2-screen.png", "dump out2.json",
              "wheel 320 240 -15", "screen out3-screen.png", "dump out3.json"]
    # The wheel keeps the page's point under the pointer: at 51.2 % the
    # page's row 180 lies at this pane row.
    scale = 0.512
    ox, oy = 320 * (1 - scale), 240 * (1 - scale)
    drawn_at = int(oy + 180 * scale) + 0.5
    lines += ["mouse %g %g %g %g" % (ox + 140 * scale, drawn_at, ox + 500 * scale, drawn_at),
              "screen drawn-screen.png", "answer %s" % out_path("drawn.png"), "key Ctrl+E"]
    run(lines + ["answer discard", "key Ctrl+Q"])
    page = page_line_rows("lines.png")
    check(page == {r: 402 for r in THIN_ROWS}, "the exported picture holds the lines %s" % page)
    zooms = (load("out2.json")["zoom"], load("out3.json")["zoom"])
    check(zooms == ("64 %", "51 %"), "two and three notches out the view is at %s" % (zooms,))

    def shown(name, scale, rows):
        """Each line on the canvas's pixels at the zoom: one run of darker
        rows where the page's row is, as dark in all as the line covers
        of a pane pixel (the zoom) in full black."""
        ox, oy = 320 * (1 - scale), 240 * (1 - scale)
        c0, c1 = int(math.ceil(ox + 150 * scale)), int(ox + 490 * scale)
        bands = [b for b in dark_bands(name, c0, c1) if oy < b[0] < oy + 470 * scale]
        want = [oy + r * scale for r in rows]
        check(len(bands) == len(rows) and
              all(abs(y - w) < 1.5 and abs(d - 255 * scale) < 8 for (y, d), w in zip(bands, want)),
              "%s: at %g %% the lines on the page's rows %s show as runs of rows (first row, darkness) %s; "
              "wanted each at %s, of darkness %.0f" %
              (name, 100 * scale, list(rows), [(y, round(d)) for y, d in bands], [round(w, 1) for w in want],
               255 * scale))

    shown("out2-screen.png", 0.64, THIN_ROWS)
    shown("out3-screen.png", 0.512, THIN_ROWS)
    after = page_line_rows("drawn.png")
    new = sorted(set(after) - set(THIN_ROWS))
    check(len(new) == 1 and all(after[r] == 402 for r in THIN_ROWS) and after[new[0]] > 340,
          "the line drawn at 51.2 %% made the exported picture's lines %s" % after)
    shown("drawn-screen.png", 0.512, sorted(THIN_ROWS + (new[0],)))

CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    # The program's runner, with these cases in its table.
    qc.CASES.update(CASES)
    # The effects' panel as a 1280 x 800 screen shows it.
    if sys.argv[sys.argv.index("--case") + 1:][:1] == ["effect_shown_when_chosen"]:
        qc.SCREEN = "1280x800x24"
    sys.exit(qc.main())
