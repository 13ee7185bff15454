// Interactive operations driven through the camera core: orbit, roll, pan,
// dolly, zoom, 2D zoom, look, walk, height, slide and the 3D controller.
#include "NavTestSupport.h"

#include <cmath>

using namespace Orbwell;
using NavTest::HostFixture;
using NavTest::VectorNear;

// Drives one operation at a time through the host: begin it, hand it an absolute cursor position,
// run a frame. Tests that set no camera count on the host's start state: the eye at (0, 0, 10)
// looking at the origin, an orthographic size of 4 by 3 and a viewport of 1024 by 768 pixels. The
// expected values below are worked out from these numbers, so changing them in the base fixture
// breaks results here.
struct OperationsFixture : HostFixture {
    // Begins `type` at (x, y), moves the cursor to (x2, y2) and runs a frame.
    void Drag(OperationType type, int x, int y, int x2, int y2)
    {
        // The operation is still active when Drag returns, which lets a test read its state
        // through GetActiveOperation. Tests that start the same operation again call EndOperation
        // first.
        host.BeginOperation(type, x, y);
        host.UpdateOperationParams(x2, y2, type);
        Frame(0.02);
    }
    void MoveTo(OperationType type, int x, int y, double seconds = 0.02)
    {
        // The arguments are a cursor position, not a step, so passing the start point again takes
        // the cursor back to where the operation began.
        host.UpdateOperationParams(x, y, type);
        Frame(seconds);
    }
    // Measured to the pivot and not to the target: an orbit turns about the pivot, and the two can
    // be different points.
    double EyeToPivot() const { return (host.GetHostCamera().position - host.GetHostCamera().pivot).Length(); }
};

TEST(NavOperationBase, FactoryCursorsKeysAndControllerSums)
{
    // Valid types run from 0 to 10. The loop also tries one value below and three above, where the
    // factory returns null; deleting null does nothing, so the rows need no branch. The caller
    // owns what the factory returns.
    for (int t = -1; t <= 13; ++t) {
        Operation* op = Operation::CreateOperation(OperationType(t));
        EXPECT_EQ(op != nullptr, t >= 0 && t <= 10) << t;
        delete op;
    }
    PanOperation pan;
    pan.UpdateKey(KeyUp, true);
    pan.InitOperation(5, 6, nullptr);
    pan.Update3DControllerInput(Vector3(1, 0, 0), Vector3());
    pan.Update3DControllerInput(Vector3(1, 0, 0), Vector3());
    // Two unit inputs: sum 2, previous 1; the pan reads the difference.
    pan.Set3DControllerOperation(true);
    CameraParameters c = NavHost::MakeCamera(Vector3(0, 0, 10), Vector3(), Vector3(0, 1, 0));
    const Vector3 before = c.position;
    // A time of 0 still moves the camera, so controller input counts as a distance here and not as
    // a speed. The difference of 1 moves it by 2 * tan(45 degrees) * 10 = 20, the visible height
    // at distance 10 for a half angle of 45 degrees.
    pan.PerformOperation(0, c);
    EXPECT_NEAR((c.position - before).Length(), 2 * std::tan(45 * Math::DEG_TO_RAD) * 10, 1e-12);

    Cam3DControllerOperation controller;
    // The controller holds operations at indices 0 to 2; an index on either side of that range
    // gives null instead of reading past the end.
    EXPECT_NE(controller.GetOperation(2), nullptr);
    EXPECT_EQ(controller.GetOperation(3), nullptr);
    EXPECT_EQ(controller.GetOperation(-1), nullptr);
    EXPECT_TRUE(controller.GetOperation(0)->IsCombined());
    EXPECT_TRUE(controller.GetOperation(1)->Is3DControllerOperation());
}

TEST_F(OperationsFixture, LevelOrbitKeepsTheDistanceAndReturnsToTheStart)
{
    // The tilted up vector and a pivot away from the target make this the general case: eye and
    // target both have to turn about a third point.
    CameraParameters start = NavHost::MakeCamera(Vector3(3, 4, 10), Vector3(1, 0.5, 0), Vector3(0.1, 1, 0));
    start.pivot = Vector3(0.5, 0.2, -1);
    host.SetHostCamera(start);
    const double distance = EyeToPivot();
    host.BeginOperation(OperationOrbit, 100, 100);
    // These are absolute positions, some outside the viewport. The second lies 1024 pixels, one
    // full width, to the right of the start, and the third is left of the viewport's edge.
    for (auto [x, y] : {std::pair{300, 150}, {1124, 100}, {-50, 400}, {700, 20}}) {
        MoveTo(OperationOrbit, x, y);
        EXPECT_NEAR(EyeToPivot(), distance, 1e-12);
    }
    MoveTo(OperationOrbit, 100, 100);
    // Back at the start point: the start camera.
    EXPECT_TRUE(VectorNear(host.GetHostCamera().position, start.position, 1e-12));
    EXPECT_TRUE(VectorNear(host.GetHostCamera().target, start.target, 1e-12));
    host.EndOperation(OperationOrbit);

    // A whole viewport right and back lands exactly on a level start camera.
    const CameraParameters level = NavHost::MakeCamera(Vector3(0, 0, 10), Vector3(), Vector3(0, 1, 0));
    // This half compares bit for bit, where the tilted camera above allows 1e-12. A result summed
    // up from many small rotations would carry rounding and fail here.
    host.SetHostCamera(level);
    host.BeginOperation(OperationOrbit, 100, 100);
    MoveTo(OperationOrbit, 100 + 1024, 100);
    // Shows that one viewport width is not a full turn, so the exact match after the way back is
    // not the result of a camera that never moved.
    EXPECT_FALSE(NavTest::SameCamera(host.GetHostCamera(), level));
    MoveTo(OperationOrbit, 100, 100);
    EXPECT_TRUE(NavTest::ExactlyEqual(host.GetHostCamera(), level));
}

TEST_F(OperationsFixture, FreeOrbitKeepsTheDistanceAndConstraintsHoldTheCamera)
{
    // Without a preserved up direction the orbit may tilt the camera freely. The cursor runs
    // diagonally to (370, -230), above the viewport, and the eye must stay on its sphere about the
    // pivot in every one of the ten frames.
    Settings().preserveOrbitUpDirection = false;
    const double distance = EyeToPivot();
    host.BeginOperation(OperationOrbit, 0, 0);
    for (int i = 1; i <= 10; ++i) {
        MoveTo(OperationOrbit, 37 * i, -23 * i);
        EXPECT_NEAR(EyeToPivot(), distance, 1e-12);
    }
    host.EndOperation(OperationOrbit);

    Settings().preserveOrbitUpDirection = true;
    // With both axes constrained no direction of the orbit is left, so a drag along both must
    // change nothing. The eye is off the axes to make a change along either one visible.
    Settings().constrainOrbitHorizontal = Settings().constrainOrbitVertical = true;
    host.SetHostCamera(NavHost::MakeCamera(Vector3(2, 3, 10), Vector3(), Vector3(0, 1, 0)));
    const CameraParameters before = host.GetHostCamera();
    Drag(OperationOrbit, 0, 0, 300, 200);
    EXPECT_TRUE(NavTest::SameCamera(host.GetHostCamera(), before));
}

TEST_F(OperationsFixture, UpsideDownStartReversesTheHorizontalOrbit)
{
    Drag(OperationOrbit, 0, 0, 100, 0);
    const double normalX = host.GetHostCamera().position.x;
    host.EndOperation(OperationOrbit);
    // The same eye and target with the up vector turned over. The same drag of 100 pixels must now
    // move the eye to the mirrored x.
    host.SetHostCamera(NavHost::MakeCamera(Vector3(0, 0, 10), Vector3(), Vector3(0, -1, 0)));
    Drag(OperationOrbit, 0, 0, 100, 0);
    EXPECT_NEAR(host.GetHostCamera().position.x, -normalX, 1e-12);
    // Guards the comparison above, which would also hold if neither drag moved the eye, since -0
    // equals 0.
    EXPECT_NE(normalX, 0.0);
}

TEST_F(OperationsFixture, SnappingLandsExactlyOnAFaceViewAndHoldsThroughTheDeadZone)
{
    const double oneDegree = Math::DEG_TO_RAD;
    // The eye starts one degree, 0.01745 radians, off the face view, less than a single step of
    // the cursor covers.
    host.SetHostCamera(NavHost::MakeCamera(Vector3(10 * std::sin(oneDegree), 0, 10 * std::cos(oneDegree)), Vector3(),
                                           Vector3(0, 1, 0)));
    Settings().doSnapOrbit = true;
    // Which way is towards the face view (looking along -z)?
    Vector3 view = NavTest::Unit(-host.GetHostCamera().position);
    // The sign of the angle about the up axis tells which way to drag. All later steps reuse it,
    // so the test does not depend on the sense of the orbit.
    const double towards = view.FindAngleWith(Vector3(0, 0, -1), Vector3(0, 1, 0)) > 0 ? 1 : -1;
    host.BeginOperation(OperationOrbit, 500, 300);
    int x = 500;
    // 2 px of 1024 at twice the speed passes the view: the step lands on it.
    x += int(2 * towards);
    MoveTo(OperationOrbit, x, 300);
    const CameraParameters landed = host.GetHostCamera();
    EXPECT_TRUE(VectorNear(NavTest::Unit(landed.target - landed.position), Vector3(0, 0, -1), 1e-12));
    // 22 more steps of 2 px stay inside the 0.045 dead zone.
    for (int i = 0; i < 22; ++i) {
        x += int(2 * towards);
        MoveTo(OperationOrbit, x, 300);
        ASSERT_TRUE(NavTest::ExactlyEqual(host.GetHostCamera(), landed)) << i;
    }
    // The dead zone is a share of the viewport's width. After 22 steps the cursor is 44 pixels on,
    // 44 / 1024 = 0.043. The 23rd step gives 46 / 1024 = 0.0449, still inside 0.045, and the 24th
    // gives 48 / 1024 = 0.0469, which leaves it. That is why the camera is compared after two
    // steps and not after one.
    x += int(2 * towards);
    MoveTo(OperationOrbit, x, 300);
    x += int(2 * towards);
    MoveTo(OperationOrbit, x, 300);
    EXPECT_FALSE(NavTest::SameCamera(host.GetHostCamera(), landed));
}

TEST_F(OperationsFixture, RollBackToTheStartRestoresTheUpVectorExactly)
{
    const CameraParameters start = NavHost::MakeCamera(Vector3(1, 2, 10), Vector3(), Vector3(0.3, 1, 0.1));
    host.SetHostCamera(start);
    host.BeginOperation(OperationRoll, 100, 50);
    MoveTo(OperationRoll, 400, 50);
    EXPECT_NE(host.GetHostCamera().upVector, start.upVector);
    // The pointer is read again after the next move, so the operation has to stay active until the
    // end of the test.
    const auto* roll = dynamic_cast<const RollOperation*>(host.GetActiveOperation(OperationRoll));
    ASSERT_NE(roll, nullptr);
    // The fraction is 0.5 with no roll. A whole width rolls by 5 radians, so 300 pixels give 5 *
    // 300 / 1024 = 1.465 radians; divided by 4 pi that is 0.117, and the fraction becomes 0.617.
    EXPECT_NEAR(roll->GetRollFraction(), 0.5 + 5.0 * 300 / 1024 / (4 * Math::PI), 1e-12);
    MoveTo(OperationRoll, 100, 50);
    // Equality without a tolerance: the up vector at the start point has to be the stored initial
    // one, not one rotated there and back.
    EXPECT_EQ(host.GetHostCamera().upVector, start.upVector);
    EXPECT_EQ(roll->GetInitialUpVector(), start.upVector);
}

TEST_F(OperationsFixture, PanMovesAnOrthographicViewByItsWidth)
{
    CameraParameters c = host.GetHostCamera();
    c.projection = Orthographic;
    host.SetHostCamera(c);
    // A drag over the full 1024 pixels covers the orthographic width of 4. The camera moves to -x,
    // against the cursor, so that the scene appears to follow it. The pivot stays behind.
    Drag(OperationPan, 0, 0, 1024, 0);
    EXPECT_TRUE(VectorNear(host.GetHostCamera().position - c.position, Vector3(-4, 0, 0), 1e-12));
    EXPECT_EQ(host.GetHostCamera().pivot, c.pivot);
}

TEST_F(OperationsFixture, DollyMovesAlongTheView)
{
    // Half of 768 pixels moves the eye 2 units along the view. The target moves by the same
    // amount, so the viewing distance stays 10, unlike in a zoom.
    Drag(OperationDolly, 0, 0, 0, 384); // half the height down
    EXPECT_TRUE(VectorNear(host.GetHostCamera().position, Vector3(0, 0, 8), 1e-12));
    EXPECT_TRUE(VectorNear(host.GetHostCamera().target, Vector3(0, 0, -2), 1e-12));
}

TEST_F(OperationsFixture, ZoomFollowsTheTravelFromItsStart)
{
    // Each pixel upward scales the eye's distance by 1 / 1.015, so 100 pixels leave 10 *
    // 1.015^-100 = 2.26. The limit is 0.05 of the start distance and is reached after about 201
    // pixels, as 1.015^-201 is roughly 0.05. The next 50 pixels hold the eye there at 0.5. After
    // that a viewport height of 768 pixels carries it one start distance further, to 0.5 - 10 =
    // -9.5, past the pivot.
    host.BeginOperation(OperationZoom, 100, 500);
    const auto* zoom = dynamic_cast<const ZoomOperation*>(host.GetActiveOperation(OperationZoom));
    ASSERT_NE(zoom, nullptr);
    struct Row {
        int travel;          // pixels upward (closing in)
        double eyeZ;         // expected eye distance from the pivot
        double unit;
    } rows[] = {
        {100, 10 * std::pow(1.015, -100), 1 - Math::LinearClamp(std::pow(1.015, -100), 0.05, 1)},
        {0, 10, 0},
        {251, 0.5, 1},          // 49.8 px past the limit: held there
        {1020, -9.5, 2},        // 50 + 768 px past it: one start distance on
    };
    // The rows jump back and forth on purpose. Each result must depend on the travel from the
    // start point alone, not on the positions visited before.
    for (const Row& row : rows) {
        MoveTo(OperationZoom, 100, 500 - row.travel);
        EXPECT_NEAR(host.GetHostCamera().position.z, row.eyeZ, 1e-12) << row.travel;
        EXPECT_NEAR(zoom->GetUnitAmount(), row.unit, 1e-12) << row.travel;
    }
    // The last row left the eye beyond the pivot; returning the cursor must undo that as well.
    MoveTo(OperationZoom, 100, 500);
    EXPECT_TRUE(NavTest::SameCamera(host.GetHostCamera(), NavHost::MakeCamera(Vector3(0, 0, 10), Vector3(),
                                                                                Vector3(0, 1, 0))));
    host.EndOperation(OperationZoom);

    // Without motion through the limit the eye stops at 0.05 for good.
    Settings().zoomMinLimitMotion = false;
    // 2000 pixels are far more than the limit, the hold and the motion beyond it need together, so
    // the eye would have passed the pivot if the setting were ignored.
    Drag(OperationZoom, 100, 500, 100, 500 - 2000);
    EXPECT_NEAR(host.GetHostCamera().position.z, 0.5, 1e-12);
    host.EndOperation(OperationZoom);
}

TEST_F(OperationsFixture, ZoomBackLimitAndReversedSense)
{
    Settings().zoomBackDistance = 10;
    // Without a limit 400 pixels down would scale the distance by 1.015^400, several hundred
    // times. The back distance of 10 is counted from the start, so the eye stops at 10 + 10 = 20
    // and the unit amount at -1.
    Drag(OperationZoom, 100, 500, 100, 900);
    EXPECT_NEAR(host.GetHostCamera().position.z, 20, 1e-12);
    const auto* zoom = dynamic_cast<const ZoomOperation*>(host.GetActiveOperation(OperationZoom));
    EXPECT_EQ(zoom->GetUnitAmount(), -1.0);
    host.EndOperation(OperationZoom);

    // The back limit has to be lifted and the camera reset, so that the two drags compared below
    // start from the same state.
    Settings().zoomBackDistance = Math::MAX_VALUE;
    host.SetHostCamera(NavHost::MakeCamera(Vector3(0, 0, 10), Vector3(), Vector3(0, 1, 0)));
    Drag(OperationZoom, 100, 500, 100, 450);
    const double inward = host.GetHostCamera().position.z;
    host.EndOperation(OperationZoom);
    host.SetHostCamera(NavHost::MakeCamera(Vector3(0, 0, 10), Vector3(), Vector3(0, 1, 0)));
    Settings().zoomSenseReversed = true;
    // With the sense reversed, 50 pixels down must equal 50 pixels up: both give 10 * 1.015^-50 =
    // 4.75.
    Drag(OperationZoom, 100, 500, 100, 550);
    EXPECT_DOUBLE_EQ(host.GetHostCamera().position.z, inward);
}

TEST_F(OperationsFixture, ZoomGuardsDegenerateCamerasAndSensitivity)
{
    CameraParameters flat = host.GetHostCamera();
    // Eye and target coincide, so the view vector has length zero and normalising it would divide
    // by zero. A non-finite value would then spread into the position, the target and the
    // orthographic size.
    flat.target = flat.position; // no view direction
    host.SetHostCamera(flat);
    Drag(OperationZoom, 0, 0, 0, -50);
    const CameraParameters& c = host.GetHostCamera();
    EXPECT_TRUE(std::isfinite(c.position.z) && std::isfinite(c.orthoWidth) && std::isfinite(c.target.z));
    host.EndOperation(OperationZoom);

    host.SetHostCamera(NavHost::MakeCamera(Vector3(0, 0, 10), Vector3(), Vector3(0, 1, 0)));
    // A sensitivity of 1 scales by 1 however far the cursor travels, and its logarithm is 0.
    // Working out the travel needed to reach a limit would then divide by zero.
    Settings().zoomSensitivity = 1.0;
    Settings().zoomMinLimit = 2.0; // beyond reach of a sensitivity of 1
    Drag(OperationZoom, 0, 0, 0, -300);
    EXPECT_TRUE(std::isfinite(host.GetHostCamera().position.z));
}

TEST_F(OperationsFixture, TwoDimensionalZoomPicksAnAxisAfterTenPixels)
{
    host.BeginOperation(OperationZoom2D, 100, 100);
    // The offsets of both axes are added: 5 + 5 = 10 is not yet enough, and 6 + 5 = 11 is. The
    // larger offset picks the axis, here the horizontal one. The frame that picks it leaves the
    // size alone.
    MoveTo(OperationZoom2D, 105, 105);
    EXPECT_EQ(host.GetHostCamera().orthoWidth, 4.0);
    MoveTo(OperationZoom2D, 106, 105); // horizontal, from here on
    EXPECT_EQ(host.GetHostCamera().orthoWidth, 4.0);
    // Travel counts from x = 106, where the axis was picked, so it is 100 pixels; the 295 pixels
    // of vertical motion are ignored. The size grows by 1.005^100 = 1.647, from 4 by 3 to about
    // 6.59 by 4.94.
    MoveTo(OperationZoom2D, 206, 400);
    // This is 1.005 rounded to single precision and widened to double. Writing 1.005 here would
    // miss the expected value by more than EXPECT_DOUBLE_EQ allows.
    const double g = std::pow(1.0049999952316284, 100);
    EXPECT_DOUBLE_EQ(host.GetHostCamera().orthoWidth, 4.0 * g);
    EXPECT_DOUBLE_EQ(host.GetHostCamera().orthoHeight, 3.0 * g);
    EXPECT_EQ(host.GetHostCamera().position, Vector3(0, 0, 10));
}

TEST_F(OperationsFixture, LookTurnsAboutTheEyeAndInvertsOnlyThePitch)
{
    Drag(OperationLook, 0, 0, 30, 20);
    const CameraParameters normal = host.GetHostCamera();
    EXPECT_EQ(normal.position, Vector3(0, 0, 10));
    host.EndOperation(OperationLook);
    host.SetHostCamera(NavHost::MakeCamera(Vector3(0, 0, 10), Vector3(), Vector3(0, 1, 0)));
    Settings().lookInvertVerticalAxis = true;
    Drag(OperationLook, 0, 0, 30, 20);
    const CameraParameters inverted = host.GetHostCamera();
    // The pitch has to be clearly different from zero, or the mirrored comparison in the next line
    // would prove nothing.
    EXPECT_GT(std::fabs(normal.target.y), 0.1);
    EXPECT_NEAR(inverted.target.y, -normal.target.y, 1e-12);
    EXPECT_NEAR(inverted.target.x, normal.target.x, 1e-12);
}

TEST_F(OperationsFixture, WalkCursorFollowsTheDeadZone)
{
    FlyOperation fly;
    fly.InitOperation(500, 400, &host);
    struct Row {
        int dx, dy;
        int cursor, fast;
    } rows[] = {{0, 0, 6, 6},     {29, -29, 6, 6},   {40, -40, 11, 19}, {0, 40, 8, 16},
                {-40, 0, 10, 18}, {-40, 40, 14, 22}, {0, -31, 7, 15}};
    // Offsets are pixels from the start point with y down. The row (29, -29) stays neutral
    // although its diagonal is 41 pixels long, so the dead zone tests each axis by itself: 29 is
    // inside and 31 outside. The modifier raises the cursor number by 8 for a direction, for
    // example 11 to 19, but leaves the neutral 6 unchanged.
    for (const Row& row : rows) {
        fly.UpdateCursor(500 + row.dx, 400 + row.dy);
        fly.SetModifierKeyDown(false);
        EXPECT_EQ(fly.GetCursorID(), row.cursor) << row.dx << "," << row.dy;
        fly.SetModifierKeyDown(true);
        EXPECT_EQ(fly.GetCursorID(), row.fast) << row.dx << "," << row.dy;
    }
    fly.SetModifierKeyDown(false);
}

TEST_F(OperationsFixture, WalkSurvivesAnEmptyViewport)
{
    host.BeginOperation(OperationFly, 500, 400);
    // The viewport collapses after the operation has begun, as when a window is minimised. Offsets
    // that are divided by its width or height would become infinite.
    Settings().viewportWidth = 0;
    Settings().viewportHeight = 0;
    host.UpdateOperationParams(900, 100, OperationFly);
    Frame(0.02);
    // The second frame starts from the camera the first one produced, so a bad value would carry
    // on and show.
    Frame(0.02);
    const auto* fly = dynamic_cast<const FlyOperation*>(host.GetActiveOperation(OperationFly));
    EXPECT_FALSE(fly->IsInDeadZone());
    const CameraParameters& c = host.GetHostCamera();
    EXPECT_TRUE(std::isfinite(c.position.x) && std::isfinite(c.target.z) && std::isfinite(c.upVector.y));
}

TEST_F(OperationsFixture, WalkInsideTheDeadZoneOnlyRisesWithTheUpKey)
{
    host.BeginOperation(OperationFly, 500, 400);
    host.UpdateOperationParams(KeyUp, true, OperationFly);
    host.UpdateOperationParams(KeyCtrl, true, OperationFly); // ignored
    // Three frames of 0.05 seconds each raise the view by 0.01, a speed of 0.2 units per second.
    // Eye and target rise together, so the view direction does not change.
    for (int i = 1; i <= 3; ++i) {
        Frame(0.05);
        EXPECT_TRUE(VectorNear(host.GetHostCamera().position, Vector3(0, 0.01 * i, 10), 1e-12));
        EXPECT_TRUE(VectorNear(host.GetHostCamera().target, Vector3(0, 0.01 * i, 0), 1e-12));
    }
    // Far beyond the ramp the walk moves forward (towards the top edge).
    host.UpdateOperationParams(KeyUp, false, OperationFly);
    host.UpdateOperationParams(500, 0, OperationFly);
    const double z = host.GetHostCamera().position.z;
    Frame(0.05);
    EXPECT_LT(host.GetHostCamera().position.z, z);
}

TEST_F(OperationsFixture, HeightTakesAStepIntoTheLimitAndRefusesTheNext)
{
    host.BeginOperation(OperationHeight, 0, 0);
    // A move's effect grows with the square of its pixels: 100 pixels give 0.04 * 10000 / 768 =
    // 0.5208 units.
    const double step = 2.0 * 2.0 * 0.01 * (100.0 * 100.0 / 768.0);
    MoveTo(OperationHeight, 0, 100);
    EXPECT_NEAR(host.GetHostCamera().position.y, -step, 1e-12);
    MoveTo(OperationHeight, 0, 200); // inside before: taken, then clamped
    EXPECT_NEAR(host.GetHostCamera().position.y, -1.0, 1e-12);
    // The height kept inside is -2 * 0.5208 = -1.0417, while the camera shows the clamped -1. This
    // move is refused, yet its cursor position still becomes the reference for the next one. The
    // way up therefore starts from -1.0417 and ends at -0.5208, not at -0.4792 as it would from
    // the clamped value.
    MoveTo(OperationHeight, 0, 300); // refused
    EXPECT_NEAR(host.GetHostCamera().position.y, -1.0, 1e-12);
    MoveTo(OperationHeight, 0, 200); // upward is taken
    EXPECT_NEAR(host.GetHostCamera().position.y, -step, 1e-12);
    const auto* height = dynamic_cast<const HeightOperation*>(host.GetActiveOperation(OperationHeight));
    // The range runs from -1 to 1, so the fraction is (1 - 0.5208) / 2 = 0.2396, with 0 at the
    // bottom.
    EXPECT_NEAR(height->GetHeightFraction(), (1.0 - step) / 2.0, 1e-12);
}

TEST_F(OperationsFixture, SlideMovesWithTheOffsetAndTime)
{
    host.BeginOperation(OperationSlide, 200, 200);
    // With the cursor still on the start point neither a frame without time nor one of half a
    // second may move the camera.
    Frame(0.0);
    Frame(0.5);
    EXPECT_EQ(host.GetHostCamera().position, Vector3(0, 0, 10));
    host.UpdateOperationParams(200, 200 - 384, OperationSlide);
    Frame(0.5); // half a height up for half a second: a quarter unit backwards
    EXPECT_TRUE(VectorNear(host.GetHostCamera().position, Vector3(0, 0, 10.25), 1e-12));
    // The pivot slides along with the eye, in contrast to the orthographic pan above.
    EXPECT_TRUE(VectorNear(host.GetHostCamera().pivot, Vector3(0, 0, 0.25), 1e-12));
}

TEST_F(OperationsFixture, ControllerWithoutInputHoldsTheView)
{
    for (auto mode : {Cam3DControllerParameters::Object, Cam3DControllerParameters::Pan}) {
        Settings().cam3DControllerMode = mode;
        // Both modes start from the same oblique view, so a stray turn or shift on any axis shows
        // up.
        host.SetHostCamera(NavHost::MakeCamera(Vector3(2, 3, 10), Vector3(), Vector3(0, 1, 0)));
        host.BeginOperation(Operation3DController, 0, 0);
        host.UpdateOperationParams(Vector3(), Vector3(), Operation3DController);
        Frame(0.02);
        const CameraParameters& c = host.GetHostCamera();
        EXPECT_TRUE(VectorNear(c.position, Vector3(2, 3, 10), 1e-12));
        EXPECT_TRUE(VectorNear(c.target, Vector3(), 1e-12));
        host.EndOperation(Operation3DController);
    }
}

TEST_F(OperationsFixture, ControllerWalkLookingDownMovesAlongItsUp)
{
    Settings().cam3DControllerMode = Cam3DControllerParameters::Walk;
    // Looking straight down, the view direction has no horizontal part to walk along. The camera's
    // up vector (0, 0, -1) has one, and it gives the direction of the expected step.
    host.SetHostCamera(NavHost::MakeCamera(Vector3(0, 10, 0), Vector3(), Vector3(0, 0, -1)));
    host.BeginOperation(Operation3DController, 0, 0);
    host.UpdateOperationParams(Vector3(0, 0, 1), Vector3(), Operation3DController);
    Frame(0.02);
    EXPECT_TRUE(VectorNear(host.GetHostCamera().position, Vector3(0, 10, -1), 1e-12));
}

TEST_F(OperationsFixture, ControllerDollyKeepsAnOrthographicViewPositive)
{
    CameraParameters c = host.GetHostCamera();
    c.projection = Orthographic;
    host.SetHostCamera(c);
    host.BeginOperation(Operation3DController, 0, 0);
    host.UpdateOperationParams(Vector3(0, 0, -1), Vector3(), Operation3DController);
    Frame(0.02);
    // A push of 1 takes 4 off the eye's distance of 10, and the size shrinks in the same
    // proportion: 4 * 6 / 10 = 2.4.
    EXPECT_NEAR(host.GetHostCamera().orthoWidth, 4.0 * (10 - 4) / 10, 1e-12);
    // A push beyond the eye's distance would turn the size negative.
    host.UpdateOperationParams(Vector3(0, 0, -5), Vector3(), Operation3DController);
    Frame(0.02);
    EXPECT_GT(host.GetHostCamera().orthoWidth, 0.0);
}
