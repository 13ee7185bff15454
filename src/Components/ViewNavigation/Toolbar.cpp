// Toolbar items, textures, items by tag, observers, item states and pointer
// input. Layout, docking and drawing are in ToolbarLayout.cpp.
#include "ViewNavigation/Toolbar.h"

#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/ObserverSets.h"
#include "ViewNavigation/Renderer.h"

#include <stdexcept>

namespace Orbwell {

// ---------------------------------------------------------------------------
// Items

ToolbarItem::List::List() = default;
ToolbarItem::List::List(const List& other) = default;
ToolbarItem::List& ToolbarItem::List::operator=(const List& other) = default;
ToolbarItem::List::~List() = default;

unsigned int ToolbarItem::List::GetCount() const
{
    return unsigned(items.size());
}

bool ToolbarItem::List::IsEmpty() const
{
    return items.empty();
}

const ToolbarItem& ToolbarItem::List::GetAt(unsigned int index) const
{
    return items.at(index);
}

ToolbarItem& ToolbarItem::List::GetAt(unsigned int index)
{
    return items.at(index);
}

// Only the end position, index equal to the count, is accepted beyond the stored items: with three
// items, 3 appends and 4 throws. The check comes first because advancing a vector iterator past
// its end is undefined. Inserting may move the stored items, so a reference taken earlier from
// GetAt must not be used afterwards.
void ToolbarItem::List::InsertAt(unsigned int index, const ToolbarItem& item)
{
    if (index > items.size())
        throw std::out_of_range("ToolbarItem::List::InsertAt");
    items.insert(items.begin() + std::ptrdiff_t(index), item);
}

void ToolbarItem::List::Append(const ToolbarItem& item)
{
    items.push_back(item);
}

void ToolbarItem::List::RemoveAt(unsigned int index)
{
    // Stricter than InsertAt: with three items, 2 is the last valid index and 3 throws, since
    // there is nothing at the end position to erase. Later items move down by one, so an index
    // kept for them, such as a hover or press index, then names a different item.
    if (index >= items.size())
        throw std::out_of_range("ToolbarItem::List::RemoveAt");
    items.erase(items.begin() + std::ptrdiff_t(index));
}

void ToolbarItem::List::RemoveAll()
{
    items.clear();
}

ToolbarItem::ToolbarItem() = default;
ToolbarItem::ToolbarItem(const ToolbarItem&) = default;
ToolbarItem& ToolbarItem::operator=(const ToolbarItem&) = default;
ToolbarItem::~ToolbarItem() = default;

namespace {

ResourceIcon2D TextureIcon(TextureID id, int w, int h)
{
    ResourceIcon2D icon(id);
    icon.SetSize(w, h);
    icon.SetVisible(true);
    return icon;
}

// Being a double, it keeps the divisions below from being integer ones: 225 / C255 is about 0.882,
// where 225 / 255 would give 0.
constexpr double C255 = 255.0;

} // namespace

void ToolbarItem::SetIcon(TextureID id, int w, int h)
{
    icon = TextureIcon(id, w, h);
}

ToolbarObserver::~ToolbarObserver() = default;

// ---------------------------------------------------------------------------
// Toolbar

const ColorRGBA Toolbar::DEFAULT_BACKGROUND_COLOR = {225 / C255, 225 / C255, 225 / C255, 0.65};
const ColorRGBA Toolbar::DEFAULT_BORDER_COLOR = {0.0, 0.0, 0.0, 0.5};
const ColorRGBA Toolbar::DEFAULT_HIGHLIGHT_COLOR = {1.0, 1.0, 1.0, 0.25};
const ColorRGBA Toolbar::DEFAULT_MOUSE_OVER_COLOR = {double(0.71f), double(0.84f), double(0.95f), 1.0};
const ColorRGBA Toolbar::DEFAULT_MOUSE_DOWN_COLOR = {184 / C255, 214 / C255, 242 / C255, 1.0};
const ColorRGBA Toolbar::DEFAULT_OUTLINE_COLOR = {1 / C255, 96 / C255, 191 / C255, 1.0};
const ColorRGBA Toolbar::DEFAULT_SELECTED_COLOR = {185 / C255, 215 / C255, 243 / C255, 1.0};
const ColorRGBA Toolbar::DEFAULT_GRIP_COLOR = {187 / C255, 187 / C255, 187 / C255, 1.0};
const ColorRGBA Toolbar::DEFAULT_SEPARATOR_COLOR = {0.0, 0.0, 0.0, 0.2};

// All 13 decoration slots exist from the start, holding TextureNone, so the icon setters can
// assign by fixed index (0 to 12) without growing the vector, and UpdateTextures can walk it
// before any picture has been set.
Toolbar::Toolbar()
    : decorations(13, ResourceIcon2D(TextureNone)), backgroundColor(DEFAULT_BACKGROUND_COLOR),
      borderColor(DEFAULT_BORDER_COLOR), highlightColor(DEFAULT_HIGHLIGHT_COLOR),
      mouseOverColor(DEFAULT_MOUSE_OVER_COLOR), mouseDownColor(DEFAULT_MOUSE_DOWN_COLOR),
      outlineColor(DEFAULT_OUTLINE_COLOR), selectedColor(DEFAULT_SELECTED_COLOR),
      gripColor(DEFAULT_GRIP_COLOR), separatorColor(DEFAULT_SEPARATOR_COLOR)
{
}

Toolbar::~Toolbar() = default;

// Like the other decoration setters, this only replaces the slot. The renderer's usage counts
// follow when UpdateTextures next runs, through Create or ApplyItemChanges.
void Toolbar::SetFlyoutIcon(TextureID id, int w, int h)
{
    decorations[0] = TextureIcon(id, w, h);
}

void Toolbar::SetGripHandleIcon(Orientation o, TextureID id, int w, int h)
{
    decorations[o == Horizontal ? 1 : 2] = TextureIcon(id, w, h);
}

void Toolbar::SetMoreControlsIcon(Orientation o, TextureID id, int w, int h)
{
    decorations[o == Horizontal ? 3 : 4] = TextureIcon(id, w, h);
}

void Toolbar::SetCornerIcons(TextureID topLeft, TextureID topRight, TextureID bottomLeft,
                             TextureID bottomRight, int w, int h)
{
    decorations[5] = TextureIcon(topLeft, w, h);
    decorations[6] = TextureIcon(topRight, w, h);
    decorations[7] = TextureIcon(bottomLeft, w, h);
    decorations[8] = TextureIcon(bottomRight, w, h);
}

// Each highlighted corner sits four slots after its plain counterpart: top left is 5 plain and 9
// highlighted, bottom right 8 and 12. Both setters must keep the same corner order for that to
// hold.
void Toolbar::SetCornerHighlightedIcons(TextureID topLeft, TextureID topRight, TextureID bottomLeft,
                                        TextureID bottomRight, int w, int h)
{
    decorations[9] = TextureIcon(topLeft, w, h);
    decorations[10] = TextureIcon(topRight, w, h);
    decorations[11] = TextureIcon(bottomLeft, w, h);
    decorations[12] = TextureIcon(bottomRight, w, h);
}

// ---------------------------------------------------------------------------
// Textures and life cycle

bool Toolbar::UpdateTextures(bool release)
{
    // Gives back the uses counted by the previous call, one decrement per recorded entry. The list
    // must still be the one that was counted, so this has to happen before it is cleared and
    // rebuilt.
    if (renderer)
        for (TextureID t : wantedTextures)
            renderer->DecrementTextureUsage(t);
    wantedTextures.clear();
    if (!renderer)
        return false;
    if (!release) {
        // Sub-item pictures are counted along with the button's own, so a texture is already in
        // use when its sub-item is chosen and its icon is copied to the button. The walk covers
        // one level of sub-items and does not descend into their own flyout lists.
        for (unsigned i = 0; i < items.GetCount(); ++i) {
            const ToolbarItem& item = items.GetAt(i);
            wantedTextures.push_back(item.GetIcon().GetTextureResourceID());
            const ToolbarItem::List& subs = item.GetFlyoutItems();
            for (unsigned j = 0; j < subs.GetCount(); ++j)
                wantedTextures.push_back(subs.GetAt(j).GetIcon().GetTextureResourceID());
        }
        for (const ResourceIcon2D& d : decorations)
            wantedTextures.push_back(d.GetTextureResourceID());
    }
    // A texture used by several icons is in the list several times and gets one increment for
    // each, matching the decrements of the next call.
    for (TextureID t : wantedTextures)
        renderer->IncrementTextureUsage(t);
    // Applied once, after both the decrements and the increments, so a texture that is in the old
    // and the new list has its full count back by now and does not show up as unused in between.
    renderer->ApplyTextureUsage();
    return true;
}

// Succeeds only when a renderer is set, because UpdateTextures returns false without one. The
// toolbar then stays uncreated and a later call tries again; once created, further calls change
// nothing and return true.
bool Toolbar::Create()
{
    if (!created)
        created = UpdateTextures(false);
    return created;
}

bool Toolbar::Destroy()
{
    if (!created)
        return false;
    UpdateTextures(true);
    created = false;
    return true;
}

// Recounts textures before laying out, for items that were added, removed or given new icons.
// Before Create there is nothing to do, as Create counts whatever items are present at that time.
void Toolbar::ApplyItemChanges()
{
    if (!created)
        return;
    UpdateTextures(false);
    Refresh();
}

// Merges many changes into one redraw request: the first call sets the flag and the following ones
// return until Refresh clears it. No layout is done here. Without a CameraOperations object the
// flag stays clear, so a request made after one is set still goes through.
void Toolbar::PostRefresh()
{
    if (refreshPosted || !orbwell)
        return;
    refreshPosted = true;
    orbwell->Redraw();
}

void Toolbar::Refresh()
{
    // Cleared even when the toolbar is not created, otherwise a request posted before Create would
    // block later ones.
    refreshPosted = false;
    if (!created)
        return;
    // Layout comes before Update, which tests the pointer against the item bounds and would
    // otherwise use the old ones.
    RecalculateLayout();
    Update();
}

// ---------------------------------------------------------------------------
// Items by tag

int Toolbar::FindTagMatch(int tag) const
{
    for (unsigned i = 0; i < items.GetCount(); ++i) {
        const ToolbarItem& item = items.GetAt(i);
        if (item.GetTag() == tag)
            return int(i);
        const ToolbarItem::List& subs = item.GetFlyoutItems();
        for (unsigned j = 0; j < subs.GetCount(); ++j)
            if (subs.GetAt(j).GetTag() == tag)
                return int(i);
    }
    return -1;
}

bool Toolbar::IsItemEnabled(int tag) const
{
    const int i = FindTagMatch(tag);
    return i >= 0 && items.GetAt(unsigned(i)).IsEnabled();
}

bool Toolbar::IsItemExcluded(int tag) const
{
    const int i = FindTagMatch(tag);
    return i >= 0 && items.GetAt(unsigned(i)).IsExcluded();
}

bool Toolbar::IsItemHidden(int tag) const
{
    const int i = FindTagMatch(tag);
    return i >= 0 && items.GetAt(unsigned(i)).IsHidden();
}

// Looks only at the tags the top-level items carry now. A flyout button takes over the tag of its
// chosen sub-item, so for a sub-item that is not the one shown the answer is false, even if its
// button is selected.
bool Toolbar::IsItemSelected(int tag) const
{
    for (unsigned i = 0; i < items.GetCount(); ++i)
        if (items.GetAt(i).GetTag() == tag)
            return items.GetAt(i).IsSelected();
    return false;
}

bool Toolbar::IsFlyoutItemChosen(int tag) const
{
    for (unsigned i = 0; i < items.GetCount(); ++i)
        if (items.GetAt(i).GetTag() == tag)
            return true;
    return false;
}

// Returns true only for a real change, so an unknown tag and a value that is already set both give
// false and cause no redraw.
bool Toolbar::SetItemEnabled(int tag, bool enabled)
{
    const int i = FindTagMatch(tag);
    if (i < 0)
        return false;
    ToolbarItem& item = items.GetAt(unsigned(i));
    if (item.IsEnabled() == enabled)
        return false;
    item.SetEnabled(enabled);
    PostRefresh();
    return true;
}

bool Toolbar::SetItemExcluded(int tag, bool excluded)
{
    const int i = FindTagMatch(tag);
    if (i < 0)
        return false;
    ToolbarItem& item = items.GetAt(unsigned(i));
    if (item.IsExcluded() == excluded)
        return false;
    item.SetExcluded(excluded);
    // Leaving an item out or bringing it back changes the space the toolbar needs, so a size
    // animation is requested before the refresh.
    wantSizeAnimation = true;
    PostRefresh();
    return true;
}

namespace {

// The button takes on the face of its chosen sub-item.
void ShowSubItem(ToolbarItem& item, const ToolbarItem& sub)
{
    item.SetTag(sub.GetTag());
    item.SetIcon(sub.GetIcon());
    item.SetTooltip(sub.GetTooltip());
    item.SetData(sub.GetData());
}

int FindSubItem(const ToolbarItem& item, int tag)
{
    const ToolbarItem::List& subs = item.GetFlyoutItems();
    for (unsigned j = 0; j < subs.GetCount(); ++j)
        if (subs.GetAt(j).GetTag() == tag)
            return int(j);
    return -1;
}

} // namespace

// Makes the button that owns the sub-item show it. With a button showing tag 10 over sub-items 10,
// 11 and 12, choosing 11 gives the button tag 11 and that sub-item's icon, tooltip and data;
// choosing 11 again finds the button's own tag and returns false. The selected flag is not
// touched, unlike in SetItemSelected.
bool Toolbar::ChooseFlyoutItem(int tag)
{
    for (unsigned i = 0; i < items.GetCount(); ++i) {
        ToolbarItem& item = items.GetAt(i);
        if (item.GetTag() == tag)
            return false;
        const int j = FindSubItem(item, tag);
        if (j >= 0) {
            const ToolbarItem sub = item.GetFlyoutItems().GetAt(unsigned(j));
            ShowSubItem(item, sub);
            PostRefresh();
            return true;
        }
    }
    return false;
}

bool Toolbar::SetItemSelected(int tag, bool selected)
{
    for (unsigned i = 0; i < items.GetCount(); ++i) {
        ToolbarItem& item = items.GetAt(i);
        if (item.GetTag() == tag) {
            // An item already in the wanted state does not end the search, so a later item with
            // the same tag can still be changed.
            if (item.IsSelected() == selected)
                continue;
            item.SetSelected(selected);
            PostRefresh();
            return true;
        }
        const int j = FindSubItem(item, tag);
        if (j < 0)
            continue;
        // Selecting a sub-item also chooses it: the button first takes its face and is then marked
        // selected.
        if (selected) {
            const ToolbarItem sub = item.GetFlyoutItems().GetAt(unsigned(j));
            ShowSubItem(item, sub);
            item.SetSelected(true);
            PostRefresh();
            return true;
        }
        if (item.IsSelected()) {
            item.SetSelected(false);
            PostRefresh();
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// Observers

bool Toolbar::AddObserver(ToolbarObserver* observer)
{
    if (!observer)
        return false;
    observers.insert(observer);
    return true;
}

void Toolbar::RemoveObserver(ToolbarObserver* observer)
{
    observers.erase(observer);
}

void Toolbar::OnItemClicked(const ToolbarItem& item)
{
    NotifyObserverSet(observers, [&](ToolbarObserver* o) { o->OnItemClicked(item); });
}

void Toolbar::OnItemMouseDown(const ToolbarItem& item)
{
    if (AskObserverSet(observers, [&](ToolbarObserver* o) { return o->OnItemMouseDown(item); }))
        PostRefresh();
}

void Toolbar::OnItemMouseEnter(const ToolbarItem& item)
{
    NotifyObserverSet(observers, [&](ToolbarObserver* o) { o->OnItemMouseEnter(item); });
}

void Toolbar::OnItemMouseExit(const ToolbarItem& item)
{
    NotifyObserverSet(observers, [&](ToolbarObserver* o) { o->OnItemMouseExit(item); });
}

// Observers get the live item, not a copy, so that they can change what the button shows. If their
// answer is false nothing more happens; if true, the opening is followed by a click report for the
// item as it stands then.
void Toolbar::OnItemFlyoutOpened(ToolbarItem& item)
{
    if (!AskObserverSet(observers, [&](ToolbarObserver* o) { return o->OnItemFlyoutOpened(item); }))
        return;
    PostRefresh();
    // The observer may have made the button show another choice.
    const ToolbarItem chosen = item;
    OnItemClicked(chosen);
}

void Toolbar::OnItemContextMenu(const ToolbarItem& item)
{
    if (AskObserverSet(observers, [&](ToolbarObserver* o) { return o->OnItemContextMenu(item); }))
        PostRefresh();
}

void Toolbar::OnItemVisibilityChanged(const ToolbarItem& item)
{
    NotifyObserverSet(observers, [&](ToolbarObserver* o) { o->OnItemVisibilityChanged(item); });
}

void Toolbar::OnPositionChanged()
{
    NotifyObserverSet(observers, [](ToolbarObserver* o) { o->OnPositionChanged(); });
}

void Toolbar::OnToolbarDragged()
{
    NotifyObserverSet(observers, [](ToolbarObserver* o) { o->OnToolbarDragged(); });
}

// ---------------------------------------------------------------------------
// Item states

bool Toolbar::UpdateItemState(unsigned int index)
{
    if (index >= items.GetCount())
        return false;
    ToolbarItem& item = items.GetAt(index);
    if (item.IsExcluded() || item.IsHidden())
        return false;
    const ToolbarItem::State old = item.GetState();
    ToolbarItem::State state;
    if (!item.IsEnabled() || item.GetType() == ToolbarItem::Separator) {
        state = ToolbarItem::Inactive;
    } else {
        // Computed from the flags every time, so a re-enabled item comes
        // back to life at once.
        state = item.IsSelected() ? ToolbarItem::SelectedState : ToolbarItem::Normal;
        if (visible) {
            const bool flyout = item.GetType() == ToolbarItem::FlyoutButton;
            const Vector2 pointer(mouseX, mouseY);
            if (leftDown) {
                // While the left button is held, the item where the press began owns the pointer
                // and others show no hover. For an item spanning x 0 to 20 pressed at 5, moving to
                // 30 gives MouseOver and moving back to 10 gives MouseDown again. Whether it is a
                // flyout press depends on the press point, not on where the pointer is now.
                const Vector2 down(downX, downY);
                if (IsPointInside(down, item.GetBounds())) {
                    hoverValid = true;
                    hoverIndex = int(index);
                    state = ToolbarItem::MouseOver;
                    if (IsPointInside(pointer, item.GetBounds()))
                        state = flyout && IsPointInside(down, item.GetFlyoutIconBounds())
                                    ? ToolbarItem::MouseDownFlyout
                                    : ToolbarItem::MouseDown;
                }
            } else if (IsPointInside(pointer, item.GetBounds())) {
                hoverValid = true;
                hoverIndex = int(index);
                // After a press on the arrow is released, the old state keeps the arrow part
                // highlighted even if the pointer now rests on the rest of the button.
                state = flyout && (old == ToolbarItem::MouseDownFlyout ||
                                   IsPointInside(pointer, item.GetFlyoutIconBounds()))
                            ? ToolbarItem::MouseOverFlyout
                            : ToolbarItem::MouseOver;
            }
        }
    }
    if (state == old)
        return false;
    const auto pressedState = [](ToolbarItem::State s) {
        return s == ToolbarItem::MouseDown || s == ToolbarItem::MouseDownFlyout;
    };
    // The first item to enter a pressed state becomes the pressed one. Leaving that state with the
    // button still held does not end the press, so dragging off the item and back resumes it.
    if (pressedState(state) && !pressedOnItem) {
        pressedOnItem = true;
        pressedIndex = int(index);
    } else if (pressedState(old) && !pressedState(state) && pressedOnItem && !leftDown) {
        pressedOnItem = false;
        pressedIndex = -1;
    }
    item.SetState(state);
    return true;
}

bool Toolbar::Update()
{
    bool changed = false;
    // During a grip drag the item states and the hover index are frozen, so the pointer passing
    // over other items does not light them up.
    if (!dragging) {
        hoverValid = false;
        hoverIndex = -1;
        // The call stands before the || so that it runs for every item; the other way round, the
        // first change would leave the later items out of date. UpdateOpacity below is ordered the
        // same way. Where items overlap, the last one sets the hover index.
        for (unsigned i = 0; i < items.GetCount(); ++i)
            changed = UpdateItemState(i) || changed;
    }
    bool inBounds = false, inRegion = false;
    if (visible) {
        const Vector2 pointer(mouseX, mouseY);
        inBounds = IsPointInside(pointer, bounds);
        inRegion = IsPointInside(pointer, region);
    }
    changed = changed || inBounds != mouseInBounds || inRegion != mouseInRegion;
    mouseInBounds = inBounds;
    mouseInRegion = inRegion;
    changed = UpdateOpacity() || changed;
    if (!changed)
        return false;
    if (visible && orbwell)
        orbwell->Redraw();
    return true;
}

// Callers read the hover index before Update and pass it here afterwards. Exit is reported before
// enter, and each index is checked against the count just before use, because an observer told of
// the exit may have shortened the list.
void Toolbar::NotifyHoverChange(int oldHover)
{
    const int newHover = HoveredIndex();
    if (newHover == oldHover)
        return;
    // Copies: an observer may rebuild the items while being told.
    if (oldHover >= 0 && unsigned(oldHover) < items.GetCount()) {
        const ToolbarItem left = items.GetAt(unsigned(oldHover));
        OnItemMouseExit(left);
    }
    if (newHover >= 0 && unsigned(newHover) < items.GetCount()) {
        const ToolbarItem entered = items.GetAt(unsigned(newHover));
        OnItemMouseEnter(entered);
    }
}

// ---------------------------------------------------------------------------
// Pointer input

bool Toolbar::OnMouseMove(int x, int y)
{
    mouseX = x;
    mouseY = y;
    // The pointer is stored even while disabled, so that SetDisabled can update the hover from the
    // current position when the toolbar is enabled again.
    if (disabled)
        return false;
    if (dragging) {
        // Measured from the start of the drag, not from the last move, so steps do not add up.
        // With a start offset of (10, 0) and a press at (100, 50), a pointer at (130, 45) gives
        // (40, -5).
        edgeOffset = dragStartOffset + Vector2(x - downX, y - downY);
        ConstrainToViewport();
        Refresh();
        if (orbwell)
            orbwell->Redraw();
        return true;
    }
    const int oldHover = HoveredIndex();
    Update();
    NotifyHoverChange(oldHover);
    return pressedOnItem;
}

bool Toolbar::OnLeftMouseDown(int x, int y)
{
    mouseX = x;
    mouseY = y;
    if (disabled)
        return false;
    // The press point and leftDown must be set before Update, since UpdateItemState uses them to
    // find the pressed item; the old press is cleared so that a new one can be recorded.
    downX = x;
    downY = y;
    leftDown = true;
    pressedOnItem = false;
    pressedIndex = -1;
    dragging = false;
    Update();
    // A press on padding or a gap hits no item but still returns true inside the bounds, so the
    // caller can tell that it landed on the toolbar.
    if (!pressedOnItem || unsigned(pressedIndex) >= items.GetCount())
        return mouseInBounds;
    ToolbarItem& item = items.GetAt(unsigned(pressedIndex));
    if (item.GetType() == ToolbarItem::GripHandle)
        BeginGripDrag();
    else if (item.GetState() == ToolbarItem::MouseDownFlyout)
        OnItemFlyoutOpened(item);
    else if (item.GetState() == ToolbarItem::MouseDown)
        OnItemMouseDown(ToolbarItem(item));
    return true;
}

bool Toolbar::OnLeftMouseUp(int x, int y)
{
    mouseX = x;
    mouseY = y;
    // Set before the disabled check, so a release that arrives while disabled still ends the
    // press.
    leftDown = false;
    if (disabled)
        return false;
    const bool wasDragging = dragging;
    if (dragging)
        DropGrip();
    const bool wasPressed = pressedOnItem;
    const int index = pressedIndex;
    bool click = false;
    // Decided before Update, which moves the item out of its pressed state. A click needs the
    // release to be over the item that was pressed; the end of a grip drag is not one.
    if (!wasDragging && pressedOnItem && index >= 0 && unsigned(index) < items.GetCount()) {
        const ToolbarItem& item = items.GetAt(unsigned(index));
        click =
            IsPointInside(Vector2(x, y), item.GetBounds()) &&
            (item.GetState() == ToolbarItem::MouseDown || item.GetState() == ToolbarItem::MouseDownFlyout);
    }
    Update();
    // Cleared here too, because UpdateItemState does so only when an item leaves a pressed state
    // after the release. If the pointer was dragged off first, the item is in MouseOver by then
    // and the press would linger.
    pressedOnItem = false;
    pressedIndex = -1;
    if (click && unsigned(index) < items.GetCount()) {
        const ToolbarItem clicked = items.GetAt(unsigned(index));
        OnItemClicked(clicked);
    }
    return wasPressed;
}

bool Toolbar::OnRightMouseDown(int x, int y)
{
    mouseX = x;
    mouseY = y;
    if (disabled)
        return false;
    Update();
    const int hover = HoveredIndex();
    // Ignored during a left press, when the hover index follows the pressed item and not the
    // pointer. Over an item the result is true whatever the observers answer.
    if (leftDown || hover < 0 || unsigned(hover) >= items.GetCount())
        return false;
    const ToolbarItem item = items.GetAt(unsigned(hover));
    OnItemContextMenu(item);
    return true;
}

bool Toolbar::OnRightMouseUp(int x, int y)
{
    mouseX = x;
    mouseY = y;
    if (disabled)
        return false;
    return !leftDown && HoveredIndex() >= 0;
}

void Toolbar::SetDisabled(bool d)
{
    if (disabled == d)
        return;
    disabled = d;
    const int oldHover = HoveredIndex();
    Update();
    NotifyHoverChange(oldHover);
}

const std::wstring& Toolbar::GetTooltip() const
{
    const int hover = HoveredIndex();
    if (!leftDown && hover >= 0 && unsigned(hover) < items.GetCount())
        return items.GetAt(unsigned(hover)).GetTooltip();
    // The result is a reference, so the empty case needs a string that lives as long as the
    // toolbar. A non-empty result refers into the item and lasts only until the items change.
    return emptyTooltip;
}

} // namespace Orbwell
