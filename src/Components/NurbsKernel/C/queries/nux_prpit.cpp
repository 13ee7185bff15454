// Perpendicular feet on power-form spans and the two-spline iterations
// (extremal chord, common tangent) driven by the generic curve iteration.
#include "NurbsKernel/C/queries/nux_prpit.h"

#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qpred.h"

#include <cmath>

namespace nux_prpit_impl {

// Coefficients in ascending powers, in fixed room: the feet polynomial of
// the largest span accepted (degree 32 rational, 49 polynomial) has at most
// 98 of them, and the search runs once per iso-line of every patch visited.
constexpr int kPpCap = 100;

// n counts the coefficients, and entries of c from n on are undefined. n = 0 is an empty sum,
// which pp_add can extend but pp_mul cannot take as a factor.
struct PpPoly {
    int n = 0;
    double c[kPpCap];
};

// d must not be a, since d.n is reset first. A constant gives a single zero, so the result can
// still be a factor.
void pp_der(const PpPoly &a, PpPoly &d)
{
    d.n = 0;
    for (int i = 1; i < a.n; ++i)
        d.c[d.n++] = static_cast<double>(i) * a.c[i];
    if (d.n == 0)
        d.c[d.n++] = 0.0;
}

void pp_mul(const PpPoly &a, const PpPoly &b, PpPoly &r)
{
    r.n = a.n + b.n - 1;
    // The result is cleared before the inputs are read, so r must be neither a nor b.
    for (int k = 0; k < r.n; ++k)
        r.c[k] = 0.0;
    for (int i = 0; i < a.n; ++i)
        for (int j = 0; j < b.n; ++j)
            r.c[i + j] += a.c[i] * b.c[j];
}

void pp_add(PpPoly &a, const PpPoly &b, double f)
{
    // The added places are zeroed first, because c is not initialised.
    for (; a.n < b.n; ++a.n)
        a.c[a.n] = 0.0;
    for (int i = 0; i < b.n; ++i)
        a.c[i] += f * b.c[i];
}

struct PpExtr {
    double s_new, t_new;
    double *A, *B;
};

// Newton step to a stationary |A - B|^2 / 2, be it a minimum or a maximum, with gradient g1, g2
// and second derivatives H11, H22 and -ab. For A = (s, 0) at s = 3 and B = (0, t) at t = 4, g1 =
// 3, g2 = 4 and ab = 0, so the steps -3 and -4 lead to the crossing at once.
int pp_extr_eval(nux_gen_iter_data *r)
{
    PpExtr *d = static_cast<PpExtr *>(r->user_data);
    NUX_SPLINE *C1 = r->bs_list[0], *C2 = r->bs_list[1];
    const int dim = C1->dim;
    double A[4], A1[4], A2[4], B[4], B1[4], B2[4], D[4];
    if (dim > 4 || nux_eval_span_2(r->bs_t[0], C1, A, A1, A2) < 0 ||
        nux_eval_span_2(r->bs_t[1], C2, B, B1, B2) < 0) {
        r->abort = 1;
        return 1;
    }
    for (int c = 0; c < dim; ++c) {
        d->A[c] = A[c];
        d->B[c] = B[c];
        D[c] = A[c] - B[c];
    }
    const double g1 = nux_v_dot(D, A1, dim), g2 = -nux_v_dot(D, B1, dim);
    const double ab = nux_v_dot(A1, B1, dim), aa = nux_v_dot(A1, A1, dim), bb = nux_v_dot(B1, B1, dim);
    double H11 = aa + nux_v_dot(D, A2, dim), H22 = bb - nux_v_dot(D, B2, dim);
    const double det = H11 * H22 - ab * ab;
    double ds, dt;
    // Parallel lines have no unique solution: A = (s, 0) at s = 3 and B = (t, 1) at t = 0 give H11
    // = H22 = ab = 1 and det = 0. The half steps -1.5 and 1.5 make both meet at 1.5, where full
    // steps would swap them.
    if (std::fabs(det) > NUX_tol_mach10 * (std::fabs(H11 * H22) + ab * ab)) {
        ds = (-g1 * H22 - ab * g2) / det;
        dt = (-g2 * H11 - ab * g1) / det;
    } else {
        // Half a one-dimensional step each; |A'|^2, |B'|^2 where the second
        // order term vanishes, the same rule for both.
        if (H11 == 0.0)
            H11 = aa;
        if (H22 == 0.0)
            H22 = bb;
        ds = H11 != 0.0 ? -g1 / (2.0 * H11) : 0.0;
        dt = H22 != 0.0 ? -g2 / (2.0 * H22) : 0.0;
    }
    d->s_new = r->bs_t[0] + ds;
    d->t_new = r->bs_t[1] + dt;
    const double ga = nux_v_dot(D, A1, dim), gb = nux_v_dot(D, B1, dim);
    r->error = ((aa > 0.0 ? ga * ga / aa : 0.0) + (bb > 0.0 ? gb * gb / bb : 0.0)) / NUX_tol_dist2;
    return 0;
}

int pp_extr_step(nux_gen_iter_data *r)
{
    const PpExtr *d = static_cast<const PpExtr *>(r->user_data);
    r->bs_t_new[0] = d->s_new;
    r->bs_t_new[1] = d->t_new;
    return 0;
}

struct PpTan {
    const double *e;
    int dim;
    double s_new, t_new;
    double *A, *B;
};

// Solves for parallel tangents, f1 = A1.N(B1) = 0, and a chord along the second tangent, f2 =
// B1.N(D) = 0. The turn N is antisymmetric, U.N(V) = -V.N(U), which lets the derivatives reuse
// NB1, NA1 and ND. Both rows passed to nux_slv_2x2 are negated, so f1 and f2 stand on the right
// with a plus sign.
int pp_tan_eval(nux_gen_iter_data *r)
{
    PpTan *d = static_cast<PpTan *>(r->user_data);
    NUX_SPLINE *C1 = r->bs_list[0], *C2 = r->bs_list[1];
    const int dim = d->dim;
    double A[3] = {0, 0, 0}, A1[3] = {0, 0, 0}, A2[3] = {0, 0, 0}, B[3] = {0, 0, 0},
           B1[3] = {0, 0, 0}, B2[3] = {0, 0, 0}, D[3];
    if (nux_eval_span_2(r->bs_t[0], C1, A, A1, A2) < 0 ||
        nux_eval_span_2(r->bs_t[1], C2, B, B1, B2) < 0) {
        r->abort = 1;
        return 1;
    }
    for (int c = 0; c < dim; ++c) {
        d->A[c] = A[c];
        d->B[c] = B[c];
    }
    const bool space = dim == 3;
    const int k = space ? 3 : 2;
    for (int c = 0; c < 3; ++c)
        D[c] = A[c] - B[c];
    auto N = [&](const double *V, double *out) {
        if (space) {
            nux_V_AxB(V, d->e, out);
        } else {
            out[0] = V[1];
            out[1] = -V[0];
            out[2] = 0.0;
        }
    };
    double NB1[3], NA1[3], ND[3];
    N(B1, NB1);
    N(A1, NA1);
    N(D, ND);
    const double f1 = nux_v_dot(A1, NB1, k), f2 = nux_v_dot(B1, ND, k);
    const double a1 = nux_v_len(A1, k), b1 = nux_v_len(B1, k), dl = nux_v_len(D, k);
    // A zero tangent or coinciding points leave no direction to compare, and the error below
    // divides by all three lengths.
    if (!(a1 * a1 * b1 * b1 * dl * dl > 0.0)) {
        r->abort = 1;
        return 1;
    }
    double X[2];
    if (!nux_slv_2x2(X, -nux_v_dot(A2, NB1, k), nux_v_dot(B2, NA1, k), f1, nux_v_dot(A1, NB1, k),
                     -nux_v_dot(B2, ND, k), f2)) {
        r->abort = 1;
        return 1;
    }
    d->s_new = r->bs_t[0] + X[0];
    d->t_new = r->bs_t[1] + X[1];
    const double sb = nux_v_dot(B1, ND, k), sa = nux_v_dot(A1, ND, k);
    // Squared sines of the angles between the chord and each tangent, for a unit e normal to the
    // curves' plane; 1 means that their sum equals NUX_tol_machsqrt.
    r->error = (sb * sb / (b1 * b1) + sa * sa / (a1 * a1)) / NUX_tol_machsqrt / (dl * dl);
    return 0;
}

int pp_tan_step(nux_gen_iter_data *r)
{
    const PpTan *d = static_cast<const PpTan *>(r->user_data);
    r->bs_t_new[0] = d->s_new;
    r->bs_t_new[1] = d->t_new;
    return 0;
}

// Expects the splines, forms, callbacks and user_data to be set already. s and t receive the last
// parameters even when the iteration fails.
int pp_run(nux_gen_iter_data &rec, double *s, double *t)
{
    rec.n_bs = 2;
    rec.n_crv = 0;
    rec.bs_t[0] = *s;
    rec.bs_t[1] = *t;
    rec.max_iter = 20;
    rec.extra_iter = 2;
    const int r = nux_gen_iter_crv(&rec);
    *s = rec.bs_t[0];
    *t = rec.bs_t[1];
    return r;
}

} // namespace nux_prpit_impl

extern "C" {

int nux_prp_pow(const double *P, NUX_SPLINE *span, const double *iv, double *out)
{
    using namespace nux_prpit_impl;
    if (!P || !span || !iv || !out || !span->node0 || !span->noden)
        return 0;
    const double t0 = *span->node0->t, t1 = *span->noden->t;
    // Here iv holds fractions of the span, turned into parameters for the search, and the feet are
    // returned as fractions: on [2, 4], 0.5 stands for 3.
    if (nux_q_bs_prc(span)) {
        const double w = t1 - t0;
        const int n = nux_prp_prc(P, span, t0 + iv[0] * w, t0 + iv[1] * w, out, 99);
        for (int i = 0; i < n; ++i)
            out[i] = w != 0.0 ? (out[i] - t0) / w : 0.0;
        return n;
    }
    const int m = span->m, dim = span->dim;
    const bool rat = span->rat != 0;
    // Keeps the products within kPpCap: degree 32 rational needs 33 + 32 - 1 = 64 and then 64 + 33
    // - 1 = 96 coefficients, degree 49 polynomial 50 + 49 - 1 = 98.
    if (m < 0 || (rat && m > 32) || (!rat && m > 49))
        return -2;
    const NUX_CNODE *nd = span->node0;
    // All m + 1 nodes are checked here because the loops below follow next and read Pw without
    // testing.
    for (int i = 0; i <= m; ++i, nd = nd ? nd->next : nullptr)
        if (!nd || !nd->Pw)
            return 0;
    // Weight coefficients (1 for a polynomial span).
    PpPoly W;
    W.n = rat ? m + 1 : 1;
    W.c[0] = 1.0;
    if (rat) {
        nd = span->node0;
        for (int i = 0; i <= m; ++i, nd = nd->next)
            W.c[i] = nd->Pw[dim];
    }
    double a = iv[0], b = iv[1];
    // NUX_POWER coefficients run over the fraction (t - t0) / (t1 - t0), so the interval is
    // converted here and the roots are converted back at the end; on [2, 4] the bound 3 becomes
    // 0.5.
    const bool frac = span->ctype == NUX_POWER;
    if (frac) {
        const double w = t1 - t0;
        if (w == 0.0)
            return 0;
        a = (a - t0) / w;
        b = (b - t0) / w;
    }
    // F = (C - P).C', over W^3 for a rational span.
    PpPoly F, dW, X, Q, Xd, T, U;
    pp_der(W, dW);
    double scale = 0.0;
    // With Q = X - P W, each coordinate adds Q (X'W - XW'). For the line C = (x, 0) and P = (0.5,
    // 1) the first coordinate gives x - 0.5 and the second zero, so the foot is at x = 0.5.
    for (int c = 0; c < dim; ++c) {
        X.n = m + 1;
        nd = span->node0;
        for (int i = 0; i <= m; ++i, nd = nd->next)
            X.c[i] = nd->Pw[c];
        Q.n = X.n;
        for (int i = 0; i < X.n; ++i)
            Q.c[i] = X.c[i];
        pp_add(Q, W, -P[c]);
        pp_der(X, Xd);
        if (rat) {
            pp_mul(Q, Xd, T);
            pp_mul(W, T, U);
            pp_add(F, U, 1.0);
            pp_mul(Q, X, T);
            pp_mul(dW, T, U);
            pp_add(F, U, -1.0);
        } else {
            pp_mul(Q, Xd, T);
            pp_add(F, T, 1.0);
        }
        for (int i = 0; i < Q.n; ++i)
            scale += std::fabs(Q.c[i]);
    }
    double big = 0.0;
    for (int i = 0; i < F.n; ++i)
        big = std::fmax(big, std::fabs(F.c[i]));
    // F vanishes throughout when the distance to P is constant, as on an arc about P, so there are
    // no separate feet to report. scale is squared because F is quadratic in the coordinates.
    if (big <= NUX_tol_mach10 * scale * scale)
        return -1;
    while (F.n > 1 && std::fabs(F.c[F.n - 1]) <= NUX_tol_mach10 * big)
        --F.n;
    double roots[kPpCap + 1];
    const int n = nux_ply_zero(F.c, F.n - 1, a, 1, b, 1, roots);
    if (n < 0)
        return -1;
    for (int i = 0; i < n; ++i)
        out[i] = frac ? t0 + roots[i] * (t1 - t0) : roots[i];
    return n;
}

int nux_extr_bs_bs_it(NUX_SPLINE *C1, NUX_SPLINE *C2, double *s, double *t, double *A, double *B)
{
    using namespace nux_prpit_impl;
    if (!C1 || !C2 || !s || !t || !A || !B || C1->dim != C2->dim || C1->dim > 4)
        return 1;
    PpExtr d{*s, *t, A, B};
    nux_gen_iter_data rec{};
    rec.bs_list[0] = C1;
    rec.bs_list[1] = C2;
    rec.bs_form[0] = nux_q_bs_clsd(C1) ? 1 : 0;
    rec.bs_form[1] = nux_q_bs_clsd(C2) ? 1 : 0;
    rec.eval_fn = pp_extr_eval;
    rec.step_fn = pp_extr_step;
    rec.user_data = &d;
    const int r = pp_run(rec, s, t);
    // Any result other than 0 is folded into 1, the value also returned for unusable arguments.
    return r == 0 ? 0 : 1;
}

int nux_tan_bs2_it(NUX_SPLINE *C1, double *s, NUX_SPLINE *C2, double *t, const double *e, double *A,
                   double *B)
{
    using namespace nux_prpit_impl;
    if (!C1 || !C2 || !s || !t || !A || !B || C1->dim != C2->dim || C1->dim < 2 || C1->dim > 3 ||
        (C1->dim == 3 && !e))
        return -1;
    // e may be null in the plane, where pp_tan_eval does not read it. A and B need room for dim
    // doubles and are rewritten by each evaluation that gets both points.
    PpTan d{e, C1->dim, *s, *t, A, B};
    nux_gen_iter_data rec{};
    rec.bs_list[0] = C1;
    rec.bs_list[1] = C2;
    rec.bs_form[0] = nux_get_form_bs(C1);
    rec.bs_form[1] = nux_get_form_bs(C2);
    rec.eval_fn = pp_tan_eval;
    rec.step_fn = pp_tan_step;
    rec.user_data = &d;
    return pp_run(rec, s, t);
}

} // extern "C"
