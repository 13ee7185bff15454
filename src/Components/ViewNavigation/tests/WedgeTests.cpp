// The wheel's wedges and the tools behind them, driven the way the wheel
// drives them: walk, look, look-at, centre, pivot pick, forward, height,
// roll and rewind, and the storyboard's walk recorder.
#include "NavTestSupport.h"

#include "ViewNavigation/Helmdial.h"
#include "ViewNavigation/RecordingRenderer.h"
#include "ViewNavigation/RewindHistory.h"
#include "ViewNavigation/Storyboard.h"
#include "ViewNavigation/Tool.h"
#include "ViewNavigation/Wedges.h"

#include <string>
#include <vector>

using namespace Orbwell;

namespace {

// A host camera that also lists the operations and shots it is asked for.
class OperationLogCamera : public NavHost::TestCamera {
public:
    using NavHost::TestCamera::BeginShot;
    using NavHost::TestCamera::UpdateOperationParams;

    // Entries keep the order of the calls, written as "begin type x,y", "update type x,y" and "end
    // type". The coordinates are those the tool passed in, which for pointer positions means y is
    // already flipped: a press at y 300 in a 600 high view is logged as 600 - 1 - 300 = 299.
    std::vector<std::string> ops;
    std::vector<LookAtShotParameters> lookAtShots;
    std::vector<ZoomShotParameters> zoomShots;
    std::vector<CenterShotParameters> centerShots;
    int transitionShots = 0;

    // The entry is written before the call is passed on, so a begin that the base class refuses is
    // in the log as well.
    bool BeginOperation(OperationType type, int x, int y) override
    {
        ops.push_back("begin " + std::to_string(int(type)) + " " + std::to_string(x) + "," + std::to_string(y));
        return NavHost::TestCamera::BeginOperation(type, x, y);
    }
    bool EndOperation(OperationType type) override
    {
        // The check has to come before the forwarded call, which is what ends the operation.
        // Ending something that is not running leaves no entry, so an "end" in the log means the
        // operation really was active.
        if (IsOperationActive(type))
            ops.push_back("end " + std::to_string(int(type)));
        return NavHost::TestCamera::EndOperation(type);
    }
    bool UpdateOperationParams(int x, int y, OperationType type) override
    {
        ops.push_back("update " + std::to_string(int(type)) + " " + std::to_string(x) + "," + std::to_string(y));
        return NavHost::TestCamera::UpdateOperationParams(x, y, type);
    }
    bool BeginShot(const LookAtShotParameters& p) override
    {
        lookAtShots.push_back(p);
        return NavHost::TestCamera::BeginShot(p);
    }
    bool BeginShot(const ZoomShotParameters& p) override
    {
        zoomShots.push_back(p);
        return NavHost::TestCamera::BeginShot(p);
    }
    bool BeginShot(const CenterShotParameters& p) override
    {
        centerShots.push_back(p);
        return NavHost::TestCamera::BeginShot(p);
    }
    bool BeginShot(const TransitionShotParameters& p) override
    {
        ++transitionShots;
        return NavHost::TestCamera::BeginShot(p);
    }
    // Looks for an exact match anywhere in the log. An entry from an earlier step of the same test
    // also counts, so clear ops first when the moment matters.
    bool Has(const std::string& entry) const
    {
        for (const std::string& o : ops)
            if (o == entry)
                return true;
        return false;
    }
    // Returns the newest entry that starts with the prefix. The reference points into ops, so it
    // must be used before the next operation is logged. The prefix is compared as plain text:
    // "update 1" would also match an entry for type 10.
    const std::string& Last(const std::string& prefix) const
    {
        // Static because the function returns a reference: with no match the caller gets an empty
        // string that outlives the call, and the comparison in the test fails with a readable
        // message.
        static const std::string none;
        for (auto it = ops.rbegin(); it != ops.rend(); ++it)
            if (it->compare(0, prefix.size(), prefix) == 0)
                return *it;
        return none;
    }
};

// Every byte is 255, so each of the 16 x 16 pixels is opaque white and a lookup gives the same
// answer wherever it lands.
NavHost::RecordingRenderer::PaintedMap WedgeSolidMap()
{
    NavHost::RecordingRenderer::PaintedMap map;
    map.width = map.height = 16;
    map.rgba.assign(16 * 16 * 4, 255);
    return map;
}

// Members are destroyed in reverse order, so the wheel goes first, while the host, renderer and
// timer service it was given still exist. Keep the wheel declared last.
struct WedgeFixture : ::testing::Test {
    NavHost::ManualClock clock;
    ManualTimerService timers;
    OperationLogCamera host;
    NavHost::RecordingRenderer renderer;
    Helmdial wheel;

    WedgeFixture()
    {
        // Installed before any test calls Create, so timers run on the manual service and fire
        // when the test pumps them instead of in real time.
        SetTimerService(&timers);
        // The eye is 10 units from the origin, looking down the z axis. The distances expected in
        // the look-at and forward tests follow from this 10.
        host.SetHostCamera(NavHost::MakeCamera(Vector3(0, 0, 10), Vector3(0, 0, 0), Vector3(0, 1, 0)));
        for (int map : {17, 26, 35, 70, 47, 53, 59})
            renderer.pixelMaps[map] = WedgeSolidMap();
        Resize(800, 600);
        wheel.SetOrbwell(&host);
        wheel.SetRenderer(&renderer);
        wheel.GetParameters().disableWelcome = true;
    }
    // The wheel is torn down while the timer service is still installed; the global pointer is
    // cleared afterwards because the service is a member of this fixture and is about to go.
    ~WedgeFixture() override
    {
        wheel.Destroy();
        SetTimerService(nullptr);
    }
    // The size is kept in two places, the host's parameters and the wheel, and the two must agree.
    // Tests that need another size call this before wheel.Create.
    void Resize(int w, int h)
    {
        host.GetApplicationParameters().viewportWidth = w;
        host.GetApplicationParameters().viewportHeight = h;
        wheel.SetViewportSize(w, h);
    }
    // Gives null when the row holds a listener of another type, hence the ASSERT_NE after most
    // calls. The menu and region are dereferenced unchecked, so the wheel must have been created
    // and the row must exist.
    template <class L> L* Wedge(int type, unsigned row)
    {
        return dynamic_cast<L*>(wheel.GetTrackMenu(type)->GetRegion(row)->listener);
    }
    void Frame(double seconds)
    {
        // Time moves first so that the operations see the elapsed seconds when they are performed.
        clock.Advance(seconds);
        host.PerformOperations();
    }
    // Runs frames until a shot of at most a second is over.
    void FinishShot()
    {
        // Four frames of 0.4 s make 1.6 s, which leaves room beyond the one second and still lets
        // the shot play through intermediate frames.
        for (int i = 0; i < 4; ++i)
            Frame(0.4);
    }
    // The floor z = 0 under the default camera.
    void Floor() { renderer.planes.push_back({Vector3(0, 0, 0), Vector3(0, 0, 1)}); }
};

} // namespace

// ---------------------------------------------------------------------------
// Walk

TEST_F(WedgeFixture, AWalkStartsAtItsStartPositionAndEndsOnRelease)
{
    Resize(1000, 500);
    ASSERT_TRUE(wheel.Create());
    auto* walk = Wedge<WalkRegionListener>(Helmdial::FullNavigationWheel, 10);
    ASSERT_NE(walk, nullptr);
    // The press point is deliberately far from where the walk begins, to show that it is not used.
    walk->OnLeftMouseDown(20, 30);
    // The pointer is warped to the middle of the width and a fifth of the way down: 1000 / 2 = 500
    // and 500 / 5 = 100. The operation starts at the same point with y flipped, 500 - 1 - 100 =
    // 399.
    EXPECT_EQ(renderer.CountOf("warp 500,100"), 1);
    EXPECT_TRUE(host.Has("begin 3 500,399"));
    EXPECT_FALSE(wheel.GetTrackMenu(2)->GetVisible());
    walk->OnMouseMove(700, 100);
    EXPECT_EQ(host.Last("update 3"), "update 3 700,399");
    walk->OnLeftMouseUp(700, 100);
    EXPECT_TRUE(host.Has("end 3"));
    EXPECT_FALSE(host.IsOperationActive(OperationFly));
}

// Covers the ways the temporary speed-up can end: key released, mouse released, and a key release
// whose press came before the walk. Each must leave the factor where it was, or repeated walks
// would drift faster or slower.
TEST_F(WedgeFixture, FastWalkRaisesTheSpeedOnceAndPutsItBack)
{
    ASSERT_TRUE(wheel.Create());
    auto* walk = Wedge<WalkRegionListener>(Helmdial::FullNavigationWheel, 10);
    // A reference to the live parameter, so each check below reads the current value and not a
    // copy.
    double& speed = wheel.GetParameters().speedFactor;
    walk->OnLeftMouseDown(400, 300);
    walk->OnKeyDown(KeyFastWalk);
    EXPECT_NEAR(speed, 1.3, 1e-9);
    walk->OnKeyUp(KeyFastWalk);
    EXPECT_NEAR(speed, 1.0, 1e-9);
    // The fly multiplier eases back to 1 over half a second.
    ApplicationParameters& params = host.GetApplicationParameters();
    // The factor itself drops back at once on the key release, but the multiplier the camera moves
    // by still holds 1.3 at that instant; this avoids a jerk in the motion.
    EXPECT_NEAR(params.GetFlyMoveMultiplier(), 1.3, 1e-9);
    clock.Advance(0.5);
    EXPECT_NEAR(params.GetFlyMoveMultiplier(), 1.0, 1e-9);
    // Released with the mouse button: the saved speed comes back too.
    walk->OnKeyDown(KeyFastWalk);
    // No key release follows this press, so the mouse release alone has to undo the raise.
    walk->OnLeftMouseUp(400, 300);
    EXPECT_NEAR(speed, 1.0, 1e-9);
    // Pressed before the walk, released during it: no change.
    walk->OnKeyDown(KeyFastWalk);
    walk->OnLeftMouseDown(400, 300);
    // If this release undid a raise that the walk never made, the speed would end below 1.0.
    walk->OnKeyUp(KeyFastWalk);
    EXPECT_NEAR(speed, 1.0, 1e-9);
    // Unlike the fast walk key, these two act on release and their change lasts: 1.0 goes to 1.3
    // and stays there until the slower key takes it back to 1.0.
    walk->OnKeyUp(KeyWalkFaster);
    EXPECT_NEAR(speed, 1.3, 1e-9);
    walk->OnKeyUp(KeyWalkSlower);
    EXPECT_NEAR(speed, 1.0, 1e-9);
    walk->OnLeftMouseUp(400, 300);
}

// Drives the tool without the wheel. Each case walks 12 frames of one second. With an interval of
// 5 that is two full intervals and a remainder, 3 records; with 0.5 the whole walk stays a single
// record although every frame is longer than the interval.
TEST_F(WedgeFixture, LongWalksAreSplitIntoRewindRecordsByInterval)
{
    NavHost::RecordingRenderer own;
    Floor();
    struct Case {
        double interval;
        int records;
    };
    for (const Case c : {Case{5.0, 3}, Case{0.5, 1}}) {
        // A fresh history for each case keeps the counts independent. It is declared before the
        // tool that points to it, so the tool is destroyed first.
        RewindHistory history;
        history.SetOrbwell(&host);
        history.SetRenderer(&renderer);
        WalkTool tool;
        tool.SetOrbwell(&host);
        tool.SetRenderer(&renderer);
        tool.SetRewindHistory(&history);
        tool.SetRewindHistoryInterval(c.interval);
        ASSERT_TRUE(tool.OnMouseDown(400, 300));
        tool.OnMouseMove(400, 20); // far ahead of the dead zone: the camera moves every frame
        for (int frame = 0; frame < 12; ++frame) {
            Frame(1.0);
            tool.OnDraw();
        }
        tool.OnMouseUp(400, 20);
        // The view the walk started from is the history's first element.
        EXPECT_EQ(history.GetElementCount(), c.records + 1) << "interval " << c.interval;
        history.ClearHistory();
    }
}

// Checks the tool on its own: the mark drawn during a walk, which keys it claims, and that a tool
// without a host refuses to start.
TEST_F(WedgeFixture, TheWalkToolDrawsItsDeadZoneAndTheWarningWithoutPerspective)
{
    WalkTool tool;
    DynamicIcon2D warning(7);
    tool.SetWarningHUD(&warning);
    tool.SetOrbwell(&host);
    tool.SetRenderer(&renderer);
    ASSERT_TRUE(tool.OnMouseDown(400, 300));
    EXPECT_TRUE(tool.IsWalking());
    // A warning HUD was handed over, yet none is put up, as the fixture's camera gives no cause
    // for the warning.
    EXPECT_EQ(tool.GetViewportHUD(), nullptr);
    // Cleared so that front() is the first thing placed by the draw that follows.
    renderer.placed.clear();
    tool.OnDraw();
    ASSERT_FALSE(renderer.placed.empty());
    EXPECT_EQ(renderer.placed.front().texture, 94);
    // The mark sits at the start position, not at the press: half of 800 and a fifth of 600. Its
    // side is the diameter of the dead zone, so it tracks the host's radius setting.
    EXPECT_EQ(renderer.placed.front().position, Vector2(400, 120));
    const double side = 2.0 * host.GetApplicationParameters().flyDeadZoneRadius;
    EXPECT_EQ(renderer.placed.front().width, side);
    // Up and down go to the running operations.
    EXPECT_TRUE(tool.OnKeyDown(KeyUp));
    // False tells the caller the key was not used; walking has no use for sideways keys.
    EXPECT_FALSE(tool.OnKeyDown(KeyLeft));
    tool.OnMouseUp(400, 300);
    // Without camera operations nothing starts.
    WalkTool idle;
    EXPECT_FALSE(idle.OnMouseDown(1, 1));
}

// ---------------------------------------------------------------------------
// Look and look-move

TEST_F(WedgeFixture, SlideKeysCancelInPairs)
{
    ASSERT_TRUE(wheel.Create());
    auto* look = Wedge<LookMoveRegionListener>(Helmdial::FullNavigationWheel, 9);
    ASSERT_NE(look, nullptr);
    look->OnLeftMouseDown(400, 300);
    EXPECT_EQ(look->GetMode(), 0);
    EXPECT_TRUE(host.Has("begin 2 400,299"));
    // The slide begins together with the look and takes an offset, not a pointer position. It
    // therefore starts at 0,0 with no y flip.
    EXPECT_TRUE(host.Has("begin 8 0,0"));
    // The rows build on each other: each key event applies to the set of keys left down by the
    // rows before, so they cannot be reordered.
    struct Step {
        KeyID key;
        bool down;
        const char* expected;
    };
    // Each held key adds 1000 on its axis. Right gives 1000, left on top gives 0, letting go of
    // right leaves left alone at -1000, and letting go of left returns to 0. The vertical pair
    // works the same way.
    const Step steps[] = {
        {KeyRight, true, "update 8 1000,0"}, {KeyLeft, true, "update 8 0,0"},   {KeyRight, false, "update 8 -1000,0"},
        {KeyLeft, false, "update 8 0,0"},    {KeyUp, true, "update 8 0,1000"},  {KeyDown, true, "update 8 0,0"},
    };
    for (const Step& s : steps) {
        if (s.down)
            look->OnKeyDown(s.key);
        else
            look->OnKeyUp(s.key);
        EXPECT_EQ(host.Last("update 8"), s.expected);
    }
    // The speed factor is read again at each key.
    wheel.GetParameters().speedFactor = 1.3;
    look->OnKeyUp(KeyDown);
    // Up is still held from the table, so releasing down leaves 1000 times the new factor, 1000 x
    // 1.3 = 1300.
    EXPECT_EQ(host.Last("update 8"), "update 8 0,1300");
    // Up has not been released at this point; ending the drag must end the slide all the same.
    look->OnLeftMouseUp(400, 300);
    EXPECT_TRUE(host.Has("end 8"));
    EXPECT_TRUE(host.Has("end 2"));
    // Keys while idle are not the tool's.
    EXPECT_FALSE(look->GetLookMoveTool()->OnKeyDown(KeyRight));
}

// The tool overrides two host parameters while the button is down. They belong to the host, so the
// release has to hand back the earlier values.
TEST_F(WedgeFixture, TheLookToolSetsAndRestoresItsParameters)
{
    ApplicationParameters& params = host.GetApplicationParameters();
    // Both start out false, the opposite of what the tool sets, so that the change and the
    // restoration are each visible.
    params.lookInvertVerticalAxis = false;
    params.alignOrbitUpDirection = false;
    LookTool tool;
    tool.SetOrbwell(&host);
    tool.SetRenderer(&renderer);
    tool.SetInvertVerticalAxis(true);
    ASSERT_TRUE(tool.OnMouseDown(10, 20));
    EXPECT_TRUE(params.lookInvertVerticalAxis);
    EXPECT_TRUE(params.alignOrbitUpDirection);
    EXPECT_TRUE(tool.OnMouseMove(30, 20));
    EXPECT_EQ(host.Last("update 2"), "update 2 30,579");
    EXPECT_TRUE(tool.OnMouseUp(30, 20));
    EXPECT_FALSE(params.lookInvertVerticalAxis);
    EXPECT_FALSE(params.alignOrbitUpDirection);
}

// ---------------------------------------------------------------------------
// Look at

TEST_F(WedgeFixture, LookAtDistanceFollowsObstaclesAndTheSceneRadius)
{
    // The picked point and normal are fixed by hand here, while the planes below answer the
    // obstacle ray. This lets the two be varied separately.
    renderer.mouseoverSupported = true;
    renderer.mouseoverHit = true;
    renderer.mouseoverPoint = Vector3(0, 0, 0);
    renderer.mouseoverNormal = Vector3(0, 0, 1);
    struct Case {
        bool obstacle;
        double radius;
        double distance;
    };
    // The distance is the smallest of the limits in play. An obstacle 2 units in front of the face
    // gives nine tenths of the gap, 1.8, whatever the radius. Without one it is the scene radius,
    // 5, or with a radius of 100 the camera's own distance, 10.
    for (const Case c : {Case{true, 100.0, 1.8}, Case{true, 5.0, 1.8}, Case{false, 5.0, 5.0}, Case{false, 100.0, 10.0}}) {
        renderer.planes.clear();
        Floor(); // the face itself: the ray must not find it
        if (c.obstacle)
            renderer.planes.push_back({Vector3(0, 0, 2), Vector3(0, 0, -1)});
        host.GetApplicationParameters().globalBoundingSphereRadius = c.radius;
        host.GetApplicationParameters().useLookAtObstructionDetection = true;
        LookAtTool tool; // no pivot ball: the look still happens
        tool.SetOrbwell(&host);
        tool.SetRenderer(&renderer);
        // The return value is false even though the pick has begun, so a caller must ask
        // IsOperating to know the state.
        EXPECT_FALSE(tool.OnMouseDown(400, 300));
        EXPECT_TRUE(tool.IsOperating());
        EXPECT_FALSE(tool.OnMouseUp(400, 300));
        ASSERT_FALSE(host.lookAtShots.empty());
        EXPECT_NEAR(host.lookAtShots.back().distance, c.distance, 1e-6);
        EXPECT_EQ(host.lookAtShots.back().duration, 0.75);
        EXPECT_TRUE(tool.IsAnimating());
        host.EndShot();
        // The tool notices the end of the shot when it draws. Without this call it would still
        // report that it is animating.
        tool.OnDraw();
        EXPECT_FALSE(tool.IsAnimating());
    }
}

// Covers the direction a back face is viewed from, the source of the obstruction setting, the
// ball's visibility, and the cases in which no shot may start.
TEST_F(WedgeFixture, LookAtTurnsBackFacesAndFollowsTheObstructionSetting)
{
    renderer.mouseoverSupported = true;
    renderer.mouseoverHit = true;
    renderer.mouseoverPoint = Vector3(0, 0, 0);
    // The camera is on the +z side, so this normal points away from it and the picked face is a
    // back face.
    renderer.mouseoverNormal = Vector3(0, 0, -1);
    host.GetApplicationParameters().useLookAtObstructionDetection = false;
    host.GetApplicationParameters().globalBoundingSphereRadius = 100.0;
    // One ball serves both tools of the loop and outlives them, so each pass must leave it hidden
    // for the next.
    PivotBall ball;
    for (bool backfaces : {true, false}) {
        LookAtTool tool;
        tool.SetOrbwell(&host);
        tool.SetRenderer(&renderer);
        tool.SetPivotBall(&ball);
        // Switched on at the tool while the application parameter is off. The press reads the
        // parameter again, so the tool's own value does not survive it.
        tool.EnableObstructionDetection();
        if (!backfaces)
            tool.DisableBackfaceViewing();
        tool.OnMouseDown(400, 300);
        EXPECT_FALSE(tool.GetObstructionDetection());
        tool.OnMouseUp(400, 300);
        // With back faces allowed the normal is flipped to +z and the camera stays on its side.
        // With them disabled the normal is used as it is, -z.
        EXPECT_EQ(host.lookAtShots.back().normal, Vector3(0, 0, backfaces ? 1 : -1));
        EXPECT_TRUE(ball.IsVisible());
        host.EndShot();
        tool.OnDraw();
        EXPECT_FALSE(ball.IsVisible());
    }
    // Every key is the tool's; key 8 cancels a pick.
    LookAtTool tool;
    tool.SetOrbwell(&host);
    tool.SetRenderer(&renderer);
    tool.OnMouseDown(400, 300);
    EXPECT_TRUE(tool.OnKeyDown(KeyCancel));
    EXPECT_FALSE(tool.IsOperating());
    // The tool is idle by now and still claims the key, so claiming keys does not depend on a pick
    // being under way.
    EXPECT_TRUE(tool.OnKeyDown(KeyUp));
    // Off any face: no shot.
    const size_t shots = host.lookAtShots.size();
    renderer.mouseoverHit = false;
    tool.OnMouseDown(400, 300);
    tool.OnMouseUp(400, 300);
    // Compared with the count taken before, since the loop above has already recorded shots.
    EXPECT_EQ(host.lookAtShots.size(), shots);
    // Without mouse-over support the tool stays idle.
    renderer.mouseoverSupported = false;
    tool.OnMouseDown(400, 300);
    EXPECT_FALSE(tool.IsOperating());
}

// ---------------------------------------------------------------------------
// Centre and pivot pick

TEST_F(WedgeFixture, ACentreOffTheModelPutsThePivotBack)
{
    ASSERT_TRUE(wheel.Create());
    auto* centre = Wedge<CenterRegionListener>(Helmdial::FullNavigationWheel, 13);
    ASSERT_NE(centre, nullptr);
    const Vector3 pivot(0.25, 0.5, -3.0);
    // A copy is changed and written back, as the host camera is set as a whole.
    CameraParameters camera = host.GetHostCamera();
    camera.pivot = pivot;
    host.SetHostCamera(camera);
    centre->OnLeftMouseDown(400, 300);
    // The renderer has no planes yet, so the pick misses even in the middle of the view.
    EXPECT_FALSE(centre->GetTool()->GetHit());
    centre->OnLeftMouseUp(400, 300);
    // An exact comparison: the pivot must be the saved one, not one computed again with rounding.
    EXPECT_EQ(host.GetHostCamera().pivot, pivot);
    EXPECT_TRUE(host.centerShots.empty());
    EXPECT_FALSE(centre->GetTool()->IsAnimating());

    // On the model: a centre shot to the picked point, ball shown until it ends.
    Floor();
    centre->OnLeftMouseDown(400, 300);
    EXPECT_TRUE(centre->GetTool()->GetHit());
    centre->OnLeftMouseUp(400, 300);
    ASSERT_EQ(host.centerShots.size(), 1u);
    // An 800 x 600 view has no pixel exactly at its middle, so the picked point may lie slightly
    // off the origin; the tolerance allows for that.
    EXPECT_TRUE(NavTest::VectorNear(host.centerShots[0].center, Vector3(0, 0, 0), 0.02));
    EXPECT_EQ(host.centerShots[0].easeEnd, 1.0);
    EXPECT_EQ(host.centerShots[0].duration, 0.5);
    EXPECT_TRUE(wheel.GetPivotBall()->IsVisible());
    EXPECT_TRUE(centre->GetTool()->IsAnimating());
    FinishShot();
    // The ball is hidden in the draw after the shot has ended, not by the shot itself, so frames
    // alone are not enough.
    centre->OnDraw();
    EXPECT_FALSE(wheel.GetPivotBall()->IsVisible());
    EXPECT_FALSE(centre->GetTool()->IsAnimating());
}

// The two tools disagree by one pixel on what lies in the view. For 800 pixels, centre accepts x
// up to and including 800, while pivot pick stops at 799.
TEST_F(WedgeFixture, TheViewportEdgeIsInsideForCentreAndOutsideForPivotPick)
{
    ASSERT_TRUE(wheel.Create());
    // The floor is an infinite plane, so it would be hit beyond the edges too. Any miss below
    // therefore comes from the bounds check.
    Floor();
    // Built with null pointers and still expected to report hits, so the pick does not depend on
    // them.
    CenterTool centre(nullptr, nullptr, StringID(41));
    centre.SetOrbwell(&host);
    centre.SetRenderer(&renderer);
    centre.OnMouseDown(800, 300);
    EXPECT_TRUE(centre.GetHit());
    centre.OnMouseMove(801, 300);
    EXPECT_FALSE(centre.GetHit());
    centre.OnMouseMove(-1, 300);
    EXPECT_FALSE(centre.GetHit());

    auto* pick = Wedge<PivotPickRegionListener>(Helmdial::FullNavigationWheel, 4);
    ASSERT_NE(pick, nullptr);
    const Vector3 before = host.GetHostCamera().pivot;
    pick->OnLeftMouseDown(800, 300);
    EXPECT_FALSE(pick->GetHit());
    pick->OnMouseMove(799, 300);
    EXPECT_TRUE(pick->GetHit());
    EXPECT_TRUE(wheel.GetPivotBall()->IsVisible());
    // The same rule vertically: y 600 in a 600 high view is already outside.
    pick->OnMouseMove(400, 600);
    EXPECT_FALSE(pick->GetHit());
    // Released on a miss: the pivot of the press comes back.
    pick->OnLeftMouseUp(400, 600);
    EXPECT_EQ(host.GetHostCamera().pivot, before);
    EXPECT_FALSE(wheel.GetPivotBall()->IsVisible());
}

// ---------------------------------------------------------------------------
// Forward

TEST_F(WedgeFixture, ForwardLimitsTheZoomBackAndPutsBackOnlyWhatItChanged)
{
    ASSERT_TRUE(wheel.Create());
    Floor();
    // The camera is at z 10, so the wall at z 14 leaves 4 units to back into, which becomes the
    // limit during the drag.
    renderer.planes.push_back({Vector3(0, 0, 14), Vector3(0, 0, -1)}); // a wall 4 behind the camera
    auto* forward = Wedge<ForwardRegionListener>(Helmdial::TourBuildingWheel, 3);
    ASSERT_NE(forward, nullptr);
    ApplicationParameters& params = host.GetApplicationParameters();
    // These three start with values the tool does not use itself, so both its changes and their
    // restoration show up in the checks.
    params.zoomBackDistance = 0.0;
    params.zoomInSnapSize = 7;
    params.zoomSenseReversed = true;
    forward->OnLeftMouseDown(400, 300);
    ASSERT_TRUE(forward->GetHit());
    EXPECT_NEAR(params.zoomBackDistance, 4.0, 1e-9);
    EXPECT_EQ(params.zoomInSnapSize, 200);
    EXPECT_FALSE(params.zoomSenseReversed);
    EXPECT_TRUE(host.Has("begin 5 400,299"));
    // The host resizes the view and sets new bounds meanwhile: they stay.
    params.viewportWidth = 1024;
    // Host changes made during the drag are why the tool may restore just its own three values.
    // Saving and restoring the whole parameter set would throw away this radius and the new width.
    params.sceneBoundingSphereRadius = 42.0;
    // Moving 50 pixels makes this a drag, and so the release plays no click zoom.
    forward->OnMouseMove(400, 250);
    forward->OnLeftMouseUp(400, 250);
    EXPECT_EQ(params.viewportWidth, 1024);
    EXPECT_EQ(params.sceneBoundingSphereRadius, 42.0);
    EXPECT_EQ(params.zoomBackDistance, 0.0);
    EXPECT_EQ(params.zoomInSnapSize, 7);
    EXPECT_TRUE(params.zoomSenseReversed);
    EXPECT_TRUE(host.zoomShots.empty()); // a drag plays no click zoom
    // Put back by hand so that the next press at 400,300 is again in the middle of the view.
    params.viewportWidth = 800;

    // Nothing behind: the scene-fit distance less the way to its centre.
    renderer.planes.pop_back();
    host.SetSceneBoundingSphere(1.0, Vector3(0, 0, 0));
    forward->OnLeftMouseDown(400, 300);
    const double fit = 2.0 / std::tan(22.5 * 3.14159265358979323846 / 180.0);
    // With a radius of 1 the fit distance is 2 / tan(22.5 degrees), about 4.83. Less the 10 units
    // to the centre that is about -5.17, and it is clamped so that the expected limit is 0.
    EXPECT_NEAR(params.zoomBackDistance, std::max(fit - 10.0, 0.0), 1e-6);
    // A click zooms a third of the way in half a second, ball shown until it ends.
    forward->OnLeftMouseUp(400, 300);
    ASSERT_EQ(host.zoomShots.size(), 1u);
    EXPECT_EQ(host.zoomShots[0].direction, 0);
    EXPECT_NEAR(host.zoomShots[0].fraction, 1.0 / 3.0, 1e-12);
    EXPECT_EQ(host.zoomShots[0].duration, 0.5);
    EXPECT_TRUE(wheel.GetPivotBall()->IsVisible());
    FinishShot();
    forward->OnDraw();
    EXPECT_FALSE(wheel.GetPivotBall()->IsVisible());
    EXPECT_TRUE(wheel.GetTrackMenu(1)->GetVisible() || wheel.GetActiveWheel() != 1);

    // On empty space nothing starts and the pointer says so.
    renderer.planes.clear();
    forward->OnLeftMouseDown(400, 300);
    EXPECT_FALSE(forward->GetHit());
    // The cursor changes on the draw, not on the press, so the check has to wait for it.
    forward->OnDraw();
    EXPECT_EQ(renderer.GetCursorID(), CursorNoTarget);
    forward->OnLeftMouseUp(400, 300);
    // Still the host's value: a press that never started must neither change the setting nor
    // restore a stale one.
    EXPECT_EQ(params.zoomInSnapSize, 7);
}

// ---------------------------------------------------------------------------
// Height and roll

TEST_F(WedgeFixture, TheHeightSliderAnchorsAtThePressWrappedIntoTheView)
{
    ASSERT_TRUE(wheel.Create());
    auto* height = Wedge<HeightRegionListener>(Helmdial::TourBuildingWheel, 5);
    ASSERT_NE(height, nullptr);
    struct Case {
        int x, anchor;
    };
    // The press x wraps into the range 1 to 800: -5 becomes 795, 805 becomes 5, and 0 lands on the
    // right edge at 800 instead of staying 0.
    for (const Case c : {Case{0, 800}, Case{-5, 795}, Case{300, 300}, Case{805, 5}}) {
        height->OnLeftMouseDown(c.x, 100);
        // The operation receives the raw x. Wrapping affects where the slider is drawn and nothing
        // else; y is flipped as usual, 600 - 1 - 100 = 499.
        EXPECT_TRUE(host.Has("begin 7 " + std::to_string(c.x) + ",499"));
        renderer.placed.clear();
        height->OnDraw();
        // Guards the three indexed reads below. The order matters too, as later parts are drawn
        // over earlier ones.
        ASSERT_GE(renderer.placed.size(), 3u);
        EXPECT_EQ(renderer.placed[0].texture, 95);
        EXPECT_EQ(renderer.placed[0].position, Vector2(c.anchor, 100)) << c.x;
        EXPECT_EQ(renderer.placed[1].texture, 96);
        EXPECT_EQ(renderer.placed[2].texture, 97);
        height->OnLeftMouseUp(c.x, 100);
    }
    // An empty view draws without dividing by its size.
    Resize(0, 0);
    height->OnLeftMouseDown(-5, -5);
    renderer.placed.clear();
    height->OnDraw();
    ASSERT_FALSE(renderer.placed.empty());
    // With no size to wrap by, the press position is used unchanged, negative values included.
    EXPECT_EQ(renderer.placed[0].position, Vector2(-5, -5));
    height->OnLeftMouseUp(-5, -5);
}

// The dial belongs to the pivot, not to the pointer: the press is 100 pixels to the right of where
// it is drawn.
TEST_F(WedgeFixture, TheRollDialSitsAtThePivotWithItsTick)
{
    // Set before Create, so the wheel is built with it.
    wheel.GetParameters().preserveSceneUp = false;
    ASSERT_TRUE(wheel.Create());
    auto* roll = Wedge<RollRegionListener>(Helmdial::FullNavigationWheel, 5);
    ASSERT_NE(roll, nullptr);
    roll->OnLeftMouseDown(500, 300);
    EXPECT_TRUE(host.Has("begin 9 500,299"));
    EXPECT_TRUE(wheel.GetPivotBall()->IsVisible());
    renderer.placed.clear();
    // Cleared along with the placed list so that the count further down covers a single draw.
    renderer.log.clear();
    roll->OnDraw();
    ASSERT_EQ(renderer.placed.size(), 1u);
    EXPECT_EQ(renderer.placed[0].texture, 101);
    EXPECT_EQ(renderer.placed[0].position, Vector2(400, 300)); // the pivot is the view's centre
    EXPECT_EQ(renderer.CountOf("geometry 4"), 1);
    roll->OnLeftMouseUp(500, 300);
    EXPECT_TRUE(host.Has("end 9"));
    EXPECT_FALSE(wheel.GetPivotBall()->IsVisible());

    // A pivot on the eye: the dial falls back to the middle instead of NaN.
    CameraParameters camera = host.GetHostCamera();
    // With pivot and eye equal, the direction between them has no length, and projecting the pivot
    // onto the view would divide by zero.
    camera.pivot = camera.position;
    host.SetHostCamera(camera);
    roll->OnLeftMouseDown(500, 300);
    renderer.placed.clear();
    roll->OnDraw();
    ASSERT_EQ(renderer.placed.size(), 1u);
    EXPECT_EQ(renderer.placed[0].position, Vector2(400, 300));
    roll->OnLeftMouseUp(500, 300);
}

// ---------------------------------------------------------------------------
// Rewind

TEST_F(WedgeFixture, RewindClicksStepBackAndHoldsOrDragsOpenTheTimeline)
{
    ASSERT_TRUE(wheel.Create());
    RewindHistory* history = wheel.GetHistory();
    // The two views become elements 0 and 1. The host is then placed at the second, so one step
    // back leads to element 0.
    CameraParameters a = host.GetHostCamera();
    CameraParameters b = NavHost::MakeCamera(Vector3(5, 0, 10), Vector3(0, 0, 0), Vector3(0, 1, 0));
    history->AddHistoryElement(a, nullptr);
    history->AddHistoryElement(b, nullptr);
    host.SetHostCamera(b);
    auto* rewind = Wedge<RewindRegionListener>(Helmdial::FullNavigationWheel, 2);
    ASSERT_NE(rewind, nullptr);

    // Released after 0.1 s: one step back with a transition, the timeline
    // shown briefly.
    rewind->OnLeftMouseDown(400, 300);
    // Advancing the clock fires nothing by itself; Pump runs the timers that are due. Together
    // with the 0.3 s hold below, this places the opening delay between 0.1 and 0.3 s.
    clock.Advance(0.1);
    timers.Pump();
    EXPECT_FALSE(history->IsTimelineOpen());
    rewind->OnLeftMouseUp(400, 300);
    EXPECT_EQ(history->GetCurrentElementIndex(), 0);
    EXPECT_EQ(host.transitionShots, 1);
    EXPECT_TRUE(history->IsTimelineOpen());
    EXPECT_TRUE(rewind->IsHideTimerRunning());
    clock.Advance(0.5);
    timers.Pump();
    EXPECT_FALSE(history->IsTimelineOpen());
    // Ends the transition by hand so that the next press does not meet a shot still playing.
    host.EndShot();

    // Held 0.3 s: the timeline opens, and the release closes it.
    rewind->OnLeftMouseDown(400, 300);
    clock.Advance(0.3);
    timers.Pump();
    EXPECT_TRUE(history->IsTimelineOpen());
    rewind->OnLeftMouseUp(400, 300);
    EXPECT_FALSE(history->IsTimelineOpen());
    // Still one: letting go after a hold closes the timeline without taking a step back.
    EXPECT_EQ(host.transitionShots, 1);

    // Moved 4 pixels: open at once; 3 pixels are not enough.
    rewind->OnLeftMouseDown(400, 300);
    // Three pixels on both axes make a diagonal of about 4.2, yet the timeline stays closed. The
    // axes are measured separately, each against the limit of 4.
    rewind->OnMouseMove(403, 297);
    EXPECT_FALSE(history->IsTimelineOpen());
    rewind->OnMouseMove(404, 300);
    EXPECT_TRUE(history->IsTimelineOpen());
    // The pending timer has to stop once the drag has opened the timeline, or it would fire later
    // in the same press.
    EXPECT_FALSE(rewind->IsShowTimerRunning());
    rewind->OnLeftMouseUp(404, 300);
    EXPECT_FALSE(history->IsTimelineOpen());

    // With nothing to step back to: no shot, the timeline still shows.
    history->ClearHistory();
    rewind->OnLeftMouseDown(400, 300);
    rewind->OnLeftMouseUp(400, 300);
    EXPECT_EQ(host.transitionShots, 1);
    EXPECT_TRUE(rewind->IsHideTimerRunning());
}

// The label is placed above the bracket when there is room and below it when there is not.
TEST_F(WedgeFixture, TheRewindBracketLabelStaysInsideTheView)
{
    ASSERT_TRUE(wheel.Create());
    wheel.SetActiveWheel(Helmdial::FullNavigationWheel);
    RewindHistory* history = wheel.GetHistory();
    history->AddHistoryElement(host.GetHostCamera(), nullptr);
    auto* rewind = Wedge<RewindRegionListener>(Helmdial::FullNavigationWheel, 2);
    // Activation comes before the drag and is matched by a deactivation at the end of the test.
    rewind->OnTrackMenuActivate(true);
    rewind->OnLeftMouseDown(400, 300);
    rewind->OnMouseMove(410, 300); // the timeline opens
    rewind->OnDraw();
    const DynamicIcon2D* bracket = renderer.GetStringTexture(StringID(52));
    // Paired with the get at once, so the test keeps no hold of its own on the texture. The
    // pointer is read only while the wedge is still activated.
    renderer.ReleaseStringTexture(StringID(52));
    ASSERT_NE(bracket, nullptr);
    const Vector2 b = history->GetBracketPosition();
    // A bracket at y 300 puts the label at 224. One at y 50 puts it at 126, since 50 - 76 would be
    // above the top edge.
    EXPECT_EQ(bracket->GetPosition().y, b.y < 76 ? b.y + 76 : b.y - 76);
    rewind->OnLeftMouseUp(400, 300);
    rewind->OnTrackMenuActivate(false);
}

// ---------------------------------------------------------------------------
// Orbit, pan and zoom wedges

TEST_F(WedgeFixture, ToolWedgesUseTheBallTheWheelHoldsAtThePress)
{
    // The wheel's ball changes after its layouts were built (a view
    // manager lends its own and takes it back); the old one is freed.
    struct Case {
        const char* name;
        int type;
        unsigned row;
    };
    const Case cases[] = {
        {"orbit", Helmdial::FullNavigationWheel, 3},
        {"zoom", Helmdial::ViewObjectWheel, 5},
        {"centre", Helmdial::FullNavigationWheel, 13},
    };
    ASSERT_TRUE(wheel.Create());
    PivotBall* built = wheel.GetPivotBall();
    ASSERT_NE(built, nullptr);
    // The wheel lets go of the ball before it is freed. Past this point a wedge that kept the
    // pointer from when the layouts were built would be using freed memory.
    wheel.SetPivotBall(nullptr);
    built->Destroy();
    delete built;
    auto* given = new PivotBall; // the wheel's Destroy frees it
    // Host and renderer are set before Create, and the wheel receives the ball once it is ready
    // for use.
    given->SetOrbwell(&host);
    given->SetRenderer(&renderer);
    ASSERT_TRUE(given->Create());
    wheel.SetPivotBall(given);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case so that a label left by the previous wedge cannot pass for this
        // one's.
        given->SetLabel(StringID(0));
        wheel.SetActiveWheel(c.type);
        // Held as the base type because the rows of the table have different listener classes.
        RegionListener* wedge = wheel.GetTrackMenu(c.type)->GetRegion(c.row)->listener;
        ASSERT_NE(wedge, nullptr);
        wedge->OnLeftMouseDown(400, 300);
        wedge->OnLeftMouseUp(400, 300);
        // Lets a shot started by the click run out, so the next wedge begins with an idle camera.
        FinishShot();
        EXPECT_NE(given->GetLabel(), StringID(0));
    }
}

// Orbit and pan bring the wheel back on release. A click zoom leaves a shot running, so its wheel
// returns later, through OnDraw.
TEST_F(WedgeFixture, ToolWedgesHideTheWheelWhileTheyDrag)
{
    ASSERT_TRUE(wheel.Create());
    TrackMenu* menu = wheel.GetTrackMenu(Helmdial::FullNavigationWheel);
    // Shown by hand so that hiding it on the press is a visible change.
    menu->SetVisible(true);
    auto* orbit = Wedge<OrbitRegionListener>(Helmdial::FullNavigationWheel, 3);
    orbit->OnLeftMouseDown(400, 300);
    EXPECT_FALSE(menu->GetVisible());
    EXPECT_TRUE(host.Has("begin 1 400,299"));
    EXPECT_EQ(wheel.GetPivotBall()->GetLabel(), StringID(41));
    orbit->OnMouseMove(420, 300);
    orbit->OnLeftMouseUp(420, 300);
    EXPECT_TRUE(menu->GetVisible());
    EXPECT_TRUE(host.Has("end 1"));

    auto* pan = Wedge<PanRegionListener>(Helmdial::FullNavigationWheel, 8);
    pan->OnLeftMouseDown(400, 300);
    EXPECT_FALSE(menu->GetVisible());
    EXPECT_TRUE(host.Has("begin 0 400,299"));
    pan->OnLeftMouseUp(400, 300);
    EXPECT_TRUE(menu->GetVisible());

    // The zoom wedge of a basic wheel click-zooms towards the pivot.
    auto* zoom = Wedge<ZoomRegionListener>(Helmdial::ViewObjectWheel, 5);
    wheel.SetActiveWheel(Helmdial::ViewObjectWheel);
    TrackMenu* basic = wheel.GetActiveTrackMenu();
    zoom->OnLeftMouseDown(400, 300);
    EXPECT_FALSE(basic->GetVisible());
    // While the wheel is hidden its active region must stay the one that was pressed. The flag is
    // lifted again when the wheel returns, otherwise the wheel would stop following the pointer.
    EXPECT_TRUE(basic->GetSuspendUpdateActiveRegion());
    EXPECT_TRUE(zoom->GetZoomTool()->GetConstrainZoom());
    zoom->OnLeftMouseUp(400, 300);
    ASSERT_EQ(host.zoomShots.size(), 1u);
    EXPECT_NEAR(host.zoomShots[0].fraction, 1.0 / 3.0, 1e-12);
    FinishShot();
    // The wheel's return is driven by drawing after the shot is over; two draws are given before
    // it is checked.
    zoom->OnDraw();
    zoom->OnDraw();
    EXPECT_TRUE(basic->GetVisible());
    EXPECT_FALSE(basic->GetSuspendUpdateActiveRegion());
}

// ---------------------------------------------------------------------------
// Walk recorder

namespace {

// A storyboard that lets go of its recorder as soon as it is told.
struct DisposingStoryboard : Storyboard {
    // Refers to the recorder under test. Both callbacks free it, so a recorder must not touch its
    // own members once either has returned.
    WalkRecorder* recorder = nullptr;
    int recorded = 0, cancelled = 0;
    size_t frames = 0;
    void WalkRecorded(WalkRecorder* r) override
    {
        ++recorded;
        // Counted before Dispose, since the cameras go away with the recorder.
        frames = r->GetCameras().size();
        WalkRecorder::Dispose(r);
        recorder = nullptr;
    }
    // Receives no argument, unlike WalkRecorded, so it depends on the stored pointer being
    // current.
    bool CancelRecordWalk() override
    {
        ++cancelled;
        WalkRecorder::Dispose(recorder);
        recorder = nullptr;
        return true;
    }
};

} // namespace

// Runs three recorders in turn: one released normally, one stopped in height mode and one disposed
// of by the test. The first two are freed by the storyboard from within the call being tested.
TEST_F(WedgeFixture, TheWalkRecorderKeepsEveryFrameAndSurvivesItsStoryboard)
{
    Floor();
    DisposingStoryboard board;
    auto makeRecorder = [&] {
        // Stored in the board first, because a cancel finds the recorder through that pointer.
        board.recorder = new WalkRecorder;
        board.recorder->SetOrbwell(&host);
        board.recorder->SetRenderer(&renderer);
        board.recorder->SetStoryboard(&board);
        board.recorder->SetViewportSize(800, 600);
        return board.recorder;
    };
    WalkRecorder* recorder = makeRecorder();
    recorder->OnLeftMouseDown(10, 10);
    // The press at 10,10 is ignored in favour of the walk's start position: 800 / 2 = 400 and 600
    // / 5 = 120, flipped to 600 - 1 - 120 = 479.
    EXPECT_TRUE(host.Has("begin 3 400,479"));
    recorder->OnMouseMove(400, 20);
    for (int i = 0; i < 5; ++i)
        Frame(0.016);
    // The steps and cameras run in parallel, one of each per frame, so index 4 is the last frame
    // in both.
    ASSERT_EQ(recorder->GetTimeSteps().size(), 5u);
    ASSERT_EQ(recorder->GetCameras().size(), 5u);
    EXPECT_NEAR(recorder->GetTimeSteps()[4], 0.016, 1e-9);
    EXPECT_FALSE(recorder->GetCameras()[4].autoOrthographic);
    recorder->OnLeftMouseUp(400, 20); // the storyboard disposes of it inside this call
    // From here the recorder pointer is dangling, so the outcome is read from the board and the
    // host.
    EXPECT_EQ(board.recorded, 1);
    EXPECT_EQ(board.frames, 5u);
    EXPECT_FALSE(host.IsOperationActive(OperationFly));

    // Cancelled in height mode: the height operation ends, not a fly.
    recorder = makeRecorder();
    recorder->OnLeftMouseDown(10, 10);
    // Shift swaps the running operation without a new press: the fly ends and the height operation
    // takes its place.
    recorder->OnShiftDown();
    EXPECT_TRUE(recorder->IsHeightMode());
    EXPECT_FALSE(host.IsOperationActive(OperationFly));
    EXPECT_TRUE(host.IsOperationActive(OperationHeight));
    // Emptied so that the whole log can be compared. It must hold exactly one end, with nothing
    // for the fly that ended earlier.
    host.ops.clear();
    recorder->Stop();
    EXPECT_EQ(host.ops, (std::vector<std::string>{"end 7"}));
    EXPECT_EQ(board.cancelled, 1);
    EXPECT_EQ(board.recorder, nullptr);

    // Draws its slider in height mode and its walk mark while walking.
    recorder = makeRecorder();
    recorder->OnLeftMouseDown(10, 10);
    renderer.placed.clear();
    recorder->Draw();
    ASSERT_FALSE(renderer.placed.empty());
    EXPECT_EQ(renderer.placed[0].texture, 94);
    // In height mode the slider sits at the pointer wrapped into the view;
    // an empty view leaves it where it is instead of dividing by zero.
    recorder->OnMouseMove(0, 50);
    recorder->OnShiftDown();
    renderer.placed.clear();
    recorder->Draw();
    ASSERT_EQ(renderer.placed.size(), 3u);
    EXPECT_EQ(renderer.placed[0].texture, 95);
    // The same wrapping as for the height wedge: x 0 is drawn at the right edge, 800.
    EXPECT_EQ(renderer.placed[0].position, Vector2(800, 50));
    recorder->SetViewportSize(0, 0);
    renderer.placed.clear();
    recorder->Draw();
    ASSERT_EQ(renderer.placed.size(), 3u);
    EXPECT_EQ(renderer.placed[0].position, Vector2(0, 50));
    // A real size is restored before the shift is released, since that starts the fly again.
    recorder->SetViewportSize(800, 600);
    recorder->OnShiftUp();
    EXPECT_TRUE(host.IsOperationActive(OperationFly));
    WalkRecorder::Dispose(recorder);
    board.recorder = nullptr;
    // The recorder went away with the button still down, so no release ended the fly. This clears
    // whatever is still running on the host.
    host.EndOperation(OperationAll);
}

// ---------------------------------------------------------------------------
// Modifier-A modes and walk messages

TEST_F(WedgeFixture, ShiftTurnsZoomIntoRectangleZoomAndLookIntoLookAt)
{
    wheel.GetParameters().clickZoomEnabled = true;
    ASSERT_TRUE(wheel.Create());
    wheel.SetActiveWheel(Helmdial::FullNavigationWheel);
    TrackMenu* menu = wheel.GetActiveTrackMenu();
    menu->SetActiveRegion(TrackMenu::Region()); // no wedge hears the shift itself
    // The key goes to the menu, not to a wedge. The zoom and look wedges below learn of the shift
    // when they are pressed.
    menu->OnKeyDown(KeyShift);
    menu->SetSuspendUpdateActiveRegion(true);

    auto* zoom = Wedge<ZoomRegionListener>(Helmdial::FullNavigationWheel, 7);
    zoom->OnLeftMouseDown(400, 300);
    EXPECT_EQ(zoom->GetMode(), 1);
    // The wedge swaps the tooltip in the active region for the length of the press; 55 must be
    // back after the release.
    EXPECT_EQ(int(menu->GetActiveRegion()->tooltipID), 56);
    EXPECT_FALSE(menu->GetActiveRegion()->wrapCursor);
    EXPECT_TRUE(zoom->GetRectZoomTool()->IsOperating());
    // Released where it was pressed: a click zoom out instead of a rectangle.
    zoom->OnLeftMouseUp(400, 300);
    ASSERT_EQ(host.zoomShots.size(), 1u);
    // Direction 1 is the opposite of the 0 that the forward click uses, and the step is a half
    // instead of a third.
    EXPECT_EQ(host.zoomShots[0].direction, 1);
    EXPECT_EQ(host.zoomShots[0].fraction, 0.5);
    EXPECT_EQ(zoom->GetMode(), 0);
    EXPECT_EQ(int(menu->GetActiveRegion()->tooltipID), 55);
    // The shot is ended and drawn once so that the zoom wedge is idle before the look wedge is
    // pressed.
    host.EndShot();
    zoom->OnDraw();

    // The look-at tool stays idle without this support. No hit is set up, as the test is about
    // which tool starts and not about its shot.
    renderer.mouseoverSupported = true;
    auto* look = Wedge<LookMoveRegionListener>(Helmdial::FullNavigationWheel, 9);
    look->OnLeftMouseDown(400, 300);
    EXPECT_EQ(look->GetMode(), 1);
    EXPECT_EQ(menu->GetActiveRegion()->cursor, CursorLookAt);
    EXPECT_TRUE(look->GetLookAtTool()->IsOperating());
    EXPECT_FALSE(host.IsOperationActive(OperationLook));
    look->OnLeftMouseUp(400, 300);
    // Without shift, or with look-at turned off, it looks and slides.
    wheel.GetParameters().lookAtOnModifierA = false;
    // Shift has not been released, so this press shows that the setting alone is enough to choose
    // looking and sliding.
    look->OnLeftMouseDown(400, 300);
    EXPECT_EQ(look->GetMode(), 0);
    EXPECT_EQ(menu->GetActiveRegion()->cursor, CursorLook);
    EXPECT_TRUE(host.IsOperationActive(OperationSlide));
    look->OnLeftMouseUp(400, 300);
}

// Follows which HUD the walk shows over one press. A message gives way to the hint only after
// fading out, and the hint then stays even when the pointer returns to the dead zone.
TEST_F(WedgeFixture, WalkMessagesFadeInThenGiveWayToTheUpDownHint)
{
    Resize(1000, 500);
    ASSERT_TRUE(wheel.Create());
    auto* walk = Wedge<WalkRegionListener>(Helmdial::FullNavigationWheel, 10);
    // Activated first, as the two HUDs checked below must exist before the walk starts.
    walk->OnTrackMenuActivate(true);
    WalkTool* tool = walk->GetTool();
    ASSERT_NE(tool->GetMessageHUD(), nullptr);
    ASSERT_NE(tool->GetUpDownHUD(), nullptr);
    // Exactly the start position for this view, 1000 / 2 and 500 / 5, so the walk begins with no
    // displacement.
    walk->OnLeftMouseDown(500, 100);
    walk->OnDraw(); // inside the dead zone: the message fades in
    EXPECT_EQ(tool->GetViewportHUD(), tool->GetMessageHUD());
    clock.Advance(0.4);
    EXPECT_NEAR(tool->GetMessageHUD()->GetOpacity(), 0.5, 1e-9);
    walk->OnMouseMove(900, 100);
    Frame(0.5);
    walk->OnDraw(); // outside: it fades out, the hint waits for it
    EXPECT_EQ(tool->GetViewportHUD(), tool->GetMessageHUD());
    // Gives the fade-out time to finish. The change of HUD still waits for the draw that follows.
    clock.Advance(0.9);
    walk->OnDraw();
    EXPECT_EQ(tool->GetViewportHUD(), tool->GetUpDownHUD());
    clock.Advance(0.4);
    EXPECT_NEAR(tool->GetUpDownHUD()->GetOpacity(), 0.5, 1e-9);
    walk->OnMouseMove(500, 100);
    Frame(0.1);
    walk->OnDraw(); // nothing more until the next release
    EXPECT_EQ(tool->GetViewportHUD(), tool->GetUpDownHUD());
    walk->OnLeftMouseUp(500, 100);
    walk->OnTrackMenuActivate(false);
}
