// The wedges of the navigation wheel: each region listener hands a press on
// its wedge to a navigation tool it owns, or drives the camera itself.
#pragma once

#include "ViewNavigation/ApplicationParameters.h"
#include "ViewNavigation/FirstPersonTools.h"
#include "ViewNavigation/IntervalTimer.h"
#include "ViewNavigation/NavigationTools.h"
#include "ViewNavigation/TrackMenu.h"

namespace Orbwell {

// A forward declaration is enough because this header stores and passes Helmdial by pointer alone.
// Code that calls into the wheel needs the full definition, and an inline method added here that
// used the wheel would need it too.
class Helmdial;

class ORBWELLNAV_API OrbitRegionListener : public RegionListener {
public:
    OrbitRegionListener(TrackMenu* menu, Helmdial* wheel, StringID pivotLabel, StringID hudText, bool keepUpright);
    ~OrbitRegionListener() override;
    // Copying is deleted because the listener owns its tool through a raw pointer. A member-wise
    // copy would leave two listeners holding one tool, and both would release it.
    OrbitRegionListener(const OrbitRegionListener&) = delete;
    OrbitRegionListener& operator=(const OrbitRegionListener&) = delete;

    // Keep override on the handlers. If a signature in RegionListener changes, the compiler then
    // rejects the mismatch instead of quietly treating the method as a new one that event dispatch
    // never reaches.
    void OnMouseMove(int x, int y) override;
    void OnLeftMouseDown(int x, int y) override;
    void OnLeftMouseUp(int x, int y) override;
    void OnDraw() override;
    void OnTrackMenuActivate(bool active) override;
    // Lends the tool without passing on ownership, so a caller must not delete it or keep the
    // pointer longer than the listener lives.
    OrbitTool* GetTool() const { return orbitTool; }

private:
    Helmdial* wheel;
    StringID pivotLabel;
    StringID hudText;
    DynamicIcon2D* hudIcon = nullptr;
    bool keepUpright;
    // Has no default value, so the constructor has to set it. Members are initialised in
    // declaration order, so keepUpright above already has its value when this one is initialised.
    OrbitTool* orbitTool;
};

class ORBWELLNAV_API PanRegionListener : public RegionListener {
public:
    PanRegionListener(TrackMenu* menu, Helmdial* wheel);
    ~PanRegionListener() override;
    PanRegionListener(const PanRegionListener&) = delete;
    PanRegionListener& operator=(const PanRegionListener&) = delete;

    void OnMouseMove(int x, int y) override;
    void OnLeftMouseDown(int x, int y) override;
    void OnLeftMouseUp(int x, int y) override;
    void OnDraw() override;
    PanTool* GetTool() const { return panTool; }

private:
    Helmdial* wheel;
    PanTool* panTool;
};

// Holds two tools side by side, a plain zoom and a rectangle zoom, with mode as the state that
// goes with the pair. Both exist for the listener's whole life, whichever is in use.
class ORBWELLNAV_API ZoomRegionListener : public RegionListener {
public:
    ZoomRegionListener(TrackMenu* menu, Helmdial* wheel, StringID pivotLabel, StringID maxZoomInText,
                       StringID maxZoomOutText, bool constrainZoom, bool allowRectZoom);
    ~ZoomRegionListener() override;
    ZoomRegionListener(const ZoomRegionListener&) = delete;
    ZoomRegionListener& operator=(const ZoomRegionListener&) = delete;

    void OnMouseMove(int x, int y) override;
    void OnLeftMouseDown(int x, int y) override;
    void OnLeftMouseUp(int x, int y) override;
    void OnKeyDown(KeyID key) override;
    void OnKeyUp(KeyID key) override;
    void OnDraw() override;
    void OnTrackMenuActivate(bool active) override;
    ZoomTool* GetZoomTool() const { return zoomTool; }
    RectZoomTool* GetRectZoomTool() const { return rectZoomTool; }
    int GetMode() const { return mode; }

private:
    // Takes the base Tool pointer, so the same wiring can serve both the zoom tool and the
    // rectangle tool.
    void WireTool(Tool* tool);
    // True while either tool still animates, whatever the current mode, so a motion begun by one
    // tool still counts after a mode change. Both pointers are dereferenced without a test, so
    // rectZoomTool has to exist even when allowRectZoom is false.
    bool Animating() const { return zoomTool->IsAnimating() || rectZoomTool->IsAnimating(); }

    // Declared first and therefore initialised before wheel and the text IDs, whatever order the
    // constructor's list uses. Its initialiser can rely on the constructor's parameters but not on
    // those members.
    ZoomTool* zoomTool;
    Helmdial* wheel;
    StringID pivotLabel;
    StringID maxZoomInText;
    DynamicIcon2D* maxZoomInIcon = nullptr;
    StringID maxZoomOutText;
    DynamicIcon2D* maxZoomOutIcon = nullptr;
    DynamicIcon2D* zoomHUDIcon = nullptr;
    bool allowRectZoom;
    RectZoomTool* rectZoomTool;
    int mode = 0;
    DynamicIcon2D* messageIcon = nullptr;
    DynamicIcon2D* rectHUDIcon = nullptr;
};

class ORBWELLNAV_API CenterRegionListener : public RegionListener {
public:
    CenterRegionListener(TrackMenu* menu, Helmdial* wheel, StringID pivotLabel);
    ~CenterRegionListener() override;
    CenterRegionListener(const CenterRegionListener&) = delete;
    CenterRegionListener& operator=(const CenterRegionListener&) = delete;

    void OnMouseMove(int x, int y) override;
    void OnLeftMouseDown(int x, int y) override;
    void OnLeftMouseUp(int x, int y) override;
    void OnDraw() override;
    void OnTrackMenuActivate(bool active) override;
    CenterTool* GetTool() const { return centerTool; }

private:
    // This text is fixed in the class, while the pivot label comes in through the constructor.
    StringID messageText = StringID(31);
    DynamicIcon2D* messageIcon = nullptr;
    // Comes before wheel in declaration order, so wheel is not yet set while this member is being
    // initialised.
    CenterTool* centerTool;
    Helmdial* wheel;
};

// Moves the pivot to the picked point while the button is held.
class ORBWELLNAV_API PivotPickRegionListener : public RegionListener {
public:
    // No tool is created here and the wheel is merely borrowed, so the class needs no destructor
    // of its own. The wheel has to outlive the listener.
    PivotPickRegionListener(TrackMenu* menu, Helmdial* w) : RegionListener(menu), wheel(w) {}

    void OnMouseMove(int x, int y) override;
    void OnLeftMouseDown(int x, int y) override;
    void OnLeftMouseUp(int x, int y) override;
    void OnDraw() override;
    bool GetHit() const { return hit; }

private:
    void UpdatePivotPosition(int x, int y);
    Helmdial* wheel;
    // Starts false, so GetHit reports no hit before the first pick.
    bool hit = false;
    Vector3 savedPivot;
};

class ORBWELLNAV_API LookRegionListener : public RegionListener {
public:
    LookRegionListener(TrackMenu* menu, Helmdial* wheel);
    ~LookRegionListener() override;
    LookRegionListener(const LookRegionListener&) = delete;
    LookRegionListener& operator=(const LookRegionListener&) = delete;

    void OnMouseMove(int x, int y) override;
    void OnLeftMouseDown(int x, int y) override;
    void OnLeftMouseUp(int x, int y) override;
    void OnDraw() override;
    LookTool* GetTool() const { return lookTool; }

private:
    Helmdial* wheel;
    LookTool* lookTool;
};

class ORBWELLNAV_API LookMoveRegionListener : public RegionListener {
public:
    LookMoveRegionListener(TrackMenu* menu, Helmdial* wheel, bool allowLookAt);
    ~LookMoveRegionListener() override;
    LookMoveRegionListener(const LookMoveRegionListener&) = delete;
    LookMoveRegionListener& operator=(const LookMoveRegionListener&) = delete;

    void OnMouseMove(int x, int y) override;
    void OnLeftMouseDown(int x, int y) override;
    void OnLeftMouseUp(int x, int y) override;
    void OnKeyDown(KeyID key) override;
    void OnKeyUp(KeyID key) override;
    void OnDraw() override;
    void OnTrackMenuActivate(bool active) override;
    LookMoveTool* GetLookMoveTool() const { return lookMoveTool; }
    LookAtTool* GetLookAtTool() const { return lookAtTool; }
    int GetMode() const { return mode; }

private:
    // Asks both tools regardless of mode. As both pointers are used unchecked, lookAtTool must be
    // a real object even when allowLookAt is false.
    bool Animating() const { return lookMoveTool->IsAnimating() || lookAtTool->IsAnimating(); }
    // Being const, it can't switch the mode. The caller gets a plain Tool pointer and can treat
    // the result alike whichever tool it is.
    Tool* ModeTool() const;

    Helmdial* wheel;
    int mode = 0;
    DynamicIcon2D* lookHUDIcon = nullptr;
    bool allowLookAt;
    // Initialised after wheel, mode and allowLookAt, so its initialiser may read them; lookAtTool
    // further down is not set yet at that point.
    LookMoveTool* lookMoveTool;
    DynamicIcon2D* lookTooltipIcon = nullptr;
    LookAtTool* lookAtTool;
    DynamicIcon2D* lookAtTooltipIcon = nullptr;
};

class ORBWELLNAV_API WalkRegionListener : public RegionListener {
public:
    WalkRegionListener(TrackMenu* menu, Helmdial* wheel);
    ~WalkRegionListener() override;
    WalkRegionListener(const WalkRegionListener&) = delete;
    WalkRegionListener& operator=(const WalkRegionListener&) = delete;

    void OnMouseMove(int x, int y) override;
    void OnLeftMouseDown(int x, int y) override;
    void OnLeftMouseUp(int x, int y) override;
    void OnKeyDown(KeyID key) override;
    void OnKeyUp(KeyID key) override;
    void OnDraw() override;
    void OnTrackMenuActivate(bool active) override;
    WalkTool* GetTool() const { return walkTool; }

private:
    void UpdateMessages();
    // Takes both end values, so the order of the arguments sets the direction: from 0.0 to 1.0
    // rises, from 1.0 to 0.0 falls.
    void Fade(DynamicIcon2D* icon, double from, double to);

    Helmdial* wheel;
    WalkTool* walkTool;
    // A separate flag is needed because the coordinates below start at 0, 0, which is also a real
    // pointer position and can't stand for "nothing stored".
    bool pointerToRestore = false;
    int restoreX = 0, restoreY = 0;
    // Pending and shown both start true, so they are not opposites, and neither can be worked out
    // from the other.
    bool messagePending = true;
    bool messageShown = true;
    bool upDownHintPending = true;
    // Starts negative, so a stored speed of 0.0 can still be told apart from the initial value.
    double savedWalkSpeed = -1.0;
};

class ORBWELLNAV_API ForwardRegionListener : public RegionListener {
public:
    ForwardRegionListener(TrackMenu* menu, Helmdial* w) : RegionListener(menu), wheel(w) {}
    ForwardRegionListener(const ForwardRegionListener&) = delete;
    ForwardRegionListener& operator=(const ForwardRegionListener&) = delete;

    void OnMouseMove(int x, int y) override;
    void OnLeftMouseDown(int x, int y) override;
    void OnLeftMouseUp(int x, int y) override;
    void OnDraw() override;
    void OnTrackMenuActivate(bool active) override;
    bool GetHit() const { return hit; }

private:
    Helmdial* wheel;
    DynamicIcon2D* messageIcon = nullptr;
    bool hit = false;
    bool clickAnimating = false;
    // Only the parameters the press changes are put back at the release, so
    // a viewport resize or new bounds meanwhile stay.
    struct Saved {
        // The zeros and falses are mere starting values. The struct has to be filled before a
        // press changes the live parameters; putting it back unfilled would, for example, set both
        // snap sizes to 0.
        int zoomInSnapSize = 0, zoomOutSnapSize = 0;
        bool zoomMinLimitMotion = false, zoomSenseReversed = false;
        double zoomBackDistance = 0.0;
    } saved;
};

class ORBWELLNAV_API HeightRegionListener : public RegionListener {
public:
    HeightRegionListener(TrackMenu* menu, Helmdial* w) : RegionListener(menu), wheel(w) {}

    void OnMouseMove(int x, int y) override;
    void OnLeftMouseDown(int x, int y) override;
    void OnLeftMouseUp(int x, int y) override;
    void OnDraw() override;
    void OnTrackMenuActivate(bool active) override;

private:
    Helmdial* wheel;
    double heightStart = 0.0;
};

class ORBWELLNAV_API RollRegionListener : public RegionListener {
public:
    RollRegionListener(TrackMenu* menu, Helmdial* w) : RegionListener(menu), wheel(w) {}

    void OnMouseMove(int x, int y) override;
    void OnLeftMouseDown(int x, int y) override;
    void OnLeftMouseUp(int x, int y) override;
    void OnDraw() override;
    void OnTrackMenuActivate(bool active) override;

protected:
    // Protected but not virtual: a derived listener can call it to draw ticks, yet an override
    // there would not be used by this class's own drawing.
    void DrawTick(int x, int y, double length, double offset, double halfWidth, const Vector3& dir,
                  const Vector3& axis);

private:
    Helmdial* wheel;
};

class ORBWELLNAV_API RewindRegionListener : public RegionListener {
public:
    // Keeps a plain back pointer to the listener that owns it, so the timer must be stopped or
    // destroyed before that listener goes away. Otherwise a late OnTimer would work on a dead
    // object.
    class ORBWELLNAV_API ShowTimelineTimer : public IntervalTimer {
    public:
        explicit ShowTimelineTimer(RewindRegionListener* w) : wedge(w) {}
        void OnTimer() override;

    private:
        RewindRegionListener* wedge;
    };
    // A class and an instance of its own let the hide delay run, and be queried, independently of
    // the show delay. The same lifetime rule holds for its back pointer.
    class ORBWELLNAV_API HideTimelineTimer : public IntervalTimer {
    public:
        explicit HideTimelineTimer(RewindRegionListener* w) : wedge(w) {}
        void OnTimer() override;

    private:
        RewindRegionListener* wedge;
    };

    RewindRegionListener(TrackMenu* menu, Helmdial* wheel);
    ~RewindRegionListener() override;
    RewindRegionListener(const RewindRegionListener&) = delete;
    RewindRegionListener& operator=(const RewindRegionListener&) = delete;

    void OnMouseMove(int x, int y) override;
    void OnLeftMouseDown(int x, int y) override;
    void OnLeftMouseUp(int x, int y) override;
    void OnDraw() override;
    void OnTrackMenuActivate(bool active) override;
    // Public along with CloseTimeline, so the timeline can be opened or closed directly, without
    // waiting for a timer.
    void OpenTimeline();
    void CloseTimeline();
    // Idle means a timer that exists but isn't running, not a null pointer. Both timers are
    // dereferenced unchecked here, so they must exist for as long as these queries can be called.
    bool IsShowTimerRunning() const { return showTimer->IsRunning(); }
    bool IsHideTimerRunning() const { return hideTimer->IsRunning(); }

private:
    // No field here records whether the timeline is open, so the answer is worked out at the call
    // and there is no flag to keep in step.
    bool TimelineOpen() const;
    Helmdial* wheel;
    // Neither timer pointer has a default value, so the constructor must set both.
    ShowTimelineTimer* showTimer;
    HideTimelineTimer* hideTimer;
    DynamicIcon2D* bracketIcon = nullptr;
    DynamicIcon2D* emptyMessage = nullptr;
};

} // namespace Orbwell
