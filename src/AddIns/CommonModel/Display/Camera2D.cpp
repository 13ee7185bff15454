/*
 * Keeps the state of a flat canvas view and turns it into the matrix between canvas and screen.
 * Marking the view dirty has two effects: the matrix is rebuilt at its next read, and listeners
 * hear of the change once, when update() runs. Rotation, scale and mirroring act about the pivot,
 * and moving it through setPivot adjusts the origin so that the picture stays put. The view can
 * also be exported to a 3D camera, or exchanged as two points, an up vector and an extent.
 */
#include "AddIns/CommonModel/Display/Camera2D.h"

#include <algorithm>
#include <cmath>

#include "AddIns/CommonModel/Core/Drawable.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryDefinitions/Camera.h"
#include "GeometryDefinitions/EyeSpaceFrustum.h"
#include "GeometryDefinitions/Viewport.h"

namespace epCommonModel {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kHalfPi = 1.5707963267948966;

bool same(double a, double b)
{
    return std::fabs(a - b) < krLinear::epsilonTol;
}

bool same(const krLinear::Point2& a, const krLinear::Point2& b)
{
    return same(a[0], b[0]) && same(a[1], b[1]);
}

krLinear::Point2 rounded(const krLinear::Point2& p)
{
    return krLinear::Point2(std::floor(p[0] + 0.5), std::floor(p[1] + 0.5));
}

double clampScale(double s)
{
    return std::clamp(s, Camera2D::kMinScale, Camera2D::kMaxScale);
}

krLinear::Point2 apply(const krLinear::ProjMatrix& m, const krLinear::Point2& p)
{
    const double* e = m;
    const double x = p[0] * e[0] + p[1] * e[4] + e[12];
    const double y = p[0] * e[1] + p[1] * e[5] + e[13];
    return krLinear::Point2(x, y);
}

}  // namespace

Camera2D::Camera2D() = default;
Camera2D::~Camera2D() = default;

void Camera2D::setDirty()
{
    m_dirty = true;
    m_matrixValid = false;
}

void Camera2D::update()
{
    if (!m_dirty)
        return;
    // Cleared before the signal, so a listener that changes the camera leaves it dirty for the
    // next update().
    m_dirty = false;
    changed.emit();
}

void Camera2D::setOperationType(int type)
{
    if (type == m_operationType)
        return;
    const int old = m_operationType;
    m_operationType = type;
    // -1 stands for no operation. Leaving it starts an interaction, and returning to it centres
    // the pivot and settles the view. Going from one operation straight to another sends neither
    // signal.
    if (old == -1) {
        interactionStarted.emit();
    } else if (type == -1) {
        setPivot(krLinear::Point2(m_screenSize[0] / 2, m_screenSize[1] / 2));
        viewSettled.emit();
    }
    setDirty();
}

void Camera2D::setScreenSize(const krLinear::Point2& size)
{
    if (same(size, m_screenSize))
        return;
    m_screenSize = size;
    setPivot(krLinear::Point2(size[0] / 2, size[1] / 2));
    screenSizeChanged.emit();
    setDirty();
}

void Camera2D::setScale(double scale)
{
    // A zero or huge scale would make the matrix singular or useless.
    scale = clampScale(scale);
    if (same(scale, m_scale))
        return;
    m_scale = scale;
    setDirty();
}

void Camera2D::setRotationInRadiansClockwise(double radians)
{
    // fmod keeps the sign, so 450 degrees is stored as 90 and -450 as -90, not as 270.
    const double r = std::fmod(radians, kTwoPi);
    if (same(r, m_rotation))
        return;
    m_rotation = r;
    setDirty();
}

void Camera2D::setRotationInDegreesClockwise(double degrees)
{
    setRotationInRadiansClockwise(krLinear::toRadians(degrees));
}

double Camera2D::getRotationInDegreesClockwise() const
{
    return krLinear::toDegrees(m_rotation);
}

void Camera2D::rotateClockwiseInDegrees(int degrees)
{
    const double next = m_rotation + krLinear::toRadians(degrees);
    // The pivot goes to where the canvas centre appears now, before the angle changes, so with no
    // geometry offset the canvas turns about its own middle.
    setPivot(toScreen(krLinear::Point2(m_bounding[0] / 2, m_bounding[1] / 2)));
    setRotationInRadiansClockwise(next);
}

bool Camera2D::isRotatedToAxes() const
{
    return std::fabs(std::fmod(m_rotation, kHalfPi)) < krLinear::epsilonTol;
}

void Camera2D::setPivot(const krLinear::Point2& pivot)
{
    const krLinear::Point2 p = rounded(pivot);
    if (same(p, m_pivot))
        return;
    // The flip methods change their flag before calling here without marking the view dirty, so
    // the cached matrix may already be out of date.
    m_matrixValid = false;
    // Finds the origin that keeps the picture in place under the new pivot. With scale 2, no
    // rotation, origin 0 and the pivot going from 0 to 100, q is 0. The new matrix maps x to 2x -
    // 100, so toImage(q) is 50, and 100 + 2(x + 50 - 100) is again 2x. setOrigin rounds, so other
    // cases may shift by a fraction.
    const krLinear::Point2 q = toScreen(m_origin);
    m_pivot = p;
    m_matrixValid = false;
    setOrigin(toImage(q));
    setDirty();
}

void Camera2D::setBounding(const krLinear::Point2& size)
{
    if (same(size, m_bounding))
        return;
    m_bounding = size;
    setDirty();
}

void Camera2D::setIsFlippedHorizontally(bool on)
{
    if (on == m_flipH)
        return;
    m_flipH = on;
    setDirty();
}

void Camera2D::setIsFlippedVertically(bool on)
{
    if (on == m_flipV)
        return;
    m_flipV = on;
    setDirty();
}

void Camera2D::flipHorizontally()
{
    m_flipH = !m_flipH;
    setPivot(krLinear::Point2(m_screenSize[0] / 2, m_screenSize[1] / 2));
    // Needed on its own, because setPivot returns early when the pivot is already at the centre.
    setDirty();
}

void Camera2D::flipVertically()
{
    m_flipV = !m_flipV;
    setPivot(krLinear::Point2(m_screenSize[0] / 2, m_screenSize[1] / 2));
    setDirty();
}

void Camera2D::setOffsetRelativeToGeometry(double x, double y)
{
    m_geometryOffset.set(x, y);
}

void Camera2D::setViewPort(const krLinear::Point2& viewport)
{
    if (same(viewport, m_viewport))
        return;
    m_viewport = viewport;
    setDirty();
}

void Camera2D::setOrigin(const krLinear::Point2& origin)
{
    const krLinear::Point2 p = rounded(origin);
    if (same(p, m_origin))
        return;
    m_origin = p;
    setDirty();
}

double Camera2D::signedRotation() const
{
    // One mirror reverses the sense of rotation and two cancel out: 30 degrees counts as -30 with
    // a single flip and as 30 with none or both.
    return m_flipH != m_flipV ? -m_rotation : m_rotation;
}

void Camera2D::getViewPortScale(double& vx, double& vy) const
{
    const double wx = m_viewport[0] * m_scale;
    const double wy = m_viewport[1] * m_scale;
    if (std::fabs(m_screenSize[0]) < krLinear::epsilonTol || std::fabs(m_screenSize[1]) < krLinear::epsilonTol ||
        std::fabs(wx) < krLinear::epsilonTol || std::fabs(wy) < krLinear::epsilonTol) {
        vx = vy = 1.0;
        return;
    }
    vx = wx / m_screenSize[0];
    vy = wy / m_screenSize[1];
}

void Camera2D::setOffset(const krLinear::Point2& offset)
{
    if (same(offset, m_offset))
        return;
    const double dx = offset[0] - m_offset[0];
    const double dy = offset[1] - m_offset[1];
    // d times the inverse of the rotation by a (row vectors).
    const double a = signedRotation();
    const double c = std::cos(a), s = std::sin(a);
    double vx, vy;
    getViewPortScale(vx, vy);
    const double rx = (dx * c + dy * s) / vx;
    const double ry = (-dx * s + dy * c) / vy;
    // Pivot and origin move by the same amount, which shifts the picture without turning or
    // scaling it. setPivot is avoided because it would move the origin to cancel the shift. With
    // no rotation and a view scale of 2, an offset 10 larger in x takes 5 from both.
    m_pivot.set(m_pivot[0] - rx, m_pivot[1] - ry);
    setOrigin(krLinear::Point2(m_origin[0] - rx, m_origin[1] - ry));
    m_offset = offset;
    setDirty();
}

void Camera2D::centerOverCanvas()
{
    m_offset.set(0.0, 0.0);
    setOrigin(krLinear::Point2((m_screenSize[0] - m_bounding[0]) / 2, (m_screenSize[1] - m_bounding[1]) / 2));
    setPivot(krLinear::Point2(m_screenSize[0] / 2, m_screenSize[1] / 2));
    viewSettled.emit();
}

void Camera2D::fitAll()
{
    const double bw = std::trunc(m_bounding[0]), bh = std::trunc(m_bounding[1]);
    const double sw = std::trunc(m_screenSize[0]), sh = std::trunc(m_screenSize[1]);
    if (bw == 0.0 || bh == 0.0 || sw == 0.0 || sh == 0.0)
        return;
    const double sr = std::fabs(std::sin(m_rotation)), cr = std::fabs(std::cos(m_rotation));
    // Size of the box around the rotated canvas. A canvas of 400 by 200 turned by 90 degrees gives
    // h = 400 and w = 200; on a screen of 800 by 600 the scale is min(600 / 400, 800 / 200) = 1.5.
    const double h = std::trunc(bw * sr + bh * cr + 0.5);
    const double w = std::trunc(bh * sr + bw * cr + 0.5);
    centerOverCanvas();
    setScale(std::min(sh / h, sw / w));
    viewSettled.emit();
}

const krLinear::ProjMatrix& Camera2D::getViewProjectionMatrix() const
{
    if (m_matrixValid)
        return m_matrix;
    // screen = Pp + S (R (p + Po - Pp)): the origin moves the canvas, and
    // rotation, scale and mirroring act about the pivot.
    const double pox = m_origin[0] + m_geometryOffset[0], poy = m_origin[1] + m_geometryOffset[1];
    const double ppx = m_pivot[0] + m_geometryOffset[0], ppy = m_pivot[1] + m_geometryOffset[1];
    // Negated because m_rotation is clockwise with y pointing up: at 90 degrees, scale 1 and no
    // mirroring, the canvas direction (1, 0) becomes (0, -1).
    const double a = -m_rotation;
    const double c = std::cos(a), s = std::sin(a);
    const double sx = m_flipH ? -m_scale : m_scale;
    const double sy = m_flipV ? -m_scale : m_scale;
    double e[16] = {sx * c, sy * s, 0.0, 0.0, -sx * s, sy * c, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0};
    const double tx = pox - ppx, ty = poy - ppy;
    e[12] = ppx + tx * e[0] + ty * e[4];
    e[13] = ppy + tx * e[1] + ty * e[5];
    m_matrix.set(e);
    m_matrixValid = true;
    return m_matrix;
}

krLinear::Point2 Camera2D::toScreen(const krLinear::Point2& canvas) const
{
    return apply(getViewProjectionMatrix(), canvas);
}

krLinear::Point2 Camera2D::toImage(const krLinear::Point2& screen) const
{
    return apply(getViewProjectionMatrix().inverse(), screen);
}

bool Camera2D::isInBounding(const krLinear::Point2& screen) const
{
    const krLinear::Point2 p = toImage(screen);
    return p[0] >= 0.0 && p[0] <= m_bounding[0] && p[1] >= 0.0 && p[1] <= m_bounding[1];
}

void Camera2D::getCamera(krGeom::Camera& camera) const
{
    const double w = m_screenSize[0] / (2 * m_scale), h = m_screenSize[1] / (2 * m_scale);
    krGeom::EyeSpaceFrustum frustum;
    frustum.setOrthographic(true);
    frustum.setFrame(krLinear::Tuple2(-w, -h), krLinear::Tuple2(w, h));
    frustum.setDepthRange(-1.0, 1.0, false);
    camera.setFrustum(frustum);

    frustum.setDepthRange(1.0, -1.0, false);
    krLinear::ProjMatrix inverseFrustum;
    frustum.getInverseMatrix(inverseFrustum);
    krGeom::Viewport viewport;
    camera.getViewport(viewport);
    krLinear::ProjMatrix inverseView;
    viewport.getInverseViewTransform(inverseView);

    // Takes canvas points to the screen, then back through viewport and frustum into eye space, so
    // the camera projects them to where toScreen puts them. The viewport is only read here, so the
    // camera must already have it.
    krLinear::ProjMatrix product = getViewProjectionMatrix() * inverseView * inverseFrustum;
    krLinear::AffineMatrix worldToEye(krLinear::Promise(), product);
    // z passes through unchanged.
    double* e = worldToEye;
    e[8] = 1.0;
    e[11] = 0.0;
    camera.setWorldToEye(worldToEye);
    camera.debugPrint(debugRefresh(), "Cam2");
}

bool Camera2D::getOrbwellParams(krLinear::Point& first, krLinear::Point& second, krLinear::Normal& up,
                                krLinear::Point2& extent) const
{
    first = krLinear::Point(m_offset[0], m_offset[1], 0.0);
    second = krLinear::Point(m_offset[0], m_offset[1], -1.0);
    extent.set(m_viewport[0] * m_scale, m_viewport[1] * m_scale);
    const double a = signedRotation();
    up = krLinear::Normal(-std::sin(a), std::cos(a), 0.0);
    return true;
}

bool Camera2D::setOrbwellParams(const krLinear::Point& first, const krLinear::Point& second,
                                const krLinear::Vector& up, const krLinear::Point2& extent)
{
    // The eye looks down on the canvas (towards -z), as our own output says;
    // an eye level with or below its target is refused.
    if (!(first[2] > second[2]))
        return false;
    // Takes the larger of the two ratios. For a viewport of 800 by 600 and an extent of 1600 by
    // 900, 1.78 exceeds 1.33, so the scale is 1600 / 800 = 2 and not 900 / 600 = 1.5.
    double scale = extent[0] / extent[1] > m_viewport[0] / m_viewport[1] ? extent[0] / m_viewport[0]
                                                                         : extent[1] / m_viewport[1];
    scale = clampScale(scale);
    if (scale > 0.995 && scale < 1.005)
        scale = 1.0;
    // Comes before the offset, because setOffset converts its shift with the current scale.
    setScale(scale);
    setOffset(krLinear::Point2(first[0], first[1]));
    double angle = krLinear::angle(krLinear::Normal(up), krLinear::Normal(0.0, 1.0, 0.0));
    // The sign comes from up[0]. At 90 degrees without mirroring getOrbwellParams yields up = (-1,
    // 0, 0), which reads back here as +90.
    if (!(up[0] < 0.0))
        angle = -angle;
    if (m_flipH != m_flipV)
        angle = -angle;
    setRotationInRadiansClockwise(angle);
    return true;
}

}  // namespace epCommonModel
