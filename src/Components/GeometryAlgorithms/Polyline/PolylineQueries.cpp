/*
 * Answers geometric questions about polylines: thinning within a tolerance, the stretch where two
 * polylines run together, nearest points to rays and points, and plane crossings. Overlap works in
 * two levels: segment pairs give pieces, a collector joins the pieces of one first segment into
 * runs, and a second collector joins the best of these along the first polyline. The query classes
 * hold only a pointer to their polyline, which must outlive them. Positions are found as fractions
 * of a segment and handed back in the polyline's own vertex parameters.
 */
#include "GeometryAlgorithms/Polyline/PolylineQueries.h"

#include <cfloat>
#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "Base/Linear/Intersect.h"

using krLinear::Line;
using krLinear::ParamLine;
using krLinear::Plane;
using krLinear::Point;
using krLinear::Range1d;
using krLinear::Range3d;
using krLinear::Vector;

namespace krGeom {

namespace {

// A polyline without vertices gives the unbounded box.
Range3d boxOf(const Polyline& p)
{
    Range3d box;
    box.setUnbounded();
    const int n = p.getNumVertices();
    if (n == 0)
        return box;
    box.set(static_cast<const double*>(p.getVertex(0).point));
    for (int i = 1; i < n; ++i)
        box.include(static_cast<const double*>(p.getVertex(i).point));
    return box;
}

Range3d segmentBox(const Point& a, const Point& b)
{
    Range3d box;
    box.set(static_cast<const double*>(a));
    box.include(static_cast<const double*>(b));
    return box;
}

double lerp(double a, double b, double t) { return a + t * (b - a); }

// Closed means that the first and last vertices coincide within epsilonTol. A single vertex
// therefore counts as closed.
bool closedPolyline(const Polyline& p)
{
    const int n = p.getNumVertices();
    return n > 0 && krLinear::equivalent(p.getVertex(0).point, p.getVertex(n - 1).point, krLinear::epsilonTol);
}

}  // namespace

// ---------------------------------------------------------------------------
// Segment boxes

PolylineBBoxCache::PolylineBBoxCache() : m_polyline(nullptr) {}
// Only the address is kept and no box is built yet; getSegmentBBox does that on first use.
PolylineBBoxCache::PolylineBBoxCache(const Polyline& polyline) : m_polyline(&polyline) {}

// Dropping the boxes is what forces a rebuild, so call this also when the same polyline has had
// its points changed.
void PolylineBBoxCache::initialize(const Polyline& polyline)
{
    m_polyline = &polyline;
    m_boxes.clear();
}

// The first request builds the boxes of all segments in one pass and later ones only look them up.
// The polyline needs at least two vertices, and segment must lie in 0 to n - 2. The returned
// reference points into the cache and does not survive initialize.
const Range3d& PolylineBBoxCache::getSegmentBBox(int segment)
{
    if (m_boxes.empty() && m_polyline && m_polyline->getNumVertices() > 1) {
        const int n = m_polyline->getNumVertices();
        m_boxes.setSize(n - 1);
        for (int i = 0; i + 1 < n; ++i)
            m_boxes[i] = segmentBox(m_polyline->getVertex(i).point, m_polyline->getVertex(i + 1).point);
    }
    return m_boxes[segment];
}

// ---------------------------------------------------------------------------
// Decimation

void decimate(Polyline& polyline, double tolerance)
{
    const int n = polyline.getNumVertices();
    // Both end vertices always stay, so with fewer than three there is nothing to remove.
    if (n < 3)
        return;
    // A negative cost means not yet computed; real costs are distances and so never negative.
    std::vector<double> cost(static_cast<size_t>(n), -1.0);
    // These form a linked list of the kept vertices, so a removal only has to relink its two
    // neighbours.
    std::vector<int> prev(static_cast<size_t>(n)), next(static_cast<size_t>(n));
    std::vector<char> removed(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        prev[size_t(i)] = i - 1;
        next[size_t(i)] = i + 1;
    }
    // The cost of a vertex is the largest distance from any input vertex between its kept
    // neighbours to the line joining them. For (0,0), (1,0.1), (2,0) the middle one costs 0.1 and
    // goes at a tolerance of 0.2. The ends cost DBL_MAX, which keeps them out of reach of the
    // tolerance.
    auto costOf = [&](int v) -> double {
        if (v == 0 || v == n - 1)
            return DBL_MAX;
        double& c = cost[size_t(v)];
        if (c < 0.0) {
            // Every input vertex between the kept neighbours counts, removed
            // ones too, so a zig-zag cannot be thinned below its deviation.
            const int a = prev[size_t(v)], b = next[size_t(v)];
            const Line line(polyline.getVertex(a).point, polyline.getVertex(b).point);
            c = 0.0;
            for (int k = a + 1; k < b; ++k)
                c = std::max(c, krLinear::distance(polyline.getVertex(k).point, line));
        }
        return c;
    };
    // Sorted by cost, then by index, so the cheapest vertex is at the front and equal costs are
    // taken in vertex order.
    std::set<std::pair<double, int>> order;
    for (int i = 0; i < n; ++i)
        order.insert({costOf(i), i});
    // The comparison is strict, so a tolerance of zero removes nothing, not even vertices exactly
    // on the line.
    while (!order.empty() && order.begin()->first < tolerance) {
        const int v = order.begin()->second;
        order.erase(order.begin());
        removed[size_t(v)] = 1;
        const int a = prev[size_t(v)], b = next[size_t(v)];
        next[size_t(a)] = b;
        prev[size_t(b)] = a;
        // The order matters: the old entry can only be found under its cached cost, so it is
        // erased before the cost is cleared and computed anew with the new neighbours. Clearing
        // first would leave a stale entry in the set.
        for (int w : {a, b}) {
            order.erase({costOf(w), w});
            cost[size_t(w)] = -1.0;
            order.insert({costOf(w), w});
        }
    }
    // Kept vertices retain their original parameters, so parameters taken before the thinning
    // still refer to the same domain.
    kr::vector<Point> points;
    kr::vector<double> params;
    for (int i = 0; i < n; ++i) {
        if (removed[size_t(i)])
            continue;
        points.push_back(polyline.getVertex(i).point);
        params.push_back(polyline.getVertex(i).t);
    }
    polyline.initialize(points, params);
    polyline.modified();
}

// ---------------------------------------------------------------------------
// Overlap

namespace {

// An interval that can be empty and grows by inclusion.
struct Span {
    bool empty = true;
    double lo = 0.0, hi = 0.0;
    void include(double v)
    {
        if (empty) {
            lo = hi = v;
            empty = false;
        } else {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    }
    // An empty span gives -1, which sets it apart from a span of a single value with size 0.
    double size() const { return empty ? -1.0 : hi - lo; }
};

// Distance between two spans, 0 if they touch, overlap or one is empty. For [0, 2] and [5, 6] it
// is 3.
double gap(const Span& a, const Span& b)
{
    if (a.empty || b.empty)
        return 0.0;
    if (a.hi < b.lo)
        return b.lo - a.hi;
    if (b.hi < a.lo)
        return a.lo - b.hi;
    return 0.0;
}

// A stretch of the first polyline matched to one of the second; the second
// range runs from start to end in the direction matching the first.
struct Piece {
    double firstLo, firstHi;
    double secondStart, secondEnd;
    double area;
    double maxDistance;
    // The order of the two values carries the direction; equal values count as opposite.
    bool direction() const { return secondEnd > secondStart; }
};

// A chain of pieces that follow one another, kept as merged ranges on both polylines with summed
// area and largest distance. Pieces enter through add, and the length is computed only when asked
// for.
struct Run {
    const Polyline* second;
    // When set, pieces running the other way along the second polyline than the first piece are
    // refused.
    bool consistent;
    // When set, a run whose second range is shorter than 1e-6 in parameter has length 0 and so can
    // never become the best.
    bool zeroCheck;
    double maxDistance;
    double area;
    Span first, secondRange;
    // Negative means out of date; each accepted piece resets it to -1 so that runLength computes
    // it again.
    double length;
    bool direction;
    double gapTolerance;

    Run(const Polyline* s, bool c, bool z) : second(s), consistent(c), zeroCheck(z) { reset(); }

    // Empties the run but keeps the polyline and both flags, so the same object can take the next
    // run.
    void reset()
    {
        first = Span();
        secondRange = Span();
        maxDistance = -1.0;
        area = 0.0;
        length = -1.0;
        direction = true;
        // Pieces may lie apart by up to a tenth of the second polyline's parameter domain and
        // still join.
        const Range1d d = second->getDomain();
        gapTolerance = 0.1 * d.size();
    }

    // Returns false without changing the run if the piece does not fit; the caller must then close
    // the run and start another with it.
    bool add(const Piece& p)
    {
        Span ps;
        ps.include(p.secondStart);
        ps.include(p.secondEnd);
        // An empty run takes any piece, and this first piece fixes the direction of the whole run.
        if (first.empty) {
            first.include(p.firstLo);
            first.include(p.firstHi);
            secondRange = ps;
            area = p.area;
            maxDistance = p.maxDistance;
            direction = p.direction();
            length = -1.0;
            return true;
        }
        if (consistent && p.direction() != direction)
            return false;
        // With a domain of 0 to 10 the tolerance is 1: a run covering 2 to 4 takes a piece from
        // 4.8 to 6, but refuses one from 5.5 to 6. Only the second range is tested; breaks along
        // the first polyline arrive as null pieces in Collector::feed.
        if (gap(secondRange, ps) > gapTolerance)
            return false;
        first.include(p.firstLo);
        first.include(p.firstHi);
        secondRange.include(ps.lo);
        secondRange.include(ps.hi);
        area += p.area;
        maxDistance = std::max(maxDistance, p.maxDistance);
        length = -1.0;
        return true;
    }

    // Measured on the second polyline over the merged range, so small gaps bridged by add count
    // towards the length.
    double runLength()
    {
        if (length < 0.0) {
            if (first.empty || (zeroCheck && secondRange.size() < 1e-6))
                length = 0.0;
            else
                length = second->getLength(secondRange.lo, secondRange.hi);
        }
        return length;
    }
};

// Collects pieces into runs and keeps the longest closed run.
struct Collector {
    Run run;
    Run best;
    double bestLength = 0.0;
    bool haveBest = false;

    Collector(const Polyline* s, bool consistent, bool zeroCheck)
        : run(s, consistent, zeroCheck), best(s, consistent, zeroCheck)
    {
    }

    // A run can become best only here, so the caller must close once more after the last piece.
    // Runs of zero length are dropped, and of equally long runs the earlier one stays.
    void close()
    {
        const double l = run.runLength();
        if (l > 0.0 && l > bestLength) {
            best = run;
            bestLength = l;
            haveBest = true;
        }
        run.reset();
    }

    // A null piece marks a break and ends the run. A piece that the run refuses ends it too, but
    // then opens the next one, which cannot fail because close has emptied the run.
    void feed(const Piece* p)
    {
        if (p && run.add(*p))
            return;
        close();
        if (p)
            run.add(*p);
    }
};

bool atValue(double v, double target) { return std::fabs(v - target) <= krLinear::epsilonTol; }

// Overlap of segment i of the first polyline (P..Q) with segment j of the
// second (S..T) inside the cylinder of radius r.
bool segmentOverlap(const Polyline& first, int i, const Polyline& second, int j, double r, Piece& piece)
{
    const int nFirst = first.getNumVertices(), nSecond = second.getNumVertices();
    const Point& P = first.getVertex(i).point;
    const Point& Q = first.getVertex(i + 1).point;
    const Point& S = second.getVertex(j).point;
    const Point& T = second.getVertex(j + 1).point;
    // A second segment too short to have a direction has no cylinder axis and matches nothing.
    const krLinear::Normal axisDir(T - S);
    if (!axisDir.isValid())
        return false;
    // Used as a divisor below, so P and Q must differ; overlap checks this before calling.
    const double pq = (Q - P).length();
    const ParamLine firstSeg(P, Q);
    const ParamLine secondSeg(S, T);

    Range1d range;
    double t[2];
    // The direction is scaled to unit length here, so the crossings are distances from P and are
    // divided by pq below to become fractions of P..Q.
    const int crossings = krLinear::intersectCylinder(ParamLine(P, (Q - P) / pq), Line(S, axisDir), r, t);
    // Without crossings the first line runs along the cylinder or misses it. The distance from S
    // to that line decides which; if inside, the stretch between the projections of S and T is
    // used.
    if (crossings == 0) {
        double ts = 0.0;
        const Point footS = krLinear::project(S, firstSeg, ts);
        if (krLinear::distance(S, footS) > r)
            return false;
        const double tt = krLinear::projectParam(T, firstSeg);
        range.set(std::min(ts, tt), std::max(ts, tt));
    } else if (crossings == 2) {
        range.set(std::min(t[0], t[1]) / pq, std::max(t[0], t[1]) / pq);
    } else {
        return false;
    }
    // The cylinder and the lines are endless, so the range is cut back to the part that lies on
    // P..Q.
    range = krLinear::intersect(range, Range1d(0.0, 1.0), krLinear::epsilonTol);
    if (range.isUnbounded() || !(range.size() > 0.0))
        return false;

    double r0 = range.min(), r1 = range.max();
    // Fractions on the second segment matching the two range ends. If w > v, the segments run in
    // opposite directions.
    const double w = krLinear::projectParam(firstSeg.eval(r0), secondSeg);
    const double v = krLinear::projectParam(firstSeg.eval(r1), secondSeg);
    const double qlo = std::min(w, v), qhi = std::max(w, v);
    // Also rejects w equal to v, as with perpendicular segments, which would make rAt divide by
    // zero.
    if (!(qhi > 0.0 && qlo < 1.0) || !(qhi > qlo))
        return false;
    double q0 = w, q1 = v;

    // Clip to the second segment by linear correspondence.
    const double r0In = r0, r1In = r1;
    // Maps a fraction on the second segment back to the first. With the range 0 to 1, w = -0.5 and
    // v = 1.5, the ends q = 0 and q = 1 give 0.25 and 0.75.
    auto rAt = [&](double q) { return r0In + (q - w) / (v - w) * (r1In - r0In); };
    bool clipped = false;
    if (w < 0.0 || w > 1.0) {
        const double e = w < 0.0 ? 0.0 : 1.0;
        r0 = rAt(e);
        q0 = e;
        clipped = true;
    }
    if (v < 0.0 || v > 1.0) {
        const double e = v < 0.0 ? 0.0 : 1.0;
        r1 = rAt(e);
        q1 = e;
        clipped = true;
    }
    if (clipped && !(std::fabs(r1 - r0) > 0.0))
        return false;

    Point I = firstSeg.eval(r0), M = firstSeg.eval(r1);
    Point J = secondSeg.eval(q0), K = secondSeg.eval(q1);
    const double d0 = krLinear::distance(I, J), d1 = krLinear::distance(M, K);

    // At the ends of either polyline, piece ends near a segment end snap to it.
    const bool atEnds = i == 0 || i == nFirst - 2 || j == 0 || j == nSecond - 2;
    if (atEnds) {
        // The piece's start faces fraction 0 of the second segment if both run the same way,
        // otherwise fraction 1.
        const bool same = q0 < q1;
        const double startEnd = same ? 0.0 : 1.0;
        const double endEnd = same ? 1.0 : 0.0;
        if (d0 < r) {
            // If one segment is at its end and the other is not, the other is moved to its own
            // end. The move must keep the pair within r and be shorter than both the piece and the
            // present distance d0, so a snap can neither swallow the piece nor reach far.
            if (atValue(r0, 0.0) && !atValue(q0, startEnd)) {
                const Point E = secondSeg.eval(startEnd);
                const double dJE = krLinear::distance(J, E);
                if (krLinear::distance(E, I) <= r && dJE < krLinear::distance(J, K) && dJE < d0) {
                    q0 = startEnd;
                    J = E;
                }
            } else if (atValue(q0, startEnd) && !atValue(r0, 0.0)) {
                const double dIP = krLinear::distance(I, P);
                if (krLinear::distance(P, J) <= r && dIP < krLinear::distance(I, M) && dIP < d0) {
                    r0 = 0.0;
                    I = P;
                }
            }
        }
        if (d1 < r) {
            // The same rule at the far end of the piece, with d1 and the opposite segment ends.
            if (atValue(r1, 1.0) && !atValue(q1, endEnd)) {
                const Point E = secondSeg.eval(endEnd);
                const double dKE = krLinear::distance(K, E);
                if (krLinear::distance(E, M) <= r && dKE < krLinear::distance(K, J) && dKE < d1) {
                    q1 = endEnd;
                    K = E;
                }
            } else if (atValue(q1, endEnd) && !atValue(r1, 1.0)) {
                const double dMQ = krLinear::distance(M, Q);
                if (krLinear::distance(Q, K) <= r && dMQ < krLinear::distance(M, I) && dMQ < d1) {
                    r1 = 1.0;
                    M = Q;
                }
            }
        }
    }

    // A trapezium: the length on the second segment times the mean end distance. Length 4 with
    // distances 0.1 and 0.3 gives 0.8.
    piece.area = krLinear::distance(J, K) * (d0 + d1) / 2.0;
    piece.maxDistance = std::max(d0, d1);
    const double tP = first.getVertex(i).t, tQ = first.getVertex(i + 1).t;
    const double tS = second.getVertex(j).t, tT = second.getVertex(j + 1).t;
    const double a = lerp(tP, tQ, r0), b = lerp(tP, tQ, r1);
    const double qa = lerp(tS, tT, q0), qb = lerp(tS, tT, q1);
    // The second range starts at the end matching the first range's start.
    if (a <= b) {
        piece.firstLo = a;
        piece.firstHi = b;
        piece.secondStart = qa;
        piece.secondEnd = qb;
    } else {
        // Where parameters fall along the segment both ranges are swapped together, so firstLo
        // still pairs with secondStart.
        piece.firstLo = b;
        piece.firstHi = a;
        piece.secondStart = qb;
        piece.secondEnd = qa;
    }
    return true;
}

// Moves range ends to the ends of the domain when their points lie closer than endTolerance,
// measured in space and not in parameter.
void snapToDomain(const Polyline& p, Range1d& range, double endTolerance)
{
    const Range1d domain = p.getDomain();
    const Point start = p.eval(domain.min()), end = p.eval(domain.max());
    double lo = range.min(), hi = range.max();
    const Point pl = p.eval(lo), ph = p.eval(hi);
    // The low end tries the start first and the high end tries the end first. On a closed
    // polyline, where both points coincide, a full range thus stays full instead of collapsing.
    if (krLinear::distance(pl, start) < endTolerance)
        lo = domain.min();
    else if (krLinear::distance(pl, end) < endTolerance)
        lo = domain.max();
    if (krLinear::distance(ph, end) < endTolerance)
        hi = domain.max();
    else if (krLinear::distance(ph, start) < endTolerance)
        hi = domain.min();
    // A snap can carry an end to the far side of the domain, so the two are put in order again.
    range.set(std::min(lo, hi), std::max(lo, hi));
}

}  // namespace

// Finds the longest common stretch and returns false, with the outputs untouched, if there is
// none. secondBoxes must belong to second, since it is indexed by that polyline's segments.
bool overlap(const Polyline& first, const Polyline& second, PolylineBBoxCache& secondBoxes, double tolerance,
             double endTolerance, bool consistentDirection, Range1d& firstRange, Range1d& secondRange,
             double& area, double& maxDistance, double& length, bool& opposite)
{
    const int nFirst = first.getNumVertices(), nSecond = second.getNumVertices();
    if (nFirst < 2 || nSecond < 2)
        return false;
    const Range3d firstBox = boxOf(first), secondBox = boxOf(second);
    if (!firstBox.intersects(secondBox, tolerance))
        return false;
    const double r = tolerance - krLinear::epsilonTol;

    Collector outer(&second, consistentDirection, true);
    for (int i = 0; i + 1 < nFirst; ++i) {
        const Point& P = first.getVertex(i).point;
        const Point& Q = first.getVertex(i + 1).point;
        const Range3d box = segmentBox(P, Q);
        bool gotPiece = false;
        Piece result{};
        // The length check also guarantees the non-zero divisor that segmentOverlap relies on.
        if (box.intersects(secondBox, tolerance) && krLinear::distance(P, Q) > krLinear::epsilonTol) {
            Collector inner(&second, consistentDirection, false);
            for (int j = 0; j + 1 < nSecond; ++j) {
                // A segment skipped by its box does not end the run, while one that is tried and
                // fails does. Across skipped segments only the gap and direction tests in Run::add
                // can split the run.
                if (!secondBoxes.getSegmentBBox(j).intersects(box, tolerance))
                    continue;
                Piece piece;
                const bool got = segmentOverlap(first, i, second, j, r, piece);
                inner.feed(got ? &piece : nullptr);
            }
            inner.close();
            if (inner.haveBest) {
                const Run& b = inner.best;
                result.firstLo = b.first.lo;
                result.firstHi = b.first.hi;
                // A run stores its second range in ascending order with a separate flag, so the
                // direction is put back into the order of start and end for the outer collector.
                result.secondStart = b.direction ? b.secondRange.lo : b.secondRange.hi;
                result.secondEnd = b.direction ? b.secondRange.hi : b.secondRange.lo;
                result.area = b.area;
                result.maxDistance = b.maxDistance;
                gotPiece = true;
            }
        }
        // A first segment without a match feeds null and so breaks the outer run: the result
        // covers consecutive segments of the first polyline.
        outer.feed(gotPiece ? &result : nullptr);
    }
    outer.close();
    if (!outer.haveBest)
        return false;

    Run& best = outer.best;
    firstRange.set(best.first.lo, best.first.hi);
    secondRange.set(best.secondRange.lo, best.secondRange.hi);
    // Only the ranges are snapped; area, distance and length remain those summed over the pieces.
    snapToDomain(first, firstRange, endTolerance);
    snapToDomain(second, secondRange, endTolerance);
    area = best.area;
    maxDistance = best.maxDistance;
    length = outer.bestLength;
    opposite = !best.direction;
    return true;
}

// Builds the segment boxes for this one call. For repeated queries against the same second
// polyline, the overload with a cache avoids that work.
bool overlap(const Polyline& first, const Polyline& second, double tolerance, double endTolerance,
             bool consistentDirection, Range1d& firstRange, Range1d& secondRange, double& area,
             double& maxDistance, double& length, bool& opposite)
{
    PolylineBBoxCache cache(second);
    return overlap(first, second, cache, tolerance, endTolerance, consistentDirection, firstRange, secondRange,
                   area, maxDistance, length, opposite);
}

// ---------------------------------------------------------------------------
// Nearest points and crossings

PolylineIntersectPt::PolylineIntersectPt() : m_polyline(nullptr), m_viewMatrix(1.0) {}
PolylineIntersectPt::PolylineIntersectPt(const Polyline& polyline) : m_polyline(&polyline), m_viewMatrix(1.0) {}

void PolylineIntersectPt::initialize(const Polyline& polyline) { m_polyline = &polyline; }

// Finds the polyline point nearest to the ray's line among those the filter lets through. The ray
// is treated as endless both ways, so rayParam can be negative unless the filter is kInFront. The
// outputs are written only when a point is accepted.
bool PolylineIntersectPt::nearestToRay(const ParamLine& ray, Filter filter, double& rayParam, double& polylineParam)
{
    if (!m_polyline)
        return false;
    const Polyline& pl = *m_polyline;
    const Line rayLine(ray);
    double best = 1e300;
    bool found = false;
    for (int i = 0; i + 1 < pl.getNumVertices(); ++i) {
        const Polyline::vertex& a = pl.getVertex(i);
        const Polyline::vertex& b = pl.getVertex(i + 1);
        Point candidate = a.point;
        double t = 0.0;
        const ParamLine segment(a.point, b.point);
        // A segment of almost no length is stood for by its first point, since it defines no line
        // to intersect.
        if (krLinear::distance2(a.point, b.point) > krLinear::epsilon2Tol) {
            bool ok = false;
            candidate = krLinear::intersect(rayLine, Line(segment), ok, krLinear::perpendicular2Tol);
            t = krLinear::projectParam(candidate, segment);
            // The nearest point on the endless line may lie beyond the segment; it is then
            // replaced by the nearer end.
            if (t < 0.0) {
                t = 0.0;
                candidate = a.point;
            } else if (t > 1.0) {
                t = 1.0;
                candidate = b.point;
            }
        }
        const double s = krLinear::projectParam(candidate, ray);
        const Point onRay = ray.eval(s);
        // Filtering comes before the comparison, so a rejected point cannot displace a farther one
        // that is allowed. A point exactly at the ray's origin is not in front.
        if (filter == kInFront && !(s > 0.0))
            continue;
        if (filter == kInView) {
            // The point on the ray is tested against the view, not the one on the polyline.
            const krLinear::HPoint h = krLinear::HPoint(onRay) * m_viewMatrix;
            if (!h.insideView(true))
                continue;
        }
        const double d2 = krLinear::distance2(candidate, onRay);
        // Near ties in squared distance go to the point closer to the ray's origin. If the ray
        // crosses the polyline at s = 5 and s = 2, both distances are 0 and s = 2 wins. The found
        // test comes first because rayParam has no value of ours before the first hit.
        const bool wins = d2 < best || (found && krLinear::equivalent(d2, best, krLinear::epsilonTol) &&
                                        std::fabs(s) < std::fabs(rayParam));
        if (wins) {
            best = d2;
            found = true;
            rayParam = s;
            polylineParam = lerp(a.t, b.t, t);
        }
    }
    return found;
}

bool PolylineIntersectPt::intersect(const ParamLine& ray, double& rayParam, double& polylineParam)
{
    return nearestToRay(ray, kNone, rayParam, polylineParam);
}

bool PolylineIntersectPt::intersect(const ParamLine& ray, bool inFrontOnly, double& rayParam, double& polylineParam)
{
    return nearestToRay(ray, inFrontOnly ? kInFront : kNone, rayParam, polylineParam);
}

bool PolylineIntersectPt::intersect(const ParamLine& ray, const krLinear::ProjMatrix& viewMatrix, double& rayParam,
                                    double& polylineParam)
{
    // The matrix is kept in the object for nearestToRay to read and is replaced by each call of
    // this overload.
    m_viewMatrix = viewMatrix;
    return nearestToRay(ray, kInView, rayParam, polylineParam);
}

// Of all crossings with the plane, picks the one nearest to line, or to the plane's own point if
// line is null. The outputs stay untouched when nothing crosses.
bool PolylineIntersectPt::intersect(const Plane& plane, double& polylineParam, Point& point, const Line* line)
{
    if (!m_polyline)
        return false;
    const Polyline& pl = *m_polyline;
    double best = DBL_MAX;
    bool found = false;
    for (int i = 0; i + 1 < pl.getNumVertices(); ++i) {
        const Polyline::vertex& a = pl.getVertex(i);
        const Polyline::vertex& b = pl.getVertex(i + 1);
        const ParamLine segment(a.point, b.point);
        if (krLinear::distance2(a.point, b.point) <= krLinear::epsilon2Tol)
            continue;
        bool ok = false;
        const Point x = krLinear::intersect(Line(segment), plane, ok, krLinear::perpendicular2Tol);
        if (!ok)
            continue;
        const double t = krLinear::projectParam(x, segment);
        // Both ends are included, so a crossing at a shared vertex can be found by two segments;
        // the strict comparison below then keeps the earlier one if the distances are equal.
        if (t < 0.0 || t > 1.0)
            continue;
        const double d = line ? krLinear::distance(x, *line) : krLinear::distance(x, plane.point);
        if (d < best) {
            best = d;
            found = true;
            point = x;
            polylineParam = lerp(a.t, b.t, t);
        }
    }
    return found;
}

PolylineProjectPt::PolylineProjectPt() : m_polyline(nullptr) {}
PolylineProjectPt::PolylineProjectPt(const Polyline& polyline) : m_polyline(&polyline) {}

void PolylineProjectPt::initialize(const Polyline& polyline) { m_polyline = &polyline; }

// With no polyline or fewer than two vertices it returns -1, leaves closest as it was and sets
// distance to 1e150, the root of the starting value.
double PolylineProjectPt::project(const Point& p, Point& closest, double& distance)
{
    double best = 1e300;
    double param = -1.0;
    const int n = m_polyline ? m_polyline->getNumVertices() : 0;
    if (n >= 2) {
        for (int i = 0; i + 1 < n; ++i) {
            const Polyline::vertex& a = m_polyline->getVertex(i);
            const Polyline::vertex& b = m_polyline->getVertex(i + 1);
            const ParamLine segment(a.point, b.point);
            double t = krLinear::projectParam(p, segment);
            Point c;
            if (t <= 0.0) {
                t = 0.0;
                c = a.point;
            } else if (t >= 1.0) {
                t = 1.0;
                c = b.point;
            } else {
                c = segment.eval(t);
            }
            const double d2 = krLinear::distance2(p, c);
            // Ties keep the earlier segment. On a closed polyline whose end points are identical,
            // a point nearest to the seam therefore gets the start parameter, which adjust can
            // later move to the end.
            if (d2 < best) {
                best = d2;
                closest = c;
                param = lerp(a.t, b.t, t);
            }
        }
    }
    distance = std::sqrt(best);
    return param;
}

double PolylineProjectPt::project(const Point& p, Point& closest)
{
    double d;
    return project(p, closest, d);
}

double PolylineProjectPt::project(const Point& p)
{
    Point c;
    double d;
    return project(p, c, d);
}

// On a closed polyline the start and end parameters name the same place. If exactly one of the two
// values is such an end, it is moved to the end nearer to the other value, giving the shorter way
// between them. For a domain of 0 to 10, the pair 0 and 8 becomes 10 and 8.
bool PolylineProjectPt::adjust(double& paramA, double& paramB)
{
    if (!m_polyline || !closedPolyline(*m_polyline))
        return false;
    const int n = m_polyline->getNumVertices();
    const double s = m_polyline->getVertex(0).t, e = m_polyline->getVertex(n - 1).t;
    const bool onA = paramA == s || paramA == e;
    const bool onB = paramB == s || paramB == e;
    // With both or neither at the seam there is no single value to move.
    if (onA == onB)
        return false;
    double& moved = onA ? paramA : paramB;
    const double other = onA ? paramB : paramA;
    // Equal distances choose the start. The function returns true even if the value was already
    // the right one.
    moved = std::fabs(s - other) <= std::fabs(e - other) ? s : e;
    return true;
}

// Transforms the points in place and leaves their parameters alone. The closing modified() tells
// the polyline of the change, but a PolylineBBoxCache on it keeps its old boxes until it is
// initialized again.
void polylineTransform(Polyline& polyline, const krLinear::AffineMatrix& m)
{
    for (int i = 0; i < polyline.getNumVertices(); ++i) {
        Polyline::vertex& v = polyline.getVertex(i);
        v.point = v.point * m;
    }
    polyline.modified();
}

}  // namespace krGeom
