// Splitting a mesh into pieces within a vertex budget, and one-pass
// smoothing of its selected vertices.
#pragma once

#include "Base/Utility/Vector.h"
#include "meshsmith_export.h"

namespace krUtil {
class Progress;
}

namespace krGeom {

class CompactMesh;
class MeshAdjVertices;

// Empties pieces (without deleting what it held), then fills it with new
// meshes of fewer than maxVertices vertices each, holding every triangle
// once with all vertex channels. The new meshes start with a reference
// count of 0: the caller owns them and wraps each in a kr::Reference (or
// deletes it). pieces stays empty when the mesh fits into one piece, has
// no triangles, or maxVertices is 3 or less (no triangle fits).
MESHSMITH_API void meshSplit(const CompactMesh& mesh, int maxVertices, kr::vector<CompactMesh*>& pieces);

// Both move only the mesh's selected vertices, every one computed from the
// old positions, and send one transformed notice when any vertex moved. A
// cancelled call leaves the mesh as it was and sends nothing. adjacency is
// the mesh's.

// Each selected vertex goes to the mean of its neighbours; a vertex without
// neighbours stays.
MESHSMITH_API void meshSmoothLaplacian(CompactMesh& mesh, const MeshAdjVertices& adjacency,
                                       krUtil::Progress& progress);
// Each selected vertex moves along its normal by a bilateral mean of the
// heights of the vertices within sigma that it reaches through such
// vertices. A mesh without vertex normals is left unchanged.
MESHSMITH_API void meshSmoothBilateral(CompactMesh& mesh, const MeshAdjVertices& adjacency, double sigma,
                                       krUtil::Progress& progress);

}  // namespace krGeom
