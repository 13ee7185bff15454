// The cycle button and the smoothing circle beside a single selected
// curve: where they stand, how a circle drag sets the smoothing level and
// its colours, and that only a button release cycles the shape.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "SelectionTestUtil.h"
#include "StrokeFitting/ShapeCycler.h"

using namespace seltest;

namespace {

// The raw pointer comes from the entry just pushed onto the layer's ops, so it is good only while
// the bench lives.
KCurveOperator* strokeOf(Bench& b, const kr::vector<Point2>& points)
{
    b.layer.ops.push_back(KCurveOperator::create(points, b.layer.group.get(), 0));
    return b.layer.ops.back().get();
}

// A wobbly open stroke the shape cycler can step through.
kr::vector<Point2> wobble(int n)
{
    // Dividing by n - 1 puts the last point exactly at 4.5 radians, so n must be at least 2. The
    // sweep of about 258 degrees round a radius of 60 leaves the ends apart, and the sine and
    // cosine terms add ripples of up to 2 units for smoothing to work on.
    kr::vector<Point2> out;
    for (int i = 0; i < n; ++i) {
        const double a = i * 4.5 / (n - 1);
        out.append(Point2(60 * std::cos(a) + 2 * std::sin(7 * a), 60 * std::sin(a) + 2 * std::cos(5 * a)));
    }
    return out;
}

// Compares all four components, alpha included, within 1e-6.
bool sameColor(const krUtil::Color& a, const krUtil::Color& b)
{
    for (int k = 0; k < 4; ++k)
        if (std::abs(a[k] - b[k]) > 1e-6)
            return false;
    return true;
}

}  // namespace

// The expected places are worked out from the input vertices. The direction runs from an earlier
// vertex to the last one, and the button stands 80 units further along it.
TEST(CycleButton, ItStandsEightyBeyondTheLastVertexAlongTheEndDirection)
{
    struct Case {
        const char* name;
        kr::vector<Point2> points;
        Point2 want;
    };
    std::vector<Case> cases;
    {
        // Along x to vertex 90, then diagonally up: the direction 90 -> 99.
        kr::vector<Point2> p;
        for (int i = 0; i <= 90; ++i)
            p.append(Point2(i, 0));
        for (int i = 1; i <= 9; ++i)
            p.append(Point2(90 + i, i));
        // The direction (9, 9) normalised and scaled by 80 gives 56.57 on each axis, so the button
        // stands at about (155.57, 65.57).
        const double s = 80 / std::sqrt(2.0);
        cases.push_back({"100 vertices", p, Point2(99 + s, 9 + s)});
    }
    {
        // 15 vertices: vertex 7 gives the direction.
        kr::vector<Point2> p;
        for (int i = 0; i < 15; ++i)
            p.append(Point2(i, i <= 7 ? 0.0 : (i - 7) * 0.75));
        // From vertex 7 at (7, 0) to the last at (14, 5.25) the length is 8.75, so the offset is
        // (64, 48) and the button stands at (78, 53.25). The line bends at vertex 7, so starting
        // from n - 10 = 5 at (5, 0) would give another direction and fail.
        const double len = std::hypot(7.0, 5.25);
        cases.push_back({"15 vertices", p, Point2(14 + 80 * 7 / len, 5.25 + 80 * 5.25 / len)});
    }
    {
        // The last vertex on vertex n - 10: no direction, +x.
        kr::vector<Point2> p;
        for (int i = 0; i <= 20; ++i)
            p.append(Point2(i, 0));
        // A small spur out to (22, 2) and back to (20.5, 0.5). Its eight points put exactly ten
        // steps between vertex 20 and the closing vertex.
        for (int j = 1; j <= 8; ++j)
            p.append(Point2(20 + (j <= 4 ? j : 9 - j) * 0.5, (j <= 4 ? j : 9 - j) * 0.5));
        p.append(Point2(20, 0));
        cases.push_back({"closing on n - 10", p, Point2(100, 0)});
        // The case depends on this count: with 30 vertices, n - 10 is 20, the vertex at (20, 0)
        // that the last one repeats.
        EXPECT_EQ(p.size(), 30);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b;
        KCurveOperator* op = strokeOf(b, c.points);
        b.start(true);
        b.selectCurve(op);
        // The expected places count input vertices, so the curve must keep them one for one. If it
        // resampled them, the positions below would mean nothing.
        ASSERT_EQ(tessOf(op).size(), c.points.size());
        const Point at = b.manip->cycleButton()->getPosition();
        expectNear(Point2(at[0], at[1]), c.want[0], c.want[1], 1e-6, "button");
        EXPECT_EQ(b.manip->circleCenter(), Point2(at[0], at[1]));
        EXPECT_TRUE(b.manip->cycleButton()->isVisible());
    }
}

// With the ends at x = 0 and x = 100, the two possible places are -80 and 180. The button is moved
// by hand to -70, which is nearer to the first end, and the update must then settle it at exactly
// -80 and not send it back to 180.
TEST(CycleButton, ASelectionChangeKeepsItAtTheEndNearerToItsOldPlace)
{
    Bench b;
    KCurveOperator* op = b.layer.stroke(0, 0, 100, 0, 100);
    b.start(true);
    b.selectCurve(op);
    expectNear(Point2(b.manip->cycleButton()->getPosition()[0], 0), 180, 0, 1e-6, "at the last end");
    b.manip->cycleButton()->setPosition(Point(-70, 0, 0));
    b.manip->onCurveUpdated(false);
    expectNear(Point2(b.manip->cycleButton()->getPosition()[0], 0), -80, 0, 1e-6, "at the first end");
}

TEST(SmoothingCircle, ItsPointsCloseTheCircle)
{
    Bench b;
    b.start(true);
    kr::vector<Point2> points;
    // The 33 points are 32 steps plus a repeat of the first one, so a line drawn through them has
    // no gap. Index 8 is 8/32 of a turn, which from a start on the +x side lands straight above
    // the centre at (300, 330).
    b.manip->computeCirclePnts(Point2(300, 300), 30, points);
    ASSERT_EQ(points.size(), 33);
    EXPECT_EQ(points[0], points[32]);
    expectNear(points[8], 300, 330, 1e-9, "a quarter round");
}

TEST(SmoothingCircle, ADragSetsTheLevelFromItsPixelDistanceAndColoursTheCircle)
{
    struct Case {
        double pixels;
        int level;
        double radius;
        bool magenta;
    };
    // The rows fit a radius of 20 + 4 * level with the level held in 0..20: 60 pixels give level
    // 10, 500 stop at level 20 and radius 100, and 21 fall back to level 0 and radius 20. The
    // radius thus comes from the level, not from the raw distance. Magenta is expected at the
    // middle level, grey at both limits.
    const std::vector<Case> cases = {{60, 10, 60, true}, {21, 0, 20, false}, {500, 20, 100, false}, {0.5, 0, 20, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixels);
        Bench b;
        KCurveOperator* op = strokeOf(b, wobble(120));
        b.start(true);
        b.selectCurve(op);
        PolylineDrawManip* circle = b.manip->smoothCircle();
        ASSERT_TRUE(circle->isVisible());
        EXPECT_EQ(b.manip->circleRadius(), 20.0);
        b.view.update();
        const Point2 center = b.manip->circleCenter();
        const kr::vector<Point2> before = tessOf(op);
        const krLinear::AffineMatrix id(1.0);
        // The press lands on the circle itself, at its level 0 radius of 20. The move stays on the
        // same row, so its distance from the centre is exactly c.pixels.
        krUI::MouseEvent press = b.view.at(Point(center[0] + 20, center[1], 0), 1, 1);
        circle->manipEvent(b.view, press, id);
        krUI::MouseEvent move = b.view.at(Point(center[0] + c.pixels, center[1], 0), 0, 1);
        circle->manipEvent(b.view, move, id);
        EXPECT_EQ(b.manip->getSmoothness(), c.level);
        EXPECT_EQ(b.manip->circleRadius(), c.radius);
        EXPECT_EQ(b.manip->circleCenter(), center) << "the circle stays about the button";
        b.view.update();
        const krUtil::Color magenta(1.0f, 0.0f, 1.0f, 1.0f), grey(0.5f, 0.5f, 0.5f, 1.0f);
        EXPECT_TRUE(sameColor(circle->drawItem()->color(), c.magenta ? magenta : grey));
        // Level 0 must give back the very tessellation from before the drag, so smoothing starts
        // from the original curve.
        EXPECT_EQ(tessOf(op) != before, c.level != 0) << "the curve follows the level";
        krUI::MouseEvent release = b.view.at(Point(center[0] + c.pixels, center[1], 0), 1, 0);
        circle->manipEvent(b.view, release, id);
        // The whole drag is one step, and it is recorded even when the level ends at 0 and the
        // curve is unchanged.
        EXPECT_EQ(b.tool->applied, (std::vector<std::string>{"SmoothCurve"}));
    }
}

TEST(CycleButton, OnlyTheReleaseCyclesTheShapeAndEachCycleIsOneStep)
{
    Bench b;
    KCurveOperator* op = strokeOf(b, wobble(120));
    b.start(true);
    b.selectCurve(op);
    CheckMarkManip* button = b.manip->cycleButton();
    const krLinear::AffineMatrix id(1.0);
    const Point at = button->getPosition();
    const kr::vector<Point2> before = tessOf(op);
    krUI::MouseEvent press = b.view.at(at, 1, 1);
    button->manipEvent(b.view, press, id);
    EXPECT_TRUE(b.tool->applied.empty()) << "a press does nothing";
    EXPECT_EQ(tessOf(op), before);
    krUI::MouseEvent release = b.view.at(at, 1, 0);
    button->manipEvent(b.view, release, id);
    EXPECT_EQ(b.tool->applied, (std::vector<std::string>{"CycleToNextShape"}));
    EXPECT_NE(tessOf(op), before);
    // The curve takes over the cycler's current tessellation, so the two must agree after a click.
    EXPECT_EQ(tessOf(op), b.manip->shapeCycler().getTess());
    // The button stays where it was; the circle follows the stage.
    EXPECT_EQ(button->getPosition(), at);
    EXPECT_EQ(b.manip->smoothCircle()->isVisible(), b.manip->isInSmoothessStage());
    // The same two events can serve for a second click because the button has not moved. A second
    // entry of the same name shows that clicks are not merged into one step.
    button->manipEvent(b.view, press, id);
    button->manipEvent(b.view, release, id);
    EXPECT_EQ(b.tool->applied, (std::vector<std::string>{"CycleToNextShape", "CycleToNextShape"}));
}

// After both curves have been selected the cycler is not initialised, yet the button object still
// exists and receives events. The click must then leave the tool's step list empty.
TEST(CycleButton, WithoutACandidateAClickChangesAndCommitsNothing)
{
    Bench b;
    KCurveOperator* a = b.layer.stroke(0, 0, 100, 0, 100);
    KCurveOperator* c = b.layer.stroke(0, 30, 100, 30, 100);
    b.start(true);
    b.selectCurve(a);
    b.selectCurve(c);
    EXPECT_FALSE(b.manip->shapeCycler().isInited());
    CheckMarkManip* button = b.manip->cycleButton();
    const krLinear::AffineMatrix id(1.0);
    krUI::MouseEvent press = b.view.at(button->getPosition(), 1, 1);
    button->manipEvent(b.view, press, id);
    krUI::MouseEvent release = b.view.at(button->getPosition(), 1, 0);
    button->manipEvent(b.view, release, id);
    EXPECT_TRUE(b.tool->applied.empty());
}
