/*
 * Surrounds a warp grid with extra cells that grow outward until they cover the cutoff bound, so a
 * fill reaches past its four boundary splines. generateGrid lets WarpEngine build the inner grid,
 * then grows a list of points from each boundary vertex, and then fills the four corners from the
 * outermost edge lists, so edges must come before corners. Positions decide how long a list gets;
 * texture coordinates are worked out afterwards for the points that exist. The results stay in
 * m_edges and m_corners until doWarp turns them into triangles and draws them ahead of the inner
 * grid. m_cutoffBound is read only while growing, so a changed bound needs a new generateGrid.
 */
#include "AddIns/Illustration/GraphOperators/FillWarpEngine.h"

#include <algorithm>
#include <cmath>

#include "AddIns/Illustration/RasterPaint/ImageUtility.h"
#include "Base/Linear/Tolerance.h"
#include "Base/Utility/ThreadedTask.h"

namespace epIllustration {

using krLinear::Point2;
using krLinear::Vector2;

namespace {

double dot2(const Vector2& a, const Vector2& b) { return a[0] * b[0] + a[1] * b[1]; }
double length(const Vector2& a) { return std::hypot(a[0], a[1]); }
Vector2 scaled(const Vector2& a, double f) { return Vector2(a[0] * f, a[1] * f); }
Vector2 plus(const Vector2& a, const Vector2& b) { return Vector2(a[0] + b[0], a[1] + b[1]); }
Vector2 minus(const Point2& a, const Point2& b) { return Vector2(a[0] - b[0], a[1] - b[1]); }
Point2 moved(const Point2& p, const Vector2& v) { return Point2(p[0] + v[0], p[1] + v[1]); }
Vector2 blend(const Vector2& a, double wa, const Vector2& b, double wb)
{
    return Vector2(a[0] * wa + b[0] * wb, a[1] * wa + b[1] * wb);
}
Vector2 unit(const Vector2& a)
{
    // A zero vector stays zero instead of dividing by zero, so callers may pass coincident points.
    const double l = length(a);
    return l > 0 ? scaled(a, 1.0 / l) : Vector2(0, 0);
}

// The point where p + s a meets q + t b; false for parallel lines.
bool intersectLines(const Point2& p, const Vector2& a, const Point2& q, const Vector2& b, Point2& out)
{
    // The determinant is the cross product of the directions. Dividing it by both lengths would
    // give the sine of the angle between them, so the tolerance test below does not depend on how
    // long the steps are. A zero direction counts as parallel, and out is then left untouched.
    const double den = a[0] * b[1] - a[1] * b[0];
    const double scale = length(a) * length(b);
    if (!(scale > 0) || std::fabs(den) <= krLinear::perpendicularTol * scale)
        return false;
    // With p (0,0), a (1,1), q (10,0) and b (-1,1), den is 2 and s is 10 / 2 = 5, so the lines
    // meet at (5,5).
    const double s = ((q[0] - p[0]) * b[1] - (q[1] - p[1]) * b[0]) / den;
    out = Point2(p[0] + s * a[0], p[1] + s * a[1]);
    return true;
}

// Which outward expansion the end steps of an edge ask for.
template <class Start, class Dir>
int chooseExpansion(const Start& F, const Dir& Fs, const Start& L, const Dir& Ls, Point2& X)
{
    // The result is cast to EExpansion, so these numbers must keep matching its enumerators. A
    // positive product means that the meeting point lies ahead of both steps or behind both.
    // Starts (0,0) and (10,0) with steps (1,1) and (-1,1) meet ahead at (5,5) and give 2; with
    // both steps reversed the point lies behind and the result is 3. If it is ahead of one and
    // behind the other, the steps share no centre and the result is 0.
    if (intersectLines(F, Fs, L, Ls, X)) {
        if (dot2(minus(F, X), Fs) * dot2(minus(L, X), Ls) > 0)
            return dot2(minus(X, F), Fs) > 0 ? 2 : 3;
        return 0;
    }
    // Parallel end steps give 1 only when they point the same way. X is not set on this path, and
    // the modes that result do not use it.
    return dot2(Ls, Fs) > 0 ? 1 : 0;
}

// The middle start point of an edge, for the convergent expansions.
Point2 middleOf(const std::vector<Point2>& starts)
{
    // Needs at least one start, which expandEdgeGrid ensures by returning early on an empty edge.
    // With four starts the result is the mean of entries 1 and 2.
    const size_t n = starts.size();
    if (n % 2 == 1)
        return starts[n / 2];
    const Point2 &a = starts[n / 2 - 1], &b = starts[n / 2];
    return Point2((a[0] + b[0]) * 0.5, (a[1] + b[1]) * 0.5);
}

}  // namespace

FillWarpEngine::FillWarpEngine() = default;

FillWarpEngine::~FillWarpEngine() = default;

bool FillWarpEngine::rayLeaves(const Point2& p, const Vector2& d) const
{
    return epImageUtility::isRayOutsideBound(p, d, m_cutoffBound);
}

bool FillWarpEngine::lineLeaves(const Point2& a, const Point2& b) const
{
    return epImageUtility::isLineOutsideBound(a, b, m_cutoffBound);
}

void FillWarpEngine::generateGrid(const krNUX::nuxCompactSpline& s0, const krNUX::nuxCompactSpline& s1,
                                  const krNUX::nuxCompactSpline& s2, const krNUX::nuxCompactSpline& s3, int nu,
                                  int nv)
{
    // The base grid has to exist first, because the outward steps are differences between its
    // outermost two rows and columns.
    WarpEngine::generateGrid(s0, s1, s2, s3, nu, nv);
    // Cleared before the early return below, so that cells of an earlier grid cannot be drawn with
    // a new one that gets no extension.
    for (int i = 0; i < 4; ++i) {
        m_edges[i].clear();
        m_corners[i].clear();
    }
    // A step needs an inner neighbour, hence two vertices each way, and the row-by-row indexing in
    // generateExternalEdgeGrid needs exactly m_numU * m_numV vertices.
    if (!m_allowInfiniteExternalGrid || m_numU < 2 || m_numV < 2 || m_grid.getNumVertices() != m_numU * m_numV)
        return;
    generateExternalEdgeGrid();
    generateExternalCornerGrid();
}

void FillWarpEngine::generateExternalEdgeGrid()
{
    const int nU = m_numU, nV = m_numV;
    const krGeom::MeshVertex* V = m_grid.getVertices();
    const krGeom::MeshUV* UV = m_grid.getUVs();
    auto point = [&](int r, int c) {
        const int i = r * nU + c;
        ExternalGridPoint p;
        p.xy = Point2(V[i].x, V[i].y);
        p.uv = Point2(UV[i].u, UV[i].v);
        return p;
    };
    // The outward step at a boundary vertex is that vertex minus its inner neighbour, in position
    // and in texture coordinates alike, so the outer cells continue the slope of the last inner
    // cell.
    auto step = [&](int r, int c, int r1, int c1) {
        const ExternalGridPoint a = point(r, c), b = point(r1, c1);
        ExternalGridStep s;
        s.xy = minus(a.xy, b.xy);
        s.uv = minus(a.uv, b.uv);
        return s;
    };
    Steps steps[4];
    m_edges[eLeft].assign(nV, ExternalList());
    m_edges[eRight].assign(nV, ExternalList());
    m_edges[eTop].assign(nU, ExternalList());
    m_edges[eBottom].assign(nU, ExternalList());
    // Entry 0 of each list is the boundary vertex itself, which makes the outer cells share their
    // inner edge with the grid. Left and right hold one list per row, top and bottom one per
    // column, so a corner vertex starts two lists.
    for (int r = 0; r < nV; ++r) {
        m_edges[eLeft][r].push_back(point(r, 0));
        steps[eLeft].push_back(step(r, 0, r, 1));
        m_edges[eRight][r].push_back(point(r, nU - 1));
        steps[eRight].push_back(step(r, nU - 1, r, nU - 2));
    }
    for (int c = 0; c < nU; ++c) {
        m_edges[eTop][c].push_back(point(0, c));
        steps[eTop].push_back(step(0, c, 1, c));
        m_edges[eBottom][c].push_back(point(nV - 1, c));
        steps[eBottom].push_back(step(nV - 1, c, nV - 2, c));
    }
    for (Steps& side : steps) {
        // Coincident boundary vertices give no direction: such a step takes
        // the mean direction of its edge.
        Vector2 meanXY(0, 0), meanUV(0, 0);
        for (const ExternalGridStep& s : side) {
            meanXY = plus(meanXY, s.xy);
            meanUV = plus(meanUV, s.uv);
        }
        for (ExternalGridStep& s : side) {
            // Only the direction of the summed positions matters, so the sum is not divided; the
            // texture step is a true average. If the sum is zero as well, the step remains zero.
            if (length(s.xy) == 0.0 && length(meanXY) > 0.0) {
                s.xy = scaled(unit(meanXY), 4.0);
                s.uv = scaled(meanUV, 1.0 / double(side.size()));
            }
            // Short steps are stretched to 4 units so that a list gets outward in fewer points.
            // The texture step grows by the same factor to keep the texture's scale: a step of 0.5
            // with a u change of 0.01 becomes 4 with 0.08.
            const double l = length(s.xy);
            if (l > 0.0 && l < 4.0) {
                s.xy = scaled(s.xy, 4.0 / l);
                s.uv = scaled(s.uv, 4.0 / l);
            }
        }
    }
    for (int side = 0; side < 4; ++side)
        expandEdgeGrid(m_edges[side], steps[side]);
}

void FillWarpEngine::expandEdgeGrid(ExternalGrid& lists, Steps& steps)
{
    if (lists.empty())
        return;
    const ExternalGridPoint &F = lists[0][0], &L = lists.back()[0];
    const ExternalGridStep &Fs = steps[0], &Ls = steps.back();
    Point2 X(0, 0), Xuv(0, 0);
    // Positions and texture coordinates choose their modes separately, since lines that converge
    // on the page may be parallel in the texture. Both choices are made before expandPositions
    // appends to the lists and rewrites the position steps they are based on.
    const EExpansion xyMode = EExpansion(chooseExpansion(F.xy, Fs.xy, L.xy, Ls.xy, X));
    const EExpansion uvMode = EExpansion(chooseExpansion(F.uv, Fs.uv, L.uv, Ls.uv, Xuv));
    Steps uvSteps = steps;
    expandPositions(lists, steps, xyMode, X);
    expandUVs(lists, uvSteps, uvMode, Xuv);
}

void FillWarpEngine::expandPositions(ExternalGrid& lists, Steps& steps, EExpansion mode, const Point2& X)
{
    const size_t n = lists.size();
    const Vector2 b = scaled(plus(steps[0].xy, steps[n - 1].xy), 0.5);
    const double dF = length(minus(X, lists[0][0].xy)), dL = length(minus(X, lists[n - 1][0].xy));
    const double s = (length(steps[n - 1].xy) + length(steps[0].xy)) * 0.5;
    // Convergent: blend towards the common point.
    const double e = (dF + dL) > 0 ? s / ((dF + dL) * 0.5) : 0.0;
    std::vector<Point2> starts;
    for (const ExternalList& l : lists)
        starts.push_back(l[0].xy);
    const Vector2 m = scaled(unit(minus(X, middleOf(starts))), s);
    // Divergent: radial growth away from it.
    const double e0 = (dF + dL) * 0.5;
    // Growth of the distance from X between point k - 1 and point k, taking the mean start
    // distance e0 and mean step s. With e0 = 20 and s = 4, ratio(1) is 24 / 20 = 1.2 and ratio(2)
    // is 28 / 24, so the growth slows with distance.
    auto ratio = [e0, s](int k) { return k <= 0 ? 1.0 : (e0 + k * s) / (e0 + (k - 1) * s); };
    std::vector<int> blended(n, 0);

    // The next point of list i; pair says whether it is the pair phase.
    auto advance = [&](size_t i, bool pair) {
        ExternalList& list = lists[i];
        ExternalGridStep& st = steps[i];
        const Point2 last = list.back().xy;
        const int k = int(list.size()) - 1;
        Vector2 step = st.xy;
        switch (mode) {
        case eDefault:
            break;
        case eParallel:
            // The blended step is stored back, so the blending accumulates: after ten points about
            // a third (0.9 to the tenth power, 0.35) of a step's difference from the mean b is
            // left, and neighbouring lists run nearly parallel.
            st.xy = step = blend(st.xy, 0.9, b, 0.1);
            break;
        case eConvergent:
            // e is the mean step over the mean distance to X. At 4 over 16 it is 0.25, and each
            // step keeps three quarters of itself and takes a quarter of m. At 4 over 6 it is
            // 0.67, X is less than two steps away, and after one blended step the list goes on by
            // the constant m.
            if (2 * e > 1 && blended[i] > 0) {
                step = m;
            } else {
                st.xy = step = blend(st.xy, 1 - e, m, e);
                ++blended[i];
            }
            break;
        case eDivergent: {
            const double f = pair ? ratio(k + 1) + 1.0 : ratio(k + 1);
            const Point2 target(X[0] + (last[0] - X[0]) * f, X[1] + (last[1] - X[1]) * f);
            st.xy = step = blend(st.xy, 0.9, minus(target, last), 0.1);
            break;
        }
        }
        ExternalGridPoint p;
        p.xy = moved(last, step);
        // A placeholder: expandUVs replaces the texture coordinates of every point after the
        // first.
        p.uv = list.back().uv;
        list.push_back(p);
        return step;
    };
    // First each list grows alone, until the ray along its latest step passes the cutoff test. The
    // index cap ends lists whose rays never do. The blend count restarts here and again in the
    // pair phase.
    for (size_t i = 0; i < n; ++i) {
        blended[i] = 0;
        if (rayLeaves(lists[i].back().xy, steps[i].xy))
            continue;
        while (int(lists[i].size()) - 1 <= kMaxOutwardIndex) {
            const Vector2 step = advance(i, false);
            if (rayLeaves(lists[i].back().xy, step))
                break;
        }
    }
    // Two rays can each miss the bound while the segment joining their ends still crosses it, for
    // instance when the bound lies between them. Such neighbours grow together, one point each per
    // round, until that segment is outside too. A list lengthened for one pair enters the next
    // pair at its new length.
    for (size_t i = 0; i + 1 < n; ++i) {
        if (lineLeaves(lists[i].back().xy, lists[i + 1].back().xy))
            continue;
        blended[i] = blended[i + 1] = 0;
        while (std::max(lists[i].size(), lists[i + 1].size()) - 1 <= size_t(kMaxOutwardIndex)) {
            advance(i, true);
            advance(i + 1, true);
            if (lineLeaves(lists[i].back().xy, lists[i + 1].back().xy))
                break;
        }
    }
}

void FillWarpEngine::expandUVs(ExternalGrid& lists, Steps& steps, EExpansion mode, const Point2& X) const
{
    const size_t n = lists.size();
    const Vector2 b = scaled(plus(steps[0].uv, steps[n - 1].uv), 0.5);
    const double dF = length(minus(X, lists[0][0].uv)), dL = length(minus(X, lists[n - 1][0].uv));
    const double s = (length(steps[n - 1].uv) + length(steps[0].uv)) * 0.5;
    const double e = (dF + dL) > 0 ? s / ((dF + dL) * 0.5) : 0.0;
    std::vector<Point2> starts;
    for (const ExternalList& l : lists)
        starts.push_back(l[0].uv);
    const Vector2 m = scaled(unit(minus(X, middleOf(starts))), s);
    const double e0 = (dF + dL) * 0.5;
    auto ratio = [e0, s](size_t k) { return k == 0 ? 1.0 : (e0 + k * s) / (e0 + (k - 1) * s); };
    // Follows the lengths that expandPositions produced and makes no bound test of its own. Each
    // value builds on the one before it, so k must run upward. The running step is a local copy,
    // which leaves steps unchanged.
    for (size_t i = 0; i < n; ++i) {
        ExternalList& list = lists[i];
        Vector2 st = steps[i].uv;
        for (size_t k = 1; k < list.size(); ++k) {
            const Point2 prev = list[k - 1].uv;
            Vector2 step = st;
            switch (mode) {
            case eDefault:
                break;
            case eParallel:
                st = step = blend(st, 0.9, b, 0.1);
                break;
            case eConvergent:
                // Here k > 1 does the work of the blend count in expandPositions: near the common
                // point only the first step is blended.
                if (2 * e > 1 && k > 1)
                    step = m;
                else
                    st = step = blend(st, 1 - e, m, e);
                break;
            case eDivergent: {
                const double f = ratio(k) + 1.0;
                const Point2 target(X[0] + (prev[0] - X[0]) * f, X[1] + (prev[1] - X[1]) * f);
                st = step = blend(st, 0.9, minus(target, prev), 0.1);
                break;
            }
            }
            list[k].uv = moved(prev, step);
        }
    }
}

void FillWarpEngine::generateExternalCornerGrid()
{
    const ExternalGrid &L = m_edges[eLeft], &R = m_edges[eRight], &T = m_edges[eTop], &B = m_edges[eBottom];
    const size_t nU = T.size(), nV = L.size();
    if (nU < 2 || nV < 2)
        return;
    // Each corner takes the two edge lists that start at the same grid vertex, each followed by
    // its neighbour one vertex further in. The order matters, as expandCornerGrid subtracts the
    // neighbour to get an outward direction.
    expandCornerGrid(m_corners[eTopLeft], L[0], L[1], T[0], T[1]);
    expandCornerGrid(m_corners[eTopRight], R[0], R[1], T[nU - 1], T[nU - 2]);
    expandCornerGrid(m_corners[eBottomLeft], L[nV - 1], L[nV - 2], B[0], B[1]);
    expandCornerGrid(m_corners[eBottomRight], R[nV - 1], R[nV - 2], B[nU - 1], B[nU - 2]);
}

void FillWarpEngine::expandCornerGrid(ExternalGrid& G, const ExternalList& A0, const ExternalList& A1,
                                      const ExternalList& B0, const ExternalList& B1) const
{
    G.clear();
    // The neighbour lists are subtracted entry by entry, so only the length both share can seed
    // the corner. If neither side has a point beyond the boundary vertex, the corner stays empty.
    const size_t nA = std::min(A0.size(), A1.size()), nB = std::min(B0.size(), B1.size());
    if (nA <= 1 && nB <= 1)
        return;
    auto diff = [](const ExternalGridPoint& a, const ExternalGridPoint& b) {
        ExternalGridStep s;
        s.xy = minus(a.xy, b.xy);
        s.uv = minus(a.uv, b.uv);
        return s;
    };
    // G[a][b] lies a steps out along the A list and b steps out along the B list. sA and dB are
    // the steps along the two borders, with entry 0 taken from the inner neighbours; eB and fA
    // point across them, into the corner. sA and eB must keep one entry per row of G, dB and fA
    // one per point of G[0], because the loops below index them together.
    std::vector<ExternalGridStep> sA, eB, dB, fA;
    G.push_back(ExternalList{A0[0]});
    sA.push_back(diff(B0[0], B1[0]));
    for (size_t a = 1; a < nA; ++a) {
        G.push_back(ExternalList{A0[a]});
        sA.push_back(diff(G[a][0], G[a - 1][0]));
    }
    for (size_t a = 0; a < std::max<size_t>(nA, 1); ++a)
        eB.push_back(diff(A0[a], A1[a]));
    dB.push_back(diff(A0[0], A1[0]));
    for (size_t b = 1; b < nB; ++b) {
        G[0].push_back(B0[b]);
        dB.push_back(diff(G[0][b], G[0][b - 1]));
    }
    for (size_t b = 0; b < std::max<size_t>(nB, 1); ++b)
        fA.push_back(diff(B0[b], B1[b]));

    // One coordinate of a filled point from its two neighbours.
    auto fillOne = [](const Point2& left, const Point2& up, const Vector2& dBm, const Vector2& sAk,
                      const Vector2& eBk, const Vector2& fAm, double w, double k, double m) {
        // S is where a plain continuation of both borders would meet, or the left neighbour if
        // they are parallel. W mixes steps from the left and upper neighbours by w. The factor f
        // moves the result from W towards S as both indices grow: it is 2 at k = m = 1, which goes
        // beyond W, 1 at k = m = 2, and 0.5 at k = m = 4.
        Point2 S = left;
        if (!intersectLines(left, dBm, up, sAk, S))
            S = left;
        const Point2 c = moved(moved(left, scaled(eBk, 1 - w)), scaled(dBm, w));
        const Point2 o = moved(moved(up, scaled(sAk, 1 - w)), scaled(fAm, w));
        const Point2 W(c[0] + w * (o[0] - c[0]), c[1] + w * (o[1] - c[1]));
        const double f = (k + m) / (k * m);
        return Point2(S[0] + (W[0] - S[0]) * f, S[1] + (W[1] - S[1]) * f);
    };
    size_t aStar = 0, bStar = 0, points = 0;
    for (const ExternalList& l : G)
        points += l.size();
    const size_t limit = size_t(kMaxOutwardIndex);
    // The point count is tested only between rounds, so one round can take it past
    // kMaxCornerPoints.
    while ((aStar < limit || bStar < limit) && points < kMaxCornerPoints) {
        const Point2 P = G[aStar].size() > bStar ? G[aStar][bStar].xy : G[aStar].back().xy;
        // The tests are crosswise: if the ray in the b direction from the outermost point still
        // meets the bound, there is more to cover further out along a, and the other way round.
        bool growA = aStar < limit && !rayLeaves(P, eB[aStar].xy);
        bool growB = bStar < limit && !rayLeaves(P, fA[bStar].xy);
        // When both rays are clear, the segments along the outer front are checked as well, as in
        // the pair phase of expandPositions. Growth ends only when none of them asks for more.
        if (!growA && !growB) {
            for (size_t k = 1; bStar < limit && k < G.size() && !growB; ++k)
                growB = G[k].size() > bStar && G[k - 1].size() > bStar &&
                        !lineLeaves(G[k - 1][bStar].xy, G[k][bStar].xy);
            for (size_t k = 1; aStar < limit && k <= bStar && k < G[aStar].size() && !growA; ++k)
                growA = !lineLeaves(G[aStar][k - 1].xy, G[aStar][k].xy);
            if (!growA && !growB)
                break;
        }
        if (growA) {
            ++aStar;
            // Past the end of the seeded border, the last step is repeated in a straight line. sA
            // and eB gain an entry together with the row.
            while (G.size() <= aStar) {
                const size_t a = G.size();
                ExternalGridPoint p;
                p.xy = moved(G[a - 1][0].xy, sA[a - 1].xy);
                p.uv = moved(G[a - 1][0].uv, sA[a - 1].uv);
                G.push_back(ExternalList{p});
                sA.push_back(sA[a - 1]);
                eB.push_back(eB[a - 1]);
                ++points;
            }
        }
        if (growB) {
            ++bStar;
            while (G[0].size() <= bStar) {
                const size_t b = G[0].size();
                ExternalGridPoint p;
                p.xy = moved(G[0][b - 1].xy, dB[b - 1].xy);
                p.uv = moved(G[0][b - 1].uv, dB[b - 1].uv);
                G[0].push_back(p);
                dB.push_back(dB[b - 1]);
                fA.push_back(fA[b - 1]);
                ++points;
            }
        }
        // A point needs its left neighbour in the same row and the upper one in the row before, so
        // rows are filled in ascending order. If only a grew, the earlier rows already reach bStar
        // and are skipped.
        for (size_t k = growB ? 1 : std::max<size_t>(aStar, 1); k < G.size(); ++k) {
            while (G[k].size() <= bStar) {
                const size_t m = G[k].size();
                // The two branches meet at 0.5 on the diagonal. For k = 4 and m = 1, w is 0.125
                // and the left neighbour dominates; for k = 1 and m = 4 it is 0.875 and the upper
                // one does.
                const double w = m < k ? double(m) / double(k) * 0.5 : 1.0 - double(k) / double(m) * 0.5;
                ExternalGridPoint p;
                p.xy = fillOne(G[k][m - 1].xy, G[k - 1][m].xy, dB[m].xy, sA[k].xy, eB[k].xy, fA[m].xy, w, double(k),
                               double(m));
                p.uv = fillOne(G[k][m - 1].uv, G[k - 1][m].uv, dB[m].uv, sA[k].uv, eB[k].uv, fA[m].uv, w, double(k),
                               double(m));
                G[k].push_back(p);
                ++points;
            }
        }
    }
}

void FillWarpEngine::appendEdgeTriangles(const ExternalGrid& lists, kr::vector<PolygonShader::CoordTriangle>& out) const
{
    // Grid coordinates are mapped linearly onto the texture ranges and not clamped: with a u range
    // of 2 to 4, an outer u of 1.5 becomes 5.
    const double u0 = m_uRange.min(), du = m_uRange.max() - m_uRange.min();
    const double v0 = m_vRange.min(), dv = m_vRange.max() - m_vRange.min();
    auto vertex = [&](const ExternalGridPoint& p) {
        return PolygonShader::Vertex(p.xy[0], p.xy[1], 1.0, u0 + p.uv[0] * du, v0 + p.uv[1] * dv);
    };
    auto triangle = [&](const ExternalGridPoint& a, const ExternalGridPoint& b, const ExternalGridPoint& c) {
        PolygonShader::CoordTriangle t;
        t.v[0] = vertex(a);
        t.v[1] = vertex(b);
        t.v[2] = vertex(c);
        out.push_back(t);
    };
    for (size_t i = 0; i + 1 < lists.size(); ++i) {
        const ExternalList &p = lists[i], &q = lists[i + 1];
        if (p.empty() || q.empty())
            continue;
        size_t j = 0;
        for (; j + 1 < p.size() && j + 1 < q.size(); ++j) {
            triangle(p[j], q[j], p[j + 1]);
            triangle(q[j], q[j + 1], p[j + 1]);
        }
        // Lists may differ in length. With 3 and 5 points, the strip above makes four triangles
        // and stops at j = 2; points 3 and 4 of the longer list then each form a triangle with
        // p[2] and q[2].
        const ExternalList& longer = p.size() > q.size() ? p : q;
        for (size_t k = j + 1; k < longer.size(); ++k)
            triangle(p[j], q[j], longer[k]);
    }
}

void FillWarpEngine::doWarp(PolygonShader* shader)
{
    if (shader && m_allowInfiniteExternalGrid) {
        // External cells overlap one another (corners over edges): drawn by
        // one task in a fixed order, they give the same pixels on any
        // number of workers.
        kr::vector<PolygonShader::CoordTriangle> triangles;
        for (const ExternalGrid& corner : m_corners)
            appendEdgeTriangles(corner, triangles);
        for (const ExternalGrid& edge : m_edges)
            appendEdgeTriangles(edge, triangles);
        if (!triangles.empty()) {
            krUtil::ThreadedTaskQueue& queue = krUtil::ThreadedTaskQueue::get();
            queue.acquire();
            queue.submit(new PolygonShader::DrawCoordTrianglesTask(shader, triangles));
            // Waiting here keeps the outer cells ahead of the inner grid, which WarpEngine::doWarp
            // handles next.
            queue.wait();
            queue.release();
        }
    }
    WarpEngine::doWarp(shader);
}

}  // namespace epIllustration
