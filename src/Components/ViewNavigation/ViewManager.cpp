// The view manager: composition, creation, tools, event routing, the mouse
// navigation modes and the policies. Drawing, layout and the camera
// commands are in ViewManagerLayout.cpp.
#include "ViewNavigation/ViewManager.h"

#include "ViewNavigation/Cam3DController.h"
#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/Icons.h"
#include "ViewNavigation/NavigationBar.h"
#include "ViewNavigation/NavigationTools.h"
#include "ViewNavigation/RewindHistory.h"
#include "ViewNavigation/Tool.h"
#include "ViewNavigation/Toolbar.h"
#include "ViewNavigation/TrackMenu.h"

#include <algorithm>

namespace Orbwell {

namespace {

// Routes mouse, wheel and key events to a set of navigation widgets and tools, and lends them the
// camera operations, renderer, pivot ball and rewind history they share. Setters plug the parts
// in, Create wires and creates them, and Destroy takes the ball back before freeing it. Left and
// right presses and moves are offered to the parts in a fixed order until one takes them, and
// flags set on the press decide what the release does. The history comes from the wheel, so
// replacing the wheel re-lends it to the other parts. Middle-button orbit and pan and wheel zoom
// are mutually exclusive modes with their own tools, which exist only while a wheel is set.
constexpr int kViewManagerNoWheel = 8;
// The ball gets this same label for a cube drag, a mouse orbit and a wheel zoom.
constexpr StringID kViewManagerPivotLabel = StringID(41);

} // namespace

// ---------------------------------------------------------------------------
// Observers

void ViewManagerHelmdialObserver::OnWheelActivated(int)
{
    // Showing a wheel ends the active tool; the bar shows the wheel.
    viewManager->SetActiveTool(0);
    viewManager->Refresh();
}

void ViewManagerHelmdialObserver::OnWheelClosed()
{
    viewManager->Refresh();
}

void ViewManagerStoryboardObserver::OnShow(int)
{
    viewManager->Refresh();
}

void ViewManagerStoryboardObserver::OnHide()
{
    viewManager->Refresh();
}

// Stories, sequences, single shots, previews and resumed playback all lead to the same start
// handler, which just sets flags, so repeated starts do no harm and one stop undoes them.
void ViewManagerStoryboardObserver::OnPlaybackStory(Story*)
{
    viewManager->OnClipreelStartPlayback();
}

void ViewManagerStoryboardObserver::OnPlaybackSequence(Sequence*)
{
    viewManager->OnClipreelStartPlayback();
}

void ViewManagerStoryboardObserver::OnPlaybackSingleShot(ShotSpecification*)
{
    viewManager->OnClipreelStartPlayback();
}

void ViewManagerStoryboardObserver::OnPreviewShot(ShotSpecification*, bool)
{
    viewManager->OnClipreelStartPlayback();
}

void ViewManagerStoryboardObserver::OnPlaybackStopped()
{
    viewManager->OnClipreelStopPlayback();
}

void ViewManagerStoryboardObserver::OnPlaybackResumed()
{
    viewManager->OnClipreelStartPlayback();
}

void ViewManagerOrientrixObserver::OnLocationChanged(OrientrixParameters::Location)
{
    viewManager->Refresh();
}

void ViewManagerRewindShotObserver::OnShotEnded(const Shot*, const CameraParameters& finalCamera)
{
    // The history is null once RelendHistory has cut the observer off from a wheel that left; the
    // end of such a shot is then dropped instead of being written to the wrong history.
    if (history)
        history->EndElementRecord(finalCamera);
}

// ---------------------------------------------------------------------------
// Composition

ViewManager::ViewManager() = default;

// Tears down in dependency order: the tools go first because they may hold the ball, then the
// ball, then the widgets with their observers. The widgets themselves are not deleted here, while
// the registered tools are.
ViewManager::~ViewManager()
{
    RemoveAllTools();
    // What Destroy would have freed, for a host that skipped it.
    if (pivotBall) {
        // The wheel may hold a ball of its own, so it is cleared only when it holds the manager's.
        if (helmdial && helmdial->GetPivotBall() == pivotBall)
            helmdial->SetPivotBall(nullptr);
        if (cam3DController)
            cam3DController->SetPivotBall(nullptr);
        pivotBall->Destroy();
        delete pivotBall;
        pivotBall = nullptr;
    }
    SetNavigationBar(nullptr);
    // This also deletes the three mouse tools and clears the shot observer's history if it was
    // this wheel's, so ending the shot below cannot write to it.
    SetHelmdial(nullptr);
    SetStoryboard(nullptr);
    SetOrientrix(nullptr);
    // A running shot must not keep the observer.
    if (rewindShotObserver) {
        if (cameraOperations && cameraOperations->IsShotActive())
            cameraOperations->EndShot();
        delete rewindShotObserver;
        rewindShotObserver = nullptr;
    }
}

void ViewManager::SetOrbwell(CameraOperations* operations)
{
    cameraOperations = operations;
}

void ViewManager::SetRenderer(Renderer* r)
{
    renderer = r;
}

void ViewManager::SetCam3DController(Cam3DController* controller)
{
    // Setting the same controller again keeps what was lent to it; a different one first hands
    // back the ball and history, which it would otherwise hold after leaving the manager.
    if (cam3DController != controller)
        TakeBackLent(cam3DController);
    cam3DController = controller;
}

void ViewManager::SetNavigationBar(NavigationBar* bar)
{
    navigationBar = bar;
}

namespace {

// Drops the observer of the widget being replaced and watches the new one.
template <class Widget, class Observer>
void ReplaceWatchedWidget(Widget*& widget, Observer*& observer, Widget* next, ViewManager* manager)
{
    // The observer is removed from the old widget before it is deleted, so the widget is not left
    // with a dangling pointer. Passing the same widget again simply swaps in a new observer, and
    // passing null leaves both pointers null.
    if (observer) {
        if (widget)
            widget->RemoveObserver(observer);
        delete observer;
        observer = nullptr;
    }
    widget = next;
    if (!next)
        return;
    observer = new Observer(next, manager);
    next->AddObserver(observer);
}

} // namespace

// Clears the ball and history in a departing part, but just where they are the manager's own;
// anything the host set itself stays. It must run while the current wheel is still set, since the
// history is looked up through it.
template <class Part>
void ViewManager::TakeBackLent(Part* part)
{
    if (!part)
        return;
    // Chosen at compile time: part types without a GetPivotBall skip this block and still compile.
    if constexpr (requires { part->GetPivotBall(); }) {
        if (pivotBall && part->GetPivotBall() == pivotBall)
            part->SetPivotBall(nullptr);
    }
    RewindHistory* history = GetRewindHistory();
    if (history && part->GetRewindHistory() == history)
        part->SetRewindHistory(nullptr);
}

// Moves the borrowers from one wheel's history to another's. A part is changed only if it holds
// exactly the old value, so one with a history of its own is left alone. When there was no wheel
// before, the old value is null and the parts with no history pick up the new one.
void ViewManager::RelendHistory(RewindHistory* from, RewindHistory* to)
{
    if (from == to)
        return;
    auto relend = [from, to](auto* part) {
        if (part && part->GetRewindHistory() == from)
            part->SetRewindHistory(to);
    };
    relend(orientrix);
    relend(storyboard);
    relend(cam3DController);
    for (auto& [id, tool] : tools)
        relend(tool);
    // A recorded move still running began in the old history.
    if (rewindShotObserver && rewindShotObserver->GetHistory() == from)
        rewindShotObserver->SetHistory(nullptr);
}

// Does nothing until Create has made the observer. The history is set before the observer is
// attached, so a shot that ends early still reports to the right place.
void ViewManager::WatchRecordedShot(RewindHistory* history)
{
    if (!history || !rewindShotObserver)
        return;
    rewindShotObserver->SetHistory(history);
    cameraOperations->SetActiveShotObserver(rewindShotObserver);
}

void ViewManager::SetHelmdial(Helmdial* wheel)
{
    // The wheel holds the manager's ball only while it is the manager's
    // wheel; one that leaves would free it in its Destroy or destructor.
    Helmdial* previous = helmdial;
    // Read before the wheel is replaced, because GetRewindHistory goes through the current wheel;
    // afterwards the old value could no longer be found.
    RewindHistory* previousHistory = GetRewindHistory();
    if (previous && previous != wheel && pivotBall && previous->GetPivotBall() == pivotBall)
        previous->SetPivotBall(nullptr);
    // The mouse tools are rebuilt even when the same wheel is set again, and the mode flags are
    // cleared with them so that no mode refers to a deleted tool. Without a wheel there are no
    // tools, and the Begin methods then return false.
    delete mouseOrbitTool;
    delete mousePanTool;
    delete mouseWheelZoomTool;
    mouseOrbitTool = nullptr;
    mousePanTool = nullptr;
    mouseWheelZoomTool = nullptr;
    orbitingWithMouse = panningWithMouse = zoomingWithMouse = false;
    if (wheel) {
        // The new tools have no camera operations, renderer or history yet; Create supplies them.
        mouseOrbitTool = new OrbitTool();
        mousePanTool = new PanTool();
        mouseWheelZoomTool = new MouseWheelZoomTool();
    }
    ReplaceWatchedWidget(helmdial, helmdialObserver, wheel, this);
    // The other parts must not keep the history of a wheel that left.
    RelendHistory(previousHistory, GetRewindHistory());
}

void ViewManager::SetStoryboard(Storyboard* board)
{
    if (storyboard != board)
        TakeBackLent(storyboard);
    ReplaceWatchedWidget(storyboard, storyboardObserver, board, this);
}

void ViewManager::SetOrientrix(Orientrix* cube)
{
    if (orientrix != cube)
        TakeBackLent(orientrix);
    ReplaceWatchedWidget(orientrix, orientrixObserver, cube, this);
}

// Adding a toolbar again moves it to the end rather than listing it twice. The list order matters,
// because events go to the toolbars in that order and the first taker wins.
bool ViewManager::AddToolbar(Toolbar* toolbar)
{
    if (!toolbar)
        return false;
    toolbars.erase(std::remove(toolbars.begin(), toolbars.end(), toolbar), toolbars.end());
    toolbars.push_back(toolbar);
    return true;
}

// Returns true for any non-null toolbar, even one that was not in the list.
bool ViewManager::RemoveToolbar(Toolbar* toolbar)
{
    if (!toolbar)
        return false;
    toolbars.erase(std::remove(toolbars.begin(), toolbars.end(), toolbar), toolbars.end());
    return true;
}

// Null without a wheel, so callers must accept having no history.
RewindHistory* ViewManager::GetRewindHistory() const
{
    return helmdial ? helmdial->GetHistory() : nullptr;
}

Toolbar* ViewManager::NavBarToolbar() const
{
    return navigationBar ? navigationBar->GetToolbar() : nullptr;
}

PivotBall* ViewManager::InstantiatePivotBall()
{
    PivotBall* ball = new PivotBall();
    ball->SetOrbwell(cameraOperations);
    ball->SetRenderer(renderer);
    return ball;
}

// Lends the current values, null ones included. A tool added before Create therefore gets no ball
// here and is wired again at the end of Create.
void ViewManager::WireTool(Tool* tool)
{
    tool->SetOrbwell(cameraOperations);
    tool->SetRenderer(renderer);
    tool->SetRewindHistory(GetRewindHistory());
    tool->SetPivotBall(pivotBall);
}

// ---------------------------------------------------------------------------
// Create and destroy

bool ViewManager::Create()
{
    // Nothing else is touched when the camera operations or renderer are absent or the renderer
    // fails to create.
    if (!cameraOperations || !renderer || !renderer->Create())
        return false;
    bool ok = true;
    // A second Create keeps the ball the parts already hold.
    if (!pivotBall) {
        pivotBall = InstantiatePivotBall();
        if (pivotBall)
            ok = pivotBall->Create();
    }
    // The wheel is created ahead of the other parts because the history they are lent is read from
    // it.
    if (helmdial) {
        helmdial->SetOrbwell(cameraOperations);
        helmdial->SetRenderer(renderer);
        if (pivotBall) {
            // A ball the wheel made for itself would be lost when replaced.
            PivotBall* own = helmdial->GetPivotBall();
            // Freed only if it differs from the manager's ball; after an earlier Create the wheel
            // may already hold that one, and deleting it would leave the other parts with a
            // dangling pointer.
            if (own && own != pivotBall) {
                own->Destroy();
                delete own;
            }
            helmdial->SetPivotBall(pivotBall);
        }
        if (navigationBar)
            helmdial->GetParameters().disableWelcome = true;
        if (!helmdial->Create()) {
            ok = false;
        } else {
            // These pointers are not tested because SetHelmdial makes all three whenever it stores
            // a wheel. The pan tool is the one that gets no ball.
            for (Tool* tool : {static_cast<Tool*>(mouseOrbitTool), static_cast<Tool*>(mousePanTool),
                               static_cast<Tool*>(mouseWheelZoomTool)}) {
                tool->SetOrbwell(cameraOperations);
                tool->SetRenderer(renderer);
                tool->SetRewindHistory(GetRewindHistory());
            }
            mouseOrbitTool->SetPivotBall(pivotBall);
            mouseWheelZoomTool->SetPivotBall(pivotBall);
        }
    }
    if (orientrix) {
        orientrix->SetOrbwell(cameraOperations);
        orientrix->SetRenderer(renderer);
        orientrix->SetRewindHistory(GetRewindHistory());
        // Create stands on the left of the && so that it runs even after an earlier failure;
        // swapped round, one failed part would leave the later ones uncreated.
        ok = orientrix->Create() && ok;
    }
    if (storyboard) {
        storyboard->SetOrbwell(cameraOperations);
        storyboard->SetRenderer(renderer);
        storyboard->SetRewindHistory(GetRewindHistory());
        ok = storyboard->Create() && ok;
    }
    if (navigationBar) {
        navigationBar->SetOrbwell(cameraOperations);
        navigationBar->SetRenderer(renderer);
        ok = navigationBar->Create() && ok;
    }
    if (cam3DController) {
        cam3DController->SetOrbwell(cameraOperations);
        cam3DController->SetRewindHistory(GetRewindHistory());
        cam3DController->SetPivotBall(pivotBall);
        cam3DController->SetRenderer(renderer);
        // A failing controller ends Create at once, unlike the widgets above, whose failures are
        // gathered in ok and tested afterwards.
        if (!cam3DController->Create())
            return false;
    }
    if (!ok)
        return false;
    // A recorded move may still be watched by the observer of an earlier Create.
    if (rewindShotObserver)
        rewindShotObserver->SetHistory(GetRewindHistory());
    else
        rewindShotObserver = new ViewManagerRewindShotObserver(GetRewindHistory());
    // Every toolbar gets its Create call even after one fails. The tools are wired only when all
    // of them succeed.
    bool toolbarsOk = true;
    for (Toolbar* toolbar : toolbars) {
        toolbar->SetOrbwell(cameraOperations);
        toolbar->SetRenderer(renderer);
        if (!toolbar->Create())
            toolbarsOk = false;
    }
    if (!toolbarsOk)
        return false;
    for (auto& [id, tool] : tools)
        WireTool(tool);
    return true;
}

// Undoes Create but keeps the registered tools and the widget pointers, so Create can be called
// again. Most failures are remembered while the teardown goes on, and the result is false if any
// step failed.
bool ViewManager::Destroy()
{
    bool result = true;
    for (Toolbar* toolbar : toolbars)
        if (!toolbar->Destroy())
            result = false;
    // The active tool is deactivated while the ball and camera operations it was lent are still in
    // place.
    if (activeTool)
        activeTool->Deactivate();
    activeTool = nullptr;
    activeToolId = 0;
    if (rewindShotObserver) {
        // A recorded move still running would report to a deleted observer.
        if (cameraOperations && cameraOperations->IsShotActive())
            cameraOperations->EndShot();
        delete rewindShotObserver;
        rewindShotObserver = nullptr;
    }
    if (pivotBall) {
        // The ball is taken from the wheel before it is deleted, so the wheel's own Destroy
        // further down cannot reach freed memory.
        if (helmdial && helmdial->GetPivotBall() == pivotBall)
            helmdial->SetPivotBall(nullptr);
        // The tools and the controller must not keep the deleted ball.
        for (Tool* tool : {static_cast<Tool*>(mouseOrbitTool), static_cast<Tool*>(mousePanTool),
                           static_cast<Tool*>(mouseWheelZoomTool)})
            if (tool && tool->GetPivotBall() == pivotBall)
                tool->SetPivotBall(nullptr);
        for (auto& [id, tool] : tools)
            if (tool->GetPivotBall() == pivotBall)
                tool->SetPivotBall(nullptr);
        if (cam3DController)
            cam3DController->SetPivotBall(nullptr);
        if (!pivotBall->Destroy())
            result = false;
        delete pivotBall;
        pivotBall = nullptr;
    }
    if (navigationBar && !navigationBar->Destroy())
        result = false;
    if (storyboard && !storyboard->Destroy())
        result = false;
    if (orientrix && !orientrix->Destroy())
        result = false;
    if (helmdial && !helmdial->Destroy())
        result = false;
    if (cam3DController && !cam3DController->Destroy())
        return false;
    return result;
}

// ---------------------------------------------------------------------------
// Tools

bool ViewManager::AddTool(int id, Tool* tool)
{
    // Id 0 stands for no tool and is refused, as are null tools and ids already in use. On success
    // the manager owns the tool and deletes it in RemoveAllTools; after a false return it still
    // belongs to the caller.
    if (id == 0 || !tool || tools.count(id))
        return false;
    WireTool(tool);
    tools[id] = tool;
    return true;
}

Tool* ViewManager::RemoveTool(int id)
{
    // The active tool cannot be removed; activate another or 0 first. With no active tool this
    // also answers id 0.
    if (id == activeToolId)
        return nullptr;
    auto it = tools.find(id);
    if (it == tools.end())
        return nullptr;
    Tool* tool = it->second;
    tools.erase(it);
    // Ownership passes back to the caller, so the tool must not keep a ball or history that the
    // manager or wheel may free later.
    TakeBackLent(tool);
    return tool;
}

// Switches tools, with 0 meaning none. An unknown id or a tool in the middle of an operation makes
// it return false, with the old tool still active and nothing changed.
bool ViewManager::SetActiveTool(int id)
{
    // This also ends the loop with the wheel observer: a wheel shown while no tool is active asks
    // for tool 0 and returns here.
    if (id == activeToolId)
        return true;
    Tool* next = nullptr;
    if (id != 0) {
        auto it = tools.find(id);
        if (it == tools.end())
            return false;
        next = it->second;
    }
    if (activeTool) {
        if (activeTool->IsOperating())
            return false;
        // With a tool active, the wheel is not touched. That lets OnWheelActivated end the tool
        // without closing the wheel that has just been shown.
        activeTool->Deactivate();
        if (navigationBar)
            navigationBar->SetItemSelected(activeToolId, false);
    } else if (helmdial && helmdial->GetActiveWheel() != kViewManagerNoWheel) {
        // No tool was active, so a wheel may be open; it is closed because a tool and a wheel are
        // not used together.
        helmdial->SetActiveWheel(kViewManagerNoWheel);
    }
    activeTool = next;
    activeToolId = id;
    if (activeTool) {
        activeTool->Activate();
        if (navigationBar)
            navigationBar->SetItemSelected(id, true);
    }
    if (cameraOperations)
        cameraOperations->Redraw();
    return true;
}

// Deactivates before deleting, and clears the active pointer and id so that neither refers to a
// deleted tool.
void ViewManager::RemoveAllTools()
{
    if (activeTool)
        activeTool->Deactivate();
    activeTool = nullptr;
    activeToolId = 0;
    for (auto& [id, tool] : tools)
        delete tool;
    tools.clear();
}

// ---------------------------------------------------------------------------
// Routing helpers

bool ViewManager::NavigationDragActive() const
{
    // The flag lives in the application parameters, not in the manager, and reads as false without
    // camera operations. Callers that see true may therefore use cameraOperations without a test.
    return cameraOperations && cameraOperations->GetApplicationParameters().mouseNavigationActive;
}

void ViewManager::SetNavigationDragActive(bool on)
{
    if (cameraOperations)
        cameraOperations->GetApplicationParameters().mouseNavigationActive = on;
}

void ViewManager::EnableCam3DByPolicy()
{
    if (cam3DController)
        cam3DController->SetEnabled(WantCam3DControllerEnabled());
}

bool ViewManager::IsMouseInRibbonRegion() const
{
    // Works on the stored pointer position. With a viewport 1080 high and a ribbon 150 high, y
    // values from 930 up count, provided x is below ribbonWidth; x equal to ribbonWidth is
    // outside.
    return ribbonVisible && mouseX < ribbonWidth && mouseY >= viewportHeight - ribbonHeight;
}

bool ViewManager::IsMouseInToolbarRegion() const
{
    for (Toolbar* toolbar : toolbars)
        if (toolbar->IsMouseInRegion())
            return true;
    return false;
}

// ---------------------------------------------------------------------------
// Mouse

bool ViewManager::OnMouseMove(int x, int y)
{
    // A move that reports the press point again while the button is held is no movement; dropping
    // it keeps a plain click from being taken for a drag.
    if (leftDown && x == mouseX && y == mouseY && x == pressX && y == pressY)
        return false;
    // Must be taken before StorePosition, since the test uses the stored position; the two results
    // are compared at the end to notice a crossing of the ribbon's edge.
    const bool ribbonBefore = IsMouseInRibbonRegion();
    StorePosition(x, y);
    bool dragging = false;
    bool result = false;
    const auto toolDragging = [](Tool* tool) { return tool->IsMouseDown() && tool->WasMouseDragged(); };
    // Offers the move to one part after another and stops at the first taker. Each part's drag
    // state is read before its result is acted on, so dragging is right even when the part that is
    // dragging takes the move.
    const auto route = [&]() -> bool {
        for (Tool* tool : {static_cast<Tool*>(mouseOrbitTool), static_cast<Tool*>(mousePanTool),
                           static_cast<Tool*>(mouseWheelZoomTool)}) {
            if (!tool)
                continue;
            const bool taken = tool->OnMouseMove(x, y);
            dragging = dragging || toolDragging(tool);
            if (taken)
                return true;
        }
        if (navigationBar && navigationBar->OnMouseMove(x, y))
            return true;
        for (Toolbar* toolbar : toolbars)
            if (toolbar->OnMouseMove(x, y))
                return true;
        if (orientrix) {
            const bool taken = orientrix->OnMouseMove(x, y);
            // Flips y for the cube: with a height of 1080, y 0 becomes 1079 and y 1079 becomes 0.
            orientrix->SetViewportMousePosition(x, viewportHeight - y - 1);
            if (orientrix->IsDragActive()) {
                // The first move of a cube drag shows the ball at the camera's pivot. Later moves
                // note whether the pointer has left the cube's region, and OnLeftMouseUp uses that
                // to decide whether to put the pointer back.
                if (!cubeDragSeen) {
                    cubeDragSeen = true;
                    cubeDragLeftRegion = false;
                    if (pivotBall && cameraOperations) {
                        const CameraParameters& camera = cameraOperations->GetCameraParameters();
                        pivotBall->SetPosition(camera.pivot);
                        pivotBall->UpdateSize(camera);
                        pivotBall->SetLabel(kViewManagerPivotLabel);
                        pivotBall->SetVisible(true);
                    }
                } else if (!orientrix->IsMouseInRegion()) {
                    cubeDragLeftRegion = true;
                }
                dragging = true;
            }
            if (taken)
                return true;
        }
        if (helmdial) {
            const bool taken = helmdial->OnMouseMove(x, y);
            dragging = dragging || helmdial->IsDragActive();
            if (taken)
                return true;
        }
        if (activeTool) {
            const bool taken = activeTool->OnMouseMove(x, y);
            dragging = dragging || toolDragging(activeTool);
            if (taken)
                return true;
        }
        if (storyboard) {
            const bool taken = storyboard->OnMouseMove(x, y);
            dragging = dragging || storyboard->DraggingStoryBoardItem();
            return taken;
        }
        return false;
    };
    result = route();
    bool redraw = false;
    // The flag is written only when it changes, so a steady drag does not ask for a redraw here on
    // each move.
    if (cameraOperations && dragging != NavigationDragActive()) {
        SetNavigationDragActive(dragging);
        redraw = true;
    }
    if (cameraOperations && (redraw || IsMouseInRibbonRegion() != ribbonBefore))
        cameraOperations->Redraw();
    return result;
}

bool ViewManager::OnLeftMouseDown(int x, int y)
{
    leftDown = true;
    StorePosition(x, y);
    pressX = x;
    pressY = y;
    // With another button held, the press is recorded but not routed. leftPressRouted stays unset,
    // so the matching release is not sent to parts that never saw the press.
    if (middleDown || rightDown)
        return false;
    wrapCursor = false;
    // The controller is off while a part handles the press. It comes back at the end of this
    // method if no part took it, otherwise on the release.
    if (cam3DController)
        cam3DController->SetEnabled(false);
    leftPressRouted = true;
    if (!cleanScreen && navigationBar && navigationBar->OnLeftMouseDown(x, y))
        return true;
    for (Toolbar* toolbar : toolbars)
        if (toolbar->OnLeftMouseDown(x, y))
            return true;
    // The ribbon swallows the press, so a click on it does not reach the cube, wheel or tool
    // beneath.
    if (IsRibbonVisible() && IsMouseInRibbonRegion())
        return true;
    if (!cleanScreen && orientrix) {
        // A cube press that is taken always wraps the cursor; the wheel and the active tool are
        // asked whether they want it.
        wrapCursor = orientrix->OnLeftMouseDown(x, y);
        if (wrapCursor)
            return true;
    }
    if (!cleanScreen && helmdial) {
        const bool taken = helmdial->OnLeftMouseDown(x, y);
        wrapCursor = taken && helmdial->WantCursorWrapping();
        if (taken)
            return true;
    }
    if (storyboard && storyboard->OnLeftMouseDown(x, y))
        return true;
    if (activeTool && WantActiveToolEnabled()) {
        const bool taken = activeTool->OnMouseDown(x, y);
        wrapCursor = taken && activeTool->WantCursorWrapping();
        if (taken)
            return true;
    }
    EnableCam3DByPolicy();
    return false;
}

bool ViewManager::OnLeftMouseUp(int x, int y)
{
    leftDown = false;
    StorePosition(x, y);
    bool result = false;
    // Only a press that was routed has its release routed. The cleanup below runs either way, so a
    // cube drag or a drag flag cannot outlast the button.
    if (leftPressRouted) {
        leftPressRouted = false;
        wrapCursor = false;
        const auto route = [&]() -> bool {
            if (!cleanScreen && navigationBar) {
                // The bar's toolbar learns where the cube is before the bar handles the release.
                if (Toolbar* barToolbar = NavBarToolbar()) {
                    if (orientrix)
                        barToolbar->SetOrientrixLocation(orientrix->GetParameters().location);
                    barToolbar->SetOrientrixBounds(GetOrientrixBounds());
                }
                if (navigationBar->OnLeftMouseUp(x, y))
                    return true;
            }
            for (Toolbar* toolbar : toolbars)
                if (toolbar->OnLeftMouseUp(x, y))
                    return true;
            if (!cleanScreen && orientrix && orientrix->OnLeftMouseUp(x, y))
                return true;
            if (!cleanScreen && helmdial && helmdial->OnLeftMouseUp(x, y))
                return true;
            if (storyboard && storyboard->OnLeftMouseUp(x, y))
                return true;
            return activeTool && activeTool->OnMouseUp(x, y);
        };
        result = route();
    }
    if (cubeDragSeen) {
        cubeDragSeen = false;
        if (pivotBall)
            pivotBall->SetVisible(false);
        // The drag carried the pointer away from the cube, so it goes back to the press point. The
        // wheel and cube are then sent that position, as they would otherwise still work with the
        // place where the button was let go.
        if (cubeDragLeftRegion) {
            if (renderer) {
                renderer->SetCursorPosition(pressX, pressY);
                renderer->SetCursorID(CursorID(26));
            }
            if (helmdial)
                helmdial->OnMouseMove(pressX, pressY);
            if (orientrix) {
                orientrix->OnMouseMove(pressX, pressY);
                orientrix->SetViewportMousePosition(pressX, viewportHeight - pressY - 1);
            }
        }
        cubeDragLeftRegion = false;
        if (helmdial && orientrix) {
            helmdial->SetEnabled(!orientrix->IsMouseInRegion());
            helmdial->SetVisible(!orientrix->IsDragActive());
        }
    }
    if (NavigationDragActive()) {
        SetNavigationDragActive(false);
        cameraOperations->Redraw();
    }
    EnableCam3DByPolicy();
    return result;
}

bool ViewManager::OnMiddleMouseDown(int x, int y)
{
    middleDown = true;
    StorePosition(x, y);
    if (leftDown || rightDown)
        return false;
    // Starts orbit or pan depending on Shift; the cursor wraps only if a mode really began.
    const bool r = BeginMiddleMouseNavigation();
    if (r)
        wrapCursor = true;
    middleNavigationPressed = true;
    return r;
}

bool ViewManager::OnMiddleMouseUp(int x, int y)
{
    middleDown = false;
    StorePosition(x, y);
    if (middleNavigationPressed) {
        middleNavigationPressed = false;
        wrapCursor = false;
    }
    // Called even if the press was ignored because another button was down; with no mode running
    // it changes nothing and returns false.
    return EndMiddleMouseNavigation();
}

bool ViewManager::OnRightMouseDown(int x, int y)
{
    rightDown = true;
    StorePosition(x, y);
    if (leftDown || middleDown)
        return false;
    rightPressRouted = true;
    if (cam3DController)
        cam3DController->SetEnabled(false);
    if (storyboard && storyboard->IsPlayingBack())
        return true;
    if (!cleanScreen && navigationBar && navigationBar->OnRightMouseDown(x, y))
        return true;
    for (Toolbar* toolbar : toolbars)
        if (toolbar->OnRightMouseDown(x, y))
            return true;
    // The press is claimed without telling the cube, because its menu opens on the release. The
    // same holds for the wheel's track menu below.
    if (orientrix && (cubeDragSeen || orientrix->IsMouseOnCompassPart() ||
                      orientrix->IsMouseOnGeometryPart() || orientrix->IsMouseOnOverlayPart()))
        return true;
    if (helmdial && helmdial->GetEnabled() && helmdial->GetActiveTrackMenu())
        return true;
    EnableCam3DByPolicy();
    return false;
}

bool ViewManager::OnRightMouseUp(int x, int y)
{
    StorePosition(x, y);
    rightDown = false;
    rightPressRouted = false;
    bool result = false;
    // During playback the release is swallowed, so no menu opens over a running story.
    if (storyboard && storyboard->IsPlayingBack()) {
        result = true;
    } else if (!cleanScreen && navigationBar && navigationBar->OnRightMouseUp(x, y)) {
        result = true;
    } else {
        for (Toolbar* toolbar : toolbars)
            if (toolbar->OnRightMouseUp(x, y)) {
                result = true;
                break;
            }
        // The || chain stops at the first menu that opens, so cube, wheel and storyboard cannot
        // open menus together.
        if (!result)
            result = (!cleanScreen && orientrix && orientrix->OpenMenu()) ||
                     (!cleanScreen && helmdial && helmdial->OpenMenu()) ||
                     (storyboard && storyboard->OpenMenu());
    }
    EnableCam3DByPolicy();
    return result;
}

bool ViewManager::OnMouseWheel(int x, int y, int delta)
{
    StorePosition(x, y);
    // Stored before the mode is chosen, because BeginZoomingWithMouse sends this delta to the zoom
    // tool as the first step.
    wheelDelta = delta;
    if (zoomingWithMouse && !cleanScreen) {
        if (mouseWheelZoomTool && mouseWheelZoomTool->OnMouseWheel(x, y, delta))
            return true;
    } else if (!orbitingWithMouse && !panningWithMouse && WantMiddleMouseNavigation() && !cleanScreen) {
        // A zoom does not start during a drag or with the left button down. The turn then goes to
        // the active tool, as it also does when the zoom tool declines it.
        if (!NavigationDragActive() && !leftDown && BeginZoomingWithMouse())
            return true;
    }
    return activeTool && activeTool->OnMouseWheel(x, y, delta);
}

// ---------------------------------------------------------------------------
// Keys

bool ViewManager::OnKeyDown(KeyID key)
{
    // Pressing this key in the middle of a pan turns it into an orbit from the current pointer
    // position. The pan must end first, since a Begin method refuses while another mode runs.
    if (int(key) == 0) {
        shiftDown = true;
        if (EndPanningWithMouse())
            BeginOrbitingWithMouse();
    } else if (int(key) == 1) {
        ctrlDown = true;
    }
    if (helmdial) {
        const bool taken = helmdial->OnKeyDown(key);
        wrapCursor = taken && helmdial->WantCursorWrapping();
        if (taken)
            return true;
    }
    // Key 12 is kept from the storyboard while the left button is held and goes on to the active
    // tool.
    if (storyboard && !(int(key) == 12 && leftDown) && storyboard->OnKeyDown(key))
        return true;
    if (!activeTool)
        return false;
    const bool taken = activeTool->OnKeyDown(key);
    wrapCursor = taken && activeTool->WantCursorWrapping();
    return taken;
}

bool ViewManager::OnKeyUp(KeyID key)
{
    if (int(key) == 0) {
        shiftDown = false;
        // The reverse of OnKeyDown: releasing the key turns a running orbit back into a pan
        // without a new button press.
        if (EndOrbitingWithMouse())
            BeginPanningWithMouse();
    } else if (int(key) == 1) {
        ctrlDown = false;
    }
    if (helmdial) {
        const bool taken = helmdial->OnKeyUp(key);
        wrapCursor = taken && helmdial->WantCursorWrapping();
        if (taken)
            return true;
    }
    if (storyboard && storyboard->OnKeyUp(key))
        return true;
    if (!activeTool)
        return false;
    const bool taken = activeTool->OnKeyUp(key);
    wrapCursor = taken && activeTool->WantCursorWrapping();
    return taken;
}

bool ViewManager::OnSetCursor()
{
    // Sets the current cursor again; without a renderer or a cursor it returns false.
    if (!renderer || renderer->GetCursorID() == CursorNone)
        return false;
    return renderer->SetCursorID(renderer->GetCursorID());
}

// ---------------------------------------------------------------------------
// Mouse navigation modes

bool ViewManager::BeginOrbitingWithMouse()
{
    // One mode at a time. A call while orbiting returns true and changes nothing; a call during a
    // pan or zoom returns false.
    if (orbitingWithMouse || panningWithMouse || zoomingWithMouse)
        return orbitingWithMouse;
    if (!mouseOrbitTool)
        return false;
    // The tool may decline the press, and then the mode does not start and no texture is fetched.
    orbitingWithMouse = mouseOrbitTool->OnMouseDown(mouseX, mouseY);
    if (orbitingWithMouse && renderer) {
        mouseOrbitTool->SetMouseHUD(renderer->GetStringTexture(StringID(50)));
        if (pivotBall)
            pivotBall->SetLabel(kViewManagerPivotLabel);
    }
    return orbitingWithMouse;
}

// Gives back the label texture fetched when the mode began, so the id must be the same in both
// places: 50 for orbit, 51 for pan and 55 for zoom. The tool takes over whatever the release
// returns.
void ViewManager::ReleaseMouseHUD(Tool* tool, int stringId)
{
    if (!renderer)
        return;
    tool->SetMouseHUD(renderer->ReleaseStringTexture(StringID(stringId)));
    renderer->ApplyTextureUsage();
}

bool ViewManager::EndOrbitingWithMouse()
{
    if (!orbitingWithMouse)
        return false;
    mouseOrbitTool->OnMouseUp(mouseX, mouseY);
    orbitingWithMouse = false;
    ReleaseMouseHUD(mouseOrbitTool, 50);
    return true;
}

bool ViewManager::BeginPanningWithMouse()
{
    if (orbitingWithMouse || panningWithMouse || zoomingWithMouse)
        return panningWithMouse;
    if (!mousePanTool)
        return false;
    panningWithMouse = mousePanTool->OnMouseDown(mouseX, mouseY);
    if (panningWithMouse && renderer)
        mousePanTool->SetMouseHUD(renderer->GetStringTexture(StringID(51)));
    return panningWithMouse;
}

bool ViewManager::EndPanningWithMouse()
{
    if (!panningWithMouse)
        return false;
    mousePanTool->OnMouseUp(mouseX, mouseY);
    panningWithMouse = false;
    ReleaseMouseHUD(mousePanTool, 51);
    return true;
}

bool ViewManager::BeginZoomingWithMouse()
{
    if (orbitingWithMouse || panningWithMouse || zoomingWithMouse)
        return zoomingWithMouse;
    if (!mouseWheelZoomTool)
        return false;
    // A disabled or absent wheel counts as no wheel, value 8, so of the wheel types just an
    // enabled wheel 0 makes the zoom use the current pivot. Ctrl does so with any wheel.
    const int wheelType =
        helmdial && helmdial->GetEnabled() ? helmdial->GetActiveWheel() : kViewManagerNoWheel;
    mouseWheelZoomTool->SetUseCurrentPivotPoint(ctrlDown || wheelType == 0);
    zoomingWithMouse = mouseWheelZoomTool->OnMouseWheel(mouseX, mouseY, wheelDelta);
    if (zoomingWithMouse) {
        if (renderer)
            mouseWheelZoomTool->SetMouseHUD(renderer->GetStringTexture(StringID(55)));
        if (pivotBall)
            pivotBall->SetLabel(kViewManagerPivotLabel);
        // Wheel turns come with no drag to raise the flag, so it is raised here;
        // EndMiddleMouseNavigation lowers it.
        if (cameraOperations && !NavigationDragActive()) {
            SetNavigationDragActive(true);
            cameraOperations->Redraw();
        }
    }
    return zoomingWithMouse;
}

bool ViewManager::EndZoomingWithMouse()
{
    if (!zoomingWithMouse)
        return false;
    mouseWheelZoomTool->EndZoom();
    zoomingWithMouse = false;
    ReleaseMouseHUD(mouseWheelZoomTool, 55);
    return true;
}

bool ViewManager::BeginMiddleMouseNavigation()
{
    if (!WantMiddleMouseNavigation() || orbitingWithMouse || panningWithMouse)
        return false;
    // A running zoom would make both Begin methods below refuse, so it is ended first.
    if (zoomingWithMouse)
        EndZoomingWithMouse();
    return shiftDown ? BeginOrbitingWithMouse() : BeginPanningWithMouse();
}

bool ViewManager::EndMiddleMouseNavigation()
{
    // Stops at the first mode that was running, which is enough because the modes exclude one
    // another.
    if (!EndPanningWithMouse() && !EndOrbitingWithMouse() && !EndZoomingWithMouse())
        return false;
    if (helmdial) {
        // The wheel was hidden during the mode; it is moved to its saved offset from the pointer
        // before it is shown again.
        RestoreHelmdialPosition();
        helmdial->SetVisible(true);
        if (renderer)
            renderer->SetCursorID(helmdial->GetCurrentCursor());
    }
    if (NavigationDragActive()) {
        SetNavigationDragActive(false);
        cameraOperations->Redraw();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Policies

bool ViewManager::WantActiveToolEnabled()
{
    if (orientrix && (orientrix->IsMouseOnCompassPart() || orientrix->IsMouseOnGeometryPart()))
        return false;
    if (helmdial && (helmdial->GetEnabled() || helmdial->IsOverWelcome()))
        return false;
    if (storyboard && (storyboard->IsMouseInRegion() || storyPlaying))
        return false;
    if (navigationBar && navigationBar->IsMouseInRegion())
        return false;
    return !IsMouseInRibbonRegion() && !IsMouseInToolbarRegion();
}

bool ViewManager::WantCam3DControllerEnabled()
{
    // Off during a cube drag and while a story plays, so that two sources do not move the camera
    // at once.
    if (orientrix && orientrix->IsDragActive())
        return false;
    return !(storyboard && storyPlaying);
}

bool ViewManager::WantMiddleMouseNavigation()
{
    return true;
}

bool ViewManager::WantHelmdialEnabled()
{
    // An invisible cube does not block the wheel, even with the pointer inside its region.
    if (orientrix && orientrix->IsMouseInRegion() && orientrix->GetParameters().visible)
        return false;
    if (storyboard && (storyboard->IsMouseInRegion() || storyboard->DraggingStoryBoardItem()))
        return false;
    if (navigationBar && navigationBar->IsMouseInRegion())
        return false;
    return !IsMouseInRibbonRegion() && !IsMouseInToolbarRegion();
}

bool ViewManager::WantHelmdialVisible()
{
    if (orientrix && orientrix->IsDragActive())
        return false;
    if (storyboard && (storyboard->IsPlayingBack() || storyboard->IsRecordingWalk() ||
                       storyboard->DraggingStoryBoardItem()))
        return false;
    if (navigationBar && navigationBar->IsMouseDownOnItem())
        return false;
    // The wheel hides during orbit, pan and zoom by mouse, which show their own label at the
    // pointer.
    return !(orbitingWithMouse || panningWithMouse || zoomingWithMouse);
}

bool ViewManager::WantOrientrixEnabled()
{
    if (storyboard && (storyboard->IsMouseInRegion() || storyboard->DraggingStoryBoardItem()))
        return false;
    // A cube drag that wanders over the ribbon keeps the cube enabled; otherwise the drag would
    // break off there.
    if (IsMouseInRibbonRegion() && !(orientrix && orientrix->IsDragActive()))
        return false;
    return true;
}

// ---------------------------------------------------------------------------
// Story playback and the wheel's place

void ViewManager::OnClipreelStartPlayback()
{
    if (orientrix)
        orientrix->GetParameters().interactionDisabled = true;
    if (Toolbar* barToolbar = NavBarToolbar())
        barToolbar->SetDisabled(true);
    storyPlaying = true;
}

// Starts are not counted, so a single stop unlocks everything however many starts came before.
void ViewManager::OnClipreelStopPlayback()
{
    if (orientrix)
        orientrix->GetParameters().interactionDisabled = false;
    if (Toolbar* barToolbar = NavBarToolbar())
        barToolbar->SetDisabled(false);
    storyPlaying = false;
}

// Stores the wheel's place relative to the pointer. With the map at (400, 300) and the pointer at
// (380, 310) the offsets are 20 and -10; restoring at pointer (500, 500) puts the wheel at (520,
// 490). Without a wheel, menu or map the earlier offsets stay.
void ViewManager::SaveHelmdialPosition()
{
    if (!helmdial || !helmdial->GetActiveTrackMenu())
        return;
    PixelIcon2D* map = helmdial->GetActiveTrackMenu()->GetRegionMap();
    if (!map)
        return;
    helmdialOffsetX = int(map->GetPosition().x - mouseX);
    helmdialOffsetY = int(map->GetPosition().y - mouseY);
}

void ViewManager::RestoreHelmdialPosition()
{
    if (helmdial && helmdial->GetActiveTrackMenu())
        helmdial->GetActiveTrackMenu()->SetLocation(mouseX + helmdialOffsetX, mouseY + helmdialOffsetY);
}

} // namespace Orbwell
