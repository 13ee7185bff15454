// The colour-replace widget over a real layer's colour-replace filter: the
// parameter setters' mapping by mode, the wheels' hue drags and dots, the
// diamond's geometry and its drags, and the parts' meshes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/CommonModel/Display/RootManipulator.h"
#include "AddIns/CommonModel/Display/tests/DisplayTestUtil.h"
#include "AddIns/Illustration/EffectFilters/ColorReplaceEffectFilter.h"
#include "AddIns/Illustration/Manipulators/ColorReplaceManip.h"
#include "AddIns/Illustration/Tools/EffectContexts.h"
#include "AddIns/Illustration/VectorContent/tests/VectorContentTestUtil.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "Kernel/Transactions/TxnHelpers.h"
#include "UICommands/UIFunctions.h"
#include "ColorReplaceTestUtil.h"

using namespace epIllustration;
using crtest::ReplaceRig;
using krLinear::Point2;

namespace {

// Picks the getter by number, 0 for hue, 1 for saturation and anything else for lightness, so that
// one loop can check all three.
void range(ColorReplaceParamSetter* s, float& lo, float& hi, int which)
{
    if (which == 0)
        s->getHue(lo, hi);
    else if (which == 1)
        s->getSaturation(lo, hi);
    else
        s->getLightness(lo, hi);
}

}  // namespace

TEST(ColorReplaceSetters, TheTargetMapsOntoShiftsOrRangesByMode)
{
    ReplaceRig r(0);
    ColorReplaceParamSetter* target = r.widget->getSetter(eColorReplaceTarget);
    // Mode 0 keeps a single hue: the first argument, 40, becomes the shift and 70 is dropped, so
    // reading back gives 40 at both ends.
    target->setHue(40, 70);
    EXPECT_FLOAT_EQ(r.context->getTargetShiftH(), 40) << "mode 0: one hue, the shift";
    float lo = 0, hi = 0;
    target->getHue(lo, hi);
    EXPECT_FLOAT_EQ(lo, 40);
    EXPECT_FLOAT_EQ(hi, 40);
    // A saturation in 0..1 is stored as a shift in -1..1: 2 * 0.75 - 1 = 0.5, and reading turns
    // 0.5 back into 0.75. The second argument has no effect here either.
    target->setSaturation(0.75f, 0.1f);
    EXPECT_FLOAT_EQ(r.context->getTargetShiftS(), 0.5f);
    target->getSaturation(lo, hi);
    EXPECT_FLOAT_EQ(lo, 0.75f);
    EXPECT_FLOAT_EQ(hi, 0.75f);
    r.context->setColorReplaceMode(2);
    const float shiftL = r.context->getTargetShiftL();
    // In mode 2 the target's lightness lands in the source lightness range, 0.1 to each side of
    // the value, so 0.5 becomes 0.4 to 0.6. The target's own lightness shift must stay as it was.
    target->setLightness(0.5f, 0.5f);
    r.context->getSourceRangeL(lo, hi);
    EXPECT_NEAR(lo, 0.4f, 1e-6);
    EXPECT_NEAR(hi, 0.6f, 1e-6);
    EXPECT_FLOAT_EQ(r.context->getTargetShiftL(), shiftL);
    target->getLightness(lo, hi);
    EXPECT_NEAR(lo, 0.4f, 1e-6);
    // Unlike mode 0, mode 2 keeps both ends of the hue, and they go to the target range instead of
    // the shift.
    target->setHue(10, 30);
    r.context->getTargetRangeH(lo, hi);
    EXPECT_FLOAT_EQ(lo, 10);
    EXPECT_FLOAT_EQ(hi, 30);
    // Four writes through the target setter give four signals for side 1. The mode change made
    // directly on the context adds none.
    EXPECT_EQ(r.params.sides, std::vector<int>(4, 1));
}

TEST(ColorReplaceSetters, ModeTwoLightnessStaysInsideTheUnitRange)
{
    ReplaceRig r(2);
    ColorReplaceParamSetter* target = r.widget->getSetter(eColorReplaceTarget);
    // The two ends are cut to 0..1 one by one, after the 0.1 is added and taken away. 0.95 gives
    // 0.85 to 1.05, cut to 1; 1.2 gives 1.1 to 1.3, so both ends become 1 and the range has no
    // width.
    struct Case {
        float l, lo, hi;
    } cases[] = {{0.95f, 0.85f, 1.f}, {0.02f, 0.f, 0.12f}, {1.2f, 1.f, 1.f}};
    for (const Case& c : cases) {
        target->setLightness(c.l, c.l);
        float lo = 0, hi = 0;
        r.context->getSourceRangeL(lo, hi);
        EXPECT_NEAR(lo, c.lo, 1e-6) << c.l;
        EXPECT_NEAR(hi, c.hi, 1e-6) << c.l;
    }
}

TEST(ColorReplaceSetters, TheSourceWritesRangesAndStillSignalsInModeTwo)
{
    ReplaceRig r(1);
    ColorReplaceParamSetter* source = r.widget->getSetter(eColorReplaceSource);
    source->setHue(200, 240);
    source->setSaturation(0.2f, 0.4f);
    source->setLightness(0.3f, 0.7f);
    float lo = 0, hi = 0;
    // Each pair was set with two different ends, so a setter that folded them into one value, as
    // the target does in mode 0, would fail here.
    for (int which : {0, 1, 2}) {
        range(source, lo, hi, which);
        EXPECT_GT(hi, lo) << which;
    }
    // The tolerance belongs to the source: its setter reads the context's value while the target's
    // setter still reports 0.
    r.context->setSourceToleranceRange(0.25f);
    EXPECT_FLOAT_EQ(source->getTolerance(), 0.25f);
    EXPECT_FLOAT_EQ(r.widget->getSetter(eColorReplaceTarget)->getTolerance(), 0.f);
    r.context->setColorReplaceMode(2);
    // Drops the signals of the three mode 1 writes, so the list checked below holds just what the
    // mode 2 write sends.
    r.params.sides.clear();
    source->setHue(10, 20);
    r.context->getSourceRangeH(lo, hi);
    EXPECT_FLOAT_EQ(lo, 200) << "no write in mode 2";
    // In mode 2 the source getter reports 0 although the context still holds 200, so a getter's
    // result can't be taken for the stored range.
    source->getHue(lo, hi);
    EXPECT_FLOAT_EQ(lo, 0);
    EXPECT_EQ(r.params.sides, std::vector<int>{0}) << "yet the signal";
    // A side outside the two known ones yields null, so callers with a computed side have to check
    // the result.
    EXPECT_EQ(r.widget->getSetter(EColorReplaceSourceTarget(2)), nullptr);
}

TEST(ColorReplaceSetters, WithoutAnEnabledEffectEverySetterIsInert)
{
    ReplaceRig r(1, false);
    for (EColorReplaceSourceTarget side : {eColorReplaceSource, eColorReplaceTarget}) {
        ColorReplaceParamSetter* s = r.widget->getSetter(side);
        EXPECT_FALSE(s->isEnabled());
        s->setHue(50, 60);
        s->setLightness(0.9f, 0.9f);
        // Starting from 1 proves that a disabled getter writes zeros to both outputs and doesn't
        // just leave them alone.
        float lo = 1, hi = 1;
        s->getHue(lo, hi);
        EXPECT_EQ(lo, 0.f);
        EXPECT_EQ(hi, 0.f);
        EXPECT_EQ(s->getTolerance(), 0.f);
    }
    // Disabled setters are silent as well. This differs from the source in mode 2, which writes
    // nothing but does signal.
    EXPECT_TRUE(r.params.sides.empty());
}

TEST(ColorReplaceWidget, ModeRulesAndTheActiveWheel)
{
    // Mode 0 allows the target's hue alone, mode 1 allows hue and tolerance on both sides, and
    // mode 2 allows both on the target only.
    struct Case {
        int mode;
        bool targetHue, targetTol, sourceHue, sourceTol;
    } cases[] = {{0, true, false, false, false}, {1, true, true, true, true}, {2, true, true, false, false}};
    for (const Case& c : cases) {
        ReplaceRig r(c.mode);
        EXPECT_EQ(r.widget->isHueEnabled(eColorReplaceTarget), c.targetHue);
        EXPECT_EQ(r.widget->isToleranceEnabled(eColorReplaceTarget), c.targetTol);
        EXPECT_EQ(r.widget->isHueEnabled(eColorReplaceSource), c.sourceHue);
        EXPECT_EQ(r.widget->isToleranceEnabled(eColorReplaceSource), c.sourceTol);
        // The nine parts are built in every mode and only their visibility depends on it, so a
        // change of mode needs no rebuild.
        ASSERT_EQ(r.widget->modeOneParts().size(), 9u) << "source wheel, two triangles, six dots";
        for (const auto& part : r.widget->modeOneParts())
            EXPECT_EQ(part->isVisible(), c.mode == 1) << c.mode;
    }
    ReplaceRig r(1);
    struct Wheels : krRTB::SignalClient {
        std::vector<std::pair<int, int>> seen;
        void on(EColorReplaceSourceTarget a, EColorReplaceSourceTarget b) { seen.emplace_back(a, b); }
    } wheels;
    r.context->wheelChangedSignal.connect(&wheels, &Wheels::on);
    // A freshly started widget has the target as its current wheel, which is why choosing it sends
    // no signal.
    r.widget->setSourceTarget(eColorReplaceTarget);
    EXPECT_TRUE(wheels.seen.empty()) << "the current wheel again is no change";
    r.widget->setSourceTarget(eColorReplaceSource);
    // The signal carries the old side first and then the new one: from target (1) to source (0).
    EXPECT_EQ(wheels.seen, (std::vector<std::pair<int, int>>{{1, 0}}));
    EXPECT_EQ(r.context->getSourceTarget(), eColorReplaceSource);
    EXPECT_EQ(r.widget->getActiveSetter(), r.widget->getSetter(eColorReplaceSource));
    // There is no update() between the mode change and the check: the parts hide in response to
    // the change itself.
    r.context->setColorReplaceMode(0);
    for (const auto& part : r.widget->modeOneParts())
        EXPECT_FALSE(part->isVisible());
}

TEST(ColorReplaceWidget, ASecondStartBuildsThePartsAfresh)
{
    ReplaceRig r(1);
    const int parts = r.widget->getNumChildren();
    // Twenty children, twelve of them the hue dots. Parts that outlived end() would push the count
    // past this after the second start.
    EXPECT_EQ(parts, 1 + 1 + 2 + 1 + 2 + 12 + 1);
    r.widget->end(r.view.get());
    r.widget->start(r.view.get());
    EXPECT_EQ(r.widget->getNumChildren(), parts);
    EXPECT_EQ(r.parts<HueWheelManip>().size(), 2u);
    EXPECT_EQ(r.widget->modeOneParts().size(), 9u);
}

// The widget under a view's root, the host's order for each event: hit
// test, then the root.
struct RoutedRig : ReplaceRig {
    kr::Reference<epCommonModel::RootManipulator> top{new epCommonModel::RootManipulator()};
    epCommonModel::test::ItemHitTest test;
    RoutedRig() : ReplaceRig(1)
    {
        test.setWorld(&call.world);
        top->addChild(widget.get());
    }
    // This body runs before the members are released and before ReplaceRig ends the widget, so the
    // widget leaves the root while both still exist.
    ~RoutedRig() { top->removeChild(widget.get()); }
    // The hit is planted by hand, with null for empty canvas. Only the press needs a real one: the
    // drag and release that follow go to whoever took the press.
    void route(krUI::MouseEvent e, epCommonModel::DrawItem* hit)
    {
        test.item = hit;
        test.event(call, e);
        top->event(call, e);
    }
    // The undo state lives in the shared TxnHelper instance and not in the rig, so every drag has
    // to hand it back when it finishes.
    static bool undoOn() { return epKernel::TxnHelper::instance().canUndoRedo(); }
};

TEST(ColorReplaceWidget, PointerEventsNoPartTakesAreTrackedAndKeepUndoOffOnlyWhileTheyDrag)
{
    RoutedRig r;
    // The one entry is the widget's registration for events that no part takes; the end of the
    // test checks that it is gone.
    ASSERT_EQ(r.top->numRegistered(), 1);
    float lo0 = 0, hi0 = 0;
    r.context->getTargetRangeH(lo0, hi0);

    r.route(maniptest::press(3, 4), nullptr);
    EXPECT_TRUE(r.widget->isFreeDragging());
    EXPECT_FALSE(RoutedRig::undoOn());
    EXPECT_EQ(r.widget->getPressPoint(), Point2(3, 4));
    r.route(maniptest::drag(7, 9), nullptr);
    EXPECT_EQ(r.widget->getLastPoint(), Point2(7, 9));
    // The press point stays at the start of the drag while the last point follows the pointer. The
    // release then sets the press point back to (0, 0).
    EXPECT_EQ(r.widget->getPressPoint(), Point2(3, 4));
    r.route(maniptest::release(7, 9), nullptr);
    EXPECT_FALSE(r.widget->isFreeDragging());
    EXPECT_TRUE(RoutedRig::undoOn());
    EXPECT_EQ(r.widget->getPressPoint(), Point2(0, 0));
    // Nothing moves with the pointer.
    float lo = 0, hi = 0;
    r.context->getTargetRangeH(lo, hi);
    EXPECT_FLOAT_EQ(lo, lo0);
    EXPECT_FLOAT_EQ(hi, hi0);
    EXPECT_TRUE(r.params.sides.empty());

    // Ending the widget mid-drag gives undo back and stops the forwarding.
    r.route(maniptest::press(1, 1), nullptr);
    EXPECT_FALSE(RoutedRig::undoOn());
    // No release has been sent here, so end() itself has to finish the free drag and turn undo
    // back on.
    r.widget->end(r.view.get());
    EXPECT_TRUE(RoutedRig::undoOn());
    EXPECT_EQ(r.top->numRegistered(), 0);
}

TEST(ColorReplaceWidget, APartsDragGoesToThePartAndNotToTheFreeTracking)
{
    RoutedRig r;
    r.update();
    // Set to a width of 20, which the drag has to keep: only the middle of the range moves.
    r.context->setTargetRangeH(10, 30);
    HueWheelManip* target = r.wheel(eColorReplaceTarget);
    ASSERT_NE(target, nullptr);
    epCommonModel::DrawItem* hit = target->item(HueWheelManip::eFill);
    ASSERT_NE(hit, nullptr);
    const Point2 at = r.atHue(100), next = r.atHue(200);
    r.route(maniptest::press(at[0], at[1]), hit);
    EXPECT_FALSE(r.widget->isFreeDragging());
    // The drag has no hit, yet it reaches the wheel that took the press. Hue 200 with half the
    // width on each side gives 190 to 210.
    r.route(maniptest::drag(next[0], next[1]), nullptr);
    float lo = 0, hi = 0;
    r.context->getTargetRangeH(lo, hi);
    EXPECT_NEAR(lo, 190, 1e-3);
    EXPECT_NEAR(hi, 210, 1e-3);
    // Still at its initial value, which shows that the widget's free tracking saw neither the
    // press nor the drag.
    EXPECT_EQ(r.widget->getLastPoint(), Point2(0, 0));
    r.route(maniptest::release(next[0], next[1]), nullptr);
    EXPECT_TRUE(RoutedRig::undoOn());
    EXPECT_FALSE(r.widget->isFreeDragging());
    // The next press on empty canvas is the widget's own again.
    r.route(maniptest::press(2, 2), nullptr);
    EXPECT_TRUE(r.widget->isFreeDragging());
    r.route(maniptest::release(2, 2), nullptr);
    EXPECT_TRUE(RoutedRig::undoOn());
}

TEST(HueWheel, ADragCentresTheRangeOnTheHueUnderThePointer)
{
    ReplaceRig r(1);
    r.context->setTargetRangeH(10, 30);
    HueWheelManip* target = r.wheel(eColorReplaceTarget);
    ASSERT_NE(target, nullptr);
    const Point2 at = r.atHue(100);
    // The target is already the active wheel, so the press itself moves the range: the middle goes
    // from 20 to 100 and the width of 20 stays, giving 90 to 110.
    EXPECT_TRUE(r.send(*target, maniptest::press(at[0], at[1])));
    float lo = 0, hi = 0;
    r.context->getTargetRangeH(lo, hi);
    EXPECT_NEAR(lo, 90, 1e-3);
    EXPECT_NEAR(hi, 110, 1e-3);
    const Point2 next = r.atHue(200);
    r.send(*target, maniptest::drag(next[0], next[1]));
    r.context->getTargetRangeH(lo, hi);
    EXPECT_NEAR(lo, 190, 1e-3);
    EXPECT_NEAR(hi, 210, 1e-3);
    r.send(*target, maniptest::release(next[0], next[1]));
}

TEST(HueWheel, APressOnTheOtherWheelOnlyPicksIt)
{
    ReplaceRig r(1);
    r.context->setSourceRangeH(10, 30);
    HueWheelManip* source = r.wheel(eColorReplaceSource);
    const Point2 at = r.atHue(100);
    // The source is not active yet, so this press spends itself on selecting the wheel and the
    // range keeps its start at 10.
    r.send(*source, maniptest::press(at[0], at[1]));
    EXPECT_EQ(r.widget->getSourceTarget(), eColorReplaceSource);
    float lo = 0, hi = 0;
    r.context->getSourceRangeH(lo, hi);
    EXPECT_FLOAT_EQ(lo, 10);
    const Point2 next = r.atHue(120);
    // The same gesture goes on with the wheel now active, so the drag moves the range: 120 with 10
    // on each side gives 110 to 130.
    r.send(*source, maniptest::drag(next[0], next[1]));
    r.context->getSourceRangeH(lo, hi);
    EXPECT_NEAR(lo, 110, 1e-3);
    EXPECT_NEAR(hi, 130, 1e-3);
}

TEST(HueWheel, PolarAnglesLieInOneTurn)
{
    // Angles run from 0 up to a full turn, so (1, -1) is 7 pi / 4 where atan2 would give -pi / 4.
    // The centre has no direction and is given 3 pi / 2, the same as straight down.
    struct Case {
        double x, y, angle;
    } cases[] = {{0, 0, 3 * M_PI / 2}, {0, 1, M_PI / 2},      {1e-9, -1, 3 * M_PI / 2}, {-1, 0, M_PI},
                 {1, -1, 7 * M_PI / 4}, {1, 1, M_PI / 4},     {-1, -1, 5 * M_PI / 4},   {2, 0, 0}};
    for (const Case& c : cases)
        EXPECT_NEAR(polarAngle(c.x, c.y), c.angle, 1e-12) << c.x << "," << c.y;
}

TEST(HueWheel, SectorAndBracketMeshesCountThirtySegmentsPerHalfTurn)
{
    // One radian: 30 / pi = 9.5 segments, truncated to 9.
    kr::Reference<krGeom::CompactMesh> outline = makeSectorOutline(100, 80, 0, 1.0, 0);
    // Nine segments need ten points on each of the two arcs, and a closed outline has as many
    // lines as points.
    EXPECT_EQ(outline->getNumVertices(), 20);
    EXPECT_EQ(outline->getNumLines(), 20);
    // An end angle below the start gives an empty mesh, not a sector that runs the other way
    // round.
    EXPECT_EQ(makeSectorOutline(100, 80, 1, 0.5, 0)->getNumVertices(), 0);
    // 2.5 * 30 / pi is 23.9, cut to 23 segments. That makes 24 points on each arc, 48 in all, and
    // two triangles per segment, 46.
    kr::Reference<krGeom::CompactMesh> fill = makeSectorFill(100, 80, 0, 2.5, 0);
    EXPECT_EQ(fill->getNumVertices(), 48);
    EXPECT_EQ(fill->getNumTriangles(), 46);
    EXPECT_EQ(makeSectorFill(100, 80, 2, 1, 0)->getNumTriangles(), 0);
    // A tolerance of zero still gets one segment per bracket, so n = 1 in the formulas below: 4 +
    // 4 vertices and 4 + 2 lines. Only a negative tolerance gives an empty mesh.
    kr::Reference<krGeom::CompactMesh> zero = makeToleranceBrackets(100, 80, 0, 1, 0, 0);
    EXPECT_EQ(zero->getNumVertices(), 8) << "one segment each, of no extent";
    EXPECT_EQ(zero->getNumLines(), 6);
    EXPECT_EQ(makeToleranceBrackets(100, 80, 0, 1, -0.1, 0)->getNumVertices(), 0);
    kr::Reference<krGeom::CompactMesh> brackets = makeToleranceBrackets(100, 80, 0.5, 1.5, 1.0, 0);
    const int n = 9;
    // Each bracket has two arcs of n + 1 points. Its lines are n along each arc and one that joins
    // them, so the pair has 4n + 2.
    EXPECT_EQ(brackets->getNumVertices(), 4 * n + 4);
    EXPECT_EQ(brackets->getNumLines(), 4 * n + 2);
    // The first runs forwards from beta, the second backwards from alpha.
    const krGeom::MeshVertex* v = brackets->getVertices();
    // Vertex n ends the first bracket's first arc, at 1.5 + 1.0 = 2.5. Vertex 3n + 2 ends the
    // second bracket's first arc, at 0.5 - 1.0 = -0.5, and the next one begins its arc at radius
    // 80.
    EXPECT_NEAR(std::atan2(v[n].y, v[n].x), 2.5, 1e-5);
    EXPECT_NEAR(std::atan2(v[3 * n + 2].y, v[3 * n + 2].x), -0.5, 1e-5);
    EXPECT_NEAR(std::hypot(v[3 * n + 3].x, v[3 * n + 3].y), 80, 1e-4);
}

TEST(HueWheel, WithoutToleranceTheFillTakesTheWholeRing)
{
    // Mode 0 has no target tolerance, so the items that show a range's extent are hidden and only
    // the fill and the hue line stay.
    ReplaceRig r(0);
    HueWheelManip* target = r.wheel(eColorReplaceTarget);
    r.update();
    EXPECT_FALSE(target->item(HueWheelManip::eOutline)->visible());
    EXPECT_FALSE(target->item(HueWheelManip::eVeil)->visible());
    EXPECT_FALSE(target->item(HueWheelManip::eBrackets)->visible());
    EXPECT_TRUE(target->item(HueWheelManip::eFill)->visible());
    EXPECT_TRUE(target->item(HueWheelManip::eHueLine)->visible());
}

TEST(HueDot, AClickCentresItsWheelOnTheDotsHueAndPicksTheWheel)
{
    ReplaceRig r(1);
    r.context->setSourceRangeH(0, 20);
    r.update();
    std::vector<ColorDotManip*> dots = r.parts<ColorDotManip>();
    ASSERT_EQ(dots.size(), 12u);
    ColorDotManip* sourceDot = dots[3];  // k = 1, on the source wheel
    // The dots stand a sixth of a turn apart, so the dot with k = 1 is at pi / 3 and takes its hue
    // from that angle.
    EXPECT_NEAR(sourceDot->getHue(), krUI::getHueFromAngle(M_PI / 3), 1e-4);
    // The press position is far from the dot on purpose: a dot applies its own hue and doesn't
    // read the pointer. One press both moves the range and picks the wheel, while a press on an
    // inactive wheel only picks.
    EXPECT_TRUE(r.send(*sourceDot, maniptest::press(0, 0)));
    float lo = 0, hi = 0;
    r.context->getSourceRangeH(lo, hi);
    EXPECT_NEAR((lo + hi) / 2, sourceDot->getHue(), 1e-3);
    EXPECT_NEAR(hi - lo, 20, 1e-3);
    EXPECT_EQ(r.widget->getSourceTarget(), eColorReplaceSource);
}

TEST(HueDot, SixDotsPerWheelInTheirHuesAtFullSaturation)
{
    ReplaceRig r(1);
    // colour_oracle.py: hue, then colorsys's red, green and blue.
    const int oracle[6][4] = {{0, 255, 0, 0},     {34, 255, 144, 0}, {60, 254, 255, 0},
                              {117, 12, 255, 0},  {208, 0, 136, 255}, {277, 157, 0, 255}};
    std::vector<ColorDotManip*> dots = r.parts<ColorDotManip>();
    ASSERT_EQ(dots.size(), 12u);
    for (size_t i = 0; i < dots.size(); ++i) {
        // Dots come in pairs, target then source, so dots 2k and 2k + 1 share row k. The angles
        // are evenly spaced but the hues are not.
        const int* o = oracle[i / 2];
        EXPECT_NEAR(dots[i]->getHue(), o[0], 0.5) << i;
        const krUtil::Color8 c(dots[i]->getColor());
        // Column 0 of the table holds the hue, so channel k is compared with column k + 1.
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(int(c[k]), o[k + 1], 2) << i << " channel " << k;
    }
}

TEST(ColorDiamond, OffsetsMapToSaturationAndLightness)
{
    // The diamond reaches 56 from its centre. Lightness is 50 + 50 * y / 56, and saturation is
    // measured against the row's half width, so (28, 28) is S 100, L 75. A point such as (42, 28),
    // with |x| + |y| = 70, shrinks by 56 / 70 to (33.6, 22.4), while (100, 5) goes to the right
    // corner.
    struct Case {
        double x, y, cx, cy, s, l;
    } cases[] = {{-28, 0, -28, 0, 25, 50},   {0, 56, 0, 56, 50, 100},      {40, 40, 28, 28, 100, 75},
                 {100, 5, 56, 0, 100, 50},   {42, 28, 33.6, 22.4, 100, 70}, {0, -80, 0, -56, 50, 0}};
    for (const Case& c : cases) {
        const Point2 p = clampToDiamond(Point2(c.x, c.y));
        EXPECT_NEAR(p[0], c.cx, 1e-9) << c.x << "," << c.y;
        EXPECT_NEAR(p[1], c.cy, 1e-9) << c.x << "," << c.y;
        float s = 0, l = 0;
        diamondToSaturationLightness(p, s, l);
        EXPECT_NEAR(s, c.s, 1e-4) << c.x << "," << c.y;
        EXPECT_NEAR(l, c.l, 1e-4) << c.x << "," << c.y;
        // At the top and bottom corners the row has no width and saturation is reported as 50,
        // which leads back to x = 0, so the round trip holds there too.
        const Point2 back = saturationLightnessToDiamond(s, l);
        EXPECT_NEAR(back[0], p[0], 1e-4);
        EXPECT_NEAR(back[1], p[1], 1e-4);
    }
}

TEST(ColorDiamond, APressSetsTheActiveSidesSaturationAndLightness)
{
    ReplaceRig r(1);
    ColorDiamondManip* diamond = r.parts<ColorDiamondManip>().at(0);
    r.update();
    // One canvas unit per pixel: (-28, 0) is S 25, L 50.
    const Point2 at = r.viewAt(-28, 0);
    r.send(*diamond, maniptest::press(at[0], at[1]));
    EXPECT_NEAR(r.context->getTargetShiftS(), 2 * 0.25 - 1, 1e-5);
    EXPECT_NEAR(r.context->getTargetShiftL(), 0, 1e-5);
    // Finishes the first drag before the active side changes, so the next press starts a new one
    // on the source.
    r.send(*diamond, maniptest::release(at[0], at[1]));
    // The source side keeps each range's width about the new middle.
    r.widget->setSourceTarget(eColorReplaceSource);
    r.context->setSourceRangeL(0.1f, 0.3f);
    r.context->setSourceRangeS(0.f, 0.5f);
    r.update();
    // The top corner stands for S 50, L 100.
    const Point2 top = r.viewAt(0, 56);
    r.send(*diamond, maniptest::press(top[0], top[1]));
    float lo = 0, hi = 0;
    r.context->getSourceRangeL(lo, hi);
    // The width of 0.2 is kept about 1.0, so the upper end goes past 1. The unit range cut of the
    // mode 2 target lightness does not apply here. Saturation keeps its width of 0.5 about 0.5.
    EXPECT_NEAR(lo, 0.9f, 1e-5);
    EXPECT_NEAR(hi, 1.1f, 1e-5);
    r.context->getSourceRangeS(lo, hi);
    EXPECT_NEAR(lo, 0.25f, 1e-5);
    EXPECT_NEAR(hi, 0.75f, 1e-5);
}

TEST(HueWheel, TheActiveWheelDrawsStrongAndALightHueGetsAWhiteLine)
{
    ReplaceRig r(1);
    // The middle of the target range straight down: a light part of the wheel.
    const float down = float(krUI::getHueFromAngle(3 * M_PI / 2));
    r.context->setTargetRangeH(down - 10, down + 10);
    r.update();
    HueWheelManip* target = r.wheel(eColorReplaceTarget);
    HueWheelManip* source = r.wheel(eColorReplaceSource);
    // Channel 3 is the alpha. The active wheel is told from the other by this value, not by
    // visibility.
    auto alpha = [](HueWheelManip* w, HueWheelManip::EItem i) {
        return int(krUtil::Color8(w->item(i)->color())[3]);
    };
    EXPECT_EQ(alpha(target, HueWheelManip::eHueLine), 255);
    EXPECT_EQ(alpha(source, HueWheelManip::eHueLine), 64);
    EXPECT_EQ(alpha(target, HueWheelManip::eVeil), 96);
    EXPECT_EQ(alpha(source, HueWheelManip::eVeil), 0);
    EXPECT_EQ(alpha(target, HueWheelManip::eBrackets), 160);
    EXPECT_EQ(alpha(source, HueWheelManip::eBrackets), 64);
    // The line's colour follows the hue under it: red is 255 for the white line on the light
    // target hue and 0 for the source's line.
    EXPECT_EQ(int(krUtil::Color8(target->item(HueWheelManip::eHueLine)->color())[0]), 255) << "white on light hues";
    EXPECT_EQ(int(krUtil::Color8(source->item(HueWheelManip::eHueLine)->color())[0]), 0);
    // Zero alpha is not the same as hidden: the fill stays a visible item, and it is the one a
    // press on the wheel hits.
    EXPECT_EQ(int(krUtil::Color8(target->item(HueWheelManip::eFill)->color())[3]), 0) << "an invisible pick area";
    for (const auto& tick : target->ticks())
        EXPECT_TRUE(tick->visible());
    r.context->setEnabled(false);
    r.update();
    EXPECT_FALSE(target->item(HueWheelManip::eHueLine)->visible());
    EXPECT_FALSE(target->item(HueWheelManip::eLabel)->visible());
    for (const auto& tick : target->ticks())
        EXPECT_FALSE(tick->visible());
}

TEST(HueDot, AnEightPixelDiskOnTheBorderShownOnlyWhenHovered)
{
    ReplaceRig r(1);
    r.update();
    ColorDotManip* dot = r.parts<ColorDotManip>().at(2);  // k = 1 on the target wheel
    ASSERT_NE(dot->dotItem(), nullptr);
    EXPECT_EQ(int(krUtil::Color8(dot->dotItem()->color())[3]), 0) << "transparent until hovered";
    const krGeom::CompactMesh* disk = dot->dotItem()->mesh();
    ASSERT_NE(disk, nullptr);
    // Ring radii and the dot's size are in pixels, and this factor turns them into the units of
    // the mesh.
    const double o = r.call.camera.pixelScaleOrtho();
    const double radius = ColorReplaceManipResources::get().innerRingOuter * o;
    const double cx = std::cos(M_PI / 3) * radius, cy = std::sin(M_PI / 3) * radius;
    // The greatest distance of a vertex from the expected centre checks position and size
    // together, as a disk that was off centre would reach beyond 8 pixels.
    double far = 0;
    for (int i = 0; i < disk->getNumVertices(); ++i)
        far = std::max(far, std::hypot(disk->getVertices()[i].x - cx, disk->getVertices()[i].y - cy));
    EXPECT_NEAR(far, 8 * o, 1e-4);
    r.context->setEnabled(false);
    r.update();
    far = 0;
    // Fetched again because the update may have replaced the mesh. A null mesh and one without
    // vertices both leave far at 0 and count as no disk.
    disk = dot->dotItem()->mesh();
    for (int i = 0; disk && i < disk->getNumVertices(); ++i)
        far = std::max(far, std::hypot(disk->getVertices()[i].x - cx, disk->getVertices()[i].y - cy));
    EXPECT_NEAR(far, 0, 1e-4) << "no disk without an enabled effect";
}

TEST(ColorDiamond, TheMarkerAndGuidesFollowTheActiveSidesColour)
{
    ReplaceRig r(1);
    r.context->setTargetShiftS(0.5f);   // S 75
    r.context->setTargetShiftL(-0.5f);  // L 25
    r.update();
    ColorDiamondManip* diamond = r.parts<ColorDiamondManip>().at(0);
    // L 25 lies at y = -28, where the half width is 28, and S 75 is halfway to the right edge, so
    // the marker belongs at (14, -28).
    const Point2 expected = saturationLightnessToDiamond(75, 25);
    EXPECT_NEAR(diamond->marker()[0], expected[0], 1e-4);
    EXPECT_NEAR(diamond->marker()[1], expected[1], 1e-4);
    const krGeom::CompactMesh* marker = diamond->item(ColorDiamondManip::eMarkerOutline)->mesh();
    ASSERT_NE(marker, nullptr);
    // The average of the outline's vertices serves as the marker's centre, which tests the drawn
    // mesh as well as the value from marker().
    double x = 0, y = 0;
    for (int i = 0; i < marker->getNumVertices(); ++i) {
        x += marker->getVertices()[i].x / marker->getNumVertices();
        y += marker->getVertices()[i].y / marker->getNumVertices();
    }
    // The inverse of the pixel scale, so dividing by it turns the marker's pixel offset into mesh
    // units.
    const double scale = 1.0 / r.call.camera.pixelScaleOrtho();
    EXPECT_NEAR(x, expected[0] / scale, 1e-3);
    EXPECT_NEAR(y, expected[1] / scale, 1e-3);
    EXPECT_TRUE(diamond->item(ColorDiamondManip::eVerticalGuide)->visible());
    r.context->setEnabled(false);
    r.update();
    EXPECT_FALSE(diamond->item(ColorDiamondManip::eVerticalGuide)->visible());
    EXPECT_FALSE(diamond->item(ColorDiamondManip::eMarkerFill)->visible());
    // Disabled, a press changes nothing.
    const Point2 at = r.viewAt(-28, 0);
    r.send(*diamond, maniptest::press(at[0], at[1]));
    // The disabled press on S 25 would have stored a shift of -0.5, so the old 0.5 shows that it
    // was ignored.
    EXPECT_FLOAT_EQ(r.context->getTargetShiftS(), 0.5f);
}
