// The Qt side of the canvas: mouse and pen kept apart, pen double clicks,
// merged hovers, positions, keys, the wheel and modal input.
#include <gtest/gtest.h>

#include <functional>

#include <QKeyEvent>
#include <QWheelEvent>
#include <QMenuBar>

#include "Widgets/Cursor.h"
#include "Widgets/QtWindows.h"

#include "WidgetTestSupport.h"

namespace qtPaneTest {

using namespace krUI;
using widgetTest::ManualClock;
using widgetTest::PaneHost;
using widgetTest::sendMouse;
using widgetTest::sendPen;

// Click timing runs on a clock the test moves by hand, against a double click interval of 500 ms.
// The clock is set for the whole class of panes, so the destructor puts the default back for the
// tests that follow.
struct ClockedHost : PaneHost {
    ClockedHost()
    {
        QtInteractivePane::setClock(&ManualClock::read);
        QApplication::setDoubleClickInterval(500);
    }
    ~ClockedHost() { QtInteractivePane::setClock(nullptr); }
    // The time is shared and is not set back by a new host, so it carries over from one case to
    // the next.
    void advance(double seconds) { ManualClock::now() += seconds; }
};

TEST(QtPane, TheCanvasTracksThePenAndPaintsFromItsBackBuffer)
{
    PaneHost h;
    EXPECT_TRUE(h.qt->testAttribute(Qt::WA_TabletTracking));
    EXPECT_TRUE(h.qt->testAttribute(Qt::WA_MouseTracking));
    EXPECT_FALSE(h.qt->testAttribute(Qt::WA_PaintOnScreen));
    EXPECT_EQ(h.canvas->inits, 1);
    EXPECT_EQ(h.canvas->width, 320);
    // The colour is the one the canvas draws. Finding it in a grab of the widget shows that the
    // frame got from the back buffer to the widget.
    QImage shot = h.qt->grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(5, 5)), QColor(90, 90, 90));
    EXPECT_EQ(h.qt->getWidgetName(), std::string("QtInteractivePane"));
}

TEST(QtPane, WarmUpDrawsBeforeTheFirstShow)
{
    widgetTest::appObject();
    krUITest::Host host;
    kr::Reference<widgetTest::Canvas> canvas(new widgetTest::Canvas);
    canvas->setWindow(host.window);
    // The pane is declared after the canvas and so is destroyed before it, which keeps the canvas
    // alive for as long as the pane can use it.
    QtInteractivePane qt(canvas.get(), nullptr);
    canvas->setQtInteractivePane(&qt, &qt);
    qt.resize(50, 40);
    qt.warmUp();
    EXPECT_EQ(canvas->inits, 1);
    EXPECT_EQ(canvas->draws, 1);
    EXPECT_EQ(qt.backBuffer().size(), QSize(50, 40));
    EXPECT_EQ(QColor(qt.backBuffer().pixel(3, 3)), QColor(90, 90, 90));
    // Keys before the first paint are ignored.
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // warmUp has filled the back buffer, but that does not count as painted. The same key event is
    // sent again after a real paint and then arrives, so the paint is what makes the difference.
    QApplication::sendEvent(&qt, &key);
    EXPECT_TRUE(canvas->keys.empty());
    qt.show();
    qt.repaint();
    QCoreApplication::processEvents();
    ASSERT_TRUE(qt.isPainted());
    QApplication::sendEvent(&qt, &key);
    EXPECT_EQ(canvas->keys.size(), 1u);
    // The first real paint reuses what warmUp prepared: the canvas is not initialised a second
    // time.
    EXPECT_EQ(canvas->inits, 1);
}

// A mouse and a pen at one screen pixel are at one pane position, so a
// tool sees the same point from either.
TEST(QtPane, PenAndMouseAtOnePixelGiveOnePosition)
{
    PaneHost h(100, 300);
    const QPointF pixels[] = {QPointF(10, 0), QPointF(0, 299), QPointF(57, 120)};
    for (QPointF at : pixels) {
        h.canvas->pens.clear();
        h.canvas->mice.clear();
        sendPen(*h.qt, QEvent::TabletMove, at, 0.0);
        // A hover is held back to be merged with later ones, so without this the pen list would
        // still be empty. The mouse move needs no such step.
        h.qt->flushCompressEvents();
        sendMouse(*h.qt, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
        ASSERT_EQ(h.canvas->pens.size(), 1u);
        ASSERT_EQ(h.canvas->mice.size(), 1u);
        EXPECT_EQ(h.canvas->mice[0].getLocalXY(), h.canvas->pens[0].getLocalXY()) << at.x() << "," << at.y();
        // Pane positions count upwards from the bottom edge while Qt counts down from the top.
        // With a height of 300, a widget y of 120 becomes 180 and a y of 0 becomes 300.
        EXPECT_DOUBLE_EQ(h.canvas->mice[0].getLocalXY()[1], 300 - at.y());
    }
    // Within the pixel the pen keeps its fraction, counted down from the
    // mouse's position.
    h.canvas->pens.clear();
    sendPen(*h.qt, QEvent::TabletMove, QPointF(10, 0.25), 0.0);
    h.qt->flushCompressEvents();
    ASSERT_EQ(h.canvas->pens.size(), 1u);
    EXPECT_DOUBLE_EQ(h.canvas->pens[0].getLocalXY()[1], 300 - 0.25);
    EXPECT_DOUBLE_EQ(h.canvas->pens[0].getLocalXY()[0], 10);
}

TEST(QtPane, APenPressDuringAMouseDragEndsTheMouseFirst)
{
    PaneHost h;
    sendMouse(*h.qt, QEvent::MouseButtonPress, QPointF(20, 20), Qt::LeftButton, Qt::LeftButton);
    // The mode tells which device owns the input: 0 for none, 1 for the mouse and 2 for the pen.
    // It changes on press and release, not on hovering.
    EXPECT_EQ(h.qt->getInputMode(), 1);
    // Pen motion during the drag is left to Qt's mouse emulation.
    sendPen(*h.qt, QEvent::TabletMove, QPointF(21, 21), 0.0);
    EXPECT_TRUE(h.canvas->pens.empty());
    sendPen(*h.qt, QEvent::TabletPress, QPointF(30, 30), 0.6);
    ASSERT_EQ(h.canvas->mice.size(), 2u);
    EXPECT_TRUE(h.canvas->mice[1].isButtonRelease());
    EXPECT_EQ(h.canvas->mice[1].newButton(), MouseEvent::LeftButton);
    // The release that ends the mouse drag is placed where the pen came down, x = 30, and not at
    // the last mouse position, x = 20.
    EXPECT_EQ(h.canvas->mice[1].getLocalXY()[0], 30);
    ASSERT_EQ(h.canvas->pens.size(), 1u);
    EXPECT_EQ(h.canvas->pens[0].getType(), TabletEvent::Press);
    EXPECT_TRUE(h.canvas->pens[0].isTouching());
    // The order matters here: mouse press, made-up mouse release, pen press. If the pen came
    // before the release, a command would see two presses open at once.
    EXPECT_EQ(h.canvas->order, "mmt");
    EXPECT_EQ(h.qt->getInputMode(), 2);
    // The mouse is shut out until the pen lifts.
    sendMouse(*h.qt, QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton);
    sendMouse(*h.qt, QEvent::MouseMove, QPointF(6, 6), Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(h.canvas->mice.size(), 2u);
    sendPen(*h.qt, QEvent::TabletRelease, QPointF(30, 30), 0.0);
    // The lift returns the pane to mode 0, after which either device can take it again.
    EXPECT_EQ(h.qt->getInputMode(), 0);
    ASSERT_EQ(h.canvas->pens.size(), 2u);
    EXPECT_EQ(h.canvas->pens[1].getType(), TabletEvent::Release);
    EXPECT_FALSE(h.canvas->pens[1].isTouching());
}

// The distance is the sum of both axes and 8 is still near enough: (45, 53) is 5 + 3 = 8 from the
// first press, (45, 54) is 9. The third case is at the same spot but 0.6 seconds later, past the
// interval of 0.5.
TEST(QtPane, PenDoubleClicksByTimeAndManhattanDistance)
{
    struct Case {
        QPointF second;
        double seconds;
        int clicks;
    } cases[] = {{QPointF(45, 53), 0.1, 2}, {QPointF(45, 54), 0.1, 1}, {QPointF(40, 50), 0.6, 1},
                 {QPointF(32, 50), 0.1, 2}};
    for (const Case& c : cases) {
        ClockedHost h;
        sendPen(*h.qt, QEvent::TabletPress, QPointF(40, 50), 0.5);
        sendPen(*h.qt, QEvent::TabletRelease, QPointF(40, 50), 0.0);
        h.advance(c.seconds);
        sendPen(*h.qt, QEvent::TabletPress, c.second, 0.5);
        ASSERT_EQ(h.canvas->pens.size(), 3u);
        EXPECT_EQ(h.canvas->pens[0].getClickCount(), 1);
        EXPECT_EQ(h.canvas->pens[2].getClickCount(), c.clicks) << c.second.x() << "," << c.second.y();
        h.advance(0.05);
        sendPen(*h.qt, QEvent::TabletRelease, c.second, 0.0);
        // The release of a double click repeats the count of 2, while the release of a single
        // press carries 0 and not 1.
        EXPECT_EQ(h.canvas->pens[3].getClickCount(), c.clicks == 2 ? 2 : 0);
        // The clock runs on into the next case, so this puts its first press far outside the
        // double click interval.
        h.advance(10);
    }
}

TEST(QtPane, StrayPenPressesAndReleasesArriveAsMoves)
{
    PaneHost h;
    sendPen(*h.qt, QEvent::TabletRelease, QPointF(5, 5), 0.0);
    // The release became a move without touch, which is a hover and waits for merging, so it has
    // to be flushed before it can be counted.
    h.qt->flushCompressEvents();
    ASSERT_EQ(h.canvas->pens.size(), 1u);
    EXPECT_EQ(h.canvas->pens[0].getType(), TabletEvent::Move);
    sendPen(*h.qt, QEvent::TabletPress, QPointF(5, 5), 0.5);
    sendPen(*h.qt, QEvent::TabletPress, QPointF(6, 6), 0.5);
    h.qt->flushCompressEvents();
    ASSERT_EQ(h.canvas->pens.size(), 3u);
    // The pen is already down, so a second press would open a stroke inside a stroke. It is passed
    // on as motion that keeps the touching state.
    EXPECT_EQ(h.canvas->pens[2].getType(), TabletEvent::Move);
    EXPECT_TRUE(h.canvas->pens[2].isTouching());
}

TEST(QtPane, QueuedHoversArriveAsTheLastOneAndPressesKeepTheirPlace)
{
    PaneHost h;
    EXPECT_TRUE(h.qt->isCompressionOn());
    for (int i = 0; i < 10; ++i)
        sendPen(*h.qt, QEvent::TabletMove, QPointF(10 + i, 10), 0.0);
    EXPECT_TRUE(h.canvas->pens.empty());
    // Ten hovers have gone into one waiting slot, each replacing the one before. What arrives is
    // the last position, 10 + 9 = 19.
    EXPECT_EQ(h.qt->getMergedCount(), 10);
    QCoreApplication::processEvents();  // the zero timer delivers the slot
    ASSERT_EQ(h.canvas->pens.size(), 1u);
    EXPECT_EQ(h.canvas->pens[0].getLocalXY()[0], 19);
    for (int i = 0; i < 3; ++i)
        sendPen(*h.qt, QEvent::TabletMove, QPointF(30 + i, 10), 0.0);
    sendPen(*h.qt, QEvent::TabletPress, QPointF(40, 10), 0.5);
    // The press pushes out the waiting hover before itself. One event from before, the hover at 32
    // and the press make three, and the command sees the pen arrive before it touches.
    ASSERT_EQ(h.canvas->pens.size(), 3u);
    EXPECT_EQ(h.canvas->pens[1].getLocalXY()[0], 32);
    EXPECT_EQ(h.canvas->pens[2].getType(), TabletEvent::Press);
    // During the stroke motion is merged only for commands that ask.
    EXPECT_TRUE(h.qt->isCompressionOn());
    h.qt->mouseCompressionOverrideImpl(false);
    QCoreApplication::processEvents();
}

TEST(QtPane, StrokesOfACommandThatWantsEveryEventAreNotMerged)
{
    PaneHost h;
    krUITest::Log log;
    kr::Reference<krUITest::Tool> tool(new krUITest::Tool("brush", log));
    tool->setCompressMotionEvents(false);
    kr::Reference<CommandInstance> command(new CommandInstance(tool.get()));
    h.host.controller().select(h.host.window, command.get());
    EXPECT_TRUE(h.qt->isCompressionOn());  // hovering: merged
    sendPen(*h.qt, QEvent::TabletPress, QPointF(10, 10), 0.5);
    // The tool's wish counts once the pen is down. Hovering was still merged with the same tool
    // selected, and merging returns after the release.
    EXPECT_FALSE(h.qt->isCompressionOn());
    for (int i = 0; i < 4; ++i)
        sendPen(*h.qt, QEvent::TabletMove, QPointF(11 + i, 10), 0.5);
    // One press and four moves arrive at once, with no flush and no turn of the event loop.
    EXPECT_EQ(h.canvas->pens.size(), 5u);
    sendPen(*h.qt, QEvent::TabletRelease, QPointF(15, 10), 0.0);
    EXPECT_TRUE(h.qt->isCompressionOn());
    // The command is deselected while it, its tool and the log still exist, as they are destroyed
    // before the host.
    h.host.controller().select(nullptr, nullptr);
}

TEST(QtPane, PenPositionsFollowTheWindowAndThePaneInIt)
{
    PaneHost h(200, 100);
    QWidget frame, other;
    frame.setGeometry(100, 80, 500, 400);
    // Both windows have the same place and size, so in the last step only the parent and the
    // position inside it change. A position remembered by screen place alone would go unnoticed
    // otherwise.
    other.setGeometry(100, 80, 500, 400);
    h.qt->setParent(&frame);
    h.qt->setGeometry(30, 20, 200, 100);
    frame.show();
    other.show();
    QCoreApplication::processEvents();
    // Each step moves something between two pen events; a position learnt
    // before the move would put the second one elsewhere.
    struct Step {
        const char* what;
        std::function<void()> move;
    } steps[] = {
        {"nothing", [] {}},
        {"the window", [&] { frame.move(260, 140); }},
        {"the pane in its window", [&] { h.qt->move(5, 50); }},
        {"the window back", [&] { frame.move(100, 80); }},
        {"the pane to another window at the same place", [&] {
             h.qt->setParent(&other);
             h.qt->move(40, 10);
             h.qt->show();
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.move();
        QCoreApplication::processEvents();
        for (QPointF at : {QPointF(12.5, 7.25), QPointF(150, 60.5)}) {
            h.canvas->pens.clear();
            sendPen(*h.qt, QEvent::TabletMove, at, 0.0);
            h.qt->flushCompressEvents();
            ASSERT_EQ(h.canvas->pens.size(), 1u);
            const TabletEvent& e = h.canvas->pens[0];
            EXPECT_DOUBLE_EQ(e.getLocalXY()[0], at.x());
            EXPECT_DOUBLE_EQ(e.getLocalXY()[1], 100 - at.y());
            // Window positions keep Qt's direction, counting down from the top, so the pane's
            // offset is simply added. Only the local y is turned round against the height of 100.
            EXPECT_DOUBLE_EQ(e.getWindowXY()[0], h.qt->x() + at.x());
            EXPECT_DOUBLE_EQ(e.getWindowXY()[1], h.qt->y() + at.y());
        }
    }
    // A Qt parent deletes its children. The two windows are destroyed before the host, so the pane
    // has to leave them first or the host would be left with a deleted widget.
    h.qt->setParent(nullptr);
}

TEST(QtPane, WheelDegreesAndPositions)
{
    PaneHost h(200, 100);
    QPointF local(30, 0);
    QWheelEvent e(local, h.qt->mapToGlobal(local), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(h.qt, &e);
    ASSERT_EQ(h.canvas->wheels.size(), 1u);
    // Qt reports the wheel in eighths of a degree: 120 / 8 = 15, and -240 / 8 = -30 for the
    // sideways wheel below, with the sign kept.
    EXPECT_EQ(h.canvas->wheels[0].getDelta(), 15.0);
    EXPECT_TRUE(h.canvas->wheels[0].isVertical());
    // The event is at the top edge, widget y = 0, which is the full height of 100 in pane
    // positions.
    EXPECT_EQ(h.canvas->wheels[0].getLocalXY()[1], 100);
    EXPECT_EQ(h.canvas->wheels[0].getModifiers(), ControlModifier);
    QWheelEvent side(local, h.qt->mapToGlobal(local), QPoint(), QPoint(-240, 0), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(h.qt, &side);
    EXPECT_EQ(h.canvas->wheels[1].getDelta(), -30.0);
    EXPECT_FALSE(h.canvas->wheels[1].isVertical());
}

TEST(QtPane, ModalInteractionsShutInputOut)
{
    PaneHost h;
    h.host.app->requestModal();
    EXPECT_FALSE(h.qt->isInputAllowed());
    sendPen(*h.qt, QEvent::TabletPress, QPointF(5, 5), 0.5);
    sendMouse(*h.qt, QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton);
    // A refused pen event must not be waiting in the merge slot either, where it would come out
    // once the modal interaction ends.
    h.qt->flushCompressEvents();
    EXPECT_TRUE(h.canvas->pens.empty());
    EXPECT_TRUE(h.canvas->mice.empty());
    h.host.app->cancelModal();
    EXPECT_TRUE(h.qt->isInputAllowed());
}

TEST(QtPane, MouseDoubleClicksCountTwoAtTheirRelease)
{
    ClockedHost h;
    sendMouse(*h.qt, QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton);
    sendMouse(*h.qt, QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton);
    // Qt sends the double click in place of the second press, so the canvas must still get a press
    // from it. The counts run 1, 0, 2, 2: a single release has none, the one after a double click
    // repeats it.
    sendMouse(*h.qt, QEvent::MouseButtonDblClick, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton);
    h.advance(0.1);
    sendMouse(*h.qt, QEvent::MouseButtonRelease, QPointF(5, 5), Qt::LeftButton, Qt::NoButton);
    ASSERT_EQ(h.canvas->mice.size(), 4u);
    EXPECT_EQ(h.canvas->mice[0].getClickCount(), 1);
    EXPECT_EQ(h.canvas->mice[1].getClickCount(), 0);
    EXPECT_EQ(h.canvas->mice[2].getClickCount(), 2);
    EXPECT_EQ(h.canvas->mice[3].getClickCount(), 2);
    // A drag whose press went elsewhere arrives as a plain motion.
    sendMouse(*h.qt, QEvent::MouseMove, QPointF(7, 7), Qt::NoButton, Qt::LeftButton);
    // Qt reports the left button as held, but the pane saw no press for it. The button is taken
    // out, so the canvas does not mistake the motion for a drag.
    EXPECT_EQ(h.canvas->mice[4].getButtons(), 0);
}

}  // namespace qtPaneTest

namespace qtPaneTest {

TEST(QtPane, PointerInsideCursorsAndInputActivity)
{
    PaneHost h;
    struct Inside {
        void on(bool in) { seen.push_back(in); }
        std::vector<bool> seen;
        krRTB::SignalClient client;
    } inside;
    h.canvas->pointerInsideSignal.connect(&inside, &Inside::on, inside.client);
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(h.qt, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(h.qt, &leave);
    EXPECT_EQ(inside.seen, (std::vector<bool>{true, false}));

    kr::Reference<Cursor> cursor(new Cursor(widgetTest::ws("c"), widgetTest::ws("/nowhere/c.png"),
                                            krLinear::Point2(0, 0)));
    h.canvas->pushCursor(cursor.get());
    // The file cannot be read, so the pane falls back to the arrow, and the cursor object still
    // has a Qt cursor to hand out.
    EXPECT_EQ(h.qt->cursor().shape(), Qt::ArrowCursor);  // unreadable file: the arrow
    EXPECT_NE(cursor->getQCursor(), nullptr);

    QKeyEvent key(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier);
    // False lets Qt deliver the key in the normal way; true would swallow it before the widget saw
    // it.
    EXPECT_FALSE(h.qt->eventFilter(h.qt, &key));
}

TEST(QtPane, ThePaneFrameLeavesOutTheMenuBar)
{
    PaneHost h(200, 100);
    auto* qdoc = new QtDocumentWindow(h.host.window);
    qdoc->setMenuBar(new QMenuBar);
    qdoc->menuBar()->addMenu(QStringLiteral("File"));
    // The document window becomes the pane's parent here and would delete it along with itself,
    // which is why the pane is taken out again at the end.
    qdoc->setCentralWidget(h.qt);
    qdoc->setGeometry(50, 60, 400, 300);
    qdoc->show();
    // The window has to be laid out before the heights of the menu bar and the pane mean anything.
    QCoreApplication::processEvents();
    double bar = 0;
    ASSERT_TRUE(qdoc->getMenuBarHeight(bar));
    EXPECT_GT(bar, 0);
    Rectangle frame = h.qt->getPaneFrame();
    // The frame is measured from below the menu bar, so the bar's height comes off the pane's
    // position in the window. The free function must give the same rectangle for the canvas.
    EXPECT_EQ(frame.y(), h.qt->y() - bar);
    EXPECT_EQ(frame.width(), h.qt->width());
    EXPECT_EQ(getPaneFrame(h.canvas), frame);
    // The pane belongs to the host, so it leaves the window and loses its parent before the window
    // is deleted.
    qdoc->takeCentralWidget();
    h.qt->setParent(nullptr);
    delete qdoc;
}

}  // namespace qtPaneTest
