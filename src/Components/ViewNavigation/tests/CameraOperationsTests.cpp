// The camera core: operations and shots begun, advanced once per frame and
// ended, observers told, the projection kept in step with the view.
#include "NavTestSupport.h"

#include <string>
#include <type_traits>
#include <vector>

using namespace Orbwell;
using NavTest::HostFixture;
using NavTest::VectorNear;

namespace {

// Writes operation and shot callbacks into one list, so their relative order shows as well. The
// numbers in the strings are the values of OperationType, for example 0 for pan, 1 for orbit and 5
// for zoom.
struct EventLog : OperationObserver, ShotObserver {
    std::vector<std::string> events;
    CameraParameters lastShotCamera;
    void OnOperationBegun(OperationType t, const CameraParameters&) override
    {
        events.push_back("begin " + std::to_string(int(t)));
    }
    void OnOperationPerformed(OperationType t, double, const CameraParameters&) override
    {
        events.push_back("step " + std::to_string(int(t)));
    }
    void OnOperationEnded(OperationType t) override { events.push_back("end " + std::to_string(int(t))); }
    // Copies the camera it is handed, so the test can look at it after the callback has returned.
    void OnShotEnded(const Shot*, const CameraParameters& c) override
    {
        events.push_back("shot ended");
        lastShotCamera = c;
    }
};

} // namespace

struct CameraOpsFixture : HostFixture {};

// The core owns its operations and shot: a copy would free them twice.
static_assert(!std::is_copy_constructible_v<CameraOperations> && !std::is_copy_assignable_v<CameraOperations>);

TEST_F(CameraOpsFixture, OperationTypesOutsideTheTableAreRefused)
{
    // 11 is the first number past the table. OperationAll names no single kind, so it cannot be
    // begun and GetActiveOperation-style questions about it are answered for the whole set. Ending
    // with it is accepted even when nothing runs.
    EXPECT_FALSE(host.BeginOperation(OperationType(11), 0, 0));
    EXPECT_FALSE(host.BeginOperation(OperationAll, 0, 0));
    EXPECT_FALSE(host.BeginOperation(OperationType(-1), 0, 0));
    EXPECT_TRUE(host.EndOperation(OperationAll));
    EXPECT_FALSE(host.EndOperation(OperationType(11)));
    EXPECT_FALSE(host.UpdateOperationParams(1, 2, OperationType(13)));
    // A valid kind that is not running is no error, in contrast to the unknown type 13 above.
    EXPECT_TRUE(host.UpdateOperationParams(1, 2, OperationPan)); // not running: skipped
    EXPECT_EQ(host.GetActiveOperation(OperationType(11)), nullptr);
    EXPECT_FALSE(host.IsOperationActive(OperationAll));
}

TEST_F(CameraOpsFixture, OperationsBeginStepAndEndWithObserversTold)
{
    EventLog log;
    host.AddOperationObserver(&log);
    // Zoom is begun before pan on purpose for the expected list: steps and ends come in the order
    // of the type numbers, 0 before 5, and not in the order of beginning.
    ASSERT_TRUE(host.BeginOperation(OperationZoom, 10, 10));
    ASSERT_TRUE(host.BeginOperation(OperationPan, 10, 10));
    EXPECT_TRUE(host.IsOperationActive(OperationAll));
    EXPECT_NE(host.GetActiveOperation(OperationPan), nullptr);
    Frame(0.02);
    EXPECT_TRUE(host.EndOperation(OperationAll));
    EXPECT_FALSE(host.IsOperationActive(OperationAll));
    const std::vector<std::string> expected = {"begin 5", "begin 0", "step 0", "step 5", "end 0", "end 5"};
    EXPECT_EQ(log.events, expected);
    // The log is a local while the host belongs to the fixture. Without the removal the host would
    // keep a pointer to a dead object, and the EndOperation below would still add to the log.
    host.RemoveOperationObserver(&log);
    host.BeginOperation(OperationPan, 0, 0);
    EXPECT_EQ(log.events.size(), expected.size());
    host.EndOperation(OperationAll);
}

TEST_F(CameraOpsFixture, BeginningARunningKindEndsTheOldOneFirst)
{
    EventLog log;
    host.AddOperationObserver(&log);
    host.BeginOperation(OperationOrbit, 0, 0);
    // Dangling once the next BeginOperation has ended this operation. It must not be dereferenced,
    // and comparing it with the new pointer would prove nothing, since the allocator may reuse the
    // address.
    const Operation* first = host.GetActiveOperation(OperationOrbit);
    host.BeginOperation(OperationOrbit, 5, 5);
    EXPECT_NE(host.GetActiveOperation(OperationOrbit), nullptr);
    const std::vector<std::string> expected = {"begin 1", "end 1", "begin 1"};
    EXPECT_EQ(log.events, expected);
    (void)first; // freed; the sanitizer build reports a leak otherwise
    host.RemoveOperationObserver(&log);
}

TEST_F(CameraOpsFixture, IdleFrameAnswersFalseAndResetsTheStopwatch)
{
    // Only redraws is cleared here. The check on applied therefore covers the time since the host
    // was set up as well.
    host.redraws = 0;
    EXPECT_FALSE(Frame(0.5));
    EXPECT_EQ(host.redraws, 0);
    EXPECT_EQ(host.applied, 0);
    // After a reset the first measured interval is 0.
    host.BeginOperation(OperationSlide, 0, 0);
    // The cursor is displaced before the first frame, so a slide that depends on time has
    // something to do as soon as an interval is measured. The 3 s frame measures 0 and leaves the
    // camera as it was; the 0.1 s frame moves it.
    host.UpdateOperationParams(100, 0, OperationSlide);
    const CameraParameters before = host.GetHostCamera();
    EXPECT_TRUE(Frame(3.0));
    // Exact comparison matters: a tolerant one such as CameraCheckEqual would let a tiny movement
    // pass as none.
    EXPECT_TRUE(NavTest::ExactlyEqual(host.GetHostCamera(), before));
    EXPECT_TRUE(Frame(0.1));
    EXPECT_FALSE(NavTest::ExactlyEqual(host.GetHostCamera(), before));
}

TEST_F(CameraOpsFixture, AutoOrthographicFollowsTheViewButNotDuringAnOrbit)
{
    CameraParameters c = host.GetHostCamera();
    c.autoOrthographic = true;
    host.SetHostCamera(c);
    host.BeginOperation(OperationPan, 0, 0);
    Frame(0.02);
    EXPECT_EQ(host.GetHostCamera().projection, Orthographic);
    host.EndOperation(OperationPan);
    // The view still lies along an axis, so it is the running orbit that turns the projection back
    // to perspective.
    host.BeginOperation(OperationOrbit, 0, 0);
    Frame(0.02);
    EXPECT_EQ(host.GetHostCamera().projection, Perspective);
    host.EndOperation(OperationOrbit);
    // Off an axis by more than the tolerance: perspective.
    c.position = Vector3(0.01, 0, 10);
    host.SetHostCamera(c);
    host.BeginOperation(OperationPan, 0, 0);
    Frame(0.02);
    EXPECT_EQ(host.GetHostCamera().projection, Perspective);
    host.EndOperation(OperationPan);
}

TEST_F(CameraOpsFixture, ProjectionBlendTakesASeventhOfASecond)
{
    Settings().useProjectionTransitions = true;
    CameraParameters c = host.GetHostCamera();
    c.projection = Orthographic;
    // The blend runs towards 1 for an orthographic camera and rests at -1 for a perspective one.
    // Starting from 0 leaves exactly one unit to cover.
    c.projectionBlend = 0.0;
    host.SetHostCamera(c);
    host.BeginOperation(OperationPan, 0, 0);
    Frame(0.0); // first frame after a reset measures 0
    // Frames of 1/128 s keep the clock exact: 7/128 of blend each.
    int frames = 0;
    // The limit of 100 keeps a blend that never finishes from hanging the test.
    while (host.GetHostCamera().projectionBlend < 1.0 && frames < 100) {
        Frame(1.0 / 128.0);
        ++frames;
    }
    // After 18 frames the blend is 18 * 7 / 128 = 0.984, still short. The 19th would reach 1.039,
    // and the exact 1.0 expected below shows that it is clamped.
    EXPECT_EQ(frames, 19);
    EXPECT_LT((frames - 1) / 128.0, 1.0 / 7.0);
    EXPECT_GE(frames / 128.0, 1.0 / 7.0);
    EXPECT_EQ(host.GetHostCamera().projectionBlend, 1.0);
    host.EndOperation(OperationPan);
    // Nothing moving and no time measured: the blend jumps to its end.
    c.projectionBlend = -1.0;
    c.projection = Perspective;
    host.SetHostCamera(c);
    EXPECT_FALSE(Frame(1.0)); // idle: the stopwatch is reset
    c.projection = Orthographic;
    c.projectionBlend = 0.3;
    host.SetHostCamera(c);
    // The stopwatch was just reset, so this frame measures 0 in spite of the 5 s. A step scaled by
    // time would leave the blend at 0.3.
    EXPECT_TRUE(Frame(5.0));
    EXPECT_EQ(host.GetHostCamera().projectionBlend, 1.0);
}

TEST_F(CameraOpsFixture, ShotsEndBeforeTheNextBeginsAndTellTheirObserver)
{
    EventLog log;
    TrackShotParameters track;
    track.duration = 1.0;
    track.distance = 2.0;
    // An observer belongs to the running shot. It is refused without a shot, and a null one is
    // refused even with a shot, so it has to be set after BeginShot.
    EXPECT_FALSE(host.SetActiveShotObserver(&log));
    ASSERT_TRUE(host.BeginShot(track));
    EXPECT_FALSE(host.SetActiveShotObserver(nullptr));
    EXPECT_TRUE(host.SetActiveShotObserver(&log));
    ZoomShotParameters zoom;
    zoom.duration = 1.0;
    zoom.fraction = 0.5;
    // Beginning a shot ends the one before it, and the old observer hears of it during this call.
    ASSERT_TRUE(host.BeginShot(zoom));
    EXPECT_EQ(log.events, std::vector<std::string>{"shot ended"});
    EXPECT_NE(dynamic_cast<const ZoomShot*>(host.GetActiveShot()), nullptr);
    // The new shot has no observer: ending it tells nobody.
    EXPECT_TRUE(host.EndShot());
    EXPECT_EQ(log.events.size(), 1u);
    EXPECT_FALSE(host.IsShotActive());
    // Ending is accepted with no shot running, whereas advancing then answers false.
    EXPECT_TRUE(host.EndShot());
    EXPECT_FALSE(host.AdvanceActiveShot(0.1));
}

TEST_F(CameraOpsFixture, FramesAdvanceAShotToItsEnd)
{
    EventLog log;
    TrackShotParameters track;
    track.duration = 0.5;
    track.distance = 3.0;
    track.direction = 0; // right
    host.BeginShot(track);
    host.SetActiveShotObserver(&log);
    int frames = 0;
    // The frame limit stops the loop if the shot fails to end.
    while (host.IsShotActive() && frames < 100) {
        Frame(0.125);
        ++frames;
    }
    EXPECT_FALSE(host.IsShotActive());
    EXPECT_TRUE(VectorNear(host.GetHostCamera().position, Vector3(3, 0, 10), 1e-12));
    // The observer is handed the camera at the end of the move, the same position the host is left
    // with.
    EXPECT_TRUE(VectorNear(log.lastShotCamera.position, Vector3(3, 0, 10), 1e-12));
    // The first frame measures 0 and every advance writes the time before
    // its step: elapsed 0, 0, 0.125 ... 0.5, where the end is written.
    EXPECT_EQ(frames, 6);
}

TEST_F(CameraOpsFixture, AdvanceActiveShotAppliesOnlyRunningChanges)
{
    ZoomShotParameters zoom;
    zoom.duration = 1.0;
    zoom.fraction = 0.5;
    host.BeginShot(zoom);
    const int applied = host.applied;
    // The interval is passed in directly, so the clock plays no part. An advance writes the camera
    // for the time elapsed so far and then adds its interval: the first call shows progress 0, the
    // second 0.5.
    EXPECT_TRUE(host.AdvanceActiveShot(0.5)); // progress 0: unchanged camera
    EXPECT_EQ(host.applied, applied);
    EXPECT_TRUE(host.AdvanceActiveShot(0.5));
    EXPECT_EQ(host.applied, applied + 1);
    // The two intervals add up to the full duration, yet the shot stays active. A caller of
    // AdvanceActiveShot has to end it separately, unlike one that runs frames.
    EXPECT_TRUE(host.IsShotActive()); // a finished shot is not ended here
}

TEST_F(CameraOpsFixture, WorldDirectionsFollowTheCoordinateChoice)
{
    Settings().ucsUpDirection = Vector3(0, 0, 1);
    Settings().ucsFrontDirection = Vector3(0, 1, 0);
    // While world coordinates are in use the UCS directions set above are ignored and Y is up.
    // Switching the flag off makes the same query return the UCS vector.
    EXPECT_EQ(host.GetWorldUpDirection(), Vector3(0, 1, 0));
    Settings().useWorldCoordinates = false;
    EXPECT_EQ(host.GetWorldUpDirection(), Vector3(0, 0, 1));
    EXPECT_EQ(host.GetWorldFrontDirection(), Vector3(0, 1, 0));
    EXPECT_TRUE(NavTest::ExactlyEqual(host.GetHomeCamera(), Settings().homeCamera));
}
