// The UI timer, the message box, the tool-tip delay and the widget base.
#include <gtest/gtest.h>

#include <climits>

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>

#include "UICommands/Errors.h"
#include "UICommands/Names.h"
#include "Widgets/QtWidget.h"
#include "WidgetTestSupport.h"

namespace timerTest {

using namespace krUI;

// Counts elapsedSignal callbacks. The tests turn the event loop by hand, so count tells how many
// expiries were reported in those turns.
struct Counter {
    void on(Timer*) { ++count; }
    int count = 0;
    krRTB::SignalClient client;
};

TEST(Timer, NegativeIntervalsBecomeZeroAndFireAtTheNextTurn)
{
    // Qt delivers timer expiries through the application's event loop, so the application has to
    // exist before processEvents can report one.
    widgetTest::appObject();
    kr::Reference<Timer> t(new Timer(-5));
    EXPECT_EQ(t->getInterval(), 0.0);
    t->setInterval(-1);
    EXPECT_EQ(t->getInterval(), 0.0);
    // A zero interval needs no waiting: one turn of the event loop is enough for the expiry, and
    // the second turn shows that nothing follows it.
    Counter c;
    t->elapsedSignal.connect(&c, &Counter::on, c.client);
    t->start();
    QCoreApplication::processEvents();
    EXPECT_EQ(c.count, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(c.count, 1);  // single-shot
}

TEST(Timer, MillisecondsTruncateAndClamp)
{
    // 0.0019 s is 1.9 ms and truncates to 1 rather than rounding to 2. 2147483.647 s is the
    // largest whole millisecond count an int holds; 3e6 s would be 3,000,000,000 ms and stops at
    // INT_MAX.
    struct Case {
        double seconds;
        int ms;
    } cases[] = {{0.0019, 1}, {1.5, 1500}, {2147483.647, 2147483647}, {1e9, INT_MAX}, {3e6, INT_MAX}};
    for (const Case& c : cases) {
        kr::Reference<Timer> t(new Timer(c.seconds));
        EXPECT_EQ(t->milliseconds(), c.ms) << c.seconds;
    }
    // Thirty days are 2,592,000,000 ms, more than INT_MAX, so this timer has to start with the
    // clamped value.
    kr::Reference<Timer> longOne(new Timer(30.0 * 24 * 3600));
    longOne->start();
    EXPECT_TRUE(longOne->isActive());
    longOne->stop();
    EXPECT_FALSE(longOne->isActive());
}

TEST(Timer, RepeatingIsFixedAtTheFirstStart)
{
    widgetTest::appObject();
    kr::Reference<Timer> t(new Timer(0));
    t->start();
    // This comes after start(), so it is ignored: isRepeating() stays false and two turns of the
    // loop give a single callback.
    t->setRepeating(true);
    EXPECT_FALSE(t->isRepeating());
    Counter c;
    t->elapsedSignal.connect(&c, &Counter::on, c.client);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(c.count, 1);
}

TEST(Timer, SuspendedTimersExpireWithoutCallbacks)
{
    widgetTest::appObject();
    kr::Reference<Timer> t(new Timer(0));
    t->setRepeating(true);
    Counter c;
    t->elapsedSignal.connect(&c, &Counter::on, c.client);
    // The call is static and names no timer. It must be undone before the test ends, or suspension
    // would reach into later tests.
    Timer::suspendApplication(true);
    t->start();
    QCoreApplication::processEvents();
    EXPECT_EQ(c.count, 0);
    // Suspension drops the callback but does not stop the timer, which is why the first turn after
    // resuming counts without another start().
    EXPECT_TRUE(t->isActive());
    Timer::suspendApplication(false);
    QCoreApplication::processEvents();
    EXPECT_EQ(c.count, 1);
    t->stop();
}

TEST(Timer, AHandlerMayReleaseTheLastReference)
{
    widgetTest::appObject();
    struct Dropper {
        // held is the only reference the test keeps, so clearing it here lets the timer go while
        // its own emission is still on the call stack.
        void on(Timer*) { held = nullptr; }
        kr::Reference<Timer> held;
        krRTB::SignalClient client;
    } d;
    d.held = new Timer(0);
    d.held->elapsedSignal.connect(&d, &Dropper::on, d.client);
    d.held->start();
    QCoreApplication::processEvents();
    EXPECT_EQ(d.held.get(), nullptr);
}

// Clicks the given button of the next modal box, from the event loop.
void answerNextBox(QMessageBox::StandardButton answer, QStringList* seen)
{
    // Must be queued before run(), which blocks: the box's own event loop then delivers this call
    // once the box is the active modal widget. The list behind seen has to outlive that run.
    QTimer::singleShot(0, [answer, seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        for (QAbstractButton* b : box->buttons())
            seen->append(b->text());
        if (box->defaultButton())
            seen->append(QStringLiteral("default:") + box->defaultButton()->text());
        // NoButton stands for "press whatever is the default", so a test can learn from run()'s
        // result which button the box had picked.
        QAbstractButton* b = answer == QMessageBox::NoButton ? static_cast<QAbstractButton*>(box->defaultButton()) : box->button(answer);
        ASSERT_NE(b, nullptr);
        b->click();
    });
}

// Keeps references to both labels, because MessageWindow is handed raw pointers that must stay
// valid for the whole test.
struct BoxHost {
    BoxHost()
        : title(new Label(widgetTest::ws("Title"))), text(new Label(widgetTest::ws("Text")))
    {
        widgetTest::appObject();
    }
    krUITest::Host host;
    kr::Reference<Label> title, text;
};

TEST(MessageWindow, NoButtonsMeansOkOnly)
{
    BoxHost h;
    MessageWindow box(h.host.window, h.title.get(), h.text.get());
    box.setButtons(0);
    // An empty mask reads back as 1, and the box then shows one button that answers as Ok.
    EXPECT_EQ(box.getButtons(), 1);
    QStringList seen;
    answerNextBox(QMessageBox::Ok, &seen);
    EXPECT_EQ(box.run(), MessageWindow::Ok);
    // One entry means one button and also no "default:" line, since answerNextBox would append
    // that as a second entry.
    EXPECT_EQ(seen.size(), 1);
}

TEST(MessageWindow, CancelIsTheDefaultUnlessAnotherIsChosen)
{
    BoxHost h;
    MessageWindow box(h.host.window, h.title.get(), h.text.get());
    box.setButtons(MessageWindow::Save | MessageWindow::Cancel | MessageWindow::Discard);
    QStringList seen;
    answerNextBox(QMessageBox::NoButton, &seen);
    EXPECT_EQ(box.run(), MessageWindow::Cancel);
    // The same box runs three times: with Cancel as the default nobody set, with Discard set here,
    // and with Save clicked although Discard is still the default.
    box.setDefaultButton(MessageWindow::Discard);
    answerNextBox(QMessageBox::NoButton, &seen);
    EXPECT_EQ(box.run(), MessageWindow::Discard);
    answerNextBox(QMessageBox::Save, &seen);
    EXPECT_EQ(box.run(), MessageWindow::Save);
}

TEST(MessageWindow, RefusesMissingPartsAndNamesItsButtons)
{
    BoxHost h;
    EXPECT_THROW(MessageWindow(nullptr, h.title.get(), h.text.get()), NullError);
    EXPECT_THROW(MessageWindow(h.host.window, nullptr, h.text.get()), NullError);
    EXPECT_THROW(MessageWindow(h.host.window, h.title.get(), nullptr), NullError);
    EXPECT_STREQ(enumName(MessageWindow::Discard), "Discard");
    // The value 3 has no name of its own, and enumName throws instead of returning a placeholder
    // text.
    EXPECT_THROW(enumName(static_cast<MessageWindow::Button>(3)), ImplError);
    MessageWindow box(h.host.window, h.title.get(), h.text.get());
    EXPECT_EQ(box.getMessageType(), MessageWindow::Warning);
    EXPECT_FALSE(box.getShowSuppressionButton());
    MessageWindow copy = box;
    // The copy refers to the same label object, not to a duplicate of it.
    EXPECT_EQ(copy.getTitle(), h.title.get());
}

TEST(QtWidget, HoverAndDestroyedSignals)
{
    widgetTest::appObject();
    struct Seen {
        void hover(bool in) { hovers.push_back(in); }
        void gone(QtWidget* w) { destroyed = w; }
        std::vector<bool> hovers;
        QtWidget* destroyed = nullptr;
        krRTB::SignalClient client;
    } seen;
    auto* w = new QtWidget(nullptr);
    w->hoverSignal.connect(&seen, &Seen::hover, seen.client);
    w->destroyedSignal.connect(&seen, &Seen::gone, seen.client);
    // The events are made by hand and sendEvent delivers them synchronously, so neither a real
    // pointer nor a turn of the loop is needed.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(w, &enter);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(w, &leave);
    ASSERT_EQ(seen.hovers.size(), 2u);
    EXPECT_TRUE(seen.hovers[0]);
    EXPECT_FALSE(seen.hovers[1]);
    // The signal comes while the widget is being deleted, so its address is only compared and
    // never followed.
    QtWidget* address = w;
    delete w;
    EXPECT_EQ(seen.destroyed, address);
}

TEST(QtWidget, DumpWritesTheTree)
{
    widgetTest::appObject();
    QWidget parent;
    new QWidget(&parent);
    testing::internal::CaptureStdout();
    dumpWidget(&parent, true);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("dumping widget:"), std::string::npos);
    EXPECT_NE(out.find("'QWidget' has 1 child"), std::string::npos);
    // The parent was never shown, hence visible: 0.
    EXPECT_NE(out.find("visible: 0 geometry"), std::string::npos);
}

TEST(ToolTip, ShowingTwiceStartsTheDelayOnce)
{
    widgetTest::appObject();
    QWidget w;
    w.setToolTip(QStringLiteral("tip"));
    QtToolTipAnimation tip(&w);
    tip.showToolTip();
    EXPECT_TRUE(tip.isShowing());
    EXPECT_TRUE(tip.getTimer()->isActive());
    // A second show while the delay runs must leave it running; one hide then ends both the
    // showing state and the timer.
    tip.showToolTip();
    EXPECT_TRUE(tip.getTimer()->isActive());
    tip.hideToolTip();
    EXPECT_FALSE(tip.isShowing());
    EXPECT_FALSE(tip.getTimer()->isActive());
}

}  // namespace timerTest
