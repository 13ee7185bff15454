// Interactive navigation operations: one continuous, user-driven change of
// the camera each (a drag, a held key, a 3D controller's motion).
#pragma once

#include "ViewNavigation/ApplicationParameters.h"
#include "ViewNavigation/NavigationIds.h"

#include <vector>

namespace Orbwell {

class CameraOperations;

// The numbers are part of the host contract.
enum OperationType : int {
    OperationPan = 0,
    OperationOrbit = 1,
    OperationLook = 2,
    OperationFly = 3,
    OperationDolly = 4,
    OperationZoom = 5,
    OperationZoom2D = 6,
    OperationHeight = 7,
    OperationSlide = 8,
    OperationRoll = 9,
    Operation3DController = 10,
    // Not a kind of its own: it lies above 10, so CreateOperation answers null for it. Orientrix
    // passes it to EndOperation to stop whatever is running before it begins its own orbit.
    OperationAll = 12,
};

// Holds the cursor, key and 3D controller input that its owner feeds in, while PerformOperation in
// a derived class turns that input into a camera. Copying is memberwise, so a copy points at the
// same CameraOperations as its source.
class ORBWELLNAV_API Operation {
public:
    Operation() = default;
    Operation(const Operation&) = default;
    Operation& operator=(const Operation&) = default;
    virtual ~Operation();

    // Must run before PerformOperation. Orbit and roll call this base version first and then
    // capture the starting camera; with null operations they keep the camera they already hold.
    virtual void InitOperation(int x, int y, const CameraOperations* operations);
    // The camera is both input and output. Orbit and roll ignore elapsedSeconds and write
    // position, target and up vector, leaving the other camera fields as they came in.
    virtual void PerformOperation(double elapsedSeconds, CameraParameters& camera) = 0;
    virtual void Update3DControllerInput(Vector3 translation, Vector3 rotation);
    // Roll reads this flag: outside the controller's Object mode it then turns the up vector alone
    // and leaves eye and target in place.
    virtual void Set3DControllerOperation(bool flag) { controller3D = flag; }

    void UpdateCursor(int x, int y)
    {
        currentX = x;
        currentY = y;
    }
    void UpdateKey(KeyID key, bool down);
    // Closes a step. Until the next UpdateCursor, current minus previous is zero, so calling this
    // before the movement has been used would lose it.
    void UpdatePreviousCursor()
    {
        previousX = currentX;
        previousY = currentY;
    }
    // A combined operation adds its step to a camera already in motion: orbit goes on from its
    // working camera and roll from the camera passed in. Otherwise both can start again from the
    // camera captured at the start.
    void SetCombined(bool flag) { combined = flag; }
    bool IsCombined() const { return combined; }
    bool Is3DControllerOperation() const { return controller3D; }

    // A new operation of the kind; null for any value outside 0 to 10.
    static Operation* CreateOperation(OperationType type);

protected:
    virtual Vector3 GetUpDirection() const;
    // A pixel offset as a fraction of the viewport.
    void ConvertCoordsToWindow(int dx, int dy, double& fx, double& fy) const;
    // The viewport size; an empty one is replaced by the last positive size.
    void GetViewportSize(double& width, double& height) const;
    // Orbit dereferences the result without a test, even after an InitOperation with null
    // operations, so an implementation has to return a valid object in that case too.
    const ApplicationParameters* Settings() const;

    // Input forms shared by the kinds.
    Vector2 RotationDelta() const;
    Vector2 TranslationDelta() const;
    double DollyDelta() const;
    double RollAngle() const;

    // Orientrix passes y counted from the bottom edge, as viewportHeight - y - 1. Current minus
    // start is the whole drag, and the level orbit uses it when neither combined nor snapping.
    int currentX = 0, currentY = 0;
    int startX = 0, startY = 0;
    int previousX = 0, previousY = 0;
    bool key3Down = false, key4Down = false;
    Vector3 translation, rotation;
    Vector3 previousTranslation, previousRotation;
    // May be null. The level orbit then takes its axes from the world directions in Settings.
    const CameraOperations* cameraOperations = nullptr;
    bool combined = false;
    bool controller3D = false;

private:
    // Mutable so that the const GetViewportSize can refresh the remembered size. Until a positive
    // size has been seen, 1024 by 768 stands in for it.
    mutable int lastViewportWidth = 1024;
    mutable int lastViewportHeight = 768;
};

// Copying is deleted because a memberwise copy would leave two objects holding the same raw child
// pointers.
class ORBWELLNAV_API CombinedOperation : public Operation {
public:
    CombinedOperation() = default;
    ~CombinedOperation() override;
    CombinedOperation(const CombinedOperation&) = delete;
    CombinedOperation& operator=(const CombinedOperation&) = delete;

    void InitOperation(int x, int y, const CameraOperations* operations) override;
    void Update3DControllerInput(Vector3 translation, Vector3 rotation) override;
    void Set3DControllerOperation(bool flag) override;

    void AddOperation(Operation* operation);
    Operation* GetOperation(int index) const;
    void RemoveOperation(int index);
    void DeleteOperations();

protected:
    std::vector<Operation*> children;
};

class ORBWELLNAV_API Cam3DControllerOperation : public CombinedOperation {
public:
    Cam3DControllerOperation();

    void InitOperation(int x, int y, const CameraOperations* operations) override;
    void PerformOperation(double elapsedSeconds, CameraParameters& camera) override;
    virtual void OrbitAroundPivot(CameraParameters& camera);
    virtual void TranslateCamera(CameraParameters& camera, bool level);

private:
    CameraParameters startCamera;
    CameraParameters workingCamera;
};

class ORBWELLNAV_API PanOperation : public Operation {
public:
    void PerformOperation(double elapsedSeconds, CameraParameters& camera) override;
};

class ORBWELLNAV_API DollyOperation : public Operation {
public:
    void PerformOperation(double elapsedSeconds, CameraParameters& camera) override;
};

class ORBWELLNAV_API ZoomOperation : public Operation {
public:
    void InitOperation(int x, int y, const CameraOperations* operations) override;
    void PerformOperation(double elapsedSeconds, CameraParameters& camera) override;
    // 0 at the start, towards 1 at the minimum distance, above 1 pushing
    // through it, down to -1 backing away to zoomBackDistance.
    virtual double GetUnitAmount() const { return unitAmount; }

private:
    CameraParameters startCamera;
    double unitAmount = 0.0;
    double targetDepthBeyondPivot = 0.0;
};

class ORBWELLNAV_API Zoom2DOperation : public Operation {
public:
    void InitOperation(int x, int y, const CameraOperations* operations) override;
    void PerformOperation(double elapsedSeconds, CameraParameters& camera) override;

private:
    double startOrthoWidth = 0.0;
    double startOrthoHeight = 0.0;
    int axis = 0; // 0 none yet, 1 horizontal, 2 vertical
    int reference = 0;
};

// Has two forms, chosen on every frame by preserveOrbitUpDirection: a level orbit around a fixed
// axis and a free orbit around the camera's own up vector. InitOperation fills the cameras and the
// snap directions, so it has to come before PerformOperation and GetCamera.
class ORBWELLNAV_API OrbitOperation : public Operation {
public:
    void InitOperation(int x, int y, const CameraOperations* operations) override;
    void PerformOperation(double elapsedSeconds, CameraParameters& camera) override;
    // The camera the orbit moves from; after the start it may carry an up
    // vector aligned to the orbit axis.
    const CameraParameters& GetCamera() const { return workingCamera; }

private:
    // Gives the signed angles from the working camera to the nearest snap view, both 0 when
    // snapping is off. It is more than a query: a new nearest view can release a hold.
    void ComputeSnapAngles(const Vector3& axis, bool levelMode, double& h, double& v);
    // Returns the angle to apply for one axis in this step, and sets or releases that axis's hold
    // on the way.
    double SnapSpeed(bool horizontal, double angle, double input);
    Vector3 NearestSnapView(const Vector3& direction, bool facesOnly) const;
    void PerformLevel(CameraParameters& camera);
    void PerformFree(CameraParameters& camera);

    CameraParameters startCamera;
    // The result of the last PerformOperation, or the start camera before the first one. Snap
    // angles are measured from it.
    CameraParameters workingCamera;
    // Faces at 0 to 5, edges at 6 to 17, corners at 18 to 25. NearestSnapView limits itself to
    // faces by reading the first six, so the order matters.
    Vector3 snapDirections[26];
    // Input collected while the view is held at a snap angle. It has to leave the range of plus or
    // minus snapOrbitDeadZone before the orbit moves again.
    double horizontalHoldAmount = 0.0;
    bool horizontalHold = false;
    // Yaw in radians since the start. A snapping level orbit rotates the start camera anew on each
    // frame, so the earlier steps have to be kept here.
    double totalYaw = 0.0;
    double verticalHoldAmount = 0.0;
    bool verticalHold = false;
    double totalPitch = 0.0;
    bool snapping = false;
    // The snap view found on the previous frame; a zero vector after InitOperation, so the first
    // view found counts as new.
    Vector3 lastSnapView;
};

class ORBWELLNAV_API RollOperation : public Operation {
public:
    void InitOperation(int x, int y, const CameraOperations* operations) override;
    void PerformOperation(double elapsedSeconds, CameraParameters& camera) override;
    Vector3 GetInitialUpVector() const { return startCamera.upVector; }
    // The direction the roll dial's tick follows: the up vector the roll
    // started from.
    Vector3 GetReferencePoint() const { return startCamera.upVector; }
    // Places the roll angle in the range from -2 pi to 2 pi, one full turn either way; larger
    // rolls are clamped.
    double GetRollFraction() const;

private:
    CameraParameters startCamera;
    // Set by PerformOperation, so GetRollFraction reports the state of the last performed frame.
    double rollAngle = 0.0;
};

class ORBWELLNAV_API LookOperation : public Operation {
public:
    void InitOperation(int x, int y, const CameraOperations* operations) override;
    void PerformOperation(double elapsedSeconds, CameraParameters& camera) override;
    const CameraParameters& GetStartCamera() const { return startCamera; }

private:
    CameraParameters startCamera;
    CameraParameters workingCamera;
};

class ORBWELLNAV_API FlyOperation : public Operation {
public:
    void InitOperation(int x, int y, const CameraOperations* operations) override;
    void PerformOperation(double elapsedSeconds, CameraParameters& camera) override;
    virtual bool IsAboveDeadZone() const;
    virtual bool IsBelowDeadZone() const;
    virtual bool IsRightOfDeadZone() const;
    virtual bool IsLeftOfDeadZone() const;
    virtual bool IsModifierKeyDown() const;
    virtual void SetModifierKeyDown(bool down);
    bool IsInDeadZone() const;
    CursorID GetCursorID() const;

private:
    void WrapCursor(bool inside);

    CameraParameters startCamera;
    int offsetX = 0, offsetY = 0;
    bool insideDeadZone = true;
    // Static, so the key state is shared by all fly operations and outlives each of them.
    static bool modifierKeyDown;
};

class ORBWELLNAV_API HeightOperation : public Operation {
public:
    void InitOperation(int x, int y, const CameraOperations* operations) override;
    void PerformOperation(double elapsedSeconds, CameraParameters& camera) override;
    double GetHeightFraction() const;

private:
    double CheckLimits(double step, int direction);

    CameraParameters startCamera;
    double lowestHeight = 0.0;
    double highestHeight = 0.0;
    double heightOffset = 0.0;
    bool stoppedAbove = false;
    bool stoppedBelow = false;
};

class ORBWELLNAV_API SlideOperation : public Operation {
public:
    void InitOperation(int x, int y, const CameraOperations* operations) override;
    void PerformOperation(double elapsedSeconds, CameraParameters& camera) override;

private:
    CameraParameters startCamera;
};

} // namespace Orbwell
