// The wheel layouts: which wedge sits behind each key colour of each wheel
// type, the modifier alternatives and the tooltips chosen at creation.
#include "NavTestSupport.h"

#include "ViewNavigation/Helmdial.h"
#include "ViewNavigation/RecordingRenderer.h"
#include "ViewNavigation/Wedges.h"

#include <type_traits>
#include <vector>

using namespace Orbwell;

namespace {

struct LayoutStripe {
    unsigned char r, g, b;
};

// A map of 8-pixel columns, one per key colour, 16 rows high.
NavHost::RecordingRenderer::PaintedMap LayoutStripes(const std::vector<LayoutStripe>& stripes)
{
    NavHost::RecordingRenderer::PaintedMap map;
    map.width = int(stripes.size()) * 8;
    map.height = 16;
    map.rgba.resize(size_t(map.width) * map.height * 4);
    for (int row = 0; row < map.height; ++row)
        for (int col = 0; col < map.width; ++col) {
            unsigned char* p = &map.rgba[(size_t(row) * map.width + col) * 4];
            const LayoutStripe& s = stripes[col / 8];
            p[0] = s.r;
            p[1] = s.g;
            p[2] = s.b;
            p[3] = 255;
        }
    return map;
}

const int kLayoutMaps[7] = {17, 26, 35, 70, 47, 53, 59};

// Every distinct key colour of the seven layouts, 0, 0.5 and 1 painted as
// 0, 128 and 255.
const std::vector<LayoutStripe> kLayoutColours = {
    {0, 255, 255}, {0, 128, 0},   {255, 255, 0}, {0, 0, 255},   {255, 0, 0},     {0, 255, 0},     {128, 0, 128},
    {0, 0, 128},   {128, 0, 0},   {128, 128, 128}, {255, 0, 255}, {128, 128, 0}, {0, 0, 0},
};

struct LayoutFixture : NavTest::HostFixture {
    ManualTimerService timers;
    NavHost::RecordingRenderer renderer;
    Helmdial wheel;
    LayoutFixture()
    {
        SetTimerService(&timers);
        for (int map : kLayoutMaps)
            renderer.pixelMaps[map] = LayoutStripes(kLayoutColours);
        Settings().viewportWidth = 800;
        Settings().viewportHeight = 600;
        wheel.SetOrbwell(&host);
        wheel.SetRenderer(&renderer);
        wheel.SetViewportSize(800, 600);
        wheel.GetParameters().disableWelcome = true;
    }
    ~LayoutFixture() override
    {
        wheel.Destroy();
        SetTimerService(nullptr);
    }
    // Opens the wheel and puts the pointer on the stripe of a key colour.
    const TrackMenu::Region* PointAt(int type, LayoutStripe colour)
    {
        if (wheel.GetActiveWheel() != type)
            wheel.SetActiveWheel(type);
        TrackMenu* menu = wheel.GetActiveTrackMenu();
        size_t index = 0;
        while (index < kLayoutColours.size() &&
               (kLayoutColours[index].r != colour.r || kLayoutColours[index].g != colour.g ||
                kLayoutColours[index].b != colour.b))
            ++index;
        // The map is drawn at the menu's size: scale the stripe's middle.
        const PixelIcon2D* map = menu->GetRegionMap();
        const Box2& bounds = map->GetBounds();
        const double x =
            bounds.center.x - bounds.halfSize.x + (8.0 * index + 4.0) / map->GetImageWidth() * 2.0 * bounds.halfSize.x;
        wheel.OnMouseMove(int(x), int(bounds.center.y));
        return menu->GetActiveRegion();
    }
};

int Picture(const TrackMenu::Region* r)
{
    return r->icon ? int(r->icon->GetTextureResourceID()) : -1;
}

} // namespace

static_assert(!std::is_copy_constructible_v<OrbitRegionListener> && !std::is_copy_assignable_v<ZoomRegionListener> &&
                  !std::is_copy_constructible_v<PanRegionListener> &&
                  !std::is_copy_constructible_v<WalkRegionListener> &&
                  !std::is_copy_constructible_v<RewindRegionListener> &&
                  !std::is_copy_constructible_v<ForwardRegionListener> &&
                  !std::is_copy_constructible_v<Helmdial> && !std::is_copy_constructible_v<TrackMenu>,
              "wedges that own tools or timers, the wheel and its menus are not copied");

TEST_F(LayoutFixture, TheFullWheelsBlueWedgeIsOrbitPivotPickOrRoll)
{
    wheel.GetParameters().preserveSceneUp = false;
    ASSERT_TRUE(wheel.Create());
    const LayoutStripe blue{0, 0, 255};
    const TrackMenu::Region* r = PointAt(Helmdial::FullNavigationWheel, blue);
    EXPECT_EQ(r->id, 5);
    EXPECT_EQ(Picture(r), 40);
    EXPECT_NE(dynamic_cast<OrbitRegionListener*>(r->listener), nullptr);

    wheel.OnKeyDown(KeyCtrl);
    r = PointAt(Helmdial::FullNavigationWheel, blue);
    EXPECT_NE(dynamic_cast<PivotPickRegionListener*>(r->listener), nullptr);
    EXPECT_EQ(r->id, 5);
    EXPECT_EQ(Picture(r), 40);
    EXPECT_FALSE(r->wrapCursor);
    wheel.OnKeyUp(KeyCtrl);

    wheel.OnKeyDown(KeyShift);
    r = PointAt(Helmdial::FullNavigationWheel, blue);
    EXPECT_NE(dynamic_cast<RollRegionListener*>(r->listener), nullptr);
    EXPECT_EQ(Picture(r), 40);
    // Walk turned into Up/Down meanwhile.
    r = PointAt(Helmdial::FullNavigationWheel, {128, 0, 0});
    EXPECT_NE(dynamic_cast<HeightRegionListener*>(r->listener), nullptr);
    EXPECT_EQ(r->id, 8);
    wheel.OnKeyUp(KeyShift);
    r = PointAt(Helmdial::FullNavigationWheel, blue);
    EXPECT_NE(dynamic_cast<OrbitRegionListener*>(r->listener), nullptr);
    r = PointAt(Helmdial::FullNavigationWheel, {128, 0, 0});
    EXPECT_NE(dynamic_cast<WalkRegionListener*>(r->listener), nullptr);
}

TEST_F(LayoutFixture, EachKeyColourNamesItsWedge)
{
    // Wide stripes, so the mini wheels' 3-pixel neighbour probe stays on one.
    wheel.GetParameters().miniWheelSize = HelmdialParameters::SIZE_MINI_EXTRA;
    ASSERT_TRUE(wheel.Create());
    struct Case {
        int type;
        LayoutStripe colour;
        int id, picture, cursor;
    };
    const Case cases[] = {
        {0, {0, 255, 255}, 1, 19, 26}, {0, {0, 128, 0}, 4, 20, 26},   {0, {255, 255, 0}, 7, 21, 0},
        {0, {0, 0, 255}, 0, 22, 26},   {0, {255, 0, 0}, 5, 23, 1},    {0, {0, 255, 0}, 10, 24, 2},
        {1, {0, 0, 255}, 7, 30, 0},    {1, {0, 255, 0}, 2, 31, 0},    {1, {255, 0, 0}, 3, 32, 4},
        {1, {255, 255, 0}, 9, 33, 0},  {2, {128, 0, 128}, 4, 38, 26}, {2, {255, 0, 0}, 7, 39, 0},
        {2, {255, 255, 0}, 10, 41, 2}, {2, {0, 255, 0}, 6, 42, 3},    {2, {0, 0, 128}, 3, 43, 4},
        {2, {128, 0, 0}, 8, 44, 6},    {2, {0, 128, 0}, 9, 45, 0},    {2, {128, 128, 128}, 0, 46, 26},
        {3, {255, 0, 0}, 10, 74, 2},   {3, {0, 255, 0}, 6, 72, 3},    {4, {0, 0, 255}, 5, 50, 1},
        {4, {255, 255, 0}, 10, 51, 2}, {5, {128, 0, 0}, 8, 55, 6},    {5, {0, 0, 128}, 3, 57, 4},
        {6, {128, 128, 0}, 0, 65, 26}, {6, {0, 128, 0}, 9, 68, 0},    {6, {255, 0, 0}, 7, 61, 0},
    };
    for (const Case& c : cases) {
        const TrackMenu::Region* r = PointAt(c.type, c.colour);
        SCOPED_TRACE(testing::Message() << "type " << c.type << " picture " << c.picture);
        EXPECT_EQ(r->id, c.id);
        EXPECT_EQ(Picture(r), c.picture);
        EXPECT_EQ(int(r->cursor), c.cursor);
        EXPECT_NE(r->listener, nullptr);
    }
    // The mini wheels' first colour matches no region: the active one stays.
    const TrackMenu::Region* before = PointAt(4, {0, 0, 255});
    const int id = before->id;
    EXPECT_EQ(PointAt(4, {255, 0, 255})->id, id);
    EXPECT_EQ(PointAt(6, {255, 0, 0})->id, 7);
    EXPECT_EQ(PointAt(6, {128, 0, 128})->id, 7);
}

TEST_F(LayoutFixture, LayoutsFixTheirMapsMenusCursorsAndShowFlags)
{
    wheel.GetParameters().rectZoomOnModifierA = false;
    wheel.GetParameters().lookAtOnModifierA = false;
    ASSERT_TRUE(wheel.Create());
    struct Count {
        int type;
        unsigned regions;
        int disabledPicture;
    };
    for (const Count& c : {Count{0, 6, 18}, Count{1, 6, 27}, Count{2, 14, 36}, Count{3, 5, 71}, Count{4, 8, 48},
                           Count{5, 6, 54}, Count{6, 13, 60}}) {
        TrackMenu* menu = wheel.GetTrackMenu(c.type);
        EXPECT_EQ(menu->GetRegionCount(), c.regions);
        EXPECT_EQ(int(menu->GetDisabledRegion().icon->GetTextureResourceID()), c.disabledPicture);
        EXPECT_EQ(menu->GetDisabledRegion().overlayIcon != nullptr, Helmdial::IsLargeWheel(c.type));
        EXPECT_EQ(menu->GetRegion(c.regions), nullptr);
    }
    // Tooltips fixed by the modifier-A choices when the layout was built.
    EXPECT_EQ(int(wheel.GetTrackMenu(2)->GetRegion(7)->tooltipID), 10);
    EXPECT_EQ(int(wheel.GetTrackMenu(2)->GetRegion(9)->tooltipID), 3);
    EXPECT_EQ(int(wheel.GetTrackMenu(4)->GetRegion(6)->tooltipID), 26);
    EXPECT_EQ(int(wheel.GetTrackMenu(5)->GetRegion(3)->tooltipID), 15);
    EXPECT_EQ(int(wheel.GetTrackMenu(6)->GetRegion(12)->labelID), 58);
    // The first zoom of the wheels with two stays off; the mini wheels'
    // first region only turns on the neighbour probe.
    EXPECT_FALSE(wheel.GetTrackMenu(2)->GetRegion(6)->enabled);
    EXPECT_TRUE(wheel.GetTrackMenu(6)->GetRegion(0)->probeNeighbours);
    EXPECT_FALSE(wheel.GetTrackMenu(6)->GetRegion(0)->enabled);

    // The basic wheels show tooltips whatever the settings say.
    wheel.GetParameters().showTooltips = false;
    auto tooltipDrawn = [&](int type, LayoutStripe colour) {
        PointAt(type, colour);
        clock.Advance(2.5);
        TrackMenu* menu = wheel.GetActiveTrackMenu();
        menu->UpdateTooltip();
        renderer.log.clear();
        wheel.Draw();
        const DynamicIcon2D* tip = menu->GetActiveRegion()->tooltipTexture;
        return tip && renderer.CountOf("picture " + std::to_string(tip->GetID())) == 1;
    };
    EXPECT_TRUE(tooltipDrawn(Helmdial::ViewObjectWheel, {255, 0, 0}));
    EXPECT_FALSE(tooltipDrawn(Helmdial::FullNavigationWheel, {0, 255, 0}));
    wheel.GetParameters().showTooltips = true;
    EXPECT_TRUE(tooltipDrawn(Helmdial::FullNavigationWheel, {255, 0, 0}));
}

TEST_F(LayoutFixture, TheCloseWedgeClosesTheWheel)
{
    ASSERT_TRUE(wheel.Create());
    PointAt(Helmdial::FullNavigationWheel, {0, 255, 255});
    TrackMenu* menu = wheel.GetActiveTrackMenu();
    wheel.OnLeftMouseDown(400, 300);
    EXPECT_TRUE(menu->GetIgnoreMouseMovement());
    wheel.OnLeftMouseUp(400, 300);
    EXPECT_FALSE(menu->GetIgnoreMouseMovement());
    EXPECT_EQ(wheel.GetActiveWheel(), Helmdial::NoWheel);
}
