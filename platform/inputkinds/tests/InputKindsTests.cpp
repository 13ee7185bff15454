// Key names and the button queries of the input events.
#include <gtest/gtest.h>

#include <string>

#include "inputkinds/InputEvents.h"

using namespace krUI;

TEST(KeyNames, NamesParseWithoutRegardToCase)
{
    const struct {
        const char* text;
        int32_t key;
    } cases[] = {
        {"s", 'S'},           {"S", 'S'},           {"+", '+'},          {"`", '`'},
        {"{", '{'},           {"~", '~'},           {"space", 32},       {"SPACE", 32},
        {"escape", Key_Escape}, {"Esc", Key_Escape}, {"pgdown", Key_PageDown}, {"PageUp", Key_PageUp},
        {"f1", Key_F1},       {"F24", Key_F24},     {"f25", -1},         {"", -1},
        {"ctrl", -1},         {"\x7f", -1},         {"\t", -1},          {"sx", -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(keyNameStringToKeyName(c.text), c.key) << c.text;
    EXPECT_EQ(keyNameStringToKeyName(nullptr), Key_None);
}

TEST(KeyNames, TableAndNamesRoundTrip)
{
    int count = 0;
    for (int32_t k = -2; k < 65600; ++k) {
        if (!isKeyName(k)) {
            EXPECT_EQ(enumName(static_cast<KeyName>(k), true), nullptr) << k;
            continue;
        }
        ++count;
        const char* display = enumName(static_cast<KeyName>(k), true);
        ASSERT_NE(display, nullptr) << k;
        EXPECT_EQ(keyNameStringToKeyName(display), k) << display;
        const std::string prefixed = enumName(static_cast<KeyName>(k), false);
        EXPECT_EQ(prefixed.rfind("Key_", 0), 0u);
    }
    // 65 + 4 printable keys, 12 + 8 special keys, 24 function keys.
    EXPECT_EQ(count, 69 + 20 + 24);
    EXPECT_FALSE(isKeyName('a'));
    EXPECT_STREQ(enumName(Key_Space, true), "Space");
    EXPECT_STREQ(enumName(static_cast<KeyName>('S'), false), "Key_S");
}

TEST(InputEvents, MouseButtonQueries)
{
    const krLinear::Point2 p(1, 2);
    const struct {
        int32_t newButton, buttons;
        bool press, release, down, active;
    } cases[] = {
        {1, 1, true, false, true, true},   {1, 0, false, true, false, true}, {0, 1, false, false, true, true},
        {0, 0, false, false, false, false}, {4, 5, true, false, true, true}, {4, 1, false, true, true, true},
    };
    for (const auto& c : cases) {
        MouseEvent e(p, p, p, c.newButton, c.buttons, 1, 0);
        EXPECT_EQ(e.isButtonPress(), c.press) << c.newButton << " " << c.buttons;
        EXPECT_EQ(e.isButtonRelease(), c.release) << c.newButton << " " << c.buttons;
        EXPECT_EQ(e.isButtonDown(), c.down) << c.newButton << " " << c.buttons;
        EXPECT_EQ(e.isButtonActive(), c.active) << c.newButton << " " << c.buttons;
    }
    MouseEvent e(krLinear::Point2(1, 2), krLinear::Point2(3, 4), krLinear::Point2(5, 6), 2, 2, 2, ShiftModifier);
    e.adjustScreenPosition(10, -1);
    EXPECT_EQ(e.getScreenXY(), krLinear::Point2(15, 5));
    EXPECT_EQ(e.getWindowXY(), krLinear::Point2(3, 4));
    EXPECT_EQ(e.getModifiers(), ShiftModifier);
    MouseEvent copy;
    copy = e;
    EXPECT_EQ(copy.getClickCount(), 2);
    EXPECT_EQ(copy.newButton(), 2);
}

TEST(InputEvents, TabletEventsAndThePenAsMouse)
{
    const krLinear::Point2 p(7, 8);
    const krLinear::Vector2 tilt(0.1, -0.2);
    TabletEvent press(TabletEvent::Press, TabletEvent::Stylus, TabletEvent::Eraser, p, p, p, tilt, 0.5, 30, true, 1,
                      AltModifier);
    EXPECT_TRUE(press.isButtonPress());
    EXPECT_TRUE(press.isButtonDown());
    EXPECT_EQ(press.getPointerType(), TabletEvent::Eraser);
    EXPECT_EQ(press.getTilt(), tilt);
    MouseEvent asMouse(press);
    EXPECT_TRUE(asMouse.isButtonPress());
    EXPECT_EQ(asMouse.getModifiers(), AltModifier);

    TabletEvent drag(TabletEvent::Move, TabletEvent::Stylus, TabletEvent::Pen, p, p, p, tilt, 0.4, 0, true, 0, 0);
    EXPECT_FALSE(drag.isButtonPress());
    EXPECT_TRUE(MouseEvent(drag).isButtonDown());
    EXPECT_FALSE(MouseEvent(drag).isButtonPress());
    TabletEvent hover(TabletEvent::Move, TabletEvent::Stylus, TabletEvent::Pen, p, p, p, tilt, 0, 0, false, 0, 0);
    EXPECT_FALSE(MouseEvent(hover).isButtonActive());
    TabletEvent release(TabletEvent::Release, TabletEvent::Stylus, TabletEvent::Pen, p, p, p, tilt, 0, 0, false, 0,
                        0);
    EXPECT_TRUE(release.isButtonRelease());
    EXPECT_TRUE(MouseEvent(release).isButtonRelease());
    EXPECT_EQ(TabletEvent().getDevice(), TabletEvent::NoDevice);
}

namespace {

// Records which overload each event reached.
class KindRecorder : public Handler {
public:
    std::string seen;
    bool answer = true;

private:
    bool event(TabletEvent&) override { return note("tablet"); }
    bool event(WheelEvent&) override { return note("wheel"); }
    bool event(MouseEvent&) override { return note("mouse"); }
    bool event(KeyEvent&) override { return note("key"); }
    bool note(const char* kind)
    {
        seen += kind;
        seen += ' ';
        return answer;
    }
};

}  // namespace

TEST(InputEvents, EachKindReachesItsOwnOverload)
{
    const krLinear::Point2 p(1, 1);
    MouseEvent mouse(p, p, p, 1, 1, 1, 0);
    TabletEvent tablet(TabletEvent::Press, TabletEvent::Stylus, TabletEvent::Pen, p, p, p, krLinear::Vector2(0, 0),
                       1, 0, true, 1, 0);
    KeyEvent key;
    WheelEvent wheel;
    Event* events[] = {&mouse, &tablet, &key, &wheel};
    KindRecorder handler;
    for (Event* e : events)
        EXPECT_TRUE(handler.handle(*e));
    EXPECT_EQ(handler.seen, "mouse tablet key wheel ");
    handler.answer = false;
    EXPECT_FALSE(mouse.deliverTo(handler));

    // The base answers false to every kind.
    Handler plain;
    for (Event* e : events)
        EXPECT_FALSE(plain.handle(*e));
}

TEST(InputEvents, ModifierAndClickQueries)
{
    const krLinear::Point2 p(0, 0);
    const struct {
        int32_t modifiers;
        bool ctrl, alt, shift;
    } cases[] = {
        {0, false, false, false},
        {ControlModifier, true, false, false},
        {AltModifier | ShiftModifier, false, true, true},
        {MetaModifier, false, false, false},
    };
    for (const auto& c : cases) {
        MouseEvent e(p, p, p, 0, 0, 0, c.modifiers);
        EXPECT_EQ(e.isCtrlDown(), c.ctrl) << c.modifiers;
        EXPECT_EQ(e.isAltDown(), c.alt) << c.modifiers;
        EXPECT_EQ(e.isShiftDown(), c.shift) << c.modifiers;
    }

    MouseEvent first(p, p, p, 1, 1, 1, 0);
    MouseEvent second(p, p, p, 1, 1, 2, 0);
    EXPECT_FALSE(first.isDoubleClick());
    EXPECT_TRUE(second.isDoubleClick());

    MouseEvent release(p, p, p, 1, 0, 1, 0);
    EXPECT_FALSE(release.isClickEvent());
    release.setClickEventInfo(false, true);
    EXPECT_TRUE(release.isClickEvent());
}
