// The canvas pane: redraw queue, click detection, made-up releases, the
// acceptance of drags, cursors and animation.
#include <gtest/gtest.h>

#include "UICommands/Animation.h"
#include "UICommands/CommandGroup.h"
#include "UICommands/PopUpMenu.h"

#include <new>
#include "Widgets/Cursor.h"
#include "WidgetTestSupport.h"

namespace paneTest {

using namespace krUI;
using widgetTest::Canvas;
using widgetTest::PaneHost;

// One point serves as all three positions, so tests need not care which one the pane reads.
// newButton is the button that changed and buttons is what is held afterwards: a press is (1, 1),
// a drag (0, 1) and a release (1, 0).
MouseEvent mouse(double x, double y, int newButton, int buttons)
{
    krLinear::Point2 p(x, y);
    return MouseEvent(p, p, p, newButton, buttons, 0, 0);
}

// Pressure follows from touching, 0.5 on the surface and 0 above it, so the two cannot contradict
// each other. A hover is therefore a Move with touching false, and a release is passed with
// touching false as well.
TabletEvent pen(TabletEvent::Type type, double x, double y, bool touching,
                TabletEvent::PointerType pointer = TabletEvent::Pen)
{
    krLinear::Point2 p(x, y);
    return TabletEvent(type, TabletEvent::Stylus, pointer, p, p, p, krLinear::Vector2(0, 0), touching ? 0.5 : 0.0,
                       0.0, touching, type == TabletEvent::Press ? 1 : 0, 0);
}

// A canvas in a document window without Qt widgets: events go straight in.
struct Bare {
    // The fixture takes its own reference to the canvas, since the member is a plain pointer. The
    // destructor gives that reference back.
    Bare()
    {
        widgetTest::appObject();
        canvas = new Canvas;
        canvas->ref();
        canvas->setWindow(host.window);
    }
    // The body runs before the members are destroyed, so the canvas gives up its reference while
    // the host and its window still exist.
    ~Bare() { canvas->unref(); }
    krUITest::Host host;
    Canvas* canvas;
};

TEST(RedrawQueue, TwoUpdatesRedrawOnce)
{
    PaneHost h;
    // Setting up the host may already have drawn the canvas, so the test counts from here and not
    // from zero.
    int before = h.canvas->draws;
    h.canvas->addUpdate();
    h.canvas->addUpdate();
    EXPECT_TRUE(InteractivePane::isPending(h.canvas));
    // The result counts panes, not requests: two calls of addUpdate on one canvas give 1. The pane
    // leaves the queue at this point, while the draw is counted after Qt has processed its events.
    EXPECT_EQ(InteractivePane::updateAllPending(), 1);
    EXPECT_FALSE(InteractivePane::isPending(h.canvas));
    QCoreApplication::processEvents();
    EXPECT_EQ(h.canvas->draws, before + 1);
}

TEST(RedrawQueue, APaneDestroyedWhilePendingIsForgotten)
{
    Bare keep;
    auto* gone = new Canvas;
    gone->ref();
    gone->addUpdate();
    keep.canvas->addUpdate();
    EXPECT_TRUE(InteractivePane::isPending(gone));
    // This drops the one reference taken above, so the canvas is destroyed while it is still
    // queued. Its destruction has to take it off the queue, or the next flush would reach a dead
    // pane. The count of 1 below is keep alone.
    gone->unref();
    EXPECT_EQ(InteractivePane::updateAllPending(), 1);
}

TEST(RedrawQueue, AFrameRateAbsorbsRequestsUntilItsTimerFires)
{
    PaneHost h;
    // The limit is in frames per second and the timer interval in seconds, so 1000 gives 1 / 1000
    // = 0.001.
    h.canvas->setMaximumFrameRate(1000);
    h.canvas->updateGL();
    Timer* t = h.canvas->getUpdateTimer();
    ASSERT_NE(t, nullptr);
    EXPECT_DOUBLE_EQ(t->getInterval(), 0.001);
    h.canvas->updateGL();
    EXPECT_EQ(h.canvas->getUpdateTimer(), t);
    // The timer is fired by hand, so the test does not wait for real time. Once it has fired the
    // pane has no update timer, which lets a later request start a new one.
    t->elapsed();
    EXPECT_EQ(h.canvas->getUpdateTimer(), nullptr);
}

TEST(RedrawQueue, AFrameDrawnOutsideTheQueueServesWhatWasAskedBeforeIt)
{
    // A view that follows the pane's size asks for a frame as the size
    // changes; the resize draws that frame itself, as a paint does one
    // asked for before it: nothing is left waiting on the queue. A frame
    // asked for while one draws is the next one's.
    enum Drawn { ByResize, ByPaint, AskedWhileDrawing };
    for (Drawn how : {ByResize, ByPaint, AskedWhileDrawing}) {
        PaneHost h;
        const int before = h.canvas->draws;
        // The hook makes the request from inside the resize, before the frame for the new size is
        // drawn. That is the order in which a stale entry could stay on the queue.
        h.canvas->onResize = [&h] { h.canvas->addUpdate(); };
        if (how == ByResize) {
            h.qt->resize(280, 260);
            EXPECT_EQ(h.qt->backBuffer().size(), QSize(280, 260));
        } else {
            if (how == AskedWhileDrawing)
                h.canvas->onDraw = [&h] {
                    h.canvas->onDraw = nullptr;
                    h.canvas->addUpdate();
                };
            h.canvas->addUpdate();
            h.qt->repaint();
        }
        // The test asks for at least one new frame and leaves the exact number open, because a
        // resize or repaint may draw more than once.
        EXPECT_GT(h.canvas->draws, before) << how;
        EXPECT_EQ(InteractivePane::isPending(h.canvas), how == AskedWhileDrawing) << how;
        // The hooks go before the last flush, so drawing what is left cannot run them and ask for
        // yet another frame.
        h.canvas->onResize = nullptr;
        h.canvas->onDraw = nullptr;
        // The queue is shared by all panes. The request left over from AskedWhileDrawing is served
        // here, while its canvas still exists, and does not reach the next round.
        InteractivePane::updateAllPending();
    }
}

TEST(MouseInput, APressAfterAnUnreleasedPressBringsAMadeUpReleaseFirst)
{
    Bare b;
    MouseEvent p1 = mouse(10, 10, MouseEvent::RightButton, MouseEvent::RightButton);
    b.canvas->provideEvent(p1);
    MouseEvent p2 = mouse(20, 20, MouseEvent::LeftButton, MouseEvent::LeftButton);
    b.canvas->provideEvent(p2);
    // Two presses went in and three events came out: the right press, a release of the right
    // button, then the left press. A command thus sees the first press closed before the second
    // one opens.
    ASSERT_EQ(b.canvas->mice.size(), 3u);
    const MouseEvent& madeUp = b.canvas->mice[1];
    EXPECT_TRUE(madeUp.isButtonRelease());
    EXPECT_EQ(madeUp.newButton(), MouseEvent::RightButton);
    // The made-up release stands where the first press was, x = 10, and not at the new press at x
    // = 20, so it adds no motion to the interaction it ends.
    EXPECT_EQ(madeUp.getLocalXY()[0], 10);
    EXPECT_TRUE(b.canvas->mice[2].isButtonPress());
    // The new press's own release still arrives.
    MouseEvent r2 = mouse(20, 20, MouseEvent::LeftButton, 0);
    b.canvas->provideEvent(r2);
    ASSERT_EQ(b.canvas->mice.size(), 4u);
    EXPECT_TRUE(b.canvas->mice[3].isButtonRelease());
}

// A release is passed on when the pane has seen its press. Here nothing is down, so the canvas
// gets no event at all and a command has no end without a beginning to deal with.
TEST(MouseInput, AReleaseWithoutAPressIsDropped)
{
    Bare b;
    MouseEvent r = mouse(1, 1, MouseEvent::LeftButton, 0);
    b.canvas->provideEvent(r);
    EXPECT_TRUE(b.canvas->mice.empty());
}

// Both default limits are inclusive: 4.0 for the mouse and 8.0 for the pen still click, 4.01 and
// 8.01 do not. The pen at 4.01 shows that the two devices have separate limits.
TEST(MouseInput, ClickTolerances)
{
    struct Case {
        bool penInput;
        double distance;
        bool click;
    } cases[] = {{false, 4.0, true}, {false, 4.01, false}, {false, 0.0, true},
                 {true, 8.0, true},  {true, 8.01, false},  {true, 4.01, true}};
    for (const Case& c : cases) {
        Bare b;
        if (c.penInput) {
            TabletEvent p = pen(TabletEvent::Press, 0, 0, true);
            // The pen goes from press straight to release with no motion between them, so the
            // distance has to be measured on the release itself.
            b.canvas->provideEvent(p);
            TabletEvent r = pen(TabletEvent::Release, c.distance, 0, false);
            b.canvas->provideEvent(r);
            ASSERT_EQ(b.canvas->pens.size(), 2u);
            EXPECT_TRUE(b.canvas->pens[0].isClickCandidate());
            EXPECT_EQ(b.canvas->pens[1].isClick(), c.click) << "pen " << c.distance;
        } else {
            MouseEvent p = mouse(0, 0, 1, 1);
            b.canvas->provideEvent(p);
            MouseEvent drag = mouse(0, c.distance, 0, 1);
            b.canvas->provideEvent(drag);
            MouseEvent r = mouse(0, c.distance, 1, 0);
            b.canvas->provideEvent(r);
            ASSERT_EQ(b.canvas->mice.size(), 3u);
            // The drag already loses its candidate state when it passes the tolerance. Within the
            // tolerance it is a candidate but not yet a click, as that is settled by the release.
            EXPECT_EQ(b.canvas->mice[1].isClickCandidate(), c.click);
            EXPECT_FALSE(b.canvas->mice[1].isClick());
            EXPECT_EQ(b.canvas->mice[2].isClick(), c.click) << "mouse " << c.distance;
        }
    }
}

TEST(MouseInput, ATimeToleranceEndsLongPresses)
{
    Bare b;
    MouseEvent p = mouse(0, 0, 1, 1);
    p.setTime(10.0);
    b.canvas->provideEvent(p);
    MouseEvent r = mouse(0, 0, 1, 0);
    r.setTime(12.0);
    b.canvas->provideEvent(r);
    EXPECT_TRUE(b.canvas->mice[1].isClick());  // default: no time limit
    // The arguments are the mouse distance, the pen distance and the time in seconds. The
    // distances stay at their defaults, so the time alone turns the result: 12.0 - 10.0 = 2
    // seconds is more than 1.0.
    b.canvas->setClickTolerances(4.0, 8.0, 1.0);
    b.canvas->provideEvent(p);
    b.canvas->provideEvent(r);
    EXPECT_FALSE(b.canvas->mice[3].isClick());
}

TEST(MouseInput, ForeignDragsReachOnlyCommandsThatWantAllMotion)
{
    for (bool wantsAll : {true, false}) {
        Bare b;
        krUITest::Log log;
        kr::Reference<krUITest::Tool> tool(new krUITest::Tool("tool", log));
        tool->setAllMotionEvents(wantsAll);
        kr::Reference<CommandInstance> command(new CommandInstance(tool.get()));
        b.host.controller().select(b.host.window, command.get());
        b.canvas->passOn = false;
        // The left button is held but the pane has seen no press, so this drag began somewhere
        // else. It arrives when the selected tool asks for all motion and is dropped when it does
        // not.
        MouseEvent drag = mouse(5, 5, 0, MouseEvent::LeftButton);
        b.canvas->provideEvent(drag);
        EXPECT_EQ(b.canvas->mice.size(), wantsAll ? 1u : 0u);
        // The controller lets go of the command before the command, the tool and the log it writes
        // to go out of scope at the end of the round.
        b.host.controller().select(nullptr, nullptr);
    }
}

TEST(PenInput, PointerChangesAreSignalled)
{
    Bare b;
    struct Seen {
        void on(int& from, int& to) { changes.emplace_back(from, to); }
        std::vector<std::pair<int, int>> changes;
        krRTB::SignalClient client;
    } seen;
    b.canvas->pointerTypeSignal.connect(&seen, &Seen::on, seen.client);
    TabletEvent a = pen(TabletEvent::Move, 0, 0, false);
    b.canvas->provideEvent(a);
    TabletEvent e = pen(TabletEvent::Move, 0, 0, false, TabletEvent::Eraser);
    b.canvas->provideEvent(e);
    b.canvas->provideEvent(e);
    // Three events give two signals, because the second eraser event changes nothing. The pane
    // starts at 3 before it has seen a pen, so even the first hover is a change, from 3 to 1.
    ASSERT_EQ(seen.changes.size(), 2u);
    EXPECT_EQ(seen.changes[0], std::make_pair(3, 1));
    EXPECT_EQ(seen.changes[1], std::make_pair(1, 2));
}

TEST(PenInput, ANewEventIsTimedFromItsStampALateOneFromItsDelivery)
{
    // Both events were stamped a second ago; only the one just made counts
    // that second as processing (a merged hover reaches the pane late).
    Bare b;
    Canvas* fresh = b.canvas;
    kr::Reference<Canvas> late(new Canvas);
    late->setWindow(b.host.window);
    TabletEvent e1 = pen(TabletEvent::Move, 0, 0, false);
    // Moving the stamp back makes the event look one second old without any waiting. The same is
    // done for the second event, so the two panes differ only in the call that delivers it.
    e1.setTime(e1.getTime() - 1.0);
    fresh->provideNewEvent(e1);
    TabletEvent e2 = pen(TabletEvent::Move, 0, 0, false);
    e2.setTime(e2.getTime() - 1.0);
    late->provideEvent(e2);
    EXPECT_EQ(fresh->pens.size(), 1u);
    EXPECT_EQ(late->pens.size(), 1u);
    fresh->invokeRedrawGL();
    late->invokeRedrawGL();
    double freshEvent, lateEvent, draw, frame;
    fresh->getPerformanceTiming(freshEvent, draw, frame);
    late->getPerformanceTiming(lateEvent, draw, frame);
    // The reported time is checked against 0.15 of the second that was added. The fresh pane must
    // reach 0.15, while the late one must stay below 0.075, which leaves room for a slow machine.
    EXPECT_GE(freshEvent, 0.15 * 1.0);
    EXPECT_LT(lateEvent, 0.15 * 0.5);
    EXPECT_GE(lateEvent, 0.0);
}

TEST(PenInput, PressedSignalAndReleaseWithoutPress)
{
    Bare b;
    struct Seen {
        void on(bool p) { pressed.push_back(p); }
        std::vector<bool> pressed;
        krRTB::SignalClient client;
    } seen;
    b.canvas->pressedSignal.connect(&seen, &Seen::on, seen.client);
    // The stray release must cause neither an event nor a signal. The list checked at the end
    // holds one true and one false, so a signal sent here would show up as an extra entry.
    TabletEvent stray = pen(TabletEvent::Release, 0, 0, false);
    b.canvas->provideEvent(stray);
    EXPECT_TRUE(b.canvas->pens.empty());
    TabletEvent p = pen(TabletEvent::Press, 0, 0, true);
    b.canvas->provideEvent(p);
    EXPECT_TRUE(b.canvas->isButtonDown());
    TabletEvent r = pen(TabletEvent::Release, 0, 0, false);
    b.canvas->provideEvent(r);
    EXPECT_FALSE(b.canvas->isButtonDown());
    EXPECT_EQ(seen.pressed, (std::vector<bool>{true, false}));
}

TEST(Keys, UnhandledNavigationKeysAreMarkedHandled)
{
    Bare b;
    struct Case {
        KeyName key;
        bool handled;
    } cases[] = {{Key_Tab, true}, {Key_Return, true}, {Key_Down, true}, {Key_Escape, false}, {Key_A, false}};
    for (const Case& c : cases) {
        KeyEvent k(true, krString::IString(), c.key, NoModifierKey, 0, false);
        b.canvas->provideEvent(k);
        // The canvas recorded the key as it stood on arrival, still unhandled. The pane marks the
        // caller's event afterwards, when nobody has taken it: Tab, Return and Down are kept from
        // going further, Escape and A are not.
        EXPECT_EQ(b.canvas->keys.back().isHandled(), false);
        EXPECT_EQ(k.isHandled(), c.handled) << c.key;
    }
}

TEST(Cursors, StackAndOverride)
{
    Bare b;
    struct Count {
        void on() { ++n; }
        int n = 0;
        krRTB::SignalClient client;
    } count;
    b.canvas->cursorChangedSignal.connect(&count, &Count::on, count.client);
    kr::Reference<Cursor> a(new Cursor(widgetTest::ws("a"), widgetTest::ws("a.png"), krLinear::Point2(0, 0)));
    kr::Reference<Cursor> c(new Cursor(widgetTest::ws("c"), widgetTest::ws("c.png"), krLinear::Point2(0, 0)));
    EXPECT_EQ(b.canvas->getCurrentCursor(), nullptr);
    // Pushing returns the position in the stack, which setCursor takes later. Each of the two
    // pushes changes the visible cursor, so the count stands at 2 before the first setCursor.
    EXPECT_EQ(b.canvas->pushCursor(a.get()), 0);
    EXPECT_EQ(b.canvas->pushCursor(c.get()), 1);
    EXPECT_EQ(b.canvas->getCurrentCursor(), c.get());
    b.canvas->setCursor(0, c.get());  // not the top: no signal
    EXPECT_EQ(count.n, 2);
    b.canvas->setCursor(1, a.get());
    EXPECT_EQ(count.n, 3);
    // The stack now holds c below a. The override hides a without touching the stack, and setting
    // the same override again shows nothing new, so the count goes from 3 to 4 and not to 5.
    b.canvas->setOverrideCursor(c.get());
    b.canvas->setOverrideCursor(c.get());
    EXPECT_EQ(count.n, 4);
    EXPECT_EQ(b.canvas->getCurrentCursor(), c.get());
    b.canvas->setOverrideCursor(nullptr);
    EXPECT_EQ(b.canvas->popCursor(), 1);
    // Popping removes a from position 1. What comes to light is c, because setCursor replaced the
    // original a at position 0 earlier, though no signal was sent for it then.
    EXPECT_EQ(b.canvas->getCurrentCursor(), c.get());
}

TEST(Animation, TheTimerTicksThirtyTimesASecondAndStopsWhenAllAreDone)
{
    PaneHost h;
    struct Anim : AnimationBase {
        // The duration is huge at first, so the animation can end only here. Setting it to 0 is
        // not enough by itself: getInterp is called to evaluate the time again and find that it
        // has run out.
        void update() override
        {
            // At the second step it runs out of time.
            if (++steps == 2) {
                setDuration(0.0);
                getInterp();
            }
        }
        int steps = 0;
    };
    kr::Reference<Anim> anim(new Anim);
    anim->setDuration(1e6);
    h.canvas->addAnimator(anim.get());
    Timer* t = h.canvas->getAnimationTimer();
    ASSERT_NE(t, nullptr);
    // The interval is divided in float and then widened. Writing 1.0 / 30.0 would give a double
    // that differs by more than EXPECT_DOUBLE_EQ allows.
    EXPECT_DOUBLE_EQ(t->getInterval(), static_cast<double>(1.0f / 30.0f));
    EXPECT_TRUE(t->isRepeating());
    h.canvas->invokeRedrawGL();
    EXPECT_EQ(h.canvas->getNumAnimators(), 1);
    t->elapsed();  // a tick with animators keeps the timer
    EXPECT_EQ(h.canvas->getAnimationTimer(), t);
    h.canvas->setInhibitAnimation(true);
    h.canvas->invokeRedrawGL();
    // The count is still 1 after a first draw, a timer tick and a draw with animation inhibited.
    // Steps are taken by drawing, not by the tick, and inhibiting holds them back without removing
    // the animator.
    EXPECT_EQ(anim->steps, 1);
    h.canvas->setInhibitAnimation(false);
    h.canvas->invokeRedrawGL();
    EXPECT_EQ(anim->steps, 2);
    EXPECT_EQ(h.canvas->getNumAnimators(), 0);
    // The last animator went during the draw, yet the timer remains until its next tick finds
    // nothing left to animate.
    t->elapsed();
    EXPECT_EQ(h.canvas->getAnimationTimer(), nullptr);
}

}  // namespace paneTest

namespace paneTest {

TEST(PopUps, ControlClickIsNoCommandInputAndUnknownMenusChangeNothing)
{
    Bare b;
    b.canvas->setPopUpMenu(krString::CString("no such menu"), 1);
    EXPECT_EQ(b.canvas->getPopUpMenu(1), nullptr);
    krLinear::Point2 p(3, 3);
    MouseEvent press(p, p, p, MouseEvent::LeftButton, MouseEvent::LeftButton, 1, ControlModifier);
    b.canvas->provideEvent(press);
    EXPECT_TRUE(b.canvas->mice.empty());
    kr::Reference<CommandGroup> group(new CommandGroup);
    // Menus are looked up by name when setPopUpMenu is called, so the group must be named and
    // added to the application first. Otherwise the call would change nothing, as with the unknown
    // name above.
    group->setName(krString::CString("canvas menu"));
    b.host.app->addMenu(group.get());
    b.canvas->setPopUpMenu(krString::CString("canvas menu"), 2);
    ASSERT_NE(b.canvas->getPopUpMenu(2), nullptr);
    EXPECT_EQ(b.canvas->getPopUpMenu(2)->getCommandGroup(), group.get());
}

TEST(Failures, AllocationFailuresReachTheCanvasAndThePaneStaysUsable)
{
    struct Failing : Canvas {
        // The throw comes before the base class records the event. After the second delivery the
        // canvas therefore holds one mouse event, which shows that the failed one left nothing
        // behind.
        void forwardEvent(MouseEvent& e) override
        {
            if (fail)
                throw std::bad_alloc();
            Canvas::forwardEvent(e);
        }
        bool fail = true;
    };
    Bare b;
    kr::Reference<Failing> canvas(new Failing);
    canvas->setWindow(b.host.window);
    MouseEvent move = mouse(1, 1, 0, 0);
    canvas->provideEvent(move);
    ASSERT_EQ(canvas->oom.size(), 1u);
    canvas->fail = false;
    canvas->provideEvent(move);
    EXPECT_EQ(canvas->mice.size(), 1u);
}

TEST(Suspension, SuspendedPanesDoNotDraw)
{
    Bare b;
    InteractivePane::suspendApplication(true);
    b.canvas->invokeRedrawGL();
    EXPECT_EQ(b.canvas->draws, 0);
    // The switch is static and holds for the whole application. Left on, it would keep the panes
    // of later tests from drawing.
    InteractivePane::suspendApplication(false);
    b.canvas->invokeRedrawGL();
    EXPECT_EQ(b.canvas->draws, 1);
    double event, draw, frame;
    b.canvas->getPerformanceTiming(event, draw, frame);
    // A very quick draw may measure as zero, so that bound includes 0, while the time for the
    // frame must be positive.
    EXPECT_GE(draw, 0.0);
    EXPECT_GT(frame, 0.0);
}

}  // namespace paneTest
