// The navigation wheel: wheel types and the hot key, modifier swaps of
// alternative wedges, region notifications, sizes, opacities and walk
// speed, creation and tear-down, the closing message and the welcome panel.
#include "NavTestSupport.h"

#include "ViewNavigation/Helmdial.h"
#include "ViewNavigation/RecordingRenderer.h"
#include "ViewNavigation/RewindHistory.h"

#include <string>
#include <vector>

using namespace Orbwell;

namespace {

// Region counts and the rows that start disabled, as the layouts have them.
struct SyntheticLayout {
    // Texture id passed to SetRegionMap. The fixture registers a picture under the same number, so
    // a new entry here gets its map without further work.
    int map;
    unsigned regions;
    // The modifier test depends on these rows: in type 2, rows 4, 5 and 11 start off and are the
    // ones a held key turns on in place of rows 3 and 10.
    std::vector<unsigned> disabled;
};
// Indexed directly by wheel type, so the order of the entries matters: the third one, with 14
// regions, belongs to type 2, the full navigation wheel.
const SyntheticLayout kSyntheticLayouts[7] = {
    {17, 6, {}},           {26, 6, {}},     {35, 14, {4, 5, 6, 11}},   {70, 5, {}},
    {47, 8, {0, 3, 4, 5}}, {53, 6, {0, 2}}, {59, 13, {0, 3, 4, 5, 9}},
};

// Builds an opaque square picture in one colour, four bytes per pixel in the order red, green,
// blue, alpha. A size of 16 gives 16 * 16 * 4 = 1024 bytes.
NavHost::RecordingRenderer::PaintedMap SolidMap(int size, unsigned char r, unsigned char g, unsigned char b)
{
    NavHost::RecordingRenderer::PaintedMap map;
    map.width = map.height = size;
    map.rgba.resize(size_t(size) * size * 4);
    for (size_t i = 0; i < map.rgba.size(); i += 4) {
        map.rgba[i] = r;
        map.rgba[i + 1] = g;
        map.rgba[i + 2] = b;
        map.rgba[i + 3] = 255;
    }
    return map;
}

} // namespace

// A wheel whose layouts are synthetic: as many regions as the real ones,
// each with its row number as id, so the wheel's own logic can be tested.
class SyntheticWheel : public Helmdial {
public:
    // Has to be set before Create, because InitRegions reads it when the layouts are filled.
    bool failLayouts = false;
    using Helmdial::ClickWelcome;

protected:
    // Stands in for the real layout of one wheel type. The type is used as an index into the
    // seven-entry table, so it has to lie between 0 and 6.
    bool InitRegions(int type) override
    {
        // Fails before the menu is touched, which is why the creation test can expect a region
        // count of 0 afterwards.
        if (failLayouts)
            return false;
        TrackMenu* menu = GetTrackMenu(type);
        const SyntheticLayout& layout = kSyntheticLayouts[type];
        if (!menu->SetRegionMap(TextureID(layout.map)))
            return false;
        for (unsigned i = 0; i < layout.regions; ++i) {
            TrackMenu::Region r;
            // All rows share the blue that fills the fixture's solid maps, so colour cannot single
            // out a row. Tests that need a certain region set it with SetActiveRegion.
            r.color = Vector3(0, 0, 1);
            // With the row number as id, a logged "clicked 1" can be traced straight to row 1 of
            // the table.
            r.id = int(i);
            // The flag is combined with its own earlier value, so one match switches it off for
            // good. With {0, 2}, rows 0 and 2 end disabled and row 1 keeps the default.
            for (unsigned d : layout.disabled)
                r.enabled = r.enabled && d != i;
            menu->AddRegion(r);
        }
        return true;
    }
};

// Turns notifications into strings in the order they arrive, so a single vector comparison checks
// kind, argument and sequence together.
struct WheelLog : HelmdialObserver {
    explicit WheelLog(Helmdial* w) : HelmdialObserver(w) {}
    std::vector<std::string> events;
    void OnWheelActivated(int type) override { events.push_back("activated " + std::to_string(type)); }
    void OnWheelClosed() override { events.push_back("closed"); }
    void OnRegionClicked(int id) override { events.push_back("clicked " + std::to_string(id)); }
    void OnRegionDragStarted(int id) override { events.push_back("drag " + std::to_string(id)); }
    void OnRegionDragEnded() override { events.push_back("drag ended"); }
    void OnKeyDown(KeyID k) override { events.push_back("key down " + std::to_string(int(k))); }
    void OnKeyUp(KeyID k) override { events.push_back("key up " + std::to_string(int(k))); }
    void OnWelcomeChoice(int code) override { events.push_back("choice " + std::to_string(code)); }
    void OnWelcomeClosed() override { events.push_back("welcome closed"); }
    void OnWelcomeEntered() override { events.push_back("entered"); }
    void OnWelcomeLeft() override { events.push_back("left"); }
};

// Wires a wheel to the test camera, a recording renderer and manual timers, but leaves Create to
// the tests, since several must change parameters or failLayouts first.
struct WheelFixture : NavTest::HostFixture {
    ManualTimerService timers;
    NavHost::RecordingRenderer renderer;
    SyntheticWheel wheel;
    // Declared after the wheel whose address it takes, so it is constructed later and destroyed
    // earlier than the wheel.
    WheelLog log{&wheel};
    WheelFixture()
    {
        // The service is installed globally and points at a member of this fixture, so the
        // destructor has to take it out again.
        SetTimerService(&timers);
        for (const SyntheticLayout& l : kSyntheticLayouts)
            renderer.pixelMaps[l.map] = SolidMap(16, 0, 0, 255);
        // The welcome maps: eleven 40-pixel columns of the panel's key colours.
        static const unsigned char kColours[11][3] = {
            {255, 0, 0}, {0, 0, 128},   {0, 255, 255}, {128, 0, 0},   {0, 128, 0},  {255, 255, 0},
            {0, 255, 0}, {255, 0, 255}, {0, 0, 255},   {128, 128, 0}, {128, 0, 128}};
        NavHost::RecordingRenderer::PaintedMap panel;
        panel.width = panel.height = 512;
        // Starts fully transparent. The eleven columns cover 11 * 40 = 440 pixels, so x from 440
        // to 511 keeps alpha 0.
        panel.rgba.assign(512 * 512 * 4, 0);
        for (int row = 0; row < 512; ++row)
            for (int col = 0; col < 440; ++col) {
                unsigned char* p = &panel.rgba[(size_t(row) * 512 + size_t(col)) * 4];
                // Integer division picks the column: x = 340 gives 340 / 40 = 8, the pure blue
                // entry.
                const unsigned char* c = kColours[col / 40];
                p[0] = c[0];
                p[1] = c[1];
                p[2] = c[2];
                p[3] = 255;
            }
        // The same picture goes under both ids, so a colour column keeps its x whichever of the
        // two maps is read.
        renderer.pixelMaps[83] = panel;
        renderer.pixelMaps[88] = panel;
        wheel.SetOrbwell(&host);
        wheel.SetRenderer(&renderer);
        wheel.SetViewportSize(800, 600);
        // Registered before Create, so the log also holds what the wheel reports from its first
        // activation on.
        wheel.AddObserver(&log);
    }
    ~WheelFixture() override
    {
        // Runs while the timers, the renderer and the log still exist. After a test that has
        // already destroyed the wheel this is a second call, and its result is ignored.
        wheel.Destroy();
        SetTimerService(nullptr);
    }
    // Pointer x over the welcome panel's colour column.
    static int WelcomeColumn(int index) { return index * 40 + 20; }
    // The icon's texture id tells which page and which highlighted choice is showing. The icon is
    // dereferenced, so this may be used only after Create has built the panel.
    TextureID WelcomePicture() const { return wheel.GetWelcomeIcon()->GetTextureResourceID(); }
};

TEST_F(WheelFixture, TheHotKeyOpensTheLastWheelAndClosesIt)
{
    wheel.GetParameters().disableWelcome = true;
    ASSERT_TRUE(wheel.Create());
    EXPECT_EQ(wheel.GetActiveWheel(), Helmdial::NoWheel);
    EXPECT_TRUE(wheel.OnKeyDown(KeyWheelHotKey));
    EXPECT_TRUE(wheel.OnKeyUp(KeyWheelHotKey));
    // No wheel has been shown yet, so the default type, 2, comes up.
    EXPECT_EQ(wheel.GetActiveWheel(), Helmdial::FullNavigationWheel);
    EXPECT_TRUE(wheel.IsHotKeyTimerRunning());
    EXPECT_TRUE(wheel.GetActiveTrackMenu()->GetVisible());
    // A release alone is enough to toggle the wheel; no matching press is sent here or in the next
    // two steps.
    wheel.OnKeyUp(KeyWheelHotKey);
    EXPECT_EQ(wheel.GetActiveWheel(), Helmdial::NoWheel);
    EXPECT_FALSE(wheel.IsHotKeyTimerRunning());
    EXPECT_TRUE(wheel.IsCloseHUDTimerRunning()); // the closing message shows for a while

    // Showing and hiding type 4 makes it the last wheel, so the next release brings back type 4
    // instead of 2.
    wheel.SetActiveWheel(Helmdial::MiniViewObjectWheel);
    wheel.SetActiveWheel(Helmdial::NoWheel);
    wheel.OnKeyUp(KeyWheelHotKey);
    EXPECT_EQ(wheel.GetActiveWheel(), Helmdial::MiniViewObjectWheel);
    EXPECT_EQ(log.events,
              (std::vector<std::string>{"activated 2", "closed", "activated 4", "closed", "activated 4"}));
    // Sizes follow the shown type.
    EXPECT_EQ(wheel.GetParameters().miniWheelSize, 64);

    // After a press on the shown wheel the hot key leaves it open, until
    // another key goes down with the button up.
    wheel.GetActiveTrackMenu()->SetActiveRegion(*wheel.GetActiveTrackMenu()->GetRegion(1));
    // Row 1 was made the active region by hand, so this counts as a press on the wheel.
    wheel.OnLeftMouseDown(100, 100);
    wheel.OnLeftMouseUp(100, 100);
    wheel.OnKeyUp(KeyWheelHotKey);
    EXPECT_EQ(wheel.GetActiveWheel(), Helmdial::MiniViewObjectWheel);
    // This key press ends the protection left by the mouse press, so the following hot-key release
    // closes the wheel.
    wheel.OnKeyDown(KeyUp);
    wheel.OnKeyUp(KeyWheelHotKey);
    EXPECT_EQ(wheel.GetActiveWheel(), Helmdial::NoWheel);
}

TEST_F(WheelFixture, DefaultTypesAndClosingMessages)
{
    wheel.GetParameters().disableWelcome = true;
    ASSERT_TRUE(wheel.Create());
    // Valid types run from 0 to 6, so 7 is refused and the default stays at 2.
    wheel.SetDefaultWheelType(7);
    EXPECT_EQ(wheel.GetDefaultWheelType(), 2);
    wheel.SetDefaultWheelType(5);
    EXPECT_EQ(wheel.GetDefaultWheelType(), 5);
    // Showing a wheel also makes its type the default. The 0 expected below comes from this call,
    // while the request for 3 has no effect.
    wheel.SetActiveWheel(0);
    wheel.SetDefaultWheelType(3); // ignored while a wheel is shown
    EXPECT_EQ(wheel.GetDefaultWheelType(), 0);
    // With messages off, closing the wheel starts no timer, in contrast to the hot-key test, where
    // the same step leaves it running.
    wheel.GetParameters().showMessages = false;
    wheel.SetActiveWheel(Helmdial::NoWheel);
    EXPECT_FALSE(wheel.IsCloseHUDTimerRunning());
    // A refused type changes nothing.
    wheel.SetActiveWheel(7);
    EXPECT_EQ(wheel.GetActiveWheel(), Helmdial::NoWheel);
    EXPECT_EQ(wheel.GetCurrentCursor(), CursorWidgetDefault);
}

TEST_F(WheelFixture, ModifierKeysSwapAlternativeWedges)
{
    wheel.GetParameters().disableWelcome = true;
    ASSERT_TRUE(wheel.Create());
    wheel.SetActiveWheel(Helmdial::FullNavigationWheel);
    TrackMenu* full = wheel.GetTrackMenu(2);
    // Reads the flag from the menu of the given type, shown or not. The region is dereferenced, so
    // the row has to exist in that type's layout.
    auto enabled = [&](int type, unsigned row) { return wheel.GetTrackMenu(type)->GetRegion(row)->enabled; };
    // Walk becomes Up/Down; with scene-up kept, Orbit stays.
    wheel.OnKeyDown(KeyShift);
    // Rows 10 and 11 trade places: the table starts with 11 off, and the held key turns 10 off and
    // 11 on, so one of the pair stays available.
    EXPECT_FALSE(enabled(2, 10));
    EXPECT_TRUE(enabled(2, 11));
    EXPECT_TRUE(enabled(2, 3));
    EXPECT_FALSE(enabled(2, 5));
    // Type 5 is not the shown wheel, yet its rows 1 and 2 are exchanged as well. The swap reaches
    // beyond the active menu.
    EXPECT_FALSE(enabled(5, 1));
    EXPECT_TRUE(enabled(5, 2));
    EXPECT_TRUE(full->IsModifierADown());
    // Another wheel shown while the key is held gets the held state.
    wheel.SetActiveWheel(Helmdial::MiniFullNavigationWheel);
    EXPECT_TRUE(wheel.GetTrackMenu(6)->IsModifierADown());
    // Type 6 is shown by now, but the release must also restore type 2, which was changed while it
    // was active.
    wheel.OnKeyUp(KeyShift);
    EXPECT_TRUE(enabled(2, 10));
    EXPECT_FALSE(enabled(2, 11));
    EXPECT_FALSE(wheel.GetTrackMenu(6)->IsModifierADown());

    // Without scene-up, Orbit turns into Roll and back on release.
    wheel.GetParameters().preserveSceneUp = false;
    wheel.OnKeyDown(KeyShift);
    EXPECT_FALSE(enabled(2, 3));
    EXPECT_TRUE(enabled(2, 5));
    EXPECT_FALSE(enabled(4, 2));
    EXPECT_TRUE(enabled(4, 4));
    // The setting changes back while the key is still down. The release must undo the Roll swap
    // all the same, so the way back may not depend on the setting in force at that moment.
    wheel.GetParameters().preserveSceneUp = true;
    wheel.OnKeyUp(KeyShift);
    EXPECT_TRUE(enabled(2, 3));
    EXPECT_FALSE(enabled(2, 5));
    EXPECT_TRUE(enabled(6, 2));

    // Modifier B: the pivot pick.
    wheel.OnKeyDown(KeyCtrl);
    EXPECT_FALSE(enabled(2, 3));
    EXPECT_TRUE(enabled(2, 4));
    EXPECT_TRUE(enabled(4, 3));
    wheel.OnKeyUp(KeyCtrl);
    EXPECT_TRUE(enabled(2, 3));
    EXPECT_FALSE(enabled(2, 4));
    // Keys are also passed on to observers, as numbers; KeyCtrl arrives as 1.
    EXPECT_EQ(log.events.back(), "key up 1");
}

TEST_F(WheelFixture, PressesOnRegionsAreReportedToObservers)
{
    wheel.GetParameters().disableWelcome = true;
    ASSERT_TRUE(wheel.Create());
    wheel.SetActiveWheel(Helmdial::ViewObjectWheel);
    // Drops the activation event, so the comparisons below see only what the presses cause.
    log.events.clear();
    TrackMenu* menu = wheel.GetActiveTrackMenu();
    TrackMenu::Region none;
    menu->SetActiveRegion(none); // id -1: no notifications
    // The press is consumed even though no region is active; only the notifications are left out.
    EXPECT_TRUE(wheel.OnLeftMouseDown(10, 10));
    wheel.OnMouseMove(30, 30);
    EXPECT_TRUE(wheel.OnLeftMouseUp(30, 30));
    EXPECT_TRUE(log.events.empty());

    menu->SetActiveRegion(*menu->GetRegion(1));
    wheel.OnLeftMouseDown(10, 10);
    // Pressed and released at the same point, so this counts as a click on row 1.
    EXPECT_TRUE(wheel.OnLeftMouseUp(10, 10));
    menu->SetActiveRegion(*menu->GetRegion(4));
    wheel.OnLeftMouseDown(10, 10);
    // A move of 30 pixels turns the press into a drag. The release then reports the end of the
    // drag and no click for row 4.
    EXPECT_TRUE(wheel.OnMouseMove(40, 10));
    EXPECT_TRUE(wheel.IsDragActive());
    wheel.OnLeftMouseUp(40, 10);
    EXPECT_EQ(log.events, (std::vector<std::string>{"clicked 1", "drag 4", "drag ended"}));
    // The release handler answers whether the wheel took the press.
    EXPECT_FALSE(wheel.OnLeftMouseUp(40, 10));

    wheel.RemoveObserver(&log);
    EXPECT_FALSE(wheel.AddObserver(nullptr));
    // Hiding the wheel would log "closed", so a count that stays at 3 shows that the removed
    // observer is no longer told.
    wheel.SetActiveWheel(Helmdial::NoWheel);
    EXPECT_EQ(log.events.size(), 3u);
}

TEST_F(WheelFixture, SizesOpacitiesAndWalkSpeed)
{
    wheel.GetParameters().disableWelcome = true;
    ASSERT_TRUE(wheel.Create());
    // 127 and 128 lie on either side of the size at which the visible cursor changes from the
    // arrow to the widget default.
    wheel.SetMiniWheelSize(127);
    for (int type = 4; type <= 6; ++type)
        EXPECT_EQ(wheel.GetTrackMenu(type)->GetVisibleCursor(), CursorArrow);
    wheel.SetMiniWheelSize(128);
    EXPECT_EQ(wheel.GetTrackMenu(5)->GetVisibleCursor(), CursorWidgetDefault);

    // The steps grow with the speed: 1.3 to 1.7 adds 0.4, while 3.5 to 4.4 adds 0.9.
    const double up[] = {1.3, 1.7, 2.2, 2.8, 3.5, 4.4};
    for (double expected : up) {
        wheel.IncrementWalkSpeed();
        EXPECT_NEAR(wheel.GetParameters().speedFactor, expected, 1e-9);
    }
    wheel.GetParameters().speedFactor = 1.0;
    // The last two entries are equal because 0.1 is the floor: a further decrement leaves the
    // speed there.
    const double down[] = {0.8, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1, 0.1};
    for (double expected : down) {
        wheel.DecrementWalkSpeed();
        EXPECT_NEAR(wheel.GetParameters().speedFactor, expected, 1e-9);
    }
    // The speed is also written to the host's application parameters, so both have to agree after
    // a change.
    EXPECT_NEAR(double(Settings().flyMoveMultiplier), 0.1, 1e-9);
    // A value far above the steps is left alone by an increment; it is neither raised nor pulled
    // back into range.
    wheel.GetParameters().speedFactor = 50.0;
    wheel.IncrementWalkSpeed();
    EXPECT_EQ(wheel.GetParameters().speedFactor, 50.0);
    wheel.GetParameters().speedFactor = 0.3;
    wheel.IncrementWalkSpeed();
    EXPECT_NEAR(wheel.GetParameters().speedFactor, 0.4, 1e-9);
}

TEST_F(WheelFixture, CreateFillsTheLayoutsAndStopsAtTheFirstFailure)
{
    wheel.GetParameters().disableWelcome = true;
    wheel.failLayouts = true;
    EXPECT_FALSE(wheel.Create());
    // The ball already exists when the layouts fail, so a failed Create leaves objects behind that
    // Destroy has to remove.
    EXPECT_NE(wheel.GetPivotBall(), nullptr);
    EXPECT_EQ(wheel.GetTrackMenu(0)->GetRegionCount(), 0u);
    EXPECT_EQ(wheel.GetWelcomeTrackMenu(), nullptr);
    // A missing layout region is skipped by the swaps.
    wheel.OnKeyDown(KeyShift);
    wheel.OnKeyUp(KeyShift);
    // Destroy succeeds although Create did not, which lets a caller clean up after a failure in
    // the usual way.
    EXPECT_TRUE(wheel.Destroy());
    EXPECT_EQ(wheel.GetPivotBall(), nullptr);
}

TEST_F(WheelFixture, TheWelcomePanelLeadsToAWheel)
{
    // disableWelcome is left alone here, so Create also builds the panel.
    ASSERT_TRUE(wheel.Create());
    ASSERT_NE(wheel.GetWelcomeTrackMenu(), nullptr);
    EXPECT_EQ(WelcomePicture(), TextureID(77));
    // 256 is the centre of the 512-pixel picture with its corner at the origin, so pointer
    // positions equal pixel positions in the map.
    EXPECT_EQ(wheel.GetWelcomeIcon()->GetPosition().x, 256);
    EXPECT_EQ(wheel.GetWelcomeIcon()->GetPosition().y, 256);
    // A press on the idle panel does nothing.
    wheel.OnMouseMove(WelcomeColumn(8), 256);
    // The press is not consumed while the panel is idle, even over a column that belongs to a
    // choice.
    EXPECT_FALSE(wheel.OnLeftMouseDown(WelcomeColumn(8), 256));
    wheel.OnLeftMouseUp(WelcomeColumn(8), 256);
    EXPECT_EQ(WelcomePicture(), TextureID(77));
    // Entering the body highlights the first choice.
    wheel.OnMouseMove(WelcomeColumn(0), 256);
    EXPECT_EQ(WelcomePicture(), TextureID(78));
    EXPECT_TRUE(wheel.GetParameters().welcomeSeen);
    EXPECT_TRUE(wheel.IsOverWelcome());
    EXPECT_EQ(log.events, std::vector<std::string>{"entered"});
    // The basic page.
    wheel.OnMouseMove(WelcomeColumn(4), 256);
    EXPECT_TRUE(wheel.OnLeftMouseDown(WelcomeColumn(4), 256));
    wheel.OnLeftMouseUp(WelcomeColumn(4), 256);
    EXPECT_EQ(WelcomePicture(), TextureID(85));
    EXPECT_EQ(log.events.back(), "choice 3");
    // Changing the page is reported as a choice, but it opens no wheel and leaves the panel up.
    EXPECT_EQ(wheel.GetActiveWheel(), Helmdial::NoWheel);
    // Back to the full page, hover the mini tour-building choice, move onto
    // the body and press: that wheel opens.
    wheel.OnMouseMove(WelcomeColumn(3), 256);
    wheel.OnLeftMouseDown(WelcomeColumn(3), 256);
    wheel.OnLeftMouseUp(WelcomeColumn(3), 256);
    wheel.OnMouseMove(WelcomeColumn(6), 256);
    EXPECT_EQ(WelcomePicture(), TextureID(80));
    wheel.OnMouseMove(WelcomeColumn(0), 256);
    // Moving from a choice to the body keeps its highlight, so the press on the body below acts on
    // the choice hovered last.
    EXPECT_EQ(WelcomePicture(), TextureID(80));
    log.events.clear();
    EXPECT_TRUE(wheel.OnLeftMouseDown(WelcomeColumn(0), 256));
    EXPECT_TRUE(wheel.OnLeftMouseUp(WelcomeColumn(0), 256));
    EXPECT_EQ(wheel.GetActiveWheel(), Helmdial::MiniTourBuildingWheel);
    // The order is part of the check: the choice is reported first, then the panel closes, and
    // only then does the wheel become active.
    EXPECT_EQ(log.events, (std::vector<std::string>{"choice 6", "welcome closed", "activated 5"}));
    EXPECT_FALSE(wheel.GetWelcomeTrackMenu()->GetVisible());
    EXPECT_FALSE(wheel.IsOverWelcome());
}

TEST_F(WheelFixture, ASeenWelcomeIsNotShownAgain)
{
    // The flag that the panel test sees being set on entry is given in advance here, and it has to
    // be in place before Create.
    wheel.GetParameters().welcomeSeen = true;
    ASSERT_TRUE(wheel.Create());
    EXPECT_EQ(wheel.GetWelcomeTrackMenu(), nullptr);
    EXPECT_FALSE(wheel.IsOverWelcome());
}

TEST_F(WheelFixture, TheBasicPageOpensOnTheBasicWheels)
{
    // Selects the starting page, so the idle picture is 84 here and not 77.
    wheel.GetParameters().welcomeShowsFullWheels = false;
    ASSERT_TRUE(wheel.Create());
    EXPECT_EQ(WelcomePicture(), TextureID(84));
    wheel.SetWelcomeMenuPosition(100, 50);
    // The icon is placed by its centre: 100 + 256 = 356 across and 50 + 256 = 306 down.
    EXPECT_EQ(wheel.GetWelcomeIcon()->GetPosition().x, 356);
    EXPECT_EQ(wheel.GetWelcomeIcon()->GetPosition().y, 306);
    // Back to the origin, because WelcomeColumn assumes that the panel starts at x = 0.
    wheel.SetWelcomeMenuPosition(0, 0);
    wheel.OnMouseMove(WelcomeColumn(1), 256);
    EXPECT_EQ(WelcomePicture(), TextureID(85));
    wheel.OnMouseMove(WelcomeColumn(10), 256);
    EXPECT_EQ(WelcomePicture(), TextureID(87));
    wheel.OnLeftMouseDown(WelcomeColumn(10), 256);
    // Checked before the release, so it is the press that opens the wheel.
    EXPECT_EQ(wheel.GetActiveWheel(), Helmdial::TourBuildingWheel);
    wheel.OnLeftMouseUp(WelcomeColumn(10), 256);
}
