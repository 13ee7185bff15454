// The canvas refining the page around a transform drag zoomed out: at rest
// it makes the levels the press reads, the release starts the refinement in
// the next turn of the event loop, even where a turn was queued for the
// rest while the hand moved, and the end is the page drawn whole. In a
// process of its own: the program makes its application object.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QWidget>

#include <cstdint>
#include <string>

#include "IllustrationPage.h"
#include "PictureWindow.h"
#include "RasterEngine/PagedImages/ReducedLevels.h"

namespace {

using pagetest::clickButton;
using pagetest::leftMouse;

struct RefinedPage : pagetest::PictureWindow {
    bool start()
    {
        // No two neighbours alike: every pixel refined shows.
        QImage picture(2048, 2048, QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x & 0xff, y & 0xff, (x + y) & 0xff));
        return PictureWindow::start("pagehost_refine_tests", picture);
    }
    // Turns of the event loop, none waiting, until the page is exact and,
    // with atRest, the work at rest is done too (no turn queued).
    void settle(bool atRest = false)
    {
        for (int i = 0; i < 100000 && (window->page()->isSettling() || krHost::refinementOwes(window->page()) > 0 ||
                                       (atRest && krHost::refineTurnInMs(window->page()) >= 0));
             ++i)
            QCoreApplication::processEvents();
    }
};

RefinedPage& refinedPage()
{
    static RefinedPage* page = [] {
        auto* p = new RefinedPage;
        p->start();
        return p;
    }();
    return *page;
}

TEST(CanvasRefine, APressFindsItsLevelsTheReleaseRefinesInTheNextTurnAndTheEndIsThePageDrawnWhole)
{
    RefinedPage& p = refinedPage();
    ASSERT_TRUE(p.window) << p.why;
    QWidget* w = p.window->page()->canvasWidget();
    const int cx = w->width() / 2, cy = w->height() / 2;
    quint64 stamp = 0;
    // At rest the levels the press reads are made: it reads no page of
    // the layers for them.
    ASSERT_TRUE(clickButton(p.window->widget(), "toolTransform"));
    p.settle(true);
    EXPECT_EQ(krHost::refineTurnInMs(p.window->page()), -1);
    const int64_t read = ReducedLevels::pagesRead();
    leftMouse(w, QEvent::MouseButtonPress, cx, cy, stamp += 4);
    EXPECT_EQ(ReducedLevels::pagesRead(), read) << "the press made levels the rest left unmade";
    // Each motion's turns run: the refinement's turn waits for the rest
    // with the button down. Moved on until the turn was queued again
    // since the last motion (most of the rest still to come).
    for (int i = 1; i <= 6 || (i < 200 && krHost::refineTurnInMs(p.window->page()) < 40); ++i) {
        leftMouse(w, QEvent::MouseMove, cx + 2 * i, cy + i, stamp += 4);
        QCoreApplication::processEvents();
    }
    ASSERT_GT(krHost::refineTurnInMs(p.window->page()), 0) << "with the button down the turn did not wait for the rest";
    leftMouse(w, QEvent::MouseButtonRelease, cx + 40, cy + 20, stamp += 4);
    EXPECT_EQ(krHost::refineTurnInMs(p.window->page()), 0)
        << "the release's refinement waits for a turn queued for the rest";
    const int64_t owed = krHost::refinementOwes(p.window->page());
    ASSERT_GT(owed, 0) << "the drag left the page nothing to refine";
    // A few turns of the loop, none waiting (a loaded machine may hand the
    // first to other events).
    for (int i = 0; i < 5 && krHost::refinementOwes(p.window->page()) == owed; ++i)
        QCoreApplication::processEvents();
    EXPECT_LT(krHost::refinementOwes(p.window->page()), owed) << "the next turns refined nothing";

    p.settle();
    EXPECT_EQ(krHost::refinementOwes(p.window->page()), 0);
    EXPECT_FALSE(p.window->page()->isSettling());
    w->repaint();
    const QImage refined = w->grab().toImage();
    // The same state drawn whole from the full resolution.
    p.window->page()->redraw();
    w->repaint();
    const QImage whole = w->grab().toImage();
    ASSERT_EQ(refined.size(), whole.size());
    int apart = 0;
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            apart += refined.pixel(x, y) != whole.pixel(x, y);
    EXPECT_EQ(apart, 0) << "pixels of the refined canvas apart from the page drawn whole";

    clickButton(p.window->widget(), "cancelTool");
    p.settle();
}

} // namespace
