/* Cubic interpolation and fitting, and the tridiagonal systems of cubic
 * interpolation. */
#include "NurbsKernel/C/curves/nux_cubic.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/curves/nux_basis.h"
#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_cvint.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/curves/nux_splint.h"
#include "NurbsKernel/C/objects/nux_store.h"

using namespace nuxcv;

namespace {

// Builds cubic splines through or near point lists and holds the tridiagonal systems behind them.
// The interpolators pick knots, set the end control points, then solve for the interior ones; the
// solvers work in place, so control points serve first as right-hand sides and afterwards as the
// answer. The fitters start from an interpolating spline Q, solve a coarser cubic P, compare P
// with Q span by span and add knots where P strays, falling back to Q when nothing is saved.
// Periodic splines need their outer knots set before their coefficients are solved, because the
// system reads those knots.
inline double kn(NUX_CNODE *start, int i)
{
    return *step(start, i)->t;
}

/* Control point of node i from nd (i may be negative). */
inline double *cp(NUX_CNODE *nd, int i)
{
    // The returned pointer aliases the node's own storage, so writes through it change the spline.
    // Callers index from node0, where a cubic with n spans has control points 0 to n + 2.
    return step(nd, i)->Pw;
}

} // namespace

extern "C" {

/* ======================================================== 14.120 systems */

void nux_set_lin_coef(NUX_SPLINE *bs, int count, NUX_CPOINT *first)
{
    if (!bs || !first)
        return;
    // Filling starts at the cursor when one is set, so a caller that wants the first control
    // points must reset bs->node beforehand. It stops at whichever runs out first: count, the
    // nodes or the points. No change is reported to the spline here.
    NUX_CNODE *nd = bs->node ? bs->node : bs->node0;
    NUX_CPOINT *p = first;
    for (int i = 0; i < count && nd && p; ++i, nd = nd->next, p = p->next)
        std::memcpy(nd->Pw, p->P, sizeof(double) * (size_t)bs->dim);
}

// Sets the two outermost control points at both ends of a clamped cubic. Bit 1 of ends asks for a
// start derivative and bit 2 for an end derivative. Without one, the inner neighbour is set equal
// to the end point, and nux_set_cub_int_coef_soe relies on that copy when it solves a free end.
void nux_set_cub_end_coef_soe(NUX_SPLINE *bs, const double *P0, const double *D0,
                              const double *P1, const double *D1, int ends)
{
    if (!bs || !bs->node0 || !bs->noden)
        return;
    const int d = bs->dim;
    NUX_CNODE *n0 = bs->node0;
    // The nodes go on past the domain's last knot: for a cubic, the last control point sits two
    // nodes after noden and its neighbour one node after it.
    NUX_CNODE *last = step(bs->noden, 2);
    NUX_CNODE *before = step(bs->noden, 1);
    if (!last || !before || !n0->next)
        return;
    const double t0 = *n0->t, t1 = *n0->next->t;
    const double tn = *bs->noden->t, tn1 = *bs->noden->prev->t;
    for (int i = 0; i < d; ++i) {
        n0->Pw[i] = P0[i];
        // The end derivative of a clamped cubic is 3 (P1 - P0) / (t1 - t0), solved here for P1.
        // With P0 = 0, D0 = 6 and a first span of 0.5, the neighbour becomes 0 + (0.5 / 3) * 6 =
        // 1.
        n0->next->Pw[i] = (ends == 1 || ends == 3) && D0 ? P0[i] + ((t1 - t0) / 3.0) * D0[i] : P0[i];
        last->Pw[i] = P1[i];
        before->Pw[i] = (ends == 2 || ends == 3) && D1 ? P1[i] - ((tn - tn1) / 3.0) * D1[i] : P1[i];
    }
}

void nux_set_cub_end_coef(NUX_SPLINE *bs, const double *P0, const double *D0, const double *P1,
                          const double *D1)
{
    nux_set_cub_end_coef_soe(bs, P0, D0, P1, D1, 3);
}

// Row i states that the spline takes a given value at the knot i + 1 places after start: A, B and
// C are the values there of the three cubic basis functions that do not vanish. It reads knots
// from one before start to N + 2 after it. An end code of 3 makes that end free; other codes leave
// the row as it is.
void nux_set_tri_diag_soe(int N, NUX_CNODE *start, double *A, double *B, double *C, int sc,
                          int ec, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (N <= 0 || !start)
        return;
    for (int i = 0; i < N; ++i) {
        const double a = kn(start, i - 1), b = kn(start, i), c = kn(start, i + 1);
        const double d = kn(start, i + 2), e = kn(start, i + 3);
        // Coincident knots can make a denominator vanish. It is then replaced by 1 so that the
        // arithmetic stays finite, and *err tells the caller that the row is meaningless. A later
        // failure overwrites an earlier code.
        double den1 = (d - b) * (d - a), den2 = (d - b) * (e - b);
        if (std::fabs(den1) < NUX_tol_mach) {
            *err = 1;
            den1 = 1.0;
        }
        if (std::fabs(den2) < NUX_tol_mach) {
            *err = 2;
            den2 = 1.0;
        }
        // On uniform knots 0, 1, 2, 3, 4 both denominators are 2 * 3 = 6, which gives A = 1/6, B =
        // 2/6 + 2/6 = 4/6 and C = 1/6. The three add up to 1, as basis values must.
        A[i] = (d - c) * (d - c) / den1;
        B[i] = (c - b) * (e - c) / den2 + (d - c) * (c - a) / den1;
        C[i] = (c - b) * (c - b) / den2;
        // At a free start the second derivative is zero, which makes P1 a weighted mean of P0 and
        // P2. Putting that into the first row moves part of A onto B, the factor of P2, and leaves
        // the rest as the factor of P0. B has to be updated before A is scaled, since it uses the
        // unscaled value.
        if (i == 0 && sc == 3) {
            double v = (d - b) + (c - b);
            if (std::fabs(v) < NUX_tol_mach) {
                *err = 3;
                v = 1.0;
            }
            B[0] += (c - b) * A[0] / v;
            A[0] = (d - b) * A[0] / v;
        }
        // The mirror image for a free end: part of C moves onto B, and what remains in C
        // multiplies the very last control point. With N = 1 the same row can receive both
        // changes.
        if (i == N - 1 && ec == 3) {
            double v = (d - b) + (d - c);
            if (std::fabs(v) < NUX_tol_mach) {
                *err = 4;
                v = 1.0;
            }
            B[i] += (d - c) * C[i] / v;
            C[i] = (d - b) * C[i] / v;
        }
    }
}

void nux_set_tri_diag(int N, NUX_CNODE *start, double *A, double *B, double *C, int *err)
{
    nux_set_tri_diag_soe(N, start, A, B, C, 1, 1, err);
}

// Elimination without pivoting for N rows whose right-hand sides are the control points from first
// onwards; the solution replaces them. A[0] and C[N - 1] are not read, so the caller must already
// have taken those known terms to the right-hand side. B is overwritten and cannot be used again.
void nux_slv_tri_diag_cn(int N, const double *A, double *B, const double *C, NUX_CNODE *first,
                         int dim, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (N <= 0 || !first)
        return;
    vec<double *> R((size_t)N);
    NUX_CNODE *nd = first;
    for (int i = 0; i < N; ++i, nd = nd->next) {
        if (!nd)
            return;
        R[(size_t)i] = nd->Pw;
    }
    for (int i = 0; i < N - 1; ++i) {
        // A vanishing pivot is replaced by 1 so that the loop can finish. The control points are
        // still overwritten in that case, so a caller has to look at *err before using them.
        if (std::fabs(B[i]) < NUX_tol_mach) {
            *err = 1;
            B[i] = 1.0;
        }
        const double f = -A[i + 1] / B[i];
        B[i + 1] += f * C[i];
        for (int q = 0; q < dim; ++q)
            R[(size_t)i + 1][q] += f * R[(size_t)i][q];
    }
    if (std::fabs(B[N - 1]) < NUX_tol_mach) {
        *err = 2;
        B[N - 1] = 1.0;
    }
    for (int q = 0; q < dim; ++q)
        R[(size_t)N - 1][q] /= B[N - 1];
    // Back substitution runs from the last row up, because row i needs the finished value of row i
    // + 1. A plays no part any more, having been eliminated on the way down.
    for (int i = N - 2; i >= 0; --i)
        for (int q = 0; q < dim; ++q)
            R[(size_t)i][q] = (R[(size_t)i][q] - C[i] * R[(size_t)i + 1][q]) / B[i];
}

// Solves the cyclic system in which A[0] multiplies the last unknown and C[N - 1] the first. Fewer
// than three rows are left untouched, since the two corner entries would then fall on the ordinary
// ones. A, B and C are all used as workspace.
void nux_slv_ctri_diag_cn(int N, double *A, double *B, double *C, NUX_CNODE *first, int dim,
                          int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (N < 3 || !first)
        return;
    vec<double *> R((size_t)N);
    NUX_CNODE *nd = first;
    for (int i = 0; i < N; ++i, nd = nd->next) {
        if (!nd)
            return;
        R[(size_t)i] = nd->Pw;
    }
    auto piv = [&](double &p, int code) {
        if (std::fabs(p) < NUX_tol_mach) {
            *err = code;
            p = 1.0;
        }
    };
    const int L = N - 1;
    // g holds the last row's entry in the column being eliminated. It starts as the corner entry
    // C[L] and travels one column to the right with every step.
    double g = C[L];
    for (int i = 0; i <= N - 3; ++i) {
        piv(B[i], 1);
        const double h = -1.0 / B[i];
        B[L] += g * h * A[i];
        for (int q = 0; q < dim; ++q)
            R[(size_t)L][q] += g * h * R[(size_t)i][q];
        const double f = h * A[i + 1];
        B[i + 1] += f * C[i];
        // Once A[i + 1] has served as the subdiagonal entry its slot is free, so it takes row i +
        // 1's fill-in in the last column. B and g must be updated from the old values first, which
        // fixes the order of these lines.
        A[i + 1] = f * A[i];
        for (int q = 0; q < dim; ++q)
            R[(size_t)i + 1][q] += f * R[(size_t)i][q];
        g = g * h * C[i];
    }
    // In row N - 2 the last column is also the ordinary superdiagonal, so the fill-in and C are
    // one entry and are added. For the same reason the last row's entry in column N - 2 is g plus
    // its original A[L].
    C[N - 2] += A[N - 2];
    piv(B[N - 2], 2);
    const double f = (g + A[L]) / B[N - 2];
    B[L] -= f * C[N - 2];
    for (int q = 0; q < dim; ++q)
        R[(size_t)L][q] -= f * R[(size_t)N - 2][q];
    piv(B[L], 3);
    for (int q = 0; q < dim; ++q)
        R[(size_t)L][q] /= B[L];
    piv(B[N - 2], 4);
    for (int q = 0; q < dim; ++q)
        R[(size_t)N - 2][q] = (R[(size_t)N - 2][q] - C[N - 2] * R[(size_t)L][q]) / B[N - 2];
    // The upper rows have two known terms: the next unknown through C and the last unknown through
    // the fill-in kept in A.
    for (int i = N - 3; i >= 0; --i)
        for (int q = 0; q < dim; ++q)
            R[(size_t)i][q] =
                (R[(size_t)i][q] - C[i] * R[(size_t)i + 1][q] - A[i] * R[(size_t)L][q]) / B[i];
}

// Solves for the N control points from P2 onwards so that the spline passes through the points
// from q1 at the interior knots, with N = n - 1. The outer two control points at each end must be
// set beforehand, as by nux_set_cub_end_coef_soe. An *err of 1 means degenerate knots and 2 a
// vanishing pivot; the spline is filled in either way.
void nux_set_cub_int_coef_soe(NUX_SPLINE *bs, int N, NUX_CPOINT *q1, int sc, int ec, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!bs || !bs->node0)
        return;
    const int d = bs->dim;
    NUX_CNODE *n0 = bs->node0;
    if (N >= 1 && q1) {
        double *A = nux_al_dbl(N), *B = nux_al_dbl(N), *C = nux_al_dbl(N);
        int e = 0;
        nux_set_tri_diag_soe(N, n0, A, B, C, sc, ec, &e);
        if (e)
            *err = 1;
        // With a single unknown the row is solved directly; P1 and P3 are the known control points
        // on its two sides.
        if (N == 1) {
            double *P1 = cp(n0, 1), *P2 = cp(n0, 2), *P3 = cp(n0, 3);
            for (int q = 0; q < d; ++q)
                P2[q] = (q1->P[q] - A[0] * P1[q] - C[0] * P3[q]) / B[0];
        } else {
            NUX_CPOINT *Q = q1;
            NUX_CNODE *nd = step(n0, 2);
            for (int k = 1; k <= N && Q && nd; ++k, Q = Q->next, nd = nd->next)
                std::memcpy(nd->Pw, Q->P, sizeof(double) * (size_t)d);
            double *P1 = cp(n0, 1), *P2 = cp(n0, 2);
            double *PN1 = cp(n0, N + 1), *PN2 = cp(n0, N + 2);
            for (int q = 0; q < d; ++q) {
                // Known end terms go to the right-hand side, since the solver ignores A[0] and C[N
                // - 1]. For a free start the reduced A[0] is a factor of P0, not P1; the product
                // is right because P1 still holds a copy of P0 at this point. The end works the
                // same way.
                P2[q] -= A[0] * P1[q];
                PN1[q] -= C[N - 1] * PN2[q];
            }
            e = 0;
            nux_slv_tri_diag_cn(N, A, B, C, step(n0, 2), d, &e);
            if (e)
                *err = 2;
        }
        nux_dal_dbl(&A, N);
        nux_dal_dbl(&B, N);
        nux_dal_dbl(&C, N);
    }
    const int n = bs->n;
    // Only now can a free end's neighbour be found, because it depends on the solved P2. The
    // weight matches the one folded into the first row; for knots 0, 1, 2 it is 2 / (2 + 1) = 2/3,
    // so P1 = 2/3 P0 + 1/3 P2, which makes the second derivative zero.
    if (sc == 3) {
        const double t0 = kn(n0, 0), t1 = kn(n0, 1), t2 = kn(n0, 2);
        const double w = (t2 - t0) / ((t2 - t0) + (t1 - t0));
        double *P0 = cp(n0, 0), *P1 = cp(n0, 1), *P2 = cp(n0, 2);
        for (int q = 0; q < d; ++q)
            P1[q] = w * P0[q] + (1.0 - w) * P2[q];
    }
    if (ec == 3) {
        const double tn = kn(n0, n), tn1 = kn(n0, n - 1), tn2 = kn(n0, n - 2);
        const double w = (tn - tn2) / ((tn - tn2) + (tn - tn1));
        double *Pn = cp(n0, n), *Pn1 = cp(n0, n + 1), *Pn2 = cp(n0, n + 2);
        for (int q = 0; q < d; ++q)
            Pn1[q] = w * Pn2[q] + (1.0 - w) * Pn[q];
    }
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
}

} // extern "C"

namespace {

/* Points of a list, in order (at most n of them). */
vec<const double *> list_points(const NUX_CP_LIST *l)
{
    // The vector holds pointers into the list, not copies, so the list has to outlive it and keep
    // its points. A null list gives an empty vector, which is how callers notice it.
    vec<const double *> v;
    const NUX_CPOINT *p = l ? l->cp1 : nullptr;
    for (int i = 0; l && i < l->n && p; ++i, p = p->next)
        v.push_back(p->P);
    return v;
}

/* A chain of point records over packed points (dim doubles each). */
struct Chain {
    vec<NUX_CPOINT> nodes;
    explicit Chain(vec<double> &pts, int dim)
    {
        const size_t n = dim > 0 ? pts.size() / (size_t)dim : 0;
        // The vector gets its final size before any links are made, because growing it later would
        // leave next and prev dangling. The records also point into pts, which must not be resized
        // while the chain is in use.
        nodes.resize(n);
        for (size_t i = 0; i < n; ++i) {
            nodes[i].P = pts.data() + i * (size_t)dim;
            nodes[i].next = i + 1 < n ? &nodes[i + 1] : nullptr;
            nodes[i].prev = i > 0 ? &nodes[i - 1] : nullptr;
        }
    }
    NUX_CPOINT *first() { return nodes.empty() ? nullptr : nodes.data(); }
};

/* Point of bs at t (cursor moved). */
void eval_pt(NUX_SPLINE *bs, double t, double *P)
{
    double *out[1] = {P};
    eval_at(bs, t, 0, out);
}

/* A non-rational cubic over the given knot values t(0) .. t(n): clamped, or
 * periodic (form 2) with the outer knots continuing the period. */
NUX_SPLINE *cubic_on(int dim, const vec<double> &kv, int form)
{
    const int n = (int)kv.size() - 1;
    NUX_SPLINE *bs = nux_bld_bs(dim, nullptr, nullptr, 0, 3, n, 0, form);
    if (!bs)
        return nullptr;
    NUX_CNODE *nd = bs->node0;
    for (int i = 0; i <= n && nd; ++i, nd = nd->next)
        nux_cnode_bld_t(nd, kv[(size_t)i]);
    // Outer nodes share the end node's knot pointer, so the end knots are repeated and stay equal
    // if the end knot moves. For form 2 nux_bsp_end_kn then replaces the shared pointers with
    // separate values.
    for (NUX_CNODE *l = bs->node0->prev; l; l = l->prev)
        l->t = bs->node0->t;
    for (NUX_CNODE *r = bs->noden->next; r; r = r->next)
        r->t = bs->noden->t;
    if (form == 2)
        nux_bsp_end_kn(bs);
    bs->node = bs->node0;
    return bs;
}

int span_count(const NUX_SPLINE *bs)
{
    int k = 0;
    for (NUX_CNODE *s = first_span(bs); s; s = next_span(bs, s))
        ++k;
    return k;
}

/* The interior of P from its knots and the samples at them; err 2 when a
 * system was singular. */
void solve_open(NUX_SPLINE *P, const double *first, const double *D0, const double *last,
                const double *Dn, vec<double> &inner, int *err)
{
    // The end control points come first because the interior solve reads them as known terms.
    // inner must hold one point for every interior knot, that is P->n - 1 of them.
    nux_set_cub_end_coef_soe(P, first, D0, last, Dn, 3);
    Chain ch(inner, P->dim);
    int e = 0;
    P->node = P->node0;
    nux_set_cub_int_coef_soe(P, P->n - 1, ch.first(), 1, 1, &e);
    if (e)
        *err = 2;
}

/* Periodic control points through the samples at t(0) .. t(n-1). */
void solve_periodic(NUX_SPLINE *P, vec<double> &samples, int *err)
{
    Chain ch(samples, P->dim);
    int e = 0;
    nux_bsp_cub_coef(P, ch.first(), &e);
    if (e)
        *err = 2;
}

/* Midpoints of the spans of P that stray from Q by tol or more. */
vec<double> failing_mids(NUX_SPLINE *P, NUX_SPLINE *Q, double tol)
{
    vec<double> mids;
    NUX_SPLINE *pw = nullptr;
    for (NUX_CNODE *sp = first_span(P); sp; sp = next_span(P, sp)) {
        // The conversion takes its span from the cursor, so P->node is moved for every span and is
        // left on the last one. The power form from one pass is handed back in for the next, and
        // the final one is returned after the loop.
        P->node = sp;
        int st = 0;
        NUX_SPLINE *r = nux_bs_sp_to_pow(P, pw, &st);
        // A span that cannot be converted is passed over and so is not counted as failing.
        if (!r)
            continue;
        pw = r;
        if (!nux_bsP_fits_bsQ(pw, Q, tol))
            mids.push_back(0.5 * (*sp->t + *sp->next->t));
    }
    if (pw)
        nux_Bez_ret(&pw);
    return mids;
}

/* Adds the new knots to the sorted knot values (and Q's samples there);
 * the number added. Values within NUX_tol_knot of a knot are refused. */
int add_knots(vec<double> &kv, vec<double> &samples, bool open,
              const vec<double> &mids, NUX_SPLINE *Q, int dim)
{
    int added = 0;
    vec<double> X((size_t)dim);
    for (double t : mids) {
        size_t j = 1;
        // j is the first knot not below t. The list is searched afresh for every midpoint, as
        // earlier insertions have already shifted the positions.
        while (j < kv.size() && kv[j] < t)
            ++j;
        if (j >= kv.size() || t - kv[j - 1] <= NUX_tol_knot || kv[j] - t <= NUX_tol_knot)
            continue;
        kv.insert(kv.begin() + (long)j, t);
        eval_pt(Q, t, X.data());
        /* Open fits keep the interior samples (knot j is sample j - 1);
         * periodic ones every knot but the last (knot j is sample j). */
        const size_t at = (open ? j - 1 : j) * (size_t)dim;
        samples.insert(samples.begin() + (long)at, X.begin(), X.end());
        ++added;
    }
    return added;
}

/* Real roots of the power polynomial c in [0, 1]; -1 when it vanishes. */
int roots01(const vec<double> &c, vec<double> &roots)
{
    int deg = (int)c.size() - 1;
    double mx = 0.0;
    for (double x : c)
        mx = std::fmax(mx, std::fabs(x));
    if (mx == 0.0)
        return -1;
    // Leading coefficients that are negligible next to the largest are dropped, so that the root
    // finder is not given a degree the polynomial does not really have. If only the constant is
    // left there is no root, and the result is 0, not the -1 of a polynomial that is zero
    // throughout.
    while (deg > 0 && std::fabs(c[(size_t)deg]) <= 1e-15 * mx)
        --deg;
    if (deg == 0)
        return 0;
    roots.assign((size_t)deg + 1, 0.0);
    return nux_ply_zero(c.data(), deg, 0.0, 1, 1.0, 1, roots.data());
}

/* Knot at node index i from node0 (negative to the left). */
double knot_at(const NUX_SPLINE *bs, int i)
{
    return *step(bs->node0, i)->t;
}

// The product m (m - 1) ... (m - k + 1), the factor that k differentiations of a degree m
// polynomial bring out: falling(3, 2) = 6, and falling(m, 0) = 1.
double falling(int m, int k)
{
    double f = 1.0;
    for (int i = 0; i < k; ++i)
        f *= (double)(m - i);
    return f;
}

} // namespace

extern "C" {

/* ======================================================== interpolation */

NUX_SPLINE *nux_bs_cub_intp_cpl(NUX_CP_LIST *pts, const double *T0, int c0, const double *T1,
                                int c1, int ptype, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    // Interpolates with one knot per point, so np points give np - 1 spans. Codes c0 and c1 choose
    // the end tangents: 2 takes the direction of the given vector, -2 the vector with its length,
    // 0 and 1 an estimate, others a free end. Fewer than two points return null with *err 0. *err
    // is 2 for coincident neighbours, 3 when no tangent can be found, and 1 for a singular system,
    // where a spline is still returned.
    auto P = list_points(pts);
    const int np = (int)P.size();
    if (np < 2 || pts->dim < 1)
        return nullptr;
    const int dim = pts->dim;
    const bool tan0 = c0 == 2 || c0 == -2, tan1 = c1 == 2 || c1 == -2;
    // Two points without given tangents make a straight line, built as such and raised to degree 3
    // so that callers still receive a cubic.
    if (np == 2 && !tan0 && !tan1) {
        NUX_SPLINE *ln = nux_bs_line_2pt(P[0], P[1], dim);
        if (!ln) {
            *err = 2;
            return nullptr;
        }
        nux_set_deg_bs(ln, 3);
        ln->ctype = 0;
        ln->node = ln->node0;
        return ln;
    }
    for (int i = 0; i + 1 < np; ++i)
        if (dist2(P[(size_t)i], P[(size_t)i + 1], dim) <= NUX_tol_dist2) {
            *err = 2;
            return nullptr;
        }
    vec<double> D0((size_t)dim, 0.0), D1((size_t)dim, 0.0);
    auto resolve = [&](const double *T, int c, vec<double> &D) {
        // A null or very short vector leaves the tangent at zero, and no estimate takes its place
        // because the code still counts as given. The end control point is then simply repeated.
        if (!T)
            return;
        double len = 0.0;
        for (int i = 0; i < dim; ++i)
            len += T[i] * T[i];
        len = std::sqrt(len);
        if (c == -2 && len >= NUX_tol_dist)
            for (int i = 0; i < dim; ++i)
                D[(size_t)i] = T[i];
        if (c == 2 && len > NUX_tol_mach)
            for (int i = 0; i < dim; ++i)
                D[(size_t)i] = T[i] / len;
    };
    if (tan0)
        resolve(T0, c0, D0);
    if (tan1)
        resolve(T1, c1, D1);
    /* Conditions other than +-2 and 0 or 1 leave the end free. */
    const bool use0 = c0 == -2 || c0 == 0 || c0 == 1 || c0 == 2;
    const bool use1 = c1 == -2 || c1 == 0 || c1 == 1 || c1 == 2;
    const int n = np - 1;
    /* Estimated tangent at the start or the end: the unit chord of two
     * points (false when null), else the circle through the three or the
     * cubic through the four points at that end. */
    auto estimate = [&](bool at_end, int c, double *D) {
        int st = 0;
        if (np == 2) {
            for (int i = 0; i < dim; ++i)
                D[i] = P[1][i] - P[0][i];
            return unit_n(D, dim, NUX_tol_mach);
        }
        if (c == 0 || np == 3) {
            if (at_end)
                nux_set_cir_tan_3pt(2, P[(size_t)n - 2], P[(size_t)n - 1], P[(size_t)n], D, dim, &st);
            else
                nux_set_cir_tan_3pt(0, P[0], P[1], P[2], D, dim, &st);
        } else if (at_end) {
            nux_set_cub_dP_4pt(3, P[(size_t)n - 3], P[(size_t)n - 2], P[(size_t)n - 1], P[(size_t)n],
                               D, dim, &st);
        } else {
            nux_set_cub_dP_4pt(0, P[0], P[1], P[2], P[3], D, dim, &st);
        }
        return true;
    };
    // Estimates are made only for ends without a given tangent. With two points the chord is tried
    // even for a free end, so two coincident points would be caught here as well.
    if ((!tan0 && (use0 || np == 2) && !estimate(false, c0, D0.data())) ||
        (!tan1 && (use1 || np == 2) && !estimate(true, c1, D1.data()))) {
        *err = 3;
        return nullptr;
    }
    NUX_SPLINE *bs = nux_bld_bs(dim, nullptr, nullptr, 0, 3, n, 0, 0);
    if (!bs)
        return nullptr;
    nux_set_bs_kn(bs, pts->cp1, ptype);
    const double dt0 = knot_at(bs, 1) - knot_at(bs, 0);
    const double dt1 = knot_at(bs, n) - knot_at(bs, n - 1);
    if (use0 && dt0 > NUX_tol_mach) {
        // Tangents are scaled from chord terms to the parameter: chord length over knot span is
        // the mean speed of the first span. A chord of 2 over a knot span of 0.5 turns a unit
        // tangent into a derivative of length 4. With code -2 the length of the given vector
        // multiplies that speed.
        const double f = std::sqrt(dist2(P[1], P[0], dim)) / dt0;
        for (double &x : D0)
            x *= f;
    }
    if (use1 && dt1 > NUX_tol_mach) {
        const double f = std::sqrt(dist2(P[(size_t)n], P[(size_t)n - 1], dim)) / dt1;
        for (double &x : D1)
            x *= f;
    }
    // The same two flags drive both calls: a bit in ends puts the derivative into the neighbouring
    // control point, and a missing bit goes with end code 3, which recovers that control point
    // after the solve. The two must agree, as the free-end solve needs the neighbour to be a copy
    // of the end point.
    const int ends = (use0 ? 1 : 0) | (use1 ? 2 : 0);
    nux_set_cub_end_coef_soe(bs, P[0], D0.data(), P[(size_t)n], D1.data(), ends);
    bs->node = bs->node0;
    int e = 0;
    nux_set_cub_int_coef_soe(bs, n - 1, pts->cp1->next, use0 ? 1 : 3, use1 ? 1 : 3, &e);
    if (e)
        *err = 1;
    bs->node = bs->node0;
    bs->form = -2;
    return bs;
}

NUX_SPLINE *nux_bs_cub_intp(NUX_CP_LIST *pts, const double *T0, int c0, const double *T1, int c1,
                            int *err)
{
    return nux_bs_cub_intp_cpl(pts, T0, c0, T1, c1, 0, err);
}

NUX_CURVE *nux_crv_cub_intp_cpl(NUX_CP_LIST *pts, const double *T0, int c0, const double *T1,
                                int c1, int ptype, int *err)
{
    NUX_SPLINE *bs = nux_bs_cub_intp_cpl(pts, T0, c0, T1, c1, ptype, err);
    return bs ? nux_crv_bs(bs) : nullptr;
}

// Sets the knots outside the domain so that their spacing repeats with the period. For knots 0, 1,
// 3, 6 the right side continues with 7 and 9, and the left side with -3 and -5. It has to run
// again whenever a domain knot of a periodic spline changes.
void nux_bsp_end_kn(NUX_SPLINE *bs)
{
    if (!bs || !bs->node0 || !bs->noden)
        return;
    const int n = bs->n;
    const double t0 = knot_at(bs, 0), tn = knot_at(bs, n);
    // The addresses of the domain knots are gathered because an outer node may still point at one
    // of them, as in a clamped spline. Writing through such a pointer would move the domain
    // itself, and the later values are computed from it.
    vec<const double *> domain;
    for (NUX_CNODE *p = bs->node0;; p = p->next) {
        domain.push_back(p->t);
        if (p == bs->noden)
            break;
    }
    auto own = [&](NUX_CNODE *nd, NUX_CNODE *inner, double v) {
        /* A knot still shared with the domain or the node inside gets a
         * double of its own; one of its own is set in place. */
        bool shared = !nd->t || nd->t == inner->t;
        for (const double *q : domain)
            shared = shared || q == nd->t;
        if (shared)
            nux_cnode_bld_t(nd, v);
        else
            *nd->t = v;
    };
    NUX_CNODE *r = bs->noden->next, *rin = bs->noden;
    for (int k = 1; r; ++k, rin = r, r = r->next)
        own(r, rin, tn + (knot_at(bs, k < n ? k : n) - t0) + (k > n ? (k - n) * (tn - t0) : 0.0));
    NUX_CNODE *l = bs->node0->prev, *lin = bs->node0;
    for (int k = 1; l; ++k, lin = l, l = l->prev)
        own(l, lin, t0 - (tn - knot_at(bs, n - k > 0 ? n - k : 0)) - (k > n ? (k - n) * (tn - t0) : 0.0));
    nux_bs_changed(bs, NUX_CHG_DERIVED);
}

// Solves for the control points of a periodic cubic from n points at the knots t(0) to t(n - 1).
// Needs degree 3, at least three spans and outer knots already set by nux_bsp_end_kn. *err is 1
// for degenerate knots and 2 when the cyclic solve met a vanishing pivot.
void nux_bsp_cub_coef(NUX_SPLINE *bs, NUX_CPOINT *pts, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!bs || !pts || bs->n < 3 || bs->m != 3)
        return;
    const int n = bs->n, d = bs->dim;
    vec<double> A((size_t)n), B((size_t)n), C((size_t)n);
    int e = 0;
    // Starting one node before node0 makes row i belong to t(i), not t(i + 1). Its middle unknown
    // is control point i + 1, so the points are loaded from node0->next onwards.
    nux_set_tri_diag(n, bs->node0->prev, A.data(), B.data(), C.data(), &e);
    if (e)
        *err = 1;
    NUX_CNODE *nd = bs->node0->next;
    NUX_CPOINT *q = pts;
    for (int i = 0; i < n && nd && q; ++i, nd = nd->next, q = q->next)
        std::memcpy(nd->Pw, q->P, sizeof(double) * (size_t)d);
    e = 0;
    nux_slv_ctri_diag_cn(n, A.data(), B.data(), C.data(), bs->node0->next, d, &e);
    if (e)
        *err = 2;
    // Periodicity means that control points n apart are equal. The system solved for P(1) to P(n),
    // so P(0), P(n + 1) and P(n + 2) are copied from their counterparts after the solve.
    std::memcpy(cp(bs->node0, 0), cp(bs->node0, n), sizeof(double) * (size_t)d);
    std::memcpy(cp(bs->node0, n + 1), cp(bs->node0, 1), sizeof(double) * (size_t)d);
    std::memcpy(cp(bs->node0, n + 2), cp(bs->node0, 2), sizeof(double) * (size_t)d);
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
}

// Interpolates a closed point list by a periodic cubic. The repeated last point only supplies the
// final knot; the system uses the np - 1 points before it. At least four points are needed, which
// gives the three spans the cyclic solver requires. *err 3 means that the list does not close.
NUX_SPLINE *nux_bsp_cub_intp_cpl(NUX_CP_LIST *pts, int ptype, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    auto P = list_points(pts);
    const int np = (int)P.size();
    if (np < 4 || pts->dim < 1)
        return nullptr;
    const int dim = pts->dim;
    /* The list must close: its first and last points are one. */
    if (dist2(P.front(), P.back(), dim) > NUX_tol_dist2) {
        *err = 3;
        return nullptr;
    }
    NUX_SPLINE *bs = nux_bld_bs(dim, nullptr, nullptr, 0, 3, np - 1, 0, 2);
    if (!bs)
        return nullptr;
    nux_set_bs_kn(bs, pts->cp1, ptype);
    nux_bsp_end_kn(bs);
    nux_bsp_cub_coef(bs, pts->cp1, err);
    bs->node = bs->node0;
    bs->form = 2;
    return bs;
}

NUX_CURVE *nux_crvp_cub_intp_cpl(NUX_CP_LIST *pts, int ptype, int *err)
{
    NUX_SPLINE *bs = nux_bsp_cub_intp_cpl(pts, ptype, err);
    if (!bs)
        return nullptr;
    NUX_CURVE *c = nux_crv_bs(bs);
    if (c)
        c->form = 2;
    return c;
}

/* ============================================================ fitting */

int nux_bsP_fits_bsQ(NUX_SPLINE *Pin, NUX_SPLINE *Q, double tol)
{
    // Tests one span, the first of Pin, against Q at those knots of Q that lie strictly inside it.
    // For an interpolating Q these are the data points, so tol bounds the error at the points and
    // not along the whole curve. A span without such a knot passes at once.
    if (!Pin || !Q || !Pin->node0 || !Pin->node0->next || !Q->node0 || Pin->dim != Q->dim)
        return 0;
    const int d = Pin->dim;
    const double ta = *Pin->node0->t, tb = *Pin->node0->next->t;
    vec<double> ks;
    for (NUX_CNODE *sp = first_span(Q); sp; sp = next_span(Q, sp)) {
        const double u = *sp->t;
        if (u > ta + NUX_tol_knot && u < tb - NUX_tol_knot)
            ks.push_back(u);
    }
    const int i = (int)ks.size();
    if (i == 0)
        return 1;
    NUX_SPLINE *P = Pin;
    NUX_SPLINE *conv = nullptr;
    if (Pin->ctype != NUX_POWER && Pin->ctype != NUX_POWER01) {
        Pin->node = Pin->node0;
        int st = 0;
        conv = nux_bs_sp_to_pow(Pin, nullptr, &st);
        if (!conv)
            return 0;
        P = conv;
    }
    const int m = P->m;
    vec<const double *> coef((size_t)m + 1);
    NUX_CNODE *nd = P->node0;
    for (int k = 0; k <= m; ++k, nd = nd->next)
        coef[(size_t)k] = nd->Pw;
    // a is the smallest power of two above the number of knots. The loops below visit the middle
    // knot first, then the quarters and so on, which tends to find a bad span early. With 5 knots
    // a is 8 and the order is 4, 2, 1, 3, 5; positions 6 and 7 are skipped.
    int a = 1;
    while (a <= i)
        a *= 2;
    vec<double> Qp((size_t)d), Qd((size_t)d), f((size_t)m + 1), roots, X((size_t)d);
    int result = 1;
    for (int stp = a / 2; stp >= 1 && result; stp /= 2) {
        for (int j = stp; j < a && result; j += 2 * stp) {
            if (j > i)
                continue;
            const double u = ks[(size_t)j - 1];
            double *out[2] = {Qp.data(), Qd.data()};
            if (eval_at(Q, u, 1, out) != 0 || !unit_n(Qd.data(), d, NUX_tol_mach)) {
                result = 0;
                break;
            }
            double qn = 0.0;
            for (int q = 0; q < d; ++q)
                qn += Qp[(size_t)q] * Qd[(size_t)q];
            // Builds the polynomial whose roots are the crossings of the span with the plane
            // through Q(u) at right angles to Q's tangent. Weights multiply the constant term for
            // a rational span; a plain one has weight 1, so only its constant coefficient changes.
            for (int k = 0; k <= m; ++k) {
                double s = 0.0;
                for (int q = 0; q < d; ++q)
                    s += coef[(size_t)k][q] * Qd[(size_t)q];
                const double w = P->rat ? coef[(size_t)k][d] : (k == 0 ? 1.0 : 0.0);
                f[(size_t)k] = s - w * qn;
            }
            // u0 is the same parameter in the span's 0 to 1 range. Of several crossings the
            // nearest to u0 counts, so that a span that bends back is not compared with a distant
            // part of itself. When the polynomial vanishes altogether, u0 itself is used.
            const double u0 = (u - ta) / (tb - ta);
            double best = u0;
            const int nr = roots01(f, roots);
            if (nr == 0) {
                result = 0;
                break;
            }
            if (nr > 0) {
                best = roots[0];
                for (int r = 1; r < nr; ++r)
                    if (std::fabs(roots[(size_t)r] - u0) < std::fabs(best - u0))
                        best = roots[(size_t)r];
            }
            double w = 0.0, pw = 1.0;
            for (int q = 0; q < d; ++q)
                X[(size_t)q] = 0.0;
            for (int k = 0; k <= m; ++k, pw *= best) {
                for (int q = 0; q < d; ++q)
                    X[(size_t)q] += coef[(size_t)k][q] * pw;
                w += (P->rat ? coef[(size_t)k][d] : (k == 0 ? 1.0 : 0.0)) * pw;
            }
            if (P->rat && w != 0.0)
                for (double &x : X)
                    x /= w;
            // A distance equal to tol already fails, so a tolerance of zero rejects even an exact
            // match.
            if (dist2(X.data(), Qp.data(), d) >= tol * tol)
                result = 0;
        }
    }
    if (conv)
        nux_Bez_ret(&conv);
    return result;
}

// Fits an open cubic with fewer spans than the interpolating one. The result is either a fit P
// within tol at the points or the interpolating spline Q itself; the caller owns it in both cases.
// Whatever code the interpolation gives is reported as 1; 2 reports a singular system in a fitting
// pass, and 3 a vanishing end derivative, with null returned.
NUX_SPLINE *nux_bs_cub_fit_cpl(NUX_CP_LIST *pts, double tol, const double *T0, int c0,
                               const double *T1, int c1, int ptype, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!pts || pts->n < 2 || pts->dim < 1)
        return nullptr;
    const int dim = pts->dim;
    int e = 0;
    NUX_SPLINE *Q = nux_bs_cub_intp_cpl(pts, T0, c0, T1, c1, ptype, &e);
    if (e)
        *err = 1;
    if (!Q)
        return nullptr;
    const int qn = span_count(Q);
    NUX_CNODE *q0 = Q->node0, *q1 = q0->next, *ql = step(Q->noden, 2), *ql1 = ql->prev;
    vec<double> D0((size_t)dim), Dn((size_t)dim), U((size_t)dim);
    const double dq0 = knot_at(Q, 1) - knot_at(Q, 0), dqn = knot_at(Q, Q->n) - knot_at(Q, Q->n - 1);
    for (int i = 0; i < dim; ++i) {
        // The end derivatives are read off Q's control points, so every trial keeps Q's end points
        // and end tangents. This holds for free ends too, where Q has worked out its own
        // derivative.
        D0[(size_t)i] = 3.0 * (q1->Pw[i] - q0->Pw[i]) / dq0;
        Dn[(size_t)i] = 3.0 * (ql->Pw[i] - ql1->Pw[i]) / dqn;
    }
    U = D0;
    bool ok = unit_n(U.data(), dim, NUX_tol_mach);
    U = Dn;
    ok = ok && unit_n(U.data(), dim, NUX_tol_mach);
    if (!ok) {
        *err = 3;
        nux_delete(&Q);
        return nullptr;
    }
    const int N = pts->n;
    // The starting number of interior knots grows with the number of points: 50 points give 3
    // knots and therefore 4 spans. If that is no fewer than Q has, a fit would save nothing and Q
    // is returned.
    const int s = N <= 10 ? 1 : N <= 100 ? 3 : N <= 1000 ? 7 : 15;
    if (s + 1 >= qn)
        return Q;
    const double L0 = t0_of(Q), L1 = t1_of(Q);
    vec<double> kv, inner;
    vec<double> X((size_t)dim);
    // The last knot is set to L1 directly, since the formula could miss it by a rounding error.
    for (int k = 0; k <= s + 1; ++k)
        kv.push_back(k == s + 1 ? L1 : L0 + (L1 - L0) * k / (s + 1));
    for (int k = 1; k <= s; ++k) {
        eval_pt(Q, kv[(size_t)k], X.data());
        inner.insert(inner.end(), X.begin(), X.end());
    }
    vec<double> first(q0->Pw, q0->Pw + dim), last(ql->Pw, ql->Pw + dim);
    /* Each pass at least doubles the failing spans; the span cap (Q's own
     * count) ends it, and so does a pass that can no longer split a span
     * (a tolerance below what the arithmetic resolves). */
    for (;;) {
        NUX_SPLINE *P = cubic_on(dim, kv, 0);
        if (!P)
            return Q;
        // Each pass solves afresh on the refined knots. P passes through Q at its own knots, so
        // the error check only has to look at knots of Q inside P's spans.
        solve_open(P, first.data(), D0.data(), last.data(), Dn.data(), inner, err);
        const auto mids = failing_mids(P, Q, tol);
        if (mids.empty()) {
            nux_delete(&Q);
            P->node = P->node0;
            P->form = -2;
            return P;
        }
        nux_delete(&P);
        if (add_knots(kv, inner, true, mids, Q, dim) == 0 || (int)kv.size() - 1 >= qn)
            return Q;
    }
}

NUX_SPLINE *nux_bs_cub_fit_pts(NUX_CP_LIST *pts, double tol, const double *T0, int c0,
                               const double *T1, int c1, int *err)
{
    return nux_bs_cub_fit_cpl(pts, tol, T0, c0, T1, c1, 0, err);
}

NUX_CURVE *nux_crv_cub_fit_cpl(NUX_CP_LIST *pts, double tol, const double *T0, int c0,
                               const double *T1, int c1, int ptype, int *err)
{
    NUX_SPLINE *bs = nux_bs_cub_fit_cpl(pts, tol, T0, c0, T1, c1, ptype, err);
    return bs ? nux_crv_bs(bs) : nullptr;
}

// The periodic counterpart of the open fit. It has no end tangents, and it starts from at least 2
// interior knots, because the cyclic solve needs three spans.
NUX_SPLINE *nux_bsp_cub_fit_cpl(NUX_CP_LIST *pts, double tol, int ptype, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!pts || pts->n < 4 || pts->dim < 1)
        return nullptr;
    const int dim = pts->dim;
    int e = 0;
    NUX_SPLINE *Q = nux_bsp_cub_intp_cpl(pts, ptype, &e);
    if (e)
        *err = 1;
    if (!Q)
        return nullptr;
    const int qn = span_count(Q);
    const int N = pts->n;
    const int s = N <= 10 ? 2 : N <= 100 ? 3 : N <= 1000 ? 7 : 15;
    if (s + 1 >= qn)
        return Q;
    const double L0 = t0_of(Q), L1 = t1_of(Q);
    vec<double> kv, samples, X((size_t)dim);
    for (int k = 0; k <= s + 1; ++k)
        kv.push_back(k == s + 1 ? L1 : L0 + (L1 - L0) * k / (s + 1));
    // Samples cover the knots 0 to s but not the last one, whose point repeats the first.
    // nux_bsp_cub_coef takes exactly one point per span.
    for (int k = 0; k <= s; ++k) {
        eval_pt(Q, kv[(size_t)k], X.data());
        samples.insert(samples.end(), X.begin(), X.end());
    }
    for (;;) {
        NUX_SPLINE *P = cubic_on(dim, kv, 2);
        if (!P)
            return Q;
        solve_periodic(P, samples, err);
        const auto mids = failing_mids(P, Q, tol);
        if (mids.empty()) {
            nux_delete(&Q);
            P->node = P->node0;
            P->form = 2;
            return P;
        }
        nux_delete(&P);
        if (add_knots(kv, samples, false, mids, Q, dim) == 0 || (int)kv.size() - 1 >= qn)
            return Q;
    }
}

NUX_SPLINE *nux_cub_bs_fit(NUX_SPLINE *bs, double tol, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    // Replaces any spline by a cubic by sampling it and fitting the samples. The test is written
    // as !(tol > 0.0) so that a tolerance that is not a number is refused along with zero and
    // negative ones.
    if (!bs || !bs->node0 || !bs->noden || !(tol > 0.0) || bs->dim < 1)
        return nullptr;
    int m;
    if (tol > 0.1)
        m = 17;
    else if (tol < 0.0001)
        m = 1025;
    else
        m = (int)(0.5 / tol);
    const int dim = bs->dim;
    const double a = t0_of(bs), b = t1_of(bs);
    NUX_CP_LIST *cpl = nux_bld_cpl(nullptr, nullptr, 0, dim);
    vec<double> X((size_t)dim);
    for (int i = 0; i < m; ++i) {
        double t = m > 1 ? a + (b - a) * i / (m - 1) : a;
        // Rounding can carry the last sample slightly past the end of the domain, so it is held at
        // b.
        if (t > b)
            t = b;
        eval_pt(bs, t, X.data());
        nux_cpl_app_pt(cpl, X.data(), dim);
    }
    // The interpolation refuses coincident neighbours, so duplicates are removed before the points
    // are counted. What remains decides the method: three or more points are fitted, two give a
    // line raised to degree 3, and fewer set *err to 1.
    nux_cpl_rem_dup(cpl);
    NUX_SPLINE *res = nullptr;
    if (cpl->n >= 3) {
        int e = 0;
        if (nux_get_form_bs(bs) <= 0)
            res = nux_bs_cub_fit_cpl(cpl, tol, nullptr, 0, nullptr, 0, 0, &e);
        else
            res = nux_bsp_cub_fit_cpl(cpl, tol, 0, &e);
        if (e)
            *err = 2;
    } else if (cpl->n == 2) {
        res = nux_bs_line_2pt(cpl->cp1->P, cpl->cpn->P, dim);
        if (res) {
            nux_set_deg_bs(res, 3);
            res->ctype = 0;
        }
    } else {
        *err = 1;
    }
    nux_delete(&cpl);
    return res;
}

// Fits a cubic of k spans to the points by least squares and adds knots until it stays within tol
// of the interpolating spline Q. The knots array, if given, holds k + 1 values on any scale. *err
// is 1 for bad input, 2 when Q cannot be built, 3 when a trial spline cannot, 5 when a least
// squares step fails, and 7 when refinement ends and Q is returned instead.
NUX_SPLINE *nux_bs_cub_fit_lsq_pts(int dim, int n, const double *points, const double *T0,
                                   const double *T1, double tol, double lsq_tol, int k,
                                   const double *knots, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (dim <= 0 || n <= 1 || !points || k <= 0) {
        *err = 1;
        return nullptr;
    }
    NUX_CP_LIST *cpl = nux_bld_cpl(nullptr, nullptr, 0, dim);
    for (int i = 0; i < n; ++i)
        nux_cpl_app_pt(cpl, points + (size_t)i * (size_t)dim, dim);
    int e = 0;
    NUX_SPLINE *Q = nux_bs_cub_intp_cpl(cpl, T0, T0 ? 2 : 1, T1, T1 ? 2 : 1, 0, &e);
    nux_delete(&cpl);
    if (!Q) {
        *err = 2;
        return nullptr;
    }
    const double L0 = t0_of(Q), L1 = t1_of(Q);
    vec<double> kv;
    if (knots) {
        const double a = knots[0], b = knots[k];
        if (!(std::fabs(b - a) >= NUX_tol_knot)) {
            *err = 4;
            kv.clear();
            for (int i = 0; i <= k; ++i)
                kv.push_back(L0 + (L1 - L0) * i / k);
            nux_delete(&Q);
            return cubic_on(dim, kv, 0);
        }
        // The caller's knots are mapped linearly onto Q's domain: 2, 4, 6 on a domain from 0 to 1
        // become 0, 0.5, 1. The ends are then set exactly, so that rounding leaves no parameter
        // outside.
        for (int i = 0; i <= k; ++i)
            kv.push_back(L0 + (L1 - L0) * (knots[i] - a) / (b - a));
    } else {
        for (int i = 0; i <= k; ++i)
            kv.push_back(L0 + (L1 - L0) * i / k);
    }
    kv.front() = L0;
    kv.back() = L1;
    vec<double> params;
    // Q passes through point i at its knot i, so its knots are the parameters of the points, in
    // the same order and number.
    for (NUX_CNODE *nd = Q->node0;; nd = nd->next) {
        params.push_back(*nd->t);
        if (nd == Q->noden)
            break;
    }
    const int qn = span_count(Q);
    (void)tol;
    for (;;) {
        NUX_SPLINE *P = cubic_on(dim, kv, 0);
        if (!P) {
            *err = 3;
            nux_delete(&Q);
            return nullptr;
        }
        const int r = nux_bs_lsq_fit_1(P, n, points, params.data(), points, T0,
                                       points + (size_t)(n - 1) * (size_t)dim, T1, 0.0, 0.0);
        (void)lsq_tol;
        if (r != 0) {
            *err = 5;
            nux_delete(&P);
            nux_delete(&Q);
            return nullptr;
        }
        const auto mids = failing_mids(P, Q, tol);
        if (mids.empty()) {
            nux_delete(&Q);
            return P;
        }
        nux_delete(&P);
        vec<double> none;
        // The new knots go into a copy, so that an unchanged size shows that no span could be
        // split further. No samples are kept here, unlike in add_knots, because the least squares
        // step uses the given points.
        vec<double> kv2 = kv;
        for (double t : mids) {
            size_t j = 1;
            while (j < kv2.size() && kv2[j] < t)
                ++j;
            if (j < kv2.size() && t - kv2[j - 1] > NUX_tol_knot && kv2[j] - t > NUX_tol_knot)
                kv2.insert(kv2.begin() + (long)j, t);
        }
        if (kv2.size() == kv.size() || (int)kv2.size() - 1 > qn + 1) {
            *err = 7;
            return Q;
        }
        kv.swap(kv2);
    }
}

// Replaces the control points by the least squares solution for n points at the given parameters.
// The first fix_start and last fix_end control points keep their values. Needs a non-rational
// spline of degree 19 at most; otherwise *err is 1. If the solver fails, *err is 2 and the spline
// is untouched, because the results are copied back only at the end.
void nux_bs_lst_sq(NUX_SPLINE *bs, int n, const double *params, const double *points,
                   int fix_start, int fix_end, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!bs || !bs->node0 || !bs->noden || n < 1 || !params || !points)
        return;
    const int m = bs->m, d = bs->dim, N = bs->n + m;
    if (m > 19 || bs->rat) {
        *err = 1;
        return;
    }
    // The array has room for the n + 1 domain knots and m - 1 more on either side, so t(i) is at
    // index m - 1 + i. The same offset recurs in the span search below.
    const int nk = bs->n + 2 * m - 1;
    vec<double> kn((size_t)nk);
    nux_kn_bs_to_ary(bs, kn.data() + m - 1);
    const int rows = 2 * m + 1;
    vec<double> band((size_t)rows * (size_t)N, 0.0), rhs((size_t)N * (size_t)d, 0.0);
    vec<double *> M((size_t)rows), R((size_t)N);
    for (int i = 0; i < rows; ++i)
        M[(size_t)i] = band.data() + (size_t)i * (size_t)N;
    for (int i = 0; i < N; ++i)
        R[(size_t)i] = rhs.data() + (size_t)i * (size_t)d;
    // Two basis functions overlap only if their indices differ by at most m, so the matrix is
    // stored as 2m + 1 diagonals with the main one in row m. For m = 3, entry (5, 7) is M[5][5].
    // Indices more than m apart have no storage and must not be passed.
    auto E = [&](int i, int j) -> double & { return M[(size_t)(m + j - i)][(size_t)i]; };
    vec<double> basis((size_t)m + 1);
    const double ta = kn[(size_t)m - 1], tb = kn[(size_t)(m - 1 + bs->n)];
    for (int j = 0; j < n; ++j) {
        double t = params[j];
        if (t < ta)
            t = ta;
        if (t > tb)
            t = tb;
        // Finds the last span that starts at or before t, then steps back over empty spans. The
        // second loop matters at repeated knots near the end, where t = tb would otherwise land on
        // a span of zero length.
        int s = 0;
        while (s + 1 < bs->n && kn[(size_t)(m - 1 + s + 1)] <= t)
            ++s;
        while (s > 0 && kn[(size_t)(m - 1 + s + 1)] <= kn[(size_t)(m - 1 + s)])
            --s;
        if (!(kn[(size_t)(m - 1 + s + 1)] > kn[(size_t)(m - 1 + s)]))
            continue;
        nux_basis_eval_nth(kn.data() + m - 1 + s, m, t, basis.data(), 0);
        for (int a = 0; a <= m; ++a) {
            if (basis[(size_t)a] <= 1e-10)
                continue;
            // Each data point adds its basis products to the normal equations, touching m + 1
            // control points. A free control point that no parameter reaches keeps an all-zero
            // row, and the system is then singular.
            for (int b = 0; b <= m; ++b)
                if (basis[(size_t)b] > 1e-10)
                    E(s + a, s + b) += basis[(size_t)a] * basis[(size_t)b];
            for (int q = 0; q < d; ++q)
                R[(size_t)(s + a)][q] += basis[(size_t)a] * points[(size_t)j * (size_t)d + (size_t)q];
        }
    }
    vec<NUX_CNODE *> cps((size_t)N);
    NUX_CNODE *nd = bs->node0;
    for (int i = 0; i < N; ++i, nd = nd->next)
        cps[(size_t)i] = nd;
    /* Fixed control points: identity rows, their columns moved right. */
    for (int i = 0; i < N; ++i) {
        if (!(i < fix_start || i >= N - fix_end))
            continue;
        const double *F = cps[(size_t)i]->Pw;
        // The fixed value times its column goes to the right-hand side of the neighbouring rows
        // before the column is cleared. Rows that belong to other fixed points may be altered too,
        // but they are either already cleared or overwritten when their turn comes.
        for (int r = i - m; r <= i + m; ++r) {
            if (r < 0 || r >= N || r == i)
                continue;
            const double a = E(r, i);
            if (a != 0.0)
                for (int q = 0; q < d; ++q)
                    R[(size_t)r][q] -= a * F[q];
            E(r, i) = 0.0;
        }
        for (int c = i - m; c <= i + m; ++c)
            if (c >= 0 && c < N)
                E(i, c) = 0.0;
        E(i, i) = 1.0;
        for (int q = 0; q < d; ++q)
            R[(size_t)i][q] = F[q];
    }
    int flag = 0;
    nux_slv_diag(N, M.data(), m, m, R.data(), d, &flag);
    if (flag) {
        *err = 2;
        return;
    }
    for (int i = 0; i < N; ++i)
        std::memcpy(cps[(size_t)i]->Pw, R[(size_t)i], sizeof(double) * (size_t)d);
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_FORM);
}

/* ===================================================== small constructions */

NUX_SPLINE *nux_bs_cub_rB(const double *P0, const double *P1, const double *P2, const double *P3,
                          double w1, double w2, double t0, double t1, int dim)
{
    // Builds a single rational cubic span whose end weights are 1, so only the inner weights w1
    // and w2 shape it. An empty or reversed parameter range gives null.
    if (!P0 || !P1 || !P2 || !P3 || dim < 1 || !(t1 > t0))
        return nullptr;
    NUX_SPLINE *bs = nux_bld_bs(dim, nullptr, nullptr, 0, 3, 1, 1, 0);
    if (!bs)
        return nullptr;
    nux_set_cnode_1(bs, t0, P0, 1.0);
    nux_set_cnode_2(bs, &t1, P1, w1);
    nux_set_cnode_2(bs, nullptr, P2, w2);
    nux_set_cnode_2(bs, nullptr, P3, 1.0);
    bs->node = bs->node0;
    return bs;
}

// Hermite interpolation: matches the value and the first n derivatives at count parameters with
// one spline of degree 2n + 1. data is ordered by parameter, then by derivative order, then by
// coordinate. The parameters must increase by more than the knot tolerance, otherwise the result
// is null.
NUX_SPLINE *nux_bs_hrm_intp(int count, int n, int dim, const double *params, const double *data)
{
    if (count < 2 || n < 0 || dim < 1 || !params || !data)
        return nullptr;
    for (int k = 0; k + 1 < count; ++k)
        if (!(params[k + 1] - params[k] > NUX_tol_knot))
            return nullptr;
    const int d = 2 * n + 1;
    // Interior parameters are (n + 1)-fold knots, which leaves n continuous derivatives. For count
    // = 3 and n = 1 this gives degree 3, 3 spans (two of them around one empty one) and 3 + 3 = 6
    // control points, as many as the (n + 1) * count conditions.
    const int spans = (n + 1) * (count - 2) + 1;
    NUX_SPLINE *bs = nux_bld_bs(dim, nullptr, nullptr, 0, d, spans, 0, 0);
    if (!bs)
        return nullptr;
    /* Knots: the ends d-fold, every interior parameter (n + 1)-fold. */
    NUX_CNODE *nd = bs->node0;
    nux_cnode_bld_t(nd, params[0]);
    for (NUX_CNODE *l = nd->prev; l; l = l->prev)
        l->t = nd->t;
    nd = nd->next;
    for (int k = 1; k + 1 < count; ++k) {
        nux_cnode_bld_t(nd, params[k]);
        NUX_CNODE *run = nd;
        nd = nd->next;
        for (int j = 1; j <= n; ++j, nd = nd->next)
            nd->t = run->t;
    }
    nux_cnode_bld_t(nd, params[count - 1]);
    for (NUX_CNODE *r = nd->next; r; r = r->next)
        r->t = nd->t;
    auto D = [&](int k, int i) { return data + ((size_t)k * (size_t)(n + 1) + (size_t)i) * (size_t)dim; };
    const double dfact0 = 1.0;
    (void)dfact0;
    vec<NUX_CNODE *> cps;
    for (NUX_CNODE *p = bs->node0; p; p = p->next)
        cps.push_back(p);
    /* Control point from the blossom at u with a arguments at u + hL and b
     * arguments at u + hR, the rest at u: the derivatives at u of order up
     * to a + b determine it. */
    auto blossom = [&](int k, int a, double hL, int b, double hR, double *out) {
        for (int q = 0; q < dim; ++q)
            out[q] = 0.0;
        for (int i = 0; i <= a; ++i)
            for (int l = 0; l <= b; ++l) {
                // This is the Taylor expansion of the blossom. For a cubic with one argument at u
                // + h it reduces to the value plus h / 3 times the first derivative, the usual
                // Bezier neighbour of an end point.
                const double f = nux_binom_tab(a, i) * nux_binom_tab(b, l) * std::pow(hL, i) *
                                 std::pow(hR, l) / falling(d, i + l);
                const double *Dk = D(k, i + l);
                for (int q = 0; q < dim; ++q)
                    out[q] += f * Dk[q];
            }
    };
    const int ncp = (n + 1) * count;
    for (int j = 0; j <= n; ++j)
        blossom(0, 0, 0.0, j, params[1] - params[0], cps[(size_t)j]->Pw);
    for (int k = 1; k + 1 < count; ++k) {
        const int r = 1 + (k - 1) * (n + 1);
        // Each interior parameter yields n + 1 control points, moving from mostly left-hand
        // arguments to right-hand ones. For n = 1 and k = 1, r is 1: j = 2 takes one argument at
        // the previous parameter and j = 3 one at the next.
        for (int j = r + n; j <= r + 2 * n; ++j) {
            const int a = r - j + 2 * n;
            blossom(k, a, params[k - 1] - params[k], n - a, params[k + 1] - params[k],
                    cps[(size_t)j]->Pw);
        }
    }
    for (int j = ncp - 1 - n; j < ncp; ++j) {
        const int b = ncp - 1 - j;
        blossom(count - 1, b, params[count - 2] - params[count - 1], 0, 0.0, cps[(size_t)j]->Pw);
    }
    bs->node = bs->node0;
    bs->form = -2;
    return bs;
}

// Builds a Bezier span from its end derivatives: orders 0 to count - 1 at the start and the
// remaining degree + 1 - count at the end. A spline passed in is refilled and returned if it
// matches in degree, dimension and form, otherwise null comes back and it is unchanged. With null
// a new one is obtained. end may be null only when the start supplies every condition.
NUX_SPLINE *nux_Bez_end_cond(NUX_SPLINE *bez, const double *start, const double *end, int count,
                             int degree, int dim)
{
    if (!start || degree < 0 || dim < 1 || count < 0 || degree + 1 < count)
        return nullptr;
    if (count < degree + 1 && !end)
        return nullptr;
    if (bez) {
        if (bez->rat || bez->n != 1 || bez->m != degree || bez->dim != dim || !bez->node0 ||
            !bez->noden)
            return nullptr;
    } else {
        bez = nux_Bez_get(degree, 0, NUX_BEZIER, dim);
        if (!bez)
            return nullptr;
    }
    const int m = degree;
    const double h = *bez->noden->t - *bez->node0->t;
    vec<double *> P((size_t)m + 1);
    NUX_CNODE *nd = bez->node0;
    for (int i = 0; i <= m; ++i, nd = nd->next)
        P[(size_t)i] = nd->Pw;
    // The i-th end derivative is a multiple of the i-th difference of the control points, solved
    // here for the newest one. Order i uses all lower orders, so they are filled in ascending
    // order. For a cubic, i = 1 gives P1 = P0 + (h / 3) * D. The end uses the same formula with
    // mirrored indices and -h.
    auto fill = [&](const double *Ders, int cnt, double hh, bool from_end) {
        for (int i = 0; i < cnt; ++i) {
            double *Pi = P[(size_t)(from_end ? m - i : i)];
            const double f = std::pow(hh, i) / falling(m, i);
            for (int q = 0; q < dim; ++q) {
                double v = f * Ders[(size_t)i * (size_t)dim + (size_t)q];
                for (int k = 1; k <= i; ++k) {
                    const double *Pk = P[(size_t)(from_end ? m - (i - k) : i - k)];
                    v -= ((k % 2) ? -1.0 : 1.0) * nux_binom_tab(i, k) * Pk[q];
                }
                Pi[q] = v;
            }
        }
    };
    fill(start, count, h, false);
    if (m - count + 1 > 0)
        fill(end, m - count + 1, -h, true);
    nux_bs_changed(bez, NUX_CHG_BOX | NUX_CHG_DERIVED);
    return bez;
}

// Fills a cubic from end points and end directions with P0 + alpha T0 and P1 - alpha T1 as inner
// control points. alpha is chosen so that the middle leg of the polygon is also alpha long; with
// unit directions the three legs are then equal. Returns 0 and leaves the spline alone when no
// positive alpha exists, for instance when the end points coincide.
int nux_Bez_end_dir_fill(NUX_SPLINE *bs, const double *P0, const double *T0, const double *P1,
                         const double *T1)
{
    if (!bs || !P0 || !T0 || !P1 || !T1 || bs->dim < 1 || bs->m != 3 || bs->rat || !bs->node0)
        return 0;
    const int dim = bs->dim;
    double ss = 0.0, ds = 0.0, dd = 0.0;
    for (int i = 0; i < dim; ++i) {
        const double s = T0[i] + T1[i], d = P0[i] - P1[i];
        ss += s * s;
        ds += d * s;
        dd += d * d;
    }
    double X[2];
    // Setting |d + alpha s| = alpha, with s = T0 + T1 and d = P0 - P1, gives this quadratic. For
    // end points 3 apart along two equal unit directions it is 3 alpha^2 - 12 alpha + 9 = 0 with
    // roots 1 and 3; the smaller puts the control points at 0, 1, 2, 3.
    const int nr = nux_quad_zero(ss - 1.0, 2.0 * ds, dd, X);
    double alpha = -1.0;
    for (int i = 0; i < nr && i < 2; ++i)
        if (X[i] > 0.0 && (alpha < 0.0 || X[i] < alpha))
            alpha = X[i];
    if (!(alpha > 0.0))
        return 0;
    NUX_CNODE *n0 = bs->node0, *n1 = n0->next, *n2 = n1->next, *n3 = n2->next;
    for (int i = 0; i < dim; ++i) {
        n0->Pw[i] = P0[i];
        n1->Pw[i] = P0[i] + alpha * T0[i];
        n2->Pw[i] = P1[i] - alpha * T1[i];
        n3->Pw[i] = P1[i];
    }
    bs->node = bs->node0;
    return 1;
}

NUX_SPLINE *nux_Bez_end_dir(const double *P0, const double *T0, const double *P1, const double *T1,
                            int dim)
{
    if (!P0 || !T0 || !P1 || !T1 || dim < 1)
        return nullptr;
    NUX_SPLINE *bs = nux_bld_bs_kn(dim, nullptr, nullptr, NUX_BEZIER, 3, 1, 0, 0, 1);
    if (!bs)
        return nullptr;
    // On failure the function returns bs after deleting it, so it depends on nux_delete clearing
    // the pointer it is given.
    if (!nux_Bez_end_dir_fill(bs, P0, T0, P1, T1))
        nux_delete(&bs);
    return bs;
}

// Builds a cubic between two points that is perpendicular to a given normal at each end. *err
// starts as 1 and becomes 0 only on success, so the early returns need not set it.
NUX_SPLINE *nux_bez_cub_2p2n(const double *P0, const double *P1, const double *N0,
                             const double *N1, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 1;
    if (!P0 || !P1 || !N0 || !N1)
        return nullptr;
    double q[3], a[3], T0[3], T1[3];
    for (int i = 0; i < 3; ++i)
        q[i] = P1[i] - P0[i];
    if (!unit_n(q, 3, NUX_tol_dist))
        return nullptr;
    // The double cross product N x (q x N) is the chord with its component along the normal
    // removed, so the tangent lies in the plane at right angles to N and points towards the other
    // end. A normal parallel to the chord leaves nothing, and the length test below then rejects
    // it.
    cross3(q, N0, a);
    cross3(N0, a, T0);
    cross3(q, N1, a);
    cross3(N1, a, T1);
    if (!unit_n(T0, 3, NUX_tol_mach) || !unit_n(T1, 3, NUX_tol_mach))
        return nullptr;
    NUX_SPLINE *bs = nux_Bez_end_dir(P0, T0, P1, T1, 3);
    if (bs)
        *err = 0;
    return bs;
}

// Recomputes the k control points nearest one end from the value and first k - 1 derivatives
// there. With ders null the derivatives are read from those control points themselves. The end
// value becomes the end control point, which is correct only for a clamped end. k may reach m + 1;
// rational splines are left alone.
void nux_bs_set_end_der(NUX_SPLINE *bs, int k, const double *ders, int end)
{
    if (!bs || !bs->node0 || !bs->noden || k < 1 || k > bs->m + 1 || bs->rat)
        return;
    const int m = bs->m, d = bs->dim, n = bs->n;
    const int L = n + m - 1; /* index of the last control point */
    vec<NUX_CNODE *> cps((size_t)L + 1);
    NUX_CNODE *nd = bs->node0;
    for (int i = 0; i <= L && nd; ++i, nd = nd->next)
        cps[(size_t)i] = nd;
    /* Knots as seen from the end worked on: t'(j) = -t(n - j) at the end. */
    auto tk = [&](int j) { return end ? -knot_at(bs, n - j) : knot_at(bs, j); };
    auto cpi = [&](int i) { return cps[(size_t)(end ? L - i : i)]; };
    // Working on a copy is required, since the control points may be both input and output. Seen
    // from the far end the parameter runs backwards, so derivatives of odd order change sign.
    vec<double> X((size_t)k * (size_t)d);
    for (int i = 0; i < k; ++i) {
        const double sg = end && (i % 2) ? -1.0 : 1.0;
        const double *src = ders ? ders + (size_t)i * (size_t)d : cpi(i)->Pw;
        for (int q = 0; q < d; ++q)
            X[(size_t)i * (size_t)d + (size_t)q] = sg * src[q];
    }
    // Turns derivatives into control points from the highest order down: at level j, X[i] becomes
    // the previous control point of the j-th derivative plus a knot difference times the one of
    // order j + 1. i must ascend, because X[i - 1] has to be at level j already. For k = 2 and a
    // clamped cubic, this is P1 = P0 + (t1 - t0) / 3 * D.
    for (int j = k - 2; j >= 0; --j)
        for (int i = j + 1; i < k; ++i) {
            const int idx = i - j - 1;
            const double c = (tk(idx + 1) - tk(idx + j + 1 - m)) / (double)(m - j);
            for (int q = 0; q < d; ++q)
                X[(size_t)i * (size_t)d + (size_t)q] =
                    X[(size_t)(i - 1) * (size_t)d + (size_t)q] + c * X[(size_t)i * (size_t)d + (size_t)q];
        }
    for (int i = 0; i < k; ++i)
        std::memcpy(cpi(i)->Pw, X.data() + (size_t)i * (size_t)d, sizeof(double) * (size_t)d);
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_FORM);
}

/* ================================================= periodic modification */

void nux_bsp_set_new_kn(NUX_SPLINE *bs, int first, int last, NUX_CP_LIST *pts)
{
    if (!bs || !pts || bs->n < 3)
        return;
    const int n = bs->n, d = bs->dim;
    auto Q = list_points(pts);
    // The range runs cyclically from first to last, so last may be the smaller. With n = 6, first
    // = 4 and last = 1, c is 4 and covers the knots 4, 5, 0, 1. Fewer than three leaves no knot
    // between the two fixed ends, and nothing is done.
    const int c = ((last - first) % n + n) % n + 1;
    if (c < 3 || (int)Q.size() < c || first < 0 || first >= n)
        return;
    const double t0 = knot_at(bs, 0), period = knot_at(bs, n) - t0;
    // Unrolls the knot index past the seam by adding whole periods, so that the values increase
    // along the range even when it wraps.
    auto val = [&](int i) { return knot_at(bs, i % n) + period * (double)(i / n); };
    const double a = val(first), b = val(first + c - 1);
    vec<double> cum((size_t)c, 0.0);
    // Knots between a and b are spaced by chord length. Every chord counts for at least
    // NUX_tol_dist, which keeps the knots distinct when neighbouring points coincide.
    for (int i = 1; i < c; ++i)
        cum[(size_t)i] = cum[(size_t)i - 1] + std::fmax(std::sqrt(dist2(Q[(size_t)i], Q[(size_t)i - 1], d)), NUX_tol_dist);
    if (!(cum.back() > 0.0))
        return;
    for (int i = 1; i + 1 < c; ++i) {
        const int idx = first + i;
        double v = a + (b - a) * cum[(size_t)i] / cum.back();
        v -= period * (double)(idx / n);
        *step(bs->node0, idx % n)->t = v;
        // Knot 0 and knot n are the same place on the closed curve, so moving one moves the other
        // by the same amount and the period is kept. The outer knots follow from the domain and
        // are rebuilt after the loop.
        if (idx % n == 0)
            *bs->noden->t = v + period;
    }
    nux_bsp_end_kn(bs);
    nux_bs_changed(bs, NUX_CHG_DERIVED);
}

// Changes the control points that belong to the knots first to last so that the curve passes
// through the given points there. The others stay fixed, though the curve also moves on nearby
// spans, since a cubic control point acts on four. *err is 1 for too few points or degenerate
// knots and 2 for a vanishing pivot.
void nux_bsp_mod_coef(NUX_SPLINE *bs, int first, int last, NUX_CP_LIST *pts, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!bs || !pts || bs->n < 3 || bs->m != 3 || first < 0 || first >= bs->n)
        return;
    const int n = bs->n, d = bs->dim;
    auto Q = list_points(pts);
    int c = ((last - first) % n + n) % n + 1;
    if ((int)Q.size() < c) {
        *err = 1;
        return;
    }
    const bool whole = (int)Q.size() >= n && c == n;
    const bool was_real = bs->rat == 1;
    // The system is linear only in homogeneous coordinates, so a real rational spline is converted
    // for the solve and converted back at the end. The check for too few points comes earlier, so
    // that return leaves the form as it was.
    if (bs->rat)
        nux_bs_to_hom(bs);
    const int pd = d + (bs->rat ? 1 : 0);
    /* Unique control points P(1) .. P(n): X(i) = P(i + 1). */
    auto X = [&](int i) { return cp(bs->node0, ((i % n) + n) % n + 1); };
    vec<double> A((size_t)c), B((size_t)c), C((size_t)c), R((size_t)c * (size_t)d);
    for (int r = 0; r < c; ++r) {
        const int i = (first + r) % n;
        int e = 0;
        // Rows are built one at a time because the range may wrap past the last knot, where
        // consecutive nodes would not follow the cycle.
        nux_set_tri_diag(1, i == 0 ? bs->node0->prev : step(bs->node0, i - 1), &A[(size_t)r],
                         &B[(size_t)r], &C[(size_t)r], &e);
        if (e)
            *err = 1;
        double W = 1.0;
        // W is the curve's present weight at the knot. The weights are kept, so the target point
        // is multiplied by W and only the d coordinates are solved for.
        if (bs->rat)
            W = A[(size_t)r] * X(i - 1)[d] + B[(size_t)r] * X(i)[d] + C[(size_t)r] * X(i + 1)[d];
        for (int q = 0; q < d; ++q)
            R[(size_t)r * (size_t)d + (size_t)q] = Q[(size_t)r][q] * W;
    }
    if (whole) {
        /* The cyclic system over all the control points. */
        vec<NUX_CNODE> tmp((size_t)c);
        vec<double> store((size_t)c * (size_t)d);
        for (int r = 0; r < c; ++r) {
            tmp[(size_t)r].Pw = store.data() + (size_t)r * (size_t)d;
            std::memcpy(tmp[(size_t)r].Pw, &R[(size_t)r * (size_t)d], sizeof(double) * (size_t)d);
            tmp[(size_t)r].next = r + 1 < c ? &tmp[(size_t)r + 1] : nullptr;
            tmp[(size_t)r].prev = r > 0 ? &tmp[(size_t)r - 1] : nullptr;
            tmp[(size_t)r].t = nullptr;
        }
        int e = 0;
        nux_slv_ctri_diag_cn(c, A.data(), B.data(), C.data(), tmp.data(), d, &e);
        if (e)
            *err = 2;
        for (int r = 0; r < c; ++r)
            std::memcpy(X(first + r), tmp[(size_t)r].Pw, sizeof(double) * (size_t)d);
    } else {
        // The control points just outside the range are known, so their terms go to the right-hand
        // side, and an ordinary tridiagonal elimination is enough.
        const double *Pl = X(first - 1), *Pr = X(first + c);
        for (int q = 0; q < d; ++q) {
            R[(size_t)q] -= A[0] * Pl[q];
            R[(size_t)(c - 1) * (size_t)d + (size_t)q] -= C[(size_t)c - 1] * Pr[q];
        }
        for (int i = 0; i + 1 < c; ++i) {
            if (std::fabs(B[(size_t)i]) < NUX_tol_mach) {
                *err = 2;
                B[(size_t)i] = 1.0;
            }
            const double f = -A[(size_t)i + 1] / B[(size_t)i];
            B[(size_t)i + 1] += f * C[(size_t)i];
            for (int q = 0; q < d; ++q)
                R[(size_t)(i + 1) * (size_t)d + (size_t)q] += f * R[(size_t)i * (size_t)d + (size_t)q];
        }
        if (std::fabs(B[(size_t)c - 1]) < NUX_tol_mach) {
            *err = 2;
            B[(size_t)c - 1] = 1.0;
        }
        for (int q = 0; q < d; ++q)
            R[(size_t)(c - 1) * (size_t)d + (size_t)q] /= B[(size_t)c - 1];
        for (int i = c - 2; i >= 0; --i)
            for (int q = 0; q < d; ++q)
                R[(size_t)i * (size_t)d + (size_t)q] =
                    (R[(size_t)i * (size_t)d + (size_t)q] - C[(size_t)i] * R[(size_t)(i + 1) * (size_t)d + (size_t)q]) /
                    B[(size_t)i];
        for (int r = 0; r < c; ++r)
            std::memcpy(X(first + r), &R[(size_t)r * (size_t)d], sizeof(double) * (size_t)d);
    }
    // The wrapped copies are refreshed over pd values, so that the weight goes along with a
    // rational spline. Without this the curve would open at the seam.
    std::memcpy(cp(bs->node0, 0), cp(bs->node0, n), sizeof(double) * (size_t)pd);
    std::memcpy(cp(bs->node0, n + 1), cp(bs->node0, 1), sizeof(double) * (size_t)pd);
    std::memcpy(cp(bs->node0, n + 2), cp(bs->node0, 2), sizeof(double) * (size_t)pd);
    if (was_real)
        nux_bs_to_real(bs);
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
}

void nux_bsp_cub_mod_seg(NUX_SPLINE *bs, int first, int last, int new_knots, NUX_CP_LIST *pts,
                         int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!bs || !pts)
        return;
    // Knots are changed before the coefficients, because the system is built from the knots and
    // would otherwise interpolate at the old parameters.
    if (new_knots)
        nux_bsp_set_new_kn(bs, first, last, pts);
    nux_bsp_mod_coef(bs, first, last, pts, err);
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED | NUX_CHG_FORM);
}

} // extern "C"
