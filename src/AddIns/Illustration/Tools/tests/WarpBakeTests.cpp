// A warp of a vector layer run through the tool: the layer's warp operator
// keeps warped copies of its curves while the tool runs.
#include <gtest/gtest.h>

#include "AddIns/Illustration/GraphOperators/TransformWarpOperator.h"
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
