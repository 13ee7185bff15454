// Nearest places on mesh lines, against the nearest point of the line's
// segments found by brute force.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "Base/Linear/Line.h"
#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshClosestPtOnLine.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryDefinitions/MeshSequence.h"

using namespace krGeom;
using krLinear::Point;

namespace {

Point lineTestVertex(const CompactMesh& m, int32_t v) { return m.getVertices()[v].asPoint(); }

double bruteLineDistance(const CompactMesh& m, const std::vector<std::vector<int32_t>>& runs, const Point& p)
{
    double best = DBL_MAX;
    for (const auto& r : runs)
        for (size_t i = 1; i < r.size(); ++i) {
            const krLinear::ParamLine seg(lineTestVertex(m, r[i - 1]), lineTestVertex(m, r[i]));
            best = std::min(best, krLinear::distance(p, seg.projectBounded(p, 0.0, 1.0)));
        }
    return best;
}

// The corner weights of the two ends and the third corner of the triangle.
void expectOnEdge(const CompactMesh& m, const MeshCoord& c, int32_t a, int32_t b, double t)
{
    ASSERT_GE(c.triangle, 0);
    const MeshTriangle& tri = m.getTriangles()[c.triangle];
    const double w[3] = {c.w0, c.w1, c.w2};
    for (int k = 0; k < 3; ++k) {
        if (tri[k] == a)
            EXPECT_NEAR(w[k], 1.0 - t, 1e-12);
        else if (tri[k] == b)
            EXPECT_NEAR(w[k], t, 1e-12);
        else
            EXPECT_EQ(w[k], 0.0);
    }
}

}  // namespace

TEST(MeshClosestPtOnLine, MiddleOfAnEdgeAndAClampedEnd)
{
    auto mesh = krGeomTest::makeGrid(4, 4);  // vertex (x, y) is 5y + x
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    const MeshClosestPtOnLine query(*mesh, adj, krGeomTest::makeSequence({{5, 6, 7, 8, 9}}));
    expectOnEdge(*mesh, query(Point(1.3, 1.2, 0.5)), 6, 7, 0.3);
    // Beyond the line's end the projection clamps onto vertex 5.
    const MeshCoord end = query(Point(-1.0, 1.0, 0.0));
    ASSERT_GE(end.triangle, 0);
    EXPECT_NEAR(krLinear::distance(end.evaluate(mesh->getVerticesRaw(), mesh->getTrianglesRaw()), Point(0, 1, 0)),
                0.0, 1e-12);
}

TEST(MeshClosestPtOnLine, APointOnTheStripStillFindsTheNearestPlaceOfTheLine)
{
    // One long line edge (0, 1); the triangle's last line corner, vertex 1,
    // is far from a point on the triangle near vertex 0.
    auto mesh = krGeomTest::makeMesh({0, 0, 0, 10, 0, 0, 10, 5, 0}, {0, 1, 2});
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    const MeshClosestPtOnLine query(*mesh, adj, krGeomTest::makeSequence({{0, 1}}));
    expectOnEdge(*mesh, query(Point(2.0, 0.5, 0.0)), 0, 1, 0.2);
}

TEST(MeshClosestPtOnLine, LinesWithoutEdgesGiveNoPlace)
{
    auto mesh = krGeomTest::makeGrid(3, 3);  // vertex (x, y) is 4y + x
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    // One vertex, and two vertices no mesh edge joins.
    for (const auto& runs : {std::vector<std::vector<int32_t>>{{5}}, std::vector<std::vector<int32_t>>{{0, 10}}}) {
        const MeshClosestPtOnLine query(*mesh, adj, krGeomTest::makeSequence(runs));
        EXPECT_EQ(query(Point(1.2, 1.1, 0.3)).triangle, -1);
    }
}

TEST(MeshClosestPtOnLine, AgreesWithTheNearestSegmentPoint)
{
    auto mesh = krGeomTest::makeGrid(8, 8);  // vertex (x, y) is 9y + x
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> bump(-0.2f, 0.2f);
    float* v = mesh->getVerticesRaw();
    for (int32_t i = 0; i < mesh->getNumVertices(); ++i)
        v[3 * i + 2] += bump(rng);
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    // A staircase, a diagonal run and a short run elsewhere.
    const std::vector<std::vector<int32_t>> runs = {{9, 10, 19, 20, 29, 30, 39}, {60, 70, 80}, {17, 26}};
    const MeshClosestPtOnLine query(*mesh, adj, krGeomTest::makeSequence(runs));
    const MeshClosestPtOnLine shared(query);
    std::uniform_real_distribution<double> xy(-1.0, 9.0), z(-0.3, 0.3);
    for (int i = 0; i < 300; ++i) {
        const Point p(xy(rng), xy(rng), i % 4 == 0 ? z(rng) * 20 : z(rng));
        const MeshCoord c = (i % 2 ? shared : query)(p);
        ASSERT_GE(c.triangle, 0) << i;
        const Point at = c.evaluate(mesh->getVerticesRaw(), mesh->getTrianglesRaw());
        EXPECT_NEAR(krLinear::distance(at, p), bruteLineDistance(*mesh, runs, p), 1e-6) << i;
        // The place lies on an edge of its triangle: one weight is 0.
        EXPECT_TRUE(c.w0 == 0.0 || c.w1 == 0.0 || c.w2 == 0.0) << i;
    }
}
