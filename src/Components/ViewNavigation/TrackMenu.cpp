/*
 * Drives a pointer-following menu from window events. The mouse and key handlers store the input
 * and pass it to the active region's listener; Update then moves the map, samples the colour under
 * the pointer and advances the tooltip clock, and DrawTrackMenu paints the outcome. The active
 * region is a copy that shares its pointers with an entry of the region list or with the disabled
 * region, and those entries do the deleting. Set-up has an order: a renderer before a region map,
 * a map before regions, and regions before activation, which fetches their texts and counts their
 * textures.
 */
#include "ViewNavigation/TrackMenu.h"

#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/Helmdial.h"
#include "ViewNavigation/Icons.h"
#include "ViewNavigation/Renderer.h"

#include <algorithm>
#include <cmath>

namespace Orbwell {

namespace {

// Key colours closer than this name the same region.
constexpr double kColorTolerance = 0.14;

// Distance is measured across all three components, so (1, 0, 0) and (0.9, 0.05, 0) match at about
// 0.11. Key colours less than 0.28 apart can both match one sample that lies between them.
bool SameColor(const Vector3& a, const Vector3& b)
{
    return (a - b).Length() < kColorTolerance;
}

// A null flag means no restriction was registered, so the element is drawn.
bool Allowed(const bool* flag)
{
    return !flag || *flag;
}

} // namespace

// With an extent of 800, -20 becomes 780, 0 becomes 800 and 820 becomes 20. The remainder of a
// negative number is zero or negative in C++, hence the added extent.
int WrapViewportCoordinate(int v, int extent)
{
    if (extent <= 0)
        return v;
    return v <= 0 ? v % extent + extent : v % extent;
}

// ---------------------------------------------------------------------------
// Listeners

RegionListener::~RegionListener() = default;

// One move while the button is down is enough to count as a drag, whatever the distance.
void RegionListener::OnMouseMove(int x, int y)
{
    mouseX = x;
    mouseY = y;
    if (mouseDown)
        mouseDrag = true;
}

// Clearing the drag flag here rather than on release lets a release handler still tell a click
// from a drag. The press point stays in downX and downY while later moves change mouseX and
// mouseY.
void RegionListener::OnLeftMouseDown(int x, int y)
{
    mouseX = downX = x;
    mouseY = downY = y;
    mouseDown = true;
    mouseDrag = false;
}

void RegionListener::OnLeftMouseUp(int x, int y)
{
    mouseX = x;
    mouseY = y;
    mouseDown = false;
}

void RegionListener::OnKeyDown(KeyID) {}
void RegionListener::OnKeyUp(KeyID) {}
void RegionListener::OnDraw() {}
void RegionListener::OnTrackMenuActivate(bool) {}

// Ignoring movement stops both following and the hit test, so the menu stands still and this
// listener remains the active one until the release arrives.
void MenuRegionListener::OnLeftMouseDown(int x, int y)
{
    RegionListener::OnLeftMouseDown(x, y);
    trackMenu->SetIgnoreMouseMovement(true);
}

// Movement is switched back on before the context menu opens, so tracking is not left frozen while
// ShowMenu runs.
void MenuRegionListener::OnLeftMouseUp(int x, int y)
{
    RegionListener::OnLeftMouseUp(x, y);
    trackMenu->SetIgnoreMouseMovement(false);
    trackMenu->OpenMenu();
}

void CloseRegionListener::OnLeftMouseDown(int x, int y)
{
    RegionListener::OnLeftMouseDown(x, y);
    trackMenu->SetIgnoreMouseMovement(true);
}

// The wheel is optional here; without one the release just ends the press and resumes tracking.
void CloseRegionListener::OnLeftMouseUp(int x, int y)
{
    RegionListener::OnLeftMouseUp(x, y);
    trackMenu->SetIgnoreMouseMovement(false);
    if (wheel)
        wheel->SetActiveWheel(Helmdial::NoWheel);
}

// Nulling the pointers makes a second call harmless, which matters when Destroy is followed by the
// destructor. Two regions must not share a listener or picture, because each entry deletes its
// own.
void TrackMenu::Region::Release()
{
    delete listener;
    delete icon;
    delete overlayIcon;
    listener = nullptr;
    icon = overlayIcon = nullptr;
    labelTexture = tooltipTexture = hudTexture = nullptr;
}

// ---------------------------------------------------------------------------
// Life

TrackMenu::TrackMenu() = default;

TrackMenu::~TrackMenu()
{
    // What a menu never destroyed still owns.
    for (Region& r : regions)
        r.Release();
    // The active region is not released, since its pointers are copies of those just deleted. The
    // current map pointer is likewise an alias of one of the two maps below.
    disabledRegion.Release();
    delete primaryRegionMap;
    delete alternateRegionMap;
}

// Ends the regions but keeps the maps, which last until the destructor or until they are replaced.
bool TrackMenu::Destroy()
{
    // Hiding has to come first, because SetActive keeps a visible menu active. Deactivation in
    // turn needs the listeners and pictures alive, to notify the former and give back the texture
    // use of the latter.
    SetVisible(false);
    SetActive(false);
    for (Region& r : regions)
        r.Release();
    regions.clear();
    disabledRegion.Release();
    // The copy would name a deleted listener.
    activeRegion = Region();
    return true;
}

void TrackMenu::RequestRedraw()
{
    if (visible && cameraOperations)
        cameraOperations->Redraw();
}

void TrackMenu::SetViewportSize(int w, int h)
{
    viewportWidth = w;
    viewportHeight = h;
    RequestRedraw();
}

// Label, overlay and icon share one centre. The active region needs no call of its own, as it
// points to the same pictures; tooltip and tool text get their place when they are drawn.
void TrackMenu::PlaceIcons(const Vector2& centre)
{
    auto place = [&centre](Region& r) {
        if (r.icon)
            r.icon->SetPosition(centre);
        if (r.overlayIcon)
            r.overlayIcon->SetPosition(centre);
        if (r.labelTexture)
            r.labelTexture->SetPosition(centre);
    };
    for (Region& r : regions)
        place(r);
    place(disabledRegion);
}

// Both maps move, so switching between them does not make the menu jump.
void TrackMenu::SetLocation(int x, int y)
{
    const Vector2 centre(x, y);
    if (primaryRegionMap)
        primaryRegionMap->SetPosition(centre);
    if (alternateRegionMap)
        alternateRegionMap->SetPosition(centre);
    PlaceIcons(centre);
    RequestRedraw();
}

bool TrackMenu::OpenMenu()
{
    if (!renderer || !enabled)
        return false;
    // The flag covers the whole ShowMenu call; a draw that happens inside it then leaves the
    // cursor alone.
    menuOpen = true;
    renderer->ShowMenu(menuID);
    menuOpen = false;
    return true;
}

// Needs a current map, whose image size the pictures take on. On failure nothing is stored, so the
// listener and pictures remain the caller's to delete.
bool TrackMenu::AddRegion(Region region)
{
    if (!regionMap)
        return false;
    const double w = regionMap->GetImageWidth(), h = regionMap->GetImageHeight();
    if (region.icon) {
        region.icon->SetSize(w, h);
        // A region with an icon becomes active at once, so the last such region added is the
        // active one until a hit test chooses another.
        activeRegion = region;
    }
    if (region.overlayIcon)
        region.overlayIcon->SetSize(w, h);
    if (region.labelTexture)
        region.labelTexture->SetSize(w, h);
    regions.push_back(region);
    RequestRedraw();
    return true;
}

bool TrackMenu::SetDisabledRegion(Region region)
{
    if (!regionMap)
        return false;
    const double w = regionMap->GetImageWidth(), h = regionMap->GetImageHeight();
    if (region.icon)
        region.icon->SetSize(w, h);
    if (region.overlayIcon)
        region.overlayIcon->SetSize(w, h);
    if (region.labelTexture)
        region.labelTexture->SetSize(w, h);
    disabledRegion = region;
    RequestRedraw();
    return true;
}

// Replaces the primary map and makes it current, even if the alternate one was in use.
bool TrackMenu::SetRegionMap(TextureID texture)
{
    if (!renderer)
        return false;
    // Dropped before the delete so that a failed creation cannot leave the current map pointing at
    // freed memory.
    if (regionMap == primaryRegionMap)
        regionMap = nullptr;
    delete primaryRegionMap;
    primaryRegionMap = renderer->CreatePixelIcon(texture);
    if (!primaryRegionMap) {
        // A failed map leaves the menu without one of this kind; placement
        // and hit tests then do nothing.
        return false;
    }
    // With a fixed size the new map is scaled to the menu, 128 by 128 unless SetSize changed it.
    // Otherwise the menu takes the size of the image.
    if (!fixedSize) {
        width = primaryRegionMap->GetImageWidth();
        height = primaryRegionMap->GetImageHeight();
    }
    primaryRegionMap->SetSize(width, height);
    RequestRedraw();
    regionMap = primaryRegionMap;
    return true;
}

// Loads the alternate map without selecting it; UseAlternateRegionMap puts it to use.
bool TrackMenu::SetAlternateRegionMap(TextureID texture)
{
    if (!renderer)
        return false;
    if (regionMap == alternateRegionMap)
        regionMap = nullptr;
    delete alternateRegionMap;
    alternateRegionMap = renderer->CreatePixelIcon(texture);
    if (!alternateRegionMap)
        return false;
    if (!fixedSize) {
        width = alternateRegionMap->GetImageWidth();
        height = alternateRegionMap->GetImageHeight();
    }
    alternateRegionMap->SetSize(width, height);
    RequestRedraw();
    return true;
}

// Choosing a map that was never loaded leaves no current map; following and hit tests then return
// early and regions cannot be added.
void TrackMenu::UseAlternateRegionMap(bool alternate)
{
    regionMap = alternate ? alternateRegionMap : primaryRegionMap;
}

bool TrackMenu::SetMenu(MenuID id)
{
    menuID = id;
    return true;
}

// The pointer goes into a vector, so adding regions or calling Destroy can invalidate it. Changes
// made through it reach the active copy when a hit test picks the region again.
TrackMenu::Region* TrackMenu::GetRegion(unsigned index)
{
    return index < regions.size() ? &regions[index] : nullptr;
}

// Also pins the size, so that maps loaded later are scaled to it instead of bringing their own.
void TrackMenu::SetSize(int w, int h)
{
    width = w;
    height = h;
    fixedSize = true;
    if (regionMap)
        regionMap->SetSize(w, h);
    if (disabledRegion.icon)
        disabledRegion.icon->SetSize(w, h);
    if (disabledRegion.overlayIcon)
        disabledRegion.overlayIcon->SetSize(w, h);
    if (disabledRegion.labelTexture)
        disabledRegion.labelTexture->SetSize(w, h);
    for (Region& r : regions) {
        if (r.icon)
            r.icon->SetSize(w, h);
        if (r.overlayIcon)
            r.overlayIcon->SetSize(w, h);
        if (r.labelTexture)
            r.labelTexture->SetSize(2.0 * w, 2.0 * h);
    }
    RequestRedraw();
}

void TrackMenu::SetOpacity(float o)
{
    opacity = o;
    // An opacity of 1.0 gives 0.5 here and 1.0 below; 1.6 would give 0.8 and is held at 0.7, while
    // the value below stops at 1.0.
    const double faint = std::min(double(o) * 0.5, 0.7);
    const double capped = std::min(double(o), 1.0);
    if (disabledRegion.icon)
        disabledRegion.icon->SetOpacity(o);
    if (disabledRegion.overlayIcon)
        disabledRegion.overlayIcon->SetOpacity(faint);
    if (disabledRegion.labelTexture)
        disabledRegion.labelTexture->SetOpacity(faint);
    for (Region& r : regions) {
        if (r.icon)
            r.icon->SetOpacity(o);
        if (r.overlayIcon)
            r.overlayIcon->SetOpacity(capped);
        if (r.labelTexture)
            r.labelTexture->SetOpacity(capped);
    }
    RequestRedraw();
}

void TrackMenu::SetSingleIconForDraw(ResourceIcon2D* icon)
{
    singleIcon = icon;
    RequestRedraw();
}

// The pointers are kept and read at draw time, so a change of the caller's flags shows on the next
// draw, and the flags must outlive their use here.
void TrackMenu::SetShowParams(bool* tooltips, bool* messages, bool* toolHUDs)
{
    showTooltipsParam = tooltips;
    showMessagesParam = messages;
    showToolHUDsParam = toolHUDs;
}

void TrackMenu::SetVisible(bool v)
{
    // A menu cannot appear in the middle of a press, though it can be hidden during one.
    if ((v && leftButtonDown) || v == visible)
        return;
    visible = v;
    if (visible && !active)
        SetActive(true);
    // RequestRedraw would skip a menu that has just been hidden, and its last picture would stay
    // on screen, so the redraw is requested directly.
    if (cameraOperations)
        cameraOperations->Redraw();
    if (visible && renderer && enabled)
        renderer->SetCursorID(visibleCursor);
}

// The hit test runs at once, because enabling or disabling can change the active region without
// any pointer movement.
void TrackMenu::SetEnabled(bool e)
{
    if (e == enabled)
        return;
    enabled = e;
    if (UpdateActiveRegion())
        RequestRedraw();
}

void TrackMenu::SetActive(bool a)
{
    // A visible menu stays active whatever is asked. Returning when the state is unchanged keeps
    // the texture counts paired: one increment on activation, one decrement on deactivation.
    const bool state = a || visible;
    if (state == active)
        return;
    active = state;
    auto apply = [this](Region& r, bool strings) {
        if (r.listener)
            r.listener->OnTrackMenuActivate(active);
        if (!renderer)
            return;
        for (ResourceIcon2D* icon : {r.icon, r.overlayIcon}) {
            if (!icon)
                continue;
            if (active)
                renderer->IncrementTextureUsage(icon->GetTextureResourceID());
            else
                renderer->DecrementTextureUsage(icon->GetTextureResourceID());
        }
        if (!strings)
            return;
        if (active) {
            r.labelTexture = renderer->GetStringTexture(r.labelID);
            r.tooltipTexture = renderer->GetStringTexture(r.tooltipID);
            r.hudTexture = renderer->GetStringTexture(r.hudID);
        } else {
            r.labelTexture = renderer->ReleaseStringTexture(r.labelID);
            r.tooltipTexture = renderer->ReleaseStringTexture(r.tooltipID);
            r.hudTexture = renderer->ReleaseStringTexture(r.hudID);
        }
    };
    for (Region& r : regions)
        apply(r, true);
    // The disabled region passes false because its three texts are fetched or released separately
    // further down; doing both would count them twice.
    apply(disabledRegion, false);
    if (renderer && useSingleIconForDraw && singleIcon) {
        if (active)
            renderer->IncrementTextureUsage(singleIcon->GetTextureResourceID());
        else
            renderer->DecrementTextureUsage(singleIcon->GetTextureResourceID());
    }
    if (renderer) {
        Region& d = disabledRegion;
        if (active) {
            d.labelTexture = renderer->GetStringTexture(d.labelID);
            d.tooltipTexture = renderer->GetStringTexture(d.tooltipID);
            d.hudTexture = renderer->GetStringTexture(d.hudID);
        } else {
            d.labelTexture = renderer->ReleaseStringTexture(d.labelID);
            d.tooltipTexture = renderer->ReleaseStringTexture(d.tooltipID);
            d.hudTexture = renderer->ReleaseStringTexture(d.hudID);
        }
    }
    // The active copy must not keep textures that were just released. Its colour and listener
    // stay, and a later hit test that finds a region copies the pictures back in.
    if (!active) {
        activeRegion.icon = activeRegion.overlayIcon = nullptr;
        activeRegion.labelTexture = activeRegion.tooltipTexture = activeRegion.hudTexture = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Events

void TrackMenu::Draw()
{
    // A start time of zero is taken as a clock that has not run yet; it must be started before
    // UpdateTimer reads it.
    if (hoverTimer.startTime == 0.0)
        hoverTimer.Start();
    if (cameraOperations && renderer) {
        // Updating first lets the drawing use the current position, region and tooltip state.
        Update();
        DrawTrackMenu();
    }
}

void TrackMenu::OnMouseMove(int x, int y)
{
    if (ignoreMouseMovement)
        return;
    mouseX = x;
    mouseY = y;
    // The listener that was active before the move hears of it first; Update may then hand over to
    // another region.
    if (activeRegion.listener)
        activeRegion.listener->OnMouseMove(x, y);
    Update();
}

void TrackMenu::OnLeftMouseDown(int x, int y)
{
    // Measured from the last stored pointer position, before x and y replace it. An icon centred
    // at (200, 150) with the pointer at (190, 160) gives (10, -10), which UpdatePosition adds
    // while the menu is hidden.
    grabOffsetX = activeRegion.icon ? int(activeRegion.icon->GetPosition().x) - mouseX : 0;
    grabOffsetY = activeRegion.icon ? int(activeRegion.icon->GetPosition().y) - mouseY : 0;
    mouseX = x;
    mouseY = y;
    leftButtonDown = true;
    if (activeRegion.listener)
        activeRegion.listener->OnLeftMouseDown(x, y);
}

void TrackMenu::OnLeftMouseUp(int x, int y)
{
    mouseX = x;
    mouseY = y;
    // Cleared before the listener runs, so that its release handler is able to show a menu, which
    // SetVisible refuses during a press.
    leftButtonDown = false;
    if (activeRegion.listener)
        activeRegion.listener->OnLeftMouseUp(x, y);
}

void TrackMenu::OnKeyDown(KeyID key)
{
    // Modifiers are recorded before the listener is called, so it can query them for the very key
    // it receives. The hit test afterwards picks up a map or region state that the listener has
    // changed.
    if (key == KeyShift)
        modifierADown = true;
    else if (key == KeyCtrl)
        modifierBDown = true;
    if (activeRegion.listener)
        activeRegion.listener->OnKeyDown(key);
    UpdateActiveRegion();
}

void TrackMenu::OnKeyUp(KeyID key)
{
    if (key == KeyShift)
        modifierADown = false;
    else if (key == KeyCtrl)
        modifierBDown = false;
    if (activeRegion.listener)
        activeRegion.listener->OnKeyUp(key);
    UpdateActiveRegion();
}

// ---------------------------------------------------------------------------
// Hit test, hover and following

bool TrackMenu::Update()
{
    // The results go into separate variables because chaining the calls with || would skip the
    // later ones. Order matters too: the hit test samples the map at its new place, and the timer
    // looks at the tooltip of the region just chosen.
    const bool moved = UpdatePosition();
    const bool region = UpdateActiveRegion();
    const bool timer = UpdateTimer();
    const bool changed = moved || region || timer;
    if (changed && visible && cameraOperations)
        cameraOperations->Redraw();
    return changed;
}

// Picks the active region by colour, moves a held press to the new listener and restarts the hover
// clock. It returns true only if the icon differs, so a change of listener or text alone is not
// reported.
bool TrackMenu::UpdateActiveRegion()
{
    if (!regionMap || ignoreMouseMovement || suspendUpdateActiveRegion)
        return false;
    const Region previous = activeRegion;
    Vector3 color;
    if (!regionMap->GetColor(Vector2(mouseX, mouseY), color)) {
        if (!leftButtonDown) {
            if (useSingleIconForDraw)
                activeRegion = disabledRegion;
            return false;
        }
        // A press keeps its region while the pointer is off the map.
        color = previous.color;
    }
    // Makes the previous region sticky at its borders, with the first region's flag deciding for
    // the whole menu. If that region ends at x = 49, a pointer at 52 probes 49 and stays in it; at
    // 53 the probe reads 50 and the change goes through.
    if (!regions.empty() && regions.front().probeNeighbours) {
        static const int kProbe[8][2] = {{3, 3}, {3, 0}, {3, -3}, {0, 3}, {0, -3}, {-3, 3}, {-3, 0}, {-3, -3}};
        for (const auto& offset : kProbe) {
            Vector3 sample;
            if (regionMap->GetColor(Vector2(mouseX + offset[0], mouseY + offset[1]), sample) &&
                SameColor(sample, previous.color))
                color = previous.color;
        }
    }
    if (enabled) {
        // There is no early exit, so the last matching region wins, and the disabled region
        // overrides them all. With no match the active region stays as it was.
        for (const Region& r : regions)
            if (r.enabled && SameColor(r.color, color))
                activeRegion = r;
        if (SameColor(disabledRegion.color, color))
            activeRegion = disabledRegion;
    } else {
        // A disabled menu leaves before the hand-over below, so a held press is neither released
        // nor passed on.
        activeRegion = disabledRegion;
        return activeRegion.icon != previous.icon;
    }
    if (previous.listener != activeRegion.listener) {
        if (previous.listener && previous.listener->IsMouseDown()) {
            // The press moves to the region now under the pointer.
            if (!previous.listener->IsWelcomeListener())
                previous.listener->OnLeftMouseUp(mouseX, mouseY);
            // The new listener gets a press and then a move at the same point; in the base class
            // that sets both the pressed and the drag state, as if the drag had begun there.
            if (activeRegion.listener) {
                activeRegion.listener->OnLeftMouseDown(mouseX, mouseY);
                activeRegion.listener->OnMouseMove(mouseX, mouseY);
            }
        }
        hoverTimer.End();
        const double t = hoverTimer.total;
        hoverTimer.Start();
        hoverTimer.Reset();
        // Passing from one region to the next while the clock is in the display range starts the
        // new tooltip at 2.0, so it shows without another wait: 3.5 becomes 2.0, whereas 1.2 or
        // 7.0 becomes 0.0. It has to follow the Reset to survive.
        if (activeRegion.tooltipTexture)
            hoverTimer.total = (t >= 2.0 && t <= 6.0) ? 2.0 : 0.0;
    }
    return activeRegion.icon != previous.icon;
}

// Shows the tooltip while the hover time is between 2.0 and 6.0 and reports only the switches, so
// a steady tooltip asks for no redraw. It notices time passing only when called, through Update or
// UpdateTooltip.
bool TrackMenu::UpdateTimer()
{
    if (!activeRegion.tooltipTexture)
        return false;
    hoverTimer.End();
    const double t = hoverTimer.total;
    hoverTimer.Start();
    const bool show = t >= 2.0 && t <= 6.0;
    const bool changed = show != activeRegion.tooltipTexture->IsVisible();
    activeRegion.tooltipTexture->SetVisible(show);
    return changed;
}

// Finds the point of the map nearest the pointer along the line to the map's centre, which is not
// necessarily the nearest point of the outline. A pointer already on the map is returned
// unchanged.
void TrackMenu::GetClosestPoint(const PixelIcon2D* map, double x, double y, double& outX, double& outY) const
{
    Vector3 color;
    if (map->GetColor(Vector2(x, y), color)) {
        outX = x;
        outY = y;
        return;
    }
    // The search relies on the centre being a coloured point: a stays on the map, b off it. Each
    // step halves the gap, so 25 steps bring 1000 pixels down to about 0.00003.
    const Vector2 centre = map->GetBounds().center;
    Vector2 a = centre, b(x, y), m;
    for (int step = 0; step < 25; ++step) {
        m = (a + b) * 0.5;
        if (map->GetColor(m, color))
            a = m;
        else
            b = m;
    }
    // The last midpoint may lie just off the map, so it is moved half a pixel inwards: with the
    // centre at 100, an x of 140.2 becomes 139.7.
    if (!map->GetColor(m, color)) {
        m.x += m.x < centre.x ? 0.5 : -0.5;
        m.y += m.y < centre.y ? 0.5 : -0.5;
    }
    outX = m.x;
    outY = m.y;
}

bool TrackMenu::UpdatePosition()
{
    if (!regionMap || ignoreMouseMovement || viewportWidth == 0 || viewportHeight == 0)
        return false;
    const Vector2 before = regionMap->GetBounds().center;
    if (!locked) {
        if (visible) {
            double px = 0, py = 0;
            GetClosestPoint(regionMap, mouseX, mouseY, px, py);
            // Shifts the map just far enough to put its edge under the pointer. With the edge at
            // 140 and the pointer at 180 it moves by 40; with the pointer on the map it moves by
            // 0.
            regionMap->Move(Vector2(mouseX - px, mouseY - py));
            // Dragging the menu along restarts the hover time, so a tooltip waits until the
            // pointer rests inside.
            if (px != mouseX || py != mouseY)
                hoverTimer.Reset();
        } else {
            // A hidden menu travels with the pointer and so reappears beside it. In a viewport 800
            // wide, a pointer at -20 wraps to 780, and a grab offset of 10 puts the centre at 790.
            const int x = WrapViewportCoordinate(mouseX, viewportWidth);
            const int y = WrapViewportCoordinate(mouseY, viewportHeight);
            regionMap->SetPosition(Vector2(x + grabOffsetX, y + grabOffsetY));
            hoverTimer.Reset();
        }
    }
    // Runs for a locked menu as well, so pictures added or replaced since the last update still
    // land on the map.
    const Vector2 centre = regionMap->GetBounds().center;
    PlaceIcons(centre);
    return centre != before;
}

// ---------------------------------------------------------------------------
// Drawing

void TrackMenu::DrawTrackMenu()
{
    // The zero check also protects the wrapping further down, which divides by the viewport size.
    if (!renderer || viewportWidth == 0 || viewportHeight == 0)
        return;
    const Box2 viewport(Vector2(viewportWidth / 2.0, viewportHeight / 2.0),
                        Vector2(viewportWidth / 2.0, viewportHeight / 2.0));
    const CameraParameters camera = cameraOperations ? cameraOperations->GetCameraParameters() : CameraParameters();
    if (renderer->BeginRender(viewport, camera, Renderer::Overlay2D)) {
        if (visible) {
            if (useSingleIconForDraw) {
                if (singleIcon)
                    renderer->RenderResourceIcon2D(singleIcon);
            } else {
                if (activeRegion.icon)
                    renderer->RenderResourceIcon2D(activeRegion.icon);
                if (activeRegion.overlayIcon)
                    renderer->RenderResourceIcon2D(activeRegion.overlayIcon);
                if (activeRegion.labelTexture)
                    renderer->RenderDynamicIcon2D(activeRegion.labelTexture);
            }
            DynamicIcon2D* tip = activeRegion.tooltipTexture;
            if (tip && tip->IsVisible() && Allowed(showTooltipsParam) && activeRegion.icon) {
                const ResourceIcon2D* icon = activeRegion.icon;
                // Distance between the two centres: half of each height plus a gap of 16, with
                // halves rounded down to keep the offset whole. A tooltip 21 high under an icon
                // 128 high gets 10 + 64 + 16 = 90.
                const double below =
                    std::floor(tip->GetHeight() * 0.5) + std::floor(icon->GetHeight() * 0.5) + 16.0;
                tip->SetPosition(Vector2(icon->GetPosition().x, icon->GetPosition().y - below));
                tip->SetOpacity(const_cast<ResourceIcon2D*>(icon)->GetOpacity());
                renderer->RenderDynamicIcon2D(tip);
            }
        } else if (activeRegion.hudTexture && Allowed(showToolHUDsParam)) {
            double x = mouseX, y = mouseY;
            if (activeRegion.wrapCursor) {
                // Differs from WrapViewportCoordinate at the edges: for an extent of 800, both 0
                // and 800 stay as they are, while -20 becomes 780 and 820 becomes 20.
                auto wrap = [](int v, int extent) {
                    if (v < 0)
                        return v % extent + extent;
                    if (v > extent)
                        return v % extent;
                    return v;
                };
                x = wrap(mouseX, viewportWidth);
                y = wrap(mouseY, viewportHeight);
            }
            activeRegion.hudTexture->SetPosition(Vector2(x, y - 64.0));
            renderer->RenderDynamicIcon2D(activeRegion.hudTexture);
        }
        // Paired with a successful BeginRender; a refused one skips the drawing and this call, but
        // not the cursor and listener steps below.
        renderer->EndRender();
    }
    // A hidden menu shows the cursor of the active region, so the pointer still tells which tool a
    // press would use.
    if (enabled && !menuOpen)
        renderer->SetCursorID(visible ? visibleCursor : activeRegion.cursor);
    // Called after the render pass has ended, so whatever the listener draws is not part of the
    // menu's own pass.
    if (activeRegion.listener)
        activeRegion.listener->OnDraw();
}

} // namespace Orbwell
