// Thickening a triangle mesh: every vertex copied a fixed distance against
// its normal, the copies joined by the mesh's triangles in reversed winding,
// and every boundary loop closed by a wall; offset vertices that come too
// close to the input or whose triangles turn over are removed.
#pragma once

#include <cstdint>

#include "GeometryDefinitions/Array.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/MeshSequence.h"
#include "GeometryDefinitions/Octree.h"
#include "meshsmith_export.h"

namespace krGeom {

class MeshOffsetImpl;

// The mesh, the octree over its vertices, its boundary loops and its
// adjacency are borrowed and must outlive the object.
class MESHSMITH_API MeshOffset {
public:
    MeshOffset(const CompactMesh& mesh, const Octree& octree, const MeshBoundaries& boundaries,
               const MeshAdjTris& adjacency, double distance);
    MeshOffset(const MeshOffset&) = delete;
    MeshOffset& operator=(const MeshOffset&) = delete;
    ~MeshOffset();

    // closed: input surface, walls and offset surface; otherwise the offset
    // surface alone. Vertex normals computed; the caller owns the result.
    CompactMesh* calculate(bool closed);
    // The closed shell. vertexMap: every vertex of the copied mesh (input
    // vertices, then the added ones) to its result index; offsetMap: every
    // input vertex to the result index of its offset copy, -1 when the copy
    // was removed.
    CompactMesh* calculate(Array<int32_t>& vertexMap, Array<int32_t>& offsetMap);

private:
    MeshOffsetImpl* m_impl;
    bool m_owned;
};

}  // namespace krGeom
