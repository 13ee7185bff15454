// Closing the gap between two boundary chains of a half-edge mesh: the
// chains are walked side by side, vertices inserted where one lacks a
// partner, the second chain moved onto the first, edges collapsed where the
// chains turn apart, and the matched edges glued into one interior seam.
#pragma once

#include "Base/Utility/Signal.h"
#include "GeometryDefinitions/TopoMesh.h"
#include "meshsmith_export.h"

namespace krGeom {

class MeshStitchSeamImpl;

// The mesh must outlive the seam.
class MESHSMITH_API MeshStitchSeam {
public:
    explicit MeshStitchSeam(TopoMesh& mesh);
    ~MeshStitchSeam();
    MeshStitchSeam(const MeshStitchSeam&) = delete;
    MeshStitchSeam& operator=(const MeshStitchSeam&) = delete;

    // Fires with every vertex of the second chain that gluing is about to
    // remove.
    krRTB::SignalArg<TopoMeshVertex>& getVertexSignal() { return m_signal; }

    // a0 .. a1 walking forward along one boundary, b0 .. b1 walking backward
    // along another (b0 faces a0). tolerance is a fraction of an edge. False,
    // with the mesh unchanged, when an end does not lie on its start's loop.
    bool stitch(TopoMeshVertex a0, TopoMeshVertex a1, TopoMeshVertex b0, TopoMeshVertex b1, double tolerance,
                bool merge);
    // Two whole boundary loops through a and b. False, with the mesh
    // unchanged, when a or b is not on a boundary or both share one loop.
    bool stitchCircular(TopoMeshVertex a, TopoMeshVertex b, double tolerance, bool merge);
    // After a stitch: whether the chain given first stayed the first chain.
    bool preservedA() const;

private:
    krRTB::SignalArg<TopoMeshVertex> m_signal;
    MeshStitchSeamImpl* m_impl;
    bool m_owner;
};

}  // namespace krGeom
