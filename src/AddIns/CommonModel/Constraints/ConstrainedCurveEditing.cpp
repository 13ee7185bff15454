// Editing operations of the constrained-curve operator: adding, inserting,
// replacing and reversing points, with mirrored twins kept in step.
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/CurveShapeRepair.h"
#include "AddIns/CommonModel/Constraints/ConstraintLinks.h"
#include "AddIns/CommonModel/Constraints/MirrorBehavior.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/MirroredEntities.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"
#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/Directions.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "AddIns/DesignCapture/Graph/DCGraphSearch.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCOperator.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/Set.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/ExtensionSystem/Application.h"

namespace epCommonModel {

namespace {

epDC::Role role(const krString::ConstantCString& name, int index) { return epDC::Role(name, index, true); }

double planeDistance(const krLinear::Plane& plane, const krLinear::Point& x)
{
    // The distance is signed: positive on the side the normal points to. For a plane through the
    // origin with normal (0, 0, 1), the point (1, 2, 3) gives 3 and (1, 2, -3) gives -3. It is a
    // true length only for a unit normal.
    return krLinear::dot(x - plane.point, krLinear::Vector(plane.normal[0], plane.normal[1], plane.normal[2]));
}

// (index, entity) of every link under the role name.
template <class Begin, class End>
std::vector<std::pair<int, epKernel::Entity*>> linksOf(const ConstrainedCurveOperator& op, Begin begin, End end,
                                                       bool outputs)
{
    // The links are copied out, so callers can clear or rewrite the operator's links while they
    // walk the result. Links without an entity are left out.
    std::vector<std::pair<int, epKernel::Entity*>> out;
    for (auto it = begin; it != end; ++it) {
        epKernel::Entity* e = outputs ? op.getOutputEntity(it->first) : op.getInputEntity(it->first);
        if (e)
            out.push_back(std::make_pair(it->first.getIndex(), e));
    }
    return out;
}

}  // namespace

// ---- points ----

void ConstrainedCurveOperator::_addPoint(Point3d* point, int index)
{
    // Links the point without touching the group's behaviour. Code that has already called
    // setNeededBehavior uses this and not addPoint, because the saved behaviour sits in single
    // members that a nested pair of calls would overwrite.
    if (!point)
        return;
    // The first point of an empty operator is appended; otherwise it is inserted at the requested
    // index.
    if (index == 0 && getNumOutputs(s_rolePoint) == 0)
        pushBackOutput(s_rolePoint, point);
    else
        insertOutput(role(s_rolePoint, index), point);
}

void ConstrainedCurveOperator::addPoint(Point3d* point, int index)
{
    // The behaviour must be in place before the point is linked and reverted straight afterwards,
    // so the two calls belong together.
    setNeededBehavior();
    _addPoint(point, index);
    revertBehavior();
}

int ConstrainedCurveOperator::findInsertIndex(double t)
{
    // Returns the index at which a point at parameter t belongs in the point order, or -1 when
    // there is no curve or t is not strictly inside its domain.
    NurbsCurve* curve = getResultCurve();
    if (!curve)
        return -1;
    ParametricDomain domain;
    curve->getDomain(domain);
    if (!(domain.min() < t && t < domain.max()))
        return -1;
    const int n = numPoints();
    // Point parameters are not stored; each call projects the point onto the curve again. A
    // missing point counts as 0.
    auto param = [&](int i) {
        Point3d* p = getPoint(i);
        return p ? curve->project(p->evalPoint()) : 0.0;
    };
    // The points may run against the curve's parameter, so the direction is read from two
    // neighbours. From four points on, it uses the interior pair 1 and 2 and leaves the end points
    // out. With fewer than two points it stays ascending.
    bool ascending = true;
    if (n >= 4)
        ascending = !(param(2) < param(1));
    else if (n >= 2)
        ascending = !(param(1) < param(0));
    // Finds the first point beyond t in the running direction. Parameters 0, 0.4, 1 with t = 0.6
    // give 2. Parameters 1, 0.4, 0 run downwards, and the same t gives 1, again between the 1 and
    // the 0.4.
    for (int i = 1; i < n; ++i)
        if ((param(i) > t) == ascending)
            return i;
    // No point lies beyond t. A periodic curve appends, which puts the point in the closing
    // segment; an open curve inserts before its last point so that the end stays the end.
    return getPeriodic() ? n : n - 1;
}

Point3d* ConstrainedCurveOperator::insertPoint(const krLinear::Point& position, kr::Reference<Point3d>& mirrorOut,
                                               int index, bool keepShape)
{
    // Inserts a point and, on a curve mirrored onto itself, its twin. An index of -1 means that
    // the place is taken from the curve. The result is null if no insertion index above 0 is
    // found, so nothing can be inserted ahead of the first point.
    transact(1);
    epCurveShapeRepair shape;
    // The shape has to be recorded before the new point is linked, since it is the state that
    // repair works towards.
    if (keepShape)
        shape.mark(this);
    setNeededBehavior();
    krLinear::Point at = position;
    int where = index;
    NurbsCurve* curve = getResultCurve();
    if (where == -1) {
        if (curve) {
            // With a searched index the point is also moved onto the curve. An explicit index
            // keeps the position as given.
            const double t = curve->project(position);
            curve->evalPoint(t, at);
            where = findInsertIndex(t);
        }
    }
    // Where the recorded shape will hold the new point after the repair.
    krLinear::Point onShape = at;
    // Evaluated while the curve is still the old one. It serves as the search key after the
    // repair, when the pointer to the new point may no longer be current.
    if (keepShape && curve && curve->getSpline().getNumCVs() > 0)
        curve->evalPoint(curve->project(at), onShape);
    Point3d* result = nullptr;
    if (where > 0) {
        kr::Reference<Point3d> p = Point3d::create(at, getMembership(), 6);
        _addPoint(p.get(), where);
        result = p.get();
    }
    // Runs before the null return, so the group's behaviour is restored whether or not a point was
    // made.
    revertBehavior();
    if (!result)
        return nullptr;
    epDC::DCGroup* group = getDCGroup();
    kr::Reference<epDC::Behavior> current = group ? group->getBehavior() : kr::Reference<epDC::Behavior>();
    auto* mirrorBehavior = dynamic_cast<MirrorBehavior*>(current.get());
    // processForSymmetry creates the twin itself, so an active mirror behaviour is switched off
    // around it. It is switched on again only if it was active before.
    const bool switchOff = mirrorBehavior && mirrorBehavior->isActive();
    if (switchOff)
        mirrorBehavior->setActive(false);
    processForSymmetry(position, result, mirrorOut, index);
    if (switchOff)
        mirrorBehavior->setActive(true);
    if (!keepShape)
        return result;
    // The repair replaces the points: find the inserted ones again where
    // the recorded shape holds them.
    krLinear::Point mirrored;
    // The twin's place on the curve is also taken before the repair, for the same lookup.
    if (!mirrorOut.isNull() && curve && curve->getSpline().getNumCVs() > 0)
        curve->evalPoint(curve->project(mirrorOut->evalPoint()), mirrored);
    // Both inserted points are pinned before the repair runs, so that it takes them into account.
    shape.addPinPoint(result);
    if (!mirrorOut.isNull())
        shape.addPinPoint(mirrorOut.get());
    // Without a repair the points were not replaced, and the pointers from the insertion are still
    // the right ones.
    if (!shape.repair())
        return result;
    // From here on the points are identified by place, within 1e-6, and not by the earlier
    // pointers. The caller must use the returned point and the updated mirrorOut.
    result = getPoint(onShape, 1e-6);
    if (!mirrorOut.isNull())
        mirrorOut = kr::Reference<Point3d>(getPoint(mirrored, 1e-6));
    return result;
}

void ConstrainedCurveOperator::processForSymmetry(const krLinear::Point& position, Point3d* newPoint,
                                                  kr::Reference<Point3d>& mirrorOut, int index)
{
    // Runs after newPoint has been linked, so numPoints and findInsertIndex already count it.
    // mirrorOut is set only when a twin is made.
    NurbsCurve* curve = getResultCurve();
    if (!newPoint || !curve)
        return;
    if (MirrorOperator* m = MirrorOperator::getMirroredOp(this, nullptr)) {
        WorkPlane* plane = m->getPlane();
        // Twins are made here only for a curve that is its own mirror image. A curve mirrored onto
        // another entity gets none.
        if (!plane || MirrorOperator::getMirroredEnt(this, plane) != this)
            return;
        const krLinear::Plane base = plane->getBasePlane();
        const double dn = planeDistance(base, newPoint->evalPoint());
        // A point this close to the plane would nearly coincide with its own twin, so it is tied
        // to the plane instead.
        if (std::fabs(dn) < 0.1) {
            PointOnPlaneOperator::create(newPoint, plane, getMembership(), 6);
            return;
        }
        const krLinear::Vector N(base.normal[0], base.normal[1], base.normal[2]);
        const double dx = planeDistance(base, position);
        // Reflects the requested position, not the possibly snapped newPoint. For the plane z = 0
        // and a position at z = 3, dx is 3 and the mirror lands at 3 - 6 = -3.
        krLinear::Point mirror = position - (2.0 * dx) * N;
        int mirrorIndex = -1;
        if (index == -1) {
            // The mirrored place is snapped to the curve and indexed by the same search as the
            // original.
            const double t = curve->project(mirror);
            curve->evalPoint(t, mirror);
            mirrorIndex = findInsertIndex(t);
        } else {
            const int n = numPoints();
            // h is the index of the new point counted from the other end, with the new point
            // included in n.
            const int h = n - index - 1;
            if (h > index) {
                // Four points with an insertion at 1 give n = 5 and h = 3. The twin goes in at 4,
                // just before the last point, which matches the new point just after the first.
                mirrorIndex = n - index;
            } else if (h < index) {
                // The opposite case: an insertion at 3 gives h = 1, and the twin goes in at 1.
                // This moves the new point up by one.
                mirrorIndex = h;
            } else {
                // The new point is exactly in the middle, so the index cannot tell which half it
                // belongs to. If it lies on the same side of the offset plane as the first point,
                // the twin follows it, otherwise the twin goes before it. With n = 5 and index 2
                // that means 3 or 2.
                const krLinear::Plane offset(plane->getOffsetPoint(), plane->getNormal());
                Point3d* first = getPoint(0);
                const double side =
                    first ? planeDistance(offset, first->evalPoint()) * planeDistance(offset, position) : 0.0;
                mirrorIndex = side > 0.0 ? n - index : h;
            }
        }
        // Zero and -1 both mean that there is no place for a twin.
        if (mirrorIndex > 0) {
            kr::Reference<Point3d> twin = Point3d::create(mirror, getMembership(), 6);
            _addPoint(twin.get(), mirrorIndex);
            mirrorOut = twin;
            // Coinciding points are not linked as a mirrored pair.
            if (!krLinear::equivalent(twin->evalPoint(), newPoint->evalPoint(), krLinear::epsilonTol))
                FindMirroredEntities::create()->mirrorTheseTwo(plane, newPoint, twin.get());
        }
        return;
    }
    // Reached only for curves without a mirror. If the curve is held on a plane, its new point is
    // held on the same one; when there are several such operators, the first one decides.
    kr::vector<NurbsCurveOnPlaneOperator*> planar;
    if (NurbsCurveOnPlaneOperator::getOperatorsForEntity(curve, planar) > 0 && planar[0]->getPlane())
        PointOnPlaneOperator::create(newPoint, planar[0]->getPlane(), newPoint->getMembership(), 6);
}

// ---- replacing everything ----

void ConstrainedCurveOperator::setPtsAndTans(const kr::vector<krLinear::Point>& points,
                                             const kr::vector<krLinear::Vector>& tangents, bool periodic)
{
    // A plain list assigns tangent i to point i; the overload with explicit indices does the work.
    kr::vector<IndexedVector> pairs;
    for (int i = 0; i < static_cast<int>(tangents.size()); ++i)
        pairs.append(IndexedVector(i, tangents[i]));
    setPtsAndTans(points, pairs, periodic);
}

void ConstrainedCurveOperator::setPtsAndTans(const kr::vector<krLinear::Point>& points,
                                             const kr::vector<IndexedVector>& tangents, bool periodic)
{
    // Replaces all points, tangents and curvatures, but reuses the entities at both ends where
    // they still exist, so that whatever refers to the end points stays attached. Inner entities
    // are removed along with what their other users name as dependent.
    transact(1);
    epKernel::UpdateLock lock;
    setNeededBehavior();
    epDC::DCGroup* group = getDCGroup();
    const int p = numPoints();
    // Ids are kept instead of pointers, because the removals below may destroy an end entity. Each
    // id is looked up again before use, and 0 stands for none.
    auto idOf = [](epKernel::Entity* e) { return e ? e->getId() : uint64_t(0); };
    const uint64_t firstPoint = idOf(getPoint(0));
    const uint64_t lastPoint = p > 0 ? idOf(getPoint(p - 1)) : 0;
    const uint64_t firstTangent = idOf(getTangentForPointIndex(0));
    const uint64_t lastTangent = p > 0 ? idOf(getTangentForPointIndex(p - 1)) : 0;

    kr::set<uint64_t> removal;
    auto collect = [&](const krString::ConstantCString& name, bool outputs, bool keepEnds) {
        const auto links = outputs ? linksOf(*this, getBeginOutputs(name), getEndOutputs(name), true)
                                   : linksOf(*this, getBeginInputs(name), getEndInputs(name), false);
        for (const auto& link : links) {
            // The ends are judged by the old point count p. With five old points, the links at 0
            // and 4 stay and those at 1 to 3 are collected.
            if (keepEnds && (link.first == 0 || link.first == p - 1))
                continue;
            if (!removal.contains(link.second->getId()))
                removal.insert(link.second->getId());
        }
    };
    collect(s_rolePoint, true, true);
    collect(s_roleTangent, true, true);
    // Curvatures belong to the points they were set at; no new ones come.
    collect(s_roleCurvature, true, false);
    collect(names::roleInfo, false, false);

    if (group) {
        // The loop adds to removal, so it walks a copy. Entities that it adds are not asked for
        // their own users.
        std::vector<uint64_t> seeds(removal.begin(), removal.end());
        for (uint64_t id : seeds) {
            epKernel::Entity* e = group->getEntity(epKernel::EntityKey(id));
            if (!e)
                continue;
            kr::vector<epDC::DCOperator*> users;
            epDC::DCOperator::getDCOperatorsForEnt(e, users, true);
            for (epDC::DCOperator* user : users) {
                // This operator uses every seed but must survive, so it is skipped here and its id
                // is kept out of the set below.
                if (user == this)
                    continue;
                kr::set<uint64_t> kill;
                user->getKillListForEntity(e, kill);
                for (uint64_t k : kill)
                    if (k != getId() && !removal.contains(k))
                        removal.insert(k);
            }
        }
        // Looked up one at a time, since removing one entity may already have taken another from
        // the set with it.
        for (uint64_t id : removal)
            if (epKernel::Entity* e = group->getEntity(epKernel::EntityKey(id)))
                group->removeEntity(e);
    }
    // The links of the kept end entities are cleared too. The entities themselves remain in the
    // group, and the loops below link them at their new indices.
    clearAllOutputs(s_rolePoint);
    clearAllOutputs(s_roleTangent);
    clearAllOutputs(s_roleCurvature);
    clearAllInputs(names::roleInfo);

    // Null without a group, for id 0, or for an entity that has been removed. The loops below then
    // create a new entity instead.
    auto find = [&](uint64_t id) -> epKernel::Entity* {
        return (group && id) ? group->getEntity(epKernel::EntityKey(id)) : nullptr;
    };
    const int m = static_cast<int>(points.size());
    for (int i = 0; i < m; ++i) {
        Point3d* reuse = nullptr;
        if (i == 0)
            reuse = dynamic_cast<Point3d*>(find(firstPoint));
        else if (i == m - 1)
            reuse = dynamic_cast<Point3d*>(find(lastPoint));
        if (reuse) {
            // A reused end point is moved to its new place and keeps its identity.
            reuse->setPoint(points[i]);
            pushBackOutput(s_rolePoint, reuse);
        } else {
            pushBackOutput(s_rolePoint, Point3d::create(points[i], getMembership(), 6).get());
        }
    }
    bool usedFirst = false, usedLast = false;
    // Tangents may be given for some points only. The flags allow an old end tangent to be taken
    // over once, and they are set only when the entity was actually found.
    for (const IndexedVector& t : tangents) {
        Direction3d* reuse = nullptr;
        if (t.first == 0 && !usedFirst && (reuse = dynamic_cast<Direction3d*>(find(firstTangent))))
            usedFirst = true;
        else if (t.first == m - 1 && !usedLast && (reuse = dynamic_cast<Direction3d*>(find(lastTangent))))
            usedLast = true;
        if (reuse) {
            reuse->setVector(t.second);
            // The tangent is linked at its point's index; that shared index is what connects the
            // two.
            insertOutput(role(s_roleTangent, t.first), reuse);
        } else {
            insertOutput(role(s_roleTangent, t.first), Direction3d::create(t.second, getMembership(), 6).get());
        }
    }
    if (group) {
        // Old end tangents that nobody took over would stay in the group without a link, so they
        // are removed.
        if (!usedFirst)
            if (epKernel::Entity* e = find(firstTangent))
                group->removeEntity(e);
        // If both ids are equal, the first test has already settled the matter; going on could
        // remove a tangent that is in use again.
        if (!usedLast && lastTangent != firstTangent)
            if (epKernel::Entity* e = find(lastTangent))
                group->removeEntity(e);
    }
    // An operator that had no curve gets one here; an existing result curve is kept.
    if (!getResultCurve()) {
        kr::Reference<NurbsCurve> curve = NurbsCurve::create(getMembership(), 6);
        curve->setUniqueName(krString::IString(u"Curve"));
        setOutput(role(s_roleResult, 0), curve.get());
    }
    // Cached data describes the old points and must not be used with the new ones.
    clearCache();
    m_periodic = periodic;
    revertBehavior();
}

bool ConstrainedCurveOperator::reverse()
{
    // All links are read before any is cleared, and all are cleared before any is set. Swapping in
    // place would overwrite an index whose entity has not been moved yet.
    const int n = numPoints();
    kr::vector<Point3d*> points;
    for (int i = 0; i < n; ++i)
        points.append(getPoint(i));
    const auto tangents = linksOf(*this, getBeginOutputs(s_roleTangent), getEndOutputs(s_roleTangent), true);
    const auto curvatures = linksOf(*this, getBeginOutputs(s_roleCurvature), getEndOutputs(s_roleCurvature), true);
    const auto infos = linksOf(*this, getBeginInputs(names::roleInfo), getEndInputs(names::roleInfo), false);
    clearAllInputs(names::roleInfo);
    clearAllOutputs(s_roleCurvature);
    clearAllOutputs(s_roleTangent);
    clearAllOutputs(s_rolePoint);
    // Index i takes the point from n - 1 - i, so with four points 0 and 3 change places, as do 1
    // and 2. A missing point leaves its index unset.
    for (int i = 0; i < n; ++i)
        if (points[n - 1 - i])
            setOutput(role(s_rolePoint, i), points[n - 1 - i]);
    for (const auto* list : {&tangents, &curvatures}) {
        const krString::ConstantCString& name = list == &tangents ? s_roleTangent : s_roleCurvature;
        for (const auto& link : *list) {
            if (auto* d = dynamic_cast<Direction3d*>(link.second))
                d->setVector(-d->evalVector());
            // The index is mirrored as for the points: with n = 4, a link at 1 moves to 2 and
            // stays with its point.
            setOutput(role(name, n - link.first - 1), link.second);
        }
    }
    for (const auto& link : infos)
        setInput(role(names::roleInfo, n - link.first - 1), link.second);
    // The curve itself is reversed as well, so its parameter direction follows the new point
    // order.
    if (NurbsCurve* curve = getResultCurve())
        curve->reverse();
    return true;
}

// ---- coincidences ----

void ConstrainedCurveOperator::createPointConstraint(int index, Point3d* other)
{
    Point3d* point = getPoint(index);
    // Both operands are checked before the operator is created, so a bad index or a null argument
    // leaves no empty constraint behind.
    if (!point || !other)
        return;
    kr::Reference<CoincidentPointPointOperator> op = CoincidentPointPointOperator::create(getMembership(), 6);
    op->setPoints(other, point);
}

void ConstrainedCurveOperator::createCurveConstraint(int index, NurbsCurve* curve)
{
    Point3d* point = getPoint(index);
    if (!point || !curve)
        return;
    kr::Reference<CoincidentCurvePointOperator> op = CoincidentCurvePointOperator::create(getMembership(), 6);
    op->setPointCurve(point, curve);
}

// ---- behaviours ----

void ConstrainedCurveOperator::setNeededBehavior()
{
    // Prepares the group's mirror behaviour for an edit of this curve and notes in members how
    // revertBehavior can undo it. A curve without a mirror changes nothing.
    if (!MirrorOperator::isMirrored(this, nullptr))
        return;
    epDC::DCGroup* group = getDCGroup();
    MirrorOperator* m = MirrorOperator::getMirroredOp(this, nullptr);
    if (!group || !m)
        return;
    WorkPlane* plane = m->getPlane();
    m_savedBehavior = group->getBehavior();
    const bool self = MirrorOperator::getMirroredEnt(this, plane) == this;
    auto* saved = dynamic_cast<MirrorBehavior*>(m_savedBehavior.get());
    // The group already has a behaviour for this plane. For a curve mirrored onto another entity
    // it must be active; for a curve that is its own image it must not be.
    if (saved && saved->getPlane() == plane) {
        if (!self) {
            if (!saved->isActive()) {
                saved->setActive(true);
                // The saved reference is emptied so that revertBehavior takes the branch that
                // switches the behaviour off again, instead of reinstalling it.
                m_savedBehavior = kr::Reference<epDC::Behavior>();
                m_behaviorActivated = true;
            }
        } else if (!saved->isActive()) {
            m_savedBehavior = kr::Reference<epDC::Behavior>();
        } else {
            // The active behaviour is taken off the group. The saved reference keeps it for
            // revertBehavior to put back.
            group->setBehavior(nullptr);
        }
        return;
    }
    // A curve that is its own image needs no behaviour installed, so whatever else the group has
    // stays, and there is nothing to restore.
    if (self) {
        m_savedBehavior = kr::Reference<epDC::Behavior>();
        return;
    }
    // No behaviour for this plane is set, so one is installed for the duration. An earlier
    // behaviour, if there was one, stays in m_savedBehavior.
    kr::Reference<MirrorBehavior> installed = MirrorBehavior::create(plane);
    m_installedBehavior = kr::Reference<epDC::Behavior>(installed.get());
    group->setBehavior(installed.get());
}

void ConstrainedCurveOperator::revertBehavior()
{
    epDC::DCGroup* group = getDCGroup();
    // The order of the tests matters: a saved behaviour takes precedence, even when a new one was
    // installed over it. Setting the saved one also replaces the installed one.
    if (!m_savedBehavior.isNull()) {
        if (group)
            group->setBehavior(m_savedBehavior.get());
        m_savedBehavior = kr::Reference<epDC::Behavior>();
    } else if (m_behaviorActivated && group && !group->getBehavior().isNull()) {
        group->getBehavior()->setActive(false);
        m_behaviorActivated = false;
    } else if (!m_installedBehavior.isNull() && group) {
        // Reached when a behaviour was installed on a group that had none, so the group goes back
        // to none.
        group->setBehavior(nullptr);
    }
    m_installedBehavior = kr::Reference<epDC::Behavior>();
}

// ---- dumps ----

void ConstrainedCurveOperator::debugDump() const
{
    // Prints the points with their coincidences, then looks from the result curve at the points
    // constrained to it. Missing operators and operands are reported in the text and do not stop
    // the dump.
    const int n = numPoints();
    std::printf("ConstrainedCurveOperator (eid = %llu) periodic = %d numPoints %d\n",
                static_cast<unsigned long long>(getId()), m_periodic ? 1 : 0, n);
    for (int i = 0; i < n; ++i) {
        Point3d* p = getPoint(i);
        if (!p)
            continue;
        const krLinear::Point& x = p->evalPoint();
        std::printf("  point %d  id %llu [ %g %g %g ]\n", i, static_cast<unsigned long long>(p->getId()), x[0], x[1],
                    x[2]);
        kr::vector<CoincidentPointPointOperator*> pp;
        CoincidentPointPointOperator::getConstraintsForEnt(p, pp);
        if (!pp.empty()) {
            std::printf("        constrained to:");
            for (CoincidentPointPointOperator* op : pp) {
                if (!op) {
                    std::printf("bad poin to point constraint pointer \n");
                    continue;
                }
                // Null when no operand other than p is linked.
                epKernel::Entity* other = op->getOtherPoint(p);
                if (!other)
                    std::printf("bad pont pointer \n");
                else
                    std::printf("%llu ", static_cast<unsigned long long>(other->getId()));
            }
            std::printf("\n");
        }
        kr::vector<CoincidentCurvePointOperator*> cp;
        // Passes null in place of a role name, where getConstraintsForEnt passes the point's role.
        cmPredecessorOps(p, nullptr, cp);
        if (!cp.empty()) {
            std::printf("     constrained to curve:");
            for (CoincidentCurvePointOperator* op : cp) {
                if (!op) {
                    std::printf("bad curve to point constraint pointer\n");
                    continue;
                }
                epKernel::Entity* curve = op->getCurve();
                if (!curve)
                    std::printf("bad curve pointer \n");
                else
                    std::printf("%llu ", static_cast<unsigned long long>(curve->getId()));
            }
            std::printf("\n");
        }
    }
    if (NurbsCurve* curve = getResultCurve()) {
        kr::vector<CoincidentCurvePointOperator*> held;
        cmPredecessorOps(curve, nullptr, held);
        if (!held.empty()) {
            std::printf("  curve %llu holds these constrained points :", static_cast<unsigned long long>(curve->getId()));
            for (CoincidentCurvePointOperator* op : held) {
                if (!op) {
                    std::printf("bad curve to point constraint pointer\n");
                    continue;
                }
                epKernel::Entity* point = op->getPoint();
                if (!point)
                    std::printf("bad point pointer \n");
                else
                    std::printf("%llu ", static_cast<unsigned long long>(point->getId()));
            }
            std::printf("\n");
        }
    }
    // Flushed so that the text is out even if the program stops soon afterwards.
    std::fflush(stdout);
}

void ConstrainedCurveOperator::printCachedCBS()
{
    std::printf("dumping cached data----\n");
    // Prints positions and tangents as the kept computation holds them, not as the point entities
    // do. Comparing this with debugDump shows whether the two differ. Without a computation only
    // the heading appears.
    if (const ConstrainedCurveCompute* c = getComputation()) {
        const int n = numPoints();
        for (int i = 0; i < n; ++i) {
            krLinear::Point x;
            if (c->getPosition(i, x))
                std::printf("   point %d %f %f %f \n", i, x[0], x[1], x[2]);
            krLinear::Vector t;
            if (c->getTangent(i, t))
                std::printf("   tan   %d %f %f %f \n", i, t[0], t[1], t[2]);
        }
    }
    std::fflush(stdout);
}

}  // namespace epCommonModel
