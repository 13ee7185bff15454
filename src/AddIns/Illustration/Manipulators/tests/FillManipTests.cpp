// The fill manipulator's handle tree, built at start and gone at end, the
// fast resampling of its drags, and the fill origin square: 16 pixels at
// any zoom, and a drag released where it began still commits the anchor.
#include <gtest/gtest.h>

#include <string>

#include "AddIns/CommonModel/Contexts/ConstrainedCurveContext.h"
#include "AddIns/CommonModel/Display/ConstrainedCurveHandles.h"
#include "AddIns/Illustration/GraphOperators/FillInfo.h"
#include "AddIns/Illustration/Manipulators/ColorBarManipulator.h"
#include "AddIns/Illustration/Manipulators/FillManip.h"
#include "AddIns/Illustration/Tools/FillToolContext.h"
#include "AddIns/Illustration/Tools/FillWarpToolContext.h"
#include "GeometryDefinitions/EyeSpaceFrustum.h"
#include "ManipTestUtil.h"
#include "../../Tools/tests/FillToolsTestUtil.h"

using epIllustration::FillInfo;
using epIllustration::FillManip;
using epIllustration::FillOriginManip;
using epIllustration::FillWarpToolContext;
using krLinear::Point2;

namespace fillmaniptest {

struct Types {
    // Kept as a base class so that registration runs in a constructor, ahead of whatever is built
    // after it.
    Types() { filltest::fillTypes(); }
};

// The order of the bases matters: Types is built before Page and before the tool member, so
// filltest::fillTypes() has run by the time either exists.
struct FillRig : Types, tooltest::Page {
    kr::Reference<FillWarpToolContext> tool = FillWarpToolContext::create(nullptr);
    maniptest::Call call;
    explicit FillRig(int mode = FillInfo::eFillLinear)
    {
        call.root = view.get();
        tool->initialize(item(paint(root)));
        tool->getFillContext()->setFloodFillType(FillInfo::EGradientMode(mode));
        // An ASSERT cannot be used here, since it returns a value-less result that a constructor
        // does not allow. A failed start is therefore recorded and the test body still runs.
        EXPECT_TRUE(tool->start(view.get()));
    }
    // Runs before the members and the page are destroyed, so the tool ends while its view still
    // exists. A tool that is no longer active is not ended again.
    ~FillRig()
    {
        if (tool->isActive())
            tool->end(true, true, false);
    }
    std::string lastStep() const
    {
        const epKernel::Transaction* t = tool->getLastTransaction();
        const char* name = t ? t->getName().str().asUTF8() : nullptr;
        // A std::string must not be built from null, so no transaction and no name both give the
        // empty string.
        return name ? name : "";
    }
    // The frame is centred on the world origin and shrinks as the zoom grows: at 2 it spans x
    // -50..50 and y -25..25. The argument must not be zero.
    void zoom(double pixelsPerUnit)
    {
        krGeom::EyeSpaceFrustum frustum;
        frustum.setOrthographic(true);
        frustum.setFrame(krLinear::Tuple2(-100 / pixelsPerUnit, -50 / pixelsPerUnit),
                         krLinear::Tuple2(100 / pixelsPerUnit, 50 / pixelsPerUnit));
        call.camera.setFrustum(frustum);
    }
};

}  // namespace fillmaniptest

using fillmaniptest::FillRig;

TEST(FillManip, StartBuildsNineHandlesAndEndTakesThemAway)
{
    FillRig r;
    // Declared after the rig, so this reference is dropped before the rig ends its tool.
    kr::Reference<FillManip> manip(new FillManip());
    manip->setContext(r.tool.get());
    manip->start(r.view.get());
    // Stops the test on a wrong count, because the lookups below rely on the order: boundaries at
    // 0 to 3, corners at 4 to 7, the colour bar at 8.
    ASSERT_EQ(manip->getNumChildren(), 9);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(manip->getChild(i), manip->getBoundaryHandle(i));
        EXPECT_EQ(manip->getChild(4 + i), manip->getCornerHandle(i));
    }
    EXPECT_EQ(manip->getChild(8), manip->getColorBar());
    EXPECT_EQ(manip->getColorBar()->getContext(), r.tool.get());
    // The boundary tools solve and transform as the handles need.
    EXPECT_EQ(r.tool->getBoundaryContext(0)->getSolveMode(), 1);
    EXPECT_EQ(r.tool->getBoundaryContext(3)->getTransformMode(), 2);
    // Every drag of a handle runs fast and ends at full quality.
    manip->getCornerHandle(0)->startInteraction();
    EXPECT_EQ(r.tool->getResampleQuality(), 0);
    manip->getCornerHandle(0)->endInteraction();
    EXPECT_EQ(r.tool->getResampleQuality(), 1);
    manip->end(r.view.get());
    EXPECT_EQ(manip->getNumChildren(), 0);
    EXPECT_EQ(manip->getColorBar(), nullptr);
    // A second start builds them anew.
    manip->start(r.view.get());
    EXPECT_EQ(manip->getNumChildren(), 9);
    manip->end(r.view.get());
}

TEST(FillOrigin, TheSquareStaysSixteenPixelsAtAnyZoom)
{
    FillRig r(FillInfo::eFillSolid);
    kr::Reference<FillOriginManip> origin(new FillOriginManip(r.tool.get(), krLinear::Point(10, 10, 0)));
    for (const double z : {1.0, 2.0, 0.5}) {
        SCOPED_TRACE(z);
        r.zoom(z);
        // Built anew after each zoom, so the update works from the camera just set.
        epCommonModel::UpdateContext u(r.call);
        origin->handleUpdate(u);
        ASSERT_NE(origin->drawItem(), nullptr);
        EXPECT_NEAR(origin->lastZoom(), z, 1e-9);
        // The half side is in world units: 8 at zoom 1, 4 at zoom 2 and 16 at zoom 0.5, so twice
        // it times the zoom is 16 each time.
        EXPECT_NEAR(2 * origin->halfSide() * z, 16.0, 1e-9);
    }
}

TEST(FillOrigin, ADragReleasedWhereItBeganStillCommitsTheAnchor)
{
    FillRig r(FillInfo::eFillSolid);
    r.tool->setAnchorPoint(Point2(10, 10), false);
    // Applied before the drag, so the handle starts on an anchor already placed at (10, 10).
    ASSERT_EQ(r.tool->apply(krString::intern_dynamic(u"placed")), 1);
    kr::Reference<FillOriginManip> origin(new FillOriginManip(r.tool.get(), krLinear::Point(10, 10, 0)));
    const krLinear::Point2 at(110, 60);  // world (10, 10)
    // The fourth argument is the button that changed and the fifth the buttons now held: 1, 1 for
    // a press, 1, 0 for a release.
    krUI::MouseEvent press(at, at, at, 1, 1, 1, 0);
    origin->manipEvent(r.call, press, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(r.tool->getResampleQuality(), 0);
    krUI::MouseEvent release(at, at, at, 1, 0, 1, 0);
    origin->manipEvent(r.call, release, krLinear::AffineMatrix(1.0));
    EXPECT_EQ(r.tool->getResampleQuality(), 1);
    EXPECT_EQ(r.lastStep(), "MoveFillOrigin");
    // Compared exactly, since a drag without movement must not shift the anchor even by rounding.
    EXPECT_EQ(r.tool->getAnchorPoint()->evalPoint()[0], 10.0);
    // Released elsewhere, the anchor jumps there.
    const krLinear::Point2 there(130, 55);
    krUI::MouseEvent press2(at, at, at, 1, 1, 1, 0);
    origin->manipEvent(r.call, press2, krLinear::AffineMatrix(1.0));
    // No move event comes between, so the release alone carries the new place: pixel (130, 55)
    // less (100, 50) is world (30, 5).
    krUI::MouseEvent release2(there, there, there, 1, 0, 1, 0);
    origin->manipEvent(r.call, release2, krLinear::AffineMatrix(1.0));
    EXPECT_NEAR(r.tool->getAnchorPoint()->evalPoint()[0], 30.0, 1e-9);
    // Read from the handle, where the line above reads the tool, so both must have followed the
    // release.
    EXPECT_NEAR(origin->getPoint()[1], 5.0, 1e-9);
}
