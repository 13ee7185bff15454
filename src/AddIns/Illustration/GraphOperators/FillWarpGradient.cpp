// The geometry a linear gradient fill rests on: the regions beyond the
// left, lower and upper curves, closed by straight prolongations of the
// side curves and paths along an outer rectangle, each filled through a
// warp grid of its own; and the centre line through the middle of the
// fill's warp.
#include <algorithm>
#include <cmath>
#include <limits>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/Illustration/DocumentModel/Image.h"
#include "AddIns/Illustration/GraphOperators/FillWarpEngine.h"
#include "AddIns/Illustration/GraphOperators/FillWarpOperator.h"
#include "AddIns/Illustration/GraphOperators/WarpKernelSpline.h"
#include "AddIns/Illustration/GraphOperators/PolygonShader.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/ThreadedTask.h"
#include "Base/Utility/Vector.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/interface/nux_nuxiext.h"
#include "NurbsKernel/C/interface/nux_nuxijoin.h"

namespace epIllustration {

using krLinear::Point2;
using krNUX::nuxCompactSpline;

namespace {
namespace fillgeom {

bool positive(const ilTile& t)
{
    return t.nx > 0 && t.ny > 0 && t.nz > 0;
}

bool usable(const nuxCompactSpline& s)
{
    return s.dim >= 2 && s.numSpans > 0;
}

Point2 at(const nuxCompactSpline& s, bool start)
{
    double lo = 0, hi = 0;
    s.getDomain(lo, hi);
    double p[4] = {0, 0, 0, 0};
    s.eval(start ? lo : hi, p);
    return Point2(p[0], p[1]);
}

nuxCompactSpline segment(const Point2& a, const Point2& b)
{
    const double p0[3] = {a[0], a[1], 0.0}, p1[3] = {b[0], b[1], 0.0};
    WarpKernelSpline k(nux_bs_line_2pt(p0, p1, 3));
    return k.bs ? nuxCompactSpline(k.bs) : nuxCompactSpline();
}

nuxCompactSpline polyline(const kr::vector<Point2>& points)
{
    if (points.size() < 2)
        return nuxCompactSpline();
    if (points.size() == 2)
        return segment(points[0], points[1]);
    NUX_CP_LIST* list = nux_bld_cpl(nullptr, nullptr, 0, 3);
    if (!list)
        return nuxCompactSpline();
    for (const Point2& p : points) {
        const double xyz[3] = {p[0], p[1], 0.0};
        nux_cpl_app_pt(list, xyz, 3);
    }
    WarpKernelSpline k(nux_bs_linear(list));
    nux_db_cpl(&list);
    return k.bs ? nuxCompactSpline(k.bs) : nuxCompactSpline();
}

nuxCompactSpline reversed(const nuxCompactSpline& s)
{
    WarpKernelSpline k(s.toNUX());
    if (!k.bs)
        return nuxCompactSpline();
    nux_bs_rev_dir(k.bs);
    return nuxCompactSpline(k.bs);
}

// Twice the signed area of the loop sampled at three points per knot of
// each curve; true (positive) when not negative.
bool positiveLoop(const nuxCompactSpline* const loop[4])
{
    kr::vector<Point2> points;
    for (int i = 0; i < 4; ++i) {
        const nuxCompactSpline& s = *loop[i];
        if (!usable(s))
            continue;
        double lo = 0, hi = 0;
        s.getDomain(lo, hi);
        const int knots = s.numSpans + 2 * s.degree + 1;
        const int n = std::max(2, 3 * knots);
        for (int k = 0; k < n; ++k) {
            double p[4] = {0, 0, 0, 0};
            s.eval(k == n - 1 ? hi : lo + (hi - lo) * double(k) / double(n - 1), p);
            points.push_back(Point2(p[0], p[1]));
        }
    }
    double area = 0;
    for (int i = 0; i < points.size(); ++i) {
        const Point2& a = points[i];
        const Point2& b = points[(i + 1) % points.size()];
        area += a[0] * b[1] - b[0] * a[1];
    }
    return area >= 0.0;
}

// Which side of the rectangle's border polyline (corners in the given
// order, closed) the point lies on: the index of its first segment, -1 off it.
int borderSegment(const Point2& p, const Point2 corners[5])
{
    const double tol = 1e-4;
    for (int i = 0; i < 4; ++i) {
        const Point2& a = corners[i];
        const Point2& b = corners[i + 1];
        const double dx = b[0] - a[0], dy = b[1] - a[1];
        const double len2 = dx * dx + dy * dy;
        if (len2 <= 0)
            continue;
        const double t = ((p[0] - a[0]) * dx + (p[1] - a[1]) * dy) / len2;
        if (t < -tol || t > 1 + tol)
            continue;
        const double ex = a[0] + t * dx - p[0], ey = a[1] + t * dy - p[1];
        if (std::sqrt(ex * ex + ey * ey) <= tol)
            return i;
    }
    return -1;
}

double alongSegment(const Point2& p, const Point2& a, const Point2& b)
{
    return std::fabs(b[0] - a[0]) > std::fabs(b[1] - a[1]) ? (p[0] - a[0]) / (b[0] - a[0])
                                                           : (p[1] - a[1]) / (b[1] - a[1]);
}

// A grid shaded as WarpEngine::doWarp shades it, but only the cells that
// reach the clip (target pixels: the grid's positions times the scale).
// At full resolution a grid the engine draws as one affine map goes to it
// whole, every other grid cell by cell as it draws them, whatever the
// clip, so that a piece draws what the whole drawing draws there. At a
// level a cell covers a few target pixels and each triangle's set-up is
// the cost: a block of cells the grid maps affinely, to a sixteenth of a
// target pixel, goes as a fan from its middle vertex to every vertex of
// its sides, which its neighbours share.
class GridShading {
public:
    GridShading(const WarpEngine& engine, PolygonShader& shader, double scale, const ilTile& clip)
        : m_shader(shader), m_nU(engine.getNumU()), m_nV(engine.getNumV()), m_scale(scale > 0.0 ? scale : 1.0),
          m_x0((clip.x - 1.0) / m_scale), m_y0((clip.y - 1.0) / m_scale),
          m_x1((clip.x + clip.nx + 1.0) / m_scale), m_y1((clip.y + clip.ny + 1.0) / m_scale)
    {
        const krGeom::CompactMesh& grid = engine.getGrid();
        if (m_nU < 2 || m_nV < 2 || grid.getNumVertices() != m_nU * m_nV || !grid.getUVs())
            return;
        m_V = grid.getVertices();
        m_UV = grid.getUVs();
        krLinear::Range1d u(0.0, 1.0), v(0.0, 1.0);
        engine.getUVRange(u, v);
        m_u0 = u.min(), m_du = u.max() - u.min();
        m_v0 = v.min(), m_dv = v.max() - v.min();
    }

    // False where the engine itself draws (a texture window limits it, or
    // at full resolution its grid is one affine map).
    bool shade()
    {
        if (!m_V || m_shader.getTextureWindow())
            return false;
        const bool level = m_scale < 1.0;
        if (!level && affine(0, 0, m_nV - 1, m_nU - 1))
            return false;
        krUtil::ThreadedTaskQueue& queue = krUtil::ThreadedTaskQueue::get();
        queue.acquire();
        if (folded()) {
            // Triangles that overlap win in order: one task, row by row.
            for (int r = 0; r + 1 < m_nV; ++r)
                for (int c = 0; c + 1 < m_nU; ++c)
                    cell(r, c);
        } else {
            constexpr int kBlock = 32;
            for (int r = 0; r + 1 < m_nV; r += kBlock) {
                const int rows = std::min(kBlock, m_nV - 1 - r);
                for (int c = 0; c + 1 < m_nU; c += kBlock) {
                    const int cols = std::min(kBlock, m_nU - 1 - c);
                    if (level)
                        block(r, c, rows, cols);
                    else
                        for (int j = r; j < r + rows; ++j)
                            for (int i = c; i < c + cols; ++i)
                                cell(j, i);
                }
                flush(queue);
            }
        }
        flush(queue);
        queue.wait();
        queue.release();
        return true;
    }

private:
    int at(int r, int c) const { return r * m_nU + c; }
    PolygonShader::Vertex vertex(int r, int c) const
    {
        const int i = at(r, c);
        return PolygonShader::Vertex(m_V[i].x, m_V[i].y, 1.0, m_u0 + m_UV[i].u * m_du, m_v0 + m_UV[i].v * m_dv);
    }
    // Whether the cell's corners, or a block's sides (an unfolded grid's
    // cells lie within them), come within the clip's reach.
    bool reaches(int r, int c, int rows, int cols) const
    {
        double x0 = std::numeric_limits<double>::max(), y0 = x0, x1 = -x0, y1 = -x0;
        const auto take = [&](int j, int i) {
            const krGeom::MeshVertex& p = m_V[at(j, i)];
            x0 = std::min(x0, double(p.x)), x1 = std::max(x1, double(p.x));
            y0 = std::min(y0, double(p.y)), y1 = std::max(y1, double(p.y));
        };
        for (int i = c; i <= c + cols; ++i)
            take(r, i), take(r + rows, i);
        for (int j = r + 1; j < r + rows; ++j)
            take(j, c), take(j, c + cols);
        return x1 >= m_x0 && x0 <= m_x1 && y1 >= m_y0 && y0 <= m_y1;
    }
    // The block's positions against the map through three of its corners,
    // within a sixteenth of a target pixel at every vertex (the test the
    // engine makes of its whole grid).
    bool affine(int r, int c, int rows, int cols) const
    {
        const int a = at(r, c), b = at(r, c + cols), d = at(r + rows, c);
        auto st = [this](int k, double& s, double& t) {
            s = m_u0 + double(m_UV[k].u) * m_du;
            t = m_v0 + double(m_UV[k].v) * m_dv;
        };
        double sa = 0, ta = 0, sb = 0, tb = 0, sd = 0, td = 0;
        st(a, sa, ta);
        st(b, sb, tb);
        st(d, sd, td);
        const double det = (sb - sa) * (td - ta) - (sd - sa) * (tb - ta);
        if (!(std::fabs(det) > 1e-12))
            return false;
        const double bx = m_V[b].x - m_V[a].x, by = m_V[b].y - m_V[a].y;
        const double dx = m_V[d].x - m_V[a].x, dy = m_V[d].y - m_V[a].y;
        const double mxs = (bx * (td - ta) - dx * (tb - ta)) / det, mys = (by * (td - ta) - dy * (tb - ta)) / det;
        const double mxt = (dx * (sb - sa) - bx * (sd - sa)) / det, myt = (dy * (sb - sa) - by * (sd - sa)) / det;
        const double tolerance = 1.0 / 16 / m_scale;
        for (int j = r; j <= r + rows; ++j)
            for (int i = c; i <= c + cols; ++i) {
                const int k = at(j, i);
                double s = 0, t = 0;
                st(k, s, t);
                const double x = m_V[a].x + (s - sa) * mxs + (t - ta) * mxt;
                const double y = m_V[a].y + (s - sa) * mys + (t - ta) * myt;
                if (!(std::fabs(x - m_V[k].x) <= tolerance && std::fabs(y - m_V[k].y) <= tolerance))
                    return false;
            }
        return true;
    }
    static double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }
    bool folded() const
    {
        int orientation = 0;
        for (int r = 0; r + 1 < m_nV; ++r)
            for (int c = 0; c + 1 < m_nU; ++c) {
                const krGeom::MeshVertex &A = m_V[at(r, c)], &B = m_V[at(r, c + 1)], &D = m_V[at(r + 1, c + 1)],
                                         &C = m_V[at(r + 1, c)];
                for (const double z : {cross(B.x - A.x, B.y - A.y, D.x - A.x, D.y - A.y),
                                       cross(D.x - A.x, D.y - A.y, C.x - A.x, C.y - A.y)}) {
                    const int sign = z > 0 ? 1 : z < 0 ? -1 : 0;
                    if (sign != 0 && orientation == 0)
                        orientation = sign;
                    else if (sign != 0 && sign != orientation)
                        return true;
                }
            }
        return false;
    }
    // The block as one fan where the grid maps it affinely; else a block
    // of more than kSmall cells a side as blocks of kSmall, a smaller one
    // cell by cell.
    void block(int r, int c, int rows, int cols)
    {
        constexpr int kSmall = 8;
        if (!reaches(r, c, rows, cols))
            return;
        if (rows < 2 || cols < 2 || !affine(r, c, rows, cols)) {
            if (rows > kSmall || cols > kSmall) {
                for (int j = r; j < r + rows; j += kSmall)
                    for (int i = c; i < c + cols; i += kSmall)
                        block(j, i, std::min(kSmall, r + rows - j), std::min(kSmall, c + cols - i));
            } else {
                for (int j = r; j < r + rows; ++j)
                    for (int i = c; i < c + cols; ++i)
                        cell(j, i);
            }
            return;
        }
        // The sides' vertices in order round the block, from its corner.
        kr::vector<PolygonShader::Vertex> ring;
        for (int i = c; i < c + cols; ++i)
            ring.push_back(vertex(r, i));
        for (int j = r; j < r + rows; ++j)
            ring.push_back(vertex(j, c + cols));
        for (int i = c + cols; i > c; --i)
            ring.push_back(vertex(r + rows, i));
        for (int j = r + rows; j > r; --j)
            ring.push_back(vertex(j, c));
        const PolygonShader::Vertex middle = vertex(r + rows / 2, c + cols / 2);
        for (int k = 0; k < ring.size(); ++k) {
            PolygonShader::CoordTriangle t;
            t.v[0] = middle, t.v[1] = ring[k], t.v[2] = ring[(k + 1) % ring.size()];
            m_triangles.push_back(t);
        }
    }
    // Two triangles over the cell, split as doWarp splits it.
    void cell(int r, int c)
    {
        if (!reaches(r, c, 1, 1))
            return;
        const PolygonShader::Vertex p00 = vertex(r, c), p01 = vertex(r, c + 1), p10 = vertex(r + 1, c),
                                    p11 = vertex(r + 1, c + 1);
        PolygonShader::CoordTriangle t1, t2;
        t1.v[0] = p00, t1.v[1] = p01, t1.v[2] = p11;
        t2.v[0] = p00, t2.v[1] = p11, t2.v[2] = p10;
        m_triangles.push_back(t1);
        m_triangles.push_back(t2);
    }
    void flush(krUtil::ThreadedTaskQueue& queue)
    {
        if (m_triangles.empty())
            return;
        queue.submit(new PolygonShader::DrawCoordTrianglesTask(&m_shader, m_triangles));
        m_triangles.clear();
    }

    PolygonShader& m_shader;
    const int m_nU, m_nV;
    const double m_scale;
    // The clip's reach in the grid's positions.
    const double m_x0, m_y0, m_x1, m_y1;
    const krGeom::MeshVertex* m_V = nullptr;
    const krGeom::MeshUV* m_UV = nullptr;
    double m_u0 = 0, m_du = 1, m_v0 = 0, m_dv = 1;
    kr::vector<PolygonShader::CoordTriangle> m_triangles;
};

void shadeGrid(WarpEngine& engine, PolygonShader& shader, const ilTile& clip, double scale)
{
    // A fill's cells beyond its grid, where it has them, are the engine's own.
    const auto* fill = dynamic_cast<const FillWarpEngine*>(&engine);
    GridShading shading(engine, shader, scale, clip);
    if ((fill && fill->getAllowInfiniteExternalGrid()) || !shading.shade())
        engine.doWarp(&shader);
}

}  // namespace fillgeom
}  // namespace

void FillWarpOperator::shadeGrid(WarpEngine& engine, PolygonShader& shader, const ilTile& clip, double scale)
{
    fillgeom::shadeGrid(engine, shader, clip, scale);
}

// ---------------------------------------------------------------- pieces

bool FillWarpOperator::prolongToBound(const nuxCompactSpline& s, bool atStart, const ilTile& rect,
                                      Point2& out)
{
    if (!fillgeom::usable(s) || rect.nx <= 0 || rect.ny <= 0)
        return false;
    double lo = 0, hi = 0;
    s.getDomain(lo, hi);
    double p[4] = {0, 0, 0, 0}, d[4] = {0, 0, 0, 0};
    s.eval(atStart ? lo : hi, p, d);
    double dx = atStart ? -d[0] : d[0], dy = atStart ? -d[1] : d[1];
    if (!(std::hypot(dx, dy) > 0.0)) {
        // A degenerate end tangent: the chord gives the direction.
        const Point2 other = fillgeom::at(s, !atStart);
        dx = p[0] - other[0];
        dy = p[1] - other[1];
    }
    const double len = std::hypot(dx, dy);
    if (!(len > 0.0))
        return false;
    dx /= len;
    dy /= len;
    const double x0 = rect.x, y0 = rect.y, x1 = double(rect.x) + rect.nx, y1 = double(rect.y) + rect.ny;
    // The curve by arc length, a short straight piece along the end
    // tangent joined to it, and the join extended to meet the rectangle.
    WarpKernelSpline copy(s.toNUX());
    if (!copy.bs)
        return false;
    int count = 0;
    const double length = nux_len_bs(copy.bs, krLinear::epsilonTol, &count);
    if (length > 0.0)
        nux_bs_chv_ln(copy.bs, 0.0, length);
    const double step = std::min(1.0, 0.25 * std::min(double(rect.nx), double(rect.ny)));
    const double e[3] = {p[0], p[1], 0.0}, f[3] = {p[0] + step * dx, p[1] + step * dy, 0.0};
    WarpKernelSpline piece(atStart ? nux_bs_line_2pt(f, e, 3) : nux_bs_line_2pt(e, f, 3));
    NUX_SPLINE* joined = nullptr;
    if (!piece.bs)
        return false;
    // Copies and fresh lines may carry an undetermined form; the join wants it known.
    nux_set_form_bs(copy.bs);
    nux_set_form_bs(piece.bs);
    if (NUXI_joinCurves(copy.bs, piece.bs, 4, 1, &joined) != 0 || !joined)
        return false;
    WarpKernelSpline chain(joined);
    // The join may reverse the chain: extend the end that holds the piece.
    double cs[4] = {0, 0, 0, 0}, ce[4] = {0, 0, 0, 0};
    nux_set_pt_soe_bs(chain.bs, 0, cs);
    nux_set_pt_soe_bs(chain.bs, 1, ce);
    const bool pieceAtStart = std::hypot(cs[0] - f[0], cs[1] - f[1]) < std::hypot(ce[0] - f[0], ce[1] - f[1]);
    NUX_CP_LIST* corners = nux_bld_cpl(nullptr, nullptr, 0, 3);
    if (!corners)
        return false;
    const double box[5][3] = {{x0, y0, 0.0}, {x1, y0, 0.0}, {x1, y1, 0.0}, {x0, y1, 0.0}, {x0, y0, 0.0}};
    for (const auto& c : box)
        nux_cpl_app_pt(corners, c, 3);
    WarpKernelSpline border(nux_bs_linear(corners));
    nux_db_cpl(&corners);
    NUX_SPLINE* extended = nullptr;
    const bool reached = border.bs &&
                         NUXI_extendCurveToObject(chain.bs, border.bs, 0, pieceAtStart ? 1 : 0, 1, nullptr, &extended) == 0 &&
                         extended;
    // Without a crossing the joined curve stands, as far as it reaches.
    WarpKernelSpline result(reached ? extended : nullptr);
    NUX_SPLINE* r = reached ? result.bs : chain.bs;
    double end[4] = {0, 0, 0, 0};
    nux_set_pt_soe_bs(r, pieceAtStart ? 0 : 1, end);
    if (!std::isfinite(end[0]) || !std::isfinite(end[1]))
        return false;
    out = Point2(std::clamp(end[0], x0, x1), std::clamp(end[1], y0, y1));
    return true;
}

nuxCompactSpline FillWarpOperator::outerPath(const Point2& a, const Point2& b, const ilTile& rect,
                                             bool firstDirection)
{
    const double x = rect.x, y = rect.y, w = rect.nx, h = rect.ny;
    Point2 corners[5];
    corners[0] = Point2(x, y);
    if (firstDirection) {
        corners[1] = Point2(x, y + h);
        corners[2] = Point2(x + w, y + h);
        corners[3] = Point2(x + w, y);
    } else {
        corners[1] = Point2(x + w, y);
        corners[2] = Point2(x + w, y + h);
        corners[3] = Point2(x, y + h);
    }
    corners[4] = corners[0];
    const int ia = fillgeom::borderSegment(a, corners), ib = fillgeom::borderSegment(b, corners);
    if (ia < 0 || ib < 0)
        return fillgeom::segment(a, b);
    kr::vector<Point2> points;
    auto add = [&](const Point2& p) {
        if (points.empty() ||
            std::hypot(p[0] - points.back()[0], p[1] - points.back()[1]) > krLinear::epsilonTol)
            points.push_back(p);
    };
    add(a);
    // On one side with b ahead of a: straight there; otherwise round the
    // corners met going forward.
    const bool ahead = ia == ib && fillgeom::alongSegment(b, corners[ia], corners[ia + 1]) >=
                                       fillgeom::alongSegment(a, corners[ia], corners[ia + 1]);
    if (!ahead) {
        int i = ia;
        do {
            i = (i + 1) % 4;
            add(corners[i]);
        } while (i != ib);
    }
    add(b);
    return fillgeom::polyline(points);
}

bool FillWarpOperator::testRegionOrientation(const nuxCompactSpline* const a[4],
                                             const nuxCompactSpline* const b[4])
{
    return fillgeom::positiveLoop(a) != fillgeom::positiveLoop(b);
}

// Prolongs the side curves to the outer bound and closes the regions
// beyond the lower and the upper curve; a region that cannot be built
// keeps its three splines empty.
void FillWarpOperator::buildExtensionRegions(const nuxCompactSpline s[4])
{
    for (nuxCompactSpline* piece : {&m_topOuterPath, &m_bottomOuterPath, &m_topLeftSegment,
                                    &m_bottomLeftSegment, &m_bottomRightSegment, &m_topRightSegment})
        *piece = nuxCompactSpline();
    const nuxCompactSpline& left = s[0];
    const nuxCompactSpline& lower = s[1];
    const nuxCompactSpline& right = s[2];
    const nuxCompactSpline& upper = s[3];
    const nuxCompactSpline* main[4] = {&left, &lower, &right, &upper};
    Point2 leftStart, leftEnd, rightStart, rightEnd;
    const bool leftOk = prolongToBound(left, true, m_outerBound, leftStart) &&
                        prolongToBound(left, false, m_outerBound, leftEnd);
    const bool rightOk = prolongToBound(right, true, m_outerBound, rightStart) &&
                         prolongToBound(right, false, m_outerBound, rightEnd);
    if (!leftOk || !rightOk)
        return;
    // Beyond the lower curve: left end -> prolonged, along the bound, ->
    // right start, back along the lower curve. The region lies outside the
    // fill's: its loop winds the same way as the fill's own.
    {
        nuxCompactSpline down = fillgeom::segment(fillgeom::at(left, false), leftEnd);
        nuxCompactSpline up = fillgeom::segment(rightStart, fillgeom::at(right, true));
        nuxCompactSpline back = fillgeom::reversed(lower);
        nuxCompactSpline path = outerPath(leftEnd, rightStart, m_outerBound, true);
        const nuxCompactSpline* loop[4] = {&down, &path, &up, &back};
        if (testRegionOrientation(loop, main))
            path = outerPath(leftEnd, rightStart, m_outerBound, false);
        if (fillgeom::usable(down) && fillgeom::usable(up) && fillgeom::usable(path) &&
            !testRegionOrientation(loop, main)) {
            m_bottomLeftSegment = down;
            m_bottomRightSegment = up;
            m_bottomOuterPath = path;
        }
    }
    // Beyond the upper curve: prolonged left start -> left start, back
    // along the upper curve, right end -> prolonged, along the bound.
    {
        nuxCompactSpline down = fillgeom::segment(leftStart, fillgeom::at(left, true));
        nuxCompactSpline up = fillgeom::segment(fillgeom::at(right, false), rightEnd);
        nuxCompactSpline back = fillgeom::reversed(upper);
        nuxCompactSpline path = outerPath(rightEnd, leftStart, m_outerBound, true);
        const nuxCompactSpline* loop[4] = {&down, &back, &up, &path};
        if (testRegionOrientation(loop, main))
            path = outerPath(rightEnd, leftStart, m_outerBound, false);
        if (fillgeom::usable(down) && fillgeom::usable(up) && fillgeom::usable(path) &&
            !testRegionOrientation(loop, main)) {
            m_topLeftSegment = down;
            m_topRightSegment = up;
            m_topOuterPath = path;
        }
    }
}

// ---------------------------------------------------------------- images

kr::TempReference<ilKRTiledImage>
FillWarpOperator::createLeftWarppedImage(const PaintColor& first, const PaintColor& last, const ilTile& bound)
{
    if (!fillgeom::positive(m_outerBound) || !fillgeom::positive(m_fillBound) || !fillgeom::positive(bound))
        return kr::TempReference<ilKRTiledImage>();
    epCommonModel::NurbsCurve* leftCurve = curve(0);
    if (!leftCurve || !leftCurve->isValid())
        return kr::TempReference<ilKRTiledImage>();
    const nuxCompactSpline& left = leftCurve->getSpline();
    Point2 start, end;
    if (!prolongToBound(left, true, m_outerBound, start) || !prolongToBound(left, false, m_outerBound, end))
        return kr::TempReference<ilKRTiledImage>();
    krNUX::nuxCompactSpline s[4];
    if (!currentCurves(s))
        return kr::TempReference<ilKRTiledImage>();
    const nuxCompactSpline* main[4] = {&s[0], &s[1], &s[2], &s[3]};
    nuxCompactSpline endSegment = fillgeom::segment(fillgeom::at(left, false), end);
    nuxCompactSpline startSegment = fillgeom::segment(start, fillgeom::at(left, true));
    nuxCompactSpline path = outerPath(end, start, m_outerBound, true);
    // The region beyond the left curve shares that curve, run the same way,
    // with the fill: the two loops wind in opposite directions.
    const nuxCompactSpline* loop[4] = {&left, &endSegment, &path, &startSegment};
    if (!testRegionOrientation(loop, main))
        path = outerPath(end, start, m_outerBound, false);
    if (!fillgeom::usable(path) || !fillgeom::usable(endSegment) || !fillgeom::usable(startSegment) ||
        !testRegionOrientation(loop, main))
        return kr::TempReference<ilKRTiledImage>();
    const int channels = getInputImage() ? getInputImage()->getNumChannel() : 4;
    kr::TempReference<ilKRTiledImage> firstImage(new ilKRTiledImage(bound, pixelOf(first, channels)));
    kr::TempReference<ilKRTiledImage> result(new ilKRTiledImage(bound, pixelOf(last, channels)));
    kr::Reference<WarpEngine> engine(new WarpEngine);
    engine->generateGrid(path, startSegment, left, endSegment, m_numU, m_numV);
    kr::Reference<PolygonShader> shader(new PolygonShader);
    if (!shader->init(kr::TempReference<ilImage>(firstImage.get()), bound,
                      kr::TempReference<ilImage>(result.get()), bound))
        return kr::TempReference<ilKRTiledImage>();
    levelMap(*shader, bound);
    shader->beginDraw(0, 0, true, createResampleFilter(m_resampleQuality, ResampleFilter::eRepeatEdge));
    shadeGrid(*engine, *shader, bound, m_levelScale);
    shader->endDraw();
    return result;
}

namespace {
namespace fillgeom {

void shadeStrip(const nuxCompactSpline& s0, const nuxCompactSpline& s1, const nuxCompactSpline& s2,
                const nuxCompactSpline& s3, int nu, int nv, ilKRTiledImage* strip, const ilTile& stripTile,
                ilKRTiledImage* dest, const ilTile& clip, EResampleFilterType quality, double levelScale)
{
    if (!usable(s0) || !usable(s1) || !usable(s2) || !usable(s3) || clip.nx <= 0 || clip.ny <= 0)
        return;
    kr::Reference<WarpEngine> engine(new WarpEngine);
    engine->generateGrid(s0, s1, s2, s3, nu, nv);
    kr::Reference<PolygonShader> shader(new PolygonShader);
    if (!shader->init(kr::TempReference<ilImage>(strip), stripTile, kr::TempReference<ilImage>(dest), clip))
        return;
    if (levelScale != 1.0)
        shader->setLevelMap(stripTile, levelScale, 1.0);
    shader->beginDraw(0, 0, true, createResampleFilter(quality, ResampleFilter::eRepeatEdge));
    shadeGrid(*engine, *shader, clip, levelScale);
    shader->endDraw();
}

}  // namespace fillgeom
}  // namespace

void FillWarpOperator::createTopWarppedImage(ilKRTiledImage* strip, const ilTile& stripTile,
                                             ilKRTiledImage* dest)
{
    epCommonModel::NurbsCurve* upper = curve(3);
    if (!upper || !upper->isValid())
        return;
    fillgeom::shadeStrip(m_topLeftSegment, fillgeom::reversed(upper->getSpline()), m_topRightSegment,
                         m_topOuterPath, m_numU, m_numV, strip, stripTile, dest, renderClip(),
                         m_resampleQuality, m_levelScale);
}

void FillWarpOperator::createBottomWarppedImage(ilKRTiledImage* strip, const ilTile& stripTile,
                                                ilKRTiledImage* dest)
{
    epCommonModel::NurbsCurve* lower = curve(1);
    if (!lower || !lower->isValid())
        return;
    fillgeom::shadeStrip(m_bottomLeftSegment, m_bottomOuterPath, m_bottomRightSegment,
                         fillgeom::reversed(lower->getSpline()), m_numU, m_numV, strip, stripTile, dest,
                         renderClip(), m_resampleQuality, m_levelScale);
}

bool FillWarpOperator::renderLinear(const PaintColor& first, const PaintColor& last)
{
    kr::TempReference<ilKRTiledImage> image = linearImage(first, last);
    if (image.isNull())
        return false;
    renderFillRegion(kr::TempReference<ilImage>(image.get()));
    return true;
}

kr::TempReference<ilKRTiledImage> FillWarpOperator::linearImage(const PaintColor& first, const PaintColor& last)
{
    const int d = gradientSize();
    const ilTile clip = renderClip();
    if (d <= 0 || !fillgeom::positive(clip))
        return kr::TempReference<ilKRTiledImage>();
    const ilTile stripTile(0, 0, 0, d, 1, 1);
    kr::TempReference<ilImage> texture = generateGradientTexture(stripTile);
    kr::TempReference<ilKRTiledImage> strip(new ilKRTiledImage(texture.get(), stripTile));
    kr::TempReference<ilKRTiledImage> image = createLeftWarppedImage(first, last, clip);
    if (image.isNull())
        return image;
    createTopWarppedImage(strip.get(), stripTile, image.get());
    createBottomWarppedImage(strip.get(), stripTile, image.get());
    kr::Reference<PolygonShader> shader(new PolygonShader);
    if (!shader->init(kr::TempReference<ilImage>(strip.get()), stripTile, kr::TempReference<ilImage>(image.get()),
                      clip))
        return kr::TempReference<ilKRTiledImage>();
    levelMap(*shader, stripTile);
    shader->beginDraw(0, 0, true, createResampleFilter(m_resampleQuality, ResampleFilter::eRepeatEdge));
    shadeGrid(*m_warpEngine, *shader, clip, m_levelScale);
    shader->endDraw();
    return image;
}

// ---------------------------------------------------------------- centre line

void FillWarpOperator::updateCenterLinePosition()
{
    epCommonModel::NurbsCurve* line = getOutputCenterLine();
    FillInfo* fill = getInputFillInfo();
    krNUX::nuxCompactSpline s[4];
    if (!line || !fill || !m_enable || !currentCurves(s) || double(m_fillBound.nx) * m_fillBound.ny <= 1.0)
        return;
    const int mode = int(fill->getFloodFillType());
    if (mode != FillInfo::eFillLinear && mode != FillInfo::eFillRadial && mode != FillInfo::eFillTexture)
        return;
    const bool radial = mode == FillInfo::eFillRadial;
    Point2 start, end;
    if (!m_warpEngine->getPointFromUV(radial ? 0.5f : 0.02f, 0.5f, start, true) ||
        !m_warpEngine->getPointFromUV(0.98f, 0.5f, end, true))
        return;
    int count = int(std::hypot(end[0] - start[0], end[1] - start[1]) / 10.0);
    count = count > 0 ? count + 1 : 2;
    const double u0 = radial ? 0.5 : 0.0, step = (radial ? 0.5 : 1.0) / double(count - 1);
    kr::vector<krLinear::Point> points;
    // Each sample's cell is looked for from the last one's: a search of
    // the whole grid for each would grow with the grid's cells.
    krLinear::Point2Flt cell;
    bool near = false;
    for (int i = 0; i < count; ++i) {
        const float u = float(std::clamp(u0 + step * i, 0.0, 0.9999));
        Point2 p;
        krLinear::Point2Flt found;
        if (m_warpEngine->getPointFromUV(u, 0.5f, p, near ? &cell : nullptr, found, true)) {
            points.push_back(krLinear::Point(p[0], p[1], 0.0));
            cell = found;
            near = true;
        }
    }
    const nuxCompactSpline fitted = fitCubicThrough(points);
    if (fillgeom::usable(fitted))
        line->replaceSpline(fitted);
}

namespace {
namespace fillgeom {

Point2 centreLineEnd(epCommonModel::NurbsCurve* line, bool start)
{
    if (!line || !usable(line->getSpline()))
        return Point2(0, 0);
    return at(line->getSpline(), start);
}

}  // namespace fillgeom
}  // namespace

Point2 FillWarpOperator::getCenterLineStartPoint() const
{
    return fillgeom::centreLineEnd(getOutputCenterLine(), true);
}

Point2 FillWarpOperator::getCenterLineEndPoint() const
{
    return fillgeom::centreLineEnd(getOutputCenterLine(), false);
}

}  // namespace epIllustration
