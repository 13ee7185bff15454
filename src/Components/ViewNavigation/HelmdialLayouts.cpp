// The layouts of the wheel types: the picture set, the key colours of the
// region map and the wedge behind each colour.
#include "ViewNavigation/Helmdial.h"

#include "ViewNavigation/Wedges.h"

#include <algorithm>
#include <iterator>

namespace Orbwell {

// Names the listener class that BuildLayout creates for a row, so the tables themselves allocate
// nothing. A new value needs its own case in that switch.
enum class LayoutWedge {
    Null,
    Close,
    Menu,
    Rewind,
    Center,
    Orbit,
    PivotPick,
    Roll,
    Zoom,
    Pan,
    Look,
    LookMove,
    Walk,
    Height,
    Forward,
};

// A tooltip that depends on the modifier-A choice of rectangle zoom or
// look-at: the row's tooltip when the choice is on, `alternative` when off.
enum LayoutChoice { LayoutFixed, LayoutRectZoomChoice, LayoutLookAtChoice };

constexpr int kLayoutNone = StringNone;

// One wedge, or one of several alternatives for it. It stands outside the unnamed namespace
// because Helmdial.h declares it for BuildLayout. The wedge decides which arguments count: Center
// reads text1, Orbit reads text1, text2 and flag1, Zoom reads all five, LookMove reads flag1, and
// the others ignore them.
struct HelmdialLayoutRow {
    double r, g, b;
    LayoutWedge wedge;
    int icon, label, tooltip, hud, cursor, id;
    bool enabled = true, wrapCursor = true, probeNeighbours = false;
    // Listener arguments: a pivot label and two texts, two flags.
    int text1 = kLayoutNone, text2 = kLayoutNone, text3 = kLayoutNone;
    bool flag1 = false, flag2 = false;
    LayoutChoice choice = LayoutFixed;
    int alternative = kLayoutNone;
};

namespace {

using Row = HelmdialLayoutRow;

Row LayoutMake(double r, double g, double b, LayoutWedge wedge, int icon, int label, int tooltip, int hud, int cursor,
               int id)
{
    // The braces fill the first ten members by position and the rest keep their defaults. Six of
    // the ten are ints, so swapping two of those in the struct would still compile but change the
    // meaning of every table.
    Row row{r, g, b, wedge, icon, label, tooltip, hud, cursor, id};
    return row;
}

// Like the helpers below, this takes the row by value and returns the changed copy, so calls can
// nest inside a table. It writes all five arguments, including those left out, so a LayoutFlag
// nested inside it would be reset to false.
Row LayoutArgs(Row row, int t1, int t2 = kLayoutNone, int t3 = kLayoutNone, bool f1 = false, bool f2 = false)
{
    row.text1 = t1;
    row.text2 = t2;
    row.text3 = t3;
    row.flag1 = f1;
    row.flag2 = f2;
    return row;
}

// For a row that starts disabled, such as a second tool behind the colour of an enabled one. It
// overwrites wrapCursor too: a LayoutNoWrap nested inside it is lost unless wrap is passed as
// false.
Row LayoutOff(Row row, bool wrap = true)
{
    row.enabled = false;
    row.wrapCursor = wrap;
    return row;
}

Row LayoutNoWrap(Row row)
{
    row.wrapCursor = false;
    return row;
}

Row LayoutChoose(Row row, LayoutChoice choice, int alternative)
{
    row.choice = choice;
    row.alternative = alternative;
    return row;
}

Row LayoutFlag(Row row, bool flag)
{
    row.flag1 = flag;
    return row;
}

// The first region of a mini wheel: never active, it only turns on the
// neighbour probe of the hit test for the small maps.
Row LayoutProbe(double r, double g, double b)
{
    Row row = LayoutMake(r, g, b, LayoutWedge::Null, 48, kLayoutNone, kLayoutNone, kLayoutNone, 26, -1);
    row.enabled = false;
    row.probeNeighbours = true;
    return row;
}

constexpr int N = kLayoutNone;
using W = LayoutWedge;

} // namespace

// Fills one menu from a table: first the settings of the whole wheel, then the disabled region,
// then the rows in table order. Each region gets newly allocated icons and its own listener, which
// belong to the menu once it has accepted the region.
void Helmdial::BuildLayout(TrackMenu* menu, int regionMap, MenuID menuID, int basePicture, int overlayPicture,
                           double overlayOpacity, const HelmdialLayoutRow* rows, size_t count)
{
    // A menu that is not in the array yields 7, which is neither large nor basic, and would be
    // laid out like a mini wheel.
    const int type = int(std::find(std::begin(trackMenus), std::end(trackMenus), menu) - std::begin(trackMenus));
    const bool large = IsLargeWheel(type);
    // The basic wheels always show tooltips and tool labels.
    if (!IsBasicWheel(type))
        menu->SetShowParams(&parameters.showTooltips, &parameters.showMessages, &parameters.showToolHUDs);
    // Has to come before the regions, because the menu turns them down while it has no region map.
    menu->SetRegionMap(TextureID(regionMap));
    menu->SetMenu(menuID);
    menu->SetVisibleCursor(large ? CursorWidgetDefault : CursorArrow);

    TrackMenu::Region disabled;
    disabled.color = Vector3(0, 0, 0);
    disabled.listener = new NullRegionListener(menu);
    disabled.icon = new ResourceIcon2D(TextureID(basePicture));
    // Only large wheels have an overlay; the 0 and 0.0 that the mini layouts pass for its picture
    // and opacity stay unused.
    if (large) {
        disabled.overlayIcon = new ResourceIcon2D(TextureID(overlayPicture));
        disabled.overlayIcon->SetOpacity(overlayOpacity);
    }
    disabled.cursor = CursorWidgetDefault;
    if (!menu->SetDisabledRegion(disabled))
        disabled.Release();

    for (size_t i = 0; i < count; ++i) {
        const HelmdialLayoutRow& row = rows[i];
        TrackMenu::Region region;
        region.color = Vector3(row.r, row.g, row.b);
        region.icon = new ResourceIcon2D(TextureID(row.icon));
        // Each region has an overlay object of its own. It keeps the opacity 1.0 from the Icon2D
        // constructor, while the overlay of the disabled region was set to overlayOpacity, which
        // is 0.5.
        if (large)
            region.overlayIcon = new ResourceIcon2D(TextureID(overlayPicture));
        region.labelID = StringID(row.label);
        // Example: the enabled Zoom row of the full wheel has tooltip 11 and alternative 10. With
        // rectZoomOnModifierA on, neither test holds and 11 stays; with it off, 10 is used. A
        // LayoutFixed row keeps its tooltip either way.
        int tooltip = row.tooltip;
        if ((row.choice == LayoutRectZoomChoice && !parameters.rectZoomOnModifierA) ||
            (row.choice == LayoutLookAtChoice && !parameters.lookAtOnModifierA))
            tooltip = row.alternative;
        region.tooltipID = StringID(tooltip);
        region.hudID = StringID(row.hud);
        region.cursor = CursorID(row.cursor);
        region.enabled = row.enabled;
        region.wrapCursor = row.wrapCursor;
        region.probeNeighbours = row.probeNeighbours;
        region.id = row.id;
        switch (row.wedge) {
        case W::Null: region.listener = new NullRegionListener(menu); break;
        case W::Close: region.listener = new CloseRegionListener(menu, this); break;
        case W::Menu: region.listener = new MenuRegionListener(menu, this); break;
        case W::Rewind: region.listener = new RewindRegionListener(menu, this); break;
        case W::Center: region.listener = new CenterRegionListener(menu, this, StringID(row.text1)); break;
        case W::Orbit:
            region.listener =
                new OrbitRegionListener(menu, this, StringID(row.text1), StringID(row.text2), row.flag1);
            break;
        case W::PivotPick: region.listener = new PivotPickRegionListener(menu, this); break;
        case W::Roll: region.listener = new RollRegionListener(menu, this); break;
        case W::Zoom:
            region.listener = new ZoomRegionListener(menu, this, StringID(row.text1), StringID(row.text2),
                                                     StringID(row.text3), row.flag1, row.flag2);
            break;
        case W::Pan: region.listener = new PanRegionListener(menu, this); break;
        case W::Look: region.listener = new LookRegionListener(menu, this); break;
        case W::LookMove: region.listener = new LookMoveRegionListener(menu, this, row.flag1); break;
        case W::Walk: region.listener = new WalkRegionListener(menu, this); break;
        case W::Height: region.listener = new HeightRegionListener(menu, this); break;
        case W::Forward: region.listener = new ForwardRegionListener(menu, this); break;
        }
        // A menu without a region map refuses the region: what it would
        // have owned goes now.
        if (!menu->AddRegion(region))
            region.Release();
    }
}

// Returns true in every case, even when the type has no menu or a region was refused, so the
// result does not tell whether a layout was built. NoWheel and other values outside 0 to 6 end at
// the null test.
bool Helmdial::InitRegions(int type)
{
    TrackMenu* menu = GetTrackMenu(type);
    if (!menu)
        return true;
    const double overlayOpacity = 0.5;
    switch (type) {
    case ViewObjectWheel: InitViewObjectWheel(menu, overlayOpacity); break;
    case TourBuildingWheel: InitTourBuildingWheel(menu, overlayOpacity); break;
    case FullNavigationWheel: InitFullNavigationWheel(menu, overlayOpacity); break;
    case TwoDWheel: Init2DHelmdial(menu, overlayOpacity); break;
    case MiniViewObjectWheel: InitMiniViewObjectWheel(menu); break;
    case MiniTourBuildingWheel: InitMiniTourBuildingWheel(menu); break;
    case MiniFullNavigationWheel: InitMiniFullNavigationWheel(menu); break;
    default: break;
    }
    return true;
}

// Key colours have a meaning only with the region map of the same wheel, here 17. Yellow (1, 1, 0)
// is Rewind in this table, Height in the tour building wheel and Zoom in the full wheel, so a row
// moved between wheels needs its colour checked against the map.
void Helmdial::InitViewObjectWheel(TrackMenu* menu, double overlayOpacity)
{
    const HelmdialLayoutRow rows[] = {
        LayoutMake(0, 1, 1, W::Close, 19, N, 21, N, 26, 1),
        LayoutMake(0, 0.5, 0, W::Menu, 20, N, 22, N, 26, 4),
        LayoutMake(1, 1, 0, W::Rewind, 21, N, 25, N, 0, 7),
        LayoutNoWrap(LayoutArgs(LayoutMake(0, 0, 1, W::Center, 22, N, 20, 47, 26, 0), 39)),
        LayoutArgs(LayoutMake(1, 0, 0, W::Orbit, 23, N, 23, 50, 1, 5), 41, N, N, true),
        LayoutArgs(LayoutMake(0, 1, 0, W::Zoom, 24, N, 26, 55, 2, 10), 39, 29, 30, true, false),
    };
    BuildLayout(menu, 17, MenuViewObjectWheel, 18, 16, overlayOpacity, rows, std::size(rows));
}

// The one layout with the Forward and plain Look tools. Its rows take no listener arguments, and
// its tooltips do not depend on a setting.
void Helmdial::InitTourBuildingWheel(TrackMenu* menu, double overlayOpacity)
{
    const HelmdialLayoutRow rows[] = {
        LayoutMake(0, 1, 1, W::Close, 28, N, 13, N, 26, 1),
        LayoutMake(0, 0.5, 0, W::Menu, 29, N, 16, N, 26, 4),
        LayoutMake(0, 0, 1, W::Rewind, 30, N, 17, N, 0, 7),
        LayoutMake(0, 1, 0, W::Forward, 31, N, 14, N, 0, 2),
        LayoutMake(1, 0, 0, W::Look, 32, N, 15, 49, 4, 3),
        LayoutMake(1, 1, 0, W::Height, 33, N, 18, N, 0, 9),
    };
    BuildLayout(menu, 26, MenuTourBuildingWheel, 27, 25, overlayOpacity, rows, std::size(rows));
}

// Rows that share a colour are alternative tools for one wedge, and one of them starts enabled.
// Blue (0, 0, 1) has Orbit enabled with PivotPick and Roll disabled, yellow has two Zooms, and
// (0.5, 0, 0) has Walk enabled with Height disabled. Such rows also share their ID, here 5, 10 and
// 8. Keep a single enabled row per colour when editing.
void Helmdial::InitFullNavigationWheel(TrackMenu* menu, double overlayOpacity)
{
    const HelmdialLayoutRow rows[] = {
        LayoutMake(0, 1, 1, W::Close, 37, N, 1, N, 26, 1),
        LayoutMake(0.5, 0, 0.5, W::Menu, 38, N, 4, N, 26, 4),
        LayoutMake(1, 0, 0, W::Rewind, 39, N, 7, N, 0, 7),
        LayoutArgs(LayoutMake(0, 0, 1, W::Orbit, 40, N, 5, 50, 1, 5), 41, 35, N, false),
        LayoutOff(LayoutMake(0, 0, 1, W::PivotPick, 40, N, 5, 50, 26, 5), false),
        LayoutOff(LayoutMake(0, 0, 1, W::Roll, 40, N, 5, N, 0, 5)),
        LayoutOff(LayoutArgs(LayoutMake(1, 1, 0, W::Zoom, 41, N, 10, 55, 2, 10), 41, N, N, false, true)),
        LayoutChoose(LayoutArgs(LayoutMake(1, 1, 0, W::Zoom, 41, N, 11, 55, 2, 10), 41, N, N, false, true),
                     LayoutRectZoomChoice, 10),
        LayoutMake(0, 1, 0, W::Pan, 42, N, 6, 51, 3, 6),
        LayoutChoose(LayoutFlag(LayoutMake(0, 0, 0.5, W::LookMove, 43, N, 12, 49, 4, 3), true), LayoutLookAtChoice,
                     3),
        LayoutMake(0.5, 0, 0, W::Walk, 44, N, 9, N, 6, 8),
        LayoutOff(LayoutMake(0.5, 0, 0, W::Height, 44, N, 9, N, 0, 8)),
        LayoutMake(0, 0.5, 0, W::Height, 45, N, 8, N, 0, 9),
        LayoutNoWrap(LayoutArgs(LayoutMake(0.5, 0.5, 0.5, W::Center, 46, N, 0, 47, 26, 0), 41)),
    };
    BuildLayout(menu, 35, MenuFullNavigationWheel, 36, 34, overlayOpacity, rows, std::size(rows));
}

// Zoom and Pan have no tooltip here but do have the HUD texts 55 and 51. The wheel is large but
// not basic, so it has overlays and also gets the show flags.
void Helmdial::Init2DHelmdial(TrackMenu* menu, double overlayOpacity)
{
    const HelmdialLayoutRow rows[] = {
        LayoutMake(0, 1, 1, W::Close, 75, N, 1, N, 26, 1),
        LayoutMake(0, 0.5, 0, W::Menu, 76, N, 4, N, 26, 4),
        LayoutMake(0, 0, 1, W::Rewind, 73, N, 7, N, 0, 7),
        LayoutArgs(LayoutMake(1, 0, 0, W::Zoom, 74, N, N, 55, 2, 10), 39, N, N, false, true),
        LayoutMake(0, 1, 0, W::Pan, 72, N, N, 51, 3, 6),
    };
    BuildLayout(menu, 70, Menu2DWheel, 71, 69, overlayOpacity, rows, std::size(rows));
}

// The mini layouts carry label IDs, which the large ones leave empty, and have neither a Close nor
// a Menu wedge. With rectZoomOnModifierA off, the enabled Zoom row falls back to tooltip 26, the
// same as its disabled partner.
void Helmdial::InitMiniViewObjectWheel(TrackMenu* menu)
{
    const HelmdialLayoutRow rows[] = {
        LayoutProbe(1, 0, 1),
        LayoutMake(1, 0, 0, W::Rewind, 49, 64, 25, N, 0, 7),
        LayoutArgs(LayoutMake(0, 0, 1, W::Orbit, 50, 62, 23, 50, 1, 5), 41, 35, N, false),
        LayoutOff(LayoutMake(0, 0, 1, W::PivotPick, 50, 62, 23, 50, 26, 5)),
        LayoutOff(LayoutMake(0, 0, 1, W::Roll, 50, 62, 23, N, 0, 5)),
        LayoutOff(LayoutArgs(LayoutMake(1, 1, 0, W::Zoom, 51, 66, 26, 55, 2, 10), 41, 29, 30, true, true)),
        LayoutChoose(LayoutArgs(LayoutMake(1, 1, 0, W::Zoom, 51, 66, 11, 55, 2, 10), 41, N, N, false, true),
                     LayoutRectZoomChoice, 26),
        LayoutMake(0, 1, 0, W::Pan, 52, 63, 24, 51, 3, 6),
    };
    BuildLayout(menu, 47, MenuFullNavigationWheel, 48, 0, 0.0, rows, std::size(rows));
}

// The alternative look tooltip is 15, which the large tour building wheel uses for its Look wedge;
// both full wheels fall back to 3 instead.
void Helmdial::InitMiniTourBuildingWheel(TrackMenu* menu)
{
    const HelmdialLayoutRow rows[] = {
        LayoutProbe(0.5, 0, 0.5),
        LayoutMake(0.5, 0, 0, W::Walk, 55, 65, 19, N, 6, 8),
        LayoutOff(LayoutMake(0.5, 0, 0, W::Height, 55, 65, 19, N, 0, 8)),
        LayoutChoose(LayoutFlag(LayoutMake(0, 0, 0.5, W::LookMove, 57, 61, 12, 49, 4, 3), true), LayoutLookAtChoice,
                     15),
        LayoutMake(0, 0.5, 0, W::Height, 56, 60, 18, N, 0, 9),
        LayoutMake(1, 0, 0, W::Rewind, 58, 64, 17, N, 0, 7),
    };
    BuildLayout(menu, 53, MenuFullNavigationWheel, 54, 0, 0.0, rows, std::size(rows));
}

// Uses the colours of the large full wheel for the same tools, except for Center: (0.5, 0.5, 0)
// here against (0.5, 0.5, 0.5) there.
void Helmdial::InitMiniFullNavigationWheel(TrackMenu* menu)
{
    const HelmdialLayoutRow rows[] = {
        LayoutProbe(0.5, 0, 0.5),
        LayoutMake(1, 0, 0, W::Rewind, 61, 64, 7, N, 0, 7),
        LayoutArgs(LayoutMake(0, 0, 1, W::Orbit, 62, 62, 5, 50, 1, 5), 41, 35, N, false),
        LayoutOff(LayoutMake(0, 0, 1, W::PivotPick, 62, 62, 5, 50, 26, 5), false),
        LayoutOff(LayoutMake(0, 0, 1, W::Roll, 62, 62, 23, N, 0, 5)),
        LayoutOff(LayoutArgs(LayoutMake(1, 1, 0, W::Zoom, 63, 66, 10, 55, 2, 10), 41, N, N, false, true)),
        LayoutChoose(LayoutArgs(LayoutMake(1, 1, 0, W::Zoom, 63, 66, 11, 55, 2, 10), 41, N, N, false, true),
                     LayoutRectZoomChoice, 10),
        LayoutMake(0, 1, 0, W::Pan, 64, 63, 6, 51, 3, 6),
        LayoutMake(0.5, 0, 0, W::Walk, 66, 65, 9, N, 6, 8),
        LayoutOff(LayoutMake(0.5, 0, 0, W::Height, 66, 65, 9, N, 0, 8)),
        LayoutChoose(LayoutFlag(LayoutMake(0, 0, 0.5, W::LookMove, 67, 61, 12, 49, 4, 3), true), LayoutLookAtChoice,
                     3),
        LayoutMake(0, 0.5, 0, W::Height, 68, 60, 8, N, 0, 9),
        LayoutNoWrap(LayoutArgs(LayoutMake(0.5, 0.5, 0, W::Center, 65, 58, 0, 47, 26, 0), 41)),
    };
    BuildLayout(menu, 59, MenuFullNavigationWheel, 60, 0, 0.0, rows, std::size(rows));
}

} // namespace Orbwell
