#include "ViewNavigation/Tool.h"

#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/RewindHistory.h"

#include <cmath>
#include <cstdlib>

namespace Orbwell {

namespace {
// The visible width and height of a camera's view at a depth.
void ViewExtent(const CameraParameters& camera, double depth, double& width, double& height)
{
    if (camera.projection == Orthographic) {
        width = camera.orthoWidth;
        height = camera.orthoHeight;
        return;
    }
    const double rad = Math::DEG_TO_RAD;
    width = (std::tan(camera.fovLeft * rad) + std::tan(camera.fovRight * rad)) * depth;
    height = (std::tan(camera.fovTop * rad) + std::tan(camera.fovBottom * rad)) * depth;
}

// x wrapped into [0, size).
int WrapIntoRange(int x, int size)
{
    const int r = x % size;
    return r < 0 ? r + size : r;
}
} // namespace

Tool::~Tool() = default;

bool Tool::OnMouseDown(int x, int y)
{
    mouseX = mouseDownX = x;
    mouseY = mouseDownY = y;
    mouseDown = true;
    mouseDragged = false;
    return animating;
}

bool Tool::OnMouseMove(int x, int y)
{
    mouseX = x;
    mouseY = y;
    if (mouseDown && !mouseDragged)
        mouseDragged = std::abs(x - mouseDownX) > mouseDragDeadZone || std::abs(y - mouseDownY) > mouseDragDeadZone;
    return animating;
}

bool Tool::OnMouseUp(int x, int y)
{
    mouseX = x;
    mouseY = y;
    mouseDown = false;
    return animating;
}

bool Tool::OnMouseWheel(int x, int y, int)
{
    mouseX = x;
    mouseY = y;
    return animating;
}

bool Tool::OnKeyDown(KeyID key)
{
    if (key == KeyShift)
        shiftKeyDown = true;
    else if (key == KeyCtrl)
        ctrlKeyDown = true;
    return false;
}

bool Tool::OnKeyUp(KeyID key)
{
    if (key == KeyShift)
        shiftKeyDown = false;
    else if (key == KeyCtrl)
        ctrlKeyDown = false;
    return false;
}

void Tool::OnDraw()
{
    if (!operating && drawOnlyWhileOperating)
        return;
    if ((mouseHUD || viewportHUD) && cameraOperations && renderer) {
        const ApplicationParameters& s = cameraOperations->GetApplicationParameters();
        if (s.viewportWidth > 0)
            lastViewportWidth = s.viewportWidth;
        if (s.viewportHeight > 0)
            lastViewportHeight = s.viewportHeight;
        const int W = lastViewportWidth, H = lastViewportHeight;
        if (mouseHUD)
            mouseHUD->SetPosition(Vector2(WrapIntoRange(mouseX, W), WrapIntoRange(mouseY, H) - 64));
        if (viewportHUD)
            viewportHUD->SetPosition(Vector2(W / 2.0, viewportHUD->GetHeight()) + viewHUDOffset);
        const Box2 box(Vector2(W / 2.0, H / 2.0), Vector2(W / 2.0, H / 2.0));
        if (renderer->BeginRender(box, cameraOperations->GetCameraParameters(), Renderer::Overlay2D)) {
            if (mouseHUD)
                renderer->RenderDynamicIcon2D(mouseHUD);
            if (viewportHUD)
                renderer->RenderDynamicIcon2D(viewportHUD);
            renderer->EndRender();
        }
    }
    if (cursorID != CursorNone && renderer)
        renderer->SetCursorID(cursorID);
}

// ---------------------------------------------------------------------------

void ToolBeginRecord(Tool& tool)
{
    if (tool.GetRewindHistory() && tool.GetOrbwell())
        tool.GetRewindHistory()->BeginElementRecord(tool.GetOrbwell()->GetCameraParameters());
}

void ToolEndRecord(Tool& tool)
{
    if (tool.GetRewindHistory() && tool.GetOrbwell())
        tool.GetRewindHistory()->EndElementRecord(tool.GetOrbwell()->GetCameraParameters());
}

void ToolAddSubrecord(Tool& tool)
{
    if (tool.GetRewindHistory() && tool.GetOrbwell())
        tool.GetRewindHistory()->AddElementSubrecord(tool.GetOrbwell()->GetCameraParameters());
}

void ToolShowPivotAt(Tool& tool, const Vector3& point)
{
    PivotBall* ball = tool.GetPivotBall();
    if (!ball || !tool.GetOrbwell())
        return;
    ball->SetPosition(point);
    ball->SetVisible(true);
    ball->UpdateSize(tool.GetOrbwell()->GetCameraParameters());
}

void ToolHidePivot(Tool& tool)
{
    if (tool.GetPivotBall())
        tool.GetPivotBall()->SetVisible(false);
}

void PivotBallHideTimer::OnTimer()
{
    pivotBall->SetVisible(false);
    if (CameraOperations* ops = pivotBall->GetOrbwell())
        ops->Redraw();
}

PivotBall::PivotBall()
{
    ball.SetVisible(false);
    halo.SetVisible(false);
    Renderer::MaterialParams& b = ball.GetMaterial();
    b.red = 0.0f;
    b.green = 1.0f;
    b.blue = 0.0f;
    b.alpha = 1.0f;
    Renderer::MaterialParams& h = halo.GetMaterial();
    h.red = 0.0f;
    h.green = 0.25f;
    h.blue = 0.0f;
    h.alpha = 0.5f;
}

PivotBall::~PivotBall()
{
    hideTimer.Stop();
}

bool PivotBall::Create()
{
    if (!renderer)
        return false;
    if (!labelIcon)
        labelIcon = renderer->GetStringTexture(label);
    return true;
}

bool PivotBall::Destroy()
{
    hideTimer.Stop();
    if (!renderer)
        return false;
    if (labelIcon) {
        labelIcon = renderer->ReleaseStringTexture(label);
        renderer->ApplyTextureUsage();
    }
    return true;
}

void PivotBall::SetLabel(StringID id)
{
    if (id == label)
        return;
    if (labelIcon && renderer)
        labelIcon = renderer->ReleaseStringTexture(label);
    label = id;
    if (renderer)
        labelIcon = renderer->GetStringTexture(id);
}

void PivotBall::SetVisible(bool visible)
{
    hideTimer.Stop();
    ball.SetVisible(visible);
}

bool PivotBall::Hide(double delay)
{
    if (!ball.IsVisible())
        return false;
    if (delay > 0.0) {
        hideTimer.Stop();
        hideTimer.Start(delay, false);
    } else {
        SetVisible(false);
    }
    return true;
}

void PivotBall::UpdateSize(const CameraParameters& camera)
{
    const Vector3 p = ball.GetPosition() - camera.position;
    Vector3 f = camera.target - camera.position;
    f.Normalize();
    double width, height;
    ViewExtent(camera, p.Dot(f), width, height);
    ball.SetSize(0.025 * std::fmax(width, height));
}

void PivotBall::UpdateOpacity(const CameraParameters& camera)
{
    const Vector3 p = ball.GetPosition() - camera.position;
    Vector3 f = camera.target - camera.position;
    f.Normalize();
    double width, height;
    ViewExtent(camera, p.Dot(f), width, height);
    const double size = ball.GetSize();
    float& alpha = ball.GetMaterial().alpha;
    if (size <= Math::EPSILON_VALUE) {
        alpha = 0.0f;
        return;
    }
    const double r = 0.025 * std::fmax(width, height) / size;
    if (r <= 0.0)
        alpha = 0.0f;
    else if (r >= 0.25)
        alpha = 1.0f;
    else
        alpha = float((std::sin((r / 0.25 - 0.5) * Math::PI) + 1.0) / 2.0);
}

void PivotBall::UpdateLabelPosition(const CameraParameters& camera, int W, int H)
{
    if (!labelIcon)
        return;
    Vector3 v = camera.target - camera.position;
    Vector3 l = camera.upVector.Cross(v);
    Vector3 u = v.Cross(l);
    v.Normalize();
    l.Normalize();
    u.Normalize();
    const Vector3 p = ball.GetPosition() - camera.position;
    const double px = p.Dot(l), py = p.Dot(u), pz = p.Dot(v);
    if (pz <= 0.0) {
        labelIcon->SetPosition(Vector2(-labelIcon->GetWidth(), -labelIcon->GetHeight()));
        return;
    }
    const double rad = Math::DEG_TO_RAD;
    const double a = std::tan(camera.fovLeft * rad) * pz, b = std::tan(camera.fovRight * rad) * pz;
    const double c = std::tan(camera.fovTop * rad) * pz, e = std::tan(camera.fovBottom * rad) * pz;
    double hw, hh;
    if (camera.projection == Orthographic) {
        hw = camera.orthoWidth / 2.0;
        hh = camera.orthoHeight / 2.0;
    } else {
        hw = std::fmax(a, b);
        hh = std::fmax(c, e);
    }
    AdjustForAspectRatio(camera, W, H, hw, hh);
    // A view without extent has no screen point for the label.
    if (!(hw > 0.0) || !(hh > 0.0) || !(a + b > 0.0) || !(c + e > 0.0))
        return;
    const double X = W * a / (a + b) * (1.0 - px / hw);
    const double Y = H * e / (c + e) * (1.0 + py / hh);
    labelIcon->SetPosition(Vector2(X, Y + ball.GetSize() * 0.25 * H / hh + labelIcon->GetHeight() * 0.25));
}

void PivotBall::Draw()
{
    if (!ball.IsVisible() || !cameraOperations || !renderer)
        return;
    const CameraParameters camera = cameraOperations->GetCameraParameters();
    ball.SetPosition(camera.pivot);
    halo.SetPosition(camera.pivot);
    halo.SetSize(ball.GetSize());
    UpdateOpacity(camera);
    halo.GetMaterial().alpha = ball.GetMaterial().alpha * 0.5f;
    const ApplicationParameters& s = cameraOperations->GetApplicationParameters();
    const int W = s.viewportWidth, H = s.viewportHeight;
    if (labelIcon)
        UpdateLabelPosition(camera, W, H);
    const Box2 box(Vector2(W / 2.0, H / 2.0), Vector2(W / 2.0, H / 2.0));
    if (renderer->BeginRender(box, camera, Renderer::Scene3D)) {
        halo.GetMaterial().mode = 5;
        renderer->RenderIcon3D(&halo);
        halo.GetMaterial().mode = 0;
        renderer->RenderIcon3D(&halo);
        renderer->RenderIcon3D(&ball);
        renderer->EndRender();
    }
    if (labelIcon && renderer->BeginRender(box, camera, Renderer::Overlay2D)) {
        renderer->RenderDynamicIcon2D(labelIcon);
        renderer->EndRender();
    }
}

} // namespace Orbwell
