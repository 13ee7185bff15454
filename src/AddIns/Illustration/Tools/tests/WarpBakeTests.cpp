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
