// Coons patches of four boundary curves, with and without cross-boundary
// derivatives, and the bicubic through four points with normals.
#include "NurbsKernel/C/surfaces/nux_srfcoons.h"

#include <cmath>
#include <initializer_list>

#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crveval.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/fitting/nux_srfmatch.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfjoin.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srftwo.h"

namespace {

// A null pointer is skipped, so cleanup code can pass each pointer it holds, built or not.
void srfcoons_del(NUX_SURFACE *&s)
{
    if (s)
        nux_delete(&s);
}

void srfcoons_del(NUX_SPLINE *&c)
{
    if (c)
        nux_delete(&c);
}

// Points into the curve's first node, so the result lives no longer than the curve.
const double *srfcoons_first(const NUX_SPLINE *c) { return c->node0->Pw; }

// Follows the chain from node0 to the node with no successor; the curve must have at least one
// node.
const double *srfcoons_last(const NUX_SPLINE *c)
{
    const NUX_CNODE *p = c->node0;
    while (p->next)
        p = p->next;
    return p->Pw;
}

// Raises a one-span direction (0 u, 1 v) by k degrees.
bool srfcoons_raise(NUX_SURFACE *s, int dir, int k)
{
    for (int i = 0; i < k; ++i)
        if (nux_srf_deg_up(s, dir) != 1)
            return false;
    return true;
}

// S = R1 + R2 - L over the u domain of B0 and the v domain of B1.
NUX_SURFACE *srfcoons_assemble(NUX_SPLINE *B0, NUX_SPLINE *B2, NUX_SPLINE *B3, NUX_SPLINE *B1)
{
    const double umin = *B0->node0->t, umax = *B0->noden->t;
    const double vmin = *B1->node0->t, vmax = *B1->noden->t;
    NUX_SURFACE *R1 = nux_srf_rule(B0, B2, vmin, vmax, 1);
    NUX_SURFACE *R2 = nux_srf_rule(B3, B1, umin, umax, 0);
    NUX_SURFACE *L = nux_srf_bilin(srfcoons_first(B0), srfcoons_first(B2), srfcoons_last(B0),
                                   srfcoons_last(B2));
    NUX_SURFACE *sum = nullptr, *S = nullptr;
    bool ok = R1 && R2 && L && nux_srf_chv_lnu(L, umin, umax) && nux_srf_chv_lnv(L, vmin, vmax);
    // The ruled and bilinear directions start at degree 1, so m - 1 raises reach the side curve's
    // degree: two for a cubic. This comes before the knots go in, while those directions still
    // have one span.
    ok = ok && srfcoons_raise(R1, 1, B1->m - 1) && srfcoons_raise(L, 1, B1->m - 1) &&
         srfcoons_raise(R2, 0, B0->m - 1) && srfcoons_raise(L, 0, B0->m - 1);
    if (ok) {
        // Merging works point by point, so R1, R2 and L first need the same knots in both
        // directions. R1 lacks only those in v, R2 only those in u, and L lacks both.
        nux_srf_crv_knots(R1, B1, 1);
        nux_srf_crv_knots(L, B1, 1);
        nux_srf_crv_knots(R2, B0, 0);
        nux_srf_crv_knots(L, B0, 0);
        sum = nux_srf_merge(R1, R2, 1);
        if (sum)
            S = nux_srf_merge(sum, L, 0);
    }
    // The operands and the intermediate sum are released on success and failure alike; only S
    // passes to the caller.
    srfcoons_del(R1);
    srfcoons_del(R2);
    srfcoons_del(L);
    srfcoons_del(sum);
    if (S) {
        nux_set_poleuv(S);
        nux_set_formuv(S);
    }
    return S;
}

// Working end points: w[k] start of slot k, w[4 + k] its end.
struct srfcoons_ends {
    double w[8][3];
    // True once an end has a partner, and from the outset for an empty slot. Only the pairing
    // reads it, so swapping slots leaves it alone.
    bool paired[8];
};

void srfcoons_swap_ends(srfcoons_ends &e, int k)
{
    for (int c = 0; c < 3; ++c) {
        const double t = e.w[k][c];
        e.w[k][c] = e.w[4 + k][c];
        e.w[4 + k][c] = t;
    }
}

// Moves the curve and both of its working end points together, at offsets 0 and 4, so that e keeps
// describing B.
void srfcoons_swap_slots(NUX_SPLINE **B, srfcoons_ends &e, int a, int b)
{
    NUX_SPLINE *t = B[a];
    B[a] = B[b];
    B[b] = t;
    for (int s : {0, 4})
        for (int c = 0; c < 3; ++c) {
            const double x = e.w[s + a][c];
            e.w[s + a][c] = e.w[s + b][c];
            e.w[s + b][c] = x;
        }
}

// Changes the curve itself and then its working points; doing one without the other would mislead
// the later end tests.
void srfcoons_reverse(NUX_SPLINE **B, srfcoons_ends &e, int k)
{
    nux_bs_dir_rev(B[k]);
    srfcoons_swap_ends(e, k);
}

// The corner points of every slot within the tolerance of their pair.
void srfcoons_pair(NUX_SPLINE **B, srfcoons_ends &e)
{
    for (int k = 0; k < 8; ++k)
        e.paired[k] = !B[k % 4];
    for (int k = 0; k < 8; ++k) {
        if (e.paired[k])
            continue;
        int best = -1;
        double bound = 99999.0;
        for (int j = 0; j < 8; ++j) {
            if (j == k || e.paired[j] || j % 4 == k % 4)
                continue;
            const double d = nux_v_dist2(e.w[k], e.w[j], 3);
            if (d <= bound) {
                bound = d;
                best = j;
            }
        }
        if (best >= 0) {
            for (int c = 0; c < 3; ++c)
                e.w[best][c] = e.w[k][c];
            e.paired[k] = e.paired[best] = true;
        }
    }
}

// Sorts and orients the slots so that they join as B0, B1, B2, B3.
void srfcoons_arrange(NUX_SPLINE **B, srfcoons_ends &e, bool four, double tol)
{
    auto eq = [&](int a, int b) { return nux_q_dist(e.w[a], e.w[b], tol, 3) != 0; };
    // B3 starts where B0 starts.
    if (!eq(3, 0)) {
        if (eq(7, 0))
            srfcoons_reverse(B, e, 3);
        else if (four && eq(2, 0))
            srfcoons_swap_slots(B, e, 2, 3);
        else if (four && eq(6, 0)) {
            srfcoons_reverse(B, e, 2);
            srfcoons_swap_slots(B, e, 2, 3);
        } else if (eq(1, 0))
            srfcoons_swap_slots(B, e, 1, 3);
        else if (eq(5, 0)) {
            srfcoons_reverse(B, e, 1);
            srfcoons_swap_slots(B, e, 1, 3);
        }
    }
    // With three curves, side 2 shrinks to a point at the end of B3, which is settled only after
    // the step above. Its working points are set as well, because the tests below read them.
    if (!four) {
        B[2] = nux_bs_line_t2pt(0.0, 1.0, e.w[7], e.w[7], 3);
        for (int c = 0; c < 3; ++c)
            e.w[2][c] = e.w[6][c] = e.w[7][c];
    }
    // B1 starts where B0 ends.
    if (!eq(1, 4)) {
        if (eq(5, 4))
            srfcoons_reverse(B, e, 1);
        else if (eq(2, 4))
            srfcoons_swap_slots(B, e, 1, 2);
        else if (eq(6, 4)) {
            srfcoons_reverse(B, e, 2);
            srfcoons_swap_slots(B, e, 1, 2);
        }
    }
    // B2 runs from the end of B3 to the end of B1.
    if (!eq(5, 6) && eq(5, 2))
        srfcoons_reverse(B, e, 2);
}

} // namespace

extern "C" {

// The first index of each corner is its u end and the second its v end, so P01 lies at the start
// of u and the end of v.
NUX_SURFACE *nux_srf_bilin(const double *P00, const double *P01, const double *P10,
                           const double *P11)
{
    if (!P00 || !P01 || !P10 || !P11)
        return nullptr;
    NUX_SURFACE *S = nux_bld_srf_Bez(3, 0, 1, 1, 0, 0, 0, 0);
    if (!S)
        return nullptr;
    NUX_SNODE *n00 = S->node0, *n10 = n00->unext, *n01 = n00->vnext, *n11 = n10->vnext;
    for (int c = 0; c < 3; ++c) {
        n00->Pw[c] = P00[c];
        n01->Pw[c] = P01[c];
        n10->Pw[c] = P10[c];
        n11->Pw[c] = P11[c];
    }
    nux_set_poleuv(S);
    nux_set_formuv(S);
    return S;
}

// Accepts three or four curves in any order and direction. All changes are made to copies, which
// are deleted before returning.
NUX_SURFACE *nux_srf_4bs(NUX_SPLINE *c1, NUX_SPLINE *c2, NUX_SPLINE *c3, NUX_SPLINE *c4)
{
    NUX_SPLINE *in[4] = {c1, c2, c3, c4};
    // Closes a gap among the first three with the fourth curve, so a count of 3 or more means the
    // curves fill in[0] to in[count - 1]. With c2 null the order becomes c1, c4, c3.
    for (int k = 0; k < 3; ++k)
        if (!in[k] && in[3]) {
            in[k] = in[3];
            in[3] = nullptr;
        }
    const int count = (in[0] ? 1 : 0) + (in[1] ? 1 : 0) + (in[2] ? 1 : 0) + (in[3] ? 1 : 0);
    if (count < 3)
        return nullptr;
    const bool four = count == 4;
    NUX_SPLINE *B[4] = {nullptr, nullptr, nullptr, nullptr};
    // The third of three curves goes to slot 3, leaving slot 2 free for the point-like side.
    const int slot[4] = {0, 1, four ? 2 : 3, 3};
    for (int k = 0; k < count; ++k) {
        NUX_SPLINE *c = nux_bs_copy(in[k], nullptr, nullptr);
        if (c)
            nux_bs_end_trim(*c->node0->t, *c->noden->t, c);
        B[slot[k]] = c;
    }
    NUX_SURFACE *S = nullptr;
    bool ok = B[0] && B[1] && B[3] && (!four || B[2]);
    const double tol = 100.0 * NUX_tol_dist;
    if (ok) {
        srfcoons_ends e{};
        for (int k = 0; k < 4; ++k)
            if (B[k] && B[k]->dim == 3) {
                nux_set_pt_soe_bs(B[k], 0, e.w[k]);
                nux_set_pt_soe_bs(B[k], 1, e.w[4 + k]);
            }
        srfcoons_pair(B, e);
        srfcoons_arrange(B, e, four, tol);
        ok = B[2] != nullptr;
    }
    if (ok) {
        for (NUX_SPLINE *c : B)
            nux_bs_re_par(0.0, c);
        // Opposite sides are made compatible in pairs, as srfcoons_assemble requires; this follows
        // the arranging, which decides which curves are opposite.
        nux_bs_compat_eps(B[0], tol, B[2], tol);
        nux_bs_compat_eps(B[1], tol, B[3], tol);
        S = srfcoons_assemble(B[0], B[2], B[3], B[1]);
    }
    for (NUX_SPLINE *&c : B)
        srfcoons_del(c);
    return S;
}

// Strict counterpart of nux_srf_4bs: nothing is reordered, reversed or made compatible, and curves
// that do not already fit give null. B0 and B2 run in u, B3 and B1 in v.
NUX_SURFACE *nux_srf_2bsu_2bsv(NUX_SPLINE *B0, NUX_SPLINE *B2, NUX_SPLINE *B3, NUX_SPLINE *B1)
{
    if (!B0 || !B2 || !B3 || !B1)
        return nullptr;
    if (!nux_q_bs2_compat(B0, B2) || !nux_q_bs2_compat(B3, B1))
        return nullptr;
    // Control points are read directly as three coordinates, so weights or another dimension
    // cannot be accepted.
    for (const NUX_SPLINE *c : {B0, B2, B3, B1})
        if (c->dim != 3 || c->rat != 0)
            return nullptr;
    const double t = NUX_tol_dist;
    if (!nux_q_dist1(srfcoons_first(B0), srfcoons_first(B3), t, 3) ||
        !nux_q_dist1(srfcoons_first(B2), srfcoons_last(B3), t, 3) ||
        !nux_q_dist1(srfcoons_last(B0), srfcoons_first(B1), t, 3) ||
        !nux_q_dist1(srfcoons_last(B2), srfcoons_last(B1), t, 3))
        return nullptr;
    return srfcoons_assemble(B0, B2, B3, B1);
}

// D[k] holds tips, meaning boundary point plus cross derivative, not bare derivative vectors. The
// result is the blend across v plus the blend across u minus a bicubic patch K that carries what
// both share at the corners. The sides must already meet at the corners, as only degree,
// dimension, weights and compatibility are tested.
NUX_SURFACE *nux_srf_4bs_4dbs(NUX_SPLINE **B, NUX_SPLINE **D, double *mismatch)
{
    if (mismatch)
        *mismatch = 0.0;
    if (!B || !D)
        return nullptr;
    for (int k = 0; k < 4; ++k)
        if (!B[k] || !D[k] || B[k]->m != 3 || D[k]->m != 3 || B[k]->dim != 3 || D[k]->dim != 3 ||
            B[k]->rat != 0 || D[k]->rat != 0)
            return nullptr;
    // Both blends and the correction patch need one knot vector per
    // direction.
    if (!nux_q_bs2_compat(B[0], D[0]) || !nux_q_bs2_compat(B[0], B[2]) ||
        !nux_q_bs2_compat(B[2], D[2]) || !nux_q_bs2_compat(B[3], D[3]) ||
        !nux_q_bs2_compat(B[3], B[1]) || !nux_q_bs2_compat(B[1], D[1]))
        return nullptr;
    const double umin = *B[0]->node0->t, umax = *B[0]->noden->t;
    const double vmin = *B[1]->node0->t, vmax = *B[1]->noden->t;
    // A third of each domain length turns a derivative into a step between cubic Bezier points.
    const double l = (umax - umin) / 3.0, m = (vmax - vmin) / 3.0;
    NUX_SURFACE *H1 = nux_srf_2bs_2dbs(B[0], D[0], B[2], D[2], vmin, vmax, 1);
    NUX_SURFACE *H2 = nux_srf_2bs_2dbs(B[3], D[3], B[1], D[1], umin, umax, 0);
    NUX_SURFACE *K = nux_bld_srf_Bez(3, 0, 3, 3, 0, 0, 0, 0);
    NUX_SURFACE *sum = nullptr, *S = nullptr;
    if (H1 && H2 && K) {
        nux_srf_chv_lnu(K, umin, umax);
        nux_srf_chv_lnv(K, vmin, vmax);
        double *k[4][4];
        NUX_SNODE *col = K->node0;
        for (int i = 0; i < 4; ++i, col = col->unext) {
            NUX_SNODE *n = col;
            for (int j = 0; j < 4; ++j, n = n->vnext)
                k[i][j] = n->Pw;
        }
        const double *fB0 = srfcoons_first(B[0]), *lB0 = srfcoons_last(B[0]);
        const double *fB1 = srfcoons_first(B[1]), *lB1 = srfcoons_last(B[1]);
        const double *fB2 = srfcoons_first(B[2]), *lB2 = srfcoons_last(B[2]);
        const double *lB3 = srfcoons_last(B[3]);
        const double *fD0 = srfcoons_first(D[0]), *lD0 = srfcoons_last(D[0]);
        const double *fD1 = srfcoons_first(D[1]), *lD1 = srfcoons_last(D[1]);
        const double *fD2 = srfcoons_first(D[2]), *lD2 = srfcoons_last(D[2]);
        const double *fD3 = srfcoons_first(D[3]), *lD3 = srfcoons_last(D[3]);
        for (int c = 0; c < 3; ++c) {
            k[0][0][c] = fB0[c];
            // Equals fB0 + l * (fD3 - fB0), the corner plus a third of the domain times the
            // derivative. With u from 0 to 6, l is 2, so a corner at 0 and a tip at 1 give 2.
            // Points next to the far end step backwards, hence (1 + l) and -l.
            k[1][0][c] = (1 - l) * fB0[c] + l * fD3[c];
            k[2][0][c] = (1 + l) * fB1[c] - l * fD1[c];
            k[3][0][c] = fB1[c];
            k[0][1][c] = (1 - m) * fB0[c] + m * fD0[c];
            k[0][2][c] = (1 + m) * fB2[c] - m * fD2[c];
            k[0][3][c] = fB2[c];
            k[1][3][c] = (1 - l) * lB3[c] + l * lD3[c];
            k[2][3][c] = (1 + l) * lB1[c] - l * lD1[c];
            k[3][3][c] = lB1[c];
            k[3][1][c] = (1 - m) * lB0[c] + m * lD0[c];
            k[3][2][c] = (1 + m) * lB2[c] - m * lD2[c];
        }
        // Twists: the two estimates of the mixed derivative at each corner,
        // from the tip curve across v and the one across u.
        struct Corner {
            NUX_SPLINE *a; // tip curve running in v
            double va;
            NUX_SPLINE *c; // tip curve running in u
            double uc;
            const double *P;
        } corner[4] = {{D[3], vmin, D[0], umin, fB0},
                       {D[3], vmax, D[2], umin, fB2},
                       {D[1], vmin, D[0], umax, lB0},
                       {D[1], vmax, D[2], umax, lB2}};
        double T[4][3];
        for (int q = 0; q < 4; ++q) {
            double A[3], dA[3], C[3], dC[3], W[3], X[3];
            nux_eval_bs_1(corner[q].va, corner[q].a, A, dA);
            nux_eval_bs_1(corner[q].uc, corner[q].c, C, dC);
            for (int c = 0; c < 3; ++c) {
                // dA is the side's derivative plus the twist, and C is the corner plus that same
                // derivative, so W is the twist minus P. X is the same from the other direction,
                // which is why P is added back to their mean. The difference of W and X is free of
                // P and adds to mismatch, which stays 0 when the estimates agree.
                W[c] = dA[c] - C[c];
                X[c] = dC[c] - A[c];
                T[q][c] = 0.5 * (W[c] + X[c]) + corner[q].P[c];
            }
            if (mismatch)
                *mismatch += nux_v_dist(W, X, 3);
        }
        const double lm = l * m;
        for (int c = 0; c < 3; ++c) {
            // An inner point completes the parallelogram of its three corner neighbours and adds
            // the twist scaled by l * m. The sign is negative where just one direction runs
            // backwards from the corner, as at (umin, vmax).
            k[1][1][c] = k[1][0][c] + k[0][1][c] - k[0][0][c] + lm * T[0][c];
            k[1][2][c] = k[0][2][c] + k[1][3][c] - k[0][3][c] - lm * T[1][c];
            k[2][1][c] = k[2][0][c] + k[3][1][c] - k[3][0][c] - lm * T[2][c];
            k[2][2][c] = k[3][2][c] + k[2][3][c] - k[3][3][c] + lm * T[3][c];
        }
        // The points were written straight through k, so data derived from K's earlier points must
        // go before K is used.
        nux_srf_drop_derived(K);
        nux_srf_crv_knots(H1, B[1], 1);
        nux_srf_crv_knots(K, B[1], 1);
        nux_srf_crv_knots(H2, B[0], 0);
        nux_srf_crv_knots(K, B[0], 0);
        sum = nux_srf_merge(H1, H2, 1);
        if (sum)
            S = nux_srf_merge(sum, K, 0);
        if (S) {
            nux_set_poleuv(S);
            nux_set_formuv(S);
        }
    }
    srfcoons_del(H1);
    srfcoons_del(H2);
    srfcoons_del(K);
    srfcoons_del(sum);
    return S;
}

// Builds a cubic for each edge from its end points and normals, then fills the loop with
// nux_srf_4bs. Status is 0 on success, 1 for null arrays, the curve builder's code (or 1 if it
// gave none) for a failed edge, and 2 when the patch fails.
NUX_SURFACE *nux_srf_cub_4p4n(const double *const *Q, const double *const *N, int *status)
{
    int dummy;
    if (!status)
        status = &dummy;
    *status = 0;
    if (!Q || !N) {
        *status = 1;
        return nullptr;
    }
    // Edges are listed already directed as the patch wants them: 0-1 and 3-2 run one way, 1-2 and
    // 0-3 the other.
    const int ends[4][2] = {{0, 1}, {1, 2}, {3, 2}, {0, 3}};
    NUX_SPLINE *E[4] = {nullptr, nullptr, nullptr, nullptr};
    NUX_SURFACE *S = nullptr;
    bool built = true;
    for (int k = 0; k < 4 && built; ++k) {
        int err = 0;
        E[k] = nux_bez_cub_2p2n(Q[ends[k][0]], Q[ends[k][1]], N[ends[k][0]], N[ends[k][1]], &err);
        if (!E[k]) {
            *status = err ? err : 1;
            built = false;
        }
    }
    if (built) {
        S = nux_srf_4bs(E[0], E[1], E[2], E[3]);
        *status = S ? 0 : 2;
    }
    // After a failed edge the remaining entries are still null, which the delete helper skips.
    for (NUX_SPLINE *&c : E)
        srfcoons_del(c);
    return S;
}

} // extern "C"
