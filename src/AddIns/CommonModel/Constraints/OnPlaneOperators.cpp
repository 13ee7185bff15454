/*
 * Holds points, vectors, curves and constrained curves on a work plane, and grounds single
 * objects. Each operator keeps its entity, and its plane if it has one, as graph outputs under
 * role names and not in fields, so an operator is found by searching the predecessors of its
 * entity. Setters and getters must therefore agree on the role. For a whole curve, constrain adds
 * operators for the curve, its constrained-curve operator, its points and their tangent and
 * curvature vectors, and dropConstraint takes them away; both finish by repairing the T-junctions
 * around the curve.
 */
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/ConstraintLinks.h"
#include "AddIns/CommonModel/Constraints/TJunctionRepair.h"
#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Surfaces.h"
#include "Base/Utility/UnorderedSet.h"

namespace epCommonModel {

const krString::ConstantCString& PointOnPlaneOperator::s_rolePOPPoint = names::rolePOPPoint;
const krString::ConstantCString& PointOnPlaneOperator::s_rolePOPPlane = names::rolePOPPlane;
const krString::ConstantCString& VectorOnPlaneOperator::s_roleVOPVector = names::roleVOPVector;
const krString::ConstantCString& VectorOnPlaneOperator::s_roleVOPPlane = names::roleVOPPlane;
const krString::ConstantCString& NurbsCurveOnPlaneOperator::s_roleNOPCurve = names::roleNOPCurve;
const krString::ConstantCString& NurbsCurveOnPlaneOperator::s_roleNOPPlane = names::roleNOPPlane;
const krString::ConstantCString& ConstrainedCurveOnPlaneOperator::s_roleCOPConsCurve = names::roleCOPConsCurve;
const krString::ConstantCString& ConstrainedCurveOnPlaneOperator::s_roleCOPPlane = names::roleCOPPlane;
const krString::ConstantCString& GroundOperator::s_roleGroundedObject = names::roleGroundedObject;

namespace {

// The first operator of class Op among the entity's predecessors whose plane
// is `plane` by identity; a null plane matches only an operator without one.
template <class Op, class E>
Op* operatorFor(const E* e, const WorkPlane* plane)
{
    // An entity outside a design-capture group has no operators to look through, so the answer is
    // null.
    if (!cmDCGroupOf(e))
        return nullptr;
    kr::vector<Op*> ops;
    cmPredecessorOps(e, nullptr, ops);
    for (Op* op : ops)
        if (op->getPlane() == plane)
            return op;
    return nullptr;
}

template <class Op, class E>
int operatorsFor(const E* e, kr::vector<Op*>& out)
{
    // No plane is compared here: the list and the count cover operators of this class for whatever
    // plane.
    cmPredecessorOps(e, nullptr, out);
    return static_cast<int>(out.size());
}

// The entity's setter comes in as a member pointer because its name differs from class to class,
// while setPlane is common to them.
template <class Op, class E, class SetE>
kr::Reference<Op> createWith(E* e, WorkPlane* plane, epKernel::Group* group, int flags, SetE setEntity)
{
    kr::Reference<Op> made = Op::create(group, flags);
    if (!made.isNull()) {
        (made.get()->*setEntity)(e);
        // The setters ignore null, so a null plane still yields an operator, one that operatorFor
        // finds only when asked for a null plane. If Op::create gives null, that null is passed
        // on.
        made->setPlane(plane);
    }
    return made;
}

}  // namespace

// The class named must have a state type called C##TxnState with a create function. Cloning is not
// part of the macro, so a class that needs it adds CM_DEFINE_CLONE. The kill-list function leaves
// both of its lists as they are.
#define CM_ON_PLANE_COMMON(C)                                                                      \
    C::C() : GeometricOperator(true) { defineTxnStateCreator(&C##TxnState::create); }              \
    C::C(epKernel::IPFContext& context) : GeometricOperator(true, context)                         \
    {                                                                                              \
        defineTxnStateCreator(&C##TxnState::create);                                               \
    }                                                                                              \
    C::~C() = default;                                                                             \
    CM_DEFINE_DECLARATION(C, GeometricOperator)                                                    \
    void C::getSimultaneousKillList(kr::set<uint64_t>&, kr::vector<epKernel::Entity*>&) {}

// ---- point ----

CM_ON_PLANE_COMMON(PointOnPlaneOperator)

kr::Reference<PointOnPlaneOperator> PointOnPlaneOperator::create(Point3d* point, WorkPlane* plane,
                                                                 epKernel::Group* group, int flags)
{
    // A point already held on this plane gets its present operator back, and the group and flags
    // are then ignored. The create functions of the other on-plane classes do not look first.
    if (PointOnPlaneOperator* existing = getOperatorForEntity(point, plane))
        return kr::Reference<PointOnPlaneOperator>(existing);
    return createWith<PointOnPlaneOperator>(point, plane, group, flags, &PointOnPlaneOperator::setPoint);
}

void PointOnPlaneOperator::setPoint(Point3d* point)
{
    // Null adds no output, so the operator simply stays without a point.
    if (point)
        pushBackOutput(s_rolePOPPoint, point);
}

void PointOnPlaneOperator::setPlane(WorkPlane* plane)
{
    if (plane)
        pushBackOutput(s_rolePOPPlane, plane);
}

Point3d* PointOnPlaneOperator::getPoint() const
{
    // The role and index must match what setPoint wrote. The cast gives null if the entity there
    // is not a point.
    return dynamic_cast<Point3d*>(getOutputEntity(epDC::Role(s_rolePOPPoint, 0, true)));
}

WorkPlane* PointOnPlaneOperator::getPlane() const
{
    return dynamic_cast<WorkPlane*>(getOutputEntity(epDC::Role(s_rolePOPPlane, 0, true)));
}

PointOnPlaneOperator* PointOnPlaneOperator::getOperatorForEntity(const Point3d* point, const WorkPlane* plane)
{
    return operatorFor<PointOnPlaneOperator>(point, plane);
}

int PointOnPlaneOperator::getOperatorsForEntity(const Point3d* point, kr::vector<PointOnPlaneOperator*>& out)
{
    return operatorsFor(point, out);
}

// ---- vector ----

CM_ON_PLANE_COMMON(VectorOnPlaneOperator)
CM_DEFINE_CLONE(VectorOnPlaneOperator)

kr::Reference<VectorOnPlaneOperator> VectorOnPlaneOperator::create(Direction3d* vector, WorkPlane* plane,
                                                                   epKernel::Group* group, int flags)
{
    // No search for an existing operator is made, so two calls make two operators. Test with
    // getOperatorForEntity first, as constrain does.
    return createWith<VectorOnPlaneOperator>(vector, plane, group, flags, &VectorOnPlaneOperator::setVector);
}

void VectorOnPlaneOperator::setVector(Direction3d* vector)
{
    if (vector)
        pushBackOutput(s_roleVOPVector, vector);
}

void VectorOnPlaneOperator::setPlane(WorkPlane* plane)
{
    if (plane)
        pushBackOutput(s_roleVOPPlane, plane);
}

Direction3d* VectorOnPlaneOperator::getVector() const
{
    return dynamic_cast<Direction3d*>(getOutputEntity(epDC::Role(s_roleVOPVector, 0, true)));
}

WorkPlane* VectorOnPlaneOperator::getPlane() const
{
    return dynamic_cast<WorkPlane*>(getOutputEntity(epDC::Role(s_roleVOPPlane, 0, true)));
}

VectorOnPlaneOperator* VectorOnPlaneOperator::getOperatorForEntity(const Direction3d* vector,
                                                                   const WorkPlane* plane)
{
    return operatorFor<VectorOnPlaneOperator>(vector, plane);
}

int VectorOnPlaneOperator::getOperatorsForEntity(const Direction3d* vector, kr::vector<VectorOnPlaneOperator*>& out)
{
    return operatorsFor(vector, out);
}

// ---- curve ----

CM_ON_PLANE_COMMON(NurbsCurveOnPlaneOperator)

kr::Reference<NurbsCurveOnPlaneOperator> NurbsCurveOnPlaneOperator::create(NurbsCurve* curve, WorkPlane* plane,
                                                                           epKernel::Group* group, int flags)
{
    // As with vectors, a repeated call makes a second operator, so the caller has to look for one
    // beforehand.
    return createWith<NurbsCurveOnPlaneOperator>(curve, plane, group, flags, &NurbsCurveOnPlaneOperator::setCurve);
}

void NurbsCurveOnPlaneOperator::setCurve(NurbsCurve* curve)
{
    if (curve)
        pushBackOutput(s_roleNOPCurve, curve);
}

void NurbsCurveOnPlaneOperator::setPlane(WorkPlane* plane)
{
    if (plane)
        pushBackOutput(s_roleNOPPlane, plane);
}

NurbsCurve* NurbsCurveOnPlaneOperator::getCurve() const
{
    return dynamic_cast<NurbsCurve*>(getOutputEntity(epDC::Role(s_roleNOPCurve, 0, true)));
}

WorkPlane* NurbsCurveOnPlaneOperator::getPlane() const
{
    return dynamic_cast<WorkPlane*>(getOutputEntity(epDC::Role(s_roleNOPPlane, 0, true)));
}

NurbsCurveOnPlaneOperator* NurbsCurveOnPlaneOperator::getOperatorForEntity(const NurbsCurve* curve,
                                                                           const WorkPlane* plane)
{
    return operatorFor<NurbsCurveOnPlaneOperator>(curve, plane);
}

int NurbsCurveOnPlaneOperator::getOperatorsForEntity(const NurbsCurve* curve,
                                                     kr::vector<NurbsCurveOnPlaneOperator*>& out)
{
    return operatorsFor(curve, out);
}

void NurbsCurveOnPlaneOperator::constrain(NurbsCurve* curve, WorkPlane* plane)
{
    // The points and vectors are reached through the constrained-curve operator, and its group
    // takes the new operators. A curve without such an operator, or an operator without a group,
    // is left wholly unconstrained.
    ConstrainedCurveOperator* op = ConstrainedCurveOperator::getOperatorForEntity(curve);
    epDC::DCGroup* group = op ? op->getDCGroup() : nullptr;
    if (!group)
        return;
    // Looking before each create lets constrain run again on the same curve and plane without
    // adding duplicates. dropConstraint counts on this, since each of its lookups yields a single
    // operator.
    if (!getOperatorForEntity(curve, plane))
        create(curve, plane, group, 6);
    if (!ConstrainedCurveOnPlaneOperator::getOperatorForEntity(op, plane))
        ConstrainedCurveOnPlaneOperator::create(op, plane, group, 6);
    // A curve of four points with tangents at its two ends and no curvatures gets eight operators:
    // one for the curve, one for its constrained-curve operator, four for points and two for
    // vectors.
    for (int i = 0; i < op->numPoints(); ++i) {
        if (Point3d* p = op->getPoint(i); p && !PointOnPlaneOperator::getOperatorForEntity(p, plane))
            PointOnPlaneOperator::create(p, plane, group, 6);
        // A point need not have a tangent or a curvature, hence the null test on each.
        for (Direction3d* d : {op->getTangentForPointIndex(i), op->getCurvatureForPointIndex(i)})
            if (d && !VectorOnPlaneOperator::getOperatorForEntity(d, plane))
                VectorOnPlaneOperator::create(d, plane, group, 6);
    }
    // The repair comes last, once the new operators are in place, so that it works on the curve as
    // now constrained.
    kr::unordered_set<epKernel::Entity*> touched;
    touched.insert(curve);
    tJunctionRepair(plane, 0.2).repairJunctions(touched);
}

void NurbsCurveOnPlaneOperator::dropConstraint(NurbsCurve* curve, WorkPlane* plane)
{
    ConstrainedCurveOperator* op = ConstrainedCurveOperator::getOperatorForEntity(curve);
    if (!op)
        return;
    // Operators are gathered first and deleted in one call, so the graph stays unchanged while the
    // lookups below still read it.
    kr::vector<epKernel::Entity*> doomed;
    // Lookups give null for parts that were not on this plane; skipping them lets a partly
    // constrained curve be released too.
    auto collect = [&](epKernel::Entity* e) {
        if (e)
            doomed.push_back(e);
    };
    collect(getOperatorForEntity(curve, plane));
    collect(ConstrainedCurveOnPlaneOperator::getOperatorForEntity(op, plane));
    const int n = op->numPoints();
    for (int i = 0; i < n; ++i) {
        if (Point3d* p = op->getPoint(i))
            collect(PointOnPlaneOperator::getOperatorForEntity(p, plane));
        // The vectors are visited just as in constrain. A kind of vector added to one loop must be
        // added to the other, or its operators would stay behind.
        for (Direction3d* d : {op->getTangentForPointIndex(i), op->getCurvatureForPointIndex(i)})
            if (d)
                collect(VectorOnPlaneOperator::getOperatorForEntity(d, plane));
    }
    // The range is passed as a pointer to the first entry and one past the last. With nothing
    // gathered the deletion is skipped, yet the junction repair below still runs.
    if (!doomed.empty())
        epDC::DCGroup::deepEntityDelete(doomed.data(), doomed.data() + doomed.size());
    kr::unordered_set<epKernel::Entity*> touched;
    touched.insert(curve);
    tJunctionRepair(plane, 0.2).repairJunctions(touched);
}

// ---- constrained curve ----

CM_ON_PLANE_COMMON(ConstrainedCurveOnPlaneOperator)

kr::Reference<ConstrainedCurveOnPlaneOperator> ConstrainedCurveOnPlaneOperator::create(ConstrainedCurveOperator* curve,
                                                                                       WorkPlane* plane,
                                                                                       epKernel::Group* group,
                                                                                       int flags)
{
    // This also creates without looking for an existing operator, so callers test first.
    return createWith<ConstrainedCurveOnPlaneOperator>(curve, plane, group, flags,
                                                       &ConstrainedCurveOnPlaneOperator::setConstrainedCurve);
}

void ConstrainedCurveOnPlaneOperator::setConstrainedCurve(ConstrainedCurveOperator* curve)
{
    // Unlike the other setters, this one writes a fixed role: index 0 with false as the last
    // argument. getConstrainedCurve must build the same role, or it would not find the curve.
    if (curve)
        setOutput(epDC::Role(s_roleCOPConsCurve, 0, false), curve);
}

void ConstrainedCurveOnPlaneOperator::setPlane(WorkPlane* plane)
{
    if (plane)
        pushBackOutput(s_roleCOPPlane, plane);
}

ConstrainedCurveOperator* ConstrainedCurveOnPlaneOperator::getConstrainedCurve() const
{
    return dynamic_cast<ConstrainedCurveOperator*>(getOutputEntity(epDC::Role(s_roleCOPConsCurve, 0, false)));
}

WorkPlane* ConstrainedCurveOnPlaneOperator::getPlane() const
{
    return dynamic_cast<WorkPlane*>(getOutputEntity(epDC::Role(s_roleCOPPlane, 0, true)));
}

ConstrainedCurveOnPlaneOperator* ConstrainedCurveOnPlaneOperator::getOperatorForEntity(
    const ConstrainedCurveOperator* curve, const WorkPlane* plane)
{
    return operatorFor<ConstrainedCurveOnPlaneOperator>(curve, plane);
}

int ConstrainedCurveOnPlaneOperator::getOperatorsForEntity(const ConstrainedCurveOperator* curve,
                                                           kr::vector<ConstrainedCurveOnPlaneOperator*>& out)
{
    return operatorsFor(curve, out);
}

// ---- ground ----

// Only the base state; restored only when the kernel says it needs it.
class GroundOperator::GroundOperatorTxnState
    : public CMTxnState<GroundOperator::GroundOperatorTxnState, GroundOperator,
                        GeometricOperator::GeometricOperatorTxnState> {
public:
    // Both functions are empty because the grounded object is a graph output of the operator,
    // leaving nothing of its own to save or swap here.
    void take(const GroundOperator&) {}
    void swapWith(GroundOperator&) {}
};

// This has to follow the state class: the constructors in the macro take the address of its create
// function, which needs the complete class.
CM_ON_PLANE_COMMON(GroundOperator)

#undef CM_ON_PLANE_COMMON

void GroundOperator::setObject(epKernel::Entity* object)
{
    // An entity of whatever kind can be grounded, so nothing is cast here or in getObject.
    if (object)
        pushBackOutput(s_roleGroundedObject, object);
}

epKernel::Entity* GroundOperator::getObject() const
{
    return getOutputEntity(epDC::Role(s_roleGroundedObject, 0, true));
}

GroundOperator* GroundOperator::getOperatorForEntity(const epKernel::Entity* object)
{
    kr::vector<GroundOperator*> ops;
    cmPredecessorOps(object, nullptr, ops);
    // Grounding involves no plane to match, so the first operator found is the answer, and null
    // means the object is not grounded.
    return ops.empty() ? nullptr : ops[0];
}

int GroundOperator::getOperatorsForEntity(const epKernel::Entity* object, kr::vector<GroundOperator*>& out)
{
    return operatorsFor(object, out);
}


}  // namespace epCommonModel
