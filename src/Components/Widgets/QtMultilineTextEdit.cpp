/*
 * Wraps QTextEdit so that its text, cursor, key and pointer activity reach the program through
 * signals. While an input method is composing, the ordinary text and cursor notifications are held
 * back, and inputMethodEvent reports the text with the unfinished part spliced in. Pointer events
 * go either to QTextEdit or to mouseEventSignal, depending on m_handleMouse. After
 * setTextEditFocused with capture, a filter on the application also reports moves over other
 * widgets, until focus is lost or the editor is hidden or destroyed.
 */
#include "Widgets/QtMultilineTextEdit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTabletEvent>
#include <QTextCharFormat>
#include <QTextCursor>

#include "Widgets/QtConvert.h"

namespace krUI {

QtMultilineTextEdit::QtMultilineTextEdit(QWidget* parent)
    : QTextEdit(parent),
      m_compositionPos(0),
      m_composing(false),
      m_handleMouse(false),
      m_doubleClick(false),
      m_focused(false),
      m_capturing(false)
{
    setContextMenuPolicy(Qt::NoContextMenu);
    QObject::connect(this, &QTextEdit::textChanged, this, &QtMultilineTextEdit::onTextChanged);
    QObject::connect(this, &QTextEdit::cursorPositionChanged, this, &QtMultilineTextEdit::onCursorPositionChanged);
}

QtMultilineTextEdit::~QtMultilineTextEdit()
{
    stopCapture();
}

krString::IString QtMultilineTextEdit::getText() const
{
    return QStringToIString(toPlainText());
}

void QtMultilineTextEdit::setText(const krString::IString& text)
{
    setPlainText(IStringToQString(text));
}

void QtMultilineTextEdit::setTextFont(const QFont& font)
{
    // The current font covers text typed at the cursor, and the document default covers text that
    // has no font of its own.
    setCurrentFont(font);
    document()->setDefaultFont(font);
}

// The document does not hold the composed text, so its length is added. With the cursor at 4 and
// three composed characters, the result is 7.
unsigned int QtMultilineTextEdit::getTextCursorPos() const
{
    unsigned int position = static_cast<unsigned int>(textCursor().position());
    if (m_composing)
        return static_cast<unsigned int>(m_composition.length()) + position;
    return position;
}

void QtMultilineTextEdit::setTextCursorPos(unsigned int position)
{
    // Moving the cursor now would leave m_compositionPos pointing at the wrong place for the
    // composed text.
    if (m_composing)
        return;
    QTextCursor cursor = textCursor();
    cursor.setPosition(static_cast<int>(position), QTextCursor::MoveAnchor);
    // textCursor returns a copy, so the move takes effect only when the cursor is set back.
    setTextCursor(cursor);
}

void QtMultilineTextEdit::onTextChanged()
{
    // During composition inputMethodEvent sends the text itself, with the composed part included.
    if (m_composing)
        return;
    krString::IString text = getText();
    textChangedSignal.emit(text);
}

void QtMultilineTextEdit::onCursorPositionChanged()
{
    if (m_composing)
        return;
    cursorPositionChangedSignal.emit(getTextCursorPos());
}

void QtMultilineTextEdit::startIntermediateInput()
{
    m_composing = true;
    // Remembers where the composed text belongs; inputMethodEvent needs it to build the reported
    // text.
    m_compositionPos = static_cast<unsigned int>(textCursor().position());
    m_composition = krString::IString();
}

void QtMultilineTextEdit::endIntermediateInput()
{
    m_composing = false;
    m_compositionPos = 0;
    m_composition = krString::IString();
}

void QtMultilineTextEdit::inputMethodEvent(QInputMethodEvent* event)
{
    // Without an input context, a non-empty preedit text means the input
    // method is composing.
    bool composing = !event->preeditString().isEmpty();
    // Must come before the base handler, so that the position is the one before this event and the
    // handlers above are already silent.
    if (composing && !m_composing)
        startIntermediateInput();
    QList<QInputMethodEvent::Attribute> attributes = event->attributes();
    // Strips the underline and other formatting that the input method asks for on the composed
    // text.
    for (QInputMethodEvent::Attribute& a : attributes) {
        if (a.type == QInputMethodEvent::TextFormat) {
            QTextCharFormat plain;
            plain.setUnderlineStyle(QTextCharFormat::NoUnderline);
            a.value = plain;
        }
    }
    // The event's attributes cannot be changed in place, so a new event is built. The commit
    // string and its replacement range must be carried over, or finished text would be lost.
    QInputMethodEvent plainEvent(event->preeditString(), attributes);
    plainEvent.setCommitString(event->commitString(), event->replacementStart(), event->replacementLength());
    QTextEdit::inputMethodEvent(&plainEvent);
    m_composition = QStringToIString(event->preeditString());
    krString::IString text = getText();
    // toPlainText leaves out the composed text, so it is put in by hand. With "abcd", the cursor
    // at 2 and "xy" being composed, listeners get "abxycd".
    if (m_composition.length() > 0) {
        QString composed = IStringToQString(text);
        int at = static_cast<int>(m_compositionPos);
        if (at >= composed.length())
            composed.append(event->preeditString());
        else
            composed.insert(at, event->preeditString());
        text = QStringToIString(composed);
    }
    // Ends composition only after the base handler has run, so the final commit is reported once,
    // by the emit below, and not by onTextChanged as well.
    if ((!composing || m_composition.isEmpty()) && m_composing)
        endIntermediateInput();
    textChangedSignal.emit(text);
}

// Delivers focus events straight to the editor without calling setFocus, so the focus handlers run
// but Qt's own focus widget does not change. Losing focus also ends capture, by way of
// focusOutEvent.
void QtMultilineTextEdit::setTextEditFocused(bool focus, bool captureMoves)
{
    if (focus) {
        if (QWidget* top = window())
            top->activateWindow();
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(this, &in);
        if (!isReadOnly() && captureMoves && !m_capturing) {
            qApp->installEventFilter(this);
            m_capturing = true;
        }
    } else {
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(this, &out);
    }
}

void QtMultilineTextEdit::stopCapture()
{
    if (m_capturing) {
        qApp->removeEventFilter(this);
        m_capturing = false;
    }
}

void QtMultilineTextEdit::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    m_focused = true;
}

void QtMultilineTextEdit::focusOutEvent(QFocusEvent* event)
{
    QTextEdit::focusOutEvent(event);
    m_focused = false;
    stopCapture();
}

void QtMultilineTextEdit::hideEvent(QHideEvent* event)
{
    // A hidden editor captures nothing for anybody.
    stopCapture();
    QTextEdit::hideEvent(event);
}

// Hovering is enough to give the editor focus, but it does not start capture.
void QtMultilineTextEdit::enterEvent(QEnterEvent* event)
{
    QTextEdit::enterEvent(event);
    setTextEditFocused(true, false);
}

void QtMultilineTextEdit::leaveEvent(QEvent* event)
{
    QTextEdit::leaveEvent(event);
}

// Sees the events of the whole application while capture is on. Returning true swallows the move,
// so the widget under the pointer does not get it.
bool QtMultilineTextEdit::eventFilter(QObject* watched, QEvent* event)
{
    // The same move also passes through objects that are not widgets, such as the native window,
    // and must not be taken there.
    if (watched == this || !watched->isWidgetType())
        return false;
    if (event->type() == QEvent::MouseMove) {
        auto* move = static_cast<QMouseEvent*>(event);
        // Drags pass through, so other widgets keep working while a button is held. The excluded
        // area is in screen coordinates.
        if (move->buttons() != Qt::NoButton || m_excluded.contains(move->globalPosition().toPoint()))
            return false;
        move->accept();
        MouseEvent e = createMouseEvent(move, 0);
        mouseEventSignal.emit(e);
        return true;
    }
    if (event->type() == QEvent::TabletMove) {
        auto* pen = static_cast<QTabletEvent*>(event);
        // Pressure above zero means that the pen is touching, which counts like a held button;
        // only hovering is reported.
        if (pen->pressure() > 0 || m_excluded.contains(pen->globalPosition().toPoint()))
            return false;
        pen->accept();
        MouseEvent e(createTabletEvent(pen));
        mouseEventSignal.emit(e);
        return true;
    }
    return false;
}

void QtMultilineTextEdit::reportMouse(QMouseEvent* event, int clickCount)
{
    MouseEvent e = createMouseEvent(event, clickCount);
    mouseEventSignal.emit(e);
}

void QtMultilineTextEdit::mousePressEvent(QMouseEvent* event)
{
    if (!m_handleMouse)
        return QTextEdit::mousePressEvent(event);
    reportMouse(event, 1);
}

void QtMultilineTextEdit::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_handleMouse)
        return QTextEdit::mouseMoveEvent(event);
    reportMouse(event, 0);
}

void QtMultilineTextEdit::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!m_handleMouse)
        return QTextEdit::mouseDoubleClickEvent(event);
    // Qt sends a double click in place of the second press. The flag lets the release that follows
    // carry the count too, so the counts run 1, 0, 2, 2.
    m_doubleClick = true;
    reportMouse(event, 2);
}

void QtMultilineTextEdit::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_handleMouse)
        return QTextEdit::mouseReleaseEvent(event);
    int count = m_doubleClick ? 2 : 0;
    m_doubleClick = false;
    reportMouse(event, count);
}

void QtMultilineTextEdit::tabletEvent(QTabletEvent* event)
{
    // The QWidget handler ignores the event, and Qt then sends a mouse event in its place.
    if (!m_handleMouse)
        return QWidget::tabletEvent(event);
    MouseEvent e(createTabletEvent(event));
    mouseEventSignal.emit(e);
}

void QtMultilineTextEdit::keyPressEvent(QKeyEvent* event)
{
    // The editor handles the key first, so a listener that reads the text finds it already
    // changed.
    QTextEdit::keyPressEvent(event);
    KeyEvent e = createKeyEvent(event, true);
    keyEventSignal.emit(e);
}

void QtMultilineTextEdit::keyReleaseEvent(QKeyEvent* event)
{
    QTextEdit::keyReleaseEvent(event);
    KeyEvent e = createKeyEvent(event, false);
    keyEventSignal.emit(e);
}

// Makes background, text and selection fully transparent through an alpha of 0, while the widget
// stays in place and still takes input. Scroll bars are turned off separately.
void QtMultilineTextEdit::useTransparentStyle()
{
    setStyleSheet(QStringLiteral(
        "background: rgba(255, 255, 255, 0);color: rgba(255, 255, 255, 0);selection-color: rgba(255, 255, 255, "
        "0);selection-background-color: rgba(255, 255, 255, 0);border: 0px;border-radius: 0px;"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

}  // namespace krUI
