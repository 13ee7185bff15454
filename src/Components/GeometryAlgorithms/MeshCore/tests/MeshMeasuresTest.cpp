/*
 * Checks edge lengths, areas and bounding boxes of meshes against values that can be worked out by
 * hand. Small meshes are wrapped in placements, a matrix with a mesh, and measured alone or as
 * arrangements, in space or in a texture channel. Inputs without a measurable surface are expected
 * to give zero, and boxes around nothing to be invalid. The last test repeats box and area calls
 * on a large random mesh before and after a thread pool is created and expects the same results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <random>
#include <vector>

#include "Base/Linear/Matrix.h"
#include "Base/OS/Pool.h"
#include "GeometryAlgorithms/MeshCore/MeshMeasures.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"

using namespace krGeom;
using krGeomTest::makeGrid;
using krGeomTest::makeMesh;
using krLinear::AffineMatrix;
using krLinear::AffineMatrixFlt;

namespace {

MeshPlacement placeMesh(CompactMesh& mesh, const AffineMatrix& m = AffineMatrix(1.0))
{
    return MeshPlacement{AffineMatrixFlt(m), &mesh};
}

// The UVs repeat x and y, so the area is 0.5 in space and in the UV channel until a placement
// changes the former.
std::unique_ptr<CompactMesh> unitRightTriangle()
{
    auto mesh = makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    mesh->allocUVArray();
    const float uv[6] = {0, 0, 1, 0, 0, 1};
    std::copy(uv, uv + 6, mesh->getUVsRaw());
    return mesh;
}

}  // namespace

TEST(MeshMeasures, LongestEdgeInAnyCornerOrder)
{
    // The longest side of the 3-4-5 triangle joins vertices 1 and 2. The six orders put it between
    // each pair of corners in both directions, so an edge left out of the search would show.
    const int32_t orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& o : orders) {
        auto mesh = makeMesh({0, 0, 0, 3, 0, 0, 0, 4, 0}, {o[0], o[1], o[2]});
        EXPECT_EQ(meshLongestEdge(*mesh), 5.0) << o[0] << o[1] << o[2];
    }
    auto mesh = makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2});
    const float flat[6] = {2, 2, 2, 2, 2, 2};
    EXPECT_EQ(meshLongestEdge2D(*mesh, flat), 0.0);
    const float uv[6] = {0, 0, 0.5f, 0, 0, 2};  // longest is last corner -> first
    // The longest side runs from (0.5, 0) to (0, 2), with squared length 0.25 + 4 = 4.25. The
    // expected root is taken in float and then widened, because the comparison is exact.
    EXPECT_EQ(meshLongestEdge2D(*mesh, uv), double(std::sqrt(4.25f)));
    EXPECT_EQ(meshLongestEdge(*makeMesh({0, 0, 0}, {})), 0.0);
}

TEST(MeshMeasures, AreaInSpaceAndInTextureChannels)
{
    auto mesh = unitRightTriangle();
    AffineMatrix scaled(1.0);
    // Doubling x doubles the area in space from 0.5 to 1, while a translation leaves it alone.
    scaled.scale(2.0, 1.0, 1.0);
    AffineMatrix moved(1.0);
    moved.translate(10, -4, 3);
    EXPECT_FLOAT_EQ(meshArea(placeMesh(*mesh), kVerticesChannel), 0.5f);
    EXPECT_FLOAT_EQ(meshArea(placeMesh(*mesh, scaled), kVerticesChannel), 1.0f);
    EXPECT_FLOAT_EQ(meshArea(placeMesh(*mesh, moved), kVerticesChannel), 0.5f);
    EXPECT_FLOAT_EQ(meshArea(placeMesh(*mesh, scaled), kUVsChannel), 0.5f);  // placement plays no part
    EXPECT_EQ(meshArea(placeMesh(*mesh), kSTsChannel), 0.0f);                 // no STs
    // Normals and colours span no surface to measure, so these channels give zero.
    EXPECT_EQ(meshArea(placeMesh(*mesh), kNormalsChannel), 0.0f);
    EXPECT_EQ(meshArea(placeMesh(*mesh), kColoursChannel), 0.0f);
    EXPECT_EQ(meshArea(MeshPlacement{AffineMatrixFlt::Identity, nullptr}, kVerticesChannel), 0.0f);

    // This corner order gives the ST triangle a signed area of -0.5; the result has to be its
    // magnitude.
    auto reversed = makeMesh({0, 0, 0, 0, 1, 0, 1, 0, 0}, {0, 1, 2});
    reversed->allocSTArray();
    const float st[6] = {0, 0, 0, 1, 1, 0};
    std::copy(st, st + 6, reversed->getSTsRaw());
    EXPECT_FLOAT_EQ(meshArea(placeMesh(*reversed), kSTsChannel), 0.5f);
}

TEST(MeshMeasures, ArrangementAreaShares)
{
    auto a = unitRightTriangle(), b = unitRightTriangle();
    AffineMatrix twice(1.0), sixTimes(1.0);
    // The placed areas are 0.5 * 2 = 1 and 0.5 * 6 = 3. Together they make 4, so the shares are
    // 1/4 and 3/4 in the order the meshes were added.
    twice.scale(2.0, 1.0, 1.0);
    sixTimes.scale(6.0, 1.0, 1.0);
    kr::list<MeshPlacement> arrangement;
    addMeshToArrangement(arrangement, *a, AffineMatrixFlt(twice));
    addMeshToArrangement(arrangement, *b, AffineMatrixFlt(sixTimes));
    kr::vector<float> shares;
    EXPECT_FLOAT_EQ(meshArea(arrangement, kVerticesChannel, shares), 4.0f);
    ASSERT_EQ(shares.size(), 2);
    EXPECT_FLOAT_EQ(shares[0], 0.25f);
    EXPECT_FLOAT_EQ(shares[1], 0.75f);

    // A channel without area also empties the shares left by the previous call.
    EXPECT_EQ(meshArea(arrangement, kNormalsChannel, shares), 0.0f);
    EXPECT_EQ(shares.size(), 0);

    // Below the tolerance: 0, and the plain areas stay.
    AffineMatrix tiny(1.0);
    // The placed area is 0.5 * 1e-7. It is not divided by the total, which would have made the
    // single share 1.
    tiny.scale(1e-7, 1.0, 1.0);
    kr::list<MeshPlacement> small;
    addMeshToArrangement(small, *a, AffineMatrixFlt(tiny));
    EXPECT_EQ(meshArea(small, kVerticesChannel, shares), 0.0f);
    ASSERT_EQ(shares.size(), 1);
    EXPECT_FLOAT_EQ(shares[0], 0.5e-7f);
}

TEST(MeshMeasures, BoundingBoxesOfMeshesSelectionsAndArrangements)
{
    // There are no triangles, so the boxes come from the vertices themselves. The vertex at 100 is
    // left out of the selection and would show at once if the selection were ignored.
    auto mesh = makeMesh({1, 5, -2, 3, -1, 0, 100, 100, 100}, {});
    BitVector firstTwo(3);
    firstTwo.setBit(0);
    firstTwo.setBit(1);
    BoundingBox box;
    meshBoundingBox(*mesh, &firstTwo, box);
    EXPECT_EQ(std::vector<float>(box.min(), box.min() + 3), (std::vector<float>{1, -1, -2}));
    EXPECT_EQ(std::vector<float>(box.max(), box.max() + 3), (std::vector<float>{3, 5, 0}));
    double lo[3], hi[3];
    meshBoundingBox(*mesh, lo, hi);
    EXPECT_EQ(hi[2], 100.0);
    EXPECT_EQ(lo[1], -1.0);

    // The box still holds the earlier result, so an empty selection has to reset it to invalid.
    BitVector none(3);
    meshBoundingBox(*mesh, &none, box);
    EXPECT_FALSE(box.isValid());
    meshBoundingBox(*makeMesh({}, {}), box);
    EXPECT_FALSE(box.isValid());

    // Placed boxes: moved by the placement; an empty mesh adds nothing.
    auto grid = makeGrid(2, 3);
    auto empty = makeMesh({}, {});
    AffineMatrix moved(1.0);
    moved.translate(10, 0, -1);
    kr::list<MeshPlacement> arrangement;
    addMeshToArrangement(arrangement, *grid, AffineMatrixFlt(moved));
    addMeshToArrangement(arrangement, *empty);
    arrangementBoundingBox(arrangement, box);
    EXPECT_EQ(std::vector<float>(box.min(), box.min() + 3), (std::vector<float>{10, 0, -1}));
    EXPECT_EQ(std::vector<float>(box.max(), box.max() + 3), (std::vector<float>{12, 3, -1}));
}

TEST(MeshMeasures, SameResultsOnOneAndEightThreads)
{
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> u(-50, 50);
    std::vector<float> pos(3 * 30000);
    for (float& x : pos)
        x = u(rng);
    std::vector<int32_t> tris;
    // Steps of two make 14999 triangles, each sharing one vertex with the next.
    for (int32_t i = 0; i + 2 < 30000; i += 2)
        tris.insert(tris.end(), {i, i + 1, i + 2});
    auto mesh = makeMesh(pos, tris);
    mesh->allocUVArray();
    for (int i = 0; i < 2 * 30000; ++i)
        mesh->getUVsRaw()[i] = u(rng);
    BitVector odd(30000);
    for (int32_t i = 1; i < 30000; i += 2)
        odd.setBit(i);
    AffineMatrix m(1.0);
    m.rotate(0.4, krLinear::Normal(1, 1, 0));
    m.scale(1.5, 0.5, 2.0);

    // These results have to be taken before the pool exists, since they stand for the
    // single-threaded case.
    BoundingBox one, oneOdd;
    meshBoundingBox(*mesh, one);
    meshBoundingBox(*mesh, &odd, oneOdd);
    const float a1 = meshArea(placeMesh(*mesh, m), kVerticesChannel);
    const float uv1 = meshArea(placeMesh(*mesh), kUVsChannel);
    krThread::Pool pool(8);
    pool.release();
    BoundingBox eight, eightOdd;
    meshBoundingBox(*mesh, eight);
    meshBoundingBox(*mesh, &odd, eightOdd);
    // FLT_MIN is the smallest normal float, so this tolerance amounts to demanding equal boxes.
    EXPECT_TRUE(equivalent(one, eight, FLT_MIN));
    EXPECT_TRUE(equivalent(oneOdd, eightOdd, FLT_MIN));
    // Float sums depend on the order of addition. Exact equality therefore needs partial sums that
    // are formed and combined the same way whatever the number of threads.
    EXPECT_EQ(meshArea(placeMesh(*mesh, m), kVerticesChannel), a1);
    EXPECT_EQ(meshArea(placeMesh(*mesh), kUVsChannel), uv1);
}
