// A warp of a vector layer run through the tool: the layer's warp operator
// keeps warped copies of its curves while the tool runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <typeinfo>
#include <string>

#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "VectorWarpFixture.h"

using epIllustration::TransformWarpContext;

TEST(VectorWarpBake, TheToolKeepsTheLayersWarpOperatorWithCopiesUntilItEnds)
{
    tooltest::VectorWarp w;
    ASSERT_TRUE(w.launch());
    epIllustration::TransformWarpOperator* op = w.layer->getWarpOperator();
    ASSERT_NE(op, nullptr);
    kr::vector<const epCommonModel::Polyline2d*> copies, guides;
    ASSERT_EQ(w.layer->getTransformKCurves(copies, false), 1);
    // The guide's copy is what the tool shows as a guide curve.
    w.tool->getAllVisibleGuideCurves(guides);
    ASSERT_EQ(guides.size(), 1u);
    EXPECT_EQ(guides[0], copies[0]);
    // The cage is the guide's bound grown by a pixel.
    const krLinear::Point2 c0 = w.tool->getCornerPoint2(TransformWarpContext::EWarpCorners(0));
    EXPECT_NEAR(c0[0], 9, 1e-6);
    w.tool->end(false, true, false);
    EXPECT_EQ(w.layer->getWarpOperator(), nullptr);
    EXPECT_NEAR(w.guidePoint(0)[0], 10, 1e-9);
}

TEST(VectorWarpBake, AMovedCageBakesIntoTheCurvesAsOneStepThatUndoTakesBack)
{
    tooltest::VectorWarp w;
    ASSERT_TRUE(w.launch());
    w.tool->getTransformContext()->translate(krLinear::Vector2(5, 3));
    w.evaluate();
    kr::vector<const epCommonModel::Polyline2d*> copies;
    ASSERT_EQ(w.layer->getTransformKCurves(copies, false), 1);
    krLinear::Point2 shown(0, 0);
    copies[0]->getVertex(0, shown);
    // The copy follows the cage; the source waits for the bake.
    EXPECT_NEAR(shown[0], 15, 1e-3);
    EXPECT_NEAR(shown[1], 13, 1e-3);
    EXPECT_NEAR(w.guidePoint(0)[0], 10, 1e-9);
    w.tool->apply(krString::intern_dynamic(u"Translate Image"));
    w.tool->end(false, true, false);
    EXPECT_NEAR(w.guidePoint(0)[0], 15, 1e-3);
    EXPECT_NEAR(w.guidePoint(0)[1], 13, 1e-3);
    EXPECT_NEAR(w.guidePoint(20)[0], 55, 1e-3);
    ASSERT_TRUE(w.undo());
    EXPECT_NEAR(w.guidePoint(0)[0], 10, 1e-9);
    EXPECT_NEAR(w.guidePoint(0)[1], 10, 1e-9);
}

namespace {

// The layer's members by kind: what undo must give back.
std::map<std::string, int> kindsOf(epIllustration::VectorLayer* layer)
{
    kr::vector<epKernel::Entity*> members;
    layer->getAllEntities(members);
    std::map<std::string, int> kinds;
    for (epKernel::Entity* e : members)
        ++kinds[typeid(*e).name()];
    return kinds;
}

kr::vector<krLinear::Point2> shownCopy(epIllustration::VectorLayer* layer)
{
    kr::vector<const epCommonModel::Polyline2d*> copies;
    kr::vector<krLinear::Point2> points;
    if (layer->getTransformKCurves(copies, false) == 1)
        copies[0]->getVertices(points);
    return points;
}

}  // namespace

TEST(VectorWarpBake, TranslateTurnScaleAndDistortBakeWhatWasShownAndUndoLeavesNothing)
{
    tooltest::VectorWarp w;
    const std::map<std::string, int> kinds = kindsOf(w.layer);
    ASSERT_TRUE(w.launch());
    epIllustration::TransformContext* xf = w.tool->getTransformContext();
    // Each handle's edit is one step of the tool under its own name.
    auto step = [&](const char16_t* name) {
        w.evaluate();
        w.tool->apply(krString::intern_dynamic(name));
        const epKernel::Transaction* last = w.tool->getLastTransaction();
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->getName(), krString::intern_dynamic(name));
    };
    // Translate, turn 30 degrees, double the width.
    xf->translate(krLinear::Vector2(5, 3));
    step(u"Translate Image");
    xf->setRotation(30);
    step(u"Rotate Image");
    xf->setScale(krLinear::Vector2(2, 1));
    step(u"Scale Image");
    const kr::vector<krLinear::Point2> affine = shownCopy(w.layer);
    // The corner-to-corner length of the copy: twice the 40 units long.
    ASSERT_EQ(affine.size(), 21u);
    EXPECT_NEAR(std::hypot(affine.back()[0] - affine.front()[0], affine.back()[1] - affine.front()[1]), 80, 0.05);
    EXPECT_NEAR(std::atan2(affine.back()[1] - affine.front()[1], affine.back()[0] - affine.front()[0]),
                M_PI / 6, 1e-3);
    // Distort: drag corner 2 off by (12, 6).
    w.tool->setTransformMode(1);
    epCommonModel::Point3d* corner = w.tool->getCorner(TransformWarpContext::EWarpCorners(2));
    ASSERT_NE(corner, nullptr);
    w.tool->transact(true);
    corner->setPoint(corner->evalPoint() + krLinear::Vector(12, 6, 0));
    step(u"Distort Image");
    const kr::vector<krLinear::Point2> shown = shownCopy(w.layer);
    ASSERT_EQ(shown.size(), 21u);
    double moved = 0;
    for (int i = 0; i < shown.size(); ++i)
        moved = std::max(moved, std::hypot(shown[i][0] - affine[i][0], shown[i][1] - affine[i][1]));
    EXPECT_GT(moved, 0.5);
    w.tool->end(false, true, false);
    // The bake puts into the curve what the copy showed.
    for (int i = 0; i <= 20; ++i) {
        EXPECT_NEAR(w.guidePoint(i)[0], shown[i][0], 1e-3) << i;
        EXPECT_NEAR(w.guidePoint(i)[1], shown[i][1], 1e-3) << i;
    }
    // The tool's steps and its bake end as the tool's one operation: one
    // undo gives back the page, a redo the baked curve.
    ASSERT_TRUE(w.undo());
    EXPECT_NEAR(w.guidePoint(0)[0], 10, 1e-9);
    EXPECT_NEAR(w.guidePoint(20)[0], 50, 1e-9);
    EXPECT_NEAR(w.guidePoint(20)[1], 10, 1e-9);
    // Nothing the tool made stays behind.
    EXPECT_EQ(kindsOf(w.layer), kinds);
    EXPECT_EQ(w.layer->getWarpOperator(), nullptr);
    ASSERT_TRUE(w.redo());
    EXPECT_NEAR(w.guidePoint(20)[0], shown[20][0], 1e-3);
}



// One diagonal stroke selected: its minimum-area rectangle is turned 45
// degrees. The tool's axis-aligned flag asks for the upright bound.
TEST(VectorWarpCage, TheAxisAlignedFlagGivesAnUprightCageElseTheTurnedMinimumAreaOne)
{
    struct Row {
        bool axisAligned;
        double angle;  // of the side from corner 0 to corner 3, degrees
    };
    for (const Row& r : {Row{true, 0}, Row{false, 45}}) {
        SCOPED_TRACE(r.axisAligned);
        tooltest::VectorWarp w;
        epKernel::Transaction* t = w.start("diagonal");
        kr::vector<krLinear::Point2> points;
        // A thin band along the diagonal, so its rectangle has an area.
        for (int i = 0; i <= 20; ++i)
            points.push_back(krLinear::Point2(60 + 2 * i + (i % 2), 20 + 2 * i));
        epCommonModel::KCurveOperator* diagonal =
            epIllustration::KCurveUtil::createKCurveStroke(w.layer, points, nullptr, false);
        ASSERT_NE(diagonal, nullptr);
        w.evaluate();
        w.end(t);
        kr::Reference<epKernel::SelectionItem> item(new epKernel::SelectionItem(
            epKernel::EntityOccurrence<epKernel::Entity>(w.view.get(), diagonal->getFirstNurbs()),
            kr::Reference<epKernel::SelectionSubItem>()));
        w.view->getSelectionSet()->insert(item.get());
        w.tool->setAxisAligned(r.axisAligned);
        ASSERT_TRUE(w.launch());
        krLinear::Point2 c[4];
        for (int i = 0; i < 4; ++i)
            c[i] = w.tool->getCornerPoint2(TransformWarpContext::EWarpCorners(i));
        double angle = std::atan2(c[3][1] - c[0][1], c[3][0] - c[0][0]) * 180 / M_PI;
        // A rectangle's side: the angle counts modulo a quarter turn.
        angle = std::fmod(std::fmod(angle, 90) + 90, 90);
        if (angle > 45 + 1e-6 && r.angle == 0)
            angle -= 90;
        EXPECT_NEAR(angle, r.angle, 1.0);
        // The cage holds the stroke either way.
        for (const krLinear::Point2& p : {points.front(), points.back()}) {
            double lo = 1e9, hi = -1e9;
            for (const krLinear::Point2& corner : c) {
                lo = std::min(lo, corner[0]);
                hi = std::max(hi, corner[0]);
            }
            EXPECT_GE(p[0], lo - 1e-6);
            EXPECT_LE(p[0], hi + 1e-6);
        }
    }
}
