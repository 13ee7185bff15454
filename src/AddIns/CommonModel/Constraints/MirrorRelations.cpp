// Turning mirror pairs into mirror operators and removing them again.
#include <vector>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/ConstraintLinks.h"
#include "AddIns/CommonModel/Constraints/ForcedSymmetry.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/MirroredEntities.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Constraints/SymmetryPlane.h"
#include "AddIns/CommonModel/Constraints/TJunctionRepair.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/UnorderedSet.h"
#include "Kernel/DataModel/EntityKey.h"

namespace epCommonModel {

namespace {

// Creates the hold only when the point has none for this plane, so repeated calls do not stack
// operators. The new identifier goes into `made`, which lets a failed pairing find the operator
// again and delete it. A null point is skipped.
void holdOnPlane(Point3d* p, WorkPlane* plane, kr::vector<uint64_t>& made)
{
    if (p && !PointOnPlaneOperator::getOperatorForEntity(p, plane))
        made.append(PointOnPlaneOperator::create(p, plane, plane->getMembership(), 6)->getId());
}

// The result is meant for points multiplied from the left, as in `p * M`.
krLinear::AffineMatrix mirrorMatrix(const krLinear::ParamPlane& pp)
{
    krLinear::AffineMatrix m;
    m.identity();
    m.mirror(krLinear::Plane(pp.origin, pp.normal));
    return m;
}

void evaluateGroupOf(epKernel::Entity* e)
{
    if (epDC::DCGroup* g = cmDCGroupOf(e))
        g->evaluate(g->getDCEvaluationContext(nullptr, nullptr));
}

}  // namespace

bool FindMirroredEntities::mirroredAlready(WorkPlane* plane, const epKernel::Entity* a, const epKernel::Entity* b)
{
    return MirrorOperator::getMirroredEnt(a, plane) == b;
}

epKernel::Group* FindMirroredEntities::groupOf(WorkPlane* plane) { return plane->getMembership(); }

// The entry for a single pair. The evaluation also runs when the pairing failed, because the
// second curve may already have been reversed by then.
bool FindMirroredEntities::mirrorTheseTwo(WorkPlane* plane, epKernel::Entity* a, epKernel::Entity* b)
{
    if (!plane)
        return false;
    const bool ok = mirrorTheseTwoImpl(plane, a, b);
    evaluateAfterReversal(plane);
    return ok;
}

// Returns how many pairs hold afterwards, which includes pairs that were mirrored before the call.
// The group is evaluated once behind the whole batch, not per pair.
int FindMirroredEntities::mirrorTheseEnts(WorkPlane* plane, MirrorList::const_iterator begin,
                                          MirrorList::const_iterator end)
{
    if (!plane)
        return 0;
    epKernel::Group* g = plane->getMembership();
    if (!g)
        return 0;
    // Entities are fetched by identifier on every step: an earlier pair may
    // have deleted or replaced them.
    int made = 0;
    for (auto it = begin; it != end; ++it) {
        epKernel::Entity* a = g->getEntity(epKernel::EntityKey(it->first));
        epKernel::Entity* b = g->getEntity(epKernel::EntityKey(it->second));
        if (mirrorTheseTwoImpl(plane, a, b))
            ++made;
    }
    evaluateAfterReversal(plane);
    return made;
}

// Needed only after a reversal: `reverseConstrainedCurve` fills `m_reversed`, and without entries
// there the group is left alone.
void FindMirroredEntities::evaluateAfterReversal(WorkPlane* plane)
{
    if (m_reversed.empty())
        return;
    if (auto* g = dynamic_cast<epDC::DCGroup*>(plane->getMembership()))
        g->evaluate(g->getEvaluationContext(nullptr, nullptr));
}

// Picks the handler by the type of `a` and casts `b` to that same type, so a pair of different
// kinds reaches the handler with a null `b` and is refused there.
bool FindMirroredEntities::mirrorTheseTwoImpl(WorkPlane* plane, epKernel::Entity* a, epKernel::Entity* b)
{
    if (!plane)
        return false;
    // This test also ends the recursion. A curve pairs its operators and an operator pair pairs
    // its result curves, so the second visit must find the relation already in place.
    if (MirrorOperator::getMirroredEnt(a, plane) == b)
        return true;
    if (!a)
        return false;
    if (auto* c = dynamic_cast<NurbsCurve*>(a))
        return mirrorNurbsCurve(plane, c, dynamic_cast<NurbsCurve*>(b));
    if (auto* p = dynamic_cast<Point3d*>(a))
        return mirrorPoint3d(plane, p, dynamic_cast<Point3d*>(b));
    if (auto* op = dynamic_cast<ConstrainedCurveOperator*>(a))
        return mirrorConstrainedCurveOp(plane, op, dynamic_cast<ConstrainedCurveOperator*>(b));
    return false;
}

bool FindMirroredEntities::mirrorPoint3d(WorkPlane* plane, Point3d* a, Point3d* b)
{
    if (!a || !b)
        return false;
    return makeMirror<MirrorPointPlaneOperator>(plane, a, b);
}

bool FindMirroredEntities::mirrorNurbsCurve(WorkPlane* plane, NurbsCurve* a, NurbsCurve* b)
{
    if (!a || !b)
        return false;
    if (MirrorOperator::getMirroredEnt(a, plane) == b)
        return true;
    // The curve relation is made before the operators are paired, because pairing them comes back
    // to these same two curves.
    makeMirror<MirrorNurbsCurvePlaneOperator>(plane, a, b);
    ConstrainedCurveOperator* ca = ConstrainedCurveOperator::getOperatorForEntity(a);
    ConstrainedCurveOperator* cb = ConstrainedCurveOperator::getOperatorForEntity(b);
    // Curves without constraining operators have no points to pair, so the curve relation alone is
    // enough.
    if (!ca && !cb)
        return true;
    return mirrorTheseTwoImpl(plane, ca, cb);
}

bool FindMirroredEntities::reverseConstrainedCurve(ConstrainedCurveOperator* op)
{
    if (!op || !op->reverse())
        return false;
    if (NurbsCurve* c = op->getResultCurve())
        m_reversed.append(c);
    return true;
}

// `mark` is the length of `m_made` on entry, and the rollback touches only what lies behind it.
// With 5 identifiers on entry and 3 added by this pair, entries 5 to 7 are deleted and the earlier
// pairs of a batch survive.
bool FindMirroredEntities::mirrorConstrainedCurveOp(WorkPlane* plane, ConstrainedCurveOperator* a,
                                                    ConstrainedCurveOperator* b)
{
    if (!a || !b)
        return false;
    if (MirrorOperator::getMirroredEnt(a, plane) == b)
        return true;
    // A failure takes back the operators this pair made: no half-made
    // mirror stays in the group.
    const int mark = m_made.size();
    if (pairConstrainedCurves(plane, a, b))
        return true;
    kr::vector<epKernel::Entity*> doomed;
    // Looking the operators up by identifier skips those that have left the group in the meantime.
    if (epKernel::Group* g = plane->getMembership())
        for (int i = mark; i < m_made.size(); ++i)
            if (epKernel::Entity* e = g->getEntity(epKernel::EntityKey(m_made[i])))
                doomed.append(e);
    if (!doomed.empty())
        epDC::DCGroup::deepEntityDelete(doomed.data(), doomed.data() + doomed.size());
    m_made.resize(mark);
    return false;
}

// Handles three cases: two different curves are paired index by index, a closed curve is paired
// with itself around the plane, and an open curve is paired with itself from its ends inwards. It
// stops at the first pair that fails and leaves the cleanup to `mirrorConstrainedCurveOp`.
bool FindMirroredEntities::pairConstrainedCurves(WorkPlane* plane, ConstrainedCurveOperator* a,
                                                 ConstrainedCurveOperator* b)
{
    krLinear::ParamPlane P;
    getParamPlaneFromWorkPlane(plane, P);
    bool reversed = false;
    // Points are paired by index below, so `b` has to run in the same sense as `a` first.
    // `endpointsAreMirrored` must come first in the condition because it sets `reversed`. An open
    // curve that mirrors onto itself also reports `reversed`, and `a != b` keeps it from being
    // turned round.
    if (endpointsAreMirrored(P, a, b, reversed) && reversed && a != b && curvesAreMirrored(P, a, b, true))
        reverseConstrainedCurve(b);
    // Made before the points and result curves, so that the recursion through them finds this pair
    // and stops.
    makeMirror<MirrorConstrainedCurvePlaneOperator>(plane, a, b, true);
    const int na = a->numPoints();
    const int nb = b->numPoints();
    if (a != b) {
        // With different point counts there is no pairing by index, so the curves are forced to
        // match first. Later tests read `b->numPoints()` afresh, since `nb` dates from before the
        // forcing.
        if (nb != na) {
            bool flag = false;
            forceMirrorCurves(plane, a, b, flag);
        }
        // Two closed curves can match in shape and still start at different points. Only the first
        // and last points are compared; if either is off, the points of `b` are put into the order
        // of `a`.
        if (a->getPeriodic() && b->numPoints() == na && na > 0) {
            const krLinear::AffineMatrix M = mirrorMatrix(P);
            const bool sameOrder =
                krLinear::equivalent(a->getPoint(0)->evalPoint() * M, b->getPoint(0)->evalPoint(), 0.001) &&
                krLinear::equivalent(a->getPoint(na - 1)->evalPoint() * M, b->getPoint(na - 1)->evalPoint(), 0.001);
            if (!sameOrder) {
                // The points are collected before the outputs are cleared, as they are reached
                // through the operator.
                std::vector<Point3d*> pool;
                for (int i = 0; i < na; ++i)
                    pool.push_back(b->getPoint(i));
                // Takes the nearest remaining point of `b` for each mirrored point of `a`, and
                // removes it from the pool so it is used once. If the mirrored points 0 to 3 of
                // `a` fall on points 2, 3, 0, 1 of `b`, `order` becomes b2, b3, b0, b1.
                std::vector<Point3d*> order;
                for (int i = 0; i < na; ++i) {
                    const krLinear::Point target = a->getPoint(i)->evalPoint() * M;
                    // `pool.size()` stands for "nothing found yet", and it is still there after
                    // the search if the pool holds no usable point.
                    size_t best = pool.size();
                    double bestD = 0.0;
                    for (size_t j = 0; j < pool.size(); ++j) {
                        if (!pool[j])
                            continue;
                        const double d = (pool[j]->evalPoint() - target).length2();
                        if (best == pool.size() || d < bestD) {
                            best = j;
                            bestD = d;
                        }
                    }
                    if (best == pool.size())
                        break;
                    order.push_back(pool[best]);
                    pool.erase(pool.begin() + static_cast<std::ptrdiff_t>(best));
                }
                // Tangents are cleared together with the points because their indices refer to the
                // old order. Only the points are set again here, and the evaluation then brings
                // the curve in line with them.
                b->clearAllOutputs(ConstrainedCurveOperator::s_rolePoint);
                b->clearAllOutputs(ConstrainedCurveOperator::s_roleTangent);
                for (size_t i = 0; i < order.size(); ++i)
                    b->setOutput(epDC::Role(ConstrainedCurveOperator::s_rolePoint, static_cast<int>(i), true),
                                 order[i]);
                evaluateGroupOf(b);
            }
        }
        // The smaller count keeps the index valid on both curves should their counts still differ.
        const int n = a->numPoints() < b->numPoints() ? a->numPoints() : b->numPoints();
        for (int i = 0; i < n; ++i)
            if (!mirrorTheseTwoImpl(plane, a->getPoint(i), b->getPoint(i)))
                return false;
    } else if (a->getPeriodic()) {
        if (selfSymPeriodicNeedsForcing(P, b)) {
            // Forcing needs two crossings with points between them; refused
            // before the curve's relations are dropped.
            if (b->numPoints() < 4)
                return false;
            // Forcing starts from a curve without mirror relations. This also removes the one made
            // above, which is why it is made again after the forcing succeeds.
            dropMirrorOnThis(plane, b);
            if (!forceMirrorPeriodic(plane, b))
                return false;
            makeMirror<MirrorConstrainedCurvePlaneOperator>(plane, a, b, true);
        }
        const int n = a->numPoints();
        const int h = n / 2;
        // A point on the plane serves as the pivot for the pairing; a negative index means the
        // plane passes between points.
        const int k = getOnPlanePointIndex(a, plane, 0.001);
        if (k < 0) {
            int pos = 0, neg = 0;
            // Without a pivot the points can pair up only if both sides of the plane hold the same
            // number.
            figureOutPointCount(P, a, pos, neg);
            if (pos != neg)
                return false;
            // Pairs outwards from a crossing that lies just before `kc`. With n = 6 and kc = 1 the
            // pairs are 1-0, 2-5 and 3-4.
            const int kc = getPointIdxClose2Workplane(a, P, 0.001);
            for (int q = kc; q < kc + h; ++q)
                if (!mirrorTheseTwoImpl(plane, a->getPoint(q % n), a->getPoint((kc + n - 1 - (q - kc)) % n)))
                    return false;
        } else {
            holdOnPlane(a->getPoint(k), plane, m_made);
            // Walks half the loop from the pivot, with `e` the same number of steps the other way.
            // For n = 6 and k = 2 the pairs are 3-1 and 4-0, and j = 5 meets itself, so point 5 is
            // held on the plane. An odd count has no such second point: n = 5 and k = 0 give 1-4
            // and 2-3.
            for (int j = k + 1; j <= k + h; ++j) {
                const int d = j % n;
                const int e = k == 0 ? n - j : (2 * k + n - j) % n;
                if (e != d) {
                    if (!mirrorTheseTwoImpl(plane, a->getPoint(d), a->getPoint(e)))
                        return false;
                } else {
                    holdOnPlane(a->getPoint(d), plane, m_made);
                }
            }
        }
    } else {
        const int n = a->numPoints();
        int i = 0;
        // For n = 5 this pairs 0-4 and 1-3 and leaves i = 2, the middle point, which is held on
        // the plane. For n = 4 it pairs 0-3 and 1-2 and no middle remains.
        for (; i < n - 1 - i; ++i)
            if (!mirrorTheseTwoImpl(plane, a->getPoint(i), a->getPoint(n - 1 - i)))
                return false;
        if (i == n - 1 - i)
            holdOnPlane(a->getPoint(i), plane, m_made);
    }
    // Returns at once when the call came in through `mirrorNurbsCurve`, which has already related
    // these curves.
    if (!mirrorTheseTwoImpl(plane, a->getResultCurve(), b->getResultCurve()))
        return false;
    kr::unordered_set<epKernel::Entity*> touched;
    touched.insert(a);
    if (!touched.contains(b))
        touched.insert(b);
    tJunctionRepair(plane, 0.2).repairJunctions(touched);
    return true;
}

// Works outwards from one entity: a point or curve leads to its constraining operator, and the
// operator leads to its points and result curve. It ends because a mirror is removed before the
// recursion and an entity without one returns early. Null or unmirrored entities count as success.
bool FindMirroredEntities::dropMirrorOnThis(WorkPlane* plane, epKernel::Entity* e)
{
    if (!e)
        return true;
    auto* point = dynamic_cast<Point3d*>(e);
    if (point) {
        // Done before the search for a mirror, because a point held on the plane may have this
        // operator and no mirror.
        if (PointOnPlaneOperator* pop = PointOnPlaneOperator::getOperatorForEntity(point, plane)) {
            pop->clearAllOutputs(PointOnPlaneOperator::s_rolePOPPlane);
            pop->clearAllOutputs(PointOnPlaneOperator::s_rolePOPPoint);
            if (epKernel::Group* g = pop->getMembership())
                g->removeEntity(pop);
        }
    }
    if (MirrorOperator* m = MirrorOperator::getMirroredOp(e, plane)) {
        // The reference keeps the operator alive while its links are cut and it leaves its group.
        kr::Reference<MirrorOperator> hold(m);
        // Both sides are read before the links are cleared, since they are needed afterwards for
        // the junction repair.
        auto* first = dynamic_cast<ConstrainedCurveOperator*>(m->getFirstSide());
        auto* other = dynamic_cast<ConstrainedCurveOperator*>(m->getOtherSide());
        kr::unordered_set<epKernel::Entity*> touched;
        if (first && other) {
            touched.insert(first);
            if (!touched.contains(other))
                touched.insert(other);
        }
        m->clearAllOutputs(SymmetricOperator::s_roleSymmetricSibling);
        m->clearAllOutputs(MirrorOperator::s_roleSymmetryPlane);
        m->clearAllInputs(SymmetricOperator::s_roleSymmetricSibling);
        m->clearAllInputs(MirrorOperator::s_roleSymmetryPlane);
        if (epKernel::Group* g = m->getMembership())
            g->removeEntity(m);
        if (!touched.empty())
            tJunctionRepair(plane, 0.2).repairJunctions(touched);
    } else {
        return true;
    }
    if (point || dynamic_cast<NurbsCurve*>(e)) {
        if (ConstrainedCurveOperator* op = ConstrainedCurveOperator::getOperatorForEntity(e))
            return dropMirrorOnThis(plane, op);
        return true;
    }
    if (auto* op = dynamic_cast<ConstrainedCurveOperator*>(e)) {
        const int n = op->numPoints();
        for (int i = 0; i < n; ++i)
            if (!dropMirrorOnThis(plane, op->getPoint(i)))
                return false;
        return dropMirrorOnThis(plane, op->getResultCurve());
    }
    return true;
}

// The count includes null entries and entities that had no mirror, as `dropMirrorOnThis` reports
// success for them.
int FindMirroredEntities::dropMirrorOnThese(WorkPlane* plane, epKernel::Entity* const* first,
                                            epKernel::Entity* const* last)
{
    if (!plane)
        return 0;
    int dropped = 0;
    for (auto it = first; it != last; ++it)
        if (dropMirrorOnThis(plane, *it))
            ++dropped;
    return dropped;
}

// All or nothing at the start: one identifier that is not in the group makes the call return 0
// before a relation is touched.
int FindMirroredEntities::dropMirrorOnThese(WorkPlane* plane, MirrorList::const_iterator begin,
                                            MirrorList::const_iterator end)
{
    if (!plane)
        return 0;
    epKernel::Group* g = plane->getMembership();
    if (!g)
        return 0;
    kr::vector<uint64_t> ids;
    for (auto it = begin; it != end; ++it) {
        if (!g->getEntity(epKernel::EntityKey(it->first)) || !g->getEntity(epKernel::EntityKey(it->second)))
            return 0;
        ids.append(it->first);
        ids.append(it->second);
    }
    // By identifier: dropping one relation can delete the next entity.
    int dropped = 0;
    for (uint64_t id : ids)
        if (dropMirrorOnThis(plane, g->getEntity(epKernel::EntityKey(id))))
            ++dropped;
    // Both members of a pair are counted, so 3 pairs give 6 successes and a result of 3. A member
    // deleted along the way still counts, because null is a success.
    return dropped / 2;
}

}  // namespace epCommonModel
