// Which triangles and which line segments of a mesh reach into each leaf of
// an octree built over its vertices.
#pragma once

#include "GeometryDefinitions/ArrayOfSets.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/Octree.h"
#include "meshsmith_export.h"

namespace krGeom {

// Per leaf, ascending, the triangles that meet its box. An octree without
// leaves leaves result as it was.
MESHSMITH_API void computeOctreeTris(const CompactMesh& mesh, const Octree& octree, OctreeTris& result);
// Per leaf, ascending, the line segments whose straight path meets its box.
MESHSMITH_API void meshOctreeLines(const CompactMesh& mesh, const Octree& octree, OctreeLines& result);

}  // namespace krGeom
