// Vertex order for drawing through a small first-in-first-out vertex cache.
#pragma once

#include <cstdint>

#include "meshsmith_export.h"

namespace krGeom {

class CompactMesh;

// Renumbers the vertices in the order the strips, then the fans, first use
// them; a vertex used again after it left a FIFO cache of cacheSize entries
// is copied to a new vertex. Every per-vertex attribute follows the same
// order; the triangle list becomes the strips' and fans' triangles, and
// independent lines and polygons, whose indices no longer name their
// vertices, are dropped. Vertices no strip or fan uses disappear.
//
// The new vertex count is at most the number of strip and fan points, and
// equals it when cacheSize is 0 or less: a sub-mesh can outgrow a 16-bit
// index range here, so callers check the count afterwards.
MESHSMITH_API void meshRemapStripsAndFans(CompactMesh& mesh, int32_t cacheSize);

}  // namespace krGeom
