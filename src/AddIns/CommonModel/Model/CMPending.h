// Entries for parts of the curve model that are built elsewhere; each
// answers failure until its real function is connected.
#pragma once

#include "Base/Utility/ReferenceCount.h"

namespace epDC {
class Behavior;
}  // namespace epDC

namespace epCommonModel {

class WorkPlane;

namespace pending {

// The mirror behaviour about the plane: until it exists, a behaviour
// whose hooks do nothing.
kr::Reference<epDC::Behavior> makeMirrorBehavior(WorkPlane* plane);

}  // namespace pending

}  // namespace epCommonModel
