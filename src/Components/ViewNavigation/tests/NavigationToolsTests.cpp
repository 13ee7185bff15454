// The orbit, pan and zoom tools: what they hand the camera operations for a
// press, drag and release, the click zoom, the rectangle zoom and the
// mouse-wheel zoom, and which application parameters they leave behind.
#include "NavTestSupport.h"

#include "ViewNavigation/NavigationTools.h"
#include "ViewNavigation/RecordingRenderer.h"
#include "ViewNavigation/RewindHistory.h"
#include "ViewNavigation/Shots.h"

#include <vector>

using namespace Orbwell;
using NavTest::VectorNear;

// Records what the tools ask of the camera operations.
class ToolRecordingCamera : public NavHost::TestCamera {
public:
    struct Call {
        int type, x, y;
    };
    bool BeginOperation(OperationType type, int x, int y) override
    {
        begun.push_back({type, x, y});
        return CameraOperations::BeginOperation(type, x, y);
    }
    bool UpdateOperationParams(int x, int y, OperationType type) override
    {
        updated.push_back({type, x, y});
        return CameraOperations::UpdateOperationParams(x, y, type);
    }
    using CameraOperations::UpdateOperationParams;
    bool EndOperation(OperationType type) override
    {
        ended.push_back(type);
        return CameraOperations::EndOperation(type);
    }
    bool BeginShot(const ZoomShotParameters& p) override
    {
        zoomShots.push_back(p);
        return CameraOperations::BeginShot(p);
    }
    bool BeginShot(const ZoomRectShotParameters& p) override
    {
        rectShots.push_back(p);
        return CameraOperations::BeginShot(p);
    }
    using CameraOperations::BeginShot;
    std::vector<Call> begun, updated;
    std::vector<int> ended;
    std::vector<ZoomShotParameters> zoomShots;
    std::vector<ZoomRectShotParameters> rectShots;
};

// Opens the rectangle tool's modes to the tests.
class TestRectZoomTool : public RectZoomTool {
public:
    using RectZoomTool::UpdateRectangle;
};

struct NavToolsFixture : ::testing::Test {
    NavHost::ManualClock clock;
    ToolRecordingCamera host;
    NavHost::RecordingRenderer renderer;
    PivotBall ball;
    NavToolsFixture()
    {
        host.SetHostCamera(NavHost::MakeCamera(Vector3(0, 0, 10), Vector3(0, 0, 0), Vector3(0, 1, 0)));
        Settings().viewportWidth = 800;
        Settings().viewportHeight = 600;
        ball.SetOrbwell(&host);
        ball.SetRenderer(&renderer);
    }
    ApplicationParameters& Settings() { return host.GetApplicationParameters(); }
    void Wire(Tool& tool)
    {
        tool.SetOrbwell(&host);
        tool.SetRenderer(&renderer);
        tool.SetPivotBall(&ball);
    }
    bool Frame(double seconds)
    {
        clock.Advance(seconds);
        return host.PerformOperations();
    }
};

TEST_F(NavToolsFixture, OrbitFollowsTheDragAndPutsTheUpFlagsBack)
{
    OrbitTool orbit;
    Wire(orbit);
    EXPECT_EQ(orbit.GetCursorID(), CursorOrbit);
    Settings().preserveOrbitUpDirection = false;
    Settings().alignOrbitUpDirection = false;
    orbit.SetPreserveSceneUp(true);
    ASSERT_TRUE(orbit.OnMouseDown(400, 100));
    ASSERT_EQ(host.begun.size(), 1u);
    EXPECT_EQ(host.begun[0].type, OperationOrbit);
    EXPECT_EQ(host.begun[0].y, 600 - 100 - 1);
    EXPECT_TRUE(Settings().preserveOrbitUpDirection);
    EXPECT_TRUE(Settings().alignOrbitUpDirection);
    EXPECT_TRUE(ball.IsVisible());
    orbit.OnMouseMove(420, 150);
    ASSERT_EQ(host.updated.size(), 1u);
    EXPECT_EQ(host.updated[0].y, 600 - 150 - 1);
    EXPECT_TRUE(orbit.OnMouseUp(420, 150));
    EXPECT_EQ(host.ended, std::vector<int>{OperationOrbit});
    EXPECT_FALSE(Settings().preserveOrbitUpDirection);
    EXPECT_FALSE(Settings().alignOrbitUpDirection);
    EXPECT_FALSE(ball.IsVisible());

    // Constrained: about the world up axis only, vertical motion ignored.
    orbit.SetConstrained(true);
    host.updated.clear();
    orbit.OnMouseDown(400, 100);
    EXPECT_TRUE(Settings().doCustomOrbit);
    EXPECT_TRUE(VectorNear(Settings().customOrbitUpDirection, host.GetWorldUpDirection(), 0));
    orbit.OnMouseMove(450, 300);
    ASSERT_EQ(host.updated.size(), 1u);
    EXPECT_EQ(host.updated[0].x, 450);
    EXPECT_EQ(host.updated[0].y, 600 - 100 - 1);
    orbit.OnMouseUp(450, 300);
    EXPECT_FALSE(Settings().doCustomOrbit);

    // Without a renderer the press is not consumed.
    OrbitTool bare;
    bare.SetOrbwell(&host);
    EXPECT_FALSE(bare.OnMouseDown(1, 1));
    EXPECT_FALSE(bare.IsOperating());
}

TEST_F(NavToolsFixture, PanPicksThePointUnderThePointerAndRestoresThePivot)
{
    PanTool pan;
    Wire(pan);
    CameraParameters before;
    host.ReadCamera(before);
    before.pivot = Vector3(1, 2, 3);
    host.SetHostCamera(before);
    // Nothing in the scene: the pick lands on the plane through the target.
    ASSERT_TRUE(pan.OnMouseDown(400, 300));
    CameraParameters during;
    host.ReadCamera(during);
    EXPECT_NEAR(during.pivot.z, 0.0, 1e-9);
    EXPECT_NEAR(during.pivot.x, 0.0, 0.05);
    EXPECT_EQ(host.begun.at(0).type, OperationPan);
    // A scene plane is hit instead.
    pan.OnMouseUp(400, 300);
    CameraParameters after;
    host.ReadCamera(after);
    EXPECT_TRUE(VectorNear(after.pivot, Vector3(1, 2, 3), 0));
    renderer.planes.push_back({Vector3(0, 0, 2), Vector3(0, 0, 1)});
    pan.OnMouseDown(400, 300);
    host.ReadCamera(during);
    EXPECT_NEAR(during.pivot.z, 2.0, 1e-9);
    pan.OnMouseUp(400, 300);
}

TEST_F(NavToolsFixture, AClickZoomsTowardsOrAwayFromThePivot)
{
    ZoomTool zoom;
    Wire(zoom);
    zoom.SetMouseDragDeadZone(3);
    ASSERT_TRUE(zoom.OnMouseDown(400, 300));
    zoom.OnMouseMove(402, 301); // still inside the dead zone
    ASSERT_TRUE(zoom.OnMouseUp(402, 301));
    ASSERT_EQ(host.zoomShots.size(), 1u);
    EXPECT_EQ(host.zoomShots[0].direction, 0);
    EXPECT_DOUBLE_EQ(host.zoomShots[0].fraction, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(host.zoomShots[0].duration, 0.5);
    EXPECT_TRUE(zoom.IsAnimating());
    // The shot runs its half second; the next draw after it sees it over.
    for (int i = 0; i < 7; ++i)
        Frame(0.1);
    zoom.OnDraw();
    EXPECT_FALSE(zoom.IsAnimating());
    EXPECT_FALSE(ball.IsVisible());

    zoom.OnKeyDown(KeyShift);
    zoom.OnMouseDown(400, 300);
    zoom.OnMouseUp(400, 300);
    ASSERT_EQ(host.zoomShots.size(), 2u);
    EXPECT_EQ(host.zoomShots[1].direction, 1);
    EXPECT_DOUBLE_EQ(host.zoomShots[1].fraction, 0.5);
    for (int i = 0; i < 7; ++i)
        Frame(0.1);
    zoom.OnDraw();
    zoom.OnKeyUp(KeyShift);

    // Click zoom off: the release only hides the ball and ends the record.
    zoom.SetClickZoomEnabled(false);
    zoom.OnMouseDown(400, 300);
    EXPECT_TRUE(ball.IsVisible());
    zoom.OnMouseUp(400, 300);
    EXPECT_EQ(host.zoomShots.size(), 2u);
    EXPECT_FALSE(zoom.IsAnimating());
    EXPECT_FALSE(ball.IsVisible());
}

TEST_F(NavToolsFixture, ADragZoomsAndLeavesOnlyTheZoomLimitsAsTheyWere)
{
    ZoomTool zoom;
    Wire(zoom);
    zoom.SetConstrainZoom(true);
    Settings().sceneBoundingSphereRadius = 1.0;
    Settings().sceneBoundingCenter = Vector3(0, 0, 0);
    Settings().zoomBackDistance = 7.0;
    Settings().zoomMinLimitMotion = true;
    ASSERT_TRUE(zoom.OnMouseDown(400, 300));
    // Perspective fit distance from the field of view, minus the centre's depth.
    CameraParameters camera;
    host.ReadCamera(camera);
    const double rad = Math::DEG_TO_RAD;
    const double fit = std::max(4.0 / (std::tan(camera.fovLeft * rad) + std::tan(camera.fovRight * rad)),
                                4.0 / (std::tan(camera.fovTop * rad) + std::tan(camera.fovBottom * rad)));
    EXPECT_NEAR(Settings().zoomBackDistance, std::max(fit - 10.0, 0.0), 1e-9);
    EXPECT_FALSE(Settings().zoomMinLimitMotion);
    zoom.OnMouseMove(400, 250);
    ASSERT_EQ(host.updated.size(), 1u);
    EXPECT_EQ(host.updated[0].type, OperationZoom);
    EXPECT_EQ(host.updated[0].y, 600 - 250 - 1);
    // A viewport resize during the zoom stays after it.
    Settings().viewportWidth = 1024;
    zoom.OnMouseUp(400, 250);
    EXPECT_EQ(Settings().viewportWidth, 1024);
    EXPECT_EQ(Settings().zoomBackDistance, 7.0);
    EXPECT_TRUE(Settings().zoomMinLimitMotion);
    EXPECT_TRUE(host.zoomShots.empty()); // a drag plays no click shot

    // Orthographic: eight scene radii; a centre beyond it gives 0.
    zoom.SetClickZoomEnabled(false);
    camera.projection = Orthographic;
    host.SetHostCamera(camera);
    Settings().sceneBoundingCenter = Vector3(0, 0, -100);
    zoom.OnMouseDown(400, 300);
    EXPECT_EQ(Settings().zoomBackDistance, 0.0);
    zoom.OnMouseUp(400, 300);
    Settings().sceneBoundingCenter = Vector3(0, 0, 5);
    zoom.OnMouseDown(400, 300);
    EXPECT_NEAR(Settings().zoomBackDistance, 8.0 - 5.0, 1e-12);
    zoom.OnMouseUp(400, 300);
}

TEST_F(NavToolsFixture, CentreModeRectangleTakesTheViewportShape)
{
    TestRectZoomTool rect;
    Wire(rect);
    EXPECT_EQ(rect.GetRectangleMode(), RectZoomTool::CornerMode);
    ASSERT_TRUE(rect.OnMouseDown(400, 300));
    EXPECT_TRUE(rect.OnKeyDown(KeyCtrl));
    EXPECT_EQ(rect.GetRectangleMode(), RectZoomTool::CentreMode);
    struct {
        int x, y;
        float halfW, halfH;
    } cases[] = {
        {500, 310, 100, 75}, // the wider extent wins
        {410, 400, 133.333f, 100},
        {801, 300, 400, 300}, // past the viewport: the whole viewport
    };
    for (const auto& c : cases) {
        rect.OnMouseMove(c.x, c.y);
        const float* w = rect.GetWhiteRectangle();
        EXPECT_NEAR((w[3] - w[0]) / 2, c.halfW, 1e-3) << c.x << "," << c.y;
        EXPECT_NEAR((w[1] - w[7]) / 2, c.halfH, 1e-3) << c.x << "," << c.y;
        // The black outline lies one pixel further out.
        const float* b = rect.GetBlackRectangle();
        EXPECT_EQ(b[0], w[0] - 1);
        EXPECT_EQ(b[1], w[1] + 1);
        EXPECT_EQ(b[9], w[9] - 1);
        EXPECT_EQ(b[10], w[10] - 1);
    }
    EXPECT_TRUE(rect.OnKeyUp(KeyCtrl));
    EXPECT_EQ(rect.GetRectangleMode(), RectZoomTool::CornerMode);
    // Every key is consumed; KeyCancel abandons the rectangle without a shot.
    EXPECT_TRUE(rect.OnKeyDown(KeyUp));
    EXPECT_TRUE(rect.OnKeyDown(KeyCancel));
    EXPECT_FALSE(rect.IsOperating());
    rect.OnMouseUp(600, 400);
    EXPECT_TRUE(host.rectShots.empty());
}

TEST_F(NavToolsFixture, ACornerRectangleZoomsOntoItsCentre)
{
    RectZoomTool rect;
    Wire(rect);
    rect.OnMouseDown(300, 200);
    rect.OnMouseMove(-50, 700); // clamped into the viewport in corner mode
    const float* w = rect.GetWhiteRectangle();
    EXPECT_EQ(w[0], 0.0f);
    EXPECT_EQ(w[1], 600.0f);
    rect.OnMouseMove(500, 300);
    ASSERT_TRUE(rect.OnMouseUp(500, 300));
    ASSERT_EQ(host.rectShots.size(), 1u);
    const ZoomRectShotParameters& shot = host.rectShots[0];
    EXPECT_DOUBLE_EQ(shot.duration, 0.75);
    // A 200 x 100 rectangle in 800 x 600: wider than the viewport's shape,
    // so its width fills the view (k = 4); the centre (400, 250) is picked on
    // the target plane, ten units ahead.
    EXPECT_NEAR(shot.forwardOffset, 10.0 * (1.0 - 1.0 / 4.0), 1e-9);
    CameraParameters camera;
    host.ReadCamera(camera);
    Vector3 origin, direction;
    GetScreenRay(400, 250, 800, 600, camera, origin, direction);
    const Vector3 d = origin + direction - camera.position;
    EXPECT_NEAR(shot.rightOffset, d.x, 1e-9);
    EXPECT_NEAR(shot.upOffset, d.y, 1e-9);
    EXPECT_NE(shot.upOffset, 0.0);
    EXPECT_TRUE(rect.IsAnimating());
    EXPECT_FALSE(rect.IsOperating());
    // An empty rectangle or a click makes no shot.
    RectZoomTool click;
    Wire(click);
    click.OnMouseDown(100, 100);
    EXPECT_FALSE(click.OnMouseUp(100, 100));
    EXPECT_EQ(host.rectShots.size(), 1u);
}

TEST_F(NavToolsFixture, WheelStepsMoveAVirtualDragPointAndTheZoomEndsWhenIdle)
{
    MouseWheelZoomTool wheel;
    Wire(wheel);
    EXPECT_FALSE(wheel.GetClickZoomEnabled());
    struct {
        int delta;
        int offset; // pixels from the first wheel position
    } steps[] = {{120, 4}, {120, 8}, {-240, 0}};
    for (const auto& s : steps) {
        ASSERT_TRUE(wheel.OnMouseWheel(400, 300, s.delta));
        ASSERT_FALSE(host.updated.empty());
        EXPECT_EQ(host.updated.back().y, 600 - (300 + s.offset) - 1) << s.delta;
        clock.Advance(0.2);
        wheel.OnDraw();
        EXPECT_TRUE(wheel.IsOperating());
    }
    EXPECT_TRUE(wheel.OnMouseDown(10, 10)); // buttons are swallowed while zooming
    wheel.OnMouseUp(10, 10);
    clock.Advance(0.2);
    wheel.OnDraw();
    EXPECT_TRUE(wheel.IsOperating()); // 0.4 s since the last step
    clock.Advance(0.2);
    wheel.OnDraw();
    EXPECT_FALSE(wheel.IsOperating());
    EXPECT_EQ(host.ended, std::vector<int>{OperationZoom});
    EXPECT_TRUE(host.zoomShots.empty());
    EXPECT_FALSE(ball.IsVisible());

    host.updated.clear();
    wheel.OnMouseWheel(400, 300, 29);
    EXPECT_EQ(host.updated.back().y, 600 - 300 - 1);
}
