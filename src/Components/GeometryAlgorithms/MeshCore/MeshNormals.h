// Vertex and triangle normals of a compact mesh from its triangles.
#pragma once

#include "GeometryDefinitions/CompactMesh.h"
#include "meshsmith_export.h"

namespace krGeom {

// Each vertex: the normalised sum of the unit normals of its triangles (not
// weighted by area); (0, 0, 1) where they cancel or there are none.
// Announced as a normals change.
MESHSMITH_API void meshComputeNormals(CompactMesh& mesh);
// Each triangle: the unit normal of (p2 - p1) x (p0 - p1), (0, 0, 1) for a
// degenerate one. Announced as a triangle normals change.
MESHSMITH_API void meshComputeTriangleNormals(CompactMesh& mesh);

}  // namespace krGeom
