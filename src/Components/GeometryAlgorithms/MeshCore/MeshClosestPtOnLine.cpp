/*
 * Finds the place on a mesh line nearest to a point. Construction cuts out the strip of triangles
 * along the line, marks the line's edges on the full mesh, and builds an octree with triangle
 * lists over the strip. A query finds the nearest place on the strip, derives a search box from
 * it, and projects the point onto the line edges in the octree leaves that the box meets. The
 * search runs in strip numbering; a vertex map leads back to the full mesh, where edges are looked
 * up and the answer is expressed.
 */
#include "GeometryAlgorithms/MeshCore/MeshClosestPtOnLine.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "Base/Linear/Intersect.h"
#include "Base/Linear/Line.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/ReferenceCount.h"
#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshClosestPoint.h"
#include "GeometryAlgorithms/MeshCore/MeshExtract.h"
#include "GeometryAlgorithms/MeshCore/MeshMeasures.h"
#include "GeometryAlgorithms/MeshCore/MeshSelect.h"
#include "GeometryAlgorithms/MeshCore/OctreePartition.h"
#include "GeometryAlgorithms/Spatial/TreeIterators.h"
#include "GeometryDefinitions/BitVector.h"
#include "GeometryDefinitions/BoundingBox.h"
#include "GeometryDefinitions/Octree.h"

namespace krGeom {

namespace {

// 0, 1 or 2 when {a, b} is that edge of triangle t, else -1.
int32_t lineEdgeSlot(const int32_t* tris, int32_t t, int32_t a, int32_t b)
{
    const int32_t* c = tris + 3 * size_t(t);
    for (int32_t s = 0; s < 3; ++s) {
        const int32_t p = c[s];
        // Slot 2 joins the last corner to the first: with corners (7, 4, 9) the pair {9, 7} is
        // slot 2, in either direction.
        const int32_t q = c[(s + 1) % 3];
        if ((p == a && q == b) || (p == b && q == a))
            return s;
    }
    return -1;
}

krLinear::Point lineVertexPoint(const float* vertices, int32_t v)
{
    const float* p = vertices + 3 * size_t(v);
    return krLinear::Point(double(p[0]), double(p[1]), double(p[2]));
}

}  // namespace

class MeshClosestPtOnLineImpl : public kr::ImplBase {
public:
    MeshClosestPtOnLineImpl(const CompactMesh& mesh, const MeshAdjTris& adjTris, const MeshSequence& line);

    MeshCoord query(const krLinear::Point& point) const;

private:
    bool isLineEdge(int32_t i, int32_t j) const;
    MeshCoord vertexCoord(int32_t v) const;
    MeshCoord edgeCoord(int32_t a, int32_t b, double t) const;

    const CompactMesh& m_mesh;
    const MeshAdjTris& m_adj;
    // The strip has vertex and triangle numbers of its own; m_stripAdj, m_octree and m_octreeTris
    // use those, while m_adj and both bit vectors use the full mesh's.
    kr::Reference<CompactMesh> m_strip;
    MeshAdjTris m_stripAdj;
    // Leads from a strip vertex to its full-mesh vertex, or to -1 when that vertex belongs to the
    // strip but not to the line.
    std::vector<int32_t> m_vertexMap;
    // Bit 3 * t + s stands for slot s of full-mesh triangle t, as lineEdgeSlot numbers them: slot
    // 2 of triangle 5 is bit 17.
    BitVector m_lineEdges;
    BitVector m_lineVertices;
    kr::Reference<Octree> m_octree;
    kr::Reference<OctreeTris> m_octreeTris;
};

MeshClosestPtOnLineImpl::MeshClosestPtOnLineImpl(const CompactMesh& mesh, const MeshAdjTris& adjTris,
                                                 const MeshSequence& line)
    : m_mesh(mesh), m_adj(adjTris), m_strip(new CompactMesh), m_lineVertices(mesh.getNumVertices())
{
    const int32_t numVertices = mesh.getNumVertices();
    const int32_t numPoints = line.getPoints().size();
    const int32_t* points = line.getPoints().get();
    for (int32_t i = 0; i < numPoints; ++i)
        if (points[i] >= 0 && points[i] < numVertices)
            m_lineVertices.setBit(points[i]);

    BitVector triangles(mesh.getNumTriangles());
    BitVector vertices(numVertices);
    vertices = m_lineVertices;
    MeshSelect select(mesh, adjTris, triangles, vertices);
    // The order matters: the triangles are chosen from the line's vertices first, and only then
    // can the vertex set take in their third corners, which the extracted strip needs.
    select.selectTrianglesFromVertices(2);
    select.selectVerticesFromTriangles();
    meshExtract(*m_strip, mesh, *makeMeshSubset(mesh, triangles, vertices));
    meshAdjTris(*m_strip, m_stripAdj);

    // One entry is added per kept vertex in ascending order, so this relies on the extraction
    // numbering the strip's vertices the same way. Kept vertices 2, 5 and 8, with 2 and 8 on the
    // line, give {2, -1, 8}.
    for (int32_t v = 0; v < numVertices; ++v)
        if (vertices.isBitSet(v))
            m_vertexMap.push_back(m_lineVertices.isBitSet(v) ? v : -1);

    const int32_t* tris = mesh.getTrianglesRaw();
    m_lineEdges.resize(3 * mesh.getNumTriangles());
    const int32_t numRuns = line.getLengths().size();
    int32_t offset = 0;
    for (int32_t r = 0; r < numRuns; ++r) {
        const int32_t length = line.getLengths()[r];
        // Starting at 1 within each run keeps the end of one polyline from being joined to the
        // start of the next: lengths 3 and 2 give the pairs (0, 1), (1, 2) and (3, 4), but not (2,
        // 3).
        for (int32_t i = 1; i < length; ++i) {
            const int32_t a = points[offset + i - 1];
            const int32_t b = points[offset + i];
            if (a < 0 || a >= numVertices || b < 0 || b >= numVertices)
                continue;
            // The edge is marked in every triangle that holds it, and a pair that is no mesh edge
            // marks nothing.
            for (int32_t k = 0; k < adjTris.numTris(a); ++k) {
                const int32_t t = adjTris.triIndices(a)[k];
                const int32_t s = lineEdgeSlot(tris, t, a, b);
                if (s >= 0)
                    m_lineEdges.setBit(3 * t + s);
            }
        }
        offset += length;
    }

    BoundingBox box;
    box.zero();
    meshBoundingBox(*m_strip, box);
    // Built over the strip, so the leaf lists name strip triangles; filling the lists needs the
    // finished octree.
    m_octree = new Octree(m_strip->getNumVertices(), m_strip->getVerticesRaw(), box, true, 16);
    m_octreeTris = new OctreeTris;
    computeOctreeTris(*m_strip, *m_octree, *m_octreeTris);
}

// Takes strip vertices. Both ends being on the line is not enough: a line running 1, 2, 3 along
// triangle (1, 2, 3) does not follow the edge from 1 to 3, so the marked bits decide.
bool MeshClosestPtOnLineImpl::isLineEdge(int32_t i, int32_t j) const
{
    const int32_t a = m_vertexMap[size_t(i)];
    const int32_t b = m_vertexMap[size_t(j)];
    if (a < 0 || b < 0)
        return false;
    const int32_t* tris = m_mesh.getTrianglesRaw();
    for (int32_t k = 0; k < m_adj.numTris(a); ++k) {
        const int32_t t = m_adj.triIndices(a)[k];
        const int32_t s = lineEdgeSlot(tris, t, a, b);
        if (s >= 0 && m_lineEdges.isBitSet(3 * t + s))
            return true;
    }
    return false;
}

MeshCoord MeshClosestPtOnLineImpl::vertexCoord(int32_t v) const
{
    if (m_adj.numTris(v) == 0)
        return MeshCoord();
    const int32_t t = m_adj.triIndices(v)[0];
    const int32_t* c = m_mesh.getTrianglesRaw() + 3 * size_t(t);
    return MeshCoord(t, c[0] == v ? 1.0 : 0.0, c[1] == v ? 1.0 : 0.0, c[0] != v && c[1] != v ? 1.0 : 0.0);
}

// Uses the first triangle around a that also holds b, with t running from a to b. For corners (4,
// 9, 6), a = 9, b = 4 and t = 0.25 the weights are 0.25, 0.75 and 0.
MeshCoord MeshClosestPtOnLineImpl::edgeCoord(int32_t a, int32_t b, double t) const
{
    const int32_t* tris = m_mesh.getTrianglesRaw();
    for (int32_t k = 0; k < m_adj.numTris(a); ++k) {
        const int32_t tri = m_adj.triIndices(a)[k];
        const int32_t* c = tris + 3 * size_t(tri);
        if (c[0] != b && c[1] != b && c[2] != b)
            continue;
        double w[3];
        for (int32_t s = 0; s < 3; ++s)
            w[s] = c[s] == a ? 1.0 - t : c[s] == b ? t : 0.0;
        return MeshCoord(tri, w[0], w[1], w[2]);
    }
    return MeshCoord();
}

MeshCoord MeshClosestPtOnLineImpl::query(const krLinear::Point& point) const
{
    // The triangle starts at -1 because the search leaves the coordinate untouched when it finds
    // nothing, as with an empty strip.
    MeshCoord onStrip(-1, 0.0, 0.0, 0.0);
    meshClosestPoint(*m_strip, *m_octree, m_stripAdj, point, &onStrip);
    if (onStrip.triangle < 0)
        return MeshCoord();
    const float* stripVertices = m_strip->getVerticesRaw();
    const int32_t* stripTris = m_strip->getTrianglesRaw();
    const int32_t* corner = stripTris + 3 * size_t(onStrip.triangle);
    int32_t lineCorner = -1;
    for (int32_t k = 0; k < 3; ++k)
        if (m_vertexMap[size_t(corner[k])] >= 0)
            lineCorner = corner[k];

    const krLinear::Point closest = onStrip.evaluate(stripVertices, stripTris);
    BoundingBox box;
    // The box spans the point and its nearest strip place, so its diagonal is their distance, and
    // it is then widened by that much: for (0, 0, 0) and (3, 4, 0) by 5.
    box.setInvalid();
    box.extend(krLinear::PointFlt(point));
    box.extend(krLinear::PointFlt(closest));
    box.extend(box.diagonalLength());
    // With the point on the strip both ends coincide, and widening by a diagonal of zero leaves no
    // region to search.
    if (box.diagonalLength() < krLinear::epsilonTolFlt && lineCorner >= 0) {
        // On the strip: the line may still pass far from the corner under
        // the point, but never farther than that corner.
        box.setInvalid();
        box.extend(krLinear::PointFlt(point));
        box.extend(krLinear::PointFlt(lineVertexPoint(stripVertices, lineCorner)));
        box.extend(2.0f * box.diagonalLength());
    }

    const float* vertices = m_mesh.getVerticesRaw();
    double best = DBL_MAX;
    MeshCoord answer;
    static const int32_t kEdgeCorners[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (OctreeBBoxIntersectIt it(*m_octree, box); it.valid(); it.next()) {
        const OctreeIterator leaf = it.get();
        if (!leaf.isLeaf())
            continue;
        const int32_t leafNum = leaf.getLeafNum();
        if (leafNum < 0 || leafNum >= m_octreeTris->numVoxels())
            continue;
        const int32_t n = m_octreeTris->numTris(leafNum);
        const int32_t* list = m_octreeTris->firstTri(leafNum);
        for (int32_t k = 0; k < n; ++k) {
            const int32_t* c = stripTris + 3 * size_t(list[k]);
            // These pairs need not follow the slot numbering, since isLineEdge finds the slot from
            // the vertices.
            for (const auto& e : kEdgeCorners) {
                if (!isLineEdge(c[e[0]], c[e[1]]))
                    continue;
                const int32_t a = m_vertexMap[size_t(c[e[0]])];
                const int32_t b = m_vertexMap[size_t(c[e[1]])];
                const krLinear::ParamLine segment(lineVertexPoint(vertices, a), lineVertexPoint(vertices, b));
                const krLinear::Point foot = segment.projectBounded(point, 0.0, 1.0);
                const double d2 = krLinear::distance2(point, foot);
                // Strict, so a tie keeps the earlier edge; when no line edge turns up, the answer
                // stays as default constructed.
                if (d2 < best) {
                    // The raw parameter can fall beyond the ends and is clamped to match the
                    // bounded foot: 1.3 becomes 1, which puts the whole weight on b and keeps the
                    // weights between 0 and 1.
                    double t = krLinear::projectParam(point, segment);
                    t = t < 0.0 ? 0.0 : t > 1.0 ? 1.0 : t;
                    best = d2;
                    answer = edgeCoord(a, b, t);
                }
            }
        }
    }
    return answer;
}

MeshClosestPtOnLine::MeshClosestPtOnLine(const CompactMesh& mesh, const MeshAdjTris& adjTris,
                                         const MeshSequence& line)
    : m_impl(new MeshClosestPtOnLineImpl(mesh, adjTris, line)), m_owner(true)
{
}

MeshClosestPtOnLine::MeshClosestPtOnLine(const MeshClosestPtOnLine& other) : m_impl(other.m_impl), m_owner(false)
{
}

MeshClosestPtOnLine::~MeshClosestPtOnLine()
{
    // A copy only borrows the implementation, so destroying it leaves the original usable and
    // nothing is deleted twice.
    if (m_owner)
        delete m_impl;
}

MeshCoord MeshClosestPtOnLine::operator()(const krLinear::Point& point) const { return m_impl->query(point); }

}  // namespace krGeom
