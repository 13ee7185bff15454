/*
 * Converts between Qt's values and those of the UI model: input events, key names, strings,
 * colours and icon states. The functions keep no state between calls; the only shared data is a
 * constant key table that serves both directions of key lookup. The event builders sit on top of
 * the small translators for buttons, modifiers, keys and pen devices, and read what they need from
 * the Qt event at once. HSL conversions go through the HSB ones, so hue and grey handling live in
 * a single pair of functions. Where a conversion has no answer, some functions return a neutral
 * value and others raise an error, so check which before relying on a result.
 */
#include "Widgets/QtConvert.h"

#include <cmath>

#include <QDesktopServices>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>
#include <QTabletEvent>
#include <QUrl>
#include <QWidget>

#include "UICommands/ColorValue.h"
#include "UICommands/Errors.h"
#include "UICommands/Keybinding.h"
#include "UICommands/Names.h"
#include "Widgets/QtInteractivePane.h"

namespace krUI {

MouseEvent::Button translateMouseButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return MouseEvent::LeftButton;
    case Qt::MiddleButton:
        return MouseEvent::MiddleButton;
    case Qt::RightButton:
        return MouseEvent::RightButton;
    case Qt::XButton1:
        return MouseEvent::XButton1;
    case Qt::XButton2:
        return MouseEvent::XButton2;
    // Qt has more buttons than the UI model. The rest, like "no button", end here.
    default:
        return MouseEvent::NoButton;
    }
}

int translateMouseButtons(int qtButtons)
{
    static const Qt::MouseButton kButtons[] = {Qt::LeftButton, Qt::MiddleButton, Qt::RightButton, Qt::XButton1,
                                               Qt::XButton2};
    // Tests the five known bits one by one, so bits for further Qt buttons are dropped. Left and
    // right held together give MouseEvent::LeftButton | MouseEvent::RightButton.
    int out = 0;
    for (Qt::MouseButton b : kButtons)
        if (qtButtons & b)
            out |= translateMouseButton(b);
    return out;
}

int translateKeyboardModifiers(int qtModifiers)
{
    // Rebuilt bit by bit because the two sides number their flags separately; a Qt flag with no
    // test here, such as the keypad's, is lost.
    int out = 0;
    if (qtModifiers & Qt::ShiftModifier)
        out |= ShiftModifier;
    if (qtModifiers & Qt::ControlModifier)
        out |= ControlModifier;
    if (qtModifiers & Qt::AltModifier)
        out |= AltModifier;
    if (qtModifiers & Qt::MetaModifier)
        out |= MetaModifier;
    return out;
}

Qt::KeyboardModifiers keyModifiersToQtKeyModifiers(int modifiers)
{
    Qt::KeyboardModifiers out;
    if (modifiers & ShiftModifier)
        out |= Qt::ShiftModifier;
    if (modifiers & ControlModifier)
        out |= Qt::ControlModifier;
    if (modifiers & AltModifier)
        out |= Qt::AltModifier;
    if (modifiers & MetaModifier)
        out |= Qt::MetaModifier;
    return out;
}

// Tells whether the key itself is a modifier, as opposed to translateKeyboardModifiers, which
// reports the modifiers held during an event. createKeyEvent sends both.
KeyModifier extractModifierKey(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Shift:
        return ShiftKey;
    case Qt::Key_Control:
        return ControlKey;
    case Qt::Key_Alt:
        return AltKey;
    case Qt::Key_Meta:
        return MetaKey;
    // AltGr is a key of its own in Qt and lands here, not under AltKey.
    default:
        return NoModifierKey;
    }
}

TabletEvent::DeviceType translateTabletDevice(QInputDevice::DeviceType type, bool hasRotation)
{
    switch (type) {
    case QInputDevice::DeviceType::Unknown:
        return TabletEvent::NoDevice;
    case QInputDevice::DeviceType::Puck:
        return TabletEvent::Puck;
    case QInputDevice::DeviceType::Airbrush:
        return TabletEvent::Airbrush;
    case QInputDevice::DeviceType::Stylus:
        // Only a plain stylus looks at hasRotation; an airbrush keeps its own type even if it
        // reports rotation.
        return hasRotation ? TabletEvent::RotationStylus : TabletEvent::Stylus;
    // Other Qt device types, a touch screen for instance, are treated as a pen.
    default:
        return TabletEvent::Stylus;
    }
}

TabletEvent::DeviceType translateTabletDevice(const QPointingDevice* device)
{
    if (!device)
        return TabletEvent::NoDevice;
    return translateTabletDevice(device->type(), device->capabilities().testFlag(QInputDevice::Capability::Rotation));
}

TabletEvent::PointerType translateTabletPointer(QPointingDevice::PointerType pointer)
{
    switch (pointer) {
    case QPointingDevice::PointerType::Cursor:
        return TabletEvent::Cursor;
    case QPointingDevice::PointerType::Eraser:
        return TabletEvent::Eraser;
    // Unknown or generic pointers count as a pen tip, so only an explicit eraser or cursor is told
    // apart.
    default:
        return TabletEvent::Pen;
    }
}

namespace {

// One block of consecutive keys, both ends included. The Qt side stores only its start, so the
// keys must follow each other in the same order on both sides; a gap on one side would shift the
// keys after it. Blocks must not overlap, since the first match wins.
struct KeyRun {
    int first;
    int last;
    int qtFirst;
};

// The key table: runs of UI key names and the Qt keys they stand for.
const KeyRun kKeyRuns[] = {
    {32, 96, 32},
    {123, 126, 123},
    {Key_Escape, Key_Clear, Qt::Key_Escape},
    {Key_Home, Key_PageDown, Qt::Key_Home},
    {Key_F1, Key_F24, Qt::Key_F1},
};

}  // namespace

int keyNameToQtKeyName(KeyName key)
{
    // The "no key" names are handled before the table, as they lie in none of its runs and would
    // raise the error below.
    if (key == 0 || key == Key_None)
        return 0;
    for (const KeyRun& r : kKeyRuns)
        if (key >= r.first && key <= r.last)
            return r.qtFirst + (key - r.first);
    throw ImplError();
}

KeyName qtKeyNameToKeyName(int qtKey)
{
    for (const KeyRun& r : kKeyRuns)
        if (qtKey >= r.qtFirst && qtKey <= r.qtFirst + (r.last - r.first))
            return static_cast<KeyName>(r.first + (qtKey - r.qtFirst));
    return Key_None;
}

QKeySequence keybindingToQKeySequence(const Keybinding* binding)
{
    if (!binding)
        throw NullError();
    int qtKey = keyNameToQtKeyName(binding->getKey());
    // Moves the low four modifier bits to bits 25 to 28, where Qt keeps Shift, Control, Alt and
    // Meta. This depends on the binding's bits having that same order. Modifier 1 with key 65
    // gives 0x02000041, Qt's code for Shift+A.
    return QKeySequence(((binding->getModifier() & 15) << 25) + qtKey);
}

MouseEvent createMouseEvent(QtInteractivePane* pane, QMouseEvent* event, int clickCount)
{
    QPoint p = event->position().toPoint();
    QWidget* widget = pane->getQWidget();
    // The pixel's top left corner, as a pen there gives it.
    krLinear::Point2 local(p.x(), widget->height() - p.y());
    QWidget* top = widget->window();
    // Only the local point has its y flipped; window and screen points keep Qt's y, which counts
    // down. mapTo needs an ancestor, so a pane that is itself the top-level window uses its own
    // point.
    QPoint w = top == widget ? p : widget->mapTo(top, p);
    QPointF g = event->globalPosition();
    return MouseEvent(local, krLinear::Point2(w.x(), w.y()), krLinear::Point2(g.x(), g.y()),
                      translateMouseButton(event->button()), translateMouseButtons(event->buttons().toInt()),
                      clickCount, translateKeyboardModifiers(event->modifiers().toInt()));
}

// Without a pane there is no height to flip against: y counts down, and the local point doubles as
// the window point.
MouseEvent createMouseEvent(QMouseEvent* event, int clickCount)
{
    QPoint p = event->position().toPoint();
    QPointF g = event->globalPosition();
    krLinear::Point2 at(p.x(), p.y());
    return MouseEvent(at, at, krLinear::Point2(g.x(), g.y()), translateMouseButton(event->button()),
                      translateMouseButtons(event->buttons().toInt()), clickCount,
                      translateKeyboardModifiers(event->modifiers().toInt()));
}

TabletEvent createTabletEvent(QTabletEvent* event)
{
    // Event types other than move and release are reported as a press, while the click count below
    // is 1 only for a real press.
    TabletEvent::Type type = TabletEvent::Press;
    if (event->type() == QEvent::TabletMove)
        type = TabletEvent::Move;
    else if (event->type() == QEvent::TabletRelease)
        type = TabletEvent::Release;
    int clickCount = event->type() == QEvent::TabletPress ? 1 : 0;
    TabletEvent::DeviceType device = translateTabletDevice(event->pointingDevice());
    TabletEvent::PointerType pointer = translateTabletPointer(event->pointerType());
    QPointF g = event->globalPosition();
    // Takes the subpixel part from the global position. With a global x of 100.4 and a widget x of
    // 20.4, fx is 0.4, ix rounds to 20 and the result is 20.4. Rounding absorbs small differences
    // between the two fractions.
    double fx = g.x() - std::trunc(g.x());
    double fy = g.y() - std::trunc(g.y());
    // The integer widget position under the pen, with the global fraction.
    double ix = std::round(event->position().x() - fx);
    double iy = std::round(event->position().y() - fy);
    krLinear::Point2 at(ix + fx, iy + fy);
    double pressure = event->pressure();
    // These devices have no pressure-sensitive tip, so they count as fully pressed; the flag
    // passed below is taken from this value.
    if (device == TabletEvent::Puck || device == TabletEvent::FourDMouse)
        pressure = 1.0;
    return TabletEvent(type, device, pointer, at, at, krLinear::Point2(g.x(), g.y()),
                       krLinear::Vector2(event->xTilt(), event->yTilt()), pressure, event->rotation(),
                       pressure > 0.0, clickCount, translateKeyboardModifiers(event->modifiers().toInt()));
}

KeyEvent createKeyEvent(QKeyEvent* event, bool press)
{
    int qtKey = event->key();
    krString::IString text = QStringToIString(event->text());
    if (text.length() > 0) {
        krwchar first = text.asWChar()[0];
        // Control characters are not text to insert. Return arrives as character 13 and Delete as
        // 127; both keep their key name but lose their text. Only the first character is examined.
        if (first < 32 || first == 127)
            text = krString::IString();
    }
    return KeyEvent(press, text, qtKeyNameToKeyName(qtKey), extractModifierKey(qtKey),
                    translateKeyboardModifiers(event->modifiers().toInt()), event->isAutoRepeat());
}

QString IStringToQString(const krString::IString& text)
{
    // Reinterprets the characters in place, which requires krwchar to have the size and encoding
    // of QChar, and the length to count such units. QString makes its own copy, so the result may
    // outlive the source.
    return QString(reinterpret_cast<const QChar*>(text.asWChar()), static_cast<qsizetype>(text.length()));
}

void IStringToQString(const krString::IString& text, QString& out)
{
    out = IStringToQString(text);
}

krString::IString QStringToIString(const QString& text)
{
    // The named array keeps the bytes alive until the string has been built from them.
    QByteArray utf8 = text.toUtf8();
    return krString::IString(utf8.constData(), krString::UTF8Encoding);
}

void QStringToIString(const QString& text, krString::IString& out)
{
    out = QStringToIString(text);
}

QString CStringToQString(const krString::CString& text)
{
    return QString::fromUtf8(text.asChar(), static_cast<qsizetype>(text.length()));
}

void CStringToQString(const krString::CString& text, QString& out)
{
    out = CStringToQString(text);
}

krString::CString QStringToCString(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    return krString::CString(utf8.constData(), static_cast<int>(utf8.size()));
}

void QStringToCString(const QString& text, krString::CString& out)
{
    out = QStringToCString(text);
}

QString LabelToQString(const Label* label)
{
    if (!label)
        throw NullError();
    return IStringToQString(label->asString());
}

void LabelToQString(const Label* label, QString& out)
{
    // A null label throws before the assignment, so out keeps its old value.
    out = LabelToQString(label);
}

QString FilenameToQString(const Filename* name)
{
    if (!name)
        throw NullError();
    return IStringToQString(name->asString());
}

void FilenameToQString(const Filename* name, QString& out)
{
    out = FilenameToQString(name);
}

Label* QStringToLabel(const QString& text)
{
    Label* label = new Label(QStringToIString(text));
    // This is the reference handed to the caller, who has to release it.
    label->ref();
    return label;
}

Rectangle UIQtUtil::widgetScreenLocation(QWidget* widget)
{
    QPoint g = widget->mapToGlobal(QPoint(0, 0));
    return Rectangle(krLinear::Point2(g.x(), g.y()), krLinear::Tuple2(widget->width(), widget->height()));
}

Window* UIQtUtil::getHostWindow(QWidget*)
{
    // No Qt widget is resolved to a Window here, so callers must be ready for null.
    return nullptr;
}

namespace {

bool sameFloat(float a, float b)
{
    // The tolerance is absolute and meant for values around 0 to 1. Near 360 neighbouring floats
    // lie about 0.00003 apart, so for hues there the test amounts to exact equality.
    return std::fabs(a - b) < 1e-6f;
}

}  // namespace

void UIQtUtil::getQColorFromHSB(float h, float s, float b, QColor& out)
{
    s /= 100.0f;
    b /= 100.0f;
    float r, g, bl;
    // Without saturation the hue means nothing. A hue above 360 also selects grey, whatever the
    // saturation; exactly 360 with some saturation is red and wraps to 0 below.
    if (sameFloat(s, 0.0f) || h > 360.0f) {
        r = g = bl = b;
    } else {
        if (sameFloat(h, 360.0f))
            h = 0.0f;
        // Splits the hue into six sectors of 60 degrees and the position f inside one. Hue 90 at
        // full saturation and brightness gives hh = 1.5, sector 1, f = 0.5, p = 0 and q = 0.5,
        // hence red 0.5, green 1, blue 0.
        float hh = h / 60.0f;
        int i = static_cast<int>(hh);
        float f = hh - static_cast<float>(i);
        float p = b * (1.0f - s);
        float q = b * (1.0f - s * f);
        float t = b * (1.0f - s * (1.0f - f));
        switch (i) {
        case 0: r = b; g = t; bl = p; break;
        case 1: r = q; g = b; bl = p; break;
        case 2: r = p; g = b; bl = t; break;
        case 3: r = p; g = q; bl = b; break;
        case 4: r = t; g = p; bl = b; break;
        default: r = b; g = p; bl = q; break;
        }
    }
    out = QColor::fromRgbF(r, g, bl, 1.0f);
}

void UIQtUtil::getHSBFromQColor(const QColor& color, float& h, float& s, float& b)
{
    float r, g, bl;
    color.getRgbF(&r, &g, &bl);
    float mx = std::max(r, std::max(g, bl));
    float mn = std::min(r, std::min(g, bl));
    b = mx;
    // Greys report hue 360 and saturation 0, which getQColorFromHSB turns back into the same grey.
    // Black also ends here, which keeps the division by mx below away from zero.
    if (sameFloat(mx, mn)) {
        h = 360.0f;
        s = 0.0f;
    } else {
        float d = mx - mn;
        s = d / mx;
        if (sameFloat(r, mx))
            h = (g - bl) / d;
        else if (sameFloat(g, mx))
            h = (bl - r) / d + 2.0f;
        else
            h = (r - g) / d + 4.0f;
        h *= 60.0f;
        // Reds leaning to blue come out negative: red 1, green 0, blue 0.5 gives -0.5, then -30
        // degrees, then 330.
        if (h < 0.0f)
            h += 360.0f;
    }
    s *= 100.0f;
    b *= 100.0f;
}

void UIQtUtil::getQColorFromHSL(float h, float s, float l, QColor& out)
{
    s /= 100.0f;
    l /= 100.0f;
    float hs, hb;
    // HSB brightness is l plus s times the smaller of l and 1 - l, hence the two branches.
    // Saturation 50 with lightness 25 gives hb = 0.25 * 1.5 = 0.375 and hs = 1 / 1.5, about 0.667.
    if (l <= 0.5f) {
        hs = 2.0f * s / (s + 1.0f);
        hb = l * (s + 1.0f);
    } else {
        hs = sameFloat(s, 0.0f) ? 0.0f : 2.0f * s * (1.0f - l) / (l + s * (1.0f - l));
        hb = l + s * (1.0f - l);
    }
    getQColorFromHSB(h, hs * 100.0f, hb * 100.0f, out);
}

void UIQtUtil::getHSLFromQColor(const QColor& color, float& h, float& s, float& l)
{
    float hs, hb;
    getHSBFromQColor(color, h, hs, hb);
    hs /= 100.0f;
    hb /= 100.0f;
    // Equals the mean of the largest and smallest channel. Red 1 with green and blue 0.5 has hs
    // 0.5 and hb 1, so l is 0.75 and s is 0.5 / 0.5 = 1.
    l = hb - hb * hs / 2.0f;
    if (l <= 0.5f)
        s = hs / (2.0f - hs);
    else
        s = sameFloat(hs, 0.0f) ? 0.0f : hb * hs / (hb * hs + 2.0f - 2.0f * hb);
    s *= 100.0f;
    l *= 100.0f;
}

void UIQtUtil::getQColorFromCMYK(float c, float m, float y, float k, QColor& out)
{
    // Each channel is (1 - k) * (1 - ink). With c = 0.5 and k = 0.2 red becomes 1 - (0.2 + 0.8 *
    // 0.5) = 0.4.
    out = QColor::fromRgbF(1.0f - (k + (1.0f - k) * c), 1.0f - (k + (1.0f - k) * m), 1.0f - (k + (1.0f - k) * y),
                           1.0f);
}

void UIQtUtil::getCMYKFromQColor(const QColor& color, float& c, float& m, float& y, float& k)
{
    float r, g, b;
    color.getRgbF(&r, &g, &b);
    c = 1.0f - r;
    m = 1.0f - g;
    y = 1.0f - b;
    k = std::min(c, std::min(m, y));
    // Black leaves c, m and y at about 1, because taking k out would divide by zero. The result
    // still converts back to black.
    if (sameFloat(k, 1.0f))
        return;
    // Removes the share that black already covers. Red 0.4 with green and blue 0.8 gives k = 0.2
    // and c = (0.6 - 0.2) / 0.8 = 0.5, with m and y at 0.
    c = (c - k) / (1.0f - k);
    m = (m - k) / (1.0f - k);
    y = (y - k) / (1.0f - k);
}

bool UIQtUtil::equivalent(const QColor& a, const QColor& b)
{
    // Compares the 8-bit channels, so colours that differ only in finer precision or in being
    // stored as RGB or HSV count as equal.
    return a.red() == b.red() && a.green() == b.green() && a.blue() == b.blue() && a.alpha() == b.alpha();
}

void UIQtUtil::getQColorFromColorValue(const ColorValue* value, QColor& out, bool opaque)
{
    if (!value)
        throw NullError();
    krLinear::Tuple4 c = value->evalInternal();
    // Channels of a 0..1 colour are scaled to bytes like those of a 0..255 one.
    double scale = value->getType() == ColorValue::Max1 ? 255.0 : 1.0;
    int ch[4];
    for (int i = 0; i < 4; ++i)
        ch[i] = std::clamp(static_cast<int>(c[i] * scale + 0.5), 0, 255);
    out = QColor(ch[0], ch[1], ch[2], opaque ? 255 : ch[3]);
}

QIcon::Mode UIQtUtil::getQtIconMode(IconState::EState state)
{
    switch (state) {
    case IconState::Normal:
        return QIcon::Normal;
    case IconState::Disabled:
        return QIcon::Disabled;
    // The names cross over: the UI's Highlight is Qt's Active, and the UI's Active is Qt's
    // Selected.
    case IconState::Highlight:
        return QIcon::Active;
    case IconState::Active:
        return QIcon::Selected;
    }
    // Kept outside the switch, which has no default, so a compiler can warn when a new state is
    // not handled.
    throw ImplError();
}

QIcon::State UIQtUtil::getQtIconState(IconMode::EMode mode)
{
    switch (mode) {
    case IconMode::Default:
        return QIcon::Off;
    case IconMode::Alternate:
        return QIcon::On;
    }
    throw ImplError();
}

void UIQtUtil::shellExec(const krString::IString& verb, const krString::IString& file,
                         const krString::IString& parameters)
{
    QString path = IStringToQString(file);
    if (IStringToQString(verb).compare(QLatin1String("open"), Qt::CaseInsensitive) == 0) {
        // AssumeLocalFile reads plain text as a path even if no such file exists, while text with
        // a scheme still opens as an address.
        QDesktopServices::openUrl(QUrl::fromUserInput(path, QString(), QUrl::AssumeLocalFile));
        return;
    }
    // The parameters are split like a command line but never handed to a
    // shell, so no text in them can start another program.
    QProcess::startDetached(path, QProcess::splitCommand(IStringToQString(parameters)));
}

}  // namespace krUI
