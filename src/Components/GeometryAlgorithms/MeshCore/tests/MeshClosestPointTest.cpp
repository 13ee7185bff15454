// Closest points on meshes: the query object, the one-shot search through
// leaf vertices and the nearest vertex, checked against brute force.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshCache.h"
#include "GeometryAlgorithms/MeshCore/MeshClosestPoint.h"
#include "GeometryAlgorithms/MeshCore/MeshUtilities.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"

using namespace krGeom;

namespace {

// Reference answer: tries each triangle in turn and skips those with no valid nearest place.
// Squared distances are compared and the root is taken once at the end, so a mesh without usable
// triangles gives the root of DBL_MAX.
double bruteClosest(const CompactMesh& mesh, const krLinear::Point& p)
{
    double best = DBL_MAX;
    for (int32_t t = 0; t < mesh.getNumTriangles(); ++t) {
        const MeshCoord c = meshTriClosestPt(mesh.getVerticesRaw(), mesh.getTrianglesRaw(), t, p);
        if (c.valid())
            best = std::min(best, krLinear::distance2(p, c.evaluate(mesh.getVerticesRaw(), mesh.getTrianglesRaw())));
    }
    return std::sqrt(best);
}

// Owns a mesh and the tables of both searches: the query object reads the octree's triangle table,
// the one-shot search the vertex-to-triangle table. The octree is requested first so that the
// triangle table belongs to it.
struct ClosestFixture {
    explicit ClosestFixture(std::unique_ptr<CompactMesh> m) : mesh(std::move(m))
    {
        octree = cache.getOctree(*mesh, -1);
        tris = cache.getOctreeTris(*mesh);
        adj = cache.getAdjTris(*mesh);
    }
    std::unique_ptr<CompactMesh> mesh;
    SimpleMeshCache cache;
    kr::Reference<Octree> octree;
    kr::Reference<OctreeTris> tris;
    kr::Reference<MeshAdjTris> adj;
};

// A large triangle in z = 0 whose corners sit in dense clusters of loose
// vertices, and a small triangle above it; a query high above the middle
// meets the small triangle first although the large one is nearer.
std::unique_ptr<CompactMesh> farCornersMesh()
{
    std::vector<float> pos = {100, 0, 0, -50, 86.6f, 0, -50, -86.6f, 0, -1, 0, 410, 1, 0, 410, 0, 1, 410};
    std::vector<int32_t> tris = {0, 1, 2, 3, 4, 5};
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> jitter(-0.5f, 0.5f);
    // Adds 400 loose vertices around each corner of the large triangle and around vertex 3 of the
    // small one, so the octree splits finely there. The indices read stay within the first 12
    // floats, and the sum is a new value, so growing pos while reading from it does no harm.
    for (int corner : {0, 1, 2, 3})
        for (int i = 0; i < 400; ++i)
            for (int k = 0; k < 3; ++k)
                pos.push_back(pos[size_t(3 * corner + k)] + jitter(rng));
    return krGeomTest::makeMesh(pos, tris);
}

}  // namespace

TEST(MeshClosestPoint, PointsOnTheMeshAndTiesGoToTheFirstMet)
{
    ClosestFixture f(krGeomTest::makeGrid(4, 4));
    MeshClosestPoint query(*f.mesh, *f.octree, *f.tris);
    MeshCoord coord;
    EXPECT_DOUBLE_EQ(query.compute(krLinear::Point(1.25, 2.5, 0.0), &coord), 0.0);
    ASSERT_GE(coord.triangle, 0);
    EXPECT_NEAR(krLinear::distance(coord.evaluate(f.mesh->getVerticesRaw(), f.mesh->getTrianglesRaw()),
                                   krLinear::Point(1.25, 2.5, 0.0)),
                0.0, 1e-12);
    MeshCoord once;
    EXPECT_DOUBLE_EQ(meshClosestPoint(*f.mesh, *f.octree, *f.adj, krLinear::Point(1.25, 2.5, 0.0), &once), 0.0);
    // Within its square the point is at (0.25, 0.5), off the diagonal, so only one triangle
    // contains it and both searches must name it.
    EXPECT_EQ(once.triangle, coord.triangle);

    // Above the diagonal of square 0 both of its triangles are equally
    // close: the lower index keeps the answer.
    ClosestFixture two(krGeomTest::makeGrid(1, 1));
    MeshClosestPoint q2(*two.mesh, *two.octree, *two.tris);
    EXPECT_DOUBLE_EQ(q2.compute(krLinear::Point(0.5, 0.5, 3.0), &coord), 3.0);
    EXPECT_EQ(coord.triangle, 0);
    EXPECT_DOUBLE_EQ(meshClosestPoint(*two.mesh, *two.octree, *two.adj, krLinear::Point(0.5, 0.5, 3.0), &once), 3.0);
    EXPECT_EQ(once.triangle, 0);
}

TEST(MeshClosestPoint, NothingFoundLeavesTheCoordinateAlone)
{
    ClosestFixture noTris(krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {}));
    MeshClosestPoint query(*noTris.mesh, *noTris.octree, *noTris.tris);
    // A recognisable coordinate: the comparisons below hold only if a search that finds nothing
    // leaves the output unwritten.
    const MeshCoord marker(7, 0.25, 0.25, 0.5);
    MeshCoord coord = marker;
    // This is the square root of DBL_MAX: the best squared distance was never lowered, and compute
    // returns its root.
    EXPECT_EQ(query.compute(krLinear::Point(0.0, 0.0, 1.0), &coord), 1.3407807929942596e154);
    EXPECT_EQ(coord, marker);
    EXPECT_EQ(query.compute(krLinear::Point(0.0, 0.0, 1.0), nullptr), 1.3407807929942596e154);

    ClosestFixture f(krGeomTest::makeGrid(2, 2));
    // The point is 5 above the grid, farther than the limit of 4.0 allows. That limit is a squared
    // distance, so its root 2 comes back and the coordinate is left alone.
    EXPECT_EQ(meshClosestPoint(*f.mesh, *f.octree, *f.adj, krLinear::Point(1, 1, 5), 1.0, 4.0, nullptr, &coord), 2.0);
    EXPECT_EQ(coord, marker);

    ClosestFixture empty(krGeomTest::makeMesh({}, {}));
    // The nearest-vertex search returns squared distances, so an empty mesh gives DBL_MAX itself
    // and not its root.
    EXPECT_EQ(meshClosestVertex2(*empty.mesh, *empty.octree, krLinear::Point(1, 2, 3)), 1.7976931348623157e308);
    EXPECT_EQ(meshClosestVertex2(*f.mesh, *f.octree, krLinear::Point(1, 2, 0)), 0.0);
    // The nearest vertices are (1, 2, 0) and (2, 2, 0), both at 0.5 * 0.5 + 2 * 2 = 4.25.
    EXPECT_EQ(meshClosestVertex2(*f.mesh, *f.octree, krLinear::Point(1.5, 2, 2)), 4.25);
}

TEST(MeshClosestPoint, AgreesWithBruteForceNearAndFarAndThroughACopy)
{
    auto mesh = krGeomTest::makeGrid(12, 9, true);
    float* v = mesh->getVerticesRaw();
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> bump(-0.3f, 0.3f);
    // Heights are moved before the fixture builds its octree from them.
    for (int32_t i = 0; i < mesh->getNumVertices(); ++i)
        v[3 * i + 2] += bump(rng);
    ClosestFixture f(std::move(mesh));
    MeshClosestPoint fresh(*f.mesh, *f.octree, *f.tris);
    MeshClosestPoint other(*f.mesh, *f.octree, *f.tris);
    MeshClosestPoint shared(other);
    std::uniform_real_distribution<double> near(-2.0, 14.0), far(-60.0, 60.0);
    for (int i = 0; i < 300; ++i) {
        // Every third point is drawn from the wide range, so searches starting well away from the
        // mesh alternate with close ones.
        const bool isFar = i % 3 == 0;
        const krLinear::Point p = isFar ? krLinear::Point(far(rng), far(rng), far(rng))
                                        : krLinear::Point(near(rng), near(rng), near(rng) * 0.3);
        const double exact = bruteClosest(*f.mesh, p);
        MeshCoord a, b;
        EXPECT_NEAR(fresh.compute(p, &a), exact, 1e-9) << i;
        // The copy and its source take turns, so each must stay correct while the other is in use.
        EXPECT_NEAR((i % 2 ? shared : other).compute(p, &b), exact, 1e-9) << i;
        // fresh has seen every point so far, the other two only about half of them each. Equal
        // coordinates therefore show that the answer does not depend on earlier queries.
        EXPECT_EQ(a, b);
        EXPECT_NEAR(meshClosestPoint(*f.mesh, *f.octree, *f.adj, p, nullptr), exact, 1e-9) << i;
    }
}

TEST(MeshClosestPoint, OneShotFindsALargeTriangleWhoseCornersLieInFarLeaves)
{
    ClosestFixture f(farCornersMesh());
    // The small triangle is 210 away, the large one 200, its corners 224.
    const krLinear::Point p(0.0, 0.0, 200.0);
    // Confirms the fixture first: if the large triangle were not the nearest, the checks below
    // would prove nothing.
    ASSERT_NEAR(bruteClosest(*f.mesh, p), 200.0, 1e-9);
    MeshCoord coord;
    // The corners of the large triangle are sqrt(100 * 100 + 200 * 200) = 224 away, more than the
    // 210 of the small triangle. A search that gave up on leaves beyond its best distance would
    // never reach them and would answer 210.
    EXPECT_NEAR(meshClosestPoint(*f.mesh, *f.octree, *f.adj, p, &coord), 200.0, 1e-9);
    EXPECT_EQ(coord.triangle, 0);
    MeshClosestPoint query(*f.mesh, *f.octree, *f.tris);
    EXPECT_NEAR(query.compute(p, &coord), 200.0, 1e-9);
}

TEST(MeshClosestPoint, NearestPlaceOfATriangleInEveryRegion)
{
    // Obtuse at corner 2: above it two weights of the projection are
    // negative while the nearest place may still lie on an edge.
    const float v[9] = {0, 0, 0, 10, 0, 0, 5, 1, 0};
    const int32_t t[3] = {0, 1, 2};
    struct Case {
        krLinear::Point p;
        krLinear::Point nearest;
    };
    // For (3, 3, 2) the projection has weights -0.8, -1.2 and 3, yet the nearest place is on the
    // edge from corner 0 to corner 2, at (3 * 5 + 3 * 1) / (5 * 5 + 1 * 1) = 18 / 26 of its
    // length. For (5, 3, 0) the weights are -1, -1 and 3, and there corner 2 itself is nearest.
    // The other cases cover corner 0, the interior and the edge from corner 0 to corner 1.
    const double f = 18.0 / 26.0;
    for (const Case& c : std::vector<Case>{{{3, 3, 2}, {5 * f, f, 0}},
                                           {{5, 3, 0}, {5, 1, 0}},
                                           {{-1, -1, 1}, {0, 0, 0}},
                                           {{4, 0.5, -3}, {4, 0.5, 0}},
                                           {{6, -2, 0}, {6, 0, 0}}}) {
        const MeshCoord coord = meshTriClosestPt(v, t, 0, c.p);
        ASSERT_TRUE(coord.valid());
        EXPECT_EQ(coord.triangle, 0);
        EXPECT_NEAR(krLinear::distance(coord.evaluate(v, t), c.nearest), 0.0, 1e-12) << c.p;
    }
    // The three corners lie on one line, so the triangle has no area and no plane to project onto.
    // The result is an invalid coordinate, the case bruteClosest skips.
    const float flat[9] = {0, 0, 0, 1, 1, 1, 2, 2, 2};
    EXPECT_FALSE(meshTriClosestPt(flat, t, 0, krLinear::Point(0, 1, 0)).valid());
}
