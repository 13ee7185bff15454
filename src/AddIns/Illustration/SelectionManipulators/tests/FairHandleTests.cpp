// The fair handles against a recording fair tool: range sliders six apart,
// an exchanged range, the grip by location and the check mark's restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/SelectionManipulators/FairManip.h"
#include "AddIns/Illustration/SelectionManipulators/CurveEditTools.h"
#include "SelectionTestUtil.h"

using namespace seltest;
using epIllustration::KCurveFairManip;
using epIllustration::SliderHandle;

namespace {

// Stands in for a range slider without drawing anything. dragTo() only announces the wanted index
// and leaves m_pos alone; the position changes when the handles answer with setPosID(). A refused
// drag can therefore be seen by getPosID() still giving the old value.
class FairSlider : public SliderHandle {
public:
    FairSlider(const kr::vector<Point2>&, int position, int id) : m_pos(position), m_id(id) {}
    void setPntCurve(const kr::vector<Point2>&) override {}
    void setPosID(int index) override { m_pos = index; }
    int getPosID() const override { return m_pos; }
    int getManipID() const override { return m_id; }
    void setZoneTool(epIllustration::ZoneTool*) override {}
    void dragTo(int index) { indexChangedSignal.emit(this, index); }

private:
    int m_pos;
    int m_id;
};

// FairBench installs this as the slider maker, and its slider() casts to FairSlider without a
// check, which holds only while each slider comes from here.
SliderHandle* makeFairSlider(const kr::vector<Point2>& points, int position, int id)
{
    return new FairSlider(points, position, id);
}

class RecordingFair : public RecordingCurveTool<epIllustration::FairTool> {
public:
    explicit RecordingFair(Bench& b, KCurveOperator* op) : RecordingCurveTool(b), m_operator(op)
    {
        // The line is copied once, here, so the operator must have been evaluated before the tool
        // is constructed.
        m_line = tessOf(op);
    }
    void restart() override
    {
        // With both ends at -1 there is no range: compute() then runs its loop from 0 to below -1,
        // leaves the preview empty and emits no signal.
        m_start = m_end = -1;
    }
    KCurveOperator* getOperator() override { return m_operator; }
    const kr::vector<Point2>& getPolyline() override { return m_line; }
    const kr::vector<Point2>& getPreview() override { return m_preview; }
    int getStartPoint() override { return m_start; }
    int getEndPoint() override { return m_end; }
    void setStartPoint(int i) override
    {
        m_start = i;
        startPointSignal.emit();
    }
    // The end is given exclusive, as the handles do.
    void setEndPoint(int e) override
    {
        // The inclusive end e - 1 is compared with the start. With start 25 and e = 11, 10 lies
        // before 25, so the end becomes 26 and the start 10. m_end has to be set first, as it
        // needs the old start. If e - 1 equals the start, the range is one point and nothing is
        // exchanged.
        const bool swapped = e - 1 < m_start;
        if (swapped) {
            m_end = m_start + 1;
            m_start = e - 1;
        } else {
            m_end = e;
        }
        endPointSignal.emit(swapped);
    }
    int getGripLocation() override { return location; }
    void setGripPosition(const Point& p) override
    {
        m_grip = p;
        // Nothing in this class clears the flag again, so the grip counts as moved for the rest of
        // the tool's life.
        m_moved = true;
    }
    Point getGripPosition() override { return m_grip; }
    bool isGripPositionChanged() override { return m_moved; }
    void compute(bool useGrip, const Point&) override
    {
        // The flag is recorded even when the range is empty. The preview repeats the x of each
        // vertex in the range at height 2, so the range 10 to 30 gives 20 points with x from 10 to
        // 29.
        computes.push_back(useGrip);
        m_preview.clear();
        for (int i = std::max(m_start, 0); i < m_end; ++i)
            m_preview.append(Point2(m_line[i][0], 2.0));
        if (m_preview.size() > 0)
            previewSignal.emit();
    }
    void updateCurve() override { steps.push_back("updateCurve"); }
    void updateCurveProxy() override { steps.push_back("updateCurveProxy"); }

    std::vector<bool> computes;
    // Which part of the range the grip holds: the tests below find it at the first point for 0,
    // inside the range for 1 and at the last point for 2.
    int location = 1;

private:
    KCurveOperator* m_operator;
    kr::vector<Point2> m_line, m_preview;
    int m_start = -1, m_end = -1;
    Point m_grip{0, 0, 0};
    bool m_moved = false;
};

struct FairBench {
    Bench b;
    std::unique_ptr<RecordingFair> tool;
    // Members are destroyed in reverse order, so this reference is released before the tool that
    // the manip has as its context, and the tool before the bench.
    kr::Reference<KCurveFairManip> manip{new KCurveFairManip()};
    epIllustration::CurveSliderMaker previous;

    FairBench()
    {
        declareEditResources();
        // The maker is global, so the previous one is kept for the destructor. It is replaced
        // before the manip gets its context and the started signal, so that sliders made from then
        // on are FairSliders.
        previous = epIllustration::setCurveSliderMaker(&makeFairSlider);
        KCurveOperator* op = b.layer.stroke(0, 0, 39, 0, 39);
        // Evaluating comes before the tool is built, because the tool's constructor copies the
        // tessellation.
        EXPECT_GE(b.layer.evaluate(), 0);
        tool = std::make_unique<RecordingFair>(b, op);
        manip->setContext(tool.get());
        tool->startedSignal.emit();
    }
    ~FairBench()
    {
        // The manip hears of the end while the tool still exists; only then is the global slider
        // maker put back.
        tool->endedSignal.emit();
        epIllustration::setCurveSliderMaker(previous);
    }
    void range(int s, int e)
    {
        // The start goes first, since setEndPoint() compares the new end with it. Steps recorded
        // so far are dropped, so a test sees only its own.
        tool->setStartPoint(s);
        tool->setEndPoint(e);
        tool->steps.clear();
    }
    FairSlider* slider(bool start) { return static_cast<FairSlider*>(start ? manip->startSlider() : manip->endSlider()); }
};

}  // namespace

TEST(FairHandles, SlidersKeepSixPositionsBetweenThem)
{
    struct Case {
        int s, e;  // the range, end exclusive
        bool start;
        int to;
        bool taken;
    };
    // The limit is a distance of 6 between the sliders. For the range 5 to 21 the end slider
    // stands at 20, so the start may go to 14 but not to 15. For 10 to 30 the start stands at 10,
    // so the end may go to 16 but not to 15.
    const std::vector<Case> cases = {
        {5, 21, true, 14, true}, {5, 21, true, 15, false}, {10, 30, false, 16, true}, {10, 30, false, 15, false}};
    for (const Case& c : cases) {
        FairBench f;
        f.range(c.s, c.e);
        const int before = f.slider(c.start)->getPosID();
        f.slider(c.start)->dragTo(c.to);
        EXPECT_EQ(f.slider(c.start)->getPosID(), c.taken ? c.to : before) << (c.start ? "start" : "end") << " to " << c.to;
        if (c.start)
            EXPECT_EQ(f.tool->getStartPoint(), c.taken ? c.to : c.s);
        else
            EXPECT_EQ(f.tool->getEndPoint(), c.taken ? c.to + 1 : c.e);
    }
}

TEST(FairHandles, AnExchangedRangeMovesBothSliders)
{
    FairBench f;
    f.tool->setStartPoint(25);
    f.tool->setEndPoint(11);
    EXPECT_EQ(f.tool->getStartPoint(), 10);
    EXPECT_EQ(f.slider(true)->getPosID(), 10);
    // The tool's exclusive end is 26 after the exchange, and the slider stands one before it, on
    // the old start.
    EXPECT_EQ(f.slider(false)->getPosID(), 25);
    EXPECT_TRUE(f.manip->grip()->isVisible());
    EXPECT_TRUE(f.manip->checkMark()->isVisible());
}

TEST(FairHandles, TheGripShapesThePreviewOnlyFromTheMiddle)
{
    for (int location : {0, 1, 2}) {
        SCOPED_TRACE(location);
        FairBench f;
        f.range(10, 30);
        f.tool->location = location;
        // The location is a plain field that tells nobody of a change, so the signal is sent by
        // hand.
        f.tool->gripLocationSignal.emit();
        // The slider at the end where the grip stands is hidden, the other one stays; with the
        // grip in the middle both are shown.
        EXPECT_EQ(f.manip->startSlider()->isVisible(), location != 0);
        EXPECT_EQ(f.manip->endSlider()->isVisible(), location != 2);
        // The preview covers x from 10 to 29 at height 2: its first point, the one at index 10 of
        // its 20, and its last. The last is 29 and not 30 because the end is exclusive.
        const double x = location == 0 ? 10 : location == 1 ? 20 : 29;
        EXPECT_EQ(f.manip->grip()->getPosition(), Point(x, 2, 0));
        f.tool->computes.clear();
        f.b.drag(f.manip->grip(), Point(x, 2, 0), {Point(x, 6, 0)});
        EXPECT_EQ(f.manip->grip()->getPosition(), Point(x, 6, 0));
        EXPECT_EQ(f.tool->getGripPosition(), Point(x, 6, 0));
        // One movement gives one computation, and it is asked to use the grip only when the grip
        // is in the middle. The list was cleared above to drop the computations made while the
        // range was set up.
        EXPECT_EQ(f.tool->computes, (std::vector<bool>{location == 1}));
        EXPECT_EQ(f.tool->steps.back(), "EditKGripManip");
    }
}

TEST(FairHandles, TheCheckMarkRemovesTheOverlayFirstAndStartsWithHiddenHandles)
{
    FairBench f;
    f.range(10, 30);
    const krLinear::AffineMatrix id(1.0);
    // The references keep both handles alive through the release, which detaches the overlay and
    // restarts the tool, so that they can still be examined afterwards.
    kr::Reference<CheckMarkManip> check(f.manip->checkMark());
    kr::Reference<PolylineDrawManip> overlay(f.manip->curveDraw());
    krUI::MouseEvent press = f.b.view.at(check->getPosition(), 1, 1);
    check->manipEvent(f.b.view, press, id);
    // The press alone commits nothing; the work is done on the release.
    EXPECT_TRUE(f.tool->steps.empty());
    krUI::MouseEvent release = f.b.view.at(check->getPosition(), 1, 0);
    check->manipEvent(f.b.view, release, id);
    EXPECT_EQ(f.tool->steps, (std::vector<std::string>{"updateCurve", "updateCurveProxy", "end", "start", "fresh"}));
    EXPECT_EQ(overlay->getParent(), nullptr);
    // The restart leaves the tool without a range, so there is nothing for the handles to stand
    // on.
    EXPECT_FALSE(f.manip->grip()->isVisible());
    EXPECT_FALSE(f.manip->startSlider()->isVisible());
    EXPECT_FALSE(f.manip->checkMark()->isVisible());
}

TEST(FairHandles, UndoRebuildsTheRangeAndAMovedGrip)
{
    FairBench f;
    f.range(10, 30);
    f.b.drag(f.manip->grip(), Point(20, 2, 0), {Point(20, 9, 0)});
    f.tool->undoRedoSignal.emit();
    // The grip keeps the height 9 it was dragged to. Placed anew from the preview it would have
    // come back at 2.
    EXPECT_EQ(f.manip->grip()->getPosition(), Point(20, 9, 0));
    EXPECT_EQ(f.slider(false)->getPosID(), 29);
    int s = 0, e = 0;
    f.manip->curveDraw()->getRange(s, e);
    // The overlay's range has an exclusive end like the tool's, so it gives 30 where the end
    // slider above gives 29.
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(10, 30));
}
