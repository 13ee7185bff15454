// Finding and deleting duplicate and degenerate triangles.
#pragma once

#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "meshsmith_export.h"

namespace krGeom {

class MESHSMITH_API MeshDuplicateTrisResult {
public:
    MeshDuplicateTrisResult();
    ~MeshDuplicateTrisResult();

    // The union of the three lists, each triangle once, ascending.
    void getBadTriangles(const CompactMesh& mesh, kr::vector<int32_t>& out) const;

    // Of every group with one vertex set (any order or winding) all but the
    // lowest-numbered triangle.
    kr::vector<int32_t> duplicates;
    // A vertex index repeated.
    kr::vector<int32_t> degenerateByIndex;
    // Two corners at exactly the same position (distinct indices).
    kr::vector<int32_t> degenerateByPosition;
};

// True when any list is non-empty.
MESHSMITH_API bool meshDuplicateTris(const CompactMesh& mesh, MeshDuplicateTrisResult& result);
// Deletes the listed triangles (and triangles selected before) with the
// selected vertices no remaining triangle uses.
MESHSMITH_API void meshRemoveDuplicateTris(CompactMesh& mesh, const MeshAdjTris& adjacency,
                                           const MeshDuplicateTrisResult& result);
MESHSMITH_API void meshRemoveDuplicateTris(CompactMesh& mesh, const MeshAdjTris& adjacency);

}  // namespace krGeom
