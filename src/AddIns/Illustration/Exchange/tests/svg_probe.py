"""The geometry of a written SVG file as another reader sees it.

Usage: svg_probe.py FILE.svg
Prints, in document order:
  svg WIDTH HEIGHT VIEWBOX          the root's attributes as written
  shape KIND R G B A WIDTH ANGLE    one drawn element (path, line, ellipse, rect, ...),
                                    its stroke colour (0..255), stroke width and
                                    the rotation of its transform in degrees
  seg M|L|C|A x y [...]             its segments after every transform, in
                                    viewBox units (C: control 1, control 2, end)
  far x y                           the point of the element farthest from the
                                    centre of its bounding box
  image X Y W H PIXELS              an embedded picture, with its top-left, top-right
                                    and bottom-left pixels as RGBA
"""
import base64
import io
import math
import sys
import xml.etree.ElementTree as ET

import svgelements as se


def main(path):
    root = ET.parse(path).getroot()
    print("svg", root.get("width"), root.get("height"), root.get("viewBox").replace(" ", ","))
    # Read in the file's own viewBox units: the physical size only scales.
    vb = root.get("viewBox").split()
    root.set("width", vb[2])
    root.set("height", vb[3])
    svg = se.SVG.parse(io.StringIO(ET.tostring(root, encoding="unicode")), reify=False)
    unscale = se.Matrix()
    for e in svg.elements():
        if isinstance(e, se.Image):
            from PIL import Image
            data = e.url.split(",", 1)[1]
            img = Image.open(io.BytesIO(base64.b64decode(data))).convert("RGBA")
            m = e.transform * unscale
            w, h = img.size
            px = [img.getpixel((0, 0)), img.getpixel((w - 1, 0)), img.getpixel((0, h - 1))]
            x, y = m.point_in_matrix_space((e.x or 0, e.y or 0))
            print("image", "%g %g" % (x, y), w, h, " ".join("%d,%d,%d,%d" % p for p in px))
            continue
        if not isinstance(e, se.Shape) or isinstance(e, se.Group):
            continue
        kind = type(e).__name__.lower()
        m = e.transform * unscale
        angle = math.degrees(math.atan2(m.b, m.a))
        stroke = e.stroke if e.stroke is not None else se.Color("none")
        sw = e.stroke_width if e.stroke_width is not None else 1.0
        print("shape", kind, stroke.red if stroke.value is not None else -1, stroke.green, stroke.blue,
              stroke.alpha, sw, "%.9g" % angle)
        p = abs(se.Path(e) * unscale)
        for s in p:
            if isinstance(s, se.Move):
                print("seg M", s.end.x, s.end.y)
            elif isinstance(s, se.Line):
                print("seg L", s.end.x, s.end.y)
            elif isinstance(s, se.CubicBezier):
                print("seg C", s.control1.x, s.control1.y, s.control2.x, s.control2.y, s.end.x, s.end.y)
            elif isinstance(s, se.Arc):
                print("seg A", s.end.x, s.end.y)
            elif isinstance(s, se.QuadraticBezier):
                print("seg Q", s.end.x, s.end.y)
        pts = [p.point(t / 720.0) for t in range(721)]
        cx = (min(q.x for q in pts) + max(q.x for q in pts)) / 2
        cy = (min(q.y for q in pts) + max(q.y for q in pts)) / 2
        far = max(pts, key=lambda q: (q.x - cx) ** 2 + (q.y - cy) ** 2)
        print("far", far.x, far.y)


if __name__ == "__main__":
    main(sys.argv[1])
