/*
 * Stores a coincidence as an operator whose outputs are the coincident entities, linked under role
 * names, so the operator holds no pointers of its own. The setters append those links, and the
 * getters read them back by role and index. The static searches go the other way: they start from
 * an entity, collect the operators that link to it, and then scan the outputs of those operators
 * for the second entity. Point pairs share one role, while a curve-point pair uses a separate role
 * for each operand.
 */
#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"

#include "AddIns/CommonModel/Constraints/ConstraintLinks.h"
#include "AddIns/CommonModel/Core/CMStored.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"

namespace epCommonModel {

// These references are bound to the shared constants in names, so a link written through either
// spelling is found through the other.
const krString::ConstantCString& CoincidentPointPointOperator::s_roleCoincidentConstraint =
    names::roleCoincidentConstraint;
const krString::ConstantCString& CoincidentCurvePointOperator::s_roleCoincidentCurvePoint =
    names::roleCoincidentCurvePoint;
const krString::ConstantCString& CoincidentCurvePointOperator::s_roleCoincidentCurveCurve =
    names::roleCoincidentCurveCurve;

// ---- point-point ----

CoincidentPointPointOperator::CoincidentPointPointOperator() : GeometricOperator(true)
{
    defineTxnStateCreator(&CoincidentPointPointOperatorTxnState::create);
}

CoincidentPointPointOperator::CoincidentPointPointOperator(epKernel::IPFContext& context)
    : GeometricOperator(true, context)
{
    defineTxnStateCreator(&CoincidentPointPointOperatorTxnState::create);
}

CoincidentPointPointOperator::~CoincidentPointPointOperator() = default;

CM_DEFINE_DECLARATION(CoincidentPointPointOperator, GeometricOperator)

void CoincidentPointPointOperator::setPoints(Point3d* a, Point3d* b)
{
    // Both operands are tested before anything is linked, so a null argument can't leave the
    // operator with a single point.
    if (!a || !b)
        return;
    // The links are appended, not replaced. A second call would leave four outputs under the role.
    pushBackOutput(s_roleCoincidentConstraint, a);
    pushBackOutput(s_roleCoincidentConstraint, b);
}

Point3d* CoincidentPointPointOperator::getOtherPoint(const Point3d* p) const
{
    // Operands are compared by entity id, not by address. A null p takes id 0, so the first
    // operand with a nonzero id is returned.
    const uint64_t id = p ? p->getId() : 0;
    const int n = getNumOutputs(s_roleCoincidentConstraint);
    for (int i = 0; i < n; ++i) {
        epKernel::Entity* e = getOutputEntity(epDC::Role(s_roleCoincidentConstraint, i, true));
        // Empty slots are skipped. The first output with another id ends the search, and if it is
        // not a Point3d the cast makes the result null.
        if (e && e->getId() != id)
            return dynamic_cast<Point3d*>(e);
    }
    return nullptr;
}

void CoincidentPointPointOperator::dotLabel(krString::CString& label) const
{
    cmDotLabel(label, "CoincidentPtPtOp", this);
}

void CoincidentPointPointOperator::getSimultaneousKillList(kr::set<uint64_t>&, kr::vector<epKernel::Entity*>&) {}

void CoincidentPointPointOperator::getConstraintsForEnt(epKernel::Entity* e,
                                                        kr::vector<CoincidentPointPointOperator*>& out)
{
    cmPredecessorOps(e, &s_roleCoincidentConstraint, out);
}

CoincidentPointPointOperator* CoincidentPointPointOperator::getThisConstraint(epKernel::Entity* a,
                                                                              epKernel::Entity* b)
{
    // The search starts from the operators linked to a and looks for b among their outputs. The
    // order in which the two points were set does not matter.
    kr::vector<CoincidentPointPointOperator*> ops;
    getConstraintsForEnt(a, ops);
    for (CoincidentPointPointOperator* op : ops) {
        const int n = op->getNumOutputs(s_roleCoincidentConstraint);
        // Without the test on b, a null b would equal an empty output slot and report a constraint
        // that does not exist.
        for (int i = 0; i < n; ++i)
            if (b && op->getOutputEntity(epDC::Role(s_roleCoincidentConstraint, i, true)) == b)
                return op;
    }
    return nullptr;
}

bool CoincidentPointPointOperator::gotTheseConstrained(epKernel::Entity* a, epKernel::Entity* b)
{
    return getThisConstraint(a, b) != nullptr;
}

// ---- curve-point ----

CoincidentCurvePointOperator::CoincidentCurvePointOperator() : GeometricOperator(true)
{
    defineTxnStateCreator(&CoincidentCurvePointOperatorTxnState::create);
}

CoincidentCurvePointOperator::CoincidentCurvePointOperator(epKernel::IPFContext& context)
    : GeometricOperator(true, context)
{
    defineTxnStateCreator(&CoincidentCurvePointOperatorTxnState::create);
}

CoincidentCurvePointOperator::~CoincidentCurvePointOperator() = default;

CM_DEFINE_DECLARATION(CoincidentCurvePointOperator, GeometricOperator)

void CoincidentCurvePointOperator::setPointCurve(Point3d* p, NurbsCurve* c)
{
    if (!p || !c)
        return;
    // The operands go under different roles, so getPoint and getCurve can both read index 0
    // without knowing which was linked first.
    pushBackOutput(s_roleCoincidentCurvePoint, p);
    pushBackOutput(s_roleCoincidentCurveCurve, c);
}

Point3d* CoincidentCurvePointOperator::getPoint() const
{
    // Reads the first link of the role, so after a repeated setPointCurve the getters still return
    // the first pair. The cast gives null for an empty slot.
    return dynamic_cast<Point3d*>(getOutputEntity(epDC::Role(s_roleCoincidentCurvePoint, 0, true)));
}

NurbsCurve* CoincidentCurvePointOperator::getCurve() const
{
    return dynamic_cast<NurbsCurve*>(getOutputEntity(epDC::Role(s_roleCoincidentCurveCurve, 0, true)));
}

void CoincidentCurvePointOperator::dotLabel(krString::CString& label) const
{
    cmDotLabel(label, "CoincidentCrvPtOp", this);
}

void CoincidentCurvePointOperator::getSimultaneousKillList(kr::set<uint64_t>&, kr::vector<epKernel::Entity*>&) {}

void CoincidentCurvePointOperator::getConstraintsForEnt(Point3d* p, kr::vector<CoincidentCurvePointOperator*>& out)
{
    cmPredecessorOps(p, &s_roleCoincidentCurvePoint, out);
}

void CoincidentCurvePointOperator::getConstraintsForEnt(NurbsCurve* c,
                                                        kr::vector<CoincidentCurvePointOperator*>& out)
{
    cmPredecessorOps(c, &s_roleCoincidentCurveCurve, out);
}

CoincidentCurvePointOperator* CoincidentCurvePointOperator::getThisConstraint(Point3d* p, NurbsCurve* c)
{
    // A null curve must leave here, because the loop below compares outputs with c directly and an
    // empty slot would match it.
    if (!c)
        return nullptr;
    kr::vector<CoincidentCurvePointOperator*> ops;
    // The curve is compared against outputs of the point's operators, so the curve's own links are
    // not searched.
    getConstraintsForEnt(p, ops);
    for (CoincidentCurvePointOperator* op : ops) {
        const int n = op->getNumOutputs(s_roleCoincidentCurveCurve);
        for (int i = 0; i < n; ++i)
            if (op->getOutputEntity(epDC::Role(s_roleCoincidentCurveCurve, i, true)) == c)
                return op;
    }
    return nullptr;
}

bool CoincidentCurvePointOperator::gotTheseConstrained(Point3d* p, NurbsCurve* c)
{
    return getThisConstraint(p, c) != nullptr;
}

}  // namespace epCommonModel
