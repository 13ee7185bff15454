// The thin drawers of the curves a warp of a vector layer moves: the
// warped copies of the guide curves, or with a selection of curves the
// copies and, faintly, the curves they came from.
#include <gtest/gtest.h>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/Manipulators/WarpManip.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "../../Tools/tests/VectorWarpFixture.h"

using epIllustration::TransformWarpManip;

namespace {

// Runs a warp manipulator on a launched warp tool and checks the thin drawers it holds for the
// curves being moved. The fixture launches the tool, gives it to the manipulator as context and
// only then starts it, so a selection has to be made before begin. A test may end the manipulator
// itself to look at what is left; otherwise the destructor does, and the running flag keeps it
// from being ended twice or without a start.
struct Drawers : tooltest::VectorWarp {
    kr::Reference<TransformWarpManip> manip{new TransformWarpManip()};
    bool running = false;
    void begin()
    {
        ASSERT_TRUE(launch());
        manip->setContext(tool.get());
        manip->start(view.get());
        running = true;
    }
    void finish()
    {
        manip->end(view.get());
        running = false;
    }
    ~Drawers()
    {
        if (running)
            finish();
    }
};

}  // namespace

TEST(WarpDrawers, TheGuideCurvesCopyIsDrawnThinAndLeavesWithTheManipulator)
{
    Drawers d;
    d.begin();
    ASSERT_EQ(d.manip->guideCurveDrawers().size(), 1u);
    const epCommonModel::PolylineDrawManip* drawer = d.manip->guideCurveDrawers()[0].get();
    EXPECT_EQ(drawer->getColor(), krUtil::Color(0.0f, 0.7f, 1.0f, 1.0f));
    EXPECT_EQ(drawer->getLineWidth(), 1.0f);
    bool child = false;
    for (int i = 0; i < d.manip->getNumChildren(); ++i)
        child = child || d.manip->getChild(i) == drawer;
    EXPECT_TRUE(child);
    // The raw drawer pointer is not used after this, since ending the manipulator may free it; the
    // children are searched by type instead.
    d.finish();
    EXPECT_TRUE(d.manip->guideCurveDrawers().empty());
    for (int i = 0; i < d.manip->getNumChildren(); ++i)
        EXPECT_EQ(dynamic_cast<epCommonModel::PolylineDrawManip*>(d.manip->getChild(i)), nullptr);
}

TEST(WarpDrawers, ASelectedCurveShowsItsCopyAndFaintlyItsSource)
{
    Drawers d;
    epCommonModel::NurbsCurve* curve = d.guide->getFirstNurbs();
    ASSERT_NE(curve, nullptr);
    // Inserted before begin, so that the launch already finds a curve selected and the layer
    // reports a selective transform.
    d.view->getSelectionSet()->insert(new epKernel::SelectionItem(
        epKernel::EntityOccurrence<epKernel::Entity>(d.view.get(), curve), kr::Reference<epKernel::SelectionSubItem>()));
    d.begin();
    ASSERT_TRUE(d.layer->isSelectiveTransform());
    ASSERT_EQ(d.manip->guideCurveDrawers().size(), 2u);
    // Order matters here: the copy comes first, its source second in the same colour at a fifth of
    // the alpha.
    EXPECT_EQ(d.manip->guideCurveDrawers()[0]->getColor(), krUtil::Color(0.0f, 0.7f, 1.0f, 1.0f));
    EXPECT_EQ(d.manip->guideCurveDrawers()[1]->getColor(), krUtil::Color(0.0f, 0.7f, 1.0f, 0.2f));
}
