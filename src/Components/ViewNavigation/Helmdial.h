// The navigation wheel: a wheel-shaped widget that follows the pointer over
// the viewport, one track menu per wheel type, whose wedges hand a drag to a
// navigation tool; with the first-use welcome panel, the rewind history its
// Rewind wedges use and the pivot ball of its orbits.
#pragma once

#include "ViewNavigation/Icons.h"
#include "ViewNavigation/IntervalTimer.h"
#include "ViewNavigation/TrackMenu.h"

#include <set>

namespace Orbwell {

class CameraOperations;
class Helmdial;
class PivotBall;
class Renderer;
class RewindHistory;
struct HelmdialLayoutRow;

// The default constructor is protected with Helmdial as a friend, so client code cannot make fresh
// settings. It can copy the wheel's own from GetParameters, change the copy and assign it back.
class ORBWELLNAV_API HelmdialParameters {
public:
    virtual ~HelmdialParameters();
    HelmdialParameters(const HelmdialParameters&) = default;
    HelmdialParameters& operator=(const HelmdialParameters&) = default;

    bool alwaysShowWelcome = false;
    bool welcomeSeen = false;
    bool welcomeShowsFullWheels = true;
    bool disableWelcome = false;
    int miniWheelSize = 64;
    int largeWheelSize = 128;
    // Both opacities use the scale of the OPACITY constants below, not 0 to 1: the default 1.0
    // equals OPACITY_50, and OPACITY_100 is 3.0.
    double largeWheelOpacity = 1.0;
    double miniWheelOpacity = 1.0;
    bool showMessages = true;
    bool showTooltips = true;
    bool showToolHUDs = true;
    bool invertVerticalAxis = false;
    double speedFactor = 1.0;
    bool clickZoomEnabled = false;
    bool preserveSceneUp = true;
    double rewindHistoryInterval = 5.0;
    // BuildLayout reads these two flags when it picks a tooltip and stores only the resulting ID
    // in the region, so setting a flag does not by itself change a region that is already built.
    bool lookAtOnModifierA = true;
    bool rectZoomOnModifierA = true;

    // A number has a meaning only together with its wheel class: 64 is the small step of the large
    // wheels but the normal step of the mini wheels.
    static constexpr int SIZE_LARGE_SMALL = 64;
    static constexpr int SIZE_LARGE_NORMAL = 128;
    static constexpr int SIZE_LARGE_LARGE = 256;
    static constexpr int SIZE_MINI_SMALL = 32;
    static constexpr int SIZE_MINI_NORMAL = 64;
    static constexpr int SIZE_MINI_LARGE = 128;
    static constexpr int SIZE_MINI_EXTRA = 256;
    // Values for the opacity setters, from which the track menu derives its
    // picture opacities.
    static constexpr double OPACITY_25 = 0.5;
    static constexpr double OPACITY_50 = 1.0;
    static constexpr double OPACITY_75 = 2.0;
    static constexpr double OPACITY_100 = 3.0;
    static constexpr double minimumSpeedFactor = 0.1;
    static constexpr double maximumSpeedFactor = 50.0;

protected:
    HelmdialParameters() = default;
    friend class Helmdial;
};

// The constructor only stores the wheel, so an observer hears nothing until it is passed to
// AddObserver. Copying one copies the wheel pointer but not the registration. Each callback is
// pure virtual, so a subclass has to define all eleven.
class ORBWELLNAV_API HelmdialObserver {
public:
    virtual ~HelmdialObserver();
    virtual void OnWheelActivated(int type) = 0;
    virtual void OnWheelClosed() = 0;
    virtual void OnRegionClicked(int id) = 0;
    virtual void OnRegionDragStarted(int id) = 0;
    virtual void OnRegionDragEnded() = 0;
    virtual void OnKeyDown(KeyID key) = 0;
    virtual void OnKeyUp(KeyID key) = 0;
    virtual void OnWelcomeChoice(int code) = 0;
    virtual void OnWelcomeClosed() = 0;
    virtual void OnWelcomeEntered() = 0;
    virtual void OnWelcomeLeft() = 0;

protected:
    explicit HelmdialObserver(Helmdial* w) : wheel(w) {}
    HelmdialObserver(const HelmdialObserver&) = default;
    HelmdialObserver& operator=(const HelmdialObserver&) = default;
    Helmdial* GetHelmdial() const { return wheel; }

private:
    Helmdial* wheel;
};

class ORBWELLNAV_API HelmdialCloseHUDTimer : public IntervalTimer {
public:
    ~HelmdialCloseHUDTimer() override;
    void OnTimer() override;
    void SetOrbwell(CameraOperations* operations) { target = operations; }

private:
    CameraOperations* target = nullptr;
};

class ORBWELLNAV_API HelmdialTooltipTimer : public IntervalTimer {
public:
    ~HelmdialTooltipTimer() override;
    void OnTimer() override;
    void SetTarget(Helmdial* wheel) { target = wheel; }

private:
    Helmdial* target = nullptr;
};

// Firing has no effect; what this timer offers is its running state, which IsHotKeyTimerRunning
// reports.
class ORBWELLNAV_API HelmdialHotKeyTimer : public IntervalTimer {
public:
    ~HelmdialHotKeyTimer() override;
    void OnTimer() override {}
};

// BuildLayout gives the region listeners a pointer to the wheel and gives menus the addresses of
// three flags in its parameters, so a wheel has to stay at one address while its menus exist.
class ORBWELLNAV_API Helmdial {
public:
    // The values are indexes into trackMenus and their order carries meaning: 0 to 3 are large, 4
    // to 6 mini, 0 and 1 basic. A new type therefore touches IsLargeWheel, IsBasicWheel, the bound
    // in GetTrackMenu, the array size and the switch in InitRegions. NoWheel is 8, outside the
    // array, so GetTrackMenu answers null for it.
    enum WheelType : int {
        ViewObjectWheel = 0,
        TourBuildingWheel = 1,
        FullNavigationWheel = 2,
        TwoDWheel = 3,
        MiniViewObjectWheel = 4,
        MiniTourBuildingWheel = 5,
        MiniFullNavigationWheel = 6,
        NoWheel = 8,
    };
    // False does not mean mini: NoWheel and negative values fail the test too.
    static bool IsLargeWheel(int type) { return type >= 0 && type <= 3; }
    // The mini counterparts 4 and 5 are not basic, so BuildLayout does give their menus the show
    // flags.
    static bool IsBasicWheel(int type) { return type == 0 || type == 1; }

    Helmdial();
    virtual ~Helmdial();
    // The wheel owns its menus, history, timers and pivot ball.
    Helmdial(const Helmdial&) = delete;
    Helmdial& operator=(const Helmdial&) = delete;

    virtual void SetOrbwell(CameraOperations* operations);
    virtual CameraOperations* GetOrbwell() const { return cameraOperations; }
    virtual void SetRenderer(Renderer* r);
    virtual bool Create();
    virtual bool Destroy();
    virtual void SetActiveWheel(int type);
    virtual int GetActiveWheel() const;
    virtual void Draw();
    virtual void DrawPivotBall();
    virtual void DrawOverlay();
    virtual bool OpenMenu();
    virtual bool OnMouseMove(int x, int y);
    virtual bool OnLeftMouseDown(int x, int y);
    virtual bool OnLeftMouseUp(int x, int y);
    virtual bool OnKeyDown(KeyID key);
    virtual bool OnKeyUp(KeyID key);

    // Gives out the live settings: assigning through the reference copies all fields at once but
    // runs none of the setters below.
    HelmdialParameters& GetParameters() { return parameters; }
    const HelmdialParameters& GetParameters() const { return parameters; }
    Renderer* GetRenderer() const { return renderer; }
    TrackMenu* GetActiveTrackMenu() const { return activeTrackMenu; }
    // The cast folds both range checks into one: -1 becomes a huge unsigned number and fails just
    // as 8 does. A slot that holds no menu yet gives null as well.
    TrackMenu* GetTrackMenu(int type) const { return unsigned(type) <= 6u ? trackMenus[type] : nullptr; }
    TrackMenu* GetWelcomeTrackMenu() const { return welcomeTrackMenu; }
    RewindHistory* GetHistory() const { return history; }
    PivotBall* GetPivotBall() const { return pivotBall; }
    void SetPivotBall(PivotBall* ball) { pivotBall = ball; }
    int GetDefaultWheelType() const { return defaultWheelType; }
    void SetDefaultWheelType(int type);
    void SetViewportSize(int width, int height);
    bool IsVisible() const { return visible; }
    void SetVisible(bool v);
    void SetEnabled(bool e);
    bool GetEnabled() const;
    CursorID GetCurrentCursor() const;
    bool WantCursorWrapping() const;
    bool IsOverWelcome() const;
    bool IsDragActive() const { return dragActive; }
    void SetLargeWheelSize(int size);
    void SetMiniWheelSize(int size);
    void SetLargeWheelOpacity(float opacity);
    void SetMiniWheelOpacity(float opacity);
    void UpdateSettings();
    void IncrementWalkSpeed();
    void DecrementWalkSpeed();
    bool AddObserver(HelmdialObserver* observer);
    void RemoveObserver(HelmdialObserver* observer);
    void SetWelcomeMenuPosition(int x, int y);
    const ResourceIcon2D* GetWelcomeIcon() const { return welcomeIcon; }
    bool IsHotKeyTimerRunning() const { return hotKeyTimer->IsRunning(); }
    bool IsCloseHUDTimerRunning() const { return closeHUDTimer->IsRunning(); }

protected:
    virtual PivotBall* InstantiatePivotBall();
    virtual bool InitRegions(int type);
    virtual bool InitWelcome();
    void ChangeWelcomeIcon(ResourceIcon2D* picture);
    void UpdateWelcome();
    bool ClickWelcome();

private:
    // Observers are told in the order of their addresses, not of registration. One added during
    // the round waits for the next; one removed during it may still be called from the copy, so it
    // has to live until the round ends.
    template <class F> void Notify(F f)
    {
        // A copy: an observer may remove itself while it is told.
        const std::set<HelmdialObserver*> current = observers;
        for (HelmdialObserver* o : current)
            f(o);
    }
    void SwapRegions(KeyID key, bool down);
    // The layouts of the seven wheel types.
    void InitViewObjectWheel(TrackMenu* menu, double overlayOpacity);
    void InitTourBuildingWheel(TrackMenu* menu, double overlayOpacity);
    void InitFullNavigationWheel(TrackMenu* menu, double overlayOpacity);
    void Init2DHelmdial(TrackMenu* menu, double overlayOpacity);
    void InitMiniViewObjectWheel(TrackMenu* menu);
    void InitMiniTourBuildingWheel(TrackMenu* menu);
    void InitMiniFullNavigationWheel(TrackMenu* menu);
    void BuildLayout(TrackMenu* menu, int regionMap, MenuID menuID, int basePicture, int overlayPicture,
                     double overlayOpacity, const HelmdialLayoutRow* rows, size_t count);
    void SetSpeedFactor(double s);
    ResourceIcon2D* WelcomePicture(TextureID id);

    HelmdialParameters parameters;
    bool visible = true;
    Renderer* renderer = nullptr;
    TrackMenu* activeTrackMenu = nullptr;
    // The slot also tells a menu's type: InitRegions fetches the menu by type, and BuildLayout
    // finds the type again by searching for the pointer. A menu has to be stored here before its
    // regions are set up.
    TrackMenu* trackMenus[7] = {};
    RewindHistory* history = nullptr;
    PivotBall* pivotBall = nullptr;
    int defaultWheelType = FullNavigationWheel;
    TrackMenu* welcomeTrackMenu = nullptr;
    CameraOperations* cameraOperations = nullptr;
    HelmdialCloseHUDTimer* closeHUDTimer = nullptr;
    HelmdialTooltipTimer* tooltipTimer = nullptr;
    HelmdialHotKeyTimer* hotKeyTimer = nullptr;
    DynamicIcon2D* closeMessage = nullptr;
    ResourceIcon2D* welcomeImages[10] = {};
    ResourceIcon2D* welcomeIcon = nullptr;
    bool welcomeFullPage = false, overWelcome = false;
    int viewportWidth = 0, viewportHeight = 0;
    int welcomeX = 0, welcomeY = 0;
    bool welcomeClicked = false;
    bool mouseHandled = false;
    Vector3 welcomeColors[11];
    bool modifierAAtPress = false, modifierBAtPress = false;
    bool pressedOnWheel = false;
    bool modifierAHeld = false, modifierBHeld = false;
    bool mousePressed = false;
    bool dragActive = false;
    // The wedges in the layouts use IDs from 0 to 10 and the probe rows use -1, so -1 never equals
    // the ID of a real wedge.
    int pressedRegionID = -1;
    // The set holds one entry per pointer, so an observer added twice is still told once.
    std::set<HelmdialObserver*> observers;
};

} // namespace Orbwell
