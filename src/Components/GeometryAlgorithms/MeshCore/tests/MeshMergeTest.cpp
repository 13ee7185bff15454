// Welding placed sources into a destination: corner positions survive the
// re-indexing, tolerance boxes are cubes, and every vertex channel and
// index array follows the weld.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshMerge.h"
#include "GeometryAlgorithms/MeshCore/tests/MeshCoreTestMesh.h"

using namespace krGeom;

namespace {

// Corner positions of each triangle, as placed (x shifted by dx).
std::vector<float> mergeTestCorners(const CompactMesh& m, float dx = 0.0f)
{
    std::vector<float> out;
    const float* v = m.getVerticesRaw();
    const int32_t* t = m.getTrianglesRaw();
    for (int32_t i = 0; i < 3 * m.getNumTriangles(); ++i)
        out.insert(out.end(), {v[3 * t[i]] + dx, v[3 * t[i] + 1], v[3 * t[i] + 2]});
    return out;
}

// A grid of w x h squares whose two triangles a square have their own three
// vertices each: a triangle soup that welds back into the grid.
std::unique_ptr<CompactMesh> mergeTestSoup(int w, int h, float x0)
{
    auto grid = krGeomTest::makeGrid(w, h);
    std::vector<float> pos;
    std::vector<int32_t> tris;
    const float* v = grid->getVerticesRaw();
    const int32_t* t = grid->getTrianglesRaw();
    for (int32_t i = 0; i < 3 * grid->getNumTriangles(); ++i) {
        pos.insert(pos.end(), {v[3 * t[i]] + x0, v[3 * t[i] + 1], v[3 * t[i] + 2]});
        tris.push_back(i);
    }
    return krGeomTest::makeMesh(pos, tris);
}

void mergeTestRun(CompactMesh& dst, const kr::list<MeshPlacement>& sources, float tol)
{
    krUtil::Progress progress;
    MeshMerge merge(dst, sources, tol);
    merge.merge(progress);
    EXPECT_NEAR(progress.get(), 1.0, 1e-9);
}

}  // namespace

TEST(MeshMerge, SoupWeldsInPlaceWithItsChannelsAndIndexArrays)
{
    auto soup = mergeTestSoup(4, 3, 0.0f);
    const int32_t n = soup->getNumVertices();
    soup->allocUVArray();
    soup->allocNormalArray();
    for (int32_t i = 0; i < n; ++i) {
        // Values that depend on the position only, so duplicates agree.
        const float* p = soup->getVerticesRaw() + 3 * i;
        soup->getUVsRaw()[2 * i] = p[0] * 10.0f + p[1];
        soup->getUVsRaw()[2 * i + 1] = -p[1];
        soup->getNormalsRaw()[3 * i + 2] = 1.0f + p[0];
    }
    soup->resizeLineStripArrays(3, 1);
    const int32_t line[3] = {n - 1, 0, 7};
    std::copy(line, line + 3, soup->getLineStripPoints());
    soup->getLineStripLengths()[0] = 3;
    std::vector<float> linePos;
    for (int32_t k : line)
        linePos.insert(linePos.end(), soup->getVerticesRaw() + 3 * k, soup->getVerticesRaw() + 3 * k + 3);
    const std::vector<float> corners = mergeTestCorners(*soup);
    const int32_t tris = soup->getNumTriangles();

    kr::list<MeshPlacement> none;
    mergeTestRun(*soup, none, 0.0f);
    EXPECT_EQ(soup->getNumVertices(), 5 * 4);
    EXPECT_EQ(soup->getNumTriangles(), tris);
    EXPECT_EQ(mergeTestCorners(*soup), corners);
    for (int32_t i = 0; i < soup->getNumVertices(); ++i) {
        const float* p = soup->getVerticesRaw() + 3 * i;
        ASSERT_NE(soup->getUVsRaw(), nullptr);
        EXPECT_EQ(soup->getUVsRaw()[2 * i], p[0] * 10.0f + p[1]);
        EXPECT_EQ(soup->getUVsRaw()[2 * i + 1], -p[1]);
        EXPECT_EQ(soup->getNormalsRaw()[3 * i + 2], 1.0f + p[0]);
    }
    ASSERT_EQ(soup->getNumLineStripPoints(), 3);
    for (int32_t j = 0; j < 3; ++j)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(soup->getVerticesRaw()[3 * soup->getLineStripPoints()[j] + k], linePos[3 * j + k]);
}

TEST(MeshMerge, PlacedSourcesWeldAlongTheirBorders)
{
    auto dst = krGeomTest::makeGrid(2, 2);
    auto src = krGeomTest::makeGrid(2, 2);
    src->allocUVArray();
    for (int32_t i = 0; i < src->getNumVertices(); ++i)
        src->getUVsRaw()[2 * i] = 100.0f + float(i);
    // The second copy sits beside the first, its border 0.04 off.
    krLinear::AffineMatrix shift;
    shift.identity().translate(2.04, 0.03, 0.0);
    kr::list<MeshPlacement> sources;
    addMeshToArrangement(sources, *src, krLinear::AffineMatrixFlt(shift));
    const std::vector<float> dstCorners = mergeTestCorners(*dst);

    for (float tol : {0.01f, 0.05f}) {
        SCOPED_TRACE(tol);
        auto merged = krGeomTest::makeGrid(2, 2);
        mergeTestRun(*merged, sources, tol);
        EXPECT_EQ(merged->getNumTriangles(), 16);
        EXPECT_EQ(merged->getNumVertices(), tol < 0.03f ? 18 : 15);
        std::vector<float> first = mergeTestCorners(*merged);
        first.resize(dstCorners.size());
        EXPECT_EQ(first, dstCorners);
        // Source triangles off the border keep their moved corners.
        const float* v = merged->getVerticesRaw();
        const int32_t* t = merged->getTrianglesRaw() + 3 * 8;
        for (int32_t c = 0; c < 24; ++c) {
            const float sx = src->getVerticesRaw()[3 * src->getTrianglesRaw()[c]];
            if (sx > 0.5f || tol < 0.03f)
                EXPECT_FLOAT_EQ(v[3 * t[c]], sx + 2.04f);
            else
                EXPECT_FLOAT_EQ(v[3 * t[c]], 2.0f);  // the destination's border stands for it
        }
        // The source's channel comes along; destination vertices get zeros.
        ASSERT_NE(merged->getUVsRaw(), nullptr);
        EXPECT_EQ(merged->getUVsRaw()[0], 0.0f);
        // The source's vertex 0 stands for itself, or the destination's
        // border vertex stands for it.
        ASSERT_EQ(src->getTrianglesRaw()[0], 0);
        EXPECT_EQ(merged->getUVsRaw()[2 * t[0]], tol < 0.03f ? 100.0f : 0.0f);
    }
}

TEST(MeshMerge, ToleranceBoxIsACube)
{
    // 0.09 apart on every axis: 0.156 away, yet inside a box of 0.1.
    auto m = krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 0.09f, 0.09f, 0.09f, 1, 1, 1, 2, 0, 1},
                                  {0, 1, 2, 3, 4, 5});
    kr::list<MeshPlacement> none;
    mergeTestRun(*m, none, 0.1f);
    EXPECT_EQ(m->getNumVertices(), 5);
    EXPECT_EQ(m->getTrianglesRaw()[3], 0);
    auto far = krGeomTest::makeMesh({0, 0, 0, 1, 0, 0, 0, 1, 0, 0.11f, 0, 0, 1, 1, 1, 2, 0, 1}, {0, 1, 2, 3, 4, 5});
    mergeTestRun(*far, none, 0.1f);
    EXPECT_EQ(far->getNumVertices(), 6);
}
