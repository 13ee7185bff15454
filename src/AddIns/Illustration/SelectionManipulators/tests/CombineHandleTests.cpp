// The combine handles against a recording combine tool: what each pick
// shows, buttons acting on release, a dragged grip that sliders and flips
// leave alone, undo with a restored grip, and the check mark's restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddIns/Illustration/DocumentModel/IllustrationPending.h"
#include "AddIns/Illustration/SelectionManipulators/CombineManip.h"
#include "AddIns/Illustration/SelectionManipulators/CurveEditTools.h"
#include "SelectionTestUtil.h"

using namespace seltest;
using epIllustration::FlipHandle;
using epIllustration::KCurveCombineManip;
using epIllustration::SliderHandle;

namespace {

class ListSlider : public SliderHandle {
public:
    // The points given here are dropped, so points() counts only what arrives later through
    // setPntCurve.
    ListSlider(const kr::vector<Point2>&, int position, int id) : m_pos(position), m_id(id) {}
    void setPntCurve(const kr::vector<Point2>& points) override { m_points = points; }
    void setPosID(int index) override { m_pos = index; }
    int getPosID() const override { return m_pos; }
    int getManipID() const override { return m_id; }
    void setZoneTool(epIllustration::ZoneTool*) override {}
    // Raises the signal without touching m_pos, so a changed getPosID afterwards shows that the
    // manipulator wrote the index back.
    void dragTo(int index) { indexChangedSignal.emit(this, index); }
    int points() const { return m_points.size(); }

private:
    kr::vector<Point2> m_points;
    int m_pos;
    int m_id;
};

SliderHandle* makeListSlider(const kr::vector<Point2>& points, int position, int id)
{
    return new ListSlider(points, position, id);
}

class TestFlip : public FlipHandle {
public:
    void setPosition(const Point& p) override { m_at = p; }
    Point getPosition() const override { return m_at; }
    bool manipEvent(CallInfo&, krUI::MouseEvent& event, const krLinear::AffineMatrix&) override
    {
        // Signals on both press and release, with true for the press, and leaves it to the
        // receiver to choose which one acts. Moves signal nothing.
        if (event.isButtonPress() || event.isButtonRelease())
            clickedSignal.emit(this, event.isButtonPress());
        return true;
    }

private:
    Point m_at{0, 0, 0};
};

FlipHandle* makeTestFlip()
{
    return new TestFlip();
}

class RecordingCombine : public RecordingCurveTool<epIllustration::CombineTool> {
public:
    RecordingCombine(Bench& b, KCurveOperator* first, KCurveOperator* second)
        : RecordingCurveTool(b), m_first(first), m_second(second)
    {
    }
    void restart() override
    {
        // Only the picked curves are forgotten; the polylines, indices, flips and grip keep their
        // values.
        m_start = m_end = nullptr;
    }
    const kr::vector<Point2>& getPreview() override { return m_preview; }
    const kr::vector<Point2>& getStartPolyline() override { return m_startLine; }
    const kr::vector<Point2>& getEndPolyline() override { return m_endLine; }
    int getStartIndex() override { return m_s; }
    int getEndIndex() override { return m_e; }
    void setStartIndex(int i) override { m_s = i; }
    void setEndIndex(int i) override { m_e = i; }
    KCurveOperator* getStartCurve() override { return m_start; }
    KCurveOperator* getStartProxyCurve() override { return m_start; }
    KCurveOperator* getEndProxyCurve() override { return m_end; }
    bool setStartPoint(const Point2& p, KCurveOperator* curve) override
    {
        m_start = curve;
        m_startLine = tessOf(curve);
        // The first stroke starts at x = 0 with vertices one unit apart, so x is the index: 30
        // gives 30. The state is complete before the signal goes out, because the manipulator
        // reads it back while handling the signal.
        m_s = static_cast<int>(p[0]);
        startPointSignal.emit();
        return true;
    }
    bool setEndPoint(const Point2& p, KCurveOperator* curve) override
    {
        m_end = curve;
        m_endLine = tessOf(curve);
        // The second stroke starts at x = 100, so a pick at x = 110 is index 10.
        m_e = static_cast<int>(p[0]) - 100;
        endPointSignal.emit();
        return true;
    }
    bool isStartDirFlipped() override { return m_startFlipped; }
    void setStartDirFlipped(bool on) override { m_startFlipped = on; }
    bool isEndDirFlipped() override { return m_endFlipped; }
    void setEndDirFlipped(bool on) override { m_endFlipped = on; }
    // The bridge from the start point to the end point, bulging up by the
    // flips; through the grip when one was dragged.
    void updateCurveProxy(bool& a, bool& b, bool useGrip) override
    {
        // The two arguments are outputs and receive the current flips. Both picks must have been
        // made, since the points below are read from both polylines without a check.
        a = m_startFlipped;
        b = m_endFlipped;
        m_preview.clear();
        const Point2 p = m_startLine[m_s], q = m_endLine[m_e];
        // The bulge is 10, plus 5 for each flipped end, unless a moved grip is to be used, in
        // which case its y is the bulge. The factor 4t(1 - t) is 1 at t = 0.5, so with both ends
        // at y = 0 the middle point, index 10, lies exactly at that height. The grip's x has no
        // effect.
        const double lift = useGrip && m_gripMoved ? m_grip[1] : 10.0 + (m_startFlipped ? 5 : 0) + (m_endFlipped ? 5 : 0);
        for (int i = 0; i <= 20; ++i) {
            const double t = i / 20.0;
            m_preview.append(Point2(p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t + lift * 4 * t * (1 - t)));
        }
        // Sent after the points are filled in, so a listener finds the whole preview.
        previewSignal.emit();
    }
    void setGripPosition(const Point& p) override
    {
        m_grip = p;
        // Marks the grip as moved even when the point equals the old one; from then on
        // updateCurveProxy can take its height.
        m_gripMoved = true;
    }
    Point getGripPosition() override { return m_grip; }
    bool isGripPositionChanged() override { return m_gripMoved; }
    void clearPreview() override { m_preview.clear(); }

    // Sets the grip as an undo would leave it, with the moved flag chosen freely and no signal, so
    // the test decides when the manipulator hears of it.
    void restoreGrip(const Point& p, bool moved)
    {
        m_grip = p;
        m_gripMoved = moved;
    }

    KCurveOperator* m_first;

private:
    KCurveOperator* m_second;
    kr::vector<Point2> m_preview, m_startLine, m_endLine;
    KCurveOperator* m_start = nullptr;
    KCurveOperator* m_end = nullptr;
    int m_s = 0, m_e = 0;
    bool m_startFlipped = false, m_endFlipped = false, m_gripMoved = false;
    Point m_grip{0, 0, 0};

public:
    KCurveOperator* second() const { return m_second; }
};

struct CombineBench {
    Bench b;
    std::unique_ptr<RecordingCombine> tool;
    kr::Reference<KCurveCombineManip> manip{new KCurveCombineManip()};
    epIllustration::CurveSliderMaker previousSlider;
    epIllustration::CurveFlipMaker previousFlip;

    CombineBench()
    {
        declareEditResources();
        // The makers go in before startedSignal, so that the handles made for the session are the
        // test ones. The old makers are kept for the destructor.
        previousSlider = epIllustration::setCurveSliderMaker(&makeListSlider);
        previousFlip = epIllustration::setCurveFlipMaker(&makeTestFlip);
        KCurveOperator* a = b.layer.stroke(0, 0, 40, 0, 40);
        KCurveOperator* c = b.layer.stroke(100, 0, 140, 0, 40);
        EXPECT_GE(b.layer.evaluate(), 0);
        tool = std::make_unique<RecordingCombine>(b, a, c);
        manip->setContext(tool.get());
        tool->startedSignal.emit();
    }
    ~CombineBench()
    {
        // The session ends while the tool and the test makers are still in place. Putting the old
        // makers back keeps later tests in the same process unaffected.
        tool->endedSignal.emit();
        epIllustration::setCurveSliderMaker(previousSlider);
        epIllustration::setCurveFlipMaker(previousFlip);
    }
    // Picks 30 on the first curve and 110 on the second.
    void pick()
    {
        tool->setStartPoint(Point2(30, 0), tool->m_first);
        tool->setEndPoint(Point2(110, 0), tool->second());
        // Drops whatever the picks recorded, so a test sees only the steps of its own actions.
        tool->steps.clear();
    }
    ListSlider* slider(bool start) { return static_cast<ListSlider*>(start ? manip->startSlider() : manip->endSlider()); }
};

}  // namespace

TEST(CombineHandles, EachPickShowsItsHandles)
{
    CombineBench c;
    EXPECT_FALSE(c.manip->startSlider()->isVisible());
    c.tool->setStartPoint(Point2(30, 0), c.tool->m_first);
    EXPECT_TRUE(c.manip->startSlider()->isVisible());
    EXPECT_EQ(c.slider(true)->getPosID(), 30);
    // A stroke of 40 segments has 41 vertices, all passed on by the manipulator.
    EXPECT_EQ(c.slider(true)->points(), 41);
    EXPECT_FALSE(c.manip->grip()->isVisible());
    c.tool->setEndPoint(Point2(110, 0), c.tool->second());
    EXPECT_TRUE(c.manip->endSlider()->isVisible());
    EXPECT_FALSE(c.manip->previewDraw()->isVisible());
    // The bridge from (30, 0) to (110, 0) bulges 10 up at its middle.
    EXPECT_EQ(c.manip->grip()->getPosition(), Point(70, 10, 0));
    // The middle is at x = (30 + 110) / 2 = 70. The check mark stands 40 above the grip, and the
    // flips sit 20 to the inner side of their points, the start one 20 above and the end one 20
    // below.
    EXPECT_EQ(c.manip->checkMark()->getPosition(), Point(70, 50, 0));
    EXPECT_EQ(c.manip->startFlip()->getPosition(), Point(50, 20, 0));
    EXPECT_EQ(c.manip->endFlip()->getPosition(), Point(90, -20, 0));
    EXPECT_TRUE(c.manip->startFlip()->isVisible());
}

TEST(CombineHandles, FlipsAndTheCheckMarkActOnTheirRelease)
{
    CombineBench c;
    c.pick();
    const krLinear::AffineMatrix id(1.0);
    krUI::MouseEvent press = c.b.view.at(Point(0, 0, 0), 1, 1);
    krUI::MouseEvent release = c.b.view.at(Point(0, 0, 0), 1, 0);
    // A press alone must neither flip the direction nor record a step.
    c.manip->startFlip()->manipEvent(c.b.view, press, id);
    EXPECT_FALSE(c.tool->isStartDirFlipped());
    EXPECT_TRUE(c.tool->steps.empty());
    c.manip->startFlip()->manipEvent(c.b.view, release, id);
    EXPECT_TRUE(c.tool->isStartDirFlipped());
    // The start flip adds 5 to the bulge of 10, and the grip, not yet dragged, follows the middle
    // of the new preview.
    EXPECT_EQ(c.manip->grip()->getPosition(), Point(70, 15, 0));
    c.manip->endFlip()->manipEvent(c.b.view, press, id);
    c.manip->endFlip()->manipEvent(c.b.view, release, id);
    EXPECT_EQ(c.tool->steps, (std::vector<std::string>{"StartFlipClicked", "EndFlipClicked"}));
    // Holds a reference so that the check mark lives through its own release, which ends the
    // session and starts it again.
    kr::Reference<CheckMarkManip> check(c.manip->checkMark());
    check->manipEvent(c.b.view, press, id);
    EXPECT_EQ(c.tool->steps.size(), 2u);
    check->manipEvent(c.b.view, release, id);
    EXPECT_EQ(c.tool->steps, (std::vector<std::string>{"StartFlipClicked", "EndFlipClicked", "end", "start", "fresh"}));
    EXPECT_FALSE(c.manip->grip()->isVisible());
    EXPECT_FALSE(c.manip->endSlider()->isVisible());
}

TEST(CombineHandles, ADraggedGripStaysWhenSlidersAndFlipsMove)
{
    CombineBench c;
    c.pick();
    // The whole drag records a single step, and the grip stays where it was let go, off the middle
    // of the bridge.
    c.b.drag(c.manip->grip(), Point(70, 10, 0), {Point(72, 25, 0)});
    EXPECT_EQ(c.tool->steps, (std::vector<std::string>{"EditKGripManip"}));
    EXPECT_EQ(c.manip->grip()->getPosition(), Point(72, 25, 0));
    c.slider(true)->dragTo(20);
    EXPECT_EQ(c.tool->getStartIndex(), 20);
    EXPECT_EQ(c.slider(true)->getPosID(), 20);
    EXPECT_EQ(c.manip->grip()->getPosition(), Point(72, 25, 0));
    // The start point is now (20, 0), so the flip moves along with it to 20 right and 20 up, while
    // the grip does not. An undragged grip would have gone to the new middle, x = 65.
    EXPECT_EQ(c.manip->startFlip()->getPosition(), Point(40, 20, 0));
    // The preview was recomputed through the grip.
    EXPECT_NEAR(c.tool->getPreview()[10][1], 25, 1e-9);
}

// There is no second polyline to bridge to, so moving the slider may store the index but must not
// ask for a new preview.
TEST(CombineHandles, WithOnlyTheFirstCurveASliderMoveClearsThePreview)
{
    CombineBench c;
    c.tool->setStartPoint(Point2(30, 0), c.tool->m_first);
    const Point flip = c.manip->startFlip()->getPosition();
    c.slider(true)->dragTo(12);
    EXPECT_EQ(c.tool->getStartIndex(), 12);
    EXPECT_TRUE(c.tool->getPreview().size() == 0);
    EXPECT_EQ(c.manip->startFlip()->getPosition(), flip) << "no preview: the flip stays";
}

TEST(CombineHandles, UndoRestoresAMovedGripButAnOriginGripStaysOnTheMiddle)
{
    struct Case {
        Point stored;
        Point want;
    };
    // The second case stores the origin with the moved flag off, so the grip must stay on the
    // middle of the bridge, (70, 10), instead of jumping to (0, 0).
    for (const Case& k : {Case{Point(75, 30, 0), Point(75, 30, 0)}, Case{Point(0, 0, 0), Point(70, 10, 0)}}) {
        CombineBench c;
        c.pick();
        c.tool->restoreGrip(k.stored, k.stored != Point(0, 0, 0));
        // restoreGrip sends no signal, so this is what makes the manipulator read the restored
        // grip.
        c.tool->undoRedoSignal.emit();
        EXPECT_EQ(c.manip->grip()->getPosition(), k.want);
        EXPECT_TRUE(c.manip->grip()->isVisible());
        EXPECT_TRUE(c.manip->endSlider()->isVisible());
    }
}
