// Entries for the constraint repairs and the mirror finder, which are built
// elsewhere. Until their real functions are connected each acts as a
// disabled step: it changes nothing and answers true.
#pragma once

namespace epKernel {
class Entity;
}

namespace epCommonModel {

class WorkPlane;

namespace pending {

// FindMirroredEntities::dropMirrorOnThis: removes e's mirror relation about
// the plane.
bool dropMirrorOnThis(WorkPlane* plane, epKernel::Entity* e);

}  // namespace pending

}  // namespace epCommonModel
