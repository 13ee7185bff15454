// Conversions between Qt's vocabulary and the UI model's.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QKeySequence>

#include "UICommands/ColorValue.h"
#include "UICommands/Errors.h"
#include "UICommands/Keybinding.h"
#include "UICommands/Names.h"
#include "Widgets/QtConvert.h"
#include "WidgetTestSupport.h"

namespace convertTest {

using namespace krUI;
using widgetTest::PaneHost;

// The local row is the pane height less Qt's row: in a pane 300 high, 0 gives 300, 100 gives 200
// and 299 gives 1. The bottom pixel row is therefore 1, not 0.
TEST(Convert, MouseRowsCountUpFromTheBottomOfThePane)
{
    PaneHost h(320, 300);
    QPointF g = h.qt->mapToGlobal(QPointF(0, 0));
    struct Row {
        int y;
        double local;
    } rows[] = {{0, 300}, {299, 1}, {100, 200}};
    for (const Row& r : rows) {
        QMouseEvent e(QEvent::MouseButtonPress, QPointF(7, r.y), g + QPointF(7, r.y), Qt::LeftButton, Qt::LeftButton,
                      Qt::ShiftModifier);
        MouseEvent m = createMouseEvent(h.qt, &e, 1);
        EXPECT_EQ(m.getLocalXY()[1], r.local) << r.y;
        EXPECT_EQ(m.getLocalXY()[0], 7);
        // Screen positions are not flipped; they stay in Qt's global coordinates, counted down
        // from the top.
        EXPECT_EQ(m.getScreenXY()[1], g.y() + r.y);
        EXPECT_EQ(m.newButton(), 1);
        EXPECT_EQ(m.getModifiers(), ShiftModifier);
        EXPECT_EQ(m.getClickCount(), 1);
    }
}

TEST(Convert, ButtonsAndModifiers)
{
    EXPECT_EQ(translateMouseButton(Qt::MiddleButton), 2);
    EXPECT_EQ(translateMouseButton(Qt::XButton2), 16);
    EXPECT_EQ(translateMouseButton(Qt::ExtraButton3), 0);
    // Buttons are single bits that combine: left 1, right 4 and first extra button 8 give 13.
    // Middle is 2 and the second extra button 16; a button beyond those gives 0.
    EXPECT_EQ(translateMouseButtons((Qt::LeftButton | Qt::RightButton | Qt::XButton1).toInt()), 1 | 4 | 8);
    int all = (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier).toInt();
    EXPECT_EQ(translateKeyboardModifiers(all), 15);
    // A modifier without a counterpart is dropped and leaves no stray bit, so the result stays
    // within 0 to 15.
    EXPECT_EQ(translateKeyboardModifiers(Qt::KeypadModifier), 0);
    EXPECT_EQ(keyModifiersToQtKeyModifiers(15).toInt(), all);
    EXPECT_EQ(extractModifierKey(Qt::Key_Alt), AltKey);
    EXPECT_EQ(extractModifierKey(Qt::Key_A), NoModifierKey);
}

TEST(Convert, TabletDevicesAndPointers)
{
    using DT = QInputDevice::DeviceType;
    EXPECT_EQ(translateTabletDevice(DT::Unknown, false), TabletEvent::NoDevice);
    EXPECT_EQ(translateTabletDevice(DT::Stylus, false), TabletEvent::Stylus);
    EXPECT_EQ(translateTabletDevice(DT::Stylus, true), TabletEvent::RotationStylus);
    EXPECT_EQ(translateTabletDevice(DT::Puck, false), TabletEvent::Puck);
    EXPECT_EQ(translateTabletDevice(DT::Airbrush, false), TabletEvent::Airbrush);
    // A device type without a match of its own, such as a mouse, counts as a stylus, whereas
    // Unknown gives NoDevice. The flag turns a plain stylus into a rotation stylus.
    EXPECT_EQ(translateTabletDevice(DT::Mouse, false), TabletEvent::Stylus);
    // The cast selects the overload that takes a device pointer; null is accepted there.
    EXPECT_EQ(translateTabletDevice(static_cast<const QPointingDevice*>(nullptr)), TabletEvent::NoDevice);
    EXPECT_EQ(translateTabletPointer(QPointingDevice::PointerType::Eraser), TabletEvent::Eraser);
    EXPECT_EQ(translateTabletPointer(QPointingDevice::PointerType::Cursor), TabletEvent::Cursor);
    EXPECT_EQ(translateTabletPointer(QPointingDevice::PointerType::Generic), TabletEvent::Pen);
}

TEST(Convert, PuckPressureIsOneAndPenPositionsKeepTheirFraction)
{
    widgetTest::appObject();
    QWidget w;
    w.setGeometry(10, 20, 100, 100);
    // Fractions that binary floating point holds exactly, so a position rounded to whole pixels on
    // the way would be noticed.
    QPointF g = w.mapToGlobal(QPointF(0, 0)) + QPointF(5.25, 6.5);
    QPointingDevice* puck = widgetTest::penDevice(QPointingDevice::PointerType::Cursor, QInputDevice::DeviceType::Puck);
    QTabletEvent e(QEvent::TabletPress, puck, QPointF(5.25, 6.5), g, 0.2, 3.0f, -4.0f, 0.0f, 12.0, 0.0f,
                   Qt::NoModifier, Qt::LeftButton, Qt::LeftButton);
    TabletEvent t = createTabletEvent(&e);
    // The event carries 0.2, but a puck has no pressure to speak of and is reported at full
    // pressure.
    EXPECT_EQ(t.getPressure(), 1.0);
    EXPECT_TRUE(t.isTouching());
    EXPECT_EQ(t.getDevice(), TabletEvent::Puck);
    EXPECT_EQ(t.getPointerType(), TabletEvent::Cursor);
    EXPECT_EQ(t.getType(), TabletEvent::Press);
    EXPECT_EQ(t.getClickCount(), 1);
    EXPECT_DOUBLE_EQ(t.getLocalXY()[0], 5.25);
    // Unlike the mouse rows above, the tablet position is not flipped: 6.5 stays 6.5 in a widget
    // 100 high.
    EXPECT_DOUBLE_EQ(t.getLocalXY()[1], 6.5);
    EXPECT_EQ(t.getTilt()[1], -4.0);
    EXPECT_EQ(t.getRotation(), 12.0);

    QTabletEvent hover(QEvent::TabletMove, widgetTest::penDevice(), QPointF(1, 1), g, 0.0, 0, 0, 0, 0, 0,
                       Qt::NoModifier, Qt::NoButton, Qt::NoButton);
    TabletEvent th = createTabletEvent(&hover);
    // A pen that moves with no pressure and no button down is hovering. Its click count is 0,
    // where the press above has 1.
    EXPECT_FALSE(th.isTouching());
    EXPECT_EQ(th.getType(), TabletEvent::Move);
    EXPECT_EQ(th.getClickCount(), 0);
}

// Printable keys keep their character code, while special keys are numbered from 65536. F1 to F24
// are consecutive: 65556 + 23 = 65579.
TEST(Convert, KeyTableBothWays)
{
    struct Pair {
        int name;
        int qt;
    } table[] = {{65536, Qt::Key_Escape}, {65547, Qt::Key_Clear},  {65548, Qt::Key_Home},
                 {65555, Qt::Key_PageDown}, {65556, Qt::Key_F1}, {65579, Qt::Key_F24},
                 {32, Qt::Key_Space},        {65, Qt::Key_A},      {96, Qt::Key_QuoteLeft},
                 {123, Qt::Key_BraceLeft},   {126, Qt::Key_AsciiTilde}};
    for (const Pair& p : table) {
        EXPECT_EQ(keyNameToQtKeyName(static_cast<KeyName>(p.name)), p.qt) << p.name;
        EXPECT_EQ(qtKeyNameToKeyName(p.qt), p.name) << p.qt;
    }
    // Qt names letter keys by their capitals, so the codes of 'a' to 'z' stand for no key and must
    // not be passed through as if they were printable names.
    for (int c = 97; c <= 122; ++c)
        EXPECT_EQ(qtKeyNameToKeyName(c), -1) << c;
    EXPECT_EQ(qtKeyNameToKeyName(Qt::Key_F25), -1);
    EXPECT_EQ(keyNameToQtKeyName(static_cast<KeyName>(0)), 0);
    // Both 0 and Key_None mean that there is no key and give 0, without an exception.
    EXPECT_EQ(keyNameToQtKeyName(Key_None), 0);
    // The two directions fail differently: an unknown Qt key gives -1, an unknown name throws. 97
    // lies in the lower-case gap and 65580 is one past F24.
    EXPECT_THROW(keyNameToQtKeyName(static_cast<KeyName>(97)), ImplError);
    EXPECT_THROW(keyNameToQtKeyName(static_cast<KeyName>(65580)), ImplError);
}

TEST(Convert, KeybindingsReadBackAsQtsOwnSequences)
{
    struct Case {
        const char* binding;
        const char* qt;
    } cases[] = {{"Ctrl+S", "Ctrl+S"}, {"Shift+Alt+F5", "Shift+Alt+F5"}, {"Escape", "Esc"}, {"Ctrl+Shift+Z", "Ctrl+Shift+Z"}};
    for (const Case& c : cases) {
        kr::Reference<Keybinding> k(new Keybinding(krString::CString(c.binding)));
        // Sequences are compared, not their text, so "Escape" may match Qt's shorter "Esc".
        EXPECT_EQ(keybindingToQKeySequence(k.get()), QKeySequence::fromString(QString::fromLatin1(c.qt)))
            << c.binding;
    }
    EXPECT_THROW(keybindingToQKeySequence(nullptr), NullError);
}

// Tab and Delete carry a control character as text. It is removed so that it is not taken for
// typed input, while the key itself stays. Delete is 0x7f, which a test for codes below 32 alone
// would miss.
TEST(Convert, KeyEventsDropControlCharactersButKeepTheKey)
{
    struct Case {
        int key;
        const char* text;
        bool empty;
    } cases[] = {{Qt::Key_Tab, "\t", true}, {Qt::Key_Delete, "\x7f", true}, {Qt::Key_A, "a", false}};
    for (const Case& c : cases) {
        QKeyEvent e(QEvent::KeyPress, c.key, Qt::ShiftModifier, QString::fromLatin1(c.text), true);
        KeyEvent k = createKeyEvent(&e, true);
        EXPECT_EQ(k.getText().length() == 0, c.empty) << c.key;
        EXPECT_EQ(k.getKey(), qtKeyNameToKeyName(c.key));
        EXPECT_TRUE(k.isPress());
        EXPECT_TRUE(k.isAutoRepeat());
        EXPECT_EQ(k.getModifiers(), ShiftModifier);
    }
    QKeyEvent shift(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    KeyEvent k = createKeyEvent(&shift, false);
    // A modifier pressed or released by itself is reported as the modifier key and not as an
    // ordinary key.
    EXPECT_EQ(k.getModifierKey(), ShiftKey);
    EXPECT_EQ(k.getKey(), Key_None);
}

TEST(Convert, Strings)
{
    // The last character lies outside the 16-bit range: two units in UTF-16 and four bytes in
    // UTF-8. A conversion that goes unit by unit would break it.
    krString::IString text(u"Gr\u00fc\u00dfe \U0001F600");
    QString q = IStringToQString(text);
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows, and "\x9fe" would be read as one number.
    EXPECT_EQ(q, QString::fromUtf8("Gr\xc3\xbc\xc3\x9f" "e \xf0\x9f\x98\x80"));
    EXPECT_EQ(QStringToIString(q).compare(text), 0);
    EXPECT_EQ(CStringToQString(QStringToCString(q)), q);
    kr::Reference<Label> label(QStringToLabel(q));
    // The label comes back with a count already taken for the caller. The Reference adds its own,
    // so the first is given back here to let the label die with it.
    label->unref();
    EXPECT_EQ(LabelToQString(label.get()), q);
    EXPECT_THROW(LabelToQString(nullptr), NullError);
    EXPECT_THROW(FilenameToQString(nullptr), NullError);
}

TEST(Convert, ColourModels)
{
    QColor c;
    float h, s, b, l;
    // A grey has no hue. QColor reports that as -1, whereas these functions give 360 with
    // saturation 0.
    UIQtUtil::getHSBFromQColor(QColor(128, 128, 128), h, s, b);
    EXPECT_EQ(h, 360.0f);
    EXPECT_EQ(s, 0.0f);
    UIQtUtil::getHSLFromQColor(QColor(128, 128, 128), h, s, l);
    EXPECT_EQ(h, 360.0f);
    EXPECT_EQ(s, 0.0f);
    // Hue is in degrees, and saturation and brightness are percentages; the CMYK parts further
    // down run from 0 to 1.
    UIQtUtil::getQColorFromHSB(360, 100, 100, c);
    EXPECT_TRUE(UIQtUtil::equivalent(c, QColor(255, 0, 0)));
    UIQtUtil::getQColorFromHSB(120, 100, 100, c);
    EXPECT_TRUE(UIQtUtil::equivalent(c, QColor(0, 255, 0)));
    UIQtUtil::getHSBFromQColor(QColor(0, 0, 255), h, s, b);
    EXPECT_FLOAT_EQ(h, 240.0f);
    EXPECT_FLOAT_EQ(s, 100.0f);
    EXPECT_FLOAT_EQ(b, 100.0f);
    // Round trips through HSL and CMYK.
    QColor samples[] = {QColor(200, 30, 90), QColor(10, 250, 120), QColor(255, 255, 0)};
    for (const QColor& in : samples) {
        UIQtUtil::getHSLFromQColor(in, h, s, l);
        UIQtUtil::getQColorFromHSL(h, s, l, c);
        // The way through floats and back to 8-bit channels may round, so a difference of one step
        // is allowed.
        EXPECT_NEAR(c.red(), in.red(), 1);
        EXPECT_NEAR(c.green(), in.green(), 1);
        EXPECT_NEAR(c.blue(), in.blue(), 1);
        float cy, m, y, k;
        UIQtUtil::getCMYKFromQColor(in, cy, m, y, k);
        UIQtUtil::getQColorFromCMYK(cy, m, y, k, c);
        EXPECT_NEAR(c.red(), in.red(), 1);
        EXPECT_NEAR(c.blue(), in.blue(), 1);
    }
    float cy, m, y, k;
    // For black the usual formula would divide by 1 - k = 0. The result here is fixed instead,
    // with cyan at 1 as well as k.
    UIQtUtil::getCMYKFromQColor(QColor(0, 0, 0), cy, m, y, k);
    EXPECT_EQ(k, 1.0f);
    EXPECT_EQ(cy, 1.0f);
}

TEST(Convert, ColourValuesOnEitherScale)
{
    QColor c;
    kr::Reference<ColorValue> bytes = ColorValue::FromRgba(10, 20, 30, 40);
    UIQtUtil::getQColorFromColorValue(bytes.get(), c, false);
    EXPECT_TRUE(UIQtUtil::equivalent(c, QColor(10, 20, 30, 40)));
    // The last argument asks for an opaque colour: the value's alpha of 40 is replaced by 255.
    UIQtUtil::getQColorFromColorValue(bytes.get(), c, true);
    EXPECT_EQ(c.alpha(), 255);
    // Integer arguments are on the 0 to 255 scale, floating point ones on 0 to 1. Here 0.5 becomes
    // 127.5 and rounds to 128.
    kr::Reference<ColorValue> unit = ColorValue::FromRgba(1.0, 0.5, 0.0, 1.0);
    UIQtUtil::getQColorFromColorValue(unit.get(), c, false);
    EXPECT_TRUE(UIQtUtil::equivalent(c, QColor(255, 128, 0, 255)));
}

TEST(Convert, IconModesAndStates)
{
    // The names cross over: the model's Highlight is Qt's Active, and the model's Active is Qt's
    // Selected. Numbers outside the mapping throw.
    EXPECT_EQ(UIQtUtil::getQtIconMode(IconState::Highlight), QIcon::Active);
    EXPECT_EQ(UIQtUtil::getQtIconMode(IconState::Active), QIcon::Selected);
    EXPECT_EQ(UIQtUtil::getQtIconState(IconMode::Alternate), QIcon::On);
    EXPECT_THROW(UIQtUtil::getQtIconMode(static_cast<IconState::EState>(4)), ImplError);
    EXPECT_THROW(UIQtUtil::getQtIconState(static_cast<IconMode::EMode>(2)), ImplError);
}

}  // namespace convertTest
