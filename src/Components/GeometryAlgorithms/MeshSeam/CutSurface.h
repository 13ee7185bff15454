// Cutting a triangle mesh open into a topological disk: a breadth-first
// tree over the triangles, every edge the tree does not cross cut, the cut
// edges ordered into one closed walk and every wedge of triangles between
// two cut edges at a vertex given its own copy of that vertex.
#pragma once

#include <cstdint>

#include "Base/Utility/List.h"
#include "Base/Utility/Set.h"
#include "Base/Utility/Vector.h"
#include "GeometryAlgorithms/MeshCore/MeshCache.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"
#include "GeometryDefinitions/MeshSequence.h"
#include "meshsmith_export.h"

namespace krGeom {

// One directed edge as it runs in its own triangle.
struct itineraryItem {
    int32_t neighborTri;  // across the edge, -1 on the boundary
    int32_t ownTri;
    int32_t fromVert;
    int32_t toVert;
    int32_t newFromVert;
    int32_t newToVert;
};

class MESHSMITH_API cutSurface {
public:
    // False, with the mesh unchanged, when vertex 0 has no triangle or the
    // cut edges do not form one closed walk. Otherwise the mesh is cut and
    // told of the change once.
    bool makeDisk(CompactMesh& mesh);

    void findUnresolvedBoundary(kr::list<itineraryItem>& edges, MeshTriangle* triangles, int triangleCount,
                                MeshAdjTris& adjacency);
    void checkNeighborhood(int t, const MeshAdjTris& adjacency, MeshTriangle* triangles, bool visited[],
                           kr::list<itineraryItem>& queue, kr::list<itineraryItem>& edges);
    void pushNeighbor(int k, int neighbour, int t, const int corners[3], bool visited[], int neighbours[3],
                      kr::list<itineraryItem>& queue);
    // Moves every item of edges into walk as one closed walk; false (edges
    // keeping what was not placed) when some step finds no way on.
    bool sequenceEdges(kr::list<itineraryItem>& edges, kr::list<itineraryItem>& walk, MeshTriangle* triangles,
                       const MeshAdjTris& adjacency);
    void processCut(kr::list<itineraryItem>& walk, MeshTriangle* triangles, const MeshAdjTris& adjacency,
                    CompactMesh& mesh);
    void sortEdgePartitions(int v, kr::list<itineraryItem>& walk, MeshTriangle* triangles,
                            const MeshAdjTris& adjacency, kr::vector<kr::vector<int>>& wedges);
    void sortFanTriangles(int v, int count, int fan[], MeshTriangle* triangles);
    void getFirstCCEdge(MeshTriangle* triangles, int v, int fan[], int position, int count, itineraryItem& item);
    bool listContainsEdge(itineraryItem& item, kr::list<itineraryItem>& list);
    void extractVertices(kr::list<itineraryItem>& list, kr::set<int>& vertices);
    void orientVertices(int v, const int triangle[3], int out[3]);
    bool sameTriangle(const int a[3], const int b[3]);

    // Single open cuts along a path of vertices.
    void makeSingleCurveCut(kr::list<itineraryItem>& path, CompactMesh& mesh, MeshCache& cache);
    void processSingleCurveCut(kr::list<itineraryItem>& path, MeshTriangle* triangles, const MeshAdjTris& adjacency,
                               CompactMesh& mesh, MeshCache& cache);
    void updateVertReferences(kr::list<itineraryItem>& walk, MeshTriangle* triangles, CompactMesh& mesh);
    bool boundaryVertex(const MeshBoundaries& boundaries, int v);
    bool boundaryTriangle(int t, MeshTriangle* triangles, const int fan[], int count, int v);
};

}  // namespace krGeom
