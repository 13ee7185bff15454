#!/usr/bin/env python3
"""The faces that shapely finds in networks of straight strokes: reads
networks from standard input, each as a count of strokes, the strokes
(a count of points, then x y of each), a count of probe points and the points (x y); prints for
every probe the area of the face holding it (holes taken out), or -1
where no face holds it.

Strokes that come within the gap tolerance of each other meet there, as
the curve model joins them: a point of a stroke that near another is
given a short bridge across it. An end that lies beside another stroke
running along it, within a few degrees, and draws away from it going in
starts beside it: it is given none, unless the line it runs out along
reaches that stroke anywhere past the end.
An end on another stroke that comes in within the gap of it meets it
there alone: the points on the way in are given none."""
import sys

import numpy as np
from shapely.geometry import LineString, Point
from shapely.ops import polygonize, unary_union

GAP = 0.1
# How far a bridge reaches past the stroke it meets, so that it crosses.
PAST = 0.01
# An end nearer its own stroke than this along it is not a gap.
OWN_REACH = 5 * GAP
# An end within this sine of the stroke it lies beside, drawing away from
# it going in, runs along it: it starts beside it and closes no gap.
ALONGSIDE_SINE = 0.1
# Unless the line it runs out along reaches that stroke anywhere past the
# end: then it stops short of it and meets it, at any angle and scale.


def nearest(points, line):
    """Per point, the distance to the polyline and the nearest point."""
    a, b = line[:-1], line[1:]
    d = b - a
    dd = np.maximum((d * d).sum(1), 1e-300)
    t = ((points[:, None, :] - a[None]) * d[None]).sum(2) / dd[None]
    t = np.clip(t, 0.0, 1.0)
    foot = a[None] + t[..., None] * d[None]
    dist = np.hypot(*(foot - points[:, None, :]).transpose(2, 0, 1))
    k = dist.argmin(1)
    rows = np.arange(len(points))
    # A foot on a corner or an end is that point itself, so that the bridge
    # meets it exactly.
    t = t[rows, k]
    foot = foot[rows, k]
    foot[t <= 0.0] = a[k][t <= 0.0]
    foot[t >= 1.0] = b[k][t >= 1.0]
    return dist[rows, k], foot, d[k], (t <= 0.0) | (t >= 1.0), k


def bridge(p, foot, d, seg, onPoint):
    if onPoint:
        return [tuple(p), tuple(foot)] if d > 0.0 else None
    # Far from the origin a foot a few thousand units of the last place
    # off gives no direction: such a point lies on the segment, crossed
    # along its normal. A gap of the tolerance at 10^8 is far more.
    if d > 1e-12 * max(1.0, float(np.abs(p).max())):
        u = (foot - p) / d
        return [tuple(p), tuple(foot + PAST * u)]
    n = np.array([-seg[1], seg[0]]) / max(np.hypot(*seg), 1e-300)
    return [tuple(p - PAST * n), tuple(p + PAST * n)]


def runWithin(pts, t, start):
    """The index of the first point from start on that is not within the
    gap of t (len(pts) where there is none); the points are measured a few
    at a time, as the run is mostly short."""
    run, chunk = start, 8
    while run < len(pts):
        d = nearest(pts[run:run + chunk], t)[0]
        out = np.nonzero(~(d < GAP))[0]
        if len(out):
            return run + int(out[0])
        run += len(d)
        chunk *= 2
    return run


def runOnCrosses(p, u, t, reach):
    """Whether the ray from p along the unit direction u crosses the
    polyline t within the reach."""
    a, b = t[:-1], t[1:]
    d = b - a
    den = u[0] * d[:, 1] - u[1] * d[:, 0]
    w = a - p
    ok = np.abs(den) > 1e-300
    den = np.where(ok, den, 1.0)
    s = (w[:, 0] * d[:, 1] - w[:, 1] * d[:, 0]) / den
    r = (w[:, 0] * u[1] - w[:, 1] * u[0]) / den
    return bool(np.any(ok & (s >= 0.0) & (s <= reach) & (r >= 0.0) & (r <= 1.0)))


def alongsideRun(s, t, end):
    """The points from the end of s, as a range counted from it, that
    bridge nothing to t: those lying beside t without meeting it where the
    end lies within the gap of t, off it, running along it and drawing
    away from it going in; those on the way in to an end on t within the
    gap of it, the end itself left to meet it."""
    pts = s if end == 0 else s[::-1]
    if len(pts) < 2:
        return 0, 0
    d, _, seg, _, _ = nearest(pts[:1], t)
    # An end a hundredth of the gap off it lies on it.
    if d[0] <= 0.01 * GAP:
        return 1, runWithin(pts, t, 1)
    if not d[0] < GAP:
        return 0, 0
    u = pts[1] - pts[0]
    nu, nv = np.hypot(*u), np.hypot(*seg[0])
    if nu <= 0.0 or nv <= 0.0 or abs(u[0] * seg[0][1] - u[1] * seg[0][0]) / (nu * nv) >= ALONGSIDE_SINE:
        return 0, 0
    steps = np.hypot(*np.diff(pts, axis=0).T)
    along = np.concatenate([[0.0], np.cumsum(steps)])
    # Ten gaps in, or the middle if nearer, farther by a tenth of the gap:
    # a stroke laid along another keeps its distance.
    reach = min(10 * GAP, along[-1] / 2)
    inside = np.array([np.interp(reach, along, pts[:, 0]), np.interp(reach, along, pts[:, 1])])
    if not nearest(inside[None], t)[0][0] > d[0] + 0.1 * GAP:
        return 0, 0
    if runOnCrosses(pts[0], -u / nu, t, np.inf):
        return 0, 0
    return 0, runWithin(pts, t, 1)


def gapBridges(lines):
    out = []
    boxes = [(s.min(0) - GAP, s.max(0) + GAP) for s in lines]
    for i, s in enumerate(lines):
        closed = len(s) > 2 and np.array_equal(s[0], s[-1])
        for j, t in enumerate(lines):
            if i == j:
                if closed:
                    continue
                # An end that comes back to its own stroke, beyond the
                # stretch next to it.
                steps = np.hypot(*np.diff(s, axis=0).T)
                along = np.concatenate([[0.0], np.cumsum(steps)])
                for end, far in ((0, along > OWN_REACH), (len(s) - 1, along < along[-1] - OWN_REACH)):
                    keep = np.nonzero(far)[0]
                    if len(keep) < 2:
                        continue
                    part = s[keep[0]:keep[-1] + 1] if end == 0 else s[:keep[-1] + 1]
                    d, foot, seg, onPoint, _ = nearest(s[end:end + 1], part)
                    if d[0] < GAP:
                        out.append(bridge(s[end], foot[0], d[0], seg[0], onPoint[0]))
                continue
            lo, hi = boxes[j]
            near = np.nonzero(np.all((s >= lo) & (s <= hi), axis=1))[0]
            if len(near) == 0:
                continue
            d, foot, seg, onPoint, at = nearest(s[near], t)
            # Neither from such an end nor to it.
            skip = np.zeros(len(s), dtype=bool)
            # An end lying on t meets it, even on the run of an end of t
            # that starts beside s.
            onEnd = set()
            if not closed:
                (h0, h1), (t0, t1) = alongsideRun(s, t, 0), alongsideRun(s, t, 1)
                skip[h0:h1] = True
                skip[len(s) - t1:len(s) - t0] = True
                onEnd = {i for i, on in ((0, h0 == 1), (len(s) - 1, t0 == 1)) if on}
            reach = np.zeros(len(t), dtype=bool)
            if not (len(t) > 2 and np.array_equal(t[0], t[-1])):
                (h0, h1), (t0, t1) = alongsideRun(t, s, 0), alongsideRun(t, s, 1)
                if h1 > h0:
                    reach[:h1] = True
                if t1 > t0:
                    reach[len(t) - t1 - 1:] = True
            for k in np.nonzero(d < GAP)[0]:
                if not skip[near[k]] and (not reach[at[k]] or near[k] in onEnd):
                    out.append(bridge(s[near[k]], foot[k], d[k], seg[k], onPoint[k]))
    return out


def main():
    words = sys.stdin.read().split()
    at = 0
    out = []
    while at < len(words):
        n = int(words[at])
        at += 1
        lines = []
        for _ in range(n):
            k = int(words[at])
            xy = np.array([float(w) for w in words[at + 1:at + 1 + 2 * k]]).reshape(-1, 2)
            at += 1 + 2 * k
            lines.append(xy)
        strokes = [LineString(s) for s in lines] + [LineString(b) for b in gapBridges(lines) if b]
        faces = list(polygonize(unary_union(strokes)))
        m = int(words[at])
        at += 1
        for _ in range(m):
            p = Point(float(words[at]), float(words[at + 1]))
            at += 2
            hits = [f.area for f in faces if f.contains(p)]
            out.append("%.9g" % (min(hits) if hits else -1))
    sys.stdout.write("\n".join(out) + ("\n" if out else ""))


if __name__ == "__main__":
    main()
