/*
 * Turns a set of point, tangent and curvature constraints into a B-spline curve and stores it as a
 * compact spline. solve() gathers the constraints into Conditions, picks parameters for the
 * points, and hands both to one of three solvers: a cubic, an interpolation of degree up to five,
 * or a degree-five energy minimisation. Each solver fills a knot vector and a matrix of control
 * points, which solve() copies into the result. Parameters must be known before tangents, and
 * tangents before second derivatives, because each step reads the one before.
 */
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

// The problem owns its constraints through raw pointers, so destruction goes through clear(),
// which deletes them.
CCurveProblem::~CCurveProblem() { clear(); }

// Takes ownership of c whatever the outcome. When the set refuses it because an equivalent entry
// is already there, c is deleted here, so a caller must not touch the pointer after a false
// return.
bool CCurveProblem::add(Constraint* c)
{
    if (!constraints.insert(c).second) {
        delete c;
        return false;
    }
    return true;
}

// Deletes the objects first and then empties both containers, leaving the problem reusable. A
// constraint must sit in one of the two containers, not both, or it would be deleted twice.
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

// Shared threshold: the rank tolerance given to the least squares call, the size below which a row
// is left unscaled, and the smallest entry accepted as a pivot in energy(). It can be absolute
// because constraintRows() scales rows to a largest entry of 1.
const double kRowTolerance = 1e-7;
const double kEps = 2.220446049250313e-16;
// Reduced systems up to this half width are solved in their band.
const int kBandLimit = 64;

// Severity decides what solve() does next: 2 makes it return without storing a curve, while 1 is a
// warning that travels back together with a finished curve.
inline CCurveStatus status(int code, int severity) { return CCurveStatus{code, severity}; }

// Through rows, tangents and curvatures by solver index.
struct Conditions {
    // Keys run 0 .. count - 1 without gaps, which the solvers rely on when they look up a point by
    // position. solve() adds a second derivative just where a tangent exists, so derivative rows
    // of order 1 and 2 follow each other without a hole.
    ThroughMap through;
    kr::map<int, Vector> tangent;
    kr::map<int, Vector> second;
    int count() const { return through.size() + tangent.size() + second.size(); }
};

// Minimum-norm least squares with the status the solver reports.
CCurveStatus leastSquares(QltMatrix& A, QltMatrix& B, QltMatrix& X)
{
    // The work array gets at least one element so that its pointer is usable even for a matrix
    // without columns.
    std::vector<int> work(static_cast<size_t>(std::max(A.m_cols, 1)), 0);
    int rank = 0;
    // The computed rank is not examined: a rank-deficient system still counts as solved if the
    // call succeeds. The NaN test below looks at A after the call, not at the input.
    const bool ok = MinNormLeastSquares(A, B, work.data(), kRowTolerance, rank, X);
    if (!ok || (A.m_rows > 0 && A.m_cols > 0 && std::isnan(A(0, 0))))
        return status(1, 2);
    return {};
}

// One constraint row over its range of columns first .. last (values
// v[col - first]), with its right-hand side.
struct CCRow {
    // The default range 0 .. -1 is empty, so at() returns 0 for any column. Once filled, v holds
    // last - first + 1 values; code that changes the range has to keep v in step.
    int first = 0;
    int last = -1;
    std::vector<double> v;
    double rhs[3] = {0.0, 0.0, 0.0};

    double at(int col) const { return col >= first && col <= last ? v[static_cast<size_t>(col - first)] : 0.0; }
    // Widens the range to cover first2 .. last2 (new entries zero).
    void cover(int first2, int last2)
    {
        if (first2 >= first && last2 <= last)
            return;
        // The old values move right by first - f. For example, a row over columns 4 .. 6 that must
        // cover 2 .. 5 becomes 2 .. 6, with its three values at offsets 2 .. 4 and zeros in front.
        const int f = std::min(first, first2), l = std::max(last, last2);
        std::vector<double> w(static_cast<size_t>(l - f + 1), 0.0);
        std::copy(v.begin(), v.end(), w.begin() + (first - f));
        v.swap(w);
        first = f;
        last = l;
    }
};

// Position, tangent and curvature rows at the through parameters, closure
// rows for a closed curve, each row scaled by its largest entry: the first
// (returned) count entries of rows, whose storage is reused.
int constraintRows(const CCurveKnotVector& k, const Conditions& c, const kr::vector<double>& u, bool closed,
                   std::vector<CCRow>& rows)
{
    const int p = k.degree;
    const int count = c.through.size();
    size_t used = 0;
    QltMatrix start, d;
    if (closed)
        k.basisDerivatives(p, p - 1, 0.0, start);
    // A point yields one row for position plus one for each derivative given there. On a closed
    // curve the last point adds p - 1 more; with p = 5 and no derivatives given, it produces
    // orders 0 .. 4, that is one position row and four closure rows.
    for (int i = 0; i < count; ++i) {
        const auto t = c.tangent.find(i);
        const auto s = c.second.find(i);
        int n = 1 + (t != c.tangent.end() ? 1 : 0) + (s != c.second.end() ? 1 : 0);
        const bool closing = closed && i == count - 1;
        if (closing)
            n += p - 1;
        // At a given parameter just the p + 1 basis functions of its span are nonzero, so a row
        // starts out covering columns span - p .. span.
        const int span = k.findSpan(u[i]);
        k.basisDerivatives(span, n - 1, u[i], d);
        const Point& pt = c.through.find(i)->second.GetPoint();
        for (int order = 0; order < n; ++order) {
            if (used == rows.size())
                rows.emplace_back();
            // Rows come from an earlier solve when storage is reused, possibly widened by
            // elimination. Range, value count and right-hand side are therefore reset here, and
            // rows.size() may exceed the number of valid rows: callers must loop to the returned
            // count.
            CCRow& row = rows[used++];
            row.first = span - p;
            row.last = span;
            row.v.resize(static_cast<size_t>(p + 1));
            for (double& x : row.rhs)
                x = 0.0;
            for (int l = 0; l <= p; ++l)
                row.v[static_cast<size_t>(l)] = d(order, l);
            const double* r = nullptr;
            if (order == 0)
                r = pt;
            else if (order == 1 && t != c.tangent.end())
                r = t->second;
            else if (order == 2 && s != c.second.end() && t != c.tangent.end())
                r = s->second;
            // A row with a prescribed value takes it as right-hand side. A closure row instead
            // keeps zero there and subtracts the start derivatives, widening its range back to
            // column 0. This is what ties the two ends together and makes the reduced energy
            // system of a closed curve wide.
            if (r) {
                for (int a = 0; a < 3; ++a)
                    row.rhs[a] = r[a];
            } else if (closing) {
                // Derivative `order` at the end equals derivative `order` at the start.
                row.cover(0, row.last);
                for (int l = 0; l <= p && l < k.controlPointCount(); ++l)
                    row.v[static_cast<size_t>(l - row.first)] -= start(order, l);
                row.first = 0;
            }
        }
    }
    // Derivative rows grow quickly with the order when knots are close, so scaling puts rows of
    // different order on one footing. Dividing the right-hand side by the same factor keeps the
    // equation unchanged. A row whose entries are all below the tolerance is left alone rather
    // than blown up.
    for (size_t r = 0; r < used; ++r) {
        CCRow& row = rows[r];
        double m = 0.0;
        for (double x : row.v)
            m = std::max(m, std::fabs(x));
        if (m >= kRowTolerance) {
            for (double& x : row.v)
                x /= m;
            for (double& x : row.rhs)
                x /= m;
        }
    }
    return static_cast<int>(used);
}

// A reduced energy system too wide for a band (a closed curve couples its
// two ends) by its lower triangle, duplicates summed: a sparse LDLT solves
// it unless it is singular or indefinite.
bool sparseEnergySolve(int n, const std::vector<Eigen::Triplet<double>>& entries, const QltMatrix& b, QltMatrix& X)
{
    // The entries describe just the lower triangle, and the solver is told to read that half. X is
    // not touched until the solution has passed all tests, so a false return leaves it as it was.
    Eigen::SparseMatrix<double> S(n, n);
    S.setFromTriplets(entries.begin(), entries.end());
    double scale = 0.0;
    for (int j = 0; j < S.outerSize(); ++j)
        for (Eigen::SparseMatrix<double>::InnerIterator it(S, j); it; ++it)
            scale = std::max(scale, std::fabs(it.value()));
    if (!(scale > 0.0))
        return false;
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower> ldlt(S);
    if (ldlt.info() != Eigen::Success)
        return false;
    const Eigen::VectorXd d = ldlt.vectorD();
    // The order of the pivots may differ from the order of the unknowns because the factorisation
    // permutes them, which does not matter for a size test. Writing it as a negated comparison
    // also rejects NaN.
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

// The reduced energy system by its lower band (n x n, half width w, row i
// holding A(i, i - w .. i) at a[i * (w + 1) + (k - i + w)]) solved by
// L D L^T (in a) for the three columns of b. False when a pivot is not
// above 1e-12 of the largest entry (singular or indefinite): the
// minimum-norm solve takes over.
bool bandedEnergySolve(int n, int w, std::vector<double>& a, std::vector<double>& l, std::vector<double>& y,
                       const QltMatrix& b, QltMatrix& X)
{
    // Each row takes w + 1 slots, ending with its diagonal. With w = 2, A(3, 2) sits at 3 * 3 + (2
    // - 3 + 2) = 10. In the first w rows some slots stand for negative columns; they must exist
    // but are not addressed by the solve.
    const size_t s = static_cast<size_t>(w) + 1;
    double scale = 0.0;
    for (double v : a)
        scale = std::max(scale, std::fabs(v));
    if (!(scale > 0.0))
        return false;
    double* ad = a.data();
    auto rowOf = [ad, s, w](int i) { return ad + static_cast<size_t>(i) * s + w - i; }; // rowOf(i)[k] = A(i, k)
    // Column by column, updating the rows below within the band: the
    // updates are independent of each other, so they pipeline.
    l.assign(s, 0.0);
    double* ld = l.data();
    // Worked example with w = 1 and A = [4 2; 2 3]: column 0 has pivot 4, stores 2 in ld[1], turns
    // the entry into 2 / 4 = 0.5 and lowers the next diagonal to 3 - 0.5 * 2 = 2. The band then
    // holds D = 4, 2 on the diagonal and L = 0.5 below it.
    for (int j = 0; j < n; ++j) {
        const double d = rowOf(j)[j];
        if (!(d > 1e-12 * scale))
            return false;
        const int last = std::min(n - 1, j + w);
        // The undivided column has to be saved before the division, since the update below
        // multiplies L(i, j) by L(k, j) D(j). Saving it spares a multiplication by the pivot in
        // the inner loop.
        for (int i = j + 1; i <= last; ++i) {
            double& e = rowOf(i)[j];
            ld[i - j] = e; // L(i, j) D(j)
            e /= d;
        }
        for (int i = j + 1; i <= last; ++i) {
            double* ri = rowOf(i);
            const double li = ri[j];
            const double* lj = ld - j;
            for (int k = j + 1; k <= i; ++k)
                ri[k] -= li * lj[k];
        }
    }
    // Both triangular solves push each finished value into the rows it
    // feeds, again independent updates.
    y.resize(static_cast<size_t>(n) * 3);
    double* yd = y.data();
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            yd[static_cast<size_t>(i) * 3 + static_cast<size_t>(c)] = b(i, c);
    // Forward substitution with L, whose diagonal is an implied 1. Continuing the example with
    // right-hand side 8, 7: the second value becomes 7 - 0.5 * 8 = 3, the division by D gives 2
    // and 1.5, and the backward pass gives 2 - 0.5 * 1.5 = 1.25 for the first.
    for (int j = 0; j < n; ++j) {
        const double* yj = yd + static_cast<size_t>(j) * 3;
        for (int i = j + 1; i <= std::min(n - 1, j + w); ++i) {
            const double lij = rowOf(i)[j];
            double* yi = yd + static_cast<size_t>(i) * 3;
            for (int c = 0; c < 3; ++c)
                yi[c] -= lij * yj[c];
        }
    }
    // The diagonal slots now hold D. The pivot test has already ensured that none of them is zero
    // or negative.
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c)
            yd[static_cast<size_t>(i) * 3 + static_cast<size_t>(c)] /= rowOf(i)[i];
    for (int i = n - 1; i >= 0; --i) {
        const double* ri = rowOf(i);
        const double* yi = yd + static_cast<size_t>(i) * 3;
        for (int j = std::max(0, i - w); j < i; ++j) {
            double* yj = yd + static_cast<size_t>(j) * 3;
            for (int c = 0; c < 3; ++c)
                yj[c] -= ri[j] * yi[c];
        }
    }
    // X may be partly filled when a non-finite value makes this return false, so the caller must
    // not use it unless the result is true.
    X.Dimension(n, 3, -1, -1);
    for (int i = 0; i < n; ++i)
        for (int c = 0; c < 3; ++c) {
            const double v = yd[static_cast<size_t>(i) * 3 + static_cast<size_t>(c)];
            if (!std::isfinite(v))
                return false;
            X(i, c) = v;
        }
    return true;
}

// Builds knots from the parameters and solves for the control points through one dense least
// squares system. The knots are averaged from a list in which a parameter appears once per
// condition at that point, so the knot density follows the number of conditions.
CCurveStatus interpolate(const Conditions& c, const kr::vector<double>& u, bool closed, int p, CCurveKnotVector& k,
                         QltMatrix& X)
{
    const int count = c.through.size();
    kr::vector<double> list;
    auto has = [](const kr::map<int, Vector>& m, int i) { return m.find(i) != m.end() ? 1 : 0; };
    // A closed curve needs p - 1 more list entries to match its closure rows, shared between the
    // two ends. With p = 5 and no derivatives at the start, c0 = 2 copies go in front and 5 - 2 -
    // 1 = 2 at the end. Derivatives at point 0 reduce c0, as they already repeat that parameter,
    // and the end then takes more.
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
    std::vector<CCRow> rows;
    const int R = constraintRows(k, c, u, closed, rows);
    QltMatrix A, B;
    // Rows are copied into a dense matrix that is cleared first, because a row supplies values
    // just for its own column range.
    A.Dimension(R, std::max(k.controlPointCount(), 0), -1, -1);
    A.SetZero();
    B.Dimension(R, 3, -1, -1);
    for (int r = 0; r < R; ++r) {
        const CCRow& row = rows[static_cast<size_t>(r)];
        for (int col = row.first; col <= row.last; ++col)
            A(r, col) = row.at(col);
        for (int a = 0; a < 3; ++a)
            B(r, a) = row.rhs[a];
    }
    return leastSquares(A, B, X);
}

// Sets up a clamped cubic with a knot at each interior point. For d points this gives d + 2
// control points and as many equations: d positions and one end condition at either end. Tangents
// at interior points and second derivatives are not read here.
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
    // Both ends of a closed curve share one tangent so that they join smoothly. A tangent given at
    // the start wins over one given at the end, and an estimate is used when neither exists.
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
    // The start derivative of a clamped cubic is 3 (P1 - P0) / k[4], so a prescribed tangent fixes
    // P1 - P0 to k[4] / 3 times it. Without a tangent the row asks for a zero second derivative.
    // With parameters 0, 0.5, 1 the knots k[4] = 0.5 and k[5] = 1 give the coefficients 1, -1.5,
    // 0.5.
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
    // Row i places point i - 1 at its own knot, k[i + 2] = u[i - 1]. For two points the loop does
    // not run and the four end rows make up the system.
    for (int i = 2; i <= d - 1; ++i) {
        k.basisFunctions(i + 2, k[i + 2], N);
        // Of the four basis values in span i + 2 at its start, three are live.
        for (int l = 0; l < 3; ++l)
            A(i, i - 1 + l) = N(0, l);
        setRhs(i, P(i - 1));
    }
    // Mirror image of the start condition, using the distances of the last interior knots from 1.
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

// M (N x n) and M0 (N x 3) with P = M X + M0, row i of M kept as its
// nonzeros (free index ascending) at entries begin[i] .. end[i] - 1.
struct CCReduction {
    // Ranges are stored by column and need not follow each other in memory: rows of eliminated
    // control points are appended after those of the free ones. Always go through begin and end,
    // never from one begin to the next.
    std::vector<int> begin, end, index;
    std::vector<double> value;
    std::vector<double> m0;
};

// The energy solve's working arrays, kept per thread between solves: a
// large solve would otherwise map and fault in fresh pages every time.
// Sizes only grow; every entry is written before it is read.
struct EnergyWork {
    // Contents are left over from the previous solve on the same thread, so each array has to be
    // resized or reassigned before use. Two energy solves must not be interleaved on one thread,
    // since they would share these arrays.
    std::vector<CCRow> rows;
    std::vector<double> Q, g, band, qm, l, y;
    std::vector<int> pivot, firsts, lasts, blockFirst, blockLast, freePos, wl, wh;
    std::vector<char> eliminated;
    CCReduction M;
};

// Out of line: inlined, the compiler may re-derive the thread-local
// address (a library call) at every use in the loops below.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
EnergyWork& energyWork()
{
    thread_local EnergyWork w;
    return w;
}

// Minimises a quadratic energy P^T Q P, less a gravity term, subject to the constraint rows.
// Elimination expresses some control points through the remaining free ones (P = M X + M0), a
// reduced system is solved for X, and P is put together again. The constraints therefore hold by
// construction instead of being traded against the energy.
CCurveStatus energy(const Conditions& c, const kr::vector<double>& u, bool closed, const kr::vector<double>& w,
                    const Vector& gravity, CCurveKnotVector& k, QltMatrix& P)
{
    // Five equal knot spans lie between the ends for each gap between points, whatever the
    // parameters of the points are. Three points give L = 2, hence six copies of u[0], nine
    // interior knots 0.1 apart and six copies of u[2], 21 knots in total.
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
    const size_t qs = static_cast<size_t>(p) + 1;
    EnergyWork& work = energyWork();
    std::vector<double>& Q = work.Q;
    k.energyBand(w, Q);
    // Raw pointers into the kept arrays: the build does not assume strict
    // aliasing, so through the vectors every store would reload them.
    const double* Qd = Q.data();
    // Q is symmetric and stored by lower band, six values per row, so (7, 5) and (5, 7) both read
    // slot 7 * 6 + 2 = 44. Callers must keep |i - j| <= p, as a larger distance would land in
    // another row's slots.
    auto q = [Qd](int i, int j) {
        return i >= j ? Qd[static_cast<size_t>(i) * qs + static_cast<size_t>(i - j)]
                      : Qd[static_cast<size_t>(j) * qs + static_cast<size_t>(j - i)];
    };
    std::vector<CCRow>& rows = work.rows;
    const int R = constraintRows(k, c, u, closed, rows);
    CCurveStatus st;
    std::vector<int>& pivot = work.pivot;
    pivot.assign(static_cast<size_t>(R), -1);
    std::vector<char>& eliminated = work.eliminated;
    eliminated.assign(static_cast<size_t>(N), 0);
    // The ranges apart, and per block of rows the hull of their ranges, so
    // that the scan for the rows a pivot column meets skips whole blocks.
    const int kBlock = 16;
    std::vector<int>& firsts = work.firsts;
    std::vector<int>& lasts = work.lasts;
    firsts.resize(static_cast<size_t>(R));
    lasts.resize(static_cast<size_t>(R));
    std::vector<int>& blockFirst = work.blockFirst;
    std::vector<int>& blockLast = work.blockLast;
    // Blocks start with the empty hull N .. -1, which no column can match. R / kBlock + 1 leaves a
    // spare block when R is a multiple of 16, for example three blocks for 32 rows.
    blockFirst.assign(static_cast<size_t>(R / kBlock + 1), N);
    blockLast.assign(blockFirst.size(), -1);
    for (int j = 0; j < R; ++j) {
        firsts[static_cast<size_t>(j)] = rows[static_cast<size_t>(j)].first;
        lasts[static_cast<size_t>(j)] = rows[static_cast<size_t>(j)].last;
        const size_t bl = static_cast<size_t>(j / kBlock);
        blockFirst[bl] = std::min(blockFirst[bl], firsts[static_cast<size_t>(j)]);
        blockLast[bl] = std::max(blockLast[bl], lasts[static_cast<size_t>(j)]);
    }
    CCRow* rowData = rows.data();
    int* rFirst = firsts.data();
    int* rLast = lasts.data();
    int* bFirst = blockFirst.data();
    int* bLast = blockLast.data();
    // Gauss-Jordan elimination: a pivot column is cleared from earlier rows as well as later ones,
    // so in the end each pivot column is tied to its own row. The largest entry of the row is
    // taken as pivot, the lowest column winning a tie.
    for (int j = 0; j < R; ++j) {
        const CCRow& rj = rowData[j];
        int piv = -1;
        double best = 0.0;
        for (int col = rj.first; col <= rj.last; ++col)
            if (std::fabs(rj.at(col)) > best) {
                best = std::fabs(rj.at(col));
                piv = col;
            }
        // A row without a usable pivot keeps pivot -1 and takes no further part. The warning has
        // severity 1, so a curve is still produced from the other rows.
        if (piv < 0 || best < kRowTolerance) {
            st.combine(status(89, 1)); // depends on the rows before it
            continue;
        }
        pivot[static_cast<size_t>(j)] = piv;
        eliminated[static_cast<size_t>(piv)] = 1;
        const double bj = rj.at(piv);
        for (int bl = 0; bl * kBlock < R; ++bl) {
            if (piv < bFirst[bl] || piv > bLast[bl])
                continue;
            for (int l = bl * kBlock; l < std::min(R, (bl + 1) * kBlock); ++l) {
                if (l == j || piv < rFirst[l] || piv > rLast[l])
                    continue;
                CCRow& rl = rowData[l];
                // Tiny entries are left in place, because dividing by them would give an enormous
                // factor.
                if (std::fabs(rl.at(piv)) < kRowTolerance)
                    continue;
                // Example: row j is (0.5, 1 | 3) with its pivot in column 1, row l is (1, 0.5 |
                // 2). Then r = 1 / 0.5 = 2 and row l becomes 2 * (1, 0.5 | 2) - (0.5, 1 | 3) =
                // (1.5, 0 | 1).
                const double r = bj / rl.at(piv);
                rl.cover(rj.first, rj.last);
                // The separate range arrays and block hulls must be updated whenever a row widens,
                // or later pivots would skip a row they have to clear. Hulls may grow too large,
                // which just costs time, but must not be too small.
                rFirst[l] = rl.first;
                rLast[l] = rl.last;
                bFirst[bl] = std::min(bFirst[bl], rl.first);
                bLast[bl] = std::max(bLast[bl], rl.last);
                for (int col = rl.first; col <= rl.last; ++col) {
                    double& x = rl.v[static_cast<size_t>(col - rl.first)];
                    x = r * x - rj.at(col);
                }
                for (int a = 0; a < 3; ++a)
                    rl.rhs[a] = r * rl.rhs[a] - rj.rhs[a];
            }
        }
    }
    // Numbers the columns without a pivot consecutively. The numbering rises with the column, and
    // this is what keeps the indices in a row of M ascending.
    std::vector<int>& freePos = work.freePos;
    freePos.assign(static_cast<size_t>(N), -1);
    int n = 0;
    for (int col = 0; col < N; ++col)
        if (!eliminated[static_cast<size_t>(col)])
            freePos[static_cast<size_t>(col)] = n++;
    CCReduction& M = work.M;
    M.index.clear();
    M.value.clear();
    M.begin.assign(static_cast<size_t>(N), 0);
    M.end.assign(static_cast<size_t>(N), 0);
    M.m0.assign(static_cast<size_t>(N) * 3, 0.0);
    // A free control point is its own unknown, a single entry of 1. Eliminated ones get an empty
    // range for now and their real one in the next loop.
    for (int col = 0; col < N; ++col) {
        const int f = freePos[static_cast<size_t>(col)];
        M.begin[static_cast<size_t>(col)] = static_cast<int>(M.index.size());
        if (f >= 0) {
            M.index.push_back(f);
            M.value.push_back(1.0);
        }
        M.end[static_cast<size_t>(col)] = static_cast<int>(M.index.size());
    }
    for (int j = 0; j < R; ++j) {
        const int cp = pivot[static_cast<size_t>(j)];
        if (cp < 0)
            continue;
        const CCRow& rj = rows[static_cast<size_t>(j)];
        const double bc = rj.at(cp);
        M.begin[static_cast<size_t>(cp)] = static_cast<int>(M.index.size());
        for (int col = rj.first; col <= rj.last; ++col) {
            const int f = freePos[static_cast<size_t>(col)];
            if (f < 0)
                continue;
            // Solves the row for its pivot control point. With 0.5 P0 + 1 P1 = 3 and P1
            // eliminated, P1 = 3 - 0.5 P0, so M stores -0.5 for P0 and m0 stores 3.
            const double v = -rj.at(col) / bc;
            if (v != 0.0) {
                M.index.push_back(f);
                M.value.push_back(v);
            }
        }
        M.end[static_cast<size_t>(cp)] = static_cast<int>(M.index.size());
        for (int a = 0; a < 3; ++a)
            M.m0[static_cast<size_t>(cp) * 3 + static_cast<size_t>(a)] = rj.rhs[a] / bc;
    }
    const int* mBegin = M.begin.data();
    const int* mEnd = M.end.data();
    const int* mIndex = M.index.data();
    const double* mValue = M.value.data();
    const double* mZero = M.m0.data();
    QltMatrix X;
    // With no free control points the constraints already determine the curve: X stays unused and
    // P equals M0.
    if (n > 0) {
        // b = -2 M^T Q M0 (+ 2 M^T G), through Q M0 over Q's band.
        QltMatrix b;
        b.Dimension(n, 3, -1, -1);
        b.SetZero();
        std::vector<double>& g = work.g;
        g.clear();
        // The integrals are computed just when gravity is nonzero; otherwise g is empty and the
        // null pointer gd switches the term off below.
        if (gravity.length() != 0.0)
            k.basisIntegrals(g); // row j of G: g times the integral of N(j)
        const double* gd = g.empty() ? nullptr : g.data();
        for (int i = 0; i < N; ++i) {
            // Row i of -2 Q M0 (+ 2 G).
            double r[3] = {0.0, 0.0, 0.0};
            for (int k2 = std::max(0, i - p); k2 <= std::min(N - 1, i + p); ++k2) {
                const double qv = q(i, k2);
                for (int a = 0; a < 3; ++a)
                    r[a] += qv * mZero[static_cast<size_t>(k2) * 3 + static_cast<size_t>(a)];
            }
            for (int a = 0; a < 3; ++a) {
                r[a] *= -2.0;
                if (gd)
                    r[a] += 2.0 * gravity[a] * gd[static_cast<size_t>(i)];
            }
            for (int e = mBegin[static_cast<size_t>(i)]; e < mEnd[static_cast<size_t>(i)]; ++e) {
                const int f = mIndex[static_cast<size_t>(e)];
                const double mv = mValue[static_cast<size_t>(e)];
                for (int a = 0; a < 3; ++a)
                    b(f, a) += mv * r[a];
            }
        }
        // A = 2 M^T Q M. Row i of Q M lives on the free columns of the rows
        // of M within Q's band of i (window wl .. wh); A's lower half width
        // follows from those windows.
        std::vector<int>& wl = work.wl;
        std::vector<int>& wh = work.wh;
        wl.resize(static_cast<size_t>(N));
        wh.resize(static_cast<size_t>(N));
        int bw = 0, widest = 0;
        for (int i = 0; i < N; ++i) {
            // Starts as an empty window. The minimum and maximum below read just the first and
            // last index of each row of M, which works because the indices ascend.
            int lo = n, hi = -1;
            for (int k2 = std::max(0, i - p); k2 <= std::min(N - 1, i + p); ++k2) {
                const int bk = mBegin[static_cast<size_t>(k2)], ek = mEnd[static_cast<size_t>(k2)];
                if (bk < ek) {
                    lo = std::min(lo, mIndex[static_cast<size_t>(bk)]);
                    hi = std::max(hi, mIndex[static_cast<size_t>(ek - 1)]);
                }
            }
            wl[static_cast<size_t>(i)] = lo;
            wh[static_cast<size_t>(i)] = hi;
            const int bi = mBegin[static_cast<size_t>(i)], ei = mEnd[static_cast<size_t>(i)];
            // A control point fixed entirely by constraints adds no row to the system, so its
            // window must not widen the band.
            if (bi == ei)
                continue;
            bw = std::max(bw, std::max(mIndex[static_cast<size_t>(ei - 1)] - lo, hi - mIndex[static_cast<size_t>(bi)]));
            widest = std::max(widest, hi - lo + 1);
        }
        bw = std::min(bw, n - 1);
        // Every product M(i, f) 2 Q(i, k) M(k, g) with f >= g, to `add`.
        auto assemble = [&](auto&& add) {
            for (int i = 0; i < N; ++i)
                for (int k2 = std::max(0, i - p); k2 <= std::min(N - 1, i + p); ++k2) {
                    const double qv = 2.0 * q(i, k2);
                    if (qv == 0.0)
                        continue;
                    for (int e = mBegin[static_cast<size_t>(i)]; e < mEnd[static_cast<size_t>(i)]; ++e) {
                        const int f = mIndex[static_cast<size_t>(e)];
                        const double fv = qv * mValue[static_cast<size_t>(e)];
                        for (int h = mBegin[static_cast<size_t>(k2)]; h < mEnd[static_cast<size_t>(k2)]; ++h) {
                            const int gi = mIndex[static_cast<size_t>(h)];
                            if (gi <= f)
                                add(f, gi, fv * mValue[static_cast<size_t>(h)]);
                        }
                    }
                }
        };
        bool solved = false;
        std::vector<Eigen::Triplet<double>> entries;
        // A narrow system is assembled straight into band storage. A wide one goes through
        // triplets to the sparse solver, since a band of nearly full width would hold mostly
        // zeros.
        if (bw <= kBandLimit) {
            const size_t s = static_cast<size_t>(bw) + 1;
            std::vector<double>& band = work.band;
            band.assign(static_cast<size_t>(n) * s, 0.0);
            std::vector<double>& qm = work.qm;
            qm.resize(static_cast<size_t>(std::max(widest, 1)));
            double* bandd = band.data();
            for (int i = 0; i < N; ++i) {
                const int bi = mBegin[static_cast<size_t>(i)], ei = mEnd[static_cast<size_t>(i)];
                if (bi == ei)
                    continue;
                const int lo = wl[static_cast<size_t>(i)], hi = wh[static_cast<size_t>(i)];
                double* qmd = qm.data();
                std::fill(qmd, qmd + (hi - lo + 1), 0.0);
                // Gathers row i of 2 Q M as a dense strip over its window, so the multiplication
                // by M^T below runs over contiguous memory.
                for (int k2 = std::max(0, i - p); k2 <= std::min(N - 1, i + p); ++k2) {
                    const double qv = 2.0 * q(i, k2);
                    for (int e = mBegin[static_cast<size_t>(k2)]; e < mEnd[static_cast<size_t>(k2)]; ++e)
                        qmd[mIndex[static_cast<size_t>(e)] - lo] += qv * mValue[static_cast<size_t>(e)];
                }
                for (int e = bi; e < ei; ++e) {
                    const int f = mIndex[static_cast<size_t>(e)];
                    const double v = mValue[static_cast<size_t>(e)];
                    double* row = bandd + static_cast<size_t>(f) * s + bw - f; // row[g] = A(f, g)
                    const double* qg = qmd - lo;
                    // Stops at the diagonal because the band stores just the lower triangle.
                    for (int gi = lo; gi <= std::min(f, hi); ++gi)
                        row[gi] += v * qg[gi];
                }
            }
            solved = bandedEnergySolve(n, bw, band, work.l, work.y, b, X);
            if (!solved) // the factorisation overwrote the band
                assemble([&](int f, int gi, double v) { entries.emplace_back(f, gi, v); });
        } else {
            assemble([&](int f, int gi, double v) { entries.emplace_back(f, gi, v); });
            solved = sparseEnergySolve(n, entries, b, X);
        }
        // By now the triplets exist on both paths, so the dense matrix can be built from them
        // whichever solver gave up. Off-diagonal values are mirrored, as the least squares call
        // needs the full matrix; the diagonal must not be, or it would double.
        if (!solved) {
            // The minimum-norm solve of the same system, dense.
            QltMatrix A;
            A.Dimension(n, n, -1, -1);
            A.SetZero();
            for (const Eigen::Triplet<double>& e : entries) {
                A(e.row(), e.col()) += e.value();
                if (e.row() != e.col())
                    A(e.col(), e.row()) += e.value();
            }
            const CCurveStatus ls = leastSquares(A, b, X);
            if (!ls.ok())
                return ls;
        }
    }
    // Free control points come straight from X, eliminated ones from their combination plus the
    // constant part. The status returned may still carry the warning about dropped rows.
    P.Dimension(N, 3, -1, -1);
    for (int col = 0; col < N; ++col)
        for (int a = 0; a < 3; ++a) {
            double v = mZero[static_cast<size_t>(col) * 3 + static_cast<size_t>(a)];
            for (int e = mBegin[static_cast<size_t>(col)]; e < mEnd[static_cast<size_t>(col)]; ++e)
                v += mValue[static_cast<size_t>(e)] * X(mIndex[static_cast<size_t>(e)], a);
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
    // Entries are keyed by constraint index, so two through constraints with the same index leave
    // one point, the one visited last.
    for (const Constraint* c : constraints)
        if (c->GetOrder() == 0)
            if (auto* t = dynamic_cast<const ThroughConstraint*>(c))
                m[c->GetIndex()] = *t;
    return m;
}

// Stores the parameters in the problem itself, where solve() reads them afterwards through a
// reference.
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
    // Centripetal spacing uses the square root of each distance, which softens the effect of
    // uneven gaps. The cubic falls under plain chord length here.
    const bool centripetal = method == CCurveFitEnergy || method == CCurveFitCentripetalInterpolation;
    // The small addition keeps neighbouring parameters apart even when two points coincide. That
    // is why just the chord-length case needs the test for a vanishing sum below, where identical
    // points would lead to a division by zero.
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
    // For gaps of 3 and 1, chord length gives 0, 0.75, 1. The last value is written as exactly 1
    // instead of acc / sum, so rounding cannot move it off the end knot.
    for (int i = 1; i < k; ++i) {
        acc += d[i - 1];
        out.append(i == k - 1 ? 1.0 : acc / sum);
    }
    return {};
}

CCurveStatus CCurveSolver::solve()
{
    using namespace ccsolve;
    // Exceptions do not leave this method: they become the same status as other unusable input.
    // The stored result is replaced just at the very end, so a failed solve keeps the previous
    // curve.
    try {
        if (problem.constraints.empty())
            return {};
        ThroughMap through = gatherThroughPoints(problem.constraints);
        // A closed curve is solved as an open one that returns to its first point. Points 0, 1, 2
        // gain a copy of point 0 as index 3, and the closure rows or the shared tangent then make
        // the join smooth.
        if (closed && !through.empty()) {
            const int top = (--through.end())->first;
            through[top + 1] = through.begin()->second;
            through[top + 1].SetIndex(top + 1);
        }
        if (through.size() < 2)
            return status(86, 2);
        // Indices have to be 0, 1, 2 and so on without gaps, because later code uses them directly
        // as positions in the parameter vector.
        int expect = 0;
        for (auto it = through.begin(); it != through.end(); ++it, ++expect)
            if (it->first != expect)
                return status(84, 2);
        // Constraint index to solver index; the cubic merges coincident points.
        std::vector<int> index(static_cast<size_t>(through.size()), -1); // indices are 0 .. k - 1 here
        Conditions c;
        if (fitMethod != CCurveFitCubicInterpolation) {
            // The identity: the through points keep their indices.
            for (size_t i = 0; i < index.size(); ++i)
                index[i] = static_cast<int>(i);
            c.through = std::move(through);
        } else {
            Point last(0, 0, 0);
            int kept = 0;
            // Distances are measured from the last point kept, not from the last one visited, so a
            // run of close points cannot drift away unnoticed. If the second of three points
            // coincides with the first, index becomes 0, -1, 1, and derivatives attached to the
            // merged point are ignored.
            const double tol2 = problem.pointTolerance * problem.pointTolerance;
            for (auto it = through.begin(); it != through.end(); ++it) {
                const Point& pt = it->second.GetPoint();
                if (kept > 0 && (pt - last).length() * (pt - last).length() <= tol2)
                    continue;
                index[static_cast<size_t>(it->first)] = kept;
                c.through[kept] = it->second;
                c.through[kept].SetIndex(kept);
                last = pt;
                ++kept;
            }
        }
        // Parameters are computed for the merged points, so a locked vector has to match the count
        // after merging. A mismatch is refused because the solvers index u by solver index.
        if (!interpolationVectorLocked) {
            const CCurveStatus st = computeParameters(c.through, fitMethod);
            if (!st.ok())
                return st;
        } else if (problem.interpolation.size() != c.through.size()) {
            return status(5, 2); // a locked vector must match the points
        }
        const kr::vector<double>& u = problem.interpolation;
        auto solverIndex = [&](int i) { return i >= 0 && i < static_cast<int>(index.size()) ? index[static_cast<size_t>(i)] : -1; };
        for (const Constraint* con : problem.constraints) {
            if (con->GetOrder() != 1 || con->MarkedForDelete())
                continue;
            const int si = solverIndex(con->GetIndex());
            const auto* t = dynamic_cast<const TangentConstraint*>(con);
            if (si < 0 || !t)
                continue;
            // A full tangent vector is used as given. A direction is passed to the estimator along
            // with the parameters and, if a curvature constraint shares the index, the length of
            // its normal; kp stays null when there is none.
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
        // Runs after the tangents are complete, since converting a curvature into a second
        // derivative needs the tangent at the same point. Without one the curvature is skipped.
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
        // Interpolation lowers its degree when there are too few conditions: four open points
        // without derivatives give degree 3, two give a straight line of degree 1. The energy fit
        // stays at degree 5.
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
        // Guards the copy below: the solution needs a row for each control point, and the spline
        // needs at least one span.
        const int ncp = k.controlPointCount();
        if (X.m_rows < ncp || ncp <= k.degree)
            return status(5, 2);
        // Knots are shifted by the degree, so knot(0) is the start of the curve's domain. For a
        // cubic, k[0] goes to knot(-3) and k[3] to knot(0).
        auto spline = std::make_unique<krNUX::nuxCompactSpline>(ncp - k.degree, k.degree, closed ? 1 : 0, 3, false);
        for (int j = 0; j < k.size(); ++j)
            spline->knot(j - k.degree) = k[j];
        for (int i = 0; i < ncp; ++i)
            for (int a = 0; a < 3; ++a)
                spline->CV(i)[a] = X(i, a);
        spline->modified();
        // Ownership moves to the solver once knots and control points are complete, replacing any
        // earlier curve.
        m_result = std::move(spline);
        return st;
    } catch (const std::exception&) {
        return status(5, 2);
    } catch (...) {
        return status(5, 2);
    }
}

} // namespace TolvaneCM
