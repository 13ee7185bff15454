// The pen tool's handles: where the cycle button stands after each curve,
// the smoothness dial's radius and what its ring sets, the preference that
// hides both, the grips' indices and inner pins, and grip drags that move
// or bend the curve and commit one step on release.
#include <gtest/gtest.h>

#include <cmath>

#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "AddIns/CommonModel/Display/RootManipulator.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "AddIns/Illustration/CurveTools/KCurveILStrokeContext.h"
#include "AddIns/Illustration/CurveTools/KCurveILStrokeManip.h"
#include "AddIns/Illustration/CurveTools/tests/CurveToolsTestUtil.h"
#include "Kernel/Support/Resources.h"

using epIllustration::KCurveILStrokeContext;
using epIllustration::KCurveILStrokeManip;
using cttest::Point2;
using krLinear::Point;

namespace {

// Puts a pen tool and its handles on a page whose view, layer and digest come from the base. The
// tests draw with the tool and call the handles' own callbacks directly, where a running program
// would deliver mouse events. What they check is read back through the tool's operator, so
// tessellation, button and dial all describe the same curve.
struct HandlePage : cttest::VectorPage {
    kr::Reference<epCommonModel::RootManipulator> top{new epCommonModel::RootManipulator()};
    kr::Reference<KCurveILStrokeContext> tool;
    kr::Reference<KCurveILStrokeManip> handles{new KCurveILStrokeManip()};
    explicit HandlePage(int grips = 3)
    {
        view->setRootManip(top.get());
        tool = KCurveILStrokeContext::create(nullptr, layer);
        // The grip count and the context are set before the tool starts, so the first curve
        // already meets handles with their final number of grips.
        handles->setNumGrips(grips);
        handles->setContext(tool.get());
        // EXPECT is used because a fatal ASSERT returns from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(tool->start(view.get()));
    }
    ~HandlePage()
    {
        // Some tests end the tool themselves to commit its step, so it is ended here only if it is
        // still running.
        if (tool->isActive())
            tool->end(false, false, false);
        // The view got a bare pointer, so it is cleared here: members, and with them the reference
        // in top, go only after the destructor body has run.
        view->setRootManip(nullptr);
    }
    kr::vector<Point2> tess() const
    {
        kr::vector<Point2> v;
        // Before the first stroke there is no operator, and the result is an empty list.
        if (tool->getOperator())
            tool->getOperator()->getTess()->getVertices(v);
        return v;
    }
    Point2 button() const
    {
        const Point& p = handles->getCycleButton()->getPosition();
        return Point2(p[0], p[1]);
    }
};

// Carries the line from `from` through `end` on by `length`: end (10, 0), from (0, 0) and length
// 80 give (90, 0). The two points must differ, as their distance is the divisor.
Point2 beyond(const Point2& end, const Point2& from, double length)
{
    const double dx = end[0] - from[0], dy = end[1] - from[1], l = std::hypot(dx, dy);
    return Point2(end[0] + dx / l * length, end[1] + dy / l * length);
}

// The tolerance holds for each coordinate by itself, not for the distance; a tolerance of 0 asks
// for equal values.
void expectNear(const Point2& a, const Point2& b, double tol, const char* what)
{
    EXPECT_NEAR(a[0], b[0], tol) << what;
    EXPECT_NEAR(a[1], b[1], tol) << what;
}

}  // namespace

TEST(StrokeHandles, TheCycleButtonStandsBeyondTheNearerEndOfEachCurve)
{
    HandlePage p;
    ASSERT_NE(p.handles->getCycleButton(), nullptr);
    // The button exists before any curve does, but stays hidden until there is an end to stand at.
    EXPECT_FALSE(p.handles->getCycleButton()->isVisible());
    ASSERT_EQ(cttest::penStroke(*p.tool, 60, [](double t) {
                  return Point2(20 + 150 * t, 50 + 40 * t * t);
              }),
              1);
    kr::vector<Point2> v = p.tess();
    int n = v.size();
    // Above twenty vertices the direction comes from a vertex near the end, otherwise from the
    // middle one. This check makes sure the first case is the one tested.
    ASSERT_GT(n, 20);
    EXPECT_TRUE(p.handles->getCycleButton()->isVisible());
    // The two sides look back by different amounts: the end side runs from n - 10 to n - 1, nine
    // vertices, the start side below from 10 to 0, ten vertices.
    expectNear(p.button(), beyond(v[n - 1], v[n - 10], 80), 1e-9, "first curve: beyond its end");
    expectNear(p.handles->getDialCentre(), p.button(), 1e-12, "dial around the button");
    EXPECT_EQ(p.handles->getDialRadius(), 20.0);

    // A curve whose start lies nearer: the button goes to the start side.
    ASSERT_EQ(cttest::penStroke(*p.tool, 60, [](double t) { return Point2(250, 200 + 100 * t); }), 1);
    v = p.tess();
    n = v.size();
    // The button stood near (241, 127). The start candidate is about (250, 120), the end candidate
    // about (250, 380), so the start side is much the nearer.
    expectNear(p.button(), beyond(v[0], v[10], 80), 1e-9, "second curve: beyond its start");

    // Twenty vertices or fewer look from the middle vertex.
    kr::vector<Point2> few;
    for (int i = 0; i < 15; ++i)
        few.append(Point2(100 + 4 * i, 200 + 0.2 * i * i));
    // Read before updateCurve, which moves the button: the nearer side is judged from where the
    // button stood.
    const Point2 was = p.button();
    p.tool->updateCurve(few);
    const Point2 atStart = beyond(few[0], few[7], 80), atEnd = beyond(few[14], few[7], 80);
    const double toStart = std::hypot(atStart[0] - was[0], atStart[1] - was[1]);
    const double toEnd = std::hypot(atEnd[0] - was[0], atEnd[1] - was[1]);
    // From about (250, 120) the start candidate near (24, 174) is some 232 away and the end
    // candidate near (211, 297) some 181, so the end side is expected here.
    expectNear(p.button(), toEnd < toStart ? atEnd : atStart, 1e-9, "short curve");
}

TEST(StrokeHandles, TheDialRingSetsTheLevelItsRadiusShows)
{
    HandlePage p;
    ASSERT_EQ(cttest::penStroke(*p.tool, 80, [](double t) {
                  return Point2(20 + 200 * t, 100 + 10 * std::sin(20 * t));
              }),
              1);
    // The centre is read once and reused for every drag below, which works only because a level
    // change does not move the button the dial surrounds.
    const Point2 c = p.handles->getDialCentre();
    const Point2 button = p.button();
    p.handles->onSmoothManipChanged(p.handles->getDial(), Point(c[0] + 60, c[1], 0));
    EXPECT_EQ(p.tool->getSmoothness(), 10);
    EXPECT_EQ(p.handles->getDialRadius(), KCurveILStrokeManip::calRadius(10));
    // The literal stands beside calRadius so that a change of the formula itself shows. Level 0
    // has radius 20 and level 10 has 60, four units a level.
    EXPECT_EQ(p.handles->getDialRadius(), 60.0);
    expectNear(p.button(), button, 0, "a level change leaves the button");
    // Ten units asks for -2, which clamps to 0 and still is a step.
    p.handles->onSmoothManipChanged(p.handles->getDial(), Point(c[0], c[1] + 10, 0));
    EXPECT_EQ(p.tool->getSmoothness(), 0);
    EXPECT_EQ(p.handles->getDialRadius(), 20.0);
    // Under one unit nothing is asked.
    p.handles->onSmoothManipChanged(p.handles->getDial(), Point(c[0] + 60, c[1], 0));
    ASSERT_EQ(p.tool->getSmoothness(), 10);
    // Level 10 must be in force first. From level 0, a request that clamped to 0 would look the
    // same as one that was ignored.
    p.handles->onSmoothManipChanged(p.handles->getDial(), Point(c[0] + 0.5, c[1], 0));
    EXPECT_EQ(p.tool->getSmoothness(), 10);
}

TEST(StrokeHandles, TheCycleButtonReleaseCyclesAndThePreferenceHidesButtonAndDial)
{
    {
        // This page has a block of its own so that it is gone before the preference below is set.
        HandlePage p;
        ASSERT_EQ(cttest::penStroke(*p.tool, 160, [](double t) {
                      const double a = t * 250 * 3.14159265358979323846 / 180, w = 1.0 + 0.02 * std::sin(6 * 3.14159265 * t);
                      return Point2(200 + 80 * w * std::cos(a), 150 + 80 * w * std::sin(a));
                  }),
                  1);
        const std::string drawn = p.digest();
        p.handles->onCycleButtonClicked(p.handles->getCycleButton(), true);
        EXPECT_EQ(p.digest(), drawn);
        // The flag tells press from release. The press above left the digest alone; only this
        // release moves on to another shape, and the dial hides with it.
        p.handles->onCycleButtonClicked(p.handles->getCycleButton(), false);
        EXPECT_NE(p.tool->getShapeStage(), 0);
        EXPECT_FALSE(p.handles->getDial()->isVisible());
    }
    // Declared before the page, so it is set when the tool and handles are built and, by reverse
    // destruction, outlives them.
    cttest::Preference hide("CycleSmoothManip", QVariant(1));
    HandlePage p;
    ASSERT_EQ(cttest::penStroke(*p.tool, 80, [](double t) { return cttest::line(t, 200); }), 1);
    EXPECT_FALSE(p.handles->getCycleButton()->isVisible());
    EXPECT_FALSE(p.handles->getDial()->isVisible());
    p.tool->setManipClutchDown(true);
    // With the clutch down the handles show in spite of the preference. The update is sent by hand
    // so that they work out their visibility again without a new curve.
    p.handles->onCurveUpdated(false);
    EXPECT_TRUE(p.handles->getCycleButton()->isVisible());
    EXPECT_TRUE(p.handles->getDial()->isVisible());
}

TEST(StrokeHandles, GripIndicesStayInsideTheTessellationAndTheInnerOnesArePins)
{
    HandlePage p;
    ASSERT_EQ(cttest::penStroke(*p.tool, 80, [](double t) { return cttest::line(t, 200); }), 1);
    kr::vector<Point2> hundred;
    for (int i = 0; i < 100; ++i)
        hundred.append(Point2(20 + 2 * i, 60));
    p.tool->updateCurve(hundred);
    kr::vector<int> ids;
    p.handles->getGripIDs(3, ids);
    // A hundred vertices have indices 0 to 99; the middle grip takes 50, whose x is 20 + 2 * 50 =
    // 120, as the position check below expects.
    EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), (std::vector<int>{0, 50, 99}));
    kr::map<int, epCommonModel::Point3d*> pins;
    p.tool->getOperator()->getPins(pins);
    std::vector<int> pinIndices;
    for (const auto& pin : pins)
        pinIndices.push_back(pin.first);
    EXPECT_EQ(pinIndices, (std::vector<int>{0, 50, 99}));
    ASSERT_EQ(p.handles->getGrips().size(), 3);
    EXPECT_EQ(p.handles->getGrips()[1]->getPosition(), Point(120, 60, 0));

    const struct {
        int grips;
        std::vector<int> ids;
    } cases[] = {{1, {50}}, {2, {0, 99}}, {0, {}}, {-1, {}}};
    // The same list is passed each time. When zero grips are asked for it still holds {0, 99}, so
    // the expected empty result shows that old entries are removed.
    for (const auto& c : cases) {
        p.handles->getGripIDs(c.grips, ids);
        EXPECT_EQ(std::vector<int>(ids.begin(), ids.end()), c.ids) << c.grips;
    }
    // Nine grips on four vertices never name a fifth vertex.
    kr::vector<Point2> four{Point2(0, 0), Point2(10, 0), Point2(20, 0), Point2(30, 0)};
    p.tool->updateCurve(four);
    p.handles->getGripIDs(9, ids);
    ASSERT_FALSE(ids.empty());
    // The last grip still sits on the last vertex, index 3. Repeated indices are not ruled out
    // here.
    EXPECT_EQ(ids[ids.size() - 1], 3);
    for (int id : ids)
        EXPECT_LT(id, 4);
}

TEST(StrokeHandles, OneGripTranslatesTheCurveAndItsReleaseIsOneStep)
{
    HandlePage p(1);
    ASSERT_EQ(cttest::penStroke(*p.tool, 80, [](double t) { return cttest::line(t, 200); }), 1);
    const kr::vector<Point2> before = p.tess();
    const std::string drawn = p.digest();
    epCommonModel::KCurveGripManip* grip = p.handles->getGrips()[0];
    const Point at = grip->getPosition();
    // The handler takes the grip's new absolute position, not an offset. With a single grip every
    // vertex moves by the same (5.25, -30).
    p.handles->onGripPositionChanged(grip, Point(at[0] + 5.25, at[1] - 30, 0), nullptr, nullptr);
    kr::vector<Point2> after = p.tess();
    ASSERT_EQ(after.size(), before.size());
    for (int i = 0; i < after.size(); ++i) {
        EXPECT_NEAR(after[i][0], before[i][0] + 5.25, 1e-9);
        EXPECT_NEAR(after[i][1], before[i][1] - 30, 1e-9);
    }
    // The preview points exist only while the drag lasts; the release empties them.
    EXPECT_EQ(p.handles->getPreviewPoints().size(), before.size());
    p.handles->onGripReleased(grip, nullptr, nullptr);
    EXPECT_TRUE(p.handles->getPreviewPoints().empty());
    const std::string moved = p.digest();
    EXPECT_NE(moved, drawn);
    p.tool->end(false, false, false);
    ASSERT_TRUE(p.undo());
    // One undo returns to the drawn curve and not to the empty page, so the drag is a step apart
    // from the drawing.
    EXPECT_EQ(p.digest(), drawn);
    ASSERT_TRUE(p.redo());
    EXPECT_EQ(p.digest(), moved);
}

TEST(StrokeHandles, SeveralGripsBendTheCurveThroughTheDraggedOne)
{
    HandlePage p(3);
    ASSERT_EQ(cttest::penStroke(*p.tool, 80, [](double t) { return cttest::line(t, 200); }), 1);
    const kr::vector<Point2> before = p.tess();
    epCommonModel::KCurveGripManip* middle = p.handles->getGrips()[1];
    kr::vector<int> ids;
    // Maps a grip's place in the list to its vertex; the count must match the page's three grips
    // for ids[1] to be the middle grip's vertex.
    p.handles->getGripIDs(3, ids);
    const Point at = middle->getPosition();
    p.handles->onGripPositionChanged(middle, Point(at[0], at[1] + 25, 0), nullptr, nullptr);
    const kr::vector<Point2> after = p.tess();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_NEAR(after[ids[1]][1], before[ids[1]][1] + 25, 1e-6);
    // The end grips are not dragged, so they hold both ends while the middle rises by 25.
    expectNear(after[0], before[0], 1e-6, "first end stays");
    expectNear(after[after.size() - 1], before[before.size() - 1], 1e-6, "last end stays");
    p.handles->onGripReleased(middle, nullptr, nullptr);
}

TEST(StrokeHandles, TheDragPinDistanceComesFromTheResources)
{
    epSupport::ResourceManager::getInstance()
        .createNode(krString::CString("ui|epIllustration|KCurveEdit"))
        ->addType(krString::CString("drag_pin_min_pixels"), new epSupport::ResourceValue(7.0));
    EXPECT_EQ(epIllustration::loadDragPinMinPixels(), 7.0);
    // A second call must give the same answer as the first.
    EXPECT_EQ(epIllustration::loadDragPinMinPixels(), 7.0);
}
