/*
 * Builds tables from each vertex to its triangles and to its neighbouring vertices, and uses
 * triangle lists to order a fan or find the triangle across an edge. The vertex table is derived
 * from the triangle table, which must therefore be built first and from the same mesh. Both
 * builders count first, turn the counts into offsets and then fill. The result is assembled in a
 * local table and swapped into the caller's at the end.
 */
#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"

#include <chrono>
#include <memory>

#include "GeometryDefinitions/GeomDebug.h"

namespace krGeom {

namespace {

double adjacencySecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Marks vertices seen during the current query without clearing all marks
// between queries. Unsigned so that counting up to the wrap is defined.
class AdjVisitStamp {
public:
    // The marks start at 0 and so does the stamp, so next() must run before the first visit();
    // otherwise every vertex would look already seen.
    explicit AdjVisitStamp(int32_t numVertices) : m_marks(new uint32_t[size_t(numVertices)]()), m_size(numVertices) {}

    void next()
    {
        // Stamps are about to be reused, and old marks could match them, so all marks are cleared.
        // Counting resumes at 1 because 0 now means unseen.
        if (++m_stamp == UINT32_MAX) {
            for (int32_t i = 0; i < m_size; ++i)
                m_marks[i] = 0;
            m_stamp = 1;
        }
    }
    // True the first time v is seen in this query.
    bool visit(int32_t v)
    {
        if (m_marks[v] == m_stamp)
            return false;
        m_marks[v] = m_stamp;
        return true;
    }

private:
    std::unique_ptr<uint32_t[]> m_marks;
    int32_t m_size;
    uint32_t m_stamp = 0;
};

}  // namespace

void meshAdjTris(const CompactMesh& mesh, MeshAdjTris& adj)
{
    const auto started = std::chrono::steady_clock::now();
    const int32_t numVerts = mesh.getNumVertices();
    const int32_t numTris = mesh.getNumTriangles();
    const int32_t* tris = mesh.getTrianglesRaw();
    ArrayOfSets sets(numVerts, 3 * numTris);
    int32_t* starts = sets.getOffsets().get();
    int32_t* elements = sets.getSets().get();
    for (int32_t v = 0; v < numVerts; ++v)
        starts[v] = 0;
    // Counts the corners at each vertex. A triangle that names a vertex twice is counted, and
    // later listed, twice.
    for (int32_t i = 0; i < 3 * numTris; ++i)
        ++starts[tris[i]];
    int32_t sum = 0;
    // Replaces each count by the sum of those before it: 2, 0, 3 becomes 0, 2, 2.
    for (int32_t v = 0; v < numVerts; ++v) {
        const int32_t count = starts[v];
        starts[v] = sum;
        sum += count;
    }
    // Fill positions are kept apart so that the offsets stay intact. Triangles are visited in
    // order, so each vertex lists them by rising index.
    std::unique_ptr<int32_t[]> cursor(new int32_t[size_t(numVerts)]());
    for (int32_t t = 0; t < numTris; ++t) {
        for (int c = 0; c < 3; ++c) {
            const int32_t v = tris[3 * size_t(t) + c];
            elements[starts[v] + cursor[v]++] = t;
        }
    }
    MeshAdjTris table(sets);
    adj.swap(table);
    debugChannel().print("MeshAdjTris: %d vertices %d triangles %f\n", numVerts, numTris, adjacencySecondsSince(started));
}

void meshAdjVertices(const CompactMesh& mesh, const MeshAdjTris& adjTris, MeshAdjVertices& adj)
{
    const auto started = std::chrono::steady_clock::now();
    const int32_t numVerts = mesh.getNumVertices();
    const int32_t* tris = mesh.getTrianglesRaw();
    std::unique_ptr<int32_t[]> offsets(new int32_t[size_t(numVerts) + 1]);
    AdjVisitStamp stamp(numVerts);

    // Calls f(neighbour) for each neighbour of v once, in first-met order.
    auto forNeighbours = [&](int32_t v, auto&& f) {
        // A new stamp forgets the previous vertex, and visiting v itself first keeps it out of its
        // own neighbours.
        stamp.next();
        stamp.visit(v);
        const int32_t* set = adjTris.triIndices(v);
        const int32_t n = adjTris.numTris(v);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t* t = tris + 3 * size_t(set[k]);
            for (int c = 0; c < 3; ++c)
                if (stamp.visit(t[c]))
                    f(t[c]);
        }
    };

    int32_t maxVerts = 0;
    int64_t total = 0;
    for (int32_t v = 0; v < numVerts; ++v) {
        int32_t count = 0;
        forNeighbours(v, [&](int32_t) { ++count; });
        offsets[v] = int32_t(total);
        // Each record holds its count followed by the neighbours, so 2 neighbours take 3 entries.
        total += count + 1;
        if (count > maxVerts)
            maxVerts = count;
    }
    std::unique_ptr<int32_t[]> data(new int32_t[size_t(total)]);
    for (int32_t v = 0; v < numVerts; ++v) {
        int32_t* record = data.get() + offsets[v];
        int32_t count = 0;
        // This pass meets the same neighbours in the same order as the counting pass, so each
        // record fits its space exactly.
        forNeighbours(v, [&](int32_t w) { record[1 + count++] = w; });
        record[0] = count;
    }
    MeshAdjVertices table(numVerts, maxVerts, offsets.release(), data.release());
    adj.swap(table);
    debugChannel().print("MeshAdjVertices: %d vertices, %d triangles: %f s\n", numVerts, mesh.getNumTriangles(),
                         adjacencySecondsSince(started));
}

void sortAdjTris(int vertex, int n, const int* tris, const MeshTriangle* triangles, kr::vector<int>& out)
{
    out.setSize(n);
    for (int i = 0; i < n; ++i)
        out[i] = tris[i];
    // Grows the fan from the first triangle by swapping the next one into place. If none continues
    // it, as at an open border, the triangle already at i stays and the search goes on from there,
    // so no triangle is lost.
    for (int i = 1; i < n; ++i) {
        const MeshTriangle& p = triangles[out[i - 1]];
        const int k = p[0] == vertex ? 0 : p[1] == vertex ? 1 : 2;
        // The next triangle must run from the vertex to p's preceding corner. For vertex 0, (0, 1,
        // 2) is followed by (0, 2, 3). This relies on consistent winding.
        const int32_t a = p[k], b = p[(k + 2) % 3];
        for (int j = i; j < n; ++j) {
            const MeshTriangle& r = triangles[out[j]];
            if ((r[0] == a && r[1] == b) || (r[1] == a && r[2] == b) || (r[2] == a && r[0] == b)) {
                if (j > i) {
                    const int s = out[i];
                    out[i] = out[j];
                    out[j] = s;
                }
                break;
            }
        }
    }
}

bool getSharedEdgeAdjacentTriangle(const int& tri, int edge, const MeshTriangle* triangles, const MeshAdjTris& adj,
                                   int& adjTri, int& adjEdge)
{
    // Edge e runs from corner e to corner (e + 1) % 3. A triangle in v's list that also contains a
    // therefore shares this edge.
    const int32_t v = triangles[tri][edge];
    const int32_t a = triangles[tri][(edge + 1) % 3];
    adjEdge = -1;
    const int32_t* set = adj.triIndices(v);
    const int32_t n = adj.numTris(v);
    for (int32_t k = 0; k < n; ++k) {
        if (set[k] == tri)
            continue;
        const MeshTriangle& t = triangles[set[k]];
        for (int c = 0; c < 3; ++c) {
            if (t[c] == a) {
                adjTri = set[k];
                // With consistent winding the neighbour runs the edge the other way, starting at
                // a, so c is also its edge number. Across edge 0 of (0, 1, 2), the triangle (1, 0,
                // 3) gives 0.
                adjEdge = c;
                return true;
            }
        }
    }
    // On a border edge adjEdge is -1 and adjTri keeps the caller's value.
    return false;
}

}  // namespace krGeom
