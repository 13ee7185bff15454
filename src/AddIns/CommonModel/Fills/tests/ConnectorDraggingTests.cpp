// Dragging junctions of KCurve strokes: which curves move, in which order,
// and where the junctions they carry end up.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "FillsLayer.h"

using namespace epCommonModel;
using namespace fillstest;

namespace {

using Segments = ConnectorDraggingInfo::SegmentSet;

// The layer settled and its junctions collected, the KCurve chatter about
// uses near an end swallowed.
struct Plan {
    // Held by reference and read again by later calls, so the layer has to outlive the plan.
    StrokeLayer& layer;
    std::unique_ptr<ConnectorDraggingInfo> info;

    // The order matters: the strokes are evaluated, the layer is enabled and the manager updated
    // before the junctions are collected from it, so that the collection sees settled curves.
    explicit Plan(StrokeLayer& l, bool curveMode = false) : layer(l)
    {
        EXPECT_GE(l.evaluate(), 0);
        l.enable();
        // Stops after five updates even if the manager is still dirty, so a layer that never
        // settles cannot hang the test.
        for (int i = 0; i < 5 && l.manager.isDirty(); ++i)
            l.manager.update();
        // gtest allows one stdout capture at a time, so each capture here is closed before the
        // next call can open its own.
        testing::internal::CaptureStdout();
        info = std::make_unique<ConnectorDraggingInfo>(l.strokes.get(), &l.manager, curveMode);
        testing::internal::GetCapturedStdout();
    }
    // Returns the first junction whose centre lies less than 0.05 from the point, or null if there
    // is none. The pointer is borrowed from the references that info holds, so it must not be used
    // once the plan is gone.
    KCurveJunction* at(double x, double y) const
    {
        for (const kr::Reference<KCurveJunction>& j : info->getAllJunctions())
            if (std::hypot(j->getCenter()[0] - x, j->getCenter()[1] - y) < 0.05)
                return j.get();
        return nullptr;
    }
    bool drag(std::set<KCurveJunction*> junctions)
    {
        testing::internal::CaptureStdout();
        const bool ok = info->setDraggingJunctions(junctions, nullptr);
        testing::internal::GetCapturedStdout();
        return ok;
    }
    // Returns the operators that moveJunction put into the set. The test must have planned the
    // drag first, since the move works on the segments that setDraggingJunctions laid out.
    KCurveOperSet move(KCurveJunction* j, double x, double y)
    {
        KCurveOperSet out;
        testing::internal::CaptureStdout();
        info->moveJunction(j, krLinear::Point2(x, y), out);
        testing::internal::GetCapturedStdout();
        return out;
    }
    // Keyed by operator and not by segment, so tests can compare whole plans by value: an operator
    // that is missing was not planned at all.
    std::map<const KCurveOperator*, int> levels() const
    {
        std::map<const KCurveOperator*, int> out;
        for (const kr::Reference<ConnectorDraggingInfo::Segment>& s : info->getSegments())
            out[s->getOperator()] = info->levelOf(s.get());
        return out;
    }
};

// Projects the point to a parameter on the operator's first curve, evaluates the curve there and
// measures in x and y alone. A result near zero means the curve passes through the point.
double distanceTo(KCurveOperator* op, double x, double y)
{
    NurbsCurve* c = op->getFirstNurbs();
    const krLinear::Point p(x, y, 0.0);
    krLinear::Point q(0, 0, 0);
    c->evalPoint(c->project(p), q);
    return std::hypot(q[0] - x, q[1] - y);
}

}  // namespace

TEST(ConnectorDragging, ACrossingOfTwoInteriorsMovesBothCurvesAndNothingElse)
{
    StrokeLayer l;
    KCurveOperator* a = l.stroke(0, 0, 40, 0, 40);
    KCurveOperator* b = l.stroke(20, -20, 20, 20, 40);
    // Runs parallel at y 50 and meets neither of the others, so it must be absent from the plan
    // and unmoved afterwards.
    KCurveOperator* far = l.stroke(0, 50, 40, 50, 40);
    Plan plan(l);
    KCurveJunction* j = plan.at(20, 0);
    ASSERT_NE(j, nullptr);
    ASSERT_TRUE(plan.drag({j}));
    const std::map<const KCurveOperator*, int> want = {{a, 1}, {b, 1}};
    EXPECT_EQ(plan.levels(), want);
    Segments direct;
    plan.info->getDirectDraggingSegments(direct);
    EXPECT_EQ(direct.size(), 2);
    for (const kr::Reference<ConnectorDraggingInfo::Segment>& s : direct) {
        // No other junction lies on either stroke, so each segment spans its whole stroke, from
        // vertex 0 to 40, and the dragged junction is its single grip.
        EXPECT_EQ(s->getFirstVertex(), 0);
        EXPECT_EQ(s->getLastVertex(), 40);
        EXPECT_EQ(s->grips().size(), 1);
    }

    const KCurveOperSet moved = plan.move(j, 20, 3);
    EXPECT_EQ(moved, (KCurveOperSet{a, b}));
    // The junction takes exactly the requested place, while the curves re-solved through it are
    // only held to 0.05.
    EXPECT_EQ(j->getCenter()[1], 3.0);
    // Both are re-solved through the new place; their ends stay.
    EXPECT_LT(distanceTo(a, 20, 3), 0.05);
    EXPECT_LT(distanceTo(b, 20, 3), 0.05);
    EXPECT_LT(distanceTo(a, 0, 0), 1e-3);
    EXPECT_LT(distanceTo(b, 20, -20), 1e-3);
    EXPECT_LT(distanceTo(far, 20, 50), 1e-3);
}

TEST(ConnectorDragging, ACurveHangingOnAMovingCurveFollowsItAtTheNextLevel)
{
    // A ends on B's interior and is dragged there; C ends on B further on.
    struct Case {
        const char* name;
        double cx;
        bool snapped;
    };
    const std::vector<Case> cases = {
        {"in the interior", 30, true},
        // At 0.995 of B: near enough to the end that it is left in place.
        {"next to B's end", 39.8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StrokeLayer l;
        // B lies on y 0 from x 0 to 40, so the stroke hanging at 39.8 meets it at 39.8 / 40 =
        // 0.995 of its length and the one at 30 meets it at 0.75.
        KCurveOperator* b = l.stroke(0, 0, 40, 0, 200);
        KCurveOperator* a = l.stroke(10, 0, 10, 20, 20);
        KCurveOperator* hanging = l.stroke(c.cx, -20, c.cx, 0, 20);
        Plan plan(l);
        KCurveJunction* j = plan.at(10, 0);
        KCurveJunction* end = plan.at(c.cx, 0);
        ASSERT_TRUE(j && end);
        ASSERT_TRUE(plan.drag({j}));
        const std::map<const KCurveOperator*, int> want = {{a, 1}, {b, 1}, {hanging, 2}};
        // Both cases plan the same levels. The difference between them shows only when the
        // junction is moved.
        EXPECT_EQ(plan.levels(), want);
        Segments direct;
        plan.info->getDirectDraggingSegments(direct);
        // The hanging curve is reached through B and not through the dragged junction, so it does
        // not count as direct.
        EXPECT_EQ(direct.size(), 2);

        const KCurveOperSet moved = plan.move(j, 10, 4);
        // The hanging curve is reported as moved in both cases, even where its junction is left in
        // place.
        EXPECT_EQ(moved.size(), 3);
        EXPECT_LT(distanceTo(b, 10, 4), 0.05);
        const krLinear::Point2 now = end->getCenter();
        if (c.snapped) {
            // Snapped onto B's new shape, and C's end pin went along.
            EXPECT_GT(now[1], 0.1);
            EXPECT_LT(distanceTo(b, now[0], now[1]), 1e-3);
            EXPECT_LT(distanceTo(hanging, now[0], now[1]), 0.05);
        } else {
            EXPECT_NEAR(now[0], c.cx, 1e-6);
            EXPECT_NEAR(now[1], 0.0, 1e-3);
        }
    }
}

TEST(ConnectorDragging, OnlyACurveEndingAtAnInteriorJunctionIsANeighbour)
{
    struct Case {
        const char* name;
        double below;  // how far the stroke starts below B, of its length 2000
        bool traced;
    };
    const std::vector<Case> cases = {
        {"use at 0.00005", 0.1, true},
        {"use at 0.0002", 0.4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StrokeLayer l;
        KCurveOperator* b = l.stroke(0, 0, 40, 0, 40);
        KCurveOperator* a = l.stroke(10, -10, 10, 10, 20);
        // This stroke is 2000 long and crosses B at x 30, so B meets it at below / 2000: 0.1 gives
        // 0.00005 and 0.4 gives 0.0002. The limit for counting as an end lies between the two.
        KCurveOperator* n = l.stroke(30, -c.below, 30, 2000 - c.below, 100);
        Plan plan(l);
        KCurveJunction* j = plan.at(10, 0);
        KCurveJunction* other = plan.at(30, 0);
        ASSERT_TRUE(j && other);
        UsesByParam along;
        plan.info->getCurveJuses(n->getFirstNurbs(), 0.0, 1.0, along);
        ASSERT_EQ(along.size(), 1);
        // The allowance is a fifth of the expected parameter, which keeps the cases apart: 0.00004
        // to 0.00006 for the first and 0.00016 to 0.00024 for the second.
        EXPECT_NEAR((*along.begin())->getParam(), c.below / 2000, c.below / 10000);
        ASSERT_TRUE(plan.drag({j}));
        std::map<const KCurveOperator*, int> want = {{a, 1}, {b, 1}};
        if (c.traced)
            want[n] = 2;
        EXPECT_EQ(plan.levels(), want);
        // A traced junction is held, not dragged.
        int held = 0;
        // Adds one for each grip at the other junction whose flag is false, the flag telling
        // dragged grips from held ones.
        for (const auto& g : plan.info->getGrips())
            held += g.first->getJunction() == other && !g.second;
        EXPECT_EQ(held, c.traced ? 1 : 0);
    }
}

TEST(ConnectorDragging, GripsOnTwoOperatorsDraggedTogetherStopTheSearch)
{
    StrokeLayer l;
    KCurveOperator* a = l.stroke(0, 0, 40, 0, 40);
    l.stroke(10, -10, 10, 10, 20);
    l.stroke(30, -10, 30, 10, 20);
    Plan plan(l);
    KCurveJunction* j1 = plan.at(10, 0);
    KCurveJunction* j2 = plan.at(30, 0);
    ASSERT_TRUE(j1 && j2);
    // Alone, each moves both its curves.
    ASSERT_TRUE(plan.drag({j1}));
    // The count also gives the next drag something to replace: two curves are planned now and one
    // afterwards, so a new drag does not add to the old plan.
    EXPECT_EQ(plan.levels().size(), 2);
    // Together they concern three operators: the search stops at the first
    // junction's second curve, and what it found stays planned.
    EXPECT_TRUE(plan.drag({j1, j2}));
    // The call still returns true although the plan is cut short, so callers cannot tell from the
    // result that curves were left out.
    const std::map<const KCurveOperator*, int> want = {{a, 1}};
    EXPECT_EQ(plan.levels(), want);
}

// Lets a test plan a segment that hangs on nothing.
class OpenPlan : public ConnectorDraggingInfo {
public:
    using ConnectorDraggingInfo::ConnectorDraggingInfo;
    using ConnectorDraggingInfo::prioritize;
    using ConnectorDraggingInfo::segments;
};

TEST(ConnectorDragging, ASegmentHangingOnNothingStillEndsThePlan)
{
    StrokeLayer l;
    KCurveOperator* b = l.stroke(0, 0, 40, 0, 40);
    KCurveOperator* a = l.stroke(10, -10, 10, 10, 20);
    KCurveOperator* loose = l.stroke(0, 30, 40, 30, 40);
    // Built for what its constructor does to the layer. The plan under test is a separate object,
    // because Plan creates the base class, which does not expose segments and prioritize.
    Plan settled(l);
    testing::internal::CaptureStdout();
    OpenPlan plan(l.strokes.get(), &l.manager, false);
    testing::internal::GetCapturedStdout();
    std::set<KCurveJunction*> dragged;
    for (const kr::Reference<KCurveJunction>& j : plan.getAllJunctions())
        dragged.insert(j.get());
    // The loose stroke at y 30 touches nothing, so the crossing at (10, 0) is the layer's one
    // junction.
    ASSERT_EQ(dragged.size(), 1);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(plan.setDraggingJunctions(dragged, nullptr));
    testing::internal::GetCapturedStdout();
    // Inserted after the drag has been planned, and prioritize is then run again by hand. No
    // junction leads to this segment, so a search that only follows junctions would never give it
    // a level.
    plan.segments().insert(kr::Reference<ConnectorDraggingInfo::Segment>(new ConnectorDraggingInfo::Segment(loose)));
    ASSERT_TRUE(plan.prioritize());
    std::map<const KCurveOperator*, int> levels;
    for (const kr::Reference<ConnectorDraggingInfo::Segment>& s : plan.getSegments())
        levels[s->getOperator()] = plan.levelOf(s.get());
    // The loose segment lands one level after the last connected one, at 2.
    const std::map<const KCurveOperator*, int> want = {{a, 1}, {b, 1}, {loose, 2}};
    EXPECT_EQ(levels, want);
}

TEST(ConnectorDragging, DraggingPinsSnapsTheJunctionsOnTheirOwnCurve)
{
    StrokeLayer l;
    KCurveOperator* b = l.stroke(0, 0, 40, 0, 40);
    KCurveOperator* c = l.stroke(20, -20, 20, 0, 20);
    // Curve mode is what makes updateByDraggingPins plan anything, as the plain plan at the end
    // shows.
    Plan plan(l, true);
    KCurveJunction* end = plan.at(20, 0);
    ASSERT_NE(end, nullptr);
    epKernel::SelectionSet selection;
    for (KCurveOperator* op : {b, c}) {
        const CurveOcc curve = l.manager.getCurveOccForCurve(op->getFirstNurbs());
        selection.insert(new epKernel::SelectionItem(
            epKernel::EntityOccurrence<epKernel::Entity>(curve.getOccurrence(), curve.getEntity()), nullptr));
    }
    // The user lifts B's end; B follows through its own operator.
    kr::map<int, Point3d*> pins;
    b->getPins(pins);
    // The last pin in key order is B's end, lifted here from (40, 0) to (40, 10).
    std::prev(pins.end())->second->setPoint(krLinear::Point(40, 10, 0));
    ASSERT_GE(l.evaluate(), 0);
    const double before = distanceTo(b, 20, 0);
    // Makes sure that B has really left the junction at (20, 0); otherwise the checks below would
    // pass without any snapping.
    ASSERT_GT(before, 0.5);

    KCurveOperSet moved;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(plan.info->updateByDraggingPins(b, &selection, moved));
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(moved, (KCurveOperSet{b, c}));
    const krLinear::Point2 now = end->getCenter();
    EXPECT_LT(distanceTo(b, now[0], now[1]), 1e-3);
    // Looser than for B: the junction is snapped onto B itself, while C is re-solved to reach it.
    EXPECT_LT(distanceTo(c, now[0], now[1]), 0.05);
    // Not in curve mode nothing is planned.
    Plan plain(l);
    KCurveOperSet none;
    EXPECT_TRUE(plain.info->updateByDraggingPins(b, &selection, none));
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(plain.info->getSegments().empty());
}
