/*
 * Turns mouse, key and draw events into camera operations (look, slide, fly, height) and into
 * shots that run over several frames. A press starts an operation and usually a rewind record,
 * moves update it, and the release ends both; for shots, OnDraw watches for the end and closes the
 * record there. The operating and animating flags tell the handlers which of these phases a tool
 * is in. WalkRecorder follows the same pattern outside the tool classes: it also observes the
 * operations, collects a camera for each step and hands the result to a storyboard.
 */
#include "ViewNavigation/FirstPersonTools.h"

#include "ViewNavigation/Renderer.h"
#include "ViewNavigation/RewindHistory.h"
#include "ViewNavigation/Storyboard.h"
#include "ViewNavigation/TrackMenu.h"

#include <algorithm>
#include <cmath>

namespace Orbwell {

namespace {

// Needs a tool that has its camera operations, as it does not check for null. The handlers call it
// after testing the operations themselves, or while operating, which a press without operations
// does not start.
ApplicationParameters& FirstPersonParams(Tool& tool)
{
    return tool.GetOrbwell()->GetApplicationParameters();
}

Box2 FirstPersonViewportBox(int w, int h)
{
    return Box2(Vector2(w / 2.0, h / 2.0), Vector2(w / 2.0, h / 2.0));
}

// Null without operations, when no fly is active, or when the active one is of another class, so
// callers test the result instead of asking beforehand.
const FlyOperation* ActiveFly(const CameraOperations* ops)
{
    return ops ? dynamic_cast<const FlyOperation*>(ops->GetActiveOperation(OperationFly)) : nullptr;
}

const HeightOperation* ActiveHeight(const CameraOperations* ops)
{
    return ops ? dynamic_cast<const HeightOperation*>(ops->GetActiveOperation(OperationHeight)) : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Look

LookTool::LookTool()
{
    SetCursorID(CursorLook);
}

bool LookTool::OnMouseDown(int x, int y)
{
    const bool base = Tool::OnMouseDown(x, y);
    CameraOperations* ops = GetOrbwell();
    // A press the base class has already handled is passed on as it is; no operation starts and no
    // settings are touched.
    if (base || !ops || !GetRenderer())
        return base;
    SetOperating(true);
    ApplicationParameters& params = ops->GetApplicationParameters();
    // The two settings are shared with the rest of the application. They are saved before the
    // tool's own values replace them for the drag, and OnMouseUp puts them back.
    savedInvertVerticalAxis = params.lookInvertVerticalAxis;
    savedAlignUpDirection = params.alignOrbitUpDirection;
    params.lookInvertVerticalAxis = invertVerticalAxis;
    params.alignOrbitUpDirection = alignUpDirection;
    // Flips y to count from the other edge: in a viewport 600 high, y = 0 becomes 599 and y = 599
    // becomes 0. Updates must use the same flip, or the view would jump on the first move.
    ops->BeginOperation(OperationLook, x, params.viewportHeight - y - 1);
    ToolBeginRecord(*this);
    return true;
}

bool LookTool::OnMouseMove(int x, int y)
{
    const bool base = Tool::OnMouseMove(x, y);
    if (!IsOperating())
        return base;
    GetOrbwell()->UpdateOperationParams(x, FirstPersonParams(*this).viewportHeight - y - 1, OperationLook);
    return true;
}

void LookTool::OnDraw()
{
    Tool::OnDraw();
    if (IsOperating())
        ToolAddSubrecord(*this);
}

bool LookTool::OnMouseUp(int x, int y)
{
    const bool base = Tool::OnMouseUp(x, y);
    // Also keeps a stray release from writing saved settings that no press has filled in.
    if (!IsOperating())
        return base;
    SetOperating(false);
    // Ended before the settings go back, so that the whole operation runs under the tool's own
    // values.
    GetOrbwell()->EndOperation(OperationLook);
    ToolEndRecord(*this);
    ApplicationParameters& params = FirstPersonParams(*this);
    params.lookInvertVerticalAxis = savedInvertVerticalAxis;
    params.alignOrbitUpDirection = savedAlignUpDirection;
    return true;
}

LookMoveTool::LookMoveTool()
{
    SetCursorID(CursorLook);
}

bool LookMoveTool::OnMouseDown(int x, int y)
{
    const bool result = LookTool::OnMouseDown(x, y);
    // Keys held in an earlier drag must not carry over, as their release may have come while the
    // tool was idle and been ignored.
    rightHeld = leftHeld = forwardHeld = backHeld = false;
    if (IsOperating())
        GetOrbwell()->BeginOperation(OperationSlide, 0, 0);
    return result;
}

// The slide has to end first: LookTool::OnMouseUp clears the operating flag that this test relies
// on.
bool LookMoveTool::OnMouseUp(int x, int y)
{
    if (IsOperating())
        GetOrbwell()->EndOperation(OperationSlide);
    return LookTool::OnMouseUp(x, y);
}

// Notes an arrow key as held or released and reports whether it was one, so that other keys are
// left unhandled and cause no slide update.
bool LookMoveTool::SetSlideKey(KeyID key, bool down)
{
    switch (key) {
    case KeyUp: forwardHeld = down; return true;
    case KeyDown: backHeld = down; return true;
    case KeyRight: rightHeld = down; return true;
    case KeyLeft: leftHeld = down; return true;
    default: return false;
    }
}

bool LookMoveTool::OnKeyDown(KeyID key)
{
    Tool::OnKeyDown(key);
    if (!IsOperating() || !SetSlideKey(key, true))
        return false;
    UpdateSlide();
    return true;
}

bool LookMoveTool::OnKeyUp(KeyID key)
{
    Tool::OnKeyUp(key);
    if (!IsOperating() || !SetSlideKey(key, false))
        return false;
    UpdateSlide();
    return true;
}

// Sends the slide as a pair of signed speeds built from the held keys. Opposite keys cancel out,
// and with none held the pair is (0, 0), which is how a release stops the motion. With speedFactor
// 0.5, right and up together give (500, 500); the cast to int drops any fraction.
void LookMoveTool::UpdateSlide()
{
    if (!GetOrbwell())
        return;
    const double s = speedFactor * 1000.0;
    const int side = int(rightHeld) - int(leftHeld);
    const int ahead = int(forwardHeld) - int(backHeld);
    GetOrbwell()->UpdateOperationParams(int(s * side), int(s * ahead), OperationSlide);
}

// ---------------------------------------------------------------------------
// Walk

WalkTool::WalkTool()
{
    SetCursorID(CursorWalk);
}

// A viewport of 1000 x 500 gives (500, 100). OnDraw places the dead zone icon from the same
// fractions, so the two must change together.
void WalkTool::GetStartPosition(int& x, int& y)
{
    const ApplicationParameters& params = FirstPersonParams(*this);
    x = int(params.viewportWidth * 0.5);
    y = int(params.viewportHeight * 0.2);
}

bool WalkTool::OnMouseDown(int x, int y)
{
    const bool base = Tool::OnMouseDown(x, y);
    bool result = base;
    CameraOperations* ops = GetOrbwell();
    if (!base && ops && GetRenderer()) {
        SetOperating(true);
        // The tool counts as operating even when the switch to perspective is refused. The release
        // is then still handled and OnDraw shows the other icon, but no fly and no record exist.
        walking = ops->AutoSwitchToPerspectiveProjection();
        if (walking) {
            int sx = 0, sy = 0;
            GetStartPosition(sx, sy);
            // The pointer is moved to the point where the fly begins, so that the walk starts with
            // no offset between them.
            GetRenderer()->SetCursorPosition(sx, sy);
            ops->BeginOperation(OperationFly, sx, ops->GetApplicationParameters().viewportHeight - sy - 1);
            ToolBeginRecord(*this);
            // From an interval of 1 upwards the timer splits the walk into records; below that,
            // OnDraw adds a subrecord per frame and the timer is not used.
            if (rewindHistoryInterval >= 1.0) {
                rewindTimer.Reset();
                rewindTimer.Start();
            }
        }
        result = true;
    }
    if (!walking)
        SetViewportHUD(warningHUD);
    return result;
}

bool WalkTool::OnMouseMove(int x, int y)
{
    const bool base = Tool::OnMouseMove(x, y);
    if (!IsOperating())
        return base;
    if (walking)
        GetOrbwell()->UpdateOperationParams(x, FirstPersonParams(*this).viewportHeight - y - 1, OperationFly);
    return true;
}

// Shared by key down and key up. The fast walk key changes the active fly but still returns false,
// so it is reported as unhandled; the up and down keys go to the operations as a key and a state
// in place of coordinates.
bool WalkTool::FlyKey(KeyID key, bool down)
{
    CameraOperations* ops = GetOrbwell();
    if (!ops)
        return false;
    if (key == KeyFastWalk) {
        // The modifier flag is shared by every fly operation.
        if (const FlyOperation* fly = ActiveFly(ops))
            const_cast<FlyOperation*>(fly)->SetModifierKeyDown(down);
        return false;
    }
    if (key != KeyUp && key != KeyDown)
        return false;
    ops->UpdateOperationParams(key, down, OperationAll);
    return true;
}

bool WalkTool::OnKeyDown(KeyID key)
{
    Tool::OnKeyDown(key);
    return FlyKey(key, true);
}

bool WalkTool::OnKeyUp(KeyID key)
{
    Tool::OnKeyUp(key);
    return FlyKey(key, false);
}

bool WalkTool::OnMouseUp(int x, int y)
{
    const bool base = Tool::OnMouseUp(x, y);
    if (!IsOperating())
        return base;
    SetOperating(false);
    // A press that was refused perspective began neither a fly nor a record, so there is nothing
    // to end.
    if (walking) {
        walking = false;
        GetOrbwell()->EndOperation(OperationFly);
        ToolEndRecord(*this);
    }
    return true;
}

// The fly chooses the cursor during a walk; the plain walk cursor serves when idle, when
// perspective was refused or when no fly is active.
CursorID WalkTool::GetWalkCursorID()
{
    if (!IsOperating() || !walking)
        return CursorWalk;
    const FlyOperation* fly = ActiveFly(GetOrbwell());
    return fly ? fly->GetCursorID() : CursorWalk;
}

void WalkTool::OnDraw()
{
    CameraOperations* ops = GetOrbwell();
    if (IsOperating() && ops && GetRenderer()) {
        const ApplicationParameters& params = ops->GetApplicationParameters();
        const int W = params.viewportWidth, H = params.viewportHeight;
        if (GetRenderer()->BeginRender(FirstPersonViewportBox(W, H), ops->GetCameraParameters(),
                                       Renderer::Overlay2D)) {
            ResourceIcon2D icon(TextureID(walking ? 94 : 93));
            // The icon is as wide as the dead zone itself: a radius of 16 gives a side of 32.
            icon.SetSize(2.0 * params.flyDeadZoneRadius, 2.0 * params.flyDeadZoneRadius);
            icon.SetPosition(Vector2(W * 0.5, H * 0.2));
            // Full opacity while the pointer rests in the dead zone, faded to 0.4 once it has
            // left.
            if (const FlyOperation* fly = ActiveFly(ops))
                icon.SetOpacity(fly->IsInDeadZone() ? 1.0 : 0.4);
            GetRenderer()->RenderResourceIcon2D(&icon);
            GetRenderer()->EndRender();
        }
        SetCursorID(GetWalkCursorID());
        if (walking && GetRewindHistory()) {
            if (rewindHistoryInterval >= 1.0) {
                // The timer is stopped so that its total can be read, and started again below.
                // With an interval of 5, the frame that brings the total to 5 or more closes one
                // record and opens the next, then counts from zero.
                rewindTimer.End();
                if (rewindHistoryInterval <= rewindTimer.total) {
                    // A long walk is split into records of the interval.
                    ToolEndRecord(*this);
                    ToolBeginRecord(*this);
                    rewindTimer.Reset();
                }
                rewindTimer.Start();
            } else {
                ToolAddSubrecord(*this);
            }
        }
    }
    Tool::OnDraw();
}

// ---------------------------------------------------------------------------
// Centre

CenterTool::CenterTool(Helmdial* w, TrackMenu* menu, StringID label) : pivotLabel(label), wheel(w), trackMenu(menu)
{
    SetCursorID(CursorWidgetDefault);
}

// Keeps the result in `hit`, which the release uses to choose between a shot and restoring the
// pivot, and OnDraw to choose cursor and message.
void CenterTool::UpdatePivotPosition(int x, int y)
{
    CameraOperations* ops = GetOrbwell();
    if (!ops)
        return;
    const ApplicationParameters& params = ops->GetApplicationParameters();
    hit = PickPivotUnderPointer(ops, GetRenderer(), GetPivotBall(), x, y, params.viewportWidth,
                                params.viewportHeight, true);
}

bool PickPivotUnderPointer(CameraOperations* ops, Renderer* renderer, PivotBall* ball, int x, int y, int W, int H,
                           bool edgesInside)
{
    // Works on a copy of the camera that is written back at the end. On a miss the pivot in it is
    // unchanged, so the ball is placed at the old pivot but hidden. `ops` must not be null; the
    // renderer and the ball may be.
    CameraParameters camera;
    ops->ReadCamera(camera);
    // With W = 800, x = 800 still counts when edgesInside is set; otherwise 799 is the last
    // column.
    const bool inside = x >= 0 && y >= 0 && (edgesInside ? x <= W && y <= H : x < W && y < H);
    bool hit = false;
    Vector3 point;
    if (inside && renderer) {
        Vector3 origin, direction;
        GetScreenRay(x, y, W, H, camera, origin, direction);
        hit = renderer->QueryMouseRaySceneIntersection(x, y, origin, direction, point);
    }
    if (hit)
        camera.pivot = point;
    if (ball) {
        ball->SetPosition(camera.pivot);
        ball->SetVisible(hit);
        ball->UpdateSize(camera);
    }
    ops->ApplyCamera(camera);
    ops->Redraw();
    return hit;
}

bool CenterTool::OnMouseDown(int x, int y)
{
    Tool::OnMouseDown(x, y);
    CameraOperations* ops = GetOrbwell();
    if (!ops)
        return false;
    SetOperating(true);
    CameraParameters camera;
    ops->ReadCamera(camera);
    // Must be read before the first pick, which writes any point it hits into the camera.
    savedPivot = camera.pivot;
    if (GetPivotBall())
        GetPivotBall()->SetLabel(pivotLabel);
    UpdatePivotPosition(x, y);
    return true;
}

bool CenterTool::OnMouseMove(int x, int y)
{
    // The stored pointer stays at the press on purpose.
    if (IsOperating() && !IsAnimating())
        UpdatePivotPosition(x, y);
    return true;
}

bool CenterTool::OnMouseUp(int x, int y)
{
    Tool::OnMouseUp(x, y);
    CameraOperations* ops = GetOrbwell();
    if (!ops)
        return false;
    // Picks once more at the release point, so this last result decides what follows, not the one
    // from the latest move.
    UpdatePivotPosition(x, y);
    if (IsOperating()) {
        SetCursorID(CursorWidgetDefault);
        ToolHidePivot(*this);
        CameraParameters camera;
        if (hit) {
            // The record stays open after this call returns; OnDraw ends it when the shot has
            // finished.
            ToolBeginRecord(*this);
            ops->ReadCamera(camera);
            CenterShotParameters shot;
            // The pick has already stored the hit point as the camera's pivot, so the camera just
            // read supplies the centre.
            shot.center = camera.pivot;
            shot.easeEnd = 1.0;
            shot.duration = 0.5;
            ops->BeginShot(shot);
            if (PivotBall* ball = GetPivotBall()) {
                ball->SetLabel(pivotLabel);
                ball->SetVisible(true);
            }
            SetAnimating(true);
        } else {
            ops->ReadCamera(camera);
            // Earlier moves of the drag may have hit the model and changed the pivot; a release
            // off the model undoes that.
            camera.pivot = savedPivot;
            ops->ApplyCamera(camera);
            SetAnimating(false);
        }
        // Lets OnDraw bring the idle message back once the animation is over.
        hit = false;
        ops->Redraw();
    }
    SetOperating(false);
    return true;
}

void CenterTool::OnDraw()
{
    if (!GetOrbwell())
        return;
    if (persistentHUD && !hit && !IsAnimating())
        SetViewportHUD(persistentHUD);
    if (IsOperating()) {
        if (hit) {
            SetCursorID(CursorWidgetDefault);
            SetViewportHUD(nullptr);
        } else {
            SetCursorID(CursorNoTarget);
            SetViewportHUD(persistentHUD ? persistentHUD : offModelHUD);
        }
    }
    if (IsAnimating()) {
        // The shot gives no notice of its end; having no active shot while animating is the sign
        // that it is done.
        if (!GetOrbwell()->GetActiveShot()) {
            ToolHidePivot(*this);
            ToolEndRecord(*this);
            SetAnimating(false);
        }
        ToolAddSubrecord(*this);
    }
    Tool::OnDraw();
}

void CenterTool::Activate()
{
    if (!GetRenderer())
        return;
    // The texture is requested by id here and released under the same id in Deactivate, so the two
    // calls must stay paired.
    persistentHUD = GetRenderer()->GetStringTexture(StringID(31));
    SetViewHUDOffset(Vector2(0.0, persistentHUD ? persistentHUD->GetHeight() : 0.0));
    // The message shows while the tool is idle.
    SetDrawOnlyWhileOperating(false);
}

void CenterTool::Deactivate()
{
    if (GetRenderer())
        persistentHUD = GetRenderer()->ReleaseStringTexture(StringID(31));
}

// ---------------------------------------------------------------------------
// Look at

LookAtTool::LookAtTool()
{
    SetCursorID(CursorLookAt);
    SetWrapCursor(false);
}

// Starts when the renderer accepts the mouseover, yet returns the base result, so the press is not
// reported as handled. The obstruction setting is read once here; a change during the drag does
// not affect this look.
bool LookAtTool::OnMouseDown(int x, int y)
{
    const bool base = Tool::OnMouseDown(x, y);
    CameraOperations* ops = GetOrbwell();
    if (base || !ops)
        return base;
    if (GetRenderer() && GetRenderer()->BeginMouseoverComponent(faceHighlighting)) {
        obstructionDetection = ops->GetApplicationParameters().useLookAtObstructionDetection;
        SetOperating(true);
    }
    return base;
}

bool LookAtTool::OnMouseMove(int x, int y)
{
    const bool base = Tool::OnMouseMove(x, y);
    if (base || !IsOperating())
        return base;
    if (faceHighlighting && GetRenderer()) {
        Vector3 point, normal;
        // Point and normal are discarded: the call is made for its effect in the renderer, and
        // OnMouseUp asks again for the values it uses.
        GetRenderer()->GetMouseoverComponent(Vector2(x, y), point, normal);
    }
    GetOrbwell()->Redraw();
    return base;
}

bool LookAtTool::OnKeyDown(KeyID key)
{
    Tool::OnKeyDown(key);
    // Cancelling clears the operating flag, so the later release finds nothing to do and starts no
    // shot.
    if (key == KeyCancel && IsOperating()) {
        SetOperating(false);
        if (GetRenderer())
            GetRenderer()->EndMouseoverComponent();
        if (GetOrbwell())
            GetOrbwell()->Redraw();
    }
    return true;
}

bool LookAtTool::OnMouseUp(int x, int y)
{
    const bool base = Tool::OnMouseUp(x, y);
    if (base || !IsOperating())
        return base;
    CameraOperations* ops = GetOrbwell();
    Renderer* renderer = GetRenderer();
    CameraParameters camera;
    ops->ReadCamera(camera);
    // Cleared before the face is queried, so that each way out below leaves the tool idle.
    SetOperating(false);
    Vector3 point, normal;
    // On a miss the mouseover ends at once. On a hit it stays on through the shot, and OnDraw ends
    // it.
    if (!renderer || !renderer->GetMouseoverComponent(Vector2(x, y), point, normal)) {
        if (renderer)
            renderer->EndMouseoverComponent();
        return base;
    }
    // A positive product means the normal points away from the camera, so the face is seen from
    // behind. Reversing it makes the shot face the side the user is looking at.
    if (backfaceViewing && (point - camera.position).Dot(normal) > 0.0)
        normal = normal * -1.0;
    // A tool without a ball of its own still looks at the face.
    ToolShowPivotAt(*this, point);
    ops->ApplyCamera(camera);
    double distance = (point - camera.position).Length();
    if (obstructionDetection) {
        // Start just off the face, so the ray does not find the face itself.
        const double eps = 1e-6 * std::max(1.0, distance);
        // Normalize also makes `normal` itself unit length, and the ray and the shot below use it
        // in that form.
        const Vector3 start = point + normal.Normalize() * eps;
        Vector3 obstacle;
        // Something in front of the face shortens the distance to stay on the near side of it:
        // with a distance of 50 and an obstacle 10 away, the camera stops at 9.
        if (renderer->IntersectMouseRayWithScene(x, y, start, normal, obstacle) &&
            (obstacle - point).Length() < distance)
            distance = 0.9 * (obstacle - point).Length();
    }
    // Brings the bounding sphere up to date before its radius is read as the upper limit. A
    // distance of 9 with a radius of 6 becomes 6.
    ops->RecalculateGlobalBounds();
    const double radius = ops->GetApplicationParameters().globalBoundingSphereRadius;
    if (radius < distance)
        distance = radius;
    SetAnimating(true);
    LookAtShotParameters shot;
    shot.type = 0;
    shot.duration = 0.75;
    shot.point = point;
    shot.normal = normal;
    shot.distance = distance;
    ops->BeginShot(shot);
    ToolBeginRecord(*this);
    return base;
}

void LookAtTool::OnDraw()
{
    Tool::OnDraw();
    CameraOperations* ops = GetOrbwell();
    if (IsAnimating() && ops) {
        // Having no active shot means the look has arrived. Record, mouseover and pivot were all
        // left open by the release and are closed here.
        if (!ops->GetActiveShot()) {
            ToolEndRecord(*this);
            if (GetRenderer())
                GetRenderer()->EndMouseoverComponent();
            ToolHidePivot(*this);
            SetAnimating(false);
            ops->Redraw();
        } else {
            ToolAddSubrecord(*this);
        }
    }
    if (GetPivotBall())
        GetPivotBall()->Draw();
}

// ---------------------------------------------------------------------------
// Height slider

void DrawHeightSlider(Renderer* renderer, CameraOperations* ops, int anchorX, int anchorY, double heightStart)
{
    ResourceIcon2D track(TextureID(95));
    track.SetSize(128, 128);
    track.SetPosition(Vector2(anchorX, anchorY));
    renderer->RenderResourceIcon2D(&track);
    const HeightOperation* height = ActiveHeight(ops);
    // Fractions are measured from the middle of the track: 0.75 becomes 0.25 and moves the mark
    // 0.25 * 86 = 21.5 from the anchor. Without an active height operation both marks coincide.
    const double fraction = height ? height->GetHeightFraction() - 0.5 : heightStart;
    ResourceIcon2D startMark(TextureID(96));
    startMark.SetSize(32, 32);
    startMark.SetPosition(Vector2(anchorX, anchorY + heightStart * 86.0));
    renderer->RenderResourceIcon2D(&startMark);
    ResourceIcon2D currentMark(TextureID(97));
    currentMark.SetSize(32, 32);
    currentMark.SetPosition(Vector2(anchorX, anchorY + fraction * 86.0));
    renderer->RenderResourceIcon2D(&currentMark);
}

// ---------------------------------------------------------------------------
// Walk recorder

WalkRecorder::WalkRecorder() = default;
WalkRecorder::~WalkRecorder()
{
    // A recorder let go of mid-walk must not be told of later frames.
    if (cameraOperations)
        cameraOperations->RemoveOperationObserver(this);
}

// Deletes the recorder, or just marks it while it is inside a call to the storyboard, since
// deleting it there would pull the object from under its own method. The recorder must have been
// created with new.
void WalkRecorder::Dispose(WalkRecorder* recorder)
{
    if (!recorder)
        return;
    if (recorder->callDepth > 0)
        recorder->disposePending = true;
    else
        delete recorder;
}

// Ends one guarded call to the storyboard and carries out a postponed Dispose when the outermost
// one returns. False means the object is gone, so callers make this their last step and touch no
// member afterwards.
bool WalkRecorder::LeaveCall()
{
    if (--callDepth == 0 && disposePending) {
        delete this;
        return false;
    }
    return true;
}

void WalkRecorder::SetViewportSize(int width, int height)
{
    viewportWidth = width;
    viewportHeight = height;
}

void WalkRecorder::OnOperationBegun(OperationType, const CameraParameters&) {}

// Adds one entry to each list, so that timeSteps[i] is the time of the step that led to
// cameras[i]. The operation type is ignored, which puts fly and height steps into one sequence.
void WalkRecorder::OnOperationPerformed(OperationType, double elapsedSeconds, const CameraParameters& camera)
{
    timeSteps.push_back(elapsedSeconds);
    cameras.push_back(camera);
    // Cleared on the stored copy; the live camera keeps its flag. startCamera is treated the same
    // way.
    cameras.back().autoOrthographic = false;
}

void WalkRecorder::OnOperationEnded(OperationType)
{
    if (renderer)
        renderer->SetCursorID(CursorWidgetDefault);
}

void WalkRecorder::BeginRecord()
{
    if (rewindHistory && cameraOperations)
        rewindHistory->BeginElementRecord(cameraOperations->GetCameraParameters());
}

void WalkRecorder::EndRecord()
{
    if (rewindHistory && cameraOperations)
        rewindHistory->EndElementRecord(cameraOperations->GetCameraParameters());
}

bool WalkRecorder::OnLeftMouseDown(int x, int y)
{
    mouseX = x;
    mouseY = y;
    // A second press during a recording updates the pointer and nothing else, so the running walk
    // is not restarted.
    if (recording)
        return false;
    startX = x;
    startY = y;
    recording = true;
    if (cameraOperations && renderer) {
        // Replaces the pressed point by the fixed start of a walk: (500, 100) in a viewport of
        // 1000 x 500. OnShiftUp begins the fly from this point again.
        startX = mouseX = viewportWidth / 2;
        startY = mouseY = viewportHeight / 5;
        renderer->SetCursorPosition(startX, startY);
        cameraOperations->BeginOperation(OperationFly, startX, viewportHeight - startY - 1);
        cameraOperations->AddOperationObserver(this);
        startCamera = cameraOperations->GetCameraParameters();
        startCamera.autoOrthographic = false;
        BeginRecord();
    }
    return false;
}

bool WalkRecorder::OnMouseMove(int x, int y)
{
    mouseX = x;
    mouseY = y;
    if (recording && cameraOperations) {
        moved = true;
        // The mode selects the operation, as just one of fly and height is run at a time.
        cameraOperations->UpdateOperationParams(x, viewportHeight - y - 1,
                                                heightMode ? OperationHeight : OperationFly);
    }
    return false;
}

void WalkRecorder::OnShiftDown()
{
    if (!recording || heightMode || !cameraOperations)
        return;
    // Fly and height each get a record of their own: the running operation and its record are
    // closed before the next pair is opened.
    cameraOperations->EndOperation(OperationFly);
    EndRecord();
    cameraOperations->BeginOperation(OperationHeight, mouseX, viewportHeight - mouseY - 1);
    const HeightOperation* height = ActiveHeight(cameraOperations);
    // Kept in the slider's centred form, where 0 is the middle, so the start mark stays put while
    // the current mark moves.
    heightStart = height ? height->GetHeightFraction() - 0.5 : 0.0;
    heightX = mouseX;
    heightY = mouseY;
    heightMode = true;
    BeginRecord();
}

void WalkRecorder::OnShiftUp()
{
    if (!heightMode)
        return;
    if (cameraOperations) {
        cameraOperations->EndOperation(OperationHeight);
        EndRecord();
        // False when the button was released before the shift key; the height operation then ends
        // and no new fly begins.
        if (recording) {
            cameraOperations->BeginOperation(OperationFly, startX, viewportHeight - startY - 1);
            BeginRecord();
        }
    }
    heightMode = false;
}

void WalkRecorder::Stop()
{
    if (!recording)
        return;
    // Needs heightMode as it was during the walk, so the flag is cleared after this.
    if (cameraOperations)
        cameraOperations->EndOperation(heightMode ? OperationHeight : OperationFly);
    heightMode = false;
    EndRecord();
    recording = false;
    moved = false;
    if (cameraOperations)
        cameraOperations->RemoveOperationObserver(this);
    if (renderer)
        renderer->SetCursorID(CursorWidgetDefault);
    if (storyboard) {
        // The storyboard may dispose of this recorder during the call; the raised depth postpones
        // the deletion until LeaveCall.
        ++callDepth;
        storyboard->CancelRecordWalk();
        LeaveCall();
    }
}

bool WalkRecorder::OnLeftMouseUp(int x, int y)
{
    mouseX = x;
    mouseY = y;
    bool flyEnded = false;
    if (recording) {
        moved = false;
        if (cameraOperations) {
            // Asked before EndOperation, after which the fly would no longer be active. It is
            // false when the button is released in height mode, and the storyboard is then not
            // told of a walk.
            flyEnded = cameraOperations->IsOperationActive(OperationFly);
            cameraOperations->EndOperation(OperationFly);
            EndRecord();
        }
        recording = false;
    }
    if (cameraOperations)
        cameraOperations->RemoveOperationObserver(this);
    if (flyEnded && storyboard) {
        ++callDepth;
        storyboard->WalkRecorded(this);
        LeaveCall();
    }
    return false;
}

// Follows the fly's own choice of cursor from frame to frame and shows an arrow in height mode.
// When idle it changes nothing, so the cursor set at the end of the walk stays.
void WalkRecorder::UpdateCursor()
{
    if (!recording || !renderer)
        return;
    if (heightMode) {
        renderer->SetCursorID(CursorArrow);
    } else if (const FlyOperation* fly = ActiveFly(cameraOperations)) {
        renderer->SetCursorID(fly->GetCursorID());
    }
}

void WalkRecorder::Draw()
{
    if (!cameraOperations || !renderer)
        return;
    const int W = viewportWidth, H = viewportHeight;
    if (renderer->BeginRender(FirstPersonViewportBox(W, H), cameraOperations->GetCameraParameters(),
                              Renderer::Overlay2D)) {
        // Stays null in height mode, where the slider takes the place of a message.
        Icon2D* message = nullptr;
        if (recording && heightMode) {
            DrawHeightSlider(renderer, cameraOperations, WrapViewportCoordinate(heightX, W),
                             WrapViewportCoordinate(heightY, H), heightStart);
        } else if (recording) {
            const double side = 2.0 * cameraOperations->GetApplicationParameters().flyDeadZoneRadius;
            ResourceIcon2D icon(TextureID(94));
            icon.SetSize(side, side);
            icon.SetPosition(Vector2(W / 2.0, 0.2 * H));
            renderer->RenderResourceIcon2D(&icon);
            message = recordingMessage;
        } else {
            message = idleMessage;
        }
        if (message) {
            message->SetPosition(Vector2(W / 2.0, message->GetHeight()));
            // The renderer has a separate call for each kind of icon, so the kind is found at run
            // time; a message of neither kind is not drawn.
            if (DynamicIcon2D* dynamic = dynamic_cast<DynamicIcon2D*>(message))
                renderer->RenderDynamicIcon2D(dynamic);
            else if (ResourceIcon2D* resource = dynamic_cast<ResourceIcon2D*>(message))
                renderer->RenderResourceIcon2D(resource);
        }
        renderer->EndRender();
    }
    // Outside the block above, so the cursor is kept current even when BeginRender refuses the
    // overlay.
    UpdateCursor();
}

} // namespace Orbwell
