// Parallel projection of a mesh's vertices to the plane.
#pragma once

#include "Base/Linear/LinearFwd.h"
#include "meshsmith_export.h"

namespace krGeom {

class CompactMesh;

// Two floats per vertex: x and y of the vertex times the matrix (row
// vectors, the fourth row the translation; the third column is not used).
// The array comes from new[] and the caller frees it with delete[]; a mesh
// without vertices gives an array of no elements.
MESHSMITH_API float* meshOrthoProj(const CompactMesh& mesh, const krLinear::AffineMatrixFlt& matrix);

}  // namespace krGeom
