// Signed distances from the vertices of a measured mesh to the surface of a
// reference mesh, each mesh in its own placement.
#pragma once

#include "Base/Linear/Matrix.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/Octree.h"
#include "meshsmith_export.h"

namespace krUtil {
class Progress;
}

namespace krGeom {

class MeshDeviationImpl;

// The reference mesh, octree and leaf triangles are borrowed and must stay
// unchanged while the object lives. Placements are row-vector matrices from
// mesh to world coordinates.
class MESHSMITH_API MeshDeviation {
public:
    // progress (may be null) takes the job's progress and cancellation.
    MeshDeviation(const CompactMesh& reference, const krLinear::AffineMatrix& placement, const Octree& octree,
                  const OctreeTris& tris, krUtil::Progress* progress);
    MeshDeviation(const MeshDeviation&) = delete;
    MeshDeviation& operator=(const MeshDeviation&) = delete;
    ~MeshDeviation();

    // out holds one float per vertex of measured, which must carry vertex
    // normals: the world distance to the reference surface, positive on the
    // side the vertex normal points to (negative with flip). With
    // selectedOnly and a non-empty vertex selection, unselected vertices get
    // 3.4028235e38. A reference without triangles gives infinity. A
    // cancelled job leaves the rest of each thread's share as it was.
    void calculate(const CompactMesh* measured, krLinear::AffineMatrix& measuredPlacement, float* out,
                   bool selectedOnly, bool flip);

private:
    MeshDeviationImpl* m_impl;
    bool m_owner;
};

}  // namespace krGeom
