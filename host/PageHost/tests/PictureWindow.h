// A page of the program in a window, opened from a picture larger than its
// canvas (so that it opens fitted and a drag on it is held small), and the
// mouse and buttons a test drives it with. The program makes its
// application object: one such window a process.
#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QWidget>

#include <string>
#include <unistd.h>

#include "HostApp.h"
#include "HostPage.h"
#include "IllustrationPage.h"

namespace pagetest {

// The left button pressed, moved with or released at the canvas's point.
inline void leftMouse(QWidget* w, QEvent::Type type, double x, double y, quint64 stamp)
{
    const QPointF local(x, y);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
    e.setTimestamp(stamp);
    QApplication::sendEvent(w, &e);
}

inline bool clickButton(QWidget* window, const char* name)
{
    auto* b = window->findChild<QPushButton*>(QString::fromLatin1(name));
    if (b)
        b->click();
    return b != nullptr;
}

struct PictureWindow {
    krHost::HostApp app;
    krHost::HostWindow* window = nullptr;
    std::string why;
    // The program started as `name`, the picture opened as its page in a
    // window of 900 x 700, fitted and drawn; false, with why, where not.
    bool start(const char* name, const QImage& picture)
    {
        krHost::HostAppOptions options;
        options.kernel.configPath = KR_HOST_TEST_CONFIG;
        static std::string program;
        program = name;
        static char* argv[] = {program.data(), nullptr};
        krHost::HostFailure failure;
        app.setPageKind(krHost::illustrationPageKind());
        if (!app.start(program.c_str(), 1, argv, options, failure)) {
            why = failure.step + ": " + failure.detail;
            return false;
        }
        char folder[] = "/tmp/pagetest_picture.XXXXXX";
        if (!::mkdtemp(folder)) {
            why = "no folder for the picture";
            return false;
        }
        const std::string png = std::string(folder) + "/picture.png";
        const bool opened = picture.save(QString::fromStdString(png), "PNG") && app.openFile(png, why);
        ::unlink(png.c_str());
        ::rmdir(folder);
        if (!opened)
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

} // namespace pagetest
