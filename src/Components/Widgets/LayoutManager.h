// Keeps the utility windows of one document window in place: anchored to
// edges of the document window's client area, a margin inside it, snapped
// to nearby windows and edges, docked into chains that move together, and
// re-fitted when the document window moves or changes size.
#pragma once

#include <memory>
#include <vector>

#include "Base/Linear/Point.h"
#include "Base/Utility/ReferenceCount.h"
#include "UICommands/Entity.h"
#include "UICommands/Rectangle.h"
#include "controlset_export.h"

namespace krUI {

class DocumentWindow;
class LayoutManager;
class Name;
class UtilityWindow;
class Window;

class CONTROLSET_API LayoutItem {
public:
    // Side bits of a dock link: where the dependent lies of its anchor.
    enum Side : int { Above = 1, Left = 2, Below = 4, Right = 8, AnySide = 16 };

    struct DockLink {
        LayoutItem* item;
        int side;
        double offset;
    };

    LayoutItem(LayoutManager* manager, const Name* name);
    virtual ~LayoutItem();

    const Name* getName() const { return m_name.get(); }
    int getOptions() const { return m_options; }
    const Rectangle& getFrame() const { return m_frame; }
    const Rectangle& getBounds() const { return m_bounds; }
    bool isVisible() const { return m_visible; }
    int getDockMask() const { return m_dockMask; }
    const std::vector<DockLink>& anchors() const { return m_anchors; }
    const std::vector<DockLink>& dependents() const { return m_dependents; }

private:
    friend class LayoutManager;

    LayoutManager* m_manager;
    kr::Reference<const Name> m_name;
    int m_options;
    double m_offsets[4];
    int m_dockMask;
    bool m_visible;
    Rectangle m_bounds;
    Rectangle m_frame;
    int m_visit;
    bool m_nestedResize;
    bool m_forcedRefit;
    std::vector<DockLink> m_anchors;
    std::vector<DockLink> m_dependents;
};

class CONTROLSET_API LayoutManager : public Entity {
public:
    // Option bits of an item.
    enum Option : int {
        AnchorTop = 1,
        AnchorLeft = 2,
        AnchorBottom = 4,
        AnchorRight = 8,
        StretchHorizontal = 0x10,
        StretchVertical = 0x20,
        NoSnapOnto = 0x100,
    };

    explicit LayoutManager(DocumentWindow* window);
    ~LayoutManager() override;

    // NullError for a null name, DuplicateError for one already managed.
    void addLayout(const Name* name, const krLinear::Tuple2& size, int options, bool visible);
    // Offsets: left, top, right, bottom.
    void addLayoutWithOffset(const Name* name, const krLinear::Tuple2& size, int options,
                             const krLinear::Tuple4& offsets, bool visible);
    void showLayout(const Name* name);
    void hideLayout(const Name* name);
    // NullError for a null name or one not managed.
    void setFrame(const Name* name, const Rectangle& frame);
    bool getFrame(const Name* name, Rectangle& frame) const;
    bool getLayoutOptions(const Name* name, int& options) const;
    bool contains(const Name* name) const;
    const Name* getLayout(const krLinear::Point2& point) const;
    const Rectangle& parentFrame() const { return m_parentFrame; }
    void documentWindowMoved(DocumentWindow* window);
    // Sets the parent frame directly, as a report of the document window.
    void setParentFrame(const Rectangle& frame);

    const LayoutItem* getLayoutItem(const krString::CString& name) const;
    int getNumItems() const { return static_cast<int>(m_items.size()); }

private:
    friend class LayoutItem;

    void childWindowMoved(Window* window);
    void childWindowHide(Window* window);
    void childWindowRaise(Window* window);
    void childWindowDropped(Window* window);
    LayoutItem* findItem(const krString::CString& name) const;
    UtilityWindow* findUtilityWindow(const krString::CString& name) const;
    void layoutItemFrameModified(LayoutItem* item);
    void updateBoundaries();
    void doDock(LayoutItem* item);
    void doSnap(LayoutItem* item);

    // Placement rules.
    void applyFrame(LayoutItem* item, const Rectangle& requested);
    void moveItem(LayoutItem* item, double dx, double dy);
    void placeByAnchor(LayoutItem* dependent, LayoutItem* anchor);
    int dockSide(const LayoutItem* item, const LayoutItem* anchor, double& offset) const;
    void link(LayoutItem* anchor, LayoutItem* dependent, int side, double offset);
    void unlink(LayoutItem* anchor, LayoutItem* dependent);
    void removeAnchorLinks(LayoutItem* item, int side);
    void removeDependentLinks(LayoutItem* item, int side);
    bool inSubtree(const LayoutItem* item, const LayoutItem* root) const;
    Rectangle subtreeBounds(const LayoutItem* item) const;
    std::vector<LayoutItem*> connectedItems(LayoutItem* item);
    void collectConnected(LayoutItem* item, std::vector<LayoutItem*>& out);
    std::vector<LayoutItem*> columnAbove(LayoutItem* item) const;
    std::vector<LayoutItem*> columnBelow(LayoutItem* item) const;
    bool dockTo(LayoutItem* item, LayoutItem* anchor);
    bool snapTest(const LayoutItem* subject, const Rectangle& moving, const LayoutItem* target,
                  krLinear::Vector2& correction) const;
    bool pairSnap(LayoutItem* item, LayoutItem* target, LayoutItem* root);
    void setItemFrame(LayoutItem* item, const Rectangle& frame);
    void moveRule(LayoutItem* item, Rectangle requested);
    void resizeRule(LayoutItem* item, Rectangle requested);
    void nestedResize(LayoutItem* item, const Rectangle& requested);
    void setBounds(LayoutItem* item, const Rectangle& bounds);

    Rectangle m_parentFrame;
    std::vector<std::unique_ptr<LayoutItem>> m_items;
    DocumentWindow* m_window;
};

}  // namespace krUI
