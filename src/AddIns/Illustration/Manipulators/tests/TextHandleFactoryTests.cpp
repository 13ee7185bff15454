// The text transform manipulator's handles come from the tool library's
// factory and reach the text tool through the manipulator's context.
#include <gtest/gtest.h>

#include <cmath>

#include "AddIns/CommonModel/Display/ManipulatorSupport.h"
#include "AddIns/Illustration/Manipulators/TextHandles.h"
#include "AddIns/Illustration/SelectionManipulators/TextTransformManip.h"
#include "AddIns/Illustration/Tools/TextToolViews.h"
#include "AddIns/Illustration/Tools/tests/TextToolTestUtil.h"
#include "ManipTestUtil.h"

using namespace epIllustration;
using krLinear::Point2;

TEST(TextHandleFactory, MakesHandlesThatTurnAndScaleTheManipulatorsText)
{
    texttest::TextPage p;
    kr::Reference<VectorTextContext> tool = VectorTextContext::create(p.layer, nullptr);
    ASSERT_TRUE(tool->start(p.view.get()));
    VectorText* t = p.text("Hello", 20, Point2(-20, -10), 40, 20);
    tool->getTextTool()->setVectorText(t);
    tool->getFontInfo()->setPointSize(20);
    TextHandleFactory* factory = TextHandleFactory::get();
    ASSERT_NE(factory, nullptr);
    kr::Reference<TextTransformManip> manip(new TextTransformManip());
    // The manipulator gets the text tool's context before the factory is asked for handles,
    // because the corner handle below is made from manip->getContext().
    manip->setContext(tool->getTextTool()->getTransformContext());
    kr::Reference<epCommonModel::Manipulator> rotate = factory->createRotateHandle(manip.get());
    kr::Reference<epCommonModel::Manipulator> corner =
        factory->createCornerHandle(manip->getContext(), 2, manip.get());
    ASSERT_NE(dynamic_cast<RotateTextManip*>(rotate.get()), nullptr);
    auto* point = dynamic_cast<ScaleTextPointManip*>(corner.get());
    ASSERT_NE(point, nullptr);
    // The plain index 2 passed to the factory must select the same corner as VectorText::eCorner2.
    EXPECT_EQ(point->getPoint(), tool->getTransformContext()->getCorner(VectorText::eCorner2));
    EXPECT_EQ(point->getContext(), tool->getTransformContext());

    maniptest::Call call;
    const krLinear::Point o = epCommonModel::getWorldPosition(&call.camera, Point2(0, 0));
    // The turn is measured about the pivot, so the origin makes the angles of the points below
    // easy to read.
    tool->getTransformContext()->setPivot(Point2(0, 0));
    // Takes canvas coordinates and subtracts the canvas position of the viewport's origin. The
    // function pointer lets one lambda build presses, drags and releases.
    auto event = [&](krUI::MouseEvent (*make)(double, double), double x, double y) {
        krUI::MouseEvent e = make(x - o[0], y - o[1]);
        return e;
    };
    krUI::MouseEvent e = event(maniptest::press, 40, 0);
    EXPECT_TRUE(rotate->manipEvent(call, e, krLinear::AffineMatrix(1.0)));
    EXPECT_EQ(manip->getTransformState(), TextTransformManip::eRotating);
    e = event(maniptest::drag, 0, 40);
    rotate->manipEvent(call, e, krLinear::AffineMatrix(1.0));
    // From (40, 0) to (0, 40) is a sweep of 90 degrees. That is a multiple of 45, so snapping
    // makes the result exact and it can be compared without a tolerance.
    EXPECT_DOUBLE_EQ(tool->getTransformContext()->getRotation(), 90);
    e = event(maniptest::release, 0, 40);
    rotate->manipEvent(call, e, krLinear::AffineMatrix(1.0));
    // The state set through the handle's owner returns to no drag on release, ready for another
    // handle.
    EXPECT_EQ(manip->getTransformState(), TextTransformManip::eNoDrag);
    // Takes the handle as a plain manipulator, the type the factory's own create calls return.
    factory->setDirty(rotate.get());
    tool->end(false, false, false);
}
