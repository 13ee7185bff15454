// Drag gestures of the transform handles: pointer positions over known
// world points become translations, scalings and angles since the press.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Core/Transformer.h"
#include "AddIns/CommonModel/Display/XFormBehaviours.h"
#include "AddIns/CommonModel/Display/tests/DisplayTestUtil.h"
#include "inputkinds/InputEvents.h"

using namespace epCommonModel;
using krLinear::Point;
using krLinear::Vector;

namespace xform_behaviour_test {

// The event's local position is its viewport position.
struct PointerCall : test::TestCall {
    // Gives each call a usable camera from the start, since over() projects through it.
    PointerCall() { lookDown(); }
    // Returns the coordinates over() or at() put into the event, so a projected world point comes
    // back as the same viewport position.
    void getEventPosition(krLinear::Point2& out, krUI::PositionEvent* event) override { out = event->getLocalXY(); }
    // The eye sits at z = 10 above the origin with +Y up, so the plane z = 0 is seen face on.
    void lookDown()
    {
        camera.setWorldToEye(Point(0, 0, 0), Point(0, 0, 10), krLinear::Normal(0, 1, 0));
        camera.update();
    }
    // Looking along +Y: every ray runs along the plane z = 0.
    void lookAlongY()
    {
        camera.setWorldToEye(Point(0, 0, 0), Point(0, -10, 0), krLinear::Normal(0, 0, 1));
        camera.update();
    }
    // A motion event with the pointer over a world point.
    krUI::MouseEvent over(const Point& world)
    {
        Point v;
        camera.project(world, v);
        const krLinear::Point2 p(v[0], v[1]);
        return krUI::MouseEvent(p, p, p, 0, 1, 1, 0);
    }
    // Takes viewport coordinates directly, for gestures measured on the screen instead of in the
    // world.
    static krUI::MouseEvent at(double x, double y)
    {
        const krLinear::Point2 p(x, y);
        return krUI::MouseEvent(p, p, p, 0, 1, 1, 0);
    }
};

struct Finished {
    int count = 0;
    void on(Transformer*) { ++count; }
};

// The default tolerance absorbs the rounding of projecting a point to the viewport and casting it
// back into the scene.
void expectVector(const Vector& got, const Vector& want, double tol = 1e-9)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], tol) << "axis " << k;
}

}  // namespace xform_behaviour_test

namespace xbt = xform_behaviour_test;

// Motion is measured from the press: 3 - 1 = 2 along x, with the 0.7 sideways ignored.
TEST(XFormBehaviour, ALineTranslatorFollowsThePointerAlongItsLine)
{
    xbt::PointerCall call;
    kr::Reference<Transformer> t(new Transformer());
    krUI::MouseEvent press = call.over(Point(1, 0, 0));
    kr::Reference<XFormManipBehaviour> b =
        createXFormLineTranslator(t, call, press, krLinear::Line(Point(0, 0, 0), Vector(1, 0, 0)));
    EXPECT_EQ(t->getType(), Transformer::eTranslate);
    // Off the line sideways: only the motion along it counts.
    krUI::MouseEvent drag = call.over(Point(3, 0.7, 0));
    b->update(call, drag);
    xbt::expectVector(t->getTranslate(), Vector(2, 0, 0));
    // The camera turns in mid-drag so that the pointer's ray no longer meets the plane z = 0. The
    // expected zero is neither the old 2 kept nor the -1 that a reading at x = 0 would give.
    call.lookAlongY();
    krUI::MouseEvent along = call.over(Point(0, 5, 0));
    b->update(call, along);
    xbt::expectVector(t->getTranslate(), Vector(0, 0, 0));
}

// The factor is 1 plus the distance dragged along the drawn direction. Moving 0.5 towards +x gives
// 1.5, or 1 - 0.5 = 0.5 when flipped; y and z stay at 1.
TEST(XFormBehaviour, ALineScalerGrowsAlongItsDrawnDirection)
{
    struct Case {
        bool flipped;
        double x;
    } cases[] = {{false, 1.5}, {true, 0.5}};
    for (const Case& c : cases) {
        xbt::PointerCall call;
        kr::Reference<Transformer> t(new Transformer());
        krUI::MouseEvent press = call.over(Point(0, 0, 0));
        kr::Reference<XFormManipBehaviour> b =
            createXFormLineScaler(t, call, press, krLinear::Line(Point(0, 0, 0), Vector(1, 0, 0)), c.flipped);
        EXPECT_EQ(t->getType(), Transformer::eScale);
        krUI::MouseEvent drag = call.over(Point(0.5, 0, 0));
        b->update(call, drag);
        xbt::expectVector(t->getScale(), Vector(c.x, 1, 1));
    }
}

TEST(XFormBehaviour, PlaneTranslatorsMoveByTheHitOnTheirPlane)
{
    xbt::PointerCall call;
    kr::Reference<Transformer> t(new Transformer());
    krUI::MouseEvent press = call.over(Point(1, 1, 0));
    kr::Reference<XFormManipBehaviour> b = createXFormPlaneTranslator(
        t, call, press, krLinear::Plane(Point(0, 0, 0), krLinear::Normal(0, 0, 1)));
    krUI::MouseEvent drag = call.over(Point(2, 3, 0));
    b->update(call, drag);
    xbt::expectVector(t->getTranslate(), Vector(1, 2, 0));
    // Ends the first gesture before the next begins. Assigning directly would build the new
    // behaviour first and then destroy the old one, whose release finishes the transformer they
    // share.
    b = kr::Reference<XFormManipBehaviour>();

    // The view plane through a raised point: the pointer's motion in depth 5.
    krUI::MouseEvent pressHigh = call.over(Point(1, 1, 5));
    // The plane passes through (0, 0, 5), so the pointer is read at that height: from (1, 1) to
    // (-1, 2) is (-2, 1).
    b = createXFormViewPlaneTranslator(t, call, pressHigh, Point(0, 0, 5));
    krUI::MouseEvent dragHigh = call.over(Point(-1, 2, 5));
    b->update(call, dragHigh);
    xbt::expectVector(t->getTranslate(), Vector(-2, 1, 0));
}

// Each step is measured from the previous event, not from the press, and contributes 2^(d/100) -
// 1, where d is the larger of the two motions. The contributions add up instead of multiplying:
// 0.0718 + 0 - 0.0341 + 1 gives a scale of about 2.0377.
TEST(XFormBehaviour, TheScreenScalerTakesTheDominantMotion)
{
    xbt::PointerCall call;
    kr::Reference<Transformer> t(new Transformer());
    krUI::MouseEvent press = xbt::PointerCall::at(100, 100);
    kr::Reference<XFormManipBehaviour> b = createXFormPlaneProportionalScaler(t, call, press, Point(1, 2, 3));
    EXPECT_EQ(t->getType(), Transformer::eScale);
    struct Step {
        double x, y;
        double added;
    } steps[] = {
        {110, 103, std::pow(2.0, 0.1) - 1.0},   // (10, 3)
        {115, 98, 0.0},                         // (5, -5): a tie of opposite signs
        {110, 93, std::pow(2.0, -0.05) - 1.0},  // (-5, -5)
        {110, 193, 1.0},                        // (0, 100) doubles
    };
    double factor = 0.0;
    for (const Step& s : steps) {
        krUI::MouseEvent e = xbt::PointerCall::at(s.x, s.y);
        b->update(call, e);
        factor += s.added;
        xbt::expectVector(t->getScale(), Vector(1 + factor, 1 + factor, 1 + factor), 1e-12);
    }
    xbt::expectVector(Vector(t->getScalePivot()[0], t->getScalePivot()[1], t->getScalePivot()[2]), Vector(1, 2, 3));
}

// One drag drives both axes by the same amount while the normal direction keeps 1. With the second
// axis flipped, dragging to y = -1 grows to 2, and dragging to y = 1 gives 1 - 1 = 0, so the
// factor is not held above zero.
TEST(XFormBehaviour, TheCornerScalerGrowsBothFrameAxesAlike)
{
    struct Case {
        bool secondFlipped;
        Point to;
        double factor;
    } cases[] = {{false, Point(0, 1, 0), 1.0}, {true, Point(0, -1, 0), 1.0}, {true, Point(0, 1, 0), -1.0}};
    for (const Case& c : cases) {
        xbt::PointerCall call;
        kr::Reference<Transformer> t(new Transformer());
        krUI::MouseEvent press = call.over(Point(0, 0, 0));
        kr::Reference<XFormManipBehaviour> b = createXFormProportionalPlanarScaler(
            t, call, press, Point(0, 0, 0), krLinear::Normal(1, 0, 0), krLinear::Normal(0, 1, 0), false,
            c.secondFlipped);
        krUI::MouseEvent drag = call.over(c.to);
        b->update(call, drag);
        xbt::expectVector(t->getScale(), Vector(1 + c.factor, 1 + c.factor, 1));
    }
}

// Six steps of 45 degrees make 270. Without accumulation this wraps to -90 degrees; with it, the
// full 3 * pi / 2 remains. The steps must stay below half a turn, since a single jump to 270 could
// not be told from one to -90.
TEST(XFormBehaviour, RotatorsStayWithinHalfATurnOrAccumulate)
{
    struct Case {
        bool accumulative;
        double normalZ;
        double end;
    } cases[] = {
        {false, 1, -M_PI / 2}, {true, 1, 3 * M_PI / 2}, {false, -1, -M_PI / 2}, {true, -1, 3 * M_PI / 2}};
    for (const Case& c : cases) {
        xbt::PointerCall call;
        kr::Reference<Transformer> t(new Transformer());
        krUI::MouseEvent press = call.over(Point(1, 0, 0));
        kr::Reference<XFormManipBehaviour> b = createXFormPlaneRotator(
            t, call, press, krLinear::Plane(Point(0, 0, 0), krLinear::Normal(0, 0, c.normalZ)), c.accumulative);
        // Counter-clockwise as the viewer sees it, in eighths of a turn.
        for (int k = 1; k <= 6; ++k) {
            const double a = k * M_PI / 4;
            // Radius 2 against 1 at the press: the distance from the centre must not affect the
            // angle.
            krUI::MouseEvent e = call.over(Point(2 * std::cos(a), 2 * std::sin(a), 0));
            b->update(call, e);
        }
        krLinear::Line axis;
        double angle = 0.0;
        t->getRotate(axis, angle);
        EXPECT_NEAR(angle, c.end, 1e-9) << c.accumulative << " " << c.normalZ;
        // The transformer turns about the plane's own normal.
        EXPECT_NEAR(axis.direction[2], c.normalZ, 1e-12);
    }
}

// Both gestures lack a usable start, so their updates must emit no change. The finish signal comes
// from destroying the behaviour, which is why each one lives in its own block.
TEST(XFormBehaviour, ReleaseFinishesTheTransformerEvenWhenNothingCouldBeMeasured)
{
    xbt::PointerCall call;
    kr::Reference<Transformer> t(new Transformer());
    xbt::Finished finished;
    t->finishSignal.connect(&finished, &xbt::Finished::on);
    int changes = 0;
    struct Changes {
        int* n;
        void on(Transformer*) { ++*n; }
    } counter{&changes};
    t->changeSignal.connect(&counter, &Changes::on);
    {
        // A line along the view direction: no plane faces the viewer.
        krUI::MouseEvent press = call.over(Point(0, 0, 0));
        kr::Reference<XFormManipBehaviour> b =
            createXFormLineTranslator(t, call, press, krLinear::Line(Point(0, 0, 0), Vector(0, 0, 1)));
        // The type is set on creation, even though this gesture can measure nothing.
        EXPECT_EQ(t->getType(), Transformer::eTranslate);
        krUI::MouseEvent drag = call.over(Point(1, 1, 0));
        b->update(call, drag);
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(finished.count, 0);
    }
    // Leaving the block released the behaviour, which finished the transformer once and reset its
    // type.
    EXPECT_EQ(finished.count, 1);
    EXPECT_EQ(t->getType(), Transformer::eNone);
    {
        // A press on the rotation centre gives no start direction.
        krUI::MouseEvent press = call.over(Point(0, 0, 0));
        kr::Reference<XFormManipBehaviour> b = createXFormPlaneRotator(
            t, call, press, krLinear::Plane(Point(0, 0, 0), krLinear::Normal(0, 0, 1)), false);
        krUI::MouseEvent drag = call.over(Point(1, 1, 0));
        b->update(call, drag);
        EXPECT_EQ(changes, 0);
    }
    // The same transformer served both gestures, so the count rises by one for each release.
    EXPECT_EQ(finished.count, 2);
}
