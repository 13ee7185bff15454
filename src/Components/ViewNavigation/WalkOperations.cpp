/*
 * Turns pointer movement into camera motion for four gestures: looking around from a fixed eye,
 * flying or walking at a speed set by the distance from the press point, raising or lowering the
 * eye, and sliding. A gesture starts with InitOperation, which copies the current camera when an
 * operations object is given, and PerformOperation then rewrites the camera it receives. Look and
 * height build on state carried from call to call, while fly and slide push along the camera
 * handed to them each time.
 */
#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/NavigationMath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Orbwell {

namespace {
constexpr double kWalkEps = Math::EPSILON_VALUE;

Vector3 WorldUpOf(const CameraOperations* ops, const ApplicationParameters& s)
{
    return ops ? ops->GetWorldUpDirection() : s.worldUpDirection;
}

Vector3 WorldFrontOf(const CameraOperations* ops, const ApplicationParameters& s)
{
    return ops ? ops->GetWorldFrontDirection() : s.worldFrontDirection;
}

// x wrapped into (0, size] by whole viewports.
int64_t WrapIntoViewport(int64_t x, int64_t size)
{
    // The inner remainder can be negative, so size is added before the second one. With size 800,
    // x = 0 gives 800 and x = 801 gives 1. A size of zero would divide by zero.
    return ((x - 1) % size + size) % size + 1;
}
} // namespace

void LookOperation::InitOperation(int x, int y, const CameraOperations* operations)
{
    Operation::InitOperation(x, y, operations);
    const ApplicationParameters& s = *Settings();
    if (operations)
        startCamera = operations->GetCameraParameters();
    // Levels the starting up vector once, so that PerformOperation can yaw about world up without
    // carrying roll along.
    if (s.preserveOrbitUpDirection && s.alignOrbitUpDirection) {
        const Vector3 w = Normalized(WorldUpOf(operations, s));
        const Vector3 u = Normalized(startCamera.upVector);
        const Vector3 f = Normalized(startCamera.target - startCamera.position);
        const double a = u.Dot(w);
        const double b = f.Dot(w);
        // View level and camera rolled a quarter turn: neither side counts as up, so world up is
        // taken.
        if (std::fabs(a) < kWalkEps && std::fabs(b) < kWalkEps) {
            startCamera.upVector = w;
        } else if (1.0 - std::fabs(a) > kWalkEps && 1.0 - std::fabs(b) > kWalkEps) {
            // This double product is world up with its part along the view removed. For f = (0.8,
            // 0, 0.6) and w = (0, 0, 1) it is (-0.48, 0, 0.64), of length 0.8; PerformOperation
            // normalizes it later. The sign keeps an upside-down camera upside down.
            const Vector3 up = f.Cross(w).Cross(f);
            startCamera.upVector = a < 0.0 ? -up : up;
        } else {
            startCamera.upVector = u;
        }
    }
    workingCamera = startCamera;
}

void LookOperation::PerformOperation(double, CameraParameters& camera)
{
    const ApplicationParameters& s = *Settings();
    Vector2 d = RotationDelta();
    if (s.lookInvertVerticalAxis)
        d.y = -d.y;
    const double m = s.lookMultiplier;
    // Direction and up come from workingCamera, which holds the levelled start or the last result,
    // so the turns add up over the calls. Only the position is taken from the camera passed in.
    Vector3 f = workingCamera.target - workingCamera.position;
    Vector3 u = workingCamera.upVector;
    const Vector3 r = Normalized(f.Cross(u));
    const Quaternion pitch(r, m * d.y);
    f = pitch.Rotate(f);
    u = Normalized(pitch.Rotate(u));
    double yaw = m * d.x;
    const bool upright = s.preserveOrbitUpDirection && s.alignOrbitUpDirection;
    const Vector3 w = Normalized(WorldUpOf(cameraOperations, s));
    // Yaw about world up would feel reversed once the camera is overturned. With a tolerance of 10
    // the limit is cos(100°), about -0.17, so yaw flips only when up leans more than 100 degrees
    // from world up.
    if (upright && w.Dot(u) < std::cos((s.lookInvertTolerance + 90.0) * Math::DEG_TO_RAD))
        yaw = -yaw;
    const Quaternion turn(upright ? w : u, yaw);
    f = turn.Rotate(f);
    u = turn.Rotate(u);
    camera.target = camera.position + f;
    camera.upVector = u;
    workingCamera = camera;
}

// ---------------------------------------------------------------------------

bool FlyOperation::modifierKeyDown = false;

void FlyOperation::InitOperation(int x, int y, const CameraOperations* operations)
{
    Operation::InitOperation(x, y, operations);
    if (operations)
        startCamera = operations->GetCameraParameters();
    offsetX = offsetY = 0;
    // Starting as inside keeps the first WrapCursor call from treating the press as a return to
    // the zone.
    insideDeadZone = true;
}

bool FlyOperation::IsInDeadZone() const
{
    // Tests a square around the press point after folding the pointer back into one viewport, so a
    // pointer that has wrapped round the screen still counts as back at the start. The comparison
    // is strict: with radius 8 and start 100, 93 to 107 are inside and a radius of 0 leaves
    // nothing inside.
    double w, h;
    GetViewportSize(w, h);
    const int64_t r = Settings()->flyDeadZoneRadius;
    const int64_t x = WrapIntoViewport(currentX, int64_t(w));
    const int64_t y = WrapIntoViewport(currentY, int64_t(h));
    return std::llabs(x - startX) < r && std::llabs(y - startY) < r;
}

bool FlyOperation::IsAboveDeadZone() const
{
    return currentY - offsetY < startY - Settings()->flyDeadZoneRadius;
}

bool FlyOperation::IsBelowDeadZone() const
{
    return startY + Settings()->flyDeadZoneRadius < currentY - offsetY;
}

bool FlyOperation::IsRightOfDeadZone() const
{
    return startX + Settings()->flyDeadZoneRadius < currentX - offsetX;
}

bool FlyOperation::IsLeftOfDeadZone() const
{
    return currentX - offsetX < startX - Settings()->flyDeadZoneRadius;
}

bool FlyOperation::IsModifierKeyDown() const
{
    return modifierKeyDown;
}

void FlyOperation::SetModifierKeyDown(bool down)
{
    // The flag is static, so it holds for every FlyOperation and outlives a gesture.
    modifierKeyDown = down;
}

CursorID FlyOperation::GetCursorID() const
{
    if (IsInDeadZone())
        return CursorWalk;
    const bool above = IsAboveDeadZone();
    const bool below = !above && IsBelowDeadZone();
    const bool right = IsRightOfDeadZone();
    const bool left = !right && IsLeftOfDeadZone();
    // The numbers must stay in step with CursorID: 7 to 14 are the eight directions, and the
    // modifier shifts them to 15 to 22. A pointer exactly one radius away is outside the zone yet
    // in no direction, which is why the last branch is needed.
    int id;
    if (above)
        id = right ? 11 : (left ? 12 : 7);
    else if (below)
        id = right ? 13 : (left ? 14 : 8);
    else if (right)
        id = 9;
    else if (left)
        id = 10;
    else
        return CursorWalk;
    return CursorID(modifierKeyDown ? id + 8 : id);
}

void FlyOperation::WrapCursor(bool inside)
{
    // Only a return from outside sets new offsets. They are whole viewports, and subtracting them
    // makes a wrapped pointer read as close to the press point again.
    if (!insideDeadZone && inside) {
        double w, h;
        GetViewportSize(w, h);
        const int r = Settings()->flyDeadZoneRadius;
        // Pushing outward by 2r before the truncating division carries a pointer just short of a
        // full viewport over the boundary. With size 800, start 100, r 8 and c 895, (911 - 100) /
        // 800 is 1, so the offset is 800 and the pointer reads as 95.
        auto offsetFor = [r](int c, int c0, int size) {
            const int reduced = c0 + (c - c0) % size;
            const int moved = c + (reduced < c0 ? -2 * r : 2 * r);
            return size * ((moved - c0) / size);
        };
        offsetX = offsetFor(currentX, startX, int(w));
        offsetY = offsetFor(currentY, startY, int(h));
    }
    insideDeadZone = inside;
}

void FlyOperation::PerformOperation(double t, CameraParameters& camera)
{
    const ApplicationParameters& s = *Settings();
    // Must run before the offsets are used below, or the frame of re-entry would still see a
    // distance of a whole viewport.
    WrapCursor(IsInDeadZone());
    double fx, fy;
    ConvertCoordsToWindow(currentX - offsetX - startX, currentY - offsetY - startY, fx, fy);
    const double sx = fx <= 0.0 ? 1.0 : -1.0;
    const double sy = fy <= 0.0 ? 1.0 : -1.0;
    double zx, zy;
    ConvertCoordsToWindow(s.flyDeadZoneRadius, s.flyDeadZoneRadius, zx, zy);
    double ax = std::max(std::fabs(fx) - zx, 0.0);
    double ay = std::max(std::fabs(fy) - zy, 0.0);
    if (s.flyRampUpRadius > 0.0) {
        ax /= s.flyRampUpRadius;
        ay /= s.flyRampUpRadius;
    }
    // Eases in up to 1 and grows linearly beyond it, so speed has no upper limit here.
    auto ramp = [](double v) { return v < 1.0 ? Math::EaseClamp(v, 0.0, 1.0) : v; };
    double T = ramp(ax) * t;
    double M = ramp(ay) * t;
    // Written as a negated test so that NaN also ends up as zero.
    if (!(T > 0.0))
        T = 0.0;
    if (!(M > 0.0))
        M = 0.0;
    T *= sx;
    M *= sy;

    Vector3 f = Normalized(camera.target - camera.position);
    const double d = (camera.target - camera.position).Length();
    const Vector3 a = WorldFrontOf(cameraOperations, s);
    const Vector3 w = WorldUpOf(cameraOperations, s);
    // Projects the view onto the plane of world front and side, giving a heading without climb.
    // Looking straight up or down leaves nothing, and the camera's up vector then serves as
    // heading.
    const Vector3 side = a.Cross(w);
    Vector3 g = side * side.Dot(f) + a * a.Dot(f);
    if (g.Length() > kWalkEps)
        g.Normalize();
    else
        g = camera.upVector;

    // The multiplier is read from a copy: its change runs on its own clock.
    ChangingInTimeValue moveMultiplier = s.flyMoveMultiplier;
    const double R = s.motionScale * moveMultiplier.GetValue() * M;
    Vector3 o = s.flyPlanarMotion ? g : f;
    const double upW = camera.upVector.Dot(w);
    if (s.flyPlanarMotion) {
        // cos(0.65) is about 0.8, so the heading flips when the view of an upright camera is
        // within some 37 degrees of world up, or that of an inverted one as near to world down.
        const double c = std::cos(0.65);
        if ((upW < -kWalkEps && w.Dot(f) < -c) || (upW > kWalkEps && w.Dot(f) > c))
            o = -o;
    }
    double angle = -(s.flyTurnMultiplier * T);
    Vector3 axis;
    if (s.flyPlanarMotion) {
        axis = w;
        if (upW < -kWalkEps || (std::fabs(upW) < kWalkEps && w.Dot(f) > kWalkEps))
            angle = -angle;
    } else {
        axis = camera.upVector;
    }
    Quaternion q(axis, angle);
    q.Normalize();
    f = Normalized(q.Rotate(f));
    camera.upVector = Normalized(q.Rotate(camera.upVector));
    // o was copied before the turn, so this step follows the old heading. Scaling f by d keeps the
    // target at its former distance.
    camera.position += o * R;
    camera.target = camera.position + f * d;

    const Vector3 v = Normalized(s.flyPlanarMotion ? w : camera.upVector);
    // Lift matches the walking speed while moving and falls back to a fixed step at rest. Holding
    // both keys gives n = 0.
    const double step = R == 0.0 ? s.flyUpDownSensitivity : std::fabs(R);
    const int n = (key3Down ? 1 : 0) - (key4Down ? 1 : 0);
    const Vector3 lift = v * (step * n);
    camera.position += lift;
    camera.target += lift;
}

// ---------------------------------------------------------------------------

void HeightOperation::InitOperation(int x, int y, const CameraOperations* operations)
{
    Operation::InitOperation(x, y, operations);
    heightOffset = 0.0;
    if (operations) {
        startCamera = operations->GetCameraParameters();
        // The object that begins an operation is never const; only the
        // stored pointer is.
        const_cast<CameraOperations*>(operations)->RecalculateSceneBounds();
    }
    // Bounds are read after the recalculation above. The limits span the bounding sphere along up
    // and are widened to take in the eye: centre 10 and radius 5 with the eye at 20 give 5 to 20,
    // so starting outside the scene causes no jump.
    const ApplicationParameters& s = *Settings();
    const Vector3 u = GetUpDirection();
    const double c = u.Dot(s.sceneBoundingCenter);
    const double rho = s.sceneBoundingSphereRadius;
    lowestHeight = c - rho;
    highestHeight = c + rho;
    const double eye = u.Dot(startCamera.position);
    lowestHeight = std::min(lowestHeight, eye);
    highestHeight = std::max(highestHeight, eye);
    stoppedAbove = stoppedBelow = false;
}

double HeightOperation::CheckLimits(double x, int n)
{
    // Returns the step, or 0 when the height is beyond a limit both before and after it. One step
    // may therefore cross a limit; PerformOperation clamps the position. Positive n lowers the
    // eye.
    const Vector3 u = GetUpDirection();
    double candidate = u.Dot(startCamera.position - u * (heightOffset + x));
    const double current = u.Dot(startCamera.position - u * heightOffset);
    const double range = highestHeight - lowestHeight;
    // Reversing away from a stop puts the candidate a thousandth of the range inside, so the test
    // below lets the step through.
    if (stoppedAbove && n > 0) {
        stoppedAbove = false;
        candidate = highestHeight - range / 1000.0;
    }
    if (stoppedBelow && n < 0) {
        stoppedBelow = false;
        candidate = lowestHeight + range / 1000.0;
    }
    if (candidate < lowestHeight && current < lowestHeight) {
        stoppedBelow = true;
        return 0.0;
    }
    if (candidate > highestHeight && current > highestHeight) {
        stoppedAbove = true;
        return 0.0;
    }
    return x;
}

void HeightOperation::PerformOperation(double, CameraParameters& camera)
{
    const ApplicationParameters& s = *Settings();
    const int n = currentY - previousY;
    // Squaring with the sign kept makes quick movements count more: n = -4 gives -16. In a
    // viewport 500 high, n = 10 gives h = 0.2, or 0.2 percent of the range before the multiplier.
    const int64_t q = int64_t(n) * int64_t(n) * (n < 0 ? -1 : 1);
    double w, hh;
    GetViewportSize(w, hh);
    const double h = double(q) / hh;
    const double step = s.heightMultiplier * (highestHeight - lowestHeight) * 0.01 * h;
    heightOffset += CheckLimits(step, n);
    const Vector3 u = GetUpDirection();
    Vector3 position = startCamera.position - u * heightOffset;
    const double height = u.Dot(position);
    if (height < lowestHeight)
        position += u * (lowestHeight - height);
    else if (height > highestHeight)
        position += u * (highestHeight - height);
    camera.position = position;
    camera.target = position + (startCamera.target - startCamera.position);
}

double HeightOperation::GetHeightFraction() const
{
    if (!cameraOperations)
        return 0.0;
    // Reads the live camera, so the result follows the clamped position and not heightOffset.
    const double eye = GetUpDirection().Dot(cameraOperations->GetCameraParameters().position);
    return Math::LinearClamp(eye, lowestHeight, highestHeight);
}

// ---------------------------------------------------------------------------

void SlideOperation::InitOperation(int x, int y, const CameraOperations* operations)
{
    Operation::InitOperation(x, y, operations);
    if (operations)
        startCamera = operations->GetCameraParameters();
}

void SlideOperation::PerformOperation(double t, CameraParameters& camera)
{
    double fx, fy;
    // The distance is taken from the press point and scaled by t, so a pointer held still keeps
    // the camera sliding. In a right-handed frame l points left, hence the minus on fx.
    ConvertCoordsToWindow(currentX - startX, currentY - startY, fx, fy);
    fx = -fx * t;
    fy = fy * t;
    const Vector3 f = Normalized(camera.target - camera.position);
    const Vector3 l = Normalized(camera.upVector.Cross(f));
    const Vector3 offset = (l * fx + f * fy) * Settings()->slideMultiplier;
    camera.position += offset;
    camera.target += offset;
    // The pivot travels along, which keeps its place relative to the camera.
    camera.pivot += offset;
}

} // namespace Orbwell
