// A toolbar drawn over the viewport: items framed by corner pictures, docked
// to an edge or to a corner beside the orientation cube, fading with the
// pointer's distance and draggable by its grip to another edge.
#pragma once

#include "ViewNavigation/Icons.h"
#include "ViewNavigation/OrientrixParameters.h"
#include "ViewNavigation/TimedValues.h"

#include <set>
#include <string>
#include <vector>

namespace Orbwell {

class CameraOperations;
class Renderer;

// Components are fractions from 0 to 1 in the toolbar's defaults, with alpha 0 fully transparent.
// A default-constructed colour is therefore invisible black.
struct ColorRGBA {
    double red = 0.0, green = 0.0, blue = 0.0, alpha = 0.0;
};

// A plain value: copying an item copies its flags, state, bounds, icon and all its flyout items.
// The toolbar relies on this when it hands observers a copy that stays valid if they rebuild the
// list. The data pointer is the exception, as both copies then point to the same object.
class ORBWELLNAV_API ToolbarItem {
public:
    // The type decides how an item reacts to the pointer. Only FlyoutButton gets the two flyout
    // states, Separator is kept Inactive, and a press on GripHandle starts a drag instead of being
    // reported to observers.
    enum Type : int {
        Button = 0,
        FlyoutButton = 1,
        PlainButton = 2,
        TopCornerButton = 3,
        BottomCornerButton = 4,
        GripHandle = 5,
        MoreControls = 6,
        Separator = 7
    };
    // What the item currently looks like, as opposed to the flags, which say what it is. A
    // selected item under the pointer is in MouseOver while its selected flag stays set, and falls
    // back to SelectedState when the pointer leaves.
    enum State : int {
        Inactive = 0,
        Normal = 1,
        SelectedState = 2,
        MouseOver = 3,
        MouseOverFlyout = 4,
        MouseDown = 5,
        MouseDownFlyout = 6
    };

    class ORBWELLNAV_API List {
    public:
        List();
        List(const List& other);
        List& operator=(const List& other);
        ~List();

        unsigned int GetCount() const;
        bool IsEmpty() const;
        // Throws std::out_of_range past the end.
        const ToolbarItem& GetAt(unsigned int index) const;
        ToolbarItem& GetAt(unsigned int index);
        // Inserts before `index`; an index at the count appends, past it throws.
        void InsertAt(unsigned int index, const ToolbarItem& item);
        void Append(const ToolbarItem& item);
        // Throws std::out_of_range past the end.
        void RemoveAt(unsigned int index);
        void RemoveAll();

    private:
        // The element type is the class still being defined at this point. The vector may be
        // declared with it, but its members can be used only once ToolbarItem is complete, which
        // is why the List functions are defined outside the header.
        std::vector<ToolbarItem> items;
    };

    ToolbarItem();
    ToolbarItem(const ToolbarItem&);
    ToolbarItem& operator=(const ToolbarItem&);
    ~ToolbarItem();

    // Independent of the icon's own size: SetIcon does not change it.
    void SetSize(int w, int h)
    {
        width = w;
        height = h;
    }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    void SetFlyoutIconSize(int s) { flyoutIconSize = s; }
    int GetFlyoutIconSize() const { return flyoutIconSize; }
    // Sets the flag only. The state follows at the next Toolbar::Update; Toolbar::SetItemEnabled
    // does the same by tag and also asks for a refresh.
    void SetEnabled(bool v) { enabled = v; }
    bool IsEnabled() const { return enabled; }
    void SetSelected(bool v) { selected = v; }
    bool IsSelected() const { return selected; }
    void SetExcluded(bool v) { excluded = v; }
    bool IsExcluded() const { return excluded; }
    void SetHidden(bool v) { hidden = v; }
    bool IsHidden() const { return hidden; }
    void SetType(Type t) { type = t; }
    Type GetType() const { return type; }
    // Toolbar::UpdateItemState recomputes the state and overwrites what is set here, except for
    // excluded or hidden items, which it skips.
    void SetState(State s) { state = s; }
    State GetState() const { return state; }
    // Tags are not checked for being unique. Items left at the default 0 all match a search for
    // tag 0, which then finds the first of them.
    void SetTag(int t) { tag = t; }
    int GetTag() const { return tag; }
    void SetTooltip(const std::wstring& t) { tooltip = t; }
    const std::wstring& GetTooltip() const { return tooltip; }
    // Kept for the caller and never freed by the item. Choosing a flyout item copies the
    // sub-item's pointer to the button.
    void SetData(void* d) { data = d; }
    void* GetData() const { return data; }
    void SetBounds(const Box2& b) { bounds = b; }
    const Box2& GetBounds() const { return bounds; }
    // The part of a flyout button that opens the flyout; a press elsewhere inside the bounds is an
    // ordinary one. It is tested only after the full bounds matched, so it has no effect where it
    // reaches outside them.
    void SetFlyoutIconBounds(const Box2& b) { flyoutIconBounds = b; }
    const Box2& GetFlyoutIconBounds() const { return flyoutIconBounds; }
    void SetNonFlyoutIconBounds(const Box2& b) { nonFlyoutIconBounds = b; }
    const Box2& GetNonFlyoutIconBounds() const { return nonFlyoutIconBounds; }
    const ResourceIcon2D& GetIcon() const { return icon; }
    ResourceIcon2D& GetIcon() { return icon; }
    void SetIcon(const ResourceIcon2D& i) { icon = i; }
    void SetIcon(TextureID id, int w, int h);
    const List& GetFlyoutItems() const { return flyoutItems; }
    // Choosing a sub-item copies its face to the button and leaves this list unchanged, so the
    // button can switch back later. For that, the button's initial choice has to be in the list as
    // well.
    List& GetFlyoutItems() { return flyoutItems; }
    // Tells whether there are sub-items, not whether the item behaves as a flyout: that depends on
    // the type being FlyoutButton.
    bool HasFlyoutItems() const { return !flyoutItems.IsEmpty(); }

private:
    int width = 0;
    int height = 0;
    int flyoutIconSize = 0;
    ResourceIcon2D icon{TextureNone};
    bool enabled = true;
    bool selected = false;
    bool excluded = false;
    bool hidden = false;
    Type type = Button;
    State state = Normal;
    int tag = 0;
    std::wstring tooltip;
    void* data = nullptr;
    Box2 bounds;
    Box2 flyoutIconBounds;
    Box2 nonFlyoutIconBounds;
    List flyoutItems;
};

class Toolbar;

// Receives the toolbar's events. Constructing one stores the toolbar but does not register it, so
// AddObserver must be called as well. The toolbar keeps a plain pointer and the destructor does
// not unregister, so call RemoveObserver before the observer is destroyed.
class ORBWELLNAV_API ToolbarObserver {
public:
    explicit ToolbarObserver(Toolbar* observed) : toolbar(observed) {}
    ToolbarObserver(const ToolbarObserver&) = default;
    ToolbarObserver& operator=(const ToolbarObserver&) = default;
    virtual ~ToolbarObserver();

    Toolbar* GetToolbar() const { return toolbar; }

    virtual void OnItemClicked(const ToolbarItem& item) = 0;
    // Returning true asks for a refresh of the toolbar, as it does for the context menu.
    virtual bool OnItemMouseDown(const ToolbarItem& item) = 0;
    virtual void OnItemMouseEnter(const ToolbarItem& item) = 0;
    virtual void OnItemMouseExit(const ToolbarItem& item) = 0;
    // The item is the toolbar's own and may be changed, for example to show another sub-item.
    // Returning true asks for a refresh and makes the toolbar report a click on the item.
    virtual bool OnItemFlyoutOpened(ToolbarItem& item) = 0;
    virtual bool OnItemContextMenu(const ToolbarItem& item) = 0;
    virtual void OnItemVisibilityChanged(const ToolbarItem& item) = 0;
    virtual void OnPositionChanged() = 0;
    virtual void OnToolbarDragged() = 0;

private:
    Toolbar* toolbar;
};

// Holds the items and turns pointer input into item states and observer calls. Set a renderer,
// then call Create; after that, edit the items through GetItems and call ApplyItemChanges. Update
// recomputes states for the present layout, Refresh redoes the layout first, and PostRefresh only
// requests a redraw, so it can be called many times in a row.
class ORBWELLNAV_API Toolbar {
public:
    enum Position : int {
        Left = 0,
        Top = 1,
        Right = 2,
        Bottom = 3,
        TopLeftCorner = 4,
        TopRightCorner = 5,
        BottomRightCorner = 6,
        BottomLeftCorner = 7
    };
    // The decoration slots run the other way: for grips and more-controls the horizontal picture
    // comes first, so these values cannot serve as an offset into them.
    enum Orientation : int { Vertical = 0, Horizontal = 1 };

    static const ColorRGBA DEFAULT_BACKGROUND_COLOR;
    static const ColorRGBA DEFAULT_BORDER_COLOR;
    static const ColorRGBA DEFAULT_HIGHLIGHT_COLOR;
    static const ColorRGBA DEFAULT_MOUSE_OVER_COLOR;
    static const ColorRGBA DEFAULT_MOUSE_DOWN_COLOR;
    static const ColorRGBA DEFAULT_OUTLINE_COLOR;
    static const ColorRGBA DEFAULT_SELECTED_COLOR;
    static const ColorRGBA DEFAULT_GRIP_COLOR;
    static const ColorRGBA DEFAULT_SEPARATOR_COLOR;

    Toolbar();
    virtual ~Toolbar();
    // Not copyable: a copy would hold the same list of counted textures and give back uses it
    // never took.
    Toolbar(const Toolbar&) = delete;
    Toolbar& operator=(const Toolbar&) = delete;

    virtual void ApplyItemChanges();
    virtual bool Create();
    virtual bool Destroy();
    virtual void Refresh();
    virtual void Draw();
    virtual bool OnMouseMove(int x, int y);
    virtual bool OnLeftMouseDown(int x, int y);
    virtual bool OnLeftMouseUp(int x, int y);
    virtual bool OnRightMouseDown(int x, int y);
    virtual bool OnRightMouseUp(int x, int y);

    // Accessors; none of them refreshes.
    void SetOrbwell(CameraOperations* ops) { orbwell = ops; }
    CameraOperations* GetOrbwell() const { return orbwell; }
    // Texture uses are counted at the renderer that is set when UpdateTextures runs. To change it
    // on a created toolbar, call Destroy first, so that the old renderer gets its decrements, and
    // Create afterwards.
    void SetRenderer(Renderer* r) { renderer = r; }
    Renderer* GetRenderer() const { return renderer; }
    Position GetPosition() const { return position; }
    Orientation GetOrientation() const { return orientation; }
    void SetCornerOffset(const Vector2& v) { cornerOffset = v; }
    const Vector2& GetCornerOffset() const { return cornerOffset; }
    void SetEdgeOffset(const Vector2& v) { edgeOffset = v; }
    const Vector2& GetEdgeOffset() const { return edgeOffset; }
    void SetInactiveOpacity(float v) { inactiveOpacity = v; }
    float GetInactiveOpacity() const { return inactiveOpacity; }
    void SetActiveOpacity(float v) { activeOpacity = v; }
    float GetActiveOpacity() const { return activeOpacity; }
    void SetBorderWidth(int v) { borderWidth = v; }
    int GetBorderWidth() const { return borderWidth; }
    void SetHighlightWidth(int v) { highlightWidth = v; }
    int GetHighlightWidth() const { return highlightWidth; }
    void SetPadding(int v) { padding = v; }
    int GetPadding() const { return padding; }
    void SetSectionGap(int v) { sectionGap = v; }
    int GetSectionGap() const { return sectionGap; }
    void SetBackgroundColor(const ColorRGBA& c) { backgroundColor = c; }
    void SetBorderColor(const ColorRGBA& c) { borderColor = c; }
    void SetHighlightColor(const ColorRGBA& c) { highlightColor = c; }
    void SetMouseOverColor(const ColorRGBA& c) { mouseOverColor = c; }
    void SetMouseDownColor(const ColorRGBA& c) { mouseDownColor = c; }
    void SetOutlineColor(const ColorRGBA& c) { outlineColor = c; }
    void SetSelectedColor(const ColorRGBA& c) { selectedColor = c; }
    void SetGripColor(const ColorRGBA& c) { gripColor = c; }
    void SetSeparatorColor(const ColorRGBA& c) { separatorColor = c; }
    const ToolbarItem::List& GetItems() const { return items; }
    // Edits made through this reference are not noticed by the toolbar: new icons are uncounted
    // and the layout is old until ApplyItemChanges is called.
    ToolbarItem::List& GetItems() { return items; }
    bool IsMouseInBounds() const { return mouseInBounds; }
    bool IsMouseInRegion() const { return mouseInRegion; }
    bool IsMouseDownOnGripHandle() const { return dragging; }
    // Stays true when the pointer is dragged off the pressed item with the button held, and turns
    // false on release.
    bool IsMouseDownOnItem() const { return pressedOnItem; }
    ChangingInTimeBox2& GetToolbarBounds() { return bounds; }
    ChangingInTimeBox2& GetToolbarRegion() { return region; }
    bool IsVisible() const { return visible; }
    bool IsDisabled() const { return disabled; }
    void SetOrientrixLocation(OrientrixParameters::Location l) { orientrixLocation = l; }
    OrientrixParameters::Location GetOrientrixLocation() const { return orientrixLocation; }
    const Box2& GetOrientrixBounds() const { return orientrixBounds; }
    bool GetWantAnimation() const { return wantAnimation; }
    void SetWantAnimation(bool v) { wantAnimation = v; }
    bool GetWantPositionAnimation() const { return wantPositionAnimation; }
    void SetWantPositionAnimation(bool v) { wantPositionAnimation = v; }
    bool GetWantSizeAnimation() const { return wantSizeAnimation; }
    void SetWantSizeAnimation(bool v) { wantSizeAnimation = v; }
    bool IsPositionAnimationInProgress() const { return positionAnimationRunning; }
    void SetPositionAnimationInProgress(bool v) { positionAnimationRunning = v; }
    bool IsSizeAnimationInProgress() const { return sizeAnimationRunning; }
    void SetSizeAnimationInProgress(bool v) { sizeAnimationRunning = v; }
    bool IsOpacityAnimationInProgress() const { return opacityAnimationRunning; }
    void SetOpacityAnimationInProgress(bool v) { opacityAnimationRunning = v; }
    // Not const, because reading a timed value can also end its change.
    double GetOpacity() { return opacity.GetValue(); }
    int GetViewportWidth() const { return viewportWidth; }
    int GetViewportHeight() const { return viewportHeight; }

    // Decoration pictures, each a texture drawn w x h pixels.
    void SetFlyoutIcon(TextureID id, int w, int h);
    void SetGripHandleIcon(Orientation o, TextureID id, int w, int h);
    void SetMoreControlsIcon(Orientation o, TextureID id, int w, int h);
    void SetCornerIcons(TextureID topLeft, TextureID topRight, TextureID bottomLeft, TextureID bottomRight,
                        int w, int h);
    void SetCornerHighlightedIcons(TextureID topLeft, TextureID topRight, TextureID bottomLeft,
                                   TextureID bottomRight, int w, int h);

    // Items by tag: a top-level item matches its own tag or one of its
    // sub-items' tags.
    bool IsItemEnabled(int tag) const;
    bool IsItemExcluded(int tag) const;
    bool IsItemHidden(int tag) const;
    // Matches only the tag a top-level item carries now, not the tags of its sub-items.
    bool IsItemSelected(int tag) const;
    // True when some top-level item currently shows this tag, which is also the case for a plain
    // button that has it.
    bool IsFlyoutItemChosen(int tag) const;
    bool SetItemEnabled(int tag, bool enabled);
    bool SetItemExcluded(int tag, bool excluded);
    // Returns false both when the sub-item is already shown and when no item has the tag.
    bool ChooseFlyoutItem(int tag);
    bool SetItemSelected(int tag, bool selected);

    bool AddObserver(ToolbarObserver* observer);
    void RemoveObserver(ToolbarObserver* observer);

    void PostRefresh();
    bool Update();
    bool UpdateItemState(unsigned int index);
    bool UpdateTextures(bool release);
    void SetDisabled(bool disabled);
    const std::wstring& GetTooltip() const;

    // Layout and docking.
    void SetPosition(Position p);
    void SetOrientation(Orientation o);
    void SetViewportSize(int w, int h);
    void SetRibbonSize(int w, int h);
    void SetSizeLimits(int maxWidth, int maxHeight);
    void SetOrientrixBounds(const Box2& b) { orientrixBounds = b; }
    void SetVisible(bool v);
    bool UpdateOpacity();
    double GetOpacityFromMousePosition();
    void RecalculateLayout();
    void ConstrainToViewport();
    bool ConvertToEdgePosition();
    void AdjustToOrientrix(double& xMin, double& xMax, double& yMin, double& yMax);
    int GetAvailableWidth(int height) const;
    int GetAvailableHeight(int width) const;
    void SetBoundsCenter(double x, double y);
    void SetBoundsExtent(double halfWidth, double halfHeight);
    bool AnimateBoundsCenter(double x, double y);
    bool AnimateBoundsExtent(double halfWidth, double halfHeight);
    bool DrawPositionAnimation();
    bool DrawSizeAnimation();
    bool DrawOpacityAnimation();
    void DrawBackground();
    void DrawBorders();
    void DrawItem(const ToolbarItem& item);
    void DrawLine(double x1, double y1, double x2, double y2, Renderer::MaterialParams& material) const;
    static bool IsPointInside(const Vector2& p, const Box2& box);
    // Takes the box by non-const reference because reading its timed values may update them.
    static bool IsPointInside(const Vector2& p, ChangingInTimeBox2& box);
    bool IsPointInBounds(int x, int y);

protected:
    // These base versions pass the event on to the observers. An override that does not call its
    // base version keeps the event from them, and for the flyout and mouse-down events also drops
    // the refresh they may ask for.
    virtual void OnItemClicked(const ToolbarItem& item);
    virtual void OnItemMouseDown(const ToolbarItem& item);
    virtual void OnItemMouseEnter(const ToolbarItem& item);
    virtual void OnItemMouseExit(const ToolbarItem& item);
    virtual void OnItemFlyoutOpened(ToolbarItem& item);
    virtual void OnItemContextMenu(const ToolbarItem& item);
    virtual void OnItemVisibilityChanged(const ToolbarItem& item);
    virtual void OnPositionChanged();
    virtual void OnToolbarDragged();

private:
    bool DrawBoundsAnimation(ChangingInTimeVector2& value, bool& running, bool& want);
    int FindTagMatch(int tag) const;
    // The index is meaningful only together with hoverValid; going through here gives callers the
    // single value -1 for no hover.
    int HoveredIndex() const { return hoverValid ? hoverIndex : -1; }
    void NotifyHoverChange(int oldHover);
    void BeginGripDrag();
    void DropGrip();
    Box2 CurrentBounds();
    bool IsBanded() const;
    int FirstOfType(ToolbarItem::Type t) const;
    void FillQuad(double x0, double x1, double y0, double y1, const ColorRGBA& c, int mode);
    Renderer::MaterialParams Material(const ColorRGBA& c, int mode, float lineWidth);
    ResourceIcon2D& FlyoutArrowIcon() { return decorations[0]; }
    // A timed value learns that its change ended only when read.
    static bool StillChanging(ChangingInTimeValueChain& v)
    {
        v.GetValue();
        return v.IsChangingInTime();
    }
    static bool StillChanging(ChangingInTimeVector2& v)
    {
        // Both parts are read before the results are combined. With a plain || on the two calls, y
        // would go unread while x is still changing and would not learn that its own change has
        // ended.
        const bool x = StillChanging(v.x);
        return StillChanging(v.y) || x;
    }

    CameraOperations* orbwell = nullptr;
    Renderer* renderer = nullptr;
    // Flyout arrow; grips (horizontal, vertical); more-controls (horizontal,
    // vertical); corners TL, TR, BL, BR; highlighted corners TL, TR, BL, BR.
    std::vector<ResourceIcon2D> decorations;
    ColorRGBA backgroundColor, borderColor, highlightColor, mouseOverColor, mouseDownColor, outlineColor,
        selectedColor, gripColor, separatorColor;
    Position position = Right;
    Orientation orientation = Vertical;
    Vector2 cornerOffset;
    Vector2 edgeOffset;
    float inactiveOpacity = 0.3f;
    float activeOpacity = 1.0f;
    int borderWidth = 2;
    int highlightWidth = 1;
    int padding = 2;
    int sectionGap = 5;
    int viewportWidth = 0, viewportHeight = 0;
    int ribbonWidth = 0, ribbonHeight = 0;
    int maxWidth = -1, maxHeight = -1;
    Box2 orientrixBounds;
    OrientrixParameters::Location orientrixLocation = OrientrixParameters::TopRight;
    // True only after a successful UpdateTextures, so it also says that Destroy has texture uses
    // to give back.
    bool created = false;
    bool visible = false;
    bool disabled = false;
    // Set by PostRefresh and cleared by Refresh; while it is set, further requests are dropped.
    bool refreshPosted = false;
    ChangingInTimeBox2 bounds;
    ChangingInTimeBox2 region;
    ChangingInTimeValueChain opacity{1.0};
    // Last pointer position passed to a mouse handler, kept up to date while the toolbar is
    // disabled too.
    int mouseX = 0, mouseY = 0;
    // Where the left button last went down. It is left as it was on release, so it has meaning
    // only during a press or drag.
    int downX = 0, downY = 0;
    bool mouseInBounds = false;
    bool mouseInRegion = false;
    bool leftDown = false;
    bool pressedOnItem = false;
    // Index of the pressed item, or -1. It is separate from the hover index because it must
    // survive the Update that handles the release; as items may change meanwhile, it is checked
    // against the count before use.
    int pressedIndex = -1;
    bool hoverValid = false;
    int hoverIndex = -1;
    bool dragging = false;
    // The value that edgeOffset is rebuilt from on each move of a grip drag, by adding the
    // distance from the press point.
    Vector2 dragStartOffset;
    ToolbarItem::List items;
    // One entry for each use counted at the renderer, duplicates included. Changing it anywhere
    // but in UpdateTextures would unbalance the counts.
    std::vector<TextureID> wantedTextures;
    std::wstring emptyTooltip;
    std::set<ToolbarObserver*> observers;
    bool positionAnimationRunning = false;
    bool opacityAnimationRunning = false;
    bool sizeAnimationRunning = false;
    bool wantAnimation = false;
    bool wantPositionAnimation = false;
    bool wantSizeAnimation = false;
};

} // namespace Orbwell
