/*
 * Tests rays against boxes and triangles, one at a time in Ray and four from a common origin in
 * QuadRay. Both precompute reciprocal directions for the box test, which intersects the three axis
 * intervals, and both record the nearest triangle parameter as tests succeed. Ray stores pointers
 * to the caller's origin and direction, so these must outlive it, whereas QuadRay copies its
 * input. Hit state builds up over the calls on one object, so a new cast needs a fresh one.
 */
#include "GeometryAlgorithms/Spatial/Rays.h"

#include <cfloat>
#include <cmath>

#include "GeometryAlgorithms/Spatial/TriangleTests.h"

#if defined(__SSE__) || defined(_M_X64) || defined(__x86_64__)
#include <xmmintrin.h>
#define KR_QUADRAY_SSE 1
#endif

using krLinear::PointFlt;
using krLinear::Vector;
using krLinear::VectorFlt;

namespace krGeom {

// ---------------------------------------------------------------------------
// Single rays

Ray::Ray(const PointFlt& origin, const Vector& direction)
    : m_origin(&origin), m_direction(&direction), m_t(3.4028234663852886e38), m_u(0.0), m_v(0.0)
{
    // m_slab picks the entry and exit face per axis from six bounds, minima at 0 to 2 and maxima
    // at 3 to 5. A y direction of -2 has the inverse -0.5, so entry is index 4, the upper y face,
    // and exit is index 1. A zero component gives an infinite inverse: an origin strictly between
    // the faces then yields an interval without limits, and one outside yields an interval that is
    // rejected.
    for (int a = 0; a < 3; ++a) {
        m_inverse[a] = float(1.0 / direction[a]);
        const bool negative = m_inverse[a] < 0.0f;
        m_slab[2 * a] = negative ? a + 3 : a;
        m_slab[2 * a + 1] = negative ? a : a + 3;
    }
}

// Narrows the ray's interval axis by axis and leaves once it is empty. Along (1, 1, 1) from the
// zero point, a box spanning x 1 to 3, y 2 to 4 and z 0 to 5 gives entry 2 and exit 3, which must
// then overlap the range tmin to tmax.
bool Ray::intersects(const BoundingBox& box, float tmin, float tmax) const
{
    const float b[6] = {box.min()[0], box.min()[1], box.min()[2], box.max()[0], box.max()[1], box.max()[2]};
    const PointFlt& o = *m_origin;
    const float txNear = (b[m_slab[0]] - o[0]) * m_inverse[0];
    const float txFar = (b[m_slab[1]] - o[0]) * m_inverse[0];
    const float tyNear = (b[m_slab[2]] - o[1]) * m_inverse[1];
    const float tyFar = (b[m_slab[3]] - o[1]) * m_inverse[1];
    if (tyFar < txNear || txFar < tyNear)
        return false;
    const float t0 = txNear > tyNear ? txNear : tyNear;
    const float t1 = txFar < tyFar ? txFar : tyFar;
    const float tzFar = (b[m_slab[5]] - o[2]) * m_inverse[2];
    if (tzFar < t0)
        return false;
    const float tzNear = (b[m_slab[4]] - o[2]) * m_inverse[2];
    if (t1 < tzNear)
        return false;
    // Both comparisons are strict: a box entered exactly at tmax or left exactly at tmin does not
    // count.
    return (t0 > tzNear ? t0 : tzNear) < tmax && (t1 < tzFar ? t1 : tzFar) > tmin;
}

bool Ray::intersects(const MeshTriangle& tri, const MeshVertex* vertices)
{
    const double d[3] = {(*m_direction)[0], (*m_direction)[1], (*m_direction)[2]};
    double t, u, v;
    // Each vertex is passed as a pointer to its x, which relies on x, y and z lying next to each
    // other as floats.
    if (!intersectRayTriangle(d, *m_origin, &vertices[tri[0]].x, &vertices[tri[1]].x, &vertices[tri[2]].x, t, u, v))
        return false;
    // Drops hits behind the origin or practically at it, so a ray starting on a surface does not
    // report that surface at once.
    if (t <= krLinear::epsilonTolFlt)
        return false;
    // Only a nearer hit replaces the stored one, yet a farther hit still returns true; callers
    // that want the nearest must compare parameters.
    if (t < m_t) {
        m_t = t;
        m_u = u;
        m_v = v;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Packets

namespace {

// 1/x with the processor's approximate reciprocal where there is one; the
// exact quotient (well within its error bound) elsewhere.
void approximateReciprocals(const float in[4], float out[4])
{
#ifdef KR_QUADRAY_SSE
    // These values serve the box test alone; triangle hits are computed from the full directions,
    // so the approximation does not reach the hit distances.
    _mm_storeu_ps(out, _mm_rcp_ps(_mm_loadu_ps(in)));
#else
    for (int i = 0; i < 4; ++i)
        out[i] = 1.0f / in[i];
#endif
}

}  // namespace

QuadRay::QuadRay(const PointFlt& origin, const VectorFlt& d0, const VectorFlt& d1, const VectorFlt& d2,
                 const VectorFlt& d3, bool findNearest)
    : m_hitMask(0), m_findNearest(findNearest)
{
    const VectorFlt* d[4] = {&d0, &d1, &d2, &d3};
    // A plain average, not normalised: its length shrinks as the four directions spread.
    for (int a = 0; a < 3; ++a)
        m_mean[a] = 0.25f * ((*d[0])[a] + (*d[1])[a] + (*d[2])[a] + (*d[3])[a]);
    m_origin[0] = origin[0];
    m_origin[1] = origin[1];
    m_origin[2] = origin[2];
    m_origin[3] = 0.0f;
    for (int i = 0; i < 4; ++i) {
        m_ox[i] = origin[0];
        m_oy[i] = origin[1];
        m_oz[i] = origin[2];
        m_dx[i] = (*d[i])[0];
        m_dy[i] = (*d[i])[1];
        m_dz[i] = (*d[i])[2];
        m_nearest[i] = FLT_MAX;
    }
    approximateReciprocals(m_dx, m_rx);
    approximateReciprocals(m_dy, m_ry);
    approximateReciprocals(m_dz, m_rz);
}

// The distance is not stored in the packet; the triangle test reads it back through
// getBackfaceCullDistance. Without the krGeom:: qualifier the name would find this member, which
// would call itself.
void QuadRay::setBackfaceCullDistance(float distance) { krGeom::setBackfaceCullDistance(double(distance)); }

bool QuadRay::intersect(const BoundingBox& box, uint32_t& mask) const
{
    const float* lo = box.min();
    const float* hi = box.max();
    uint32_t pass = 0;
    for (int i = 0; i < 4; ++i) {
        auto slab = [&](float l, float h, float o, float r, float& n, float& f) {
            // Ordering the two products handles either sign of direction. Faces 1 and 3 seen from
            // 0 with reciprocal -0.5 give -0.5 and -1.5, hence n = -1.5 and f = -0.5, a box behind
            // the origin.
            const float a = (l - o) * r, b = (h - o) * r;
            n = a < b ? a : b;
            f = a < b ? b : a;
        };
        float xn, xf, yn, yf, zn, zf;
        slab(lo[0], hi[0], m_ox[i], m_rx[i], xn, xf);
        slab(lo[1], hi[1], m_oy[i], m_ry[i], yn, yf);
        slab(lo[2], hi[2], m_oz[i], m_rz[i], zn, zf);
        if (!(xn <= yf && yn <= xf))
            continue;
        const float farXY = xf < yf ? xf : yf, nearXY = xn > yn ? xn : yn;
        if (!(zn <= farXY && nearXY <= zf))
            continue;
        const float far = farXY < zf ? farXY : zf, near = nearXY > zn ? nearXY : zn;
        // Part of the box must lie ahead, and it must begin before the ray's nearest hit. An
        // origin inside the box gives a negative near value and passes.
        if (far > 0.0f && near < m_nearest[i])
            pass |= 1u << i;
    }
    // When any hit will do, a ray that has one needs no more boxes. When the nearest is wanted it
    // stays in, as a closer triangle may follow.
    if (!m_findNearest)
        pass &= ~m_hitMask;
    mask = pass;
    return pass != 0;
}

bool QuadRay::intersect(const MeshTriangle& tri, const MeshVertex* vertices)
{
    const MeshVertex& A = vertices[tri[0]];
    const MeshVertex& B = vertices[tri[1]];
    const MeshVertex& C = vertices[tri[2]];
    const float e1[3] = {B.x - A.x, B.y - A.y, B.z - A.z};
    const float e2[3] = {C.x - A.x, C.y - A.y, C.z - A.z};
    // The shared origin makes s and q the same for all four rays, so they are computed once
    // outside the loop.
    const float s[3] = {m_origin[0] - A.x, m_origin[1] - A.y, m_origin[2] - A.z};
    const float q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    const float eps = krLinear::epsilonTolFlt;
    const float cull = float(getBackfaceCullDistance());
    bool any = false;
    for (int i = 0; i < 4; ++i) {
        const float d[3] = {m_dx[i], m_dy[i], m_dz[i]};
        const float p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2], d[0] * e2[1] - d[1] * e2[0]};
        const float det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
        const float absDet = std::fabs(det);
        // The ray is nearly parallel to the triangle, or the triangle is close to degenerate, and
        // the division for t would be unreliable.
        if (absDet < eps)
            continue;
        // With the sign moved into u and v, both can be compared with absDet before any division.
        // For det = -4 and a raw value of -1, u becomes 1, which lies within 0 to 4 and stands for
        // the weight 0.25.
        const float sign = det < 0.0f ? -1.0f : 1.0f;
        const float u = sign * (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]);
        if (u < 0.0f || u > absDet)
            continue;
        const float v = sign * (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]);
        if (v < 0.0f || u + v > absDet)
            continue;
        const float t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) / det;
        // Since absDet is at least eps here, det < eps means a negative det, the triangle's back
        // side. Such hits are ignored when nearer than the cull distance: with 0.5, one at t = 0.3
        // is dropped and one at 0.8 counts.
        if (!(t > eps) || (det < eps && t < cull))
            continue;
        if (t < m_nearest[i])
            m_nearest[i] = t;
        // The bit is set even if the ray already has a nearer hit, so the result tells that a
        // triangle was struck, not that the nearest distance changed.
        m_hitMask |= 1u << i;
        any = true;
    }
    return any;
}

}  // namespace krGeom
