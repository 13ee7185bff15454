/* Gaussian elimination of a fitting system on dense row segments: the
 * pivot choice, the row operations and their order are those of the
 * sparse elimination (scaled partial pivoting, tiny multipliers skipped,
 * back substitution by ascending column), so the solution is the same to
 * the last bit; only the storage differs. Within a band of control points
 * the linked entries cost a pointer walk and an allocation per fill-in,
 * where a segment is one contiguous run of doubles. */
#include <cmath>

#include "NurbsKernel/C/fitting/nux_fitint.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_smat.h"

namespace {

using nuxfit::alloc;
using nuxfit::release;

/* Columns [start, end) of one row, held from column base on. */
struct ElimRow {
    double *d;
    int base, start, end, cap;
    double at(int c) const { return c >= start && c < end ? d[c - base] : 0.0; }
};

/* Segments larger than this (in doubles, all rows together, at the widest
 * the band can grow to under row exchanges) stay with the linked rows. */
const size_t kElimBudget = (size_t)1 << 22;

void row_reserve(ElimRow &r, int end)
{
    if (end - r.base <= r.cap)
        return;
    int cap = r.cap + r.cap / 2;
    if (cap < end - r.base)
        cap = end - r.base;
    double *d = alloc<double>((size_t)cap);
    for (int c = r.start; c < r.end; ++c)
        d[c - r.base] = r.d[c - r.base];
    release(r.d, (size_t)(r.cap > 0 ? r.cap : 1));
    r.d = d;
    r.cap = cap;
}

/* Makes the row's columns live up to end, the new ones zero. */
void row_extend(ElimRow &r, int end)
{
    if (end <= r.end)
        return;
    if (r.start >= r.end) {
        /* an empty row starts afresh where the new columns do */
        r.start = r.end = r.base = r.base > r.start ? r.base : r.start;
    }
    row_reserve(r, end);
    for (int c = r.end; c < end; ++c)
        r.d[c - r.base] = 0.0;
    r.end = end;
}

/* Largest |value| of a[0 .. n): four running maxima, as the order in
 * which a maximum is taken does not change it. */
double abs_max(const double *a, int n)
{
    double m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0;
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        const double x0 = std::fabs(a[i]), x1 = std::fabs(a[i + 1]);
        const double x2 = std::fabs(a[i + 2]), x3 = std::fabs(a[i + 3]);
        m0 = x0 > m0 ? x0 : m0;
        m1 = x1 > m1 ? x1 : m1;
        m2 = x2 > m2 ? x2 : m2;
        m3 = x3 > m3 ? x3 : m3;
    }
    for (; i < n; ++i) {
        const double x = std::fabs(a[i]);
        m0 = x > m0 ? x : m0;
    }
    m0 = m1 > m0 ? m1 : m0;
    m2 = m3 > m2 ? m3 : m2;
    return m2 > m0 ? m2 : m0;
}

double row_max(const ElimRow &r)
{
    return r.start < r.end ? abs_max(r.d + (r.start - r.base), r.end - r.start) : 0.0;
}

/* t[0 .. n) += x * s[0 .. n), answering the largest |value| of the new
 * t, so that the row is read once for both. */
double axpy_max(double *__restrict t, const double *__restrict s, double x, int n)
{
    double m0 = 0.0, m1 = 0.0;
    int i = 0;
    for (; i + 2 <= n; i += 2) {
        const double a0 = t[i] + x * s[i], a1 = t[i + 1] + x * s[i + 1];
        t[i] = a0;
        t[i + 1] = a1;
        const double x0 = std::fabs(a0), x1 = std::fabs(a1);
        m0 = x0 > m0 ? x0 : m0;
        m1 = x1 > m1 ? x1 : m1;
    }
    for (; i < n; ++i) {
        t[i] += x * s[i];
        const double x0 = std::fabs(t[i]);
        m0 = x0 > m0 ? x0 : m0;
    }
    return m1 > m0 ? m1 : m0;
}

/* Drops column j and, with it, the zeros left of it. */
void drop_lead(ElimRow &r, int j)
{
    if (r.start <= j)
        r.start = j + 1;
}

} // namespace

namespace nuxfit {

bool lsq_rows_solve(NUX_SMAT *M, double **X, int dim, int *flag)
{
    *flag = 0;
    if (!M || M->form != 1)
        return false;
    const int n = M->size;
    if (n <= 0 || n > M->dim)
        return false;
    /* band widths below and above the diagonal, columns past n included */
    int lo = 0, hi = 0;
    for (int r = 0; r < n; ++r) {
        const NUX_SMAT_ENT *e = M->rows[r].e;
        if (!e)
            continue;
        if (e->col < 0)
            return false;
        if (r - e->col > lo)
            lo = r - e->col;
        while (e->right)
            e = e->right;
        if (e->col - r > hi)
            hi = e->col - r;
    }
    /* partial pivoting keeps a row within lo + hi above its place */
    if ((size_t)n * (2 * (size_t)lo + (size_t)hi + 2) > kElimBudget)
        return false;

    Buf<ElimRow, 64> rows((size_t)n);
    for (int r = 0; r < n; ++r) {
        ElimRow &w = rows[(size_t)r];
        w.d = nullptr;
        w.cap = 0;
        const NUX_SMAT_ENT *e = M->rows[r].e;
        if (!e) {
            w.base = w.start = w.end = r;
            continue;
        }
        const NUX_SMAT_ENT *last = e;
        while (last->right)
            last = last->right;
        w.base = w.start = e->col;
        w.end = w.start;
        row_extend(w, last->col + 1);
        for (; e; e = e->right)
            w.d[e->col - w.base] = e->value;
        nux_smat_zero_row(M, r);
    }
    auto free_rows = [&]() {
        for (int r = 0; r < n; ++r)
            if (rows[(size_t)r].d)
                release(rows[(size_t)r].d, (size_t)rows[(size_t)r].cap);
    };

    const double tol = NUX_tol_mach;
    /* largest |value| of each row since the operation that last changed
     * it, < 0 unknown, as the sparse elimination keeps them */
    Buf<double, 64> rmax((size_t)n);
    for (int k = 0; k < n; ++k)
        rmax[(size_t)k] = -1.0;
    for (int j = 0; j < n; ++j) {
        if ((j + 1) % 100 == 0 && nux_check_abort()) {
            *flag = 1;
            free_rows();
            return true;
        }
        /* A row holds columns from its first one on, no more than lo left
         * of its place; an exchange moves such rows only within this
         * window, so no row beyond it reaches column j. */
        const int kend = n - j > lo + 1 ? j + lo + 1 : n;
        int piv = -1;
        double best = 0.0;
        for (int k = j; k < kend; ++k) {
            const ElimRow &w = rows[(size_t)k];
            const double v = w.at(j);
            if (v == 0.0)
                continue;
            const double mx = rmax[(size_t)k] >= 0.0 ? rmax[(size_t)k] : row_max(w);
            const double r = mx > 0.0 ? std::fabs(v) / mx : 0.0;
            if (r > best) {
                best = r;
                piv = k;
            }
        }
        if (piv < 0 || best <= tol) {
            *flag = 1;
            free_rows();
            return true;
        }
        if (piv != j) {
            const ElimRow t = rows[(size_t)piv];
            rows[(size_t)piv] = rows[(size_t)j];
            rows[(size_t)j] = t;
            for (int c = 0; c < dim; ++c) {
                const double x = X[piv][c];
                X[piv][c] = X[j][c];
                X[j][c] = x;
            }
            const double t2 = rmax[(size_t)piv];
            rmax[(size_t)piv] = rmax[(size_t)j];
            rmax[(size_t)j] = t2;
        }
        ElimRow &P = rows[(size_t)j];
        const double pv = P.at(j);
        drop_lead(P, j);
        for (int c = P.start; c < P.end; ++c)
            P.d[c - P.base] /= pv;
        for (int c = 0; c < dim; ++c)
            X[j][c] /= pv;
        for (int l = j + 1; l < kend; ++l) {
            ElimRow &T = rows[(size_t)l];
            const double v = T.at(j);
            if (v == 0.0)
                continue;
            drop_lead(T, j);
            for (int c = 0; c < dim; ++c)
                X[l][c] -= v * X[j][c];
            if (std::fabs(-v) < NUX_tol_mach) {
                rmax[(size_t)l] = -1.0;
                continue;
            }
            const double x = -v;
            row_extend(T, P.end);
            double *t = T.d;
            const double m0 = abs_max(t + (T.start - T.base), P.start - T.start);
            const double m1 = axpy_max(t + (P.start - T.base), P.d + (P.start - P.base), x,
                                       P.end - P.start);
            const double m2 = abs_max(t + (P.end - T.base), T.end - P.end);
            const double m01 = m1 > m0 ? m1 : m0;
            rmax[(size_t)l] = m2 > m01 ? m2 : m01;
        }
    }
    for (int i = n - 1; i >= 0; --i) {
        const ElimRow &w = rows[(size_t)i];
        const int end = w.end < n ? w.end : n;
        for (int c = w.start; c < end; ++c) {
            const double a = w.d[c - w.base];
            if (a == 0.0)
                continue;
            for (int k = 0; k < dim; ++k)
                X[i][k] -= a * X[c][k];
        }
    }
    free_rows();
    return true;
}

} // namespace nuxfit
