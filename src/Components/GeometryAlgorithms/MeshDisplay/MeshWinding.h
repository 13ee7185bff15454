// Reversing the winding of a compact mesh's triangles, strips and fans.
#pragma once

#include <cstdint>

#include "meshsmith_export.h"

namespace krGeom {

class CompactMesh;
class MeshAdjTris;

// Every triangle, strip and fan; triangle normals are negated, vertex
// normals only with flipNormals. Strips keep their triangles' order; an even
// strip longer than four becomes a strip of three plus the rest, so the
// strip arrays can grow. Other vertex attributes and line primitives stay.
MESHSMITH_API void meshReverseWinding(CompactMesh& mesh, bool flipNormals);
// The vertex-connected piece holding triangle, plus whatever triangles were
// already selected; the selection is left grown. adjacency is the mesh's.
// A triangle index outside the mesh changes nothing.
MESHSMITH_API void meshReverseWinding(CompactMesh& mesh, const MeshAdjTris& adjacency, int32_t triangle);
// The selected triangles; each touched vertex normal is negated once.
// Triangles beyond the selection's size count as unselected. The mesh drops
// its strips and fans, which would still draw the old winding.
MESHSMITH_API void meshReverseSelectedWinding(CompactMesh& mesh);

}  // namespace krGeom
