/*
 * Connects the wedges of a wheel menu to camera navigation: each listener turns press, move,
 * release, key and draw events into calls on a tool it owns or directly on the menu's
 * CameraOperations. A press hides the menu and hands over the current host, renderer and history;
 * a release ends the gesture and normally shows the menu again. Where an animation outlasts the
 * button, the draw handler notices its end and does the remaining cleanup. Handlers call the
 * RegionListener base, whose press position and drag state they then use. Icons are taken and
 * given back as the menu is activated and deactivated.
 */
#include "ViewNavigation/Wedges.h"

#include "ViewNavigation/Helmdial.h"
#include "ViewNavigation/Renderer.h"
#include "ViewNavigation/RewindHistory.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Orbwell {

namespace {

// Called at each press and not just once, because the menu's host and the wheel's history can
// change between gestures. Without a wheel the tool gets a null history.
void WedgeWireTool(Tool& tool, TrackMenu* menu, Helmdial* wheel)
{
    tool.SetOrbwell(menu->GetOrbwell());
    tool.SetRenderer(menu->GetRenderer());
    tool.SetRewindHistory(wheel ? wheel->GetHistory() : nullptr);
}

PivotBall* WedgePivotBall(Helmdial* wheel)
{
    return wheel ? wheel->GetPivotBall() : nullptr;
}

bool WedgeShowMessages(Helmdial* wheel)
{
    return wheel && wheel->GetParameters().showMessages;
}

bool WedgeOnBasicWheel(Helmdial* wheel)
{
    return wheel && Helmdial::IsBasicWheel(wheel->GetActiveWheel());
}

// Takes or lets go of a string picture as the wedge's menu becomes active.
void WedgeStringTexture(TrackMenu* menu, bool active, StringID id, DynamicIcon2D*& icon)
{
    // Without a renderer the icon pointer stays as it was. On deactivation the icon takes whatever
    // the release call returns, so callers must not keep their own copy of the old pointer.
    Renderer* renderer = menu->GetRenderer();
    if (!renderer)
        return;
    icon = active ? renderer->GetStringTexture(id) : renderer->ReleaseStringTexture(id);
}

void WedgeTextures(TrackMenu* menu, bool active, std::initializer_list<int> ids)
{
    Renderer* renderer = menu->GetRenderer();
    if (!renderer)
        return;
    // Each activation adds one use per texture and each deactivation takes one away, so the two
    // calls have to come in pairs with the same ids.
    for (int id : ids) {
        if (active)
            renderer->IncrementTextureUsage(TextureID(id));
        else
            renderer->DecrementTextureUsage(TextureID(id));
    }
}

Box2 WedgeViewportBox(int w, int h)
{
    // Dividing by 2.0 keeps the half pixel of odd sizes: a width of 801 gives 400.5.
    return Box2(Vector2(w / 2.0, h / 2.0), Vector2(w / 2.0, h / 2.0));
}

void WedgeRecord(Helmdial* wheel, CameraOperations* ops, int step)
{
    // The sign of step picks the call: negative begins an element, positive ends it and zero adds
    // a camera in between. Without a history or a host nothing is recorded, so callers need no
    // checks of their own.
    RewindHistory* history = wheel ? wheel->GetHistory() : nullptr;
    if (!history || !ops)
        return;
    const CameraParameters& camera = ops->GetCameraParameters();
    if (step < 0)
        history->BeginElementRecord(camera);
    else if (step > 0)
        history->EndElementRecord(camera);
    else
        history->AddElementSubrecord(camera);
}

void WedgeBeginRecord(Helmdial* wheel, CameraOperations* ops)
{
    WedgeRecord(wheel, ops, -1);
}

void WedgeEndRecord(Helmdial* wheel, CameraOperations* ops)
{
    WedgeRecord(wheel, ops, 1);
}

void WedgeAddSubrecord(Helmdial* wheel, CameraOperations* ops)
{
    WedgeRecord(wheel, ops, 0);
}

void WedgeDrawMessage(Renderer* renderer, DynamicIcon2D* icon, int W)
{
    // Has to be called between BeginRender and EndRender, as its callers do. A null icon, as
    // before the first activation, draws nothing.
    if (!icon)
        return;
    icon->SetPosition(Vector2(W / 2.0, icon->GetHeight()));
    renderer->RenderDynamicIcon2D(icon);
}

} // namespace

// ---------------------------------------------------------------------------
// Orbit

OrbitRegionListener::OrbitRegionListener(TrackMenu* menu, Helmdial* w, StringID label, StringID hud, bool upright)
    : RegionListener(menu), wheel(w), pivotLabel(label), hudText(hud), keepUpright(upright), orbitTool(new OrbitTool)
{
    orbitTool->SetPivotBall(WedgePivotBall(wheel));
}

OrbitRegionListener::~OrbitRegionListener()
{
    delete orbitTool;
}

void OrbitRegionListener::OnLeftMouseDown(int x, int y)
{
    RegionListener::OnLeftMouseDown(x, y);
    trackMenu->SetVisible(false);
    WedgeWireTool(*orbitTool, trackMenu, wheel);
    // The wheel's ball now: the one it held when the layout was built may
    // have gone with a view manager the wheel has left.
    orbitTool->SetPivotBall(WedgePivotBall(wheel));
    // The label is set after the ball has been exchanged, so that it lands on the ball this
    // gesture will show.
    if (PivotBall* ball = orbitTool->GetPivotBall())
        ball->SetLabel(pivotLabel);
    // Either the wedge's own flag or the wheel's setting is enough to keep the scene upright. The
    // message belongs to free orbiting only, so it is dropped whenever upright is on.
    const bool upright = keepUpright || (wheel && wheel->GetParameters().preserveSceneUp);
    orbitTool->SetPreserveSceneUp(upright);
    orbitTool->SetViewportHUD(WedgeShowMessages(wheel) && !upright ? hudIcon : nullptr);
    orbitTool->OnMouseDown(x, y);
}

void OrbitRegionListener::OnMouseMove(int x, int y)
{
    RegionListener::OnMouseMove(x, y);
    orbitTool->OnMouseMove(x, y);
}

void OrbitRegionListener::OnDraw()
{
    RegionListener::OnDraw();
    orbitTool->OnDraw();
}

void OrbitRegionListener::OnLeftMouseUp(int x, int y)
{
    RegionListener::OnLeftMouseUp(x, y);
    orbitTool->OnMouseUp(x, y);
    // The tool borrows hudIcon for the length of the gesture. Clearing it here keeps the tool from
    // holding the picture after the menu has let go of it.
    orbitTool->SetViewportHUD(nullptr);
    trackMenu->SetVisible(true);
}

void OrbitRegionListener::OnTrackMenuActivate(bool active)
{
    RegionListener::OnTrackMenuActivate(active);
    WedgeStringTexture(trackMenu, active, hudText, hudIcon);
}

// ---------------------------------------------------------------------------
// Pan

PanRegionListener::PanRegionListener(TrackMenu* menu, Helmdial* w) : RegionListener(menu), wheel(w), panTool(new PanTool)
{
}

PanRegionListener::~PanRegionListener()
{
    delete panTool;
}

void PanRegionListener::OnLeftMouseDown(int x, int y)
{
    RegionListener::OnLeftMouseDown(x, y);
    trackMenu->SetVisible(false);
    // The tool must have its host before OnMouseDown starts the gesture; the constructor does not
    // wire it.
    WedgeWireTool(*panTool, trackMenu, wheel);
    panTool->OnMouseDown(x, y);
}

void PanRegionListener::OnMouseMove(int x, int y)
{
    RegionListener::OnMouseMove(x, y);
    panTool->OnMouseMove(x, y);
}

void PanRegionListener::OnDraw()
{
    RegionListener::OnDraw();
    panTool->OnDraw();
}

void PanRegionListener::OnLeftMouseUp(int x, int y)
{
    RegionListener::OnLeftMouseUp(x, y);
    panTool->OnMouseUp(x, y);
    trackMenu->SetVisible(true);
}

// ---------------------------------------------------------------------------
// Zoom

ZoomRegionListener::ZoomRegionListener(TrackMenu* menu, Helmdial* w, StringID label, StringID inText,
                                       StringID outText, bool constrainZoom, bool allowRect)
    : RegionListener(menu), zoomTool(new ZoomTool), wheel(w), pivotLabel(label), maxZoomInText(inText),
      maxZoomOutText(outText), allowRectZoom(allowRect), rectZoomTool(new RectZoomTool)
{
    // Only zoomTool is given the wheel's ball, here and in WireTool; rectZoomTool keeps whatever
    // ball it has.
    zoomTool->SetPivotBall(WedgePivotBall(wheel));
    zoomTool->SetConstrainZoom(constrainZoom);
}

ZoomRegionListener::~ZoomRegionListener()
{
    delete zoomTool;
    delete rectZoomTool;
}

void ZoomRegionListener::WireTool(Tool* tool)
{
    // The cast is unchecked, so only a ZoomTool or a class derived from it may be passed. Both
    // tools of this listener go through here.
    ZoomTool* zoom = static_cast<ZoomTool*>(tool);
    WedgeWireTool(*zoom, trackMenu, wheel);
    if (zoom == zoomTool)
        zoom->SetPivotBall(WedgePivotBall(wheel));
    if (PivotBall* ball = zoom->GetPivotBall())
        ball->SetLabel(pivotLabel);
    zoom->SetMaxZoomInHUD(maxZoomInIcon);
    zoom->SetMaxZoomOutHUD(maxZoomOutIcon);
    const bool basic = WedgeOnBasicWheel(wheel);
    // A basic wheel has click zoom and the current pivot switched on whatever the settings say. On
    // other wheels click zoom follows the parameter, and the current pivot is used while modifier
    // B is down.
    zoom->SetClickZoomEnabled(basic || (wheel && wheel->GetParameters().clickZoomEnabled));
    zoom->SetUseCurrentPivotPoint(basic || trackMenu->IsModifierBDown());
}

void ZoomRegionListener::OnLeftMouseDown(int x, int y)
{
    RegionListener::OnLeftMouseDown(x, y);
    // A press during an animation starts nothing and leaves mode alone, so OnDraw keeps drawing
    // the tool that is animating.
    if (Animating())
        return;
    trackMenu->SetVisible(false);
    // Keeps this wedge active while the pointer travels over others. OnDraw lifts the suspension
    // once both tools are idle and the button is up.
    trackMenu->SetSuspendUpdateActiveRegion(true);
    if (trackMenu->IsModifierADown()) {
        // Mode 1 is the rectangle zoom and needs the wedge's permission, a wheel and the wheel's
        // setting. If one is missing, a shift press falls back to the plain zoom.
        mode = allowRectZoom && wheel && wheel->GetParameters().rectZoomOnModifierA ? 1 : 0;
        // The tools learn of modifiers through key events. Replaying the present state brings them
        // up to date when Shift or Ctrl changed before this wedge was listening, and the OnKeyUp
        // calls clear a key left over from earlier.
        OnKeyDown(KeyShift);
    } else {
        mode = 0;
        OnKeyUp(KeyShift);
    }
    if (trackMenu->IsModifierBDown())
        OnKeyDown(KeyCtrl);
    else
        OnKeyUp(KeyCtrl);
    // Both tools are wired in either mode, since a shift click pressed in mode 1 is finished by
    // zoomTool on release.
    WireTool(zoomTool);
    WireTool(rectZoomTool);
    TrackMenu::Region* active = trackMenu->GetActiveRegion();
    if (mode == 0) {
        // Wrapping lets a zoom drag run on past the viewport edge. A rectangle needs real corner
        // positions, so the other branch turns it off.
        active->wrapCursor = true;
        active->tooltipID = StringID(55);
        active->hudTexture = zoomHUDIcon;
        zoomTool->OnMouseDown(x, y);
    } else {
        active->wrapCursor = false;
        active->tooltipID = StringID(56);
        active->hudTexture = rectHUDIcon;
        rectZoomTool->OnMouseDown(x, y);
    }
}

void ZoomRegionListener::OnMouseMove(int x, int y)
{
    // Tested before the base handler sees this move, so that mouseDrag still tells whether the
    // pointer had moved earlier.
    if (trackMenu->IsModifierADown() && zoomTool->IsOperating() && !mouseDrag) {
        // Shift went down before the pointer moved: the press becomes a
        // shift press, without the click zoom of the one it replaces.
        const bool click = zoomTool->GetClickZoomEnabled();
        // The old press is closed at its own starting point with click zoom off, then the setting
        // is put back. The new press starts from downX, downY, where the button really went down.
        zoomTool->SetClickZoomEnabled(false);
        zoomTool->OnMouseUp(zoomTool->GetMouseDownX(), zoomTool->GetMouseDownY());
        zoomTool->SetClickZoomEnabled(click);
        OnLeftMouseDown(downX, downY);
    }
    RegionListener::OnMouseMove(x, y);
    if (Animating())
        return;
    if (mode == 0)
        zoomTool->OnMouseMove(x, y);
    else
        rectZoomTool->OnMouseMove(x, y);
}

void ZoomRegionListener::OnLeftMouseUp(int x, int y)
{
    RegionListener::OnLeftMouseUp(x, y);
    if (Animating())
        return;
    if (mode == 0) {
        zoomTool->OnMouseUp(x, y);
        // The icons were handed over for this gesture in WireTool; the next press supplies them
        // again.
        zoomTool->SetMaxZoomInHUD(nullptr);
        zoomTool->SetMaxZoomOutHUD(nullptr);
    } else {
        rectZoomTool->OnMouseUp(x, y);
        if (!mouseDrag && trackMenu->IsModifierADown()) {
            // A shift click on the wedge zooms out.
            TrackMenu::Region* active = trackMenu->GetActiveRegion();
            active->tooltipID = StringID(55);
            active->hudTexture = zoomHUDIcon;
            zoomTool->OnMouseDown(x, y);
            zoomTool->OnMouseUp(x, y);
            // Back to mode 0 so that OnDraw draws zoomTool, which took over the click, and not the
            // rectangle tool.
            mode = 0;
            trackMenu->SetVisible(true);
            return;
        }
    }
    trackMenu->SetVisible(true);
}

void ZoomRegionListener::OnDraw()
{
    RegionListener::OnDraw();
    if (mode == 0)
        zoomTool->OnDraw();
    else
        rectZoomTool->OnDraw();
    // The release handler returns early during an animation, so this is the place that brings the
    // menu back and lets the active wedge change again. The mouseDown test stops it from happening
    // in the middle of a press.
    const bool busy = zoomTool->IsOperating() || zoomTool->IsAnimating() || rectZoomTool->IsOperating() ||
                      rectZoomTool->IsAnimating();
    if (!busy && !mouseDown) {
        trackMenu->SetVisible(true);
        trackMenu->SetSuspendUpdateActiveRegion(false);
    }
}

void ZoomRegionListener::OnKeyDown(KeyID key)
{
    RegionListener::OnKeyDown(key);
    zoomTool->OnKeyDown(key);
    // The rectangle tool hears of keys only when its mode can be reached through the wheel's
    // setting; zoomTool hears of all that arrive here.
    if (wheel && wheel->GetParameters().rectZoomOnModifierA)
        rectZoomTool->OnKeyDown(key);
}

void ZoomRegionListener::OnKeyUp(KeyID key)
{
    RegionListener::OnKeyUp(key);
    zoomTool->OnKeyUp(key);
    if (wheel && wheel->GetParameters().rectZoomOnModifierA)
        rectZoomTool->OnKeyUp(key);
}

void ZoomRegionListener::OnTrackMenuActivate(bool active)
{
    RegionListener::OnTrackMenuActivate(active);
    WedgeStringTexture(trackMenu, active, maxZoomInText, maxZoomInIcon);
    WedgeStringTexture(trackMenu, active, maxZoomOutText, maxZoomOutIcon);
    // Ids 55 and 56 are the same ones OnLeftMouseDown puts into the region's tooltipID, so a
    // change there must be made here too.
    WedgeStringTexture(trackMenu, active, StringID(55), zoomHUDIcon);
    WedgeStringTexture(trackMenu, active, StringID(37), messageIcon);
    WedgeStringTexture(trackMenu, active, StringID(56), rectHUDIcon);
}

// ---------------------------------------------------------------------------
// Centre

CenterRegionListener::CenterRegionListener(TrackMenu* menu, Helmdial* w, StringID label)
    : RegionListener(menu), centerTool(new CenterTool(nullptr, nullptr, label)), wheel(w)
{
    // The tool is created with null arguments for its first two parameters, so it is wired at once
    // as well as on each press.
    WedgeWireTool(*centerTool, trackMenu, wheel);
    centerTool->SetPivotBall(WedgePivotBall(wheel));
}

CenterRegionListener::~CenterRegionListener()
{
    delete centerTool;
}

void CenterRegionListener::OnLeftMouseDown(int x, int y)
{
    RegionListener::OnLeftMouseDown(x, y);
    if (!centerTool)
        return;
    trackMenu->SetVisible(false);
    // A press that arrives during an animation leaves the suspension as it is.
    if (!centerTool->IsAnimating())
        trackMenu->SetSuspendUpdateActiveRegion(true);
    // The wheel may have been given its host or a new ball after the
    // layout was built.
    WedgeWireTool(*centerTool, trackMenu, wheel);
    centerTool->SetPivotBall(WedgePivotBall(wheel));
    // The off-model message shows when messages are enabled and also on a basic wheel, even with
    // messages turned off.
    centerTool->SetOffModelHUD(WedgeShowMessages(wheel) || WedgeOnBasicWheel(wheel) ? messageIcon : nullptr);
    centerTool->OnMouseDown(x, y);
}

void CenterRegionListener::OnMouseMove(int x, int y)
{
    RegionListener::OnMouseMove(x, y);
    if (centerTool)
        centerTool->OnMouseMove(x, y);
}

void CenterRegionListener::OnLeftMouseUp(int x, int y)
{
    RegionListener::OnLeftMouseUp(x, y);
    if (!centerTool)
        return;
    centerTool->OnMouseUp(x, y);
    trackMenu->SetVisible(true);
    // If the release set off an animation, the suspension stays and OnDraw ends it when the tool
    // comes to rest.
    if (!centerTool->IsAnimating())
        trackMenu->SetSuspendUpdateActiveRegion(false);
}

void CenterRegionListener::OnDraw()
{
    RegionListener::OnDraw();
    if (!centerTool)
        return;
    centerTool->OnDraw();
    // Runs on each idle frame, not just the first after an animation, so both calls must remain
    // harmless to repeat.
    if (!centerTool->IsAnimating() && !centerTool->IsOperating() && !mouseDown) {
        trackMenu->SetVisible(true);
        trackMenu->SetSuspendUpdateActiveRegion(false);
    }
}

void CenterRegionListener::OnTrackMenuActivate(bool active)
{
    RegionListener::OnTrackMenuActivate(active);
    WedgeStringTexture(trackMenu, active, messageText, messageIcon);
}

// ---------------------------------------------------------------------------
// Pivot pick

void PivotPickRegionListener::UpdatePivotPosition(int x, int y)
{
    // Stores the outcome of the pick in hit, which the release handler and OnDraw read. Without a
    // host hit keeps its earlier value.
    if (CameraOperations* ops = trackMenu->GetOrbwell())
        hit = PickPivotUnderPointer(ops, trackMenu->GetRenderer(), WedgePivotBall(wheel), x, y,
                                    trackMenu->GetViewportWidth(), trackMenu->GetViewportHeight(), false);
}

void PivotPickRegionListener::OnLeftMouseDown(int x, int y)
{
    RegionListener::OnLeftMouseDown(x, y);
    trackMenu->SetVisible(false);
    if (PivotBall* ball = WedgePivotBall(wheel))
        ball->SetLabel(StringID(41));
    // The pivot is saved before the first pick below, because that pick may already replace it.
    if (CameraOperations* ops = trackMenu->GetOrbwell()) {
        CameraParameters camera;
        ops->ReadCamera(camera);
        savedPivot = camera.pivot;
    }
    UpdatePivotPosition(x, y);
}

void PivotPickRegionListener::OnMouseMove(int x, int y)
{
    RegionListener::OnMouseMove(x, y);
    // Moves without a pressed button must not pick, or hovering over the wedge would change the
    // pivot.
    if (mouseDown)
        UpdatePivotPosition(x, y);
}

void PivotPickRegionListener::OnLeftMouseUp(int x, int y)
{
    RegionListener::OnLeftMouseUp(x, y);
    trackMenu->SetVisible(true);
    if (PivotBall* ball = WedgePivotBall(wheel))
        ball->SetVisible(false);
    CameraOperations* ops = trackMenu->GetOrbwell();
    // No new pick is made on release: the last press or move decides. After a miss the camera is
    // read afresh and only its pivot is put back, so other camera changes made meanwhile survive.
    if (!hit && ops) {
        CameraParameters camera;
        ops->ReadCamera(camera);
        camera.pivot = savedPivot;
        ops->ApplyCamera(camera);
    }
}

void PivotPickRegionListener::OnDraw()
{
    RegionListener::OnDraw();
    // The cursor is set on each frame for as long as the pointer is held over empty space, and not
    // touched once something is hit.
    if (mouseDown && !hit && trackMenu->GetRenderer())
        trackMenu->GetRenderer()->SetCursorID(CursorNoTarget);
}

// ---------------------------------------------------------------------------
// Look

LookRegionListener::LookRegionListener(TrackMenu* menu, Helmdial* w)
    : RegionListener(menu), wheel(w), lookTool(new LookTool)
{
}

LookRegionListener::~LookRegionListener()
{
    delete lookTool;
}

void LookRegionListener::OnLeftMouseDown(int x, int y)
{
    RegionListener::OnLeftMouseDown(x, y);
    trackMenu->SetVisible(false);
    WedgeWireTool(*lookTool, trackMenu, wheel);
    // Evaluates to false without a wheel, which also resets a value left from an earlier gesture.
    lookTool->SetInvertVerticalAxis(wheel && wheel->GetParameters().invertVerticalAxis);
    lookTool->OnMouseDown(x, y);
}

void LookRegionListener::OnMouseMove(int x, int y)
{
    RegionListener::OnMouseMove(x, y);
    lookTool->OnMouseMove(x, y);
}

void LookRegionListener::OnDraw()
{
    RegionListener::OnDraw();
    lookTool->OnDraw();
}

void LookRegionListener::OnLeftMouseUp(int x, int y)
{
    RegionListener::OnLeftMouseUp(x, y);
    lookTool->OnMouseUp(x, y);
    trackMenu->SetVisible(true);
}

// ---------------------------------------------------------------------------
// Look and move

LookMoveRegionListener::LookMoveRegionListener(TrackMenu* menu, Helmdial* w, bool allow)
    : RegionListener(menu), wheel(w), allowLookAt(allow), lookMoveTool(new LookMoveTool), lookAtTool(new LookAtTool)
{
}

LookMoveRegionListener::~LookMoveRegionListener()
{
    delete lookMoveTool;
    delete lookAtTool;
}

Tool* LookMoveRegionListener::ModeTool() const
{
    // Mode 1 is the look-at tool and any other value the look-and-move tool. The casts give both
    // branches the common type Tool.
    return mode == 1 ? static_cast<Tool*>(lookAtTool) : static_cast<Tool*>(lookMoveTool);
}

void LookMoveRegionListener::OnLeftMouseDown(int x, int y)
{
    RegionListener::OnLeftMouseDown(x, y);
    if (Animating())
        return;
    trackMenu->SetVisible(false);
    trackMenu->SetSuspendUpdateActiveRegion(true);
    // Mode is settled at the press and holds until the next one, so letting go of the modifier
    // during a drag does not change tools. Look-at needs the modifier, the wedge's permission, a
    // wheel and its setting all at once.
    mode = trackMenu->IsModifierADown() && allowLookAt && wheel && wheel->GetParameters().lookAtOnModifierA ? 1 : 0;
    TrackMenu::Region* active = trackMenu->GetActiveRegion();
    if (mode == 1) {
        // Region settings are written in both branches because they persist: a look-at press would
        // otherwise leave its cursor and tooltip behind for the next ordinary look.
        active->wrapCursor = false;
        active->tooltipID = StringID(57);
        active->hudTexture = lookAtTooltipIcon;
        active->cursor = CursorLookAt;
        WedgeWireTool(*lookAtTool, trackMenu, wheel);
        lookAtTool->SetPivotBall(WedgePivotBall(wheel));
        lookAtTool->OnMouseDown(x, y);
        return;
    }
    active->wrapCursor = true;
    active->tooltipID = StringID(49);
    active->hudTexture = lookTooltipIcon;
    active->cursor = CursorLook;
    WedgeWireTool(*lookMoveTool, trackMenu, wheel);
    // Without a wheel the tool keeps the settings it already has.
    if (wheel) {
        const HelmdialParameters& p = wheel->GetParameters();
        lookMoveTool->SetInvertVerticalAxis(p.invertVerticalAxis);
        lookMoveTool->SetAlignUpDirection(p.preserveSceneUp);
        lookMoveTool->SetSpeedFactor(p.speedFactor);
    }
    lookMoveTool->OnMouseDown(x, y);
    lookMoveTool->SetViewportHUD(WedgeShowMessages(wheel) || WedgeOnBasicWheel(wheel) ? lookHUDIcon : nullptr);
}

void LookMoveRegionListener::OnMouseMove(int x, int y)
{
    RegionListener::OnMouseMove(x, y);
    if (Animating())
        return;
    // The speed is copied into the tool again on each move and key event, so a change of the
    // wheel's setting during the gesture takes effect without a new press.
    if (mode == 0 && wheel)
        lookMoveTool->SetSpeedFactor(wheel->GetParameters().speedFactor);
    ModeTool()->OnMouseMove(x, y);
}

void LookMoveRegionListener::OnLeftMouseUp(int x, int y)
{
    RegionListener::OnLeftMouseUp(x, y);
    // Unlike press and move, the release is passed on even during an animation, so the tool sees
    // the end of its press.
    ModeTool()->OnMouseUp(x, y);
    trackMenu->SetVisible(true);
}

void LookMoveRegionListener::OnKeyDown(KeyID key)
{
    RegionListener::OnKeyDown(key);
    if (mode == 0 && wheel)
        lookMoveTool->SetSpeedFactor(wheel->GetParameters().speedFactor);
    ModeTool()->OnKeyDown(key);
}

void LookMoveRegionListener::OnKeyUp(KeyID key)
{
    RegionListener::OnKeyUp(key);
    if (mode == 0 && wheel)
        lookMoveTool->SetSpeedFactor(wheel->GetParameters().speedFactor);
    ModeTool()->OnKeyUp(key);
}

void LookMoveRegionListener::OnDraw()
{
    RegionListener::OnDraw();
    ModeTool()->OnDraw();
    // Both tools are asked, whatever the mode, so the menu does not return while the one not
    // selected is still at work.
    const bool busy =
        lookMoveTool->IsOperating() || lookMoveTool->IsAnimating() || lookAtTool->IsOperating() || Animating();
    if (!busy && !mouseDown) {
        trackMenu->SetSuspendUpdateActiveRegion(false);
        trackMenu->SetVisible(true);
    }
}

void LookMoveRegionListener::OnTrackMenuActivate(bool active)
{
    RegionListener::OnTrackMenuActivate(active);
    WedgeStringTexture(trackMenu, active, StringID(28), lookHUDIcon);
    WedgeStringTexture(trackMenu, active, StringID(49), lookTooltipIcon);
    WedgeStringTexture(trackMenu, active, StringID(57), lookAtTooltipIcon);
}

// ---------------------------------------------------------------------------
// Walk

WalkRegionListener::WalkRegionListener(TrackMenu* menu, Helmdial* w)
    : RegionListener(menu), wheel(w), walkTool(new WalkTool)
{
}

WalkRegionListener::~WalkRegionListener()
{
    delete walkTool;
}

void WalkRegionListener::OnLeftMouseDown(int x, int y)
{
    RegionListener::OnLeftMouseDown(x, y);
    trackMenu->SetVisible(false);
    WedgeWireTool(*walkTool, trackMenu, wheel);
    if (wheel)
        walkTool->SetRewindHistoryInterval(wheel->GetParameters().rewindHistoryInterval);
    walkTool->OnMouseDown(x, y);
    // Shift stores the pointer position in OnKeyDown, and the next press puts the pointer back
    // there. The flag is cleared even without a renderer, so a position is used at most once.
    if (pointerToRestore) {
        if (trackMenu->GetRenderer())
            trackMenu->GetRenderer()->SetCursorPosition(restoreX, restoreY);
        pointerToRestore = false;
    }
}

void WalkRegionListener::OnMouseMove(int x, int y)
{
    RegionListener::OnMouseMove(x, y);
    walkTool->OnMouseMove(x, y);
}

void WalkRegionListener::OnKeyDown(KeyID key)
{
    RegionListener::OnKeyDown(key);
    walkTool->OnKeyDown(key);
    if (key == KeyShift) {
        restoreX = mouseX;
        restoreY = mouseY;
        pointerToRestore = true;
    }
    if (key == KeyFastWalk && walkTool->IsOperating() && wheel) {
        // A negative savedWalkSpeed means nothing is saved. Key repeat calls this again and raises
        // the speed further, but only the first call stores the original; otherwise the release
        // would restore an already raised speed.
        if (savedWalkSpeed < 0.0)
            savedWalkSpeed = wheel->GetParameters().speedFactor;
        wheel->IncrementWalkSpeed();
    }
}

void WalkRegionListener::OnKeyUp(KeyID key)
{
    RegionListener::OnKeyUp(key);
    walkTool->OnKeyUp(key);
    // Speed keys count only during a walk. OnLeftMouseUp depends on this check being passed when
    // it calls here to end a fast walk.
    if (!walkTool->IsOperating() || !wheel)
        return;
    if (key == KeyWalkSlower) {
        wheel->DecrementWalkSpeed();
    } else if (key == KeyWalkFaster) {
        wheel->IncrementWalkSpeed();
    } else if (key == KeyFastWalk) {
        if (savedWalkSpeed >= 0.0) {
            wheel->GetParameters().speedFactor = savedWalkSpeed;
            savedWalkSpeed = -1.0;
        }
        if (CameraOperations* ops = trackMenu->GetOrbwell()) {
            ApplicationParameters& params = ops->GetApplicationParameters();
            // Brings the move multiplier from its present value back to 1.0 gradually, with 0.5 as
            // the duration, so the walk slows down without a jolt. FlyOperation reads the changing
            // value on each step.
            params.ChangeFlyMoveMultiplierInTime(params.GetFlyMoveMultiplier(), 1.0, 0.5);
        }
    }
}

void WalkRegionListener::OnLeftMouseUp(int x, int y)
{
    RegionListener::OnLeftMouseUp(x, y);
    // The button may come up while the fast-walk key is still held. This has to precede
    // walkTool->OnMouseUp, since OnKeyUp ignores the key once the tool has stopped operating, and
    // the raised speed would stay in the wheel's parameters.
    if (savedWalkSpeed >= 0.0)
        OnKeyUp(KeyFastWalk);
    walkTool->OnMouseUp(x, y);
    trackMenu->SetVisible(true);
    if (WedgeShowMessages(wheel)) {
        // Messages are shown once per walk; this arms them for the next one.
        messagePending = true;
        upDownHintPending = true;
    }
}

void WalkRegionListener::Fade(DynamicIcon2D* icon, double from, double to)
{
    // Done before the null check, so a missing icon also removes the picture shown until now.
    walkTool->SetViewportHUD(icon);
    if (!icon)
        return;
    ChangingInTimeValueChain chain;
    chain.Add(ChangingInTimeValue(from, to, 0.8, Linear));
    chain.Start();
    icon->SetChangingInTimeOpacity(chain);
    // A chain's clock runs from its first read: read now, so the fade
    // starts with the frame that asked for it whatever the host draws.
    icon->GetOpacity();
}

void WalkRegionListener::UpdateMessages()
{
    // Shows one message while the pointer rests in the dead zone, fades it out when walking
    // starts, and then brings up the up/down hint. Three flags carry the stage from frame to
    // frame.
    if (!WedgeShowMessages(wheel) && !WedgeOnBasicWheel(wheel)) {
        walkTool->SetViewportHUD(nullptr);
        return;
    }
    CameraOperations* ops = trackMenu->GetOrbwell();
    // A null active operation passes through dynamic_cast as null, so no walk and a different
    // operation end the same way below.
    const FlyOperation* fly =
        ops ? dynamic_cast<const FlyOperation*>(ops->GetActiveOperation(OperationFly)) : nullptr;
    if (!fly)
        return;
    if (fly->IsInDeadZone()) {
        // Fades in once. Coming back to the dead zone later in the same walk finds messagePending
        // cleared and starts nothing.
        if (messagePending) {
            Fade(walkTool->GetMessageHUD(), 0.0, 1.0);
            messageShown = true;
            upDownHintPending = true;
            messagePending = false;
        }
        return;
    }
    // The fade begun here is still running when it is checked below, so the hint waits for a later
    // frame, after the 0.8 fade has ended.
    if (messageShown && !messagePending) {
        Fade(walkTool->GetMessageHUD(), 1.0, 0.0);
        messageShown = false;
        upDownHintPending = true;
    }
    DynamicIcon2D* message = walkTool->GetMessageHUD();
    // Without a message picture there is nothing to wait for, and the hint can appear at once.
    bool settled = true;
    if (message) {
        // Reading the opacity lets a finished fade notice that it has ended.
        message->GetOpacity();
        settled = !message->GetChangingInTimeOpacity().IsChangingInTime();
    }
    if (settled && upDownHintPending) {
        Fade(walkTool->GetUpDownHUD(), 0.0, 1.0);
        messageShown = false;
        upDownHintPending = false;
        messagePending = false;
    }
}

void WalkRegionListener::OnDraw()
{
    RegionListener::OnDraw();
    // Comes before the tool draws, so a HUD exchanged here is visible in the same frame.
    UpdateMessages();
    walkTool->OnDraw();
}

void WalkRegionListener::OnTrackMenuActivate(bool active)
{
    RegionListener::OnTrackMenuActivate(active);
    WedgeTextures(trackMenu, active, {94, 93});
    // The tool holds these pointers, while WedgeStringTexture needs variables it can change. The
    // copies are updated and then written back, which is skipped without a renderer because
    // nothing has changed.
    DynamicIcon2D* message = walkTool->GetMessageHUD();
    DynamicIcon2D* warning = walkTool->GetWarningHUD();
    DynamicIcon2D* upDown = walkTool->GetUpDownHUD();
    WedgeStringTexture(trackMenu, active, StringID(34), message);
    WedgeStringTexture(trackMenu, active, StringID(36), warning);
    WedgeStringTexture(trackMenu, active, StringID(38), upDown);
    if (trackMenu->GetRenderer()) {
        walkTool->SetMessageHUD(message);
        walkTool->SetWarningHUD(warning);
        walkTool->SetUpDownHUD(upDown);
    }
}

// ---------------------------------------------------------------------------
// Forward

void ForwardRegionListener::OnLeftMouseDown(int x, int y)
{
    RegionListener::OnLeftMouseDown(x, y);
    trackMenu->SetVisible(false);
    // Cleared ahead of the early return, so a press without a host cannot reuse the hit of an
    // earlier one.
    hit = false;
    CameraOperations* ops = trackMenu->GetOrbwell();
    Renderer* renderer = trackMenu->GetRenderer();
    if (!ops)
        return;
    ops->AutoSwitchToPerspectiveProjection();
    clickAnimating = false;
    // The fallback for zoomBackDistance further down uses the scene's centre and radius, so these
    // have to be current.
    ops->RecalculateSceneBounds();
    ApplicationParameters& params = ops->GetApplicationParameters();
    // These are the host's shared settings, changed for this gesture only. They are saved before
    // the hit test because the release restores them after a miss as well.
    saved.zoomInSnapSize = params.zoomInSnapSize;
    saved.zoomOutSnapSize = params.zoomOutSnapSize;
    saved.zoomMinLimitMotion = params.zoomMinLimitMotion;
    saved.zoomSenseReversed = params.zoomSenseReversed;
    saved.zoomBackDistance = params.zoomBackDistance;
    params.zoomInSnapSize = 200;
    params.zoomOutSnapSize = 200;
    params.zoomMinLimitMotion = true;
    params.zoomSenseReversed = false;

    const int W = trackMenu->GetViewportWidth(), H = trackMenu->GetViewportHeight();
    CameraParameters camera;
    ops->ReadCamera(camera);
    Vector3 origin, direction, point;
    GetScreenRay(x, y, W, H, camera, origin, direction);
    // After a miss the settings stay changed until release, but no operation or record is begun.
    // Move and release test hit for the same reason.
    hit = renderer && renderer->QueryMouseRaySceneIntersection(x, y, origin, direction, point);
    if (!hit)
        return;
    camera.pivot = point;
    const Vector3 view = camera.target - camera.position;
    const double s = view.Length();
    // A camera on its target has no view direction to slide along.
    if (camera.projection == Orthographic && s > 0.0) {
        // Slides camera and target along the view so that the target lies at the depth of the hit
        // point and their distance s is kept. With s = 10 and a hit 4 ahead, the target goes to 4
        // and the camera to -6. In an orthographic view this does not change the picture's scale.
        const Vector3 u = view * (1.0 / s);
        camera.target = camera.position + u * (point - camera.position).Dot(u);
        camera.position = camera.target - u * s;
    }
    PivotBall* ball = WedgePivotBall(wheel);
    if (ball)
        ball->SetPosition(camera.pivot);
    // How far the zoom may back away: to the geometry behind the camera, or
    // to where the scene fits the view.
    const Vector3 f = (camera.target - camera.position).Normalize();
    Vector3 behind;
    // The renderer was checked as part of hit. The ray runs backward from the same origin, and its
    // hit is measured along the reversed view direction. Orthographic views take the other branch
    // even when something lies behind.
    if (renderer->IntersectMouseRayWithScene(x, y, origin, direction * -1.0, behind) &&
        camera.projection == Perspective) {
        params.zoomBackDistance = (behind - camera.position).Dot(f * -1.0);
    } else {
        const double w = 2.0 * params.sceneBoundingSphereRadius;
        double fit = w;
        if (camera.projection != Orthographic) {
            auto over = [w](double degrees) {
                const double t = std::tan(degrees * Math::DEG_TO_RAD);
                return t > 0.0 ? w / t : 0.0;
            };
            // The smallest angle needs the most distance, hence the maximum. With radius 10, w is
            // 20; 45 degrees gives 20 and 30 degrees about 34.6, so 34.6 is used. Angles whose
            // tangent is not positive count as 0 and avoid a division by zero.
            fit = std::max({over(camera.fovLeft), over(camera.fovRight), over(camera.fovTop), over(camera.fovBottom)});
        }
        // The distance already between camera and scene centre is subtracted: a fit of 34.6 with
        // the centre 20 ahead leaves 14.6. A camera that is far enough away gets 0, not a negative
        // distance.
        params.zoomBackDistance = std::max(fit - (params.sceneBoundingCenter - camera.position).Dot(f), 0.0);
    }
    // The new pivot and position must be in place before BeginOperation, and the record begins
    // from them too.
    ops->ApplyCamera(camera);
    if (ball) {
        ball->SetVisible(true);
        ball->UpdateSize(camera);
    }
    // Operations count y from the opposite edge: with H = 600, y = 0 becomes 599. OnMouseMove has
    // to use the same conversion, or the first move would jump.
    ops->BeginOperation(OperationZoom, x, H - y - 1);
    WedgeBeginRecord(wheel, ops);
}

void ForwardRegionListener::OnMouseMove(int x, int y)
{
    RegionListener::OnMouseMove(x, y);
    if (hit && trackMenu->GetOrbwell())
        trackMenu->GetOrbwell()->UpdateOperationParams(x, trackMenu->GetViewportHeight() - y - 1, OperationZoom);
}

void ForwardRegionListener::OnLeftMouseUp(int x, int y)
{
    RegionListener::OnLeftMouseUp(x, y);
    CameraOperations* ops = trackMenu->GetOrbwell();
    if (ops) {
        // Restored before the check of hit, so that a miss does not leave the host with this
        // gesture's settings.
        ApplicationParameters& params = ops->GetApplicationParameters();
        params.zoomInSnapSize = saved.zoomInSnapSize;
        params.zoomOutSnapSize = saved.zoomOutSnapSize;
        params.zoomMinLimitMotion = saved.zoomMinLimitMotion;
        params.zoomSenseReversed = saved.zoomSenseReversed;
        params.zoomBackDistance = saved.zoomBackDistance;
    }
    trackMenu->SetVisible(true);
    PivotBall* ball = WedgePivotBall(wheel);
    if (ball)
        ball->SetVisible(false);
    if (!hit || !ops)
        return;
    ops->EndOperation(OperationZoom);
    // A drag is complete at this point. A click goes on as an animated shot, and its history
    // record stays open until OnDraw sees the shot end.
    if (mouseDrag) {
        clickAnimating = false;
        WedgeEndRecord(wheel, ops);
        return;
    }
    ZoomShotParameters shot;
    shot.direction = 0;
    shot.cameraPosition = CameraStartsMovement;
    shot.duration = 0.5;
    shot.fraction = 1.0 / 3.0;
    ops->BeginShot(shot);
    clickAnimating = true;
    // Ball and menu were already set for a finished gesture above. A click reverses both until the
    // shot is over.
    if (ball)
        ball->SetVisible(true);
    trackMenu->SetVisible(false);
}

void ForwardRegionListener::OnDraw()
{
    RegionListener::OnDraw();
    CameraOperations* ops = trackMenu->GetOrbwell();
    Renderer* renderer = trackMenu->GetRenderer();
    if (!ops || !renderer)
        return;
    // With the button up, drawing goes on only for the shot after a click. The frame that finds it
    // finished hides the ball, shows the menu and closes the record exactly once, because
    // clickAnimating is then false.
    if (!mouseDown) {
        if (clickAnimating) {
            clickAnimating = ops->IsShotActive();
            if (!clickAnimating) {
                if (PivotBall* ball = WedgePivotBall(wheel))
                    ball->SetVisible(false);
                trackMenu->SetVisible(true);
                WedgeEndRecord(wheel, ops);
            }
        }
        if (!clickAnimating)
            return;
    }
    const int W = trackMenu->GetViewportWidth(), H = trackMenu->GetViewportHeight();
    if (hit) {
        if (renderer->BeginRender(WedgeViewportBox(W, H), ops->GetCameraParameters(), Renderer::Overlay2D)) {
            ResourceIcon2D gauge(TextureID(98));
            gauge.SetSize(128, 256);
            gauge.SetOpacity(0.8);
            gauge.SetPosition(Vector2(downX, downY - 22));
            renderer->RenderResourceIcon2D(&gauge);
            // The mark's place on the gauge. The click shot is scaled to end at 0.5, half way down
            // the scale; during a drag the zoom operation supplies the amount.
            double t = 0.0;
            if (const Shot* shot = ops->GetActiveShot())
                t = shot->GetProgress() * 0.5;
            else if (const ZoomOperation* zoom =
                         dynamic_cast<const ZoomOperation*>(ops->GetActiveOperation(OperationZoom)))
                t = zoom->GetUnitAmount();
            ResourceIcon2D mark(TextureID(99));
            // The mark shrinks from 70 at t = 0 through 44 at 0.5 to 18 at 1, and the lower bound
            // of 10 keeps it visible beyond that. Its offset from downY goes from -72 to -6 over
            // the same range.
            const double side = std::max(10.0, (1.0 - t) * 70.0 + t * 18.0);
            mark.SetSize(side, side);
            mark.SetPosition(Vector2(downX, downY - 50 + t * 66.0 - 22));
            renderer->RenderResourceIcon2D(&mark);
            renderer->EndRender();
        }
        // Adds the camera to the open record on each drawn frame, in a drag as well as in the
        // click's shot.
        WedgeAddSubrecord(wheel, ops);
    } else {
        renderer->SetCursorID(CursorNoTarget);
        if (renderer->BeginRender(WedgeViewportBox(W, H), ops->GetCameraParameters(), Renderer::Overlay2D)) {
            WedgeDrawMessage(renderer, messageIcon, W);
            renderer->EndRender();
        }
    }
}

void ForwardRegionListener::OnTrackMenuActivate(bool active)
{
    RegionListener::OnTrackMenuActivate(active);
    WedgeTextures(trackMenu, active, {98, 99});
    WedgeStringTexture(trackMenu, active, StringID(31), messageIcon);
}

// ---------------------------------------------------------------------------
// Height

void HeightRegionListener::OnLeftMouseDown(int x, int y)
{
    RegionListener::OnLeftMouseDown(x, y);
    trackMenu->SetVisible(false);
    CameraOperations* ops = trackMenu->GetOrbwell();
    if (!ops)
        return;
    // The operation has to begin first: HeightOperation works out its limits in InitOperation, and
    // GetHeightFraction measures against them.
    ops->BeginOperation(OperationHeight, x, trackMenu->GetViewportHeight() - y - 1);
    const HeightOperation* height = dynamic_cast<const HeightOperation*>(ops->GetActiveOperation(OperationHeight));
    // Stored relative to the middle, so a fraction of 0.75 becomes 0.25. It stays fixed for the
    // gesture and is passed to the slider as the starting height.
    heightStart = height ? height->GetHeightFraction() - 0.5 : 0.0;
    WedgeBeginRecord(wheel, ops);
}

void HeightRegionListener::OnMouseMove(int x, int y)
{
    RegionListener::OnMouseMove(x, y);
    if (CameraOperations* ops = trackMenu->GetOrbwell())
        ops->UpdateOperationParams(x, trackMenu->GetViewportHeight() - y - 1, OperationHeight);
}

void HeightRegionListener::OnLeftMouseUp(int x, int y)
{
    RegionListener::OnLeftMouseUp(x, y);
    trackMenu->SetVisible(true);
    if (CameraOperations* ops = trackMenu->GetOrbwell()) {
        // Ended before the record is closed, so the history receives the camera as the finished
        // operation leaves it.
        ops->EndOperation(OperationHeight);
        WedgeEndRecord(wheel, ops);
    }
}

void HeightRegionListener::OnDraw()
{
    RegionListener::OnDraw();
    CameraOperations* ops = trackMenu->GetOrbwell();
    Renderer* renderer = trackMenu->GetRenderer();
    if (!mouseDown || !ops || !renderer)
        return;
    const int W = trackMenu->GetViewportWidth(), H = trackMenu->GetViewportHeight();
    if (!renderer->BeginRender(WedgeViewportBox(W, H), ops->GetCameraParameters(), Renderer::Overlay2D))
        return;
    // The press point is folded into the viewport so that the slider is drawn on screen even if
    // the stored coordinates lie outside it.
    const int ax = WrapViewportCoordinate(downX, W), ay = WrapViewportCoordinate(downY, H);
    if (ops->GetActiveOperation(OperationHeight)) {
        DrawHeightSlider(renderer, ops, ax, ay, heightStart);
        WedgeAddSubrecord(wheel, ops);
    } else {
        // Without a running height operation only the bare track appears, and nothing goes into
        // the history.
        ResourceIcon2D track(TextureID(95));
        track.SetSize(128, 128);
        track.SetPosition(Vector2(ax, ay));
        renderer->RenderResourceIcon2D(&track);
    }
    // From a successful BeginRender on, both branches must reach this call.
    renderer->EndRender();
}

void HeightRegionListener::OnTrackMenuActivate(bool active)
{
    RegionListener::OnTrackMenuActivate(active);
    WedgeTextures(trackMenu, active, {95, 96, 97});
}

// ---------------------------------------------------------------------------
// Roll

void RollRegionListener::OnLeftMouseDown(int x, int y)
{
    RegionListener::OnLeftMouseDown(x, y);
    trackMenu->SetVisible(false);
    // The ball is shown even without a host; the release hides it under the same condition, so the
    // two stay balanced.
    if (PivotBall* ball = WedgePivotBall(wheel))
        ball->SetVisible(true);
    if (CameraOperations* ops = trackMenu->GetOrbwell()) {
        ops->BeginOperation(OperationRoll, x, trackMenu->GetViewportHeight() - y - 1);
        WedgeBeginRecord(wheel, ops);
    }
}

void RollRegionListener::OnMouseMove(int x, int y)
{
    RegionListener::OnMouseMove(x, y);
    if (CameraOperations* ops = trackMenu->GetOrbwell())
        ops->UpdateOperationParams(x, trackMenu->GetViewportHeight() - y - 1, OperationRoll);
}

void RollRegionListener::OnLeftMouseUp(int x, int y)
{
    RegionListener::OnLeftMouseUp(x, y);
    trackMenu->SetVisible(true);
    if (PivotBall* ball = WedgePivotBall(wheel))
        ball->SetVisible(false);
    if (CameraOperations* ops = trackMenu->GetOrbwell()) {
        ops->EndOperation(OperationRoll);
        WedgeEndRecord(wheel, ops);
    }
}

void RollRegionListener::DrawTick(int x, int y, double length, double offset, double halfWidth, const Vector3& dir,
                                  const Vector3& axis)
{
    // Radii are measured from the centre with 48 as base. OnDraw passes offset -2.5 and length -6,
    // so the tick runs inward from 45.5 to 39.5, and a half width of 1.5 makes it 3 wide.
    const double r0 = offset + 48.0, r1 = r0 + length;
    const Vector3 e = dir.Cross(axis).Normalize();
    const Vector3 p(x, y, 0.0);
    // The corners go round the outline in order. Starting or listing them crosswise would make the
    // shape intersect itself.
    const Vector3 corners[4] = {p - e * halfWidth + dir * r0, p - e * halfWidth + dir * r1,
                                p + e * halfWidth + dir * r1, p + e * halfWidth + dir * r0};
    float vertices[12];
    for (int i = 0; i < 4; ++i) {
        vertices[3 * i] = float(corners[i].x);
        vertices[3 * i + 1] = float(corners[i].y);
        vertices[3 * i + 2] = float(corners[i].z);
    }
    Renderer::MaterialParams black;
    black.red = black.green = black.blue = 0.0f;
    black.alpha = 0.75f;
    black.texture = TextureNone;
    black.mode = 6;
    black.lineWidth = 4.0f;
    // The renderer is used unchecked here; OnDraw has tested it before calling.
    trackMenu->GetRenderer()->RenderGeometry(4, vertices, nullptr, &black);
}

void RollRegionListener::OnDraw()
{
    RegionListener::OnDraw();
    CameraOperations* ops = trackMenu->GetOrbwell();
    Renderer* renderer = trackMenu->GetRenderer();
    if (!mouseDown || !ops || !renderer)
        return;
    const int W = trackMenu->GetViewportWidth(), H = trackMenu->GetViewportHeight();
    const CameraParameters& camera = ops->GetCameraParameters();
    if (!renderer->BeginRender(WedgeViewportBox(W, H), camera, Renderer::Overlay2D))
        return;
    // Builds a view basis to find where the pivot appears on screen: l and u span the picture
    // plane and v gives the depth.
    const Vector3 v = (camera.target - camera.position).Normalize();
    const Vector3 l = camera.upVector.Cross(v).Normalize();
    const Vector3 u = v.Cross(l).Normalize();
    const Vector3 p = camera.pivot - camera.position;
    const double px = p.Dot(l), py = p.Dot(u), pz = p.Dot(v);
    const double deg = Math::DEG_TO_RAD;
    double hw = 0.0, hh = 0.0;
    if (camera.projection == Orthographic) {
        hw = camera.orthoWidth / 2.0;
        hh = camera.orthoHeight / 2.0;
    } else {
        // Half the visible width and height at the pivot's depth. The larger angle of each pair is
        // used, and a pivot at depth 0 gives 0, which is handled below.
        hw = std::max(std::tan(camera.fovLeft * deg), std::tan(camera.fovRight * deg)) * pz;
        hh = std::max(std::tan(camera.fovTop * deg), std::tan(camera.fovBottom * deg)) * pz;
    }
    // Has to precede the pixel positions, which divide by the corrected extents.
    AdjustForAspectRatio(camera, W, H, hw, hh);
    // A degenerate view (pivot on the eye plane) puts the dial in the middle.
    const int X = hw != 0.0 ? int((0.5 - 0.5 * px / hw) * W) : W / 2;
    // px counts toward the left, so it is subtracted, while py is added. With W = 800 and px / hw
    // = 0.5, X is 200; with H = 600 and py / hh = 0.5, Y is 450.
    const int Y = hh != 0.0 ? int((0.5 + 0.5 * py / hh) * H) : H / 2;
    if (const RollOperation* roll = dynamic_cast<const RollOperation*>(ops->GetActiveOperation(OperationRoll))) {
        ResourceIcon2D dial(TextureID(101));
        dial.SetSize(128, 128);
        dial.SetPosition(Vector2(X, Y));
        renderer->RenderResourceIcon2D(&dial);
        const Vector3 r = roll->GetReferencePoint();
        const Vector3 right = v.Cross(camera.upVector).Normalize();
        const Vector3 up = (v.Cross(right) * -1.0).Normalize();
        // Expresses the reference point in screen axes and drops its depth, so the tick turns
        // around the dial as the camera rolls.
        const Vector3 d = Vector3(right.Dot(r), up.Dot(r), 0.0).Normalize();
        // A reference along the view axis gives no direction to show.
        if (d.Length() > 0.0)
            DrawTick(X, Y, -6.0, -2.5, 1.5, d, Vector3(0, 0, -1));
    }
    renderer->EndRender();
}

void RollRegionListener::OnTrackMenuActivate(bool active)
{
    RegionListener::OnTrackMenuActivate(active);
    WedgeTextures(trackMenu, active, {101});
}

// ---------------------------------------------------------------------------
// Rewind

void RewindRegionListener::ShowTimelineTimer::OnTimer()
{
    // The timers only forward to the wedge. OpenTimeline and CloseTimeline check the state
    // themselves, so a timer that fires late does no harm.
    wedge->OpenTimeline();
}

void RewindRegionListener::HideTimelineTimer::OnTimer()
{
    wedge->CloseTimeline();
}

RewindRegionListener::RewindRegionListener(TrackMenu* menu, Helmdial* w)
    : RegionListener(menu), wheel(w), showTimer(new ShowTimelineTimer(this)), hideTimer(new HideTimelineTimer(this))
{
}

RewindRegionListener::~RewindRegionListener()
{
    // The timers hold a plain pointer to this listener and must not outlive it.
    delete showTimer;
    delete hideTimer;
}

bool RewindRegionListener::TimelineOpen() const
{
    return wheel && wheel->GetHistory() && wheel->GetHistory()->IsTimelineOpen();
}

void RewindRegionListener::OpenTimeline()
{
    RewindHistory* history = wheel ? wheel->GetHistory() : nullptr;
    CameraOperations* ops = trackMenu->GetOrbwell();
    // Reached from the timer, from a move and from a click, so a timeline that is already open is
    // left alone.
    if (!history || !ops || history->IsTimelineOpen())
        return;
    // Thumbnails are refreshed before opening, so the timeline appears with current pictures.
    history->UpdateThumbnails();
    history->OpenTimeline(Vector2(downX, downY), ops->GetCameraParameters());
    ops->Redraw();
}

void RewindRegionListener::CloseTimeline()
{
    RewindHistory* history = wheel ? wheel->GetHistory() : nullptr;
    if (!history || !history->IsTimelineOpen())
        return;
    history->CloseTimeline(Vector2(mouseX, mouseY));
    trackMenu->SetVisible(true);
    if (CameraOperations* ops = trackMenu->GetOrbwell())
        ops->Redraw();
}

void RewindRegionListener::OnLeftMouseDown(int x, int y)
{
    RegionListener::OnLeftMouseDown(x, y);
    trackMenu->SetVisible(false);
    // Holding still for 0.25 opens the timeline, moving opens it sooner, and a quick release
    // cancels the timer and counts as a click.
    showTimer->Start(0.25, false);
}

void RewindRegionListener::OnMouseMove(int x, int y)
{
    RegionListener::OnMouseMove(x, y);
    // A drift of up to 3 pixels on either axis still counts as a click; the fourth opens the
    // timeline. The timer is stopped first because its work is done here.
    if (mouseDown && !TimelineOpen() && (std::abs(x - downX) > 3 || std::abs(y - downY) > 3)) {
        showTimer->Stop();
        OpenTimeline();
    }
    CameraOperations* ops = trackMenu->GetOrbwell();
    // A running hideTimer means the timeline is only on brief display after a click, and pointer
    // moves must not scrub it. TimelineOpen has already made sure that wheel and history exist.
    if (TimelineOpen() && !hideTimer->IsRunning() && ops) {
        RewindHistory* history = wheel->GetHistory();
        history->SlideTimeline(Vector2(x, y));
        CameraParameters camera;
        ops->ReadCamera(camera);
        history->GetInterpolatedCamera(camera);
        ops->ApplyCamera(camera);
        ops->Redraw();
    }
}

void RewindRegionListener::OnLeftMouseUp(int x, int y)
{
    // Read before the base handler, which handles the release and may change the flag. A release
    // without a press on this wedge then does nothing more.
    const bool pressed = mouseDown;
    RegionListener::OnLeftMouseUp(x, y);
    if (!pressed)
        return;
    showTimer->Stop();
    RewindHistory* history = wheel ? wheel->GetHistory() : nullptr;
    CameraOperations* ops = trackMenu->GetOrbwell();
    if (!history || !ops)
        return;
    if (history->IsTimelineOpen()) {
        // Taken before CloseTimeline, while the bracket still stands at the chosen element.
        const Vector2 b = history->GetBracketPosition();
        history->CloseTimeline(Vector2(x, y));
        if (mouseDrag) {
            // The wheel goes to the chosen thumbnail.
            if (trackMenu->GetRenderer())
                trackMenu->GetRenderer()->SetCursorPosition(int(b.x), int(b.y));
            // Moving the cursor alone would leave the menu at the old place, so it is told of the
            // new position as well.
            trackMenu->OnMouseMove(int(b.x), int(b.y));
        }
        trackMenu->SetVisible(true);
        ops->Redraw();
        return;
    }
    CameraParameters camera;
    // A click goes one element back and animates there. When there is nothing earlier, no shot
    // begins, but the timeline is still shown.
    if (history->ShiftBackOneElement() && history->GetTransitionCamera(camera)) {
        TransitionShotParameters shot;
        shot.camera = camera;
        shot.ease = 1.0;
        shot.duration = 0.5;
        ops->BeginShot(shot);
    }
    // The timeline shows briefly and closes by itself.
    OpenTimeline();
    // Equal to the shot's duration of 0.5, so the timeline closes at about the time the camera
    // arrives.
    hideTimer->Start(0.5, false);
}

void RewindRegionListener::OnDraw()
{
    RegionListener::OnDraw();
    if (!mouseDown && !hideTimer->IsRunning())
        return;
    RewindHistory* history = wheel ? wheel->GetHistory() : nullptr;
    CameraOperations* ops = trackMenu->GetOrbwell();
    Renderer* renderer = trackMenu->GetRenderer();
    if (!history || !ops || !renderer)
        return;
    // A closed timeline with entries has nothing to draw. An empty one goes on, so that the
    // message can explain why nothing opens.
    if (history->IsTimelineOpen())
        history->Draw(ops->GetCameraParameters());
    else if (!history->IsTimelineEmpty())
        return;
    const int W = trackMenu->GetViewportWidth(), H = trackMenu->GetViewportHeight();
    if (!renderer->BeginRender(WedgeViewportBox(W, H), ops->GetCameraParameters(), Renderer::Overlay2D))
        return;
    if (history->IsTimelineEmpty()) {
        if (WedgeShowMessages(wheel))
            WedgeDrawMessage(renderer, emptyMessage, W);
    } else if (!hideTimer->IsRunning() && bracketIcon &&
               ((wheel && wheel->GetParameters().showToolHUDs) || WedgeOnBasicWheel(wheel))) {
        Vector2 b = history->GetBracketPosition();
        // Keeps the label 76 away from the bracket and turns it to the other side near the edge: y
        // = 50 gives 126, and y = 200 gives 124.
        b.y += b.y < 76.0 ? 76.0 : -76.0;
        bracketIcon->SetPosition(b);
        renderer->RenderDynamicIcon2D(bracketIcon);
    }
    renderer->EndRender();
}

void RewindRegionListener::OnTrackMenuActivate(bool active)
{
    RegionListener::OnTrackMenuActivate(active);
    // Held while the menu is active, so the textures are in use before a press opens the timeline.
    WedgeTextures(trackMenu, active, {89, 90, 91, 92, 100});
    WedgeStringTexture(trackMenu, active, StringID(52), bracketIcon);
    WedgeStringTexture(trackMenu, active, StringID(33), emptyMessage);
}

} // namespace Orbwell
