// Input events of the input-event library: pointer events with positions in
// three frames (local: the pane's, y upwards; window and screen: y
// downwards), mouse, tablet, key and wheel events.
#pragma once

#include <cstdint>

#include "Base/Linear/Point.h"
#include "Base/Utility/String.h"
#include "inputkinds/KeyNames.h"
#include "inputkinds_export.h"

namespace krUI {

class Event;
class TabletEvent;
class WheelEvent;
class MouseEvent;
class KeyEvent;

// What receives events. Each event calls the private overload of its own
// kind (double dispatch), so a receiver never tests the kind itself.
class INPUTKINDS_API Handler {
public:
    Handler();
    virtual ~Handler();

    // The answer of the overload the event chose.
    bool handle(Event& event);

private:
    friend class TabletEvent;
    friend class WheelEvent;
    friend class MouseEvent;
    friend class KeyEvent;

    virtual bool event(TabletEvent& event);
    virtual bool event(WheelEvent& event);
    virtual bool event(MouseEvent& event);
    virtual bool event(KeyEvent& event);
};

class INPUTKINDS_API Event {
public:
    virtual ~Event();

    // Calls the handler's overload of this event's kind.
    virtual bool deliverTo(Handler& handler) = 0;

    int32_t getModifiers() const { return m_modifiers; }
    bool isCtrlDown() const { return (m_modifiers & ControlModifier) != 0; }
    bool isAltDown() const { return (m_modifiers & AltModifier) != 0; }
    bool isShiftDown() const { return (m_modifiers & ShiftModifier) != 0; }
    // Seconds on a monotonic clock, stamped when the event is made.
    double getTime() const { return m_time; }
    void setTime(double seconds) { m_time = seconds; }
    bool isHandled() const { return m_handled; }
    void setHandled(bool handled) { m_handled = handled; }

protected:
    explicit Event(int32_t modifiers);
    Event(const Event&) = default;
    Event& operator=(const Event&) = default;

private:
    int32_t m_modifiers;
    double m_time;
    bool m_handled;
};

// Every event carries its modifier keys.
using InputEvent = Event;

class INPUTKINDS_API PositionEvent : public Event {
public:
    ~PositionEvent() override;

    const krLinear::Point2& getLocalXY() const { return m_local; }
    const krLinear::Point2& getWindowXY() const { return m_window; }
    const krLinear::Point2& getScreenXY() const { return m_screen; }
    // Moves the screen position by an offset, as when a window's frame was
    // measured late.
    void adjustScreenPosition(double dx, double dy);

    int32_t getClickCount() const { return m_clickCount; }
    void setClickEventInfo(int32_t clickCount) { m_clickCount = clickCount; }
    // Click detection of the pane: the press may still become a click, and
    // this event completes one.
    void setClickEventInfo(bool candidate, bool click)
    {
        m_clickCandidate = candidate;
        m_click = click;
    }
    bool isClickCandidate() const { return m_clickCandidate; }
    bool isClick() const { return m_click; }
    // This event completes a click (press and release in place).
    bool isClickEvent() const { return m_click; }

    virtual bool isButtonPress() const = 0;
    virtual bool isButtonRelease() const = 0;
    // A button (or the pen) is held.
    virtual bool isButtonDown() const = 0;

protected:
    PositionEvent(const krLinear::Point2& local, const krLinear::Point2& window, const krLinear::Point2& screen,
                  int32_t clickCount, int32_t modifiers);
    PositionEvent(const PositionEvent&) = default;
    PositionEvent& operator=(const PositionEvent&) = default;

private:
    krLinear::Point2 m_local;
    krLinear::Point2 m_window;
    krLinear::Point2 m_screen;
    int32_t m_clickCount;
    bool m_clickCandidate = false;
    bool m_click = false;
};

class INPUTKINDS_API MouseEvent : public PositionEvent {
public:
    enum Button : int32_t { NoButton = 0, LeftButton = 1, MiddleButton = 2, RightButton = 4, XButton1 = 8, XButton2 = 16 };

    MouseEvent();
    // `newButton` is the button whose state changed with this event (0 for
    // a motion); `buttons` the buttons held after it.
    MouseEvent(const krLinear::Point2& local, const krLinear::Point2& window, const krLinear::Point2& screen,
               int32_t newButton, int32_t buttons, int32_t clickCount, int32_t modifiers);
    // The pen as the first button: pressed, held or released.
    explicit MouseEvent(const TabletEvent& tablet);
    MouseEvent(const MouseEvent&) = default;
    MouseEvent& operator=(const MouseEvent&) = default;
    ~MouseEvent() override;

    bool deliverTo(Handler& handler) override;

    int32_t newButton() const { return m_newButton; }
    int32_t getButtons() const { return m_buttons; }
    // A button changed or is held.
    bool isButtonActive() const { return m_newButton != 0 || m_buttons != 0; }
    // The second (or later) press of a double click, and what follows it.
    bool isDoubleClick() const { return getClickCount() >= 2; }

    bool isButtonPress() const override;
    bool isButtonRelease() const override;
    bool isButtonDown() const override;

private:
    int32_t m_newButton;
    int32_t m_buttons;
};

class INPUTKINDS_API TabletEvent : public PositionEvent {
public:
    enum Type : int32_t { Press = 1, Move = 2, Release = 3 };
    enum DeviceType : int32_t {
        NoDevice = 1,
        Stylus = 2,
        Puck = 3,
        Airbrush = 4,
        FourDMouse = 5,
        RotationStylus = 6,
    };
    enum PointerType : int32_t { Pen = 1, Eraser = 2, Cursor = 3 };

    TabletEvent();
    TabletEvent(Type type, DeviceType device, PointerType pointer, const krLinear::Point2& local,
                const krLinear::Point2& window, const krLinear::Point2& screen, const krLinear::Vector2& tilt,
                double pressure, double rotation, bool touching, int32_t clickCount, int32_t modifiers);
    TabletEvent(const TabletEvent&) = default;
    TabletEvent& operator=(const TabletEvent&) = default;
    ~TabletEvent() override;

    bool deliverTo(Handler& handler) override;

    Type getType() const { return m_type; }
    DeviceType getDevice() const { return m_device; }
    PointerType getPointerType() const { return m_pointer; }
    const krLinear::Vector2& getTilt() const { return m_tilt; }
    double getPressure() const { return m_pressure; }
    double getRotation() const { return m_rotation; }
    bool isTouching() const { return m_touching; }

    bool isButtonPress() const override;
    bool isButtonRelease() const override;
    bool isButtonDown() const override;

private:
    Type m_type;
    DeviceType m_device;
    PointerType m_pointer;
    krLinear::Vector2 m_tilt;
    double m_pressure;
    double m_rotation;
    bool m_touching;
};

class INPUTKINDS_API KeyEvent : public Event {
public:
    KeyEvent();
    KeyEvent(bool press, const krString::IString& text, KeyName key, KeyModifier modifierKey, int32_t modifiers,
             bool autoRepeat);
    KeyEvent(const KeyEvent&) = default;
    KeyEvent& operator=(const KeyEvent&) = default;
    ~KeyEvent() override;

    bool deliverTo(Handler& handler) override;

    bool isPress() const { return m_press; }
    const krString::IString& getText() const { return m_text; }
    KeyName getKey() const { return m_key; }
    KeyModifier getModifierKey() const { return m_modifierKey; }
    bool isAutoRepeat() const { return m_autoRepeat; }

private:
    bool m_press;
    krString::IString m_text;
    KeyName m_key;
    KeyModifier m_modifierKey;
    bool m_autoRepeat;
};

class INPUTKINDS_API WheelEvent : public Event {
public:
    WheelEvent();
    WheelEvent(double delta, bool vertical, const krLinear::Point2& local, const krLinear::Point2& window,
               const krLinear::Point2& screen, int32_t buttons, int32_t modifiers);
    WheelEvent(const WheelEvent&) = default;
    WheelEvent& operator=(const WheelEvent&) = default;
    ~WheelEvent() override;

    bool deliverTo(Handler& handler) override;

    // Degrees turned; positive away from the user.
    double getDelta() const { return m_delta; }
    bool isVertical() const { return m_vertical; }
    const krLinear::Point2& getLocalXY() const { return m_local; }
    const krLinear::Point2& getWindowXY() const { return m_window; }
    const krLinear::Point2& getScreenXY() const { return m_screen; }
    int32_t getButtons() const { return m_buttons; }

private:
    double m_delta;
    bool m_vertical;
    krLinear::Point2 m_local;
    krLinear::Point2 m_window;
    krLinear::Point2 m_screen;
    int32_t m_buttons;
};

}  // namespace krUI
