/*
 * Converts between vertex and triangle selections of a mesh, each kept as a bit set with one bit
 * per element, either the mesh's own sets or a pair supplied by the caller. The selecting methods
 * fetch their sets through the two getters, which first fit them to the mesh's current counts.
 * Converting from one kind to the other clears the target set first, while picking by polygon,
 * growing and selecting around coordinates add to what is there. Growing and selecting around
 * coordinates find neighbours through the vertex-to-triangle adjacency, which must match the mesh.
 * The functions at the end turn bit sets into index lists.
 */
#include "GeometryAlgorithms/MeshCore/MeshSelect.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "GeometryAlgorithms/Planar/PolygonTests.h"
#include "GeometryDefinitions/GeomDebug.h"

namespace krGeom {

namespace {

// Starts timing on construction; the steady clock keeps the result independent of changes to the
// system time.
class SelectWatch {
public:
    double seconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - m_start).count();
    }

private:
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

// A set of the right size is left alone, so its bits survive; this is what lets the adding methods
// build on an earlier selection.
void sizeSelectionTo(BitVector& set, int32_t n)
{
    if (set.size() != n)
        set.resize(n);
}

}  // namespace

MeshSelect::MeshSelect(CompactMesh& mesh, const MeshAdjTris& adjacency)
    : MeshSelect(mesh, adjacency, mesh.getSelectedTriangles(), mesh.getSelectedVertices())
{
}

// Keeps references to the mesh, the adjacency and both sets, and raw pointers to the index and
// position arrays. All must outlive the object, and an edit that reallocates those arrays leaves
// the pointers dangling.
MeshSelect::MeshSelect(const CompactMesh& mesh, const MeshAdjTris& adjacency, BitVector& triangles,
                       BitVector& vertices)
    : m_mesh(mesh),
      m_adjacency(adjacency),
      m_triangles(triangles),
      m_vertices(vertices),
      m_tris(mesh.getTrianglesRaw()),
      m_positions(mesh.getVerticesRaw())
{
}

BitVector& MeshSelect::getSelectedVertices()
{
    sizeSelectionTo(m_vertices, m_mesh.getNumVertices());
    return m_vertices;
}

BitVector& MeshSelect::getSelectedTriangles()
{
    sizeSelectionTo(m_triangles, m_mesh.getNumTriangles());
    return m_triangles;
}

// Projects each vertex with the matrix and selects it if it lands inside the polygon, whose
// corners must be in the coordinates reached after the division by w. Depth is never computed, so
// vertices hidden behind others are selected too. An empty polygon adds nothing.
void MeshSelect::selectVertices(const krLinear::ProjMatrix& matrix, const kr::vector<krLinear::Point>& polygon)
{
    const int32_t numVerts = m_mesh.getNumVertices();
    debugChannel().print("MeshSelect::selectVertices: vertices(%d) triangles(%d)\n", numVerts,
                         m_mesh.getNumTriangles());
    const SelectWatch watch;
    BitVector& selected = getSelectedVertices();
    float m[16];
    const double* md = matrix;
    for (int i = 0; i < 16; ++i)
        m[i] = float(md[i]);
    const int n = polygon.size();
    // One extra slot closes the ring: with n = 4, five corners are stored and i = 4 wraps to
    // corner 0. Testing n > 0 in the loop keeps i % n from dividing by zero.
    std::vector<float> corners(2 * (size_t(n) + 1));
    for (int i = 0; i <= n && n > 0; ++i) {
        corners[2 * size_t(i)] = float(polygon[i % n][0]);
        corners[2 * size_t(i) + 1] = float(polygon[i % n][1]);
    }
    const auto* ring = reinterpret_cast<const float(*)[2]>(corners.data());
    for (int32_t v = 0; v < numVerts && n > 0; ++v) {
        const float* p = m_positions + 3 * size_t(v);
        // The point is multiplied as a row vector, so the translation sits in elements 12 and 13.
        const float x = p[0] * m[0] + p[1] * m[4] + p[2] * m[8] + m[12];
        const float y = p[0] * m[1] + p[1] * m[5] + p[2] * m[9] + m[13];
        const float w = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + m[15];
        const float q[2] = {x / w, y / w};
        if (pointPolygonIntersect2D(q, ring, n))
            selected.setBit(v);
    }
    debugChannel().print("  selected vertices(%d): %f s\n", selected.numSet(), watch.seconds());
}

// minCount is the number of selected corners a triangle needs: 1 takes every triangle touching the
// selection, 3 only those wholly inside it. Zero or less takes them all, more than 3 none.
void MeshSelect::selectTrianglesFromVertices(int32_t minCount)
{
    debugChannel().print("MeshSelect::selectedTrianglesFromVertices()\n");
    const SelectWatch watch;
    BitVector& verts = getSelectedVertices();
    BitVector& tris = getSelectedTriangles();
    tris.clearBits();
    for (int32_t t = 0; t < m_mesh.getNumTriangles(); ++t) {
        int32_t count = 0;
        for (int c = 0; c < 3; ++c)
            if (verts.isBitSet(m_tris[3 * size_t(t) + c]))
                ++count;
        if (count >= minCount)
            tris.setBit(t);
    }
    debugChannel().print("  selected triangles(%d): %f s\n", tris.numSet(), watch.seconds());
}

// Gives the same triangles as a minCount of 1.
void MeshSelect::selectAllTrianglesFromVertices()
{
    debugChannel().print("MeshSelect::selectAllTrianglesFromVertices()\n");
    const SelectWatch watch;
    BitVector& verts = getSelectedVertices();
    BitVector& tris = getSelectedTriangles();
    tris.clearBits();
    for (int32_t t = 0; t < m_mesh.getNumTriangles(); ++t)
        for (int c = 0; c < 3; ++c)
            if (verts.isBitSet(m_tris[3 * size_t(t) + c]))
                tris.setBit(t);
    debugChannel().print("  selected triangles(%d): %f s\n", tris.numSet(), watch.seconds());
}

// Vertices that belong to no selected triangle end up unselected, even if they were selected
// before.
void MeshSelect::selectVerticesFromTriangles()
{
    debugChannel().print("MeshSelect::selectVerticesFromTriangles()\n");
    const SelectWatch watch;
    BitVector& verts = getSelectedVertices();
    BitVector& tris = getSelectedTriangles();
    verts.clearBits();
    for (int32_t t = 0; t < m_mesh.getNumTriangles(); ++t)
        if (tris.isBitSet(t))
            for (int c = 0; c < 3; ++c)
                verts.setBit(m_tris[3 * size_t(t) + c]);
    debugChannel().print("  selected vertices(%d): %f s\n", verts.numSet(), watch.seconds());
}

// Grows the selection across shared vertices, not just shared edges. Without oneRing it floods
// everything connected to the starting triangles; with it, only those starting triangles spread.
void MeshSelect::selectTrianglesRecursive(bool oneRing)
{
    debugChannel().print("MeshSelect::selectTrianglesRecursive()\n");
    const SelectWatch watch;
    BitVector& tris = getSelectedTriangles();
    std::vector<int32_t> stack;
    // The seeds are gathered before any bit is added, so a one-ring pass cannot spread from
    // triangles it has just selected.
    for (int32_t t = 0; t < m_mesh.getNumTriangles(); ++t)
        if (tris.isBitSet(t))
            stack.push_back(t);
    while (!stack.empty()) {
        const int32_t t = stack.back();
        stack.pop_back();
        for (int c = 0; c < 3; ++c) {
            const int32_t v = m_tris[3 * size_t(t) + c];
            const int32_t* around = m_adjacency.triIndices(v);
            for (int32_t k = 0; k < m_adjacency.numTris(v); ++k) {
                // The selection bit doubles as the visited mark. It is set before the push, so no
                // triangle enters the stack twice and the loop ends.
                if (tris.isBitSet(around[k]))
                    continue;
                tris.setBit(around[k]);
                if (!oneRing)
                    stack.push_back(around[k]);
            }
        }
    }
    debugChannel().print("   %f s\n", watch.seconds());
}

void MeshSelect::invertTriangleSelection()
{
    BitVector& tris = getSelectedTriangles();
    for (int32_t t = 0; t < tris.size(); ++t) {
        if (tris.isBitSet(t))
            tris.clearBit(t);
        else
            tris.setBit(t);
    }
}

// Adds to the set without sizing it; the caller must pass one that already covers the mesh's
// triangles.
void MeshSelect::selectTrisAdjacentToVert(int32_t v, BitVector& set)
{
    const int32_t* around = m_adjacency.triIndices(v);
    for (int32_t k = 0; k < m_adjacency.numTris(v); ++k)
        set.setBit(around[k]);
}

// Selects the triangles around each coordinate: those at one corner if it lies on a vertex, at
// both ends if on an edge, at all three corners if inside.
void MeshSelect::selectAffectedTriangles(const std::deque<MeshCoord>& coords, double tolerance)
{
    BitVector& tris = getSelectedTriangles();
    for (const MeshCoord& mc : coords) {
        if (!mc.valid())
            continue;
        const int32_t* corner = m_tris + 3 * size_t(mc.triangle);
        int index = -1;
        // The vertex test comes first because a point at a corner can also count as lying on an
        // edge, which would select more than needed.
        if (mc.onVertex(m_positions, m_tris, tolerance, &index)) {
            selectTrisAdjacentToVert(corner[index], tris);
        } else if (mc.onEdge(m_positions, m_tris, tolerance, &index)) {
            selectTrisAdjacentToVert(corner[index], tris);
            // Edge index runs from corner index to the next one, so edge 2 joins corners 2 and 0.
            selectTrisAdjacentToVert(corner[(index + 1) % 3], tris);
        } else {
            for (int c = 0; c < 3; ++c)
                selectTrisAdjacentToVert(corner[c], tris);
        }
    }
}

kr::Reference<MeshSubset> makeMeshSubset(const CompactMesh& mesh, const BitVector& triangles,
                                         const BitVector& vertices)
{
    std::vector<int32_t> verts, tris;
    // The sets are const and cannot be resized here, so the scan stops at the shorter length: 100
    // vertices with an 80-bit set reads 80, and the rest count as unselected. The lists come out
    // in ascending order.
    const int32_t nv = std::min(mesh.getNumVertices(), vertices.size());
    const int32_t nt = std::min(mesh.getNumTriangles(), triangles.size());
    for (int32_t v = 0; v < nv; ++v)
        if (vertices.isBitSet(v))
            verts.push_back(v);
    for (int32_t t = 0; t < nt; ++t)
        if (triangles.isBitSet(t))
            tris.push_back(t);
    return kr::Reference<MeshSubset>(
        new MeshSubset(int32_t(verts.size()), verts.data(), int32_t(tris.size()), tris.data()));
}

kr::Reference<MeshSubset> selectionSubset(const CompactMesh& mesh)
{
    return makeMeshSubset(mesh, mesh.getSelectedTriangles(), mesh.getSelectedVertices());
}

}  // namespace krGeom
