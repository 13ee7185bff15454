// Polylines that live on a compact mesh made into stand-alone objects:
// strips of vertex indices as new line meshes, a curve on the mesh as a
// line mesh, and a strip as a curve on the mesh.
#pragma once

#include "Base/Utility/ReferenceCount.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/MeshCoord.h"
#include "GeometryDefinitions/MeshSequence.h"
#include "meshsmith_export.h"

namespace krGeom {

// The new meshes hold positions only, no triangles: the vertices the strips
// use, numbered by their first use along the strips, the strips and their
// segments (each closed by one more segment back to its start when closed
// is set). Null for a strip index outside the sequence, an empty strip or
// an index that is not a vertex of the mesh.
MESHSMITH_API kr::Reference<CompactMesh> meshExtractLine(const CompactMesh& mesh, const MeshSequence& sequence,
                                                         int index, bool closed);
MESHSMITH_API kr::Reference<CompactMesh> meshExtractLines(const CompactMesh& mesh, const MeshSequence& sequence,
                                                          bool closed);
// One line strip through the curve's evaluated places, with its segments;
// null for a curve without places or with a place off the mesh.
MESHSMITH_API kr::Reference<CompactMesh> meshExtractLine(const CompactMesh& mesh, const MeshCurve& curve);
// Strip `index` as a curve of corner places, each on the first triangle of
// its vertex; the curve is always marked closed. Null under the limits
// above or when a vertex of the strip belongs to no triangle.
MESHSMITH_API kr::Reference<MeshCurve> meshConvertLine(const CompactMesh& mesh, const MeshAdjTris& adjTris,
                                                       const MeshSequence& sequence, int index);

}  // namespace krGeom
