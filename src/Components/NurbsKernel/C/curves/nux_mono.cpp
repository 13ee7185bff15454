// Monotone parameter-space edges: the pieces the tessellation's boundary
// preparation is built from. They work in place on the node chains.
#include "NurbsKernel/C/curves/nux_mono.h"

#include "NurbsKernel/C/curves/nux_arith.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <cmath>
#include <vector>

namespace nux_mono_impl {

// A difference of exactly tol already counts as a direction; only smaller ones are flat.
int mn_class(double d, double tol) { return std::fabs(d) < tol ? 2 : (d < 0.0 ? -1 : 1); }

// Nodes of a multiple knot share one knot value in memory, so addresses are compared, not numbers.
// The last node of such a run is where the next span begins.
NUX_CNODE *mn_run_end(NUX_CNODE *n)
{
    while (n && n->next && n->next->t == n->t)
        n = n->next;
    return n;
}

/* Snaps Q towards P in one coordinate, u first; true when it changed. */
bool mn_snap(const double *P, double *Q)
{
    // The two coordinates are never both snapped in one call: v is looked at only when u differs
    // by at least the tolerance.
    if (Q[0] != P[0] && std::fabs(Q[0] - P[0]) < NUX_tol_mach10) {
        Q[0] = P[0];
        return true;
    }
    if (std::fabs(Q[0] - P[0]) >= NUX_tol_mach10 && Q[1] != P[1] && std::fabs(Q[1] - P[1]) < NUX_tol_mach10) {
        Q[1] = P[1];
        return true;
    }
    return false;
}

bool mn_snap_first(NUX_SPLINE *bs)
{
    // With degree 1 the neighbour of the end lies on the curve itself and must not move. For
    // higher degrees the end stays and the neighbour gives way.
    if (bs->m < 2 || !bs->node0 || !bs->node0->next || !bs->node0->Pw || !bs->node0->next->Pw)
        return false;
    return mn_snap(bs->node0->Pw, bs->node0->next->Pw);
}

bool mn_snap_last(NUX_SPLINE *bs)
{
    if (bs->m < 2)
        return false;
    NUX_CNODE *L = nux_f_bs_cnd_k(bs);
    if (!L || !L->prev || !L->Pw || !L->prev->Pw)
        return false;
    return mn_snap(L->Pw, L->prev->Pw);
}

/* Flags of the collapsed sides the point (u, v) lies on, in the order
 * v = vmin, u = umax, v = vmax, u = umin (bit k for side k). */
int mn_singular_sides(NUX_SURFACE *srf, const double *uv)
{
    if (!srf || !srf->node0 || !srf->noden)
        return 0;
    const double kt = NUX_tol_knot;
    const double u0 = *srf->node0->u, v0 = *srf->node0->v, u1 = *srf->noden->u, v1 = *srf->noden->v;
    // A corner lies on two sides and can set two bits: with sides 0 and 1 both collapsed, the
    // point (umax, vmin) gives 3.
    const bool on[4] = {std::fabs(uv[1] - v0) <= kt, std::fabs(uv[0] - u1) <= kt,
                        std::fabs(uv[1] - v1) <= kt, std::fabs(uv[0] - u0) <= kt};
    int f = 0;
    for (int k = 0; k < 4; ++k)
        if (on[k] && nux_q_srf_sing(srf, k))
            f |= 1 << k;
    return f;
}

} // namespace nux_mono_impl

extern "C" {

// Compares k steps over k + 1 control points. Flat steps fit either direction, so 0, 0, 1, 1, 3
// gives 1, while 0, 1, 0.5 gives 0. Steps are judged singly, so a run of steps just under tol is
// reported flat however far it drifts in total.
int nux_tes_cp_mono_check(const NUX_CNODE *N, int coord, int k, double tol)
{
    using namespace nux_mono_impl;
    if (!N || k < 1)
        return 2;
    int r = 0;
    const NUX_CNODE *p = N;
    for (int i = 0; i < k && p && p->next; ++i, p = p->next) {
        const int c = mn_class(p->next->Pw[coord] - p->Pw[coord], tol);
        if (i == 0 || r == 2)
            r = c;
        else if (c != 2 && c != r)
            return 0;
    }
    return r;
}

// Finds the first step larger than tol, searching backwards with from_end. The sign refers to
// forward node order in both cases: 0, 1, 1, 0.5 gives 1 from the start and -1 from the end. Here
// 0 means flat, whereas in nux_tes_cp_mono_check it means not monotone.
int nux_tes_cp_mono_dir(const NUX_CNODE *N, int coord, int k, int from_end, double tol)
{
    if (!N || k < 1)
        return 0;
    std::vector<double> x;
    const NUX_CNODE *p = N;
    for (int i = 0; i <= k && p; ++i, p = p->next)
        x.push_back(p->Pw[coord]);
    const int n = static_cast<int>(x.size()) - 1;
    for (int j = 0; j < n; ++j) {
        const int i = from_end ? n - 1 - j : j;
        const double d = x[static_cast<size_t>(i + 1)] - x[static_cast<size_t>(i)];
        if (d > tol)
            return 1;
        if (d < -tol)
            return -1;
    }
    return 0;
}

// N must have two nodes after it, which are read without a test. The span is brought to Bezier
// form, then the zero of the derivative is found as a fraction s of [t1, t2].
double nux_tes_quad_extremum(const NUX_CNODE *N, int coord, int rat, int root_flag)
{
    const NUX_CNODE *N1 = N->next, *N2 = N1->next;
    const double t0 = N->prev ? *N->prev->t : *N->t, t1 = *N->t, t2 = *N1->t;
    const double t3 = N2->next ? *N2->next->t : *N2->t;
    double x0 = N->Pw[coord], x1 = N1->Pw[coord], x2 = N2->Pw[coord];
    double w0 = rat ? N->Pw[2] : 1.0, w1 = rat ? N1->Pw[2] : 1.0, w2 = rat ? N2->Pw[2] : 1.0;
    // Inserting the knot t1 moves the first control value onto the curve; the weights enter
    // through f when rational. With t0 0, t1 1 and t2 2, a is 0.5. Nothing is needed when the
    // previous node shares the knot.
    if (N->prev && N->prev->t != N->t && t2 != t0) {
        const double a = (t1 - t0) / (t2 - t0), W = w1 * a + w0 * (1.0 - a), f = w1 * a / W;
        x0 = x1 * f + x0 * (1.0 - f);
        w0 = W;
    }
    if (N2->next && N1->t != N2->next->t && t3 != t1 && N2->t != N2->next->t) {
        const double b = (t2 - t1) / (t3 - t1), W = w2 * b + w1 * (1.0 - b), f = w2 * b / W;
        x2 = x2 * f + x1 * (1.0 - f);
        w2 = W;
    }
    double s;
    if (!rat) {
        const double den = x0 - 2.0 * x1 + x2;
        // The values 0, 2, 1 give -2 / -3, so s is 2/3. A zero denominator means equal steps
        // without an extremum, and the middle is used.
        s = den != 0.0 ? (x0 - x1) / den : 0.5;
    } else {
        // The numerator of the rational derivative is, up to a factor, M (1 - s)^2 + 2 O s (1 - s)
        // + T s^2. With all weights 1, U vanishes and the linear branch gives the same 2/3 for 0,
        // 2, 1.
        const double M = (x0 - x1) / w2, O = (x0 - x2) / (2.0 * w1), T = (x1 - x2) / w0;
        const double U = M - 2.0 * O + T;
        if (std::fabs(U) <= NUX_tol_mach10) {
            s = M != O ? M / (2.0 * (M - O)) : 0.5;
        } else {
            // A negative discriminant is taken as 0, so s falls back to (M - O) / U. Otherwise
            // root_flag picks the sign of the square root.
            const double q = O * O - T * M, V = std::sqrt(q > 0.0 ? q : 0.0);
            s = root_flag ? (M - O) / U + V / U : (M - O) / U - V / U;
        }
    }
    return t1 + s * (t2 - t1);
}

double nux_tes_bs_turn_param(NUX_SPLINE *bez, int u_mono, int v_mono)
{
    if (!bez || (u_mono && v_mono))
        return -1.0;
    NUX_SPLINE *D = nux_bs_der(bez);
    if (!D)
        return -1.0;
    nux_bs_Bez_to_pow(D);
    const int k = D->m;
    const double lo = 10.0 * NUX_tol_knot, hi = 1.0 - 10.0 * NUX_tol_knot;
    std::vector<double> c(static_cast<size_t>(k + 1)), roots(static_cast<size_t>(k + 3));
    double best = -1.0;
    for (int coord = 0; coord < 2; ++coord) {
        if (coord == 0 ? u_mono : v_mono)
            continue;
        const NUX_CNODE *p = D->node0;
        for (int i = 0; i <= k && p; ++i, p = p->next)
            c[static_cast<size_t>(i)] = p->Pw[coord];
        const int n = nux_ply_zero(c.data(), k, 0.0, 0, 1.0, 0, roots.data());
        for (int i = 0; i < n; ++i) {
            const double r = roots[static_cast<size_t>(i)];
            // The first root inside the margins ends the search of this coordinate, so finding the
            // smallest relies on nux_ply_zero listing roots in rising order.
            if (r > lo && r < hi) {
                if (best < 0.0 || r < best)
                    best = r;
                break;
            }
        }
    }
    nux_delete(&D);
    return best;
}

void nux_tes_bs_make_mono(NUX_CNODE *F, NUX_CNODE *E, NUX_SPLINE *bs, double tol, int *counter,
                          int *status)
{
    using namespace nux_mono_impl;
    if (!F || !E || !bs || !counter || !status)
        return;
    // The counter is shared through the recursion, so the limit applies to the total number of
    // calls, not to the depth.
    if (*counter >= 32) {
        nux_error(6085, 1, 904, 2, status);
        return;
    }
    ++*counter;
    const double end = *E->t;
    // The midpoints are gathered before any knot is added, because the insertions change the chain
    // being walked.
    std::vector<double> mids;
    for (NUX_CNODE *p = mn_run_end(F); p && p->next && *p->t < end;) {
        NUX_CNODE *q = p->next;
        if (*q->t > *p->t)
            mids.push_back(0.5 * (*p->t + *q->t));
        p = mn_run_end(q);
    }
    for (double x : mids)
        nux_bs_add_knot(x, 1, bs, tol);
    const int m = bs->m;
    // Neighbouring failing spans are joined and refined by one call. If knots 0, 1, 2 are halved
    // and only [0.5, 1] and [1, 1.5] fail, that call covers 0.5 to 1.5 and adds 0.75 and 1.25.
    NUX_CNODE *pend_first = nullptr, *pend_last = nullptr;
    for (NUX_CNODE *S = mn_run_end(F); S && S->next && *S->t < end;) {
        NUX_CNODE *q = S->next;
        const bool fails =
            nux_tes_cp_mono_check(S, 0, m, tol) == 0 || nux_tes_cp_mono_check(S, 1, m, tol) == 0;
        if (fails) {
            if (!pend_first)
                pend_first = S;
            pend_last = q;
        } else if (pend_first) {
            nux_tes_bs_make_mono(pend_first, pend_last, bs, tol, counter, status);
            pend_first = pend_last = nullptr;
            // *status has to be 0 on entry, as a value left from before would be taken for a
            // failure of the inner call.
            if (*status) {
                nux_error(6085, 2, 904, 2, status);
                return;
            }
        }
        S = mn_run_end(q);
    }
    // A failing run that reaches the end has no passing span after it to start the call in the
    // loop.
    if (pend_first) {
        nux_tes_bs_make_mono(pend_first, pend_last, bs, tol, counter, status);
        if (*status)
            nux_error(6085, 2, 904, 2, status);
    }
}

void nux_tes_bs_snap_end_legs(NUX_SPLINE *bs)
{
    using namespace nux_mono_impl;
    if (!bs || bs->m < 2)
        return;
    // Both ends are handled before the test, so a change at the first does not skip the last.
    const bool a = mn_snap_first(bs);
    const bool b = mn_snap_last(bs);
    if (a || b)
        nux_boxdel(bs);
}

void nux_tes_pe_snap_joint_legs(NUX_SPLINE *bs)
{
    using namespace nux_mono_impl;
    if (!bs)
        return;
    if (mn_snap_first(bs))
        nux_boxdel(bs);
    // Without a previous spline, the last leg of bs itself is taken.
    NUX_SPLINE *prev = bs->prev ? bs->prev : bs;
    if (mn_snap_last(prev))
        nux_boxdel(prev);
}

int nux_tes_pe_close_gap(NUX_TEDGE *e1, NUX_TEDGE *e2, NUX_SURFACE *srf)
{
    using namespace nux_mono_impl;
    if (!e1 || !e2)
        return -1;
    NUX_CURVE *q1 = static_cast<NUX_CURVE *>(nux_pedge_of_te(e1));
    NUX_CURVE *q2 = static_cast<NUX_CURVE *>(nux_pedge_of_te(e2));
    if (!q1 || !q2 || !q1->bs0 || !q2->bs0)
        return -1;
    // The prev link of a curve's first spline is used to reach its last one.
    NUX_SPLINE *B1 = q1->bs0->prev ? q1->bs0->prev : q1->bs0, *B2 = q2->bs0;
    NUX_CNODE *Cn = nux_f_bs_cnd_k(B1), *Dn = B2->node0;
    if (!Cn || !Cn->prev || !Dn || !Dn->next)
        return -1;
    double *A = Cn->prev->Pw, *C = Cn->Pw, *D = Dn->Pw, *Bn = Dn->next->Pw;
    // Ends apart on one collapsed side: a degenerate edge along it.
    if (!nux_q_dist(C, D, NUX_tol_dist, 2)) {
        const int fc = mn_singular_sides(srf, C), fd = mn_singular_sides(srf, D), both = fc & fd;
        // Both ends must share a collapsed side. They stay where they are, and the new edge
        // bridges them.
        if (both) {
            int side = 0;
            while (!(both & (1 << side)))
                ++side;
            const int k = side == 0 || side == 2 ? 0 : 1;
            // An ordered, non-empty range whichever way the side is run.
            const double len = std::fmax(std::fabs(D[k] - C[k]), std::hypot(D[0] - C[0], D[1] - C[1]));
            NUX_CURVE *line = nux_crv_line_t2pt(C[k], C[k] + len, C, D, 2);
            nux_bld_te(e2, e1, e1->owner, nullptr, 0.0, 0, -1, 1, line,
                       std::fmax(e1->pe_tol, e2->pe_tol), nullptr);
            return 20;
        }
    }
    int result = 0;
    for (int i = 0; i < 2; ++i) {
        // Values near zero become exactly 0 first, so that rounding noise does not spoil the
        // equality tests below.
        for (double *p : {A, C, D, Bn})
            if (std::fabs(p[i]) < NUX_tol_mach10)
                p[i] = 0.0;
        const double g = std::fabs(D[i] - C[i]);
        if (g == 0.0)
            continue;
        const int cls = g < NUX_tol_mach10 ? 1 : g < NUX_tol_knot ? 2 : g < NUX_tol_dist ? 3 : 10;
        if (cls > result)
            result = cls;
        // Legs constant in this coordinate are kept so. If e1's last leg is, D takes C's value; if
        // e2's first leg is, C takes D's; with both, all four points end on C's old value. With
        // neither, the ends meet halfway: 0.3 and 0.5 give 0.4. Both tests come first because the
        // assignments would alter them.
        const bool a1 = C[i] == A[i], a2 = Bn[i] == D[i];
        if (a1)
            D[i] = C[i];
        if (a2) {
            Bn[i] = D[i];
            C[i] = D[i];
        }
        if (!a1 && !a2)
            C[i] = D[i] = 0.5 * (C[i] + D[i]);
    }
    nux_tes_pe_snap_joint_legs(B1);
    nux_tes_pe_snap_joint_legs(B2);
    // Done even when no leg was snapped, because the loop above may have moved C and D.
    nux_boxdel(B1);
    nux_boxdel(B2);
    nux_boxdel(q1);
    nux_boxdel(q2);
    return result;
}

int nux_mono_poly_multi_internal_knot(NUX_SPLINE *bs, NUX_CNODE *node)
{
    if (!bs || !node || bs->m == 1 || node == bs->node0 || node == bs->noden)
        return 1;
    NUX_CNODE *F = node, *L = node;
    while (F->prev && F->prev->t == node->t)
        F = F->prev;
    while (L->next && L->next->t == node->t)
        L = L->next;
    int mult = 1;
    for (NUX_CNODE *p = F; p != L; p = p->next)
        ++mult;
    // The test applies only when the knot's multiplicity equals the degree.
    if (mult != bs->m)
        return 1;
    const int m = bs->m;
    const double kt = NUX_tol_knot;
    const int a = nux_tes_cp_mono_check(F, 0, m, kt), b = nux_tes_cp_mono_check(F, 1, m, kt);
    const int c = nux_tes_cp_mono_check(L, 0, m, kt), d = nux_tes_cp_mono_check(L, 1, m, kt);
    if (!a || !b || !c || !d)
        return 0;
    // A flat result (2) agrees with either direction, so only 1 against -1 in the same coordinate
    // is a turn: rising then falling gives 0, flat then falling passes.
    if ((a == 1 && c == -1) || (a == -1 && c == 1) || (b == 1 && d == -1) || (b == -1 && d == 1))
        return 0;
    return 1;
}

} // extern "C"
