// The move, turn and scale handles: which children show, gestures that
// drive the transformer and move the move handle's frame, the turn
// handle's ring, the pivot frame moved and handed back, and axis numbers
// outside the frame.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Core/Transformer.h"
#include "AddIns/CommonModel/Core/tests/HandleTestUtil.h"
#include "AddIns/CommonModel/Display/XFormHandles.h"

using namespace epCommonModel;
using handletest::View;
using krLinear::Point;

namespace {

// Drives the three handles with made-up mouse events and checks which children show, where the
// frame ends up and what is signalled. Children are addressed by number: 0 to 2 are the axes, 3 to
// 5 the planes or arcs in the order XY, YZ, ZX, 6 is the centre and 7 the turn handle's ring. A
// gesture is a press, some drags and a release sent to the same child, and the frame moves by the
// distance from the press point. The tests run view.update() where they need drawn items or
// visibility brought up to date.
const krLinear::AffineMatrix kIdentity(1.0);

struct Finishes {
    int count = 0;
    void on(Transformer*) { ++count; }
};

// Projects the point to the screen and uses that pixel for all three positions, so the event
// carries no movement.
krUI::MouseEvent doubleClick(View& view, const Point& p)
{
    krLinear::Point v;
    view.camera.project(p, v);
    const krLinear::Point2 xy(v[0], v[1]);
    return krUI::MouseEvent(xy, xy, xy, 1, 1, 2, 0);
}

// Sends one event straight to a child, without picking. newButton is the button that changes and
// buttons the set held afterwards: 1, 1 presses the first button, 0, 1 drags with it and 1, 0
// releases it. manipEvent() is expected to return false for each of them, including those that
// start or end a gesture.
void send(View& view, XFormChildManip* child, const Point& at, int newButton, int buttons)
{
    krUI::MouseEvent e = view.at(at, newButton, buttons);
    EXPECT_FALSE(child->manipEvent(view, e, kIdentity));
}

// Exposes the axis test to the checks.
class ProbeTranslate : public TranslateManip {
public:
    ProbeTranslate(CallInfo& call) : TranslateManip(call, kr::Reference<Transformer>()) {}
    using XFormBaseManip::isAxisReversed;
};

// Lists the visibility of the seven children that the move and turn handles both have; the turn
// handle's ring, number 7, is checked on its own.
std::vector<bool> shown(XFormBaseManip& m)
{
    std::vector<bool> out;
    for (int t = 0; t < 7; ++t)
        out.push_back(m.childOfType(t)->isVisible());
    return out;
}

}  // namespace

TEST(XFormManipulators, HidingAnAxisHidesItsPlanesAndTheCentreOfTheMoveHandleOnly)
{
    View view(50.0);
    kr::Reference<TranslateManip> move(new TranslateManip(view, kr::Reference<Transformer>()));
    kr::Reference<RotateManip> turn(new RotateManip(view, kr::Reference<Transformer>(), false));
    view.root->addChild(move.get());
    view.root->addChild(turn.get());
    EXPECT_EQ(move->getNumChildren(), 7);
    EXPECT_EQ(std::string(move->getChildName(*move->childOfType(5)).asChar()), "ZXPlane");
    EXPECT_EQ(std::string(turn->getChildName(*turn->childOfType(7)).asChar()), "InteractionArc");
    view.update();
    EXPECT_EQ(shown(*move), std::vector<bool>(7, true));
    move->setShowAxis(0, false);
    turn->setShowAxis(0, false);
    view.update();
    // Without X the XY and ZX planes (3 and 5) and the centre (6) go as well; Y, Z and the YZ
    // plane (4) stay.
    EXPECT_EQ(shown(*move), (std::vector<bool>{false, true, true, false, true, false, false}));
    // The same call leaves the turn handle's X axis and XY arc visible. Its ring is hidden for
    // another reason: no arc gesture is running.
    EXPECT_TRUE(turn->childOfType(0)->isVisible());
    EXPECT_TRUE(turn->childOfType(3)->isVisible());
    EXPECT_FALSE(turn->childOfType(7)->isVisible());
}

TEST(XFormManipulators, AxesOutsideTheFrameAreRefused)
{
    View view;
    kr::Reference<ProbeTranslate> move(new ProbeTranslate(view));
    move->setCoordinateSystem(1);
    // -1 and 3 lie just outside the frame, while 4 is a valid child number of this handle but
    // still no axis.
    for (int axis : {-1, 3, 4, 7}) {
        move->setShowAxis(axis, false);
        EXPECT_FALSE(move->showAxis(axis)) << axis;
        EXPECT_FALSE(move->isAxisReversed(view, axis)) << axis;
    }
    // The refused calls must not have changed any neighbouring state, neither the coordinate
    // system nor the flags of the three real axes.
    EXPECT_EQ(move->getCoordinateSystem(), 1);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_TRUE(move->showAxis(axis));
    // Looking down -Z from z = 10: +Z points at the viewer, -Z away.
    krLinear::AffineMatrix flipped(1.0);
    flipped.scale(1, 1, -1);
    move->setCurrentFrame(flipped);
    EXPECT_TRUE(move->isAxisReversed(view, 2));
    // X lies across the line of sight, so it does not count as reversed.
    EXPECT_FALSE(move->isAxisReversed(view, 0));
}

TEST(XFormManipulators, AMoveGestureCarriesTheFrameAndFinishesTheTransformer)
{
    for (int cs : {0, 1}) {
        View view(50.0);
        kr::Reference<Transformer> t(new Transformer());
        Finishes finishes;
        t->finishSignal.connect(&finishes, &Finishes::on);
        kr::Reference<TranslateManip> move(new TranslateManip(view, t));
        view.root->addChild(move.get());
        // The system is chosen before the frame is set, because setCurrentFrame() writes the frame
        // of the chosen system: world for 0, object for 1.
        move->setCoordinateSystem(cs);
        krLinear::AffineMatrix start(1.0);
        start.translate(0, 1, 0);
        move->setCurrentFrame(start);
        XFormChildManip* x = move->childOfType(0);
        // Pressing at x = 0.5 fixes the grab point, so the drag to 2.5 moves the origin by 2.0.
        // The 0.4 in y is ignored on the X axis.
        send(view, x, Point(0.5, 1, 0), 1, 1);
        EXPECT_EQ(move->activeChildType(), 0);
        // Only the dragged axis shows.
        view.update();
        EXPECT_EQ(shown(*move), (std::vector<bool>{true, false, false, false, false, false, false}));
        send(view, x, Point(2.5, 1.4, 0), 0, 1);
        EXPECT_NEAR(move->getCurrentFrame().getTranslate()[0], 2.0, 1e-9) << cs;
        // A second button neither ends nor restarts the gesture.
        send(view, x, Point(2.5, 1.4, 0), 2, 3);
        send(view, x, Point(2.5, 1.4, 0), 2, 1);
        EXPECT_EQ(finishes.count, 0);
        // The release position still counts: 3.0 - 0.5 = 2.5, not the 2.0 of the last drag. Only
        // this release of the first button finishes the transformer.
        send(view, x, Point(3.0, 1.4, 0), 1, 0);
        EXPECT_EQ(finishes.count, 1);
        EXPECT_EQ(move->activeChildType(), -1);
        const Point o = move->getCurrentFrame().getTranslate();
        EXPECT_NEAR(o[0], 2.5, 1e-9);
        EXPECT_NEAR(o[1], 1.0, 1e-9);
        // The other frame stayed.
        const krLinear::AffineMatrix& other = cs == 0 ? move->getObjectSpaceFrame() : move->getWorldSpaceFrame();
        EXPECT_EQ(other.getTranslate(), Point(0, 0, 0));
        view.update();
        EXPECT_EQ(shown(*move), std::vector<bool>(7, true));
    }
}

TEST(XFormManipulators, APlaneGestureShowsThePlaneAndItsTwoAxesAndTheCentreDoubleClickSignals)
{
    View view(50.0);
    kr::Reference<TranslateManip> move(new TranslateManip(view, kr::Reference<Transformer>()));
    view.root->addChild(move.get());
    struct Clicks {
        int count = 0;
        void on(TranslateManip&) { ++count; }
    } clicks;
    move->centerDoubleClickSignal.connect(&clicks, &Clicks::on);
    // There is no transformer here, yet the gesture still has to move the handle's own frame.
    send(view, move->childOfType(3), Point(0.2, 0.2, 0), 1, 1);
    view.update();
    EXPECT_EQ(shown(*move), (std::vector<bool>{true, true, false, true, false, false, false}));
    // During a gesture the double click does nothing.
    krUI::MouseEvent twice = doubleClick(view, Point(0, 0, 0));
    move->childOfType(6)->manipEvent(view, twice, kIdentity);
    EXPECT_EQ(clicks.count, 0);
    send(view, move->childOfType(3), Point(1, -1, 0), 0, 1);
    send(view, move->childOfType(3), Point(1, -1, 0), 1, 0);
    // The press was at (0.2, 0.2) and the release at (1, -1), so the origin moves by 0.8 and -1.2.
    EXPECT_NEAR(move->getCurrentOrigin()[0], 0.8, 1e-9);
    EXPECT_NEAR(move->getCurrentOrigin()[1], -1.2, 1e-9);
    // The same event signals once the gesture is over. It goes directly to the centre child, so it
    // does not matter that the centre has left the origin.
    move->childOfType(6)->manipEvent(view, twice, kIdentity);
    EXPECT_EQ(clicks.count, 1);
}

TEST(XFormManipulators, TheTurnHandleShowsOnlyItsRingDuringAnArcGesture)
{
    View view(50.0);
    kr::Reference<Transformer> t(new Transformer());
    kr::Reference<RotateManip> turn(new RotateManip(view, t, true));
    view.root->addChild(turn.get());
    view.update();
    EXPECT_FALSE(turn->childOfType(0)->isPickable());
    EXPECT_TRUE(turn->childOfType(3)->isPickable());
    // Axes and centre start nothing.
    send(view, turn->childOfType(0), Point(1, 0, 0), 1, 1);
    send(view, turn->childOfType(6), Point(0, 0, 0), 1, 1);
    EXPECT_EQ(t->getType(), Transformer::eNone);
    // The XY arc: the plane z = 0 about the origin.
    send(view, turn->childOfType(3), Point(0, 1, 0), 1, 1);
    EXPECT_EQ(t->getType(), Transformer::eRotate);
    // The offset is the angle of the press point in the arc's plane: (0, 1) lies a quarter turn
    // from X.
    EXPECT_NEAR(turn->arcOffset(), M_PI / 2, 1e-9);
    // No update pass has run since the press, so the press itself must switch the visibility.
    for (int type = 0; type < 7; ++type)
        EXPECT_FALSE(turn->childOfType(type)->isVisible()) << type;
    EXPECT_TRUE(turn->childOfType(7)->isVisible());
    send(view, turn->childOfType(3), Point(-1, 0, 0), 0, 1);
    // The ring gets its drawn items in the update pass, which therefore has to come before the
    // check.
    view.update();
    ASSERT_FALSE(turn->childOfType(7)->items().empty());
    send(view, turn->childOfType(3), Point(-1, 0, 0), 1, 0);
    for (int type = 0; type < 7; ++type)
        EXPECT_TRUE(turn->childOfType(type)->isVisible()) << type;
    EXPECT_FALSE(turn->childOfType(7)->isVisible());
    EXPECT_EQ(turn->getCurrentOrigin(), Point(0, 0, 0));
}

TEST(XFormManipulators, ThePivotRoundTripHandsTheMovedFrameBack)
{
    View view(50.0);
    kr::Reference<ScaleManip> scale(new ScaleManip(view, kr::Reference<Transformer>()));
    view.root->addChild(scale.get());
    view.update();
    krUI::MouseEvent twice = doubleClick(view, Point(0, 0, 0));
    // A double click on the centre swaps the seven scale children for a single move handle that
    // stands in for the pivot.
    scale->childOfType(6)->manipEvent(view, twice, kIdentity);
    EXPECT_EQ(scale->numChildManips(), 0);
    ASSERT_EQ(scale->getNumChildren(), 1);
    TranslateManip* pivot = scale->pivotManip();
    ASSERT_NE(pivot, nullptr);
    // Update passes while the pivot moves draw only the stand-in.
    view.update();
    send(view, pivot->childOfType(0), Point(0.5, 0, 0), 1, 1);
    send(view, pivot->childOfType(0), Point(3.5, 0, 0), 0, 1);
    send(view, pivot->childOfType(0), Point(3.5, 0, 0), 1, 0);
    // Grabbed at 0.5 and released at 3.5, the pivot has moved by 3.
    EXPECT_NEAR(pivot->getWorldSpaceFrame().getTranslate()[0], 3.0, 1e-9);
    krUI::MouseEvent again = doubleClick(view, Point(3, 0, 0));
    // The second double click, on the pivot's own centre, hands its frame to the scale handle and
    // removes the pivot. The raw pointer is not used after this line.
    pivot->childOfType(6)->manipEvent(view, again, kIdentity);
    EXPECT_NEAR(scale->getWorldSpaceFrame().getTranslate()[0], 3.0, 1e-9);
    EXPECT_EQ(scale->numChildManips(), 7);
    EXPECT_EQ(scale->getNumChildren(), 7);
    EXPECT_EQ(scale->pivotManip(), nullptr);
    // The restored children start without drawn items, which the next update pass fills in.
    EXPECT_TRUE(scale->childOfType(0)->items().empty());
    view.update();
    EXPECT_FALSE(scale->childOfType(0)->items().empty());
}

TEST(XFormManipulators, HandlesKeepSixtyPixelsAndFaceTheViewer)
{
    for (double zoom : {10.0, 40.0}) {
        View view(zoom);
        kr::Reference<TranslateManip> move(new TranslateManip(view, kr::Reference<Transformer>()));
        view.root->addChild(move.get());
        view.update();
        // The X cone's tip at 1.5 units of 60 pixels.
        XFormChildManip* x = move->childOfType(0);
        ASSERT_EQ(x->items().size(), 2);
        Point tip;
        // The second item is the cone; its transform carries the point (1, 0, 0) to the tip.
        x->items()[1].item->transform().preMult(tip, Point(1, 0, 0));
        // The length in world units shrinks as the zoom grows: 90 / 10 = 9 units at zoom 10 and 90
        // / 40 = 2.25 at zoom 40, both 90 pixels on screen.
        EXPECT_NEAR(tip[0], 1.5 * 60 / zoom, 1e-9) << zoom;
        // Seen from +Z the Z axis points at the viewer; from -Z it is mirrored.
        XFormChildManip* z = move->childOfType(2);
        Point zTip;
        z->items()[1].item->transform().preMult(zTip, Point(1, 0, 0));
        EXPECT_GT(zTip[2], 0) << zoom;
        view.camera.setWorldToEye(Point(0, 0, 0), Point(0, 0, -10), krLinear::Normal(0, 1, 0));
        // The camera is brought up to date before the view, because the handle decides on
        // mirroring from the camera during the view's pass.
        view.camera.update();
        view.update();
        z->items()[1].item->transform().preMult(zTip, Point(1, 0, 0));
        EXPECT_LT(zTip[2], 0) << zoom;
    }
}
