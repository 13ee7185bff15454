// Cutting a mesh's triangles into pieces small enough for short indices.
#pragma once

#include <cstdint>

#include "Base/Utility/List.h"
#include "Base/Utility/ReferenceCount.h"
#include "GeometryDefinitions/Remap.h"
#include "meshsmith_export.h"

namespace krGeom {

class CompactMesh;
class MeshAdjTris;
class MeshPartitionImpl;

// Each subset uses at most size - 1 vertices; every triangle lands in
// exactly one subset and a vertex is listed in every subset that uses it.
// Subsets grow breadth-first from the lowest unassigned triangle and go on
// from the next one when a patch runs out, so a subset may be disconnected.
// The mesh and its adjacency must outlive the partition and stay unchanged.
class MESHSMITH_API MeshPartition {
public:
    MeshPartition(const CompactMesh& mesh, const MeshAdjTris& adjacency, int32_t size);
    // Shares the state without owning it: it must not outlive other.
    MeshPartition(const MeshPartition& other);
    MeshPartition& operator=(const MeshPartition&) = delete;
    ~MeshPartition();

    // Null when no triangle remains, or when size is 3 or less (no triangle
    // fits; nothing is consumed).
    kr::Reference<MeshSubset> nextSubMesh();
    // The subsets not yet handed out.
    kr::list<kr::Reference<MeshSubset>> partition();

private:
    MeshPartitionImpl* m_impl;
    bool m_owned;
};

}  // namespace krGeom
