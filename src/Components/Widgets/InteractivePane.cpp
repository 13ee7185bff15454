/*
 * Takes mouse, pen, key and wheel events for a pane, filters out strays, adds click information
 * and passes them to the window's command controller. Redraw requests from all panes meet in one
 * queue, which is emptied after each forwarded event and when the controller ends certain calls.
 * Serving a request leads through updateGL, perhaps by way of a frame rate timer, to the Qt pane;
 * invokeRedrawGL then does the drawing around redrawGL, with animators and timing. The queue is
 * shared and guarded by its mutex, while the event state belongs to each pane.
 */
#include "Widgets/InteractivePane.h"

#include <algorithm>
#include <atomic>
#include <new>
#include <vector>

#include "Base/OS/AppOutput.h"
#include "Base/OS/Mutex.h"
#include "UICommands/Animation.h"
#include "UICommands/Application.h"
#include "UICommands/CommandGroup.h"
#include "UICommands/Commands.h"
#include "UICommands/Errors.h"
#include "UICommands/Names.h"
#include "UICommands/PopUpMenu.h"
#include "Widgets/Cursor.h"
#include "Widgets/QtInteractivePane.h"
#include "Widgets/QtWidget.h"

namespace krUI {

namespace {

// The redraw queue of all panes.
struct RedrawQueue {
    // Guards the two lists and the running flag. It must not be held while a pane draws, because
    // invokeRedrawGL takes it as well.
    krThread::Mutex mutex;
    std::vector<InteractivePane*> pending;
    // Panes already served in the pass that is running; emptied when the pass ends. addUpdate
    // looks here to avoid queuing them again.
    std::vector<InteractivePane*> updating;
    bool running = false;
    // Whether `pending` holds a pane, readable without the mutex: every
    // input event asks, and almost always the answer is no.
    std::atomic<bool> anyPending{false};
};

RedrawQueue& redrawQueue()
{
    static RedrawQueue queue;
    return queue;
}

// Tested first in invokeRedrawGL, so during a suspension nothing is drawn, no animator advances
// and the timing figures stand still.
bool g_panesSuspended = false;

bool listed(const std::vector<InteractivePane*>& list, const InteractivePane* pane)
{
    return std::find(list.begin(), list.end(), pane) != list.end();
}

// Takes a pane's request off the queue; the queue's mutex is held.
void unlist(RedrawQueue& q, const InteractivePane* pane)
{
    q.pending.erase(std::remove(q.pending.begin(), q.pending.end(), pane), q.pending.end());
    q.anyPending.store(!q.pending.empty(), std::memory_order_release);
}

// Event handling time is summed in counter units and turned into seconds
// once per event.
double secondsSince(int64_t started)
{
    return krOS::StopWatch::countsToSeconds(krOS::StopWatch::counter() - started);
}

// On the clock of the input events' time stamps.
double nowSeconds()
{
    return krOS::StopWatch::countsToSeconds(krOS::StopWatch::counter());
}

}  // namespace

// Some starting values switch things off: a frame rate of 0 means draws are not delayed, and a
// time tolerance of -1 means a click may last any length of time.
InteractivePane::InteractivePane()
    : m_qtPane(nullptr),
      m_paneWidget(nullptr),
      m_mousePressSeen(false),
      m_mouseButtonDown(false),
      m_penDown(false),
      m_pendingPressValid(false),
      m_popUpContext(1),
      m_maxFrameRate(0),
      m_automaticUpdate(false),
      m_inhibitAnimation(false),
      m_mouseTolerance(4.0),
      m_penTolerance(8.0),
      m_timeTolerance(-1.0),
      m_clickStart(0.0, 0.0),
      m_clickStartTime(0.0),
      m_clickCandidate(false),
      m_eventTime(0.0),
      m_timeFromStamp(false),
      m_smoothEventTime(0.0),
      m_smoothDrawTime(0.0),
      m_smoothFrameInterval(0.0),
      m_overrideCursor(nullptr),
      m_lastPointerType(TabletEvent::Cursor),
      m_listened(nullptr)
{
    // Running from construction, so the first frame interval is measured from here.
    m_frameWatch.start();
}

InteractivePane::~InteractivePane()
{
    {
        RedrawQueue& q = redrawQueue();
        krThread::MutexOp lock(q.mutex, true);
        lock.lock();
        // The queue holds plain pointers, so a pane has to leave both lists before it goes, or a
        // later pass would draw a dead object.
        unlist(q, this);
        q.updating.erase(std::remove(q.updating.begin(), q.updating.end(), this), q.updating.end());
    }
    if (m_listened)
        m_listened->clientSignal.disconnectInstance(static_cast<void*>(this));
    m_popUpMenus.clear();
    m_overrideCursor = nullptr;
    m_cursors.clear();
    m_updateTimer = nullptr;
    m_animationTimer = nullptr;
    m_animators.clear();
}

void InteractivePane::setQtInteractivePane(QtInteractivePane* pane, QtWidget* widget)
{
    m_qtPane = pane;
    m_paneWidget = widget;
}

// After this, draws, pop-up menus and the mouse compression setting do nothing, since each of them
// tests m_qtPane first. The Qt objects are only forgotten here, not deleted.
void InteractivePane::finishedGL()
{
    m_qtPane = nullptr;
    m_paneWidget = nullptr;
}

QWidget* InteractivePane::realizePane()
{
    if (Window* window = getWindow()) {
        CommandController& controller = window->getCommandController();
        // Calling again with the same controller adds no second connection. When the window has
        // another controller, the old one is let go first, so the pane listens to one at a time.
        if (m_listened != &controller) {
            if (m_listened)
                m_listened->clientSignal.disconnectInstance(static_cast<void*>(this));
            controller.clientSignal.connect(this, &InteractivePane::controllerListener, signalClient);
            m_listened = &controller;
        }
    }
    return m_paneWidget;
}

void InteractivePane::controllerListener(CommandController::CallType type, CallInfo&, bool begin)
{
    // The controller reports both the beginning and the end of a call. Drawing waits for the end,
    // when the command has made its changes.
    if (begin)
        return;
    switch (type) {
    case CommandController::SelectCommand:
    case CommandController::Execute:
    case CommandController::KeyEvent:
    case CommandController::MouseEvent:
    case CommandController::WheelEvent:
    case CommandController::TabletEvent:
        updateAllPending();
        break;
    default:
        break;
    }
}

// ---- entry points -----------------------------------------------------------

void InteractivePane::provideEvent(MouseEvent& event)
{
    // Only running out of memory is dealt with at this entry; any other exception goes on to the
    // caller. The overloads below do the same.
    try {
        processEvent(event);
    } catch (const std::bad_alloc& e) {
        handleOutOfMemory(e.what());
    }
}

void InteractivePane::provideEvent(TabletEvent& event)
{
    try {
        processEvent(event);
    } catch (const std::bad_alloc& e) {
        handleOutOfMemory(e.what());
    }
}

void InteractivePane::provideEvent(KeyEvent& event)
{
    try {
        processEvent(event);
    } catch (const std::bad_alloc& e) {
        handleOutOfMemory(e.what());
    }
}

void InteractivePane::provideEvent(WheelEvent& event)
{
    try {
        processEvent(event);
    } catch (const std::bad_alloc& e) {
        handleOutOfMemory(e.what());
    }
}

void InteractivePane::provideNewEvent(TabletEvent& event)
{
    // Makes the handling time count from the event's own stamp. An event stamped 10.000 and
    // finished at 10.006 adds 0.006 seconds, including the time it waited before it got here.
    m_timeFromStamp = true;
    provideEvent(event);
    m_timeFromStamp = false;
}

void InteractivePane::forwardEvent(TabletEvent& event)
{
    if (Window* window = getWindow())
        window->getCommandController().forwardEvent(event);
    updateAllPending();
}

void InteractivePane::forwardEvent(WheelEvent& event)
{
    if (Window* window = getWindow())
        window->getCommandController().forwardEvent(event);
    updateAllPending();
}

void InteractivePane::forwardEvent(MouseEvent& event)
{
    if (Window* window = getWindow())
        window->getCommandController().forwardEvent(event);
    updateAllPending();
}

void InteractivePane::forwardEvent(KeyEvent& event)
{
    if (Window* window = getWindow())
        window->getCommandController().forwardEvent(event);
    // The controller has the first say: these keys are marked as handled only when no command took
    // them.
    if (!event.isHandled())
        handleSpecialKeys(event);
    updateAllPending();
}

void InteractivePane::handleSpecialKeys(KeyEvent& event)
{
    switch (event.getKey()) {
    case Key_Tab:
    case Key_Return:
    case Key_Enter:
    case Key_Left:
    case Key_Up:
    case Key_Right:
    case Key_Down:
        event.setHandled(true);
        break;
    default:
        break;
    }
}

// ---- event processing -------------------------------------------------------

bool InteractivePane::currentCommandRefusesForeignDrags() const
{
    // Without a window, without a current command, or with a command that is not continuous, the
    // answer is no and the drag is let through.
    Window* window = getWindow();
    if (!window)
        return false;
    CommandInstance* command = window->getCommandController().getCurrentCommand();
    if (!command)
        return false;
    const ContinuousCommandDefn* definition = command->asContinuous();
    return definition && !definition->getAllMotionEvents();
}

// Keeps presses and releases paired. A press is taken and remembered, and a release counts only if
// its press was seen. A drag that began elsewhere is left to the current command's definition,
// while plain movement with no button active passes.
bool InteractivePane::acceptMouseEvent(MouseEvent& event)
{
    if (event.isButtonPress()) {
        m_mousePressSeen = true;
        return true;
    }
    if (event.isButtonRelease()) {
        if (m_mousePressSeen) {
            m_mousePressSeen = false;
            return true;
        }
        appout().info(2, "MouseEvent: Ignoring mouse up in krUI::InteractivePane!\n");
        return false;
    }
    if (m_mousePressSeen || !event.isButtonActive())
        return true;
    if (currentCommandRefusesForeignDrags()) {
        appout().info(2, "MouseEvent: Ignoring mouse move in krUI::InteractivePane!\n");
        return false;
    }
    return true;
}

void InteractivePane::processEvent(MouseEvent& event)
{
    int64_t started = krOS::StopWatch::counter();
    // The modifiers must be exactly Control; with Shift held as well this is an ordinary press.
    // Returning before acceptMouseEvent leaves the press unrecorded, so its release is not passed
    // on as half of a pair.
    if (event.isButtonPress() && event.newButton() == MouseEvent::LeftButton && event.getModifiers() == ControlModifier) {
        showPopUpMenu(event);
        return;
    }
    if (!getWindow())
        return;
    m_mouseButtonDown = event.isButtonDown() && !event.isButtonRelease();
    if (acceptMouseEvent(event)) {
        if (event.isButtonRelease()) {
            m_pendingPressValid = false;
        } else if (m_pendingPressValid && (event.isButtonPress() || !event.isButtonActive())) {
            // The release of the earlier press never came: make it up.
            int held = m_pendingPress.getButtons();
            // A single button is released as itself. A combination such as 2 and 4 together, 6,
            // matches none of the four values and is released as the left button.
            int button = (held == 2 || held == 4 || held == 8 || held == 16) ? held : MouseEvent::LeftButton;
            MouseEvent release(m_pendingPress.getLocalXY(), m_pendingPress.getWindowXY(),
                               m_pendingPress.getScreenXY(), button, 0, m_pendingPress.getClickCount(),
                               m_pendingPress.getModifiers());
            // Sent before the new event, so the command sees the old drag end before anything else
            // begins.
            processMotionEvent(release, true);
            m_pendingPressValid = false;
            // If the new event is mere movement the flag is cleared, so the real release, should
            // it arrive late, is ignored instead of ending the drag twice.
            m_mousePressSeen = event.isButtonPress();
        }
        processMotionEvent(event, true);
        if (event.isButtonActive() && !event.isButtonRelease()) {
            // Replaced by each accepted drag event too, so a made-up release lands at the last
            // known position and not where the button went down.
            m_pendingPress = event;
            m_pendingPressValid = true;
        }
    }
    m_eventTime += secondsSince(started);
}

bool InteractivePane::acceptTabletEvent(TabletEvent& event)
{
    if (event.isButtonPress()) {
        m_penDown = true;
        return true;
    }
    if (event.isButtonRelease()) {
        if (!m_penDown)
            return false;
        m_penDown = false;
        return true;
    }
    if (event.isButtonDown() && !m_penDown && currentCommandRefusesForeignDrags())
        return false;
    return true;
}

void InteractivePane::processEvent(TabletEvent& event)
{
    // A pen stream comes at up to 1000 Hz and a clock read is not free.
    double started = m_timeFromStamp ? event.getTime() : nowSeconds();
    // Cleared before handling starts, so a pen event that arrives while this one is handled reads
    // the clock for itself.
    m_timeFromStamp = false;
    if (event.getType() == TabletEvent::Press && event.getPointerType() == TabletEvent::Pen &&
        event.getModifiers() == ControlModifier) {
        showPopUpMenu(event);
        return;
    }
    if (!getWindow() || !acceptTabletEvent(event))
        return;
    // Also true for a drag accepted without its press, so that the release which follows it is
    // accepted too.
    m_penDown = event.isButtonDown() && !event.isButtonRelease();
    if (event.getPointerType() != m_lastPointerType) {
        int last = m_lastPointerType;
        int now = event.getPointerType();
        // Stored before the signal, so a listener that causes another event with the same pointer
        // type does not set it off again.
        m_lastPointerType = now;
        pointerTypeSignal.emit(last, now);
    }
    processMotionEvent(event, false);
    m_eventTime += nowSeconds() - started;
}

void InteractivePane::processEvent(KeyEvent& event)
{
    if (!getWindow())
        return;
    int64_t started = krOS::StopWatch::counter();
    forwardEvent(event);
    m_eventTime += secondsSince(started);
}

void InteractivePane::processEvent(WheelEvent& event)
{
    if (!getWindow())
        return;
    int64_t started = krOS::StopWatch::counter();
    forwardEvent(event);
    m_eventTime += secondsSince(started);
}

// The order matters: listeners hear of a press before the command does and of a release after it,
// and the click information is filled in before the event is forwarded. The casts rely on mouse
// telling the event's real type.
void InteractivePane::processMotionEvent(PositionEvent& event, bool mouse)
{
    bool press = event.isButtonPress();
    bool release = event.isButtonRelease();
    if (press)
        pressedSignal.emit(true);
    processClickEvent(event, mouse);
    if (mouse)
        forwardEvent(static_cast<MouseEvent&>(event));
    else
        forwardEvent(static_cast<TabletEvent&>(event));
    if (release)
        pressedSignal.emit(false);
}

void InteractivePane::processClickEvent(PositionEvent& event, bool mouse)
{
    double tolerance = mouse ? m_mouseTolerance : m_penTolerance;
    const krLinear::Point2& at = event.getLocalXY();
    if (event.isButtonPress()) {
        m_clickStartTime = event.getTime();
        m_clickStart = at;
        m_clickCandidate = true;
        event.setClickEventInfo(true, false);
        return;
    }
    double dx = at[0] - m_clickStart[0];
    double dy = at[1] - m_clickStart[1];
    // Squares are compared, which saves a root. With a tolerance of 4, a move of (3, 2) gives 13
    // against 16 and is still a click; (3, 3) gives 18 and is not. Once lost, the click does not
    // come back by returning to the start; only a new press begins another.
    if (dx * dx + dy * dy > tolerance * tolerance)
        m_clickCandidate = false;
    if (m_timeTolerance > 0.0 && event.getTime() - m_clickStartTime > m_timeTolerance)
        m_clickCandidate = false;
    if (event.isButtonRelease())
        event.setClickEventInfo(m_clickCandidate, m_clickCandidate);
    else if (event.isButtonDown())
        event.setClickEventInfo(m_clickCandidate, false);
}

// ---- redraws ----------------------------------------------------------------

void InteractivePane::addUpdate()
{
    RedrawQueue& q = redrawQueue();
    krThread::MutexOp lock(q.mutex, true);
    lock.lock();
    // A pane served in this pass is not queued again. Otherwise a pane that asks for a redraw each
    // time it draws would keep the pass going forever.
    if (q.running && listed(q.updating, this))
        return;
    if (!listed(q.pending, this)) {
        q.pending.push_back(this);
        q.anyPending.store(true, std::memory_order_release);
    }
    if (m_automaticUpdate)
        updateAllPending();
}

bool InteractivePane::isPending(const InteractivePane* pane)
{
    RedrawQueue& q = redrawQueue();
    krThread::MutexOp lock(q.mutex, true);
    lock.lock();
    return listed(q.pending, pane);
}

int InteractivePane::updateAllPending()
{
    RedrawQueue& q = redrawQueue();
    if (!q.anyPending.load(std::memory_order_acquire))
        return 0;
    krThread::MutexOp lock(q.mutex, true);
    lock.lock();
    // A call made from within a draw, or from another thread, leaves the work to the pass under
    // way, whose loop looks at the list again after each pane.
    if (q.running)
        return 0;
    q.running = true;
    int handled = 0;
    while (!q.pending.empty()) {
        InteractivePane* pane = q.pending.front();
        q.pending.erase(q.pending.begin());
        q.anyPending.store(!q.pending.empty(), std::memory_order_release);
        q.updating.push_back(pane);
        ++handled;
        // Held while it draws, so that a pane released meanwhile survives.
        kr::Reference<InteractivePane> hold(pane);
        // Drawing runs without the mutex, so panes can queue requests and invokeRedrawGL can take
        // its own off the list.
        lock.unlock();
        try {
            pane->updateGL();
        } catch (...) {
            // The flag has to be reset before the exception leaves, or each later call would
            // return at once and no pane in the queue would be served again. Panes not yet reached
            // stay pending.
            lock.lock();
            q.updating.clear();
            q.running = false;
            throw;
        }
        lock.lock();
    }
    q.updating.clear();
    q.running = false;
    return handled;
}

void InteractivePane::updateGL()
{
    // A timer that exists means a draw is already on its way, and this request is covered by it.
    if (m_updateTimer)
        return;
    if (m_maxFrameRate <= 0) {
        doGLUpdate();
        return;
    }
    // The draw is put off by one frame: at a limit of 50 the timer runs for 0.02 seconds, and
    // requests made in that time end in a single draw.
    m_updateTimer = new Timer(1.0 / m_maxFrameRate);
    m_updateTimer->elapsedSignal.connect(this, &InteractivePane::timerCallBack, signalClient);
    m_updateTimer->start();
}

void InteractivePane::doGLUpdate()
{
    if (!m_qtPane)
        return;
    try {
        m_qtPane->updateGLImpl();
    } catch (const std::bad_alloc& e) {
        handleOutOfMemory(e.what());
    }
}

void InteractivePane::invokeRedrawGL()
{
    if (g_panesSuspended)
        return;
    kr::Reference<InteractivePane> hold(this);
    // This frame shows whatever was asked of the pane before it: a frame
    // drawn outside the queue (a resize's, a paint's) leaves no request
    // behind that nothing would serve. Asked while it draws, it waits for
    // the next.
    {
        RedrawQueue& q = redrawQueue();
        krThread::MutexOp lock(q.mutex, true);
        lock.lock();
        unlist(q, this);
    }
    if (!m_inhibitAnimation)
        for (int i = 0; i < m_animators.size(); ++i)
            m_animators[i]->update();
    krOS::StopWatch draw;
    draw.start();
    redrawGL();
    double drawTime = draw.stop();
    // The newest value weighs 0.15 and the history 0.85. A draw of 0.030 seconds after an average
    // of 0.010 gives 0.0045 + 0.0085 = 0.013. The averages start at zero, so the first frames read
    // low.
    const double w = 1.0 - 0.85;
    m_smoothDrawTime = w * drawTime + 0.85 * m_smoothDrawTime;
    m_smoothEventTime = w * m_eventTime + 0.85 * m_smoothEventTime;
    // Event time is summed from one frame to the next, so it starts afresh once it has gone into
    // the average.
    m_eventTime = 0.0;
    m_smoothFrameInterval = w * m_frameWatch.clear() + 0.85 * m_smoothFrameInterval;
    m_frameWatch.start();
    // Done after the draw, so an animator's last state is still shown. Going backwards keeps the
    // indexes yet to be visited right after an erase.
    for (int i = m_animators.size() - 1; i >= 0; --i)
        if (m_animators[i]->isFinished())
            m_animators.erase(m_animators.begin() + i);
}

void InteractivePane::setAutomaticUpdate(bool on)
{
    m_automaticUpdate = on;
    if (on)
        updateAllPending();
}

void InteractivePane::addAnimator(AnimationBase* animation)
{
    if (!animation)
        throw NullError();
    m_animators.push_back(kr::Reference<AnimationBase>(animation));
    startAnimationTimer();
}

void InteractivePane::startAnimationTimer()
{
    if (m_animationTimer)
        return;
    // Read when the timer starts; a later change of the frame rate counts only once the timer has
    // stopped and been started again.
    double interval = m_maxFrameRate > 0 ? 1.0 / m_maxFrameRate : static_cast<double>(1.0f / 30.0f);
    m_animationTimer = new Timer(interval);
    m_animationTimer->setRepeating(true);
    m_animationTimer->elapsedSignal.connect(this, &InteractivePane::timerCallBack, signalClient);
    m_animationTimer->start();
}

void InteractivePane::timerCallBack(Timer* timer)
{
    if (timer == m_updateTimer.get()) {
        // Dropped before drawing, so that a request made during the draw can start a new timer.
        m_updateTimer = nullptr;
        doGLUpdate();
    } else if (timer == m_animationTimer.get()) {
        // The timer ends itself at the first tick without animators, and addAnimator starts
        // another. While animation is inhibited it goes on ticking but asks for no redraws.
        if (m_animators.size() == 0) {
            m_animationTimer = nullptr;
        } else if (!m_inhibitAnimation) {
            addUpdate();
            updateAllPending();
        }
    }
}

void InteractivePane::suspendApplication(bool suspend)
{
    g_panesSuspended = suspend;
    Timer::suspendApplication(suspend);
}

// ---- settings, cursors, menus -----------------------------------------------

void InteractivePane::setClickTolerances(double mouse, double pen, double time)
{
    m_mouseTolerance = mouse;
    m_penTolerance = pen;
    m_timeTolerance = time;
}

void InteractivePane::getClickTolerances(double& mouse, double& pen, double& time) const
{
    mouse = m_mouseTolerance;
    pen = m_penTolerance;
    time = m_timeTolerance;
}

// Afterwards a pen release without a new press is refused. The record of the mouse press is kept,
// so a mouse release that follows is still accepted.
void InteractivePane::resetButtonDownState()
{
    m_mouseButtonDown = false;
    m_penDown = false;
}

// The index returned is the cursor's place in the stack, for use with setCursor.
int InteractivePane::pushCursor(Cursor* cursor)
{
    int index = m_cursors.size();
    m_cursors.push_back(cursor);
    cursorChangedSignal.emit();
    return index;
}

int InteractivePane::popCursor()
{
    if (m_cursors.size() > 0)
        m_cursors.pop_back();
    cursorChangedSignal.emit();
    return m_cursors.size();
}

void InteractivePane::setCursor(int index, Cursor* cursor)
{
    if (index < 0 || index >= m_cursors.size())
        throw IndexError();
    // Worked out before the assignment, which would make the two equal. Only the top of the stack
    // shows: with three cursors, replacing index 2 sends the signal and replacing index 0 does
    // not.
    bool changed = index == m_cursors.size() - 1 && m_cursors[index] != cursor;
    m_cursors[index] = cursor;
    if (changed)
        cursorChangedSignal.emit();
}

Cursor* InteractivePane::getCurrentCursor() const
{
    // The override hides the stack without changing it, so setting it to null brings the top
    // cursor back. With neither, the result is null.
    if (m_overrideCursor)
        return m_overrideCursor;
    return m_cursors.size() > 0 ? m_cursors[m_cursors.size() - 1] : nullptr;
}

void InteractivePane::setOverrideCursor(Cursor* cursor)
{
    if (cursor == m_overrideCursor)
        return;
    m_overrideCursor = cursor;
    cursorChangedSignal.emit();
}

void InteractivePane::setPopUpMenu(const krString::CString& menuName, int context)
{
    CommandGroup* group = Application::getInstance().getMenu(menuName);
    // An unknown menu name leaves the context's present menu in place.
    if (!group)
        return;
    kr::Reference<PopUpMenu> menu(new PopUpMenu(group));
    if (const Name* name = group->getName())
        menu->setName(name);
    m_popUpMenus[context] = menu;
}

PopUpMenu* InteractivePane::getPopUpMenu(int context) const
{
    auto it = m_popUpMenus.find(context);
    return it == m_popUpMenus.end() ? nullptr : it->second.get();
}

void InteractivePane::showPopUpMenu(const PositionEvent& event)
{
    PopUpMenu* menu = getPopUpMenu(m_popUpContext);
    if (menu && m_qtPane)
        m_qtPane->showPopupMenuImpl(menu, event.getScreenXY());
}

void InteractivePane::setMouseCompressionOverride(bool on)
{
    if (m_qtPane)
        m_qtPane->mouseCompressionOverrideImpl(on);
}

void InteractivePane::getPerformanceTiming(double& event, double& draw, double& frame) const
{
    event = m_smoothEventTime;
    draw = m_smoothDrawTime;
    frame = m_smoothFrameInterval;
}

}  // namespace krUI
