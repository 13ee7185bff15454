#include "ViewCamera.h"

#include <algorithm>
#include <cmath>

#include <QTimerEvent>

namespace krHost {

using namespace Orbwell;

namespace {

// Far enough that zooming in by the distance never reaches the target.
constexpr double kEyeDistance = 1.0e6;

} // namespace

ViewCamera::ViewCamera()
{
    m_camera.position = Vector3(0, 0, kEyeDistance);
    m_camera.target = Vector3(0, 0, 0);
    m_camera.pivot = m_camera.target;
    m_camera.upVector = Vector3(0, 1, 0);
    m_camera.projection = Orthographic;
    // The fit frames through the view's angles even when orthographic.
    m_camera.SetHorizontalFOV(30);
    m_camera.SetVerticalFOV(30);
    m_camera.orthoWidth = 1;
    m_camera.orthoHeight = 1;
    GetApplicationParameters().useProjectionTransitions = false;
    GetApplicationParameters().globalBoundGeometry = BoundGeometryBox;
    ApplyCamera(m_camera);
}

void ViewCamera::ApplyCamera(const CameraParameters& camera)
{
    m_camera = camera;
    // A flat canvas: the eye stays straight above the target, upright.
    m_camera.position = Vector3(m_camera.target.x, m_camera.target.y, m_camera.position.z);
    m_camera.target.z = 0;
    m_camera.upVector = Vector3(0, 1, 0);
    m_camera.pivot = m_camera.target;
    m_camera.projection = Orthographic;
    if (!(m_camera.orthoWidth > 0))
        m_camera.orthoWidth = 1;
    m_camera.orthoWidth = std::clamp(m_camera.orthoWidth, m_width / kMaxPixelsPerUnit, m_width / kMinPixelsPerUnit);
    // One unit a pixel across both axes.
    m_camera.orthoHeight = m_camera.orthoWidth * m_height / m_width;
    if (m_camera.position.z < 1)
        m_camera.position.z = kEyeDistance;
}

void ViewCamera::ReadCamera(CameraParameters& camera)
{
    camera = m_camera;
}

void ViewCamera::Redraw()
{
    if (onRedraw)
        onRedraw();
}

void ViewCamera::RecalculateGlobalBounds()
{
    ApplicationParameters& s = GetApplicationParameters();
    s.globalBoundGeometry = BoundGeometryBox;
    s.globalBoundingBox = m_fitBox;
    s.globalBoundingCenter = m_fitBox.center;
}

void ViewCamera::setViewport(int width, int height)
{
    const double upp = unitsPerPixel();
    const int oldWidth = m_width, oldHeight = m_height;
    m_width = width > 0 ? width : 1;
    m_height = height > 0 ? height : 1;
    GetApplicationParameters().viewportWidth = m_width;
    GetApplicationParameters().viewportHeight = m_height;
    m_camera.orthoWidth = upp * m_width;
    ApplyCamera(m_camera);
    // A window that settles after Home (its frame, menus or panels laid out
    // late) keeps the drawing framed for the size it ends at.
    if (m_fitted && (m_width != oldWidth || m_height != oldHeight))
        refit();
}

void ViewCamera::refit()
{
    if (IsShotActive()) {
        // The running fit aimed at the old size: it goes on to the new one.
        FitAllToView();
        step();
        return;
    }
    CameraParameters fitted = m_camera;
    Vector3 up(0, 1, 0);
    FitBoundingBoxToView(m_fitBox.center, m_fitBox, Vector3(0, 0, -1), up, fitted);
    ApplyCamera(fitted);
    m_camera.position.z = kEyeDistance;
    Redraw();
}

double ViewCamera::unitsPerPixel() const
{
    return m_camera.orthoWidth / m_width;
}

void ViewCamera::toCanvas(double px, double py, double& x, double& y) const
{
    const double upp = unitsPerPixel();
    x = m_camera.target.x + (px - 0.5 * m_width) * upp;
    y = m_camera.target.y + (py - 0.5 * m_height) * upp;
}

void ViewCamera::toPixels(double x, double y, double& px, double& py) const
{
    const double upp = unitsPerPixel();
    px = (x - m_camera.target.x) / upp + 0.5 * m_width;
    py = (y - m_camera.target.y) / upp + 0.5 * m_height;
}

void ViewCamera::setView(double centreX, double centreY, double unitsPerPixel)
{
    m_fitted = false;
    m_camera.target = Vector3(centreX, centreY, 0);
    m_camera.orthoWidth = unitsPerPixel * m_width;
    ApplyCamera(m_camera);
}

void ViewCamera::zoomAt(double px, double py, double factor)
{
    if (!(factor > 0))
        return;
    // At the end of the range the view stays put rather than slide.
    const double upp = unitsPerPixel();
    factor = upp / std::clamp(upp / factor, 1 / kMaxPixelsPerUnit, 1 / kMinPixelsPerUnit);
    if (std::fabs(factor - 1) < 1e-12)
        return;
    m_fitted = false;
    double cx, cy;
    toCanvas(px, py, cx, cy);
    // The centre moves towards the point by the part of its distance that
    // the zoom takes away; the eye closes in by the same part.
    PanZoomShotParameters shot;
    shot.duration = 0;
    shot.leftRightDistance = (cx - m_camera.target.x) * (1 - 1 / factor);
    shot.upDownDistance = (cy - m_camera.target.y) * (1 - 1 / factor);
    shot.inOutDistance = (m_camera.target - m_camera.position).Length() * (1 - 1 / factor);
    BeginShot(shot);
    PerformOperations();
    // The eye goes back up; the view's size keeps the zoom.
    m_camera.position.z = kEyeDistance;
}

void ViewCamera::beginPan(double px, double py)
{
    m_fitted = false;
    BeginOperation(OperationPan, static_cast<int>(std::lround(px)), windowY(py));
}

void ViewCamera::movePan(double px, double py)
{
    UpdateOperationParams(static_cast<int>(std::lround(px)), windowY(py), OperationPan);
    PerformOperations();
}

void ViewCamera::endPan()
{
    EndOperation(OperationPan);
}

void ViewCamera::fit(double x0, double y0, double x1, double y1)
{
    // A margin of a twentieth all round; a point gets a size of its own.
    const double w = std::fmax(x1 - x0, 1e-6), h = std::fmax(y1 - y0, 1e-6);
    m_fitBox = Box3(Vector3(0.5 * (x0 + x1), 0.5 * (y0 + y1), 0), Vector3(0.55 * w, 0.55 * h, 0));
    m_fitted = true;
    FitAllToView();
    step();
}

bool ViewCamera::isMoving() const
{
    return IsShotActive() || IsOperationActive(OperationPan);
}

void ViewCamera::step()
{
    if (IsShotActive()) {
        PerformOperations();
        m_camera.position.z = kEyeDistance;
    }
}

// ---- timers --------------------------------------------------------------------

QtTimerService::QtTimerService()
{
    SetTimerService(this);
}

QtTimerService::~QtTimerService()
{
    if (GetTimerService() == this)
        SetTimerService(nullptr);
}

uint32_t QtTimerService::SetTimer(uint32_t milliseconds)
{
    const int qt = startTimer(static_cast<int>(milliseconds));
    if (qt == 0)
        return 0;
    m_timers[qt] = m_next;
    return m_next++;
}

void QtTimerService::KillTimer(uint32_t id)
{
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
        if (it->second == id) {
            killTimer(it->first);
            m_timers.erase(it);
            return;
        }
}

void QtTimerService::timerEvent(QTimerEvent* event)
{
    auto it = m_timers.find(event->timerId());
    if (it != m_timers.end())
        DispatchIntervalTimer(it->second);
}

} // namespace krHost
