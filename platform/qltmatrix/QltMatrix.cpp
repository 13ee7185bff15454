/*
 * Solves linear systems, multiplies matrices and fits least squares on flat arrays of doubles.
 * Banded systems go through a hand-written LU factorisation that works in per-thread scratch
 * arrays; dense solves, products and least squares map the matrix storage as Eigen views and leave
 * the arithmetic to Eigen. Those dense results are built in a temporary and copied out last, so
 * the inputs have been read before the output is resized. A computed solution is scanned for
 * infinities and NaN before the answer is true.
 */
#include "qltmatrix/QltMatrix.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <limits>

#include <Eigen/Cholesky>
#include <Eigen/Core>
#include <Eigen/LU>
#include <Eigen/QR>

namespace {

using EMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic>;
using EMap = Eigen::Map<EMatrix>;
using ECMap = Eigen::Map<const EMatrix>;

// Widens each factor before multiplying, so a large product does not overflow int; a negative
// dimension counts as 0.
size_t count(int a, int b)
{
    return static_cast<size_t>(std::max(a, 0)) * static_cast<size_t>(std::max(b, 0));
}

// Maps the storage without copying, which works because Eigen's default order is column-major too.
// The map dangles once the matrix is redimensioned.
ECMap view(const QltMatrix& m)
{
    return ECMap(m.data(), m.m_rows, m.m_cols);
}
EMap view(QltMatrix& m)
{
    return EMap(m.data(), m.m_rows, m.m_cols);
}

bool allFinite(const QltMatrix& m)
{
    const double* d = m.data();
    const size_t n = count(m.m_rows, m.m_cols);
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(d[i]))
            return false;
    return true;
}

// Resizing discards the old elements of `to`, so `from` has to own its data and not be a view of
// `to`.
void assign(QltMatrix& to, const EMatrix& from)
{
    to.Dimension(static_cast<int>(from.rows()), static_cast<int>(from.cols()));
    if (from.size() > 0)
        view(to) = from;
}

} // namespace

// ---------------------------------------------------------------------------

QltGenericMatrix::~QltGenericMatrix() = default;

void QltGenericMatrix::SetZero()
{
    std::fill(m_data.begin(), m_data.end(), 0.0);
}

// ---------------------------------------------------------------------------

QltMatrix::~QltMatrix() = default;

void QltMatrix::Dimension(int rows, int cols, int, int)
{
    m_rows = std::max(rows, 0);
    m_cols = std::max(cols, 0);
    m_lower = -1;
    m_upper = -1;
    m_data.assign(count(m_rows, m_cols), 0.0);
}

void QltMatrix::DimensionSquare(int n, int lower, int upper)
{
    Dimension(n, n, lower, upper);
}

void QltMatrix::SetIdentity()
{
    SetZero();
    const int k = std::min(m_rows, m_cols);
    for (int i = 0; i < k; ++i)
        (*this)(i, i) = 1.0;
}

// ---------------------------------------------------------------------------
// Band storage: row i holds columns i-lower … i+upper at i*(lower+upper+1).

QltMatrixBanded::~QltMatrixBanded() = default;

double& QltMatrixBanded::outOfBand(int row, int col)
{
    assert(inBand(row, col) && "element outside the band");
    (void)row;
    (void)col;
    // Cleared on each call, so a value stored through an earlier out-of-band reference is not read
    // back here.
    m_scratch = 0.0;
    return m_scratch;
}

double QltMatrixBanded::outOfBandValue(int row, int col) const
{
    assert(inBand(row, col) && "element outside the band");
    (void)row;
    (void)col;
    return 0.0;
}

void QltMatrixBanded::Dimension(int rows, int cols, int lower, int upper)
{
    assert(rows == cols && "a banded matrix is square");
    DimensionSquare(std::min(rows, cols), lower, upper);
}

void QltMatrixBanded::DimensionSquare(int n, int lower, int upper)
{
    n = std::max(n, 0);
    const int full = std::max(n - 1, 0);
    m_rows = n;
    m_cols = n;
    // A negative width means the full band, and a width beyond n-1 is cut to it. With n = 4, lower
    // = -1 and upper = 9 both become 3, so each row stores 7 slots and the whole matrix 28.
    m_lower = lower < 0 ? full : std::min(lower, full);
    m_upper = upper < 0 ? full : std::min(upper, full);
    m_data.assign(count(n, m_lower + m_upper + 1), 0.0);
}

void QltMatrixBanded::SetIdentity()
{
    SetZero();
    for (int i = 0; i < m_rows; ++i)
        (*this)(i, i) = 1.0;
}

// ---------------------------------------------------------------------------
// Banded LU with partial pivoting. The factors live in column-major band
// storage with room for the fill-in that row interchanges bring: U gets
// lower+upper super-diagonals, L keeps its multipliers below the diagonal.

namespace {

// Length-fixed inner loops: the elimination and solves of the common narrow
// bands (KL, KU >= 0) run unrolled; KL = KU = -1 takes the widths at run
// time. Each element sees the same operations in the same order either way.
template <int K> struct BandLen {
    static constexpr int get(int) { return K; }
};
template <> struct BandLen<-1> {
    static int get(int k) { return k; }
};

// c[p + 1] -= l[p] * t for p < len, with len = K where the band is full.
template <int K> inline void bandAxpy(double* c, const double* l, double t, int len)
{
    // In the fixed-width instances the loop bound is a compile-time constant, which lets the
    // compiler unroll it. Near the matrix edge len is shorter than K and the plain loop below
    // takes over.
    if (K >= 0 && len == K) {
        for (int p = 0; p < BandLen<K>::get(len); ++p)
            c[p] -= l[p] * t;
        return;
    }
    for (int p = 0; p < len; ++p)
        c[p] -= l[p] * t;
}

template <int KL, int KU>
bool bandSolve(const QltMatrixBanded& A, const QltMatrix& B, QltMatrix& X)
{
    const int n = A.m_rows;
    const int m = B.m_cols;
    const int kl = BandLen<KL>::get(A.m_lower);
    const int ku = BandLen<KU>::get(A.m_upper);
    const int kv = kl + ku;
    constexpr int KV = KL >= 0 && KU >= 0 ? KL + KU : -1;
    // Each column needs kv slots above the diagonal, the diagonal itself and kl below. With kl =
    // ku = 1 and n = 3, ld is 4 and kv is 2: 12 slots, with element (0, 2), which only fill-in can
    // reach, at 2·3 + 2 + 0 = 8.
    const ptrdiff_t ld = 2 * kl + ku + 1;
    // Element (r, c) lives at ab[c·(ld − 1) + kv + r]: a column of the band
    // is contiguous, a row steps by ld − 1. The work arrays stay with the
    // thread between solves: the fitters solve thousands of small systems.
    thread_local std::vector<double> ab;
    thread_local std::vector<int> piv;
    // The array still holds the previous solve's factors, and the fill-in slots are not written by
    // the copy below, so all of it must start at zero.
    ab.assign(static_cast<size_t>(ld) * static_cast<size_t>(n), 0.0);
    piv.resize(static_cast<size_t>(n));
    double* const base = ab.data();
    auto col = [&](int c) { return base + static_cast<ptrdiff_t>(c) * (ld - 1) + kv; };
    {
        const double* src = A.data();
        const int w = kl + ku + 1;
        // Stored row i begins at column i-kl, hence the offset j - i + kl. The clamped range skips
        // the corner slots that lie outside the matrix.
        for (int i = 0; i < n; ++i, src += w)
            for (int j = std::max(0, i - kl); j <= std::min(n - 1, i + ku); ++j)
                col(j)[i] = src[j - i + kl];
    }

    // L⁻¹ with the row interchanges goes along with the elimination: each
    // right-hand element sees the same updates in the same order as in a
    // pass of its own afterwards, and the two chains of dependent
    // operations overlap.
    X = B;
    double* const x = X.data();
    const ptrdiff_t ldx = n;
    int ju = 0;
    for (int j = 0; j < n; ++j) {
        double* const cj = col(j); // cj[r]: element (r, j)
        const int km = std::min(kl, n - 1 - j);
        int jp = 0;
        double best = std::fabs(cj[j]);
        // Rows further down than km hold zeros in this column. The strict comparison keeps the
        // upper row on a tie.
        for (int p = 1; p <= km; ++p) {
            const double v = std::fabs(cj[j + p]);
            if (v > best) {
                best = v;
                jp = p;
            }
        }
        piv[static_cast<size_t>(j)] = j + jp;
        if (!(best != 0.0)) // zero (or NaN) pivot
            return false;
        // The last column the elimination can touch. A row swapped up from j+jp reaches column
        // j+jp+ku: with ku = 1, j = 0 and jp = 1 that is column 2, one past the original band. The
        // maximum keeps the reach of earlier swaps.
        ju = std::max(ju, std::min(j + ku + jp, n - 1));
        // Columns left of j are not swapped, so their multipliers stay in the order of their own
        // step. This is sound because the right-hand sides are swapped and reduced step by step in
        // the same order.
        if (jp != 0)
            for (int c = j; c <= ju; ++c)
                std::swap(col(c)[j], col(c)[j + jp]);
        if (km > 0) {
            // The multipliers overwrite the entries they eliminate. With km = 0 there is nothing
            // below the pivot, and jp is 0 as well, so the right-hand sides need no swap either.
            const double r = 1.0 / cj[j];
            double* const l = cj + j + 1;
            for (int p = 0; p < km; ++p)
                l[p] *= r;
            // t is the pivot row's entry in column c, read after the swap; a zero one would change
            // nothing and is skipped.
            for (int c = j + 1; c <= ju; ++c) {
                double* const cc = col(c) + j;
                const double t = cc[0];
                if (t != 0.0)
                    bandAxpy<KL>(cc + 1, l, t, km);
            }
            for (int k = 0; k < m; ++k) {
                double* const b = x + k * ldx;
                if (jp != 0)
                    std::swap(b[j + jp], b[j]);
                const double t = b[j];
                if (t != 0.0)
                    bandAxpy<KL>(b + j + 1, l, t, km);
            }
        }
    }

    // U⁻¹ (kv super-diagonals); every right-hand column in one pass.
    for (int j = n - 1; j >= 0; --j) {
        const double* const cj = col(j);
        const int top = std::max(0, j - kv);
        const double d = cj[j];
        for (int k = 0; k < m; ++k) {
            double* const b = x + k * ldx;
            b[j] /= d;
            const double t = b[j];
            if (t != 0.0)
                bandAxpy<KV>(b + top, cj + top, t, j - top);
        }
    }
    // The pivot test stops exact zeros; overflow from a nearly singular matrix shows only in the
    // result and is caught here.
    return allFinite(X);
}

} // namespace

bool Solve(const QltMatrixBanded& A, const QltMatrix& B, QltMatrix& X)
{
    const int n = A.m_rows;
    if (A.m_cols != n || B.m_rows != n)
        return false;
    if (n == 0) {
        X.Dimension(0, B.m_cols);
        return true;
    }
    // The blenders' pentadiagonal and the smoothers' and deformers'
    // heptadiagonal systems.
    if (A.m_lower == 2 && A.m_upper == 2)
        return bandSolve<2, 2>(A, B, X);
    if (A.m_lower == 3 && A.m_upper == 3)
        return bandSolve<3, 3>(A, B, X);
    return bandSolve<-1, -1>(A, B, X);
}

bool Solve(const QltMatrix& A, const QltMatrix& B, QltMatrix& X)
{
    const int n = A.m_rows;
    if (A.m_cols != n || B.m_rows != n)
        return false;
    const int m = B.m_cols;
    if (n == 0) {
        X.Dimension(0, m);
        return true;
    }
    EMatrix result;
    bool solved = false;
    if (A.m_attributes & kQltSymmetric) {
        // Cholesky reads just the lower triangle, so a wrong symmetry promise goes unnoticed. It
        // fails for a matrix that is not positive definite, and LU then starts again from A, which
        // is unchanged.
        Eigen::LLT<EMatrix> llt(view(A));
        if (llt.info() == Eigen::Success) {
            result = llt.solve(view(B));
            solved = true;
        }
    }
    if (!solved) {
        Eigen::PartialPivLU<EMatrix> lu(view(A));
        // PartialPivLU does not report singularity itself, so the diagonal of U is searched for an
        // exact zero before dividing by it.
        const auto diag = lu.matrixLU().diagonal();
        for (Eigen::Index i = 0; i < diag.size(); ++i)
            if (!(diag[i] != 0.0))
                return false;
        result = lu.solve(view(B));
    }
    assign(X, result);
    return allFinite(X);
}

// ---------------------------------------------------------------------------

namespace {

// Sets the result shape even when the inner sizes differ. P of 2×3 transposed times Q of 2×4 has
// inner sizes 2 and 2, giving 3×4.
bool productShape(const QltMatrix& P, const QltMatrix& Q, bool tP, bool tQ, int& rows, int& cols)
{
    const int inner1 = tP ? P.m_rows : P.m_cols;
    const int inner2 = tQ ? Q.m_cols : Q.m_rows;
    rows = tP ? P.m_cols : P.m_rows;
    cols = tQ ? Q.m_rows : Q.m_cols;
    return inner1 == inner2;
}

// Returning a plain matrix evaluates the product here, while the views are still alive. Each
// transpose case is a different Eigen expression type, hence the four branches.
EMatrix product(const QltMatrix& P, const QltMatrix& Q, bool tP, bool tQ)
{
    const ECMap p = view(P), q = view(Q);
    if (tP && tQ)
        return p.transpose() * q.transpose();
    if (tP)
        return p.transpose() * q;
    if (tQ)
        return p * q.transpose();
    return p * q;
}

} // namespace

bool Product(const QltMatrix& P, const QltMatrix& Q, bool transposeP, bool transposeQ, QltMatrix& R)
{
    int rows = 0, cols = 0;
    if (!productShape(P, Q, transposeP, transposeQ, rows, cols))
        return false;
    // A temporary first: R may be P or Q.
    EMatrix r = product(P, Q, transposeP, transposeQ);
    assign(R, r);
    return true;
}

bool ProductEx(double alpha, const QltMatrix& P, const QltMatrix& Q, bool transposeP, bool transposeQ,
               double beta, QltMatrix& R)
{
    int rows = 0, cols = 0;
    if (!productShape(P, Q, transposeP, transposeQ, rows, cols))
        return false;
    // With beta 0 the old R is never read, so its shape and even NaN content do not matter.
    if (beta != 0.0 && (R.m_rows != rows || R.m_cols != cols))
        return false;
    EMatrix r = alpha * product(P, Q, transposeP, transposeQ);
    if (beta != 0.0)
        r += beta * view(static_cast<const QltMatrix&>(R));
    assign(R, r);
    return true;
}

// ---------------------------------------------------------------------------

bool MinNormLeastSquares(QltMatrix& A, QltMatrix& B, int* pivots, double tolerance, int& rank, QltMatrix& X)
{
    // Also runs after a late failure, where it resets a rank already set by the decomposition; X
    // then still holds the non-finite result.
    auto fail = [&]() {
        if (A.m_rows > 0 && A.m_cols > 0)
            A(0, 0) = std::numeric_limits<double>::quiet_NaN();
        rank = 0;
        return false;
    };
    rank = 0;
    if (A.m_rows != B.m_rows || !allFinite(A) || !allFinite(B))
        return fail();
    const int cols = A.m_cols;
    // With no equations every X fits, and zero has the smallest norm. The pivots become the
    // identity order.
    if (A.m_rows == 0 || cols == 0) {
        X.Dimension(cols, B.m_cols);
        X.SetZero();
        for (int i = 0; i < cols; ++i)
            if (pivots)
                pivots[i] = i;
        return true;
    }
    Eigen::CompleteOrthogonalDecomposition<EMatrix> cod;
    // Set before compute because the decomposition uses the rank while it reduces the matrix. A
    // zero, negative or non-finite tolerance leaves Eigen's default threshold.
    if (tolerance > 0.0 && std::isfinite(tolerance))
        cod.setThreshold(tolerance);
    cod.compute(view(static_cast<const QltMatrix&>(A)));
    rank = static_cast<int>(cod.rank());
    if (pivots) {
        const auto& idx = cod.colsPermutation().indices();
        // Entry i names the column of A that the decomposition moved to place i.
        for (int i = 0; i < cols; ++i)
            pivots[i] = static_cast<int>(idx[i]);
    }
    EMatrix x = cod.solve(view(static_cast<const QltMatrix&>(B)));
    assign(X, x);
    if (!allFinite(X))
        return fail();
    return true;
}
