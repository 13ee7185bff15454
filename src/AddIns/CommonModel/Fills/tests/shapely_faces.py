#!/usr/bin/env python3
"""The faces that shapely finds in networks of straight strokes: reads
networks from standard input, each as a count of strokes, the strokes
(a count of points, then x y of each), a count of probe points and the points (x y); prints for
every probe the area of the face holding it (holes taken out), or -1
where no face holds it."""
import sys

from shapely.geometry import LineString, Point
from shapely.ops import polygonize, unary_union


def main():
    words = sys.stdin.read().split()
    at = 0
    out = []
    while at < len(words):
        n = int(words[at])
        at += 1
        strokes = []
        for _ in range(n):
            k = int(words[at])
            xy = [float(w) for w in words[at + 1:at + 1 + 2 * k]]
            at += 1 + 2 * k
            strokes.append(LineString(list(zip(xy[0::2], xy[1::2]))))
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
