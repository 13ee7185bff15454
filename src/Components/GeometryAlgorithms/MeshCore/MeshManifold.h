// Finding and removing what keeps a triangle mesh from being manifold:
// edges with more than two triangles and vertices where several fans meet.
#pragma once

#include <cstdint>

#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "meshsmith_export.h"

namespace krGeom {

// An edge as (smaller, larger) vertex index.
struct MeshEdgePair {
    int32_t first;
    int32_t second;
};

struct MeshManifoldResult {
    // One bit a vertex: several fans meet there. Filled only when no edge
    // is bad.
    BitVector badVertexAdj;
    // Edges with more than two triangles, ascending, each once.
    kr::vector<MeshEdgePair> badEdgeAdj;
};

MESHSMITH_API void meshManifold(const CompactMesh& mesh, const MeshAdjTris& adjacency, MeshManifoldResult& result);
// Repairs what the result (of a check on this mesh) lists: over-used edges
// lose the triangles whose third corners have the fewest triangles;
// otherwise each vertex where k fans meet gets k - 1 new vertices.
MESHSMITH_API void meshMakeManifold(CompactMesh& mesh, const MeshAdjTris& adjacency,
                                    const MeshManifoldResult& result);
// Checks and repairs until the mesh is manifold: edges first, vertices in a
// later pass.
MESHSMITH_API void meshMakeManifold(CompactMesh& mesh);

}  // namespace krGeom
