// The navigation bar: its items, its location and linking to the cube, the
// exclusion rules of the cube button and the section separators, and the
// translation of toolbar events into tags for its observers.
#include "ViewNavigation/NavigationBar.h"

#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/ObserverSets.h"
#include "ViewNavigation/Renderer.h"

#include <vector>

namespace Orbwell {

NavigationBarObserver::~NavigationBarObserver() = default;

NavigationBar::NavigationBar() = default;

// Inside a destructor the virtual call resolves to this class's Destroy, so an override in a
// derived class is not reached from here.
NavigationBar::~NavigationBar()
{
    Destroy();
}

namespace {

// Locations 1..4 are the toolbar's edge positions 0..3; 0 has none.
bool NavBarPositionOf(NavigationBar::Location l, Toolbar::Position& p)
{
    // A linked bar leaves p untouched, so callers must test the result. RightEdge, 3, becomes
    // toolbar position 2.
    if (l < NavigationBar::LeftEdge || l > NavigationBar::BottomEdge)
        return false;
    p = Toolbar::Position(int(l) - 1);
    return true;
}

// (right edge, bottom edge) of a box, cut towards zero.
void NavBarAnchor(const Box2& box, int& x, int& y)
{
    x = int(box.Max().x);
    y = int(box.Min().y);
}

} // namespace

// ---------------------------------------------------------------------------
// Life cycle

Toolbar* NavigationBar::InstantiateToolbar()
{
    return new Toolbar();
}

// Refused while a toolbar exists, or before the operations and the renderer are set. The toolbar
// gets its icons, location, visibility and items before its own Create runs. The observer is
// attached after that, so nothing the set-up does reaches the bar's event handlers through it.
bool NavigationBar::Create()
{
    if (toolbar || !orbwell || !renderer)
        return false;
    toolbar = InstantiateToolbar();
    if (!toolbar)
        return false;
    toolbar->SetOrbwell(orbwell);
    toolbar->SetRenderer(renderer);
    toolbar->SetFlyoutIcon(TextureID(149), 8, 8);
    toolbar->SetGripHandleIcon(Toolbar::Vertical, TextureNone, 32, 4);
    toolbar->SetGripHandleIcon(Toolbar::Horizontal, TextureNone, 4, 32);
    toolbar->SetMoreControlsIcon(Toolbar::Vertical, TextureID(153), 8, 8);
    toolbar->SetMoreControlsIcon(Toolbar::Horizontal, TextureID(152), 8, 8);
    toolbar->SetCornerIcons(TextureID(171), TextureID(172), TextureID(173), TextureID(174), 8, 8);
    toolbar->SetCornerHighlightedIcons(TextureID(175), TextureID(176), TextureID(177), TextureID(178), 8, 8);
    ApplyLocationToToolbar();
    toolbar->SetVisible(visible);
    PopulateItems();
    const bool created = toolbar->Create();
    if (created) {
        toolbarObserver = new NavigationBarToolbarObserver(toolbar, this);
        toolbar->AddObserver(toolbarObserver);
    }
    toolbar->SetWantAnimation(true);
    return created;
}

// The observer goes before the toolbar it listens to; there is one only if the toolbar's Create
// succeeded. The toolbar pointer is cleared whatever the result, so Create can run again.
bool NavigationBar::Destroy()
{
    if (!toolbar)
        return false;
    if (toolbarObserver) {
        toolbar->RemoveObserver(toolbarObserver);
        delete toolbarObserver;
        toolbarObserver = nullptr;
    }
    const bool result = toolbar->Destroy();
    delete toolbar;
    toolbar = nullptr;
    return result;
}

// Needs a toolbar. While linked to the cube there is no edge position to set, and only the offset
// is passed on.
void NavigationBar::ApplyLocationToToolbar()
{
    Toolbar::Position p;
    if (NavBarPositionOf(location, p))
        toolbar->SetPosition(p);
    toolbar->SetEdgeOffset(locationOffset);
}

// Leaves the list in this order: cube, two corners, grip, wheel flyout, start separator,
// application items, end separator, storyboard, more controls. The cube button is made late but
// inserted at 0. UpdateSeparators relies on the two separators enclosing the application items.
void NavigationBar::PopulateItems()
{
    if (!toolbar || !renderer)
        return;
    // A negative icon or tip leaves that property of the item unset.
    const auto make = [this](int tag, ToolbarItem::Type type, int w, int h, int icon, int iconSize, int tip) {
        ToolbarItem item;
        item.SetTag(tag);
        item.SetType(type);
        item.SetSize(w, h);
        if (icon >= 0)
            item.SetIcon(TextureID(icon), iconSize, iconSize);
        if (tip >= 0)
            item.SetTooltip(renderer->GetString(StringID(tip)));
        return item;
    };
    ToolbarItem::List& items = toolbar->GetItems();
    items.Append(make(TopCornerTag, ToolbarItem::TopCornerButton, 10, 10, 147, 8, 86));
    items.Append(make(BottomCornerTag, ToolbarItem::BottomCornerButton, 10, 10, 148, 8, 87));
    ToolbarItem grip = make(GripTag, ToolbarItem::GripHandle, 24, 12, -1, 0, 88);
    grip.SetExcluded(location == LinkedToOrientrix);
    items.Append(grip);
    ToolbarItem cube = make(OrientrixTag, ToolbarItem::Button, 28, 28, 154, 32, 90);
    // The same rule as in SetItemExcluded: the button is out on request or while the cube itself
    // shows.
    cube.SetExcluded(cubeButtonExcluded || orientrixVisible);
    items.InsertAt(0, cube);

    ToolbarItem flyout = make(FirstWheelTag, ToolbarItem::FlyoutButton, 28, 28, -1, 0, -1);
    flyout.SetFlyoutIconSize(10);
    for (int tag = FirstWheelTag; tag <= LastWheelTag; ++tag) {
        ToolbarItem sub;
        sub.SetTag(tag);
        // Icons and tooltips follow the tag by offset: tag 8 gets icon 157 and string 93.
        sub.SetIcon(TextureID(155 + tag - FirstWheelTag), 32, 32);
        sub.SetTooltip(renderer->GetString(StringID(91 + tag - FirstWheelTag)));
        flyout.GetFlyoutItems().Append(sub);
    }
    // The button opens showing the first wheel, whose tag it also carries.
    const ToolbarItem& first = flyout.GetFlyoutItems().GetAt(0);
    flyout.SetIcon(first.GetIcon());
    flyout.SetTooltip(first.GetTooltip());
    items.Append(flyout);
    items.Append(make(SectionStartTag, ToolbarItem::Separator, 4, 4, -1, 0, -1));
    PopulateApplicationItems();
    toolbar->GetItems().Append(make(SectionEndTag, ToolbarItem::Separator, 4, 4, -1, 0, -1));
    toolbar->GetItems().Append(make(StoryboardTag, ToolbarItem::Button, 28, 28, 170, 32, 98));
    ToolbarItem more = make(MoreControlsTag, ToolbarItem::MoreControls, 12, 12, -1, 0, 89);
    more.SetHidden(true);
    toolbar->GetItems().Append(more);
    OnItemsPopulated();
}

void NavigationBar::PopulateApplicationItems()
{
    OnPopulateApplicationItems();
}

void NavigationBar::OnPopulateApplicationItems()
{
    if (!toolbar)
        return;
    ToolbarItem::List& items = toolbar->GetItems();
    // Observers get the list itself. PopulateItems has just added the start separator, so what
    // they append lands inside the section.
    NotifyObserverSet(observers, [&](NavigationBarObserver* o) { o->OnPopulateApplicationItems(items); });
}

void NavigationBar::OnItemsPopulated()
{
    NotifyObserverSet(observers, [](NavigationBarObserver* o) { o->OnItemsPopulated(); });
}

// ---------------------------------------------------------------------------
// Forwarding

void NavigationBar::Draw()
{
    if (toolbar)
        toolbar->Draw();
}

bool NavigationBar::OnMouseMove(int x, int y)
{
    // Like the forwarding calls below, this answers false without a toolbar, so it may be called
    // before Create and after Destroy.
    return toolbar && toolbar->OnMouseMove(x, y);
}

bool NavigationBar::OnLeftMouseDown(int x, int y)
{
    return toolbar && toolbar->OnLeftMouseDown(x, y);
}

bool NavigationBar::OnLeftMouseUp(int x, int y)
{
    return toolbar && toolbar->OnLeftMouseUp(x, y);
}

bool NavigationBar::OnRightMouseDown(int x, int y)
{
    return toolbar && toolbar->OnRightMouseDown(x, y);
}

bool NavigationBar::OnRightMouseUp(int x, int y)
{
    return toolbar && toolbar->OnRightMouseUp(x, y);
}

bool NavigationBar::ChooseFlyoutItem(int tag)
{
    return toolbar && toolbar->ChooseFlyoutItem(tag);
}

bool NavigationBar::IsFlyoutItemChosen(int tag) const
{
    return toolbar && toolbar->IsFlyoutItemChosen(tag);
}

bool NavigationBar::SetItemEnabled(int tag, bool enabled)
{
    return toolbar && toolbar->SetItemEnabled(tag, enabled);
}

bool NavigationBar::IsItemEnabled(int tag) const
{
    return toolbar && toolbar->IsItemEnabled(tag);
}

bool NavigationBar::SetItemSelected(int tag, bool selected)
{
    return toolbar && toolbar->SetItemSelected(tag, selected);
}

bool NavigationBar::IsItemSelected(int tag) const
{
    return toolbar && toolbar->IsItemSelected(tag);
}

bool NavigationBar::IsMouseInBounds() const
{
    return toolbar && toolbar->IsMouseInBounds();
}

bool NavigationBar::IsMouseInRegion() const
{
    return toolbar && toolbar->IsMouseInRegion();
}

bool NavigationBar::IsMouseDownOnItem() const
{
    return toolbar && toolbar->IsMouseDownOnItem();
}

bool NavigationBar::IsPointInBounds(int x, int y) const
{
    return toolbar && toolbar->IsPointInBounds(x, y);
}

void NavigationBar::SetViewportSize(int w, int h)
{
    if (toolbar)
        toolbar->SetViewportSize(w, h);
}

void NavigationBar::SetVisible(bool v)
{
    // Kept here as well, so that a value set before Create reaches the new toolbar.
    visible = v;
    if (toolbar)
        toolbar->SetVisible(v);
}

bool NavigationBar::IsVisible() const
{
    return toolbar ? toolbar->IsVisible() : visible;
}

const std::wstring& NavigationBar::GetTooltip() const
{
    return toolbar ? toolbar->GetTooltip() : tooltip;
}

// ---------------------------------------------------------------------------
// Location

void NavigationBar::SetLocation(Location l, const Vector2& offset)
{
    location = l;
    locationOffset = offset;
    if (toolbar)
        ApplyLocationToToolbar();
    // The grip is taken out while the bar is linked to the cube and comes back at an edge.
    SetItemExcluded(GripTag, location == LinkedToOrientrix);
    if (orbwell)
        orbwell->Redraw();
}

// An existing toolbar decides, since a drag may have moved it. Its answer is copied into the
// member, which is why this is not const. Position 0 reads as LeftEdge, and one past Bottom as
// LinkedToOrientrix.
NavigationBar::Location NavigationBar::GetLocation()
{
    if (toolbar) {
        const Toolbar::Position p = toolbar->GetPosition();
        location = p <= Toolbar::Bottom ? Location(int(p) + 1) : LinkedToOrientrix;
    }
    return location;
}

const Vector2& NavigationBar::GetLocationOffset()
{
    if (toolbar)
        locationOffset = toolbar->GetEdgeOffset();
    return locationOffset;
}

// On unlinking, the toolbar first converts its place to an edge position; the two getters are then
// called only to copy the result into the members. Without a toolbar the bar falls back to the
// right edge.
void NavigationBar::SetLinkedToOrientrix(bool linked)
{
    if (linked == (location == LinkedToOrientrix))
        return;
    if (linked) {
        location = LinkedToOrientrix;
        locationOffset = Vector2();
    } else if (toolbar) {
        toolbar->ConvertToEdgePosition();
        GetLocation();
        GetLocationOffset();
    } else {
        location = RightEdge;
        locationOffset = Vector2();
    }
    SetItemExcluded(GripTag, linked);
    if (orbwell)
        orbwell->Redraw();
}

void NavigationBar::SetOrientrixIsVisible(bool v)
{
    if (orientrixVisible == v)
        return;
    orientrixVisible = v;
    // Handing back the stored request leaves it as it was, but makes SetItemExcluded work out the
    // button's state again with the new cube visibility.
    SetItemExcluded(OrientrixTag, cubeButtonExcluded);
}

void NavigationBar::SetActiveHelmdial(Helmdial::WheelType type)
{
    if (type == activeWheel)
        return;
    activeWheel = type;
    // Indexed by wheel type: type 2 selects tag 6. Type 8 clears the selection through the first
    // wheel tag, and type 7 touches no item.
    static const int selectTag[] = {10, 11, 6, 12, 8, 9, 7};
    if (int(type) >= 0 && int(type) < 7)
        SetItemSelected(selectTag[int(type)], true);
    else if (int(type) == 8)
        SetItemSelected(FirstWheelTag, false);
}

// ---------------------------------------------------------------------------
// Exclusion

bool NavigationBar::SetItemExcluded(int tag, bool excluded)
{
    // The cube button has a stored request and an effective state. With the cube visible, a
    // request of false is stored as false while the toolbar still receives true. The request is
    // kept even without a toolbar, for PopulateItems to apply; for other tags such a call has no
    // effect.
    bool value = excluded;
    if (tag == OrientrixTag) {
        cubeButtonExcluded = excluded;
        value = excluded || orientrixVisible;
    }
    if (!toolbar || !toolbar->SetItemExcluded(tag, value))
        return false;
    UpdateSeparators();
    return true;
}

// The start separator needs the cube or a wheel before it and a showing item in the section; the
// end separator needs the section and the storyboard button. With cube and wheels out, storyboard
// in and one application item showing, only the end separator stays. The calls go straight to the
// toolbar, because the bar's SetItemExcluded would call this method again. Needs a toolbar.
void NavigationBar::UpdateSeparators()
{
    const bool cubeOut = toolbar->IsItemExcluded(OrientrixTag);
    // The flyout button answers for every one of its wheel tags.
    const bool wheelsOut = toolbar->IsItemExcluded(FirstWheelTag);
    const bool storyOut = toolbar->IsItemExcluded(StoryboardTag);
    bool sectionEmpty = true;
    // With all three out both separators go whatever the section holds, so the scan is skipped.
    if (!(cubeOut && wheelsOut && storyOut)) {
        const ToolbarItem::List& items = toolbar->GetItems();
        bool inside = false;
        for (unsigned i = 0; i < items.GetCount(); ++i) {
            const ToolbarItem& item = items.GetAt(i);
            if (item.GetTag() == SectionStartTag) {
                inside = true;
            } else if (item.GetTag() == SectionEndTag) {
                break;
            } else if (inside && !item.IsExcluded()) {
                sectionEmpty = false;
                break;
            }
        }
    }
    toolbar->SetItemExcluded(SectionStartTag, (cubeOut && wheelsOut) || sectionEmpty);
    toolbar->SetItemExcluded(SectionEndTag, storyOut || sectionEmpty);
}

// For the cube button this answers with the request: a button that is out only because the cube
// shows reads as not excluded.
bool NavigationBar::IsItemExcluded(int tag) const
{
    if (tag == OrientrixTag)
        return cubeButtonExcluded;
    return toolbar && toolbar->IsItemExcluded(tag);
}

bool NavigationBar::IsItemHidden(int tag) const
{
    if (tag == OrientrixTag && cubeButtonExcluded)
        return false;
    return toolbar && toolbar->IsItemHidden(tag);
}

// ---------------------------------------------------------------------------
// Observers and item events

bool NavigationBar::AddObserver(NavigationBarObserver* observer)
{
    if (!observer)
        return false;
    // The set keeps an observer once however often it is added. The bar never deletes it.
    observers.insert(observer);
    return true;
}

void NavigationBar::RemoveObserver(NavigationBarObserver* observer)
{
    observers.erase(observer);
}

void NavigationBar::ClickedTag(int tag)
{
    NotifyObserverSet(observers, [tag](NavigationBarObserver* o) { o->OnItemClicked(tag); });
}

void NavigationBar::OnItemClicked(const ToolbarItem& item)
{
    ClickedTag(item.GetTag());
}

// Only the bottom corner and the more-controls button act on a press. A tag chosen from the
// more-controls list is treated like a click on that item: the flyout switches to it and the
// observers hear of the click, even if no flyout holds the tag.
bool NavigationBar::OnItemPressed(const ToolbarItem& item)
{
    int x, y;
    NavBarAnchor(item.GetBounds(), x, y);
    if (item.GetTag() == BottomCornerTag)
        return AskObserverSet(observers,
                              [&](NavigationBarObserver* o) { return o->OnCornerButtonPressed(x, y); });
    if (item.GetTag() != MoreControlsTag)
        return false;
    int chosen = 0;
    AskObserverSet(observers, [&](NavigationBarObserver* o) {
        chosen = o->OnMoreControlsPressed(x, y);
        return chosen != 0;
    });
    if (chosen == 0)
        return false;
    ChooseFlyoutItem(chosen);
    ClickedTag(chosen);
    return true;
}

// Observers write their choice into tag, and it counts only with a true answer and a tag other
// than the present one. Unlike the more-controls list, this reports no click.
bool NavigationBar::OnItemFlyoutPressed(ToolbarItem& item)
{
    int x, y;
    NavBarAnchor(item.GetBounds(), x, y);
    const int current = item.GetTag();
    int tag = current;
    // An observer that answers without a new choice leaves the asking open.
    const bool chose = AskObserverSet(
        observers, [&](NavigationBarObserver* o) { return o->OnFlyoutPressed(tag, x, y) && tag != current; });
    if (!chose)
        return false;
    ChooseFlyoutItem(tag);
    return true;
}

bool NavigationBar::OnItemContextMenu(const ToolbarItem& item)
{
    const int tag = item.GetTag();
    // Corners and grip, tags 1 to 3, and the two separators have no context menu.
    if (tag <= GripTag || tag == SectionStartTag || tag == SectionEndTag)
        return false;
    // Below the main part of a flyout button, not its arrow.
    const int x = int(item.GetBounds().Max().x);
    const int y = int((item.HasFlyoutItems() ? item.GetNonFlyoutIconBounds() : item.GetBounds()).Min().y);
    return AskObserverSet(observers,
                          [&](NavigationBarObserver* o) { return o->OnItemContextMenu(tag, x, y); });
}

void NavigationBar::OnItemVisibilityChanged(const ToolbarItem& item)
{
    if (item.GetTag() != MoreControlsTag)
        return;
    const bool shown = !item.IsHidden();
    NotifyObserverSet(observers,
                      [shown](NavigationBarObserver* o) { o->OnMoreControlsVisibilityChanged(shown); });
}

void NavigationBar::OnPositionChanged(bool dragged)
{
    NotifyObserverSet(observers, [dragged](NavigationBarObserver* o) { o->OnPositionChanged(dragged); });
}

} // namespace Orbwell
