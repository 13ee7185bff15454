/*
 * Decides where a point, a segment or a whole polygon lies relative to a polygon, and builds the
 * outline two polygons share. The point test underlies the rest: the segment test classifies its
 * ends with it, and the overlap code applies it to corners, middles of edge pieces and walk
 * positions. For two polygons, a walk first traces a candidate outline, changing rings at
 * contacts. Separate containment and interior tests then decide which relation is reported, and
 * whether the outline or a copy of an input is returned.
 */
#include "GeometryAlgorithms/Planar/PolygonTests.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Base/Linear/Intersect.h"
#include "Base/Linear/Range.h"
#include "GeometryDefinitions/GeomDebug.h"

using krLinear::Point2;
using krLinear::Range2d;
using krLinear::Vector2;

namespace krGeom {

namespace {

// Contacts inside the overlap walk and its containment test are judged at
// this fixed tolerance, whatever the caller's.
constexpr double kWalkTol = 1e-6;

Range2d boxOf(const Polyline2d& p)
{
    Range2d box;
    box.setUnbounded();
    const int n = p.getNumVertices();
    if (n == 0)
        return box;
    box.set(static_cast<const double*>(p.getVertex(0).point));
    for (int i = 1; i < n; ++i)
        box.include(static_cast<const double*>(p.getVertex(i).point));
    return box;
}

// Three vertices are the minimum so that the walk's outline does not count as closed while it
// holds a single point, whose first and last vertex are the same.
bool isClosed(const Polyline2d& p)
{
    const int n = p.getNumVertices();
    return n >= 3 && krLinear::equivalent(p.getVertex(0).point, p.getVertex(n - 1).point, krLinear::epsilonTol);
}

// Positive when b turns counterclockwise from a: (1, 0) and (0, 1) give 1.
double cross(const Vector2& a, const Vector2& b) { return a[0] * b[1] - a[1] * b[0]; }

bool insideOrOn(pointPolygonRelation r) { return r != kPointOutsidePolygon; }

}  // namespace

bool isPointOnEdge(const Point2& a, const Point2& b, const Point2& p, double tol)
{
    const Vector2 d = b - a;
    const double length = d.length();
    // Without a length there is no direction to divide by, so the edge is treated as the point a.
    if (length == 0.0)
        return krLinear::equivalent(p, a, tol);
    const Vector2 u = d / length;
    const Vector2 n(u[1], -u[0]);
    const Vector2 w = p - a;
    const double along = krLinear::dot(w, u);
    // The distance to the line must be strictly below tol, while the ends are extended by tol
    // inclusively. With a = (0, 0), b = (4, 0) and tol = 0.1, the point (4.05, 0.05) has distance
    // 0.05 and along = 4.05 <= 4.1, so it is on the edge.
    return tol > std::fabs(krLinear::dot(n, w)) && along >= -tol && along <= length + tol;
}

// Two passes over the edges. The first counts crossings to the right of p for the even-odd rule
// and stops early when a crossing falls on p. The second looks for edges the first cannot judge,
// such as horizontal ones, and overrides the parity when p lies on one.
void isPointInPolygon(const Point2& p, const kr::vector<Point2>& ring, pointPolygonRelation& out, double tol)
{
    const int m = ring.size();
    bool odd = false;
    for (int i = 0; i + 1 < m; ++i) {
        const Point2& a = ring[i];
        const Point2& b = ring[i + 1];
        // Half-open: a vertex at p's height counts as below it.
        if ((p[1] < a[1]) != (p[1] < b[1])) {
            // The ends lie on different sides of p's height, so the divisor is never zero here.
            const double x = a[0] + (b[0] - a[0]) * (p[1] - a[1]) / (b[1] - a[1]);
            if (std::fabs(x - p[0]) < tol) {
                out = kPointOnPolygon;
                return;
            }
            if (x > p[0])
                odd = !odd;
        }
    }
    for (int i = 0; i + 1 < m; ++i) {
        const Point2& a = ring[i];
        const Point2& b = ring[i + 1];
        // Skips edges whose box, widened by tol, misses p, which saves the square root in the full
        // edge test.
        if ((a[0] < p[0] - tol && b[0] < p[0] - tol) || (a[1] < p[1] - tol && b[1] < p[1] - tol) ||
            (a[0] > p[0] + tol && b[0] > p[0] + tol) || (a[1] > p[1] + tol && b[1] > p[1] + tol))
            continue;
        if (isPointOnEdge(a, b, p, tol)) {
            out = kPointOnPolygon;
            return;
        }
    }
    out = odd ? kPointInsidePolygon : kPointOutsidePolygon;
}

void intersectPointWithPolygon(const Point2& p, const Polyline2d& polygon, pointPolygonRelation& out, double tol)
{
    // An empty polygon must be caught before its box is used, and points away from the box are
    // settled without copying the ring.
    const int n = polygon.getNumVertices();
    if (n == 0 || !boxOf(polygon).contains(p, tol)) {
        out = kPointOutsidePolygon;
        return;
    }
    kr::vector<Point2> ring;
    ring.reserve(n + 1);
    for (int i = 0; i < n; ++i)
        ring.push_back(polygon.getVertex(i).point);
    // The ring test only sees edges between stored neighbours, so an open polygon gets its closing
    // edge here. Two vertices a, b become a, b, a: both passes over the edge cancel in the parity,
    // leaving on or outside as the only answers.
    if (!isClosed(polygon))
        ring.push_back(polygon.getVertex(0).point);
    isPointInPolygon(p, ring, out, tol);
}

bool pointPolygonIntersect2D(const float p[2], const float corners[][2], int count)
{
    if (count < 3)
        return false;
    int crossings = 0;
    for (int i = 0; i < count; ++i) {
        const float* a = corners[i];
        const float* b = corners[i + 1];
        if ((p[1] < a[1] && p[1] < b[1]) || (p[1] > a[1] && p[1] > b[1]))
            continue;
        if (p[0] > a[0] && p[0] > b[0])
            continue;
        if (a[1] == b[1]) {
            if ((a[0] <= p[0] && p[0] <= b[0]) || (b[0] <= p[0] && p[0] <= a[0]))
                return true;
            continue;
        }
        // t is the fraction of the edge at p's height, and side is how far the edge lies to the
        // right of p there. For a = (4, 0), b = (4, 4) and p = (1, 1), t = 0.25 and side = 3, so
        // the crossing counts.
        const float t = (p[1] - a[1]) / (b[1] - a[1]);
        const float side = t * (b[0] - a[0]) - (p[0] - a[0]);
        if (t >= 0.0f && t < 1.0f && side >= 0.0f)
            ++crossings;
    }
    return (crossings & 1) != 0;
}

void intersectLineSegmentWithPolygon(const Point2& p0, const Point2& p1, const Polyline2d& polygon,
                                     ELineSegmentPolygonIntersection& kind, kr::vector<Point2>& points,
                                     kr::vector<double>& params, double tol)
{
    points.clear();
    params.clear();
    const int n = polygon.getNumVertices();
    for (int i = 1; i < n; ++i) {
        double t = 0.0;
        Point2 x;
        bool single = false;
        if (!krLinear::doLineSegmentsIntersect(polygon.getVertex(i - 1).point, polygon.getVertex(i).point, p0, p1, t,
                                               x, single, tol))
            continue;
        // A shared stretch overrides contacts found so far. Callers get no points for this kind,
        // only one parameter whose whole part names the polygon edge.
        if (!single) {
            points.clear();
            params.clear();
            params.push_back(double(i - 1) + t);
            kind = kSegmentPolygonAlongEdge;
            return;
        }
        bool known = false;
        // A segment through a polygon corner meets both edges there. The contact keeps the
        // parameter of the edge met first: the corner between edges 1 and 2 is stored as 1 + 1.0 =
        // 2.0.
        for (int k = 0; k < points.size() && !known; ++k)
            known = krLinear::equivalent(points[k], x, tol);
        if (known)
            continue;
        points.push_back(x);
        params.push_back(double(i - 1) + t);
        if (points.size() >= 3) {
            krOS::DebugChannel& channel = debugChannel();
            channel.print("Too many intersection points!\n");
            channel.print("polygon:\n");
            for (int k = 0; k < points.size(); ++k)
                channel.print("intersectionPoint[%d]: (%f, %f)\n", k, points[k][0], points[k][1]);
        }
    }
    // With fewer than three contacts, the ends' relations settle what the count leaves open. One
    // contact is a crossing if an end is strictly inside, and a touch if neither is inside but one
    // is outside. Two contacts are a crossing wherever the ends lie.
    pointPolygonRelation r0, r1;
    intersectPointWithPolygon(p0, polygon, r0, tol);
    intersectPointWithPolygon(p1, polygon, r1, tol);
    const int k = points.size();
    const bool in0 = r0 == kPointInsidePolygon, in1 = r1 == kPointInsidePolygon;
    const bool out0 = r0 == kPointOutsidePolygon, out1 = r1 == kPointOutsidePolygon;
    if (k == 0) {
        if (out0 && out1)
            kind = kSegmentPolygonOutside;
        else if (in0 && in1)
            kind = kSegmentPolygonInside;
        else
            kind = kSegmentPolygonUndetermined;
    } else if (k == 1) {
        if (in0 || in1)
            kind = kSegmentPolygonCrossing;
        else if (out0 || out1)
            kind = kSegmentPolygonTouching;
        else
            kind = kSegmentPolygonUndetermined;
    } else if (k == 2) {
        kind = kSegmentPolygonCrossing;
    } else {
        kind = kSegmentPolygonUndetermined;
    }
}

// ---------------------------------------------------------------------------
// Overlap of two polygons

namespace {

// Parameters along a..b where it meets the polygon's edges, strictly inside
// (0, 1).
void splitParameters(const Point2& a, const Point2& b, const Polyline2d& other, std::vector<double>& ts)
{
    const Vector2 d = b - a;
    const double len2 = d.length2();
    if (len2 == 0.0)
        return;
    for (int i = 0; i + 1 < other.getNumVertices(); ++i) {
        const Point2& c = other.getVertex(i).point;
        const Point2& e = other.getVertex(i + 1).point;
        const Vector2 f = e - c;
        const double den = cross(d, f);
        // The threshold is relative to both lengths, so it bounds the sine of the angle between
        // the edges. A zero-length edge of the other polygon fails the comparison and is handled
        // as parallel.
        if (std::fabs(den) > 1e-15 * std::sqrt(len2 * f.length2())) {
            // Solves a + ta * d = c + tb * f. For a = (0, 0), b = (4, 0), c = (1, -1) and e = (1,
            // 3), den = 16 and both numerators are 4, so ta = tb = 0.25 and the split is at (1,
            // 0).
            const double ta = cross(c - a, f) / den;
            const double tb = cross(c - a, d) / den;
            if (tb >= 0.0 && tb <= 1.0 && ta > 0.0 && ta < 1.0)
                ts.push_back(ta);
        } else {
            // Parallel: the other edge's ends split this one where they lie on it.
            for (const Point2* q : {&c, &e}) {
                const double t = krLinear::dot(*q - a, d) / len2;
                if (t > 0.0 && t < 1.0 && std::fabs(cross(*q - a, d)) <= kWalkTol * std::sqrt(len2))
                    ts.push_back(t);
            }
        }
    }
}

// Whether some piece of the edges' boundary, split where it meets the other
// polygon's, lies (by its middle) in the given relation to it.
bool anyPieceIs(const Polyline2d& edges, const Polyline2d& against, pointPolygonRelation relation)
{
    std::vector<double> ts;
    for (int i = 0; i + 1 < edges.getNumVertices(); ++i) {
        const Point2& p = edges.getVertex(i).point;
        const Point2& q = edges.getVertex(i + 1).point;
        // The ends 0 and 1 are always present and splits lie strictly between them, so sorting
        // yields consecutive pieces covering the whole edge.
        ts.assign({0.0, 1.0});
        splitParameters(p, q, against, ts);
        std::sort(ts.begin(), ts.end());
        for (size_t k = 0; k + 1 < ts.size(); ++k) {
            // Edges sharing a corner, and near-equal splits, leave slivers whose middle would be
            // judged by rounding alone.
            if (ts[k + 1] - ts[k] < 1e-9)
                continue;
            const double m = 0.5 * (ts[k] + ts[k + 1]);
            pointPolygonRelation r;
            intersectPointWithPolygon(krLinear::combine(1.0 - m, p, m, q), against, r, kWalkTol);
            if (r == relation)
                return true;
        }
    }
    return false;
}

// Whether a lies within b: no corner of a outside b, no piece of a's
// boundary outside b, and no piece of b's boundary inside a. Corners alone
// do not decide it: an edge of b can cut into a between a's corners.
bool containedIn(const Polyline2d& a, const Polyline2d& b)
{
    const int na = a.getNumVertices();
    // The last vertex repeats the first and is skipped. Corners on b's boundary are accepted, so
    // equal polygons each lie within the other.
    for (int i = 0; i + 1 < na; ++i) {
        pointPolygonRelation r;
        intersectPointWithPolygon(a.getVertex(i).point, b, r, kWalkTol);
        if (r == kPointOutsidePolygon)
            return false;
    }
    return !anyPieceIs(a, b, kPointOutsidePolygon) && !anyPieceIs(b, a, kPointInsidePolygon);
}

// Two polygons, neither within the other, share area exactly when the
// boundary of one of them passes inside the other; otherwise they touch at
// most, and the walk's outline along the shared boundary has no area.
bool interiorsMeet(const Polyline2d& a, const Polyline2d& b)
{
    return anyPieceIs(a, b, kPointInsidePolygon) || anyPieceIs(b, a, kPointInsidePolygon);
}

// Traces the overlap by following one ring from P to Q, keeping what lies in the other ring, and
// changing rings where the edge leaves it. Take squares (0, 0)-(2, 2) and (1, 1)-(3, 3), both
// counterclockwise. The first edge is outside; the next enters at (2, 1) and reaches (2, 2); the
// third leaves at (1, 2), parameter 3.5, so the walk resumes at vertex 3 of the second square. It
// passes (1, 2) again to (1, 1) and closes at (2, 1).
class OverlapWalk {
public:
    OverlapWalk(const Polyline2d& a, const Polyline2d& b, double tol) : m_poly{&a, &b}, m_tol(tol) {}

    // Appends to w, which must start empty because closure is judged from its first vertex. Both
    // polygons need at least two vertices.
    void run(Polyline2d& w)
    {
        m_w = &w;
        int limit = m_poly[0]->getNumVertices() + m_poly[1]->getNumVertices() - 2;
        m_c = 0;
        m_p = vertex(0);
        m_rP = relation(m_p);
        if (insideOrOn(m_rP))
            append(m_p);
        m_j = 1;
        m_q = vertex(1);
        int steps = 0;
        // The walk ends once the outline returns to its start, or when the step budget is spent.
        // The budget starts at the number of edges in both rings; disjoint polygons never close
        // the outline and rely on it to stop.
        while (!isClosed(*m_w)) {
            if (++steps > limit)
                break;
            const pointPolygonRelation rQ = relation(m_q);
            const bool pIn = insideOrOn(m_rP);
            bool qIn = insideOrOn(rQ);
            // Fills the kind, contacts and parameters that the branches below read, so it must run
            // before contacts are thinned out.
            segmentTest();
            if (keepNearestContacts(pIn, qIn)) {
                // Entering and leaving again before Q: the piece closes on
                // the other boundary, as if Q were outside.
                if (!pIn)
                    qIn = false;
                limit += 2;
            }
            if (pIn && qIn) {
                double exitParam;
                if (leavesBetween(exitParam)) {
                    // Both ends are inside but the other polygon's boundary dips
                    // in between: follow it from where this edge leaves.
                    limit += 2;
                    switchTo(int(exitParam));
                } else {
                    append(m_q);
                    advance(rQ);
                }
            } else if (pIn && !qIn) {
                if (m_kind == kSegmentPolygonCrossing && m_points.size() == 1) {
                    append(m_points[0]);
                    m_s = m_params[0];
                } else if (m_kind == kSegmentPolygonCrossing && m_points.size() == 2) {
                    m_s = appendTwo();
                } else if (m_kind == kSegmentPolygonTouching) {
                    append(m_points[0]);
                    m_s = m_params[0];
                } else if (m_kind == kSegmentPolygonAlongEdge) {
                    // Leaving along a shared edge: the outline runs to that edge's end. Parameter
                    // 2.25 becomes 3.25, so vertex 3 is appended and the walk goes on from there.
                    m_s = m_params[0] + 1.0;
                    append(otherVertex(int(m_s)));
                }
                switchTo(int(m_s));
            } else if (!pIn && qIn) {
                if (m_kind == kSegmentPolygonCrossing && m_points.size() == 1) {
                    append(m_points[0]);
                } else if (m_kind == kSegmentPolygonCrossing && m_points.size() == 2) {
                    appendTwo();
                } else if (m_kind == kSegmentPolygonTouching) {
                    append(m_points[0]);
                    m_s = m_params[0];
                } else if (m_kind == kSegmentPolygonAlongEdge) {
                    // Entering along a shared edge: there is no contact point, so the edge's start
                    // vertex stands in, vertex 2 for parameter 2.25.
                    m_s = m_params[0];
                    append(otherVertex(int(m_s)));
                }
                append(m_q);
                advance(rQ);
            } else {
                // Both ends are outside, but the edge may still cut through. Two crossings are
                // appended and the walk continues on the other ring from the farther one.
                if (m_kind == kSegmentPolygonOutside) {
                    advance(rQ);
                } else if (m_kind == kSegmentPolygonCrossing && m_points.size() == 2) {
                    m_s = appendTwo();
                    switchTo(int(m_s));
                } else if (m_kind == kSegmentPolygonTouching) {
                    append(m_points[0]);
                    m_s = m_params[0];
                    switchTo(int(m_s));
                } else if (m_kind == kSegmentPolygonAlongEdge) {
                    const int k = int(m_params[0]);
                    append(otherVertex(k));
                    append(otherVertex(k + 1));
                    switchTo(k + 1);
                }
            }
        }
    }

private:
    const Polyline2d& current() const { return *m_poly[m_c]; }
    const Polyline2d& other() const { return *m_poly[1 - m_c]; }
    Point2 vertex(int i) const { return current().getVertex(i).point; }
    Point2 otherVertex(int i) const
    {
        // A parameter plus one can run past the last vertex, so the index is clamped; the last
        // vertex repeats the first.
        const int n = other().getNumVertices();
        return other().getVertex(std::min(std::max(i, 0), n - 1)).point;
    }
    // Uses the caller's tolerance, unlike the segment test and the containment tests.
    pointPolygonRelation relation(const Point2& p) const
    {
        pointPolygonRelation r;
        intersectPointWithPolygon(p, other(), r, m_tol);
        return r;
    }
    void append(const Point2& p) { m_w->appendVertex(p); }
    void segmentTest()
    {
        intersectLineSegmentWithPolygon(m_p, m_q, other(), m_kind, m_points, m_params, kWalkTol);
    }
    // An edge may cross the other boundary more than twice (the segment test
    // leaves that undetermined); the walk follows the piece it reaches first,
    // so only the contacts nearest P count: the exit from inside, else the
    // first entry and exit. Answers whether any were dropped.
    bool keepNearestContacts(bool pIn, bool qIn)
    {
        if (m_points.size() <= 2)
            return false;
        const size_t keep = pIn && !qIn ? 1 : 2;
        m_kind = kSegmentPolygonCrossing;
        std::vector<size_t> order(m_points.size());
        for (size_t k = 0; k < order.size(); ++k)
            order[k] = k;
        // Ranks contacts by distance from P. Distances 5, 1, 3, 7 rank as indices 1, 2, 0, 3, and
        // keeping two leaves 1 and 2; the later sort puts the survivors back in polygon order.
        std::stable_sort(order.begin(), order.end(), [this](size_t x, size_t y) {
            return krLinear::distance2(m_p, m_points[int(x)]) < krLinear::distance2(m_p, m_points[int(y)]);
        });
        order.resize(keep);
        std::sort(order.begin(), order.end());
        kr::vector<Point2> points;
        kr::vector<double> params;
        for (size_t k : order) {
            points.push_back(m_points[int(k)]);
            params.push_back(m_params[int(k)]);
        }
        m_points.swap(points);
        m_params.swap(params);
        return true;
    }
    // Appends the two contacts nearer first (the second first on a tie) and
    // returns the parameter of the one appended last.
    double appendTwo()
    {
        const double d0 = krLinear::distance2(m_p, m_points[0]);
        const double d1 = krLinear::distance2(m_p, m_points[1]);
        const int first = d0 < d1 ? 0 : 1;
        append(m_points[first]);
        append(m_points[1 - first]);
        return m_params[1 - first];
    }
    // Whether the segment from P to Q, both inside or on the other polygon,
    // leaves it in between: two contacts off both ends with the stretch
    // between them outside. The exit is appended and its parameter given.
    bool leavesBetween(double& exitParam)
    {
        if (m_kind != kSegmentPolygonCrossing || m_points.size() != 2)
            return false;
        // A contact at P or Q is just an end resting on the boundary, not an exit in between.
        for (int k = 0; k < 2; ++k)
            if (krLinear::equivalent(m_points[k], m_p, kWalkTol) || krLinear::equivalent(m_points[k], m_q, kWalkTol))
                return false;
        if (relation(krLinear::combine(m_points[0], m_points[1])) != kPointOutsidePolygon)
            return false;
        const int first = krLinear::distance2(m_p, m_points[0]) <= krLinear::distance2(m_p, m_points[1]) ? 0 : 1;
        // Back on this edge after following the dip: go on from where it
        // re-entered.
        const int n = m_w->getNumVertices();
        if (n > 0 && krLinear::equivalent(m_w->getVertex(n - 1).point, m_points[1 - first], kWalkTol))
            return false;
        append(m_points[first]);
        exitParam = m_params[first];
        m_s = exitParam;
        return true;
    }
    // Moves on one edge, reusing Q's relation for the new P. After the last index comes 1, not 0,
    // because both name the same corner: with five stored vertices, 4 is followed by 1.
    void advance(pointPolygonRelation rQ)
    {
        m_p = m_q;
        m_rP = rQ;
        m_j = m_j == current().getNumVertices() - 1 ? 1 : m_j + 1;
        m_q = vertex(m_j);
    }
    void switchTo(int k)
    {
        // The ring must change first, since the vertex and relation lookups below depend on it. P
        // becomes the start of edge k, not the contact itself, so the contact is met again from
        // this ring.
        m_c = 1 - m_c;
        const int last = current().getNumVertices() - 1;
        // No edge starts at the last vertex, so the walk restarts from vertex 0, the same corner.
        if (k >= last || k < 0) {
            m_p = vertex(0);
            m_j = 1;
        } else {
            m_p = vertex(k);
            m_j = k + 1;
        }
        m_rP = relation(m_p);
        m_q = vertex(m_j);
    }

    const Polyline2d* m_poly[2];
    double m_tol;
    Polyline2d* m_w = nullptr;
    int m_c = 0;
    int m_j = 1;
    Point2 m_p, m_q;
    pointPolygonRelation m_rP = kPointOutsidePolygon;
    double m_s = 0.0;
    ELineSegmentPolygonIntersection m_kind = kSegmentPolygonUndetermined;
    kr::vector<Point2> m_points;
    kr::vector<double> m_params;
};

bool validPolygon(const Polyline2d& p)
{
    // A triangle already takes four stored vertices. The box area also rejects rings lying along
    // one horizontal or vertical line.
    if (p.getNumVertices() < 4 || !isClosed(p))
        return false;
    return boxOf(p).area() > 0.0;
}

}  // namespace

void intersectPolygons(const Polyline2d& a, const Polyline2d& b, EPolygonsIntersection& kind, Polyline2d& overlap,
                       double tol)
{
    // The overlap is left untouched for invalid input.
    if (!validPolygon(a) || !validPolygon(b)) {
        kind = kPolygonsInvalid;
        return;
    }
    Polyline2d w;
    OverlapWalk(a, b, tol).run(w);
    // Containment is tested apart from the walk and at the fixed tolerance, so tol affects only
    // the walk.
    const bool aInB = containedIn(a, b);
    const bool bInA = containedIn(b, a);
    // Without shared area the walk's outline is discarded. Polygons that merely touch are reported
    // as disjoint, and the overlap is emptied.
    if ((w.getNumVertices() < 3 || !interiorsMeet(a, b)) && !aInB) {
        if (bInA) {
            kind = kPolygonsSecondInsideFirst;
            overlap = b;
        } else {
            kind = kPolygonsDisjoint;
            Polyline2d empty;
            overlap.swap(empty);
        }
        return;
    }
    // Mutual containment must be tested first, or equal polygons would be reported as one inside
    // the other.
    if (aInB && bInA) {
        kind = kPolygonsCoincident;
        overlap = a;
    } else if (bInA) {
        kind = kPolygonsSecondInsideFirst;
        overlap = b;
    } else if (aInB) {
        kind = kPolygonsFirstInsideSecond;
        overlap = a;
    } else {
        kind = kPolygonsOverlapping;
        // The step budget can end the walk before its outline closes, so the closing vertex is
        // added here.
        if (!isClosed(w))
            w.appendVertex(w.getVertex(0).point);
        overlap = w;
    }
}

}  // namespace krGeom
