// Product and chain rules on grids of partial derivatives.
#include "NurbsKernel/C/surfaces/nux_d2grid.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace {

// Computes derivatives of sums, cross products, squared lengths, roots, quotients, inverses and
// compositions from derivative grids alone, without evaluating a surface. Each grid routine first
// turns the linked nodes into a flat table through nux_set_spt_ary, then applies the product or
// chain rule entry by entry. The routines build on each other: nux_D2_unit runs length, root and
// quotient in turn, and nux_D2_off puts a cross product before it and a sum after it. No state is
// kept; results go into nodes the caller has linked beforehand.
constexpr int kD2Max = 4;

int d2_imax(int a, int b) { return a > b ? a : b; }

// Keeps a triangle cut to the rectangle m x n. For m = 2, n = 1 the entry (1, 1) belongs to it but
// (2, 1), of total order 3, does not. Whenever (i, j) is in, so are the lower orders the product
// rule reads for it.
bool d2_in(int i, int j, int m, int n) { return i <= m && j <= n && i + j <= d2_imax(m, n); }

bool d2_orders_ok(int m, int n) { return m >= 0 && n >= 0 && m <= kD2Max && n <= kD2Max; }

double d2_C(int n, int k) { return nux_binom(n, k); }

// Points into the grid's own nodes, so writing through at() changes the grid. An entry is null
// where no node exists, and ok depends on the orders alone; this is why callers with several views
// of equal orders test just one of them.
struct D2View {
    double *p[25];
    bool ok;
    D2View(NUX_SNODE *g, int m, int n) { ok = nux_set_spt_ary(g, p, m, n) == 0; }
    double *at(int i, int j) const { return p[5 * i + j]; }
};

} // namespace

extern "C" {

// Walks down the first column along vnext and from there along unext, so rows need their unext
// links but only the first column needs vnext. The view is cleared before the orders are checked,
// and a caller that ignores -1 finds nulls.
int nux_set_spt_ary(NUX_SNODE *grid, double **view, int m, int n)
{
    for (int k = 0; k < 25; ++k)
        view[k] = nullptr;
    if (!d2_orders_ok(m, n))
        return -1;
    const int J = d2_imax(m, n);
    NUX_SNODE *row = grid;
    for (int j = 0; j <= n && row; ++j, row = row->vnext) {
        NUX_SNODE *p = row;
        for (int i = 0; i <= m && i <= J - j && p; ++i, p = p->unext)
            view[5 * i + j] = p->Pw;
    }
    return 0;
}

// Each entry depends only on the same entry of A and B, which makes overwriting either of them
// harmless.
void nux_D2_ApbB(NUX_SNODE *A, double b, NUX_SNODE *B, NUX_SNODE *out, int m, int n, int dim)
{
    D2View a(A, m, n), c(B, m, n), o(out, m, n);
    if (!a.ok)
        return;
    for (int i = 0; i <= m; ++i)
        for (int j = 0; j <= n; ++j)
            if (d2_in(i, j, m, n) && a.at(i, j) && c.at(i, j) && o.at(i, j))
                for (int d = 0; d < dim; ++d)
                    o.at(i, j)[d] = a.at(i, j)[d] + b * c.at(i, j)[d];
}

void nux_D2_AxB(NUX_SNODE *A, NUX_SNODE *B, NUX_SNODE *out, int m, int n)
{
    D2View a(A, m, n), c(B, m, n), o(out, m, n);
    if (!a.ok)
        return;
    // Only entries inside the triangle are filled. The writing pass repeats the same d2_in test
    // and so never copies an unset one.
    double res[25][3];
    for (int i = 0; i <= m; ++i)
        for (int j = 0; j <= n; ++j) {
            if (!d2_in(i, j, m, n))
                continue;
            double s[3] = {0, 0, 0}, x[3];
            for (int k = 0; k <= i; ++k)
                for (int l = 0; l <= j; ++l) {
                    if (!a.at(k, l) || !c.at(i - k, j - l))
                        continue;
                    nux_V_AxB(a.at(k, l), c.at(i - k, j - l), x);
                    // Leibniz weights in both directions. Entry (2, 0) becomes A x Buu + 2 Au x Bu
                    // + Auu x B; the order of the factors must stay, since the cross product
                    // changes sign when they are swapped.
                    const double w = d2_C(i, k) * d2_C(j, l);
                    for (int d = 0; d < 3; ++d)
                        s[d] += w * x[d];
                }
            std::memcpy(res[5 * i + j], s, sizeof s);
        }
    // Written after all sums so that out may be an input.
    for (int i = 0; i <= m; ++i)
        for (int j = 0; j <= n; ++j)
            if (d2_in(i, j, m, n) && o.at(i, j))
                std::memcpy(o.at(i, j), res[5 * i + j], sizeof res[0]);
}

// Uses the product rule on A . A, so entry (1, 0) comes out as 2 A . Au. A missing derivative
// counts as zero, and entries of s outside the triangle are left as they were.
void nux_D2_len2(NUX_SNODE *A, double *s, int m, int n, int dim)
{
    D2View a(A, m, n);
    if (!a.ok)
        return;
    for (int i = 0; i <= m; ++i)
        for (int j = 0; j <= n; ++j) {
            if (!d2_in(i, j, m, n))
                continue;
            double sum = 0.0;
            for (int k = 0; k <= i; ++k)
                for (int l = 0; l <= j; ++l) {
                    const double *x = a.at(k, l), *y = a.at(i - k, j - l);
                    if (!x || !y)
                        continue;
                    double dot = 0.0;
                    for (int d = 0; d < dim; ++d)
                        dot += x[d] * y[d];
                    sum += d2_C(i, k) * d2_C(j, l) * dot;
                }
            s[5 * i + j] = sum;
        }
}

void nux_D2_sqrt(const double *f, double *g, int m, int n, int *status)
{
    if (!d2_orders_ok(m, n))
        return;
    // The test also catches negative values. The later divisions by 2 g[0] rely on it; on this
    // path g is not written.
    if (f[0] < NUX_tol_mach) {
        int st = 0;
        nux_error(4195, 1, NUX_ERR_DEGENERATE, 2, &st);
        if (status)
            *status = NUX_ERR_DEGENERATE;
        return;
    }
    g[0] = std::sqrt(f[0]);
    const int J = d2_imax(m, n);
    // Goes by rising total order because each entry needs all lower ones of g. From g g = f, the
    // two terms holding the unknown give 2 g[0] g_ij and the rest is S. With f = 4, fu = 8, fuu =
    // 10: g = 2, gu = 8 / 4 = 2, S = 2 * 2 * 2 = 8 and guu = (10 - 8) / 4 = 0.5.
    for (int t = 1; t <= J; ++t)
        for (int i = t; i >= 0; --i) {
            const int j = t - i;
            if (!d2_in(i, j, m, n))
                continue;
            double S = 0.0;
            for (int k = 0; k <= i; ++k)
                for (int l = 0; l <= j; ++l)
                    if (!(k == 0 && l == 0) && !(k == i && l == j))
                        S += d2_C(i, k) * d2_C(j, l) * g[5 * k + l] * g[5 * (i - k) + (j - l)];
            g[5 * i + j] = (f[5 * i + j] - S) / (2.0 * g[0]);
        }
}

void nux_D2_Adf(NUX_SNODE *A, const double *f, NUX_SNODE *out, int m, int n, int dim, int *status)
{
    D2View a(A, m, n), o(out, m, n);
    if (!a.ok || !a.at(0, 0))
        return;
    double l1 = 0.0;
    for (int d = 0; d < dim; ++d)
        l1 += std::fabs(a.at(0, 0)[d]);
    // The limit grows with the size of A, so a divisor is judged against what it divides.
    // NUX_tol_mach inside the bracket keeps the limit positive when A is zero.
    if (std::fabs(f[0]) < NUX_tol_mach * (l1 + NUX_tol_mach)) {
        int st = 0;
        nux_error(4191, 1, NUX_ERR_DEGENERATE, 2, &st);
        if (status)
            *status = NUX_ERR_DEGENERATE;
        return;
    }
    for (int i = 0; i <= m; ++i)
        for (int j = 0; j <= n; ++j) {
            if (!d2_in(i, j, m, n) || !o.at(i, j) || !a.at(i, j))
                continue;
            for (int d = 0; d < dim; ++d) {
                // Solves A = f Q for the newest entry of Q, reading A's entry before it is
                // overwritten and lower entries of Q from out. With A = 6, Au = 4, f = 2, fu = 1:
                // Q = 3 and Qu = (4 - 1 * 3) / 2 = 0.5.
                double v = a.at(i, j)[d];
                for (int k = 0; k <= i; ++k)
                    for (int l = 0; l <= j; ++l)
                        if (!(k == 0 && l == 0) && o.at(i - k, j - l))
                            v -= d2_C(i, k) * d2_C(j, l) * f[5 * k + l] * o.at(i - k, j - l)[d];
                o.at(i, j)[d] = v / f[0];
            }
        }
}

// The squared length is turned into the length in place before the division. st catches a
// vanishing length even when the caller passes no status, and out is then untouched.
void nux_D2_unit(NUX_SNODE *A, NUX_SNODE *out, int m, int n, int dim, int *status)
{
    double s[25] = {0};
    nux_D2_len2(A, s, m, n, dim);
    int st = 0;
    nux_D2_sqrt(s, s, m, n, &st);
    if (st) {
        if (status)
            *status = st;
        return;
    }
    nux_D2_Adf(A, s, out, m, n, dim, status);
}

// Starting the same grid one node further along unext or vnext reads it as the grid of Su or Sv,
// which is why S needs one order more than the result. out serves as work space for the normal
// before S is read again, so it must not be S. After a failure it holds the raw cross product.
void nux_D2_off(NUX_SNODE *S, double d, int flag, NUX_SNODE *out, int m, int n, int *status)
{
    if (!S || !S->unext || !S->vnext)
        return;
    nux_D2_AxB(S->unext, S->vnext, out, m, n);
    int st = 0;
    nux_D2_unit(out, out, m, n, 3, &st);
    if (st) {
        if (status)
            *status = st;
        return;
    }
    nux_D2_ApbB(S, flag ? -d : d, out, out, m, n, 3);
}

int nux_D2_inv1(NUX_SNODE *F, NUX_SNODE *out)
{
    if (!F || !F->unext || !F->vnext || !out || !out->unext || !out->vnext)
        return 1;
    // unext holds (su, tu) and vnext holds (sv, tv); the result stores (us, vs) and (ut, vt) in
    // the same places. For s = 2u, t = 4v this gives (0.5, 0) and (0, 0.25).
    const double a = F->unext->Pw[0], cp = F->unext->Pw[1];
    const double b = F->vnext->Pw[0], c = F->vnext->Pw[1];
    const double det = a * c - cp * b;
    if (det == 0.0)
        return 1;
    out->unext->Pw[0] = c / det;
    out->unext->Pw[1] = -cp / det;
    out->vnext->Pw[0] = -b / det;
    out->vnext->Pw[1] = a / det;
    return 0;
}

// Needs out apart from F, since the first derivatives of F are read again after nux_D2_inv1 has
// written out. A failure further down can leave those first-order nodes already filled.
int nux_D2_inv2(NUX_SNODE *F, NUX_SNODE *out)
{
    if (nux_D2_inv1(F, out) != 0)
        return 1;
    D2View f(F, 2, 2), o(out, 2, 2);
    if (!f.at(2, 0) || !f.at(1, 1) || !f.at(0, 2) || !o.at(2, 0) || !o.at(1, 1) || !o.at(0, 2))
        return 1;
    const double a = f.at(1, 0)[0], b = f.at(1, 0)[1], e = f.at(0, 1)[0], ff = f.at(0, 1)[1];
    const double *Fuu = f.at(2, 0), *Fuv = f.at(1, 1), *Fvv = f.at(0, 2);
    for (int comp = 0; comp < 2; ++comp) {
        // (Gs, Gt) of this component: the inverse's first derivatives.
        const double Gs = o.at(1, 0)[comp], Gt = o.at(0, 1)[comp];
        // Differentiating G(F(u, v)) = (u, v) twice gives one equation each for uu, uv and vv,
        // with Gss, Gst and Gtt as unknowns. The matrix is the same for both components but is
        // rebuilt each time, so nothing depends on the solver leaving it intact.
        double r0[3] = {a * a, 2 * a * b, b * b}, r1[3] = {a * e, b * e + a * ff, b * ff},
               r2[3] = {e * e, 2 * e * ff, ff * ff};
        double *rows[3] = {r0, r1, r2};
        double rhs[3] = {-(Gs * Fuu[0] + Gt * Fuu[1]), -(Gs * Fuv[0] + Gt * Fuv[1]), -(Gs * Fvv[0] + Gt * Fvv[1])};
        double X[3];
        // Here a nonzero return means success, the reverse of nux_slv_eqn3.
        if (!nux_slv_nxn(rows, rhs, X, 3))
            return 1;
        o.at(2, 0)[comp] = X[0];
        o.at(1, 1)[comp] = X[1];
        o.at(0, 2)[comp] = X[2];
    }
    return 0;
}

void nux_D2_crv_srf(NUX_CPOINT *crv, NUX_SNODE *S, NUX_CPOINT *out, int k, int dim)
{
    const int K = k < kD2Max ? k : kD2Max;
    D2View s(S, K, K);
    double u[5] = {0, 0, 0, 0, 0}, v[5] = {0, 0, 0, 0, 0};
    NUX_CPOINT *c = crv;
    // The chain is copied before any output, and orders it does not reach stay zero.
    for (int i = 0; i <= K && c; ++i, c = c->next) {
        u[i] = c->P[0];
        v[i] = c->P[1];
    }
    auto S_ = [&](int i, int j, int d) { return s.at(i, j) ? s.at(i, j)[d] : 0.0; };
    NUX_CPOINT *o = out;
    for (int r = 0; r <= k && o; ++r, o = o->next)
        for (int d = 0; d < dim; ++d) {
            double x = 0.0;
            const double u1 = u[1], v1 = v[1], u2 = u[2], v2 = v[2], u3 = u[3], v3 = v[3], u4 = u[4], v4 = v[4];
            // Chain rule written out by order. For S = u v with u = t, v = t * t at t = 1, the
            // inputs are u1 = 1, v1 = 2, v2 = 2 and Su = Sv = Suv = 1; order 2 gives 2 + 2 * 1 * 2
            // = 6, the second derivative of t cubed.
            switch (r) {
            case 0:
                x = S_(0, 0, d);
                break;
            case 1:
                x = u1 * S_(1, 0, d) + v1 * S_(0, 1, d);
                break;
            case 2:
                x = u2 * S_(1, 0, d) + v2 * S_(0, 1, d) + u1 * u1 * S_(2, 0, d) + 2 * u1 * v1 * S_(1, 1, d) +
                    v1 * v1 * S_(0, 2, d);
                break;
            case 3:
                x = u3 * S_(1, 0, d) + v3 * S_(0, 1, d) + 3 * u1 * u2 * S_(2, 0, d) +
                    3 * (u2 * v1 + u1 * v2) * S_(1, 1, d) + 3 * v1 * v2 * S_(0, 2, d) + u1 * u1 * u1 * S_(3, 0, d) +
                    3 * u1 * u1 * v1 * S_(2, 1, d) + 3 * u1 * v1 * v1 * S_(1, 2, d) + v1 * v1 * v1 * S_(0, 3, d);
                break;
            case 4:
                x = u4 * S_(1, 0, d) + v4 * S_(0, 1, d) + (4 * u1 * u3 + 3 * u2 * u2) * S_(2, 0, d) +
                    (4 * u3 * v1 + 6 * u2 * v2 + 4 * u1 * v3) * S_(1, 1, d) + (4 * v1 * v3 + 3 * v2 * v2) * S_(0, 2, d) +
                    6 * u1 * u1 * u2 * S_(3, 0, d) + (12 * u1 * u2 * v1 + 6 * u1 * u1 * v2) * S_(2, 1, d) +
                    (6 * u2 * v1 * v1 + 12 * u1 * v1 * v2) * S_(1, 2, d) + 6 * v1 * v1 * v2 * S_(0, 3, d) +
                    u1 * u1 * u1 * u1 * S_(4, 0, d) + 4 * u1 * u1 * u1 * v1 * S_(3, 1, d) +
                    6 * u1 * u1 * v1 * v1 * S_(2, 2, d) + 4 * u1 * v1 * v1 * v1 * S_(1, 3, d) +
                    v1 * v1 * v1 * v1 * S_(0, 4, d);
                break;
            default:
                x = 0.0; // orders above 4
                break;
            }
            o->P[d] = x;
        }
}

} // extern "C"
