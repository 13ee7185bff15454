// Flipping interior edges of a half-edge mesh: an edge shared by two
// triangles becomes the edge between their far corners when at least one
// criterion is connected and none vetoes.
#pragma once

#include "Base/Utility/Set.h"
#include "Base/Utility/Signal.h"
#include "GeometryDefinitions/TopoMesh.h"
#include "meshsmith_export.h"

namespace krGeom {

// For a half-edge e from V0 to V1 with twin: V2 is the corner of e's
// triangle opposite it, V3 that of the twin's triangle; a flip replaces
// V0-V1 by V2-V3.
class MESHSMITH_API MeshEdgeSwapper {
public:
    using VetoSignal = krRTB::Signal2Args<TopoMeshEdge, bool&>;

    MeshEdgeSwapper();
    MeshEdgeSwapper(const MeshEdgeSwapper&) = delete;
    MeshEdgeSwapper& operator=(const MeshEdgeSwapper&) = delete;
    virtual ~MeshEdgeSwapper();

    // Criteria connect here; one sets veto to refuse and never clears it.
    VetoSignal& getVetoSignal();
    void clearVetoSignal();

    // False without a connected criterion or for an edge without twin.
    virtual bool shouldSwap(TopoMeshEdge e);

    // Refuses unless the flip strictly lowers the sum of the two angles
    // opposite the edge (the Delaunay rule).
    static void minimizeOppositeAngleSum(TopoMeshEdge e, bool& veto);
    // Refuses a flip that makes a degenerate triangle or turns the new
    // triangles more than a right angle apart.
    static void preventFoldover(TopoMeshEdge e, bool& veto);
    // Refuses when both ends, or both far corners, lie on the boundary.
    static void preserveBoundary(TopoMeshEdge e, bool& veto);
    // Refuses unless the crease across the flipped edge is within 2.5
    // degrees of the crease across the present one.
    static void preserveFeatures(TopoMeshEdge e, bool& veto);

private:
    VetoSignal* m_veto;
};

// One pass over every interior edge, each pair of halves asked once from
// the half that comes first in the mesh's edge list; the number of flips.
MESHSMITH_API int meshSwapEdgesOnce(TopoMesh& mesh, MeshEdgeSwapper& swapper);
// Every listed half-edge with a twin, in the order of the mesh's edge list
// (never by address, so results do not depend on the allocator).
MESHSMITH_API int meshSwapEdgesOnce(TopoMesh& mesh, const kr::set<TopoMeshEdge>& edges, MeshEdgeSwapper& swapper);
// Passes until one flips nothing; the total number of flips.
MESHSMITH_API int meshSwapEdgesRepeatedly(TopoMesh& mesh, MeshEdgeSwapper& swapper);
MESHSMITH_API int meshSwapEdgesRepeatedly(TopoMesh& mesh, const kr::set<TopoMeshEdge>& edges,
                                          MeshEdgeSwapper& swapper);

}  // namespace krGeom
