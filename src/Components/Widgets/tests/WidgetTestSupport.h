// Shared pieces of the toolkit tests: the one Qt application of the
// program (offscreen unless the environment names a platform), a canvas
// pane that records what reaches it, synthetic pen devices and events.
#pragma once

#include <string>
#include <vector>

#include <QApplication>
#include <QByteArray>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTabletEvent>

#include "UICommands/tests/CommandHost.h"
#include "Widgets/InteractivePane.h"
#include "Widgets/QtApplication.h"
#include "Widgets/QtInteractivePane.h"
#include "Widgets/TabletOffset.h"

namespace widgetTest {

inline krUI::QtApplicationObject& appObject()
{
    static krUI::QtApplicationObject* object = [] {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", QByteArray("offscreen"));
        auto* o = new krUI::QtApplicationObject;
        o->init();
        return o;
    }();
    return *object;
}

inline krString::IString ws(const char* text)
{
    return krString::IString(text, krString::UTF8Encoding);
}

// A canvas as the host derives it: it records the events the pane
// forwards and counts its draws, and paints its back buffer grey.
class Canvas : public krUI::InteractivePane {
public:
    void initializeGL(uintptr_t) override { ++inits; }
    void resizeGL(int w, int h) override
    {
        width = w;
        height = h;
        if (onResize)
            onResize();
    }
    void redrawGL() override
    {
        ++draws;
        if (krUI::QtInteractivePane* q = getQtInteractivePane())
            q->backBuffer().fill(QColor(90, 90, 90));
        if (onDraw)
            onDraw();
    }
    void handleOutOfMemory(const char* message) override { oom.push_back(message); }

    void forwardEvent(krUI::MouseEvent& e) override
    {
        mice.push_back(e);
        order.push_back('m');
        if (passOn)
            krUI::InteractivePane::forwardEvent(e);
    }
    void forwardEvent(krUI::TabletEvent& e) override
    {
        pens.push_back(e);
        order.push_back('t');
        if (passOn)
            krUI::InteractivePane::forwardEvent(e);
    }
    void forwardEvent(krUI::KeyEvent& e) override
    {
        keys.push_back(e);
        order.push_back('k');
        krUI::InteractivePane::forwardEvent(e);
    }
    void forwardEvent(krUI::WheelEvent& e) override
    {
        wheels.push_back(e);
        order.push_back('w');
        krUI::InteractivePane::forwardEvent(e);
    }

    using krUI::InteractivePane::updateGL;

    int inits = 0, draws = 0, width = 0, height = 0;
    bool passOn = true;
    std::function<void()> onDraw, onResize;
    std::vector<std::string> oom;
    std::vector<krUI::MouseEvent> mice;
    std::vector<krUI::TabletEvent> pens;
    std::vector<krUI::KeyEvent> keys;
    std::vector<krUI::WheelEvent> wheels;
    std::string order;
};

// A clock the tests move by hand.
struct ManualClock {
    static double& now()
    {
        static double t = 1000.0;
        return t;
    }
    static double read() { return now(); }
};

inline QPointingDevice* penDevice(QPointingDevice::PointerType pointer = QPointingDevice::PointerType::Pen,
                                  QInputDevice::DeviceType type = QInputDevice::DeviceType::Stylus)
{
    // Kept for the whole run.
    static std::vector<QPointingDevice*>& made = *new std::vector<QPointingDevice*>;
    for (QPointingDevice* d : made)
        if (d->pointerType() == pointer && d->type() == type)
            return d;
    auto* d = new QPointingDevice(QStringLiteral("test pen"), 4000 + qint64(made.size()), type, pointer,
                                  QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 0);
    made.push_back(d);
    return d;
}

// A pen event at a widget position (global position from the widget).
inline void sendPen(QWidget& w, QEvent::Type type, QPointF local, double pressure,
                    QPointingDevice* device = nullptr, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    if (!device)
        device = penDevice();
    QPointF global = w.mapToGlobal(QPointF(0, 0)) + local;
    Qt::MouseButton button = type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton;
    Qt::MouseButtons buttons = (type == QEvent::TabletRelease || pressure <= 0.0) ? Qt::NoButton : Qt::LeftButton;
    QTabletEvent e(type, device, local, global, pressure, 0.0f, 0.0f, 0.0f, 0.0, 0.0f, mods, button, buttons);
    QApplication::sendEvent(&w, &e);
}

inline void sendMouse(QWidget& w, QEvent::Type type, QPointF local, Qt::MouseButton button,
                      Qt::MouseButtons buttons, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QPointF global = w.mapToGlobal(QPointF(0, 0)) + local;
    QMouseEvent e(type, local, global, button, buttons, mods);
    QApplication::sendEvent(&w, &e);
}

// A document host with a canvas and its Qt pane, shown and painted.
struct PaneHost {
    PaneHost(int w = 320, int h = 300)
    {
        appObject();
        canvas = new Canvas;
        canvas->ref();
        canvas->setWindow(host.window);
        qt = new krUI::QtInteractivePane(canvas, nullptr);
        canvas->setQtInteractivePane(qt, qt);
        canvas->realizePane();
        qt->setGeometry(40, 50, w, h);
        qt->show();
        qt->repaint();
        QCoreApplication::processEvents();
        krUI::TabletOffsetFixer::getInstance().setPointerSource(&pointerAtPen);
    }
    ~PaneHost()
    {
        krUI::TabletOffsetFixer::getInstance().setPointerSource(nullptr);
        delete qt;
        canvas->unref();
    }
    // The pointer sits where the pen is: nothing to learn.
    static void pointerAtPen(double penX, double penY, double& x, double& y)
    {
        x = penX;
        y = penY;
    }

    krUITest::Host host;
    Canvas* canvas;
    krUI::QtInteractivePane* qt;
};

}  // namespace widgetTest
