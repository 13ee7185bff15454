// Closing the gaps where boundary loops of a mesh run alongside each other
// within a tolerance, so that separately made pieces become one surface.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/MeshSequence.h"
#include "meshsmith_export.h"

namespace krGeom {

// Stitches the listed loops (indices into boundaries, which with the
// adjacency must describe the mesh as given). tolerance is a distance;
// seamTolerance a fraction of an edge. True when the mesh was stitched;
// false leaves the mesh as it was, pieces whose winding was reversed on the
// way reversed back.
MESHSMITH_API bool meshStitch(CompactMesh& mesh, kr::Reference<MeshAdjTris> adjacency,
                              kr::Reference<MeshBoundaries> boundaries, const kr::vector<int>& loops,
                              double tolerance, double seamTolerance);
// Every loop of boundaries.
MESHSMITH_API bool meshStitch(CompactMesh& mesh, kr::Reference<MeshAdjTris> adjacency,
                              kr::Reference<MeshBoundaries> boundaries, double tolerance, double seamTolerance);

}  // namespace krGeom
