#!/usr/bin/env python3
"""Draws the images, cursors and colours of the resource kit that the
handle files beside (epIllustration/make_handles.py, the curve model's
display.res) leave out, and writes each add-in's "kit.res" naming them;
and the paper textures of the background (../papers/).
Flat shapes in the handle colours on a transparent ground; cursors at
24x24 with their hot spot. Run from anywhere; stdlib only.
"""
import colorsys
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
NORMAL, ACTIVE, PASSIVE, HOVER = (51, 89, 204), (255, 140, 25), (140, 140, 153), (255, 191, 102)
DARK, WHITE = (26, 26, 31), (255, 255, 255)


def write_png(path, width, height, rgba):
    rows = b"".join(b"\x00" + bytes(v for x in range(width) for v in rgba(x, y)) for y in range(height))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
                + chunk(b"IEND", b""))


def coverage(inside, x, y):
    """How much of the pixel the shape covers, from 4x4 samples."""
    n = 0
    for i in range(4):
        for j in range(4):
            n += inside(x + (i + 0.5) / 4.0, y + (j + 0.5) / 4.0)
    return n / 16.0


def painted(w, h, layers):
    """Pixels of shapes laid over each other: (inside(x, y), colour) pairs."""
    def rgba(x, y):
        r = g = b = a = 0.0
        for inside, colour in layers:
            c = coverage(inside, x, y)
            if c <= 0:
                continue
            col = colour(x, y) if callable(colour) else colour
            r, g, b = (r * (1 - c) + col[0] * c, g * (1 - c) + col[1] * c, b * (1 - c) + col[2] * c)
            a = a + (1 - a) * c
        return (int(round(r)), int(round(g)), int(round(b)), int(round(a * 255)))
    return rgba


def disc(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def ring(cx, cy, r0, r1):
    return lambda x, y: r0 * r0 <= (x - cx) ** 2 + (y - cy) ** 2 <= r1 * r1


def box(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def segment(ax, ay, bx, by, half):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / float(dx * dx + dy * dy)))
        return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= half * half
    return inside


def triangle(a, b, c):
    def side(p, q, x, y):
        return (q[0] - p[0]) * (y - p[1]) - (q[1] - p[1]) * (x - p[0])

    def inside(x, y):
        s = (side(a, b, x, y), side(b, c, x, y), side(c, a, x, y))
        return all(v >= 0 for v in s) or all(v <= 0 for v in s)
    return inside


def arc(cx, cy, r0, r1, start, end):
    """A ring between two angles (degrees, y down)."""
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        ang = math.degrees(math.atan2(y - cy, x - cx)) % 360
        return r0 <= d <= r1 and (start <= ang <= end if start <= end else ang >= start or ang <= end)
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


# ---- the images, by add-in: name -> (file, width, height, layers) ----------


def chip(colour, edge):
    return [(disc(8, 8, 7.5), edge), (disc(8, 8, 5.5), colour)]


def cycle(colour):
    # Two arcs chasing each other, with heads.
    return [(union(arc(10, 10, 6, 8.5, 200, 340), arc(10, 10, 6, 8.5, 20, 160),
                   triangle((17.5, 7), (20, 12.5), (14, 12)), triangle((2.5, 13), (0, 7.5), (6, 8))), colour)]


def smooth(colour):
    wave = lambda x, y: abs(y - (10 + 4 * math.sin((x - 2) / 16.0 * 2 * math.pi))) <= 1.4 and 2 <= x <= 18
    return [(disc(10, 10, 9.5), WHITE), (ring(10, 10, 8, 9.5), colour), (wave, colour)]


# Hue by wheel angle, the toolkit's colour-wheel table (a hue every 30
# degrees of the wheel): the ring shows the hue a drag at that angle picks.
WHEEL_HUES = (0, 23, 34, 47, 60, 78, 117, 191, 208, 235, 277, 323, 360)


def wheel_hue(angle):
    turn = (angle % 360.0) / 30.0
    k = min(int(turn), 11)
    return WHEEL_HUES[k] + (WHEEL_HUES[k + 1] - WHEEL_HUES[k]) * (turn - k)


# The widget's rings in screen pixels: the target's inside the source's,
# a gap between them, both clear of the 112-pixel diamond; the close
# button beyond the outer ring.
RINGS = {"hue_wheel": (68, 100), "hue_wheel_thin": (108, 137)}
CLOSE_BUTTON_RADIUS = 152


def hue_ring(size, r0, r1, lift):
    c = size / 2.0

    def colour(x, y):
        # Image rows run down the screen; wheel angles turn up from +x.
        hue = wheel_hue(math.degrees(math.atan2(-(y - c), x - c))) / 360.0
        r, g, b = colorsys.hsv_to_rgb(hue % 1.0, 1.0, 1.0)
        return tuple(min(255, int(v * 255 * (1 - lift) + 255 * lift)) for v in (r, g, b))
    return [(ring(c, c, r0, r1), colour)]


def hue_wheels():
    out = {}
    for name, (r0, r1) in RINGS.items():
        # One image pixel a screen pixel, the ring's outer border inside it.
        size = 2 * (r1 + 1)
        # invisible: the ring's place only, for picking; inactive: washed out.
        for suffix, lift in (("", 0.0), ("_hover", 0.25), ("_inactive", 0.6), ("_inactive_hover", 0.45)):
            out[name + suffix] = (name + suffix + ".png", size, size, hue_ring(size, r0, r1, lift))
        out[name + "_invisible"] = (name + "_invisible.png", size, size,
                                    [(ring(size / 2.0, size / 2.0, r0, r1), lambda x, y: (255, 255, 255))])
    return out


def diamond():
    # A square the handle turns an eighth clockwise into its diamond: the
    # top left corner goes to the top (white), the top right to the right
    # (full saturation), the bottom right to the bottom (black), the bottom
    # left to the left (grey). 56 * sqrt(2) pixels square, so that its
    # diamond is the 112 pixels the marker moves in.
    def colour(x, y):
        u, v = x / (DIAMOND - 1.0), y / (DIAMOND - 1.0)
        s, l = (u - v + 1) / 2, 1 - (u + v) / 2
        r, g, b = colorsys.hls_to_rgb(0.0, l, s)
        return (int(r * 255), int(g * 255), int(b * 255))
    return [(lambda x, y: True, colour)]


DIAMOND = 79


def cross(colour, ground):
    return [(disc(8, 8, 7.5), ground),
            (union(segment(4.5, 4.5, 11.5, 11.5, 1.3), segment(11.5, 4.5, 4.5, 11.5, 1.3)), colour)]


def slider(colour):
    return [(box(0, 8, 31, 15), PASSIVE), (box(1, 9, 30, 14), colour)]


def slider_end(colour):
    return [(disc(6, 12, 5.5), DARK), (disc(6, 12, 4), colour)]


ILLUSTRATION = {
    "KCurveEdit": dict(
        [("smoothAll_passive", ("smoothAll_passive.png", 20, 20, smooth(NORMAL))),
         ("smoothAll_active", ("smoothAll_active.png", 20, 20, smooth(ACTIVE))),
         ("cycle_passive", ("cycle_passive.png", 20, 20, cycle(NORMAL))),
         ("cycle_hover", ("cycle_hover.png", 20, 20, cycle(HOVER))),
         ("cycle_active", ("cycle_active.png", 20, 20, cycle(ACTIVE)))]
        + [("slider_" + s, ("slider_%s.png" % s, 32, 24, slider(c)))
           for s, c in (("passive", NORMAL), ("hover", HOVER), ("active", ACTIVE))]
        + [("slider_end_" + s, ("slider_end_%s.png" % s, 12, 24, slider_end(c)))
           for s, c in (("passive", NORMAL), ("hover", HOVER), ("active", ACTIVE))]),
    "ColorPointManip": {
        "ColorChip_arrow": ("ColorChip_arrow.png", 16, 10, [(triangle((1, 9), (15, 9), (8, 1)), DARK)]),
        "ColorChip_color": ("ColorChip_color.png", 16, 16, chip(WHITE, DARK)),
        "ColorChip_highlight": ("ColorChip_highlight.png", 16, 16, chip(WHITE, ACTIVE)),
        "ColorChip_pre_highlight": ("ColorChip_pre_highlight.png", 16, 16, chip(WHITE, HOVER)),
    },
    "ColorReplaceManip": dict(
        [("gradient_diamond", ("gradient_diamond.png", DIAMOND, DIAMOND, diamond())),
         ("close_normal", ("close_normal.png", 16, 16, cross(WHITE, PASSIVE))),
         ("close_highlighted", ("close_highlighted.png", 16, 16, cross(WHITE, ACTIVE)))]
        + list(hue_wheels().items())),
    "FillManip": {
        "FillOrigin_default": ("FillOrigin_default.png", 14, 14, [(disc(7, 7, 6.5), WHITE), (ring(7, 7, 4.5, 6.5), NORMAL)]),
        "FillOrigin_highlight": ("FillOrigin_highlight.png", 14, 14,
                                 [(disc(7, 7, 6.5), WHITE), (ring(7, 7, 4.5, 6.5), ACTIVE)]),
    },
}


def cursor_arrow(extra):
    """The pointer, its tip at (1, 1), with a sign at its lower right."""
    pointer = triangle((1, 1), (1, 17), (12, 12))
    return [(pointer, WHITE), (triangle((2, 3), (2, 15), (10, 11.5)), DARK)] + extra


CURSORS = {
    ("epCommonModel", "DirectionPointManip"): {
        "Floodfill_Color_Add": ("cursor_fill_colour_add.png", "1 1", cursor_arrow(
            [(disc(18, 18, 5.5), WHITE), (union(box(15, 17.2, 21, 18.8), box(17.2, 15, 18.8, 21)), NORMAL)])),
        "Rotate": ("cursor_rotate.png", "12 12", [(arc(12, 12, 6, 9.5, 40, 320), WHITE),
                                                  (arc(12, 12, 7, 8.5, 45, 315), DARK),
                                                  (triangle((14, 1), (21, 6), (14, 10)), DARK)]),
    },
    ("epIllustrationUI", "BrushToolImplBase"): {
        "brushDisable": ("cursor_brush_disable.png", "12 12", [(ring(12, 12, 6, 10), WHITE), (ring(12, 12, 7, 9), (200, 30, 30)),
                                                              (segment(6.5, 17.5, 17.5, 6.5, 1.4), (200, 30, 30))]),
    },
    ("epIllustration", "ColorPointManip"): {
        "ColorChip_drag": ("cursor_chip_drag.png", "12 12", [(segment(3, 12, 21, 12, 2), WHITE),
                                                            (segment(4, 12, 20, 12, 1), DARK),
                                                            (triangle((1, 12), (6, 7), (6, 17)), DARK),
                                                            (triangle((23, 12), (18, 7), (18, 17)), DARK)]),
    },
    ("epIllustration", "VectorTextManip"): {
        "add-text-cur": ("cursor_add_text.png", "12 12", [(box(11, 4, 13, 20), DARK), (box(8, 4, 16, 5.5), DARK),
                                                          (box(8, 18.5, 16, 20), DARK),
                                                          (union(box(17, 19.3, 23, 20.7), box(19.3, 17, 20.7, 23)),
                                                           NORMAL)]),
        "move-text-cur": ("cursor_move_text.png", "12 12", [(union(segment(12, 3, 12, 21, 1), segment(3, 12, 21, 12, 1)), DARK),
                                                            (triangle((12, 0), (8, 5), (16, 5)), DARK),
                                                            (triangle((12, 24), (8, 19), (16, 19)), DARK),
                                                            (triangle((0, 12), (5, 8), (5, 16)), DARK),
                                                            (triangle((24, 12), (19, 8), (19, 16)), DARK)]),
    },
}

VALUES = {
    ("epIllustration", "ColorReplaceManip"): {
        "inner_ring_inner_border": RINGS["hue_wheel"][0], "inner_ring_outer_border": RINGS["hue_wheel"][1],
        "outer_ring_inner_border": RINGS["hue_wheel_thin"][0], "outer_ring_outer_border": RINGS["hue_wheel_thin"][1],
        "close_button_radius": CLOSE_BUTTON_RADIUS},
}

COLOURS = {
    # The strip is light and a little see-through, so that its marks and
    # digits show over any page.
    ("epIllustration", "RulerManip"): {"mark-normal": "0.2 0.35 0.8 1", "digit-normal": "0.1 0.1 0.12 1",
                                       "digit-highlighted": "1 0.55 0.1 1", "manip-normal": "0.96 0.97 1 0.85",
                                       "manip-active": "1 0.94 0.82 0.9", "manip-passive": "0.9 0.9 0.93 0.6"},
}


def grain(seed, scale, strength, fibres):
    """A paper's tooth: smooth value noise over a few octaves, lighter
    fibres along x where `fibres`; grey levels about 235."""
    size = 256

    def lattice(n):
        state = seed * 7919 + 1
        out = []
        for _ in range(n * n):
            state = (state * 1103515245 + 12345) & 0x7FFFFFFF
            out.append(state / float(0x7FFFFFFF))
        return out
    octaves = [(scale * 2 ** k, 0.5 ** k, lattice(size // (scale * 2 ** k) if size // (scale * 2 ** k) > 1 else 2))
               for k in range(3) if size // (scale * 2 ** k) >= 2]

    def noise(x, y):
        total = 0.0
        for cell, weight, values in octaves:
            n = size // cell
            gx, gy = x / float(cell), y / float(cell)
            x0, y0 = int(gx) % n, int(gy) % n
            x1, y1 = (x0 + 1) % n, (y0 + 1) % n
            fx, fy = gx - int(gx), gy - int(gy)
            fx, fy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
            a = values[y0 * n + x0] * (1 - fx) + values[y0 * n + x1] * fx
            b = values[y1 * n + x0] * (1 - fx) + values[y1 * n + x1] * fx
            total += weight * (a * (1 - fy) + b * fy)
        return total / sum(w for _, w, _ in octaves)

    def rgba(x, y):
        v = noise(x, y)
        if fibres:
            v = 0.7 * v + 0.3 * noise(x * 0.25, y * 4 % size)
        level = int(round(235 + strength * (v - 0.5) * 2))
        level = max(0, min(255, level))
        return (level, level, max(0, level - 6), 255)
    return size, rgba


# The background's paper textures 1 to 6: from fine to coarse, two laid.
PAPERS = [(1, 2, 10, False), (2, 4, 16, False), (3, 8, 22, False), (4, 16, 28, False), (5, 4, 18, True),
          (6, 8, 26, True)]


def draw_papers():
    folder = os.path.join(os.path.dirname(HERE), "papers")
    os.makedirs(folder, exist_ok=True)
    for number, scale, strength, fibres in PAPERS:
        size, rgba = grain(number, scale, strength, fibres)
        write_png(os.path.join(folder, "paper%d.png" % number), size, size, rgba)
    # A hidden background shows the transparency pattern.
    write_png(os.path.join(folder, "checkboard.png"), 16, 16,
              lambda x, y: (204, 204, 204, 255) if (x // 8 + y // 8) % 2 else (255, 255, 255, 255))
    # The symmetry tool's texture fill: a grid of dots over a soft ground.
    symmetry = os.path.join(HERE, "epIllustration", "SymmetryManip")
    os.makedirs(symmetry, exist_ok=True)
    write_png(os.path.join(symmetry, "Texture_256.png"), 256, 256,
              painted(256, 256, [(box(0, 0, 256, 256), (236, 240, 248)),
                                 (lambda x, y: (x % 32 - 16) ** 2 + (y % 32 - 16) ** 2 <= 36, NORMAL)]))


def main():
    draw_papers()
    kits = {}
    for group, images in ILLUSTRATION.items():
        kits.setdefault("epIllustration", {}).setdefault(group, []).extend(
            '<image name="%s" file="%s"/>' % (name, spec[0]) for name, spec in images.items())
        for name, (file, w, h, layers) in images.items():
            os.makedirs(os.path.join(HERE, "epIllustration"), exist_ok=True)
            write_png(os.path.join(HERE, "epIllustration", file), w, h, painted(w, h, layers))
    for (addin, group), cursors in CURSORS.items():
        os.makedirs(os.path.join(HERE, addin), exist_ok=True)
        for name, (file, origin, layers) in cursors.items():
            write_png(os.path.join(HERE, addin, file), 24, 24, painted(24, 24, layers))
            kits.setdefault(addin, {}).setdefault(group, []).append(
                '<cursor name="%s" file="%s" origin="%s"/>' % (name, file, origin))
    for (addin, group), colours in COLOURS.items():
        kits.setdefault(addin, {}).setdefault(group, []).extend(
            '<color name="%s" rgba="%s"/>' % (name, rgba) for name, rgba in colours.items())
    for (addin, group), values in VALUES.items():
        kits.setdefault(addin, {}).setdefault(group, []).extend(
            '<value name="%s" value="%s"/>' % (name, value) for name, value in values.items())
    for addin, groups in sorted(kits.items()):
        with open(os.path.join(HERE, addin, "kit.res"), "w") as f:
            f.write("<uiresources>\n")
            for group, items in sorted(groups.items()):
                f.write('<group name="%s">%s</group>\n' % (group, "".join(items)))
            f.write("</uiresources>\n")


if __name__ == "__main__":
    main()
