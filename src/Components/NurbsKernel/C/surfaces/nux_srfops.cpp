/* Surface operations beside the surface class: display, division and the
 * knot-vector splines. */
#include "NurbsKernel/C/surfaces/nux_srfops.h"

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/curves/nux_spline.h"

namespace {

/* The knot spline of one direction: its nodes from the first knot take the
 * surface's knots of the bottom row (u) or the left column (v). */
NUX_SPLINE *knot_spline(NUX_SURFACE *srf, int dim, bool along_u)
{
    if (!srf || dim < 0)
        return nullptr;
    if (dim == 0)
        dim = srf->dim;
    const int m = along_u ? srf->mu : srf->mv;
    const int n = along_u ? srf->nu : srf->nv;
    NUX_SNODE *nd = srf->node0;
    if (!nd || m < 1 || n < 1 || dim < 1)
        return nullptr;
    // Step back m - 1 nodes from node0, because the knots that start before the domain belong to
    // the spline as well.
    for (int i = 0; i < m - 1 && nd; ++i)
        nd = along_u ? nd->uprev : nd->vprev;
    if (!nd)
        return nullptr;
    NUX_SPLINE *bs = nux_bld_bs(dim, nullptr, nullptr, 0, m, n, along_u ? srf->ratu : srf->ratv,
                                along_u ? srf->formu : srf->formv);
    if (!bs)
        return nullptr;
    NUX_CNODE *c = bs->node0;
    for (int i = 0; i < m - 1 && c; ++i)
        c = c->prev;
    const double *before = nullptr;
    // n + 2m - 1 knots are carried over: degree 3 with 2 spans gives 7, two before node0, three
    // from node0 to the domain end and two after it.
    for (int k = 0; c && nd && k < n + 2 * m - 1; ++k, c = c->next) {
        const double *x = along_u ? nd->u : nd->v;
        if (!x)
            break;
        // The test compares addresses, not values: two nodes share a knot double in the spline
        // exactly where neighbouring surface nodes do, so equal values in separate doubles stay
        // separate.
        if (before && x == before)
            nux_cnode_merge_t(c, c->prev);
        else
            nux_cnode_bld_t(c, *x);
        before = x;
        nd = along_u ? nd->unext : nd->vnext;
    }
    bs->node = bs->node0;
    return bs;
}

} // namespace

extern "C" {

int nux_display_srf(NUX_SURFACE *srf)
{
    const int r = nux_display_pob2(srf);
    double dom[4];
    if (nux_domain(srf, dom) != 0)
        return -1;
    // dom holds umin, vmin, umax, vmax, so entry k pairs with direction 1, 2, 1, 2. A failed curve
    // is only noted, and the remaining ones are still drawn.
    const double x[4] = {dom[0], dom[1], dom[2], dom[3]};
    const int dir[4] = {1, 2, 1, 2};
    bool failed = false;
    for (int k = 0; k < 4; ++k) {
        void *iso = nux_onetwo(srf, x[k], dir[k]);
        if (!iso || nux_display(iso) != 0)
            failed = true;
        if (iso)
            nux_delete(&iso);
    }
    return failed ? -1 : r;
}

int nux_srf_div(double x, int dir, NUX_SURFACE **srf, NUX_SURFACE **out)
{
    if (dir != 1 && dir != 2)
        return -1;
    if (!srf || !*srf || !out)
        return -2;
    NUX_SURFACE *s = *srf;
    if (nux_id_object(s) != NUX_SURFACE_ID)
        return -3;
    double dom[4];
    if (nux_domain(s, dom) != 0)
        return -1;
    const double a = dom[dir - 1], b = dom[dir + 1];
    // The tolerance grows with the domain length but never drops below NUX_tol_knot: a length of
    // 10 gives 10 * NUX_tol_knot, a length of 0.5 gives NUX_tol_knot itself.
    const double tol = (b - a >= 1.0) ? (b - a) * NUX_tol_knot : NUX_tol_knot;
    if (x <= a + tol) {
        *out = s;
        *srf = nullptr;
        return 0;
    }
    if (x >= b - tol) {
        *out = nullptr;
        return 0;
    }
    // The knot is requested with the degree of the split direction, since at that multiplicity the
    // surface can be cut without changing its shape. The knot routine counts directions from 0,
    // hence dir - 1.
    if (nux_srf_add_kn(x, dir == 1 ? s->mu : s->mv, s, dir - 1, tol) < 0)
        return -1;
    // Copy only after the insertion, so that both halves own the new knot at x.
    NUX_SURFACE *after = static_cast<NUX_SURFACE *>(nux_copy(s));
    if (!after)
        return -1;
    // Only the split direction changes in the two ranges. With domain [0, 1] x [0, 4], dir 2 and x
    // = 1, s is trimmed to v in [0, 1] and the copy to [1, 4], both over the full u range.
    double lo[2] = {dom[0], dom[1]}, hi[2] = {dom[2], dom[3]};
    hi[dir - 1] = x;
    nux_srf_sub_trim(lo, hi, s);
    lo[dir - 1] = x;
    hi[dir - 1] = b;
    nux_srf_sub_trim(lo, hi, after);
    int *pole = dir == 1 ? &s->poleu : &s->polev;
    int *pole_after = dir == 1 ? &after->poleu : &after->polev;
    // Flag 1 marks a pole at the start, 2 at the end, 3 at both. Each half keeps only the pole at
    // its outer end, so 3 becomes 1 on s and 2 on the copy, and the cut itself has none.
    const int p = *pole;
    *pole = (p == 1 || p == 3) ? 1 : 0;
    *pole_after = (p == 2 || p == 3) ? 2 : 0;
    *out = after;
    return 0;
}

NUX_SPLINE *nux_bld_bs_srf_u(NUX_SURFACE *srf, int dim) { return knot_spline(srf, dim, true); }

NUX_SPLINE *nux_bld_bs_srf_v(NUX_SURFACE *srf, int dim) { return knot_spline(srf, dim, false); }

} // extern "C"
