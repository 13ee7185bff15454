/*
 * Blends a new stroke into an old one by laying both out on one index range and solving for the
 * points that best follow the strokes' positions and second differences under per-index weights.
 * Calls with parameter ranges first resample the strokes so that overlapping points pair up, then
 * go to the index-level call and resample its result. Mirrored blends add the reflected new stroke
 * as a third layer. Open layouts give a banded system with both ends held, closed ones a cyclic
 * system. The plain blends leave their weights in the blender's members, where the pair assembly
 * reads them, so these must be filled before assembling.
 */
#include "StrokeFitting/PolylineBlender.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "Base/Linear/Intersect.h"
#include "Base/Utility/Map.h"
#include "qltmatrix/QltMatrix.h"
#include "StrokeFitting/MatrixUtil.h"
#include "StrokeFitting/Resampling.h"

namespace TolvaneCM {

using krLinear::Plane;
using krLinear::ParamLine2;
using krLinear::Point;
using krLinear::Point2;

namespace {
namespace blendsys {

template <class P> P zeroPoint();
template <> Point zeroPoint<Point>() { return Point(0.0, 0.0, 0.0); }
template <> Point2 zeroPoint<Point2>() { return Point2(0.0, 0.0); }

// A weight of 0 gives a and a weight of 1 gives b.
template <class P> P mix(const P& a, double w, const P& b) { return a + w * (b - a); }

inline Point reflect(const Point& p, const Plane& m)
{
    const Point q = krLinear::project(p, m);
    // Goes from the point to its foot on the mirror and the same distance on, so (0, 2) reflected
    // in the x axis becomes (0, -2).
    return q + (q - p);
}
inline Point2 reflect(const Point2& p, const ParamLine2& m) { return PolylineBlender::mirrorPnt2D(p, m); }


// One laid-out polyline of a blend system with its weights; `cyclic` when
// its second differences wrap round (the old loop of a closed blend).
struct BlendLayer {
    PolylineWrapper y;
    // Data weight per index, borrowed: the vector must outlive the layer.
    const kr::vector<double>* w;
    // Bend weight per index, applied to the second difference centred there, so it also involves
    // the neighbours on either side. Borrowed like the data weights.
    const kr::vector<double>* u;
    bool cyclic;
};

// The remainder keeps the sign of i in C++, so n is added and the remainder taken again: -1 with n
// = 5 becomes 4. It needs n > 0.
inline int wrapIndex(int i, int n) { return ((i % n) + n) % n; }

// Element references straight into the systems' storage: the element
// access checks the band on every call, and an open blend only touches the
// diagonal and its neighbours two away.
struct BlendBandRef {
    double* d;
    int l, w;
    // Rows are stored one after another, each w entries wide with the diagonal at offset l. With l
    // = 2 and w = 5, entry (3, 4) is at 15 + 1 + 2 = 18. An index outside the band would land in a
    // neighbouring row.
    double& operator()(int i, int j) const { return d[static_cast<ptrdiff_t>(i) * w + (j - i + l)]; }
};
struct BlendDenseRef {
    double* d;
    int rows;
    // Columns are stored one after another: with 4 rows, entry (1, 2) is at 9.
    double& operator()(int i, int j) const { return d[static_cast<ptrdiff_t>(j) * rows + i]; }
};
template <class R>
bool assembleBlendEntries(int n, int d, double lambda, bool xCyclic, const BlendLayer* layers, int count, R& A,
                          BlendDenseRef B);

// Normal equations of the blend energy, accumulated term by term; for the
// layouts the blends make (weights adding up to one) these are the
// pentadiagonal rows 1, -4, 6, -4, 1 with their boundary forms.
template <class M>
bool assembleBlendSystem(int n, int d, double lambda, bool xCyclic, const BlendLayer* layers, int count, M& A,
                         QltMatrix& B)
{
    B.Dimension(n, d, -1, -1);
    // The entry loops index points and weights without further checks, so a layer of another
    // length ends the assembly here.
    for (int k = 0; k < count; ++k)
        if (layers[k].y.size() != n || layers[k].w->size() != n || layers[k].u->size() != n)
            return false;
    const BlendDenseRef b{B.data(), B.m_rows};
    if constexpr (std::is_same_v<M, QltMatrixBanded>) {
        // Cyclic layers reach round the ends, outside the band: they never
        // come with a band matrix, but would keep the checked access.
        bool cyclic = xCyclic;
        for (int k = 0; k < count; ++k)
            cyclic = cyclic || layers[k].cyclic;
        // The unchecked reference is used only when no term wraps and the band holds the two
        // neighbours on either side that a second difference couples.
        if (!cyclic && A.m_lower >= 2 && A.m_upper >= 2) {
            BlendBandRef a{A.data(), A.m_lower, A.m_lower + A.m_upper + 1};
            return assembleBlendEntries(n, d, lambda, xCyclic, layers, count, a, b);
        }
    } else if constexpr (std::is_same_v<M, QltMatrix>) {
        BlendDenseRef a{A.data(), A.m_rows};
        return assembleBlendEntries(n, d, lambda, xCyclic, layers, count, a, b);
    }
    return assembleBlendEntries(n, d, lambda, xCyclic, layers, count, A, b);
}

template <class R>
bool assembleBlendEntries(int n, int d, double lambda, bool xCyclic, const BlendLayer* layers, int count, R& A,
                          BlendDenseRef B)
{
    // Coordinates read once per point, from the wrapped points themselves
    // (the wrapper's access is not inline).
    std::vector<double> y(static_cast<size_t>(count) * static_cast<size_t>(n) * 3u);
    // Each point takes three slots whatever the dimension, so in 2D the third is left unused.
    auto yAt = [&](int k, int i, int c) -> double& {
        return y[(static_cast<size_t>(k) * static_cast<size_t>(n) + static_cast<size_t>(i)) * 3u +
                 static_cast<size_t>(c)];
    };
    for (int k = 0; k < count; ++k) {
        const kr::vector<krLinear::Point>* p3 = layers[k].y.getCurve();
        const kr::vector<krLinear::Point2>* p2 = layers[k].y.getCurve2D();
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < d; ++c)
                yAt(k, i, c) = p3 ? (*p3)[i][c] : (*p2)[i][c];
    }
    for (int i = 0; i < n; ++i) {
        double v = 0.0;
        for (int k = 0; k < count; ++k) {
            const double w = (*layers[k].w)[i];
            v += w;
            for (int c = 0; c < d; ++c)
                B(i, c) += w * yAt(k, i, c);
        }
        A(i, i) += v;
    }
    // Below three points there is no second difference, and the data terms alone make the system.
    if (n < 3)
        return true;
    // An open result has second differences centred at 1 to n - 2; a cyclic one has them at every
    // index, with the neighbours wrapping round.
    const int first = xCyclic ? 0 : 1;
    const int last = xCyclic ? n - 1 : n - 2;
    const double coef[3] = {1.0, -2.0, 1.0};
    double t[3];
    for (int j = first; j <= last; ++j) {
        const int idx[3] = {wrapIndex(j - 1, n), j, wrapIndex(j + 1, n)};
        double s = 0.0;
        t[0] = t[1] = t[2] = 0.0;
        for (int k = 0; k < count; ++k) {
            // An open stroke inside a cyclic system has no second difference across its ends,
            // although the unknown loop has one there.
            if (!layers[k].cyclic && (j < 1 || j > n - 2))
                continue;
            const double u = (*layers[k].u)[j];
            if (u == 0.0)
                continue;
            // Layers sharing a centre merge into one term: s sums their bend weights and t their
            // weighted second differences, so the matrix is touched once per centre.
            s += u;
            for (int c = 0; c < d; ++c)
                t[c] += u * (yAt(k, idx[0], c) - 2.0 * yAt(k, idx[1], c) + yAt(k, idx[2], c));
        }
        // Adds the outer product of 1, -2, 1 at this centre. An interior diagonal entry collects 1
        // + 4 + 1 = 6 from three centres, its neighbour -2 - 2 = -4 from two, and the entry two
        // away 1 from one, each times lambda and s.
        for (int a = 0; a < 3; ++a) {
            if (s != 0.0)
                for (int b = 0; b < 3; ++b)
                    A(idx[a], idx[b]) += lambda * s * coef[a] * coef[b];
            for (int c = 0; c < d; ++c)
                B(idx[a], c) += lambda * coef[a] * t[c];
        }
    }
    return true;
}

// The old stroke's share of a pair blend: one minus the new stroke's where
// the new stroke has a second difference, all of it elsewhere.
inline void complementWeights(const kr::vector<double>& w, const kr::vector<double>& u, bool newOpen,
                              kr::vector<double>& wOld, kr::vector<double>& uOld)
{
    const int n = w.size();
    wOld.setSize(n);
    uOld.setSize(u.size());
    for (int i = 0; i < n; ++i)
        wOld[i] = 1.0 - w[i];
    // At the ends of an open new stroke the assembly drops the new layer's bend, so the old loop
    // takes weight 1 there; otherwise the total at that centre would fall short of 1.
    for (int j = 0; j < u.size(); ++j)
        uOld[j] = (newOpen && (j < 1 || j > u.size() - 2)) ? 1.0 : 1.0 - u[j];
}

// Holds the first and last points at head and tail and solves for the points between them. The
// solution goes to a local first, so a failed solve leaves the caller's output as it was.
template <class P>
bool solveOpenSystem(const QltMatrixBanded& A, const QltMatrix& B, const P& head, const P& tail, kr::vector<P>& out)
{
    kr::map<int, P> held;
    held.insert(0, head);
    held.insert(A.m_rows - 1, tail);
    kr::vector<P> x;
    if (!MatrixUtil::solve(A, B, x, &held))
        return false;
    out = x;
    return true;
}

// A cyclic pentadiagonal matrix held as its band (half-width 2) plus the
// few wrap-around entries that couple rows 0, 1 with n-2, n-1.
class CyclicBandMatrix {
public:
    explicit CyclicBandMatrix(int n) : m_n(n)
    {
        // Rows 0, 1, n - 2 and n - 1 must be four different rows for the corner block to make
        // sense; solveCyclic uses this class from five points on.
        m_band.DimensionSquare(n, 2, 2);
        m_band.SetZero();
    }
    double& operator()(int i, int j)
    {
        if (std::abs(i - j) <= 2)
            return m_band(i, j);
        // Entries beyond the band must couple the first two rows with the last two. With n = 10,
        // (0, 9) goes to corner (0, 3) and (1, 9) to corner (1, 3), while (0, 7) belongs nowhere
        // and trips the assertion.
        const int a = slot(i), b = slot(j);
        assert(a >= 0 && b >= 0);
        // With assertions off, a stray entry still gets a valid reference, to a slot that the
        // solve does not read.
        return a >= 0 && b >= 0 ? m_corner[a][b] : m_scratch;
    }
    // (band + E K E^T) X = B by the Woodbury identity, E the unit columns of
    // rows 0, 1, n-2, n-1: one banded solve for B and E, then a 4x4 system.
    bool solve(const QltMatrix& B, QltMatrix& X) const
    {
        const int n = m_n, d = B.m_cols;
        const int rows[4] = {0, 1, n - 2, n - 1};
        QltMatrix rhs, yz;
        // Columns 0 to d - 1 carry the right-hand side and the last four the unit columns, so one
        // banded solve yields Y and Z side by side in yz.
        rhs.Dimension(n, d + 4, -1, -1);
        rhs.SetZero();
        for (int c = 0; c < d; ++c)
            for (int i = 0; i < n; ++i)
                rhs(i, c) = B(i, c);
        for (int a = 0; a < 4; ++a)
            rhs(rows[a], d + a) = 1.0;
        if (!Solve(m_band, rhs, yz))
            return false;
        // M = I + K E^T Z, R = K E^T Y; then W = M^-1 R and X = Y - Z W.
        double M[4][4 + 3];
        // Here K is m_corner, and multiplying by E^T just picks rows 0, 1, n - 2 and n - 1 of yz.
        // The array has room for three right-hand columns, so d may be at most 3.
        for (int a = 0; a < 4; ++a) {
            for (int b = 0; b < 4; ++b) {
                double v = a == b ? 1.0 : 0.0;
                for (int k = 0; k < 4; ++k)
                    v += m_corner[a][k] * yz(rows[k], d + b);
                M[a][b] = v;
            }
            for (int c = 0; c < d; ++c) {
                double v = 0.0;
                for (int k = 0; k < 4; ++k)
                    v += m_corner[a][k] * yz(rows[k], c);
                M[a][4 + c] = v;
            }
        }
        // Gauss-Jordan elimination with row pivoting: each column is cleared above and below its
        // pivot, which leaves M diagonal and spares a back substitution.
        for (int col = 0; col < 4; ++col) {
            int piv = col;
            for (int r = col + 1; r < 4; ++r)
                if (std::fabs(M[r][col]) > std::fabs(M[piv][col]))
                    piv = r;
            // Written as a negated comparison so that a NaN pivot is refused along with a
            // vanishing one.
            if (!(std::fabs(M[piv][col]) > 1e-300))
                return false;
            for (int k = 0; k < 4 + d; ++k)
                std::swap(M[col][k], M[piv][k]);
            for (int r = 0; r < 4; ++r) {
                if (r == col)
                    continue;
                const double f = M[r][col] / M[col][col];
                for (int k = col; k < 4 + d; ++k)
                    M[r][k] -= f * M[col][k];
            }
        }
        X.Dimension(n, d, -1, -1);
        for (int c = 0; c < d; ++c) {
            double w[4];
            // Only the diagonal is left, so each unknown is one division.
            for (int a = 0; a < 4; ++a)
                w[a] = M[a][4 + c] / M[a][a];
            for (int i = 0; i < n; ++i) {
                double v = yz(i, c);
                for (int a = 0; a < 4; ++a)
                    v -= yz(i, d + a) * w[a];
                // A non-finite value fails the solve even though X may be partly written;
                // solveCyclic then turns to the dense matrix.
                if (!std::isfinite(v))
                    return false;
                X(i, c) = v;
            }
        }
        return true;
    }

private:
    // Maps the four corner rows to 0 to 3 and other rows to -1; the same numbering serves columns.
    int slot(int i) const
    {
        if (i == 0 || i == 1)
            return i;
        if (i == m_n - 2)
            return 2;
        if (i == m_n - 1)
            return 3;
        return -1;
    }

    int m_n;
    QltMatrixBanded m_band;
    // Wrap-around entries indexed by slot in both directions. It starts at zero because the
    // assembly only adds to it.
    double m_corner[4][4] = {};
    double m_scratch = 0.0;
};

template <class P> void matrixRowsToPoints(const QltMatrix& X, kr::vector<P>& out)
{
    // The wrapper refers to out, so the rows of X are written straight into the caller's vector.
    PolylineWrapper wrap(&out);
    MatrixUtil::pointsFromMatrix(X, wrap);
}

// Filled in a plain loop: the vector's own fill copies through a callback
// per element.
template <class P> void fillPoints(kr::vector<P>& v, int n)
{
    v.clear();
    v.setSize(n);
    std::fill(v.begin(), v.end(), zeroPoint<P>());
}

} // namespace blendsys
} // namespace

IPolylineBlender::~IPolylineBlender() = default;

PolylineBlender::PolylineBlender(double stiffness, double newStrokeLeastSqWeight, double newStrokeStiffnessWeight)
    : m_stiffness(stiffness), m_newStrokeLeastSqWeight(newStrokeLeastSqWeight),
      m_newStrokeStiffnessWeight(newStrokeStiffnessWeight)
{
}

PolylineBlender::PolylineBlender(const PolylineBlender& o)
    : IPolylineBlender(o), m_stiffness(o.m_stiffness), m_newStrokeLeastSqWeight(o.m_newStrokeLeastSqWeight),
      m_newStrokeStiffnessWeight(o.m_newStrokeStiffnessWeight), m_leastSqWeights(o.m_leastSqWeights),
      m_stiffnessWeights(o.m_stiffnessWeights), m_weightAdjustmentType(o.m_weightAdjustmentType)
{
}

PolylineBlender::~PolylineBlender() = default;

// Halving the spacing divides a second difference by about 4 and its square by about 16, so the
// fourth power of n keeps the balance between bending and position the same at different
// samplings. With stiffness 1, 20 points give 16 and 40 points give 256.
double PolylineBlender::bendingFactor(int n) const
{
    const double f = n * m_stiffness / 10.0;
    return f * f * f * f;
}

// ---------------------------------------------------------------- weights

kr::vector<double> PolylineBlender::modifyWeights(const kr::vector<double>& weights, double) const
{
    // Turns the steps at the borders of a constant run into ramps. Comparisons read the original
    // weights and changes go to the copy, so one run's ramp does not disturb how its neighbour is
    // judged.
    kr::vector<double> out = weights;
    const int n = weights.size();
    if (m_weightAdjustmentType == BlendWeightsAsLaidOut || n <= 2)
        return out;
    // Holds the index at which each new run of equal weights begins. The run starting at index 0
    // is not listed and so keeps its weights.
    kr::vector<int> changes;
    for (int k = 1; k < n; ++k)
        if (weights[k] != weights[k - 1])
            changes.append(k);
    const double eps = 1e-8;
    for (int r = 0; r < changes.size(); ++r) {
        const int k = changes[r];
        const int e = r + 1 < changes.size() ? changes[r + 1] : n;
        const double b = weights[k];
        const double c = weights[k - 1];
        // The last run has no successor; taking its own weight as the next one means no ramp at
        // its end.
        const double d = r + 1 < changes.size() ? weights[e] : b;
        // A third of the run for each ramp, so the two cannot overlap. Runs of one or two points
        // get 0 and stay as they are.
        const int len = (e - k) / 3;
        // Only runs strictly between 0 and 1 are blended overlaps; runs that belong wholly to one
        // side are left alone.
        if (!(b > eps && 1.0 - b > eps))
            continue;
        // Ramps away from a neighbour at 0 or 1. Nine points at 0.5 after a 0 begin 0, 0.167,
        // 0.333, and before a 1 they end 0.667, 0.833, 1, the middle three staying at 0.5.
        if ((b > c && c <= eps) || (b < c && 1.0 - c <= eps))
            for (int j = 0; j < len; ++j)
                out[k + j] = c + (b - c) * j / len;
        if ((b > d && d <= eps) || (b < d && 1.0 - d <= eps))
            for (int j = 0; j < len; ++j)
                out[e - 1 - j] = d + (b - d) * j / len;
    }
    return out;
}

// ------------------------------------------------------- shared helpers

namespace {
namespace blendsys {

template <class P> void resampleResult(kr::vector<P>& points)
{
    const int count = points.size();
    if (count == 0)
        return; // a failed solve leaves nothing to resample
    // Keeps the result between 11 and 401 points: 5 points become 11, 1000 become 401, and counts
    // in between pass through unchanged.
    const int m = std::clamp(count, 11, 401);
    if (m == count)
        return;
    // Only the points are handed on: the caller measures them itself.
    kr::vector<P> q;
    // The points are measured as an open polyline even when they come from a closed blend, so the
    // first and last points stay in place and no closing segment is sampled.
    BasicParamPolyline<P>(points, false).quasi(q, m);
    if (q.size() == m)
        points.swap(q);
}

// Turns a parameter range into a first vertex and a count that includes both ends. On a closed
// polyline start + count may pass n, and the caller has to wrap or cut the run.
template <class PL> void overlapRun(const PL& pl, double a, double b, int& start, int& count)
{
    const int n = pl.getPnts().size();
    const bool closed = pl.getPeriodic();
    if (!closed && a > b)
        std::swap(a, b); // an open range never runs through a closing point
    start = pl.closestID(a);
    int end = pl.closestID(b);
    // A range through vertex 0 gets its end raised by a whole turn. With 10 points, 0.8 to 0.1 may
    // give start 8 and end 1 + 10, so 4 vertices: 8, 9, 0, 1. An end at or past 1 needs the same,
    // since its nearest vertex is counted from 0 again.
    if (closed && (a > b || (b >= 1.0 && a < 1.0)))
        end += n;
    // A short range can round to one vertex at both ends. It is widened to the segment that holds
    // b, so two vertices are reported whenever the polyline has them.
    if (end == start) {
        end = std::min(pl.findCapBound(b), std::max(n - 1, 0));
        start = end - 1;
        if (start < 0) {
            start = 0;
            end = std::min(1, std::max(n - 1, 0));
        }
    }
    count = end - start + 1;
}

// Looks at vertices only, not at points between them; on a tie the lower index wins.
template <class P, class M> int mirrorClosestID(const M& mirror, const kr::vector<P>& points)
{
    const int n = points.size();
    if (n < 2)
        return 0;
    int best = 0;
    double bestD = 0.0;
    for (int i = 0; i < n; ++i) {
        const P q = reflect(points[i], mirror);
        // distance to the mirror is half the distance to the reflection
        const double d = (q - points[i]).length();
        if (i == 0 || d < bestD) {
            best = i;
            bestD = d;
        }
    }
    return best;
}

} // namespace blendsys
} // namespace

void PolylineBlender::resampleResultCurve(kr::vector<Point>& points) { blendsys::resampleResult(points); }
void PolylineBlender::resampleResultCurve(kr::vector<Point2>& points) { blendsys::resampleResult(points); }

void PolylineBlender::overlapIdInfo(const ParamPolyline& polyline, double a, double b, int& start, int& count)
{
    blendsys::overlapRun(polyline, a, b, start, count);
}

void PolylineBlender::overlapIdInfo(const ParamPolyline2D& polyline, double a, double b, int& start, int& count)
{
    blendsys::overlapRun(polyline, a, b, start, count);
}

Point2 PolylineBlender::projectPnt2D(const Point2& p, const ParamLine2& line)
{
    // The foot's parameter on the line is not needed and is dropped.
    double t = 0.0;
    return krLinear::project(p, line, t);
}

Point2 PolylineBlender::mirrorPnt2D(const Point2& p, const ParamLine2& line)
{
    const Point2 q = projectPnt2D(p, line);
    return q + (q - p);
}

int PolylineBlender::planeCurveClosestID(const Plane& mirror, const kr::vector<Point>& points)
{
    return blendsys::mirrorClosestID(mirror, points);
}

int PolylineBlender::lineCurveClosestID(const ParamLine2& mirror, const kr::vector<Point2>& points)
{
    return blendsys::mirrorClosestID(mirror, points);
}

int PolylineBlender::symmetricMapStartID(const Plane& mirror, const kr::vector<Point>& points, int i)
{
    const int n = points.size();
    if (n == 0)
        return 0;
    // Mirrors by counting steps about the vertex nearest the mirror. With 10 points, nearest
    // vertex 2 and i = 5, the result is 4 - 5 = -1, wrapped to 9. Steps stand for distance only as
    // far as the loop is evenly spaced.
    return blendsys::wrapIndex(2 * planeCurveClosestID(mirror, points) - i, n);
}

int PolylineBlender::symmetricMapStartID(const ParamLine2& mirror, const kr::vector<Point2>& points, int i)
{
    const int n = points.size();
    if (n == 0)
        return 0;
    return blendsys::wrapIndex(2 * lineCurveClosestID(mirror, points) - i, n);
}

// ---------------------------------------------------------- assemblies

namespace {
namespace blendsys {

// One overload per matrix kind, so the assembly can be written once. The matrices are zeroed
// because the assembly only adds to their entries.
inline void prepareBlendMatrix(int n, QltMatrixBanded& A)
{
    A.DimensionSquare(n, 2, 2);
    A.SetZero();
}
// Nothing is cleared here, so each assembly needs a newly made matrix.
inline void prepareBlendMatrix(int, CyclicBandMatrix&) {} // sized when made
inline void prepareBlendMatrix(int n, QltMatrix& A)
{
    A.Dimension(n, n, -1, -1);
    A.SetZero();
    // Marks the matrix as symmetric, which it is: the entries are diagonal weights plus outer
    // products of a vector with itself.
    A.m_attributes |= kQltSymmetric;
}

// A pair system: the new stroke's weights from the blender, the old
// stroke's their complement.
template <class M>
bool assemblePair(const PolylineBlender& b, const PolylineWrapper& oldPts, const PolylineWrapper& newPts,
                  bool oldCyclic, bool newCyclic, M& A, QltMatrix& B)
{
    const int n = oldPts.size();
    kr::vector<double> wOld, uOld;
    // The end rule for the old stroke applies only to an open new stroke on a closed old one; when
    // both are open or both closed the plain complement is right at every centre.
    complementWeights(b.m_leastSqWeights, b.m_stiffnessWeights, oldCyclic && !newCyclic, wOld, uOld);
    // The layers point at the local complement vectors, so they are good only until this function
    // returns.
    const BlendLayer layers[2] = {{oldPts, &wOld, &uOld, oldCyclic},
                                  {newPts, &b.m_leastSqWeights, &b.m_stiffnessWeights, newCyclic}};
    prepareBlendMatrix(n, A);
    // The unknown polyline is cyclic exactly when the old one is; the new stroke's kind matters
    // only for its own layer.
    return assembleBlendSystem(n, oldPts.dimension(), b.bendingFactor(n), oldCyclic, layers, 2, A, B);
}

// Old, new and mirrored new polylines with their own weights; the first
// is cyclic when `oldCyclic`, the others when `restCyclic`.
template <class M>
bool assembleLayers(const PolylineBlender& b, const kr::vector<PolylineWrapper>& polylines,
                    const kr::vector<kr::vector<double>>& W, const kr::vector<kr::vector<double>>& U, bool oldCyclic,
                    bool restCyclic, M& A, QltMatrix& B)
{
    // Every polyline needs one data and one bend weight vector at the same position; an empty list
    // has no first polyline to take the size from.
    if (polylines.empty() || W.size() != polylines.size() || U.size() != polylines.size())
        return false;
    const int n = polylines[0].size();
    kr::vector<BlendLayer> layers;
    for (int k = 0; k < polylines.size(); ++k)
        layers.append({polylines[k], &W[k], &U[k], k == 0 ? oldCyclic : restCyclic});
    prepareBlendMatrix(n, A);
    return assembleBlendSystem(n, polylines[0].dimension(), b.bendingFactor(n), oldCyclic, layers.data(),
                               layers.size(), A, B);
}

} // namespace blendsys
} // namespace

// Reads the new stroke's weights from the blender's members, which must hold one entry per point
// by now; other sizes make it return false.
bool PolylineBlender::computeMatrix(const PolylineWrapper& oldPts, const PolylineWrapper& newPts,
                                   QltMatrixBanded& A, QltMatrix& B) const
{
    return blendsys::assemblePair(*this, oldPts, newPts, false, false, A, B);
}

bool PolylineBlender::computeMatrix(const kr::vector<PolylineWrapper>& polylines,
                                   const kr::vector<kr::vector<double>>& dataWeights,
                                   const kr::vector<kr::vector<double>>& bendWeights, QltMatrixBanded& A,
                                   QltMatrix& B) const
{
    return blendsys::assembleLayers(*this, polylines, dataWeights, bendWeights, false, false, A, B);
}

// Old loop, open new stroke: the result wraps round, but the new stroke adds no bend across its
// ends. The wrap-around entries are why a dense matrix is taken here.
bool PolylineBlender::computeMatrixPcQo(const PolylineWrapper& oldPts, const PolylineWrapper& newPts, QltMatrix& A,
                                       QltMatrix& B) const
{
    return blendsys::assemblePair(*this, oldPts, newPts, true, false, A, B);
}

// The first polyline is the loop and the others are open; the weights come as arguments, so the
// blender's own are not read.
bool PolylineBlender::computeMatrixPcQo(const kr::vector<PolylineWrapper>& polylines,
                                       const kr::vector<kr::vector<double>>& dataWeights,
                                       const kr::vector<kr::vector<double>>& bendWeights, QltMatrix& A,
                                       QltMatrix& B) const
{
    return blendsys::assembleLayers(*this, polylines, dataWeights, bendWeights, true, false, A, B);
}

// Both strokes are loops, so second differences wrap in both layers.
bool PolylineBlender::computeMatrixPcQc(const PolylineWrapper& oldPts, const PolylineWrapper& newPts, QltMatrix& A,
                                       QltMatrix& B) const
{
    return blendsys::assemblePair(*this, oldPts, newPts, true, true, A, B);
}

bool PolylineBlender::computeMatrixPcQc(const kr::vector<PolylineWrapper>& polylines,
                                       const kr::vector<kr::vector<double>>& dataWeights,
                                       const kr::vector<kr::vector<double>>& bendWeights, QltMatrix& A,
                                       QltMatrix& B) const
{
    return blendsys::assembleLayers(*this, polylines, dataWeights, bendWeights, true, true, A, B);
}

// ---------------------------------------------------- the blends proper

namespace {
namespace blendsys {

// The blends written once for both point kinds; PL the parameter polyline,
// M the mirror.
template <class P, class PL, class M> struct Blends {
    // The blender being served. It supplies stiffness and stroke weights, and the plain blends
    // also overwrite its two weight vectors.
    PolylineBlender& b;

    void setAll(kr::vector<double>& v, int n, double value)
    {
        v.clear();
        v.setSize(n);
        std::fill(v.begin(), v.end(), value);
    }
    static void setRange(kr::vector<double>& v, int from, int to, double value)
    {
        // The range is half open and clipped to the vector, so callers may pass bounds outside it,
        // such as an end of c - 1 when c is 0.
        for (int i = std::max(from, 0); i < std::min(to, v.size()); ++i)
            v[i] = value;
    }

    // ---- open into open

    bool solveOpen(const kr::vector<P>& P0, int a, const kr::vector<P>& Q0, int bs, int c, kr::vector<P>& result)
    {
        const int nP = P0.size(), nQ = Q0.size();
        // The c overlapping points must exist in both strokes, starting at a in the old and at bs
        // in the new.
        if (a < 0 || bs < 0 || c < 0 || a + c > nP || bs + c > nQ)
            return false;
        // Aligns both overlaps at index pre and makes room for the longer lead and the longer
        // tail. Ten old points with a = 6, eight new with bs = 0 and c = 4 give pre = 6, post = 4
        // and n = 14: old at 0 to 9, new at 6 to 13.
        const int pre = std::max(a, bs);
        const int postOld = nP - a - c, postNew = nQ - bs - c;
        const int post = std::max(postOld, postNew);
        const int n = pre + c + post;
        kr::vector<P> Pl, Ql;
        // Indices that a stroke does not reach keep the zero point, so the data weights must give
        // that stroke 0 there.
        fillPoints(Pl, n);
        fillPoints(Ql, n);
        for (int i = 0; i < nP; ++i)
            Pl[pre - a + i] = P0[i];
        for (int i = 0; i < nQ; ++i)
            Ql[pre - bs + i] = Q0[i];
        kr::vector<double>& w = b.m_leastSqWeights;
        kr::vector<double>& u = b.m_stiffnessWeights;
        setAll(w, n, 1.0);
        setAll(u, n, 1.0);
        // Before the overlap the stroke with the longer lead counts alone; on equal leads the new
        // stroke is taken. The tail follows the same rule.
        const double vPre = a > bs ? 0.0 : 1.0;
        setRange(w, 0, pre, vPre);
        // Reaches one index into the overlap, because the second difference centred at pre uses
        // point pre - 1, where only one stroke is laid out. With pre = 6 and c = 4, the new
        // stroke's bend weight therefore covers just 7 and 8, while its data weight covers 6 to 9.
        setRange(u, 0, pre + 1, vPre);
        const double vPost = postOld > postNew ? 0.0 : 1.0;
        setRange(w, pre + c, n, vPost);
        setRange(u, pre + c - 1, n, vPost);
        setRange(w, pre, pre + c, b.m_newStrokeLeastSqWeight);
        setRange(u, pre + 1, pre + c - 1, b.m_newStrokeStiffnessWeight);
        // One or two points carry no bending, so the weighted mix is already the answer.
        if (n <= 2) {
            for (int k = 0; k < n; ++k)
                result.append(mix(Pl[k], w[k], Ql[k]));
            return true;
        }
        if (n < 4)
            return false; // the pentadiagonal system needs four points
        // The ramped weights go back into the blender's members because computeMatrix takes them
        // from there.
        w = b.modifyWeights(w);
        u = b.modifyWeights(u);
        QltMatrixBanded A;
        QltMatrix B;
        const PolylineWrapper pw(&Pl), qw(&Ql);
        if (!b.computeMatrix(pw, qw, A, B))
            return false;
        // The ends are held at the mix under the final weights, so where one stroke counts alone
        // the result starts or stops exactly on its point.
        return solveOpenSystem(A, B, mix(Pl[0], w[0], Ql[0]), mix(Pl[n - 1], w[n - 1], Ql[n - 1]), result);
    }

    // Resamples the run [start, start + m) to e points in place.
    static void resampleRun(const kr::vector<P>& pts, int start, int m, int e, kr::vector<P>& out)
    {
        const int n = pts.size();
        if (m == e) {
            out = pts;
            return;
        }
        kr::vector<P> run;
        run.reserve(std::max(std::min(start + m, n) - start, 0));
        for (int i = start; i < std::min(start + m, n); ++i)
            run.append(pts[i]);
        // Only the run is replaced. Ten points with a run of 4 from index 6 resampled to 8 become
        // 14, and since the points before the run are untouched, start still marks where it
        // begins.
        QuasiEquidistantPts q(run, e);
        kr::vector<P> mid;
        q.getStream(mid);
        out.clear();
        out.reserve(std::max(start, 0) + mid.size() + std::max(n - std::min(start + m, n), 0));
        for (int i = 0; i < start; ++i)
            out.append(pts[i]);
        for (int i = 0; i < mid.size(); ++i)
            out.append(mid[i]);
        for (int i = std::min(start + m, n); i < n; ++i)
            out.append(pts[i]);
    }

    static void paramToIndexCurve(const PL& oldPl, double s0, double s1, const PL& newPl, double t0, double t1,
                                  kr::vector<P>& oldPts, int& oldStart, kr::vector<P>& newPts, int& newStart,
                                  int& overlapCount)
    {
        int mOld = 0, mNew = 0;
        PolylineBlender::overlapIdInfo(oldPl, std::clamp(s0, 0.0, 1.0), std::clamp(s1, 0.0, 1.0), oldStart, mOld);
        PolylineBlender::overlapIdInfo(newPl, std::clamp(t0, 0.0, 1.0), std::clamp(t1, 0.0, 1.0), newStart, mNew);
        // Both overlaps get the average of their vertex counts, at least 8, so that point i of one
        // pairs with point i of the other. Counts 10 and 15 give 12, and 5 and 6 give 8.
        const int e = std::max((mOld + mNew) / 2, 8);
        resampleRun(oldPl.getPnts(), oldStart, mOld, e, oldPts);
        resampleRun(newPl.getPnts(), newStart, mNew, e, newPts);
        overlapCount = e;
    }

    bool solveOpenParam(const PL& oldPl, double s0, double s1, const PL& newPl, double t0, double t1,
                        kr::vector<P>& result)
    {
        if (oldPl.getPnts().empty() || newPl.getPnts().empty())
            return false;
        kr::vector<P> oldPts, newPts;
        int a = 0, bs = 0, c = 0;
        paramToIndexCurve(oldPl, std::max(s0, 0.0), std::min(s1, 1.0), newPl, std::max(t0, 0.0), std::min(t1, 1.0),
                          oldPts, a, newPts, bs, c);
        // The blend runs on the resampled copies through the index-level overload; a failure that
        // leaves result empty passes through the resampling unchanged.
        const bool ok = b.solve(oldPts, a, newPts, bs, c, result);
        PolylineBlender::resampleResultCurve(result);
        return ok;
    }

    bool solveSymmetricParam(const PL& oldPl, double s0, double s1, const PL& newPl, double t0, double t1,
                             const M& mirror, kr::vector<P>& result)
    {
        if (oldPl.getPnts().empty() || newPl.getPnts().empty())
            return false;
        kr::vector<P> oldPts, newPts;
        int a = 0, bs = 0, c = 0;
        paramToIndexCurve(oldPl, std::max(s0, 0.0), std::min(s1, 1.0), newPl, std::max(t0, 0.0), std::min(t1, 1.0),
                          oldPts, a, newPts, bs, c);
        const bool ok = b.solveSymmetric(oldPts, a, newPts, bs, c, mirror, result);
        PolylineBlender::resampleResultCurve(result);
        return ok;
    }

    // Weights of the new and mirrored strokes from the marks (1 old, 2 new,
    // 4 mirrored new).
    void weightsFromMarks(const kr::vector<int>& marks, kr::vector<double>& wQ, kr::vector<double>& uQ,
                          kr::vector<double>& wR, kr::vector<double>& uR)
    {
        const int n = marks.size();
        const double LS = b.m_newStrokeLeastSqWeight, ST = b.m_newStrokeStiffnessWeight;
        setAll(wQ, n, 0.0);
        setAll(uQ, n, 0.0);
        setAll(wR, n, 0.0);
        setAll(uR, n, 0.0);
        for (int i = 0; i < n; ++i) {
            const bool o = marks[i] & 1, q = marks[i] & 2, r = marks[i] & 4;
            if (q && r) {
                // Where the new stroke and its mirror image meet they share the weight equally.
                // With a new-stroke weight of 0.6 on top of the old stroke, each takes 0.3 and the
                // old one is left 0.4; without the old stroke each takes 0.5.
                const double dw = o ? LS / 2 : 0.5, du = o ? ST / 2 : 0.5;
                wQ[i] = wR[i] = dw;
                uQ[i] = uR[i] = du;
            } else if (q) {
                wQ[i] = o ? LS : 1.0;
                uQ[i] = o ? ST : 1.0;
            } else if (r) {
                wR[i] = o ? LS : 1.0;
                uR[i] = o ? ST : 1.0;
            }
        }
    }

    bool solveSymmetricIdx(const kr::vector<P>& P0, int a, const kr::vector<P>& Q0, int bs, int c, const M& mirror,
                           kr::vector<P>& result)
    {
        const int nP = P0.size(), nQ = Q0.size();
        if (nP == 0 || nQ == 0 || a < 0 || bs < 0 || c < 0)
            return false;
        // The layouts below keep the old stroke centred in the index range, so that index i and n
        // - 1 - i are mirror partners and the reflected stroke can be laid down by reversing
        // indices.
        int n = 0;
        kr::vector<P> Pl, Ql;
        kr::vector<int> marks;
        auto mark = [&](int i, int bit) {
            if (i >= 0 && i < n)
                marks[i] |= bit;
        };
        auto put = [&](kr::vector<P>& v, int i, const P& p) {
            if (i >= 0 && i < n)
                v[i] = p;
        };
        // The old stroke at `off`, its end points repeated on both sides.
        auto layOld = [&](int off) {
            for (int i = 0; i < n; ++i)
                Pl[i] = i < off ? P0[0] : (i - off < nP ? P0[i - off] : P0[nP - 1]);
            for (int i = 0; i < nP; ++i)
                mark(off + i, 1);
        };
        // New stroke from index 0, then its last point; marks as in the
        // layouts where its tail lies on the old head.
        auto layNewFromStart = [&]() {
            for (int i = 0; i < n; ++i)
                Ql[i] = i < nQ ? Q0[i] : Q0[nQ - 1];
            for (int j = 0; j < nQ; ++j) {
                if (j < n)
                    marks[j] = 2;
                mark(n - 1 - j, 4);
            }
        };
        // Sets n, which the other helpers capture by reference, and sizes the vectors they write
        // to, so it has to run first in each layout.
        auto init = [&](int count) {
            n = count;
            fillPoints(Pl, n);
            fillPoints(Ql, n);
            marks.clear();
            marks.setSize(n, 0);
        };
        // The new stroke lies within the old one's indices, so no room is added. With nP = 10, a =
        // 6 and nQ = 3 it covers 6 to 8 and its mirror image 1 to 3.
        if (a >= bs && a + nQ <= nP) { // A
            init(nP);
            Pl = P0;
            // A bend weight at a stroke's end reaches one index beyond it; repeating the end
            // points keeps that neighbour on the stroke instead of at the origin.
            for (int i = 0; i < n; ++i)
                Ql[i] = i < a ? Q0[0] : (i - a < nQ ? Q0[i - a] : Q0[nQ - 1]);
            for (int i = 0; i < n; ++i)
                marks[i] = 1;
            for (int i = a; i < a + nQ; ++i)
                mark(i, 2);
            for (int i = nP - a - nQ; i < nP - a; ++i)
                mark(i, 4);
        } else if (a >= bs) { // B
            // The new stroke runs E points past the old tail, and the same room is added in front
            // for its mirror image. With nP = 10, a = 8 and nQ = 5, E is 3 and n is 16: old at 3
            // to 12, new at 11 to 15, mirrored at 0 to 4.
            const int E = a + nQ - nP;
            init(nP + 2 * E);
            layOld(E);
            for (int i = 0; i < n; ++i)
                Ql[i] = i < E + a ? Q0[0] : Q0[std::min(i - E - a, nQ - 1)];
            for (int i = n - nQ; i < n; ++i)
                mark(i, 2);
            for (int i = 0; i < nQ; ++i)
                mark(i, 4);
        } else if (nQ - c <= nP) { // C
            // The new stroke comes before the old head with K points to spare, and the far side
            // gets as many. With nQ = 6, c = 2 and nP = 10 there are 18 indices and the old stroke
            // sits at 4 to 13.
            const int K = nQ - c;
            init(nP + 2 * K);
            layOld(K);
            layNewFromStart();
        } else { // D: the old stroke's last point fills after it, as in B and C
            const int Z = nQ - a - c;
            // Both sides of the c overlap points get the wider of the two margins, which keeps the
            // overlap centred.
            const int L = std::max(bs, Z);
            init(c + 2 * L);
            layOld(L);
            if (bs >= Z) {
                layNewFromStart();
            } else {
                // Shifting by Z - bs puts new point bs on index L, where the old stroke begins.
                // With bs = 3 and Z = 8, the new stroke starts at 5 and its point 3 falls on 8.
                const int shift = Z - bs;
                for (int i = 0; i < std::min(shift, n); ++i)
                    Ql[i] = Q0[0];
                for (int j = 0; j < nQ; ++j) {
                    put(Ql, shift + j, Q0[j]);
                    mark(shift + j, 2);
                    mark(n - 1 - (shift + j), 4);
                }
            }
        }
        if (n < 4)
            return false;
        kr::vector<P> R;
        fillPoints(R, n);
        // Reflection also reverses the order, so that the image runs along the index range in the
        // old stroke's direction.
        for (int j = 0; j < n; ++j)
            R[n - 1 - j] = reflect(Ql[j], mirror);
        kr::vector<kr::vector<double>> W(3), U(3);
        weightsFromMarks(marks, W[1], U[1], W[2], U[2]);
        // The new and mirrored weights are ramped before the old stroke's are derived from them;
        // the other way round, the three would no longer add up to 1.
        for (int k = 1; k < 3; ++k) {
            W[k] = b.modifyWeights(W[k]);
            U[k] = b.modifyWeights(U[k]);
        }
        setAll(W[0], n, 0.0);
        setAll(U[0], n, 0.0);
        for (int i = 0; i < n; ++i) {
            W[0][i] = 1.0 - W[1][i] - W[2][i];
            U[0][i] = 1.0 - U[1][i] - U[2][i];
        }
        kr::vector<PolylineWrapper> lines;
        lines.append(PolylineWrapper(&Pl));
        lines.append(PolylineWrapper(&Ql));
        lines.append(PolylineWrapper(&R));
        QltMatrixBanded A;
        QltMatrix B;
        if (!b.computeMatrix(lines, W, U, A, B))
            return false;
        // The held end is the weighted mean of the three layers at that index. Because the weights
        // add up to 1, the zero point used to form the sum has no effect on the result.
        auto heldAt = [&](int i) {
            P p = zeroPoint<P>();
            p += W[0][i] * (Pl[i] - zeroPoint<P>());
            p += W[1][i] * (Ql[i] - zeroPoint<P>());
            p += W[2][i] * (R[i] - zeroPoint<P>());
            return p;
        };
        return solveOpenSystem(A, B, heldAt(0), heldAt(n - 1), result);
    }

    // ---- closed old loop

    // Rotates the solution back so that result index j is old index j.
    static void rotateBack(const kr::vector<P>& X, int k, kr::vector<P>& result)
    {
        const int n = X.size();
        result.clear();
        // Solution index i stands for old index k + i, so old index j is read from j - k. With 10
        // points and k = 3, result 3 comes from solution 0 and result 0 from solution 7.
        for (int j = 0; j < n; ++j)
            result.append(X[wrapIndex(j - k, n)]);
    }

    // Cyclic systems of five points or more are solved through their band;
    // smaller ones (and a band the Woodbury step cannot use) densely.
    // `assemble` fills either matrix kind (a generic lambda).
    template <class Assemble> bool solveCyclic(int n, Assemble assemble, kr::vector<P>& X)
    {
        QltMatrix B, S;
        if (n >= 5) {
            CyclicBandMatrix A(n);
            // A failed assembly means that the layers do not fit together, which the dense matrix
            // would not cure, so only a failed solve goes on to it.
            if (!assemble(A, B))
                return false;
            if (A.solve(B, S)) {
                matrixRowsToPoints(S, X);
                return true;
            }
        }
        QltMatrix D;
        if (!assemble(D, B) || !Solve(D, B, S))
            return false;
        matrixRowsToPoints(S, X);
        return true;
    }

    // Expects the blender's weight vectors to be filled for the size of Pl, since assemblePair
    // takes the new stroke's weights from there.
    bool solveCyclicPair(bool newClosed, const kr::vector<P>& Pl, const kr::vector<P>& Ql, kr::vector<P>& X)
    {
        const PolylineWrapper pw(&Pl), qw(&Ql);
        return solveCyclic(
            Pl.size(), [&](auto& A, QltMatrix& B) { return assemblePair(b, pw, qw, true, newClosed, A, B); }, X);
    }

    bool closedOpenIdx(const kr::vector<P>& P0, int k, const kr::vector<P>& Q0, int c, kr::vector<P>& result)
    {
        const int nP = P0.size();
        // A new stroke longer than the loop is cut to one turn, so the layout has one unknown for
        // each loop point.
        const int used = std::min(Q0.size(), nP);
        if (nP == 0 || c < 0 || c > nP)
            return false;
        k = wrapIndex(k, nP);
        const int postOld = nP - c, postNew = used - c;
        const int n = c + std::max(postOld, postNew);
        kr::vector<P> Pl, Ql;
        fillPoints(Pl, n);
        fillPoints(Ql, n);
        // The loop is rotated so that the overlap starts at index 0, beside the first new point;
        // rotateBack undoes this at the end.
        for (int i = 0; i < nP && i < n; ++i)
            Pl[i] = P0[wrapIndex(k + i, nP)];
        for (int i = 0; i < used && i < n; ++i)
            Ql[i] = Q0[i];
        kr::vector<double>& w = b.m_leastSqWeights;
        kr::vector<double>& u = b.m_stiffnessWeights;
        setAll(w, n, 0.0);
        setAll(u, n, 0.0);
        const double v = postOld < postNew ? 1.0 : 0.0;
        setRange(w, c, n, v);
        setRange(u, std::max(c - 1, 0), n, v);
        setRange(w, 0, c, b.m_newStrokeLeastSqWeight);
        // The new stroke's first and last points are left out, as a bend there would need a point
        // the stroke does not have. With c = 5, data weights cover 0 to 4 and bend weights 1 to 3.
        setRange(u, 1, c - 1, b.m_newStrokeStiffnessWeight);
        if (n < 3) {
            kr::vector<P> X;
            for (int j = 0; j < n; ++j)
                X.append(mix(Pl[j], w[j], Ql[j]));
            kr::vector<P> rotated;
            rotateBack(X, k, rotated);
            for (int j = 0; j < rotated.size(); ++j)
                result.append(rotated[j]);
            return true;
        }
        // Smooths the step where the overlap's end meets the old loop, in the members that
        // solveCyclicPair reads next.
        w = b.modifyWeights(w);
        u = b.modifyWeights(u);
        kr::vector<P> X;
        if (!solveCyclicPair(false, Pl, Ql, X))
            return false;
        rotateBack(X, k, result);
        return true;
    }

    bool closedClosedIdx(const kr::vector<P>& P0, int k, const kr::vector<P>& Q0, kr::vector<P>& result)
    {
        const int n = Q0.size();
        if (n == 0 || P0.size() != n)
            return false; // loops of unequal counts cannot be matched point by point
        k = wrapIndex(k, n);
        kr::vector<P> Pl;
        for (int i = 0; i < n; ++i)
            Pl.append(P0[wrapIndex(k + i, n)]);
        // Both loops overlap all the way round, so the weights are constant and there is no step
        // to ramp.
        setAll(b.m_leastSqWeights, n, b.m_newStrokeLeastSqWeight);
        setAll(b.m_stiffnessWeights, n, b.m_newStrokeStiffnessWeight);
        if (n < 3) {
            kr::vector<P> X, rotated;
            for (int j = 0; j < n; ++j)
                X.append(mix(Pl[j], b.m_leastSqWeights[j], Q0[j]));
            rotateBack(X, k, rotated);
            for (int j = 0; j < rotated.size(); ++j)
                result.append(rotated[j]);
            return true;
        }
        kr::vector<P> X;
        // New point 0 is paired with old point k: the old loop was rotated and the new one is used
        // as it stands.
        if (!solveCyclicPair(true, Pl, Q0, X))
            return false;
        rotateBack(X, k, result);
        return true;
    }

    // Takes the old loop in its own index order, so the solution needs no rotation back. openNew
    // decides whether the new stroke and its image wrap; the old loop wraps in either case.
    bool solveThreeCyclic(bool openNew, const kr::vector<P>& Pl, const kr::vector<P>& Qc, const kr::vector<P>& Rc,
                          const kr::vector<kr::vector<double>>& W, const kr::vector<kr::vector<double>>& U,
                          kr::vector<P>& result)
    {
        kr::vector<PolylineWrapper> lines;
        lines.append(PolylineWrapper(&Pl));
        lines.append(PolylineWrapper(&Qc));
        lines.append(PolylineWrapper(&Rc));
        auto assemble = [&](auto& A, QltMatrix& B) { return assembleLayers(b, lines, W, U, true, !openNew, A, B); };
        return solveCyclic(Pl.size(), assemble, result);
    }

    bool closedOpenSymIdx(const kr::vector<P>& P0, int k, const kr::vector<P>& Q0, const M& mirror,
                          kr::vector<P>& result)
    {
        const int n = P0.size(), nQ = Q0.size();
        if (n < 3)
            return false;
        k = wrapIndex(k, n);
        // Loop index at which the mirrored stroke starts. The new stroke runs up from k and its
        // image runs down from here: with 10 points, k = 3 and the mirror nearest vertex 1, they
        // take 3, 4, 5 and 9, 8, 7.
        const int g = PolylineBlender::symmetricMapStartID(mirror, P0, k);
        kr::vector<P> Qc, Rc;
        fillPoints(Qc, n);
        fillPoints(Rc, n);
        kr::vector<int> marks(n, 0);
        for (int i = 0; i < nQ; ++i) {
            const int qi = wrapIndex(k + i, n), ri = wrapIndex(n + g - i, n);
            // A stroke longer than the loop comes round again, and its later points replace the
            // earlier ones.
            Qc[qi] = Q0[i];
            marks[qi] |= 2;
            Rc[ri] = reflect(Q0[i], mirror);
            marks[ri] |= 4;
        }
        // The old loop is present at every index, so wherever the new stroke or its image lies,
        // the blender's stroke weights apply rather than full weight.
        for (int i = 0; i < n; ++i)
            marks[i] |= 1;
        kr::vector<kr::vector<double>> W(3), U(3);
        weightsFromMarks(marks, W[1], U[1], W[2], U[2]);
        // The ends of each bending run carry no bend of their own.
        for (int s = 1; s < 3; ++s) {
            // The ends are collected first and cleared afterwards. Clearing them during the scan
            // would make the next index look like an end and wipe out the whole run.
            kr::vector<int> ends;
            for (int i = 0; i < n; ++i)
                if (U[s][i] > 0.0 && (U[s][wrapIndex(i - 1, n)] <= 0.0 || U[s][wrapIndex(i + 1, n)] <= 0.0))
                    ends.append(i);
            for (int i : ends)
                U[s][i] = 0.0;
        }
        for (int s = 1; s < 3; ++s) {
            W[s] = b.modifyWeights(W[s]);
            U[s] = b.modifyWeights(U[s]);
        }
        setAll(W[0], n, 0.0);
        setAll(U[0], n, 0.0);
        for (int i = 0; i < n; ++i) {
            // The old loop takes what the other two leave, which is the full weight of 1 wherever
            // neither of them lies.
            W[0][i] = 1.0 - W[1][i] - W[2][i];
            U[0][i] = 1.0 - U[1][i] - U[2][i];
        }
        return solveThreeCyclic(true, P0, Qc, Rc, W, U, result);
    }

    bool closedClosedSymIdx(const kr::vector<P>& P0, int k, const kr::vector<P>& Q0, const M& mirror,
                            kr::vector<P>& result)
    {
        const int n = Q0.size();
        // Points are paired index by index, so both loops need the same count, and a wrapped
        // second difference needs at least three points.
        if (n < 3 || P0.size() != n)
            return false;
        k = wrapIndex(k, n);
        const int m = PolylineBlender::symmetricMapStartID(mirror, P0, k);
        kr::vector<P> Qc, Rc;
        fillPoints(Qc, n);
        fillPoints(Rc, n);
        for (int i = 0; i < n; ++i) {
            Qc[wrapIndex(k + i, n)] = Q0[i];
            Rc[wrapIndex(n + m - i, n)] = reflect(Q0[i], mirror);
        }
        const double LS = b.m_newStrokeLeastSqWeight, ST = b.m_newStrokeStiffnessWeight;
        kr::vector<kr::vector<double>> W(3), U(3);
        // The new loop and its image split the stroke weight evenly at every index; at 0.6 the old
        // loop keeps 0.4 and each of them has 0.3.
        setAll(W[0], n, 1.0 - LS);
        setAll(U[0], n, 1.0 - ST);
        setAll(W[1], n, LS / 2);
        setAll(U[1], n, ST / 2);
        W[2] = W[1];
        U[2] = U[1];
        return solveThreeCyclic(false, P0, Qc, Rc, W, U, result);
    }

    // ---- closed, parameter level

    // Resampled copies of a closed old loop and a new stroke with d segments
    // in the overlap; false for zero lengths.
    static bool resampleClosedPair(const PL& oldPl, double t, double len, const PL& newPl, PL& oldQ, PL& newQ,
                                   int& k)
    {
        if (oldPl.getPnts().empty() || newPl.getPnts().empty())
            return false;
        if (t < 0.0)
            t += 1.0;
        const double lOld = oldPl.totalLength(), lNew = newPl.totalLength();
        // len is a fraction of the old loop, turned here into a length so that the point spacing
        // can be derived from it.
        const double overlap = lOld * len;
        // The comparisons are negated so that NaN lengths are refused together with zero and
        // negative ones.
        if (!(overlap > 0.0) || !(lNew > 0.0) || !std::isfinite(overlap) || !std::isfinite(lNew))
            return false;
        int s = 0, mOld = 0, mNew = 0;
        PolylineBlender::overlapIdInfo(oldPl, t, t + len, s, mOld);
        PolylineBlender::overlapIdInfo(newPl, 0.0, 1.0, s, mNew);
        // Segments wanted in the overlap: the average vertex count of the two runs less one, and
        // at least one so that the spacing can be computed.
        const int d = std::max((mOld + mNew) / 2 - 1, 1);
        // Gives the loop about the spacing the overlap has. A length of 100 with len = 0.25 and d
        // = 10 makes segments of 2.5, so 40 + 1 points.
        const double nOld = std::trunc(lOld / (overlap / d) + 0.5) + 1.0;
        // A very small overlap would ask for a huge number of points; this bound, which NaN fails
        // too, comes before the conversion to int.
        if (!(nOld < 1e7))
            return false;
        oldQ = oldPl;
        newQ = newPl;
        oldQ.quasilize(static_cast<int>(nOld));
        // The quotient comes to d, so the new stroke gets d + 1 points, one more than its
        // segments.
        newQ.quasilize(static_cast<int>(std::trunc(lNew / (lNew / d) + 0.5)) + 1);
        // Resampling renumbers the loop, so the start vertex is looked up again in the new points.
        k = oldQ.closestID(t);
        return true;
    }

    bool closedOpenParam(const PL& oldPl, double t, double len, const PL& newPl, kr::vector<P>& result)
    {
        PL oldQ, newQ;
        int k = 0;
        if (!resampleClosedPair(oldPl, t, len, newPl, oldQ, newQ, k))
            return false;
        // The whole new stroke is passed as overlap, so one with more points than the resampled
        // loop is refused by the index-level blend.
        const bool ok = b.solveClosedOpen(oldQ.getPnts(), k, newQ.getPnts(), newQ.getPnts().size(), result);
        PolylineBlender::resampleResultCurve(result);
        return ok;
    }

    bool closedOpenSymParam(const PL& oldPl, double t, double len, const PL& newPl, const M& mirror,
                            kr::vector<P>& result)
    {
        PL oldQ, newQ;
        int k = 0;
        if (!resampleClosedPair(oldPl, t, len, newPl, oldQ, newQ, k))
            return false;
        // No overlap count is passed, because the symmetric blend lays the whole new stroke on the
        // loop.
        const bool ok = b.solveClosedOpenSymmetric(oldQ.getPnts(), k, newQ.getPnts(), mirror, result);
        PolylineBlender::resampleResultCurve(result);
        return ok;
    }

    static bool resampleClosedLoops(const PL& oldPl, double t, const PL& newPl, PL& oldQ, PL& newQ, int& k)
    {
        if (t < 0.0)
            t += 1.0;
        // Both loops are brought to the same segment count, since the closed blends refuse unequal
        // ones. Loops of 30 and 50 points give e = 39, so 40 points each.
        const int e = std::max((oldPl.getPnts().size() + newPl.getPnts().size()) / 2 - 1, 1);
        const double lOld = oldPl.totalLength(), lNew = newPl.totalLength();
        if (!(lOld > 0.0) || !(lNew > 0.0) || !std::isfinite(lOld) || !std::isfinite(lNew))
            return false;
        oldQ = oldPl;
        newQ = newPl;
        oldQ.quasilize(static_cast<int>(std::trunc(lOld / (lOld / e) + 0.5)) + 1);
        newQ.quasilize(static_cast<int>(std::trunc(lNew / (lNew / e) + 0.5)) + 1);
        // Start vertex in the resampled loop; new point 0 will be paired with it.
        k = oldQ.closestID(t);
        return true;
    }

    bool closedClosedParam(const PL& oldPl, double t, const PL& newPl, kr::vector<P>& result)
    {
        PL oldQ, newQ;
        int k = 0;
        if (!resampleClosedLoops(oldPl, t, newPl, oldQ, newQ, k))
            return false;
        const bool ok = b.solveClosedClosed(oldQ.getPnts(), k, newQ.getPnts(), result);
        PolylineBlender::resampleResultCurve(result);
        return ok;
    }

    bool closedClosedSymParam(const PL& oldPl, double t, const PL& newPl, const M& mirror, kr::vector<P>& result)
    {
        PL oldQ, newQ;
        int k = 0;
        if (!resampleClosedLoops(oldPl, t, newPl, oldQ, newQ, k))
            return false;
        // Both resampled loops have e + 1 points, so with at least three the symmetric index-level
        // blend accepts them.
        const bool ok = b.solveClosedClosedSymmetric(oldQ.getPnts(), k, newQ.getPnts(), mirror, result);
        PolylineBlender::resampleResultCurve(result);
        return ok;
    }
};

using Blends2 = Blends<Point2, ParamPolyline2D, ParamLine2>;
using Blends3 = Blends<Point, ParamPolyline, Plane>;

} // namespace blendsys
} // namespace

// The Blends object made here holds only a reference to this blender. The solve overwrites the
// blender's weight vectors on the way, so one blender cannot serve two such solves at the same
// time.
bool PolylineBlender::solve(const kr::vector<Point2>& oldPts, int oldStart, const kr::vector<Point2>& newPts,
                            int newStart, int overlapCount, kr::vector<Point2>& result)
{
    return blendsys::Blends2{*this}.solveOpen(oldPts, oldStart, newPts, newStart, overlapCount, result);
}

bool PolylineBlender::solve(const kr::vector<Point>& oldPts, int oldStart, const kr::vector<Point>& newPts,
                            int newStart, int overlapCount, kr::vector<Point>& result)
{
    return blendsys::Blends3{*this}.solveOpen(oldPts, oldStart, newPts, newStart, overlapCount, result);
}

// Takes the overlap as parameter ranges, which are clipped to [0, 1]; a reversed range on an open
// stroke is turned round. The result comes back with 11 to 401 points.
bool PolylineBlender::solve(const ParamPolyline2D& oldStroke, double s0, double s1, const ParamPolyline2D& newStroke,
                            double t0, double t1, kr::vector<Point2>& result)
{
    return blendsys::Blends2{*this}.solveOpenParam(oldStroke, s0, s1, newStroke, t0, t1, result);
}

bool PolylineBlender::solve(const ParamPolyline& oldStroke, double s0, double s1, const ParamPolyline& newStroke,
                            double t0, double t1, kr::vector<Point>& result)
{
    return blendsys::Blends3{*this}.solveOpenParam(oldStroke, s0, s1, newStroke, t0, t1, result);
}

bool PolylineBlender::solveClosedOpen(const kr::vector<Point2>& oldPts, int oldStart, const kr::vector<Point2>& newPts,
                                      int overlapCount, kr::vector<Point2>& result)
{
    return blendsys::Blends2{*this}.closedOpenIdx(oldPts, oldStart, newPts, overlapCount, result);
}

// The overlap starts at t on the old loop and covers the fraction len of its length; t + len may
// pass 1, and the run then continues through vertex 0.
bool PolylineBlender::solveClosedOpen(const ParamPolyline2D& oldStroke, double t, double len,
                                      const ParamPolyline2D& newStroke, kr::vector<Point2>& result)
{
    return blendsys::Blends2{*this}.closedOpenParam(oldStroke, t, len, newStroke, result);
}

bool PolylineBlender::solveClosedOpen(const kr::vector<Point>& oldPts, int oldStart, const kr::vector<Point>& newPts,
                                      int overlapCount, kr::vector<Point>& result)
{
    return blendsys::Blends3{*this}.closedOpenIdx(oldPts, oldStart, newPts, overlapCount, result);
}

bool PolylineBlender::solveClosedOpen(const ParamPolyline& oldStroke, double t, double len,
                                      const ParamPolyline& newStroke, kr::vector<Point>& result)
{
    return blendsys::Blends3{*this}.closedOpenParam(oldStroke, t, len, newStroke, result);
}

// The two loops must have equal point counts. The overload taking parameter polylines resamples
// both first and so accepts unequal ones.
bool PolylineBlender::solveClosedClosed(const kr::vector<Point2>& oldPts, int oldStart,
                                        const kr::vector<Point2>& newPts, kr::vector<Point2>& result)
{
    return blendsys::Blends2{*this}.closedClosedIdx(oldPts, oldStart, newPts, result);
}

bool PolylineBlender::solveClosedClosed(const ParamPolyline2D& oldStroke, double t, const ParamPolyline2D& newStroke,
                                        kr::vector<Point2>& result)
{
    return blendsys::Blends2{*this}.closedClosedParam(oldStroke, t, newStroke, result);
}

bool PolylineBlender::solveClosedClosed(const kr::vector<Point>& oldPts, int oldStart, const kr::vector<Point>& newPts,
                                        kr::vector<Point>& result)
{
    return blendsys::Blends3{*this}.closedClosedIdx(oldPts, oldStart, newPts, result);
}

bool PolylineBlender::solveClosedClosed(const ParamPolyline& oldStroke, double t, const ParamPolyline& newStroke,
                                        kr::vector<Point>& result)
{
    return blendsys::Blends3{*this}.closedClosedParam(oldStroke, t, newStroke, result);
}

// The three layers' weights are local to the solve, so unlike the plain blends this leaves the
// blender's weight vectors unchanged.
bool PolylineBlender::solveSymmetric(const kr::vector<Point2>& oldPts, int oldStart, const kr::vector<Point2>& newPts,
                                     int newStart, int overlapCount, const ParamLine2& mirror,
                                     kr::vector<Point2>& result)
{
    return blendsys::Blends2{*this}.solveSymmetricIdx(oldPts, oldStart, newPts, newStart, overlapCount, mirror,
                                                      result);
}

bool PolylineBlender::solveSymmetric(const ParamPolyline2D& oldStroke, double s0, double s1,
                                     const ParamPolyline2D& newStroke, double t0, double t1, const ParamLine2& mirror,
                                     kr::vector<Point2>& result)
{
    return blendsys::Blends2{*this}.solveSymmetricParam(oldStroke, s0, s1, newStroke, t0, t1, mirror, result);
}

bool PolylineBlender::solveSymmetric(const kr::vector<Point>& oldPts, int oldStart, const kr::vector<Point>& newPts,
                                     int newStart, int overlapCount, const Plane& mirror, kr::vector<Point>& result)
{
    return blendsys::Blends3{*this}.solveSymmetricIdx(oldPts, oldStart, newPts, newStart, overlapCount, mirror,
                                                      result);
}

bool PolylineBlender::solveSymmetric(const ParamPolyline& oldStroke, double s0, double s1,
                                     const ParamPolyline& newStroke, double t0, double t1, const Plane& mirror,
                                     kr::vector<Point>& result)
{
    return blendsys::Blends3{*this}.solveSymmetricParam(oldStroke, s0, s1, newStroke, t0, t1, mirror, result);
}

// Needs a loop of at least three points. The result follows the old loop's own numbering, whatever
// oldStart is.
bool PolylineBlender::solveClosedOpenSymmetric(const kr::vector<Point2>& oldPts, int oldStart,
                                               const kr::vector<Point2>& newPts, const ParamLine2& mirror,
                                               kr::vector<Point2>& result)
{
    return blendsys::Blends2{*this}.closedOpenSymIdx(oldPts, oldStart, newPts, mirror, result);
}

bool PolylineBlender::solveClosedOpenSymmetric(const ParamPolyline2D& oldStroke, double t, double len,
                                               const ParamPolyline2D& newStroke, const ParamLine2& mirror,
                                               kr::vector<Point2>& result)
{
    return blendsys::Blends2{*this}.closedOpenSymParam(oldStroke, t, len, newStroke, mirror, result);
}

bool PolylineBlender::solveClosedOpenSymmetric(const kr::vector<Point>& oldPts, int oldStart,
                                               const kr::vector<Point>& newPts, const Plane& mirror,
                                               kr::vector<Point>& result)
{
    return blendsys::Blends3{*this}.closedOpenSymIdx(oldPts, oldStart, newPts, mirror, result);
}

bool PolylineBlender::solveClosedOpenSymmetric(const ParamPolyline& oldStroke, double t, double len,
                                               const ParamPolyline& newStroke, const Plane& mirror,
                                               kr::vector<Point>& result)
{
    return blendsys::Blends3{*this}.closedOpenSymParam(oldStroke, t, len, newStroke, mirror, result);
}

// Both loops need the same count, three or more; oldStart names the old vertex that pairs with new
// point 0.
bool PolylineBlender::solveClosedClosedSymmetric(const kr::vector<Point2>& oldPts, int oldStart,
                                                 const kr::vector<Point2>& newPts, const ParamLine2& mirror,
                                                 kr::vector<Point2>& result)
{
    return blendsys::Blends2{*this}.closedClosedSymIdx(oldPts, oldStart, newPts, mirror, result);
}

bool PolylineBlender::solveClosedClosedSymmetric(const ParamPolyline2D& oldStroke, double t,
                                                 const ParamPolyline2D& newStroke, const ParamLine2& mirror,
                                                 kr::vector<Point2>& result)
{
    return blendsys::Blends2{*this}.closedClosedSymParam(oldStroke, t, newStroke, mirror, result);
}

bool PolylineBlender::solveClosedClosedSymmetric(const kr::vector<Point>& oldPts, int oldStart,
                                                 const kr::vector<Point>& newPts, const Plane& mirror,
                                                 kr::vector<Point>& result)
{
    return blendsys::Blends3{*this}.closedClosedSymIdx(oldPts, oldStart, newPts, mirror, result);
}

bool PolylineBlender::solveClosedClosedSymmetric(const ParamPolyline& oldStroke, double t,
                                                 const ParamPolyline& newStroke, const Plane& mirror,
                                                 kr::vector<Point>& result)
{
    return blendsys::Blends3{*this}.closedClosedSymParam(oldStroke, t, newStroke, mirror, result);
}

} // namespace TolvaneCM
