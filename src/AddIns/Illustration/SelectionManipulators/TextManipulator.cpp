/*
 * Runs two on-canvas sessions for a text, typing and transforming, and switches between them when
 * the tool signals a new mode. Typed text goes from the nearly transparent editor to the tool,
 * after which the window and check mark are placed again from the text's new box. The caret is
 * drawn on the canvas from the editor's cursor, with a timer driving its blink. Releasing the
 * check mark commits and moves input on to transform, and transform on to no session. The mode
 * handler ends the running session before it sets up the next, which keeps signal connections from
 * doubling.
 */
#include "AddIns/Illustration/SelectionManipulators/TextManipulator.h"

#include <QRect>
#include <QTextDocument>
#include <chrono>

#include "AddIns/CommonModel/Display/Camera2D.h"
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "AddIns/CommonModel/Display/Resources.h"
#include "AddIns/Illustration/SelectionManipulators/TextCaretGeometry.h"
#include "AddIns/Illustration/SelectionManipulators/TextToolInterfaces.h"
#include "AddIns/Illustration/SelectionManipulators/TextTransformManip.h"
#include "AddIns/Illustration/VectorContent/VectorText.h"
#include "AddIns/Illustration/VectorUtilities/VectorTextUtil.h"
#include "Kernel/DataModel/Occurrence.h"
#include "Kernel/DataModel/SelectionSet.h"
#include "UICommands/Window.h"
#include "Widgets/InteractivePane.h"
#include "Widgets/QtConvert.h"
#include "Widgets/QtInteractivePane.h"
#include "Widgets/QtMultilineTextEdit.h"
#include "inputkinds/InputEvents.h"
#include "inputkinds/KeyNames.h"

namespace epIllustration {

using krLinear::Point;
using krLinear::Point2;

namespace {

constexpr const char* kInputCommit = "Input text session commit";
constexpr const char* kTransformCommit = "Text transform session commit";
constexpr const char* kModeChanged = "Text operation mode changed";

double steadySeconds()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Shared by the whole process and filled when the first manipulator is constructed; until then
// both cursors are null.
TextCursors s_textCursors;

void loadTextCursors()
{
    if (s_textCursors.loaded)
        return;
    // Set before the lookups, so a cursor that the kit lacks is not searched for again by later
    // manipulators.
    s_textCursors.loaded = true;
    const krString::CString group("ui|epIllustration|VectorTextManip");
    epCommonModel::Resources& r = epCommonModel::Resources::getInstance();
    s_textCursors.addText = r.getCursor(group, krString::CString("add-text-cur"));
    s_textCursors.moveText = r.getCursor(group, krString::CString("move-text-cur"));
}

} // namespace

// ---- the host's pane ------------------------------------------------------------------

InteractiveTextCanvas::InteractiveTextCanvas(krUI::InteractivePane* pane, const epCommonModel::Camera2D* camera)
    : m_pane(pane), m_camera(camera)
{
}

InteractiveTextCanvas::~InteractiveTextCanvas()
{
    // Drops the frame connection, so the window no longer calls into a canvas that is gone.
    trackWindow(false);
}

QWidget* InteractiveTextCanvas::widget()
{
    krUI::QtInteractivePane* qt = m_pane ? m_pane->getQtInteractivePane() : nullptr;
    return qt ? qt->getQWidget() : nullptr;
}

// Prefers the widget's height and falls back on the camera's screen height; 0 with neither. Both
// mappings below use it to turn y over, so they have to agree on this value to stay inverses.
double InteractiveTextCanvas::paneHeight() const
{
    krUI::QtInteractivePane* qt = m_pane ? m_pane->getQtInteractivePane() : nullptr;
    if (qt)
        return qt->getQWidget()->height();
    return m_camera ? m_camera->getScreenSize()[1] : 0.0;
}

Point2 InteractiveTextCanvas::toPane(const Point& canvas) const
{
    // Without a camera, canvas and pane coordinates are taken as the same, with no turning of y.
    if (!m_camera)
        return Point2(canvas[0], canvas[1]);
    const Point2 s = m_camera->toScreen(Point2(canvas[0], canvas[1]));
    // The 1 is there because rows count from 0: in a pane 600 high, camera row 0 is pane row 599
    // and camera row 599 is pane row 0.
    return Point2(s[0], paneHeight() - 1.0 - s[1]);
}

Point InteractiveTextCanvas::toCanvas(const Point2& pane) const
{
    if (!m_camera)
        return Point(pane[0], pane[1], 0.0);
    // Turns y over before asking the camera, the reverse of the order in toPane.
    const Point2 c = m_camera->toImage(Point2(pane[0], paneHeight() - 1.0 - pane[1]));
    return Point(c[0], c[1], 0.0);
}

void InteractiveTextCanvas::addUpdate()
{
    if (m_pane)
        m_pane->addUpdate();
}

void InteractiveTextCanvas::trackWindow(bool on)
{
    // The earlier connection goes first whatever the argument, so turning tracking on twice leaves
    // one connection, and a pane that has changed windows is followed to the new one.
    if (m_tracked) {
        m_tracked->frameSignal.disconnect(this);
        m_tracked = nullptr;
    }
    krUI::DocumentWindow* window = on && m_pane ? m_pane->getDocumentWindow() : nullptr;
    if (window) {
        window->frameSignal.connect(this, &InteractiveTextCanvas::onFrame);
        m_tracked = window;
    }
}

void InteractiveTextCanvas::onFrame(krUI::DocumentWindow*)
{
    movedSignal.emit();
}

// ---- input window ---------------------------------------------------------------------

TransparentTextInputWindow::TransparentTextInputWindow(QWidget* parent)
    : krUI::QtWidget(parent), m_textEdit(new krUI::QtMultilineTextEdit(this))
{
    fitTextEdit();
    // A child of the canvas pane, not a tool window: it lies at pane
    // coordinates and needs no compositor to be see-through.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    // Closing therefore destroys the window, which is how the manipulator's destructor disposes of
    // it. Ending a session merely hides it, so it can be used again.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    // Alpha 1 of 255, not 0: a fully clear window would let the mouse
    // through. Written as #AARRGGBB: the toolkit reads an rgba() alpha of
    // 1 as wholly opaque, which hid the text typed beneath.
    setStyleSheet(QStringLiteral("background: #01ffffff;border: 0px;"));
    krUI::QtWidget::turnOffShadow(this);
    m_textEdit->useTransparentStyle();
    m_textEdit->setWantsHandleMouseEvent(true);
    // The editor keeps no undo history of its own; Ctrl+Z leaves the manipulator through the undo
    // and redo signals instead.
    m_textEdit->document()->setUndoRedoEnabled(false);
}

TransparentTextInputWindow::~TransparentTextInputWindow() = default;

void TransparentTextInputWindow::fitTextEdit()
{
    // Called by hand after each resize in updateInputTextEditor; otherwise the editor would keep
    // its old size inside the window.
    m_textEdit->setGeometry(0, 0, width(), height());
}

// ---- construction ---------------------------------------------------------------------

TextManipulator::TextManipulator(TextCanvasPane* pane, std::function<double()> clock)
    : m_drawData(std::make_unique<TextDrawData>(this)), m_pane(pane), m_caretTimer(new krUI::Timer(0.5))
{
    setStandardColorResources(krString::CString("ui|epCommonModel|GeometryResourceManip"));
    loadTextCursors();
    // The blink holds on to the draw data and this object. It is declared after m_drawData, so it
    // is destroyed before it.
    m_blink = std::make_unique<TextCaretBlink>(*m_drawData, *this, clock ? std::move(clock) : steadySeconds);
}

TextManipulator::TextManipulator(krUI::InteractivePane* pane, const epCommonModel::Camera2D* camera)
    : TextManipulator(static_cast<TextCanvasPane*>(nullptr))
{
    // The delegated constructor has run with a null pane; the canvas is made and owned here, and
    // m_pane merely points at it. With the other constructor the pane stays the caller's.
    m_ownCanvas = std::make_unique<InteractiveTextCanvas>(pane, camera);
    m_pane = m_ownCanvas.get();
}

const TextCursors& TextManipulator::textCursors()
{
    return s_textCursors;
}

// The connections to the tool, the pane and the editor end with the signal
// client.
TextManipulator::~TextManipulator()
{
    // The window goes with the pane when the pane is deleted first.
    if (m_inputWindow)
        m_inputWindow->close();
    // The check mark is reference counted and may outlive this object, so its signal is cut and it
    // is taken out of its parent before the reference is let go.
    if (!m_checkMark.isNull()) {
        m_checkMark->clickedSignal.disconnect(this);
        if (m_checkMark->getParent())
            m_checkMark->getParent()->removeChild(m_checkMark.get());
        m_checkMark = nullptr;
    }
    // The timer is reference counted too, so it is disconnected as well as stopped.
    m_caretTimer->elapsedSignal.disconnect(this);
    m_caretTimer->stop();
}

void TextManipulator::setContext(TextTool* context)
{
    // Leaves the former tool first, so its mode changes no longer arrive here. Passing null just
    // detaches.
    if (m_context)
        m_context->operationModeSignal.disconnect(this);
    m_context = context;
    if (!m_context)
        return;
    // A tool without an operation is still listened to; the manipulator is then not added anywhere
    // by this call.
    if (epKernel::OperationContext* op = m_context->getOperation())
        op->addManipulator(kr::Reference<epKernel::ManipulatorBase>(this));
    m_context->operationModeSignal.connect(this, &TextManipulator::onTextOperationModeChanged);
}

// ---- editor and regions ---------------------------------------------------------------

krUI::QtMultilineTextEdit* TextManipulator::getTransparentTextEditWidget() const
{
    return m_inputWindow ? m_inputWindow->getTextEdit() : nullptr;
}

bool TextManipulator::isInputWindowVisible() const
{
    // Shown by the session, whether or not the pane is on screen now.
    return m_inputWindow && !m_inputWindow->isHidden();
}

bool TextManipulator::editorHasFocus() const
{
    const krUI::QtMultilineTextEdit* edit = getTransparentTextEditWidget();
    return edit && edit->isTextEditFocused();
}

QFont TextManipulator::caretFont() const
{
    return m_context ? m_context->getFont() : QFont();
}

void TextManipulator::requestRedraw()
{
    if (m_pane)
        m_pane->addUpdate();
}

void TextManipulator::getTextBoundingBox(const QString& text, int& width, int& height) const
{
    // Both sizes stay 0 without a tool, as there is no font to measure with.
    width = height = 0;
    if (m_context)
        measureText(text, m_context->getFont(), width, height);
}

PaneRect TextManipulator::getTextEditorWindowRegion() const
{
    const VectorText* text = m_context ? m_context->getVectorText() : nullptr;
    // An empty rectangle tells the callers that there is no text to lie over.
    if (!text || !m_pane)
        return PaneRect();
    Point corners[4];
    for (int k = 0; k < 4; ++k) {
        // The order of the corners does not matter, because textEditorRegion takes their smallest
        // and largest coordinates.
        const Point2 c = text->getCorner(static_cast<VectorText::ETextCorner>(k));
        corners[k] = Point(c[0], c[1], 0.0);
    }
    TextCanvasPane* pane = m_pane;
    return textEditorRegion(corners, [pane](const Point& p) { return pane->toPane(p); });
}

PaneRect TextManipulator::getCheckMarkManipRegion() const
{
    if (!m_context || m_checkMark.isNull())
        return PaneRect();
    const QString s = m_context->getString();
    int width = 0, height = 0;
    getTextBoundingBox(s, width, height);
    // A hidden check mark yields an empty rectangle, so hover and click tests miss it, for
    // instance during a drag.
    return checkMarkRect(getTextEditorWindowRegion(), width, s.isEmpty(), m_checkMark->isVisible());
}

void TextManipulator::updateInputTextEditor()
{
    if (!isInputWindowVisible() || !m_context)
        return;
    // Computed afresh from the text's corners each time, so growth of the text, zooming and
    // scrolling need no separate handling.
    const PaneRect w = inputWindowRect(getTextEditorWindowRegion());
    m_inputWindow->move(static_cast<int>(w.x), static_cast<int>(w.y));
    m_inputWindow->resize(w.width, w.height);
    m_inputWindow->fitTextEdit();
}

bool TextManipulator::isPointInTextInputWindow(const Point2& p) const
{
    if (!isInputWindowVisible() || !getTransparentTextEditWidget())
        return false;
    const PaneRect region = getTextEditorWindowRegion();
    // The region itself is tested because the window's margin would hide an empty width: a region
    // 0 wide still gives a window 20 wide.
    return region.width > 0 && region.height > 0 && inputWindowRect(region).contains(p);
}

bool TextManipulator::isPointHoverOnCheckMarkManip(const Point2& p) const
{
    const PaneRect r = getCheckMarkManipRegion();
    return r.width >= 1 && r.height >= 1 && r.contains(p);
}

void TextManipulator::updateCheckMarkPosition()
{
    if (m_checkMark.isNull() || !m_context || !m_pane)
        return;
    const QString s = m_context->getString();
    // There is nothing to commit in an empty text, so the mark is hidden and its position left as
    // it was.
    if (s.isEmpty()) {
        m_checkMark->setVisible(false);
        return;
    }
    int width = 0, height = 0;
    getTextBoundingBox(s, width, height);
    const PaneRect region = getTextEditorWindowRegion();
    // The box's top left corner goes back to canvas coordinates, since the check mark is
    // positioned on the canvas and not in pane pixels.
    const Point p = m_pane->toCanvas(Point2(region.x, region.y));
    // Has to come before the region is read below, because getCheckMarkManipRegion returns an
    // empty rectangle for a hidden mark.
    m_checkMark->setVisible(!m_interacting);
    // With a width of 120, a corner at (50, 300) and the offset of 20, the mark goes to (190,
    // 320). Fractions are cut off.
    m_checkMark->setPosition(Point(static_cast<int>(width + p[0] + m_checkMarkOffset),
                                   static_cast<int>(m_checkMarkOffset + p[1]), 0.0));
    if (krUI::QtMultilineTextEdit* edit = isInputWindowVisible() ? getTransparentTextEditWidget() : nullptr) {
        const PaneRect c = getCheckMarkManipRegion();
        const int x = static_cast<int>(c.x), y = static_cast<int>(c.y);
        // QRect built from two points includes both, hence the 1 taken off: x 100 and width 30 end
        // at 129. A hidden mark gives the corners (0, 0) and (-1, -1), which is an empty QRect.
        edit->setInvalidEventFilterRegion(QRect(QPoint(x, y), QPoint(x + c.width - 1, y + c.height - 1)));
    }
}

void TextManipulator::setText(const QString& text)
{
    // Does nothing while the window is hidden, so a session must show the window before it fills
    // in the text.
    krUI::QtMultilineTextEdit* edit = isInputWindowVisible() ? getTransparentTextEditWidget() : nullptr;
    if (!edit)
        return;
    edit->setText(krUI::QStringToIString(text));
    // The cursor goes behind the last character, ready for typing on.
    edit->setTextCursorPos(static_cast<unsigned>(text.size()));
}

void TextManipulator::connectEditor(bool on)
{
    krUI::QtMultilineTextEdit* edit = getTransparentTextEditWidget();
    // The flag makes repeated calls harmless: a second connect would otherwise run each handler
    // twice per change.
    if (!edit || on == m_editorConnected)
        return;
    m_editorConnected = on;
    if (on) {
        edit->textChangedSignal.connect(this, &TextManipulator::onInputTextChanged);
        edit->cursorPositionChangedSignal.connect(this, &TextManipulator::onTextCursorChanged);
    } else {
        edit->textChangedSignal.disconnect(this);
        edit->cursorPositionChangedSignal.disconnect(this);
    }
}

void TextManipulator::updateFont()
{
    krUI::QtMultilineTextEdit* edit = getTransparentTextEditWidget();
    if (!isInputWindowVisible() || !edit || !m_context || !m_context->getVectorText())
        return;
    const bool wasConnected = m_editorConnected;
    // Emptying the editor below would otherwise reach onInputTextChanged and write an empty string
    // into the tool.
    connectEditor(false);
    const krString::IString text = edit->getText();
    // Text and cursor are both read before the editor is cleared, as they could not be recovered
    // from it afterwards.
    const unsigned cursor = edit->getTextCursorPos();
    // The text is taken out while the font changes and put back after it, then the cursor returns
    // to where it was.
    edit->setText(krString::IString());
    edit->setTextFont(m_context->getFont());
    edit->setText(text);
    edit->setTextCursorPos(cursor);
    updateInputTextEditor();
    updateCheckMarkPosition();
    // startTextEdit calls this before it has connected the editor, and that state is kept.
    if (wasConnected)
        connectEditor(true);
}

void TextManipulator::onInputTextChanged(krString::IString& text)
{
    if (!m_context)
        return;
    m_context->setString(krUI::IStringToQString(text));
    // The vector text has to be updated before the two calls below, which read its corners and the
    // tool's string to place the window and the mark.
    m_context->updateText();
    updateInputTextEditor();
    updateCheckMarkPosition();
}

void TextManipulator::onDocumentWindowMoved()
{
    updateInputTextEditor();
    updateCheckMarkPosition();
}

// ---- keys and mouse -------------------------------------------------------------------

void TextManipulator::handleTextEditorKeyEvent(krUI::KeyEvent& event)
{
    // Other modifiers such as Alt are masked out, so they do not upset the comparisons. An event
    // with neither Shift nor Control leaves both flags as they were.
    const int modifier = event.getModifierKey() & (krUI::ShiftKey | krUI::ControlKey);
    if (modifier == krUI::ControlKey)
        m_controlDown = event.isPress();
    else if (modifier == krUI::ShiftKey)
        m_shiftDown = event.isPress();
    else if (modifier == (krUI::ShiftKey | krUI::ControlKey))
        m_controlDown = m_shiftDown = event.isPress();
    // Releases, and keys other than Z, have done their work by updating the flags.
    if (!event.isPress() || event.getKey() != krUI::Key_Z)
        return;
    // Redo is tested first, because Ctrl+Shift+Z also satisfies the test for undo.
    if (m_controlDown && m_shiftDown)
        m_redoRequested.emit();
    else if (m_controlDown)
        m_undoRequested.emit();
}

// Through the pane's widget from the event's screen point, so that the
// pane's own events and the editor's agree.
Point2 TextManipulator::panePointOf(const krUI::MouseEvent& event) const
{
    const Point2& s = event.getScreenXY();
    QWidget* w = m_pane ? m_pane->widget() : nullptr;
    // With no widget to map through, the screen point is used unchanged.
    if (!w)
        return s;
    const QPointF p = w->mapFromGlobal(QPointF(s[0], s[1]));
    return Point2(p.x(), p.y());
}

Point TextManipulator::canvasPointOf(const krUI::MouseEvent& event) const
{
    return m_pane ? m_pane->toCanvas(panePointOf(event)) : Point(0.0, 0.0, 0.0);
}

bool TextManipulator::nonManipEvent(epCommonModel::CallInfo& call, krUI::MouseEvent& event)
{
    if (!m_context)
        return false;
    // During a transform the handles decide alone, and none of the editor logic below runs.
    if (m_transformManip && m_context->getOperationMode() == TextTool::eTransform)
        return m_transformManip->nonManipEvent(call, event);
    if (!isInputWindowVisible())
        return false;
    const Point2 p = panePointOf(event);
    const PaneRect region = getTextEditorWindowRegion();
    bool result = false;
    // The result is true for points over the window, including its left margin. It is settled
    // before the check mark test, so a point in both still counts as on the editor.
    if (region.width >= 1 && region.height >= 1 && inputWindowRect(region).contains(p)) {
        handleTextEditorRegionMouseEvent(event);
        result = true;
    }
    const PaneRect c = getCheckMarkManipRegion();
    if (c.width > 0 && c.height > 0) {
        // Whole pixels are compared, so a mark at x 100 and 30 wide covers 100 to 129. Over the
        // mark the focus is left alone, and the function ends here.
        const int x = static_cast<int>(p[0]), y = static_cast<int>(p[1]);
        if (x >= c.x && x <= c.x + c.width - 1 && y >= c.y && y <= c.y + c.height - 1)
            return result;
    }
    krUI::QtMultilineTextEdit* edit = getTransparentTextEditWidget();
    // Focus comes back to the editor once no button is held, so a drag on the canvas does not pull
    // it over halfway.
    if (edit && event.getButtons() == 0 && !edit->isTextEditFocused())
        edit->setTextEditFocused(true, !m_penActive && event.newButton() == 0);
    return result;
}

bool TextManipulator::nonManipEvent(epCommonModel::CallInfo& call, krUI::TabletEvent& event)
{
    // Stored before the event is passed on as a mouse event, because the mouse version reads it
    // when it gives focus back.
    m_penActive = event.isButtonDown();
    krUI::MouseEvent mouse(event);
    return nonManipEvent(call, mouse);
}

void TextManipulator::handleTextEditorRegionMouseEvent(krUI::MouseEvent& event)
{
    // Reached both from nonManipEvent and from the editor's own mouse signal, hence a full check
    // of the session here.
    if (!m_context || !isInputWindowVisible())
        return;
    krUI::QtMultilineTextEdit* edit = getTransparentTextEditWidget();
    // A press puts the cursor at the clicked character. Moves with a button held and releases have
    // no effect; plain hovering is passed on through m_editorMouseMoved.
    if (event.isButtonPress()) {
        edit->setTextCursorPos(getTextCursorPosAtPoint(event));
        return;
    }
    if (!event.isButtonRelease() && event.getButtons() == 0 && event.newButton() == 0)
        m_editorMouseMoved.emit(event);
}

unsigned TextManipulator::getTextCursorPosAtPoint(krUI::MouseEvent& event) const
{
    if (!m_context || !m_pane)
        return 0;
    const Point c = canvasPointOf(event);
    // The hit test works in canvas coordinates against the vector text, not against the layout
    // inside the editor.
    return textCursorPosForClick(m_context->getVectorText(), m_context, isInputWindowVisible(), Point2(c[0], c[1]));
}

void TextManipulator::setTextCursorPosByMouse(krUI::MouseEvent& event)
{
    if (!isInputWindowVisible())
        return;
    // A visible window implies an existing one, and its editor is made in its constructor, so the
    // pointer needs no test.
    getTransparentTextEditWidget()->setTextCursorPos(getTextCursorPosAtPoint(event));
}

bool TextManipulator::manipEvent(epCommonModel::CallInfo&, krUI::MouseEvent&, const krLinear::AffineMatrix&)
{
    // Takes no event for itself; mouse input for the text comes through nonManipEvent and the
    // editor's signals.
    return false;
}

// ---- caret ----------------------------------------------------------------------------

void TextManipulator::handleUpdate(epCommonModel::UpdateContext& context)
{
    krUI::QtMultilineTextEdit* edit = getTransparentTextEditWidget();
    // The caret belongs to the input session, so nothing is drawn once the window is hidden.
    if (!isInputWindowVisible() || !m_context || !edit)
        return;
    TextEditorState state;
    state.cursor = edit->getTextCursorPos();
    // While an input method is composing, its unfinished string and start position are passed
    // along with the cursor, so that the caret can be placed with them in view.
    state.composing = edit->inIntermediateInputState();
    state.composition = krUI::IStringToQString(edit->getIntermediateInputString());
    state.compositionStart = edit->getIntermediateInputCursorPos();
    // Placing comes before update, which would otherwise draw the caret at its former position.
    placeCaret(*m_drawData, *m_context, state);
    m_drawData->update(context);
    m_blink->redrawDone();
}

void TextManipulator::timerTriggered(krUI::Timer*)
{
    m_blink->timerTriggered();
    // Started again after each tick to keep the blink going until endTextEdit disconnects and
    // stops it.
    m_caretTimer->start();
}

void TextManipulator::onTextCursorChanged(unsigned position)
{
    // Stopped while the blink takes in the new position, then started again, so the wait for the
    // next tick begins at the cursor's move.
    m_caretTimer->stop();
    m_blink->onTextCursorChanged(position);
    m_caretTimer->start();
}

// ---- sessions -------------------------------------------------------------------------

void TextManipulator::onTextOperationModeChanged(int mode)
{
    if (!m_context)
        return;
    // The mode change may drop the last other reference.
    kr::Reference<epKernel::ManipulatorBase> hold(this);
    epKernel::OccurrenceRoot* root = m_context->getOccurrenceRoot();
    // Each known mode first ends whatever session is up. Children of the new session are added
    // before start(root), so the base class starts with them in place. An unknown mode changes
    // nothing.
    switch (mode) {
    case TextTool::eInput:
        end(root);
        startTextEdit();
        start(root);
        break;
    case TextTool::eTransform:
        end(root);
        startTextTransformation();
        start(root);
        break;
    case TextTool::eNoSession:
        end(root);
        break;
    default:
        break;
    }
}

void TextManipulator::showCheckMark()
{
    // Made on first use and shared by both kinds of session, which hide it at their end. It is
    // removed only in the destructor.
    if (m_checkMark.isNull()) {
        m_checkMark = new epCommonModel::CheckMarkManip();
        m_checkMark->clickedSignal.connect(this, &TextManipulator::onCheckMarkClicked);
        addChild(kr::Reference<epKernel::ManipulatorBase>(m_checkMark.get()));
    }
    m_checkMark->setVisible(true);
}

void TextManipulator::startTextEdit()
{
    if (!m_context)
        return;
    // A session started by an undo or redo still sees the keys held for it.
    m_controlDown = m_context->isUndoing() || m_context->isRedoing();
    // After an undo only Control counts as held, so another Z undoes again; after a redo both do,
    // so another Z redoes.
    m_shiftDown = m_context->isRedoing();
    // A window left hidden by an earlier session is used again; a new one is made at the first
    // session or if the old one was deleted along with its pane.
    if (!m_inputWindow && m_pane)
        m_inputWindow = new TransparentTextInputWindow(m_pane->widget());
    if (!m_inputWindow)
        return;
    // Shown first, because setText and updateFont return early while it is hidden. The editor is
    // connected after both, so filling it does not count as typing.
    m_inputWindow->show();
    setText(m_context->getString());
    updateFont();
    connectEditor(true);
    krUI::QtMultilineTextEdit* edit = m_inputWindow->getTextEdit();
    // These two stay outside connectEditor, so the short disconnection in updateFont does not
    // touch them.
    edit->mouseEventSignal.connect(this, &TextManipulator::handleTextEditorRegionMouseEvent);
    edit->keyEventSignal.connect(this, &TextManipulator::handleTextEditorKeyEvent);
    edit->setTextEditFocused(true, false);
    if (m_pane) {
        m_pane->movedSignal.connect(this, &TextManipulator::onDocumentWindowMoved);
        m_pane->trackWindow(true);
    }
    // The mark has to exist before updateCheckMarkPosition, which returns early without one.
    showCheckMark();
    updateInputTextEditor();
    updateCheckMarkPosition();
    m_drawData->setCaretVisible(true);
    m_caretTimer->elapsedSignal.connect(this, &TextManipulator::timerTriggered);
    m_caretTimer->start();
    m_blink->start();
}

void TextManipulator::endTextEdit()
{
    m_controlDown = m_shiftDown = false;
    // The tick is disconnected before the blink stops, so none arrives while the session is being
    // taken down.
    m_caretTimer->elapsedSignal.disconnect(this);
    m_caretTimer->stop();
    m_blink->stop();
    m_drawData->setCaretVisible(false);
    connectEditor(false);
    // Works on the editor rather than on visibility, so the signals are cut in either state.
    if (krUI::QtMultilineTextEdit* edit = getTransparentTextEditWidget()) {
        edit->mouseEventSignal.disconnect(this);
        edit->keyEventSignal.disconnect(this);
    }
    if (m_pane) {
        m_pane->trackWindow(false);
        m_pane->movedSignal.disconnect(this);
    }
    // Hiding is also what marks the session as over: isInputWindowVisible turns false, and end()
    // will not come here again.
    if (m_inputWindow)
        m_inputWindow->hide();
    if (!m_checkMark.isNull())
        m_checkMark->setVisible(false);
}

void TextManipulator::startTextTransformation()
{
    if (!m_context)
        return;
    // The local reference ends with this function; from then on the child list keeps the handles
    // alive and m_transformManip is a plain pointer to them.
    kr::Reference<TextTransformManip> manip(new TextTransformManip());
    manip->setContext(m_context->getTransformContext());
    addChild(kr::Reference<epKernel::ManipulatorBase>(manip.get()));
    m_transformManip = manip.get();
    showCheckMark();
    // The input window is hidden in this session, so this places the mark and skips the editor
    // part.
    updateCheckMarkPosition();
}

void TextManipulator::endTextTransformation()
{
    if (!m_context)
        return;
    // Removal may release the handles, so the pointer is cleared straight afterwards and must not
    // be used in between.
    if (m_transformManip)
        removeChild(m_transformManip);
    m_transformManip = nullptr;
    if (!m_checkMark.isNull())
        m_checkMark->setVisible(false);
}

void TextManipulator::start(epKernel::OccurrenceRoot* root)
{
    // Sets up no session by itself; the mode handler does that before calling it.
    epCommonModel::Manipulator::start(root);
}

void TextManipulator::end(epKernel::OccurrenceRoot* root)
{
    // The base class ends while the transform handles are still attached as a child; they are
    // removed after it.
    epCommonModel::Manipulator::end(root);
    // Goes by what is actually up rather than by the tool's mode, so it suits a change from either
    // session, and a second call finds nothing to take down.
    if (m_transformManip)
        endTextTransformation();
    if (isInputWindowVisible())
        endTextEdit();
}

void TextManipulator::setInteracting(bool on)
{
    // The check mark is hidden for the length of a drag.
    m_interacting = on;
    const int mode = m_context ? m_context->getOperationMode() : TextTool::eNoSession;
    // Outside a session the mark has to stay hidden; without this test, the end of an interaction
    // would show it again for a text that is not empty.
    if (mode == TextTool::eInput || mode == TextTool::eTransform)
        updateCheckMarkPosition();
}

void TextManipulator::startInteraction()
{
    // The flag is set before the base class acts, so the mark is already hidden when the drag
    // begins.
    setInteracting(true);
    epCommonModel::Manipulator::startInteraction();
}

void TextManipulator::endInteraction()
{
    setInteracting(false);
    epCommonModel::Manipulator::endInteraction();
}

// ---- check mark -----------------------------------------------------------------------

void TextManipulator::selectOnlyEditedText()
{
    // Relies on the caller having checked m_context.
    epKernel::OccurrenceRoot* root = m_context->getOccurrenceRoot();
    if (!root || !root->getSelectionSet())
        return;
    // Cleared first, so the edited text ends up as the sole selection. If the text is gone, the
    // selection stays empty.
    root->getSelectionSet()->clear();
    if (VectorText* text = m_context->getVectorText())
        VectorTextUtil::addToSelectionSet(root, text);
}

void TextManipulator::onCheckMarkClicked(epCommonModel::CheckMarkManip*, bool pressed)
{
    // Acts on release, so the press that comes before it does not commit a second time.
    if (pressed || !m_context)
        return;
    // Keeps this object alive to the end of the function, since leaving the mode may drop the
    // other references.
    kr::Reference<epKernel::ManipulatorBase> hold(this);
    const int mode = m_context->getOperationMode();
    if (mode == TextTool::eInput) {
        if (!m_context->getVectorText())
            return;
        // An empty text is removed rather than committed. The mode stays at input, and neither
        // apply call is reached.
        if (m_context->getString().isEmpty()) {
            m_context->removeText();
            m_context->setVectorText(nullptr);
            return;
        }
        // The text is selected and committed before the mode moves on to transform. The mode
        // change is then applied separately, under its own label.
        selectOnlyEditedText();
        m_context->apply(kInputCommit);
        m_context->setOperationMode(TextTool::eTransform);
        m_context->apply(kModeChanged);
    } else if (mode == TextTool::eTransform) {
        // Here the order is commit, clear the selection, then leave the session, with the mode
        // change again applied on its own.
        m_context->apply(kTransformCommit);
        epKernel::OccurrenceRoot* root = m_context->getOccurrenceRoot();
        if (root && root->getSelectionSet())
            root->getSelectionSet()->clear();
        m_context->setOperationMode(TextTool::eNoSession);
        m_context->apply(kModeChanged);
    }
}

}  // namespace epIllustration
