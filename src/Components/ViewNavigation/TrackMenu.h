// A picture-driven menu: a region map paints every selectable region in its
// own key colour; the colour under the pointer picks the active region, whose
// pictures are drawn and whose listener receives the pointer and keys. The
// menu follows the pointer so that it stays under it.
#pragma once

#include "ViewNavigation/NavigationIds.h"
#include "ViewNavigation/TimedValues.h"
#include "ViewNavigation/ValueTypes.h"

#include <vector>

namespace Orbwell {

class CameraOperations;
class DynamicIcon2D;
class Helmdial;
class PixelIcon2D;
class Renderer;
class ResourceIcon2D;
class TrackMenu;

// Wraps a pointer coordinate into 1..extent the way a menu or slider follows
// a pointer that left the viewport: 0 maps to the extent, not to 0. An empty
// extent leaves the coordinate alone.
ORBWELLNAV_API int WrapViewportCoordinate(int v, int extent);

// Acts on the events of one region.
class ORBWELLNAV_API RegionListener {
public:
    explicit RegionListener(TrackMenu* menu) : trackMenu(menu) {}
    RegionListener(const RegionListener&) = default;
    RegionListener& operator=(const RegionListener&) = default;

    virtual void OnMouseMove(int x, int y);
    virtual void OnLeftMouseDown(int x, int y);
    virtual void OnLeftMouseUp(int x, int y);
    virtual void OnKeyDown(KeyID key);
    virtual void OnKeyUp(KeyID key);
    virtual void OnDraw();
    virtual void OnTrackMenuActivate(bool active);
    // A pressed welcome listener gets no release when the region under the
    // pointer changes.
    virtual bool IsWelcomeListener() const { return false; }
    virtual ~RegionListener();

    bool IsMouseDown() const { return mouseDown; }
    bool IsMouseDrag() const { return mouseDrag; }

protected:
    TrackMenu* trackMenu;
    bool mouseDown = false;
    bool mouseDrag = false;
    int mouseX = 0, mouseY = 0;
    int downX = 0, downY = 0;
};

class ORBWELLNAV_API NullRegionListener : public RegionListener {
public:
    explicit NullRegionListener(TrackMenu* menu) : RegionListener(menu) {}
};

// Opens the menu's context menu on release.
class ORBWELLNAV_API MenuRegionListener : public RegionListener {
public:
    MenuRegionListener(TrackMenu* menu, Helmdial* w) : RegionListener(menu), wheel(w) {}
    void OnLeftMouseDown(int x, int y) override;
    void OnLeftMouseUp(int x, int y) override;

protected:
    Helmdial* wheel; // kept for the layouts; the menu itself opens the context menu
};

// Closes the wheel on release.
class ORBWELLNAV_API CloseRegionListener : public RegionListener {
public:
    CloseRegionListener(TrackMenu* menu, Helmdial* w) : RegionListener(menu), wheel(w) {}
    void OnLeftMouseDown(int x, int y) override;
    void OnLeftMouseUp(int x, int y) override;

protected:
    Helmdial* wheel;
};

class ORBWELLNAV_API TrackMenu {
public:
    struct ORBWELLNAV_API Region {
        Vector3 color;
        RegionListener* listener = nullptr;
        ResourceIcon2D* icon = nullptr;
        ResourceIcon2D* overlayIcon = nullptr;
        StringID labelID = StringNone;
        StringID tooltipID = StringNone;
        StringID hudID = StringNone;
        DynamicIcon2D* labelTexture = nullptr;
        DynamicIcon2D* tooltipTexture = nullptr;
        DynamicIcon2D* hudTexture = nullptr;
        CursorID cursor = CursorWidgetDefault;
        bool probeNeighbours = false;
        bool enabled = true;
        bool wrapCursor = true;
        int id = -1;

        // Deletes the listener and the two pictures; the three textures
        // belong to the renderer's string cache.
        void Release();
    };

    TrackMenu();
    // The menu owns its maps, listeners and pictures.
    TrackMenu(const TrackMenu&) = delete;
    TrackMenu& operator=(const TrackMenu&) = delete;
    virtual ~TrackMenu();

    virtual void SetOrbwell(CameraOperations* operations) { cameraOperations = operations; }
    virtual void SetRenderer(Renderer* r) { renderer = r; }
    virtual bool Create() { return true; }
    virtual bool Destroy();
    virtual void Draw();
    virtual void OnMouseMove(int x, int y);
    virtual void OnLeftMouseDown(int x, int y);
    virtual void OnLeftMouseUp(int x, int y);
    virtual void OnKeyDown(KeyID key);
    virtual void OnKeyUp(KeyID key);
    virtual void SetViewportSize(int width, int height);
    virtual void SetLocation(int x, int y);
    virtual bool OpenMenu();
    virtual bool AddRegion(Region region);
    virtual bool SetDisabledRegion(Region region);
    virtual bool SetRegionMap(TextureID texture);
    virtual bool SetAlternateRegionMap(TextureID texture);
    virtual void UseAlternateRegionMap(bool alternate);
    virtual bool SetMenu(MenuID id);
    virtual Region* GetRegion(unsigned index);
    virtual void SetActiveRegion(Region region) { activeRegion = region; }
    virtual Region* GetActiveRegion() { return &activeRegion; }
    virtual PixelIcon2D* GetRegionMap() { return regionMap; }
    virtual void SetSize(int width, int height);
    virtual void SetOpacity(float opacity);

    CameraOperations* GetOrbwell() const { return cameraOperations; }
    Renderer* GetRenderer() const { return renderer; }
    int GetViewportWidth() const { return viewportWidth; }
    int GetViewportHeight() const { return viewportHeight; }
    bool IsLeftButtonDown() const { return leftButtonDown; }
    bool IsModifierADown() const { return modifierADown; }
    bool IsModifierBDown() const { return modifierBDown; }
    Vector2 GetMouseCoords() const { return Vector2(mouseX, mouseY); }
    bool GetVisible() const { return visible; }
    void SetVisible(bool v);
    bool GetActive() const { return active; }
    void SetActive(bool a);
    bool GetLocked() const { return locked; }
    void SetLocked(bool l) { locked = l; }
    bool GetEnabled() const { return enabled; }
    void SetEnabled(bool e);
    bool GetIgnoreMouseMovement() const { return ignoreMouseMovement; }
    void SetIgnoreMouseMovement(bool v) { ignoreMouseMovement = v; }
    bool GetSuspendUpdateActiveRegion() const { return suspendUpdateActiveRegion; }
    void SetSuspendUpdateActiveRegion(bool v) { suspendUpdateActiveRegion = v; }
    void SetUseSingleIconForDraw(bool v) { useSingleIconForDraw = v; }
    void SetSingleIconForDraw(ResourceIcon2D* icon);
    void SetShowParams(bool* tooltips, bool* messages, bool* toolHUDs);
    bool UpdateTooltip() { return UpdateTimer(); }
    CursorID GetVisibleCursor() const { return visibleCursor; }
    void SetVisibleCursor(CursorID cursor) { visibleCursor = cursor; }
    void SetFixedSize(bool fixed) { fixedSize = fixed; }
    unsigned GetRegionCount() const { return unsigned(regions.size()); }
    const Region& GetDisabledRegion() const { return disabledRegion; }

protected:
    virtual void DrawTrackMenu();
    virtual bool Update();
    bool UpdateTimer();
    bool UpdateActiveRegion();
    bool UpdatePosition();
    void GetClosestPoint(const PixelIcon2D* map, double x, double y, double& outX, double& outY) const;
    void RequestRedraw();
    void PlaceIcons(const Vector2& centre);

    PixelIcon2D* regionMap = nullptr;
    PixelIcon2D* primaryRegionMap = nullptr;
    PixelIcon2D* alternateRegionMap = nullptr;
    std::vector<Region> regions;
    Region activeRegion;
    Region disabledRegion;
    MenuID menuID = MenuOrientationCube;
    bool enabled = true;
    int viewportWidth = 0, viewportHeight = 0;
    int mouseX = 0, mouseY = 0;
    int grabOffsetX = 0, grabOffsetY = 0;
    bool leftButtonDown = false;
    bool modifierADown = false, modifierBDown = false;
    bool visible = false;
    bool active = false;
    bool locked = false;
    bool menuOpen = false;
    bool ignoreMouseMovement = false;
    bool suspendUpdateActiveRegion = false;
    bool useSingleIconForDraw = false;
    ResourceIcon2D* singleIcon = nullptr;
    int width = 128, height = 128;
    float opacity = 1.0f;
    CameraOperations* cameraOperations = nullptr;
    Renderer* renderer = nullptr;
    Timer hoverTimer;
    bool fixedSize = true;
    CursorID visibleCursor = CursorWidgetDefault;
    bool* showTooltipsParam = nullptr;
    bool* showMessagesParam = nullptr;
    bool* showToolHUDsParam = nullptr;
};

} // namespace Orbwell
