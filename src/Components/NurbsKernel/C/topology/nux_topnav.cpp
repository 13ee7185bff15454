// Topology navigation: true trimming edges, singular and natural edges,
// faces of shells, loop gap tolerances and knot adjustment.
#include "NurbsKernel/C/topology/nux_topnav.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_vec.h"
#include "NurbsKernel/C/queries/nux_qpred.h"

namespace {

// Null when the edge has no face or the face's surface is not a NUX_SURFACE; callers take that as
// no answer.
NUX_SURFACE *topnav_srf(NUX_TEDGE *te)
{
    NUX_FACE *f = nux_face_of_te(te);
    if (!f || !f->srf || nux_id_object(f->srf) != NUX_SURFACE_ID)
        return nullptr;
    return static_cast<NUX_SURFACE *>(f->srf);
}

// Real (u, v) of a control point of a 2D spline.
void topnav_real2(const NUX_SPLINE *bs, const double *Pw, double *uv)
{
    // With rat -1 the coordinates are stored multiplied by the weight in Pw[2], so (2, 4, 2) is
    // the point (1, 2).
    const double w = bs->rat == -1 ? Pw[2] : 1.0;
    uv[0] = Pw[0] / w;
    uv[1] = Pw[1] / w;
}

// Calls f on every spline of a 2D curve or lone spline; false when the
// object is neither.
template <class F> bool topnav_each_bs(void *crv, F f)
{
    if (!crv)
        return false;
    const int id = nux_id_object(crv);
    if (id == NUX_SPLINE_ID) {
        f(static_cast<NUX_SPLINE *>(crv));
        return true;
    }
    if (id != NUX_CURVE_ID)
        return false;
    // Handles both an open list and a ring, ending at null or back at the first spline. The link
    // is read after f has run, so f must leave it intact. A curve without splines gives false.
    NUX_SPLINE *b0 = static_cast<NUX_CURVE *>(crv)->bs0, *b = b0;
    while (b) {
        f(b);
        b = b->next;
        if (b == b0)
            break;
    }
    return b0 != nullptr;
}

// Steps around the loop until an edge with a 3D edge turns up. te itself is not tested: it comes
// back after a full turn without a find, and an open chain that runs out gives null.
NUX_TEDGE *topnav_walk(NUX_TEDGE *te, bool forward)
{
    if (!te || !te->owner)
        return nullptr;
    NUX_FACE *f = te->owner->owner;
    if (!f)
        return nullptr;
    // Forward means next on an unflipped face and prev on a flipped one; backward is the reverse
    // of both.
    const bool use_next = (f->flipnorm == 1) != forward;
    NUX_TEDGE *x = te;
    for (;;) {
        x = use_next ? x->next : x->prev;
        if (!x)
            return nullptr;
        if (x == te)
            return te;
        if (nux_edge_of_te(x))
            return x;
    }
}

bool topnav_eq(double a, double b) { return nux_q_V_equal(&a, &b, 1) != 0; }

} // namespace

extern "C" {

void *nux_srf_of_face(NUX_FACE *face) { return face ? face->srf : nullptr; }

// forward: the face's forward sense (next, or prev when flipped).
NUX_TEDGE *nux_te_next_true(NUX_TEDGE *te) { return topnav_walk(te, true); }
NUX_TEDGE *nux_te_prev_true(NUX_TEDGE *te) { return topnav_walk(te, false); }

// Recognises a singular edge by its form: no twin, no 3D edge, and a pedge that is one straight
// segment along a domain border where the surface is singular. The result is 1 for v min, 2 for u
// max, 3 for v max and 4 for u min, one more than the side number of nux_te_on_srf_e.
int nux_q_te_sing(NUX_TEDGE *te, int flag, double *P)
{
    if (!te || te->twin || nux_edge_of_te(te))
        return 0;
    NUX_SURFACE *srf = topnav_srf(te);
    if (!srf || !te->pedge)
        return 0;
    NUX_SPLINE *bs = nullptr;
    const int id = nux_id_object(te->pedge);
    if (id == NUX_SPLINE_ID)
        bs = static_cast<NUX_SPLINE *>(te->pedge);
    else if (id == NUX_CURVE_ID && static_cast<NUX_CURVE *>(te->pedge)->nbs == 1)
        bs = static_cast<NUX_CURVE *>(te->pedge)->bs0;
    if (!bs || bs->dim != 2 || bs->m != 1 || bs->n != 1 || !bs->node0 || !bs->noden ||
        !bs->node0->Pw || !bs->noden->Pw)
        return 0;
    double P0[2], P1[2];
    topnav_real2(bs, bs->node0->Pw, P0);
    topnav_real2(bs, bs->noden->Pw, P1);
    const double t0 = *bs->node0->t, t1 = *bs->noden->t;
    double d[4];
    if (nux_domain(srf, d) != 0)
        return 0;
    // d holds u min, v min, u max, v max. The bands scale with the domain, so the border test does
    // not depend on the size of the parameter range.
    const double bu = (d[2] - d[0]) * NUX_tol_knot, bv = (d[3] - d[1]) * NUX_tol_knot;
    int r = 0;
    if (std::fabs(P0[0] - P1[0]) <= bu) {
        if (std::fabs(P0[0] - d[0]) <= bu && nux_q_srf_sing(srf, 3)) {
            // With flag set, the pedge parameter must also equal the running coordinate, and the
            // border must be run counterclockwise. On u min that means downwards: over 0 to 1 the
            // segment goes from v = 1 to v = 0, so its start matches t1 and its end t0.
            r = (!flag || (topnav_eq(P0[1], t1) && topnav_eq(P1[1], t0))) ? 4 : 0;
        } else if (std::fabs(P0[0] - d[2]) <= bu && nux_q_srf_sing(srf, 1)) {
            r = (!flag || (topnav_eq(P0[1], t0) && topnav_eq(P1[1], t1))) ? 2 : 0;
        }
    } else if (std::fabs(P0[1] - P1[1]) <= bv) {
        if (std::fabs(P0[1] - d[1]) <= bv && nux_q_srf_sing(srf, 0)) {
            r = (!flag || (topnav_eq(P0[0], t0) && topnav_eq(P1[0], t1))) ? 1 : 0;
        } else if (std::fabs(P0[1] - d[3]) <= bv && nux_q_srf_sing(srf, 2)) {
            r = (!flag || (topnav_eq(P0[0], t1) && topnav_eq(P1[0], t0))) ? 3 : 0;
        }
    }
    if (r) {
        double local[16];
        srf->node = srf->node0;
        // P needs room for the evaluated point. Without P the local buffer serves, and a surface
        // of more than 16 dimensions is not evaluated.
        if (P || srf->dim <= 16)
            nux_eval2_0(P0[0], P0[1], srf, P ? P : local);
    }
    return r;
}

// Tests control points rather than curve points: if they all lie on one border, so does the curve.
// Sides are 0 for v min, 1 for u max, 2 for v max and 3 for u min. An edge shrunk into a corner
// fits two sides and gets the lower number.
int nux_te_on_srf_e(NUX_TEDGE *te)
{
    NUX_SURFACE *srf = te ? topnav_srf(te) : nullptr;
    double d[4];
    if (!srf || !te->pedge || nux_domain(srf, d) != 0)
        return -1;
    const double e = NUX_tol_mach10;
    // The sides start as true and are only ever cleared, so any is needed to keep a curve without
    // control points from being reported as side 0.
    bool side[4] = {true, true, true, true}, any = false;
    const bool ok = topnav_each_bs(te->pedge, [&](NUX_SPLINE *bs) {
        if (bs->dim != 2)
            side[0] = side[1] = side[2] = side[3] = false;
        for (NUX_CNODE *n = bs->node0; n && n->Pw; n = n->next) {
            double uv[2];
            topnav_real2(bs, n->Pw, uv);
            any = true;
            side[0] = side[0] && uv[1] <= d[1] + e;
            side[1] = side[1] && uv[0] >= d[2] - e;
            side[2] = side[2] && uv[1] >= d[3] - e;
            side[3] = side[3] && uv[0] <= d[0] + e;
            if (n == bs->noden)
                break;
        }
    });
    if (!ok || !any)
        return -1;
    for (int k = 0; k < 4; ++k)
        if (side[k])
            return k;
    return -1;
}

// Natural means the edge lies on a border and also covers its whole length. On a unit domain, an
// edge along v = 0 from u = 0 to 1 gives 0, while one from 0 to 0.5 gives -1.
int nux_q_te_nat(NUX_TEDGE *te)
{
    const int s = nux_te_on_srf_e(te);
    if (s < 0)
        return -1;
    NUX_SURFACE *srf = topnav_srf(te);
    nux_mmbox *b = nux_box(te->pedge);
    double d[4];
    if (!b || nux_domain(srf, d) != 0)
        return -1;
    const double e = NUX_tol_mach10;
    // Sides 0 and 2 run in u, so the u extent of the pedge's box decides; the other two run in v.
    if (s == 0 || s == 2)
        return (b->min[0] <= d[0] + e && b->max[0] >= d[2] - e) ? s : -1;
    return (b->min[1] <= d[1] + e && b->max[1] >= d[3] - e) ? s : -1;
}

// Counts from 1, so n = 1 is face0. A number past the last face gives null, whether the list is
// open or closes on itself.
NUX_FACE *nux_face_no_sh(int n, NUX_SHELL *shell)
{
    if (!shell || n < 1)
        return nullptr;
    NUX_FACE *f = shell->face0;
    for (int i = 1; i < n && f; ++i) {
        f = f->next;
        if (f == shell->face0)
            return nullptr;
    }
    return f;
}

// Raises tol to twice any gap that exceeds it. Starting from 0.01, gaps of 0.02 and 0.03 give
// 0.04, as the second no longer exceeds the raised value. An edge that cannot be evaluated ends
// the work, and the tolerance raised so far is returned.
double nux_face_calc_tolerance(NUX_FACE *face, double tol)
{
    if (!face || !face->ob)
        return tol;
    NUX_BOUNDARY *b = face->ob;
    do {
        NUX_TEDGE *te0 = b->te0;
        if (!te0)
            return tol;
        double first_S[4], prev_E[4];
        int dim = 0;
        NUX_TEDGE *te = te0;
        do {
            double pd[2], S[4], E[4];
            if (!te->pedge || nux_domain(te->pedge, pd) != 0)
                return tol;
            // The point buffers hold four values, so the dimension is checked before anything is
            // evaluated into them.
            const int k = nux_dim(te);
            if (k < 1 || k > 4 || nux_eval1_0(pd[0], te, S) < 0 || nux_evalb1_0(pd[1], te, E) < 0)
                return tol;
            if (te == te0) {
                dim = k;
                for (int i = 0; i < k; ++i)
                    first_S[i] = S[i];
            } else {
                const double g = nux_v_dist(prev_E, S, dim < k ? dim : k);
                if (g > tol)
                    tol = 2.0 * g;
            }
            for (int i = 0; i < k; ++i)
                prev_E[i] = E[i];
            dim = k;
            te = te->next;
        } while (te && te != te0);
        // The gap from the last edge's end back to the first edge's start; for a loop of one edge
        // it is that edge's own closure.
        const double g = nux_v_dist(prev_E, first_S, dim);
        if (g > tol)
            tol = 2.0 * g;
        b = b->next;
    } while (b && b != face->ob);
    return tol;
}

// Finds the last knot not above x, in v when dir is nonzero and otherwise in u. With knots 0, 1,
// 2, x = 1.5 gives 1 and x = 3 gives 2, while x = -1 lies before the first knot and comes back
// unchanged.
double nux_adjust_trim_srf_knot_down(NUX_SURFACE *srf, double x, int dir)
{
    if (!srf)
        return x;
    double r = x;
    for (NUX_SNODE *n = srf->node0; n; n = dir ? n->vnext : n->unext) {
        const double *k = dir ? n->v : n->u;
        if (!k || x < *k)
            break;
        r = *k;
    }
    return r;
}

double nux_adjust_trim_srf_knot_up(NUX_SURFACE *srf, double x, int dir)
{
    if (!srf)
        return x;
    double r = x;
    for (NUX_SNODE *n = srf->noden; n; n = dir ? n->vprev : n->uprev) {
        const double *k = dir ? n->v : n->u;
        if (!k || x > *k)
            break;
        r = *k;
    }
    return r;
}

} // extern "C"
