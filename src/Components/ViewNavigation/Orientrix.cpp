/*
 * Runs an orientation cube in a corner of the viewport: hover state, clicks that start view shots,
 * drags that orbit, menus and a coordinate-system label. Update reads the camera in the cube's own
 * frame, refreshes the part under the cursor and then the opacity, and the mouse handlers act on
 * the part it found. A press arms a click, movement past the threshold turns it into an orbit with
 * temporary settings, and the release restores those or starts a shot. An observer on the shot
 * closes the rewind record that its start opened. Camera operations, renderer and history are used
 * through pointers and not deleted here.
 */
#include "ViewNavigation/Orientrix.h"

#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/Icons.h"
#include "ViewNavigation/NavigationMath.h"
#include "ViewNavigation/RewindHistory.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Orbwell {

namespace {

// Compared with one minus a cosine, so it allows an angle of about 0.03 degrees.
constexpr double kAxisEps = 1.1920929e-7;

// x is the front axis, y the up axis and z their cross product, which the table names Left. The
// first 26 rows follow the order that StandardDirections produces. The compass rows have no name,
// so they must not be turned into a string.
struct PartRow {
    double x, y, z;
    const char* name;
};

// Faces, edges and corners, then the four compass letters.
const PartRow kParts[30] = {
    {-1, 0, 0, "Back"},
    {1, 0, 0, "Front"},
    {0, -1, 0, "Bottom"},
    {0, 1, 0, "Top"},
    {0, 0, -1, "Right"},
    {0, 0, 1, "Left"},
    {-1, -1, 0, "Back Bottom"},
    {-1, 1, 0, "Back Top"},
    {1, -1, 0, "Front Bottom"},
    {1, 1, 0, "Front Top"},
    {0, -1, -1, "Right Bottom"},
    {0, -1, 1, "Left Bottom"},
    {0, 1, -1, "Right Top"},
    {0, 1, 1, "Left Top"},
    {-1, 0, -1, "Back Right"},
    {1, 0, -1, "Front Right"},
    {-1, 0, 1, "Back Left"},
    {1, 0, 1, "Front Left"},
    {-1, -1, -1, "Back Right Bottom"},
    {-1, -1, 1, "Back Left Bottom"},
    {-1, 1, -1, "Back Right Top"},
    {-1, 1, 1, "Back Left Top"},
    {1, -1, -1, "Front Right Bottom"},
    {1, -1, 1, "Front Left Bottom"},
    {1, 1, -1, "Front Right Top"},
    {1, 1, 1, "Front Left Top"},
    {1, 0, 0, nullptr},
    {-1, 0, 0, nullptr},
    {0, 0, 1, nullptr},
    {0, 0, -1, nullptr},
};

// The ring sectors 30 to 57 as (a, b) of the direction (a, 0, b).
const int kSectors[28][2] = {
    {1, -3}, {1, -2}, {2, -3}, {1, -1}, {3, -2}, {2, -1}, {3, -1}, {3, 1}, {2, 1}, {3, 2},
    {1, 1}, {2, 3}, {1, 2}, {1, 3}, {-1, 3}, {-1, 2}, {-2, 3}, {-1, 1}, {-3, 2}, {-2, 1},
    {-3, 1}, {-3, -1}, {-2, -1}, {-3, -2}, {-1, -1}, {-2, -3}, {-1, -2}, {-1, -3},
};

const char* const kOverlayNames[6] = {"Rotate Counter-Clockwise", "Rotate Clockwise", "Home", "", "", ""};

// Rounding can push the dot product of two unit vectors slightly past 1, where acos gives NaN,
// hence the clamp. The result covers 0 to 180; callers use a sign test to extend it to 360.
double Degrees(double cosine)
{
    return std::acos(Math::Clamp(cosine, -1.0, 1.0)) * Math::RAD_TO_DEG;
}

} // namespace

OrientrixObserver::~OrientrixObserver() = default;

void OrientrixTransitionShotObserver::OnShotEnded(const Shot*, const CameraParameters&)
{
    if (orientrix) {
        // Cleared first, because the shot is over and DetachFromShot must not try to end it again.
        orientrix->watchedShot = nullptr;
        orientrix->OnTransitionEnded();
    }
}

// ---------------------------------------------------------------------------
// Life

Orientrix::Orientrix() : transitionObserver(new OrientrixTransitionShotObserver(this))
{
    ApplyLocationAndSize();
    InitCompassTables();
}

// The copy gets an observer of its own, since an observer reports to a single cube.
Orientrix::Orientrix(const Orientrix& other) : transitionObserver(new OrientrixTransitionShotObserver(this))
{
    CopyState(other);
}

Orientrix& Orientrix::operator=(const Orientrix& other)
{
    if (this != &other) {
        // Labels belong to the renderer that made them; this cube's go first.
        if (renderer) {
            if (ucsMenuLabel)
                renderer->DestroyDynamicIcon(ucsMenuLabel);
            if (ucsMenuLabelHighlighted)
                renderer->DestroyDynamicIcon(ucsMenuLabelHighlighted);
        }
        // Must precede CopyState, which replaces the cameraOperations pointer through which this
        // cube's own shot is ended.
        DetachFromShot();
        CopyState(other);
    }
    return *this;
}

// transitionObserver and watchedShot are not copied: a running transition stays with the cube that
// started it.
void Orientrix::CopyState(const Orientrix& o)
{
    parameters = o.parameters;
    screenSize = o.screenSize;
    viewportWidth = o.viewportWidth;
    viewportHeight = o.viewportHeight;
    mouseX = o.mouseX;
    mouseY = o.mouseY;
    pressX = o.pressX;
    pressY = o.pressY;
    lastX = o.lastX;
    lastY = o.lastY;
    compassDragX = o.compassDragX;
    compassDragY = o.compassDragY;
    invertCompassDragX = o.invertCompassDragX;
    invertCompassDragY = o.invertCompassDragY;
    cameraOperations = o.cameraOperations;
    renderer = o.renderer;
    rewindHistory = o.rewindHistory;
    hoveredPart = o.hoveredPart;
    highlightedPart = o.highlightedPart;
    hoveredOverlayPart = o.hoveredOverlayPart;
    pickedOverlayPart = o.pickedOverlayPart;
    pressedOverlayPart = o.pressedOverlayPart;
    closestPart = o.closestPart;
    closestPartAlignment = o.closestPartAlignment;
    proximity = o.proximity;
    opacity = o.opacity;
    mouseInRegion = o.mouseInRegion;
    menuOpen = o.menuOpen;
    dragActive = o.dragActive;
    buttonDown = o.buttonDown;
    clickPending = o.clickPending;
    savedOrbitMultiplier = o.savedOrbitMultiplier;
    savedPreserveOrbitUpDirection = o.savedPreserveOrbitUpDirection;
    savedAlignOrbitUpDirection = o.savedAlignOrbitUpDirection;
    anchorX = o.anchorX;
    anchorY = o.anchorY;
    directionX = o.directionX;
    directionY = o.directionY;
    std::copy(o.partDirections, o.partDirections + PartCount, partDirections);
    std::copy(o.faceArrowPicked, o.faceArrowPicked + 6, faceArrowPicked);
    std::copy(o.partNames, o.partNames + GeometryPartCount, partNames);
    std::copy(o.overlayPartNames, o.overlayPartNames + 6, overlayPartNames);
    // The icons stay with the source. With none here, the next SetSize creates this cube's own if
    // the menu is shown.
    ucsMenuLabel = nullptr;
    ucsMenuLabelHighlighted = nullptr;
    homeTooltip = o.homeTooltip;
    lockTooltip = o.lockTooltip;
    cubeTooltip = o.cubeTooltip;
    compassTooltip = o.compassTooltip;
    menuTooltip = o.menuTooltip;
    noTooltip = o.noTooltip;
    notifiedLocation = o.notifiedLocation;
    // The copy reports to the same observers as its source.
    observers = o.observers;
    faceArrowsShown = o.faceArrowsShown;
    labelCompassState = o.labelCompassState;
    activeUCS = o.activeUCS;
    defaultUCS = o.defaultUCS;
}

Orientrix::~Orientrix()
{
    // The camera must not call back into a cube that is gone.
    DetachFromShot();
    transitionObserver->orientrix = nullptr;
    delete transitionObserver;
}

// Ends the active shot only if it is the one this cube started; a shot begun elsewhere since then
// goes on.
void Orientrix::DetachFromShot()
{
    // The camera has no way to drop an observer, so the transition ends here;
    // its end is still recorded.
    if (cameraOperations && watchedShot && cameraOperations->GetActiveShot() == watchedShot)
        cameraOperations->EndShot();
    watchedShot = nullptr;
}

// Has to follow BeginShot at once, because it takes whatever shot is active as the one to watch.
// cameraOperations must not be null.
void Orientrix::WatchTransition()
{
    cameraOperations->SetActiveShotObserver(transitionObserver);
    watchedShot = cameraOperations->GetActiveShot();
}

void Orientrix::InitCompassTables()
{
    // Cube parts keep their raw values of -1, 0 and 1. StartTransition and GetGeometryPartIndex
    // compare them exactly, so they must not be normalized here.
    for (int i = 0; i < 30; ++i)
        partDirections[i] = Vector3(kParts[i].x, kParts[i].y, kParts[i].z);
    for (int i = 0; i < 28; ++i) {
        // Scaled to unit length: the sector (1, -3) becomes about (0.316, 0, -0.949).
        const double a = kSectors[i][0], b = kSectors[i][1];
        const double r = std::sqrt(a * a + b * b);
        partDirections[30 + i] = Vector3(a / r, 0.0, b / r);
    }
    for (int i = 0; i < GeometryPartCount; ++i)
        partNames[i] = kParts[i].name;
    for (int i = 0; i < 6; ++i)
        overlayPartNames[i] = kOverlayNames[i];
}

void Orientrix::SetOrbwell(CameraOperations* operations)
{
    cameraOperations = operations;
}

void Orientrix::SetRenderer(Renderer* r)
{
    renderer = r;
}

void Orientrix::SetRewindHistory(RewindHistory* history)
{
    rewindHistory = history;
}

bool Orientrix::Create()
{
    if (!renderer)
        return false;
    // Destroy gives back the same 16 usages, so both loops must cover the same range and the calls
    // must be paired.
    for (int id = 0; id <= 15; ++id)
        renderer->IncrementTextureUsage(static_cast<TextureID>(id));
    renderer->ApplyTextureUsage();
    homeTooltip = renderer->GetString(static_cast<StringID>(68));
    lockTooltip = renderer->GetString(static_cast<StringID>(69));
    cubeTooltip = renderer->GetString(static_cast<StringID>(70));
    compassTooltip = renderer->GetString(static_cast<StringID>(71));
    menuTooltip = renderer->GetString(static_cast<StringID>(72));
    defaultUCS = renderer->GetString(static_cast<StringID>(67));
    // defaultUCS has to be set before this call, because the label drawn by it compares the active
    // name with the default one.
    SetActiveUCS(defaultUCS.c_str(), true);
    return true;
}

bool Orientrix::Destroy()
{
    if (!renderer)
        return false;
    for (int id = 0; id <= 15; ++id)
        renderer->DecrementTextureUsage(static_cast<TextureID>(id));
    if (ucsMenuLabel)
        renderer->DestroyDynamicIcon(ucsMenuLabel);
    if (ucsMenuLabelHighlighted)
        renderer->DestroyDynamicIcon(ucsMenuLabelHighlighted);
    // Cleared so that a later label update or assignment does not destroy the icons a second time.
    ucsMenuLabel = ucsMenuLabelHighlighted = nullptr;
    renderer->ApplyTextureUsage();
    return true;
}

// ---------------------------------------------------------------------------
// Observers

bool Orientrix::AddObserver(OrientrixObserver* observer)
{
    // False for null only; registering the same observer again also answers true.
    if (!observer)
        return false;
    observers.insert(observer);
    return true;
}

void Orientrix::RemoveObserver(OrientrixObserver* observer)
{
    observers.erase(observer);
}

template <class Call>
void Orientrix::NotifyObservers(Call call)
{
    // A snapshot: an observer may remove any observer while being told.
    const std::vector<OrientrixObserver*> snapshot(observers.begin(), observers.end());
    // The count test skips an observer that an earlier call in this round removed. One added
    // during the round is first told the next time.
    for (OrientrixObserver* o : snapshot)
        if (observers.count(o))
            call(o);
}

// ---------------------------------------------------------------------------
// Frames

Vector3 Orientrix::ChangeInverseBasis(const Vector3& front, const Vector3& up, const Vector3& v)
{
    // Turns components along front, up and side into a vector. The up axis is rebuilt at right
    // angles to front, so the given one may lean but must not be parallel to front.
    const Vector3 x = Normalized(front);
    const Vector3 side = front.Cross(up);
    const Vector3 z = Normalized(side);
    const Vector3 y = Normalized(side.Cross(front));
    return x * v.x + y * v.y + z * v.z;
}

Vector3 Orientrix::ChangeBasis(const Vector3& front, const Vector3& up, const Vector3& v)
{
    // The opposite of ChangeInverseBasis for the same front and up: v = front of unit length gives
    // (1, 0, 0).
    const Vector3 x = Normalized(front);
    const Vector3 side = front.Cross(up);
    const Vector3 z = Normalized(side);
    const Vector3 y = Normalized(side.Cross(front));
    return Vector3(v.Dot(x), v.Dot(y), v.Dot(z));
}

Vector3 Orientrix::ChangeBasisWorldToStandard(const Vector3& v) const
{
    const ApplicationParameters& a = cameraOperations->GetApplicationParameters();
    return ChangeBasis(a.worldFrontDirection, a.worldUpDirection, v);
}

Vector3 Orientrix::ChangeBasisStandardToWorld(const Vector3& v) const
{
    const ApplicationParameters& a = cameraOperations->GetApplicationParameters();
    return ChangeInverseBasis(a.worldFrontDirection, a.worldUpDirection, v);
}

void Orientrix::ConvertVectorToWorldSpace(Vector3& v) const
{
    // The compass frame (the user coordinate system) re-expressed in the
    // cube's standard frame.
    const ApplicationParameters& a = cameraOperations->GetApplicationParameters();
    v = ChangeBasis(a.worldFrontDirection, a.worldUpDirection,
                    ChangeInverseBasis(a.ucsFrontDirection, a.ucsUpDirection, v));
}

void Orientrix::ConvertVectorsToWorldSpace(Vector3& a, Vector3& b, Vector3& c) const
{
    ConvertVectorToWorldSpace(a);
    ConvertVectorToWorldSpace(b);
    ConvertVectorToWorldSpace(c);
}

// Reads the current camera on every call. In the cube's frame a view of (-1, 0, 0) looks straight
// at the front face, so parts are compared with the view after a change of sign.
bool Orientrix::GetStandardView(Vector3& view, Vector3& up) const
{
    if (!cameraOperations)
        return false;
    CameraParameters camera;
    cameraOperations->ReadCamera(camera);
    view = ChangeBasisWorldToStandard(Normalized(camera.target - camera.position));
    up = ChangeBasisWorldToStandard(Normalized(camera.upVector));
    return true;
}

// ---------------------------------------------------------------------------
// Size and location

void Orientrix::SetSize(OrientrixParameters::Size)
{
    // The unnamed argument is not read; the size comes from the parameters.
    const OrientrixParameters& p = parameters;
    const int previous = screenSize;
    switch (p.size) {
    case OrientrixParameters::Automatic: {
        const int side = std::min(viewportWidth, viewportHeight);
        // A fraction of 0.25 in a 500 by 300 viewport gives 75 pixels, then held between tinySize
        // and normalSize. The upper limit is applied last and wins if the two conflict.
        int s = int(p.automaticSizeFraction * float(side));
        s = std::max(s, p.tinySize);
        s = std::min(s, p.normalSize);
        screenSize = s;
        break;
    }
    case OrientrixParameters::Tiny: screenSize = p.tinySize; break;
    case OrientrixParameters::Small: screenSize = p.smallSize; break;
    case OrientrixParameters::Normal: screenSize = p.normalSize; break;
    case OrientrixParameters::Large: screenSize = p.largeSize; break;
    default: break;
    }
    // UpdateState comes through here on each update, so the label is rebuilt only if it is
    // missing, its size or the compass setting changed, or it exists although the menu is off.
    const bool hasLabel = ucsMenuLabel || ucsMenuLabelHighlighted;
    if (p.showUCSMenu ? (!hasLabel || screenSize != previous || p.showCompass != labelCompassState) : hasLabel)
        UpdateUCSMenuLabel(false);
    labelCompassState = p.showCompass;
}

void Orientrix::SetLocation(OrientrixParameters::Location)
{
    // Anchor and direction mirror the cursor so that UpdateState can treat the four corners as
    // one. In an 800 wide viewport with the cube at the top right, mouseX = 750 becomes 50, the
    // distance from the cube's edge.
    const float W = float(viewportWidth), H = float(viewportHeight);
    switch (parameters.location) {
    case OrientrixParameters::TopRight:
        anchorX = W, anchorY = H, directionX = -1, directionY = -1;
        break;
    case OrientrixParameters::BottomRight:
        anchorX = W, anchorY = 0, directionX = -1, directionY = 1;
        break;
    case OrientrixParameters::TopLeft:
        anchorX = 0, anchorY = H, directionX = 1, directionY = -1;
        break;
    default:
        anchorX = 0, anchorY = 0, directionX = 1, directionY = 1;
        break;
    }
    const int location = int(parameters.location);
    // Observers hear of a real change only, as this too is reached on each update. The new value
    // is stored before they are told, so a nested call does not notify again.
    if (location != notifiedLocation) {
        notifiedLocation = location;
        NotifyObservers([&](OrientrixObserver* o) { o->OnLocationChanged(parameters.location); });
    }
}

void Orientrix::ApplyLocationAndSize()
{
    SetLocation(parameters.location);
    SetSize(parameters.size);
}

void Orientrix::SetViewportSize(int width, int height)
{
    viewportWidth = width;
    viewportHeight = height;
    ApplyLocationAndSize();
    if (cameraOperations && parameters.visible)
        cameraOperations->Redraw();
}

void Orientrix::SetViewportMousePosition(int x, int y)
{
    mouseX = x;
    mouseY = y;
    // Pointer handlers use the hover state computed here, so the position has to be reported
    // before a press for that press to find its part.
    Update(true);
}

// ---------------------------------------------------------------------------
// Update

bool Orientrix::Update(bool redraw)
{
    Vector3 view, up;
    if (!GetStandardView(view, up))
        return false;
    // Both results are stored before they are joined. Written as one || expression, a changed
    // selection would skip UpdateState.
    const bool selection = UpdateSelection(view, up);
    const bool state = UpdateState(view);
    const bool changed = selection || state;
    if (redraw && changed && parameters.visible)
        cameraOperations->Redraw();
    return changed;
}

bool Orientrix::UpdateSelection(const Vector3& view, const Vector3& up)
{
    // During a drag the selection is frozen, so the drag remains tied to the part it began on,
    // wherever the cursor goes.
    if (!cameraOperations || !parameters.visible || dragActive)
        return false;
    const int oldHighlighted = highlightedPart;
    const int oldOverlay = hoveredOverlayPart;
    // mouseY counts from the top while picking counts from the bottom.
    const Vector2 point(mouseX, viewportHeight - mouseY);
    const bool shotActive = cameraOperations->IsShotActive();
    // With the button down the pressed cube part is kept, so the release acts on it even if the
    // cursor has moved within the drag threshold.
    if (!buttonDown) {
        hoveredPart = -1;
        if (!parameters.interactionDisabled && parameters.pickGeometry && !menuOpen) {
            hoveredPart = GetSelectionGeometry(view, up, point);
            if (!shotActive)
                highlightedPart = hoveredPart;
        }
    }
    hoveredOverlayPart = -1;
    pickedOverlayPart = -1;
    if (!menuOpen && !parameters.interactionDisabled) {
        pickedOverlayPart = GetSelectionOverlay(view, up, point);
        // An overlay part stays picked only while the cursor is on the one that was pressed;
        // releasing elsewhere triggers nothing.
        if (buttonDown && pickedOverlayPart != pressedOverlayPart)
            pickedOverlayPart = -1;
        // During a shot the overlay hover stays empty and highlightedPart keeps its value, so the
        // part that was clicked remains lit.
        if (!shotActive)
            hoveredOverlayPart = pickedOverlayPart;
    }
    return highlightedPart != oldHighlighted || hoveredOverlayPart != oldOverlay;
}

bool Orientrix::UpdateState(const Vector3& view)
{
    if (!cameraOperations || !parameters.visible)
        return false;
    const float oldOpacity = opacity;
    const int oldClosest = closestPart;
    const bool oldInRegion = mouseInRegion;
    ApplyLocationAndSize();

    double best = -3.4028235e38;
    for (int i = 0; i < GeometryPartCount; ++i) {
        // Normalizing makes faces, edges and corners comparable. For the view (-0.8, -0.6, 0)
        // Front scores 0.8 and Front Top 1.4 / 1.414 = 0.99, so the edge wins.
        const double d = Normalized(-partDirections[i]).Dot(view);
        if (d > best) {
            best = d;
            closestPart = i;
        }
    }
    closestPartAlignment = float(best);

    const ApplicationParameters& app = cameraOperations->GetApplicationParameters();
    // In these mirrored coordinates lx is the distance from the cube's side edge, and ly equals
    // the viewport height at the edge above or below it.
    const double lx = mouseX * directionX + anchorX;
    const double ly = mouseY * directionY + anchorY;
    const bool outside = lx >= viewportWidth || ly > viewportHeight || lx < 0 || ly < 0;
    // A drag keeps the cube fully active even when the cursor leaves the viewport. Without one,
    // other mouse navigation or a cursor outside fades it.
    if (parameters.interactionDisabled || (!dragActive && (app.mouseNavigationActive || outside))) {
        mouseInRegion = false;
        proximity = 0.0f;
        opacity = parameters.inactiveOpacity;
    } else {
        const double s = screenSize;
        const double H = double(viewportHeight) + parameters.marginY;
        // The region in units of the cube size: at 100 pixels with the compass it is 131 wide and
        // 161 high, and 14 wider while locked to the selection.
        double fx = 1.0, fy = 1.2;
        if (parameters.showCompass)
            fx = 1.31, fy = 1.61;
        if (app.lockToSelection)
            fx += 0.14;
        mouseInRegion = lx < s * fx && ly > H - s * fy && lx > 0 && ly < viewportHeight;
        // The fade runs from 1.05 to 1.8 cube sizes off the corner, separately for each axis; the
        // smaller proximity decides.
        const double ex = Math::EaseClamp(lx, 1.05 * s, 1.8 * s);
        const double ey = Math::EaseClamp(ly, H - 1.8 * s, H - 1.05 * s);
        proximity = dragActive ? 1.0f : float(std::min(ey, 1.0 - ex));
        // Moves from inactiveOpacity to 1: an inactive value of 0.5 at half proximity gives 0.75.
        opacity = parameters.inactiveOpacity + (1.0f - parameters.inactiveOpacity) * proximity;
    }
    return closestPart != oldClosest || opacity != oldOpacity || mouseInRegion != oldInRegion;
}

// ---------------------------------------------------------------------------
// Pointer

bool Orientrix::OnLeftMouseDown(int x, int y)
{
    // No press is accepted while a shot runs, so a transition cannot be interrupted by clicking
    // the cube.
    if (!cameraOperations || !parameters.visible || parameters.interactionDisabled ||
        cameraOperations->IsShotActive())
        return false;
    dragActive = false;
    buttonDown = true;
    pressX = lastX = x;
    pressY = lastY = y;
    pressedOverlayPart = hoveredOverlayPart;
    compassDragX = compassDragY = 0;
    // The drag signs are fixed at the press. Recomputing them while the camera turns could reverse
    // the motion midway.
    CalculateDirectionOfRotation();
    if (IsMouseOnPart() || IsMouseOnCompassPart() || IsMouseOnUCSMenu()) {
        // OnLeftMouseUp returns this flag, so the caller learns from both events that they
        // belonged to the cube.
        clickPending = true;
        return true;
    }
    return false;
}

bool Orientrix::OnMouseMove(int x, int y)
{
    if (!cameraOperations || !parameters.visible || parameters.interactionDisabled)
        return false;
    CameraOperations& ops = *cameraOperations;
    ApplicationParameters& app = ops.GetApplicationParameters();
    if (dragActive && IsMouseOnCompassPart()) {
        // Movement is summed step by step with the signs from CalculateDirectionOfRotation, so
        // dragging along the ring in x or y drives the same turn.
        int dx = x - lastX;
        if (invertCompassDragX)
            dx = -dx;
        compassDragX += dx;
        int dy = y - lastY;
        if (!invertCompassDragY)
            dy = -dy;
        compassDragY += dy;
        app.doCustomOrbit = true;
        app.customOrbitUpDirection = ops.GetWorldUpDirection();
        app.customOrbitFrontDirection = ops.GetWorldFrontDirection();
        // Half the sum goes into x: signed movements of 10 and 6 pixels shift the orbit's cursor
        // by 8. y stays at the press point, so the ring turns the view without tilting it. The
        // last term converts to a count from the bottom, row 0 of 600 becoming 599.
        ops.UpdateOperationParams(pressX + (compassDragX + compassDragY) / 2, viewportHeight - pressY - 1,
                                  OperationOrbit);
        lastX = x;
        lastY = y;
    } else {
        ops.UpdateOperationParams(x, viewportHeight - y - 1, OperationOrbit);
    }

    // Strictly greater, so with a threshold of 3 a movement of 3 pixels still counts as a click.
    const bool moved = std::abs(x - pressX) > parameters.dragThreshold || std::abs(y - pressY) > parameters.dragThreshold;
    if (buttonDown && moved && !dragActive && (IsMouseOnGeometryPart() || IsMouseOnCompassPart()) &&
        parameters.dragToOrbit) {
        dragActive = true;
        // Must come before BeginOperation, because the orbit turns around the pivot of the camera
        // captured at its start.
        ops.ConstrainPivotToViewport();
        const int part = GetOrientrixPartForObserver();
        NotifyObservers([part](OrientrixObserver* o) { o->OnDragStarted(part); });
        const bool onCompass = IsMouseOnCompassPart();
        // These settings are shared with other navigation. They are saved here and put back in
        // OnLeftMouseUp.
        savedOrbitMultiplier = float(app.orbitMultiplier);
        app.orbitMultiplier = parameters.dragOrbitMultiplier;
        savedPreserveOrbitUpDirection = app.preserveOrbitUpDirection;
        savedAlignOrbitUpDirection = app.alignOrbitUpDirection;
        if (onCompass) {
            // On the ring the orbit must turn around the fixed axis, which needs the level form,
            // while switching alignment off keeps the camera's own up vector at the start.
            app.preserveOrbitUpDirection = true;
            app.alignOrbitUpDirection = false;
        } else {
            app.preserveOrbitUpDirection = parameters.keepOrbitUpright;
            app.alignOrbitUpDirection = parameters.keepOrbitUpright;
        }
        // Whatever else moves the camera is stopped before the orbit captures its starting camera.
        ops.EndOperation(OperationAll);
        ops.EndShot();
        int startX = x, startY;
        if (!onCompass) {
            // Snapping and the custom axes are read by the orbit's InitOperation, so they have to
            // be set before BeginOperation.
            app.doSnapOrbit = parameters.snapOrbitWhileDragging;
            app.doCustomOrbit = true;
            app.customOrbitUpDirection = app.worldUpDirection;
            app.customOrbitFrontDirection = app.worldFrontDirection;
            // Starts at the present cursor, not at the press point, so the pixels spent crossing
            // the threshold do not turn the camera.
            startY = viewportHeight - y - 1;
        } else {
            // The same fixed y as in the updates above, which leaves the vertical offset at zero.
            startY = viewportHeight - pressY - 1;
        }
        ops.BeginOperation(OperationOrbit, startX, startY);
        CameraParameters current;
        ops.ReadCamera(current);
        if (const auto* orbit = dynamic_cast<const OrbitOperation*>(ops.GetActiveOperation(OperationOrbit))) {
            // Beginning the orbit may have realigned the up vector. Applying that camera now lets
            // the rewind record start from the view the orbit really moves from.
            if (!ops.CheckCamerasEqual(orbit->GetCamera(), current)) {
                ops.ApplyCamera(orbit->GetCamera());
                current = orbit->GetCamera();
            }
        }
        if (rewindHistory)
            rewindHistory->BeginElementRecord(current);
    }
    return dragActive;
}

// Decides how pointer movement maps to the turn of the ring, from the angle between the grabbed
// piece and the camera's heading. Parts up to 25 belong to the cube and need no signs.
void Orientrix::CalculateDirectionOfRotation()
{
    if (!cameraOperations || hoveredPart <= 25)
        return;
    const ApplicationParameters& app = cameraOperations->GetApplicationParameters();
    const Vector3 Wf = Normalized(app.ucsFrontDirection);
    const Vector3 Wu = Normalized(app.ucsUpDirection);
    const Vector3 Ws = Normalized(Wf.Cross(Wu));
    CameraParameters camera;
    cameraOperations->ReadCamera(camera);
    const Vector3 v = Normalized(camera.target - camera.position);
    const Vector3 u = Normalized(camera.upVector);
    const Vector3 r = Normalized(v.Cross(u));

    const double a = v.Dot(Wu);
    const bool vertical = 1.0 - std::fabs(a) < kAxisEps;
    double heading;
    if (vertical) {
        // Looking along the up axis, the view has no heading, so the camera's up vector supplies
        // it.
        heading = Degrees(u.Dot(Wf));
        if (u.Dot(Ws) < 0)
            heading = 360.0 - heading;
    } else if (1.0 - std::fabs(r.Dot(Wu)) < kAxisEps) {
        // The camera lies on its side and its right vector has no level part, so the up vector is
        // used instead. In this basis x is the compass side and z is minus its front.
        Vector3 c = ChangeBasis(Ws, Wu, u);
        c.y = 0;
        c.Normalize();
        heading = Degrees(-c.z);
        if (c.x < 0)
            heading = 360.0 - heading;
    } else {
        Vector3 c = ChangeBasis(Ws, Wu, r);
        // Dropping the vertical part shortens the vector, so it is normalized again before its
        // component is read as a cosine.
        c.y = 0;
        c.Normalize();
        heading = Degrees(c.x);
        if (c.z < 0)
            heading = 360.0 - heading;
    }

    const Vector3 d = Normalized(partDirections[hoveredPart]);
    // Measured in the table's frame: (0, 0, -1) gives 0 degrees, (1, 0, 0) gives 90, (0, 0, 1)
    // gives 180 and (-1, 0, 0) gives 270.
    double angle = Degrees(-d.z);
    if (d.x < 0)
        angle = 360.0 - angle;
    angle += parameters.compassAngleOffset;
    if (angle > 360.0)
        angle -= 360.0;
    double F = angle - heading;
    // Brings the difference into one turn: an angle of 30 and a heading of 350 give -320 and then
    // 40, which sets both flags below.
    while (F < 0)
        F += 360.0;

    invertCompassDragX = F < 90.0 || F > 270.0;
    invertCompassDragY = F > 0.0 && F < 180.0;
    // A camera that is upside down reverses both axes on the screen.
    if (!vertical && u.Dot(Wu) < 0) {
        invertCompassDragX = !invertCompassDragX;
        invertCompassDragY = !invertCompassDragY;
    }
    // Looking upwards shows the ring from below, which reverses only the vertical movement.
    if (a > 0)
        invertCompassDragY = !invertCompassDragY;
}

bool Orientrix::OnLeftMouseUp(int, int)
{
    const bool result = clickPending;
    clickPending = false;
    // A release during a shot starts nothing, unless it ends a drag. The button state is cleared
    // below in either case.
    if (cameraOperations && parameters.visible && buttonDown && (!cameraOperations->IsShotActive() || dragActive)) {
        CameraOperations& ops = *cameraOperations;
        if (dragActive) {
            // Observers are told while the drag's settings are still in force and the orbit has
            // not ended.
            NotifyObservers([](OrientrixObserver* o) { o->OnDragEnded(); });
            ApplicationParameters& app = ops.GetApplicationParameters();
            app.orbitMultiplier = savedOrbitMultiplier;
            app.preserveOrbitUpDirection = savedPreserveOrbitUpDirection;
            app.alignOrbitUpDirection = savedAlignOrbitUpDirection;
            app.doCustomOrbit = false;
            app.doSnapOrbit = false;
            ops.EndOperation(OperationOrbit);
            ops.EndShot();
            if (rewindHistory) {
                CameraParameters current;
                // Read after the operation and shots have ended, so the record closes on the final
                // camera.
                ops.ReadCamera(current);
                rewindHistory->EndElementRecord(current);
            }
        } else {
            // Observers learn of the click before the shot it starts; a click on nothing is not
            // reported.
            const int part = GetOrientrixPartForObserver();
            if (part != -1)
                NotifyObservers([part](OrientrixObserver* o) { o->OnPartClicked(part); });
            StartTransition();
        }
    }
    buttonDown = false;
    dragActive = false;
    return result;
}

// ---------------------------------------------------------------------------
// Transitions

bool Orientrix::StartTransition()
{
    if (!cameraOperations)
        return false;
    CameraOperations& ops = *cameraOperations;
    const ApplicationParameters& app = ops.GetApplicationParameters();
    ViewAlignShotParameters shot;
    shot.duration = parameters.transitionTime;
    // While locked to the selection a transition always fits, whatever the cube's own setting.
    shot.fitToBounds = parameters.transitionFitToBounds || app.lockToSelection;
    shot.keepUpright = parameters.overrideTransitionUpright ? parameters.transitionUpright
                                                            : parameters.keepOrbitUpright;
    shot.useCustomDirection = false;
    // Exact comparison works because cube parts hold only -1, 0 and 1: Front Top, (1, 1, 0), sets
    // PlusFront and PlusUp and clears the other four.
    auto setFlags = [&shot](const Vector3& d) {
        shot.directionFlags[ViewAlignShotParameters::PlusFront] = d.x == 1;
        shot.directionFlags[ViewAlignShotParameters::MinusFront] = d.x == -1;
        shot.directionFlags[ViewAlignShotParameters::PlusUp] = d.y == 1;
        shot.directionFlags[ViewAlignShotParameters::MinusUp] = d.y == -1;
        shot.directionFlags[ViewAlignShotParameters::PlusSide] = d.z == 1;
        shot.directionFlags[ViewAlignShotParameters::MinusSide] = d.z == -1;
    };
    auto begin = [&]() {
        // The order matters: the shot must exist before it can be watched, and the record opens
        // last with the camera the shot sets out from.
        ops.BeginShot(shot);
        WatchTransition();
        OnTransitionStarted();
    };

    // Cube parts and the four letters react to a click. Ring sectors from 30 up can be dragged,
    // but a click on one passes on to the overlay cases.
    if (hoveredPart >= 0 && hoveredPart < 30) {
        if (hoveredPart < GeometryPartCount) {
            setFlags(partDirections[hoveredPart]);
            shot.rollAngle = 0;
            shot.turnAngle = 0;
        } else {
            shot.keepUpright = true;
            shot.useCustomDirection = true;
            Vector3 direction = partDirections[hoveredPart];
            // Letters are laid out in the compass frame. ViewAlignShot expects components along
            // the world axes, so the direction is converted first.
            ConvertVectorToWorldSpace(direction);
            shot.customDirection = Normalized(direction);
            shot.customUp = ops.GetWorldUpDirection();
            shot.customFront = ops.GetWorldFrontDirection();
            shot.rollAngle = 0;
            shot.turnAngle = parameters.compassAngleOffset + 90.0;
        }
        begin();
        // Selection updates leave the highlight alone while the shot runs, so the target part
        // stays lit on the way.
        highlightedPart = hoveredPart;
        return true;
    }
    if (parameters.showOverlayParts) {
        switch (hoveredOverlayPart) {
        case RotateCounterClockwise:
        case RotateClockwise: {
            // The rotate arrows reuse the part nearest the view and add a quarter turn of roll, so
            // a view slightly off that part is straightened as well.
            if (closestPart < 0 || closestPart >= GeometryPartCount)
                return false;
            setFlags(partDirections[closestPart]);
            const bool clockwise = hoveredOverlayPart == RotateClockwise;
            const int location = int(parameters.location);
            // Locations 1 and 2 swap the sign: clockwise is 90 degrees there and -90 elsewhere.
            if (location == 1 || location == 2)
                shot.rollAngle = clockwise ? 90.0 : -90.0;
            else
                shot.rollAngle = clockwise ? -90.0 : 90.0;
            shot.turnAngle = 0;
            begin();
            return true;
        }
        case Home:
            GoToHomeView();
            return true;
        case LockToSelection:
            LockToCurrentSelection(true);
            Update(true);
            // No shot has started, so the answer is false, as it is for the menus.
            return false;
        case ContextMenu:
            OpenMenu();
            Update(true);
            return false;
        default:
            break;
        }
    }
    if (parameters.showUCSMenu && hoveredOverlayPart == UCSMenu) {
        OpenUCSMenu();
        Update(true);
    }
    return false;
}

void Orientrix::GoToHomeView()
{
    if (!cameraOperations || !parameters.visible)
        return;
    TransitionShotParameters shot;
    shot.camera = cameraOperations->GetHomeCamera();
    shot.ease = 1.0;
    shot.duration = parameters.transitionTime;
    // The same sequence as in StartTransition: begin, watch, then open the rewind record.
    cameraOperations->BeginShot(shot);
    WatchTransition();
    OnTransitionStarted();
}

void Orientrix::OnTransitionStarted()
{
    if (cameraOperations && rewindHistory) {
        CameraParameters current;
        cameraOperations->ReadCamera(current);
        rewindHistory->BeginElementRecord(current);
    }
}

// Called by the transition observer when the shot ends, which closes the record opened by
// OnTransitionStarted.
void Orientrix::OnTransitionEnded()
{
    if (cameraOperations && rewindHistory) {
        CameraParameters current;
        cameraOperations->ReadCamera(current);
        rewindHistory->EndElementRecord(current);
    }
}

// ---------------------------------------------------------------------------
// Selection lock, upright alignment, menus

void Orientrix::LockToCurrentSelection(bool toggle)
{
    if (!cameraOperations)
        return;
    CameraOperations& ops = *cameraOperations;
    ApplicationParameters& app = ops.GetApplicationParameters();
    // Without toggle the method always asks for the lock, even if it is already on.
    const bool state = toggle ? !app.lockToSelection : true;
    ops.RecalculateSelectionBounds();
    auto boundSelection = [&]() {
        // The selection's bounds take the place of the scene's, which are the ones a fitting view
        // shot reads.
        ops.SetSceneBoundingSphere(app.selectionBoundingSphereRadius, app.selectionBoundingCenter);
        ops.SetSceneBoundingBox(app.selectionBoundingBox, app.selectionBoundingCenter);
    };
    if (state) {
        // Locking needs a selection; without one the previous lock state and scene bounds stay as
        // they are.
        if (!ops.IsGeometrySelected())
            return;
        boundSelection();
    } else {
        if (!parameters.ucsFollowsWorld) {
            ops.ResetUCSBoundingSphere();
            ops.ResetUCSBoundingBox();
        }
        // Unlocking with something still selected leaves the scene bounds on the selection. They
        // return to the scene once nothing is selected.
        if (ops.IsGeometrySelected()) {
            ops.RecalculateSelectionBounds();
            boundSelection();
        } else {
            ops.ResetSceneBoundingSphere();
            ops.ResetSceneBoundingBox();
        }
    }
    app.lockToSelection = state;
}

void Orientrix::AlignToOrbitUpDirection()
{
    if (parameters.keepOrbitUpright && cameraOperations)
        cameraOperations->AlignToSceneUpDirection(parameters.transitionTime);
}

bool Orientrix::OpenMenu()
{
    if (!cameraOperations || cameraOperations->IsShotActive() || parameters.interactionDisabled)
        return false;
    // Tests the hover state, so it has to come before that state is cleared below.
    if (!(IsMouseOnPart() || IsMouseOnCompassPart() || IsMouseOnUCSMenu()))
        return false;
    // While the left button is held, only the menu's own overlay part may open it; a press on the
    // cube does not.
    if (buttonDown && hoveredOverlayPart != ContextMenu)
        return false;
    if (!renderer)
        return false;
    hoveredPart = highlightedPart = hoveredOverlayPart = -1;
    // Set for the duration of the call, so that updates arriving while the menu is shown pick no
    // part behind it.
    menuOpen = true;
    renderer->ShowMenu(MenuOrientationCube);
    menuOpen = false;
    return true;
}

void Orientrix::OpenUCSMenu()
{
    if (!IsMouseOnUCSMenu() || !cameraOperations || !renderer || cameraOperations->IsShotActive() ||
        parameters.interactionDisabled || !ucsMenuLabel)
        return;
    const Vector2 p = ucsMenuLabel->GetPosition();
    hoveredPart = highlightedPart = hoveredOverlayPart = -1;
    menuOpen = true;
    const int height = cameraOperations->GetApplicationParameters().viewportHeight;
    // The label's y is flipped against the viewport height, because the menu position counts the
    // other way.
    renderer->ShowUCSMenu(int(p.x), int(height - p.y));
    menuOpen = false;
}

// ---------------------------------------------------------------------------
// Coordinate-system label

void Orientrix::SetActiveUCS(const wchar_t* name, bool redraw)
{
    // A null name is treated as an empty one, since a std::wstring cannot be built from null.
    const std::wstring text = name ? name : L"";
    const bool hasLabel = ucsMenuLabel || ucsMenuLabelHighlighted;
    // Besides a new name, a label that should exist and does not, or the reverse, also calls for
    // an update.
    const bool changed = text != activeUCS || (parameters.showUCSMenu ? !hasLabel : hasLabel);
    activeUCS = text;
    if (changed)
        UpdateUCSMenuLabel(redraw);
}

void Orientrix::UpdateUCSMenuLabel(bool redraw)
{
    if (!renderer)
        return;
    if (ucsMenuLabel)
        renderer->DestroyDynamicIcon(ucsMenuLabel);
    if (ucsMenuLabelHighlighted)
        renderer->DestroyDynamicIcon(ucsMenuLabelHighlighted);
    ucsMenuLabel = ucsMenuLabelHighlighted = nullptr;
    if (!parameters.showUCSMenu)
        return;
    // The default system's name becomes a second line, but only if another system is active and
    // the compass does not follow the world.
    const std::wstring second =
        !parameters.ucsFollowsWorld && activeUCS != defaultUCS ? defaultUCS : std::wstring();
    // With the compass the label uses the same factor of 1.4 as the width in GetRegionSize; the
    // two should change together.
    const int size = parameters.showCompass ? int(float(screenSize) * 1.4f) : screenSize;
    ucsMenuLabel = renderer->CreateUCSMenuLabel(activeUCS.c_str(), second.c_str(), false, size);
    ucsMenuLabelHighlighted = renderer->CreateUCSMenuLabel(activeUCS.c_str(), second.c_str(), true, size);
    if (redraw && cameraOperations)
        cameraOperations->Redraw();
}

void Orientrix::GetRegionSize(int& width, int& height) const
{
    const OrientrixParameters& p = parameters;
    width = height = screenSize;
    if (p.showCompass) {
        width = int(float(screenSize) * 1.4f);
        height = p.showUCSMenu ? int(p.ucsMenuCompassY * float(screenSize)) : int(float(screenSize) * 1.425f);
    } else if (p.showUCSMenu) {
        height = int(p.ucsMenuY * float(screenSize));
    }
    if (p.showUCSMenu) {
        // A cube of 100 pixels without compass and with ucsMenuY at 1 gives 100 + 32 = 132, and
        // 146 with the second name line.
        height += screenSize < 48 ? 24 : 32;
        if (!p.ucsFollowsWorld && activeUCS != defaultUCS)
            height += 14;
    }
}

// ---------------------------------------------------------------------------
// Queries

bool Orientrix::IsMouseOnOverlayPart() const
{
    return parameters.showOverlayParts && hoveredOverlayPart >= 0 && hoveredOverlayPart < 6;
}

bool Orientrix::IsMouseOnViewableOverlayPart() const
{
    // Uses the picked part, which stays known during a shot, whereas the hovered one is blank
    // then.
    return parameters.showOverlayParts && pickedOverlayPart >= 0 && pickedOverlayPart < 6;
}

bool Orientrix::IsMouseOnContextMenuPart() const
{
    return parameters.showOverlayParts && hoveredOverlayPart == ContextMenu;
}

bool Orientrix::IsMouseOnUCSMenu() const
{
    return parameters.showOverlayParts && hoveredOverlayPart == UCSMenu;
}

Orientrix::OverlayPart Orientrix::GetActiveOverlayPart() const
{
    return static_cast<OverlayPart>(parameters.showOverlayParts ? hoveredOverlayPart : -1);
}

Vector3 Orientrix::GetClosestViewDirection() const
{
    // A zero vector means that no closest part is known.
    return closestPart >= 0 && closestPart < GeometryPartCount ? partDirections[closestPart] : Vector3();
}

Vector3 Orientrix::GetGeometryPartDirection(int index) const
{
    return index >= 0 && index < GeometryPartCount ? partDirections[index] : Vector3();
}

Vector3 Orientrix::GetActivePartDirection() const
{
    return IsMouseOnGeometryPart() ? partDirections[hoveredPart] : Vector3();
}

int Orientrix::GetGeometryPartIndex(const Vector3& direction) const
{
    // Compares exactly with the unnormalized table: (1, 1, 0) finds Front Top, but the same
    // direction at unit length finds nothing and gives -1.
    for (int i = GeometryPartCount - 1; i >= 0; --i)
        if (partDirections[i] == direction)
            return i;
    return -1;
}

std::string Orientrix::GetActivePartName() const
{
    std::string name;
    if (highlightedPart >= 0 && highlightedPart < GeometryPartCount)
        name = partNames[highlightedPart];
    // Tested second, so an overlay part replaces the name of a cube part found at the same time.
    if (hoveredOverlayPart >= 0 && hoveredOverlayPart < 6)
        name = overlayPartNames[hoveredOverlayPart];
    return name;
}

const std::wstring& Orientrix::GetTooltip() const
{
    if (!parameters.visible || parameters.interactionDisabled)
        return noTooltip;
    const int o = hoveredOverlayPart;
    if (o == Home)
        return homeTooltip;
    // The order settles overlaps: Home and the selection lock win over the cube, and the cube wins
    // over the menu part.
    if (o != LockToSelection && IsMouseOnGeometryPart())
        return cubeTooltip;
    if (o == LockToSelection)
        return lockTooltip;
    if (IsMouseOnCompassPart())
        return compassTooltip;
    if (o == ContextMenu)
        return menuTooltip;
    return noTooltip;
}

bool Orientrix::ViewOnPrincipalAxis() const
{
    // The faces are the first six parts, and the alignment is the cosine between view and part, 1
    // when looking straight at it.
    return closestPart >= 0 && closestPart < 6 && std::fabs(1.0 - closestPartAlignment) <= kAxisEps;
}

bool Orientrix::ViewOnPartAxis() const
{
    const int limit = parameters.facesOnly ? 6 : GeometryPartCount;
    return closestPart >= 0 && closestPart < limit && std::fabs(1.0 - closestPartAlignment) <= kAxisEps;
}

int Orientrix::GetOrientrixPartForObserver() const
{
    // Observer numbers do not overlap: 0 to 25 for cube parts, 26 to 31 for face arrows, 32 to 36
    // for overlay parts, 37 to 40 for the compass letters, and 41 for every ring sector.
    if (IsMouseOnCompassPart())
        return hoveredPart >= 30 ? 41 : hoveredPart + 11;
    if (IsMouseOnGeometryPart())
        return hoveredPart < 6 && faceArrowPicked[hoveredPart] ? hoveredPart + 26 : hoveredPart;
    if (IsMouseOnOverlayPart() && hoveredOverlayPart < 5)
        return hoveredOverlayPart + 32;
    return -1;
}

bool Orientrix::IsPointInBounds(int x, int y)
{
    Vector3 view, up;
    if (!GetStandardView(view, up))
        return false;
    // y is used as it comes, so it must count from the bottom, unlike the position given to
    // SetViewportMousePosition.
    const Vector2 point(x, y);
    const int geometry = GetSelectionGeometry(view, up, point);
    const int overlay = GetSelectionOverlay(view, up, point);
    return geometry != -1 || overlay != -1;
}

void Orientrix::Draw()
{
    if (!cameraOperations || !parameters.visible)
        return;
    // Passes false because asking for a redraw while drawing would call for one more frame each
    // time the state changes.
    Update(false);
    Vector3 view, up;
    if (!GetStandardView(view, up))
        return;
    // Reset before the parts are drawn, so the flag cannot carry over from the frame before.
    faceArrowsShown = false;
    DrawGeometry(view, up);
    DrawOverlay(view, up);
}

} // namespace Orbwell
