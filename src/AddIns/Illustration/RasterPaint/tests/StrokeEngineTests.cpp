// The stroke engine's set-up of a stroke: clipping, channel lock, spacing,
// brush modes, effect brushes, the full-opacity answer, and the pixels and
// damage a stroke leaves in the layer's image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "RasterEngine/BrushEngine/EffectBrush.h"
#include "RasterEngine/BrushEngine/ImageCoreCallbacks.h"
#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/BrushEngine/Stamp.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "StrokeEngineTestUtil.h"

using epIllustration::BrushParams;
using epIllustration::SamplePoint;
using epIllustration::StrokeEngine;
using namespace setest;

namespace setest {

// Sets up a stroke engine that paints with a round brush into an image whose pixels start at 0,
// and checks both the state the engine prepares and the pixels and damage it leaves. A test first
// sets colour, mask, clipping or brush, then calls startStroke, feeds samples through line or
// addStrokePoint, collects damage with renderStroke and closes with endStroke. The painter and
// stamp are looked at between startStroke and endStroke. Image and engine live as long as the
// fixture, so several strokes can follow one another on the same engine.
struct Painting {
    dmtest::UndoDoc d;
    // Members are initialised in declaration order, so d has to stand before image, whose creation
    // uses its group.
    kr::Reference<epIllustration::Image> image = solidImage(d.group.get(), 0);
    kr::Reference<StrokeEngine> engine = StrokeEngine::create();
    explicit Painting(BrushParams::EBrushMode mode = BrushParams::eShapeAndTexture, double radius = 8)
    {
        engine->setPaintImage(image.get());
        engine->setBrushParams(roundBrush(radius, 1, mode), true);
        // Tests that need the damage call renderStroke themselves; a test can choose another mode
        // afterwards, before it starts the stroke.
        engine->setRenderMode(StrokeEngine::eRenderNone);
    }
    void line(double x0, double y0, double x1, double y1, int n)
    {
        // Both ends are included, which gives n + 1 evenly spaced samples. n must be at least 1,
        // since t divides by it.
        for (int i = 0; i <= n; ++i) {
            const double t = double(i) / n;
            engine->addStrokePoint(SamplePoint(krLinear::Point2(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t), 1, 0));
        }
    }
};

}  // namespace setest

TEST(StrokeEngineSetUp, CanvasClippingGrowsTheCanvasByTheMargin)
{
    const ilTile r = StrokeEngine::canvasClippingRect(1000, 800, 1024);
    EXPECT_EQ(r.x, -1024);
    EXPECT_EQ(r.y, -1024);
    // The margin is added on both sides: 1000 + 2 * 1024 = 3048 and 800 + 2 * 1024 = 2848.
    EXPECT_EQ(r.nx, 3048);
    EXPECT_EQ(r.ny, 2848);
    EXPECT_EQ(r.z, 0);
    EXPECT_EQ(r.nz, 1);
}

TEST(StrokeEngineSetUp, ExplicitClippingAndChannelLockReachThePainter)
{
    Painting p;
    p.engine->setBrushClippingRect(ilTile(5, 6, 0, 300, 200, 1));
    // A zero width is ignored and leaves the earlier rectangle in force.
    p.engine->setBrushClippingRect(ilTile(0, 0, 0, 0, 50, 1));
    p.engine->setChannelLock(0x1F);
    p.engine->startStroke(nullptr);
    ASSERT_NE(p.engine->getPainter(), nullptr);
    const ilTile clip = p.engine->getPainter()->GetBrushClippingRect();
    EXPECT_EQ(clip.x, 5);
    EXPECT_EQ(clip.y, 6);
    EXPECT_EQ(clip.nx, 300);
    EXPECT_EQ(clip.ny, 200);
    // Only the low four bits arrive: 0x1F loses its fifth bit and becomes 0xF.
    EXPECT_EQ(p.engine->getPainter()->GetChannelLock(), 0xFu);
    p.engine->endStroke();
}

TEST(StrokeEngineSetUp, MarkerSpacingFollowsTheRadius)
{
    struct Case {
        double radius, bias, mode, spacing;
    } cases[] = {
        {20, 1.0, BrushParams::eMarker, 0.5},   // (20 - 8) / 24 * 0.6 + 0.2
        {4, 1.0, BrushParams::eMarker, 0.2},    // small radii space at 0.2
        {4, 0.3, BrushParams::eMarker, 0.1},    // never below 0.1
        {48, 1.0, BrushParams::eMarker, 0.9},   // (48 - 32) / 32 * 0.2 + 0.8
        {100, 0.7, BrushParams::eMarker, 0.7},  // large radii keep the bias
        {4, 0.3, BrushParams::eShape, 0.3},     // other modes keep the bias
    };
    // The marker rows fit a factor taken from the radius, multiplied by the bias and held at 0.1
    // or more: radius 4 with bias 0.3 gives 0.2 * 0.3 = 0.06, raised to 0.1. The two ramps meet at
    // radius 32, where both formulas give 0.8, and the upper one reaches 1 at radius 64.
    for (const Case& c : cases) {
        Painting p;
        kr::Reference<BrushParams> b = roundBrush(c.radius, 1, BrushParams::EBrushMode(int(c.mode)));
        // roundBrush has already set a bias of 0.2, so the case's own value must replace it before
        // the engine receives the brush.
        b->setSpacingBias(c.bias);
        p.engine->setBrushParams(b, true);
        EXPECT_NEAR(p.engine->strokeParms().spacing, c.spacing, 1e-9) << c.radius << " " << c.bias;
    }
}

TEST(StrokeEngineSetUp, ShapeModePaintsTheEmptyColourMarkerModeBlendsAsMarker)
{
    Painting p(BrushParams::eShape);
    p.engine->setBrushColor(PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
    p.engine->startStroke(nullptr);
    ASSERT_NE(p.engine->getStamp(), nullptr);
    // Red was set as the brush colour, yet the source of the stamp must read 0 in all four
    // channels, because shape mode does not paint with the brush colour.
    kr::Reference<ilImage> source = p.engine->getStamp()->get_source()->image(0, 0);
    ilPixel px;
    source->getPixel(0, 0, px);
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(px[c], 0) << c;
    EXPECT_FALSE(p.engine->getPainter()->IsMarkerBlend());
    p.engine->endStroke();

    kr::Reference<BrushParams> marker = roundBrush(8, 1, BrushParams::eMarker);
    // The wetness has to travel from the brush parameters to the painter when the stroke starts.
    // 0.25 is exact in both double and float.
    marker->setWetness(0.25);
    p.engine->setBrushParams(marker, true);
    p.engine->startStroke(nullptr);
    EXPECT_TRUE(p.engine->getPainter()->IsMarkerBlend());
    EXPECT_FLOAT_EQ(p.engine->getPainter()->MarkerWetness(), 0.25f);
    p.engine->endStroke();

    // Every begin first turns marker blending off.
    p.engine->setBrushParams(roundBrush(8, 1, BrushParams::eShapeAndTexture), true);
    // The same engine has just finished a marker stroke, so this would show marker blending left
    // over from it.
    p.engine->startStroke(nullptr);
    EXPECT_FALSE(p.engine->getPainter()->IsMarkerBlend());
    p.engine->endStroke();
}

TEST(StrokeEngineSetUp, InvertedLuminanceReadsGreyAndSwapsDodgeForBurn)
{
    Painting p(BrushParams::eDodge);
    p.engine->setBrushColor(PaintColor(0.2f, 0.4f, 0.6f, 1.0f));
    p.engine->setInvColorLum(true);
    // The value fits one minus the mean of the channels, 1 - (0.2 + 0.4 + 0.6) / 3 = 0.6. Alpha
    // reads 0.6 as well, although 1 was set.
    const PaintColor c = p.engine->getBrushColor();
    EXPECT_FLOAT_EQ(c.r, 0.6f);
    EXPECT_FLOAT_EQ(c.g, 0.6f);
    EXPECT_FLOAT_EQ(c.b, 0.6f);
    EXPECT_FLOAT_EQ(c.a, 0.6f);

    // The test asks for a rebuild after each change of brush or inversion, before it looks at the
    // effect brush's class. A dynamic_cast to the wrong class gives null and fails the check.
    p.engine->updateEffectBrush();
    EXPECT_NE(dynamic_cast<EffectBrushBurn*>(p.engine->getEffectBrush()), nullptr);
    p.engine->setInvColorLum(false);
    p.engine->updateEffectBrush();
    EXPECT_NE(dynamic_cast<EffectBrushDodge*>(p.engine->getEffectBrush()), nullptr);

    // Checks the opposite direction: burn with inversion on must give dodge.
    p.engine->setBrushParams(roundBrush(8, 1, BrushParams::eBurn), true);
    p.engine->setInvColorLum(true);
    p.engine->updateEffectBrush();
    EXPECT_NE(dynamic_cast<EffectBrushDodge*>(p.engine->getEffectBrush()), nullptr);
}

TEST(StrokeEngineSetUp, EffectImageIsReusedUntilTheEffectBrushIsRebuilt)
{
    Painting p(BrushParams::eBlur);
    p.engine->startStroke(nullptr);
    p.line(10, 10, 40, 10, 4);
    p.engine->endStroke();
    // A bare pointer that owns nothing; it serves only to compare addresses after the second
    // stroke.
    ilSmartImage* first = p.engine->getEffectImage().get();
    ASSERT_NE(first, nullptr);
    p.engine->startStroke(nullptr);
    p.line(10, 30, 40, 30, 4);
    p.engine->endStroke();
    EXPECT_EQ(p.engine->getEffectImage().get(), first);
    p.engine->updateEffectBrush();
    EXPECT_EQ(p.engine->getEffectImage().get(), nullptr);
}

TEST(StrokeEngineSetUp, WithoutPaintImageAStrokeDoesNothing)
{
    kr::Reference<StrokeEngine> engine = StrokeEngine::create();
    engine->setBrushParams(roundBrush(8, 1, BrushParams::eShapeAndTexture), true);
    engine->startStroke(nullptr);
    EXPECT_EQ(engine->getStampStroke(), nullptr);
    EXPECT_FALSE(engine->addStrokePoint(SamplePoint(krLinear::Point2(5, 5), 1, 0)));
    EXPECT_TRUE(engine->renderStroke().isEmpty());
    engine->endStroke();
    EXPECT_EQ(engine->getStampStroke(), nullptr);
}

TEST(StrokeEngineSetUp, FullOpacityAnswerIsInstalledAgainAtEachRender)
{
    // The callback is shared by both engines, so the one found here is kept and put back at the
    // end; otherwise later tests would run with an answer installed by these engines.
    ImageCoreBoolFn saved = ImageCoreCB().forceFullOpacity;
    Painting a(BrushParams::eShapeAndTexture);
    Painting b(BrushParams::eMarker);
    a.engine->startStroke(nullptr);
    ASSERT_TRUE(ImageCoreCB().forceFullOpacity != nullptr);
    EXPECT_TRUE(ImageCoreCB().forceFullOpacity());
    // Starting the second stroke replaces the first engine's answer while the first stroke is
    // still open. Shape-and-texture answers true and marker false, so the value tells whose answer
    // is installed.
    b.engine->startStroke(nullptr);
    EXPECT_FALSE(ImageCoreCB().forceFullOpacity());
    // The first engine paints on: its stamps need its own answer.
    a.line(10, 10, 20, 10, 2);
    a.engine->renderStroke();
    EXPECT_TRUE(ImageCoreCB().forceFullOpacity());
    a.engine->endStroke();
    b.engine->endStroke();
    ImageCoreCB().forceFullOpacity = saved;
}

TEST(StrokeEnginePixels, StrokeCopiesOnlyDamagedTilesIntoTheLayerAndReportsThem)
{
    Painting p;
    p.engine->setBrushColor(PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
    p.engine->startStroke(nullptr);
    p.line(20, 20, 200, 20, 12);
    const ilTileManager damage = p.engine->renderStroke();
    ASSERT_FALSE(damage.isEmpty());
    // With radius 8 and a first sample at x = 20 the paint should reach back to 12. Downwards it
    // should end near 28, so 40 leaves slack.
    const ilTile u = damage.getUnionTile();
    EXPECT_LE(u.x, 12);
    EXPECT_GE(u.x + u.nx, 150);  // the smoothing lags behind the last samples
    EXPECT_LE(u.y + u.ny, 40);
    ilWQMImage* layer = p.image->getWQMImage(false).get();
    const uint32_t painted = pixelOf(layer, 100, 20);
    // The top byte is alpha and the lowest byte is red, so an opaque red dab must give 0xFF in
    // both.
    EXPECT_EQ(painted >> 24, 0xFFu);
    EXPECT_EQ(painted & 0xFFu, 0xFFu);
    EXPECT_EQ(pixelOf(layer, 100, 80), 0u);
    // The entity holds the damage for the layer chain.
    EXPECT_TRUE(p.image->getExpandedDamageTile().isIntersected(ilTile(100, 20, 0, 1, 1, 1)));
    EXPECT_TRUE(p.image->getViewableDamageTile().isIntersected(ilTile(100, 20, 0, 1, 1, 1)));
    EXPECT_FALSE(p.image->getExpandedDamageTile().isIntersected(ilTile(100, 80, 0, 1, 1, 1)));
    p.engine->endStroke();
    EXPECT_EQ(p.engine->getStampStroke(), nullptr);
}

// The smoothing trails the pen; ending the stroke paints the rest of the way
// to where the pen lifted, and no further.
TEST(StrokeEnginePixels, AStrokeEndsWhereThePenLifts)
{
    // The three cases share their start at 20 and lift at 180 but differ in sample spacing and in
    // when rendering happens, so the end of the stroke may depend on neither.
    const struct {
        const char* name;
        std::vector<double> xs;
        StrokeEngine::ERenderStampMode mode;
    } cases[] = {
        {"three far samples", {20, 60, 180}, StrokeEngine::eRenderNone},
        {"dense samples", {20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160, 170, 180},
         StrokeEngine::eRenderNone},
        {"rendered as it goes", {20, 60, 100, 140, 180}, StrokeEngine::eRenderAuto},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Painting p(BrushParams::eShapeAndTexture, 4);
        p.engine->setRenderMode(c.mode);
        p.engine->setBrushColor(PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
        p.engine->startStroke(nullptr);
        for (double x : c.xs)
            p.engine->addStrokePoint(SamplePoint(krLinear::Point2(x, 20), 1, 0));
        p.engine->renderStroke();
        p.engine->endStroke();
        ilWQMImage* layer = p.image->getWQMImage(false).get();
        // Stays -1 when nothing was painted, which makes the lower limit below fail.
        int last = -1;
        for (int x = 0; x < 260; ++x)
            if (pixelOf(layer, x, 20) >> 24)
                last = x;
        // The last dab is centred on the lift: its edge lies a radius on.
        EXPECT_GE(last, 182);
        EXPECT_LE(last, 186);
        // Column 100 lies between the samples at 60 and 180 of the first case, so the long gap
        // must be filled too.
        EXPECT_NE(pixelOf(layer, 100, 20) >> 24, 0u);
    }
}

TEST(StrokeEnginePixels, MaskLimitsPainting)
{
    Painting p;
    const uint8_t clear = 0, set = 255;
    kr::TempReference<ilSmartImage> mask(new ilSmartImage(ilPixel(ilTypeUChar, 1, &clear)));
    // Sets columns 0 to 99 and rows 0 to 63 to 255, so the stroke from x = 40 to 160 starts in the
    // protected part and leaves it at 100.
    mask->fillTile3D(0, 0, 0, 100, 64, 1, &set, nullptr);
    p.engine->setMask(mask);
    p.engine->setBrushColor(PaintColor(1.0f, 1.0f, 1.0f, 1.0f));
    p.engine->startStroke(nullptr);
    p.line(40, 20, 160, 20, 12);
    p.engine->renderStroke();
    p.engine->endStroke();
    ilWQMImage* layer = p.image->getWQMImage(false).get();
    // 255 protects the pixels beneath it.
    const uint32_t inside = pixelOf(layer, 60, 20), outside = pixelOf(layer, 140, 20);
    EXPECT_EQ(inside >> 24, 0u) << std::hex << inside;
    EXPECT_NE(outside >> 24, 0u);
}

TEST(StrokeEngineDamage, ALongStrokesDamageIsTheUnionOfWhatEachRenderReported)
{
    // A long wave rendered piece by piece, as a pen feeds it: the layer's
    // damage must cover exactly the pixels the renders reported, no more
    // and nothing lost, however many dabs fall on the same pages.
    constexpr int kW = 1400, kH = 400;
    Painting p;
    p.engine->setBrushColor(PaintColor(0.0f, 0.0f, 1.0f, 1.0f));
    p.engine->startStroke(nullptr);
    std::vector<uint8_t> reported(size_t(kW) * kH, 0);
    // Sets a flag and does not count, so a pixel reported by several renders enters the area once.
    // The range check stands before the write because it protects the index.
    auto mark = [&](const ilTileManager& tiles) {
        for (const ilTile& t : tiles.getTiles())
            for (int y = t.y; y < t.y + t.ny; ++y)
                for (int x = t.x; x < t.x + t.nx; ++x) {
                    ASSERT_TRUE(x >= 0 && x < kW && y >= 0 && y < kH) << x << "," << y;
                    reported[size_t(y) * kW + x] = 1;
                }
    };
    for (int i = 0; i < 1200; ++i) {
        // Columns run from 40 to 1239 and rows stay within 80 to 320, so with a radius of 8 the
        // whole wave fits the 1400 x 400 buffer.
        const double x = 40 + i, y = 200 + 120 * std::sin(i * 0.02);
        p.engine->addStrokePoint(SamplePoint(krLinear::Point2(x, y), 0.3 + 0.7 * (i % 50) / 50.0, 0));
        if (i % 3 == 2)
            mark(p.engine->renderStroke());
    }
    // Takes up what is still unreported before the damage is read. The comparison happens ahead of
    // endStroke, which paints the rest of the way to the lift and would add damage that mark never
    // saw.
    mark(p.engine->renderStroke());
    const ilTileManager& damage = p.image->getExpandedDamageTile();
    ASSERT_FALSE(damage.isEmpty());
    // The tiles must not overlap, or getArea could count a pixel twice and the comparison of areas
    // would mean nothing.
    EXPECT_TRUE(damage.isTilesSeparated());
    int64_t area = 0;
    for (uint8_t r : reported)
        area += r;
    EXPECT_EQ(area, damage.getArea());
    // Equal areas alone would allow a lost pixel to be offset by an extra one. As every damaged
    // pixel must also have been reported, the two sets have to be identical.
    for (const ilTile& t : damage.getTiles())
        for (int y = t.y; y < t.y + t.ny; ++y)
            for (int x = t.x; x < t.x + t.nx; ++x)
                ASSERT_TRUE(x >= 0 && x < kW && y >= 0 && y < kH && reported[size_t(y) * kW + x]) << x << "," << y;
    // Every painted pixel lies in the damage.
    ilWQMImage* layer = p.image->getWQMImage(false).get();
    // Steps of three each way look at one pixel in nine, which keeps the scan short.
    for (int y = 0; y < kH; y += 3)
        for (int x = 0; x < kW; x += 3)
            if (pixelOf(layer, x, y) != 0u)
                ASSERT_TRUE(reported[size_t(y) * kW + x]) << x << "," << y;
    p.engine->endStroke();
}

// A fast wide stroke on a large picture: the smoothing trails far behind
// the pen, and the stroke's end steers it onto the lift thousands of
// pixels from the origin. The paint stays on the band the pen drew, and
// reaches where it lifted.
TEST(StrokeEnginePixels, AFastStrokeFarFromTheOriginPaintsOnlyAlongThePen)
{
    constexpr int kSide = 4096;
    const struct {
        double radius, step;
        int motions;
    } cases[] = {{200, 160, 21}, {200, 40, 21}, {200, 10, 84}, {30, 40, 60}, {30, 160, 21}};
    // The longest strokes end at 500 + 160 * 21 = 3860, so even with radius 200 their last dab
    // stays inside the 4096 canvas, at about 4060.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius << ", " << c.motions << " motions of " << c.step);
        dmtest::UndoDoc d;
        kr::Reference<epIllustration::Image> image = solidImage(d.group.get(), 0xffffffffu);
        kr::Reference<StrokeEngine> engine = StrokeEngine::create();
        engine->setPaintImage(image.get());
        kr::Reference<BrushParams> brush = roundBrush(c.radius, 1, BrushParams::eShapeAndTexture);
        brush->setSpacingBias(0.15);
        engine->setBrushParams(brush, true);
        engine->setRenderMode(StrokeEngine::eRenderNone);
        engine->setBrushClippingRect(StrokeEngine::canvasClippingRect(kSide, kSide, 1024));
        engine->setBrushColor(PaintColor(0.0f, 0.0f, 0.0f, 1.0f));
        const double x0 = 500, y = 550, x1 = x0 + c.step * c.motions;
        engine->startStroke(nullptr);
        for (int i = 0; i <= c.motions; ++i) {
            engine->addStrokePoint(SamplePoint(krLinear::Point2(x0 + c.step * i, y), 1, 0));
            engine->renderStroke();
        }
        engine->endStroke();

        ilSmartImage* layer = smart(image->getWQMImage(false).get());
        const ilTile b(layer->getBounds(), ilTile(0, 0, 0, kSide, kSide, 1));
        ASSERT_GT(b.nx, 0);
        std::vector<uint32_t> row(size_t(b.nx));
        int64_t strays = 0;
        for (int py = b.y; py < b.y + b.ny; ++py) {
            ASSERT_EQ(ilStatusOk, layer->getSubTile3D(b.x, py, 0, b.nx, 1, 1, row.data(), b.x, py, 0, b.nx, 1, 1));
            for (int i = 0; i < b.nx; ++i) {
                // The image starts as opaque white and the brush is black, so a pixel that differs
                // from white at all counts as painted, faint edges included.
                if (row[size_t(i)] == 0xffffffffu)
                    continue;
                // Distance from the segment the pen drew.
                const double px = b.x + i + 0.5, qx = px < x0 ? x0 : (px > x1 ? x1 : px);
                const double dx = px - qx, dy = py + 0.5 - y;
                // Compares squares and adds 0 or 1. The two extra pixels allow for the soft rim:
                // with radius 200 a pixel counts as stray beyond a distance of 202.
                strays += dx * dx + dy * dy > (c.radius + 2) * (c.radius + 2);
            }
        }
        EXPECT_EQ(strays, 0);
        // The last dab is centred on the lift: its edge lies a radius on.
        int last = -1;
        // The scan starts at the lift itself and runs a little past the expected edge, so both a
        // stroke that stops short and one that overshoots are noticed. For a lift at 3860 and
        // radius 200, the last painted column must lie within 4056 to 4062.
        for (int x = int(x1); x < int(x1 + c.radius) + 8; ++x)
            if (pixelOf(layer, x, int(y)) != 0xffffffffu)
                last = x;
        EXPECT_GE(last, int(x1 + c.radius) - 4);
        EXPECT_LE(last, int(x1 + c.radius) + 2);
    }
}
