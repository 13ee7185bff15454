/*
 * Turns input from a 3D controller into camera motion and its buttons into view commands. Motion
 * input is filtered and scaled, then drives an operation that begins with the first non-zero input
 * and ends with an all-zero one. While it runs, some shared application settings are overridden,
 * so each begin must be matched by an end that restores them. Buttons instead start timed camera
 * shots, with motion disabled while the command is launched. Both paths open and close rewind
 * history records around the camera change where a history is present, and observers are told
 * about input, keys and mode changes.
 */
#include "ViewNavigation/Cam3DController.h"

#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/Icons.h"
#include "ViewNavigation/NavigationMath.h"
#include "ViewNavigation/RewindHistory.h"
#include "ViewNavigation/Tool.h"

#include <cmath>
#include <vector>

namespace Orbwell {

namespace {
constexpr StringID kWalkMessage = StringID(99);
constexpr StringID kFlyMessage = StringID(100);
constexpr StringID kPivotLabel = StringID(41);

// An exact comparison is enough for filtered input, because AdjustInputParameter returns exactly
// 0.0 inside the dead zone.
bool IsZero(const Vector3& v)
{
    return v.x == 0.0 && v.y == 0.0 && v.z == 0.0;
}
} // namespace

Cam3DControllerObserver::~Cam3DControllerObserver() = default;

// Completes the record that a view command opened before its shot, using the camera the shot
// finished with.
void Cam3DControllerRewindShotObserver::OnShotEnded(const Shot*, const CameraParameters& finalCamera)
{
    if (RewindHistory* history = controller->GetRewindHistory())
        history->EndElementRecord(finalCamera);
}

// Clears the message first and then redraws, since the text stays on screen until the next frame
// is drawn.
void Cam3DHideHUDTimer::OnTimer()
{
    controller->hudMessage = nullptr;
    if (controller->cameraOperations)
        controller->cameraOperations->Redraw();
}

Cam3DController::Cam3DController() = default;

Cam3DController::~Cam3DController()
{
    // A shot still watched by this controller ends first: its observer is ours.
    if (cameraOperations && watchedShot && cameraOperations->GetActiveShot() == watchedShot)
        cameraOperations->EndShot();
    // The timer callback uses this controller, so it must not fire once destruction is under way.
    hideHUDTimer.Stop();
}

template <class Call>
void Cam3DController::Notify(Call call)
{
    // A snapshot: an observer may remove any observer while being told.
    const std::vector<Cam3DControllerObserver*> snapshot(observers.begin(), observers.end());
    // Membership is checked again before each call, so an observer removed by an earlier one is
    // skipped and its pointer is not used. One added during the loop is not told until the next
    // notification.
    for (Cam3DControllerObserver* o : snapshot)
        if (observers.count(o))
            call(o);
}

// Fetches both message textures up front; until this succeeds there is no text to show for a
// refused Walk or Fly.
bool Cam3DController::Create()
{
    if (!renderer)
        return false;
    walkMessage = renderer->GetStringTexture(kWalkMessage);
    flyMessage = renderer->GetStringTexture(kFlyMessage);
    return true;
}

bool Cam3DController::Destroy()
{
    if (!renderer)
        return false;
    // The message on screen may be one of the textures about to be released, so Draw must lose its
    // pointer to it first.
    if (hudMessage == walkMessage || hudMessage == flyMessage)
        hudMessage = nullptr;
    walkMessage = renderer->ReleaseStringTexture(kWalkMessage);
    flyMessage = renderer->ReleaseStringTexture(kFlyMessage);
    return true;
}

// Draws the overlay with the current message, if there is one. The position is worked out on each
// draw, so it follows changes of the viewport size.
void Cam3DController::Draw()
{
    if (!cameraOperations || !renderer)
        return;
    const ApplicationParameters& s = cameraOperations->GetApplicationParameters();
    if (hudMessage)
        hudMessage->SetPosition(Vector2(s.viewportWidth * 0.5, hudMessage->GetHeight()));
    // A viewport of 1024 by 768 gives (512, 384).
    const Vector2 half(s.viewportWidth * 0.5, s.viewportHeight * 0.5);
    // EndRender is called only after a successful BeginRender.
    if (renderer->BeginRender(Box2(half, half), cameraOperations->GetCameraParameters(), Renderer::Overlay2D)) {
        if (hudMessage)
            renderer->RenderDynamicIcon2D(hudMessage);
        renderer->EndRender();
    }
}

// Disabling during an operation ends it first, which restores the shared settings and closes the
// history record. Otherwise both would stay open, because disabled input returns before it can end
// anything.
void Cam3DController::SetEnabled(bool enable)
{
    if (enable == enabled)
        return;
    if (!enable && operating)
        End3DControllerOperation();
    enabled = enable;
}

// A running operation is ended before the mode changes, as its settings were derived from the old
// mode. The next non-zero input starts a new one. Observers hear about real changes only.
void Cam3DController::SetNavigationMode(Cam3DControllerParameters::NavigationMode mode)
{
    if (mode == parameters.GetNavigationMode())
        return;
    if (operating)
        End3DControllerOperation();
    parameters.SetNavigationMode(mode);
    Notify([mode](Cam3DControllerObserver* o) { o->OnNavigationModeChanged(mode); });
}

// Reads the shared application setting and reports false when no camera operations are attached.
bool Cam3DController::GetSelectionSensitivity() const
{
    return cameraOperations && cameraOperations->GetApplicationParameters().toolSelectionSensitivity;
}

void Cam3DController::SetSelectionSensitivity(bool on)
{
    if (cameraOperations)
        cameraOperations->GetApplicationParameters().toolSelectionSensitivity = on;
}

// Assigns a command number to a device key code and replaces an earlier assignment of the same
// code. Numbers of 22 and above are refused; some accepted numbers have no action in
// On3DControllerKeyDown.
bool Cam3DController::MapKey(int code, Cam3DControllerKeyID id)
{
    if (id >= 22)
        return false;
    keyMap[code] = id;
    return true;
}

bool Cam3DController::AddObserver(Cam3DControllerObserver* observer)
{
    if (!observer)
        return false;
    observers.insert(observer);
    return true;
}

void Cam3DController::RemoveObserver(Cam3DControllerObserver* observer)
{
    observers.erase(observer);
}

// ---------------------------------------------------------------------------
// Input

double Cam3DController::AdjustInputParameter(double sensitivity, double threshold, double v)
{
    // The dead zone includes its edge: with a threshold of 5, an input of exactly 5 still gives
    // zero.
    if (std::fabs(v) <= threshold)
        return 0.0;
    // The threshold is taken off so that motion grows from zero instead of jumping at the edge.
    // With sensitivity 0.00015 and threshold 5, 105 gives 0.015 and -105 gives -0.015.
    return v > 0.0 ? sensitivity * (v - threshold) : sensitivity * (v + threshold);
}

// Filters both vectors in place, then applies the factors of the current mode. In Object mode an x
// translation of 105 becomes 0.015 and then, times 0.6, 0.009.
void Cam3DController::AdjustInput(Vector3& t, Vector3& r) const
{
    const double s = parameters.GetSensitivity(), h = parameters.GetInputThreshold();
    for (int i = 0; i < 3; ++i) {
        t[i] = AdjustInputParameter(s, h, t[i]);
        r[i] = AdjustInputParameter(s, h, r[i]);
    }
    const int mode = parameters.GetNavigationMode();
    // The factors of 1 are the fallback for a mode without a row: in Pan the rotation getter
    // writes nothing, and these values are used.
    double tm[3] = {1.0, 1.0, 1.0}, rm[3] = {1.0, 1.0, 1.0};
    parameters.GetTranslationMultipliers(mode, tm);
    parameters.GetRotationMultipliers(mode, rm);
    for (int i = 0; i < 3; ++i) {
        t[i] *= tm[i];
        r[i] *= rm[i];
    }
}

// Walk, Fly and Pan stay upright in any case; the user setting decides for Object only.
bool Cam3DController::ShouldKeepSceneUpright() const
{
    return parameters.GetNavigationMode() != Cam3DControllerParameters::Object || parameters.GetKeepSceneUpright();
}

// Walk and Fly need a perspective camera, so they are invalid when the projection is orthographic
// or chosen automatically as such. With no camera attached there is nothing to object to.
bool Cam3DController::IsValidMode() const
{
    const auto mode = parameters.GetNavigationMode();
    if (mode != Cam3DControllerParameters::Walk && mode != Cam3DControllerParameters::Fly)
        return true;
    if (!cameraOperations)
        return true;
    const CameraParameters& c = cameraOperations->GetCameraParameters();
    return !(c.projection == Orthographic || c.autoOrthographic);
}

// Entry point for motion, which also decides when an operation begins and ends. Both vectors are
// changed in place, so the caller gets the filtered values back. False means only that the
// controller is disabled; a refused start still returns true.
bool Cam3DController::On3DControllerInput(Vector3& t, Vector3& r)
{
    if (!enabled)
        return false;
    if (!parameters.GetEnableRotation())
        r = Vector3();
    if (!parameters.GetEnableTranslation())
        t = Vector3();
    // Rotation is removed before the zero test, so pure rotation in Pan neither starts an
    // operation nor keeps one running.
    if (parameters.GetNavigationMode() == Cam3DControllerParameters::Pan)
        r = Vector3();
    AdjustInput(t, r);
    // An input of all zeros is the signal that the device was let go and ends the operation.
    if (operating) {
        if (IsZero(t) && IsZero(r))
            End3DControllerOperation();
        else
            Perform3DControllerOperation(t, r);
    } else if (!IsZero(t) || !IsZero(r)) {
        if (cameraOperations) {
            CameraParameters camera = cameraOperations->GetCameraParameters();
            if (!IsValidMode()) {
                if (!cameraOperations->GetApplicationParameters().autoSwitchProjection) {
                    // Without permission to switch the projection, the user gets a short message
                    // instead of motion. The early return also skips the observers.
                    hudMessage = parameters.GetNavigationMode() == Cam3DControllerParameters::Walk ? walkMessage
                                                                                                   : flyMessage;
                    hideHUDTimer.Start(0.5, false);
                    cameraOperations->Redraw();
                    return true;
                }
                // Both fields must change, since IsValidMode rejects the camera if either of them
                // still says orthographic.
                camera.projection = Perspective;
                camera.autoOrthographic = false;
                cameraOperations->ApplyCamera(camera);
                hudMessage = nullptr;
                hideHUDTimer.Stop();
            }
        }
        // This first input only opens the operation; camera motion starts with the next one. If a
        // shot is running the start is refused, and later input tries again.
        Begin3DControllerOperation();
    }
    // Observers receive the filtered and scaled numbers, not the raw device input.
    const Vector3 tt = t, rr = r;
    Notify([&](Cam3DControllerObserver* o) { o->On3DControllerInput(tt.x, tt.y, tt.z, rr.x, rr.y, rr.z); });
    return true;
}

// Saves three shared settings and then replaces them for the operation. It must not run twice
// without a restore in between, or the overrides would be saved as the originals.
bool Cam3DController::SetApplicationParameters()
{
    if (!cameraOperations)
        return false;
    ApplicationParameters& s = cameraOperations->GetApplicationParameters();
    savedControllerMode = s.cam3DControllerMode;
    savedPreserveOrbitUp = s.preserveOrbitUpDirection;
    savedAlignOrbitUp = s.alignOrbitUpDirection;
    s.cam3DControllerMode = parameters.GetNavigationMode();
    s.preserveOrbitUpDirection = s.alignOrbitUpDirection = ShouldKeepSceneUpright();
    return true;
}

// Writes back what SetApplicationParameters saved, so it is valid only after that call.
bool Cam3DController::RestoreApplicationParameters()
{
    if (!cameraOperations)
        return false;
    ApplicationParameters& s = cameraOperations->GetApplicationParameters();
    s.cam3DControllerMode = savedControllerMode;
    s.preserveOrbitUpDirection = savedPreserveOrbitUp;
    s.alignOrbitUpDirection = savedAlignOrbitUp;
    return true;
}

// Starts an operation unless a camera shot is running, so the two do not move the camera together.
bool Cam3DController::Begin3DControllerOperation()
{
    // Saving the settings comes last in the condition, so a refusal for the other reasons leaves
    // them untouched.
    if (!cameraOperations || cameraOperations->IsShotActive() || !SetApplicationParameters())
        return false;
    // The record opens with the camera as it is before the first motion.
    if (rewindHistory)
        rewindHistory->BeginElementRecord(cameraOperations->GetCameraParameters());
    operating = true;
    rotationInputCount = 0;
    pivotBallTimer.Reset();
    cameraOperations->BeginOperation(Operation3DController, 0, 0);
    return true;
}

// Passes one motion step to the camera operations and manages the pivot ball. The vectors are
// taken by value, so the sign change below does not reach the values reported to observers.
bool Cam3DController::Perform3DControllerOperation(Vector3 t, Vector3 r)
{
    if (!operating || !cameraOperations)
        return false;
    const auto mode = parameters.GetNavigationMode();
    // Walk and Fly use the opposite rotation sense from Object.
    if (mode == Cam3DControllerParameters::Walk || mode == Cam3DControllerParameters::Fly)
        r = -r;
    // Counts rotating inputs in a row; a single input without rotation sets it back to zero.
    rotationInputCount = IsZero(r) ? 0 : rotationInputCount + 1;
    if (pivotBall) {
        // A short touch does not flash the ball: with a threshold of 3 it appears on the fourth
        // rotating input, and only in Object mode.
        if (rotationInputCount > parameters.GetPivotBallThreshold() && mode == Cam3DControllerParameters::Object) {
            if (!pivotBall->IsVisible()) {
                // Size and label are prepared only when the ball is about to appear, not on every
                // input.
                pivotBall->UpdateSize(cameraOperations->GetCameraParameters());
                pivotBall->SetLabel(kPivotLabel);
            }
            pivotBall->SetVisible(true);
            pivotBallTimer.Reset();
        } else if (rotationInputCount == 0 && pivotBall->IsVisible()) {
            // The delay is measured across successive inputs without rotation. An interval of 0 is
            // taken to mean that timing has not started; later inputs compare the elapsed time
            // with the hide delay.
            pivotBallTimer.End();
            if (pivotBallTimer.lastInterval == 0.0) {
                pivotBallTimer.Start();
            } else if (pivotBallTimer.lastInterval > parameters.GetPivotBallHideDelay()) {
                pivotBall->Hide(0.0);
                pivotBallTimer.Reset();
            }
        }
    }
    cameraOperations->UpdateOperationParams(t, r, Operation3DController);
    return true;
}

// Undoes Begin3DControllerOperation. It does nothing when no operation runs, so an unmatched call
// cannot restore stale settings.
bool Cam3DController::End3DControllerOperation()
{
    if (!operating || !cameraOperations || !RestoreApplicationParameters())
        return false;
    // The record closes with the camera as the last motion left it.
    if (rewindHistory)
        rewindHistory->EndElementRecord(cameraOperations->GetCameraParameters());
    operating = false;
    // Zero motion is sent before the end, so the last non-zero input does not remain as the
    // current parameters.
    cameraOperations->UpdateOperationParams(Vector3(), Vector3(), Operation3DController);
    cameraOperations->EndOperation(Operation3DController);
    if (pivotBall)
        pivotBall->Hide(0.0);
    return true;
}

// ---------------------------------------------------------------------------
// Buttons

bool Cam3DController::On3DControllerKeyDown(int code)
{
    // Unmapped codes return false without telling observers, unlike On3DControllerKeyUp, which
    // reports every code while enabled.
    if (!enabled || !cameraOperations)
        return false;
    const auto it = keyMap.find(code);
    if (it == keyMap.end())
        return false;
    // Disabling ends a running operation, so its history record is closed and the shared settings
    // are restored before a command opens its own record or starts a shot.
    SetEnabled(false);
    // The arguments of AlignToView are the view directions listed in GetAlignDir. Command 1, for
    // example, passes 2 and looks along the negated up axis.
    switch (it->second) {
    case 1: AlignToView(2); break;
    case 2: AlignToView(3); break;
    case 3: AlignToView(5); break;
    case 4: AlignToView(4); break;
    case 5: AlignToView(1); break;
    case 6: AlignToView(0); break;
    case 7: GoToHomeView(); break;
    case 8: RotateView(-90.0); break;
    case 9: RotateView(90.0); break;
    case 10: StepHistory(true); break;
    case 11: StepHistory(false); break;
    case 15: FitToView(); break;
    case 21: SetNavigationMode(Cam3DControllerParameters::Pan); break;
    // A mapped number without an action still counts as handled, and observers are told about it.
    default: break;
    }
    // Simply turning input on again is correct, because the method returned at the top if it was
    // disabled.
    SetEnabled(true);
    Notify([code](Cam3DControllerObserver* o) { o->On3DControllerKeyDown(code); });
    return true;
}

bool Cam3DController::On3DControllerKeyUp(int code)
{
    if (!enabled)
        return false;
    Notify([code](Cam3DControllerObserver* o) { o->On3DControllerKeyUp(code); });
    return true;
}

// Finds which of the six main directions the camera looks along, or -1 if it looks along none of
// them. The result uses the same numbering as AlignToView.
int Cam3DController::GetAlignDir() const
{
    if (!cameraOperations)
        return -1;
    const Vector3 U = Normalized(cameraOperations->GetWorldUpDirection());
    const Vector3 F = Normalized(cameraOperations->GetWorldFrontDirection());
    // The side axis completes the frame: front (1, 0, 0) and up (0, 1, 0) give (0, 0, 1).
    const Vector3 S = F.Cross(U);
    const CameraParameters& c = cameraOperations->GetCameraParameters();
    const Vector3 view = Normalized(c.target - c.position);
    // The index is the direction number, so the order is fixed: 0 and 1 run along front, 2 and 3
    // along up, 4 and 5 along side, with the negated axis first except that 4 is -S and 5 is S.
    const Vector3 looks[6] = {-F, F, -U, U, -S, S};
    // Two unit vectors have a dot product of 1 only when they point the same way, so an opposite
    // view, with -1, does not match.
    for (int d : {3, 2, 1, 0, 5, 4})
        if (std::fabs(1.0 - looks[d].Dot(view)) < Math::EPSILON_VALUE)
            return d;
    return -1;
}

// Must follow the start of a shot, as it attaches to whichever shot is active. The pointer is kept
// so that the destructor can tell whether that same shot is still running.
void Cam3DController::WatchShot()
{
    cameraOperations->SetActiveShotObserver(&rewindShotObserver);
    watchedShot = cameraOperations->GetActiveShot();
}

// Common path of the align and rotate commands. The history record opened here is closed by the
// shot observer when the shot ends, not by this method.
bool Cam3DController::StartViewAlign(int direction, double rollAngle)
{
    if (!cameraOperations)
        return false;
    if (rewindHistory)
        rewindHistory->BeginElementRecord(cameraOperations->GetCameraParameters());
    ViewAlignShotParameters p;
    // A direction of -1 sets no flag, so the shot then carries only the roll angle.
    if (direction >= 0 && direction < 6)
        p.directionFlags[direction] = true;
    p.duration = 0.4;
    p.rollAngle = rollAngle;
    cameraOperations->BeginShot(p);
    WatchShot();
    return true;
}

bool Cam3DController::AlignToView(int direction)
{
    return StartViewAlign(direction, 0.0);
}

// Keeps the main direction the camera already faces and adds a roll to it, so a view from above,
// for example, turns in its own plane.
bool Cam3DController::RotateView(double angle)
{
    return StartViewAlign(GetAlignDir(), angle);
}

// Moves to the home camera with a timed transition instead of jumping; the history record again
// stays open until the shot ends.
bool Cam3DController::GoToHomeView()
{
    if (!cameraOperations)
        return false;
    if (rewindHistory)
        rewindHistory->BeginElementRecord(cameraOperations->GetCameraParameters());
    TransitionShotParameters p;
    p.camera = cameraOperations->GetHomeCamera();
    p.ease = 1.0;
    p.duration = 0.5;
    cameraOperations->BeginShot(p);
    WatchShot();
    return true;
}

bool Cam3DController::FitToView()
{
    if (!cameraOperations)
        return false;
    if (rewindHistory)
        rewindHistory->BeginElementRecord(cameraOperations->GetCameraParameters());
    const bool fitted = cameraOperations->FitAllToView();
    WatchShot();
    if (pivotBall) {
        // The camera is read again after the fit, so the pivot ball takes its place and size from
        // the updated camera and not from the one before.
        CameraParameters camera;
        cameraOperations->ReadCamera(camera);
        pivotBall->SetPosition(camera.pivot);
        pivotBall->UpdateSize(camera);
    }
    return fitted;
}

// Moves one step through the rewind history and glides to the camera found there.
bool Cam3DController::StepHistory(bool forward)
{
    if (!cameraOperations || !rewindHistory)
        return false;
    // At the end of the history the shift fails, and the camera is left as it is.
    if (!(forward ? rewindHistory->ShiftForwardOneElement() : rewindHistory->ShiftBackOneElement()))
        return false;
    CameraParameters camera;
    rewindHistory->GetTransitionCamera(camera);
    // A stored camera may be tilted, so it is levelled first when the current mode asks for an
    // upright scene.
    if (ShouldKeepSceneUpright())
        AlignCameraToUpDirection(camera, cameraOperations->GetApplicationParameters().worldUpDirection);
    TransitionShotParameters p;
    p.camera = camera;
    p.ease = 1.0;
    p.duration = 0.5;
    // Unlike the other view commands, this one opens no history record and does not watch the
    // shot, so stepping through the history does not record itself as a new entry.
    cameraOperations->BeginShot(p);
    return true;
}

} // namespace Orbwell
