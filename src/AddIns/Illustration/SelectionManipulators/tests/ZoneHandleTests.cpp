// The zone and reshape handles against a recording zone tool: what the
// tool's start builds, button drags and clicks, the check mark, slider
// refusals, and the reshape grip with its end buttons.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/SelectionManipulators/ZoneManipulators.h"
#include "AddIns/Illustration/SelectionManipulators/CurveEditTools.h"
#include "AddIns/Illustration/VectorUtilities/KCurveContextUtil.h"
#include "SelectionTestUtil.h"

using namespace seltest;
using epIllustration::KCurveReshapeManip;
using epIllustration::KCurveZoneManip;
using epIllustration::SliderHandle;
using epIllustration::ZoneTool;

namespace {

// Slides to the nearest point of its list; with a zone tool it asks the
// tool first, as the curve tools' slider does.
class TestSlider : public SliderHandle {
public:
    TestSlider(const kr::vector<Point2>& points, int position, int id) : m_points(points), m_pos(position), m_id(id) {}
    void setPntCurve(const kr::vector<Point2>& points) override { m_points = points; }
    void setPosID(int index) override { m_pos = index; }
    int getPosID() const override { return m_pos; }
    int getManipID() const override { return m_id; }
    void setZoneTool(ZoneTool* tool) override { m_tool = tool; }
    // A release only emits its signal and a press is merely accepted; the position changes on
    // moves alone. Every path returns true, even when the tool refuses the new index.
    bool manipEvent(CallInfo& call, krUI::MouseEvent& event, const krLinear::AffineMatrix&) override
    {
        if (event.isButtonRelease()) {
            releasedSignal.emit(this);
            return true;
        }
        if (event.isButtonPress())
            return true;
        const Point p = getWorldPosition(&call.getCamera(), event.getLocalXY());
        // The search starts from index 0 and replaces it only for a strictly smaller distance, so
        // on a tie the lower index wins. With an empty list the loop doesn't run and no point is
        // read.
        int best = 0;
        for (int i = 1; i < m_points.size(); ++i)
            if (krLinear::distance2(m_points[i], Point2(p[0], p[1])) <
                krLinear::distance2(m_points[best], Point2(p[0], p[1])))
                best = i;
        // Without a tool the slider only reports the index and leaves its own position alone. With
        // one, it moves only if the tool accepts the boundary; id 1 marks the end slider.
        if (!m_tool)
            indexChangedSignal.emit(this, best);
        else if (m_tool->suggestWorkZoneBoundary(best, m_id == 1))
            m_pos = best;
        return true;
    }

private:
    kr::vector<Point2> m_points;
    int m_pos;
    int m_id;
    ZoneTool* m_tool = nullptr;
};

// The signature has to match the maker type, since `ZoneBench` installs this function by its
// address.
SliderHandle* makeTestSlider(const kr::vector<Point2>& points, int position, int id)
{
    return new TestSlider(points, position, id);
}

// A reshape tool over one curve of the bench's layer that keeps its state
// as the curve tools do and writes down the steps.
class RecordingZoneTool : public RecordingCurveTool<epIllustration::ReshapeTool> {
public:
    // The operator may be null as long as `start` isn't called, because only `start` reads the
    // curve through it.
    RecordingZoneTool(Bench& b, KCurveOperator* op, bool reshape) : RecordingCurveTool(b), m_op(op), m_reshape(reshape) {}

    // The call is written into the same list as the other steps, so an unexpected one would break
    // the tests that compare the whole list.
    void transact() override { steps.push_back("transact"); }
    KCurveOperator* getOperator() override { return m_op; }
    // The zone is half open: `end` is one past its last point, so a zone of 10 to 30 has 20 points
    // and ends at point 29.
    void getWorkZone(int& begin, int& end) override
    {
        begin = m_begin;
        end = m_end;
    }
    const kr::vector<Point2>& getOldCurve() override { return m_old; }
    const kr::vector<Point2>& getPreview() override { return m_preview; }
    // The preview is the zone's part of the old curve raised by `bulge`, cut off at the curve's
    // end. An empty result still returns true but emits no signal, so listeners don't get a
    // preview without points.
    bool compute() override
    {
        m_preview.clear();
        for (int i = m_begin; i < m_end && i < m_old.size(); ++i)
            m_preview.append(Point2(m_old[i][0], m_old[i][1] + bulge));
        if (m_preview.size() > 0)
            previewSignal.emit();
        return true;
    }
    // The preview starts as an unraised copy of the zone, and a reshape tool forgets its grip. The
    // signal comes last so that listeners read the new state. The caller must keep `end` within
    // the curve, as the loop doesn't check it.
    void setInitWorkZone(int begin, int end) override
    {
        m_begin = begin;
        m_end = end;
        m_preview.clear();
        for (int i = begin; i < end; ++i)
            m_preview.append(m_old[i]);
        if (m_reshape)
            m_grip = -1;
        workZoneSignal.emit();
    }
    bool suggestWorkZoneBoundary(int index, bool isEnd) override
    {
        // Once a reshape tool has a grip, the grip takes the place of the opposite boundary in the
        // limits. With the grip at 20, the begin slider can reach 13 and the end slider 26,
        // whatever the zone is.
        const int lo = m_reshape && m_grip >= 0 ? m_grip : m_begin;
        const int hi = m_reshape && m_grip >= 0 ? m_grip : m_end;
        if (!isEnd) {
            if (index >= hi - 6)
                return false;
            // An unchanged index is accepted without a recompute, so a slider that is held still
            // emits no new previews.
            if (index != m_begin) {
                m_begin = index;
                compute();
            }
            return true;
        }
        if (index <= lo + 5)
            return false;
        // The slider stands on the last point of the zone, while the stored end is one past it.
        // Index 29 therefore matches a stored end of 30.
        if (index + 1 != m_end) {
            m_end = index + 1;
            compute();
        }
        return true;
    }
    // Dropping the bulge and recomputing brings the preview back to the old curve. The zone and
    // the grip index stay as they are.
    bool cancelChange() override
    {
        steps.push_back("cancel");
        bulge = 0.0;
        compute();
        return true;
    }
    void bakeChanges() override
    {
        // The step is recorded before the signal, because the listeners take their handles down
        // when it arrives.
        steps.push_back("bake");
        endedSignal.emit();
    }
    void setStartButtonPosition(const Point& p) override { m_startButton = p; }
    void setEndButtonPosition(const Point& p) override { m_endButton = p; }
    Point getStartButtonPosition() override { return m_startButton; }
    Point getEndButtonPosition() override { return m_endButton; }
    // The class always derives from `ReshapeTool`, so this null is what makes a plain zone tool
    // look like another kind to the handles.
    epIllustration::ReshapeTool* asReshapeTool() override { return m_reshape ? this : nullptr; }
    int getGripIndex() override { return m_grip; }
    // A negative index only clears the grip and sends nothing. Otherwise the position is refreshed
    // first, since the signal carries it along with a second point set off from it by an amount
    // worked out from the current preview.
    void setGripIndex(int index) override
    {
        m_grip = index;
        if (index < 0)
            return;
        updateGripPosition();
        gripMovedSignal.emit(m_gripPosition,
                             m_gripPosition + epIllustration::KCurveContextUtil::calculateOffset(m_preview, -1, -1));
    }
    Point getGripPosition() override { return m_gripPosition; }
    void setGripPosition(const Point& p) override { m_gripPosition = p; }
    // The point comes from the old curve, not from the preview, so a bulge doesn't show in it. An
    // index outside the curve leaves the last position.
    void updateGripPosition() override
    {
        if (m_grip >= 0 && m_grip < m_old.size())
            m_gripPosition = Point(m_old[m_grip][0], m_old[m_grip][1], 0);
    }

    // The curve is copied once here, and later previews are built from that copy. The preview and
    // the grip index are left as they were; handles that hear the signal can already read the new
    // zone and curve.
    void start(int begin, int end)
    {
        m_old = tessOf(m_op);
        m_begin = begin;
        m_end = end;
        startedSignal.emit();
    }

    double bulge = 0.0;

private:
    KCurveOperator* m_op;
    bool m_reshape;
    kr::vector<Point2> m_old, m_preview;
    // A grip index of -1 means that there is no grip yet.
    int m_begin = 0, m_end = 0, m_grip = -1;
    Point m_startButton{0, 0, 0}, m_endButton{0, 0, 0}, m_gripPosition{0, 0, 0};
};

// A layer with one straight curve of n points and the slider maker in place.
struct ZoneBench {
    Bench b;
    KCurveOperator* op;
    // Members are destroyed in reverse order, so the tool goes before the bench that it was built
    // with.
    std::unique_ptr<RecordingZoneTool> tool;
    epIllustration::CurveSliderMaker previous;

    explicit ZoneBench(int n, bool reshape, bool sliders = true)
    {
        // The slider maker is a shared setting, so the earlier one is kept for the destructor to
        // put back. Passing false for `sliders` installs none.
        previous = epIllustration::setCurveSliderMaker(sliders ? &makeTestSlider : nullptr);
        // A stroke of n - 1 unit steps has n points, and index and x are the same number
        // throughout these tests.
        op = b.layer.stroke(0, 0, n - 1, 0, n - 1);
        EXPECT_GE(b.layer.evaluate(), 0);
        tool = std::make_unique<RecordingZoneTool>(b, op, reshape);
    }
    ~ZoneBench()
    {
        // The signal goes out while the tool and the view both still exist, since members are
        // destroyed only after this body has run.
        tool->endedSignal.emit();
        epIllustration::setCurveSliderMaker(previous);
    }
    int rootChildren() const { return b.view.root->getNumChildren(); }
};

// The context has to be set before the tool starts, because the handles are built in answer to the
// start signal. The returned reference keeps the manipulator alive for the test.
template <class M>
kr::Reference<M> attach(ZoneBench& z)
{
    kr::Reference<M> m(new M());
    m->setContext(z.tool.get());
    return m;
}

}  // namespace

TEST(ZoneHandles, TheToolsStartBuildsSlidersLineButtonsAndCheckMark)
{
    ZoneBench z(40, false);
    kr::Reference<KCurveZoneManip> m = attach<KCurveZoneManip>(z);
    z.tool->start(10, 30);
    ASSERT_NE(m->getBeginSlider(), nullptr);
    ASSERT_NE(m->getEndSlider(), nullptr);
    EXPECT_EQ(m->getBeginSlider()->getPosID(), 10);
    EXPECT_EQ(m->getEndSlider()->getPosID(), 29);
    EXPECT_EQ(m->getBeginSlider()->getParent(), z.b.view.root.get());
    // The buttons stand at the ends of the whole curve, 0 and 39, not at the ends of the zone.
    EXPECT_EQ(m->startButton()->getPosition(), Point(0, 0, -0.5));
    EXPECT_EQ(m->endButton()->getPosition(), Point(39, 0, -0.5));
    EXPECT_EQ(z.tool->getStartButtonPosition(), Point(0, 0, -0.5));
    EXPECT_EQ(z.tool->getEndButtonPosition(), Point(39, 0, -0.5));
    // The preview of 20 points: its middle is point 10 of the zone, x = 20.
    EXPECT_EQ(m->checkMark()->getPosition(), Point(40, 20, 0));
    int s = 0, e = 0;
    m->zoneLine()->getRange(s, e);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(10, 30));
    // A second start rebuilds from the tool's zone.
    z.tool->endedSignal.emit();
    EXPECT_EQ(z.rootChildren(), 0);
    z.tool->start(5, 25);
    EXPECT_EQ(m->getEndSlider()->getPosID(), 24);
    // The six are two sliders, two buttons, the zone line and the check mark.
    EXPECT_EQ(z.rootChildren(), 6);
}

TEST(ZoneHandles, AButtonDragOnlyRecordsAPositionAndItsReleaseCancelsAndCommits)
{
    ZoneBench z(40, false);
    kr::Reference<KCurveZoneManip> m = attach<KCurveZoneManip>(z);
    z.tool->start(10, 30);
    z.b.drag(m->startButton(), Point(0, 0, 0), {Point(5, 5, 0)});
    EXPECT_EQ(m->startButton()->getPosition(), Point(0, 0, -0.5)) << "the button stays";
    EXPECT_EQ(z.tool->getStartButtonPosition(), Point(5, 5, 0));
    // The release first cancels the tool's change and then commits, so the committed state holds
    // the unchanged curve.
    EXPECT_EQ(z.tool->steps, (std::vector<std::string>{"cancel", "EditGripManip"}));
    // An undo moves it to the recorded place; the other is left alone.
    z.tool->undoRedoSignal.emit();
    EXPECT_EQ(m->startButton()->getPosition(), Point(5, 5, 0));
    // The end button's recorded place is still the one from the start, so the undo puts it back
    // where it was.
    EXPECT_EQ(m->endButton()->getPosition(), Point(39, 0, -0.5));
}

TEST(ZoneHandles, TheCheckMarkActsOnReleaseBakesAndLeavesNoHandles)
{
    ZoneBench z(40, false);
    kr::Reference<KCurveZoneManip> m = attach<KCurveZoneManip>(z);
    z.tool->start(10, 30);
    const krLinear::AffineMatrix id(1.0);
    krUI::MouseEvent press = z.b.view.at(m->checkMark()->getPosition(), 1, 1);
    m->checkMark()->manipEvent(z.b.view, press, id);
    EXPECT_TRUE(z.tool->steps.empty());
    krUI::MouseEvent release = z.b.view.at(m->checkMark()->getPosition(), 1, 0);
    // Baking ends the tool, and that drops the handles, the check mark included. The extra
    // reference keeps the mark alive until its own event handler has returned.
    kr::Reference<CheckMarkManip> held(m->checkMark());
    held->manipEvent(z.b.view, release, id);
    // The commit has to come before the bake.
    EXPECT_EQ(z.tool->steps, (std::vector<std::string>{"EditGripManip", "bake"}));
    EXPECT_EQ(m->checkMark(), nullptr);
    EXPECT_EQ(m->getBeginSlider(), nullptr);
    EXPECT_EQ(z.rootChildren(), 0);
}

TEST(ZoneHandles, ZoneSlidersStaySixPointsApart)
{
    struct Case {
        bool end;
        double x;
        int want;
    };
    // Zone 10..30: the begin slider may go up to 23, the end slider down to 16.
    for (const Case& c : {Case{false, 23, 23}, Case{false, 24, 10}, Case{true, 16, 16}, Case{true, 15, 29}}) {
        ZoneBench z(40, false);
        kr::Reference<KCurveZoneManip> m = attach<KCurveZoneManip>(z);
        z.tool->start(10, 30);
        SliderHandle* slider = c.end ? m->getEndSlider() : m->getBeginSlider();
        z.b.drag(slider, Point(c.end ? 29 : 10, 0, 0), {Point(c.x, 0, 0)});
        EXPECT_EQ(slider->getPosID(), c.want) << (c.end ? "end" : "begin") << " to " << c.x;
        // The release commits once, even when the tool refused the move.
        EXPECT_EQ(z.tool->steps, (std::vector<std::string>{"EditKSliderManip"}));
    }
}

TEST(ZoneHandles, WithoutTheCurveToolsSliderTheOtherHandlesStillWork)
{
    ZoneBench z(40, false, false);
    kr::Reference<KCurveZoneManip> m = attach<KCurveZoneManip>(z);
    z.tool->start(10, 30);
    EXPECT_EQ(m->getBeginSlider(), nullptr);
    EXPECT_EQ(m->getEndSlider(), nullptr);
    ASSERT_NE(m->checkMark(), nullptr);
    // Both signals are sent while there are no sliders, so the handlers have to cope with null
    // ones. The four children left are the two buttons, the line and the check mark.
    z.tool->undoRedoSignal.emit();
    z.tool->workZoneSignal.emit();
    EXPECT_EQ(z.rootChildren(), 4);
}

TEST(ReshapeHandles, EndButtonsRestartFromHalfTheCurveWithTheGripAtItsEnd)
{
    struct Case {
        bool start;
        std::pair<int, int> zone;
        int grip;
    };
    // Half of 10 points is 5, which gives the zones 0 to 5 and 5 to 10. The end is exclusive, so
    // the grip of the second zone sits on point 9.
    for (const Case& c : {Case{true, {0, 5}, 0}, Case{false, {5, 10}, 9}}) {
        SCOPED_TRACE(c.start ? "start button" : "end button");
        ZoneBench z(10, true);
        kr::Reference<KCurveReshapeManip> m = attach<KCurveReshapeManip>(z);
        // This zone differs from both expected ones, so a button that did nothing would fail the
        // test.
        z.tool->start(2, 9);
        ASSERT_NE(m->grip(), nullptr);
        KCurveGripManip* button = c.start ? m->startButton() : m->endButton();
        // The empty list of moves makes this a click.
        z.b.drag(button, button->getPosition(), {});
        int b = 0, e = 0;
        z.tool->getWorkZone(b, e);
        EXPECT_EQ(std::make_pair(b, e), c.zone);
        EXPECT_EQ(z.tool->getGripIndex(), c.grip);
        EXPECT_EQ(m->grip()->getPosition(), Point(c.grip, 0, 0));
        EXPECT_EQ(z.tool->steps, (std::vector<std::string>{"cancel", "EditGripManip"}));
        // The slider and button at the grip's end hide.
        EXPECT_EQ(m->getBeginSlider()->isVisible(), !c.start);
        EXPECT_EQ(m->startButton()->isVisible(), !c.start);
        EXPECT_EQ(m->getEndSlider()->isVisible(), c.start);
        EXPECT_EQ(m->endButton()->isVisible(), c.start);
    }
}

TEST(ReshapeHandles, TheGripFollowsThePreviewUntilItIsDragged)
{
    ZoneBench z(40, true);
    kr::Reference<KCurveReshapeManip> m = attach<KCurveReshapeManip>(z);
    z.tool->start(10, 30);
    // The first preview centres the grip in the zone: 10 + 20 / 2.
    EXPECT_EQ(z.tool->getGripIndex(), 20);
    EXPECT_EQ(m->grip()->getPosition(), Point(20, 0, 0));
    z.b.drag(m->grip(), Point(20, 0, 0), {Point(21, 6, 0)});
    EXPECT_TRUE(m->isGripDragged());
    EXPECT_EQ(z.tool->getGripPosition(), Point(21, 6, 0));
    EXPECT_EQ(z.tool->steps.back(), "EditKGripManip");
    // Changing the bulge does nothing by itself; the recompute emits the preview signal that the
    // grip would follow if it had not been dragged.
    z.tool->bulge = 1.0;
    z.tool->compute();
    EXPECT_EQ(m->grip()->getPosition(), Point(21, 6, 0)) << "a dragged grip stays";
    // The check mark is placed from the dragged grip at (21, 6), not from the raised preview, and
    // stands 40 units away from it.
    const Point offset = m->checkMark()->getPosition() - krLinear::Vector(21, 6, 0);
    EXPECT_NEAR(std::hypot(offset[0], offset[1]), 40.0, 1e-9);
}

TEST(ReshapeHandles, AnUndoToAnOriginGripPositionTakesTheToolsRecomputedPoint)
{
    ZoneBench z(40, true);
    kr::Reference<KCurveReshapeManip> m = attach<KCurveReshapeManip>(z);
    z.tool->start(10, 30);
    // A recorded grip position at the origin counts as not set. The undo then has the tool look it
    // up from the grip index, 20 after the start, which gives (20, 0).
    z.tool->setGripPosition(Point(0, 0, 0));
    z.tool->undoRedoSignal.emit();
    EXPECT_EQ(m->grip()->getPosition(), Point(20, 0, 0));
}

TEST(ReshapeHandles, WithoutACurveOrWithAnotherKindOfToolNothingIsBuilt)
{
    {
        ZoneBench z(40, false);
        kr::Reference<KCurveReshapeManip> m = attach<KCurveReshapeManip>(z);
        z.tool->start(10, 30);
        EXPECT_EQ(m->grip(), nullptr);
        EXPECT_EQ(z.rootChildren(), 0);
    }
    {
        ZoneBench z(40, true);
        // The tool is replaced before the manipulator is attached, so that the manipulator listens
        // to the one without a curve.
        z.tool = std::make_unique<RecordingZoneTool>(z.b, nullptr, true);
        kr::Reference<KCurveReshapeManip> m = attach<KCurveReshapeManip>(z);
        // The signal is emitted directly because `start` would first read the points of the null
        // operator.
        z.tool->startedSignal.emit();
        EXPECT_EQ(z.rootChildren(), 0);
    }
}
