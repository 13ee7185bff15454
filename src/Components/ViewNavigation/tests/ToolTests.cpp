// The tool base's input bookkeeping and heads-up drawing, and the pivot
// ball's size, fading, label and delayed hide.
#include "NavTestSupport.h"

#include "ViewNavigation/RecordingRenderer.h"
#include "ViewNavigation/OrientrixParameters.h"
#include "ViewNavigation/Tool.h"

#include <type_traits>

using namespace Orbwell;

static_assert(!std::is_copy_constructible_v<PivotBall>);

struct ProbeTool : Tool {
    using Tool::SetAnimating;
    using Tool::SetCursorID;
    using Tool::SetDrawOnlyWhileOperating;
    using Tool::SetOperating;
};

struct ToolFixture : NavTest::HostFixture {
    NavHost::RecordingRenderer renderer;
    ProbeTool tool;
    ToolFixture()
    {
        tool.SetOrbwell(&host);
        tool.SetRenderer(&renderer);
    }
};

TEST_F(ToolFixture, DragNeedsToLeaveTheDeadZoneAndStaysAfterRelease)
{
    tool.SetMouseDragDeadZone(3);
    EXPECT_FALSE(tool.OnMouseDown(100, 100));
    tool.OnMouseMove(103, 100);
    EXPECT_FALSE(tool.WasMouseDragged());
    tool.OnMouseMove(104, 100);
    EXPECT_TRUE(tool.IsMouseDragging());
    tool.OnMouseUp(104, 100);
    EXPECT_TRUE(tool.WasMouseDragged());
    EXPECT_FALSE(tool.IsMouseDragging());
    // A running shot swallows input while the bookkeeping goes on.
    tool.SetAnimating(true);
    EXPECT_TRUE(tool.OnMouseDown(5, 6));
    EXPECT_EQ(tool.GetMouseDownX(), 5);
    EXPECT_TRUE(tool.OnMouseWheel(7, 8, 120));
    EXPECT_EQ(tool.GetMouseY(), 8);
    EXPECT_FALSE(tool.OnKeyDown(KeyShift));
    EXPECT_TRUE(tool.IsShiftKeyDown());
    tool.OnKeyDown(KeyUp);
    EXPECT_FALSE(tool.IsCtrlKeyDown());
    tool.OnKeyUp(KeyShift);
    EXPECT_FALSE(tool.IsShiftKeyDown());
}

TEST_F(ToolFixture, HudWrapsIntoTheViewportAndCursorsAreSentEachFrame)
{
    Settings().viewportWidth = 800;
    Settings().viewportHeight = 600;
    DynamicIcon2D hud(1);
    tool.SetMouseHUD(&hud);
    tool.OnMouseMove(-10, 700);
    tool.OnDraw(); // draw only while operating: nothing at all
    EXPECT_TRUE(renderer.log.empty());
    tool.SetOperating(true);
    tool.OnDraw();
    EXPECT_EQ(hud.GetPosition(), Vector2(790, 100 - 64));
    EXPECT_EQ(renderer.CountOf("picture 1"), 1);
    EXPECT_EQ(renderer.CountOf("cursor 28"), 0); // 28 is never sent

    tool.SetCursorID(CursorPan);
    tool.SetMouseHUD(nullptr);
    tool.OnDraw();
    tool.OnDraw();
    EXPECT_EQ(renderer.CountOf("cursor 3"), 2);

    // An empty viewport keeps the last real size instead of dividing by 0.
    tool.SetMouseHUD(&hud);
    Settings().viewportWidth = 0;
    Settings().viewportHeight = 0;
    tool.OnMouseMove(-20, 5);
    tool.OnDraw();
    EXPECT_EQ(hud.GetPosition(), Vector2(780, 5 - 64));
}

struct PivotFixture : NavTest::HostFixture {
    NavHost::RecordingRenderer renderer;
    ManualTimerService timers;
    PivotBall ball;
    PivotFixture()
    {
        SetTimerService(&timers);
        ball.SetOrbwell(&host);
        ball.SetRenderer(&renderer);
        host.PerformOperations(); // the core reads the host camera
    }
    ~PivotFixture() override
    {
        ball.Destroy();
        SetTimerService(nullptr);
    }
};

TEST_F(PivotFixture, HideNowLaterOrCancelled)
{
    EXPECT_FALSE(ball.Hide(0));
    ball.SetVisible(true);
    EXPECT_TRUE(ball.Hide(0));
    EXPECT_FALSE(ball.IsVisible());
    ball.SetVisible(true);
    EXPECT_TRUE(ball.Hide(2.0));
    clock.Advance(1.9);
    timers.Pump();
    EXPECT_TRUE(ball.IsVisible());
    const int redraws = host.redraws;
    clock.Advance(0.2);
    timers.Pump();
    EXPECT_FALSE(ball.IsVisible());
    EXPECT_EQ(host.redraws, redraws + 1);

    ball.SetVisible(true);
    ball.Hide(2.0);
    ball.SetVisible(true); // cancels the pending hide
    clock.Advance(3.0);
    timers.Pump();
    EXPECT_TRUE(ball.IsVisible());
}

TEST_F(PivotFixture, SizeFollowsTheViewAndFadesWhenClose)
{
    const CameraParameters camera = host.GetCameraParameters();
    ball.SetPosition(Vector3(0, 0, 0));
    ball.UpdateSize(camera);
    EXPECT_NEAR(ball.GetSize(), 0.025 * 2 * 10, 1e-12); // 2.5 % of 20 at depth 10
    ball.SetVisible(true);
    ball.Draw();
    EXPECT_EQ(ball.GetOpacity(), 1.0);
    EXPECT_EQ(renderer.CountOf("icon3d"), 3); // halo twice, then the ball
    // Eight times closer than when sized: faded out part way.
    CameraParameters close = camera;
    close.position = Vector3(0, 0, 1.25);
    host.SetHostCamera(close);
    host.PerformOperations();
    ball.Draw();
    const double r = 0.025 * 2 * 1.25 / 0.5;
    EXPECT_NEAR(ball.GetOpacity(), (std::sin((r / 0.25 - 0.5) * Math::PI) + 1) / 2, 1e-6);
    ball.SetPosition(close.position); // at the eye: size 0, transparent
    ball.UpdateSize(close);
    EXPECT_EQ(ball.GetSize(), 0.0);
}

TEST_F(PivotFixture, LabelIsCountedByTheRendererAndPlacedAboveTheBall)
{
    EXPECT_TRUE(ball.Create());
    EXPECT_EQ(renderer.CountOf("make pivot label"), 1);
    ball.SetLabel(StringID(41)); // the current label: untouched
    EXPECT_EQ(renderer.CountOf("string 41"), 1);
    ball.SetVisible(true);
    ball.UpdateSize(host.GetCameraParameters());
    ball.Draw();
    const Vector2 at = ball.GetLabelIcon()->GetPosition();
    EXPECT_NEAR(at.x, 512, 1e-9); // the ball sits in the middle of 1024 x 768
    EXPECT_GT(at.y, 384);
    // A ball behind the eye hides its label outside the view.
    CameraParameters turned = host.GetCameraParameters();
    turned.target = Vector3(0, 0, 20);
    turned.pivot = Vector3(0, 0, 0);
    host.SetHostCamera(turned);
    host.PerformOperations();
    ball.Draw();
    EXPECT_EQ(ball.GetLabelIcon()->GetPosition(), Vector2(-32, -32));
    ball.SetLabel(StringID(40));
    EXPECT_EQ(renderer.CountOf("make pivot label"), 2);
    EXPECT_EQ(renderer.livePictures, 2); // 41 waits for the next apply
    EXPECT_TRUE(ball.Destroy());
    EXPECT_EQ(renderer.livePictures, 0);
}

TEST(NavOrientrixParameters, CopiesCarryEveryField)
{
    OrientrixParameters p;
    // The whole cube is 0.19 model units wide with the defaults.
    EXPECT_FLOAT_EQ(2 * (p.innerHalfSize + p.edgeWidth), 0.19f);
    p.showCompass = true;
    p.hoverColor[2] = 0.5f;
    const OrientrixParameters copy = p;
    EXPECT_TRUE(copy.showCompass);
    EXPECT_EQ(copy.hoverColor[2], 0.5f);
}
