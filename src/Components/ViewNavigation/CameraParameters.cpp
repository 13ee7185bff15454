/*
 * Compares two cameras, turns a viewport pixel into a ray and rolls a camera upright, all working
 * on the CameraParameters passed in. The one piece of state is the host's aspect ratio hook, which
 * SetAspectRatioAdjuster stores and AdjustForAspectRatio calls. Normalize changes its vector in
 * place, so the functions here normalise local copies and leave the caller's vectors as they were.
 */
#include "ViewNavigation/CameraParameters.h"

namespace Orbwell {

namespace {
// Borrowed: nothing here deletes it, so the host keeps the object alive for as long as it is set.
AspectRatioAdjuster* g_aspectRatioAdjuster = nullptr;

bool VectorsClose(const Vector3& a, const Vector3& b)
{
    return (a - b).LengthSquared() <= Math::EPSILON_VALUE;
}

bool RealsClose(double a, double b)
{
    return std::fabs(a - b) <= Math::EPSILON_VALUE;
}
} // namespace

AspectRatioAdjuster::~AspectRatioAdjuster() = default;

bool CameraCheckEqual(const CameraParameters* a, const CameraParameters* b)
{
    if (!a || !b)
        return false;
    if (!VectorsClose(a->position, b->position) || !VectorsClose(a->target, b->target) ||
        !VectorsClose(a->upVector, b->upVector) || !VectorsClose(a->pivot, b->pivot))
        return false;
    if (!RealsClose(a->fovLeft, b->fovLeft) || !RealsClose(a->fovRight, b->fovRight) ||
        !RealsClose(a->fovTop, b->fovTop) || !RealsClose(a->fovBottom, b->fovBottom) ||
        !RealsClose(a->orthoWidth, b->orthoWidth) || !RealsClose(a->orthoHeight, b->orthoHeight))
        return false;
    if (a->projection != b->projection)
        return false;
    // Compared exactly, unlike the other reals: two steps of a running blend count as different
    // however close they are.
    if (a->projectionBlend != b->projectionBlend)
        return false;
    return RealsClose(a->extra1, b->extra1) && RealsClose(a->extra2, b->extra2) &&
           RealsClose(a->extra3, b->extra3);
}

void GetScreenRay(int x, int y, int width, int height, const CameraParameters& camera, Vector3& origin,
                  Vector3& direction)
{
    const Vector3 view = camera.target - camera.position;
    // Scaling the tangents by the distance to the target gives the half extents of the view in the
    // plane through the target.
    const double d = view.Length();
    Vector3 right = view.Cross(camera.upVector);
    const double left = std::tan(camera.fovLeft * Math::DEG_TO_RAD) * d;
    const double rightExt = std::tan(camera.fovRight * Math::DEG_TO_RAD) * d;
    const double top = std::tan(camera.fovTop * Math::DEG_TO_RAD) * d;
    const double bottom = std::tan(camera.fovBottom * Math::DEG_TO_RAD) * d;
    // An empty viewport has no pixels to tell apart: its one ray is the centre's.
    const double fx = width > 0 ? double(x) / double(width) : 0.5;
    const double fy = height > 0 ? double(y) / double(height) : 0.5;
    Vector3 up = camera.upVector;
    // Maps fy 0..1 to -bottom..top. With both half-angles 45 and d = 2 the extents are 2 each, so
    // fy = 0.75 gives 4 * 0.75 - 2 = 1 above the centre.
    const Vector3 upOffset = up.Normalize() * ((top + bottom) * fy - bottom);
    const Vector3 rightOffset = right.Normalize() * ((rightExt + left) * fx - left);
    // Orthographic rays are parallel, so the offset moves the origin; perspective rays share the
    // camera position, so the offset tilts the direction.
    if (camera.projection == Orthographic) {
        origin = camera.position + rightOffset + upOffset;
        direction = view;
    } else {
        origin = camera.position;
        direction = view + upOffset + rightOffset;
    }
}

void SetAspectRatioAdjuster(AspectRatioAdjuster* adjuster)
{
    g_aspectRatioAdjuster = adjuster;
}

void AdjustForAspectRatio(const CameraParameters& camera, int width, int height, double& horizontalExtent,
                          double& verticalExtent)
{
    // With no adjuster set, both extents keep the values the caller put in.
    if (g_aspectRatioAdjuster)
        g_aspectRatioAdjuster->Adjust(camera, width, height, horizontalExtent, verticalExtent);
}

bool AlignCameraToUpDirection(CameraParameters& camera, const Vector3& upIn)
{
    Vector3 u = upIn;
    u.Normalize();
    Vector3 v = camera.target - camera.position;
    v.Normalize();
    Vector3 c = camera.upVector;
    c.Normalize();
    const double d = c.Dot(u);
    if (1.0 - std::fabs(d) <= Math::EPSILON_VALUE || std::fabs(d) <= Math::EPSILON_VALUE)
        return false;
    const double e = std::fabs(u.Dot(v));
    if (1.0 - e <= Math::EPSILON_VALUE || e <= Math::EPSILON_VALUE)
        return false;
    // For unit v this is u less its part along v, hence perpendicular to the view but not unit
    // length. With u = (0, 0, 1) and v = (0.6, 0, -0.8) it is (0.48, 0, 0.36), of length 0.6.
    Vector3 up = v.Cross(u).Cross(v);
    // A camera that hangs more down than up stays that way instead of being turned over by the
    // roll.
    if (d < 0.0)
        up = -up;
    camera.upVector = up;
    return true;
}

} // namespace Orbwell
