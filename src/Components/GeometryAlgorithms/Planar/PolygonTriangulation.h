// Triangulation of a closed 3D polygon (a hole boundary, a cut outline) by
// dynamic programming over every triangulation of the vertex chain.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Progress.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/BitVector.h"
#include "meshsmith_export.h"

namespace krGeom {

// Prefers triangulations whose neighbouring triangles do not fold against
// each other and, among those, the least total area. Bit i * n + j of
// forbiddenEdges bans the directed edge i -> j. The polygon is given without
// repeating its first vertex. Fills three indices per triangle and returns
// true; false (with no triangles) when the progress reports cancellation or
// the polygon is too large for the tables (several hundred MB). Fewer than
// three vertices give no triangles.
MESHSMITH_API bool triangulatePolygon(const kr::vector<krLinear::Point>& polygon, kr::vector<int>& triangles,
                                      BitVector* forbiddenEdges, krUtil::Progress* progress);

// Bytes of the tables for a polygon of n vertices, and the most allowed.
MESHSMITH_API double triangulatePolygonTableBytes(int n);
MESHSMITH_API double triangulatePolygonTableLimit();

}  // namespace krGeom
