// Line strips and curves on meshes made into line meshes and back.
#include <gtest/gtest.h>

#include <deque>
#include <utility>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshLineExtract.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"

using namespace krGeom;

namespace {

// Pairs compare by value, so a failed check covers count, order and direction of the segments: {0,
// 1} and {1, 0} differ.
std::vector<std::pair<int32_t, int32_t>> segmentsOf(const CompactMesh& m)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t i = 0; i < m.getNumLines(); ++i)
        out.push_back({m.getLines()[i][0], m.getLines()[i][1]});
    return out;
}

std::vector<int32_t> stripPointsOf(const CompactMesh& m)
{
    return std::vector<int32_t>(m.getLineStripPoints(), m.getLineStripPoints() + m.getNumLineStripPoints());
}

using Segs = std::vector<std::pair<int32_t, int32_t>>;

}  // namespace

TEST(MeshLineExtract, AStripBecomesAMeshOfItsOwnVertices)
{
    auto mesh = krGeomTest::makeGrid(4, 1);  // ten vertices
    // Strip 1 is the one extracted. It visits vertex 4 twice, so its four points need three
    // vertices, numbered by first use: 4 is 0, 7 is 1, 9 is 2.
    const MeshSequence seq = krGeomTest::makeSequence({{1, 2}, {4, 7, 4, 9}});
    const kr::Reference<CompactMesh> open = meshExtractLine(*mesh, seq, 1, false);
    ASSERT_TRUE(open);
    ASSERT_EQ(open->getNumVertices(), 3);
    EXPECT_EQ(open->getVertices()[1].x, mesh->getVertices()[7].x);
    EXPECT_EQ(open->getVertices()[2].y, mesh->getVertices()[9].y);
    EXPECT_EQ(stripPointsOf(*open), (std::vector<int32_t>{0, 1, 0, 2}));
    EXPECT_EQ(segmentsOf(*open), (Segs{{0, 1}, {1, 0}, {0, 2}}));
    EXPECT_EQ(open->getNumTriangles(), 0);
    // Closing adds one segment from the last point back to the first, here {2, 0}.
    EXPECT_EQ(segmentsOf(*meshExtractLine(*mesh, seq, 1, true)), (Segs{{0, 1}, {1, 0}, {0, 2}, {2, 0}}));

    // All strips together share vertex numbers by first use.
    const kr::Reference<CompactMesh> all = meshExtractLines(*mesh, krGeomTest::makeSequence({{3, 5, 6}, {6, 3}, {8}}), false);
    ASSERT_TRUE(all);
    // Six points name four different vertices: 3, 5, 6 and 8 become 0, 1, 2 and 3. No segment
    // joins one strip to the next, and the one-point strip gives none while open.
    EXPECT_EQ(all->getNumVertices(), 4);
    EXPECT_EQ(stripPointsOf(*all), (std::vector<int32_t>{0, 1, 2, 2, 0, 3}));
    EXPECT_EQ(segmentsOf(*all), (Segs{{0, 1}, {1, 2}, {2, 0}}));
    // A closed strip of one point closes onto itself, which leaves a segment of zero length.
    EXPECT_EQ(segmentsOf(*meshExtractLines(*mesh, krGeomTest::makeSequence({{8}}), true)), (Segs{{0, 0}}));

    // Outside the limits: nothing.
    EXPECT_FALSE(meshExtractLine(*mesh, seq, 2, false));
    // The grid's vertices run from 0 to 9, so 12 is out of range and the valid vertex 1 does not
    // save the strip.
    EXPECT_FALSE(meshExtractLine(*mesh, krGeomTest::makeSequence({{1, 12}}), 0, false));
    // One empty strip makes the whole call fail, although the strip before it is usable.
    EXPECT_FALSE(meshExtractLines(*mesh, krGeomTest::makeSequence({{1, 2}, {}}), false));
}

TEST(MeshLineExtract, CurvesAndStripsConvertBothWays)
{
    auto mesh = krGeomTest::makeGrid(2, 2);  // vertex (x, y) is 3y + x
    MeshAdjTris adj;
    meshAdjTris(*mesh, adj);
    // A triangle index and three corner weights. The third point lies halfway between corners 0
    // and 2 of triangle 0, the middle of the grid's first square.
    const std::deque<MeshCoord> coords = {MeshCoord(0, 1, 0, 0), MeshCoord(0, 0, 1, 0), MeshCoord(0, 0.5, 0, 0.5)};
    for (bool closed : {true, false}) {
        const kr::Reference<CompactMesh> line = meshExtractLine(*mesh, MeshCurve(coords, closed));
        ASSERT_TRUE(line);
        ASSERT_EQ(line->getNumVertices(), 3);
        EXPECT_FLOAT_EQ(line->getVertices()[2].x, 0.5f);
        EXPECT_FLOAT_EQ(line->getVertices()[2].y, 0.5f);
        EXPECT_EQ(stripPointsOf(*line), (std::vector<int32_t>{0, 1, 2}));
        // Closing shows up in the segments alone; the strip points stay 0, 1, 2 without a repeated
        // start.
        EXPECT_EQ(segmentsOf(*line), closed ? (Segs{{0, 1}, {1, 2}, {2, 0}}) : (Segs{{0, 1}, {1, 2}}));
    }
    EXPECT_FALSE(meshExtractLine(*mesh, MeshCurve(std::deque<MeshCoord>(), false)));

    const kr::Reference<MeshCurve> curve = meshConvertLine(*mesh, adj, krGeomTest::makeSequence({{0, 4, 8}}), 0);
    ASSERT_TRUE(curve);
    // The curve comes back closed even though the strip does not return to its first vertex.
    EXPECT_TRUE(curve->isClosed());
    ASSERT_EQ(curve->getCoords().size(), 3u);
    const int32_t expected[3] = {0, 4, 8};
    for (size_t i = 0; i < 3; ++i) {
        const MeshCoord& c = curve->getCoords()[i];
        // Exact comparison: each coordinate has to reproduce its vertex without rounding error,
        // and the weights have to sum to exactly 1.
        EXPECT_EQ(c.evaluate(mesh->getVerticesRaw(), mesh->getTrianglesRaw()),
                  mesh->getVertices()[expected[i]].asPoint());
        EXPECT_EQ(c.w0 + c.w1 + c.w2, 1.0);
    }
    // A vertex without triangles has no place on the mesh.
    auto loose = krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 5, 5, 5}, {0, 1, 2});
    MeshAdjTris looseAdj;
    meshAdjTris(*loose, looseAdj);
    // Vertex 0 has a triangle and vertex 3 has none; one such vertex is enough to lose the whole
    // curve.
    EXPECT_FALSE(meshConvertLine(*loose, looseAdj, krGeomTest::makeSequence({{0, 3}}), 0));
}
