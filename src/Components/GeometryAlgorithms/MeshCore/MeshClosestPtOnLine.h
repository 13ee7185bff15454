// The nearest place on a mesh line (polylines along the mesh's edges) to a
// point in space, as a coordinate on the full mesh.
#pragma once

#include "Base/Linear/Point.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/MeshCoord.h"
#include "GeometryDefinitions/MeshSequence.h"
#include "meshsmith_export.h"

namespace krGeom {

class MeshClosestPtOnLineImpl;

// Cuts out once the strip of triangles with at least two line vertices and
// searches only that. The mesh and its table are borrowed and must stay
// unchanged while the object lives; a copy shares the original's
// implementation and must not outlive it. Queries only read.
class MESHSMITH_API MeshClosestPtOnLine {
public:
    MeshClosestPtOnLine(const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshSequence& line);
    MeshClosestPtOnLine(const MeshClosestPtOnLine& other);
    MeshClosestPtOnLine& operator=(const MeshClosestPtOnLine&) = delete;
    ~MeshClosestPtOnLine();

    // A place on a line edge (weights 1 - t and t on its ends, 0 on the
    // third corner) of a full-mesh triangle holding the edge; of equally
    // near edges the first met keeps the answer. Invalid (triangle -1)
    // when the line has no edge.
    MeshCoord operator()(const krLinear::Point& point) const;

private:
    MeshClosestPtOnLineImpl* m_impl;
    bool m_owner;
};

}  // namespace krGeom
