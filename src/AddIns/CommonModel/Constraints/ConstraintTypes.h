// Registers the stored types of the geometric constraint operators:
// coincidences, mirrors, on-plane and ground operators.
#pragma once

#include "curvewright_export.h"

namespace epKernel {
class AddIn;
}

namespace epCommonModel {

// False when a type was registered already or refused.
CURVEWRIGHT_API bool registerConstraintTypes(epKernel::AddIn* addIn);

}  // namespace epCommonModel
