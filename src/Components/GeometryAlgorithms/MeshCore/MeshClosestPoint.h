// What of a triangle mesh lies nearest to a point: a reusable query object
// over the triangles per octree leaf, a one-shot search through the
// vertices of each leaf, and the nearest vertex.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "GeometryDefinitions/BoundingBox.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/MeshCoord.h"
#include "GeometryDefinitions/Octree.h"
#include "meshsmith_export.h"

namespace krGeom {

class ClosestPointContext;

// The mesh, octree and table are borrowed and must stay unchanged while the
// object lives. The search runs over a box tree of the triangles built at
// construction (about 24 bytes a triangle), which holds up on flat and thin
// meshes. A copy shares the original's tree and must not outlive it; each
// object serves one thread at a time, so threads query through copies of
// their own.
class MESHSMITH_API MeshClosestPoint {
public:
    MeshClosestPoint(const CompactMesh& mesh, const Octree& octree, const OctreeTris& tris);
    MeshClosestPoint(const MeshClosestPoint& other);
    MeshClosestPoint& operator=(const MeshClosestPoint&) = delete;
    ~MeshClosestPoint();

    // Distance from point to the mesh; *coord (when given) receives the
    // place, and stays untouched when no triangle is found. Of equally
    // close triangles the lowest index keeps the answer.
    double compute(const krLinear::Point& point, MeshCoord* coord);

private:
    const CompactMesh& m_mesh;
    const Octree& m_octree;
    const OctreeTris& m_tris;
    ClosestPointContext* m_context;
    bool m_ownsContext;
};

// Distance from point to the mesh, not beyond sqrt(maxDistance2); leaves
// are visited until none can hold a triangle nearer than the best so far,
// given that every point of a triangle lies within longestEdge / sqrt(3) of
// one of its corners. vertexBoxes (one box a vertex enclosing its
// triangles) may be null. *coord stays untouched when nothing is nearer.
MESHSMITH_API double meshClosestPoint(const CompactMesh& mesh, const Octree& octree, const MeshAdjTris& adjTris,
                                      const krLinear::Point& point, double longestEdge, double maxDistance2,
                                      const BoundingBox* vertexBoxes, MeshCoord* coord);
// With the mesh's longest edge and no distance limit.
MESHSMITH_API double meshClosestPoint(const CompactMesh& mesh, const Octree& octree, const MeshAdjTris& adjTris,
                                      const krLinear::Point& point, MeshCoord* coord);
// Squared distance to the nearest vertex; the largest double without
// vertices.
MESHSMITH_API double meshClosestVertex2(const CompactMesh& mesh, const Octree& octree, const krLinear::Point& point);

}  // namespace krGeom
