// Building the adjacency tables of a mesh (the triangles around each
// vertex, the vertices around each vertex), ordering the triangles of a
// vertex into a fan, and finding the triangle across an edge.
#pragma once

#include <cstdint>

#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "meshsmith_export.h"

namespace krGeom {

// Per vertex the triangles that use it, ascending; a triangle is listed once
// for every corner that holds the vertex. The table is swapped into adj.
MESHSMITH_API void meshAdjTris(const CompactMesh& mesh, MeshAdjTris& adj);
// Per vertex its neighbours in the order first met (triangles in set order,
// corners 0, 1, 2), each once, never the vertex itself. adjTris must be the
// table of this mesh.
MESHSMITH_API void meshAdjVertices(const CompactMesh& mesh, const MeshAdjTris& adjTris, MeshAdjVertices& adj);
// out receives the n triangles of tris chained into a fan about vertex: each
// next one holds the edge from the corner before the vertex to the vertex in
// the previous one. The first keeps its place; a broken chain goes on with
// the next unplaced triangle.
MESHSMITH_API void sortAdjTris(int vertex, int n, const int* tris, const MeshTriangle* triangles, kr::vector<int>& out);
// Another triangle holding edge `edge` of triangle `tri` (its corners edge
// and edge + 1): the first in the set of the edge's start that holds its end.
// adjEdge is the corner of that end there, -1 when there is none (false;
// adjTri unchanged).
MESHSMITH_API bool getSharedEdgeAdjacentTriangle(const int& tri, int edge, const MeshTriangle* triangles,
                                                 const MeshAdjTris& adj, int& adjTri, int& adjEdge);

}  // namespace krGeom
