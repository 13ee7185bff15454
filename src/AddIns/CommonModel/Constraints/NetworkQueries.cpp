/*
 * Answers questions about a curve network by walking the design-capture graph. Coincidence
 * operators have the points and curves they tie as outputs, so a walk climbs from an entity to its
 * predecessor operators and comes down to their other outputs. Points are gathered first through
 * point-point ties; curves are then reached through the operators that own those points or through
 * curve-point ties. The Alg functions that fill a set clear it first, while findPoints,
 * findRelatedPoints and the searches over a group append to what the caller passes in.
 */
#include "AddIns/CommonModel/Constraints/NetworkQueries.h"

#include <algorithm>
#include <deque>
#include <vector>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/ConstraintLinks.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/ParametricDomain.h"
#include "Base/Linear/Point.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/Group.h"

namespace epCommonModel {

namespace {

// Breadth first over point-point coincidences; `visit` is told of each point
// reached and may end the walk by answering true.
template <class Visit>
bool walkBundle(Point3d* point, kr::unordered_set<Point3d*>& visited, Visit&& visit)
{
    // Pending points wait in a set, so one reached through two operators is queued once. Points
    // come out in the set's own order, so callers must not expect the nearest first.
    kr::unordered_set<Point3d*> work;
    work.insert(point);
    while (!work.empty()) {
        Point3d* x = *work.begin();
        work.erase(x);
        // Marking comes before the visit, so the caller's set holds this point even when the visit
        // ends the walk.
        visited.insert(x);
        if (visit(x))
            return true;
        epDC::DCGroup* g = cmDCGroupOf(x);
        // A point outside a design-capture group still counts as reached, but has no graph to go
        // on from.
        if (!g)
            continue;
        kr::vector<CoincidentPointPointOperator*> ops;
        cmPredecessorOps(x, nullptr, ops);
        for (CoincidentPointPointOperator* op : ops) {
            const epDC::DCEdge* begin = nullptr;
            const epDC::DCEdge* end = nullptr;
            g->getSuccessorIterators(op, begin, end);
            for (const epDC::DCEdge* edge = begin; edge != end; ++edge) {
                // The edge's second member is the key of the entity at its far end. The cast drops
                // successors that are not points, and the visited test ends the walk on rings such
                // as A-B-C-A.
                auto* p = dynamic_cast<Point3d*>(g->getEntity(epKernel::EntityKey(edge->second)));
                if (p && visited.find(p) == visited.end())
                    work.insert(p);
            }
        }
    }
    return false;
}

}  // namespace

void Alg::getPointBundle(Point3d* point, kr::unordered_set<Point3d*>& out)
{
    // Clearing comes before the null test, so a null point gives an empty set and not the previous
    // contents. The walk also needs it, since the output doubles as its visited set and leftovers
    // would block points.
    out.clear();
    if (!point)
        return;
    walkBundle(point, out, [](Point3d*) { return false; });
}

bool Alg::slidesOnCurve(Point3d* point, NurbsCurve*& curve)
{
    // A point's own curve is the result of its constrained-curve operator or, failing that, the
    // first curve of its KCurve operator. With neither there is nothing to compare against, and
    // the answer is false.
    NurbsCurve* own = nullptr;
    if (ConstrainedCurveOperator* cop = point ? ConstrainedCurveOperator::getOperatorForEntity(point) : nullptr) {
        own = cop->getResultCurve();
    } else if (KCurveOperator* kop = point ? KCurveOperator::getPointOperator(point) : nullptr) {
        own = kop->getFirstNurbs();
    }
    if (!own)
        return false;
    kr::unordered_set<Point3d*> visited;
    NurbsCurve* found = nullptr;
    // The walk starts at the point itself, so its own holds are tested as well as those of the
    // points welded to it. It stops at the first curve that qualifies.
    const bool slides = walkBundle(point, visited, [&](Point3d* x) {
        kr::vector<CoincidentCurvePointOperator*> held;
        CoincidentCurvePointOperator::getConstraintsForEnt(x, held);
        for (CoincidentCurvePointOperator* op : held) {
            NurbsCurve* c = op->getCurve();
            // A hold on the point's own curve does not make it slide, so the search carries on
            // past it.
            if (c && c != own) {
                found = c;
                return true;
            }
        }
        return false;
    });
    if (slides)
        curve = found;
    return slides;
}

// Pins welded to pins of other operators count whatever the flags say. Flags 0 gives those alone,
// 1 adds operators whose points lie on this curve, 2 adds operators whose curves hold a pin, and 3
// adds both.
void Alg::findImmediatelyConnectedKOpers(KCurveOperator* op, int flags, kr::set<KCurveOperator*>& out)
{
    out.clear();
    if (!op)
        return;
    // The operator is part of its own result, so a non-null argument gives at least one entry.
    out.insert(op);
    kr::map<int, Point3d*> pins;
    op->getPins(pins);
    for (const auto& pin : pins) {
        kr::unordered_set<Point3d*> bundle;
        getPointBundle(pin.second, bundle);
        for (Point3d* b : bundle)
            if (KCurveOperator* other = KCurveOperator::getPointOperator(b))
                out.insert(other);
        // Only holds on the pin itself are looked at here, not holds on the other points of its
        // bundle.
        if (flags & 2) {
            kr::vector<CoincidentCurvePointOperator*> held;
            CoincidentCurvePointOperator::getConstraintsForEnt(pin.second, held);
            for (CoincidentCurvePointOperator* c : held)
                if (KCurveOperator* other = KCurveOperator::getCurveOperator(c->getCurve()))
                    out.insert(other);
        }
    }
    // Only the operator's first curve is searched for points held on it.
    if ((flags & 1) && op->getFirstNurbs()) {
        kr::vector<CoincidentCurvePointOperator*> onCurve;
        CoincidentCurvePointOperator::getConstraintsForEnt(op->getFirstNurbs(), onCurve);
        for (CoincidentCurvePointOperator* c : onCurve)
            if (KCurveOperator* other = KCurveOperator::getPointOperator(c->getPoint()))
                out.insert(other);
    }
}

namespace {

// The neighbours of a curve: curves that share a point with it through
// point-point coincidences or hold one another's points.
void connectedNeighbours(NurbsCurve* c, kr::set<kr::Reference<NurbsCurve>>& out)
{
    // Result curves and held curves can be null; dropping them here spares each caller the test.
    auto add = [&](NurbsCurve* n) {
        if (n)
            out.insert(kr::Reference<NurbsCurve>(n));
    };
    // This half needs a constrained-curve operator that outputs the curve. A curve without one can
    // still gain neighbours from the points held on it, below.
    if (kr::Reference<ConstrainedCurveOperator> op = FindEntities::findPredecessor(c); !op.isNull()) {
        kr::vector<kr::Reference<Point3d>> points;
        op->getInputPointList(points);
        // findRelatedPoints is transitive, so with P tied to Q and Q to R, the curves of both Q
        // and R become neighbours through P.
        for (const kr::Reference<Point3d>& p : points) {
            kr::vector<kr::Reference<Point3d>> related;
            FindEntities::findRelatedPoints(p, related);
            for (const kr::Reference<Point3d>& r : related)
                if (kr::Reference<ConstrainedCurveOperator> other = FindEntities::findPredecessor(r.get());
                    !other.isNull())
                    add(other->getResultCurve());
            kr::vector<CoincidentCurvePointOperator*> held;
            cmPredecessorOps(p.get(), nullptr, held);
            for (CoincidentCurvePointOperator* h : held)
                add(h->getCurve());
        }
    }
    // The opposite direction: points of other curves that are held on this one. Together with the
    // holds above, a curve-point tie is found from either of its two curves.
    kr::vector<CoincidentCurvePointOperator*> onCurve;
    cmPredecessorOps(c, nullptr, onCurve);
    for (CoincidentCurvePointOperator* h : onCurve)
        if (kr::Reference<ConstrainedCurveOperator> other = FindEntities::findPredecessor(h->getPoint());
            !other.isNull())
            add(other->getResultCurve());
}

}  // namespace

void Alg::findConnectedCurves(const kr::Reference<NurbsCurve>& curve, kr::set<kr::Reference<NurbsCurve>>& out)
{
    kr::set<kr::Reference<NurbsCurve>> visited;
    std::deque<kr::Reference<NurbsCurve>> queue;
    if (!curve.isNull())
        queue.push_back(curve);
    while (!queue.empty()) {
        kr::Reference<NurbsCurve> c = queue.front();
        queue.pop_front();
        // Curves are tested when taken out, not when queued, so a curve may wait several times but
        // is expanded once. Without this test two joined curves would queue each other for ever.
        if (visited.contains(c))
            continue;
        visited.insert(c);
        kr::set<kr::Reference<NurbsCurve>> neighbours;
        connectedNeighbours(c.get(), neighbours);
        for (const kr::Reference<NurbsCurve>& n : neighbours)
            queue.push_back(n);
    }
    // The output is cleared only after the walk, when the starting curve is no longer read, so the
    // argument may be a reference held in that same set. A null curve leaves the set empty.
    out.clear();
    for (const kr::Reference<NurbsCurve>& c : visited)
        out.insert(c);
}

NurbsCurve* FindEntities::findRelatedCurve(Point3d* point)
{
    kr::vector<CoincidentCurvePointOperator*> held;
    CoincidentCurvePointOperator::getConstraintsForEnt(point, held);
    // When several curves hold the point, the first coincidence listed decides.
    return held.empty() ? nullptr : held[0]->getCurve();
}

KCurveOperator* FindEntities::findKCurveOp(Point3d* point)
{
    // An operator that the point feeds wins over one that outputs it. For a null point the
    // iterator is not valid, so the loop is skipped and null is returned.
    for (SuccessorIterator it(point); it.valid(); it.next())
        if (auto* op = dynamic_cast<KCurveOperator*>(it.asEntity()))
            return op;
    // Pins are outputs of their KCurve operator, so a pin's operator is
    // among its predecessors.
    return point ? KCurveOperator::getPointOperator(point) : nullptr;
}

int FindEntities::findKCurve(Point3d* point, kr::vector<NurbsCurve*>& out)
{
    out.clear();
    if (KCurveOperator* op = findKCurveOp(point))
        op->getNurbsCurves(out);
    return static_cast<int>(out.size());
}

ConstrainedCurveOperator* FindEntities::findConstrainedCurveOp(const kr::Reference<epDC::DCGroup>& group,
                                                             NurbsCurve* curve)
{
    if (group.isNull() || !curve)
        return nullptr;
    epDC::DCNodeInfo* node = group->getInfo(curve);
    if (!node)
        return nullptr;
    // Going by role picks the operator that made the curve, not one that merely constrains it. The
    // cast gives null when the entity in that role is of another class.
    return dynamic_cast<ConstrainedCurveOperator*>(
        node->getPredecessorEntityByRole(epDC::Role(PointSequenceOperator::s_roleResult, 0, true)));
}

kr::Reference<ConstrainedCurveOperator> FindEntities::findPredecessor(Point3d* point)
{
    // Only the one operator returned here is tested. Unless it lists the point, the answer is a
    // null reference.
    ConstrainedCurveOperator* op = ConstrainedCurveOperator::getOperatorForEntity(point);
    return kr::Reference<ConstrainedCurveOperator>(op && op->getPointIndex(point) != -1 ? op : nullptr);
}

kr::Reference<ConstrainedCurveOperator> FindEntities::findPredecessor(NurbsCurve* curve)
{
    ConstrainedCurveOperator* op = ConstrainedCurveOperator::getOperatorForEntity(curve);
    return kr::Reference<ConstrainedCurveOperator>(op && curve && op->getResultCurve() == curve ? op : nullptr);
}

NurbsCurve* FindEntities::findConstrainedCurve(Point3d* point)
{
    kr::Reference<ConstrainedCurveOperator> op = findPredecessor(point);
    return op.isNull() ? nullptr : op->getResultCurve();
}

void FindEntities::findPoints(const kr::Reference<epDC::DCGroup>& group, NurbsCurve* curve, kr::vector<Point3d*>& out)
{
    ConstrainedCurveOperator* op = findConstrainedCurveOp(group, curve);
    if (!op)
        return;
    // The loop has no count: it ends at the first index for which getPoint gives null. Points are
    // added after whatever the output already holds.
    for (int i = 0; Point3d* p = op->getPoint(i); ++i)
        out.push_back(p);
}

void FindEntities::findRelatedPoints(const kr::Reference<Point3d>& point, kr::vector<kr::Reference<Point3d>>& out)
{
    Point3d* start = point.get();
    if (!start)
        return;
    kr::unordered_set<Point3d*> visited;
    std::vector<Point3d*> stack;
    auto expand = [&](Point3d* x) {
        kr::vector<CoincidentPointPointOperator*> ops;
        CoincidentPointPointOperator::getConstraintsForEnt(x, ops);
        // A set per expansion keeps a point tied by two operators from being pushed twice by the
        // same neighbour.
        kr::unordered_set<Point3d*> tied;
        for (CoincidentPointPointOperator* op : ops) {
            const int n = op->getNumOutputs(CoincidentPointPointOperator::s_roleCoincidentConstraint);
            for (int j = 0; j < n; ++j) {
                auto* p = dynamic_cast<Point3d*>(
                    op->getOutputEntity(epDC::Role(CoincidentPointPointOperator::s_roleCoincidentConstraint, j, true)));
                if (p && p != x)
                    tied.insert(p);
            }
        }
        for (Point3d* p : tied)
            stack.push_back(p);
    };
    // The start is marked before the walk so that a tie leading back to it is not expanded again;
    // it is taken out at the end. With A tied to B and B to C, a call on A appends B and C in no
    // fixed order.
    visited.insert(start);
    expand(start);
    while (!stack.empty()) {
        Point3d* top = stack.back();
        stack.pop_back();
        // Different neighbours may have pushed the same point, so it is tested again when it comes
        // off the stack.
        if (visited.find(top) != visited.end())
            continue;
        visited.insert(top);
        expand(top);
    }
    visited.erase(start);
    for (Point3d* p : visited)
        out.append(kr::Reference<Point3d>(p));
}

namespace {

// A chord is never longer than the curve between its ends: where the
// chords through a few points of the curve already reach the length, the
// curve is not shorter, and its length need not be integrated span by
// span (seconds for a polyline of a million vertices).
bool chordsReach(const NurbsCurve& c, double length)
{
    ParametricDomain d;
    c.getDomain(d);
    // False means only that the chords proved nothing. The caller then measures the length, so a
    // domain that cannot be sampled costs time but does not change the result.
    if (!d.isBounded() || !(d.max() > d.min()))
        return false;
    constexpr int kChords = 16;
    krLinear::Point from, to;
    if (!c.evalPoint(d.min(), from))
        return false;
    double sum = 0.0;
    for (int i = 1; i <= kChords; ++i) {
        // The last sample takes the domain's end itself, because the computed sum could round to a
        // value just past it.
        const double t = i == kChords ? d.max() : d.min() + (d.max() - d.min()) * i / kChords;
        if (!c.evalPoint(t, to))
            return false;
        sum += krLinear::distance(from, to);
        // Stopping early makes long curves cheap: on an evenly parametrised straight line of
        // length 32 with a minimum of 1, the first chord is 2 and two evaluations settle it.
        if (sum >= length)
            return true;
        from = to;
    }
    return false;
}

}  // namespace

int FindEntities::findSmallCurves(epKernel::Group* group, double minLength, kr::vector<epKernel::Entity*>& out)
{
    if (group) {
        kr::vector<epKernel::Entity*> curves;
        group->getAllMembersOfType(NurbsCurve::type(), curves);
        for (epKernel::Entity* e : curves) {
            auto* c = dynamic_cast<NurbsCurve*>(e);
            // The tests run from cheap to costly, and the length is integrated only if the chords
            // fall short. A curve exactly as long as the minimum is not small.
            if (c && !chordsReach(*c, minLength) && c->getCurveLength(1e-7) < minLength)
                out.append(e);
        }
    }
    return static_cast<int>(out.size());
}

namespace {

// Runs `search` on the group and on every group it instances, recursively.
template <class Search>
int searchInstanced(epKernel::Group* group, kr::vector<epKernel::Entity*>& out, Search&& search)
{
    // A null group ends the recursion and leaves the output alone. No record of searched groups is
    // kept, so a group instanced twice is searched twice and its finds are appended twice;
    // instancing must not form a ring.
    if (!group)
        return static_cast<int>(out.size());
    search(group);
    kr::vector<epKernel::Entity*> instances;
    group->getAllMembersOfType(*epKernel::Instance::type(), instances);
    for (epKernel::Entity* e : instances)
        if (auto* inst = dynamic_cast<epKernel::Instance*>(e))
            searchInstanced(inst->getGroup(), out, search);
    return static_cast<int>(out.size());
}

}  // namespace

int FindEntities::findSmallCurvesRecursive(epKernel::Group* group, double minLength,
                                           kr::vector<epKernel::Entity*>& out)
{
    return searchInstanced(group, out, [&](epKernel::Group* g) { findSmallCurves(g, minLength, out); });
}

int FindEntities::findOutOfBoundCurves(epKernel::Group* group, IntRect rect, kr::vector<epKernel::Entity*>& out)
{
    if (group) {
        kr::vector<epKernel::Entity*> curves;
        group->getAllMembersOfType(NurbsCurve::type(), curves);
        for (epKernel::Entity* e : curves) {
            auto* c = dynamic_cast<NurbsCurve*>(e);
            if (!c)
                continue;
            double lo[3] = {0.0, 0.0, 0.0};
            double hi[3] = {0.0, 0.0, 0.0};
            c->getSpline().getBoundingBox(lo, hi);
            // The casts cut toward zero and the third coordinate is ignored: an x range of -0.5 to
            // 10.9 becomes 0 to 10, a width of 10.
            IntRect box;
            box.setFromCorners(static_cast<int32_t>(lo[0]), static_cast<int32_t>(lo[1]), static_cast<int32_t>(hi[0]),
                               static_cast<int32_t>(hi[1]));
            // An unset rectangle meets nothing, so passing one reports each curve of the group as
            // out of bounds.
            if (!rect.intersect(box))
                out.append(e);
        }
    }
    return static_cast<int>(out.size());
}

int FindEntities::findOutOfBoundCurvesRecursive(epKernel::Group* group, IntRect rect,
                                                kr::vector<epKernel::Entity*>& out)
{
    return searchInstanced(group, out, [&](epKernel::Group* g) { findOutOfBoundCurves(g, rect, out); });
}

void IntRect::setFromCorners(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // Corners may come in either order: (5, 7) and (2, 9) give left 2, top 7, width 3 and height
    // 2. Equal corners give a size of 0, which still counts as set.
    m_left = std::min(x0, x1);
    m_top = std::min(y0, y1);
    m_width = std::max(x0, x1) - m_left;
    m_height = std::max(y0, y1) - m_top;
}

bool IntRect::intersect(const IntRect& other) const
{
    if (!isSet() || !other.isSet())
        return false;
    // The comparisons include equality: a rectangle with left 0 and width 10 meets one with left
    // 10, as 10 <= 10, but not one with left 11.
    return m_left <= other.m_left + other.m_width && other.m_left <= m_left + m_width &&
           m_top <= other.m_top + other.m_height && other.m_top <= m_top + m_height;
}

FindEntities::GraphListIterator::GraphListIterator(epKernel::Entity* entity, bool predecessors) : m_entity(entity)
{
    // Both early returns leave the edge pointers null, so valid() is false and the loops over the
    // iterator do nothing.
    if (!entity)
        return;
    m_group = kr::Reference<epDC::DCGroup>(epDC::DCGroup::getAsDCGroup(entity->getMembership()));
    if (m_group.isNull())
        return;
    if (predecessors)
        m_group->getPredecessorIterators(entity, m_begin, m_end);
    else
        m_group->getSuccessorIterators(entity, m_begin, m_end);
    m_current = m_begin;
}

epKernel::Entity* FindEntities::GraphListIterator::asEntity() const
{
    // Past the end this gives null. next() makes no such check, so test valid() before each step.
    return valid() ? m_group->getEntity(epKernel::EntityKey(m_current->second)) : nullptr;
}

}  // namespace epCommonModel
