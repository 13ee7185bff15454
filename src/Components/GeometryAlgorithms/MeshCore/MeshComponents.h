// Connected pieces of a mesh: triangles sharing a vertex on a compact mesh,
// faces sharing an edge on a half-edge mesh. Both flood with an explicit
// stack, so any piece size is fine.
#pragma once

#include <cstdint>

#include "GeometryDefinitions/Array.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/TopoMesh.h"
#include "meshsmith_export.h"

namespace krGeom {

// Pieces numbered from 0 in the order of their lowest triangle; labels, when
// given, receive each vertex's piece, -1 for a vertex no triangle uses.
MESHSMITH_API int meshComponents(const CompactMesh& mesh, const MeshAdjTris& adjacency, Array<int>* labels);
// Faces that touch only at a vertex are separate pieces here.
MESHSMITH_API int meshComponents(TopoMesh& mesh);

}  // namespace krGeom
