/*
 * Finds the places where an end of one open curve meets another curve, and swaps the coincidence
 * that holds the joint for the kind that suits the curves' plane and mirror relations. Static
 * queries build rail, leg and joint triples from the points and coincidences. A repair run first
 * gathers these for all given curves into one shared list, then judges each entry against the
 * plane and the rest of that list, and finally replaces a point-point tie by a point-curve one or
 * the reverse. The free functions at the end look up the nearest curve point by parameter and test
 * points for plane constraints.
 */
#include "AddIns/CommonModel/Constraints/TJunctionRepair.h"

#include <cmath>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/NetworkQueries.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Base/Utility/Set.h"

namespace epCommonModel {

// One switch for all repair objects; while it is false, repairJunctions returns true without
// touching anything.
bool tJunctionRepair::s_enableRepair = true;

namespace {

// Each end of an open leg, paired with the other curve as its rail.
void candidates(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b, kr::vector<tJunction>& out)
{
    auto add = [&](ConstrainedCurveOperator* leg, ConstrainedCurveOperator* rail) {
        if (leg->getPeriodic())
            return;
        // A periodic curve has no ends, so it can serve only as a rail.
        const int n = leg->numPoints();
        for (Point3d* p : {leg->getPoint(0), leg->getPoint(n - 1)}) {
            if (!p)
                continue;
            // The check is by joint alone, across both passes: a point that ends both curves is
            // listed once, from the first pass, with b as rail and a as leg.
            bool listed = false;
            for (const tJunction& j : out)
                listed = listed || j.getJoint() == p;
            if (!listed)
                out.append(tJunction(rail, leg, p));
        }
    };
    add(a, b);
    add(b, a);
}

// A candidate counts as a junction in two cases: the joint slides on the rail's result curve, or
// its bundle contains a rail point other than the joint itself.
bool holds(const tJunction& j)
{
    ConstrainedCurveOperator* rail = j.getRail();
    NurbsCurve* on = nullptr;
    if (Alg::slidesOnCurve(j.getJoint(), on) && on && on == rail->getResultCurve())
        return true;
    kr::unordered_set<Point3d*> bundle;
    Alg::getPointBundle(j.getJoint(), bundle);
    const int n = rail->numPoints();
    // The end points of an open rail are left out, so two curves meeting end to end form no
    // junction. With 5 points an open rail is tested at 1 to 3, a periodic one at 0 to 4; an open
    // rail of 2 points can match only through sliding.
    const int from = rail->getPeriodic() ? 0 : 1;
    const int to = rail->getPeriodic() ? n - 1 : n - 2;
    for (int i = from; i <= to; ++i)
        if (Point3d* p = rail->getPoint(i))
            if (p != j.getJoint() && bundle.contains(p))
                return true;
    return false;
}

}  // namespace

bool tJunction::isTJunction(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b)
{
    kr::vector<tJunction> found;
    return getTJunctions(a, b, found) && !found.empty();
}

// Clears out first, so results never accumulate across calls. False means a null curve; true with
// an empty list means no junction.
bool tJunction::getTJunctions(ConstrainedCurveOperator* a, ConstrainedCurveOperator* b, kr::vector<tJunction>& out)
{
    out.clear();
    if (!a || !b)
        return false;
    kr::vector<tJunction> c;
    candidates(a, b, c);
    for (const tJunction& j : c)
        if (holds(j))
            out.append(j);
    return true;
}

bool tJunction::getTJunctions(ConstrainedCurveOperator* curve, kr::vector<tJunction>& out)
{
    out.clear();
    if (!curve)
        return false;
    NurbsCurve* result = curve->getResultCurve();
    if (!result)
        return true;
    kr::set<kr::Reference<NurbsCurve>> connected;
    Alg::findConnectedCurves(kr::Reference<NurbsCurve>(result), connected);
    for (const kr::Reference<NurbsCurve>& c : connected) {
        ConstrainedCurveOperator* other = ConstrainedCurveOperator::getOperatorForEntity(c.get());
        if (!other || other == curve)
            continue;
        // The pair overload clears its output, so each pair needs its own list before being
        // appended.
        kr::vector<tJunction> pair;
        getTJunctions(curve, other, pair);
        for (const tJunction& j : pair)
            out.append(j);
    }
    return true;
}

// Returns the former value so that a caller can restore it. With nested disablers the inner one
// saves and restores false, and only the outer one brings back true.
bool tJunctionRepair::enableRepair(bool on)
{
    const bool previous = s_enableRepair;
    s_enableRepair = on;
    return previous;
}

// Two connected curves that are both being repaired each report the same junction; equality of
// rail, leg and joint keeps it listed once.
void tJunctionRepair::appendJunction(kr::vector<tJunction>& list, const tJunction& j)
{
    for (const tJunction& k : list)
        if (k == j)
            return;
    list.append(j);
}

void tJunctionRepair::appendJunctions(kr::vector<tJunction>& list, const kr::vector<tJunction>& more)
{
    for (const tJunction& j : more)
        appendJunction(list, j);
}

// Appends without clearing, so the returned count includes whatever out already held.
int tJunctionRepair::findJunctions(kr::vector<tJunction>& out, const epKernel::Entity* e) const
{
    if (!e)
        return 0;
    for (const tJunction& j : m_junctions)
        if (j.getRail() == e || j.getLeg() == e || j.getJoint() == e)
            out.append(j);
    return static_cast<int>(out.size());
}

bool tJunctionRepair::repairJunctions(const kr::unordered_set<epKernel::Entity*>& entities)
{
    if (!s_enableRepair)
        return true;
    kr::vector<ConstrainedCurveOperator*> curves;
    for (epKernel::Entity* e : entities) {
        if (!e)
            continue;
        auto* op = dynamic_cast<ConstrainedCurveOperator*>(e);
        if (!op)
            op = ConstrainedCurveOperator::getOperatorForEntity(e);
        // A null operator starts as seen, which drops entities without a curve along with
        // duplicates.
        bool seen = !op;
        for (ConstrainedCurveOperator* c : curves)
            seen = seen || c == op;
        if (!seen)
            curves.append(op);
    }
    // The list must be complete before any junction is judged, because a mirrored leg is stable
    // only if the matching junction of its twin is listed too.
    for (ConstrainedCurveOperator* c : curves) {
        kr::vector<tJunction> found;
        tJunction::getTJunctions(c, found);
        appendJunctions(m_junctions, found);
    }
    // A replacement deletes and creates coincidences only; the curves and
    // joints the list names stay.
    for (int i = 0; i < m_junctions.size(); ++i) {
        const tJunction j = m_junctions[i];
        bool toP2C = false;
        const bool stable = isStableJunction(j, toP2C);
        // Three outcomes: stable but tied to a point becomes sliding, unstable becomes tied to a
        // point, and stable without such a tie stays as it is.
        if (toP2C)
            replaceP2PwithP2C(j);
        else if (!stable)
            replaceP2CwithP2P(j);
    }
    m_junctions.clear();
    return true;
}

bool tJunctionRepair::isConstrained2Plane(ConstrainedCurveOperator* curve) const
{
    if (!curve || !m_plane)
        return false;
    kr::vector<ConstrainedCurveOnPlaneOperator*> ops;
    ConstrainedCurveOnPlaneOperator::getOperatorsForEntity(curve, ops);
    for (ConstrainedCurveOnPlaneOperator* op : ops)
        if (op && op->getPlane() == m_plane)
            return true;
    return false;
}

ConstrainedCurveOperator* tJunctionRepair::getTwin(ConstrainedCurveOperator* curve) const
{
    if (!curve)
        return nullptr;
    return dynamic_cast<ConstrainedCurveOperator*>(MirrorOperator::getMirroredEnt(curve, m_plane));
}

// Judges by the leg first. A leg on the plane needs its rail on the same plane. Failing that, a
// leg with a twin needs the mirrored junction. A leg with neither relation is always stable. toP2C
// is set only for a stable junction that still has a point-point tie.
bool tJunctionRepair::isStableJunction(const tJunction& j, bool& toP2C) const
{
    toP2C = false;
    const bool p2p = getP2POperator(j) != nullptr;
    if (isConstrained2Plane(j.getLeg())) {
        const bool stable = isConstrained2Plane(j.getRail());
        toP2C = stable && p2p;
        return stable;
    }
    if (ConstrainedCurveOperator* twin = getTwin(j.getLeg())) {
        kr::vector<tJunction> mentions;
        findJunctions(mentions, twin);
        bool stable = false;
        // For leg L on rail R with twin L2, the list must hold L2 as leg on some rail whose twin
        // is R; a junction where L2 is merely the rail does not count.
        for (const tJunction& k : mentions)
            stable = stable || (k.getLeg() == twin && getTwin(k.getRail()) == j.getRail());
        toP2C = stable && p2p;
        return stable;
    }
    toP2C = p2p;
    return true;
}

CoincidentPointPointOperator* tJunctionRepair::getP2POperator(const tJunction& j) const
{
    kr::vector<CoincidentPointPointOperator*> ops;
    CoincidentPointPointOperator::getConstraintsForEnt(j.getJoint(), ops);
    // Only a coincidence directly on the joint counts, and its other point must belong to the
    // rail.
    for (CoincidentPointPointOperator* op : ops)
        if (op && ConstrainedCurveOperator::getOperatorForEntity(op->getOtherPoint(j.getJoint())) == j.getRail())
            return op;
    return nullptr;
}

CoincidentCurvePointOperator* tJunctionRepair::getP2COperator(const tJunction& j) const
{
    NurbsCurve* curve = j.getRail() ? j.getRail()->getResultCurve() : nullptr;
    if (!curve || !j.getJoint())
        return nullptr;
    return CoincidentCurvePointOperator::getThisConstraint(j.getJoint(), curve);
}

// Having no tie to replace, or no result curve to slide on, counts as success and leaves the
// constraints unchanged.
bool tJunctionRepair::replaceP2PwithP2C(const tJunction& j)
{
    CoincidentPointPointOperator* p2p = getP2POperator(j);
    NurbsCurve* curve = j.getRail()->getResultCurve();
    if (!p2p || !curve)
        return true;
    epDC::DCGroup::deepEntityDelete(p2p);
    kr::Reference<CoincidentCurvePointOperator> op = CoincidentCurvePointOperator::create(j.getRail()->getMembership(), 6);
    op->setPointCurve(j.getJoint(), curve);
    return true;
}

bool tJunctionRepair::replaceP2CwithP2P(const tJunction& j)
{
    CoincidentCurvePointOperator* p2c = getP2COperator(j);
    if (!p2c)
        return true;
    // The sliding constraint goes before the joint is tied to a rail point, so the two never hold
    // the joint together.
    epDC::DCGroup::deepEntityDelete(p2c);
    return connectToInteriorFitpoint(j.getJoint(), j.getRail());
}

bool tJunctionRepair::connectToInteriorFitpoint(Point3d* point, ConstrainedCurveOperator* rail)
{
    if (!point || !rail)
        return false;
    const krLinear::Point x = point->evalPoint();
    Point3d* near = nullptr;
    // The joint keeps its position: a close enough rail point is moved onto it, otherwise the rail
    // gains a new point there.
    if (findNearestPoint(x, rail, m_fraction, near)) {
        near->setPoint(x);
    } else {
        kr::Reference<Point3d> twin;
        near = rail->insertPoint(x, twin, -1, false);
    }
    if (!near)
        return false;
    kr::Reference<CoincidentPointPointOperator> op = CoincidentPointPointOperator::create(rail->getMembership(), 6);
    op->setPoints(point, near);
    return true;
}

bool findNearestPoint(const krLinear::Point& position, ConstrainedCurveOperator* curve, double fraction, Point3d*& out)
{
    out = nullptr;
    if (!curve)
        return false;
    NurbsCurve* c = curve->getResultCurve();
    const int n = curve->numPoints();
    if (!c || n <= 0)
        return false;
    ParametricDomain domain;
    c->getDomain(domain);
    // With a domain of 0 to 10, 5 points and fraction 0.25 the limit is 10 / 5 * 0.25 = 0.5. A
    // position at parameter 4.3 then matches a point at 4.0, being 0.3 away; a distance of exactly
    // 0.5 would not match.
    const double limit = (domain.max() - domain.min()) / n * fraction;
    const double tX = c->project(position);
    double best = 1e9;
    Point3d* bestPoint = nullptr;
    for (int i = 0; i < n; ++i) {
        Point3d* p = curve->getPoint(i);
        if (!p)
            continue;
        const double d = std::fabs(c->project(p->evalPoint()) - tX);
        if (d < best) {
            best = d;
            bestPoint = p;
        }
    }
    // On a closed curve point 0 is also reached across the seam. In a domain of 0 to 8, a position
    // at 7.9 is 7.9 from a point at 0 by plain difference, but only 0.1 through the end.
    if (curve->getPeriodic()) {
        const double d = domain.max() - tX;
        if (d < best) {
            best = d;
            bestPoint = curve->getPoint(0);
        }
    }
    if (bestPoint && limit > best) {
        out = bestPoint;
        return true;
    }
    return false;
}

bool isPointConstrainedOntoAnyPlane(Point3d* point)
{
    if (!point)
        return false;
    kr::unordered_set<Point3d*> bundle;
    Alg::getPointBundle(point, bundle);
    // The point itself is tested even when its bundle does not list it.
    if (!bundle.contains(point))
        bundle.insert(point);
    for (Point3d* p : bundle) {
        kr::vector<PointOnPlaneOperator*> ops;
        if (PointOnPlaneOperator::getOperatorsForEntity(p, ops) > 0)
            return true;
    }
    return false;
}

// Returns the number of distinct points found, which is 0 with out emptied for a null curve.
int getPointsConstrainedOntoAnyPlane(ConstrainedCurveOperator* curve, kr::unordered_set<Point3d*>& out)
{
    out.clear();
    if (!curve)
        return 0;
    const int n = curve->numPoints();
    for (int i = 0; i < n; ++i) {
        Point3d* p = curve->getPoint(i);
        if (p && isPointConstrainedOntoAnyPlane(p) && !out.contains(p))
            out.insert(p);
    }
    return static_cast<int>(out.size());
}

}  // namespace epCommonModel
