// The transform warp operator: pixels moved through its engine, the strip
// they left cleared, selections and friskets lifting only their part,
// frozen output, one-channel layers, a box pre-shrink, damage of old and
// new bounds, undo of engine edits, copies and the tool's settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/PolygonShader.h"
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include "Kernel/DataModel/CloneContext.h"
#include "RasterEngine/PagedImages/ReducedLevels.h"
#include "RasterEngine/PagedImages/ilKRTiledImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"
#include "OperatorTestUtil.h"

using epIllustration::Image;
using epIllustration::TransformWarpOperator;
using epIllustration::WarpEngine;
using namespace optest;

namespace twtest {

uint32_t word(int x, int y) { return 0xFF000000u | uint32_t(x) << 8 | uint32_t(y); }

struct WarpChain {
    ChainDoc d;
    TestCanvas canvas{200, 120};
    Image* src;
    Image* out;
    TransformWarpOperator* op;
    kr::Reference<WarpEngine> engine;
    explicit WarpChain(int channels = 4)
    {
        src = d.image(0, channels);
        out = d.image(0, channels);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                smart(src)->SetPixelExp(x, y, channels == 4 ? word(x, y) : uint32_t(100 + x));
        op = TransformWarpOperator::create(d.group.get(), 6).get();
        d.wire(op, src, out);
        // What the page's root asks for: the whole canvas at zoom 1.
        op->setOutputImageRectAndZoomFactor(epIllustration::IntRect(0, 0, 200, 120), 1.0);
        engine = new WarpEngine;
        engine->setSampleRect(::Rect8f(0.f, 0.f, 100.f, 100.f));
        engine->initSplinesWithSampleRect(10, 0);
        op->setWarpEngine(engine.get());
    }
    Image* mask(int x0, int x1)
    {
        Image* m = d.image(0, 1);
        for (int y = 0; y < 120; ++y)
            for (int x = x0; x < x1; ++x)
                smart(m)->SetPixelExp(x, y, 255u);
        return m;
    }
    void run()
    {
        const ilTileManager damage(ilTile(0, 0, 0, 100, 100, 1));
        src->addDamageTile(damage, damage);
        op->computeTile(src, out);
        op->compute(src, out);
    }
};

TEST(TransformWarpPixels, ATranslatedSampleShowsThePixelsMovedAndClearsWhatTheyLeft)
{
    WarpChain c;
    c.op->init();
    int signals = 0;
    struct Counter {
        int* n;
        void on() { ++*n; }
    } counter{&signals};
    c.op->outputComputed.connect(&counter, &Counter::on);
    c.run();
    EXPECT_EQ(signals, 1);
    int wrong = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 10; ++x)
            wrong += pixel(c.out, x, y) != 0u;
        for (int x = 10; x < 110; ++x)
            wrong += pixel(c.out, x, y) != word(x - 10, y);
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(sameTile(c.op->getBoundTiles().getUnionTile(), ilTile(10, 0, 0, 100, 100, 1)));
}

TEST(TransformWarpPixels, OnlyTheSelectedPartMoves)
{
    struct Case {
        const char* what;
        bool selection, frisket;
    } cases[] = {{"selection of the left half", true, false},
                 {"frisket over the right half", false, true},
                 {"both", true, true}};
    for (const Case& k : cases) {
        WarpChain c;
        if (k.selection)
            c.op->pushBackInput(epIllustration::names::roleWarpMaskInput(), c.mask(0, 50));
        if (k.frisket)
            c.op->pushBackInput(epIllustration::names::roleWarpMaskFrisketInput(), c.mask(50, 200));
        c.op->init();
        ASSERT_FALSE(c.op->getSampleUnderlayerImage().isNull()) << k.what;
        c.run();
        int wrong = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 10; ++x)
                wrong += pixel(c.out, x, y) != 0u;  // lifted, nothing left behind
            for (int x = 10; x < 60; ++x)
                wrong += pixel(c.out, x, y) != word(x - 10, y);
            for (int x = 60; x < 100; ++x)
                wrong += pixel(c.out, x, y) != word(x, y);  // stays
        }
        EXPECT_EQ(wrong, 0) << k.what;
    }
}

TEST(TransformWarpPixels, AFrozenOutputEqualsTheInput)
{
    WarpChain c;
    c.op->setFreezeOutputImage(true);
    c.op->pushBackInput(epIllustration::names::roleWarpMaskInput(), c.mask(0, 50));
    c.op->init();
    EXPECT_TRUE(c.op->getSampleUnderlayerImage().isNull());
    c.run();
    int wrong = 0;
    for (int y = 0; y < 100; y += 3)
        for (int x = 0; x < 100; ++x)
            wrong += pixel(c.out, x, y) != word(x, y);
    EXPECT_EQ(wrong, 0);
}

TEST(TransformWarpPixels, AOneChannelLayerGetsOneChannelSamples)
{
    WarpChain c(1);
    c.op->init();
    EXPECT_EQ(c.op->getSampleImage()->getNumChans(), 1);
    c.run();
    EXPECT_EQ(pixel(c.out, 5, 50) & 0xFF, 0u);
    EXPECT_EQ(pixel(c.out, 10, 50) & 0xFF, 100u);
    EXPECT_EQ(pixel(c.out, 109, 50) & 0xFF, 199u);
}

TEST(TransformWarpDamage, TheOldAndTheNewBoundAreRedrawn)
{
    WarpChain c;
    c.op->init();
    c.run();
    c.out->resetDamageTile();
    c.src->resetDamageTile();
    c.engine->translate(50, 20);
    c.op->computeTile(c.src, c.out);
    const ilTile u = c.out->getViewableDamageTile().getUnionTile();
    EXPECT_TRUE(sameTile(u, ilTile(10, 0, 0, 150, 120, 1)));
    // A bound outside the limits adds no damage and draws nothing.
    c.out->resetDamageTile();
    c.engine->setBoundLimit(krLinear::Range2d(krLinear::Point2(0, 0), krLinear::Point2(50, 50)));
    c.op->computeTile(c.src, c.out);
    EXPECT_TRUE(c.out->getViewableDamageTile().isEmpty());
}

TEST(TransformWarpState, NoEngineOrBothImagesMissing)
{
    WarpChain c;
    c.op->setWarpEngine(nullptr);
    EXPECT_EQ(c.op->getWarpEngine(), nullptr);
    c.run();
    EXPECT_EQ(pixel(c.out, 50, 50), 0u);
    c.op->setWarpEngine(c.engine.get());
    int signals = 0;
    struct Counter {
        int* n;
        void on() { ++*n; }
    } counter{&signals};
    c.op->outputComputed.connect(&counter, &Counter::on);
    c.op->compute(nullptr, nullptr);
    EXPECT_EQ(signals, 1);
    float u = 0, v = 0;
    c.engine->update();
    ASSERT_TRUE(c.op->getBiasUVFromXY(krLinear::Point2(35, 50), u, v));
    EXPECT_NEAR(u, 0.25f, 1e-5);
}

TEST(TransformWarpState, UndoSwapsTheEngineStateAndRedoBringsItBack)
{
    WarpChain c;
    c.op->init();
    c.run();
    epKernel::Transaction* t = c.d.start("drag");
    c.op->init();
    c.engine->translate(20, 0);
    c.op->warpEngineIsDirty();
    c.d.end(t);
    EXPECT_EQ(c.engine->getxformTranslation(), krLinear::Point2(30, 0));
    c.src->resetDamageTile();
    ASSERT_TRUE(c.d.undo());
    EXPECT_EQ(c.engine->getxformTranslation(), krLinear::Point2(10, 0));
    EXPECT_TRUE(c.engine->isDirty());
    EXPECT_TRUE(sameTile(c.src->getExpandedDamageTile().getUnionTile(), ilTile(0, 0, 0, 100, 100, 1)));
    c.op->computeTile(c.src, c.out);
    c.op->compute(c.src, c.out);
    EXPECT_EQ(pixel(c.out, 10, 5), word(0, 5));
    ASSERT_TRUE(c.d.redo());
    EXPECT_EQ(c.engine->getxformTranslation(), krLinear::Point2(30, 0));
}

TEST(TransformWarpState, SettingsAndACopy)
{
    WarpChain c;
    c.op->setResampleQuality(epIllustration::eLanczosFilter);
    c.op->setLanczosFilterSize(6, 2);
    c.op->init();
    c.run();
    EXPECT_EQ(pixel(c.out, 60, 50), word(50, 50));  // Lanczos keeps whole-pixel moves exact
    epKernel::CloneContext context(c.op);
    kr::Reference<epKernel::Entity> copied = c.op->clone(context);
    auto* copy = TransformWarpOperator::getAsTransformWarpOperator(copied.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getResampleQuality(), epIllustration::eLanczosFilter);
    int w = 0, h = 0;
    copy->getLanczosFilterSize(w, h);
    EXPECT_EQ(w, 4);
    EXPECT_EQ(h, 4);
    ASSERT_NE(copy->getWarpEngine(), nullptr);
    EXPECT_NE(copy->getWarpEngine(), c.engine.get());
    EXPECT_TRUE(copy->isSampleValid());
    EXPECT_FALSE(copy->getSampleImage().isNull());
}

// A whole-pixel move with the Lanczos or bicubic filter gives every pixel
// back, the sample's first and last rows and columns included: the filter
// sees the sample's edge repeated, not transparent black beyond it.
TEST(TransformWarpPixels, AWholePixelMoveKeepsTheRim)
{
    struct Case {
        epIllustration::EResampleFilterType quality;
        int taps;
    };
    for (const Case& k : {Case{epIllustration::eLanczosFilter, 4}, Case{epIllustration::eLanczosFilter, 6},
                          Case{epIllustration::eLanczosFilter, 9}, Case{epIllustration::eBicubicFilter, 0}}) {
        WarpChain c;
        c.op->setResampleQuality(k.quality);
        if (k.taps)
            c.op->setLanczosFilterSize(k.taps, k.taps);
        c.op->init();
        c.run();
        // The colours are ramps; the engine's positions sit a hair off the
        // pixel centres, so a truncation may lose one step.
        int dark = 0, off = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 10; x < 110; ++x) {
                const uint32_t p = pixel(c.out, x, y), q = word(x - 10, y);
                dark += p >> 24 != 255;
                for (int j = 0; j < 3; ++j)
                    off = std::max(off, std::abs(int(p >> (8 * j) & 0xFF) - int(q >> (8 * j) & 0xFF)));
            }
        EXPECT_EQ(dark, 0) << k.quality << " " << k.taps;
        EXPECT_LE(off, 1) << k.quality << " " << k.taps;
        EXPECT_EQ(pixel(c.out, 9, 50), 0u) << k.quality;  // nothing spills beyond the rim
        EXPECT_EQ(pixel(c.out, 110, 50), 0u) << k.quality;
        EXPECT_EQ(pixel(c.out, 50, 100), 0u) << k.quality;
    }
}

// One lit pixel in every 4 x 4 block: a quarter-size bake that averages
// the blocks first shows a flat 255/16; sampling without it shows the
// lit pixels or their absence.
TEST(TransformWarpPixels, AStrongShrinkAveragesBoxesBeforeTheFilter)
{
    struct Case {
        epIllustration::EResampleFilterType quality;
        int box;
    };
    for (const Case& k : {Case{epIllustration::eLanczosFilter, 4}, Case{epIllustration::eBilinearFilter, 4},
                          Case{epIllustration::eLanczosFilter, 1}}) {
        WarpChain c;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                smart(c.src)->SetPixelExp(x, y, x % 4 == 1 && y % 4 == 2 ? 0xFFFFFFFFu : 0xFF000000u);
        kr::Reference<WarpEngine> quarter(new WarpEngine);
        quarter->setXformValues(krLinear::Point2(0, 0), krLinear::Point2(0, 0), krLinear::Vector2(0.25, 0.25), 0.0,
                                false);
        ASSERT_TRUE(quarter->updateSampleRect(::Rect8f(0.f, 0.f, 100.f, 100.f)));
        c.op->setWarpEngine(quarter.get());
        c.op->setResampleQuality(k.quality);
        EXPECT_TRUE(epIllustration::warpOperatorSetLanczos(c.op, 4, 4, k.box, k.box));
        c.op->init();
        c.run();
        int flat = 0;
        for (int y = 0; y < 25; ++y)
            for (int x = 0; x < 25; ++x) {
                const uint32_t p = pixel(c.out, x, y);
                flat += p >> 24 == 255 && std::abs(int(p & 0xFF) - 16) <= 1;
            }
        if (k.box > 1)
            EXPECT_EQ(flat, 25 * 25) << k.quality;
        else
            EXPECT_LT(flat, 25 * 25 / 2);
    }
    WarpChain c;
    EXPECT_FALSE(epIllustration::warpOperatorSetLanczos(c.op, 4, 4, 0, 2));
    int bx = 0, by = 0;
    c.op->getBoxShrink(bx, by);
    EXPECT_EQ(bx, 1);
    EXPECT_EQ(by, 1);
}

// What the warp tool hands the operator: its curves and bias as inputs
// (null unwires them), the page rectangle, the transient flag.
TEST(TransformWarpState, TheToolsInputsAndSettings)
{
    WarpChain c;
    kr::Reference<epCommonModel::NurbsCurve> curves[4];
    epCommonModel::NurbsCurve* wired[4] = {};
    for (int i = 0; i < 4; ++i) {
        curves[i] = epCommonModel::NurbsCurve::create(c.d.group.get(), 6);
        wired[i] = curves[i].get();
    }
    kr::Reference<epCommonModel::Point3d> bias = epCommonModel::Point3d::create(c.d.group.get(), 6);
    ASSERT_TRUE(epIllustration::warpOperatorSetWarpInputs(c.op, wired, bias.get()));
    const char* names[5] = {"RoleWarp_Spline12", "RoleWarp_Spline23", "RoleWarp_Spline34", "RoleWarp_Spline41",
                            "RoleWarp_BiasUV"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(c.op->getInputEntity(epDC::Role(krString::intern(names[i]), 0, true)),
                  i < 4 ? static_cast<epKernel::Entity*>(wired[i]) : bias.get())
            << names[i];
    epCommonModel::NurbsCurve* none[4] = {};
    ASSERT_TRUE(epIllustration::warpOperatorSetWarpInputs(c.op, none, nullptr));
    for (const char* name : names)
        EXPECT_EQ(c.op->getNumInputs(krString::intern(name)), 0) << name;

    EXPECT_TRUE(epIllustration::warpOperatorSetOutputRect(c.op, ilTile(0, 0, 0, 300, 200, 1), 1.0));
    EXPECT_EQ(c.op->getOutputImageRect().width, 300);
    EXPECT_FALSE(epIllustration::warpOperatorSetOutputRect(c.op, ilTile(0, 0, 0, 0, 200, 1), 1.0));
    EXPECT_EQ(epIllustration::warpOperatorOutputImage(c.op), c.out);
    EXPECT_TRUE(epIllustration::warpOperatorSetTransient(c.op));
    EXPECT_TRUE(c.op->isTransient());
    EXPECT_FALSE(epIllustration::isFillWarpOperator(c.op));
    kr::Reference<epIllustration::FillWarpOperator> fill = epIllustration::FillWarpOperator::create(c.d.group.get(), 6);
    EXPECT_TRUE(epIllustration::isFillWarpOperator(fill.get()));
    EXPECT_FALSE(epIllustration::isFillWarpOperator(nullptr));
}


// The whole engine bound drawn with the same filter and no window: what
// the operator drew before it kept to its own pixels.
kr::TempReference<ilKRTiledImage> wholeBoundRender(TransformWarpOperator* op, WarpEngine* engine)
{
    const ilTile D = engine->getBoundTile();
    const int channels = op->getSampleImage()->getNumChans();
    kr::TempReference<ilKRTiledImage> W(new ilKRTiledImage(D, channels == 4 ? NullPixel : NullMaskPixel));
    int w = 0, h = 0;
    op->getLanczosFilterSize(w, h);
    const epIllustration::EResampleFilterType q = op->getResampleQuality();
    kr::Reference<epIllustration::ResampleFilter> filter = epIllustration::createResampleFilter(
        q, q == epIllustration::eLanczosFilter || q == epIllustration::eBicubicFilter
               ? epIllustration::ResampleFilter::eRepeatEdge
               : epIllustration::ResampleFilter::eClampToEdge);
    filter->setFilterSize(w, h);
    kr::Reference<epIllustration::PolygonShader> shader(new epIllustration::PolygonShader);
    const ilTile S = engine->getSampleRect().GetBoundsTile();
    EXPECT_TRUE(shader->init(kr::TempReference<ilImage>(op->getSampleImage().get()), S,
                             kr::TempReference<ilImage>(W.get()), D));
    shader->beginDraw(0, 0, true, filter);
    engine->doWarp(shader.get());
    shader->endDraw();
    return W;
}

uint32_t tiledPixel(ilKRTiledImage* image, int x, int y)
{
    uint32_t v = 0;
    image->getTile3D(x, y, 0, 1, 1, 1, &v);
    return v;
}

// A layer holding a small patch in a large sample draws only where the
// patch lands, and there exactly what a render of the whole engine bound
// draws (a whole-pixel move is a copy: within the filter's rounding of it).
TEST(TransformWarpClip, TheLayersOwnPixelsAreDrawnAsTheWholeBoundRenderDrawsThem)
{
    struct Move {
        const char* what;
        double scale, turn;
        bool whole;
    };
    const Move moves[] = {{"whole-pixel move", 1.0, 0.0, true},
                          {"turn and shrink", 0.7, 30.0, false},
                          {"grow", 1.3, 0.0, false}};
    struct Filter {
        epIllustration::EResampleFilterType quality;
        int taps;
    };
    const Filter filters[] = {{epIllustration::eNearestFilter, 4},
                              {epIllustration::eBilinearFilter, 4},
                              {epIllustration::eBicubicFilter, 4},
                              {epIllustration::eLanczosFilter, 4},
                              {epIllustration::eLanczosFilter, 9}};
    // A patch inside the sample, and one on its left edge (the bicubic and
    // Lanczos filters repeat the edge outward).
    const ilTile patches[] = {ilTile(60, 20, 0, 20, 20, 1), ilTile(0, 40, 0, 12, 30, 1)};
    for (const Move& m : moves)
        for (const Filter& f : filters)
            for (const ilTile& patch : patches) {
                const std::string what = std::string(m.what) + ", filter " + std::to_string(f.quality) + "/" +
                                         std::to_string(f.taps) + ", patch at " + std::to_string(patch.x);
                WarpChain c;
                for (int y = 0; y < 100; ++y)
                    for (int x = 0; x < 100; ++x) {
                        const bool in = x >= patch.x && x < patch.x + patch.nx && y >= patch.y && y < patch.y + patch.ny;
                        smart(c.src)->SetPixelExp(x, y, in ? word(x * 2, y * 2) : 0u);
                    }
                if (!m.whole) {
                    kr::Reference<WarpEngine> e(new WarpEngine);
                    e->setXformValues(krLinear::Point2(50, 50), krLinear::Point2(4, 3),
                                      krLinear::Vector2(m.scale, m.scale), m.turn, false);
                    ASSERT_TRUE(e->updateSampleRect(::Rect8f(0.f, 0.f, 100.f, 100.f))) << what;
                    c.engine = e;
                    c.op->setWarpEngine(e.get());
                }
                c.op->setResampleQuality(f.quality);
                c.op->setLanczosFilterSize(f.taps, f.taps);
                c.op->init();
                c.run();
                kr::TempReference<ilKRTiledImage> W = wholeBoundRender(c.op, c.engine.get());
                const ilTile D = c.engine->getBoundTile();
                int differ = 0, worst = 0, painted = 0;
                // The output holds the canvas only.
                for (int y = std::max(D.y, 0); y < std::min(D.y + D.ny, 120); ++y)
                    for (int x = std::max(D.x, 0); x < std::min(D.x + D.nx, 200); ++x) {
                        const uint32_t p = pixel(c.out, x, y), q = tiledPixel(W.get(), x, y);
                        painted += q != 0;
                        if (p == q)
                            continue;
                        ++differ;
                        for (int k = 0; k < 4; ++k)
                            worst = std::max(worst, std::abs(int(p >> (8 * k) & 0xFF) - int(q >> (8 * k) & 0xFF)));
                    }
                EXPECT_GT(painted, 0) << what;
                // The bilinear weights are 255ths: at a pixel centre it may
                // lose two levels to its neighbour.
                if (m.whole)
                    EXPECT_LE(worst, 2) << what;
                else
                    EXPECT_EQ(differ, 0) << what;
                // A further move redraws the patch's bound, not the engine's.
                c.src->resetDamageTile();
                c.out->resetDamageTile();
                c.engine->translate(1, 0);
                c.op->computeTile(c.src, c.out);
                const ilTile bound = c.op->getBoundTiles().getUnionTile();
                EXPECT_GT(bound.nx, patch.nx) << what;
                EXPECT_LT(int64_t(bound.nx) * bound.ny, int64_t(D.nx) * D.ny / 4) << what;
            }
}

// A whole-pixel move is a copy: the nearest render of it, pixel for pixel,
// and an empty layer draws nothing and redraws nothing of its own.
TEST(TransformWarpClip, AWholePixelMoveCopiesAndAnEmptyLayerDrawsNothing)
{
    WarpChain c;
    c.engine->translate(-3, 7);
    c.op->init();
    c.run();
    int wrong = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            const int sx = x - 7, sy = y - 7;
            const uint32_t expected = sx >= 0 && sx < 100 && sy >= 0 && sy < 100 ? word(sx, sy) : 0u;
            wrong += pixel(c.out, x, y) != expected;
        }
    EXPECT_EQ(wrong, 0);
    int dx = 0, dy = 0;
    EXPECT_TRUE(c.engine->getWholePixelShift(ilTile(0, 0, 0, 100, 100, 1), dx, dy));
    EXPECT_EQ(dx, 7);
    EXPECT_EQ(dy, 7);
    kr::Reference<WarpEngine> turned(new WarpEngine);
    turned->setXformValues(krLinear::Point2(50, 50), krLinear::Point2(0, 0), krLinear::Vector2(1, 1), 90.0, false);
    ASSERT_TRUE(turned->updateSampleRect(::Rect8f(0.f, 0.f, 100.f, 100.f)));
    turned->update();
    EXPECT_FALSE(turned->getWholePixelShift(ilTile(0, 0, 0, 100, 100, 1), dx, dy));

    WarpChain empty;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            smart(empty.src)->SetPixelExp(x, y, 0u);
    empty.op->init();
    empty.run();
    empty.src->resetDamageTile();
    empty.out->resetDamageTile();
    empty.engine->translate(1, 0);
    empty.op->computeTile(empty.src, empty.out);
    EXPECT_TRUE(empty.op->getBoundTiles().isEmpty());
    empty.op->compute(empty.src, empty.out);
    EXPECT_EQ(pixel(empty.out, 50, 50), 0u);
}

// A shrink to a tenth with the 49 taps the tool gives it: the box average
// taken first leaves nine taps to the window, and the result stays where
// the full window and the blocks' own averages put it.
TEST(TransformWarpPixels, AStrongLanczosShrinkIsBoxAveragedFirstAndKeepsTheFullWindowsResult)
{
    WarpChain c;
    uint32_t v = 2463534242u;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            v ^= v << 13;
            v ^= v >> 17;
            v ^= v << 5;
            smart(c.src)->SetPixelExp(x, y, 0xFF000000u | (v & 0xFFFFFFu));
        }
    kr::Reference<WarpEngine> tenth(new WarpEngine);
    tenth->setXformValues(krLinear::Point2(0, 0), krLinear::Point2(0, 0), krLinear::Vector2(0.1, 0.1), 0.0, false);
    ASSERT_TRUE(tenth->updateSampleRect(::Rect8f(0.f, 0.f, 100.f, 100.f)));
    c.engine = tenth;
    c.op->setWarpEngine(tenth.get());
    c.op->setResampleQuality(epIllustration::eLanczosFilter);
    c.op->setLanczosFilterSize(49, 49);
    c.op->init();
    c.run();
    int tx = 0, ty = 0, bx = 0, by = 0;
    c.op->getLanczosFilterSize(tx, ty);
    c.op->getBoxShrink(bx, by);
    EXPECT_EQ(tx, 49);  // the settings stay as given
    EXPECT_EQ(bx, 1);
    kr::TempReference<ilKRTiledImage> full = wholeBoundRender(c.op, c.engine.get());
    double offFull = 0, offBlocks = 0, fullBlocks = 0;
    int worstFull = 0, n = 0;
    for (int y = 1; y < 9; ++y)
        for (int x = 1; x < 9; ++x) {
            const uint32_t p = pixel(c.out, x, y), q = tiledPixel(full.get(), x, y);
            for (int k = 0; k < 3; ++k) {
                int sum = 0;
                for (int yy = 0; yy < 10; ++yy)
                    for (int xx = 0; xx < 10; ++xx)
                        sum += int(smart(c.src)->GetPixel(x * 10 + xx, y * 10 + yy) >> (8 * k) & 0xFF);
                const int a = int(p >> (8 * k) & 0xFF), b = int(q >> (8 * k) & 0xFF);
                offFull += std::abs(a - b);
                offBlocks += std::abs(a - sum / 100.0);
                fullBlocks += std::abs(b - sum / 100.0);
                worstFull = std::max(worstFull, std::abs(a - b));
                ++n;
            }
        }
    // On noise the two filters part by a couple of levels; against the
    // blocks' averages the box comes out no worse than the full window.
    EXPECT_LT(offFull / n, 3.0);
    EXPECT_LE(worstFull, 12);
    EXPECT_LE(offBlocks, fullBlocks);
}

// A turned and stretched layer shades as the affine map it is: every
// pixel shows the texel the exact map puts under its centre, unless that
// centre lies within the grid's float rounding of a texel's edge.
TEST(TransformWarpPixels, AnAffineMoveShowsUnderEachPixelTheTexelTheExactMapPutsThere)
{
    WarpChain c;
    kr::Reference<WarpEngine> e(new WarpEngine);
    e->setXformValues(krLinear::Point2(50, 50), krLinear::Point2(20, 5), krLinear::Vector2(0.8, 1.15), 30.0, false);
    ASSERT_TRUE(e->updateSampleRect(::Rect8f(0.f, 0.f, 100.f, 100.f)));
    c.engine = e;
    c.op->setWarpEngine(e.get());
    c.op->init();
    c.run();
    // The map from the grid's corners: texture (0, 0), (1, 0) and (0, 1).
    const krGeom::MeshVertex* V = e->getGrid().getVertices();
    const int nU = e->getNumU(), nV = e->getNumV();
    const double ox = V[0].x, oy = V[0].y;
    const double ux = V[nU - 1].x - ox, uy = V[nU - 1].y - oy;
    const double vx = V[(nV - 1) * nU].x - ox, vy = V[(nV - 1) * nU].y - oy;
    const double det = ux * vy - uy * vx;
    int shown = 0, wrong = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 200; ++x) {
            const double px = x + 0.5 - ox, py = y + 0.5 - oy;
            const double u = (px * vy - py * vx) / det, v = (ux * py - uy * px) / det;
            const double sx = u * 100, sy = v * 100;
            const double margin = 0.08;
            const bool inside = sx > margin && sx < 100 - margin && sy > margin && sy < 100 - margin;
            const bool nearEdge = std::fabs(sx - std::round(sx)) < margin || std::fabs(sy - std::round(sy)) < margin;
            if (!inside || nearEdge)
                continue;
            ++shown;
            wrong += pixel(c.out, x, y) != word(int(sx), int(sy));
        }
    EXPECT_GT(shown, 5000);
    EXPECT_EQ(wrong, 0);
}

// A layer of several pages with holes in its pixels, moved step by step: the
// output after each step is what a fresh operator draws of the same move,
// nothing left of the place the pixels were, nor under their holes.
struct PagedWarp {
    static constexpr int kW = 700, kH = 520, kSide = 300;
    ChainDoc d;
    TestCanvas canvas{kW, kH};
    Image* src;
    Image* out;
    TransformWarpOperator* op;
    kr::Reference<WarpEngine> engine;
    static uint32_t at(int x, int y) { return (x / 7 + y / 5) % 3 == 0 ? 0u : word(x % 256, y % 256); }
    PagedWarp()
    {
        src = d.image(0, 4);
        out = d.image(0, 4);
        for (int y = 0; y < kSide; ++y)
            for (int x = 0; x < kSide; ++x)
                smart(src)->SetPixelExp(x, y, at(x, y));
        op = TransformWarpOperator::create(d.group.get(), 6).get();
        d.wire(op, src, out);
        op->setOutputImageRectAndZoomFactor(epIllustration::IntRect(0, 0, kW, kH), 1.0);
        engine = new WarpEngine;
        engine->setSampleRect(::Rect8f(0.f, 0.f, float(kSide), float(kSide)));
        engine->initSplinesWithSampleRect(10, 0);
        op->setWarpEngine(engine.get());
        op->init();
        const ilTileManager damage(ilTile(0, 0, 0, kSide, kSide, 1));
        src->addDamageTile(damage, damage);
        op->computeTile(src, out);
        op->compute(src, out);
        src->resetDamageTile();
    }
    void step(int dx, int dy)
    {
        out->resetDamageTile();
        engine->translate(dx, dy);
        op->computeTile(src, out);
        op->compute(src, out);
    }
};

TEST(TransformWarpPixels, StepByStepMovesOverPagesShowWhatAFreshMoveShows)
{
    const struct {
        const char* name;
        int dx, dy;
    } steps[] = {{"a pixel right", 1, 0},       {"over a page edge", 130, 3}, {"back and down", -2, 140},
                 {"back to the left", -129, 0}, {"up a page", 0, -128},       {"back home", 0, -15}};
    PagedWarp moved;
    int held = 0;
    for (int y = 0; y < PagedWarp::kSide; ++y)
        for (int x = 0; x < PagedWarp::kSide; ++x)
            held += PagedWarp::at(x, y) != 0u;
    int tx = 0, ty = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        moved.step(s.dx, s.dy);
        tx += s.dx;
        ty += s.dy;
        PagedWarp fresh;
        fresh.step(tx, ty);
        int wrong = 0, shown = 0;
        for (int y = 0; y < PagedWarp::kH; ++y)
            for (int x = 0; x < PagedWarp::kW; ++x) {
                wrong += pixel(moved.out, x, y) != pixel(fresh.out, x, y);
                shown += pixel(moved.out, x, y) != 0u;
            }
        EXPECT_EQ(wrong, 0);
        // Every pixel of the layer shows, moved, and nothing more.
        EXPECT_EQ(shown, held);
    }
}

// A drag shown at the view's level holds the full resolution: its
// evaluations leave the output as it was and keep what it owes; drawn
// afterwards a 128-pixel page at a time, the output is the one a whole
// evaluation of the same warp draws, pixel for pixel, with each filter.
TEST(TransformWarpHold, TheOwedPagesDrawnOneByOneAreTheWholeEvaluation)
{
    struct Move {
        const char* what;
        double scale, turn, across;
        int dx, dy;
    };
    // Each ends across the page edge at x 128.
    const Move moves[] = {{"whole-pixel move", 1.0, 0.0, 0, 37, 9},
                          {"turn and shrink", 0.7, 30.0, 60, 0, 0},
                          {"grow past a page", 1.45, -12.0, 6, 0, 0}};
    const epIllustration::EResampleFilterType filters[] = {epIllustration::eNearestFilter,
                                                           epIllustration::eBilinearFilter,
                                                           epIllustration::eBicubicFilter,
                                                           epIllustration::eLanczosFilter};
    for (const Move& m : moves)
        for (const epIllustration::EResampleFilterType f : filters) {
            const std::string what = std::string(m.what) + ", filter " + std::to_string(f);
            WarpChain whole, held;
            for (WarpChain* c : {&whole, &held}) {
                c->op->setResampleQuality(f);
                c->op->init();
                c->run();
            }
            ASSERT_TRUE(held.op->canHoldFullResolution()) << what;
            held.op->holdFullResolution(true);
            std::vector<uint32_t> before;
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 200; ++x)
                    before.push_back(pixel(held.out, x, y));
            for (WarpChain* c : {&whole, &held}) {
                if (m.dx || m.dy) {
                    c->engine->translate(m.dx, m.dy);
                } else {
                    kr::Reference<WarpEngine> e(new WarpEngine);
                    e->setXformValues(krLinear::Point2(50, 50), krLinear::Point2(m.across, 4),
                                      krLinear::Vector2(m.scale, m.scale), m.turn, false);
                    ASSERT_TRUE(e->updateSampleRect(::Rect8f(0.f, 0.f, 100.f, 100.f))) << what;
                    c->engine = e;
                    c->op->setWarpEngine(e.get());
                }
                c->op->warpEngineIsDirty();
                c->out->resetDamageTile();
                c->run();
            }
            int moved = 0;
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 200; ++x)
                    moved += pixel(held.out, x, y) != before[size_t(y) * 200 + size_t(x)];
            EXPECT_EQ(moved, 0) << what << ": the held output changed";
            ASSERT_FALSE(held.op->owedTiles().empty()) << what;
            int pieces = 0;
            while (!held.op->owedTiles().empty() && pieces < 100) {
                const ilTile t = held.op->owedTiles().front();
                const auto down = [](int v) { return v >= 0 ? v / 128 * 128 : -((-v + 127) / 128 * 128); };
                held.op->setFullResolutionPiece(ilTile(down(t.x), down(t.y), 0, 128, 128, 1));
                held.out->resetDamageTile();
                held.op->computeTile(held.src, held.out);
                held.op->compute(held.src, held.out);
                ++pieces;
            }
            held.op->setFullResolutionPiece(ilTile(0, 0, 0, 0, 0, 1));
            EXPECT_GT(pieces, 1) << what;
            held.op->holdFullResolution(false);
            int differ = 0, painted = 0;
            for (int y = 0; y < 120; ++y)
                for (int x = 0; x < 200; ++x) {
                    differ += pixel(held.out, x, y) != pixel(whole.out, x, y);
                    painted += pixel(whole.out, x, y) != 0;
                }
            EXPECT_GT(painted, 1000) << what;
            EXPECT_EQ(differ, 0) << what;
        }
}

// A layer held at a level: its source painted by `at`, the whole of it
// moved by the engine, drawn at full resolution by the operator or at
// level k by renderLevel.
struct LevelWarp {
    ChainDoc d;
    TestCanvas canvas;
    int side;
    Image* src;
    Image* out;
    TransformWarpOperator* op;
    kr::Reference<WarpEngine> engine;
    template <class At>
    LevelWarp(int sourceSide, int width, int height, epIllustration::EResampleFilterType filter, At at)
        : canvas(width, height), side(sourceSide)
    {
        src = d.image(0, 4);
        out = d.image(0, 4);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                smart(src)->SetPixelExp(x, y, at(x, y));
        op = TransformWarpOperator::create(d.group.get(), 6).get();
        d.wire(op, src, out);
        op->setOutputImageRectAndZoomFactor(epIllustration::IntRect(0, 0, width, height), 1.0);
        engine = new WarpEngine;
        engine->setSampleRect(::Rect8f(0.f, 0.f, float(side), float(side)));
        engine->initSplinesWithSampleRect(10, 0);
        op->setWarpEngine(engine.get());
        op->setResampleQuality(filter);
        op->init();
        run();
    }
    void run()
    {
        const ilTileManager damage(ilTile(0, 0, 0, side, side, 1));
        src->addDamageTile(damage, damage);
        op->computeTile(src, out);
        op->compute(src, out);
    }
    void moveTo(WarpEngine* e)
    {
        engine = e;
        op->setWarpEngine(e);
        op->warpEngineIsDirty();
        out->resetDamageTile();
    }
};

// How far level k of `shown` lies from the whole drawing reduced to it,
// each level pixel against the rounded mean of the square it covers, over
// the level pixels of `x0, y0, w, h` (the whole drawing's pixels).
int levelApart(ilSmartImage* shown, Image* whole, int k, int x0, int y0, int w, int h)
{
    const int side = 1 << k;
    int worst = 0;
    for (int y = y0 / side; y < (y0 + h) / side; ++y)
        for (int x = x0 / side; x < (x0 + w) / side; ++x)
            for (int c = 0; c < 32; c += 8) {
                int sum = 0;
                for (int j = 0; j < side; ++j)
                    for (int i = 0; i < side; ++i)
                        sum += int(pixel(whole, x * side + i, y * side + j) >> c & 0xFFu);
                const int n = side * side;
                worst = std::max(worst, std::abs(int(shown->GetPixel(x, y) >> c & 0xFFu) - (sum + n / 2) / n));
            }
    return worst;
}

// A drag held at a level, drawn with the drag's own filter (the nearest
// texel): a move by part of a level pixel still shows, as the whole
// drawing of the move reduced to the level shows it. Columns two pixels
// wide, white and clear by turns, on a layer too large to be drawn at full
// resolution while held: moved by one pixel, each level pixel of the
// reduced drawing is half of each; the nearest level texel would keep the
// frame as it was before the move.
TEST(TransformWarpHold, AMoveByPartOfALevelPixelShowsAtTheLevel)
{
    const int k = 1, kSide = 300, kW = 400, kH = 320;
    const auto stripes = [](int x, int) { return x / 2 % 2 ? 0u : 0xFFFFFFFFu; };
    LevelWarp whole(kSide, kW, kH, epIllustration::eNearestFilter, stripes);
    LevelWarp held(kSide, kW, kH, epIllustration::eNearestFilter, stripes);
    ASSERT_GT(int64_t(kSide) * kSide, TransformWarpOperator::kExactLevelPixels);
    ASSERT_TRUE(held.op->canHoldFullResolution());
    held.op->holdFullResolution(true);
    ReducedLevels levels(5);
    ASSERT_TRUE(levels.update(*smart(held.src), k));
    const ilTile area = ReducedLevels::reducedArea(ilTile(0, 0, 0, kW, kH, 1), k);
    // By one pixel, then two more: each odd, half a level pixel off its grid.
    for (const int by : {1, 2}) {
        SCOPED_TRACE("moved by " + std::to_string(by) + " more");
        for (LevelWarp* c : {&whole, &held}) {
            c->engine->translate(by, 0);
            c->op->warpEngineIsDirty();
            c->out->resetDamageTile();
        }
        whole.run();
        kr::TempReference<ilSmartImage> shown(new ilSmartImage(NullPixel));
        ASSERT_TRUE(held.op->renderLevel(levels.level(k), k, area, shown.get()));
        EXPECT_LE(levelApart(shown.get(), whole.out, k, 8, 8, kSide - 16, kSide - 16), 2);
    }
}

// A small layer held at a level is the whole drawing of its move reduced
// to the level: turned and pressed to a sliver narrower than a level
// pixel, a band drawn through the level's pixel centres alone would show
// by halves or not at all.
TEST(TransformWarpHold, ASmallLayerPressedUnderALevelPixelIsItsWholeDrawingReduced)
{
    // A band twelve pixels wide: pressed, a pixel or two at full resolution.
    const auto line = [](int x, int y) { return x >= 14 && x < 26 && y >= 4 && y < 60 ? 0xFF20C0F0u : 0u; };
    const struct {
        const char* what;
        double across, along, turn;
    } moves[] = {{"pressed to a fifth across", 0.2, 1.0, 0.0},
                 {"turned a quarter and pressed", 0.25, 0.6, 83.0},
                 {"turned and pressed to a tenth", 0.1, 0.8, 17.0}};
    // Through the drag's own filter: the nearest texel while the tool runs.
    const epIllustration::EResampleFilterType filters[] = {epIllustration::eBilinearFilter,
                                                           epIllustration::eNearestFilter};
    for (const auto& m : moves)
        for (const int k : {1, 2})
            for (const epIllustration::EResampleFilterType filter : filters) {
                SCOPED_TRACE(std::string(m.what) + ", level " + std::to_string(k) + ", filter " +
                             std::to_string(int(filter)));
                LevelWarp whole(64, 160, 120, filter, line);
                LevelWarp held(64, 160, 120, filter, line);
                ASSERT_TRUE(held.op->canHoldFullResolution());
                held.op->holdFullResolution(true);
                ReducedLevels levels(5);
                ASSERT_TRUE(levels.update(*smart(held.src), k));
                for (LevelWarp* c : {&whole, &held}) {
                    kr::Reference<WarpEngine> e(new WarpEngine);
                    e->setXformValues(krLinear::Point2(32, 32), krLinear::Point2(40, 30),
                                      krLinear::Vector2(m.across, m.along), m.turn, false);
                    ASSERT_TRUE(e->updateSampleRect(::Rect8f(0.f, 0.f, 64.f, 64.f)));
                    c->moveTo(e.get());
                }
                whole.run();
                kr::TempReference<ilSmartImage> shown(new ilSmartImage(NullPixel));
                const ilTile area = ReducedLevels::reducedArea(ilTile(0, 0, 0, 160, 120, 1), k);
                ASSERT_TRUE(held.op->renderLevel(levels.level(k), k, area, shown.get()));
                int ink = 0;
                for (int y = 0; y < 120; ++y)
                    for (int x = 0; x < 160; ++x)
                        ink += int(pixel(whole.out, x, y) >> 24);
                EXPECT_GT(ink, 255 * 40) << "the band moved off the page";
                EXPECT_LE(levelApart(shown.get(), whole.out, k, 0, 0, 160, 120), 1);
            }
}
}  // namespace twtest
