// Pairing the half-edges of a half-edge mesh, and consistency checks of
// such a mesh for debugging.
#pragma once

#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/TopoMesh.h"
#include "meshsmith_export.h"

namespace krGeom {

// Links every half-edge of the (triangle) faces that has no twin to the
// untwinned one running between the same vertices the other way, where
// there is exactly one of each; an edge with more stays open. Vertices are
// told apart by their places in the mesh's vertex list, never by their
// addresses.
MESHSMITH_API void meshTwin(TopoMesh& mesh);

class MESHSMITH_API MeshVerify {
public:
    struct Info {
        bool checkDegenerateCorners = true;
        bool checkDuplicateEdges = true;
        bool checkFaceLoops = true;
        bool checkVertexFaces = true;
        bool checkVertexEdges = true;
    };

    // True when every chosen check passes; stops at the first that fails.
    // Vertex-face checking is quadratic in the face count: small meshes only.
    bool operator()(TopoMesh& mesh, const Info& checks) const;
};

// Compact meshes have nothing to verify.
MESHSMITH_API void meshVerify(const CompactMesh& mesh);

}  // namespace krGeom
