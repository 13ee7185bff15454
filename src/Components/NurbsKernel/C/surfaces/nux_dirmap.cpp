// Parameter and space directions at a surface point; the tangent-plane
// height form.
#include "NurbsKernel/C/surfaces/nux_dirmap.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/objects/nux_deriv.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_mat.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/objects/nux_zeroin.h"
#include "NurbsKernel/C/surfaces/nux_d2grid.h"
#include "NurbsKernel/C/surfaces/nux_srfbez.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_tanpl.h"

namespace {

// Carries directions and derivatives between space and the parameters of a surface, for foot
// points, tangent vectors, surface intersections and collapsed edges. Most routines follow one
// pattern: take the surface derivatives at a point, solve a small linear system for the parameter
// derivatives, and put these back into the chain rule. Higher orders reuse the matrix of the first
// and change only the right side, so orders have to be computed upwards. nux_srf_sing_duv handles
// poles, where Su or Sv vanishes and that system fails, by cutting Bezier patches and handing them
// to nux_biBez_sing_duv.
double dirmap_dot(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The order-th derivative of G(u(t), v(t)) for the partials G_ij =
// S_(i + si, j + sj) of the view, without the terms of the top parameter
// derivatives when top is false.
void dirmap_jet(double *const *w, int si, int sj, const double *u, const double *v, int order, bool top, double *out)
{
    // The shift (si, sj) selects what is differentiated: (0, 0) for S, (1, 0) for Su, (0, 1) for
    // Sv. A shifted call reads one order higher in the grid; absent entries count as zero.
    auto G = [&](int i, int j, int c) {
        const double *p = w[5 * (i + si) + (j + sj)];
        return p ? p[c] : 0.0;
    };
    const double u1 = u[1], v1 = v[1], u2 = u[2], v2 = v[2];
    // Only the highest parameter derivative is switched off. At order 3 without top, u3 and v3
    // drop out while the products of u1, u2, v1, v2 remain, which is the known part of the
    // equation.
    const double ut = top ? u[order] : 0.0, vt = top ? v[order] : 0.0;
    for (int c = 0; c < 3; ++c) {
        double x = 0.0;
        if (order == 1)
            x = ut * G(1, 0, c) + vt * G(0, 1, c);
        else if (order == 2)
            x = ut * G(1, 0, c) + vt * G(0, 1, c) + u1 * u1 * G(2, 0, c) + 2 * u1 * v1 * G(1, 1, c) +
                v1 * v1 * G(0, 2, c);
        else if (order == 3)
            x = ut * G(1, 0, c) + vt * G(0, 1, c) + 3 * u1 * u2 * G(2, 0, c) + 3 * (u2 * v1 + u1 * v2) * G(1, 1, c) +
                3 * v1 * v2 * G(0, 2, c) + u1 * u1 * u1 * G(3, 0, c) + 3 * u1 * u1 * v1 * G(2, 1, c) +
                3 * u1 * v1 * v1 * G(1, 2, c) + v1 * v1 * v1 * G(0, 3, c);
        out[c] = x;
    }
}

// Returns null when the chain is shorter than i steps; callers then use zero for input or skip the
// output.
struct NUX_CPOINT *dirmap_node(struct NUX_CPOINT *n, int i)
{
    for (; n && i > 0; --i)
        n = n->next;
    return n;
}

// A Bezier polynomial of degree m on [0, 1] by de Casteljau.
struct DirmapBez {
    const double *c;
    int m;
};
// Has the callback form that nux_zeroin2 takes. The work array bounds the degree at 32, and the
// coefficients are copied so that they survive the repeated averaging.
double dirmap_bez_value(double s, void *data)
{
    const auto *b = static_cast<const DirmapBez *>(data);
    double w[33];
    for (int k = 0; k <= b->m; ++k)
        w[k] = b->c[k];
    for (int r = 1; r <= b->m; ++r)
        for (int k = 0; k <= b->m - r; ++k)
            w[k] = (1.0 - s) * w[k] + s * w[k + 1];
    return w[0];
}

// Roots in [0, 1] of a Bezier polynomial (degree at most 32): sign changes
// on a fine grid refined by Brent's method, and exact zeros on it. -1 when
// every coefficient vanishes.
int dirmap_bez_roots(const double *c, int m, double *roots, int cap)
{
    double scale = 0.0;
    for (int k = 0; k <= m; ++k)
        scale = std::fmax(scale, std::fabs(c[k]));
    if (scale == 0.0)
        return -1;
    DirmapBez b{c, m};
    // The grid becomes finer with the degree: 64 cells for a line, 192 for a cubic. Roots come out
    // in rising order.
    const int N = 64 * (m > 0 ? m : 1);
    int n = 0;
    double s0 = 0.0, f0 = dirmap_bez_value(0.0, &b);
    // Relative to the largest coefficient, so scaling the polynomial does not change which grid
    // values count as zero.
    const double zero = NUX_tol_mach * scale;
    if (std::fabs(f0) <= zero && n < cap)
        roots[n++] = 0.0;
    for (int i = 1; i <= N && n < cap; ++i) {
        const double s1 = static_cast<double>(i) / N, f1 = dirmap_bez_value(s1, &b);
        // A grid zero is recorded once. The following cell is skipped for sign changes because its
        // f0 is that same zero; for coefficients -1, 1 the root 0.5 is grid point 32 and cell 33
        // adds nothing.
        if (std::fabs(f1) <= zero)
            roots[n++] = s1;
        else if (std::fabs(f0) > zero && (f0 < 0.0) != (f1 < 0.0))
            roots[n++] = nux_zeroin2(s0, s1, f0, f1, NUX_tol_mach, dirmap_bez_value, &b);
        s0 = s1;
        f0 = f1;
    }
    return n;
}

} // namespace

extern "C" {

// Differentiates the foot-point conditions R . Su = 0 and R . Sv = 0, with R = S(u(t), v(t)) -
// C(t), to get u and v by t. The grid must already be taken at the foot point; no search for it
// happens here. par receives orders from 1 up, its first node being left alone, and chains that
// are too short just receive fewer orders.
void nux_D_prj_cv_sf_nm(struct NUX_CPOINT *C, NUX_SNODE *S, struct NUX_CPOINT *par, struct NUX_CPOINT *foot,
                        struct NUX_CPOINT *diff, int k)
{
    if (!C || !S || k < 0)
        return;
    // Order k needs the k-th derivatives of Su and Sv, so the grid must reach k + 1, and 4 is the
    // highest order nux_set_spt_ary accepts.
    if (k > 3)
        k = 3;
    double *w[25];
    if (nux_set_spt_ary(S, w, k + 1, k + 1) != 0 || !w[0] || !w[5] || !w[1])
        return;
    const double *S0 = w[0], *Su = w[5], *Sv = w[1];
    const double zero[3] = {0, 0, 0};
    double u[4] = {0, 0, 0, 0}, v[4] = {0, 0, 0, 0};
    double R[4][3], Sud[4][3], Svd[4][3];
    for (int c = 0; c < 3; ++c) {
        R[0][c] = S0[c] - C->P[c];
        Sud[0][c] = Su[c];
        Svd[0][c] = Sv[c];
    }
    // Missing second derivatives are taken as zero, which leaves the plain products of Su and Sv
    // in the matrix.
    const double *uu = w[10] ? w[10] : zero, *uv = w[6] ? w[6] : zero, *vv = w[2] ? w[2] : zero;
    // These coefficients multiply the newest u and v derivatives at each order, so one matrix
    // serves the whole loop. The R terms account for the surface bending away from its tangent
    // plane.
    const double a = dirmap_dot(Su, Su) + dirmap_dot(R[0], uu), b = dirmap_dot(Su, Sv) + dirmap_dot(R[0], uv);
    const double d = dirmap_dot(Sv, Sv) + dirmap_dot(R[0], vv);
    for (int i = 1; i <= k; ++i) {
        const double *Ci = dirmap_node(C, i) ? dirmap_node(C, i)->P : zero;
        // The i-th derivatives without the new parameter terms.
        double Pi[3], Ui[3], Vi[3];
        dirmap_jet(w, 0, 0, u, v, i, false, Pi);
        dirmap_jet(w, 1, 0, u, v, i, false, Ui);
        dirmap_jet(w, 0, 1, u, v, i, false, Vi);
        for (int c = 0; c < 3; ++c)
            Pi[c] -= Ci[c];
        // The i-th derivative of R . Su by Leibniz; the terms free of the
        // new derivatives go to the right side.
        double ru = dirmap_dot(Pi, Su) + dirmap_dot(R[0], Ui), rv = dirmap_dot(Pi, Sv) + dirmap_dot(R[0], Vi);
        // Only the middle Leibniz terms are summed here, as j = 0 and j = i are already in ru and
        // rv. For i = 2 this adds 2 R' . Su', which needs the complete first-order values stored
        // by the previous pass.
        for (int j = 1; j < i; ++j) {
            const double bc = nux_binom(i, j);
            ru += bc * dirmap_dot(R[j], Sud[i - j]);
            rv += bc * dirmap_dot(R[j], Svd[i - j]);
        }
        // A singular matrix gives this order zero parameter derivatives, and the loop goes on with
        // them.
        double X[2] = {0, 0};
        if (!nux_slv_2x2(X, a, b, -ru, b, d, -rv))
            X[0] = X[1] = 0.0;
        u[i] = X[0];
        v[i] = X[1];
        // The jets are taken again with the new terms included, because the next order reads
        // complete R, Su and Sv derivatives.
        dirmap_jet(w, 0, 0, u, v, i, true, R[i]);
        dirmap_jet(w, 1, 0, u, v, i, true, Sud[i]);
        dirmap_jet(w, 0, 1, u, v, i, true, Svd[i]);
        for (int c = 0; c < 3; ++c)
            R[i][c] -= Ci[c];
    }
    for (int i = 0; i <= k; ++i) {
        struct NUX_CPOINT *p = dirmap_node(par, i), *f = dirmap_node(foot, i), *r = dirmap_node(diff, i);
        if (p && i > 0) {
            p->P[0] = u[i];
            p->P[1] = v[i];
        }
        const double *Ci = dirmap_node(C, i) ? dirmap_node(C, i)->P : zero;
        for (int c = 0; c < 3; ++c) {
            // R is foot minus curve, so adding the curve's derivative back yields that of the foot
            // point itself.
            if (f)
                f->P[c] = R[i][c] + Ci[c];
            if (r)
                r->P[c] = R[i][c];
        }
    }
}

// Returns 0 when V has almost no part along Su and Sv, since a direction normal to the surface has
// no counterpart in the parameters. The limit applies to the raw dot products and so depends on
// the lengths involved. A return of 1 does not cover err, which has to be checked separately.
int nux_srf_dV_map_duv(NUX_SURFACE *srf, const double *V, double u, double v, double *duv, int *err)
{
    if (!srf || srf->dim != 3 || !V)
        return 0;
    double S[3], Su[3], Sv[3];
    nux_eval_srf_1(u, v, srf, S, Su, Sv);
    if (std::fabs(dirmap_dot(V, Su)) < NUX_tol_mach10 && std::fabs(dirmap_dot(V, Sv)) < NUX_tol_mach10)
        return 0;
    nux_set_ssx_pdir(V, Su, Sv, duv, err);
    return 1;
}

// Solves the normal equations, so duv[0] Su + duv[1] Sv is the part of V in the tangent plane and
// its length carries over. With Su = (2, 0, 0), Sv = (0, 4, 0), V = (6, 4, 9) the result is (3,
// 1). duv must not be null, and it is zero after a failure.
int nux_srf_dV_map_duv_not_unitized(NUX_SURFACE *srf, const double *V, double u, double v, double *duv)
{
    duv[0] = duv[1] = 0.0;
    if (!srf || srf->dim != 3 || !V)
        return 0;
    double S[3], Su[3], Sv[3];
    if (nux_eval2_1(u, v, srf, S, Su, Sv) < 0)
        return 0;
    double X[2];
    // The arguments after X are the two rows of the system, each followed by its right side; a
    // zero return means no solution.
    if (!nux_slv_2x2(X, dirmap_dot(Su, Su), dirmap_dot(Sv, Su), dirmap_dot(V, Su), dirmap_dot(Su, Sv),
                     dirmap_dot(Sv, Sv), dirmap_dot(V, Sv)))
        return 0;
    duv[0] = X[0];
    duv[1] = X[1];
    return 1;
}

int nux_srf_duv_map_dV(NUX_SURFACE *srf, double u, double v, const double *duv, double *P, double *V)
{
    if (!srf || srf->dim != 3 || !duv || !V)
        return 0;
    double S[3], Su[3], Sv[3];
    // The evaluator gets a local array when the caller does not want the point.
    nux_eval_srf_1(u, v, srf, P ? P : S, Su, Sv);
    for (int k = 0; k < 3; ++k)
        V[k] = duv[0] * Su[k] + duv[1] * Sv[k];
    const double len = std::sqrt(dirmap_dot(V, V));
    // A vector this short has no usable direction, so V is left unscaled and 0 is returned.
    if (len < NUX_tol_mach10)
        return 0;
    for (int k = 0; k < 3; ++k)
        V[k] /= len;
    return 1;
}

// Writes the surface as a height over the plane coordinates s = T1 . S and t = T2 . S. n has to be
// perpendicular to Su and Sv, because the terms with n . Su and n . Sv are dropped from the second
// derivatives. Returns 0 on success and 1 on failure.
int nux_der2_srf_tan_fr(NUX_SNODE *grid, const double *T1, const double *T2, const double *n, NUX_HFORM *out)
{
    double *view[25];
    if (!grid || !out || nux_set_spt_ary(grid, view, 2, 2) != 0)
        return 1;
    const double *Su = view[5], *Sv = view[1], *Suu = view[10], *Suv = view[6], *Svv = view[2];
    if (!Su || !Sv || !Suu || !Suv || !Svv)
        return 1;
    // The plane map (T1 . S, T2 . S) with the height n . S beside it.
    NUX_SPTS2 F, G;
    // Only derivative nodes are filled below, so clearing the storage gives the order-zero nodes
    // defined values.
    std::memset(F.P, 0, sizeof F.P);
    std::memset(G.P, 0, sizeof G.P);
    NUX_SNODE *f = nux_init_spts2(&F), *g = nux_init_spts2(&G);
    double *fv[25], *gv[25];
    nux_set_spt_ary(f, fv, 2, 2);
    nux_set_spt_ary(g, gv, 2, 2);
    const double *src[5] = {Su, Sv, Suu, Suv, Svv};
    const int at[5] = {5, 1, 10, 6, 2};
    for (int i = 0; i < 5; ++i) {
        double *d = fv[at[i]];
        d[0] = dirmap_dot(T1, src[i]);
        d[1] = dirmap_dot(T2, src[i]);
        d[2] = i >= 2 ? dirmap_dot(n, src[i]) : 0.0;
    }
    if (nux_D2_inv2(f, g) != 0)
        return 1;
    // a and b are the s derivatives of u and v, c and d their t derivatives.
    const double a = gv[5][0], b = gv[5][1], c = gv[1][0], d = gv[1][1];
    const double m = dirmap_dot(n, Suu), o = dirmap_dot(n, Suv), p = dirmap_dot(n, Svv);
    const double hss = a * a * m + 2 * a * b * o + b * b * p;
    const double hst = a * c * m + (a * d + b * c) * o + b * d * p;
    const double htt = c * c * m + 2 * c * d * o + d * d * p;
    // The row counts derivatives in s and the column those in t. The entries are plain second
    // derivatives without Taylor factors. If Su and Sv are x and 2y, T1 and T2 the x and y axes
    // and n . Svv = 8 the only bending, then d = 0.5 and htt = 0.25 * 8 = 2.
    out->row0[0] = 0.0;
    out->row0[1] = 0.0;
    out->row0[2] = htt;
    out->row1[0] = 0.0;
    out->row1[1] = hst;
    out->row2[0] = hss;
    return 0;
}

// Finds the point and derivatives of the curve where two surfaces meet. The unknowns are the
// parameter speeds on both surfaces; three equations make both give the same space vector and the
// fourth fixes its size along T. T must be valid for k of 1 or more, and k = 2 also needs the
// second-order nodes of both grids.
void nux_D_sxs(NUX_SNODE *g1, NUX_SNODE *g2, struct NUX_CPOINT *out, const double *T, int k, int *err)
{
    if (err)
        *err = 0;
    double *a[25], *b[25];
    if (!g1 || !g2 || !out || nux_set_spt_ary(g1, a, 2, 2) != 0 || nux_set_spt_ary(g2, b, 2, 2) != 0)
        return;
    // Order zero alone returns the midpoint of the two surface points, whereas higher orders start
    // from the point on the first surface.
    if (k <= 0) {
        for (int c = 0; c < 3; ++c)
            out->P[c] = 0.5 * (a[0][c] + b[0][c]);
        return;
    }
    for (int c = 0; c < 3; ++c)
        out->P[c] = a[0][c];
    // Columns (S1p, T . S1p), (S1q, T . S1q), (-S2p, 0), (-S2q, 0).
    double M[4][4], Minv[4][4];
    const double *S1p = a[5], *S1q = a[1], *S2p = b[5], *S2q = b[1];
    for (int r = 0; r < 3; ++r) {
        M[r][0] = S1p[r];
        M[r][1] = S1q[r];
        M[r][2] = -S2p[r];
        M[r][3] = -S2q[r];
    }
    M[3][0] = dirmap_dot(T, S1p);
    M[3][1] = dirmap_dot(T, S1q);
    M[3][2] = M[3][3] = 0.0;
    double *rows[4] = {M[0], M[1], M[2], M[3]}, *inv[4] = {Minv[0], Minv[1], Minv[2], Minv[3]};
    double det = 0.0;
    // The matrix has no inverse where the two tangent planes coincide, as the first three rows
    // then have rank 2 at most. A nonzero return is passed on through err, with just the point
    // written.
    const int bad = nux_M_inv(rows, 4, inv, &det);
    if (bad) {
        if (err)
            *err = bad;
        return;
    }
    double x1[4];
    // The right side at first order is (0, 0, 0, 1), so the solution is simply the last column of
    // the inverse. This scales X' to T . X' = 1.
    for (int r = 0; r < 4; ++r)
        x1[r] = Minv[r][3];
    struct NUX_CPOINT *n1 = out->next;
    if (!n1)
        return;
    for (int c = 0; c < 3; ++c)
        n1->P[c] = x1[0] * S1p[c] + x1[1] * S1q[c];
    if (k < 2 || !n1->next)
        return;
    double Q1[3], Q2[3], rhs[4], x2[4];
    for (int c = 0; c < 3; ++c) {
        Q1[c] = x1[0] * x1[0] * a[10][c] + 2 * x1[0] * x1[1] * a[6][c] + x1[1] * x1[1] * a[2][c];
        Q2[c] = x1[2] * x1[2] * b[10][c] + 2 * x1[2] * x1[3] * b[6][c] + x1[3] * x1[3] * b[2][c];
        // Q1 and Q2 are the known second-order parts on each surface, and their difference has to
        // be made up by the new parameter terms. The last entry makes T . X'' = 0, so T . X' keeps
        // its value 1 to first order.
        rhs[c] = Q2[c] - Q1[c];
    }
    rhs[3] = -dirmap_dot(T, Q1);
    for (int r = 0; r < 4; ++r) {
        x2[r] = 0.0;
        for (int c = 0; c < 4; ++c)
            x2[r] += Minv[r][c] * rhs[c];
    }
    for (int c = 0; c < 3; ++c)
        n1->next->P[c] = x2[0] * S1p[c] + x2[1] * S1q[c] + Q1[c];
}

// Chains two steps: nux_D_sxs supplies the intersection curve and nux_D_cv_prj_cv relates it to C.
// The first derivative of C serves as T, which scales X' to X' . C' = 1. An error in the first
// step ends the routine before out is written.
void nux_D_sxs_prj_cv(NUX_SNODE *g1, NUX_SNODE *g2, struct NUX_CPOINT *C, struct NUX_CPOINT *out, int k, int *err)
{
    int dummy = 0;
    // Pointing err at a local lets the later assignments go without null checks.
    if (!err)
        err = &dummy;
    *err = 0;
    if (k > 2) {
        *err = 2;
        return;
    }
    if (!g1 || !g2 || !C || !out)
        return;
    if (k < 0)
        k = 0;
    // The intersection curve X, X', X'' and a zero X''' in a local chain.
    double store[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    struct NUX_CPOINT X[4];
    for (int i = 0; i < 4; ++i) {
        X[i].P = store + 3 * i;
        X[i].prev = i ? &X[i - 1] : nullptr;
        X[i].next = i < 3 ? &X[i + 1] : nullptr;
    }
    const double zero[3] = {0, 0, 0};
    const double *T = k >= 1 && C->next ? C->next->P : zero;
    int e = 0;
    nux_D_sxs(g1, g2, X, T, k, &e);
    if (e) {
        *err = e;
        return;
    }
    int status = 0;
    nux_D_cv_prj_cv(C, X, out, k, 3, 2, &status);
    if (status)
        *err = status;
}

// Moves a curve point and its derivatives onto the surface, order by order. The values at lower
// orders are written before higher ones are tried, so a return of 0 can leave u, v, S and SD1
// already set. Derivative inputs are required only up to k.
int nux_crv_derivs_to_srf(int k, int mode, const double *P, const double *D1, const double *D2, const double *D3,
                          NUX_SURFACE *srf, void *pcurve, int refine, double *S, double *SD1, double *SD2, double *SD3,
                          double *u, double *v)
{
    if (k < 0 || k > 3 || !P || !srf || (k >= 1 && !D1) || (k >= 2 && !D2) || (k >= 3 && !D3))
        return 0;
    double uv[2];
    if (rma_clspt_srf(srf, P, 0, uv) < 0)
        return 0;
    // With refine zero the foot point is confined to pcurve and not free on the surface. The free
    // closest point only selects the start parameter, the nearest place on pcurve in the parameter
    // plane.
    if (!refine) {
        double dom[2], t = 0.0;
        if (!pcurve || nux_domain(pcurve, dom) < 0 || nux_dim(pcurve) < 2)
            return 0;
        const double uv3[3] = {uv[0], uv[1], 0.0};
        if (rma_clspt_crv(pcurve, uv3, 0, &t) < 0)
            return 0;
        auto clamp = [&dom](double x) { return x < dom[0] ? dom[0] : (x > dom[1] ? dom[1] : x); };
        t = clamp(t);
        // The stopping width follows the domain: 4e-6 for a domain of length 4, but not below
        // NUX_tol_knot.
        const double small = std::fmax(1e-6 * (dom[1] - dom[0]), NUX_tol_knot);
        for (int it = 0; it < 10; ++it) {
            double c[4], dc[4], Q[4], Qu[4], Qv[4];
            if (nux_eval1_1(t, pcurve, c, dc) < 0 || nux_eval2_1(c[0], c[1], srf, Q, Qu, Qv) < 0)
                return 0;
            double Tv[3];
            // Chain rule for the tangent of the surface curve S(pcurve(t)), the direction in which
            // the point can still move.
            for (int i = 0; i < 3; ++i)
                Tv[i] = dc[0] * Qu[i] + dc[1] * Qv[i];
            const double tt = dirmap_dot(Tv, Tv);
            if (tt == 0.0)
                break;
            // Projects the remaining gap onto that tangent. If the gap has length 3 along a
            // tangent of length 6, t moves by 0.5.
            const double step = ((P[0] - Q[0]) * Tv[0] + (P[1] - Q[1]) * Tv[1] + (P[2] - Q[2]) * Tv[2]) / tt;
            t = clamp(t + step);
            if (std::fabs(step) < small)
                break;
        }
        double c[4];
        if (nux_eval1_0(t, pcurve, c) < 0)
            return 0;
        uv[0] = c[0];
        uv[1] = c[1];
    }
    if (u)
        *u = uv[0];
    if (v)
        *v = uv[1];
    double Q[4], Su[4], Sv[4], Suu[4], Suv[4], Svv[4], Suuu[4], Suuv[4], Suvv[4], Svvv[4];
    // Only as many orders are evaluated as k asks for; the unused arrays stay unset and are not
    // read later.
    const int ok = k >= 3   ? nux_eval2_3(uv[0], uv[1], srf, Q, Su, Sv, Suu, Suv, Svv, Suuu, Suuv, Suvv, Svvv)
                   : k == 2 ? nux_eval2_2(uv[0], uv[1], srf, Q, Su, Sv, Suu, Suv, Svv)
                            : nux_eval2_1(uv[0], uv[1], srf, Q, Su, Sv);
    if (ok < 0)
        return 0;
    if (S)
        for (int i = 0; i < 3; ++i)
            S[i] = Q[i];
    if (k == 0)
        return 1;
    const double E = dirmap_dot(Su, Su), F = dirmap_dot(Su, Sv), G = dirmap_dot(Sv, Sv);
    // (a, b) with a Su + b Sv the part of R along the tangent plane.
    auto solve = [&](const double *R, double *ab) {
        if (!nux_slv_2x2(ab, E, F, dirmap_dot(R, Su), F, G, dirmap_dot(R, Sv)))
            return false;
        // Mode 0 keeps the u part and mode 1 the v part, which holds the result on a parameter
        // line. The other part is dropped after the full solve, and every order passes through
        // here.
        if (mode == 0)
            ab[1] = 0.0;
        else if (mode == 1)
            ab[0] = 0.0;
        return true;
    };
    double ab1[2];
    if (!solve(D1, ab1))
        return 0;
    const double a = ab1[0], b = ab1[1];
    if (SD1)
        for (int i = 0; i < 3; ++i)
            SD1[i] = a * Su[i] + b * Sv[i];
    if (k == 1)
        return 1;
    double K2[3], R2[3], ab2[2];
    for (int i = 0; i < 3; ++i) {
        // This is the second derivative caused by the surface's bending at speeds a and b. It is
        // fixed by the first order, so it is removed before solving and added back to SD2.
        K2[i] = a * a * Suu[i] + 2.0 * a * b * Suv[i] + b * b * Svv[i];
        R2[i] = D2[i] - K2[i];
    }
    if (!solve(R2, ab2))
        return 0;
    const double a2 = ab2[0], b2 = ab2[1];
    if (SD2)
        for (int i = 0; i < 3; ++i)
            SD2[i] = a2 * Su[i] + b2 * Sv[i] + K2[i];
    if (k == 2)
        return 1;
    double K3[3], R3[3], ab3[2];
    for (int i = 0; i < 3; ++i) {
        // Third-order chain rule without its a3 and b3 terms. It uses a2 and b2 and therefore the
        // results of the second-order solve.
        K3[i] = 3.0 * a * a2 * Suu[i] + 3.0 * (a * b2 + a2 * b) * Suv[i] + 3.0 * b * b2 * Svv[i] + a * a * a * Suuu[i] +
                3.0 * a * a * b * Suuv[i] + 3.0 * a * b * b * Suvv[i] + b * b * b * Svvv[i];
        R3[i] = D3[i] - K3[i];
    }
    if (!solve(R3, ab3))
        return 0;
    if (SD3)
        for (int i = 0; i < 3; ++i)
            SD3[i] = ab3[0] * Su[i] + ab3[1] * Sv[i] + K3[i];
    return 1;
}

// Handles a patch whose given edge has collapsed to a point: 0 and 2 are the low and high v edges,
// 3 and 1 the low and high u edges. It looks for places on the edge where the inward derivative is
// perpendicular to w. Returns the number found, 0 also for unusable input, or -1 when the
// condition holds all along the edge. Output arrays need room for the edge's degree.
int nux_biBez_sing_duv(NUX_SURFACE *patch, const double *W, int mode, int edge, double *us, double *vs, double *dus,
                       double *dvs)
{
    if (!patch || !W || !patch->node0 || !patch->noden || edge < 0 || edge > 3 || patch->dim != 3)
        return 0;
    const bool along_u = edge == 0 || edge == 2;
    const int m = along_u ? patch->mu : patch->mv;
    // The upper limit matches the 33 coefficients held here and in dirmap_bez_value.
    if (m < 1 || m > 32)
        return 0;
    const int mu = patch->mu, mv = patch->mv;
    auto cp = [patch](int i, int j) {
        NUX_SNODE *n = patch->node0;
        for (; n && i > 0; --i)
            n = n->unext;
        for (; n && j > 0; --j)
            n = n->vnext;
        return n;
    };
    // A flag of -1 means coordinates already multiplied by the weight. Any other nonzero flag has
    // a weight but plain coordinates, so only the first kind is divided.
    const bool hom = patch->ratu == -1 || patch->ratv == -1, rat = patch->ratu || patch->ratv;
    auto plain = [&](const NUX_SNODE *n, double *X, double *w) {
        *w = rat ? n->Pw[3] : 1.0;
        const double f = hom && *w != 0.0 ? *w : 1.0;
        for (int k = 0; k < 3; ++k)
            X[k] = n->Pw[k] / f;
    };
    const double u0 = *patch->node0->u, u1 = *patch->noden->u, v0 = *patch->node0->v, v1 = *patch->noden->v;
    // The pole, the next row (or column) and the inward direction.
    int oi = 0, oj = 0;
    double du = 0, dv = 0, fixed = 0;
    switch (edge) {
    case 0:
        dv = 1, fixed = v0;
        break;
    case 2:
        oj = mv, dv = -1, fixed = v1;
        break;
    case 3:
        du = 1, fixed = u0;
        break;
    default:
        oi = mu, du = -1, fixed = u1;
        break;
    }
    // Picks the control points one row in from the edge. With the edge collapsed, their offsets
    // from the pole determine the direction of the inward derivative.
    auto next_cp = [&](int k) {
        switch (edge) {
        case 0:
            return cp(k, 1);
        case 2:
            return cp(k, mv - 1);
        case 3:
            return cp(1, k);
        default:
            return cp(mu - 1, k);
        }
    };
    double O[3], wO;
    NUX_SNODE *on = cp(oi, oj);
    if (!on)
        return 0;
    plain(on, O, &wO);
    double w[3];
    if (mode == 1) {
        for (int k = 0; k < 3; ++k)
            w[k] = W[k];
    } else {
        // X is normal to the fan spanned by the first and last offsets, and w = X x W is
        // perpendicular to both X and W. An offset perpendicular to w therefore lies in the plane
        // of X and W, either along W or against it; the caller has to sort out the sign.
        double Q0[3], Qn[3], a, b, A[3], B[3], X[3];
        NUX_SNODE *n0 = next_cp(0), *nn = next_cp(m);
        if (!n0 || !nn)
            return 0;
        plain(n0, Q0, &a);
        plain(nn, Qn, &b);
        for (int k = 0; k < 3; ++k) {
            A[k] = Q0[k] - O[k];
            B[k] = Qn[k] - O[k];
        }
        nux_V_AxB(A, B, X);
        nux_V_AxB(X, W, w);
    }
    double c[33];
    for (int k = 0; k <= m; ++k) {
        NUX_SNODE *q = next_cp(k);
        if (!q)
            return 0;
        double Q[3], wq;
        plain(q, Q, &wq);
        // Multiplying by the weight gives the Bezier coefficients of the derivative's numerator,
        // whose zeros are the same as those of the rational form.
        c[k] = ((Q[0] - O[0]) * w[0] + (Q[1] - O[1]) * w[1] + (Q[2] - O[2]) * w[2]) * (rat ? wq : 1.0);
    }
    double roots[33];
    // Capped at m, the largest number of roots a nonzero polynomial of degree m can have.
    const int n = dirmap_bez_roots(c, m, roots, m);
    if (n < 1)
        return n;
    const double a = along_u ? u0 : v0, b = along_u ? u1 : v1;
    for (int i = 0; i < n; ++i) {
        // Maps the root from [0, 1] to the patch's knot range: root 0.25 on [2, 6] gives 3.
        const double run = roots[i] * b + (1.0 - roots[i]) * a;
        if (us)
            us[i] = along_u ? run : fixed;
        if (vs)
            vs[i] = along_u ? fixed : run;
        if (dus)
            dus[i] = du;
        if (dvs)
            dvs[i] = dv;
    }
    return n;
}

// Tries the collapsed edges in turn and returns the first place where stepping off the pole P
// follows T. Patches are cut one bispan at a time, and srf->node is borrowed as the cursor for
// nux_srf_sp_to_Bez, so the surface is changed during the call and restored afterwards.
int nux_srf_sing_duv(NUX_SURFACE *srf, const double *P, const double *T, int flag, double *uv, double *duv, int *status)
{
    if (status)
        *status = 0;
    if (!srf || !P || !T || !srf->node0 || !srf->noden || srf->dim != 3)
        return 0;
    if ((srf->poleu == 0 && srf->polev == 0) || nux_v_len(T, 3) < NUX_tol_mach10)
        return 0;
    const double u0 = *srf->node0->u, u1 = *srf->noden->u, v0 = *srf->node0->v, v1 = *srf->noden->v;
    // One corner is enough to test an edge, because a collapsed edge gives the same point along
    // its whole length. Entry e lies on edge e as nux_biBez_sing_duv numbers them.
    const double corner[4][2] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
    // Pole flags read as 1 for the low end, 2 for the high end and 3 for both. Edges 0 and 2 have
    // constant v and use polev; edges 1 and 3 use poleu.
    const bool allowed[4] = {srf->polev == 1 || srf->polev == 3, srf->poleu == 2 || srf->poleu == 3,
                             srf->polev == 2 || srf->polev == 3, srf->poleu == 1 || srf->poleu == 3};
    NUX_SNODE *keep = srf->node;
    NUX_SURFACE *patch = nullptr;
    int result = 0;
    for (int e = 0; e < 4 && !result; ++e) {
        if (!allowed[e])
            continue;
        double S[4];
        nux_eval_srf_0(corner[e][0], corner[e][1], srf, S);
        if ((S[0] - P[0]) * (S[0] - P[0]) + (S[1] - P[1]) * (S[1] - P[1]) + (S[2] - P[2]) * (S[2] - P[2]) >
            NUX_tol_dist2)
            continue;
        const bool along_u = e == 0 || e == 2;
        // The first node of the edge's row (or column) of bispans.
        NUX_SNODE *n = srf->node0;
        if (e == 2)
            while (n->vnext && n->vnext->v != srf->noden->v)
                n = n->vnext;
        if (e == 1)
            while (n->unext && n->unext->u != srf->noden->u)
                n = n->unext;
        if (e == 2) // the run of the top knot starts after the last bispan's node
            while (n->vprev && n->vprev->v == n->v)
                n = n->vprev;
        if (e == 1)
            while (n->uprev && n->uprev->u == n->u)
                n = n->uprev;
        for (; n && !result;) {
            NUX_SNODE *step = along_u ? n->unext : n->vnext;
            if (!step)
                break;
            // Skip empty spans: a run of one knot is one step.
            if ((along_u ? step->u : step->v) == (along_u ? n->u : n->v)) {
                n = step;
                continue;
            }
            srf->node = n;
            int err = 0;
            patch = nux_srf_sp_to_Bez(srf, patch, &err);
            // The cursor is put back at once, so each way out of the loop leaves srf->node as the
            // caller had it.
            srf->node = keep;
            if (!patch || err) {
                if (status)
                    *status = 1;
                result = 0;
                // Leaves only this edge; the remaining edges are still tried.
                break;
            }
            // The patch over the bispan's own parameters.
            NUX_SNODE *nu = n->unext, *nv = n->vnext;
            // Knots are compared by address, so these loops pass a multiple knot and stop at the
            // first node of the next distinct one.
            while (nu && nu->u == n->u)
                nu = nu->unext;
            while (nv && nv->v == n->v)
                nv = nv->vnext;
            if (!nu || !nv)
                break;
            *patch->node0->u = *n->u;
            *patch->node0->v = *n->v;
            *patch->noden->u = *nu->u;
            *patch->noden->v = *nv->v;
            double us[33], vs[33], dus[33], dvs[33];
            const int found = nux_biBez_sing_duv(patch, T, 2, e, us, vs, dus, dvs);
            for (int i = 0; i < found && !result; ++i) {
                double du = dus[i], dv = dvs[i];
                // Reversing here, before the comparison with T, makes the search accept directions
                // that arrive at the pole instead of leaving it.
                if (flag) {
                    du = -du;
                    dv = -dv;
                }
                double Q[3], Su[3], Sv[3];
                nux_eval_srf_1(us[i], vs[i], srf, Q, Su, Sv);
                double V[3];
                for (int k = 0; k < 3; ++k)
                    V[k] = du * Su[k] + dv * Sv[k];
                // The cosine between V and T has to exceed NUX_tol_parall, which removes the roots
                // pointing against T. A zero V fails too, as 0 > 0 is false.
                if (dirmap_dot(V, T) > nux_v_len(V, 3) * nux_v_len(T, 3) * NUX_tol_parall) {
                    if (uv) {
                        uv[0] = us[i];
                        uv[1] = vs[i];
                    }
                    if (duv) {
                        duv[0] = du;
                        duv[1] = dv;
                    }
                    result = 1;
                }
            }
            n = along_u ? nu : nv;
            if ((along_u ? n->u : n->v) == (along_u ? srf->noden->u : srf->noden->v))
                break;
        }
    }
    // One patch is handed back into each conversion, so a single release at the end covers all
    // bispans and edges.
    if (patch)
        nux_ret_bi_Bez(&patch);
    srf->node = keep;
    return result;
}

} // extern "C"
