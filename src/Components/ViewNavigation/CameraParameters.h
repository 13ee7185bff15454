// One camera as it passes between the host and the view navigation.
#pragma once

#include "ViewNavigation/ValueTypes.h"

namespace Orbwell {

enum ProjectionType : int { Perspective = 0, Orthographic = 1 };

struct ORBWELLNAV_API CameraParameters {
    Vector3 position;
    Vector3 target;     // the view direction is target - position
    Vector3 upVector;   // neither unit nor perpendicular to the view
    Vector3 pivot;      // centre of orbits and zooms
    double fovLeft = 0.0, fovRight = 0.0, fovTop = 0.0, fovBottom = 0.0; // half-angles, degrees
    double orthoWidth = 0.0, orthoHeight = 0.0;
    ProjectionType projection = Perspective;
    bool autoOrthographic = false;
    double projectionBlend = -1.0; // 0 perspective .. 1 orthographic while a blend runs
    double extra1 = 1.0, extra2 = 0.0, extra3 = 0.0;

    void SetHorizontalFOV(double v) { fovLeft = fovRight = v; }
    void SetVerticalFOV(double v) { fovTop = fovBottom = v; }
    double GetHorizontalFOV() const { return fovLeft > fovRight ? fovLeft : fovRight; }
    double GetVerticalFOV() const { return fovTop > fovBottom ? fovTop : fovBottom; }
};

// The host's correction of the view's half extents for its aspect ratio.
class ORBWELLNAV_API AspectRatioAdjuster {
public:
    virtual ~AspectRatioAdjuster();
    virtual void Adjust(const CameraParameters& camera, int width, int height, double& horizontalExtent,
                        double& verticalExtent) = 0;
};

// Same view: vectors within a squared distance of EPSILON_VALUE, reals within
// EPSILON_VALUE, projection and projectionBlend equal. Null is never equal.
ORBWELLNAV_API bool CameraCheckEqual(const CameraParameters* a, const CameraParameters* b);

// The ray through pixel (x, y) of a width x height viewport, y counted up from
// the bottom edge. The direction is not normalised.
ORBWELLNAV_API void GetScreenRay(int x, int y, int width, int height, const CameraParameters& camera,
                                 Vector3& origin, Vector3& direction);

ORBWELLNAV_API void SetAspectRatioAdjuster(AspectRatioAdjuster* adjuster);
ORBWELLNAV_API void AdjustForAspectRatio(const CameraParameters& camera, int width, int height,
                                         double& horizontalExtent, double& verticalExtent);

// Rolls the camera so that its up vector follows `up`; false (camera unchanged)
// when it is already upright or upside down, when its up is perpendicular to
// `up`, or when it looks straight along `up` or exactly level.
ORBWELLNAV_API bool AlignCameraToUpDirection(CameraParameters& camera, const Vector3& up);

} // namespace Orbwell
