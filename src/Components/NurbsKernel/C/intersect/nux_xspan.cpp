/* Closed-form span pair solvers within a tolerance. */
#include "NurbsKernel/C/intersect/nux_xspan.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_conic.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/intersect/nux_ccx.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_xbez.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qpred.h"

namespace {

/* Candidate pairs of one solver call: the sample table (parameters on
 * crvA with the least distance seen) and the local ring of records. */
struct XspanRun {
    // The target header, which supplies eps and receives the merged records. When swap is set, the
    // solver's first span lies on crvB.
    NUX_XCC_HEADER *h;
    int swap;
    double tol; /* eps, or eps^2 for the segment pair */
    bool squared;
    // Parallel arrays with n entries in use, kept in ascending order of ts; finish reads
    // neighbouring entries as neighbours along crvA.
    double ts[256], ds[256];
    int n = 0;
    NUX_CCXD_EPS *ring = nullptr;
    XspanRun(NUX_XCC_HEADER *hh, int sw, bool sq)
        : h(hh), swap(sw), tol(sq ? hh->eps * hh->eps : hh->eps), squared(sq)
    {
    }
    // Records the distance d at parameter t. A parameter within NUX_tol_knot of an existing entry
    // is merged into it and the smaller distance wins. Adding 0.25 to a table of 0 and 0.5 shifts
    // 0.5 up and takes index 1.
    void sample(double t, double d)
    {
        int i = 0;
        while (i < n && ts[i] < t - NUX_tol_knot)
            ++i;
        if (i < n && std::fabs(ts[i] - t) < NUX_tol_knot) {
            if (d < ds[i])
                ds[i] = d;
            return;
        }
        // A full table ignores new parameters, while entries already in it can still be lowered.
        if (n == 256)
            return;
        std::memmove(ts + i + 1, ts + i, sizeof(double) * (size_t)(n - i));
        std::memmove(ds + i + 1, ds + i, sizeof(double) * (size_t)(n - i));
        ts[i] = t;
        ds[i] = d;
        ++n;
    }
    /* d: the distance (squared for the segment pair). */
    void add(double a, double b, const double *PA, const double *PB, double d)
    {
        // Every candidate is sampled, including those too far apart to become records, because
        // finish needs the distant neighbours to see where the curves separate. The parameter on
        // crvA is b when the spans are swapped.
        sample(swap ? b : a, d);
        if (!(d < tol))
            return;
        NUX_CCXD_EPS *r = nux_bld_ccxd_eps(nullptr, nullptr, a, b, PA, PB,
                                           squared ? std::sqrt(d) : d, swap, 3);
        if (!ring) {
            ring = r;
        } else {
            // Inserts at the tail through ring->prev, which requires a new record to arrive
            // already linked to itself.
            r->next = ring;
            r->prev = ring->prev;
            ring->prev->next = r;
            ring->prev = r;
        }
    }
    /* Flags, sides and the merge; true when the flag pass failed. */
    bool finish()
    {
        if (!ring)
            return false;
        // A copy of the header carries just this call's ring through the flag pass, so records
        // already on h are not touched by it.
        NUX_XCC_HEADER local = *h;
        local.ccxd0 = ring;
        int st = 0;
        nux_ccxd_prop(&local, &st);
        ring = local.ccxd0;
        NUX_CCXD_EPS *r = ring;
        do {
            int i = 0;
            while (i < n && std::fabs(ts[i] - r->s) >= NUX_tol_knot)
                ++i;
            if (i == n)
                break;
            // from and to describe the neighbouring samples: -1 for none, 1 for beyond tolerance,
            // 0 for within. With tolerance 0.01 and samples 0, 0.4, 1 at distances 0.5, 0.001,
            // 0.002, the record at 0.4 gets from 1 and to 0, and the one at 1 gets from 0 and to
            // -1.
            r->from = i == 0 ? -1 : (ds[i - 1] > tol ? 1 : 0);
            r->to = i == n - 1 ? -1 : (ds[i + 1] > tol ? 1 : 0);
            r = r->next;
        } while (r != ring);
        nux_Hcc_merge(h, &ring);
        return st != 0;
    }
};

double xspan_dot(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

double xspan_d2(const double *a, const double *b)
{
    const double x = a[0] - b[0], y = a[1] - b[1], z = a[2] - b[2];
    return x * x + y * y + z * z;
}

// Moves a parameter lying within NUX_tol_knot of a span end exactly onto it, so rounding does not
// push an end contact out of range.
double xspan_snap(double t, double a, double b)
{
    if (std::fabs(t - a) < NUX_tol_knot)
        return a;
    if (std::fabs(t - b) < NUX_tol_knot)
        return b;
    return t;
}

/* Ends of one span against the other span: each end point's interior
 * foot and the nearer end of the other. P's parameter comes first. */
void xspan_ends(XspanRun &run, NUX_SPLINE *P, NUX_SPLINE *Q)
{
    for (int e = 0; e < 2; ++e) {
        double E[3] = {0, 0, 0};
        nux_set_pt_soe_bs(P, e, E);
        const double te = e ? *P->noden->t : *P->node0->t;
        NUX_CLS_BEZ c;
        nux_cls_pt_on_Bez_eps(E, Q, &c);
        if (c.found)
            run.add(te, c.t, E, c.P, c.d);
        // The nearer end is added even when an interior foot exists, so the sample table also
        // covers the ends of the spans.
        run.add(te, c.end_t, E, c.end_P, c.end_d);
    }
    for (int e = 0; e < 2; ++e) {
        double E[3] = {0, 0, 0};
        nux_set_pt_soe_bs(Q, e, E);
        const double te = e ? *Q->noden->t : *Q->node0->t;
        NUX_CLS_BEZ c;
        nux_cls_pt_on_Bez_eps(E, P, &c);
        // The roles are reversed in this loop, so the arguments are exchanged to keep P's
        // parameter and point first.
        if (c.found)
            run.add(c.t, te, c.P, E, c.d);
        run.add(c.end_t, te, c.end_P, E, c.end_d);
    }
}

/* Candidates u on P, each paired with its interior foot on Q. */
void xspan_feet(XspanRun &run, NUX_SPLINE *P, NUX_SPLINE *Q, const double *us, int n)
{
    for (int i = 0; i < n; ++i) {
        double X[3] = {0, 0, 0};
        // A candidate that cannot be evaluated is skipped without affecting the others.
        if (nux_eval_bs_0(us[i], P, X) < 0)
            continue;
        NUX_CLS_BEZ c;
        nux_cls_pt_on_Bez_eps(X, Q, &c);
        if (c.found)
            run.add(us[i], c.t, X, c.P, c.d);
    }
}

} // namespace

extern "C" {

// Tries the closest point of the two infinite lines, the four end pairs and the feet of the ends
// on the other segment. Distances stay squared, which puts off the square root until a record is
// built.
void nux_x_seg_seg_eps(NUX_SPLINE *Ps, NUX_SPLINE *Qs, NUX_XCC_HEADER *h, int swap, int *status)
{
    if (status)
        *status = 0;
    if (!Ps || !Qs || !h)
        return;
    double P0[3], P1[3], Q0[3], Q1[3], w[3], v[3];
    nux_bs_cp_real(Ps, 0, P0, nullptr);
    nux_bs_cp_real(Ps, 1, P1, nullptr);
    nux_bs_cp_real(Qs, 0, Q0, nullptr);
    nux_bs_cp_real(Qs, 1, Q1, nullptr);
    for (int i = 0; i < 3; ++i) {
        w[i] = P1[i] - P0[i];
        v[i] = Q1[i] - Q0[i];
    }
    const double s0 = *Ps->node0->t, s1 = *Ps->noden->t, t0 = *Qs->node0->t, t1 = *Qs->noden->t;
    XspanRun run(h, swap, true);
    auto in = [](double x, double a, double b) { return x >= a && x <= b; };
    // Takes fractions along both segments, turns them into knots and rejects pairs outside either
    // span. The points are recomputed from the snapped parameters so that they match what is
    // stored.
    auto pair = [&](double fa, double fb) {
        const double a = xspan_snap(s0 + fa * (s1 - s0), s0, s1);
        const double b = xspan_snap(t0 + fb * (t1 - t0), t0, t1);
        if (!in(a, s0, s1) || !in(b, t0, t1))
            return;
        double A[3], B[3];
        const double ua = (a - s0) / (s1 - s0), ub = (b - t0) / (t1 - t0);
        for (int i = 0; i < 3; ++i) {
            A[i] = (1 - ua) * P0[i] + ua * P1[i];
            B[i] = (1 - ub) * Q0[i] + ub * Q1[i];
        }
        run.add(a, b, A, B, std::fmax(0.0, xspan_d2(A, B)));
    };
    const double ww = xspan_dot(w, w), vv = xspan_dot(v, v), wv = xspan_dot(w, v);
    const double E = std::fmin(std::fabs(ww), std::fabs(vv));
    if (E > 0) {
        // G is the negated determinant of the closest-point equations, scaled by the shorter
        // squared length; near zero the lines are parallel and the end pairs and feet below do the
        // work. For (0,0)-(2,0) and (1,-1)-(1,1), G is -1 and both fractions come out as 0.5.
        const double G = (wv * wv - ww * vv) / (E * E);
        if (std::fabs(G) > NUX_tol_mach10) {
            double B[3];
            for (int i = 0; i < 3; ++i)
                B[i] = P0[i] - Q0[i];
            const double wB = xspan_dot(w, B), vB = xspan_dot(v, B);
            pair((wB * vv - vB * wv) / (G * E * E), (wB * wv - vB * ww) / (G * E * E));
        }
    }
    pair(0, 0);
    pair(0, 1);
    pair(1, 0);
    pair(1, 1);
    // Feet of Q's ends on P. A segment shorter than the tolerance is skipped, which also avoids
    // dividing by a tiny length; pair discards feet beyond the ends.
    if (ww > NUX_tol_dist2) {
        double d0[3], d1[3];
        for (int i = 0; i < 3; ++i) {
            d0[i] = Q0[i] - P0[i];
            d1[i] = Q1[i] - P0[i];
        }
        pair(xspan_dot(d0, w) / ww, 0);
        pair(xspan_dot(d1, w) / ww, 1);
    }
    if (vv > NUX_tol_dist2) {
        double d0[3], d1[3];
        for (int i = 0; i < 3; ++i) {
            d0[i] = P0[i] - Q0[i];
            d1[i] = P1[i] - Q0[i];
        }
        pair(0, xspan_dot(d0, v) / vv);
        pair(1, xspan_dot(d1, v) / vv);
    }
    if (run.finish() && status)
        *status = 1;
}

// A quick rejection test of the segment against the arc's parallelogram. It returns 0 only when
// the distance is at least tol; if the test cannot be carried out it returns 1, so the caller goes
// on to the full solution.
int nux_q_seg_near_carc(NUX_SPLINE *arc, NUX_SPLINE *seg, double tol)
{
    if (!arc || !seg || arc->dim != seg->dim)
        return 1;
    double S0[3], S1[3], W[3];
    nux_bs_cp_real(seg, 0, S0, nullptr);
    nux_bs_cp_real(seg, 1, S1, nullptr);
    for (int i = 0; i < 3; ++i)
        W[i] = S1[i] - S0[i];
    const double c = std::sqrt(xspan_dot(W, W));
    if (c < NUX_tol_mach)
        return 1;
    for (int i = 0; i < 3; ++i)
        W[i] /= c;
    double O[3] = {0, 0, 0}, U[3] = {0, 0, 0}, V[3] = {0, 0, 0}, N[3] = {0, 0, 1}, len = 0, s = 0;
    if (!nux_carc_prl(arc, O, U, V, &len, &s, N))
        return 1;
    return nux_d_prl_ln(O, N, U, V, len, s, S0, W, c) < tol ? 1 : 0;
}

void nux_x_Bez_seg_eps(int swap, NUX_SPLINE *P, NUX_SPLINE *Q, NUX_XCC_HEADER *h, int *status)
{
    if (status)
        *status = 0;
    if (!P || !Q || !h)
        return;
    if (P->dim != Q->dim) {
        if (status)
            *status = 1;
        return;
    }
    if (P->ctype == 3 && !nux_q_seg_near_carc(P, Q, h->eps))
        return;
    // Q is represented by the straight line through its first and last control points.
    double O[3], E[3], V[3];
    nux_bs_cp_real(Q, 0, O, nullptr);
    nux_bs_cp_real(Q, Q->m, E, nullptr);
    for (int i = 0; i < 3; ++i)
        V[i] = E[i] - O[i];
    XspanRun run(h, swap, false);
    NuxXbezRoots r(P->m);
    // These candidates come from the line through Q, not from the segment; xspan_feet keeps those
    // with an interior foot on Q. The ends are tried even when there are no candidates, since the
    // closest contact may be there.
    const int n = nux_x_Bez_line_eps1(P, O, V, r.v);
    if (n > 0)
        xspan_feet(run, P, Q, r.v, n);
    xspan_ends(run, P, Q);
    if (run.finish() && status)
        *status = 2;
}

void nux_x_Bez_arc_eps(NUX_SPLINE *P, NUX_SPLINE *Q, NUX_XCC_HEADER *h, int swap, int *status)
{
    if (status)
        *status = 0;
    if (!P || !Q || !h)
        return;
    if (P->dim != Q->dim) {
        if (status)
            *status = 1;
        return;
    }
    if (P->ctype == 3) {
        double O1[3] = {0, 0, 0}, U1[3] = {0, 0, 0}, V1[3] = {0, 0, 0}, N1[3] = {0, 0, 1};
        double O2[3] = {0, 0, 0}, U2[3] = {0, 0, 0}, V2[3] = {0, 0, 0}, N2[3] = {0, 0, 1};
        double a1 = 0, b1 = 0, a2 = 0, b2 = 0;
        // The early exit needs a parallelogram for both arcs; if either is unavailable the full
        // solution runs.
        if (nux_carc_prl(P, O1, U1, V1, &a1, &b1, N1) && nux_carc_prl(Q, O2, U2, V2, &a2, &b2, N2) &&
            !nux_q_prl_prl_eps(O1, U1, V1, a1, b1, nullptr, O2, U2, V2, a2, b2, nullptr, h->eps))
            return;
    }
    double C[3] = {0, 0, 0}, N[3] = {0, 0, 1}, rad = 0;
    if (!nux_pro_cir(Q, nullptr, C, &rad, N)) {
        /* Not a circle after all: the general intersection of the two
         * spans as curves of their own. */
        NUX_SPLINE *pn = P->next, *pp = P->prev, *qn = Q->next, *qp = Q->prev;
        const int pc = P->ctype, qc = Q->ctype;
        // Each spline temporarily becomes a ring of its own, so the local curves contain just this
        // span. Links and ctype of the caller's splines are altered here and must be put back
        // before returning.
        P->next = P->prev = P;
        Q->next = Q->prev = Q;
        P->ctype = Q->ctype = 0;
        NUX_CURVE ca{}, cb{};
        ca.id = cb.id = NUX_CURVE_ID;
        ca.nbs = cb.nbs = 1;
        ca.form = cb.form = -2;
        ca.dim = P->dim;
        cb.dim = Q->dim;
        // With swap set, Q lies on crvA, so the local curves are assigned in the header's order
        // and the records need no exchange afterwards.
        ca.bs0 = ca.bs = swap ? Q : P;
        cb.bs0 = cb.bs = swap ? P : Q;
        NUX_XCC_HEADER local = *h;
        local.crvA = &ca;
        local.crvB = &cb;
        // The local header starts with an empty ring. Its results are then either handed to h
        // directly or merged into the records already there.
        local.ccxd0 = nullptr;
        int st = 0;
        nux_x_crv_crv_eps(&local, &st);
        if (!h->ccxd0)
            h->ccxd0 = local.ccxd0;
        else
            nux_Hcc_merge(h, &local.ccxd0);
        if (st && status)
            *status = 2;
        P->next = pn, P->prev = pp, Q->next = qn, Q->prev = qp;
        P->ctype = pc;
        Q->ctype = qc;
        // The two curves live on the stack, but boxes attached to them during the intersection do
        // not and are released here.
        nux_db_mmbox(&ca.box, ca.dim);
        nux_db_mmbox(&cb.box, cb.dim);
        return;
    }
    // In 2D the circle is forced into the x, y plane, with the normal along z.
    if (Q->dim == 2) {
        C[2] = 0.0;
        N[0] = N[1] = 0.0;
        N[2] = 1.0;
    }
    XspanRun run(h, swap, false);
    NuxXbezRoots r(P->m);
    const int n = nux_x_Bez_carc_eps1(P, C, N, rad, r.v);
    const double k0 = *P->node0->t, k1 = *P->noden->t;
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        double u = r.v[i];
        // Each root is refined before use, which can move it off the span, so the range is tested
        // afterwards. Kept values are packed into the same array; kept never exceeds i, so no
        // unread root is overwritten.
        nux_x_Bez_carc_corr(&u, P, C, rad, N, NUX_tol_machsqrt, 6);
        if (u >= k0 && u <= k1)
            r.v[kept++] = u;
    }
    xspan_feet(run, P, Q, r.v, kept);
    xspan_ends(run, P, Q);
    if (run.finish() && status)
        *status = 3;
}

} // extern "C"
