/*
 * Places, measures, draws and hit-tests the entries of marking menus. An item stores an anchor
 * position; center derives the middle of its rectangle from that and the item's size, and bounds,
 * range, contains and drawing build on center. Texts, tooltips and images come from a process-wide
 * toolkit, with an optional separate image loader, so both have to be installed before the items
 * that need them are built or loaded. Items own their tooltip, submenu, option box, text and
 * images, and delete them when they are replaced or destroyed. State changes run through setState,
 * which subclasses extend to pass the change on or to request a redraw.
 */
#include "UICommands/MarkItems.h"

#include <cmath>

#include "UICommands/MarkMenu.h"

namespace {

constexpr float kMarkTwoPiF = 6.2831855f;
constexpr double kMarkPi = 3.14159265358979323846;

// Both pointers are borrowed: replacing one deletes nothing, and the setters hand the old value
// back so that a caller can restore it.
krMarkToolkit* g_markToolkit = nullptr;
krMarkImageLoader g_markImageLoader = nullptr;

}  // namespace

// ---- positions --------------------------------------------------------------

double krMarkPosition::directionAngle(int direction)
{
    // The linear column hangs below the centre, so it shares the angle of south: 12 sixteenths of
    // a turn is about 4.712, which the wrap below turns into -1.571.
    if (direction == Linear)
        direction = 12;
    if (direction < 0 || direction > 15)
        return 0.0;
    const float a = static_cast<float>(direction) * kMarkTwoPiF * 0.0625f;
    double angle = a;
    if (angle > kMarkPi)
        angle -= static_cast<double>(kMarkTwoPiF);
    return angle;
}

// The direction is stored as given, so Linear stays 17 although its point is computed as for 12.
// Direction 4 with radius 10 gives about (0, 10). Free has angle 0 and lands at (radius, 0).
void krMarkPosition::setDirection(int d, float radius)
{
    direction = d;
    const float a = static_cast<float>(directionAngle(d));
    x = std::cos(a) * radius;
    y = std::sin(a) * radius;
}

void krMarkPosition::setCompassDirection(int d, float radius)
{
    if (d > 15)
        return;
    setDirection(d, radius);
}

float krMarkPosition::length() const
{
    return std::sqrt(x * x + y * y);
}

// At the origin atan2 gives 0, so an item anchored there is treated as lying to the east.
float krMarkPosition::angle() const
{
    return std::atan2(y, x);
}

// ---- texts, tooltips, images, renders ----------------------------------------

krMarkStyledText::krMarkStyledText(const krString::IString& text, const krMarkFontSpec& font)
    : m_width(0.0f), m_height(0.0f), m_font(font), m_text(text)
{
}

krMarkStyledText::~krMarkStyledText() = default;

// The text is stored before measuring, so that the subclass's measure can read the new one. The
// constructor can't measure, because measure is pure virtual there; a subclass has to do it once
// itself, or the size stays 0.
void krMarkStyledText::setText(const krString::IString& text)
{
    m_text = text;
    measure();
}

void krMarkStyledText::setFont(const krMarkFontSpec& font)
{
    m_font = font;
    measure();
}

krTooltip::krTooltip(const krString::IString& text) : m_text(text) {}
krTooltip::~krTooltip() = default;

void krTooltip::setText(const krString::IString& text)
{
    m_text = text;
}

krMarkImage::~krMarkImage() = default;
krMarkRender::~krMarkRender() = default;
krMarkToolkit::~krMarkToolkit() = default;

krMarkToolkit* markToolkit()
{
    return g_markToolkit;
}

krMarkToolkit* setMarkToolkit(krMarkToolkit* toolkit)
{
    krMarkToolkit* previous = g_markToolkit;
    g_markToolkit = toolkit;
    return previous;
}

krMarkImageLoader setImageLoader(krMarkImageLoader loader)
{
    krMarkImageLoader previous = g_markImageLoader;
    g_markImageLoader = loader;
    return previous;
}

krMarkImage* loadMarkImage(const krString::IString& path)
{
    // An installed loader replaces the toolkit's entirely: if it returns null, the toolkit isn't
    // tried. The caller owns the image; krMarkImageItem deletes the ones it gets.
    if (g_markImageLoader)
        return g_markImageLoader(path);
    return g_markToolkit ? g_markToolkit->loadImage(path) : nullptr;
}

krMarkMenu* createMarkMenu()
{
    return g_markToolkit ? g_markToolkit->createMarkMenu() : nullptr;
}

krMarkLinearMenu* createLinearMarkMenu()
{
    return g_markToolkit ? g_markToolkit->createLinearMarkMenu() : nullptr;
}

// ---- items ------------------------------------------------------------------

krMarkItem::krMarkItem(int id, const krMarkPosition& position, void* data)
    : m_position(position),
      m_compact(false),
      m_id(id),
      m_state(Normal),
      m_dirty(true),
      m_data(data),
      m_overflowElement(false)
{
}

krMarkItem::~krMarkItem() = default;

void krMarkItem::setLabel(const krString::IString& label)
{
    m_label = label;
}

void krMarkItem::setState(int state)
{
    if (state == m_state || state < 0 || state > Highlighted)
        return;
    // Reached only for a real change, so setting the same state again doesn't mark the item dirty.
    m_state = state;
    m_dirty = true;
}

// Moves the anchor outwards along its ray from the menu centre by half the width, or by a fifth
// when compact. An anchor at (30, 40) has length 50; with width 20 the radius becomes 60 and the
// centre (36, 48).
void krMarkItem::center(krMarkPosition& out) const
{
    const float f = m_compact ? 0.2f : 0.5f;
    out = m_position;
    if (!m_overflowElement) {
        const float a = m_position.angle();
        const float r = m_position.length() + width() * f;
        out.x = std::cos(a) * r;
        out.y = std::sin(a) * r;
        return;
    }
    // Overflow elements shift along each axis separately, away from the menu centre. On the axes
    // themselves the choice is fixed: x = 0 moves right, y = 0 moves down.
    out.x = m_position.x >= 0.0f ? m_position.x + width() * f : m_position.x - width() * f;
    out.y = m_position.y > 0.0f ? m_position.y + height() * f : m_position.y - height() * f;
}

void krMarkItem::draw(krMarkRender& render)
{
    drawItem(render);
}

// With y pointing up, top is the larger y value. center, width and height are virtual, so the
// rectangle follows each subclass's own layout.
void krMarkItem::bounds(float& top, float& left, float& bottom, float& right) const
{
    krMarkPosition c;
    center(c);
    const float w = width();
    const float h = height();
    left = c.x - w / 2.0f;
    right = c.x + w / 2.0f;
    top = c.y + h / 2.0f;
    bottom = c.y - h / 2.0f;
}

krLinear::Range2d krMarkItem::range() const
{
    float top, left, bottom, right;
    bounds(top, left, bottom, right);
    return krLinear::Range2d(krLinear::Point2(left, bottom), krLinear::Point2(right, top));
}

bool krMarkItem::contains(float x, float y) const
{
    if (m_state == Disabled)
        return false;
    float top, left, bottom, right;
    bounds(top, left, bottom, right);
    return left <= x && x <= right && bottom <= y && y <= top;
}

// ---- menu items -------------------------------------------------------------

krMarkMenuItem::krMarkMenuItem(const krString::IString& label, const krString::IString& tooltip, int id,
                               const krMarkPosition& position, void* data)
    : krMarkItem(id, position, data),
      m_tooltip(g_markToolkit ? g_markToolkit->createTooltip(tooltip) : nullptr),
      m_linear(false),
      m_separatorBelow(false),
      m_checkable(false),
      m_exclusive(false),
      m_checked(false),
      m_fixedWidth(0.0f),
      m_submenu(nullptr),
      m_optionBox(nullptr)
{
    // The text item's part doesn't exist yet at this point, so only the stored label is set;
    // krMarkTextItem passes the label to its styled text itself.
    krMarkItem::setLabel(label);
}

krMarkMenuItem::~krMarkMenuItem()
{
    delete m_optionBox;
    delete m_tooltip;
    delete m_submenu;
}

void krMarkMenuItem::setState(int state)
{
    // Has to run before the base call, which overwrites the old state. Disabled to Normal reaches
    // the box because the old state counts too, while Normal to Highlighted leaves the box alone.
    if (m_optionBox && (this->state() == Disabled || state == Disabled))
        m_optionBox->setState(state);
    krMarkItem::setState(state);
}

void krMarkMenuItem::setFixedWidth(float width)
{
    m_fixedWidth = width;
}

void krMarkMenuItem::refresh()
{
    refreshHook();
}

void krMarkMenuItem::drawAtPointer(float, float, krMarkRender&) {}

void krMarkMenuItem::drawTooltip(krMarkRender& render)
{
    if (m_tooltip)
        m_tooltip->drawTip(render);
}

// Calling this makes the item checkable even when checked is false.
void krMarkMenuItem::setChecked(bool checked)
{
    m_checked = checked;
    m_checkable = true;
}

// Marks the item as exclusive and leaves m_checkable as it was.
void krMarkMenuItem::setRadioChecked(bool checked)
{
    m_checked = checked;
    m_exclusive = true;
}

void krMarkMenuItem::setSubmenu(krMarkMenu* submenu)
{
    // Setting the current submenu again must do nothing, as the delete below would destroy the
    // menu about to be stored. Null removes and deletes the submenu.
    if (submenu == m_submenu)
        return;
    delete m_submenu;
    m_submenu = submenu;
    if (submenu)
        submenu->setParentItem(this);
}

void krMarkMenuItem::setOptionBox(krMarkOptionBoxItem* box)
{
    // Same guard as in setSubmenu: without it, the box would be deleted and then kept.
    if (box == m_optionBox)
        return;
    delete m_optionBox;
    m_optionBox = box;
}

// ---- text items -------------------------------------------------------------

krMarkTextItem::krMarkTextItem(const krString::IString& label, const krString::IString& tooltip, int id,
                               const krMarkPosition& position, const krMarkFontSpec& font, void* data)
    : krMarkMenuItem(label, tooltip, id, position, data),
      m_text(g_markToolkit ? g_markToolkit->createStyledText(label, font) : nullptr)
{
}

krMarkTextItem::~krMarkTextItem()
{
    delete m_text;
}

// Keeps the label and the measured text in step; width and height follow at once, since they are
// computed on each call.
void krMarkTextItem::setLabel(const krString::IString& label)
{
    krMarkMenuItem::setLabel(label);
    if (m_text)
        m_text->setText(label);
}

float krMarkTextItem::textWidth() const
{
    return m_text ? m_text->width() : 0.0f;
}

float krMarkTextItem::textHeight() const
{
    return m_text ? m_text->height() : 0.0f;
}

krMarkFontSpec krMarkTextItem::font() const
{
    return m_text ? m_text->font() : krMarkFontSpec();
}

float krMarkTextItem::height() const
{
    return textHeight() + 2.0f;
}

float krMarkTextItem::width() const
{
    const float fixed = fixedWidth();
    // A fixed width below 0.99 truncates to 0 and counts as not set; the added 0.01 lets a value
    // just under 1 through.
    if (static_cast<int>(fixed + 0.01f) != 0)
        return fixed;
    // A text of 80 by 14 has item height 16 and so width 80 + 32 + 8 = 120. A text 20 wide would
    // give 60 at that height, just the minimum.
    const float w = textWidth() + 2.0f * height() + 8.0f;
    return w < 60.0f ? 60.0f : w;
}

// Horizontally the anchor is the edge facing the menu centre, vertically the edge away from it: at
// (50, 40) with size 60 by 16 the centre is (80, 32). Linear items take the anchor as their top
// left corner. Within 1 of an axis the item stays centred on it, which absorbs the rounding that
// leaves tiny non-zero coordinates for directions such as 4.
void krMarkTextItem::center(krMarkPosition& out) const
{
    const krMarkPosition& p = position();
    const float w = width();
    const float h = height();
    out = p;
    if (p.x > 1.0f || linear())
        out.x = p.x + w / 2.0f;
    else if (p.x < -1.0f)
        out.x = p.x - w / 2.0f;
    if (p.y > 1.0f || linear())
        out.y = p.y - h / 2.0f;
    else if (p.y < -1.0f)
        out.y = p.y + h / 2.0f;
}

void krMarkTextItem::drawItem(krMarkRender& render)
{
    krMarkPosition c;
    center(c);
    render.drawTextItem(this, c.x, c.y);
    if (krMarkOptionBoxItem* box = optionBox())
        box->draw(render);
}

// Draws at the given point instead of the item's own position, and without the option box.
void krMarkTextItem::drawAtPointer(float x, float y, krMarkRender& render)
{
    render.drawTextItem(this, x, y);
}

// ---- image items ------------------------------------------------------------

krMarkImageItem::krMarkImageItem(const krString::IString& normal, const krString::IString& highlighted,
                                 const krString::IString& disabled, const krString::IString& tooltip, int id,
                                 const krMarkPosition& position, void* data)
    : krMarkMenuItem(normal, tooltip, id, position, data), m_paths{normal, highlighted, disabled},
      m_images{nullptr, nullptr, nullptr}
{
}

krMarkImageItem::~krMarkImageItem()
{
    releaseImages();
}

const krMarkImage* krMarkImageItem::currentImage() const
{
    switch (state()) {
    case Normal:
        return m_images[0];
    case Highlighted:
        return m_images[1];
    // Covers Disabled. The disabled image is optional, so this may be null even after a successful
    // load.
    default:
        return m_images[2];
    }
}

// The size follows the image of the current state, with 5 added, and is 0 when that state has no
// image.
float krMarkImageItem::width() const
{
    const krMarkImage* image = currentImage();
    return image ? static_cast<float>(image->width() + 5) : 0.0f;
}

float krMarkImageItem::height() const
{
    const krMarkImage* image = currentImage();
    return image ? static_cast<float>(image->height() + 5) : 0.0f;
}

void krMarkImageItem::drawItem(krMarkRender& render)
{
    krMarkPosition c;
    center(c);
    render.drawImage(currentImage(), c.x, c.y);
}

void krMarkImageItem::drawAtPointer(float x, float y, krMarkRender& render)
{
    render.drawImage(m_images[1], x, y);
}

// Changes the path and the label only; the pictures on hand stay until loadImages runs again. The
// other two path setters work the same way, without the label.
void krMarkImageItem::setNormalImage(const krString::IString& path)
{
    m_paths[0] = path;
    setLabel(path);
}

void krMarkImageItem::setHighlightedImage(const krString::IString& path)
{
    m_paths[1] = path;
}

void krMarkImageItem::setDisabledImage(const krString::IString& path)
{
    m_paths[2] = path;
}

void krMarkImageItem::setTooltip(const krString::IString& text)
{
    if (tooltip())
        tooltip()->setText(text);
}

// Nulling each pointer makes repeated calls harmless, which loadImages and the destructor rely on.
void krMarkImageItem::releaseImages()
{
    for (krMarkImage*& image : m_images) {
        delete image;
        image = nullptr;
    }
}

void krMarkImageItem::loadImages()
{
    // Frees the former images and also leaves the disabled slot null when its path is empty.
    releaseImages();
    m_images[0] = loadMarkImage(m_paths[0]);
    m_images[1] = loadMarkImage(m_paths[1]);
    bool bad = !m_images[0] || !m_images[1];
    if (!m_paths[2].isEmpty()) {
        m_images[2] = loadMarkImage(m_paths[2]);
        bad = bad || !m_images[2];
    }
    // A failure drops whatever did load, so the item has either a full set or none. The paths are
    // kept, so loading can be tried again.
    if (bad) {
        releaseImages();
        throw krMarkBadImageException("Error loading image for Marking Menu item");
    }
    // Size comes from the current state's image, so images of unequal size would make the item
    // change its rectangle when highlighted or disabled. A missing disabled image is skipped.
    for (int i = 1; i < 3; ++i) {
        if (m_images[i] &&
            (m_images[i]->width() != m_images[0]->width() || m_images[i]->height() != m_images[0]->height())) {
            releaseImages();
            throw krMarkBadImageException(
                "Error - marking menu image items should have the same dimensions for all its images");
        }
    }
}

// ---- option boxes -----------------------------------------------------------

krMarkOptionBoxItem::krMarkOptionBoxItem(krMarkMenuItem* parent, int id, const krString::IString& tooltip,
                                         void* data)
    : krMarkMenuItem(krString::IString(), tooltip, id, krMarkPosition(), data), m_parent(parent)
{
}

krMarkOptionBoxItem::~krMarkOptionBoxItem() = default;

// The position is already the box's centre, unlike the anchor of other items. Until the first draw
// places it, the box lies at the origin for hit tests.
void krMarkOptionBoxItem::center(krMarkPosition& out) const
{
    out = position();
}

float krMarkOptionBoxItem::width() const
{
    return m_parent ? m_parent->height() : 0.0f;
}

float krMarkOptionBoxItem::height() const
{
    return m_parent ? m_parent->height() : 0.0f;
}

void krMarkOptionBoxItem::drawItem(krMarkRender& render)
{
    krMarkPosition p = position();
    // A fresh box has a Free position at (0, 0), which counts as not set. For a parent centred at
    // x = 100, 80 wide and 16 high, x becomes 100 + 40 - 8 = 132, so both right edges meet at 140.
    // The result is stored, so a later move of the parent doesn't carry the box along unless its
    // position is reset.
    if (!p.isSet() && m_parent) {
        krMarkPosition pc;
        m_parent->center(pc);
        p.x = pc.x + m_parent->width() / 2.0f - width() / 2.0f;
        p.y = pc.y;
        setPosition(p);
    }
    render.drawOptionBox(this, p.x, p.y);
}

// ---- overflow ---------------------------------------------------------------

krMarkBitmapOverflowItem::krMarkBitmapOverflowItem(const krString::IString& a, const krString::IString& b,
                                                   const krString::IString& c, const krString::IString& d, int id,
                                                   const krMarkPosition& position)
    : krMarkItem(id, position, nullptr), m_paths{a, b, c, d}, m_layer(-1), m_redraw(false)
{
    setOverflowElement(true);
}

krMarkBitmapOverflowItem::~krMarkBitmapOverflowItem() = default;

void krMarkBitmapOverflowItem::setState(int state)
{
    const int before = this->state();
    krMarkItem::setState(state);
    // The base may refuse the value, so the states are compared instead of trusting the argument;
    // a refused or repeated state leaves the layer and the redraw flag alone.
    if (this->state() != before) {
        m_layer = -1;
        m_redraw = true;
    }
}

krMarkLayeredBitmapOverflow::krMarkLayeredBitmapOverflow(const krMarkPosition& position)
    : krMarkBitmapOverflowItem(krString::IString(), krString::IString(), krString::IString(), krString::IString(),
                               0, position),
      m_current(nullptr),
      m_width(0.0f),
      m_height(0.0f)
{
}

// The group owns its elements, so an element must be appended only once and not be deleted
// elsewhere.
krMarkLayeredBitmapOverflow::~krMarkLayeredBitmapOverflow()
{
    for (int i = 0; i < m_elements.size(); ++i)
        delete m_elements[i];
}

void krMarkLayeredBitmapOverflow::append(krMarkBitmapOverflowItem* element)
{
    if (!element)
        return;
    element->setOverflowElement(true);
    m_elements.push_back(element);
    // The group's size is the largest width and largest height seen, taken at append time:
    // elements of 20 by 8 and 12 by 10 give 20 by 10. Later size changes of an element aren't
    // picked up.
    if (element->width() > m_width)
        m_width = element->width();
    if (element->height() > m_height)
        m_height = element->height();
}

// Where elements overlap, the one appended first wins. Disabled elements are passed over, because
// contains refuses them.
void krMarkLayeredBitmapOverflow::trackPoint(float x, float y)
{
    krMarkBitmapOverflowItem* hit = nullptr;
    for (int i = 0; i < m_elements.size() && !hit; ++i)
        if (m_elements[i]->contains(x, y))
            hit = m_elements[i];
    // Moving within the same element, or staying outside them all, changes no state and so asks
    // for no redraw.
    if (hit == m_current)
        return;
    if (m_current)
        m_current->setState(Normal);
    m_current = hit;
    if (hit)
        hit->setState(Highlighted);
    // The group itself is highlighted as long as one of its elements is hit, and its own redraw
    // flag is raised when that changes.
    setState(hit ? Highlighted : Normal);
}

bool krMarkLayeredBitmapOverflow::needsRedraw() const
{
    if (krMarkBitmapOverflowItem::needsRedraw())
        return true;
    for (int i = 0; i < m_elements.size(); ++i)
        if (m_elements[i]->needsRedraw())
            return true;
    return false;
}

// Elements are drawn in append order, each at its own position.
void krMarkLayeredBitmapOverflow::drawItem(krMarkRender& render)
{
    for (int i = 0; i < m_elements.size(); ++i)
        m_elements[i]->draw(render);
}
