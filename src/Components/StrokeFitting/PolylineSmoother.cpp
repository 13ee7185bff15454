/*
 * Smooths polylines of more than two points by solving a banded system A X = B that weighs
 * closeness to the input against differences between neighbouring points. Both base solve
 * overloads wrap their points and meet in solveWrapped, which filters the hints, lets the subclass
 * fill A and B through computeMatrix and then solves. Points are held in one of two ways, chosen
 * by m_eliminate: known positions are taken out of the system, or large weights from
 * computeWeights pull them to targets that applyPenaltyTargets writes into B.
 */
#include "StrokeFitting/PolylineSmoother.h"

#include <cmath>
#include <cstddef>
#include "StrokeFitting/StrokeMessages.h"

#include "StrokeFitting/MatrixUtil.h"
#include "qltmatrix/QltMatrix.h"

namespace TolvaneCM {

namespace {
namespace smooth {

// Hints whose indices lie outside the polyline are dropped with a
// diagnostic; the rest of the smoother can then index freely.
const PolylineSmoothHints* validHints(const PolylineSmoothHints* hints, int n, PolylineSmoothHints& kept)
{
    // Hints without a bad index are returned as they are; otherwise the result points at kept,
    // which the caller must keep alive for as long as it uses the hints.
    if (!hints)
        return nullptr;
    bool bad = false;
    for (auto it = hints->fixedPnts.begin(); it != hints->fixedPnts.end(); ++it)
        bad |= it->first < 0 || it->first >= n;
    for (auto it = hints->tangents.begin(); it != hints->tangents.end(); ++it)
        bad |= it->first < 0 || it->first >= n;
    if (!bad)
        return hints;
    kept = PolylineSmoothHints();
    kept.scalars = hints->scalars;
    for (auto it = hints->fixedPnts.begin(); it != hints->fixedPnts.end(); ++it) {
        if (it->first < 0 || it->first >= n)
            strokeMessagef("fixed point %d outside 0..%d dropped\n", it->first, n - 1);
        else
            kept.fixedPnts.insert(it->first, it->second);
    }
    for (auto it = hints->tangents.begin(); it != hints->tangents.end(); ++it) {
        if (it->first < 0 || it->first >= n)
            strokeMessagef("tangent %d outside 0..%d dropped\n", it->first, n - 1);
        else
            kept.tangents.insert(it->first, it->second);
    }
    return &kept;
}

// The neighbour j that a tangent at fixed point k holds, and its target
// F_k ± |p_j − p_k|·t on the tangent line. False when the tangent does not
// count (no fixed point at k, zero direction, too few points).
bool tangentTarget(const PolylineWrapper& in, const PolylineSmoothHints& hints, int k,
                   const krLinear::Vector& tangent, int& j, krLinear::Point& target)
{
    const int n = in.size();
    auto fixed = hints.fixedPnts.find(k);
    if (fixed == hints.fixedPnts.end() || k < 0 || k >= n || n < 2)
        return false;
    krLinear::Vector t = tangent;
    // The negated comparison also turns away NaN, which a plain <= 0 test would let through.
    if (!(t.length2() > 0.0) || !std::isfinite(t.length2()))
        return false;
    t /= t.length();
    double sigma = 1.0;
    // The last point has no successor, so it holds its predecessor on the other side: with n = 5,
    // a tangent at 4 sets j = 3 and the target F_4 - |p_3 - p_4|·t. The distance comes from the
    // input points, so a moved fixed point takes its neighbour along at the old spacing.
    j = k + 1;
    if (j >= n) {
        j = n - 2;
        sigma = -1.0;
    }
    const double dist = (in.get(j) - in.get(k)).length();
    target = fixed->second + t * (sigma * dist);
    return true;
}

template <class P> P asPoint(const krLinear::Point& p);
template <> krLinear::Point asPoint<krLinear::Point>(const krLinear::Point& p)
{
    return p;
}
template <> krLinear::Point2 asPoint<krLinear::Point2>(const krLinear::Point& p)
{
    return krLinear::Point2(p[0], p[1]);
}

// Later entries overwrite earlier ones: a fixed point at 0 replaces the input end, and a tangent
// target replaces whatever was held at its neighbour. Without hints the map stays empty and
// elimination leaves even the ends free, whereas the penalty weights hold the ends with or without
// hints.
template <class P>
void knownPoints(const PolylineWrapper& in, const PolylineSmoothHints* hints, kr::map<int, P>& known)
{
    known.clear();
    const int n = in.size();
    if (!hints || n == 0)
        return;
    known[0] = asPoint<P>(in.get(0));
    known[n - 1] = asPoint<P>(in.get(n - 1));
    for (auto it = hints->fixedPnts.begin(); it != hints->fixedPnts.end(); ++it)
        if (it->first >= 0 && it->first < n)
            known[it->first] = asPoint<P>(it->second);
    for (auto it = hints->tangents.begin(); it != hints->tangents.end(); ++it) {
        int j = 0;
        krLinear::Point q;
        if (tangentTarget(in, *hints, it->first, it->second, j, q))
            known[j] = asPoint<P>(q);
    }
}

template <class P> void writePoints(const kr::vector<P>& pts, PolylineWrapper& out)
{
    out.resize(pts.size());
    for (int i = 0; i < pts.size(); ++i)
        out.set(i, pts[i]);
}

} // namespace smooth
} // namespace

// ---------------------------------------------------------------------------

IPolylineSmoother::~IPolylineSmoother() = default;
PolylineSmootherBase::~PolylineSmootherBase() = default;
IStiffnessRatioSetter::~IStiffnessRatioSetter() = default;
DefaultStiffnessRatioSetter::~DefaultStiffnessRatioSetter() = default;

bool PolylineSmootherBase::solve(const kr::vector<krLinear::Point2>& in, kr::vector<krLinear::Point2>& out,
                                 const PolylineSmoothHints* hints) const
{
    PolylineWrapper wi(&in);
    PolylineWrapper wo(&out);
    return solveWrapped(wi, wo, hints);
}

bool PolylineSmootherBase::solve(const kr::vector<krLinear::Point>& in, kr::vector<krLinear::Point>& out,
                                 const PolylineSmoothHints* hints) const
{
    PolylineWrapper wi(&in);
    PolylineWrapper wo(&out);
    return solveWrapped(wi, wo, hints);
}

bool PolylineSmootherBase::solveWrapped(const PolylineWrapper& in, PolylineWrapper& out,
                                        const PolylineSmoothHints* hints) const
{
    const int n = in.size();
    // Up to two points leave no inner point to move, so the input is copied and hints are ignored.
    // The pointer comparison skips the copy when both wrappers refer to the same curve.
    if (n <= 2) {
        if (in.dimension() == 3) {
            if (out.getCurve() != in.getCurve())
                *out.getCurve() = *in.getCurve();
        } else if (out.getCurve2D() != in.getCurve2D()) {
            *out.getCurve2D() = *in.getCurve2D();
        }
        return true;
    }
    PolylineSmoothHints kept;
    hints = smooth::validHints(hints, n, kept);

    // The output is written last, after A, B and the known points have been taken from the input,
    // so a failed solve leaves it untouched.
    QltMatrixBanded A;
    QltMatrix B, X;
    if (!computeMatrix(in, A, B, hints))
        return false;
    if (m_eliminate) {
        // The held rows and columns are eliminated from the band itself:
        // the reduced system stays banded, so the cost stays linear.
        if (in.dimension() == 3) {
            kr::map<int, krLinear::Point> known;
            getKnownPnts(in, hints, known);
            kr::vector<krLinear::Point> pts;
            if (!MatrixUtil::solve(A, B, pts, &known))
                return false;
            smooth::writePoints(pts, out);
        } else {
            kr::map<int, krLinear::Point2> known;
            getKnownPnts2D(in, hints, known);
            kr::vector<krLinear::Point2> pts;
            if (!MatrixUtil::solve(A, B, pts, &known))
                return false;
            smooth::writePoints(pts, out);
        }
        return true;
    }
    if (!Solve(A, B, X))
        return false;
    MatrixUtil::pointsFromMatrix(X, out);
    return true;
}

bool PolylineSmootherBase::getKnownPnts(const PolylineWrapper& in, const PolylineSmoothHints* hints,
                                        kr::map<int, krLinear::Point>& known) const
{
    smooth::knownPoints(in, hints, known);
    return true;
}

bool PolylineSmootherBase::getKnownPnts2D(const PolylineWrapper& in, const PolylineSmoothHints* hints,
                                          kr::map<int, krLinear::Point2>& known) const
{
    smooth::knownPoints(in, hints, known);
    return true;
}

void DefaultStiffnessRatioSetter::compute(const PolylineWrapper& in, kr::vector<double>& ratios) const
{
    ratios.clear();
    ratios.setSize(in.size(), 1.0);
}

// ---------------------------------------------------------------------------

EnergyPLSmoother::EnergyPLSmoother() : m_ratioSetter(new DefaultStiffnessRatioSetter) {}
EnergyPLSmoother::~EnergyPLSmoother() = default;

void EnergyPLSmoother::setRatioSetter(kr::Reference<IStiffnessRatioSetter> setter)
{
    m_ratioSetter = setter;
}

void EnergyPLSmoother::ratios(const PolylineWrapper& in, kr::vector<double>& r) const
{
    r.clear();
    if (m_ratioSetter)
        m_ratioSetter->compute(in, r);
    // computeWeights and computeActualStiffness index the ratios up to n - 1, so a missing setter
    // or a short answer is extended here, with 1.0 as the fill value.
    if (r.size() < in.size())
        r.setSize(in.size(), 1.0);
}

// Stiffness enters as an inverse: a higher setting or a ratio above 1 weakens the pull towards the
// input. With stiffness 0.5, n = 20 and all ratios 1, base is 0.1 and the penalty 10000, so inner
// weights are 0.1 and the ends 10000.1. Stiffness and ratios are divisors and must not be zero.
void EnergyPLSmoother::computeWeights(const PolylineWrapper& in, kr::vector<double>& w,
                                      const PolylineSmoothHints* hints) const
{
    kr::vector<double> r;
    ratios(in, r);
    const int n = in.size();
    const double base = 1.0 / (m_stiffness * n);
    w.clear();
    w.reserve(n);
    for (int i = 0; i < n; ++i)
        w.append(base / r[i]);
    if (m_eliminate || n == 0)
        return;
    const double penalty = 100000.0 * base;
    // Penalties add up: a fixed point at 0 raises w[0] twice. Its target does not shift, because
    // the row of B is scaled by the same w[0].
    w[0] += penalty;
    w[n - 1] += penalty;
    if (!hints || n <= 2)
        return;
    for (auto it = hints->fixedPnts.begin(); it != hints->fixedPnts.end(); ++it)
        if (it->first >= 0 && it->first < n)
            w[it->first] += penalty;
    for (auto it = hints->tangents.begin(); it != hints->tangents.end(); ++it) {
        int j = 0;
        krLinear::Point q;
        if (smooth::tangentTarget(in, *hints, it->first, it->second, j, q))
            w[j] += penalty;
    }
}

// Ratios multiply here but divide in computeWeights, because this result scales the difference
// term and not the data term; in both a larger ratio means a stiffer point.
void EnergyPLSmoother::computeActualStiffness(const PolylineWrapper& in, int power,
                                              kr::vector<double>& s) const
{
    kr::vector<double> r;
    ratios(in, r);
    const int n = in.size();
    const double f = std::pow((n / 8) * m_stiffness, power);
    s.clear();
    s.reserve(n);
    for (int i = 0; i < n; ++i)
        s.append(r[i] * f);
}

// Must run after B has been filled with w·in, because it replaces whole rows instead of adding to
// them. The full weight multiplies the target, so the row no longer refers to the input point at
// all. Tangents come after fixed points and win where both name the same row, the same order as in
// knownPoints.
void EnergyPLSmoother::applyPenaltyTargets(const PolylineWrapper& in, const kr::vector<double>& w,
                                           QltMatrix& B, const PolylineSmoothHints* hints) const
{
    if (!hints)
        return;
    const int n = in.size();
    const int d = in.dimension();
    for (auto it = hints->fixedPnts.begin(); it != hints->fixedPnts.end(); ++it) {
        const int k = it->first;
        if (k < 0 || k >= n)
            continue;
        for (int c = 0; c < d; ++c)
            B(k, c) = w[k] * it->second[c];
    }
    for (auto it = hints->tangents.begin(); it != hints->tangents.end(); ++it) {
        int j = 0;
        krLinear::Point q;
        if (smooth::tangentTarget(in, *hints, it->first, it->second, j, q))
            for (int c = 0; c < d; ++c)
                B(j, c) = w[j] * q[c];
    }
}

// ---------------------------------------------------------------------------

LaplacePLSmoother::~LaplacePLSmoother() = default;

bool LaplacePLSmoother::computeMatrix(const PolylineWrapper& in, QltMatrixBanded& A, QltMatrix& B,
                                      const PolylineSmoothHints* hints) const
{
    kr::vector<double> w;
    computeWeights(in, w, hints);
    const int n = in.size();
    if (n < 3)
        return false;
    const int d = in.dimension();
    // The point dimension doubles as the half bandwidth, 2 or 3, which is enough for the direct
    // neighbours used here.
    A.DimensionSquare(n, d, d);
    A.SetIdentity();
    B.Dimension(n, d, -1, -1);
    B.SetZero();
    // An inner row reads (w_i + 2) x_i - x_(i-1) - x_(i+1) = w_i p_i. With w_i = 0.5, an input
    // height of 5 and both neighbours solved to 0, the point comes down to 2.5 / 2.5 = 1.
    for (int i = 1; i < n - 1; ++i) {
        A(i, i - 1) = -1.0;
        A(i, i) = w[i] + 2.0;
        A(i, i + 1) = -1.0;
    }
    // The end rows keep nothing but their diagonal, so w cancels against the w in B and each end
    // lands on its target, whatever its neighbours do.
    A(0, 0) = w[0];
    A(n - 1, n - 1) = w[n - 1];
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < d; ++c)
            B(i, c) = w[i] * in(i, c);
    applyPenaltyTargets(in, w, B, hints);
    return true;
}

// ---------------------------------------------------------------------------

BendEnergyPLSmoother::~BendEnergyPLSmoother() = default;

// The five-diagonal rows need five points: up to four, the Laplace
// smoother of the same stiffness answers.
template <class P>
bool BendEnergyPLSmoother::solveAny(const kr::vector<P>& in, kr::vector<P>& out,
                                    const PolylineSmoothHints* hints) const
{
    // The call has to name the base class: a plain solve would go through the override back into
    // this function without end.
    if (in.size() > 4)
        return PolylineSmootherBase::solve(in, out, hints);
    kr::Reference<LaplacePLSmoother> laplace(new LaplacePLSmoother);
    laplace->setStiffness(m_stiffness);
    return laplace->solve(in, out, hints);
}

bool BendEnergyPLSmoother::solve(const kr::vector<krLinear::Point2>& in, kr::vector<krLinear::Point2>& out,
                                 const PolylineSmoothHints* hints) const
{
    return solveAny(in, out, hints);
}

bool BendEnergyPLSmoother::solve(const kr::vector<krLinear::Point>& in, kr::vector<krLinear::Point>& out,
                                 const PolylineSmoothHints* hints) const
{
    return solveAny(in, out, hints);
}

bool BendEnergyPLSmoother::computeMatrix(const PolylineWrapper& in, QltMatrixBanded& A, QltMatrix& B,
                                         const PolylineSmoothHints* hints) const
{
    const int n = in.size();
    if (n < 5)
        return false;
    kr::vector<double> w;
    computeWeights(in, w, hints);
    const int d = in.dimension();
    A.DimensionSquare(n, d, d);
    A.SetIdentity();
    B.Dimension(n, d, -1, -1);
    B.SetZero();
    // W + D₂ᵀD₂, D₂ the second differences.
    for (int i = 2; i <= n - 3; ++i) {
        A(i, i - 2) = 1.0;
        A(i, i - 1) = -4.0;
        A(i, i) = w[i] + 6.0;
        A(i, i + 1) = -4.0;
        A(i, i + 2) = 1.0;
    }
    // Points near an end take part in fewer second differences. The first appears in one, with
    // coefficient 1; the second in two, with -2 and 1, so its diagonal is 4 + 1 = 5 against 1 + 4
    // + 1 = 6 inside. Without w every row sums to zero, as in -2 + 5 - 4 + 1, so shifting the
    // whole stroke costs no energy.
    A(0, 0) = w[0] + 1.0;
    A(0, 1) = -2.0;
    A(0, 2) = 1.0;
    A(1, 0) = -2.0;
    A(1, 1) = w[1] + 5.0;
    A(1, 2) = -4.0;
    A(1, 3) = 1.0;
    A(n - 2, n - 4) = 1.0;
    A(n - 2, n - 3) = -4.0;
    A(n - 2, n - 2) = w[n - 2] + 5.0;
    A(n - 2, n - 1) = -2.0;
    A(n - 1, n - 3) = 1.0;
    A(n - 1, n - 2) = -2.0;
    A(n - 1, n - 1) = w[n - 1] + 1.0;
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < d; ++c)
            B(i, c) = w[i] * in(i, c);
    applyPenaltyTargets(in, w, B, hints);
    return true;
}

// ---------------------------------------------------------------------------

Dme3rdDSmoother::Dme3rdDSmoother()
{
    // computeMatrix ignores its hints here, so fixed points and tangents take effect through
    // elimination alone.
    m_eliminate = true;
}
Dme3rdDSmoother::~Dme3rdDSmoother() = default;

bool Dme3rdDSmoother::computeMatrix(const PolylineWrapper& in, QltMatrixBanded& A, QltMatrix& B,
                                    const PolylineSmoothHints*) const
{
    const int n = in.size();
    // Three to five points therefore make solve return false, while up to two are copied before
    // this is reached.
    if (n < 6)
        return false;
    kr::vector<double> s;
    computeActualStiffness(in, 6, s);
    const int d = in.dimension();
    A.DimensionSquare(n, 3, 3);
    B.Dimension(n, d, -1, -1);
    // I + Σ s_k·v_k·v_kᵀ over the windows k = 1 … n−3 (points k−1 … k+2),
    // written straight into the band storage (row i at 7 i, column j at
    // j − i + 3; sized matrices are zero): every entry of a window is in
    // the band. Every window carries its own ratio, so the rows at the far
    // end use the ratios found there.
    double* const a7 = A.data();
    for (int i = 0; i < n; ++i)
        a7[7 * static_cast<ptrdiff_t>(i) + 3] = 1.0;
    static const double v[4] = {1.0, -3.0, 3.0, -1.0};
    for (int k = 1; k <= n - 3; ++k) {
        // w stands on the diagonal of row k - 1. For k = 1, a = 0 and b = 3 the entry is 3 + 3 =
        // 6, which is row 0, column 3, and it gains -s[1]. A point at least three away from both
        // ends lies in four windows, so with equal s its diagonal becomes 1 + (1 + 9 + 9 + 1)·s =
        // 1 + 20 s.
        double* const w = a7 + 7 * static_cast<ptrdiff_t>(k - 1) + 3;
        for (int a = 0; a < 4; ++a)
            for (int b = 0; b < 4; ++b)
                w[7 * a + (b - a)] += s[k] * v[a] * v[b];
    }
    // The data weight is 1 for each point, so B is the plain input and stiffness acts through s
    // alone.
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < d; ++c)
            B(i, c) = in(i, c);
    return true;
}

} // namespace TolvaneCM
