// The constrained-curve tool's handles: point handles for the inner points,
// a press on the curve that inserts a point and hands it the drag, Ctrl and
// delete-button removal at the release, hidden and diamond points.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AddIns/CommonModel/Constraints/ConstrainedCurveOperator.h"
#include "AddIns/CommonModel/Contexts/ConstrainedCurveContext.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Core/tests/ConstrainedCurveFixture.h"
#include "AddIns/CommonModel/Core/tests/HandleTestUtil.h"
#include "AddIns/CommonModel/Display/ConstrainedCurveHandles.h"
#include "AddIns/CommonModel/Display/DeleteHandle.h"
#include "Kernel/Transactions/Transactions.h"

using namespace epCommonModel;
using handletest::View;
using krLinear::Point;

namespace {

// A started tool on a curve through (0, 0), (2, 0.5), (4, 0), (6, 0.5),
// with its curve handle in a view.
struct ToolView {
    // Members are destroyed in reverse order, so the handle, the view and the tool let go before
    // the document whose group holds the curve.
    cmtest::CMDoc d;
    // Not owned here: evaluatedCurve drops its own reference on return, so the operator lives only
    // as long as something else, such as its group, holds it.
    ConstrainedCurveOperator* op = nullptr;
    kr::Reference<ConstrainedCurveContext> tool;
    // The scale works out to ten pixels per model unit, so a distance of 0.2 on the curve is 2
    // pixels on the screen.
    View view{10.0};
    kr::Reference<CurveManip> curve{new CurveManip()};

    ToolView()
    {
        handletest::HandleImages::get();
        cmtest::registerConstraints(true);
        std::vector<Point> points;
        for (int i = 0; i < 4; ++i)
            points.push_back(Point(2.0 * i, i % 2 ? 0.5 : 0.0, 0));
        op = cmtest::evaluatedCurve(d.group.get(), points, false);
        tool = ConstrainedCurveContext::create(op, nullptr);
        EXPECT_TRUE(tool->start(d.view.get()));
        // The handle joins the root before it gets its context and starts. The point handles and
        // delete buttons are later found as its siblings under the same root.
        view.root->addChild(curve.get());
        curve->setContext(tool.get());
        curve->start(d.view.get());
    }
    ~ToolView()
    {
        // The handle ends while the tool is still running, then the root is emptied, and the tool
        // ends last. The loop always takes child 0 because each removal shifts the rest down.
        curve->end(d.view.get());
        view.root->reset();
        while (view.root->getNumChildren() > 0)
            view.root->removeChild(view.root->getChild(0));
        tool->end(false, false, false);
    }
    // Handles come back in child order, which the tests index as the order of the inner points.
    // The pointers are raw, so one whose point is removed must be held by a reference if it is
    // used afterwards.
    std::vector<PointManip*> pointHandles() const
    {
        std::vector<PointManip*> out;
        for (int i = 0; i < view.root->getNumChildren(); ++i)
            if (auto* p = dynamic_cast<PointManip*>(view.root->getChild(i)))
                out.push_back(p);
        return out;
    }
    // Buttons are counted among the root's direct children, since they sit beside the point
    // handles and not below them.
    int deleteButtons() const
    {
        int n = 0;
        for (int i = 0; i < view.root->getNumChildren(); ++i)
            n += dynamic_cast<DeleteHandleManip*>(view.root->getChild(i)) != nullptr;
        return n;
    }
    // Only addresses are compared, so the lookup also works for a point that has already left the
    // curve. Null means that no handle in the root serves it, as for the two end points.
    PointManip* handleOf(Point3d* p) const
    {
        for (PointManip* h : pointHandles())
            if (h->getPoint() == p)
                return h;
        return nullptr;
    }
    // Empty both when there is no transaction yet and when the last one has no name.
    std::string lastApplied() const
    {
        epKernel::Transaction* t = tool->getLastTransaction();
        return t && t->hasName() ? std::string(t->getName().str().asUTF8()) : std::string();
    }
};

// Passed when a test calls a handle's manipEvent directly instead of sending the event through the
// root.
const krLinear::AffineMatrix kIdentity(1.0);

}  // namespace

TEST(ConstrainedCurveHandles, InnerPointsGetHandlesWithDeleteButtonsAndTheEndsNone)
{
    ToolView t;
    std::vector<PointManip*> handles = t.pointHandles();
    // Four points leave two inner ones. This has to stop the test on failure because the next
    // lines index the vector.
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(handles[0]->getPoint(), t.tool->getPoints()[1].get());
    EXPECT_EQ(handles[1]->getPoint(), t.tool->getPoints()[2].get());
    EXPECT_EQ(t.deleteButtons(), 2);
    EXPECT_EQ(t.handleOf(t.tool->getPoints()[0].get()), nullptr);
    // A point that cannot be deleted loses its button.
    handles[0]->setCanDelete(false);
    // The button goes at once, without an update pass in between.
    EXPECT_EQ(handles[0]->deleteHandle(), nullptr);
    EXPECT_EQ(t.deleteButtons(), 1);
    t.view.update();
    EXPECT_NE(t.curve->curveItem(), nullptr);
}

// The curve runs through its points: a press within a handle's picture of
// one of them drags that point instead of making a second one on it, and a
// press farther along the curve (10 px away here) still inserts.
TEST(ConstrainedCurveHandles, APressOnAPointOfTheCurveDragsThatPoint)
{
    ToolView t;
    // In mode 2 deletable points are shown; in modes 0 and 1 they are collapsed.
    t.tool->setTransformMode(2);
    Point3d* inner = t.tool->getPoints()[1].get();
    PointManip* handle = t.handleOf(inner);
    ASSERT_NE(handle, nullptr);
    // The inner point is at (2, 0.5), so this press is 0.2 units or 2 pixels off. The last two
    // arguments are the button that changed and the buttons held: 1, 1 presses, 0, 1 moves and 1,
    // 0 releases.
    krUI::MouseEvent press = t.view.at(Point(2.0, 0.7, 0), 1, 1);
    // The press goes to the curve's handle, which passes the drag on to the point's own handle.
    EXPECT_TRUE(t.curve->manipEvent(t.view, press, kIdentity));
    EXPECT_EQ(t.tool->getNumPoints(), 4);
    EXPECT_TRUE(handle->dragging());
    krUI::MouseEvent drag = t.view.at(Point(2.0, 1.5, 0), 0, 1);
    t.view.root->event(t.view, drag);
    // The point lands on the pointer and keeps no grab offset: pressed at 0.7 and moved to 1.5, it
    // would otherwise end at 1.3.
    EXPECT_NEAR(inner->evalPoint()[1], 1.5, 1e-9);
    krUI::MouseEvent release = t.view.at(Point(2.0, 1.5, 0), 1, 0);
    t.view.root->event(t.view, release);
    EXPECT_FALSE(handle->dragging());
    EXPECT_EQ(t.tool->getNumPoints(), 4);
}

TEST(ConstrainedCurveHandles, APressOnTheCurveInsertsAPointThatFollowsTheDragAndTheReleaseAddsIt)
{
    ToolView t;
    t.tool->setTransformMode(2);
    krUI::MouseEvent press = t.view.at(Point(3, 0.3, 0), 1, 1);
    EXPECT_TRUE(t.curve->manipEvent(t.view, press, kIdentity));
    // The point is inserted at the press already. With x = 3 it falls between the points at 2 and
    // 4, hence index 2 below.
    ASSERT_EQ(t.tool->getNumPoints(), 5);
    Point3d* added = t.tool->getPoints()[2].get();
    PointManip* handle = t.handleOf(added);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(handle->dragging());
    EXPECT_TRUE(handle->isActive());
    // The root routes the drag and the release along the new handle.
    krUI::MouseEvent drag = t.view.at(Point(3, 1.2, 0), 0, 1);
    t.view.root->event(t.view, drag);
    EXPECT_NEAR(added->evalPoint()[0], 3.0, 1e-9);
    EXPECT_NEAR(added->evalPoint()[1], 1.2, 1e-9);
    krUI::MouseEvent release = t.view.at(Point(3, 1.2, 0), 1, 0);
    t.view.root->event(t.view, release);
    EXPECT_FALSE(handle->dragging());
    EXPECT_EQ(t.lastApplied(), "Add Point");
    EXPECT_EQ(t.tool->getNumPoints(), 5);
}

TEST(ConstrainedCurveHandles, ACtrlPressMarksAPointThatGoesAtItsReleaseAsRemovePoint)
{
    ToolView t;
    Point3d* doomed = t.tool->getPoints()[1].get();
    // A reference, because the release takes the handle out of the root and its parent is still
    // read after that.
    kr::Reference<PointManip> handle(t.handleOf(doomed));
    ASSERT_FALSE(handle.isNull());
    krUI::MouseEvent press = t.view.at(doomed->evalPoint(), 1, 1, krUI::ControlModifier);
    EXPECT_TRUE(handle->manipEvent(t.view, press, kIdentity));
    EXPECT_TRUE(handle->markedForRemoval());
    EXPECT_FALSE(handle->dragging());
    // The press only marks the point; the count drops at the release.
    EXPECT_EQ(t.tool->getNumPoints(), 4);
    krUI::MouseEvent release = t.view.at(doomed->evalPoint(), 1, 0, krUI::ControlModifier);
    EXPECT_TRUE(handle->manipEvent(t.view, release, kIdentity));
    // Gone with its handle and button at the release, committed under its own name.
    EXPECT_EQ(t.tool->getNumPoints(), 3);
    EXPECT_EQ(t.handleOf(doomed), nullptr);
    EXPECT_EQ(handle->getParent(), nullptr);
    EXPECT_EQ(t.pointHandles().size(), 1u);
    EXPECT_EQ(t.deleteButtons(), 1);
    EXPECT_EQ(t.lastApplied(), "Remove Point");
}

TEST(ConstrainedCurveHandles, TheDeleteButtonRemovesItsPointAtItsReleaseAndUpdatesRemoveNothing)
{
    ToolView t;
    Point3d* doomed = t.tool->getPoints()[2].get();
    PointManip* handle = t.handleOf(doomed);
    ASSERT_NE(handle, nullptr);
    // The button is removed while it handles its own release, so the test holds a reference to it.
    kr::Reference<DeleteHandleManip> button(handle->deleteHandle());
    ASSERT_FALSE(button.isNull());
    // A marked point stays through update passes.
    handle->setMarkedForRemoval(true);
    t.view.update();
    t.view.update();
    EXPECT_EQ(t.tool->getNumPoints(), 4);
    handle->setMarkedForRemoval(false);

    // The event is handed straight to the button, so its position need not match the point at (4,
    // 0).
    krUI::MouseEvent press = t.view.at(Point(0, 0, 0), 1, 1);
    EXPECT_TRUE(button->manipEvent(t.view, press, kIdentity));
    // The button marks its point's handle, the same state that a Ctrl press sets.
    EXPECT_TRUE(handle->markedForRemoval());
    EXPECT_EQ(t.tool->getNumPoints(), 4);
    krUI::MouseEvent release = t.view.at(Point(0, 0, 0), 1, 0);
    EXPECT_TRUE(button->manipEvent(t.view, release, kIdentity));
    EXPECT_EQ(t.tool->getNumPoints(), 3);
    EXPECT_EQ(t.handleOf(doomed), nullptr);
    EXPECT_EQ(t.deleteButtons(), 1);
    EXPECT_EQ(t.lastApplied(), "Remove Point");
}

TEST(ConstrainedCurveHandles, HiddenPointsCollapseAndFixedOnesAreDiamondsInModeOne)
{
    ToolView t;
    PointManip* free = t.pointHandles()[0];
    PointManip* fixed = t.pointHandles()[1];
    // A point that cannot be deleted stays visible in all three modes, while the deletable one
    // shows in mode 2 only.
    fixed->setCanDelete(false);
    struct Case {
        int mode;
        bool freeHidden;
    } cases[] = {{0, true}, {1, true}, {2, false}};
    for (const Case& c : cases) {
        t.tool->setTransformMode(c.mode);
        // The button, a later sibling, updates before the point tells it.
        t.view.update();
        t.view.update();
        EXPECT_EQ(free->isHidden(), c.freeHidden) << c.mode;
        EXPECT_FALSE(fixed->isHidden()) << c.mode;
        // Hidden means collapsed: the mesh is still there, but its width is practically zero.
        const double width = handletest::meshWidth(free->pointItem()->mesh());
        EXPECT_EQ(width < 1e-9, c.freeHidden) << c.mode << " width " << width;
        const DrawItem* button = free->deleteHandle()->interaction().getDrawItem();
        EXPECT_EQ(handletest::meshWidth(button->mesh()) < 1e-9, c.freeHidden) << c.mode;
        // The fixed point turns a quarter of a right angle in mode 1 only.
        Point x;
        // The image of the local point (1, 0, 0) minus the point's position gives the direction of
        // the item's x axis, free of translation and scale. Equal x and y offsets give atan2 =
        // pi/4, or 45 degrees; an offset along x alone gives 0.
        fixed->pointItem()->transform().preMult(x, Point(1, 0, 0));
        const Point at = fixed->getPoint()->evalPoint();
        const double turn = std::atan2(x[1] - at[1], x[0] - at[0]);
        EXPECT_NEAR(turn, c.mode == 1 ? M_PI / 4 : 0.0, 1e-12) << c.mode;
    }
}

TEST(ConstrainedCurveHandles, APointCoincidesWithinTwoCanvasUnitsWhateverTheDepth)
{
    ToolView t;
    PointManip* handle = t.pointHandles()[0];
    const Point at = handle->getPoint()->evalPoint();
    struct Case {
        double dx, dy, dz;
        bool coincides;
    } cases[] = {{1.9, 0, 0, true}, {2.0, 0, 0, false}, {0, -1.9, 7, true}, {1.5, 1.5, 0, false}, {0, 0, -9, true}};
    // The limit is exclusive and applies to the distance in x and y: 1.9 coincides and 2.0 does
    // not. Offsets of 1.5 on both axes give about 2.12 and fail, though each is below 2. Depths of
    // 7 and -9 change nothing.
    for (const Case& c : cases)
        EXPECT_EQ(handle->coincidesWith(Point(at[0] + c.dx, at[1] + c.dy, at[2] + c.dz)), c.coincides)
            << c.dx << " " << c.dy << " " << c.dz;
}

TEST(ConstrainedCurveHandles, ANewToolsCurveMayGoBeforeItsHandleEnds)
{
    cmtest::CMDoc d;
    cmtest::registerConstraints(true);
    View view(10.0);
    kr::Reference<ConstrainedCurveContext> tool = ConstrainedCurveContext::create(nullptr);
    // Created without a curve, the tool is given the group before it starts.
    tool->setOwnerGroup(d.group.get());
    ASSERT_TRUE(tool->start(d.view.get()));
    kr::Reference<CurveManip> curve(new CurveManip());
    view.root->addChild(curve.get());
    curve->setContext(tool.get());
    curve->start(d.view.get());
    view.update();
    // Ending the tool removes its transient curve; the handle ends after.
    tool->end(false, false, false);
    view.update();
    EXPECT_EQ(curve->curveItem(), nullptr);
    curve->end(d.view.get());
    view.root->removeChild(curve.get());
}
