// Blending two places on a compact mesh into a place on a triangle that
// holds both.
#pragma once

#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/MeshCoord.h"
#include "meshsmith_export.h"

namespace krGeom {

// The point a * P + b * Q (P and Q the places p and q; the weights are not
// normalised) in the weights of a triangle holding both places, places
// within tolerance of a corner or side counting as lying on it. Invalid
// (triangle -1) when no triangle holds both or either place is not on the
// mesh.
MESHSMITH_API MeshCoord meshCoordInterpolate(const CompactMesh& mesh, const MeshAdjTris& adjTris, double a,
                                             const MeshCoord& p, double b, const MeshCoord& q, double tolerance);

}  // namespace krGeom
