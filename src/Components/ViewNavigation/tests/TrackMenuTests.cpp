// The track menu: hit testing by key colour, handing a press over between
// regions, hover tooltips, following the pointer, opacities and the faults
// of a failed region map and a destroyed menu.
#include "NavTestSupport.h"

#include "ViewNavigation/Icons.h"
#include "ViewNavigation/RecordingRenderer.h"
#include "ViewNavigation/TrackMenu.h"

#include <string>
#include <vector>

using namespace Orbwell;

// Records the events of one region.
struct MenuRecordingListener : RegionListener {
    MenuRecordingListener(TrackMenu* menu, std::string n, std::vector<std::string>* out)
        : RegionListener(menu), name(std::move(n)), events(out)
    {
    }
    void OnLeftMouseDown(int x, int y) override
    {
        // The base handler runs before the entry is written. An entry therefore means the region
        // has finished handling the event, and whatever the base set off in the recorders stands
        // before it.
        RegionListener::OnLeftMouseDown(x, y);
        events->push_back(name + " down");
    }
    void OnLeftMouseUp(int x, int y) override
    {
        RegionListener::OnLeftMouseUp(x, y);
        events->push_back(name + " up");
    }
    void OnMouseMove(int x, int y) override
    {
        RegionListener::OnMouseMove(x, y);
        events->push_back(name + " move");
    }
    std::string name;
    std::vector<std::string>* events;
};

// A 64 x 64 map: columns 8..31 red, 32..55 blue, the rest transparent; a
// column of green (0, 0.9, 0) at 30..31 sits close to the red-blue seam.
struct TrackMenuFixture : NavTest::HostFixture {
    static constexpr int kMap = 17;
    NavHost::RecordingRenderer renderer;
    TrackMenu menu;
    std::vector<std::string> events;

    TrackMenuFixture()
    {
        NavHost::RecordingRenderer::PaintedMap map;
        map.width = map.height = 64;
        map.rgba.assign(64 * 64 * 4, 0);
        for (int row = 0; row < 64; ++row)
            for (int col = 8; col < 56; ++col) {
                // Four bytes per pixel, row by row: row 1, column 8 starts at byte (64 + 8) x 4 =
                // 288. Pixels outside columns 8 to 55 keep alpha 0 from the assign, and the green
                // byte stays 0 throughout.
                unsigned char* p = &map.rgba[(size_t(row) * 64 + size_t(col)) * 4];
                p[0] = col < 32 ? 255 : 0;
                p[2] = col < 32 ? 0 : 255;
                p[3] = 255;
            }
        // The painted map must be registered before SetRegionMap asks for its id, because an
        // unknown id makes that call fail.
        renderer.pixelMaps[kMap] = map;
        menu.SetOrbwell(&host);
        menu.SetRenderer(&renderer);
        menu.SetViewportSize(800, 600);
        EXPECT_TRUE(menu.SetRegionMap(static_cast<TextureID>(kMap)));
        // At 64 x 64 one screen pixel matches one map column. With the centre at 100 the map
        // starts at 100 - 32 = 68, the number that Column relies on.
        menu.SetSize(64, 64);
        menu.SetLocation(100, 100);
    }
    // The vector of events is declared after the menu, so it is destroyed first. Destroying the
    // menu here frees the listeners while the vector they write to still exists. In the test that
    // destroys the menu itself, this is a second call.
    ~TrackMenuFixture() override { menu.Destroy(); }

    // The listener and icon are created with new and handed over: an accepted region belongs to
    // the menu, while a refused one must be released by the caller.
    TrackMenu::Region MakeRegion(const Vector3& color, const std::string& name, int icon)
    {
        TrackMenu::Region r;
        r.color = color;
        r.listener = new MenuRecordingListener(&menu, name, &events);
        r.icon = new ResourceIcon2D(static_cast<TextureID>(icon));
        return r;
    }
    std::string ActiveName()
    {
        // The cast gives null both for no listener and for a listener of another type, and both
        // read as "none". The active region itself is taken to exist.
        auto* l = dynamic_cast<MenuRecordingListener*>(menu.GetActiveRegion()->listener);
        return l ? l->name : std::string("none");
    }
};

// Pointer x for a map column (the map spans x 68..132 at this placement).
static int Column(int col)
{
    return 68 + col;
}

TEST_F(TrackMenuFixture, TheLaterEnabledRegionOfAColourWins)
{
    ASSERT_TRUE(menu.AddRegion(MakeRegion(Vector3(1, 0, 0), "first red", 40)));
    ASSERT_TRUE(menu.AddRegion(MakeRegion(Vector3(1, 0, 0), "second red", 41)));
    ASSERT_TRUE(menu.AddRegion(MakeRegion(Vector3(0, 0, 1), "blue", 42)));
    menu.SetVisible(true);
    menu.OnMouseMove(Column(12), 100);
    EXPECT_EQ(ActiveName(), "second red");
    menu.GetRegion(1)->enabled = false;
    // Clearing the flag doesn't make the menu test again by itself. Moving to blue and back forces
    // a new search, which now skips the second red region and falls back to the first.
    menu.OnMouseMove(Column(40), 100);
    menu.OnMouseMove(Column(12), 100);
    EXPECT_EQ(ActiveName(), "first red");
    EXPECT_EQ(menu.GetRegion(3), nullptr);
    EXPECT_NE(menu.GetRegion(2), nullptr);
}

TEST_F(TrackMenuFixture, ADisabledRegionColourWinsOverEveryRegion)
{
    ASSERT_TRUE(menu.AddRegion(MakeRegion(Vector3(0, 0, 1), "blue", 42)));
    // The colour is 0.05 off the map's blue in each channel, so it also shows that matching allows
    // some tolerance. The base region wins although "blue" matches exactly and is enabled.
    TrackMenu::Region base = MakeRegion(Vector3(0.05, 0.05, 0.95), "base", 43);
    ASSERT_TRUE(menu.SetDisabledRegion(base));
    menu.SetVisible(true);
    menu.OnMouseMove(Column(40), 100);
    EXPECT_EQ(ActiveName(), "base");
    // Over a transparent pixel with the button up the last region stays.
    menu.OnMouseMove(Column(2), 100);
    EXPECT_EQ(ActiveName(), "base");
}

TEST_F(TrackMenuFixture, APressMovesToTheRegionUnderThePointer)
{
    ASSERT_TRUE(menu.AddRegion(MakeRegion(Vector3(1, 0, 0), "red", 40)));
    ASSERT_TRUE(menu.AddRegion(MakeRegion(Vector3(0, 0, 1), "blue", 41)));
    menu.SetVisible(true);
    menu.SetLocked(true);
    menu.OnMouseMove(Column(12), 100);
    menu.OnLeftMouseDown(Column(12), 100);
    events.clear();
    menu.OnMouseMove(Column(40), 100);
    // The old region gets the move that leaves it and then a release. The new one gets a press
    // before its first move. Each region thus sees a complete press, with no down left without its
    // up.
    EXPECT_EQ(events, (std::vector<std::string>{"red move", "red up", "blue down", "blue move"}));
    // Off the map with the button held, the press keeps its region.
    menu.OnMouseMove(Column(60), 100);
    EXPECT_EQ(ActiveName(), "blue");
}

// UpdateTooltip returns true when the visibility changes, not while the tip is showing. The clock
// is read at 1.9, 2.1, 5.9 and 6.1 seconds, just before and after each limit, and the answers are
// false, true, false, true.
TEST_F(TrackMenuFixture, TheTooltipShowsFromTwoToSixSecondsOfHover)
{
    TrackMenu::Region red = MakeRegion(Vector3(1, 0, 0), "red", 40);
    red.tooltipID = static_cast<StringID>(5);
    ASSERT_TRUE(menu.AddRegion(red));
    menu.SetVisible(true);
    menu.OnMouseMove(Column(12), 100);
    DynamicIcon2D* tip = menu.GetActiveRegion()->tooltipTexture;
    ASSERT_NE(tip, nullptr);
    // Hover time counts from this draw, not from the pointer move, so without it the times below
    // would have no starting point.
    menu.Draw(); // starts the hover stopwatch
    clock.Advance(1.9);
    EXPECT_FALSE(menu.UpdateTooltip());
    EXPECT_FALSE(tip->IsVisible());
    clock.Advance(0.2);
    EXPECT_TRUE(menu.UpdateTooltip());
    EXPECT_TRUE(tip->IsVisible());
    clock.Advance(3.8);
    EXPECT_FALSE(menu.UpdateTooltip());
    clock.Advance(0.2);
    EXPECT_TRUE(menu.UpdateTooltip());
    EXPECT_FALSE(tip->IsVisible());
}

TEST_F(TrackMenuFixture, AVisibleMenuFollowsThePointerToItsEdge)
{
    ASSERT_TRUE(menu.AddRegion(MakeRegion(Vector3(1, 0, 0), "red", 40)));
    menu.SetVisible(true);
    menu.OnMouseMove(200, 110);
    PixelIcon2D* map = menu.GetRegionMap();
    Vector3 colour;
    // The pointer sits on the opaque edge, on the line to the map's centre.
    const Vector2 c = map->GetBounds().center;
    Vector2 inward = c - Vector2(200, 110);
    // Scaled to length 1, so the factors below are pixels: half a pixel towards the centre must be
    // opaque and one pixel away from it transparent. The opaque part reaches 24 columns to each
    // side of the centre, not the map's full 32, so the edge meant is that of the paint.
    inward = inward * (1.0 / inward.Length());
    EXPECT_TRUE(map->GetColor(Vector2(200, 110) + inward * 0.5, colour));
    EXPECT_FALSE(map->GetColor(Vector2(200, 110) - inward * 1.0, colour));
    // Over the map the menu stays put.
    const Vector2 before = map->GetBounds().center;
    menu.OnMouseMove(int(before.x), int(before.y));
    EXPECT_EQ(map->GetBounds().center, before);
    EXPECT_EQ(menu.GetActiveRegion()->icon->GetPosition(), before);
}

TEST_F(TrackMenuFixture, AHiddenMenuKeepsItsGrabOffsetAndWrapsAtZero)
{
    ASSERT_TRUE(menu.AddRegion(MakeRegion(Vector3(1, 0, 0), "red", 40)));
    menu.SetVisible(true);
    menu.OnMouseMove(90, 100);
    // The press stores the distance from pointer to centre, (10, 0), and it stays in use after the
    // release and after hiding.
    menu.OnLeftMouseDown(90, 100); // the icon's centre is 10 right of the pointer
    menu.OnLeftMouseUp(90, 100);
    menu.SetVisible(false);
    menu.OnMouseMove(0, 300);
    // The pointer's x of 0 wraps to the viewport width of 800, and the stored 10 is added: 810. In
    // the next move -5 becomes 795 and gives 805, while y 610 passes the height of 600 and becomes
    // 10.
    EXPECT_EQ(menu.GetRegionMap()->GetBounds().center, Vector2(810, 300));
    menu.OnMouseMove(-5, 610);
    EXPECT_EQ(menu.GetRegionMap()->GetBounds().center, Vector2(805, 10));
}

TEST_F(TrackMenuFixture, OpacityCapsOverlaysAndLabels)
{
    TrackMenu::Region red = MakeRegion(Vector3(1, 0, 0), "red", 40);
    red.overlayIcon = new ResourceIcon2D(static_cast<TextureID>(41));
    red.labelID = static_cast<StringID>(60);
    ASSERT_TRUE(menu.AddRegion(red));
    TrackMenu::Region base = MakeRegion(Vector3(0, 0, 0), "base", 42);
    base.overlayIcon = new ResourceIcon2D(static_cast<TextureID>(43));
    ASSERT_TRUE(menu.SetDisabledRegion(base));
    menu.SetActive(true);
    // A value above 1 shows which parts are capped. Icons take the 2.0 as it is, overlays and
    // labels stop at 1, and the disabled region's overlay ends at 0.7. The small tolerance there
    // allows for a float 0.7.
    menu.SetOpacity(2.0f);
    TrackMenu::Region* r = menu.GetRegion(0);
    ASSERT_NE(r->labelTexture, nullptr);
    EXPECT_DOUBLE_EQ(r->icon->GetOpacity(), 2.0);
    EXPECT_DOUBLE_EQ(r->overlayIcon->GetOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(r->labelTexture->GetOpacity(), 1.0);
    const TrackMenu::Region& d = menu.GetDisabledRegion();
    EXPECT_DOUBLE_EQ(d.icon->GetOpacity(), 2.0);
    EXPECT_NEAR(d.overlayIcon->GetOpacity(), 0.7, 1e-7);
}

TEST_F(TrackMenuFixture, ActivationCountsTexturesAndStrings)
{
    TrackMenu::Region red = MakeRegion(Vector3(1, 0, 0), "red", 40);
    red.tooltipID = static_cast<StringID>(5);
    ASSERT_TRUE(menu.AddRegion(red));
    menu.SetVisible(true);
    // Loads and unloads are counted after this call, which applies the texture use the menu has
    // asked for so far.
    renderer.ApplyTextureUsage();
    EXPECT_EQ(renderer.CountOf("load 40"), 1);
    EXPECT_NE(menu.GetRegion(0)->tooltipTexture, nullptr);
    // Hiding keeps the menu active; deactivating gives everything back.
    menu.SetVisible(false);
    EXPECT_TRUE(menu.GetActive());
    menu.SetActive(false);
    renderer.ApplyTextureUsage();
    EXPECT_EQ(renderer.CountOf("unload 40"), 1);
    // Deactivating clears the textures but keeps the region, so GetRegion(0) can still be followed
    // here.
    EXPECT_EQ(menu.GetRegion(0)->tooltipTexture, nullptr);
    EXPECT_EQ(menu.GetActiveRegion()->icon, nullptr);
}

TEST_F(TrackMenuFixture, AFailedRegionMapLeavesNoMapBehind)
{
    ASSERT_NE(menu.GetRegionMap(), nullptr);
    // No pixels are registered under 99. The failure also drops the working map from the fixture
    // instead of keeping it as a fallback.
    EXPECT_FALSE(menu.SetRegionMap(static_cast<TextureID>(99)));
    EXPECT_EQ(menu.GetRegionMap(), nullptr);
    // Placement and hit tests do nothing without a map.
    menu.OnMouseMove(100, 100);
    TrackMenu::Region red = MakeRegion(Vector3(1, 0, 0), "red", 40);
    EXPECT_FALSE(menu.AddRegion(red));
    red.Release(); // refused regions stay the caller's
}

TEST_F(TrackMenuFixture, ADestroyedMenuNamesNoListener)
{
    ASSERT_TRUE(menu.AddRegion(MakeRegion(Vector3(1, 0, 0), "red", 40)));
    menu.SetVisible(true);
    menu.OnMouseMove(Column(12), 100);
    ASSERT_EQ(ActiveName(), "red");
    EXPECT_TRUE(menu.Destroy());
    // The active region can still be reached after Destroy, but its listener is cleared. That null
    // is what lets the late press and release below pass without effect.
    EXPECT_EQ(menu.GetActiveRegion()->listener, nullptr);
    EXPECT_EQ(menu.GetRegionCount(), 0u);
    // A late event reaches no freed listener.
    menu.OnLeftMouseDown(Column(12), 100);
    menu.OnLeftMouseUp(Column(12), 100);
}

TEST_F(TrackMenuFixture, TheMenuRegionOpensTheContextMenuOnRelease)
{
    TrackMenu::Region r;
    r.color = Vector3(1, 0, 0);
    r.listener = new MenuRegionListener(&menu, nullptr);
    r.icon = new ResourceIcon2D(static_cast<TextureID>(40));
    ASSERT_TRUE(menu.AddRegion(r));
    ASSERT_TRUE(menu.SetMenu(MenuFullNavigationWheel));
    menu.SetVisible(true);
    menu.OnMouseMove(Column(12), 100);
    menu.OnLeftMouseDown(Column(12), 100);
    // From press to release the menu ignores pointer moves, so the pointer can't slide to another
    // region before the context menu opens. The release lifts this again.
    EXPECT_TRUE(menu.GetIgnoreMouseMovement());
    menu.OnLeftMouseUp(Column(12), 100);
    EXPECT_FALSE(menu.GetIgnoreMouseMovement());
    EXPECT_EQ(renderer.CountOf("menu 2"), 1);
}
