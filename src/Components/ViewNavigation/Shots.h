// Shots: timed camera animations, each made from a parameter record and
// advanced once per frame until its duration has run out.
#pragma once

#include "ViewNavigation/ApplicationParameters.h"

#include <vector>

namespace Orbwell {

class CameraOperations;

// Where the start camera lies on a parameterised movement.
enum TargetCamPos : int { CameraStartsMovement = 0, CameraAtMiddle = 1, CameraEndsMovement = 2 };

struct ORBWELLNAV_API CenterShotParameters {
    Vector3 center;
    double easeEnd = 0.0;
    double duration = 0.0;
};

struct ORBWELLNAV_API CraneShotParameters {
    int direction = 0; // 0 down, 1 up
    int cameraPosition = CameraStartsMovement;
    double duration = 0.0;
    double upDownDistance = 0.0;
    double leftRightDistance = 0.0;
    double inOutRatio = 0.0;
    bool lookAtCenterOfInterest = false;
};

struct ORBWELLNAV_API KeyframeShotParameters {
    std::vector<CameraParameters> keyframes;
    std::vector<double> keyTimes; // rising fractions of the shot, one per keyframe
    double duration = 0.0;
};

struct ORBWELLNAV_API LookAtShotParameters {
    int type = 0;
    double duration = 0.0;
    Vector3 point;
    Vector3 normal;
    double distance = 0.0;
};

struct ORBWELLNAV_API LookShotParameters {
    int cameraPosition = CameraStartsMovement;
    double duration = 0.0;
    double leftRightAngle = 0.0; // degrees
    double upDownAngle = 0.0;    // degrees
};

struct ORBWELLNAV_API OrbitShotParameters {
    int cameraPosition = CameraStartsMovement;
    double duration = 0.0;
    double leftRightAngle = 0.0;
    double upDownAngle = 0.0;
};

struct ORBWELLNAV_API PanZoomShotParameters {
    int cameraPosition = CameraStartsMovement;
    double duration = 0.0;
    double leftRightDistance = 0.0;
    double upDownDistance = 0.0;
    double inOutDistance = 0.0;
};

struct ORBWELLNAV_API ProjectionTransitionShotParameters {
    double easeEnd = 0.0;
    double duration = 0.0;
    int projection = Perspective; // the projection to reach
};

struct ORBWELLNAV_API SpinShotParameters {
    int direction = 0; // 0 about the world up, 1 about the level right axis
    int cameraPosition = CameraStartsMovement;
    double duration = 0.0;
    double angle = 0.0; // degrees
};

struct ORBWELLNAV_API TrackShotParameters {
    int direction = 0; // 0 right, 1 left, 2 forward, 3 back
    int cameraPosition = CameraStartsMovement;
    double duration = 0.0;
    double distance = 0.0;
    bool lookAtCenterOfInterest = false;
};

struct ORBWELLNAV_API ZoomRectShotParameters {
    int source = 0;
    double duration = 0.0;
    double rightOffset = 0.0;
    double upOffset = 0.0;
    double forwardOffset = 0.0;
};

struct ORBWELLNAV_API ZoomShotParameters {
    int direction = 0; // 0 towards the pivot, 1 away
    int cameraPosition = CameraStartsMovement;
    double duration = 0.0;
    double fraction = 0.0;
};

struct ORBWELLNAV_API TransitionShotParameters {
    CameraParameters camera; // where the shot ends
    double ease = 0.0;       // fraction of the duration at which the eased movement arrives
    double duration = 0.0;
};

struct ORBWELLNAV_API ViewAlignShotParameters {
    // The eye goes to the + or - side of the frame's front, up and side
    // (front x up) axes; several flags give edge and corner views.
    enum CameraDirection : int { PlusFront = 0, MinusFront = 1, PlusUp = 2, MinusUp = 3, PlusSide = 4, MinusSide = 5 };

    bool directionFlags[6] = {false, false, false, false, false, false};
    double duration = 0.0;
    double rollAngle = 0.0; // degrees
    double turnAngle = 0.0; // degrees
    bool fitToBounds = false;
    bool keepUpright = false;
    Vector3 customDirection;
    Vector3 customUp;
    Vector3 customFront;
    bool useCustomDirection = false;
};

struct ORBWELLNAV_API ClosestViewAlignShotParameters {
    bool alignUp = false;
    bool gradual = false;
    double tolerance = 0.0;
};

class ORBWELLNAV_API Shot {
public:
    Shot() = default;
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;
    virtual ~Shot();

    virtual void InitShot(CameraOperations* operations) = 0;
    // Writes the camera for the current time, then moves the time on by the
    // frame's seconds; false on the frame on which the shot finishes.
    virtual bool AdvanceShot(double elapsedSeconds, CameraParameters& camera) = 0;
    virtual double GetElapsedTime() const { return elapsedTime; }
    virtual double GetProgress() const { return progress; }

protected:
    // Sets the progress for this frame: false when the duration has run out
    // (progress 1, the final frame).
    bool UpdateProgress(double duration, double easeEnd);

    double elapsedTime = 0.0;
    double progress = 0.0;
};

class ORBWELLNAV_API ShotObserver {
public:
    virtual ~ShotObserver();
    virtual void OnShotEnded(const Shot* shot, const CameraParameters& finalCamera) = 0;
};

class ORBWELLNAV_API CenterShot : public Shot {
public:
    explicit CenterShot(const CenterShotParameters& p) : params(p) {}
    void InitShot(CameraOperations* operations) override;
    bool AdvanceShot(double elapsedSeconds, CameraParameters& camera) override;

private:
    CenterShotParameters params;
    CameraParameters startCamera, endCamera;
};

class ORBWELLNAV_API CraneShot : public Shot {
public:
    explicit CraneShot(const CraneShotParameters& p) : params(p) {}
    void InitShot(CameraOperations* operations) override;
    bool AdvanceShot(double elapsedSeconds, CameraParameters& camera) override;

private:
    CraneShotParameters params;
    CameraParameters startCamera;
};

class ORBWELLNAV_API KeyframeShot : public Shot {
public:
    explicit KeyframeShot(const KeyframeShotParameters& p) : params(p) {}
    void InitShot(CameraOperations* operations) override;
    bool AdvanceShot(double elapsedSeconds, CameraParameters& camera) override;

private:
    KeyframeShotParameters params;
};

class ORBWELLNAV_API LookAtShot : public Shot {
public:
    explicit LookAtShot(const LookAtShotParameters& p) : params(p) {}
    void InitShot(CameraOperations* operations) override;
    bool AdvanceShot(double elapsedSeconds, CameraParameters& camera) override;

private:
    LookAtShotParameters params;
    CameraParameters startCamera;
    Vector3 worldUp;
    Vector3 eyeOffset;
    double yaw = 0.0, pitch = 0.0;
    bool verticalView = false;
    double endOrthoWidth = 0.0, endOrthoHeight = 0.0;
    Vector3 goalNormal;
};

class ORBWELLNAV_API LookShot : public Shot {
public:
    explicit LookShot(const LookShotParameters& p) : params(p) {}
    void InitShot(CameraOperations* operations) override;
    bool AdvanceShot(double elapsedSeconds, CameraParameters& camera) override;

private:
    LookShotParameters params;
    CameraParameters startCamera;
    Vector3 worldFront, worldUp, worldSide;
};

class ORBWELLNAV_API OrbitShot : public Shot {
public:
    explicit OrbitShot(const OrbitShotParameters& p) : params(p) {}
    void InitShot(CameraOperations* operations) override;
    bool AdvanceShot(double elapsedSeconds, CameraParameters& camera) override;

private:
    OrbitShotParameters params;
    CameraParameters startCamera;
    Vector3 worldUp;
};

class ORBWELLNAV_API PanZoomShot : public Shot {
public:
    explicit PanZoomShot(const PanZoomShotParameters& p) : params(p) {}
    void InitShot(CameraOperations* operations) override;
    bool AdvanceShot(double elapsedSeconds, CameraParameters& camera) override;

private:
    PanZoomShotParameters params;
    CameraParameters startCamera;
};

class ORBWELLNAV_API ProjectionTransitionShot : public Shot {
public:
    explicit ProjectionTransitionShot(const ProjectionTransitionShotParameters& p) : params(p) {}
    void InitShot(CameraOperations* operations) override;
    bool AdvanceShot(double elapsedSeconds, CameraParameters& camera) override;

private:
    ProjectionTransitionShotParameters params;
    CameraParameters startCamera, endCamera;
    bool hasWork = false;
};

class ORBWELLNAV_API SpinShot : public Shot {
public:
    explicit SpinShot(const SpinShotParameters& p) : params(p) {}
    void InitShot(CameraOperations* operations) override;
    bool AdvanceShot(double elapsedSeconds, CameraParameters& camera) override;

private:
    SpinShotParameters params;
    CameraParameters startCamera;
    Vector3 worldUp;
};

class ORBWELLNAV_API TrackShot : public Shot {
public:
    explicit TrackShot(const TrackShotParameters& p) : params(p) {}
    void InitShot(CameraOperations* operations) override;
    bool AdvanceShot(double elapsedSeconds, CameraParameters& camera) override;

private:
    TrackShotParameters params;
    CameraParameters startCamera;
};

class ORBWELLNAV_API ZoomRectShot : public Shot {
public:
    explicit ZoomRectShot(const ZoomRectShotParameters& p) : params(p) {}
    void InitShot(CameraOperations* operations) override;
    bool AdvanceShot(double elapsedSeconds, CameraParameters& camera) override;
    // The start eye's distance to the pivot along the view over the current one.
    virtual double GetZoomFactor() const { return zoomFactor; }

private:
    ZoomRectShotParameters params;
    CameraParameters startCamera;
    double zoomFactor = 1.0;
    Vector3 eyeOffset;
    Vector3 viewDirection;
    bool active = false;
};

class ORBWELLNAV_API ZoomShot : public Shot {
public:
    explicit ZoomShot(const ZoomShotParameters& p) : params(p) {}
    void InitShot(CameraOperations* operations) override;
    bool AdvanceShot(double elapsedSeconds, CameraParameters& camera) override;

private:
    ZoomShotParameters params;
    CameraParameters startCamera;
};

class ORBWELLNAV_API TransitionShot : public Shot {
public:
    explicit TransitionShot(const TransitionShotParameters& p) : params(p) {}
    void InitShot(CameraOperations* operations) override;
    bool AdvanceShot(double elapsedSeconds, CameraParameters& camera) override;

private:
    TransitionShotParameters params;
    CameraParameters startCamera;
    Quaternion startOrientation, endOrientation;
};

class ORBWELLNAV_API ViewAlignShot : public Shot {
public:
    explicit ViewAlignShot(const ViewAlignShotParameters& p) : params(p) {}
    void InitShot(CameraOperations* operations) override;
    bool AdvanceShot(double elapsedSeconds, CameraParameters& camera) override;

private:
    ViewAlignShotParameters params;
    CameraParameters startCamera, endCamera;
    Quaternion startOrientation, endOrientation;
    double startDistance = 0.0, endDistance = 0.0;
};

class ORBWELLNAV_API ClosestViewAlignShot : public Shot {
public:
    explicit ClosestViewAlignShot(const ClosestViewAlignShotParameters& p) : params(p) {}
    void InitShot(CameraOperations* operations) override;
    bool AdvanceShot(double elapsedSeconds, CameraParameters& camera) override;

private:
    ClosestViewAlignShotParameters params;
    Vector3 directions[26];
    Vector3 frameFront, frameSecond, frameSide;
};

// The frame quaternion of a camera: FromMatrix of the rows (f, u, r),
// normalised.
ORBWELLNAV_API Quaternion CameraFrameQuaternion(const CameraParameters& camera);
// The 26 standard view directions of a frame (6 faces, 12 edges, 8 corners),
// unnormalised, laid out as c0*first + c1*second + c2*third.
void StandardDirections(const Vector3& first, const Vector3& second, const Vector3& third, Vector3 out[26]);
// The viewing direction -normalise(d) of the first of the `count` directions
// d whose viewing direction lies nearest to the unit vector v.
Vector3 NearestStandardView(const Vector3* directions, int count, const Vector3& v);

} // namespace Orbwell
