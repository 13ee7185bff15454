// A toolkit for the marking-menu model tests: texts measure 10 units per
// character and a fixed height, images are named by their size
// ("img:WxH"), and menus pop up by choosing a scripted item.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "UICommands/MarkMenu.h"

namespace krMarkTest {

// Converts a UTF-8 literal to the library's string type, so tests can pass plain literals to calls
// that take an IString.
inline krString::IString ws(const char* text)
{
    return krString::IString(text, krString::UTF8Encoding);
}

struct Settings {
    float textHeight = 18.0f;
    // The index of the item a pop-up chooses; -1 chooses nothing.
    int choose = -1;
    // Goes up on each popup() call, also when nothing is chosen, so a test can tell a menu that
    // was shown and dismissed from one that was not shown.
    int popups = 0;
};

// The static inside an inline function is one object shared by all sources that include this
// header. A value set in one test therefore lasts until something resets it, which the
// ToolkitScope constructor does.
inline Settings& settings()
{
    static Settings s;
    return s;
}

class TestStyledText : public krMarkStyledText {
public:
    // A virtual call made while the base constructor runs would not reach this override, so the
    // text is measured here, once the base part exists.
    TestStyledText(const krString::IString& text, const krMarkFontSpec& font) : krMarkStyledText(text, font)
    {
        TestStyledText::measure();
    }
    void measure() override
    {
        // "Open" has 4 characters and becomes 40 units wide. The height is read at this moment, so
        // a later change of textHeight affects only texts measured after it.
        m_width = 10.0f * static_cast<float>(text().length());
        m_height = settings().textHeight;
    }
};

class TestTooltip : public krTooltip {
public:
    using krTooltip::krTooltip;
    // Layout and drawing do nothing, and screenBounds leaves the caller's range as it was passed
    // in.
    void layoutTip(const krLinear::Range2d&, const krLinear::Point2&, const krLinear::Point2&) override {}
    void drawTip(krMarkRender&) override {}
    void screenBounds(const krLinear::Point2&, krLinear::Range2d&) const override {}
};

class TestImage : public krMarkImage {
public:
    TestImage(int w, int h) : m_w(w), m_h(h) {}
    int width() const override { return m_w; }
    int height() const override { return m_h; }

private:
    int m_w;
    int m_h;
};

class TestImageItem : public krMarkImageItem {
public:
    // Loads the images as part of construction, so creating the item is a single step for the
    // toolkit.
    TestImageItem(const krString::IString& n, const krString::IString& h, const krString::IString& d,
                  const krString::IString& tip, int id, const krMarkPosition& p, void* data)
        : krMarkImageItem(n, h, d, tip, id, p, data)
    {
        loadImages();
    }
};

// Gives both menu kinds the same scripted popup. The base depends on the template parameter, so
// itemAt has to be reached through this->.
template <class Base>
class TestMenuOf : public Base {
public:
    // Answers at once from the script and ignores the position. With choose = 2 the item at index
    // 2 supplies id and data; when itemAt gives null, as the default choose of -1 expects, the
    // result is id -1 and null data.
    void popup(float, float, int& id, void*& data, bool) override
    {
        ++settings().popups;
        krMarkItem* item = this->itemAt(settings().choose);
        id = item ? item->id() : -1;
        data = item ? item->data() : nullptr;
    }
};

using TestMenu = TestMenuOf<krMarkMenu>;
using TestLinearMenu = TestMenuOf<krMarkLinearMenu>;

class TestToolkit : public krMarkToolkit {
public:
    // Like the other create methods, this returns a new heap object and keeps no pointer to it, so
    // the toolkit does not free what it makes.
    krMarkTextItem* createTextItem(const krString::IString& label, const krString::IString& tooltip, int id,
                                   const krMarkPosition& position, const krMarkFontSpec& font, void* data) override
    {
        return new krMarkTextItem(label, tooltip, id, position, font, data);
    }
    krMarkImageItem* createImageItem(const krString::IString& normal, const krString::IString& highlighted,
                                     const krString::IString& disabled, const krString::IString& tooltip, int id,
                                     const krMarkPosition& position, void* data) override
    {
        return new TestImageItem(normal, highlighted, disabled, tooltip, id, position, data);
    }
    krMarkStyledText* createStyledText(const krString::IString& text, const krMarkFontSpec& font) override
    {
        return new TestStyledText(text, font);
    }
    krTooltip* createTooltip(const krString::IString& text) override { return new TestTooltip(text); }
    // "img:WxH" is an image of that size; anything else fails to load.
    krMarkImage* loadImage(const krString::IString& path) override
    {
        int w = 0, h = 0;
        // sscanf returns how many numbers it read. "img:20" yields 1 and gives null, while
        // "img:20x20?disabled" yields 2 and gives a 20 by 20 image, since text after the second
        // number is ignored. Tests use such suffixes to get distinct paths of equal size.
        if (std::sscanf(path.asUTF8(), "img:%dx%d", &w, &h) != 2)
            return nullptr;
        return new TestImage(w, h);
    }
    krMarkMenu* createMarkMenu() override { return new TestMenu; }
    krMarkLinearMenu* createLinearMarkMenu() override { return new TestLinearMenu; }
};

// Installs the test toolkit for one test and restores the process state.
class ToolkitScope {
public:
    // Members are initialised in declaration order, so m_toolkit is fully built before its address
    // is installed. The gesture mode is only read here, to be put back later.
    ToolkitScope() : m_previous(setMarkToolkit(&m_toolkit)), m_gesture(krMarkMenu::gestureMode())
    {
        settings() = Settings();
        m_loader = setImageLoader(nullptr);
    }
    // The body runs before the members are destroyed, so the old toolkit is back in place before
    // m_toolkit goes away. Settings are left as they are; the next scope resets them.
    ~ToolkitScope()
    {
        setMarkToolkit(m_previous);
        setImageLoader(m_loader);
        krMarkMenu::setGestureMode(m_gesture);
    }
    // A copy would restore the process state a second time, and its own m_toolkit would not be the
    // one installed.
    ToolkitScope(const ToolkitScope&) = delete;
    ToolkitScope& operator=(const ToolkitScope&) = delete;

private:
    TestToolkit m_toolkit;
    krMarkToolkit* m_previous;
    krMarkImageLoader m_loader;
    bool m_gesture;
};

// Records what a menu draws.
class RecordingRender : public krMarkRender {
public:
    void drawLine(float x1, float y1, float x2, float y2) override { log.push_back(fmt("line", x1, y1, x2, y2)); }
    void drawPanel(const krLinear::Point2& c, const krLinear::Point2& s) override
    {
        log.push_back(fmt("panel", c[0], c[1], s[0], s[1]));
    }
    void drawCentreDot() override { log.push_back("dot"); }
    void drawImage(const krMarkImage* image, float x, float y) override
    {
        // Unused numbers are logged as zeros: an image drawn at 5, 7 gives "image 5 7 0 0", and a
        // null image starts with "noimage" instead.
        log.push_back(fmt(image ? "image" : "noimage", x, y, 0, 0));
    }
    void drawTextItem(const krMarkTextItem* item, float x, float y) override
    {
        // The empty word makes fmt begin with a space, so the label "Open" at 3, 4 logs "text Open
        // 3 4 0 0". The label stays outside fmt's fixed buffer and is not cut by it.
        log.push_back(std::string("text ") + item->label().asUTF8() + fmt("", x, y, 0, 0));
    }
    void drawOptionBox(const krMarkOptionBoxItem*, float x, float y) override { log.push_back(fmt("box", x, y, 0, 0)); }
    void translate(float dx, float dy) override { log.push_back(fmt("translate", dx, dy, 0, 0)); }

    std::vector<std::string> log;

private:
    // %g drops trailing zeros and keeps six significant digits, so 35.0 is logged as "35" and
    // expected strings must be written that way.
    static std::string fmt(const char* what, double a, double b, double c, double d)
    {
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, "%s %g %g %g %g", what, a, b, c, d);
        return buffer;
    }
};

}  // namespace krMarkTest
