/*
 * Turns the input points of a stroke into positions along its path. Callers add a point, then ask
 * for positions until the answer is false, and add the next point. One class walks straight
 * segments, another smooths the points first and feeds them to an inner interpolator, and a third
 * walks a host curve by arc length. Distance left over at the end of a segment is kept, so spacing
 * can run on across input points.
 */
#include "RasterEngine/BrushEngine/Interpolate2D.h"

#include <cmath>
#include <cstdlib>
#include <new>

Interpolate2D::~Interpolate2D() = default;

bool Interpolate2D::normal(float& nx, float& ny)
{
    float dx, dy;
    if (!dir(dx, dy)) {
        nx = ny = 0;
        return false;
    }
    // This is the direction turned by a quarter: (1, 0) gives (0, 1).
    nx = -dy;
    ny = dx;
    return true;
}

// --- FltInterpolate2D ------------------------------------------------------------

void FltInterpolate2D::add_point(const ilXYobj& p)
{
    ++m_count;
    if (m_count == 1) {
        m_end = m_pos = p;
        return;
    }
    // In continuous mode the unused distance is carried over. With step 3 on a segment from 0 to
    // 10, positions fall at 0, 3, 6 and 9, leaving 1. The next segment then starts 1 before its
    // first point, so the following position is 12.
    if (m_continuous) {
        m_carry = m_remaining;
        m_pos = m_end;
    }
    // Without continuous mode m_pos is still the last position given out, so the new segment
    // starts there and not at the previous input point.
    m_prev = m_pos;
    m_end = p;
    const float dx = m_end.x - m_prev.x, dy = m_end.y - m_prev.y;
    m_segLength = std::sqrt(dx * dx + dy * dy);
    if (m_segLength > 0) {
        m_invSegLength = 1.0f / m_segLength;
        m_dir.x = dx * m_invSegLength;
        m_dir.y = dy * m_invSegLength;
    } else {
        // Two equal points have no direction. Zeroing it keeps the position in place, while any
        // carried distance stays in m_remaining for the next segment.
        m_segLength = m_invSegLength = 0;
        m_dir.x = m_dir.y = 0;
    }
    if (m_continuous) {
        m_pos.x -= m_carry * m_dir.x;
        m_pos.y -= m_carry * m_dir.y;
        m_remaining = m_segLength + m_carry;
    } else {
        m_remaining = m_segLength;
    }
}

bool FltInterpolate2D::interpolate(float step, ilXYobj& out, float* t)
{
    if (m_count < 2)
        return false;
    if (m_first) {
        m_first = false;
    } else {
        // The negated test also refuses a NaN. The step must be above 0, or a loop that runs until
        // false would not end.
        if (!(m_remaining >= step))
            return false;
        // The carried stretch lies before the segment's start, along the new direction. Moving by
        // at least m_carry keeps a step that has since shrunk from giving a position off the path.
        const float d = m_carry > step ? m_carry : step;
        m_carry = 0;
        m_pos.x += d * m_dir.x;
        m_pos.y += d * m_dir.y;
        m_remaining -= d;
    }
    out = m_pos;
    if (t)
        *t = m_segLength != 0 ? 1.0f - m_remaining * m_invSegLength : 0.0f;
    return true;
}

bool FltInterpolate2D::interpolate(ilXYobj& out, float* t)
{
    if (m_count < 2)
        return false;
    float f;
    if (m_first) {
        m_first = false;
        f = 0;
    } else {
        if (!(m_remaining > 0))
            return false;
        m_pos = m_end;
        // Nothing remains, so the next call fails until another point arrives, and that point has
        // no distance to carry.
        m_remaining = 0;
        f = 1;
    }
    out = m_pos;
    if (t)
        *t = f;
    return true;
}

bool FltInterpolate2D::dir(float& dx, float& dy)
{
    if (m_count < 2 || m_segLength == 0)
        return false;
    dx = m_dir.x;
    dy = m_dir.y;
    return true;
}

// --- smoothing -----------------------------------------------------------------------

void Smooth1D::add_point(float x, int& n, float* out)
{
    // The first point only sets the position, and n = 0 tells the caller that out was not written.
    if (!m_primed || n <= 0) {
        m_position = x;
        m_primed = true;
        n = 0;
        return;
    }
    const float V = (1.0f - m_damping) * ((x - m_position) * m_invSpacing + m_velocity);
    // The acceleration grows by delta at each step, so n steps change the velocity by n *
    // acceleration + delta * S. Solving for delta makes the velocity end exactly at V. From rest
    // with n = 4 and V = 1, S is 10 and delta 0.1: velocities are 0.1, 0.3, 0.6, 1 and the
    // position moves by 2. The position need not reach x; the gap enters the next V.
    const float S = float(n) * float(n + 1) / 2.0f;
    const float delta = ((V - m_velocity) - float(n) * m_acceleration) / S;
    for (int i = 0; i < n; ++i) {
        m_acceleration += delta;
        m_velocity += m_acceleration;
        m_position += m_velocity;
        out[i] = m_position;
    }
}

SmoothBuffers::SmoothBuffers(float spacing, float damping, int n) : m_sx(spacing, damping), m_sy(spacing, damping)
{
    // A count that cannot be held gives no buffered positions.
    m_n = n > 0 && n < (1 << 20) ? n : 0;
    if (m_n > 0) {
        m_xs = static_cast<float*>(std::malloc(sizeof(float) * size_t(m_n)));
        m_ys = static_cast<float*>(std::malloc(sizeof(float) * size_t(m_n)));
        // If either allocation fails no positions are buffered, and the destructor still frees the
        // one that succeeded.
        if (!m_xs || !m_ys)
            m_n = 0;
    }
}

SmoothBuffers::~SmoothBuffers()
{
    std::free(m_xs);
    std::free(m_ys);
}

void SmoothBuffers::add(const ilXYobj& p)
{
    if (m_available != m_n) {
        m_available = m_n;
        if (m_n > 0)
            m_invN = 1.0f / float(m_n);
    }
    int count = m_available;
    m_sx.add_point(p.x, count, m_xs);
    int countY = m_available;
    m_sy.add_point(p.y, countY, m_ys);
    m_available = count < countY ? count : countY;
    // After the priming point nothing is available, so the index starts at m_n and take() fails at
    // once. Later points fill all m_n entries and restart at 0, overwriting positions not yet
    // taken.
    m_index = m_n - m_available;
}

bool SmoothBuffers::take(ilXYobj& out)
{
    if (m_index >= m_available)
        return false;
    out.x = m_xs[m_index];
    out.y = m_ys[m_index];
    ++m_index;
    return true;
}

SmoothInterpolate2D::SmoothInterpolate2D(float spacing, float damping, int n)
    : SmoothInterpolate2D(spacing, damping, n, kr::Reference<Interpolate2D>(new FltInterpolate2D(true)))
{
}

SmoothInterpolate2D::SmoothInterpolate2D(float spacing, float damping, int n, kr::Reference<Interpolate2D> inner)
    : m_buffers(spacing, damping, n), m_inner(inner)
{
}

// Asks the inner interpolator first and hands it one more smoothed position only when it has
// nothing left to give. False means that both the inner one and the buffer are exhausted.
template <class Ask>
bool SmoothInterpolate2D::feed(Ask ask, float* t)
{
    if (!m_inner)
        return false;
    while (!ask()) {
        ilXYobj p;
        if (!m_buffers.take(p))
            return false;
        m_inner->add_point(p);
    }
    if (t) {
        // Rescales the inner fraction to the whole input segment. With 4 buffered positions, 3 of
        // them taken, and an inner t of 0.5, the result is (2 + 0.5) / 4 = 0.625. Before the first
        // is taken the value is negative and becomes 0.
        const float f = (float(m_buffers.index() - 1) + *t) * m_buffers.invN();
        *t = f < 0 ? 0.0f : f;
    }
    return true;
}

bool SmoothInterpolate2D::interpolate(float step, ilXYobj& out, float* t)
{
    return feed([&] { return m_inner->interpolate(step, out, t); }, t);
}

bool SmoothInterpolate2D::interpolate(ilXYobj& out, float* t)
{
    return feed([&] { return m_inner->interpolate(out, t); }, t);
}

// --- CurveInterpolate2D -----------------------------------------------------------------

CurveInterpolate2D::CurveInterpolate2D(nux_curve* curve) : m_curve(curve) { init(); }

CurveInterpolate2D::CurveInterpolate2D(nux_spline* spline)
{
    const ImageCoreCallbacks& cb = ImageCoreCB();
    m_curve = cb.curveFromSpline && spline ? cb.curveFromSpline(spline) : nullptr;
    init();
}

void CurveInterpolate2D::init()
{
    const ImageCoreCallbacks& cb = ImageCoreCB();
    m_started = false;
    m_closed = m_curve && cb.curveIsClosed && cb.curveIsClosed(m_curve) != 0;
    m_param = 0;
}

CurveInterpolate2D::~CurveInterpolate2D()
{
    // The object owns its curve, including one passed in by pointer, and releases it through the
    // host.
    const ImageCoreCallbacks& cb = ImageCoreCB();
    if (m_curve && cb.deleteCurve)
        cb.deleteCurve(&m_curve);
}

double CurveInterpolate2D::arcLength(const ilXYobj& p)
{
    const ImageCoreCallbacks& cb = ImageCoreCB();
    if (!m_curve || !cb.curveLengthToPoint)
        return 0;
    const double P[3] = {p.x, p.y, 0};
    double s = 0;
    cb.curveLengthToPoint(m_curve, P, nullptr, &s);
    if (s < m_cur && cb.curveClosestPoint) {
        // Behind the current position: the closest point near it instead.
        double param = m_param;
        cb.curveClosestPoint(m_curve, P, 1, &param);
        cb.curveLengthToPoint(m_curve, P, &param, &s);
    }
    return s;
}

ilXYobj CurveInterpolate2D::current()
{
    // Besides returning the point, this refreshes m_param, which tangent() and the closest-point
    // search in arcLength() start from. On a closed curve of length 100, 130 wraps to 30; on an
    // open one it stops at 100.
    double s = m_cur;
    if (m_closed && m_length > 0) {
        while (s < 0)
            s += m_length;
        while (s > m_length)
            s -= m_length;
    } else {
        s = s < 0 ? 0 : (s > m_length ? m_length : s);
    }
    ilXYobj out;
    const ImageCoreCallbacks& cb = ImageCoreCB();
    if (m_curve && cb.curvePointAtLength) {
        double pt[3] = {0, 0, 0};
        int status = 0;
        cb.curvePointAtLength(m_curve, s, 0.0, pt, &m_param, &status);
        out.x = float(pt[0]);
        out.y = float(pt[1]);
    }
    return out;
}

void CurveInterpolate2D::add_point(const ilXYobj& p)
{
    ++m_count;
    if (m_count == 1) {
        const double s = arcLength(p);
        m_start = m_end = m_cur = s;
        const ImageCoreCallbacks& cb = ImageCoreCB();
        int status = 0;
        m_length = m_curve && cb.curveLength ? cb.curveLength(m_curve, 0.0, &status) : 0;
        // A length of 0 switches off the wrapping loops and holds current() at the start of the
        // curve.
        if (!std::isfinite(m_length) || m_length < 0)
            m_length = 0;
        // Called only to set m_param for the first point.
        current();
        return;
    }
    const double s = arcLength(p);
    if (s == m_cur)
        return;
    if (m_length > 0) {
        while (m_cur < 0)
            m_cur += m_length;
        while (m_cur > m_length)
            m_cur -= m_length;
    } else {
        m_cur = 0;
    }
    m_start = m_cur;
    m_end = s;
}

bool CurveInterpolate2D::interpolate(float step, ilXYobj& out, float* t)
{
    if (!m_started) {
        if (t)
            *t = 0;
        out = current();
        m_started = true;
        return true;
    }
    double d = m_end - m_start;
    double st = step;
    if (std::fabs(st) > std::fabs(d))
        return false;
    if (m_start > m_end) {
        // A closed curve is walked forward through its seam. With length 100, start 90 and end 10,
        // d becomes 20, and a step of 5 reaches 95 with f = 0.25. m_cur may pass 100 here;
        // current() wraps its own copy.
        if (m_closed) {
            d += m_length;
            if (m_end < m_cur + st && m_cur + st < m_start)
                return false;
        } else {
            // An open curve is walked backwards. Both st and d are negative, so f still rises from
            // 0 to 1.
            st = -st;
        }
    }
    // A segment of no length cannot be divided.
    if (d == 0)
        return false;
    const double f = (m_cur + st - m_start) / d;
    // A refused step leaves m_cur unchanged, so the next segment starts from the last position
    // given and no distance is lost.
    if (!(f >= 0 && f <= 1))
        return false;
    m_cur += st;
    out = current();
    if (t)
        *t = float(f);
    return true;
}

bool CurveInterpolate2D::interpolate(ilXYobj& out, float* t)
{
    if (m_count < 2)
        return false;
    m_cur = m_end;
    out = current();
    if (t)
        *t = 1;
    return true;
}

bool CurveInterpolate2D::tangent(float& tx, float& ty)
{
    const ImageCoreCallbacks& cb = ImageCoreCB();
    double tan[3] = {0, 0, 0};
    if (m_curve && cb.curveTangent)
        cb.curveTangent(m_curve, m_param, tan);
    // Only x and y count, so the vector is normalized in the plane. With no curve or no host
    // function it is zero, and the result is still true.
    const float x = float(tan[0]), y = float(tan[1]);
    const float len = std::sqrt(x * x + y * y);
    if (len > 0) {
        tx = x / len;
        ty = y / len;
    } else {
        tx = ty = 0;
    }
    return true;
}

bool CurveInterpolate2D::dir(float& dx, float& dy)
{
    tangent(dx, dy);
    if (m_start > m_end) {
        dx = -dx;
        dy = -dy;
    }
    return true;
}

bool CurveInterpolate2D::normal(float& nx, float& ny)
{
    float tx, ty;
    // Built from the tangent and not from dir(), so the normal stays on the same side of the curve
    // whichever way the stroke runs.
    tangent(tx, ty);
    nx = -ty;
    ny = tx;
    return true;
}
