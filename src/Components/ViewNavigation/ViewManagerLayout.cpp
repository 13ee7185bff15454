// The view manager's drawing, layout of the widgets around each other and
// the ribbon, and the camera commands recorded in the rewind history.
#include "ViewNavigation/Cam3DController.h"
#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/NavigationBar.h"
#include "ViewNavigation/NavigationTools.h"
#include "ViewNavigation/RewindHistory.h"
#include "ViewNavigation/Tool.h"
#include "ViewNavigation/Toolbar.h"
#include "ViewNavigation/ViewManager.h"

#include <cmath>

namespace Orbwell {

// ---------------------------------------------------------------------------
// Drawing

void ViewManager::OnDraw()
{
    // The scene pass comes first so that the overlay widgets are drawn after the pivot ball.
    OnDrawInScene();
    OnDrawOverlay();
}

void ViewManager::OnDrawInScene()
{
    if (pivotBall)
        pivotBall->Draw();
}

void ViewManager::OnDrawOverlay()
{
    // Without a renderer the whole pass is skipped, including the check below that ends a finished
    // wheel zoom.
    if (!renderer)
        return;
    // Pointer requests of the pass are kept; the last is applied once.
    renderer->QueueSetCursorID(true);
    // From here on the drawing order is also the cursor priority: a request made by a later part
    // replaces an earlier one.
    if (storyboard)
        storyboard->Draw();
    if (mouseOrbitTool)
        mouseOrbitTool->OnDraw();
    if (mousePanTool)
        mousePanTool->OnDraw();
    if (mouseWheelZoomTool) {
        mouseWheelZoomTool->OnDraw();
        // A wheel zoom has no button release to close it, so its end is noticed here, when the
        // tool stops operating. The last mouse position is then routed again, so the widgets can
        // respond to a pointer that has not moved since.
        if (zoomingWithMouse && !mouseWheelZoomTool->IsOperating()) {
            EndMiddleMouseNavigation();
            OnMouseMove(mouseX, mouseY);
        }
    }
    bool cursorChosen = false;
    if (activeTool) {
        activeTool->OnDraw();
        // A tool in the middle of an operation counts as having chosen its cursor, though none is
        // set for it here; this keeps the default further down from replacing whatever it asked
        // for while drawing. An idle tool gets its cursor only if the policy allows it.
        if (activeTool->IsOperating()) {
            cursorChosen = true;
        } else if (WantActiveToolEnabled()) {
            renderer->SetCursorID(activeTool->GetCursorID());
            cursorChosen = true;
        }
    }
    if (!cleanScreen && helmdial) {
        helmdial->SetEnabled(WantHelmdialEnabled());
        helmdial->SetVisible(WantHelmdialVisible());
        helmdial->DrawOverlay();
    }
    bool cubeChoseCursor = false;
    if (!cleanScreen && orientrix) {
        OrientrixParameters& params = orientrix->GetParameters();
        // The policy is mixed into the cube's own flag for this one draw and then taken out again.
        // If the host left the flag false and the policy says no, the cube draws with true and the
        // flag is false again afterwards; without the restore, one refusal would disable the cube
        // for good.
        const bool disabled = params.interactionDisabled;
        params.interactionDisabled = disabled || !WantOrientrixEnabled();
        orientrix->Draw();
        params.interactionDisabled = disabled;
        // A running drag outranks the hover tests, so the cursor stays the same while the pointer
        // passes over other parts of the cube. Compass parts fail the second test and fall through
        // to the third.
        if (cubeDragSeen) {
            renderer->SetCursorID(CursorID(1));
            cubeChoseCursor = true;
        } else if (orientrix->IsMouseOnGeometryPart() && !orientrix->IsMouseOnCompassPart()) {
            renderer->SetCursorID(CursorID(24));
            cubeChoseCursor = true;
        } else if (orientrix->IsMouseOnPart()) {
            renderer->SetCursorID(CursorID(26));
            cubeChoseCursor = true;
        }
    }
    // The default applies when neither tool nor cube chose a cursor and the wheel has no active
    // track menu. It has to come before the bars and the 3D controller, or it would replace the
    // cursors they request.
    if (!cursorChosen && !cubeChoseCursor && !(helmdial && helmdial->GetActiveTrackMenu()))
        renderer->SetCursorID(CursorID(27));
    if (!cleanScreen && navigationBar)
        navigationBar->Draw();
    for (Toolbar* toolbar : toolbars)
        toolbar->Draw();
    if (cam3DController)
        cam3DController->Draw();
    // Closes the queue opened at the top. An early return added between the two would leave cursor
    // requests queued after the pass.
    renderer->QueueSetCursorID(false);
}

// ---------------------------------------------------------------------------
// Viewport and layout

bool ViewManager::CubeVisible() const
{
    return orientrix && orientrix->GetParameters().visible;
}

Box2 ViewManager::GetOrientrixBounds() const
{
    return Box2(Vector2(0, 0), Vector2(0, 0));
}

void ViewManager::SetViewportSize(int width, int height)
{
    if (width == viewportWidth && height == viewportHeight)
        return;
    viewportWidth = width;
    viewportHeight = height;
    // The camera operations keep their own copy of the size, so it is updated before any widget is
    // laid out.
    if (cameraOperations) {
        ApplicationParameters& app = cameraOperations->GetApplicationParameters();
        app.viewportWidth = width;
        app.viewportHeight = height;
    }
    if (Toolbar* barToolbar = NavBarToolbar()) {
        if (orientrix)
            barToolbar->SetOrientrixLocation(orientrix->GetParameters().location);
        barToolbar->SetOrientrixBounds(GetOrientrixBounds());
    }
    Refresh();
}

// The order of the steps matters, because later ones read what earlier ones set: toolbar bounds
// give the cube's margin, that margin places a linked navigation bar, and the bar's position and
// height then lift the storyboard.
void ViewManager::Refresh()
{
    const int W = viewportWidth, H = viewportHeight;
    if (navigationBar) {
        if (orientrix)
            navigationBar->SetOrientrixIsVisible(CubeVisible());
        if (helmdial)
            navigationBar->SetActiveHelmdial(Helmdial::WheelType(helmdial->GetActiveWheel()));
        if (storyboard)
            navigationBar->SetItemSelected(NavigationBar::StoryboardTag, storyboard->IsVisible());
    }
    Toolbar* topToolbar = nullptr;
    for (Toolbar* toolbar : toolbars) {
        toolbar->SetViewportSize(W, H);
        // If several visible toolbars sit in this corner, the last in the list wins.
        if (toolbar->IsVisible() && toolbar->GetPosition() == Toolbar::TopRightCorner)
            topToolbar = toolbar;
    }
    int topWidth = 0, topHeight = 0;
    if (topToolbar) {
        // Bounds store half sizes, so doubling gives the full extent, with fractions cut off: a
        // half height of 14.75 becomes 29.
        topWidth = int(2.0 * topToolbar->GetToolbarBounds().halfSize.x.GetValue());
        topHeight = int(2.0 * topToolbar->GetToolbarBounds().halfSize.y.GetValue());
    }
    if (orientrix) {
        orientrix->SetViewportSize(W, H);
        OrientrixParameters& params = orientrix->GetParameters();
        // The room the cube needs, with 40 percent added for the compass: a size of 100 counts as
        // 140 in the tests below.
        int s = orientrix->GetScreenSize();
        if (params.showCompass)
            s = int(s * 1.4);
        const bool ribbonShown = IsRibbonVisible();
        switch (params.location) {
        // A negative margin moves the cube down from the top edge. The ribbon is measured from the
        // left, so it matters here only when too little room is left beside it: with W 1000, a
        // ribbon of 900 and s 140, the remaining 100 is too narrow. The ribbon's height then
        // replaces the toolbar's; the two are not added.
        case OrientrixParameters::TopRight:
            params.marginY = topToolbar ? -topHeight : 0;
            if (ribbonShown && W - ribbonWidth < s)
                params.marginY = -ribbonHeight;
            break;
        // On the left the cube is under the ribbon whenever that is shown. Otherwise the toolbar
        // in the opposite corner matters only if it reaches across: W 800 less a toolbar of 700
        // leaves 100, which is under 140.
        case OrientrixParameters::TopLeft:
            if (ribbonShown)
                params.marginY = -ribbonHeight;
            else if (topToolbar && W - topWidth < s)
                params.marginY = -topHeight;
            else
                params.marginY = 0;
            break;
        // Resetting to zero drops a margin left from an earlier top location.
        default:
            params.marginY = 0;
            break;
        }
    }
    if (navigationBar) {
        // A linked bar gets its corner, offset and limits from the cube, so this must follow the
        // margin computed above. An unlinked bar may use the whole viewport.
        if (Toolbar* barToolbar = NavBarToolbar()) {
            if (navigationBar->IsLinkedToOrientrix() && orientrix)
                LinkNavBarToOrientrix();
            else
                barToolbar->SetSizeLimits(W, H);
            // Zeros are passed on purpose when the ribbon is hidden, since the toolbar would
            // otherwise keep the last size it was given.
            if (IsRibbonVisible())
                barToolbar->SetRibbonSize(ribbonWidth, ribbonHeight);
            else
                barToolbar->SetRibbonSize(0, 0);
            if (orientrix) {
                barToolbar->SetOrientrixBounds(GetOrientrixBounds());
                barToolbar->SetOrientrixLocation(orientrix->GetParameters().location);
            }
        }
        navigationBar->SetViewportSize(W, H);
    }
    if (helmdial) {
        helmdial->SetViewportSize(W, H);
        // The welcome menu sits at the left edge, so it is raised for a visible storyboard or for
        // a cube at the bottom left. With a cube size of 100, a menu factor of 1.25 gives 125 plus
        // 50, so y is 175; without that menu and without the compass, y is 100.
        int y = 0;
        if (storyboard && storyboard->IsVisible()) {
            y = 300;
        } else if (orientrix && orientrix->GetParameters().location == OrientrixParameters::BottomLeft) {
            const OrientrixParameters& params = orientrix->GetParameters();
            const float c = float(orientrix->GetScreenSize());
            if (params.showUCSMenu) {
                const float f = params.showCompass ? params.ucsMenuCompassY : params.ucsMenuY;
                y = int(std::ceil(c * f)) + 50;
            } else {
                y = params.showCompass ? int(std::ceil(c * params.compassScale)) : int(c);
            }
        }
        helmdial->SetWelcomeMenuPosition(0, y);
    }
    if (storyboard) {
        // A visible cube in a bottom corner takes room from the storyboard: on the left it shifts
        // the start, on the right it shortens the width. With a size of 100 and the compass shown,
        // f is 130, so a viewport 1000 wide leaves 870 on the right-hand case.
        int x = 0, width = W, y = 0;
        if (CubeVisible()) {
            const OrientrixParameters& params = orientrix->GetParameters();
            const float size = float(orientrix->GetScreenSize());
            const int f = int(std::ceil(size * (params.showCompass ? 1.3f : 1.0f)));
            if (params.location == OrientrixParameters::BottomLeft)
                x = f;
            else if (params.location == OrientrixParameters::BottomRight)
                width = W - f;
        }
        if (navigationBar && navigationBar->IsVisible()) {
            Toolbar* barToolbar = NavBarToolbar();
            // Only a bar docked along the bottom lifts the storyboard; one in a bottom corner does
            // not.
            if (barToolbar && barToolbar->GetPosition() == Toolbar::Bottom)
                y = int(2.0 * barToolbar->GetToolbarBounds().halfSize.y.GetValue());
        }
        storyboard->SetPosition(x, y);
        storyboard->SetViewportSize(width, H);
    }
}

// Stacks a linked navigation bar against the cube, in the same corner, and limits its length to
// the height that is left. It relies on marginY being current, which Refresh ensures by setting it
// first.
void ViewManager::LinkNavBarToOrientrix()
{
    if (!navigationBar || !navigationBar->IsLinkedToOrientrix() || !orientrix)
        return;
    Toolbar* toolbar = NavBarToolbar();
    if (!toolbar)
        return;
    int w = 0, h = 0;
    GetOrientrixSize(w, h);
    // Height left beside the cube, less two pixels: a viewport of 800 and a cube of 150 give 648.
    int limit = viewportHeight - h - 2;
    const int o = orientrix->GetParameters().marginY;
    const int W = viewportWidth;
    switch (orientrix->GetParameters().location) {
    case OrientrixParameters::TopRight:
    case OrientrixParameters::TopLeft:
        toolbar->SetPosition(orientrix->GetParameters().location == OrientrixParameters::TopRight
                                 ? Toolbar::TopRightCorner
                                 : Toolbar::TopLeftCorner);
        // The margin is zero or negative here, so subtracting it moves the bar down with the cube,
        // and adding it to the limit takes the same amount off the length. With h 150 and o -30,
        // the offset is 180 and the limit 618, together 798 of 800.
        toolbar->SetCornerOffset(Vector2(0, h - o));
        toolbar->SetSizeLimits(W, limit + o);
        break;
    case OrientrixParameters::BottomRight:
        toolbar->SetPosition(Toolbar::BottomRightCorner);
        toolbar->SetCornerOffset(Vector2(0, o + h));
        // The bar grows up towards the ribbon, which is in its way only if the bar is wider than
        // the gap to the right of it. With W 1000 and a ribbon of 900 the gap is 100, so a bar 120
        // wide loses the ribbon's height.
        if (IsRibbonVisible() && 2.0 * toolbar->GetToolbarBounds().halfSize.x.GetValue() > W - ribbonWidth)
            limit -= ribbonHeight;
        toolbar->SetSizeLimits(W, limit < 0 ? 0 : limit);
        break;
    case OrientrixParameters::BottomLeft:
        toolbar->SetPosition(Toolbar::BottomLeftCorner);
        toolbar->SetCornerOffset(Vector2(0, o + h));
        // In the left corner the ribbon is always above the bar, so no width test is needed.
        if (IsRibbonVisible())
            limit -= ribbonHeight;
        toolbar->SetSizeLimits(W, limit < 0 ? 0 : limit);
        break;
    default:
        break;
    }
}

void ViewManager::GetOrientrixSize(int& width, int& height) const
{
    width = height = 0;
    if (!IsOrientrixVisible())
        return;
    orientrix->GetRegionSize(width, height);
    // An unlinked bar gets a gap of 10 added to the cube's height; a linked one attaches directly.
    // The link is read without a null test, so NavBarToolbar must return null whenever there is no
    // navigation bar.
    if (NavBarToolbar() && !navigationBar->IsLinkedToOrientrix())
        height += 10;
}

bool ViewManager::SetOrientrixVisible(bool visible)
{
    if (!orientrix || orientrix->GetParameters().visible == visible)
        return false;
    orientrix->GetParameters().visible = visible;
    Refresh();
    return true;
}

bool ViewManager::IsOrientrixVisible() const
{
    return CubeVisible();
}

bool ViewManager::SetNavigationBarVisible(bool visible)
{
    if (!navigationBar || navigationBar->IsVisible() == visible)
        return false;
    navigationBar->SetVisible(visible);
    Refresh();
    return true;
}

bool ViewManager::IsNavigationBarVisible() const
{
    return navigationBar && navigationBar->IsVisible();
}

bool ViewManager::SetNavigationBarLinkedToOrientrix(bool linked)
{
    if (!navigationBar || navigationBar->IsLinkedToOrientrix() == linked)
        return false;
    navigationBar->SetLinkedToOrientrix(linked);
    Refresh();
    return true;
}

bool ViewManager::IsNavigationBarLinkedToOrientrix() const
{
    return navigationBar && navigationBar->IsLinkedToOrientrix();
}

bool ViewManager::SetRibbonVisible(bool visible)
{
    if (ribbonVisible == visible)
        return false;
    ribbonVisible = visible;
    Refresh();
    return true;
}

bool ViewManager::IsRibbonVisible() const
{
    // Layout code asks this method and not the raw flag, so clean screen frees the ribbon's space
    // without forgetting the host's setting.
    return ribbonVisible && !cleanScreen;
}

bool ViewManager::SetRibbonSize(int width, int height)
{
    if (width == ribbonWidth && height == ribbonHeight)
        return false;
    ribbonWidth = width;
    ribbonHeight = height;
    Refresh();
    return true;
}

void ViewManager::SetCleanScreen(bool clean)
{
    if (clean == cleanScreen)
        return;
    cleanScreen = clean;
    // A new layout is needed because the ribbon's effective visibility may just have changed, and
    // margins and bar limits depend on it.
    Refresh();
}

const std::wstring& ViewManager::GetTooltip() const
{
    // The first widget under the mouse with a text wins: toolbars, navigation bar, storyboard,
    // then cube. One with an empty text does not end the search, so a widget further down can
    // still answer.
    for (Toolbar* toolbar : toolbars)
        if (toolbar->IsVisible() && toolbar->IsMouseInRegion() && !toolbar->GetTooltip().empty())
            return toolbar->GetTooltip();
    if (navigationBar && navigationBar->IsVisible() && navigationBar->IsMouseInRegion() &&
        !navigationBar->GetTooltip().empty())
        return navigationBar->GetTooltip();
    if (storyboard && storyboard->IsVisible() && storyboard->IsMouseInRegion() &&
        !storyboard->GetTooltip().empty())
        return storyboard->GetTooltip();
    if (orientrix && orientrix->IsMouseInRegion() && !orientrix->GetTooltip().empty())
        return orientrix->GetTooltip();
    return emptyTooltip;
}

// ---------------------------------------------------------------------------
// Camera commands

CameraParameters ViewManager::CurrentCamera() const
{
    // Works on a local copy, so reading the host's camera does not alter the cached one. Callers
    // must have checked cameraOperations, as there is no null test here.
    CameraParameters camera = cameraOperations->GetCameraParameters();
    cameraOperations->ReadCamera(camera);
    return camera;
}

bool ViewManager::RecordedFit(int kind, const Vector3& center, double radius, const Box3* box)
{
    if (!cameraOperations)
        return false;
    // A history entry starts from where the view is, even when this is
    // the first move.
    const CameraParameters before = CurrentCamera();
    RewindHistory* history = GetRewindHistory();
    // The element must begin before the fit starts, while the view is still at its old place.
    // History may be null; the move then runs unrecorded.
    if (history)
        history->BeginElementRecord(before);
    bool result = false;
    switch (kind) {
    case 0:
        result = cameraOperations->FitAllToView();
        break;
    case 1:
        result = cameraOperations->FitSelectionToView();
        break;
    case 2:
        result = cameraOperations->TransitionCameraToFitBoundingSphere(center, radius);
        break;
    default:
        result = cameraOperations->TransitionCameraToFitBoundingBox(center, *box);
        break;
    }
    // Comes after the switch because the shot to watch does not exist until the fit has started
    // it.
    WatchRecordedShot(history);
    if (pivotBall) {
        // Uses the camera from before the fit, so the ball takes the old pivot and a size that
        // matches it.
        pivotBall->SetPosition(before.pivot);
        pivotBall->UpdateSize(before);
    }
    return result;
}

bool ViewManager::FitAllToView()
{
    return RecordedFit(0, Vector3(), 0.0, nullptr);
}

bool ViewManager::FitSelectionToView()
{
    return RecordedFit(1, Vector3(), 0.0, nullptr);
}

bool ViewManager::FitBoundsToView(const Vector3& center, double radius)
{
    return RecordedFit(2, center, radius, nullptr);
}

bool ViewManager::FitBoundBoxToView(const Vector3& center, Box3 box)
{
    // The address of the by-value parameter is valid just for this call, which is enough because
    // RecordedFit passes the box on before it returns.
    return RecordedFit(3, center, 0.0, &box);
}

bool ViewManager::FitToView()
{
    return FitSelectionToView();
}

// Turns the view on the spot until it is level: the position and the distance to the target stay,
// while the direction loses its part along the world's up and the pivot moves to the new target.
bool ViewManager::LevelCamera()
{
    if (!cameraOperations)
        return false;
    CameraParameters camera = CurrentCamera();
    Vector3 up = cameraOperations->GetApplicationParameters().worldUpDirection;
    up.Normalize();
    RewindHistory* history = GetRewindHistory();
    if (history)
        history->BeginElementRecord(camera);
    Vector3 d = camera.target - camera.position;
    const double dist = d.Length();
    d.Normalize();
    Vector3 n;
    // The double cross product leaves the part of d at right angles to up. For up (0,0,1) and d
    // (0.6,0,0.8) it gives (0.6,0,0), normalized to (1,0,0). When d is nearly parallel to up that
    // part shrinks to almost nothing and has no usable direction, hence the test.
    if (1.0 - std::fabs(d.Dot(up)) > 1.1920929e-7) {
        n = up.Cross(d.Cross(up));
        n.Normalize();
    } else {
        // Looking straight along the up direction: turn towards the old up.
        n = camera.upVector;
        n.Normalize();
    }
    camera.upVector = up;
    // From position (0,0,10) with n (1,0,0) and a distance of 5, target and pivot both become
    // (5,0,10).
    camera.target = camera.position + n * dist;
    camera.pivot = camera.target;
    TransitionShotParameters params;
    params.camera = camera;
    params.ease = 1.0;
    params.duration = 0.5;
    cameraOperations->BeginShot(params);
    // Must follow BeginShot, since it is the running shot that ends the history element begun
    // above.
    WatchRecordedShot(history);
    return true;
}

// Hands over just the center and timing and leaves the camera path to the shot. The current camera
// is read only when there is a history to record it in.
bool ViewManager::RestoreCenter(const Vector3& center)
{
    if (!cameraOperations)
        return false;
    RewindHistory* history = GetRewindHistory();
    if (history)
        history->BeginElementRecord(CurrentCamera());
    CenterShotParameters params;
    params.center = center;
    params.easeEnd = 1.0;
    params.duration = 1.0;
    cameraOperations->BeginShot(params);
    WatchRecordedShot(history);
    return true;
}

} // namespace Orbwell
