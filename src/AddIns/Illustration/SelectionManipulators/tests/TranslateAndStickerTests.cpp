// Translate handles over whole curves (moving them, or inserting a pin away
// from the pins) and junction stickers (which junctions get one, dragging
// them in both modes).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SelectionTestUtil.h"

using namespace seltest;

namespace {

// The query comes with no button pressed or held, so the handle can only pick its mode from the
// place. In these tests the last two arguments of `at` are 1, 1 for a press, 0, 1 for a move and
// 1, 0 for a release. The handle is made active before it is asked.
krUI::Cursor* hover(Bench& b, PolylineDrawManip* handle, const Point& at)
{
    handle->setActive();
    krUI::MouseEvent e = b.view.at(at, 0, 0);
    return b.manip->manipCursorQuery(b.view, &e);
}

// Sorting by x makes the result independent of the order in which the sticker container is walked,
// so tests can compare it with a list written left to right.
std::vector<Point2> stickerPlaces(const Bench& b)
{
    std::vector<Point2> out;
    for (const auto& [s, j] : b.manip->stickers())
        out.push_back(Point2(s->getPosition()[0], s->getPosition()[1]));
    std::sort(out.begin(), out.end(), [](const Point2& p, const Point2& q) { return p[0] < q[0]; });
    return out;
}

}  // namespace

TEST(TranslateHandle, TheHoverChoosesTranslateNearAPinAndInsertAwayFromIt)
{
    struct Case {
        double x;
        int mode;
    };
    // 8 pixels at one pixel per unit; pins at 0, 50 and 100.
    const std::vector<Case> cases = {{52, 2}, {57.6, 2}, {58.6, 1}, {30, 1}, {7, 2}, {75, 1}, {92.4, 2}};
    Bench b;
    KCurveOperator* op = b.layer.stroke(0, 0, 100, 0, 100);
    ASSERT_TRUE(op->addPin(Point2(50, 0), 50));
    b.start(true);
    b.selectCurve(op);
    ASSERT_EQ(b.manip->tsltManips().size(), 1u);
    PolylineDrawManip* handle = b.manip->tsltManips().begin()->second.get();
    // Translate is the mode before any hover, so a test that wants an insert has to hover or set
    // the mode first.
    EXPECT_EQ(handle->getMode(), 2);
    // One handle goes through all the places in turn, so the mode has to switch in both directions
    // and may not stick after the first insert.
    for (const Case& c : cases) {
        hover(b, handle, Point(c.x, 0, 0));
        EXPECT_EQ(handle->getMode(), c.mode) << "at x " << c.x;
    }
}

TEST(TranslateHandle, ADragMovesEverySelectedCurveAndHidesTheEditHandlesUntilTheRelease)
{
    Bench b;
    KCurveOperator* a = b.layer.stroke(0, 0, 100, 0, 100);
    KCurveOperator* c = b.layer.stroke(0, 30, 100, 30, 100);
    b.start(true);
    b.selectCurve(a);
    b.selectCurve(c);
    // Only the handle of the first curve gets events; the second curve has to move because it is
    // selected too.
    PolylineDrawManip* handle = b.manip->tsltManips().at(a).get();
    const krLinear::AffineMatrix id(1.0);
    // No hover comes first, so the handle is still in its initial translate mode. The press is
    // also only one unit from the pin at 0.
    krUI::MouseEvent press = b.view.at(Point(1, 0, 0), 1, 1);
    handle->manipEvent(b.view, press, id);
    for (const auto& [op, grips] : b.manip->curveGrips())
        for (const auto& [g, info] : grips)
            EXPECT_FALSE(g->isVisible());
    // The steps from the press at (1, 0) are (0, 4), (0, 0) and (3, 5), which add up to (3, 9).
    // The repeated place checks that a move of no length adds nothing, and the last one that
    // offsets from the press are not summed up again with each event.
    for (const Point& p : {Point(1, 4, 0), Point(1, 4, 0), Point(4, 9, 0)}) {
        krUI::MouseEvent move = b.view.at(p, 0, 1);
        handle->manipEvent(b.view, move, id);
    }
    // The release is at the place of the last move, so it must not shift the curves any further.
    krUI::MouseEvent release = b.view.at(Point(4, 9, 0), 1, 0);
    handle->manipEvent(b.view, release, id);
    for (KCurveOperator* op : {a, c}) {
        const kr::vector<Point2> v = tessOf(op);
        const double y = op == a ? 0 : 30;
        // The strokes have 100 steps of one unit, hence 101 points, and a point's index equals its
        // x before the drag. Point 50 therefore ends at x 53.
        ASSERT_EQ(v.size(), 101);
        expectNear(v[0], 3, y + 9, 1e-6, "start");
        expectNear(v[100], 103, y + 9, 1e-6, "end");
        expectNear(v[50], 53, y + 9, 1e-6, "middle");
    }
    // Two curves and three moves make a single entry, applied once for the whole gesture.
    EXPECT_EQ(b.tool->applied, (std::vector<std::string>{"translation by dragging"}));
    // Without this check the loop below would pass on an empty set of grips.
    ASSERT_GT(b.gripCount(), 0);
    for (const auto& [op, grips] : b.manip->curveGrips())
        for (const auto& [g, info] : grips)
            EXPECT_TRUE(g->isVisible());
}

TEST(TranslateHandle, APressAwayFromThePinsInsertsOneAndTheDragMovesIt)
{
    Bench b;
    KCurveOperator* op = b.layer.stroke(0, 0, 100, 0, 100);
    b.start(true);
    b.selectCurve(op);
    // The counter is attached before the press so that it sees the insert. Its list must end with
    // one entry, 3: the two end pins and the new one.
    PinCounts pins(*b.manip);
    const std::vector<int>& counts = pins.counts;
    PolylineDrawManip* handle = b.manip->tsltManips().begin()->second.get();
    // The place is about 30 units from the nearest pin, which switches the handle from translate
    // to insert. Without this hover the press would start a translation.
    hover(b, handle, Point(30.2, 0.4, 0));
    ASSERT_EQ(handle->getMode(), 1);
    const krLinear::AffineMatrix id(1.0);
    krUI::MouseEvent press = b.view.at(Point(30.2, 0.4, 0), 1, 1);
    handle->manipEvent(b.view, press, id);
    // The press at x 30.2 lands on the curve's point 30, the nearest index on a stroke with one
    // point per unit.
    EXPECT_EQ(pinIndices(op), (std::vector<int>{0, 30, 100}));
    EXPECT_EQ(counts, (std::vector<int>{3}));
    EXPECT_EQ(b.tool->applied, (std::vector<std::string>{"insert pin"}));
    // The press hands the gesture over: the translate handle is no longer dragging, while the grip
    // of the new pin and the manipulator as a whole are.
    EXPECT_FALSE(handle->isDragging());
    ASSERT_EQ(b.grips(op).count(30), 1u);
    KCurveGripManip* grip = b.grips(op).at(30);
    EXPECT_TRUE(grip->isDragging());
    EXPECT_TRUE(b.manip->isDragging());
    // The rest of the gesture goes to the new pin's grip.
    krUI::MouseEvent move = b.view.at(Point(30, 12, 0), 0, 1);
    grip->manipEvent(b.view, move, id);
    krUI::MouseEvent release = b.view.at(Point(30, 12, 0), 1, 0);
    grip->manipEvent(b.view, release, id);
    expectNear(tessOf(op)[30], 30, 12, 1e-6, "the new pin");
    // Inserting the pin and moving it are two entries, in this order, although the user made one
    // gesture.
    EXPECT_EQ(b.tool->applied, (std::vector<std::string>{"insert pin", "GripReleased"}));
    // A press on an existing pin in insert mode inserts nothing.
    b.tool->applied.clear();
    // The handle is taken from the map again, so the check doesn't rely on the insert having kept
    // the earlier one.
    handle = b.manip->tsltManips().begin()->second.get();
    // The mode is forced because a hover at this place, right on the pin, would choose translate
    // and the insert branch would not be reached.
    handle->setMode(1);
    krUI::MouseEvent onPin = b.view.at(Point(30, 12, 0), 1, 1);
    handle->manipEvent(b.view, onPin, id);
    EXPECT_TRUE(b.tool->applied.empty());
    EXPECT_EQ(pinIndices(op), (std::vector<int>{0, 30, 100}));
}

TEST(Stickers, TheSelectionDecidesWhichJunctionsHaveOne)
{
    struct Case {
        const char* name;
        bool curveMode;
        std::vector<int> curves;    // 0 the line, 1 and 2 the crossings at 10 and 25
        std::vector<int> segments;  // of the line
        std::vector<double> want;   // x of the stickers
    };
    // A junction has a sticker when the curves through it are all selected or all unselected. With
    // the line and the crossing at 10 selected, 10 qualifies and 25 is mixed; with only the
    // crossing at 25 selected, 25 is mixed and 10 is untouched. Selecting one segment of the line
    // is expected to remove both stickers.
    const std::vector<Case> cases = {
        {"nothing selected, curve mode", true, {}, {}, {10, 25}},
        {"nothing selected, segment mode", false, {}, {}, {10, 25}},
        {"the line alone", true, {0}, {}, {}},
        {"the line and one crossing", true, {0, 1}, {}, {10}},
        {"a far crossing", true, {2}, {}, {10}},
        {"a segment of the line", false, {}, {0}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        std::vector<KCurveOperator*> ops = {b.layer.stroke(0, 0, 99, 0, 99), b.layer.stroke(10, -20, 10, 20, 40),
                                            b.layer.stroke(25, -20, 25, 20, 40)};
        b.start(c.curveMode);
        for (int i : c.curves)
            b.selectCurve(ops[i]);
        for (int s : c.segments)
            b.selectSegment(ops[0], s);
        std::vector<double> xs;
        // The places are rounded because they are computed from the curves, while the table holds
        // whole numbers.
        for (const Point2& p : stickerPlaces(b))
            xs.push_back(std::round(p[0]));
        EXPECT_EQ(xs, c.want);
        for (const auto& [s, j] : b.manip->stickers()) {
            EXPECT_EQ(s->getForSegment(), !c.curveMode);
            EXPECT_EQ(s->getPosition()[2], -0.1);
        }
    }
}

TEST(Stickers, ACurveModeDragMovesTheJunctionWithTheCurvesThroughIt)
{
    Bench b;
    KCurveOperator* a = b.layer.stroke(0, 0, 40, 0, 40);
    KCurveOperator* c = b.layer.stroke(20, -20, 20, 20, 40);
    b.start(true);
    ASSERT_EQ(b.manip->stickers().size(), 1u);
    StickerManip* sticker = b.manip->stickers().begin()->first;
    KCurveJunction* j = b.manip->stickers().begin()->second;
    // The capture keeps text printed during the drag out of the test's output. It has to be ended
    // before another begins, since the test library allows one capture of a stream at a time.
    testing::internal::CaptureStdout();
    b.drag(sticker, Point(20, 0, 0), {Point(20, 3, 0)});
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(b.tool->applied, (std::vector<std::string>{"StickerReleased"}));
    EXPECT_FALSE(b.manip->isDragging());
    // Both curves pass the new place; their ends stay.
    for (KCurveOperator* op : {a, c}) {
        // Projecting the target gives the parameter of the closest point on the curve; evaluating
        // there and measuring the gap shows whether the curve passes through it.
        NurbsCurve* n = op->getFirstNurbs();
        Point q;
        n->evalPoint(n->project(Point(20, 3, 0)), q);
        EXPECT_LT(std::hypot(q[0] - 20, q[1] - 3), 0.1);
    }
    expectNear(tessOf(a)[0], 0, 0, 1e-3, "a's start");
    (void)j;
    // The stickers were rebuilt on the moved junction.
    const std::vector<Point2> at = stickerPlaces(b);
    ASSERT_EQ(at.size(), 1u);
    expectNear(at[0], 20, 3, 0.1, "sticker");
}

TEST(Stickers, ASegmentModeDragBreaksTheCurvesThroughTheJunctionFirst)
{
    // The line meets other curves beside the dragged junction at 20; the
    // crossing curves meet nothing else and stay whole.
    Bench b;
    KCurveOperator* line = b.layer.stroke(0, 0, 40, 0, 40);
    for (double x : {10.0, 20.0, 30.0})
        b.layer.stroke(x, -20, x, 20, 40);
    b.start(false);
    ASSERT_EQ(b.manip->stickers().size(), 3u);
    // The reference keeps the pressed sticker alive after the break has dropped it, so that its
    // parent can still be read below.
    kr::Reference<StickerManip> sticker;
    for (const auto& [s, j] : b.manip->stickers())
        if (std::abs(j->getCenter()[0] - 20) < 0.1)
            sticker = s;
    ASSERT_FALSE(sticker.isNull());
    const krLinear::AffineMatrix id(1.0);
    testing::internal::CaptureStdout();
    krUI::MouseEvent press = b.view.at(Point(20, 0, 0), 1, 1);
    sticker->manipEvent(b.view, press, id);
    krUI::MouseEvent move = b.view.at(Point(20, 3, 0), 0, 1);
    sticker->manipEvent(b.view, move, id);
    testing::internal::GetCapturedStdout();
    // The line is broken at its neighbouring junctions.
    EXPECT_EQ(b.tool->breaks, (std::vector<std::pair<int, int>>{{10, 30}}));
    // Breaking the line at 10 and 30 turns it into three pieces: 0 to 10, 10 to 30 and 30 to 40.
    // With the three crossings that makes six curves. The original operator keeps the middle
    // piece, so its first point is now at x 10.
    EXPECT_EQ(b.layer.ops.size(), 6u);
    expectNear(tessOf(line)[0], 10, 0, 1e-6, "the kept piece");
    EXPECT_EQ(sticker->getParent(), nullptr) << "the old sticker went with the break";
    StickerManip* carried = nullptr;
    for (const auto& [s, j] : b.manip->stickers())
        if (s->isDragging())
            carried = s;
    ASSERT_NE(carried, nullptr) << "the drag goes on with the new sticker at the junction";
    // The move to y 3 has caused the break, but the new sticker is still within one unit of the
    // junction's old place at y 0.
    expectNear(Point2(carried->getPosition()[0], carried->getPosition()[1]), 20, 0, 1.0, "new sticker");
    testing::internal::CaptureStdout();
    krUI::MouseEvent release = b.view.at(Point(20, 3, 0), 1, 0);
    // The release goes to the new sticker, because the old one is no longer part of the view.
    carried->manipEvent(b.view, release, id);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(b.tool->applied, (std::vector<std::string>{"StickerReleased"}));
}

TEST(Stickers, PositionsArrivingWithoutAPressAreIgnored)
{
    Bench b;
    KCurveOperator* a = b.layer.stroke(0, 0, 40, 0, 40);
    b.layer.stroke(20, -20, 20, 20, 40);
    b.start(true);
    StickerManip* sticker = b.manip->stickers().begin()->first;
    const kr::vector<Point2> before = tessOf(a);
    // The dragging flag alone must not be enough: no press has given the sticker a starting place,
    // so the move to y 5 has to leave the curve as it was.
    sticker->setDragging(true);
    const krLinear::AffineMatrix id(1.0);
    krUI::MouseEvent move = b.view.at(Point(20, 5, 0), 0, 1);
    sticker->manipEvent(b.view, move, id);
    // Point 20 is where the curves cross, so it would be the first to show a wrongly accepted
    // move. The comparison is exact because nothing may be recomputed.
    EXPECT_EQ(tessOf(a)[20][1], before[20][1]);
    EXPECT_TRUE(b.tool->applied.empty());
}
