// The fill warp engine: the external grid beyond the boundaries, its
// steps, strips and corner patches, triangles of strips of unequal
// lists, and shading that covers the cutoff the same on any worker count.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "AddIns/Illustration/GraphOperators/FillWarpEngine.h"
#include "Base/OS/Pool.h"
#include "Base/OS/TaskQueue.h"
#include "Base/Utility/ThreadPool.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

using epIllustration::FillWarpEngine;
using epIllustration::WarpEngine;

namespace fillwarptest {

// Runs the same call sequence for either engine class, so that grids from both can be compared
// value by value. The sample rectangle comes before the splines made from it, and the cutoff and
// the external switch are set before generateGrid. For a plain WarpEngine the constexpr branch is
// discarded, and cutoff and external have no effect.
template <class E>
kr::Reference<E> over(const ::Rect8f& sample, int nu, int nv, const ilTile* cutoff = nullptr, bool external = true)
{
    kr::Reference<E> e(new E);
    e->setSampleRect(sample);
    e->initSplinesWithSampleRect(0, 0);
    if constexpr (std::is_same_v<E, FillWarpEngine>) {
        e->setAllowInfiniteExternalGrid(external);
        if (cutoff)
            e->setCutoffBound(*cutoff);
    }
    e->generateGrid(e->getSpline(epIllustration::eWarpSpline0), e->getSpline(epIllustration::eWarpSpline1),
                    e->getSpline(epIllustration::eWarpSpline2), e->getSpline(epIllustration::eWarpSpline3), nu, nv);
    return e;
}

TEST(FillWarpGrid, WithoutTheExternalGridItIsTheWarpEngine)
{
    const ::Rect8f sample(20.f, 30.f, 100.f, 60.f);
    const ilTile cutoff(0, 0, 0, 300, 300, 1);
    // A cutoff much larger than the sample is passed on purpose: the false flag alone has to keep
    // the edge grids empty. The values below are compared exactly, without a tolerance.
    kr::Reference<FillWarpEngine> fill = over<FillWarpEngine>(sample, 9, 7, &cutoff, false);
    kr::Reference<WarpEngine> plain = over<WarpEngine>(sample, 9, 7);
    ASSERT_EQ(fill->getGrid().getNumVertices(), plain->getGrid().getNumVertices());
    for (int i = 0; i < plain->getGrid().getNumVertices(); ++i) {
        EXPECT_EQ(fill->getGrid().getVertices()[i].x, plain->getGrid().getVertices()[i].x);
        EXPECT_EQ(fill->getGrid().getUVs()[i].v, plain->getGrid().getUVs()[i].v);
    }
    for (const auto side : {FillWarpEngine::eLeft, FillWarpEngine::eRight, FillWarpEngine::eTop, FillWarpEngine::eBottom})
        EXPECT_TRUE(fill->getEdgeGrid(side).empty());
}

TEST(FillWarpGrid, ARectangleContinuesWithConstantStepsToTheCutoff)
{
    // Grid spacing 25; the cutoff reaches 100 beyond the left edge.
    const ilTile cutoff(-100, 0, 0, 300, 100, 1);
    kr::Reference<FillWarpEngine> e = over<FillWarpEngine>(::Rect8f(0.f, 0.f, 100.f, 100.f), 5, 5, &cutoff);
    const FillWarpEngine::ExternalGrid& left = e->getEdgeGrid(FillWarpEngine::eLeft);
    const FillWarpEngine::ExternalGrid& right = e->getEdgeGrid(FillWarpEngine::eRight);
    ASSERT_EQ(left.size(), 5u);
    for (const FillWarpEngine::ExternalList& row : left)
        for (size_t k = 1; k < row.size(); ++k) {
            EXPECT_NEAR(row[k].xy[0], -25.0 * k, 1e-6) << k;
            EXPECT_NEAR(row[k].xy[1], row[0].xy[1], 1e-6);
            EXPECT_NEAR(row[k].uv[0], -0.25 * k, 1e-6);
        }
    // Rows inside the cutoff walk until the first point whose ray leaves it.
    for (int r = 0; r < 3; ++r) {
        // The left walk goes 0, -25, ... -100. The cutoff starts at -100, so that point still
        // belongs to it and one more step gives -125. On the right the tile ends at -100 + 300 =
        // 200, which is already outside, so four steps from 100 suffice and u grows from 1 to 1 +
        // 4 * 0.25 = 2.
        EXPECT_EQ(left[r].back().xy[0], -125.0) << r;
        EXPECT_EQ(right[r].back().xy[0], 200.0) << r;
        EXPECT_NEAR(right[r].back().uv[0], 2.0, 1e-6) << r;
    }
    // The last row lies below the cutoff: only the pair with its neighbour
    // takes it outward.
    EXPECT_GT(left[4].size(), 1u);
}

TEST(FillWarpGrid, AShortStepIsLengthenedToFourWithItsTextureStep)
{
    // Grid spacing 1 over a 4-pixel square.
    const ilTile cutoff(-40, -40, 0, 84, 84, 1);
    kr::Reference<FillWarpEngine> e = over<FillWarpEngine>(::Rect8f(0.f, 0.f, 4.f, 4.f), 5, 5, &cutoff);
    // List 2 is the middle one of five, so the direction in which the columns are numbered does
    // not matter.
    const FillWarpEngine::ExternalList& row = e->getEdgeGrid(FillWarpEngine::eTop)[2];
    // The cutoff leaves 40 pixels above the square, room for several steps of 4. The assertion
    // also guards the indexing of row[1].
    ASSERT_GE(row.size(), 3u);
    EXPECT_NEAR(row[1].xy[1] - row[0].xy[1], -4.0, 1e-6);
    EXPECT_NEAR(row[1].uv[1] - row[0].uv[1], -1.0, 1e-6);  // 0.25 per pixel, times 4
}

TEST(FillWarpGrid, CornerPatchesFillTheCornersOfTheCutoff)
{
    const ilTile cutoff(-60, -60, 0, 220, 220, 1);
    kr::Reference<FillWarpEngine> e = over<FillWarpEngine>(::Rect8f(0.f, 0.f, 100.f, 100.f), 5, 5, &cutoff);
    const FillWarpEngine::ExternalGrid& patch = e->getCornerGrid(FillWarpEngine::eTopLeft);
    ASSERT_GE(patch.size(), 3u);
    // A regular grid continues regularly into the corner: (-25 k, -25 m).
    bool sawInner = false;
    for (size_t k = 1; k < patch.size(); ++k)
        for (size_t m = 1; m < patch[k].size(); ++m) {
            const double x = patch[k][m].xy[0], y = patch[k][m].xy[1];
            EXPECT_NEAR(x, -25.0 * double(k), 1e-6) << k << " " << m;
            EXPECT_NEAR(y, -25.0 * double(m), 1e-6) << k << " " << m;
            EXPECT_NEAR(patch[k][m].uv[0], -0.25 * double(k), 1e-9);
            EXPECT_NEAR(patch[k][m].uv[1], -0.25 * double(m), 1e-9);
            sawInner = true;
        }
    EXPECT_TRUE(sawInner);
}

// Exposes the strip triangles.
TEST(FillWarpShading, ListsOfFiveAndEightGiveEightQuadTrianglesAndThreeFanTriangles)
{
    // The strip goes straight to appendEdgeTriangles, so this engine needs no sample rectangle,
    // splines or grid. In the points x names the list and y the index within it, which lets a
    // triangle's corners be traced back.
    kr::Reference<FillWarpEngine> e(new FillWarpEngine);
    FillWarpEngine::ExternalGrid strip(2);
    for (int k = 0; k < 5; ++k) {
        FillWarpEngine::ExternalGridPoint p;
        p.xy = krLinear::Point2(0, k);
        strip[0].push_back(p);
    }
    for (int k = 0; k < 8; ++k) {
        FillWarpEngine::ExternalGridPoint p;
        p.xy = krLinear::Point2(1, k);
        strip[1].push_back(p);
    }
    kr::vector<epIllustration::PolygonShader::CoordTriangle> triangles;
    e->appendEdgeTriangles(strip, triangles);
    // Five common pairs enclose four quads, so 4 * 2 = 8 triangles; the three points left over in
    // the longer list add one each, 8 + 3 = 11.
    ASSERT_EQ(triangles.size(), 11);
    for (int t = 8; t < 11; ++t) {
        EXPECT_EQ(triangles[t].v[0].y, 4.0);  // the last common pair
        EXPECT_EQ(triangles[t].v[1].y, 4.0);
        // Triangle 8 ends at point 5 and triangle 10 at point 7, the last of the longer list.
        EXPECT_EQ(triangles[t].v[2].y, double(t - 3));
    }
}

// A source and a destination image for one shading run. The destination is cleared only in the
// constructor, so a run that must start from empty pixels needs a new object.
struct Pixels {
    kr::TempReference<ilZTMemoryImg> src, dst;
    int w, h;
    Pixels(int sw, int sh, int dw, int dh) : w(dw), h(dh)
    {
        src = new ilZTMemoryImg(ilSize(sw, sh, 1, 4), ilTypeUChar, ilOrderInterleaved);
        dst = new ilZTMemoryImg(ilSize(dw, dh, 1, 4), ilTypeUChar, ilOrderInterleaved);
        src->accessDataPtrBegin();
        dst->accessDataPtrBegin();
        // Source pixel (3, 5) becomes 0xFF000305. The high byte is always set, so no source pixel
        // is 0 and a 0 in the destination means that nothing was drawn there.
        uint32_t* s = static_cast<uint32_t*>(src->getDataPtr());
        for (int y = 0; y < sh; ++y)
            for (int x = 0; x < sw; ++x)
                s[y * sw + x] = 0xFF000000u | uint32_t(x) << 8 | uint32_t(y);
        std::memset(dst->getDataPtr(), 0, size_t(dw) * dh * 4);
    }
    std::vector<uint32_t> shade(WarpEngine& e)
    {
        // The source tile is fixed at 64 x 64, so sw and sh must be at least that. A failed init
        // is reported with EXPECT because the ASSERT macros cannot be used in a function that
        // returns a value.
        kr::Reference<epIllustration::PolygonShader> s(new epIllustration::PolygonShader);
        EXPECT_TRUE(s->init(kr::TempReference<ilImage>(src.get()), ilTile(0, 0, 0, 64, 64, 1),
                            kr::TempReference<ilImage>(dst.get()), ilTile(0, 0, 0, w, h, 1)));
        // Beyond the boundaries the texture coordinates leave 0 to 1, so the source has to repeat
        // to give them a colour.
        s->beginDraw(0, 0, true,
                     epIllustration::createResampleFilter(epIllustration::eNearestFilter,
                                                          epIllustration::ResampleFilter::eRepeatPattern));
        e.doWarp(s.get());
        s->endDraw();
        const uint32_t* d = static_cast<const uint32_t*>(dst->getDataPtr());
        // Returns a copy, which stays valid after the images are gone.
        return std::vector<uint32_t>(d, d + size_t(w) * h);
    }
};

TEST(FillWarpShading, TheExternalGridCoversTheCutoffTheSameOnOneAndEightWorkers)
{
    const ilTile cutoff(0, 0, 0, 200, 200, 1);
    // The sample leaves margins of 60 to 80 pixels on all four sides, so the strips and the corner
    // patches both have to draw for the cutoff to be filled.
    kr::Reference<FillWarpEngine> e =
        over<FillWarpEngine>(::Rect8f(70.f, 60.f, 50.f, 80.f), 6, 9, &cutoff);
    Pixels one(64, 64, 200, 200);
    // Shaded before the pool and queue are installed; this result is what the threaded runs must
    // match.
    const std::vector<uint32_t> reference = one.shade(*e);
    int empty = 0;
    for (const uint32_t p : reference)
        empty += p == 0u;
    EXPECT_EQ(empty, 0);
    krThread::Pool pool(8);
    krUtil::ThreadPool::install(&pool);
    {
        krThread::TaskQueue queue;
        krUtil::ThreadedTaskQueue::install(&queue);
        // Scheduling may differ from run to run, so the comparison is repeated, with fresh images
        // but the same engine and grid.
        for (int run = 0; run < 4; ++run) {
            Pixels many(64, 64, 200, 200);
            EXPECT_EQ(many.shade(*e), reference) << run;
        }
        // The queue is a local of this block and is uninstalled before it is destroyed; the pool,
        // declared outside, outlives it and is uninstalled last.
        krUtil::ThreadedTaskQueue::install(nullptr);
    }
    krUtil::ThreadPool::install(nullptr);
}

}  // namespace fillwarptest
