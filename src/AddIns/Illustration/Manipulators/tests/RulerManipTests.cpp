// The ruler of a translate arrow: made only when the tool asks for rulers,
// shown while the arrow moves the selection, and snapping the translation
// to whole mark spacings.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/Illustration/Manipulators/MoveHandles.h"
#include "AddIns/Illustration/Manipulators/RulerManip.h"
#include "ManipTestUtil.h"

using epIllustration::RotateManip;
using epIllustration::RulerManip;
using epIllustration::TransformContext;
using epIllustration::TransformManip;
using epIllustration::TranslateManip;

namespace rulertest {

// The rig with its pivot under the viewport's origin.
struct RulerRig : maniptest::Rig {
    krLinear::Point origin;
    // Puts the pivot on the canvas point seen at viewport position (0, 0), so a distance from
    // along() is also a distance from the pivot. The pivot must be set before the handles are
    // updated, because the ruler tests send events straight after construction and rely on the
    // state that update leaves.
    RulerRig()
    {
        origin = epCommonModel::getWorldPosition(&call.camera, {0, 0});
        tool->setPivot(krLinear::Point2(origin[0], origin[1]));
        update();
        // Children that are not manipulators give a null cast and are skipped.
        for (int i = 0; i < manip->getNumChildren(); ++i)
            if (auto* r = dynamic_cast<epCommonModel::Manipulator*>(manip->getChild(i))) {
                epCommonModel::UpdateContext u(call);
                r->handleUpdate(u);
            }
    }
    // Canvas x of a viewport position, from the pivot.
    double along(double x, double y) { return epCommonModel::getWorldPosition(&call.camera, {x, y})[0] - origin[0]; }
};

}  // namespace rulertest

TEST(Ruler, EachArrowGetsAHiddenRulerOnlyWhenAsked)
{
    for (bool rulers : {true, false}) {
        SCOPED_TRACE(rulers);
        maniptest::Rig rig;
        rig.manip->end(rig.view.get());
        // Goes from the last child to the first, so a removal does not shift the indexes still to
        // be visited. The handles made by the rig's own start must be gone before the second
        // start, or they would be counted with the new ones.
        for (int i = rig.manip->getNumChildren() - 1; i >= 0; --i)
            rig.manip->removeChild(rig.manip->getChild(i));
        // Set between end and start, since the handles counted below are the ones that start
        // makes.
        rig.tool->setShowRuler(rulers);
        rig.manip->start(rig.view.get());
        const std::vector<TranslateManip*> arrows = rig.handles<TranslateManip>();
        const std::vector<RulerManip*> made = rig.handles<RulerManip>();
        ASSERT_EQ(arrows.size(), 2u);
        ASSERT_EQ(made.size(), rulers ? 2u : 0u);
        for (size_t k = 0; k < made.size(); ++k) {
            // Rulers come in the order of their arrows, so index k pairs the two.
            EXPECT_EQ(arrows[k]->getRuler(), made[k]);
            EXPECT_FALSE(made[k]->isVisible());
            EXPECT_EQ(made[k]->getOffset(), k == 0 ? 125.0 : 225.0);
        }
        if (!rulers) {
            EXPECT_EQ(arrows[0]->getRuler(), nullptr);
        }
    }
}

TEST(Ruler, DragsOnTheRulerMoveByWholeMarks)
{
    rulertest::RulerRig rig;
    RulerManip* ruler = rig.handles<RulerManip>()[0];
    ASSERT_EQ(ruler->getMarkSpacing(), 10);  // one pixel per unit
    krUI::MouseEvent e = maniptest::press(23, 7);
    ruler->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(rig.manip->getState(), TransformManip::eTranslating);
    // The expected value is the pointer's distance rounded to the nearest mark: a distance of 23
    // is 2.3 spacings, which rounds to 2 marks, or 20.
    const double first = 10 * std::round(rig.along(23, 7) / 10);
    EXPECT_NEAR(rig.tool->getTranslation()[0], first, 1e-9);
    // The pointer is 7 off the axis, yet the ruler of the X arrow passes none of that on.
    EXPECT_EQ(rig.tool->getTranslation()[1], 0.0);
    e = maniptest::drag(61, 7);
    ruler->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    const double t = rig.tool->getTranslation()[0];
    EXPECT_NEAR(std::fmod(std::fabs(t), 10.0), 0.0, 1e-9);
    // A distance of 61 rounds to 6 marks, or 60. The result counts from the pivot, not from the
    // press, so the first snap adds no error to the second.
    EXPECT_NEAR(t, 10 * std::round(rig.along(61, 7) / 10), 1e-9);
    e = maniptest::release(61, 7);
    ruler->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(rig.manip->getState(), TransformManip::eIdle);
    EXPECT_EQ(rig.lastStep(), "Translate Image");
}

TEST(Ruler, AnArrowDragShowsTheRulerAnotherHandleHidesIt)
{
    rulertest::RulerRig rig;
    TranslateManip* arrow = rig.handles<TranslateManip>()[0];
    RulerManip* ruler = arrow->getRuler();
    ASSERT_NE(ruler, nullptr);
    krUI::MouseEvent e = maniptest::press(0, 0);
    arrow->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    EXPECT_TRUE(ruler->isShown());
    // Moving 7 units with the arrow, then onto the ruler near the pivot:
    // the move made since the ruler appeared lands on a mark.
    e = maniptest::drag(7, 0);
    arrow->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    const double moved = rig.tool->getTranslation()[0] - ruler->getStartTranslation()[0];
    // Shows that the arrow's own drag took effect; with no move at all, the multiple-of-10 check
    // below would hold without any snapping.
    ASSERT_NE(moved, 0.0);
    epCommonModel::UpdateContext u(rig.call);
    ruler->handleUpdate(u);
    krUI::MouseEvent enter = maniptest::press(7, 0);
    ruler->manipEvent(rig.call, enter, krLinear::AffineMatrix(1.0));
    // Measured from the translation the ruler holds as its start, not from zero. The check accepts
    // any whole number of 10-unit marks.
    const double landed = rig.tool->getTranslation()[0] - ruler->getStartTranslation()[0];
    EXPECT_NEAR(std::fmod(std::fabs(landed), 10.0), 0.0, 1e-9);
    krUI::MouseEvent up = maniptest::release(7, 0);
    ruler->manipEvent(rig.call, up, krLinear::AffineMatrix(1.0));
    // Another handle's drag hides the ruler.
    RotateManip* knob = rig.handles<RotateManip>()[0];
    e = maniptest::press(50, 0);
    knob->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
    // Checked after the press and before the release, so the press on the knob alone must hide the
    // ruler.
    EXPECT_FALSE(ruler->isShown());
    EXPECT_FALSE(ruler->isVisible());
    e = maniptest::release(50, 0);
    knob->manipEvent(rig.call, e, krLinear::AffineMatrix(1.0));
}
