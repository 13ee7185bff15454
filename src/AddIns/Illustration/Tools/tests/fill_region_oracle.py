# Oracle of the vector fill tests: the three lines' pairwise crossings
# (the enclosed triangle) drawn by PIL's polygon filler. Input: width,
# height, then three lines as x0 y0 x1 y1. Output: the triangle's corners,
# then one row of 0/1 per pixel row (1 inside).
import sys
from PIL import Image, ImageDraw

vals = [float(v) for v in sys.stdin.read().split()]
w, h = int(vals[0]), int(vals[1])
lines = [vals[2 + 4 * i: 6 + 4 * i] for i in range(3)]


def cross(a, b):
    x1, y1, x2, y2 = a
    x3, y3, x4, y4 = b
    d = (x1 - x2) * (y3 - y4) - (y1 - y2) * (x3 - x4)
    t = ((x1 - x3) * (y3 - y4) - (y1 - y3) * (x3 - x4)) / d
    return (x1 + t * (x2 - x1), y1 + t * (y2 - y1))


corners = [cross(lines[0], lines[1]), cross(lines[1], lines[2]), cross(lines[2], lines[0])]
img = Image.new("L", (w, h), 0)
ImageDraw.Draw(img).polygon(corners, fill=1)
px = img.load()
print(" ".join("%.9f %.9f" % c for c in corners))
for y in range(h):
    print("".join(str(px[x, y]) for x in range(w)))
