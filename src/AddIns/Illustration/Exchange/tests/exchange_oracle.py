"""Outside checks of the exchange tests, on ezdxf's own geometry.

Usage: exchange_oracle.py COMMAND INPUT OUTPUT
  params   INPUT lines "ratio angle"; OUTPUT lines of ezdxf's angle_to_param.
  onshape  INPUT blocks of a shape line followed by sampled points "x y z";
           OUTPUT per block the largest distance of a point to the shape and
           the distances of the first and last point to the shape's start
           and end.
           shapes: "arc cx cy cz r start end" (degrees, as DXF stores them),
                   "ellipse cx cy cz mx my mz ratio start end" (parametric).
"""
import math
import sys

import ezdxf.math as em


def params(inp, out):
    with open(inp) as f, open(out, "w") as o:
        for line in f:
            ratio, angle = map(float, line.split())
            o.write("%.17g\n" % em.ellipse.angle_to_param(ratio, angle))


def onshape(inp, out):
    """Distances are measured in the shape's own frame from ezdxf: the radial
    error for an arc, the error along the normal of the implicit ellipse for
    an ellipse; a point outside the swept range counts its distance to the
    nearer end."""
    blocks = []
    with open(inp) as f:
        for line in f:
            w = line.split()
            if not w:
                continue
            if w[0] in ("arc", "ellipse"):
                blocks.append((w, []))
            else:
                blocks[-1][1].append(em.Vec3(*map(float, w)))
    with open(out, "w") as o:
        for head, pts in blocks:
            o.write("%.17g %.17g %.17g\n" % measure(head, pts))


def measure(head, pts):
    if head[0] == "arc":
        cx, cy, cz, r, s, e = map(float, head[1:])
        arc = em.ConstructionArc((cx, cy, cz), r, s, e)
        c = em.Vec3(cx, cy, cz)
        start, end = em.Vec3(arc.start_point), em.Vec3(arc.end_point)
        sweep = (e - s) % 360.0 or 360.0

        def err(p):
            d = p - c
            ang = (math.degrees(math.atan2(d.y, d.x)) - s) % 360.0
            if ang > sweep + 1e-7 and ang < 360.0 - 1e-7:
                return min((p - start).magnitude, (p - end).magnitude)
            return abs(d.magnitude - r) + abs(d.z)
    else:
        cx, cy, cz, mx, my, mz, ratio, s, e = map(float, head[1:])
        ell = em.ConstructionEllipse((cx, cy, cz), (mx, my, mz), (0, 0, 1), ratio, s, e)
        c = em.Vec3(cx, cy, cz)
        major, minor = em.Vec3(ell.major_axis), em.Vec3(ell.minor_axis)
        a, b = major.magnitude, minor.magnitude
        ux, uy = major.normalize(), minor.normalize()
        start, end = em.Vec3(ell.start_point), em.Vec3(ell.end_point)
        sweep = (ell.end_param - ell.start_param) % math.tau or math.tau

        def err(p):
            d = p - c
            u, v = d.dot(ux), d.dot(uy)
            par = (math.atan2(v / b, u / a) - ell.start_param) % math.tau
            if par > sweep + 1e-7 and par < math.tau - 1e-7:
                return min((p - start).magnitude, (p - end).magnitude)
            f = (u / a) ** 2 + (v / b) ** 2 - 1.0
            g = math.hypot(2 * u / a / a, 2 * v / b / b)
            return abs(f) / g + abs(d.z)
    return max(err(p) for p in pts), (pts[0] - start).magnitude, (pts[-1] - end).magnitude


if __name__ == "__main__":
    {"params": params, "onshape": onshape}[sys.argv[1]](sys.argv[2], sys.argv[3])
