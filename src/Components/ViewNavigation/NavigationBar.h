// The navigation bar: one toolbar of navigation items docked to a viewport
// edge or beside the orientation cube. It runs no command itself; clicks,
// menu requests and flyout choices reach its observers as item tags.
#pragma once

#include "ViewNavigation/Helmdial.h"
#include "ViewNavigation/Toolbar.h"

#include <set>
#include <string>

namespace Orbwell {

class NavigationBar;
class NavigationBarToolbarObserver;

// Receives what happens on the bar as item tags and points. A point is the item's right and bottom
// edge, where a menu can open. The bar keeps a bare pointer, so an observer must be removed before
// it is deleted.
class ORBWELLNAV_API NavigationBarObserver {
public:
    // Only stores the pointer; AddObserver does the registering.
    explicit NavigationBarObserver(NavigationBar* observed) : bar(observed) {}
    NavigationBarObserver(const NavigationBarObserver&) = default;
    NavigationBarObserver& operator=(const NavigationBarObserver&) = default;
    virtual ~NavigationBarObserver();

    NavigationBar* GetNavigationBar() const { return bar; }

    virtual void OnItemClicked(int tag) = 0;
    virtual bool OnItemContextMenu(int tag, int x, int y) = 0;
    // The tag comes in as the button's current one and goes out as the choice. Answering true with
    // the tag unchanged counts as no choice.
    virtual bool OnFlyoutPressed(int& tag, int x, int y) = 0;
    virtual bool OnCornerButtonPressed(int x, int y) = 0;
    virtual void OnItemsPopulated() = 0;
    // The tag the user chose from the more-controls list; 0 for none.
    virtual int OnMoreControlsPressed(int x, int y) = 0;
    virtual void OnMoreControlsVisibilityChanged(bool visible) = 0;
    // Items appended here stand between the two section separators.
    virtual void OnPopulateApplicationItems(ToolbarItem::List& items) = 0;
    // True for a drag of the toolbar, false for its other position changes.
    virtual void OnPositionChanged(bool dragged) = 0;

private:
    NavigationBar* bar;
};

// Owns its toolbar from Create to Destroy; the operations, the renderer and the observers are
// borrowed. Location, visibility and the cube button's exclusion may be set before Create, as the
// bar keeps them and applies them to the toolbar it builds.
class ORBWELLNAV_API NavigationBar {
public:
    // Each edge is one above the toolbar's own position value, which leaves 0 for the linked
    // state. The casts between the two enums depend on this order.
    enum Location : int { LinkedToOrientrix = 0, LeftEdge = 1, TopEdge = 2, RightEdge = 3, BottomEdge = 4 };

    // Item tags of the bar's own items.
    enum ItemTag : int {
        TopCornerTag = 1,
        BottomCornerTag = 2,
        GripTag = 3,
        MoreControlsTag = 4,
        OrientrixTag = 5,
        // The wheel tags must run without a gap, since PopulateItems steps through them and
        // derives icons and strings by offset.
        FirstWheelTag = 6,
        LastWheelTag = 12,
        StoryboardTag = 13,
        // Application items are recognised by standing between these two tags in the list, not by
        // their own tags.
        SectionStartTag = 44,
        SectionEndTag = 45
    };

    NavigationBar();
    // Destroys a toolbar the owner left behind.
    virtual ~NavigationBar();
    NavigationBar(const NavigationBar&) = delete;
    NavigationBar& operator=(const NavigationBar&) = delete;

    virtual bool Create();
    virtual bool Destroy();
    virtual void Draw();
    virtual bool OnMouseMove(int x, int y);
    virtual bool OnLeftMouseDown(int x, int y);
    virtual bool OnLeftMouseUp(int x, int y);
    virtual bool OnRightMouseDown(int x, int y);
    virtual bool OnRightMouseUp(int x, int y);
    virtual bool ChooseFlyoutItem(int tag);
    virtual bool IsFlyoutItemChosen(int tag) const;
    virtual bool SetItemEnabled(int tag, bool enabled);
    virtual bool IsItemEnabled(int tag) const;
    virtual bool SetItemExcluded(int tag, bool excluded);
    virtual bool IsItemExcluded(int tag) const;
    virtual bool SetItemSelected(int tag, bool selected);
    virtual bool IsItemSelected(int tag) const;

    // Create needs this and the renderer, and passes both to the toolbar; a later change does not
    // reach a toolbar already built.
    void SetOrbwell(CameraOperations* ops) { orbwell = ops; }
    CameraOperations* GetOrbwell() const { return orbwell; }
    void SetRenderer(Renderer* r) { renderer = r; }
    Renderer* GetRenderer() const { return renderer; }
    Toolbar* GetToolbar() const { return toolbar; }
    // Reads the stored location, which GetLocation refreshes from the toolbar.
    bool IsLinkedToOrientrix() const { return location == LinkedToOrientrix; }

    bool IsMouseInBounds() const;
    bool IsMouseInRegion() const;
    bool IsMouseDownOnItem() const;
    bool IsPointInBounds(int x, int y) const;
    void SetViewportSize(int w, int h);
    void SetVisible(bool v);
    bool IsVisible() const;
    const std::wstring& GetTooltip() const;
    void SetLocation(Location l, const Vector2& offset);
    Location GetLocation();
    const Vector2& GetLocationOffset();
    void SetLinkedToOrientrix(bool linked);
    void SetOrientrixIsVisible(bool v);
    void SetActiveHelmdial(Helmdial::WheelType type);
    Helmdial::WheelType GetActiveHelmdial() const { return activeWheel; }
    bool IsItemHidden(int tag) const;

    bool AddObserver(NavigationBarObserver* observer);
    void RemoveObserver(NavigationBarObserver* observer);

protected:
    friend class NavigationBarToolbarObserver;

    // Create takes ownership of the result, and null makes it fail. An override may supply a
    // derived toolbar.
    virtual Toolbar* InstantiateToolbar();
    virtual void PopulateItems();
    virtual void PopulateApplicationItems();
    virtual void OnItemClicked(const ToolbarItem& item);
    virtual bool OnItemPressed(const ToolbarItem& item);
    virtual bool OnItemFlyoutPressed(ToolbarItem& item);
    virtual bool OnItemContextMenu(const ToolbarItem& item);
    virtual void OnItemVisibilityChanged(const ToolbarItem& item);
    virtual void OnItemsPopulated();
    virtual void OnPopulateApplicationItems();
    virtual void OnPositionChanged(bool dragged);

private:
    void ApplyLocationToToolbar();
    void UpdateSeparators();
    void ClickedTag(int tag);

    CameraOperations* orbwell = nullptr;
    Renderer* renderer = nullptr;
    Toolbar* toolbar = nullptr;
    NavigationBarToolbarObserver* toolbarObserver = nullptr;
    Location location = LinkedToOrientrix;
    Vector2 locationOffset;
    bool visible = true;
    // Kept apart from cubeButtonExcluded, the caller's request, so that the request takes effect
    // again once the cube is gone.
    bool orientrixVisible = false;
    bool cubeButtonExcluded = false;
    // Type 8 is the one for which SetActiveHelmdial clears the selection.
    Helmdial::WheelType activeWheel = Helmdial::WheelType(8);
    // GetTooltip returns a reference, so it needs this string when there is no toolbar.
    std::wstring tooltip;
    std::set<NavigationBarObserver*> observers;
};

// The bar's listener on its own toolbar.
class ORBWELLNAV_API NavigationBarToolbarObserver : public ToolbarObserver {
public:
    // Passes toolbar events to the bar's protected virtual handlers, so overrides in a derived bar
    // see them.
    NavigationBarToolbarObserver(Toolbar* toolbar, NavigationBar* owner)
        : ToolbarObserver(toolbar), bar(owner)
    {
    }

    void OnItemClicked(const ToolbarItem& item) override { bar->OnItemClicked(item); }
    bool OnItemMouseDown(const ToolbarItem& item) override { return bar->OnItemPressed(item); }
    void OnItemMouseEnter(const ToolbarItem&) override {}
    void OnItemMouseExit(const ToolbarItem&) override {}
    bool OnItemFlyoutOpened(ToolbarItem& item) override { return bar->OnItemFlyoutPressed(item); }
    bool OnItemContextMenu(const ToolbarItem& item) override { return bar->OnItemContextMenu(item); }
    void OnItemVisibilityChanged(const ToolbarItem& item) override { bar->OnItemVisibilityChanged(item); }
    void OnPositionChanged() override { bar->OnPositionChanged(false); }
    void OnToolbarDragged() override { bar->OnPositionChanged(true); }

private:
    NavigationBar* bar;
};

} // namespace Orbwell
