/*
 * Finds convex hulls by an angular sort and a stack scan, fits the smallest rectangle round a
 * hull, and places axis-aligned rectangles in the unit square. The hull overloads all end in
 * hullOf, the polyline ones after gathering their vertices. minAreaBound passes the hull to
 * rectFromHull, which turns two perpendicular calipers from edge to edge and so relies on the
 * counter-clockwise order hullOf produces. The packing half shares nothing with the hulls: the
 * version with steps sorts copies by size and calls the single-attempt version on them, shrinking
 * after each failure, until one attempt succeeds.
 */
#include "GeometryAlgorithms/Planar/HullAndPacking.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <numeric>
#include <vector>

#include "Base/OS/StopWatch.h"
#include "GeometryDefinitions/GeomDebug.h"

using krLinear::Point;
using krLinear::Point2;
using krLinear::Range2d;
using krLinear::Vector2;

namespace krGeom {

// ---------------------------------------------------------------------------
// Convex hull

namespace {

// Sign of cross(a - p, b - p), taken with a and b in lexicographic order so
// that swapping them flips the sign exactly.
int orient(const Point2& p, const Point2& a, const Point2& b)
{
    // The comparator in hullOf depends on this antisymmetry: if both orders of a pair could report
    // 1, std::sort would have no valid order. With p = (0,0), a = (1,0), b = (0,1), b has the
    // smaller x, so u = b and v = a, c = 0*0 - 1*1 = -1, and the negated result is 1, a left turn
    // from a to b.
    const bool swap = b[0] < a[0] || (b[0] == a[0] && b[1] < a[1]);
    const Point2& u = swap ? b : a;
    const Point2& v = swap ? a : b;
    const double c = (u[0] - p[0]) * (v[1] - p[1]) - (u[1] - p[1]) * (v[0] - p[0]);
    const int s = c > 0.0 ? 1 : (c < 0.0 ? -1 : 0);
    return swap ? -s : s;
}

// Graham scan: one certain hull corner is the pivot, the other points are sorted by angle round
// it, and a stack drops those that make no left turn. The result holds indices into pts and is
// cleared at the start, before success is known.
bool hullOf(int n, const Point2* pts, kr::vector<int>& hull)
{
    hull.clear();
    // Too few points for a scan: repeats stay in, so two equal points come back as two and
    // minAreaBoundOf has to merge them itself.
    if (n < 3) {
        for (int i = 0; i < n; ++i)
            hull.push_back(i);
        return true;
    }
    // Lowest y, then largest x, puts all other distinct points at angles above 0 and up to 180
    // degrees, so the sign of orient alone can order any two of them. A pivot inside the cloud
    // would give no consistent order.
    int pivot = 0;
    for (int i = 1; i < n; ++i)
        if (pts[i][1] < pts[pivot][1] || (pts[i][1] == pts[pivot][1] && pts[i][0] > pts[pivot][0]))
            pivot = i;
    const Point2 o = pts[pivot];
    std::vector<int> order;
    order.reserve(static_cast<size_t>(n));
    // Indexed by point, not by place in order, because the flags are set while the sort is still
    // moving entries about.
    std::vector<char> excluded(static_cast<size_t>(n), 0);
    // Copies of the pivot lie on every line through it, so they would break
    // the angular order; they are repeats and never on the hull.
    for (int i = 0; i < n; ++i) {
        if (i == pivot)
            continue;
        if (pts[i] == o)
            excluded[static_cast<size_t>(i)] = 1;
        else
            order.push_back(i);
    }
    if (order.empty()) {
        // All points coincide: the pivot and the last copy, as two points.
        const int last = pivot == n - 1 ? n - 2 : n - 1;
        excluded[static_cast<size_t>(last)] = 0;
        order.push_back(last);
    }
    // A strict weak order by angle, then distance; collinear runs keep only
    // their farthest point, coincident ones their largest index.
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        // A result of 1 means b lies counter-clockwise of a, so smaller angles come first. Pairs
        // that get past this test lie on one ray from the pivot, and the comparator flags one of
        // the two as a side effect. With the pivot at (0,0), (1,1) and (2,2) tie here and the
        // nearer (1,1) is flagged.
        const int s = orient(o, pts[a], pts[b]);
        if (s != 0)
            return s == 1;
        const double da = krLinear::distance2(o, pts[a]), db = krLinear::distance2(o, pts[b]);
        if (da != db) {
            excluded[static_cast<size_t>(da < db ? a : b)] = 1;
            return da < db;
        }
        // The sort may compare an element with itself; without this test such a call would flag
        // the point and could lose a hull corner.
        if (a != b)
            excluded[static_cast<size_t>(std::min(a, b))] = 1;
        return a < b;
    });
    // The sort compares every neighbouring pair, but be sure: mark every
    // collinear predecessor in the sorted order too.
    for (size_t k = 0; k + 1 < order.size(); ++k)
        if (orient(o, pts[order[k]], pts[order[k + 1]]) == 0)
            excluded[static_cast<size_t>(order[k])] = 1;
    hull.push_back(pivot);
    for (int idx : order) {
        if (excluded[static_cast<size_t>(idx)])
            continue;
        // The new point must lie left of the last hull edge, otherwise the end of the stack is
        // dropped and the test repeated; the size test protects the pivot. With pivot (2,0) and
        // sorted points (2,2), (1,1.5), (0,2), (0,0), the step from (2,2) over (1,1.5) to (0,2)
        // turns right, so (1,1.5) goes, while (2,0), (2,2), (0,2) turns left and stays.
        while (hull.size() >= 2 && orient(pts[idx], pts[hull[hull.size() - 2]], pts[hull[hull.size() - 1]]) != 1)
            hull.eraseBack();
        hull.push_back(idx);
    }
    return hull.size() > 1;
}

// Flattens the vertices of all polylines into one array, skipping null pointers, so that the hull
// spans them together and idx refers to that joint array.
template <class P>
bool hullOfPolylines(const kr::vector<const P*>& polylines, kr::vector<Point>& out)
{
    std::vector<Point2> pts;
    for (int i = 0; i < polylines.size(); ++i) {
        if (!polylines[i])
            continue;
        for (int k = 0; k < polylines[i]->getNumVertices(); ++k) {
            const auto& v = polylines[i]->getVertex(k).point;
            pts.emplace_back(v[0], v[1]);
        }
    }
    if (pts.empty())
        return false;
    kr::vector<int> idx;
    if (!hullOf(int(pts.size()), pts.data(), idx))
        return false;
    // Cleared only after the hull is known, so a false return leaves the caller's points alone.
    out.clear();
    for (int k = 0; k < idx.size(); ++k)
        out.push_back(Point(pts[static_cast<size_t>(idx[k])][0], pts[static_cast<size_t>(idx[k])][1], 0.0));
    return true;
}

}  // namespace

bool convexHull2d(const kr::vector<Point2>& points, kr::vector<int>& hull)
{
    return hullOf(points.size(), points.data(), hull);
}

bool convexHull2d(const kr::vector<Point2>& points, kr::vector<Point2>& hull)
{
    kr::vector<int> idx;
    if (!hullOf(points.size(), points.data(), idx))
        return false;
    hull.clear();
    for (int k = 0; k < idx.size(); ++k)
        hull.push_back(points[idx[k]]);
    return true;
}

bool convexHull2d(const kr::vector<const Polyline*>& polylines, kr::vector<Point>& hull)
{
    return hullOfPolylines(polylines, hull);
}

bool convexHull2d(const kr::vector<const Polyline2d*>& polylines, kr::vector<Point>& hull)
{
    return hullOfPolylines(polylines, hull);
}

// ---------------------------------------------------------------------------
// Minimum-area rectangle

namespace {

double cross2(const Vector2& a, const Vector2& b) { return a[0] * b[1] - a[1] * b[0]; }

// A directed line together with the interval the hull covers when projected on it. Once setLines
// has met an edge of non-zero length, dir is a unit vector, so lo and hi are signed distances from
// origin. The indices of the two extreme hull points are kept so that follow can resume from them.
struct Caliper {
    Point2 origin;
    Vector2 dir;
    // The interval starts inverted so that the first scanned point sets both ends, which is why
    // scan tests lo and hi separately and not with an else.
    double lo = DBL_MAX, hi = -DBL_MAX;
    int loIdx = 0, hiIdx = 0;

    double param(const Point2& p) const { return krLinear::dot(p - origin, dir); }
    Point2 at(double t) const { return origin + t * dir; }

    void scan(const std::vector<Point2>& h)
    {
        for (int i = 0; i < int(h.size()); ++i) {
            const double t = param(h[static_cast<size_t>(i)]);
            if (t < lo) {
                lo = t;
                loIdx = i;
            }
            if (t > hi) {
                hi = t;
                hiIdx = i;
            }
        }
    }

    // The calipers turn monotonically, so each extreme only moves forward.
    void follow(const std::vector<Point2>& h)
    {
        // Values measured along the previous line mean nothing on the new one, so each end is
        // first recomputed at its old index. A tie stops the walk, and k < n limits it to one
        // round. For the unit square starting at (0,0), edge 1 gives line a origin (1,0) and
        // direction (0,1): hiIdx moves from 1 to 2 as the parameter rises from 0 to 1, then stops
        // because point 3 also gives 1.
        const int n = int(h.size());
        lo = param(h[static_cast<size_t>(loIdx)]);
        for (int k = 0; k < n; ++k) {
            const int next = (loIdx + 1) % n;
            const double t = param(h[static_cast<size_t>(next)]);
            if (!(t < lo))
                break;
            lo = t;
            loIdx = next;
        }
        hi = param(h[static_cast<size_t>(hiIdx)]);
        for (int k = 0; k < n; ++k) {
            const int next = (hiIdx + 1) % n;
            const double t = param(h[static_cast<size_t>(next)]);
            if (!(t > hi))
                break;
            hi = t;
            hiIdx = next;
        }
    }

    Vector2 extent() const { return at(hi) - at(lo); }
};

// Line a runs along a hull edge and b across it. Their directions are perpendicular unit vectors,
// so the cross product of the two extents is width times height.
struct CaliperState {
    Caliper a, b;
    double area() const { return std::fabs(cross2(a.extent(), b.extent())); }
};

// Rests both lines on the edge from point e to its successor, wrapping at the last point. On a
// counter-clockwise hull the left normal in b points inwards, so b.lo comes out near 0 and b.hi is
// the height. The intervals are stale until scan or follow has run.
void setLines(CaliperState& s, const std::vector<Point2>& h, int e)
{
    const int n = int(h.size());
    Vector2 d = h[static_cast<size_t>((e + 1) % n)] - h[static_cast<size_t>(e)];
    const double len = d.length();
    if (len == 0.0)
        return;
    d /= len;
    s.a.origin = h[static_cast<size_t>(e)];
    s.a.dir = d;
    s.b.origin = h[static_cast<size_t>(e)];
    s.b.dir = Vector2(-d[1], d[0]);
}

// Dividing the cross product by the edge length turns it into a signed distance from the edge's
// line, so tol is a length. The first clear side sets the sign and a later opposite one means
// outside; points within tol of a line, and edges of zero length, give no verdict.
bool inside(const Point2& p, const Rect2& r, double tol)
{
    // The rectangle's boundary p0, p1, p3, p2 in either turning sense.
    const Point2 ring[4] = {r.p0, r.p1, r.p3, r.p2};
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        const Vector2 e = ring[(i + 1) % 4] - ring[i];
        const double len = e.length();
        const double c = len > 0.0 ? cross2(e, p - ring[i]) / len : 0.0;
        if (std::fabs(c) <= tol)
            continue;
        const int s = c > 0.0 ? 1 : -1;
        if (sign == 0)
            sign = s;
        else if (s != sign)
            return false;
    }
    return true;
}

// Needs at least one point. A smallest enclosing rectangle has a side along some hull edge, so
// trying each edge is enough. The margin is applied last because the square snap is tested against
// the hull itself; ratio is settled before both and does not change with them.
void rectFromHull(const std::vector<Point2>& h, double margin, Rect2& rect, float& ratio)
{
    const int n = int(h.size());
    if (n == 1) {
        rect.p0 = rect.p1 = rect.p2 = rect.p3 = h[0];
        ratio = 1.0f;
    } else if (n == 2) {
        // The end with the smaller x becomes p0, and h[1] does when both are equal. The rectangle
        // has no area, so the ratio is set to the largest float instead of being divided out.
        const bool firstSmaller = h[0][0] < h[1][0];
        const Point2 P = firstSmaller ? h[0] : h[1];
        const Point2 Q = firstSmaller ? h[1] : h[0];
        rect.p0 = rect.p2 = P;
        rect.p1 = rect.p3 = Q;
        ratio = FLT_MAX;
    } else {
        CaliperState state{};  // zeroed: setLines leaves a zero-length edge's lines as they were
        setLines(state, h, 0);
        // The first edge needs full scans, since follow can only continue from known extremes.
        // After that the indices creep round the hull together with the edges, which saves a full
        // pass per edge.
        state.a.scan(h);
        state.b.scan(h);
        // Whole states are copied because the later edges overwrite state, and the corners are
        // built from the winning lines afterwards.
        CaliperState smallest = state, largest = state;
        double smallArea = state.area(), largeArea = smallArea;
        for (int e = 1; e < n; ++e) {
            setLines(state, h, e);
            state.a.follow(h);
            state.b.follow(h);
            const double area = state.area();
            if (area > largeArea) {
                largest = state;
                largeArea = area;
            } else if (area < smallArea) {
                smallest = state;
                smallArea = area;
            }
        }
        const Vector2 extentB = smallest.b.extent();
        Point2 c[4];
        // The corners run clockwise: c[0] and c[3] lie on the line of the chosen edge, where the
        // origin of a is, and extentB carries them to the opposite side.
        c[0] = smallest.a.at(smallest.a.lo);
        c[1] = c[0] + extentB;
        c[3] = smallest.a.at(smallest.a.hi);
        c[2] = c[3] + extentB;
        const Point2* ring = c;
        int minX = 0, minY = 0;
        for (int k = 1; k < 4; ++k) {
            if (ring[k][0] < ring[minX][0])
                minX = k;
            if (ring[k][1] < ring[minY][1])
                minY = k;
        }
        // The x part of the unit direction from corner k to its counter-clockwise neighbour, the
        // corner that becomes p1 if k is chosen as p0.
        auto nx = [&](int k) {
            Vector2 u = ring[(k + 3) % 4] - ring[k];
            const double len = u.length();
            return len > 0.0 ? u[0] / len : 0.0;
        };
        // Of the leftmost and the lowest corner, p0 is the one whose side towards p1 points more
        // nearly along +x. A rectangle turned by 30 degrees scores 0.87 at its lowest corner and
        // 0.5 at its leftmost, so the lowest wins; at 60 degrees the scores swap. A tie goes to
        // the lowest.
        int start;
        if (minX == minY)
            start = minX;
        else
            start = nx(minY) < nx(minX) ? minX : minY;
        // Since c is clockwise, p1 is the corner before start and p2 the one after it. That makes
        // p0, p1, p3, p2 counter-clockwise, which the outward offsets of the margin step rely on.
        rect.p0 = ring[start];
        rect.p2 = ring[(start + 1) % 4];
        rect.p3 = ring[(start + 2) % 4];
        rect.p1 = ring[(start + 3) % 4];
        ratio = float(largeArea / smallArea);
    }

    // Near-square snap to the axis-aligned square, unless that square would
    // leave part of the input outside.
    {
        const double sides[4] = {krLinear::distance(rect.p0, rect.p1), krLinear::distance(rect.p1, rect.p3),
                                 krLinear::distance(rect.p3, rect.p2), krLinear::distance(rect.p2, rect.p0)};
        const double s = (sides[0] + sides[1] + sides[2] + sides[3]) / 4.0;
        bool square = true;
        for (double side : sides)
            if (std::fabs(side - s) > 1e-6)
                square = false;
        if (square) {
            const Point2 centre((rect.p0[0] + rect.p1[0] + rect.p2[0] + rect.p3[0]) / 4.0,
                                (rect.p0[1] + rect.p1[1] + rect.p2[1] + rect.p3[1]) / 4.0);
            // Keeps the centre and the mean side but drops the tilt. A unit square turned by 45
            // degrees is refused when its corners are hull points: they reach 0.707 from the
            // centre, while the snapped half side is 0.5.
            Rect2 snapped;
            snapped.p0 = centre + Vector2(-s / 2, -s / 2);
            snapped.p1 = centre + Vector2(s / 2, -s / 2);
            snapped.p3 = centre + Vector2(s / 2, s / 2);
            snapped.p2 = centre + Vector2(-s / 2, s / 2);
            bool holds = true;
            for (const Point2& p : h)
                if (!inside(p, snapped, 1e-9 * std::max(1.0, s)))
                    holds = false;
            if (holds)
                rect = snapped;
        }
    }

    if (margin != 0.0) {
        const double m = margin;
        // Listed in the ring order of corners below, so each corner moves outwards along both
        // local axes. A 4 by 2 rectangle with margin 0.5 becomes 5 by 3.
        const Vector2 offsets[4] = {Vector2(-m, -m), Vector2(m, -m), Vector2(m, m), Vector2(-m, m)};
        Point2* corners[4] = {&rect.p0, &rect.p1, &rect.p3, &rect.p2};
        const double eps = krLinear::epsilonTol;
        // A rectangle that is just a point has no direction of its own, so it grows along the
        // coordinate axes: margin 0.5 gives a 1 by 1 square.
        if (krLinear::equivalent(rect.p0, rect.p1, eps) && krLinear::equivalent(rect.p2, rect.p0, eps)) {
            for (int k = 0; k < 4; ++k)
                *corners[k] = *corners[k] + offsets[k];
        } else {
            Vector2 x, y;
            // For a segment one pair of sides has no length and cannot be normalized, so the axis
            // comes from the other pair and its partner from a quarter turn.
            if (!krLinear::equivalent(rect.p0, rect.p1, eps)) {
                x = rect.p1 - rect.p0;
                x.normalize();
                y = Vector2(-x[1], x[0]);
            } else {
                y = rect.p2 - rect.p0;
                y.normalize();
                x = Vector2(y[1], -y[0]);
            }
            // A copy, because the first pass of the loop moves rect.p0 while the later corners are
            // still measured from its old place.
            const Point2 o = rect.p0;
            for (int k = 0; k < 4; ++k) {
                const Vector2 d = *corners[k] - o;
                const double lx = krLinear::dot(d, x) + offsets[k][0];
                const double ly = krLinear::dot(d, y) + offsets[k][1];
                *corners[k] = o + lx * x + ly * y;
            }
        }
    }
}

template <class P>
void minAreaBoundOf(const kr::vector<const P*>& polylines, double margin, Rect2& rect, float& ratio)
{
    kr::vector<Point> hull;
    if (!convexHull2d(polylines, hull) || hull.empty()) {
        // A single point still has a hull of one.
        std::vector<Point2> pts;
        for (int i = 0; i < polylines.size(); ++i)
            if (polylines[i])
                for (int k = 0; k < polylines[i]->getNumVertices(); ++k)
                    pts.emplace_back(polylines[i]->getVertex(k).point[0], polylines[i]->getVertex(k).point[1]);
        if (pts.size() != 1) {
            ratio = 0.0f;
            return;
        }
        rectFromHull(pts, margin, rect, ratio);
        return;
    }
    // When all vertices coincide the hull is two equal points; merging them below leads
    // rectFromHull to its point case with ratio 1, not to the segment case with FLT_MAX.
    std::vector<Point2> h;
    for (int k = 0; k < hull.size(); ++k)
        h.emplace_back(hull[k][0], hull[k][1]);
    // Two coincident points are one.
    if (h.size() == 2 && h[0] == h[1])
        h.pop_back();
    rectFromHull(h, margin, rect, ratio);
}

}  // namespace

void minAreaBound(const kr::vector<const Polyline*>& polylines, double margin, Rect2& rect, float& ratio)
{
    minAreaBoundOf(polylines, margin, rect, ratio);
}

void minAreaBound(const kr::vector<const Polyline2d*>& polylines, double margin, Rect2& rect, float& ratio)
{
    minAreaBoundOf(polylines, margin, rect, ratio);
}

// ---------------------------------------------------------------------------
// Packing

namespace {

// A cell in a binary tree of cuts. It is a free leaf, a used leaf, or an inner node whose two
// children tile its range; a set first marks the inner node, and both children are created
// together. Parents own their children, so a pointer returned by insert is valid as long as the
// root lives.
struct PackNode {
    Range2d range;
    bool used = false;
    std::unique_ptr<PackNode> first, second;

    explicit PackNode(const Range2d& r) : range(r) {}

    PackNode* insert(const Point2& size)
    {
        if (first) {
            if (PackNode* n = first->insert(size))
                return n;
            return second->insert(size);
        }
        if (used)
            return nullptr;
        const double eps = krLinear::epsilonTol;
        const Point2 own = range.size();
        const double lx = own[0] - size[0], ly = own[1] - size[1];
        // The tolerance lets a size that overshoots its cell by rounding still use it.
        if (lx < -eps || ly < -eps)
            return nullptr;
        if (std::fabs(lx) < eps && std::fabs(ly) < eps) {
            used = true;
            return this;
        }
        const Point2 lo = range.min(), hi = range.max();
        // Cuts across the axis with more spare room, so the larger leftover stays in one piece.
        // For 0.4 by 0.3 in the empty unit square the spare room is 0.6 and 0.7, so the cut is at
        // y = 0.3; the recursion then cuts the 1 by 0.3 strip at x = 0.4 and takes the first part.
        if (lx > ly) {
            const double cut = lo[0] + size[0];
            first = std::make_unique<PackNode>(Range2d(lo, Point2(cut, hi[1])));
            second = std::make_unique<PackNode>(Range2d(Point2(cut, lo[1]), hi));
        } else {
            const double cut = lo[1] + size[1];
            first = std::make_unique<PackNode>(Range2d(lo, Point2(hi[0], cut)));
            second = std::make_unique<PackNode>(Range2d(Point2(lo[0], cut), hi));
        }
        return first->insert(size);
    }
};

double largerSide(const Range2d& r)
{
    const Point2 s = r.size();
    return std::max(s[0], s[1]);
}

}  // namespace

// Greedy: a placed rectangle is never moved again, so the order of the list decides whether
// everything fits.
bool pack(kr::vector<Range2d>& rects)
{
    if (rects.empty())
        return true;
    if (largerSide(rects.back()) > 1.0)
        return false;
    PackNode root(Range2d(Point2(0.0, 0.0), Point2(1.0, 1.0)));
    for (int i = 0; i < rects.size(); ++i) {
        const Point2 size = rects[i].size();
        PackNode* node = root.insert(size);
        if (!node)
            return false;
        // The position comes from the cell but the extent from the rectangle, so a match within
        // the tolerance does not change its size.
        rects[i] = Range2d(node->range.min(), node->range.min() + Vector2(size[0], size[1]));
    }
    return true;
}

void pack(kr::vector<Range2d>& rects, int steps)
{
    if (rects.empty() || steps < 1)
        return;
    krOS::StopWatch timer;
    timer.start();
    const int n = rects.size();
    // Maps each sorted place to the caller's index. Large pieces go first, while large cells are
    // still free, and the results return through the same map, so the caller's order is kept.
    std::vector<int> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return largerSide(rects[a]) > largerSide(rects[b]); });
    kr::vector<Range2d> copies;
    for (int idx : order)
        copies.push_back(rects[idx]);
    // Each failure multiplies both sides by s, so after as many failures as steps they are 0.499
    // of their first length. One step gives s = 0.499, two give about 0.706; more steps shrink
    // more finely but may need more attempts.
    const float s = std::pow(0.499f, 1.0f / float(steps));
    float coverage = 1.0f;
    int iterations = 1;
    // A failed attempt may have moved some copies but kept their sizes, so the sizes can be read
    // back and scaled. Positions are reset to the origin because the next attempt reads sizes
    // alone.
    while (!pack(copies)) {
        coverage *= s;
        for (int i = 0; i < copies.size(); ++i) {
            const Point2 size = copies[i].size();
            copies[i] = Range2d(Point2(0.0, 0.0), Point2(size[0] * s, size[1] * s));
        }
        ++iterations;
    }
    krOS::DebugChannel& channel = debugChannel();
    for (int k = 0; k < n; ++k) {
        const int idx = order[static_cast<size_t>(k)];
        // Has to come before the assignment below, as rects[idx] still holds the input rectangle
        // here.
        if (k < 6) {
            const Range2d& o = rects[idx];
            const Range2d& r = copies[k];
            channel.print("Packed (%.4f,%.4f)-(%.4f,%.4f) to", o.min()[0], o.min()[1], o.max()[0], o.max()[1]);
            channel.print(" (%.4f,%.4f)-(%.4f,%.4f)\n", r.min()[0], r.min()[1], r.max()[0], r.max()[1]);
        }
        rects[idx] = copies[k];
    }
    Range2d all = rects[0];
    for (int i = 1; i < n; ++i)
        all.include(rects[i]);
    // The first rectangle placed sits at the origin, so scaling about the origin keeps the union
    // in the square. A union of 0.8 by 0.5 gives f = 1.25 and becomes 1 by 0.625; a gain of one
    // percent or less is not worth the change.
    const double f = 1.0 / largerSide(all);
    if (f > 1.01) {
        channel.print("Scaling packing by %.2f\n", f);
        for (int i = 0; i < n; ++i) {
            const Point2 lo = rects[i].min(), hi = rects[i].max();
            rects[i] = Range2d(Point2(lo[0] * f, lo[1] * f), Point2(hi[0] * f, hi[1] * f));
        }
    }
    channel.print("Packed %d items with %.2f coverage in %d iterations in %.2f seconds.\n", n, double(coverage),
                  iterations, timer.stop());
}

}  // namespace krGeom
