// The grips of a selection: on the pins of whole curves, evenly spaced on
// runs of selected segments, delete handles beside inner pins in curve
// mode, the number of grips per run, and how the handle set follows the
// selection, the active layer and undo.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "SelectionTestUtil.h"

using namespace seltest;

namespace {

// A std::map walks its keys in ascending order, so the result can be compared with a sorted
// literal list of vertex indices.
std::vector<int> keys(const std::map<int, KCurveGripManip*>& m)
{
    std::vector<int> out;
    for (const auto& [k, v] : m)
        out.push_back(k);
    return out;
}

// A stroke of 100 vertices along x, crossed at x = 10, 25, 40 and 60:
// segments 0-10, 10-25, 25-40, 40-60 and 60-99.
struct Crossed : Bench {
    KCurveOperator* line;
    std::vector<KCurveOperator*> crossings;
    explicit Crossed(bool curveMode)
    {
        // Unit spacing puts vertex i at x = i, so grip indices, pin indices and x positions are
        // the same numbers in the tests below.
        line = layer.stroke(0, 0, 99, 0, 99);
        for (double x : {10.0, 25.0, 40.0, 60.0})
            crossings.push_back(layer.stroke(x, -20, x, 20, 40));
        // The strokes must all exist by now: start() evaluates the layer and analyses its
        // junctions, and the segment bounds follow from the crossings.
        start(curveMode);
    }
};

}  // namespace

// The range is half open: first 10 and end 31 cover 21 vertices, the last of them 30. With four
// grips the inner offsets are trunc(21 / 3 + 0.5) = 7 and trunc(42 / 3 + 0.5) = 14, giving 17 and
// 24, and the last grip sits at end - 1. A count of one gives the middle, 20.
TEST(GripIndices, CountsSpreadOverTheRunIncludingBothEnds)
{
    struct Case {
        int first, end, count;
        std::set<int> want;
    };
    const std::vector<Case> cases = {
        {10, 31, 3, {10, 21, 30}},
        {10, 31, 4, {10, 17, 24, 30}},
        {0, 26, 3, {0, 13, 25}},
        {0, 101, 5, {0, 25, 51, 76, 100}},
        {10, 31, 0, {}},
        {10, 31, 1, {20}},
        {10, 31, 2, {10, 30}},
        // Equal indices collapse.
        {4, 6, 3, {4, 5}},
    };
    for (const Case& c : cases) {
        // The leftover 99 is in no expected set, so a case passes only if getGripIDs drops what
        // the set held before, even for a count of zero.
        std::set<int> ids = {99};
        TestManip::getGripIDs(c.first, c.end, c.count, ids);
        EXPECT_EQ(ids, c.want) << c.first << ".." << c.end << " x" << c.count;
    }
}

TEST(SelectionGrips, AWholeCurveHasGripsOnItsPinsAndDeleteHandlesOnlyInCurveMode)
{
    for (bool curveMode : {true, false}) {
        SCOPED_TRACE(curveMode ? "curve mode" : "segment mode");
        Bench b;
        KCurveOperator* op = b.layer.stroke(0, 0, 99, 0, 99);
        // The ends already carry pins at 0 and 99, so this is the only inner pin and the only one
        // that may get a delete handle.
        ASSERT_TRUE(op->addPin(Point2(40, 0), 40));
        b.start(curveMode);
        b.selectCurve(op);
        const std::map<int, KCurveGripManip*> g = b.grips(op);
        EXPECT_EQ(keys(g), (std::vector<int>{0, 40, 99}));
        for (const auto& [index, grip] : g) {
            EXPECT_EQ(grip->getPosition(), Point(index, 0, 0));
            EXPECT_EQ(grip->getParent(), b.manip.get());
            EXPECT_EQ(b.manip->deleteHandleOf(grip) != nullptr, curveMode && index == 40) << index;
        }
    }
}

TEST(SelectionGrips, APinBeyondThePolylineGetsNoGrip)
{
    // Imported curves carry pins at 0 and 255 whatever their polyline.
    Bench b;
    KCurveOperator* op = b.layer.stroke(0, 0, 99, 0, 99);
    b.start(true);
    ASSERT_TRUE(op->addPin(Point2(300, 0), 255));
    // The operator keeps all three pins; only the grips are filtered. The pin at 99 is no longer
    // the last in the list, so this setup tells an end of the polyline from an end of the pin
    // list.
    ASSERT_EQ(pinIndices(op), (std::vector<int>{0, 99, 255}));
    b.selectCurve(op);
    EXPECT_EQ(keys(b.grips(op)), (std::vector<int>{0, 99}));
    // The polyline's end stays an end: no delete handle.
    EXPECT_EQ(b.manip->deleteHandleOf(b.grips(op).at(99)), nullptr);
}

// Touching segments merge into one run, and runs are numbered along the curve. Each run gets the
// three grips set by Bench::start: segments 0 and 1 span vertices 0 to 25, so the middle one is
// trunc(26 / 2 + 0.5) = 13, while segment 3 spans 40 to 60 and gets 40 + trunc(21 / 2 + 0.5) = 51.
TEST(SelectionGrips, SelectedSegmentsFormRunsWithTheirOwnGrips)
{
    struct Case {
        const char* name;
        std::vector<int> segments;
        std::map<int, int> want;  // vertex -> run
    };
    const std::vector<Case> cases = {
        {"adjacent", {0, 1}, {{0, 0}, {13, 0}, {25, 0}}},
        {"apart", {0, 3}, {{0, 0}, {6, 0}, {10, 0}, {40, 1}, {51, 1}, {60, 1}}},
        {"one inner", {2}, {{25, 0}, {33, 0}, {40, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Crossed b(false);
        for (int s : c.segments)
            b.selectSegment(b.line, s);
        std::map<int, int> got;
        for (const auto& [g, info] : b.manip->curveGrips().at(b.line))
            got[info.first] = info.second;
        EXPECT_EQ(got, c.want);
        EXPECT_TRUE(b.manip->deleteHandleOf(b.grips(b.line).begin()->second) == nullptr);
    }
}

// getGripIDs answers a count of one with a single middle index, yet a run has to show both its
// ends, so a count of one must not reach it unchanged.
TEST(SelectionGrips, OneGripPerRunIsTwoAtItsEnds)
{
    Crossed b(false);
    // Replaces the three set by start(), and comes before the selection so that the grips are
    // built with the new count.
    b.manip->initNumGrips(1);
    b.selectSegment(b.line, 1);
    EXPECT_EQ(keys(b.grips(b.line)), (std::vector<int>{10, 25}));
}

TEST(SelectionGrips, TheDeleteHandleRemovesItsPinAtThePress)
{
    Bench b;
    KCurveOperator* op = b.layer.stroke(0, 0, 99, 0, 99);
    ASSERT_TRUE(op->addPin(Point2(40, 0), 40));
    ASSERT_TRUE(op->addPin(Point2(70, 0), 70));
    b.start(true);
    b.selectCurve(op);
    // Connected after the selection, so the recorded counts begin with the removal: four pins
    // become three.
    PinCounts pins(*b.manip);
    const std::vector<int>& counts = pins.counts;
    KCurveGripManip* grip40 = b.grips(op).at(40);
    // Not held here: the press takes it out while it is still sending.
    DeleteHandleManip* handle = b.manip->deleteHandleOf(grip40);
    ASSERT_NE(handle, nullptr);
    const krLinear::AffineMatrix id(1.0);
    // A press carries button 1 as both the new button and the held one; the release below has it
    // as the new button with none held.
    krUI::MouseEvent press = b.view.at(Point(40, 6, 0), 1, 1);
    handle->manipEvent(b.view, press, id);
    EXPECT_EQ(pinIndices(op), (std::vector<int>{0, 70, 99}));
    EXPECT_EQ(counts, (std::vector<int>{3}));
    EXPECT_EQ(b.tool->applied, (std::vector<std::string>{"remove pin"}));
    EXPECT_EQ(keys(b.grips(op)), (std::vector<int>{0, 70, 99}));
    EXPECT_EQ(handle->getParent(), nullptr);
    // The release that follows does nothing more.
    krUI::MouseEvent release = b.view.at(Point(40, 6, 0), 1, 0);
    handle->manipEvent(b.view, release, id);
    EXPECT_EQ(b.tool->applied.size(), 1u);
}

TEST(SelectionGrips, TheGripCountRedistributesPinsOnlyInCurveMode)
{
    for (bool curveMode : {true, false}) {
        SCOPED_TRACE(curveMode ? "curve mode" : "segment mode");
        Bench b;
        KCurveOperator* op = b.layer.stroke(0, 0, 100, 0, 100);
        b.start(curveMode);
        b.selectCurve(op);
        // start() set the count to three. The curve has only two pins, so it is the stored count,
        // not the number of pins, that decides whether anything changed.
        b.manip->updateNumGrips(3);
        EXPECT_TRUE(b.tool->applied.empty()) << "the same count commits nothing";
        // For i = 1 to 3 the products are 25.25, 50.5 and 75.75, which become 25, 51 and 76. i = 4
        // would give 101, one past the last vertex, so the end index 100 is set apart.
        b.manip->updateNumGrips(5);
        if (!curveMode) {
            EXPECT_TRUE(b.tool->applied.empty());
            EXPECT_EQ(pinIndices(op), (std::vector<int>{0, 100}));
            continue;
        }
        // 101 vertices: trunc(i / 4 * 101 + 0.5) for i = 1..3, then the end.
        EXPECT_EQ(pinIndices(op), (std::vector<int>{0, 25, 51, 76, 100}));
        EXPECT_EQ(b.tool->applied, (std::vector<std::string>{"numPinsChanged"}));
        EXPECT_EQ(keys(b.grips(op)), (std::vector<int>{0, 25, 51, 76, 100}));
        b.manip->updateNumGrips(2);
        EXPECT_EQ(pinIndices(op), (std::vector<int>{0, 100}));
        EXPECT_EQ(keys(b.grips(op)), (std::vector<int>{0, 100}));
    }
}

TEST(SelectionHandles, TheCycleButtonShowsForExactlyOneWholeCurve)
{
    Crossed b(false);
    // The button exists before anything is selected; the selection only shows or hides it.
    ASSERT_NE(b.manip->cycleButton(), nullptr);
    EXPECT_FALSE(b.manip->cycleButton()->isVisible());
    b.selectCurve(b.line);
    EXPECT_TRUE(b.manip->cycleButton()->isVisible());
    EXPECT_TRUE(b.manip->smoothCircle()->isVisible());
    EXPECT_EQ(b.manip->tsltManips().size(), 1u);
    // selectCurve adds to the selection, so two curves are selected from here on: each has its
    // translate handle, but the button and the circle go.
    b.selectCurve(b.crossings[0]);
    EXPECT_FALSE(b.manip->cycleButton()->isVisible());
    EXPECT_FALSE(b.manip->smoothCircle()->isVisible());
    EXPECT_EQ(b.manip->tsltManips().size(), 2u);
    b.selection()->clear();
    b.selectSegment(b.line, 1);
    EXPECT_FALSE(b.manip->cycleButton()->isVisible());
    EXPECT_TRUE(b.manip->tsltManips().empty()) << "a segment selection has no translate handles";
}

TEST(SelectionHandles, AfterUndoOrRedoOnlyTheStickersOfEveryJunctionRemain)
{
    Crossed b(true);
    b.selectCurve(b.line);
    ASSERT_GT(b.gripCount(), 0);
    ASSERT_FALSE(b.manip->tsltManips().empty());
    // Bench::start connected this signal to onUndoRedo, so the emit stands in for an undo without
    // any operation being rolled back.
    b.tool->undoRedoSignal.emit();
    EXPECT_TRUE(b.selection()->isEmpty());
    EXPECT_EQ(b.gripCount(), 0);
    EXPECT_TRUE(b.manip->tsltManips().empty());
    EXPECT_EQ(b.manip->stickers().size(), b.info->getAllJunctions().size());
    // The four crossings are parallel, so the only junctions are where each meets the line. The
    // fixed number also keeps the comparison above from passing with two empty sets.
    EXPECT_EQ(b.manip->stickers().size(), 4u);
}

TEST(SelectionHandles, APaintLayerMadeActiveRemovesEveryHandleAndAVectorLayerRebuildsThem)
{
    Crossed b(true);
    b.selectCurve(b.line);
    ASSERT_GT(b.gripCount(), 0);
    // getActiveVectorLayer() returns this pointer, and null is how the recording tool says that no
    // vector layer is active.
    b.tool->active = nullptr;
    b.tool->activeLayerSignal.emit();
    EXPECT_EQ(b.gripCount(), 0);
    EXPECT_TRUE(b.manip->tsltManips().empty());
    EXPECT_TRUE(b.manip->stickers().empty());

    fillstest::StrokeLayer other;
    b.tool->active = other.strokes.get();
    b.tool->activeLayerSignal.emit();
    // The recording tool changes this layer only through setOwnerGroup(), so the check shows that
    // the new layer was passed on to the tool.
    EXPECT_EQ(b.tool->getVectorLayer(), other.strokes.get());
    EXPECT_GT(b.gripCount(), 0) << "the selection's grips are rebuilt for the new layer";
    // One circle and one button: the pair built before went.
    int circles = 0, buttons = 0;
    for (int i = 0; i < b.manip->getNumChildren(); ++i) {
        circles += dynamic_cast<PolylineDrawManip*>(b.manip->getChild(i)) != nullptr &&
                   b.manip->getChild(i) == b.manip->smoothCircle();
        buttons += dynamic_cast<CheckMarkManip*>(b.manip->getChild(i)) != nullptr;
    }
    EXPECT_EQ(circles, 1);
    EXPECT_EQ(buttons, 1);
}

TEST(SelectionHandles, ADeletedCurveTakesItsGripsAndHidesTheButton)
{
    Bench b;
    KCurveOperator* line = b.layer.stroke(0, 0, 50, 0, 50);
    b.start(true);
    b.selectCurve(line);
    ASSERT_EQ(b.gripCount(), 2);
    ASSERT_TRUE(b.manip->cycleButton()->isVisible());
    // The layer lets go of the operator: its destruction reaches the grips.
    b.selection()->setSigChangedSuppressed(true);
    // With the change signal held back the manipulator is not told that the selection is empty, so
    // the grips have to go through the destruction of the operator.
    b.selection()->clear();
    b.selection()->setSigChangedSuppressed(false);
    b.layer.ops.clear();
    b.layer.group->removeEntity(line);
    EXPECT_EQ(b.gripCount(), 0);
    EXPECT_FALSE(b.manip->cycleButton()->isVisible());
    EXPECT_FALSE(b.manip->smoothCircle()->isVisible());
}

TEST(SelectionHandles, TheMinimumDragDistanceIsReadOncePerProcess)
{
    // No Bench is made here, so the resource must be declared by hand before the first
    // constructor.
    declareEditResources();
    kr::Reference<VectorSelectManip> a(new VectorSelectManip());
    // The count belongs to the whole process, so it is one even if earlier tests made
    // manipulators.
    const int reads = VectorSelectManip::dragPinMinPixelsReads();
    kr::Reference<VectorSelectManip> b(new VectorSelectManip());
    EXPECT_EQ(VectorSelectManip::dragPinMinPixelsReads(), reads);
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(VectorSelectManip::dragPinMinPixels(), 8.0);
}

TEST(SelectionHandles, GripsFollowTheCurvesEntityOrderNotTheirAddresses)
{
    Bench b;
    // Curves made after others went reuse their memory: newer curves at
    // lower addresses.
    for (int i = 0; i < 8; ++i)
        b.layer.stroke(0, 10.0 * i, 30, 10.0 * i, 30);
    // The curves leave the group first, while ops still holds them and the indices are valid.
    for (int i = 0; i < 4; ++i)
        b.layer.group->removeEntity(b.layer.ops[i].get());
    b.layer.ops.erase(b.layer.ops.begin(), b.layer.ops.begin() + 4);
    for (int i = 0; i < 4; ++i)
        b.layer.stroke(0, 100.0 + 10.0 * i, 30, 100.0 + 10.0 * i, 30);
    std::vector<KCurveOperator*> ops;
    for (const auto& op : b.layer.ops)
        ops.push_back(op.get());
    b.start(true);
    for (KCurveOperator* op : ops)
        b.selectCurve(op);
    // The first grip child of each curve comes in the order of the ids.
    std::vector<uint64_t> order;
    for (int i = 0; i < b.manip->getNumChildren(); ++i) {
        auto* g = dynamic_cast<KCurveGripManip*>(b.manip->getChild(i));
        if (!g || dynamic_cast<StickerManip*>(g))
            continue;
        // The grip at vertex 0 stands for its curve, so each id is noted once.
        for (KCurveOperator* op : ops)
            if (b.grips(op).count(0) && b.grips(op).at(0) == g)
                order.push_back(op->getId());
    }
    // Without this an empty or partial list would also count as sorted.
    ASSERT_EQ(order.size(), ops.size());
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(SelectionHandles, WithoutAJunctionAnalysisNothingIsBuiltAndGesturesAreIgnored)
{
    Bench b;
    KCurveOperator* op = b.layer.stroke(0, 0, 50, 0, 50);
    EXPECT_GE(b.layer.evaluate(), 0);
    // Built by hand instead of through start(), because leaving out setDraggingInfo() is the case
    // under test.
    b.manip = kr::Reference<TestManip>(new TestManip());
    b.manip->setContext(b.tool.get());
    b.manip->start(b.layer.root.get());
    b.selectCurve(op);
    EXPECT_EQ(b.gripCount(), 0);
    EXPECT_TRUE(b.manip->stickers().empty());
    b.manip->updateNumGrips(5);
    EXPECT_EQ(pinIndices(op), (std::vector<int>{0, 50}));
    EXPECT_TRUE(b.tool->applied.empty());
    // The translate handle still moves the curve; its release commits.
    ASSERT_EQ(b.manip->tsltManips().size(), 1u);
    b.drag(b.manip->tsltManips().begin()->second.get(), Point(0, 0, 0), {Point(0, 5, 0)});
    EXPECT_EQ(b.tool->applied, (std::vector<std::string>{"translation by dragging"}));
}
