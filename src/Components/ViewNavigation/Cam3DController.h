// Navigation with a six-axis 3D controller: filtered, scaled device input
// drives a 3D-controller operation; device buttons run view commands.
#pragma once

#include "ViewNavigation/IntervalTimer.h"
#include "ViewNavigation/Shots.h"

#include <map>
#include <set>

namespace Orbwell {

class CameraOperations;
class Cam3DController;
class DynamicIcon2D;
class PivotBall;
class Renderer;
class RewindHistory;

// Command codes a device button may be mapped to (0 to 21).
using Cam3DControllerKeyID = int;

// Binds an observer to one controller for its whole life. The pointer is plain and copied with the
// observer, so the controller has to outlive every call made through GetController().
class ORBWELLNAV_API Cam3DControllerObserver {
public:
    virtual ~Cam3DControllerObserver();
    Cam3DControllerObserver(const Cam3DControllerObserver&) = default;
    Cam3DControllerObserver& operator=(const Cam3DControllerObserver&) = default;

    // Translation and rotation arrive as six separate doubles by value, so unlike the controller's
    // own input method this callback can't alter the input.
    virtual void On3DControllerInput(double tx, double ty, double tz, double rx, double ry, double rz) = 0;
    virtual void On3DControllerKeyDown(int key) = 0;
    virtual void On3DControllerKeyUp(int key) = 0;
    virtual void OnNavigationModeChanged(Cam3DControllerParameters::NavigationMode mode) = 0;

protected:
    explicit Cam3DControllerObserver(Cam3DController* c) : controller(c) {}
    Cam3DController* GetController() const { return controller; }

private:
    Cam3DController* controller;
};

// Links the end of a shot back to the controller that holds this object. The controller pointer is
// only stored, so it can be handed over while the controller is still being constructed.
class ORBWELLNAV_API Cam3DControllerRewindShotObserver : public ShotObserver {
public:
    explicit Cam3DControllerRewindShotObserver(Cam3DController* c) : controller(c) {}
    // CameraOperations::EndShot() makes this call after detaching the shot and before deleting it,
    // so `shot` is valid only until the call returns.
    void OnShotEnded(const Shot* shot, const CameraParameters& finalCamera) override;

private:
    Cam3DController* controller;
};

// Carries the controller to the timer callback. The controller declares this class a friend, which
// lets OnTimer() reach its private state.
class ORBWELLNAV_API Cam3DHideHUDTimer : public IntervalTimer {
public:
    explicit Cam3DHideHUDTimer(Cam3DController* c) : controller(c) {}
    void OnTimer() override;

private:
    Cam3DController* controller;
};

// Holds the settings, the device button map and plain pointers to its collaborators, which start
// out null and are set from outside. The virtual methods are the points where a derived controller
// can change behaviour.
class ORBWELLNAV_API Cam3DController {
public:
    Cam3DController();
    virtual ~Cam3DController();
    // Copying is ruled out because rewindShotObserver and hideHUDTimer store the address of their
    // controller. In a copy they would still point to the source object.
    Cam3DController(const Cam3DController&) = delete;
    Cam3DController& operator=(const Cam3DController&) = delete;

    // Stores the pointer and nothing else; passing null detaches the ball.
    virtual void SetPivotBall(PivotBall* ball) { pivotBall = ball; }
    virtual PivotBall* GetPivotBall() const { return pivotBall; }
    virtual void SetRenderer(Renderer* r) { renderer = r; }
    virtual Renderer* GetRenderer() const { return renderer; }
    virtual bool Create();
    virtual bool Destroy();
    virtual void Draw();
    virtual bool IsOperating() const { return operating; }
    virtual void SetEnabled(bool enable);
    virtual bool GetEnabled() const { return enabled; }
    virtual void SetNavigationMode(Cam3DControllerParameters::NavigationMode mode);
    // Both vectors are adjusted in place.
    virtual bool On3DControllerInput(Vector3& translation, Vector3& rotation);
    virtual bool On3DControllerKeyDown(int code);
    virtual bool On3DControllerKeyUp(int code);

    // Must be called before the controller can act on a camera, since the pointer is null after
    // construction.
    void SetOrbwell(CameraOperations* operations) { cameraOperations = operations; }
    CameraOperations* GetOrbwell() const { return cameraOperations; }
    void SetRewindHistory(RewindHistory* history) { rewindHistory = history; }
    RewindHistory* GetRewindHistory() const { return rewindHistory; }
    void SetHUDMessage(DynamicIcon2D* icon) { hudMessage = icon; }
    DynamicIcon2D* GetHUDMessage() const { return hudMessage; }
    // From here to the multipliers, the accessors forward to `parameters`, which is the single
    // place these settings live. A new setting needs no second copy in the controller.
    Cam3DControllerParameters::NavigationMode GetNavigationMode() const { return parameters.GetNavigationMode(); }
    double GetSensitivity() const { return parameters.GetSensitivity(); }
    void SetSensitivity(double v) { parameters.SetSensitivity(v); }
    double GetInputThreshold() const { return parameters.GetInputThreshold(); }
    void SetInputThreshold(double v) { parameters.SetInputThreshold(v); }
    int GetPivotBallThreshold() const { return parameters.GetPivotBallThreshold(); }
    void SetPivotBallThreshold(int v) { parameters.SetPivotBallThreshold(v); }
    bool GetEnableRotation() const { return parameters.GetEnableRotation(); }
    void SetEnableRotation(bool v) { parameters.SetEnableRotation(v); }
    bool GetEnableTranslation() const { return parameters.GetEnableTranslation(); }
    void SetEnableTranslation(bool v) { parameters.SetEnableTranslation(v); }
    bool GetKeepSceneUpright() const { return parameters.GetKeepSceneUpright(); }
    void SetKeepSceneUpright(bool v) { parameters.SetKeepSceneUpright(v); }
    // The [3] documents the expected length but the compiler does not enforce it: the parameter is
    // a plain pointer, so the caller must pass three doubles.
    void SetTranslationMultipliers(int mode, const double m[3]) { parameters.SetTranslationMultipliers(mode, m); }
    void GetTranslationMultipliers(int mode, double m[3]) const { parameters.GetTranslationMultipliers(mode, m); }
    void SetRotationMultipliers(int mode, const double m[3]) { parameters.SetRotationMultipliers(mode, m); }
    void GetRotationMultipliers(int mode, double m[3]) const { parameters.GetRotationMultipliers(mode, m); }
    bool GetSelectionSensitivity() const;
    void SetSelectionSensitivity(bool on);
    // The map has one entry per button code, so a button runs at most one command, while several
    // buttons may share the same command.
    bool MapKey(int code, Cam3DControllerKeyID id);
    bool AddObserver(Cam3DControllerObserver* observer);
    void RemoveObserver(Cam3DControllerObserver* observer);

    // Static, so the result depends on the arguments alone and not on the settings of a particular
    // controller.
    static double AdjustInputParameter(double sensitivity, double threshold, double v);

protected:
    virtual bool AlignToView(int direction);
    virtual bool FitToView();
    virtual bool GoToHomeView();
    virtual bool RotateView(double angle);
    virtual bool StepHistory(bool forward);

    bool SetApplicationParameters();
    bool RestoreApplicationParameters();
    bool ShouldKeepSceneUpright() const;
    bool IsValidMode() const;
    int GetAlignDir() const;
    void AdjustInput(Vector3& translation, Vector3& rotation) const;
    bool Begin3DControllerOperation();
    // Takes both vectors by value, so changes made while performing the operation do not reach the
    // caller, whereas AdjustInput() works on the caller's own vectors.
    bool Perform3DControllerOperation(Vector3 translation, Vector3 rotation);
    bool End3DControllerOperation();

private:
    friend class Cam3DHideHUDTimer;
    bool StartViewAlign(int direction, double rollAngle);
    void WatchShot();
    // Declared without a body, so it can be instantiated only in a source file where the
    // definition is visible.
    template <class Call>
    void Notify(Call call);

    Cam3DControllerParameters parameters;
    // Being a set, it holds an observer once however often it is added. Iteration follows pointer
    // values, so observers must not rely on being told in the order they were added.
    std::set<Cam3DControllerObserver*> observers;
    bool enabled = true;
    CameraOperations* cameraOperations = nullptr;
    bool operating = false;
    RewindHistory* rewindHistory = nullptr;
    int rotationInputCount = 0;
    PivotBall* pivotBall = nullptr;
    Renderer* renderer = nullptr;
    // CameraOperations keeps a shot's observer as a plain pointer until that shot ends, so this
    // member's address has to stay valid for that long.
    Cam3DControllerRewindShotObserver rewindShotObserver{this};
    Cam3DControllerParameters::NavigationMode savedControllerMode = Cam3DControllerParameters::Object;
    bool savedPreserveOrbitUp = false, savedAlignOrbitUp = false;
    std::map<int, Cam3DControllerKeyID> keyMap;
    DynamicIcon2D* walkMessage = nullptr;
    DynamicIcon2D* flyMessage = nullptr;
    DynamicIcon2D* hudMessage = nullptr;
    Cam3DHideHUDTimer hideHUDTimer{this};
    Timer pivotBallTimer;
    // The shot this controller watches, so that it is ended before the
    // controller and its observer go away.
    const Shot* watchedShot = nullptr;
};

} // namespace Orbwell
