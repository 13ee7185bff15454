/*
 * Supplies the toolkit's shared widget behaviour, wraps QTimer and QMessageBox for the UI model,
 * and prints widget trees. Widget events go out as toolkit signals, and a choice in a pop-up menu
 * ends in the application's selectCommand. Timer creates its QTimer at the first start and reports
 * through elapsedSignal unless one process-wide flag suspends it. The tool tip code uses such a
 * timer as its delay. The message box translates the model's button bits to Qt's and the result
 * back.
 */
#include "Widgets/QtWidget.h"

#include <climits>
#include <cmath>
#include <cxxabi.h>
#include <cstdlib>

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleOption>
#include <QTimer>
#include <QToolTip>

#include "Base/OS/AppOutput.h"
#include "UICommands/Application.h"
#include "UICommands/CommandGroup.h"
#include "UICommands/Commands.h"
#include "UICommands/Errors.h"
#include "UICommands/Names.h"
#include "UICommands/PopUpMenu.h"
#include "UICommands/Window.h"
#include "Widgets/QtConvert.h"
#include "Widgets/QtWindows.h"

namespace krUI {

// ---- widget base ------------------------------------------------------------

QtWidget::QtWidget(QWidget* parent) : QWidget(parent), m_widgetName(nullptr) {}

QtWidget::~QtWidget()
{
    // Derived parts are already destroyed here, so receivers can use the pointer only as a
    // QtWidget. Its child widgets still exist, since QWidget's destructor deletes them later.
    destroyedSignal.emit(this);
}

Rectangle QtWidget::widgetScreenLocation(QWidget* widget)
{
    return UIQtUtil::widgetScreenLocation(widget ? widget : this);
}

void QtWidget::paintEvent(QPaintEvent*)
{
    // Lets style sheets draw backgrounds and borders on plain widgets.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}

void QtWidget::enterEvent(QEnterEvent* event)
{
    hoverSignal.emit(true);
    QWidget::enterEvent(event);
}

void QtWidget::leaveEvent(QEvent* event)
{
    hoverSignal.emit(false);
    QWidget::leaveEvent(event);
}

void QtWidget::postMarkingMenu(CommandGroup* group, const krLinear::Point2& screenPosition)
{
    if (!group)
        return;
    // The reference holds the menu until this function returns, so it is still there while the
    // chosen command is handed on.
    kr::Reference<PopUpMenu> menu(new PopUpMenu(group));
    if (const Name* name = group->getName())
        menu->setName(name);
    QWidget* top = window();
    // The state is read before the menu opens, as the menu can take activation away. Only a window
    // that was active is activated again, so a background window is not brought forward.
    bool wasActive = top && top->isActiveWindow();
    CommandInstance* chosen = menu->show(screenPosition);
    if (wasActive)
        top->activateWindow();
    // A null result means that no command is run.
    if (chosen)
        Application::getInstance().selectCommand(chosen);
}

void QtWidget::postMarkingMenu(const krString::CString& menuName, const krLinear::Point2& screenPosition)
{
    // When the lookup gives null, the call does nothing and reports nothing.
    if (CommandGroup* group = Application::getInstance().getMenu(menuName))
        postMarkingMenu(group, screenPosition);
}

void QtWidget::postMarkingMenu(CommandGroup* group)
{
    QPoint p = QCursor::pos();
    postMarkingMenu(group, krLinear::Point2(p.x(), p.y()));
}

void QtWidget::postMarkingMenu(const krString::CString& menuName)
{
    QPoint p = QCursor::pos();
    postMarkingMenu(menuName, krLinear::Point2(p.x(), p.y()));
}

// ---- timer ------------------------------------------------------------------

namespace {
// Shared by all Timer objects. The Qt timers keep running while it is set; only their reports are
// dropped.
bool g_timersSuspended = false;
}

Timer::Timer(double interval) : m_interval(interval < 0.0 ? 0.0 : interval), m_timer(nullptr), m_repeating(false) {}

Timer::~Timer()
{
    delete m_timer;
}

void Timer::setInterval(double seconds)
{
    // A running timer keeps its old interval until start() is called again.
    m_interval = seconds < 0.0 ? 0.0 : seconds;
}

bool Timer::isRepeating() const
{
    // Once the Qt timer exists it gives the answer, because a later setRepeating() changes only
    // the member.
    return m_timer ? !m_timer->isSingleShot() : m_repeating;
}

int Timer::milliseconds() const
{
    double ms = std::trunc(m_interval * 1000.0);
    // The negated comparison also catches NaN, which compares false with everything, so the cast
    // below never sees a value an int cannot hold. An interval of 0.0259 seconds gives 25.
    if (!(ms < static_cast<double>(INT_MAX)))
        return INT_MAX;
    return static_cast<int>(ms);
}

void Timer::start()
{
    if (!m_timer) {
        // Created without a parent, so the destructor has to delete it.
        m_timer = new QTimer;
        m_timer->setSingleShot(!m_repeating);
        QObject::connect(m_timer, &QTimer::timeout, this, &Timer::elapsed);
    }
    if (m_timer->isActive())
        m_timer->stop();
    // Starting a timer that is already running begins the full interval anew.
    m_timer->start(milliseconds());
}

void Timer::stop()
{
    if (m_timer)
        m_timer->stop();
}

bool Timer::isActive() const
{
    return m_timer && m_timer->isActive();
}

void Timer::elapsed()
{
    // A tick that falls into a suspension is lost, not delayed: a single-shot timer that runs out
    // now stays silent until it is started again.
    if (g_timersSuspended)
        return;
    // The handler may release the last reference.
    kr::Reference<Timer> hold(this);
    elapsedSignal.emit(this);
}

void Timer::suspendApplication(bool suspend)
{
    g_timersSuspended = suspend;
}

bool Timer::isApplicationSuspended()
{
    return g_timersSuspended;
}

// ---- message window ---------------------------------------------------------

MessageWindow::MessageWindow(DocumentWindow* window, Label* title, Label* text)
    : m_window(window),
      m_title(title),
      m_text(text),
      m_suppressionText("Do not show again", krString::UTF8Encoding),
      m_type(Warning),
      m_buttons(Ok),
      m_default(NoButton),
      m_showSuppression(false),
      m_suppressState(false)
{
    // All three are required because run() uses them unchecked. The labels are held by reference,
    // but the window is a plain pointer and must outlive the call to run().
    if (!window || !title || !text)
        throw NullError();
}

MessageWindow::MessageWindow(const MessageWindow& other) = default;
MessageWindow& MessageWindow::operator=(const MessageWindow& other) = default;
MessageWindow::~MessageWindow() = default;

void MessageWindow::setInformativeText(Label* text)
{
    m_informative = text;
}

MessageWindow::Button MessageWindow::run()
{
    QWidget* parent = m_window->getQtDocumentWindow();
    QMessageBox box(parent);
    box.setWindowTitle(LabelToQString(m_title.get()));
    box.setIcon(QMessageBox::Warning);
    box.setText(LabelToQString(m_text.get()));
    if (m_informative)
        box.setInformativeText(LabelToQString(m_informative.get()));
    QMessageBox::StandardButtons buttons;
    // m_buttons is a bit mask, so 5 shows Ok (1) and Save (4).
    if (m_buttons & Ok)
        buttons |= QMessageBox::Ok;
    if (m_buttons & Cancel)
        buttons |= QMessageBox::Cancel;
    if (m_buttons & Save)
        buttons |= QMessageBox::Save;
    if (m_buttons & Discard)
        buttons |= QMessageBox::Discard;
    box.setStandardButtons(buttons);
    // This must follow setStandardButtons, since Qt looks the default up among the buttons already
    // in the box. NoButton ends in the last case, where Cancel becomes the default if the box has
    // it.
    switch (m_default) {
    case Ok:
        box.setDefaultButton(QMessageBox::Ok);
        break;
    case Save:
        box.setDefaultButton(QMessageBox::Save);
        break;
    case Discard:
        box.setDefaultButton(QMessageBox::Discard);
        break;
    default:
        box.setDefaultButton(QMessageBox::Cancel);
        break;
    }
    // Blocks in a nested event loop, so timers and other events are still handled while the box is
    // open.
    int result = box.exec();
    switch (result) {
    case QMessageBox::Save:
        return Save;
    case QMessageBox::Cancel:
        return Cancel;
    case QMessageBox::Discard:
        return Discard;
    // Every result not named above, the Ok button included, is reported as Ok.
    default:
        return Ok;
    }
}

const char* enumName(MessageWindow::Button button)
{
    // Takes exactly one button: NoButton and combinations such as Ok with Save end in ImplError.
    switch (button) {
    case MessageWindow::Ok:
        return "Ok";
    case MessageWindow::Cancel:
        return "Cancel";
    case MessageWindow::Save:
        return "Save";
    case MessageWindow::Discard:
        return "Discard";
    default:
        throw ImplError();
    }
}

// ---- tool tip ---------------------------------------------------------------

QtToolTipAnimation::QtToolTipAnimation(QWidget* widget) : m_showing(false), m_widget(widget), m_timer(new Timer(0.1))
{
    // The timer is single-shot by default, so each request leads to one tick, about 100 ms later.
    m_timer->elapsedSignal.connect(this, &QtToolTipAnimation::timerElapsed, m_client);
}

QtToolTipAnimation::~QtToolTipAnimation()
{
    // getTimer() hands out the reference-counted timer, which may therefore outlive this object;
    // without the disconnect a later tick could still reach it.
    m_timer->elapsedSignal.disconnectInstance(static_cast<void*>(this));
}

void QtToolTipAnimation::showToolTip()
{
    if (QToolTip::isVisible()) {
        // A visible tip is kept if this object asked for it; one from elsewhere is hidden first.
        if (m_showing)
            return;
        QToolTip::hideText();
    }
    m_timer->start();
    // Set as soon as the tip is requested, so it is true during the delay too. A second call in
    // that time starts the delay again.
    m_showing = true;
}

void QtToolTipAnimation::hideToolTip()
{
    if (m_showing && QToolTip::isVisible())
        QToolTip::hideText();
    // Cancels a request whose delay has not yet run out, so no tip appears after hiding.
    m_timer->stop();
    m_showing = false;
}

void QtToolTipAnimation::timerElapsed(Timer*)
{
    // The text is read at the tick, so a change made during the delay still shows.
    if (m_widget && !m_widget->toolTip().isNull())
        QToolTip::showText(QCursor::pos(), m_widget->toolTip(), m_widget);
}

// ---- dump -------------------------------------------------------------------

namespace {

void dumpObject(krOS::AppOutputStream& out, QObject* object, bool geometry, int depth)
{
    int status = 0;
    const char* raw = typeid(*object).name();
    // The demangled name is allocated with malloc and must be freed. On failure it is null and the
    // raw type name is printed instead.
    char* clean = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    int children = static_cast<int>(object->children().size());
    // Set for each object, because the walk through an earlier sibling's children leaves a deeper
    // level behind.
    out.setIndentLevel(depth);
    out.printf("object %p: '%s' has %d %s\n", static_cast<void*>(object), status == 0 && clean ? clean : raw,
               children, children == 1 ? "child" : "children");
    std::free(clean);
    if (geometry && object->isWidgetType()) {
        QWidget* w = static_cast<QWidget*>(object);
        out.printf("    visible: %d geometry: at: %d %d w/h: %d %d\n", w->isVisible() ? 1 : 0, w->x(), w->y(),
                   w->width(), w->height());
    }
    // Walks all QObject children, so layouts and other non-widgets are listed too, but without
    // geometry.
    for (QObject* child : object->children())
        dumpObject(out, child, geometry, depth + 1);
}

}  // namespace

void dumpWidget(QWidget* widget, bool geometry)
{
    krOS::AppOutputStream out;
    out.open(krString::IString("-", krString::UTF8Encoding), false);
    out.printf("------------------------------\n");
    out.printf("dumping widget: %p\n", static_cast<void*>(widget));
    // For a null widget only the two heading lines are printed.
    if (widget)
        dumpObject(out, widget, geometry, 0);
    out.setIndentLevel(0);
}

}  // namespace krUI
