// Carrying a sketched curve's ties over a re-sketch: read before the
// stroke, handed to the solver as snaps and end modifiers, removed and
// re-created around the rebuild, and the stroke's own snaps made ties.
#include <algorithm>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/ConstraintLinks.h"
#include "AddIns/CommonModel/Constraints/ForcedSymmetry.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/MirroredEntities.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Constraints/StrokeCurve.h"
#include "AddIns/CommonModel/Constraints/SymmetryPlane.h"
#include "AddIns/CommonModel/Contexts/PointInference.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCFrame.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "StrokeFitting/ConstrainedCurveFitter.h"
#include "StrokeFitting/CurveAdapters.h"
#include "StrokeFitting/SketchSolver.h"
#include "StrokeFitting/Stroke.h"
#include "StrokeFitting/StrokeGeometry.h"

namespace epCommonModel {

namespace {

// Compares by identity, not by position in space. The lists from getInputPointList hold no nulls,
// so a null entity gives -1, and callers rely on that instead of testing first.
int indexIn(const kr::vector<Point3d*>& points, const epKernel::Entity* e)
{
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
        if (points[i] == e)
            return i;
    return -1;
}

// Two entries are the same when all five fields agree, so a tie that turns up twice in the pool is
// recorded, and later handled, once.
void addOnce(StrokeCurveImpl::ConstraintList& list, const StrokeCurveImpl::ExistingConstraint& c)
{
    for (const StrokeCurveImpl::ExistingConstraint& held : list)
        if (held == c)
            return;
    list.append(c);
}

// A snap onto a curve this close (squared, in pixels) to one of its ends
// ties to that end instead.
constexpr double kEndSnapPixels2 = 900.0;

}  // namespace

// ---- graph look-ups ----

ConstrainedCurveOperator* StrokeCurveImpl::getCurveOperator(const NurbsCurve* curve)
{
    // The operator is found backwards through the graph, as the one whose result role leads to the
    // curve; when there are several, the first is taken.
    kr::vector<ConstrainedCurveOperator*> ops;
    cmPredecessorOps(curve, &PointSequenceOperator::s_roleResult, ops);
    return ops.empty() ? nullptr : ops[0];
}

NurbsCurve* StrokeCurveImpl::getCurve(ConstrainedCurveOperator* op) const
{
    return op ? dynamic_cast<NurbsCurve*>(op->getOutputEntity(epDC::Role(PointSequenceOperator::s_roleResult, 0, true)))
              : nullptr;
}

void StrokeCurveImpl::getInputPointList(ConstrainedCurveOperator* op, kr::vector<Point3d*>& out) const
{
    out.clear();
    if (!op)
        return;
    // Empty slots are left out, so a position in the list equals the operator's own index only
    // while no point is missing.
    for (int i = 0; i < op->numPoints(); ++i)
        if (Point3d* p = op->getPoint(i))
            out.append(p);
}

// Collects the points held coincident with this one, by listing the outputs of its ties and
// leaving out the point itself. A partner shared by two ties appears twice, which does no harm to
// callers that only search the list.
void StrokeCurveImpl::getOtherP2Ps(Point3d* point, kr::vector<Point3d*>& out) const
{
    out.clear();
    kr::vector<CoincidentPointPointOperator*> ties;
    CoincidentPointPointOperator::getConstraintsForEnt(point, ties);
    for (CoincidentPointPointOperator* tie : ties) {
        const int n = tie->getNumOutputs(CoincidentPointPointOperator::s_roleCoincidentConstraint);
        for (int i = 0; i < n; ++i) {
            auto* q = dynamic_cast<Point3d*>(
                tie->getOutputEntity(epDC::Role(CoincidentPointPointOperator::s_roleCoincidentConstraint, i, true)));
            if (q && q != point)
                out.append(q);
        }
    }
}

// True when one of the tie's outgoing edges leads to an input point of op. Curve operators are
// ruled out at the start, because a second curve sharing a point is not itself a tie.
bool StrokeCurveImpl::touchesThisCurve(ConstrainedCurveOperator* op, epKernel::Entity* tie) const
{
    if (!op || !tie || dynamic_cast<ConstrainedCurveOperator*>(tie))
        return false;
    epDC::DCGroup* group = m_group.get();
    if (!group)
        return false;
    kr::vector<Point3d*> points;
    getInputPointList(op, points);
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    group->getSuccessorIterators(tie, begin, end);
    // Edges name their target by identifier, so the points are compared by identifier and not by
    // pointer.
    for (const epDC::DCEdge* e = begin; e != end; ++e)
        for (Point3d* p : points)
            if (p->getId() == e->second)
                return true;
    return false;
}

WorkPlane* StrokeCurveImpl::getSelfSymmetricPln(ConstrainedCurveOperator* op) const
{
    kr::vector<MirrorOperator*> mirrors;
    cmPredecessorOps(op, &SymmetricOperator::s_roleSymmetricSibling, mirrors);
    for (MirrorOperator* m : mirrors) {
        WorkPlane* plane = m->getPlane();
        // A mirror operator may link op to another curve; the curve is self-symmetric only when
        // its image in the plane is op again.
        if (plane && MirrorOperator::getMirroredEnt(op, plane) == op)
            return plane;
    }
    return nullptr;
}

WorkPlane* StrokeCurveImpl::getCurveOnPlane(ConstrainedCurveOperator* op) const
{
    kr::vector<ConstrainedCurveOnPlaneOperator*> ons;
    cmPredecessorOps(op, &ConstrainedCurveOnPlaneOperator::s_roleCOPConsCurve, ons);
    for (ConstrainedCurveOnPlaneOperator* on : ons)
        if (on->getConstrainedCurve() == op)
            return on->getPlane();
    return nullptr;
}

bool StrokeCurveImpl::isConstraintPntOf(Point3d* point, NurbsCurve* curve) const
{
    ConstrainedCurveOperator* op = curve ? getCurveOperator(curve) : nullptr;
    if (!op || !point)
        return false;
    kr::vector<Point3d*> points;
    getInputPointList(op, points);
    // Looks at defining points only: a point that merely lies on the curve through a tie does not
    // count.
    return indexIn(points, point) >= 0;
}

// Sorts the ties around op into three lists. Say the curve A has points P0, P1 and P2. P2 on curve
// K gives {P2, K, tie, true, 2} in mineOnOthers, a foreign point Q on A gives {A, Q, tie, true,
// -1} in othersOnMine, and P0 coincident with R gives {P0, R, tie, false, 0} in pointTies.
void StrokeCurveImpl::getConstraints(NurbsCurve* c, ConstrainedCurveOperator* op, ConstraintList& mineOnOthers,
                                     ConstraintList& othersOnMine, ConstraintList& pointTies) const
{
    mineOnOthers.clear();
    othersOnMine.clear();
    pointTies.clear();
    epDC::DCGroup* group = m_group.get();
    if (!op || !group)
        return;
    kr::vector<Point3d*> points;
    getInputPointList(op, points);
    kr::vector<epKernel::Entity*> pool;
    // The pool can hold much more than ties of this curve, which is why each entry is checked for
    // its type and for contact with the curve.
    group->getSimPool(op, pool);
    for (epKernel::Entity* e : pool) {
        if (e == op || !dynamic_cast<epDC::DCOperator*>(e))
            continue;
        if (auto* onCurve = dynamic_cast<CoincidentCurvePointOperator*>(e)) {
            Point3d* x = onCurve->getPoint();
            NurbsCurve* k = onCurve->getCurve();
            const int index = indexIn(points, x);
            // Asked first, so a point of the curve counts as mineOnOthers even if the tie's curve
            // is c itself.
            if (index >= 0) {
                addOnce(mineOnOthers, {x->getId(), k ? k->getId() : 0, e->getId(), true, index});
            } else if (x && c && k == c) {
                addOnce(othersOnMine, {c->getId(), x->getId(), e->getId(), true, -1});
            }
        } else if (auto* tie = dynamic_cast<CoincidentPointPointOperator*>(e)) {
            if (!touchesThisCurve(op, tie))
                continue;
            ExistingConstraint entry{0, 0, e->getId(), false, -1};
            const int n = tie->getNumOutputs(CoincidentPointPointOperator::s_roleCoincidentConstraint);
            for (int i = 0; i < n; ++i) {
                auto* q = dynamic_cast<Point3d*>(
                    tie->getOutputEntity(epDC::Role(CoincidentPointPointOperator::s_roleCoincidentConstraint, i, true)));
                if (!q)
                    continue;
                const int index = indexIn(points, q);
                // The tie's outputs come in no assumed order: an own point fills the first side
                // and its index, a foreign one the second.
                if (index >= 0) {
                    entry.firstId = q->getId();
                    entry.pointIndex = index;
                } else {
                    entry.secondId = q->getId();
                }
            }
            // A tie between two points of this same curve has no foreign side. It is not listed,
            // so the rebuild neither removes nor re-creates it.
            if (entry.secondId)
                addOnce(pointTies, entry);
        }
    }
}

// Keeps only the foreign points' identifiers, grouped by where they were tied. With curve points
// 11, 12 and 13 and ties 11-40, 12-42 and 13-41, start gets 40, end gets 41 and middle gets 42.
// The lists stay usable after the ties are removed. With fewer than two points there are no
// distinct ends, and all three stay empty.
void StrokeCurveImpl::getP2PInfo(ConstrainedCurveOperator* op, const ConstraintList& pointTies, Pnt2PntInfo& info) const
{
    info.startIds.clear();
    info.endIds.clear();
    info.middleIds.clear();
    kr::vector<Point3d*> points;
    getInputPointList(op, points);
    if (points.size() < 2)
        return;
    for (const ExistingConstraint& c : pointTies) {
        if (c.isCurvePoint || !c.secondId)
            continue;
        if (c.firstId == points.front()->getId())
            info.startIds.append(c.secondId);
        else if (c.firstId == points.back()->getId())
            info.endIds.append(c.secondId);
        else
            info.middleIds.append(c.secondId);
    }
}

// Gathers the foreign points whose place depends on this curve: those coincident with its points
// and those lying on it.
void StrokeCurveImpl::getAffectingPntIDs(ConstrainedCurveOperator* op, const ConstraintList& othersOnMine,
                                         const ConstraintList& pointTies, kr::set<uint64_t>& ids) const
{
    ids.clear();
    Pnt2PntInfo info;
    getP2PInfo(op, pointTies, info);
    for (const kr::vector<uint64_t>* list : {&info.startIds, &info.endIds, &info.middleIds})
        for (uint64_t id : *list)
            ids.insert(id);
    // The entities are looked up again, so an entry whose point or curve has gone is not counted.
    for (const ExistingConstraint& c : othersOnMine)
        if (c.isCurvePoint && c.secondId && dynamic_cast<Point3d*>(entityById(c.secondId)) &&
            dynamic_cast<NurbsCurve*>(entityById(c.firstId)))
            ids.insert(c.secondId);
}

bool StrokeCurveImpl::isAffectingCurve(const kr::set<uint64_t>& ids, NurbsCurve* curve) const
{
    // A curve is affected when one of these points helps to define it, since moving the point
    // reshapes the curve.
    for (uint64_t id : ids)
        if (auto* p = dynamic_cast<Point3d*>(entityById(id)))
            if (isConstraintPntOf(p, curve))
                return true;
    return false;
}

// Tells whether a snap would make the curve follow something that already follows it. If an end of
// A is tied to point Q of curve B, then Q is in the set and B is built on Q, so snaps to Q and to
// B are both refused. The search goes one tie deep, not along whole chains.
bool StrokeCurveImpl::isAffecting(NurbsCurve* c, ConstrainedCurveOperator* op, PointInference* inference) const
{
    ConstraintList mine, others, ties;
    getConstraints(c, op, mine, others, ties);
    kr::set<uint64_t> ids;
    getAffectingPntIDs(op, others, ties, ids);
    kr::vector<Point3d*> points;
    getInputPointList(op, points);
    // The curve's own points join the set, so that it cannot snap to itself and neither can it
    // snap to a curve sharing one of them.
    for (Point3d* p : points)
        ids.insert(p->getId());
    const epKernel::Entity* e = inference->getReferenceEntity();
    if (auto* p = dynamic_cast<const Point3d*>(e))
        return ids.contains(p->getId());
    if (auto* k = dynamic_cast<const NurbsCurve*>(e))
        return k == c || isAffectingCurve(ids, const_cast<NurbsCurve*>(k));
    return false;
}

bool StrokeCurveImpl::isValidInference(const kr::Reference<PointInference>& inference) const
{
    if (inference.isNull())
        return false;
    // A new curve has no ties yet, so any snap that is not null is accepted for it.
    if (NurbsCurve* c = getActiveCurve())
        if (ConstrainedCurveOperator* op = getCurveOperator(c))
            if (isAffecting(c, op, inference.get()))
                return false;
    return true;
}

// ---- steps ----

void StrokeCurveImpl::killConstraints(const ConstraintList& list)
{
    epDC::DCGroup* group = m_group.get();
    if (!group)
        return;
    for (const ExistingConstraint& c : list)
        if (c.constraintId)
            if (epKernel::Entity* e = entityById(c.constraintId))
                group->removeEntity(e);
}

// Turns the ties of the curve's points on other curves into snaps of the solver's stroke, so that
// the new shape can keep them. The ties themselves are removed in reconstructCurve, and
// addNewConstraints makes new ones from the snaps that remain.
void StrokeCurveImpl::addInferenceData(ConstrainedCurveOperator* op, const ConstraintList& mineOnOthers)
{
    m_referenceCurves.clear();
    kr::vector<Point3d*> points;
    getInputPointList(op, points);
    for (const ExistingConstraint& c : mineOnOthers) {
        if (!c.isCurvePoint)
            continue;
        auto* tie = dynamic_cast<CoincidentCurvePointOperator*>(entityById(c.constraintId));
        Point3d* x = tie ? tie->getPoint() : nullptr;
        // The tie is read afresh from the model; one whose point no longer belongs to the curve is
        // left out.
        if (!x || indexIn(points, x) < 0)
            continue;
        NurbsCurve* k = tie->getCurve();
        if (!k)
            continue;
        // Recorded before the stroke is looked at, so getReferenceCurves() works even when the
        // solver has none.
        m_referenceCurves.insert(k->getId());
        kr::Reference<TolvaneCM::IPointInference> inference(
            new PointInference(x->evalPoint(), PointInference::ePointOnCurve, k));
        kr::Reference<TolvaneCM::Stroke> stroke = m_solver->getActiveStroke();
        if (stroke.isNull())
            continue;
        kr::Reference<TolvaneCM::StrokeInferenceInfo>& info = stroke->getInferenceInfo();
        if (points.size() >= 2) {
            // An end that lies on another curve may slide along it during the stroke but not leave
            // it. Inner points get no such modifier, just the snap below.
            const kr::Reference<TolvaneCM::ICurve> along(new TolvaneCM::NUXSplineCurve(k->getSpline()));
            if (x == points.front())
                m_solver->setEndAlongSpline(TolvaneCM::EndFirst, along);
            else if (x == points.back())
                m_solver->setEndAlongSpline(TolvaneCM::EndLast, along);
        }
        // info refers to the stroke's own slot, so this assignment installs the new object in the
        // stroke.
        if (info.isNull())
            info = kr::Reference<TolvaneCM::StrokeInferenceInfo>(new TolvaneCM::StrokeInferenceInfo());
        // The running count serves as the position value: on an empty list the snaps get 0.0, 1.0,
        // 2.0 and so on, which keeps them apart and in order.
        info->addInference(static_cast<double>(info->numInferences()), inference);
    }
}

// Hands the solver all it has to know of the old curve: shape, periodicity, mirror, old points and
// tangents, and ties on other curves. Null counts as success, for there is nothing to read; a
// curve without an operator fails before the solver is changed.
bool StrokeCurveImpl::extractOldCurveInfo(NurbsCurve* curve)
{
    if (!curve)
        return true;
    ConstrainedCurveOperator* op = getCurveOperator(curve);
    if (!op)
        return false;
    // A separate spline is taken so the solver works from the shape as it was before the stroke.
    const krNUX::nuxCompactSpline copy = curve->getSpline();
    kr::vector<krLinear::Point> points;
    op->getPointList(points);
    kr::vector<IndexedVector> tangents;
    op->getTangentList(tangents);
    kr::Reference<TolvaneCM::NUXSplineCurve> wrapped(new TolvaneCM::NUXSplineCurve(copy));
    // Whether the curve is closed is known to the operator, so it is passed on separately from the
    // spline.
    wrapped->setPeriodic(op->getPeriodic());

    WorkPlane* mirror = getSelfSymmetricPln(op);
    // Both plane identifiers are rewritten here, so none is left from a curve handled earlier.
    m_selfSymmetryPlaneId = mirror ? mirror->getId() : 0;
    m_curveOnPlaneId = 0;
    if (mirror) {
        const krLinear::Plane base = mirror->getBasePlane();
        m_solver->setMirror(&base);
    } else {
        // Clears a mirror the solver may still hold from another curve.
        m_solver->setMirror(nullptr);
        if (WorkPlane* on = getCurveOnPlane(op))
            m_curveOnPlaneId = on->getId();
    }
    m_solver->setActiveCurve(kr::Reference<TolvaneCM::ICurve>(wrapped.get()));

    if (kr::Reference<TolvaneCM::ConstrainedCurveFitter> fitter = m_solver->getCCFitter()) {
        // convertConstraints later measures against these old curve points to tell a new snap from
        // one that was carried over.
        kr::Reference<TolvaneCM::ConstrainedCurveInfo> old(new TolvaneCM::ConstrainedCurveInfo());
        TolvaneCM::ConstrainedCurveFitter::tesselateSpline(copy, 200, old->m_curvePnts, true);
        old->m_cstrPnts = points;
        for (const IndexedVector& t : tangents)
            old->m_tangents.append(kr::pair<int, krLinear::Vector>(t.first, t.second));
        fitter->setOldGeometryInfo(old);
    }
    ConstraintList mine, others, ties;
    getConstraints(curve, op, mine, others, ties);
    // Comes after the solver has its active curve, because the snaps are added to the solver's
    // active stroke. Of the three lists just mine is needed here; the point ties are read again at
    // the rebuild.
    addInferenceData(op, mine);
    return true;
}

// Lets the solver trim the ends that no other point holds. With five points and one tie at index
// 0, last is 4, start is true and end is false, so EndLast is chosen. Ends lying on other curves
// do not count as held here; addInferenceData gives them their own modifier.
void StrokeCurveImpl::setTrimEndModifier(NurbsCurve* curve)
{
    ConstrainedCurveOperator* op = curve ? getCurveOperator(curve) : nullptr;
    if (!op) {
        m_solver->setTrimModifier(TolvaneCM::EndBoth);
        return;
    }
    ConstraintList mine, others, ties;
    getConstraints(curve, op, mine, others, ties);
    const int last = op->numPoints() - 1;
    bool start = false, end = false;
    for (const ExistingConstraint& c : ties) {
        if (c.isCurvePoint)
            continue;
        start = start || c.pointIndex == 0;
        end = end || c.pointIndex == last;
    }
    // The held ends keep their place: only the free ones may be trimmed.
    const TolvaneCM::WhichEndPntType trim = start && end ? TolvaneCM::EndNone
                                            : start      ? TolvaneCM::EndLast
                                            : end        ? TolvaneCM::EndFirst
                                                         : TolvaneCM::EndBoth;
    m_solver->setTrimModifier(trim);
}

// Writes the settled points into the model. An existing curve keeps its operator and entity and
// gets new points, with its point ties taken off before and put back after; otherwise a new
// operator is created. Both ways end in adding the stroke's own snaps. False means no group, fewer
// than two points, no operator for the active curve, or none created.
bool StrokeCurveImpl::reconstructCurve()
{
    epDC::DCGroup* group = m_group.get();
    if (!group)
        return false;
    kr::vector<krLinear::Point> points;
    m_solver->getPositionConstraints(points);
    const bool periodic = m_solver->isPeriodic();
    // Left empty on purpose of the call below: the old tangents belong to points that no longer
    // exist in the new list.
    const kr::vector<IndexedVector> tangents;
    // A periodic curve closes by itself, so a last point repeating the first is dropped. The test
    // is on the squared length: 1e-10 means a gap of 1e-5, so points 5e-6 apart (2.5e-11) count as
    // one.
    if (periodic && points.size() >= 2 && (points.front() - points.back()).length2() <= 1e-10)
        points.pop_back();
    // Nothing to write: the curve would lose every point.
    if (points.size() < 2)
        return false;

    if (NurbsCurve* c = getActiveCurve()) {
        ConstrainedCurveOperator* op = getCurveOperator(c);
        if (!op)
            return false;
        ConstraintList mine, others, ties;
        // Read while the ties and old points still exist; afterwards there would be no telling
        // which foreign point belonged to which end.
        getConstraints(c, op, mine, others, ties);
        Pnt2PntInfo info;
        getP2PInfo(op, ties, info);
        // Ties of other points on this curve stay: the curve entity stays.
        killConstraints(mine);
        // Ties to the old points go before new ones are written, so that they do not hold the new
        // shape back. These come back through info, those in mine through the stroke's snaps.
        killConstraints(ties);
        op->setPtsAndTans(points, tangents, periodic);
        op->setPeriodic(periodic);
        // Evaluated at once, because the mirror, plane and tie steps below work with the
        // operator's new points and result curve.
        op->evaluate(group->getDCEvaluationContext(nullptr, nullptr));
        // Looked up now, not at reading time, so a plane deleted during the sketch simply means no
        // symmetry or plane step.
        auto* mirror = dynamic_cast<WorkPlane*>(entityById(m_selfSymmetryPlaneId));
        auto* on = dynamic_cast<WorkPlane*>(entityById(m_curveOnPlaneId));
        if (mirror) {
            bool reversed = false;
            // The operator is passed as both sides, being its own mirror image.
            forceMirrorCurves(mirror, op, op, reversed);
            fixUpMirror(mirror, op);
            FindMirroredEntities::create()->mirrorTheseTwo(mirror, op, op);
        } else if (on) {
            NurbsCurveOnPlaneOperator::constrain(op->getResultCurve(), on);
        }
        // Comes after the symmetry step, which may move the ends; foreign points are then brought
        // to the final positions.
        restoreP2PConstraints(c, op, info);
    } else {
        // The group needs an active frame before the new operator is created.
        if (group->getActiveFrame().isNull())
            group->newFrame();
        kr::Reference<ConstrainedCurveOperator> op = ConstrainedCurveOperator::create(group, 6);
        if (op.isNull())
            return false;
        op->setPtsAndTans(points, tangents, periodic);
        op->setPeriodic(periodic);
        // Makes the new curve the active one, so that addNewConstraints can find it and later
        // strokes re-sketch it instead of creating another.
        updateActiveCurve(getCurve(op.get()));
    }
    return addNewConstraints();
}

// Puts the foreign points back on the new shape. The curve leads: points tied to an end are moved
// to that end, not the end to them.
void StrokeCurveImpl::restoreP2PConstraints(NurbsCurve* c, ConstrainedCurveOperator* op, const Pnt2PntInfo& info)
{
    epDC::DCGroup* group = m_group.get();
    kr::vector<Point3d*> points;
    getInputPointList(op, points);
    if (!group || points.size() < 2)
        return;
    auto tieTo = [&](Point3d* end, const kr::vector<uint64_t>& ids) {
        for (uint64_t id : ids) {
            auto* p = dynamic_cast<Point3d*>(entityById(id));
            if (!p)
                continue;
            // Moved before the tie is made, so the tie starts out satisfied and does not pull the
            // curve back to the old place.
            p->setPoint(end->evalPoint());
            // The pair may already be held by another tie, and a second one would be redundant.
            if (!CoincidentPointPointOperator::gotTheseConstrained(end, p))
                CoincidentPointPointOperator::create(group, 6)->setPoints(end, p);
        }
    };
    tieTo(points.front(), info.startIds);
    tieTo(points.back(), info.endIds);
    // Inner points of the old and new curve do not match one to one, so a former inner tie becomes
    // a point lying anywhere on the curve. The point is not moved here.
    for (uint64_t id : info.middleIds) {
        auto* p = dynamic_cast<Point3d*>(entityById(id));
        if (p && !CoincidentCurvePointOperator::gotTheseConstrained(p, c))
            CoincidentCurvePointOperator::create(group, 6)->setPointCurve(p, c);
    }
}

// Makes a tie for each usable snap the solver kept. It answers true even with nothing to do, so a
// curve that was rebuilt without ties is still a success.
bool StrokeCurveImpl::addNewConstraints()
{
    epDC::DCGroup* group = m_group.get();
    NurbsCurve* c = getActiveCurve();
    ConstrainedCurveOperator* op = c ? getCurveOperator(c) : nullptr;
    if (!group || !op)
        return true;
    TolvaneCM::RawInferenceMap inferences;
    m_solver->getConstrainedInferences(inferences);
    // A failed rewrite leaves the snaps as they came.
    convertConstraints(inferences, op);
    // The key is the index of the curve point the snap belongs to.
    for (auto& [index, inference] : inferences) {
        Point3d* x = op->getPoint(index);
        auto* snap = dynamic_cast<PointInference*>(inference.get());
        const epKernel::Entity* e = snap ? snap->getReferenceEntity() : nullptr;
        if (!x || !e)
            continue;
        kr::vector<Point3d*> others;
        // Fetched anew for each point, so ties created earlier in this loop are taken into
        // account.
        getOtherP2Ps(x, others);
        if (snap->getType() == PointInference::ePointOnCurve) {
            auto* k = dynamic_cast<NurbsCurve*>(const_cast<epKernel::Entity*>(e));
            if (!k)
                continue;
            // When x already coincides with a defining point of k, it lies on k anyway and another
            // tie would be redundant.
            const bool held = std::any_of(others.begin(), others.end(),
                                          [&](Point3d* q) { return isConstraintPntOf(q, k); });
            if (!held)
                CoincidentCurvePointOperator::create(group, 6)->setPointCurve(x, k);
        } else {
            auto* y = dynamic_cast<Point3d*>(const_cast<epKernel::Entity*>(e));
            // Skips a snap to the point itself and to one it is already tied to, directly through
            // a coincidence tie.
            if (!y || y == x || indexIn(others, y) >= 0)
                continue;
            CoincidentPointPointOperator::create(group, 6)->setPoints(x, y);
        }
    }
    return true;
}

// Looks at the first and last snaps and lets convertConstraint change them into ties to another
// curve's end. False means that a distance to the old curve could not be measured; the map is then
// unchanged.
bool StrokeCurveImpl::convertConstraints(TolvaneCM::RawInferenceMap& inferences, ConstrainedCurveOperator* op)
{
    if (inferences.empty())
        return true;
    kr::vector<Point3d*> points;
    getInputPointList(op, points);
    kr::Reference<TolvaneCM::ConstrainedCurveFitter> fitter = m_solver->getCCFitter();
    kr::Reference<TolvaneCM::ConstrainedCurveInfo> old =
        fitter ? fitter->getOldGeometryInfo() : kr::Reference<TolvaneCM::ConstrainedCurveInfo>();
    auto first = inferences.begin();
    auto last = inferences.end();
    // Stepping back from the end is valid because an empty map has returned above.
    --last;
    // With a single snap, first and last are the same entry and it must not be handled twice.
    const bool both = inferences.size() > 1;
    // Without old geometry there is nothing to compare with, so both snaps count as new.
    if (old.isNull()) {
        if (Point3d* x = op->getPoint(first->first))
            convertConstraint(x, first->second);
        if (both)
            if (Point3d* x = op->getPoint(last->first))
                convertConstraint(x, last->second);
        return true;
    }
    const kr::vector<krLinear::Point>& tess = old->m_curvePnts;
    if (tess.empty())
        return true;
    auto distance2 = [&](const krLinear::Point& p, double& d2) {
        // Measures to the nearest stored vertex, not to the line between vertices, so a point on
        // the old curve can still show a small distance.
        const int k = TolvaneCM::closestVertex(p, tess);
        if (k < 0)
            return false;
        d2 = (tess[k] - p).length2();
        return true;
    };
    double tau = 0.0;
    for (int i = 0; i < op->numPoints(); ++i) {
        Point3d* p = op->getPoint(i);
        double d2 = 0.0;
        if (!p || !distance2(p->evalPoint(), d2))
            return false;
        // Keeps the largest squared distance between the rebuilt curve's points and the old curve,
        // a measure of how far this stroke moved it.
        tau = std::max(tau, d2);
    }
    // The factor is 0.75 squared. If the farthest point moved 0.4, tau is 0.16 * 0.5625 = 0.09, a
    // distance of 0.3: a snap 0.2 away (0.04) is left alone and one 0.35 away (0.1225) is
    // converted. The floor of 1e-8 keeps tau above zero when nothing moved.
    tau = std::max(tau, 1e-8) * 0.5625;
    // Only a snap away from the old curve is new: the old curve's own
    // ends were carried over already.
    auto convertFar = [&](TolvaneCM::RawInferenceMap::iterator it) {
        double d2 = 0.0;
        if (it->second.isNull() || !distance2(it->second->getPoint(), d2) || d2 < tau)
            return;
        if (Point3d* x = op->getPoint(it->first))
            convertConstraint(x, it->second);
    };
    convertFar(first);
    if (both)
        convertFar(last);
    return true;
}

// Turns a snap onto a curve into a snap to that curve's end point when it lies at or near the end.
// x is moved and the inference replaced only on success; on false both stay as they were.
bool StrokeCurveImpl::convertConstraint(Point3d* x, kr::Reference<TolvaneCM::IPointInference>& inference)
{
    auto* snap = dynamic_cast<PointInference*>(inference.get());
    if (!m_enableCstrConversion || !snap || snap->getType() != PointInference::ePointOnCurve)
        return false;
    auto* k = dynamic_cast<NurbsCurve*>(const_cast<epKernel::Entity*>(snap->getReferenceEntity()));
    ConstrainedCurveOperator* kop = k ? getCurveOperator(k) : nullptr;
    kr::vector<Point3d*> kpoints;
    getInputPointList(kop, kpoints);
    TolvaneCM::IViewProjector* vp = TolvaneCM::ContextManager::instance().getViewProjector();
    // No points covers a snap whose entity is no curve and a curve without an operator: the
    // look-ups above pass null along to an empty list.
    if (kpoints.empty() || !vp)
        return false;
    const krLinear::Point q = snap->getPoint();
    const double t = k->project(q);
    // The curve's own parameter range: its ends need not lie at 0 and 1.
    ParametricDomain domain;
    k->getDomain(domain);
    double t0 = 0.0, t1 = 1.0;
    domain.get(t0, t1);
    Point3d* y = nullptr;
    // At or beyond the start or end of the range the choice is clear, and no screen distance is
    // needed.
    if (t <= t0) {
        y = kpoints.front();
    } else if (t >= t1) {
        y = kpoints.back();
    } else {
        krLinear::Point a, b;
        krLinear::Point2 s, sa, sb;
        // Nearness is judged on the screen, so it depends on the view; if one of the points cannot
        // be evaluated or projected, the snap is left on the curve.
        if (!k->evalPoint(t0, a) || !k->evalPoint(t1, b) || !vp->modelToScreen(q, s) || !vp->modelToScreen(a, sa) ||
            !vp->modelToScreen(b, sb))
            return false;
        // Squared pixel distances, so the limit of 900 is 30 pixels. With d0 = 400 and d1 = 2500
        // the start is chosen; with 1600 and 2500 neither is near enough and the snap stays on the
        // curve. If both are equal and within the limit, the end is chosen.
        const double d0 = (s - sa).length2();
        const double d1 = (s - sb).length2();
        if (d1 > d0 && d0 < kEndSnapPixels2)
            y = kpoints.front();
        else if (d1 <= d0 && d1 < kEndSnapPixels2)
            y = kpoints.back();
    }
    if (!y)
        return false;
    // The curve's point is put on the other curve's end now, so the tie made later joins two
    // points that already coincide.
    x->setPoint(y->evalPoint());
    // The new type sends this snap to the point-to-point branch of addNewConstraints, which ties x
    // to y.
    inference = kr::Reference<TolvaneCM::IPointInference>(
        new PointInference(y->evalPoint(), PointInference::ePointToPoint, y));
    return true;
}

}  // namespace epCommonModel
