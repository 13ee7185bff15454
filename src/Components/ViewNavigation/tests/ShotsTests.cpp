// Shots: timing, the parameterised camera moves, the orientation shots and
// the fits they fly to.
#include "NavTestSupport.h"

#include <cmath>
#include <memory>

using namespace Orbwell;
using NavTest::HostFixture;
using NavTest::VectorNear;

// Holds one shot at a time. Each Start destroys the shot of the previous call, so a pointer from
// an earlier Start must not be used after the next one.
struct ShotsFixture : HostFixture {
    // The shot starts from the host camera as the core last read it.
    template <class ShotT, class Params>
    ShotT* Start(const Params& params)
    {
        // Runs before InitShot so that a camera just given to SetHostCamera is the one the shot
        // starts from. Without it the shot could begin from an older reading.
        host.PerformOperations();
        auto* shot = new ShotT(params);
        shot->InitShot(&host);
        // The new shot is already initialised when the old one is deleted here; from now on the
        // fixture owns the pointer it returns.
        owned.reset(shot);
        return shot;
    }
    CameraParameters Camera() const { return host.GetHostCamera(); }
    std::unique_ptr<Shot> owned;
};

// AdvanceShot writes the camera for the time elapsed so far and only then adds its step. That is
// why a shot of duration 1 needs a further call after its steps sum to 1: that call writes
// progress 1 and returns false.
TEST_F(ShotsFixture, FirstAdvanceWritesProgressZeroAndZeroDurationTheEnd)
{
    TrackShotParameters p;
    p.direction = 0;
    p.distance = 4;
    p.duration = 1;
    // The host camera stands at x = 0 and the track is 4 long. Anchor 0 makes the camera the start
    // (0 to 4), anchor 1 the middle (-2 to 2) and anchor 2 the end (-4 to 0).
    for (auto [anchor, startX] : {std::pair{0, 0.0}, {1, -2.0}, {2, -4.0}}) {
        p.cameraPosition = anchor;
        TrackShot* shot = Start<TrackShot>(p);
        CameraParameters c = Camera();
        EXPECT_TRUE(shot->AdvanceShot(0.25, c));
        EXPECT_EQ(shot->GetProgress(), 0.0);
        EXPECT_NEAR(c.position.x, startX, 1e-12);
        EXPECT_EQ(shot->GetElapsedTime(), 0.25);
        // Still writes the pose for elapsed 0.25, then raises the elapsed time to exactly 1.
        shot->AdvanceShot(0.75, c);
        EXPECT_FALSE(shot->AdvanceShot(0.1, c)); // elapsed 1: the end
        EXPECT_EQ(shot->GetProgress(), 1.0);
        EXPECT_NEAR(c.position.x, startX + 4, 1e-12);
    }
    p.cameraPosition = 0;
    // A duration of 0 must not be divided by: the first call, even with a step of 0, writes the
    // end pose and reports the shot as over.
    p.duration = 0;
    TrackShot* instant = Start<TrackShot>(p);
    CameraParameters c = Camera();
    EXPECT_FALSE(instant->AdvanceShot(0.0, c));
    EXPECT_NEAR(c.position.x, 4, 1e-12);
}

// Each record carries one value its shot can't use: an anchor or direction out of range, no
// keyframes at all, or key times that don't match the keyframes. Such a shot has to end on its
// first advance and leave the camera bit for bit as it was.
TEST_F(ShotsFixture, RecordsOutsideTheirValuesEndWithoutTouchingTheCamera)
{
    TrackShotParameters badAnchor;
    badAnchor.cameraPosition = 3;
    badAnchor.duration = 1;
    ZoomShotParameters badDirection;
    badDirection.direction = 2;
    badDirection.duration = 1;
    SpinShotParameters badSpin;
    badSpin.direction = -1;
    badSpin.duration = 1;
    KeyframeShotParameters empty;
    empty.duration = 1;
    KeyframeShotParameters mismatched;
    mismatched.duration = 1;
    // Three keyframes against two key times, so the last keyframe has no time to belong to.
    mismatched.keyframes.resize(3, Camera());
    mismatched.keyTimes = {0.0, 1.0};
    PanZoomShotParameters panZoom;
    panZoom.duration = 1;
    panZoom.inOutDistance = 1;

    const CameraParameters before = Camera();
    std::vector<std::unique_ptr<Shot>> shots;
    shots.emplace_back(new TrackShot(badAnchor));
    shots.emplace_back(new ZoomShot(badDirection));
    shots.emplace_back(new SpinShot(badSpin));
    shots.emplace_back(new KeyframeShot(empty));
    shots.emplace_back(new KeyframeShot(mismatched));
    // These shots bypass Start, so the host camera is read once here before any of them is
    // initialised.
    host.PerformOperations();
    for (auto& shot : shots) {
        shot->InitShot(&host);
        // Each shot gets its own copy, so a change made by one can't show up in the check of
        // another.
        CameraParameters c = before;
        EXPECT_FALSE(shot->AdvanceShot(0.0, c));
        EXPECT_TRUE(NavTest::ExactlyEqual(c, before));
    }
    // A camera with its target on its position has no view to pan along.
    CameraParameters flat = before;
    // With target and position equal the view vector has length 0 and can't be normalised. The pan
    // and zoom record itself is valid; it is the camera that makes the shot end.
    flat.target = flat.position;
    host.SetHostCamera(flat);
    PanZoomShot* pz = Start<PanZoomShot>(panZoom);
    CameraParameters c = flat;
    EXPECT_FALSE(pz->AdvanceShot(0.0, c));
    EXPECT_TRUE(NavTest::ExactlyEqual(c, flat));
}

// A fraction of 1 would put the eye on the pivot and shrink the orthographic size to 0, so larger
// requests are held just below 1.
TEST_F(ShotsFixture, ZoomShotStopsShortOfThePivotOnAnOrthographicCamera)
{
    CameraParameters ortho = Camera();
    ortho.projection = Orthographic;
    host.SetHostCamera(ortho);
    ZoomShotParameters p;
    p.duration = 1;
    p.fraction = 1.5;
    ZoomShot* shot = Start<ZoomShot>(p);
    CameraParameters c = ortho;
    shot->AdvanceShot(1.0, c);
    EXPECT_FALSE(shot->AdvanceShot(0.0, c));
    // The asked 1.5 is cut to 0.9999998807907104, which leaves the eye about 0.0000012 in front of
    // the pivot at z = 0. The comparison is exact, so both the limit and the order of the
    // arithmetic are pinned.
    EXPECT_EQ(c.position.z, 10 - 10 * 0.9999998807907104);
    EXPECT_GT(c.position.z, 0.0);

    // An ordinary fraction scales both sizes by what is left of the distance: 1 - 1/3 = 2/3, so 4
    // x 3 becomes about 2.667 x 2.
    p.fraction = 1.0 / 3.0;
    shot = Start<ZoomShot>(p);
    c = ortho;
    shot->AdvanceShot(1.0, c);
    shot->AdvanceShot(0.0, c);
    EXPECT_NEAR(c.orthoWidth, 4.0 * 2 / 3, 1e-12);
    EXPECT_NEAR(c.orthoHeight, 3.0 * 2 / 3, 1e-12);
}

// The keyframes differ in x and carry the same number in extra2, which shows that extra2 is
// blended with the same weight as the position.
TEST_F(ShotsFixture, KeyframeShotBlendsBetweenItsKeyTimes)
{
    KeyframeShotParameters p;
    p.duration = 2;
    for (double x : {0.0, 10.0, 40.0}) {
        CameraParameters k = Camera();
        k.position = Vector3(x, 0, 10);
        k.target = Vector3(x, 0, 0);
        k.extra2 = x;
        p.keyframes.push_back(k);
    }
    // Key times are fractions of the whole duration, not seconds: 0.25 of a 2 second shot is
    // reached after half a second.
    p.keyTimes = {0.0, 0.25, 1.0};
    KeyframeShot* shot = Start<KeyframeShot>(p);
    CameraParameters c = Camera();
    shot->AdvanceShot(1.0, c); // progress 0: keyframe 0 whole
    EXPECT_EQ(c.position.x, 0.0);
    // Set after the first advance and before the blended one: a blend between keyframes must leave
    // the projectionBlend of the camera passed in alone.
    c.projectionBlend = 0.7;
    shot->AdvanceShot(0.0, c); // progress 0.5
    // Progress 0.5 lies between key times 0.25 and 1, at (0.5 - 0.25) / 0.75 = 1/3 of the way, so
    // x = 10 + 30 / 3 = 20.
    EXPECT_NEAR(c.position.x, 10 + (40 - 10) / 3.0, 1e-12);
    EXPECT_NEAR(c.extra2, 20.0, 1e-12);
    EXPECT_EQ(c.projectionBlend, 0.7);
    // Without key times the keyframes are spread evenly: 0.5 is keyframe 1.
    p.keyTimes.clear();
    shot = Start<KeyframeShot>(p);
    c = Camera();
    shot->AdvanceShot(1.0, c);
    shot->AdvanceShot(0.0, c);
    // Three keyframes without times sit at 0, 0.5 and 1, so progress 0.5 meets the middle one with
    // nothing left to blend and the comparison can be exact.
    EXPECT_EQ(c.position.x, 10.0);
}

// The new centre lies on the line of sight from (0, 0, 10), so no turn or sideways move is needed.
// The eye stays put while the distance to the target grows from 10 to 15.
TEST_F(ShotsFixture, CentreShotStraightAheadMovesOnlyTargetAndPivot)
{
    CenterShotParameters p;
    p.center = Vector3(0, 0, -5);
    p.duration = 1;
    p.easeEnd = 1;
    CenterShot* shot = Start<CenterShot>(p);
    CameraParameters c = Camera();
    shot->AdvanceShot(1.0, c);
    EXPECT_FALSE(shot->AdvanceShot(0.0, c));
    EXPECT_EQ(c.position, Vector3(0, 0, 10));
    EXPECT_EQ(c.target, Vector3(0, 0, -5));
    EXPECT_EQ(c.pivot, Vector3(0, 0, -5));
}

// Four shots, each started from the fixture's camera at (0, 0, 10) looking at the origin. Each one
// checks which of position, target and pivot the shot may move and which it must keep.
TEST_F(ShotsFixture, OrbitSpinCraneAndLookShotsMoveAsTheirRecordsSay)
{
    OrbitShotParameters orbit;
    orbit.duration = 1;
    orbit.leftRightAngle = 90;
    OrbitShot* o = Start<OrbitShot>(orbit);
    CameraParameters c = Camera();
    o->AdvanceShot(1.0, c);
    o->AdvanceShot(0.0, c);
    EXPECT_NEAR((c.position - c.target).Length(), 10, 1e-12);
    // A quarter turn about the target takes the eye from the z axis to the x axis at the same
    // distance of 10. The absolute value leaves the side it turns to open.
    EXPECT_NEAR(std::fabs(c.position.x), 10, 1e-12);

    SpinShotParameters spin;
    spin.duration = 0;
    spin.angle = 90;
    SpinShot* s = Start<SpinShot>(spin);
    c = Camera();
    s->AdvanceShot(0.0, c);
    EXPECT_EQ(c.position, Vector3(0, 0, 10));
    // A spin turns the view about a fixed eye and puts the target at distance 1, not at the former
    // 10. After 90 degrees the view is level and sideways, so the target's z equals the eye's.
    EXPECT_NEAR((c.target - c.position).Length(), 1.0, 1e-12);
    EXPECT_NEAR(c.target.z, 10, 1e-12);
    // The pivot has to follow the shortened target; otherwise it would stay at the old point,
    // which the camera no longer looks at.
    EXPECT_EQ(c.pivot, c.target);

    CraneShotParameters crane;
    crane.direction = 1;
    crane.duration = 0;
    crane.upDownDistance = 2;
    // A ratio of 0 removes the forward part of the crane move, so only the rise of 2 along y
    // remains.
    crane.inOutRatio = 0;
    CraneShot* cr = Start<CraneShot>(crane);
    c = Camera();
    cr->AdvanceShot(0.0, c);
    EXPECT_TRUE(VectorNear(c.position, Vector3(0, 2, 10), 1e-12));

    LookShotParameters look;
    look.duration = 0;
    look.upDownAngle = 30;
    LookShot* l = Start<LookShot>(look);
    c = Camera();
    l->AdvanceShot(0.0, c);
    EXPECT_EQ(c.position, Vector3(0, 0, 10));
    // Unlike the spin, a look keeps the viewing distance: tilting by 30 degrees at distance 10
    // moves the target 10 * sin 30 = 5 up or down.
    EXPECT_NEAR(std::fabs(c.target.y), 10 * std::sin(30 * Math::DEG_TO_RAD), 1e-12);
}

// The zoom rectangle shot derives its zoom from the depth of the pivot: old depth divided by the
// depth left after the forward move. The look-at shot works out an eye position from a point, a
// normal and a distance.
TEST_F(ShotsFixture, ZoomRectangleAndLookAtShots)
{
    ZoomRectShotParameters rect;
    rect.duration = 1;
    rect.forwardOffset = 5;
    ZoomRectShot* zr = Start<ZoomRectShot>(rect);
    EXPECT_EQ(zr->GetZoomFactor(), 1.0);
    CameraParameters c = Camera();
    zr->AdvanceShot(1.0, c);
    EXPECT_FALSE(zr->AdvanceShot(0.0, c));
    // Moving 5 forward from a depth of 10 leaves 5, so the zoom is 10 / 5 = 2 and the orthographic
    // width drops from 4 to 2.
    EXPECT_DOUBLE_EQ(zr->GetZoomFactor(), 2.0);
    EXPECT_EQ(c.position, Vector3(0, 0, 5));
    EXPECT_DOUBLE_EQ(c.orthoWidth, 2.0);

    // An eye carried to the pivot's depth keeps the last finite zoom.
    rect.forwardOffset = 10;
    host.SetHostCamera(NavHost::MakeCamera(Vector3(0, 0, 10), Vector3(), Vector3(0, 1, 0)));
    zr = Start<ZoomRectShot>(rect);
    c = Camera();
    zr->AdvanceShot(0.5, c);
    // This second call writes progress 0.5: the eye has gone 5 of its 10 units, which is again a
    // zoom of 2.
    zr->AdvanceShot(0.5, c);
    const double halfway = zr->GetZoomFactor();
    EXPECT_DOUBLE_EQ(halfway, 2.0);
    EXPECT_FALSE(zr->AdvanceShot(0.0, c));
    // At the end the depth left is 0 and the quotient would be infinite. The factor of the
    // previous step is kept, which also keeps the orthographic width finite and above 0.
    EXPECT_EQ(zr->GetZoomFactor(), halfway);
    EXPECT_TRUE(std::isfinite(c.orthoWidth) && c.orthoWidth > 0);

    // A degenerate orthographic view ends at once and stays untouched.
    CameraParameters tiny = Camera();
    tiny.projection = Orthographic;
    // A width this close to 0 gives the shot nothing usable to scale, so it gives up before it
    // writes anything.
    tiny.orthoWidth = 1e-5;
    host.SetHostCamera(tiny);
    zr = Start<ZoomRectShot>(rect);
    c = tiny;
    EXPECT_FALSE(zr->AdvanceShot(0.0, c));
    EXPECT_TRUE(NavTest::ExactlyEqual(c, tiny));

    // Already looking at the point from its distance: nothing to do.
    host.SetHostCamera(NavHost::MakeCamera(Vector3(0, 0, 10), Vector3(), Vector3(0, 1, 0)));
    LookAtShotParameters at;
    at.duration = 1;
    at.point = Vector3(0, 0, 0);
    at.normal = Vector3(0, 0, 1);
    // Point plus normal times distance is (0, 0, 10), the place where the eye already stands. The
    // shot is over on its first advance although its duration is 1.
    at.distance = 10;
    LookAtShot* la = Start<LookAtShot>(at);
    c = Camera();
    EXPECT_FALSE(la->AdvanceShot(0.0, c));
    // And a real move: look down at a point of the floor.
    at.point = Vector3(3, -2, 0);
    at.normal = Vector3(0, 1, 0);
    // The eye belongs 4 above the point along its normal: (3, -2, 0) + 4 * (0, 1, 0) = (3, 2, 0).
    // It looks straight down there, parallel to the camera's former up vector.
    at.distance = 4;
    la = Start<LookAtShot>(at);
    c = Camera();
    la->AdvanceShot(1.0, c);
    EXPECT_FALSE(la->AdvanceShot(0.0, c));
    EXPECT_TRUE(VectorNear(c.position, Vector3(3, 2, 0), 1e-12));
    EXPECT_EQ(c.target, Vector3(3, -2, 0));
}

// The blend runs from 0 for perspective to 1 for orthographic, and a camera outside any transition
// may hold -1.
TEST_F(ShotsFixture, ProjectionTransitionBlendsTowardsTheAskedProjection)
{
    ProjectionTransitionShotParameters p;
    p.duration = 1;
    p.easeEnd = 1;
    p.projection = Orthographic;
    // Transitions switched off: nothing to do.
    ProjectionTransitionShot* off = Start<ProjectionTransitionShot>(p);
    CameraParameters c = Camera();
    EXPECT_FALSE(off->AdvanceShot(0.0, c));
    EXPECT_TRUE(NavTest::ExactlyEqual(c, Camera()));

    // The setting must be on before Start, because the shot built above with it off ended without
    // changing the camera.
    Settings().useProjectionTransitions = true;
    ProjectionTransitionShot* on = Start<ProjectionTransitionShot>(p);
    c = Camera();
    on->AdvanceShot(0.5, c);
    // The first step writes a tiny positive blend instead of 0 and already switches the projection
    // to the one asked for. From then on the blend alone tells how far the change has come.
    EXPECT_EQ(c.projectionBlend, Math::EPSILON_VALUE);
    EXPECT_EQ(c.projection, Orthographic);
    on->AdvanceShot(0.5, c);
    EXPECT_DOUBLE_EQ(c.projectionBlend, Math::EPSILON_VALUE + 0.5);
    EXPECT_FALSE(on->AdvanceShot(0.0, c));
    // The end is written as exactly 1, not as the small start value plus 1.
    EXPECT_EQ(c.projectionBlend, 1.0);

    // Asking for the projection it has: ends at once, a -1 blend becomes 0.
    p.projection = Perspective;
    ProjectionTransitionShot* same = Start<ProjectionTransitionShot>(p);
    c = Camera();
    EXPECT_FALSE(same->AdvanceShot(0.0, c));
    EXPECT_EQ(c.projectionBlend, 0.0);
}

TEST_F(ShotsFixture, TransitionToTheCurrentCameraChangesNothing)
{
    TransitionShotParameters p;
    p.camera = Camera();
    p.duration = 1;
    p.ease = 1;
    TransitionShot* shot = Start<TransitionShot>(p);
    CameraParameters c = Camera();
    for (int i = 0; i < 5; ++i) {
        shot->AdvanceShot(0.25, c);
        EXPECT_TRUE(VectorNear(c.position, Vector3(0, 0, 10), 1e-12));
        EXPECT_TRUE(VectorNear(c.upVector, Vector3(0, 1, 0), 1e-12));
        EXPECT_TRUE(VectorNear(c.target, Vector3(), 1e-12));
    }
}

// With a duration of 0.5 the three steps write progress 0, 0.5 and 1. Only the last has to match
// exactly: a pose rebuilt from the blended rotation would carry rounding errors.
TEST_F(ShotsFixture, TransitionLandsOnTheRecordedCameraExactly)
{
    TransitionShotParameters p;
    p.camera = NavHost::MakeCamera(Vector3(3.3, -1.7, 2.9), Vector3(0.1, 0.2, 0.3), Vector3(0.3, 0.9, -0.2));
    // Makes the recorded camera differ in its opening angle too, so the exact comparison below
    // covers more than the pose.
    p.camera.fovLeft = 30;
    p.duration = 0.5;
    p.ease = 1;
    TransitionShot* shot = Start<TransitionShot>(p);
    CameraParameters c = Camera();
    shot->AdvanceShot(0.25, c);
    shot->AdvanceShot(0.25, c);
    // Halfway the frame comes from the quaternion: a unit up vector.
    EXPECT_NEAR(c.upVector.Length(), 1.0, 1e-12);
    EXPECT_FALSE(shot->AdvanceShot(0.25, c));
    EXPECT_TRUE(NavTest::ExactlyEqual(c, p.camera));
}

// The direction flags name the side the eye goes to, so the view runs the opposite way. Setting
// two neighbouring sides gives the edge between them.
TEST_F(ShotsFixture, ViewAlignFliesToEdgeAndTopViews)
{
    ViewAlignShotParameters edge;
    edge.directionFlags[ViewAlignShotParameters::PlusFront] = true;
    edge.directionFlags[ViewAlignShotParameters::PlusUp] = true;
    edge.duration = 0.5;
    ViewAlignShot* shot = Start<ViewAlignShot>(edge);
    CameraParameters c = Camera();
    shot->AdvanceShot(0.5, c);
    EXPECT_FALSE(shot->AdvanceShot(0.0, c));
    const Vector3 view = NavTest::Unit(c.target - c.position);
    // Front is +x here and up is +y: the eye sits over that edge and looks along (-1, -1, 0). The
    // pivot stays 10 away, so aligning the view doesn't zoom.
    EXPECT_TRUE(VectorNear(view, NavTest::Unit(Vector3(-1, -1, 0)), 1e-9));
    EXPECT_NEAR((c.pivot - c.position).Length(), 10, 1e-9);

    // Top view from a camera looking north (-z): north ends at the top.
    ViewAlignShotParameters top;
    top.directionFlags[ViewAlignShotParameters::PlusUp] = true;
    top.duration = 0;
    ViewAlignShot* t = Start<ViewAlignShot>(top);
    c = Camera();
    t->AdvanceShot(0.0, c);
    EXPECT_TRUE(VectorNear(NavTest::Unit(c.target - c.position), Vector3(0, -1, 0), 1e-9));
    // Looking straight down leaves the up vector undecided by the scene's own up direction. It is
    // taken from the former heading instead, which keeps the picture from spinning.
    EXPECT_TRUE(VectorNear(NavTest::Unit(c.upVector), Vector3(0, 0, -1), 1e-9));
}

// The camera is 10 degrees off a face view. Unlike the timed shots above, this shot keeps
// returning true, both when it holds still and after it has snapped.
TEST_F(ShotsFixture, ClosestViewAlignPullsOnlyWithinItsTolerance)
{
    const double tenDegrees = 10 * Math::DEG_TO_RAD;
    const CameraParameters off = NavHost::MakeCamera(
        Vector3(10 * std::sin(tenDegrees), 0, 10 * std::cos(tenDegrees)), Vector3(), Vector3(0, 1, 0));
    host.SetHostCamera(off);
    ClosestViewAlignShotParameters p;
    p.gradual = false;
    // 1 - cos 10 is about 0.0152. The tolerance comes to about 0.0342 and 0.2 of it to 0.0068, so
    // the face view is out of reach and the camera must not move.
    p.tolerance = 0.5 * (1 - std::cos(tenDegrees)) / 0.2 * 0.9; // 0.2 * tol below 1 - cos 10
    ClosestViewAlignShot* shot = Start<ClosestViewAlignShot>(p);
    CameraParameters c = off;
    EXPECT_TRUE(shot->AdvanceShot(10.0, c));
    EXPECT_TRUE(VectorNear(c.position, off.position, 1e-12));

    // Now 0.2 of the tolerance is 0.2, well above 0.0152. Since gradual is off, one step covers
    // the whole 10 degrees.
    p.tolerance = 1.0; // wide: snaps onto the face view
    shot = Start<ClosestViewAlignShot>(p);
    c = off;
    EXPECT_TRUE(shot->AdvanceShot(0.1, c));
    EXPECT_TRUE(VectorNear(NavTest::Unit(c.target - c.position), Vector3(0, 0, -1), 1e-12));
    EXPECT_EQ(shot->GetElapsedTime(), 0.1);
}

// ---------------------------------------------------------------------------
// Fits and bounds

// A host whose whole model is a box of half size 2 around (1, 0, 0).
struct ModelHost : NavHost::TestCamera {
    int globalCalls = 0;
    void RecalculateGlobalBounds() override
    {
        ++globalCalls;
        ApplicationParameters& s = GetApplicationParameters();
        s.globalBoundingCenter = Vector3(1, 0, 0);
        // The sphere passes through the box's corners: half the diagonal of a box of half size 2
        // is 2 * sqrt(3), about 3.46.
        s.globalBoundingSphereRadius = 2 * std::sqrt(3.0);
        s.globalBoundingBox = Box3(Vector3(1, 0, 0), Vector3(2, 2, 2));
    }
};

// The clock is declared before the host and so outlives it. Shots started through the host move on
// only when a test advances the clock and then calls PerformOperations.
struct FitFixture : ::testing::Test {
    NavHost::ManualClock clock;
    ModelHost host;
    FitFixture() { host.SetHostCamera(NavHost::MakeCamera(Vector3(0, 0, 10), Vector3(), Vector3(0, 1, 0))); }
};

// A sphere touches the edges of the view at r / sin of the half angle. For radius 1 and 45 degrees
// this is sqrt(2), where r / tan would give 1 and cut the sphere off.
TEST_F(FitFixture, SphereFitOfASymmetricCamera)
{
    CameraParameters c = host.GetHostCamera();
    Vector3 up(0, 1, 0);
    ASSERT_TRUE(host.FitBoundingSphereToView(Vector3(), 1.0, Vector3(0, 0, -1), up, c));
    EXPECT_TRUE(VectorNear(c.position, Vector3(0, 0, std::sqrt(2.0)), 1e-12));
    EXPECT_TRUE(VectorNear(c.target, Vector3(), 1e-12));
    EXPECT_TRUE(VectorNear(c.pivot, Vector3(), 1e-12));
    EXPECT_DOUBLE_EQ(c.orthoHeight, 2.0); // the smaller size becomes the diameter

    CameraParameters unchanged = host.GetHostCamera();
    // There is nothing to frame at radius 0: the fit reports failure and must not have written to
    // the camera.
    EXPECT_FALSE(host.FitBoundingSphereToView(Vector3(), 0.0, Vector3(0, 0, -1), up, unchanged));
    EXPECT_TRUE(NavTest::ExactlyEqual(unchanged, host.GetHostCamera()));
    // Sizes a perspective camera never had stay 0 instead of turning NaN.
    CameraParameters noSizes = host.GetHostCamera();
    noSizes.orthoWidth = noSizes.orthoHeight = 0;
    ASSERT_TRUE(host.FitBoundingSphereToView(Vector3(), 1.0, Vector3(0, 0, -1), up, noSizes));
    EXPECT_EQ(noSizes.orthoWidth, 0.0);
    // No opening angle: nothing can be framed.
    CameraParameters blind = host.GetHostCamera();
    blind.SetHorizontalFOV(0);
    EXPECT_FALSE(host.FitBoundingSphereToView(Vector3(), 1.0, Vector3(0, 0, -1), up, blind));
    Box3 box;
    EXPECT_FALSE(host.FitBoundingBoxToView(Vector3(), box, Vector3(0, 0, -1), up, blind));
}

TEST_F(FitFixture, BoxFitFramesEveryCorner)
{
    CameraParameters c = host.GetHostCamera();
    Vector3 up(0, 1, 0.3);
    const Box3 box(Vector3(1, 0, 0), Vector3(2, 1, 0.5));
    ASSERT_TRUE(host.FitBoundingBoxToView(Vector3(1, 0, 0), box, Vector3(0, 0, -1), up, c));
    EXPECT_EQ(up, Vector3(0, 1, 0));
    EXPECT_EQ(c.pivot, Vector3(1, 0, 0));
    const double t = std::tan(45 * Math::DEG_TO_RAD);
    for (int i = 0; i < 8; ++i) {
        const Vector3 d = box.GetCorner(i) - c.position;
        // The view runs along -z, so depth is the negated z offset. A front corner has depth 2 and
        // a sideways offset of 2, which just touches the edge; a back corner has depth 3 and room
        // to spare.
        const double depth = -d.z;
        EXPECT_LE(std::fabs(d.x), depth * t + 1e-12);
        EXPECT_LE(std::fabs(d.y), depth * t + 1e-12);
    }
    // Tight horizontally: a corner on the left or right edge.
    EXPECT_NEAR(c.position.x, 1.0, 1e-12);
    // The front face is at z = 0.5 and its half width of 2 needs a distance of 2 / tan 45 = 2. The
    // half height of 1 would need only 1, so the width decides.
    EXPECT_NEAR(c.position.z, 0.5 + 2.0, 1e-12);
}

TEST_F(FitFixture, FitAllPicksTheModelsBoxOrSphereAndTransitionsHalfASecond)
{
    for (int geometry : {0, 1, 2}) {
        host.GetApplicationParameters().globalBoundGeometry = geometry;
        // The previous round left the camera at its fitted position, so each geometry begins again
        // from the same view.
        host.SetHostCamera(NavHost::MakeCamera(Vector3(0, 0, 10), Vector3(), Vector3(0, 1, 0)));
        host.PerformOperations();
        ASSERT_TRUE(host.FitAllToView());
        ASSERT_TRUE(host.IsShotActive());
        // The shot ends by elapsed time, so the clock has to move in every round;
        // PerformOperations alone would repeat the same instant.
        while (host.IsShotActive()) {
            clock.Advance(0.125);
            host.PerformOperations();
        }
        const CameraParameters& c = host.GetHostCamera();
        // The box's front face lies at z = 2 and is 4 wide: at 45 degrees
        // the eye stands 2 in front of it. The sphere is framed at r / sin 45.
        const double z = geometry == 1 ? 4.0 : 2 * std::sqrt(3.0) * std::sqrt(2.0);
        EXPECT_NEAR(c.position.z, z, 1e-9) << geometry;
        EXPECT_NEAR(c.position.x, 1.0, 1e-9) << geometry;
    }
    // A radius of 0 changes nothing but still starts the transition.
    host.PerformOperations();
    // FitBoundingSphereToView refuses this radius, but the transition built on it still reports
    // success, so callers can't take true to mean that something was framed.
    ASSERT_TRUE(host.TransitionCameraToFitBoundingSphere(Vector3(), 0.0));
    EXPECT_TRUE(host.IsShotActive());
    host.EndShot();
}

// Needs a new host for each geometry, because the first PerformOperations would read the camera
// and remove the condition under test.
TEST(FitFirst, AFitBeforeAnyOtherMoveStartsFromTheHostsCamera)
{
    // Nothing has read the host's camera yet: the fit must still frame
    // from it, not from an empty camera.
    for (int geometry : {0, 1}) {
        SCOPED_TRACE(geometry);
        NavHost::ManualClock clock;
        ModelHost host;
        host.GetApplicationParameters().globalBoundGeometry = geometry;
        CameraParameters start = NavHost::MakeCamera(Vector3(1, 0, 10), Vector3(1, 0, 0), Vector3(0, 1, 0));
        // Sizes far smaller than the model and in a ratio of 2:1 make it visible whether the fit
        // scaled the host's own values.
        start.orthoWidth = 0.5;
        start.orthoHeight = 0.25;
        host.SetHostCamera(start);
        ASSERT_TRUE(host.FitAllToView());
        while (host.IsShotActive()) {
            clock.Advance(0.125);
            host.PerformOperations();
        }
        const CameraParameters& c = host.GetHostCamera();
        EXPECT_TRUE(VectorNear(NavTest::Unit(c.target - c.position), Vector3(0, 0, -1), 1e-9));
        EXPECT_NEAR(c.position.x, 1.0, 1e-9);
        EXPECT_NEAR(c.position.y, 0.0, 1e-9);
        // The model's 4 x 4 face (or its sphere) fills the height; the
        // width keeps the camera's 2:1.
        ASSERT_GT(c.orthoHeight, 0.0);
        EXPECT_GE(c.orthoHeight, 4.0 - 1e-9);
        EXPECT_NEAR(c.orthoWidth / c.orthoHeight, 2.0, 1e-9);
    }
}

// Follows the scene bounds through their sources. Settings and selection carry over from one step
// to the next, so the order of the calls matters.
TEST_F(FitFixture, SceneBoundsComeFromSelectionUcsOrModel)
{
    ApplicationParameters& s = host.GetApplicationParameters();
    // A box without extent isn't taken as given: it comes out with half size 2, as the model's box
    // has, while the centre passed beside it is kept.
    host.SetSceneBoundingBox(Box3(Vector3(5, 5, 5), Vector3()), Vector3(7, 7, 7));
    EXPECT_EQ(s.sceneBoundingBox.GetExtent(), Vector3(2, 2, 2));
    EXPECT_EQ(s.sceneBoundingCenter, Vector3(7, 7, 7));
    // A negative radius likewise gives way to the model's radius of 2 * sqrt(3).
    host.SetSceneBoundingSphere(-1, Vector3());
    EXPECT_DOUBLE_EQ(s.sceneBoundingSphereRadius, 2 * std::sqrt(3.0));

    host.SetGeometrySelection(0.5, Vector3(3, 0, 0));
    EXPECT_TRUE(host.IsGeometrySelected());
    EXPECT_EQ(host.GetHostCamera().pivot, Vector3(3, 0, 0)); // toolSelectionSensitivity
    // With this flag on, recalculating keeps the model's radius although something is selected;
    // only with it off does the selection's 0.5 take over.
    s.lockToSelection = true;
    host.RecalculateSceneBounds();
    EXPECT_DOUBLE_EQ(s.sceneBoundingSphereRadius, 2 * std::sqrt(3.0));
    s.lockToSelection = false;
    host.RecalculateSceneBounds();
    EXPECT_EQ(s.sceneBoundingSphereRadius, 0.5);
    host.ResetGeometrySelection();
    EXPECT_FALSE(host.IsGeometrySelected());
    EXPECT_EQ(s.selectionBoundingSphereRadius, 0.0);
    // With the selection cleared, recalculating falls back to the model and its centre at (1, 0,
    // 0).
    host.RecalculateSceneBounds();
    EXPECT_EQ(s.sceneBoundingBox.GetCenter(), Vector3(1, 0, 0));
}

TEST_F(FitFixture, DirectionsAndViewTests)
{
    EXPECT_EQ(CameraOperations::GetEmpiricalUpDirection(Vector3(0, 1, 0)), Vector3(1, 0, 0));
    // A diagonal direction has no empirical up and yields the zero vector, which a caller must
    // check for before normalising.
    EXPECT_EQ(CameraOperations::GetEmpiricalUpDirection(Vector3(1, 1, 1)), Vector3(0, 0, 0));
    const double eps = Math::EPSILON_VALUE;
    // An exact axis direction deviates by 0, so a negative tolerance rejects even that and the
    // smallest positive one accepts it.
    EXPECT_FALSE(host.IsInOrthoRange(Vector3(0, 0, 1), -eps));
    EXPECT_TRUE(host.IsInOrthoRange(Vector3(0, 0, 1), eps));
    // The tolerance is compared with 1 - cos of the angle: 8 degrees gives about 0.0097 and passes
    // 0.01, 8.2 degrees gives about 0.0102 and fails.
    const double in = 8.0 * Math::DEG_TO_RAD, out = 8.2 * Math::DEG_TO_RAD;
    EXPECT_TRUE(host.IsInOrthoRange(Vector3(std::sin(in), 0, std::cos(in)), 0.01));
    EXPECT_FALSE(host.IsInOrthoRange(Vector3(std::sin(out), 0, std::cos(out)), 0.01));

    EXPECT_FALSE(host.IsSceneOutsideView(host.GetHostCamera()));
    const CameraParameters away = NavHost::MakeCamera(Vector3(0, 0, 10), Vector3(0, 0, 20), Vector3(0, 1, 0));
    EXPECT_TRUE(host.IsSceneOutsideView(away));
    // An orthographic view doesn't widen with depth, so a model that ends at x = 3 stays outside a
    // view centred on x = 50.
    CameraParameters aside = NavHost::MakeCamera(Vector3(50, 0, 10), Vector3(50, 0, 0), Vector3(0, 1, 0));
    aside.projection = Orthographic;
    EXPECT_TRUE(host.IsSceneOutsideView(aside));
}

TEST_F(FitFixture, PivotKeptInViewAndPerspectiveSwitch)
{
    CameraParameters c = host.GetHostCamera();
    c.pivot = Vector3(0, 0, 20); // behind the eye
    host.SetHostCamera(c);
    EXPECT_TRUE(host.ConstrainPivotToViewport());
    const Vector3 pivot = host.GetHostCamera().pivot;
    EXPECT_NEAR(pivot.x, 0, 1e-12);
    EXPECT_LT(pivot.z, 10.0);
    // The return value says whether the pivot had to be moved. A second call finds it in view and
    // leaves it, so the correction settles in one call.
    EXPECT_FALSE(host.ConstrainPivotToViewport());

    // Answers whether the camera is in perspective afterwards, not whether it was changed, so an
    // already fitting camera gives true.
    EXPECT_TRUE(host.AutoSwitchToPerspectiveProjection()); // already perspective
    c = host.GetHostCamera();
    c.projection = Orthographic;
    host.SetHostCamera(c);
    host.GetApplicationParameters().autoSwitchProjection = false;
    EXPECT_FALSE(host.AutoSwitchToPerspectiveProjection());
    host.GetApplicationParameters().autoSwitchProjection = true;
    host.GetApplicationParameters().useProjectionTransitions = true;
    EXPECT_TRUE(host.AutoSwitchToPerspectiveProjection());
    EXPECT_EQ(host.GetHostCamera().projection, Perspective);
    // The projection changes at once, but the blend starts just below 1, the orthographic end, so
    // the picture doesn't jump before a transition lowers it.
    EXPECT_EQ(host.GetHostCamera().projectionBlend, 1.0 - Math::EPSILON_VALUE);
}

TEST_F(FitFixture, AlignToSceneUpStartsATransitionOnlyWhenTheCameraLeans)
{
    EXPECT_FALSE(host.AlignToSceneUpDirection(0.5)); // level and upright
    // The up vector leans 45 degrees towards x. Once the shot has ended, its x part must be gone,
    // which means the horizon is level again.
    host.SetHostCamera(NavHost::MakeCamera(Vector3(0, 5, 10), Vector3(), Vector3(1, 1, 0)));
    EXPECT_TRUE(host.AlignToSceneUpDirection(0.25));
    while (host.IsShotActive()) {
        clock.Advance(0.125);
        host.PerformOperations();
    }
    const CameraParameters& c = host.GetHostCamera();
    EXPECT_NEAR(NavTest::Unit(c.upVector).x, 0.0, 1e-12);
}
