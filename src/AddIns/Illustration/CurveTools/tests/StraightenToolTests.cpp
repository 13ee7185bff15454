// The straighten tool: the straight run's point count from the chord and
// the spacing beside the stretch, the fillet circles' boundary search, a
// grip run blended in by fillets and cancelled, the end point below the
// start, and no curve unsetting the stretch.
#include <gtest/gtest.h>

#include "AddIns/Illustration/CurveTools/KCurveILStrokeContext.h"
#include "AddIns/Illustration/CurveTools/KCurveStraightenContext.h"
#include "AddIns/Illustration/CurveTools/tests/CurveToolsTestUtil.h"

using cttest::Point2;
using epCommonModel::KCurveOperator;
using epIllustration::KCurveStraightenContext;

namespace {

// A straight curve of 60 vertices one unit apart.
struct StraightPage : cttest::VectorPage {
    KCurveOperator* op = nullptr;
    kr::Reference<KCurveStraightenContext> tool;
    StraightPage()
    {
        op = cttest::unitLine(*this);
    }
    void begin()
    {
        tool = KCurveStraightenContext::create(nullptr, layer);
        ASSERT_TRUE(tool->start(view.get()));
        tool->setOperator(op);
    }
    ~StraightPage()
    {
        if (!tool.isNull() && tool->isActive())
            tool->end(false, false, false);
    }
};

}  // namespace

// Chord 19 in unit spacing: round(19) + 1 = 20 evenly spaced points from
// the stretch's first point to its last.
TEST(StraightenTool, TheStraightRunHasOnePointPerMeanSpacingOfTheChord)
{
    StraightPage p;
    p.begin();
    const kr::vector<Point2>& line = p.tool->getPolyline();
    ASSERT_EQ(line.size(), 60u);
    p.tool->setStartPoint(10);
    p.tool->setEndPoint(29);
    EXPECT_EQ(p.tool->getEndPoint(), 30);
    p.tool->compute();
    const kr::vector<Point2>& run = p.tool->getPreview();
    ASSERT_EQ(run.size(), 20u);
    EXPECT_TRUE(krLinear::equivalent(run.front(), line[10], 1e-9));
    EXPECT_TRUE(krLinear::equivalent(run.back(), line[29], 1e-9));
    for (int i = 1; i < 20; ++i)
        EXPECT_NEAR((run[i] - run[i - 1]).length(), (line[29] - line[10]).length() / 19, 1e-4) << i;
}

TEST(StraightenTool, BoundaryIndexOfAFilletCircle)
{
    kr::vector<Point2> path;
    for (int i = 0; i < 10; ++i)
        path.push_back(Point2(i, 0));
    const struct {
        const char* name;
        Point2 centre;
        double radius;
        int want;
    } cases[] = {
        {"starts inside", Point2(0, 0), 3.5, 4},
        {"starts outside", Point2(9, 0), 3.5, 5},
        {"stays inside", Point2(4, 0), 50, -1},
        {"stays outside", Point2(4, 40), 3, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KCurveStraightenContext::boundaryIndex(path, c.centre, c.radius), c.want) << c.name;
    EXPECT_EQ(KCurveStraightenContext::boundaryIndex(kr::vector<Point2>(), Point2(0, 0), 1), -2);
}

// A moved grip bends the run; fillets blend it into the curve within the
// circles, and cancelling drops them and gives the curve back.
TEST(StraightenTool, AGripRunIsFilletedAndCancelledBackToTheCurve)
{
    StraightPage p;
    p.begin();
    p.tool->setBeginRadius(4.0);
    p.tool->setEndRadius(4.0);
    p.tool->setStartPoint(15);
    p.tool->setEndPoint(44);
    p.tool->setGripPosition(krLinear::Point(50, 62, 0));
    p.tool->compute();
    EXPECT_TRUE(p.tool->isCurveChanged());
    EXPECT_GT(p.tool->getHeaderNumTrimPnts(), 0);
    EXPECT_GT(p.tool->getTailNumTrimPnts(), 0);
    EXPECT_GE(p.tool->getStartFillet().size(), 2u);
    kr::vector<Point2> whole;
    p.tool->assembleCurve(whole);
    ASSERT_GT(whole.size(), 10u);
    EXPECT_TRUE(krLinear::equivalent(whole.front(), p.tool->getPolyline().front(), 1e-9));
    EXPECT_TRUE(krLinear::equivalent(whole.back(), p.tool->getPolyline().back(), 1e-9));
    double gap = 0, highest = 0;
    for (int i = 1; i < static_cast<int>(whole.size()); ++i) {
        gap = std::max(gap, (whole[i] - whole[i - 1]).length());
        highest = std::max(highest, whole[i][1]);
    }
    EXPECT_LT(gap, 3.0) << "no jump where a fillet meets the curve";
    EXPECT_NEAR(highest, 62.0, 0.5);
    const std::string before = p.digest();
    p.tool->updateCurve();
    EXPECT_NE(p.digest(), before);

    ASSERT_TRUE(p.tool->cancelChange());
    EXPECT_EQ(p.tool->getHeaderNumTrimPnts(), 0);
    EXPECT_EQ(p.tool->getTailNumTrimPnts(), 0);
    p.tool->assembleCurve(whole);
    EXPECT_EQ(whole, p.tool->getPolyline());
    EXPECT_EQ(p.digest(), before);
}

// An end below the start swaps them; the start's own index is refused; no
// curve leaves no stretch.
TEST(StraightenTool, EndPointsSwapAndNoCurveUnsetsTheStretch)
{
    StraightPage p;
    p.begin();
    p.tool->setStartPoint(30);
    EXPECT_FALSE(p.tool->setEndPoint(30));
    EXPECT_TRUE(p.tool->setEndPoint(12));
    EXPECT_EQ(p.tool->getStartPoint(), 12);
    EXPECT_EQ(p.tool->getEndPoint(), 31);
    p.tool->setOperator(nullptr);
    EXPECT_FALSE(p.tool->isStartPointSet());
    EXPECT_FALSE(p.tool->isEndPointSet());
    p.tool->compute();
    EXPECT_TRUE(p.tool->getPreview().empty());
}
