// Boundary loops of an open triangle mesh: the directed edges held by one
// triangle only, chained into closed loops of vertex indices.
#pragma once

#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/MeshSequence.h"
#include "meshsmith_export.h"

namespace krGeom {

namespace Boundary {

// The corner following vertex in the triangle's corner order, -1 when the
// triangle does not hold it.
MESHSMITH_API int findEdge(int vertex, const int* triangle);
// Some triangle of a holds the directed edge a -> b.
MESHSMITH_API bool hasEdge(const CompactMesh& mesh, const MeshAdjTris& adjTris, int a, int b);
// A boundary edge leaves a; next receives its end (the last end tried when
// there is none).
MESHSMITH_API bool walkBoundary(int a, int& next, const CompactMesh& mesh, const MeshAdjTris& adjTris,
                                const MeshAdjVertices& adjVerts);

}  // namespace Boundary

// Loops in the order of their lowest starting vertex, each running along its
// triangles' corner order. boundaries must be empty.
MESHSMITH_API void meshComputeBoundary(const CompactMesh& mesh, const MeshAdjTris& adjTris,
                                       const MeshAdjVertices& adjVerts, MeshBoundaries& boundaries);

}  // namespace krGeom
