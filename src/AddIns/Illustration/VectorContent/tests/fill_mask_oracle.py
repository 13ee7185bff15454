# Prints the coverage PIL's ImageDraw.polygon gives the pentagon of the
# fill-mask test on a 64 x 48 canvas, drawn eight times finer and summed
# per pixel: rows of fully covered pixels as (row, first, past-last) spans
# and every partly covered pixel as (x, y, coverage 1..254). Run with
# /usr/bin/python3.
import numpy as np
from PIL import Image, ImageDraw

S = 8
pentagon = [(10, 8), (54, 12), (40, 24), (50, 40), (8, 34)]
im = Image.new("L", (64 * S, 48 * S), 0)
ImageDraw.Draw(im).polygon([(x * S, y * S) for x, y in pentagon], fill=1)
cover = np.array(im, dtype=np.int32).reshape(48, S, 64, S).sum(axis=(1, 3))
cover = np.rint(cover * 255.0 / (S * S)).astype(int)
spans, edges = [], []
for y in range(48):
    x = 0
    while x < 64:
        if cover[y, x] == 255:
            start = x
            while x < 64 and cover[y, x] == 255:
                x += 1
            spans.append((y, start, x))
        else:
            if cover[y, x] > 0:
                edges.append((x, y, cover[y, x]))
            x += 1
print("const int kPentagonInside[][3] = {%s};" % ", ".join("{%d, %d, %d}" % s for s in spans))
print("const int kPentagonEdge[][3] = {%s};" % ", ".join("{%d, %d, %d}" % e for e in edges))
