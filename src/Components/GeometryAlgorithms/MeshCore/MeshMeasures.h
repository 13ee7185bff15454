// Whole-mesh measures: longest edge, surface area in space or in a texture
// channel, and bounding boxes of meshes, selections and arrangements.
#pragma once

#include "Base/Utility/List.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/BoundingBox.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshArrangement.h"
#include "GeometryDefinitions/MeshModification.h"
#include "meshsmith_export.h"

namespace krGeom {

// Longest triangle edge in space; 0 without triangles.
MESHSMITH_API double meshLongestEdge(const CompactMesh& mesh);
// Longest triangle edge in two floats a vertex (coordinates[2i], [2i + 1]).
MESHSMITH_API double meshLongestEdge2D(const CompactMesh& mesh, const float* coordinates);

// Area of the placed mesh in channel 0 (positions, placed by the matrix's
// linear part), 2 (UVs) or 3 (STs); 0 for other channels or a missing one.
MESHSMITH_API float meshArea(const MeshPlacement& placement, MeshChannel channel);
// The total area; shares receives each placement's part of it (adding up to
// 1), or the plain areas when the total is below epsilonTolFlt (result 0).
MESHSMITH_API float meshArea(const kr::list<MeshPlacement>& arrangement, MeshChannel channel,
                             kr::vector<float>& shares);

// The inverted box for a mesh without vertices or an empty selection.
MESHSMITH_API void meshBoundingBox(const PointMesh& mesh, BoundingBox& box);
// Only the vertices whose bit is set; null selects all.
MESHSMITH_API void meshBoundingBox(const PointMesh& mesh, const BitVector* selection, BoundingBox& box);
MESHSMITH_API void meshBoundingBox(const PointMesh& mesh, double min[3], double max[3]);
// Every placed mesh's box, moved by its placement.
MESHSMITH_API void arrangementBoundingBox(const kr::list<MeshPlacement>& arrangement, BoundingBox& box);

}  // namespace krGeom
