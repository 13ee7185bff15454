// The text manipulator as a user meets it: typing into the editor over a
// canvas text, the check mark that commits, the keys for undo and redo,
// the caret, and the sessions following the tool's mode.
#include "AddIns/Illustration/SelectionManipulators/tests/TextSessionBench.h"

#include <algorithm>

#include <QImage>
#include <QInputMethodEvent>
#include <QPointer>
#include <QTextDocument>

#include "AddIns/CommonModel/Display/Camera2D.h"
#include "AddIns/CommonModel/Display/CurveHandles.h"
#include "Widgets/InteractivePane.h"
#include "Widgets/QtInteractivePane.h"
#include "AddIns/Illustration/SelectionManipulators/TextCaretGeometry.h"
#include "Kernel/DataModel/SelectionSet.h"

namespace epIllustration {

using krLinear::Point;
using krLinear::Point2;
using texttest::TextBench;

namespace {

// Expected positions are built from this measurement rather than from fixed numbers, because glyph
// widths depend on the font that the machine supplies.
int textWidth(const QString& s)
{
    int w = 0, h = 0;
    measureText(s, texttest::benchFont(), w, h);
    return w;
}

} // namespace

// Follows one text from typing to commit and back. The commit and the mode change are recorded as
// separate steps, in that order, so it takes two undos to reach the empty text again.
TEST(TextSession, TypingGoesIntoTheTextAndTheCheckMarkCommitsTwoSteps)
{
    TextBench s;
    s.startInput();
    ASSERT_NE(s.manip->inputWindow(), nullptr);
    EXPECT_TRUE(s.manip->isInputWindowVisible());
    EXPECT_EQ(s.manip->inputWindow()->parentWidget(), s.pane.w);
    // Nothing typed yet: no check mark, and its region is empty.
    ASSERT_NE(s.manip->getCheckMarkManip(), nullptr);
    EXPECT_FALSE(s.manip->getCheckMarkManip()->isVisible());

    texttest::type(s.edit(), QStringLiteral("Hi"));
    EXPECT_EQ(s.tool.string, QStringLiteral("Hi"));
    EXPECT_EQ(s.tool.stored(), QStringLiteral("Hi"));
    EXPECT_TRUE(s.manip->getCheckMarkManip()->isVisible());

    // The argument tells press (true) from release (false). A press alone must leave the list of
    // steps empty.
    s.manip->getCheckMarkManip()->sendClicked(true);
    EXPECT_TRUE(s.tool.steps.empty()) << "only the release acts";
    s.manip->getCheckMarkManip()->sendClicked(false);
    ASSERT_EQ(s.tool.steps.size(), 2u);
    EXPECT_EQ(s.tool.steps[0], "Input text session commit");
    EXPECT_EQ(s.tool.steps[1], "Text operation mode changed");
    EXPECT_EQ(s.tool.mode, TextTool::eTransform);
    // The same text goes on in a transform session, and is the selection.
    EXPECT_FALSE(s.manip->isInputWindowVisible());
    ASSERT_NE(s.manip->transformManip(), nullptr);
    // The new handles work on the tool's own transform context, compared here by address, so a
    // copy would fail.
    EXPECT_EQ(s.manip->transformManip()->getContext(), &s.tool.transform);
    epKernel::SelectionSet* sel = s.tool.shownView->getSelectionSet();
    ASSERT_EQ(sel->getNumItems(), 1);
    EXPECT_EQ((*sel->getIterator())->getEntityOcc().getEntity(), s.tool.made.get());

    // Undoing both steps takes the typing back out of the document.
    EXPECT_TRUE(s.tool.undo());
    EXPECT_TRUE(s.tool.undo());
    EXPECT_EQ(s.tool.stored(), QString());
}

// Starting an input session already puts a text in the layer, before any character is typed.
// Confirming it while empty must take that entity out again, or an invisible text would stay in
// the document. The tool remains in input mode, and there is nothing to undo.
TEST(TextSession, TheCheckMarkOnAnEmptyTextDeletesItAndRecordsNothing)
{
    TextBench s;
    s.startInput();
    kr::vector<epKernel::Entity*> texts;
    ASSERT_EQ(s.tool.layer->getAllVectorTexts(texts), 1);
    // The click is sent straight to the mark, so it arrives although the mark is not shown for an
    // empty text.
    s.manip->getCheckMarkManip()->sendClicked(false);
    EXPECT_EQ(s.tool.removed, 1);
    EXPECT_EQ(s.tool.text, nullptr);
    EXPECT_TRUE(s.tool.steps.empty());
    EXPECT_EQ(s.tool.mode, TextTool::eInput);
    texts.clear();
    EXPECT_EQ(s.tool.layer->getAllVectorTexts(texts), 0);
}

// The check mark is clicked twice. The first click ends the input session with steps 0 and 1 and
// leads into the transform session; the second ends that one with steps 2 and 3 and leads to no
// session, with the selection emptied.
TEST(TextSession, ATransformSessionCommitsAndEndsWithNoSession)
{
    TextBench s;
    s.startTyping(QStringLiteral("ab"));
    s.manip->getCheckMarkManip()->sendClicked(false);
    ASSERT_EQ(s.tool.mode, TextTool::eTransform);
    s.manip->getCheckMarkManip()->sendClicked(false);
    ASSERT_EQ(s.tool.steps.size(), 4u);
    EXPECT_EQ(s.tool.steps[2], "Text transform session commit");
    EXPECT_EQ(s.tool.steps[3], "Text operation mode changed");
    EXPECT_EQ(s.tool.mode, TextTool::eNoSession);
    EXPECT_EQ(s.manip->transformManip(), nullptr);
    EXPECT_TRUE(s.tool.shownView->getSelectionSet()->isEmpty());
    EXPECT_FALSE(s.manip->getCheckMarkManip()->isVisible());
}

// Here the mode is changed on the tool directly, without the check mark, so the manipulator has to
// follow the change by itself. Both kinds of session are ended this way, input first and then
// transform.
TEST(TextSession, ModeZeroFromOutsideHidesWindowCaretAndCheckMarkAndDropsTheHandles)
{
    TextBench s;
    s.startTyping(QStringLiteral("x"));
    epCommonModel::UpdateContext update(s.view);
    // The caret's draw item comes into being in an update during a session; without this call
    // there would be nothing to look at below.
    s.manip->handleUpdate(update);
    ASSERT_NE(s.manip->drawData().caretItem(), nullptr);
    EXPECT_TRUE(s.manip->drawData().caretItem()->visible());
    s.tool.setOperationMode(TextTool::eNoSession);
    EXPECT_FALSE(s.manip->isInputWindowVisible());
    EXPECT_FALSE(s.manip->drawData().caretItem()->visible());
    EXPECT_FALSE(s.manip->getCheckMarkManip()->isVisible());

    s.tool.setOperationMode(TextTool::eTransform);
    ASSERT_NE(s.manip->transformManip(), nullptr);
    s.tool.setOperationMode(TextTool::eNoSession);
    EXPECT_EQ(s.manip->transformManip(), nullptr);
    EXPECT_FALSE(s.manip->getCheckMarkManip()->isVisible());
}

// At zoom 1 the box's corner goes to pane (100, 600 - 360) = (100, 240), and the margin moves the
// window to x 80 with width 200 + 20. At zoom 2 the corner is (-190 + 200, 1000 - 720) = (10,
// 280), the size 400 x 120, and the window stays at x 10 with width 420.
TEST(TextSession, TheWindowLiesOverTheBoxThroughTheCamera)
{
    struct Case {
        double zoom, ox, oy;
        int x, y, w, h;
    };
    // Box (100, 300) 200 x 60, its upper edge at canvas y 360. At the
    // second case the box's left edge is at pane x 10: no room for the
    // 20-pixel margin.
    const Case cases[] = {{1.0, 0, 600, 80, 240, 220, 60}, {2.0, -190, 1000, 10, 280, 420, 120}};
    for (const Case& c : cases) {
        TextBench s;
        // The camera is set before the session starts, so the first placement of the window
        // already has to use it.
        s.pane.zoom = c.zoom;
        s.pane.ox = c.ox;
        s.pane.oy = c.oy;
        s.startInput();
        const QRect g = s.manip->inputWindow()->geometry();
        EXPECT_EQ(g, QRect(c.x, c.y, c.w, c.h)) << c.zoom;
        // The editor fills the window from its corner, so its geometry is in the window's
        // coordinates and starts at (0, 0).
        EXPECT_EQ(s.edit()->geometry(), QRect(0, 0, c.w, c.h));
        EXPECT_TRUE(s.manip->isPointInTextInputWindow(Point2(c.x + c.w, c.y + c.h)));
        EXPECT_FALSE(s.manip->isPointInTextInputWindow(Point2(c.x + c.w + 1, c.y)));
    }
}

// The window over the text is see-through: the canvas shows the text
// typed beneath it (the window keeps a trace of white, so it still takes
// the mouse).
TEST(TextSession, TheWindowOverTheTextIsSeeThrough)
{
    TextBench s;
    s.startInput();
    // The grab renders the window with its children into an image. The conversion gives every
    // pixel an alpha of its own, which the loop then reads.
    const QImage shown = s.manip->inputWindow()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(shown.isNull());
    // The highest alpha found, out of 255. The lower bound of 1 fails if the window becomes fully
    // transparent, the upper bound of 2 if a background is painted over the canvas text.
    int most = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            most = std::max(most, qAlpha(shown.pixel(x, y)));
    EXPECT_GE(most, 1);
    EXPECT_LE(most, 2);
}

// With zoom 1 and the text's top at pane y 240, the region spans x from 102 + w to 132 + w and y
// from 208 to 238, edges included. The same mark also has a position in canvas units, which is
// checked apart from the hover region.
TEST(TextSession, TheCheckMarkSitsRightOfTheTextAndTheEditorLetsItsRegionThrough)
{
    TextBench s;
    s.startTyping(QStringLiteral("ab"));
    const int w = textWidth(QStringLiteral("ab"));
    // Region x = 100 + width + 2, y = 240 - 32.
    EXPECT_TRUE(s.manip->isPointHoverOnCheckMarkManip(Point2(102 + w, 208)));
    EXPECT_TRUE(s.manip->isPointHoverOnCheckMarkManip(Point2(132 + w, 238)));
    EXPECT_FALSE(s.manip->isPointHoverOnCheckMarkManip(Point2(101 + w, 220)));
    // In canvas units, 20 right of the text's end and 20 above its top.
    const Point at = s.manip->getCheckMarkManip()->getPosition();
    // The x value is cut to a whole number, and y is the box's upper edge at 360 plus 20.
    EXPECT_EQ(at[0], int(w + 100 + 20.0));
    EXPECT_EQ(at[1], 380.0);

    // While a handle is dragged the check mark is hidden, then back.
    s.manip->startInteraction();
    // The mark is hidden for the length of the interaction although the text is not empty, so its
    // visibility depends on both conditions.
    EXPECT_FALSE(s.manip->getCheckMarkManip()->isVisible());
    s.manip->endInteraction();
    EXPECT_TRUE(s.manip->getCheckMarkManip()->isVisible());

    // Deleting the text's characters hides it again.
    texttest::key(s.edit(), Qt::Key_Backspace, Qt::NoModifier);
    // Two characters were typed, so the text becomes empty only with this second key.
    texttest::key(s.edit(), Qt::Key_Backspace, Qt::NoModifier);
    EXPECT_EQ(s.tool.string, QString());
    EXPECT_FALSE(s.manip->getCheckMarkManip()->isVisible());
    EXPECT_FALSE(s.manip->isPointHoverOnCheckMarkManip(Point2(102 + w, 208)));
}

// Runs through the modifier states in the order a keyboard produces them: none, Control, Control
// with Shift, then both released. After each stage both counters are checked, so a key that
// triggers undo and redo together is noticed.
TEST(TextKeys, ControlZIsUndoControlShiftZRedoAndZAloneIsTyped)
{
    TextBench s;
    int undos = 0, redos = 0;
    // The slots are members of a signal client, so the counts are reached through pointers to the
    // test's local variables.
    struct Counter : krRTB::SignalClient {
        int* u;
        int* r;
        void undo() { ++*u; }
        void redo() { ++*r; }
    } counter;
    counter.u = &undos;
    counter.r = &redos;
    s.manip->m_undoRequested.connect(&counter, &Counter::undo);
    s.manip->m_redoRequested.connect(&counter, &Counter::redo);
    s.startInput();
    QWidget* e = s.edit();

    texttest::key(e, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    EXPECT_EQ(s.tool.string, QStringLiteral("z"));
    EXPECT_EQ(undos + redos, 0);

    // The modifier is sent as a key event of its own before Z, as a keyboard does, and Z then
    // carries it in its modifier flags too.
    texttest::key(e, Qt::Key_Control, Qt::ControlModifier);
    texttest::key(e, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(redos, 0);
    texttest::key(e, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    texttest::key(e, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    // The undo count must stay at 1: with Shift held, the same key is a redo and not a further
    // undo.
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(redos, 1);
    // The last argument false makes this a key release. Both modifiers are let go before the next
    // plain z, which must again be typed as a character.
    texttest::key(e, Qt::Key_Shift, Qt::ControlModifier, QString(), false);
    texttest::key(e, Qt::Key_Control, Qt::NoModifier, QString(), false);
    texttest::key(e, Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    EXPECT_EQ(undos, 1);
    EXPECT_EQ(redos, 1);
    // The editor's own undo is off: the text is only what was typed.
    EXPECT_EQ(s.tool.string, QStringLiteral("zz"));
}

// When an undo brings the session back, the user's finger is still on Control, but the new editor
// never saw it go down. The session therefore has to begin with Control counted as held.
TEST(TextKeys, ASessionStartedByAnUndoTreatsControlAsHeldUntilItsRelease)
{
    TextBench s;
    int undos = 0;
    struct Counter : krRTB::SignalClient {
        int* u;
        void undo() { ++*u; }
    } counter;
    counter.u = &undos;
    s.manip->m_undoRequested.connect(&counter, &Counter::undo);
    // The flag matters while the session starts. It is cleared before any key is sent, so the
    // editor has to remember the held Control by itself.
    s.tool.undoing = true;
    s.startInput();
    s.tool.undoing = false;
    // The press of Control went to the canvas before the window was there.
    texttest::key(s.edit(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undos, 1);
    // This release ends the assumed hold. The z after it is typed, and the undo count stays at 1.
    texttest::key(s.edit(), Qt::Key_Control, Qt::NoModifier, QString(), false);
    texttest::key(s.edit(), Qt::Key_Z, Qt::NoModifier, QStringLiteral("z"));
    EXPECT_EQ(undos, 1);
}

// The bench's window covers pane (80, 240) to (300, 300). The events fall inside it, outside it
// and in the check mark's region above it, and each place has its own effect on cursor and focus.
TEST(TextMouse, APressOnTheWindowPutsTheCursorAtTheCharacterAndTheCheckMarkKeepsTheFocus)
{
    TextBench s;
    s.startTyping(QStringLiteral("ab"));
    ASSERT_EQ(s.edit()->getTextCursorPos(), 2u);
    // Pane y 270 is on the line; x just right of the start: position 0.
    krUI::MouseEvent press = s.pane.mouse(Point2(101, 270), krUI::MouseEvent::LeftButton, krUI::MouseEvent::LeftButton);
    EXPECT_TRUE(s.manip->nonManipEvent(s.view, press));
    EXPECT_EQ(s.edit()->getTextCursorPos(), 0u);
    // One pixel short of the text's end is nearer to the end than to the gap between the letters,
    // so the cursor goes to position 2.
    krUI::MouseEvent right = s.pane.mouse(Point2(100 + textWidth(QStringLiteral("ab")) - 1, 270),
                                          krUI::MouseEvent::LeftButton, krUI::MouseEvent::LeftButton);
    s.manip->setTextCursorPosByMouse(right);
    EXPECT_EQ(s.edit()->getTextCursorPos(), 2u);

    // Outside the window the result is false.
    krUI::MouseEvent away = s.pane.mouse(Point2(700, 500), 0, 0);
    EXPECT_FALSE(s.manip->nonManipEvent(s.view, away));

    // A hover in the check-mark region never changes the focus.
    s.edit()->setTextEditFocused(false, false);
    ASSERT_FALSE(s.edit()->isTextEditFocused());
    const int w = textWidth(QStringLiteral("ab"));
    // The point is inside the check mark's region, x 102 + w to 132 + w and y 208 to 238, and
    // above the window's top at 240.
    krUI::MouseEvent onCheck = s.pane.mouse(Point2(110 + w, 220), 0, 0);
    s.manip->nonManipEvent(s.view, onCheck);
    EXPECT_FALSE(s.edit()->isTextEditFocused());
    // Elsewhere a hover gives it back, with the application-wide capture.
    s.manip->nonManipEvent(s.view, away);
    EXPECT_TRUE(s.edit()->isTextEditFocused());
    EXPECT_TRUE(s.edit()->isCapturingMoves());
}

TEST(TextCaretOnCanvas, AnUpdateDrawsTheCaretAfterTheTypedTextAndOnlyWhileTyping)
{
    TextBench s;
    epCommonModel::UpdateContext update(s.view);
    s.manip->handleUpdate(update);
    EXPECT_EQ(s.manip->drawData().caretItem(), nullptr) << "no session, nothing drawn";
    s.startTyping(QStringLiteral("ab"));
    s.manip->handleUpdate(update);
    const epCommonModel::DrawItem* caret = s.manip->drawData().caretItem();
    ASSERT_NE(caret, nullptr);
    const krGeom::MeshVertex* v = caret->mesh()->getVertices();
    // The mesh holds local coordinates, so a vertex has to pass through the item's transform
    // before it can be compared with a canvas position.
    const Point low = Point(v[0].x, v[0].y, v[0].z) * caret->transform();
    // The caret stands 2 units right of the end of the text, which starts at the box's left edge
    // of 100.
    EXPECT_NEAR(low[0], 100 + textWidth(QStringLiteral("ab")) + 2, 1e-9);
}

// The test moves the bench's clock by hand and calls poll() in place of a timer, so no real time
// passes. The times used show that the blink interval lies between 0.4 and 0.6 seconds, counted
// from the last cursor move.
TEST(TextCaretOnCanvas, ACursorMoveKeepsTheCaretSolidThenTheTimerBlinksIt)
{
    TextBench s;
    s.startTyping(QStringLiteral("ab"));
    epCommonModel::UpdateContext update(s.view);
    s.manip->handleUpdate(update);
    const epCommonModel::DrawItem* caret = s.manip->drawData().caretItem();
    ASSERT_NE(caret, nullptr);
    s.edit()->setTextEditFocused(true, false);

    s.now += 0.4;
    // This move restarts the interval. Without that, the poll 0.4 seconds later would come 0.8
    // seconds after typing and would already hide the caret.
    texttest::key(s.edit(), Qt::Key_Left, Qt::NoModifier);
    ASSERT_EQ(s.edit()->getTextCursorPos(), 1u);
    s.now += 0.4;
    s.manip->caretBlink().poll();
    EXPECT_TRUE(caret->visible()) << "0.4 s after the move";
    s.now += 0.2;
    s.manip->caretBlink().poll();
    EXPECT_FALSE(caret->visible()) << "0.6 s after the move";
    // No second blink before the redraw it asked for.
    s.now += 0.6;
    // The interval has passed again, but the caret stays hidden: a blink waits until
    // handleUpdate() has drawn the one before. After that update another 0.6 seconds bring the
    // caret back.
    s.manip->caretBlink().poll();
    EXPECT_FALSE(caret->visible());
    s.manip->handleUpdate(update);
    s.now += 0.6;
    s.manip->caretBlink().poll();
    EXPECT_TRUE(caret->visible());
}

// An input method's composition reaches the canvas text as it is typed,
// underlined from where it began.
TEST(TextCaretOnCanvas, AComposingInputMethodIsUnderlinedUntilItCommits)
{
    TextBench s;
    s.startTyping(QStringLiteral("ab"));
    epCommonModel::UpdateContext update(s.view);
    s.manip->handleUpdate(update);
    ASSERT_NE(s.manip->drawData().underlineItem(), nullptr);
    // The update makes the underline's item even when nothing is being composed; it is just not
    // visible.
    EXPECT_FALSE(s.manip->drawData().underlineItem()->visible());

    // The event carries "xy" as preedit text only, with nothing committed, yet the tool's string
    // must already contain it.
    QInputMethodEvent compose(QStringLiteral("xy"), {});
    QApplication::sendEvent(s.edit(), &compose);
    EXPECT_EQ(s.tool.string, QStringLiteral("abxy"));
    s.manip->handleUpdate(update);
    const epCommonModel::DrawItem* line = s.manip->drawData().underlineItem();
    EXPECT_TRUE(line->visible());
    const krGeom::MeshVertex* v = line->mesh()->getVertices();
    const Point from = Point(v[0].x, v[0].y, v[0].z) * line->transform();
    const Point to = Point(v[1].x, v[1].y, v[1].z) * line->transform();
    EXPECT_NEAR(from[0], 100 + textWidth(QStringLiteral("ab")) + 2, 1e-9);
    // The first two vertices are the ends of the underline, so their distance is the width of the
    // composed "xy" and leaves out the "ab" before it.
    EXPECT_NEAR(to[0] - from[0], textWidth(QStringLiteral("xy")), 1e-9);

    // The commit event has an empty preedit, which removes the composed "xy", and puts the same
    // letters in for good. The string therefore stays "abxy" and does not become "abxyxy".
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("xy"));
    QApplication::sendEvent(s.edit(), &commit);
    s.manip->handleUpdate(update);
    // The pointer was taken before this update: the item is kept and hidden, not made anew.
    EXPECT_FALSE(line->visible());
    EXPECT_EQ(s.tool.string, QStringLiteral("abxy"));
}

// The pane, and the window with it, may go before the manipulator.
TEST(TextSession, APaneDeletedFirstLeavesNoDeadWindowBehind)
{
    // The bench is on the heap so that the test can choose when the manipulator is destroyed,
    // which has to happen after the pane's widget is gone.
    auto s = std::make_unique<TextBench>();
    s->startInput();
    // QPointer turns null when its widget is destroyed, so it can be asked about the window after
    // the delete without touching freed memory.
    QPointer<QWidget> window(s->manip->inputWindow());
    ASSERT_FALSE(window.isNull());
    // The input window is a child of this widget, so Qt deletes it here too, with no call to the
    // manipulator.
    delete s->pane.w;
    s->pane.w = nullptr;
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(s->manip->inputWindow(), nullptr);
    EXPECT_FALSE(s->manip->isInputWindowVisible());
    // Ending the session and destroying the manipulator touch no window.
    s->tool.setOperationMode(TextTool::eNoSession);
    // The destruction is part of the test: by now the manipulator must hold no pointer to the
    // deleted window.
    s.reset();
}

TEST(TextSession, TheEditorTakesTheToolsFontAndTheWindowFollowsAMovedDocumentWindow)
{
    TextBench s;
    s.startInput();
    EXPECT_EQ(s.edit()->document()->defaultFont().family(), texttest::benchFont().family());
    EXPECT_EQ(s.edit()->document()->defaultFont().pixelSize(), 30);
    texttest::type(s.edit(), QStringLiteral("ab"));
    ASSERT_EQ(s.manip->inputWindow()->pos(), QPoint(80, 240));
    // The canvas scrolled with the window's frame: the window goes along.
    s.pane.ox += 30;
    s.pane.oy += 10;
    // Changing the pane's origin tells the manipulator nothing; this signal makes it place the
    // window again. The new corner is (100 + 30 - 20, 240 + 10) = (110, 250).
    s.pane.movedSignal.emit();
    EXPECT_EQ(s.manip->inputWindow()->pos(), QPoint(110, 250));
    // After the session the window no longer follows.
    s.tool.setOperationMode(TextTool::eNoSession);
    s.pane.ox += 30;
    s.pane.movedSignal.emit();
    // A window still following would now stand at x 140.
    EXPECT_EQ(s.manip->inputWindow()->pos(), QPoint(110, 250));
}

// The point (150, 270) lies in the window, so the event is reported as handled in all four cases.
// It is sent on only when no button is held and none has changed, so neither a drag nor a press or
// release over the editor gets out through this signal.
TEST(TextMouse, HoverMovesOverTheEditorAreResentAndPressesAreNot)
{
    TextBench s;
    int moves = 0;
    struct Counter : krRTB::SignalClient {
        int* n;
        void moved(krUI::MouseEvent&) { ++*n; }
    } counter;
    counter.n = &moves;
    s.manip->m_editorMouseMoved.connect(&counter, &Counter::moved);
    s.startTyping(QStringLiteral("ab"));
    struct Case {
        int newButton, buttons;
        bool resent;
    };
    const Case cases[] = {{0, 0, true}, {0, krUI::MouseEvent::LeftButton, false},
                          {krUI::MouseEvent::LeftButton, krUI::MouseEvent::LeftButton, false},
                          {krUI::MouseEvent::LeftButton, 0, false}};
    for (const Case& c : cases) {
        // The counter runs on across events, so it starts from zero for each case.
        moves = 0;
        krUI::MouseEvent e = s.pane.mouse(Point2(150, 270), c.newButton, c.buttons);
        EXPECT_TRUE(s.manip->nonManipEvent(s.view, e));
        EXPECT_EQ(moves, c.resent ? 1 : 0) << c.newButton << " " << c.buttons;
    }
}

TEST(TextMouse, AnActivePenFocusesTheEditorWithoutCapturingTheApplicationsMoves)
{
    TextBench s;
    s.startInput();
    s.edit()->setTextEditFocused(false, false);
    // A tablet event also takes a position on the desktop, which depends on where the pane's
    // widget is.
    const QPoint g = s.pane.w->mapToGlobal(QPoint(700, 500));
    krUI::TabletEvent pen(krUI::TabletEvent::Move, krUI::TabletEvent::Stylus, krUI::TabletEvent::Pen,
                          Point2(700, 500), Point2(700, 500), Point2(g.x(), g.y()), krLinear::Vector2(0, 0), 0.5, 0.0,
                          true, 0, 0);
    ASSERT_TRUE(pen.isButtonDown());
    EXPECT_FALSE(s.manip->nonManipEvent(s.view, pen));
    // The pen as a held button: no focus while it is down.
    EXPECT_FALSE(s.edit()->isTextEditFocused());
    // The same pen at the same place, now with no pressure and not held down. The held state alone
    // decides whether the editor gets the focus.
    krUI::TabletEvent hover(krUI::TabletEvent::Move, krUI::TabletEvent::Stylus, krUI::TabletEvent::Pen,
                            Point2(700, 500), Point2(700, 500), Point2(g.x(), g.y()), krLinear::Vector2(0, 0), 0.0, 0.0,
                            false, 0, 0);
    s.manip->nonManipEvent(s.view, hover);
    EXPECT_TRUE(s.edit()->isTextEditFocused());
    EXPECT_TRUE(s.edit()->isCapturingMoves());
}

namespace {

// The handlers are empty because the test needs the pane for its size, its widget and its redraw
// state, not for drawing.
struct HostPane : krUI::InteractivePane {
    void initializeGL(uintptr_t) override {}
    void resizeGL(int, int) override {}
    void redrawGL() override {}
    void handleOutOfMemory(const char*) override {}
};

} // namespace

// The host's pane and camera: the camera's screen runs upwards from the
// pane's bottom row, the window's coordinates downwards from its top.
TEST(TextCanvas, TheHostsPaneMapsThroughItsCameraAndTakesTheWindow)
{
    // This test does not go through the bench, and Qt needs an application object before the first
    // widget is made.
    texttest::ensureApp();
    kr::Reference<HostPane> pane(new HostPane());
    krUI::QtInteractivePane* qt = new krUI::QtInteractivePane(pane.get(), nullptr);
    qt->resize(800, 600);
    pane->setQtInteractivePane(qt, qt);
    epCommonModel::Camera2D camera;
    camera.setScreenSize(Point2(800, 600));
    camera.setBounding(Point2(1000, 1000));
    camera.setScale(2.0);
    // The camera's values are all set before this call, and the mapping is read only after it.
    camera.update();
    InteractiveTextCanvas canvas(pane.get(), &camera);
    for (const Point& c : {Point(0, 0, 0), Point(120.5, 33, 0), Point(-40, 700, 0)}) {
        const Point2 s = camera.toScreen(Point2(c[0], c[1]));
        const Point2 p = canvas.toPane(c);
        EXPECT_NEAR(p[0], s[0], 1e-9);
        // The pane has rows 0 to 599, so screen y 0 is row 599. Using 600 here would put each
        // point one row too low.
        EXPECT_NEAR(p[1], 599.0 - s[1], 1e-9);
        // Going back through toCanvas() must give the starting point, also for one left of the
        // origin or at a fraction of a unit.
        const Point back = canvas.toCanvas(p);
        EXPECT_NEAR(back[0], c[0], 1e-6);
        EXPECT_NEAR(back[1], c[1], 1e-6);
    }
    EXPECT_EQ(canvas.widget(), qt);

    // A session on it puts the window in the pane's widget, sized by zoom.
    texttest::Tool tool;
    kr::Reference<TextManipulator> manip(new TextManipulator(pane.get(), &camera));
    // The manipulator gets its context before the tool changes mode, so that it is there to follow
    // the change.
    manip->setContext(&tool);
    tool.setOperationMode(TextTool::eInput);
    ASSERT_NE(manip->inputWindow(), nullptr);
    EXPECT_EQ(manip->inputWindow()->parentWidget(), qt);
    // Box (100, 300) to (300, 360) on the canvas.
    const Point2 topLeft = canvas.toPane(Point(100, 360, 0)), bottomRight = canvas.toPane(Point(300, 300, 0));
    // The box is 200 units wide, so a larger pixel width proves that the zoom is above 1 and that
    // the size checks below can tell pixels from canvas units.
    ASSERT_GT(bottomRight[0] - topLeft[0], 200.0) << "zoomed in";
    EXPECT_EQ(manip->inputWindow()->height(), int(bottomRight[1] - topLeft[1]));
    // The sizes are cut to whole pixels, and the 20-pixel margin is added to the width only.
    EXPECT_EQ(manip->inputWindow()->width(), int(bottomRight[0] - topLeft[0]) + 20);
    manip->requestRedraw();
    EXPECT_TRUE(krUI::InteractivePane::isPending(pane.get()));
    EXPECT_TRUE(TextManipulator::textCursors().loaded);
    tool.setOperationMode(TextTool::eNoSession);
    // The manipulator is let go before the widget that it works on, the reverse of the order
    // tested above with a pane deleted first. The widget was made without a parent, so the test
    // deletes it itself.
    manip = nullptr;
    delete qt;
}

} // namespace epIllustration
