// Procedural interface: compatibility of surfaces across a direction and
// sameness of surfaces and face rings.
#include "NurbsKernel/C/interface/nux_nuxisame.h"

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/interface/nux_nuxi.h"
#include "NurbsKernel/C/interface/nux_nuxibez.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfknot.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srftwo.h"
#include "NurbsKernel/C/topology/nux_topnav.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <cmath>
#include <utility>
#include <vector>

namespace {

// Tests and builds agreement between two surfaces in one parameter direction, and decides whether
// two surfaces or two face rings are the same. The helpers take dir, 0 for u and 1 for v, and pick
// the matching fields from it; the compatibility entry points pass the transposed value. Sameness
// runs top down from faces through boundaries, edges and curves to nodes, hands one tolerance
// along and stops at the first difference found. The raise and make calls work through pointers to
// pointers, because a surface may be replaced by a new object on the way.
double nuxisame_tol()
{
    double t = 0.0;
    NUXI_getDistanceTolerance(&t);
    return t;
}

// The bound is inclusive, and a NaN on either side is never near.
bool nuxisame_near(double a, double b, double t) { return std::fabs(a - b) <= t; }

// The walk assumes nothing about where node0 lies in the grid: it goes back along u, then along v,
// to the corner. Both prev chains must end in null, and a null n comes back as null.
NUX_SNODE *nuxisame_grid_first(NUX_SNODE *n)
{
    while (n && n->uprev)
        n = n->uprev;
    while (n && n->vprev)
        n = n->vprev;
    return n;
}

// The knots of the first column (v, dir 1) or row (u, dir 0) of the grid.
std::vector<double> nuxisame_knots(NUX_SURFACE *s, int dir)
{
    std::vector<double> out;
    for (NUX_SNODE *n = nuxisame_grid_first(s->node0); n; n = dir ? n->vnext : n->unext) {
        // Nodes point to their knots and may have none, so the list can be shorter than the row or
        // column walked.
        double *k = dir ? n->v : n->u;
        if (k)
            out.push_back(*k);
    }
    return out;
}

// Equal degree, span count, rational flag and knots in direction dir.
int nuxisame_compat(NUX_SURFACE *a, NUX_SURFACE *b, int dir)
{
    // Without a node grid there are no knots to compare, so such a surface counts as incompatible.
    if (!a || !b || !a->node0 || !b->node0)
        return 0;
    if (dir ? (a->mv != b->mv || a->nv != b->nv || a->ratv != b->ratv)
            : (a->mu != b->mu || a->nu != b->nu || a->ratu != b->ratu))
        return 0;
    double kt = 0.0;
    NUXI_getKnotTolerance(&kt);
    // Knots are compared by value, not by spacing: 0, 1, 2 against 0, 2, 4 already fails at the
    // last pair.
    std::vector<double> ka = nuxisame_knots(a, dir), kb = nuxisame_knots(b, dir);
    // Walked back in step from the last knot until either begins.
    for (size_t i = ka.size(), j = kb.size(); i > 0 && j > 0; --i, --j)
        if (!nuxisame_near(ka[i - 1], kb[j - 1], kt))
            return 0;
    return 1;
}

// Replaces *srf at each step, so a caller must not keep the old pointer. A count of zero still
// clamps the ends but raises nothing.
int nuxisame_raise(NUX_SURFACE **srf, int count, int dir)
{
    if (!srf || !*srf)
        return -1;
    // Clamping is done in place, and just when the wanted direction is not clamped yet.
    const int clamped = dir ? nux_q_srf_mek_v(*srf) : nux_q_srf_mek_u(*srf);
    if (!clamped && nux_srf_mek(*srf, dir ? -2 : 0, dir ? 0 : -2) != 0)
        return -1;
    for (int i = 0; i < count; ++i) {
        NUX_SURFACE *up = dir ? nux_srf_deg_up_v(*srf) : nux_srf_deg_up_u(*srf);
        if (!up)
            return -1;
        // The old surface goes only once the raised one exists, so a failed step leaves *srf on
        // the last good surface.
        nux_delete(srf);
        *srf = up;
    }
    return 0;
}

void nuxisame_domain(NUX_SURFACE *s, int dir, double *lo, double *hi)
{
    // nux_domain fills the lower corner and then the upper one, as u0, v0, u1, v1, which is why
    // dir picks entries 0 and 2 or 1 and 3.
    double d[4] = {0, 0, 0, 0};
    nux_domain(s, d);
    *lo = d[dir ? 1 : 0];
    *hi = d[dir ? 3 : 2];
}

// Works in stages that build on each other: degree, rational flag, domain, then knots. Knots can
// be evened out only once both surfaces share a degree and a domain, so the order must stay.
int nuxisame_make_compat(NUX_SURFACE **pa, NUX_SURFACE **pb, int dir)
{
    if (!pa || !pb || !*pa || !*pb)
        return -1;
    NUX_SURFACE *a = *pa, *b = *pb;
    // The forms are compared before anything is changed, so -1 leaves both surfaces as they came.
    if ((dir ? a->formv : a->formu) != (dir ? b->formv : b->formu))
        return -1;
    const int ma = dir ? a->mv : a->mu, mb = dir ? b->mv : b->mu;
    // Just the lower degree is raised: 2 against 3 gives one step on a. Raising deletes the
    // surface it started from, so *pa is written back on failure too.
    if (ma < mb && nuxisame_raise(&a, mb - ma, dir) != 0) {
        *pa = a;
        return -2;
    }
    if (mb < ma && nuxisame_raise(&b, ma - mb, dir) != 0) {
        *pb = b;
        return -2;
    }
    *pa = a;
    *pb = b;
    // Read after the raising, as a or b may be a new object by now.
    const int ra = dir ? a->ratv : a->ratu, rb = dir ? b->ratv : b->ratu;
    if (ra && !rb)
        nux_srf_to_rat(b);
    else if (rb && !ra)
        nux_srf_to_rat(a);
    double lo = 0.0, hi = 0.0, kt = 0.0;
    // b takes over a's domain, never the reverse: with a on [0, 1], a b on [0, 4] is moved to [0,
    // 1], and a keeps its parameters.
    nuxisame_domain(a, dir, &lo, &hi);
    if (dir)
        nux_srf_chv_lnv(b, lo, hi);
    else
        nux_srf_chv_lnu(b, lo, hi);
    NUXI_getKnotTolerance(&kt);
    // The calls come in pairs with the surfaces exchanged, since each brings knots across one way
    // only.
    if (dir) {
        nux_refine_srf_v(b, a, kt);
        nux_refine_srf_v(a, b, kt);
    } else {
        nux_refine_srf_u(b, a, kt);
        nux_refine_srf_u(a, b, kt);
    }
    return 0;
}

// Two missing boxes count as equal, a single missing one as different.
bool nuxisame_boxes(void *a, void *b, int dim, double t)
{
    nux_mmbox *ba = nux_box(a), *bb = nux_box(b);
    if (!ba || !bb)
        return ba == bb;
    return nux_box_Xeq(ba, bb, t, dim) != 0;
}

// A point missing on either side passes as equal. n counts numbers, not points.
bool nuxisame_pts(const double *p, const double *q, int n, double t)
{
    if (!p || !q)
        return true;
    for (int k = 0; k < n; ++k)
        if (!nuxisame_near(p[k], q[k], t))
            return false;
    return true;
}

bool nuxisame_knot(const double *p, const double *q, double t) { return !p || !q || nuxisame_near(*p, *q, t); }

bool nuxisame_surfaces(NUX_SURFACE *a, NUX_SURFACE *b, double t)
{
    // Equal degrees and counts are what let the two grids be walked in step below, since the walk
    // itself ends quietly as soon as either runs out.
    if (a->dim != b->dim || a->stype != b->stype || a->mu != b->mu || a->mv != b->mv || a->nu != b->nu ||
        a->nv != b->nv || a->ratu != b->ratu || a->ratv != b->ratv || a->formu != b->formu ||
        a->formv != b->formv || a->poleu != b->poleu || a->polev != b->polev || !a->node0 || !b->node0)
        return false;
    // One rational direction is enough for the points to carry a weight, so dim 3 then compares 4
    // numbers, and the weight is held to the same tolerance as the coordinates.
    const int pd = a->dim + ((a->ratu || a->ratv) ? 1 : 0);
    NUX_SNODE *ra = nuxisame_grid_first(a->node0), *rb = nuxisame_grid_first(b->node0);
    for (; ra && rb; ra = ra->vnext, rb = rb->vnext)
        for (NUX_SNODE *na = ra, *nb = rb; na && nb; na = na->unext, nb = nb->unext)
            if (!nuxisame_pts(na->Pw, nb->Pw, pd, t) || !nuxisame_knot(na->u, nb->u, t) ||
                !nuxisame_knot(na->v, nb->v, t))
                return false;
    return nuxisame_boxes(a, b, a->dim, t);
}

bool nuxisame_splines(NUX_SPLINE *a, NUX_SPLINE *b, double t)
{
    if (!a || !b)
        return a == b;
    if (a->ctype != b->ctype || a->dim != b->dim || a->m != b->m || a->n != b->n || a->rat != b->rat ||
        nux_get_form_bs(a) != nux_get_form_bs(b) || !a->node0 || !b->node0)
        return false;
    // Nodes are paired by their distance from node0: the steps a takes back to its first node are
    // repeated on b, as far as b has nodes. The prev chain of a must end in null.
    int back = 0;
    NUX_CNODE *na = a->node0, *nb = b->node0;
    while (na->prev) {
        na = na->prev;
        ++back;
    }
    for (int i = 0; i < back && nb->prev; ++i)
        nb = nb->prev;
    const int pd = a->dim + (a->rat ? 1 : 0);
    for (; na && nb; na = na->next, nb = nb->next)
        if (!nuxisame_pts(na->Pw, nb->Pw, pd, t) || !nuxisame_knot(na->t, nb->t, t))
            return false;
    return nuxisame_boxes(a, b, a->dim, t);
}

// Splines or curves (rings of splines).
bool nuxisame_curves(void *a, void *b, double t)
{
    if (!a || !b)
        return a == b;
    const int ia = nux_id_object(a), ib = nux_id_object(b);
    if (ia != ib)
        return false;
    if (ia == NUX_SPLINE_ID)
        return nuxisame_splines(static_cast<NUX_SPLINE *>(a), static_cast<NUX_SPLINE *>(b), t);
    if (ia != NUX_CURVE_ID)
        return false;
    NUX_CURVE *ca = static_cast<NUX_CURVE *>(a), *cb = static_cast<NUX_CURVE *>(b);
    if (ca->dim != cb->dim || ca->nbs != cb->nbs || nux_get_form_crv(ca) != nux_get_form_crv(cb))
        return false;
    // Splines are paired in ring order from bs0; rings that start at different splines are not
    // lined up first. A spline left without a partner makes the comparison fail.
    NUX_SPLINE *sa = ca->bs0, *sb = cb->bs0;
    for (int i = 0; i < ca->nbs; ++i, sa = sa ? sa->next : nullptr, sb = sb ? sb->next : nullptr)
        if (!nuxisame_splines(sa, sb, t))
            return false;
    return nuxisame_boxes(a, b, ca->dim, t);
}

bool nuxisame_edges(NUX_TEDGE *a, NUX_TEDGE *b, double t)
{
    if (!nuxisame_near(a->e_tol, b->e_tol, t))
        return false;
    // revedge counts only when neither edge is singular.
    const bool sing = nux_q_te_sing(a, 1, nullptr) || nux_q_te_sing(b, 1, nullptr);
    if (!sing && a->revedge != b->revedge)
        return false;
    // -1 works as a wildcard: 1 against 2 differs, while -1 against 2 passes.
    if (a->gcon != b->gcon && a->gcon != -1 && b->gcon != -1)
        return false;
    return a->mono == b->mono && nuxisame_near(a->pe_tol, b->pe_tol, t) && nuxisame_curves(a->edge, b->edge, t) &&
           nuxisame_curves(a->pedge, b->pedge, t);
}

// s and e need room for a point of the p-curve, 2 numbers for the callers here. On false their
// contents must not be used.
bool nuxisame_pedge_ends(NUX_TEDGE *te, double *s, double *e)
{
    double d[2] = {0, 0};
    return te->pedge && nux_domain(te->pedge, d) >= 0 && nux_eval1_0(d[0], te->pedge, s) >= 0 &&
           nux_eval1_0(d[1], te->pedge, e) >= 0;
}

bool nuxisame_boundaries(NUX_BOUNDARY *a, NUX_BOUNDARY *b, double t)
{
    if (a->btype != b->btype)
        return false;
    NUX_TEDGE *ta = a->te0, *tb = b->te0;
    double s0[2], e0[2];
    // The two edge rings may start at different edges. b's ring is entered at the first edge whose
    // p-curve has the same end points as a's first one, in either order; with no such edge b keeps
    // its own te0.
    if (ta && tb && nuxisame_pedge_ends(ta, s0, e0)) {
        NUX_TEDGE *x = tb;
        do {
            double s1[2], e1[2];
            if (nuxisame_pedge_ends(x, s1, e1) &&
                ((nux_q_V_equal(s0, s1, 2) && nux_q_V_equal(e0, e1, 2)) ||
                 (nux_q_V_equal(s0, e1, 2) && nux_q_V_equal(e0, s1, 2)))) {
                tb = x;
                break;
            }
            x = x->next;
        } while (x && x != b->te0);
    }
    NUX_TEDGE *sa = ta, *sb = tb;
    while (ta && tb) {
        // Besides matching each other, the edges must name the boundary they hang on as their
        // owner, so a wrong back link also makes the faces differ.
        if (ta->owner != a || tb->owner != b || !nuxisame_edges(ta, tb, t))
            return false;
        ta = ta->next;
        tb = tb->next;
        if (ta == sa || tb == sb)
            break;
    }
    return true;
}

bool nuxisame_faces(NUX_FACE *a, NUX_FACE *b, double t)
{
    // The surface is compared once, for the first pair; the loop below then takes the flags,
    // boundaries and boxes pair by pair.
    if (!a->srf || !b->srf || nux_id_object(a->srf) != NUX_SURFACE_ID ||
        nux_id_object(b->srf) != NUX_SURFACE_ID ||
        !nuxisame_surfaces(static_cast<NUX_SURFACE *>(a->srf), static_cast<NUX_SURFACE *>(b->srf), t))
        return false;
    const int n = NUXI_getNumberFacesinList(a);
    NUX_FACE *fa = a, *fb = b;
    for (int i = 0; i < n && fa && fb; ++i, fa = fa->next, fb = fb->next) {
        if (fa->flipnorm != fb->flipnorm)
            return false;
        NUX_BOUNDARY *ba = fa->ob, *bb = fb->ob;
        while (ba && bb) {
            if (ba->owner != fa || bb->owner != fb || !nuxisame_boundaries(ba, bb, t))
                return false;
            ba = ba->next;
            bb = bb->next;
            if (ba == fa->ob || bb == fb->ob)
                break;
        }
        if (!nuxisame_boxes(fa, fb, 3, t))
            return false;
    }
    return true;
}

} // namespace

extern "C" {

// Passes 1, the v direction: surfaces laid side by side along u share an edge that runs in v, so
// it is the v data that must agree.
int NUXI_isCompatibleInU(NUX_SURFACE *a, NUX_SURFACE *b) { return nuxisame_compat(a, b, 1); }

int NUXI_isCompatibleInV(NUX_SURFACE *a, NUX_SURFACE *b) { return nuxisame_compat(a, b, 0); }

int NUXI_raiseDegreeInU(NUX_SURFACE **srf, int count) { return nuxisame_raise(srf, count, 0); }

int NUXI_raiseDegreeInV(NUX_SURFACE **srf, int count) { return nuxisame_raise(srf, count, 1); }

// Passes 0, unlike NUXI_isCompatibleInU: this evens out the u data, which is what
// NUXI_isCompatibleInV tests.
int NUXI_makeCompatibleInU(NUX_SURFACE **a, NUX_SURFACE **b) { return nuxisame_make_compat(a, b, 0); }

int NUXI_makeCompatibleInV(NUX_SURFACE **a, NUX_SURFACE **b) { return nuxisame_make_compat(a, b, 1); }

int NUXI_areSurfacesTheSame(void *a, void *b)
{
    // Identity is settled before the objects are looked at, so two null pointers count as the
    // same.
    if (a == b)
        return 1;
    if (!a || !b)
        return 0;
    // The kinds must agree first, so a surface never equals a face, not even one that lies on it.
    const int ia = nux_id_object(a), ib = nux_id_object(b);
    if (ia != ib)
        return 0;
    const double t = nuxisame_tol();
    if (ia == NUX_SURFACE_ID)
        return nuxisame_surfaces(static_cast<NUX_SURFACE *>(a), static_cast<NUX_SURFACE *>(b), t) ? 1 : 0;
    if (ia == NUX_FACE_ID)
        return nuxisame_faces(static_cast<NUX_FACE *>(a), static_cast<NUX_FACE *>(b), t) ? 1 : 0;
    return 0;
}

} // extern "C"
