/*
 * Places a new stroke against an old one in 2D, turns it round when it runs the other way, and
 * then tells whether it extends an old end or counts as major. compute() has to run first: it
 * finds where the ends of each stroke fall on the other, where the new stroke enters and leaves
 * the pick circle round each old end, which end zones are passed, and last the direction. The
 * later queries read those stored results. Reversal acts on the new stroke itself, while the
 * relations of the old ends keep vertex numbers in the order before reversal.
 */
#include "StrokeFitting/StrokeRelation.h"

#include <algorithm>
#include <cmath>

#include "StrokeFitting/StrokeGeometry.h"

using krLinear::Point2;
using krLinear::Vector2;

namespace TolvaneCM {

namespace {

constexpr double kRelFltMax = 3.4028234663852886e38;

// Resets every field of rel, pierce data included, so it must run before computePierceInfo on the
// same relation. An empty line leaves vertID at -1 and the huge distance, which reads as "not
// near".
void relClosest(const Point2& q, const kr::vector<Point2>& line, EndpointStrokeRelation& rel)
{
    rel.initialize();
    if (line.empty())
        return;
    bool on = false;
    Point2 foot(0, 0);
    double d2 = 0.0, t = 0.0;
    rel.m_vertID = closestPointOnStroke(q, line, on, foot, d2, t);
    rel.m_onSegment = on;
    rel.m_point = foot;
    rel.m_nearestDistSq = d2;
    rel.m_paramOnSegment = t;
}

// Shoelace sum, closed by the wrap from the last point to the first. The result is twice the area,
// signed by the winding: the unit square (0,0), (1,0), (1,1), (0,1) gives 2, and -2 the other way
// round.
double relPolygonArea2(const kr::vector<Point2>& poly)
{
    double s = 0.0;
    const int n = poly.size();
    for (int i = 0; i < n; ++i)
        s += StrokeRelation::cross(poly[i], poly[(i + 1) % n]);
    return s;
}

} // namespace

// The enter and exit numbers start at -2, "zone never touched", because -1 already means that the
// stroke begins inside the zone.
void EndpointStrokeRelation::initialize()
{
    m_vertID = -1;
    m_onSegment = false;
    m_paramOnSegment = 0.0;
    m_point = Point2(0, 0);
    m_nearestDistSq = kRelFltMax;
    m_enterID = -2;
    m_exitID = -2;
    m_pierceDir = Vector2(0, 0);
}

void EndpointStrokeRelation::swap(EndpointStrokeRelation& o)
{
    std::swap(*this, o);
}

StrokeRelation::StrokeRelation(const kr::Reference<Stroke>& oldStroke, kr::Reference<Stroke>& newStroke,
                               double pickDistance)
    : m_oldStroke(oldStroke), m_newStroke(newStroke), m_pickDistance(pickDistance),
      m_pickDistSq(pickDistance * pickDistance)
{
}

StrokeRelation::~StrokeRelation() = default;

// Tests run in order, so a point near both ends, as on a closed polyline, gets 1. All limits are
// squared distances and a point exactly at a limit is outside it.
int StrokeRelation::locationFlag(const Point2& p, const kr::vector<Point2>& poly, double endTolSq, double lineTolSq)
{
    if (poly.empty())
        return -1;
    if ((p - poly[0]).length2() < endTolSq)
        return 1;
    if ((p - poly.back()).length2() < endTolSq)
        return 2;
    EndpointStrokeRelation rel;
    relClosest(p, poly, rel);
    return rel.m_nearestDistSq < lineTolSq ? 0 : -1;
}

bool StrokeRelation::computeEndRelation(const kr::vector<Point2>& a, const kr::vector<Point2>& b,
                                        EndpointStrokeRelation& startRel, EndpointStrokeRelation& endRel) const
{
    startRel.initialize();
    endRel.initialize();
    if (a.empty())
        return true;
    relClosest(a[0], b, startRel);
    relClosest(a.back(), b, endRel);
    return true;
}

// Scans N forwards for the first segment touching the circle round c and backwards for the last.
// Entry is -1 if N starts inside, else that segment's first vertex; exit is the last vertex M if N
// ends inside, else the later vertex of the last touching segment. Both stay -2 when nothing
// touches.
void StrokeRelation::computePierceInfo(const Point2& c, const kr::vector<Point2>& N, EndpointStrokeRelation& rel) const
{
    if (N.empty())
        return;
    const int M = N.size() - 1;
    const double r2 = m_pickDistSq;
    auto near = [&](int s) {
        return (N[s + 1] - c).length2() <= r2 || pntLineSegmentMinDist2(N[s], N[s + 1], c, nullptr) <= r2;
    };
    int entry = -2;
    if ((N[0] - c).length2() < r2) {
        entry = -1;
    } else {
        for (int s = 0; s < M; ++s)
            if (near(s)) {
                entry = s;
                break;
            }
    }
    int exit = -2;
    if ((N[M] - c).length2() < r2) {
        exit = M;
    } else {
        for (int q = M - 1; q >= 0; --q)
            if ((N[q] - c).length2() <= r2 || pntLineSegmentMinDist2(N[q], N[q + 1], c, nullptr) <= r2) {
                exit = q + 1;
                break;
            }
    }
    rel.m_enterID = entry;
    rel.m_exitID = exit;
    // The direction spans the whole passage: entry at segment 1 and last contact on segment 3 give
    // exit 4 and N[4] - N[1]. An entry of -1 is measured from N[0].
    if (entry >= -1) {
        const int s0 = entry == -1 ? 0 : entry;
        const int e = entry < exit ? exit : entry + 1;
        rel.m_pierceDir = N[std::min(e, M)] - N[s0];
    }
}

double StrokeRelation::computeArea(int s, int e, const Point2& p1, int a, int b, const Point2& p2,
                                   const Point2* p3) const
{
    const kr::vector<Point2>& N = m_newStroke->getRawStroke();
    const kr::vector<Point2>& O = m_oldStroke->getStroke2D();
    kr::vector<Point2> poly;
    // A negative s starts at 0, and e = -1, a foot that was not found, adds no vertices.
    for (int i = std::max(s, 0); i <= e && i < N.size(); ++i)
        poly.append(N[i]);
    poly.append(p1);
    if (p3)
        poly.append(*p3);
    if (!O.empty()) {
        a = std::min(std::max(a, 0), O.size() - 1);
        b = std::min(std::max(b, 0), O.size() - 1);
        // O is walked in whichever direction leads from a to b, so the outline stays connected;
        // the sign therefore varies and callers compare absolute values.
        if (b < a)
            for (int i = a; i >= b; --i)
                poly.append(O[i]);
        else
            for (int i = a; i <= b; ++i)
                poly.append(O[i]);
    }
    poly.append(p2);
    return relPolygonArea2(poly);
}

// Decides whether the new stroke really goes past an old end or merely comes near it while
// following the body. F is the end's foot on the new stroke and G is F's nearest point on the old
// one. It reads m_newStartRel, so the end relations must be ready.
bool StrokeRelation::zonePassed(const EndpointStrokeRelation& rel, int endIndex) const
{
    if (rel.nearestDistSq() > m_pickDistSq)
        return false;
    const kr::vector<Point2>& O = m_oldStroke->getStroke2D();
    if (O.empty())
        return false;
    const Point2 F = rel.point();
    EndpointStrokeRelation onOld;
    relClosest(F, O, onOld);
    const int k = std::max(onOld.vertID(), 0);
    const Point2 G = onOld.point();
    // Twice the area of the triangle F, old end, G, the yardstick for how far the old piece
    // between the end and G bulges.
    const double t = cross(O[endIndex] - F, G - F);
    kr::vector<Point2> poly;
    if (endIndex == 0) {
        for (int i = 0; i <= k; ++i)
            poly.append(O[i]);
    } else {
        // G lies between vertices k and k + 1, so from the far end the piece stops at k + 1: with
        // end 9 and k = 5 it is O[9] to O[6], then G.
        for (int i = endIndex; i >= k + 1; --i)
            poly.append(O[i]);
    }
    poly.append(G);
    const double A = relPolygonArea2(poly);
    // Only a bulging end piece, such as a hook, needs the further test. It closes the outline once
    // through the old end and once through G; if the way through G encloses less, the new stroke
    // follows the body there and the end is not passed.
    if (std::fabs(A) > std::fabs(t)) {
        const EndpointStrokeRelation& S = m_newStartRel;
        const double a1 = computeArea(0, rel.vertID(), F, endIndex, S.vertID(), S.point(), nullptr);
        const double a2 = computeArea(0, rel.vertID(), F, k, S.vertID(), S.point(), &G);
        if (std::fabs(a2) < std::fabs(a1))
            return false;
    }
    return true;
}

bool StrokeRelation::isStartZonePassed() const { return zonePassed(m_oldStartRel, 0); }

bool StrokeRelation::isEndingZonePassed() const
{
    return zonePassed(m_oldEndRel, std::max(m_oldStroke->getStroke2D().size() - 1, 0));
}

// Compares the areas enclosed when the new stroke is joined to the old one at its start and at its
// end. checkReverse uses it when both zones are passed; equal areas favour the end.
bool StrokeRelation::headAreaSmallerThanTail() const
{
    const int L = std::max(m_oldStroke->getStroke2D().size() - 1, 0);
    const double tail = computeArea(0, m_oldEndRel.vertID(), m_oldEndRel.point(), L, m_newStartRel.vertID(),
                                    m_newStartRel.point(), nullptr);
    const double head = computeArea(0, m_oldStartRel.vertID(), m_oldStartRel.point(), 0, m_newStartRel.vertID(),
                                    m_newStartRel.point(), nullptr);
    return std::fabs(tail) > std::fabs(head);
}

// Searches back from the later of the two feet for a vertex within the pick distance of O[0], so
// an old stroke that curls back to its start yields the whole curl. Without such a vertex the
// piece is O[0] alone.
void StrokeRelation::computeStartZoneSubStroke(kr::vector<Point2>& out) const
{
    const kr::vector<Point2>& O = m_oldStroke->getStroke2D();
    out.clear();
    if (O.empty())
        return;
    int j = std::min(std::max(m_newStartRel.vertID(), m_newEndRel.vertID()), O.size() - 1);
    for (; j >= 1; --j)
        if ((O[j] - O[0]).length2() < m_pickDistSq)
            break;
    for (int i = 0; i <= std::max(j, 0); ++i)
        out.append(O[i]);
}

// Mirror of the start version: searches forward from the earlier foot and keeps everything from
// the first vertex close to the last one.
void StrokeRelation::computeEndZoneSubStroke(kr::vector<Point2>& out) const
{
    const kr::vector<Point2>& O = m_oldStroke->getStroke2D();
    out.clear();
    if (O.empty())
        return;
    const int L = O.size() - 1;
    for (int j = std::max(std::min(m_newStartRel.vertID(), m_newEndRel.vertID()), 0); j <= L; ++j)
        if ((O[j] - O[L]).length2() < m_pickDistSq) {
            for (int i = j; i <= L; ++i)
                out.append(O[i]);
            return;
        }
}

// Skips vertices nearer than d, whose direction is mostly jitter. If the whole stroke stays within
// d, the farthest vertex is used; a single point gives a zero vector.
Vector2 StrokeRelation::computeStartMajorDirection(double d) const
{
    const kr::vector<Point2>& O = m_oldStroke->getStroke2D();
    if (O.empty())
        return Vector2(0, 0);
    int far = 0;
    double farD = 0.0;
    for (int i = 1; i < O.size(); ++i) {
        const double l = (O[i] - O[0]).length();
        if (l >= d)
            return O[i] - O[0];
        if (l >= farD) {
            farD = l;
            far = i;
        }
    }
    return O[far] - O[0];
}

// Scans back from the end but still returns a vector along the old stroke's own order, so it
// compares directly with pierceDir.
Vector2 StrokeRelation::computeEndMajorDirection(double d) const
{
    const kr::vector<Point2>& O = m_oldStroke->getStroke2D();
    if (O.empty())
        return Vector2(0, 0);
    const int L = O.size() - 1;
    int far = 0;
    double farD = 0.0;
    for (int i = L - 1; i >= 0; --i) {
        const double l = (O[L] - O[i]).length();
        if (l >= d)
            return O[L] - O[i];
        if (l > farD) {
            farD = l;
            far = i;
        }
    }
    return O[L] - O[far];
}

// True when the angle exceeds 60 degrees, tested without a root as cos² < 0.25. For d = (1,0), p =
// (1,1) gives 0.5 and agrees, while p = (1,2) gives 0.2 and disagrees. A zero vector counts as
// disagreeing.
bool StrokeRelation::directionDisagrees(const Vector2& d, const Vector2& p) const
{
    const double pd = dot(p, d);
    const double den = d.length2() * p.length2();
    return pd <= 0.0 || (den > 0.0 && pd * pd / den < 0.25);
}

void StrokeRelation::reverse()
{
    m_newStroke->reverseStroke();
    // Keeps the start foot from lying after the end foot. Feet in descending order are swapped.
    // Feet already ascending would descend after a swap, so the old start foot becomes the end and
    // the start moves to the beginning of that segment: (4, 0.3) and (7, 0.1) become (4, 0) and
    // (4, 0.3).
    if (isAfter(m_newStartRel.vertID(), m_newStartRel.paramOnSegment(), m_newEndRel.vertID(),
                m_newEndRel.paramOnSegment())) {
        m_newStartRel.swap(m_newEndRel);
    } else {
        m_newEndRel = m_newStartRel;
        m_newStartRel.m_paramOnSegment = 0.0;
        m_newStartRel.m_onSegment = false;
    }
    m_reversed = !m_reversed;
}

void StrokeRelation::mapToOldStart()
{
    const kr::vector<Point2>& O = m_oldStroke->getStroke2D();
    const kr::vector<Point2>& N = m_newStroke->getRawStroke();
    if (O.empty() || N.empty())
        return;
    m_newStartRel.m_vertID = 0;
    m_newStartRel.m_paramOnSegment = 0.0;
    m_newStartRel.m_onSegment = false;
    m_newStartRel.m_point = O[0];
    m_newStartRel.m_nearestDistSq = (N[0] - O[0]).length2();
}

void StrokeRelation::mapToOldEnd()
{
    const kr::vector<Point2>& O = m_oldStroke->getStroke2D();
    const kr::vector<Point2>& N = m_newStroke->getRawStroke();
    if (O.empty() || N.empty())
        return;
    // The last vertex with parameter 0 sorts after every foot on the last segment: with 10 points,
    // (9, 0) comes after (8, 1.0).
    m_newEndRel.m_vertID = O.size() - 1;
    m_newEndRel.m_paramOnSegment = 0.0;
    m_newEndRel.m_onSegment = false;
    m_newEndRel.m_point = O.back();
    m_newEndRel.m_nearestDistSq = (N.back() - O.back()).length2();
}

void StrokeRelation::checkReverse()
{
    const int count = m_newStroke->getRawStroke().size();
    const kr::vector<Point2>& N = m_newStroke->getRawStroke();
    // Measures the new ends against the zone piece Z alone, since the rest of the old stroke may
    // pass close by and attract a foot. If Z shows no reversal but the feet on the whole stroke
    // are out of order, the foot at the zone's end is pinned to the old end instead.
    auto subStrokeRule = [&](const kr::vector<Point2>& Z, bool atStart) {
        EndpointStrokeRelation a, b;
        if (!N.empty()) {
            relClosest(N[0], Z, a);
            relClosest(N.back(), Z, b);
        }
        if (isAfter(a.vertID(), a.paramOnSegment(), b.vertID(), b.paramOnSegment())) {
            reverse();
        } else if (isAfter(m_newStartRel.vertID(), m_newStartRel.paramOnSegment(), m_newEndRel.vertID(),
                           m_newEndRel.paramOnSegment())) {
            if (atStart)
                mapToOldStart();
            else
                mapToOldEnd();
        }
    };
    // One zone decides the direction: the start if it alone is passed or encloses the smaller
    // area, otherwise the end.
    if (m_passStartZone && (!m_passEndZone || headAreaSmallerThanTail())) {
        // Reaching the start zone from outside is taken as drawing towards the old start, so
        // against the old stroke. At the end zone the same case means the right direction and
        // nothing is done.
        if (m_oldStartRel.pierceEnterBoundary()) {
            reverse();
        } else if (m_oldStartRel.pierceExitBoundary(count)) {
            if (directionDisagrees(computeStartMajorDirection(m_pickDistance), m_oldStartRel.pierceDir()))
                reverse();
        } else {
            // The new stroke neither entered nor left the zone, so its passage gives no direction
            // to compare.
            kr::vector<Point2> Z;
            computeStartZoneSubStroke(Z);
            subStrokeRule(Z, true);
        }
        return;
    }
    if (!m_passEndZone) {
        if (isAfter(m_newStartRel.vertID(), m_newStartRel.paramOnSegment(), m_newEndRel.vertID(),
                    m_newEndRel.paramOnSegment()))
            reverse();
        return;
    }
    if (m_oldEndRel.pierceEnterBoundary())
        return;
    if (m_oldEndRel.pierceExitBoundary(count)) {
        if (directionDisagrees(computeEndMajorDirection(m_pickDistance), m_oldEndRel.pierceDir()))
            reverse();
        return;
    }
    kr::vector<Point2> Z;
    computeEndZoneSubStroke(Z);
    subStrokeRule(Z, false);
}

// The order matters: finding the feet wipes the pierce data, the zone tests need the feet, and
// checkReverse needs all of them. The reversed flag is relative to the point order at this call.
bool StrokeRelation::compute()
{
    m_reversed = false;
    const kr::vector<Point2>& O = m_oldStroke->getStroke2D();
    const kr::vector<Point2>& N = m_newStroke->getRawStroke();
    computeEndRelation(N, O, m_newStartRel, m_newEndRel);
    computeEndRelation(O, N, m_oldStartRel, m_oldEndRel);
    if (!O.empty()) {
        computePierceInfo(O[0], N, m_oldStartRel);
        computePierceInfo(O.back(), N, m_oldEndRel);
    }
    m_passStartZone = isStartZonePassed();
    m_passEndZone = isEndingZonePassed();
    checkReverse();
    return true;
}

// The exit number predates the reversal, so leaving the start zone as drawn means that, once
// reversed, the stroke begins beyond the old start.
bool StrokeRelation::extendStart() const
{
    return m_passStartZone && m_reversed && m_oldStartRel.pierceExitBoundary(m_newStroke->getRawStroke().size());
}

bool StrokeRelation::extendEnd() const
{
    return m_passEndZone && !m_reversed && m_oldEndRel.pierceExitBoundary(m_newStroke->getRawStroke().size());
}

// Needs at least ratio times the old 3D length: with ratio 5 and an old length of 2, 10 passes and
// 9.9 does not. The leading end, the start if reversed and otherwise the end, must also pass its
// zone or lie farther than the pick distance from the old stroke.
bool StrokeRelation::checkMajorStroke(double ratio) const
{
    // An open curve's total length is this sum, taken when it was measured.
    auto length = [](const ParamPolyline& c) {
        return c.getPeriodic() ? strokeLength(c.getPnts(), 0, c.getPnts().size()) : c.totalLength();
    };
    if (length(m_newStroke->getCurve3D()) < ratio * length(m_oldStroke->getCurve3D()))
        return false;
    const EndpointStrokeRelation* r = nullptr;
    if (m_reversed) {
        if (m_passStartZone)
            return true;
        r = &m_newStartRel;
    } else {
        if (m_passEndZone)
            return true;
        r = &m_newEndRel;
    }
    return r->nearestDistSq() > m_pickDistSq;
}

} // namespace TolvaneCM
