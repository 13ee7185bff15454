/*
 * Turns mouse, wheel and key events into camera operations and shots that orbit, pan and zoom. In
 * the drag tools a press begins an operation, moves feed it pointer positions and the release ends
 * it, putting back what the press had changed for the gesture. Frames drawn meanwhile add to the
 * record opened at the press. A click zoom and a rectangle zoom go on after the release as an
 * animated shot, whose end OnDraw notices. The wheel tool has no release to wait for, so its
 * OnDraw ends the zoom after a pause.
 */
#include "ViewNavigation/NavigationTools.h"

#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/Operations.h"
#include "ViewNavigation/Renderer.h"
#include "ViewNavigation/RewindHistory.h"
#include "ViewNavigation/Shots.h"

#include <algorithm>
#include <cmath>

namespace Orbwell {

namespace {

// Callers pass height - y - 1 to turn mouse rows upside down for the operations: with 600 rows,
// row 0 becomes 599. The tool must have its operations set.
int ViewportHeight(Tool& tool)
{
    return tool.GetOrbwell()->GetApplicationParameters().viewportHeight;
}

} // namespace

// ---------------------------------------------------------------------------
// Orbit

OrbitTool::OrbitTool()
{
    SetCursorID(CursorOrbit);
}

// Does nothing more if the base tool took the press or the operations or renderer are missing. The
// pivot is settled before it is shown and before the operation begins, so both work with the same
// point.
bool OrbitTool::OnMouseDown(int x, int y)
{
    const bool base = Tool::OnMouseDown(x, y);
    CameraOperations* ops = GetOrbwell();
    if (base || !ops || !GetRenderer())
        return base;
    SetOperating(true);
    ops->ConstrainPivotToViewport();
    ToolShowPivotAt(*this, ops->GetCameraParameters().pivot);
    ApplicationParameters& params = ops->GetApplicationParameters();
    // Both branches below overwrite these two flags; OnMouseUp puts them back.
    savedPreserveUp = params.preserveOrbitUpDirection;
    savedAlignUp = params.alignOrbitUpDirection;
    // The constrained orbit takes its axes from the world's front and up directions; otherwise
    // preserveSceneUp sets both flags alike.
    if (constrained) {
        params.doCustomOrbit = true;
        params.customOrbitFrontDirection = ops->GetWorldFrontDirection();
        params.customOrbitUpDirection = ops->GetWorldUpDirection();
        params.preserveOrbitUpDirection = true;
        params.alignOrbitUpDirection = false;
    } else {
        params.preserveOrbitUpDirection = preserveSceneUp;
        params.alignOrbitUpDirection = preserveSceneUp;
    }
    ops->BeginOperation(OperationOrbit, x, ViewportHeight(*this) - y - 1);
    ToolBeginRecord(*this);
    return true;
}

bool OrbitTool::OnMouseMove(int x, int y)
{
    Tool::OnMouseMove(x, y);
    if (IsOperating()) {
        // A constrained orbit turns about the up axis only: rows stay put.
        const int row = constrained ? GetMouseDownY() : y;
        GetOrbwell()->UpdateOperationParams(x, ViewportHeight(*this) - row - 1, OperationOrbit);
    }
    return true;
}

void OrbitTool::OnDraw()
{
    Tool::OnDraw();
    if (IsOperating())
        ToolAddSubrecord(*this);
}

bool OrbitTool::OnMouseUp(int x, int y)
{
    const bool base = Tool::OnMouseUp(x, y);
    // Without an orbit of its own the tool must not go on, or it would write back flags saved by
    // an earlier press.
    if (!IsOperating())
        return base;
    SetOperating(false);
    CameraOperations* ops = GetOrbwell();
    // Ended before the flags change back, so the operation keeps one set of rules to its end.
    ops->EndOperation(OperationOrbit);
    ToolHidePivot(*this);
    ToolEndRecord(*this);
    ApplicationParameters& params = ops->GetApplicationParameters();
    params.preserveOrbitUpDirection = savedPreserveUp;
    params.alignOrbitUpDirection = savedAlignUp;
    if (constrained)
        params.doCustomOrbit = false;
    return true;
}

// ---------------------------------------------------------------------------
// Pan

PanTool::PanTool()
{
    SetCursorID(CursorPan);
}

// The pan borrows the camera's pivot: it is saved here, moved to the picked point and restored by
// OnMouseUp.
bool PanTool::OnMouseDown(int x, int y)
{
    const bool base = Tool::OnMouseDown(x, y);
    CameraOperations* ops = GetOrbwell();
    if (base || !ops || !GetRenderer())
        return base;
    SetOperating(true);
    CameraParameters camera;
    ops->ReadCamera(camera);
    savedPivot = camera.pivot;
    // The picked surface point stays under the pointer.
    const ApplicationParameters& params = ops->GetApplicationParameters();
    Vector3 origin, direction, hit;
    GetScreenRay(x, y, params.viewportWidth, params.viewportHeight, camera, origin, direction);
    // With no surface under the pointer, the point one direction vector along the ray is used.
    if (!GetRenderer()->QueryMouseRaySceneIntersection(x, y, origin, direction, hit))
        hit = origin + direction;
    camera.pivot = hit;
    // Applied before BeginOperation, so that the pan starts from the camera with the picked pivot.
    ops->ApplyCamera(camera);
    ops->BeginOperation(OperationPan, x, params.viewportHeight - y - 1);
    ToolBeginRecord(*this);
    return true;
}

bool PanTool::OnMouseMove(int x, int y)
{
    Tool::OnMouseMove(x, y);
    if (IsOperating())
        GetOrbwell()->UpdateOperationParams(x, ViewportHeight(*this) - y - 1, OperationPan);
    return true;
}

void PanTool::OnDraw()
{
    Tool::OnDraw();
    if (IsOperating())
        ToolAddSubrecord(*this);
}

bool PanTool::OnMouseUp(int x, int y)
{
    const bool base = Tool::OnMouseUp(x, y);
    if (!IsOperating())
        return base;
    SetOperating(false);
    CameraOperations* ops = GetOrbwell();
    ops->EndOperation(OperationPan);
    CameraParameters camera;
    // Read afresh, so that only the pivot goes back and the panned position stays.
    ops->ReadCamera(camera);
    camera.pivot = savedPivot;
    ops->ApplyCamera(camera);
    ToolEndRecord(*this);
    return true;
}

// ---------------------------------------------------------------------------
// Zoom

ZoomTool::ZoomTool()
{
    SetCursorID(CursorZoom);
}

bool ZoomTool::OnMouseDown(int x, int y)
{
    if (Tool::OnMouseDown(x, y))
        return true;
    return BeginZoom(x, y);
}

bool ZoomTool::OnMouseMove(int x, int y)
{
    const bool base = Tool::OnMouseMove(x, y);
    // Until the base tool counts the movement as a drag nothing zooms, so a slightly shaky click
    // still reaches EndZoom as a click.
    if (base || !WasMouseDragged())
        return base;
    return UpdateZoom(x, y);
}

bool ZoomTool::OnMouseUp(int x, int y)
{
    if (Tool::OnMouseUp(x, y))
        return true;
    return EndZoom();
}

// Needs the operations and the renderer. If the ray hits nothing, the answer is the point one
// direction vector from its origin.
Vector3 ZoomTool::PickPoint(int x, int y, const CameraParameters& camera)
{
    const ApplicationParameters& params = GetOrbwell()->GetApplicationParameters();
    Vector3 origin, direction, hit;
    GetScreenRay(x, y, params.viewportWidth, params.viewportHeight, camera, origin, direction);
    if (!GetRenderer()->QueryMouseRaySceneIntersection(x, y, origin, direction, hit))
        hit = origin + direction;
    return hit;
}

void ZoomTool::BeginRecord()
{
    ToolBeginRecord(*this);
}

void ZoomTool::EndRecord()
{
    ToolEndRecord(*this);
}

void ZoomTool::AddSubrecord()
{
    ToolAddSubrecord(*this);
}

// Shared by a press and the first wheel step. It answers false while a zoom is running, which is
// how the wheel tool tells the first step from later ones. After a success, EndZoom must follow to
// restore the two saved zoom limits.
bool ZoomTool::BeginZoom(int x, int y)
{
    CameraOperations* ops = GetOrbwell();
    if (IsOperating() || !ops || !GetRenderer())
        return false;
    SetOperating(true);
    ApplicationParameters& params = ops->GetApplicationParameters();
    savedZoomBackDistance = params.zoomBackDistance;
    savedZoomMinLimitMotion = params.zoomMinLimitMotion;
    if (constrainZoom) {
        // How far back the camera may go before the scene's sphere fits.
        CameraParameters camera;
        ops->ReadCamera(camera);
        Vector3 f = camera.target - camera.position;
        f.Normalize();
        const Vector3 c = params.sceneBoundingCenter;
        // With radius 10 and 45 degrees on each side, perspective gives 40 / (1 + 1) = 20. The
        // larger of the two directions wins, so that the sphere fits both. An orthographic camera
        // gets 80.
        const double r4 = params.sceneBoundingSphereRadius * 4.0;
        double fit;
        if (camera.projection == Orthographic) {
            fit = 2.0 * r4;
        } else {
            const double rad = Math::DEG_TO_RAD;
            fit = std::max(r4 / (std::tan(camera.fovLeft * rad) + std::tan(camera.fovRight * rad)),
                           r4 / (std::tan(camera.fovTop * rad) + std::tan(camera.fovBottom * rad)));
        }
        // Takes off the distance the camera already has along its view direction: 15 from the
        // centre leaves 20 - 15 = 5, while 30 would give -10 and is held at 0.
        params.zoomBackDistance = std::max(fit - (c - camera.position).Dot(f), 0.0);
        params.zoomMinLimitMotion = false;
    }
    if (useCurrentPivotPoint) {
        ops->ConstrainPivotToViewport();
        if (GetPivotBall())
            GetPivotBall()->SetPosition(ops->GetCameraParameters().pivot);
    } else {
        CameraParameters camera;
        ops->ReadCamera(camera);
        camera.pivot = PickPoint(x, y, camera);
        ops->ApplyCamera(camera);
        if (GetPivotBall())
            GetPivotBall()->SetPosition(camera.pivot);
    }
    if (PivotBall* ball = GetPivotBall()) {
        ball->SetVisible(true);
        ball->UpdateSize(ops->GetCameraParameters());
    }
    ops->BeginOperation(OperationZoom, x, params.viewportHeight - y - 1);
    BeginRecord();
    return true;
}

bool ZoomTool::UpdateZoom(int x, int y)
{
    if (!IsOperating())
        return false;
    GetOrbwell()->UpdateOperationParams(x, ViewportHeight(*this) - y - 1, OperationZoom);
    return true;
}

// Ends the operation, then separates a drag from a click. A drag closes the pivot display and the
// record at once; a click starts a half-second shot and leaves both open until OnDraw finds the
// shot gone. Answers false if no zoom was running.
bool ZoomTool::EndZoom()
{
    if (!IsOperating())
        return false;
    SetOperating(false);
    CameraOperations* ops = GetOrbwell();
    ApplicationParameters& params = ops->GetApplicationParameters();
    params.zoomBackDistance = savedZoomBackDistance;
    params.zoomMinLimitMotion = savedZoomMinLimitMotion;
    ops->EndOperation(OperationZoom);
    if (WasMouseDragged() || !clickZoomEnabled) {
        ToolHidePivot(*this);
        EndRecord();
        return true;
    }
    ZoomShotParameters shot;
    // Shift switches the click to the other direction, with a fraction of a half in place of a
    // third.
    if (IsShiftKeyDown()) {
        shot.direction = 1;
        shot.fraction = 0.5;
    } else {
        shot.direction = 0;
        shot.fraction = 1.0 / 3.0;
    }
    shot.cameraPosition = 0;
    shot.duration = 0.5;
    ops->BeginShot(shot);
    SetAnimating(true);
    return true;
}

void ZoomTool::OnDraw()
{
    CameraOperations* ops = GetOrbwell();
    if (!IsOperating() && !IsAnimating()) {
        Tool::OnDraw();
        return;
    }
    // The shot reports nothing back to the tool; its absence from the operations is the sign that
    // the animation is over.
    if (IsAnimating() && !ops->GetActiveShot()) {
        SetAnimating(false);
        ToolHidePivot(*this);
        EndRecord();
        Tool::OnDraw();
        return;
    }
    if (IsOperating() && constrainZoom) {
        const ZoomOperation* zoom =
            dynamic_cast<const ZoomOperation*>(ops->GetActiveOperation(OperationZoom));
        DynamicIcon2D* hud = nullptr;
        if (zoom) {
            // An amount of -1 is the full way back and 1 the full way in. When the back distance
            // is 0 there is no way back, so an amount of 0 already brings up the zoom-out message.
            // Between the limits the null pointer clears the message.
            const double a = zoom->GetUnitAmount();
            const double b = ops->GetApplicationParameters().zoomBackDistance;
            if ((b > 0 && a == -1) || (b <= 0 && a == 0))
                hud = maxZoomOutHUD;
            else if (a == 1)
                hud = maxZoomInHUD;
        }
        SetViewportHUD(hud);
    }
    AddSubrecord();
    Tool::OnDraw();
}

// ---------------------------------------------------------------------------
// Rectangle zoom

RectZoomTool::RectZoomTool()
{
    SetCursorID(CursorZoom);
    // The rectangle is built from absolute pointer positions, which a wrapped pointer would upset.
    SetWrapCursor(false);
}

void RectZoomTool::UpdateCrosshair(int x, int y, int size)
{
    const float fx = float(x), fy = float(y), s = float(size);
    // Two vertices for the vertical stroke, then two for the horizontal one: (100, 50) with size
    // 10 gives (100, 60) to (100, 40) and (90, 50) to (110, 50). DrawRectangle relies on the
    // second stroke starting at entry 6.
    const float lines[12] = {fx, fy + s, 0, fx, fy - s, 0, fx - s, fy, 0, fx + s, fy, 0};
    std::copy(lines, lines + 12, crosshair);
}

// Changes the arguments in place. The limits are inclusive: 900 in a viewport 800 wide becomes
// 800.
void RectZoomTool::CheckCursorBounds(int& x, int& y)
{
    x = std::max(x, 0);
    y = std::max(y, 0);
    if (CameraOperations* ops = GetOrbwell()) {
        const ApplicationParameters& params = ops->GetApplicationParameters();
        x = std::min(x, params.viewportWidth);
        y = std::min(y, params.viewportHeight);
    }
}

void RectZoomTool::ConvertWhiteToBlack(const float* white, float* black)
{
    // One pixel further out: left vertices left, right ones right, top
    // (max y) ones up, bottom ones down.
    static const float kOut[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    // The top left vertex (10, 20) becomes (9, 21). The offsets match vertices by index, so they
    // depend on the vertex order UpdateRectangle writes.
    for (int v = 0; v < 4; ++v) {
        black[3 * v] = white[3 * v] + kOut[v][0];
        black[3 * v + 1] = white[3 * v + 1] + kOut[v][1];
        black[3 * v + 2] = white[3 * v + 2];
    }
}

void RectZoomTool::UpdateRectangle(int x, int y)
{
    CameraOperations* ops = GetOrbwell();
    if (!ops)
        return;
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    if (rectangleMode == CornerMode) {
        // Sorting the two corners gives the same rectangle whichever way the user drags.
        minX = float(std::min(x, pressX));
        maxX = float(std::max(x, pressX));
        minY = float(std::min(y, pressY));
        maxY = float(std::max(y, pressY));
    } else if (rectangleMode == CentreMode) {
        const ApplicationParameters& params = ops->GetApplicationParameters();
        const float w = float(params.viewportWidth), h = float(params.viewportHeight);
        float g = float(std::abs(x - pressX)), f = float(std::abs(y - pressY));
        // The rectangle takes the viewport's shape; the larger extent wins.
        const float a = h > 0 ? w / h : 1.0f;
        // A height of 0 is tested apart to avoid dividing by it. In an 800 by 400 viewport a is 2:
        // extents 60 and 20 give 3, so f becomes 30; extents 30 and 20 give 1.5, so g becomes 40.
        if (f == 0 ? g > 0 : a < g / f)
            f = g / a;
        else
            g = f * a;
        // Both extents are cut together, which keeps the viewport's shape and limits the rectangle
        // to its size.
        if (w < 2 * g || h < 2 * f) {
            g = w / 2;
            f = h / 2;
        }
        minX = float(pressX) - g;
        maxX = float(pressX) + g;
        minY = float(pressY) - f;
        maxY = float(pressY) + f;
    }
    // Vertices run top left, top right, bottom right, bottom left. OnMouseUp and OnDraw read the
    // edges from entries 0, 3, 1 and 7, so the order must stay.
    const float rect[12] = {minX, maxY, 0, maxX, maxY, 0, maxX, minY, 0, minX, minY, 0};
    std::copy(rect, rect + 12, whiteRect);
    ConvertWhiteToBlack(whiteRect, blackRect);
    ops->Redraw();
}

bool RectZoomTool::OnMouseDown(int x, int y)
{
    pressX = x;
    pressY = y;
    const bool base = Tool::OnMouseDown(x, y);
    if (IsOperating() || IsAnimating() || !GetOrbwell() || !GetRenderer())
        return base;
    SetOperating(true);
    // Starts as a single point, so a release without a move has no width or height and begins no
    // shot.
    for (int v = 0; v < 4; ++v) {
        whiteRect[3 * v] = blackRect[3 * v] = float(x);
        whiteRect[3 * v + 1] = blackRect[3 * v + 1] = float(y);
        whiteRect[3 * v + 2] = blackRect[3 * v + 2] = 0;
    }
    UpdateCrosshair(x, y, 10);
    BeginRecord();
    return true;
}

bool RectZoomTool::OnMouseMove(int x, int y)
{
    if (rectangleMode == CornerMode)
        CheckCursorBounds(x, y);
    const bool base = Tool::OnMouseMove(x, y);
    if (!IsOperating())
        return base;
    UpdateRectangle(x, y);
    return true;
}

bool RectZoomTool::OnKeyDown(KeyID key)
{
    Tool::OnKeyDown(key);
    // Ctrl may change in the middle of a drag, so the rectangle is rebuilt at once from the last
    // pointer position.
    if (key == KeyCtrl) {
        rectangleMode = CentreMode;
        if (IsOperating())
            UpdateRectangle(GetMouseX(), GetMouseY());
    } else if (key == KeyCancel) {
        // The release that follows finds the tool not operating and begins no shot.
        SetOperating(false); // the rectangle is abandoned
        if (GetOrbwell())
            GetOrbwell()->Redraw();
    }
    return true;
}

bool RectZoomTool::OnKeyUp(KeyID key)
{
    Tool::OnKeyUp(key);
    if (key == KeyCtrl) {
        rectangleMode = CornerMode;
        if (IsOperating())
            UpdateRectangle(GetMouseX(), GetMouseY());
    }
    return true;
}

// Picks the scene point at the rectangle's centre, makes it the pivot and measures it along the
// camera's right, up and forward axes. Those three offsets drive the shot.
bool RectZoomTool::OnMouseUp(int x, int y)
{
    if (rectangleMode == CornerMode)
        CheckCursorBounds(x, y);
    const bool base = Tool::OnMouseUp(x, y);
    const float minX = whiteRect[0], maxX = whiteRect[3], maxY = whiteRect[1], minY = whiteRect[7];
    const float w = maxX - minX, h = maxY - minY;
    bool result = base;
    CameraOperations* ops = GetOrbwell();
    // Width and height must both be positive, since k divides by one of them.
    if (!base && WasMouseDragged() && IsOperating() && ops && w > 0 && h > 0) {
        CameraParameters camera;
        ops->ReadCamera(camera);
        const int cx = int((minX + maxX) / 2), cy = int((minY + maxY) / 2);
        const Vector3 hit = PickPoint(cx, cy, camera);
        camera.pivot = hit;
        ops->ApplyCamera(camera);
        // The host's camera as it is now; no operation has read it.
        CameraParameters current;
        ops->ReadCamera(current);
        if (PivotBall* ball = GetPivotBall()) {
            ball->SetPosition(hit);
            ball->SetVisible(false);
            ball->UpdateSize(current);
        }
        const Vector3 d = hit - current.position;
        Vector3 forward = current.target - current.position;
        forward.Normalize();
        Vector3 up = current.upVector;
        up.Normalize();
        Vector3 right = forward.Cross(up);
        right.Normalize();
        const ApplicationParameters& params = ops->GetApplicationParameters();
        const double W = params.viewportWidth, H = params.viewportHeight;
        // The limiting side of the rectangle fills the viewport.
        const double k = H > 0 && double(w) / h > W / H ? W / w : H / h;
        ZoomRectShotParameters shot;
        shot.source = 0;
        shot.duration = 0.75;
        shot.rightOffset = d.Dot(right);
        shot.upOffset = d.Dot(up);
        shot.forwardOffset = d.Dot(forward) * (1.0 - 1.0 / k);
        ops->BeginShot(shot);
        SetAnimating(true);
        result = true;
    }
    SetOperating(false);
    return result;
}

// Tests only the renderer, because OnDraw calls this after finding the operations non-null.
// EndRender is reached only when BeginRender succeeded.
void RectZoomTool::DrawRectangle(bool withCrosshair)
{
    Renderer* renderer = GetRenderer();
    CameraOperations* ops = GetOrbwell();
    if (!renderer)
        return;
    const ApplicationParameters& params = ops->GetApplicationParameters();
    const Box2 viewport(Vector2(params.viewportWidth / 2.0, params.viewportHeight / 2.0),
                        Vector2(params.viewportWidth / 2.0, params.viewportHeight / 2.0));
    if (!renderer->BeginRender(viewport, ops->GetCameraParameters(), Renderer::Overlay2D))
        return;
    Renderer::MaterialParams white;
    white.texture = TextureNone;
    white.mode = 3;
    white.lineWidth = 1;
    Renderer::MaterialParams black = white;
    black.red = black.green = black.blue = 0;
    renderer->RenderGeometry(4, whiteRect, nullptr, &white);
    renderer->RenderGeometry(4, blackRect, nullptr, &black);
    if (withCrosshair) {
        renderer->RenderGeometry(2, crosshair, nullptr, &white);
        renderer->RenderGeometry(2, crosshair + 6, nullptr, &white);
    }
    renderer->EndRender();
}

void RectZoomTool::OnDraw()
{
    Tool::OnDraw();
    CameraOperations* ops = GetOrbwell();
    if (!ops)
        return;
    if (IsOperating()) {
        DrawRectangle(rectangleMode == CentreMode);
        return;
    }
    if (!IsAnimating())
        return;
    const Shot* shot = ops->GetActiveShot();
    if (!shot) {
        SetAnimating(false);
        EndRecord();
        return;
    }
    // The rectangle shrinks or grows about the pivot with the shot.
    const ZoomRectShot* zoomRect = dynamic_cast<const ZoomRectShot*>(shot);
    if (zoomRect && GetRenderer()) {
        const double s = zoomRect->GetZoomFactor();
        // The centre is taken before the loop overwrites the vertices. The result stays in
        // whiteRect, so each frame's factor works on the rectangle of the frame before: a corner
        // 50 left of the centre with factor 1.1 lands 55 left of the projected pivot.
        const float cx = (whiteRect[0] + whiteRect[3]) / 2, cy = (whiteRect[1] + whiteRect[7]) / 2;
        CameraParameters camera;
        ops->ReadCamera(camera);
        Vector2 p;
        if (GetRenderer()->ProjectToScreen(camera.pivot, p)) {
            for (int v = 0; v < 4; ++v) {
                whiteRect[3 * v] = float((whiteRect[3 * v] - cx) * s + p.x);
                whiteRect[3 * v + 1] = float((whiteRect[3 * v + 1] - cy) * s + p.y);
                whiteRect[3 * v + 2] = 0;
            }
            ConvertWhiteToBlack(whiteRect, blackRect);
            DrawRectangle(false);
        }
    }
    AddSubrecord();
}

// ---------------------------------------------------------------------------
// Mouse-wheel zoom

MouseWheelZoomTool::MouseWheelZoomTool()
{
    // With click zoom on, EndZoom would take a wheel zoom without a drag for a click and start a
    // shot.
    SetClickZoomEnabled(false);
}

bool MouseWheelZoomTool::OnMouseWheel(int x, int y, int delta)
{
    const bool base = Tool::OnMouseWheel(x, y, delta);
    if (base)
        return true;
    // Succeeds on the first step only; later steps keep the anchor and add to the total.
    if (BeginZoom(x, y)) {
        wheelX = x;
        wheelY = y;
        accumulatedDelta = 0;
    }
    if (!IsOperating())
        return base;
    idleTimer.Reset();
    idleTimer.Start();
    // Summed before the division, so small steps are not lost: two deltas of 20 give 0 and then 1
    // pixel.
    accumulatedDelta += delta;
    // Thirty units of wheel move the virtual drag point one pixel.
    UpdateZoom(wheelX, wheelY + accumulatedDelta / 30);
    return true;
}

// Goes to the plain Tool handler, past ZoomTool's, so that pointer moves do not feed the zoom. For
// the same reason the next two handlers neither begin nor end one; all three answer true while a
// zoom runs.
bool MouseWheelZoomTool::OnMouseMove(int x, int y)
{
    Tool::OnMouseMove(x, y);
    return IsAnimating() || IsOperating();
}

bool MouseWheelZoomTool::OnMouseDown(int x, int y)
{
    Tool::OnMouseDown(x, y);
    return IsAnimating() || IsOperating();
}

bool MouseWheelZoomTool::OnMouseUp(int x, int y)
{
    Tool::OnMouseUp(x, y);
    return IsAnimating() || IsOperating();
}

void MouseWheelZoomTool::OnDraw()
{
    if (IsOperating()) {
        // The laps since the last wheel step add up to the idle time.
        idleTimer.End();
        // Laps of 0.2 seconds reach 0.6 on the third frame and end the zoom there. The pause is
        // checked only here, so the zoom lasts until a frame is drawn after it.
        if (idleTimer.total < 0.5) {
            idleTimer.Start();
            AddSubrecord();
        } else {
            EndZoom();
        }
    }
    Tool::OnDraw();
}

// Clears the idle total together with the zoom it measured, whoever ended it.
bool MouseWheelZoomTool::EndZoom()
{
    const bool ended = ZoomTool::EndZoom();
    if (ended)
        idleTimer.Reset();
    return ended;
}

} // namespace Orbwell
