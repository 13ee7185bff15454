// Where the triangles of a mesh cut through each other, or through the
// triangles of a second, placed mesh, as segments in mesh coordinates.
#pragma once

#include <deque>

#include "Base/Linear/Matrix.h"
#include "Base/Utility/Progress.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshCoord.h"
#include "GeometryDefinitions/Octree.h"
#include "meshsmith_export.h"

namespace krGeom {

// One intersection segment on one triangle.
struct MESHSMITH_API MeshIntersectPair {
    MeshCoord start;
    MeshCoord end;
};

class MeshIntersectImpl;

// The mesh, its octree and its triangles per leaf are kept by reference and
// must stay unchanged while the object lives.
class MESHSMITH_API MeshIntersect {
public:
    MeshIntersect(const CompactMesh& mesh, const Octree& octree, const OctreeTris& tris);
    MeshIntersect(const MeshIntersect&) = delete;
    MeshIntersect& operator=(const MeshIntersect&) = delete;
    ~MeshIntersect();

    // Two entries a crossing pair: the segment on the higher-numbered
    // triangle, then on the lower. Triangles sharing a vertex are never
    // tested. Runs in chunks on the thread pool; the order of pairs follows
    // the threads, the set of pairs does not.
    void selfIntersect(krUtil::Progress& progress, std::deque<MeshIntersectPair>& result);
    // transform maps this mesh into the other's space. Entry k of both
    // lists describes one segment, on this mesh and on the other. Both
    // lists stay as they were when the octrees' boxes lie apart.
    void intersect(const CompactMesh& other, const Octree& otherOctree, const OctreeTris& otherTris,
                   const krLinear::AffineMatrix& transform, krUtil::Progress& progress,
                   std::deque<MeshIntersectPair>& mine, std::deque<MeshIntersectPair>& theirs);

private:
    MeshIntersectImpl* m_impl;
    bool m_owned;
};

}  // namespace krGeom
