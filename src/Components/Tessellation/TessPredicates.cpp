/*
 * Computes signed areas, tolerance tests and segment intersections on (u, v) points, and builds
 * the loop, sweep and parameter routines beside them. lineSegmentIntersection is the central
 * piece: it classifies a pair of segments, and the sweep test calls it through tessSegmentsMeet
 * for segments that become neighbours in a vertical order. The loop tests walk the chunks of a
 * BoundaryUVPointGroup and use the chunk boxes to skip edges, with isPointInPolygon settling the
 * boundary case before it hands over to the crossing count. Results go out through reference
 * parameters, several of which are written on some paths only. Apart from the caller's arguments
 * the functions share no state.
 */
#include "Tessellation/TessPredicates.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "Base/Linear/Intersect.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/ReferenceCount.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "Tessellation/BoundaryUVPoint.h"

namespace krTess {

using krLinear::Point2;

namespace {
inline double tessCross2(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }
inline double tessLen(double x, double y) { return std::sqrt(x * x + y * y); }
inline double tessDist(const Point2& a, const Point2& b) { return tessLen(a[0] - b[0], a[1] - b[1]); }
inline double tessPointLineDistance(const Point2& p, const Point2& a, const Point2& b)
{
    return krLinear::distance(p.asPoint(), krLinear::Line(a.asPoint(), b.asPoint()));
}
}  // namespace

double area2d(const Point2& a, const Point2& b, const Point2& c)
{
    return ((a[1] - b[1]) * (c[0] - b[0]) - (a[0] - b[0]) * (c[1] - b[1])) * 0.5;
}

// Each weight is the signed area of the triangle that p forms with the opposite edge, divided by
// the whole area. The signs cancel, so clockwise triangles work too, and a negative weight puts p
// beyond that edge. For (0,0), (1,0), (0,1) and p = (0.25, 0.25) the weights are 0.5, 0.25 and
// 0.25.
bool barycentric2d(const Point2& a, const Point2& b, const Point2& c, const Point2& p, double& wa, double& wb,
                   double& wc)
{
    const double area = area2d(a, b, c);
    if (std::fabs(area) < 1e-10)
        return false;
    wa = area2d(p, b, c) / area;
    wb = area2d(p, c, a) / area;
    wc = area2d(p, a, b) / area;
    return true;
}

double polygonArea(const kr::vector<Point2>& points)
{
    const int n = points.size();
    if (n < 3)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const Point2& p = points[i];
        // The modulo joins the last point to the first. If the caller already repeats the first
        // point at the end, that extra pair adds zero, so both forms give the same area.
        const Point2& q = points[(i + 1) % n];
        sum += q[1] * p[0] - p[1] * q[0];
    }
    return sum * 0.5;
}

bool isReflexive(const Point2& p, const Point2& a, const Point2& b, bool positive)
{
    // Twice the signed area of a, b, p: positive with p left of a->b. A point exactly on the line
    // gives 0 and answers false for either value of positive.
    const double v = (a[1] - b[1]) * p[0] - (a[0] - b[0]) * p[1] + (b[1] * a[0] - a[1] * b[0]);
    return positive ? v > 0.0 : v < 0.0;
}

// Linear map of [a0, a1] onto [b0, b1]; a0 and a1 must differ because their difference is the
// divisor. Values outside the range are extrapolated, not clamped. For example, 3 in [2, 4] maps
// to 15 in [10, 20].
double reparametrize(double x, double a0, double a1, double b0, double b1)
{
    return b0 + (b1 - b0) / (a1 - a0) * (x - a0);
}

bool isCollinear(const krLinear::Point& a, const krLinear::Point& b, const krLinear::Point& c, double tol)
{
    return krLinear::distance(c, krLinear::Line(a, b)) < tol;
}

bool isCollinear(const Point2& a, const Point2& b, const Point2& c, double tol)
{
    return isCollinear(a.asPoint(), b.asPoint(), c.asPoint(), tol);
}

// Assumes p is already on the line through a and b and compares one coordinate only: x, or y when
// the x extent is below tol. The ends may come in either order, and points within tol of an end
// along that axis count as not inside.
bool pointInsideCollinearSegment(const Point2& p, const Point2& a, const Point2& b, double tol)
{
    const int axis = std::fabs(a[0] - b[0]) < tol ? 1 : 0;
    return (a[axis] + tol < p[axis] && p[axis] < b[axis] - tol) || (b[axis] + tol < p[axis] && p[axis] < a[axis] - tol);
}

bool pointOnLineSegment(const Point2& p, const Point2& a, const Point2& b, double tol)
{
    const double dx = b[0] - a[0];
    const double dy = b[1] - a[1];
    const double len = tessLen(dx, dy);
    if (len == 0.0)
        return false;
    // Signed perpendicular distance from p to the line; dividing by len turns the cross product
    // into a length that can be compared with tol.
    const double d = (dy * (p[0] - a[0]) - dx * (p[1] - a[1])) / len;
    if (std::fabs(d) > tol)
        return false;
    const double s = (dx * (p[0] - a[0]) + dy * (p[1] - a[1])) / (len * len);
    // The foot of the perpendicular is tested instead of p, which meets the collinearity that
    // pointInsideCollinearSegment relies on. The ends themselves are therefore excluded here as
    // well.
    const Point2 foot(a[0] + s * dx, a[1] + s * dy);
    return pointInsideCollinearSegment(foot, a, b, tol);
}

// The ends are tried before the interior, a before b, so a point near a corner takes the exact
// corner coordinates and not a foot close to it. On false, snapped is left unchanged.
bool snapPointOntoEdge(const Point2& p, const Point2& a, const Point2& b, Point2& snapped, double tol)
{
    if (tessDist(p, a) < tol) {
        snapped = a;
        return true;
    }
    if (tessDist(p, b) < tol) {
        snapped = b;
        return true;
    }
    const double dx = b[0] - a[0];
    const double dy = b[1] - a[1];
    const double len2 = dx * dx + dy * dy;
    if (len2 == 0.0)
        return false;
    const double s = (dx * (p[0] - a[0]) + dy * (p[1] - a[1])) / len2;
    const Point2 foot(a[0] + s * dx, a[1] + s * dy);
    // tol serves twice here: as a distance between p and its foot, and as a margin on s, which is
    // a fraction of the edge length.
    if (tessDist(foot, p) < tol && tol <= s && s <= 1.0 - tol) {
        snapped = foot;
        return true;
    }
    return false;
}

bool isIntersection(const krLinear::Range2d& box, const Point2& p, const Point2& q, double tol)
{
    // Shrinking the box by tol on each side leaves a segment that runs along the border outside
    // the shrunk box.
    const krLinear::Range2d shrunk(Point2(box.min()[0] + tol, box.min()[1] + tol),
                                   Point2(box.max()[0] - tol, box.max()[1] - tol));
    switch (krLinear::classifySegmentRangeIntersection(shrunk, p, q)) {
    case krLinear::segmentRangeOutside:
        return false;
    case krLinear::segmentRangeInside:
    case krLinear::segmentRangeCrossesBoundary:
    case krLinear::segmentRangeCrossesStrip:
        return true;
    default:
        // Classifications not listed above are decided by a ray test from p along q - p, against
        // the original box and not the shrunk one.
        return krLinear::doesRayIntersectRange2d(p, krLinear::Vector2(q[0] - p[0], q[1] - p[1]), box, -tol,
                                                 1.0 + tol);
    }
}

// The outputs written depend on the path. Degenerate input and the early box rejection set only
// type; the crossing branch sets p, s[0] and u[0] but leaves q, s[1] and u[1] alone; collinear
// overlap or touch sets them all. Callers must look at type before reading the rest.
void lineSegmentIntersection(const Point2& a, const Point2& b, const Point2& c, const Point2& d, Point2& p, Point2& q,
                             double s[2], double u[2], segmentIntersectionType& type, double tol)
{
    type = segmentsDegenerate;
    if (krLinear::equivalent(a, b, tol) || krLinear::equivalent(c, d, tol))
        return;

    const double xmin = std::min(a[0], b[0]), xmax = std::max(a[0], b[0]);
    const double ymin = std::min(a[1], b[1]), ymax = std::max(a[1], b[1]);
    // Cheap rejection: c and d both lie beyond the same side of the box of a and b, by more than
    // tol.
    if ((c[0] < xmin - tol && d[0] < xmin - tol) || (c[0] > xmax + tol && d[0] > xmax + tol) ||
        (c[1] < ymin - tol && d[1] < ymin - tol) || (c[1] > ymax + tol && d[1] > ymax + tol)) {
        type = segmentsDisjoint;
        return;
    }

    const double gx = b[0] - a[0], gy = b[1] - a[1];
    const double hx = d[0] - c[0], hy = d[1] - c[1];
    double kx = a[0] - c[0], ky = a[1] - c[1];
    if (krLinear::equivalent(a, c, tol))
        kx = ky = 0.0;

    const double g2 = gx * gx + gy * gy;
    const double h2 = hx * hx + hy * hy;
    const double gl = std::sqrt(g2), hl = std::sqrt(h2);
    bool parallel;
    // e is the length of g projected on h, so g2 - e * e is the squared part of g perpendicular to
    // h; f does the same for h on g. Both parts must be at most 1e-6 long. With g = (1, 0) and h =
    // (1, 1e-7) the remainder is about 1e-14, which counts as parallel.
    if (gl > 1e-6 && hl > 1e-6) {
        const double e = (gx * hx + gy * hy) / hl;
        const double f = (hx * gx + hy * gy) / gl;
        parallel = std::fabs(g2 - e * e) <= 1e-12 && std::fabs(h2 - f * f) <= 1e-12;
    } else {
        // For very short segments the test is on the angle instead: it amounts to sin^2 <= tol^2 /
        // (g2 + h2), written without dividing by the small lengths.
        const double cr = tessCross2(gx, gy, hx, hy);
        parallel = cr * cr <= h2 * g2 * tol * tol / (g2 + h2);
    }

    if (parallel) {
        // Parallel segments can only overlap on a common line, so each end has to lie within tol
        // of the other segment's line.
        if (tessPointLineDistance(a, c, d) > tol || tessPointLineDistance(b, c, d) > tol ||
            tessPointLineDistance(c, a, b) > tol || tessPointLineDistance(d, a, b) > tol) {
            type = segmentsDisjoint;
            return;
        }
        // u0 and u1 are the positions of a and b along c->d. Dividing by the larger component of h
        // keeps the divisor away from zero for axis-parallel segments.
        const bool hAlongX = std::fabs(hx) >= std::fabs(hy);
        double u0 = hAlongX ? kx / hx : ky / hy;
        double u1 = hAlongX ? (b[0] - c[0]) / hx : (b[1] - c[1]) / hy;
        if (u1 < u0)
            std::swap(u0, u1);
        const double ab = tessDist(a, b), cd = tessDist(c, d);
        // A point lies on a segment when its distances to the two ends add up to the length.
        // Testing c, d and a is enough: if b lies on c-d while a does not, then c or d must lie
        // between a and b.
        const bool overlap = std::fabs(tessDist(c, b) + tessDist(c, a) - ab) < tol ||
                             std::fabs(tessDist(d, b) + tessDist(d, a) - ab) < tol ||
                             std::fabs(tessDist(d, a) + tessDist(c, a) - cd) < tol;
        if (!overlap) {
            type = segmentsDisjoint;
            return;
        }
        u0 = std::max(u0, 0.0);
        u1 = std::min(u1, 1.0);
        const bool gAlongX = std::fabs(gx) >= std::fabs(gy);
        double s0 = gAlongX ? (c[0] - a[0]) / gx : (c[1] - a[1]) / gy;
        double s1 = gAlongX ? (d[0] - a[0]) / gx : (d[1] - a[1]) / gy;
        // s0 and s1 are the positions of c and d along a->b. When the segments run in opposite
        // directions both pairs are swapped, so that s[i] and u[i] still name the same point and s
        // ascends. With a = (0,0), b = (2,0), c = (3,0), d = (1,0) the result is s = 0.5, 1 and u
        // = 1, 0.5, so p = (1,0) and q = (2,0).
        if (s1 < s0) {
            std::swap(s0, s1);
            std::swap(u0, u1);
        }
        s0 = std::max(s0, 0.0);
        s1 = std::min(s1, 1.0);
        s[0] = s0;
        s[1] = s1;
        u[0] = u0;
        u[1] = u1;
        p.set(c[0] + u0 * hx, c[1] + u0 * hy);
        q.set(c[0] + u1 * hx, c[1] + u1 * hy);
        type = krLinear::equivalent(p, q, 1e-6) ? segmentsTouch : segmentsOverlap;
        return;
    }

    // Crossing lines.
    const double den = tessCross2(gx, gy, hx, hy);
    double s0;
    // At a shared end the parameter is known without a division: 1 where b meets d, 0 where a
    // meets c.
    if (den < 1e-10 && krLinear::equivalent(b, d, krLinear::epsilonTol))
        s0 = 1.0;
    else if (den < 1e-10 && krLinear::equivalent(a, c, krLinear::epsilonTol))
        s0 = 0.0;
    else
        s0 = tessCross2(hx, hy, kx, ky) / den;
    p.set(a[0] + s0 * gx, a[1] + s0 * gy);
    // Snapping to an end within tol hands back the exact vertex, so p does not differ from it by
    // rounding.
    if (krLinear::equivalent(p, a, tol)) {
        s0 = 0.0;
        p = a;
    } else if (krLinear::equivalent(p, b, tol)) {
        s0 = 1.0;
        p = b;
    }
    s[0] = s0;
    // p is off a segment when its distances to the two ends exceed the segment length by 2 * tol
    // or more. p, s[0] and u[0] are still filled in then, and describe the crossing of the
    // infinite lines.
    const bool offSegment = std::fabs(tessDist(p, b) + tessDist(p, a) - tessDist(a, b)) >= 2.0 * tol ||
                            std::fabs(tessDist(p, d) + tessDist(p, c) - tessDist(c, d)) >= 2.0 * tol;
    if (offSegment)
        type = segmentsLinesCross;
    double u0 = tessCross2(gx, gy, kx, ky) / den;
    if (krLinear::equivalent(p, c, tol))
        u0 = 0.0;
    else if (krLinear::equivalent(p, d, tol))
        u0 = 1.0;
    u[0] = u0;
    // Final check that the point computed along a->b and the one computed along c->d agree within
    // tol; otherwise the pair is reported as disjoint.
    if (!offSegment)
        type = krLinear::equivalent(p, Point2(c[0] + u0 * hx, c[1] + u0 * hy), tol) ? segmentsCross
                                                                                       : segmentsDisjoint;
}

// ---- point in loop ----

void isPointInButNotOnPolygon(const Point2& p, BoundaryUVPointGroup& group, double tol,
                              krGeom::pointPolygonRelation& relation)
{
    const BoundaryUVPointGroup::PointList& points = *group.getPoints();
    int crossings = 0;
    for (int c = 0; c < group.getNumChunks(); ++c) {
        const krLinear::Range2d& box = group.getChunkBox(c);
        // A chunk is skipped if it lies wholly left of p or does not span its height. The upper
        // bound is exclusive because an edge counts only with one end strictly above p, and at the
        // box top there is none.
        if (!(p[0] <= box.max()[0] && box.min()[1] <= p[1] && p[1] < box.max()[1]))
            continue;
        const int first = group.getChunkStart(c);
        const int last = group.getChunkEnd(c);
        // Indices first to last are inclusive and edge j runs from point j - 1 to j. Nothing wraps
        // round here, so the chunks must share their end points and the loop must repeat its first
        // point for every edge to be counted.
        for (int j = first + 1; j <= last; ++j) {
            const Point2& qq = points[j - 1]->getUV();
            const Point2& r = points[j]->getUV();
            const bool belowQ = p[1] < qq[1];
            const bool belowR = p[1] < r[1];
            // Equal flags mean the edge does not straddle the height of p. A vertex level with p
            // counts as not above it, so a ray through a vertex counts once where the loop passes
            // through and zero or two times where it only touches. Horizontal edges drop out,
            // which also keeps the divisor below nonzero.
            if (belowQ == belowR)
                continue;
            const double x = qq[0] + (p[1] - qq[1]) / (r[1] - qq[1]) * (r[0] - qq[0]);
            // This closeness is measured horizontally at the height of p, not perpendicular to the
            // edge.
            if (std::fabs(x - p[0]) < tol) {
                relation = krGeom::kPointOnPolygon;
                return;
            }
            if (x > p[0])
                ++crossings;
        }
    }
    relation = (crossings & 1) ? krGeom::kPointInsidePolygon : krGeom::kPointOutsidePolygon;
}

void isPointInPolygon(const Point2& p, BoundaryUVPointGroup& group, double tol,
                      krGeom::pointPolygonRelation& relation)
{
    const BoundaryUVPointGroup::PointList& points = *group.getPoints();
    // The square of half-width tol around p selects the chunks that could contain an edge within
    // tol of it; the others are not searched for a boundary hit.
    const krLinear::Range2d square(Point2(p[0] - tol, p[1] - tol), Point2(p[0] + tol, p[1] + tol));
    for (int c = 0; c < group.getNumChunks(); ++c) {
        if (!square.intersects(group.getChunkBox(c), 0.0))
            continue;
        const int first = group.getChunkStart(c);
        const int last = group.getChunkEnd(c);
        for (int j = first + 1; j <= last; ++j) {
            const Point2& a = points[j - 1]->getUV();
            const Point2& b = points[j]->getUV();
            if ((a[0] < p[0] - tol && b[0] < p[0] - tol) || (a[1] < p[1] - tol && b[1] < p[1] - tol) ||
                (a[0] > p[0] + tol && b[0] > p[0] + tol) || (a[1] > p[1] + tol && b[1] > p[1] + tol))
                continue;
            if (krGeom::isPointOnEdge(a, b, p, tol)) {
                relation = krGeom::kPointOnPolygon;
                return;
            }
        }
    }
    // Reached only when no edge claimed p, so what remains is inside or outside.
    isPointInButNotOnPolygon(p, group, tol, relation);
}

// ---- sweep test ----

namespace {

// One edge of the sweep, stored with its ends ordered by x. The id is the position in the input
// and doubles as the index into the sweep's bookkeeping arrays.
class tessSegment : public kr::ReferenceCount {
public:
    tessSegment(const Point2& p, const Point2& q, int identifier) : id(identifier), slope(0.0), intercept(0.0)
    {
        // Ends with equal x take the else branch, so the start of a vertical segment is its second
        // point, which may be the upper or the lower one.
        if (q[0] > p[0]) {
            start = p;
            end = q;
        } else {
            start = q;
            end = p;
        }
        nonDegenerate = !krLinear::equivalent(start, end, krLinear::epsilonTol);
        hasSlope = std::fabs(start[0] - end[0]) >= krLinear::epsilonTol;
        if (hasSlope) {
            slope = (start[1] - end[1]) / (start[0] - end[0]);
            intercept = end[1] - end[0] * slope;
        }
    }
    // A vertical segment has no slope: it answers the y of its start.
    double yAt(double x) const { return hasSlope ? slope * x + intercept : start[1]; }
    void print() const
    {
        std::printf("Tess Segment identifier : %d \n", id);
        std::printf("Start Tess Segment : %0.16lf, %0.16lf \n", start[0], start[1]);
        std::printf("End Tess Segment : %0.16lf, %0.16lf \n", end[0], end[1]);
    }

    Point2 start;
    Point2 end;
    int id;
    bool nonDegenerate;
    bool hasSlope;
    double slope;
    double intercept;
};

// One end of a segment as a stop of the sweep. It holds a counted reference to the segment and
// reads the point from it.
class tessEvent : public kr::ReferenceCount {
public:
    tessEvent(tessSegment* s, bool atStart) : segment(s), isStart(atStart) {}
    const Point2& point() const { return isStart ? segment->start : segment->end; }
    void print() const
    {
        std::printf(isStart ? "::Start Vertex::\n" : "::End Vertex::\n");
        segment->print();
        std::printf("----------------------------\n");
    }

    kr::Reference<tessSegment> segment;
    bool isStart;
};

// Vertical order of the segments in the sweep status. Two segments are compared at the start that
// lies further right, where both have been entered. The order stays meaningful only while stored
// segments do not cross, which is why the sweep stops at the first meeting it finds.
struct tessSegmentBelow {
    bool operator()(const tessSegment* r, const tessSegment* s) const
    {
        if (r->id == s->id)
            return false;
        const double eps = krLinear::epsilonTol;
        double a, b;
        if (r->start[0] > s->start[0] + 1e-6) {
            a = r->start[1];
            b = s->yAt(r->start[0]);
        } else if (s->start[0] > r->start[0] + 1e-6) {
            a = r->yAt(s->start[0]);
            b = s->start[1];
        } else {
            a = r->start[1];
            b = s->start[1];
            // Segments leaving the same point tie at their starts, so they are compared halfway
            // along r, where their slopes separate them. From (0,0) to (2,2) and to (2,-2), the
            // values at x = 1 are 1 and -1.
            if (std::fabs(a - b) < eps) {
                const double xm = (r->start[0] + r->end[0]) / 2.0;
                a = r->yAt(xm);
                b = s->yAt(xm);
            }
        }
        // The id breaks remaining ties, so two different segments are not treated as equivalent.
        if (std::fabs(a - b) < eps)
            return r->id < s->id;
        return a < b;
    }
};

// Accepts null for a missing neighbour and answers false, so the sweep can pass the edge of its
// status without a check.
bool tessSegmentsMeet(const tessSegment* r, const tessSegment* s, bool closed, int numPoints)
{
    if (!r || !s || r->id == s->id)
        return false;
    Point2 p, q;
    double sp[2], up[2];
    segmentIntersectionType type;
    lineSegmentIntersection(r->start, r->end, s->start, s->end, p, q, sp, up, type, 1e-6);
    // Consecutive segments share a point, and so do the first and last of a closed polygon. A
    // square given as 5 points has segments 0 to 3, and 3 is numPoints - 2.
    const int lo = std::min(r->id, s->id), hi = std::max(r->id, s->id);
    const bool neighbours = hi - lo == 1 || (lo == 0 && hi == numPoints - 2);
    // Neighbours are expected to meet in their common point, so only a fold back along each other
    // counts.
    if (closed && neighbours)
        return type == segmentsOverlap;
    return type == segmentsOverlap || type == segmentsTouch || type == segmentsCross;
}

}  // namespace

// Sweeps from left to right and tests only segments that become adjacent in vertical order, when
// one enters and when one leaves. first and second are written only when the answer is true; with
// closed, id i is the edge from point i to i + 1, otherwise the pair 2i, 2i + 1.
bool isIntersection(const kr::vector<Point2>& points, bool closed, int& first, int& second, bool& degenerate)
{
    degenerate = false;
    kr::vector<kr::Reference<tessSegment>> segments;
    kr::vector<kr::Reference<tessEvent>> events;
    const int n = points.size();
    // In pair mode an odd last point is ignored.
    const int numSegments = closed ? std::max(n - 1, 0) : n / 2;
    for (int i = 0; i < numSegments; ++i) {
        const Point2& a = closed ? points[i] : points[2 * i];
        const Point2& b = closed ? points[i + 1] : points[2 * i + 1];
        kr::Reference<tessSegment> seg(new tessSegment(a, b, i));
        if (!seg->nonDegenerate) {
            degenerate = true;
            return false;
        }
        segments.append(seg);
        events.append(kr::Reference<tessEvent>(new tessEvent(seg, true)));
        events.append(kr::Reference<tessEvent>(new tessEvent(seg, false)));
    }
    std::stable_sort(events.begin(), events.end(), [](const kr::Reference<tessEvent>& x,
                                                      const kr::Reference<tessEvent>& y) {
        const Point2& a = x->point();
        const Point2& b = y->point();
        return a[0] < b[0] || (std::fabs(a[0] - b[0]) < krLinear::epsilonTol && a[1] < b[1]);
    });

    using Status = std::multiset<tessSegment*, tessSegmentBelow>;
    // The status holds plain pointers; the segments vector keeps their targets alive until the
    // function returns.
    Status status;
    kr::vector<Status::iterator> where(numSegments, status.end());
    kr::vector<bool> present(numSegments, false);
    for (const kr::Reference<tessEvent>& ev : events) {
        tessSegment* seg = ev->segment;
        // Whichever event of a segment comes first inserts it and the other removes it. isStart is
        // not consulted, because the start of a vertical segment can be its upper point and sort
        // after its end.
        if (!present[seg->id]) {
            if (!status.empty()) {
                // No stored segment is equivalent to the new one, so upper_bound yields the
                // neighbour above and its predecessor is the neighbour below.
                Status::iterator after = status.upper_bound(seg);
                tessSegment* above = after != status.end() ? *after : nullptr;
                tessSegment* below = after != status.begin() ? *std::prev(after) : nullptr;
                for (tessSegment* other : {above, below}) {
                    if (tessSegmentsMeet(seg, other, closed, n)) {
                        first = seg->id;
                        second = other->id;
                        return true;
                    }
                }
            }
            where[seg->id] = status.insert(seg);
            present[seg->id] = true;
        } else {
            // Multiset iterators survive other insertions and erasures, so the stored one removes
            // exactly this segment without a search.
            Status::iterator it = where[seg->id];
            tessSegment* below = it != status.begin() ? *std::prev(it) : nullptr;
            Status::iterator after = std::next(it);
            tessSegment* above = after != status.end() ? *after : nullptr;
            // Once the segment between them is gone these two become adjacent, possibly for the
            // first time.
            if (tessSegmentsMeet(below, above, closed, n)) {
                first = below->id;
                second = above->id;
                return true;
            }
            status.erase(it);
            present[seg->id] = false;
        }
    }
    return false;
}

// ---- parameters ----

void thinParameters(kr::vector<double>& params, double gap)
{
    int i = 0;
    while (i < params.size() - 1 && params.size() > 2) {
        // Expects ascending values. At i = 0 the successor goes, so the first value stays; later
        // the value at i goes, so the last stays. With gap 0.2, {0, 0.1, 0.5, 0.55, 1} loses 0.1
        // and then 0.5, leaving {0, 0.55, 1}. Two remaining values are kept even if closer than
        // gap.
        if (params[i + 1] - params[i] < gap)
            params.erase(params.begin() + (i == 0 ? 1 : i));
        else
            ++i;
    }
}

int thinParametersWithIndices(kr::vector<double>& params, kr::vector<int>& indices, double gap)
{
    int i = 0;
    while (i < params.size() - 1 && params.size() > 2) {
        if (params[i + 1] - params[i] < gap) {
            const int at = i == 0 ? 1 : i;
            params.erase(params.begin() + at);
            // indices may be shorter than params; positions beyond its end are simply not erased.
            if (at < indices.size())
                indices.erase(indices.begin() + at);
        } else {
            ++i;
        }
    }
    // The number of intervals between the remaining parameters, or -1 for an empty list.
    return params.size() - 1;
}

// Inner entry j is the mean of knots j + 1 to j + d, while the outer two are knot(d) and
// knot(count). For degree 2, 4 control points and knots 0 0 0 1 2 2 2 this gives 0, 0.5, 1.5, 2.
// Old contents of averages are dropped even when the spline has no control points.
void knotAverages(const krNUX::nuxCompactSpline& spline, kr::vector<double>& averages)
{
    const int d = spline.degree;
    const int count = spline.getNumCVs();
    averages.clear();
    if (count <= 0)
        return;
    averages.reserve(count);
    averages.append(spline.knot(d));
    for (int j = 1; j < count - 1; ++j) {
        double sum = 0.0;
        for (int i = j + 1; i <= j + d; ++i)
            sum += spline.knot(i);
        // Degree 0 has no knots to average, so the knot itself is taken and the division by zero
        // avoided.
        averages.append(d > 0 ? sum / d : spline.knot(j));
    }
    if (count > 1)
        averages.append(spline.knot(count));
}

}  // namespace krTess
