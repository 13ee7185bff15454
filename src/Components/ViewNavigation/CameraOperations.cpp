/*
 * Runs up to eleven kinds of interactive operation and at most one shot on a camera that belongs
 * to the host. PerformOperations() is the frame step: it reads the host's camera, lets the running
 * operations and then the shot change a working copy, settles the projection, and writes the copy
 * back if it differs. Input reaches the operations between frames through the
 * UpdateOperationParams() overloads. Operations and shots are owned here and deleted when they
 * end, while observers are only pointed to. Callbacks may start new work, so slots are emptied
 * before anyone is told.
 */
#include "ViewNavigation/CameraOperations.h"

#include <algorithm>

namespace Orbwell {

namespace {
// The cast folds both bounds into one test: 10 passes, 11 fails, and a negative value wraps to a
// huge unsigned number and fails too.
bool IsOperationIndex(OperationType type)
{
    return unsigned(type) <= 10u;
}
} // namespace

OperationObserver::~OperationObserver() = default;

CameraOperations::CameraOperations() = default;

// Deletes directly instead of calling EndOperation() and EndShot(). Those call Redraw(), which is
// pure virtual here, and the derived host that implements it is already destroyed at this point.
// As a result observers get no end notice on destruction.
CameraOperations::~CameraOperations()
{
    for (Operation*& op : activeOperations) {
        delete op;
        op = nullptr;
    }
    delete activeShot;
    activeShot = nullptr;
}

// Empty by default, so a derived host overrides these hooks only if it needs them.
void CameraOperations::OnBeginShot(Shot*) {}
void CameraOperations::OnEndShot(Shot*) {}

// ---------------------------------------------------------------------------
// Operations

bool CameraOperations::BeginOperation(OperationType type, int x, int y)
{
    if (!IsOperationIndex(type))
        return false;
    // Created before the running operation is ended, so if creation fails the old one carries on
    // undisturbed.
    Operation* op = Operation::CreateOperation(type);
    if (!op)
        return false;
    // A running operation of the kind ends (and is told so) before its
    // successor begins.
    if (activeOperations[type])
        EndOperation(type);
    activeOperations[type] = op;
    // Selection bounds and camera are refreshed before InitOperation(), so the operation starts
    // from the present state and not from what the last frame left.
    RecalculateSelectionBounds();
    ReadCamera(cameraParameters);
    op->InitOperation(x, y, this);
    // The loop walks a copy, so an observer may add or remove observers from inside the callback
    // without invalidating the iteration. One removed midway is still called in this round and
    // must stay alive until it ends.
    const std::vector<OperationObserver*> observers = operationObservers;
    for (OperationObserver* o : observers)
        o->OnOperationBegun(type, cameraParameters);
    Redraw();
    return true;
}

bool CameraOperations::EndOperation(OperationType type)
{
    if (type == OperationAll) {
        // Goes through EndOperation() for each index, so each running operation gives its own end
        // notice, in index order.
        for (int t = 0; t <= 10; ++t)
            EndOperation(OperationType(t));
        return true;
    }
    if (!IsOperationIndex(type))
        return false;
    Operation* op = activeOperations[type];
    if (!op)
        return true;
    // The slot is emptied before observers are told, so during the callback the kind already
    // counts as inactive and an observer may begin it again.
    activeOperations[type] = nullptr;
    delete op;
    const std::vector<OperationObserver*> observers = operationObservers;
    for (OperationObserver* o : observers)
        o->OnOperationEnded(type);
    Redraw();
    return true;
}

// Hands the input to the running operation of the kind. Input for an idle kind is dropped and
// still returns true; false means the type is not a valid index.
bool CameraOperations::UpdateOperationParams(Vector3 translation, Vector3 rotation, OperationType type)
{
    if (type == OperationAll) {
        for (Operation* op : activeOperations)
            if (op)
                op->Update3DControllerInput(translation, rotation);
        return true;
    }
    if (!IsOperationIndex(type))
        return false;
    if (Operation* op = activeOperations[type])
        op->Update3DControllerInput(translation, rotation);
    return true;
}

bool CameraOperations::UpdateOperationParams(KeyID key, bool down, OperationType type)
{
    if (type == OperationAll) {
        for (Operation* op : activeOperations)
            if (op)
                op->UpdateKey(key, down);
        return true;
    }
    if (!IsOperationIndex(type))
        return false;
    if (Operation* op = activeOperations[type])
        op->UpdateKey(key, down);
    return true;
}

bool CameraOperations::UpdateOperationParams(int x, int y, OperationType type)
{
    if (type == OperationAll) {
        for (Operation* op : activeOperations)
            if (op)
                op->UpdateCursor(x, y);
        return true;
    }
    if (!IsOperationIndex(type))
        return false;
    if (Operation* op = activeOperations[type])
        op->UpdateCursor(x, y);
    return true;
}

bool CameraOperations::IsOperationActive(OperationType type) const
{
    if (type == OperationAll)
        return std::any_of(std::begin(activeOperations), std::end(activeOperations),
                           [](const Operation* op) { return op != nullptr; });
    return IsOperationIndex(type) && activeOperations[type] != nullptr;
}

// Null stands for an idle kind as well as for an invalid index. The pointer is valid only until
// that operation ends.
const Operation* CameraOperations::GetActiveOperation(OperationType type) const
{
    return IsOperationIndex(type) ? activeOperations[type] : nullptr;
}

// Advances everything by one frame and returns true as long as another frame is needed.
bool CameraOperations::PerformOperations()
{
    ReadCamera(cameraParameters);
    // Kept so that the end of the frame can tell whether anything really changed.
    const CameraParameters before = cameraParameters;
    // Closes the interval opened by the previous call and opens the next, so frameTime spans from
    // one frame to the following one.
    frameTimer.End();
    frameTime = frameTimer.lastInterval;
    frameTimer.Start();

    bool moving = false;
    bool orbiting = false;
    for (int t = 0; t <= 10; ++t) {
        Operation* op = activeOperations[t];
        if (!op)
            continue;
        if (t == OperationOrbit || t == OperationLook)
            orbiting = true;
        // The operations share one working camera, so each one starts from the result of those
        // with a lower index.
        op->PerformOperation(frameTime, cameraParameters);
        // Copied afresh for each operation, so an observer added or removed in a callback counts
        // from the next operation on.
        const std::vector<OperationObserver*> observers = operationObservers;
        for (OperationObserver* o : observers)
            o->OnOperationPerformed(OperationType(t), frameTime, cameraParameters);
        moving = true;
    }
    // Fetched after the operations have run, so a shot begun by one of the observers above is
    // picked up in this same frame.
    Shot* shot = activeShot;
    bool shotRuns = false;
    if (shot) {
        shotRuns = shot->AdvanceShot(frameTime, cameraParameters);
        if (shotRuns)
            moving = true;
    }
    for (Operation* op : activeOperations)
        if (op)
            op->UpdatePreviousCursor();
    // A dynamic_cast of a null pointer gives null, so no separate check for a missing shot is
    // needed.
    if (dynamic_cast<CraneShot*>(shot) || dynamic_cast<LookShot*>(shot) || dynamic_cast<OrbitShot*>(shot))
        orbiting = true;

    const ApplicationParameters& s = applicationParameters;
    if (cameraParameters.autoOrthographic) {
        // While the view turns it stays perspective, whatever it passes.
        double tolerance = orbiting ? -Math::EPSILON_VALUE : Math::EPSILON_VALUE;
        // An align shot with transitions enabled gets the wider band of 0.01, which lets the view
        // turn orthographic shortly before it reaches the exact axis.
        if (s.useProjectionTransitions && dynamic_cast<ViewAlignShot*>(shot))
            tolerance = orthoRangeTolerance;
        cameraParameters.projection =
            IsInOrthoRange(cameraParameters.position - cameraParameters.target, tolerance) ? Orthographic
                                                                                           : Perspective;
    }

    bool blending = false;
    // A projection transition shot is left out so that the blend is not also stepped here while it
    // runs.
    if (s.useProjectionTransitions && !dynamic_cast<ProjectionTransitionShot*>(shot)) {
        double& blend = cameraParameters.projectionBlend;
        if (cameraParameters.projection == Orthographic && blend < 1.0) {
            // The blend runs from 0 (perspective) to 1 (orthographic) at 7 per second, about 0.14
            // s in all. With frames of 0.02 s it goes 0, 0.14, 0.28 and so on to 0.98, and the
            // eighth step is capped at 1.0.
            blend = std::min(blend + 7.0 * frameTime, 1.0);
            // With no measurable time elapsed the step would be close to zero and the blend could
            // go on asking for frames, so when nothing moves it jumps to its end.
            if (!moving && frameTime < Math::EPSILON_VALUE)
                blend = 1.0;
            blending = true;
        } else if (cameraParameters.projection == Perspective && blend > 0.0) {
            blend = std::max(blend - 7.0 * frameTime, 0.0);
            if (!moving && frameTime < Math::EPSILON_VALUE)
                blend = 0.0;
            blending = true;
        }
    }

    if (!CheckCamerasEqual(cameraParameters, before))
        ApplyCamera(cameraParameters);
    // Ended only after its last camera has been applied, so the observer hears of the end when the
    // host already shows the final view. EndShot() asks for the repaint itself, so returning false
    // below loses nothing.
    if (shot && !shotRuns)
        EndShot();
    if (moving || blending) {
        Redraw();
        return true;
    }
    // The view is at rest, so the interval measurement is dropped until frames are run again.
    frameTimer.Reset();
    return false;
}

// ---------------------------------------------------------------------------
// Shots

bool CameraOperations::BeginShot(Shot* shot)
{
    if (!shot)
        return false;
    // The previous shot ends first, with its observer told, and the camera is read afterwards so
    // the new shot starts from wherever that left the host.
    EndShot();
    ReadCamera(cameraParameters);
    shot->InitShot(this);
    activeShot = shot;
    // An observer belongs to one shot, so SetActiveShotObserver() has to be called after
    // BeginShot(), not before.
    activeShotObserver = nullptr;
    OnBeginShot(shot);
    Redraw();
    return true;
}

// This and the following overloads just allocate the matching shot; the Shot* overload takes
// ownership of it.
bool CameraOperations::BeginShot(const LookAtShotParameters& p) { return BeginShot(new LookAtShot(p)); }
bool CameraOperations::BeginShot(const ZoomRectShotParameters& p) { return BeginShot(new ZoomRectShot(p)); }
bool CameraOperations::BeginShot(const ProjectionTransitionShotParameters& p)
{
    return BeginShot(new ProjectionTransitionShot(p));
}
bool CameraOperations::BeginShot(const PanZoomShotParameters& p) { return BeginShot(new PanZoomShot(p)); }
bool CameraOperations::BeginShot(const CenterShotParameters& p) { return BeginShot(new CenterShot(p)); }
bool CameraOperations::BeginShot(const KeyframeShotParameters& p) { return BeginShot(new KeyframeShot(p)); }
bool CameraOperations::BeginShot(const TransitionShotParameters& p) { return BeginShot(new TransitionShot(p)); }
bool CameraOperations::BeginShot(const ClosestViewAlignShotParameters& p)
{
    return BeginShot(new ClosestViewAlignShot(p));
}
bool CameraOperations::BeginShot(const ViewAlignShotParameters& p) { return BeginShot(new ViewAlignShot(p)); }
bool CameraOperations::BeginShot(const LookShotParameters& p) { return BeginShot(new LookShot(p)); }
bool CameraOperations::BeginShot(const SpinShotParameters& p) { return BeginShot(new SpinShot(p)); }
bool CameraOperations::BeginShot(const CraneShotParameters& p) { return BeginShot(new CraneShot(p)); }
bool CameraOperations::BeginShot(const OrbitShotParameters& p) { return BeginShot(new OrbitShot(p)); }
bool CameraOperations::BeginShot(const ZoomShotParameters& p) { return BeginShot(new ZoomShot(p)); }
bool CameraOperations::BeginShot(const TrackShotParameters& p) { return BeginShot(new TrackShot(p)); }

bool CameraOperations::EndShot()
{
    Shot* shot = activeShot;
    if (!shot)
        return true;
    // Detached first: the observer may begin the next shot.
    activeShot = nullptr;
    // Saved and cleared before the call, because the callback may begin another shot and register
    // an observer for it, which clearing afterwards would wipe out.
    ShotObserver* observer = activeShotObserver;
    activeShotObserver = nullptr;
    if (observer)
        observer->OnShotEnded(shot, cameraParameters);
    OnEndShot(shot);
    // Deletes the local pointer, since activeShot may already hold a successor.
    delete shot;
    Redraw();
    return true;
}

// Moves the shot by a given time instead of the measured frame time. True means that a shot was
// active, not that the camera moved.
bool CameraOperations::AdvanceActiveShot(double seconds)
{
    if (!activeShot)
        return false;
    ReadCamera(cameraParameters);
    const CameraParameters before = cameraParameters;
    if (activeShot->AdvanceShot(seconds, cameraParameters) && !CheckCamerasEqual(cameraParameters, before)) {
        ApplyCamera(cameraParameters);
        Redraw();
    }
    return true;
}

bool CameraOperations::IsShotActive() const
{
    return activeShot != nullptr;
}

const Shot* CameraOperations::GetActiveShot() const
{
    return activeShot;
}

bool CameraOperations::SetActiveShotObserver(ShotObserver* observer)
{
    // Null is refused, so a registered observer can be replaced this way but not cleared.
    if (!activeShot || !observer)
        return false;
    activeShotObserver = observer;
    return true;
}

// ---------------------------------------------------------------------------
// Accessors and observers

ApplicationParameters& CameraOperations::GetApplicationParameters()
{
    return applicationParameters;
}

const ApplicationParameters& CameraOperations::GetApplicationParameters() const
{
    return applicationParameters;
}

const CameraParameters& CameraOperations::GetCameraParameters() const
{
    // This is the working copy from the latest read or frame; the host is not asked again, so a
    // move it made since then is not included.
    return cameraParameters;
}

const CameraParameters& CameraOperations::GetHomeCamera() const
{
    return applicationParameters.homeCamera;
}

bool CameraOperations::CheckCamerasEqual(const CameraParameters& a, const CameraParameters& b) const
{
    return CameraCheckEqual(&a, &b);
}

void CameraOperations::AddOperationObserver(OperationObserver* observer)
{
    if (observer)
        operationObservers.push_back(observer);
}

void CameraOperations::RemoveOperationObserver(OperationObserver* observer)
{
    if (!observer)
        return;
    // Removes every entry for the observer. Adding does not check for duplicates, so one added
    // twice is told twice until it is removed here.
    operationObservers.erase(std::remove(operationObservers.begin(), operationObservers.end(), observer),
                             operationObservers.end());
}

} // namespace Orbwell
