#include "StrokeFitting/DmeDeformer.h"

#include <cmath>

#include "StrokeFitting/DmeFitter.h"
#include "StrokeFitting/MatrixUtil.h"
#include "StrokeFitting/ParamPolyline.h"
#include "StrokeFitting/PolylineSmoother.h"
#include "StrokeFitting/PolylineWrapper.h"
#include "qltmatrix/QltMatrix.h"

using krLinear::Point;
using krLinear::Vector;

namespace TolvaneCM {

IDmeProjectionFit::~IDmeProjectionFit() = default;
DmeProjectionFit::~DmeProjectionFit() = default;
DmeDeformer::~DmeDeformer() = default;

bool DmeProjectionFit::computeMatrix(const kr::vector<Point>& P, const kr::vector<Vector>& V, QltMatrixBanded& A,
                                     QltMatrix& B) const
{
    const int n = P.size();
    const double w = std::pow(n * m_k / 8.0, 4.0);
    // M: half the Hessian of the stretching plus w times the third-difference energy.
    QltMatrixBanded M;
    M.DimensionSquare(n, 3, 3);
    M.SetZero();
    for (int i = 0; i + 1 < n; ++i) {
        M(i, i) += 1.0;
        M(i + 1, i + 1) += 1.0;
        M(i, i + 1) -= 1.0;
        M(i + 1, i) -= 1.0;
    }
    const double v[4] = {1, -3, 3, -1};
    for (int f = 0; f + 3 < n; ++f)
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                M(f + r, f + c) += w * v[r] * v[c];
    A.DimensionSquare(n, 3, 3);
    A.SetIdentity();
    B.Dimension(n, 3);
    B.SetZero();
    for (int i = 0; i < n; ++i) {
        Vector mp(0, 0, 0);
        for (int j = std::max(0, i - 3); j <= std::min(n - 1, i + 3); ++j) {
            A(i, j) = M(i, j) * dot(V[i], V[j]);
            mp += M(i, j) * P[j].asVector();
        }
        const double rhs = -dot(V[i], mp);
        for (int c = 0; c < 3; ++c)
            B(i, c) = rhs;
    }
    return true;
}

bool DmeProjectionFit::solve(const kr::vector<Point>& P, const kr::vector<Vector>& V,
                             const kr::map<int, Point>& targets, kr::vector<Point>& result) const
{
    const int n = P.size();
    if (n <= 5 || V.size() != n || targets.empty())
        return false;
    kr::map<int, Point> fixed;
    for (const auto& t : targets) {
        const int i = t.first;
        if (i < 0 || i >= n)
            continue;
        const double l2 = V[i].length2();
        if (!(l2 > 0.0))
            continue;
        const double s = dot(t.second - P[i], V[i]) / l2;
        fixed[i] = Point(s, s, s);
    }
    if (fixed.empty())
        return false;
    // A zero direction cannot move its point (its target, if any, is
    // dropped) and would leave its row empty: its amount is held at 0.
    for (int i = 0; i < n; ++i)
        if (!(V[i].length2() > 0.0))
            fixed[i] = Point(0, 0, 0);
    QltMatrixBanded A;
    QltMatrix B, dense, X;
    computeMatrix(P, V, A, B);
    MatrixUtil::matrixByBand(A, dense);
    if (!MatrixUtil::solve(dense, B, X, &fixed))
        return false;
    kr::vector<Point> out(n);
    for (int i = 0; i < n; ++i) {
        const double s = X(i, 0);
        if (!std::isfinite(s))
            return false;
        out[i] = P[i] + s * V[i];
    }
    result.swap(out);
    return true;
}

void DmeDeformer::computeNumInnerPnts(int numResultPnts, const kr::vector<double>& lengths,
                                      kr::vector<int>& counts) const
{
    counts.clear();
    const double step = numResultPnts > 1 ? computeTotalLength(lengths) / (numResultPnts - 1) : 0.0;
    for (double l : lengths) {
        const int c = step > 0.0 ? static_cast<int>(l / step + 0.5) - 1 : 0;
        counts.append(c < 0 ? 0 : c);
    }
}

double DmeDeformer::computeTotalLength(const kr::vector<double>& lengths) const
{
    double s = 0.0;
    for (double l : lengths)
        s += l;
    return s;
}

namespace {

enum DeformStart { kDeformDone, kDeformFailed, kDeformFit };

// What both forms do before fitting: the hint checks, the fixed indices
// (below `count`) with their displacements from `base`, and the answers
// that need no fit (one fixed point translates; no real move changes
// nothing). `result` holds the copy of the points.
DeformStart deformStart(const kr::vector<Point>& base, int count, const PolylineSmoothHints* hints,
                        kr::vector<Point>& result, kr::vector<int>& idx, kr::vector<Point>& D)
{
    if (!hints)
        return kDeformDone;
    const kr::map<int, Point>& fixed = hints->fixedPnts;
    if (fixed.empty() && (!hints->tangents.empty() || !hints->scalars.empty()))
        return kDeformFailed;
    for (const auto& f : fixed)
        if (f.first >= 0 && f.first < count) {
            idx.append(f.first);
            D.append((f.second - base[f.first]).asPoint());
        }
    if (idx.size() == 1) {
        const Vector d = D[0].asVector();
        for (Point& p : result)
            p += d;
        return kDeformDone;
    }
    for (const Point& d : D)
        if (d.asVector().length2() > 1e-8)
            return kDeformFit;
    return kDeformDone;
}

} // namespace

bool DmeDeformer::deform(const kr::vector<Point>& P, kr::vector<Point>& result, const PolylineSmoothHints* hints) const
{
    if (m_periodic)
        return deformPeriodic(P, result, hints);
    result = P;
    kr::vector<int> h;
    kr::vector<Point> D;
    const DeformStart start = deformStart(P, P.size(), hints, result, h, D);
    if (start != kDeformFit)
        return start == kDeformDone;
    // The displacement curve gets one point per vertex between the first and
    // the last fixed point: its anchors sit at the vertex offsets they are
    // read back from.
    const int K = h.size();
    kr::vector<int> dist;
    for (int k = 1; k < K; ++k)
        dist.append(h[k] - h[k - 1] - 1);
    const int H = h[K - 1] - h[0] + 1;
    SimpleDmeFitter fitter;
    fitter.setNumResultPntsHint(std::max(H, SimpleDmeFitter::kMinResultPnts));
    fitter.setPntsDistribution(dist);
    kr::vector<Point> C;
    if (!fitter.solve(D, C) || C.size() != H)
        return false;
    for (int j = 0; j < P.size(); ++j) {
        const int e = std::min(std::max(j - h[0], 0), H - 1);
        result[j] = P[j] + C[e].asVector();
    }
    return true;
}

bool DmeDeformer::deformPeriodic(const kr::vector<Point>& P, kr::vector<Point>& result,
                                 const PolylineSmoothHints* hints) const
{
    result = P;
    if (P.empty())
        return true;
    kr::vector<Point> R = P;
    if ((P[0] - P.back()).length2() > 1e-12)
        R.append(P[0]);
    const int nR = R.size();
    kr::vector<int> c;
    kr::vector<Point> D;
    const DeformStart start = deformStart(R, nR, hints, result, c, D);
    if (start != kDeformFit)
        return start == kDeformDone;
    const int K = c.size();
    const int H = std::max(nR, SimpleDmeFitter::kMinResultPnts);
    if (K == 2) {
        // The fitter takes two anchors as an open run from the first to the
        // second, which would leave the second target missed on a ring: the
        // displacement goes linearly to the second anchor and back round.
        const int d = (c[1] - c[0] + H) % H;
        for (int i = 0; i < P.size(); ++i) {
            const int e = (i + H - c[0]) % H;
            const double f = e <= d ? (d > 0 ? static_cast<double>(e) / d : 0.0)
                                    : 1.0 - static_cast<double>(e - d) / (H - d);
            result[i] = R[i] + (D[0].asVector() + f * (D[1] - D[0]));
        }
        return true;
    }
    kr::vector<int> dist;
    for (int k = 0; k < K; ++k) {
        const int prev = c[(k + K - 1) % K];
        int d = c[k] - prev - 1 + (prev > c[k] ? H : 0);
        dist.append(d < 0 ? 0 : d);
    }
    SimpleDmeFitter fitter;
    fitter.setPeriodic(true);
    fitter.setNumResultPntsHint(H);
    fitter.setPntsDistribution(dist);
    kr::vector<Point> C;
    if (!fitter.solve(D, C) || C.empty())
        return false;
    const ParamPolyline curve(C, false);
    const ParamPolyline ring(R, false);
    for (int i = 0; i < P.size(); ++i) {
        const int e = (i + H - c[0]) % H;
        Point d(0, 0, 0);
        if (hints->fixedPnts.contains(i) && e < C.size())
            d = C[e];
        else if (e < nR)
            curve.getPoint(ring.getParam(e), d);
        else
            curve.getPoint(static_cast<double>(e) / H, d);
        result[i] = R[i] + d.asVector();
    }
    return true;
}

} // namespace TolvaneCM
