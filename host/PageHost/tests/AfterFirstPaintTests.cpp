// Work the first frame does not need waits for the widget's first paint,
// then runs a step an event loop turn at a time.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <vector>

#include "BrushPictures.h"

namespace {

// The process's application (another test file may have made it first).
void ensureApplication()
{
    if (QCoreApplication::instance())
        return;
    static int argc = 1;
    static char name[] = "pagehost_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

} // namespace

TEST(AfterFirstPaint, StepsWaitForTheFirstPaintThenRunOneATurn)
{
    ensureApplication();
    QWidget widget;
    widget.resize(64, 48);
    std::vector<int> seen;
    int painted = 0;
    // Work the window was given meanwhile: one answer after each step.
    std::vector<int> answeredBefore;
    int answered = 0;
    QPointer<krHost::AfterFirstPaint> watch = new krHost::AfterFirstPaint(&widget, [&] {
        seen.push_back(painted);
        answeredBefore.push_back(answered);
        QTimer::singleShot(0, [&answered] { ++answered; });
        return seen.size() < 3;
    });
    struct PaintCount : QObject {
        int& count;
        explicit PaintCount(int& c) : count(c) {}
        bool eventFilter(QObject*, QEvent* e) override
        {
            count += e->type() == QEvent::Paint;
            return false;
        }
    } counter(painted);
    widget.installEventFilter(&counter);
    // Nothing runs before the widget is painted, however long the loop turns.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_TRUE(seen.empty());
    widget.show();
    QDeadlineTimer deadline(5000);
    while ((seen.size() < 3 || watch) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ASSERT_EQ(seen.size(), 3u);
    for (int p : seen)
        EXPECT_GE(p, 1);
    // One step a turn: what the window was asked between two steps was
    // answered before the second.
    EXPECT_EQ(answeredBefore, (std::vector<int>{0, 1, 2}));
    // The last step said it was done: the watch went.
    EXPECT_TRUE(watch.isNull());
}

TEST(AfterFirstPaint, GoesWithItsWidgetUnrun)
{
    ensureApplication();
    bool ran = false;
    QPointer<krHost::AfterFirstPaint> watch;
    {
        QWidget widget;
        watch = new krHost::AfterFirstPaint(&widget, [&] {
            ran = true;
            return false;
        });
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(watch.isNull());
    EXPECT_FALSE(ran);
}
