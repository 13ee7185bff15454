/* Closed-form candidates of Bezier spans against lines, circles, spheres
 * and points. */
#include "NurbsKernel/C/intersect/nux_xbez.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace {

/* A power-form polynomial with room for its degree. */
struct XbPoly {
    double local[72];
    double *c = local;
    int cap = 72;
    int d = -1;
    explicit XbPoly(int deg) { reserve(deg); }
    XbPoly(const XbPoly &) = delete;
    XbPoly &operator=(const XbPoly &) = delete;
    ~XbPoly()
    {
        if (c != local)
            nux_dal_dbl(&c, cap);
    }
    void reserve(int deg)
    {
        if (deg + 1 > cap) {
            if (c != local)
                nux_dal_dbl(&c, cap);
            cap = deg + 1;
            c = nux_al_dbl(cap);
        }
        d = deg;
        std::memset(c, 0, sizeof(double) * (size_t)(deg + 1));
    }
    double l1() const
    {
        double s = 0.0;
        for (int i = 0; i <= d; ++i)
            s += std::fabs(c[i]);
        return s;
    }
};

/* Binomial coefficient as a double (small arguments): the kernel's table
 * where it has the row (the same integers), else the product formula. */
double xb_binom(int n, int k)
{
    if (n < NUX_BINOM_ROWS && NUX_binom[n])
        return NUX_binom[n][k];
    double r = 1.0;
    for (int i = 1; i <= k; ++i)
        r = r * (n - k + i) / i;
    return r;
}

/* Bernstein coefficients b[0..n] on [0, 1] to power form. */
void xb_bern_to_pow(const double *b, int n, XbPoly &out)
{
    out.reserve(n);
    if (n < NUX_BINOM_ROWS && NUX_binom[n]) {
        // The same sums from the table's rows (a sign flip is exact).
        if (n == 3) {
            const double *r0 = NUX_binom[0], *r1 = NUX_binom[1], *r2 = NUX_binom[2], *r3 = NUX_binom[3];
            out.c[0] = r3[0] * (0.0 + r0[0] * b[0]);
            out.c[1] = r3[1] * (0.0 - r1[0] * b[0] + r1[1] * b[1]);
            out.c[2] = r3[2] * (0.0 + r2[0] * b[0] - r2[1] * b[1] + r2[2] * b[2]);
            out.c[3] = r3[3] * (0.0 - r3[0] * b[0] + r3[1] * b[1] - r3[2] * b[2] + r3[3] * b[3]);
            return;
        }
        for (int k = 0; k <= n; ++k) {
            const double *row = NUX_binom[k];
            double s = 0.0;
            for (int i = 0; i <= k; ++i) {
                const double t = row[i] * b[i];
                s = (k - i) & 1 ? s - t : s + t;
            }
            out.c[k] = NUX_binom[n][k] * s;
        }
        return;
    }
    for (int k = 0; k <= n; ++k) {
        double s = 0.0;
        for (int i = 0; i <= k; ++i)
            s += ((k - i) % 2 ? -1.0 : 1.0) * xb_binom(k, i) * b[i];
        out.c[k] = xb_binom(n, k) * s;
    }
}

/* out += a b at fixed degrees (D 0: those of a and b), so that the
 * common cubic spans unroll; the sums in the same order. */
template <int D> void xb_mul_at(const double *a, int da, const double *b, int db, double *out)
{
    const int na = D > 0 ? D : da, nb = D > 0 ? D : db;
    for (int i = 0; i <= na; ++i)
        for (int j = 0; j <= nb; ++j)
            out[i + j] += a[i] * b[j];
}

void xb_mul(const XbPoly &a, const XbPoly &b, XbPoly &out)
{
    out.reserve(a.d + b.d);
    if (a.d == 3 && b.d == 3)
        xb_mul_at<3>(a.c, 3, b.c, 3, out.c);
    else
        xb_mul_at<0>(a.c, a.d, b.c, b.d, out.c);
}

/* out += f * a */
void xb_add(XbPoly &out, const XbPoly &a, double f)
{
    for (int i = 0; i <= a.d && i <= out.d; ++i)
        out.c[i] += f * a.c[i];
}

void xb_deriv(const XbPoly &a, XbPoly &out)
{
    out.reserve(a.d > 0 ? a.d - 1 : 0);
    for (int i = 1; i <= a.d; ++i)
        out.c[i - 1] = i * a.c[i];
}

/* F' W - F W' (the numerator of (F / W)'), degree dF + dW - 1. */
void xb_quot_num(const XbPoly &F, const XbPoly &W, XbPoly &out)
{
    XbPoly dF(F.d), dW(W.d), t(F.d + W.d);
    xb_deriv(F, dF);
    xb_deriv(W, dW);
    out.reserve(F.d + W.d);
    xb_mul(dF, W, t);
    xb_add(out, t, 1.0);
    xb_mul(F, dW, t);
    xb_add(out, t, -1.0);
    /* The top coefficient of the sum is always zero. */
    if (out.d > 0)
        --out.d;
}

/* Power forms of w_i (P_i - C) . e for up to three directions e, and of
 * the weights. */
struct XbSpan {
    int m = 0;
    double P[64][3], w[64];
    bool ok = false;
    explicit XbSpan(const NUX_SPLINE *s)
    {
        if (!s || !s->node0 || s->m < 1 || s->m > 63)
            return;
        m = s->m;
        const NUX_CNODE *nd = s->node0;
        for (int i = 0; i <= m; ++i, nd = nd->next) {
            if (!nd || !nd->Pw)
                return;
            nux_cnode_real_in(s, nd, P[i], &w[i]);
        }
        ok = true;
    }
    void proj(const double *C, const double *e, XbPoly &out) const
    {
        double b[64];
        b[0] = 0.0; // gcc cannot see that the loop below writes it
        for (int i = 0; i <= m; ++i)
            b[i] = w[i] * ((P[i][0] - C[0]) * e[0] + (P[i][1] - C[1]) * e[1] +
                           (P[i][2] - C[2]) * e[2]);
        xb_bern_to_pow(b, m, out);
    }
    void weight(XbPoly &out) const { xb_bern_to_pow(w, m, out); }
};

/* |w (P - C)|^2 in power form (degree 2 m). */
void xb_norm2(const XbSpan &S, const double *C, XbPoly &out)
{
    static const double ex[3] = {1, 0, 0}, ey[3] = {0, 1, 0}, ez[3] = {0, 0, 1};
    const int m = S.m;
    XbPoly Xa(m), t(2 * m);
    out.reserve(2 * m);
    for (const double *e : {ex, ey, ez}) {
        S.proj(C, e, Xa);
        xb_mul(Xa, Xa, t);
        xb_add(out, t, 1.0);
    }
}

/* F -= r^2 W^2, with W^2 into W2 (the constant 1 for unit weights, which
 * needs no products). */
void xb_sub_r2W2(const XbSpan &S, bool rat, double r, XbPoly &W, XbPoly &W2, XbPoly &F)
{
    if (rat) {
        S.weight(W);
        xb_mul(W, W, W2);
        xb_add(F, W2, -r * r);
    } else {
        W2.c[0] = 1.0;
        F.c[0] -= r * r;
    }
}

/* Turns e1 (and with it e2) about the unit line direction U to point at
 * the control point farthest across the line, so that a span in a plane
 * through the line lies along e1 alone. Unchanged when every control point
 * is on the line. */
void xb_across_to_span(const XbSpan &S, const double *O, const double *U, double *e1, double *e2)
{
    double best = 0.0, A[3] = {0, 0, 0};
    for (int i = 0; i <= S.m; ++i) {
        double d[3], x[3];
        for (int k = 0; k < 3; ++k)
            d[k] = S.P[i][k] - O[k];
        const double a = d[0] * U[0] + d[1] * U[1] + d[2] * U[2];
        for (int k = 0; k < 3; ++k)
            x[k] = d[k] - a * U[k];
        const double q = x[0] * x[0] + x[1] * x[1] + x[2] * x[2];
        if (q > best) {
            best = q;
            std::memcpy(A, x, sizeof A);
        }
    }
    if (!(best > 0.0) || !std::isfinite(best))
        return;
    const double l = std::sqrt(best);
    for (int k = 0; k < 3; ++k)
        e1[k] = A[k] / l;
    e2[0] = U[1] * e1[2] - U[2] * e1[1];
    e2[1] = U[2] * e1[0] - U[0] * e1[2];
    e2[2] = U[0] * e1[1] - U[1] * e1[0];
}

/* Roots of p in [0, 1] (ends included) appended at roots + *n. */
void xb_roots(const XbPoly &p, double *roots, int *n)
{
    const int k = nux_ply_zero(p.c, p.d, 0.0, 1, 1.0, 1, roots + *n);
    if (k > 0)
        *n += k;
}

double xb_dot(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/* Candidate lists of an implicit function F along the span: roots of F
 * (list 1) and of the numerator of (F / W^k)' (list 2, Wk = W^k), each -1
 * when its polynomial vanishes within vanish (in F's own units). */
void xb_implicit_lists(NUX_SPLINE *span, const XbPoly &F, const XbPoly &Wk, double *l1, int *n1, double *l2,
                       int *n2, double vanish = NUX_tol_dist)
{
    *n1 = *n2 = 0;
    if (!span->rat && F.l1() > vanish) {
        // Both lists at once: the stationary points bracket the crossings.
        XbPoly G(F.d > 0 ? F.d - 1 : 0);
        xb_deriv(F, G);
        if (G.l1() > vanish) {
            int nd = 0;
            int n = nux_ply_zero_dd(F.c, F.d, 0.0, 1, 1.0, 1, l1, l2, &nd);
            n = n > 0 ? n : 0;
            nd = nd > 0 ? nd : 0;
            nux_ply_zero_corr_x(span, F.c, F.d, 0.0, 1.0, l1, &n);
            nux_ply_zero_corr_x(span, G.c, G.d, 0.0, 1.0, l2, &nd);
            *n1 = n;
            *n2 = nd;
            return;
        }
    }
    if (F.l1() <= vanish) {
        *n1 = -1;
    } else {
        int n = 0;
        xb_roots(F, l1, &n);
        nux_ply_zero_corr_x(span, F.c, F.d, 0.0, 1.0, l1, &n);
        *n1 = n;
    }
    XbPoly G(F.d + Wk.d);
    if (span->rat)
        xb_quot_num(F, Wk, G);
    else
        xb_deriv(F, G);
    if (G.l1() <= vanish) {
        *n2 = -1;
    } else {
        int n = 0;
        xb_roots(G, l2, &n);
        nux_ply_zero_corr_x(span, G.c, G.d, 0.0, 1.0, l2, &n);
        *n2 = n;
    }
}

/* The axis frame's two directions across a unit axis. */
bool xb_cross_dirs(const double *axis, double *e1, double *e2)
{
    double U[3];
    return nux_V_basis_3d(axis, U, e1, e2) != nullptr;
}

} // namespace

extern "C" {

void nux_cnode_real(const NUX_SPLINE *s, const NUX_CNODE *nd, double *P, double *w)
{
    nux_cnode_real_in(s, nd, P, w);
}

void nux_bs_cp_real(const NUX_SPLINE *s, int i, double *P, double *w)
{
    const NUX_CNODE *nd = s->node0;
    for (int k = 0; k < i && nd->next; ++k)
        nd = nd->next;
    nux_cnode_real(s, nd, P, w);
}

void nux_bs_cp_box(const NUX_SPLINE *s, double *lo, double *hi)
{
    for (int k = 0; k < 3; ++k) {
        lo[k] = HUGE_VAL;
        hi[k] = -HUGE_VAL;
    }
    const NUX_CNODE *nd = s->node0;
    for (int i = 0; i < s->m + s->n && nd; ++i, nd = nd->next) {
        double P[3] = {0, 0, 0}, w = 1.0;
        nux_cnode_real(s, nd, P, &w);
        if (!(w > 0.0)) {
            // The hull property needs positive weights.
            for (int k = 0; k < 3; ++k) {
                lo[k] = -HUGE_VAL;
                hi[k] = HUGE_VAL;
            }
            return;
        }
        for (int k = 0; k < 3; ++k) {
            lo[k] = std::fmin(lo[k], P[k]);
            hi[k] = std::fmax(hi[k], P[k]);
        }
    }
}

int nux_xbez_roots_cap(int m)
{
    return 12 * (m < 1 ? 1 : m) + 4;
}

void nux_ply_zero_corr(const NUX_SPLINE *span, double *roots, int count)
{
    if (!span || !span->node0 || !span->noden)
        return;
    const double k0 = *span->node0->t, k1 = *span->noden->t;
    for (int i = 0; i < count; ++i)
        roots[i] = k0 * (1.0 - roots[i]) + k1 * roots[i];
}

void nux_ply_zero_corr_x(const NUX_SPLINE *span, const double *poly, int d, double lo, double hi,
                         double *roots, int *count)
{
    int n = *count;
    if (n > 0 && roots[0] == lo && !nux_q_ply_zero(poly, d, lo)) {
        std::memmove(roots, roots + 1, sizeof(double) * (size_t)(n - 1));
        --n;
    }
    if (n > 0 && roots[n - 1] == hi && !nux_q_ply_zero(poly, d, hi))
        --n;
    *count = n;
    nux_ply_zero_corr(span, roots, n);
}

int nux_x_Bez_line_eps1(NUX_SPLINE *span, const double *O, const double *V, double *roots)
{
    XbSpan S(span);
    if (!S.ok)
        return 0;
    double U[3], e1[3], e2[3];
    const double V3[3] = {V[0], V[1], span->dim > 2 ? V[2] : 0.0};
    const double O3[3] = {O[0], O[1], span->dim > 2 ? O[2] : 0.0};
    if (!nux_V_basis_3d(V3, U, e1, e2))
        return 0;
    xb_across_to_span(S, O3, U, e1, e2);
    const int m = S.m;
    XbPoly X1(m), X2(m), W(m), D(2 * m), t(2 * m), W2(2 * m);
    S.proj(O3, e1, X1);
    S.proj(O3, e2, X2);
    S.weight(W);
    xb_mul(X1, X1, D);
    xb_mul(X2, X2, t);
    xb_add(D, t, 1.0);
    // D is a squared distance: against a short line the bound shrinks with
    // the line, so that a short span crossing it is not taken for one lying
    // on it.
    const double vlen = std::sqrt(xb_dot(V3, V3));
    if (D.l1() <= NUX_tol_dist * std::fmin(1.0, vlen))
        return -1;
    // A span in a plane through the line: D = X1^2 (over W^2), so that its
    // zeros are those of X1 and its stationary points those of X1 and of
    // X1' (X1' W - X1 W'). X1's zeros are simple where D's are double: a
    // shallow crossing near an end would otherwise sink below the root
    // finder's tolerance on D' and be taken for the end.
    if (X1.l1() > 0.0 && X2.l1() <= 64.0 * NUX_tol_mach * X1.l1()) {
        int n = 0;
        xb_roots(X1, roots, &n);
        XbPoly G(m);
        if (span->rat)
            xb_quot_num(X1, W, G);
        else
            xb_deriv(X1, G);
        xb_roots(G, roots, &n);
        nux_ply_zero_corr(span, roots, n);
        return n;
    }
    int n = 0;
    xb_roots(D, roots, &n);
    const int first = n;
    XbPoly G(4 * m);
    if (span->rat) {
        xb_mul(W, W, W2);
        xb_quot_num(D, W2, G);
    } else {
        xb_deriv(D, G);
    }
    xb_roots(G, roots, &n);
    nux_ply_zero_corr(span, roots, first);
    nux_ply_zero_corr(span, roots + first, n - first);
    return n;
}

int nux_x_Bez_carc_eps1(NUX_SPLINE *span, const double *C, const double *nrm, double r,
                        double *roots)
{
    XbSpan S(span);
    if (!S.ok)
        return 0;
    const int m = S.m;
    const double C3[3] = {C[0], C[1], span->dim > 2 ? C[2] : 0.0};
    XbPoly H(m), W(m), XX(2 * m), W2(2 * m);
    xb_norm2(S, C3, XX);
    S.proj(C3, nrm, H);
    S.weight(W);
    xb_mul(W, W, W2);
    /* A := |X|^2 - r^2 W^2; F := A^2 + 4 r^2 H^2 W^2. */
    XbPoly A(2 * m), F(4 * m), HW(2 * m), u(4 * m);
    xb_add(A, XX, 1.0);
    xb_add(A, W2, -r * r);
    xb_mul(A, A, F);
    xb_mul(H, W, HW);
    xb_mul(HW, HW, u);
    xb_add(F, u, 4.0 * r * r);
    if (F.l1() <= NUX_tol_dist)
        return -1;
    int n = 0;
    xb_roots(F, roots, &n);
    const int first = n;
    XbPoly G(8 * m);
    if (span->rat) {
        XbPoly W4(4 * m);
        xb_mul(W2, W2, W4);
        xb_quot_num(F, W4, G);
    } else {
        xb_deriv(F, G);
    }
    if (G.l1() > NUX_tol_dist)
        xb_roots(G, roots, &n);
    nux_ply_zero_corr(span, roots, first);
    nux_ply_zero_corr(span, roots + first, n - first);
    return n;
}

void nux_x_Bez_isph_eps(NUX_SPLINE *span, const double *C, double r, double *zeros, int *nz,
                        double *stat, int *ns)
{
    *nz = *ns = 0;
    XbSpan S(span);
    if (!S.ok)
        return;
    const int m = S.m;
    const double C3[3] = {C[0], C[1], span->dim > 2 ? C[2] : 0.0};
    XbPoly W(m), F(2 * m), W2(2 * m);
    xb_norm2(S, C3, F);
    xb_sub_r2W2(S, span->rat != 0, r, W, W2, F);
    // F is |X - C|^2 - r^2: a span within the point tolerance of the sphere
    // keeps it below tol (2r + tol), which for a small sphere or a point
    // (the closest-point search) lies far below the tolerance itself.
    const double tol = NUX_tol_dist;
    xb_implicit_lists(span, F, W2, zeros, nz, stat, ns, std::fmin(tol, tol * (2.0 * r + tol)));
}

void nux_x_Bez_carc_corr(double *u, NUX_SPLINE *span, const double *C, double r, const double *n,
                         double cmin, int steps)
{
    if (!span || !span->node0 || !span->noden)
        return;
    const double k0 = *span->node0->t, k1 = *span->noden->t;
    double x = *u, prev_d1 = 0.0, prev_change = 1e300, stored = *u;
    for (int it = 0; it < steps; ++it) {
        double P[3] = {0, 0, 0}, P1[3] = {0, 0, 0}, P2[3] = {0, 0, 0};
        if (nux_eval_bs_2(x, span, P, P1, P2) < 0)
            break;
        const double X[3] = {P[0] - C[0], P[1] - C[1], P[2] - C[2]};
        const double h = xb_dot(X, n), rho2 = xb_dot(X, X) - h * h;
        if (rho2 < NUX_tol_dist2)
            break;
        const double rho = std::sqrt(rho2);
        const double xp = xb_dot(X, P1), pp = xb_dot(P1, P1), xpp = xb_dot(X, P2);
        const double pn = xb_dot(P1, n), ppn = xb_dot(P2, n);
        const double r1 = 2 * xp - 2 * h * pn;
        const double r2 = 2 * (pp + xpp) - 2 * pn * pn - 2 * h * ppn;
        const double d1 = 2 * xp - r * r1 / rho;
        const double d2 = 2 * (pp + xpp) - r * (r2 / rho - r1 * r1 / (2 * rho2 * rho));
        if (it == 0) {
            prev_d1 = d1;
        } else {
            if (std::fabs(d1) > 0.5 * std::fabs(prev_d1))
                break;
            stored = x;
            *u = stored;
            prev_d1 = d1;
            if (std::fabs(d1) < NUX_tol_mach)
                break;
        }
        if (std::fabs(d2) < cmin)
            break;
        double nx = x - d1 / d2;
        nx = nx < k0 ? k0 : (nx > k1 ? k1 : nx);
        const double change = std::fabs(nx - stored);
        if (it > 0 && change > 0.5 * prev_change)
            break;
        prev_change = change;
        x = nx;
    }
}

int nux_cls_pt_on_Bez_eps(const double *X, NUX_SPLINE *span, NUX_CLS_BEZ *res)
{
    std::memset(res, 0, sizeof *res);
    if (!span || !span->node0 || !span->noden)
        return 1;
    const int dim = span->dim < 3 ? span->dim : 3;
    const double X3[3] = {X[0], X[1], dim > 2 ? X[2] : 0.0};
    double A[3] = {0, 0, 0}, B[3] = {0, 0, 0};
    nux_set_pt_soe_bs(span, 0, A);
    nux_set_pt_soe_bs(span, 1, B);
    const double da = std::sqrt(nux_v_dist2(A, X3, 3)), db = std::sqrt(nux_v_dist2(B, X3, 3));
    const bool start = da <= db;
    res->end_t = start ? *span->node0->t : *span->noden->t;
    std::memcpy(res->end_P, start ? A : B, sizeof A);
    res->end_d = start ? da : db;
    const int cap = nux_xbez_roots_cap(span->m);
    double local[64];
    double *z = 2 * cap <= 64 ? local : nux_al_dbl(2 * cap);
    double *st = z + cap;
    auto take = [&](double t) {
        double P[3] = {0, 0, 0};
        if (nux_eval_bs_0(t, span, P) < 0)
            return;
        const double d = std::sqrt(nux_v_dist2(P, X3, 3));
        if (!res->found || d < res->d) {
            res->found = 1;
            res->t = t;
            std::memcpy(res->P, P, sizeof P);
            res->d = d;
        }
    };
    if (nux_q_bs_prc(span)) {
        const int k = nux_prp_prc(X3, span, *span->node0->t, *span->noden->t, z, 10);
        for (int i = 0; i < k; ++i)
            take(z[i]);
    } else {
        int nz = 0, ns = 0;
        nux_x_Bez_isph_eps(span, X3, 0.0, z, &nz, st, &ns);
        if (nz > 0) {
            take(z[0]);
        } else {
            for (int i = 0; i < ns; ++i)
                take(st[i]);
        }
    }
    if (z != local)
        nux_dal_dbl(&z, 2 * cap);
    return 1;
}


void nux_x_Bez_ipln_eps(NUX_SPLINE *span, const double *O, const double *N, double *l1, int *n1,
                        double *l2, int *n2)
{
    *n1 = *n2 = 0;
    XbSpan S(span);
    if (!S.ok)
        return;
    XbPoly F(S.m), W(S.m);
    S.proj(O, N, F);
    S.weight(W);
    xb_implicit_lists(span, F, W, l1, n1, l2, n2);
}

void nux_x_Bez_icyl_eps(NUX_SPLINE *span, const double *A, const double *axis, double r, double *l1,
                        int *n1, double *l2, int *n2)
{
    *n1 = *n2 = 0;
    XbSpan S(span);
    double e1[3], e2[3];
    if (!S.ok || !xb_cross_dirs(axis, e1, e2))
        return;
    const int m = S.m;
    XbPoly X(m), Y(m), W(m), F(2 * m), t(2 * m), W2(2 * m);
    S.proj(A, e1, X);
    S.proj(A, e2, Y);
    xb_mul(X, X, F);
    xb_mul(Y, Y, t);
    xb_add(F, t, 1.0);
    xb_sub_r2W2(S, span->rat != 0, r, W, W2, F);
    xb_implicit_lists(span, F, W2, l1, n1, l2, n2);
}

void nux_x_Bez_icne_eps(NUX_SPLINE *span, const double *B, const double *axis, double a, double b,
                        double *l1, int *n1, double *l2, int *n2)
{
    *n1 = *n2 = 0;
    XbSpan S(span);
    double e1[3], e2[3];
    if (!S.ok || !xb_cross_dirs(axis, e1, e2))
        return;
    const int m = S.m;
    XbPoly X(m), Y(m), Z(m), W(m), F(2 * m), t(2 * m), W2(2 * m), H(m);
    S.proj(B, e1, X);
    S.proj(B, e2, Y);
    S.proj(B, axis, Z);
    S.weight(W);
    xb_mul(W, W, W2);
    /* b^2 (x^2 + y^2) - a^2 (b w - z)^2 */
    xb_mul(X, X, F);
    xb_mul(Y, Y, t);
    xb_add(F, t, 1.0);
    for (int i = 0; i <= F.d; ++i)
        F.c[i] *= b * b;
    H.d = m;
    for (int i = 0; i <= m; ++i)
        H.c[i] = b * W.c[i] - Z.c[i];
    xb_mul(H, H, t);
    xb_add(F, t, -a * a);
    xb_implicit_lists(span, F, W2, l1, n1, l2, n2);
}

void nux_x_Bez_itor_eps(NUX_SPLINE *span, const double *C, const double *axis, double R, double r,
                        double *l1, int *n1, double *l2, int *n2)
{
    *n1 = *n2 = 0;
    XbSpan S(span);
    if (!S.ok)
        return;
    const int m = S.m;
    const double C3[3] = {C[0], C[1], span->dim > 2 ? C[2] : 0.0};
    XbPoly U(2 * m), Z(m), W(m), W2(2 * m), W4(4 * m), F(4 * m), t(4 * m), ZW(2 * m);
    xb_norm2(S, C3, U);
    S.proj(C3, axis, Z);
    S.weight(W);
    xb_mul(W, W, W2);
    xb_mul(W2, W2, W4);
    /* U^2 - 2 (R^2 + r^2) U w^2 + 4 R^2 z^2 w^2 + (R^2 - r^2)^2 w^4 */
    xb_mul(U, U, F);
    xb_mul(U, W2, t);
    xb_add(F, t, -2.0 * (R * R + r * r));
    xb_mul(Z, W, ZW);
    xb_mul(ZW, ZW, t);
    xb_add(F, t, 4.0 * R * R);
    xb_add(F, W4, (R * R - r * r) * (R * R - r * r));
    xb_implicit_lists(span, F, W4, l1, n1, l2, n2);
}

} // extern "C"
