/*
 * Finds the rims of a mesh and stores them as vertex loops. Vertices are scanned in index order,
 * and from each unvisited one that a boundary edge leaves, such edges are followed until a visited
 * vertex or a dead end. The edge tests read the triangles' corner order through both adjacency
 * tables, which must belong to this mesh. Loops collect in temporary vectors, as their sizes are
 * known only at the end.
 */
#include "GeometryAlgorithms/MeshCore/MeshBoundary.h"

#include <vector>

#include "GeometryDefinitions/BitVector.h"

namespace krGeom {

namespace Boundary {

// In the triangle {7, 2, 9} vertex 9 gives 7, since (2 + 1) % 3 wraps to corner 0.
int findEdge(int vertex, const int* triangle)
{
    for (int c = 0; c < 3; ++c)
        if (triangle[c] == vertex)
            return triangle[(c + 1) % 3];
    return -1;
}

bool hasEdge(const CompactMesh& mesh, const MeshAdjTris& adjTris, int a, int b)
{
    const int32_t* tris = mesh.getTrianglesRaw();
    const int32_t* set = adjTris.triIndices(a);
    const int32_t n = adjTris.numTris(a);
    for (int32_t k = 0; k < n; ++k)
        if (findEdge(a, tris + 3 * size_t(set[k])) == b)
            return true;
    return false;
}

bool walkBoundary(int a, int& next, const CompactMesh& mesh, const MeshAdjTris& adjTris,
                  const MeshAdjVertices& adjVerts)
{
    const int32_t* tris = mesh.getTrianglesRaw();
    const int32_t* set = adjTris.triIndices(a);
    const int32_t n = adjTris.numTris(a);
    for (int32_t k = 0; k < n; ++k) {
        // Where two triangles agree in orientation, one runs their edge a -> b and the other b ->
        // a, so a missing b -> a marks the rim. The count test spares that search: a closed fan of
        // 6 triangles has 6 neighbours, an open fan of 3 has 4.
        const int b = findEdge(a, tris + 3 * size_t(set[k]));
        next = b;
        // A vertex with as many neighbours as triangles is surrounded.
        if (adjVerts.numVertices(b) == adjTris.numTris(b) || hasEdge(mesh, adjTris, b, a))
            continue;
        return true;
    }
    return false;
}

}  // namespace Boundary

void meshComputeBoundary(const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshAdjVertices& adjVerts,
                         MeshBoundaries& boundaries)
{
    const int32_t numVerts = mesh.getNumVertices();
    BitVector visited(numVerts);
    std::vector<std::vector<int32_t>> loops;
    int32_t total = 0;
    for (int32_t i = 0; i < numVerts; ++i) {
        if (visited.isBitSet(i))
            continue;
        // Marked before the walk so that a chain coming back to i stops there: a lone triangle {0,
        // 1, 2} gives the loop 0, 1, 2.
        visited.setBit(i);
        int next = -1;
        if (!Boundary::walkBoundary(i, next, mesh, adjTris, adjVerts))
            continue;
        std::vector<int32_t> loop;
        int current = i;
        for (;;) {
            loop.push_back(current);
            current = next;
            if (visited.isBitSet(current))
                break;
            visited.setBit(current);
            if (!Boundary::walkBoundary(current, next, mesh, adjTris, adjVerts))
                break;
        }
        total += int32_t(loop.size());
        loops.push_back(std::move(loop));
    }
    MeshSequence& seq = boundaries.getSequence();
    seq.getPoints().resize(total);
    seq.getLengths().resize(int32_t(loops.size()));
    // Resizing may move the points: no cached start may outlive that.
    seq.clearStartsAndOffsets();
    int32_t* points = seq.getPoints().get();
    int32_t* lengths = seq.getLengths().get();
    int32_t at = 0;
    // Loops of 4 and 3 vertices give 7 points and the lengths 4, 3.
    for (size_t l = 0; l < loops.size(); ++l) {
        lengths[l] = int32_t(loops[l].size());
        for (int32_t v : loops[l])
            points[at++] = v;
    }
}

}  // namespace krGeom
