/*
 * Runs every constraint type's registration in a fixed order and reports whether all of them
 * succeeded.
 */
#include "AddIns/CommonModel/Constraints/ConstraintTypes.h"

#include "AddIns/CommonModel/Constraints/CoincidenceOperators.h"
#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Constraints/MirrorOperators.h"
#include "AddIns/CommonModel/Constraints/OnPlaneOperators.h"

namespace epCommonModel {

// The constrained-curve types go first because later operators refer to them. A failure neither
// stops the sequence nor undoes the registrations already made, so a false result can leave part
// of the types registered.
bool registerConstraintTypes(epKernel::AddIn* addIn)
{
    // Parents before their children.
    bool ok = registerConstrainedCurveTypes(addIn);
    // The call stands left of && so that it runs even when ok is already false; written as ok &&
    // registerType(...), one refusal would skip all the later types.
    ok = CoincidentPointPointOperator::registerType(addIn) && ok;
    ok = CoincidentCurvePointOperator::registerType(addIn) && ok;
    ok = SymmetricOperator::registerType(addIn) && ok;
    ok = MirrorOperator::registerType(addIn) && ok;
    ok = MirrorPointPlaneOperator::registerType(addIn) && ok;
    ok = MirrorDirectionPlaneOperator::registerType(addIn) && ok;
    ok = MirrorNurbsCurvePlaneOperator::registerType(addIn) && ok;
    ok = MirrorConstrainedCurvePlaneOperator::registerType(addIn) && ok;
    ok = MirrorCoincidentCurvePointOperator::registerType(addIn) && ok;
    ok = PointOnPlaneOperator::registerType(addIn) && ok;
    ok = VectorOnPlaneOperator::registerType(addIn) && ok;
    ok = NurbsCurveOnPlaneOperator::registerType(addIn) && ok;
    ok = ConstrainedCurveOnPlaneOperator::registerType(addIn) && ok;
    ok = GroundOperator::registerType(addIn) && ok;
    return ok;
}

}  // namespace epCommonModel
