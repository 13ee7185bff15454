// The transform gizmo: its octahedron, drags in tenths along an axis and
// in a plane with the pivot carried along, the pivot's own move, flips,
// hiding the other handles during a drag, and the children by type.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "AddIns/CommonModel/Contexts/TransformContext.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Display/Shader.h"
#include "AddIns/CommonModel/Core/tests/CMTestUtil.h"
#include "AddIns/CommonModel/Core/tests/HandleTestUtil.h"
#include "AddIns/CommonModel/Display/TransformHandles.h"
#include "GeometryDefinitions/CompactMesh.h"

using namespace epCommonModel;
using handletest::View;
using krLinear::Point;

namespace {

// Logs the constraints its transforms start with and their ends.
class LoggedTransform : public TransformContext {
public:
    // One entry per started transform, in call order, so a test can check both which constraint a
    // handle asked for and that it asked only once.
    std::vector<int> started;
    int ended = 0;

protected:
    bool onStartTransform(ETransformConstraint c) override
    {
        started.push_back(c);
        // The base class still does the work and decides the result; the log only observes, so the
        // gizmo behaves as it would on a plain context.
        return TransformContext::onStartTransform(c);
    }
    bool onEndTransform() override
    {
        ++ended;
        return TransformContext::onEndTransform();
    }
};

// A gizmo on a started context moving one point, seen from above at 100
// pixels to the unit.
struct Gizmo {
    // Declared first and therefore destroyed last, after the context, the point and the gizmo that
    // were set up on it.
    cmtest::CMDoc d;
    kr::Reference<LoggedTransform> tool{new LoggedTransform()};
    kr::Reference<Point3d> point;
    View view{100.0};
    kr::Reference<TransformManip> gizmo;
    const krLinear::AffineMatrix id{1.0};

    // The context is started and given its point before the gizmo is built on it, and the gizmo
    // joins the view's root before it is started.
    Gizmo()
    {
        EXPECT_TRUE(tool->start(d.view.get()));
        point = Point3d::create(Point(2, 1, 0), d.group.get(), 6);
        tool->addGeometry(point.get());
        gizmo = kr::Reference<TransformManip>(new TransformManip(tool.get()));
        view.root->addChild(gizmo.get());
        gizmo->start(d.view.get());
    }
    // Undoes the setup from the outside in: the gizmo ends first, the root is reset before the
    // child is taken out, and the context it drives ends last.
    ~Gizmo()
    {
        gizmo->end(d.view.get());
        view.root->reset();
        view.root->removeChild(gizmo.get());
        tool->end(true, true, false);
    }
    TransformChildManip* child(int type) { return gizmo->getChildByType(type); }
    // Sends the event straight to the child of that type, so no picking takes place and the point
    // need not lie on the handle. The two numbers after the point tell the events apart: 1, 1 for
    // a press, 0, 1 for a drag and 1, 0 for a release.
    void press(int type, const Point& at, int modifiers = 0)
    {
        krUI::MouseEvent e = view.at(at, 1, 1, modifiers);
        child(type)->manipEvent(view, e, id);
    }
    void drag(int type, const Point& at, int modifiers = 0)
    {
        krUI::MouseEvent e = view.at(at, 0, 1, modifiers);
        child(type)->manipEvent(view, e, id);
    }
    // Takes no modifiers, so a drag made with Ctrl held is released here without it.
    void release(int type, const Point& at)
    {
        krUI::MouseEvent e = view.at(at, 1, 0);
        child(type)->manipEvent(view, e, id);
    }
};

void expectPoint(const Point& got, const Point& want, double tol = 1e-9)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], tol) << "axis " << k;
}

}  // namespace

TEST(TransformGizmo, TheOctahedronHasSixCornersWithTwelveEdgesOrEightFaces)
{
    krGeom::CompactMesh wire, solid;
    TransformManipResources::constructOctahedron(0.16f, wire, true);
    TransformManipResources::constructOctahedron(0.16f, solid, false);
    ASSERT_EQ(wire.getNumVertices(), 6);
    EXPECT_EQ(wire.getNumLines(), 12);
    EXPECT_EQ(wire.getNumTriangles(), 0);
    EXPECT_EQ(solid.getNumTriangles(), 8);
    // Three floats per vertex: index 6 is the x of vertex 2, and index 17 below is the z of vertex
    // 5. Both lie on the negative side at the given radius.
    EXPECT_FLOAT_EQ(solid.getVerticesRaw()[3 * 2], -0.16f);
    EXPECT_FLOAT_EQ(solid.getVerticesRaw()[3 * 5 + 2], -0.16f);
    // Face (2, 3, 4) and edge (3, 0).
    EXPECT_EQ(solid.getTrianglesRaw()[3 * 2 + 2], 4);
    EXPECT_EQ(wire.getLines()[3][0], 3);
    EXPECT_EQ(wire.getLines()[3][1], 0);
    krGeom::CompactMesh border;
    TransformManipResources::constructPlaneBorder(border);
    EXPECT_EQ(border.getNumVertices(), 3);
    EXPECT_EQ(border.getNumLines(), 2);
    krUtil::Color8 c(1, 2, 3, 4);
    // There is no fourth axis, so index 3 must leave the caller's colour as it was. The odd
    // starting value would show any write.
    TransformManipResources::getAxisConeColor(3, c);
    EXPECT_EQ(c, krUtil::Color8(1, 2, 3, 4));
    TransformManipResources::getAxisConeColor(1, c);
    EXPECT_EQ(c, krUtil::Color8(2, 164, 2, 255));
}

TEST(TransformGizmo, ItsTenChildrenAreFoundByType)
{
    Gizmo g;
    EXPECT_EQ(g.gizmo->getNumChildren(), 10);
    EXPECT_EQ(g.child(7), nullptr);
    ASSERT_NE(dynamic_cast<FlipManip*>(g.child(13)), nullptr);
    // Type 13 flips axis 0, and the flip test below uses type 14 for the second axis.
    EXPECT_EQ(static_cast<FlipManip*>(g.child(13))->axis(), 0);
    EXPECT_NE(dynamic_cast<PivotManip*>(g.child(0)), nullptr);
    EXPECT_NE(dynamic_cast<TranslateOnPlaneManip*>(g.child(6)), nullptr);
}

TEST(TransformGizmo, AnAxisDragStepsInTenthsOnBothSidesAndCarriesThePivot)
{
    Gizmo g;
    // The press is off the pivot on purpose. Snapping applies to the grabbed point's distance from
    // the pivot, not to the distance dragged: at 0.87 the point snaps to 0.9 and the pivot moves
    // 0.9 - 0.53 = 0.37, whereas rounding the drag of 0.34 would give 0.3.
    g.press(1, Point(0.53, 0.2, 0));
    EXPECT_EQ(g.tool->started, std::vector<int>{1});
    // The grabbed point keeps a multiple of 0.1 from the pivot at the press.
    struct Step {
        double x;
        double grabbed;
    } steps[] = {{0.87, 0.9}, {0.84, 0.8}, {-0.26, -0.3}, {1.04, 1.0}};
    // Each position is measured from the press and not from the previous drag, so the steps may go
    // back and forth without adding up. Rounding goes to the nearest tenth on the negative side
    // too: -0.26 becomes -0.3, not -0.2.
    for (const Step& s : steps) {
        // The y of -0.4 lies off the handle's axis and must have no effect.
        g.drag(1, Point(s.x, -0.4, 0));
        expectPoint(g.tool->getPivot(), Point(s.grabbed - 0.53, 0, 0));
        expectPoint(g.point->evalPoint(), Point(2 + s.grabbed - 0.53, 1, 0));
    }
    g.release(1, Point(1.04, 0, 0));
    EXPECT_EQ(g.tool->ended, 1);
    EXPECT_EQ(g.tool->getTransformConstraint(), 0);
}

TEST(TransformGizmo, APlaneDragSnapsEachComponentAlike)
{
    Gizmo g;
    g.press(4, Point(0, 0, 0));
    EXPECT_EQ(g.tool->started, std::vector<int>{3});
    // Pressed exactly at the pivot, so the snapped position is the movement itself: (-0.26, 0.26)
    // becomes (-0.3, 0.3) and the point goes from (2, 1) to (1.7, 1.3).
    g.drag(4, Point(-0.26, 0.26, 0));
    expectPoint(g.tool->getPivot(), Point(-0.3, 0.3, 0));
    expectPoint(g.point->evalPoint(), Point(1.7, 1.3, 0));
    g.drag(4, Point(0.24, -0.04, 0));
    expectPoint(g.tool->getPivot(), Point(0.2, 0.0, 0));
    g.release(4, Point(0.24, -0.04, 0));
}

TEST(TransformGizmo, ACtrlDragOfThePivotMovesOnlyThePivotAndStillCommits)
{
    Gizmo g;
    g.press(0, Point(0, 0, 0), krUI::ControlModifier);
    // The pivot's own drag is not rounded to tenths: 1.25 stays 1.25.
    g.drag(0, Point(1.25, -0.5, 0), krUI::ControlModifier);
    expectPoint(g.tool->getPivot(), Point(1.25, -0.5, 0));
    expectPoint(g.point->evalPoint(), Point(2, 1, 0));
    // Released without Ctrl, yet the transform that began as a pivot move ends normally.
    g.release(0, Point(1.25, -0.5, 0));
    EXPECT_EQ(g.tool->started, std::vector<int>{7});
    EXPECT_EQ(g.tool->ended, 1);
    // Without Ctrl the selection moves with it.
    g.press(0, Point(1.25, -0.5, 0));
    // A move of 0.25 along x from where the pivot now stands takes the point from 2 to 2.25.
    g.drag(0, Point(1.5, -0.5, 0));
    expectPoint(g.point->evalPoint(), Point(2.25, 1, 0));
    g.release(0, Point(1.5, -0.5, 0));
}

TEST(TransformGizmo, APivotPressOutsideModeZeroStartsNothing)
{
    Gizmo g;
    // The pivot handle acts only in mode 0. In mode 2 the press is ignored, and the drag and
    // release that follow must not start or end a transform either.
    g.tool->setMode(2);
    g.press(0, Point(0, 0, 0));
    g.drag(0, Point(1, 1, 0));
    g.release(0, Point(1, 1, 0));
    EXPECT_TRUE(g.tool->started.empty());
    EXPECT_EQ(g.tool->ended, 0);
    expectPoint(g.tool->getPivot(), Point(0, 0, 0));
}

TEST(TransformGizmo, AFlipReversesItsAxisAloneWithoutATransform)
{
    Gizmo g;
    g.press(14, Point(0, -0.3, 0));
    g.release(14, Point(0, -0.3, 0));
    const krLinear::Normal x = g.tool->getAxisDirection(0), y = g.tool->getAxisDirection(1),
                           z = g.tool->getAxisDirection(2);
    expectPoint(Point(x[0], x[1], x[2]), Point(1, 0, 0));
    // Only y turns round. z is not recomputed from x and y, so the frame is left-handed after a
    // single flip.
    expectPoint(Point(y[0], y[1], y[2]), Point(0, -1, 0));
    expectPoint(Point(z[0], z[1], z[2]), Point(0, 0, 1));
    EXPECT_TRUE(g.tool->started.empty());
}

TEST(TransformGizmo, TheOtherHandlesHideWhileOneDrags)
{
    Gizmo g;
    // The children's draw items are checked only after an update, here and after each press or
    // release below.
    g.view.update();
    for (int i = 0; i < g.gizmo->getNumChildren(); ++i) {
        auto* c = static_cast<TransformChildManip*>(g.gizmo->getChild(i));
        ASSERT_FALSE(c->items().empty()) << c->getType();
        EXPECT_TRUE(c->items()[0]->visible()) << c->getType();
    }
    // The press alone hides the others; no drag has to follow.
    g.press(2, Point(0.1, 0.5, 0));
    g.view.update();
    for (int i = 0; i < g.gizmo->getNumChildren(); ++i) {
        auto* c = static_cast<TransformChildManip*>(g.gizmo->getChild(i));
        for (const kr::Reference<DrawItem>& item : c->items())
            EXPECT_EQ(item->visible(), c->getType() == 2) << c->getType();
    }
    g.release(2, Point(0.1, 0.5, 0));
    g.view.update();
    for (int i = 0; i < g.gizmo->getNumChildren(); ++i)
        EXPECT_TRUE(static_cast<TransformChildManip*>(g.gizmo->getChild(i))->items()[0]->visible());
    // One gizmo unit is 60 pixels: the X cone's tip lies 1.6 units out.
    auto* arrow = static_cast<TransformChildManip*>(g.child(1));
    ASSERT_GE(arrow->items().size(), 3);
    Point tip;
    arrow->items()[2]->transform().preMult(tip, Point(1, 0, 0));
    // The cone's tip is (1, 0, 0) in its own space. At 60 pixels per gizmo unit and 100 pixels per
    // world unit, 1.6 gizmo units come to 0.96 in the world.
    EXPECT_NEAR(tip[0], 1.6 * 60 / 100.0, 1e-9);
}

namespace {

// Reports one entity as violating its constraints after every step.
class ViolatedTransform : public TransformContext {
public:
    // While this is null the context reports no violation; the test sets it before the gizmo is
    // created.
    epKernel::Entity* violating = nullptr;
    bool hasConstraintViolations(kr::vector<epKernel::Entity*>& entities) override
    {
        entities.push_back(violating);
        return violating != nullptr;
    }
};

}  // namespace

TEST(TransformGizmo, AViolatingGeometryIsRedUntilTheNextUpdate)
{
    cmtest::CMDoc d;
    kr::Reference<ViolatedTransform> tool(new ViolatedTransform());
    ASSERT_TRUE(tool->start(d.view.get()));
    kr::Reference<NurbsCurve> curve = NurbsCurve::create(cmtest::xLine(), d.group.get(), 6);
    // The colour checks below go through this shader, so the test stops here if the curve has
    // none.
    ASSERT_NE(curve->getShader(), nullptr);
    tool->violating = curve.get();
    tool->addGeometry(curve.get());
    View view(100.0);
    kr::Reference<TransformManip> gizmo(new TransformManip(tool.get()));
    view.root->addChild(gizmo.get());
    gizmo->start(d.view.get());
    cmtest::ModLog log(curve.get());
    // The context would already report a violation, but no step has been made, so this update
    // leaves the default colours alone.
    view.update();
    EXPECT_TRUE(curve->getShader()->isUseDefaultStateColorScheme());
    // A step (change bit 4) paints it at the next update.
    ASSERT_TRUE(tool->startTransform(1));
    ASSERT_TRUE(tool->translate(krLinear::Vector(0.5, 0, 0)));
    view.update();
    krUtil::Color c;
    curve->getShader()->getColor(c);
    EXPECT_EQ(c, krUtil::Color(1, 0, 0, 1));
    EXPECT_FALSE(curve->getShader()->isUseDefaultStateColorScheme());
    // Painting may report more than one appearance change, so the count is noted here and the
    // restoring update is checked to add exactly one.
    const int appearance = log.count(epKernel::Entity::eAppearance);
    EXPECT_GE(appearance, 1);
    view.update();
    EXPECT_TRUE(curve->getShader()->isUseDefaultStateColorScheme());
    EXPECT_EQ(log.count(epKernel::Entity::eAppearance), appearance + 1);
    // The same order of teardown as in Gizmo, done by hand because this test uses a context of its
    // own.
    tool->endTransform();
    gizmo->end(d.view.get());
    view.root->reset();
    view.root->removeChild(gizmo.get());
    tool->end(true, true, false);
}
