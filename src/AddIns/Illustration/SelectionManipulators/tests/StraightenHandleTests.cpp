// The straighten handles against a recording straighten tool: range
// sliders and their refusals, the fillet circles and their radius drags,
// the grip's circle, the check mark's restart and undo.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/SelectionManipulators/StraightenManip.h"
#include "AddIns/Illustration/SelectionManipulators/CurveEditTools.h"
#include "SelectionTestUtil.h"

using namespace seltest;
using epIllustration::KCurveStraightenManip;
using epIllustration::SliderHandle;

namespace {

// Reports the nearest point of its list while dragged; it has no tool.
class ReportingSlider : public SliderHandle {
public:
    // The point list and the position are plain storage, which the handles under test write
    // through setPntCurve and setPosID.
    ReportingSlider(const kr::vector<Point2>& points, int position, int id) : m_points(points), m_pos(position), m_id(id) {}
    void setPntCurve(const kr::vector<Point2>& points) override { m_points = points; }
    void setPosID(int index) override { m_pos = index; }
    int getPosID() const override { return m_pos; }
    int getManipID() const override { return m_id; }
    void setZoneTool(epIllustration::ZoneTool*) override {}
    // Emits the wanted index but leaves m_pos alone. The position changes only if a listener
    // answers with setPosID, which is how a test can tell an accepted move from a refused one.
    void dragTo(int index) { indexChangedSignal.emit(this, index); }
    void release() { releasedSignal.emit(this); }

private:
    kr::vector<Point2> m_points;
    int m_pos;
    int m_id;
};

// Matches what setCurveSliderMaker takes, so the manipulator builds these sliders in place of its
// usual ones.
SliderHandle* makeReportingSlider(const kr::vector<Point2>& points, int position, int id)
{
    return new ReportingSlider(points, position, id);
}

// Keeps the range half open: m_start is the first point and m_end is one past the last, with -1 in
// both while there is no range. The setters emit the tool's signals, so the handles react as they
// would to a real tool. The steps list comes from the base class.
class RecordingStraighten : public RecordingCurveTool<epIllustration::StraightenTool> {
public:
    explicit RecordingStraighten(Bench& b) : RecordingCurveTool(b)
    {
        // Points lie on the x axis one unit apart, so an index is also its x: point 29 is at (29,
        // 0). The expected coordinates below rely on this.
        for (int i = 0; i < 40; ++i)
            m_line.append(Point2(i, 0));
    }
    void restart() override
    {
        // Drops the range and the preview. The grip and the two radii keep their values.
        m_start = m_end = -1;
        m_preview.clear();
    }
    const kr::vector<Point2>& getPolyline() override { return m_line; }
    const kr::vector<Point2>& getPreview() override { return m_preview; }
    int getStartPoint() override { return m_start; }
    int getEndPoint() override { return m_end; }
    bool setStartPoint(int i) override
    {
        // Takes the index unchecked and leaves m_end alone, so a range is complete only after
        // setEndPoint.
        m_start = i;
        startPointSignal.emit();
        return true;
    }
    bool setEndPoint(int i) override
    {
        // An end on the start itself is refused: nothing changes and no signal goes out.
        if (i == m_start)
            return false;
        // An end before the start swaps the two roles. With the start at 10 and i = 4, m_end
        // becomes 11 and m_start 4, so the old start point stays inside the range. The signal
        // carries the flag because the start has then changed as well.
        const bool moved = i < m_start;
        if (moved) {
            m_end = m_start + 1;
            m_start = i;
        } else {
            m_end = i + 1;
        }
        endPointSignal.emit(moved);
        return true;
    }
    int getGripLocation() override { return location; }
    void setGripPosition(const Point& p) override
    {
        m_grip = p;
        // Marks the grip as moved by hand. From then on it keeps its place when a new preview
        // arrives, and at locations 0 and 2 it becomes the centre of a fillet circle.
        m_gripChanged = true;
    }
    Point getGripPosition() override { return m_grip; }
    bool isGripPositionChanged() override { return m_gripChanged; }
    double getBeginRadius() override { return m_beginRadius; }
    double getEndRadius() override { return m_endRadius; }
    void setBeginRadius(double r) override { m_beginRadius = r; }
    void setEndRadius(double r) override { m_endRadius = r; }
    Point2 getStartCircleCenter() override
    {
        // At location 0 a moved grip is the centre; otherwise it is the start point. The max keeps
        // the index valid while m_start is still -1.
        return location == 0 && m_gripChanged ? Point2(m_grip[0], m_grip[1]) : m_line[std::max(m_start, 0)];
    }
    Point2 getEndCircleCenter() override
    {
        // The mirror case for location 2. The last point is m_end - 1 because the range is half
        // open.
        return location == 2 && m_gripChanged ? Point2(m_grip[0], m_grip[1]) : m_line[std::max(m_end - 1, 0)];
    }
    bool isValidRadius(int, double r, int minimum) override
    {
        // Also checks the caller, which must pass 1 as the smallest radius.
        EXPECT_EQ(minimum, 1);
        return r <= maxRadius;
    }
    void compute() override
    {
        // The preview copies the range at y = 1, so a handle placed on the preview can be told
        // from one placed on the line at y = 0. Without a range the loop does not run, and the
        // signal still goes out with an empty preview.
        m_preview.clear();
        for (int i = std::max(m_start, 0); i < m_end; ++i)
            m_preview.append(Point2(m_line[i][0], 1.0));
        previewSignal.emit();
    }
    // The head and tail counts differ, so mixing them up would change the range that the first
    // test reads from the range line.
    int getHeaderNumTrimPnts() override { return 2; }
    int getTailNumTrimPnts() override { return 3; }
    void updateCurve() override { steps.push_back("updateCurve"); }

    // The named steps alone.
    std::vector<std::string> applied() const
    {
        std::vector<std::string> out;
        for (const std::string& st : steps)
            if (st != "updateCurve")
                out.push_back(st);
        return out;
    }

    // 0 puts the grip at the start, 2 at the end, and 1 in the middle of the preview.
    int location = 1;
    // Below the starting radii of 30: the first circles may be larger than a drag is allowed to
    // make them.
    double maxRadius = 12.0;

private:
    kr::vector<Point2> m_line, m_preview;
    int m_start = -1, m_end = -1;
    Point m_grip{0, 0, 0};
    bool m_gripChanged = false;
    double m_beginRadius = 30.0, m_endRadius = 30.0;
};

// Members are destroyed in reverse order, so the manipulator goes before the tool it listens to,
// and the tool before the bench it was built on.
struct StraightenBench {
    Bench b;
    RecordingStraighten tool{b};
    kr::Reference<KCurveStraightenManip> manip{new KCurveStraightenManip()};
    epIllustration::CurveSliderMaker previous;

    StraightenBench()
    {
        declareEditResources();
        // The maker is a global setting and must be in place before startedSignal, since the
        // handles are built in answer to that signal. The previous one is kept so that the
        // destructor can restore it for other tests.
        previous = epIllustration::setCurveSliderMaker(&makeReportingSlider);
        manip->setContext(&tool);
        tool.startedSignal.emit();
    }
    ~StraightenBench()
    {
        // Ends the tool while the manipulator, tool and bench are all still alive, then puts the
        // slider maker back.
        tool.endedSignal.emit();
        epIllustration::setCurveSliderMaker(previous);
    }
    // The range 10..30 as the user interface sets it.
    void range()
    {
        // The end slider's index 29 becomes an m_end of 30. The steps are cleared last, so a test
        // sees only what its own actions record.
        tool.setStartPoint(10);
        tool.setEndPoint(29);
        tool.steps.clear();
    }
    ReportingSlider* slider(bool begin)
    {
        // The cast holds because the bench installed makeReportingSlider before any slider was
        // built. Without handles the result is null.
        return static_cast<ReportingSlider*>(begin ? manip->beginSlider() : manip->endSlider());
    }
};

}  // namespace

TEST(StraightenHandles, ARangeShowsEveryHandleWithClosedFilletCircles)
{
    StraightenBench s;
    EXPECT_FALSE(s.manip->grip()->isVisible());
    EXPECT_TRUE(s.manip->rangeLine()->isVisible());
    s.range();
    EXPECT_TRUE(s.manip->beginSlider()->isVisible());
    EXPECT_EQ(s.manip->endSlider()->getPosID(), 29);
    EXPECT_TRUE(s.manip->grip()->isVisible());
    EXPECT_TRUE(s.manip->checkMark()->isVisible());
    // The test never calls compute, so the preview is the handles' answer to the range signals. It
    // holds 20 points, x = 10 to 29, and the grip stands on index 10, at (20, 1).
    EXPECT_EQ(s.manip->grip()->getPosition(), Point(20, 1, 0));
    for (const kr::vector<Point2>* c : {&s.manip->beginCirclePoints(), &s.manip->endCirclePoints()}) {
        ASSERT_EQ(c->size(), 33);
        EXPECT_EQ((*c)[0], (*c)[32]);
    }
    expectNear(s.manip->beginCirclePoints()[0], 40, 0, 1e-9, "begin circle about point 10, radius 30");
    expectNear(s.manip->endCirclePoints()[8], 29, 30, 1e-9, "end circle about point 29");
    EXPECT_EQ(s.manip->endCircle()->getCurve2D().size(), 33) << "the circle draws the new points";
    int a = 0, e = 0;
    s.manip->rangeLine()->getRange(a, e);
    // The range line's own range is wider than the tool's: the head trim of 2 gives 10 - 2 + 1 =
    // 9, and the tail trim of 3 gives 30 + 3 = 33.
    EXPECT_EQ(std::make_pair(a, e), std::make_pair(10 - 2 + 1, 30 + 3));
}

TEST(StraightenHandles, SlidersAreRefusedCloserThanSixPoints)
{
    struct Case {
        bool begin;
        int to;
        int start, end;
    };
    // The limit is on the index distance between the sliders. Begin at 23 against end 29 is 6 and
    // passes, 24 is 5 and is refused; end at 16 against begin 10 is 6 and passes, 15 is refused.
    // An accepted end of 16 reads back as 17, one past the last point.
    for (const Case& c : {Case{true, 23, 23, 30}, Case{true, 24, 10, 30}, Case{false, 16, 10, 17},
                          Case{false, 15, 10, 30}}) {
        StraightenBench s;
        s.range();
        s.slider(c.begin)->dragTo(c.to);
        EXPECT_EQ(s.tool.getStartPoint(), c.start) << (c.begin ? "begin" : "end") << " to " << c.to;
        EXPECT_EQ(s.tool.getEndPoint(), c.end);
        // An unchanged range of 10 and 30 marks a refused case, where the slider must still report
        // its old place, 10 or 29. In the accepted cases it reports the index it was dragged to.
        EXPECT_EQ(s.slider(c.begin)->getPosID(), c.start == 10 && c.end == 30 ? (c.begin ? 10 : 29) : c.to);
        s.slider(c.begin)->release();
        // The release records one step whether or not the drag was accepted.
        EXPECT_EQ(s.tool.applied(), (std::vector<std::string>{"EditKSliderManip"}));
    }
}

TEST(StraightenHandles, ARefusedRadiusLeavesTheCircle)
{
    StraightenBench s;
    s.range();
    const kr::vector<Point2> before = s.manip->beginCirclePoints();
    PolylineDrawManip* circle = s.manip->beginCircle();
    // From the centre (10, 0) the pointer at (25, 0) asks for a radius of 15, above the limit of
    // 12. The tool's radius and the drawn points must both stay as they were.
    s.b.drag(circle, Point(40, 0, 0), {Point(25, 0, 0)});
    EXPECT_EQ(s.tool.getBeginRadius(), 30.0);
    EXPECT_EQ(s.manip->beginCirclePoints(), before);
    // An accepted radius redraws it.
    s.b.drag(circle, Point(40, 0, 0), {Point(10, 8, 0)});
    // The pointer at (10, 8) is straight above the centre, so the radius is the full distance of 8
    // and not just an offset along x.
    EXPECT_EQ(s.tool.getBeginRadius(), 8.0);
    expectNear(s.manip->beginCirclePoints()[0], 18, 0, 1e-9, "radius 8 about point 10");
    EXPECT_EQ(s.tool.applied(), (std::vector<std::string>{"BeginCircleReleased", "BeginCircleReleased"}));
}

TEST(StraightenHandles, AtTheStartLocationTheBeginCircleFollowsTheGrip)
{
    StraightenBench s;
    s.range();
    // The location is a plain field, so the test has to emit the signal itself for the handles to
    // take notice.
    s.tool.location = 0;
    s.tool.gripLocationSignal.emit();
    EXPECT_FALSE(s.manip->beginSlider()->isVisible());
    EXPECT_TRUE(s.manip->endSlider()->isVisible());
    EXPECT_EQ(s.manip->grip()->getPosition(), Point(10, 1, 0));
    s.b.drag(s.manip->grip(), Point(10, 1, 0), {Point(12, 5, 0)});
    // The grip's new place (12, 5) is the centre, and the unchanged radius of 30 puts the circle's
    // first point at (42, 5).
    expectNear(s.manip->beginCirclePoints()[0], 42, 5, 1e-9, "centred on the grip");
    EXPECT_EQ(s.tool.steps.back(), "EditKGripManip");
    // A new preview leaves the dragged grip where it is.
    s.tool.compute();
    EXPECT_EQ(s.manip->grip()->getPosition(), Point(12, 5, 0));
}

TEST(StraightenHandles, TheCheckMarkWritesTheCurveAndRestartsWithOnlyTheRangeLine)
{
    StraightenBench s;
    s.range();
    const krLinear::AffineMatrix id(1.0);
    // The release replaces the check mark. This reference keeps the old one alive through its own
    // event handler and until the comparison below, so a new object cannot turn up at the same
    // address.
    kr::Reference<CheckMarkManip> check(s.manip->checkMark());
    krUI::MouseEvent press = s.b.view.at(check->getPosition(), 1, 1);
    check->manipEvent(s.b.view, press, id);
    EXPECT_TRUE(s.tool.steps.empty());
    krUI::MouseEvent release = s.b.view.at(check->getPosition(), 1, 0);
    check->manipEvent(s.b.view, release, id);
    // The order matters: the curve is written while the tool still has its range, and only then is
    // the tool ended and started afresh.
    EXPECT_EQ(s.tool.steps, (std::vector<std::string>{"updateCurve", "end", "start", "fresh"}));
    EXPECT_NE(s.manip->checkMark(), check.get());
    // The restart builds a new set of handles, but without a range all except the range line stay
    // hidden.
    EXPECT_FALSE(s.manip->checkMark()->isVisible());
    EXPECT_FALSE(s.manip->grip()->isVisible());
    EXPECT_FALSE(s.manip->beginSlider()->isVisible());
    EXPECT_TRUE(s.manip->rangeLine()->isVisible());
}

TEST(StraightenHandles, UndoRebuildsFromTheToolAndKeepsAMovedGrip)
{
    StraightenBench s;
    s.range();
    s.b.drag(s.manip->grip(), Point(20, 1, 0), {Point(21, 4, 0)});
    s.tool.undoRedoSignal.emit();
    // Unmoved, the grip would go back to the preview's middle at (20, 1). The tool reports it as
    // moved, so the rebuild takes its position from the tool.
    EXPECT_EQ(s.manip->grip()->getPosition(), Point(21, 4, 0));
    EXPECT_TRUE(s.manip->grip()->isVisible());
    EXPECT_TRUE(s.manip->endCircle()->isVisible());
    EXPECT_EQ(s.manip->endSlider()->getPosID(), 29);
    // Back to a state without a start: only the range line.
    s.tool.startTool(nullptr);
    s.tool.undoRedoSignal.emit();
    EXPECT_FALSE(s.manip->grip()->isVisible());
    EXPECT_TRUE(s.manip->rangeLine()->isVisible());
}

TEST(StraightenHandles, WithoutARootManipulatorNothingIsBuiltAndTheToolsSignalsAreHarmless)
{
    StraightenBench s;
    // The first start already built handles, so they are dropped before the root is taken away.
    // The second start then finds no root and leaves the handle pointers null.
    s.tool.endedSignal.emit();
    s.b.layer.root->setRootManip(nullptr);
    s.tool.startedSignal.emit();
    EXPECT_EQ(s.manip->grip(), nullptr);
    EXPECT_EQ(s.manip->beginSlider(), nullptr);
    // From here each signal reaches a manipulator without handles: start and end point, grip
    // location, then undo.
    s.range();
    s.tool.location = 2;
    s.tool.gripLocationSignal.emit();
    s.tool.undoRedoSignal.emit();
    EXPECT_EQ(s.manip->checkMark(), nullptr);
    // Restored before the bench goes, because its destructor emits endedSignal once more.
    s.b.layer.root->setRootManip(s.b.view.root.get());
}
