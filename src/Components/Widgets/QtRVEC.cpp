/*
 * Turns mouse drags, typed text and fine-tuning moves into one clamped value and paints it as a
 * filled bar. m_value is the committed number, while m_displayValue is the rounded or half-typed
 * one that painting uses. setValue emits nothing, so the handlers around it decide when
 * valueChanged goes out. resizeEvent computes the zones that a press is tested against, and
 * paintEvent computes the box that the line edit is placed in, so both have to run before editing
 * starts. The line edit and the pop-up slider watch the whole application through event filters,
 * which they take off again when hidden or destroyed.
 */
#include "Widgets/QtRVEC.h"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStylePainter>
#include <QTabletEvent>

namespace {

const int kRvecEditZoneWidth = 18;

// Expects lo <= hi. A NaN fails both comparisons and comes back unchanged.
double rvecClamp(double x, double lo, double hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// A negative precision prints no decimals here, while roundToPrecision takes it as tens or
// hundreds: at -1, 37 becomes 40.
QString rvecFormat(double x, int precision)
{
    return QString::number(x, 'f', std::max(precision, 0));
}

}  // namespace

// ---------------------------------------------------------------------------
// QtRVEC

QtRVEC::QtRVEC(QWidget* parent)
    : QFrame(parent),
      m_lineEdit(nullptr),
      m_fineTune(nullptr),
      m_minimum(0.0),
      m_maximum(100.0),
      m_value(0.0),
      m_pendingValue(0.0),
      m_displayValue(0.0),
      m_upperStep(10.0),
      m_precision(0),
      m_pressed(false),
      m_aborted(false),
      m_editing(false),
      m_dragging(false),
      m_limitedInRange(true),
      m_tracking(true),
      m_screenPosition(0, 0)
{
    setProperty("isRVEC", true);
    // Hover makes Qt repaint when the pointer enters or leaves, which the outline and lighter
    // gradient in painting depend on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    m_lineEdit = new QtRVECLineEdit(this);
    m_lineEdit->setAlignment(Qt::AlignLeft);
    m_lineEdit->hide();
    QObject::connect(m_lineEdit, &QLineEdit::editingFinished, this, &QtRVEC::editingFinished);
    QObject::connect(m_lineEdit, &QtRVECLineEdit::editingAborted, this, &QtRVEC::editingAborted);
    // textEdited fires for typing but not for setText, so filling the editor in startEditing does
    // not run textChanged.
    QObject::connect(m_lineEdit, &QLineEdit::textEdited, this, &QtRVEC::textChanged);
    // A tool-tip window of its own, yet still a child object of this control. It must exist before
    // setPrecision can run.
    m_fineTune = new QtRVECFineTuneArea(this);
    m_fineTune->setPrecision(m_precision);
    updateValidator();
}

QtRVEC::~QtRVEC()
{
    // The line edit loses its focus while the children go; by then this is
    // no longer a control to tell.
    QObject::disconnect(m_lineEdit, nullptr, this, nullptr);
    // Takes the slider with it: that is a window without a parent, which the guides own.
    delete m_fineTune;
    m_fineTune = nullptr;
}

QLineEdit* QtRVEC::lineEdit() const
{
    return m_lineEdit;
}

double QtRVEC::roundToPrecision(double x, int precision)
{
    // Rounded in double: a 32-bit integer on the way would overflow for
    // large values.
    double a = std::pow(10.0, precision);
    // The half is added away from zero and trunc drops the rest: 2.25 at precision 1 gives 23.0
    // and so 2.3, and -2.5 at precision 0 gives -3.
    double scaled = x > 0 ? x * a + 0.5 : x * a - 0.5;
    return std::trunc(scaled) / a;
}

QSize QtRVEC::sizeHint() const
{
    return QFrame::sizeHint();
}

void QtRVEC::setRange(double minimum, double maximum)
{
    // Written as a negation so that a NaN bound is refused too.
    if (!(minimum < maximum))
        return;
    m_minimum = minimum;
    m_maximum = maximum;
    m_value = rvecClamp(m_value, minimum, maximum);
    // Overwrites a step set earlier, so a caller that wants its own step calls setUpperStep after
    // setRange.
    m_upperStep = (maximum - minimum) / 10.0;
    updateValidator();
    update();
}

void QtRVEC::setValue(double value)
{
    // The value keeps its full precision and just the shown number is rounded: 12.4 at precision 0
    // stays 12.4 in m_value and shows as 12.
    m_value = rvecClamp(value, m_minimum, m_maximum);
    m_displayValue = roundToPrecision(m_value, m_precision);
    update();
}

void QtRVEC::setUpperStep(double step)
{
    if (step <= 0)
        return;
    m_upperStep = step < m_maximum - m_minimum ? step : (m_maximum - m_minimum) / 10.0;
}

void QtRVEC::setPrecision(int precision)
{
    m_precision = precision;
    m_fineTune->setPrecision(precision);
    // The number of decimals is fixed when a validator is built, so a new precision needs a new
    // validator.
    updateValidator();
    update();
}

void QtRVEC::setLimitedInRange(bool limited)
{
    m_limitedInRange = limited;
    updateValidator();
}

void QtRVEC::updateValidator()
{
    if (m_limitedInRange) {
        // The line edit does not delete a validator it is given up for another. The old one is
        // fetched first and deleted after the swap, so the line edit never holds a dangling
        // pointer.
        const QValidator* old = m_lineEdit->validator();
        m_lineEdit->setValidator(new QtRVECLineEditValidator(m_minimum, m_maximum, m_precision, m_lineEdit));
        delete old;
    } else {
        const QValidator* old = m_lineEdit->validator();
        m_lineEdit->setValidator(nullptr);
        delete old;
    }
}

// Maps a position across the bar linearly to the range and snaps it to the step; a step of 0 means
// no snapping, as fine tuning wants. For 0 to 100 on a bar 200 wide, x = 57 gives 28.5, and with
// step 10 floor(33.5 / 10) * 10 = 30.
double QtRVEC::getValueForMousePos(const QPoint& position, double step) const
{
    double w = m_barZone.width();
    // The zone is empty until the first resize; this also keeps the division below from a zero
    // width.
    if (w <= 0)
        return m_minimum;
    double x = rvecClamp(position.x(), 0.0, w);
    double v = m_minimum + (m_maximum - m_minimum) * x / w;
    if (step <= 0)
        return v;
    // Within half a step of an end the end itself wins, since it need not be a multiple of the
    // step. For 3 to 27 with step 10, 4 goes to 3, while 9 goes on to 10. What gets past both
    // tests is far enough from the ends for its nearest multiple to lie in the range.
    double h = step / 2.0;
    if (std::fabs(v - m_minimum) < h)
        return m_minimum;
    if (std::fabs(m_maximum - v) < h)
        return m_maximum;
    // Multiples of the step counted from 0, not from the minimum.
    double q = std::floor((v + h) / step) * step;
    return q < m_maximum ? q : m_maximum;
}

void QtRVEC::mousePressEvent(QMouseEvent* event)
{
    // Visible guides mean a press is already in progress, so a further one is swallowed.
    if (m_fineTune->isVisible()) {
        event->accept();
        return;
    }
    // Typed text is committed and reported before the press changes the value.
    if (m_editing)
        editingFinished();
    QPoint pos = event->position().toPoint();
    // Tested before the bar because the two zones share one pixel column, which thereby belongs to
    // the grip.
    if (m_editZone.contains(pos)) {
        startEditing();
        return;
    }
    if (m_barZone.contains(pos)) {
        m_pressed = true;
        // The bar jumps at once, but valueChanged waits for the release of a click or for a drag.
        setValue(getValueForMousePos(pos, m_upperStep));
        m_pendingValue = m_value;
        // With whole numbers and a step of 1 a drag already reaches every value, so no guides
        // appear.
        if (wantsGuides())
            showGuides();
    }
}

void QtRVEC::mouseMoveEvent(QMouseEvent* event)
{
    if (m_pressed && !m_editing) {
        QPoint pos = event->position().toPoint();
        int w = width();
        int h = height();
        // The limits match the guide window, which starts 7 pixels left of the control and 25
        // above it. Its bands are 15 high, so the upper one ends at -11 and the lower one begins
        // at h + 10. Positions farther out vertically count as well.
        bool fine = m_fineTune->isVisible() && pos.x() >= -7 && pos.x() <= w - 11 &&
                    (pos.y() < -10 || pos.y() >= h + 10);
        // Turning it on opens the slider and hides the guides. From then on the slider's filter
        // consumes the moves, so this handler rests until the button is released.
        m_fineTune->setFineTuning(fine);
        double step = fine ? 0.0 : m_upperStep;
        double v = getValueForMousePos(pos, step);
        if (v != m_value) {
            // A drag begins with the first change of value, not the first move, so a slight shake
            // within one step still counts as a click.
            if (!m_dragging)
                startDragging();
            setValue(v);
            m_pendingValue = m_value;
            // In fine tuning the slider reports the value itself through setValueFromFineTuner.
            if (m_tracking && !m_fineTune->isFineTuning())
                Q_EMIT valueChanged(m_value);
            m_fineTune->update();
        }
    }
    QFrame::mouseMoveEvent(event);
}

void QtRVEC::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    event->accept();
    m_pressed = false;
    hideGuides();
    if (m_dragging) {
        endDragging();
    } else if (!m_editing && m_barZone.contains(event->position().toPoint())) {
        // A click sets the value in one step.
        Q_EMIT sliderPressed();
        Q_EMIT valueChanged(m_value);
        Q_EMIT sliderReleased();
    }
}

void QtRVEC::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base class would treat a double click as another press.
    event->accept();
}

void QtRVEC::tabletEvent(QTabletEvent* event)
{
    // Ignored, so that Qt turns the pen into mouse events.
    QWidget::tabletEvent(event);
}

void QtRVEC::startDragging()
{
    // Signals nest: sliderPressed and startDrag here, endDrag and sliderReleased in reverse in
    // endDragging.
    m_dragging = true;
    Q_EMIT sliderPressed();
    Q_EMIT startDrag();
    update();
    if (wantsGuides())
        showGuides();
}

void QtRVEC::endDragging()
{
    m_dragging = false;
    // Without tracking the moves reported nothing, so the last pending value, coarse or fine, goes
    // out here before endDrag.
    if (!m_tracking) {
        setValue(m_pendingValue);
        Q_EMIT valueChanged(m_value);
    }
    Q_EMIT endDrag();
    Q_EMIT sliderReleased();
    update();
    hideGuides();
}

void QtRVEC::setValueFromFineTuner(double value)
{
    setValue(value);
    // Kept in step, or endDragging without tracking would put back the last coarse value.
    m_pendingValue = value;
    Q_EMIT valueChanged(value);
}

void QtRVEC::showGuides()
{
    // Leaves room for 25 pixels above and below the control; mouseMoveEvent tests the pointer
    // against this same geometry, so the two change together.
    m_fineTune->setFixedSize(width() - 4, height() + 50);
    // A null position means none was set, so an explicit (0, 0) also falls back to the widget's
    // own place.
    QPoint origin = m_screenPosition.isNull() ? mapToGlobal(QPoint(0, 0)) : m_screenPosition;
    m_fineTune->move(origin + QPoint(-7, -25));
    m_fineTune->show();
    // Paints at once instead of waiting for the event loop in the middle of a drag.
    m_fineTune->repaint();
}

void QtRVEC::hideGuides()
{
    // Clears the flag so that the next drag can open a new slider. A slider already shown is not
    // closed by this; it ends itself on the release.
    m_fineTune->setFineTuning(false);
    m_fineTune->hide();
}

void QtRVEC::startEditing()
{
    m_aborted = false;
    // The text box comes from the last paintEvent, so the editor covers the place where the number
    // was drawn.
    m_lineEdit->resize(m_textBox.width() - 5, m_textBox.height() - 1);
    m_lineEdit->move(m_textBox.left() + 8, m_textBox.top() + 1);
    m_lineEdit->setTextMargins(0, m_lineEdit->textMargins().top(), m_lineEdit->textMargins().right(),
                               m_lineEdit->textMargins().bottom());
    QPalette palette = m_lineEdit->palette();
    palette.setColor(QPalette::Active, QPalette::Text, Qt::black);
    palette.setColor(QPalette::Inactive, QPalette::Text, Qt::black);
    palette.setColor(QPalette::Disabled, QPalette::Text, Qt::darkGray);
    m_lineEdit->setPalette(palette);
    m_lineEdit->setText(rvecFormat(m_displayValue, m_precision));
    bool first = !m_editing;
    // Flagged before the line edit shows, so that its key handling and
    // filter see an editing control.
    m_editing = true;
    m_lineEdit->setFocus(Qt::OtherFocusReason);
    m_lineEdit->selectAll();
    m_lineEdit->show();
    if (first)
        Q_EMIT startEdit(m_lineEdit);
}

// Lets the bar follow the typing through m_displayValue alone. m_value stays untouched, so
// aborting has nothing to undo there. Text that is no number yet, such as a lone minus, leaves the
// bar as it was.
void QtRVEC::textChanged(const QString& text)
{
    bool ok = false;
    double x = text.toDouble(&ok);
    if (!ok)
        return;
    if (m_limitedInRange)
        x = rvecClamp(x, m_minimum, m_maximum);
    m_displayValue = x;
    update();
}

void QtRVEC::editingFinished()
{
    // The signal can come more than once for one edit, from Return, from the focus loss and from
    // the filter; the first one closes it and the rest end here.
    if (!m_editing)
        return;
    if (!m_aborted) {
        bool ok = false;
        double x = m_lineEdit->text().toDouble(&ok);
        // Text that does not parse leaves the value alone, but the edit still closes.
        if (ok) {
            if (m_limitedInRange)
                x = rvecClamp(x, m_minimum, m_maximum);
            setValue(x);
            Q_EMIT valueChanged(m_value);
        }
    }
    // Must come before hide(): hiding takes the focus away, and focusOutEvent emits
    // editingFinished again while isEditing() holds.
    endEditing();
    m_lineEdit->hide();
    update();
}

void QtRVEC::editingAborted()
{
    if (!m_editing)
        return;
    m_aborted = true;
    endEditing();
    m_lineEdit->hide();
    update();
}

void QtRVEC::endEditing()
{
    m_editing = false;
    // Drops what textChanged put there and returns to the committed value.
    m_displayValue = roundToPrecision(m_value, m_precision);
    Q_EMIT endEdit(m_lineEdit);
}

void QtRVEC::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    QStyleOptionFrame option;
    initStyleOption(&option);
    QRect r = option.rect;
    // QRect corners are inclusive, so both zones contain the column at right() - 18. In a control
    // 200 wide the bar runs from 0 to 181 and the grip from 181 to 199.
    m_editZone = QRect(QPoint(r.right() - kRvecEditZoneWidth, r.top()), QPoint(r.right(), r.bottom()));
    m_barZone = QRect(r.topLeft(), QPoint(r.right() - kRvecEditZoneWidth, r.bottom()));
}

void QtRVEC::paintEvent(QPaintEvent* event)
{
    QStylePainter painter(this);
    QStyleOptionProgressBar option;
    option.initFrom(this);
    // Widened back to the full control; paintWithRect takes the same width off again before it
    // fills the bar.
    QRect whole = m_barZone.adjusted(0, 0, kRvecEditZoneWidth, 0);
    paintWithRect(painter, option, whole, true, false);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(157, 157, 157));
    painter.drawRect(m_editZone);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.translate(m_editZone.left() + 6, m_editZone.top() + 6);
    QPen grip(Qt::black);
    grip.setWidthF(2.3);
    painter.setPen(grip);
    // Spreads the four rows of dots over the height: an edit zone 24 high gives (23 - 7) / 4 = 4
    // pixels between rows.
    int spacing = (m_editZone.bottom() - m_editZone.top() - 7) / 4;
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col)
            painter.drawPoint(QPointF(col * 4, row * spacing));
    painter.restore();

    if ((option.state & QStyle::State_Enabled) && (option.state & QStyle::State_MouseOver)) {
        painter.setPen(QColor(198, 229, 244));
        painter.setBrush(Qt::NoBrush);
        // One pixel smaller because an outline is drawn one pixel beyond the rectangle's width and
        // height.
        painter.drawRect(option.rect.adjusted(0, 0, -1, -1));
    }

    int m = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this) + 2;
    int w = painter.fontMetrics().horizontalAdvance(QStringLiteral("0000.00"));
    // Reserves the width of a sample number plus margins in the current font. startEditing reads
    // this box, so it stays null until the first paint.
    m_textBox = QRect(QPoint(m_barZone.right() - 3 * m - w, m_barZone.top() + 1),
                      QPoint(m_barZone.right() - m, m_barZone.bottom() - 1));
    // Ended before the base class paints, since a widget takes one active painter at a time.
    painter.end();
    QFrame::paintEvent(event);
}

// Draws the bar for the control and again, enlarged by its bands, for the guide window. The option
// is passed by value, so the changes made here stay local.
void QtRVEC::paintWithRect(QStylePainter& painter, QStyleOptionProgressBar option, const QRect& rect,
                           bool excludeEditZone, bool inFineTune) const
{
    option.minimum = 0;
    option.maximum = 100;
    double span = m_maximum - m_minimum;
    // Whole percent, so the fill moves in hundredths: 33.9 of 0 to 100 gives 33, and on 182 pixels
    // that fills 60.
    option.progress = span > 0 ? static_cast<int>((m_displayValue - m_minimum) * 100.0 / span) : 0;
    QRect r = rect;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(179, 179, 179));
    painter.drawRect(r);
    if (excludeEditZone)
        r.setRight(r.right() - kRvecEditZoneWidth);
    // The option comes from the guide window here; its own state is replaced so that the copy
    // looks enabled and not hovered.
    if (inFineTune)
        option.state = QStyle::State_Enabled;
    bool enabled = option.state & QStyle::State_Enabled;
    bool hovered = option.state & QStyle::State_MouseOver;

    int filled = static_cast<int>(option.progress / 100.0 * r.width());
    QLinearGradient gradient(0, 0, 0, r.height());
    if (!enabled) {
        gradient.setColorAt(0, QColor(174, 222, 242).darker(130));
        gradient.setColorAt(0.2, QColor(226, 239, 249).darker(130));
        gradient.setColorAt(1, QColor(179, 179, 179).darker(130));
    } else if (inFineTune) {
        gradient.setColorAt(0, QColor(219, 240, 240));
        gradient.setColorAt(0.5, QColor(226, 239, 239));
        gradient.setColorAt(1, QColor(179, 179, 179));
    } else {
        int factor = hovered ? 110 : 105;
        gradient.setColorAt(0, QColor(205, 212, 212).lighter(factor));
        gradient.setColorAt(0.3, QColor(190, 193, 193).lighter(factor));
        gradient.setColorAt(0.5, QColor(179, 179, 179));
        gradient.setColorAt(1, QColor(179, 179, 179));
    }
    painter.setBrush(gradient);
    painter.drawRect(QRect(r.left(), r.top(), filled, r.height()));

    painter.setPen(QColor(240, 240, 240));
    if (enabled && !inFineTune && filled > 0) {
        int y = r.top() + (hovered ? 1 : 0);
        painter.drawLine(r.left(), y, r.left() + filled - 1, y);
    }

    painter.save();
    // The label is laid out from the origin, while the guide's bar starts at (7, 16): a shift of
    // 15 plus the label top of 1 meets it.
    if (inFineTune)
        painter.translate(7.0, 15.0);
    int m = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this) + 2;
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    QColor ink = enabled ? QColor(Qt::black) : QColor(Qt::darkGray);
    QRect label(QPoint(m + 4, inFineTune ? 1 : r.top()), QPoint(r.width() - m + 3, r.bottom()));
    painter.setPen(ink);
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter, m_text);
    int numberWidth = painter.fontMetrics().horizontalAdvance(QStringLiteral("-0000.0"));
    QRect number(QPoint(label.right() - numberWidth, label.top()), label.bottomRight());
    painter.setPen(Qt::darkGray);
    int sepTop = (r.height() - 11) / 2;
    painter.drawLine(number.left() - m, sepTop, number.left() - m, sepTop + 10);
    // While editing, the line edit stands here and shows the number itself.
    if (!m_editing) {
        painter.setPen(ink);
        painter.drawText(number, Qt::AlignLeft | Qt::AlignVCenter, rvecFormat(m_displayValue, m_precision));
    }
    painter.restore();
}

// ---------------------------------------------------------------------------
// QtRVECLineEdit

QtRVECLineEdit::QtRVECLineEdit(QWidget* owner) : QLineEdit(owner), m_owner(owner)
{
    setFrame(false);
    // The sign and the point count too, so -1234.56 just fits.
    setMaxLength(8);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::NoContextMenu);
}

QtRVECLineEdit::~QtRVECLineEdit()
{
    stopFiltering();
}

// The flag pairs each removal with an installation, so focus loss, hiding and destruction may all
// call this in turn.
void QtRVECLineEdit::stopFiltering()
{
    if (m_filtering) {
        qApp->removeEventFilter(this);
        m_filtering = false;
    }
}

void QtRVECLineEdit::keyPressEvent(QKeyEvent* event)
{
    // Escape is kept from the base class and drops the typed text.
    if (event->key() == Qt::Key_Escape)
        Q_EMIT editingAborted();
    else
        QLineEdit::keyPressEvent(event);
    // Asked after the key was handled: an Escape or an accepted Return has closed the edit by now,
    // so that key is ignored and travels on to the parent.
    auto* control = qobject_cast<QtRVEC*>(m_owner);
    // Keys stop here while editing, so the panel around takes none.
    if (control && control->isEditing())
        event->accept();
    else
        event->ignore();
}

void QtRVECLineEdit::showEvent(QShowEvent* event)
{
    QLineEdit::showEvent(event);
    if (!m_filtering) {
        qApp->installEventFilter(this);
        m_filtering = true;
    }
}

void QtRVECLineEdit::focusOutEvent(QFocusEvent* event)
{
    // The base class comes first and emits editingFinished for acceptable text, which closes the
    // edit. The emission below is then left for text that was not accepted.
    QLineEdit::focusOutEvent(event);
    stopFiltering();
    // Text the validator cannot accept yet would keep the edit open with
    // nothing left to close it: losing the focus finishes the editing.
    auto* control = qobject_cast<QtRVEC*>(m_owner);
    if (control && control->isEditing())
        Q_EMIT editingFinished();
}

void QtRVECLineEdit::hideEvent(QHideEvent* event)
{
    stopFiltering();
    QLineEdit::hideEvent(event);
}

// Watches the whole application while the editor is shown, so that a press elsewhere ends the edit
// even on a widget that takes no focus.
bool QtRVECLineEdit::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TabletPress: {
        bool outside = watched != this;
        if (!outside) {
            auto* pointer = static_cast<QSinglePointEvent*>(event);
            outside = !rect().contains(pointer->position().toPoint());
        }
        // Only events for widgets: a press also travels through the window.
        if (outside && watched->isWidgetType()) {
            Q_EMIT editingFinished();
            // The press that closes the edit is used up and does not also act on the widget under
            // it.
            return true;
        }
        return false;
    }
    case QEvent::MouseMove:
    case QEvent::TabletMove:
        // Moves over other widgets are held back, so nothing else reacts to the pointer during the
        // edit.
        if (watched != this && watched->isWidgetType()) {
            event->accept();
            return true;
        }
        return false;
    default:
        return false;
    }
}

QtRVECLineEditValidator::QtRVECLineEditValidator(double bottom, double top, int decimals, QObject* parent)
    : QDoubleValidator(bottom, top, decimals, parent)
{
    // The default notation would also accept exponents such as 1e5.
    setNotation(QDoubleValidator::StandardNotation);
}

// The line edit calls this for unacceptable text when Return is pressed or the focus goes. In 0 to
// 100, 250 becomes 100 and empty text becomes the minimum; text that is no number is left as it
// is.
void QtRVECLineEditValidator::fixup(QString& input) const
{
    if (input.isEmpty()) {
        input = QString::number(bottom(), 'f', decimals());
        return;
    }
    bool ok = false;
    double x = input.toDouble(&ok);
    if (!ok)
        return;
    if (x > top())
        input = QString::number(top(), 'f', decimals());
    else if (x < bottom())
        input = QString::number(bottom(), 'f', decimals());
}

// ---------------------------------------------------------------------------
// Fine-tune guides

QtRVECFineTuneArea::QtRVECFineTuneArea(QtRVEC* control)
    : QWidget(control, Qt::ToolTip), m_precision(0), m_fineTuning(false), m_control(control)
{
}

QtRVECFineTuneArea::~QtRVECFineTuneArea()
{
    // The slider normally deletes itself after the release; the guarded pointer is null by then
    // and the delete does nothing.
    delete m_slider.data();
}

void QtRVECFineTuneArea::setFineTuning(bool on)
{
    // Called on every move of a drag, so an unchanged state must not open another slider.
    if (on == m_fineTuning)
        return;
    m_fineTuning = on;
    if (!on)
        return;
    // The slider copies range, value and precision now and counts its changes from this starting
    // value.
    auto* slider = new FineTuneSlider(m_control, m_control->getMinimum(), m_control->getMaximum(),
                                      m_control->getValue(), m_precision);
    m_slider = slider;
    QPoint pointer = QCursor::pos();
    slider->move(pointer.x() - slider->width() / 2, pointer.y() - slider->height() / 2);
    // Change per pixel: 1 for whole numbers and 0.01 for two decimals; one decimal keeps the 0.1
    // from the constructor. It has to be set before the first move arrives.
    if (m_precision == 0)
        slider->setSensitivity(1.0f);
    else if (m_precision == 2)
        slider->setSensitivity(0.01f);
    QObject::connect(slider, &FineTuneSlider::valueChanged, m_control, &QtRVEC::setValueFromFineTuner);
    slider->raise();
    slider->show();
    hide();
    update();
}

void QtRVECFineTuneArea::mouseReleaseEvent(QMouseEvent* event)
{
    setFineTuning(false);
    QWidget::mouseReleaseEvent(event);
    hide();
}

void QtRVECFineTuneArea::tabletEvent(QTabletEvent* event)
{
    event->accept();
    QWidget::tabletEvent(event);
}

void QtRVECFineTuneArea::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QBitmap mask(size());
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setPen(QPen(Qt::color1, 2));
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(rect(), 6, 6, Qt::AbsoluteSize);
    // The painter has to finish before the bitmap can serve as a mask.
    painter.end();
    setMask(mask);
}

void QtRVECFineTuneArea::paintEvent(QPaintEvent*)
{
    // startDragging may show the guides again just after the slider opened; they give way here.
    if (m_slider && m_slider->isVisible()) {
        hide();
        return;
    }
    int w = width();
    int h = height();
    QStylePainter painter(this);
    painter.setPen(Qt::NoPen);
    int lighten = m_fineTuning ? 130 : 100;
    QLinearGradient top(0, 0, 0, 15);
    top.setColorAt(0, QColor(148, 156, 158).lighter(lighten));
    top.setColorAt(0.6, QColor(72, 72, 72).lighter(lighten));
    top.setColorAt(1, QColor(72, 72, 72).lighter(lighten));
    painter.setBrush(top);
    // The bands are 15 high at the top and bottom; mouseMoveEvent of the control relies on that
    // height for its fine-tuning limits.
    painter.drawRect(0, 0, w, 15);
    QLinearGradient bottom(0, h - 14, 0, h);
    bottom.setColorAt(0, QColor(72, 72, 72));
    bottom.setColorAt(0.4, QColor(72, 72, 72));
    bottom.setColorAt(1, QColor(101, 104, 105));
    painter.setBrush(bottom);
    painter.drawRect(0, h - 15, w, 15);
    QStyleOptionProgressBar option;
    option.initFrom(this);
    m_control->paintWithRect(painter, option, QRect(QPoint(7, 16), QPoint(w - 8, h - 17)), false, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(72, 72, 72));
    painter.drawRect(QRect(QPoint(0, 16), QPoint(6, h - 16)));
    painter.drawRect(QRect(QPoint(w - 7, 16), QPoint(w - 1, h - 16)));
    painter.setPen(m_fineTuning ? QColor(Qt::black) : QColor(237, 237, 255));
    QRect band(0, 0, w, 15);
    painter.drawText(band, Qt::AlignCenter, QStringLiteral("+/-"));
    painter.drawText(band.translated(0, h - 15), Qt::AlignCenter, QStringLiteral("+/-"));
}

FineTuneSlider::FineTuneSlider(QtRVEC* control, double minimum, double maximum, double value, int precision)
    : QWidget(nullptr, Qt::ToolTip),
      m_control(control),
      m_position(0),
      m_startY(0),
      m_currentValue(value),
      m_handle(nullptr),
      m_sensitivity(0.1f),
      m_baseValue(value),
      m_minimum(minimum),
      m_maximum(maximum),
      m_precision(precision)
{
    // A separate window because it is wider than the slider. It has no parent, so the destructor
    // deletes it.
    m_handle = new FineTuneSliderHandle(nullptr);
    m_handle->move(mapToGlobal(QPoint(6, 100)));
    // The button went down on the control, and Qt keeps sending the moves there; the application
    // filter brings them here.
    qApp->installEventFilter(this);
    // The handle's height plus 100 pixels of travel each way: 36 + 200 = 236. The mask leaves a
    // strip 200 high, starting half a handle down.
    setFixedSize(27, m_handle->sizeHint().height() + 200);
    setMask(QRegion(QRect(QPoint(0, 18), QPoint(11, 217))));
    m_handle->show();
    setWindowFlags(Qt::ToolTip);
    updateHandle();
}

FineTuneSlider::~FineTuneSlider()
{
    releaseApplication();
    delete m_handle;
}

void FineTuneSlider::releaseApplication()
{
    qApp->removeEventFilter(this);
    // Override cursors form a stack, so the flag makes sure that just the one pushed in showEvent
    // is taken off, however often this runs.
    if (m_cursorHidden) {
        QApplication::restoreOverrideCursor();
        m_cursorHidden = false;
    }
}

void FineTuneSlider::hideEvent(QHideEvent* event)
{
    // Hidden without a release: the pointer and the events go back.
    releaseApplication();
    // Makes a later finish() do nothing, so a slider hidden this way reports no final value.
    m_finished = true;
    QWidget::hideEvent(event);
}

void FineTuneSlider::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The pointer's height at this moment is the zero point for the moves that follow.
    m_startY = QCursor::pos().y();
    if (!m_cursorHidden) {
        // An empty bitmap and mask make a transparent cursor for the whole application.
        QBitmap empty(32, 32);
        empty.fill(Qt::color0);
        QApplication::setOverrideCursor(QCursor(empty, empty));
        m_cursorHidden = true;
    }
    m_handle->move(mapToGlobal(QPoint(6, 100)));
    updateHandle();
    m_handle->raise();
}

void FineTuneSlider::finish()
{
    if (m_finished)
        return;
    // Set before the signal, so that events arriving while receivers run pass through the filter
    // untouched.
    m_finished = true;
    // Sends the rounded value, where tracking sent unrounded ones. It reaches the control before
    // the release does, so endDragging finds it as the pending value.
    Q_EMIT valueChanged(m_currentValue);
    releaseApplication();
    // Deferred because this runs inside the slider's own event filter.
    deleteLater();
}

bool FineTuneSlider::eventFilter(QObject* watched, QEvent* event)
{
    if (m_finished)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        // The same move also passes through the window object; counting it just for widgets
        // handles it once.
        if (!watched->isWidgetType())
            return false;
        auto* move = static_cast<QMouseEvent*>(event);
        // Screen y grows downwards, so moving up gives a positive distance.
        int dy = std::clamp(m_startY - static_cast<int>(move->globalPosition().y()), -100, 100);
        // In single precision like the sensitivity, so that a limit two
        // units away at 0.1 per pixel is 20 pixels, not 19.
        float e = m_sensitivity * static_cast<float>(dy);
        // At a limit the distance is cut along with the change, so the handle stops where the
        // value does. From 40 with maximum 100 and sensitivity 1, 80 pixels up become 60.
        if (m_baseValue + e < m_minimum) {
            e = static_cast<float>(m_minimum - m_baseValue);
            dy = static_cast<int>(e / m_sensitivity);
        } else if (m_baseValue + e > m_maximum) {
            e = static_cast<float>(m_maximum - m_baseValue);
            dy = static_cast<int>(e / m_sensitivity);
        }
        m_position = dy;
        // Clamped once more in double, as the single-precision change can land slightly past a
        // limit.
        double v = rvecClamp(m_baseValue + e, m_minimum, m_maximum);
        m_currentValue = QtRVEC::roundToPrecision(v, m_precision);
        if (m_control && m_control->isTracking())
            Q_EMIT valueChanged(v);
        updateHandle();
        update();
        event->accept();
        return true;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::TabletRelease:
    case QEvent::TabletLeaveProximity:
        // Leaving proximity is sent to the application and not to a widget, hence the exception.
        // The release is passed on, so the control can end its drag.
        if (watched->isWidgetType() || event->type() == QEvent::TabletLeaveProximity)
            finish();
        return false;
    default:
        return false;
    }
}

void FineTuneSlider::updateHandle()
{
    m_labelText = QStringLiteral("%1").arg(m_currentValue, m_precision + 1, 'f', std::max(m_precision, 0),
                                           QLatin1Char('0'));
    // Position 100 puts the handle at the top of the slider and -100 at 200, where its 36 pixels
    // just fit.
    m_handle->move(mapToGlobal(QPoint(6, 100 - m_position)));
    m_handle->setText(m_labelText);
}

void FineTuneSlider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient body(1, 1, 12, 1);
    body.setColorAt(0, QColor(72, 72, 72));
    body.setColorAt(0.3, QColor(65, 65, 65));
    body.setColorAt(1, QColor(42, 42, 42));
    painter.setBrush(body);
    painter.setPen(QPen(QColor(72, 72, 72), 4));
    painter.drawRect(rect());
    painter.translate(0, 18);
    // Half of 236 less the shift of 18 is 100, the middle of the visible strip.
    int centre = height() / 2 - 18;
    // The light part shows how far the value can go within the travel: from 70 in 0 to 100 at
    // sensitivity 1, it is 30 pixels up and 70 down.
    int up = static_cast<int>(std::min((m_maximum - m_baseValue) / m_sensitivity, 100.0));
    int down = static_cast<int>(std::min((m_baseValue - m_minimum) / m_sensitivity, 100.0));
    QLinearGradient range(1, 1, 12, 1);
    range.setColorAt(0, QColor(174, 222, 242));
    range.setColorAt(0.2, QColor(226, 239, 249));
    range.setColorAt(1, QColor(179, 179, 179));
    painter.setPen(Qt::NoPen);
    painter.setBrush(range);
    painter.drawRect(QRect(QPoint(2, centre - up + 2), QPoint(9, centre + down - 3)));
    painter.setPen(Qt::black);
    painter.drawLine(2, centre, 6, centre);
}

// No real label width is negative, so the first setText always builds the outline and mask.
FineTuneSliderHandle::FineTuneSliderHandle(QWidget* parent) : QWidget(parent, Qt::ToolTip), m_labelWidth(-1) {}

QSize FineTuneSliderHandle::sizeHint() const
{
    // The slider reads the height before a text is set, so it must not depend on the label.
    return QSize(m_labelWidth + 30, 36);
}

void FineTuneSliderHandle::setText(const QString& text)
{
    m_text = text;
    // Widths go up in tens, 43 and 49 both giving 50, so the window and mask are rebuilt rarely
    // while the number changes.
    int width = fontMetrics().horizontalAdvance(text) / 10 * 10 + 10;
    if (width == m_labelWidth) {
        raise();
        update();
        return;
    }
    m_labelWidth = width;
    resize(sizeHint());
    int w = this->width();
    // A tag whose tip at (0, 18) points left, at half the height, towards the slider. paintEvent
    // takes points 1 and 2 as the ends of the top edge, so their order matters.
    m_outline = QPolygonF({QPointF(0, 18), QPointF(12, 0), QPointF(w - 1, 0), QPointF(w - 1, 36), QPointF(12, 36)});
    QBitmap mask(size());
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setPen(QPen(Qt::color1, 2));
    painter.setBrush(Qt::color1);
    painter.drawPolygon(m_outline);
    painter.end();
    setMask(mask);
    raise();
    update();
}

void FineTuneSliderHandle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(52, 128, 204), 4));
    QRectF box = m_outline.boundingRect();
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, QColor(207, 230, 247).lighter(110));
    fill.setColorAt(0.5, QColor(213, 234, 249).darker(110));
    fill.setColorAt(1, QColor(200, 225, 246).darker(110));
    painter.setBrush(fill);
    painter.drawPolygon(m_outline);
    QFont font = painter.font();
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(QColor(52, 128, 204));
    // The outline is empty until the first setText.
    if (m_outline.size() >= 3) {
        QPointF p1 = m_outline[1];
        QPointF p2 = m_outline[2];
        painter.drawText(QRectF(p1.x() + 4, p1.y(), p2.x() - p1.x() - 4, sizeHint().height()),
                         Qt::AlignLeft | Qt::AlignVCenter, m_text);
    }
}
