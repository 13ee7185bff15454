// Where a circle in space crosses the surface of a triangle mesh.
#pragma once

#include <cstdint>

#include "Base/Linear/Line.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/Octree.h"
#include "meshsmith_export.h"

namespace krGeom {

class MeshCircleIntersectImpl;

// The mesh, octree and leaf triangles are borrowed and must stay unchanged
// while the object lives. One thread at a time (calls mark the triangles
// they examine); a copy shares the original's state and must not outlive it.
class MESHSMITH_API MeshCircleIntersect {
public:
    // tolerance: how far a crossing may lie from the triangle giving it.
    MeshCircleIntersect(const CompactMesh& mesh, const Octree& octree, const OctreeTris& tris, double tolerance);
    MeshCircleIntersect(const MeshCircleIntersect& other);
    MeshCircleIntersect& operator=(const MeshCircleIntersect&) = delete;
    ~MeshCircleIntersect();

    // Appends the crossings of the circle about the plane's point, in the
    // plane, of the given radius: by chord box, leaf, first visit of each
    // triangle, then that triangle's one or two points. A crossing on an
    // edge comes once from each triangle at the edge; nothing is merged.
    void operator()(const krLinear::Plane& plane, double radius, kr::vector<krLinear::Point>& points);

private:
    MeshCircleIntersectImpl* m_impl;
    bool m_owner;
};

}  // namespace krGeom
