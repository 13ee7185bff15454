/*
 * Runs shots that turn the camera: to a recorded camera, to a chosen view direction, or towards
 * the nearest standard view. For the first two, InitShot stores both ends of the move as cameras
 * and frame quaternions, and AdvanceShot slerps the frames, blends the remaining values linearly
 * and rebuilds the eye from direction and distance. The third has no stored ends: it corrects the
 * camera it is handed on each frame and always reports that it is still running. InitShot does
 * nothing for a null CameraOperations, so AdvanceShot relies on an earlier call with a valid one.
 */
#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/NavigationMath.h"

#include <cmath>

namespace Orbwell {

namespace {
constexpr double kAlignEps = Math::EPSILON_VALUE;

double Blend(double a, double b, double p)
{
    return (1.0 - p) * a + p * b;
}

Vector3 Blend(const Vector3& a, const Vector3& b, double p)
{
    return a * (1.0 - p) + b * p;
}

// The row order is a contract with the AdvanceShot methods, which read row 0 back as the view
// direction and row 1 as the up vector.
Quaternion QuaternionOfRows(const Vector3& f, const Vector3& u, const Vector3& r)
{
    const double m[9] = {f.x, f.y, f.z, u.x, u.y, u.z, r.x, r.y, r.z};
    return Quaternion::FromMatrix(m);
}

// Angles, sizes and the free reals move linearly from one camera to the other.
void BlendLens(const CameraParameters& a, const CameraParameters& b, double p, CameraParameters& camera)
{
    camera.fovLeft = Blend(a.fovLeft, b.fovLeft, p);
    camera.fovRight = Blend(a.fovRight, b.fovRight, p);
    camera.fovTop = Blend(a.fovTop, b.fovTop, p);
    camera.fovBottom = Blend(a.fovBottom, b.fovBottom, p);
    camera.orthoWidth = Blend(a.orthoWidth, b.orthoWidth, p);
    camera.orthoHeight = Blend(a.orthoHeight, b.orthoHeight, p);
    camera.extra1 = Blend(a.extra1, b.extra1, p);
    camera.extra2 = Blend(a.extra2, b.extra2, p);
    camera.extra3 = Blend(a.extra3, b.extra3, p);
}

// The first of the candidates with the largest dot product with v.
Vector3 BestAligned(const Vector3* candidates, int count, const Vector3& v)
{
    // Entry 0 is read before the loop, so count must be at least 1.
    int best = 0;
    double bestDot = candidates[0].Dot(v);
    for (int i = 1; i < count; ++i) {
        const double d = candidates[i].Dot(v);
        if (d > bestDot) {
            bestDot = d;
            best = i;
        }
    }
    return candidates[best];
}

} // namespace

// The up vector is rebuilt at right angles to the view, so a leaning or unnormalized one still
// gives a proper frame. It must not be parallel to the view, where the cross product vanishes.
Quaternion CameraFrameQuaternion(const CameraParameters& camera)
{
    const Vector3 f = Normalized(camera.target - camera.position);
    const Vector3 r = Normalized(f.Cross(camera.upVector));
    const Vector3 u = Normalized(r.Cross(f));
    Quaternion q = QuaternionOfRows(f, u, r);
    q.Normalize();
    return q;
}

// ---------------------------------------------------------------------------

void TransitionShot::InitShot(CameraOperations* ops)
{
    if (!ops)
        return;
    startCamera = ops->GetCameraParameters();
    startOrientation = CameraFrameQuaternion(startCamera);
    endOrientation = CameraFrameQuaternion(params.camera);
}

bool TransitionShot::AdvanceShot(double dt, CameraParameters& camera)
{
    // Kept aside because the whole camera is overwritten below; putting it back leaves the
    // projection blend as the caller had it.
    const double blend = camera.projectionBlend;
    const CameraParameters& S = startCamera;
    const CameraParameters& E = params.camera;
    if (!UpdateProgress(params.duration, params.ease)) {
        // The last frame lands on the recorded camera itself, not on its
        // rebuild through the quaternion.
        camera = E;
        camera.projectionBlend = blend;
        elapsedTime += dt;
        return false;
    }
    const double p = progress;
    camera = S;
    // The distance is blended on its own. With eyes 10 units in front of and 10 behind one target,
    // a straight blend of the eyes would pass through the target, whereas this keeps 10
    // throughout.
    const double d = (S.target - S.position).Length() * (1.0 - p) + (E.target - E.position).Length() * p;
    double m[9];
    Quaternion::Slerp(p, startOrientation, endOrientation).ToMatrix(m);
    const Vector3 f(m[0], m[1], m[2]);
    const Vector3 u(m[3], m[4], m[5]);
    camera.target = Blend(S.target, E.target, p);
    camera.position = camera.target - f * d;
    camera.upVector = u;
    camera.pivot = Blend(S.pivot, E.pivot, p);
    // These two cannot be blended, so they take the end value from the first frame on.
    camera.projection = E.projection;
    camera.autoOrthographic = E.autoOrthographic;
    camera.projectionBlend = blend;
    BlendLens(S, E, p, camera);
    elapsedTime += dt;
    return true;
}

// ---------------------------------------------------------------------------

void ViewAlignShot::InitShot(CameraOperations* ops)
{
    if (!ops)
        return;
    const ApplicationParameters& s = ops->GetApplicationParameters();
    const CameraParameters C = ops->GetCameraParameters();
    startCamera = endCamera = C;
    Vector3 U = Normalized(s.worldUpDirection);
    Vector3 F = Normalized(s.worldFrontDirection);
    Vector3 b = Normalized(F.Cross(U));
    Vector3 g;
    if (params.useCustomDirection) {
        // The custom direction is given in components of the world frame, so g has to be formed
        // before U, F and b are replaced by the custom frame.
        g = Normalized(F * params.customDirection.x + U * params.customDirection.y + b * params.customDirection.z);
        U = Normalized(params.customUp);
        F = Normalized(params.customFront);
        b = Normalized(F.Cross(U));
    } else {
        // The order has to match the indices of directionFlags. With the front and up flags set, g
        // = F + U points from the target to an eye at the top front edge; its length is sqrt(2),
        // so it is normalized further down.
        const Vector3 axes[6] = {F, -F, U, -U, b, -b};
        for (int i = 0; i < 6; ++i)
            if (params.directionFlags[i])
                g += axes[i];
    }
    const Vector3 view = Normalized(C.target - C.position);
    if (!params.keepUpright) {
        // The tiny offset decides ties: of two axes equally near the up vector, the one pointing
        // more against the view wins.
        const Vector3 a = C.upVector - view * kAlignEps;
        const Vector3 candidates[6] = {F, -F, b, -b, U, -U};
        const Vector3 best = BestAligned(candidates, 6, a);
        // Turns the frame so that the axis nearest the camera's up becomes the new up, which keeps
        // the roll small. g is already fixed, so the requested side does not change.
        const Quaternion turn = Quaternion::FromTwoVectors(U, best);
        U = turn.Rotate(U);
        b = turn.Rotate(b);
        F = turn.Rotate(F);
    }
    Vector3 up = U;
    const Vector3 gHat = Normalized(g);
    const double a = gHat.Dot(U);
    if (1.0 - std::fabs(a) < kAlignEps) {
        // Seen along U, U cannot serve as the up vector. A level camera looking along -F that goes
        // to the top view gets up = -F, so what lay ahead is at the top of the screen; for the
        // bottom view sigma turns the result into +F.
        const double sigma = a > 0.0 ? 1.0 : -1.0;
        const Vector3 candidates[4] = {F, -F, b, -b};
        up = BestAligned(candidates, 4, Normalized(view + C.upVector * sigma)) * sigma;
    } else if (!params.useCustomDirection && (-gHat - view).Length() <= kAlignEps) {
        // The camera already looks the requested way. If its up vector lies on an axis, that one
        // is kept, so asking for the same view again does not roll it back to U.
        const Vector3 axes[6] = {U, -U, F, -F, b, -b};
        for (const Vector3& axis : axes)
            if ((C.upVector - axis).Length() <= kAlignEps) {
                up = axis;
                break;
            }
    }
    if (params.fitToBounds) {
        // Bounds first: the fit below reads the values that this call refreshes.
        ops->RecalculateSceneBounds();
        const ApplicationParameters& bounds = ops->GetApplicationParameters();
        if (bounds.globalBoundGeometry == BoundGeometryBox)
            ops->FitBoundingBoxToView(bounds.sceneBoundingCenter, bounds.sceneBoundingBox, -g, up, endCamera);
        else
            ops->FitBoundingSphereToView(bounds.sceneBoundingCenter, bounds.sceneBoundingSphereRadius, -g, up,
                                         endCamera);
        startDistance = (startCamera.target - startCamera.position).Length();
        endDistance = (endCamera.target - endCamera.position).Length();
    } else {
        startDistance = endDistance = (C.pivot - C.position).Length();
        // This eye serves to give the end frame its direction. Without fitting, AdvanceShot places
        // the eye from the pivot and the blended distance.
        endCamera.position = endCamera.target + gHat * (C.target - C.position).Length();
    }
    endCamera.upVector = up;
    startOrientation = CameraFrameQuaternion(startCamera);
    const Vector3 fe = Normalized(endCamera.target - endCamera.position);
    const Vector3 re = Normalized(fe.Cross(endCamera.upVector));
    const Vector3 ue = Normalized(re.Cross(fe));
    const Quaternion qe = QuaternionOfRows(fe, ue, re);
    // Both angles are in degrees and turn about the axes of the end view, the roll about its line
    // of sight and the turn about its up vector.
    const Quaternion roll(fe, -params.rollAngle * Math::DEG_TO_RAD);
    const Quaternion turn(ue, params.turnAngle * Math::DEG_TO_RAD);
    endOrientation = qe.Multiply(roll).Multiply(turn);
    endOrientation.Normalize();
}

bool ViewAlignShot::AdvanceShot(double dt, CameraParameters& camera)
{
    const bool running = UpdateProgress(params.duration, 1.0);
    const double p = progress;
    const CameraParameters& S = startCamera;
    const CameraParameters& E = endCamera;
    const Quaternion q = Quaternion::Slerp(p, startOrientation, endOrientation);
    double m[9];
    q.ToMatrix(m);
    const Vector3 f(m[0], m[1], m[2]);
    const Vector3 u(m[3], m[4], m[5]);
    const double d = (1.0 - p) * startDistance + p * endDistance;
    if (params.fitToBounds) {
        camera.target = Blend(S.target, E.target, p);
        camera.position = camera.target - f * d;
        camera.upVector = u;
        // The pivot follows the target, so after fitting it lies at the centre of the view.
        camera.pivot = camera.target;
    } else {
        // The turn made so far, applied to the starting line from eye to pivot. That line turns
        // together with the view, so the pivot stays at the same place on the screen.
        Quaternion relative = startOrientation.Inverse().Multiply(q);
        relative.Normalize();
        const Vector3 v = Normalized(relative.Rotate(S.pivot - S.position));
        camera.pivot = Blend(S.pivot, E.pivot, p);
        camera.position = camera.pivot - v * d;
        // The target is put at the pivot's distance d, not at the distance it had before the shot.
        camera.target = camera.position + f * d;
        camera.upVector = u;
    }
    BlendLens(S, E, p, camera);
    elapsedTime += dt;
    return running;
}

// ---------------------------------------------------------------------------

void ClosestViewAlignShot::InitShot(CameraOperations* ops)
{
    if (!ops)
        return;
    const ApplicationParameters& s = ops->GetApplicationParameters();
    const Vector3 F = Normalized(s.doCustomOrbit ? s.customOrbitFrontDirection : ops->GetWorldFrontDirection());
    const Vector3 U = Normalized(s.doCustomOrbit ? s.customOrbitUpDirection : ops->GetWorldUpDirection());
    frameFront = F;
    frameSide = Normalized(F.Cross(U));
    // For perpendicular F and U this product is -U. The set of directions holds both signs, and
    // alignUp below picks the sign it needs.
    frameSecond = Normalized(F.Cross(frameSide));
    StandardDirections(frameFront, frameSecond, frameSide, directions);
}

bool ClosestViewAlignShot::AdvanceShot(double dt, CameraParameters& camera)
{
    const CameraParameters C = camera;
    const Vector3 v = Normalized(C.target - C.position);
    const Vector3 b = NearestStandardView(directions, 26, v);
    const Vector3 e = Normalized(C.upVector);
    const Vector3 g = NearestStandardView(directions, 6, e);
    // One minus the cosine: 0 when aligned and growing with the angle.
    const double d1 = std::fabs(1.0 - b.Dot(v));
    const double d2 = std::fabs(1.0 - g.Dot(e));
    const double tol = params.tolerance;
    double viewWeight, upWeight;
    if (params.gradual) {
        // A tolerance of 0 pulls only what is already aligned.
        const double g1 = tol > 0.0 ? std::exp(-2.0 * (d1 / tol) * (d1 / tol)) : (d1 == 0.0 ? 1.0 : 0.0);
        const double g2 =
            tol > 0.0 ? std::exp(-2.0 * (d2 / (4.0 * tol)) * (d2 / (4.0 * tol))) : (d2 == 0.0 ? 1.0 : 0.0);
        // Dividing by 0.75 widens the full pull: at d1 = 0.3 tol the bell gives 0.84 and the
        // weight is 1, while at d1 = tol it gives 0.14 and the weight is 0.18. The up vector gets
        // a tolerance four times as wide.
        viewWeight = std::fmin(1.0, g1 / 0.75);
        upWeight = std::fmin(1.0, g2 / 0.75);
    } else {
        // All or nothing: with a tolerance of 0.05 the view snaps below 0.01, which is about 8
        // degrees.
        viewWeight = 0.2 * tol > d1 ? 1.0 : 0.0;
        upWeight = 0.2 * tol > d2 ? 1.0 : 0.0;
    }
    // w and D span the present screen plane as right and up span the snapped one. Both pairs come
    // from the same cross products, so their signs cancel when the target's offset is carried
    // over.
    const Vector3 w = Normalized(e.Cross(v));
    const Vector3 D = Normalized(w.Cross(v));
    const Vector3 T = C.target - C.pivot;
    const Vector3 K = g * upWeight + C.upVector * (1.0 - upWeight);
    const Vector3 right = Normalized(K.Cross(b));
    const Vector3 up = Normalized(right.Cross(b));
    // Keeps the target's sideways offset from the pivot and drops its offset in depth, so the
    // snapped target lies level with the pivot.
    const Vector3 snappedTarget = C.pivot + right * T.Dot(w) + up * T.Dot(D);
    const double depth = (C.pivot - C.position).Dot(v);
    const Vector3 snappedEye = snappedTarget - b * depth;
    camera.position = snappedEye * viewWeight + C.position * (1.0 - viewWeight);
    const Vector3 direction = b * viewWeight + v * (1.0 - viewWeight);
    camera.target = camera.position + direction * depth;
    camera.upVector = K;
    if (params.alignUp) {
        const Vector3& n = frameSecond;
        // Removes the roll, unless the snapped view runs along the axis or the up vector is at
        // right angles to it; then there is no up to derive or no sign to choose.
        if (n.Cross(b).Length() > kAlignEps && std::fabs(n.Dot(e)) > kAlignEps) {
            const Vector3 a = n.Dot(e) > 0.0 ? n : -n;
            const Vector3 view = camera.target - camera.position;
            camera.upVector = Normalized(view.Cross(a).Cross(view));
        }
    }
    elapsedTime += dt;
    return true;
}

} // namespace Orbwell
