// Entries for the constraint repairs and the mirror finder, which are built
// elsewhere. Until their real functions are connected each acts as a
// disabled step: it changes nothing and answers true.
#pragma once

#include "Base/Utility/Set.h"

namespace epKernel {
class Entity;
}

namespace epCommonModel {

class NurbsCurve;
class WorkPlane;

namespace pending {

// FindMirroredEntities::dropMirrorOnThis: removes e's mirror relation about
// the plane.
bool dropMirrorOnThis(WorkPlane* plane, epKernel::Entity* e);

// tJunctionRepair: joins the curves' ends that meet other curves within the
// tolerance in the plane.
bool tJunctionRepair(WorkPlane* plane, double tolerance, const kr::set<NurbsCurve*>& curves);

}  // namespace pending

}  // namespace epCommonModel
