// The page window's layout over window sizes on a large screen: the
// toolbox or the one column follows the window's own size as it changes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QEventLoop>
#include <QLabel>
#include <QMainWindow>
#include <QScrollArea>
#include <QSize>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "WindowLayout.h"

namespace {

// The offscreen platform with one screen of 2560 x 1440, made once for
// the process (a process makes one application).
QApplication& largeScreenApplication()
{
    static QApplication* app = [] {
        char folder[] = "/tmp/windowlayoutXXXXXX";
        const std::string config = std::string(::mkdtemp(folder) ? folder : "/tmp") + "/screen.json";
        std::ofstream(config) << R"({"screens":[{"name":"large","x":0,"y":0,"width":2560,"height":1440,)"
                              << R"("logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})";
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QByteArray(config.c_str()));
        static int argc = 1;
        static char name[] = "pagehost_tests";
        static char* argv[] = {name, nullptr};
        auto* made = new QApplication(argc, argv);
        // The platform read it as it started.
        std::remove(config.c_str());
        ::rmdir(folder);
        return made;
    }();
    return *app;
}

bool settleAt(QWidget& window, const QSize& size)
{
    window.resize(size);
    QDeadlineTimer deadline(5000);
    while (window.size() != size && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    return window.size() == size;
}

} // namespace

TEST(WindowLayout, TheToolboxFollowsTheWindowsOwnSizeOnALargeScreen)
{
    largeScreenApplication();
    QMainWindow window;
    window.setCentralWidget(new QWidget());
    std::vector<QDockWidget*> column;
    for (const char* name : {"options", "layers", "brush", "tools", "effects"}) {
        auto* dock = new QDockWidget(QString::fromLatin1(name));
        dock->setObjectName(QString::fromLatin1(name));
        dock->setWidget(new QLabel(QString::fromLatin1(name)));
        column.push_back(dock);
    }
    const std::vector<QDockWidget*> toolbox = {column[0], column[3]};
    // Not shown yet, the window is made to fit its screen: the screen's room decides.
    const bool first = krHost::toolboxBeside(&window);
    EXPECT_TRUE(first);
    krHost::placePanels(&window, first, column, toolbox);
    std::vector<bool> heard;
    krHost::followWindowSize(&window, first, [&](bool beside) {
        heard.push_back(beside);
        krHost::placePanels(&window, beside, column, toolbox);
    });
    window.resize(2560, 1440);
    window.show();
    const struct {
        int width, height;
        bool toolbox;
    } sizes[] = {
        {2560, 1440, true}, {1280, 800, false}, {1600, 900, false}, {1920, 1080, true}, {1600, 959, false},
        {1600, 960, true},  {1599, 1440, false}, {2560, 1440, true}, {1280, 800, false},
    };
    std::vector<bool> changes;
    bool was = first;
    for (const auto& s : sizes) {
        SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
        ASSERT_TRUE(settleAt(window, QSize(s.width, s.height)));
        EXPECT_EQ(krHost::toolboxBeside(&window), s.toolbox);
        EXPECT_EQ(krHost::toolboxFits(QSize(s.width, s.height)), s.toolbox);
        int above[2] = {-1, -1};
        for (QDockWidget* dock : column) {
            const bool inToolbox = s.toolbox && (dock == toolbox[0] || dock == toolbox[1]);
            EXPECT_EQ(window.dockWidgetArea(dock), inToolbox ? Qt::LeftDockWidgetArea : Qt::RightDockWidgetArea)
                << dock->objectName().toStdString();
            EXPECT_TRUE(dock->isVisible()) << dock->objectName().toStdString();
            // Each side from the top in the column's order.
            int& last = above[inToolbox ? 0 : 1];
            EXPECT_GT(dock->y(), last) << dock->objectName().toStdString();
            last = dock->y();
        }
        if (s.toolbox != was)
            changes.push_back(s.toolbox);
        was = s.toolbox;
    }
    // Told once per change, never for a size that keeps the layout.
    EXPECT_EQ(heard, changes);
}

TEST(WindowLayout, APanelKeptWholeScrollsAgainOnceReleased)
{
    largeScreenApplication();
    QScrollArea scroll;
    auto* body = new QWidget();
    auto* column = new QVBoxLayout(body);
    column->addWidget(new QLabel(QStringLiteral("first")));
    scroll.setWidgetResizable(true);
    scroll.setWidget(body);
    krHost::keepWhole(&scroll);
    const int whole = scroll.minimumHeight();
    EXPECT_GT(whole, 0);
    EXPECT_EQ(scroll.maximumHeight(), whole);
    krHost::releaseWhole(&scroll);
    EXPECT_EQ(scroll.minimumHeight(), 0);
    EXPECT_EQ(scroll.maximumHeight(), QWIDGETSIZE_MAX);
    // Its contents grow and the panel no longer follows them.
    for (int i = 0; i < 20; ++i)
        column->addWidget(new QLabel(QStringLiteral("more")));
    QCoreApplication::processEvents();
    EXPECT_EQ(scroll.minimumHeight(), 0);
    EXPECT_EQ(scroll.maximumHeight(), QWIDGETSIZE_MAX);
    // Kept whole again, it takes its contents' height.
    krHost::keepWhole(&scroll);
    EXPECT_GT(scroll.minimumHeight(), whole);
}
