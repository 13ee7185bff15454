// The camera core a host derives from: it runs the interactive operations and
// one shot on the host's camera, once per frame, and fits views to the scene.
#pragma once

#include "ViewNavigation/Operations.h"
#include "ViewNavigation/Shots.h"

#include <vector>

namespace Orbwell {

// Follows operations through their life: begun once, performed once per frame, ended once. The
// camera references refer to the core's own working copy, which changes later, so an observer that
// needs the values afterwards must copy them.
class ORBWELLNAV_API OperationObserver {
public:
    virtual ~OperationObserver();
    virtual void OnOperationBegun(OperationType type, const CameraParameters& camera) = 0;
    // The camera is shown as this operation left it, before operations with a higher index, the
    // shot and the projection step have run and before the host has received it.
    virtual void OnOperationPerformed(OperationType type, double elapsedSeconds, const CameraParameters& camera) = 0;
    // The operation object has already been deleted, so only its type is passed.
    virtual void OnOperationEnded(OperationType type) = 0;
};

// Abstract, because the host has to supply the three camera methods below. It owns its operations
// and its shot, and holds observers as plain pointers.
class ORBWELLNAV_API CameraOperations {
public:
    virtual ~CameraOperations();
    // A copy would share the owned operation and shot pointers, and both objects would delete
    // them.
    CameraOperations(const CameraOperations&) = delete;
    CameraOperations& operator=(const CameraOperations&) = delete;

    // The host's side: move its camera, read it, repaint.
    virtual void ApplyCamera(const CameraParameters& camera) = 0;
    // Fills the core's working copy in place. It still has the values of the previous use, so a
    // field the host leaves untouched carries over. Each frame starts with this call, so changes
    // the host makes between frames are respected.
    virtual void ReadCamera(CameraParameters& camera) = 0;
    // Called from inside PerformOperations() and the begin and end methods. It should schedule a
    // repaint, because running the next frame on the spot would re-enter the core in the middle of
    // its work.
    virtual void Redraw() = 0;

    // Bounds.
    virtual void SetSceneBoundingSphere(double radius, const Vector3& center);
    virtual void SetSceneBoundingBox(const Box3& box, const Vector3& center);
    virtual void ResetSceneBoundingSphere();
    virtual void ResetSceneBoundingBox();
    virtual void SetUCSBoundingSphere(double radius, const Vector3& center);
    virtual void SetUCSBoundingBox(const Box3& box, const Vector3& center);
    virtual void ResetUCSBoundingSphere();
    virtual void ResetUCSBoundingBox();
    virtual bool IsGeometrySelected() const;
    virtual void SetGeometrySelection(double radius, const Vector3& center);
    virtual void ResetGeometrySelection();
    virtual Vector3 GetWorldUpDirection() const;
    virtual Vector3 GetWorldFrontDirection() const;

    // Operations.
    virtual bool PerformOperations();
    // Restarts the operation if one of the same kind is running. x and y are handed on as the
    // starting cursor position; different kinds may run side by side.
    virtual bool BeginOperation(OperationType type, int x, int y);
    // Ending an idle kind succeeds, so callers need not ask first. OperationAll ends every running
    // kind.
    virtual bool EndOperation(OperationType type);
    virtual bool UpdateOperationParams(Vector3 translation, Vector3 rotation, OperationType type);
    virtual bool UpdateOperationParams(KeyID key, bool down, OperationType type);
    virtual bool UpdateOperationParams(int x, int y, OperationType type);

    // Shots.
    virtual bool BeginShot(const LookAtShotParameters& parameters);
    virtual bool BeginShot(const ZoomRectShotParameters& parameters);
    virtual bool BeginShot(const ProjectionTransitionShotParameters& parameters);
    virtual bool BeginShot(const PanZoomShotParameters& parameters);
    virtual bool BeginShot(const CenterShotParameters& parameters);
    virtual bool BeginShot(const KeyframeShotParameters& parameters);
    virtual bool BeginShot(const TransitionShotParameters& parameters);
    virtual bool BeginShot(const ClosestViewAlignShotParameters& parameters);
    virtual bool BeginShot(const ViewAlignShotParameters& parameters);
    virtual bool BeginShot(const LookShotParameters& parameters);
    virtual bool BeginShot(const SpinShotParameters& parameters);
    virtual bool BeginShot(const CraneShotParameters& parameters);
    virtual bool BeginShot(const OrbitShotParameters& parameters);
    virtual bool BeginShot(const ZoomShotParameters& parameters);
    virtual bool BeginShot(const TrackShotParameters& parameters);
    // Also succeeds when no shot is active. It stops the shot where it stands and does not advance
    // it to its final camera.
    virtual bool EndShot();
    virtual bool AdvanceActiveShot(double seconds);

    virtual bool IsOperationActive(OperationType type) const;
    virtual bool IsShotActive() const;
    virtual const Operation* GetActiveOperation(OperationType type) const;
    virtual const Shot* GetActiveShot() const;
    // Fails when no shot is active, and the registration lapses when the shot ends.
    virtual bool SetActiveShotObserver(ShotObserver* observer);
    // Gives direct write access, and a changed setting is picked up where it is next read, for
    // instance by the projection step of the coming frame.
    virtual ApplicationParameters& GetApplicationParameters();
    virtual const ApplicationParameters& GetApplicationParameters() const;
    virtual const CameraParameters& GetCameraParameters() const;
    virtual const CameraParameters& GetHomeCamera() const;
    virtual bool CheckCamerasEqual(const CameraParameters& a, const CameraParameters& b) const;
    // Ownership stays with the caller, who must remove the observer before destroying it.
    virtual void AddOperationObserver(OperationObserver* observer);
    virtual void RemoveOperationObserver(OperationObserver* observer);

    // View operations.
    virtual bool ConstrainPivotToViewport();
    virtual bool AlignToSceneUpDirection(double duration);
    virtual bool AutoSwitchToPerspectiveProjection();
    virtual bool IsSceneOutsideView(const CameraParameters& camera);
    virtual bool FitAllToView();
    virtual bool TransitionCameraToFitBoundingBox(const Vector3& center, Box3 box);
    virtual bool TransitionCameraToFitBoundingSphere(const Vector3& center, double radius);
    virtual bool FitSelectionToView();
    virtual void RecalculateSceneBounds();
    // BeginOperation() calls this before it initializes an operation, so an override must be ready
    // to run at that moment.
    virtual void RecalculateSelectionBounds();
    virtual void RecalculateGlobalBounds();

    void SetBoundingBoxSelection(const Box3& box, const Vector3& center);
    // The cameras that look along `direction` and frame the sphere or box,
    // computed without moving anything.
    bool FitBoundingSphereToView(const Vector3& center, double radius, Vector3 direction, Vector3& up,
                                 CameraParameters& camera) const;
    // `up` is a non-const reference like `camera`, so the caller should expect either to be
    // changed and pass a copy of an up vector it wants to keep.
    bool FitBoundingBoxToView(const Vector3& center, Box3 box, Vector3 direction, Vector3& up,
                              CameraParameters& camera) const;
    // Whether the direction lies within `tolerance` of an axis of the world frame.
    bool IsInOrthoRange(const Vector3& direction, double tolerance) const;
    static Vector3 GetEmpiricalUpDirection(const Vector3& direction);

protected:
    // Protected, since only a derived host can complete the class.
    CameraOperations();

    // Runs once the shot is active and initialized. Its counterpart OnEndShot() runs after the
    // shot's observer and just before the shot is deleted, so neither hook may keep the pointer
    // beyond the shot's end.
    virtual void OnBeginShot(Shot* shot);
    virtual void OnEndShot(Shot* shot);
    // Takes ownership of a non-null shot, which must come from new. A derived class that declares
    // any BeginShot() of its own hides all the overloads by name unless it adds a
    // using-declaration.
    bool BeginShot(Shot* shot);

private:
    static Vector3 GetProjectionOnPlane(const Vector3& point, const Vector3& normal);
    static Vector3 GetUpDirection(const Vector3& up, const Vector3& direction);
    bool ChooseOrthographic(const CameraParameters& camera, const Vector3& direction) const;
    double RadiusOrModels(double radius);
    Box3 BoxOrModels(const Box3& box);

    CameraParameters cameraParameters;
    ApplicationParameters applicationParameters;
    // One slot per kind, null when idle. The size belongs with the limit of 10 in
    // IsOperationIndex() and in the loops of the source file, so they have to change together.
    Operation* activeOperations[11] = {};
    Shot* activeShot = nullptr;
    // Not owned, and cleared whenever a shot begins or ends, so it never carries over to the next
    // shot.
    ShotObserver* activeShotObserver = nullptr;
    Timer frameTimer;
    double frameTime = 0.0;
    std::vector<OperationObserver*> operationObservers;
    bool geometrySelected = false;
    // Used in place of the tiny epsilon while an align shot runs with projection transitions
    // enabled.
    double orthoRangeTolerance = 0.01;
};

} // namespace Orbwell
