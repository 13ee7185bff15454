/*
 * Turns pointer movement into camera changes for panning, dollying and two ways of zooming. Pan
 * and dolly add a step to the camera they are handed, while the zooms compute their result from a
 * state saved by InitOperation, so repeated calls do not pile up. InitOperation therefore has to
 * run before PerformOperation at the start of a zoom. Settings are read at each call, so a change
 * takes effect during a running drag.
 */
#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/NavigationMath.h"

#include <cmath>

namespace Orbwell {

// Shifts eye and target by the same offset, which keeps the viewing direction and distance. The
// offset is scaled to the visible size at the pivot's depth, so a point there keeps pace with the
// pointer when the multiplier is 1.
void PanOperation::PerformOperation(double, CameraParameters& camera)
{
    const ApplicationParameters& s = *Settings();
    Vector2 d = TranslationDelta();
    if (cameraOperations)
        AdjustForAspectRatio(cameraOperations->GetCameraParameters(), s.viewportWidth, s.viewportHeight, d.x, d.y);
    Vector3 f = camera.target - camera.position;
    // Up cross forward points to the left, so a positive d.x moves the camera left and the picture
    // right.
    Vector3 l = camera.upVector.Cross(f);
    Vector3 u = f.Cross(l);
    l.Normalize();
    u.Normalize();
    f.Normalize();
    // The pivot's distance along the view direction, not the straight-line distance; it turns
    // negative when the pivot is behind the eye, which the absolute values below absorb.
    const double depth = (camera.pivot - camera.position).Dot(f);
    double w, h;
    if (camera.projection == Orthographic) {
        w = camera.orthoWidth;
        h = camera.orthoHeight;
    } else {
        // The two half angles may differ, so their tangents are added. With 45 degrees on both
        // sides and a depth of 10 the width is (1 + 1) * 10 = 20, and d.x = 0.1 shifts the camera
        // by 2 before the multiplier.
        w = (std::tan(camera.fovRight * Math::DEG_TO_RAD) + std::tan(camera.fovLeft * Math::DEG_TO_RAD)) * depth;
        h = (std::tan(camera.fovBottom * Math::DEG_TO_RAD) + std::tan(camera.fovTop * Math::DEG_TO_RAD)) * depth;
    }
    const Vector3 offset = (l * (std::fabs(w) * d.x) + u * (std::fabs(h) * d.y)) * s.panMultiplier;
    camera.target += offset;
    camera.position += offset;
}

void DollyOperation::PerformOperation(double, CameraParameters& camera)
{
    const ApplicationParameters& s = *Settings();
    const double a = DollyDelta();
    const Vector3 v = Normalized(camera.target - camera.position);
    // Added to both eye and target, so the distance between them stays and the camera can travel
    // past its old target.
    const Vector3 step = v * (s.motionScale * a * s.dollyMultiplier);
    camera.position += step;
    camera.target += step;
}

// ---------------------------------------------------------------------------

void ZoomOperation::InitOperation(int x, int y, const CameraOperations* operations)
{
    Operation::InitOperation(x, y, operations);
    unitAmount = 0.0;
    if (operations)
        startCamera = operations->GetCameraParameters();
    const Vector3 v = Normalized(startCamera.target - startCamera.position);
    // How far the target lies behind the pivot, measured along the view. The orthographic zoom
    // scales this part as well; the perspective zoom drops it and puts the target at the pivot's
    // depth.
    targetDepthBeyondPivot =
        (startCamera.target - startCamera.position).Length() - (startCamera.pivot - startCamera.position).Dot(v);
    if (std::fabs(targetDepthBeyondPivot) < 1e-05)
        targetDepthBeyondPivot = 0.0;
}

void ZoomOperation::PerformOperation(double, CameraParameters& camera)
{
    const ApplicationParameters& s = *Settings();
    const CameraParameters& S = startCamera;
    const Vector3 p = S.pivot;
    const Vector3 e0 = S.position;
    const Vector3 uhat = Normalized(S.target - e0);
    const Vector3 handedPosition = camera.position;
    const Vector3 handedTarget = camera.target;
    const bool ortho = camera.projection == Orthographic;

    // Movement to smaller x or larger y counts as positive. With a sensitivity above 1 a positive
    // k zooms out and a negative one zooms in.
    int k = (startX - currentX) + (currentY - startY);
    if (s.zoomSenseReversed)
        k = -k;
    const double f = std::pow(s.zoomSensitivity, double(k));
    // Written as a negation so that NaN is rejected along with infinity; the camera then stays as
    // handed in.
    if (!(f < Math::MAX_VALUE))
        return;

    // Puts the target on the view line through the given eye, at the pivot's depth. The direction
    // comes from the start camera, so zooming does not turn the view even when the pivot is off
    // centre.
    auto targetOnView = [&](const Vector3& position) { return position + uhat * (p - position).Dot(uhat); };

    if (k > 0) {
        const int snap = s.zoomOutSnapSize;
        if (k < snap) {
            unitAmount = 0.0;
            return;
        }
        // Counting from the end of the dead band makes the factor exactly 1 at k == snap, so the
        // motion starts without a jump.
        const double g = std::pow(s.zoomSensitivity, double(k - snap));
        camera.position = p - (p - e0) * g;
        const Vector3 n = Normalized(p - e0);
        // Distance moved back from the start. With the eye 10 from the pivot and g = 1.5 it is 5;
        // a zoomBackDistance of 20 then gives a unitAmount of -0.25.
        const double travel = -n.Dot(camera.position - e0);
        const double B = s.zoomBackDistance;
        if (B < travel) {
            camera.position = e0 - n * B;
            unitAmount = B > 0.0 ? -1.0 : 0.0;
        } else {
            unitAmount = B > 0.0 ? -travel / B : 0.0;
        }
        camera.target = targetOnView(camera.position);
        if (ortho)
            camera.target += uhat * (targetDepthBeyondPivot * g);
    } else if (ortho) {
        if ((handedTarget - handedPosition).Length() < s.zoomMinLimit || f < s.zoomMinLimit) {
            unitAmount = 1.0;
            return;
        }
        camera.position = p - (p - e0) * f;
        // Pivot depth and the part beyond it are both scaled by f, so the new distance is f times
        // the old one, and the extents computed at the end shrink by the same factor.
        camera.target = targetOnView(camera.position) + uhat * (targetDepthBeyondPivot * f);
        unitAmount = 1.0 - Math::LinearClamp(f, s.zoomMinLimit, 1.0);
    } else if (f >= s.zoomMinLimit) {
        camera.position = p - (p - e0) * f;
        camera.target = targetOnView(camera.position);
        unitAmount = 1.0 - Math::LinearClamp(f, s.zoomMinLimit, 1.0);
    } else {
        // The eye stops where its distance to the pivot is zoomMinLimit times the starting one: 10
        // units and a limit of 0.1 leave 1 unit.
        const Vector3 c = p - (p - e0) * s.zoomMinLimit;
        camera.position = c;
        camera.target = targetOnView(c);
        // Pixels of travel that brought the eye to the limit; a sensitivity
        // of 1 never moves the eye, so none did.
        const double lnSensitivity = std::log(s.zoomSensitivity);
        // Solves sensitivity to the power -x = limit for x. A sensitivity of 1.01 and a limit of
        // 0.1 give about 231 pixels.
        const double limitTravel =
            lnSensitivity != 0.0 ? std::fabs(std::log(s.zoomMinLimit) / lnSensitivity) : 0.0;
        const double x = std::fabs(double(k)) - limitTravel;
        if (s.zoomMinLimitMotion && x > double(s.zoomInSnapSize)) {
            const int n = int(x - double(s.zoomInSnapSize));
            double wx, w;
            ConvertCoordsToWindow(0, n, wx, w);
            // Past the limit the eye goes on along the line from start eye to pivot, driven by the
            // surplus pixels, and unitAmount rises above 1.
            camera.position = c + (p - e0) * (w * s.zoomMinLimitMultiplier);
            camera.target = camera.position + uhat * s.zoomMinLimit;
            unitAmount = 1.0 + w;
        } else {
            unitAmount = 1.0;
            return;
        }
    }

    const double distance = (camera.target - camera.position).Length();
    // A target that meets the eye, or a distance that is not finite, leaves no usable direction,
    // so the handed camera is restored.
    if (distance <= Math::EPSILON_VALUE || !(distance < Math::MAX_VALUE)) {
        camera.position = handedPosition;
        camera.target = handedTarget;
    }
    const double startDistance = (S.target - S.position).Length();
    if (startDistance > Math::EPSILON_VALUE) {
        // The orthographic extents follow the distance in perspective too: half the distance
        // halves both.
        const double r = (camera.target - camera.position).Length() / startDistance;
        camera.orthoWidth = S.orthoWidth * r;
        camera.orthoHeight = S.orthoHeight * r;
    }
}

// ---------------------------------------------------------------------------

void Zoom2DOperation::InitOperation(int x, int y, const CameraOperations* operations)
{
    Operation::InitOperation(x, y, operations);
    if (operations) {
        startOrthoWidth = operations->GetCameraParameters().orthoWidth;
        startOrthoHeight = operations->GetCameraParameters().orthoHeight;
    }
    // Zero means undecided, 1 follows x and 2 follows y.
    axis = 0;
}

void Zoom2DOperation::PerformOperation(double, CameraParameters& camera)
{
    if (axis == 0) {
        const int ax = std::abs(currentX - startX);
        const int ay = std::abs(currentY - startY);
        // The axis is chosen once the two movements add up to more than 10 pixels, with a tie
        // going to y, and holds until the next InitOperation.
        if (ax + ay > 10) {
            axis = ax > ay ? 1 : 2;
            // Measuring from the point of decision makes the first factor 1, so the pixels spent
            // on choosing cause no jump.
            reference = axis == 1 ? currentX : currentY;
        }
    }
    if (axis == 0)
        return;
    const int c = axis == 1 ? currentX : currentY;
    // 1.005 as the single-precision value it has always been.
    const double g = std::pow(double(1.005f), double(c - reference));
    // Always scales the saved extents, not the current ones. 200 pixels beyond the reference give
    // a factor of about 2.71; the same way back gives its inverse.
    camera.orthoWidth = startOrthoWidth * g;
    camera.orthoHeight = startOrthoHeight * g;
}

} // namespace Orbwell
