// Procedural interface: curve joins and degree compatibility.
#include "NurbsKernel/C/interface/nux_nuxijoin.h"

#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/interface/nux_nuxidegen.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_point.h"
#include "NurbsKernel/C/objects/nux_vec.h"

#include <cmath>
#include <cstdint>

namespace {

// Both join functions test this before they change anything, so a rejected spline is left as it
// was.
bool nuxijoin_joinable_form(const NUX_SPLINE *bs)
{
    return bs->form == 0 || bs->form == 1;
}

// Squared distances between the ends of a and b: 00, 01, 10, 11.
void nuxijoin_end_distances(NUX_SPLINE *a, NUX_SPLINE *b, double d[4])
{
    // Slot 2 * i + j holds end i of a against end j of b, so d[2] is the natural join, the end of
    // a on the start of b. Values are squared and must be compared with a squared tolerance. The
    // dimension is taken from a and capped at 4; b is expected to have the same one.
    double a0[4] = {0, 0, 0, 0}, a1[4] = {0, 0, 0, 0}, b0[4] = {0, 0, 0, 0}, b1[4] = {0, 0, 0, 0};
    nux_set_pt_soe_bs(a, 0, a0);
    nux_set_pt_soe_bs(a, 1, a1);
    nux_set_pt_soe_bs(b, 0, b0);
    nux_set_pt_soe_bs(b, 1, b1);
    const int dim = a->dim < 4 ? a->dim : 4;
    auto d2 = [dim](const double *p, const double *q) {
        double s = 0.0;
        for (int i = 0; i < dim; ++i)
            s += (p[i] - q[i]) * (p[i] - q[i]);
        return s;
    };
    d[0] = d2(a0, b0);
    d[1] = d2(a0, b1);
    d[2] = d2(a1, b0);
    d[3] = d2(a1, b1);
}

void nuxijoin_raise_to(NUX_SPLINE *bs, int degree)
{
    // The query numbers the ends 0 and 1, while nux_bs_mek takes -1 for the start and 1 for the
    // end.
    if (!nux_q_bs_msek(bs, 0))
        nux_bs_mek(bs, -1);
    if (!nux_q_bs_msek(bs, 1))
        nux_bs_mek(bs, 1);
    // Goes up one degree at a time. The raised spline is transferred into bs, so pointers the
    // caller holds stay good, and what is left of up is deleted. If a step yields nothing, bs
    // keeps the degree reached so far.
    while (bs->m < degree) {
        NUX_SPLINE *up = nux_bs_deg_up(bs);
        if (!up)
            return;
        nux_bs_transfer(bs, &up);
        if (up)
            nux_delete(&up);
    }
}

} // namespace

extern "C" {

void NUXI_makeDegreeCompatible(NUX_SPLINE *a, NUX_SPLINE *b)
{
    // Only the spline of lower degree is changed: degrees 2 and 3 turn a into degree 3 and leave b
    // alone.
    if (!a || !b || a->m == b->m)
        return;
    if (a->m < b->m)
        nuxijoin_raise_to(a, b->m);
    else
        nuxijoin_raise_to(b, a->m);
}

int NUXI_joinOrderedCurves(NUX_SPLINE *first, NUX_SPLINE *second, int mode, NUX_SPLINE **out)
{
    if (out)
        *out = nullptr;
    if (!first || !second || !nuxijoin_joinable_form(first) || !nuxijoin_joinable_form(second))
        return -1;
    if (first->dim != second->dim)
        return -2;
    // Picks the mode from the angle between the end tangent of first and the start tangent of
    // second. The limits are pi/50 and pi/20, or 3.6 and 9 degrees: 2 degrees gives mode 0, 5
    // degrees mode 1, 20 degrees -1, a corner.
    if (mode == 3) {
        double da[2] = {0, 0}, db[2] = {0, 0};
        nux_domain(first, da);
        nux_domain(second, db);
        double P[4], Da[4] = {0, 0, 0, 0}, Db[4] = {0, 0, 0, 0};
        nux_eval1_1(da[1], first, P, Da);
        nux_eval1_1(db[0], second, P, Db);
        const double ang = std::fabs(nux_v_ang2(Da, Db, first->dim));
        mode = ang < 0.06283185307179587 ? 0 : (ang < 0.15707963267948966 ? 1 : -1);
    }
    // The merge needs both splines of one kind, so the one without weights is made rational.
    if ((first->rat != 0) != (second->rat != 0))
        nux_bs_make_rat(first->rat ? second : first);
    NUXI_makeDegreeCompatible(first, second);
    // Read after the degrees are equalised and again after clamping, because both steps may
    // replace the end node.
    NUX_CNODE *junction = first->noden;
    if (!nux_q_bs_msek(first, 1)) {
        nux_bs_mek(first, 1);
        junction = first->noden;
    }
    if (!nux_q_bs_msek(second, 0))
        nux_bs_mek(second, 0);
    // Kept as a number, not as a node, so that it outlives the merge.
    const double tj = junction && junction->t ? *junction->t : 0.0;
    nux_bs_merge(first, &second);
    // The merge may rebuild the chain: take the junction by its knot, the
    // first node of that knot. Knots rise along the chain, so it is found
    // from the end back over the appended piece, not from the start of a
    // long spline.
    NUX_CNODE *at = nullptr;
    uint64_t steps = 0;
    // Every node at tj overwrites at, so the last one met going backwards is the first of that
    // knot. With knots 0, 0, 1, 1, 2, 2 and tj = 1 the walk passes both 2s, takes both 1s and
    // stops at 0.
    for (NUX_CNODE *n = first->noden; n; n = n == first->node0 ? nullptr : n->prev, ++steps) {
        if (!n->t)
            continue;
        if (*n->t == tj)
            at = n;
        else if (*n->t < tj)
            break;
    }
    nux_form_steps_add(steps);
    if (at) {
        // NUXI_removeMultCnode gets no node argument; the junction is handed over as the spline's
        // current node.
        first->node = at;
        NUXI_removeMultCnode(first, mode);
    }
    if (out)
        *out = first;
    return 0;
}

int NUXI_joinCurves(NUX_SPLINE *a, NUX_SPLINE *b, int mode, int joinNearest, NUX_SPLINE **out)
{
    if (out)
        *out = nullptr;
    if (!a || !b || a == b)
        return -1;
    if (!nuxijoin_joinable_form(a) || !nuxijoin_joinable_form(b))
        return -2;
    if (a->dim != b->dim)
        return -3;
    double tol = 0.001;
    NUXI_getObjectTolerance(&tol);
    double d[4];
    nuxijoin_end_distances(a, b, d);
    bool meet[4];
    bool any = false;
    // Assigns meet[i] and gathers it into any in one expression.
    for (int i = 0; i < 4; ++i)
        any |= meet[i] = d[i] < tol * tol;
    if (!any) {
        if (!joinNearest)
            return -4;
        // Only the closest pair of ends is marked; on a tie the lowest index wins.
        int best = 0;
        for (int i = 1; i < 4; ++i)
            if (d[i] < d[best])
                best = i;
        meet[best] = true;
    }
    // The work is done on copies because the ordered join changes first and takes over second. The
    // caller's a and b stay as they are.
    NUX_SPLINE *ca = nux_bs_copy(a, nullptr, nullptr);
    NUX_SPLINE *cb = nux_bs_copy(b, nullptr, nullptr);
    if (!ca || !cb) {
        if (ca)
            nux_delete(&ca);
        if (cb)
            nux_delete(&cb);
        return -4;
    }
    // Turns the copies until the end of ca lies on the start of cb. If both starts and both ends
    // meet, reversing cb alone is enough and the result can close. With a from (0,0) to (1,0) and
    // b from (2,0) to (1,0) only meet[3] holds, so cb is reversed.
    if (meet[0]) {
        if (meet[3])
            nux_bs_dir_rev(cb);
        else
            nux_bs_dir_rev(ca);
    } else if (meet[1] && !meet[2]) {
        nux_bs_dir_rev(ca);
        nux_bs_dir_rev(cb);
    } else if (meet[3]) {
        nux_bs_dir_rev(cb);
    } else if (!meet[2]) {
        nux_delete(&ca);
        nux_delete(&cb);
        return -4;
    }
    const int res = NUXI_joinOrderedCurves(ca, cb, mode, out);
    // The ordered join returns its errors before the merge, so both copies still belong to this
    // function.
    if (res != 0) {
        nux_delete(&ca);
        if (cb)
            nux_delete(&cb);
    }
    return res;
}

int NUXI_joinCurveList(NUX_LIST **list, int mode, int joinNearest)
{
    if (!list || !*list)
        return -1;
    NUX_LIST *L = *list;
    if (L->length < 2 || !L->link0)
        return -3;
    // Joined splines go to the tail; members are joined pairwise until no
    // pair of the remaining ones meets.
    bool joined = true;
    // Each join removes two members and adds one, so the list shrinks by one and the loop must
    // end. Three splines in a chain go from 3 to 2 to 1. With joinNearest set, pairs that do not
    // touch are joined as well.
    while (joined && L->length >= 2) {
        joined = false;
        NUX_LINK *r = L->link0;
        for (int i = 0; i < L->length && !joined; ++i, r = r->next) {
            NUX_LINK *s = r->next;
            for (int j = i + 1; j < L->length; ++j, s = s->next) {
                if (!r->ob || !s->ob || nux_id_object(r->ob) != NUX_SPLINE_ID ||
                    nux_id_object(s->ob) != NUX_SPLINE_ID)
                    continue;
                NUX_SPLINE *res = nullptr;
                if (NUXI_joinCurves(static_cast<NUX_SPLINE *>(r->ob), static_cast<NUX_SPLINE *>(s->ob),
                                    mode, joinNearest, &res) != 0 || !res)
                    continue;
                // L->link is the current position for adding and deleting, so it is set before
                // each call: first to the tail, then to s, then to r. The joined spline came from
                // copies and does not depend on the two removed.
                L->link = L->link0->prev;
                nux_add_link(L, res, 1);
                L->link = s;
                nux_del_link(L);
                L->link = r;
                nux_del_link(L);
                joined = true;
                break; // r and s are gone: start over
            }
            if (joined)
                break;
        }
    }
    L->link = L->link0;
    return 0;
}

int NUXI_orientSplines(NUX_CURVE *curve)
{
    if (!curve || !curve->bs0)
        return -1;
    if (curve->nbs < 2)
        return 0;
    double tol = 1e-6;
    NUXI_getDistanceTolerance(&tol);
    const double t2 = tol * tol;
    NUX_SPLINE *A = curve->bs0;
    // Handles neighbours in order, nbs - 1 pairs in all; the last spline is not compared with the
    // first.
    for (int i = 0; i < curve->nbs - 1; ++i) {
        NUX_SPLINE *B = A->next;
        double d[4];
        nuxijoin_end_distances(A, B, d);
        const bool d00 = d[0] < t2, d01 = d[1] < t2, d10 = d[2] < t2, d11 = d[3] < t2;
        if (d00) {
            if (!d11)
                nux_bs_dir_rev(A);
            else
                nux_bs_dir_rev(B);
        } else if (d01) {
            // Start on end and end on start both meet, so the two already form a loop and nothing
            // is turned, unless the two ends meet as well. With d01 alone both splines are
            // reversed.
            if (d10) {
                if (d11)
                    nux_bs_dir_rev(B);
            } else {
                nux_bs_dir_rev(A);
                nux_bs_dir_rev(B);
            }
        } else if (d10) {
            if (d11)
                nux_bs_dir_rev(B);
        } else if (d11) {
            nux_bs_dir_rev(B);
        } else {
            // Reversals made for earlier pairs stay in place, and the curve's form is not worked
            // out again.
            return -1;
        }
        A = B;
    }
    // The stored form may no longer fit after reversals, so it is marked invalid before it is set
    // anew.
    nux_set_form_crv_invalid(curve);
    nux_set_form_crv(curve);
    return 0;
}

} // extern "C"
