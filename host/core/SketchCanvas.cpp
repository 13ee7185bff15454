#include "SketchCanvas.h"

#include <algorithm>
#include <cstdio>

#include <QPainter>
#include <QTransform>

#include "Render/Backend/Conversions.h"
#include "Render/Backend/DrawContext.h"
#include "Sketch.h"
#include "StrokeFit.h"
#include "Widgets/QtInteractivePane.h"

#if KR_HOST_CURVES
#include "CurveView.h"
#endif

namespace krHost {

// The back buffer's device, machine and context for one frame.
class LineSink {
public:
    explicit LineSink(QImage& image) : device(image), machine(device), context(machine)
    {
        device.setAntialiasing(true);
        lines = &static_cast<krRen::LineDrawOutput&>(context.lineOutput());
        lines->setColour(krRen::Color8(20, 20, 30, 255));
        lines->solidInstance()->asFloat(lines->solidInstance()->find("Width"), 2.0f);
    }
    krQRV::QPainterDevice device;
    krRen::QRVMachine machine;
    krRen::DrawContext context;
    krRen::LineDrawOutput* lines;
    std::vector<float> xyz;
};

namespace {

// Canvas units to the image's pixels, y turned down; a pane position names
// the image pixel whose top left corner it is, and is drawn at its centre
// (the pane counts rows up from its bottom edge).
krQRV::DevMatrix canvasView(const ViewCamera& camera, const QImage& image)
{
    const double upp = camera.unitsPerPixel();
    krQRV::DevMatrix view = krQRV::DevMatrix::identity();
    view.at(0, 0) = static_cast<float>(1 / upp);
    view.at(1, 1) = static_cast<float>(-1 / upp);
    view.at(3, 0) = static_cast<float>(0.5 * image.width() + 0.5 - camera.centreX() / upp);
    view.at(3, 1) = static_cast<float>(0.5 * image.height() + 0.5 + camera.centreY() / upp);
    return view;
}

} // namespace

SketchCanvas::SketchCanvas()
{
    m_camera.onRedraw = [this] { addUpdate(); };
    // While a fit runs, frames come from the timer.
    m_motion.setInterval(16);
    // Frames a timer asks for are drawn at once: no input event comes to
    // draw what is pending.
    QObject::connect(&m_motion, &QTimer::timeout, [this] {
        m_camera.step();
        if (!m_camera.isMoving())
            m_motion.stop();
        updateAllPending();
    });
    m_settle.setSingleShot(true);
    m_settle.setInterval(settleMilliseconds());
    QObject::connect(&m_settle, &QTimer::timeout, [this] { settleView(); });
}

void SketchCanvas::settleView()
{
    m_settle.stop();
    m_settleNow = true;
    addUpdate();
    updateAllPending();
}

SketchCanvas::~SketchCanvas()
{
    setSketch(nullptr);
}

void SketchCanvas::setSketch(Sketch* sketch)
{
#if KR_HOST_CURVES
    m_curveCall.reset();
    m_curves.reset();
    if (sketch && sketch->root() && sketch->curveGroup()) {
        m_curves.reset(new CurveModelView(sketch->root()));
        m_curveCall.reset(new CurveCallInfo(sketch->root(), m_curveCamera));
        m_curves->prepare(*m_curveCall);
    }
#endif
    m_sketch = sketch;
    m_polylines.clear();
    m_layerValid = false;
    addUpdate();
}

void SketchCanvas::setLiveStroke(const std::vector<double>* points)
{
    // Another stroke (or none) starts its frames afresh.
    if (points != m_live)
        m_liveDrawn = 0;
    m_live = points;
    addUpdate();
}

void SketchCanvas::sketchChanged()
{
    // Strokes that left the drawing for good take their lines with them.
    if (m_sketch) {
        std::map<const HostStroke*, std::vector<double>> kept;
        for (HostStroke* s : m_sketch->strokes()) {
            auto it = m_polylines.find(s);
            if (it != m_polylines.end())
                kept[s] = std::move(it->second);
        }
        m_polylines.swap(kept);
    }
    m_layerValid = false;
    addUpdate();
}

void SketchCanvas::strokeAdded(const HostStroke* stroke)
{
    const double view[3] = {m_camera.centreX(), m_camera.centreY(), m_camera.unitsPerPixel()};
    // A layer of another view (a move not yet settled) is drawn again whole.
    if (!std::equal(view, view + 3, m_layerView))
        m_layerValid = false;
    if (m_layerValid && stroke) {
        m_liveDrawn = 0;
        LineSink sink(m_layer);
        sink.device.setView(canvasView(m_camera, m_layer));
        drawPolyline(sink, polylineOf(stroke));
        sink.device.end();
    }
    addUpdate();
}

void SketchCanvas::fitAll()
{
    double x0, y0, x1, y1;
    if (!m_sketch || !m_sketch->bounds(x0, y0, x1, y1))
        return;
    m_camera.fit(x0, y0, x1, y1);
    if (m_camera.isMoving())
        m_motion.start();
    addUpdate();
}

void SketchCanvas::initializeGL(uintptr_t) {}

void SketchCanvas::resizeGL(int width, int height)
{
    m_camera.setViewport(width, height);
}

const std::vector<double>& SketchCanvas::polylineOf(const HostStroke* stroke)
{
    auto it = m_polylines.find(stroke);
    if (it != m_polylines.end())
        return it->second;
    std::vector<double>& line = m_polylines[stroke];
    strokePolyline(stroke->segments, 16, line);
    return line;
}

void SketchCanvas::drawPolyline(LineSink& sink, const std::vector<double>& points)
{
    const size_t n = points.size() / 2;
    if (n < 2)
        return;
    sink.xyz.resize(3 * n);
    for (size_t i = 0; i < n; ++i) {
        sink.xyz[3 * i] = static_cast<float>(points[2 * i]);
        sink.xyz[3 * i + 1] = static_cast<float>(points[2 * i + 1]);
        sink.xyz[3 * i + 2] = 0.0f;
    }
    sink.lines->lineStrip(static_cast<int>(n), sink.xyz.data());
}

void SketchCanvas::redrawGL()
{
    krUI::QtInteractivePane* qt = getQtInteractivePane();
    if (!qt)
        return;
    QImage& image = qt->backBuffer();
    ++m_frames;
    if (image.width() != m_camera.width() || image.height() != m_camera.height())
        m_camera.setViewport(image.width(), image.height());
    const double view[3] = {m_camera.centreX(), m_camera.centreY(), m_camera.unitsPerPixel()};
    const bool sameView = std::equal(view, view + 3, m_layerView);
    if (m_layerValid && m_layer.size() == image.size() && !sameView && drawMoved(image, view))
        return;
    if (!m_layerValid || m_layer.size() != image.size() || !sameView) {
        m_liveDrawn = 0;
        m_layer = QImage(image.size(), QImage::Format_ARGB32_Premultiplied);
        m_layer.fill(QColor(255, 255, 255));
        LineSink sink(m_layer);
        sink.device.setView(canvasView(m_camera, m_layer));
        if (m_sketch)
            for (HostStroke* s : m_sketch->strokes())
                drawPolyline(sink, polylineOf(s));
        sink.device.end();
#if KR_HOST_CURVES
        drawCurves(m_layer);
#endif
        std::copy(view, view + 3, m_layerView);
        m_layerValid = true;
    }
    m_settleNow = false;
    m_settle.stop();
    const size_t live = m_live ? m_live->size() / 2 : 0;
    if (live < 2) {
        m_liveDrawn = 0;
        image = m_layer; // shared: nothing draws on it
        return;
    }
    // The last frame shows the layer and the live stroke up to a point: a
    // new sample adds its piece of line to it, rather than the layer copied
    // and the whole stroke drawn again at every event.
    const bool goesOn = m_liveDrawn >= 2 && m_liveDrawn <= live && image.cacheKey() == m_liveFrame;
    if (!goesOn)
        image = m_layer.copy();
    if (!goesOn || live > m_liveDrawn) {
        LineSink sink(image);
        sink.device.setView(canvasView(m_camera, image));
        if (goesOn) {
            const std::vector<double> piece(m_live->begin() + static_cast<std::ptrdiff_t>(2 * (m_liveDrawn - 1)),
                                            m_live->end());
            drawPolyline(sink, piece);
        } else {
            drawPolyline(sink, *m_live);
        }
        sink.device.end();
    }
    m_liveDrawn = live;
    m_liveFrame = image.cacheKey();
}

bool SketchCanvas::drawMoved(QImage& image, const double view[3])
{
    // Scaled this far, the layer's pixels would show as blocks or specks.
    const double scale = m_layerView[2] / view[2];
    if (m_settleNow || scale > 8 || scale < 1.0 / 8)
        return false;
    // Pixels of the layer's view to pixels of this one (both as canvasView
    // maps canvas units).
    const double ax = 0.5 * image.width() + 0.5, ay = 0.5 * image.height() + 0.5;
    const QTransform moved(scale, 0, 0, scale, ax * (1 - scale) + (m_layerView[0] - view[0]) / view[2],
                           ay * (1 - scale) - (m_layerView[1] - view[1]) / view[2]);
    // Not shared with the last frame, so drawn in place.
    image = QImage();
    if (m_moved.size() != m_layer.size())
        m_moved = QImage(m_layer.size(), QImage::Format_ARGB32_Premultiplied);
    m_moved.fill(QColor(255, 255, 255));
    {
        QPainter painter(&m_moved);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.setTransform(moved);
        painter.drawImage(0, 0, m_layer);
    }
    if (m_live && m_live->size() >= 4) {
        LineSink sink(m_moved);
        sink.device.setView(canvasView(m_camera, m_moved));
        drawPolyline(sink, *m_live);
        sink.device.end();
    }
    image = m_moved;
    m_liveDrawn = 0;
    // The view rests from its last change on, whatever else asks for frames.
    if (!m_settle.isActive() || !std::equal(view, view + 3, m_movedView)) {
        std::copy(view, view + 3, m_movedView);
        m_settle.start();
    }
    return true;
}

#if KR_HOST_CURVES
void SketchCanvas::drawCurves(QImage& image)
{
    if (!m_curves)
        return;
    // Screen-space sizes (handles, pick radii) follow the pane and its view.
    matchCurveCamera(m_camera, m_curveCamera);
    m_curves->world().update(*m_curveCall);
    m_curves->world().draw(image, canvasView(m_camera, image));
    m_curves->world().getRefresh().scheduleRedraw();
}
#endif

void SketchCanvas::handleOutOfMemory(const char* message)
{
    std::fprintf(stderr, "quillcraft: %s\n", message);
}

void SketchCanvas::forwardEvent(krUI::WheelEvent& event)
{
    if (event.isVertical() && event.getDelta() != 0) {
        const krLinear::Point2& at = event.getLocalXY();
        m_camera.zoomAt(at[0], at[1], std::pow(wheelStepFactor(), event.getDelta() / 15.0));
        addUpdate();
    }
    event.setHandled(true);
    updateAllPending();
}

void SketchCanvas::forwardEvent(krUI::MouseEvent& event)
{
    const krLinear::Point2& at = event.getLocalXY();
    const bool middle = event.newButton() == krUI::MouseEvent::MiddleButton;
    if (middle && event.isButtonPress() && !m_panning) {
        m_panning = true;
        m_camera.beginPan(at[0], at[1]);
        return;
    }
    if (m_panning) {
        if (middle && event.isButtonRelease()) {
            m_camera.movePan(at[0], at[1]);
            m_camera.endPan();
            m_panning = false;
        } else {
            m_camera.movePan(at[0], at[1]);
        }
        addUpdate();
        updateAllPending();
        return;
    }
    if (routeToCurves(event))
        return;
    krUI::InteractivePane::forwardEvent(event);
}

void SketchCanvas::forwardEvent(krUI::TabletEvent& event)
{
    if (routeToCurves(event))
        return;
    krUI::InteractivePane::forwardEvent(event);
}

void SketchCanvas::forwardEvent(krUI::KeyEvent& event)
{
    if (routeToCurves(event))
        return;
    krUI::InteractivePane::forwardEvent(event);
}

bool SketchCanvas::routeToCurves(krUI::Event& event)
{
#if KR_HOST_CURVES
    if (m_curves) {
        matchCurveCamera(m_camera, m_curveCamera);
        if (m_curves->route(*m_curveCall, event)) {
            event.setHandled(true);
            addUpdate();
            updateAllPending();
            return true;
        }
    }
#else
    (void)event;
#endif
    return false;
}

} // namespace krHost
