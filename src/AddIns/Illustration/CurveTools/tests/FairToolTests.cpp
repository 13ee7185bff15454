// The fair tool: the faired run's point count from the chord and the old
// spacing, a run pulled through the grip, the end point below the start,
// an unset start, and cancelling back to the curve.
#include <gtest/gtest.h>

#include "AddIns/Illustration/CurveTools/KCurveFairContext.h"
#include "AddIns/Illustration/CurveTools/KCurveILStrokeContext.h"
#include "AddIns/Illustration/CurveTools/tests/CurveToolsTestUtil.h"

using cttest::Point2;
using epCommonModel::KCurveOperator;
using epIllustration::KCurveFairContext;

namespace {

// A straight curve of 60 vertices one unit apart, the fair tool started on it.
struct FairPage : cttest::VectorPage {
    KCurveOperator* op = nullptr;
    kr::Reference<KCurveFairContext> tool;
    FairPage()
    {
        op = cttest::unitLine(*this);
    }
    void begin()
    {
        tool = KCurveFairContext::create(nullptr, layer);
        ASSERT_TRUE(tool->start(view.get()));
        tool->setOperator(op);
    }
    ~FairPage()
    {
        if (!tool.isNull() && tool->isActive())
            tool->end(false, false, false);
    }
};

}  // namespace

// Neighbours of spacing 1 on both sides of a straight stretch of 19 unit
// segments: round(sqrt(19 x 19)) - 1 = 18 inner points, 20 in all; without
// neighbours the stretch keeps its count.
TEST(FairTool, TheRunsPointCountFollowsTheChordAndTheOldSpacing)
{
    FairPage p;
    p.begin();
    const kr::vector<Point2>& line = p.tool->getPolyline();
    ASSERT_EQ(line.size(), 60u);
    EXPECT_NEAR((line[11] - line[10]).length(), 1.0, 1e-3);
    p.tool->setStartPoint(10);
    p.tool->setEndPoint(30);
    p.tool->compute(false, krLinear::Point(0, 0, 0));
    const kr::vector<Point2>& run = p.tool->getPreview();
    ASSERT_EQ(run.size(), 20u);
    EXPECT_TRUE(krLinear::equivalent(run.front(), line[10], 1e-6));
    EXPECT_TRUE(krLinear::equivalent(run.back(), line[29], 1e-6));
    for (const Point2& q : run)
        EXPECT_NEAR(q[1], 50.0, 1e-3);

    p.tool->setStartPoint(0);
    p.tool->setEndPoint(60);
    p.tool->compute(false, krLinear::Point(0, 0, 0));
    EXPECT_EQ(p.tool->getPreview().size(), 60u);
}

// A moved grip in the middle pulls the run through it.
TEST(FairTool, AMovedGripPullsTheRunThroughIt)
{
    FairPage p;
    p.begin();
    p.tool->setStartPoint(10);
    p.tool->setEndPoint(31);
    const krLinear::Point grip(40, 58, 0);
    p.tool->setGripPosition(grip);
    p.tool->compute(true, grip);
    double nearest = 1e9, highest = 0;
    for (const Point2& q : p.tool->getPreview()) {
        nearest = std::min(nearest, (q - Point2(40, 58)).length());
        highest = std::max(highest, q[1]);
    }
    EXPECT_LT(nearest, 1e-6) << "the grip is a point of the run";
    EXPECT_NEAR(highest, 58.0, 0.5);
    // Pushed into the curve, undone with the step.
    const std::string before = p.digest();
    p.tool->updateCurve();
    EXPECT_NE(p.digest(), before);
    ASSERT_TRUE(p.tool->cancelChange());
    EXPECT_EQ(p.digest(), before);
    ASSERT_EQ(p.tool->getPreview().size(), 21u);
    EXPECT_TRUE(krLinear::equivalent(p.tool->getPreview()[5], p.tool->getPolyline()[15], 1e-9));
}

// An end below the start swaps the two and says so; the start's own index
// is refused; an unset start makes no run.
struct EndListener : krRTB::SignalClient {
    int swaps = 0, plain = 0;
    void ended(bool swapped) { ++(swapped ? swaps : plain); }
};

TEST(FairTool, EndPointsSwapAndAnUnsetStartMakesNoRun)
{
    FairPage p;
    p.begin();
    EndListener listener;
    p.tool->endPointChangedSignal.connect(&listener, &EndListener::ended);
    p.tool->setEndPoint(20);
    EXPECT_EQ(listener.plain, 1);
    p.tool->compute(false, krLinear::Point(0, 0, 0));
    EXPECT_TRUE(p.tool->getPreview().empty()) << "the start is unset";
    p.tool->setStartPoint(30);
    EXPECT_FALSE(p.tool->setEndPoint(30));
    EXPECT_TRUE(p.tool->setEndPoint(12));
    EXPECT_EQ(listener.swaps, 1);
    EXPECT_EQ(p.tool->getStartPoint(), 12);
    EXPECT_EQ(p.tool->getEndPoint(), 30);
}
