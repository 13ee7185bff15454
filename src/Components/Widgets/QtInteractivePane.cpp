/*
 * Receives Qt's events for one pane widget, converts them to the UI model's events and hands them
 * to the InteractivePane, which also draws through this widget's back buffer. m_inputMode decides
 * who owns the pointer: 0 is idle, 1 a mouse press, 2 a pen press. Pen moves may be merged,
 * keeping only the newest until a timer fires; the mouse, wheel and key handlers flush that
 * waiting move first, so the pane sees input in order. Pointer input is dropped before the first
 * paint and while the application is modal. Merging is switched by three wishes combined in
 * setMouseCompression.
 */
#include "Widgets/QtInteractivePane.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTabletEvent>
#include <QWindow>
#include <QWheelEvent>

#include "Base/OS/AppOutput.h"
#include "Base/OS/StopWatch.h"
#include "UICommands/Application.h"
#include "UICommands/CommandGroup.h"
#include "UICommands/Commands.h"
#include "UICommands/Errors.h"
#include "UICommands/PopUpMenu.h"
#include "Widgets/Cursor.h"
#include "Widgets/InteractivePane.h"
#include "Widgets/QtConvert.h"
#include "Widgets/QtWindows.h"
#include "Widgets/TabletOffset.h"

namespace krUI {

namespace {

double steadySeconds()
{
    return krOS::StopWatch::countsToSeconds(krOS::StopWatch::counter());
}

// Shared by all panes. Double-click timing and the posting interval read it through paneNow, so
// replacing it affects them together.
QtInteractivePane::Clock g_paneClock = &steadySeconds;

double paneNow()
{
    return g_paneClock();
}

Application* currentApplication()
{
    try {
        return &Application::getInstance();
    } catch (const Error&) {
        // Having no application is a normal case: callers test for null and skip their application
        // work.
        return nullptr;
    }
}

void noteInputActivity()
{
    if (Application* app = currentApplication())
        app->updateLastInputTime();
}

// Does nothing when the top-level widget is not a QtDocumentWindow, as with a pane that floats by
// itself.
void notifyReceivingEvents(QWidget* widget)
{
    // qobject_cast: a dynamic_cast across libraries compares type names on
    // every pen event.
    if (QtDocumentWindow* window = qobject_cast<QtDocumentWindow*>(widget->window()))
        QtDocumentWindow::windowReceivingEvents(window);
}

}  // namespace

void QtInteractivePane::setClock(Clock clock)
{
    // Null restores the steady clock. postPositionEvent compares against that same function to
    // decide whether event time stamps can be used.
    g_paneClock = clock ? clock : &steadySeconds;
}

// The widget starts without a parent, whatever is passed. A null pane throws before any signal is
// connected.
QtInteractivePane::QtInteractivePane(InteractivePane* pane, QWidget*)
    : QtWidget(nullptr),
      m_pane(pane),
      m_compressionOn(true),
      m_motionCompressionRequested(true),
      m_commandWantsCompression(true),
      m_noOverride(true),
      m_inputMode(0),
      m_initialised(false),
      m_inputAllowed(true),
      m_pointerInside(false),
      m_doubleClickPending(false),
      m_painted(false),
      m_cursorApplied(false),
      m_lastPenPress(0, 0),
      m_doubleClickStart(-std::numeric_limits<double>::infinity()),
      m_postingStart(0.0),
      m_postingStarted(false),
      m_compressedPending(false),
      m_mergedCount(0),
      m_listened(nullptr)
{
    if (!pane)
        throw NullError();
    setWidgetName("QtInteractivePane");
    setFocusPolicy(Qt::StrongFocus);
    // Together these tell Qt not to clear the widget before painting; paintEvent covers the whole
    // area with the back buffer, so clearing would only cause flicker.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Delivers moves with no button held, which hovering needs.
    setAttribute(Qt::WA_MouseTracking);
    // Without it Qt delivers no pen hovers: no offset learning, no merging.
    setAttribute(Qt::WA_TabletTracking);
    pane->cursorChangedSignal.connect(this, &QtInteractivePane::cursorChangedImpl, signalClient);
    // The controller is looked up only here, so a pane without a window at this point does not
    // hear about new interactions and keeps the default wish for merging.
    if (Window* window = pane->getWindow()) {
        m_listened = &window->getCommandController();
        m_listened->clientSignal.connect(this, &QtInteractivePane::controllerListener, signalClient);
    }
    if (Application* app = currentApplication())
        app->modalSignal.connect(this, &QtInteractivePane::applicationRequestModal, signalClient);
    setMouseCompression();
}

QtInteractivePane::~QtInteractivePane()
{
    // Must come first, while m_pane is still set. A pen move still waiting is discarded, as the
    // timer is dropped without a flush.
    m_pane->finishedGL();
    m_compressionTimer = nullptr;
    m_pane = nullptr;
}

void QtInteractivePane::updateGLImpl()
{
    // Only schedules a paint; Qt folds repeated requests into one paintEvent, which does the
    // drawing.
    update();
}

double QtInteractivePane::doubleClickInterval() const
{
    // Qt answers in milliseconds while the pane's clock runs in seconds: 400 becomes 0.4.
    return QApplication::doubleClickInterval() / 1000.0;
}

// ---- painting and sizes -----------------------------------------------------

void QtInteractivePane::init()
{
    if (m_initialised)
        return;
    // Set before the calls below, so a nested show or warm-up returns early instead of
    // initialising twice. winId() creates the native window if there is none yet.
    m_initialised = true;
    m_pane->initializeGL(static_cast<uintptr_t>(winId()));
}

void QtInteractivePane::resizeBackBuffer()
{
    // An image with a zero side would be null and could not be painted on, hence at least 1 by 1.
    QSize size(std::max(width(), 1), std::max(height(), 1));
    if (m_backBuffer.size() != size) {
        m_backBuffer = QImage(size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels. An image of unchanged size is kept with its
        // content, so calling this before each paint costs little.
        m_backBuffer.fill(Qt::black);
    }
}

void QtInteractivePane::showEvent(QShowEvent* event)
{
    QtWidget::showEvent(event);
    // Only the first show sets up the pane; after warmUp even that one has nothing left to do.
    if (m_initialised)
        return;
    init();
    resizeBackBuffer();
    if (width() > 0)
        m_pane->resizeGL(width(), height());
}

// Prepares and draws the pane ahead of its first show. It leaves m_painted false, so input stays
// shut until a real paintEvent.
void QtInteractivePane::warmUp()
{
    init();
    resizeBackBuffer();
    if (width() > 0)
        m_pane->resizeGL(width(), height());
    m_pane->invokeRedrawGL();
}

void QtInteractivePane::resizeEvent(QResizeEvent*)
{
    resizeBackBuffer();
    m_pane->resizeGL(width(), height());
    m_pane->invokeRedrawGL();
}

void QtInteractivePane::paintEvent(QPaintEvent*)
{
    resizeBackBuffer();
    // The redraw runs before the painter opens, so the image copied to the widget is the current
    // one.
    m_pane->invokeRedrawGL();
    // From here on the input handlers let events through.
    m_painted = true;
    QPainter painter(this);
    painter.drawImage(0, 0, m_backBuffer);
}

void QtInteractivePane::enterEvent(QEnterEvent* event)
{
    if (m_inputAllowed && m_painted) {
        m_pointerInside = true;
        m_pane->pointerInsideSignal.emit(true);
    }
    QWidget::enterEvent(event);
}

void QtInteractivePane::leaveEvent(QEvent* event)
{
    if (m_inputAllowed && m_painted) {
        m_pointerInside = false;
        m_cursorApplied = false;
        m_pane->pointerInsideSignal.emit(false);
    }
    QWidget::leaveEvent(event);
}

void QtInteractivePane::cursorChangedImpl()
{
    Cursor* cursor = m_pane->getCurrentCursor();
    // A cursor that is missing or fails to load leaves the previous one in place.
    if (cursor && cursor->load() && cursor->getQCursor()) {
        setCursor(*cursor->getQCursor());
        m_cursorApplied = true;
    }
}

void QtInteractivePane::applicationRequestModal(bool modal)
{
    // Stops mouse, wheel and pen input and the enter and leave signals. The key handlers check
    // only m_painted, so keys still pass.
    m_inputAllowed = !modal;
}

void QtInteractivePane::controllerListener(CommandController::CallType type, CallInfo& call, bool begin)
{
    // Only the start of a new interaction matters. A command that is not continuous leaves the
    // previous wish as it was.
    if (type != CommandController::NewInteraction || !begin)
        return;
    if (CommandInstance* command = call.getCommandInstance())
        if (ContinuousCommandDefn* definition = command->asContinuous())
            m_commandWantsCompression = definition->getCompressMotionEvents();
    setMouseCompression();
}

void QtInteractivePane::mouseCompressionOverrideImpl(bool on)
{
    // Stored inverted: true means that nothing forces merging.
    m_noOverride = !on;
    setMouseCompression();
}

void QtInteractivePane::setMouseCompression()
{
    // Merging stops only if all three agree: the command wants each motion, a press is in
    // progress, and no override is set. Outside a press the second wish is true, so hovering is
    // merged whatever the command wants.
    bool on = m_commandWantsCompression || m_motionCompressionRequested || !m_noOverride;
    if (on != m_compressionOn) {
        // Sends the waiting move before the switch, or later moves delivered directly would
        // overtake it.
        flushCompressEvents();
        m_compressionOn = on;
    }
}

void QtInteractivePane::showPopupMenuImpl(PopUpMenu* menu, const krLinear::Point2& screenPosition)
{
    mouseCompressionOverrideImpl(true);
    if (menu)
        postMarkingMenu(menu->getCommandGroup(), screenPosition);
    mouseCompressionOverrideImpl(false);
    // Returns to idle without waiting for the release of the press that opened the menu. A mouse
    // release that arrives later finds mode 0 and is dropped.
    m_inputMode = 0;
    m_doubleClickPending = false;
    m_motionCompressionRequested = true;
    setMouseCompression();
}

Rectangle QtInteractivePane::getPaneFrame() const
{
    Rectangle frame(krLinear::Point2(x(), y()), krLinear::Tuple2(width(), height()));
    if (QtDocumentWindow* window = dynamic_cast<QtDocumentWindow*>(this->window())) {
        double menuHeight = 0.0;
        if (window->getMenuBarHeight(menuHeight))
            frame.move(krLinear::Point2(frame.x(), frame.y() - menuHeight));
    }
    return frame;
}

bool QtInteractivePane::eventFilter(QObject*, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::TabletMove:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletEnterProximity:
    case QEvent::TabletLeaveProximity:
        noteInputActivity();
        break;
    default:
        break;
    }
    // The filter only records activity; returning false lets each event go on to its receiver.
    return false;
}

// ---- mouse, wheel, keys -----------------------------------------------------

bool QtInteractivePane::mouseGuardsPass() const
{
    // Mode 2 means the pen is down. Mouse events arriving then would mix a second pointer into the
    // stroke.
    return m_inputMode != 2 && m_inputAllowed && m_painted;
}

void QtInteractivePane::postPositionEvent()
{
    postPositionEvent(paneNow());
}

void QtInteractivePane::postPositionEvent(double eventTime)
{
    // Input events carry a time stamp of the steady clock; a clock set in
    // its place is read itself.
    double now = g_paneClock == &steadySeconds ? eventTime : paneNow();
    // The first call only starts the interval. With a start at 10.0, a call at 10.05 does nothing
    // and one at 10.12 sends posted events and starts over.
    if (!m_postingStarted) {
        m_postingStarted = true;
        m_postingStart = now;
        return;
    }
    if (now - m_postingStart >= 0.1) {
        // Keeps posted work flowing during a long stream of input.
        QCoreApplication::sendPostedEvents();
        // Read again because the posted work may have taken long; the next interval starts after
        // it.
        m_postingStart = paneNow();
    }
}

void QtInteractivePane::provideMouse(QMouseEvent* event, int clickCount, bool plainMotion)
{
    MouseEvent converted = createMouseEvent(this, event, clickCount);
    if (plainMotion)
        converted = MouseEvent(converted.getLocalXY(), converted.getWindowXY(), converted.getScreenXY(),
                               converted.newButton(), 0, converted.getClickCount(), converted.getModifiers());
    m_pane->provideEvent(converted);
}

void QtInteractivePane::mousePressEvent(QMouseEvent* event)
{
    flushCompressEvents();
    noteInputActivity();
    if (!mouseGuardsPass())
        return;
    m_inputMode = 1;
    notifyReceivingEvents(this);
    // Set before the event goes out: a command started by this press triggers controllerListener,
    // which then decides on merging with the press already counted.
    m_motionCompressionRequested = false;
    setMouseCompression();
    m_doubleClickPending = false;
    provideMouse(event, 1, false);
    postPositionEvent();
}

// Qt sends this in place of the second press. The time is noted so that a quick release can be
// reported as part of the double click.
void QtInteractivePane::mouseDoubleClickEvent(QMouseEvent* event)
{
    flushCompressEvents();
    if (!mouseGuardsPass())
        return;
    m_inputMode = 1;
    notifyReceivingEvents(this);
    m_doubleClickPending = true;
    m_doubleClickStart = paneNow();
    provideMouse(event, 2, false);
    postPositionEvent();
}

void QtInteractivePane::mouseReleaseEvent(QMouseEvent* event)
{
    flushCompressEvents();
    noteInputActivity();
    // A release whose press this pane did not take is dropped. This differs from mouseGuardsPass,
    // which would also accept mode 0.
    if (m_inputMode != 1 || !m_inputAllowed || !m_painted)
        return;
    m_inputMode = 0;
    notifyReceivingEvents(this);
    m_motionCompressionRequested = true;
    setMouseCompression();
    // With an interval of 0.4 s, a release 0.1 s after the double click carries count 2, and one
    // after 0.6 s carries 0.
    int clicks = m_doubleClickPending && paneNow() - m_doubleClickStart < doubleClickInterval() ? 2 : 0;
    m_doubleClickPending = false;
    provideMouse(event, clicks, false);
    postPositionEvent();
}

void QtInteractivePane::mouseMoveEvent(QMouseEvent* event)
{
    flushCompressEvents();
    noteInputActivity();
    if (!mouseGuardsPass())
        return;
    notifyReceivingEvents(this);
    // A drag whose press went elsewhere reaches the pane as a plain motion.
    provideMouse(event, 0, m_inputMode == 0 && event->buttons() != Qt::NoButton);
    postPositionEvent();
}

void QtInteractivePane::wheelEvent(QWheelEvent* event)
{
    flushCompressEvents();
    noteInputActivity();
    if (!mouseGuardsPass())
        return;
    QPoint angle = event->angleDelta();
    // Horizontal only if x is the sole non-zero axis; when both move, y wins and x is ignored.
    bool vertical = angle.y() != 0 || angle.x() == 0;
    // Qt counts in eighths of a degree, so a common wheel notch of 120 becomes 15 degrees.
    double delta = (vertical ? angle.y() : angle.x()) * 0.125;
    QPointF p = event->position();
    QPointF w = mapTo(window(), p);
    krLinear::Point2 local(p.x(), height() - p.y());
    QPointF g = event->globalPosition();
    WheelEvent converted(delta, vertical, local, krLinear::Point2(w.x(), w.y()), krLinear::Point2(g.x(), g.y()),
                         translateMouseButtons(event->buttons().toInt()),
                         translateKeyboardModifiers(event->modifiers().toInt()));
    m_pane->provideEvent(converted);
    // Keeps Qt from passing the wheel on to the parent widget, which would scroll too.
    event->accept();
}

void QtInteractivePane::keyPressEvent(QKeyEvent* event)
{
    flushCompressEvents();
    noteInputActivity();
    if (!m_painted)
        return;
    KeyEvent converted = createKeyEvent(event, true);
    m_pane->provideEvent(converted);
}

void QtInteractivePane::keyReleaseEvent(QKeyEvent* event)
{
    flushCompressEvents();
    if (!m_painted)
        return;
    KeyEvent converted = createKeyEvent(event, false);
    m_pane->provideEvent(converted);
    // Handling a key may have moved the focus elsewhere; the pane takes it back after the release.
    if (!hasFocus())
        setFocus(Qt::OtherFocusReason);
}

// ---- pen --------------------------------------------------------------------

void QtInteractivePane::tabletEvent(QTabletEvent* event)
{
    if (QApplication::activeModalWidget() || !m_inputAllowed || !m_painted) {
        // Accepted although unused: Qt turns an ignored pen event into a mouse event, which would
        // bring the input in by another way.
        event->accept();
        return;
    }
    noteInputActivity();
    bool endMouse = false;
    // A mouse press is still open. Pen moves and releases are left to Qt, but a pen press takes
    // over, and the mouse press is closed further down.
    if (m_inputMode == 1) {
        if (event->type() != QEvent::TabletPress) {
            // Qt delivers it as a mouse event instead.
            event->ignore();
            return;
        }
        m_inputMode = 0;
        endMouse = true;
    }
    notifyReceivingEvents(this);

    TabletEvent::Type type = TabletEvent::Move;
    int clickCount = 0;
    QPointF g = event->globalPosition();
    // Widget mapping works on whole pixels, so the fraction is cut off here and added back after
    // mapping. A global x of 100.75 maps 100, and 0.75 is added to the result.
    QPoint at(static_cast<int>(std::trunc(g.x())), static_cast<int>(std::trunc(g.y())));
    QPoint lp, wp;
    mapPenPoint(at, lp, wp);
    switch (event->type()) {
    case QEvent::TabletMove:
        break;
    case QEvent::TabletPress: {
        clickCount = 1;
        m_doubleClickPending = false;
        // A press while the pen is already down does not start a new stroke; it goes on as a move.
        if (m_inputMode == 2)
            break;
        type = TabletEvent::Press;
        m_inputMode = 2;
        m_motionCompressionRequested = false;
        setMouseCompression();
        double now = paneNow();
        // The start time begins at minus infinity, so the first press is infinitely late and
        // cannot count as a double click.
        double since = now - m_doubleClickStart;
        m_doubleClickStart = now;
        double tolerance, penTolerance, time;
        m_pane->getClickTolerances(tolerance, penTolerance, time);
        // Distance is the sum of both axes: from (8, 13) to (10, 12) it is 3. Each press resets
        // time and place, so a third quick press at the same spot counts 2 again.
        int manhattan = std::abs(lp.x() - m_lastPenPress.x()) + std::abs(lp.y() - m_lastPenPress.y());
        if (since < doubleClickInterval() && manhattan <= penTolerance) {
            clickCount = 2;
            m_doubleClickPending = true;
        }
        m_lastPenPress = lp;
        break;
    }
    case QEvent::TabletRelease:
        // Without a pen press on record the release stays a move with click count 0.
        if (m_inputMode == 2) {
            type = TabletEvent::Release;
            m_inputMode = 0;
            m_motionCompressionRequested = true;
            setMouseCompression();
            if (m_doubleClickPending && paneNow() - m_doubleClickStart < doubleClickInterval())
                clickCount = 2;
            m_doubleClickPending = false;
        }
        break;
    // Other types are logged and still go on as a move.
    default:
        m_pane->appout().error("Error: tablet event type = %d\n", static_cast<int>(event->type()));
        break;
    }

    TabletEvent::DeviceType device = translateTabletDevice(event->pointingDevice());
    TabletEvent::PointerType pointer = translateTabletPointer(event->pointerType());
    double fx = g.x() - std::trunc(g.x());
    double fy = g.y() - std::trunc(g.y());
    // Flips y with its fraction: at height 200, row 50 and fraction 0.25 give 149.75. The window
    // point keeps counting down.
    krLinear::Point2 local(lp.x() + fx, height() - (lp.y() + fy));
    krLinear::Point2 windowXY(wp.x() + fx, wp.y() + fy);
    double pressure = event->pressure();
    // These devices have no pen pressure to report, so they get the full value.
    if (device == TabletEvent::Puck || device == TabletEvent::FourDMouse)
        pressure = 1.0;
    TabletEvent converted(type, device, pointer, local, windowXY, krLinear::Point2(g.x(), g.y()),
                          krLinear::Vector2(event->xTilt(), event->yTilt()), pressure, event->rotation(),
                          m_inputMode == 2, clickCount, translateKeyboardModifiers(event->modifiers().toInt()));
    // Runs on each converted sample before merging, so samples that are later replaced still reach
    // the fixer.
    TabletOffsetFixer::getInstance().correct(converted);

    // The pane must see the mouse press end before the pen press begins. Anything waiting goes
    // first, then a left button release at the pen's position.
    if (endMouse) {
        flushCompressEvents();
        MouseEvent release(local, windowXY, converted.getScreenXY(), MouseEvent::LeftButton, 0, 0,
                           converted.getModifiers());
        m_pane->provideEvent(release);
    }
    if (m_compressionOn)
        compressTabletEvent(converted);
    else
        m_pane->provideNewEvent(converted);
    event->accept();
    postPositionEvent(converted.getTime());
    // The system pointer follows without a synthetic move; the cursor is
    // applied again when the pointer comes back.
    if (m_inputMode == 0 && (!m_pointerInside || m_cursorApplied))
        m_cursorApplied = false;
}

void QtInteractivePane::mapPenPoint(QPoint at, QPoint& local, QPoint& inWindow)
{
    const QWidget* top = window();
    const QWindow* handle = top->windowHandle();
    if (!handle || handle->parent() || top->graphicsProxyWidget()) {
        // Embedded or transformed: only the full mapping knows.
        local = mapFromGlobal(at);
        inWindow = top->mapFromGlobal(at);
        return;
    }
    // Mapping through the window system costs more than the rest of a pen
    // event; a top-level window's geometry changes whenever it moves.
    QPoint key = top->geometry().topLeft();
    if (top != m_originWindow || key != m_originKey) {
        m_originWindow = top;
        m_originKey = key;
        m_windowOrigin = top->mapToGlobal(QPoint(0, 0));
    }
    inWindow = at - m_windowOrigin;
    local = top == this ? inWindow : inWindow - mapTo(top, QPoint(0, 0));
}

void QtInteractivePane::compressTabletEvent(TabletEvent& event)
{
    // Presses, releases and changes of the pen-down state or the modifiers must not be merged
    // away. The waiting move goes out first, then this event directly.
    bool boundary = event.isButtonPress() || event.isButtonRelease() ||
                    (m_compressedPending && (m_compressed.isButtonDown() != event.isButtonDown() ||
                                             m_compressed.getModifiers() != event.getModifiers()));
    if (boundary) {
        flushCompressEvents();
        m_pane->provideNewEvent(event);
        return;
    }
    // The newest move replaces the waiting one: of three moves before the timer fires, only the
    // third is delivered.
    m_compressed = event;
    m_compressedPending = true;
    ++m_mergedCount;
    // One timer serves a whole run of moves. Restarting it for each move could put off delivery as
    // long as the pen keeps moving.
    if (!m_compressionTimer) {
        m_compressionTimer = new Timer(0.0);
        m_compressionTimer->elapsedSignal.connect(this, &QtInteractivePane::timerFired, signalClient);
        m_compressionTimer->start();
    }
}

void QtInteractivePane::timerFired(Timer* timer)
{
    // A signal from a timer that has since been dropped or replaced is ignored.
    if (timer == m_compressionTimer.get()) {
        m_compressionTimer = nullptr;
        flushCompressEvents();
    }
}

void QtInteractivePane::flushCompressEvents()
{
    if (m_compressedPending) {
        // Copied and cleared before delivery, because handling the event can change the merging
        // and call this method again; a move still marked as waiting would then be sent twice.
        TabletEvent waiting = m_compressed;
        m_compressedPending = false;
        m_mergedCount = 0;
        m_pane->provideEvent(waiting);
    }
    m_compressedPending = false;
    m_mergedCount = 0;
    // Dropping the timer lets the next merged move start a new one.
    m_compressionTimer = nullptr;
}

}  // namespace krUI
