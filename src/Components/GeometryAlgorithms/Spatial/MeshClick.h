// Which triangle a pick ray hits first, and where: vertices are projected to
// the screen and classified against a window around the click, triangles
// wholly on one outer side of it are skipped, and the rest are tested
// against the ray. Both stages run on the thread pool for 10000 items or
// more.
#pragma once

#include "Base/Linear/Line.h"
#include "Base/Linear/ProjMatrix.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshCoord.h"
#include "meshsmith_export.h"

namespace krGeom {

// The window [cx - halfSize, cx + halfSize] x [cy - halfSize, cy + halfSize]
// in normalised device coordinates. Triangle -1 when nothing is hit.
MESHSMITH_API MeshCoord meshRayIntersectScreen(const CompactMesh& mesh, const krLinear::ProjMatrixFlt& m, int cx,
                                               int cy, int halfSize, const krLinear::Line& ray);
// The window [-1, 1] x [-1, 1].
MESHSMITH_API MeshCoord meshRayIntersectScreen(const CompactMesh& mesh, const krLinear::ProjMatrixFlt& m,
                                               const krLinear::Line& ray);

}  // namespace krGeom
