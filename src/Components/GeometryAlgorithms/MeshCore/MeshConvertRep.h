// Selected parts of a compact mesh in half-edge form, with the
// correspondence of vertices and faces kept both ways; the editing form
// writes the edited half-edge mesh back into the compact mesh.
#pragma once

#include <cstdint>

#include "Base/Utility/Signal.h"
#include "GeometryAlgorithms/MeshCore/ArrayMap.h"
#include "GeometryDefinitions/Array.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/MeshCoord.h"
#include "GeometryDefinitions/TopoMesh.h"
#include "GeometryDefinitions/TopoMeshPoint.h"
#include "meshsmith_export.h"

namespace krGeom {

using MeshVertexTable = ArrayMap<int32_t, TopoMeshVertex>;
using MeshFaceTable = ArrayMap<int32_t, TopoMeshFace>;
using TopoVertexIndexTable = ArrayMap<TopoMeshVertex, int32_t>;
using TopoFaceIndexTable = ArrayMap<TopoMeshFace, int32_t>;

// Callbacks bound to the representation name it as their client and end
// with it. The mesh must stay alive and unchanged while it is used.
class MESHSMITH_API MeshConvertRep : public krRTB::SignalClient {
public:
    class ConvertImpl;

    // The mesh's own selections, copied.
    MeshConvertRep(const CompactMesh& mesh, const MeshAdjTris& adjacency);
    MeshConvertRep(const CompactMesh& mesh, const BitVector& triangles, const BitVector& vertices,
                   const MeshAdjTris& adjacency);
    MeshConvertRep(const MeshConvertRep&) = delete;
    MeshConvertRep& operator=(const MeshConvertRep&) = delete;
    virtual ~MeshConvertRep();

    // Builds the half-edge mesh (vertices in index order, faces in triangle
    // order, twins paired) once; it stays owned by the representation. A
    // selected triangle with an unselected corner is left out.
    virtual TopoMesh& extract();

    // A place on a converted triangle as a place on its face; an unset
    // coordinate for a triangle that was not converted.
    void copy(const MeshCoord& coord, TopoMeshCoord& out) const;
    TopoMeshCoord copy(const MeshCoord& coord) const;
    // Null for a vertex that was not converted or was removed.
    TopoMeshVertex getTopoMeshVertex(int32_t index) const;

protected:
    explicit MeshConvertRep(ConvertImpl* impl);
    ConvertImpl* m_impl;
};

class MESHSMITH_API MeshModifyRep : public MeshConvertRep {
public:
    class ModifyImpl;

    MeshModifyRep(CompactMesh& mesh, const MeshAdjTris& adjacency);
    MeshModifyRep(CompactMesh& mesh, const BitVector& triangles, const BitVector& vertices,
                  const MeshAdjTris& adjacency);
    ~MeshModifyRep() override;

    // Also tells which selected vertices are interior (every triangle
    // using them selected) and which lie on the seam to the rest.
    TopoMesh& extract() override;
    // Before the editing deletes a half-edge vertex made from the mesh.
    void removeVertex(TopoMeshVertex vertex);
    // Replaces the selected part by the half-edge mesh: seam vertices keep
    // their indices, interior and new vertices and every face are appended,
    // then the old part is deleted. Appended vertices take the texture
    // coordinates of the vertex they were made from, (0, 0) for new ones.
    void merge();
    // vertexMap: every index before the merge (the mesh's, then the
    // appended ones) to its final index, -1 when gone. indices, when not
    // null: the final index of every half-edge vertex.
    void merge(Array<int32_t>& vertexMap, TopoVertexIndexTable* indices);

    static const TopoVertexIndexTable::Entry* lookup(const TopoVertexIndexTable& table, TopoMeshVertex vertex);

private:
    ModifyImpl& impl() const;
};

// A new compact mesh (positions and triangles only) from the whole
// half-edge mesh, vertices numbered in list order; the caller owns it.
MESHSMITH_API CompactMesh* meshConvertRep(const TopoMesh& mesh);

}  // namespace krGeom
