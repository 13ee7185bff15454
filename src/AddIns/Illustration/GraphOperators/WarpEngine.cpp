#include "AddIns/Illustration/GraphOperators/WarpEngine.h"

#include <algorithm>
#include <cmath>
#include <atomic>
#include <limits>
#include <mutex>
#include <numbers>
#include <utility>

#include "AddIns/CommonModel/Contexts/ConstrainedCurveContext.h"
#include "AddIns/CommonModel/Core/Geometry.h"
#include "AddIns/Illustration/GraphOperators/WarpKernelSpline.h"
#include "AddIns/Illustration/GraphOperators/PolygonShader.h"
#include "Base/Linear/Intersect.h"
#include "Base/Linear/Matrix.h"
#include "Base/Linear/Tolerance.h"
#include "Base/OS/DebugChannel.h"
#include "Base/Packet/ReadContext.h"
#include "Base/Packet/WriteContext.h"
#include "Base/Utility/ThreadedTask.h"
#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "StrokeFitting/ParamPolyline.h"

namespace epIllustration {

using krLinear::Point;
using krLinear::Point2;
using krLinear::Point2Flt;
using krLinear::Vector2;

namespace {

krOS::DebugTrace& doWarpTrace()
{
    static krOS::DebugTrace trace("WarpEngine::doWarp", 1, "warp");
    return trace;
}

krGeom::MeshUV makeUV(float u, float v)
{
    krGeom::MeshUV m;
    m.u = u;
    m.v = v;
    return m;
}

double cross2(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

bool usable(const krNUX::nuxCompactSpline& s) { return s.dim >= 2 && s.numSpans > 0; }

double splineLength(const krNUX::nuxCompactSpline& s)
{
    WarpKernelSpline k(s.toNUX());
    if (!k.bs)
        return 0.0;
    int count = 0;
    const double length = nux_len_bs(k.bs, krLinear::epsilonTol, &count);
    return std::isfinite(length) ? length : 0.0;
}

// count points at equal parameter steps over the whole domain.
void sampleSpline(const krNUX::nuxCompactSpline& s, int count, kr::vector<Point>& out)
{
    out.clear();
    double lo = 0, hi = 0;
    s.getDomain(lo, hi);
    for (int i = 0; i < count; ++i) {
        const double u = i == count - 1 ? hi : lo + (hi - lo) * double(i) / double(count - 1);
        double p[4] = {0, 0, 0, 0};
        s.eval(u, p);
        out.push_back(Point(p[0], p[1], s.dim > 2 ? p[2] : 0.0));
    }
}

int clampCount(double n)
{
    if (!(n >= 5.0))
        return 5;
    return n > WarpEngine::kMaxGridCount ? WarpEngine::kMaxGridCount : int(n);
}

float biasExponent(double b) { return float(std::log10(0.5f) / std::log10(float(b))); }

// Gauss-Seidel step of the elliptic grid equations on one coordinate pair;
// false when the neighbours coincide (nothing to solve).
bool ellipticStep(float nx, float ny, float sx, float sy, float wx, float wy, float ex, float ey, float nwx,
                  float nwy, float nex, float ney, float swx, float swy, float sex, float sey, float& x, float& y)
{
    const double a = (double(sx - nx) * (sx - nx) + double(sy - ny) * (sy - ny)) * 0.25;
    const double g = (double(ex - wx) * (ex - wx) + double(ey - wy) * (ey - wy)) * 0.25;
    const double b = (double(sy - ny) * (ey - wy) + double(sx - nx) * (ex - wx)) * 0.125;
    const double d = a + g;
    if (!(d > 0.0) || !std::isfinite(d))
        return false;
    const double newY = (a * (wy + ey) + g * (sy + ny) + b * (double(ney) - sey + swy - nwy)) * 0.5 / d;
    const double newX = (a * (wx + ex) + g * (sx + nx) + b * (double(nex) - sex + swx - nwx)) * 0.5 / d;
    if (!std::isfinite(newX) || !std::isfinite(newY))
        return false;
    x = float(newX);
    y = float(newY);
    return true;
}

}  // namespace

krNUX::nuxCompactSpline fitCubicThrough(const kr::vector<Point>& points)
{
    if (points.size() < 2)
        return krNUX::nuxCompactSpline();
    NUX_CP_LIST* list = nux_bld_cpl(nullptr, nullptr, 0, 3);
    if (!list)
        return krNUX::nuxCompactSpline();
    for (const Point& p : points) {
        const double xyz[3] = {p[0], p[1], p[2]};
        nux_cpl_app_pt(list, xyz, 3);
    }
    int err = 0;
    WarpKernelSpline bs(nux_bs_cub_fit_pts(list, 1.0, nullptr, 3, nullptr, 3, &err));
    nux_db_cpl(&list);
    return bs.bs ? krNUX::nuxCompactSpline(bs.bs) : krNUX::nuxCompactSpline();
}

// Per cell row and column, the range of texture coordinates its vertices
// span: a cell's own range lies inside its row's and its column's.
struct WarpEngine::GridIndex {
    uint64_t stamp = 0;
    kr::vector<float> rowMinT, rowMaxT, colMinS, colMaxS;
    // The whole-pixel shift, for the source it was found for.
    ilTile shiftSource{0, 0, 0, 0, 0, 1};
    bool shiftKnown = false, shifted = false;
    int shiftX = 0, shiftY = 0;
    // The warped bound, for the window it was found for: a drag held at
    // full resolution asks it again for every piece it draws.
    TextureWindow boundWindow;
    ilTile bound{0, 0, 0, 0, 0, 1};
    bool boundKnown = false;
    // Every vertex sits where one affine map of its texture coordinates puts
    // it: the grid's triangles then shade as a few large ones.
    bool affine = false;
};

struct WarpEngine::GridIndexCache {
    std::mutex lock;
    std::shared_ptr<const GridIndex> index;
};

WarpEngine::WarpEngine() : m_gridIndexCache(std::make_shared<GridIndexCache>()) {}

WarpEngine::~WarpEngine() = default;

// ---------------------------------------------------------------- settings

void WarpEngine::setEllipticRefineLevel(int level)
{
    if (level == m_ellipticRefineLevel)
        return;
    m_ellipticRefineLevel = level;
    setDirty();
}

void WarpEngine::setGridLooseness(double looseness)
{
    if (looseness == m_gridLooseness)
        return;
    m_gridLooseness = looseness;
    setDirty();
}

void WarpEngine::setMappingMode(EMappingMode mode)
{
    if (mode == m_mappingMode)
        return;
    m_mappingMode = mode;
    setDirty();
}

void WarpEngine::setBias(const Point2& bias, bool applyNow)
{
    if (krLinear::equivalent(bias, m_bias, krLinear::epsilonTol))
        return;
    m_bias = bias;
    if (applyNow)
        applyBias();
    setDirty();
}

void WarpEngine::setUVRange(const krLinear::Range1d& u, const krLinear::Range1d& v)
{
    const bool same = u.min() == m_uRange.min() && u.max() == m_uRange.max() && v.min() == m_vRange.min() &&
                      v.max() == m_vRange.max();
    m_uRange = u;
    m_vRange = v;
    // The grid's index and what was found from it hold the cells' texture
    // coordinates in these ranges.
    if (!same)
        gridChanged();
}

void WarpEngine::getUVRange(krLinear::Range1d& u, krLinear::Range1d& v) const
{
    u = m_uRange;
    v = m_vRange;
}

void WarpEngine::setEnableBoundLimit(bool minimum, bool maximum)
{
    m_minBoundLimited = minimum;
    m_maxBoundLimited = maximum;
}

ilTile WarpEngine::getBoundTile() const
{
    return ilTile(m_boundTile.x, m_boundTile.y, 0, m_boundTile.nx, m_boundTile.ny, 1);
}

// ---------------------------------------------------------------- grid

void WarpEngine::update()
{
    if (!m_dirty)
        return;
    if (m_inInteraction)
        keepWithinLimits();
    generateGrid(m_splines[0], m_splines[1], m_splines[2], m_splines[3], 0, 0);
    m_dirty = false;
}

bool WarpEngine::tessellateEdges(const krNUX::nuxCompactSpline* s[4], int nu, int nv, kr::vector<Point> lines[4])
{
    m_numU = m_numV = 0;
    for (int i = 0; i < 4; ++i)
        if (!usable(*s[i]))
            return false;
    int numU = nu > 0 ? nu
                      : std::max(int(splineLength(*s[1])), int(splineLength(*s[3]))) / 4;
    int numV = nv > 0 ? nv
                      : std::max(int(splineLength(*s[0])), int(splineLength(*s[2]))) / 4;
    numU = clampCount(numU);
    numV = clampCount(numV);
    sampleSpline(*s[0], numV, lines[0]);
    sampleSpline(*s[2], numV, lines[2]);
    sampleSpline(*s[1], numU, lines[1]);
    sampleSpline(*s[3], numU, lines[3]);
    // A looseness of 0 or less (or not a number) would divide the counts away.
    const double looseness = m_gridLooseness > 0.0 && std::isfinite(m_gridLooseness) ? m_gridLooseness : 1.0;
    if (nu <= 0)
        numU = clampCount(double(std::max(lines[1].size(), lines[3].size())) / looseness);
    if (nv <= 0)
        numV = clampCount(double(std::max(lines[0].size(), lines[2].size())) / looseness);
    // Keep the whole grid below its vertex limit, thinning the longer side.
    while (int64_t(numU) * numV > kMaxGridVertices) {
        if (numU >= numV)
            numU = std::max(5, numU / 2);
        else
            numV = std::max(5, numV / 2);
    }
    for (int i = 0; i < 4; ++i) {
        const int n = (i == 0 || i == 2) ? numV : numU;
        TolvaneCM::ParamPolyline line(lines[i], false);
        kr::vector<Point> resampled;
        line.quasi(resampled, n);
        if (resampled.size() != n)
            return false;
        lines[i].swap(resampled);
    }
    m_numU = numU;
    m_numV = numV;
    return true;
}

void WarpEngine::generateGrid(const krNUX::nuxCompactSpline& s0, const krNUX::nuxCompactSpline& s1,
                              const krNUX::nuxCompactSpline& s2, const krNUX::nuxCompactSpline& s3, int nu, int nv)
{
    const krNUX::nuxCompactSpline* s[4] = {&s0, &s1, &s2, &s3};
    kr::vector<Point> lines[4];
    if (!tessellateEdges(s, nu, nv, lines)) {
        m_grid.resizeVertexArray(0);
        m_noBiasUV.clear();
        gridChanged();
        return;
    }
    const int nU = m_numU, nV = m_numV;
    m_grid.resizeVertexArray(nU * nV);
    m_grid.allocUVArray();
    m_noBiasUV.resize(nU * nV);
    krGeom::MeshVertex* V = m_grid.getVertices();
    krGeom::MeshUV* UV = m_grid.getUVs();
    auto at = [nU](int r, int c) { return r * nU + c; };
    auto put = [V](int i, const Point& p) {
        V[i].x = float(p[0]);
        V[i].y = float(p[1]);
        V[i].z = 0.f;
    };
    const kr::vector<Point>&L0 = lines[0], &L1 = lines[1], &L2 = lines[2], &L3 = lines[3];
    put(at(0, 0), L0[nV - 1]);
    put(at(0, nU - 1), L2[0]);
    for (int r = 1; r < nV; ++r) {
        put(at(r, 0), L0[nV - 1 - r]);
        put(at(r, nU - 1), L2[r]);
    }
    put(at(0, 0), L1[0]);
    put(at(nV - 1, 0), L3[nU - 1]);
    for (int c = 1; c < nU; ++c) {
        put(at(0, c), L1[c]);
        put(at(nV - 1, c), L3[nU - 1 - c]);
    }

    // Cumulative chord lengths along each boundary in the grid's direction.
    auto cumulative = [](const kr::vector<Point>& line, bool backwards, kr::vector<float>& out) {
        const int n = line.size();
        out.clear();
        out.resize(n);
        if (n > 0)
            out[0] = 0.f;
        for (int i = 1; i < n; ++i) {
            const Point& a = line[backwards ? n - i : i - 1];
            const Point& b = line[backwards ? n - 1 - i : i];
            out[i] = out[i - 1] + float(std::hypot(b[0] - a[0], b[1] - a[1]));
        }
    };
    kr::vector<float> lc0, lc1, lr0, lr1;
    cumulative(L0, true, lc0);
    cumulative(L2, false, lc1);
    cumulative(L1, false, lr0);
    cumulative(L3, true, lr1);
    auto fraction = [](const kr::vector<float>& l, int i) {
        const float total = l[l.size() - 1];
        return total > 0.f ? l[i] / total : float(i) / float(l.size() - 1);
    };
    for (int r = 1; r < nV - 1; ++r) {
        UV[at(r, 0)] = makeUV(0.f, fraction(lc0, r));
        UV[at(r, nU - 1)] = makeUV(1.f, fraction(lc1, r));
    }
    for (int c = 1; c < nU - 1; ++c) {
        UV[at(0, c)] = makeUV(fraction(lr0, c), 0.f);
        UV[at(nV - 1, c)] = makeUV(fraction(lr1, c), 1.f);
    }
    UV[at(0, 0)] = makeUV(0.f, 0.f);
    UV[at(0, nU - 1)] = makeUV(1.f, 0.f);
    UV[at(nV - 1, 0)] = makeUV(0.f, 1.f);
    UV[at(nV - 1, nU - 1)] = makeUV(1.f, 1.f);

    // Transfinite interpolation of the boundaries.
    const krGeom::MeshVertex c00 = V[at(0, 0)], c01 = V[at(0, nU - 1)], c10 = V[at(nV - 1, 0)],
                             c11 = V[at(nV - 1, nU - 1)];
    float minX = std::numeric_limits<float>::max(), minY = minX;
    float maxX = -minX, maxY = -minX;
    for (int r = 0; r < nV; ++r) {
        const float t = float(r) / float(nV - 1);
        for (int c = 0; c < nU; ++c) {
            const float sp = float(c) / float(nU - 1);
            const krGeom::MeshVertex &top = V[at(0, c)], &bottom = V[at(nV - 1, c)], &left = V[at(r, 0)],
                                     &right = V[at(r, nU - 1)];
            const krGeom::MeshUV &uTop = UV[at(0, c)], &uBottom = UV[at(nV - 1, c)], &uLeft = UV[at(r, 0)],
                                 &uRight = UV[at(r, nU - 1)];
            const float w00 = (1 - sp) * (1 - t), w01 = sp * (1 - t), w10 = (1 - sp) * t, w11 = sp * t;
            const float bx = (1 - t) * top.x + t * bottom.x + (1 - sp) * left.x + sp * right.x -
                            (w00 * c00.x + w01 * c01.x + w10 * c10.x + w11 * c11.x);
            const float by = (1 - t) * top.y + t * bottom.y + (1 - sp) * left.y + sp * right.y -
                            (w00 * c00.y + w01 * c01.y + w10 * c10.y + w11 * c11.y);
            const float u = (1 - t) * uTop.u + t * uBottom.u + (1 - sp) * uLeft.u + sp * uRight.u - sp;
            const float v = (1 - t) * uTop.v + t * uBottom.v + (1 - sp) * uLeft.v + sp * uRight.v - t;
            const int i = at(r, c);
            // The blend reproduces a boundary vertex up to rounding; keep it exact.
            if (r > 0 && r < nV - 1 && c > 0 && c < nU - 1) {
                V[i].x = bx;
                V[i].y = by;
                UV[i] = makeUV(u, v);
            }
            V[i].z = 0.f;
            m_noBiasUV[i] = UV[i];
            const float x = V[i].x, y = V[i].y;
            minX = std::min(minX, x);
            minY = std::min(minY, y);
            maxX = std::max(maxX, x);
            maxY = std::max(maxY, y);
        }
    }
    const int tx = int(std::floor(minX)), ty = int(std::floor(minY));
    m_boundTile.x = tx;
    m_boundTile.y = ty;
    m_boundTile.z = 0;
    m_boundTile.nx = int(std::ceil(maxX)) - tx;
    m_boundTile.ny = int(std::ceil(maxY)) - ty;

    float residual = 1.f;
    for (int sweep = 0; sweep < m_ellipticRefineLevel && residual > 0.001f; ++sweep)
        residual = ellipticRefine();
    applyPerspective();
    applyBias();
    gridChanged();
    ++m_numGenerateGridCalls;
    gridGenerated.emit(int(m_numGenerateGridCalls));
}

float WarpEngine::ellipticRefine()
{
    const int nU = m_numU, nV = m_numV;
    if (nU < 3 || nV < 3 || m_grid.getNumVertices() != nU * nV)
        return 0.f;
    krGeom::MeshVertex* V = m_grid.getVertices();
    krGeom::MeshUV* UV = m_grid.getUVs();
    double sum = 0.0;
    for (int r = 1; r < nV - 1; ++r) {
        for (int c = 1; c < nU - 1; ++c) {
            const int i = r * nU + c;
            const int n = i - nU, s = i + nU, w = i - 1, e = i + 1;
            float x = V[i].x, y = V[i].y;
            if (ellipticStep(V[n].x, V[n].y, V[s].x, V[s].y, V[w].x, V[w].y, V[e].x, V[e].y, V[n - 1].x,
                             V[n - 1].y, V[n + 1].x, V[n + 1].y, V[s - 1].x, V[s - 1].y, V[s + 1].x, V[s + 1].y, x,
                             y)) {
                const double dx = double(x) - V[i].x, dy = double(y) - V[i].y;
                sum += dx * dx + dy * dy;
                V[i].x = x;
                V[i].y = y;
            }
            float u = UV[i].u, v = UV[i].v;
            if (ellipticStep(UV[n].u, UV[n].v, UV[s].u, UV[s].v, UV[w].u, UV[w].v, UV[e].u, UV[e].v, UV[n - 1].u,
                             UV[n - 1].v, UV[n + 1].u, UV[n + 1].v, UV[s - 1].u, UV[s - 1].v, UV[s + 1].u,
                             UV[s + 1].v, u, v))
                UV[i] = makeUV(u, v);
        }
    }
    gridChanged();
    return float(std::sqrt(sum / (double(nV - 2) * double(nU - 2))));
}

void WarpEngine::applyBias()
{
    const int n = m_grid.getNumVertices();
    if (n == 0 || m_noBiasUV.size() != n)
        return;
    krGeom::MeshUV* UV = m_grid.getUVs();
    const double bx = m_bias[0], by = m_bias[1];
    auto shape = [](double b, float x) -> float {
        if (b > 0.0 && b < 0.5)
            return std::pow(x, biasExponent(b));
        if (b > 0.5 && b < 1.0)
            return 1.f - std::pow(1.f - x, biasExponent(1.0 - b));
        return x;
    };
    const bool shapeU = (bx > 0.0 && bx < 0.5) || (bx > 0.5 && bx < 1.0);
    const bool shapeV = (by > 0.0 && by < 0.5) || (by > 0.5 && by < 1.0);
    for (int i = 0; i < n; ++i) {
        if (shapeU)
            UV[i].u = shape(bx, m_noBiasUV[i].u);
        if (shapeV)
            UV[i].v = shape(by, m_noBiasUV[i].v);
    }
    gridChanged();
}

void WarpEngine::applyPerspective()
{
    if (m_mappingMode != ePerspectiveMapping || !isPerspectiveTransform(true))
        return;
    const int nU = m_numU, nV = m_numV;
    if (nU < 2 || nV < 2)
        return;
    krGeom::MeshVertex* V = m_grid.getVertices();
    krGeom::MeshUV* UV = m_grid.getUVs();
    const float ox = float(m_boundTile.x), oy = float(m_boundTile.y);
    const krGeom::MeshVertex &a = V[0], &b = V[(nV - 1) * nU], &c = V[nV * nU - 1], &d = V[nU - 1];
    const double p0x = a.x - ox, p0y = a.y - oy, p1x = b.x - ox, p1y = b.y - oy;
    const double p2x = c.x - ox, p2y = c.y - oy, p3x = d.x - ox, p3y = d.y - oy;
    ::Rect8f quad;
    const float q[8] = {float(p0x), float(p0y), float(p1x), float(p1y), float(p2x), float(p2y), float(p3x), float(p3y)};
    std::copy(q, q + 8, quad.p);
    PerspectiveWarpSolver solver(float(m_boundTile.nx), float(m_boundTile.ny), 1.0, 1.0, quad);
    for (int i = 0; i < nU * nV; ++i) {
        const double u = UV[i].u, v = UV[i].v;
        // The line of constant v (left to right edge) meets the line of
        // constant u (top to bottom edge).
        const double ax = p0x + v * (p1x - p0x), ay = p0y + v * (p1y - p0y);
        const double bx = p3x + v * (p2x - p3x), by = p3y + v * (p2y - p3y);
        const double cx = p0x + u * (p3x - p0x), cy = p0y + u * (p3y - p0y);
        const double dx = p1x + u * (p2x - p1x), dy = p1y + u * (p2y - p1y);
        const double den = cross2(bx - ax, by - ay, dx - cx, dy - cy);
        if (std::fabs(den) < krLinear::perpendicularTol)
            continue;
        const double k = cross2(cx - ax, cy - ay, dx - cx, dy - cy) / den;
        float x = float(ax + k * (bx - ax)), y = float(ay + k * (by - ay));
        // Points on the boundary may come back a rounding error outside
        // the unit square, which the solver reports; the clamp takes them.
        solver.getUnitUVForXY(x, y);
        if (!std::isfinite(x) || !std::isfinite(y))
            continue;
        UV[i] = makeUV(std::clamp(x, 0.f, 1.f), std::clamp(y, 0.f, 1.f));
        m_noBiasUV[i] = UV[i];
    }
    gridChanged();
}

// ---------------------------------------------------------------- shading

void WarpEngine::gridChanged()
{
    // Process-wide, so that a grid copied from another engine never meets a
    // stale index of this one.
    static std::atomic<uint64_t> stamps{0};
    m_gridStamp = ++stamps;
}

std::shared_ptr<const WarpEngine::GridIndex> WarpEngine::gridIndex() const
{
    const int nU = m_numU, nV = m_numV;
    if (nU < 2 || nV < 2 || m_grid.getNumVertices() != nU * nV || !m_grid.getUVs())
        return nullptr;
    std::lock_guard<std::mutex> hold(m_gridIndexCache->lock);
    if (m_gridIndexCache->index && m_gridIndexCache->index->stamp == m_gridStamp && m_gridStamp != 0)
        return m_gridIndexCache->index;
    auto index = std::make_shared<GridIndex>();
    index->stamp = m_gridStamp;
    const krGeom::MeshUV* UV = m_grid.getUVs();
    const float u0 = float(m_uRange.min()), du = float(m_uRange.max() - m_uRange.min());
    const float v0 = float(m_vRange.min()), dv = float(m_vRange.max() - m_vRange.min());
    const float big = std::numeric_limits<float>::max();
    kr::vector<float> vertexRowMin(nV, big), vertexRowMax(nV, -big), vertexColMin(nU, big), vertexColMax(nU, -big);
    for (int r = 0; r < nV; ++r)
        for (int c = 0; c < nU; ++c) {
            const krGeom::MeshUV& uv = UV[r * nU + c];
            const float s = u0 + uv.u * du, t = v0 + uv.v * dv;
            vertexRowMin[r] = std::min(vertexRowMin[r], t);
            vertexRowMax[r] = std::max(vertexRowMax[r], t);
            vertexColMin[c] = std::min(vertexColMin[c], s);
            vertexColMax[c] = std::max(vertexColMax[c], s);
        }
    index->rowMinT.resize(nV - 1);
    index->rowMaxT.resize(nV - 1);
    for (int r = 0; r + 1 < nV; ++r) {
        index->rowMinT[r] = std::min(vertexRowMin[r], vertexRowMin[r + 1]);
        index->rowMaxT[r] = std::max(vertexRowMax[r], vertexRowMax[r + 1]);
    }
    index->colMinS.resize(nU - 1);
    index->colMaxS.resize(nU - 1);
    for (int c = 0; c + 1 < nU; ++c) {
        index->colMinS[c] = std::min(vertexColMin[c], vertexColMin[c + 1]);
        index->colMaxS[c] = std::max(vertexColMax[c], vertexColMax[c + 1]);
    }
    {
        // The map through three corners, checked at every vertex.
        const krGeom::MeshVertex* V = m_grid.getVertices();
        const int a = 0, b = nU - 1, c = (nV - 1) * nU;
        auto st = [&](int k, double& s, double& t) {
            s = double(u0) + double(UV[k].u) * du;
            t = double(v0) + double(UV[k].v) * dv;
        };
        double sa = 0, ta = 0, sb = 0, tb = 0, sc = 0, tc = 0;
        st(a, sa, ta);
        st(b, sb, tb);
        st(c, sc, tc);
        const double det = (sb - sa) * (tc - ta) - (sc - sa) * (tb - ta);
        if (std::fabs(det) > 1e-12) {
            // (x, y) = P_a + (s - s_a, t - t_a) . M
            const double bx = V[b].x - V[a].x, by = V[b].y - V[a].y, cx = V[c].x - V[a].x, cy = V[c].y - V[a].y;
            const double mxs = (bx * (tc - ta) - cx * (tb - ta)) / det, mys = (by * (tc - ta) - cy * (tb - ta)) / det;
            const double mxt = (cx * (sb - sa) - bx * (sc - sa)) / det, myt = (cy * (sb - sa) - by * (sc - sa)) / det;
            // The grid is made in floats: a sixteenth of a pixel is its
            // rounding on a large layer, not a warp.
            constexpr double tolerance = 1.0 / 16;
            bool affine = true;
            for (int k = 0; k < nU * nV && affine; ++k) {
                double s = 0, t = 0;
                st(k, s, t);
                const double x = V[a].x + (s - sa) * mxs + (t - ta) * mxt;
                const double y = V[a].y + (s - sa) * mys + (t - ta) * myt;
                affine = std::fabs(x - V[k].x) <= tolerance && std::fabs(y - V[k].y) <= tolerance;
            }
            index->affine = affine;
        }
    }
    if (m_gridStamp != 0)
        m_gridIndexCache->index = index;
    return index;
}

namespace {

// Calls visit(r, c) for each cell whose texture coordinates reach the window.
template <class Index, class Visit>
void forCellsInWindow(const Index& index, const krGeom::MeshUV* UV, int nU, double u0, double du, double v0,
                      double dv, const TextureWindow& w, Visit visit)
{
    const int rows = int(index.rowMinT.size()), columns = int(index.colMinS.size());
    kr::vector<int> hitColumns;
    for (int c = 0; c < columns; ++c)
        if (index.colMaxS[c] >= w.s0 && index.colMinS[c] <= w.s1)
            hitColumns.push_back(c);
    if (hitColumns.empty())
        return;
    for (int r = 0; r < rows; ++r) {
        if (index.rowMaxT[r] < w.t0 || index.rowMinT[r] > w.t1)
            continue;
        for (const int c : hitColumns) {
            const int i = r * nU + c;
            double smin = std::numeric_limits<double>::max(), tmin = smin, smax = -smin, tmax = -smin;
            for (const int k : {i, i + 1, i + nU, i + nU + 1}) {
                const double s = u0 + UV[k].u * du, t = v0 + UV[k].v * dv;
                smin = std::min(smin, s);
                smax = std::max(smax, s);
                tmin = std::min(tmin, t);
                tmax = std::max(tmax, t);
            }
            if (w.meets(smin, tmin, smax, tmax))
                visit(r, c);
        }
    }
}

}  // namespace

ilTile WarpEngine::getWarpedBound(const TextureWindow& window) const
{
    const std::shared_ptr<const GridIndex> index = gridIndex();
    if (!index)
        return ilTile(0, 0, 0, 0, 0, 1);
    {
        std::lock_guard<std::mutex> hold(m_gridIndexCache->lock);
        const GridIndex* known = m_gridIndexCache->index.get();
        if (known == index.get() && known->boundKnown && known->boundWindow.s0 == window.s0 &&
            known->boundWindow.t0 == window.t0 && known->boundWindow.s1 == window.s1 &&
            known->boundWindow.t1 == window.t1)
            return known->bound;
    }
    const krGeom::MeshVertex* V = m_grid.getVertices();
    const int nU = m_numU;
    float minX = std::numeric_limits<float>::max(), minY = minX, maxX = -minX, maxY = -minX;
    forCellsInWindow(*index, m_grid.getUVs(), nU, m_uRange.min(), m_uRange.max() - m_uRange.min(), m_vRange.min(),
                     m_vRange.max() - m_vRange.min(), window, [&](int r, int c) {
                         const int i = r * nU + c;
                         for (const int k : {i, i + 1, i + nU, i + nU + 1}) {
                             minX = std::min(minX, V[k].x);
                             maxX = std::max(maxX, V[k].x);
                             minY = std::min(minY, V[k].y);
                             maxY = std::max(maxY, V[k].y);
                         }
                     });
    ilTile bound(0, 0, 0, 0, 0, 1);
    if (minX <= maxX && minY <= maxY) {
        const int x0 = int(std::floor(minX)), y0 = int(std::floor(minY));
        bound = ilTile(x0, y0, 0, int(std::ceil(maxX)) - x0 + 1, int(std::ceil(maxY)) - y0 + 1, 1);
    }
    auto known = std::make_shared<GridIndex>(*index);
    known->boundWindow = window;
    known->bound = bound;
    known->boundKnown = true;
    {
        std::lock_guard<std::mutex> hold(m_gridIndexCache->lock);
        if (m_gridIndexCache->index == index)
            m_gridIndexCache->index = known;
    }
    return bound;
}

bool WarpEngine::getWholePixelShift(const ilTile& source, int& dx, int& dy) const
{
    std::shared_ptr<const GridIndex> index = gridIndex();
    if (!index || source.nx <= 0 || source.ny <= 0)
        return false;
    {
        std::lock_guard<std::mutex> hold(m_gridIndexCache->lock);
        const GridIndex* known = m_gridIndexCache->index.get();
        if (known == index.get() && known->shiftKnown && known->shiftSource == source) {
            dx = known->shiftX;
            dy = known->shiftY;
            return known->shifted;
        }
    }
    const krGeom::MeshVertex* V = m_grid.getVertices();
    const krGeom::MeshUV* UV = m_grid.getUVs();
    const double u0 = m_uRange.min(), du = m_uRange.max() - m_uRange.min();
    const double v0 = m_vRange.min(), dv = m_vRange.max() - m_vRange.min();
    auto offset = [&](int k, double& ox, double& oy) {
        ox = V[k].x - (source.x + (u0 + UV[k].u * du) * source.nx);
        oy = V[k].y - (source.y + (v0 + UV[k].v * dv) * source.ny);
    };
    double ox = 0, oy = 0;
    offset(0, ox, oy);
    const double sx = std::round(ox), sy = std::round(oy);
    // Far inside half a pixel: a pixel's centre then takes exactly the
    // texel it covers.
    constexpr double tolerance = 1.0 / 64;
    bool shifted = std::fabs(sx) < 1e9 && std::fabs(sy) < 1e9;
    const int n = m_numU * m_numV;
    for (int k = 0; k < n && shifted; ++k) {
        offset(k, ox, oy);
        shifted = std::fabs(ox - sx) <= tolerance && std::fabs(oy - sy) <= tolerance;
    }
    auto known = std::make_shared<GridIndex>(*index);
    known->shiftSource = source;
    known->shiftKnown = true;
    known->shifted = shifted;
    known->shiftX = shifted ? int(sx) : 0;
    known->shiftY = shifted ? int(sy) : 0;
    {
        std::lock_guard<std::mutex> hold(m_gridIndexCache->lock);
        if (m_gridIndexCache->index == index)
            m_gridIndexCache->index = known;
    }
    dx = known->shiftX;
    dy = known->shiftY;
    return shifted;
}

void WarpEngine::doWarp(PolygonShader* shader)
{
    const int nU = m_numU, nV = m_numV;
    if (!shader || nU == 0 || nV == 0 || m_grid.getNumVertices() != nU * nV)
        return;
    doWarpTrace().start();
    krUtil::ThreadedTaskQueue& queue = krUtil::ThreadedTaskQueue::get();
    queue.acquire();
    const krGeom::MeshVertex* V = m_grid.getVertices();
    const krGeom::MeshUV* UV = m_grid.getUVs();
    const double u0 = m_uRange.min(), du = m_uRange.max() - m_uRange.min();
    const double v0 = m_vRange.min(), dv = m_vRange.max() - m_vRange.min();
    auto vertex = [&](int i) {
        return PolygonShader::Vertex(V[i].x, V[i].y, 1.0, u0 + UV[i].u * du, v0 + UV[i].v * dv);
    };
    // The cells to shade, row by row: those that reach the shader's window,
    // else all.
    const std::shared_ptr<const GridIndex> index = gridIndex();
    if (index && index->affine) {
        // Bands of rows as two triangles each: the same map, without a
        // triangle's set-up for every few pixels.
        int first = 0;
        for (int r = 0; r + 1 < nV; ++r) {
            if (r % 16 != 0 && r + 2 != nV)
                continue;
            const int r1 = r + 1;
            kr::vector<PolygonShader::CoordTriangle> band(2);
            const PolygonShader::Vertex p00 = vertex(first * nU), p01 = vertex(first * nU + nU - 1),
                                        p10 = vertex(r1 * nU), p11 = vertex(r1 * nU + nU - 1);
            band[0].v[0] = p00, band[0].v[1] = p01, band[0].v[2] = p11;
            band[1].v[0] = p00, band[1].v[1] = p11, band[1].v[2] = p10;
            queue.submit(new PolygonShader::DrawCoordTrianglesTask(shader, band));
            first = r1;
        }
        queue.wait();
        queue.release();
        doWarpTrace().stop();
        return;
    }
    kr::vector<int> cells;
    const TextureWindow* window = shader->getTextureWindow();
    if (index && window) {
        forCellsInWindow(*index, UV, nU, u0, du, v0, dv, *window, [&](int r, int c) { cells.push_back(r * nU + c); });
    } else {
        cells.reserve(size_t(nU - 1) * size_t(nV - 1));
        for (int r = 0; r + 1 < nV; ++r)
            for (int c = 0; c + 1 < nU; ++c)
                cells.push_back(r * nU + c);
    }
    // Where the grid folds over itself, triangles of different tasks would
    // overlap and the winner would depend on the workers' timing: such a grid
    // is shaded by one task, in order.
    int orientation = 0;
    bool folded = false;
    for (int k = 0; k < int(cells.size()) && !folded; ++k) {
        const int i = cells[k];
        const krGeom::MeshVertex &A = V[i], &B = V[i + 1], &D = V[i + nU + 1], &C = V[i + nU];
        for (const double z : {cross2(B.x - A.x, B.y - A.y, D.x - A.x, D.y - A.y),
                               cross2(D.x - A.x, D.y - A.y, C.x - A.x, C.y - A.y)}) {
            const int sign = z > 0 ? 1 : z < 0 ? -1 : 0;
            if (sign != 0 && orientation == 0)
                orientation = sign;
            else if (sign != 0 && sign != orientation)
                folded = true;
        }
    }
    kr::vector<PolygonShader::CoordTriangle> triangles;
    for (int k = 0; k < int(cells.size()); ++k) {
        const int i = cells[k], r = i / nU;
        const PolygonShader::Vertex p00 = vertex(i), p01 = vertex(i + 1), p10 = vertex(i + nU),
                                    p11 = vertex(i + nU + 1);
        PolygonShader::CoordTriangle t1, t2;
        t1.v[0] = p00, t1.v[1] = p01, t1.v[2] = p11;
        t2.v[0] = p00, t2.v[1] = p11, t2.v[2] = p10;
        triangles.push_back(t1);
        triangles.push_back(t2);
        const bool rowEnds = k + 1 == int(cells.size()) || cells[k + 1] / nU != r;
        if (!folded && rowEnds && r % 16 == 0) {
            queue.submit(new PolygonShader::DrawCoordTrianglesTask(shader, triangles));
            triangles.clear();
        }
    }
    if (!triangles.empty())
        queue.submit(new PolygonShader::DrawCoordTrianglesTask(shader, triangles));
    queue.wait();
    queue.release();
    doWarpTrace().stop();
}

// ---------------------------------------------------------------- point queries

const krGeom::MeshUV* WarpEngine::uvs(bool noBias) const
{
    return noBias ? (m_noBiasUV.empty() ? nullptr : &m_noBiasUV[0]) : m_grid.getUVs();
}

bool WarpEngine::positionCellContains(int r, int c, const Point2& p) const
{
    const krGeom::MeshVertex* V = m_grid.getVertices();
    const krGeom::MeshVertex &A = V[r * m_numU + c], &B = V[r * m_numU + c + 1], &C = V[(r + 1) * m_numU + c],
                             &D = V[(r + 1) * m_numU + c + 1];
    const double px = p[0], py = p[1];
    const double e1 = cross2(double(A.x) - C.x, double(A.y) - C.y, px - C.x, py - C.y);
    const double e2 = cross2(double(D.x) - B.x, double(D.y) - B.y, px - B.x, py - B.y);
    const double e3 = cross2(double(B.x) - A.x, double(B.y) - A.y, px - A.x, py - A.y);
    const double e4 = cross2(double(C.x) - D.x, double(C.y) - D.y, px - D.x, py - D.y);
    return e1 * e2 >= 0 && e3 * e4 >= 0;
}

bool WarpEngine::uvCellContains(int r, int c, float u, float v, bool noBias) const
{
    const krGeom::MeshUV* UV = uvs(noBias);
    const krGeom::MeshUV &A = UV[r * m_numU + c], &B = UV[r * m_numU + c + 1], &C = UV[(r + 1) * m_numU + c],
                         &D = UV[(r + 1) * m_numU + c + 1];
    auto cr = [](float ax, float ay, float bx, float by) { return ax * by - ay * bx; };
    const float e1 = cr(A.u - C.u, A.v - C.v, u - C.u, v - C.v);
    const float e2 = cr(D.u - B.u, D.v - B.v, u - B.u, v - B.v);
    const float e3 = cr(B.u - A.u, B.v - A.v, u - A.u, v - A.v);
    const float e4 = cr(C.u - D.u, C.v - D.v, u - D.u, v - D.v);
    return e1 * e2 >= 0 && e3 * e4 >= 0;
}

void WarpEngine::computeUV(int r, int c, const Point2& p, float& u, float& v, bool noBias) const
{
    const krGeom::MeshVertex* V = m_grid.getVertices();
    const krGeom::MeshUV* UV = uvs(noBias);
    const int a = r * m_numU + c, b = a + 1, cc = a + m_numU, d = cc + 1;
    const bool ccw = cross2(double(V[b].x) - V[a].x, double(V[b].y) - V[a].y, double(V[cc].x) - V[a].x,
                            double(V[cc].y) - V[a].y) > 0;
    ::Rect8f quad;
    const int order[4] = {ccw ? a : b, ccw ? cc : d, ccw ? d : cc, ccw ? b : a};
    for (int k = 0; k < 4; ++k) {
        quad.p[2 * k] = V[order[k]].x;
        quad.p[2 * k + 1] = V[order[k]].y;
    }
    CornerWarpSolver solver(1.f, 1.f, 1.0, 1.0, quad);
    float s = float(p[0]), t = float(p[1]);
    if (!solver.getUVForXY(s, t))
        s = t = 0.f;
    if (!ccw)
        s = 1.f - s;
    u = (1 - s) * (1 - t) * UV[a].u + s * (1 - t) * UV[b].u + (1 - s) * t * UV[cc].u + s * t * UV[d].u;
    v = (1 - s) * (1 - t) * UV[a].v + s * (1 - t) * UV[b].v + (1 - s) * t * UV[cc].v + s * t * UV[d].v;
}

void WarpEngine::computePoint(int r, int c, float u, float v, Point2& p, bool noBias) const
{
    const krGeom::MeshVertex* V = m_grid.getVertices();
    const krGeom::MeshUV* UV = uvs(noBias);
    const int a = r * m_numU + c, b = a + 1, cc = a + m_numU, d = cc + 1;
    ::Rect8f quad;
    const int order[4] = {a, cc, d, b};
    for (int k = 0; k < 4; ++k) {
        quad.p[2 * k] = UV[order[k]].u;
        quad.p[2 * k + 1] = UV[order[k]].v;
    }
    CornerWarpSolver solver(1.f, 1.f, 1.0, 1.0, quad);
    float sf = u, tf = v;
    if (!solver.getUVForXY(sf, tf))
        sf = tf = 0.f;
    const double s = sf, t = tf;
    const double w00 = (1 - s) * (1 - t), w01 = s * (1 - t), w10 = (1 - s) * t, w11 = s * t;
    p.set(w00 * V[a].x + w01 * V[b].x + w10 * V[cc].x + w11 * V[d].x,
          w00 * V[a].y + w01 * V[b].y + w10 * V[cc].y + w11 * V[d].y);
}

void WarpEngine::closestMeshGrid(float u, float v, bool noBias, int& rBest, int& cBest) const
{
    const krGeom::MeshUV* UV = uvs(noBias);
    float best = std::numeric_limits<float>::max();
    rBest = cBest = 0;
    for (int r = 0; r + 1 < m_numV; ++r)
        for (int c = 0; c + 1 < m_numU; ++c) {
            const int a = r * m_numU + c;
            float sum = 0.f;
            for (const int i : {a, a + 1, a + m_numU, a + m_numU + 1})
                sum += std::fabs(u - UV[i].u) + std::fabs(v - UV[i].v);
            if (sum < best) {
                best = sum;
                rBest = r;
                cBest = c;
            }
        }
}

template <class Test>
bool WarpEngine::ringSearch(const Point2Flt& hint, Test test, int& rOut, int& cOut) const
{
    const int c0 = int(hint[0]), r0 = int(hint[1]);
    const int rings = std::max(std::max(m_numV - r0, r0), std::max(m_numU - c0, c0));
    const int lastRow = m_numV - 2, lastCol = m_numU - 2;
    for (int k = 0; k < rings; ++k) {
        const int left = c0 - k, right = c0 + k, top = r0 - k, bottom = r0 + k;
        const int cFrom = std::max(left, 0), cTo = std::min(right, lastCol);
        for (const int row : {top, bottom}) {
            if (row < 0 || row > lastRow)
                continue;
            for (int c = cFrom; c <= cTo; ++c)
                if (test(row, c)) {
                    rOut = row;
                    cOut = c;
                    return true;
                }
        }
        const int rFrom = std::max(top + 1, 0), rTo = std::min(bottom - 1, lastRow);
        for (const int col : {left, right}) {
            if (col < 0 || col > lastCol)
                continue;
            for (int r = rFrom; r <= rTo; ++r)
                if (test(r, col)) {
                    rOut = r;
                    cOut = col;
                    return true;
                }
        }
    }
    return false;
}

// The cell passing the test: by rings around the hint, else the first in
// row order.
template <class Test>
bool WarpEngine::findCell(const Point2Flt* hint, Test test, int& rOut, int& cOut) const
{
    if (hint)
        return ringSearch(*hint, test, rOut, cOut);
    for (int r = 0; r + 1 < m_numV; ++r)
        for (int c = 0; c + 1 < m_numU; ++c)
            if (test(r, c)) {
                rOut = r;
                cOut = c;
                return true;
            }
    return false;
}

bool WarpEngine::getUVFromPoint(const Point2& p, float& u, float& v, bool noBias) const
{
    Point2Flt cell;
    return getUVFromPoint(p, u, v, nullptr, cell, noBias);
}

bool WarpEngine::getUVFromPoint(const Point2& p, float& u, float& v, const Point2Flt* hint, Point2Flt& cell,
                                bool noBias) const
{
    if (m_grid.getNumVertices() == 0 || m_numU <= 1 || m_numV <= 1 || !uvs(noBias))
        return false;
    auto test = [&](int r, int c) { return positionCellContains(r, c, p); };
    int r = 0, c = 0;
    const bool found = findCell(hint, test, r, c);
    if (!found)
        return false;
    cell.set(float(c), float(r));
    computeUV(r, c, p, u, v, noBias);
    return true;
}

bool WarpEngine::getPointFromUV(float u, float v, Point2& p, bool noBias) const
{
    Point2Flt cell;
    return getPointFromUV(u, v, p, nullptr, cell, noBias);
}

bool WarpEngine::getPointFromUV(float u, float v, Point2& p, const Point2Flt* hint, Point2Flt& cell,
                                bool noBias) const
{
    if (m_grid.getNumVertices() == 0 || m_numU < 2 || m_numV < 2 || !uvs(noBias))
        return false;
    auto test = [&](int r, int c) { return uvCellContains(r, c, u, v, noBias); };
    int r = 0, c = 0;
    const bool found = findCell(hint, test, r, c);
    if (found || hint) {
        if (!found)
            closestMeshGrid(u, v, noBias, r, c);
        cell.set(float(c), float(r));
    } else {
        closestMeshGrid(u, v, noBias, r, c);
    }
    computePoint(r, c, u, v, p, noBias);
    return true;
}

bool WarpEngine::getWarpedPoint(const Point2& p, Point2& out, const Point2Flt* hint, Point2Flt& cell,
                                bool noBias) const
{
    const Point2 p0(m_sampleRect.x(0), m_sampleRect.y(0)), p1(m_sampleRect.x(1), m_sampleRect.y(1)),
        p3(m_sampleRect.x(3), m_sampleRect.y(3));
    const double s = krLinear::projectParam(p - p0, p3 - p0);
    const double t = krLinear::projectParam(p - p0, p1 - p0);
    return getPointFromUV(float(s), float(t), out, hint, cell, noBias);
}

// ---------------------------------------------------------------- boundaries

void WarpEngine::setSampleRect(const ::Rect8f& rect)
{
    if (rect == m_sampleRect)
        return;
    m_sampleRect = rect;
    setDirty();
}

Point2Flt WarpEngine::getSampleCenterPt() const
{
    float x = 0.f, y = 0.f;
    for (int i = 0; i < 4; ++i) {
        x += m_sampleRect.x(i);
        y += m_sampleRect.y(i);
    }
    return Point2Flt(x / 4.f, y / 4.f);
}

void WarpEngine::generateCurvesFromSampleRect(const double m[6])
{
    auto apply = [m](double x, double y) { return Point(x * m[0] + y * m[2] + m[4], x * m[1] + y * m[3] + m[5], 0.0); };
    Point corner[4];
    for (int i = 0; i < 4; ++i)
        corner[i] = apply(m_sampleRect.x(i), m_sampleRect.y(i));
    m_splinePoints[0].push_back(corner[1]);
    m_splinePoints[0].push_back(corner[0]);
    m_splinePoints[2].push_back(corner[3]);
    m_splinePoints[2].push_back(corner[2]);
    m_splinePoints[1].push_back(corner[0]);
    m_splinePoints[1].push_back(corner[3]);
    m_splinePoints[3].push_back(corner[2]);
    m_splinePoints[3].push_back(corner[1]);
    const Point2Flt centre = getSampleCenterPt();
    const Point c = apply(centre[0], centre[1]);
    m_pivot.set(c[0], c[1]);
    for (int i = 0; i < 4; ++i)
        m_splines[i] = fitCubicThrough(m_splinePoints[i]);
}

void WarpEngine::initSplinesWithSampleRect(int dx, int dy)
{
    // Starting again: points of an earlier start would be fitted as well.
    for (auto& list : m_splinePoints)
        list.clear();
    const double m[6] = {1, 0, 0, 1, double(dx), double(dy)};
    generateCurvesFromSampleRect(m);
    m_translation.set(dx, dy);
    setDirty();
}

bool WarpEngine::updateSampleRect(const ::Rect8f& rect)
{
    if (rect == m_sampleRect)
        return false;
    for (auto& list : m_splinePoints)
        list.clear();
    setSampleRect(rect);
    // Row vectors: translate, then scale and rotate about the pivot.
    const double px = m_pivot[0], py = m_pivot[1];
    const double a = m_rotation * std::numbers::pi / 180.0, ca = std::cos(a), sa = std::sin(a);
    const double sx = m_scale[0], sy = m_scale[1];
    // p -> p + T; q -> (q - P) S R + P.
    const double m00 = sx * ca, m01 = sx * sa, m10 = -sy * sa, m11 = sy * ca;
    const double tx = m_translation[0] - px, ty = m_translation[1] - py;
    const double m[6] = {m00, m01, m10, m11, tx * m00 + ty * m10 + px, tx * m01 + ty * m11 + py};
    generateCurvesFromSampleRect(m);
    return true;
}

void WarpEngine::translate(int dx, int dy)
{
    krLinear::AffineMatrix m;
    m.identity();
    m.translate(double(dx), double(dy), 0.0);
    for (auto& s : m_splines)
        if (s.dim > 0)
            krNUX::transform(s, m);
    for (auto& list : m_splinePoints)
        for (Point& p : list)
            p = Point(p[0] + dx, p[1] + dy, p[2]);
    m_pivot.set(m_pivot[0] + dx, m_pivot[1] + dy);
    m_translation.set(m_translation[0] + dx, m_translation[1] + dy);
    setDirty();
}

bool WarpEngine::getSplinePoints(EWarpSplines which, kr::vector<Point>** out)
{
    if (int(which) < 0 || int(which) > 3 || !out)
        return false;
    *out = &m_splinePoints[which];
    return true;
}

void WarpEngine::getBoundRect(::Rect8f& out) const
{
    double lo[2] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max()};
    double hi[2] = {-lo[0], -lo[1]};
    bool any = false;
    for (const auto& s : m_splines) {
        if (!usable(s))
            continue;
        double mn[4] = {0, 0, 0, 0}, mx[4] = {0, 0, 0, 0};
        s.getBoundingBox(mn, mx);
        for (int k = 0; k < 2; ++k) {
            lo[k] = std::min(lo[k], mn[k]);
            hi[k] = std::max(hi[k], mx[k]);
        }
        any = true;
    }
    if (!any)
        return;
    const float x0 = float(lo[0]), y0 = float(lo[1]), x1 = float(hi[0]), y1 = float(hi[1]);
    const float v[8] = {x0, y0, x0, y1, x1, y1, x1, y0};
    std::copy(v, v + 8, out.p);
}

::Rect8f WarpEngine::getBoundRect() const
{
    ::Rect8f r;
    getBoundRect(r);
    return r;
}

void WarpEngine::startInteraction(TransformWarpToolView*)
{
    m_inInteraction = true;
    m_hasKept = m_refused = false;
    keepWithinLimits();
}

void WarpEngine::keepWithinLimits()
{
    bool any = false;
    for (const auto& s : m_splines)
        any = any || usable(s);
    if (!any)
        return;
    if (!isBoundRectTooLarge()) {
        for (int i = 0; i < 4; ++i) {
            m_keptSplines[i] = m_splines[i];
            m_keptPoints[i] = m_splinePoints[i];
        }
        m_hasKept = true;
        return;
    }
    if (!m_hasKept)
        return;
    // The kept shape in its place, unless the limit changed under that
    // too: then the shape stays as given, and the operators draw nothing.
    const auto exchange = [this] {
        for (int i = 0; i < 4; ++i) {
            std::swap(m_keptSplines[i], m_splines[i]);
            m_keptPoints[i].swap(m_splinePoints[i]);
        }
    };
    exchange();
    if (isBoundRectTooLarge()) {
        exchange();
        return;
    }
    for (int i = 0; i < 4; ++i) {
        m_keptSplines[i] = m_splines[i];
        m_keptPoints[i] = m_splinePoints[i];
    }
    m_refused = true;
}

void WarpEngine::updatePoints(TransformWarpToolView* ctx)
{
    for (int i = 0; i < 4; ++i) {
        m_splinePoints[i].clear();
        epCommonModel::ConstrainedCurveContext* boundary = ctx->getBoundaryContext(EWarpSplines(i));
        if (!boundary)
            continue;
        for (const auto& point : boundary->getPoints())
            if (point)
                m_splinePoints[i].push_back(point->evalPoint());
    }
    setDirty();
}

void WarpEngine::updateSplines(TransformWarpToolView* ctx, EWarpSplines which)
{
    if (!ctx || int(which) < 0 || int(which) > 3)
        return;
    // After a refused shape every side is the kept one: the tool's sides
    // are all taken again, not only the one it changed.
    for (int i = 0; i < 4; ++i)
        if (i == int(which) || m_refused)
            if (const krNUX::nuxCompactSpline* s = ctx->getBoundarySpline(EWarpSplines(i)))
                m_splines[i] = *s;
    m_refused = false;
    updatePoints(ctx);
}

void WarpEngine::endInteraction(TransformWarpToolView* ctx)
{
    static const EWarpSplines order[4] = {eWarpSpline0, eWarpSpline2, eWarpSpline1, eWarpSpline3};
    bool valid = ctx != nullptr;
    for (int i = 0; valid && i < 4; ++i)
        valid = ctx->isValidSpline(order[i]);
    if (valid) {
        for (const EWarpSplines which : order)
            updateSplines(ctx, which);
        updatePoints(ctx);
        setBias(ctx->getBias(), true);
        if (TransformToolView* t = ctx->getTransformContext()) {
            m_pivot = t->getPivot();
            m_scale = t->getScale();
            double r = std::fmod(t->getRotation() + 180.0, 360.0);
            if (r < 0)
                r += 360.0;
            m_rotation = r - 180.0;
            m_globalMode = t->isGlobalMode();
            const Vector2 tr = t->getTranslation();
            m_translation.set(tr[0], tr[1]);
        }
    }
    // The shape drawn last stays, not one the limit refused.
    keepWithinLimits();
    m_inInteraction = false;
}

void WarpEngine::syncXformValues(TransformToolView* t) const
{
    if (!t)
        return;
    t->setTranslation(Vector2(m_translation[0], m_translation[1]));
    t->setPivot(m_pivot);
    t->setScale(m_scale);
    t->setGlobalMode(m_globalMode);
    t->setRotation(m_rotation);
}

void WarpEngine::setXformValues(const Point2& pivot, const Point2& translation, const Vector2& scale,
                                double rotation, bool globalMode)
{
    m_pivot = pivot;
    m_translation = translation;
    m_scale = scale;
    m_rotation = rotation;
    m_globalMode = globalMode;
}

// ---------------------------------------------------------------- validity

bool WarpEngine::isValidBound() const
{
    for (int i = 0; i < 4; ++i)
        if (m_splines[i].dim != 3 || m_splinePoints[i].size() < 2)
            return false;
    return true;
}

bool WarpEngine::isBoundRectTooLarge() const
{
    const ilTile t = getBoundRect().GetBoundsTile();
    const Point2& mx = m_boundLimit.max();
    return m_maxBoundLimited && (t.nx > mx[0] || t.ny > mx[1]);
}

bool WarpEngine::isBoundRectSizeValid() const
{
    const ilTile t = getBoundRect().GetBoundsTile();
    const int w = t.nx, h = t.ny;
    const Point2 &mn = m_boundLimit.min(), &mx = m_boundLimit.max();
    if (m_minBoundLimited && (mn[0] > w || mn[1] > h))
        return false;
    if (m_maxBoundLimited && (w > mx[0] || h > mx[1]))
        return false;
    return true;
}

namespace {

struct Directions {
    double d[4][2];
    bool ok = false;
};

Directions boundaryDirections(const kr::vector<Point> lists[4], bool force)
{
    Directions out;
    for (int i = 0; i < 4; ++i) {
        if (lists[i].empty() || (!force && lists[i].size() != 2))
            return out;
        const Point& a = lists[i][0];
        const Point& b = lists[i][lists[i].size() - 1];
        out.d[i][0] = b[0] - a[0];
        out.d[i][1] = b[1] - a[1];
    }
    out.ok = true;
    return out;
}

}  // namespace

bool WarpEngine::isAffineTransform(bool force) const
{
    const Directions d = boundaryDirections(m_splinePoints, force);
    if (!d.ok)
        return false;
    const double c02 = cross2(d.d[0][0], d.d[0][1], d.d[2][0], d.d[2][1]);
    const double c13 = cross2(d.d[1][0], d.d[1][1], d.d[3][0], d.d[3][1]);
    return c02 * c02 < krLinear::epsilonTol && c13 * c13 < krLinear::epsilonTol;
}

bool WarpEngine::getAffineMap(double m[6]) const
{
    for (const auto& list : m_splinePoints)
        if (list.size() != 2)
            return false;
    if (std::fabs(m_bias[0] - 0.5) > 1e-9 || std::fabs(m_bias[1] - 0.5) > 1e-9)
        return false;
    // The sides' first points are the sample rectangle's corners p1, p0, p3, p2.
    const Point &q0 = m_splinePoints[1][0], &q1 = m_splinePoints[0][0], &q2 = m_splinePoints[3][0],
                &q3 = m_splinePoints[2][0];
    const double extent = std::max({std::fabs(q2[0] - q0[0]), std::fabs(q2[1] - q0[1]), 1.0});
    if (std::fabs(q0[0] + q2[0] - q1[0] - q3[0]) > 1e-9 * extent ||
        std::fabs(q0[1] + q2[1] - q1[1] - q3[1]) > 1e-9 * extent)
        return false;
    const double s0x = m_sampleRect.x(0), s0y = m_sampleRect.y(0);
    const double ux = m_sampleRect.x(3) - s0x, uy = m_sampleRect.y(3) - s0y;
    const double vx = m_sampleRect.x(1) - s0x, vy = m_sampleRect.y(1) - s0y;
    const double det = ux * vy - uy * vx;
    if (!(std::fabs(det) > 1e-12))
        return false;
    // [u; v] A = [u'; v'] for the sides from p0 to p3 and to p1.
    const double ax = q3[0] - q0[0], ay = q3[1] - q0[1], bx = q1[0] - q0[0], by = q1[1] - q0[1];
    m[0] = (vy * ax - uy * bx) / det;
    m[1] = (vy * ay - uy * by) / det;
    m[2] = (ux * bx - vx * ax) / det;
    m[3] = (ux * by - vx * ay) / det;
    m[4] = q0[0] - (s0x * m[0] + s0y * m[2]);
    m[5] = q0[1] - (s0x * m[1] + s0y * m[3]);
    return true;
}

bool WarpEngine::isPerspectiveTransform(bool force) const
{
    const Directions d = boundaryDirections(m_splinePoints, force);
    if (!d.ok)
        return false;
    const double c02 = cross2(d.d[0][0], d.d[0][1], d.d[2][0], d.d[2][1]);
    const double c13 = cross2(d.d[1][0], d.d[1][1], d.d[3][0], d.d[3][1]);
    if (c02 * c02 < krLinear::epsilonTol && c13 * c13 < krLinear::epsilonTol)
        return false;
    const Point &a0 = m_splinePoints[0][0], &a1 = m_splinePoints[1][0], &a2 = m_splinePoints[2][0],
                &a3 = m_splinePoints[3][0];
    const double ex = a2[0] - a0[0], ey = a2[1] - a0[1], fx = a3[0] - a1[0], fy = a3[1] - a1[1];
    return cross2(d.d[0][0], d.d[0][1], ex, ey) * cross2(d.d[2][0], d.d[2][1], ex, ey) < 0 &&
           cross2(d.d[1][0], d.d[1][1], fx, fy) * cross2(d.d[3][0], d.d[3][1], fx, fy) < 0;
}

double WarpEngine::getArea(const Point2& a, const Point2& b, const Point2& c)
{
    const double len = std::hypot(b[0] - a[0], b[1] - a[1]);
    if (len == 0.0)
        return 0.0;
    const double dist = std::fabs(cross2(b[0] - a[0], b[1] - a[1], c[0] - a[0], c[1] - a[1])) / len;
    return 0.5 * len * dist;
}

// ---------------------------------------------------------------- snapshots

void WarpEngine::copyInto(WarpEngine& to) const
{
    to.m_grid = m_grid;
    to.m_gridStamp = m_gridStamp;
    to.m_noBiasUV = m_noBiasUV;
    to.m_numU = m_numU;
    to.m_numV = m_numV;
    to.m_uRange = m_uRange;
    to.m_vRange = m_vRange;
    to.m_ellipticRefineLevel = m_ellipticRefineLevel;
    to.m_boundTile = m_boundTile;
    to.m_numGenerateGridCalls = m_numGenerateGridCalls;
    to.m_gridLooseness = m_gridLooseness;
    to.m_sampleRect = m_sampleRect;
    for (int i = 0; i < 4; ++i) {
        to.m_splinePoints[i] = m_splinePoints[i];
        to.m_splines[i] = m_splines[i];
    }
    to.m_pivot = m_pivot;
    to.m_translation = m_translation;
    to.m_scale = m_scale;
    to.m_rotation = m_rotation;
    to.m_globalMode = m_globalMode;
    to.m_inInteraction = m_inInteraction;
    to.m_dirty = m_dirty;
    for (int i = 0; i < 4; ++i) {
        to.m_keptPoints[i] = m_keptPoints[i];
        to.m_keptSplines[i] = m_keptSplines[i];
    }
    to.m_hasKept = m_hasKept;
    to.m_refused = m_refused;
}

kr::Reference<WarpEngine> WarpEngine::clone() const
{
    kr::Reference<WarpEngine> copy(new WarpEngine);
    copyInto(*copy);
    return copy;
}

void WarpEngine::cache(WarpEngine* live)
{
    if (!live || live == this)
        return;
    m_bias = live->m_bias;
    m_boundTile = live->m_boundTile;
    m_gridLooseness = live->m_gridLooseness;
    m_sampleRect = live->m_sampleRect;
    m_pivot = live->m_pivot;
    m_translation = live->m_translation;
    m_scale = live->m_scale;
    m_rotation = live->m_rotation;
    m_globalMode = live->m_globalMode;
    m_inInteraction = live->m_inInteraction;
    if (live->isValidBound())
        for (int i = 0; i < 4; ++i)
            m_splinePoints[i] = live->m_splinePoints[i];
}

void WarpEngine::restore(WarpEngine* live)
{
    if (!live || live == this)
        return;
    std::swap(m_bias, live->m_bias);
    std::swap(m_boundTile, live->m_boundTile);
    std::swap(m_gridLooseness, live->m_gridLooseness);
    std::swap(m_sampleRect, live->m_sampleRect);
    std::swap(m_pivot, live->m_pivot);
    std::swap(m_translation, live->m_translation);
    std::swap(m_scale, live->m_scale);
    std::swap(m_rotation, live->m_rotation);
    std::swap(m_globalMode, live->m_globalMode);
    std::swap(m_inInteraction, live->m_inInteraction);
    if (live->isValidBound())
        for (int i = 0; i < 4; ++i)
            m_splinePoints[i].swap(live->m_splinePoints[i]);
    live->updateSplinesWithPoints();
    live->setDirty();
}

void WarpEngine::updateSplinesWithPoints()
{
    for (int i = 0; i < 4; ++i)
        m_splines[i] = fitCubicThrough(m_splinePoints[i]);
}

// ---------------------------------------------------------------- stored form

namespace {
constexpr int32_t kStoredVersion = 1;
// No boundary has more points than a document could sensibly hold.
constexpr int32_t kMaxStoredPoints = 1 << 20;
}  // namespace

void WarpEngine::write(ioWriteContext& out) const
{
    out.writeInt(kStoredVersion);
    for (float f : m_sampleRect.p)
        out.writeFloat(f);
    for (const auto& list : m_splinePoints) {
        out.writeInt(int32_t(list.size()));
        for (const Point& p : list)
            for (int k = 0; k < 3; ++k)
                out.writeDouble(p[k]);
    }
    for (const double d : {m_bias[0], m_bias[1], m_pivot[0], m_pivot[1], m_translation[0], m_translation[1],
                           m_scale[0], m_scale[1], m_rotation})
        out.writeDouble(d);
    out.writeBool(m_globalMode);
    for (const double d : {m_uRange.min(), m_uRange.max(), m_vRange.min(), m_vRange.max()})
        out.writeDouble(d);
    out.writeInt(m_ellipticRefineLevel);
    out.writeDouble(m_gridLooseness);
    out.writeInt(int32_t(m_mappingMode));
    for (const double d : {m_boundLimit.min()[0], m_boundLimit.min()[1], m_boundLimit.max()[0], m_boundLimit.max()[1]})
        out.writeDouble(d);
    out.writeBool(m_minBoundLimited);
    out.writeBool(m_maxBoundLimited);
}

bool WarpEngine::read(ioReadContext& in)
{
    if (in.readInt() != kStoredVersion || !in.good())
        return false;
    ::Rect8f rect;
    for (float& f : rect.p)
        f = in.readFloat();
    kr::vector<Point> lists[4];
    for (auto& list : lists) {
        const int32_t n = in.readInt();
        if (!in.good() || n < 0 || n > kMaxStoredPoints)
            return false;
        for (int32_t i = 0; i < n && in.good(); ++i) {
            const double x = in.readDouble(), y = in.readDouble(), z = in.readDouble();
            list.push_back(Point(x, y, z));
        }
    }
    double d[9];
    for (double& v : d)
        v = in.readDouble();
    const bool globalMode = in.readBool();
    double ranges[4];
    for (double& v : ranges)
        v = in.readDouble();
    const int32_t level = in.readInt();
    const double looseness = in.readDouble();
    const int32_t mode = in.readInt();
    double limits[4];
    for (double& v : limits)
        v = in.readDouble();
    const bool minLimited = in.readBool(), maxLimited = in.readBool();
    if (!in.good())
        return false;
    m_sampleRect = rect;
    for (int i = 0; i < 4; ++i)
        m_splinePoints[i].swap(lists[i]);
    m_bias.set(d[0], d[1]);
    m_pivot.set(d[2], d[3]);
    m_translation.set(d[4], d[5]);
    m_scale.set(d[6], d[7]);
    m_rotation = d[8];
    m_globalMode = globalMode;
    m_uRange = krLinear::Range1d(ranges[0], ranges[1]);
    m_vRange = krLinear::Range1d(ranges[2], ranges[3]);
    m_ellipticRefineLevel = level;
    m_gridLooseness = looseness;
    m_mappingMode = mode == ePerspectiveMapping ? ePerspectiveMapping : eGridMapping;
    m_boundLimit = krLinear::Range2d(Point2(limits[0], limits[1]), Point2(limits[2], limits[3]));
    m_minBoundLimited = minLimited;
    m_maxBoundLimited = maxLimited;
    updateSplinesWithPoints();
    setDirty();
    return true;
}

}  // namespace epIllustration
