// Thinning a mesh where it is flattest: one independent set of inner
// vertices a pass, each removed inside a half-edge copy of its
// surroundings by flipping its edges until three remain and joining its
// three triangles into one; a removal the rules reject is undone.
#pragma once

#include "Base/Linear/Point.h"
#include "Base/Utility/Progress.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "meshsmith_export.h"

namespace krGeom {

// Until the vertex count is at most fraction times the original count, or
// a pass removes less than one percent. Appends the positions of the
// removed vertices in removal order; existing entries stay.
MESHSMITH_API void meshReduceToFraction(CompactMesh& mesh, double fraction, krUtil::Progress& progress,
                                        kr::vector<krLinear::Point>& removed);
// Removes vertices as long as every removed position stays within
// tolerance of the reduced mesh; returns the largest distance of a removed
// position from it.
MESHSMITH_API double meshReduceWithTolerance(CompactMesh& mesh, double tolerance, krUtil::Progress& progress,
                                             kr::vector<krLinear::Point>& removed);

}  // namespace krGeom
