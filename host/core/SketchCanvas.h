// The canvas of a drawing's window: it draws the strokes and the one being
// drawn through the render backend onto the pane's back buffer, keeps the
// view camera, and takes the view's own input (wheel zoom, middle-button
// pan); everything else goes on to the window's running command.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <QImage>
#include <QTimer>

#include "ViewCamera.h"
#include "Widgets/InteractivePane.h"

#if KR_HOST_CURVES
#include "GeometryDefinitions/Camera.h"
#endif

namespace krHost {

class CurveCallInfo;
class CurveModelView;
class HostStroke;
class Sketch;

class SketchCanvas : public krUI::InteractivePane {
public:
    SketchCanvas();
    ~SketchCanvas() override;

    void setSketch(Sketch* sketch);
    Sketch* sketch() const { return m_sketch; }
    ViewCamera& camera() { return m_camera; }

    // The stroke being drawn, in canvas units; shown over the others.
    void setLiveStroke(const std::vector<double>* points);
    // The drawing changed: repaint it.
    void sketchChanged();
    // One stroke joined the drawing: it is drawn over the others.
    void strokeAdded(const HostStroke* stroke);
    // Frames every stroke (the view stays when there are none).
    void fitAll();
    // A view move runs, or its frames still show the drawing moved rather
    // than drawn at the view.
    bool isMoving() const { return m_camera.isMoving() || m_settle.isActive(); }
    // Draws the drawing at the view now, ending a move's moved frames.
    void settleView();
    // Time a view must rest before the drawing is drawn at it again.
    static int settleMilliseconds() { return 120; }

    void initializeGL(uintptr_t nativeWindow) override;
    void resizeGL(int width, int height) override;
    void redrawGL() override;
    void handleOutOfMemory(const char* message) override;

    void forwardEvent(krUI::WheelEvent& event) override;
    void forwardEvent(krUI::MouseEvent& event) override;
    void forwardEvent(krUI::TabletEvent& event) override;
    void forwardEvent(krUI::KeyEvent& event) override;

    // Units a wheel step of 15 degrees zooms by.
    static double wheelStepFactor() { return 1.25; }
    int frames() const { return m_frames; }

private:
    // Picking and the curve model's manipulators see the event first.
    bool routeToCurves(krUI::Event& event);
    void drawPolyline(class LineSink& sink, const std::vector<double>& points);
    const std::vector<double>& polylineOf(const class HostStroke* stroke);

    Sketch* m_sketch = nullptr;
    ViewCamera m_camera;
    const std::vector<double>* m_live = nullptr;
    bool m_panning = false;
    QTimer m_motion;
    std::map<const HostStroke*, std::vector<double>> m_polylines;
    int m_frames = 0;
    // The finished strokes as last drawn, and the view they were drawn at:
    // a stroke's first frame copies them under the live stroke, and each
    // later one adds the new samples' piece to the frame before.
    QImage m_layer;
    // Samples of the live stroke the last frame shows, and that frame.
    size_t m_liveDrawn = 0;
    qint64 m_liveFrame = 0;
    bool m_layerValid = false;
    double m_layerView[3] = {0, 0, 0};
    // While the view moves, frames show the layer moved and scaled to the
    // new view (as fast as a bare widget showing an image); the drawing is
    // drawn exactly at the view once it has rested.
    bool drawMoved(QImage& image, const double view[3]);
    QImage m_moved;
    double m_movedView[3] = {0, 0, 0};
    QTimer m_settle;
    bool m_settleNow = false;
#if KR_HOST_CURVES
    // The curve model's view of the drawing, drawn over the host strokes.
    void drawCurves(QImage& image);
    std::unique_ptr<CurveModelView> m_curves;
    std::unique_ptr<CurveCallInfo> m_curveCall;
    krGeom::Camera m_curveCamera;
#endif
};

} // namespace krHost
