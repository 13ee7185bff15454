/*
 * Restores a constrained curve after an edit by working from state captured beforehand: mark()
 * records the shape, and a constraint repair built with cacheNow set records ties, point order and
 * sliding positions. The matching repair() call must come after the edit, because it compares or
 * reapplies that record against the curve as it is then. Refitting the shape replaces the curve's
 * points, so the shape repair wraps that step in a constraint repair of its own for the
 * point-point ties, then restores symmetry or plane and re-evaluates. The order repair gathers
 * current parameters on this curve and its neighbours, finds where the recorded sequence breaks,
 * and slides points along the curve; the symmetry plane found while gathering is reused to move
 * mirrored points along with them.
 */
#include "AddIns/CommonModel/Constraints/CurveShapeRepair.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/CurveMarcher.h"
#include "AddIns/CommonModel/Constraints/ForcedSymmetry.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/MirroredEntities.h"
#include "AddIns/CommonModel/Constraints/NetworkQueries.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Constraints/ShapeControlManager.h"
#include "AddIns/CommonModel/Constraints/SymmetricSiblings.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/CommonModel/Display/TessellationManager.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Base/Linear/Intersect.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/UnorderedSet.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/ConstrainedCurvatureFitter.h"
#include "StrokeFitting/CurveAdapters.h"

namespace epCommonModel {

// A null operator gives false. An operator outside a group is still evaluated, but with a null
// context.
bool evaluateInItsGroup(ConstrainedCurveOperator* op)
{
    epDC::DCGroup* group = op ? op->getDCGroup() : nullptr;
    return op && op->evaluate(group ? group->getDCEvaluationContext(nullptr, nullptr) : nullptr);
}

// ---- shape ----

epCurveShapeRepair::epCurveShapeRepair() = default;

epCurveShapeRepair::~epCurveShapeRepair() = default;

void epCurveShapeRepair::mark(ConstrainedCurveOperator* op)
{
    m_op = op;
    // The old record is dropped first, so an operator without a result curve leaves nothing
    // recorded and repair() returns false instead of refitting an earlier shape. Pins are not
    // touched here, so they carry over from one mark() to the next.
    m_recorded = kr::Reference<NurbsCurve>();
    NurbsCurve* curve = op ? op->getResultCurve() : nullptr;
    if (curve)
        m_recorded = NurbsCurve::create(curve->getSpline(), nullptr, 6);
}

void epCurveShapeRepair::addPinPoint(Point3d* point)
{
    if (point && !m_pins.contains(point))
        m_pins.insert(point);
}

bool epCurveShapeRepair::repair()
{
    if (!m_op || m_recorded.isNull() || m_recorded->getSpline().getNumCVs() <= 0)
        return false;
    // The comparison below needs the curve as the edit left it, so the operator is evaluated
    // before its result is read.
    evaluateInItsGroup(m_op);
    if (NurbsCurve* now = m_op->getResultCurve())
        if (areCurvesCloser(m_recorded->getSpline(), now->getSpline(), 0.001))
            return true;
    epDC::DCGroup* group = m_op->getDCGroup();
    // Works on a copy, so the points pinned automatically below do not join the caller's pins and
    // are chosen afresh on the next repair.
    kr::set<Point3d*> pins = m_pins;
    if (group) {
        SymmetricSiblingCache siblings(group);
        ShapeControlManager manager(group, group->getDCEvaluationContext(nullptr, nullptr), &siblings,
                                    ShapeControlManager::eCurveCheck);
        for (int i = 0; i < m_op->numPoints(); ++i) {
            Point3d* p = m_op->getPoint(i);
            // A point that is no shape control is pinned, so the refit has to pass through its
            // place on the recorded curve.
            if (p && !pins.contains(p) && !manager.isShapeControl(p))
                pins.insert(p);
        }
    }
    kr::set<double> params;
    for (Point3d* p : pins) {
        // Pins become parameters on the recorded curve, not on the edited one, because the fitter
        // runs over the recorded shape. Pins that project to the same parameter count once.
        const double t = m_recorded->project(p->evalPoint());
        if (!params.contains(t))
            params.insert(t);
    }
    TolvaneCM::NUXSplineCurve shape(m_recorded->getSpline());
    TolvaneCM::ConstrainedCurvatureFitter fitter(&shape);
    fitter.setPins(params);
    fitter.setTolerance(0.01, true);
    kr::vector<krLinear::Point> points;
    bool converged = false;
    // A failed refit gives no usable list: the curve stays as it is.
    if (!fitter.fit(points, converged, nullptr) || points.size() < 2)
        return false;
    setPtsAndTans(m_op, points);
    return true;
}

void epCurveShapeRepair::setPtsAndTans(ConstrainedCurveOperator* op, const kr::vector<krLinear::Point>& points)
{
    // The ties must be cached before the points are replaced: the constructor reads the partners
    // from the operator's present interior points, and those partners are what repair() later
    // joins to the new points.
    epCurveConstraintRepair ties(op, true, epCurveConstraintRepair::ePntPntConstraints);
    // The tangent list is left empty, so just positions are handed over, and the periodic setting
    // is passed back unchanged.
    op->setPtsAndTans(points, kr::vector<krLinear::Vector>(), op->getPeriodic());
    kr::unordered_set<epKernel::Entity*> changed;
    ties.repair(changed);
    // Symmetry and plane come after the ties, since repairing ties can insert points into the
    // curve. The final evaluation then sees the points and constraints together.
    restoreSymmetryAndPlane(op);
    evaluateInItsGroup(op);
}

void epCurveShapeRepair::restoreSymmetryAndPlane(ConstrainedCurveOperator* op)
{
    WorkPlane* plane = nullptr;
    if (isSelfSymmetric(op) && getSymmetryPlane(op, plane)) {
        // The existing mirror is dropped before the curve is forced symmetric and is created again
        // afterwards, with the same operator as both sides.
        FindMirroredEntities::dropMirrorOnThis(plane, op);
        bool reversed = false;
        forceMirrorCurves(plane, op, op, reversed);
        FindMirroredEntities::create()->mirrorTheseTwo(plane, op, op);
    } else if (isOnPlane(op) && getSymmetryPlane(op, plane)) {
        NurbsCurveOnPlaneOperator::constrain(op->getResultCurve(), plane);
    }
}

// Walks along a and looks for the matching foot on b for each sample. The feet must advance in one
// direction and lie within the tolerance, so a curve that covers the same ground but doubles back
// does not match. A spline without control vertices matches nothing.
bool epCurveShapeRepair::areCurvesCloser(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b,
                                         double tolerance)
{
    if (a.getNumCVs() <= 0 || b.getNumCVs() <= 0)
        return false;
    CurveMarcher first(&a, tolerance, 1);
    krLinear::Point a0, a1, b0, b1;
    first.getStartPoint(a0);
    first.getEndPoint(a1);
    CurveMarcher probe(&b, tolerance, 1);
    probe.getStartPoint(b0);
    probe.getEndPoint(b1);
    // End points are compared with the much stricter library epsilon, not with the caller's
    // tolerance: a curve whose ends have shifted fails here before any walking is done.
    const double eps = krLinear::epsilonTol;
    const bool same = krLinear::equivalent(a0, b0, eps) && krLinear::equivalent(a1, b1, eps);
    const bool reversed = krLinear::equivalent(a0, b1, eps) && krLinear::equivalent(a1, b0, eps);
    if (!same && !reversed)
        return false;
    // When the ends match crosswise, b is walked backwards and the first foot is its upper
    // parameter. If both pairings hold, as on a closed curve, the forward one is used.
    CurveMarcher second(&b, tolerance, same ? 1 : -1);
    // Feet start at the end the second walk sets out from.
    double lo = 0.0, hi = 0.0;
    second.getParamRange(lo, hi);
    double foot = same ? lo : hi;
    first.resetToStart();
    // A walk that reaches the end of the first curve with every foot found
    // in order matches.
    for (int guard = 0; guard < 100000 && first.isInsideDomain(); ++guard) {
        krLinear::Point p;
        first.currentPoint(p);
        double t = foot;
        bool failed = false;
        if (!second.marchToPoint(p, foot, tolerance, t, failed))
            return false;
        // Feet may stand still or slip by 1e-9, which absorbs rounding, but a larger step against
        // the walking direction means the curves run differently.
        if ((same && t < foot - 1e-9) || (!same && t > foot + 1e-9))
            return false;
        krLinear::Point q;
        second.evalPoint(t, q);
        if ((q - p).length() > tolerance)
            return false;
        foot = t;
        // An advance that leaves the parameter where it was ends the walk, which otherwise would
        // test the same sample until the guard ran out.
        const double before = first.current();
        first.advance();
        if (first.current() == before)
            break;
    }
    return true;
}

// Self-symmetry is recorded as a mirror whose two sides are the same operator; a mirror to another
// curve does not count.
bool epCurveShapeRepair::isSelfSymmetric(ConstrainedCurveOperator* op)
{
    MirrorOperator* m = MirrorOperator::getMirroredOp(op, nullptr);
    return m && m->getFirstSide() == m->getOtherSide();
}

bool epCurveShapeRepair::isOnPlane(ConstrainedCurveOperator* op)
{
    return NurbsCurveOnPlaneOperator::getOperatorForEntity(op->getResultCurve(), nullptr) != nullptr;
}

bool epCurveShapeRepair::getSymmetryPlane(ConstrainedCurveOperator* op, WorkPlane*& plane)
{
    // The output is cleared first, so it is null whenever the result is false.
    plane = nullptr;
    if (MirrorOperator* m = MirrorOperator::getMirroredOp(op, nullptr))
        plane = m->getPlane();
    if (NurbsCurveOnPlaneOperator* on = NurbsCurveOnPlaneOperator::getOperatorForEntity(op->getResultCurve(), nullptr))
        plane = on->getPlane();
    return plane != nullptr;
}

// ---- ties ----

epCurveConstraintRepair::epCurveConstraintRepair(ConstrainedCurveOperator* op, bool cacheNow, int32_t categories)
    : m_categories(categories), m_op(op)
{
    if (cacheNow)
        cacheData();
}

epCurveConstraintRepair::~epCurveConstraintRepair() = default;

void epCurveConstraintRepair::cacheData()
{
    // The categories are bits: 5, for example, is 1 + 4 and caches point-point partners and slide
    // positions but no order. repair() tests the same bits, so what was cached is what gets
    // repaired.
    if (m_categories & ePntPntConstraints)
        cachePntPntConstraintPoints();
    if (m_categories & ePointsOrder)
        cacheInitialOrder();
    if (m_categories & eSlidePointPosition)
        cacheSlidePointPosition();
}

bool epCurveConstraintRepair::repair(kr::unordered_set<epKernel::Entity*>& changed)
{
    changed.clear();
    // This evaluates the group as well as collecting changes, so it has to run before the repairs,
    // which read curve and point positions. It also comes after the clear, because the repairs add
    // to the same set.
    getPotentialChangedEntities(changed);
    if (m_categories & ePntPntConstraints)
        m_repaired = repairPntPntConstraints(changed);
    // The call stands on the left of the && so that it runs even when the previous category
    // failed; the result is true just when none of them reports failure.
    if (m_categories & ePointsOrder)
        m_repaired = repairPointsOrder(changed) && m_repaired;
    if (m_categories & eSlidePointPosition)
        m_repaired = repairSlidePointPosition(changed) && m_repaired;
    return m_repaired;
}

void epCurveConstraintRepair::cachePntPntConstraintPoints()
{
    m_pntPntPartners.clear();
    if (!m_op)
        return;
    const int n = m_op->numPoints();
    // End points are left out: with 5 points the indices 1, 2 and 3 are visited, and with 2 or
    // fewer none. The partners are stored instead of the curve's own points, since an edit may
    // replace the latter.
    for (int i = 1; i + 1 < n; ++i) {
        Point3d* p = m_op->getPoint(i);
        if (!p)
            continue;
        kr::vector<CoincidentPointPointOperator*> ties;
        CoincidentPointPointOperator::getConstraintsForEnt(p, ties);
        for (CoincidentPointPointOperator* c : ties)
            if (Point3d* other = c->getOtherPoint(p))
                m_pntPntPartners.append(other);
    }
}

// Rejoins each cached partner to the curve. A partner still tied to an interior point is skipped;
// otherwise it is tied to an interior point close to its projection, or to a point inserted there.
// No partners or no result curve counts as success, a missing operator as failure.
bool epCurveConstraintRepair::repairPntPntConstraints(kr::unordered_set<epKernel::Entity*>& changed)
{
    if (!m_op)
        return false;
    NurbsCurve* curve = m_op->getResultCurve();
    if (m_pntPntPartners.empty() || !curve)
        return true;
    double lo = 0.0, hi = 0.0;
    curve->getSpline().getDomain(lo, hi);
    const int n = m_op->numPoints();
    if (n < 1)
        return true;
    // The average parameter distance per point, taken before any insertion, scales the test for
    // reusing a point. On a domain of 0 to 1 with 5 points the step is 0.2, so a point within 0.02
    // of the partner's parameter is reused.
    const double step = (hi - lo) / n;
    const krLinear::Point first = m_op->getFirstPoint()->evalPoint();
    const krLinear::Point last = m_op->getLastPoint()->evalPoint();
    for (Point3d* q : m_pntPntPartners) {
        const double tq = curve->project(q->evalPoint());
        krLinear::Point P;
        if (!curve->evalPoint(tq, P))
            continue;
        bool joined = false;
        double best = 1e9;
        Point3d* nearest = nullptr;
        // The count is read anew on each pass because an earlier partner may have inserted a
        // point.
        for (int i = 1; i + 1 < m_op->numPoints(); ++i) {
            Point3d* p = m_op->getPoint(i);
            if (!p)
                continue;
            if (CoincidentPointPointOperator::gotTheseConstrained(q, p)) {
                joined = true;
                break;
            }
            const double d = std::fabs(curve->project(p->evalPoint()) - tq);
            if (d < best) {
                best = d;
                nearest = p;
            }
        }
        if (joined)
            continue;
        Point3d* target = nullptr;
        if (nearest && best <= 0.1 * step) {
            // A projection landing on an end of the curve gets no tie, as the cache covers
            // interior points and an insertion here would double the end.
            target = nearest;
        } else if ((P - first).length() < 1e-6 || (P - last).length() < 1e-6) {
            continue;
        } else {
            kr::Reference<Point3d> twin;
            target = m_op->insertPoint(P, twin, -1, false);
        }
        if (!target)
            continue;
        kr::Reference<CoincidentPointPointOperator> tie =
            CoincidentPointPointOperator::create(m_op->getMembership(), 6);
        // The partner is moved onto the curve before it is tied, so the curve keeps its shape and
        // the partner gives way. It is then reported as changed.
        q->setPoint(P);
        tie->setPoints(target, q);
        changed.insert(q);
    }
    return true;
}

void epCurveConstraintRepair::cacheSlidePointPosition()
{
    m_slidePoints.clear();
    NurbsCurve* curve = m_op ? m_op->getResultCurve() : nullptr;
    if (!curve)
        return;
    double a = 0.0, b = 0.0;
    curve->getSpline().getDomain(a, b);
    // An empty or reversed domain is rejected here, as the fraction below divides by its length.
    if (b <= a)
        return;
    kr::vector<CoincidentCurvePointOperator*> slides;
    CoincidentCurvePointOperator::getConstraintsForEnt(curve, slides);
    for (CoincidentCurvePointOperator* c : slides) {
        Point3d* p = c->getPoint();
        if (!p)
            continue;
        const krLinear::Point x = p->evalPoint();
        const double t = curve->project(x);
        // Positions are kept as fractions so that they survive a change of domain. On a domain of
        // 0 to 4 a point at t = 1 is stored as 0.25; if the domain later is 0 to 2, it goes back
        // to t = 0.5. Of several points at one fraction, the first is kept.
        const double u = (t - a) / (b - a);
        if (!m_slidePoints.contains(u))
            m_slidePoints[u] = p;
        std::printf("cache: t=%.6f, pnt = %p, (%.6f, %.6f, %.6f)\n", t, static_cast<void*>(p), x[0], x[1], x[2]);
    }
    std::fflush(stdout);
}

bool epCurveConstraintRepair::repairSlidePointPosition(kr::unordered_set<epKernel::Entity*>&)
{
    NurbsCurve* curve = m_op ? m_op->getResultCurve() : nullptr;
    if (m_slidePoints.empty() || !curve)
        return true;
    double a = 0.0, b = 0.0;
    curve->getSpline().getDomain(a, b);
    for (const auto& entry : m_slidePoints) {
        // Maps the stored fraction onto the domain the curve has now, which is why the domain is
        // read again and not remembered.
        const double t = a + (b - a) * entry.first;
        krLinear::Point P;
        if (!curve->evalPoint(t, P))
            continue;
        const krLinear::Point old = entry.second->evalPoint();
        std::printf("pre-repair: t=%.6f, pnt = %p, (%.6f, %.6f, %.6f)\n", t, static_cast<void*>(entry.second), old[0],
                    old[1], old[2]);
        entry.second->setPoint(P);
        std::printf("repair: t=%.6f, pnt = %p, (%.6f, %.6f, %.6f)\n", t, static_cast<void*>(entry.second), P[0], P[1],
                    P[2]);
    }
    std::fflush(stdout);
    // The group is evaluated once after the points have moved, so that what depends on them
    // follows.
    if (epDC::DCGroup* group = m_op->getDCGroup())
        group->evaluate(group->getDCEvaluationContext(nullptr, nullptr));
    return true;
}

void epCurveConstraintRepair::getPotentialChangedEntities(kr::unordered_set<epKernel::Entity*>& changed)
{
    epDC::DCGroup* group = m_op ? m_op->getDCGroup() : nullptr;
    epDC::DCEvaluationContext* context = group ? group->getDCEvaluationContext(nullptr, nullptr) : nullptr;
    if (!context)
        return;
    const bool wasTracking = context->tracking();
    // If nobody is tracking yet, old changes are cleared so that the set describes this
    // evaluation. If a caller is already tracking, its accumulated changes are kept and its
    // tracking stays on, so the result can include changes from before this call.
    if (!wasTracking) {
        context->clearEvalChanges();
        context->clearTotalChanges();
        context->trackingOn();
    }
    group->evaluate(context);
    if (!wasTracking)
        context->trackingOff();
    kr::vector<epKernel::Entity*> members;
    group->getAllMembers(members);
    kr::unordered_set<const epKernel::Entity*> held;
    for (epKernel::Entity* e : members)
        held.insert(e);
    epDC::DCEvaluationContext::EntitySet::const_iterator it, end;
    context->getTotalChanges(it, end);
    // Changes are filtered by pointer against the current members, so a changed entity that no
    // longer belongs to the group is not handed to the caller.
    for (; it != end; ++it)
        if (held.contains(*it))
            changed.insert(const_cast<epKernel::Entity*>(*it));
}

// ---- order ----

void epCurveConstraintRepair::getOrderings(ConstrainedCurveOperator* f, Ordering& ordering,
                                           kr::set<NurbsCurve*>& related)
{
    // Collects the tied points of one operator, keyed by their parameter on its curve, and the
    // curves that share those ties. Both outputs are emptied first, so an operator without a curve
    // yields empty ones.
    ordering.clear();
    related.clear();
    NurbsCurve* C = f ? f->getResultCurve() : nullptr;
    if (!C)
        return;
    auto addRelated = [&](NurbsCurve* c) {
        if (c && !related.contains(c))
            related.insert(c);
    };
    kr::vector<CoincidentCurvePointOperator*> slides;
    CoincidentCurvePointOperator::getConstraintsForEnt(C, slides);
    for (CoincidentCurvePointOperator* c : slides) {
        if (Point3d* p = c->getPoint())
            ordering.insert(C->project(p->evalPoint()), kr::pair<Point3d*, EConstraintType>(p, ePointOnCurve));
        addRelated(c->getCurve());
    }
    // An end point sliding on another curve makes that curve related but adds no entry to this
    // ordering; the point is an entry in the other curve's ordering instead.
    for (Point3d* end : {f->getFirstPoint(), f->getLastPoint()}) {
        NurbsCurve* held = nullptr;
        if (end && Alg::slidesOnCurve(end, held))
            addRelated(held);
    }
    for (int i = 0; i < f->numPoints(); ++i) {
        Point3d* p = f->getPoint(i);
        if (!p)
            continue;
        kr::unordered_set<Point3d*> bundle;
        Alg::getPointBundle(p, bundle);
        bool inserted = false;
        for (Point3d* q : bundle) {
            if (q == p)
                continue;
            ConstrainedCurveOperator* g = ConstrainedCurveOperator::getOperatorForEntity(q);
            // Points of the same operator do not make a tie between curves, so they add neither an
            // entry nor a relation.
            if (!g || g == f)
                continue;
            // A point shared with several curves is entered once, while each of those curves is
            // still added as related.
            if (!inserted) {
                ordering.insert(C->project(p->evalPoint()), kr::pair<Point3d*, EConstraintType>(p, ePointPoint));
                inserted = true;
            }
            addRelated(g->getResultCurve());
        }
    }
    // Mirror images are gathered in a separate list because inserting into the related set while
    // looping over it would change the container under the iterator.
    kr::vector<NurbsCurve*> mirrored;
    for (NurbsCurve* r : related) {
        ConstrainedCurveOperator* g = ConstrainedCurveOperator::getOperatorForEntity(r);
        auto* m = g ? dynamic_cast<ConstrainedCurveOperator*>(MirrorOperator::getMirroredEnt(g, nullptr)) : nullptr;
        NurbsCurve* image = m ? m->getResultCurve() : nullptr;
        if (!image)
            continue;
        mirrored.append(image);
        // The first symmetry plane found is kept in the object and shared by later calls,
        // whichever operator they are made for.
        if (!m_symmetryPlane)
            if (MirrorOperator* op = MirrorOperator::getMirroredOp(image, nullptr))
                m_symmetryPlane = op->getPlane();
    }
    for (NurbsCurve* image : mirrored)
        addRelated(image);
    if (!m_symmetryPlane)
        if (MirrorOperator* op = MirrorOperator::getMirroredOp(C, nullptr))
            m_symmetryPlane = op->getPlane();
    // The crossing parameter is stored just while the current order is being gathered, because it
    // is later compared with current parameters; one taken from the curve before the edit would
    // not fit them.
    if (m_collectingCurrent && m_symmetryPlane) {
        const double t = tValueAtIntersection(C, m_symmetryPlane);
        if (t != -1.0 && !m_planeParams.contains(f))
            m_planeParams[f] = t;
    }
}

void epCurveConstraintRepair::getOrderings(Ordering& ordering, RelatingOrderings& relating)
{
    relating.clear();
    kr::set<NurbsCurve*> related;
    getOrderings(m_op, ordering, related);
    for (NurbsCurve* r : related) {
        ConstrainedCurveOperator* g = ConstrainedCurveOperator::getOperatorForEntity(r);
        if (!g)
            continue;
        kr::set<NurbsCurve*> discarded;
        // The search goes one level deep: a neighbour's ordering is kept, but the curves related
        // to that neighbour are discarded. The index operator creates the entry even if the
        // ordering stays empty, so the number of entries reflects the neighbours.
        getOrderings(g, relating[g], discarded);
    }
}

void epCurveConstraintRepair::cacheInitialOrder()
{
    getOrderings(m_initialOrder, m_initialRelatingOrders);
    dumpCacheInfo(m_initialOrder, m_initialRelatingOrders, true);
}

void epCurveConstraintRepair::dumpCacheInfo(const Ordering& ordering, const RelatingOrderings& relating,
                                            bool initial) const
{
    const char* w = initial ? "Initial" : "Current";
    auto entries = [](const Ordering& o) {
        for (const auto& e : o)
            std::printf("%p -- %f\n", static_cast<void*>(e.second.first), e.first);
    };
    std::printf("%s order for this op:\n", w);
    entries(ordering);
    std::printf("%s order for relating ops:\n", w);
    for (const auto& r : relating) {
        std::printf("%s order for relating op: %p\n", w, static_cast<void*>(r.first));
        entries(r.second);
    }
    std::fflush(stdout);
}

bool epCurveConstraintRepair::repairPointsOrder(kr::unordered_set<epKernel::Entity*>& changed)
{
    if (!m_op)
        return false;
    Ordering current;
    RelatingOrderings currentRelating;
    // The flag covers just this gathering and switches on the recording of plane crossings in
    // getOrderings.
    m_collectingCurrent = true;
    getOrderings(current, currentRelating);
    m_collectingCurrent = false;
    dumpCacheInfo(current, currentRelating, false);
    // A different number of neighbours means the two records cannot be paired, so nothing is
    // moved. The curve's own order is handled before its neighbours'.
    if (currentRelating.size() != m_initialRelatingOrders.size() ||
        !repairPointsOrder(changed, m_initialOrder, current, m_op))
        return false;
    auto a = m_initialRelatingOrders.begin();
    auto b = currentRelating.begin();
    // Both maps are sorted by operator, so with the same neighbours a joint walk pairs the
    // matching orderings. A failure returns at once, leaving out the remaining neighbours and the
    // evaluation below.
    for (; a != m_initialRelatingOrders.end() && b != currentRelating.end(); ++a, ++b)
        if (!repairPointsOrder(changed, a->second, b->second, a->first))
            return false;
    if (epDC::DCGroup* group = m_op->getDCGroup())
        group->evaluate(group->getDCEvaluationContext(nullptr, nullptr));
    return true;
}

bool epCurveConstraintRepair::repairPointsOrder(kr::unordered_set<epKernel::Entity*>&, const Ordering& initial,
                                                const Ordering& current, ConstrainedCurveOperator* f)
{
    // Repairs the first break in one operator's order: find the break, decide which of its two
    // points moved, pick a limit to spread the points towards, and let doRepair place them.
    // Orderings of different size cannot be compared and fail.
    if (!f || initial.size() != current.size())
        return false;
    Items items;
    for (const auto& i : initial)
        for (const auto& k : current)
            if (k.second.first == i.second.first) {
                // The list follows the initial order but carries current parameters, so an
                // undisturbed curve gives a steadily rising or falling sequence.
                items.append(kr::pair<Point3d*, double>(k.second.first, k.first));
                break;
            }
    std::printf("ordered points ref to initial\n");
    for (const auto& item : items)
        std::printf("%p, %f\n", static_cast<void*>(item.first), item.second);
    std::fflush(stdout);
    const int count = static_cast<int>(items.size());
    if (count < 2)
        return true;
    // A step to an equal value counts as rising.
    auto rising = [&](int j) { return items[j + 1].second >= items[j].second; };
    // Looks for the first step whose direction differs from that of the first step. For 0.1, 0.5,
    // 0.3, 0.8 the turn is at index 1, between 0.5 and 0.3. A sequence that falls throughout has
    // no turn, so a reversed curve counts as ordered.
    int turn = -1;
    for (int j = 1; j + 1 < count; ++j)
        if (rising(j) != rising(0)) {
            turn = j;
            break;
        }
    if (turn < 0)
        return true;
    Point3d* A = items[turn].first;
    Point3d* B = items[turn + 1].first;
    NurbsCurve* curve = f->getResultCurve();
    if (!curve || f->numPoints() < 1)
        return false;
    double lo = 0.0, hi = 0.0;
    curve->getSpline().getDomain(lo, hi);
    // The spacing is one hundredth of the average parameter distance per point: a domain of 0 to 1
    // with 5 points gives 0.002.
    const double s = (hi - lo) / f->numPoints() * 0.01;
    auto itemOf = [&](const Point3d* p) {
        for (int j = 0; j < count; ++j)
            if (items[j].first == p)
                return j;
        return -1;
    };
    int D = -1;
    double initialOfD = 0.0;
    for (const auto& e : initial) {
        const Point3d* p = e.second.first;
        if (p != A && p != B)
            continue;
        const int j = itemOf(p);
        // Of the two points at the break, the one whose parameter differs from its initial value
        // is taken as moved. With initial values 0.1, 0.2, 0.3, 0.8 and the current ones above,
        // that is index 1, which went from 0.2 to 0.5. If neither has moved, the repair fails.
        if (j >= 0 && std::fabs(e.first - items[j].second) > 1e-6) {
            D = j;
            initialOfD = e.first;
            break;
        }
    }
    if (D < 0)
        return false;
    const double tD = items[D].second;
    const bool forward = tD >= initialOfD;
    // The current entries as a list, to step either way from D's.
    kr::vector<kr::pair<double, Point3d*>> K;
    for (const auto& e : current)
        K.append(kr::pair<double, Point3d*>(e.first, e.second.first));
    int at = -1;
    for (int j = 0; j < static_cast<int>(K.size()); ++j)
        if (K[j].second == items[D].first) {
            at = j;
            break;
        }
    if (at < 0)
        return false;
    int L = -1;
    // An entry can be the limit if it differs from the moved point's parameter and leaves room for
    // k steps of size s between them. The entry must be one of the items, which the callers check
    // first.
    auto stops = [&](int j, int k) {
        return std::fabs(K[j].first - tD) >= 1e-6 && k * s <= std::fabs(tD - items[itemOf(K[j].second)].second);
    };
    if (forward) {
        // Searches current entries above the moved point. In the example they run 0.1, 0.3, 0.5,
        // 0.8, so the next is 0.8 at item 3; two steps of 0.002 fit into the gap of 0.3 and L
        // becomes 3.
        for (int j = at + 1; j < static_cast<int>(K.size()); ++j) {
            const int l = itemOf(K[j].second);
            if (l >= 0 && stops(j, l - D)) {
                L = l;
                break;
            }
        }
    } else {
        for (int j = at - 1; j >= 0; --j) {
            const int l = itemOf(K[j].second);
            if (l < 0)
                continue;
            // Going down, the lowest entry is accepted as the limit without testing its room,
            // because nothing lies below it; doRepair still refuses if the steps do not fit.
            if (j == 0 || stops(j, D - l)) {
                L = l;
                break;
            }
        }
    }
    if (L < 0)
        return false;
    double e = -1.0;
    bool straddles = false;
    bool mirrored = false;
    // The plane matters just when some item and its mirror image are both in this list, since then
    // moving one point also moves another on the same curve.
    for (const auto& item : items)
        if (auto* m = dynamic_cast<Point3d*>(MirrorOperator::getMirroredEnt(item.first, nullptr)))
            if (itemOf(m) >= 0)
                mirrored = true;
    if (mirrored && m_planeParams.contains(f)) {
        e = m_planeParams[f];
        // Opposite signs mean the plane crossing lies between the moved point and the limit: with
        // e = 0.5, 0.3 and 0.8 straddle it. The limit is then chosen again; for a moved point
        // below e it becomes the first item at or beyond the crossing.
        straddles = (items[L].second - e) * (tD - e) < 0;
        if (straddles)
            for (int j = 0; j < count; ++j)
                if (!(e > tD && e > items[j].second)) {
                    L = j;
                    break;
                }
    }
    return doRepair(curve, items, D, L, e, s, forward, straddles, mirrored);
}

// Keeps item D where it is and lines up the items from D towards L, without L, at intervals of s.
// In the example, items 1 and 2 go to 0.5 and 0.502, which turns 0.1, 0.5, 0.3, 0.8 into 0.1, 0.5,
// 0.502, 0.8.
bool epCurveConstraintRepair::doRepair(NurbsCurve* curve, Items& items, int D, int L, double e, double s,
                                       bool forward, bool straddles, bool)
{
    if (!curve)
        return false;
    if (L == D)
        return true;
    double lo = 0.0, hi = 0.0;
    curve->getSpline().getDomain(lo, hi);
    const int count = static_cast<int>(items.size());
    const double h = items[D].second;
    // With the plane in between, the room ends at the crossing and not at the limit item, so the
    // points being lined up stay on their own side.
    const double g = (e != -1.0 && straddles) ? e : items[L].second;
    const double room = std::fabs(h - g);
    const int k = forward ? L - D : D - L;
    // The room is checked before anything moves, so this failure leaves the points as they were.
    if (room < k * s)
        return false;
    // Parameters stay inside the domain, however the steps add up.
    auto place = [&](int j, double t) {
        t = std::min(std::max(t, lo), hi);
        items[j].second = t;
        krLinear::Point P;
        if (curve->evalPoint(t, P))
            items[j].first->setPoint(P);
    };
    auto settle = [&](int m, int bound) {
        // Walks from the counterpart towards the bound until nothing moves.
        for (int guard = 0; guard < 4 * count; ++guard) {
            bool moved = false;
            if (forward) {
                // The start is clamped because each item is compared with its successor, or with
                // its predecessor in the other direction. An item found above its successor goes s
                // below it: with s = 0.002, the pair 0.70, 0.69 becomes 0.688, 0.69.
                for (int i = std::min(m, count - 2); i >= bound; --i)
                    if (items[i].second > items[i + 1].second) {
                        place(i, items[i + 1].second - s);
                        moved = true;
                    }
            } else {
                for (int i = std::max(m, 1); i <= bound; ++i)
                    if (items[i].second < items[i - 1].second) {
                        place(i, items[i - 1].second + s);
                        moved = true;
                    }
            }
            if (!moved)
                return;
        }
    };
    auto itemOf = [&](const Point3d* p) {
        for (int j = 0; j < count; ++j)
            if (items[j].first == p)
                return j;
        return -1;
    };
    const int dir = forward ? 1 : -1;
    for (int i = D, j = 0; i != L && i >= 0 && i < count; i += dir, ++j) {
        // The first pass places D at its own parameter; that pass is still needed, because it
        // brings D's mirrored counterpart into line.
        place(i, h + dir * j * s);
        Point3d* M = repairMirroredCounterpart(items[i].first, items);
        const int m = M ? itemOf(M) : -1;
        if (m < 0)
            continue;
        // The counterpart was moved in space, so its parameter is read back from the curve before
        // its neighbours are compared with it.
        items[m].second = curve->project(M->evalPoint());
        int bound;
        // The bound limits how far settling may spread from the counterpart. With D before the
        // crossing, the counterpart lies beyond it and a forward repair stops at L - 1; with D
        // after it, settling may reach item 0. The backward case is the same with the ends
        // exchanged.
        if (forward)
            bound = h < e ? std::max(L - 1, 0) : 0;
        else
            bound = h < e ? count - 1 : std::min(L + 1, count - 1);
        settle(m, bound);
    }
    return true;
}

// Finds the point that mirrors this one and moves it to the reflected position. A direct mirror is
// used if there is one; otherwise the search goes through tied partners to their mirror images,
// and accepts an image, or a point tied to it, that is among the items. Without a counterpart or a
// known plane the result is null and nothing moves.
Point3d* epCurveConstraintRepair::repairMirroredCounterpart(Point3d* point, const Items& items)
{
    auto isItem = [&](const epKernel::Entity* p) {
        for (const auto& item : items)
            if (item.first == p)
                return true;
        return false;
    };
    Point3d* counterpart = nullptr;
    epKernel::Entity* own = MirrorOperator::getMirroredEnt(point, nullptr);
    if (own) {
        counterpart = dynamic_cast<Point3d*>(own);
    } else {
        kr::vector<CoincidentPointPointOperator*> ties;
        CoincidentPointPointOperator::getConstraintsForEnt(point, ties);
        for (CoincidentPointPointOperator* c : ties) {
            Point3d* partner = c->getOtherPoint(point);
            auto* image = partner ? dynamic_cast<Point3d*>(MirrorOperator::getMirroredEnt(partner, nullptr)) : nullptr;
            if (!image)
                continue;
            if (isItem(image)) {
                counterpart = image;
                break;
            }
            kr::vector<CoincidentPointPointOperator*> imageTies;
            CoincidentPointPointOperator::getConstraintsForEnt(image, imageTies);
            for (CoincidentPointPointOperator* t : imageTies)
                if (Point3d* q = t->getOtherPoint(image); q && isItem(q)) {
                    counterpart = q;
                    break;
                }
            if (counterpart)
                break;
        }
    }
    if (!counterpart || !m_symmetryPlane)
        return nullptr;
    const krLinear::Plane base = m_symmetryPlane->getBasePlane();
    const krLinear::Vector n(base.normal[0], base.normal[1], base.normal[2]);
    const krLinear::Point x = point->evalPoint();
    // Reflects x by going back twice its signed distance along the normal, which relies on a
    // normal of unit length. For a plane through the origin with normal (1, 0, 0), the point (3,
    // 2, 0) goes to (-3, 2, 0).
    counterpart->setPoint(x - 2.0 * krLinear::dot(x - base.point, n) * n);
    return counterpart;
}

double epCurveConstraintRepair::tValueAtIntersection(const NurbsCurve* curve, const WorkPlane* plane)
{
    if (!curve || !plane)
        return -1.0;
    const krGeom::Polyline* line =
        TessellationManager::getInstance().getCurveTessPolyline(const_cast<NurbsCurve*>(curve));
    if (!line)
        return -1.0;
    const krLinear::Plane base = plane->getBasePlane();
    const krLinear::Vector n(base.normal[0], base.normal[1], base.normal[2]);
    for (int i = 0; i + 1 < line->getNumVertices(); ++i) {
        const krLinear::Point& a = line->getVertex(i).point;
        const krLinear::Point& b = line->getVertex(i + 1).point;
        const double p = krLinear::dot(a - base.point, n) * krLinear::dot(b - base.point, n);
        // The product of the two signed distances is negative when the segment's ends lie on
        // opposite sides. Distances 0.5 and -0.2 give -0.1 and pass; 0.001 and -0.0005 give a
        // product too small to count, as does an end lying on the plane.
        if (!(p < 0 && std::fabs(p) > 1e-6))
            continue;
        bool ok = false;
        const krLinear::Point x = krLinear::intersect(krLinear::Line(a, b), base, ok, krLinear::perpendicular2Tol);
        // The intersection lies on the chord of the tessellation, so it is projected to get a
        // parameter on the curve itself.
        if (ok)
            return curve->project(x);
    }
    return -1.0;
}

// ---- shape points ----

int epRemoveShapePoints(NurbsCurve* curve)
{
    ConstrainedCurveOperator* op = curve ? ConstrainedCurveOperator::getOperatorForEntity(curve) : nullptr;
    epDC::DCGroup* group = op ? op->getDCGroup() : nullptr;
    if (!group)
        return 0;
    epDC::DCEvaluationContext* context = group->getDCEvaluationContext(nullptr, nullptr);
    // Tracking is switched on just if it was off, and the same flag decides whether to switch it
    // off at the end, so a caller's own tracking continues.
    const bool wasTracking = context && context->tracking();
    if (context && !wasTracking)
        context->trackingOn();
    SymmetricSiblingCache siblings(group);
    ShapeControlManager manager(group, nullptr, &siblings, ShapeControlManager::eCurveCheck);
    kr::vector<uint64_t> points;
    for (int i = 0; i < op->numPoints(); ++i)
        if (Point3d* p = op->getPoint(i))
            points.append(p->getId());
    // By identifier: a kill list may delete points still to come.
    kr::set<uint64_t> deleted;
    int count = 0;
    for (uint64_t id : points) {
        // A point that went with an earlier point's kill list is counted here, since it can no
        // longer be looked up.
        if (deleted.contains(id)) {
            ++count;
            continue;
        }
        Point3d* p = nullptr;
        // The point is looked up again by identifier on each pass, because deletions can shift the
        // indices and leave old pointers dangling.
        for (int i = 0; i < op->numPoints() && !p; ++i)
            if (op->getPoint(i) && op->getPoint(i)->getId() == id)
                p = op->getPoint(i);
        if (!p || !manager.isShapeControl(p))
            continue;
        ++count;
        kr::vector<epKernel::Entity*> kill = group->getKillList(p);
        // Identifiers are noted before the deletion, while the entities can still be asked for
        // them.
        for (epKernel::Entity* e : kill)
            if (!deleted.contains(e->getId()))
                deleted.insert(e->getId());
        if (!kill.empty())
            epDC::DCGroup::deepEntityDelete(kill.data(), kill.data() + kill.size());
        // The manager is reset after each removal, before it judges the next point against the
        // reduced curve.
        manager.reset();
    }
    // One evaluation follows the whole series of deletions, and it runs before tracking is
    // switched off so that its changes are recorded too.
    group->evaluate(context);
    if (context && !wasTracking)
        context->trackingOff();
    return count;
}

}  // namespace epCommonModel
