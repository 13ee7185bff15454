// Curvature per vertex of a triangle mesh by the discrete operators of
// Meyer, Desbrun, Schroeder and Barr: cotangent mean curvature, angle
// deficit, both over the mixed area, and principal curvatures from them.
#pragma once

#include <cstdint>

#include "Base/Linear/Matrix.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "meshsmith_export.h"

namespace krGeom {

enum MeshCurvature : int32_t {
    eMeanCurvature = 0,          // signed by the vertex normal
    eGaussianCurvature = 1,
    eMinPrincipalCurvature = 2,  // the smaller in absolute value
    eMaxPrincipalCurvature = 3,  // the larger in absolute value
};

// out holds one float per vertex (the caller sizes it to the vertex count).
// The mesh is measured as placed by matrix, and must carry vertex normals
// pointing outward: without them every value is 0. Interior vertices take
// their own value (0 for an isolated vertex, one with a single neighbour or
// an unknown kind), boundary vertices the mean of their interior
// neighbours, boundary corners of two neighbours the mean of neighbours
// with more than two. Triangles of no area are left out of every sum.
MESHSMITH_API void meshCurvature(const CompactMesh& mesh, const MeshAdjTris& adjTris,
                                 const MeshAdjVertices& adjVertices, const krLinear::AffineMatrixFlt& matrix,
                                 MeshCurvature curvatureKind, float* out);

}  // namespace krGeom
