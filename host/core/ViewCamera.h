// The canvas's orthographic camera behind the view navigation: the library
// runs pan, zoom and fit on it and the canvas reads where it looks. Pixels
// are the pane's, x right and y up from the bottom edge; canvas units are
// the drawing's, y up.
#pragma once

#include <functional>
#include <map>

#include <QObject>

#include "ViewNavigation/CameraOperations.h"
#include "ViewNavigation/IntervalTimer.h"

namespace krHost {

class ViewCamera : public Orbwell::CameraOperations {
public:
    // The zoom range, in pane pixels a canvas unit: the curve model's 2D
    // camera keeps to it, and picking must see what the pane shows.
    static constexpr double kMinPixelsPerUnit = 0.05;
    static constexpr double kMaxPixelsPerUnit = 50.0;

    ViewCamera();

    void ApplyCamera(const Orbwell::CameraParameters& camera) override;
    void ReadCamera(Orbwell::CameraParameters& camera) override;
    void Redraw() override;
    void RecalculateGlobalBounds() override;

    // Keeps the centre and the units a pixel; after a fit, until the view
    // is zoomed, panned or set, frames the fitted box again instead.
    void setViewport(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }
    double unitsPerPixel() const;
    void toCanvas(double px, double py, double& x, double& y) const;
    void toPixels(double x, double y, double& px, double& py) const;
    double centreX() const { return m_camera.target.x; }
    double centreY() const { return m_camera.target.y; }
    // The same view as another camera's, sized to this viewport.
    void setView(double centreX, double centreY, double unitsPerPixel);

    // Zoom by `factor` (above 1 closer) keeping the canvas point under the
    // pixel where it is.
    void zoomAt(double px, double py, double factor);
    void beginPan(double px, double py);
    void movePan(double px, double py);
    void endPan();
    // Frames the box, as the library's fit transition does over its time.
    void fit(double x0, double y0, double x1, double y1);
    // A pan, zoom or fit still running.
    bool isMoving() const;
    // One frame of what runs; the timer calls it.
    void step();

    std::function<void()> onRedraw;

private:
    int windowY(double py) const { return static_cast<int>(std::lround(m_height - py)); }
    // The last fit's box framed at the viewport's size.
    void refit();

    Orbwell::CameraParameters m_camera;
    int m_width = 1;
    int m_height = 1;
    Orbwell::Box3 m_fitBox;
    // The view is the last fit's: a new size frames its box again.
    bool m_fitted = false;
};

// Qt timers for the library's interval timers.
class QtTimerService : public QObject, public Orbwell::TimerService {
public:
    QtTimerService();
    ~QtTimerService() override;
    uint32_t SetTimer(uint32_t milliseconds) override;
    void KillTimer(uint32_t id) override;
    int count() const { return static_cast<int>(m_timers.size()); }

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    std::map<int, uint32_t> m_timers; // Qt's id -> ours
    uint32_t m_next = 1;
};

} // namespace krHost
