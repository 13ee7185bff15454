#include "AddIns/CommonModel/Constraints/NetworkQueries.h"

#include <vector>

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstraintLinks.h"
#include "AddIns/CommonModel/Constraints/KCurveOperator.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "Kernel/DataModel/EntityKey.h"
#include "Kernel/DataModel/Group.h"

namespace epCommonModel {

namespace {

// Breadth first over point-point coincidences; `visit` is told of each point
// reached and may end the walk by answering true.
template <class Visit>
bool walkBundle(Point3d* point, kr::unordered_set<Point3d*>& visited, Visit&& visit)
{
    kr::unordered_set<Point3d*> work;
    work.insert(point);
    while (!work.empty()) {
        Point3d* x = *work.begin();
        work.erase(x);
        visited.insert(x);
        if (visit(x))
            return true;
        epDC::DCGroup* g = cmDCGroupOf(x);
        if (!g)
            continue;
        kr::vector<CoincidentPointPointOperator*> ops;
        cmPredecessorOps(x, nullptr, ops);
        for (CoincidentPointPointOperator* op : ops) {
            const epDC::DCEdge* begin = nullptr;
            const epDC::DCEdge* end = nullptr;
            g->getSuccessorIterators(op, begin, end);
            for (const epDC::DCEdge* edge = begin; edge != end; ++edge) {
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
    out.clear();
    if (!point)
        return;
    walkBundle(point, out, [](Point3d*) { return false; });
}

bool Alg::slidesOnCurve(Point3d* point, NurbsCurve*& curve)
{
    // The constrained-curve operator owns no points yet; a point's own curve
    // comes from its KCurve operator.
    KCurveOperator* kop = point ? KCurveOperator::getPointOperator(point) : nullptr;
    NurbsCurve* own = kop ? kop->getFirstNurbs() : nullptr;
    if (!own)
        return false;
    kr::unordered_set<Point3d*> visited;
    NurbsCurve* found = nullptr;
    const bool slides = walkBundle(point, visited, [&](Point3d* x) {
        kr::vector<CoincidentCurvePointOperator*> held;
        CoincidentCurvePointOperator::getConstraintsForEnt(x, held);
        for (CoincidentCurvePointOperator* op : held) {
            NurbsCurve* c = op->getCurve();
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

void Alg::findImmediatelyConnectedKOpers(KCurveOperator* op, int flags, kr::set<KCurveOperator*>& out)
{
    out.clear();
    if (!op)
        return;
    out.insert(op);
    kr::map<int, Point3d*> pins;
    op->getPins(pins);
    for (const auto& pin : pins) {
        kr::unordered_set<Point3d*> bundle;
        getPointBundle(pin.second, bundle);
        for (Point3d* b : bundle)
            if (KCurveOperator* other = KCurveOperator::getPointOperator(b))
                out.insert(other);
        if (flags & 2) {
            kr::vector<CoincidentCurvePointOperator*> held;
            CoincidentCurvePointOperator::getConstraintsForEnt(pin.second, held);
            for (CoincidentCurvePointOperator* c : held)
                if (KCurveOperator* other = KCurveOperator::getCurveOperator(c->getCurve()))
                    out.insert(other);
        }
    }
    if ((flags & 1) && op->getFirstNurbs()) {
        kr::vector<CoincidentCurvePointOperator*> onCurve;
        CoincidentCurvePointOperator::getConstraintsForEnt(op->getFirstNurbs(), onCurve);
        for (CoincidentCurvePointOperator* c : onCurve)
            if (KCurveOperator* other = KCurveOperator::getPointOperator(c->getPoint()))
                out.insert(other);
    }
}

NurbsCurve* FindEntities::findRelatedCurve(Point3d* point)
{
    kr::vector<CoincidentCurvePointOperator*> held;
    CoincidentCurvePointOperator::getConstraintsForEnt(point, held);
    return held.empty() ? nullptr : held[0]->getCurve();
}

KCurveOperator* FindEntities::findKCurveOp(Point3d* point)
{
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
    visited.insert(start);
    expand(start);
    while (!stack.empty()) {
        Point3d* top = stack.back();
        stack.pop_back();
        if (visited.find(top) != visited.end())
            continue;
        visited.insert(top);
        expand(top);
    }
    visited.erase(start);
    for (Point3d* p : visited)
        out.append(kr::Reference<Point3d>(p));
}

int FindEntities::findSmallCurves(epKernel::Group* group, double minLength, kr::vector<epKernel::Entity*>& out)
{
    if (group) {
        kr::vector<epKernel::Entity*> curves;
        group->getAllMembersOfType(NurbsCurve::type(), curves);
        for (epKernel::Entity* e : curves) {
            auto* c = dynamic_cast<NurbsCurve*>(e);
            if (c && c->getCurveLength(1e-7) < minLength)
                out.append(e);
        }
    }
    return static_cast<int>(out.size());
}

int FindEntities::findSmallCurvesRecursive(epKernel::Group* group, double minLength,
                                           kr::vector<epKernel::Entity*>& out)
{
    if (!group)
        return static_cast<int>(out.size());
    findSmallCurves(group, minLength, out);
    kr::vector<epKernel::Entity*> instances;
    group->getAllMembersOfType(*epKernel::Instance::type(), instances);
    for (epKernel::Entity* e : instances)
        if (auto* inst = dynamic_cast<epKernel::Instance*>(e))
            findSmallCurvesRecursive(inst->getGroup(), minLength, out);
    return static_cast<int>(out.size());
}

FindEntities::GraphListIterator::GraphListIterator(epKernel::Entity* entity, bool predecessors) : m_entity(entity)
{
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
    return valid() ? m_group->getEntity(epKernel::EntityKey(m_current->second)) : nullptr;
}

}  // namespace epCommonModel
