// Distribution of the common normals of a surface/surface run.
#include "NurbsKernel/C/ssx/nux_ssxdstrb.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_pd.h"
#include "NurbsKernel/C/intersect/nux_csxnbr.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_solve.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/ssx/nux_ssxcnorm.h"
#include "NurbsKernel/C/ssx/nux_ssxcnspec.h"
#include "NurbsKernel/C/ssx/nux_ssxtree.h"
#include "NurbsKernel/C/ssx/nux_ssxeval.h"
#include "NurbsKernel/C/surfaces/nux_d2grid.h"
#include "NurbsKernel/C/surfaces/nux_dirmap.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"

namespace {

// The bispan's parameter rectangle (lo u, lo v, hi u, hi v).
void ssxdstrb_span(const NUX_SNODE *n, double r[4])
{
    // Without a successor in u or v the rectangle has zero width there.
    r[0] = *n->u;
    r[1] = *n->v;
    r[2] = n->unext ? *n->unext->u : r[0];
    r[3] = n->vnext ? *n->vnext->v : r[1];
}

// 1 the box meets the rectangle grown by tol; 2 it lies strictly inside
// the rectangle shrunk by tol.
int ssxdstrb_box_in(const nux_mmbox *b, const double r[4], double tol)
{
    // The comparisons are strict, so a box that just reaches the grown edge still meets it. With r
    // = (0, 0, 1, 1) and tol 0.001, a point box at u = 1.0005, v = 0.5 passes here but is not
    // below 0.999, so the answer is 1.
    for (int k = 0; k < 2; ++k)
        if (b->max[k] < r[k] - tol || b->min[k] > r[k + 2] + tol)
            return 0;
    for (int k = 0; k < 2; ++k)
        if (!(b->min[k] > r[k] + tol && b->max[k] < r[k + 2] - tol))
            return 1;
    return 2;
}

// Su and Sv of an evaluation grid of order 1 or more.
bool ssxdstrb_partials(NUX_SNODE *grid, const double **Su, const double **Sv)
{
    // False means no derivative data: ssxdstrb_eval_off_pole then leaves the point where it is,
    // and nux_dir_xsrf_tan answers -1.
    if (!grid || !grid->unext || !grid->vnext)
        return false;
    *Su = grid->unext->Pw;
    *Sv = grid->vnext->Pw;
    return *Su && *Sv;
}


// Evaluation at uv, moved a little into its bispan when the partials'
// normal vanishes there (a pole): the contact's directions come from the
// curvatures, which the collapsed parameterisation cannot give at the pole
// itself and which vary continuously off it.
bool ssxdstrb_eval_off_pole(NuxSsxEval2 &e, NUX_SURFACE *srf, const double *uv)
{
    if (!e.at(srf, uv))
        return false;
    const double *Su = nullptr, *Sv = nullptr;
    if (!ssxdstrb_partials(e.grid, &Su, &Sv))
        return true;
    double N[3];
    nux_V_AxB(Su, Sv, N);
    const double scale = nux_v_dot(Su, Su, 3) + nux_v_dot(Sv, Sv, 3);
    // Both sides are of fourth degree in the partials, so the test does not depend on the
    // surface's scale. With Su of length 1 and Sv = 0 it reads 0 > 1e-20 and fails, which leads to
    // the shifted evaluation.
    if (nux_v_dot(N, N, 3) > 1e-20 * scale * scale)
        return true;
    nux_find_snode(uv[0], uv[1], srf);
    double r[4], q[2];
    ssxdstrb_span(srf->node, r);
    // The step is 1e-5 of the way to the bispan's centre, so a point of the bispan stays in it: u
    // = 0 in [0, 1] becomes 5e-6.
    for (int k = 0; k < 2; ++k)
        q[k] = uv[k] + 1e-5 * (0.5 * (r[k] + r[k + 2]) - uv[k]);
    // The grid now belongs to q, not to the contact; nux_bld_xssd_tan4 therefore reads position
    // and parameters from the common normal and takes only derivatives from the grid.
    return e.at(srf, q);
}

void ssxdstrb_set_box(nux_mmbox *b, const double *p)
{
    b->min[0] = b->max[0] = p[0];
    b->min[1] = b->max[1] = p[1];
}

// Links x right after first.
void ssxdstrb_link_after(NUX_XSSD *first, NUX_XSSD *x)
{
    x->prev = first;
    x->next = first->next;
    // This must come before first->next is overwritten, or the old successor is lost. In a ring of
    // one, first->next is first itself, and the result is a ring of two.
    first->next->prev = x;
    first->next = x;
}

} // namespace

extern "C" {

int nux_q_cnorm_nodes_overlap(NUX_CNORMD *c, const NUX_SNODE *nodeA, const NUX_SNODE *nodeB)
{
    if (!c || !nodeA || !nodeB)
        return 0;
    nux_ck_cnorm_uvboxes(c);
    double ra[4], rb[4];
    ssxdstrb_span(nodeA, ra);
    ssxdstrb_span(nodeB, rb);
    const int a = ssxdstrb_box_in(c->uvboxa, ra, NUX_tol_knot), b = ssxdstrb_box_in(c->uvboxb, rb, NUX_tol_knot);
    if (!a)
        return b ? 2 : 0;
    if (!b)
        return 1;
    return a == 2 && b == 2 ? 4 : 3;
}

int nux_dV_to_dpV_xyz(const double *Su, const double *Sv, const double *V, double *dpV)
{
    double N[3], SvN[3], SuN[3];
    nux_V_AxB(Su, Sv, N);
    // SvN lies in the tangent plane at right angles to Sv, so dotting V = du Su + dv Sv + w N with
    // it leaves only du times Su.SvN; SuN isolates dv likewise. With Su = (2, 0, 0), Sv = (0, 1,
    // 0) and V = (1, 3, 5), du = 2 / 4 = 0.5 and dv = -12 / -4 = 3.
    nux_V_AxB(Sv, N, SvN);
    nux_V_AxB(Su, N, SuN);
    const double du = nux_v_dot(Su, SvN, 3), dv = nux_v_dot(Sv, SuN, 3);
    if (du == 0.0 || dv == 0.0) {
        dpV[0] = dpV[1] = 0.0;
        return 0;
    }
    dpV[0] = nux_v_dot(V, SvN, 3) / du;
    dpV[1] = nux_v_dot(V, SuN, 3) / dv;
    return 1;
}

void nux_dV_to_dpV(NUX_SNODE *grid, const double *V, double *dpV, int normalise, int *status)
{
    if (status)
        *status = 0;
    const double *Su = nullptr, *Sv = nullptr;
    if (!V || !dpV || !ssxdstrb_partials(grid, &Su, &Sv) || !nux_dV_to_dpV_xyz(Su, Sv, V, dpV)) {
        if (dpV)
            dpV[0] = dpV[1] = 0.0;
        if (status)
            *status = 1;
        return;
    }
    if (!normalise)
        return;
    const double l = std::hypot(dpV[0], dpV[1]);
    // A V along the normal has no tangential part and ends here with status 1; the negated test
    // also catches a NaN length.
    if (!(l > 0.0)) {
        if (status)
            *status = 1;
        return;
    }
    dpV[0] /= l;
    dpV[1] /= l;
}

int nux_dir_xsrf_tan(NUX_SNODE *gridA, NUX_SNODE *gridB, double *d1, double *d2, int *status)
{
    if (status)
        *status = 0;
    // Cleared first, so the early returns below leave zero vectors.
    for (int k = 0; k < 3; ++k)
        d1[k] = d2[k] = 0.0;
    const double *SuA, *SvA, *SuB, *SvB;
    if (!ssxdstrb_partials(gridA, &SuA, &SvA) || !ssxdstrb_partials(gridB, &SuB, &SvB))
        return -1;
    double NA[3], NB[3], n[3], t1[3], t2[3];
    nux_V_AxB(SuA, SvA, NA);
    nux_V_AxB(SuB, SvB, NB);
    // The frame comes from A's normal but serves both surfaces: their curvatures can be subtracted
    // only when measured along the same t1 and t2.
    if (!nux_V_basis_3d(NA, n, t1, t2)) {
        if (status)
            *status = 1;
        return 0;
    }
    const bool opposite = nux_v_dot(NA, NB, 3) < 0.0;
    double ha[6], hb[6];
    NUX_HFORM fa{ha, ha + 3, ha + 5}, fb{hb, hb + 3, hb + 5};
    if (nux_der2_srf_tan_fr(gridA, t1, t2, n, &fa) != 0 || nux_der2_srf_tan_fr(gridB, t1, t2, n, &fb) != 0)
        return -1;
    // Normal curvatures k(t2, t2), k(t2, t1), k(t1, t1) of A less those of B.
    double a = fa.row0[2] - fb.row0[2];
    // The mixed term occurs twice in the form a x^2 + b x y + c y^2, with x along t2 and y along
    // t1. Its zeros are the directions in which both surfaces curve alike: a = 1, b = 0, c = -1
    // gives x = y and x = -y, while a = c = 1 with b = 0 gives none.
    double b = 2.0 * (fa.row1[1] - fb.row1[1]);
    double c = fa.row2[0] - fb.row2[0];
    for (double *x : {&a, &b, &c})
        if (std::fabs(*x) < 100.0 * NUX_tol_mach)
            *x = 0.0;
    double U[2], W[2];
    const int n_dir = nux_slv_quad_hom_tol(a, b, c, NUX_tol_machsqrt, U, W);
    if (n_dir < 1)
        return n_dir;
    auto dir_of = [&](const double *xy, double *d) {
        double v[3];
        for (int k = 0; k < 3; ++k)
            v[k] = xy[0] * t2[k] + xy[1] * t1[k];
        int flag = 0;
        nux_V_unit(v, d, 3, &flag);
        return flag == 0;
    };
    if (!dir_of(U, d1) || !dir_of(n_dir == 1 ? U : W, d2)) {
        for (int k = 0; k < 3; ++k)
            d1[k] = d2[k] = 0.0;
        if (status)
            *status = 1;
        return 0;
    }
    if (n_dir == 1)
        return 1;
    // w is the rate at which the form changes as U turns from t1 towards t2. It has opposite signs
    // at two distinct roots, so swapping on w >= 0 gives one order whichever root comes first. For
    // a = 1, b = 0, c = -1, a unit U along (1, 1) gives w = 2 and a swap, one along (1, -1) gives
    // -2 and none; both end with d1 along (1, -1). Opposite normals reverse the choice.
    double w = 2.0 * (a - c) * U[0] * U[1] + b * (U[1] * U[1] - U[0] * U[0]);
    if (opposite)
        w = -w;
    if (w >= 0.0)
        for (int k = 0; k < 3; ++k)
            std::swap(d1[k], d2[k]);
    const double e[3] = {d1[0] - d2[0], d1[1] - d2[1], d1[2] - d2[2]};
    // Two nearly equal directions count as one, and both outputs get their mean.
    if (std::sqrt(nux_v_dot(e, e, 3)) <= NUX_tol_ortho) {
        for (int k = 0; k < 3; ++k)
            d1[k] = d2[k] = 0.5 * (d1[k] + d2[k]);
        return 1;
    }
    return 2;
}

NUX_XSSD *nux_bld_xssd_tan4(const NUX_CNORMD *c, NUX_SURFACE *srfA, NUX_SURFACE *srfB, NUX_SNODE *gridA,
                            NUX_SNODE *gridB, const double *d1, const double *d2, int *status)
{
    if (status)
        *status = 0;
    if (!c || !srfA || !srfB || !d1 || !d2) {
        if (status)
            *status = 1;
        return nullptr;
    }
    // The nodes are looked up for the contact itself, even when the grids were evaluated slightly
    // off it.
    nux_find_snode(c->pVa[0], c->pVa[1], srfA);
    nux_find_snode(c->pVb[0], c->pVb[1], srfB);
    NUX_SNODE *na = srfA->node, *nb = srfB->node;
    const double *dirs[4] = {d1, d1, d2, d2};
    const double sgn[4] = {1.0, -1.0, 1.0, -1.0};
    const int sei[4] = {2, 2, -2, -2};
    NUX_XSSD *first = nullptr;
    for (int i = 0; i < 4; ++i) {
        double dV[3], u[3];
        for (int k = 0; k < 3; ++k)
            dV[k] = sgn[i] * dirs[i][k];
        int flag = 0, st = 0;
        nux_V_unit(dV, u, 3, &flag);
        double pa[2], pb[2];
        if (!flag) {
            nux_dV_to_dpV(gridA, u, pa, 1, &st);
            if (!st)
                nux_dV_to_dpV(gridB, u, pb, 1, &st);
        }
        if (flag || st) {
            // A partly built ring is dropped whole, so the caller gets four points or none.
            nux_db_xssdl(&first);
            if (status)
                *status = 1;
            return nullptr;
        }
        NUX_XSSD *x = nux_bld_xssd(nullptr);
        x->V_id = c->V_id;
        x->ss_tan = 1;
        x->s_e_i = sei[i];
        for (int k = 0; k < 3; ++k) {
            x->V[k] = 0.5 * (c->Va[k] + c->Vb[k]);
            x->dV[k] = u[k];
        }
        x->A.node = na;
        x->B.node = nb;
        std::memcpy(x->A.pV, c->pVa, sizeof x->A.pV);
        std::memcpy(x->B.pV, c->pVb, sizeof x->B.pV);
        std::memcpy(x->A.dpV, pa, sizeof pa);
        std::memcpy(x->B.dpV, pb, sizeof pb);
        // Later points go right behind the first, which reverses their order: +d1, -d1; then +d1,
        // +d2, -d1; finally +d1, -d2, +d2, -d1.
        if (!first)
            first = x;
        else
            ssxdstrb_link_after(first, x);
    }
    return first;
}

int nux_xss_cnl_tan(const NUX_CNORMD *c, NUX_XSS_HSPSP *Hspsp, NUX_XSSD **tan, int *status)
{
    if (status)
        *status = 0;
    if (tan)
        *tan = nullptr;
    if (!c || !Hspsp)
        return 0;
    if (std::fabs(c->dist) > NUX_tol_dist)
        return 0;
    NuxSsxEval2 ea, eb;
    if (!ssxdstrb_eval_off_pole(ea, Hspsp->srfA, c->pVa) || !ssxdstrb_eval_off_pole(eb, Hspsp->srfB, c->pVb)) {
        if (status)
            *status = 1;
        return 0;
    }
    double d1[3], d2[3];
    int st = 0;
    const int n = nux_dir_xsrf_tan(ea.grid, eb.grid, d1, d2, &st);
    if (st) {
        if (status)
            *status = st;
        return 0;
    }
    if (n == 0)
        return 1;
    // Tangent points need a gap ten times smaller than an isolated contact does: at half of
    // NUX_tol_dist an isolated point is still class 1, but a contact with directions is class 0.
    if (n < 0 || std::fabs(c->dist) >= 0.1 * NUX_tol_dist)
        return 0;
    NUX_XSSD *ring = nux_bld_xssd_tan4(c, Hspsp->srfA, Hspsp->srfB, ea.grid, eb.grid, d1, d2, &st);
    if (st) {
        if (status)
            *status = st;
        return 0;
    }
    if (tan)
        *tan = ring;
    else
        nux_db_xssdl(&ring);
    return 2;
}

void nux_xss_dstrb_cnl_spans(const NUX_CNORMD *c, NUX_XSS_HSPSP *Hspsp)
{
    if (!c || !Hspsp || !Hspsp->srfA || !Hspsp->srfB)
        return;
    NUX_SURFACE *A = Hspsp->srfA, *B = Hspsp->srfB;
    nux_find_snode(c->pVa[0], c->pVa[1], A);
    nux_find_snode(c->pVb[0], c->pVb[1], B);
    NUX_SNODE *na[4] = {A->node}, *nb[4] = {B->node};
    double ua[4] = {c->pVa[0]}, va[4] = {c->pVa[1]}, ub[4] = {c->pVb[0]}, vb[4] = {c->pVb[1]};
    // Entry 0 is preset with the bispan just found, and nux_equiv_uv_nodes adds the others sharing
    // the point. A contact on a knot line between two bispans of A and inside one of B gives ka =
    // 2, kb = 1 and two copies.
    const int ka = nux_equiv_uv_nodes(A, na, ua, va);
    const int kb = nux_equiv_uv_nodes(B, nb, ub, vb);
    for (int i = 0; i < ka; ++i)
        for (int j = 0; j < kb; ++j) {
            NUX_XSS_SPASPB *sp = nux_xss_find_AB(Hspsp, na[i], nb[j], nullptr);
            if (!sp)
                continue;
            NUX_CNORMD *d = nux_add_cnormd_refd(&sp->cnormd0);
            nux_copy_cnormd(c, d);
            // Written after nux_copy_cnormd, so that this bispan pair's parameters and boxes
            // replace whatever came from c.
            d->pVa[0] = ua[i];
            d->pVa[1] = va[i];
            d->pVb[0] = ub[j];
            d->pVb[1] = vb[j];
            ssxdstrb_set_box(d->uvboxa, d->pVa);
            ssxdstrb_set_box(d->uvboxb, d->pVb);
        }
}

int nux_xss_dstrb_cnl(NUX_CNORMD *list, NUX_XSS_SPASPB *spAspB, NUX_XSS_HSPSP *Hspsp, NUX_XSS_HEADER *Hsegs,
                      double dupdist, int *status)
{
    if (status)
        *status = 0;
    int cls = 0;
    if (!list || !spAspB || !Hspsp)
        return 0;
    NUX_CNORMD *c = list;
    do {
        // The ring is read again on each turn because nux_xss_dstrb_cnl_spans may have added to
        // it, so a near repeat within the list is caught too.
        if (!nux_q_cnorm_dup(c, spAspB->cnormd0, dupdist)) {
            NUX_XSSD *tan = nullptr;
            int st = 0;
            cls = nux_xss_cnl_tan(c, Hspsp, &tan, &st);
            if (st) {
                if (status)
                    *status = st;
                return cls;
            }
            if (cls && Hsegs) {
                NUX_REFPT *r = nux_bld_xss_seg_refpt(Hsegs->refpt0, c->V_id, c->Va, c->Vb, c->pVa, c->pVb, c->dist,
                                                     c->samedir == 1 ? 1 : -1);
                // Class 1 and class 2 both get a reference point; the head is set only when the
                // list was empty.
                if (!Hsegs->refpt0)
                    Hsegs->refpt0 = r;
            }
            if (tan)
                Hspsp->undist0 = nux_xssd_insert(Hspsp->undist0, tan);
            nux_xss_dstrb_cnl_spans(c, Hspsp);
        }
        c = c->next;
    } while (c && c != list);
    return cls;
}

void nux_xss_dstrb_cnorm(NUX_XSS_HSPSP *Hspsp, NUX_XSS_HEADER *Hsegs, double eps, int *counter, int *status)
{
    if (status)
        *status = 0;
    if (!Hspsp || !counter)
        return;
    nux_Hspsp_cnormh_init(Hspsp);
    // eps can widen the duplicate distance but not take it below NUX_tol_dist.
    const double dup = std::fmax(NUX_tol_dist, eps);
    for (NUX_XSS_TNODE *l = nux_xss_tree_init_leaf(Hspsp->treeA); l; l = nux_xss_tree_next_leaf(l)) {
        if (nux_check_abort()) {
            if (status)
                *status = -1;
            return;
        }
        for (NUX_XSS_TPAIR *p = l->pairs; p; p = p->next) {
            NUX_XSS_SPASPB *sp = nux_xss_find_AB(Hspsp, l->node, p->leaf->node, nullptr);
            NUX_CNORMD *found = nullptr;
            int st = 0;
            if (Hspsp->cnormh->state == -1)
                nux_find_cnorm(Hspsp, sp, &found, counter, &st);
            else
                nux_find_cnorm_spec(Hspsp, sp, &found, counter, &st);
            if (!st)
                nux_xss_dstrb_cnl(found, sp, Hspsp, Hsegs, dup, &st);
            // The list is released whether or not the distribution succeeded, since the span pairs
            // hold copies of their own.
            nux_db_cnorml(&found);
            if (st) {
                if (status)
                    *status = st;
                return;
            }
        }
    }
}

} // extern "C"
