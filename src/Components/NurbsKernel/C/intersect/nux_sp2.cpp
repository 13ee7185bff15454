/* Span/patch iterations and the patch quadtree. */
#include "NurbsKernel/C/intersect/nux_sp2.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/surfaces/nux_d2grid.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/surfaces/nux_srfjoin.h"

namespace {

double sp2_dot(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/* Span point and two derivatives, patch point and partials to second
 * order, all in power form. */
struct Sp2Eval {
    double cstore[3][4];
    NUX_CPOINT cp[3];
    NUX_SPTS2 sp;
    NUX_SNODE *grid;
    double *g[25];
    const double *C, *C1, *C2, *S, *Su, *Sv, *Suu, *Suv, *Svv;
    Sp2Eval()
    {
        std::memset(cstore, 0, sizeof cstore);
        nux_set_cp2(&cp[0], &cp[1], &cp[2], cstore[0], cstore[1], cstore[2]);
        grid = nux_init_spts2(&sp);
        C = cstore[0];
        C1 = cstore[1];
        C2 = cstore[2];
        S = Su = Sv = Suu = Suv = Svv = nullptr;
    }
    bool curve(NUX_SPLINE *span, double t) { return nux_eval_pow(t, 2, span, &cp[0]) >= 0; }
    bool patch(NUX_SURFACE *p, double u, double v)
    {
        nux_eval_bipow(u, v, 2, 2, p, grid);
        if (nux_set_spt_ary(grid, g, 2, 2) != 0)
            return false;
        // The table has a stride of 5: entry 5 * i + j is the derivative taken i times in u and j
        // times in v. Suv, once in each direction, is therefore g[5 * 1 + 1] = g[6].
        S = g[0];
        Su = g[5];
        Sv = g[1];
        Suu = g[10];
        Suv = g[6];
        Svv = g[2];
        return true;
    }
};

// Reports which bound was hit: -1 low, 1 high, 0 when x was left alone. A value lying exactly on a
// bound counts as not clamped.
int sp2_clamp(double *x, const double *w)
{
    if (*x < w[0]) {
        *x = w[0];
        return -1;
    }
    if (*x > w[1]) {
        *x = w[1];
        return 1;
    }
    return 0;
}

// The zero fill leaves the node without children and with use at 0. The node owns its cake, which
// nux_db_sp2_tr releases with it.
NUX_SUB_PAT *sp2_node(double u0, double u1, double v0, double v1, NUX_SUB_PAT *parent)
{
    auto *n = static_cast<NUX_SUB_PAT *>(nux_al_mem(static_cast<int>(sizeof(NUX_SUB_PAT))));
    std::memset(n, 0, sizeof *n);
    n->umin = u0;
    n->umax = u1;
    n->vmin = v0;
    n->vmax = v1;
    n->parent = parent;
    n->cake = nux_bld_cake();
    return n;
}

NUX_SURFACE *sp2_copy(NUX_SURFACE *s)
{
    return nux_srf_copy(s, nullptr);
}

void sp2_free(NUX_SURFACE *s)
{
    if (s)
        nux_delete(&s);
}

} // namespace

extern "C" {

NUX_SUB_PAT *nux_sub_pat_init(NUX_SURFACE *patch)
{
    if (!patch || !patch->node0 || !patch->noden)
        return sp2_node(0.0, 1.0, 0.0, 1.0, nullptr);
    NUX_SUB_PAT *n = sp2_node(*patch->node0->u, *patch->noden->u, *patch->node0->v, *patch->noden->v, nullptr);
    nux_cake_Bez(patch, n->cake);
    return n;
}

// Frees a tree from its root. A node that is in use or still has a parent is left alone, so
// calling this on an inner node does nothing.
void nux_db_sp2_tr(NUX_SUB_PAT **node)
{
    if (!node || !*node || (*node)->use || (*node)->parent)
        return;
    NUX_SUB_PAT *n = *node;
    for (NUX_SUB_PAT *&c : n->child) {
        if (!c)
            continue;
        // The link must be cleared before the recursion, which refuses nodes that have a parent. A
        // child in use then survives with its subtree as a root of its own.
        c->parent = nullptr;
        nux_db_sp2_tr(&c);
    }
    nux_db_cake(&n->cake);
    void *p = n;
    nux_dal_mem(&p, static_cast<int>(sizeof(NUX_SUB_PAT)));
    *node = nullptr;
}

// Gives a leaf its four children; a node already split is left as it is. Nodes store only their
// rectangle, so the piece is cut from the full patch again at each call.
void nux_sp2_spl(NUX_SUB_PAT *node, NUX_SURFACE *patch)
{
    if (!node || node->child[0] || !patch || !patch->node0 || !patch->noden)
        return;
    const double k = NUX_tol_knot;
    const double um = 0.5 * (node->umin + node->umax), vm = 0.5 * (node->vmin + node->vmax);
    // The patch cut down to the node's rectangle.
    NUX_SURFACE *A = sp2_copy(patch);
    if (!A)
        return;
    // Cuts are made only where the node's side lies more than the knot tolerance inside the patch,
    // so no sliver is split off at the border. For a low bound the high part in A is kept; for a
    // high bound the low part in L replaces A.
    if (node->umin > *A->node0->u + k) {
        NUX_SURFACE *L = sp2_copy(patch);
        nux_Bezs_spl_u(A, node->umin, L);
        sp2_free(L);
    }
    if (node->umax < *A->noden->u - k) {
        NUX_SURFACE *L = sp2_copy(patch);
        nux_Bezs_spl_u(A, node->umax, L);
        sp2_free(A);
        A = L;
    }
    if (node->vmin > *A->node0->v + k) {
        NUX_SURFACE *L = sp2_copy(patch);
        nux_Bezs_spl_v(A, node->vmin, L);
        sp2_free(L);
    }
    if (node->vmax < *A->noden->v - k) {
        NUX_SURFACE *L = sp2_copy(patch);
        nux_Bezs_spl_v(A, node->vmax, L);
        sp2_free(A);
        A = L;
    }
    NUX_SURFACE *L = sp2_copy(A);
    nux_Bezs_spl_u(A, um, L); // L low u, A high u
    NUX_SURFACE *LB = sp2_copy(L), *AB = sp2_copy(A);
    nux_Bezs_spl_v(L, vm, LB); // LB low v, L high v
    nux_Bezs_spl_v(A, vm, AB); // AB low v, A high v
    NUX_SURFACE *q[4] = {LB, AB, A, L};
    // Children run round the rectangle from the low corner, in step with q. A node [0, 1] x [0,
    // 0.5] gives [0, 0.5] x [0, 0.25], [0.5, 1] x [0, 0.25], [0.5, 1] x [0.25, 0.5] and [0, 0.5] x
    // [0.25, 0.5].
    const double r[4][4] = {{node->umin, um, node->vmin, vm},
                            {um, node->umax, node->vmin, vm},
                            {um, node->umax, vm, node->vmax},
                            {node->umin, um, vm, node->vmax}};
    for (int i = 0; i < 4; ++i) {
        node->child[i] = sp2_node(r[i][0], r[i][1], r[i][2], r[i][3], node);
        if (q[i])
            nux_cake_Bez(q[i], node->child[i]->cake);
        sp2_free(q[i]);
    }
}

// Newton iteration for the parameters where the span-to-patch gap h is perpendicular to C1, Su and
// Sv. Returns 1 when it settles with the gap within eps, -1 when it is stuck on the window border,
// 0 otherwise. t, u and v carry the start values in and are changed even when the result is 0.
int nux_x_sp_sp2_it(NUX_SPLINE *span, NUX_SURFACE *patch, double eps, int nmax, const double *tw, const double *uw,
                    const double *vw, double *t, double *u, double *v, double *point)
{
    if (!span || !patch || !tw || !uw || !vw || !t || !u || !v)
        return 0;
    const double mtol = 0.01 * NUX_tol_dist2, eps2 = eps * eps;
    Sp2Eval E;
    double Cold[3] = {0, 0, 0}, Sold[3] = {0, 0, 0};
    double step_last = HUGE_VAL, step_before = HUGE_VAL;
    int side[3] = {0, 0, 0}, prev_side[3] = {0, 0, 0};
    bool clamped = false, moved_small = false;
    auto gap2 = [&] {
        double s = 0.0;
        for (int j = 0; j < 3; ++j)
            s += (E.C[j] - E.S[j]) * (E.C[j] - E.S[j]);
        return s;
    };
    auto evaluate = [&] {
        if (!E.curve(span, *t) || !E.patch(patch, *u, *v))
            return false;
        // Squared movement of both points since the last evaluation. The first call measures from
        // the origin, so its moved_small means nothing.
        double dc = 0.0, ds = 0.0;
        for (int j = 0; j < 3; ++j) {
            dc += (E.C[j] - Cold[j]) * (E.C[j] - Cold[j]);
            ds += (E.S[j] - Sold[j]) * (E.S[j] - Sold[j]);
            Cold[j] = E.C[j];
            Sold[j] = E.S[j];
        }
        if (point)
            std::memcpy(point, E.S, 3 * sizeof(double));
        moved_small = dc < mtol && ds < mtol;
        return true;
    };
    for (int i = 0; i < nmax; ++i) {
        if (!evaluate())
            return 0;
        // Small movement alone does not stop the search while steps still shrink more than
        // fourfold. Steps of 1e-3 then 1e-5 go on, as 1e-5 is below 2.5e-4; 1e-5 then 5e-6 stop.
        if (i >= 2 && !clamped && moved_small && step_last >= 0.25 * step_before)
            return gap2() <= eps2 ? 1 : 0;
        double h[3];
        for (int j = 0; j < 3; ++j)
            h[j] = E.C[j] - E.S[j];
        const bool second = i >= 5;
        // Derivatives of h.C1, h.Su and h.Sv by t, u and v, at first without the terms holding h.
        // Those second-order terms join from the sixth step on.
        double M[3][3] = {{sp2_dot(E.C1, E.C1), -sp2_dot(E.C1, E.Su), -sp2_dot(E.C1, E.Sv)},
                          {sp2_dot(E.C1, E.Su), -sp2_dot(E.Su, E.Su), -sp2_dot(E.Su, E.Sv)},
                          {sp2_dot(E.C1, E.Sv), -sp2_dot(E.Su, E.Sv), -sp2_dot(E.Sv, E.Sv)}};
        if (second) {
            M[0][0] += sp2_dot(h, E.C2);
            M[1][1] += sp2_dot(h, E.Suu);
            M[1][2] += sp2_dot(h, E.Suv);
            M[2][1] += sp2_dot(h, E.Suv);
            M[2][2] += sp2_dot(h, E.Svv);
        }
        const double B[3] = {-sp2_dot(h, E.C1), -sp2_dot(h, E.Su), -sp2_dot(h, E.Sv)};
        const double c0[3] = {M[0][0], M[1][0], M[2][0]}, c1[3] = {M[0][1], M[1][1], M[2][1]},
                     c2[3] = {M[0][2], M[1][2], M[2][2]};
        double X[3] = {0, 0, 0}, det = 0.0;
        bool ok = nux_slv_eqn3(c0, c1, c2, B, X, &det) == 0 && det != 0.0;
        if (!ok && i == 0) {
            // A vanishing partial (a collapsed edge): solve without it.
            const double lim = std::fmax(NUX_tol_mach10, mtol);
            const double uu = sp2_dot(E.Su, E.Su), vv = sp2_dot(E.Sv, E.Sv);
            double Y[2] = {0, 0};
            // With Su vanishing, the u row and column are dropped and u stays put for this step;
            // likewise v when Sv vanishes.
            if (uu < lim && vv >= lim) {
                ok = nux_slv_2x2(Y, M[0][0], M[0][2], B[0], M[2][0], M[2][2], B[2]) == 1;
                X[0] = Y[0];
                X[1] = 0.0;
                X[2] = Y[1];
            } else if (vv < lim && uu >= lim) {
                ok = nux_slv_2x2(Y, M[0][0], M[0][1], B[0], M[1][0], M[1][1], B[1]) == 1;
                X[0] = Y[0];
                X[1] = Y[1];
                X[2] = 0.0;
            }
            if (!ok)
                continue;
        } else if (!ok) {
            return 0;
        }
        // Half steps damp the first move and the first one made with the second-order matrix.
        const double f = (i == 0 || i == 5) ? 0.5 : 1.0;
        const double t0 = *t, u0 = *u, v0 = *v;
        *t += f * X[0];
        *u += f * X[1];
        *v += f * X[2];
        std::memcpy(prev_side, side, sizeof side);
        side[0] = sp2_clamp(t, tw);
        side[1] = sp2_clamp(u, uw);
        side[2] = sp2_clamp(v, vw);
        clamped = side[0] || side[1] || side[2];
        step_before = step_last;
        // Measured after clamping, so a step pushed wholly back to the border counts as zero.
        step_last = std::fabs(*t - t0) + std::fabs(*u - u0) + std::fabs(*v - v0);
        if (i >= 3 && clamped && step_last < 100.0 * NUX_tol_knot && side[0] == prev_side[0] &&
            side[1] == prev_side[1] && side[2] == prev_side[2])
            return -1;
    }
    // The last step of the loop has not been evaluated yet.
    if (!evaluate())
        return 0;
    return moved_small && gap2() <= eps2 ? 1 : 0;
}

// Runs n passes that alternate one Newton step for t against a fixed patch point with one for u
// and v against a fixed span point. There is no convergence or distance test: 1 means only that
// every pass could be computed. The outputs are written only on success.
int nux_pt_cor_sp_sp2(NUX_SPLINE *span, NUX_SURFACE *patch, int n, const double *tw, const double *uw,
                      const double *vw, double t, double u, double v, double *t1, double *u1, double *v1,
                      double *point)
{
    if (!span || !patch || !tw || !uw || !vw || !t1 || !u1 || !v1)
        return 0;
    Sp2Eval E;
    if (!E.curve(span, t) || !E.patch(patch, u, v))
        return 0;
    double P[3];
    std::memcpy(P, E.S, sizeof P);
    for (int pass = 0; pass < n; ++pass) {
        double s[3];
        for (int j = 0; j < 3; ++j)
            s[j] = P[j] - E.C[j];
        // Derivative of s.C1 by t. On a straight span with C1 = (2, 0, 0) and s = (1, 0, 0) it is
        // -4, and t grows by 2 / 4 = 0.5.
        const double den = sp2_dot(s, E.C2) - sp2_dot(E.C1, E.C1);
        if (den != 0.0)
            t -= sp2_dot(s, E.C1) / den;
        sp2_clamp(&t, tw);
        if (!E.curve(span, t) || !E.patch(patch, u, v))
            return 0;
        for (int j = 0; j < 3; ++j)
            s[j] = E.S[j] - E.C[j];
        // a, b and c form the symmetric second-derivative matrix of half the squared gap in u and
        // v; gu and gv are its negated gradient. The 2 x 2 system is solved by Cramer's rule.
        const double a = sp2_dot(E.Suu, s) + sp2_dot(E.Su, E.Su);
        const double b = sp2_dot(E.Suv, s) + sp2_dot(E.Su, E.Sv);
        const double c = sp2_dot(E.Svv, s) + sp2_dot(E.Sv, E.Sv);
        const double det = a * c - b * b;
        if (std::fabs(det) < NUX_tol_dist2 * NUX_tol_dist2)
            return 0;
        const double gu = -sp2_dot(E.Su, s), gv = -sp2_dot(E.Sv, s);
        u += (c * gu - b * gv) / det;
        v += (a * gv - b * gu) / det;
        sp2_clamp(&u, uw);
        sp2_clamp(&v, vw);
        // Evaluated again after clamping, so that P matches the final u and v and serves as the
        // target of the next pass.
        if (!E.patch(patch, u, v))
            return 0;
        std::memcpy(P, E.S, sizeof P);
    }
    *t1 = t;
    *u1 = u;
    *v1 = v;
    if (point)
        std::memcpy(point, P, sizeof P);
    return 1;
}

} // extern "C"
