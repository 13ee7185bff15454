// The fold between triangles that share an edge: the largest fold of a
// mesh, and the edges whose dihedral angle is at most a limit.
#pragma once

#include <cstdint>

#include "Base/Utility/Vector.h"
#include "GeometryAlgorithms/MeshCore/MeshManifold.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "meshsmith_export.h"

namespace krGeom {

class MESHSMITH_API MeshDihedralAnglesResult {
public:
    // Every triangle that has a listed edge, ascending, each once.
    void getAdjacentTriangles(const CompactMesh& mesh, const MeshAdjTris& adjacency, kr::vector<int>& out) const;
    bool empty() const { return edges.size() == 0; }

    // Sharp edges, each as it runs in the winding of its lower-numbered
    // triangle.
    kr::vector<MeshEdgePair> edges;
};

// The largest angle between the unit normals of two triangles sharing an
// edge (either winding), in radians; 0 when no triangles share an edge.
MESHSMITH_API double meshMaxDihedralAngle(const CompactMesh& mesh, const MeshAdjTris& adjacency);
// Lists every edge between two consistently wound triangles whose dihedral
// angle (pi minus the normals' angle) is at most `degrees`; runs on the
// thread pool, the list in the order of a single thread.
MESHSMITH_API void meshFindAnglesLessThan(const CompactMesh& mesh, const MeshAdjTris& adjacency, double degrees,
                                          MeshDihedralAnglesResult& result);

}  // namespace krGeom
