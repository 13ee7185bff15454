// The restroke tool: pen points smoothed and spaced 2 apart without
// repeats, a blend into the curve after each point or only at the stroke's
// end, nothing blended without a curve, and the blend as one step.
#include <gtest/gtest.h>

#include <cmath>

#include "AddIns/Illustration/CurveTools/KCurveILStrokeContext.h"
#include "AddIns/Illustration/CurveTools/KCurveVectorRestrokeContext.h"
#include "AddIns/Illustration/CurveTools/tests/CurveToolsTestUtil.h"
#include "StrokeFitting/CurveAdapters.h"
#include "StrokeFitting/SketchInterfaces.h"

using epIllustration::KCurveILStrokeContext;
using epIllustration::KCurveVectorRestrokeContext;
using cttest::Point2;

namespace {

// The view's projection as a host view installs it: the layer plane seen
// from the front, screen and layer units alike.
struct FrontView {
    FrontView()
    {
        TolvaneCM::ContextManager::instance().setViewProjector(
            kr::Reference<TolvaneCM::IViewProjector>(new TolvaneCM::ViewProjector()));
    }
    ~FrontView() { TolvaneCM::ContextManager::FreeInstance(); }
};

struct RestrokePage : cttest::VectorPage {
    FrontView front;
    epCommonModel::KCurveOperator* op = nullptr;
    kr::Reference<KCurveVectorRestrokeContext> tool;
    explicit RestrokePage(bool withCurve = true)
    {
        if (withCurve) {
            kr::Reference<KCurveILStrokeContext> pen = KCurveILStrokeContext::create(nullptr, layer);
            EXPECT_TRUE(pen->start(view.get()));
            cttest::penStroke(*pen, 100, [](double t) { return Point2(50 + 200 * t, 100); });
            op = pen->getOperator();
            pen->end(false, false, false);
        }
        tool = KCurveVectorRestrokeContext::create(nullptr, layer);
        EXPECT_TRUE(tool->start(view.get()));
        tool->setOperator(op);
    }
    ~RestrokePage()
    {
        if (tool->isActive())
            tool->end(false, false, false);
    }
    kr::vector<Point2> tess() const
    {
        kr::vector<Point2> v;
        op->getTess()->getVertices(v);
        return v;
    }
    // An over-stroke 8 above the middle of the curve that doubles back on
    // itself; the blends made while it was drawn.
    int overStroke()
    {
        tool->startStroke();
        int blends = 0;
        for (int i = 0; i <= 120; ++i) {
            const double x = i <= 60 ? 100 + 2 * i : 220 - 2 * (i - 60);
            blends += tool->addStrokePoint(Point2(x, i <= 60 ? 108 : 104), 1, 0, i == 120) ? 1 : 0;
        }
        tool->endStroke();
        return blends;
    }
};

}  // namespace

TEST(RestrokeTool, PointsAreSpacedTwoApartWithoutRepeats)
{
    RestrokePage p(false);
    EXPECT_EQ(KCurveVectorRestrokeContext::getAsKCurveVectorRestrokeContext(p.tool.get()), p.tool.get());
    EXPECT_EQ(std::u16string(p.tool->getOperationName().asWChar()), u"KCurve Restroke");
    p.tool->startStroke();
    p.tool->addStrokePoint(Point2(10, 10), 1, 0, false);
    p.tool->addStrokePoint(Point2(10.5, 10), 1, 0, false);
    const int early = p.tool->getStrokePoints().size();
    for (int i = 0; i < 5; ++i)
        p.tool->addStrokePoint(Point2(10.5, 10), 1, 0, false);
    for (int i = 1; i <= 40; ++i)
        p.tool->addStrokePoint(Point2(10 + 1.5 * i, 10), 1, 0, false);
    const kr::vector<Point2>& pts = p.tool->getStrokePoints();
    ASSERT_GT(pts.size(), 10);
    EXPECT_LE(early, 1);
    for (int i = 1; i < pts.size(); ++i) {
        const double gap = std::hypot(pts[i][0] - pts[i - 1][0], pts[i][1] - pts[i - 1][1]);
        EXPECT_GT(gap, 0.001) << i;
        EXPECT_LE(gap, 2.0 + 1e-4) << i;
    }
    // Without a curve nothing blends.
    p.tool->endStroke();
    EXPECT_EQ(p.operators().size(), 0);
}

TEST(RestrokeTool, WithDoubleBackOffTheCurveChangesOnlyAtTheEnd)
{
    RestrokePage p;
    ASSERT_NE(p.op, nullptr);
    p.tool->setDoubleBack(false);
    const kr::vector<Point2> before = p.tess();
    p.tool->startStroke();
    bool any = false;
    for (int i = 0; i <= 60; ++i)
        any = p.tool->addStrokePoint(Point2(100 + 2 * i, 108), 1, 0, i == 60) || any;
    EXPECT_FALSE(any);
    EXPECT_EQ(p.tess(), before);
    p.tool->endStroke();
    const kr::vector<Point2> after = p.tess();
    ASSERT_NE(after, before);
    // The blend pulls the middle of the curve towards the new stroke.
    double highest = 0;
    for (const Point2& q : after)
        highest = std::max(highest, q[1]);
    EXPECT_GT(highest, 101.0);
    EXPECT_LE(highest, 108.5);
}

TEST(RestrokeTool, DoubleBackBlendsAlongTheStrokeAndEachApplyIsOneStep)
{
    RestrokePage p;
    ASSERT_NE(p.op, nullptr);
    const std::string before = p.digest();
    EXPECT_GT(p.overStroke(), 0);
    const std::string after = p.digest();
    EXPECT_NE(after, before);
    EXPECT_EQ(p.tool->apply(krString::intern_dynamic(u"Restroke")), 1);
    p.tool->end(false, false, false);
    ASSERT_TRUE(p.undo());
    EXPECT_EQ(p.digest(), before);
    ASSERT_TRUE(p.redo());
    EXPECT_EQ(p.digest(), after);
}
