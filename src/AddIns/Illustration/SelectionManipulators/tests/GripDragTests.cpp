// Dragging selection grips: a whole curve deforms through its pins, a run
// of selected segments breaks out of its curve on the first movement, the
// inference engine is asked in its order, and the release commits once.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SelectionTestUtil.h"
#include "inputkinds/KeyNames.h"

using namespace seltest;

TEST(GripDrag, APinGripDeformsTheWholeCurveAndTheOtherPinsStay)
{
    Bench b;
    KCurveOperator* op = b.layer.stroke(0, 0, 100, 0, 100);
    // The pin is named by its position and its vertex index, which agree because the vertices
    // stand one apart. Together with the curve's two ends it makes three pins.
    ASSERT_TRUE(op->addPin(Point2(50, 0), 50));
    b.start(true);
    b.selectCurve(op);
    KCurveGripManip* grip = b.grips(op).at(50);
    b.drag(grip, Point(50, 0, 0), {Point(50, 4, 0), Point(50, 10, 0)});
    const kr::vector<Point2> v = tessOf(op);
    ASSERT_EQ(v.size(), 101);
    expectNear(v[50], 50, 10, 1e-6, "the dragged pin");
    expectNear(v[0], 0, 0, 1e-6, "the start pin");
    expectNear(v[100], 100, 0, 1e-6, "the end pin");
    // Vertex 25 lies halfway between two pins. Its height shows that the deformation spreads along
    // the curve and does not move the dragged vertex alone.
    EXPECT_GT(v[25][1], 1.0) << "the curve between bends with the pin";
    EXPECT_EQ(pinIndices(op), (std::vector<int>{0, 50, 100}));
    // Two movements and a release leave a single entry: the movements only deform, the release
    // commits.
    EXPECT_EQ(b.tool->applied, (std::vector<std::string>{"GripReleased"}));
    EXPECT_FALSE(b.manip->isDragging());
    // Drag mode is on while moving, off at the press and the release.
    ASSERT_GE(b.tool->dragModes.size(), 3u);
    EXPECT_FALSE(b.tool->dragModes.front());
    EXPECT_TRUE(b.tool->dragModes[1]);
    EXPECT_FALSE(b.tool->dragModes.back());
    // The rebuilt grips stand on the new pins.
    EXPECT_EQ(b.grips(op).at(50)->getPosition(), Point(50, 10, 0));
}

TEST(GripDrag, APressOnAGripThroughTheViewDragsItAndOneOnTheCanvasDoesNothing)
{
    // The events here go through route(), which has to find the handle under the pointer itself,
    // whereas drag() in the test above is given the handle.
    Bench b;
    KCurveOperator* op = b.layer.stroke(0, 0, 100, 0, 100);
    ASSERT_TRUE(op->addPin(Point2(50, 0), 50));
    b.start(true);
    b.selectCurve(op);
    // Empty canvas: nothing is picked, nothing changes.
    b.route(Point(50, 60, 0), 1, 1);
    b.route(Point(50, 70, 0), 0, 1);
    b.route(Point(50, 70, 0), 1, 0);
    EXPECT_TRUE(b.tool->applied.empty());
    // Two pixels beside the grip at 50 picks it.
    b.route(Point(51, 1, 0), 1, 1);
    EXPECT_TRUE(b.manip->isDragging());
    b.route(Point(50, 6, 0), 0, 1);
    b.route(Point(50, 12, 0), 0, 1);
    b.route(Point(50, 12, 0), 1, 0);
    // The press was at (51, 1), beside the grip, yet the pin ends exactly at the pointer's last
    // position (50, 12). The offset of the press is not carried along; with it the pin would be at
    // (49, 11).
    expectNear(tessOf(op)[50], 50, 12, 1e-6, "the picked pin");
    expectNear(tessOf(op)[0], 0, 0, 1e-6, "the other pin");
    EXPECT_EQ(b.tool->applied, (std::vector<std::string>{"GripReleased"}));
    EXPECT_FALSE(b.manip->isDragging());
}

TEST(GripDrag, AMiddleGripOfAPartialRunBreaksTheCurveAtTheRunsEndsFirst)
{
    Bench b;
    KCurveOperator* line = b.layer.stroke(0, 0, 99, 0, 99);
    // The two strokes cross the line at x = 10 and x = 25 and cut it into three segments. Index 1
    // below is the middle one, from vertex 10 to 25.
    for (double x : {10.0, 25.0})
        b.layer.stroke(x, -20, x, 20, 40);
    b.start(false);
    b.selectSegment(line, 1);
    std::map<int, KCurveGripManip*> g = b.grips(line);
    // The selected segment has a grip at each end and one at vertex 18, near its middle at 17.5.
    ASSERT_EQ(g.size(), 3u);
    ASSERT_TRUE(g.count(10) && g.count(18) && g.count(25));
    kr::Reference<KCurveGripManip> middle(g.at(18));
    KCurveGripManip* first = g.at(10);
    KCurveGripManip* last = g.at(25);
    const size_t before = b.layer.ops.size();

    // The events are sent one at a time instead of through drag(), because the state between the
    // first and the second movement is what matters.
    const krLinear::AffineMatrix id(1.0);
    krUI::MouseEvent press = b.view.at(Point(18, 0, 0), 1, 1);
    middle->manipEvent(b.view, press, id);
    krUI::MouseEvent move1 = b.view.at(Point(18, 3, 0), 0, 1);
    middle->manipEvent(b.view, move1, id);
    // The first movement only breaks: the run 10..25 stays the dragged
    // curve, the two sides become curves of their own.
    EXPECT_EQ(b.tool->breaks, (std::vector<std::pair<int, int>>{{10, 25}}));
    // One curve became three: the operator being dragged keeps the run, and two new operators hold
    // what was on either side.
    EXPECT_EQ(b.layer.ops.size(), before + 2);
    kr::vector<Point2> v = tessOf(line);
    // The vertices 10 to 25, both included, are 16, now numbered from 0.
    ASSERT_EQ(v.size(), 16);
    expectNear(v[0], 10, 0, 1e-9, "new start");
    expectNear(v[15], 25, 0, 1e-9, "new end");
    // These pointers were taken before the break, so the same grips live on and have not moved;
    // only the vertex indices they stand for change.
    EXPECT_EQ(first->getPosition(), Point(10, 0, 0));
    EXPECT_EQ(last->getPosition(), Point(25, 0, 0));
    std::map<int, int> indices;
    // Each grip's first number is its vertex index in the shortened curve, the old index less 10:
    // 10 becomes 0, 18 becomes 8 and 25 becomes 15.
    for (const auto& [grip, info] : b.manip->curveGrips().at(line))
        indices[info.first] = info.second;
    EXPECT_EQ(indices, (std::map<int, int>{{0, 0}, {8, 0}, {15, 0}}));

    // The next movement deforms the shorter curve.
    krUI::MouseEvent move2 = b.view.at(Point(18, 6, 0), 0, 1);
    middle->manipEvent(b.view, move2, id);
    // The break happens once per drag; later movements find the run already on its own.
    EXPECT_EQ(b.tool->breaks.size(), 1u);
    v = tessOf(line);
    expectNear(v[8], 18, 6, 1e-6, "the dragged grip's vertex");
    expectNear(v[0], 10, 0, 1e-6, "the run's start");
    krUI::MouseEvent release = b.view.at(Point(18, 6, 0), 1, 0);
    middle->manipEvent(b.view, release, id);
    EXPECT_EQ(b.tool->applied, (std::vector<std::string>{"GripReleased"}));

    // The selection item now covers the whole broken-out curve.
    ASSERT_EQ(b.selection()->getNumItems(), 1);
    auto* sub = dynamic_cast<CurveSegmentSelectionSubItem*>((*b.selection()->getIterator())->getSubItem().get());
    ASSERT_NE(sub, nullptr);
    // Parameters 0 to 1 span the whole curve. The base curve is compared as well, since a range
    // alone would not tell which curve it belongs to.
    EXPECT_EQ(sub->getData()->getBaseCurve(), line->getFirstNurbs());
    EXPECT_EQ(sub->getData()->getParam0(), 0.0);
    EXPECT_EQ(sub->getData()->getParam1(), 1.0);
}

TEST(GripDrag, TheInferenceEngineIsAskedInOrderAndAltShiftReachesIt)
{
    struct Case {
        int modifiers;
        const char* altShift;
    };
    for (const Case& c : {Case{krUI::AltModifier | krUI::ShiftModifier, "setAltShiftDown(true)"},
                          Case{krUI::ShiftModifier, "setAltShiftDown(false)"}}) {
        Bench b;
        KCurveOperator* op = b.layer.stroke(0, 0, 100, 0, 100);
        KCurveOperator* other = b.layer.stroke(0, 30, 100, 30, 100);
        ASSERT_TRUE(op->addPin(Point2(50, 0), 50));
        b.start(true);
        RecordingEngine engine;
        // The engine's answer, height 7, differs from the pointer's 20 used below, so the result
        // shows which of the two was taken.
        engine.snapped = Point(50, 7, 0);
        b.manip->setInferenceEngine(&engine);
        b.selectCurve(op);
        b.drag(b.grips(op).at(50), Point(50, 0, 0), {Point(50, 20, 0)}, c.modifiers);
        // With one movement there is one question to the engine. Idle is switched off before the
        // first call and on again after the last, and the modifier state must arrive before infer,
        // or the inference would run without it.
        const std::vector<std::string> want = {
            "setIdle(false)", "setExcludedEntities", "clearCandidates", "addCandidate",
            c.altShift, "infer", "getInferredPosition",
            "endInference", "clearCache", "clearState", "setIdle(true)"};
        EXPECT_EQ(engine.log, want);
        // The dragged curve is excluded so that it cannot attract its own grip; the second stroke
        // is not in the set.
        EXPECT_EQ(engine.excluded, (std::set<NurbsCurve*>{op->getFirstNurbs()}));
        (void)other;
        // The inferred position wins over the pointer's.
        expectNear(tessOf(op)[50], 50, 7, 1e-6, "snapped pin");
    }
}

TEST(GripDrag, ABrokenRunReindexesItsGripsInFloatingPoint)
{
    Bench b;
    KCurveOperator* op = b.layer.stroke(0, 0, 40, 0, 40);
    for (int i : {10, 20, 30})
        ASSERT_TRUE(op->addPin(Point2(i, 0), i));
    b.start(true);
    b.selectCurve(op);
    ASSERT_EQ(b.grips(op).size(), 5u);
    // The section 10..30 re-tessellated into 31 vertices.
    kr::vector<Point2> section;
    // The 31 vertices cover the same 20 units as the 21 before them, so they stand two thirds of a
    // unit apart and an index no longer equals a distance from the start.
    for (int i = 0; i <= 30; ++i)
        section.append(Point2(10 + i * 20.0 / 30, 0));
    // The curve gets its new vertices first; the map is then updated with the bounds 10 and 30
    // counted in the old vertices.
    op->updateTessAndPins(section);
    b.manip->updateManipMapOnBreak(op, 10, 30);
    std::map<int, int> moved;  // old index -> new
    for (const auto& [grip, info] : b.manip->curveGrips().at(op)) {
        // The grips still stand at their old places, and the old vertices were one apart, so the
        // rounded x gives back the old index.
        const Point at = dynamic_cast<KCurveGripManip*>(grip)->getPosition();
        moved[static_cast<int>(std::lround(at[0]))] = info.first;
    }
    // (31 - 1) / (30 - 10) = 1.5: 20 lands on 15, not on 10.
    EXPECT_EQ(moved.at(20), 15);
    EXPECT_EQ(moved.at(10), 0);
    // The run's last grip goes to (30 - 10) * 1.5 = 30, the last of the 31 vertices.
    EXPECT_EQ(moved.at(30), 30);
    EXPECT_EQ(b.grips(op).count(15), 1u);
}
