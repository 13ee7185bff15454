// A host view of the curve model end to end: the scene's leaves become the
// world's items, the hit test finds curves within a few pixels and faces
// with their texture coordinates, and a press on a handle's quad reaches
// its manipulator through the root, at whatever view the host pane shows.
#include <gtest/gtest.h>


#include "AddIns/CommonModel/Core/CMNames.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/CommonModel/Core/GeometryValueTypes.h"
#include "AddIns/CommonModel/Core/ModelEntity.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Display/Camera2D.h"
#include "AddIns/CommonModel/Display/DrawScene.h"
#include "AddIns/CommonModel/Display/Resources.h"
#include "AddIns/CommonModel/Display/SceneLeaves.h"
#include "CurveView.h"
#include "ViewCamera.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/Viewport.h"
#include "Kernel/DataModel/Group.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/ExtensionSystem/AddIn.h"
#include "Kernel/ExtensionSystem/Application.h"
#include "Kernel/Support/Resources.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "RasterImage/Image.h"
#include "inputkinds/InputEvents.h"

using epCommonModel::DrawItem;

namespace {

// The static's initialiser runs once a process, so the first View starts the kernel and registers
// the types, and later calls do nothing. The registrations have to be done before View creates its
// NurbsCurve.
void startKernel()
{
    static bool started = [] {
        auto* kernel = new epKernel::AddIn("QuendrixQXD:CurveViewTestKernel", nullptr, nullptr);
        epKernel::Application::instance().onStartup(kernel);
        epKernel::AddIn* a = epCommonModel::commonModelAddInObject();
        epCommonModel::registerNUXValueTypes(a);
        epCommonModel::ModelEntity::registerType(a);
        epCommonModel::Geometry::registerType(a);
        epCommonModel::Curve::registerType(a);
        epCommonModel::BoundedCurve::registerType(a);
        epCommonModel::NurbsCurve::registerType(a);
        return true;
    }();
    (void)started;
}

// A straight cubic from (20, 50) to (120, 50), in pixels.
krNUX::nuxCompactSpline straight()
{
    krNUX::nuxCompactSpline s(1, 3, 0, 3, false);
    // The spline counts its knots from -3 to 4, so knot i comes from knots[i + 3]: -3 reads the
    // first entry and 4 the last. Four equal knots at each end make the cubic start and end on its
    // outer control points.
    const double knots[] = {0, 0, 0, 0, 1, 1, 1, 1};
    for (int i = -3; i <= 4; ++i)
        s.knot(i) = knots[i + 3];
    // The points are a third of 100 apart, at x 20, 53.3, 86.7 and 120, so x runs evenly along the
    // curve and y stays 50; the hit cases measure from this line.
    for (int j = 0; j < 4; ++j) {
        s.CV(j)[0] = 20 + j * 100.0 / 3;
        s.CV(j)[1] = 50;
        s.CV(j)[2] = 0;
    }
    s.modified();
    return s;
}

// Counts button presses but returns true for moves and releases too, so a true result means the
// event was answered even where the count stays the same. The using declaration makes
// createAffordance callable from HandleOnAQuad.
class Handle : public epCommonModel::Manipulator {
public:
    int presses = 0;
    bool manipEvent(epCommonModel::CallInfo&, krUI::MouseEvent& e, const krLinear::AffineMatrix&) override
    {
        if (e.isButtonPress())
            ++presses;
        return true;
    }
    using Manipulator::createAffordance;
};

// Members are destroyed from the last to the first, so camera outlives call, which is made from
// it. A test may change camera in place and go on with the same call, as the zoomed one does.
struct View {
    kr::Reference<epKernel::Document> doc;
    kr::Reference<epKernel::Group> group;
    kr::Reference<epCommonModel::NurbsCurve> curve;
    kr::Reference<epKernel::OccurrenceRoot> root;
    std::unique_ptr<krHost::CurveModelView> model;
    krGeom::Camera camera;
    std::unique_ptr<krHost::CurveCallInfo> call;

    // Each step needs the one before: document, group, curve, root, model, then the call. prepare
    // and update come last and leave the curve's item in the world before a test picks anything.
    View()
    {
        startKernel();
        doc = epKernel::Document::create(0);
        group = epKernel::Group::create(doc.get(), 0);
        doc->setDefaultGroup(group->getId());
        curve = epCommonModel::NurbsCurve::create(straight(), group.get(), 0);
        root = epKernel::Application::instance().createOccurrenceRoot(group.get());
        model.reset(new krHost::CurveModelView(root.get()));
        // Canvas units are pane pixels.
        krGeom::Viewport viewport;
        viewport.setSize(200, 100);
        camera.setViewport(viewport);
        epCommonModel::Camera2D flat;
        flat.setScreenSize(krLinear::Point2(200, 100));
        flat.getCamera(camera);
        call.reset(new krHost::CurveCallInfo(root.get(), camera));
        model->prepare(*call);
        model->world().update(*call);
    }
    ~View()
    {
        // The model goes first, while the root it was built on and the call are still held; the
        // active root is cleared before the members let go of theirs.
        model.reset();
        epKernel::resetActiveOccurrenceRoot(nullptr);
    }
    // The event's three positions are one and the same point. newButton is the button that changed
    // and buttons those held after it: a press is 1, 1, its release 1, 0, a drag 0, 1 and a plain
    // move 0, 0.
    krUI::MouseEvent at(double x, double y, int newButton, int buttons)
    {
        const krLinear::Point2 p(x, y);
        return krUI::MouseEvent(p, p, p, newButton, buttons, 1, 0);
    }
};

// A handle under the root whose pickable quad spans (150, 20) to (170, 40).
struct HandleOnAQuad {
    kr::Reference<Handle> handle;
    kr::Reference<DrawItem> quad;
    kr::Reference<krGeom::CompactMesh> mesh;

    // Declare it after the View it takes, so that it is destroyed first. The handle goes under the
    // root manipulator, which is how an event given to the root can reach it.
    explicit HandleOnAQuad(View& v) : handle(new Handle())
    {
        v.model->rootManipulator().addChild(handle.get());
        quad = handle->createAffordance(*v.call, true, DrawItem::eNoEffect, DrawItem::eSlab3);
        // Corner i goes with uv[i], so across the quad u is (x - 150) / 20 and v is (y - 20) / 20.
        const krGeom::MeshVertex corners[4] = {{150, 20, 0}, {170, 20, 0}, {170, 40, 0}, {150, 40, 0}};
        const krGeom::MeshUV uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        mesh = kr::Reference<krGeom::CompactMesh>(new krGeom::CompactMesh(4, corners, nullptr, uv));
        mesh->resizeTriangleArray(2);
        // The triangles share the diagonal from corner 0 to corner 2. A point with v greater than
        // u, such as (155, 35), lies in the second.
        mesh->getTriangles()[0] = krGeom::MeshTriangle{{0, 1, 2}};
        mesh->getTriangles()[1] = krGeom::MeshTriangle{{0, 2, 3}};
        quad->mesh(mesh.get());
    }
};

}  // namespace

TEST(CurveModelView, HitsCurvesWithinAFewPixels)
{
    View v;
    EXPECT_EQ(v.root->getRootManip(), &v.model->rootManipulator());
    ASSERT_EQ(v.model->world().numItems(), 1);
    // Distances from the curve: 0, 3 and 6 pixels at its middle, then 2 and 10 beyond its left end
    // at x 20. The expected hits put the reach at 3 or more and below 6.
    const struct {
        double x, y;
        bool hit;
    } cases[] = {{70, 50, true}, {70, 53, true}, {70, 56, false}, {18, 50, true}, {10, 50, false}};
    for (const auto& c : cases) {
        krUI::MouseEvent e = v.at(c.x, c.y, 0, 0);
        v.model->test().event(*v.call, e);
        epCommonModel::Intersection* hit = v.model->test().nearestResult();
        EXPECT_EQ(hit != nullptr, c.hit) << c.x << ", " << c.y;
        if (hit && c.hit) {
            EXPECT_EQ(hit->drawable(), static_cast<epCommonModel::IDrawable*>(v.curve.get()));
            EXPECT_EQ(hit->primitive(), epCommonModel::Intersection::eLine);
            // The position lies on the curve and not under the pointer: the event at y 53 still
            // gives 50.
            EXPECT_NEAR(hit->position()[1], 50.0, 1e-6);
        }
    }
    // The engine hands back the event's own canvas point.
    krUI::MouseEvent e = v.at(33, 44, 0, 0);
    v.model->engine().infer(v.call.get(), &e);
    EXPECT_NEAR(v.model->engine().getInferredPosition()[0], 33, 1e-6);
    EXPECT_NEAR(v.model->engine().getInferredPosition()[1], 44, 1e-6);
}

TEST(CurveModelView, APressOnAHandleReachesItsManipulator)
{
    View v;
    HandleOnAQuad h(v);
    Handle* handle = h.handle.get();

    // A quarter of the way across and three quarters up: u is (155 - 150) / 20 = 0.25 and v is (35
    // - 20) / 20 = 0.75.
    krUI::MouseEvent press = v.at(155, 35, 1, 1);
    v.model->test().event(*v.call, press);
    epCommonModel::Intersection* hit = v.model->test().nearestResult();
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->primitive(), epCommonModel::Intersection::eMeshFace);
    krLinear::Point2 uvAt;
    hit->meshUV(uvAt);
    EXPECT_NEAR(uvAt[0], 0.25, 1e-5);
    EXPECT_NEAR(uvAt[1], 0.75, 1e-5);
    EXPECT_TRUE(v.model->rootManipulator().event(*v.call, press));
    EXPECT_EQ(handle->presses, 1);
    EXPECT_TRUE(handle->isReceivingEvents());
}

TEST(CurveModelView, AMovedHandleIsPickedWhereItIsDrawn)
{
    View v;
    HandleOnAQuad h(v);
    // Its item moves it 40 right and 50 up, over the straight curve's end.
    krLinear::AffineMatrix moved(1.0);
    // The mesh keeps its vertices and only the item's transform changes: the quad now spans (190,
    // 70) to (210, 90), and what was at (155, 35) is at (195, 85).
    moved.translate(40, 50, 0);
    h.quad->transform(moved);
    v.model->world().update(*v.call);
    krUI::MouseEvent old = v.at(155, 35, 1, 1);
    EXPECT_FALSE(v.model->route(*v.call, old));
    krUI::MouseEvent release = v.at(155, 35, 1, 0);
    v.model->route(*v.call, release);
    EXPECT_EQ(h.handle->presses, 0);
    krUI::MouseEvent press = v.at(195, 85, 1, 1);
    EXPECT_TRUE(v.model->route(*v.call, press));
    EXPECT_EQ(h.handle->presses, 1);
}

TEST(CurveModelView, TheCurveCameraSeesTheCanvasWhereTheHostViewShowsIt)
{
    const struct {
        int w, h;
        double cx, cy, upp;
    } views[] = {
        {200, 100, 100, 50, 1.0},        // the pane's own pixels
        {801, 599, -37.25, 412.5, 0.8},  // odd sizes: the pivot is rounded
        {640, 480, 1e4, -3e3, 4.0},      // far from the origin, zoomed out
        {300, 200, 12.3, 45.6, 0.02},    // the closest zoom
        {300, 200, 0, 0, 20.0},          // the farthest zoom
    };
    for (const auto& v : views) {
        SCOPED_TRACE(::testing::Message() << v.w << "x" << v.h << " at " << v.cx << ", " << v.cy << " by " << v.upp);
        krHost::ViewCamera host;
        host.setViewport(v.w, v.h);
        host.setView(v.cx, v.cy, v.upp);
        // Stops here if the host view did not take the scale as given, since the pixels below
        // would then belong to another view.
        ASSERT_NEAR(host.unitsPerPixel(), v.upp, 1e-12);
        krGeom::Camera camera;
        krHost::matchCurveCamera(host, camera);
        krLinear::ProjMatrix toView;
        camera.getWorldToViewport(toView);
        for (const double px : {0.0, 17.0, 0.5 * v.w, v.w - 1.0})
            for (const double py : {0.0, 0.5 * v.h, v.h - 3.0}) {
                double x, y;
                host.toCanvas(px, py, x, y);
                // The host view says which canvas point lies under the pixel, and the curve camera
                // must take it back to that pixel. The result is homogeneous, so x and y are
                // divided by the fourth coordinate.
                const krLinear::HPoint h = krLinear::Point(x, y, 0.0) * toView;
                EXPECT_NEAR(h[0] / h[3], px, 1e-6) << px << ", " << py;
                EXPECT_NEAR(h[1] / h[3], py, 1e-6) << px << ", " << py;
                const krLinear::Point back = epCommonModel::getWorldPosition(&camera, krLinear::Point2(px, py));
                // The tolerance is a millionth of a pixel in canvas units: 2e-8 at the closest
                // zoom and 2e-5 at the farthest.
                EXPECT_NEAR(back[0], x, 1e-6 * v.upp);
                EXPECT_NEAR(back[1], y, 1e-6 * v.upp);
            }
    }
}

TEST(CurveModelView, PaneEventsReachAHandleThroughPickingAtAZoomedAndPannedView)
{
    View v;
    HandleOnAQuad h(v);
    Handle* handle = h.handle.get();

    // Zoomed in 4x about a point left of the quad: the quad covers pane
    // pixels 180-260 across and 140-220 up.
    krHost::ViewCamera host;
    host.setViewport(400, 300);
    host.setView(130, 15, 0.25);
    // The call was made from this same camera, so the test goes on without a new one and only
    // updates the world for the new view.
    krHost::matchCurveCamera(host, v.camera);
    v.model->world().update(*v.call);

    // At the canvas's own pixels the press would miss the quad.
    krUI::MouseEvent away = v.at(160, 30, 1, 1);
    EXPECT_FALSE(v.model->route(*v.call, away));
    EXPECT_EQ(handle->presses, 0);
    // On the curve, which no manipulator answers for: the tool gets it.
    double lx, ly;
    // at() takes pane pixels, which are no longer canvas units, so the point goes through the host
    // view first.
    host.toPixels(70, 50, lx, ly);
    krUI::MouseEvent onCurve = v.at(lx, ly, 1, 1);
    EXPECT_FALSE(v.model->route(*v.call, onCurve));
    EXPECT_EQ(handle->presses, 0);
    krUI::MouseEvent release = v.at(lx, ly, 1, 0);
    release.setTime(0);
    v.model->route(*v.call, release);

    double px, py;
    host.toPixels(160, 30, px, py);
    krUI::MouseEvent press = v.at(px, py, 1, 1);
    EXPECT_TRUE(v.model->route(*v.call, press));
    EXPECT_EQ(handle->presses, 1);
    // The drag that follows stays with the handle wherever it goes.
    krUI::MouseEvent drag = v.at(10, 10, 0, 1);
    EXPECT_TRUE(v.model->route(*v.call, drag));
}

TEST(CurveResourceKit, CoversTheDisplayNames)
{
    epSupport::ResourceManager& r = epSupport::ResourceManager::getInstance();
    // Under a root of its own: style tables are read once per process, and
    // other tests may have read the default groups before the kit was there.
    r.loadResources(krString::IString(KR_CURVE_UI_DIR, krString::UTF8Encoding), krString::CString("uikit"));
    const epCommonModel::CurveStyleTable& curves =
        epCommonModel::CurveStyleTable::get(krString::CString("uikit|epCommonModel|NurbsCurveDraw"));
    EXPECT_TRUE(curves.valid);
    EXPECT_EQ(epCommonModel::lineStyleOf(curves.entries[4].style), DrawItem::eDashed);
    EXPECT_EQ(curves.entries[1].color, krUtil::Color8(255, 140, 25, 255));
    const epCommonModel::PointStyleTable& points =
        epCommonModel::PointStyleTable::get(krString::CString("uikit|epCommonModel|Point3dDraw"));
    EXPECT_EQ(points.entries[0].representation, 1);
    EXPECT_FLOAT_EQ(points.entries[1].size, 3.5f);
    EXPECT_NE(r.findColor(krString::CString("uikit|epCommonModel|GroundPlaneDraw"), krString::CString("minor")),
              krUtil::Color8(0, 0, 0, 255));
    krImage::Image* texture = epCommonModel::Resources::getInstance().getImage(
        krString::CString("uikit|epCommonModel|Workspace"), krString::CString("workspace_texture"));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->xSize(), 64);
    // Every handle group finds the state colours.
    for (const char* group : {"DirectionPointManip", "CurveManip", "CheckMarkManip", "XFormManip"}) {
        // A new handle for each group, so valid can't be left over from the group before.
        kr::Reference<Handle> h(new Handle());
        krString::CString path("uikit|epCommonModel|");
        path.append(group);
        h->setStandardColorResources(path);
        EXPECT_TRUE(h->getStandardColors().valid) << group;
        EXPECT_EQ(h->getStandardColors().active, krUtil::Color8(255, 140, 25, 255)) << group;
    }
}
