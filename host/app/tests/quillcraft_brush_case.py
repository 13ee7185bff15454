#!/usr/bin/env python3
"""Brush strokes on large pictures, as a user meets them: the real
quillcraft on a display, driven by an event script, judged by the canvas
it shows and the layer it exports. The program's runner, pictures and
checks are those of quillcraft_case.py.

    quillcraft_brush_case.py --binary B --platform offscreen|xvfb --case NAME
                             --out DIR --references DIR [--regenerate]
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillcraft_case as qc  # noqa: E402
from quillcraft_case import check, compare_images, load, out_path, run  # noqa: E402

SIDE = 4096


def fitted_paper(name):
    """Where the white picture lies in a shot: (x0, y0, scale)."""
    from PIL import Image
    shot = np.asarray(Image.open(out_path(name)).convert("RGB"))
    rows, cols = np.nonzero((shot > 240).all(axis=2))
    check(len(rows) > 0, "%s shows no white picture" % name)
    x0, y0 = int(cols.min()), int(rows.min())
    scale = (cols.max() + 1 - x0) / float(SIDE)
    check(abs((rows.max() + 1 - y0) / float(SIDE) - scale) < 2.0 / SIDE,
          "%s shows the square picture as %dx%d" % (name, cols.max() + 1 - x0, rows.max() + 1 - y0))
    return x0, y0, scale


def dark(picture):
    return picture[:, :, :3].astype(int).sum(axis=2) < 300


def off_segment(rows, cols, a, b, radius):
    """How many of the points (rows, cols) lie farther than radius from the
    segment a-b (x, y)."""
    ax, ay = a
    bx, by = b
    t = np.clip(((cols - ax) * (bx - ax) + (rows - ay) * (by - ay)) / float((bx - ax) ** 2 + (by - ay) ** 2), 0, 1)
    return int(((cols - (ax + t * (bx - ax))) ** 2 + (rows - (ay + t * (by - ay))) ** 2 > radius ** 2).sum())


def case_brush_fast_wide_stroke():
    """A 4096 x 4096 picture, fitted; Solidbrush at 400, one fast drag of 21
    motions of 40 screen pixels across its upper middle. The canvas shows
    one rounded band along the drag, a redraw shows the same, and the
    exported layer holds that band and nothing else."""
    from PIL import Image
    qc.SCREEN = "1280x800x24"
    picture = out_path("white.png")
    Image.new("RGB", (SIDE, SIDE), (255, 255, 255)).save(picture)
    run(["shot fitted.png", "key Ctrl+Q"], files=[picture])
    x0, y0, scale = fitted_paper("fitted.png")
    # From page column 600 at page row 550, as far as 21 motions of 40 go.
    sy, sx = int(round(y0 + 550 * scale)), int(round(x0 + 600 * scale))
    screen = [(sx + 40 * i, sy) for i in range(22)]
    page = [((x - x0) / scale, (y - y0) / scale) for x, y in screen]
    exported = out_path("layer.png")
    run(["choose brush Solidbrush", "set brushSize 400", "answer #000000", "click brushColour",
         "mouse " + " ".join("%d %d" % p for p in screen), "shot drawn.png", "redraw",
         "shot redrawn.png", "dump page.json", "answer %s" % exported,
         "key Ctrl+E", "answer discard", "key Ctrl+Q"], files=[picture])
    history = load("page.json")["history"]
    check(history == ["Stroke Operation"], "the drag made the steps %s" % history)
    layer = dark(np.asarray(qc.over_white(exported)))
    check(layer.shape == (SIDE, SIDE), "the exported layer is %dx%d" % layer.shape[::-1])
    # The brush's radius on the page, from the band's height where the pen
    # passed at full speed.
    middle = int(round((page[0][0] + min(page[-1][0], SIDE - 1)) / 2))
    band = np.nonzero(layer[:, middle])[0]
    check(len(band) > 0, "the layer holds no paint at column %d" % middle)
    radius = (band.max() + 1 - band.min()) / 2.0
    check(abs((band.max() + band.min()) / 2.0 - page[0][1]) <= 2 and radius > 100,
          "the band at column %d covers rows %d-%d" % (middle, band.min(), band.max()))
    rows, cols = np.nonzero(layer)
    strays = off_segment(rows + 0.5, cols + 0.5, page[0], page[-1], radius + 3)
    check(strays == 0, "%d of the layer's %d dark pixels lie off the stroke (rows %d-%d, columns %d-%d; the band "
          "is %.0f either side of row %.0f)" % (strays, len(rows), rows.min(), rows.max(), cols.min(), cols.max(),
                                               radius, page[0][1]))
    check(abs(cols.min() - (page[0][0] - radius)) <= 3, "the stroke begins at column %d, not at %.0f"
          % (cols.min(), page[0][0] - radius))
    # The canvas: the same band while the pen rests and after a redraw (a
    # level apart at most where the view's incremental update rounds).
    compare_images(out_path("drawn.png"), out_path("redrawn.png"), "redraw", fuzz="1%", bound=0)
    shot = np.asarray(Image.open(out_path("drawn.png")).convert("RGB"))
    on = dark(shot)
    h, w = on.shape
    ys, xs = np.nonzero(on)
    inside = (xs >= x0) & (xs < x0 + SIDE * scale) & (ys >= y0) & (ys < y0 + SIDE * scale)
    strays = off_segment(ys[inside] + 0.5, xs[inside] + 0.5, screen[0], screen[-1], radius * scale + 2)
    check(inside.sum() > 0 and strays == 0, "%d of the canvas's %d dark pixels on the picture lie off the stroke"
          % (strays, inside.sum()))


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    # The program's runner, with these cases in its table.
    qc.CASES.update(CASES)
    sys.exit(qc.main())
