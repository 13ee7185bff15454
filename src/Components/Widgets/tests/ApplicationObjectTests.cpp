// The application object: the event loop against the UI model's documents,
// application-level events and screen questions.
#include <gtest/gtest.h>

#include <QFileOpenEvent>
#include <QEventLoop>
#include <QScreen>
#include <QTimer>

#include "UICommands/Errors.h"
#include "Widgets/QtApplication.h"
#include "WidgetTestSupport.h"

namespace appObjectTest {

using namespace krUI;

// A zero timer fires only when events are processed, so the flag stays false unless runGUI()
// entered a loop.
TEST(ApplicationObject, RunGuiReturnsAtOnceWithoutDocuments)
{
    QtApplicationObject& o = widgetTest::appObject();
    kr::Reference<Application> app(new Application);
    bool ran = false;
    QTimer::singleShot(0, [&ran] { ran = true; });
    o.runGUI();
    EXPECT_FALSE(ran);  // no loop ran
    // Lets the pending timer fire while the flag it captured by reference still exists.
    QCoreApplication::processEvents();
}

// The host lives on the heap and gives up its parts inside the callback: the document leaves the
// application, the instance leaves the document, and the host's own references go last. The loop
// must end by itself after that, since nothing here calls exit().
TEST(ApplicationObject, DestroyingTheLastDocumentInstanceEndsTheLoop)
{
    QtApplicationObject& o = widgetTest::appObject();
    auto* host = new krUITest::Host;
    host->app->setActiveDocumentInstance(host->instance.get());
    bool looped = false;
    QTimer::singleShot(0, [&] {
        looped = true;
        host->app->removeDocument(0);
        host->doc->removeInstance(host->instance.get());
        host->window = nullptr;
        host->instance = nullptr;
    });
    o.runGUI();
    EXPECT_TRUE(looped);
    EXPECT_TRUE(host->app->isRequestingExit());
    delete host;
}

// The second timer is started from within the first callback, after the refused exit. It can fire
// only if the loop survived the refusal, so two turns prove that it did. forceExit() then ends the
// loop although the window still refuses.
TEST(ApplicationObject, ExitIsCancelledByAWindowThatRefusesToClose)
{
    QtApplicationObject& o = widgetTest::appObject();
    krUITest::Host host;
    host.window->attach();
    host.window->canClose = false;
    int turns = 0;
    QTimer::singleShot(0, [&] {
        o.exit();  // refused: the loop goes on
        ++turns;
        QTimer::singleShot(0, [&] {
            ++turns;
            host.app->forceExit();
        });
    });
    o.runGUI();
    EXPECT_EQ(turns, 2);
    EXPECT_TRUE(host.app->isForceExit());
}

// The forced exit is requested with no loop to end, and the host is gone before the next loop
// starts. A request left pending would end that loop early with another code than 7.
TEST(ApplicationObject, AnExitRequestOutsideTheLoopLeavesLaterLoopsAlone)
{
    QtApplicationObject& o = widgetTest::appObject();
    {
        krUITest::Host host;
        host.window->attach();
        host.app->forceExit();  // no loop runs
    }
    EXPECT_FALSE(o.isRunning());
    QEventLoop loop;
    QTimer::singleShot(0, [&loop] { loop.exit(7); });
    EXPECT_EQ(loop.exec(), 7);
}

TEST(ApplicationObject, DeactivationResetsTheTabletAndCancelsModal)
{
    widgetTest::appObject();
    krUITest::Host host;
    // Records each value the modal signal carries, so the test can check both how often it was
    // sent and what it said.
    struct Modal {
        void on(bool m) { seen.push_back(m); }
        std::vector<bool> seen;
        krRTB::SignalClient client;
    } modal;
    host.app->modalSignal.connect(&modal, &Modal::on, modal.client);
    // Proximity is set first, so that the later NoDevice is a real change and not the starting
    // state.
    QTabletEvent enter(QEvent::TabletEnterProximity, widgetTest::penDevice(), QPointF(), QPointF(), 0, 0, 0, 0, 0, 0,
                       Qt::NoModifier, Qt::NoButton, Qt::NoButton);
    QApplication::sendEvent(qApp, &enter);
    EXPECT_EQ(host.app->tabletDeviceInProximity(), TabletEvent::Stylus);
    QEvent deactivate(QEvent::ApplicationDeactivate);
    QApplication::sendEvent(qApp, &deactivate);
    EXPECT_EQ(host.app->tabletDeviceInProximity(), TabletEvent::NoDevice);
    ASSERT_EQ(modal.seen.size(), 1u);
    EXPECT_FALSE(modal.seen[0]);
}

TEST(ApplicationObject, FileOpenReachesTheModel)
{
    widgetTest::appObject();
    // Replaces the opening of a document with a record of the name. Nothing hands this object to
    // the application object explicitly; constructing it is enough for the event to reach it.
    struct Opening : Application {
        bool openInitialDocument(const krString::IString& name) override
        {
            opened = name;
            return true;
        }
        krString::IString opened;
    };
    kr::Reference<Opening> app(new Opening);
    QFileOpenEvent e(QStringLiteral("/tmp/a picture.png"));
    QApplication::sendEvent(qApp, &e);
    EXPECT_EQ(app->opened.compare(widgetTest::ws("/tmp/a picture.png")), 0);
}

TEST(ApplicationObject, ScreensPointerAndFixedAnswers)
{
    QtApplicationObject& o = widgetTest::appObject();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    QRect g = screen->geometry();
    Rectangle area = o.getWorkingArea(krLinear::Point2(g.x() + 5, g.y() + 5));
    EXPECT_EQ(area.x(), g.x());
    EXPECT_EQ(area.width(), g.width());
    EXPECT_EQ(area.height(), g.height());
    // A point on no screen takes the primary one.
    EXPECT_EQ(o.getWorkingArea(krLinear::Point2(-1e6, -1e6)).width(), g.width());
    krLinear::Point2 before = o.getPointerPosition();
    // Moving the pointer is refused: the call returns false and the position read back is
    // unchanged.
    EXPECT_FALSE(o.setPointerPosition(krLinear::Point2(before[0] + 10, before[1] + 10)));
    EXPECT_EQ(o.getPointerPosition(), before);
    double a, b, c;
    o.getToolTipInfo(a, b, c);
    EXPECT_EQ(a, 0.1);
    EXPECT_EQ(b, 0.5);
    EXPECT_EQ(c, 10);
    // The number is kept as given, without regard to how many screens there are. It is set back to
    // 0 because the application object is shared with other tests.
    o.setWorkingScreen(3);
    EXPECT_EQ(o.getWorkingScreen(), 3);
    o.setWorkingScreen(0);
    EXPECT_TRUE(QtApplicationObject::haveApplicationObject());
    EXPECT_TRUE(o.isInitialized());
}

// With no window registered there is nobody to hand the file to, and the call has to return
// quietly.
TEST(SessionChecker, HandsFilesToTheRegisteredWindowOnly)
{
    QtSessionChecker checker;
    EXPECT_TRUE(checker.processIsRunning());
    QtSessionChecker::setActiveWnd(nullptr);
    checker.openInSingleSession(widgetTest::ws("/tmp/x.png"));  // dropped silently
}

}  // namespace appObjectTest
