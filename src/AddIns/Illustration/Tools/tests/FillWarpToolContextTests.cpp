// The fill-warp tool on a paint layer: its entities and roles, the quad
// rebuilt from the gradient's ends, the anchor, drags of the whole quad and
// of a gradient end (one begun on its pivot included), the bias, applying,
// interaction quality, the output mask test, and the end that bakes or,
// aborted, leaves the layer's pixels alone.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Contexts/ConstrainedCurveContext.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/DesignCapture/Graph/DCGroup.h"
#include "AddIns/DesignCapture/Graph/DCRole.h"
#include "AddIns/Illustration/DocumentModel/MaskImage.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/Tools/FillToolContext.h"
#include "AddIns/Illustration/Tools/FillWarpToolContext.h"
#include "Base/Utility/Intern.h"
#include "FillToolsTestUtil.h"
#include "ToolsTestUtil.h"

using epIllustration::FillInfo;
using epIllustration::FillWarpToolContext;
using krLinear::Point2;

namespace fillwarptest {

struct Types {
    Types() { filltest::fillTypes(); }
};

// A 64 by 40 white page split by a black wall at x 30..31, and a fill-warp
// tool on its layer.
struct FillWarpPage : Types, tooltest::Page {
    epKernel::Instance* layer = nullptr;
    kr::Reference<FillWarpToolContext> tool = FillWarpToolContext::create(nullptr);
    int anchors = 0;
    explicit FillWarpPage(int mode = FillInfo::eFillLinear, bool begin = true)
    {
        epKernel::Transaction* t = start("size");
        doc->setSize(64, 40);
        end(t);
        layer = paint(root);
        fill(layer, 64, 40, nullptr, 0xFFFFFFFFu);
        t = start("wall");
        for (int y = 0; y < 40; ++y)
            for (int x = 30; x < 32; ++x)
                pixelsOf(layer)->SetPixelExp(x, y, 0xFF000000u);
        end(t);
        tool->initialize(item(layer));
        tool->getFillContext()->setFloodFillType(FillInfo::EGradientMode(mode));
        tool->getFillContext()->anchorModifiedSignal.connect(this, &FillWarpPage::onAnchor);
        if (begin) {
            EXPECT_TRUE(tool->start(view.get()));
        }
    }
    ~FillWarpPage()
    {
        tool->getFillContext()->anchorModifiedSignal.disconnect(this);
        if (tool->isActive())
            tool->end(true, true, false);
    }
    void onAnchor() { ++anchors; }
    Point2 corner(int i) const
    {
        const krLinear::Point& p = tool->getCorner(i)->evalPoint();
        return Point2(p[0], p[1]);
    }
    uint32_t pixel(int x, int y) { return pixelsOf(layer)->GetPixel(x, y); }
    // Renders the fill over the whole page, as an evaluation after an edit.
    void render()
    {
        const ilTileManager page(ilTile(0, 0, 0, 64, 40, 1));
        tool->getFilledImage()->addDamageTile(page, page);
        tool->getOperator()->evaluate(nullptr);
    }
    epKernel::Entity* input(const char* role) const
    {
        return tool->getOperator()->getInputEntity(epDC::Role(krString::intern(role), 0, true));
    }
    epKernel::Entity* output(const char* role) const
    {
        return tool->getOperator()->getOutputEntity(epDC::Role(krString::intern(role), 0, true));
    }
    void gradient(Point2 s, Point2 e)
    {
        tool->getFillContext()->setStartPoint(s);
        tool->getFillContext()->setEndPoint(e);
        tool->resetCornersBasedOnStartEndPoints();
    }
};

void expectNear(const Point2& got, const Point2& want, double tol = 1e-9)
{
    EXPECT_NEAR(got[0], want[0], tol) << "y " << got[1];
    EXPECT_NEAR(got[1], want[1], tol) << "x " << got[0];
}

std::string nameOf(epKernel::Entity* e)
{
    return e ? krString::IString(e->getName()).asUTF8() : std::string();
}

}  // namespace fillwarptest

using fillwarptest::FillWarpPage;

TEST(FillWarpStart, StartMakesTheEntitiesAndWiresTheOperatorsRoles)
{
    FillWarpPage w;
    ASSERT_TRUE(w.tool->hasSetupFillEntites());
    ASSERT_NE(w.tool->getOperator(), nullptr);
    EXPECT_FALSE(w.tool->isEnabled());
    EXPECT_EQ(w.input("sRoleFillWarp_InputFillInfo"), w.tool->getFillContext()->getFillInfo());
    EXPECT_NE(w.tool->getFillContext()->getFillInfo(), nullptr);
    EXPECT_EQ(w.input("RoleInputImage"), w.tool->getFilledImage());
    EXPECT_EQ(w.output("RoleOutputImage"), w.tool->getOutputFilledImage());
    EXPECT_EQ(w.output("sRoleFillWarp_OutputMask"), w.tool->getOutputMask());
    EXPECT_EQ(fillwarptest::nameOf(w.tool->getOutputFilledImage()), "FillWarpOpOutputImg");
    EXPECT_EQ(fillwarptest::nameOf(w.tool->getOutputMask()), "FillWarpOpOutputMask");
    // A linear gradient has a centre line and the four straight edges; the
    // result curves of the boundary tools feed the warp.
    EXPECT_EQ(w.output("sRoleFillWarp_OutputCenterLine"), w.tool->getCenterLineEntity().get());
    const char* originals[4] = {"sRoleFillWarp_InputOriginalLeftCurve", "sRoleFillWarp_InputOriginalLowerCurve",
                                "sRoleFillWarp_InputOriginalRightCurve", "sRoleFillWarp_InputOriginalUpperCurve"};
    const char* results[4] = {"sRoleFillWarp_InputLeftCurve", "sRoleFillWarp_InputLowerCurve",
                              "sRoleFillWarp_InputRightCurve", "sRoleFillWarp_InputUpperCurve"};
    const int from[4] = {3, 0, 1, 2}, to[4] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(w.input(originals[i]), w.tool->getOriginalCurve(i));
        EXPECT_EQ(w.input(results[i]), w.tool->getResultCurve(i));
        epCommonModel::ConstrainedCurveContext* side = w.tool->getBoundaryContext(i);
        ASSERT_EQ(side->getNumPoints(), 2);
        EXPECT_EQ(side->getPoints()[0].get(), w.tool->getCorner(from[i]));
        EXPECT_EQ(side->getPoints()[1].get(), w.tool->getCorner(to[i]));
    }
    EXPECT_EQ(w.tool->getBoundaryContext(4), nullptr);
    EXPECT_EQ(w.tool->getCorner(-1), nullptr);
    kr::vector<epCommonModel::Geometry*> all;
    EXPECT_EQ(w.tool->getAllGeometries(all), 4);
    // Ending without keeping takes the entities out of the layer.
    const epKernel::EntityKey key = w.tool->getOperator()->getKey();
    w.tool->end(false, true, false);
    EXPECT_FALSE(w.tool->hasSetupFillEntites());
    EXPECT_EQ(w.tool->getOperator(), nullptr);
    EXPECT_EQ(tooltest::Page::item(w.layer)->getEntity(key), nullptr);
}

TEST(FillWarpStart, ApplyingBeforeTheEntitiesExistCommitsNothing)
{
    FillWarpPage w(FillInfo::eFillLinear, false);
    EXPECT_EQ(w.tool->doApply(epKernel::OperationContext::eApplyFromApply), 0);
    EXPECT_EQ(w.tool->getAppledTimes(), 0);
    ASSERT_TRUE(w.tool->start(w.view.get()));
    EXPECT_EQ(w.tool->apply(krString::intern_dynamic(u"step")), 1);
    EXPECT_EQ(w.tool->getAppledTimes(), 1);
    EXPECT_TRUE(w.tool->isFilling());
}

TEST(FillWarpQuality, ADragRunsFastAndItsEndGoesBackToFullQuality)
{
    FillWarpPage w;
    EXPECT_EQ(w.tool->getResampleQuality(), 1);
    w.tool->setInteractionMode(true);
    EXPECT_EQ(w.tool->getResampleQuality(), 0);
    w.tool->setInteractionMode(false);
    EXPECT_EQ(w.tool->getResampleQuality(), 1);
}

TEST(FillWarpHandles, TheQuadFollowsTheGradientsEnds)
{
    struct Row {
        const char* name;
        int mode;
        Point2 s, e;
        Point2 corners[4];
        Point2 lineEnd;
    };
    const Row rows[] = {
        // Closer than 25: a 25 by 25 quad from the start towards the end.
        {"short linear", FillInfo::eFillLinear, {10, 10}, {20, 10}, {{10, -2.5}, {35, -2.5}, {35, 22.5}, {10, 22.5}}, {35, 10}},
        // Closer than 15: a radial square of side 30 round the start.
        {"short radial", FillInfo::eFillRadial, {50, 50}, {55, 50}, {{35, 35}, {65, 35}, {65, 65}, {35, 65}}, {65, 50}},
        {"up", FillInfo::eFillLinear, {0, 0}, {0, 40}, {{20, 0}, {20, 40}, {-20, 40}, {-20, 0}}, {0, 40}},
        {"down", FillInfo::eFillLinear, {0, 0}, {0, -40}, {{-20, 0}, {-20, -40}, {20, -40}, {20, 0}}, {0, -40}},
        {"texture diagonal", FillInfo::eFillTexture, {0, 0}, {30, 40}, {{20, -15}, {50, 25}, {10, 55}, {-20, 15}}, {30, 40}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FillWarpPage w(r.mode);
        w.gradient(r.s, r.e);
        for (int k = 0; k < 4; ++k)
            fillwarptest::expectNear(w.corner(k), r.corners[k], 1e-9);
        const krNUX::nuxCompactSpline* line = w.tool->getCenterLine();
        ASSERT_NE(line, nullptr);
        double lo = 0, hi = 0, a[3] = {0, 0, 0}, b[3] = {0, 0, 0};
        line->getDomain(lo, hi);
        line->eval(lo, a);
        line->eval(hi, b);
        fillwarptest::expectNear(Point2(a[0], a[1]), r.s, 1e-9);
        fillwarptest::expectNear(Point2(b[0], b[1]), r.lineEnd, 1e-9);
        // The lower edge runs from corner 0 to corner 1.
        const krNUX::nuxCompactSpline& lower = w.tool->getOriginalCurve(1)->getSpline();
        lower.getDomain(lo, hi);
        lower.eval(lo, a);
        lower.eval(hi, b);
        fillwarptest::expectNear(Point2(a[0], a[1]), r.corners[0], 1e-9);
        fillwarptest::expectNear(Point2(b[0], b[1]), r.corners[1], 1e-9);
    }
}

TEST(FillWarpHandles, CoincidingEndsOrASolidFillLeaveTheQuadAlone)
{
    for (const int mode : {int(FillInfo::eFillLinear), int(FillInfo::eFillSolid)}) {
        SCOPED_TRACE(mode);
        FillWarpPage w(mode);
        w.gradient(Point2(0, 0), Point2(30, 0));
        const Point2 before[4] = {w.corner(0), w.corner(1), w.corner(2), w.corner(3)};
        w.gradient(Point2(7, 7), Point2(7, 7));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(w.corner(k), before[k]);
    }
}

TEST(FillWarpHandles, TheBiasStaysInTheUnitSquare)
{
    FillWarpPage w;
    struct Row {
        Point2 in, want;
    };
    for (const Row& r : {Row{{1.5, -0.2}, {1, 0}}, Row{{0.25, 0.75}, {0.25, 0.75}}, Row{{-3, 9}, {0, 1}}}) {
        w.tool->setBias(r.in);
        EXPECT_EQ(w.tool->getBias(), r.want);
    }
    // Nothing was rendered, so the operator cannot map canvas points.
    EXPECT_EQ(w.tool->getBiasXY(), Point2(0, 0));
}

TEST(FillWarpHandles, TheAnchorIsMadeOnceAndAnUnchangedPositionDoesNothing)
{
    FillWarpPage w(FillInfo::eFillSolid);
    EXPECT_EQ(w.tool->getAnchorPoint(), nullptr);
    w.tool->setAnchorPoint(Point2(10, 10), true);
    ASSERT_NE(w.tool->getAnchorPoint(), nullptr);
    EXPECT_EQ(w.input("sRoleFillWarp_AnchorPoint"), w.tool->getAnchorPoint());
    EXPECT_FALSE(w.tool->getAnchorPoint()->isVisible());
    EXPECT_EQ(w.anchors, 1);
    epCommonModel::Point3d* anchor = w.tool->getAnchorPoint();
    w.tool->setAnchorPoint(Point2(10, 10), true);
    EXPECT_EQ(w.anchors, 1);
    EXPECT_EQ(w.tool->getAnchorPoint(), anchor);
    w.tool->setAnchorPoint(Point2(12, 10), false);
    EXPECT_EQ(w.anchors, 1);
    EXPECT_EQ(w.tool->getAnchorPoint()->evalPoint()[0], 12.0);
}

TEST(FillWarpHandles, DraggingMovesTurnsAndStretchesEveryCorner)
{
    FillWarpPage w;
    w.gradient(Point2(0, 0), Point2(40, 0));
    // The end, dragged from (40, 0) to a point twice as far from the start
    // at a right angle: the quad turns by 90 degrees about the start and
    // doubles.
    w.tool->beginMoveEndPoint(Point2(40, 0));
    fillwarptest::expectNear(w.tool->getPivotPoint(), Point2(0, 0));
    EXPECT_FALSE(w.tool->isValidStartEndPos(Point2(0.5, 0)));
    EXPECT_FALSE(w.tool->isValidStartEndPos(Point2(1, 0)));
    EXPECT_TRUE(w.tool->isValidStartEndPos(Point2(1.01, 0)));
    w.tool->moveStartEndPoint(Point2(0, 80));
    w.tool->endMoveEndPoint();
    EXPECT_EQ(w.tool->getPivotPoint(), Point2(0, 0));
    fillwarptest::expectNear(w.corner(0), Point2(40, 0), 1e-9);
    fillwarptest::expectNear(w.corner(2), Point2(-40, 80), 1e-9);
    // The start is dragged about the end of the centre line.
    w.tool->beginMoveStartPoint(Point2(0, 0));
    fillwarptest::expectNear(w.tool->getPivotPoint(), Point2(40, 0));
    w.tool->endMoveStartPoint();
    // The whole quad.
    w.tool->beginMove(Point2(5, 5));
    w.tool->move(Point2(8, 9));
    w.tool->endMove();
    fillwarptest::expectNear(w.corner(0), Point2(43, 4), 1e-9);
    fillwarptest::expectNear(w.corner(2), Point2(-37, 84), 1e-9);
}

// A drag that begins on the pivot has no distance to scale by: it must not
// write NaN corners.
TEST(FillWarpHandles, ADragBegunOnThePivotIsIgnored)
{
    FillWarpPage w;
    w.gradient(Point2(0, 0), Point2(40, 0));
    const Point2 before = w.corner(1);
    for (const Point2 begin : {Point2(0, 0), Point2(0.5, 0.5), Point2(1, 0)}) {
        w.tool->beginMoveEndPoint(begin);
        w.tool->moveStartEndPoint(Point2(10, 30));
        w.tool->endMoveEndPoint();
        EXPECT_EQ(w.corner(1), before);
    }
}

TEST(FillWarpHandles, ASolidFillsEndDragMovesItsAnchorAndStart)
{
    FillWarpPage w(FillInfo::eFillSolid);
    w.tool->moveStartEndPoint(Point2(12, 7));
    ASSERT_NE(w.tool->getAnchorPoint(), nullptr);
    EXPECT_EQ(w.tool->getAnchorPoint()->evalPoint()[1], 7.0);
    EXPECT_EQ(w.tool->getFillContext()->getStartPoint(), Point2(12, 7));
    EXPECT_EQ(w.anchors, 1);
}

TEST(FillWarpEnd, ASolidFillBakesIntoItsRegionAndAnAbortedOneLeavesThePixels)
{
    for (const bool aborted : {false, true}) {
        SCOPED_TRACE(aborted);
        FillWarpPage w(FillInfo::eFillSolid);
        epIllustration::FillToolContext* fill = w.tool->getFillContext();
        fill->resetColorSequence();
        fill->changeColor(0, PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
        w.tool->setAnchorPoint(Point2(10, 10), false);
        w.tool->setEnable(true);
        ASSERT_TRUE(w.tool->isEnabled());
        w.render();
        ASSERT_EQ(w.tool->apply(krString::intern_dynamic(u"fill")), 1);
        // The output mask marks the flooded side.
        const ilTile b = w.tool->getFillBound();
        ASSERT_GT(b.nx, 0);
        EXPECT_TRUE(w.tool->isInFillRegion(Point2(10, 10)));
        EXPECT_FALSE(w.tool->isInFillRegion(Point2(50, 10)));
        w.tool->end(aborted, true, false);
        EXPECT_EQ(w.pixel(10, 10), aborted ? 0xFFFFFFFFu : 0xFF0000FFu);
        EXPECT_EQ(w.pixel(50, 10), 0xFFFFFFFFu);
        // The flood stops at the wall; its far column keeps its pixels.
        EXPECT_EQ(w.pixel(31, 10), 0xFF000000u);
    }
}

TEST(FillWarpRegion, AMaskValueOf249IsInsideAnd250Outside)
{
    FillWarpPage w(FillInfo::eFillSolid);
    w.tool->setAnchorPoint(Point2(10, 10), false);
    w.tool->setEnable(true);
    w.render();
    kr::TempReference<ilWQMImage> raster = w.tool->getOutputMask()->getWQMImage(false);
    ilSmartImage* mask = ilSmartImage::As_ilSmartImage(raster.get());
    ASSERT_NE(mask, nullptr);
    mask->SetPixelExp(5, 5, 249);
    mask->SetPixelExp(6, 5, 250);
    EXPECT_TRUE(w.tool->isInFillRegion(Point2(5.7, 5.2)));
    EXPECT_FALSE(w.tool->isInFillRegion(Point2(6.2, 5.9)));
    // Outside the fill bound nothing is inside.
    EXPECT_FALSE(w.tool->isInFillRegion(Point2(-50, 5)));
}

TEST(FillWarpUndo, SamplingAllLayersHoldsThePageAsShownAndItsUndoEvaluatesTheLayerUnrecorded)
{
    ASSERT_TRUE(filltest::curveSolvers());
    FillWarpPage w(FillInfo::eFillSolid);
    w.tool->getFillContext()->setSampleAllLayers(true);
    ASSERT_EQ(w.tool->apply(krString::intern_dynamic(u"first")), 1);
    w.tool->sampleAll(true);
    epIllustration::Image* sampled = w.tool->getSampleAllImage();
    ASSERT_NE(sampled, nullptr);
    EXPECT_EQ(w.input("sRoleFillWarp_InputSampleAllImage"), sampled);
    // The page as shown: white either side of the black wall.
    kr::TempReference<ilWQMImage> raster = sampled->getWQMImage(false);
    ilSmartImage* pixels = ilSmartImage::As_ilSmartImage(raster.get());
    ASSERT_NE(pixels, nullptr);
    const struct {
        int x, y;
        uint32_t rgba;
    } seen[] = {{5, 5, 0xFFFFFFFFu}, {60, 35, 0xFFFFFFFFu}, {30, 0, 0xFF000000u}, {31, 39, 0xFF000000u}};
    for (const auto& p : seen)
        EXPECT_EQ(pixels->GetPixel(p.x, p.y), p.rgba) << p.x << "," << p.y;
    ASSERT_EQ(w.tool->apply(krString::intern_dynamic(u"sample")), 1);
    // Undo drops the image and leaves the layer evaluated without it; the
    // evaluation records nothing, so redo is still there.
    ASSERT_TRUE(w.tool->undo());
    EXPECT_EQ(w.tool->getSampleAllImage(), nullptr);
    EXPECT_EQ(w.input("sRoleFillWarp_InputSampleAllImage"), nullptr);
    EXPECT_FALSE(epDC::DCGroup::getAsDCGroup(w.item(w.layer))->isDirty());
    ASSERT_TRUE(w.tool->redo());
    EXPECT_EQ(w.tool->getSampleAllImage(), sampled);
    EXPECT_EQ(w.input("sRoleFillWarp_InputSampleAllImage"), sampled);
    w.tool->sampleAll(false);
    EXPECT_EQ(w.tool->getSampleAllImage(), nullptr);
}

TEST(FillWarpHandles, AShapePointJoinsTheGeometriesOnceThroughUndoAndRedo)
{
    FillWarpPage w;
    w.gradient(Point2(0, 0), Point2(40, 0));
    ASSERT_EQ(w.tool->apply(krString::intern_dynamic(u"quad")), 1);
    epCommonModel::Point3d* added = w.tool->getBoundaryContext(1)->insertPoint(1, krLinear::Point(20, -22, 0));
    ASSERT_NE(added, nullptr);
    kr::vector<epCommonModel::Geometry*> all;
    ASSERT_EQ(w.tool->getAllGeometries(all), 5);
    EXPECT_EQ(all.back(), added);
    ASSERT_EQ(w.tool->apply(krString::intern_dynamic(u"shape")), 1);
    ASSERT_TRUE(w.tool->undo());
    EXPECT_EQ(w.tool->getAllGeometries(all), 4);
    ASSERT_TRUE(w.tool->redo());
    EXPECT_EQ(w.tool->getAllGeometries(all), 5);
    // Moving the quad moves the shape point with the corners.
    w.tool->beginMove(Point2(0, 0));
    w.tool->move(Point2(1, 2));
    EXPECT_NEAR(added->evalPoint()[1], -20, 1e-9);
    // Removing them all keeps the corners and ties the sides to them again.
    w.tool->removeAllGeometries();
    EXPECT_EQ(w.tool->getAllGeometries(all), 4);
    EXPECT_EQ(w.tool->getBoundaryContext(1)->getNumPoints(), 2);
}

// A drag of the gradient's end moves its side curves only; the layer's
// evaluation after it, as a redraw runs it, must draw the gradient again.
TEST(FillWarpHandles, AnEndDragIsDrawnByTheNextEvaluationOfTheLayer)
{
    // The types' add-in start-up first: it would drop solvers registered before it.
    filltest::fillTypes();
    ASSERT_TRUE(filltest::curveSolvers());
    FillWarpPage w;
    epIllustration::FillToolContext* fill = w.tool->getFillContext();
    fill->changeColor(0, PaintColor(1.0f, 0.0f, 0.0f, 1.0f));
    fill->changeColor(1, PaintColor(0.0f, 0.0f, 1.0f, 1.0f));
    w.tool->setAnchorPoint(Point2(50, 10), false);
    w.tool->setEnable(true);
    w.gradient(Point2(34, 20), Point2(62, 20));
    auto* layer = w.tool->getLayer();
    const auto redraw = [&] { layer->evaluate(layer->getEvaluationContext(nullptr, nullptr)); };
    const auto shown = [&](int x, int y) {
        kr::TempReference<ilWQMImage> raster = w.tool->getOutputFilledImage()->getWQMImage(false);
        ilSmartImage* pixels = ilSmartImage::As_ilSmartImage(raster.get());
        return pixels ? pixels->GetPixel(x, y) : 0u;
    };
    // Red and blue of a gradient pixel; white (the layer's own) is neither.
    const auto red = [](uint32_t p) { return (p >> 8 & 0xFFu) < 60 ? int(p & 0xFFu) : -1; };
    const auto blue = [](uint32_t p) { return (p >> 8 & 0xFFu) < 60 ? int((p >> 16) & 0xFFu) : -1; };
    redraw();
    w.render();
    // Drawn from red at 34 to blue at 62: at 58 mostly blue, at 38 mostly red.
    ASSERT_GT(blue(shown(58, 20)), 150) << std::hex << shown(58, 20);
    ASSERT_GT(red(shown(38, 20)), 150) << std::hex << shown(38, 20);
    ASSERT_GT(red(shown(44, 20)), 100) << std::hex << shown(44, 20);

    // The end dragged back to 41 shrinks the quad about the start: 44 and
    // beyond turn blue.
    w.tool->beginMoveEndPoint(Point2(62, 20));
    w.tool->moveStartEndPoint(Point2(41, 20));
    w.tool->endMoveEndPoint();
    redraw();
    EXPECT_GT(blue(shown(44, 20)), 200) << std::hex << shown(44, 20);
    EXPECT_GT(blue(shown(58, 20)), 200) << std::hex << shown(58, 20);
    EXPECT_GT(red(shown(35, 20)), 150) << std::hex << shown(35, 20);
}
