/*
 * Checks a triangle mesh vertex by vertex and repairs what it finds. For each vertex the fan of
 * surrounding triangles is gathered, its edges are counted, and, if no edge in the whole mesh is
 * over-used, its separate pieces are labelled. Over-used edges are repaired by deleting triangles,
 * vertices with several pieces by giving the extra pieces copies of the vertex. Either repair
 * makes the adjacency and the check result stale, so the looping form rebuilds both before every
 * pass and stops when the check finds nothing or a pass changes no count.
 */
#include "GeometryAlgorithms/MeshCore/MeshManifold.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshDeleteSelected.h"
#include "GeometryAlgorithms/MeshCore/MeshSelect.h"
#include "GeometryDefinitions/GeomDebug.h"
#include "GeometryDefinitions/MeshModification.h"

namespace krGeom {

namespace {

// An undirected edge at the fan's vertex; uses counts how often the fan's triangles name it.
struct ManifoldFanEdge {
    int32_t lo, hi, uses;
};

// The triangles around one vertex, each rotated so that the vertex comes
// first; buffers grow with the largest fan and are reused.
class ManifoldVertexFan {
public:
    // The rotation keeps the winding: triangle (5, 7, 9) around vertex 7 becomes (7, 9, 5). The
    // last branch takes v to be the first corner, so the adjacency must belong to these triangles.
    // Edges and labels still describe the previous fan until countEdges and components run.
    void build(const int32_t* tris, const MeshAdjTris& adjacency, int32_t v)
    {
        vertex = v;
        const int32_t n = adjacency.numTris(v);
        const int32_t* around = adjacency.triIndices(v);
        corners.resize(size_t(n));
        triIndex.assign(around, around + n);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t* c = tris + 3 * size_t(around[k]);
            if (c[1] == v)
                corners[size_t(k)] = {v, c[2], c[0]};
            else if (c[2] == v)
                corners[size_t(k)] = {v, c[0], c[1]};
            else
                corners[size_t(k)] = {v, c[1], c[2]};
        }
    }

    // False when some edge at the vertex has more than two triangles.
    bool countEdges()
    {
        edges.clear();
        auto use = [this](int32_t a, int32_t b) {
            const int32_t lo = std::min(a, b), hi = std::max(a, b);
            for (ManifoldFanEdge& e : edges)
                if (e.lo == lo && e.hi == hi) {
                    ++e.uses;
                    return;
                }
            edges.push_back({lo, hi, 1});
        };
        // Only the two edges at the fan's vertex are counted. The opposite edge may have triangles
        // outside this fan and is counted from its own ends.
        for (const auto& c : corners) {
            use(c[0], c[1]);
            use(c[0], c[2]);
        }
        for (const ManifoldFanEdge& e : edges)
            if (e.uses > 2)
                return false;
        return true;
    }

    // Labels 0 .. k-1 by the order of each piece's first triangle; two
    // triangles join when they share a vertex besides the fan's own.
    int32_t components()
    {
        // Each triangle is compared with all before it and may merge pieces. With outer corners
        // (1, 2), (3, 4), (2, 3) the first two get labels 0 and 1; the third joins both, so label
        // 1 becomes 0 and the count falls back to 1.
        const size_t n = corners.size();
        labels.assign(n, -1);
        int32_t count = 0;
        for (size_t i = 0; i < n; ++i) {
            int32_t label = -1;
            for (size_t j = 0; j < i; ++j) {
                if (!joined(i, j))
                    continue;
                const int32_t other = labels[j];
                if (label < 0) {
                    label = other;
                } else if (other != label) {
                    const int32_t keep = std::min(label, other), drop = std::max(label, other);
                    for (size_t m = 0; m < i; ++m) {
                        // Labels above the dropped one move down, which keeps them dense from 0 to
                        // count - 1. The vertex split relies on that when it turns labels into new
                        // vertex indices.
                        if (labels[m] == drop)
                            labels[m] = keep;
                        else if (labels[m] > drop)
                            --labels[m];
                    }
                    --count;
                    label = keep;
                }
            }
            labels[i] = label < 0 ? count++ : label;
        }
        return count;
    }

    int32_t vertex = -1;
    std::vector<std::array<int32_t, 3>> corners;
    // Runs parallel to corners and labels: entry i of each belongs to the same triangle.
    std::vector<int32_t> triIndex;
    std::vector<ManifoldFanEdge> edges;
    std::vector<int32_t> labels;

private:
    // Position within the triangle does not matter, so neighbours with opposite winding join too.
    bool joined(size_t i, size_t j) const
    {
        const auto& a = corners[i];
        const auto& b = corners[j];
        return a[1] == b[1] || a[1] == b[2] || a[2] == b[1] || a[2] == b[2];
    }
};

// Compares indices only: a triangle of no area with three different corners does not count.
bool manifoldRepeatsCorner(const int32_t* c) { return c[0] == c[1] || c[1] == c[2] || c[0] == c[2]; }

// Deletes the triangles that name a corner twice, with the vertices only
// they used; true when there were any.
bool manifoldRemoveDegenerate(CompactMesh& mesh)
{
    const int32_t numTris = mesh.getNumTriangles();
    const int32_t* tris = mesh.getTrianglesRaw();
    BitVector degenerate(numTris);
    for (int32_t t = 0; t < numTris; ++t)
        if (manifoldRepeatsCorner(tris + 3 * size_t(t)))
            degenerate.setBit(t);
    // Without such triangles the mesh keeps its selection as it was.
    if (degenerate.numSet() == 0)
        return false;
    MeshAdjTris adjacency;
    meshAdjTris(mesh, adjacency);
    // The deletion works from the selection, so an earlier one must not be left to go with it.
    mesh.clearSelection();
    mesh.getSelectedTriangles() = degenerate;
    mesh.getSelectedVertices().resize(mesh.getNumVertices());
    MeshSelect(mesh, adjacency).selectVerticesFromTriangles();
    MeshDeleteSelected deletion(mesh);
    deletion();
    return true;
}

// Marks triangles at all bad edges first and deletes once at the end, because a deletion would
// invalidate the indices and the adjacency that the loop still reads.
void manifoldRepairEdges(CompactMesh& mesh, const MeshAdjTris& adjacency, const MeshManifoldResult& result)
{
    const int32_t* tris = mesh.getTrianglesRaw();
    mesh.getSelectedTriangles().resize(mesh.getNumTriangles());
    BitVector& selected = mesh.getSelectedTriangles();
    ManifoldVertexFan fan;
    std::vector<std::pair<int32_t, int32_t>> onEdge;  // (valence of third corner, triangle)
    for (int32_t i = 0; i < result.badEdgeAdj.size(); ++i) {
        fan.build(tris, adjacency, result.badEdgeAdj[i].first);
        // Called for the edge list it fills. All over-used edges at this vertex are handled, so
        // listed edges that share it mark the same triangles again, which changes nothing.
        fan.countEdges();
        for (const ManifoldFanEdge& e : fan.edges) {
            if (e.uses <= 2)
                continue;
            onEdge.clear();
            // Either end of the edge lists all of its triangles; the lower one is used whichever
            // end the fan was built on.
            const int32_t n = adjacency.numTris(e.lo);
            const int32_t* around = adjacency.triIndices(e.lo);
            for (int32_t k = 0; k < n; ++k) {
                const int32_t* c = tris + 3 * size_t(around[k]);
                if (c[0] != e.hi && c[1] != e.hi && c[2] != e.hi)
                    continue;
                // A triangle naming a corner twice is listed once a corner
                // and counts its edge twice: it goes, and is not weighed.
                if (manifoldRepeatsCorner(c)) {
                    selected.setBit(around[k]);
                    continue;
                }
                // Three different corners, two of them on the edge, leave exactly one for the loop
                // to find.
                int32_t third = c[0];
                for (int m = 0; m < 3; ++m)
                    if (c[m] != e.lo && c[m] != e.hi)
                        third = c[m];
                onEdge.push_back({adjacency.numTris(third), around[k]});
            }
            std::stable_sort(onEdge.begin(), onEdge.end(),
                             [](const auto& a, const auto& b) { return a.first < b.first; });
            // Marks all but the two triangles whose third corners have the most triangles.
            // Valences 2, 5, 3, 6 sort to 2, 3, 5, 6 and the first two go. Writing k + 2 avoids an
            // unsigned underflow when fewer than two are left.
            for (size_t k = 0; k + 2 < onEdge.size(); ++k)
                selected.setBit(onEdge[k].second);
        }
    }
    mesh.getSelectedVertices().resize(mesh.getNumVertices());
    MeshSelect(mesh, adjacency).selectVerticesFromTriangles();
    MeshDeleteSelected deletion(mesh);
    deletion();
}

// Runs in two passes: the first counts the vertices needed so that the array is resized once, the
// second hands them out.
void manifoldSplitVertices(CompactMesh& mesh, const MeshAdjTris& adjacency, const MeshManifoldResult& result)
{
    const int32_t numVerts = mesh.getNumVertices();
    const BitVector& flagged = result.badVertexAdj;
    const int32_t limit = std::min(numVerts, flagged.size());
    ManifoldVertexFan fan;
    int32_t extra = 0;
    for (int32_t v = 0; v < limit; ++v) {
        if (!flagged.isBitSet(v))
            continue;
        fan.build(mesh.getTrianglesRaw(), adjacency, v);
        if (fan.countEdges()) {
            const int32_t k = fan.components();
            if (k > 1)
                extra += k - 1;
        }
    }
    if (extra == 0)
        return;
    // The raw pointers are fetched only after this, as resizing may move the arrays.
    mesh.resizeVertexArray(numVerts + extra);
    int32_t* tris = mesh.getTrianglesRaw();
    float* positions = mesh.getVerticesRaw();
    int32_t next = numVerts;
    for (int32_t v = 0; v < limit; ++v) {
        if (!flagged.isBitSet(v))
            continue;
        // Rebuilt from indices that earlier splits may have changed, yet the pieces stay as
        // counted: two triangles sharing v and w are in one piece at w as well, so they receive
        // the same copy of w.
        fan.build(tris, adjacency, v);
        if (!fan.countEdges())
            continue;
        const int32_t k = fan.components();
        if (k < 2)
            continue;
        for (size_t i = 0; i < fan.triIndex.size(); ++i) {
            const int32_t j = fan.labels[i];
            if (j < 1)
                continue;
            // Piece 0 keeps v, the others get new vertices in label order. With next = 10 and
            // three pieces, labels 1 and 2 go to 10 and 11, and next becomes 12.
            const int32_t to = next + j - 1;
            int32_t* c = tris + 3 * size_t(fan.triIndex[i]);
            for (int m = 0; m < 3; ++m)
                if (c[m] == v)
                    c[m] = to;
            // Repeated for every triangle of the piece with the same values; each piece has at
            // least one, so every new vertex gets its position.
            for (int a = 0; a < 3; ++a)
                positions[3 * size_t(to) + a] = positions[3 * size_t(v) + a];
        }
        next += k - 1;
    }
    MeshModification notice(&mesh, MeshModification::eTopologyModified);
    mesh.modified(notice);
}

}  // namespace

void meshManifold(const CompactMesh& mesh, const MeshAdjTris& adjacency, MeshManifoldResult& result)
{
    const auto started = std::chrono::steady_clock::now();
    const int32_t numVerts = mesh.getNumVertices();
    const int32_t* tris = mesh.getTrianglesRaw();
    result.badVertexAdj.resize(numVerts);
    result.badEdgeAdj.clear();
    ManifoldVertexFan fan;
    std::vector<MeshEdgePair> bad;
    for (int32_t v = 0; v < numVerts; ++v) {
        // A single triangle can neither over-use an edge nor form two fans.
        if (adjacency.numTris(v) <= 1)
            continue;
        fan.build(tris, adjacency, v);
        if (fan.countEdges())
            continue;
        // Each bad edge turns up in the fans of both its ends, hence the sort and the removal of
        // duplicates below.
        for (const ManifoldFanEdge& e : fan.edges)
            if (e.uses > 2)
                bad.push_back({e.lo, e.hi});
    }
    auto less = [](const MeshEdgePair& a, const MeshEdgePair& b) {
        return a.first != b.first ? a.first < b.first : a.second < b.second;
    };
    std::sort(bad.begin(), bad.end(), less);
    bad.erase(std::unique(bad.begin(), bad.end(),
                          [](const MeshEdgePair& a, const MeshEdgePair& b) {
                              return a.first == b.first && a.second == b.second;
                          }),
              bad.end());
    result.badEdgeAdj.reserve(int32_t(bad.size()));
    for (const MeshEdgePair& e : bad)
        result.badEdgeAdj.push_back(e);
    // Fans are judged only once the edges are in order. Triangles (0, 1, 2) and (0, 3, 4) share
    // just vertex 0, make two pieces there and set bit 0.
    if (bad.empty()) {
        for (int32_t v = 0; v < numVerts; ++v) {
            if (adjacency.numTris(v) <= 1)
                continue;
            fan.build(tris, adjacency, v);
            if (fan.components() > 1)
                result.badVertexAdj.setBit(v);
        }
    }
    debugChannel().print("meshManifold:  vertices %d  triangles %d: %f s\n"
                         "               badVertexAdj(%d) badEdgeAdj(%d)\n",
                         numVerts, mesh.getNumTriangles(),
                         std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(),
                         result.badVertexAdj.numSet(), int(result.badEdgeAdj.size()));
}

// Edges take precedence, so one call does one kind of repair. The adjacency and the result must be
// rebuilt before another call.
void meshMakeManifold(CompactMesh& mesh, const MeshAdjTris& adjacency, const MeshManifoldResult& result)
{
    if (result.badEdgeAdj.size() > 0)
        manifoldRepairEdges(mesh, adjacency, result);
    else if (result.badVertexAdj.numSet() > 0)
        manifoldSplitVertices(mesh, adjacency, result);
}

void meshMakeManifold(CompactMesh& mesh)
{
    // A triangle (v, w, w) uses edge v-w twice, so with one ordinary neighbour the edge would
    // already count three and cost a good triangle.
    manifoldRemoveDegenerate(mesh);
    // Every pass deletes a triangle or adds a vertex, and no vertex can be
    // split once every corner has one of its own: the bound is a guard
    // only.
    const int64_t passes = 4 * int64_t(mesh.getNumTriangles()) + int64_t(mesh.getNumVertices()) + 1;
    for (int64_t pass = 0; pass < passes; ++pass) {
        MeshAdjTris adjacency;
        meshAdjTris(mesh, adjacency);
        MeshManifoldResult result;
        meshManifold(mesh, adjacency, result);
        if (result.badEdgeAdj.size() == 0 && result.badVertexAdj.numSet() == 0)
            return;
        const int32_t tris = mesh.getNumTriangles(), verts = mesh.getNumVertices();
        meshMakeManifold(mesh, adjacency, result);
        // An unchanged mesh would give the same result in every further pass.
        if (mesh.getNumTriangles() == tris && mesh.getNumVertices() == verts)
            return;
    }
}

}  // namespace krGeom
