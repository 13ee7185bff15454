// One compact mesh filled with an arrangement of placed meshes, one after
// another, positions and normals moved by each placement; and which
// placements mirror space, so that their windings can be reversed.
#pragma once

#include "Base/Utility/List.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshArrangement.h"
#include "meshsmith_export.h"

namespace krGeom {

// names: the vertex attributes to carry ("vertices" for the positions);
// null takes those every placed mesh has, and each named one must exist in
// every placed mesh. flip: one flag a placement, reversing its windings.
// Strips and fans travel only when every placed mesh has some. The target
// keeps no other vertex attribute, triangle normals or line strips; an empty
// arrangement leaves it untouched.
MESHSMITH_API void meshConcatenate(CompactMesh& target, const kr::list<MeshPlacement>& arrangement,
                                   const kr::set<krString::CString>* names, const kr::vector<bool>* flip);
// True for each placement whose transform mirrors space.
MESHSMITH_API void testDeterminants(const kr::list<MeshPlacement>& arrangement, kr::vector<bool>& flip);

}  // namespace krGeom
