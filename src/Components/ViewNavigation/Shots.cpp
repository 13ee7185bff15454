/*
 * Computes the camera path of the different kinds of shot. InitShot generally takes a snapshot of
 * the current camera, and AdvanceShot derives the pose for the elapsed time from that snapshot and
 * the parameters, so rounding does not build up from frame to frame. Keyframe shots need no
 * snapshot, as their cameras come with the parameters. The time step is added after the pose is
 * computed, so a call shows the time reached before it. A false result ends the shot: at the
 * normal end the final pose is usually still written, while rejected parameters leave the camera
 * untouched.
 */
#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/NavigationMath.h"

#include <cmath>

namespace Orbwell {

namespace {
constexpr double kShotEps = Math::EPSILON_VALUE;

// The fraction of the movement at which the start camera lies.
bool AnchorOf(int cameraPosition, double& anchor)
{
    // With an anchor a, callers scale their movement by progress minus a, or an equivalent. A 90
    // degree turn anchored at 0.5 therefore runs from -45 to +45 around the start camera. On an
    // unknown value the callers return before they write the camera or advance the time.
    switch (cameraPosition) {
    case CameraStartsMovement: anchor = 0.0; return true;
    case CameraAtMiddle: anchor = 0.5; return true;
    case CameraEndsMovement: anchor = 1.0; return true;
    default: return false;
    }
}

// Orthographic sizes follow the eye's distance to its target.
void ScaleOrthoSizes(const CameraParameters& start, CameraParameters& camera)
{
    // Too short a start distance leaves the sizes as they are instead of dividing by about zero.
    // Otherwise an eye that went from 10 to 5 units from its target gets half the start width and
    // height.
    const double startDistance = (start.target - start.position).Length();
    if (!(startDistance > kShotEps))
        return;
    const double r = (camera.target - camera.position).Length() / startDistance;
    camera.orthoWidth = start.orthoWidth * r;
    camera.orthoHeight = start.orthoHeight * r;
}

Vector3 WorldUp(CameraOperations* ops)
{
    return ops ? ops->GetWorldUpDirection() : Vector3(0.0, 1.0, 0.0);
}

// Weighting both ends makes the result exactly a at 0 and exactly b at 1, which a + (b - a) * p
// does not guarantee after rounding.
Vector3 Lerp(const Vector3& a, const Vector3& b, double p)
{
    return a * (1.0 - p) + b * p;
}

double Lerp(double a, double b, double p)
{
    return (1.0 - p) * a + p * b;
}
} // namespace

Shot::~Shot() = default;
ShotObserver::~ShotObserver() = default;

// Sets progress from the elapsed time and returns whether the shot goes on. Testing the end first
// means a zero duration finishes on the first call and never reaches the division. InitShot
// methods rely on this when they set elapsedTime to the duration, or the duration to 0, to finish
// at once.
bool Shot::UpdateProgress(double duration, double easeEnd)
{
    progress = 0.0;
    if (duration <= elapsedTime) {
        progress = 1.0;
        return false;
    }
    progress = Math::EaseClamp(elapsedTime / duration, 0.0, easeEnd);
    return true;
}

// ---------------------------------------------------------------------------

void CenterShot::InitShot(CameraOperations* ops)
{
    if (!ops)
        return;
    startCamera = endCamera = ops->GetCameraParameters();
    const CameraParameters& S = startCamera;
    const Vector3 c = params.center;
    const Vector3 f = Normalized(S.target - S.position);
    const Vector3 r = Normalized(f.Cross(S.upVector));
    const Vector3 u = Normalized(r.Cross(f));
    const Vector3 d = c - S.position;
    // An orthographic eye moves by the same vector as its target, which keeps view direction and
    // distance. Otherwise the eye slides only along the up and right axes, so its depth is
    // unchanged: for a center 3 right, 2 up and 8 ahead, it moves 3 right and 2 up and ends 8
    // units away.
    if (endCamera.projection == Orthographic)
        endCamera.position = S.position + (c - S.target);
    else
        endCamera.position = S.position + u * u.Dot(d) + r * r.Dot(d);
    endCamera.target = c;
    endCamera.pivot = c;
}

bool CenterShot::AdvanceShot(double dt, CameraParameters& camera)
{
    const bool running = UpdateProgress(params.duration, params.easeEnd);
    const double p = progress;
    camera = startCamera;
    camera.position = Lerp(startCamera.position, endCamera.position, p);
    camera.target = Lerp(startCamera.target, endCamera.target, p);
    camera.pivot = Lerp(startCamera.pivot, endCamera.pivot, p);
    // Runs after position and target are set, since the new sizes come from the distance between
    // them.
    ScaleOrthoSizes(startCamera, camera);
    elapsedTime += dt;
    return running;
}

// ---------------------------------------------------------------------------

void CraneShot::InitShot(CameraOperations* ops)
{
    if (ops)
        startCamera = ops->GetCameraParameters();
}

// Moves the eye along a quarter ellipse whose half axes are g along the up vector and h along the
// view, with an even sideways drift on top. Direction 0 runs the angle from 0 to 90 degrees, which
// lowers the eye while it goes forward; direction 1 runs it back, raising the eye while it
// retreats.
bool CraneShot::AdvanceShot(double dt, CameraParameters& camera)
{
    double a;
    if (!AnchorOf(params.cameraPosition, a) || (params.direction != 0 && params.direction != 1))
        return false;
    const bool running = UpdateProgress(params.duration, 1.0);
    const double p = progress;
    const CameraParameters& S = startCamera;
    const Vector3 f = Normalized(S.target - S.position);
    const Vector3 r = Normalized(f.Cross(S.upVector));
    const Vector3 u = S.upVector;
    // The sign of upDownDistance is dropped, as direction alone decides between up and down.
    const double g = std::fabs(params.upDownDistance);
    const double h = g * params.inOutRatio;
    double m, n, phi;
    if (params.direction == 0) {
        m = h * a;
        n = g * (1.0 - a);
        phi = p * 90.0;
    } else {
        m = h * (1.0 - a);
        n = g * a;
        phi = 90.0 - p * 90.0;
    }
    phi *= Math::DEG_TO_RAD;
    // Shifts the origin of the curve so that it passes through the start camera at the anchored
    // end. For direction 0, anchor 0, g = 4 and h = 2, the base lies 4 below the start. The first
    // frame adds those 4 back, and the last one is 4 lower and 2 further forward.
    const Vector3 base = S.position - f * m - u * n - r * (a * params.leftRightDistance);
    camera = S;
    camera.position = base + f * ((1.0 - std::cos(phi)) * std::fabs(h)) + u * ((1.0 - std::sin(phi)) * g) +
                      r * (params.leftRightDistance * p);
    // Without a fixed center of interest the view stays parallel to the start direction, and the
    // target is put at the eye's current distance from the old target. Otherwise the start target
    // is kept and the camera turns towards it while moving.
    if (!params.lookAtCenterOfInterest) {
        camera.target = camera.position + f * (S.target - camera.position).Length();
        camera.pivot = camera.target;
    }
    ScaleOrthoSizes(S, camera);
    elapsedTime += dt;
    return running;
}

// ---------------------------------------------------------------------------

void KeyframeShot::InitShot(CameraOperations*) {}

// Plays a list of cameras by blending the two around the current progress. Without key times the
// keys are evenly spaced; with them, each time is compared with progress, so the times are
// fractions of the duration in ascending order.
bool KeyframeShot::AdvanceShot(double dt, CameraParameters& camera)
{
    const std::vector<CameraParameters>& keys = params.keyframes;
    const std::vector<double>& times = params.keyTimes;
    // Nothing to play, or times that do not name every keyframe.
    if (keys.empty() || (!times.empty() && times.size() != keys.size()))
        return false;
    bool running = true;
    progress = 0.0;
    if (params.duration <= elapsedTime) {
        progress = 1.0;
        running = false;
    } else {
        progress = elapsedTime / params.duration;
    }
    const double p = progress;
    const int last = int(keys.size()) - 1;
    // Progress in units of key intervals: with 5 keys and p = 0.3, e is 1.2, so keys 1 and 2 are
    // blended with weight 0.2.
    const double e = last * p;
    int i = int(std::floor(e));
    int j = int(std::ceil(e));
    // Keeps both indices inside the list in case rounding or an odd elapsed time moves e out of
    // range.
    i = i < 0 ? 0 : (i > last ? last : i);
    j = j < 0 ? 0 : (j > last ? last : j);
    double w;
    if (!times.empty()) {
        // The evenly spaced guess is only a starting point; these loops walk to the interval that
        // holds p. For times 0, 0.2 and 1 at p = 0.5 the guess is key 1, neither loop moves it,
        // and the weight towards key 2 is 0.3 / 0.8 = 0.375.
        while (i > 0 && p < times[size_t(i)])
            --i;
        while (i < last && p > times[size_t(i) + 1])
            ++i;
        j = (p != times[size_t(i)] && i < last) ? i + 1 : i;
        const double ti = times[size_t(i)], tj = times[size_t(j)];
        // The division is reached only when ti < p < tj, so two keys with the same time cannot
        // cause a division by zero.
        if (ti >= p)
            w = 0.0;
        else if (tj <= p)
            w = 1.0;
        else
            w = (p - ti) / (tj - ti);
    } else {
        w = j > i ? (e - i) / double(j - i) : 0.0;
    }
    if (j == i) {
        camera = keys[size_t(i)];
    } else {
        const CameraParameters& a = keys[size_t(i)];
        const CameraParameters& b = keys[size_t(j)];
        camera.position = Lerp(a.position, b.position, w);
        camera.target = Lerp(a.target, b.target, w);
        camera.pivot = Lerp(a.pivot, b.pivot, w);
        // A blend of two unit vectors is shorter than one unit, so the length is restored.
        camera.upVector = Normalized(Lerp(a.upVector, b.upVector, w));
        camera.fovLeft = Lerp(a.fovLeft, b.fovLeft, w);
        camera.fovRight = Lerp(a.fovRight, b.fovRight, w);
        camera.fovTop = Lerp(a.fovTop, b.fovTop, w);
        camera.fovBottom = Lerp(a.fovBottom, b.fovBottom, w);
        camera.orthoWidth = Lerp(a.orthoWidth, b.orthoWidth, w);
        camera.orthoHeight = Lerp(a.orthoHeight, b.orthoHeight, w);
        camera.extra1 = Lerp(a.extra1, b.extra1, w);
        camera.extra2 = Lerp(a.extra2, b.extra2, w);
        camera.extra3 = Lerp(a.extra3, b.extra3, w);
    }
    elapsedTime += dt;
    return running;
}

// ---------------------------------------------------------------------------

void LookAtShot::InitShot(CameraOperations* ops)
{
    if (!ops)
        return;
    // Prepares a move to the point's normal at the given distance, facing the point. The turn is
    // split into a yaw about world up followed by a pitch about a horizontal axis, so the camera
    // does not roll on the way as it could with one direct rotation.
    verticalView = false;
    startCamera = ops->GetCameraParameters();
    startCamera.upVector.Normalize();
    const CameraParameters& S = startCamera;
    worldUp = Normalized(WorldUp(ops));
    const Vector3& w = worldUp;
    goalNormal = Normalized(params.normal);
    eyeOffset = params.point + goalNormal * params.distance - S.position;
    const Vector3 f = Normalized(S.target - S.position);
    const Vector3 d = -goalNormal;
    Vector3 e = Normalized(d.Cross(w));
    // The parts of the present and wanted view directions perpendicular to world up; the yaw is
    // the angle between them.
    const Vector3 fh = f - w * w.Dot(f);
    const Vector3 dh = d - w * w.Dot(d);
    yaw = 0.0;
    Vector3 o = f;
    // The dot product is clamped because rounding can push it just past 1, where acos returns NaN.
    auto isVertical = [&](const Vector3& v) {
        const double angle = std::acos(std::fmax(-1.0, std::fmin(1.0, w.Dot(v))));
        return std::fabs(angle) < kShotEps || std::fabs(angle - Math::PI) < kShotEps;
    };
    // A goal straight up or down has no heading: d x w vanishes, so the pitch axis comes from the
    // current view and the yaw stays 0.
    if (isVertical(d)) {
        e = Normalized(f.Cross(w));
    } else if (isVertical(f)) {
        // A view straight up or down has no heading of its own, so the up vector stands in for it.
        // Looking down, up points where the camera would face once raised; looking up it points
        // the opposite way, hence the change of sign.
        Vector3 up = S.upVector;
        yaw = up.FindAngleWith(w.Dot(f) < 0.0 ? dh : -dh, w);
        verticalView = true;
    } else {
        Vector3 from = fh;
        yaw = from.FindAngleWith(dh, w);
        o = Normalized(Turn(f, w, yaw));
    }
    pitch = o.FindAngleWith(d, e);
    // The extent the perspective view covers at the final distance. With 30 degrees on either side
    // and a distance of 10, the width is 2 * 0.577 * 10, about 11.5.
    endOrthoWidth =
        (std::tan(S.fovRight * Math::DEG_TO_RAD) + std::tan(S.fovLeft * Math::DEG_TO_RAD)) * params.distance;
    endOrthoHeight =
        (std::tan(S.fovBottom * Math::DEG_TO_RAD) + std::tan(S.fovTop * Math::DEG_TO_RAD)) * params.distance;
    // The camera is already in place, so the first AdvanceShot finishes instead of holding still
    // for the whole duration.
    if (eyeOffset.Length() < kShotEps && std::fabs(yaw) < kShotEps && std::fabs(pitch) < kShotEps)
        elapsedTime = params.duration;
}

bool LookAtShot::AdvanceShot(double dt, CameraParameters& camera)
{
    const bool running = UpdateProgress(params.duration, 1.0);
    const double p = progress;
    const CameraParameters& S = startCamera;
    const Vector3& w = worldUp;
    Vector3 F = S.target - S.position;
    camera.position = S.position + eyeOffset * p;
    const Quaternion R1(w, yaw * p);
    // The pitch axis is normally F x w, which vanishes when the view starts along world up. In
    // that case the axis is built from the turned up vector instead.
    if (verticalView) {
        const Vector3 v = R1.Rotate(S.upVector);
        const Quaternion R2(Normalized(F.Cross(v)), pitch * p);
        camera.upVector = Normalized(R2.Rotate(v));
        F = R2.Rotate(R1.Rotate(F));
    } else {
        F = R1.Rotate(F);
        const Quaternion R2(Normalized(F.Cross(w)), pitch * p);
        F = R2.Rotate(F);
        camera.upVector = R2.Rotate(R1.Rotate(S.upVector));
    }
    // While moving, the target is only a direction marker one unit ahead of the eye.
    camera.target = camera.position + Normalized(F);
    if ((camera.target - camera.position).Length() < kShotEps)
        camera.target = camera.position - goalNormal;
    // Puts the target on the requested point itself at the end. The exact comparison works because
    // UpdateProgress assigns 1.0 when the time is up.
    if (p == 1.0)
        camera.target = params.point;
    camera.orthoWidth = S.orthoWidth + (endOrthoWidth - S.orthoWidth) * p;
    camera.orthoHeight = S.orthoHeight + (endOrthoHeight - S.orthoHeight) * p;
    elapsedTime += dt;
    return running;
}

// ---------------------------------------------------------------------------

void LookShot::InitShot(CameraOperations* ops)
{
    if (!ops)
        return;
    startCamera = ops->GetCameraParameters();
    worldFront = ops->GetWorldFrontDirection();
    worldUp = ops->GetWorldUpDirection();
    // Front and side span the plane in which LookShot later keeps its tilt axis.
    worldSide = worldFront.Cross(worldUp);
}

bool LookShot::AdvanceShot(double dt, CameraParameters& camera)
{
    double anchor;
    if (!AnchorOf(params.cameraPosition, anchor))
        return false;
    const bool running = UpdateProgress(params.duration, 1.0);
    const double p = progress;
    const CameraParameters& S = startCamera;
    Vector3 F = S.target - S.position;
    Vector3 U = S.upVector;
    Vector3 R = F.Cross(U);
    double yaw = (params.leftRightAngle * p - anchor * params.leftRightAngle) * Math::DEG_TO_RAD;
    const double pitch = (params.upDownAngle * p - anchor * params.upDownAngle) * Math::DEG_TO_RAD;
    const Vector3& w = worldUp;
    // Yaw turns about world up, which appears reversed to a camera that is upside down, or to one
    // looking up with its up vector level. Negating the angle keeps left and right as seen on
    // screen.
    if (w.Dot(U) < -kShotEps || (std::fabs(w.Dot(U)) < kShotEps && w.Dot(F) > kShotEps))
        yaw = -yaw;
    const Quaternion turn(Normalized(w), yaw);
    F = turn.Rotate(F);
    R = Normalized(turn.Rotate(R));
    U = turn.Rotate(U);
    // Projects the turned right vector onto the horizontal plane, so a rolled start camera still
    // tilts about a level axis. The yaw must come first, as this axis depends on it.
    const Vector3 t = Normalized(worldSide * worldSide.Dot(R) + worldFront * worldFront.Dot(R));
    const Quaternion tilt(t, pitch);
    F = tilt.Rotate(F);
    U = tilt.Rotate(U);
    camera = S;
    camera.target = camera.position + F;
    camera.upVector = Normalized(U);
    elapsedTime += dt;
    return running;
}

// ---------------------------------------------------------------------------

void OrbitShot::InitShot(CameraOperations* ops)
{
    if (!ops)
        return;
    startCamera = ops->GetCameraParameters();
    worldUp = ops->GetWorldUpDirection();
}

bool OrbitShot::AdvanceShot(double dt, CameraParameters& camera)
{
    double anchor;
    if (!AnchorOf(params.cameraPosition, anchor))
        return false;
    const bool running = UpdateProgress(params.duration, 1.0);
    const double p = progress;
    const CameraParameters& S = startCamera;
    Vector3 F = S.target - S.position;
    Vector3 A = worldUp;
    // A view along world up gives no side vector for the vertical swing, so the camera's own up
    // vector becomes the axis.
    if (F.Cross(A).Length() < kShotEps)
        A = S.upVector;
    const double horizontal = (params.leftRightAngle * p - anchor * params.leftRightAngle) * Math::DEG_TO_RAD;
    F = Turn(F, A, horizontal);
    const Vector3 t = Normalized(F.Cross(A));
    const double vertical = (params.upDownAngle * p - anchor * params.upDownAngle) * Math::DEG_TO_RAD;
    const Quaternion R(t, vertical);
    camera = S;
    // The view vector is rotated and subtracted from the fixed target, so the eye stays at its
    // start distance throughout. With 90 degrees and anchor 0 it travels a quarter circle around
    // the target.
    camera.position = S.target - R.Rotate(F);
    camera.upVector = R.Rotate(A);
    camera.pivot = camera.target;
    elapsedTime += dt;
    return running;
}

// ---------------------------------------------------------------------------

void PanZoomShot::InitShot(CameraOperations* ops)
{
    if (ops)
        startCamera = ops->GetCameraParameters();
}

bool PanZoomShot::AdvanceShot(double dt, CameraParameters& camera)
{
    double anchor;
    if (!AnchorOf(params.cameraPosition, anchor))
        return false;
    const CameraParameters& S = startCamera;
    const Vector3 F = S.target - S.position;
    const double L = F.Length();
    // Without a view direction neither the sideways axis nor the zoom axis exists, so the shot
    // ends with the camera unchanged.
    if (L < kShotEps)
        return false;
    const bool running = UpdateProgress(params.duration, 1.0);
    const double k = progress - anchor;
    double z = params.inOutDistance * k;
    // Stops the eye just short of its target. At a distance of zero ScaleOrthoSizes would shrink
    // the view to nothing, and beyond it the view would flip.
    if (camera.projection == Orthographic && L <= z)
        z = L - kShotEps;
    const Vector3 offset = Normalized(F.Cross(S.upVector)) * (params.leftRightDistance * k) +
                           Normalized(S.upVector) * (params.upDownDistance * k);
    camera = S;
    camera.position = S.position + offset + Normalized(F) * z;
    // The target takes the pan but not the zoom, so z changes the distance between the two. From
    // 10 units, a z of 4 leaves 6 and scales the orthographic sizes by 0.6.
    camera.target = S.target + offset;
    ScaleOrthoSizes(S, camera);
    elapsedTime += dt;
    return running;
}

// ---------------------------------------------------------------------------

void ProjectionTransitionShot::InitShot(CameraOperations* ops)
{
    // Cleared first, so that AdvanceShot returns at once, leaving the camera alone, if there are
    // no operations or transitions are switched off.
    hasWork = false;
    if (!ops || !ops->GetApplicationParameters().useProjectionTransitions)
        return;
    hasWork = true;
    startCamera = endCamera = ops->GetCameraParameters();
    if (startCamera.projection == params.projection) {
        // Already in the wanted projection: a zero duration makes the first AdvanceShot the last.
        // This changes the shot's own parameters, so it outlasts this call.
        params.duration = 0.0;
    } else if (startCamera.projection == Perspective) {
        startCamera.projectionBlend = kShotEps;
        endCamera.projection = Orthographic;
        endCamera.projectionBlend = 1.0;
    } else if (startCamera.projection == Orthographic) {
        endCamera.projection = Perspective;
        startCamera.projectionBlend = 1.0 - kShotEps;
        endCamera.projectionBlend = 0.0;
    } else {
        params.duration = 0.0;
    }
}

bool ProjectionTransitionShot::AdvanceShot(double dt, CameraParameters& camera)
{
    if (!hasWork)
        return false;
    const bool running = UpdateProgress(params.duration, params.easeEnd);
    const double p = progress;
    camera = startCamera;
    const double b0 = startCamera.projectionBlend, b1 = endCamera.projectionBlend;
    double b;
    // The blend runs between about 0 for perspective and about 1 for orthographic, so progress can
    // be added or subtracted without scaling. The clamps stop it at the end value: from nearly 1,
    // p = 0.25 gives about 0.75, and p = 1 gives 0.
    if (b1 < b0) {
        b = b0 - p;
        if (!(b > b1))
            b = b1;
        else if (b >= 1.0)
            b = 1.0;
    } else {
        b = b0 + p;
        if (!(b > 0.0))
            b = 0.0;
        else if (b >= b1)
            b = b1;
    }
    camera.projectionBlend = b;
    // The projection changes to the final one from the first frame; the blend alone carries the
    // gradual part.
    camera.projection = endCamera.projection;
    elapsedTime += dt;
    return running;
}

// ---------------------------------------------------------------------------

void SpinShot::InitShot(CameraOperations* ops)
{
    if (!ops)
        return;
    startCamera = ops->GetCameraParameters();
    worldUp = ops->GetWorldUpDirection();
}

bool SpinShot::AdvanceShot(double dt, CameraParameters& camera)
{
    double anchor;
    if (!AnchorOf(params.cameraPosition, anchor) || (params.direction != 0 && params.direction != 1))
        return false;
    const bool running = UpdateProgress(params.duration, 1.0);
    const double p = progress;
    const CameraParameters& S = startCamera;
    const Vector3 v = Normalized(S.target - S.position);
    // Direction 0 turns about world up, direction 1 about the horizontal axis at right angles to
    // the view.
    const Vector3 axis = params.direction == 0 ? worldUp : Normalized(v.Cross(worldUp));
    const double angle = (params.angle * p - anchor * params.angle) * Math::DEG_TO_RAD;
    camera = S;
    // The eye stays put and the target circles it at one unit, because v is normalized; the start
    // target's distance is not kept.
    camera.target = S.position + Turn(v, axis, angle);
    camera.upVector = worldUp;
    camera.pivot = camera.target;
    elapsedTime += dt;
    return running;
}

// ---------------------------------------------------------------------------

void TrackShot::InitShot(CameraOperations* ops)
{
    if (ops)
        startCamera = ops->GetCameraParameters();
}

bool TrackShot::AdvanceShot(double dt, CameraParameters& camera)
{
    double anchor;
    // The range check lets the default branch of the switch below stand for direction 3 alone.
    if (!AnchorOf(params.cameraPosition, anchor) || params.direction < 0 || params.direction > 3)
        return false;
    const bool running = UpdateProgress(params.duration, 1.0);
    const double p = progress;
    const CameraParameters& S = startCamera;
    const Vector3 F = S.target - S.position;
    Vector3 direction;
    switch (params.direction) {
    case 0: direction = Normalized(F.Cross(S.upVector)); break;
    case 1: direction = -Normalized(F.Cross(S.upVector)); break;
    case 2: direction = Normalized(F); break;
    default: direction = -Normalized(F); break;
    }
    camera = S;
    // With a distance of 10 and a start camera that ends the movement, the factor runs from -1 to
    // 0: the eye begins 10 units behind along the path and arrives at the start position.
    camera.position = S.position + direction * ((p - anchor) * params.distance);
    // Moving the target along keeps the view parallel; otherwise the camera keeps facing the start
    // target as it passes.
    if (!params.lookAtCenterOfInterest)
        camera.target = camera.position + F;
    elapsedTime += dt;
    return running;
}

// ---------------------------------------------------------------------------

void ZoomRectShot::InitShot(CameraOperations* ops)
{
    active = true;
    zoomFactor = 1.0;
    if (!ops)
        return;
    startCamera = ops->GetCameraParameters();
    const CameraParameters& S = startCamera;
    if ((S.target - S.position).Length() < kShotEps)
        return;
    viewDirection = Normalized(S.target - S.position);
    const Vector3 u = Normalized(S.upVector);
    const Vector3 r = Normalized(viewDirection.Cross(u));
    eyeOffset = r * params.rightOffset + u * params.upOffset + viewDirection * params.forwardOffset;
    const double minSize = std::sqrt(kShotEps);
    // Such a small orthographic view cannot be zoomed further. The shot is marked inactive and as
    // finished, so AdvanceShot returns false without writing the camera.
    if (S.projection == Orthographic && (S.orthoWidth <= minSize || S.orthoHeight <= minSize)) {
        active = false;
        elapsedTime = params.duration;
    }
}

bool ZoomRectShot::AdvanceShot(double dt, CameraParameters& camera)
{
    const bool running = UpdateProgress(params.duration, 1.0);
    if (active) {
        const double p = progress;
        const CameraParameters& S = startCamera;
        const Vector3& f = viewDirection;
        camera = S;
        camera.position = S.position + eyeOffset * p;
        // During the move the target only marks the direction, one unit ahead. At the end it is
        // placed at the pivot's depth, with the absolute value keeping it in front even if the eye
        // has passed the pivot.
        if (p < 1.0)
            camera.target = camera.position + f;
        else
            camera.target = camera.position + f * std::fabs((camera.pivot - camera.position).Dot(f));
        const double startDepth = (S.pivot - S.position).Dot(f);
        const double depth = (S.pivot - camera.position).Dot(f);
        // An eye at the pivot's depth keeps the last finite zoom.
        if (std::fabs(depth) > kShotEps && std::fabs(startDepth) > kShotEps)
            zoomFactor = startDepth / depth;
        const double minSize = std::sqrt(kShotEps);
        // Halving the depth to the pivot doubles the zoom: a start depth of 10 and a forward move
        // of 5 give a factor of 2 and half the width. The lower limit keeps the sizes above zero.
        camera.orthoWidth = std::fmax(S.orthoWidth / zoomFactor, minSize);
        camera.orthoHeight = std::fmax(S.orthoHeight / zoomFactor, minSize);
    }
    elapsedTime += dt;
    return running;
}

// ---------------------------------------------------------------------------

void ZoomShot::InitShot(CameraOperations* ops)
{
    if (ops)
        startCamera = ops->GetCameraParameters();
}

bool ZoomShot::AdvanceShot(double dt, CameraParameters& camera)
{
    double anchor;
    if (!AnchorOf(params.cameraPosition, anchor) || (params.direction != 0 && params.direction != 1))
        return false;
    const bool running = UpdateProgress(params.duration, 1.0);
    const double p = progress;
    const CameraParameters& S = startCamera;
    // Signed share of the way from eye to pivot: positive approaches, negative retreats. The eye's
    // place along that line is h * p - l, so a fraction of 0.5 with anchor 0 ends halfway to the
    // pivot.
    const double e = params.direction == 0 ? params.fraction : -params.fraction;
    const double g = anchor * e;
    double h = e, l = g;
    if (camera.projection == Orthographic) {
        // The eye never reaches the pivot.
        if (e - g >= 1.0) {
            // The approach would end at or past the pivot. With anchor 0 the factor now runs from
            // 0 to just under 1, with anchor 0.5 from -1 to just under 1.
            if (anchor == 0.0) {
                h = 1.0 - kShotEps;
                l = 0.0;
            } else if (anchor == 0.5) {
                h = 2.0 - kShotEps;
                l = 1.0;
            }
        } else if (g <= -1.0) {
            // When zooming out, the start of the path is the place nearest the pivot. The new
            // values start it just short of the pivot, with the factor falling from nearly 1 to
            // about 0 for anchor 1, or to about -1 for anchor 0.5.
            if (anchor == 0.5)
                h = -2.0;
            else if (anchor == 1.0)
                h = -1.0;
            l = -(1.0 - kShotEps);
        }
    }
    const Vector3 u = Normalized(S.target - S.position);
    camera = S;
    camera.position = S.position + (S.pivot - S.position) * (h * p - l);
    // Places the target at the pivot's depth along the original view direction, so a pivot off the
    // screen center does not turn the camera.
    camera.target = camera.position + u * (S.pivot - camera.position).Dot(u);
    camera.pivot = S.pivot;
    // At the pivot's depth, target and eye would coincide and the view direction would be lost, so
    // the target is moved slightly ahead.
    if ((camera.target - camera.position).Length() < kShotEps)
        camera.target = camera.position + u * kShotEps;
    const double startDistance = (S.pivot - S.position).Length();
    // Sizes follow the distance to the pivot here, not to the target as in ScaleOrthoSizes; an eye
    // that starts on the pivot keeps its sizes.
    if (startDistance > kShotEps) {
        const double r = (S.pivot - camera.position).Length() / startDistance;
        camera.orthoWidth = S.orthoWidth * r;
        camera.orthoHeight = S.orthoHeight * r;
    }
    elapsedTime += dt;
    return running;
}

} // namespace Orbwell
