/*
 * Answers true without reading any argument, so true is no sign that geometry changed.
 */
#include "AddIns/CommonModel/Constraints/ConstraintsPending.h"

namespace epCommonModel::pending {

bool dropMirrorOnThis(WorkPlane*, epKernel::Entity*)
{
    return true;
}

bool tJunctionRepair(WorkPlane*, double, const kr::set<NurbsCurve*>&)
{
    return true;
}

}  // namespace epCommonModel::pending
