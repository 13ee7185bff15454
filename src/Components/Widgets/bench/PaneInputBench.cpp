// A 1000 Hz pen stream into the canvas pane and a command that does
// nothing, with motion merging on (hovering) and off (a stroke of a command
// that wants every event), beside the floor: a plain QWidget whose
// tabletEvent only records the event (Qt's own delivery and nothing else).
#include <benchmark/benchmark.h>

#include <vector>

#include <QApplication>
#include <QPointingDevice>
#include <QTabletEvent>

#include "UICommands/Application.h"
#include "UICommands/CommandController.h"
#include "UICommands/Commands.h"
#include "UICommands/Document.h"
#include "UICommands/Window.h"
#include "WidgetBenchSupport.h"
#include "Widgets/InteractivePane.h"
#include "Widgets/QtInteractivePane.h"
#include "Widgets/TabletOffset.h"

namespace {


// One device serves all events of the run. It is never deleted, so no event can outlive it.
QPointingDevice* benchPen()
{
    static QPointingDevice* pen = new QPointingDevice(
        QStringLiteral("bench pen"), 9000, QInputDevice::DeviceType::Stylus, QPointingDevice::PointerType::Pen,
        QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 0);
    return pen;
}

struct Stroke {
    double x, y, pressure;
};

// One second of a 1000 Hz stream: a slow curve across the canvas.
const std::vector<Stroke>& stream()
{
    static std::vector<Stroke> s = [] {
        std::vector<Stroke> v;
        // x runs from 20.25 to 319.95 and y climbs from 30 to 129.5 five times over, so every
        // point stays inside the 400 by 300 widgets that receive the stream.
        for (int i = 0; i < 1000; ++i)
            v.push_back({20.0 + i * 0.3 + 0.25, 30.0 + (i % 200) * 0.5, 0.5});
        return v;
    }();
    return s;
}

// Only the tablet handler does any work, storing one number, so the measured time is that of the
// delivery path and not of a command. The constructor's flag decides whether motion events may be
// merged for this command.
class IdleTool : public krUI::ContinuousCommandDefn {
public:
    explicit IdleTool(bool compress) : krUI::ContinuousCommandDefn(krString::CString("idle"))
    {
        setCompressMotionEvents(compress);
    }
    void commandSelected(krUI::CallInfo&) override {}
    void newInteraction(krUI::CallInfo&, bool) override {}
    void commandUnselected(krUI::CallInfo&) override {}
    void start(krUI::CallInfo&) override {}
    void stop(krUI::CallInfo&) override {}
    void handleEvent(krUI::CallInfo&, krUI::TabletEvent& e) override { last = e.getPressure(); }
    void handleEvent(krUI::CallInfo&, krUI::WheelEvent&) override {}
    void handleEvent(krUI::CallInfo&, krUI::MouseEvent&) override {}
    void handleEvent(krUI::CallInfo&, krUI::KeyEvent&) override {}
    double last = 0;
};

class BenchWindow : public krUI::DocumentWindow {
public:
    explicit BenchWindow(krUI::DocumentInstance* instance) : krUI::DocumentWindow(instance) {}
    krUI::InteractivePane* getInteractivePane() override { return nullptr; }
};

class BenchCanvas : public krUI::InteractivePane {
public:
    void initializeGL(uintptr_t) override {}
    void resizeGL(int, int) override {}
    void redrawGL() override {}
    void handleOutOfMemory(const char*) override {}
};

// Stands in for the QCursor query that the offset corrector makes while the pen hovers. With the
// pointer reported at the pen, the offsets it learns are only what pixel rounding leaves over,
// half a pixel at most.
void pointerAtPen(double x, double y, double& px, double& py)
{
    px = x;
    py = y;
}

// The floor: Qt delivers, the widget records.
class RecordingWidget : public QWidget {
public:
    void tabletEvent(QTabletEvent* e) override
    {
        seen.push_back({e->position().x(), e->position().y(), e->pressure()});
        e->accept();
    }
    std::vector<Stroke> seen;
};

// Delivers synchronously, so the event can live on the stack. A move names no changed button,
// while press and release name the left one; the held buttons follow from the pressure, so a
// release must be sent with pressure 0.
void send(QWidget& w, QEvent::Type type, const Stroke& s, double pressure)
{
    QPointF local(s.x, s.y);
    QPointF global = w.mapToGlobal(QPointF(0, 0)) + local;
    QTabletEvent e(type, benchPen(), local, global, pressure, 0, 0, 0, 0, 0, Qt::NoModifier,
                   type == QEvent::TabletMove ? Qt::NoButton : Qt::LeftButton,
                   pressure > 0 ? Qt::LeftButton : Qt::NoButton);
    QApplication::sendEvent(&w, &e);
}

// merging 1: hovering with merged motion, the slot delivered every 16
// events (a turn of the event loop); merging 0: a stroke of a command that
// takes every event.
void BM_PaneStream(benchmark::State& state)
{
    widgetBenchApp();
    bool merging = state.range(0) != 0;
    kr::Reference<krUI::Application> app(new krUI::Application);
    kr::Reference<krUI::Document> doc(new krUI::Document(app.get()));
    kr::Reference<krUI::DocumentInstance> instance(new krUI::DocumentInstance(doc.get()));
    BenchWindow* window = new BenchWindow(instance.get());
    kr::Reference<IdleTool> tool(new IdleTool(merging));
    kr::Reference<krUI::CommandInstance> command(new krUI::CommandInstance(tool.get()));
    kr::Reference<BenchCanvas> canvas(new BenchCanvas);
    canvas->setWindow(window);
    auto* qt = new krUI::QtInteractivePane(canvas.get(), nullptr);
    canvas->setQtInteractivePane(qt, qt);
    canvas->realizePane();
    qt->setGeometry(10, 10, 400, 300);
    qt->show();
    qt->repaint();
    QCoreApplication::processEvents();
    instance->getCommandController().select(window, command.get());
    // The corrector is shared by the whole process, so the source set here has to be taken back
    // before the benchmark returns.
    krUI::TabletOffsetFixer::getInstance().setPointerSource(&pointerAtPen);
    const std::vector<Stroke>& s = stream();
    // The press comes before the timed loop, so that every timed move belongs to a stroke already
    // under way.
    if (!merging)
        send(*qt, QEvent::TabletPress, s[0], 0.5);
    size_t i = 0;
    for (auto _ : state) {
        send(*qt, QEvent::TabletMove, s[i], merging ? 0.0 : 0.5);
        if (++i == s.size())
            i = 0;
        // i has already advanced, so the flush comes after events 16, 32 and so on up to 992, and
        // again when i wraps to 0, which is only 8 events later.
        if (merging && (i & 15) == 0)
            qt->flushCompressEvents();
    }
    if (!merging)
        send(*qt, QEvent::TabletRelease, s[i], 0.0);
    // Delivers any motion still held back while the pane and the command are both alive.
    qt->flushCompressEvents();
    state.SetItemsProcessed(state.iterations());
    krUI::TabletOffsetFixer::getInstance().setPointerSource(nullptr);
    // The command is deselected before the pane is deleted, and the last turn of the event loop
    // clears what the deletion left posted.
    instance->getCommandController().select(nullptr, nullptr);
    delete qt;
    QCoreApplication::processEvents();
}
BENCHMARK(BM_PaneStream)->Arg(1)->Arg(0);

void BM_RecordingWidgetStream(benchmark::State& state)
{
    widgetBenchApp();
    bool hovering = state.range(0) != 0;
    RecordingWidget w;
    // Without tablet tracking Qt withholds pen moves made with no button down, and the hovering
    // run sends nothing else.
    w.setAttribute(Qt::WA_TabletTracking);
    w.setGeometry(10, 10, 400, 300);
    w.show();
    QCoreApplication::processEvents();
    w.seen.reserve(1 << 20);
    const std::vector<Stroke>& s = stream();
    size_t i = 0;
    for (auto _ : state) {
        send(w, QEvent::TabletMove, s[i], hovering ? 0.0 : 0.5);
        if (++i == s.size())
            i = 0;
        // Clearing keeps the capacity, so the vector reserved above never reallocates inside the
        // timed loop.
        if (w.seen.size() == w.seen.capacity())
            w.seen.clear();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordingWidgetStream)->Arg(1)->Arg(0);

}  // namespace
