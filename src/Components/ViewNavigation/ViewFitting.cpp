/*
 * Keeps the bounds of the model, the user coordinate system, the selection and the scene, and
 * works out camera placements that frame them. Bounds setters replace a missing radius or an empty
 * box with the model's, and RecalculateSceneBounds copies the most specific set into the scene
 * bounds. The fits only compute: they change the CameraParameters passed in, and the Transition
 * methods hand that result to BeginShot. The view operations at the end instead read the live
 * camera through ReadCamera, test or adjust it, and write it back with ApplyCamera or start a
 * shot.
 */
#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/NavigationMath.h"

#include <algorithm>
#include <cmath>

namespace Orbwell {

namespace {
constexpr double kFitEps = Math::EPSILON_VALUE;

// Coordinates of q as seen from position: x to the right, y up and z forward along the view. R, U
// and D must be unit vectors at right angles for the results to be true distances.
Vector3 CameraSpace(const Vector3& q, const Vector3& position, const Vector3& R, const Vector3& U, const Vector3& D)
{
    const Vector3 d = q - position;
    return Vector3(R.Dot(d), U.Dot(d), D.Dot(d));
}
} // namespace

// A missing radius or an empty box stands for the whole model's.
double CameraOperations::RadiusOrModels(double radius)
{
    // Zero, negative and NaN radii all fail this test and take the fallback.
    if (radius > 0.0)
        return radius;
    RecalculateGlobalBounds();
    return applicationParameters.globalBoundingSphereRadius;
}

Box3 CameraOperations::BoxOrModels(const Box3& box)
{
    if (!box.IsEmpty())
        return box;
    RecalculateGlobalBounds();
    return applicationParameters.globalBoundingBox;
}

// ---------------------------------------------------------------------------
// Bounds

void CameraOperations::SetSceneBoundingSphere(double radius, const Vector3& center)
{
    radius = RadiusOrModels(radius);
    applicationParameters.sceneBoundingCenter = center;
    applicationParameters.sceneBoundingSphereRadius = radius;
}

void CameraOperations::SetSceneBoundingBox(const Box3& box, const Vector3& center)
{
    // The box is copied before any field is written, so a caller may pass a box that itself lives
    // in applicationParameters, as RecalculateSceneBounds does.
    const Box3 b = BoxOrModels(box);
    // The sphere and the box share this one centre, so whichever setter runs last decides it. The
    // box's own centre is not moved to match.
    applicationParameters.sceneBoundingCenter = center;
    applicationParameters.sceneBoundingBox = b;
}

void CameraOperations::ResetSceneBoundingSphere()
{
    ApplicationParameters& s = applicationParameters;
    // A UCS radius of zero means none was set, and the model's sphere is used instead.
    if (s.ucsBoundingSphereRadius > 0.0) {
        s.sceneBoundingCenter = s.ucsBoundingCenter;
        s.sceneBoundingSphereRadius = s.ucsBoundingSphereRadius;
        return;
    }
    RecalculateGlobalBounds();
    s.sceneBoundingCenter = s.globalBoundingCenter;
    s.sceneBoundingSphereRadius = s.globalBoundingSphereRadius;
}

void CameraOperations::ResetSceneBoundingBox()
{
    ApplicationParameters& s = applicationParameters;
    if (!s.ucsBoundingBox.IsEmpty()) {
        s.sceneBoundingCenter = s.ucsBoundingCenter;
        s.sceneBoundingBox = s.ucsBoundingBox;
        return;
    }
    RecalculateGlobalBounds();
    s.sceneBoundingCenter = s.globalBoundingCenter;
    s.sceneBoundingBox = s.globalBoundingBox;
}

void CameraOperations::SetUCSBoundingSphere(double radius, const Vector3& center)
{
    radius = RadiusOrModels(radius);
    applicationParameters.ucsBoundingCenter = center;
    applicationParameters.ucsBoundingSphereRadius = radius;
}

void CameraOperations::SetUCSBoundingBox(const Box3& box, const Vector3& center)
{
    const Box3 b = BoxOrModels(box);
    applicationParameters.ucsBoundingCenter = center;
    applicationParameters.ucsBoundingBox = b;
}

void CameraOperations::ResetUCSBoundingSphere()
{
    RecalculateGlobalBounds();
    applicationParameters.ucsBoundingCenter = applicationParameters.globalBoundingCenter;
    applicationParameters.ucsBoundingSphereRadius = applicationParameters.globalBoundingSphereRadius;
}

void CameraOperations::ResetUCSBoundingBox()
{
    RecalculateGlobalBounds();
    applicationParameters.ucsBoundingCenter = applicationParameters.globalBoundingCenter;
    applicationParameters.ucsBoundingBox = applicationParameters.globalBoundingBox;
}

bool CameraOperations::IsGeometrySelected() const
{
    return geometrySelected;
}

void CameraOperations::SetGeometrySelection(double radius, const Vector3& center)
{
    geometrySelected = true;
    radius = RadiusOrModels(radius);
    applicationParameters.selectionBoundingSphereRadius = radius;
    applicationParameters.selectionBoundingCenter = center;
    if (applicationParameters.toolSelectionSensitivity) {
        // The camera is read afresh so that only the pivot changes; applying an older cached copy
        // would also bring back its old position and target.
        ReadCamera(cameraParameters);
        cameraParameters.pivot = center;
        ApplyCamera(cameraParameters);
    }
}

void CameraOperations::SetBoundingBoxSelection(const Box3& box, const Vector3& center)
{
    geometrySelected = true;
    const Box3 b = BoxOrModels(box);
    applicationParameters.selectionBoundingCenter = center;
    applicationParameters.selectionBoundingBox = b;
    // Assigning the box alone would keep its old centre; SetCenter moves it and rebuilds the
    // corners. An empty box thus becomes the model's box placed at the given centre.
    applicationParameters.selectionBoundingBox.SetCenter(center);
}

void CameraOperations::ResetGeometrySelection()
{
    geometrySelected = false;
    ApplicationParameters& s = applicationParameters;
    // Only the kind of bounds in use is cleared. A zero radius or zero extent then counts as
    // missing, so a later RadiusOrModels or BoxOrModels falls back to the model.
    if (s.globalBoundGeometry != 0) {
        s.selectionBoundingBox.SetCenter(Vector3());
        s.selectionBoundingBox.SetExtent(Vector3());
    } else {
        s.selectionBoundingSphereRadius = 0.0;
        s.selectionBoundingCenter = Vector3();
    }
}

void CameraOperations::RecalculateSceneBounds()
{
    ApplicationParameters& s = applicationParameters;
    // While locked, the scene bounds stay exactly as they were last set.
    if (s.lockToSelection)
        return;
    RecalculateSelectionBounds();
    if (geometrySelected) {
        // The selection comes first, then the UCS, then the whole model. In each case the sphere
        // call hands the scene centre back unchanged and the box call after it installs the new
        // centre, so swapping the two would bring in the new centre before the sphere call.
        SetSceneBoundingSphere(s.selectionBoundingSphereRadius, s.sceneBoundingCenter);
        SetSceneBoundingBox(s.selectionBoundingBox, s.selectionBoundingCenter);
    } else if (!s.useWorldCoordinates) {
        SetSceneBoundingSphere(s.ucsBoundingSphereRadius, s.sceneBoundingCenter);
        SetSceneBoundingBox(s.ucsBoundingBox, s.ucsBoundingCenter);
    } else {
        RecalculateGlobalBounds();
        SetSceneBoundingSphere(s.globalBoundingSphereRadius, s.sceneBoundingCenter);
        SetSceneBoundingBox(s.globalBoundingBox, s.globalBoundingCenter);
    }
}

// Neither this body nor the next touches the stored bounds, so with them the callers work from the
// values already in applicationParameters.
void CameraOperations::RecalculateSelectionBounds() {}
void CameraOperations::RecalculateGlobalBounds() {}

Vector3 CameraOperations::GetWorldUpDirection() const
{
    return applicationParameters.useWorldCoordinates ? applicationParameters.worldUpDirection
                                                     : applicationParameters.ucsUpDirection;
}

Vector3 CameraOperations::GetWorldFrontDirection() const
{
    return applicationParameters.useWorldCoordinates ? applicationParameters.worldFrontDirection
                                                     : applicationParameters.ucsFrontDirection;
}

// ---------------------------------------------------------------------------
// Directions

bool CameraOperations::IsInOrthoRange(const Vector3& direction, double tolerance) const
{
    const Vector3 d = Normalized(direction);
    const Vector3 A = Normalized(applicationParameters.worldUpDirection);
    const Vector3 B = Normalized(applicationParameters.worldFrontDirection);
    // The third axis comes from the other two, and has unit length only when the up and front
    // directions are perpendicular.
    const Vector3 C = A.Cross(B);
    // The tolerance is measured on the cosine, not the angle: 0.01 accepts directions within about
    // 8 degrees of an axis. The absolute values below make both ends of an axis count.
    const double limit = 1.0 - tolerance;
    return std::fabs(A.Dot(d)) >= limit || std::fabs(B.Dot(d)) >= limit || std::fabs(C.Dot(d)) >= limit;
}

Vector3 CameraOperations::GetProjectionOnPlane(const Vector3& point, const Vector3& normal)
{
    const Vector3 n = Normalized(normal);
    // Takes away the part of the point along the normal, so what remains lies in the plane through
    // the origin.
    return point - n * n.Dot(point);
}

Vector3 CameraOperations::GetEmpiricalUpDirection(const Vector3& direction)
{
    static const Vector3 candidates[7] = {Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 1),
                                          Vector3(1, 0, 1), Vector3(1, 1, 0), Vector3(1, 1, 1)};
    // The first candidate perpendicular to the direction wins: looking along Z gives Y, and
    // looking along Y gives X. A direction that is perpendicular to none of the seven yields a
    // zero vector.
    for (const Vector3& c : candidates)
        if (std::fabs(c.Dot(direction)) < kFitEps)
            return c;
    return Vector3();
}

Vector3 CameraOperations::GetUpDirection(const Vector3& up, const Vector3& direction)
{
    Vector3 result = up;
    // An up vector that is already perpendicular is kept as it is. Otherwise it is flattened onto
    // the view plane: up (0, 1, 0) with direction (0, -0.6, -0.8) gives (0, 0.64, -0.48), which
    // normalises to (0, 0.8, -0.6).
    if (std::fabs(up.Dot(direction)) >= kFitEps) {
        result = GetProjectionOnPlane(up, direction);
        // Nothing is left after the projection when up runs along the view direction, so a
        // substitute is looked up.
        if (result.Length() < kFitEps)
            result = GetEmpiricalUpDirection(direction);
    }
    return result.Normalize();
}

bool CameraOperations::ChooseOrthographic(const CameraParameters& camera, const Vector3& direction) const
{
    // With autoOrthographic the view direction decides and the stored projection is ignored.
    if (camera.autoOrthographic)
        return IsInOrthoRange(direction, orthoRangeTolerance);
    return camera.projection != Perspective;
}

// ---------------------------------------------------------------------------
// Fitting

bool CameraOperations::FitBoundingSphereToView(const Vector3& center, double radius, Vector3 direction, Vector3& up,
                                               CameraParameters& camera) const
{
    if (radius <= 0.0)
        return false;
    // The four fov values are angles in degrees from the view axis to each edge, so the mean of
    // two opposite ones is half the full opening.
    const double hMid = (camera.fovLeft + camera.fovRight) / 2.0 * Math::DEG_TO_RAD;
    const double vMid = (camera.fovTop + camera.fovBottom) / 2.0 * Math::DEG_TO_RAD;
    // A view without an opening angle frames nothing.
    if (std::fabs(std::sin(hMid)) < kFitEps || std::fabs(std::sin(vMid)) < kFitEps)
        return false;
    const Vector3 U = GetUpDirection(up, direction);
    const Vector3 R = Normalized(direction.Cross(up));
    const Vector3 D = Normalized(direction);
    const Vector3 g = CameraSpace(center, camera.position, R, U, D);
    // Distance from the eye to the centre at which the sphere just touches both side planes: with
    // a half opening of 30 degrees and radius 1 it is 1 / 0.5 = 2. The horizontal and vertical
    // pairs each need their own distance.
    const double dH = std::fabs(radius / std::sin(hMid));
    const double dV = std::fabs(radius / std::sin(vMid));
    // Half the difference of opposite angles is the tilt of the line midway between them. It is
    // zero for a symmetric view, where the cotangent below would be infinite, hence the separate
    // straight-ahead case.
    const double oH = (camera.fovRight - camera.fovLeft) / 2.0 * Math::DEG_TO_RAD;
    const double oV = (camera.fovTop - camera.fovBottom) / 2.0 * Math::DEG_TO_RAD;
    Vector3 aH = std::fabs(oH) >= kFitEps ? Vector3(1.0, 0.0, 1.0 / std::tan(oH)) : Vector3(0.0, 0.0, 1.0);
    // A negative tilt makes the cotangent negative, so the vector is flipped to point forward
    // again.
    if (oH < 0.0)
        aH = -aH;
    aH.Normalize();
    Vector3 aV = std::fabs(oV) >= kFitEps ? Vector3(0.0, 1.0, 1.0 / std::tan(oV)) : Vector3(0.0, 0.0, 1.0);
    if (oV < 0.0)
        aV = -aV;
    aV.Normalize();
    // Solves two flat problems: h is the eye position that fits the sphere between left and right,
    // v the one that fits it between top and bottom, each stepping back from the centre along its
    // own midline.
    const Vector3 h = Vector3(g.x, 0.0, g.z) - aH * dH;
    const Vector3 v = Vector3(0.0, g.y, g.z) - aV * dV;
    Vector3 p;
    // The position further back must win, or the sphere would be cut off in that direction. The
    // other one slides back along its midline to the same depth, which keeps the sphere centred
    // between its two edges.
    if (h.z < v.z) {
        const Vector3 slid = v - aV * ((v.z - h.z) / aV.z);
        p = Vector3(h.x, slid.y, h.z);
    } else {
        const Vector3 slid = h - aH * ((h.z - v.z) / aH.z);
        p = Vector3(slid.x, v.y, v.z);
    }
    // Sizes of a camera that never was orthographic stay as they are.
    const double smaller = std::min(camera.orthoWidth, camera.orthoHeight);
    if (smaller > 0.0) {
        // Scales both sides alike so that the smaller becomes the sphere's diameter: 4 x 2 with
        // radius 3 gives k = 3 and 12 x 6.
        const double k = 2.0 * radius / smaller;
        camera.orthoWidth *= k;
        camera.orthoHeight *= k;
    }
    Vector3 eye, target;
    if (ChooseOrthographic(camera, D)) {
        // A parallel view is centred directly on the sphere. The narrower opening has the larger
        // distance, so that one is used.
        eye = center - D * (vMid < hMid ? dV : dH);
        target = center;
    } else {
        eye = camera.position + R * p.x + U * p.y + D * p.z;
        // The target stays on the view axis, at the centre's distance from the eye. In a view with
        // unequal angles this differs from the centre itself.
        target = eye + D * (center - eye).Length();
    }
    camera.position = eye;
    camera.target = target;
    camera.pivot = target;
    return true;
}

bool CameraOperations::FitBoundingBoxToView(const Vector3& center, Box3 box, Vector3 direction, Vector3& up,
                                            CameraParameters& camera) const
{
    const double angles[4] = {camera.fovLeft, camera.fovRight, camera.fovTop, camera.fovBottom};
    for (double a : angles)
        if (std::fabs(std::tan(a * Math::DEG_TO_RAD)) < kFitEps)
            return false; // an edge along the view axis frames nothing
    // Setting the same centre again rebuilds the corners from centre, extent and axes, so corners
    // left behind by direct changes to those public fields are not used for the fit.
    box.SetCenter(box.center);
    const Vector3 D = Normalized(direction);
    const Vector3 U = GetUpDirection(up, D);
    up = U;
    camera.upVector = U;
    const Vector3 R = Normalized(D.Cross(U));
    Vector3 c[8];
    for (int i = 0; i < 8; ++i)
        c[i] = CameraSpace(box.corners[i], camera.position, R, U, D);
    double x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (const Vector3& q : c) {
        x0 = std::min(x0, q.x);
        x1 = std::max(x1, q.x);
        y0 = std::min(y0, q.y);
        y1 = std::max(y1, q.y);
    }
    const double w = x1 - x0, h = y1 - y0;
    if (camera.orthoWidth > 0.0 && camera.orthoHeight > 0.0 && (w > 0.0 || h > 0.0)) {
        const double a = camera.orthoWidth / camera.orthoHeight;
        // Grows the limiting side and keeps the aspect ratio. With a view of 4 x 2, a 3 x 3
        // outline is limited by height and gives 6 x 3, while 10 x 2 is limited by width and gives
        // 10 x 5. Testing h first avoids dividing by zero for a flat outline.
        if (h > 0.0 && w / h <= a) {
            camera.orthoWidth = a * h;
            camera.orthoHeight = h;
        } else {
            camera.orthoWidth = w;
            camera.orthoHeight = w / a;
        }
    }
    const double rad = Math::DEG_TO_RAD;
    const double cL = 1.0 / std::tan(camera.fovLeft * rad), cR = 1.0 / std::tan(camera.fovRight * rad);
    const double cT = 1.0 / std::tan(camera.fovTop * rad), cB = 1.0 / std::tan(camera.fovBottom * rad);
    auto extreme = [&](double angle, auto value) {
        double k = value(c[0]);
        // Each edge plane must have all corners on its inner side, so it is pushed up against the
        // tightest one. A negative angle makes the cotangent negative and reverses the inequality,
        // so the maximum takes the place of the minimum.
        for (const Vector3& q : c)
            k = angle < 0.0 ? std::max(k, value(q)) : std::min(k, value(q));
        return k;
    };
    const double KL = extreme(camera.fovLeft, [&](const Vector3& q) { return q.z + q.x * cL; });
    const double KR = extreme(camera.fovRight, [&](const Vector3& q) { return q.z - q.x * cR; });
    const double KT = extreme(camera.fovTop, [&](const Vector3& q) { return q.z - q.y * cT; });
    const double KB = extreme(camera.fovBottom, [&](const Vector3& q) { return q.z + q.y * cB; });
    // The eye lies where the two planes cross, found by solving z + x * cL = KL and z - x * cR =
    // KR. With 45-degree edges and corners at x = -1 and 1, z = 9 and 11, both constants are 8, so
    // x = 0 and z = 8: the near face, one unit ahead, just fills the width.
    double x = (KL - KR) / (cL + cR);
    const double zH = KL - x * cL;
    double y = (KB - KT) / (cT + cB);
    const double zV = KT + y * cT;
    double z;
    const double offH = (camera.fovRight - camera.fovLeft) / 2.0 * rad;
    const double offV = (camera.fovTop - camera.fovBottom) / 2.0 * rad;
    // As in the sphere fit, the smaller depth wins. Moving the other pair's solution back must
    // also shift it sideways by the tilt of its midline, or an uneven view would lose its
    // centring.
    if (zV < zH) {
        z = zV;
        if (std::fabs(offH) > kFitEps)
            x += (zV - zH) * std::tan(offH);
    } else {
        z = zH;
        if (std::fabs(offV) > kFitEps)
            y += (zH - zV) * std::tan(offV);
    }
    Vector3 move(x, y, z);
    // A parallel view has no apex to solve for, so it centres on the outline and takes only the
    // depth from the solution above.
    if (ChooseOrthographic(camera, D))
        move = Vector3((x0 + x1) / 2.0, (y0 + y1) / 2.0, z);
    // The corners were measured from the old position, so the result is an offset to add, not a
    // place.
    camera.position += R * move.x + U * move.y + D * move.z;
    // The target sits on the view axis at the depth of the centre, which keeps the view direction
    // unchanged; the pivot takes the centre itself.
    camera.target = camera.position + D * D.Dot(center - camera.position);
    camera.pivot = center;
    return true;
}

bool CameraOperations::TransitionCameraToFitBoundingSphere(const Vector3& center, double radius)
{
    // The cached camera is stale until a move reads it; a fit may come first.
    ReadCamera(cameraParameters);
    // The fit works on a copy, so cameraParameters keeps the camera as it was read.
    CameraParameters fitted = cameraParameters;
    const Vector3 D = Normalized(fitted.target - fitted.position);
    FitBoundingSphereToView(center, radius, D, fitted.upVector, fitted);
    TransitionShotParameters shot;
    shot.camera = fitted;
    shot.ease = 1.0;
    shot.duration = 0.5;
    BeginShot(shot);
    return true;
}

bool CameraOperations::TransitionCameraToFitBoundingBox(const Vector3& center, Box3 box)
{
    // The cached camera is stale until a move reads it; a fit may come first.
    ReadCamera(cameraParameters);
    CameraParameters fitted = cameraParameters;
    const Vector3 D = Normalized(fitted.target - fitted.position);
    FitBoundingBoxToView(center, box, D, fitted.upVector, fitted);
    TransitionShotParameters shot;
    shot.camera = fitted;
    shot.ease = 1.0;
    shot.duration = 0.5;
    BeginShot(shot);
    return true;
}

bool CameraOperations::FitAllToView()
{
    RecalculateGlobalBounds();
    const ApplicationParameters& s = applicationParameters;
    if (s.globalBoundGeometry == BoundGeometryBox)
        return TransitionCameraToFitBoundingBox(s.globalBoundingCenter, s.globalBoundingBox);
    return TransitionCameraToFitBoundingSphere(s.globalBoundingCenter, s.globalBoundingSphereRadius);
}

bool CameraOperations::FitSelectionToView()
{
    // This may replace the scene bounds with those of the selection, the UCS or the model, so it
    // has to come before they are read below.
    RecalculateSceneBounds();
    const ApplicationParameters& s = applicationParameters;
    if (s.globalBoundGeometry == BoundGeometryBox)
        return TransitionCameraToFitBoundingBox(s.sceneBoundingCenter, s.sceneBoundingBox);
    return TransitionCameraToFitBoundingSphere(s.sceneBoundingCenter, s.sceneBoundingSphereRadius);
}

// ---------------------------------------------------------------------------
// View operations

bool CameraOperations::IsSceneOutsideView(const CameraParameters& camera)
{
    RecalculateGlobalBounds();
    const ApplicationParameters& s = applicationParameters;
    const Vector3 centre = s.globalBoundingCenter;
    const double radius = s.globalBoundingSphereRadius;
    const Vector3 b = Normalized(camera.position - camera.target);
    const Vector3 r = Normalized(camera.upVector.Cross(b));
    const Vector3 u = Normalized(b.Cross(r));
    const double rad = Math::DEG_TO_RAD;
    double hx, hy;
    if (camera.projection == Orthographic) {
        hx = camera.orthoWidth * 0.5;
        hy = camera.orthoHeight * 0.5;
    } else {
        // Half sizes of the view at distance 0.001, the depth of nearPoint. Taking the wider of
        // two opposite angles gives a symmetric view that covers an uneven one.
        hx = std::max(std::tan(camera.fovRight * rad), std::tan(camera.fovLeft * rad)) * 0.001;
        hy = std::max(std::tan(camera.fovBottom * rad), std::tan(camera.fovTop * rad)) * 0.001;
    }
    AdjustForAspectRatio(camera, s.viewportWidth, s.viewportHeight, hx, hy);
    const Vector3 nearPoint = camera.position - b * 0.001;
    struct PlaneOfView {
        Vector3 normal;
        Vector3 point;
    };
    PlaneOfView planes[5];
    // This plane faces forward through the eye and catches a scene that lies behind it. There is
    // no far plane, so distance alone never puts the scene outside.
    planes[0] = {Normalized(camera.target - camera.position), camera.position};
    if (camera.projection == Orthographic) {
        planes[1] = {-u, nearPoint + u * hy};
        planes[2] = {u, nearPoint - u * hy};
        planes[3] = {-r, nearPoint + r * hx};
        planes[4] = {r, nearPoint - r * hx};
    } else {
        const Vector3 eye = camera.position;
        const Vector3 corners[4] = {nearPoint + r * hx + u * hy, nearPoint - r * hx + u * hy,
                                    nearPoint - r * hx - u * hy, nearPoint + r * hx - u * hy};
        for (int i = 0; i < 4; ++i) {
            Vector3 n = Normalized((corners[i] - eye).Cross(corners[(i + 1) % 4] - eye));
            // The centre of the near rectangle is inside the view, so a normal pointing away from
            // it is turned round. All five planes then count inside as positive.
            if (n.Dot(nearPoint - eye) < 0.0)
                n = -n;
            planes[i + 1] = {n, eye};
        }
    }
    for (const PlaneOfView& plane : planes) {
        const double d = plane.normal.Dot(centre - plane.point);
        // The sphere is outside once it lies wholly behind any one plane. Near an edge of the view
        // a sphere can miss the view without being behind a single plane, and then the answer is
        // still false.
        if (d < 0.0 && std::fabs(d) > radius)
            return true;
    }
    return false;
}

bool CameraOperations::ConstrainPivotToViewport()
{
    CameraParameters c;
    ReadCamera(c);
    const Vector3 p = c.pivot - c.position;
    Vector3 F = c.target - c.position;
    // This points to the left rather than the right, which does no harm because px is only used by
    // its absolute value.
    Vector3 R = c.upVector.Cross(F);
    Vector3 U = F.Cross(R);
    R.Normalize();
    U.Normalize();
    F.Normalize();
    const double px = R.Dot(p), py = U.Dot(p), pz = F.Dot(p);
    const double rad = Math::DEG_TO_RAD;
    double hx, hy;
    if (c.projection == Orthographic) {
        hx = c.orthoWidth / 2.0;
        hy = c.orthoHeight / 2.0;
    } else {
        // The visible half sizes grow with depth. Behind the eye pz is negative, and in a parallel
        // view the sizes ignore depth, so the test below also requires pz > 0.
        hx = std::max(std::tan(c.fovLeft * rad), std::tan(c.fovRight * rad)) * pz;
        hy = std::max(std::tan(c.fovTop * rad), std::tan(c.fovBottom * rad)) * pz;
    }
    const ApplicationParameters& s = applicationParameters;
    AdjustForAspectRatio(c, s.viewportWidth, s.viewportHeight, hx, hy);
    if (std::fabs(px) <= hx && std::fabs(py) <= hy && pz > 0.0)
        return false;
    // The pivot's distance ahead, moved onto the view axis and taken as positive even when the
    // pivot was behind the eye.
    const Vector3 q = c.position + F * std::fabs(pz);
    RecalculateSceneBounds();
    const Vector3 S = applicationParameters.sceneBoundingCenter;
    Vector3 pivot;
    // The product is negative when the scene centre lies between the eye and q in depth. With q at
    // depth 10, a centre on the axis at depth 4 gives a pivot at 4, and one at 15 gives 10 + 5 =
    // 15. Either way the pivot lands on the axis ahead of the eye.
    if (F.Dot(S - c.position) * F.Dot(S - q) < 0.0)
        pivot = c.position + F * (S - c.position).Length();
    else
        pivot = q + F * (S - q).Length();
    c.pivot = pivot;
    ApplyCamera(c);
    // Reads the camera back so that the cached copy holds the new pivot.
    ReadCamera(cameraParameters);
    return true;
}

bool CameraOperations::AlignToSceneUpDirection(double duration)
{
    CameraParameters c;
    ReadCamera(c);
    // A false answer here means no shot is started.
    if (!AlignCameraToUpDirection(c, applicationParameters.worldUpDirection))
        return false;
    TransitionShotParameters shot;
    shot.camera = c;
    shot.ease = 1.0;
    shot.duration = duration;
    BeginShot(shot);
    return true;
}

bool CameraOperations::AutoSwitchToPerspectiveProjection()
{
    CameraParameters c;
    ReadCamera(c);
    // True means the camera is in plain perspective on return, whether or not anything had to
    // change.
    if (c.projection == Perspective && !c.autoOrthographic)
        return true;
    if (!applicationParameters.autoSwitchProjection || (c.projection != Orthographic && !c.autoOrthographic))
        return false;
    if (applicationParameters.useProjectionTransitions)
        c.projectionBlend = 1.0 - Math::EPSILON_VALUE;
    c.projection = Perspective;
    // Left set, this flag would let ChooseOrthographic pick a parallel view again from the
    // direction alone.
    c.autoOrthographic = false;
    ApplyCamera(c);
    return true;
}

} // namespace Orbwell
