// The host's single entry into the navigation library: wires the widgets to
// each other, routes every mouse, wheel and key event to them in a fixed
// order, runs middle-button and wheel navigation, keeps one host tool
// active, lays the widgets out, draws them and offers recorded camera
// commands.
#pragma once

#include "ViewNavigation/Helmdial.h"
#include "ViewNavigation/Orientrix.h"
#include "ViewNavigation/Shots.h"
#include "ViewNavigation/Storyboard.h"

#include <map>
#include <string>
#include <vector>

namespace Orbwell {

// The declarations below hold only pointers to these types, so forward declarations are enough
// here; a source file that calls into one of them includes its header itself, as the layout source
// does.
class Cam3DController;
class MouseWheelZoomTool;
class NavigationBar;
class OrbitTool;
class PanTool;
class PivotBall;
class Toolbar;
class Tool;
class ViewManager;

// Wheel observer that overrides activation and closing out of line and answers the remaining
// callbacks with empty bodies, so clicks, drags, keys and welcome events reported by the wheel
// change nothing in the manager through this path.
class ORBWELLNAV_API ViewManagerHelmdialObserver : public HelmdialObserver {
public:
    ViewManagerHelmdialObserver(Helmdial* wheel, ViewManager* manager)
        : HelmdialObserver(wheel), viewManager(manager)
    {
    }
    void OnWheelActivated(int type) override;
    void OnWheelClosed() override;
    void OnRegionClicked(int) override {}
    void OnRegionDragStarted(int) override {}
    void OnRegionDragEnded() override {}
    void OnKeyDown(KeyID) override {}
    void OnKeyUp(KeyID) override {}
    void OnWelcomeChoice(int) override {}
    void OnWelcomeClosed() override {}
    void OnWelcomeEntered() override {}
    void OnWelcomeLeft() override {}

private:
    // Back pointer that this class neither deletes nor checks at construction; the manager has to
    // stay alive for as long as the wheel can still call the observer.
    ViewManager* viewManager;
};

// Storyboard observer for showing, hiding and playback. Mode changes, user actions, shot creation
// and target shots have empty bodies here, so code that must react to one of those needs a real
// override first.
class ORBWELLNAV_API ViewManagerStoryboardObserver : public StoryboardObserver {
public:
    ViewManagerStoryboardObserver(Storyboard* board, ViewManager* manager)
        : StoryboardObserver(board), viewManager(manager)
    {
    }
    void OnShow(int mode) override;
    void OnHide() override;
    void OnModeChanged(int) override {}
    void OnUserAction(int) override {}
    void OnShotCreated() override {}
    void OnPlaybackStory(Story* story) override;
    void OnPlaybackSequence(Sequence* sequence) override;
    void OnPlaybackSingleShot(ShotSpecification* shot) override;
    void OnPreviewShot(ShotSpecification* shot, bool repeat) override;
    void OnPlaybackStopped() override;
    void OnPlaybackResumed() override;
    void OnTargetShot(ShotSpecification*) override {}

private:
    ViewManager* viewManager;
};

// Cube observer that reacts to a location change alone. The location decides the cube's margin,
// the corner of a linked navigation bar and the space left for the storyboard, which is why it
// matters to the layout while clicks and drags are ignored here.
class ORBWELLNAV_API ViewManagerOrientrixObserver : public OrientrixObserver {
public:
    ViewManagerOrientrixObserver(Orientrix* cube, ViewManager* manager)
        : OrientrixObserver(cube), viewManager(manager)
    {
    }
    void OnPartClicked(int) override {}
    void OnDragStarted(int) override {}
    void OnDragEnded() override {}
    void OnLocationChanged(OrientrixParameters::Location location) override;

private:
    ViewManager* viewManager;
};

// Ends the rewind history's element when a recorded camera move ends.
class ORBWELLNAV_API ViewManagerRewindShotObserver : public ShotObserver {
public:
    explicit ViewManagerRewindShotObserver(RewindHistory* h) : history(h) {}
    // Swaps the pointer and nothing else: no element is ended in the old history or begun in the
    // new one. A shot that ends after the swap finds the new history here.
    void SetHistory(RewindHistory* h) { history = h; }
    RewindHistory* GetHistory() const { return history; }
    void OnShotEnded(const Shot* shot, const CameraParameters& finalCamera) override;

private:
    RewindHistory* history;
};

// Widgets, tools and camera operations are held as raw pointers that start out null, so a method
// has to test the one it needs before using it. State changes that affect placement end in
// Refresh, which recomputes the whole layout, so a new setter of that kind should do the same.
class ORBWELLNAV_API ViewManager {
public:
    ViewManager();
    virtual ~ViewManager();
    // A copy would hold the same raw widget, tool and observer pointers as the original, with two
    // managers acting on one set of parts.
    ViewManager(const ViewManager&) = delete;
    ViewManager& operator=(const ViewManager&) = delete;

    virtual void SetOrbwell(CameraOperations* operations);
    virtual void SetRenderer(Renderer* r);
    virtual void SetCam3DController(Cam3DController* controller);
    virtual void SetNavigationBar(NavigationBar* bar);
    virtual void SetHelmdial(Helmdial* wheel);
    virtual void SetStoryboard(Storyboard* board);
    virtual void SetOrientrix(Orientrix* cube);
    virtual bool AddToolbar(Toolbar* toolbar);
    virtual bool RemoveToolbar(Toolbar* toolbar);
    virtual bool Create();
    virtual bool Destroy();
    virtual void SetViewportSize(int width, int height);
    virtual void Refresh();
    // OnDraw runs the two passes below in order. A host that needs its own drawing between them
    // can call the passes separately, the in-scene one first.
    virtual void OnDraw();
    virtual void OnDrawInScene();
    virtual void OnDrawOverlay();
    virtual bool OnSetCursor();
    virtual bool OnMouseMove(int x, int y);
    virtual bool OnMouseWheel(int x, int y, int delta);
    virtual bool OnLeftMouseDown(int x, int y);
    virtual bool OnLeftMouseUp(int x, int y);
    virtual bool OnMiddleMouseDown(int x, int y);
    virtual bool OnMiddleMouseUp(int x, int y);
    virtual bool OnRightMouseDown(int x, int y);
    virtual bool OnRightMouseUp(int x, int y);
    virtual bool OnKeyDown(KeyID key);
    virtual bool OnKeyUp(KeyID key);
    // The fit commands return what the camera operations report, and false when none are set.
    // LevelCamera and RestoreCenter return true once their shot has been started, which is before
    // the camera has arrived.
    virtual bool FitBoundsToView(const Vector3& center, double radius);
    virtual bool FitAllToView();
    virtual bool FitBoundBoxToView(const Vector3& center, Box3 box);
    virtual bool FitSelectionToView();
    virtual bool FitToView();
    virtual bool LevelCamera();
    virtual bool RestoreCenter(const Vector3& center);
    // The visibility, link and ribbon setters return true only if something changed. False covers
    // both a missing widget and a value that was already set, and in either case no new layout is
    // run.
    virtual bool SetOrientrixVisible(bool visible);
    virtual bool IsOrientrixVisible() const;
    virtual bool SetNavigationBarVisible(bool visible);
    virtual bool IsNavigationBarVisible() const;
    virtual bool SetNavigationBarLinkedToOrientrix(bool linked);
    virtual bool IsNavigationBarLinkedToOrientrix() const;
    virtual bool SetRibbonVisible(bool visible);
    virtual bool IsRibbonVisible() const;
    virtual bool SetRibbonSize(int width, int height);
    virtual int GetRibbonWidth() const { return ribbonWidth; }
    virtual int GetRibbonHeight() const { return ribbonHeight; }
    virtual bool AddTool(int id, Tool* tool);
    virtual Tool* RemoveTool(int id);
    virtual bool SetActiveTool(int id);
    virtual int GetActiveTool() const { return activeToolId; }
    virtual void SetCleanScreen(bool clean);
    virtual void OnClipreelStartPlayback();
    virtual void OnClipreelStopPlayback();

    CameraOperations* GetOrbwell() const { return cameraOperations; }
    Renderer* GetRenderer() const { return renderer; }
    PivotBall* GetPivotBall() const { return pivotBall; }
    Cam3DController* GetCam3DController() const { return cam3DController; }
    NavigationBar* GetNavigationBar() const { return navigationBar; }
    Helmdial* GetHelmdial() const { return helmdial; }
    Storyboard* GetStoryboard() const { return storyboard; }
    Orientrix* GetOrientrix() const { return orientrix; }
    int GetViewportWidth() const { return viewportWidth; }
    int GetViewportHeight() const { return viewportHeight; }
    int GetMouseX() const { return mouseX; }
    int GetMouseY() const { return mouseY; }
    bool IsLeftMouseDown() const { return leftDown; }
    bool IsMiddleMouseDown() const { return middleDown; }
    bool IsRightMouseDown() const { return rightDown; }
    bool IsShiftKeyDown() const { return shiftDown; }
    bool WantCursorWrapping() const { return wrapCursor; }
    bool IsCleanScreen() const { return cleanScreen; }
    RewindHistory* GetRewindHistory() const;
    const std::wstring& GetTooltip() const;
    // Both values are set to zero when the cube is missing or hidden, so callers can use them
    // without testing for the cube first.
    void GetOrientrixSize(int& width, int& height) const;
    Box2 GetOrientrixBounds() const;
    OrbitTool* GetMouseOrbitTool() const { return mouseOrbitTool; }
    PanTool* GetMousePanTool() const { return mousePanTool; }
    MouseWheelZoomTool* GetMouseWheelZoomTool() const { return mouseWheelZoomTool; }
    bool IsOrbitingWithMouse() const { return orbitingWithMouse; }
    bool IsPanningWithMouse() const { return panningWithMouse; }
    bool IsZoomingWithMouse() const { return zoomingWithMouse; }

protected:
    // Policy questions a subclass can override. The overlay pass asks the ones for the active
    // tool, the wheel and the cube anew while drawing, so an answer may depend on current state
    // and should be cheap to compute.
    virtual bool WantActiveToolEnabled();
    virtual bool WantCam3DControllerEnabled();
    virtual bool WantMiddleMouseNavigation();
    virtual bool WantHelmdialEnabled();
    virtual bool WantHelmdialVisible();
    virtual bool WantOrientrixEnabled();
    virtual bool BeginMiddleMouseNavigation();
    // Called from the overlay pass as well as being open to subclasses: a wheel zoom is ended
    // there once its tool reports that it has stopped operating.
    virtual bool EndMiddleMouseNavigation();
    virtual bool BeginOrbitingWithMouse();
    virtual bool EndOrbitingWithMouse();
    virtual bool BeginPanningWithMouse();
    virtual bool EndPanningWithMouse();
    virtual bool BeginZoomingWithMouse();
    virtual bool EndZoomingWithMouse();
    virtual PivotBall* InstantiatePivotBall();
    virtual void RemoveAllTools();
    virtual bool IsMouseInRibbonRegion() const;
    virtual bool IsMouseInToolbarRegion() const;
    virtual void LinkNavBarToOrientrix();

    void SaveHelmdialPosition();
    void RestoreHelmdialPosition();

private:
    // The stored position outlives the event: the overlay pass feeds it back into OnMouseMove
    // after a wheel zoom ends.
    void StorePosition(int x, int y)
    {
        mouseX = x;
        mouseY = y;
    }
    bool NavigationDragActive() const;
    void SetNavigationDragActive(bool on);
    void EnableCam3DByPolicy();
    void ReleaseMouseHUD(Tool* tool, int stringId);
    void WireTool(Tool* tool);
    // What the manager lent a part (its pivot ball, the wheel's history)
    // goes back when the part leaves, so the part's own teardown cannot
    // free it and the part keeps nothing freed after it.
    template <class Part>
    void TakeBackLent(Part* part);
    void RelendHistory(RewindHistory* from, RewindHistory* to);
    // The running shot ends its element in the history it began in.
    void WatchRecordedShot(RewindHistory* history);
    // The kind picks the camera call: 0 fits everything, 1 the selection, 2 the sphere given by
    // center and radius, and any other value the box. The box pointer is dereferenced in that last
    // case alone, so it may be null for 0 to 2.
    bool RecordedFit(int kind, const Vector3& center, double radius, const Box3* box);
    // The host's camera now: the cached one is stale until a move reads it.
    CameraParameters CurrentCamera() const;
    Toolbar* NavBarToolbar() const;
    bool CubeVisible() const;

    CameraOperations* cameraOperations = nullptr;
    Renderer* renderer = nullptr;
    Cam3DController* cam3DController = nullptr;
    NavigationBar* navigationBar = nullptr;
    Helmdial* helmdial = nullptr;
    Storyboard* storyboard = nullptr;
    Orientrix* orientrix = nullptr;
    // The order counts: the first visible toolbar under the mouse with a text supplies the
    // tooltip, while the last visible one in the top right corner sets the cube's top margin.
    std::vector<Toolbar*> toolbars;
    std::map<int, Tool*> tools;
    int activeToolId = 0;
    Tool* activeTool = nullptr;
    // These three are drawn in the overlay pass independently of activeTool, and before it.
    OrbitTool* mouseOrbitTool = nullptr;
    PanTool* mousePanTool = nullptr;
    MouseWheelZoomTool* mouseWheelZoomTool = nullptr;
    PivotBall* pivotBall = nullptr;
    ViewManagerRewindShotObserver* rewindShotObserver = nullptr;
    ViewManagerStoryboardObserver* storyboardObserver = nullptr;
    ViewManagerHelmdialObserver* helmdialObserver = nullptr;
    ViewManagerOrientrixObserver* orientrixObserver = nullptr;
    // Zero until the host reports a size; SetViewportSize returns early for an unchanged size, so
    // a first report of 0 by 0 does no layout.
    int viewportWidth = 0, viewportHeight = 0;
    int mouseX = -1, mouseY = -1;
    int wheelDelta = 0;
    int pressX = 0, pressY = 0;
    bool leftDown = false, middleDown = false, rightDown = false;
    bool shiftDown = false, ctrlDown = false;
    bool leftPressRouted = false;
    bool middleNavigationPressed = false;
    bool rightPressRouted = false;
    bool wrapCursor = false;
    bool cubeDragSeen = false;
    bool cubeDragLeftRegion = false;
    bool orbitingWithMouse = false, panningWithMouse = false, zoomingWithMouse = false;
    int helmdialOffsetX = 0, helmdialOffsetY = 0;
    int ribbonWidth = 0, ribbonHeight = 0;
    // The host's wish, kept apart from cleanScreen. IsRibbonVisible combines the two, so leaving
    // clean screen brings the ribbon's space back without another call.
    bool ribbonVisible = false;
    // Keeps the wheel, cube and navigation bar out of the overlay pass. The storyboard, tools and
    // added toolbars are still drawn.
    bool cleanScreen = false;
    bool storyPlaying = false;
    // GetTooltip returns a reference, so its no-text answer needs a string that lives as long as
    // the manager; a local one would be gone on return.
    std::wstring emptyTooltip;
};

} // namespace Orbwell
