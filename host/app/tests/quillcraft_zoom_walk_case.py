#!/usr/bin/env python3
"""What the page's canvas shows at the desktop's zooms, as the program's own
window draws it while a person works: after every stroke, undo and redo the
screen holds what drawing the whole page anew at that zoom shows. The
program's runner and checks are those of quillcraft_case.py.

    quillcraft_zoom_walk_case.py --binary B --platform offscreen|xvfb --case NAME
                                 --out DIR --references DIR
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


# The zooms a person meets: from actual size ("1") a wheel turn of this
# many degrees (a notch of 15 zooms by a quarter) at the canvas's middle.
ZOOMS = (("26", -90.375), ("50", -46.625), ("100", 0.0), ("120", 12.25), ("125", 15.0), ("210", 49.875),
         ("300", 73.875))

# The page's layers, each in a mode of its own and painted by a brush of
# its own, and the brushes the rounds paint with.
LAYERS = (("#c03020", "Normal", "Marker"), ("#2060c0", "Multiply", "Airbrush"), ("#30a050", "Screen", "Pen"),
          ("#d0a020", "Colour Burn", "PaintBrush"), ("#803090", "Overlay", "Pencil"))
BRUSHES = ("Pen", "Marker", "Airbrush", "PaintBrush", "Pencil")


# The page's middle on the canvas, fitted: a new page is 640 by 480 on a
# canvas 723 high.
CENTRE = (320, 361)


def layer_stroke(i):
    """A long pressure stroke across the page's middle for the i-th layer."""
    y0 = 140 + 40 * i
    return "pen " + " ".join("%.1f %.1f %.2f" % (60 + 20 * j, y0 + 50 * math.sin(j / 3.0 + i), 0.3 + 0.02 * j)
                             for j in range(27))


def curve_across(j):
    """A wavy pen curve down through the page's middle, the j-th of a row."""
    x0 = CENTRE[0] - 110 + 22 * j
    return "pen " + " ".join("%.1f %.1f 0.7" % (x0 + 8 * i, CENTRE[1] - 90 + 18 * i + 6 * math.sin(i + j))
                             for i in range(11))


def short_stroke(k, at):
    """A short mouse stroke (a press, three motions and a release) about a
    point of the canvas, its own for each round."""
    x0, y0 = at[0] - 40 + 13 * (k % 7), at[1] - 30 + 11 * (k % 5)
    return "mouse " + " ".join("%.1f %.1f" % (x0 + 9.3 * i, y0 + 6.7 * math.sin(i + k)) for i in range(5))


def compare_steps(shots):
    bad = []
    for name in shots:
        a, b = rgb(name + "-screen.png"), rgb(name + ".png")
        if a.shape != b.shape:
            bad.append("%s: the screen is %s, the redraw %s" % (name, a.shape, b.shape))
            continue
        d = np.any(a != b, axis=2)
        n = int(np.count_nonzero(d))
        if n:
            y, x = np.argwhere(d)[0]
            bad.append("%s: %d pixels, up to %d levels (at %d, %d the screen %s, the redraw %s)" %
                       (name, n, int(np.abs(a - b).max()), x, y, a[y, x].tolist(), b[y, x].tolist()))
    check(not bad, "the screen differs from the page drawn anew at its zoom:\n  " + "\n  ".join(bad))


def walk(zooms, rounds, prefix):
    """Script lines that paint the layers, then at each zoom run rounds of
    a short stroke, its undo and its redo, the screen and a whole drawing
    taken after each step; and the names of those pictures."""
    lines = ["key Ctrl+Shift+N", "window 2", "set brushSize 30"]
    for i, (colour, mode, brush) in enumerate(LAYERS):
        if i:
            lines.append("click addLayer")
        lines += ["choose brush %s" % brush, "answer %s" % colour, "click brushColour", "choose blendMode %s" % mode,
                  layer_stroke(i)]
    # Curves over them all, crossing where the rounds paint.
    lines += ["key Home", "click addVectorLayer", "choose brush Pen", "set brushSize 4", "answer #101010",
              "click brushColour"]
    lines += [curve_across(j) for j in range(10)]
    lines += ["answer #8040a0", "click brushColour"]
    shots, k = [], 0
    for zoom, to in zooms:
        lines += ["key Home"] + (["key 1"] if to is not None else [])
        if to:
            lines.append("wheel %g %g %g" % (CENTRE + (to,)))
        for r in range(rounds):
            # The lowest layer under every mode and the curves, and the
            # curves' own layer.
            lines += ["click layers %s" % ("Layer 1", "Vector 1")[r % 2],
                      "choose brush %s" % BRUSHES[k % len(BRUSHES)], "set brushSize %d" % (12 + 9 * (k % 3))]
            for step, line in (("stroke", short_stroke(k, CENTRE)), ("undo", "key Ctrl+Z"),
                               ("redo", "key Ctrl+Shift+Z")):
                name = "%s%s-%d-%s" % (prefix, zoom, r, step)
                lines += [line, "screen %s-screen.png" % name, "redraw", "shot %s.png" % name]
                shots.append(name)
            k += 1
    return lines, shots


def case_zoom_walk_rounds():
    """Layers painted in several modes by several brushes; at each of the
    desktop's zooms rounds of short strokes by each brush over them, each
    undone and redone: after every step the window shows what a whole
    drawing of the page at that zoom shows, to the level."""
    lines, shots = walk(ZOOMS, 2, "")
    run(lines + ["answer discard", "key Ctrl+Q"])
    compare_steps(shots)


# A page larger than the screen: it opens fitted.
FILE_SIDE = (1500, 1100)


def file_layers():
    """Opaque layers of their own ramps under noise, so that no two
    neighbouring pixels are alike: a pixel drawn from its neighbour shows."""
    from quillcraft_memory_case import write_psd
    width, height = FILE_SIDE
    rng = np.random.default_rng(201)
    ramp = np.add.outer(np.arange(height), np.arange(width))
    layers = []
    for i in range(3):
        planes = np.empty((3, height, width), dtype=np.uint8)
        for c in range(3):
            planes[c] = (ramp * (i + c + 1) // 24 + 60 * c + rng.integers(0, 24, (height, width))) % 256
        layers.append(planes)
    psd = out_path("layers.psd")
    write_psd(psd, layers, ["Ground", "Middle", "Top"])
    return psd


def case_zoom_walk_page_from_file():
    """A page of layers in modes, painted and saved, opened from its file
    (its pixels in stored form), fitted and at the other zooms: rounds of
    short strokes by the brushes, undone and redone, each step shown as a
    whole drawing at that zoom shows it."""
    page = out_path("walk.ils")
    lines = ["choose blendMode Multiply", "click layers Middle", "choose blendMode Overlay", "click addLayer",
             "choose brush Airbrush", "set brushSize 60", "answer #3050d0", "click brushColour",
             "choose blendMode Screen", layer_stroke(0), "click addLayer", "choose brush PaintBrush", "answer #d06020",
             "click brushColour", "choose blendMode Colour Burn", layer_stroke(2), "click layers Top",
             "answer %s" % page, "key Ctrl+Shift+S", "shot saved.png", "key Ctrl+Q"]
    run(lines, files=[file_layers()])
    height, width = rgb("saved.png").shape[:2]
    check(width < FILE_SIDE[0], "the page of %d columns opened at %d columns of canvas, not fitted" %
          (FILE_SIDE[0], width))
    centre = (width // 2, height // 2)
    walked, shots = [], []
    for i, (zoom, to) in enumerate((("fit", None),) + ZOOMS[:1] + ZOOMS[3:]):
        walked += ["key Home"] + (["key 1"] if to is not None else [])
        if to:
            walked.append("wheel %g %g %g" % (centre + (to,)))
        for r in range(2):
            k = 2 * i + r
            walked += ["choose brush %s" % BRUSHES[k % len(BRUSHES)], "set brushSize %d" % (20 + 17 * (k % 3)),
                       "answer %s" % ("#6a349a", "#20a0a0", "#e0e040")[k % 3], "click brushColour"]
            for step, line in (("stroke", short_stroke(k, centre)), ("undo", "key Ctrl+Z"),
                               ("redo", "key Ctrl+Shift+Z")):
                name = "file-%s-%d-%s" % (zoom, r, step)
                walked += [line, "screen %s-screen.png" % name, "redraw", "shot %s.png" % name]
                shots.append(name)
    run(walked + ["dump done.json", "answer discard", "key Ctrl+Q"], files=[page])
    compare_steps(shots)


def case_page_reopens_to_the_pixel():
    """A page opened from a file, fitted, painted by short strokes and
    saved; then zoomed and panned, painted and saved as another file:
    each file opens showing its page as the window showed it when it was
    saved, to the pixel."""
    fitted, zoomed = out_path("fitted.ils"), out_path("zoomed.ils")
    lines = ["set brushSize 30"]
    for k, brush in enumerate(BRUSHES[:3]):
        lines += ["choose brush %s" % brush, short_stroke(k, (150 + 60 * k, 260 + 30 * k))]
    lines += ["shot fitted-left.png", "dump fitted-left.json", "answer %s" % fitted, "key Ctrl+Shift+S",
              "wheel 200 300 12.25", "pan 200 300 161 277"]
    for k, brush in enumerate(BRUSHES[3:]):
        lines += ["choose brush %s" % brush, short_stroke(k + 3, (180 + 50 * k, 250 + 40 * k))]
    lines += ["shot zoomed-left.png", "dump zoomed-left.json", "answer %s" % zoomed, "key Ctrl+Shift+S", "key Ctrl+Q"]
    run(lines, files=[file_layers()])
    # Cropped, the page is no longer the one the kept view was of: it is
    # fitted as a page of its new size opens.
    run(["window 1", "shot fitted-back.png", "dump fitted-back.json", "window 2", "shot zoomed-back.png",
         "dump zoomed-back.json", "click toolSelectRectangle", "mouse 2 2 200 200 470 700", "click cropToSelection",
         "dump cropped.json", "key Home", "dump cropped-fitted.json", "answer discard", "key Ctrl+Q"],
        files=[fitted, zoomed])
    for name in ("fitted", "zoomed"):
        left, back = load(name + "-left.json"), load(name + "-back.json")
        check(back["zoom"] == left["zoom"], "the page saved at %s reopened at %s" % (left["zoom"], back["zoom"]))
        a, b = rgb(name + "-left.png"), rgb(name + "-back.png")
        check(a.shape == b.shape, "the %s page's canvas was %s, it reopened %s" % (name, a.shape, b.shape))
        d = np.any(a != b, axis=2)
        cols = np.unique(np.nonzero(d)[1])
        check(not d.any(), "the %s page reopened with %d pixels in %d columns (%s) otherwise than it was left" %
              (name, int(np.count_nonzero(d)), len(cols), cols[:12].tolist()))
    check(load("fitted-left.json")["zoom"] != load("zoomed-left.json")["zoom"], "the second page was not zoomed")
    cropped, fitted_d = load("cropped.json"), load("cropped-fitted.json")
    check(cropped["canvas"] != list(FILE_SIDE) and cropped["zoom"] == fitted_d["zoom"],
          "the page cropped to %s shows at %s; fitted it is at %s" % (cropped["canvas"], cropped["zoom"],
                                                                    fitted_d["zoom"]))


def case_page_reopens_at_its_saved_view():
    """A page larger than the screen opens fitted; at Actual Size and saved
    as a new file it opens again at Actual Size, by the file's own name and
    through a symbolic link to it; zoomed, painted and saved through the
    link, it opens at that zoom by its own name."""
    saved, link = out_path("actual.ils"), out_path("link.ils")
    run(["dump opened.json", "key 1", "dump left.json", "answer %s" % saved, "key Ctrl+Shift+S", "key Ctrl+Q"],
        files=[file_layers()])
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.path.basename(saved), link)
    run(["dump back.json", "key Ctrl+Q"], files=[saved])
    run(["dump linked.json", "wheel 300 300 15", short_stroke(0, (300, 300)), "dump zoomed.json", "key Ctrl+S",
         "key Ctrl+Q"], files=[link])
    run(["dump by-name.json", "key Ctrl+Q"], files=[saved])
    opened, left = load("opened.json")["zoom"], load("left.json")["zoom"]
    check(opened != "100 %" and left == "100 %", "the page opened at %s and went to %s at Actual Size" % (opened, left))
    for name in ("back", "linked"):
        check(load(name + ".json")["zoom"] == left, "the page saved at %s reopened %s at %s" %
              (left, "through a link" if name == "linked" else "by its name", load(name + ".json")["zoom"]))
    zoomed, by_name = load("zoomed.json")["zoom"], load("by-name.json")["zoom"]
    check(zoomed != left and by_name == zoomed, "the page saved through a link at %s reopened by its name at %s" %
          (zoomed, by_name))
    check(os.path.islink(link), "the link is no longer a link")


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    qc.CASES.update(CASES)
    sys.exit(qc.main())

