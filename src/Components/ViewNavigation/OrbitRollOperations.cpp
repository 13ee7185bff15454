/*
 * Turns a drag into an orbit around the camera's pivot or a roll around its line of sight, and
 * supplies the standard directions that an orbit snaps to. InitOperation captures the start camera
 * and builds the snap frame; on each frame ComputeSnapAngles measures the way to the nearest snap
 * view, SnapSpeed makes a step from it and the input, and the camera is rotated. The level orbit
 * rebuilds its camera from the start camera unless combined, while the free one steps on from
 * workingCamera, which PerformOperation refreshes last. The hold flags and amounts live on between
 * frames.
 */
#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/NavigationMath.h"

#include <cmath>

namespace Orbwell {

namespace {
constexpr double kOrbitEps = Math::EPSILON_VALUE;
} // namespace

// Callers index into this order: 6 faces, 12 edges, 8 corners. The vectors are not normalized:
// with unit axes at right angles an edge has length sqrt(2) and a corner sqrt(3).
void StandardDirections(const Vector3& first, const Vector3& second, const Vector3& third, Vector3 out[26])
{
    int n = 0;
    auto put = [&](double c0, double c1, double c2) { out[n++] = first * c0 + second * c1 + third * c2; };
    for (int k = 0; k < 3; ++k)
        for (double s : {-1.0, 1.0}) {
            double c[3] = {0.0, 0.0, 0.0};
            c[k] = s;
            put(c[0], c[1], c[2]);
        }
    for (int k = 0; k < 3; ++k)
        for (double a : {-1.0, 1.0})
            for (double b : {-1.0, 1.0}) {
                double c[3] = {0.0, 0.0, 0.0};
                c[k] = a;
                // For k = 2 the second axis wraps round to 0, so the pairs are 0-1, 1-2 and 2-0
                // and no edge comes twice.
                c[(k + 1) % 3] = b;
                put(c[0], c[1], c[2]);
            }
    for (double x : {-1.0, 1.0})
        for (double y : {-1.0, 1.0})
            for (double z : {-1.0, 1.0})
                put(x, y, z);
}

// The directions point from the centre towards the viewer while v is a line of sight, hence the
// minus signs: v = -first matches directions[1] and returns -first. Ties keep the lower index.
// count must be at least 1, since an entry is read even if none wins.
Vector3 NearestStandardView(const Vector3* directions, int count, const Vector3& v)
{
    int best = 0;
    double bestDot = -Math::MAX_VALUE;
    for (int i = 0; i < count; ++i) {
        const double d = (-Normalized(directions[i])).Dot(v);
        if (d > bestDot) {
            bestDot = d;
            best = i;
        }
    }
    return -Normalized(directions[best]);
}

void OrbitOperation::InitOperation(int x, int y, const CameraOperations* operations)
{
    Operation::InitOperation(x, y, operations);
    const ApplicationParameters& s = *Settings();
    if (operations)
        startCamera = operations->GetCameraParameters();
    // Read once here, so a change of doSnapOrbit during the drag has no effect on it. The setting
    // must be made before the operation begins.
    snapping = s.doSnapOrbit;
    Vector3 axis = s.doCustomOrbit ? s.customOrbitUpDirection
                                   : (operations ? operations->GetWorldUpDirection() : s.worldUpDirection);
    if (s.preserveOrbitUpDirection && s.alignOrbitUpDirection) {
        const Vector3 w = Normalized(axis);
        const Vector3 u = Normalized(startCamera.upVector);
        const Vector3 f = Normalized(startCamera.target - startCamera.position);
        const double g = u.Dot(w);
        const double fw = f.Dot(w);
        // Realigning needs a clear sign of g to choose between up and -up, and a view that is not
        // along the axis, where f x w would vanish. An up vector already on the axis and a view at
        // right angles to it are left alone.
        if (1.0 - std::fabs(g) > kOrbitEps && std::fabs(g) > kOrbitEps && 1.0 - std::fabs(fw) > kOrbitEps &&
            std::fabs(fw) > kOrbitEps) {
            // This is w without its part along the view. Its length is below 1: for f.w = 0.6 it
            // is 0.8.
            Vector3 up = f.Cross(w).Cross(f);
            startCamera.upVector = g < 0.0 ? -up : up;
        }
    }
    // Copied after the realignment, so GetCamera shows the aligned up vector and the owner can
    // apply it before the first step.
    workingCamera = startCamera;
    // The snap frame is the pair the world directions do not answer.
    const Vector3 U = Normalized(s.useWorldCoordinates ? s.ucsUpDirection : s.worldUpDirection);
    const Vector3 F = Normalized(s.useWorldCoordinates ? s.ucsFrontDirection : s.worldFrontDirection);
    StandardDirections(F, U, Normalized(F.Cross(U)), snapDirections);
    horizontalHoldAmount = verticalHoldAmount = 0.0;
    horizontalHold = verticalHold = false;
    totalYaw = totalPitch = 0.0;
    lastSnapView = Vector3();
}

Vector3 OrbitOperation::NearestSnapView(const Vector3& direction, bool facesOnly) const
{
    return NearestStandardView(snapDirections, facesOnly ? 6 : 26, direction);
}

void OrbitOperation::ComputeSnapAngles(const Vector3& n, bool levelMode, double& h, double& v)
{
    h = v = 0.0;
    if (!snapping)
        return;
    const CameraParameters& W = workingCamera;
    if (levelMode) {
        const Vector3 vhat = Normalized(W.target - W.position);
        const Vector3 s = NearestSnapView(vhat, false);
        if (std::fabs(std::fabs(n.Dot(vhat)) - 1.0) < kOrbitEps) {
            v = 0.0;
            // Looking along the axis leaves no heading in the view direction, so the heading comes
            // from the up vector and its nearest face direction, and no tilt is asked for.
            const Vector3 w = NearestSnapView(Normalized(W.upVector), true);
            Vector3 up = W.upVector;
            h = up.FindAngleWith(w, n);
        } else {
            // h is measured between the two directions flattened onto the plane across n. v is
            // then measured from the view already turned by h, so turning by h and then v ends on
            // s.
            Vector3 from = vhat - n * n.Dot(vhat);
            h = from.FindAngleWith(s - n * n.Dot(s), n);
            const Quaternion R(n, h);
            Vector3 rv = R.Rotate(vhat);
            v = rv.FindAngleWith(s, R.Rotate(vhat.Cross(W.upVector)));
        }
        // The tilt hold ends only if the new snap view lies at another height along n. Going from
        // a front to a front-right view keeps the tilt held when n is the up axis of the snap
        // frame.
        if (s != lastSnapView && std::fabs(s.Dot(n) - lastSnapView.Dot(n)) > kOrbitEps)
            verticalHold = false;
        lastSnapView = s;
    } else {
        const Vector3 f = W.target - W.position;
        const Vector3 s = NearestSnapView(Normalized(f), false);
        Vector3 from = f;
        h = from.FindAngleWith(s - n * n.Dot(s), n);
        const Quaternion R(n, h);
        Vector3 rf = R.Rotate(f);
        v = rf.FindAngleWith(s, R.Rotate(f.Cross(W.upVector)));
        // The axes here belong to the camera, so a new snap view changes both angles and releases
        // both holds.
        if (s != lastSnapView) {
            horizontalHold = verticalHold = false;
            lastSnapView = s;
        }
    }
}

// a is the signed angle left to the snap view and b the input of this step.
double OrbitOperation::SnapSpeed(bool horizontal, double a, double b)
{
    const ApplicationParameters& s = *Settings();
    const double z = s.snapOrbitDeadZone;
    const double m = s.orbitMultiplier;
    const double threshold = horizontal ? s.snapOrbitThresholdH : s.snapOrbitThresholdV;
    const double A = horizontal ? s.snapOrbitAccelerationAX : s.snapOrbitAccelerationAY;
    const double B = horizontal ? s.snapOrbitAccelerationBX : s.snapOrbitAccelerationBY;
    const double point = horizontal ? s.snapOrbitAccelerationPointX : s.snapOrbitAccelerationPointY;
    bool& hold = horizontal ? horizontalHold : verticalHold;
    double& amount = horizontal ? horizontalHoldAmount : verticalHoldAmount;
    double result;
    if (hold) {
        // With a dead zone of 0.10, a first input of 0.06 gives 0. A second one brings the amount
        // to 0.12, ends the hold and moves by the excess of 0.02, times m and divided by B.
        amount += b;
        if (amount < -z) {
            hold = false;
            result = m * (amount + z) / B;
        } else if (amount > z) {
            hold = false;
            result = m * (amount - z) / B;
        } else {
            result = 0.0;
        }
    } else {
        result = m * b;
        if (std::fabs(a) <= threshold) {
            // With threshold 0.5 and point 0.4 the limit is 0.3: farther out A applies, nearer in
            // B. Input towards the snap view is multiplied by the factor and input away from it is
            // divided.
            const double factor = std::fabs(a) > (1.0 - point) * threshold ? A : B;
            if (a * b > 0.0)
                result *= factor;
            else
                result /= factor;
        }
    }
    // A step that would pass the snap angle stops on it and starts a hold: with a = 0.02 a step of
    // 0.05 becomes 0.02. Both amounts restart at 0, so a hold on the other axis begins its dead
    // zone anew.
    if (a * result > 0.0 && std::fabs(result) > std::fabs(a)) {
        horizontalHoldAmount = verticalHoldAmount = 0.0;
        hold = true;
        result = a;
    }
    return result;
}

void OrbitOperation::PerformOperation(double, CameraParameters& camera)
{
    if (Settings()->preserveOrbitUpDirection)
        PerformLevel(camera);
    else
        PerformFree(camera);
    // Has to come last: the next frame measures its snap angles from this camera, and combined and
    // free orbits rotate it further.
    workingCamera = camera;
}

void OrbitOperation::PerformLevel(CameraParameters& camera)
{
    const ApplicationParameters& st = *Settings();
    double tx, ty;
    ConvertCoordsToWindow(currentX - startX, currentY - startY, tx, ty);
    Vector2 d = RotationDelta();
    Vector3 a, n;
    if (st.doCustomOrbit) {
        a = st.customOrbitFrontDirection;
        n = st.customOrbitUpDirection;
    } else if (cameraOperations) {
        a = cameraOperations->GetWorldFrontDirection();
        n = cameraOperations->GetWorldUpDirection();
    } else {
        a = st.worldFrontDirection;
        n = st.worldUpDirection;
    }
    const Vector3 s = a.Cross(n);
    // Replaces the up axis by its part at right angles to the front direction.
    n = Normalized(a.Cross(n).Cross(a));
    const CameraParameters& src = combined ? workingCamera : startCamera;
    const Vector3 p = src.pivot, e = src.position, t = src.target;
    Vector3 u = src.upVector;
    // Directions and distances are kept apart, so the rotations cannot change how far the eye is
    // from pivot and target.
    Vector3 P = Normalized(e - p);
    Vector3 T = Normalized(e - t);
    Vector3 r = Normalized(t - e).Cross(u);
    const double dp = (e - p).Length();
    const double dt = (e - t).Length();
    double h, v;
    ComputeSnapAngles(n, true, h, v);
    const double m = st.orbitMultiplier;
    if (!st.constrainOrbitHorizontal) {
        // Judged by the start camera, so the drag does not reverse midway when the orbit passes
        // over a pole. Looking straight along +n counts as upside down.
        const double su = startCamera.upVector.Dot(n);
        const bool upsideDown =
            su < -kOrbitEps ||
            (std::fabs(su) < kOrbitEps && Normalized(startCamera.target - startCamera.position).Dot(n) > 0.0);
        if (upsideDown) {
            d.x = -d.x;
            tx = -tx;
        }
        // A combined orbit turns workingCamera by one step. Otherwise the start camera is turned
        // by the whole angle, so without snapping a cursor back at its starting point gives back
        // the starting view.
        double K;
        if (combined)
            K = m * d.x;
        else if (snapping)
            K = SnapSpeed(true, h, d.x) + totalYaw;
        else
            K = m * tx;
        totalYaw = K;
        const Quaternion R(n, K);
        P = R.Rotate(P);
        T = R.Rotate(T);
        r = R.Rotate(r);
        u = R.Rotate(u);
    }
    if (!st.constrainOrbitVertical) {
        // The side vector without its part along n, so that tilting turns around a level axis.
        const Vector3 q = Normalized(s * s.Dot(r) + a * a.Dot(r));
        double K;
        if (combined)
            K = m * d.y;
        else if (snapping)
            K = SnapSpeed(false, v, d.y) + totalPitch;
        else
            K = m * ty;
        totalPitch = K;
        const Quaternion R(q, K);
        P = Normalized(R.Rotate(P));
        T = Normalized(R.Rotate(T));
        u = Normalized(R.Rotate(u));
    }
    camera.position = p + P * dp;
    camera.target = camera.position - T * dt;
    camera.upVector = u;
}

void OrbitOperation::PerformFree(CameraParameters& camera)
{
    const ApplicationParameters& st = *Settings();
    const Vector2 d = RotationDelta();
    // Each step is added to the last result, also when not combined; the cursor's total offset
    // plays no part here.
    const CameraParameters& W = workingCamera;
    Vector3 D = W.pivot - W.position;
    Vector3 F = W.target - W.position;
    const Vector3 r = F.Cross(W.upVector);
    Vector3 u = Normalized(r.Cross(F));
    const double dp = D.Length();
    const double dt = F.Length();
    double h, v;
    ComputeSnapAngles(u, false, h, v);
    const double m = st.orbitMultiplier;
    if (!st.constrainOrbitHorizontal) {
        const double angle = snapping ? SnapSpeed(true, h, d.x) : m * d.x;
        // u is the axis of this turn and so needs no rotation itself; the second turn does move
        // it.
        const Quaternion R(u, angle);
        D = R.Rotate(D);
        F = R.Rotate(F);
    }
    if (!st.constrainOrbitVertical) {
        const double angle = snapping ? SnapSpeed(false, v, d.y) : m * d.y;
        const Quaternion R(Normalized(r), angle);
        D = R.Rotate(D);
        F = R.Rotate(F);
        u = R.Rotate(u);
    }
    // The distance was measured in workingCamera, but the pivot is the one in the camera passed
    // in.
    camera.position = camera.pivot - Normalized(D) * dp;
    camera.target = camera.position + Normalized(F) * dt;
    camera.upVector = Normalized(u);
}

// ---------------------------------------------------------------------------

void RollOperation::InitOperation(int x, int y, const CameraOperations* operations)
{
    Operation::InitOperation(x, y, operations);
    if (operations)
        startCamera = operations->GetCameraParameters();
}

void RollOperation::PerformOperation(double, CameraParameters& camera)
{
    rollAngle = RollAngle();
    // Combined, the roll is added to the camera as it comes in. Otherwise each frame starts over
    // from startCamera, so the angles of earlier frames do not pile up.
    const CameraParameters source = combined ? camera : startCamera;
    const Vector3 a = Normalized(source.target - source.position);
    const Quaternion R(a, rollAngle);
    camera.upVector = R.Rotate(source.upVector);
    if (controller3D && Settings()->cam3DControllerMode != Cam3DControllerParameters::Object)
        return;
    const Vector3 p = source.pivot;
    // Eye and target swing around the pivot. With the pivot on the line of sight they stay in
    // place; with the pivot 2 units beside it, a half turn moves the eye by 4 units.
    camera.target = p + R.Rotate(source.target - p);
    camera.position = p + R.Rotate(source.position - p);
}

double RollOperation::GetRollFraction() const
{
    return Math::LinearClamp(rollAngle, -2.0 * Math::PI, 2.0 * Math::PI);
}

} // namespace Orbwell
