#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <set>
#include <string>

#include "GeometryAlgorithms/Planar/PolygonTests.h"
#include "GeometryDefinitions/tests/TimeLimit.h"
#include "Tessellation/Tess2dConstrainedTriangulate.h"
#include "Tessellation/TessPredicates.h"
#include "Tessellation/tests/CdtInputKit.h"

#ifdef KR_HAVE_CGAL
#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Constrained_triangulation_face_base_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#endif

using namespace krTess;
using krLinear::Point2;

namespace {

using CdtTriangleSet = std::set<std::array<int, 3>>;

// Triangles as index triples turned to start at their smallest index, so
// that two triangulations compare as sets.
CdtTriangleSet cdtTriangleSet(const kr::vector<int>& tris)
{
    CdtTriangleSet out;
    for (int t = 0; t + 2 < tris.size(); t += 3) {
        std::array<int, 3> a{tris[t], tris[t + 1], tris[t + 2]};
        std::rotate(a.begin(), std::min_element(a.begin(), a.end()), a.end());
        out.insert(a);
    }
    return out;
}

double cdtTriangleArea(const kr::vector<Point2>& pts, const kr::vector<int>& tris, int t)
{
    return area2d(pts[tris[t]], pts[tris[t + 1]], pts[tris[t + 2]]);
}

Point2 cdtCentroid(const kr::vector<Point2>& pts, const kr::vector<int>& tris, int t)
{
    const Point2 &a = pts[tris[t]], &b = pts[tris[t + 1]], &c = pts[tris[t + 2]];
    return Point2((a[0] + b[0] + c[0]) / 3.0, (a[1] + b[1] + c[1]) / 3.0);
}

void cdtAppendLoop(kr::vector<int>& indices, kr::vector<int>& sizes, std::initializer_list<int> loop)
{
    for (int i : loop)
        indices.append(i);
    sizes.append(int(loop.size()));
}

}  // namespace

TEST(Tess2dCdtRuns, threePointsGiveTheirTriangle)
{
    Tess2dConstrainedTriangulate cdt;
    kr::vector<int> tris{9, 9};
    const kr::vector<Point2> pts{{0, 0}, {0, 1}, {1, 0}};  // clockwise: still (0, 1, 2)
    EXPECT_TRUE(cdt.triangulate(pts, 3, {}, {}, true, tris));
    EXPECT_EQ(tris, (kr::vector<int>{0, 1, 2}));
    EXPECT_FALSE(cdt.triangulate(kr::vector<Point2>{{0, 0}, {1, 1}}, 2, {}, {}, true, tris));
    EXPECT_TRUE(tris.empty());
}

TEST(Tess2dCdtRuns, squareLoopGivesTwoTriangles)
{
    const kr::vector<Point2> pts{{0, 0}, {1, 0}, {1, 1}, {0.05, 0.9}};
    kr::vector<int> idx, sizes, tris;
    cdtAppendLoop(idx, sizes, {0, 1, 2, 3, 0});
    Tess2dConstrainedTriangulate cdt;
    ASSERT_TRUE(cdt.triangulate(pts, 4, idx, sizes, true, tris));
    ASSERT_EQ(tris.size(), 6);
    double area = 0.0;
    for (int t = 0; t < tris.size(); t += 3) {
        EXPECT_GT(cdtTriangleArea(pts, tris, t), 0.0);  // counter-clockwise
        area += cdtTriangleArea(pts, tris, t);
        for (int k = 0; k < 3; ++k)
            EXPECT_LT(tris[t + k], 4);
    }
    EXPECT_NEAR(area, std::fabs(polygonArea(pts)), 1e-12);
    EXPECT_EQ(cdt.getFailedConstraints(), 0);
}

TEST(Tess2dCdtRuns, concaveLoopAndHoleKeepOnlyInsideTriangles)
{
    // L shape, counter-clockwise.
    const kr::vector<Point2> ell{{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}};
    kr::vector<int> idx, sizes, tris;
    cdtAppendLoop(idx, sizes, {0, 1, 2, 3, 4, 5, 0});
    Tess2dConstrainedTriangulate cdt;
    ASSERT_TRUE(cdt.triangulate(ell, 6, idx, sizes, true, tris));
    kr::vector<Point2> ring = ell;
    ring.append(ell[0]);
    double area = 0.0;
    for (int t = 0; t < tris.size(); t += 3) {
        krGeom::pointPolygonRelation rel;
        krGeom::isPointInPolygon(cdtCentroid(ell, tris, t), ring, rel, 1e-9);
        EXPECT_EQ(rel, krGeom::kPointInsidePolygon);
        area += cdtTriangleArea(ell, tris, t);
    }
    EXPECT_NEAR(area, 3.0, 1e-12);

    // Square with a clockwise square hole and samples between them.
    kr::vector<Point2> pts{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {1, 3}, {3, 3}, {3, 1}};
    pts.append(Point2(0.5, 2.1));
    pts.append(Point2(3.5, 1.9));
    pts.append(Point2(2.2, 0.4));
    idx.clear();
    sizes.clear();
    cdtAppendLoop(idx, sizes, {0, 1, 2, 3, 0});
    cdtAppendLoop(idx, sizes, {4, 5, 6, 7, 4});
    ASSERT_TRUE(cdt.triangulate(pts, 8, idx, sizes, true, tris));
    area = 0.0;
    for (int t = 0; t < tris.size(); t += 3) {
        const Point2 c = cdtCentroid(pts, tris, t);
        EXPECT_FALSE(c[0] > 1 && c[0] < 3 && c[1] > 1 && c[1] < 3) << "triangle in the hole";
        area += cdtTriangleArea(pts, tris, t);
    }
    EXPECT_NEAR(area, 12.0, 1e-12);
}

TEST(Tess2dCdtRuns, insertionOrderSpreadsBoundaryPoints)
{
    // A circle of 12 boundary points: with numBoundaryPoints = n they go in
    // as 0, 5, 10, then the rest in order; with 0 in index order.
    kr::vector<Point2> pts;
    for (int i = 0; i < 12; ++i)
        pts.append(Point2(std::cos(i * 0.5236 + 0.01 * i), std::sin(i * 0.5236 + 0.01 * i)));
    for (int numBoundary : {12, 0}) {
        Tess2dConstrainedTriangulate cdt;
        kr::vector<int> tris;
        ASSERT_TRUE(cdt.triangulate(pts, numBoundary, {}, {}, true, tris));
        kr::vector<int> order;
        for (krGeom::TopoMeshVertex v = cdt.getMesh()->firstVertex(); v; v = v.nextInMesh()) {
            const int i = cdt.getVertexIndex(v);
            if (i < 12)
                order.append(i);
        }
        const kr::vector<int> expected = numBoundary == 12
                                             ? kr::vector<int>{0, 5, 10, 1, 2, 3, 4, 6, 7, 8, 9, 11}
                                             : kr::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
        EXPECT_EQ(order, expected);
        // No loop: every triangle of the hull remains.
        EXPECT_EQ(tris.size() / 3, 10);
    }
}

// A loop side that runs through another input point is inserted in two
// pieces; before, it was skipped and the notch triangle stayed.
TEST(Tess2dCdtRuns, constraintThroughAnInputPointIsSplit)
{
    // The side 2 -> 3 passes through point 6; the loop is concave at 3.
    const kr::vector<Point2> pts{{0, 0}, {4, 0}, {4, 4}, {2, 2.5}, {0, 4}, {2, 0.5}, {3, 3.25}};
    kr::vector<int> idx, sizes, tris;
    cdtAppendLoop(idx, sizes, {0, 5, 1, 2, 3, 4, 0});
    Tess2dConstrainedTriangulate cdt;
    ASSERT_TRUE(cdt.triangulate(pts, 7, idx, sizes, true, tris));
    EXPECT_EQ(cdt.getFailedConstraints(), 0);
    kr::vector<Point2> ring{pts[0], pts[5], pts[1], pts[2], pts[3], pts[4], pts[0]};
    double area = 0.0;
    for (int t = 0; t < tris.size(); t += 3) {
        krGeom::pointPolygonRelation rel;
        krGeom::isPointInPolygon(cdtCentroid(pts, tris, t), ring, rel, 1e-9);
        EXPECT_EQ(rel, krGeom::kPointInsidePolygon);
        area += cdtTriangleArea(pts, tris, t);
    }
    EXPECT_NEAR(area, polygonArea(ring), 1e-12);
    EXPECT_TRUE(cdt.isMeshTriangular());
}

// A hole side through input points is inserted piece by piece, whether the
// triangulation already runs along it to the point or the walk across
// crossed edges first meets the point on the segment.
TEST(Tess2dCdtRuns, holeSideThroughInputPointsIsInsertedInPieces)
{
    const struct Case {
        const char* name;
        kr::vector<Point2> inner;  // on the side (8, 2) -> (2, 2), and just below it
    } cases[] = {
        {"edge along the side", {{5, 2}}},
        {"walk meets the point", {{5, 2}, {3.5, 1.8}, {6.5, 1.8}}},
        {"two points, walk meets both", {{4, 2}, {6, 2}, {3, 1.9}, {5, 1.9}, {7, 1.9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Square, a clockwise triangular hole, then the points inside.
        kr::vector<Point2> pts{{0, 0}, {10, 0}, {10, 10}, {0, 10}, {2, 2}, {5, 8}, {8, 2}};
        for (const Point2& q : c.inner)
            pts.append(q);
        kr::vector<int> idx, sizes, tris;
        cdtAppendLoop(idx, sizes, {0, 1, 2, 3, 0});
        cdtAppendLoop(idx, sizes, {4, 5, 6, 4});
        Tess2dConstrainedTriangulate cdt;
        ASSERT_TRUE(cdt.triangulate(pts, 7, idx, sizes, true, tris));
        EXPECT_EQ(cdt.getFailedConstraints(), 0);
        const kr::vector<Point2> hole{pts[4], pts[5], pts[6], pts[4]};
        double area = 0.0;
        for (int t = 0; t < tris.size(); t += 3) {
            krGeom::pointPolygonRelation rel;
            krGeom::isPointInPolygon(cdtCentroid(pts, tris, t), hole, rel, 1e-9);
            EXPECT_EQ(rel, krGeom::kPointOutsidePolygon) << "triangle in the hole";
            area += cdtTriangleArea(pts, tris, t);
        }
        EXPECT_NEAR(area, 100.0 - 18.0, 1e-12);
        EXPECT_TRUE(cdt.isMeshTriangular());
    }
}

TEST(Tess2dCdtRuns, loopsNamingMissingPointsFailTheRun)
{
    const kr::vector<Point2> pts{{0, 0}, {2, 0}, {2, 2}, {0, 2}, {1, 0.7}};
    kr::vector<int> idx, sizes, tris;
    cdtAppendLoop(idx, sizes, {0, 1, 2, 9, 0});
    Tess2dConstrainedTriangulate cdt;
    EXPECT_FALSE(cdt.triangulate(pts, 5, idx, sizes, true, tris));
    idx.clear();
    sizes.clear();
    cdtAppendLoop(idx, sizes, {0, 1, 2, 3, 0});
    sizes.append(3);  // runs past the index list
    EXPECT_FALSE(cdt.triangulate(pts, 5, idx, sizes, true, tris));
}

TEST(Tess2dCdtPredicates, swapTestAndRelations)
{
    Tess2dConstrainedTriangulate cdt;
    // d inside the circle through a, b, c: swap.
    EXPECT_TRUE(cdt.circumCircleTest(Point2(0, 0), Point2(2, 0), Point2(1, 1), Point2(1, -0.5)));
    EXPECT_FALSE(cdt.circumCircleTest(Point2(0, 0), Point2(2, 0), Point2(1, 1), Point2(1, -2)));
    // Co-circular: the sum of opposite angles is exactly pi: keep.
    EXPECT_FALSE(cdt.circumCircleTest(Point2(-1, 0), Point2(1, 0), Point2(0, 1), Point2(0, -1)));

    const Point2 a(1, 3), b(7, 9), p(3, 7);
    EXPECT_EQ(pointInRelationToDirectedEdge(p, a, b), pointLeftOfLine);
    EXPECT_EQ(pointInRelationToDirectedEdge(p, b, a), pointRightOfLine);
    EXPECT_EQ(pointInRelationToDirectedEdge(Point2(4, 6), a, b), pointOnLine);

    kr::vector<int> fan;
    EXPECT_FALSE(splitPolygonToTriangles(kr::vector<int>{1, 2}, fan));
    EXPECT_TRUE(splitPolygonToTriangles(kr::vector<int>{4, 5, 6, 7}, fan));
    EXPECT_EQ(fan, (kr::vector<int>{4, 5, 6, 4, 6, 7}));
}

TEST(Tess2dCdt3d, planarRegionsInSpace)
{
    kr::vector<int> tris{7};
    const kr::vector<krLinear::Point> two{{0, 0, 0}, {1, 0, 0}};
    EXPECT_FALSE(triangulate(two, kr::vector<int>{0, 1, 0}, kr::vector<int>{3}, tris));
    const kr::vector<krLinear::Point> line{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}};
    EXPECT_FALSE(triangulate(line, kr::vector<int>{0, 1, 2, 3, 0}, kr::vector<int>{5}, tris));
    EXPECT_FALSE(triangulate(line, {}, {}, tris));
    EXPECT_EQ(tris, kr::vector<int>{7});

    // A concave hexagon in a tilted plane: a clockwise run in its plane
    // that must keep exactly the inside triangles.
    const Point2 flat[6] = {{0, 0}, {3, 0}, {3, 1}, {1, 1}, {1, 3}, {0, 3}};
    kr::vector<krLinear::Point> pts;
    for (const Point2& q : flat)
        pts.append(krLinear::Point(q[0], q[1] * 0.6, q[1] * 0.8));
    pts.append(krLinear::Point(0.5, 2.0 * 0.6, 2.0 * 0.8));
    pts.append(krLinear::Point(2.0, 0.5 * 0.6, 0.5 * 0.8));
    ASSERT_TRUE(triangulate(pts, kr::vector<int>{0, 1, 2, 3, 4, 5, 0}, kr::vector<int>{7}, tris));
    double area = 0.0;
    kr::vector<Point2> ring(flat, flat + 6);
    ring.append(flat[0]);
    for (int t = 0; t < tris.size(); t += 3) {
        auto in2d = [&](int i) { return Point2(pts[i][0], pts[i][1] / 0.6); };
        const Point2 a = in2d(tris[t]), b = in2d(tris[t + 1]), c = in2d(tris[t + 2]);
        area += std::fabs(area2d(a, b, c));
        krGeom::pointPolygonRelation rel;
        krGeom::isPointInPolygon(Point2((a[0] + b[0] + c[0]) / 3, (a[1] + b[1] + c[1]) / 3), ring, rel, 1e-9);
        EXPECT_EQ(rel, krGeom::kPointInsidePolygon);
    }
    EXPECT_NEAR(area, 5.0, 1e-9);
}


namespace {
// A random star-shaped domain with a clockwise hole and samples between.
void cdtRandomDomain(std::mt19937& rng, int trial, kr::vector<Point2>& pts, kr::vector<int>& idx,
                     kr::vector<int>& sizes, int& numBoundary)
{
    std::uniform_real_distribution<double> jitter(0.0, 1.0);
    pts.clear();
    idx.clear();
    sizes.clear();
    const int nOuter = 12 + trial * 3;
    for (int i = 0; i < nOuter; ++i) {
        const double a = 2.0 * M_PI * (i + 0.3 * jitter(rng)) / nOuter;
        const double r = 8.0 + 2.0 * jitter(rng);
        pts.append(Point2(r * std::cos(a), r * std::sin(a)));
        idx.append(i);
    }
    idx.append(0);
    sizes.append(nOuter + 1);
    const int nHole = 5 + trial % 7;
    const int hole = pts.size();
    for (int i = 0; i < nHole; ++i) {
        const double a = -2.0 * M_PI * (i + 0.3 * jitter(rng)) / nHole;
        const double r = 1.0 + jitter(rng);
        pts.append(Point2(r * std::cos(a), r * std::sin(a)));
        idx.append(hole + i);
    }
    idx.append(hole);
    sizes.append(nHole + 1);
    numBoundary = pts.size();
    for (int i = 0; i < 20 + 10 * trial; ++i) {
        const double a = 2.0 * M_PI * jitter(rng);
        const double r = 3.0 + 4.5 * jitter(rng);
        pts.append(Point2(r * std::cos(a), r * std::sin(a)));
    }
}
}  // namespace

// A clockwise run of the mirrored input gives the mirrored triangulation:
// every test of the run, the re-triangulation's apex choice included,
// mirrors itself.
TEST(Tess2dCdtRuns, clockwiseRunsMirrorCounterClockwiseRuns)
{
    std::mt19937 rng(99);
    for (int trial = 0; trial < 25; ++trial) {
        kr::vector<Point2> pts;
        kr::vector<int> idx, sizes;
        int numBoundary = 0;
        cdtRandomDomain(rng, trial, pts, idx, sizes, numBoundary);
        kr::vector<Point2> mirrored;
        for (const Point2& p : pts)
            mirrored.append(Point2(-p[0], p[1]));
        Tess2dConstrainedTriangulate ccw, cw;
        kr::vector<int> a, b;
        ASSERT_TRUE(ccw.triangulate(pts, numBoundary, idx, sizes, true, a));
        ASSERT_TRUE(cw.triangulate(mirrored, numBoundary, idx, sizes, false, b));
        EXPECT_EQ(cdtTriangleSet(a), cdtTriangleSet(b)) << "trial " << trial;
        // Each clockwise triangle is clockwise in its own plane.
        for (int t = 0; t < b.size(); t += 3)
            EXPECT_LT(cdtTriangleArea(mirrored, b, t), 0.0);
    }
}

TEST(Tess2dCdtPredicates, meshQueriesAfterARun)
{
    const kr::vector<Point2> pts{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    kr::vector<int> idx, sizes, tris;
    cdtAppendLoop(idx, sizes, {0, 1, 2, 3, 0});
    Tess2dConstrainedTriangulate cdt;
    ASSERT_TRUE(cdt.triangulate(pts, 4, idx, sizes, true, tris));
    ASSERT_TRUE(cdt.isMeshTriangular());
    krGeom::TopoMeshVertex v0 = cdt.getVertex(0);
    EXPECT_TRUE(cdt.isVertexInMesh(v0));
    kr::vector<krGeom::TopoMeshEdge> out;
    cdt.outEdges(v0, out);
    EXPECT_EQ(out.size(), cdt.outgoingEdgesCount(v0));
    // The side 0-1 is a constraint; the inner diagonal is none.
    krGeom::TopoMeshEdge side = krGeom::TopoMesh::findEdge(cdt.getVertex(0), cdt.getVertex(1));
    ASSERT_TRUE(side);
    EXPECT_TRUE(cdt.isEdgeAConstraint(side, idx, sizes));
    krGeom::TopoMeshEdge diagonal = krGeom::TopoMesh::findEdge(cdt.getVertex(0), cdt.getVertex(2));
    if (!diagonal)
        diagonal = krGeom::TopoMesh::findEdge(cdt.getVertex(1), cdt.getVertex(3));
    ASSERT_TRUE(diagonal);
    EXPECT_FALSE(cdt.isEdgeAConstraint(diagonal, idx, sizes));
    EXPECT_TRUE(cdt.isEdgeAndTwinConvexQuad(diagonal));
    EXPECT_FALSE(cdt.isEdgeAndTwinConvexQuad(side));
    Point2 a, b, c;
    cdt.faceVertices(diagonal.face(), a, b, c);
    EXPECT_NEAR(std::fabs(area2d(a, b, c)), 2.0, 1e-12);

    // Splitting the diagonal at its middle makes four triangles there.
    const int faces = cdt.getMesh()->numFaces();
    krGeom::TopoMeshVertex mid = cdt.splitFaceAlongEdge(diagonal.face(), diagonal, krLinear::Point(1, 1, 0));
    EXPECT_TRUE(cdt.isVertexInMesh(mid));
    EXPECT_EQ(cdt.getMesh()->numFaces(), faces + 2);
    EXPECT_TRUE(cdt.isMeshTriangular());
    EXPECT_EQ(cdt.outgoingEdgesCount(mid), 4);
}


// A bridge across a band of samples crosses many edges: both sides of it
// are re-triangulated, and a clockwise run must pick the same apexes as the
// mirrored counter-clockwise one.
TEST(Tess2dCdtRuns, bridgeThroughManyEdgesMirrors)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> x(1.2, 8.8), dy(0.05, 0.6);
    kr::vector<Point2> pts{{0, 0}, {10, 0}, {10, 3}, {0, 3}, {1, 1.5}, {9, 1.5}};
    for (int i = 0; i < 40; ++i)
        pts.append(Point2(x(rng), 1.5 + (i % 2 ? dy(rng) : -dy(rng))));
    kr::vector<int> idx, sizes;
    cdtAppendLoop(idx, sizes, {0, 1, 2, 3, 0});
    cdtAppendLoop(idx, sizes, {4, 5});
    kr::vector<Point2> mirrored;
    for (const Point2& p : pts)
        mirrored.append(Point2(-p[0], p[1]));
    Tess2dConstrainedTriangulate ccw, cw;
    kr::vector<int> a, b;
    ASSERT_TRUE(ccw.triangulate(pts, 6, idx, sizes, true, a));
    ASSERT_TRUE(cw.triangulate(mirrored, 6, idx, sizes, false, b));
    EXPECT_TRUE(krGeom::TopoMesh::findEdge(ccw.getVertex(4), ccw.getVertex(5)));
    EXPECT_TRUE(krGeom::TopoMesh::findEdge(cw.getVertex(4), cw.getVertex(5)));
    EXPECT_EQ(cdtTriangleSet(a), cdtTriangleSet(b));
}

namespace {
// Twice the area of each output triangle, counter-clockwise positive.
std::vector<double> cdtAreas(const kr::vector<Point2>& pts, const kr::vector<int>& tris)
{
    std::vector<double> out;
    for (int t = 0; t + 2 < tris.size(); t += 3)
        out.push_back(cdtTriangleArea(pts, tris, t));
    return out;
}
}  // namespace

// Points at one place (within the triangulator's tolerance) are one vertex:
// the face keeps its triangles, none of them without area, and every
// triangle names the lowest index of its place.
TEST(Tess2dCdtRuns, duplicatePointsAreMerged)
{
    struct Case {
        const char* name;
        kr::vector<Point2> pts;
        std::initializer_list<int> loop;
        int numBoundary;
        std::vector<int> merged;  // indices that must not occur
    };
    const kr::vector<Point2> square{{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    auto with = [&](std::initializer_list<Point2> extra) {
        kr::vector<Point2> p = square;
        for (const Point2& q : extra)
            p.append(q);
        return p;
    };
    const Case cases[] = {
        {"sample on a loop corner", with({{1, 1}, {2, 2}}), {0, 1, 2, 3, 0}, 4, {5}},
        {"loop naming a corner twice", with({{1, 1}, {2, 2}}), {0, 1, 2, 5, 3, 0}, 6, {5}},
        {"corner within the tolerance", with({{1, 1}, {2 + 4e-7, 2 - 3e-7}}), {0, 1, 5, 3, 0}, 6, {5}},
        {"repeated interior point", with({{1, 1}, {0.5, 1.2}, {1, 1}, {1.5, 0.5}, {1, 1}}), {0, 1, 2, 3, 0}, 4,
         {6, 8}},
    };
    for (const Case& c : cases) {
        kr::vector<int> idx, sizes, tris;
        cdtAppendLoop(idx, sizes, c.loop);
        Tess2dConstrainedTriangulate cdt;
        EXPECT_TRUE(cdt.triangulate(c.pts, c.numBoundary, idx, sizes, true, tris)) << c.name;
        double area = 0.0;
        for (double a : cdtAreas(c.pts, tris)) {
            EXPECT_GT(a, 1e-9) << c.name;
            area += a;
        }
        EXPECT_NEAR(area, 4.0, 1e-5) << c.name;
        EXPECT_EQ(cdt.getFailedConstraints(), 0) << c.name;
        const std::set<int> used(tris.begin(), tris.end());
        for (int i : c.merged)
            EXPECT_EQ(used.count(i), 0u) << c.name << ": " << i;
        EXPECT_EQ(used.count(2), 1u) << c.name;
    }

    // The planar form in space: a loop naming a corner twice (2, then its
    // copy 4) keeps the whole square.
    const kr::vector<krLinear::Point> space{{0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1}, {2, 2, 1}};
    kr::vector<int> tris;
    ASSERT_TRUE(triangulate(space, kr::vector<int>{0, 1, 2, 4, 3, 0}, kr::vector<int>{6}, tris));
    double area = 0.0;
    for (int t = 0; t + 2 < tris.size(); t += 3) {
        const krLinear::Point &a = space[tris[t]], &b = space[tris[t + 1]], &c = space[tris[t + 2]];
        const double twice = std::fabs((b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]));
        EXPECT_GT(twice, 1e-9);
        area += 0.5 * twice;
        for (int k = 0; k < 3; ++k)
            EXPECT_NE(tris[t + k], 4);
    }
    EXPECT_NEAR(area, 4.0, 1e-9);
}

// Points merge by their distance against the input's extent: a corner's
// copy a ten-millionth of the side off is one with it at every size, and
// the face keeps its area without a sliver.
TEST(Tess2dCdtRuns, mergingScalesWithTheInput)
{
    for (const double size : {1e-5, 1.0, 1e6}) {
        const kr::vector<Point2> pts{{0, 0}, {size, 0}, {size, size}, {0, size}, {0.5 * size, 0.5 * size},
                                     {size * (1 + 1e-7), size * (1 - 1e-7)}};
        kr::vector<int> idx, sizes, tris;
        cdtAppendLoop(idx, sizes, {0, 1, 5, 3, 0});
        Tess2dConstrainedTriangulate cdt;
        ASSERT_TRUE(cdt.triangulate(pts, 6, idx, sizes, true, tris)) << size;
        EXPECT_EQ(tris.size(), 12) << size;
        const std::set<int> used(tris.begin(), tris.end());
        EXPECT_EQ(used.count(5), 0u) << size;
        double area = 0.0;
        for (double a : cdtAreas(pts, tris))
            area += a;
        EXPECT_NEAR(area, size * size, 1e-9 * size * size) << size;
        EXPECT_EQ(cdt.getFailedConstraints(), 0) << size;
    }
}

// A bridge crossing one inserted before cannot be kept; the first stays an
// edge and the second is counted, not silently traded for the first.
TEST(Tess2dCdtRuns, crossingConstraintIsCountedAndTheFirstKept)
{
    const kr::vector<Point2> pts{{0, 0}, {4, 0}, {4, 4}, {0, 4}, {1, 1}, {3, 3}, {1, 3}, {3, 1}};
    kr::vector<int> idx, sizes, tris;
    cdtAppendLoop(idx, sizes, {0, 1, 2, 3, 0});
    cdtAppendLoop(idx, sizes, {4, 5});
    cdtAppendLoop(idx, sizes, {6, 7});
    Tess2dConstrainedTriangulate cdt;
    ASSERT_TRUE(cdt.triangulate(pts, 8, idx, sizes, true, tris));
    EXPECT_TRUE(krGeom::TopoMesh::findEdge(cdt.getVertex(4), cdt.getVertex(5)));
    EXPECT_FALSE(krGeom::TopoMesh::findEdge(cdt.getVertex(6), cdt.getVertex(7)));
    EXPECT_EQ(cdt.getFailedConstraints(), 1);
    double area = 0.0;
    for (double a : cdtAreas(pts, tris))
        area += a;
    EXPECT_NEAR(area, 16.0, 1e-12);

    // A bridge that crosses nothing still goes in beside them.
    cdtAppendLoop(idx, sizes, {4, 6});
    ASSERT_TRUE(cdt.triangulate(pts, 8, idx, sizes, true, tris));
    EXPECT_TRUE(krGeom::TopoMesh::findEdge(cdt.getVertex(4), cdt.getVertex(5)));
    EXPECT_TRUE(krGeom::TopoMesh::findEdge(cdt.getVertex(4), cdt.getVertex(6)) ||
                krGeom::TopoMesh::findEdge(cdt.getVertex(6), cdt.getVertex(4)));
    EXPECT_EQ(cdt.getFailedConstraints(), 1);
}

#ifdef KR_HAVE_CGAL
namespace {

using CdtK = CGAL::Exact_predicates_inexact_constructions_kernel;
struct CdtFaceInfo {
    int nesting = -1;
    bool inDomain() const { return nesting % 2 == 1; }
};
using CdtVb = CGAL::Triangulation_vertex_base_with_info_2<int, CdtK>;
using CdtFbInfo = CGAL::Triangulation_face_base_with_info_2<CdtFaceInfo, CdtK>;
using CdtFb = CGAL::Constrained_triangulation_face_base_2<CdtK, CdtFbInfo>;
using CdtTds = CGAL::Triangulation_data_structure_2<CdtVb, CdtFb>;
using CgalCdt = CGAL::Constrained_Delaunay_triangulation_2<CdtK, CdtTds, CGAL::Exact_predicates_tag>;

// Domains by nesting level: flood fill from the infinite face, crossing a
// constraint raises the level; odd levels are inside.
void cdtMarkDomains(CgalCdt& cdt)
{
    for (auto f = cdt.all_faces_begin(); f != cdt.all_faces_end(); ++f)
        f->info().nesting = -1;
    std::vector<CgalCdt::Edge> border;
    auto fill = [&](CgalCdt::Face_handle start, int level) {
        std::vector<CgalCdt::Face_handle> queue{start};
        while (!queue.empty()) {
            CgalCdt::Face_handle fh = queue.back();
            queue.pop_back();
            if (fh->info().nesting != -1)
                continue;
            fh->info().nesting = level;
            for (int i = 0; i < 3; ++i) {
                CgalCdt::Face_handle n = fh->neighbor(i);
                if (n->info().nesting != -1)
                    continue;
                if (cdt.is_constrained(CgalCdt::Edge(fh, i)))
                    border.push_back(CgalCdt::Edge(fh, i));
                else
                    queue.push_back(n);
            }
        }
    };
    fill(cdt.infinite_face(), 0);
    while (!border.empty()) {
        CgalCdt::Edge e = border.back();
        border.pop_back();
        CgalCdt::Face_handle n = e.first->neighbor(e.second);
        if (n->info().nesting == -1)
            fill(n, e.first->info().nesting + 1);
    }
}

CdtTriangleSet cgalTriangles(const kr::vector<Point2>& pts, const kr::vector<int>& idx, const kr::vector<int>& sizes)
{
    CgalCdt cdt;
    std::vector<CgalCdt::Vertex_handle> vh;
    for (int i = 0; i < pts.size(); ++i) {
        // A repeated point is the vertex of its first occurrence.
        const auto before = cdt.number_of_vertices();
        vh.push_back(cdt.insert(CdtK::Point_2(pts[i][0], pts[i][1])));
        if (cdt.number_of_vertices() != before)
            vh.back()->info() = i;
    }
    int at = 0;
    for (int s : sizes) {
        for (int k = 0; k + 1 < s; ++k)
            if (idx[at + k] != idx[at + k + 1])
                cdt.insert_constraint(vh[idx[at + k]], vh[idx[at + k + 1]]);
        at += s;
    }
    cdtMarkDomains(cdt);
    CdtTriangleSet out;
    for (auto f = cdt.finite_faces_begin(); f != cdt.finite_faces_end(); ++f) {
        if (!f->info().inDomain())
            continue;
        std::array<int, 3> a{f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()};
        std::rotate(a.begin(), std::min_element(a.begin(), a.end()), a.end());
        out.insert(a);
    }
    return out;
}

}  // namespace

// In general position the constrained Delaunay triangulation is unique, so
// the triangle sets must be identical.
TEST(Tess2dCdtOracle, matchesCgalOnRandomDomainsWithHoles)
{
    std::mt19937 rng(2024);
    for (int trial = 0; trial < 25; ++trial) {
        kr::vector<Point2> pts;
        kr::vector<int> idx, sizes;
        int numBoundary = 0;
        cdtRandomDomain(rng, trial, pts, idx, sizes, numBoundary);
        Tess2dConstrainedTriangulate cdt;
        kr::vector<int> tris;
        ASSERT_TRUE(cdt.triangulate(pts, numBoundary, idx, sizes, true, tris)) << trial;
        EXPECT_EQ(cdtTriangleSet(tris), cgalTriangles(pts, idx, sizes)) << "trial " << trial;
        EXPECT_EQ(int(cdtTriangleSet(tris).size()) * 3, tris.size());
    }
}

TEST(Tess2dCdtOracle, matchesCgalWithRepeatedPoints)
{
    std::mt19937 rng(77);
    for (int trial = 0; trial < 25; ++trial) {
        kr::vector<Point2> pts;
        kr::vector<int> idx, sizes;
        int numBoundary = 0;
        cdtRandomDomain(rng, trial, pts, idx, sizes, numBoundary);
        // Copies of loop corners and samples among the samples, and a loop
        // corner named by a copy of it.
        std::uniform_int_distribution<int> any(0, pts.size() - 1);
        for (int k = 0; k < 6; ++k)
            pts.append(pts[any(rng)]);
        pts.append(pts[idx[3]]);
        idx[3] = pts.size() - 1;
        Tess2dConstrainedTriangulate cdt;
        kr::vector<int> tris;
        ASSERT_TRUE(cdt.triangulate(pts, numBoundary, idx, sizes, true, tris)) << trial;
        EXPECT_EQ(cdtTriangleSet(tris), cgalTriangles(pts, idx, sizes)) << "trial " << trial;
        for (double a : cdtAreas(pts, tris))
            EXPECT_GT(a, 0.0) << "trial " << trial;
        EXPECT_EQ(cdt.getFailedConstraints(), 0) << "trial " << trial;
    }
}

// One layout at sizes from 1e-5 to 1e6: points a twentieth of the side
// apart, and one close to a side, are vertices of their own at every size.
TEST(Tess2dCdtOracle, matchesCgalAtEverySize)
{
    const double layout[][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.3, 0.5}, {0.35, 0.5}, {0.6, 0.02}};
    for (const double size : {1e-5, 1e-3, 1.0, 1e3, 1e6}) {
        for (const int n : {6, 7}) {
            kr::vector<Point2> pts;
            for (int i = 0; i < n; ++i)
                pts.append(Point2(layout[i][0] * size, layout[i][1] * size));
            kr::vector<int> idx, sizes, tris;
            cdtAppendLoop(idx, sizes, {0, 1, 2, 3, 0});
            Tess2dConstrainedTriangulate cdt;
            ASSERT_TRUE(cdt.triangulate(pts, 4, idx, sizes, true, tris)) << size;
            EXPECT_EQ(tris.size(), 3 * (2 * n - 6)) << size << ", " << n << " points";
            EXPECT_EQ(cdtTriangleSet(tris), cgalTriangles(pts, idx, sizes)) << size << ", " << n << " points";
        }
    }
}
#endif

namespace {
uint64_t cdtDigest(const kr::vector<int>& tris)
{
    uint64_t h = 1469598103934665603ull;
    for (int v : tris) {
        h ^= uint32_t(v);
        h *= 1099511628211ull;
    }
    return h;
}
}  // namespace

// The triangles, in output order, of runs recorded before point location
// started its walks near each point: where the walk starts must not change
// which triangles come out, nor their order.
TEST(Tess2dCdtRuns, outputStaysAsRecordedForEveryLayout)
{
    using krTessKit::CdtLayout;
    struct Case {
        const char* name;
        CdtLayout layout;
        int n;
        int triangles;
        uint64_t digest;
    };
    const Case cases[] = {
        {"random", CdtLayout::random, 3000, 5974, 0x43e32672bea9324eull},
        {"rows", CdtLayout::rows, 3000, 5974, 0x4375f05de4c9a361ull},
        {"clustered", CdtLayout::clustered, 3000, 5974, 0x0ab35f61b57bdf31ull},
        {"grid", CdtLayout::grid, 2500, 5018, 0x7dcf5d23234a1644ull},
        {"collinear", CdtLayout::collinear, 2500, 4978, 0x5353280b2f2caff1ull},
    };
    for (const Case& c : cases) {
        const krTessKit::CdtInput in = krTessKit::cdtKitInput(c.layout, c.n, 124);
        // No point twice: merging is a question of its own.
        kr::vector<Point2> sorted = in.points;
        std::sort(sorted.begin(), sorted.end(),
                  [](const Point2& a, const Point2& b) { return a[0] < b[0] || (a[0] == b[0] && a[1] < b[1]); });
        for (int i = 1; i < sorted.size(); ++i)
            ASSERT_FALSE(sorted[i][0] == sorted[i - 1][0] && sorted[i][1] == sorted[i - 1][1]) << c.name;
        Tess2dConstrainedTriangulate cdt;
        kr::vector<int> tris;
        ASSERT_TRUE(cdt.triangulate(in.points, in.numBoundary, in.loopIndices, in.loopSizes, true, tris)) << c.name;
        EXPECT_EQ(cdt.getFailedConstraints(), 0) << c.name;
        EXPECT_EQ(tris.size() / 3, c.triangles) << c.name;
        EXPECT_EQ(cdtDigest(tris), c.digest) << c.name;
    }
}

namespace {

struct CdtNearInput {
    kr::vector<Point2> pts;
    kr::vector<int> idx, sizes;
    int numBoundary = 0;
};

// The unit square, random samples, short random bridges among them, and
// samples a hair (1e-7 to 9e-7, inside the tolerance) off the bridges, on
// either side.
CdtNearInput cdtNearSegmentInput(unsigned seed, int samples, int bridges, int hairs)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    CdtNearInput in;
    in.pts = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    cdtAppendLoop(in.idx, in.sizes, {0, 1, 2, 3, 0});
    in.numBoundary = 4;
    for (int i = 0; i < samples; ++i) {
        const double x = 0.01 + 0.98 * unit(rng), y = 0.01 + 0.98 * unit(rng);
        in.pts.append(Point2(x, y));
    }
    for (int b = 0; b < bridges; ++b) {
        const double ax = 0.05 + 0.9 * unit(rng), ay = 0.05 + 0.9 * unit(rng);
        const double angle = 2.0 * M_PI * unit(rng), length = 0.01 + 0.04 * unit(rng);
        const double bx = std::min(0.99, std::max(0.01, ax + length * std::cos(angle)));
        const double by = std::min(0.99, std::max(0.01, ay + length * std::sin(angle)));
        const int a = in.pts.size();
        in.pts.append(Point2(ax, ay));
        in.pts.append(Point2(bx, by));
        cdtAppendLoop(in.idx, in.sizes, {a, a + 1});
        const double dx = bx - ax, dy = by - ay, len = std::hypot(dx, dy);
        for (int h = 0; h < hairs; ++h) {
            const double t = 0.05 + 0.9 * unit(rng);
            const double side = unit(rng) < 0.5 ? -1.0 : 1.0;
            const double off = side * (1e-7 + 8e-7 * unit(rng));
            in.pts.append(Point2(ax + t * dx - off * dy / len, ay + t * dy + off * dx / len));
        }
    }
    return in;
}

// Bridges, in order, that cross one kept before them: those cannot be kept.
int cdtCrossingBridges(const CdtNearInput& in)
{
    auto orient = [](const Point2& a, const Point2& b, const Point2& c) {
        return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
    };
    std::vector<std::pair<Point2, Point2>> kept;
    int crossing = 0;
    for (int l = 1; l < in.sizes.size(); ++l) {
        const int at = in.sizes[0] + 2 * (l - 1);
        const Point2 &a = in.pts[in.idx[at]], &b = in.pts[in.idx[at + 1]];
        bool crosses = false;
        for (const auto& [c, d] : kept)
            crosses = crosses ||
                      (orient(a, b, c) * orient(a, b, d) < 0.0 && orient(c, d, a) * orient(c, d, b) < 0.0);
        if (crosses)
            ++crossing;
        else
            kept.push_back({a, b});
    }
    return crossing;
}

// Checks a run over the unit square: the triangles tile it (each turns
// counter-clockwise, no directed edge twice, sides used once lie on the
// square, the areas add up to 1), and each bridge is either a chain of
// edges through points on it (within the tolerance of the bridge or of a
// piece between such points, so within twice it of the bridge) or counted, as
// are the bridges crossing one kept before them.
void cdtExpectValidNearSegments(const CdtNearInput& in, const kr::vector<int>& tris, int failed, int expectFailed,
                                const char* what)
{
    std::set<std::pair<int, int>> directed;
    double area = 0.0;
    for (int t = 0; t + 2 < tris.size(); t += 3) {
        const double a = cdtTriangleArea(in.pts, tris, t);
        EXPECT_GT(a, 0.0) << what << " triangle " << t / 3;
        area += a;
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(directed.insert({tris[t + k], tris[t + (k + 1) % 3]}).second) << what;
    }
    EXPECT_NEAR(area, 1.0, 1e-9) << what;
    for (const auto& e : directed) {
        if (directed.count({e.second, e.first}))
            continue;
        const Point2 &a = in.pts[e.first], &b = in.pts[e.second];
        const bool onSide = (a[0] == b[0] && (a[0] == 0.0 || a[0] == 1.0)) ||
                            (a[1] == b[1] && (a[1] == 0.0 || a[1] == 1.0));
        EXPECT_TRUE(onSide) << what << ": open edge " << e.first << "-" << e.second;
    }
    // A point merged into another names no triangle.
    const std::set<int> used(tris.begin(), tris.end());
    int broken = 0;
    for (int l = 1; l < in.sizes.size(); ++l) {
        const int s = in.idx[in.sizes[0] + 2 * (l - 1)], t = in.idx[in.sizes[0] + 2 * (l - 1) + 1];
        const Point2 &ps = in.pts[s], &pt = in.pts[t];
        const double dx = pt[0] - ps[0], dy = pt[1] - ps[1], len2 = dx * dx + dy * dy;
        std::vector<std::pair<double, int>> chain{{0.0, s}, {1.0, t}};
        for (int i = 0; i < in.pts.size(); ++i) {
            const double qx = in.pts[i][0] - ps[0], qy = in.pts[i][1] - ps[1];
            const double along = (qx * dx + qy * dy) / len2, off = (dx * qy - dy * qx) / std::sqrt(len2);
            if (along > 0.0 && along < 1.0 && std::fabs(off) <= 2e-6 && used.count(i))
                chain.push_back({along, i});
        }
        // Kept: edges from s to t through some of those points, in order
        // along the bridge (an edge between the bridge and a point keeps
        // the bridge straight past it).
        std::sort(chain.begin(), chain.end());
        std::vector<bool> reached(chain.size(), false);
        reached[0] = true;
        for (size_t k = 1; k < chain.size(); ++k)
            for (size_t j = 0; j < k && !reached[k]; ++j)
                reached[k] = reached[j] && (directed.count({chain[j].second, chain[k].second}) ||
                                            directed.count({chain[k].second, chain[j].second}));
        const bool kept = reached.back();
        broken += kept ? 0 : 1;
    }
    EXPECT_EQ(broken, expectFailed) << what;
    EXPECT_EQ(failed, expectFailed) << what;
}

}  // namespace

// A bridge with two points a hair off it, one on either side: the walk
// along the bridge met the first as neither on it nor clear of it, went
// round it, and came back to the bridge's start, where cutting the merged
// face from a corner to itself never ended. The bridge now runs through
// both points.
TEST(Tess2dCdtNearSegments, bridgeRunsThroughPointsAHairOffIt)
{
    CdtNearInput in;
    in.pts = {{0, 0}, {1, 0}, {1, 1}, {0, 1},
              {0.68178575775830541, 0.60776700761324765}, {0.68087854019185889, 0.60705062800989695},
              {0.66930449110378099, 0.59793177996979274}, {0.6859779174182471, 0.61106947427409763}};
    cdtAppendLoop(in.idx, in.sizes, {0, 1, 2, 3, 0});
    cdtAppendLoop(in.idx, in.sizes, {6, 7});
    in.numBoundary = 4;
    kr::vector<int> tris;
    int failed = -1;
    Tess2dConstrainedTriangulate cdt;
    krGeomTest::finishWithin("a bridge past points a hair off it", [&] {
        EXPECT_TRUE(cdt.triangulate(in.pts, in.numBoundary, in.idx, in.sizes, true, tris));
        failed = cdt.getFailedConstraints();
    });
    cdtExpectValidNearSegments(in, tris, failed, 0, "fixture");
    for (auto [a, b] : {std::pair{6, 5}, std::pair{5, 4}, std::pair{4, 7}})
        EXPECT_TRUE(krGeom::TopoMesh::findEdge(cdt.getVertex(a), cdt.getVertex(b)) ||
                    krGeom::TopoMesh::findEdge(cdt.getVertex(b), cdt.getVertex(a)))
            << a << "-" << b;
}

// Sparse bridges among many samples, and dense bridges, some crossing,
// with many points off each.
TEST(Tess2dCdtNearSegments, randomBridgesWithPointsAHairOff)
{
    struct Shape {
        int samples, bridges, hairs;
    };
    for (const Shape shape : {Shape{200, 12, 2}, Shape{60, 25, 6}}) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            const CdtNearInput in = cdtNearSegmentInput(seed, shape.samples, shape.bridges, shape.hairs);
            kr::vector<int> tris;
            bool ok = false;
            int failed = -1;
            krGeomTest::finishWithin("random bridges with points a hair off", [&] {
                Tess2dConstrainedTriangulate cdt;
                ok = cdt.triangulate(in.pts, in.numBoundary, in.idx, in.sizes, true, tris);
                failed = cdt.getFailedConstraints();
            });
            const std::string what = std::to_string(shape.bridges) + " bridges, seed " + std::to_string(seed);
            ASSERT_TRUE(ok) << what;
            cdtExpectValidNearSegments(in, tris, failed, cdtCrossingBridges(in), what.c_str());
        }
    }
}
