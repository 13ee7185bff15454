// The watch of a page's held frames, as the drag benchmarks check them: a
// transform dragged with the page zoomed out reports each frame the canvas
// holds at a level, with the item, level and output it was drawn from, and
// what a fresh view draws of that state is the canvas's picture bit for
// bit; a picture one pixel off is told apart. In a process of its own: the
// program makes its application object.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

#include <cstdint>
#include <string>
#include <unistd.h>

#include "HeldFrameBench.h"
#include "HostApp.h"
#include "HostPage.h"
#include "IllustrationPage.h"
#include "PictureWindow.h"

namespace {

using pagetest::clickButton;
using pagetest::leftMouse;

struct HeldPage : pagetest::PictureWindow {
    bool start()
    {
        QImage paper(2048, 2048, QImage::Format_ARGB32);
        paper.fill(QColor(200, 220, 240));
        return PictureWindow::start("pagehost_held_tests", paper);
    }
};

HeldPage& heldPage()
{
    static HeldPage* page = [] {
        auto* p = new HeldPage;
        p->start();
        return p;
    }();
    return *page;
}

TEST(HeldFrameWatch, ATransformDragZoomedOutReportsEachHeldFrameAsAFreshViewDrawsIt)
{
    HeldPage& p = heldPage();
    ASSERT_TRUE(p.window) << p.why;
    QWidget* w = p.window->page()->canvasWidget();
    const int cx = w->width() / 2, cy = w->height() / 2;
    quint64 stamp = 0;
    // A band of paint across the page's middle, to take and move.
    ASSERT_TRUE(clickButton(p.window->widget(), "toolPaint"));
    for (int row = 0; row < 6; ++row)
        for (int i = 0; i <= 30; ++i)
            leftMouse(w,
                       i == 0    ? QEvent::MouseButtonPress
                       : i == 30 ? QEvent::MouseButtonRelease
                                 : QEvent::MouseMove,
                       cx - 150 + 10 * i, cy - 10 + 4 * row, stamp += 4);
    w->repaint();

    std::vector<int> levels;
    ASSERT_TRUE(krHost::watchHeldFrames(p.window->page(), [&](const krHost::HeldFrameShown& f) {
        ASSERT_TRUE(f.item);
        levels.push_back(f.level);
        EXPECT_EQ(f.document != nullptr, true);
        EXPECT_EQ(f.shownLevel, f.level);
        EXPECT_FALSE(f.shown.isNull());
        EXPECT_FALSE(f.view.isEmpty());
        EXPECT_TRUE(f.shownArea.intersects(f.view));
    }));
    ASSERT_TRUE(clickButton(p.window->widget(), "toolTransform"));
    leftMouse(w, QEvent::MouseButtonPress, cx, cy, stamp += 4);
    for (int i = 1; i <= 8; ++i) {
        leftMouse(w, QEvent::MouseMove, cx + 3 * i, cy + 2 * i, stamp += 4);
        w->repaint();
    }
    ASSERT_FALSE(levels.empty()) << "no held frame was reported while the drag was held small";
    for (int level : levels)
        EXPECT_GE(level, 1);

    // The last frame as the canvas holds it is what a fresh view draws
    // (the harness's watch in the test's place).
    deskbench::HeldFrames again(p.window->page());
    leftMouse(w, QEvent::MouseMove, cx + 30, cy + 20, stamp += 4);
    w->repaint();
    ASSERT_EQ(again.seen(), 1);
    again.check();
    EXPECT_EQ(again.checks(), 1);
    EXPECT_EQ(again.off(), "");
    // One pixel of it off is told apart, with where.
    krHost::HeldFrameShown off = again.last();
    off.shown = off.shown.copy();
    auto* px = reinterpret_cast<uint32_t*>(off.shown.scanLine(off.shown.height() / 2)) + off.shown.width() / 2;
    *px = (*px & 0xffffff00u) | ((*px & 0xffu) >= 7 ? (*px & 0xffu) - 7 : (*px & 0xffu) + 7);
    const std::string told = deskbench::heldFrameAfresh(off, off.output);
    EXPECT_NE(told.find("1 of the level's"), std::string::npos) << told;
    EXPECT_NE(told.find("7 levels at most"), std::string::npos) << told;

    // The tool's end drops the frame, and says so.
    leftMouse(w, QEvent::MouseButtonRelease, cx + 30, cy + 20, stamp += 4);
    clickButton(p.window->widget(), "cancelTool");
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(again.last().item, nullptr);
    clickButton(p.window->widget(), "toolPaint");
}

} // namespace
