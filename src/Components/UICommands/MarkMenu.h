// Marking menus: up to sixteen items around a centre by direction, an
// optional linear column below the centre, submenus, and a process-wide
// marking mode in which items stay hidden while a quick stroke is drawn.
// The model picks the item the pointer designates (rectangle first, then
// angle and distance) and draws through krMarkRender; the toolkit's menus
// implement popup.
#pragma once

#include "UICommands/MarkItems.h"

class CMDSTAGE_API krMarkMenu {
public:
    krMarkMenu();
    virtual ~krMarkMenu();
    krMarkMenu(const krMarkMenu&) = delete;
    krMarkMenu& operator=(const krMarkMenu&) = delete;

    // Direction 18 places automatically: 4, 3, 2, 1, 0, 15, ... Null for a
    // direction that is taken or outside 0 to 15.
    virtual krMarkMenuItem* addTextItem(const krString::IString& label, const krString::IString& tooltip, int id,
                                        int direction, const krMarkFontSpec& font, void* data);
    // May throw krMarkBadImageException, leaving the menu unchanged.
    virtual krMarkMenuItem* addImageItem(const krString::IString& normal, const krString::IString& highlighted,
                                         const krString::IString& disabled, const krString::IString& tooltip,
                                         int id, int direction, void* data);
    virtual krMarkMenuItem* addTextSubmenu(const krString::IString& label, const krString::IString& tooltip,
                                           krMarkMenu* submenu, int direction, const krMarkFontSpec& font,
                                           void* data);
    virtual krMarkMenuItem* addImageSubmenu(const krString::IString& normal, const krString::IString& highlighted,
                                            const krString::IString& disabled, const krString::IString& tooltip,
                                            krMarkMenu* submenu, int direction, void* data);
    virtual krMarkMenuItem* addLinearItem(const krString::IString& label, const krString::IString& tooltip, int id,
                                          const krMarkFontSpec& font, void* data);
    virtual krMarkItem* addOverflowItem(const krString::IString& a, const krString::IString& b,
                                        const krString::IString& c, const krString::IString& d, int id, float x,
                                        float y);
    virtual krMarkItem* addOverflowLayer(const krString::IString& a, const krString::IString& b,
                                         const krString::IString& c, const krString::IString& d, int id);
    // On the last item; null without items.
    virtual krMarkOptionBoxItem* addOptionBox(int id, const krString::IString& tooltip, void* data);
    // Marks the last item, when linear, as followed by a separator.
    virtual void addSeparator();
    virtual krMarkItem* itemAt(int index) const;
    virtual krMarkItem* itemInDirection(int direction) const;
    virtual krMarkItem* overflowItem() const;
    // Process-wide; an empty path leaves no image.
    virtual void setCentreImages(const krString::IString& normal, const krString::IString& returning);
    virtual void setShowCentre(bool show);
    virtual void setItemRadius(float radius);
    virtual void setInnerRadius(float radius);
    virtual void setOuterRadius(float radius);
    // In degrees.
    virtual void setAngleTolerance(float degrees);
    virtual void setTag(int tag);
    virtual void setRadialHint(bool radial);
    virtual void setColumnNeedsItems(bool needs);
    virtual bool showCentre() const;
    virtual bool columnNeedsItems() const;
    virtual void setPopupMode(int mode);
    // The chosen id, -1 when nothing was chosen.
    virtual int popupForId(float x, float y, bool flag);
    // Runs the menu at a screen point until the user chose or cancelled.
    virtual void popup(float x, float y, int& id, void*& data, bool flag) = 0;
    virtual void draw(krMarkRender& render, bool all);
    virtual bool isBackInParent(float x, float y);
    virtual void track(float x, float y, bool lock);
    virtual void drawCentre(krMarkRender& render);
    virtual void setBeyondOuterRadius(bool beyond);
    virtual void hoverChanged(krMarkItem* item);

    int itemCount() const { return m_items.size(); }
    float innerRadius() const { return m_innerRadius; }
    float outerRadius() const { return m_outerRadius; }
    float itemRadius() const { return m_itemRadius; }
    float angleTolerance() const { return m_angleTolerance; }
    krMarkItem* hoveredItem() const { return m_hovered; }
    bool changed() const { return m_changed; }
    bool isLinear() const { return m_isLinear; }
    bool itemsVisible() const { return m_itemsVisible; }
    void setItemsVisible(bool visible) { m_itemsVisible = visible; }
    bool beyondOuterRadius() const { return m_beyondOuterRadius; }
    bool returning() const { return m_returning; }
    void setReturning(bool returning) { m_returning = returning; }
    krMarkMenu* parentMenu() const { return m_parentMenu; }
    void setParentMenu(krMarkMenu* parent) { m_parentMenu = parent; }
    void setParentOffset(float x, float y)
    {
        m_parentOffsetX = x;
        m_parentOffsetY = y;
    }
    float parentOffsetX() const { return m_parentOffsetX; }
    float parentOffsetY() const { return m_parentOffsetY; }
    krMarkMenuItem* parentItem() const { return m_parentItem; }
    void setParentItem(krMarkMenuItem* item) { m_parentItem = item; }
    const krString::IString& title() const { return m_title; }
    void setTitle(const krString::IString& title) { m_title = title; }
    bool radialHint() const { return m_radialHint; }
    int popupMode() const { return m_popupMode; }
    int getTag() const { return m_tag; }
    bool cardinalOnly() const { return m_cardinalOnly; }
    int linearStart() const { return m_linearStart; }

    // The overflow group when highlighted, else the hovered item when
    // highlighted, else null.
    krMarkItem* currentItem() const;
    void drawCurrentAtPointer(float x, float y, krMarkRender& render);
    // The union of the item rectangles and the origin.
    void itemsBounds(float& top, float& left, float& bottom, float& right) const;
    // Zeros without a column.
    void linearColumnRect(float& top, float& left, float& bottom, float& right);
    bool inLinearColumn(float x, float y);
    bool stillInLinearColumn(float x, float y);
    bool inColumnLatch() const { return m_inColumnLatch; }

    // The first enabled item whose rectangle holds the point (its option
    // box when visible and hit too).
    krMarkItem* hitItem(float x, float y) const;
    // The index of the radial item closest in angle within the tolerance;
    // -1 for none.
    int closestItemByAngle(float x, float y) const;
    float linearColumnWidth();
    float linearColumnHeight();

    // Process-wide marking mode (initially on).
    static void setGestureMode(bool on);
    static bool gestureMode();

protected:
    int nextFreeDirection();
    bool isDirectionFree(int direction) const;
    void appendItem(krMarkItem* item);
    void setLinear(bool linear) { m_isLinear = linear; }
    void setChanged(bool changed) { m_changed = changed; }
    void setHovered(krMarkItem* item);
    float linearStartRadius() const;
    // Height + 2, plus 2 more with a separator below.
    static float stackHeight(const krMarkItem* item);

private:
    // Resolves an automatic direction; false when the place is taken.
    bool placeRadial(int& direction, float radius, krMarkPosition& position);

    kr::vector<krMarkItem*> m_items;
    krMarkLayeredBitmapOverflow* m_overflow;
    krString::IString m_title;
    float m_innerRadius;
    float m_outerRadius;
    float m_itemRadius;
    bool m_cardinalOnly;
    bool m_itemsVisible;
    bool m_beyondOuterRadius;
    bool m_changed;
    krMarkMenu* m_parentMenu;
    float m_parentOffsetX;
    float m_parentOffsetY;
    krMarkItem* m_hovered;
    krMarkMenuItem* m_parentItem;
    bool m_isLinear;
    bool m_radialHint;
    int32_t m_popupMode;
    float m_columnWidth;
    float m_columnHeight;
    bool m_showCentre;
    bool m_returning;
    int32_t m_directionCounter;
    int32_t m_linearStart;
    float m_angleTolerance;
    bool m_overflowVisible;
    bool m_columnNeedsItems;
    bool m_inColumnLatch;
    int32_t m_tag;
};

// The list form: text items stacked in one column of equal width on a
// panel whose top-left corner is the menu centre; selection by rectangle.
class CMDSTAGE_API krMarkLinearMenu : public krMarkMenu {
public:
    krMarkLinearMenu();
    ~krMarkLinearMenu() override;

    virtual krMarkMenuItem* appendListItem(krMarkMenuItem* item);
    virtual krMarkMenuItem* addListItem(const krString::IString& label, const krString::IString& tooltip, int id,
                                        const krMarkFontSpec& font, void* data);
    // Lists hold no image items: always null.
    virtual krMarkMenuItem* addListImageItem(const krString::IString& normal, const krString::IString& highlighted,
                                             const krString::IString& disabled, const krString::IString& tooltip,
                                             int id, void* data);
    virtual krMarkMenuItem* addListSubmenu(const krString::IString& label, const krString::IString& tooltip,
                                           krMarkMenu* submenu, const krMarkFontSpec& font, void* data);
    virtual krMarkMenuItem* addListImageSubmenu(const krString::IString& normal,
                                                const krString::IString& highlighted,
                                                const krString::IString& disabled, const krString::IString& tooltip,
                                                krMarkMenu* submenu, void* data);
    virtual void listHook(int, int, int) {}
    // Both computed once; the width is forced on every item.
    virtual float listWidth();
    virtual float listHeight();

    bool isBackInParent(float x, float y) override;
    void track(float x, float y, bool lock) override;
    void drawCentre(krMarkRender& render) override;

private:
    float m_listWidth;
    float m_listHeight;
};
