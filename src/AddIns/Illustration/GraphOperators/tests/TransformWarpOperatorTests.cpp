// The transform warp operator: pixels moved through its engine, the strip
// they left cleared, selections and friskets lifting only their part,
// frozen output, one-channel layers, a box pre-shrink, damage of old and
// new bounds, undo of engine edits, copies and the tool's settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include "Kernel/DataModel/CloneContext.h"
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

}  // namespace twtest
