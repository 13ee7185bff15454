#include "ViewNavigation/Helmdial.h"

#include "ViewNavigation/ApplicationParameters.h"
#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/Renderer.h"
#include "ViewNavigation/RewindHistory.h"
#include "ViewNavigation/Tool.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Orbwell {

namespace {

// The welcome panel's pictures, in the order of the wheel's picture list.
const TextureID kWelcomeTextures[10] = {TextureID(77), TextureID(78), TextureID(79), TextureID(80),
                                        TextureID(81), TextureID(82), TextureID(84), TextureID(85),
                                        TextureID(86), TextureID(87)};

// Modifier swaps: on the wheel type, the first region gives way to the second.
struct HelmdialSwap {
    int wheel;
    unsigned off, on;
    bool onlyWithoutSceneUp;
};
const HelmdialSwap kModifierASwaps[] = {
    {2, 10, 11, false}, {5, 1, 2, false}, {6, 8, 9, false}, {2, 3, 5, true}, {4, 2, 4, true}, {6, 2, 4, true},
};
const HelmdialSwap kModifierBSwaps[] = {{2, 3, 4, false}, {4, 2, 3, false}, {6, 2, 3, false}};

} // namespace

HelmdialParameters::~HelmdialParameters() = default;
HelmdialObserver::~HelmdialObserver() = default;
HelmdialCloseHUDTimer::~HelmdialCloseHUDTimer() = default;
HelmdialTooltipTimer::~HelmdialTooltipTimer() = default;
HelmdialHotKeyTimer::~HelmdialHotKeyTimer() = default;

void HelmdialCloseHUDTimer::OnTimer()
{
    // The closing message goes with the next frame.
    if (target)
        target->Redraw();
}

void HelmdialTooltipTimer::OnTimer()
{
    if (!target)
        return;
    TrackMenu* menu = target->GetActiveTrackMenu();
    if (menu && menu->UpdateTooltip() && menu->GetOrbwell())
        menu->GetOrbwell()->Redraw();
}

// ---------------------------------------------------------------------------
// Construction and set-up

Helmdial::Helmdial()
{
    for (int i = 0; i < 10; ++i)
        welcomeImages[i] = new ResourceIcon2D(kWelcomeTextures[i]);
    for (TrackMenu*& menu : trackMenus)
        menu = new TrackMenu;
    welcomeTrackMenu = new TrackMenu;
    history = new RewindHistory;
    history->SetThumbnailSize(64);
    history->SetThumbnailGapSize(4);
    closeHUDTimer = new HelmdialCloseHUDTimer;
    tooltipTimer = new HelmdialTooltipTimer;
    hotKeyTimer = new HelmdialHotKeyTimer;
}

Helmdial::~Helmdial()
{
    for (TrackMenu* menu : trackMenus)
        delete menu;
    delete welcomeTrackMenu;
    delete history;
    delete closeHUDTimer;
    delete tooltipTimer;
    delete hotKeyTimer;
    delete pivotBall; // owned, whether made here or given
    for (ResourceIcon2D* picture : welcomeImages)
        delete picture;
}

void Helmdial::SetOrbwell(CameraOperations* operations)
{
    cameraOperations = operations;
    for (TrackMenu* menu : trackMenus)
        menu->SetOrbwell(operations);
    if (welcomeTrackMenu)
        welcomeTrackMenu->SetOrbwell(operations);
    history->SetOrbwell(operations);
    closeHUDTimer->SetOrbwell(operations);
}

void Helmdial::SetRenderer(Renderer* r)
{
    renderer = r;
    for (TrackMenu* menu : trackMenus)
        menu->SetRenderer(r);
    if (welcomeTrackMenu)
        welcomeTrackMenu->SetRenderer(r);
    history->SetRenderer(r);
}

void Helmdial::SetViewportSize(int width, int height)
{
    for (TrackMenu* menu : trackMenus)
        menu->SetViewportSize(width, height);
    if (welcomeTrackMenu)
        welcomeTrackMenu->SetViewportSize(width, height);
    history->SetViewportSize(width, height);
    viewportWidth = width;
    viewportHeight = height;
}

PivotBall* Helmdial::InstantiatePivotBall()
{
    PivotBall* ball = new PivotBall;
    ball->SetOrbwell(cameraOperations);
    ball->SetRenderer(renderer);
    return ball;
}

bool Helmdial::Create()
{
    if (renderer)
        closeMessage = renderer->GetStringTexture(StringID(32));
    bool result = true;
    if (!pivotBall) {
        pivotBall = InstantiatePivotBall();
        if (pivotBall)
            result = pivotBall->Create();
    }
    // After a failure the remaining layouts stay empty.
    for (int type = 0; type <= 6 && result; ++type)
        result = trackMenus[type]->Create() && InitRegions(type);
    if (welcomeTrackMenu) {
        if (!parameters.disableWelcome && (!parameters.welcomeSeen || parameters.alwaysShowWelcome)) {
            welcomeTrackMenu->Create();
            welcomeTrackMenu->SetFixedSize(false);
            result = InitWelcome() && result;
        } else {
            delete welcomeTrackMenu;
            welcomeTrackMenu = nullptr;
        }
    }
    tooltipTimer->SetTarget(this);
    tooltipTimer->Start(0.5, true);
    UpdateSettings();
    return result;
}

bool Helmdial::Destroy()
{
    tooltipTimer->Stop();
    history->ClearHistory();
    bool result = true;
    for (TrackMenu* menu : trackMenus)
        if (result)
            result = menu->Destroy();
    if (result && welcomeTrackMenu)
        result = welcomeTrackMenu->Destroy();
    if (pivotBall) {
        pivotBall->Destroy();
        delete pivotBall;
        pivotBall = nullptr;
    }
    if (closeMessage && renderer)
        closeMessage = renderer->ReleaseStringTexture(StringID(32));
    if (renderer)
        renderer->ApplyTextureUsage();
    return result;
}

// ---------------------------------------------------------------------------
// Wheel types

int Helmdial::GetActiveWheel() const
{
    for (int type = 0; type <= 6; ++type)
        if (activeTrackMenu && trackMenus[type] == activeTrackMenu)
            return type;
    return NoWheel;
}

void Helmdial::SetDefaultWheelType(int type)
{
    if (!activeTrackMenu && unsigned(type) <= 6u)
        defaultWheelType = type;
}

void Helmdial::SetActiveWheel(int type)
{
    TrackMenu* old = activeTrackMenu;
    if (unsigned(type) <= 6u) {
        TrackMenu* menu = trackMenus[type];
        activeTrackMenu = menu;
        // The new wheel gets the modifiers as they are held now.
        if (modifierAHeld != menu->IsModifierADown()) {
            if (modifierAHeld)
                menu->OnKeyDown(KeyShift);
            else
                menu->OnKeyUp(KeyShift);
        }
        if (modifierBHeld != menu->IsModifierBDown()) {
            if (modifierBHeld)
                menu->OnKeyDown(KeyCtrl);
            else
                menu->OnKeyUp(KeyCtrl);
        }
        defaultWheelType = GetActiveWheel();
        if (welcomeTrackMenu) {
            welcomeTrackMenu->SetVisible(false);
            welcomeTrackMenu->SetActive(false);
            welcomeTrackMenu->SetEnabled(false);
            Notify([](HelmdialObserver* o) { o->OnWelcomeClosed(); });
        }
    } else if (type == NoWheel) {
        activeTrackMenu = nullptr;
        pressedOnWheel = false;
        if (parameters.showMessages)
            closeHUDTimer->Start(3.0, false);
    }
    if (activeTrackMenu != old) {
        if (old) {
            old->SetVisible(false);
            old->SetActive(false);
        }
        if (renderer && activeTrackMenu && activeTrackMenu->GetEnabled())
            renderer->SetCursorID(activeTrackMenu->GetVisibleCursor());
        if (type == NoWheel)
            Notify([](HelmdialObserver* o) { o->OnWheelClosed(); });
        else
            Notify([type](HelmdialObserver* o) { o->OnWheelActivated(type); });
    }
    if (activeTrackMenu) {
        activeTrackMenu->SetVisible(true);
        // Sized by the type actually shown, so a refused type cannot give a
        // large wheel the mini size.
        const int size =
            IsLargeWheel(GetActiveWheel()) ? parameters.largeWheelSize : parameters.miniWheelSize;
        activeTrackMenu->SetSize(size, size);
    }
    if (renderer)
        renderer->ApplyTextureUsage();
    if (cameraOperations)
        cameraOperations->Redraw();
}

void Helmdial::SetVisible(bool v)
{
    if (v == visible)
        return;
    visible = v;
    if (cameraOperations)
        cameraOperations->Redraw();
}

void Helmdial::SetEnabled(bool e)
{
    for (TrackMenu* menu : trackMenus)
        if (!menu->IsLeftButtonDown())
            menu->SetEnabled(e);
}

bool Helmdial::GetEnabled() const
{
    return activeTrackMenu && activeTrackMenu->GetEnabled();
}

bool Helmdial::OpenMenu()
{
    return visible && activeTrackMenu ? activeTrackMenu->OpenMenu() : false;
}

CursorID Helmdial::GetCurrentCursor() const
{
    return activeTrackMenu ? activeTrackMenu->GetVisibleCursor() : CursorWidgetDefault;
}

bool Helmdial::WantCursorWrapping() const
{
    return activeTrackMenu && activeTrackMenu->GetActiveRegion()->wrapCursor;
}

bool Helmdial::IsOverWelcome() const
{
    return welcomeTrackMenu && welcomeTrackMenu->GetVisible() && overWelcome;
}

// ---------------------------------------------------------------------------
// Settings

void Helmdial::SetLargeWheelSize(int size)
{
    parameters.largeWheelSize = size;
    for (int type = 0; type <= 3; ++type)
        trackMenus[type]->SetSize(size, size);
}

void Helmdial::SetMiniWheelSize(int size)
{
    parameters.miniWheelSize = size;
    for (int type = 4; type <= 6; ++type) {
        trackMenus[type]->SetSize(size, size);
        // A small mini wheel takes the pointer's place.
        trackMenus[type]->SetVisibleCursor(size < HelmdialParameters::SIZE_MINI_LARGE ? CursorArrow
                                                                                      : CursorWidgetDefault);
    }
}

void Helmdial::SetLargeWheelOpacity(float opacity)
{
    parameters.largeWheelOpacity = opacity;
    for (int type = 0; type <= 3; ++type)
        trackMenus[type]->SetOpacity(opacity);
}

void Helmdial::SetMiniWheelOpacity(float opacity)
{
    parameters.miniWheelOpacity = opacity;
    for (int type = 4; type <= 6; ++type)
        trackMenus[type]->SetOpacity(opacity);
}

void Helmdial::UpdateSettings()
{
    SetLargeWheelSize(parameters.largeWheelSize);
    SetMiniWheelSize(parameters.miniWheelSize);
    SetLargeWheelOpacity(float(parameters.largeWheelOpacity));
    SetMiniWheelOpacity(float(parameters.miniWheelOpacity));
    if (cameraOperations)
        cameraOperations->GetApplicationParameters().SetFlyMoveMultiplier(parameters.speedFactor);
}

void Helmdial::SetSpeedFactor(double s)
{
    if (s <= HelmdialParameters::minimumSpeedFactor)
        s = HelmdialParameters::minimumSpeedFactor;
    if (s >= HelmdialParameters::maximumSpeedFactor)
        s = HelmdialParameters::maximumSpeedFactor;
    parameters.speedFactor = s;
    if (cameraOperations)
        cameraOperations->GetApplicationParameters().SetFlyMoveMultiplier(s);
}

// Steps land on tenths; the small allowance keeps a tenth that binary
// fractions put just below a whole number from rounding down a step.
void Helmdial::IncrementWalkSpeed()
{
    const double s = parameters.speedFactor;
    const double next =
        s < 0.6 ? std::floor((s + 0.1) * 10 + 1e-6) * 0.1 : std::ceil(12.5 * s - 0.1 - 1e-6) * 0.1;
    SetSpeedFactor(next);
}

void Helmdial::DecrementWalkSpeed()
{
    const double s = parameters.speedFactor;
    const double next =
        s >= 0.8 ? std::floor(8 * s + 0.1 + 1e-6) * 0.1 : std::floor((s - 0.1) * 10 + 1e-6) * 0.1;
    SetSpeedFactor(next);
}

bool Helmdial::AddObserver(HelmdialObserver* observer)
{
    if (!observer)
        return false;
    observers.insert(observer);
    return true;
}

void Helmdial::RemoveObserver(HelmdialObserver* observer)
{
    observers.erase(observer);
}

// ---------------------------------------------------------------------------
// Drawing

void Helmdial::Draw()
{
    DrawPivotBall();
    DrawOverlay();
}

void Helmdial::DrawPivotBall()
{
    if (visible && activeTrackMenu && pivotBall)
        pivotBall->Draw();
}

void Helmdial::DrawOverlay()
{
    if (!visible)
        return;
    if (activeTrackMenu) {
        activeTrackMenu->Draw();
    } else if (closeHUDTimer->IsRunning() && parameters.showMessages && renderer && closeMessage &&
               cameraOperations) {
        const double w = trackMenus[0]->GetViewportWidth(), h = trackMenus[0]->GetViewportHeight();
        const Box2 viewport(Vector2(w / 2, h / 2), Vector2(w / 2, h / 2));
        if (renderer->BeginRender(viewport, cameraOperations->GetCameraParameters(), Renderer::Overlay2D)) {
            closeMessage->SetPosition(Vector2(w * 0.5, closeMessage->GetHeight()));
            renderer->RenderDynamicIcon2D(closeMessage);
            renderer->EndRender();
        }
    }
    if (welcomeTrackMenu && welcomeTrackMenu->GetVisible())
        welcomeTrackMenu->Draw();
}

// ---------------------------------------------------------------------------
// Pointer and keys

bool Helmdial::OnLeftMouseDown(int x, int y)
{
    mousePressed = true;
    dragActive = false;
    pressedRegionID = -1;
    if (welcomeTrackMenu && welcomeTrackMenu->GetVisible()) {
        welcomeTrackMenu->OnLeftMouseDown(x, y);
        if (ClickWelcome())
            return true;
    }
    if (!activeTrackMenu || !activeTrackMenu->GetEnabled())
        return false;
    pressedRegionID = activeTrackMenu->GetActiveRegion()->id;
    modifierAAtPress = activeTrackMenu->IsModifierADown();
    modifierBAtPress = activeTrackMenu->IsModifierBDown();
    activeTrackMenu->OnLeftMouseDown(x, y);
    pressedOnWheel = true;
    mouseHandled = true;
    return true;
}

bool Helmdial::OnMouseMove(int x, int y)
{
    if (mousePressed && !dragActive && pressedRegionID >= 0) {
        dragActive = true;
        const int id = pressedRegionID;
        Notify([id](HelmdialObserver* o) { o->OnRegionDragStarted(id); });
    }
    if (activeTrackMenu)
        activeTrackMenu->OnMouseMove(x, y);
    else if (unsigned(defaultWheelType) <= 6u)
        trackMenus[defaultWheelType]->OnMouseMove(x, y); // the hot key opens it under the pointer
    if (welcomeTrackMenu && welcomeTrackMenu->GetVisible()) {
        welcomeTrackMenu->OnMouseMove(x, y);
        UpdateWelcome();
    }
    return GetEnabled() ? dragActive : false;
}

bool Helmdial::OnLeftMouseUp(int x, int y)
{
    const bool result = mouseHandled;
    mouseHandled = false;
    if (mousePressed && pressedRegionID >= 0 && !welcomeClicked) {
        if (dragActive) {
            Notify([](HelmdialObserver* o) { o->OnRegionDragEnded(); });
        } else {
            const int id = pressedRegionID;
            Notify([id](HelmdialObserver* o) { o->OnRegionClicked(id); });
        }
    }
    mousePressed = false;
    dragActive = false;
    if (welcomeClicked) {
        welcomeClicked = false;
        return result;
    }
    if (TrackMenu* menu = activeTrackMenu) {
        const bool aDown = menu->IsModifierADown();
        const bool bDown = menu->IsModifierBDown();
        menu->OnLeftMouseUp(x, y);
        if (modifierAAtPress && !aDown)
            OnKeyUp(KeyShift);
        if (modifierBAtPress && !bDown)
            OnKeyUp(KeyCtrl);
    }
    modifierAAtPress = false;
    modifierBAtPress = false;
    // The release may have closed the wheel.
    if (activeTrackMenu && activeTrackMenu->GetOrbwell())
        activeTrackMenu->GetOrbwell()->ConstrainPivotToViewport();
    if (welcomeTrackMenu && welcomeTrackMenu->GetVisible())
        welcomeTrackMenu->OnLeftMouseUp(x, y);
    return result;
}

void Helmdial::SwapRegions(KeyID key, bool down)
{
    const HelmdialSwap* swaps = key == KeyShift ? kModifierASwaps : kModifierBSwaps;
    const size_t count = key == KeyShift ? std::size(kModifierASwaps) : std::size(kModifierBSwaps);
    for (size_t i = 0; i < count; ++i) {
        const HelmdialSwap& s = swaps[i];
        // Orbit gives way to Roll only without scene-up; it always comes back.
        if (down && s.onlyWithoutSceneUp && parameters.preserveSceneUp)
            continue;
        TrackMenu::Region* off = trackMenus[s.wheel]->GetRegion(s.off);
        TrackMenu::Region* on = trackMenus[s.wheel]->GetRegion(s.on);
        if (!off || !on)
            continue; // a layout left empty
        off->enabled = !down;
        on->enabled = down;
    }
    if (key == KeyShift)
        modifierAHeld = down;
    else
        modifierBHeld = down;
}

bool Helmdial::OnKeyDown(KeyID key)
{
    if (key == KeyWheelHotKey)
        return true;
    if (key == KeyShift || key == KeyCtrl)
        SwapRegions(key, true);
    if (visible && activeTrackMenu)
        Notify([key](HelmdialObserver* o) { o->OnKeyDown(key); });
    if (activeTrackMenu) {
        activeTrackMenu->OnKeyDown(key);
        pressedOnWheel = pressedOnWheel && activeTrackMenu->IsLeftButtonDown();
    }
    return mouseHandled;
}

bool Helmdial::OnKeyUp(KeyID key)
{
    if (key == KeyWheelHotKey) {
        if (pressedOnWheel)
            return true;
        if (activeTrackMenu && !activeTrackMenu->IsLeftButtonDown()) {
            SetActiveWheel(NoWheel);
            hotKeyTimer->Stop();
        } else if (!activeTrackMenu) {
            SetActiveWheel(defaultWheelType);
            hotKeyTimer->Start(0.25, false);
        }
        return true;
    }
    if (key == KeyShift || key == KeyCtrl)
        SwapRegions(key, false);
    if (visible && activeTrackMenu)
        Notify([key](HelmdialObserver* o) { o->OnKeyUp(key); });
    if (activeTrackMenu)
        activeTrackMenu->OnKeyUp(key);
    return mouseHandled;
}

// ---------------------------------------------------------------------------
// Welcome panel

ResourceIcon2D* Helmdial::WelcomePicture(TextureID id)
{
    for (ResourceIcon2D* picture : welcomeImages)
        if (picture->GetTextureResourceID() == id)
            return picture;
    return nullptr;
}

bool Helmdial::InitWelcome()
{
    if (!welcomeTrackMenu)
        return false;
    const Vector3 colors[11] = {Vector3(1, 0, 0),     Vector3(0, 0, 0.5),  Vector3(0, 1, 1),
                                Vector3(0.5, 0, 0),   Vector3(0, 0.5, 0),  Vector3(1, 1, 0),
                                Vector3(0, 1, 0),     Vector3(1, 0, 1),    Vector3(0, 0, 1),
                                Vector3(0.5, 0.5, 0), Vector3(0.5, 0, 0.5)};
    std::copy(colors, colors + 11, welcomeColors);
    TrackMenu* menu = welcomeTrackMenu;
    menu->SetFixedSize(false);
    menu->SetUseSingleIconForDraw(true);
    menu->SetRegionMap(TextureID(83));
    menu->SetAlternateRegionMap(TextureID(88));
    menu->SetLocked(true);
    menu->SetLocation(256, 256);
    menu->SetVisible(true);
    for (const Vector3& c : welcomeColors) {
        TrackMenu::Region r;
        r.color = c;
        menu->AddRegion(r);
    }
    TrackMenu::Region none;
    none.color = Vector3(0, 0, 0);
    menu->SetDisabledRegion(none);
    if (parameters.welcomeShowsFullWheels) {
        ChangeWelcomeIcon(WelcomePicture(TextureID(77)));
        welcomeFullPage = true;
    } else {
        menu->UseAlternateRegionMap(true);
        ChangeWelcomeIcon(WelcomePicture(TextureID(84)));
        welcomeFullPage = false;
    }
    overWelcome = false;
    return true;
}

void Helmdial::ChangeWelcomeIcon(ResourceIcon2D* picture)
{
    if (picture == welcomeIcon || !picture)
        return;
    if (renderer) {
        if (welcomeIcon)
            renderer->DecrementTextureUsage(welcomeIcon->GetTextureResourceID());
        renderer->IncrementTextureUsage(picture->GetTextureResourceID());
        renderer->ApplyTextureUsage();
    }
    welcomeIcon = picture;
    welcomeIcon->SetSize(512, 512);
    welcomeIcon->SetPosition(Vector2(welcomeX + 256, welcomeY + 256));
    welcomeIcon->SetVisible(true);
    if (welcomeTrackMenu) {
        welcomeTrackMenu->SetSingleIconForDraw(welcomeIcon);
        if (welcomeTrackMenu->GetOrbwell())
            welcomeTrackMenu->GetOrbwell()->Redraw();
    }
}

void Helmdial::SetWelcomeMenuPosition(int x, int y)
{
    welcomeX = x;
    welcomeY = y;
    if (welcomeTrackMenu && welcomeTrackMenu->GetRegionMap()) {
        welcomeTrackMenu->SetLocation(x + 256, y + 256);
        if (welcomeIcon)
            welcomeIcon->SetPosition(Vector2(x + 256, y + 256));
    }
}

void Helmdial::UpdateWelcome()
{
    if (!welcomeTrackMenu)
        return;
    const Vector3 c = welcomeTrackMenu->GetActiveRegion()->color;
    const bool was = overWelcome;
    auto is = [&](int index) { return c == welcomeColors[index]; };
    const bool keeps = is(0) || is(2) || is(3) || is(4);
    // Entering the body or the first choice starts the hover state; inside
    // it the body keeps the highlighted choice, so a press there picks it.
    if (welcomeFullPage) {
        if (!overWelcome && (is(0) || is(1))) {
            ChangeWelcomeIcon(WelcomePicture(TextureID(78)));
            overWelcome = true;
        }
        if (overWelcome) {
            if (is(1))
                ChangeWelcomeIcon(WelcomePicture(TextureID(78)));
            else if (is(5))
                ChangeWelcomeIcon(WelcomePicture(TextureID(79)));
            else if (is(6))
                ChangeWelcomeIcon(WelcomePicture(TextureID(80)));
            else if (is(7))
                ChangeWelcomeIcon(WelcomePicture(TextureID(81)));
            else if (is(8))
                ChangeWelcomeIcon(WelcomePicture(TextureID(82)));
            else if (!keeps) {
                ChangeWelcomeIcon(WelcomePicture(TextureID(77)));
                overWelcome = false;
            }
        }
    } else {
        if (!overWelcome && (is(0) || is(1))) {
            ChangeWelcomeIcon(WelcomePicture(TextureID(85)));
            overWelcome = true;
        }
        if (overWelcome) {
            if (is(1))
                ChangeWelcomeIcon(WelcomePicture(TextureID(85)));
            else if (is(9))
                ChangeWelcomeIcon(WelcomePicture(TextureID(86)));
            else if (is(10))
                ChangeWelcomeIcon(WelcomePicture(TextureID(87)));
            else if (!keeps) {
                ChangeWelcomeIcon(WelcomePicture(TextureID(84)));
                overWelcome = false;
            }
        }
    }
    if (overWelcome != was) {
        if (overWelcome) {
            parameters.welcomeSeen = true;
            Notify([](HelmdialObserver* o) { o->OnWelcomeEntered(); });
        } else {
            Notify([](HelmdialObserver* o) { o->OnWelcomeLeft(); });
        }
    }
}

bool Helmdial::ClickWelcome()
{
    if (!overWelcome || !welcomeTrackMenu)
        return false;
    const Vector3 c = welcomeTrackMenu->GetActiveRegion()->color;
    int code = -1;
    int wheel = -1;
    if (c == welcomeColors[3]) {
        welcomeFullPage = true;
        welcomeTrackMenu->UseAlternateRegionMap(false);
        ChangeWelcomeIcon(WelcomePicture(TextureID(78)));
        code = 2;
    } else if (c == welcomeColors[4]) {
        welcomeFullPage = false;
        welcomeTrackMenu->UseAlternateRegionMap(true);
        ChangeWelcomeIcon(WelcomePicture(TextureID(85)));
        code = 3;
    } else {
        static const struct {
            int texture, code, wheel;
        } kChoices[] = {{78, 0, 2}, {79, 7, 4}, {80, 6, 5}, {81, 5, 6},
                        {82, 4, 2}, {85, 1, 0}, {86, 9, 0}, {87, 8, 1}};
        for (const auto& choice : kChoices)
            if (welcomeIcon && welcomeIcon->GetTextureResourceID() == TextureID(choice.texture)) {
                code = choice.code;
                wheel = choice.wheel;
            }
        if (code < 0)
            return false;
    }
    Notify([code](HelmdialObserver* o) { o->OnWelcomeChoice(code); });
    if (wheel >= 0) {
        SetActiveWheel(wheel);
        welcomeClicked = true;
        mouseHandled = true;
    }
    return true;
}

} // namespace Orbwell
