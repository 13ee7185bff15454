// Whether the triangles of a mesh are wound consistently, and flipping
// triangles until each edge-connected part agrees with its lowest-numbered
// triangle.
#pragma once

#include <cstdint>

#include "GeometryDefinitions/Array.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "meshsmith_export.h"

namespace krGeom {

// The mesh and its adjacency table must outlive the object and agree.
class MESHSMITH_API MeshOrient {
public:
    MeshOrient(CompactMesh& mesh, const MeshAdjTris& adjacency);
    MeshOrient(const MeshOrient& other) = default;
    MeshOrient& operator=(const MeshOrient&) = delete;
    ~MeshOrient();

    // Flips triangles by swapping corners 1 and 2; one topology notice when
    // any was flipped (also when the part turns out one-sided).
    void orient();
    bool isOriented() const { return m_oriented; }
    bool isOrientable() const { return m_orientable; }
    // After orient: every triangle on success, the region reached from the
    // conflict on failure; empty when the mesh was consistent already.
    const BitVector& getAffectedTriangles() const { return m_affected; }

private:
    void compute();
    bool computeOriented() const;
    bool computeOrientation(bool& changed);
    bool search(int32_t seed, bool& changed);

    CompactMesh& m_mesh;
    const MeshAdjTris& m_adjacency;
    BitVector m_affected;
    Array<int32_t> m_queue;
    int32_t m_conflict;
    bool m_oriented;
    bool m_orientable;
};

MESHSMITH_API bool meshOriented(const CompactMesh& mesh, const MeshAdjTris& adjacency);
MESHSMITH_API bool meshMakeOriented(CompactMesh& mesh, const MeshAdjTris& adjacency);

}  // namespace krGeom
