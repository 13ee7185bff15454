/*
 * Prepares a curve network for a solver run and swaps the ties of a point while it is dragged
 * along a curve. preprocess walks outward from the primary curves, ring by ring, and writes curve
 * priorities, point classes, junctions and lower curves into the evaluation context. It reads the
 * held curves and the drag point, so setDragAlong has to come before it in a drag. setDragAlong
 * replaces the point's tie to a curve point with a sliding tie and remembers the curve point it
 * left. endDragAlong removes the sliding tie, then either ties the point to a given target or
 * inserts a new curve point at the drop and refits the curve.
 */
#include "AddIns/CommonModel/Constraints/ScaffoldSolveManager.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/ConstraintLinks.h"
#include "AddIns/CommonModel/Constraints/CurveShapeRepair.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/NetworkQueries.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Constraints/ShapeControlManager.h"
#include "AddIns/CommonModel/Constraints/SymmetricSiblings.h"
#include "AddIns/CommonModel/Contexts/CMEvaluationContext.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Kernel/DataModel/EntityKey.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/ConstrainedCurvatureFitter.h"
#include "StrokeFitting/CurveAdapters.h"

namespace epCommonModel {

namespace {

using Classification = CMEvaluationContext::EPointClassification;

epDC::DCGroup* groupOf(const epKernel::Entity* e)
{
    return cmDCGroupOf(e);
}

// The predecessors of e, with whether their role computes e.
std::vector<std::pair<bool, epKernel::Entity*>> predecessors(const epKernel::Entity* e)
{
    // Stays empty when e has no group. Keys that the group does not resolve to an entity are left
    // out, so no caller has to test for null.
    std::vector<std::pair<bool, epKernel::Entity*>> out;
    epDC::DCGroup* g = groupOf(e);
    if (!g)
        return out;
    // Both start as null so that the loop runs zero times if the call sets neither.
    const epDC::DCEdge* begin = nullptr;
    const epDC::DCEdge* end = nullptr;
    g->getPredecessorIterators(e, begin, end);
    for (const epDC::DCEdge* edge = begin; edge != end; ++edge)
        if (epKernel::Entity* p = g->getEntity(epKernel::EntityKey(edge->second)))
            out.emplace_back(edge->first.getCompute(), p);
    return out;
}

// Whether anything but a curve operator that makes the point ties it.
bool hasConstraints(Point3d* q)
{
    // The compute flag is ignored here, unlike in getFloatControl: an operator that merely refers
    // to the point already makes it worth classifying.
    for (const auto& [computes, pred] : predecessors(q))
        if (dynamic_cast<epDC::DCOperator*>(pred) && !dynamic_cast<PointSequenceOperator*>(pred) &&
            !dynamic_cast<KCurveOperator*>(pred))
            return true;
    return false;
}

// Appends without clearing out and skips null points, so a position in out need not be the point's
// index in the operator. Duplicates are kept.
void pointsOf(ConstrainedCurveOperator* op, kr::vector<Point3d*>& out)
{
    if (!op)
        return;
    for (int i = 0; i < op->numPoints(); ++i)
        if (Point3d* p = op->getPoint(i))
            out.append(p);
}

ConstrainedCurveOperator* operatorOf(epDC::DCGroup* group, NurbsCurve* curve)
{
    return curve ? FindEntities::findConstrainedCurveOp(kr::Reference<epDC::DCGroup>(group), curve) : nullptr;
}

// The point itself is inserted whether or not the query returned it. The result is thus never
// empty, and a size above 1 means that the point is tied to another one.
kr::unordered_set<Point3d*> bundleOf(Point3d* p)
{
    kr::unordered_set<Point3d*> bundle;
    Alg::getPointBundle(p, bundle);
    bundle.insert(p);
    return bundle;
}

}  // namespace

// The group carries the context from here until endDragAlong or the destructor takes it off again.
// preprocess goes through m_context, so it does not depend on the group still having it.
ScaffoldSolveManager::ScaffoldSolveManager(epDC::DCGroup* group, CMEvaluationContext* context)
    : m_group(group), m_context(context)
{
    if (m_group)
        m_group->setEvaluationContext(m_context.get());
}

ScaffoldSolveManager::~ScaffoldSolveManager()
{
    if (m_group)
        m_group->setEvaluationContext(nullptr);
}

// Decides for the whole symmetric family at once: if one sibling is held, none may float, since
// moving one side moves the other. A point with only a mirror and a coincident-point tie gives
// true; one more computing operator of another kind on its sibling turns that into false. Null
// gives false.
bool ScaffoldSolveManager::getFloatControl(SymmetricSiblingCache& cache, Point3d* point)
{
    if (!point)
        return false;
    std::vector<epKernel::Entity*> family;
    if (SymmetricSiblings* s = cache.getSymmetricSiblings(point))
        for (auto it = s->begin(); it != s->end(); ++it)
            family.push_back(*it);
    // A point without symmetry is judged alone. Without this fallback the loop would not run and
    // the answer would be true unchecked.
    if (family.empty())
        family.push_back(point);
    for (epKernel::Entity* sibling : family) {
        for (const auto& [computes, pred] : predecessors(sibling)) {
            if (!computes)
                continue;
            // A curve operator that computes the point does not settle the matter by its type;
            // heldByCurve decides whether this particular point is held.
            if (auto* curve = dynamic_cast<ConstrainedCurveOperator*>(pred)) {
                auto* p = dynamic_cast<Point3d*>(sibling);
                if (p && heldByCurve(*curve, p))
                    return false;
                continue;
            }
            // These ties make points move together or within a plane but leave them free to move,
            // so they do not rule out floating.
            if (dynamic_cast<SymmetricOperator*>(pred) || dynamic_cast<PointOnPlaneOperator*>(pred) ||
                dynamic_cast<CoincidentPointPointOperator*>(pred))
                continue;
            if (dynamic_cast<epDC::DCOperator*>(pred))
                return false;
        }
    }
    return true;
}

// Collects all points that have to move with the given ones, going in turn through bundles and
// symmetric siblings until nothing new turns up. Say A is bundled with B, whose sibling is C, and
// C is bundled with D: the first round yields A and B and queues C, the second adds C and D. The
// result includes the starting points.
void ScaffoldSolveManager::getSimPnts(SymmetricSiblingCache& cache, const kr::set<Point3d*>& points,
                                      kr::set<Point3d*>& result)
{
    // result must not be the same set as points, because it is emptied before points is copied.
    result.clear();
    kr::set<Point3d*> met = points;
    kr::set<Point3d*> starts = points;
    while (!starts.empty()) {
        kr::set<Point3d*> next;
        for (Point3d* p : starts) {
            // Bundle members enter result but not met, so a sibling can be queued although its
            // bundle has been expanded already. This test drops it, and since each sibling enters
            // met once, the rounds come to an end.
            if (result.contains(p))
                continue;
            for (Point3d* member : bundleOf(p)) {
                if (!result.contains(member))
                    result.insert(member);
                SymmetricSiblings* s = cache.getSymmetricSiblings(member);
                if (!s)
                    continue;
                for (auto it = s->begin(); it != s->end(); ++it) {
                    auto* sibling = dynamic_cast<Point3d*>(*it);
                    if (sibling && !met.contains(sibling)) {
                        met.insert(sibling);
                        next.insert(sibling);
                    }
                }
            }
        }
        starts = next;
    }
}

// A curve that no constrained-curve operator makes adds nothing. The points are gathered first and
// expanded together, so shared bundles are walked once.
void ScaffoldSolveManager::getHoldPoints(SymmetricSiblingCache& cache, const kr::set<NurbsCurve*>& curves,
                                         kr::set<Point3d*>& result)
{
    kr::set<Point3d*> points;
    for (NurbsCurve* c : curves) {
        kr::vector<Point3d*> own;
        pointsOf(operatorOf(groupOf(c), c), own);
        for (Point3d* p : own)
            if (!points.contains(p))
                points.insert(p);
    }
    getSimPnts(cache, points, result);
}

void ScaffoldSolveManager::preprocess()
{
    if (m_context.isNull())
        return;
    CMEvaluationContext& cm = *m_context;
    // Old entries have to go first: the walk below keeps a priority or class that it finds, so one
    // left from an earlier run would win over the new one.
    cm.getCurvePriority().clear();
    cm.getPointClassification().clear();
    cm.getSimJunctions().clear();
    SymmetricSiblingCache cache(m_group);
    kr::set<Point3d*> hold;
    getHoldPoints(cache, m_hold, hold);
    // Everything that moves with the drag point. These points are left without a class below.
    kr::set<Point3d*> dragged;
    if (m_dragPoint) {
        kr::set<Point3d*> start;
        start.insert(m_dragPoint);
        getSimPnts(cache, start, dragged);
    }
    CMEvaluationContext::PointClassMap& classes = cm.getPointClassification();

    kr::set<NurbsCurve*> frontier = m_primary;
    // Raised at the start of each ring, so the primary curves get priority 0.
    int level = -1;
    kr::unordered_set<NurbsCurve*> visitedCurves;
    kr::unordered_set<Point3d*> visitedPoints;
    while (!frontier.empty()) {
        ++level;
        // Siblings join the ring of their curve so that both sides get the same priority. With
        // primary curve A, its mirror A' and a curve B that meets A, A and A' get 0 and B gets 1.
        kr::set<NurbsCurve*> current = frontier;
        for (NurbsCurve* c : frontier)
            if (SymmetricSiblings* s = cache.getSymmetricSiblings(c))
                for (auto it = s->begin(); it != s->end(); ++it)
                    if (auto* sibling = dynamic_cast<NurbsCurve*>(*it); sibling && !current.contains(sibling))
                        current.insert(sibling);
        frontier.clear();
        auto join = [&](NurbsCurve* r) {
            if (!frontier.contains(r))
                frontier.insert(r);
        };
        for (NurbsCurve* c : current) {
            // Siblings were added without asking whether an earlier ring had handled them, so this
            // has to be tested here.
            if (visitedCurves.count(c))
                continue;
            visitedCurves.insert(c);
            if (cm.getCurvePriority().find(c) == cm.getCurvePriority().end())
                cm.getCurvePriority()[c] = level;
            ConstrainedCurveOperator* op = operatorOf(m_group, c);
            kr::vector<Point3d*> own;
            pointsOf(op, own);
            kr::set<Point3d*> g;
            for (Point3d* q : own)
                if (!g.contains(q))
                    g.insert(q);
            // The curve's own points come first, then the points that are tied onto it. The latter
            // are classified and lead to further curves, but as they are not in g they add no
            // lower curves.
            kr::vector<Point3d*> f = own;
            kr::vector<CoincidentCurvePointOperator*> onCurve;
            CoincidentCurvePointOperator::getConstraintsForEnt(c, onCurve);
            for (CoincidentCurvePointOperator* tie : onCurve)
                if (Point3d* p = tie->getPoint())
                    f.append(p);
            kr::set<NurbsCurve*> lower;
            for (Point3d* p : f) {
                // A bundle is handled as a whole by the first curve that reaches it, which is one
                // of the lowest priority number.
                if (visitedPoints.count(p))
                    continue;
                kr::unordered_set<Point3d*> bundle = bundleOf(p);
                // Points of the bundle that belong to curves of this ring; more than one of them
                // makes a junction that has to be solved together.
                kr::set<Point3d*> o;
                if (g.contains(p))
                    o.insert(p);
                // Curves that meet here but belong to a later ring, the candidates for lower
                // curves.
                kr::set<NurbsCurve*> t;
                const bool classify = !dragged.contains(p);
                bool anyFloat = false;
                for (Point3d* q : bundle) {
                    visitedPoints.insert(q);
                    kr::vector<CoincidentCurvePointOperator*> held;
                    CoincidentCurvePointOperator::getConstraintsForEnt(q, held);
                    // The curve that a bundle member slides on joins the next ring but not t, so
                    // it is not recorded as a lower curve.
                    for (CoincidentCurvePointOperator* tie : held)
                        if (NurbsCurve* r = tie->getCurve(); r && !visitedCurves.count(r) && !current.contains(r))
                            join(r);
                    if (NurbsCurve* r = FindEntities::findConstrainedCurve(q); r && !visitedCurves.count(r)) {
                        if (!current.contains(r)) {
                            join(r);
                            if (!t.contains(r))
                                t.insert(r);
                        } else if (!o.contains(q)) {
                            o.insert(q);
                        }
                    }
                    // A lone point without constraints gets no entry at all. Otherwise a point
                    // floats only if it is neither held with a curve of m_hold nor denied by
                    // getFloatControl.
                    if (classify && (bundle.size() > 1 || hasConstraints(q)) && classes.find(q) == classes.end())
                        classes[q] = (!hold.contains(q) && getFloatControl(cache, q))
                                         ? CMEvaluationContext::eFloatingControl
                                         : CMEvaluationContext::eNotControl;
                    auto found = classes.find(q);
                    if (found != classes.end() && found->second == CMEvaluationContext::eFloatingControl)
                        anyFloat = true;
                }
                // When no member floats, the whole bundle is marked as fixed. With p floating and
                // q held, p stays eFloatingControl and q eNotControl; with both held, both become
                // eJunctionNoFloat. A dragged bundle has no entries and passes through unchanged.
                if (!anyFloat)
                    for (Point3d* q : bundle)
                        if (auto found = classes.find(q); found != classes.end())
                            found->second = CMEvaluationContext::eJunctionNoFloat;
                // Only floating points enter the junction, and it is kept only if at least two do.
                // A single floating point beside held ones has nothing to be solved together with.
                if (o.size() > 1) {
                    Junction j;
                    for (Point3d* q : o)
                        if (auto found = classes.find(q);
                            found != classes.end() && found->second == CMEvaluationContext::eFloatingControl)
                            j.points.insert(q);
                    if (j.points.size() > 1)
                        cm.getSimJunctions().push_back(j);
                }
                // Needs a class for p, so a dragged point, which has none, does not make the
                // curves it meets lower curves.
                if (g.contains(p) && classes.find(p) != classes.end())
                    for (NurbsCurve* r : t)
                        if (!lower.contains(r))
                            lower.insert(r);
            }
            cm.setLowerCurves(c, lower);
        }
    }
}

// The curve joins the held set so that preprocess lets none of its points float, nor those tied or
// mirrored to them: the curve should keep its shape while the point slides. If either argument is
// null, no tie changes.
void ScaffoldSolveManager::setDragAlong(Point3d* point, NurbsCurve* curve)
{
    m_dragPoint = point;
    m_dragCurve = curve;
    if (curve && !m_hold.contains(curve))
        m_hold.insert(curve);
    setupConstraintsForDrag();
}

void ScaffoldSolveManager::endDragAlong(bool restore, Point3d* target)
{
    if (m_group)
        m_group->setEvaluationContext(nullptr);
    // With neither a restore nor a target, the sliding tie stays in place. The drag fields are
    // cleared only afterwards because the restoring code reads them.
    if (restore || target)
        restoreConstraintsAfterDrag(target);
    m_dragCurve = nullptr;
    m_dragPoint = nullptr;
}

// Follows point ties outward and deletes those that end at one of the curve's own points. If D is
// tied to E and E to curve point C, the tie between D and E stays, the one between E and C goes,
// and C becomes the drop target. The visited set stops the recursion on rings of ties.
void ScaffoldSolveManager::dropPointToPoint(Point3d* point, NurbsCurve* curve, kr::unordered_set<Point3d*>& visited)
{
    if (!point || visited.count(point))
        return;
    visited.insert(point);
    kr::vector<Point3d*> own;
    pointsOf(operatorOf(groupOf(curve), curve), own);
    kr::vector<CoincidentPointPointOperator*> ties;
    CoincidentPointPointOperator::getConstraintsForEnt(point, ties);
    for (CoincidentPointPointOperator* tie : ties) {
        Point3d* other = tie->getOtherPoint(point);
        if (!other)
            continue;
        if (std::find(own.begin(), own.end(), other) == own.end()) {
            dropPointToPoint(other, curve, visited);
            continue;
        }
        // Kept alive until it has left the group.
        kr::Reference<CoincidentPointPointOperator> keep(tie);
        // The links in both directions are cut before the operator leaves its group.
        tie->clearAllOutputs(CoincidentPointPointOperator::s_roleCoincidentConstraint);
        tie->clearAllInputs(CoincidentPointPointOperator::s_roleCoincidentConstraint);
        if (epDC::DCGroup* g = groupOf(tie))
            g->removeEntity(tie);
        // If several ties are deleted, the last one found sets the target.
        m_dropTarget = other;
    }
}

// A point that already slides on some curve gets no second tie, even when that curve is a
// different one.
void ScaffoldSolveManager::doPointToCurve(Point3d* point, NurbsCurve* curve)
{
    NurbsCurve* slides = nullptr;
    if (!point || !curve || Alg::slidesOnCurve(point, slides))
        return;
    kr::Reference<CoincidentCurvePointOperator> tie = CoincidentCurvePointOperator::create(groupOf(point), 6);
    if (!tie.isNull())
        tie->setPointCurve(point, curve);
}

// Compares with the whole bundle because the tie may sit on another point that is tied to this
// one.
void ScaffoldSolveManager::dropPointToCurve(Point3d* point, NurbsCurve* curve)
{
    if (!point || !curve)
        return;
    const kr::unordered_set<Point3d*> bundle = bundleOf(point);
    kr::vector<CoincidentCurvePointOperator*> ties;
    CoincidentCurvePointOperator::getConstraintsForEnt(curve, ties);
    for (CoincidentCurvePointOperator* tie : ties) {
        if (!bundle.count(tie->getPoint()))
            continue;
        kr::Reference<CoincidentCurvePointOperator> keep(tie);
        for (const auto* role : {&CoincidentCurvePointOperator::s_roleCoincidentCurveCurve,
                                 &CoincidentCurvePointOperator::s_roleCoincidentCurvePoint}) {
            tie->clearAllOutputs(*role);
            tie->clearAllInputs(*role);
        }
        if (epDC::DCGroup* g = groupOf(tie))
            g->removeEntity(tie);
    }
}

// Returns the point that was actually tied, which may be another member of a's bundle, or null
// when no tie was made.
Point3d* ScaffoldSolveManager::doPointToPoint(Point3d* a, Point3d* b)
{
    if (!a || !b)
        return nullptr;
    const kr::unordered_set<Point3d*> bundle = bundleOf(a);
    // The two are already joined, directly or through other points, so a further tie would add
    // nothing.
    if (bundle.count(b))
        return nullptr;
    // a itself when it qualifies, so that the choice does not depend on the
    // bundle's order.
    Point3d* from = a;
    // Prefers a bundle member that no constrained curve owns. If all of them belong to curves, a
    // is used after all.
    if (FindEntities::findConstrainedCurve(a))
        for (Point3d* q : bundle)
            if (!FindEntities::findConstrainedCurve(q)) {
                from = q;
                break;
            }
    kr::Reference<CoincidentPointPointOperator> tie = CoincidentPointPointOperator::create(groupOf(a), 6);
    if (tie.isNull())
        return nullptr;
    tie->setPoints(from, b);
    return from;
}

void ScaffoldSolveManager::setupConstraintsForDrag()
{
    if (!m_dragPoint || !m_dragCurve)
        return;
    kr::unordered_set<Point3d*> visited;
    // The tie to the curve's own point has to go before the sliding tie is made, or it would hold
    // the dragged point in place.
    dropPointToPoint(m_dragPoint, m_dragCurve, visited);
    doPointToCurve(m_dragPoint, m_dragCurve);
    auto* mirrorPoint = dynamic_cast<Point3d*>(MirrorOperator::getMirroredEnt(m_dragPoint, nullptr));
    auto* mirrorCurve = dynamic_cast<NurbsCurve*>(MirrorOperator::getMirroredEnt(m_dragCurve, nullptr));
    if (mirrorPoint && mirrorCurve) {
        // The drop target stays the dragged side's.
        Point3d* target = m_dropTarget;
        // A fresh set, since points met on the dragged side would otherwise cut the mirrored walk
        // short.
        kr::unordered_set<Point3d*> mirrorVisited;
        dropPointToPoint(mirrorPoint, mirrorCurve, mirrorVisited);
        m_dropTarget = target;
        doPointToCurve(mirrorPoint, mirrorCurve);
    }
}

void ScaffoldSolveManager::restoreConstraintsAfterDrag(Point3d* target)
{
    if (!m_dragPoint || !m_dragCurve)
        return;
    Point3d* drag = m_dragPoint;
    // The sliding ties go first on both sides, so that the new point tie or the refit does not
    // work against them.
    dropPointToCurve(drag, m_dragCurve);
    auto* mirrorPoint = dynamic_cast<Point3d*>(MirrorOperator::getMirroredEnt(drag, nullptr));
    if (auto* mirrorCurve = dynamic_cast<NurbsCurve*>(MirrorOperator::getMirroredEnt(m_dragCurve, nullptr));
        mirrorPoint && mirrorCurve)
        dropPointToCurve(mirrorPoint, mirrorCurve);
    // With a target the drop is a plain point tie, mirrored when both the point and the target
    // have a mirror, and the curve keeps its shape.
    if (target) {
        doPointToPoint(drag, target);
        auto* mirrorTarget = dynamic_cast<Point3d*>(MirrorOperator::getMirroredEnt(target, nullptr));
        if (mirrorPoint && mirrorTarget)
            doPointToPoint(mirrorPoint, mirrorTarget);
        return;
    }
    // Without a remembered curve point nothing was detached at the start of the drag, so there is
    // no gap to refit.
    if (m_dropTarget)
        refitAtDrop(operatorOf(m_group, m_dragCurve), drag);
}

// Moves a curve point to where the drag ended while keeping the old shape. Samples are the
// parameters the fit starts from, pins those it has to keep. With shape controls at 0, 0.4 and 1,
// the target at 0.4 and a drop at 0.7, the samples become 0, 0.7 and 1 and the only pin is 0.7.
void ScaffoldSolveManager::refitAtDrop(ConstrainedCurveOperator* op, Point3d* drag)
{
    NurbsCurve* curve = op ? op->getResultCurve() : nullptr;
    if (!curve || !m_group)
        return;
    const bool self = isSelfSymmetric(op);
    auto* targetMirror =
        self ? dynamic_cast<Point3d*>(MirrorOperator::getMirroredEnt(m_dropTarget, nullptr)) : nullptr;
    // The shape before the new point, which the refit keeps.
    const krNUX::nuxCompactSpline old = curve->getSpline();
    SymmetricSiblingCache siblings(m_group);
    ShapeControlManager shape(m_group, m_context.get(), &siblings, ShapeControlManager::eCurveCheck);
    // The parameters of the points the refit runs through.
    kr::set<double> samples;
    kr::set<double> pins;
    for (int i = 0; i < op->numPoints(); ++i) {
        Point3d* p = op->getPoint(i);
        if (!p)
            continue;
        const bool controls = shape.isShapeControl(p);
        // The point that was left behind, and its mirror on a self-symmetric curve, is not carried
        // over if it shapes the curve. A point that is no shape control stays as sample and pin.
        if ((p == m_dropTarget || (targetMirror && p == targetMirror)) && controls)
            continue;
        const double t = curve->project(p->evalPoint());
        if (!samples.contains(t))
            samples.insert(t);
        if (!controls && !pins.contains(t))
            pins.insert(t);
    }
    // Each drop position is both sample and pin, so the refitted curve passes through the place
    // where the user let go.
    std::vector<krLinear::Point> dropped{drag->evalPoint()};
    auto* dragMirror = self ? dynamic_cast<Point3d*>(MirrorOperator::getMirroredEnt(drag, nullptr)) : nullptr;
    if (dragMirror)
        dropped.push_back(dragMirror->evalPoint());
    for (const krLinear::Point& at : dropped) {
        const double t = curve->project(at);
        if (!samples.contains(t))
            samples.insert(t);
        if (!pins.contains(t))
            pins.insert(t);
    }
    // The tie to the new point is made before the refit so that the repair
    // of the new points carries it over.
    kr::Reference<Point3d> mirrorOut;
    Point3d* added = op->insertPoint(drag->evalPoint(), mirrorOut, -1, true);
    if (added)
        doPointToPoint(drag, added);
    if (added && dragMirror && !mirrorOut.isNull())
        doPointToPoint(dragMirror, mirrorOut.get());

    // Fits the copy taken at the start, because inserting the point has already changed the curve.
    TolvaneCM::NUXSplineCurve shapeCurve(old);
    TolvaneCM::ConstrainedCurvatureFitter fitter(&shapeCurve);
    fitter.setInitSampleParameters(samples);
    fitter.setPins(pins);
    fitter.setTolerance(0.01, true);
    kr::vector<krLinear::Point> fitted;
    bool converged = false;
    // On failure the inserted point and its ties remain, and only the refit is left out.
    if (!fitter.fit(fitted, converged, nullptr) || fitted.size() < 2)
        return;
    // Answers false in every case: the refit always runs.
    (void)areCurvesCloser(old, curve->getSpline(), 0.001);
    setPtsAndTans(op, fitted, kr::vector<krLinear::Vector>());
}

bool ScaffoldSolveManager::setPtsAndTans(ConstrainedCurveOperator* op, const kr::vector<krLinear::Point>& points,
                                         const kr::vector<krLinear::Vector>& tangents)
{
    if (!op)
        return false;
    // Built before the points are replaced, as the ties to repair can only be read from the old
    // ones.
    epCurveConstraintRepair ties(op, true, epCurveConstraintRepair::ePntPntConstraints);
    epDC::DCGroup* g = op->getDCGroup();
    epDC::DCEvaluationContext* context = g ? g->getDCEvaluationContext(nullptr, nullptr) : nullptr;
    // If a caller is already tracking, its collected changes must survive, so tracking is cleared,
    // started and stopped here only when it was off.
    const bool wasTracking = context && context->tracking();
    if (context && !wasTracking) {
        context->clearEvalChanges();
        context->clearTotalChanges();
        context->trackingOn();
    }
    op->setPtsAndTans(points, tangents, op->getPeriodic());
    kr::unordered_set<epKernel::Entity*> changed;
    ties.repair(changed);
    // Symmetry and plane are restored after the ties and before the evaluation, so that the curve
    // is computed from points in their final state.
    epCurveShapeRepair::restoreSymmetryAndPlane(op);
    op->evaluate(context);
    if (context && !wasTracking)
        context->trackingOff();
    return true;
}

// This query and the next two hand over to epCurveShapeRepair, so the manager and the repair code
// cannot disagree about a curve.
bool ScaffoldSolveManager::isSelfSymmetric(ConstrainedCurveOperator* op)
{
    return epCurveShapeRepair::isSelfSymmetric(op);
}

bool ScaffoldSolveManager::isOnPlane(ConstrainedCurveOperator* op)
{
    return epCurveShapeRepair::isOnPlane(op);
}

bool ScaffoldSolveManager::getSymmetryPlane(ConstrainedCurveOperator* op, WorkPlane*& plane)
{
    return epCurveShapeRepair::getSymmetryPlane(op, plane);
}

bool ScaffoldSolveManager::areCurvesCloser(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b,
                                           double tolerance)
{
    (void)epCurveShapeRepair::areCurvesCloser(a, b, tolerance);
    return false;
}

}  // namespace epCommonModel
