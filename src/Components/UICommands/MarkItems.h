// Items of the marking menus and the small abstractions they draw through:
// measured texts, tooltips, images and the drawing interface. Coordinates
// are menu coordinates: single precision, origin at the menu centre, y up.
// The toolkit (the Qt folder) supplies the concrete texts, tooltips, images
// and render through krMarkToolkit.
#pragma once

#include <cstdint>
#include <string>

#include "Base/Linear/Point.h"
#include "Base/Linear/Range.h"
#include "Base/Utility/String.h"
#include "Base/Utility/Vector.h"
#include "cmdstage_export.h"

class krMarkMenu;
class krMarkLinearMenu;
class krMarkRender;
class krMarkTextItem;
class krMarkImageItem;
class krMarkOptionBoxItem;
class krMarkBitmapOverflowItem;

// A point with the direction it was placed in: 0 to 15 in sixteenths of a
// turn counter-clockwise from east, 17 the linear column, 18 free.
class CMDSTAGE_API krMarkPosition {
public:
    enum : int32_t { Linear = 17, Free = 18 };

    krMarkPosition() : x(0.0f), y(0.0f), direction(Free) {}
    krMarkPosition(float px, float py, int d) : x(px), y(py), direction(d) {}

    // In (-pi, pi]; 17 takes the angle of south, other values 0.
    static double directionAngle(int direction);

    void setDirection(int d, float radius);
    // Ignores directions above 15.
    void setCompassDirection(int d, float radius);
    void set(float px, float py)
    {
        x = px;
        y = py;
    }
    bool isOffAxis() const { return direction != 0 && direction != 4 && direction != 8 && direction != 12; }
    bool isSet() const { return !(direction == Free && x == 0.0f && y == 0.0f); }
    float length() const;
    float angle() const;

    float x;
    float y;
    int32_t direction;
};

class CMDSTAGE_API krMarkFontSpec {
public:
    enum Style : int32_t { Normal = 0, Bold = 1, Italic = 2, BoldItalic = 3 };

    krMarkFontSpec() : m_style(Normal), m_pointSize(12) {}
    krMarkFontSpec(const krString::IString& family, int style, int pointSize)
        : m_family(family), m_style(Normal), m_pointSize(pointSize)
    {
        setStyle(style);
    }

    const krString::IString& family() const { return m_family; }
    void setFamily(const krString::IString& family) { m_family = family; }
    int style() const { return m_style; }
    // 0 to 4; other values are ignored.
    void setStyle(int style)
    {
        if (style >= 0 && style <= 4)
            m_style = style;
    }
    int pointSize() const { return m_pointSize; }
    void setPointSize(int size) { m_pointSize = size; }

private:
    krString::IString m_family;
    int32_t m_style;
    int32_t m_pointSize;
};

// A text measured in the toolkit's font.
class CMDSTAGE_API krMarkStyledText {
public:
    krMarkStyledText(const krString::IString& text, const krMarkFontSpec& font);
    virtual ~krMarkStyledText();
    virtual void measure() = 0;

    const krString::IString& text() const { return m_text; }
    const krMarkFontSpec& font() const { return m_font; }
    // Both setters measure again.
    void setText(const krString::IString& text);
    void setFont(const krMarkFontSpec& font);
    float width() const { return m_width; }
    float height() const { return m_height; }

protected:
    float m_width;
    float m_height;

private:
    krMarkFontSpec m_font;
    krString::IString m_text;
};

class CMDSTAGE_API krTooltip {
public:
    explicit krTooltip(const krString::IString& text);
    virtual ~krTooltip();
    // The item's range in menu coordinates, the centre and pointer in window
    // pixels.
    virtual void layoutTip(const krLinear::Range2d& itemRange, const krLinear::Point2& centre,
                           const krLinear::Point2& pointer) = 0;
    virtual void setText(const krString::IString& text);
    virtual void drawTip(krMarkRender& render) = 0;
    virtual void screenBounds(const krLinear::Point2& point, krLinear::Range2d& range) const = 0;

    const krString::IString& text() const { return m_text; }

private:
    krString::IString m_text;
};

class CMDSTAGE_API krMarkImage {
public:
    virtual ~krMarkImage();
    virtual int width() const = 0;
    virtual int height() const = 0;
};

class CMDSTAGE_API krMarkRender {
public:
    virtual ~krMarkRender();
    virtual void drawLine(float x1, float y1, float x2, float y2) = 0;
    // Unused by the menus.
    virtual void drawHook(float, float, float, float) {}
    virtual void drawPanel(const krLinear::Point2& corner, const krLinear::Point2& size) = 0;
    virtual void drawCentreDot() = 0;
    virtual void drawImage(const krMarkImage* image, float x, float y) = 0;
    virtual void drawTextItem(const krMarkTextItem* item, float x, float y) = 0;
    virtual void drawOptionBox(const krMarkOptionBoxItem* box, float x, float y) = 0;
    virtual void translate(float dx, float dy) = 0;
};

class CMDSTAGE_API krMarkBadImageException {
public:
    explicit krMarkBadImageException(const char* message) : m_message(message) {}
    const char* message() const { return m_message.c_str(); }

private:
    std::string m_message;
};

class CMDSTAGE_API krMarkItem {
public:
    enum State : int32_t { Normal = 0, Disabled = 1, Highlighted = 2 };

    krMarkItem(int id, const krMarkPosition& position, void* data);
    virtual ~krMarkItem();
    krMarkItem(const krMarkItem&) = delete;
    krMarkItem& operator=(const krMarkItem&) = delete;

    virtual void setLabel(const krString::IString& label);
    // Ignored for the current state and values outside 0 to 2.
    virtual void setState(int state);
    virtual void center(krMarkPosition& out) const;
    virtual float width() const = 0;
    virtual float height() const = 0;
    virtual void draw(krMarkRender& render);
    virtual void drawItem(krMarkRender& render) = 0;

    const krString::IString& label() const { return m_label; }
    int id() const { return m_id; }
    void* data() const { return m_data; }
    void setData(void* data) { m_data = data; }
    int state() const { return m_state; }
    const krMarkPosition& position() const { return m_position; }
    void setPosition(const krMarkPosition& p) { m_position = p; }
    bool dirty() const { return m_dirty; }
    void setDirty(bool dirty) { m_dirty = dirty; }
    bool compact() const { return m_compact; }
    void setCompact(bool compact) { m_compact = compact; }
    bool overflowElement() const { return m_overflowElement; }
    void setOverflowElement(bool element) { m_overflowElement = element; }

    // The rectangle of the item's size around its centre.
    void bounds(float& top, float& left, float& bottom, float& right) const;
    krLinear::Range2d range() const;
    // Never for a disabled item; edges included.
    bool contains(float x, float y) const;

private:
    krString::IString m_label;
    krMarkPosition m_position;
    bool m_compact;
    int32_t m_id;
    int32_t m_state;
    bool m_dirty;
    void* m_data;
    bool m_overflowElement;
};

class CMDSTAGE_API krMarkMenuItem : public krMarkItem {
public:
    krMarkMenuItem(const krString::IString& label, const krString::IString& tooltip, int id,
                   const krMarkPosition& position, void* data);
    ~krMarkMenuItem() override;

    // The option box follows into and out of the disabled state.
    void setState(int state) override;
    virtual void setFixedWidth(float width);
    virtual void refresh();
    virtual void drawAtPointer(float x, float y, krMarkRender& render);
    virtual void drawTooltip(krMarkRender& render);

    krTooltip* tooltip() const { return m_tooltip; }
    bool linear() const { return m_linear; }
    void setLinear(bool linear) { m_linear = linear; }
    bool separatorBelow() const { return m_separatorBelow; }
    void setSeparatorBelow(bool separator) { m_separatorBelow = separator; }
    bool checkable() const { return m_checkable; }
    bool exclusive() const { return m_exclusive; }
    bool checked() const { return m_checked; }
    void setChecked(bool checked);
    void setRadioChecked(bool checked);
    float fixedWidth() const { return m_fixedWidth; }
    krMarkMenu* submenu() const { return m_submenu; }
    // Owned; the menu's parent item becomes this item.
    void setSubmenu(krMarkMenu* submenu);
    krMarkOptionBoxItem* optionBox() const { return m_optionBox; }
    // Owned.
    void setOptionBox(krMarkOptionBoxItem* box);

protected:
    virtual void refreshHook() {}

private:
    krTooltip* m_tooltip;
    bool m_linear;
    bool m_separatorBelow;
    bool m_checkable;
    bool m_exclusive;
    bool m_checked;
    float m_fixedWidth;
    krMarkMenu* m_submenu;
    krMarkOptionBoxItem* m_optionBox;
};

class CMDSTAGE_API krMarkTextItem : public krMarkMenuItem {
public:
    krMarkTextItem(const krString::IString& label, const krString::IString& tooltip, int id,
                   const krMarkPosition& position, const krMarkFontSpec& font, void* data);
    ~krMarkTextItem() override;

    void setLabel(const krString::IString& label) override;
    void center(krMarkPosition& out) const override;
    // Text height + 2; at least 60 wide, text width + 2 x height + 8, unless
    // a column forced a fixed width.
    float width() const override;
    float height() const override;
    void drawItem(krMarkRender& render) override;
    void drawAtPointer(float x, float y, krMarkRender& render) override;

    const krMarkStyledText* styledText() const { return m_text; }
    float textWidth() const;
    float textHeight() const;
    krMarkFontSpec font() const;

private:
    krMarkStyledText* m_text;
};

class CMDSTAGE_API krMarkImageItem : public krMarkMenuItem {
public:
    krMarkImageItem(const krString::IString& normal, const krString::IString& highlighted,
                    const krString::IString& disabled, const krString::IString& tooltip, int id,
                    const krMarkPosition& position, void* data);
    ~krMarkImageItem() override;

    float width() const override;
    float height() const override;
    void drawItem(krMarkRender& render) override;
    void drawAtPointer(float x, float y, krMarkRender& render) override;

    virtual void setNormalImage(const krString::IString& path);
    virtual void setHighlightedImage(const krString::IString& path);
    virtual void setDisabledImage(const krString::IString& path);
    virtual void setTooltip(const krString::IString& text);
    virtual void releaseImages();

    // Loads the three images with the process-wide loader; on failure
    // releases them and throws krMarkBadImageException.
    void loadImages();
    // The image of the current state; null without one.
    const krMarkImage* currentImage() const;
    const krMarkImage* normalImage() const { return m_images[0]; }
    const krMarkImage* highlightedImage() const { return m_images[1]; }
    const krMarkImage* disabledImage() const { return m_images[2]; }
    const krString::IString& path(int which) const { return m_paths[which]; }

private:
    krString::IString m_paths[3];
    krMarkImage* m_images[3];
};

class CMDSTAGE_API krMarkOptionBoxItem : public krMarkMenuItem {
public:
    krMarkOptionBoxItem(krMarkMenuItem* parent, int id, const krString::IString& tooltip, void* data);
    ~krMarkOptionBoxItem() override;

    void center(krMarkPosition& out) const override;
    // A square of the parent's height.
    float width() const override;
    float height() const override;
    // Places itself at the right end of its parent the first time.
    void drawItem(krMarkRender& render) override;

    krMarkMenuItem* parentItem() const { return m_parent; }

private:
    krMarkMenuItem* m_parent;
};

// Elements of a layered bitmap overflow group. The toolkit makes none, so
// menus never hold a group; the classes keep the group's data.
class CMDSTAGE_API krMarkBitmapOverflowItem : public krMarkItem {
public:
    krMarkBitmapOverflowItem(const krString::IString& a, const krString::IString& b, const krString::IString& c,
                             const krString::IString& d, int id, const krMarkPosition& position);
    ~krMarkBitmapOverflowItem() override;

    void setState(int state) override;
    float width() const override { return 0.0f; }
    float height() const override { return 0.0f; }
    void drawItem(krMarkRender&) override {}

    int layer() const { return m_layer; }
    bool needsRedraw() const { return m_redraw; }

private:
    krString::IString m_paths[4];
    int32_t m_layer;
    bool m_redraw;
};

class CMDSTAGE_API krMarkLayeredBitmapOverflow : public krMarkBitmapOverflowItem {
public:
    explicit krMarkLayeredBitmapOverflow(const krMarkPosition& position);
    ~krMarkLayeredBitmapOverflow() override;

    void append(krMarkBitmapOverflowItem* element);
    int count() const { return m_elements.size(); }
    float width() const override { return m_width; }
    float height() const override { return m_height; }
    // The element under the point becomes current and highlighted.
    void trackPoint(float x, float y);
    bool needsRedraw() const;
    void drawItem(krMarkRender& render) override;

private:
    kr::vector<krMarkBitmapOverflowItem*> m_elements;
    krMarkBitmapOverflowItem* m_current;
    float m_width;
    float m_height;
};

// What the menus make their items, texts, tooltips, images and menus with.
class CMDSTAGE_API krMarkToolkit {
public:
    virtual ~krMarkToolkit();
    virtual krMarkTextItem* createTextItem(const krString::IString& label, const krString::IString& tooltip, int id,
                                           const krMarkPosition& position, const krMarkFontSpec& font,
                                           void* data) = 0;
    // May throw krMarkBadImageException.
    virtual krMarkImageItem* createImageItem(const krString::IString& normal, const krString::IString& highlighted,
                                             const krString::IString& disabled, const krString::IString& tooltip,
                                             int id, const krMarkPosition& position, void* data) = 0;
    virtual krMarkStyledText* createStyledText(const krString::IString& text, const krMarkFontSpec& font) = 0;
    virtual krTooltip* createTooltip(const krString::IString& text) = 0;
    virtual krMarkBitmapOverflowItem* createBitmapOverflowItem(const krString::IString&, const krString::IString&,
                                                               const krString::IString&, const krString::IString&,
                                                               int, const krMarkPosition&)
    {
        return nullptr;
    }
    // The default image loader; never null.
    virtual krMarkImage* loadImage(const krString::IString& path) = 0;
    virtual krMarkMenu* createMarkMenu() = 0;
    virtual krMarkLinearMenu* createLinearMarkMenu() = 0;
};

// The process-wide toolkit; null until one is installed (the Qt toolkit
// installs itself when the library is loaded).
CMDSTAGE_API krMarkToolkit* markToolkit();
// Returns the previous toolkit.
CMDSTAGE_API krMarkToolkit* setMarkToolkit(krMarkToolkit* toolkit);

using krMarkImageLoader = krMarkImage* (*)(const krString::IString& path);
// Null restores the toolkit's loader. Returns the previous loader.
CMDSTAGE_API krMarkImageLoader setImageLoader(krMarkImageLoader loader);
// Null when the loader fails or there is no toolkit.
CMDSTAGE_API krMarkImage* loadMarkImage(const krString::IString& path);

CMDSTAGE_API krMarkMenu* createMarkMenu();
CMDSTAGE_API krMarkLinearMenu* createLinearMarkMenu();
