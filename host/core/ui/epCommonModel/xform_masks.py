#!/usr/bin/env python3
"""Draws the kit's handle images and writes them beside this file.

The transform handles' masks (group XFormManip) are drawn dark on white:
the display turns such an image into a mask (alpha 255 - mean of r, g, b),
so dark texels become opaque. The curve handles' images and cursors
(groups CurveManip, DirectionPointManip, CheckMarkManip) are drawn in
colour on a transparent ground and shown as they are.
Run from this folder; stdlib only.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write_rgba(name, width, height, rgba):
    rows = b"".join(
        b"\x00" + bytes(v for x in range(width) for v in rgba(x, y))
        for y in range(height))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
                + chunk(b"IEND", b""))


def write_png(name, width, height, grey):
    write_rgba(name, width, height, lambda x, y: (grey(x, y),) * 3 + (255,))


def band(size, across):
    """Dark along the middle of the texture's height, fading out to its edges."""
    def grey(x, y):
        t = abs((y + 0.5) / size - 0.5) * 2.0
        return min(255, int(round(255 * t ** across)))
    return grey


def quarter_ring(size):
    """A quarter of a ring, dark inside radii 0.6 to 1 of the texture's side."""
    def grey(x, y):
        r = math.hypot(x + 0.5, size - y - 0.5) / size
        return 0 if 0.6 <= r <= 1.0 else 255
    return grey


write_png("axis_active.png", 8, 32, band(32, 1.0))
write_png("rotate_axis_active.png", 8, 32, band(32, 2.0))
write_png("rotate_interaction.png", 64, 16, band(16, 0.5))
write_png("rotate_x.png", 64, 64, quarter_ring(64))


# Colour images: a shape is a signed distance (negative inside, in texels)
# from the texel centre; an outline of width 1 in `edge` surrounds a `fill`,
# and the border is smoothed over one texel.
def coverage(d):
    return min(1.0, max(0.0, 0.5 - d))


def paint(size, shape, fill, edge=(20, 24, 32)):
    c = size / 2.0
    def rgba(x, y):
        d = shape(x + 0.5 - c, y + 0.5 - c)
        outer = coverage(d)
        inner = coverage(d + 1.0)
        col = [round(f * inner + e * (1.0 - inner)) for f, e in zip(fill, edge)]
        return tuple(col) + (round(255 * outer),)
    return rgba


def disc(r):
    return lambda x, y: math.hypot(x, y) - r


def box(h):
    return lambda x, y: max(abs(x), abs(y)) - h


def diamond(h):
    return lambda x, y: (abs(x) + abs(y)) / math.sqrt(2.0) - h


def segment(ax, ay, bx, by, w):
    def d(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - t * vx, py - t * vy) - w
    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def minus(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


PASSIVE = (70, 110, 205)
HOVER = (130, 170, 245)
ACTIVE = (255, 140, 26)
REMOVE = (215, 40, 40)
REMOVE_NEAR = (240, 130, 120)

states = (("passive", PASSIVE), ("hover", HOVER), ("active", ACTIVE))
for state, fill in states:
    write_rgba("grip_%s.png" % state, 12, 12, paint(12, disc(5.0), fill))
    write_rgba("sticker_%s.png" % state, 14, 14, paint(14, box(5.5), fill))
    # A segment's sticker: a bar across the curve.
    write_rgba("sticker_%s_segment.png" % state, 14, 14, paint(14, segment(-5.0, 0.0, 5.0, 0.0, 2.5), fill))

point_states = (("default", (245, 245, 250)), ("highlight", HOVER), ("selected", ACTIVE))
for state, fill in point_states:
    write_rgba("pointManip_other_%s.png" % state, 10, 10, paint(10, box(4.0), fill))
    write_rgba("pointManip_warp_%s.png" % state, 10, 10, paint(10, diamond(3.2), fill))

# The delete button: a disc with a cross cut out of it.
cross = union(segment(-3.0, -3.0, 3.0, 3.0, 1.0), segment(-3.0, 3.0, 3.0, -3.0, 1.0))
for name, fill in (("delete", (120, 124, 132)), ("delete_highlight", REMOVE),
                   ("delete_pre_highlight", REMOVE_NEAR)):
    write_rgba(name + ".png", 14, 14, paint(14, minus(disc(6.0), cross), fill))

# The check mark: a tick from the lower left up to the upper right.
tick = union(segment(-5.5, 0.5, -1.5, 4.5, 1.6), segment(-1.5, 4.5, 5.5, -4.5, 1.6))
for state, fill in (("normal", (40, 165, 70)), ("highlight", (110, 215, 130)), ("clicked", ACTIVE)):
    write_rgba("check_mark_%s.png" % state, 16, 16, paint(16, tick, fill))


# Cursors, 24 texels, white with a dark outline; the hot spot is given in display.res.
def arrow_head(tx, ty, dx, dy, length=4.0, half=3.0):
    """A filled triangle with its tip at (tx, ty) pointing along (dx, dy)."""
    n = math.hypot(dx, dy)
    dx, dy = dx / n, dy / n
    def d(x, y):
        u = (tx - x) * dx + (ty - y) * dy          # distance back from the tip
        v = abs(-(x - tx) * dy + (y - ty) * dx)    # distance off the axis
        return max(-u, u - length, v - half * u / length)
    return d


def four_way(h):
    shaft = union(segment(-h, 0.0, h, 0.0, 1.0), segment(0.0, -h, 0.0, h, 1.0))
    heads = union(arrow_head(h + 2, 0, 1, 0), arrow_head(-h - 2, 0, -1, 0),
                  arrow_head(0, h + 2, 0, 1), arrow_head(0, -h - 2, 0, -1))
    return union(shaft, heads)


WHITE = (255, 255, 255)
cursors = {
    "cursor_point_move.png": union(four_way(6.0), disc(2.5)),
    "cursor_translate_free.png": four_way(6.0),
    "cursor_scale_free.png": union(segment(-5.0, 5.0, 5.0, -5.0, 1.0),
                                   arrow_head(7.0, -7.0, 1, -1), arrow_head(-7.0, 7.0, -1, 1)),
    "cursor_point_remove.png": union(disc(2.5), segment(3.0, 7.0, 10.0, 7.0, 1.2)),
    "cursor_add_point.png": union(disc(2.5), segment(3.0, 7.0, 10.0, 7.0, 1.2),
                                  segment(6.5, 3.5, 6.5, 10.5, 1.2)),
}
for name, shape in cursors.items():
    write_rgba(name, 24, 24, paint(24, shape, WHITE))


def select_arrow(x, y):
    """The pointer: a triangle from the top left corner (the hot spot)."""
    x, y = x + 12.0, y + 12.0
    return max(-x + 1.0, -y + 1.0, (x - 1.0) - 0.55 * (y - 1.0), y - 17.0)


write_rgba("cursor_select.png", 24, 24, paint(24, lambda x, y: select_arrow(x, y), WHITE))
