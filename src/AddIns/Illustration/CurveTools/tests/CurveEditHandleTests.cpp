// The slider and flip handles of the curve tools: which image a slider shows
// and how it is turned, what a drag reports with and without a zone tool,
// the flip button's clicks and shared images, and that the selection
// handles make these.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Core/tests/HandleTestUtil.h"
#include "AddIns/CommonModel/Display/Resources.h"
#include "AddIns/Illustration/CurveTools/CurveEditHandles.h"
#include "AddIns/Illustration/CurveTools/tests/CurveEditTestImages.h"
#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "Base/Linear/Matrix.h"
#include "Kernel/Support/Resources.h"

using epIllustration::KCurveFlipManip;
using epIllustration::KCurveSliderManip;
using cttest::declareEditImages;
using handletest::View;
using krLinear::Point;
using krLinear::Point2;

namespace {

// Plays mouse events into slider and flip handles hung under a test view and reads back their draw
// items, images and signals. A test that draws declares the images first, adds the handle to the
// view's root and calls update to have the draw item built. The declared images all differ in
// pixel width, so the mesh width tells which one is shown. The log structs connect to the handles'
// signals and keep what arrives, so a test can also assert that nothing was sent. The shared curve
// puts vertex i at (10i, 10i), which makes the nearest vertex to a pointer easy to work out.
kr::vector<Point2> fiveUpTheDiagonal()
{
    kr::vector<Point2> p;
    for (int i = 0; i < 5; ++i)
        p.push_back(Point2(10.0 * i, 10.0 * i));
    return p;
}

// Where the draw item puts a point of the square's own frame.
Point placed(const epCommonModel::DrawItem* item, const Point& local)
{
    // The result carries both the turn and the shift of the item. Subtracting the placed origin
    // from the placed (1,0,0) cancels the shift and leaves the direction of the square's x axis.
    Point out;
    item->transform().preMult(out, local);
    return out;
}

// Keeps each reported index in order of arrival, repeats included, and counts releases separately,
// so a test can check the exact sequence and not just the last value.
struct SliderLog : krRTB::SignalClient {
    std::vector<int> indices;
    int releases = 0;
    void changed(epIllustration::SliderHandle*, int index) { indices.push_back(index); }
    void released(epIllustration::SliderHandle*) { ++releases; }
};

// Keeps the pressed flag of each click signal in order; an empty list means that the button stayed
// silent.
struct FlipLog : krRTB::SignalClient {
    std::vector<bool> clicks;
    void on(epIllustration::FlipHandle*, bool pressed) { clicks.push_back(pressed); }
};

// Runs one slider per case through image choice, position and turn. The widths 20 and 30 belong to
// slider_passive and slider_end_passive, so the width alone separates an inner vertex from an end.
TEST(CurveSlider, EndsShowTheEndImageTheFarEndTurnedAndInnerVerticesFollowTheList)
{
    declareEditImages();
    View view;
    const struct {
        int index;
        double width;  // pixels of the image chosen, at one pixel a unit
        double dx, dy; // where the square's +x points
    } cases[] = {
        {0, 30.0, 1.0, 0.0},                      // start: the end image, the list's first step is along +x
        {2, 20.0, 2 / std::sqrt(13.0), 3 / std::sqrt(13.0)},  // inner: the slider image along (10,20) + (10,10)
        {4, 30.0, -M_SQRT1_2, -M_SQRT1_2},        // far end: the end image turned by pi
    };
    for (const auto& c : cases) {
        kr::vector<Point2> points = fiveUpTheDiagonal();
        // Moving vertex 1 off the diagonal gives the start a direction of its own and makes the
        // two steps at vertex 2 unequal: (10,20) plus (10,10) is (20,30), which normalises to
        // (2,3)/sqrt(13). On the plain diagonal, the sum and either step alone would give the same
        // direction.
        points[1] = Point2(10.0, 0.0);  // the first step along +x
        kr::Reference<KCurveSliderManip> slider(new KCurveSliderManip(points, c.index, 0));
        view.root->addChild(slider.get());
        view.update();
        ASSERT_TRUE(slider->drawItem()) << c.index;
        EXPECT_NEAR(handletest::meshWidth(slider->drawItem()->mesh()), c.width, 1e-4) << c.index;
        // Starts as true so that selectImage has to write false for indices 0 and 2; an output
        // left untouched would fail those cases.
        bool farEnd = true;
        slider->selectImage(true, farEnd);
        EXPECT_EQ(farEnd, c.index == 4) << c.index;
        const Point centre = placed(slider->drawItem(), Point(0, 0, 0));
        EXPECT_NEAR(centre[0], points[c.index][0], 1e-9) << c.index;
        EXPECT_NEAR(centre[1], points[c.index][1], 1e-9) << c.index;
        // The expected differences have length 1, so the transform only turns and shifts. The size
        // of the image lies in the mesh, which is measured separately above.
        const Point tip = placed(slider->drawItem(), Point(1, 0, 0));
        EXPECT_NEAR(tip[0] - centre[0], c.dx, 1e-6) << c.index;
        EXPECT_NEAR(tip[1] - centre[1], c.dy, 1e-6) << c.index;
        // Takes the handle out again so that the next case has only its own slider under the root.
        view.root->removeChild(slider.get());
    }
}

// Calls the direction rule directly, with no view or images, on the lists where a neighbouring
// step is missing or has no length.
TEST(CurveSlider, ADirectionSkipsRepeatedPointsAndFallsBackOnPlusX)
{
    krLinear::Point2 at;
    krLinear::Vector2Flt dir;
    // The repeated next point is left out: only (point - previous) counts.
    KCurveSliderManip::getVertexDirection({Point2(0, 0), Point2(0, 3), Point2(0, 3)}, 1, at, dir);
    // The step from (0,0) to (0,3) normalises to (0,1); the zero step to the repeated point adds
    // nothing. The tolerance is that of floats, since the direction is a Vector2Flt.
    EXPECT_NEAR(dir[0], 0.0f, 1e-6f);
    EXPECT_NEAR(dir[1], 1.0f, 1e-6f);
    // A single point has neither a previous nor a next neighbour, so there is no step to normalise
    // and the fixed direction (1,0) comes back exactly.
    KCurveSliderManip::getVertexDirection({Point2(2, 2)}, 0, at, dir);
    EXPECT_EQ(dir[0], 1.0f);
    EXPECT_EQ(dir[1], 0.0f);
}

// With no zone tool set, the slider only reports: the listener gets the index, and the slider's
// own index is left for others to change.
TEST(CurveSlider, WithoutAToolEveryHeldMoveReportsTheNearestVertexAndTheSliderStays)
{
    declareEditImages();
    View view;
    kr::Reference<KCurveSliderManip> slider(new KCurveSliderManip(fiveUpTheDiagonal(), 1, 0));
    view.root->addChild(slider.get());
    SliderLog log;
    slider->indexChangedSignal.connect(&log, &SliderLog::changed);
    slider->releasedSignal.connect(&log, &SliderLog::released);
    const krLinear::AffineMatrix id(1.0);
    // The two numbers after the point tell the events apart in these tests: 1, 1 is a press, 0, 1
    // a move with the button held, 1, 0 a release and 0, 0 a hover.
    krUI::MouseEvent press = view.at(Point(10, 10, 0), 1, 1);
    EXPECT_TRUE(slider->manipEvent(view, press, id));
    EXPECT_TRUE(slider->isDragging());
    // The first two points lie on either side of the diagonal, both nearest to vertex 3 at
    // (30,30). The last lies far off the curve and still resolves to vertex 0, as there is no
    // distance limit at 50 units.
    for (const Point& p : {Point(29, 31, 0), Point(31, 29, 0), Point(-50, 0, 0)}) {
        krUI::MouseEvent move = view.at(p, 0, 1);
        EXPECT_TRUE(slider->manipEvent(view, move, id));
    }
    // The repeated 3 shows that a move is reported even when the index is the same as before, so a
    // listener has to cope with duplicates.
    EXPECT_EQ(log.indices, (std::vector<int>{3, 3, 0}));
    EXPECT_EQ(slider->getPosID(), 1);
    krUI::MouseEvent release = view.at(Point(0, 0, 0), 1, 0);
    EXPECT_TRUE(slider->manipEvent(view, release, id));
    EXPECT_FALSE(slider->isDragging());
    EXPECT_EQ(log.releases, 1);
    // A move without a held drag reports nothing.
    krUI::MouseEvent hover = view.at(Point(40, 40, 0), 0, 0);
    slider->manipEvent(view, hover, id);
    // The hover at (40,40) would have added index 4 if the release had not ended the drag.
    EXPECT_EQ(log.indices.size(), 3u);
}

// A zone tool that accepts only the indices it is told and writes down
// every question; the rest of the tool is not asked for by a slider.
class JudgingZoneTool : public epIllustration::ZoneTool {
public:
    // Left empty, this refuses every index.
    std::vector<int> accepted;
    std::vector<std::pair<int, bool>> asked;
    bool suggestWorkZoneBoundary(int index, bool isEnd) override
    {
        // Written down before the verdict, so refused questions are recorded as well as accepted
        // ones.
        asked.emplace_back(index, isEnd);
        for (int a : accepted)
            if (a == index)
                return true;
        return false;
    }
    epKernel::OperationContext* getOperation() override { return nullptr; }
    epKernel::OccurrenceRoot* getOccurrenceRoot() override { return nullptr; }
    epKernel::OperationContext::EApplyResult apply(const char*) override { return 0; }
    bool endTool() override { return false; }
    bool startTool(epKernel::OccurrenceRoot*) override { return false; }
    void setHasEffectiveOperation(bool, bool) override {}
    void transact() override {}
    epCommonModel::KCurveOperator* getOperator() override { return nullptr; }
    void getWorkZone(int& b, int& e) override { b = e = -1; }
    const kr::vector<Point2>& getOldCurve() override { return m_none; }
    const kr::vector<Point2>& getPreview() override { return m_none; }
    bool compute() override { return false; }
    void setInitWorkZone(int, int) override {}
    bool cancelChange() override { return false; }
    void bakeChanges() override {}
    void setStartButtonPosition(const Point&) override {}
    void setEndButtonPosition(const Point&) override {}
    Point getStartButtonPosition() override { return Point(0, 0, 0); }
    Point getEndButtonPosition() override { return Point(0, 0, 0); }

private:
    // Returned by reference from both curve getters, so it has to be a member and not a local.
    kr::vector<Point2> m_none;
};

// With a zone tool set, the tool's answer decides whether the slider's own index changes, the
// reverse of the case without a tool.
TEST(CurveSlider, AZoneToolJudgesEachIndexAndARefusalKeepsThePosition)
{
    declareEditImages();
    View view;
    JudgingZoneTool tool;
    tool.accepted = {3};
    kr::Reference<KCurveSliderManip> slider(new KCurveSliderManip(fiveUpTheDiagonal(), 1, 1));
    slider->setZoneTool(&tool);
    view.root->addChild(slider.get());
    SliderLog log;
    slider->indexChangedSignal.connect(&log, &SliderLog::changed);
    const krLinear::AffineMatrix id(1.0);
    krUI::MouseEvent press = view.at(Point(10, 10, 0), 1, 1);
    slider->manipEvent(view, press, id);
    // Nearest to vertex 4, which is not in the accepted list, so the index stays at 1. The drag
    // itself goes on, and the next move is judged afresh.
    krUI::MouseEvent refused = view.at(Point(40, 40, 0), 0, 1);
    slider->manipEvent(view, refused, id);
    EXPECT_EQ(slider->getPosID(), 1);
    krUI::MouseEvent taken = view.at(Point(30, 30, 0), 0, 1);
    slider->manipEvent(view, taken, id);
    EXPECT_EQ(slider->getPosID(), 3);
    // An end slider (identifier 1) asks as the zone's end; nothing is signalled.
    EXPECT_EQ(tool.asked, (std::vector<std::pair<int, bool>>{{4, true}, {3, true}}));
    // The listener is connected and still hears nothing: an accepted index goes into the slider
    // itself instead of out through the signal.
    EXPECT_TRUE(log.indices.empty());
    // The draw item has to be rebuilt before its position and image reflect the accepted index.
    view.update();
    const Point centre = placed(slider->drawItem(), Point(0, 0, 0));
    EXPECT_NEAR(centre[0], 30.0, 1e-9);
    // Dragging shows the active slider image.
    EXPECT_NEAR(handletest::meshWidth(slider->drawItem()->mesh()), 22.0, 1e-4);
}

TEST(CurveSlider, WithoutAListNothingIsDrawn)
{
    declareEditImages();
    View view;
    // This constructor takes the index and the identifier but no points, so index 2 has nothing to
    // refer to yet.
    kr::Reference<KCurveSliderManip> slider(new KCurveSliderManip(2, 0));
    view.root->addChild(slider.get());
    view.update();
    EXPECT_FALSE(slider->drawItem());
    // Index 2 from the constructor becomes usable once the list arrives; the handle needs no new
    // index, only another update.
    slider->setPntCurve(fiveUpTheDiagonal());
    view.update();
    EXPECT_TRUE(slider->drawItem());
}

TEST(CurveFlip, PressSendsTrueReleaseFalseAndAReleaseBegunElsewhereNothing)
{
    declareEditImages();
    View view;
    kr::Reference<KCurveFlipManip> flip(new KCurveFlipManip());
    view.root->addChild(flip.get());
    view.update();
    FlipLog log;
    flip->clickedSignal.connect(&log, &FlipLog::on);
    const krLinear::AffineMatrix id(1.0);
    // The release counts as handled, although no press came before it and no click is sent.
    krUI::MouseEvent stray = view.at(Point(0, 0, 0), 1, 0);
    EXPECT_TRUE(flip->manipEvent(view, stray, id));
    EXPECT_TRUE(log.clicks.empty());
    krUI::MouseEvent press = view.at(Point(0, 0, 0), 1, 1);
    EXPECT_TRUE(flip->manipEvent(view, press, id));
    EXPECT_TRUE(flip->isPressed());
    // The pressed image ("smoothAll_active", 41 pixels) shows at once.
    EXPECT_EQ(flip->drawData().getImageIndex(), 2);
    EXPECT_NEAR(handletest::meshWidth(flip->drawData().drawItem()->mesh()), 41.0, 1e-4);
    krUI::MouseEvent release = view.at(Point(0, 0, 0), 1, 0);
    EXPECT_TRUE(flip->manipEvent(view, release, id));
    EXPECT_EQ(log.clicks, (std::vector<bool>{true, false}));
    // Index 0 is the normal image, so a release goes straight back to it although the pointer is
    // still over the button.
    EXPECT_EQ(flip->drawData().getImageIndex(), 0);
    EXPECT_NEAR(handletest::meshWidth(flip->drawData().drawItem()->mesh()), 40.0, 1e-4);
}

// The image choice is shared by the buttons, not held by each one. Making a button puts the
// default images back, which also changes buttons that already exist.
TEST(CurveFlip, ResourcesSetOnOneHoldForAllUntilTheNextButtonIsMade)
{
    declareEditImages();
    View view;
    kr::Reference<KCurveFlipManip> first(new KCurveFlipManip());
    view.root->addChild(first.get());
    view.update();
    EXPECT_NEAR(handletest::meshWidth(first->drawData().drawItem()->mesh()), 40.0, 1e-4);
    first->setResources(krString::CString("ui|epIllustration|KCurveEdit"), krString::CString("other_normal"),
                        krString::CString("other_hover"), krString::CString("other_pressed"));
    // Picked up at the next rebuild, here a zoom.
    view.zoom(2.0);
    view.update();
    // Other_normal is 50 pixels wide, and at zoom 2 a pixel covers half a unit, so the square is
    // 25 units wide.
    EXPECT_NEAR(handletest::meshWidth(first->drawData().drawItem()->mesh()), 50.0 / 2.0, 1e-4);
    kr::Reference<KCurveFlipManip> second(new KCurveFlipManip());
    EXPECT_EQ(KCurveFlipManip::imageInUse(0), epCommonModel::Resources::getInstance().getImage(
                                                  krString::CString("ui|epIllustration|KCurveEdit"),
                                                  krString::CString("smoothAll_passive")));
    // Nothing was set on the first button again; the rebuild at the new zoom makes it pick up the
    // defaults that the second button restored.
    view.zoom(1.0);
    view.update();
    EXPECT_NEAR(handletest::meshWidth(first->drawData().drawItem()->mesh()), 40.0, 1e-4);
}

TEST(CurveFlip, AMoveWithinToleranceIsNoMoveAndARealOneIsPlacedAtOnce)
{
    declareEditImages();
    View view;
    kr::Reference<KCurveFlipManip> flip(new KCurveFlipManip());
    view.root->addChild(flip.get());
    // Leaves the button clean, so the dirty flag below reflects setPosition alone.
    view.update();
    flip->setPosition(Point(krLinear::epsilonTol / 2, 0, 0));
    EXPECT_FALSE(flip->isDirty());
    flip->setPosition(Point(7, -3, 0));
    EXPECT_TRUE(flip->isDirty());
    // Called on the handle itself, without a view update, and enough to move the draw item and
    // clear the flag.
    flip->updateDraw();
    EXPECT_FALSE(flip->isDirty());
    const Point at = placed(flip->drawData().drawItem(), Point(0, 0, 0));
    EXPECT_NEAR(at[0], 7.0, 1e-12);
    EXPECT_NEAR(at[1], -3.0, 1e-12);
    Point loc;
    EXPECT_TRUE(flip->getManipLocation(loc));
    // A tolerance of zero asks for exactly the x that was set.
    EXPECT_NEAR(loc[0], 7.0, 0.0);
}

// The factories return the base handle types, so the casts check the concrete class, and the two
// identifiers check that index and identifier are not swapped.
TEST(CurveEditHandles, TheSelectionHandlesMakeTheseHandles)
{
    declareEditImages();
    kr::Reference<epIllustration::SliderHandle> slider(epIllustration::makeCurveSlider(fiveUpTheDiagonal(), 2, 1));
    auto* s = dynamic_cast<KCurveSliderManip*>(slider.get());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getPosID(), 2);
    EXPECT_EQ(s->getManipID(), 1);
    kr::Reference<epIllustration::FlipHandle> flip(epIllustration::makeCurveFlip());
    EXPECT_TRUE(dynamic_cast<KCurveFlipManip*>(flip.get()));
}

}  // namespace
