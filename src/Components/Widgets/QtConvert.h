// The one place where Qt's vocabulary meets the UI model's: input events,
// buttons, modifiers, tablet devices and key names, strings, labels, file
// names and colours.
#pragma once

#include <QColor>
#include <QIcon>
#include <QInputDevice>
#include <QKeySequence>
#include <QPointingDevice>
#include <QString>

#include "Base/Linear/Point.h"
#include "Base/Utility/String.h"
#include "UICommands/Entity.h"
#include "UICommands/Rectangle.h"
#include "controlset_export.h"
#include "inputkinds/InputEvents.h"

class QMouseEvent;
class QKeyEvent;
class QTabletEvent;
class QWidget;

namespace krUI {

class ColorValue;
class Filename;
class Keybinding;
class Label;
class QtInteractivePane;
class Window;

CONTROLSET_API MouseEvent::Button translateMouseButton(Qt::MouseButton button);
CONTROLSET_API int translateMouseButtons(int qtButtons);
CONTROLSET_API int translateKeyboardModifiers(int qtModifiers);
CONTROLSET_API Qt::KeyboardModifiers keyModifiersToQtKeyModifiers(int modifiers);
CONTROLSET_API KeyModifier extractModifierKey(int qtKey);
// Qt 6 names no rotation stylus: a stylus that reports rotation is one.
CONTROLSET_API TabletEvent::DeviceType translateTabletDevice(QInputDevice::DeviceType type, bool hasRotation);
// Null (no device known) gives NoDevice.
CONTROLSET_API TabletEvent::DeviceType translateTabletDevice(const QPointingDevice* device);
CONTROLSET_API TabletEvent::PointerType translateTabletPointer(QPointingDevice::PointerType pointer);

// 0 and -1 give 0; a name outside the key table raises ImplError.
CONTROLSET_API int keyNameToQtKeyName(KeyName key);
// -1 for a Qt key outside the table.
CONTROLSET_API KeyName qtKeyNameToKeyName(int qtKey);
// NullError for null.
CONTROLSET_API QKeySequence keybindingToQKeySequence(const Keybinding* binding);

// Local y counts up from the pane's bottom row.
CONTROLSET_API MouseEvent createMouseEvent(QtInteractivePane* pane, QMouseEvent* event, int clickCount);
CONTROLSET_API MouseEvent createMouseEvent(QMouseEvent* event, int clickCount);
CONTROLSET_API TabletEvent createTabletEvent(QTabletEvent* event);
CONTROLSET_API KeyEvent createKeyEvent(QKeyEvent* event, bool press);

CONTROLSET_API QString IStringToQString(const krString::IString& text);
CONTROLSET_API void IStringToQString(const krString::IString& text, QString& out);
CONTROLSET_API krString::IString QStringToIString(const QString& text);
CONTROLSET_API void QStringToIString(const QString& text, krString::IString& out);
CONTROLSET_API QString CStringToQString(const krString::CString& text);
CONTROLSET_API void CStringToQString(const krString::CString& text, QString& out);
CONTROLSET_API krString::CString QStringToCString(const QString& text);
CONTROLSET_API void QStringToCString(const QString& text, krString::CString& out);
// NullError for null.
CONTROLSET_API QString LabelToQString(const Label* label);
CONTROLSET_API void LabelToQString(const Label* label, QString& out);
CONTROLSET_API QString FilenameToQString(const Filename* name);
CONTROLSET_API void FilenameToQString(const Filename* name, QString& out);
// The caller owns one reference.
CONTROLSET_API Label* QStringToLabel(const QString& text);

class CONTROLSET_API UIQtUtil {
public:
    static Rectangle widgetScreenLocation(QWidget* widget);
    static Window* getHostWindow(QWidget* widget);
    // Hue in degrees, the others in percent.
    static void getQColorFromHSL(float h, float s, float l, QColor& out);
    static void getHSLFromQColor(const QColor& color, float& h, float& s, float& l);
    static void getQColorFromHSB(float h, float s, float b, QColor& out);
    static void getHSBFromQColor(const QColor& color, float& h, float& s, float& b);
    // Fractions 0 to 1.
    static void getQColorFromCMYK(float c, float m, float y, float k, QColor& out);
    static void getCMYKFromQColor(const QColor& color, float& c, float& m, float& y, float& k);
    static bool equivalent(const QColor& a, const QColor& b);
    static void getQColorFromColorValue(const ColorValue* value, QColor& out, bool opaque);
    // ImplError outside the tables.
    static QIcon::Mode getQtIconMode(IconState::EState state);
    static QIcon::State getQtIconState(IconMode::EMode mode);
    // "open" opens the file with the desktop's handler; any other verb runs
    // the file as a program with the parameters as its arguments, never
    // through a shell.
    static void shellExec(const krString::IString& verb, const krString::IString& file,
                          const krString::IString& parameters);
};

}  // namespace krUI
