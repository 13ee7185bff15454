// Closing holes of a triangle mesh: a minimum-weight triangulation of each
// chosen boundary loop, optionally refined to the edge lengths around the
// hole and faired into a smooth patch.
#pragma once

#include <cstdint>

#include "Base/Utility/List.h"
#include "Base/Utility/Progress.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/MeshSequence.h"
#include "meshsmith_export.h"

namespace krGeom {

enum HoleQuality : int32_t {
    eHoleTriangulate = 0,  // faces over the loop's own vertices only
    eHoleRefine = 1,       // and new vertices until faces match nearby edges
    eHoleFair = 2,         // and those vertices moved onto a smooth surface
};

// Fills the listed boundary loops (indices into boundaries, which with the
// tables must describe the mesh as given) and returns how many were filled.
// A loop that cannot be filled is skipped and leaves the mesh as it was
// there; a cancelled fill returns 0 and leaves the whole mesh untouched.
// Indices that are not loops of boundaries are skipped.
MESHSMITH_API int meshHoleFill(CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshAdjVertices& adjVerts,
                               const MeshBoundaries& boundaries, const kr::list<int>& holes, HoleQuality quality,
                               krUtil::Progress& progress);

}  // namespace krGeom
