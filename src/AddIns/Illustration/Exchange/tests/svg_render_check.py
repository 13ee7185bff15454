"""Renders a written SVG with rsvg-convert (or Inkscape) and draws the same
records with cairo, and prints how far the two pictures are apart.

Usage: svg_render_check.py FILE.svg RECORDS W H [rsvg|inkscape]
RECORDS lines, canvas coordinates (y up), colour 0..1, stroke width:
  line x0 y0 x1 y1 r g b a width
  circle cx cy radius r g b a width
  cubic x0 y0 x1 y1 x2 y2 x3 y3 r g b a width
Prints "MEAN MAX COVERED": the mean and largest absolute difference of the
alpha channels (0..255) and the number of pixels cairo covers.
"""
import subprocess
import sys
import tempfile

import cairo
import numpy as np
from PIL import Image


def main(svg, records, w, h, renderer="rsvg"):
    w, h = int(w), int(h)
    with tempfile.NamedTemporaryFile(suffix=".png") as png:
        if renderer == "inkscape":
            subprocess.run(["inkscape", "--export-type=png", "--export-filename=" + png.name, "-w", str(w),
                            "-h", str(h), svg], check=True, capture_output=True)
        else:
            subprocess.run(["rsvg-convert", "-w", str(w), "-h", str(h), "-o", png.name, svg], check=True)
        theirs = np.asarray(Image.open(png.name).convert("RGBA"), dtype=np.int32)[:, :, 3]
    surf = cairo.ImageSurface(cairo.FORMAT_ARGB32, w, h)
    cr = cairo.Context(surf)
    # The writer's pen: square caps, bevelled joins.
    cr.set_line_cap(cairo.LINE_CAP_SQUARE)
    cr.set_line_join(cairo.LINE_JOIN_BEVEL)
    with open(records) as f:
        for line in f:
            v = line.split()
            if not v:
                continue
            nums = list(map(float, v[1:]))
            fy = lambda y: h - y
            if v[0] == "line":
                x0, y0, x1, y1 = nums[:4]
                cr.move_to(x0, fy(y0))
                cr.line_to(x1, fy(y1))
                rest = nums[4:]
            elif v[0] == "circle":
                cx, cy, r = nums[:3]
                cr.new_sub_path()
                cr.arc(cx, fy(cy), r, 0, 6.283185307179586)
                rest = nums[3:]
            else:
                p = nums[:8]
                cr.move_to(p[0], fy(p[1]))
                cr.curve_to(p[2], fy(p[3]), p[4], fy(p[5]), p[6], fy(p[7]))
                rest = nums[8:]
            cr.set_source_rgba(*rest[:4])
            cr.set_line_width(rest[4])
            cr.stroke()
    surf.flush()
    ours = np.frombuffer(surf.get_data(), dtype=np.uint8).reshape(h, surf.get_stride() // 4, 4)[:, :w, 3]
    d = np.abs(ours.astype(np.int32) - theirs)
    print(d.mean(), d.max(), int((ours > 0).sum()))


if __name__ == "__main__":
    main(*sys.argv[1:6])
