/*
 * Triangulates a polygon, given as an ordered ring of vertices, by cutting it along its shortest
 * usable diagonals first. Lengths come from the 3D points, while crossing and inside tests use the
 * matching 2D points. The ring starts as a single chain; each accepted diagonal replaces one chain
 * with two that share its ends, until the chains are triangles. The working arrays are members, so
 * one object can be used repeatedly but not for two triangulations at once.
 */
#include "Tessellation/TessGreedyTriangulate.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Base/Linear/Tolerance.h"
#include "GeometryAlgorithms/Planar/PolygonTests.h"
#include "Tessellation/TessDumps.h"
#include "Tessellation/TessPredicates.h"
#include "Tessellation/TessResults.h"

namespace krTess {

using krLinear::Point2;

namespace impl {

void tessTriangleCandidateEdge::print() const
{
    std::printf("start id: %d :: end id: %d :: length : %lf \n", startId, endId, length);
}

// Gives the first position of the vertex in the chain, or -1 along with false when it is absent.
bool tessVertexChain::find(int vertex, int& position) const
{
    for (int i = 0; i < vertices.size(); ++i)
        if (vertices[i] == vertex) {
            position = i;
            return true;
        }
    position = -1;
    return false;
}

void tessVertexChain::print() const
{
    std::printf("length : %d \n", vertices.size());
    for (int i = 0; i < vertices.size(); ++i)
        std::printf("i : %d :: vertex id : %d \n", i, vertices[i]);
    std::printf("--------------end chain ------------------------------\n");
}

}  // namespace impl

void TessGreedyTriangulate::init()
{
    vertexIds.clear();
    chains.clear();
    candidates.clear();
}

// Succeeds only if every chain ends up as a triangle: 5 vertices need 2 cuts and give 3 triangles,
// or 9 indices. Three vertices need no cut and come back as they are. After a false result the
// triangle array may hold part of the output and should not be used.
bool TessGreedyTriangulate::triangulate(const kr::vector<krLinear::Point>& points3d,
                                        const kr::vector<Point2>& points2d, kr::vector<int>& triangles)
{
    triangles.clear();
    const int n = points3d.size();
    // Every index must have a parameter point too.
    if (n <= 2 || points2d.size() < n)
        return false;
    init();
    for (int i = 0; i < n; ++i)
        vertexIds.append(i);
    impl::tessVertexChain all;
    all.vertices = vertexIds;
    chains.append(all);

    for (int i = 0; i < n - 2; ++i) {
        // Vertex 0 stops one short because the last vertex is its neighbour, and that pair is a
        // side. For n = 5 the candidates are 0-2, 0-3, 1-3, 1-4 and 2-4.
        const int last = i == 0 ? n - 2 : n - 1;
        for (int j = i + 2; j <= last; ++j) {
            // Coincident points would give a diagonal without length, which would sort to the
            // front and be cut first.
            if (krLinear::equivalent(points3d[i], points3d[j], krLinear::epsilonTol))
                continue;
            candidates.append(kr::Reference<impl::tessTriangleCandidateEdge>(
                new impl::tessTriangleCandidateEdge(i, j, krLinear::distance2(points3d[i], points3d[j]))));
        }
    }
    // The stable sort keeps diagonals of equal length in the order they were made, so ties are
    // settled the same way on each run.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const kr::Reference<impl::tessTriangleCandidateEdge>& a,
                        const kr::Reference<impl::tessTriangleCandidateEdge>& b) { return a->length < b->length; });

    for (const kr::Reference<impl::tessTriangleCandidateEdge>& c : candidates) {
        int chain, p, q;
        if (isEdgeInChain(chains, *c, chain, p, q) && isEdgeLegal(points2d, chains, chain, *c))
            splitChain(chains, chain, p, q, *c);
    }
    if (!convertToTriangleIndexArray(chains, triangles))
        return false;
    return triangles.size() % 3 == 0;
}

// Ends that lie in different chains were separated by an earlier cut, so the diagonal would cross
// it. In a ring 0 1 2 3 cut along 0-2, the chains are 0 1 2 and 2 3 0, and 1-3 is found in
// neither.
bool TessGreedyTriangulate::isEdgeInChain(const kr::vector<impl::tessVertexChain>& list,
                                          const impl::tessTriangleCandidateEdge& candidate, int& chain,
                                          int& startPos, int& endPos) const
{
    for (int k = 0; k < list.size(); ++k) {
        int p, q;
        if (list[k].find(candidate.startId, p) && list[k].find(candidate.endId, q)) {
            chain = k;
            startPos = p;
            endPos = q;
            return true;
        }
    }
    return false;
}

// A diagonal is legal if it meets the chain's sides only at its own ends and its midpoint is not
// outside the chain. The midpoint test is needed because a diagonal spanning a notch can cross no
// side and still run outside.
bool TessGreedyTriangulate::isEdgeLegal(const kr::vector<Point2>& points2d,
                                        const kr::vector<impl::tessVertexChain>& list, int chain,
                                        const impl::tessTriangleCandidateEdge& candidate) const
{
    const Point2& a = points2d[candidate.startId];
    const Point2& b = points2d[candidate.endId];
    const kr::vector<int>& vs = list[chain].vertices;
    kr::vector<Point2> ring;
    ring.reserve(vs.size() + 1);
    for (int i = 0; i < vs.size(); ++i) {
        const Point2& c = points2d[vs[i]];
        const Point2& d = points2d[vs[(i + 1) % vs.size()]];
        ring.append(c);
        Point2 p, q;
        double s[2] = {0.0, 0.0}, u[2] = {0.0, 0.0};
        segmentIntersectionType type;
        lineSegmentIntersection(a, b, c, d, p, q, s, u, type, 1e-6);
        if (type == segmentsCross) {
            // The sides next to the diagonal's ends touch it there, at parameter 0 or 1, and must
            // not count as crossings.
            const bool atEnd = std::fabs(s[0]) < krLinear::epsilonTol || std::fabs(s[0] - 1.0) < krLinear::epsilonTol;
            if (!atEnd)
                return false;
        } else if (type == segmentsOverlap) {
            return false;
        }
    }
    ring.append(ring[0]);
    const Point2 mid(0.5 * a[0] + 0.5 * b[0], 0.5 * a[1] + 0.5 * b[1]);
    krGeom::pointPolygonRelation rel;
    krGeom::isPointInPolygon(mid, ring, rel, 1e-6);
    return rel != krGeom::kPointOutsidePolygon;
}

void TessGreedyTriangulate::initWS(int firstSize, int secondSize)
{
    firstPart.clear();
    secondPart.clear();
    firstPart.reserve(firstSize);
    secondPart.reserve(secondSize);
}

// Cuts one chain at two positions, both of which go into both parts. Chain 0 1 2 3 4 cut at
// positions 1 and 3 gives 1 2 3 and 3 4 0 1. Both parts keep the direction of the ring, and so do
// the final triangles.
bool TessGreedyTriangulate::splitChain(kr::vector<impl::tessVertexChain>& list, int chain, int p, int q,
                                       const impl::tessTriangleCandidateEdge&)
{
    if (chain < 0 || chain >= list.size())
        return false;
    const int lo = std::min(p, q), hi = std::max(p, q);
    // Taken by value, since the chain is erased from the list below. The erase also shifts later
    // chains, so chain indices found before the call no longer hold.
    const kr::vector<int> vs = list[chain].vertices;
    const int m = vs.size();
    initWS(hi - lo + 1, m - hi + lo + 1);
    for (int i = lo; i <= hi; ++i)
        firstPart.append(vs[i]);
    for (int i = hi; i < m; ++i)
        secondPart.append(vs[i]);
    for (int i = 0; i <= lo; ++i)
        secondPart.append(vs[i]);
    list.erase(list.begin() + chain);
    impl::tessVertexChain a, b;
    a.vertices = firstPart;
    b.vertices = secondPart;
    list.append(a);
    list.append(b);
    return true;
}

// Appends to the output and stops at the first chain that is not a triangle, so clearing the array
// is left to the caller.
bool TessGreedyTriangulate::convertToTriangleIndexArray(const kr::vector<impl::tessVertexChain>& list,
                                                        kr::vector<int>& triangles) const
{
    if (list.empty())
        return false;
    for (const impl::tessVertexChain& c : list) {
        if (!c.isTriangle())
            return false;
        triangles.append(c.vertices[0]);
        triangles.append(c.vertices[1]);
        triangles.append(c.vertices[2]);
    }
    return true;
}

// Does nothing unless KR_TESS_DEBUG_DIR is set and not empty. Each call overwrites the same file
// in that directory, which must already exist.
void TessGreedyTriangulate::drawTriangles(const kr::vector<krLinear::Point>& points3d,
                                          const kr::vector<int>& triangles) const
{
    if (triangles.size() < 3)
        return;
    const char* dir = std::getenv("KR_TESS_DEBUG_DIR");
    if (!dir || !*dir)
        return;
    const std::string path = std::string(dir) + "/greedyTriangulation.tt";
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file)
        return;
    for (int t = 0; t + 2 < triangles.size(); t += 3) {
        kr::vector<krLinear::Point> loop;
        // Repeating corner 0 closes the outline. An index out of range empties the loop, which
        // marks the triangle to be skipped below.
        for (int k : {0, 1, 2, 0}) {
            const int idx = triangles[t + k];
            if (idx < 0 || idx >= points3d.size()) {
                loop.clear();
                break;
            }
            loop.append(points3d[idx]);
        }
        if (loop.empty())
            continue;
        CurveData data;
        pointsToData(loop, data);
        write_pallix_tt_curve_tess(file, data);
    }
    std::fclose(file);
}

}  // namespace krTess
