#!/usr/bin/env python3
"""Draws the curve tools' handle images and their resource file beside this
file: flat shapes in the handle colours on a transparent ground, at the
sizes the handles are drawn (and picked) at. The build copies this folder
into the programs' "ui" resource folder, so the groups below name their
whole path. Image files carry a "ce_" stem: the resource walk knows an
image file by its name alone.
Run from this folder; stdlib only.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
PASSIVE, HOVER, ACTIVE = (51, 89, 204), (255, 140, 25), (230, 60, 20)
STATES = {"passive": PASSIVE, "default": PASSIVE, "hover": HOVER, "highlight": HOVER, "active": ACTIVE,
          "selected": ACTIVE}


def write_rgba(name, width, height, rgba):
    rows = b"".join(b"\x00" + bytes(v for x in range(width) for v in rgba(x, y)) for y in range(height))

    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
                + chunk(b"IEND", b""))


def shape(kind, w, h, colour):
    cx, cy = (w - 1) / 2.0, (h - 1) / 2.0

    def inside(x, y):
        r = math.hypot((x - cx) / (w / 2.0), (y - cy) / (h / 2.0))
        if kind == "box":
            # A square with a light rim, so it shows on dark and light ink.
            return "rim" if x == 0 or y == 0 or x == w - 1 or y == h - 1 else True
        if kind == "disc":
            return "rim" if 0.8 < r <= 1.0 else r <= 0.8
        if kind == "ring":
            return 0.55 <= r <= 1.0
        if kind == "diamond":
            return abs(x - cx) / (w / 2.0) + abs(y - cy) / (h / 2.0) <= 1.0
        raise ValueError(kind)

    def rgba(x, y):
        got = inside(x, y)
        if got == "rim":
            return (255, 255, 255, 255)
        return colour + (255,) if got else (0, 0, 0, 0)
    return rgba


# (group path below "ui", image stem, states, width, height, shape); the
# curve grips and stickers are the curve model's kit's (host/core/ui).
HANDLES = [
    ("epIllustration|KCurveEdit", "slider", ("passive", "hover", "active"), 10, 10, "disc"),
    ("epIllustration|KCurveEdit", "slider_end", ("passive", "hover", "active"), 12, 12, "box"),
    ("epIllustration|KCurveEdit", "smoothAll", ("passive", "active"), 16, 16, "ring"),
    ("epIllustration|KCurveEdit", "cycle", ("passive", "hover", "active"), 14, 14, "diamond"),
]
# Numbers the handles read, by group.
VALUES = {"epIllustration|KCurveEdit": [("drag_pin_min_pixels", "6")]}


def main():
    groups = {}
    for group, stem, states, w, h, kind in HANDLES:
        for state in states:
            name = stem + "_" + state
            write_rgba("ce_" + name + ".png", w, h, shape(kind, w, h, STATES[state.split("_")[0]]))
            groups.setdefault(group, []).append('<image name="%s" file="ce_%s.png"/>' % (name, name))
    for group, values in VALUES.items():
        groups.setdefault(group, []).extend('<value name="%s" value="%s"/>' % v for v in values)
    with open(os.path.join(HERE, "curve_edit_handles.res"), "w") as f:
        f.write("<uiresources>\n")
        for group, entries in groups.items():
            outer, inner = group.split("|")
            f.write('<group name="%s"><group name="%s">%s</group></group>\n' % (outer, inner, "".join(entries)))
        f.write("</uiresources>\n")


if __name__ == "__main__":
    main()
