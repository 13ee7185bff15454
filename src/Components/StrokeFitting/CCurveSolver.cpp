#include "StrokeFitting/CCurveSolver.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include <Eigen/Sparse>

#include "qltmatrix/QltMatrix.h"

namespace TolvaneCM {

using krLinear::Point;
using krLinear::Vector;

// -------------------------------------------------------------- problem

CCurveProblem::CCurveProblem() : energy{0.0, 1.0, 0.03906249762079824, 0.008} {}

CCurveProblem::~CCurveProblem() { clear(); }

bool CCurveProblem::add(Constraint* c)
{
    if (!constraints.insert(c).second) {
        delete c;
        return false;
    }
    return true;
}

void CCurveProblem::clear()
{
    for (Constraint* c : constraints)
        delete c;
    for (Constraint* c : pending)
        delete c;
    constraints.clear();
    pending.clear();
}

namespace {
namespace ccsolve {

const double kRowTolerance = 1e-7;
const double kEps = 2.220446049250313e-16;

inline CCurveStatus status(int code, int severity) { return CCurveStatus{code, severity}; }

// Through rows, tangents and curvatures by solver index.
struct Conditions {
    ThroughMap through;
    kr::map<int, Vector> tangent;
    kr::map<int, Vector> second;
    int count() const { return through.size() + tangent.size() + second.size(); }
};

// Minimum-norm least squares with the status the solver reports.
CCurveStatus leastSquares(QltMatrix& A, QltMatrix& B, QltMatrix& X)
{
    std::vector<int> work(static_cast<size_t>(std::max(A.m_cols, 1)), 0);
    int rank = 0;
    const bool ok = MinNormLeastSquares(A, B, work.data(), kRowTolerance, rank, X);
    if (!ok || (A.m_rows > 0 && A.m_cols > 0 && std::isnan(A(0, 0))))
        return status(1, 2);
    return {};
}

// Position, tangent and curvature rows at the through parameters, closure
// rows for a closed curve, each row scaled by its largest entry.
void constraintRows(const CCurveKnotVector& k, const Conditions& c, const kr::vector<double>& u, bool closed,
                    QltMatrix& rows, QltMatrix& rhs, kr::vector<CCurveRowRange>& ranges)
{
    const int p = k.degree;
    const int count = c.through.size();
    kr::vector<double> params;
    kr::vector<int> counts;
    for (int i = 0; i < count; ++i) {
        params.append(u[i]);
        int n = 1 + (c.tangent.find(i) != c.tangent.end() ? 1 : 0) + (c.second.find(i) != c.second.end() ? 1 : 0);
        if (closed && i == count - 1)
            n += p - 1;
        counts.append(n);
    }
    k.collocationMatrix(params, counts, rows, ranges);
    rhs.Dimension(rows.m_rows, 3, -1, -1);
    rhs.SetZero();
    QltMatrix start;
    if (closed)
        k.basisDerivatives(p, p - 1, 0.0, start);
    int row = 0;
    for (int i = 0; i < count; ++i) {
        const Point& pt = c.through.find(i)->second.GetPoint();
        for (int a = 0; a < 3; ++a)
            rhs(row, a) = pt[a];
        ++row;
        for (int order = 1; order < counts[i]; ++order, ++row) {
            auto t = c.tangent.find(i);
            auto s = c.second.find(i);
            if (order == 1 && t != c.tangent.end()) {
                for (int a = 0; a < 3; ++a)
                    rhs(row, a) = t->second[a];
            } else if (order == 2 && s != c.second.end() && t != c.tangent.end()) {
                for (int a = 0; a < 3; ++a)
                    rhs(row, a) = s->second[a];
            } else if (closed && i == count - 1) {
                // Derivative r at the end equals derivative r at the start.
                const int r = order;
                for (int l = 0; l <= p && l < rows.m_cols; ++l)
                    rows(row, l) -= start(r, l);
                ranges[row].first = 0;
            }
        }
    }
    for (int r = 0; r < rows.m_rows; ++r) {
        double m = 0.0;
        for (int col = ranges[r].first; col <= ranges[r].last; ++col)
            m = std::max(m, std::fabs(rows(r, col)));
        if (m >= kRowTolerance) {
            for (int col = ranges[r].first; col <= ranges[r].last; ++col)
                rows(r, col) /= m;
            for (int a = 0; a < 3; ++a)
                rhs(r, a) /= m;
        }
    }
}

// The reduced energy system is symmetric and sparse (the band of the
// energy and the few eliminated rows): a sparse LDLT solves it unless it is
// singular or indefinite, where the minimum-norm solve takes over.
bool sparseEnergySolve(int n, const std::vector<Eigen::Triplet<double>>& entries, const QltMatrix& b, QltMatrix& X)
{
    double scale = 0.0;
    for (const Eigen::Triplet<double>& e : entries)
        scale = std::max(scale, std::fabs(e.value()));
    if (!(scale > 0.0))
        return false;
    Eigen::SparseMatrix<double> S(n, n);
    S.setFromTriplets(entries.begin(), entries.end());
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>> ldlt(S);
    if (ldlt.info() != Eigen::Success)
        return false;
    const Eigen::VectorXd d = ldlt.vectorD();
    for (int i = 0; i < n; ++i)
        if (!(d[i] > 1e-12 * scale))
            return false;
    Eigen::MatrixXd rhs(n, 3);
    for (int i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a)
            rhs(i, a) = b(i, a);
    const Eigen::MatrixXd sol = ldlt.solve(rhs);
    if (ldlt.info() != Eigen::Success || !sol.allFinite())
        return false;
    X.Dimension(n, 3, -1, -1);
    for (int i = 0; i < n; ++i)
        for (int a = 0; a < 3; ++a)
            X(i, a) = sol(i, a);
    return true;
}

CCurveStatus interpolate(const Conditions& c, const kr::vector<double>& u, bool closed, int p, CCurveKnotVector& k,
                         QltMatrix& X)
{
    const int count = c.through.size();
    kr::vector<double> list;
    auto has = [](const kr::map<int, Vector>& m, int i) { return m.find(i) != m.end() ? 1 : 0; };
    int c0 = 0;
    if (closed) {
        c0 = std::max(p / 2 - has(c.tangent, 0) - has(c.second, 0), 0);
        for (int j = 0; j < c0; ++j)
            list.append(u[0]);
    }
    for (int i = 0; i < count; ++i) {
        for (int j = 0; j < has(c.tangent, i) + has(c.second, i) + 1; ++j)
            list.append(u[i]);
    }
    if (closed)
        for (int j = 0; j < p - c0 - 1; ++j)
            list.append(u[count - 1]);
    k.averageKnots(p, list);
    QltMatrix A, B;
    kr::vector<CCurveRowRange> ranges;
    constraintRows(k, c, u, closed, A, B, ranges);
    return leastSquares(A, B, X);
}

CCurveStatus cubic(const Conditions& c, const kr::vector<double>& u, bool closed, CCurveKnotVector& k, QltMatrix& X)
{
    const int d = c.through.size();
    k.clear();
    k.degree = 3;
    for (int j = 0; j < 4; ++j)
        k.append(0.0);
    for (int i = 1; i + 1 < d; ++i)
        k.append(u[i]);
    for (int j = 0; j < 4; ++j)
        k.append(1.0);
    const Vector* ts = nullptr;
    const Vector* te = nullptr;
    Vector closedTangent(0, 0, 0);
    auto t0 = c.tangent.find(0), tl = c.tangent.find(d - 1);
    if (closed) {
        if (t0 != c.tangent.end())
            closedTangent = t0->second;
        else if (tl != c.tangent.end())
            closedTangent = tl->second;
        else
            closedTangent = CCurveEstimates::estimateStartTangent(c.through);
        ts = te = &closedTangent;
    } else {
        if (t0 != c.tangent.end())
            ts = &t0->second;
        if (tl != c.tangent.end())
            te = &tl->second;
    }
    auto P = [&](int i) { return c.through.find(i)->second.GetPoint(); };
    const int n = d + 2;
    QltMatrix A, B;
    A.Dimension(n, n, -1, -1);
    A.SetZero();
    B.Dimension(n, 3, -1, -1);
    B.SetZero();
    auto setRhs = [&](int row, const double* v) {
        for (int a = 0; a < 3; ++a)
            B(row, a) = v[a];
    };
    A(0, 0) = 1.0;
    setRhs(0, P(0));
    if (ts) {
        A(1, 1) = 1.0;
        A(1, 0) = -1.0;
        const Vector v = (k[4] / 3.0) * *ts;
        setRhs(1, v);
    } else {
        A(1, 0) = k[5];
        A(1, 1) = -(k[4] + k[5]);
        A(1, 2) = k[4];
    }
    QltMatrix N;
    for (int i = 2; i <= d - 1; ++i) {
        k.basisFunctions(i + 2, k[i + 2], N);
        // Of the four basis values in span i + 2 at its start, three are live.
        for (int l = 0; l < 3; ++l)
            A(i, i - 1 + l) = N(0, l);
        setRhs(i, P(i - 1));
    }
    if (te) {
        A(d, d + 1) = 1.0;
        A(d, d) = -1.0;
        const Vector v = ((1.0 - k[d + 1]) / 3.0) * *te;
        setRhs(d, v);
    } else {
        A(d, d - 1) = 1.0 - k[d + 1];
        A(d, d) = k[d] + k[d + 1] - 2.0;
        A(d, d + 1) = 1.0 - k[d];
    }
    A(d + 1, d + 1) = 1.0;
    setRhs(d + 1, P(d - 1));
    return leastSquares(A, B, X);
}

CCurveStatus energy(const Conditions& c, const kr::vector<double>& u, bool closed, const kr::vector<double>& w,
                    const Vector& gravity, CCurveKnotVector& k, QltMatrix& P)
{
    const int p = 5;
    const int L = c.through.size() - 1;
    k.clear();
    k.degree = p;
    for (int j = 0; j <= p; ++j)
        k.append(u[0]);
    for (int i = 1; i <= 5 * L - 1; ++i)
        k.append(k[p + i - 1] + 1.0 / (5.0 * L));
    for (int j = 0; j <= p; ++j)
        k.append(u[L]);
    const int N = k.controlPointCount();
    QltMatrix Q;
    k.energyMatrix(w, Q);
    QltMatrix B, C;
    kr::vector<CCurveRowRange> ranges;
    constraintRows(k, c, u, closed, B, C, ranges);
    const int R = B.m_rows;
    CCurveStatus st;
    std::vector<int> pivot(static_cast<size_t>(R), -1);
    std::vector<char> eliminated(static_cast<size_t>(N), 0);
    for (int j = 0; j < R; ++j) {
        int piv = -1;
        double best = 0.0;
        for (int col = ranges[j].first; col <= ranges[j].last; ++col)
            if (std::fabs(B(j, col)) > best) {
                best = std::fabs(B(j, col));
                piv = col;
            }
        if (piv < 0 || best < kRowTolerance) {
            st.combine(status(89, 1)); // depends on the rows before it
            continue;
        }
        pivot[static_cast<size_t>(j)] = piv;
        eliminated[static_cast<size_t>(piv)] = 1;
        for (int l = 0; l < R; ++l) {
            if (l == j || piv < ranges[l].first || piv > ranges[l].last || std::fabs(B(l, piv)) < kRowTolerance)
                continue;
            const double r = B(j, piv) / B(l, piv);
            ranges[l].first = std::min(ranges[l].first, ranges[j].first);
            ranges[l].last = std::max(ranges[l].last, ranges[j].last);
            for (int col = ranges[l].first; col <= ranges[l].last; ++col)
                B(l, col) = r * B(l, col) - B(j, col);
            for (int a = 0; a < 3; ++a)
                C(l, a) = r * C(l, a) - C(j, a);
        }
    }
    std::vector<int> freeCols, freePos(static_cast<size_t>(N), -1);
    for (int col = 0; col < N; ++col)
        if (!eliminated[static_cast<size_t>(col)]) {
            freePos[static_cast<size_t>(col)] = static_cast<int>(freeCols.size());
            freeCols.push_back(col);
        }
    const int n = static_cast<int>(freeCols.size());
    // M (N x n) maps the free coefficients to all of them: the identity on
    // the free columns and the pivot rows. It is kept by its nonzeros, by
    // column (rows ascending) and by row (columns ascending).
    QltMatrix M0;
    M0.Dimension(N, 3, -1, -1);
    M0.SetZero();
    using CCEntry = std::pair<int, double>;
    std::vector<std::vector<CCEntry>> cols(static_cast<size_t>(n));
    for (int f = 0; f < n; ++f)
        cols[static_cast<size_t>(f)].emplace_back(freeCols[static_cast<size_t>(f)], 1.0);
    for (int j = 0; j < R; ++j) {
        const int cp = pivot[static_cast<size_t>(j)];
        if (cp < 0)
            continue;
        for (int col = ranges[j].first; col <= ranges[j].last; ++col) {
            const int f = freePos[static_cast<size_t>(col)];
            if (f < 0)
                continue;
            const double v = -B(j, col) / B(j, cp);
            if (v != 0.0)
                cols[static_cast<size_t>(f)].emplace_back(cp, v);
        }
        for (int a = 0; a < 3; ++a)
            M0(cp, a) = C(j, a) / B(j, cp);
    }
    std::vector<std::vector<CCEntry>> mRows(static_cast<size_t>(N));
    for (int f = 0; f < n; ++f) {
        auto& c = cols[static_cast<size_t>(f)];
        std::sort(c.begin(), c.end(), [](const CCEntry& x, const CCEntry& y) { return x.first < y.first; });
        for (const CCEntry& kv : c)
            mRows[static_cast<size_t>(kv.first)].emplace_back(f, kv.second);
    }
    QltMatrix X;
    if (n > 0) {
        // Q M by rows (the columns written, ascending) over Q's band, and
        // Q M0 whole.
        std::vector<std::vector<CCEntry>> qm(static_cast<size_t>(N));
        for (int f = 0; f < n; ++f)
            for (const CCEntry& kv : cols[static_cast<size_t>(f)])
                for (int i = std::max(0, kv.first - p); i <= std::min(N - 1, kv.first + p); ++i) {
                    std::vector<CCEntry>& r = qm[static_cast<size_t>(i)];
                    if (r.empty() || r.back().first != f)
                        r.emplace_back(f, 0.0);
                    r.back().second += Q(i, kv.first) * kv.second;
                }
        QltMatrix QM0, b;
        QM0.Dimension(N, 3, -1, -1);
        QM0.SetZero();
        for (int k2 = 0; k2 < N; ++k2)
            for (int i = std::max(0, k2 - p); i <= std::min(N - 1, k2 + p); ++i)
                for (int a = 0; a < 3; ++a)
                    QM0(i, a) += Q(i, k2) * M0(k2, a);
        // A = 2 M^T Q M row by row into its nonzeros, b = -2 M^T Q M0.
        b.Dimension(n, 3, -1, -1);
        b.SetZero();
        std::vector<Eigen::Triplet<double>> entries;
        std::vector<double> acc(static_cast<size_t>(n), 0.0);
        std::vector<char> used(static_cast<size_t>(n), 0);
        std::vector<int> touched;
        for (int f = 0; f < n; ++f) {
            touched.clear();
            for (const CCEntry& kv : cols[static_cast<size_t>(f)]) {
                for (const CCEntry& g : qm[static_cast<size_t>(kv.first)]) {
                    if (!used[static_cast<size_t>(g.first)]) {
                        used[static_cast<size_t>(g.first)] = 1;
                        acc[static_cast<size_t>(g.first)] = 0.0;
                        touched.push_back(g.first);
                    }
                    acc[static_cast<size_t>(g.first)] += kv.second * g.second;
                }
                for (int a = 0; a < 3; ++a)
                    b(f, a) += kv.second * QM0(kv.first, a);
            }
            std::sort(touched.begin(), touched.end());
            for (int g : touched) {
                used[static_cast<size_t>(g)] = 0;
                const double v = acc[static_cast<size_t>(g)] * 2.0;
                if (v != 0.0)
                    entries.emplace_back(f, g, v);
            }
        }
        for (int i = 0; i < b.m_rows; ++i)
            for (int a = 0; a < 3; ++a)
                b(i, a) *= -2.0;
        if (gravity.length() != 0.0) {
            // Row j of G: g times the integral of N(j).
            CCurveBasisPieces pieces;
            k.extractBasisPieces(0, pieces);
            kr::vector<double> values;
            kr::vector<int> mult;
            k.distinctKnots(values, mult);
            QltMatrix G;
            G.Dimension(N, 3, -1, -1);
            G.SetZero();
            for (int j = 0; j < N; ++j) {
                double integral = 0.0;
                int piece = 0;
                for (int s = 0; s + 1 < values.size(); ++s) {
                    const int span = k.findSpan(0.5 * (values[s] + values[s + 1]));
                    if (span - p <= j && j <= span && piece < pieces[j].size())
                        integral += pieces[j][piece++][0].integral() * (values[s + 1] - values[s]);
                }
                for (int a = 0; a < 3; ++a)
                    G(j, a) = gravity[a] * integral;
            }
            for (int f = 0; f < n; ++f)
                for (int a = 0; a < 3; ++a) {
                    double mg = 0.0;
                    for (const CCEntry& kv : cols[static_cast<size_t>(f)])
                        mg += kv.second * G(kv.first, a);
                    b(f, a) += 2.0 * mg;
                }
        }
        if (!sparseEnergySolve(n, entries, b, X)) {
            // The minimum-norm solve of the same system, dense.
            QltMatrix A;
            A.Dimension(n, n, -1, -1);
            A.SetZero();
            for (const Eigen::Triplet<double>& e : entries)
                A(e.row(), e.col()) = e.value();
            const CCurveStatus ls = leastSquares(A, b, X);
            if (!ls.ok())
                return ls;
        }
    }
    P.Dimension(N, 3, -1, -1);
    for (int col = 0; col < N; ++col)
        for (int a = 0; a < 3; ++a) {
            double v = M0(col, a);
            for (const CCEntry& e : mRows[static_cast<size_t>(col)])
                v += e.second * X(e.first, a);
            P(col, a) = v;
        }
    return st;
}

} // namespace ccsolve
} // namespace

CCurveSolver::CCurveSolver() = default;
CCurveSolver::~CCurveSolver() = default;

ThroughMap CCurveSolver::gatherThroughPoints(const ConstraintSet& constraints)
{
    ThroughMap m;
    for (const Constraint* c : constraints)
        if (c->GetOrder() == 0)
            if (auto* t = dynamic_cast<const ThroughConstraint*>(c))
                m[c->GetIndex()] = *t;
    return m;
}

CCurveStatus CCurveSolver::computeParameters(const ThroughMap& through, CCurveFitMethod method)
{
    return parameterise(through, method, problem.interpolation);
}

CCurveStatus CCurveSolver::parameterise(const ThroughMap& through, CCurveFitMethod method, kr::vector<double>& out)
{
    kr::vector<Point> p;
    for (auto it = through.begin(); it != through.end(); ++it)
        p.append(it->second.GetPoint());
    const int k = p.size();
    out.clear();
    if (k < 2)
        return ccsolve::status(5, 2); // nothing to parameterise
    const bool centripetal = method == CCurveFitEnergy || method == CCurveFitCentripetalInterpolation;
    const double e = method == CCurveFitEnergy ? 1.1 / (5.0 * (k - 1)) : 100.0 * ccsolve::kEps;
    kr::vector<double> d;
    double sum = 0.0;
    for (int i = 1; i < k; ++i) {
        const double len = (p[i] - p[i - 1]).length();
        d.append(centripetal ? std::sqrt(len + e) : len);
        sum += d[i - 1];
    }
    if (!centripetal && sum < ccsolve::kEps)
        return ccsolve::status(5, 2);
    double acc = 0.0;
    out.append(0.0);
    for (int i = 1; i < k; ++i) {
        acc += d[i - 1];
        out.append(i == k - 1 ? 1.0 : acc / sum);
    }
    return {};
}

CCurveStatus CCurveSolver::solve()
{
    using namespace ccsolve;
    try {
        if (problem.constraints.empty())
            return {};
        ThroughMap through = gatherThroughPoints(problem.constraints);
        if (closed && !through.empty()) {
            const int top = (--through.end())->first;
            through[top + 1] = through.begin()->second;
            through[top + 1].SetIndex(top + 1);
        }
        if (through.size() < 2)
            return status(86, 2);
        int expect = 0;
        for (auto it = through.begin(); it != through.end(); ++it, ++expect)
            if (it->first != expect)
                return status(84, 2);
        // Constraint index to solver index; the cubic merges coincident points.
        kr::map<int, int> index;
        Conditions c;
        Point last(0, 0, 0);
        int kept = 0;
        const double tol2 = problem.pointTolerance * problem.pointTolerance;
        for (auto it = through.begin(); it != through.end(); ++it) {
            const Point& pt = it->second.GetPoint();
            if (fitMethod == CCurveFitCubicInterpolation && kept > 0 && (pt - last).length() * (pt - last).length() <= tol2) {
                index[it->first] = -1;
                continue;
            }
            index[it->first] = kept;
            c.through[kept] = it->second;
            c.through[kept].SetIndex(kept);
            last = pt;
            ++kept;
        }
        if (!interpolationVectorLocked) {
            const CCurveStatus st = computeParameters(c.through, fitMethod);
            if (!st.ok())
                return st;
        } else if (problem.interpolation.size() != c.through.size()) {
            return status(5, 2); // a locked vector must match the points
        }
        const kr::vector<double>& u = problem.interpolation;
        auto solverIndex = [&](int i) {
            auto f = index.find(i);
            return f == index.end() ? -1 : f->second;
        };
        for (const Constraint* con : problem.constraints) {
            if (con->GetOrder() != 1 || con->MarkedForDelete())
                continue;
            const int si = solverIndex(con->GetIndex());
            const auto* t = dynamic_cast<const TangentConstraint*>(con);
            if (si < 0 || !t)
                continue;
            if (t->GetType() == Constraint::CT_TANGENT_VECTOR) {
                c.tangent[si] = t->GetTangent();
                continue;
            }
            double kappa = 0.0;
            const double* kp = nullptr;
            for (const Constraint* other : problem.constraints)
                if (other->GetOrder() == 2 && other->GetIndex() == con->GetIndex())
                    if (const auto* cv = dynamic_cast<const CurvatureConstraint*>(other)) {
                        kappa = cv->GetNormal().length();
                        kp = &kappa;
                    }
            c.tangent[si] = CCurveEstimates::tangentFromDirection(c.through, u, si, t->GetTangent(), false, kp);
        }
        for (const Constraint* con : problem.constraints) {
            if (con->GetOrder() != 2 || con->MarkedForDelete())
                continue;
            const int si = solverIndex(con->GetIndex());
            const auto* cv = dynamic_cast<const CurvatureConstraint*>(con);
            auto t = c.tangent.find(si);
            if (si < 0 || !cv || t == c.tangent.end())
                continue;
            c.second[si] = cv->GetType() == Constraint::CT_SECOND_DERIVATIVE
                               ? cv->GetNormal()
                               : CCurveEstimates::secondDerivative(cv->GetNormal(), t->second, cv->GetHintDirection());
        }
        int p = fitMethod == CCurveFitCubicInterpolation ? 3 : 5;
        const int conditions = c.count() + (closed ? 2 : 0);
        if ((fitMethod == CCurveFitChordInterpolation || fitMethod == CCurveFitCentripetalInterpolation) &&
            p >= conditions)
            p = conditions - 1;
        CCurveKnotVector k;
        QltMatrix X;
        CCurveStatus st;
        switch (fitMethod) {
        case CCurveFitCubicInterpolation:
            st = cubic(c, u, closed, k, X);
            break;
        case CCurveFitChordInterpolation:
        case CCurveFitCentripetalInterpolation:
            st = interpolate(c, u, closed, p, k, X);
            break;
        default:
            st = energy(c, u, closed, problem.energy, gravity, k, X);
            break;
        }
        if (st.severity > 1)
            return st;
        const int ncp = k.controlPointCount();
        if (X.m_rows < ncp || ncp <= k.degree)
            return status(5, 2);
        auto spline = std::make_unique<krNUX::nuxCompactSpline>(ncp - k.degree, k.degree, closed ? 1 : 0, 3, false);
        for (int j = 0; j < k.size(); ++j)
            spline->knot(j - k.degree) = k[j];
        for (int i = 0; i < ncp; ++i)
            for (int a = 0; a < 3; ++a)
                spline->CV(i)[a] = X(i, a);
        spline->modified();
        m_result = std::move(spline);
        return st;
    } catch (const std::exception&) {
        return status(5, 2);
    } catch (...) {
        return status(5, 2);
    }
}

} // namespace TolvaneCM
