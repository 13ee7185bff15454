#!/usr/bin/env python3
"""The transform tool's warp in its Curve Edit mode on an illustration page,
as a user meets it: the real quillcraft on a display, driven by an event
script, judged by the pixels of its canvas and by the document it saved.

    quillcraft_warp_case.py --binary B --platform offscreen|xvfb --case NAME
                            --out DIR --references DIR [--regenerate]
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import quillcraft_case as qc  # noqa: E402
import quillcraft_page_handles_case as handles  # noqa: E402

check, load, out_path, red_mask = qc.check, qc.load, qc.out_path, qc.red_mask
BANDS, drag = handles.BANDS, handles.drag


def marks(name):
    """The dark grey handles of the warp in a shot of the 640 x 480 page:
    its point diamonds and the delete buttons beside the inner ones, a
    button and its point taken as one, as (width, height, centre x, centre y)."""
    a = handles.rgb(name)
    grey = (a.max(axis=2) - a.min(axis=2) < 30) & (a.mean(axis=2) < 200)
    grey[480:, :] = False
    grey[:, 640:] = False
    boxes = [list(b) for b in qc.blobs(grey, True)]
    joined = True
    while joined:
        joined = False
        for i in range(len(boxes)):
            for j in range(i + 1, len(boxes)):
                p, q = boxes[i], boxes[j]
                if p[0] - 6 <= q[2] and q[0] - 6 <= p[2] and p[1] - 6 <= q[3] and q[1] - 6 <= p[3]:
                    boxes[i] = [min(p[0], q[0]), min(p[1], q[1]), max(p[2], q[2]), max(p[3], q[3])]
                    del boxes[j]
                    joined = True
                    break
            if joined:
                break
    return [(x1 - x0 + 1, y1 - y0 + 1, (x0 + x1) / 2.0, (y0 + y1) / 2.0) for x0, y0, x1, y1 in boxes]


def split(name, corners):
    """The marks of a shot on the box's corners and those off them."""
    found = marks(name)
    near = lambda m: min(math.hypot(m[2] - x, m[3] - y) for x, y in corners) < 6  # noqa: E731
    return [m for m in found if near(m)], [m for m in found if not near(m)]


def case_warp_curve_edit():
    """The warp's Curve Edit mode: a press on a side makes a point of its
    boundary curve there and drags it, which bends the side and the warped
    pixels; the point shows with its delete button, which Distort hides; a
    drag on that point moves it (no second point is made on top of it) and
    the warp follows; Finish makes it one step, the saved page keeps it and
    undo gives the bands back."""
    doc, added_doc = out_path("curved.ils"), out_path("added.ils")
    start = BANDS + ["shot bands.png", "choose warpMode Curve Edit", "click toolTransform", "shot start.png"]
    # The right side's middle, pulled out 30 pixels.
    add = drag(431, 240, 461, 240)
    qc.run(start + [add, "shot added.png", "click finishTool", "dump added.json", "answer %s" % added_doc,
                    "key Ctrl+Shift+S", "key Ctrl+Q"])
    qc.run(start + [add, drag(461, 240, 481, 270), "shot moved.png", "choose warpMode Distort", "shot distort.png",
                    "choose warpMode Curve Edit", "click finishTool", "shot warped.png", "dump warped.json",
                    "answer %s" % doc, "key Ctrl+Shift+S", "key Ctrl+Z", "shot undone.png", "dump undone.json",
                    "answer discard", "key Ctrl+Q"])
    # The four corners of the box round the bands, in Curve Edit's diamonds.
    corners, others = split("start.png", [(x, y) for x in (50.5, 430.5) for y in (190.5, 288.5)])
    check(len(corners) == 4 and not others, "Curve Edit starts with the handles %s" % marks("start.png"))
    box = [(c[2], c[3]) for c in corners]
    _, inner = split("added.png", box)
    check(len(inner) == 1 and math.hypot(inner[0][2] - 461, inner[0][3] - 240) < 16,
          "after the press on the side the handles off the corners are %s, not one point at (461, 240)" % inner)
    _, inner = split("moved.png", box)
    check(len(inner) == 1 and math.hypot(inner[0][2] - 481, inner[0][3] - 270) < 16,
          "after the drag on the side's point the handles off the corners are %s, not one point at (481, 270)"
          % inner)
    # Distort draws the corners as its own larger diamonds and hides the side's point.
    corners, inner = split("distort.png", box)
    check(len(corners) == 4 and not inner and all(c[0] >= 10 and c[1] >= 10 for c in corners),
          "Distort shows the handles %s" % marks("distort.png"))
    check(all(c[0] <= 9 and c[1] <= 9 for c in split("moved.png", box)[0]),
          "Curve Edit's corners are drawn as %s" % split("moved.png", box)[0])
    # The bend reaches the pixels: the point's drag changed them again.
    bands, added, moved = (red_mask(out_path(n))[:480, :640] for n in ("bands.png", "added.png", "moved.png"))
    check((bands != added).sum() > 300, "the new point left the bands as they were")
    check((added != moved).sum() > 300, "the drag on the point left the warped bands as they were")
    warped, undone, first = load("warped.json"), load("undone.json"), load("added.json")
    check(warped["status"] == "" and warped["history"] == ["Stroke Operation"] * 2 + ["Transform Warp Operation"],
          "the curve edits and Finish made the steps %s (%s)" % (warped["history"], warped["status"]))
    check(first["history"] == warped["history"] and first["page"] != warped["page"],
          "the page saved after the drag on the point is the one saved before it")
    check(undone["history"] == ["Stroke Operation"] * 2, "undo left the steps %s" % undone["history"])
    qc.compare_images(out_path("bands.png"), out_path("undone.png"), "undone", fuzz="0%", bound=0)
    qc.run(["dump reopened.json", "shot reopened.png", "key Ctrl+Q"], files=[doc])
    check(load("reopened.json")["page"] == warped["page"], "the saved page reopened with other pixels")
    qc.compare_images(out_path("warped.png"), out_path("reopened.png"), "reopened", fuzz="0%", bound=0)


def case_warp_held_gradient():
    """A gradient's chip dragged held zoomed out shows the gradient as
    Finish lays it: a flat green picture (4096 x 4096) opened fitted at a
    quarter, a layer added, a linear gradient from black to white laid over
    it with the Fill tool, on its own and on a page of painted layers; its
    end chip held through 50 motions of (-3, -1) pixels. The held frame is
    the finished page but at the edges of the strokes beneath and where the
    gradient's chips and bar are: its light end covers the layers beneath
    as white, no green shows through it."""
    import quillcraft_transform_case as tc
    png = out_path("green.png")
    width, height, page = tc.fitted_page(png, (40, 200, 60))
    left, top, side = page
    y = top + side // 2
    start, end = (left + side // 8, y), (left + 7 * side // 8, y)
    painted = []
    for i in range(6):
        painted += ["click addLayer"] + tc.across(page, 0.1 + 0.15 * i, colour="#%02x30%02x" % (60 + 30 * i, 200 - 25 * i))
    moved = (end[0] - 150, end[1] - 50)

    def chips(shape):
        """The gradient's handles while held: its two chips and the bar
        between them."""
        rows, cols = np.mgrid[0:shape[0], 0:shape[1]]
        near = np.zeros(shape, bool)
        for x, y0 in (start, moved):
            near |= np.hypot(cols - x, rows - y0) < 16
        ux, uy = moved[0] - start[0], moved[1] - start[1]
        length = np.hypot(ux, uy)
        along = ((cols - start[0]) * ux + (rows - start[1]) * uy) / length
        off = np.abs((cols - start[0]) * uy - (rows - start[1]) * ux) / length
        return near | ((along >= 0) & (along <= length) & (off < 3))

    for name, lines in (("flat", []), ("painted", painted)):
        lines = lines + ["click addLayer", "answer #000000", "click brushColour", "choose fillMode Linear",
                         "click toolFill", "mouse %d %d %d %d %d %d" % (start + ((start[0] + end[0]) // 2, y) + end)]
        apart, thick, white, still, pixels = tc.held_and_finished(name, lines, [png], end, (-3, -1), 50, chips)
        with open(out_path(name + "-figures.txt"), "w") as f:
            f.write("apart %d thick %d white %d still %s of %d\n" % (apart, thick, white, still, pixels))
        done = load(name + ".json")
        check(done["history"][-1:] == ["Fill Warp Operation"], "%s: the fill made the steps %s" %
              (name, done["history"]))
        from PIL import Image
        finished = np.asarray(Image.open(out_path(name + "-finished.png")).convert("RGB")).astype(np.int32)
        check(finished[y, end[0] - 200].min() > 150 and finished[y, start[0] + 10].max() < 60,
              "%s: Finish did not lay the gradient from black to white: %s, %s" %
              (name, finished[y, start[0] + 10], finished[y, end[0] - 200]))
        check(white == 0 and apart <= 4 * side and thick <= 200,
              "%s: the held frame differs from the finished page on %d of %d canvas pixels by more than 16 "
              "levels (%d at most), %d of them with every neighbour (200 at most), %d white" %
              (name, apart, pixels, 4 * side, thick, white))
        check(still, "%s: the frame at rest parts further from the finished page than the held one" % name)


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    # The program's runner, with these cases in its table.
    qc.CASES.update(CASES)
    sys.exit(qc.main())
