// A paint layer run through the transform tool: while the tool runs the
// layer shows the warp operator's copy of its pixels; the end bakes the
// copy into the pixels, which OpenCV's warp of the same pixels checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/EffectFilters/EffectOperator.h"
#include "AddIns/Illustration/EffectFilters/SymmetryEffectFilter.h"
#include "AddIns/Illustration/Exchange/DocumentLayerTree.h"
#include "AddIns/Illustration/Exchange/LayerTransfer.h"
#include "AddIns/Illustration/GraphOperators/ProxyOperator.h"
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "AddIns/Illustration/Tools/TransformWarpContext.h"
#include "AddIns/Illustration/Tools/WarpEngineLink.h"
#include "PythonOracle.h"
#include "VectorWarpFixture.h"

using epIllustration::PaintLayer;
using epIllustration::TransformWarpContext;
using epIllustration::TransformWarpOperator;

namespace paintwarptest {

// The gradient's place on the 200 by 100 page.
constexpr int kGradX = 60, kGradY = 30, kGradW = 48, kGradH = 32;

inline uint8_t channel(unsigned pixel, int c) { return static_cast<uint8_t>(pixel >> (8 * c)); }

struct PaintWarp : tooltest::Page {
    epKernel::Instance* shown = nullptr;
    PaintLayer* layer = nullptr;
    kr::Reference<TransformWarpContext> tool = TransformWarpContext::create(nullptr);
    krLinear::Point2 before[4];

    // With a mask folder the page has a frisket.
    explicit PaintWarp(bool maskFolder = false)
    {
        tooltest::registerSolvers();
        epKernel::Transaction* t = start("set up");
        doc->setSize(200, 100);
        if (maskFolder)
            root->createDefaultLayers(false, false);
        end(t);
        shown = paint(root);
        layer = PaintLayer::getPaintLayer(shown);
        // Red along x, green along y: a wrong place shows as a wrong value.
        kr::TempReference<ilZTMemoryImg> source(new ilZTMemoryImg(ilSize(kGradW, kGradH, 4), ilTypeUChar, ilOrderInterleaved));
        auto* out = static_cast<uint8_t*>(source->getDataPtr());
        for (int y = 0; y < kGradH; ++y)
            for (int x = 0; x < kGradW; ++x) {
                uint8_t* p = out + 4 * (y * kGradW + x);
                p[0] = static_cast<uint8_t>(20 + 4 * x);
                p[1] = static_cast<uint8_t>(30 + 6 * y);
                p[2] = 90;
                p[3] = 255;
            }
        t = start("fill");
        pixelsOf(shown)->copyTile3D(kGradX, kGradY, 0, kGradW, kGradH, 1, source.get(), 0, 0, 0);
        end(t);
        select({shown});
    }
    ~PaintWarp()
    {
        if (tool->isActive())
            tool->end(true, true, false);
    }
    void evaluate() { layer->evaluate(layer->getEvaluationContext(nullptr, nullptr)); }
    // Covers the columns [x0, x1) of the page with the mask, as one step.
    void cover(epIllustration::MaskImage* mask, int x0, int x1)
    {
        epKernel::Transaction* t = start("mask");
        mask->transactWQMImage();
        ilSmartImage* m = ilSmartImage::As_ilSmartImage(mask->getWQMImage(true).get());
        for (int y = 0; m && y < 100; ++y)
            for (int x = x0; x < x1; ++x)
                m->SetPixelExp(x, y, 255u);
        end(t);
    }
    static unsigned maskAt(epIllustration::MaskImage* mask, int x, int y)
    {
        ilSmartImage* m = ilSmartImage::As_ilSmartImage(mask->getWQMImage(false).get());
        return m ? m->GetPixel(x, y) & 0xffu : 0u;
    }
    bool launch()
    {
        tool->initialize(view.get(), root, true);
        if (!tool->start(view.get()))
            return false;
        evaluate();
        for (int i = 0; i < 4; ++i)
            before[i] = tool->getCornerPoint2(TransformWarpContext::EWarpCorners(i));
        return true;
    }
    void step(const char16_t* name)
    {
        evaluate();
        tool->apply(krString::intern_dynamic(name));
        evaluate();
    }
    TransformWarpOperator* op() const { return epIllustration::transformWarpOperatorOf(layer); }
    epIllustration::Image* copyImage() const
    {
        TransformWarpOperator* o = op();
        return o ? epIllustration::Image::getAsImage(o->getOutputEntity(
                       epDC::Role(krString::intern("RoleOutputImage"), 0, true)))
                 : nullptr;
    }
    int images() const
    {
        kr::vector<epKernel::Entity*> all;
        layer->getAllEntities(all);
        int n = 0;
        for (epKernel::Entity* e : all)
            n += epIllustration::Image::getAsImage(e) ? 1 : 0;
        return n;
    }
    // OpenCV's warp of the original gradient from the cage at the start to
    // the cage now: "x y r g b a" per pixel well inside.
    std::string oracle(const char* filter) const
    {
        std::ostringstream in;
        in << "quad";
        for (const krLinear::Point2& p : before)
            in << ' ' << p[0] << ' ' << p[1];
        for (int i = 0; i < 4; ++i) {
            const krLinear::Point2 p = tool->getCornerPoint2(TransformWarpContext::EWarpCorners(i));
            in << ' ' << p[0] << ' ' << p[1];
        }
        in << "\nsource " << kGradX << ' ' << kGradY << ' ' << kGradW << ' ' << kGradH << "\ntarget 0 0 200 100\nfilter " << filter
           << '\n';
        for (int y = 0; y < kGradH; ++y) {
            for (int x = 0; x < kGradW; ++x)
                in << 20 + 4 * x << ' ' << 30 + 6 * y << " 90 255 ";
            in << '\n';
        }
        return tooltest::runPythonOracle("paint_warp_oracle.py", in.str());
    }
};

// The largest difference of the image from the oracle in each channel;
// the number of pixels compared.
struct Worst {
    int channel[4] = {0, 0, 0, 0};
    int compared = 0;
};

inline Worst worstAgainst(ilWQMImage* image, const std::string& expected)
{
    ilSmartImage* smart = ilSmartImage::As_ilSmartImage(image);
    std::istringstream in(expected);
    int x, y, v[4];
    Worst worst;
    while (smart && in >> x >> y >> v[0] >> v[1] >> v[2] >> v[3]) {
        const unsigned got = smart->GetPixel(x, y);
        for (int c = 0; c < 4; ++c)
            worst.channel[c] = std::max(worst.channel[c], std::abs(channel(got, c) - v[c]));
        ++worst.compared;
    }
    return worst;
}

// The gradient split in two: the part `moves(x)` says moved by (dx, dy),
// the rest stayed. Counted `margin` pixels inside the gradient: pixels off
// their gradient value by more than one level (the warps resample through
// the mask's 0..255 weights), and moved pixels whose old place emptied.
struct Split {
    int wrong = 0, moved = 0, vacated = 0;
};

template <class Moves>
Split splitAgainst(ilSmartImage* pixels, int margin, int dx, int dy, Moves moves)
{
    Split s;
    for (int y = margin; y < kGradH - margin; ++y)
        for (int x = margin; x < kGradW - margin; ++x) {
            const bool moved = moves(kGradX + x);
            const unsigned p = pixels->GetPixel(kGradX + x + (moved ? dx : 0), kGradY + y + (moved ? dy : 0));
            s.wrong += std::abs(channel(p, 0) - (20 + 4 * x)) > 1 || std::abs(channel(p, 1) - (30 + 6 * y)) > 1 ||
                       channel(p, 3) < 254;
            if (moved) {
                ++s.moved;
                s.vacated += channel(pixels->GetPixel(kGradX + x, kGradY + y), 3) == 0;
            }
        }
    return s;
}

struct Case {
    const char* name;
    void (*edit)(PaintWarp&);
};

}  // namespace paintwarptest

using namespace paintwarptest;

TEST(PaintWarpTool, TheLayerShowsTheWarpedCopyWhileThePixelsWaitThenTheEndBakesThem)
{
    const Case cases[] = {
        {"translate", [](PaintWarp& w) {
             w.tool->getTransformContext()->translate(krLinear::Vector2(7, -4));
             w.step(u"Translate Image");
         }},
        {"rotate", [](PaintWarp& w) {
             w.tool->getTransformContext()->setRotation(30);
             w.step(u"Rotate Image");
         }},
        {"scale", [](PaintWarp& w) {
             w.tool->getTransformContext()->setScale(krLinear::Vector2(1.5, 0.75));
             w.step(u"Scale Image");
         }},
        {"distort", [](PaintWarp& w) {
             w.tool->setTransformMode(1);
             epCommonModel::Point3d* corner = w.tool->getCorner(TransformWarpContext::EWarpCorners(2));
             ASSERT_NE(corner, nullptr);
             w.tool->transact(true);
             corner->setPoint(corner->evalPoint() + krLinear::Vector(12, 6, 0));
             w.step(u"Distort Image");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PaintWarp w;
        const unsigned first = w.pixelsOf(w.shown)->GetPixel(kGradX, kGradY);
        const int imagesBefore = w.images();
        ASSERT_TRUE(w.launch());
        TransformWarpOperator* op = w.op();
        ASSERT_NE(op, nullptr);
        epIllustration::Image* copy = w.copyImage();
        ASSERT_NE(copy, nullptr);
        // The chain reads the copy.
        ASSERT_NE(w.layer->getProxyOperator(), nullptr);
        EXPECT_EQ(w.layer->getProxyOperator()->getInputEntity(
                      epDC::Role(krString::intern("RoleInputImage"), 0, true)),
                  copy);
        c.edit(w);
        // The copy shows the warp; the pixels stay where they were.
        // The copy samples the nearest pixel: at most one pixel's step of
        // the gradient (red 4, green 6) off the exact value.
        const Worst live = worstAgainst(copy->getWQMImage(false).get(), w.oracle("linear"));
        EXPECT_LE(live.channel[0], 4);
        EXPECT_LE(live.channel[1], 6);
        EXPECT_LE(std::max(live.channel[2], live.channel[3]), 1);
        EXPECT_GT(live.compared, kGradW * kGradH / 3);
        EXPECT_EQ(w.pixelsOf(w.shown)->GetPixel(kGradX, kGradY), first);
        // The end bakes (bicubic) and takes the copy and the operator away.
        const std::string bakedWant = w.oracle("cubic");
        w.tool->end(false, true, false);
        EXPECT_EQ(w.op(), nullptr);
        EXPECT_EQ(w.images(), imagesBefore);
        EXPECT_EQ(w.layer->getProxyOperator()->getInputEntity(
                      epDC::Role(krString::intern("RoleInputImage"), 0, true)),
                  w.layer->getPaintImg());
        const Worst baked = worstAgainst(w.pixelsOf(w.shown), bakedWant);
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_LE(baked.channel[ch], 1) << ch;
        EXPECT_GT(baked.compared, kGradW * kGradH / 3);
        // One undo gives the pixels back.
        ASSERT_TRUE(w.undo());
        for (int y = 0; y < kGradH; y += 5)
            for (int x = 0; x < kGradW; x += 5) {
                const unsigned p = w.pixelsOf(w.shown)->GetPixel(kGradX + x, kGradY + y);
                EXPECT_EQ(channel(p, 0), 20 + 4 * x);
                EXPECT_EQ(channel(p, 1), 30 + 6 * y);
            }
        EXPECT_EQ(w.pixelsOf(w.shown)->GetPixel(kGradX - 3, kGradY - 3), w.pixelsOf(w.shown)->GetPixel(0, 0));
    }
}

// The operator's warp written straight into the pixels: an engine whose
// cage is the gradient's bound moved by (9, 5) moves the pixels by (9, 5);
// a hidden or locked layer keeps its pixels.
TEST(PaintWarpApply, TheOperatorsWarpMovesThePixelsUnlessTheLayerIsHiddenOrLocked)
{
    enum Guard { none, hidden, locked };
    for (Guard g : {none, hidden, locked}) {
        SCOPED_TRACE(g);
        PaintWarp w;
        kr::Reference<epIllustration::WarpEngine> engine(new epIllustration::WarpEngine);
        engine->setSampleRect(::Rect8f(ilTile(kGradX, kGradY, 0, kGradW, kGradH, 1)));
        engine->initSplinesWithSampleRect(9, 5);
        // What the operator's evaluation does before the tool applies it.
        engine->update();
        epKernel::Transaction* t = w.start("apply");
        if (g == hidden)
            w.layer->setVisibility(false);
        if (g == locked)
            w.layer->setLockState(true);
        TransformWarpOperator* op = w.layer->startTransformation(engine.get(), false);
        ASSERT_NE(op, nullptr);
        w.layer->applyTransform(op);
        w.layer->endTransformation();
        w.end(t);
        ilSmartImage* pixels = w.pixelsOf(w.shown);
        const int dx = g == none ? 9 : 0, dy = g == none ? 5 : 0;
        for (int y = 2; y < kGradH - 2; y += 7)
            for (int x = 2; x < kGradW - 2; x += 7) {
                const unsigned p = pixels->GetPixel(kGradX + dx + x, kGradY + dy + y);
                EXPECT_EQ(channel(p, 0), 20 + 4 * x) << x << ' ' << y;
                EXPECT_EQ(channel(p, 1), 30 + 6 * y) << x << ' ' << y;
            }
        if (g == none) {
            // The old place is empty where the new one does not cover it.
            EXPECT_EQ(channel(pixels->GetPixel(kGradX + 2, kGradY + 2), 3), 0);
            ASSERT_TRUE(w.undo());
            EXPECT_EQ(channel(w.pixelsOf(w.shown)->GetPixel(kGradX + 2, kGradY + 2), 0), 28);
        }
    }
}

// A selection or a frisket goes through the warp with the pixels: with a
// selection of the gradient's left half only that half moves, and the
// selection with it; a frisket over the left half keeps that half and the
// rest moves. The bake writes what was shown; undo gives all back.
TEST(PaintWarpMask, OnlyTheSelectedOrUnprotectedPixelsMoveAndBake)
{
    constexpr int kHalf = kGradX + kGradW / 2, kDx = -50, kDy = 5;
    for (const bool frisket : {false, true}) {
        SCOPED_TRACE(frisket ? "frisket" : "selection");
        PaintWarp w(frisket);
        epIllustration::MaskImage* mask = frisket ? w.root->getCompositeFrisket() : w.root->getMask();
        ASSERT_NE(mask, nullptr);
        w.cover(mask, kGradX - 5, kHalf);
        ASSERT_TRUE(mask->isValid());
        ASSERT_TRUE(w.launch());
        // The operator reads a copy of the mask as it was at the start.
        TransformWarpOperator* op = w.op();
        ASSERT_NE(op, nullptr);
        epIllustration::Image* input = frisket ? op->getInputFrisketMaskImage() : op->getInputMaskImage();
        ASSERT_NE(input, nullptr);
        EXPECT_EQ(input, frisket ? w.tool->getFrisketInputImage() : w.tool->getMaskInputImage());
        EXPECT_EQ(frisket ? op->getInputMaskImage() : op->getInputFrisketMaskImage(), nullptr);
        EXPECT_EQ(w.tool->getTransformedMaskImage() != nullptr, !frisket);
        w.tool->getTransformContext()->translate(krLinear::Vector2(kDx, kDy));
        w.step(u"Translate Image");
        w.tool->end(false, true, false);
        EXPECT_EQ(w.tool->getMaskInputImage(), nullptr);
        EXPECT_EQ(w.tool->getFrisketInputImage(), nullptr);
        const Split split = splitAgainst(w.pixelsOf(w.shown), 2, kDx, kDy,
                                         [&](int x) { return (x < kHalf) != frisket; });
        EXPECT_EQ(split.wrong, 0);
        EXPECT_EQ(split.moved, (kGradW / 2 - 2) * (kGradH - 4));
        EXPECT_EQ(split.vacated, split.moved);
        if (!frisket) {
            // The selection moved with what it selects.
            EXPECT_GE(PaintWarp::maskAt(mask, kGradX + 5 + kDx, kGradY + 5 + kDy), 254u);
            EXPECT_EQ(PaintWarp::maskAt(mask, kGradX + 5, kGradY + 5), 0u);
        } else {
            EXPECT_EQ(PaintWarp::maskAt(mask, kGradX + 5, kGradY + 5), 255u);
        }
        ASSERT_TRUE(w.undo());
        const unsigned back = w.pixelsOf(w.shown)->GetPixel(kGradX + 5, kGradY + 7);
        EXPECT_EQ(channel(back, 0), 20 + 4 * 5);
        EXPECT_EQ(channel(back, 1), 30 + 6 * 7);
        EXPECT_EQ(PaintWarp::maskAt(mask, kGradX + 5, kGradY + 5), 255u);
    }
}

// A selection that cuts nothing of the layer loses nothing of it: one
// beside the gradient moves none of it; a disabled one, which keeps its
// pixels, frames and moves the whole layer as no selection would.
TEST(PaintWarpMask, ASelectionThatCutsNothingOfTheLayerLosesNothingOfIt)
{
    constexpr int kDx = 3, kDy = 2;
    const struct {
        const char* name;
        int x0, x1;  // the selected columns
        bool disabled, moves;
    } cases[] = {{"beside", 150, 160, false, false}, {"disabled", kGradX + 10, kGradX + 20, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PaintWarp w;
        epIllustration::MaskImage* mask = w.root->getMask();
        ASSERT_NE(mask, nullptr);
        w.cover(mask, c.x0, c.x1);
        if (c.disabled) {
            epKernel::Transaction* t = w.start("disable");
            mask->enable(false);
            w.end(t);
        }
        ASSERT_EQ(mask->isValid(), !c.disabled);
        ASSERT_TRUE(w.launch());
        if (c.moves) {
            // The frame is the gradient's bound and a pixel more.
            EXPECT_EQ(w.before[0][0], kGradX - 1);
            EXPECT_EQ(w.before[0][1], kGradY - 1);
            EXPECT_EQ(w.before[2][0], kGradX + kGradW + 1);
            EXPECT_EQ(w.before[2][1], kGradY + kGradH + 1);
        }
        w.tool->getTransformContext()->translate(krLinear::Vector2(kDx, kDy));
        w.step(u"Translate Image");
        w.tool->end(false, true, false);
        const Split split = splitAgainst(w.pixelsOf(w.shown), 0, kDx, kDy, [&](int) { return c.moves; });
        EXPECT_EQ(split.wrong, 0);
        int covered = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                covered += channel(w.pixelsOf(w.shown)->GetPixel(x, y), 3) > 0;
        EXPECT_EQ(covered, kGradW * kGradH);
    }
}

// Every selected layer moves only its selected part: the second layer
// reads the same selection through an image of its own.
TEST(PaintWarpMask, EverySelectedLayerMovesOnlyItsSelectedPart)
{
    PaintWarp w;
    epKernel::Instance* second = w.paint(w.root);
    w.fill(second, 200, 100, nullptr, 0xFF0000FFu);
    w.select({w.shown, second});
    w.cover(w.root->getMask(), 0, 100);
    const int imagesBefore = w.images();
    auto evaluateSecond = [&] { w.item(second)->evaluate(w.item(second)->getEvaluationContext(nullptr, nullptr)); };
    ASSERT_TRUE(w.launch());
    evaluateSecond();
    ASSERT_EQ(w.tool->getLayers().size(), 2u);
    // The layer that is not the tool's group.
    epKernel::Instance* otherLayer = w.item(w.shown) == w.tool->getGroup() ? second : w.shown;
    TransformWarpOperator* other = epIllustration::transformWarpOperatorOf(w.item(otherLayer));
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other->getInputMaskImage(), nullptr);
    EXPECT_NE(other->getInputMaskImage(), w.tool->getMaskInputImage());
    EXPECT_EQ(other->getOutputMaskImage(), nullptr);  // the group's warp moves the selection
    w.tool->getTransformContext()->translate(krLinear::Vector2(0, 5));
    w.step(u"Translate Image");
    evaluateSecond();
    w.tool->end(false, true, false);
    ilSmartImage* pixels = w.pixelsOf(second);
    EXPECT_EQ(channel(pixels->GetPixel(50, 2), 3), 0);     // selected: moved down, left empty
    EXPECT_EQ(channel(pixels->GetPixel(50, 60), 3), 255);
    EXPECT_EQ(channel(pixels->GetPixel(150, 2), 3), 255);  // not selected: stays
    // The gradient's columns right of the selection stay, the others moved.
    const unsigned right = w.pixelsOf(w.shown)->GetPixel(104, kGradY + 1);
    EXPECT_EQ(channel(right, 0), 20 + 4 * (104 - kGradX));
    EXPECT_EQ(channel(right, 1), 30 + 6 * 1);
    const unsigned left = w.pixelsOf(w.shown)->GetPixel(kGradX + 4, kGradY + 6);
    EXPECT_NEAR(channel(left, 0), 20 + 4 * 4, 1);
    EXPECT_NEAR(channel(left, 1), 30 + 6 * 1, 1);
    // The tool's images left the layers with it.
    EXPECT_EQ(w.images(), imagesBefore);
}

// A layer's symmetry is drawn over what the warp leaves of the layer's own
// pixels: the selected half moved into the mirrored section is kept by the
// layer though the page shows the mirror of the source there; undo gives
// both back.
TEST(PaintWarpMask, ALayersSymmetryIsDrawnOverTheSelectedPartMovedOutOfItsSource)
{
    constexpr int kHalf = kGradX + kGradW / 2, kDx = 50;
    PaintWarp w;
    epIllustration::SymmetryEffectFilter* mirror = nullptr;
    if (epIllustration::EffectOperator* effects = w.layer->getEffectOperator())
        for (epIllustration::EffectFilter* f : effects->getFilters())
            if (auto* s = epIllustration::SymmetryEffectFilter::getAsSymmetryEffectFilter(f))
                mirror = s;
    ASSERT_NE(mirror, nullptr);
    epKernel::Transaction* t = w.start("symmetry");
    mirror->setEnabled(true);  // upright through (100, 50): the left half is the source
    w.end(t);
    auto shown = [&](int x, int y) {
        epIllustration::DocumentLayerTree tree(w.doc.get(), nullptr);
        epIllustration::LayerRaster r;
        EXPECT_TRUE(tree.render(w.shown, r));
        const uint8_t* p = r.at(x, y);
        return unsigned(p[0]) | unsigned(p[1]) << 8 | unsigned(p[2]) << 16 | unsigned(p[3]) << 24;
    };
    constexpr int kY = kGradY + 10, kMoved = kGradX + 5, kKept = kHalf + 4;
    const int across = kMoved + kDx;
    EXPECT_EQ(channel(shown(kMoved, kY), 0), 20 + 4 * 5);
    const unsigned mirrored = shown(across, kY);
    EXPECT_EQ(channel(mirrored, 3), 255);
    w.cover(w.root->getMask(), kGradX - 5, kHalf);
    ASSERT_TRUE(w.launch());
    w.tool->getTransformContext()->translate(krLinear::Vector2(kDx, 0));
    w.step(u"Translate Image");
    w.tool->end(false, true, false);
    // The layer's own pixels: the selected half moved, the rest stayed.
    const Split split = splitAgainst(w.pixelsOf(w.shown), 2, kDx, 0, [&](int x) { return x < kHalf; });
    EXPECT_EQ(split.wrong, 0);
    EXPECT_EQ(split.vacated, split.moved);
    EXPECT_GT(split.moved, 0);
    // The page: the source keeps the unselected columns and shows the
    // vacated ones empty; where the half went, the mirror of the source
    // shows, not the moved pixels.
    EXPECT_EQ(channel(shown(kKept, kY), 0), 20 + 4 * (kKept - kGradX));
    EXPECT_EQ(channel(shown(kMoved, kY), 3), 0);
    EXPECT_EQ(channel(w.pixelsOf(w.shown)->GetPixel(across, kY), 0), 20 + 4 * 5);
    EXPECT_EQ(shown(across, kY), mirrored);
    EXPECT_NEAR(channel(mirrored, 0), 20 + 4 * (199 - across - kGradX), 1);
    ASSERT_TRUE(w.undo());
    EXPECT_EQ(channel(w.pixelsOf(w.shown)->GetPixel(kMoved, kY), 0), 20 + 4 * 5);
    EXPECT_EQ(channel(w.pixelsOf(w.shown)->GetPixel(across, kY), 3), 0);
    EXPECT_EQ(channel(shown(kMoved, kY), 0), 20 + 4 * 5);
}

// Only the masked pixels move: the operator's input mask over the
// gradient's left half moves that half down and leaves the right half; an
// engine sampling nothing changes nothing and records nothing.
TEST(PaintWarpApply, AMaskedWarpMovesOnlyTheMaskedPixelsAndAnEmptySampleDoesNothing)
{
    constexpr int kHalf = kGradX + kGradW / 2, kDy = 35;
    {
        PaintWarp w;
        kr::Reference<epIllustration::WarpEngine> engine(new epIllustration::WarpEngine);
        engine->setSampleRect(::Rect8f(ilTile(kGradX, kGradY, 0, kGradW, kGradH, 1)));
        engine->initSplinesWithSampleRect(0, kDy);
        engine->update();
        epKernel::Transaction* t = w.start("apply");
        kr::Reference<epIllustration::Image> mask = epIllustration::Image::create(w.layer, 6);
        mask->setNumChannel(1);
        ilSmartImage* m = ilSmartImage::As_ilSmartImage(mask->getWQMImage(true).get());
        ASSERT_NE(m, nullptr);
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < kHalf; ++x)
                m->SetPixelExp(x, y, 255u);
        TransformWarpOperator* op = w.layer->startTransformation(engine.get(), false);
        ASSERT_NE(op, nullptr);
        ASSERT_TRUE(epIllustration::warpOperatorSetMaskImages(op, mask.get(), nullptr, nullptr));
        w.layer->applyTransform(op);
        epIllustration::warpOperatorSetMaskImages(op, nullptr, nullptr, nullptr);
        w.layer->endTransformation();
        w.layer->removeEntity(mask.get());
        w.end(t);
        const Split split = splitAgainst(w.pixelsOf(w.shown), 1, 0, kDy, [&](int x) { return x < kHalf; });
        EXPECT_EQ(split.wrong, 0);
        EXPECT_EQ(split.moved, (kGradW / 2 - 1) * (kGradH - 2));
        EXPECT_EQ(split.vacated, split.moved);
    }
    {
        PaintWarp w;
        const unsigned first = w.pixelsOf(w.shown)->GetPixel(kGradX, kGradY);
        kr::Reference<epIllustration::WarpEngine> engine(new epIllustration::WarpEngine);
        engine->setSampleRect(::Rect8f(ilTile(kGradX, kGradY, 0, 0, kGradH, 1)));
        epKernel::Transaction* t = w.start("start");
        TransformWarpOperator* op = w.layer->startTransformation(engine.get(), false);
        ASSERT_NE(op, nullptr);
        w.end(t);
        auto done = [&] {
            kr::vector<kr::Reference<epKernel::Transaction>> list;
            return epKernel::getDoneTransactions(w.view.get(), list);
        };
        // A step that records nothing leaves no undo step behind.
        const int before = done();
        t = w.start("apply nothing");
        w.layer->applyTransform(op);
        w.end(t);
        EXPECT_EQ(done(), before);
        t = w.start("end");
        w.layer->endTransformation();
        w.end(t);
        EXPECT_EQ(w.pixelsOf(w.shown)->GetPixel(kGradX, kGradY), first);
        EXPECT_EQ(channel(w.pixelsOf(w.shown)->GetPixel(kGradX + 5, kGradY + 5), 0), 40);
    }
}

// The grid's looseness follows the quality: 4 for a pure move or the
// nearest filter, 1 otherwise. A warp to half size bakes at Lanczos 9 by 9,
// and the baked pixels are the gradient at half size.
TEST(PaintWarpBake, TheLoosenessFollowsTheQualityAndAHalfSizeBakesAtLanczosNine)
{
    PaintWarp w;
    ASSERT_TRUE(w.launch());
    epIllustration::WarpEngine* engine = w.tool->getWarpEngine();
    ASSERT_NE(engine, nullptr);
    w.tool->getTransformContext()->translate(krLinear::Vector2(3, 2));
    w.step(u"Translate Image");
    w.tool->setResampleQuality(2);
    EXPECT_EQ(w.tool->getResampleQuality(), 0);  // a pure move
    EXPECT_EQ(engine->getGridLooseness(), 4.0);
    w.tool->getTransformContext()->setScale(krLinear::Vector2(0.5, 0.5));
    w.step(u"Scale Image");
    w.tool->setResampleQuality(0);
    EXPECT_EQ(engine->getGridLooseness(), 4.0);
    w.tool->setResampleQuality(2);
    EXPECT_EQ(w.tool->getResampleQuality(), 2);
    EXPECT_EQ(engine->getGridLooseness(), 1.0);
    TransformWarpOperator* op = w.op();
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->getResampleQuality(), 2);
    // What the operator computed last before it left: the bake's render.
    struct Last : krRTB::SignalClient {
        TransformWarpOperator* op = nullptr;
        int quality = -1, a = 0, b = 0;
        void on()
        {
            quality = op->getResampleQuality();
            op->getLanczosFilterSize(a, b);
        }
    } last;
    last.op = op;
    op->outputComputed.connect(&last, &Last::on);
    const std::string want = w.oracle("linear");
    w.tool->end(false, true, false);
    EXPECT_EQ(last.quality, 3);
    EXPECT_EQ(last.a, 9);
    EXPECT_EQ(last.b, 9);
    const epIllustration::WarpBakeFilter& f = w.tool->getLastBakeFilter();
    EXPECT_TRUE(f.highQuality);
    EXPECT_EQ(f.lanczosA, 9);
    EXPECT_EQ(f.lanczosB, 9);
    const Worst baked = worstAgainst(w.pixelsOf(w.shown), want);
    EXPECT_GT(baked.compared, kGradW * kGradH / 16);
    for (int ch = 0; ch < 4; ++ch)
        EXPECT_LE(baked.channel[ch], 1) << ch;
}
