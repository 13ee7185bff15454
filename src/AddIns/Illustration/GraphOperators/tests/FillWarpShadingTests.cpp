// A fill's grid shaded into part of its target: at full resolution each
// pixel of the part as the engine's own shading of the whole draws it; at
// a level within a step of it, blocks the grid maps affinely drawn as one.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/PolygonShader.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"

namespace {

using epIllustration::FillWarpOperator;
using epIllustration::PolygonShader;
using epIllustration::WarpEngine;

::Rect8f corners(float x0, float y0, float x1, float y1, float x2, float y2, float x3, float y3)
{
    ::Rect8f r;
    const float v[8] = {x0, y0, x1, y1, x2, y2, x3, y3};
    for (int i = 0; i < 8; ++i)
        r.p[i] = v[i];
    return r;
}

// A grid of nu x nv vertices inside the four straight sides through the corners.
kr::Reference<WarpEngine> gridOver(const ::Rect8f& sample, int nu, int nv)
{
    kr::Reference<WarpEngine> e(new WarpEngine);
    e->setSampleRect(sample);
    e->initSplinesWithSampleRect(0, 0);
    e->generateGrid(e->getSpline(epIllustration::eWarpSpline0), e->getSpline(epIllustration::eWarpSpline1),
                    e->getSpline(epIllustration::eWarpSpline2), e->getSpline(epIllustration::eWarpSpline3), nu, nv);
    return e;
}

// A texture of two ramps, as smooth as a gradient's, and a target of the
// given size, clear.
struct Target {
    kr::TempReference<ilZTMemoryImg> src, dst;
    int side, w, h;
    Target(int texture, int width, int height) : side(texture), w(width), h(height)
    {
        src = new ilZTMemoryImg(ilSize(side, side, 1, 4), ilTypeUChar, ilOrderInterleaved);
        dst = new ilZTMemoryImg(ilSize(w, h, 1, 4), ilTypeUChar, ilOrderInterleaved);
        src->accessDataPtrBegin();
        dst->accessDataPtrBegin();
        uint32_t* s = static_cast<uint32_t*>(src->getDataPtr());
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                s[y * side + x] = 0xFF000000u | uint32_t(x * 255 / (side - 1)) << 8 | uint32_t(y * 255 / (side - 1));
        std::memset(dst->getDataPtr(), 0, size_t(w) * size_t(h) * 4);
    }
    // A shader into `clip` of the target, the grid's positions times `scale`.
    kr::Reference<PolygonShader> shader(const ilTile& clip, double scale)
    {
        kr::Reference<PolygonShader> s(new PolygonShader);
        EXPECT_TRUE(s->init(kr::TempReference<ilImage>(src.get()), ilTile(0, 0, 0, side, side, 1),
                            kr::TempReference<ilImage>(dst.get()), clip));
        if (scale != 1.0)
            s->setLevelMap(ilTile(0, 0, 0, side, side, 1), scale, 1.0);
        s->beginDraw(0, 0, true,
                     epIllustration::createResampleFilter(epIllustration::eBilinearFilter,
                                                          epIllustration::ResampleFilter::eRepeatEdge));
        return s;
    }
    std::vector<uint32_t> out() const
    {
        const uint32_t* d = static_cast<const uint32_t*>(dst->getDataPtr());
        return std::vector<uint32_t>(d, d + size_t(w) * size_t(h));
    }
};

const struct Grid {
    const char* what;
    ::Rect8f sample;
} kGrids[] = {
    {"a square", corners(0, 0, 0, 400, 400, 400, 400, 0)},
    {"a turned parallelogram", corners(60, 10, 10, 330, 340, 390, 390, 70)},
    {"a trapezoid, no one affine map", corners(0, 0, 120, 400, 280, 400, 400, 0)},
};

} // namespace

// A piece of the target, shaded alone, is what the engine's shading of the
// whole grid draws there, pixel for pixel, and nothing beside it.
TEST(FillGridShading, APieceIsWhatTheWholeGridShadesThere)
{
    const ilTile pieces[] = {ilTile(0, 0, 0, 400, 400, 1), ilTile(128, 0, 0, 128, 128, 1),
                             ilTile(37, 211, 0, 90, 61, 1), ilTile(300, 300, 0, 100, 100, 1)};
    for (const Grid& g : kGrids) {
        SCOPED_TRACE(g.what);
        kr::Reference<WarpEngine> e = gridOver(g.sample, 81, 81);
        Target whole(400, 400, 400);
        {
            kr::Reference<PolygonShader> s = whole.shader(ilTile(0, 0, 0, 400, 400, 1), 1.0);
            e->doWarp(s.get());
            s->endDraw();
        }
        const std::vector<uint32_t> all = whole.out();
        for (const ilTile& piece : pieces) {
            Target part(400, 400, 400);
            kr::Reference<PolygonShader> s = part.shader(piece, 1.0);
            FillWarpOperator::shadeGrid(*e, *s, piece, 1.0);
            s->endDraw();
            const std::vector<uint32_t> got = part.out();
            int wrong = 0, shown = 0;
            for (int y = 0; y < 400; ++y)
                for (int x = 0; x < 400; ++x) {
                    const bool in = x >= piece.x && x < piece.x + piece.nx && y >= piece.y && y < piece.y + piece.ny;
                    const size_t i = size_t(y) * 400 + size_t(x);
                    wrong += got[i] != (in ? all[i] : 0u);
                    shown += in && all[i] != 0;
                }
            EXPECT_GT(shown, 0) << "the piece at " << piece.x << ", " << piece.y << " shows nothing of the grid";
            EXPECT_EQ(wrong, 0) << "the piece at " << piece.x << ", " << piece.y;
        }
    }
}

// Shaded at a quarter, a grid of cells about a target pixel wide covers
// the same pixels as the engine's shading cell by cell there, each within
// a step of its value.
TEST(FillGridShading, AtALevelTheGridCoversItsPixelsWithinAStep)
{
    for (const Grid& g : kGrids) {
        SCOPED_TRACE(g.what);
        kr::Reference<WarpEngine> e = gridOver(g.sample, 81, 81);
        const ilTile level(0, 0, 0, 100, 100, 1);
        Target cells(400, 100, 100), blocks(400, 100, 100);
        {
            kr::Reference<PolygonShader> s = cells.shader(level, 0.25);
            e->doWarp(s.get());
            s->endDraw();
        }
        {
            kr::Reference<PolygonShader> s = blocks.shader(level, 0.25);
            FillWarpOperator::shadeGrid(*e, *s, level, 0.25);
            s->endDraw();
        }
        const std::vector<uint32_t> want = cells.out(), got = blocks.out();
        int covered = 0, coverage = 0, apart = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            covered += want[i] != 0;
            coverage += (want[i] == 0) != (got[i] == 0);
            for (int c = 0; c < 32; c += 8)
                apart += std::abs(int((want[i] >> c) & 0xFFu) - int((got[i] >> c) & 0xFFu)) > 1;
        }
        EXPECT_GT(covered, 5000);
        EXPECT_EQ(coverage, 0) << "pixels covered by one shading only";
        EXPECT_EQ(apart, 0) << "channels more than a step apart";
    }
}
