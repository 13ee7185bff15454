// The KCurve tool contexts: the pin-drag protocol and its undoable
// operator, and the stroke context from pointer samples to a pinned
// operator: smoothing, resampling, the minimum length, closed strokes and
// the recogniser.
#include <gtest/gtest.h>

#include <cmath>

#include "AddIns/CommonModel/Contexts/KCurveStrokeContext.h"
#include "AddIns/CommonModel/Core/tests/KCurveTestUtil.h"
#include "AddIns/DesignCapture/Graph/DCEvaluationContext.h"
#include "StrokeFitting/ParamPolyline.h"
#include "StrokeFitting/StrokeGeometry.h"

using namespace epCommonModel;
using namespace kctest;
using krLinear::Point;
using krLinear::Point2Flt;

namespace {

// Gives the stroke context's protected steps to the tests.
class StrokeTool : public KCurveStrokeContext {
public:
    // Drives the stroke tool as a pointer would: samples go in, finishStroke settles the smoothed
    // points, and doApply resamples them and puts a KCurveOperator with pinned ends into the
    // document's group. The curve itself is valid only after the group has been evaluated. The
    // drag tests go on from an existing operator, whose pins may move while its curve fitting is
    // suspended. Since doApply answers 1 whether or not it makes anything, the tests search the
    // group for the operator.
    explicit StrokeTool(epDC::DCGroup* group) : KCurveStrokeContext(nullptr, group) { notifyContextCreated(); }
    using KCurveStrokeContext::finishStroke;
    using KCurveStrokeContext::isNewCurveInputReady;
};

kr::Reference<StrokeTool> strokeTool(KDoc& d)
{
    return kr::Reference<StrokeTool>(new StrokeTool(d.group.get()));
}

// Feeds the samples of f at t = 0 .. 1, ends the stroke as the pen lifts
// and answers the smoothed count.
template <class F>
int draw(StrokeTool& tool, int samples, F f)
{
    tool.startStroke();
    // With 20 samples t goes in steps of 1/19 and ends at exactly 1. A single sample takes t = 0,
    // which avoids a division by zero.
    for (int i = 0; i < samples; ++i)
        tool.addStrokePoint(f(samples > 1 ? static_cast<double>(i) / (samples - 1) : 0.0));
    tool.finishStroke();
    return tool.getStrokePoints().size();
}

// Samples are single precision, so a point read back may differ slightly from the double it was
// computed from.
Point2Flt along(double x, double y)
{
    return Point2Flt(static_cast<float>(x), static_cast<float>(y));
}

// Answers the first operator among the group's members, or null when there is none. The pointer is
// borrowed and must not be used after the document is gone.
KCurveOperator* made(KDoc& d)
{
    kr::vector<epKernel::Entity*> members;
    d.group->getAllMembers(members);
    for (epKernel::Entity* e : members)
        if (auto* op = dynamic_cast<KCurveOperator*>(e))
            return op;
    return nullptr;
}

}  // namespace

TEST(KCurveContext, DragNeedsAnOperatorAndMovesOnlyItsPinsBeyondTheTolerance)
{
    KDoc d;
    kr::Reference<StrokeTool> tool = strokeTool(d);
    // A point in the same group that no operator uses as a pin.
    kr::Reference<Point3d> loose = Point3d::create(Point(1, 1, 0), d.group.get(), 6);
    // Without an operator there is nothing to drag, so both calls answer false and the point stays
    // where it was.
    EXPECT_FALSE(tool->startDragPoint());
    EXPECT_FALSE(tool->setPosition(loose.get(), Point(2, 2, 0)));
    EXPECT_EQ(loose->evalPoint(), Point(1, 1, 0));

    kr::Reference<KCurveOperator> op = KCurveOperator::create(xLine(41), d.group.get(), 6);
    tool->setOperator(op.get());
    // Pins are looked up by vertex index, and 40 is the last of the 41 vertices.
    Point3d* end = pinsOf(*op).find(40)->second;
    {
        cmtest::ModLog log(end);
        EXPECT_TRUE(tool->startDragPoint());
        EXPECT_TRUE(op->isRasterizationSuspended());
        // About 0.00007 away from the pin, which is below the tolerance: the call still answers
        // true, but the point is not touched and reports nothing.
        EXPECT_TRUE(tool->setPosition(end, Point(40.00005, 0.00005, 0)));
        EXPECT_TRUE(log.kinds.empty());
        // The answer is true for a point that is no pin too, so true does not mean that anything
        // moved.
        EXPECT_TRUE(tool->setPosition(loose.get(), Point(5, 5, 0)));
        EXPECT_EQ(loose->evalPoint(), Point(1, 1, 0));
        EXPECT_TRUE(tool->setPosition(end, Point(40, 6, 0)));
        EXPECT_EQ(log.count(epKernel::Entity::eValue), 1);
    }
    // While the drag lasts the polyline follows and the curve waits.
    ASSERT_GE(d.evaluate(), 0);
    // Evaluation during the drag updates the vertices but leaves the curve invalid, so code that
    // reads the curve has to check isValid first.
    EXPECT_NEAR(vertices(*op)[40][1], 6.0, 1e-9);
    EXPECT_FALSE(op->getFirstNurbs()->isValid());
    // Ending the drag only lifts the suspension. The curve becomes valid with the evaluation that
    // follows.
    tool->endDrag();
    EXPECT_FALSE(op->isRasterizationSuspended());
    ASSERT_GE(d.evaluate(), 0);
    ASSERT_TRUE(op->getFirstNurbs()->isValid());
    const kr::vector<Point2> bent = vertices(*op);
    // The curve need not pass through the vertices; it has to stay within the fit tolerance of the
    // bent polyline. The small addend allows for rounding.
    EXPECT_LE(farthest(*op->getFirstNurbs(), bent), KCurveFit::getFitTolerance(bent) + 1e-9);
}

TEST(KCurveContext, SettingAnotherOperatorIsUndoneAndTheSameOneRecordsNothing)
{
    KDoc d;
    kr::Reference<StrokeTool> tool = strokeTool(d);
    kr::Reference<KCurveOperator> a = KCurveOperator::create(xLine(8), d.group.get(), 6);
    kr::Reference<KCurveOperator> b = KCurveOperator::create(xLine(9), d.group.get(), 6);
    // The first operator gets a transaction of its own, so undoing the second one leads back to a
    // and not to an empty context.
    epKernel::Transaction* t = d.start();
    tool->setOperator(a.get());
    d.end(t);
    t = d.start();
    tool->setOperator(a.get());
    // Asked while the transaction is still open and before b is set, because setting b records the
    // tool in this same transaction.
    EXPECT_FALSE(cmtest::recorded(t, tool.get()));
    tool->setOperator(b.get());
    EXPECT_TRUE(cmtest::recorded(t, tool.get()));
    d.end(t);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(tool->getOperator(), a.get());
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(tool->getOperator(), b.get());
}

TEST(KCurveContext, TheOwnerGroupIsForgottenWhenItGoes)
{
    kcRegister();
    // Declared outside the block so that the tool outlives the document and its group.
    kr::Reference<StrokeTool> tool;
    {
        KDoc d;
        tool = strokeTool(d);
        EXPECT_EQ(tool->getOwnerGroup(), d.group.get());
        EXPECT_EQ(KCurveContext::getAsKCurveContext(tool.get()), tool.get());
        EXPECT_EQ(KCurveStrokeContext::getAsKCurveStrokeContext(tool.get()), tool.get());
        kr::Reference<KCurveStrokeContext> made = KCurveStrokeContext::create(tool.get(), d.group.get());
        ASSERT_FALSE(made.isNull());
        EXPECT_EQ(made->getParent(), tool.get());
        EXPECT_EQ(made->getOwnerGroup(), d.group.get());
    }
    // The tool does not keep the group alive, and its pointer turns null when the group goes
    // instead of dangling.
    EXPECT_EQ(tool->getOwnerGroup(), nullptr);
}

TEST(KCurveStrokeContext, StrokesAreResampledToBetween64And800Points)
{
    struct Case {
        double length;
        int samples;
    };
    const Case cases[] = {{20.0, 40}, {300.0, 400}, {2000.0, 3000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        KDoc d;
        kr::Reference<StrokeTool> tool = strokeTool(d);
        const int smoothed = draw(*tool, c.samples, [&](double t) { return along(c.length * t, 0.0); });
        ASSERT_TRUE(tool->isNewCurveInputReady());
        EXPECT_EQ(tool->doApply(epKernel::OperationContext::eApplyFromApply), 1);
        KCurveOperator* op = made(d);
        ASSERT_NE(op, nullptr);
        EXPECT_EQ(tool->getOperator(), op);
        // The smoothed count is kept when it lies in the range and limited otherwise: 50 would
        // become 64, and 1000 would become 800.
        EXPECT_EQ(vertices(*op).size(), std::clamp(smoothed, 64, 800));
        const kr::map<int, Point3d*> pins = pinsOf(*op);
        ASSERT_EQ(pins.size(), 2);
        // Vertices are numbered from 0, so the pin at the end of the curve has the index size - 1.
        EXPECT_TRUE(pins.contains(vertices(*op).size() - 1));
        // Apply uses up the stroke; whoever needs its points has to read them before.
        EXPECT_TRUE(tool->getStrokePoints().empty());
        // The group's evaluation fits it.
        ASSERT_GE(d.evaluate(), 0);
        EXPECT_TRUE(op->getFirstNurbs()->isValid());
    }
}

TEST(KCurveStrokeContext, AStrokeShorterThanTheMinimumMakesNothingAndClearsItsPoints)
{
    // Probes the limit from both sides: a stroke exactly as long as the minimum is accepted, while
    // a minimum larger by 1e-9 refuses it.
    for (double extra : {0.0, 1e-9}) {
        KDoc d;
        kr::Reference<StrokeTool> tool = strokeTool(d);
        EXPECT_DOUBLE_EQ(tool->getMinCurveLength(), 5.0);
        // The stroke is about 6.3 long, the square root of 36 + 4, so the default minimum of 5
        // would let it through.
        draw(*tool, 20, [](double t) { return along(6.0 * t, 2.0 * t); });
        // The length apply measures: of the resampled stroke.
        TolvaneCM::ParamPolyline2D line(tool->getStrokePoints(), false);
        // Apply resamples to no fewer than 64 points, and the limit is tested to 1e-9, so the
        // length has to be taken from the same resampled points and not from the raw samples.
        line.quasilize(64);
        const double length = TolvaneCM::strokeLength(line.getPnts(), 0, line.getPnts().size());
        tool->setMinCurveLength(length + extra);
        EXPECT_EQ(tool->doApply(epKernel::OperationContext::eApplyFromApply), 1);
        EXPECT_EQ(made(d) != nullptr, extra == 0.0);
        // Cleared in both cases, so a refused stroke does not leak into the next one.
        EXPECT_TRUE(tool->getStrokePoints().empty());
    }
    // Fewer than two points: nothing, and the points stay.
    KDoc d;
    kr::Reference<StrokeTool> tool = strokeTool(d);
    tool->startStroke();
    tool->addStrokePoint(along(1, 1));
    // Counted before apply, to show that a stroke too short to have a length is left as it is,
    // unlike one below the minimum.
    const int kept = tool->getStrokePoints().size();
    ASSERT_LT(kept, 2);
    EXPECT_EQ(tool->doApply(epKernel::OperationContext::eApplyFromApply), 1);
    EXPECT_EQ(made(d), nullptr);
    EXPECT_EQ(tool->getStrokePoints().size(), kept);
}

TEST(KCurveStrokeContext, TheRecogniserRunsOnlyWithTheHintAndAClosedStrokeIsPinnedAtBothEnds)
{
    const double kPi = 3.14159265358979323846;
    auto circle = [&](double t) {
        // The stroke runs 1.1 turns, so its end overlaps its beginning as in a circle drawn by
        // hand.
        const double a = 2.0 * kPi * 1.1 * t;
        // A ripple of 0.3 on a radius of 30 keeps the raw stroke visibly off the circle, so the
        // spread below tells whether the recogniser replaced it.
        return along(50.0 + 30.0 * std::cos(a), 50.0 + 30.0 * std::sin(a) + 0.3 * std::sin(40.0 * a));
    };
    for (bool hint : {false, true}) {
        SCOPED_TRACE(hint ? "hint" : "no hint");
        KDoc d;
        kr::Reference<StrokeTool> tool = strokeTool(d);
        EXPECT_TRUE(tool->getAlignToScreen());
        EXPECT_FALSE(tool->getFitHint().autoDetect);
        tool->getFitHint().autoDetect = hint;
        draw(*tool, 400, circle);
        EXPECT_EQ(tool->doApply(epKernel::OperationContext::eApplyFromApply), 1);
        KCurveOperator* op = made(d);
        ASSERT_NE(op, nullptr);
        const kr::vector<Point2> v = vertices(*op);
        // On the recognised circle every vertex lies at its radius.
        double spread = 0.0;
        for (const Point2& p : v)
            spread = std::max(spread, std::fabs((p - Point2(50, 50)).length() - 30.0));
        const kr::map<int, Point3d*> pins = pinsOf(*op);
        ASSERT_EQ(pins.size(), 2);
        EXPECT_TRUE(pins.contains(0));
        EXPECT_TRUE(pins.contains(v.size() - 1));
        if (hint) {
            EXPECT_LT(spread, 0.05);
            // First and last vertex coincide on the recognised circle, yet each keeps its own pin,
            // at index 0 and at size - 1.
            EXPECT_NEAR((v[0] - v[v.size() - 1]).length(), 0.0, 1e-6);
        } else {
            EXPECT_GT(spread, 0.1);
        }
    }
    KDoc d;
    EXPECT_EQ(std::string(strokeTool(d)->getOperationName().str().asUTF8()), "KCurve Stroke Operation");
}

TEST(KCurveStrokeContext, TheCurveEndsWhereThePenLiftedAndStartsWhereItCameDown)
{
    // Sparse mouse samples, a few pixels apart: the smoother trails them
    // by several sample spacings.
    struct Case {
        const char* name;
        int samples;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        Point2Flt (*f)(double);
    };
    const Case cases[] = {
        {"line", 20, [](double t) { return along(10.0 + 120.0 * t, 5.0 + 40.0 * t); }},
        {"arc", 30, [](double t) { return along(100.0 * std::cos(1.5 * t), 100.0 * std::sin(1.5 * t)); }},
        {"wave", 80, [](double t) { return along(300.0 * t, 120.0 * std::sin(6.283185307179586 * t)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KDoc d;
        kr::Reference<StrokeTool> tool = strokeTool(d);
        draw(*tool, c.samples, c.f);
        const Point2Flt down = c.f(0.0), up = c.f(1.0);
        // Copied before apply, which empties the stroke points.
        const Point2 first = tool->getStrokePoints()[0];
        EXPECT_EQ(tool->doApply(epKernel::OperationContext::eApplyFromApply), 1);
        KCurveOperator* op = made(d);
        ASSERT_NE(op, nullptr);
        const kr::vector<Point2> v = vertices(*op);
        // Stops here if there are too few vertices, since the checks below index the first and the
        // last one.
        ASSERT_GE(v.size(), 2);
        EXPECT_LT((v[0] - first).length(), 1e-9);
        // The start may be off by up to half a unit, while the end has to meet the last sample to
        // 1e-4. For the line that end is (130, 45), where smoothing alone would stop short.
        EXPECT_LT((v[0] - Point2(down[0], down[1])).length(), 0.5);
        EXPECT_LT((v[v.size() - 1] - Point2(up[0], up[1])).length(), 1e-4);
        const kr::map<int, Point3d*> pins = pinsOf(*op);
        ASSERT_TRUE(pins.contains(v.size() - 1));
        // The pin is a point entity of its own, so it is checked apart from the vertex it holds.
        const Point end = pins.find(v.size() - 1)->second->evalPoint();
        EXPECT_LT((Point2(end[0], end[1]) - Point2(up[0], up[1])).length(), 1e-4);
        // No vertex repeats where the settled tail meets the last sample.
        for (int i = 1; i < v.size(); ++i)
            EXPECT_GT((v[i] - v[i - 1]).length(), 1e-9) << i;
    }
}
