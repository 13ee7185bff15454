#include "AddIns/CommonModel/Constraints/ConstraintsPending.h"

namespace epCommonModel::pending {

bool dropMirrorOnThis(WorkPlane*, epKernel::Entity*)
{
    return true;
}

}  // namespace epCommonModel::pending
