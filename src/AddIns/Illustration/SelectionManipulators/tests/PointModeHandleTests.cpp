// The point-mode handles against a recording shape tool: grips and delete
// handles per definition point, the free curve's preview and check mark,
// inserting on the preview, a circle pulled out from its centre, and the
// check mark's finish.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AddIns/Illustration/SelectionManipulators/CurveEditTools.h"
#include "AddIns/Illustration/SelectionManipulators/PointModeManip.h"
#include "SelectionTestUtil.h"

using namespace seltest;
using epIllustration::KCurvePointModeManip;

namespace {

// Keeps definition points as the shape implementations do.
class RecordingShapes : public RecordingCurveTool<epIllustration::PointTool> {
public:
    // The tests pass 0 for a free curve, 1 for a polyline and 2 for a circle; the manip reads the
    // number through getShapeType().
    explicit RecordingShapes(Bench& b, int shape) : RecordingCurveTool(b), m_shape(shape) {}
    bool endTool() override { return finishTool(false); }
    int getShapeType() override { return m_shape; }
    kr::vector<Point2> getDefinitionPoints() override { return points; }
    NurbsCurve* getActiveCurve() override { return nullptr; }
    kr::vector<NurbsCurve*> getExtraCurves() override { return kr::vector<NurbsCurve*>(); }
    bool hasActiveVectorStroke() override { return stroke; }
    CurveSegmentManager* getCurveSegmentManager() override { return &m_bench->layer.manager; }
    // Finishing only records which way it was asked for, so a test can tell an applied end from an
    // aborted one.
    bool finishTool(bool abort) override
    {
        steps.push_back(abort ? "end aborted" : "end applied");
        return true;
    }
    bool insertPoint(const Point2& p, int index) override
    {
        // The new point goes in before the one now at index, so index must name an existing point.
        // The list is replaced before the signal is sent, because a listener reads it back through
        // getDefinitionPoints().
        kr::vector<Point2> out;
        for (int i = 0; i < points.size(); ++i) {
            if (i == index)
                out.append(p);
            out.append(points[i]);
        }
        points = out;
        pointCountSignal.emit();
        return true;
    }
    bool removeIndexedPoint(int index) override
    {
        kr::vector<Point2> out;
        for (int i = 0; i < points.size(); ++i)
            if (i != index)
                out.append(points[i]);
        points = out;
        pointCountSignal.emit();
        return true;
    }
    bool modifyPinPoint(int index, const Point2& p) override
    {
        // The number of points stays the same, so no signal is sent and the grips are not rebuilt
        // under the drag. The index is not checked.
        points[index] = p;
        return true;
    }
    bool setCenter(const Point2& p) override
    {
        // The shift is taken before the loop, which overwrites points[0]. All points move by it,
        // so the radius is kept: with centre (20, 10) and radius point (30, 20), a new centre (25,
        // 10) moves the radius point to (35, 20).
        const krLinear::Vector2 d = p - points[0];
        for (int i = 0; i < points.size(); ++i)
            points[i] = points[i] + d;
        return true;
    }
    bool setRadiusPoint(const Point2& p) override
    {
        // The first call adds the point and announces the new count, which brings a second grip;
        // later calls replace it silently. There must be a centre already.
        if (points.size() == 1) {
            points.append(p);
            pointCountSignal.emit();
        } else {
            points[1] = p;
        }
        return true;
    }
    bool set2ndRadiusPoint(const Point2& p) override
    {
        // The second radius needs centre and first radius to be there. Unlike the first one it is
        // added without a signal.
        if (points.size() == 2)
            points.append(p);
        else
            points[2] = p;
        return true;
    }
    Point2 getDefault2ndRadiusPoint() override { return Point2(points[0][0], points[0][1] + 5); }
    bool setCorner1(const Point2& p) override { return modifyPinPoint(0, p); }
    // The second corner shares index 1 with a circle's radius point, so it too is added on the
    // first call and replaced afterwards.
    bool setCorner2(const Point2& p) override { return setRadiusPoint(p); }

    // A click of the tool: a new last point.
    void click(const Point2& p)
    {
        points.append(p);
        pointCountSignal.emit();
    }

    kr::vector<Point2> points;
    // Tells the manip whether the tool has produced a stroke, which decides between applying and
    // aborting at the check mark.
    bool stroke = false;

private:
    int m_shape;
};

struct PointBench {
    Bench b;
    RecordingShapes tool;
    kr::Reference<KCurvePointModeManip> manip{new KCurvePointModeManip()};
    // The tool is declared after the bench and before the manip, so it is built on a finished
    // bench and outlives the bench's reference to the manip. The destructor ends the manip while
    // all three still exist.
    explicit PointBench(int shape) : tool(b, shape)
    {
        declareEditResources();
        manip->setContext(&tool);
        manip->start(b.layer.root.get());
    }
    ~PointBench() { manip->end(b.layer.root.get()); }
    void move(KCurveGripManip* grip, const Point& p)
    {
        // Movement and release are sent singly, without a press, for grips that are already
        // dragging when they get them.
        krUI::MouseEvent e = b.view.at(p, 0, 1);
        grip->manipEvent(b.view, e, krLinear::AffineMatrix(1.0));
    }
    void release(KCurveGripManip* grip, const Point& p)
    {
        krUI::MouseEvent e = b.view.at(p, 1, 0);
        grip->manipEvent(b.view, e, krLinear::AffineMatrix(1.0));
    }
};

}  // namespace

TEST(PointModeHandles, AFreeCurveGetsAPreviewAndACheckMarkFromTwoPoints)
{
    PointBench p(0);
    p.tool.click(Point2(0, 0));
    EXPECT_EQ(p.manip->grips().size(), 1u);
    EXPECT_EQ(p.manip->previewPoints().size(), 0);
    EXPECT_EQ(p.manip->checkMark(), nullptr);
    // Each click leaves its grip ready to be dragged, so the release that belongs to the click
    // reaches the grip as well; it must not count as an edit.
    p.release(p.manip->grips()[0].get(), Point(0, 0, 0));
    EXPECT_TRUE(p.tool.steps.empty()) << "placing the last point commits nothing";
    p.tool.click(Point2(50, 20));
    p.tool.click(Point2(100, 0));
    ASSERT_EQ(p.manip->grips().size(), 3u);
    EXPECT_EQ(p.manip->deleteHandles().size(), 3u);
    ASSERT_NE(p.manip->checkMark(), nullptr);
    // The check mark stands 20 further in both x and y than the last point, (100, 0).
    EXPECT_EQ(p.manip->checkMark()->getPosition(), Point(120, 20, 0));
    const kr::vector<Point2>& preview = p.manip->previewPoints();
    const kr::vector<int32_t>& pins = p.manip->pinIndices();
    ASSERT_EQ(pins.size(), 3);
    // There is one preview index per definition point: the first is the preview's start, the last
    // its end, and the middle one leads to the point where the curve passes (50, 20).
    EXPECT_EQ(pins[0], 0);
    EXPECT_EQ(pins[2], preview.size() - 1);
    expectNear(preview[pins[1]], 50, 20, 1e-6, "the middle grip's preview point");
}

TEST(PointModeHandles, PressingThePreviewBetweenPinsInsertsAPointAndItsDragCommitsOnce)
{
    PointBench p(0);
    for (const Point2& q : {Point2(0, 0), Point2(50, 20), Point2(100, 0)})
        p.tool.click(q);
    p.tool.steps.clear();
    // Taken as a copy, so that the indices stay those from before the insertion.
    const kr::vector<int32_t> pins = p.manip->pinIndices();
    // On a pin's own preview point nothing is inserted.
    const Point2 onPin = p.manip->previewPoints()[pins[1]];
    p.b.drag(p.manip->curveDraw(), Point(onPin[0], onPin[1], 0), {});
    EXPECT_EQ(p.tool.points.size(), 3);
    // Halfway between the first two pins' indices, so the point is on the preview but on no pin,
    // and an insertion must land at index 1.
    const Point2 between = p.manip->previewPoints()[(pins[0] + pins[1]) / 2];
    const krLinear::AffineMatrix id(1.0);
    krUI::MouseEvent press = p.b.view.at(Point(between[0], between[1], 0), 1, 1);
    p.manip->curveDraw()->manipEvent(p.b.view, press, id);
    ASSERT_EQ(p.tool.points.size(), 4);
    expectNear(p.tool.points[1], between[0], between[1], 1e-9, "the inserted point");
    // The insertion changed the number of points, so the grip is fetched only now; index 1 is the
    // new point's.
    KCurveGripManip* grip = p.manip->grips()[1].get();
    EXPECT_TRUE(grip->isDragging()) << "the drag goes on with the new grip";
    EXPECT_FALSE(p.manip->curveDraw()->isDragging());
    p.move(grip, Point(between[0], between[1] + 7, 0));
    p.release(grip, Point(between[0], between[1] + 7, 0));
    expectNear(p.tool.points[1], between[0], between[1] + 7, 1e-9, "moved");
    // The press, the movement and the release together leave this one step. The click on the pin
    // above left none, as the list was cleared before it.
    EXPECT_EQ(p.tool.steps, (std::vector<std::string>{"insertPoint"}));
    // Moving an existing point commits "EditKCurve".
    p.b.drag(p.manip->grips()[3].get(), Point(100, 0, 0), {Point(100, 9, 0)});
    EXPECT_EQ(p.tool.steps.back(), "EditKCurve");
    // After the insertion there are four points, so the old last point now has index 3.
    expectNear(p.tool.points[3], 100, 9, 1e-9, "last point");
}

TEST(PointModeHandles, ADeleteHandleRemovesItsPoint)
{
    PointBench p(1);
    for (const Point2& q : {Point2(0, 0), Point2(30, 0), Point2(60, 0)})
        p.tool.click(q);
    DeleteHandleManip* handle = p.manip->deleteHandles()[1].get();
    // The handle is hit at (30, 6), a little off its point at (30, 0), and removes the point on
    // the press without waiting for a release.
    krUI::MouseEvent press = p.b.view.at(Point(30, 6, 0), 1, 1);
    handle->manipEvent(p.b.view, press, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(p.tool.points.size(), 2);
    expectNear(p.tool.points[1], 60, 0, 0, "the remaining last point");
    EXPECT_EQ(p.manip->grips().size(), 2u);
    EXPECT_EQ(p.manip->previewPoints().size(), 0) << "a polyline has no preview";
}

TEST(PointModeHandles, ACirclePulledOutTooShortIsPushedTenAwayAndCommitsNothing)
{
    struct Case {
        Point2 to;
        Point2 want;
    };
    // From the centre (20, 10) the first drag goes (3, 4), a length of 5, which is too short, so
    // the radius point is put at 10 along each axis, giving (30, 20). A drag of no length goes the
    // same way, (-3, -4) goes to (10, 0), and a drag of 25 is left as it is.
    for (const Case& c : {Case{Point2(23, 14), Point2(30, 20)}, Case{Point2(20, 10), Point2(30, 20)},
                          Case{Point2(17, 6), Point2(10, 0)}, Case{Point2(45, 10), Point2(45, 10)}}) {
        PointBench p(2);
        p.tool.click(Point2(20, 10));
        ASSERT_EQ(p.manip->grips().size(), 1u);
        KCurveGripManip* centre = p.manip->grips()[0].get();
        EXPECT_TRUE(centre->isDragging()) << "the first click's grip takes the drag";
        // Moving the only grip of a circle does not move the centre: it adds the radius point, and
        // the drag passes to that point's new grip, which has to be fetched afresh.
        p.move(centre, Point(c.to[0], c.to[1], 0));
        ASSERT_EQ(p.tool.points.size(), 2);
        ASSERT_EQ(p.manip->grips().size(), 2u);
        KCurveGripManip* radius = p.manip->grips()[1].get();
        EXPECT_TRUE(radius->isDragging());
        p.release(radius, Point(c.to[0], c.to[1], 0));
        expectNear(p.tool.points[1], c.want[0], c.want[1], 1e-9, "radius point");
        // The grip must follow the pushed point, or it would stay where the pointer let go.
        EXPECT_EQ(p.manip->grips()[1]->getPosition(), Point(c.want[0], c.want[1], 0));
        EXPECT_TRUE(p.manip->deleteHandles().empty());
        EXPECT_EQ(p.manip->checkMark(), nullptr);
        EXPECT_TRUE(p.tool.steps.empty());
    }
}

TEST(PointModeHandles, TheCheckMarkFinishesAbortingWhenNothingWasProduced)
{
    for (bool stroke : {false, true}) {
        PointBench p(0);
        p.tool.stroke = stroke;
        p.tool.click(Point2(0, 0));
        p.tool.click(Point2(40, 0));
        // Held by reference, since the release finishes the tool and the manip may let go of its
        // check mark during the event.
        kr::Reference<CheckMarkManip> check(p.manip->checkMark());
        const krLinear::AffineMatrix id(1.0);
        krUI::MouseEvent press = p.b.view.at(check->getPosition(), 1, 1);
        check->manipEvent(p.b.view, press, id);
        EXPECT_TRUE(p.tool.steps.empty());
        krUI::MouseEvent release = p.b.view.at(check->getPosition(), 1, 0);
        check->manipEvent(p.b.view, release, id);
        // Both runs place the same two points; only the stroke flag differs, so it alone decides
        // how the tool ends.
        EXPECT_EQ(p.tool.steps, (std::vector<std::string>{stroke ? "end applied" : "end aborted"}));
    }
}
