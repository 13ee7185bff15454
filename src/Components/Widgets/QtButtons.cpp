/*
 * Implements small custom-painted controls and their input handling. The icon button replaces Qt's
 * own press logic: mouse and pen events both go through press() and release(), which share
 * m_pressed, and the paint code picks the icon mode from that same state. The colour well and the
 * background draw themselves entirely from their stored settings. Both button classes create a
 * tooltip helper, drive it from enter and leave events and delete it in their destructors.
 */
#include "Widgets/QtButtons.h"

#include <QApplication>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <QTabletEvent>

#include "UICommands/Application.h"
#include "Widgets/QtConvert.h"
#include "Widgets/QtWidget.h"

QFont smallControlFont()
{
    // Starts from the family name alone, so bold or italic set on the application font does not
    // carry over.
    QFont font(QApplication::font().family());
    // QFont accepts only point sizes above zero; for anything else the font keeps the size it was
    // constructed with.
    int size = krUI::Application::getSmallFontSize();
    if (size > 0)
        font.setPointSize(size);
    return font;
}

// ---------------------------------------------------------------------------

QtBackground::QtBackground(QWidget* parent, EStyle style) : QWidget(parent), m_style(style) {}

QSize QtBackground::sizeHint() const
{
    return QSize(32, 32);
}

void QtBackground::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Runs from the top edge to the current height, so it is built anew for each paint and fits
    // after a resize.
    QLinearGradient gradient(0, 0, 0, height());
    if (m_style == Light) {
        gradient.setColorAt(0, QColor(255, 255, 255, 255));
        gradient.setColorAt(1, QColor(204, 204, 204, 255));
    } else if (m_style == Dark) {
        gradient.setColorAt(0, QColor(84, 84, 84, 255));
        gradient.setColorAt(1, QColor(0, 0, 0, 255));
    } else {
        // A style value outside the two known ones paints nothing.
        return;
    }
    drawGradient(&painter, gradient, rect());
}

void QtBackground::drawGradient(QPainter* painter, const QGradient& gradient, const QRect& rect)
{
    if (rect.isEmpty())
        return;
    painter->fillRect(rect, QBrush(gradient));
}

// ---------------------------------------------------------------------------

QtCheckBox::QtCheckBox(QWidget* parent) : QCheckBox(parent)
{
    setProperty("isTolvaneGradientStyle", true);
}

QtCheckBox::QtCheckBox(const QString& text, QWidget* parent) : QCheckBox(text, parent)
{
    setProperty("isTolvaneGradientStyle", true);
}

QSize QtCheckBox::sizeHint() const
{
    QSize size = QCheckBox::sizeHint();
    QStyleOptionButton option;
    // Adds the style's horizontal gap to the width, leaving room after the text: a hint of 80 with
    // a gap of 6 becomes 86.
    size.rwidth() += style()->pixelMetric(QStyle::PM_LayoutHorizontalSpacing, &option, this);
    return size;
}

// ---------------------------------------------------------------------------

QtColorWell::QtColorWell(QWidget* parent) : QPushButton(parent)
{
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
}

void QtColorWell::setColor(const QColor& color)
{
    m_color = color;
    // repaint() draws at once, before the setter returns, whereas update() would wait for the
    // event loop.
    repaint();
}

void QtColorWell::setLabel(const QString& label)
{
    m_label = label;
    repaint();
}

QSize QtColorWell::sizeHint() const
{
    return QSize(24, 24);
}

QColor QtColorWell::labelColor() const
{
    float h = 0, s = 0, b = 0;
    krUI::UIQtUtil::getHSBFromQColor(m_color, h, s, b);
    // The limit itself counts as bright: 49 gives a white label, 50 a black one.
    return b < 50 ? QColor(Qt::white) : QColor(Qt::black);
}

void QtColorWell::mouseMoveEvent(QMouseEvent* event)
{
    // The base class is not called, so QPushButton's own tracking of the pointer does not run. The
    // event is valid only during the signal, so receivers must use it directly and not through a
    // queued connection.
    Q_EMIT mouseMove(this, event);
}

void QtColorWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setBrush(QBrush(m_color));
    painter.setPen(palette().color(QPalette::Button));
    // An outline one pixel wide reaches one pixel past the rectangle's size on the right and
    // bottom. For a 24x24 widget the rectangle is 23x23 and the line still falls inside.
    QRect r = rect().adjusted(0, 0, -1, -1);
    painter.drawRects(&r, 1);
    painter.setFont(smallControlFont());
    if (!m_label.isEmpty()) {
        painter.setPen(labelColor());
        painter.drawText(rect().adjusted(6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_label);
    }
}

// ---------------------------------------------------------------------------

QtIconButton::QtIconButton(QWidget* parent)
    : QToolButton(parent), m_pressed(false), m_debug(false), m_toolTip(new krUI::QtToolTipAnimation(this))
{
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
}

QtIconButton::~QtIconButton()
{
    delete m_toolTip;
}

QSize QtIconButton::sizeHint() const
{
    return QSize(32, 32);
}

void QtIconButton::enterEvent(QEnterEvent* event)
{
    m_toolTip->showToolTip();
    QToolButton::enterEvent(event);
}

void QtIconButton::leaveEvent(QEvent* event)
{
    m_toolTip->hideToolTip();
    QToolButton::leaveEvent(event);
}

// m_pressed records that a press began here and lasts until release; the down state only says
// whether the pointer is over the button now.
void QtIconButton::press()
{
    setDown(true);
    m_pressed = true;
    repaint();
}

void QtIconButton::release(const QPoint& position)
{
    // Counts as a click only if the press began here and the pointer is still inside; dragging out
    // before letting go cancels it.
    if (m_pressed && rect().contains(position)) {
        // Has no effect on a button that is not checkable, so such a button sends 1 on every
        // click. A checkable one that was off turns on and sends 0.
        setChecked(!isChecked());
        Q_EMIT clicked(isChecked() ? 0 : 1);
    }
    // Cleared after the signal, so isPressed() is still true for its receivers.
    m_pressed = false;
    setDown(false);
    repaint();
}

void QtIconButton::mousePressEvent(QMouseEvent*)
{
    // QAbstractButton's own press handling would emit its signals.
    press();
}

void QtIconButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    bool down = rect().contains(event->position().toPoint());
    // Repaints only when the pointer crosses the edge, not on each move.
    if (down != isDown()) {
        setDown(down);
        repaint();
    }
}

void QtIconButton::mouseReleaseEvent(QMouseEvent* event)
{
    release(event->position().toPoint());
}

void QtIconButton::mouseDoubleClickEvent(QMouseEvent*)
{
    // Does not call press(), so the release that follows finds m_pressed false. A double click
    // thus gives clicked for its first half and doubleClicked for its second, not two clicks.
    Q_EMIT doubleClicked();
}

void QtIconButton::tabletEvent(QTabletEvent* event)
{
    switch (event->type()) {
    case QEvent::TabletPress:
        press();
        event->accept();
        break;
    case QEvent::TabletRelease:
    // A pen that leaves the tablet's range ends the press just as lifting it does.
    case QEvent::TabletLeaveProximity:
        release(event->position().toPoint());
        event->accept();
        break;
    default:
        break;
    }
    QWidget::tabletEvent(event);
}

QIcon::Mode QtIconButton::currentIconMode() const
{
    // The order matters: disabled wins over all else, and a press wins over hovering. A press
    // dragged outside shows the normal icon until the pointer returns.
    if (!isEnabled())
        return QIcon::Disabled;
    if (m_pressed)
        return isDown() ? QIcon::Selected : QIcon::Normal;
    return underMouse() ? QIcon::Active : QIcon::Normal;
}

void QtIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_debug) {
        QStyleOptionFrame frame;
        frame.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Frame, &frame, &painter, this);
    }
    QIcon::State state = isCheckable() && isChecked() ? QIcon::On : QIcon::Off;
    // The pixmap may come out smaller than the widget, hence the centring below. As the base class
    // paints nothing here, the button shows neither frame nor text.
    QPixmap pixmap = icon().pixmap(size(), currentIconMode(), state);
    style()->drawItemPixmap(&painter, rect(), Qt::AlignCenter, pixmap);
}

// ---------------------------------------------------------------------------

QtPushButton::QtPushButton(QWidget* parent) : QPushButton(parent), m_toolTip(new krUI::QtToolTipAnimation(this))
{
    setProperty("isTolvaneGradientStyle", true);
}

QtPushButton::QtPushButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent), m_toolTip(new krUI::QtToolTipAnimation(this))
{
    setProperty("isTolvaneGradientStyle", true);
}

QtPushButton::~QtPushButton()
{
    delete m_toolTip;
}

void QtPushButton::enterEvent(QEnterEvent* event)
{
    m_toolTip->showToolTip();
    QWidget::enterEvent(event);
}

void QtPushButton::leaveEvent(QEvent* event)
{
    m_toolTip->hideToolTip();
    QWidget::leaveEvent(event);
}

void QtPushButton::keyPressEvent(QKeyEvent* event)
{
    // The space bar belongs to the panel around, not to the button.
    if (event->key() == Qt::Key_Space) {
        // An ignored key event travels on to the parent widget.
        event->ignore();
        return;
    }
    QPushButton::keyPressEvent(event);
}

void QtPushButton::keyReleaseEvent(QKeyEvent* event)
{
    // The release must be passed on as well: Qt's buttons click when the space bar comes up, and
    // the parent needs both halves of the keystroke.
    if (event->key() == Qt::Key_Space) {
        event->ignore();
        return;
    }
    QAbstractButton::keyReleaseEvent(event);
}
