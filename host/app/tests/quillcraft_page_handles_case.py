#!/usr/bin/env python3
"""Workflows of the paint tools' handles on an illustration page, as a user
meets them: the real quillcraft on a display, driven by an event script,
judged by the pixels of its canvas and by the document it saved.

    quillcraft_page_handles_case.py --binary B --platform offscreen|xvfb --case NAME
                                    --out DIR --references DIR [--regenerate]
"""
import colorsys
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillcraft_case as qc  # noqa: E402

check, load, out_path, red_mask = qc.check, qc.load, qc.out_path, qc.red_mask

# Two red bands of brush 8 on a new page.
BANDS = ["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 8", "answer #d00000",
         "click brushColour", "mouse " + " ".join("%d 200" % x for x in range(60, 421, 20)),
         "mouse " + " ".join("%d 280" % x for x in range(60, 421, 20))]
# The wheel zooms by 1.25 every 15 degrees.
QUARTER, FOUR = 15 * math.log(0.25) / math.log(1.25), 15 * math.log(4) / math.log(1.25)


def drag(x0, y0, x1, y1, n=10):
    return "mouse " + " ".join("%.2f %.2f" % (x0 + (x1 - x0) * i / n, y0 + (y1 - y0) * i / n) for i in range(n + 1))


blobs = qc.blobs


def rgb(name):
    from PIL import Image
    return np.asarray(Image.open(out_path(name)).convert("RGB")).astype(np.int32)


def corner_grips(name):
    """The corner grips of the warp box drawn in a shot: the squares of
    their dark outline, as (width, height, centre x, centre y)."""
    a = rgb(name)
    dark = (abs(a[:, :, 0] - 25) < 8) & (abs(a[:, :, 1] - 25) < 8) & (abs(a[:, :, 2] - 25) < 8)
    return [(x1 - x0 + 1, y1 - y0 + 1, (x0 + x1) / 2.0, (y0 + y1) / 2.0) for x0, y0, x1, y1 in blobs(dark)]


def red_box(name):
    rows, cols = np.nonzero(red_mask(out_path(name)))
    check(len(cols) > 300, "%s shows no red bands" % name)
    return cols.min(), rows.min(), cols.max(), rows.max()


def case_page_transform_handles():
    """The transform tool's handles on the canvas: the box's corner grips
    are drawn at one size in screen pixels at a quarter and at four times
    the page's size and are picked 3 screen pixels off their centre at
    both; a corner drag scales the layer about the opposite corner, the
    turn grip turns it about the pivot, Finish bakes it as one step and
    the handles go; Escape gives the page back as it was."""
    # The grips are found where the zoomed view shows them, as a user
    # finds them: the program runs first up to the zoom, then again with
    # the drag 3 screen pixels off the bottom right grip's centre.
    def bottom_right(name, shown=4):
        grips = corner_grips(name)
        check(len(grips) == shown and {g[:2] for g in grips} == {(8, 8)},
              "%s shows the corner grips %s, not %d of 8 x 8 pixels" % (name, grips, shown))
        return max(grips, key=lambda g: g[2] + g[3])[2:]
    zoom_quarter = BANDS + ["click toolTransform", "shot one.png", "wheel 250 240 %.4f" % QUARTER, "shot quarter.png"]
    # Quitting while the tool runs asks about the unsaved bands.
    _, err = qc.run(zoom_quarter + ["dump running.json", "answer discard", "key Ctrl+Q"])
    check(load("running.json")["modified"] and 'asked "Save the changes to Untitled 2?", answered discard' in err,
          "quitting with the transform tool running asked nothing about the unsaved page")
    q = bottom_right("quarter.png")
    # The box around the bands at full size, by its grips; the pivot in its middle.
    one = corner_grips("one.png")
    check(len(one) == 4 and {g[:2] for g in one} == {(8, 8)}, "corner grips at full size: %s" % one)
    BOX = (min(g[2] for g in one), min(g[3] for g in one), max(g[2] for g in one), max(g[3] for g in one))
    PIVOT = ((BOX[0] + BOX[2]) / 2, (BOX[1] + BOX[3]) / 2)
    corner = (BOX[2], BOX[3])
    # A quarter of the page's size: 20 screen pixels are 80 page pixels.
    qc.run(zoom_quarter + [drag(q[0] - 3, q[1] - 3, q[0] + 17, q[1] + 17), "click finishTool",
                           "wheel 250 240 %.4f" % FOUR, "shot scaled.png", "dump scaled.json",
                           "click toolTransform", "shot again.png", drag(300, 240, 340, 270), "key Escape",
                           "shot escaped.png", "dump escaped.json", "answer discard", "key Ctrl+Q"])
    scaled, escaped = load("scaled.json"), load("escaped.json")
    check(scaled["status"] == "" and scaled["history"] == ["Stroke Operation"] * 2 + ["Transform Warp Operation"],
          "the corner drag and Finish made the steps %s (%s)" % (scaled["history"], scaled["status"]))
    check(not corner_grips("scaled.png"), "the handles stay after Finish")
    # The opposite corner stays; the box scales by the ratio of the
    # pointer's distances from it, at the release and at the press, each
    # taken back to the page at the view's zoom (the grips' spread).
    small = corner_grips("quarter.png")
    z = (max(g[2] for g in small) - min(g[2] for g in small)) / (BOX[2] - BOX[0])
    check(abs(z - 0.25) < 0.02, "the view zoomed to %.3f, not a quarter" % z)
    sx = (BOX[2] - BOX[0] + 17 / z) / (BOX[2] - BOX[0] - 3 / z)
    sy = (BOX[3] - BOX[1] + 17 / z) / (BOX[3] - BOX[1] - 3 / z)
    before, after = red_box("one.png"), red_box("scaled.png")
    want = (BOX[0] + (before[0] - BOX[0]) * sx, BOX[1] + (before[1] - BOX[1]) * sy,
            BOX[0] + (before[2] - BOX[0]) * sx, BOX[1] + (before[3] - BOX[1]) * sy)
    check(all(abs(a - b) <= 2 for a, b in zip(after, want)),
          "the bands span %s after the corner drag, not %s" % (after, tuple(round(w, 1) for w in want)))
    # Escape: the page as it was before the tool started.
    check(escaped["history"] == scaled["history"] and escaped["tool"] == "paint",
          "Escape left the steps %s, tool %s" % (escaped["history"], escaped["tool"]))
    check(len(corner_grips("again.png")) == 4 and not corner_grips("escaped.png"), "Escape left the handles drawn")
    qc.compare_images(out_path("scaled.png"), out_path("escaped.png"), "escaped", fuzz="0%", bound=0)

    # Four times the page's size about the corner: 20 screen pixels are 5
    # page pixels. Back at full size the knob turns the bands 30 degrees.
    zoom_four = BANDS + ["click toolTransform", "wheel 438 289 %.4f" % FOUR, "shot four.png"]
    qc.run(zoom_four + ["answer discard", "key Ctrl+Q"])
    # Only the bottom right corner is in view.
    f = bottom_right("four.png", 1)
    # The corner moved 5 page pixels out: the pivot half as far.
    PIVOT = (PIVOT[0] + 2.5, PIVOT[1] + 2.5)
    arc = " ".join("%.2f %.2f" % (PIVOT[0] - 92 * math.sin(math.radians(a)), PIVOT[1] + 92 * math.cos(math.radians(a)))
                   for a in range(0, 31, 3))
    qc.run(zoom_four + [drag(f[0] - 3, f[1] - 3, f[0] + 17, f[1] + 17), "wheel 438 289 %.4f" % QUARTER,
                        "shot back.png", "mouse " + arc, "click finishTool", "shot turned.png", "dump turned.json",
                        "answer discard", "key Ctrl+Q"])
    grips = corner_grips("back.png")
    moved = [g for g in grips if math.hypot(g[2] - corner[0] - 5, g[3] - corner[1] - 5) < 1.5]
    check(len(grips) == 4 and moved, "after the drag at four times the corner grips lie at %s, not one at %s" % (
        [g[2:] for g in grips], (corner[0] + 5, corner[1] + 5)))
    turned = load("turned.json")
    check(turned["history"] == ["Stroke Operation"] * 2 + ["Transform Warp Operation"] and turned["status"] == "",
          "the scale, the turn and Finish made the steps %s (%s)" % (turned["history"], turned["status"]))
    # The knob swept 30 degrees about the pivot: so did the bands.
    rows, cols = np.nonzero(red_mask(out_path("turned.png")))
    check(len(cols) > 300, "the turned page shows no red bands")
    # The bands' long axis (screen rows down): the principal axis of their pixels.
    pts = np.column_stack([cols, rows]).astype(np.float64)
    _, vectors = np.linalg.eigh(np.cov((pts - pts.mean(axis=0)).T))
    axis = vectors[:, -1]
    angle = math.degrees(math.atan2(axis[1], axis[0])) % 180
    check(abs(angle - 30) < 1.5, "the bands lie at %.1f degrees after the turn" % angle)
    qc.check_reference(out_path("turned.png"), "page_transform_handles.png")


def dark_grips(name):
    """The warp box's corner grips in a shot, however they are turned: the
    parts of their dark grey outline, as (width, height, centre x, centre y)."""
    a = rgb(name)
    grey = (a.max(axis=2) - a.min(axis=2) < 24) & (a.mean(axis=2) < 110)
    # Not the grey room below the page.
    grey[480:, :] = False
    grey[:, 640:] = False
    return [(x1 - x0 + 1, y1 - y0 + 1, (x0 + x1) / 2.0, (y0 + y1) / 2.0) for x0, y0, x1, y1 in blobs(grey, True)]


def handle_blue(name):
    """The transform handles' blue."""
    a = rgb(name)
    return (abs(a[:, :, 0] - 50) < 30) & (abs(a[:, :, 1] - 90) < 30) & (a[:, :, 2] > 170)


def case_page_warp():
    """The transform tool in the distort mode chosen in its options: the
    corner grips are drawn as diamonds, the translate arrows along their
    axes; a corner drag moves that corner alone, a side drag moves its side
    through the pointer; Finish bakes the warp as one step, which the saved
    page keeps."""
    doc = out_path("warped.ils")
    start = BANDS + ["choose warpMode Distort", "click toolTransform", "shot one.png", "dump one.json"]
    qc.run(start + ["answer discard", "key Ctrl+Q"])
    grips = dark_grips("one.png")
    check(len(grips) == 4 and all(10 <= g[0] <= 13 and 10 <= g[1] <= 13 for g in grips),
          "the distort mode's corner grips are drawn as %s, not four diamonds" % grips)
    check(load("one.json")["tool"] == "transform", "the transform tool did not start")
    xs, ys = sorted({g[2] for g in grips}), sorted({g[3] for g in grips})
    check(len(xs) == 2 and len(ys) == 2, "the corner grips do not make a box: %s" % grips)
    (x0, x1), (y0, y1) = xs, ys
    pivot = ((x0 + x1) / 2, (y0 + y1) / 2)
    # The X arrow, 36 pixels right of the pivot, points along x: it is
    # wider than tall; the Y arrow above the pivot is taller than wide.
    blue = handle_blue("one.png")
    arrows = [b for b in blobs(blue) if abs((b[0] + b[2]) / 2 - pivot[0] - 36) < 8 and abs((b[1] + b[3]) / 2 - pivot[1]) < 8]
    ups = [b for b in blobs(blue) if abs((b[0] + b[2]) / 2 - pivot[0]) < 8 and abs((b[1] + b[3]) / 2 - pivot[1] + 36) < 12]
    check(len(arrows) == 1 and arrows[0][2] - arrows[0][0] > 2 * (arrows[0][3] - arrows[0][1]),
          "the X translate arrow is drawn as %s" % arrows)
    check(len(ups) == 1 and ups[0][3] - ups[0][1] > 2 * (ups[0][2] - ups[0][0]), "the Y translate arrow is drawn as %s" % ups)
    side = ((x0 + x1 + 60) / 2, (y1 + y1 + 40) / 2)
    qc.run(start + [drag(x1, y1, x1 + 60, y1 + 40), "shot corner.png", drag(side[0], side[1], side[0], side[1] + 40),
                    "shot side.png", "dump side.json", "click finishTool", "shot warped.png", "dump warped.json",
                    "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"])

    def at(name):
        return sorted((round(g[2]), round(g[3])) for g in dark_grips(name))
    r = lambda v: round(v)  # noqa: E731
    want = sorted([(r(x0), r(y0)), (r(x1), r(y0)), (r(x0), r(y1)), (r(x1 + 60), r(y1 + 40))])
    check(all(abs(a[0] - b[0]) <= 1 and abs(a[1] - b[1]) <= 1 for a, b in zip(at("corner.png"), want)),
          "after the corner drag the grips lie at %s, not %s" % (at("corner.png"), want))
    want = sorted([(r(x0), r(y0)), (r(x1), r(y0)), (r(x0), r(y1 + 40)), (r(x1 + 60), r(y1 + 80))])
    check(all(abs(a[0] - b[0]) <= 1 and abs(a[1] - b[1]) <= 1 for a, b in zip(at("side.png"), want)),
          "after the side drag the grips lie at %s, not %s" % (at("side.png"), want))
    warped = load("warped.json")
    check(warped["status"] == "" and warped["history"] == ["Stroke Operation"] * 2 + ["Transform Warp Operation"],
          "the warp and Finish made the steps %s (%s)" % (warped["history"], warped["status"]))
    check(not dark_grips("warped.png"), "the grips stay after Finish")
    # The pixels follow the box from its fixed top edge: each band moves
    # down by the share of the moved side its row lies at, 40 at the left
    # and 80 at the right bottom corner, which also went 60 out.
    red = red_mask(out_path("warped.png"))
    rows, cols = np.nonzero(red)
    top = rows < (y0 + y1) / 2 + 10
    share = lambda row: (row - y0) / (y1 - y0)  # noqa: E731
    for band, row in ((top, 200), (~top, 280)):
        left = rows[band & (cols < x0 + 20)].mean()
        check(abs(left - (row + 40 * share(row))) < 3, "the band of row %d lies at row %.1f on its left" % (row, left))
    right_end = cols[~top].max()
    check(abs(right_end - (x0 + (424 - x0) * (1 + 60 * share(280) / (x1 - x0)))) < 12,
          "the bottom band reaches column %d" % right_end)
    qc.run(["dump reopened.json", "shot reopened.png", "key Ctrl+Q"], files=[doc])
    check(load("reopened.json")["page"] == warped["page"], "the saved page reopened with other pixels")
    qc.compare_images(out_path("warped.png"), out_path("reopened.png"), "reopened", fuzz="0%", bound=0)
    qc.check_reference(out_path("reopened.png"), "page_warp.png")


def chips(name, page=(640, 480)):
    """The gradient's colour chips in a shot of a page of the size at the
    canvas's top left: the parts of their rims (dark grey, orange while
    picked; no fill colour here is either), as (width, height, centre x,
    centre y), the small parts of lines' edges left out."""
    a = rgb(name)
    rim = ((a.max(axis=2) - a.min(axis=2) < 24) & (a.mean(axis=2) < 110)) | (
        (a[:, :, 0] > 200) & (abs(a[:, :, 1] - 140) < 50) & (a[:, :, 2] < 90))
    rim[page[1]:, :] = False
    rim[:, page[0]:] = False
    # An end chip's arrow cuts its rim in two: parts that overlap are one chip.
    parts = [b for b in blobs(rim, True) if b[2] - b[0] >= 15 or b[3] - b[1] >= 15]
    merged = []
    for b in parts:
        for i, m in enumerate(merged):
            if b[0] <= m[2] and m[0] <= b[2] and b[1] <= m[3] and m[1] <= b[3]:
                merged[i] = (min(b[0], m[0]), min(b[1], m[1]), max(b[2], m[2]), max(b[3], m[3]))
                break
        else:
            merged.append(b)
    return [(x1 - x0 + 1, y1 - y0 + 1, (x0 + x1) / 2.0, (y0 + y1) / 2.0) for x0, y0, x1, y1 in merged]


def blueness(a, x, y):
    """How far the pixel is from white towards the brush's blue, 0 to 1."""
    r, g, b = a[y, x]
    return (255 - (r + g) / 2.0) / 255.0


def case_page_gradient():
    """The fill tool's gradients: a drag lays a linear one from the brush's
    colour to white and draws its start and end chips there; the end chip
    dragged turns the gradient about the start, the fill following; a
    radial one's centre and radius chips move its centre and widen it;
    Finish makes one step each, which the saved page keeps. On a page of
    320 x 240 (a white picture opened), as each drag shades it whole."""
    from PIL import Image
    doc, blank = out_path("gradient.ils"), out_path("blank.png")
    Image.new("RGB", (320, 240), (255, 255, 255)).save(blank)
    page = ["answer #0000d0", "click brushColour"]
    qc.run(page + ["choose fillMode Linear", "click toolFill", drag(100, 120, 220, 120), "shot linear.png",
                   drag(220, 120, 160, 200, 2), "shot turned.png", "click finishTool", "shot done.png",
                   "dump linear.json", "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Q"], files=[blank])
    qc.run(page + ["choose fillMode Radial", "click toolFill", drag(160, 120, 210, 120), "shot radial.png",
                   drag(210, 120, 260, 120, 2), "shot wide.png", drag(160, 120, 110, 120, 2), "shot moved.png",
                   "click finishTool", "dump radial.json", "answer discard", "key Ctrl+Q"], files=[blank])
    linear, radial = load("linear.json"), load("radial.json")
    for d, what in ((linear, "linear"), (radial, "radial")):
        check(d["status"] == "" and d["history"] == ["Fill Warp Operation"],
              "the %s gradient and its chips' drags made the steps %s (%s)" % (what, d["history"], d["status"]))
    # The chips sit on the gradient's ends and follow their drags.
    for name, ends in (("linear.png", [(100, 120), (220, 120)]), ("turned.png", [(100, 120), (160, 200)]),
                       ("radial.png", [(160, 120), (210, 120)]), ("wide.png", [(160, 120), (260, 120)]),
                       ("moved.png", [(110, 120), (260, 120)])):
        found = chips(name, (320, 240))
        check(len(found) == 2 and all(min(math.hypot(c[2] - x, c[3] - y) for c in found) < 3 for x, y in ends),
              "%s shows the chips %s, not at %s" % (name, [c[2:] for c in found], ends))
        check(all(c[0] <= 34 and c[1] <= 34 for c in found), "%s: chips of %s pixels" % (name, [c[:2] for c in found]))
    check(not chips("done.png", (320, 240)), "the chips stay after Finish")
    a, t = rgb("linear.png"), rgb("turned.png")
    # Along the drag the colour runs from blue to white; across it, it holds.
    check(blueness(a, 70, 120) > 0.8 and blueness(a, 250, 120) < 0.05 and
          abs(blueness(a, 150, 60) - blueness(a, 150, 200)) < 0.02,
          "the linear gradient shows %.2f, %.2f along and %.2f, %.2f across" % (
              blueness(a, 70, 120), blueness(a, 250, 120), blueness(a, 150, 60), blueness(a, 150, 200)))
    # Turned to run down to (160, 200): below the start it lightens, as it did not before.
    check(blueness(t, 75, 100) > 0.8 and blueness(t, 100, 165) < blueness(a, 100, 165) - 0.2 and
          blueness(t, 178, 228) < 0.05, "the turned gradient shows %.2f, %.2f (%.2f before), %.2f" % (
              blueness(t, 75, 100), blueness(t, 100, 165), blueness(a, 100, 165), blueness(t, 178, 228)))
    r, w, m = rgb("radial.png"), rgb("wide.png"), rgb("moved.png")
    # Samples off the chips, which cover 16 pixels about the ends.
    check(blueness(r, 160, 133) > 0.6 and blueness(r, 200, 160) < 0.05 and blueness(r, 160, 175) < 0.05,
          "the radial gradient shows %.2f by its centre, %.2f and %.2f past its radius" % (
              blueness(r, 160, 133), blueness(r, 200, 160), blueness(r, 160, 175)))
    check(blueness(w, 160, 175) > 0.2 and blueness(w, 200, 160) > 0.2,
          "the widened gradient shows %.2f and %.2f where the first had none" % (
              blueness(w, 160, 175), blueness(w, 200, 160)))
    check(blueness(m, 110, 142) > 0.8 and blueness(m, 110, 142) > blueness(w, 110, 142) + 0.1,
          "below the moved centre shows %.2f, %.2f before" % (blueness(m, 110, 142), blueness(w, 110, 142)))
    qc.run(["dump reopened.json", "shot reopened.png", "key Ctrl+Q"], files=[doc])
    check(load("reopened.json")["page"] == linear["page"], "the saved page reopened with other pixels")
    qc.compare_images(out_path("done.png"), out_path("reopened.png"), "reopened", fuzz="0%", bound=0)
    qc.check_reference(out_path("reopened.png"), "page_gradient.png")


def red_rows(name):
    """The red pixels of a shot: how many, and the rows they span."""
    a = rgb(name)
    red = (a[:, :, 0] > 150) & (a[:, :, 1] < 120) & (a[:, :, 2] < 120)
    rows = np.nonzero(red)[0]
    return int(red.sum()), (int(rows.min()), int(rows.max())) if len(rows) else None


def case_page_transform_large_layer():
    """The transform tool on a layer painted past the page's edges, wider
    than the largest size the tool scales to (a 4096 x 4096 page, two dabs
    of a wide brush at its sides, fitted): the layer stays drawn when the
    tool starts, a drag moves it on the canvas, Escape gives it back."""
    from PIL import Image
    blank = out_path("large.png")
    Image.new("RGB", (4096, 4096), (255, 255, 255)).save(blank)
    qc.run(["key Home", "choose brush Pen", "set brushSize 400", "set brushOpacity 100", "answer #d00000",
            "click brushColour",
            "mouse 30 300 31 300", "mouse 450 300 451 300", "shot painted.png", "key Ctrl+T", "shot started.png",
            drag(120, 480, 120, 520, 4), "shot dragged.png", "key Escape", "shot escaped.png", "dump escaped.json",
            "answer discard", "key Ctrl+Q"], files=[blank])
    painted, started, dragged = red_rows("painted.png"), red_rows("started.png"), red_rows("dragged.png")
    check(painted[0] > 5000, "the dabs drew %d red pixels" % painted[0])
    # The handles cover a few pixels of the layer; the rest is as it was.
    check(started[0] > 0.97 * painted[0] and started[1] == painted[1],
          "with the tool started the layer shows %d red pixels over rows %s, not %d over %s" % (
              started[0], started[1], painted[0], painted[1]))
    check(dragged[0] > 0.97 * painted[0] and dragged[1] and
          all(abs(d - p - 40) <= 2 for d, p in zip(dragged[1], painted[1])),
          "after a drag of 40 pixels down the layer shows %d red pixels over rows %s (before: %s)" % (
              dragged[0], dragged[1], painted[1]))
    check(load("escaped.json")["history"] == ["Stroke Operation"] * 2, "Escape left the steps %s" % (
        load("escaped.json")["history"],))
    qc.compare_images(out_path("painted.png"), out_path("escaped.png"), "escaped", fuzz="0%", bound=0)


def case_page_gradient_drag():
    """A linear gradient shows while it is dragged, each motion's: held
    after 40 motions of 3 pixels from (100, 120), the canvas shades from
    the brush's blue at the press to white at the pointer, on a page with
    a painted layer under the one filled; the release adds the chips and
    keeps the shading; Finish makes one step."""
    from PIL import Image
    blank = out_path("blank.png")
    Image.new("RGB", (320, 240), (255, 255, 255)).save(blank)
    held = " ".join("%d 120 0.6" % (100 + 3 * i) for i in range(41))
    qc.run(["choose brush Pen", "set brushSize 12", "answer #00a000", "click brushColour",
            "mouse " + " ".join("%d 40" % x for x in range(20, 301, 10)), "click addLayer", "answer #0000d0",
            "click brushColour", "choose fillMode Linear", "click toolFill", "shot before.png",
            "penhold " + held, "shot held.png", "penlift 220 120 0.6", "shot released.png", "click finishTool",
            "dump done.json", "answer discard", "key Ctrl+Q"], files=[blank])
    b, h, r = rgb("before.png"), rgb("held.png"), rgb("released.png")
    check(blueness(b, 150, 120) < 0.05, "the page was not white where the gradient goes: %.2f" % blueness(b, 150, 120))
    check(blueness(h, 70, 160) > 0.8 and blueness(h, 250, 160) < 0.05 and
          0.2 < blueness(h, 160, 160) < 0.8,
          "held after the motions the canvas shows %.2f, %.2f, %.2f along the drag, not the gradient" % (
              blueness(h, 70, 160), blueness(h, 160, 160), blueness(h, 250, 160)))
    check(not chips("held.png", (320, 240)) and len(chips("released.png", (320, 240))) == 2,
          "the chips show %d while held and %d at the release" % (
              len(chips("held.png", (320, 240))), len(chips("released.png", (320, 240)))))
    check(abs(blueness(r, 160, 160) - blueness(h, 160, 160)) < 0.02,
          "the release changed the shading: %.2f, held %.2f" % (blueness(r, 160, 160), blueness(h, 160, 160)))
    done = load("done.json")
    check(done["status"] == "" and done["history"] == ["Stroke Operation", "New Layer", "Fill Warp Operation"],
          "the held drag and Finish made the steps %s (%s)" % (done["history"], done["status"]))


def gradient_motions_unseen(page, name, steps=40):
    """Drags a linear gradient on the page the lines make, then moves the
    held pen 2 pixels at a time; answers the motions whose change the
    screen did not show once the program had handled it (the screen
    against the canvas drawn anew, and against the motion before)."""
    # The first motion reaches past the shortest gradient (25 pixels), so
    # that each later one moves its end.
    x0, y0, first = 100, 120, 140
    lines = page + ["choose fillMode Linear", "click toolFill", "penhold %d %d 0.6" % (x0, y0)]
    for i in range(steps):
        lines += ["penmove %d %d 0.6" % (first + 2 * i, y0), "screen %s-seen-%d.png" % (name, i),
                  "shot %s-drawn-%d.png" % (name, i)]
    qc.run(lines + ["penlift %d %d 0.6" % (first + 2 * steps, y0), "answer discard", "key Ctrl+Q"])
    unseen, last = [], None
    for i in range(steps):
        seen, drawn = rgb("%s-seen-%d.png" % (name, i)), rgb("%s-drawn-%d.png" % (name, i))
        if np.abs(seen - drawn).max() > 2 or (last is not None and np.array_equal(seen, last)):
            unseen.append(i)
        last = seen
    return unseen


def case_page_gradient_each_motion():
    """Each motion of a gradient's drag is on the screen once the program
    has handled it, so that a hand that stops sees where it stopped: on a
    new page with one red band, and on a page of 20 painted layers, where
    the canvas composites them all under the fill."""
    band = ["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 8", "answer #d00000",
            "click brushColour", "mouse " + " ".join("%d 200" % x for x in range(60, 421, 20))]
    painted = ["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 40"]
    for i in range(19):
        painted += ["answer #%02x%02x%02x" % (40 + 10 * i, 200 - 8 * i, 90), "click brushColour",
                    "mouse " + " ".join("%d %d" % (x, 30 + 22 * i + x // 8) for x in range(20, 621, 120)),
                    "click addLayer"]
    painted += band[2:]
    for page, name, steps in ((band, "band", 20), (painted, "painted", 12)):
        unseen = gradient_motions_unseen(page, name, steps)
        check(not unseen, "on the %s page the screen did not show motions %s of the drag" % (name, unseen))


def ruler_parts(name):
    """The transform ruler in a shot, if shown: the row of its marks (a row
    of the page's upper part with many short blue strokes) and the glyphs
    of its distance labels just above them, as boxes."""
    a = rgb(name)[:240, :640]
    blue = a[:, :, 2] - a[:, :, 0] > 40
    # The marks: rows where blue runs are many and short (the handles' blue is in squares).
    rows = [y for y in range(a.shape[0]) if 40 <= np.count_nonzero(np.diff(blue[y].astype(np.int8)) == 1)]
    if not rows:
        return None, []
    dark = a.max(axis=2) < 70
    dark[rows[0]:, :] = False
    dark[:max(0, rows[0] - 20), :] = False
    return rows[0], sorted(blobs(dark, True))


def case_page_ruler():
    """The transform tool's ruler: hidden until the X arrow is dragged, then
    laid along the page above the selection with its marks every 10 pixels
    and legible distance labels every 100 from the pivot; the arrow dragged
    onto the ruler snaps the move to its marks; Finish bakes the snapped move."""
    qc.run(BANDS + ["click toolTransform", "shot start.png", "dump start.json", "answer discard", "key Ctrl+Q"])
    one = corner_grips("start.png")
    check(len(one) == 4, "the transform tool shows the grips %s" % one)
    box = (min(g[2] for g in one), min(g[3] for g in one), max(g[2] for g in one), max(g[3] for g in one))
    pivot = ((box[0] + box[2]) / 2, (box[1] + box[3]) / 2)
    arrow = (pivot[0] + 36, pivot[1])
    check(ruler_parts("start.png")[0] is None, "the ruler shows before any drag")
    # Along the arrow first, then up onto the ruler and along it, ending
    # 72.5 pixels right of the pivot.
    qc.run(BANDS + ["click toolTransform", "mouse %.1f %.1f %.1f %.1f" % (arrow + (arrow[0] + 14, arrow[1])),
                    "shot shown.png", "animations", "shot faded.png", "answer discard", "key Ctrl+Q"])
    row, glyphs = ruler_parts("shown.png")
    check(row is not None and row < box[1], "the ruler is not shown above the selection while the arrow is dragged")
    # Once its fade has run on the canvas the ruler is gone, the handles stay.
    check(ruler_parts("faded.png")[0] is None, "the ruler is still on the canvas after its fade")
    check(len(corner_grips("faded.png")) == 4, "the grips went with the ruler's fade: %s" % corner_grips("faded.png"))
    check(len(glyphs) >= 8 and all(g[2] - g[0] <= 8 and g[3] - g[1] <= 12 for g in glyphs),
          "the ruler's labels are drawn as %s, not as single digits" % glyphs)
    zero = [g for g in glyphs if abs((g[0] + g[2]) / 2 - pivot[0]) < 3]
    hundred = [g for g in glyphs if abs(g[0] - pivot[0] - 100) < 12]
    check(len(zero) == 1 and len(hundred) >= 3, "no label 0 at the pivot (%s) and 100 beside it: %s" % (
        pivot[0], glyphs))
    path = [arrow, (arrow[0] + 14, arrow[1]), (arrow[0] + 14, (arrow[1] + row) / 2), (arrow[0] + 14, row + 2),
            (arrow[0] + 25, row + 2), (pivot[0] + 72.5, row + 2)]
    qc.run(BANDS + ["click toolTransform", "shot before.png", "mouse " + " ".join("%.1f %.1f" % p for p in path),
                    "click finishTool", "shot snapped.png", "dump snapped.json", "answer discard", "key Ctrl+Q"])
    snapped = load("snapped.json")
    check(snapped["status"] == "" and snapped["history"] == ["Stroke Operation"] * 2 + ["Transform Warp Operation"],
          "the ruler's move and Finish made the steps %s (%s)" % (snapped["history"], snapped["status"]))
    before, after = red_box("before.png"), red_box("snapped.png")
    shift = (after[0] - before[0], after[1] - before[1])
    check(shift == (70, 0) and after[2] - before[2] == 70,
          "the move over the ruler shifted the bands by %s, not by 70 (the pointer's 72.5 on its marks)" % (shift,))


def case_page_effect_preview():
    """An effect's settings changed in its argument pane show on the canvas
    at once, each change as it is made, and no step is made yet; Cancel
    gives the page back pixel for pixel; tried again and applied, the page
    keeps what the preview showed as one step, which undo takes back."""
    qc.run(["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 30", "answer #2040c0",
            "click brushColour", "mouse " + " ".join("%d 200" % x for x in range(120, 361, 20)), "shot base.png",
            "choose effectFilter shadow", "set effect_distance 8", "dump tried.json", "shot tried.png",
            "set effect_opacity 100", "shot tried2.png", "click cancelEffect", "shot cancelled.png",
            "dump cancelled.json", "set effect_distance 12", "shot again.png", "click applyEffect",
            "dump applied.json", "shot applied.png", "key Ctrl+Z", "shot undone.png", "dump undone.json",
            "answer discard", "key Ctrl+Q"])
    tried, cancelled, applied, undone = (load(n + ".json") for n in ("tried", "cancelled", "applied", "undone"))

    def changed(a, b):
        return int((np.abs(rgb(a) - rgb(b)).max(axis=2) > 0).sum())
    check(tried["tool"] == "effect-shadow" and tried["status"] == "" and "Drop Shadow Effect" not in tried["history"],
          "the setting's change: tool %s, status \"%s\", steps %s" % (tried["tool"], tried["status"], tried["history"]))
    check(changed("base.png", "tried.png") > 100, "the canvas shows no shadow while its distance is tried")
    check(changed("tried.png", "tried2.png") > 100, "the canvas does not follow the second setting")
    check(cancelled["history"] == ["Stroke Operation"] and cancelled["tool"] == "paint",
          "Cancel left the steps %s, tool %s" % (cancelled["history"], cancelled["tool"]))
    qc.compare_images(out_path("base.png"), out_path("cancelled.png"), "cancelled", fuzz="0%", bound=0)
    check(applied["history"] == ["Stroke Operation", "Drop Shadow Effect"] and applied["status"] == "" and
          applied["tool"] == "paint", "Apply made the steps %s (%s), tool %s" % (
              applied["history"], applied["status"], applied["tool"]))
    check(changed("base.png", "again.png") > 100, "the second try shows no shadow")
    qc.compare_images(out_path("again.png"), out_path("applied.png"), "applied", fuzz="0%", bound=0)
    check(undone["history"] == ["Stroke Operation"], "undo left the steps %s" % undone["history"])
    qc.compare_images(out_path("base.png"), out_path("undone.png"), "undone", fuzz="0%", bound=0)
    qc.check_reference(out_path("applied.png"), "page_effect_preview.png")


def case_page_colour_replace():
    """The colour-replace tool's widget at the middle of the view: its
    saturation and lightness diamond turned onto its corners, white at the
    top, the hue at full saturation on the right, black at the bottom and
    grey on the left, with the hue wheels around it; a drag on the wheels
    and Finish make one step, which undo takes back."""
    start = ["key Ctrl+Shift+N", "window 2", "choose brush Pen", "set brushSize 30", "answer #2040c0",
             "click brushColour", "mouse 60 120 200 120 400 120 580 120", "shot base.png"]
    qc.run(start + ["click toolColourReplace", "shot widget.png", "dump widget.json", "answer discard", "key Ctrl+Q"])
    a = rgb("widget.png")
    cy, cx = a.shape[0] // 2, a.shape[1] // 2
    check(load("widget.json")["tool"] == "color-replace", "the colour-replace tool did not start")
    top, right, bottom, left = (a[cy - 48, cx], a[cy, cx + 48], a[cy + 48, cx], a[cy, cx - 48])
    check(min(top) > 215 and right[0] > 200 and max(right[1:]) < 60 and max(bottom) < 50 and
          abs(int(left[0]) - int(left[2])) < 20 and 90 < left[0] < 170,
          "the diamond shows %s at its top, %s right, %s bottom, %s left" % (top, right, bottom, left))
    # Past the diamond's corners, inside its box, the wheels' ring shows, not the diamond.
    corner = a[cy - 40, cx + 40]
    check(not (abs(int(corner[0]) - 200) < 40 and corner[1] < 90), "the diamond fills its box: %s" % (corner,))
    # Along a radius clear of the labels, ticks and close button: the
    # target's ring, a gap, the source's ring, each in the hue a drag at
    # that angle picks (the wheel's table: 150 degrees of the wheel is hue 78).
    turn = math.radians(150)

    def at(r):
        return a[int(round(cy - r * math.sin(turn))), int(round(cx + r * math.cos(turn)))].astype(int)

    def hue_of(p):
        return colorsys.rgb_to_hsv(*(v / 255.0 for v in p))[0] * 360

    inner, gap, outer = [at(r) for r in range(72, 97, 4)], [at(r) for r in (103, 104)], [at(r) for r in range(112, 134, 4)]
    check(all(p.max() - p.min() > 150 and abs(hue_of(p) - 78) < 6 for p in inner),
          "the target ring at 72..96 pixels shows %s" % [tuple(p) for p in inner])
    check(all(p.min() > 200 for p in gap), "no gap between the rings at 103..104 pixels: %s" % [tuple(p) for p in gap])
    check(all(40 < p.max() - p.min() and p.min() > 60 and abs(hue_of(p) - 78) < 6 for p in outer),
          "the source ring at 112..132 pixels shows %s" % [tuple(p) for p in outer])
    # The source wheel taken (a press on it only selects it) and turned
    # onto the stroke's blue: 260 degrees of the wheel, hue 226.
    arc = " ".join("%.1f %.1f" % (cx + 122 * math.cos(math.radians(t)), cy - 122 * math.sin(math.radians(t)))
                   for t in range(200, 261, 10))
    # The source's range starts with no width: its triangle, at the range's
    # end on the ring, dragged on along it widens the range about the blue.
    widen = " ".join("%.1f %.1f" % (cx + 122.5 * math.cos(math.radians(t)), cy - 122.5 * math.sin(math.radians(t)))
                     for t in range(260, 281, 4))
    # Then the target wheel taken and turned to red, what the blue becomes.
    onto = " ".join("%.1f %.1f" % (cx + 84 * math.cos(math.radians(t)), cy - 84 * math.sin(math.radians(t)))
                    for t in range(60, -1, -10))
    qc.run(start + ["click toolColourReplace", "mouse " + arc, "mouse " + widen, "mouse " + onto, "click finishTool", "dump replaced.json",
                    "shot replaced.png", "key Ctrl+Z", "shot undone.png", "dump undone.json", "answer discard",
                    "key Ctrl+Q"])
    painted, replaced_px = rgb("base.png")[120, 100:560].astype(int), rgb("replaced.png")[120, 100:560].astype(int)
    check(np.abs(painted - replaced_px).max() > 60, "the wheel's drag left the stroke's colour as it was: %s, now %s"
          % (tuple(painted[200]), tuple(replaced_px[200])))
    replaced, undone = load("replaced.json"), load("undone.json")
    check(replaced["status"] == "" and replaced["history"] == ["Stroke Operation", "Color Replace Effect"],
          "the wheel's drag and Finish made the steps %s (%s)" % (replaced["history"], replaced["status"]))
    check(undone["history"] == ["Stroke Operation"], "undo left the steps %s" % undone["history"])
    qc.compare_images(out_path("base.png"), out_path("undone.png"), "undone", fuzz="0%", bound=0)


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    # The program's runner, with these cases in its table.
    qc.CASES.update(CASES)
    sys.exit(qc.main())
