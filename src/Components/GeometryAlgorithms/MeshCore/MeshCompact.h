// Merging the vertices of a mesh that are exactly equal.
#pragma once

#include "Base/Utility/Progress.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/Remap.h"
#include "meshsmith_export.h"

namespace krGeom {

// Vertices equal in position and, where the mesh has them, in its own (not
// computed) normals and its UVs become one; the survivors are numbered in
// ascending order of that key. remap maps old to new indices (the identity,
// and no notice, when nothing merged). Triangles, strips, fans, lines and
// polygons are renumbered; other per-vertex channels are dropped by the
// notice.
MESHSMITH_API void meshCompact(CompactMesh& mesh, krUtil::Progress& progress, Remap& remap);
MESHSMITH_API void meshCompact(CompactMesh& mesh, krUtil::Progress& progress);

}  // namespace krGeom
