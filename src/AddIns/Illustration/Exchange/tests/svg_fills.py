"""The filled shapes of a written SVG file and its pixels as other readers see them.

Usage: svg_fills.py FILE.svg [X,Y ...]
Prints, in document order:
  shape KIND STROKED                one drawn element; STROKED is 1 when it has a stroke
  fill none                         its paint
  fill colour R G B A
  fill linear X1 Y1 X2 Y2           a gradient in viewBox units
  fill radial CX CY R
  stop OFFSET R G B A               a gradient's stops
  pt X Y                            the end points of its segments, viewBox units
then for every point given:
  page X Y R G B A                  rsvg-convert's pixel there
  picture X Y R G B A               the embedded picture's pixel there (when there is one)
"""
import base64
import io
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import svgelements as se
from PIL import Image

NS = "{http://www.w3.org/2000/svg}"


def style_of(e):
    out = dict(e.attrib)
    for part in (e.get("style") or "").split(";"):
        if ":" in part:
            k, v = part.split(":", 1)
            out[k.strip()] = v.strip()
    return out


def colour(text, opacity):
    c = se.Color(text)
    return "%d %d %d %d" % (c.red, c.green, c.blue, round(float(opacity) * 255))


def gradients(root):
    """Every gradient by id: its kind, geometry and stops."""
    found = {}
    for g in root.iter():
        tag = g.tag.replace(NS, "")
        if tag not in ("linearGradient", "radialGradient") or not g.get("id"):
            continue
        if tag == "linearGradient":
            geo = "linear %s %s %s %s" % tuple(float(g.get(k, "0")) for k in ("x1", "y1", "x2", "y2"))
        else:
            geo = "radial %s %s %s" % tuple(float(g.get(k, "0")) for k in ("cx", "cy", "r"))
        if g.get("gradientUnits", "objectBoundingBox") != "userSpaceOnUse" or g.get("gradientTransform"):
            geo += " unplaced"
        stops = []
        for s in g:
            if s.tag.replace(NS, "") != "stop":
                continue
            st = style_of(s)
            off = st.get("offset", "0")
            off = float(off[:-1]) / 100 if off.endswith("%") else float(off)
            stops.append("stop %g %s" % (off, colour(st.get("stop-color", "black"), st.get("stop-opacity", "1"))))
        found[g.get("id")] = (geo, stops)
    return found


def main(path, *points):
    root = ET.parse(path).getroot()
    vb = root.get("viewBox").split()
    w, h = int(float(vb[2])), int(float(vb[3]))
    grads = gradients(root)
    # The painted elements in order, as ElementTree sees them (for their
    # paint) and as svgelements does (for their geometry).
    drawn = [e for e in root.iter() if e.tag.replace(NS, "") in ("path", "rect", "ellipse", "circle", "line",
                                                                  "polyline", "polygon")]
    # A paint is inherited from the enclosing groups.
    parents = {c: p for p in root.iter() for c in p}
    root.set("width", vb[2])
    root.set("height", vb[3])
    svg = se.SVG.parse(io.StringIO(ET.tostring(root, encoding="unicode")), reify=False)
    shapes = [e for e in svg.elements() if isinstance(e, se.Shape) and not isinstance(e, se.Group)]
    picture = None
    for e in svg.elements():
        if isinstance(e, se.Image):
            picture = Image.open(io.BytesIO(base64.b64decode(e.url.split(",", 1)[1]))).convert("RGBA")
    for e, shape in zip(drawn, shapes):
        st, up = {}, e
        while up is not None:
            for k, v in style_of(up).items():
                st.setdefault(k, v)
            up = parents.get(up)
        fill = st.get("fill", "black")
        stroked = st.get("stroke", "none") != "none"
        print("shape", e.tag.replace(NS, ""), int(stroked))
        m = re.match(r"url\(#([^)]+)\)", fill)
        if fill == "none":
            print("fill none")
        elif m and m.group(1) in grads:
            geo, stops = grads[m.group(1)]
            print("fill", geo)
            for s in stops:
                print(s)
        else:
            print("fill colour", colour(fill, st.get("fill-opacity", "1")))
        for s in abs(se.Path(shape)):
            if s.end is not None and not isinstance(s, se.Close):
                print("pt %g %g" % (s.end.x, s.end.y))
    if not points:
        return
    with tempfile.NamedTemporaryFile(suffix=".png") as png:
        subprocess.run(["rsvg-convert", "-w", str(w), "-h", str(h), "-o", png.name, path], check=True)
        page = Image.open(png.name).convert("RGBA")
        for p in points:
            x, y = (int(v) for v in p.split(","))
            print("page", x, y, "%d %d %d %d" % page.getpixel((x, y)))
            if picture is not None:
                print("picture", x, y, "%d %d %d %d" % picture.getpixel((x, y)))


if __name__ == "__main__":
    main(*sys.argv[1:])
