// The rotate knob and the font-scaling handles of a text transform session
// driven by mouse events over a real text tool: snapping, the text-frame
// rise that scales the font, the font limits, and the steps they record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/Illustration/Manipulators/TextHandles.h"
#include "AddIns/Illustration/Tools/tests/TextToolTestUtil.h"
#include "ManipTestUtil.h"
#include "TextHandleTestUtil.h"

using namespace epIllustration;
using krLinear::Point2;

namespace {


// Derives from the page so that the layer exists before the member initializers use it; the tool
// in turn comes before xf, which is read from it.
struct TextRig : texttest::TextPage {
    kr::Reference<VectorTextContext> tool = VectorTextContext::create(layer, nullptr);
    TextTransformContext* xf = tool->getTransformContext();
    texthandletest::Owner owner;
    maniptest::Call call;
    VectorText* t = nullptr;
    TextRig(double rotation = 0.0)
    {
        call.root = view.get();
        EXPECT_TRUE(tool->start(view.get()));
        t = text("Hello", 20, Point2(-20, -10), 40, 20);
        tool->setVectorText(t);
        tool->setSelectedVectorText({t});
        tool->getFontInfo()->setPointSize(20);
        // The pivot and the starting rotation are applied as a step of their own, so what a test
        // reads afterwards comes from the handle it drives.
        xf->setPivot(Point2(0, 0));
        xf->setRotation(rotation);
        tool->apply(tool->getOperationName());
        owner.context = xf;
    }
    ~TextRig() { tool->end(false, false, false); }
    // The view position over a canvas point.
    krLinear::Point2 at(double x, double y)
    {
        // The canvas position of the viewport's origin is taken off, so tests can think in canvas
        // points. This holds at one pixel per unit.
        const krLinear::Point o = epCommonModel::getWorldPosition(&call.camera, Point2(0, 0));
        return Point2(x - o[0], y - o[1]);
    }
    // Passes on the handle's answer, which is false when it has no context to work on.
    bool press(epCommonModel::Manipulator& h, double x, double y)
    {
        const Point2 p = at(x, y);
        krUI::MouseEvent e = maniptest::press(p[0], p[1]);
        return h.manipEvent(call, e, krLinear::AffineMatrix(1.0));
    }
    bool drag(epCommonModel::Manipulator& h, double x, double y)
    {
        const Point2 p = at(x, y);
        krUI::MouseEvent e = maniptest::drag(p[0], p[1]);
        return h.manipEvent(call, e, krLinear::AffineMatrix(1.0));
    }
    bool release(epCommonModel::Manipulator& h, double x, double y)
    {
        const Point2 p = at(x, y);
        krUI::MouseEvent e = maniptest::release(p[0], p[1]);
        return h.manipEvent(call, e, krLinear::AffineMatrix(1.0));
    }
    // A missing step or name becomes an empty string, so a comparison fails with a readable
    // message and no null reaches std::string.
    std::string lastStep()
    {
        const epKernel::Transaction* s = tool->getLastTransaction();
        const char* name = s ? s->getName().str().asUTF8() : nullptr;
        return name ? name : "";
    }
    double size() const { return tool->getFontInfo()->getPointSize(); }
};

double textRad(double deg) { return deg * M_PI / 180.0; }

}  // namespace

TEST(TextRotateHandle, SnapsWithinEightDegreesOfAMultipleOf45)
{
    // The limit is strict: 37.5 is 7.5 from 45 and snaps, 36.9 is 8.1 away and does not, and
    // exactly 8 stays 8. Angles are not wrapped, so 361 goes to 360 and not to 0, and 420 stays,
    // being 15 from the nearest multiple, 405.
    struct Case {
        double e, expected;
        bool snapped;
    } cases[] = {{37.5, 45, true},   {36.9, 36.9, false}, {361, 360, true},   {-352.5, -360, true},
                 {420, 420, false},  {-7.9, 0, true},     {8, 8, false},      {-368.1, -368.1, false}};
    for (const Case& c : cases) {
        // Starts as the opposite of the expected flag, so the test fails if the function leaves it
        // unwritten.
        bool snapped = !c.snapped;
        EXPECT_DOUBLE_EQ(snapTextRotation(c.e, snapped), c.expected) << c.e;
        EXPECT_EQ(snapped, c.snapped) << c.e;
    }
}

TEST(TextRotateHandle, ADragTurnsTheTextAndTheReleaseIsOneStepOfTheTextTool)
{
    struct Case {
        double to, expected;
    } cases[] = {{37.5, 45}, {36.9, 36.9}, {-20, -20}};
    for (const Case& c : cases) {
        TextRig r;
        kr::Reference<RotateTextManip> knob(new RotateTextManip(&r.owner));
        EXPECT_TRUE(r.press(*knob, 40, 0));
        // The press was at angle 0 on a circle of radius 40 about the pivot, so this point's angle
        // is the whole sweep.
        EXPECT_TRUE(r.drag(*knob, 40 * std::cos(textRad(c.to)), 40 * std::sin(textRad(c.to))));
        EXPECT_NEAR(r.xf->getRotation(), c.expected, 1e-9) << c.to;
        EXPECT_TRUE(knob->hasMoved());
        // Released on the pivot itself, where no angle is defined; the rotation from the last drag
        // must stand.
        EXPECT_TRUE(r.release(*knob, 0, 0));
        EXPECT_FALSE(knob->hasMoved());
        EXPECT_EQ(r.lastStep(), "Rotate Text");
        // One entry for the press and one for the release; the drag between them sets no state.
        EXPECT_EQ(r.owner.states, (std::vector<int>{1, 0}));
        EXPECT_NEAR(r.t->getXformRotate(), c.expected, 1e-9) << "the text keeps its turn";
    }
}

// The unsnapped angle has to be kept across events. At 52.9 the pointer is 7.9 past 45 and the
// snap holds; at 53.1 it is 8.1 past and the text follows. Adding the 13.1 degrees since the step
// at 40 to the snapped 45 would give 58.1 instead.
TEST(TextRotateHandle, ASnapHoldsUntilThePointerSweepsEightDegreesOn)
{
    TextRig r;
    kr::Reference<RotateTextManip> knob(new RotateTextManip(&r.owner));
    r.press(*knob, 100, 0);
    struct Step {
        double to, expected;
    } steps[] = {{40, 45}, {41, 45}, {52.9, 45}, {53.1, 53.1}, {60, 60}, {85, 90}, {100, 100}};
    for (const Step& s : steps) {
        r.drag(*knob, 100 * std::cos(textRad(s.to)), 100 * std::sin(textRad(s.to)));
        EXPECT_NEAR(r.xf->getRotation(), s.expected, 1e-6) << s.to;
    }
}

TEST(TextRotateHandle, MotionUnderOneUnitAndNoContextChangeNothing)
{
    TextRig r;
    kr::Reference<RotateTextManip> knob(new RotateTextManip(&r.owner));
    r.press(*knob, 40, 0);
    // Both offsets, 0.9 and 0.9, are under one unit. The angle would be about 1.3 degrees, which
    // snapping would bring back to 0 anyway, so hasMoved is the check that shows the motion was
    // ignored.
    r.drag(*knob, 40.9, 0.9);
    EXPECT_DOUBLE_EQ(r.xf->getRotation(), 0);
    EXPECT_FALSE(knob->hasMoved());
    // The same knob now refuses events, so it asks its owner for the context at each event and
    // keeps no copy of its own.
    r.owner.context = nullptr;
    EXPECT_FALSE(r.press(*knob, 40, 0));
    EXPECT_FALSE(r.drag(*knob, 0, 40));
    EXPECT_DOUBLE_EQ(r.xf->getRotation(), 0);
}

TEST(TextRotateHandle, TheKnobSitsBelowTheTextsHalfHeight)
{
    TextRig r;
    kr::Reference<RotateTextManip> knob(new RotateTextManip(&r.owner));
    epCommonModel::UpdateContext u(r.call);
    knob->handleUpdate(u);
    // Half the box height of 20, plus 10, downwards. Without a text the half height is replaced by
    // 72.
    EXPECT_EQ(knob->knobOffset(), krLinear::Vector2(0, -20));
    ASSERT_NE(knob->knob().item(), nullptr);
    ASSERT_NE(knob->background().item(), nullptr);
    r.tool->setVectorText(nullptr);
    knob->handleUpdate(u);
    EXPECT_EQ(knob->knobOffset(), krLinear::Vector2(0, -82)) << "72 + 10 without a text";
}

// The new size is the old one times one plus or minus the rise over the box height. A rise of 5 on
// a height of 20 gives 20 * 1.25 = 25 for corners 2 and 3 and the font handle, and 20 * 0.75 = 15
// for corners 0 and 1, where moving up shrinks the text. Motion across the text's up direction has
// no effect. A rise of 10000 would give 10020 and is held at 512; the other way it is held at 10.
TEST(TextScaleHandles, TheRiseInTheTextFrameScalesTheFontEachCornerItsWay)
{
    // Box 40 by 20: the height edge is 20 long; a rise of 5 is a quarter.
    struct Case {
        int corner;  // -1 the font handle
        double rotation, dx, dy, expected;
    } cases[] = {
        {0, 0, 0, 5, 15},    {1, 0, 0, 5, 15},    {2, 0, 0, 5, 25},    {3, 0, 0, 5, 25},   {-1, 0, 0, 5, 25},
        {0, 0, 0, -5, 25},   {2, 0, 0, -5, 15},   {2, 0, 7, 0, 20},    {-1, 0, 9, 0, 20},
        // Turned a quarter: the text's up is the canvas's minus x.
        {2, 90, -5, 0, 25},  {2, 90, 0, 5, 20},   {-1, 90, -5, 0, 25},
        // The limits hold however far the pointer goes.
        {2, 0, 0, 1e4, 512}, {0, 0, 0, 1e4, 10},  {-1, 0, 0, -1e4, 10},
    };
    for (const Case& c : cases) {
        TextRig r(c.rotation);
        kr::Reference<epCommonModel::Manipulator> h;
        if (c.corner < 0)
            h = kr::Reference<epCommonModel::Manipulator>(new ScaleTextFontManip(&r.owner));
        else
            h = kr::Reference<epCommonModel::Manipulator>(new ScaleTextPointManip(
                r.xf->getCorner(VectorText::ETextCorner(c.corner)), VectorText::ETextCorner(c.corner), &r.owner));
        // The press is at the origin and not on the handle's drawn place: the size depends on the
        // motion since the press.
        EXPECT_TRUE(r.press(*h, 0, 0));
        EXPECT_TRUE(r.drag(*h, c.dx, c.dy));
        EXPECT_NEAR(r.size(), c.expected, 1e-6) << c.corner << " " << c.rotation << " " << c.dx << " " << c.dy;
        // The text itself already has the new size during the drag, before the release records the
        // step.
        EXPECT_NEAR(r.t->getFontInfo()->getPointSize(), c.expected, 1e-6);
        EXPECT_TRUE(r.release(*h, c.dx, c.dy));
        EXPECT_EQ(r.lastStep(), "Scale Font");
        // The font handle enters state 3 and a corner handle state 4; both go back to 0 on
        // release.
        EXPECT_EQ(r.owner.states, (std::vector<int>{c.corner < 0 ? 3 : 4, 0}));
        EXPECT_EQ(r.owner.repositioned, c.corner < 0 ? 0 : 1) << "corner drags move the handles";
    }
}

TEST(TextScaleHandles, TheCornerOppositeTheDraggedOneStays)
{
    TextRig r;
    const Point2 kept = r.t->getCorner(VectorText::eCorner0);
    kr::Reference<ScaleTextPointManip> h(
        new ScaleTextPointManip(r.xf->getCorner(VectorText::eCorner2), VectorText::eCorner2, &r.owner));
    r.press(*h, 0, 0);
    // A rise of 10 on a height of 20 takes the font from 20 to 30, so the string no longer fits
    // the old width of 40.
    r.drag(*h, 0, 10);
    EXPECT_EQ(r.t->getCorner(VectorText::eCorner0), kept);
    EXPECT_GT(r.t->getWidth(), 40) << "the box fits the larger string";
}

TEST(TextScaleHandles, NoActiveTextOrAnEmptyBoxChangesNothing)
{
    TextRig r;
    kr::Reference<ScaleTextFontManip> font(new ScaleTextFontManip(&r.owner));
    r.tool->setVectorText(nullptr);
    // The context is there, so the events are still taken although there is no text to scale. That
    // differs from the null context at the end, where the press is refused.
    EXPECT_TRUE(r.press(*font, 0, 0));
    EXPECT_TRUE(r.drag(*font, 0, 10));
    EXPECT_DOUBLE_EQ(r.size(), 20);
    r.release(*font, 0, 10);
    // A box with no height (a text whose corners meet).
    r.t->setBoundingBox(Point2(1, 1), Point2(1, 1), Point2(1, 1), Point2(1, 1));
    // With equal corners the height edge has length 0, and the rise divided by it has no usable
    // value, so the size must stay at 20.
    r.tool->setVectorText(r.t);
    r.press(*font, 0, 0);
    r.drag(*font, 0, 10);
    EXPECT_DOUBLE_EQ(r.size(), 20);
    r.owner.context = nullptr;
    EXPECT_FALSE(r.press(*font, 0, 0));
}

TEST(TextScaleHandles, TheFontHandleSitsAboveTheHalfHeight)
{
    TextRig r;
    kr::Reference<ScaleTextFontManip> font(new ScaleTextFontManip(&r.owner));
    epCommonModel::UpdateContext u(r.call);
    font->handleUpdate(u);
    // The mirror image of the rotate knob's offset: half the height of 20 plus 10, but upwards,
    // and 72 plus 10 without a text.
    EXPECT_EQ(font->handleOffset(), krLinear::Vector2(0, 20));
    r.tool->setVectorText(nullptr);
    font->handleUpdate(u);
    EXPECT_EQ(font->handleOffset(), krLinear::Vector2(0, 82));
}
