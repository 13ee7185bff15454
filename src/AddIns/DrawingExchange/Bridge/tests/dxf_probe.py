"""Facts of a drawing as ezdxf reads it, one "key value" line each."""
import math
import sys

import ezdxf


def fmt(v):
    return ",".join("%.17g" % x for x in v)


def main(path):
    # The next free handle, as written, is above every handle of the file.
    with open(path) as f:
        lines = [l.strip() for l in f.read().splitlines()]
    pairs = list(zip(lines[0::2], lines[1::2]))
    at = next(i + 1 for i, (c, v) in enumerate(pairs) if c == "9" and v == "$HANDSEED")
    seed = int(pairs[at][1], 16)
    top = max(int(v, 16) for i, (c, v) in enumerate(pairs) if c in ("5", "105") and i != at)
    doc = ezdxf.readfile(path)
    out = ["handseed_above %d" % (seed > top)]
    for var in ("$INSUNITS", "$MEASUREMENT", "$LUNITS", "$LWDISPLAY"):
        out.append("%s %s" % (var, doc.header.get(var, "")))
    out.append("layouts %s" % "|".join(doc.layout_names_in_taborder()))
    for layer in doc.layers:
        out.append("layer %s off=%d locked=%d" % (layer.dxf.name, layer.is_off(), layer.is_locked()))
    apps = sorted(a.dxf.name for a in doc.appids)
    out.append("appids %s" % "|".join(apps))
    for name in doc.layout_names_in_taborder():
        if name == "Model":
            continue
        layout = doc.layouts.get(name)
        w, h = layout.dxf.paper_width, layout.dxf.paper_height
        out.append("paper %s %s" % (name, fmt((w, h, layout.dxf.left_margin))))
        for e in layout:
            t = e.dxftype()
            if t == "VIEWPORT":
                out.append("viewport %s" % fmt((e.dxf.width, e.dxf.height, e.dxf.view_center_point[0],
                                               e.dxf.view_center_point[1], e.dxf.view_height,
                                               e.dxf.circle_zoom)))
                continue
            colour = e.rgb if e.rgb is not None else ()
            xd = []
            if e.has_xdata("ORVEL_SKETCH"):
                xd = ["%d:%s" % (c, v) for c, v in e.get_xdata("ORVEL_SKETCH")]
            out.append("entity %s layer=%s rgb=%s lw=%d xdata=%s" % (
                t, e.dxf.layer, fmt(colour), e.dxf.lineweight, ";".join(xd)))
            if t == "LINE":
                out.append("line %s" % fmt(tuple(e.dxf.start) + tuple(e.dxf.end)))
            elif t in ("CIRCLE", "ARC"):
                c = e.ocs().to_wcs(e.dxf.center)
                ang = (e.dxf.start_angle, e.dxf.end_angle) if t == "ARC" else ()
                out.append("%s %s" % (t.lower(), fmt(tuple(c) + (e.dxf.radius,) + ang + tuple(e.dxf.extrusion))))
            elif t == "ELLIPSE":
                out.append("ellipse %s" % fmt(tuple(e.dxf.center) + tuple(e.dxf.major_axis) + (
                    e.dxf.ratio, e.dxf.start_param, e.dxf.end_param)))
            elif t == "SPLINE":
                tool = e.construction_tool()
                n = 32
                lo, hi = tool.knots()[tool.degree], tool.knots()[-tool.degree - 1]
                pts = [tool.point(lo + (hi - lo) * i / n) for i in range(n + 1)]
                out.append("spline degree=%d rational=%d closed=%d n=%d" % (
                    e.dxf.degree, e.dxf.flags & 4 != 0, e.closed, len(e.control_points)))
                out.append("samples %s" % ";".join(fmt((p.x, p.y, p.z)) for p in pts))
    print("\n".join(out))


if __name__ == "__main__":
    main(sys.argv[1])
