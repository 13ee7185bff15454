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

namespace {

void held_mouse(QWidget* w, QEvent::Type type, double x, double y, quint64 stamp)
{
    const QPointF local(x, y);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
    e.setTimestamp(stamp);
    QApplication::sendEvent(w, &e);
}

bool held_click(QWidget* window, const char* name)
{
    auto* b = window->findChild<QPushButton*>(QString::fromLatin1(name));
    if (b)
        b->click();
    return b != nullptr;
}

struct HeldPage {
    krHost::HostApp app;
    krHost::HostWindow* window = nullptr;
    std::string why;
    bool start()
    {
        krHost::HostAppOptions options;
        options.kernel.configPath = KR_HOST_TEST_CONFIG;
        static char name[] = "pagehost_held_tests";
        static char* argv[] = {name, nullptr};
        krHost::HostFailure failure;
        app.setPageKind(krHost::illustrationPageKind());
        if (!app.start(name, 1, argv, options, failure)) {
            why = failure.step + ": " + failure.detail;
            return false;
        }
        // A picture larger than the canvas opens fitted: held small.
        char folder[] = "/tmp/pagehost_held.XXXXXX";
        if (!::mkdtemp(folder)) {
            why = "no folder for the picture";
            return false;
        }
        const std::string png = std::string(folder) + "/held-2048.png";
        QImage paper(2048, 2048, QImage::Format_ARGB32);
        paper.fill(QColor(200, 220, 240));
        if (!paper.save(QString::fromStdString(png), "PNG") || !app.openFile(png, why))
            return false;
        for (krHost::HostWindow* w : app.windows())
            if (w->page())
                window = w;
        if (!window) {
            why = "the picture did not open as a page";
            return false;
        }
        window->widget()->resize(900, 700);
        window->widget()->show();
        for (int i = 0; i < 200 && !window->page()->isPainted(); ++i)
            QCoreApplication::processEvents();
        window->page()->fit();
        window->page()->canvasWidget()->repaint();
        return true;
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
    ASSERT_TRUE(held_click(p.window->widget(), "toolPaint"));
    for (int row = 0; row < 6; ++row)
        for (int i = 0; i <= 30; ++i)
            held_mouse(w,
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
    ASSERT_TRUE(held_click(p.window->widget(), "toolTransform"));
    held_mouse(w, QEvent::MouseButtonPress, cx, cy, stamp += 4);
    for (int i = 1; i <= 8; ++i) {
        held_mouse(w, QEvent::MouseMove, cx + 3 * i, cy + 2 * i, stamp += 4);
        w->repaint();
    }
    ASSERT_FALSE(levels.empty()) << "no held frame was reported while the drag was held small";
    for (int level : levels)
        EXPECT_GE(level, 1);

    // The last frame as the canvas holds it is what a fresh view draws
    // (the harness's watch in the test's place).
    deskbench::HeldFrames again(p.window->page());
    held_mouse(w, QEvent::MouseMove, cx + 30, cy + 20, stamp += 4);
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
    held_mouse(w, QEvent::MouseButtonRelease, cx + 30, cy + 20, stamp += 4);
    held_click(p.window->widget(), "cancelTool");
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(again.last().item, nullptr);
    held_click(p.window->widget(), "toolPaint");
}

} // namespace
