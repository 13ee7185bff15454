#!/usr/bin/env python3
"""Draws the illustration handles' images and their resource file beside
this file: flat shapes in the handle colours on a transparent ground, at
the sizes the handles are drawn (and picked) at.
Run from this folder; stdlib only.
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
NORMAL, ACTIVE, PASSIVE = (51, 89, 204), (255, 140, 25), (140, 140, 153)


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
        if kind == "box":
            return True
        if kind == "disc":
            return (x - cx) ** 2 / (w / 2.0) ** 2 + (y - cy) ** 2 / (h / 2.0) ** 2 <= 1.0
        if kind == "ring":
            r = math.hypot((x - cx) / (w / 2.0), (y - cy) / (h / 2.0))
            return 0.6 <= r <= 1.0
        if kind == "arrow":
            # A shaft with a head at the top.
            if y < h / 3.0:
                return abs(x - cx) <= (y + 1) * (w / 2.0) / (h / 3.0)
            return abs(x - cx) <= w / 6.0
        if kind == "cross":
            return abs(x - cx) <= 1 or abs(y - cy) <= 1
        if kind == "frame":
            return x < 2 or y < 2 or x >= w - 2 or y >= h - 2
        raise ValueError(kind)

    def rgba(x, y):
        return colour + (255,) if inside(x, y) else (0, 0, 0, 0)
    return rgba


STATES = {"default": NORMAL, "normal": NORMAL, "highlight": ACTIVE, "selected": ACTIVE, "inactive": PASSIVE,
          "clicked": ACTIVE, "pre_highlight": ACTIVE, "empty": PASSIVE}

# (group, image stem, states, width, height, shape)
HANDLES = [
    ("TransformManipWarp", "translate", ("default", "highlight", "inactive"), 12, 28, "arrow"),
    ("TransformManipWarp", "rotate", ("default", "highlight", "inactive", "selected"), 16, 16, "disc"),
    ("TransformManipWarp", "rotate_background", ("", "inactive"), 24, 24, "ring"),
    ("TransformManipWarp", "flip", ("default", "highlight", "inactive"), 12, 12, "box"),
    ("TransformManipWarp", "pivot", ("default", "highlight", "inactive"), 12, 12, "disc"),
    ("TransformManipWarp", "pivot_crosshair", ("",), 24, 24, "cross"),
    ("TransformManipWarp", "localglobal_toggle", ("default", "highlight", "inactive"), 16, 16, "frame"),
    ("TransformManipWarp", "auxiliary_line", ("",), 2, 64, "box"),
    ("TransformManipWarp", "scale_x", ("default", "highlight", "inactive"), 10, 10, "box"),
    ("TransformManipWarp", "scale_y", ("default", "highlight", "inactive"), 10, 10, "box"),
    ("TransformManipWarp", "scale_bi", ("default", "highlight", "inactive"), 12, 12, "box"),
    ("TransformManipWarp", "reset_bias", ("normal", "normal45", "empty"), 12, 12, "disc"),
    ("VectorTextManip", "rotateText", ("default", "highlight", "inactive"), 16, 16, "disc"),
    ("VectorTextManip", "rotateText_background", ("", "inactive"), 24, 24, "ring"),
    ("VectorTextManip", "scaleTextPoint", ("default", "highlight", "selected"), 10, 10, "box"),
    ("VectorTextManip", "scaleTextFont", ("default", "highlight", "selected"), 12, 12, "box"),
]


def main():
    groups = {}
    for group, stem, states, w, h, kind in HANDLES:
        for state in states:
            name = stem + ("_" + state if state else "")
            colour = STATES.get(state.replace("normal45", "normal"), NORMAL) if state else NORMAL
            write_rgba(name + ".png", w, h, shape(kind, w, h, colour))
            groups.setdefault(group, []).append('<image name="%s" file="%s.png"/>' % (name, name))
    with open(os.path.join(HERE, "handles.res"), "w") as f:
        f.write("<uiresources>\n")
        for group, images in groups.items():
            f.write('<group name="%s">%s</group>\n' % (group, "".join(images)))
        f.write("</uiresources>\n")


if __name__ == "__main__":
    main()
