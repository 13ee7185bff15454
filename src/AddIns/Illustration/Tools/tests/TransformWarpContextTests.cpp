// The transform warp tool: the bias kept in the unit square, the warp's
// corners and sides set from the layers' bounds, a pure move told apart
// from a scaled warp, the bake's filter sizes from the scale rates, undo of
// the glued flag, ending that leaves no corner or bias point behind, and a
// placed component's warp taken over.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Contexts/ConstrainedCurveContext.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/Illustration/DocumentModel/ComponentLayer.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/DocumentModel/LayerGroupItem.h"
#include "AddIns/Illustration/DocumentModel/RootLayerGroup.h"
#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "AddIns/Illustration/Tools/TransformWarpContext.h"
#include "AddIns/Illustration/Tools/WarpEngineLink.h"
#include "AddIns/Illustration/GraphOperators/WarpEngine.h"
#include "FillToolsTestUtil.h"
#include "ToolsTestUtil.h"
#include "VectorWarpFixture.h"

using epIllustration::TransformWarpContext;
using epIllustration::WarpBakeFilter;
using krLinear::Point2;
using krLinear::Vector2;

namespace warptest {

// A page with one painted 40 by 20 patch at (10, 30) on a selected layer,
// and a warp tool started on it.
struct Warp : tooltest::Page {
    epKernel::Instance* layer = nullptr;
    kr::Reference<TransformWarpContext> tool = TransformWarpContext::create(nullptr);
    int modes = 0, restored = 0;
    explicit Warp(bool begin = true)
    {
        epKernel::Transaction* t = start("size");
        doc->setSize(128, 96);
        end(t);
        layer = paint(root);
        std::vector<uint8_t> picture(60 * 50, 0);
        for (int y = 30; y < 50; ++y)
            for (int x = 10; x < 50; ++x)
                picture[y * 60 + x] = 1;
        fill(layer, 60, 50, picture.data(), 0xff3366ccu);
        select({layer});
        tool->modeChanged.connect(this, &Warp::onMode);
        tool->stateRestored.connect(this, &Warp::onRestored);
        if (begin)
            launch();
    }
    ~Warp()
    {
        if (tool->isActive())
            tool->end(true, true, false);
    }
    bool launch()
    {
        tool->initialize(view.get(), root, true);
        return tool->start(view.get());
    }
    void onMode(int) { ++modes; }
    void onRestored() { ++restored; }
    Point2 corner(int i) const { return tool->getCornerPoint2(TransformWarpContext::EWarpCorners(i)); }
};

void expectPoint(const Point2& got, double x, double y, double tol = 1e-9)
{
    EXPECT_NEAR(got[0], x, tol);
    EXPECT_NEAR(got[1], y, tol);
}

}  // namespace warptest

using tooltest::Page;
using warptest::Warp;

TEST(WarpBias, TheBiasStaysInTheUnitSquareAndMovesItsPointWhileActive)
{
    struct Row {
        Point2 in, want;
    };
    Warp w;
    for (const Row& r : {Row{{1.5, -0.2}, {1, 0}}, Row{{0.25, 0.75}, {0.25, 0.75}}, Row{{-3, 9}, {0, 1}},
                         Row{{std::nan(""), 0.5}, {1, 0.5}}}) {
        SCOPED_TRACE(r.want[0]);
        w.tool->setBias(r.in);
        EXPECT_EQ(w.tool->getBias(), r.want);
        warptest::expectPoint(w.tool->getBiasUV(), r.want[0], r.want[1], 0);
    }
    EXPECT_TRUE(w.tool->isBorderChanged());
    w.tool->setBias(Point2(0.5, 0.5));
    w.tool->moveBias(Vector2(0.25, -1));
    EXPECT_EQ(w.tool->getBias(), Point2(0.75, 0));
    // Without a warp engine nothing maps warp coordinates to the canvas.
    EXPECT_EQ(w.tool->getBiasXY(), Point2(0, 0));
    w.tool->setBiasFromXY(Point2(20, 40));
    EXPECT_EQ(w.tool->getBias(), Point2(0.75, 0));
}

// The handle draws the bias where setting it from a canvas point put it:
// both ways map through the warp's unbiased coordinates, whatever the bias.
TEST(WarpBias, ABiasSetFromACanvasPointIsDrawnAtThatPoint)
{
    tooltest::registerSolvers();
    Warp w;
    epIllustration::WarpEngine* engine = w.tool->getWarpEngine();
    ASSERT_NE(engine, nullptr);
    // The host's evaluation solves the sides; the warp's renders follow.
    epIllustration::LayerGroupItem* item = Page::item(w.layer);
    auto evaluate = [&] { item->evaluate(item->getEvaluationContext(nullptr, nullptr)); };
    evaluate();
    for (const int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        w.tool->setMappingMode(mode);
        w.tool->setBias(Point2(0.3, 0.7));
        evaluate();
        for (const Point2& p : {Point2(20, 35), Point2(44, 48), Point2(30.5, 40.25)}) {
            w.tool->setBiasFromXY(p);
            evaluate();
            warptest::expectPoint(w.tool->getBiasXY(), p[0], p[1], 1e-3);
        }
    }
}

TEST(WarpStart, CornersAndSidesComeFromTheLayersBoundsGrownByAPixel)
{
    Warp w;
    ASSERT_TRUE(w.tool->isActive());
    ASSERT_EQ(w.tool->getLayers().size(), 1u);
    // The patch (10, 30) to (50, 50), one pixel more on every side: corner 0
    // at p0, 1 at p3, 2 at p2, 3 at p1.
    warptest::expectPoint(w.corner(0), 9, 29);
    warptest::expectPoint(w.corner(1), 51, 29);
    warptest::expectPoint(w.corner(2), 51, 51);
    warptest::expectPoint(w.corner(3), 9, 51);
    EXPECT_EQ(w.tool->getCorner(TransformWarpContext::EWarpCorners(4)), nullptr);
    EXPECT_EQ(w.tool->getCornerPoint2(TransformWarpContext::EWarpCorners(7)), Point2(0, 0));
    // Side i runs from corner 3, 0, 1, 2 to corner 0, 1, 2, 3.
    const int from[4] = {3, 0, 1, 2}, to[4] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        epCommonModel::ConstrainedCurveContext* side =
            w.tool->getBoundaryContext(TransformWarpContext::EWarpSplines(i));
        ASSERT_NE(side, nullptr);
        ASSERT_EQ(side->getNumPoints(), 2);
        EXPECT_EQ(side->getPoints()[0].get(), w.tool->getCorner(TransformWarpContext::EWarpCorners(from[i])));
        EXPECT_EQ(side->getPoints()[1].get(), w.tool->getCorner(TransformWarpContext::EWarpCorners(to[i])));
    }
    EXPECT_EQ(w.tool->getBoundaryContext(TransformWarpContext::EWarpSplines(4)), nullptr);
    EXPECT_FALSE(w.tool->isValidSpline(TransformWarpContext::EWarpSplines(4)));
    warptest::expectPoint(w.tool->getTransformContext()->getPivot(), 30, 40);
    EXPECT_DOUBLE_EQ(w.tool->getFrameAngle(), 0.0);
    EXPECT_EQ(w.tool->getBias(), Point2(0.5, 0.5));
    EXPECT_EQ(w.tool->getMappingMode(), 1);  // a new engine maps by perspective
    EXPECT_TRUE(w.tool->isBoundRectSizeValid());
    EXPECT_EQ(w.tool->getOperationName(), krString::intern_dynamic(u"Transform Warp Operation"));
}

TEST(WarpStart, WithoutAnEditableLayerTheToolDoesNotStart)
{
    Warp w(false);
    epKernel::Transaction* t = w.start("hide");
    Page::item(w.layer)->setVisibility(false);
    w.end(t);
    EXPECT_FALSE(w.launch());
    EXPECT_TRUE(w.tool->getLayers().empty());
    EXPECT_EQ(w.tool->getCorner(TransformWarpContext::eCorner0), nullptr);
}

TEST(WarpShape, AWholeMoveIsSimpleAndAScaledWarpGivesItsRates)
{
    Warp w;
    epIllustration::TransformContext* xf = w.tool->getTransformContext();
    EXPECT_TRUE(w.tool->isSimpleTransform());
    xf->translate(Vector2(7, -3));
    warptest::expectPoint(w.corner(0), 16, 26);
    EXPECT_TRUE(w.tool->isSimpleTransform());
    // A pure move resamples nearest whatever is asked.
    w.tool->setResampleQuality(2);
    EXPECT_EQ(w.tool->getResampleQuality(), 0);
    double a = 0, b = 0;
    ASSERT_TRUE(w.tool->getBasicTransformScaleRate(a, b));
    EXPECT_DOUBLE_EQ(a, 1.0);
    EXPECT_DOUBLE_EQ(b, 1.0);

    // A bias off the middle is no pure move.
    w.tool->setBias(Point2(0.4, 0.5));
    EXPECT_FALSE(w.tool->isSimpleTransform());
    w.tool->setBias(Point2(0.5, 0.5));

    struct Row {
        Vector2 scale;
        double rateA, rateB;
    };
    for (const Row& r : {Row{{0.5, 0.5}, 0.5, 0.5}, Row{{0.9, 0.9}, 0.9, 0.9}, Row{{2, 0.25}, 2, 0.25}}) {
        SCOPED_TRACE(r.rateB);
        xf->setScale(r.scale);
        EXPECT_FALSE(w.tool->isSimpleTransform());
        w.tool->setResampleQuality(2);
        EXPECT_EQ(w.tool->getResampleQuality(), 2);
        ASSERT_TRUE(w.tool->getBasicTransformScaleRate(a, b));
        EXPECT_NEAR(a, r.rateA, 1e-12);
        EXPECT_NEAR(b, r.rateB, 1e-12);
    }
    // Turned by 30 degrees the sides stay perpendicular: rates still exist.
    xf->setScale(Vector2(1, 1));
    xf->rotate(30);
    ASSERT_TRUE(w.tool->getBasicTransformScaleRate(a, b));
    EXPECT_NEAR(a, 1.0, 1e-12);
    EXPECT_FALSE(w.tool->isSimpleTransform());
    // A dragged corner makes a quadrilateral without rates; a corner laid on
    // its neighbour collapses a side.
    w.tool->getCorner(TransformWarpContext::eCorner2)->setPoint(krLinear::Point(80, 80, 0));
    EXPECT_FALSE(w.tool->getBasicTransformScaleRate(a, b));
    xf->rotate(-30);
    for (int c = 0; c < 4; ++c) {
        const Point2 at = w.corner(0);
        w.tool->getCorner(TransformWarpContext::EWarpCorners(c))->setPoint(krLinear::Point(at[0], at[1], 0));
    }
    EXPECT_FALSE(w.tool->getBasicTransformScaleRate(a, b));
}

TEST(WarpBake, FilterSizesFollowTheShrinkAndStayBounded)
{
    struct Row {
        double rateA, rateB;
        int a, b, boxA, boxB;
        bool hq;
    };
    for (const Row& r : {Row{0.5, 0.5, 9, 9, 1, 1, true}, Row{0.9, 0.9, 4, 4, 1, 1, false},
                         Row{1, 3, 4, 4, 1, 1, false}, Row{-0.5, 0.25, 9, 19, 1, 1, true},
                         Row{0.1, 1, 49, 4, 1, 1, true},
                         // Past 64 taps the shrink is first boxed by a whole factor.
                         Row{0.001, 1, 63, 4, 77, 1, true}, Row{0.05, 1, 49, 4, 2, 1, true},
                         // Collapsed or undefined rates ask for nothing.
                         Row{0, 1e-10, 4, 4, 1, 1, false}, Row{std::nan(""), 1, 4, 4, 1, 1, false}}) {
        SCOPED_TRACE(r.rateA);
        const WarpBakeFilter f = WarpBakeFilter::fromRates(r.rateA, r.rateB);
        EXPECT_EQ(f.lanczosA, r.a);
        EXPECT_EQ(f.lanczosB, r.b);
        EXPECT_EQ(f.boxA, r.boxA);
        EXPECT_EQ(f.boxB, r.boxB);
        EXPECT_EQ(f.highQuality, r.hq);
        EXPECT_LE(f.lanczosA, WarpBakeFilter::kMaxLanczosSize);
    }
}

TEST(WarpModes, ModeSignalsOnlyOnAChangeAndTheGluedFlagIsUndone)
{
    Warp w;
    w.tool->setTransformMode(0);
    EXPECT_EQ(w.modes, 0);
    w.tool->setTransformMode(1);
    w.tool->setTransformMode(1);
    EXPECT_EQ(w.modes, 1);
    EXPECT_EQ(w.tool->getTransformMode(), 1);
    // The mapping mode is the engine's; one it does not know is refused.
    w.tool->setMappingMode(0);
    EXPECT_EQ(w.tool->getMappingMode(), 0);
    // A new mode recentres the bias; an unknown one touches nothing.
    EXPECT_EQ(w.tool->getBias(), Point2(0.5, 0.5));
    w.tool->setBias(Point2(0.25, 0.75));
    w.tool->setMappingMode(5);
    EXPECT_EQ(w.tool->getMappingMode(), 0);
    EXPECT_EQ(w.tool->getBias(), Point2(0.25, 0.75));

    EXPECT_FALSE(w.tool->isBiasGlued());
    epKernel::Transaction* t = w.start("glue");
    w.tool->setBiasGlued(true);
    w.end(t);
    EXPECT_TRUE(w.tool->isBiasGlued());
    ASSERT_TRUE(w.undo());
    EXPECT_FALSE(w.tool->isBiasGlued());
    EXPECT_GE(w.restored, 1);
    ASSERT_TRUE(w.redo());
    EXPECT_TRUE(w.tool->isBiasGlued());
}

TEST(WarpEnd, EndingRemovesTheCornersAndTheBiasPoint)
{
    Warp w(false);
    auto* item = Page::item(w.layer);
    const int members = item->getNumMembers();
    ASSERT_TRUE(w.launch());
    std::vector<kr::Reference<epCommonModel::Point3d>> held;
    for (int c = 0; c < 4; ++c)
        held.emplace_back(w.tool->getCorner(TransformWarpContext::EWarpCorners(c)));
    ASSERT_EQ(w.tool->getGroup(), item);
    auto inGroup = [&](const epCommonModel::Point3d* p) {
        return item->getEntity(epKernel::EntityKey(p->getId())) != nullptr;
    };
    for (const auto& p : held) {
        ASSERT_FALSE(p.isNull());
        EXPECT_TRUE(inGroup(p.get()));
    }
    // Four corners and the bias point at least.
    EXPECT_GE(item->getNumMembers(), members + 5);
    w.tool->getTransformContext()->translate(Vector2(3, 3));
    w.tool->end(false, true, false);
    for (const auto& p : held)
        EXPECT_FALSE(inGroup(p.get()));
    EXPECT_EQ(item->getNumMembers(), members);
    EXPECT_EQ(w.tool->getCorner(TransformWarpContext::eCorner0), nullptr);
    EXPECT_TRUE(w.tool->getLayers().empty());
    kr::vector<epCommonModel::Geometry*> moved;
    EXPECT_EQ(w.tool->getTransformContext()->getAllGeometries(moved), 0);
    // The tool keeps the bias it ended with.
    EXPECT_EQ(w.tool->getBias(), Point2(0.5, 0.5));
}

// The engine reads the tool through its views: the sides' ends, the bias and
// the transform's values must arrive in the engine's own order and back.
TEST(WarpEngineLink, TheEngineSeesTheToolsSidesBiasAndTransform)
{
    using namespace epIllustration;
    Warp w;
    WarpEngine* engine = w.tool->getWarpEngine();
    ASSERT_NE(engine, nullptr);
    const int from[4] = {3, 0, 1, 2}, to[4] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        kr::vector<Point2> points;
        ASSERT_TRUE(warpEngineSplinePoints(engine, i, points));
        ASSERT_GE(points.size(), 2u);
        warptest::expectPoint(points.front(), w.corner(from[i])[0], w.corner(from[i])[1], 1e-4);
        warptest::expectPoint(points.back(), w.corner(to[i])[0], w.corner(to[i])[1], 1e-4);
    }
    kr::vector<Point2> none;
    EXPECT_FALSE(warpEngineSplinePoints(engine, 4, none));

    TransformContext* t = w.tool->getTransformContext();
    engine->setXformValues(Point2(1, 2), Point2(3, 4), Vector2(2, 0.5), 30.0, true);
    ASSERT_TRUE(warpEngineSyncXformValues(engine, t));
    warptest::expectPoint(t->getPivot(), 1, 2);
    EXPECT_EQ(t->getTranslation(), Vector2(3, 4));
    EXPECT_EQ(t->getScale(), Vector2(2, 0.5));
    EXPECT_NEAR(t->getRotation(), 30.0, 1e-9);
    EXPECT_TRUE(t->isGlobalMode());

    // While the sides' curves are not evaluated the engine takes nothing of
    // the tool at the end of the interaction and keeps its own values.
    t->setPivot(Point2(7, 8));
    ASSERT_FALSE(w.tool->isValidSplines());
    ASSERT_TRUE(warpEngineStartInteraction(engine, w.tool.get()));
    EXPECT_TRUE(engine->isInInteraction());
    ASSERT_TRUE(warpEngineEndInteraction(engine, w.tool.get()));
    EXPECT_FALSE(engine->isInInteraction());
    warptest::expectPoint(engine->getPivot(), 1, 2);
    // The bias goes to the engine as the tool sets it.
    w.tool->setBias(Point2(0.25, 0.75));
    EXPECT_EQ(engine->getBias(), Point2(0.25, 0.75));
    EXPECT_FALSE(warpEngineEndInteraction(nullptr, w.tool.get()));
}

namespace warptest {

// A 64 x 48 page showing a component whose 16 x 10 block at (4, 2) is
// placed at (5, 3).
struct PlacedPart : Page {
    kr::Reference<epIllustration::RootLayerGroup> part;
    epKernel::Instance* shown = nullptr;
    epIllustration::ComponentLayer* layer = nullptr;
    PlacedPart()
    {
        epKernel::Transaction* t = start("page");
        doc->setSize(64, 48);
        root->createDefaultLayers(false, false);
        part = epIllustration::RootLayerGroup::create(doc.get(), 6);
        if (part.isNull())
            return;
        part->setIsComponent(true);
        doc->setDefaultGroup(root->getId());
        shown = root->createComponentLayer(part.get(), -1);
        end(t);
        layer = epIllustration::ComponentLayer::getComponentLayer(shown);
        ilSmartImage* pixels = ilSmartImage::As_ilSmartImage(part->getOutputImage()->getWQMImage(false).get());
        if (!layer || !pixels) {
            layer = nullptr;
            return;
        }
        for (int y = 2; y < 12; ++y)
            for (int x = 4; x < 20; ++x)
                pixels->SetPixelExp(x, y, 0xFF102030u);
        t = start("place");
        layer->translate(5, 3);
        end(t);
    }
};

}  // namespace warptest

// A placed component layer already has a warp: the tool takes over its
// engine, builds its corners from the engine's sides, keeps the operator
// (not transient) and leaves it with the layer when it ends.
TEST(WarpComponent, TheToolTakesOverAPlacedComponentsWarpAndLeavesItWithTheLayer)
{
    warptest::PlacedPart p;
    ASSERT_NE(p.layer, nullptr);
    epKernel::Instance* shown = p.shown;
    auto* layer = p.layer;
    epIllustration::TransformWarpOperator* op = epIllustration::transformWarpOperatorOf(layer);
    ASSERT_NE(op, nullptr);
    epIllustration::WarpEngine* engine = op->getWarpEngine();
    ASSERT_NE(engine, nullptr);
    kr::vector<Point2> side0, side2;
    ASSERT_TRUE(epIllustration::warpEngineSplinePoints(engine, 0, side0));
    ASSERT_TRUE(epIllustration::warpEngineSplinePoints(engine, 2, side2));
    p.select({shown});

    kr::Reference<TransformWarpContext> tool = TransformWarpContext::create(nullptr);
    tool->initialize(p.view.get(), p.root, true);
    EXPECT_EQ(tool->getWarpEngine(), engine);
    ASSERT_TRUE(tool->start(p.view.get()));
    EXPECT_EQ(epIllustration::transformWarpOperatorOf(layer), op);
    EXPECT_FALSE(op->isTransient());
    // Corner 3 and 0 from side 0, 1 and 2 from side 2.
    warptest::expectPoint(tool->getCornerPoint2(TransformWarpContext::eCorner3), side0.front()[0], side0.front()[1]);
    warptest::expectPoint(tool->getCornerPoint2(TransformWarpContext::eCorner0), side0.back()[0], side0.back()[1]);
    warptest::expectPoint(tool->getCornerPoint2(TransformWarpContext::eCorner1), side2.front()[0], side2.front()[1]);
    warptest::expectPoint(tool->getCornerPoint2(TransformWarpContext::eCorner2), side2.back()[0], side2.back()[1]);
    tool->end(false, true, false);
    // The layer keeps its warp and the warp its engine.
    EXPECT_EQ(epIllustration::transformWarpOperatorOf(layer), op);
    EXPECT_EQ(op->getWarpEngine(), engine);
}

// A move through the tool on a placed component: after the layer's
// evaluation its warp draws the component moved on from the placement.
TEST(WarpComponent, AMoveThroughTheToolMovesThePlacedComponentsPixels)
{
    // The page's evaluation solves the tool's sides with the curve solvers.
    filltest::fillTypes();
    ASSERT_TRUE(filltest::curveSolvers());
    warptest::PlacedPart p;
    ASSERT_NE(p.layer, nullptr);
    epKernel::Instance* shown = p.shown;
    auto* layer = p.layer;
    epIllustration::TransformWarpOperator* op = epIllustration::transformWarpOperatorOf(layer);
    ASSERT_NE(op, nullptr);
    p.select({shown});
    kr::Reference<TransformWarpContext> tool = TransformWarpContext::create(nullptr);
    tool->initialize(p.view.get(), p.root, true);
    ASSERT_TRUE(tool->start(p.view.get()));
    tool->getTransformContext()->translate(Vector2(7, 0));
    layer->evaluate(layer->getEvaluationContext(nullptr, nullptr));
    ilTile bound(0, 0, 0, 0, 0, 1);
    ASSERT_TRUE(epIllustration::warpOperatorBoundTile(op, bound));
    EXPECT_EQ(bound.x, 4 + 5 + 7);
    EXPECT_EQ(bound.y, 2 + 3);
    epIllustration::Image* out = epIllustration::warpOperatorOutputImage(op);
    ASSERT_NE(out, nullptr);
    const ilTileManager all(ilTile(0, 0, 0, 64, 48, 1));
    layer->getRasterizedImg()->addDamageTile(all, all);
    layer->evaluate(layer->getEvaluationContext(nullptr, nullptr));
    ilSmartImage* moved = ilSmartImage::As_ilSmartImage(out->getWQMImage(false).get());
    ASSERT_NE(moved, nullptr);
    int wrong = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool inside = x >= 16 && x < 32 && y >= 5 && y < 15;
            wrong += moved->GetPixel(x, y) != (inside ? 0xFF102030u : 0u);
        }
    EXPECT_EQ(wrong, 0);
    tool->end(false, true, false);
}
