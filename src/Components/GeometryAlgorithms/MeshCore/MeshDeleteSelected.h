// Deleting the selected triangles of a mesh with the selected vertices that
// no kept triangle uses, keeping the order of what survives.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/Remap.h"
#include "meshsmith_export.h"

namespace krGeom {

class MESHSMITH_API MeshDeleteSelected {
public:
    explicit MeshDeleteSelected(CompactMesh& mesh) : m_mesh(mesh) {}
    // Shares the vertex map.
    MeshDeleteSelected(const MeshDeleteSelected& other) = default;
    MeshDeleteSelected& operator=(const MeshDeleteSelected&) = delete;
    ~MeshDeleteSelected() = default;

    // Nothing happens without a selected triangle. Deleting every triangle
    // empties the mesh.
    void operator()();
    // Exactly the listed triangles and their corners are selected first.
    void operator()(const MeshAdjTris& adjacency, const kr::vector<int>& triangles);

    // Old to new vertex indices of the last deletion, -1 for a deleted one
    // (every vertex when all went); null before the first.
    kr::Reference<Remap> getVertexMap() const { return m_vertexMap; }

private:
    CompactMesh& m_mesh;
    kr::Reference<Remap> m_vertexMap;
};

}  // namespace krGeom
