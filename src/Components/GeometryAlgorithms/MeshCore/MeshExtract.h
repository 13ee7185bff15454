// Copying a part of one mesh into another.
#pragma once

#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/Remap.h"
#include "meshsmith_export.h"

namespace krGeom {

// dest becomes the subset's vertices (every channel of the source) and
// triangles, in the subset's order, corners renumbered; a corner whose
// vertex the subset lacks becomes -1. Channels dest had and the source lacks
// are dropped. A subset index outside the source, or dest being the source,
// leaves dest unchanged.
MESHSMITH_API void meshExtract(CompactMesh& dest, const CompactMesh& source, const MeshSubset& subset);
// The source's selected vertices and triangles.
MESHSMITH_API void meshExtract(CompactMesh& dest, const CompactMesh& source);

}  // namespace krGeom
