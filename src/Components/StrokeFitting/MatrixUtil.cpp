/*
 * Solves linear systems whose unknowns are points, some of them already known, and converts
 * between matrices and point lists. Known points are indexed first; their rows are dropped and
 * their columns moved to the right-hand side, the smaller system is solved, and results and known
 * points are merged back in index order. The banded path does this in separate steps that are also
 * offered on their own, the dense path in one function. The public overloads only choose between
 * 3D and planar points.
 */
#include "StrokeFitting/MatrixUtil.h"

#include <algorithm>
#include <cstddef>
#include "StrokeFitting/StrokeMessages.h"
#include <type_traits>
#include <vector>

#include "qltmatrix/QltMatrix.h"

namespace TolvaneCM {

namespace {
namespace mutil {

// Every type other than krLinear::Point counts as planar.
template <class P> constexpr int dims()
{
    return std::is_same_v<P, krLinear::Point> ? 3 : 2;
}

// Reads 0 past the last coordinate, so a right side with more columns than the point has
// coordinates can still be reduced.
template <class P> double coord(const P& p, int c)
{
    return c < dims<P>() ? p[c] : 0.0;
}

// The known points of a system of order n in index order, and for every
// index its row in the reduced system (-1 for a known one).
template <class P> struct KnownSet {
    std::vector<int> row;
    // Pointers into the caller's map, which must outlive the set and stay unchanged meanwhile.
    std::vector<const P*> at;
    int count = 0;
};

// With n = 5 and known points 1 and 3, row becomes 0, -1, 1, -1, 2 and count is 2. Indices outside
// the system are reported and not counted, so count always matches the filled entries of at. A
// null map means that nothing is known.
template <class P> KnownSet<P> gather(const kr::map<int, P>* known, int n)
{
    KnownSet<P> s;
    s.at.assign(static_cast<size_t>(std::max(n, 0)), nullptr);
    if (known) {
        for (auto it = known->begin(); it != known->end(); ++it) {
            const int k = it->first;
            if (k < 0 || k >= n) {
                strokeMessagef("known point %d outside 0..%d dropped\n", k, n - 1);
                continue;
            }
            s.at[static_cast<size_t>(k)] = &it->second;
            ++s.count;
        }
    }
    s.row.assign(s.at.size(), -1);
    int r = 0;
    for (size_t i = 0; i < s.at.size(); ++i)
        if (!s.at[i])
            s.row[i] = r++;
    return s;
}

// Both reductions read and write the band storage directly (row i of a
// band of widths l, u at i (l + u + 1), column j at j - i + l): the element
// access checks the band on every call. A freshly sized matrix is zero.
template <class P> void reduceA(const QltMatrixBanded& A, const KnownSet<P>& k, QltMatrixBanded& R)
{
    const int n = A.m_rows;
    if (k.count == 0) {
        MatrixUtil::copyBandedMatrix(A, R);
        return;
    }
    // The widths of R are read back after sizing, since a small matrix may keep a narrower band
    // than asked for.
    R.DimensionSquare(n - k.count, A.m_lower, A.m_upper);
    const int al = A.m_lower, aw = A.m_lower + A.m_upper + 1;
    const int rl = R.m_lower, rw = R.m_lower + R.m_upper + 1;
    const double* a = A.data();
    double* r = R.data();
    const int* row = k.row.data();
    for (int i = 0; i < n; ++i) {
        const int ri = row[i];
        if (ri < 0)
            continue;
        // The pointer is shifted back by i so that it can be indexed by the column itself: with al
        // 2, aw 5 and i 3 it is a + 14, and ai[3] is element 17, the diagonal.
        const double* ai = a + static_cast<ptrdiff_t>(i) * aw + al - i;
        double* rr = r + static_cast<ptrdiff_t>(ri) * rw + rl - ri;
        for (int j = std::max(0, i - A.m_lower); j <= std::min(n - 1, i + A.m_upper); ++j) {
            // Removing indices never moves two remaining ones apart, so an entry inside A's band
            // also lands inside R's.
            const int rj = row[j];
            if (rj >= 0)
                rr[rj] = ai[j];
        }
    }
}

// Subtracts from each remaining row its matrix entries times the known points: a right side of 2,
// an entry of -1 and a known x of 5 give 2 + 5 = 7. B needs a row for every row of A. With known
// points R gets one column per coordinate; without any it is a plain copy of B.
template <class P>
void reduceB(const QltMatrixBanded& A, const QltMatrix& B, const KnownSet<P>& k, QltMatrix& R)
{
    const int n = A.m_rows;
    if (k.count == 0) {
        R = B;
        return;
    }
    const int d = dims<P>();
    const int rn = n - k.count;
    R.Dimension(rn, d, -1, -1);
    const int al = A.m_lower, aw = A.m_lower + A.m_upper + 1;
    const double* a = A.data();
    const int* row = k.row.data();
    const P* const* at = k.at.data();
    // Both right sides are column-major. Known points are few: a row whose
    // band holds none keeps its right side as it is.
    const double* b = B.data();
    double* r = R.data();
    const int bc = std::min(B.m_cols, d);
    // next[g]: the first known index at or after g (n when none).
    thread_local std::vector<int> next;
    // Filled from the back, so each entry can take over its successor's: with n = 5 and known
    // points 1 and 3 it holds 1, 1, 3, 3, 5, 5. The buffer is reused per thread, and every entry
    // up to n is rewritten here.
    next.resize(static_cast<size_t>(n) + 1);
    next[static_cast<size_t>(n)] = n;
    for (int g = n - 1; g >= 0; --g)
        next[static_cast<size_t>(g)] = at[g] ? g : next[static_cast<size_t>(g) + 1];
    for (int i = 0; i < n; ++i) {
        const int ri = row[i];
        if (ri < 0)
            continue;
        const double* ai = a + static_cast<ptrdiff_t>(i) * aw + al - i;
        const int g0 = std::max(0, i - A.m_lower), g1 = std::min(n - 1, i + A.m_upper);
        // The first known index from g0 on lies beyond the band, so the inner loop can be skipped.
        const bool none = next[static_cast<size_t>(g0)] > g1;
        for (int c = 0; c < d; ++c) {
            // Coordinates for which B has no column start from 0.
            double v = c < bc ? b[static_cast<ptrdiff_t>(c) * B.m_rows + i] : 0.0;
            if (!none)
                for (int g = g0; g <= g1; ++g)
                    if (const P* p = at[g])
                        v -= ai[g] * (*p)[c];
            r[static_cast<ptrdiff_t>(c) * rn + ri] = v;
        }
    }
}

template <class P> P rowPoint(const QltMatrix& X, int r)
{
    // Coordinates without a column in X become 0.
    P p;
    for (int c = 0; c < dims<P>(); ++c)
        static_cast<double*>(p)[c] = c < X.m_cols ? X(r, c) : 0.0;
    return p;
}

// Known points are copied unchanged and the others take their row of X. If X has too few rows, the
// points left over stay as setSize made them.
template <class P> void combine(const QltMatrix& X, const KnownSet<P>& k, kr::vector<P>& out)
{
    const int n = static_cast<int>(k.at.size());
    out.setSize(n);
    for (int i = 0; i < n; ++i) {
        if (const P* p = k.at[static_cast<size_t>(i)])
            out[i] = *p;
        else if (k.row[static_cast<size_t>(i)] < X.m_rows)
            out[i] = rowPoint<P>(X, k.row[static_cast<size_t>(i)]);
    }
}

// The reduced system of a banded solve, kept per thread: blends solve one
// every stroke, and fresh arrays each time fault their pages in anew.
// Every entry is rewritten before each solve.
struct BandedWork {
    QltMatrixBanded a;
    QltMatrix b, x;
};

#if defined(__GNUC__)
__attribute__((noinline))
#endif
BandedWork& bandedWork()
{
    // A second banded solve on the same thread overwrites these matrices, so results must be
    // copied out first, as combine does.
    thread_local BandedWork w;
    return w;
}

// out is emptied before anything else, so it is empty when the solve fails.
template <class P>
bool solveBanded(const QltMatrixBanded& A, const QltMatrix& B, kr::vector<P>& out,
                 const kr::map<int, P>* known)
{
    const int n = A.m_rows;
    out.clear();
    out.reserve(n);
    const KnownSet<P> k = gather(known, n);
    // With every point known no equation is left, and the known points are the answer.
    if (k.count == n && n > 0) {
        for (int i = 0; i < n; ++i)
            out.append(*k.at[static_cast<size_t>(i)]);
        return true;
    }
    BandedWork& work = bandedWork();
    QltMatrixBanded& ra = work.a;
    QltMatrix& rb = work.b;
    QltMatrix& x = work.x;
    // Flags set during an earlier solve would otherwise still describe the new contents.
    ra.m_attributes = rb.m_attributes = x.m_attributes = 0; // as fresh matrices
    reduceA(A, k, ra);
    reduceB(A, B, k, rb);
    if (!Solve(ra, rb, x))
        return false;
    combine(x, k, out);
    return true;
}

// Unlike the banded version it keeps all columns of B and returns a matrix. X is resized before
// the size check, so it has already changed when false is returned.
template <class P>
bool solveDense(const QltMatrix& A, const QltMatrix& B, QltMatrix& X, const kr::map<int, P>* known)
{
    const int n = A.m_rows;
    const int m = B.m_cols;
    X.Dimension(n, m, -1, -1);
    if (A.m_cols != n || B.m_rows != n)
        return false;
    const KnownSet<P> k = gather(known, n);
    if (k.count == 0)
        return Solve(A, B, X);

    // Rows selected by index: the same as Sᵀ·A·S and Sᵀ·(B − A·G) with
    // selection matrices, without forming them.
    const int u = n - k.count;
    QltMatrix F, D, E;
    F.Dimension(u, u, -1, -1);
    D.Dimension(u, m, -1, -1);
    // Dropping the same rows and columns keeps a symmetric matrix symmetric; the other flags are
    // not carried over to the smaller one.
    F.m_attributes = A.m_attributes & kQltSymmetric;
    for (int i = 0; i < n; ++i) {
        const int ri = k.row[static_cast<size_t>(i)];
        if (ri < 0)
            continue;
        for (int j = 0; j < n; ++j) {
            const int rj = k.row[static_cast<size_t>(j)];
            if (rj >= 0)
                F(ri, rj) = A(i, j);
        }
        for (int c = 0; c < m; ++c) {
            double v = B(i, c);
            // A dense row can reach every known point, so all indices are checked instead of a
            // band.
            for (int g = 0; g < n; ++g)
                if (const P* p = k.at[static_cast<size_t>(g)])
                    v -= A(i, g) * coord(*p, c);
            D(ri, c) = v;
        }
    }
    if (!Solve(F, D, E))
        return false;
    for (int i = 0; i < n; ++i) {
        const int ri = k.row[static_cast<size_t>(i)];
        const P* p = k.at[static_cast<size_t>(i)];
        // Known rows are filled from the points themselves; columns past their last coordinate
        // become 0.
        for (int c = 0; c < m; ++c)
            X(i, c) = p ? coord(*p, c) : E(ri, c);
    }
    return true;
}

} // namespace mutil
} // namespace

void MatrixUtil::pointsFromMatrix(const QltMatrix& X, PolylineWrapper& out)
{
    out.resize(X.m_rows);
    for (int i = 0; i < X.m_rows; ++i) {
        // Exactly 3 columns give 3D points. Any other count gives planar ones from the first two
        // columns, with 0 for a missing one.
        if (X.m_cols == 3)
            out.set(i, krLinear::Point(X(i, 0), X(i, 1), X(i, 2)));
        else
            out.set(i, krLinear::Point2(X.m_cols > 0 ? X(i, 0) : 0.0, X.m_cols > 1 ? X(i, 1) : 0.0));
    }
}

void MatrixUtil::copyBandedMatrix(const QltMatrixBanded& from, QltMatrixBanded& to)
{
    const int n = from.m_rows;
    to.DimensionSquare(n, from.m_lower, from.m_upper);
    to.SetZero();
    // Clipped at both ends because the band sticks out of the matrix in its first and last rows.
    for (int i = 0; i < n; ++i)
        for (int j = std::max(0, i - from.m_lower); j <= std::min(n - 1, i + from.m_upper); ++j)
            to(i, j) = from(i, j);
}

void MatrixUtil::matrixByBand(const QltMatrixBanded& from, QltMatrix& to)
{
    to.Dimension(from.m_rows, from.m_cols, -1, -1);
    to.SetZero();
    // The column limit uses m_cols, so a matrix that is not square is expanded correctly too.
    for (int i = 0; i < from.m_rows; ++i)
        for (int j = std::max(0, i - from.m_lower); j <= std::min(i + from.m_upper, from.m_cols - 1); ++j)
            to(i, j) = from(i, j);
}

void MatrixUtil::getReducedMatrixA(const QltMatrixBanded& A, const kr::map<int, krLinear::Point>* known,
                                   QltMatrixBanded& R)
{
    mutil::reduceA(A, mutil::gather(known, A.m_rows), R);
}

void MatrixUtil::getReducedMatrixA(const QltMatrixBanded& A, const kr::map<int, krLinear::Point2>* known,
                                   QltMatrixBanded& R)
{
    mutil::reduceA(A, mutil::gather(known, A.m_rows), R);
}

void MatrixUtil::getReducedMatrixB(const QltMatrixBanded& A, const QltMatrix& B,
                                   const kr::map<int, krLinear::Point>* known, QltMatrix& R)
{
    mutil::reduceB(A, B, mutil::gather(known, A.m_rows), R);
}

void MatrixUtil::getReducedMatrixB(const QltMatrixBanded& A, const QltMatrix& B,
                                   const kr::map<int, krLinear::Point2>* known, QltMatrix& R)
{
    mutil::reduceB(A, B, mutil::gather(known, A.m_rows), R);
}

void MatrixUtil::combinePoints(const QltMatrix& X, const kr::map<int, krLinear::Point>* known,
                               kr::vector<krLinear::Point>& out)
{
    // The total is the known points plus the solved rows: 3 rows and known points 1 and 3 give 5
    // points, in the order row 0, known 1, row 1, known 3, row 2.
    const int k = known ? known->size() : 0;
    mutil::combine(X, mutil::gather(known, k + X.m_rows), out);
}

void MatrixUtil::combinePoints(const QltMatrix& X, const kr::map<int, krLinear::Point2>* known,
                               kr::vector<krLinear::Point2>& out)
{
    const int k = known ? known->size() : 0;
    mutil::combine(X, mutil::gather(known, k + X.m_rows), out);
}

// known may be null, in which case the whole system is solved. Its indices refer to the rows of A,
// and out gets one point per row.
bool MatrixUtil::solve(const QltMatrixBanded& A, const QltMatrix& B, kr::vector<krLinear::Point>& out,
                       const kr::map<int, krLinear::Point>* known)
{
    return mutil::solveBanded(A, B, out, known);
}

bool MatrixUtil::solve(const QltMatrixBanded& A, const QltMatrix& B, kr::vector<krLinear::Point2>& out,
                       const kr::map<int, krLinear::Point2>* known)
{
    return mutil::solveBanded(A, B, out, known);
}

// The two dense overloads differ only in the type of known, so a bare nullptr cannot choose
// between them; a null pointer must be typed.
bool MatrixUtil::solve(const QltMatrix& A, const QltMatrix& B, QltMatrix& X,
                       const kr::map<int, krLinear::Point>* known)
{
    return mutil::solveDense(A, B, X, known);
}

bool MatrixUtil::solve(const QltMatrix& A, const QltMatrix& B, QltMatrix& X,
                       const kr::map<int, krLinear::Point2>* known)
{
    return mutil::solveDense(A, B, X, known);
}

} // namespace TolvaneCM
