/*
 * Finds which points and constrained curves of a selection are reflections of each other across a
 * plane, and keeps the answer as a map of identifiers. `setMirrorList` works through the
 * candidates and compares loose points directly, and curves through their constraining operators:
 * cheap tests on end points first, then the defining points, then a march along both curves. Plane
 * and tolerance are shared state that the tests read, so they must be set before the list is
 * handed in; `getMirroredEnt` gives results afterwards. An environment variable switches the march
 * off and leaves the comparison to the defining points.
 */
#include "AddIns/CommonModel/Constraints/MirroredEntities.h"

#include <cstdio>
#include <cstdlib>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/CurveMarcher.h"
#include "AddIns/CommonModel/Constraints/SymmetryPlane.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "Base/Linear/Tolerance.h"

namespace epCommonModel {

namespace {

// Fails for an index out of range or a missing point and leaves `out` untouched. An empty curve
// asked for its last point passes -1 and fails here too.
bool pointOf(const ConstrainedCurveOperator* op, int i, krLinear::Point& out)
{
    Point3d* p = (i >= 0 && i < op->numPoints()) ? op->getPoint(i) : nullptr;
    if (!p)
        return false;
    out = p->evalPoint();
    return true;
}

}  // namespace

kr::Reference<FindMirroredEntities> FindMirroredEntities::create()
{
    return kr::Reference<FindMirroredEntities>(new FindMirroredEntities());
}

kr::Reference<FindMirroredEntities> FindMirroredEntities::create(const krLinear::ParamPlane& plane)
{
    kr::Reference<FindMirroredEntities> f = create();
    f->setPlane(plane);
    return f;
}

FindMirroredEntities::~FindMirroredEntities() = default;

// The lower bound matters because distances are compared with a strict less-than: a tolerance of
// zero would reject even exact mirrors.
void FindMirroredEntities::setTol(double tol) { m_tolerance = tol > krLinear::epsilonTol ? tol : krLinear::epsilonTol; }

// Only the presence of the variable counts, not its value.
bool FindMirroredEntities::marchingDisabled() { return std::getenv("NO_CURVE_MARCHING_VORNE") != nullptr; }

bool FindMirroredEntities::isPoint(const epKernel::Entity* e) { return dynamic_cast<const Point3d*>(e) != nullptr; }

bool FindMirroredEntities::isNurbsCurve(const epKernel::Entity* e)
{
    return dynamic_cast<const NurbsCurve*>(e) != nullptr;
}

void FindMirroredEntities::getParamPlaneFromWorkPlane(const WorkPlane* plane, krLinear::ParamPlane& out)
{
    // The qualification is needed: without it the name would resolve to this member and call
    // itself.
    epCommonModel::getParamPlaneFromWorkPlane(plane, out);
}

// Returns 0 for no partner, and the entity's own identifier for a curve that mirrors onto itself.
// Curves are filed under the identifier of their constraining operator, so the operator has to be
// asked for, not its result curve.
uint64_t FindMirroredEntities::getMirroredEnt(const epKernel::Entity* e) const
{
    if (!e)
        return 0;
    auto it = m_mirrors.find(e->getId());
    return it == m_mirrors.end() ? 0 : it->second;
}

// Stores both directions so that a lookup works from either side. `emplace` keeps an existing
// entry, so the first partner found wins.
void FindMirroredEntities::record(uint64_t a, uint64_t b)
{
    m_mirrors.emplace(a, b);
    m_mirrors.emplace(b, a);
}

// Splits both points into a foot on the plane and an offset along the normal; the feet must
// coincide and the offsets must cancel. For the plane z = 0, (1,2,3) and (1,2,-3) share the foot
// (1,2,0) and their offsets 3 and -3 add up to zero. The normal must have unit length for the feet
// to lie on the plane.
bool FindMirroredEntities::pointsAreMirrored(const krLinear::ParamPlane& plane, const krLinear::Point& a,
                                             const krLinear::Point& b) const
{
    const krLinear::Vector N(plane.normal[0], plane.normal[1], plane.normal[2]);
    const double da = signedDistance(plane, a), db = signedDistance(plane, b);
    const krLinear::Point fa = a - da * N, fb = b - db * N;
    return (fa - fb).length() < m_tolerance && ((a - fa) + (b - fb)).length() < m_tolerance;
}

// `reversed` is set only when the start of one curve mirrors the end of the other. The same
// direction is tried first, so it wins when both fit.
bool FindMirroredEntities::endpointsAreMirrored(const krLinear::ParamPlane& plane, const ConstrainedCurveOperator* a,
                                                const ConstrainedCurveOperator* b, bool& reversed) const
{
    reversed = false;
    if (!a || !b)
        return false;
    krLinear::Point a0, a1, b0, b1;
    if (!pointOf(a, 0, a0) || !pointOf(a, a->numPoints() - 1, a1) || !pointOf(b, 0, b0) ||
        !pointOf(b, b->numPoints() - 1, b1))
        return false;
    if (pointsAreMirrored(plane, a0, b0) && pointsAreMirrored(plane, a1, b1))
        return true;
    if (pointsAreMirrored(plane, a0, b1) && pointsAreMirrored(plane, a1, b0)) {
        reversed = true;
        return true;
    }
    return false;
}

// With `reversed`, index i meets m - 1 - i, so for 4 points 1 is compared with 2. The loop follows
// the count of `a`; a shorter `b` fails in `pointOf`.
bool FindMirroredEntities::pointsPairUp(const krLinear::ParamPlane& plane, const ConstrainedCurveOperator* a,
                                        const ConstrainedCurveOperator* b, bool reversed) const
{
    const int n = a->numPoints();
    const int m = b->numPoints();
    for (int i = 0; i < n; ++i) {
        krLinear::Point pa, pb;
        if (!pointOf(a, i, pa) || !pointOf(b, reversed ? m - 1 - i : i, pb))
            return false;
        if (!pointsAreMirrored(plane, pa, pb))
            return false;
    }
    return true;
}

// Steps along `a`, mirrors the position and looks for it on `b`, whose parameter must keep moving
// one way. This also matches curves of the same shape with different numbers of points.
bool FindMirroredEntities::curvesAreMirrored(const krLinear::ParamPlane& plane, ConstrainedCurveOperator* a,
                                             ConstrainedCurveOperator* b, bool reversed) const
{
    if (!a || !b)
        return false;
    if (marchingDisabled()) {
        std::fputs("Curve Marching Disabled...\n", stdout);
        std::fflush(stdout);
        return pointsPairUp(plane, a, b, reversed);
    }
    // Defining points that pair up are accepted without a march. The test for a positive count is
    // needed because two empty curves would otherwise pair up.
    if (a->numPoints() == b->numPoints() && a->numPoints() > 0 && pointsPairUp(plane, a, b, reversed))
        return true;

    const bool bothPeriodic = a->getPeriodic() && b->getPeriodic();
    const bool sameLoop = bothPeriodic && a == b;
    CurveMarcher m1(a, m_tolerance, 1);
    // The mirror image of a loop on itself runs the other way round, so the second marcher goes
    // backwards there even without `reversed`.
    CurveMarcher m2(b, m_tolerance, (reversed || sameLoop) ? -1 : 1);
    if (!m1.isValid() || !m2.isValid())
        return false;
    double t1 = m1.resetToStart();
    const double s1 = t1;
    double t2 = 0.0;
    krLinear::Point p1;
    // Loops may start anywhere, so the second marcher begins at the mirror image of the first
    // one's start. Open curves begin at an end.
    if (bothPeriodic) {
        m1.currentPoint(p1);
        if (!m2.startAtPoint(mirrorAbout(plane, p1), m_tolerance, t2))
            return false;
    } else {
        t2 = m2.resetToStart();
    }
    if (a == b && !bothPeriodic) {
        krLinear::Point s, e;
        m1.getStartPoint(s);
        m1.getEndPoint(e);
        if (!pointsAreMirrored(s, e))
            return false;
    }
    double lo = 0.0, hi = 0.0;
    m2.getParamRange(lo, hi);
    double last = reversed ? hi : lo;
    bool ok = true;
    bool onPlane = true;
    // On an open curve compared with itself the marchers approach each other. Once `t1` passes
    // `t2` the remaining steps would only repeat pairs already compared.
    const bool oneOpenCurve = !sameLoop && m1.getOperator() == m2.getOperator();
    for (;;) {
        if (sameLoop) {
            if (m1.hasCompletedLoop(s1))
                break;
        } else {
            if (bothPeriodic && m1.hasCompletedLoop(s1))
                break;
            if (!m1.isInsideDomain() || !m2.isInsideDomain())
                break;
        }
        m1.currentPoint(p1);
        const krLinear::Point mirrored = mirrorAbout(plane, p1);
        if (onPlane && (mirrored - p1).length() > m_tolerance)
            onPlane = false;
        double tm = 0.0;
        bool failed = false;
        // The marcher's own position: on a closed curve its accumulated
        // parameter may lie a whole period away.
        if (!m2.marchToPoint(mirrored, m2.current(), m_tolerance, tm, failed)) {
            ok = false;
            break;
        }
        // A parameter that runs back means the curves are traced in a different order. With
        // `reversed`, going from 0.8 to 0.5 is fine, but then 0.6 fails. Loops are exempt because
        // their parameter wraps.
        const bool forward = reversed ? tm <= last : tm >= last;
        if (!forward && !bothPeriodic) {
            ok = false;
            break;
        }
        last = tm;
        if (oneOpenCurve && t1 > t2)
            break;
        t1 = m1.advance();
        t2 = m2.advance();
    }
    // If no sampled position left the plane, the march proves nothing about two sides, so it does
    // not count as a mirror.
    return onPlane ? false : ok;
}

// Tells whether the points of a closed curve fail to pair up as they stand. Open curves and null
// give false.
bool FindMirroredEntities::selfSymPeriodicNeedsForcing(const krLinear::ParamPlane& plane,
                                                       const ConstrainedCurveOperator* op) const
{
    if (!op || !op->getPeriodic())
        return false;
    const int n = op->numPoints();
    const int h = n / 2;
    const int k = getOnPlanePointIndex(op, plane, 0.001);
    krLinear::Point p, q;
    if (k < 0) {
        // With no point on the plane, an odd count leaves one point without a partner.
        if (n % 2 == 1)
            return true;
        for (int i = 0; i <= h; ++i)
            if (pointOf(op, i, p) && pointOf(op, n - 1 - i, q) && !pointsAreMirrored(plane, p, q))
                return true;
        return false;
    }
    // The index was found with a fixed 0.001, so the point is checked again against the tolerance
    // in force, which may be tighter.
    if (!pointOf(op, k, p) || std::fabs(signedDistance(plane, p)) > m_tolerance)
        return true;
    // Goes both ways from the point on the plane. For n = 5 and k = 1 it compares 2-0 and 3-4.
    for (int j = k + 1; j <= k + h; ++j) {
        const int d = j % n;
        const int e = k == 0 ? n - j : (2 * k - j + n) % n;
        if (d != e && pointOf(op, d, p) && pointOf(op, e, q) && !pointsAreMirrored(plane, p, q))
            return true;
    }
    return false;
}

bool FindMirroredEntities::selfSymPeriodicNeedsForcing(const WorkPlane* plane, const ConstrainedCurveOperator* op) const
{
    if (!plane)
        return false;
    krLinear::ParamPlane pp;
    getParamPlaneFromWorkPlane(plane, pp);
    return selfSymPeriodicNeedsForcing(pp, op);
}

bool FindMirroredEntities::selfSymmetric(ConstrainedCurveOperator* w) const
{
    const int n = w->numPoints();
    krLinear::Point p, q;
    if (!marchingDisabled()) {
        // An open curve must first have mirrored ends, which saves the march for most others. A
        // closed one has no ends to compare and goes straight to it.
        if (w->getPeriodic() || !pointOf(w, 0, p) || !pointOf(w, n - 1, q))
            return curvesAreMirrored(w, w, !w->getPeriodic());
        return pointsAreMirrored(p, q) && curvesAreMirrored(w, w, true);
    }
    if (w->getPeriodic()) {
        const int k = getOnPlanePointIndex(w, m_plane, 0.001);
        if (k < 0)
            return false;
        // Off the plane by more than the tolerance, or an unmatched pair.
        return !selfSymPeriodicNeedsForcing(m_plane, w);
    }
    // The middle point of an odd count is compared with itself, which passes only if it lies on
    // the plane within the tolerance.
    for (int i = 0; i <= n - 1 - i; ++i)
        if (pointOf(w, i, p) && pointOf(w, n - 1 - i, q) && !pointsAreMirrored(p, q))
            return false;
    return true;
}

// Takes candidates from the back and compares them with those before. A matched partner leaves the
// list, so it is not paired twice. Results are added to the map without emptying it first.
void FindMirroredEntities::setMirrorList(const epKernel::Entity* const* first, const epKernel::Entity* const* last)
{
    kr::vector<const epKernel::Entity*> work;
    for (const epKernel::Entity* const* it = first; it != last; ++it)
        work.append(*it);
    const bool noMarching = marchingDisabled();
    auto removeAt = [&](size_t i) { work.erase(work.begin() + static_cast<std::ptrdiff_t>(i)); };
    while (!work.empty()) {
        const epKernel::Entity* e = work.back();
        const size_t last_i = work.size() - 1;
        if (!e || (!isPoint(e) && !isNurbsCurve(e))) {
            removeAt(last_i);
            continue;
        }
        if (isPoint(e)) {
            // Points that belong to a constrained curve are passed over, as they are covered by
            // comparing the curves.
            if (!ConstrainedCurveOperator::getOperatorForEntity(e)) {
                const krLinear::Point pe = static_cast<const Point3d*>(e)->evalPoint();
                for (size_t i = 0; i < last_i; ++i) {
                    const epKernel::Entity* r = work[i];
                    if (!r || !isPoint(r) || ConstrainedCurveOperator::getOperatorForEntity(r))
                        continue;
                    if (pointsAreMirrored(pe, static_cast<const Point3d*>(r)->evalPoint())) {
                        record(e->getId(), r->getId());
                        // The partner sits before `e`, so `e` stays last after the removal and
                        // `pop_back` below still takes the right entry.
                        removeAt(i);
                        break;
                    }
                }
            }
            work.pop_back();
            continue;
        }
        ConstrainedCurveOperator* w = ConstrainedCurveOperator::getOperatorForEntity(e);
        if (!w) {
            removeAt(last_i);
            continue;
        }
        bool matched = false;
        for (size_t i = 0; i < last_i && !matched; ++i) {
            const epKernel::Entity* c = work[i];
            if (!c || !isNurbsCurve(c))
                continue;
            ConstrainedCurveOperator* f = ConstrainedCurveOperator::getOperatorForEntity(c);
            if (!f)
                continue;
            bool reversed = false;
            if (!noMarching) {
                if (f->getPeriodic() != w->getPeriodic())
                    continue;
                // Loops are first tried without regard to their end points, since they may start
                // anywhere. The end point test then supplies the direction for the other attempt.
                matched = (w->getPeriodic() && f->getPeriodic() && curvesAreMirrored(w, f, false)) ||
                          (endpointsAreMirrored(w, f, reversed) && curvesAreMirrored(w, f, reversed));
            } else {
                matched = f->numPoints() == w->numPoints() && endpointsAreMirrored(w, f, reversed) &&
                          curvesAreMirrored(w, f, reversed);
            }
            if (matched) {
                record(w->getId(), f->getId());
                removeAt(i);
            }
        }
        // Self-symmetry is tried only when no partner was found, and is stored as the curve's
        // operator paired with itself.
        if (!matched && selfSymmetric(w))
            m_mirrors.emplace(w->getId(), w->getId());
        work.pop_back();
    }
}

}  // namespace epCommonModel
