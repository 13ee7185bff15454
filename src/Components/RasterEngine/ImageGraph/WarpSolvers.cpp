/*
 * Maps points of a four-cornered shape back to coordinates in a unit square, and holds the
 * sampling and polynomial helpers that go with it. Rect8f stores the corners in a fixed order that
 * the solvers rely on. QuadSolver::getUVForXY drives each lookup: the derived solver finds the
 * unit coordinates, then the bias bends them, then the scales stretch them. CornerWarpSolver
 * inverts a bilinear map for each point, while PerspectiveWarpSolver prepares its coefficients
 * once in init.
 */
#include "RasterEngine/ImageGraph/WarpSolvers.h"

#include <cmath>

// ---------------------------------------------------------------- Rect8f

Rect8f::Rect8f(const ilTile& t) : Rect8f(float(t.x), float(t.y), float(t.nx), float(t.ny)) {}

// Corners run from the origin along the height first: (x0, y0), (x0, y0+h), (x0+w, y0+h), (x0+w,
// y0). So corner 0 to 3 is the width edge and 0 to 1 the height edge, which GetSides and both
// solvers depend on.
Rect8f::Rect8f(float x0, float y0, float w, float h)
{
    p[0] = x0;
    p[1] = y0;
    p[2] = x0;
    p[3] = y0 + h;
    p[4] = x0 + w;
    p[5] = y0 + h;
    p[6] = x0 + w;
    p[7] = y0;
}

bool Rect8f::operator==(const Rect8f& o) const
{
    for (int i = 0; i < 8; ++i)
        if (p[i] != o.p[i])
            return false;
    return true;
}

Rect8f Rect8f::GetBounds() const
{
    float x0 = p[0], x1 = p[0], y0 = p[1], y1 = p[1];
    for (int i = 1; i < 4; ++i) {
        x0 = x(i) < x0 ? x(i) : x0;
        x1 = x(i) > x1 ? x(i) : x1;
        y0 = y(i) < y0 ? y(i) : y0;
        y1 = y(i) > y1 ? y(i) : y1;
    }
    // Written in the usual corner order, so the minimum is in p[0], p[1] and the maximum in p[4],
    // p[5], where GetBoundsTile reads them.
    Rect8f r;
    r.p[0] = x0;
    r.p[1] = y0;
    r.p[2] = x0;
    r.p[3] = y1;
    r.p[4] = x1;
    r.p[5] = y1;
    r.p[6] = x1;
    r.p[7] = y0;
    return r;
}

ilTile Rect8f::GetBoundsTile() const
{
    const Rect8f b = GetBounds();
    // The origin rounds to nearest, halves away from zero, but the size is rounded from the
    // unrounded edges: 1.4 to 3.8 gives origin 1 and size 2.
    auto nearest = [](float v) { return static_cast<int32_t>(v > 0 ? v + 0.5f : v - 0.5f); };
    const float x0 = b.p[0], y0 = b.p[1], x1 = b.p[4], y1 = b.p[5];
    return ilTile(nearest(x0), nearest(y0), 0, static_cast<int32_t>(x1 + 0.5f - x0), static_cast<int32_t>(y1 + 0.5f - y0),
                  1);
}

void Rect8f::GetCenter(float& cx, float& cy) const
{
    cx = (p[6] + p[0] + p[2] + p[4]) * 0.25f;
    cy = (p[7] + p[1] + p[3] + p[5]) * 0.25f;
}

void Rect8f::GetSides(float& w, float& h) const
{
    const float wx = p[6] - p[0], wy = p[7] - p[1];
    const float hx = p[2] - p[0], hy = p[3] - p[1];
    w = std::sqrt(wx * wx + wy * wy);
    h = std::sqrt(hx * hx + hy * hy);
}

// Turns about the coordinate origin, not the shape's centre; 90 degrees takes (1, 0) to (0, 1).
void Rect8f::Rotate(float degrees)
{
    const double a = double(degrees) * 0.017453292942065223;
    const double c = std::cos(a), s = std::sin(a);
    for (int i = 0; i < 4; ++i) {
        // Both old coordinates are saved because the new y still needs the old x.
        const double px = p[2 * i], py = p[2 * i + 1];
        p[2 * i] = static_cast<float>(c * px - s * py);
        p[2 * i + 1] = static_cast<float>(s * px + c * py);
    }
}

void Rect8f::Scale(float sx, float sy)
{
    for (int i = 0; i < 4; ++i) {
        p[2 * i] *= sx;
        p[2 * i + 1] *= sy;
    }
}

void Rect8f::Translate(float dx, float dy)
{
    for (int i = 0; i < 4; ++i) {
        p[2 * i] += dx;
        p[2 * i + 1] += dy;
    }
}

bool Rect8f::isAffine() const
{
    // Zero when opposite edges are equal vectors, that is, for a parallelogram: x values 0, 0, 4,
    // 4 give 4 - 0 + 0 - 4 = 0.
    const float sx = x(2) - x(1) + x(0) - x(3);
    const float sy = y(2) - y(1) + y(0) - y(3);
    return std::fabs(sx) < 1e-9 && std::fabs(sy) < 1e-9;
}

void Rect8f::clear()
{
    for (float& v : p)
        v = 0;
}

// ---------------------------------------------------------------- solvers

QuadSolver::QuadSolver(float uScale, float vScale, double uBias, double vBias, const Rect8f& quad)
    : m_uScale(uScale), m_vScale(vScale), m_quad(quad), m_uBias(uBias), m_vBias(vBias)
{
}

QuadSolver::~QuadSolver() = default;

void QuadSolver::applyBias(float& u, float& v) const
{
    if (m_uBias != 1.0)
        u = std::pow(u, static_cast<float>(m_uBias));
    if (m_vBias != 1.0)
        v = std::pow(v, static_cast<float>(m_vBias));
}

bool QuadSolver::getUVForXY(float& x, float& y)
{
    if (!getUnitUVForXY(x, y))
        return false;
    applyBias(x, y);
    x *= m_uScale;
    y *= m_vScale;
    return true;
}

CornerWarpSolver::CornerWarpSolver(float uScale, float vScale, double uBias, double vBias, const Rect8f& quad)
    : QuadSolver(uScale, vScale, uBias, vBias, quad)
{
    // Reordered so that A to B is the width edge, followed by u, and A to D the height edge,
    // followed by v.
    const int order[4] = {0, 3, 2, 1};  // A, B, C, D
    for (int i = 0; i < 4; ++i) {
        m_c[2 * i] = quad.x(order[i]);
        m_c[2 * i + 1] = quad.y(order[i]);
    }
}

namespace {

struct V2 {
    double x, y;
};
inline V2 sub(V2 a, V2 b) { return {a.x - b.x, a.y - b.y}; }
inline double cross(V2 a, V2 b) { return a.x * b.y - a.y * b.x; }
inline double dot(V2 a, V2 b) { return a.x * b.x + a.y * b.y; }

}  // namespace

// Solves q = u*e1 + v*e2 + u*v*e3 for u and v, where e3 measures how far the shape is from a
// parallelogram. Crossing the equation with suitable vectors removes one unknown and leaves a
// quadratic in the other. x and y are written only on success.
bool CornerWarpSolver::getUnitUVForXY(float& x, float& y)
{
    const V2 A{m_c[0], m_c[1]}, B{m_c[2], m_c[3]}, C{m_c[4], m_c[5]}, D{m_c[6], m_c[7]};
    const V2 P{x, y};
    const V2 e1 = sub(B, A), e2 = sub(D, A);
    const V2 e3{A.x - B.x + C.x - D.x, A.y - B.y + C.y - D.y};
    const V2 q = sub(P, A);
    const double R = dot(sub(A, B), sub(C, D));
    const double W = R != 0 ? 2 * cross(e1, e3) / R : 1;
    const double S = dot(sub(A, D), sub(C, B));
    const double Z = S != 0 ? 2 * cross(e3, e2) / S : 1;
    double u, v;
    // With e1 parallel to e3 the quadratic for u becomes linear; the next branch does the same for
    // v with e2. For a 10 by 10 square at the origin, point (5, 2) gives N = 100, u = 50/100 and v
    // = 20/100.
    if (std::fabs(W) < 0.0001) {
        const double N = cross(e1, e2) + cross(e3, q);
        if (N == 0 || cross(e1, e2) == 0)
            return false;
        u = cross(q, e2) / N;
        v = cross(e1, q) / cross(e1, e2);
    } else if (std::fabs(Z) < 0.0001) {
        if (cross(e2, e1) == 0)
            return false;
        const double M = cross(e2, e1) + cross(e3, q);
        if (M == 0)
            return false;
        u = cross(e2, q) / cross(e2, e1);
        v = cross(q, e1) / M;
    } else {
        const double b = cross(e3, q) - cross(e1, e2);
        // The quadratics for u and v have the same discriminant, so one square root serves both.
        const double d = b * b - 4 * cross(e1, q) * cross(e2, e3);
        if (d < 0)
            return false;
        const double s = std::sqrt(d);
        const double du = 2 * cross(e1, e3), dv = 2 * cross(e3, e2);
        // Both roots: the one inside the unit square is the point's, which
        // for a mirrored quadrilateral is not the positive one.
        const double us[2] = {(s - cross(e1, e2) - cross(e3, q)) / du, (-s - cross(e1, e2) - cross(e3, q)) / du};
        const double vs[2] = {(s - cross(e1, e2) + cross(e3, q)) / dv, (-s - cross(e1, e2) + cross(e3, q)) / dv};
        u = us[0];
        v = vs[0];
        // Negative means no candidate yet. Each pairing of roots is put back into the bilinear
        // equation and the smallest squared error wins, since a u root belongs with just one v
        // root. If none lies in the unit square, the first roots stand, so a point outside can
        // still succeed.
        double best = -1;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j) {
                const double cu = us[i], cv = vs[j];
                const double eps = 1e-9;
                if (!(cu >= -eps && cu <= 1 + eps && cv >= -eps && cv <= 1 + eps))
                    continue;
                const double rx = cu * e1.x + cv * e2.x + cu * cv * e3.x - q.x;
                const double ry = cu * e1.y + cv * e2.y + cu * cv * e3.y - q.y;
                const double err = rx * rx + ry * ry;
                if (best < 0 || err < best) {
                    best = err;
                    u = cu;
                    v = cv;
                }
            }
    }
    // Catches infinities and NaN from the divisions above.
    if (!std::isfinite(u) || !std::isfinite(v))
        return false;
    x = static_cast<float>(u);
    y = static_cast<float>(v);
    return true;
}

PerspectiveWarpSolver::PerspectiveWarpSolver(float uScale, float vScale, double uBias, double vBias,
                                             const Rect8f& quad)
    : QuadSolver(uScale, vScale, uBias, vBias, quad)
{
    init();
}

// Builds the projective map from the unit square to the quadrilateral, then stores its inverse
// without dividing by the determinant, because that factor cancels when getUnitUVForXY divides by
// w. The forward map's first parameter runs from corner 0 to 1, so the inverse rows are stored
// swapped to make u follow the width edge.
void PerspectiveWarpSolver::init()
{
    const float x0 = m_quad.x(0), y0 = m_quad.y(0), x1 = m_quad.x(1), y1 = m_quad.y(1);
    const float x2 = m_quad.x(2), y2 = m_quad.y(2), x3 = m_quad.x(3), y3 = m_quad.y(3);
    const float sx = x0 - x1 + x2 - x3;
    const float sy = y0 - y1 + y2 - y3;
    float g, h, a, b, d, e;
    // Both sums are zero for a parallelogram, which needs no perspective terms.
    if (sx != 0 || sy != 0) {
        const float C = (x3 - x2) * (y1 - y2) - (y3 - y2) * (x1 - x2);
        g = (sy * (x3 - x2) - sx * (y3 - y2)) / C;
        h = (sx * (y1 - y2) - sy * (x1 - x2)) / C;
        a = x1 * g + x1 - x0;
        b = x3 - x0 + x3 * h;
        d = y1 * g + y1 - y0;
        e = y3 - y0 + y3 * h;
    } else {
        g = h = 0;
        a = x2 - x3;
        b = x3 - x0;
        d = y2 - y3;
        e = y3 - y0;
    }
    m_k[0] = d - y0 * g;
    m_k[1] = y0 * h - e;
    m_k[2] = g * e - h * d;
    m_k[3] = x0 * g - a;
    m_k[4] = b - x0 * h;
    m_k[5] = h * a - g * b;
    m_k[6] = y0 * a - x0 * d;
    m_k[7] = x0 * e - y0 * b;
    m_k[8] = d * b - e * a;
}

// Unlike the corner solver, this overwrites x and y even when it returns false.
bool PerspectiveWarpSolver::getUnitUVForXY(float& x, float& y)
{
    const float* k = m_k;
    float w = k[2] * x + k[5] * y + k[8];
    // Keeps the sign but holds w away from zero, so the divisions below stay finite.
    if (w > -0.0001f && w < 0.0001f)
        w = w < 0 ? -9.9999997e-05f : 9.9999997e-05f;
    float u = (k[0] * x + k[3] * y + k[6]) / w;
    float v = (k[1] * x + k[4] * y + k[7]) / w;
    if (u > m_uScale || u < -0.5f * m_uScale)
        u = m_uScale + 1;
    if (v > m_vScale || v < -0.5f * m_vScale)
        v = m_vScale + 1;
    x = u;
    y = v;
    return u >= 0 && u <= 1 && v >= 0 && v <= 1;
}

// ---------------------------------------------------------------- interpolation

void BeginInterp() {}
// The interpolators below keep no state between calls, so there is nothing to set up or undo.
void EndInterp() {}

// Weights are in 256ths and the only shift comes at the end, so no precision is lost between the
// steps; the largest sum, 255 * 65536, fits in 32 bits. Samples 100 and 200 with fx 128 in both
// rows give 150.
void BilinearInterp(const unsigned char* row0, const unsigned char* row1, unsigned char fx, unsigned char fy,
                    unsigned char* out)
{
    const uint32_t top = uint32_t(row0[1]) * fx + uint32_t(row0[0]) * (256u - fx);
    const uint32_t bottom = uint32_t(row1[1]) * fx + uint32_t(row1[0]) * (256u - fx);
    *out = static_cast<unsigned char>((top * (256u - fy) + bottom * fy) >> 16);
}

void BilinearInterp(const unsigned int* row0, const unsigned int* row1, unsigned char fx, unsigned char fy,
                    unsigned int* out)
{
    uint32_t r = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        auto ch = [shift](uint32_t p) { return (p >> shift) & 0xffu; };
        // Cut to 8 bits before the vertical step, so the result can be one lower than the byte
        // version: rows 1, 2 and 2, 3 at fx = fy = 128 give 1 here and 2 there.
        const uint32_t top = (ch(row0[0]) * (256u - fx) + ch(row0[1]) * fx) >> 8;
        const uint32_t bottom = (ch(row1[0]) * (256u - fx) + ch(row1[1]) * fx) >> 8;
        r |= (((top * (256u - fy) + bottom * fy) >> 8) & 0xffu) << shift;
    }
    *out = r;
}

// ---------------------------------------------------------------- Poly1D

Poly1D::Poly1D(float c0, float c1, float c2, float c3, float c4, float c5, float c6, float c7) : GenericFunction(class_id)
{
    const float c[8] = {c0, c1, c2, c3, c4, c5, c6, c7};
    setCoefficients(c);
}

Poly1D::Poly1D(const float c[8]) : GenericFunction(class_id) { setCoefficients(c); }

void Poly1D::setCoefficients(const float c[8])
{
    // Stays -1 when all the coefficients are zero; otherwise it becomes the highest power in use,
    // which bounds the loop in operator().
    m_degree = -1;
    for (int i = 0; i < 8; ++i)
        m_c[i] = c[i];
    for (int i = 7; i >= 0; --i)
        if (m_c[i] != 0) {
            m_degree = i;
            break;
        }
}

float Poly1D::operator()(float t) const
{
    if (t == 0 || m_degree < 1)
        return m_c[0];
    float b = 0;
    // Horner's scheme with the constant added last: coefficients 1, 2, 3 at t = 2 give b = 6, then
    // 16, and a result of 17.
    for (int i = m_degree; i >= 1; --i)
        b = t * (m_c[i] + b);
    return m_c[0] + b;
}

kr::Reference<GenericFunction> Poly1D::copy() const { return kr::Reference<GenericFunction>(new Poly1D(m_c)); }

// The type check must come before the cast. m_degree follows from the coefficients, so it needs no
// comparison.
bool Poly1D::operator==(const GenericFunction& o) const
{
    if (!same_type_(o))
        return false;
    const Poly1D& p = static_cast<const Poly1D&>(o);
    for (int i = 0; i < 8; ++i)
        if (m_c[i] != p.m_c[i])
            return false;
    return true;
}
