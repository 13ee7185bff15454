#!/usr/bin/env python3
"""Draws the masks of the transform handles (group XFormManip).

Dark texels become opaque once the display turns an image into a mask
(alpha 255 - mean of r, g, b), so each mask is drawn dark on white.
Run from this folder; writes the four PNG files beside it.
"""
import math
import struct
import zlib


def write_png(path, width, height, grey):
    rows = b"".join(
        b"\x00" + bytes(v for x in range(width) for v in (grey(x, y),) * 3 + (255,))
        for y in range(height))
    def chunk(tag, data):
        return struct.pack(">I", len(data)) + tag + data + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)
    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9))
                + chunk(b"IEND", b""))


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
