// Editing the vertex and triangle selections of a mesh: by a screen
// polygon, from one another, by growing, inverting and near mesh places.
#pragma once

#include <deque>

#include "Base/Linear/Point.h"
#include "Base/Linear/ProjMatrix.h"
#include "Base/Utility/ReferenceCount.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/MeshCoord.h"
#include "GeometryDefinitions/Remap.h"
#include "meshsmith_export.h"

namespace krGeom {

// Holds the mesh's triangle and vertex arrays as they are at construction:
// they must not be reallocated while the object is used.
class MESHSMITH_API MeshSelect {
public:
    // Edits the mesh's own selections.
    MeshSelect(CompactMesh& mesh, const MeshAdjTris& adjacency);
    // Edits the caller's sets.
    MeshSelect(const CompactMesh& mesh, const MeshAdjTris& adjacency, BitVector& triangles, BitVector& vertices);

    // Sized to the mesh first when they differ.
    BitVector& getSelectedVertices();
    BitVector& getSelectedTriangles();

    // Adds the vertices whose projection by m (row vectors, divided by W)
    // falls inside the polygon of the points' x and y.
    void selectVertices(const krLinear::ProjMatrix& m, const kr::vector<krLinear::Point>& polygon);
    // Exactly the triangles with at least minCount selected corners.
    void selectTrianglesFromVertices(int32_t minCount);
    void selectAllTrianglesFromVertices();
    // Exactly the corners of the selected triangles.
    void selectVerticesFromTriangles();
    // Grows the triangle selection across shared vertices: by one ring, or
    // over every piece it touches.
    void selectTrianglesRecursive(bool oneRing);
    void invertTriangleSelection();
    // Adds the triangles around each valid place: around its corner when on
    // one, around its edge's two corners when on one, else around all three.
    void selectAffectedTriangles(const std::deque<MeshCoord>& coords, double tolerance);

private:
    void selectTrisAdjacentToVert(int32_t v, BitVector& set);

    const CompactMesh& m_mesh;
    const MeshAdjTris& m_adjacency;
    BitVector& m_triangles;
    BitVector& m_vertices;
    const int32_t* m_tris;
    const float* m_positions;
};

// The set vertices below the vertex count and set triangles below the
// triangle count, each ascending.
MESHSMITH_API kr::Reference<MeshSubset> makeMeshSubset(const CompactMesh& mesh, const BitVector& triangles,
                                                       const BitVector& vertices);
MESHSMITH_API kr::Reference<MeshSubset> selectionSubset(const CompactMesh& mesh);

}  // namespace krGeom
