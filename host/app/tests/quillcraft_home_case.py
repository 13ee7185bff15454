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
import struct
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


# ---- Home over the same curve with other knots --------------------------------------


def sketch_index(data):
    """A sketch file's entries: (name, where its offset field lies,
    offset, size), and where the file's first line holds the index's
    offset."""
    head = data.index(b"\n@\n", data.index(b"PackageFile\n")) + 3
    end = data.index(b"\n", head)
    at = int(data[head:end])
    entries, pos = [], data.index(b"package.entry\n@\n", at) + len(b"package.entry\n@\n")
    while True:
        kind, _, size = struct.unpack_from("<iii", data, pos)
        if kind != 2:
            break
        body = pos + 12
        name = data[body:data.index(b"\0", body)]
        field = body + len(name) + 1
        offset, length = struct.unpack_from("<QQ", data, field)
        entries.append((name.decode(), field, offset, length))
        pos = body + size
    return (head, end), entries


# A spline's form part: its marker, its length, then spans, degree, form
# and dimension (four bytes each) and whether it is rational (one).
SPLINE_FORM = 1 + 4 + 4 * 4 + 1


def spline_packet(data, curve):
    """Where a dumped curve's spline packet lies in an uncompressed sketch
    file: (start, end) of its three parts (its form, points and knots)
    after the packet's header of type, flag, length and reference."""
    knots = struct.pack("<%dd" % len(curve["knots"]), *curve["knots"])
    tail = b"." + struct.pack("<i", 4 + len(knots)) + knots
    at = data.find(tail)
    check(at > 0 and data.find(tail, at + 1) < 0, "the sketch file holds curve %d's knots %d times" %
          (curve["id"], data.count(tail)))
    points = 8 * 3 * (len(curve["knots"]) - curve["degree"] - 1)
    start = at - (1 + 4 + points) - SPLINE_FORM
    spans, degree, _, dim = struct.unpack_from("<iiii", data, start + 5)
    check(data[start:start + 5] == b"." + struct.pack("<i", SPLINE_FORM - 1) and data[start + 21] == 0 and
          (spans, degree, dim) == (curve["spans"], curve["degree"], 3),
          "curve %d's spline is not stored as this case reads it" % curve["id"])
    _, flag, length, _ = struct.unpack_from("<iiii", data, start - 16)
    check(flag == 1 and length == 4 + (at + len(tail)) - start, "curve %d's spline packet has length %d" %
          (curve["id"], length))
    return start, at + len(tail)


def with_knots(knots, pts, p, inserted):
    """The same non-rational spline (x, y, z control points) with more
    knots: (knots, points), by inserting each knot in turn."""
    knots, pts = list(knots), [list(q) for q in pts]
    for u in inserted:
        k = max(i for i in range(len(knots) - 1) if knots[i] <= u < knots[i + 1])
        out = []
        for i in range(len(pts) + 1):
            if i <= k - p:
                out.append(pts[i])
            elif i > k:
                out.append(pts[i - 1])
            else:
                a = (u - knots[i]) / (knots[i + p] - knots[i])
                out.append([(1 - a) * pts[i - 1][j] + a * pts[i][j] for j in range(3)])
        pts, knots = out, knots[:k + 1] + [u] + knots[k + 1:]
    return knots, pts


def spline_at(knots, pts, p, t):
    """De Boor's point of a non-rational spline at t."""
    k = max(i for i in range(p, len(knots) - p - 1) if knots[i] <= t) if t < knots[-1] else len(knots) - p - 2
    d = [list(pts[j + k - p]) for j in range(p + 1)]
    for r in range(1, p + 1):
        for j in range(p, r - 1, -1):
            i = j + k - p
            a = (t - knots[i]) / (knots[i + 1 + p - r] - knots[i])
            d[j] = [(1 - a) * d[j - 1][c] + a * d[j][c] for c in range(3)]
    return d[p]


def rewrite_spline(source, target, curve, inserted):
    """A copy of an uncompressed sketch file with one curve's spline stored
    with more knots, the same curve; the entries after it moved along."""
    data = open(source, "rb").read()
    start, end = spline_packet(data, curve)
    count = len(curve["knots"]) - curve["degree"] - 1
    stored = [struct.unpack_from("<3d", data, start + SPLINE_FORM + 5 + 24 * i) for i in range(count)]
    knots, pts = with_knots(curve["knots"], stored, curve["degree"], inserted)
    form = data[start:start + SPLINE_FORM]
    body = (form[:5] + struct.pack("<i", curve["spans"] + len(inserted)) + form[9:] +
            b"." + struct.pack("<i", 4 + 24 * len(pts)) + b"".join(struct.pack("<3d", *q) for q in pts) +
            b"." + struct.pack("<i", 4 + 8 * len(knots)) + struct.pack("<%dd" % len(knots), *knots))
    grown = len(body) - (end - start)
    (head, head_end), entries = sketch_index(data)
    out = bytearray(data[:start - 8] + struct.pack("<i", 4 + len(body)) + data[start - 4:start] + body + data[end:])
    # The index lies after every entry: its fields, and the first line.
    shift = lambda at: at + grown if at >= end else at  # noqa: E731
    for _, field, offset, length in entries:
        holds = offset <= start < offset + length
        struct.pack_into("<QQ", out, shift(field), shift(offset), length + grown if holds else length)
    at = int(data[head:head_end])
    text = str(shift(at)).encode()
    check(len(text) <= head_end - head, "the index offset outgrew its field")
    out[head:head_end] = text.ljust(head_end - head)
    with open(target, "wb") as f:
        f.write(bytes(out))
    return (curve["knots"], stored), (knots, pts)


def case_home_other_knots():
    """The same drawing with one curve stored with other knots (the shape
    unchanged, as a curve made again has) frames the same under Home: the
    same view and the same ink, to the pixel."""
    made, other = out_path("made.ils"), out_path("knots.ils")
    # Saved uncompressed, so that the case can rewrite a curve's knots.
    plain = dict(qc.environment(), ID_EPPF_DISABLE_COMPRESSED="1")
    # A loop begun off its turns, so that its box lies inside it, away
    # from its ends and the knots it has, and a wave within it.
    loop = [(400 + 300 * math.cos(0.7 + 2 * math.pi * i / 90), 330 + 250 * math.sin(0.7 + 2 * math.pi * i / 90))
            for i in range(91)]
    qc.run([qc.NEW_SKETCH, "mouse " + qc.point_list(loop),
            "pen " + qc.pen_list([(250 + 4 * i, 330 + 60 * math.sin(i / 6.0)) for i in range(80)]),
            "dump made.json", "answer %s" % made, "key Ctrl+Shift+S", "key Ctrl+Q"], env=plain)
    drawn = load("made.json")["curves"]
    check(len(drawn) == 2, "the sketch holds %d curves" % len(drawn))
    curve = drawn[0]
    lo, hi = curve["knots"][0], curve["knots"][-1]
    # Knots at odd places inside two spans.
    inserted = [lo + (hi - lo) * f for f in (0.137, 0.613)]
    before, (knots, pts) = rewrite_spline(made, other, curve, inserted)
    qc.run(["window 1", "key Home", "dump a.json", "shot a.png", "window 2", "key Home", "dump b.json", "shot b.png",
            "key Ctrl+Q"], files=[made, other])
    a, b = load("a.json"), load("b.json")
    check(a["curves"] == drawn, "the saved sketch opened with other curves")
    check(b["curves"][1] == drawn[1] and b["curves"][0]["knots"] == knots and
          b["curves"][0]["spans"] == curve["spans"] + 2,
          "the rewritten sketch opened with knots %s, not %s" % (b["curves"][0]["knots"], knots))
    # The rewrite keeps the shape: the same points along it.
    p = curve["degree"]
    for i in range(41):
        t = lo + (hi - lo) * i / 40
        q, r = spline_at(before[0], before[1], p, t), spline_at(knots, pts, p, t)
        check(max(abs(q[c] - r[c]) for c in range(2)) <= 1e-6, "the rewrite moved the curve at %g" % t)
    same_view(a, b, "the curve with other knots")
    check(dark_box("a.png") == dark_box("b.png"), "Home inks the box %s with other knots, %s as drawn" %
          (dark_box("b.png"), dark_box("a.png")))
    same_shot("a.png", "b.png", "the curve with other knots")


CASES = {name[5:]: f for name, f in globals().items() if name.startswith("case_")}

if __name__ == "__main__":
    # The program's runner, with these cases in its table.
    qc.CASES.update(CASES)
    sys.exit(qc.main())
