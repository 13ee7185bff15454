// The view manager: routing of presses (held buttons, the ribbon, clean
// screen), middle-button navigation, the active tool, the cube under a top
// toolbar, viewport changes, the recorded camera commands and the pointer
// shape of one overlay pass, and what the manager lends its parts when they
// leave it in any order.
#include "NavTestSupport.h"

#include "ViewNavigation/Cam3DController.h"
#include "ViewNavigation/IntervalTimer.h"
#include "ViewNavigation/NavigationBar.h"
#include "ViewNavigation/NavigationTools.h"
#include "ViewNavigation/RecordingRenderer.h"
#include "ViewNavigation/RewindHistory.h"
#include "ViewNavigation/Tool.h"
#include "ViewNavigation/Toolbar.h"
#include "ViewNavigation/ViewManager.h"

#include <memory>
#include <string>
#include <vector>

using namespace Orbwell;

namespace {

// A wheel without layouts: enough for the mouse tools and the history.
class BareWheel : public Helmdial {
public:
    // The counts go up before the base class runs, so they tell whether the manager delivered an
    // event, not whether the wheel used it.
    int presses = 0, releases = 0;
    bool OnLeftMouseDown(int x, int y) override
    {
        ++presses;
        return Helmdial::OnLeftMouseDown(x, y);
    }
    bool OnLeftMouseUp(int x, int y) override
    {
        ++releases;
        return Helmdial::OnLeftMouseUp(x, y);
    }

protected:
    // Reports success without building any region, so Create can go through with no layout behind
    // it.
    bool InitRegions(int) override { return true; }
};

class CountingCube : public Orientrix {
public:
    int presses = 0, releases = 0;
    bool OnLeftMouseDown(int x, int y) override
    {
        ++presses;
        return Orientrix::OnLeftMouseDown(x, y);
    }
    bool OnLeftMouseUp(int x, int y) override
    {
        ++releases;
        return Orientrix::OnLeftMouseUp(x, y);
    }
};

class CountingBar : public NavigationBar {
public:
    int presses = 0, releases = 0;
    bool OnLeftMouseDown(int x, int y) override
    {
        ++presses;
        return NavigationBar::OnLeftMouseDown(x, y);
    }
    bool OnLeftMouseUp(int x, int y) override
    {
        ++releases;
        return NavigationBar::OnLeftMouseUp(x, y);
    }
};

class CountingBoard : public Storyboard {
public:
    // The tests detach the board before the view manager's Destroy.
    ~CountingBoard() override { Destroy(); }
    int presses = 0, releases = 0;
    // Does not call Storyboard and returns false, so a press is counted but not consumed, and the
    // manager can go on to the active tool.
    bool OnLeftMouseDown(int, int) override
    {
        ++presses;
        return false;
    }
    bool OnLeftMouseUp(int, int) override
    {
        ++releases;
        return false;
    }
};

// Writes its calls into a vector it does not own, which must outlive it. Mouse events are logged
// before the base handles them and are reported as consumed; Activate and Deactivate are logged
// only.
class ProbeTool : public Tool {
public:
    explicit ProbeTool(std::vector<std::string>* out, CursorID cursor = CursorID(5)) : events(out)
    {
        SetCursorID(cursor);
    }
    bool OnMouseDown(int x, int y) override
    {
        events->push_back("tool down");
        Tool::OnMouseDown(x, y);
        return true;
    }
    bool OnMouseUp(int x, int y) override
    {
        events->push_back("tool up");
        Tool::OnMouseUp(x, y);
        return true;
    }
    void Activate() override { events->push_back("activate"); }
    void Deactivate() override { events->push_back("deactivate"); }
    // Lets a test put the tool into the operating state without simulating a drag.
    void Operate(bool on) { SetOperating(on); }
    std::vector<std::string>* events;
};

// Keeps the pointer requests from a renderer log in their order. Searching backwards from position
// 0 can match only at the start of an entry, so this is a prefix test.
std::vector<std::string> CursorRequests(const std::vector<std::string>& log)
{
    std::vector<std::string> out;
    for (const std::string& entry : log)
        if (entry.rfind("cursor ", 0) == 0)
            out.push_back(entry);
    return out;
}

// Counts the refreshes, including those the manager starts itself, since the call is virtual.
struct CountingManager : ViewManager {
    int refreshes = 0;
    void Refresh() override
    {
        ++refreshes;
        ViewManager::Refresh();
    }
};

// Host, clock and camera shots come from the base fixture; this adds timers, a renderer that logs
// its calls and the manager under test. Parts that a test declares locally die at the end of its
// body, before this destructor runs, so each test must detach them from the manager itself.
struct ManagerFixture : NavTest::HostFixture {
    ManualTimerService timers;
    NavHost::RecordingRenderer renderer;
    CountingManager manager;
    std::vector<std::string> events;

    ManagerFixture()
    {
        SetTimerService(&timers);
        manager.SetOrbwell(&host);
        manager.SetRenderer(&renderer);
    }
    ~ManagerFixture() override
    {
        // The vector of events is declared after the manager and so is destroyed before it.
        // Destroying the manager here, while all members still live, leaves the tools a valid
        // vector to write to. The timer service is withdrawn only afterwards, so that Destroy
        // still finds it.
        manager.Destroy();
        SetTimerService(nullptr);
    }
    // Tests attach their parts before this call, so that Create sees them. A failed ASSERT leaves
    // only this function and not the test that called it.
    void Start(int w = 800, int h = 600)
    {
        ASSERT_TRUE(manager.Create());
        manager.SetViewportSize(w, h);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// Routing of presses

TEST_F(ManagerFixture, LeftPressUnderAHeldRightButtonIsRefusedButTheReleaseStillClears)
{
    CountingBoard board;
    manager.SetStoryboard(&board);
    Start();
    ProbeTool* tool = new ProbeTool(&events);
    ASSERT_TRUE(manager.AddTool(7, tool));
    ASSERT_TRUE(manager.SetActiveTool(7));
    // The right button is not consumed by anything, but from now on it counts as held.
    EXPECT_FALSE(manager.OnRightMouseDown(100, 100));
    EXPECT_FALSE(manager.OnLeftMouseDown(100, 100));
    // The refused press is still recorded as a held button; without that the release below would
    // have nothing to end.
    EXPECT_TRUE(manager.IsLeftMouseDown());
    // Set by hand to show that the release clears the flag and asks for exactly one redraw, even
    // though its press was refused.
    Settings().mouseNavigationActive = true;
    const int redraws = host.redraws;
    EXPECT_FALSE(manager.OnLeftMouseUp(100, 100));
    EXPECT_FALSE(Settings().mouseNavigationActive);
    EXPECT_EQ(host.redraws, redraws + 1);
    EXPECT_EQ(board.presses + board.releases, 0);
    // Neither the storyboard nor the tool saw the press or the release; the activation is the only
    // entry.
    EXPECT_EQ(events, std::vector<std::string>{"activate"});
    manager.OnRightMouseUp(100, 100);
    manager.SetStoryboard(nullptr);
}

TEST_F(ManagerFixture, PressInsideTheRibbonIsConsumedUnseen)
{
    CountingBoard board;
    manager.SetStoryboard(&board);
    Start(800, 600);
    ASSERT_TRUE(manager.AddTool(7, new ProbeTool(&events)));
    manager.SetActiveTool(7);
    // Drops the "activate" entry, so that the later comparison sees mouse events only.
    events.clear();
    EXPECT_TRUE(manager.SetRibbonVisible(true));
    // The setter returns whether something changed, so repeating the value gives false.
    EXPECT_FALSE(manager.SetRibbonVisible(true));
    EXPECT_TRUE(manager.SetRibbonSize(200, 100));
    // The y axis points up and the ribbon hangs from the top: 200 by 100 in a view of 800 by 600
    // covers x up to 200 and y from 500. The point (50, 550) is inside it, (50, 450) is not.
    EXPECT_TRUE(manager.OnLeftMouseDown(50, 550));
    EXPECT_EQ(board.presses, 0);
    manager.OnLeftMouseUp(50, 550);
    // Only the press is swallowed. Its release still reaches the storyboard and the tool, which is
    // why "tool up" precedes "tool down" in the check below.
    EXPECT_EQ(board.releases, 1);
    // Below the ribbon the press goes on to the storyboard and the tool.
    EXPECT_TRUE(manager.OnLeftMouseDown(50, 450));
    EXPECT_EQ(board.presses, 1);
    EXPECT_EQ(events, (std::vector<std::string>{"tool up", "tool down"}));
    manager.OnLeftMouseUp(50, 450);
    // Clean screen hides the ribbon from presses.
    manager.SetCleanScreen(true);
    // The ribbon was not switched off; it reads as invisible while clean screen is on, and the
    // same point that was swallowed before now reaches the storyboard.
    EXPECT_FALSE(manager.IsRibbonVisible());
    manager.OnLeftMouseDown(50, 550);
    EXPECT_EQ(board.presses, 2);
    manager.OnLeftMouseUp(50, 550);
    manager.SetStoryboard(nullptr);
}

TEST_F(ManagerFixture, CleanScreenKeepsPressesFromWheelCubeAndBar)
{
    BareWheel wheel;
    wheel.GetParameters().disableWelcome = true;
    CountingCube cube;
    CountingBar bar;
    CountingBoard board;
    manager.SetHelmdial(&wheel);
    manager.SetOrientrix(&cube);
    manager.SetNavigationBar(&bar);
    manager.SetStoryboard(&board);
    Start();
    manager.SetCleanScreen(true);
    manager.OnLeftMouseDown(400, 300);
    manager.OnLeftMouseUp(400, 300);
    EXPECT_EQ(wheel.presses + wheel.releases + cube.presses + cube.releases + bar.presses + bar.releases, 0);
    // Clean screen leaves the storyboard in the chain, so it still gets both events.
    EXPECT_EQ(board.presses, 1);
    EXPECT_EQ(board.releases, 1);
    manager.SetCleanScreen(false);
    manager.OnLeftMouseDown(400, 300);
    manager.OnLeftMouseUp(400, 300);
    // The same click in the middle of the view is now offered to the bar, the cube and the wheel,
    // once each.
    EXPECT_EQ(bar.presses, 1);
    EXPECT_EQ(cube.presses, 1);
    EXPECT_EQ(wheel.presses, 1);
    EXPECT_EQ(wheel.releases, 1);
    // Destroy comes while the parts are still alive and attached; detaching them afterwards clears
    // the manager's pointers before these locals die.
    manager.Destroy();
    manager.SetHelmdial(nullptr);
    manager.SetOrientrix(nullptr);
    manager.SetNavigationBar(nullptr);
    manager.SetStoryboard(nullptr);
}

// ---------------------------------------------------------------------------
// Mouse navigation

TEST_F(ManagerFixture, ShiftTurnsAMiddleButtonPanIntoAnOrbitAndBack)
{
    BareWheel wheel;
    wheel.GetParameters().disableWelcome = true;
    manager.SetHelmdial(&wheel);
    Start();
    // Gives the manager a pointer position before the press, as a real drag would.
    manager.OnMouseMove(400, 300);
    EXPECT_TRUE(manager.OnMiddleMouseDown(400, 300));
    EXPECT_TRUE(manager.IsPanningWithMouse());
    EXPECT_TRUE(manager.WantCursorWrapping());
    EXPECT_EQ(renderer.CountOf("make string"), 0);
    // The mode follows the key while the middle button stays down: pressing it swaps pan for
    // orbit, releasing it swaps back, with no new press in between.
    manager.OnKeyDown(KeyID(0));
    EXPECT_FALSE(manager.IsPanningWithMouse());
    EXPECT_TRUE(manager.IsOrbitingWithMouse());
    EXPECT_EQ(manager.GetPivotBall()->GetLabel(), StringID(41));
    // The display beside the pointer belongs to the tool in use. It has to be taken from one tool
    // when the other gets it, or both would hold it at once.
    EXPECT_NE(manager.GetMouseOrbitTool()->GetMouseHUD(), nullptr);
    EXPECT_EQ(manager.GetMousePanTool()->GetMouseHUD(), nullptr);
    manager.OnKeyUp(KeyID(0));
    EXPECT_TRUE(manager.IsPanningWithMouse());
    EXPECT_EQ(manager.GetMouseOrbitTool()->GetMouseHUD(), nullptr);
    EXPECT_TRUE(manager.OnMiddleMouseUp(400, 300));
    EXPECT_FALSE(manager.IsPanningWithMouse());
    // Wrapping the pointer at the edges of the view is wanted only during a drag, so it ends with
    // the release.
    EXPECT_FALSE(manager.WantCursorWrapping());
    // A middle press under the left button starts nothing.
    manager.OnLeftMouseDown(10, 10);
    EXPECT_FALSE(manager.OnMiddleMouseDown(10, 10));
    manager.OnMiddleMouseUp(10, 10);
    manager.OnLeftMouseUp(10, 10);
    manager.Destroy();
    manager.SetHelmdial(nullptr);
}

TEST_F(ManagerFixture, WithoutAWheelMiddleButtonAndWheelNavigationNeverStart)
{
    Start();
    // The middle button and the mouse wheel navigate only if a Helmdial is attached. Without one
    // the events are not consumed, so the host may use them itself.
    EXPECT_FALSE(manager.OnMiddleMouseDown(400, 300));
    EXPECT_FALSE(manager.OnMiddleMouseUp(400, 300));
    EXPECT_FALSE(manager.OnMouseWheel(400, 300, 120));
    EXPECT_FALSE(manager.IsZoomingWithMouse());
}

// ---------------------------------------------------------------------------
// Tools

TEST_F(ManagerFixture, ActiveToolCannotBeLeftWhileItOperates)
{
    Start();
    ProbeTool* a = new ProbeTool(&events);
    ProbeTool* b = new ProbeTool(&events);
    // Number 0 is refused because it means "no tool" to SetActiveTool. A refused tool still
    // belongs to the caller: a and b are both turned down once and then added under another
    // number.
    EXPECT_FALSE(manager.AddTool(0, a));
    EXPECT_FALSE(manager.AddTool(3, nullptr));
    ASSERT_TRUE(manager.AddTool(3, a));
    EXPECT_FALSE(manager.AddTool(3, b));
    ASSERT_TRUE(manager.AddTool(4, b));
    // Adding a tool also lends it the manager's pivot ball.
    EXPECT_EQ(a->GetPivotBall(), manager.GetPivotBall());
    EXPECT_FALSE(manager.SetActiveTool(9));
    EXPECT_TRUE(manager.SetActiveTool(3));
    a->Operate(true);
    // An operating tool can be neither replaced nor removed, so a drag is not cut off halfway.
    // Both calls fail without a side effect: the active number stays 3 and nothing is logged.
    EXPECT_FALSE(manager.SetActiveTool(4));
    EXPECT_EQ(manager.GetActiveTool(), 3);
    EXPECT_EQ(manager.RemoveTool(3), nullptr);
    a->Operate(false);
    EXPECT_TRUE(manager.SetActiveTool(4));
    EXPECT_TRUE(manager.SetActiveTool(0));
    // The old tool is deactivated before the new one is activated. The entries are a on, a off, b
    // on and, through number 0, b off.
    EXPECT_EQ(events, (std::vector<std::string>{"activate", "deactivate", "activate", "deactivate"}));
    Tool* back = manager.RemoveTool(3);
    EXPECT_EQ(back, a);
    // RemoveTool hands ownership back, so the test deletes a. b stays with the manager.
    delete back;
}

// ---------------------------------------------------------------------------
// Layout

TEST_F(ManagerFixture, CubeAtTheTopRightMovesBelowATopToolbar)
{
    CountingCube cube;
    Toolbar top;
    ToolbarItem item;
    item.SetSize(20, 20);
    item.SetTag(1);
    top.GetItems().Append(item);
    top.SetPosition(Toolbar::TopRightCorner);
    manager.SetOrientrix(&cube);
    manager.AddToolbar(&top);
    // Adding the same bar again succeeds, as does removing it twice at the end; only null is
    // refused. The margin below shows that the bar counts once.
    EXPECT_TRUE(manager.AddToolbar(&top));
    EXPECT_FALSE(manager.AddToolbar(nullptr));
    Start();
    top.SetVisible(true);
    // Parameters of the bar were changed directly, so the layout needs an explicit refresh before
    // it is read.
    manager.Refresh();
    // 20 + border and padding 8: a 28 pixel bar.
    EXPECT_EQ(cube.GetParameters().marginY, -28);
    // A ribbon that leaves less room than the cube pushes it down by its height.
    manager.SetRibbonSize(800 - 10, 70);
    manager.SetRibbonVisible(true);
    EXPECT_EQ(cube.GetParameters().marginY, -70);
    // The margin is worked out anew on each refresh, so a cube moved to the bottom gets 0 back and
    // keeps nothing of the earlier offset.
    cube.GetParameters().location = OrientrixParameters::BottomRight;
    manager.Refresh();
    EXPECT_EQ(cube.GetParameters().marginY, 0);
    manager.Destroy();
    EXPECT_TRUE(manager.RemoveToolbar(&top));
    EXPECT_TRUE(manager.RemoveToolbar(&top));
    manager.SetOrientrix(nullptr);
}

TEST_F(ManagerFixture, SameViewportSizeDoesNothing)
{
    Start(800, 600);
    // Create and the first size have already refreshed the layout, so the test compares with the
    // count reached so far.
    const int refreshes = manager.refreshes;
    manager.SetViewportSize(800, 600);
    EXPECT_EQ(manager.refreshes, refreshes);
    manager.SetViewportSize(640, 480);
    EXPECT_EQ(manager.refreshes, refreshes + 1);
    // The new size is also published in the shared settings, where other parts read it.
    EXPECT_EQ(Settings().viewportWidth, 640);
    EXPECT_EQ(Settings().viewportHeight, 480);
    // With no cube attached the bounds are a box of zero size.
    const Box2 none = manager.GetOrientrixBounds();
    EXPECT_EQ(none.halfSize, Vector2(0, 0));
}

TEST_F(ManagerFixture, LinkedBarSitsBesideTheCube)
{
    CountingCube cube;
    CountingBar bar;
    manager.SetOrientrix(&cube);
    manager.SetNavigationBar(&bar);
    Start();
    ASSERT_TRUE(manager.IsNavigationBarLinkedToOrientrix());
    int w = 0, h = 0;
    // The height is read once, before the loop; moving the cube to another corner does not change
    // it.
    manager.GetOrientrixSize(w, h);
    struct Case {
        OrientrixParameters::Location location;
        Toolbar::Position position;
    };
    for (const Case& c : {Case{OrientrixParameters::TopRight, Toolbar::TopRightCorner},
                          Case{OrientrixParameters::TopLeft, Toolbar::TopLeftCorner},
                          Case{OrientrixParameters::BottomRight, Toolbar::BottomRightCorner},
                          Case{OrientrixParameters::BottomLeft, Toolbar::BottomLeftCorner}}) {
        // The bar goes to the cube's own corner and is shifted by the cube's height, so the two
        // stack instead of overlapping. The location is written directly into the parameters and
        // takes effect with the refresh.
        cube.GetParameters().location = c.location;
        manager.Refresh();
        EXPECT_EQ(bar.GetToolbar()->GetPosition(), c.position) << c.location;
        EXPECT_EQ(bar.GetToolbar()->GetCornerOffset().y, double(h)) << c.location;
    }
    EXPECT_TRUE(manager.SetNavigationBarLinkedToOrientrix(false));
    // False here means that nothing changed, not that the call was refused.
    EXPECT_FALSE(manager.SetNavigationBarLinkedToOrientrix(false));
    EXPECT_FALSE(manager.IsNavigationBarLinkedToOrientrix());
    manager.Destroy();
    manager.SetOrientrix(nullptr);
    manager.SetNavigationBar(nullptr);
}

// ---------------------------------------------------------------------------
// Camera commands

TEST_F(ManagerFixture, LevelCameraLookingStraightDownTurnsTowardsTheOldUp)
{
    Start();
    // Looking straight down, the view direction has no horizontal part to level towards. The old
    // up vector (0, 0, -1) supplies the heading instead: from the eye at (0, 10, 0) the new target
    // is (0, 10, -10), at the same distance of 10.
    host.SetHostCamera(NavHost::MakeCamera(Vector3(0, 10, 0), Vector3(0, 0, 0), Vector3(0, 0, -1)));
    host.PerformOperations();
    EXPECT_TRUE(manager.LevelCamera());
    // The limit on frames keeps a shot that does not end from hanging the test; the checks after
    // the loop would then fail.
    for (int i = 0; i < 20 && host.IsShotActive(); ++i)
        Frame(0.05);
    const CameraParameters& camera = host.GetHostCamera();
    EXPECT_TRUE(NavTest::VectorNear(camera.position, Vector3(0, 10, 0), 1e-9));
    EXPECT_TRUE(NavTest::VectorNear(camera.target, Vector3(0, 10, -10), 1e-6));
    EXPECT_TRUE(NavTest::VectorNear(camera.upVector, Vector3(0, 1, 0), 1e-6));
}

TEST_F(ManagerFixture, FitsAreRecordedAndDestroyEndsARecordedMoveFirst)
{
    BareWheel wheel;
    wheel.GetParameters().disableWelcome = true;
    manager.SetHelmdial(&wheel);
    Start();
    RewindHistory* history = manager.GetRewindHistory();
    ASSERT_NE(history, nullptr);
    // The history may already hold entries, so the test counts from here.
    const int before = int(history->GetElementCount());
    EXPECT_TRUE(manager.FitBoundsToView(Vector3(0, 0, 0), 1.0));
    EXPECT_TRUE(host.IsShotActive());
    for (int i = 0; i < 30 && host.IsShotActive(); ++i)
        Frame(0.05);
    // The view the fit left and the one it reached.
    EXPECT_EQ(int(history->GetElementCount()), before + 2);
    // A move still running when the manager goes: its observer is not left
    // behind on the shot.
    EXPECT_TRUE(manager.RestoreCenter(Vector3(1, 0, 0)));
    EXPECT_TRUE(host.IsShotActive());
    // Destroy comes in the middle of the move and must end the shot. The extra frame afterwards
    // would call an observer that had been left behind.
    EXPECT_TRUE(manager.Destroy());
    EXPECT_FALSE(host.IsShotActive());
    Frame(0.05);
    manager.SetHelmdial(nullptr);
}

TEST_F(ManagerFixture, ARecordedMoveThatComesFirstStartsItsEntryFromTheHostsView)
{
    // The host moved its view without the library: nothing has read it
    // since. Stepping back from the move must return there.
    struct Case {
        const char* name;
        bool (*run)(ViewManager&);
    };
    const Case cases[] = {
        {"fit", [](ViewManager& m) { return m.FitBoundsToView(Vector3(0, 0, 0), 1.0); }},
        {"level", [](ViewManager& m) { return m.LevelCamera(); }},
        {"centre", [](ViewManager& m) { return m.RestoreCenter(Vector3(1, 0, 0)); }},
    };
    BareWheel wheel;
    wheel.GetParameters().disableWelcome = true;
    manager.SetHelmdial(&wheel);
    Start();
    RewindHistory* history = manager.GetRewindHistory();
    ASSERT_NE(history, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the history, so that entry 0 is the view this command started from and not one
        // left by the previous case.
        history->RemoveHistoryElements(history->GetElementCount());
        // The camera looks along -z with its up vector on x, a roll of 90 degrees, so levelling
        // has something to turn.
        const CameraParameters start = NavHost::MakeCamera(Vector3(2, 3, 10), Vector3(2, 3, 0), Vector3(1, 0, 0));
        host.SetHostCamera(start);
        ASSERT_TRUE(c.run(manager));
        for (int i = 0; i < 40 && host.IsShotActive(); ++i)
            Frame(0.05);
        // One entry for the view the move left and one for the view it reached. If the start were
        // taken from a view read earlier, the comparisons below would fail.
        ASSERT_EQ(history->GetElementCount(), 2);
        CameraParameters first;
        ASSERT_TRUE(history->GetElementCamera(0, first));
        EXPECT_TRUE(NavTest::VectorNear(first.position, start.position, 1e-12));
        EXPECT_TRUE(NavTest::VectorNear(first.target, start.target, 1e-12));
        EXPECT_TRUE(NavTest::VectorNear(first.upVector, start.upVector, 1e-12));
        // Levelling turns the view about the eye; it does not move it.
        if (std::string(c.name) == "level") {
            EXPECT_TRUE(NavTest::VectorNear(host.GetHostCamera().position, start.position, 1e-9));
        }
    }
    // The wheel goes before the fixture: the manager lets go of it first.
    EXPECT_TRUE(manager.Destroy());
    manager.SetHelmdial(nullptr);
}

// ---------------------------------------------------------------------------
// Drawing

TEST_F(ManagerFixture, OnlyTheLastPointerRequestOfAPassIsApplied)
{
    Toolbar panel;
    ToolbarItem item;
    item.SetSize(28, 28);
    item.SetTag(1);
    panel.GetItems().Append(item);
    manager.AddToolbar(&panel);
    Start();
    panel.SetVisible(true);
    manager.Refresh();
    ASSERT_TRUE(manager.AddTool(3, new ProbeTool(&events, CursorID(5))));
    manager.SetActiveTool(3);
    // The pointer over the toolbar: the pass asks for the default pointer 27,
    // then the toolbar for 26.
    const Box2 bounds(panel.GetToolbarBounds());
    manager.OnMouseMove(int(bounds.center.x), int(bounds.center.y));
    // Starts from a pointer that neither the toolbar, the tool nor the default asks for, and
    // clears the log after setting it, so the entries come from the pass alone.
    renderer.SetCursorID(CursorID(1));
    renderer.log.clear();
    manager.OnDrawOverlay();
    // One entry and not two: requests are collected during the pass and the last one is applied at
    // its end, so the pointer does not flicker between shapes.
    EXPECT_EQ(CursorRequests(renderer.log), std::vector<std::string>{"cursor 26"});
    // Away from the toolbar the tool's own pointer wins.
    manager.OnMouseMove(5, 5);
    renderer.log.clear();
    manager.OnDrawOverlay();
    EXPECT_EQ(CursorRequests(renderer.log), std::vector<std::string>{"cursor 5"});
    manager.Destroy();
    // The panel is a local and dies before the fixture, so the manager has to let go of it here.
    manager.RemoveToolbar(&panel);
}

TEST_F(ManagerFixture, WheelZoomStartsWhenNothingDragsAndEndsAfterAPause)
{
    BareWheel wheel;
    wheel.GetParameters().disableWelcome = true;
    manager.SetHelmdial(&wheel);
    Start();
    // Under the left button the wheel is the active tool's, and there is none.
    manager.OnLeftMouseDown(400, 300);
    EXPECT_FALSE(manager.OnMouseWheel(400, 300, 120));
    EXPECT_FALSE(manager.IsZoomingWithMouse());
    manager.OnLeftMouseUp(400, 300);

    EXPECT_TRUE(manager.OnMouseWheel(400, 300, 120));
    EXPECT_TRUE(manager.IsZoomingWithMouse());
    EXPECT_TRUE(Settings().mouseNavigationActive);
    EXPECT_EQ(manager.GetPivotBall()->GetLabel(), StringID(41));
    // A second notch continues the running zoom and does not start another.
    EXPECT_TRUE(manager.OnMouseWheel(400, 300, 120));
    // A middle press during the zoom turns it into a pan.
    EXPECT_TRUE(manager.OnMiddleMouseDown(400, 300));
    EXPECT_FALSE(manager.IsZoomingWithMouse());
    EXPECT_TRUE(manager.IsPanningWithMouse());
    manager.OnMiddleMouseUp(400, 300);
    EXPECT_FALSE(Settings().mouseNavigationActive);

    EXPECT_TRUE(manager.OnMouseWheel(400, 300, -120));
    // A wheel has no release event to end the zoom. One second without a notch and then an overlay
    // pass end it and clear the flag.
    clock.Advance(1.0);
    manager.OnDrawOverlay();
    EXPECT_FALSE(manager.IsZoomingWithMouse());
    EXPECT_FALSE(Settings().mouseNavigationActive);
    manager.Destroy();
    manager.SetHelmdial(nullptr);
}

TEST_F(ManagerFixture, StoryboardStripKeepsClearOfTheCubeAndABottomBar)
{
    CountingCube cube;
    CountingBar bar;
    CountingBoard board;
    cube.GetParameters().location = OrientrixParameters::BottomLeft;
    manager.SetOrientrix(&cube);
    manager.SetNavigationBar(&bar);
    manager.SetStoryboard(&board);
    bar.SetLocation(NavigationBar::BottomEdge, Vector2());
    Start(800, 600);
    manager.Refresh();
    const int size = cube.GetScreenSize();
    ASSERT_GT(size, 0);
    // Bounds hold half sizes, so the height of the bar is twice the stored value.
    const int barHeight = int(2.0 * bar.GetToolbar()->GetToolbarBounds().halfSize.y.GetValue());
    // The strip starts 15 pixels to the right of the cube and 15 above the bar. A cube on the left
    // moves the start but leaves the width at 800.
    EXPECT_EQ(board.GetPositionX(), size + 15);
    EXPECT_EQ(board.GetPositionY(), barHeight + 15);
    EXPECT_EQ(board.GetViewportWidth(), 800);
    cube.GetParameters().location = OrientrixParameters::BottomRight;
    cube.GetParameters().showCompass = true;
    manager.Refresh();
    EXPECT_EQ(board.GetPositionX(), 15);
    // A cube on the right shortens the width instead, and its compass makes it count 1.3 times: a
    // cube of 100 pixels would leave 800 - 130 = 670. The float arithmetic matters, as double
    // could round up to another pixel.
    EXPECT_EQ(board.GetViewportWidth(), 800 - int(std::ceil(float(cube.GetScreenSize()) * 1.3f)));
    // A playing story greys the bar and disables the cube.
    manager.OnClipreelStartPlayback();
    EXPECT_TRUE(bar.GetToolbar()->IsDisabled());
    EXPECT_TRUE(cube.GetParameters().interactionDisabled);
    manager.OnClipreelStopPlayback();
    EXPECT_FALSE(bar.GetToolbar()->IsDisabled());
    manager.Destroy();
    manager.SetOrientrix(nullptr);
    manager.SetNavigationBar(nullptr);
    manager.SetStoryboard(nullptr);
}

TEST_F(ManagerFixture, ManagerLeftWithoutDestroyFreesItsOwnParts)
{
    BareWheel wheel;
    wheel.GetParameters().disableWelcome = true;
    {
        // Leaves scope without Destroy while a fit is running and the wheel is attached. The wheel
        // is declared outside the block and outlives the manager, so a pointer left in it could be
        // seen.
        CountingManager lone;
        lone.SetOrbwell(&host);
        lone.SetRenderer(&renderer);
        lone.SetHelmdial(&wheel);
        ASSERT_TRUE(lone.Create());
        ASSERT_TRUE(lone.AddTool(2, new ProbeTool(&events)));
        EXPECT_TRUE(lone.FitBoundsToView(Vector3(0, 0, 0), 1.0));
        EXPECT_EQ(wheel.GetPivotBall(), lone.GetPivotBall());
    }
    // The wheel no longer points at the freed ball, and the running fit no
    // longer reports to the freed observer.
    EXPECT_EQ(wheel.GetPivotBall(), nullptr);
    // The shot runs in the host, which lives on, so the manager's destructor has to end it before
    // its observer goes.
    EXPECT_FALSE(host.IsShotActive());
    wheel.Destroy();
}

// ---------------------------------------------------------------------------
// What the manager lends its parts

namespace {

// Held by pointers so that a case can end each part at a moment of its choice. Members are
// destroyed in reverse order, so a manager still there goes before the wheels.
struct WheelAndManager {
    std::unique_ptr<BareWheel> wheel = std::make_unique<BareWheel>();
    std::unique_ptr<BareWheel> other = std::make_unique<BareWheel>();
    std::unique_ptr<CountingManager> manager = std::make_unique<CountingManager>();
};

} // namespace

TEST_F(ManagerFixture, TheManagersPivotBallOutlivesAWheelThatLeavesInAnyOrder)
{
    // Each case ends with the wheels and the manager gone (a wheel goes
    // only once detached, or after the manager); a ball freed twice, used
    // after the wheel freed it or never freed shows under ASan.
    struct Case {
        const char* name;
        void (*run)(WheelAndManager&);
    };
    const Case cases[] = {
        {"detach, the wheel goes, repaint, Destroy",
         [](WheelAndManager& p) {
             // Detaching takes the ball back, so the wheel's destructor has nothing of the
             // manager's to free. The repaint after it would use the ball if it had been freed.
             p.manager->SetHelmdial(nullptr);
             EXPECT_EQ(p.wheel->GetPivotBall(), nullptr);
             p.wheel.reset();
             p.manager->OnDraw();
             EXPECT_TRUE(p.manager->Destroy());
             p.manager.reset();
         }},
        {"detach, the host destroys the wheel, repaint, Destroy",
         [](WheelAndManager& p) {
             p.manager->SetHelmdial(nullptr);
             // A detached wheel is destroyed by its host, which must leave the ball alone as well.
             p.wheel->Destroy();
             p.manager->OnDraw();
             EXPECT_TRUE(p.manager->Destroy());
             p.manager.reset();
             p.wheel.reset();
         }},
        {"detach, the manager goes without Destroy, then the wheel",
         [](WheelAndManager& p) {
             p.manager->SetHelmdial(nullptr);
             p.manager.reset();
             p.wheel.reset();
         }},
        {"Destroy, detach, the wheel goes, then the manager",
         [](WheelAndManager& p) {
             // Here the wheel is still attached during Destroy, and the detaching is done on a
             // manager that has already been destroyed.
             EXPECT_TRUE(p.manager->Destroy());
             p.manager->SetHelmdial(nullptr);
             p.wheel.reset();
             p.manager.reset();
         }},
        {"another wheel, the first goes, Create again, Destroy",
         [](WheelAndManager& p) {
             // Kept to show that exchanging the wheel and calling Create again neither replace the
             // ball nor make a second one.
             PivotBall* ball = p.manager->GetPivotBall();
             p.manager->SetHelmdial(p.other.get());
             p.wheel.reset();
             p.manager->OnDraw();
             ASSERT_TRUE(p.manager->Create());
             // The second Create shares the same ball with the new wheel.
             EXPECT_EQ(p.manager->GetPivotBall(), ball);
             EXPECT_EQ(p.other->GetPivotBall(), ball);
             p.manager->OnDraw();
             EXPECT_TRUE(p.manager->Destroy());
             p.manager->SetHelmdial(nullptr);
             p.other.reset();
             p.manager.reset();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WheelAndManager parts;
        parts.wheel->GetParameters().disableWelcome = true;
        parts.other->GetParameters().disableWelcome = true;
        parts.manager->SetOrbwell(&host);
        parts.manager->SetRenderer(&renderer);
        parts.manager->SetHelmdial(parts.wheel.get());
        ASSERT_TRUE(parts.manager->Create());
        ASSERT_NE(parts.manager->GetPivotBall(), nullptr);
        // Precondition for all cases: manager and wheel share one ball, so the order in which they
        // go matters.
        ASSERT_EQ(parts.wheel->GetPivotBall(), parts.manager->GetPivotBall());
        c.run(parts);
        // Whatever a case left goes in the safe order.
        if (parts.manager)
            parts.manager->Destroy();
        parts.manager.reset();
    }
}

TEST_F(ManagerFixture, ASecondCreateKeepsTheObserverOfARunningMove)
{
    BareWheel wheel;
    wheel.GetParameters().disableWelcome = true;
    manager.SetHelmdial(&wheel);
    Start();
    RewindHistory* history = manager.GetRewindHistory();
    ASSERT_TRUE(manager.FitBoundsToView(Vector3(0, 0, 0), 1.0));
    ASSERT_TRUE(host.IsShotActive());
    // Create is called while the fit is running. If it replaced the observer, the end of the move
    // would go unreported and its second entry would be missing.
    ASSERT_TRUE(manager.Create());
    for (int i = 0; i < 40 && host.IsShotActive(); ++i)
        Frame(0.05);
    // The move that began before the second Create still ends its entry.
    EXPECT_EQ(history->GetElementCount(), 2);
    EXPECT_TRUE(manager.Destroy());
    manager.SetHelmdial(nullptr);
}

TEST_F(ManagerFixture, AWheelThatMadeItsOwnBallGivesItUpWithoutALeak)
{
    BareWheel wheel;
    wheel.GetParameters().disableWelcome = true;
    wheel.SetOrbwell(&host);
    wheel.SetRenderer(&renderer);
    // Created on its own, before any manager, the wheel makes a ball that it owns. When the
    // manager's Create lends it another, the first has to be freed, and the last check of the
    // pointers shows the exchange.
    ASSERT_TRUE(wheel.Create());
    ASSERT_NE(wheel.GetPivotBall(), nullptr);
    manager.SetHelmdial(&wheel);
    Start();
    EXPECT_EQ(wheel.GetPivotBall(), manager.GetPivotBall());
    EXPECT_TRUE(manager.Destroy());
    manager.SetHelmdial(nullptr);
}

TEST_F(ManagerFixture, APartThatLeavesKeepsNothingTheManagerLentIt)
{
    // What a part held just before it was detached, so the caller can check that it had really
    // been lent something and that null afterwards is a change.
    struct Lent {
        RewindHistory* history;
        PivotBall* ball;
    };
    struct Parts {
        CountingCube cube;
        CountingBoard board;
        Cam3DController controller;
        std::vector<std::string> events;
        Tool* removed = nullptr;
    };
    struct Case {
        const char* name;
        bool getsBall;
        void (*attach)(ViewManager&, Parts&);
        // Returns a value, so these lambdas can use EXPECT only; gtest's ASSERT needs a function
        // that returns void.
        Lent (*detach)(ViewManager&, Parts&);
    };
    const Case cases[] = {
        {"cube", false, [](ViewManager& m, Parts& p) { m.SetOrientrix(&p.cube); },
         [](ViewManager& m, Parts& p) {
             const Lent before{p.cube.GetRewindHistory(), nullptr};
             m.SetOrientrix(nullptr);
             EXPECT_EQ(p.cube.GetRewindHistory(), nullptr);
             return before;
         }},
        {"storyboard", false, [](ViewManager& m, Parts& p) { m.SetStoryboard(&p.board); },
         [](ViewManager& m, Parts& p) {
             const Lent before{p.board.GetRewindHistory(), nullptr};
             m.SetStoryboard(nullptr);
             EXPECT_EQ(p.board.GetRewindHistory(), nullptr);
             return before;
         }},
        {"3D controller", true, [](ViewManager& m, Parts& p) { m.SetCam3DController(&p.controller); },
         [](ViewManager& m, Parts& p) {
             const Lent before{p.controller.GetRewindHistory(), p.controller.GetPivotBall()};
             m.SetCam3DController(nullptr);
             EXPECT_EQ(p.controller.GetRewindHistory(), nullptr);
             EXPECT_EQ(p.controller.GetPivotBall(), nullptr);
             return before;
         }},
        {"removed tool", true,
         [](ViewManager& m, Parts& p) {
             p.removed = new ProbeTool(&p.events);
             ASSERT_TRUE(m.AddTool(7, p.removed));
         },
         [](ViewManager& m, Parts& p) {
             const Lent before{p.removed->GetRewindHistory(), p.removed->GetPivotBall()};
             EXPECT_EQ(m.RemoveTool(7), p.removed);
             EXPECT_EQ(p.removed->GetRewindHistory(), nullptr);
             EXPECT_EQ(p.removed->GetPivotBall(), nullptr);
             return before;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Parts and wheel are declared outside the block and outlive the manager, so pointers it
        // left in them would dangle.
        Parts parts;
        BareWheel wheel;
        wheel.GetParameters().disableWelcome = true;
        {
            CountingManager lone;
            lone.SetOrbwell(&host);
            lone.SetRenderer(&renderer);
            lone.SetHelmdial(&wheel);
            c.attach(lone, parts);
            ASSERT_TRUE(lone.Create());
            const Lent before = c.detach(lone, parts);
            // The history belongs to the wheel and the manager only passes it on. The ball is the
            // manager's own, and the cube and the storyboard are not given one.
            EXPECT_EQ(before.history, wheel.GetHistory());
            EXPECT_EQ(before.ball, c.getsBall ? lone.GetPivotBall() : nullptr);
            EXPECT_TRUE(lone.Destroy());
            lone.SetHelmdial(nullptr);
        }
        // A removed tool belongs to the test again. For the other cases the pointer is null and
        // the delete does nothing.
        delete parts.removed;
    }
}

TEST_F(ManagerFixture, ANewWheelsHistoryRecordsTheMovesOfEveryPart)
{
    CountingCube cube;
    Cam3DController controller;
    // Held by pointer so that it can be freed in the middle of the test, while the manager goes on
    // with the second wheel.
    auto first = std::make_unique<BareWheel>();
    BareWheel second;
    first->GetParameters().disableWelcome = true;
    second.GetParameters().disableWelcome = true;
    manager.SetOrientrix(&cube);
    manager.SetCam3DController(&controller);
    manager.SetHelmdial(first.get());
    Start();
    Tool* tool = new ProbeTool(&events);
    ASSERT_TRUE(manager.AddTool(3, tool));
    // A move still running when its wheel leaves and goes must not end in
    // the freed wheel's history.
    ASSERT_TRUE(manager.RestoreCenter(Vector3(1, 0, 0)));
    ASSERT_TRUE(host.IsShotActive());
    manager.SetHelmdial(&second);
    first.reset();
    for (int i = 0; i < 40 && host.IsShotActive(); ++i)
        Frame(0.05);
    // The move began under the first wheel, so its end is not written into the second one's
    // history either; half an entry would have no start to go back to.
    EXPECT_EQ(second.GetHistory()->GetElementCount(), 0);
    // Changing the wheel passes the new history to parts attached long before, including a tool
    // added after Create.
    EXPECT_EQ(cube.GetRewindHistory(), second.GetHistory());
    EXPECT_EQ(controller.GetRewindHistory(), second.GetHistory());
    EXPECT_EQ(tool->GetRewindHistory(), second.GetHistory());
    // A fit after the change is recorded whole in the new wheel's history.
    EXPECT_TRUE(manager.FitBoundsToView(Vector3(5, 0, 0), 1.0));
    for (int i = 0; i < 40 && host.IsShotActive(); ++i)
        Frame(0.05);
    EXPECT_EQ(second.GetHistory()->GetElementCount(), 2);
    EXPECT_TRUE(manager.Destroy());
    manager.SetHelmdial(nullptr);
    manager.SetOrientrix(nullptr);
    manager.SetCam3DController(nullptr);
}
