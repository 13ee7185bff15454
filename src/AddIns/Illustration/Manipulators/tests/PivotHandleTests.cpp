// The pivot handle, the local/global toggle and the auxiliary line: a pivot
// drag as "Move Pivot", the toggle shown only where the axes differ and its
// release as one undoable switch, and the line's dash-dot pattern.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AddIns/Illustration/Manipulators/PivotHandles.h"
#include "AddIns/Illustration/Manipulators/TransformManip.h"
#include "AddIns/Illustration/Tools/TransformContext.h"
#include "inputkinds/InputEvents.h"
#include "ManipTestUtil.h"

using epIllustration::AuxiliaryLineManip;
using epIllustration::LocalGlobalToggleManip;
using epIllustration::PivotManip;
using epIllustration::TransformContext;
using epIllustration::TransformManip;

// Returns the first direct child of the manipulator that is a Handle, or null if there is none, so
// callers assert on the result. Further handles of the same type and deeper descendants are not
// looked at.
template <class Handle>
Handle* findHandle(maniptest::Rig& rig)
{
    for (int i = 0; i < rig.manip->getNumChildren(); ++i)
        if (auto* h = dynamic_cast<Handle*>(rig.manip->getChild(i)))
            return h;
    return nullptr;
}

TEST(LocalGlobalToggle, ShownOnlyWhereLocalAndGlobalAxesDiffer)
{
    struct Row {
        double rotation;
        bool shown;
    };
    // Near zero the limit lies between 3.9 and 4 degrees on both sides. Just below a full turn it
    // lies between 356.5 and 357, so 356.5 counts as different although it is only 3.5 degrees
    // short of 360. Whole turns drop out, as 725 acts like 5, and NaN counts as no difference.
    for (const Row& r : {Row{0, false}, Row{3.9, false}, Row{-3.9, false}, Row{4, true}, Row{-4, true},
                         Row{-180, true}, Row{356.5, true}, Row{357, false}, Row{720 + 5, true}, Row{NAN, false}}) {
        SCOPED_TRACE(r.rotation);
        EXPECT_EQ(LocalGlobalToggleManip::differsFromCanvasAxes(r.rotation), r.shown);
    }
}

TEST(LocalGlobalToggle, AReleaseSwitchesTheAxesAsOneUndoableStep)
{
    maniptest::Rig rig;
    LocalGlobalToggleManip* toggle = findHandle<LocalGlobalToggleManip>(rig);
    ASSERT_NE(toggle, nullptr);
    rig.tool->rotate(30);
    rig.tool->setGlobalMode(true);
    // Closes the rotation and the mode change as a step of their own, so that the toggle's release
    // is counted and named separately.
    rig.tool->apply(krString::intern_dynamic(u"setup"));
    krUI::MouseEvent e = maniptest::press(0, 0);
    toggle->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(rig.manip->getState(), TransformManip::eTogglingLocalGlobal);
    // In global mode the line previews the local axis.
    EXPECT_NEAR(rig.manip->auxliaryLineAngle(), 30 * M_PI / 180, 1e-12);
    struct Applies {
        int n = 0;
        void on(epKernel::OperationContext::EApplyResult) { ++n; }
    } applies;
    // Connected only after the setup step was applied, so the count covers the toggle's release
    // alone.
    rig.tool->m_appliedSignal.connect(&applies, &Applies::on);
    e = maniptest::release(0, 0);
    toggle->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    // The counter is declared after rig and so destroyed before it, while rig's destructor still
    // ends the tool; the signal must not keep a pointer to it.
    rig.tool->m_appliedSignal.disconnect(&applies);
    EXPECT_EQ(applies.n, 1);
    EXPECT_EQ(rig.manip->getState(), TransformManip::eIdle);
    EXPECT_EQ(rig.manip->auxliaryLineAngle(), 0.0);
    EXPECT_FALSE(rig.tool->isGlobalMode());
    EXPECT_EQ(rig.lastStep(), "ToggleLocalGlobal");
    // Pressed in local mode the preview turns the other way.
    rig.tool->setGlobalMode(false);
    // No release follows this press: the line is examined while the toggle is still held, the
    // state in which both line and image show.
    e = maniptest::press(0, 0);
    toggle->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    EXPECT_NEAR(rig.manip->auxliaryLineAngle(), -30 * M_PI / 180, 1e-12);
    // The line then lies along the canvas axis: 30 - 30 degrees.
    AuxiliaryLineManip* line = findHandle<AuxiliaryLineManip>(rig);
    ASSERT_NE(line, nullptr);
    epCommonModel::UpdateContext u(rig.call);
    line->handleUpdate(u);
    EXPECT_TRUE(line->showsLine());
    EXPECT_TRUE(line->showsImage());
    EXPECT_NEAR(line->lineAngle(), 0.0, 1e-12);
}

TEST(PivotHandle, ADragMovesThePivotAsOneStep)
{
    maniptest::Rig rig;
    PivotManip* pivot = findHandle<PivotManip>(rig);
    ASSERT_NE(pivot, nullptr);
    // A copy, so it keeps the old position for the comparisons after the drags.
    const krLinear::Point2 start = rig.tool->getPivot();
    krUI::MouseEvent e = maniptest::press(5, 5);
    pivot->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(rig.manip->getState(), TransformManip::eMovingPivot);
    // A drag to the very point of the press has zero offset and must leave the pivot alone; a
    // pivot that jumped to the cursor would fail here.
    e = maniptest::drag(5, 5);
    pivot->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(rig.tool->getPivot(), start);
    e = maniptest::drag(12, 8);
    pivot->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    // The pivot follows the distance from the press, at one canvas unit a pixel: 12 - 5 = 7 across
    // and 8 - 5 = 3 along the other axis. Only the size of the move is checked, not its sign.
    EXPECT_NEAR(std::fabs(rig.tool->getPivot()[0] - start[0]), 7, 1e-9);
    EXPECT_NEAR(std::fabs(rig.tool->getPivot()[1] - start[1]), 3, 1e-9);
    // The point the tool moves stays: only the pivot went.
    EXPECT_EQ(rig.point->evalPoint()[0], 2.0);
    e = maniptest::release(12, 8);
    pivot->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(rig.manip->getState(), TransformManip::eIdle);
    EXPECT_EQ(rig.lastStep(), "Move Pivot");
}

TEST(AuxiliaryLine, StatesChooseTheLineAndItsDashDotPatternIsSymmetric)
{
    struct Row {
        TransformManip::ETranformState state;
        bool line, image;
    };
    for (const Row& r : {Row{TransformManip::eIdle, false, false}, Row{TransformManip::eTranslating, true, false},
                         Row{TransformManip::eRotating, true, true}, Row{TransformManip::eFlipping, true, true},
                         Row{TransformManip::eTogglingLocalGlobal, true, true}, Row{TransformManip::eScaling, false, false},
                         Row{TransformManip::eDragging, false, false}}) {
        // Both start true, so a state that shows neither passes only if flagsFor writes false to
        // both.
        bool line = true, image = true;
        AuxiliaryLineManip::flagsFor(r.state, line, image);
        EXPECT_EQ(line, r.line);
        EXPECT_EQ(image, r.image);
    }
    // 200 units at 2 pixels a unit: n = 200 / 24 = 8, so 9 patterns a side.
    const std::vector<krLinear::Point> v =
        AuxiliaryLineManip::dashDot(krLinear::Point(0, -100, 0), krLinear::Point(0, 100, 0), 2.0);
    // Eight vertices a pattern: the two ends of a dash and of a dot on one side of the middle,
    // then the same four mirrored. The 200 in the division is half the line, 100 units, in pixels.
    ASSERT_EQ(v.size(), 8u * 9u);
    // The first dash leaves 5 units (10 pixels) free about the middle.
    EXPECT_NEAR(v[0][1], 5.0, 1e-12);
    EXPECT_NEAR(v[1][1], 10.0, 1e-12);
    // After the dash of 10 pixels comes a gap of 3 units, or 6 pixels, then a dot from 13 to 14,
    // or 2 pixels.
    EXPECT_NEAR(v[2][1], 13.0, 1e-12);
    EXPECT_NEAR(v[3][1], 14.0, 1e-12);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(v[i][1], -v[i + 4][1], 1e-12);
    // Coinciding ends give a line without length or direction, and the result is empty.
    EXPECT_TRUE(AuxiliaryLineManip::dashDot(krLinear::Point(1, 1, 0), krLinear::Point(1, 1, 0), 2.0).empty());
}
