// Welding placed source meshes into a destination: every position of the
// destination and of the placed sources within a tolerance box (a cube, not
// a sphere) of one kept earlier becomes that vertex; the destination's
// triangles are followed by the sources', all re-indexed.
#pragma once

#include "Base/Utility/List.h"
#include "Base/Utility/Progress.h"
#include "Base/Utility/ReferenceCount.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshArrangement.h"
#include "meshsmith_export.h"

namespace krGeom {

class MeshMergeImpl;

// The destination, the source list and its meshes must stay alive and
// unchanged until merge returns. Every vertex attribute of the destination
// and of the sources moves with its vertex (a welded vertex takes the values
// of the vertex that stands for it; zeros where that vertex's mesh lacks
// the attribute; source normals turned by their placement), and the
// destination's lines, line strips, strips, fans and polygons are
// re-indexed.
class MESHSMITH_API MeshMerge {
public:
    MeshMerge(CompactMesh& destination, const kr::list<MeshPlacement>& sources, float tolerance);
    MeshMerge(const MeshMerge&) = delete;
    MeshMerge& operator=(const MeshMerge&) = delete;
    ~MeshMerge();

    void merge(krUtil::Progress& progress);

private:
    MeshMergeImpl* m_impl;
    bool m_owned;
};

}  // namespace krGeom
