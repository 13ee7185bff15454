#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

#include "Base/OS/Pool.h"
#include "GeometryAlgorithms/Spatial/MeshClick.h"

using namespace krGeom;
using krLinear::Line;
using krLinear::Normal;
using krLinear::Point;

namespace {

const krLinear::ProjMatrixFlt kIdentity(1.0f);

// count small triangles far off to the side, then the listed ones.
std::unique_ptr<CompactMesh> mesh(int filler, const std::vector<std::array<float, 9>>& tris, bool fillerFirst = true)
{
    const int n = filler + int(tris.size());
    auto m = std::make_unique<CompactMesh>(3 * n, nullptr);
    float* v = m->getVerticesRaw();
    std::vector<int32_t> idx;
    auto add = [&](const float* c) {
        const int base = int(idx.size());
        for (int k = 0; k < 9; ++k)
            v[3 * base + k] = c[k];
        idx.insert(idx.end(), {base, base + 1, base + 2});
    };
    const float off[9] = {50, 50, 0, 51, 50, 0, 50, 51, 0};
    if (!fillerFirst)
        for (const auto& t : tris)
            add(t.data());
    for (int i = 0; i < filler; ++i)
        add(off);
    if (fillerFirst)
        for (const auto& t : tris)
            add(t.data());
    m->copyTriangles(n, idx.data());
    return m;
}

}  // namespace

TEST(MeshClick, NearestHitAndWeights)
{
    // Two squares' worth of triangles at z = 0 and z = -1 below a ray from +z.
    auto m = mesh(0, {{-0.5f, -0.5f, -1, 0.5f, -0.5f, -1, 0, 0.5f, -1}, {-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0, 0.5f, 0}});
    const Line ray(Point(0, 0, 5), Normal(0, 0, -1));
    const MeshCoord c = meshRayIntersectScreen(*m, kIdentity, ray);
    EXPECT_EQ(c.triangle, 1);
    EXPECT_NEAR(c.w0 + c.w1 + c.w2, 1.0, 1e-12);
    EXPECT_NEAR(c.w2, 0.5, 1e-7);

    const Line miss(Point(3, 3, 5), Normal(0, 0, -1));
    EXPECT_EQ(meshRayIntersectScreen(*m, kIdentity, miss).triangle, -1);
}

TEST(MeshClick, TheWindowGatesTriangles)
{
    // Corners all left of the window [9, 11] x [-1, 1]: skipped although the
    // ray would hit.
    auto left = mesh(0, {{-1, -1, 0, 1, -1, 0, 0, 1, 0}});
    const Line ray(Point(0, 0, 5), Normal(0, 0, -1));
    EXPECT_EQ(meshRayIntersectScreen(*left, kIdentity, 10, 0, 1, ray).triangle, -1);
    // Spanning the window from left to right: tested.
    auto span = mesh(0, {{-20, -1, 0, 20, -1, 0, 0, 1, 0}});
    EXPECT_EQ(meshRayIntersectScreen(*span, kIdentity, 10, 0, 1, ray).triangle, 0);
}

TEST(MeshClick, NearerHitWinsAcrossChunks)
{
    krThread::Pool pool(4);
    pool.release();
    const Line ray(Point(0, 0, 5), Normal(0, 0, -1));
    const std::array<float, 9> far = {-1, -1, -2, 1, -1, -2, 0, 1, -2}, near = {-1, -1, 1, 1, -1, 1, 0, 1, 1};
    // 20000 triangles: the far one first, the near one last, in other chunks.
    auto a = mesh(19998, {far}, false);
    {
        // The far triangle first and the near one last.
        auto both = std::make_unique<CompactMesh>(3 * 20000, nullptr);
        float* v = both->getVerticesRaw();
        std::vector<int32_t> idx(3 * 20000);
        const float off[9] = {50, 50, 0, 51, 50, 0, 50, 51, 0};
        for (int t = 0; t < 20000; ++t) {
            const float* c = t == 0 ? far.data() : t == 19999 ? near.data() : off;
            for (int k = 0; k < 9; ++k)
                v[9 * t + k] = c[k];
            for (int k = 0; k < 3; ++k)
                idx[size_t(3 * t + k)] = 3 * t + k;
        }
        both->copyTriangles(20000, idx.data());
        EXPECT_EQ(meshRayIntersectScreen(*both, kIdentity, ray).triangle, 19999);
    }
    EXPECT_EQ(meshRayIntersectScreen(*a, kIdentity, ray).triangle, 0);
}
