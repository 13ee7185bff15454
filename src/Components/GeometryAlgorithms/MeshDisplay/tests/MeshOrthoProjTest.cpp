/*
 * Checks the projection of mesh vertices to two floats each: which matrix entries take part, that
 * a thread pool does not change the result, and what an empty mesh returns.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Base/Linear/Matrix.h"
#include "Base/OS/Pool.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"
#include "GeometryAlgorithms/MeshDisplay/MeshOrthoProj.h"

using namespace krGeom;
using krGeomTest::makeMesh;

namespace {

std::vector<float> orthoProjOf(const CompactMesh& mesh, const krLinear::AffineMatrixFlt& m)
{
    // The caller owns the returned array, so it is held here and released once copied.
    std::unique_ptr<float[]> out(meshOrthoProj(mesh, m));
    return std::vector<float>(out.get(), out.get() + 2 * mesh.getNumVertices());
}

}  // namespace

TEST(MeshOrthoProj, IdentityKeepsXAndY)
{
    auto mesh = makeMesh({1, 2, 3, -4, 5.5f, 6, 0, 0, -7}, {});
    krLinear::AffineMatrixFlt id(1.0f);
    EXPECT_EQ(orthoProjOf(*mesh, id), (std::vector<float>{1, 2, -4, 5.5f, 0, 0}));
}

TEST(MeshOrthoProj, RowVectorsWithTheTranslationLastAndTheSameOnManyThreads)
{
    // Rows: x -> (2, 3, *), y -> (5, 7, *), z -> (11, 13, *), translation (17, 19, *).
    krLinear::AffineMatrixFlt m(1.0f);
    float* f = m;
    // Distinct factors expose swapped rows or columns, and the 100s must never reach the output.
    // Vertex 8 is (8, 1, -3) and gives 16 + 5 - 33 + 17 = 5 and 24 + 7 - 39 + 19 = 11. Such small
    // integers are exact in float, so equality can be tested.
    const float rows[12] = {2, 3, 100, 5, 7, 100, 11, 13, 100, 17, 19, 100};
    std::copy(rows, rows + 12, f);
    std::vector<float> pos;
    for (int i = 0; i < 1001; ++i)
        pos.insert(pos.end(), {float(i), float(i % 7), float(-i % 5)});
    auto mesh = makeMesh(pos, {});
    const auto single = orthoProjOf(*mesh, m);
    for (int i = 0; i < 1001; ++i) {
        const float x = pos[3 * i], y = pos[3 * i + 1], z = pos[3 * i + 2];
        ASSERT_EQ(single[2 * i], 2 * x + 5 * y + 11 * z + 17) << i;
        ASSERT_EQ(single[2 * i + 1], 3 * x + 7 * y + 13 * z + 19) << i;
    }
    krThread::Pool pool(3);
    pool.release();
    EXPECT_EQ(orthoProjOf(*mesh, m), single);
}

TEST(MeshOrthoProj, NoVerticesGiveAnEmptyArray)
{
    auto mesh = makeMesh({}, {});
    std::unique_ptr<float[]> out(meshOrthoProj(*mesh, krLinear::AffineMatrixFlt(1.0f)));
    EXPECT_NE(out.get(), nullptr);
}
