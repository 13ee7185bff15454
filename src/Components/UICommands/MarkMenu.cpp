/*
 * Builds a menu's item list, works out which item the pointer designates and draws the result. The
 * add functions give each item a fixed position and append it to one list, in which radial items
 * come first and the linear column takes the tail from m_linearStart on. After that, track() turns
 * pointer positions, relative to the menu's centre, into a hovered item and a changed flag, and
 * draw() paints the parent chain, the centre and then the items. Column and list sizes are
 * measured on first use and then kept, so a menu has to be filled before it is tracked or drawn.
 * The gesture flag and the centre images are shared by all menus, while the list form replaces
 * angle picking with plain rectangle tests.
 */
#include "UICommands/MarkMenu.h"

#include <cmath>

namespace {

constexpr float kMenuTwoPiF = 6.2831855f;
constexpr double kMenuPi = 3.14159265358979323846;

// Process-wide marking state, used on the UI thread only.
bool g_gestureMode = true;
// Shared by every menu and replaced only through replaceCentreImage(), so no menu's destructor
// frees them.
krMarkImage* g_centreNormal = nullptr;
krMarkImage* g_centreReturning = nullptr;

// The slot is cleared before loading, so if loading throws it holds null and not a pointer to the
// deleted image.
void replaceCentreImage(krMarkImage*& slot, const krString::IString& path)
{
    delete slot;
    slot = nullptr;
    if (!path.isEmpty())
        slot = loadMarkImage(path);
}

}  // namespace

// Takes effect in all menus at once: drawCentre() then draws nothing, and closestItemByAngle()
// measures to item positions instead of item centres.
void krMarkMenu::setGestureMode(bool on)
{
    g_gestureMode = on;
}

bool krMarkMenu::gestureMode()
{
    return g_gestureMode;
}

// Several defaults are markers: -1 for the column width and height means not measured yet, and -1
// for m_linearStart means no column. The angle tolerance starts at a quarter turn, the same as
// setAngleTolerance(90).
krMarkMenu::krMarkMenu()
    : m_overflow(nullptr),
      m_title(u"untitled"),
      m_innerRadius(25.0f),
      m_outerRadius(250.0f),
      m_itemRadius(30.0f),
      m_cardinalOnly(true),
      m_itemsVisible(true),
      m_beyondOuterRadius(false),
      m_changed(true),
      m_parentMenu(nullptr),
      m_parentOffsetX(0.0f),
      m_parentOffsetY(0.0f),
      m_hovered(nullptr),
      m_parentItem(nullptr),
      m_isLinear(false),
      m_radialHint(true),
      m_popupMode(1),
      m_columnWidth(-1.0f),
      m_columnHeight(-1.0f),
      m_showCentre(false),
      m_returning(false),
      m_directionCounter(4),
      m_linearStart(-1),
      m_angleTolerance(1.5707964f),
      m_overflowVisible(true),
      m_columnNeedsItems(false),
      m_inColumnLatch(false),
      m_tag(0)
{
}

// The menu owns its items and the overflow group. The parent menu, parent item and hovered item
// are plain references and are not deleted here.
krMarkMenu::~krMarkMenu()
{
    for (int i = 0; i < m_items.size(); ++i)
        delete m_items[i];
    delete m_overflow;
}

// Hands out directions in a falling cycle, 4 down to 0 and then 15 down again, without looking at
// the items. placeRadial() checks whether the result is taken; the counter has moved on by then,
// so a repeated automatic request tries the next direction.
int krMarkMenu::nextFreeDirection()
{
    const int direction = m_directionCounter;
    if (--m_directionCounter < 0)
        m_directionCounter = 15;
    return direction;
}

bool krMarkMenu::isDirectionFree(int direction) const
{
    if (direction < 0 || direction > 15)
        return false;
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i]->position().direction == direction)
            return false;
    return true;
}

// Takes ownership of the item. Items stay compact only while all of them lie on the axes: the
// first off-axis item switches compact off for the whole list, itself included, and m_cardinalOnly
// never returns to true.
void krMarkMenu::appendItem(krMarkItem* item)
{
    m_items.push_back(item);
    item->setCompact(m_cardinalOnly);
    if (m_cardinalOnly && item->position().isOffAxis()) {
        for (int i = 0; i < m_items.size(); ++i)
            m_items[i]->setCompact(false);
        m_cardinalOnly = false;
    }
}

// The shared measure for stacking, used both to place items and to size the panel, so the two
// agree. An item 20 high takes 22, or 24 with a separator below.
float krMarkMenu::stackHeight(const krMarkItem* item)
{
    float h = item->height() + 2.0f;
    const krMarkMenuItem* menuItem = dynamic_cast<const krMarkMenuItem*>(item);
    if (menuItem && menuItem->separatorBelow())
        h += 2.0f;
    return h;
}

// The direction is passed by reference so that the caller sees the one actually chosen. Success
// also guarantees that a toolkit exists, which is why the callers use markToolkit() without
// testing it again.
bool krMarkMenu::placeRadial(int& direction, float radius, krMarkPosition& position)
{
    if (direction == krMarkPosition::Free)
        direction = nextFreeDirection();
    if (!isDirectionFree(direction) || !markToolkit())
        return false;
    position.setDirection(direction, radius);
    return true;
}

krMarkMenuItem* krMarkMenu::addTextItem(const krString::IString& label, const krString::IString& tooltip, int id,
                                        int direction, const krMarkFontSpec& font, void* data)
{
    krMarkPosition p;
    // The radius is read at this moment, so a later setItemRadius() does not move items that are
    // already placed.
    if (!placeRadial(direction, m_itemRadius, p))
        return nullptr;
    // Text above and below the centre keeps clear of the centre marker.
    if (direction == 4 || direction == 12)
        p.setDirection(direction, m_itemRadius + 10.0f);
    krMarkMenuItem* item = markToolkit()->createTextItem(label, tooltip, id, p, font, data);
    if (item)
        appendItem(item);
    return item;
}

krMarkMenuItem* krMarkMenu::addImageItem(const krString::IString& normal, const krString::IString& highlighted,
                                         const krString::IString& disabled, const krString::IString& tooltip, int id,
                                         int direction, void* data)
{
    krMarkPosition p;
    if (!placeRadial(direction, m_itemRadius, p))
        return nullptr;
    krMarkMenuItem* item = markToolkit()->createImageItem(normal, highlighted, disabled, tooltip, id, p, data);
    if (item)
        appendItem(item);
    return item;
}

krMarkMenuItem* krMarkMenu::addTextSubmenu(const krString::IString& label, const krString::IString& tooltip,
                                           krMarkMenu* submenu, int direction, const krMarkFontSpec& font, void* data)
{
    // A submenu entry carries id 0; what sets it apart is the attached submenu, not its id.
    krMarkMenuItem* item = addTextItem(label, tooltip, 0, direction, font, data);
    if (item)
        item->setSubmenu(submenu);
    return item;
}

krMarkMenuItem* krMarkMenu::addImageSubmenu(const krString::IString& normal, const krString::IString& highlighted,
                                            const krString::IString& disabled, const krString::IString& tooltip,
                                            krMarkMenu* submenu, int direction, void* data)
{
    krMarkMenuItem* item = addImageItem(normal, highlighted, disabled, tooltip, 0, direction, data);
    if (item)
        item->setSubmenu(submenu);
    return item;
}

// Distance at which the next column item goes: a gap of 32 past the item radius, plus all items
// stacked so far. With an item radius of 30 and two items 20 high, that is 62 + 22 + 22 = 106.
float krMarkMenu::linearStartRadius() const
{
    float r = m_itemRadius + 32.0f;
    if (m_linearStart >= 0)
        for (int i = m_linearStart; i < m_items.size(); ++i)
            r += stackHeight(m_items[i]);
    return r;
}

// Every index from m_linearStart to the end counts as column, so radial items have to be added
// before the first linear one.
krMarkMenuItem* krMarkMenu::addLinearItem(const krString::IString& label, const krString::IString& tooltip, int id,
                                          const krMarkFontSpec& font, void* data)
{
    if (!markToolkit())
        return nullptr;
    krMarkPosition p;
    p.setDirection(krMarkPosition::Linear, m_linearStart < 0 ? m_itemRadius + 32.0f : linearStartRadius());
    krMarkMenuItem* item = markToolkit()->createTextItem(label, tooltip, id, p, font, data);
    if (!item)
        return nullptr;
    // Must come before appendItem(), while the size still equals the index the new item is about
    // to get.
    if (m_linearStart < 0)
        m_linearStart = m_items.size();
    item->setLinear(true);
    appendItem(item);
    return item;
}

// Creates the group on first use. x and y matter only then; a later call adds to the existing
// group and leaves its position alone. Once the group holds more than one element this returns
// null, and further elements go through addOverflowLayer().
krMarkItem* krMarkMenu::addOverflowItem(const krString::IString& a, const krString::IString& b,
                                        const krString::IString& c, const krString::IString& d, int id, float x,
                                        float y)
{
    if (m_overflow && m_overflow->count() > 1)
        return nullptr;
    krMarkBitmapOverflowItem* element =
        markToolkit() ? markToolkit()->createBitmapOverflowItem(a, b, c, d, id, krMarkPosition()) : nullptr;
    // Checked before the group is created, so a failed element does not leave an empty group
    // behind.
    if (!element)
        return nullptr;
    if (!m_overflow)
        m_overflow = new krMarkLayeredBitmapOverflow(krMarkPosition(x, y, krMarkPosition::Free));
    m_overflow->append(element);
    return element;
}

// Needs a group made by addOverflowItem() and places the new element at that group's position.
krMarkItem* krMarkMenu::addOverflowLayer(const krString::IString& a, const krString::IString& b,
                                         const krString::IString& c, const krString::IString& d, int id)
{
    if (!m_overflow || !markToolkit())
        return nullptr;
    krMarkBitmapOverflowItem* element = markToolkit()->createBitmapOverflowItem(a, b, c, d, id, m_overflow->position());
    if (element)
        m_overflow->append(element);
    return element;
}

krMarkOptionBoxItem* krMarkMenu::addOptionBox(int id, const krString::IString& tooltip, void* data)
{
    if (m_items.empty())
        return nullptr;
    krMarkMenuItem* last = dynamic_cast<krMarkMenuItem*>(m_items.back());
    if (!last)
        return nullptr;
    krMarkOptionBoxItem* box = new krMarkOptionBoxItem(last, id, tooltip, data);
    last->setOptionBox(box);
    return box;
}

// The separator adds 2 to the item's stack height, and the next item's offset is summed when that
// item is added. Call this right after the item it belongs to and before the next one.
void krMarkMenu::addSeparator()
{
    if (m_items.empty())
        return;
    krMarkMenuItem* last = dynamic_cast<krMarkMenuItem*>(m_items.back());
    if (last && last->linear())
        last->setSeparatorBelow(true);
}

krMarkItem* krMarkMenu::itemAt(int index) const
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    return m_items[index];
}

krMarkItem* krMarkMenu::itemInDirection(int direction) const
{
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i]->position().direction == direction)
            return m_items[i];
    return nullptr;
}

krMarkItem* krMarkMenu::overflowItem() const
{
    return m_overflow;
}

// Although called on one menu, this changes the centre marker of all menus and deletes the images
// used until now.
void krMarkMenu::setCentreImages(const krString::IString& normal, const krString::IString& returning)
{
    replaceCentreImage(g_centreNormal, normal);
    replaceCentreImage(g_centreReturning, returning);
}

void krMarkMenu::setShowCentre(bool show)
{
    m_showCentre = show;
}

void krMarkMenu::setItemRadius(float radius)
{
    m_itemRadius = radius;
}

// Besides bounding angle picking in track(), this radius is the target that a submenu's
// isBackInParent() tests against.
void krMarkMenu::setInnerRadius(float radius)
{
    m_innerRadius = radius;
}

void krMarkMenu::setOuterRadius(float radius)
{
    m_outerRadius = radius;
}

void krMarkMenu::setAngleTolerance(float degrees)
{
    m_angleTolerance = degrees * 3.1415927f / 180.0f;
}

void krMarkMenu::setTag(int tag)
{
    m_tag = tag;
}

void krMarkMenu::setRadialHint(bool radial)
{
    m_radialHint = radial;
}

void krMarkMenu::setColumnNeedsItems(bool needs)
{
    m_columnNeedsItems = needs;
}

bool krMarkMenu::showCentre() const
{
    return m_showCentre;
}

bool krMarkMenu::columnNeedsItems() const
{
    return m_columnNeedsItems;
}

void krMarkMenu::setPopupMode(int mode)
{
    m_popupMode = mode;
}

// The id is preset to -1, so a popup() that leaves it untouched reports no choice. The item's data
// pointer is dropped.
int krMarkMenu::popupForId(float x, float y, bool flag)
{
    int id = -1;
    void* data = nullptr;
    popup(x, y, id, data, flag);
    return id;
}

// Recurses through the parents first, so the outermost menu is painted first and this one last.
// The parent offset is the parent's centre as seen from this centre, and the translation is undone
// before anything of this menu is drawn.
void krMarkMenu::draw(krMarkRender& render, bool)
{
    if (m_parentMenu) {
        render.translate(m_parentOffsetX, m_parentOffsetY);
        m_parentMenu->draw(render, true);
        render.translate(-m_parentOffsetX, -m_parentOffsetY);
        if (!m_isLinear)
            render.drawLine(0.0f, 0.0f, m_parentOffsetX, m_parentOffsetY);
    }
    drawCentre(render);
    if (!m_itemsVisible)
        return;
    if (m_linearStart >= 0) {
        // Has to run before the first item's position is read, because the first measurement moves
        // the column items left by half the width.
        const float w = linearColumnWidth();
        const float h = linearColumnHeight();
        const krMarkPosition& first = m_items[m_linearStart]->position();
        render.drawPanel(krLinear::Point2(first.x, first.y), krLinear::Point2(w, h));
    }
    for (int i = 0; i < m_items.size(); ++i)
        m_items[i]->draw(render);
    if (m_overflow && m_overflowVisible)
        m_overflow->draw(render);
}

// The marker appears only outside gesture mode, and then only while the items are hidden or
// m_showCentre is set. Without a returning image it falls back to the normal one, and without that
// to a dot.
void krMarkMenu::drawCentre(krMarkRender& render)
{
    if (g_gestureMode)
        return;
    if (m_itemsVisible && !m_showCentre)
        return;
    if (m_returning && g_centreReturning)
        render.drawImage(g_centreReturning, 0.0f, 0.0f);
    else if (g_centreNormal)
        render.drawImage(g_centreNormal, 0.0f, 0.0f);
    else
        render.drawCentreDot();
}

// Moves the point into the parent's coordinates and compares its distance with the parent's inner
// radius. With an offset of (100, 0) and a radius of 25, the point (90, 0) is 10 away and counts
// as back.
bool krMarkMenu::isBackInParent(float x, float y)
{
    if (!m_parentMenu)
        return false;
    const float dx = x - m_parentOffsetX;
    const float dy = y - m_parentOffsetY;
    return std::sqrt(dx * dx + dy * dy) <= m_parentMenu->innerRadius();
}

// The first match in list order wins where rectangles overlap. An option box is tested only once
// its item contains the point, so a box area outside the item's rectangle is not hit.
krMarkItem* krMarkMenu::hitItem(float x, float y) const
{
    for (int i = 0; i < m_items.size(); ++i) {
        krMarkItem* item = m_items[i];
        if (!item->contains(x, y))
            continue;
        if (m_itemsVisible) {
            krMarkMenuItem* menuItem = dynamic_cast<krMarkMenuItem*>(item);
            if (menuItem && menuItem->optionBox() && menuItem->optionBox()->contains(x, y))
                return menuItem->optionBox();
        }
        return item;
    }
    return nullptr;
}

int krMarkMenu::closestItemByAngle(float x, float y) const
{
    // Starting from the tolerance makes it an exclusive limit: an item exactly that far off is not
    // chosen. On a tie the item added first stays.
    float best = m_angleTolerance;
    int result = -1;
    // Column items are left out; they are reached by rectangle only.
    const int end = m_linearStart < 0 ? m_items.size() : m_linearStart;
    const float pointer = std::atan2(y, x);
    for (int i = 0; i < end; ++i) {
        krMarkPosition p;
        if (g_gestureMode)
            p = m_items[i]->position();
        else
            m_items[i]->center(p);
        // Both angles lie between -pi and pi, so the plain difference can go the long way round.
        // For 170 and -170 degrees it is 340, which the next step folds to 20.
        float d = std::fabs(std::atan2(p.y, p.x) - pointer);
        if (static_cast<double>(d) >= kMenuPi)
            d = kMenuTwoPiF - d;
        if (d < best) {
            best = d;
            result = i;
        }
    }
    return result;
}

// The only place that changes m_hovered. Only Normal and Highlighted are swapped, so an item in
// another state keeps it even while hovered; currentItem() therefore checks the state as well.
// hoverChanged() runs for the old item before m_hovered moves on, and for the new one before it is
// highlighted.
void krMarkMenu::setHovered(krMarkItem* hit)
{
    if (hit == m_hovered)
        return;
    m_changed = true;
    if (krMarkItem* old = m_hovered) {
        hoverChanged(old);
        if (old->state() == krMarkItem::Highlighted)
            old->setState(krMarkItem::Normal);
    }
    m_hovered = hit;
    if (hit) {
        hoverChanged(hit);
        if (hit->state() == krMarkItem::Normal)
            hit->setState(krMarkItem::Highlighted);
    }
}

// Picks in order of precedence: item rectangle, overflow group, then angle and distance. A set
// lock, whether passed in or caused by the column, rules out the angle step.
void krMarkMenu::track(float x, float y, bool lock)
{
    m_changed = false;
    const bool columnCounts = !m_columnNeedsItems || m_itemsVisible;
    // The column tests stand before columnCounts on purpose: they update the latch, which would go
    // stale if they were skipped while the column does not count.
    if ((stillInLinearColumn(x, y) || inLinearColumn(x, y)) && columnCounts)
        lock = true;
    // With hidden items and a lock nothing is picked. The hover stays as it was, and the caller
    // only learns that something changed.
    if (!m_itemsVisible && lock) {
        m_changed = true;
        return;
    }
    krMarkItem* hit = columnCounts ? hitItem(x, y) : nullptr;
    if (m_overflow && m_itemsVisible && m_overflow->state() != krMarkItem::Disabled) {
        if (m_overflowVisible && m_overflow->contains(x, y))
            m_overflow->trackPoint(x, y);
        else if (m_overflow->state() == krMarkItem::Highlighted)
            m_overflow->trackPoint(1e30f, 1e30f);
    }
    const bool overflowIdle = !m_overflow || m_overflow->state() != krMarkItem::Highlighted;
    if (!hit && !lock && overflowIdle) {
        const int i = closestItemByAngle(x, y);
        const float d = std::sqrt(x * x + y * y);
        // Both limits are exclusive: with the defaults, only distances between 25 and 250 pick an
        // item by angle.
        if (i >= 0 && m_innerRadius < d && d < m_outerRadius)
            hit = m_items[i];
        // The virtual setter is called only when the limit is crossed, so an override is not run
        // on each pointer move. A distance equal to the outer radius still counts as inside.
        if (d > m_outerRadius && !m_beyondOuterRadius)
            setBeyondOuterRadius(true);
        if (d <= m_outerRadius && m_beyondOuterRadius)
            setBeyondOuterRadius(false);
    }
    setHovered(hit);
    // The group tracks its own highlight apart from m_hovered, so its need for a redraw has to be
    // added to the flag here.
    if (m_overflow && m_overflow->needsRedraw())
        m_changed = true;
}

void krMarkMenu::setBeyondOuterRadius(bool beyond)
{
    m_beyondOuterRadius = beyond;
}

// Empty hook for derived menus; setHovered() calls it for the item being left and for the one
// being entered.
void krMarkMenu::hoverChanged(krMarkItem*) {}

krMarkItem* krMarkMenu::currentItem() const
{
    if (m_overflow && m_overflow->state() == krMarkItem::Highlighted)
        return m_overflow;
    if (m_hovered && m_hovered->state() == krMarkItem::Highlighted)
        return m_hovered;
    return nullptr;
}

void krMarkMenu::drawCurrentAtPointer(float x, float y, krMarkRender& render)
{
    krMarkItem* current = currentItem();
    if (!current || current == m_overflow)
        return;
    if (krMarkMenuItem* item = dynamic_cast<krMarkMenuItem*>(current))
        item->drawAtPointer(x, y, render);
}

// The y axis points up, so top is the largest y and bottom the smallest. The overflow group is not
// included.
void krMarkMenu::itemsBounds(float& top, float& left, float& bottom, float& right) const
{
    top = left = bottom = right = 0.0f;
    for (int i = 0; i < m_items.size(); ++i) {
        float t, l, b, r;
        m_items[i]->bounds(t, l, b, r);
        if (t > top)
            top = t;
        if (l < left)
            left = l;
        if (b < bottom)
            bottom = b;
        if (r > right)
            right = r;
    }
}

// Finds the widest item, forces that width on the column and shifts each item left by half of it:
// widths of 80 and 120 give 120 and a shift of 60. The stored result also keeps the shift from
// being applied twice, so items added afterwards are neither measured nor moved.
float krMarkMenu::linearColumnWidth()
{
    if (m_columnWidth == -1.0f) {
        float w = 0.0f;
        if (m_linearStart >= 0) {
            for (int i = m_linearStart; i < m_items.size(); ++i)
                if (m_items[i]->width() > w)
                    w = m_items[i]->width();
            for (int i = m_linearStart; i < m_items.size(); ++i) {
                krMarkPosition p = m_items[i]->position();
                p.x -= w / 2.0f;
                m_items[i]->setPosition(p);
                if (krMarkMenuItem* item = dynamic_cast<krMarkMenuItem*>(m_items[i]))
                    item->setFixedWidth(w);
            }
        }
        m_columnWidth = w;
    }
    return m_columnWidth;
}

float krMarkMenu::linearColumnHeight()
{
    if (m_columnHeight == -1.0f) {
        float h = 0.0f;
        if (m_linearStart >= 0)
            for (int i = m_linearStart; i < m_items.size(); ++i)
                h += stackHeight(m_items[i]);
        m_columnHeight = h;
    }
    return m_columnHeight;
}

void krMarkMenu::linearColumnRect(float& top, float& left, float& bottom, float& right)
{
    top = left = bottom = right = 0.0f;
    if (m_linearStart < 0)
        return;
    // Measured first because it may still shift the items, and the left edge below must be the
    // shifted one.
    const float w = linearColumnWidth();
    const float h = linearColumnHeight();
    const krMarkPosition& first = m_items[m_linearStart]->position();
    left = first.x;
    right = first.x + w;
    top = first.y;
    // y falls downwards: a top of -62 and a height of 44 give a bottom of -106.
    bottom = first.y - h;
}

// Edges count as inside. A hit also sets the latch that stillInLinearColumn() keeps reading after
// the pointer has left the rectangle.
bool krMarkMenu::inLinearColumn(float x, float y)
{
    if (m_linearStart < 0)
        return false;
    float top, left, bottom, right;
    linearColumnRect(top, left, bottom, right);
    if (left <= x && x <= right && bottom <= y && y <= top) {
        m_inColumnLatch = true;
        return true;
    }
    return false;
}

// Once the pointer has entered the column, leaving it sideways or below does not release the
// latch; only rising above the top of the first item does. This keeps track() from jumping to a
// radial item by angle.
bool krMarkMenu::stillInLinearColumn(float x, float y)
{
    (void)x;
    if (m_linearStart < 0)
        return false;
    if (m_inColumnLatch && y > m_items[m_linearStart]->position().y)
        m_inColumnLatch = false;
    return m_inColumnLatch;
}

// ---- list menus -------------------------------------------------------------

krMarkLinearMenu::krMarkLinearMenu() : m_listWidth(-1.0f), m_listHeight(-1.0f)
{
    // Keeps the base draw() from drawing a line to the parent's centre.
    setLinear(true);
    setInnerRadius(0.0f);
    setItemRadius(0.0f);
}

krMarkLinearMenu::~krMarkLinearMenu() = default;

// Accepts null so that a failed creation passes straight through to the caller. Marking the item
// linear is what lets addSeparator() work on list entries.
krMarkMenuItem* krMarkLinearMenu::appendListItem(krMarkMenuItem* item)
{
    if (!item)
        return nullptr;
    appendItem(item);
    item->setLinear(true);
    return item;
}

krMarkMenuItem* krMarkLinearMenu::addListItem(const krString::IString& label, const krString::IString& tooltip,
                                              int id, const krMarkFontSpec& font, void* data)
{
    if (!markToolkit())
        return nullptr;
    // Stacks downwards from the centre at y 0: with items 20 high and no separators, the third one
    // goes to -44.
    float y = 0.0f;
    for (int i = 0; i < itemCount(); ++i)
        y -= stackHeight(itemAt(i));
    const krMarkPosition p(0.0f, y, krMarkPosition::Free);
    return appendListItem(markToolkit()->createTextItem(label, tooltip, id, p, font, data));
}

krMarkMenuItem* krMarkLinearMenu::addListImageItem(const krString::IString&, const krString::IString&,
                                                   const krString::IString&, const krString::IString&, int, void*)
{
    return nullptr;
}

krMarkMenuItem* krMarkLinearMenu::addListSubmenu(const krString::IString& label, const krString::IString& tooltip,
                                                 krMarkMenu* submenu, const krMarkFontSpec& font, void* data)
{
    krMarkMenuItem* item = addListItem(label, tooltip, 0, font, data);
    if (item)
        item->setSubmenu(submenu);
    return item;
}

krMarkMenuItem* krMarkLinearMenu::addListImageSubmenu(const krString::IString&, const krString::IString&,
                                                      const krString::IString&, const krString::IString&,
                                                      krMarkMenu*, void*)
{
    return nullptr;
}

// Measured once, usually when the panel is first drawn. Entries added later neither widen the list
// nor receive the common width, so fill the list first.
float krMarkLinearMenu::listWidth()
{
    if (m_listWidth == -1.0f) {
        float w = 0.0f;
        for (int i = 0; i < itemCount(); ++i)
            if (itemAt(i)->width() > w)
                w = itemAt(i)->width();
        for (int i = 0; i < itemCount(); ++i)
            if (krMarkMenuItem* item = dynamic_cast<krMarkMenuItem*>(itemAt(i)))
                item->setFixedWidth(w);
        m_listWidth = w;
    }
    return m_listWidth;
}

float krMarkLinearMenu::listHeight()
{
    if (m_listHeight == -1.0f) {
        float h = 0.0f;
        for (int i = 0; i < itemCount(); ++i)
            h += stackHeight(itemAt(i));
        m_listHeight = h;
    }
    return m_listHeight;
}

// The base draw() calls this before it draws the items, so the panel lies behind them and the
// common width is already set on them. Unlike the base version, it ignores gesture mode and item
// visibility.
void krMarkLinearMenu::drawCentre(krMarkRender& render)
{
    render.drawPanel(krLinear::Point2(0.0, 0.0), krLinear::Point2(listWidth(), listHeight()));
}

// Without an angle step or a lock, a pointer outside all item rectangles simply clears the hover.
void krMarkLinearMenu::track(float x, float y, bool)
{
    setChanged(false);
    setHovered(hitItem(x, y));
}

// Not a pure query: once the pointer is clear of the list, it tracks the parent and may change the
// parent's hover and changed flag.
bool krMarkLinearMenu::isBackInParent(float x, float y)
{
    krMarkMenu* parent = parentMenu();
    if (!parent)
        return false;
    float top, left, bottom, right;
    itemsBounds(top, left, bottom, right);
    // A margin of 10 around the items still belongs to the list, so small slips past the edge do
    // not close it. Items spanning x from 0 to 100 hold the pointer from -10 to 110.
    if (left - 10.0f <= x && x <= right + 10.0f && bottom - 10.0f <= y && y <= top + 10.0f)
        return false;
    const float px = x - parentOffsetX();
    const float py = y - parentOffsetY();
    // The lock limits the parent to rectangle hits, so that merely pointing in an item's direction
    // does not count as being on it.
    parent->track(px, py, true);
    krMarkItem* hovered = parent->hoveredItem();
    // Over anything but the entry that opened this list, the pointer is back in the parent. Still
    // on that entry, the question passes up to the parent, which checks against its own parent.
    if (!hovered || hovered != parentItem())
        return true;
    return parent->isBackInParent(px, py);
}
