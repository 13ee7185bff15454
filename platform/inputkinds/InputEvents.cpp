#include "inputkinds/InputEvents.h"

#include "Base/OS/StopWatch.h"

namespace krUI {

namespace {

double now()
{
    return krOS::StopWatch::countsToSeconds(krOS::StopWatch::counter());
}

const krLinear::Point2 kOrigin(0.0, 0.0);

// The pen as the first mouse button: held from the press to the release.
int32_t penButtons(const TabletEvent& tablet)
{
    switch (tablet.getType()) {
    case TabletEvent::Press: return MouseEvent::LeftButton;
    case TabletEvent::Release: return MouseEvent::NoButton;
    default: return tablet.isTouching() ? MouseEvent::LeftButton : MouseEvent::NoButton;
    }
}

}  // namespace

Handler::Handler() = default;
Handler::~Handler() = default;

bool Handler::handle(Event& event)
{
    return event.deliverTo(*this);
}

bool Handler::event(TabletEvent&)
{
    return false;
}

bool Handler::event(WheelEvent&)
{
    return false;
}

bool Handler::event(MouseEvent&)
{
    return false;
}

bool Handler::event(KeyEvent&)
{
    return false;
}

bool TabletEvent::deliverTo(Handler& handler)
{
    return handler.event(*this);
}

bool WheelEvent::deliverTo(Handler& handler)
{
    return handler.event(*this);
}

bool MouseEvent::deliverTo(Handler& handler)
{
    return handler.event(*this);
}

bool KeyEvent::deliverTo(Handler& handler)
{
    return handler.event(*this);
}

Event::Event(int32_t modifiers) : m_modifiers(modifiers), m_time(now()), m_handled(false) {}
Event::~Event() = default;

PositionEvent::PositionEvent(const krLinear::Point2& local, const krLinear::Point2& window,
                             const krLinear::Point2& screen, int32_t clickCount, int32_t modifiers)
    : Event(modifiers), m_local(local), m_window(window), m_screen(screen), m_clickCount(clickCount)
{
}

PositionEvent::~PositionEvent() = default;

void PositionEvent::adjustScreenPosition(double dx, double dy)
{
    m_screen.set(m_screen[0] + dx, m_screen[1] + dy);
}

// ---- mouse ------------------------------------------------------------------

MouseEvent::MouseEvent() : PositionEvent(kOrigin, kOrigin, kOrigin, 0, 0), m_newButton(0), m_buttons(0) {}

MouseEvent::MouseEvent(const krLinear::Point2& local, const krLinear::Point2& window,
                       const krLinear::Point2& screen, int32_t newButton, int32_t buttons, int32_t clickCount,
                       int32_t modifiers)
    : PositionEvent(local, window, screen, clickCount, modifiers), m_newButton(newButton), m_buttons(buttons)
{
}

MouseEvent::MouseEvent(const TabletEvent& tablet)
    : PositionEvent(tablet.getLocalXY(), tablet.getWindowXY(), tablet.getScreenXY(), tablet.getClickCount(),
                    tablet.getModifiers()),
      m_newButton(tablet.getType() == TabletEvent::Move ? NoButton : LeftButton),
      m_buttons(penButtons(tablet))
{
    setTime(tablet.getTime());
}

MouseEvent::~MouseEvent() = default;

bool MouseEvent::isButtonPress() const
{
    return m_newButton != 0 && (m_buttons & m_newButton) != 0;
}

bool MouseEvent::isButtonRelease() const
{
    return m_newButton != 0 && (m_buttons & m_newButton) == 0;
}

bool MouseEvent::isButtonDown() const
{
    return m_buttons != 0;
}

// ---- tablet -----------------------------------------------------------------

TabletEvent::TabletEvent()
    : PositionEvent(kOrigin, kOrigin, kOrigin, 0, 0),
      m_type(Move),
      m_device(NoDevice),
      m_pointer(Pen),
      m_tilt(0.0, 0.0),
      m_pressure(0.0),
      m_rotation(0.0),
      m_touching(false)
{
}

TabletEvent::TabletEvent(Type type, DeviceType device, PointerType pointer, const krLinear::Point2& local,
                         const krLinear::Point2& window, const krLinear::Point2& screen,
                         const krLinear::Vector2& tilt, double pressure, double rotation, bool touching,
                         int32_t clickCount, int32_t modifiers)
    : PositionEvent(local, window, screen, clickCount, modifiers),
      m_type(type),
      m_device(device),
      m_pointer(pointer),
      m_tilt(tilt),
      m_pressure(pressure),
      m_rotation(rotation),
      m_touching(touching)
{
}

TabletEvent::~TabletEvent() = default;

bool TabletEvent::isButtonPress() const
{
    return m_type == Press;
}

bool TabletEvent::isButtonRelease() const
{
    return m_type == Release;
}

bool TabletEvent::isButtonDown() const
{
    return m_touching;
}

// ---- keys and wheel ---------------------------------------------------------

KeyEvent::KeyEvent()
    : Event(0), m_press(true), m_key(Key_None), m_modifierKey(NoModifierKey), m_autoRepeat(false)
{
}

KeyEvent::KeyEvent(bool press, const krString::IString& text, KeyName key, KeyModifier modifierKey,
                   int32_t modifiers, bool autoRepeat)
    : Event(modifiers), m_press(press), m_text(text), m_key(key), m_modifierKey(modifierKey),
      m_autoRepeat(autoRepeat)
{
}

KeyEvent::~KeyEvent() = default;

WheelEvent::WheelEvent()
    : Event(0), m_delta(0.0), m_vertical(true), m_local(kOrigin), m_window(kOrigin), m_screen(kOrigin),
      m_buttons(0)
{
}

WheelEvent::WheelEvent(double delta, bool vertical, const krLinear::Point2& local, const krLinear::Point2& window,
                       const krLinear::Point2& screen, int32_t buttons, int32_t modifiers)
    : Event(modifiers), m_delta(delta), m_vertical(vertical), m_local(local), m_window(window),
      m_screen(screen), m_buttons(buttons)
{
}

WheelEvent::~WheelEvent() = default;

}  // namespace krUI
