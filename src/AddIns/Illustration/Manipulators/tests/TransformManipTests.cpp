// The transform manipulator and its scale handles: the shared drag state,
// the handles made for each scale-handle setting, the direction record of
// mirrored axes, the free drag as one "Translate Image" step, and scale
// steps with their growth cap, their stop before zero and a warp's size
// limit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/Illustration/Manipulators/MoveHandles.h"
#include "AddIns/Illustration/Manipulators/ScaleManips.h"
#include "AddIns/Illustration/Manipulators/TransformManip.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "AddIns/Illustration/Tools/TransformWarpContext.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/EyeSpaceFrustum.h"
#include "GeometryDefinitions/Viewport.h"
#include "Kernel/Transactions/TransactionManager.h"
#include "Kernel/Transactions/Transactions.h"
#include "inputkinds/InputEvents.h"
#include "ManipTestUtil.h"

using epIllustration::AxisScaleManip;
using epIllustration::FlipManip;
using epIllustration::RotateManip;
using epIllustration::TranslateManip;
using epIllustration::BidirectionalScaleManip;
using epIllustration::ManipDirection;
using epIllustration::TransformContext;
using epIllustration::TransformManip;
using epIllustration::TransformWarpContext;
using krLinear::Vector2;



using maniptest::Rig;
using tooltest::Page;

// Setting the state it already has is silent, at the start with idle and again with rotating. The
// single pair {0, 3} holds the old state and the new one.
TEST(TransformManipState, OnlyAChangeOfStateIsSignalled)
{
    // The axes have lengths 2 and 3 on purpose: the checks below expect both to come back with
    // length 1.
    kr::Reference<TransformManip> m(new TransformManip(krLinear::Vector(2, 0, 0), krLinear::Vector(0, 3, 0)));
    maniptest::States s;
    m->stateChanged.connect(&s, &maniptest::States::on);
    m->setState(TransformManip::eIdle);
    EXPECT_TRUE(s.seen.empty());
    m->setState(TransformManip::eRotating);
    m->setState(TransformManip::eRotating);
    EXPECT_EQ(s.seen, (std::vector<std::pair<int, int>>{{0, 3}}));
    // The yardsticks of every handle, in screen pixels.
    EXPECT_EQ(m->getRadius(), 72.0f);
    EXPECT_EQ(m->getBoxSize(), 6.0f);
    EXPECT_EQ(m->getXAxis()[0], 1.0);
    EXPECT_EQ(m->getYAxis()[1], 1.0);
    EXPECT_EQ(m->getContext(), nullptr);
}

// The setting works as two bits: 1 asks for the ratio handle and 2 for the free one. With 3 the
// free handle comes first, an order that the ratio test further down relies on when it indexes the
// list.
TEST(TransformManipState, TheScaleHandleSettingChoosesTheDiagonalHandlesFreeFirst)
{
    struct Row {
        int kinds;
        std::vector<bool> ratio;
    };
    for (const Row& r : {Row{0, {}}, Row{1, {true}}, Row{2, {false}}, Row{3, {false, true}}}) {
        SCOPED_TRACE(r.kinds);
        Rig rig(r.kinds);
        std::vector<bool> got;
        for (BidirectionalScaleManip* h : rig.handles<BidirectionalScaleManip>())
            got.push_back(h->isRatioMode());
        EXPECT_EQ(got, r.ratio);
        const std::vector<AxisScaleManip*> axes = rig.handles<AxisScaleManip>();
        // The two axis handles are there for each setting, X before Y, which is why other tests
        // can take index 0 as the X handle.
        ASSERT_EQ(axes.size(), 2u);
        EXPECT_TRUE(axes[0]->isXAxis());
        EXPECT_FALSE(axes[1]->isXAxis());
    }
}

// Each component of the normal is reduced to -1, 0 or 1. The initial signs stay as built, while
// the current ones follow the sign of the scale.
TEST(ManipDirections, SignsFollowTheScaleWhileTheDrawnSideStays)
{
    struct Row {
        krLinear::Normal n;
        Vector2 signs;
    };
    for (const Row& r : {Row{{0.7071, -0.7071, 0}, {1, -1}}, Row{{1, 0, 0}, {1, 0}}, Row{{0, -1, 0}, {0, -1}},
                         Row{{-1, -1, 0}, {-1, -1}}}) {
        const ManipDirection d(r.n);
        EXPECT_EQ(d.currentSigns(), r.signs);
        EXPECT_EQ(d.initialSigns(), r.signs);
    }
    ManipDirection x(krLinear::Normal(1, 0, 0));
    x.updateSigns(Vector2(-2, 1));
    // The x sign turns with the scale of -2, but y stays 0: an axis the handle does not point
    // along gets no sign from the scale.
    EXPECT_EQ(x.currentSigns(), Vector2(-1, 0));
    EXPECT_EQ(x.initialSigns(), Vector2(1, 0));
    x.updateSigns(Vector2(0.5, -3));  // a y sign without a y part changes nothing there
    // The current signs are worked out from the initial ones at each update. Multiplying the
    // previous result of -1 by the sign of 0.5 would have left -1 here.
    EXPECT_EQ(x.currentSigns(), Vector2(1, 0));
}

TEST(FreeDrag, ADragOutsideTheHandlesMovesTheSelectionAsOneStep)
{
    Rig rig;
    maniptest::States s;
    rig.manip->stateChanged.connect(&s, &maniptest::States::on);
    krUI::MouseEvent e = maniptest::press(10, 10);
    rig.manip->nonManipEvent(rig.call, e);
    EXPECT_EQ(rig.manip->getState(), TransformManip::eDragging);
    // A drag event at the press position must leave the translation at exactly zero.
    e = maniptest::drag(10, 10);  // no move
    rig.manip->nonManipEvent(rig.call, e);
    EXPECT_EQ(rig.tool->getTranslation(), Vector2(0, 0));
    e = maniptest::drag(15, 12);
    rig.manip->nonManipEvent(rig.call, e);
    e = maniptest::drag(18, 12);
    rig.manip->nonManipEvent(rig.call, e);
    // Two drag events add up to the whole way from the press: from (10, 10) to (18, 12) is 8 by 2.
    // The first event's 5 by 2 must not be counted twice.
    const Vector2 moved = rig.tool->getTranslation();
    EXPECT_NEAR(std::fabs(moved[0]), 8.0, 1e-9);
    EXPECT_NEAR(std::fabs(moved[1]), 2.0, 1e-9);
    // The point started at x = 2 and has already moved with the drag, before the release records a
    // step.
    EXPECT_NEAR(rig.point->evalPoint()[0], 2 + moved[0], 1e-9);
    e = maniptest::release(18, 12);
    rig.manip->nonManipEvent(rig.call, e);
    EXPECT_EQ(rig.manip->getState(), TransformManip::eIdle);
    // Two drag moves cause no further signals: one change into the dragging state on the press,
    // one back to idle on the release.
    EXPECT_EQ(s.seen, (std::vector<std::pair<int, int>>{{0, 8}, {8, 0}}));
    EXPECT_EQ(rig.lastStep(), "Translate Image");
    // A press and a release at once still apply the tool.
    struct Applies {
        int n = 0;
        void on(epKernel::OperationContext::EApplyResult) { ++n; }
    } applies;
    rig.tool->m_appliedSignal.connect(&applies, &Applies::on);
    // With no motion between press and release there is nothing to move, yet the release must
    // still apply the tool once.
    e = maniptest::press(1, 1);
    rig.manip->nonManipEvent(rig.call, e);
    e = maniptest::release(1, 1);
    rig.manip->nonManipEvent(rig.call, e);
    EXPECT_EQ(applies.n, 1);
    // The listener is a local declared after the rig, so it dies first and must be taken off the
    // signal before that.
    rig.tool->m_appliedSignal.disconnect(&applies);
}

TEST(ScaleHandles, AxisDragsGrowByAtMostHalfAndStopBeforeZero)
{
    struct Row {
        Vector2 start;
        std::vector<double> drags;  // pixels along X, one event each
        double want;
    };
    for (const Row& r : {Row{{1, 1}, {72}, 1.5}, Row{{1, 1}, {144}, 1.5}, Row{{1, 1}, {72, 72}, 2.0},
                         Row{{1, 1}, {-216}, 0.001}, Row{{-2, 1}, {72}, -2.5}}) {
        SCOPED_TRACE(r.want);
        Rig rig;
        rig.tool->setScale(r.start);
        AxisScaleManip* x = rig.handles<AxisScaleManip>()[0];
        rig.update();
        krUI::MouseEvent e = maniptest::press(72, 0);
        EXPECT_TRUE(x->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0)));
        EXPECT_EQ(rig.manip->getState(), TransformManip::eScaling);
        double at = 72;
        for (double d : r.drags) {
            // Events carry pointer positions and not offsets, so the row's steps are summed up
            // from the press at 72.
            at += d;
            e = maniptest::drag(at, 0);
            EXPECT_TRUE(x->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0)));
        }
        EXPECT_TRUE(x->getInteraction()->hasMoved());
        EXPECT_NEAR(rig.tool->getScaleH(), r.want, 1e-12);
        // The other factor must not change at all, so it is compared with the start value and not
        // with 1.
        EXPECT_DOUBLE_EQ(rig.tool->getScaleV(), r.start[1]);
        e = maniptest::release(at, 0);
        x->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
        EXPECT_EQ(rig.manip->getState(), TransformManip::eIdle);
        // The moved flag covers one drag; the release clears it for the next press.
        EXPECT_FALSE(x->getInteraction()->hasMoved());
        EXPECT_EQ(rig.lastStep(), "Scale Image");
    }
}

TEST(ScaleHandles, TheRatioHandleKeepsTheFactorsInProportion)
{
    Rig rig(TransformContext::eScaleBoth);
    // Unequal factors are needed here: with (1, 1) the ratio handle and the free one would treat
    // this diagonal drag alike.
    rig.tool->setScale(Vector2(2, 1));
    rig.update();
    const std::vector<BidirectionalScaleManip*> diagonal = rig.handles<BidirectionalScaleManip>();
    ASSERT_EQ(diagonal.size(), 2u);
    BidirectionalScaleManip* ratio = diagonal[1];
    ASSERT_TRUE(ratio->isRatioMode());
    krUI::MouseEvent e = maniptest::press(72, 72);
    ratio->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    // The pointer moves equally in x and y, so the 2 to 1 result below can only come from the
    // handle's own direction.
    e = maniptest::drag(72 + 36, 72 + 36);
    ratio->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    // The step went along (2, 1): x grew twice as much as y.
    const double gx = rig.tool->getScaleH() - 2, gy = rig.tool->getScaleV() - 1;
    // Checked before the division, as a step of zero would leave the quotient without meaning.
    EXPECT_GT(gy, 0.0);
    EXPECT_NEAR(gx / gy, 2.0, 1e-9);
    // The free handle takes the drag as it is.
    BidirectionalScaleManip* free = diagonal[0];
    rig.tool->setScale(Vector2(1, 1));
    e = maniptest::press(72, 72);
    free->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    e = maniptest::drag(72 + 36, 72);
    free->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    // 36 pixels at 144 to the unit add 0.25, and the free handle leaves y alone because the
    // pointer did not move that way.
    EXPECT_NEAR(rig.tool->getScaleH(), 1.25, 1e-12);
    EXPECT_DOUBLE_EQ(rig.tool->getScaleV(), 1.0);
}

TEST(ScaleHandles, InAWarpTheScaledBoxIsPulledBackOntoTheSizeLimit)
{
    tooltest::Page p;
    epKernel::Transaction* t = p.start("size");
    // The size is changed inside a transaction and before the layer is painted, so the picture
    // below is filled into the larger document.
    p.doc->setSize(128, 96);
    p.end(t);
    epKernel::Instance* layer = p.paint(p.root);
    // A 48 by 48 patch: with a pixel more on every side the warp is 50 by 50.
    std::vector<uint8_t> picture(60 * 60, 0);
    // Rows and columns 2 to 49 are set, 48 each way, which leaves an empty border in the 60 by 60
    // picture for the extra pixel on each side.
    for (int y = 2; y < 50; ++y)
        for (int x = 2; x < 50; ++x)
            picture[y * 60 + x] = 1;
    p.fill(layer, 60, 60, picture.data(), 0xff808080u);
    p.select({layer});
    kr::Reference<TransformWarpContext> warp = TransformWarpContext::create(nullptr);
    warp->initialize(p.view.get(), p.root, true);
    ASSERT_TRUE(warp->start(p.view.get()));
    warp->setTransformSizeLimit(krLinear::Range2d(krLinear::Point2(5, 5), krLinear::Point2(100, 100)));
    TransformContext* xf = warp->getTransformContext();
    // A start of 1.8 makes the box 50 * 1.8 = 90 wide, still inside the limit of 100.
    xf->setScale(Vector2(1.8, 1));
    kr::Reference<TransformManip> manip(new TransformManip(krLinear::Vector(1, 0, 0), krLinear::Vector(0, 1, 0)));
    // The context goes in before start, which makes the handles.
    manip->setContext(xf);
    manip->start(p.view.get());
    AxisScaleManip* x = nullptr;
    // Stops at the first axis handle, which is the X one.
    for (int i = 0; i < manip->getNumChildren() && !x; ++i)
        x = dynamic_cast<AxisScaleManip*>(manip->getChild(i));
    ASSERT_NE(x, nullptr);
    maniptest::Call call;
    call.root = p.view.get();
    epCommonModel::UpdateContext u(call);
    // This manipulator is not part of a Rig, so the handle is updated by hand before it gets its
    // first event.
    x->handleUpdate(u);
    krUI::MouseEvent e = maniptest::press(72, 0);
    x->manipEvent(call, e, krLinear::AffineMatrix(1.0));
    // The size is that of the box at scale 1: 50, although the warp stands at 1.8 during the
    // press. The limit check multiplies it by the wanted scale.
    const krLinear::Point& box = x->getInteraction()->getUnscaledBoxSize();
    EXPECT_NEAR(box[0], 50.0, 1e-6);
    EXPECT_NEAR(box[1], 50.0, 1e-6);
    // A step to 2.2 would make the box 110 wide: pulled back to 100.
    e = maniptest::drag(72 + 57.6, 0);
    // 57.6 pixels are 0.4 of a unit, under the 0.5 an event may add, so the size limit is the one
    // thing that can hold this step back: 100 / 50 = 2.0.
    x->manipEvent(call, e, krLinear::AffineMatrix(1.0));
    EXPECT_NEAR(xf->getScaleH(), 2.0, 1e-9);
    EXPECT_DOUBLE_EQ(xf->getScaleV(), 1.0);
    e = maniptest::release(72 + 57.6, 0);
    x->manipEvent(call, e, krLinear::AffineMatrix(1.0));
    // Without the limit the same step goes through.
    warp->setEnableSizeLimit(false);
    // The first drag left the scale at 2.0, so it is put back to start both drags from the same
    // place.
    xf->setScale(Vector2(1.8, 1));
    e = maniptest::press(72, 0);
    x->manipEvent(call, e, krLinear::AffineMatrix(1.0));
    e = maniptest::drag(72 + 57.6, 0);
    x->manipEvent(call, e, krLinear::AffineMatrix(1.0));
    EXPECT_NEAR(xf->getScaleH(), 2.2, 1e-9);
    e = maniptest::release(72 + 57.6, 0);
    x->manipEvent(call, e, krLinear::AffineMatrix(1.0));
    // The manipulator goes first, as the context it was given belongs to the warp.
    manip->end(p.view.get());
    warp->end(true, true, false);
}

// The diagonal drag of (10, 10) is reduced to its part along the arrow. In global mode that is
// canvas x, giving (10, 0). In local mode the quarter turn has put the arrow along canvas y,
// giving 10 there and 0 in x.
TEST(MoveHandles, TheXArrowMovesAlongItsAxisInEitherMode)
{
    for (bool global : {true, false}) {
        SCOPED_TRACE(global);
        Rig rig;
        rig.tool->setGlobalMode(global);
        if (!global)
            rig.tool->rotate(90);
        rig.update();
        TranslateManip* x = rig.handles<TranslateManip>()[0];
        ASSERT_TRUE(x->isXAxis());
        krUI::MouseEvent e = maniptest::press(0, 0);
        x->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
        EXPECT_EQ(rig.manip->getState(), TransformManip::eTranslating);
        e = maniptest::drag(10, 10);
        x->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
        const Vector2 t = rig.tool->getTranslation();
        EXPECT_NEAR(t[0], global ? 10 : 0, 1e-9);
        // Compared by size, so the local case holds whichever way the turned axis points.
        EXPECT_NEAR(std::fabs(t[1]), global ? 0 : 10, 1e-9);
        e = maniptest::release(10, 10);
        x->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
        EXPECT_EQ(rig.manip->getState(), TransformManip::eIdle);
        EXPECT_EQ(rig.lastStep(), "Translate Image");
    }
}

// A flip negates one factor and keeps its size, so two on the same button give (2, 3) back. Each
// click is its own step: three clicks, three applies.
TEST(MoveHandles, TwoFlipsRestoreTheScaleOneStepEach)
{
    Rig rig;
    rig.tool->setScale(Vector2(2, 3));
    rig.update();
    const std::vector<FlipManip*> flips = rig.handles<FlipManip>();
    ASSERT_EQ(flips.size(), 2u);
    struct Steps {
        int n = 0;
        void on(epKernel::OperationContext::EApplyResult) { ++n; }
    } steps;
    rig.tool->m_appliedSignal.connect(&steps, &Steps::on);
    // One full click. The press enters the flipping state, the release ends it, and the update
    // lets the handles take in the new scale before the next click.
    auto click = [&](FlipManip* f) {
        krUI::MouseEvent e = maniptest::press(0, 0);
        f->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
        EXPECT_EQ(rig.manip->getState(), TransformManip::eFlipping);
        e = maniptest::release(0, 0);
        f->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
        rig.update();
    };
    click(flips[0]);  // the X button mirrors across the X axis
    EXPECT_EQ(rig.tool->getScale(), Vector2(2, -3));
    EXPECT_EQ(rig.lastStep(), "Flip Image");
    click(flips[0]);
    EXPECT_EQ(rig.tool->getScale(), Vector2(2, 3));
    // The second button negates x, the factor the first one left alone.
    click(flips[1]);
    EXPECT_EQ(rig.tool->getScale(), Vector2(-2, 3));
    EXPECT_EQ(steps.n, 3);
    // The counter is a local that dies before the rig, so the tool must let go of it here.
    rig.tool->m_appliedSignal.disconnect(&steps);
}

TEST(MoveHandles, TheKnobTurnsBySweptAngleAndLeavesGlobalModeOnce)
{
    Rig rig;
    rig.tool->setGlobalMode(true);
    // The pivot under the viewport's origin.
    const krLinear::Point origin = epCommonModel::getWorldPosition(&rig.call.camera, {0, 0});
    // With the pivot at the viewport's origin, the angle of a pointer position is the angle about
    // the pivot.
    rig.tool->setPivot(krLinear::Point2(origin[0], origin[1]));
    RotateManip* knob = rig.handles<RotateManip>()[0];
    int leftGlobal = 0;
    struct Watch {
        int* n;
        // Starts true to match the global mode set above. Each signal compares with the one
        // before, so the count goes up on a change from global to local and not on later signals
        // in local mode.
        bool wasGlobal = true;
        void on(TransformContext* c)
        {
            if (wasGlobal && !c->isGlobalMode())
                ++*n;
            wasGlobal = c->isGlobalMode();
        }
    } watch{&leftGlobal};
    rig.tool->transformChanged.connect(&watch, &Watch::on);
    krUI::MouseEvent e = maniptest::press(50, 0);
    knob->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(rig.manip->getState(), TransformManip::eRotating);
    // Within one unit: nothing, not even the switch to local axes.
    e = maniptest::drag(50.5, 0.9);
    knob->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    // The offsets of 0.5 and 0.9 are both under one unit. A press that barely shakes must not cost
    // the user the global mode.
    EXPECT_FALSE(knob->hasMoved());
    EXPECT_TRUE(rig.tool->isGlobalMode());
    EXPECT_EQ(rig.tool->getRotation(), 0.0);
    // A quarter turn about the pivot in two steps.
    const krLinear::Point a = epCommonModel::getWorldPosition(&rig.call.camera, {50, 0});
    const krLinear::Point b = epCommonModel::getWorldPosition(&rig.call.camera, {0, 50});
    const double ax = a[0] - origin[0], ay = a[1] - origin[1], bx = b[0] - origin[0], by = b[1] - origin[1];
    // The cross and dot products give the signed angle from a to b. Computing it from the camera's
    // own positions keeps the expected sign right whichever way the view's y axis points.
    const double sweep = std::atan2(ax * by - ay * bx, ax * bx + ay * by) * 180 / M_PI;
    // 50 divided by the square root of 2, the point halfway along the arc. The quarter turn comes
    // as two sweeps of 45 degrees, which must add up.
    e = maniptest::drag(35.35533905932738, 35.35533905932738);
    knob->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    e = maniptest::drag(0, 50);
    knob->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    // Two drag events turned the selection, but the switch to local axes came with the first
    // alone.
    EXPECT_EQ(leftGlobal, 1);
    EXPECT_FALSE(rig.tool->isGlobalMode());
    EXPECT_NEAR(rig.tool->getRotation(), sweep, 1e-9);
    // Guards the expected value itself: a camera that mapped both positions close together would
    // make the comparison above too easy.
    EXPECT_NEAR(std::fabs(sweep), 90.0, 1e-9);
    e = maniptest::release(0, 50);
    knob->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(rig.lastStep(), "Rotate Image");
    rig.tool->transformChanged.disconnect(&watch);
}
