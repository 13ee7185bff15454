// The base of the navigation tools and the pivot-point marker they share.
#pragma once

#include "ViewNavigation/IntervalTimer.h"
#include "ViewNavigation/Icons.h"

namespace Orbwell {

class CameraOperations;
class PivotBall;
class RewindHistory;

// Turns viewport events into camera operations and shots; keeps the input
// bookkeeping every tool needs and draws its heads-up icons.
class ORBWELLNAV_API Tool {
public:
    virtual ~Tool();

    virtual void SetOrbwell(CameraOperations* operations) { cameraOperations = operations; }
    virtual void SetRenderer(Renderer* r) { renderer = r; }
    virtual void SetRewindHistory(RewindHistory* history) { rewindHistory = history; }
    virtual void OnDraw();
    virtual bool OnMouseMove(int x, int y);
    virtual bool OnMouseWheel(int x, int y, int delta);
    virtual bool OnMouseDown(int x, int y);
    virtual bool OnMouseUp(int x, int y);
    virtual bool OnKeyDown(KeyID key);
    virtual bool OnKeyUp(KeyID key);
    virtual void Activate() {}
    virtual void Deactivate() {}

    CameraOperations* GetOrbwell() const { return cameraOperations; }
    Renderer* GetRenderer() const { return renderer; }
    RewindHistory* GetRewindHistory() const { return rewindHistory; }
    void SetMouseHUD(DynamicIcon2D* icon) { mouseHUD = icon; }
    DynamicIcon2D* GetMouseHUD() const { return mouseHUD; }
    void SetViewportHUD(DynamicIcon2D* icon) { viewportHUD = icon; }
    DynamicIcon2D* GetViewportHUD() const { return viewportHUD; }
    void SetPivotBall(PivotBall* ball) { pivotBall = ball; }
    PivotBall* GetPivotBall() const { return pivotBall; }
    int GetMouseX() const { return mouseX; }
    int GetMouseY() const { return mouseY; }
    int GetMouseDownX() const { return mouseDownX; }
    int GetMouseDownY() const { return mouseDownY; }
    bool IsMouseDown() const { return mouseDown; }
    bool IsMouseDragging() const { return mouseDown && mouseDragged; }
    bool WasMouseDragged() const { return mouseDragged; }
    bool IsShiftKeyDown() const { return shiftKeyDown; }
    bool IsCtrlKeyDown() const { return ctrlKeyDown; }
    bool IsOperating() const { return operating; }
    bool IsAnimating() const { return animating; }
    CursorID GetCursorID() const { return cursorID; }
    bool WantCursorWrapping() const { return wrapCursor && operating; }
    int GetMouseDragDeadZone() const { return mouseDragDeadZone; }
    void SetMouseDragDeadZone(int pixels) { mouseDragDeadZone = pixels; }

protected:
    Tool() = default;
    Tool(const Tool&) = default;
    Tool& operator=(const Tool&) = default;

    void SetCursorID(CursorID id) { cursorID = id; }
    void SetWrapCursor(bool wrap) { wrapCursor = wrap; }
    void SetOperating(bool on) { operating = on; }
    void SetAnimating(bool on) { animating = on; }
    void SetDrawOnlyWhileOperating(bool on) { drawOnlyWhileOperating = on; }
    void SetViewHUDOffset(const Vector2& offset) { viewHUDOffset = offset; }

private:
    CameraOperations* cameraOperations = nullptr;
    Renderer* renderer = nullptr;
    RewindHistory* rewindHistory = nullptr;
    CursorID cursorID = CursorNone;
    bool wrapCursor = true;
    DynamicIcon2D* mouseHUD = nullptr;
    DynamicIcon2D* viewportHUD = nullptr;
    PivotBall* pivotBall = nullptr;
    int mouseX = -1, mouseY = -1;
    int mouseDownX = 0, mouseDownY = 0;
    bool mouseDown = false;
    bool mouseDragged = false;
    int mouseDragDeadZone = 0;
    bool shiftKeyDown = false, ctrlKeyDown = false;
    bool operating = false;
    bool animating = false;
    bool drawOnlyWhileOperating = true;
    Vector2 viewHUDOffset;
    // An empty viewport keeps the HUD where the last real one put it.
    int lastViewportWidth = 1024, lastViewportHeight = 768;
};

// Rewind-record and pivot-ball steps every tool takes; each does nothing
// without the history, camera operations or ball it needs.
ORBWELLNAV_API void ToolBeginRecord(Tool& tool);
ORBWELLNAV_API void ToolEndRecord(Tool& tool);
ORBWELLNAV_API void ToolAddSubrecord(Tool& tool);
// Shows the pivot ball at a point, sized to the current camera.
ORBWELLNAV_API void ToolShowPivotAt(Tool& tool, const Vector3& point);
ORBWELLNAV_API void ToolHidePivot(Tool& tool);

class ORBWELLNAV_API PivotBallHideTimer : public IntervalTimer {
public:
    explicit PivotBallHideTimer(PivotBall* ball) : pivotBall(ball) {}
    void OnTimer() override;

private:
    PivotBall* pivotBall;
};

// The 3D marker of the camera's pivot: a sphere and halo, sized to the view,
// fading when the camera comes close, with an optional label and a delayed
// hide.
class ORBWELLNAV_API PivotBall {
public:
    PivotBall();
    virtual ~PivotBall();
    PivotBall(const PivotBall&) = delete;
    PivotBall& operator=(const PivotBall&) = delete;

    virtual bool Create();
    virtual bool Destroy();
    virtual void SetPosition(const Vector3& p) { ball.SetPosition(p); }
    virtual const Vector3& GetPosition() const { return ball.GetPosition(); }
    virtual double GetSize() const { return ball.GetSize(); }
    virtual void SetVisible(bool visible);
    virtual bool Hide(double delay);
    virtual void UpdateSize(const CameraParameters& camera);
    virtual void Draw();

    void SetLabel(StringID id);
    bool IsVisible() const { return ball.IsVisible(); }
    void SetOrbwell(CameraOperations* operations) { cameraOperations = operations; }
    void SetRenderer(Renderer* r) { renderer = r; }
    CameraOperations* GetOrbwell() const { return cameraOperations; }
    Renderer* GetRenderer() const { return renderer; }
    StringID GetLabel() const { return label; }
    double GetOpacity() const { return ball.GetMaterial().alpha; }
    const DynamicIcon2D* GetLabelIcon() const { return labelIcon; }

private:
    virtual void UpdateLabelPosition(const CameraParameters& camera, int width, int height);
    virtual void UpdateOpacity(const CameraParameters& camera);

    CameraOperations* cameraOperations = nullptr;
    Renderer* renderer = nullptr;
    ResourceIcon3D ball{ModelPivotSphere};
    ResourceIcon3D halo{ModelPivotHalo};
    StringID label = StringID(41);
    DynamicIcon2D* labelIcon = nullptr;
    PivotBallHideTimer hideTimer{this};
};

} // namespace Orbwell
