// What the desktop program's benchmarks share: the folder the running
// benchmark lies in, the screen they run on, latencies in ms and their
// percentiles as counters, a pen device, tablet and mouse events sent
// straight to a widget, and one event timed to the frame that shows it,
// read back from the screen.
#pragma once

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointF>
#include <QPointingDevice>
#include <QScreen>
#include <QString>
#include <QTabletEvent>
#include <QWidget>

#include "Base/OS/SysInfo.h"

namespace deskbench {

using Clock = std::chrono::steady_clock;

// The folder of the running program, where the build put its configuration.
inline std::string benchFolder()
{
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string(".");
    return path.substr(0, path.rfind('/'));
}

inline double ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// The nearest-rank percentile p (0 to 1) of the values; 0 without any.
inline double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(std::ceil(p * v.size())) - 1);
    return v[k];
}

// The cores the run could use: a desktop figure depends on them.
inline void reportCores(benchmark::State& state)
{
    state.counters["cores"] = krOS::sysInfo().numCPUs();
}

// The run's p50, p95, p99, number of events and cores.
inline void report(benchmark::State& state, const std::vector<double>& latencies)
{
    reportCores(state);
    state.counters["p50_ms"] = percentile(latencies, 0.50);
    state.counters["p95_ms"] = percentile(latencies, 0.95);
    state.counters["p99_ms"] = percentile(latencies, 0.99);
    state.counters["events"] = static_cast<double>(latencies.size());
}

// Why a run fails that left events unseen: how many of them, and the
// latencies the run had all the same.
inline std::string unseenWhy(int unseen, const std::vector<double>& latencies, const char* what)
{
    return std::to_string(unseen) + " of " + std::to_string(latencies.size()) + " " + what +
           " changed nothing on the screen (p50 " + std::to_string(percentile(latencies, 0.5)) + " ms, p95 " +
           std::to_string(percentile(latencies, 0.95)) + " ms, p99 " + std::to_string(percentile(latencies, 0.99)) +
           " ms)";
}

// The screen the benchmarks run on: Qt's offscreen platform given a
// 1920 x 1080 screen by its configuration file, written to the folder.
// What QT_QPA_PLATFORM is to be set to before the application starts.
inline QByteArray benchScreenPlatform(const std::string& folder)
{
    const std::string path = folder + "/bench-screen.json";
    if (FILE* f = std::fopen(path.c_str(), "w")) {
        std::fputs("{\"screens\": [{\"name\": \"bench\", \"x\": 0, \"y\": 0, \"width\": 1920, "
                   "\"height\": 1080, \"logicalDpi\": 96, \"logicalBaseDpi\": 96, \"dpr\": 1}]}\n",
                   f);
        std::fclose(f);
        return QByteArray("offscreen:configfile=") + QByteArray::fromStdString(path);
    }
    return QByteArray("offscreen");
}

// The screen's size as counters of the run.
inline void reportScreen(benchmark::State& state)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    state.counters["screen_width"] = screen ? screen->size().width() : 0;
    state.counters["screen_height"] = screen ? screen->size().height() : 0;
}

// What the screen shows of the widget, read back from it.
inline QImage screenPixels(QWidget* w)
{
    QWidget* top = w->window();
    QScreen* screen = top->screen();
    if (!screen)
        return QImage();
    const QPoint at = w->mapTo(top, QPoint(0, 0));
    return screen->grabWindow(top->winId(), at.x(), at.y(), w->width(), w->height()).toImage();
}

// Events timed from their sending to the screen showing their frame: the
// frame painted, then the widget's pixels read back from the screen. An
// event whose pixels on the screen did not change is counted unseen.
struct ScreenFrames {
    QImage last;
    int unseen = 0;
    explicit ScreenFrames(QWidget* w) : last(screenPixels(w)) {}
    template <class Send> double time(QWidget* w, Send send)
    {
        const Clock::time_point t0 = Clock::now();
        send();
        w->repaint();
        QImage now = screenPixels(w);
        const double d = ms(Clock::now() - t0);
        unseen += now == last;
        last = std::move(now);
        return d;
    }
    // The screen read again, after events that were not timed.
    void reread(QWidget* w) { last = screenPixels(w); }
};

// A pen with pressure, as a tablet driver announces one.
inline QPointingDevice* benchPen()
{
    static QPointingDevice* pen =
        new QPointingDevice(QStringLiteral("bench pen"), 7101, QInputDevice::DeviceType::Stylus,
                            QPointingDevice::PointerType::Pen,
                            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 0);
    return pen;
}

// A tablet press, move or release at (x, y) of the widget, pressure 0.6.
inline void sendPen(QWidget* w, QEvent::Type type, double x, double y, quint64 stampMs)
{
    const QPointF local(x, y);
    const Qt::MouseButton button = type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::TabletRelease ? Qt::NoButton : Qt::LeftButton;
    QTabletEvent e(type, benchPen(), local, w->mapToGlobal(local), 0.6, 0.0f, 0.0f, 0.0f, 0.0, 0.0f,
                   Qt::NoModifier, button, buttons);
    e.setTimestamp(stampMs);
    QApplication::sendEvent(w, &e);
}

// A left-button press, move or release at (x, y) of the widget.
inline void sendMouse(QWidget* w, QEvent::Type type, double x, double y, quint64 stampMs)
{
    const QPointF local(x, y);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, local, w->mapToGlobal(local), button, buttons, Qt::NoModifier);
    e.setTimestamp(stampMs);
    QApplication::sendEvent(w, &e);
}

// One event sent and the frame that shows it painted, in ms.
template <class Send> double eventToFrame(QWidget* w, Send send)
{
    const Clock::time_point t0 = Clock::now();
    send();
    w->repaint();
    return ms(Clock::now() - t0);
}

} // namespace deskbench
