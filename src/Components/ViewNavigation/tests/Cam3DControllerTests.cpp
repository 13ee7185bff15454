// The 3D controller: input filtering, the operation's begin, steps and end,
// the pivot ball, button commands and the refused walk.
#include "NavTestSupport.h"

#include "ViewNavigation/Cam3DController.h"
#include "ViewNavigation/RecordingRenderer.h"
#include "ViewNavigation/RewindHistory.h"
#include "ViewNavigation/Tool.h"

#include <string>
#include <vector>

using namespace Orbwell;

// Turns callbacks into strings in the order they arrive, so a test can compare a whole sequence at
// once. Of an input only the first translation value is kept.
struct ControllerLog : Cam3DControllerObserver {
    explicit ControllerLog(Cam3DController* c) : Cam3DControllerObserver(c) {}
    std::vector<std::string> events;
    void On3DControllerInput(double tx, double, double, double, double, double) override
    {
        events.push_back("input " + std::to_string(tx));
    }
    void On3DControllerKeyDown(int key) override { events.push_back("down " + std::to_string(key)); }
    void On3DControllerKeyUp(int key) override { events.push_back("up " + std::to_string(key)); }
    void OnNavigationModeChanged(Cam3DControllerParameters::NavigationMode m) override
    {
        events.push_back("mode " + std::to_string(int(m)));
    }
};

// The controller holds pointers to the renderer, ball and history, and the log takes the
// controller's address in its initializer. Members are destroyed in reverse order, so keep the log
// after the controller and the controller after what it points to.
struct ControllerFixture : NavTest::HostFixture {
    NavHost::RecordingRenderer renderer;
    ManualTimerService timers;
    PivotBall ball;
    RewindHistory history;
    Cam3DController controller;
    ControllerLog log{&controller};
    ControllerFixture()
    {
        // This registers a member of the fixture outside the fixture, so the destructor has to
        // take it back.
        SetTimerService(&timers);
        ball.SetOrbwell(&host);
        ball.SetRenderer(&renderer);
        history.SetOrbwell(&host);
        controller.SetOrbwell(&host);
        controller.SetRenderer(&renderer);
        controller.SetPivotBall(&ball);
        controller.SetRewindHistory(&history);
        controller.AddObserver(&log);
        controller.Create();
        host.PerformOperations();
    }
    ~ControllerFixture() override
    {
        // The body of a destructor runs before members are destroyed, so controller and ball are
        // shut down while the host, renderer and timers still exist. The timer service is
        // withdrawn last, which leaves it available to both Destroy calls.
        controller.Destroy();
        ball.Destroy();
        SetTimerService(nullptr);
    }
    // Sends one device event and then runs one frame of 1/60 s. The vectors are taken by value
    // because the controller writes its filtered values back into its arguments; a caller can
    // therefore reuse the same vector. The answer is the controller's, not the frame's.
    bool Input(Vector3 t, Vector3 r = Vector3())
    {
        const bool answer = controller.On3DControllerInput(t, r);
        Frame(1.0 / 60.0);
        return answer;
    }
};

TEST(NavControllerInput, ThresholdSensitivityAndMultipliers)
{
    // A value at the threshold counts as zero, and beyond it only the excess is scaled: 15 with
    // threshold 5 leaves 10, times 0.00015. The response therefore starts from zero without a
    // jump, and a negative input mirrors it.
    EXPECT_EQ(Cam3DController::AdjustInputParameter(0.00015, 5.0, 5.0), 0.0);
    EXPECT_DOUBLE_EQ(Cam3DController::AdjustInputParameter(0.00015, 5.0, 15.0), 10 * 0.00015);
    EXPECT_DOUBLE_EQ(Cam3DController::AdjustInputParameter(0.00015, 5.0, -15.0), -10 * 0.00015);
    Cam3DControllerParameters p;
    // The nines are markers: finding 9 afterwards shows that the call wrote nothing there.
    double m[3] = {9, 9, 9};
    p.GetRotationMultipliers(Cam3DControllerParameters::Pan, m); // none for Pan: untouched
    EXPECT_EQ(m[0], 9.0);
    p.GetTranslationMultipliers(Cam3DControllerParameters::Walk, m);
    EXPECT_EQ(m[2], 0.4);
}

TEST_F(ControllerFixture, FirstEventBeginsWithoutMovingAndAZeroEventEnds)
{
    const CameraParameters start = host.GetHostCamera();
    // The first event begins the operation but applies no motion, even though a frame follows it.
    EXPECT_TRUE(Input(Vector3(1005, 0, 0)));
    EXPECT_TRUE(controller.IsOperating());
    EXPECT_TRUE(host.IsOperationActive(Operation3DController));
    EXPECT_TRUE(NavTest::SameCamera(host.GetHostCamera(), start));
    // While operating the mode and upright flags are the controller's.
    EXPECT_TRUE(Settings().preserveOrbitUpDirection);
    // 1005 less the threshold of 5 leaves 1000. Times 0.00015 that is 0.15, times the multiplier
    // 0.6 it is 0.09, and across a view 20 wide it moves the camera by -1.8 in x.
    Input(Vector3(1005, 0, 0));
    // The pan child moves by the input times the view's width at the pivot
    // (20 at 45 degrees and distance 10), the scene following the device.
    EXPECT_NEAR(host.GetHostCamera().position.x - start.position.x, -0.00015 * 1000 * 0.6 * 20, 1e-12);
    // An event with no translation and no rotation ends the operation. Asking for OperationAll
    // afterwards shows that no child operation was left running.
    Input(Vector3());
    EXPECT_FALSE(controller.IsOperating());
    EXPECT_FALSE(host.IsOperationActive(OperationAll));
    EXPECT_EQ(history.GetElementCount(), 2); // where it began, where it ended
    // Three entries for three Input calls, so the zero event that ends the operation is reported
    // too.
    EXPECT_EQ(log.events.size(), 3u);
}

TEST_F(ControllerFixture, PivotBallShowsAtTheFourthRotationStepInObjectModeOnly)
{
    const Vector3 turn(0, 105, 0);
    // The beginning event is not a rotation step, so the ball appears on the fifth event, which is
    // the fourth step.
    Input(Vector3(), turn); // begins only
    for (int step = 1; step <= 3; ++step) {
        Input(Vector3(), turn);
        EXPECT_FALSE(ball.IsVisible()) << step;
    }
    Input(Vector3(), turn);
    EXPECT_TRUE(ball.IsVisible());
    Input(Vector3());
    EXPECT_FALSE(ball.IsVisible()); // the end hides it

    controller.SetNavigationMode(Cam3DControllerParameters::Walk);
    // One event to begin and seven steps, well past the four that were enough before the mode
    // changed.
    for (int step = 0; step < 8; ++step)
        Input(Vector3(), turn);
    EXPECT_FALSE(ball.IsVisible());
    Input(Vector3());
}

TEST_F(ControllerFixture, KeysMapToCommandsAndModeChangesAreTold)
{
    // Command 22 is refused, while -1 is accepted and means a key that is known but does nothing.
    // The two key-down answers below differ for that reason: true for such a key, false for one
    // not in the map.
    EXPECT_FALSE(controller.MapKey(7, 22));
    EXPECT_TRUE(controller.MapKey(7, -1));
    EXPECT_TRUE(controller.On3DControllerKeyDown(7)); // mapped, but no command
    EXPECT_FALSE(host.IsShotActive());
    EXPECT_FALSE(controller.On3DControllerKeyDown(8)); // unmapped

    controller.MapKey(1, 21);
    log.events.clear();
    // The command runs before the key observers are told, hence "mode 3" ahead of "down 1" in the
    // log.
    EXPECT_TRUE(controller.On3DControllerKeyDown(1));
    EXPECT_EQ(controller.GetNavigationMode(), Cam3DControllerParameters::Pan);
    EXPECT_EQ(log.events, (std::vector<std::string>{"mode 3", "down 1"}));
    EXPECT_TRUE(controller.On3DControllerKeyUp(1));

    // Rotation input in Pan mode is dropped before it is adjusted.
    Vector3 t, r(0, 500, 0);
    // Called directly and not through Input, because the test needs the filtered rotation that is
    // written back into r.
    controller.On3DControllerInput(t, r);
    EXPECT_EQ(r, Vector3());

    // A top-view button starts a view-align shot; its end is recorded.
    controller.MapKey(2, 1);
    controller.On3DControllerKeyDown(2);
    ASSERT_TRUE(host.IsShotActive());
    // Counted after the shot has started, so the one extra element below can only come from its
    // end.
    const int before = history.GetElementCount();
    while (host.IsShotActive())
        Frame(0.125);
    EXPECT_EQ(history.GetElementCount(), before + 1);
    const CameraParameters& c = host.GetHostCamera();
    EXPECT_TRUE(NavTest::VectorNear(NavTest::Unit(c.target - c.position), Vector3(0, -1, 0), 1e-9));
}

TEST_F(ControllerFixture, WalkWithAnOrthographicCameraShowsTheMessageWhenSwitchingIsOff)
{
    CameraParameters c = host.GetHostCamera();
    c.projection = Orthographic;
    host.SetHostCamera(c);
    host.PerformOperations();
    Settings().autoSwitchProjection = false;
    controller.SetNavigationMode(Cam3DControllerParameters::Walk);
    // Drops the entry for the mode change, so the empty log below speaks for the refused input
    // alone.
    log.events.clear();
    // The event is answered true although the walk is refused: it counts as handled, yet no
    // operation begins and the observers are not told.
    EXPECT_TRUE(Input(Vector3(1005, 0, 0)));
    EXPECT_FALSE(controller.IsOperating());
    EXPECT_NE(controller.GetHUDMessage(), nullptr);
    EXPECT_TRUE(log.events.empty());
    // The message is taken down by a timer. The clock has to move before the pump, or the timer
    // would not yet be due.
    clock.Advance(0.5);
    timers.Pump();
    EXPECT_EQ(controller.GetHUDMessage(), nullptr);

    // Switching allowed: the camera turns perspective and the walk begins.
    Settings().autoSwitchProjection = true;
    Input(Vector3(1005, 0, 0));
    EXPECT_TRUE(controller.IsOperating());
    EXPECT_EQ(host.GetHostCamera().projection, Perspective);
    Input(Vector3());
}

TEST_F(ControllerFixture, AControllerGoneBeforeItsShotEndsIsNotCalledBack)
{
    // On the heap so that it can be destroyed in the middle of the test while the host lives on.
    auto scoped = std::make_unique<Cam3DController>();
    scoped->SetOrbwell(&host);
    scoped->SetRewindHistory(&history);
    scoped->MapKey(4, 7); // home view
    scoped->On3DControllerKeyDown(4);
    ASSERT_TRUE(host.IsShotActive());
    scoped.reset(); // ends the watched shot first
    EXPECT_FALSE(host.IsShotActive());
    // Had the host kept the destroyed controller as the shot's observer, this frame could call
    // into freed memory.
    Frame(0.1);
}
