/* Structural queries of B-splines. */
#include "NurbsKernel/C/curves/nux_bsquery.h"

#include <cmath>

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/curves/nux_spline.h"

namespace {

// Answers questions about spline structure by walking the linked knot nodes, where node0 and noden
// bound the domain and the nodes beyond them carry the extra end knots. The form query tries a
// point-sized box, then periodic data, then coinciding end points. The joint test compares
// positions first, then tangents, taken from the control polygon at clamped ends and from
// evaluation otherwise. A null spline answers 0, the same as a plain no. End point evaluation
// moves the spline's cursor for a moment, even through a const pointer, so one spline must not be
// queried from two threads at once.
int end_mult(const NUX_SPLINE *bs, int end)
{
    const NUX_CNODE *e = end ? bs->noden : bs->node0;
    if (!e || !e->t)
        return 0;
    int k = 1;
    // Repeats of the end knot are counted outward from the domain only, and by exact equality, so
    // a knot that differs by rounding ends the run.
    for (const NUX_CNODE *p = end ? e->next : e->prev; p && p->t && *p->t == *e->t;
         p = end ? p->next : p->prev)
        ++k;
    return k;
}

/* Real coordinates of a control point. */
void real_point(const NUX_SPLINE *bs, const double *Pw, double *P)
{
    const int d = bs->dim;
    if (bs->rat == -1 && Pw[d] != 0.0) {
        for (int i = 0; i < d; ++i)
            P[i] = Pw[i] / Pw[d];
    } else {
        for (int i = 0; i < d; ++i)
            P[i] = Pw[i];
    }
}

bool close2(const double *A, const double *B, int n, double tol)
{
    // Starting at minus the squared tolerance lets the loop stop early, and a distance equal to
    // tol still counts as close. With tol 0.1 and a gap of 0.3 in x, s goes from -0.01 to 0.08 and
    // y is not read.
    double s = -tol * tol;
    for (int i = 0; i < n; ++i) {
        double d = A[i] - B[i];
        s += d * d;
        if (s > 0.0)
            return false;
    }
    return true;
}

/* Start (end 0) or end point of the spline by span evaluation, the form
 * taken as open. */
int end_point(const NUX_SPLINE *bs, int end, double *P)
{
    NUX_SPLINE *s = const_cast<NUX_SPLINE *>(bs);
    NUX_CNODE *saved = s->node;
    NUX_CNODE *sp = s->node0;
    double t = *s->node0->t;
    if (end) {
        sp = s->noden->prev;
        // Equal t pointers mark an empty span, so the walk steps back to the last span that has
        // length.
        while (sp != s->node0 && sp->t == sp->next->t)
            sp = sp->prev;
        t = *s->noden->t;
    } else {
        while (sp->next != s->noden && sp->t == sp->next->t)
            sp = sp->next;
    }
    // The evaluator works on the cursor's span, so the cursor is moved there and restored before
    // returning, on failure as well.
    s->node = sp;
    int r = nux_eval_span_0(t, s, P);
    s->node = saved;
    return r;
}

/* Unit tangent at one end from the end leg of the control polygon. */
bool leg_tangent(const NUX_SPLINE *bs, int end, double *T)
{
    const int d = bs->dim;
    double A[64], B[64];
    if (d > 64)
        return false;
    const NUX_CNODE *e = end ? nux_f_bs_cnd_k(bs) : bs->node0;
    real_point(bs, e->Pw, A);
    const NUX_CNODE *p = end ? e->prev : e->next;
    // A spline has n + m control points, so this many remain besides the end one. A cubic Bezier
    // span (n 1, m 3) leaves three to try; if all coincide with the end point, count reaches 0 and
    // there is no tangent.
    int count = bs->n + bs->m - 1;
    for (; p && p->Pw && count > 0; p = end ? p->prev : p->next, --count) {
        real_point(bs, p->Pw, B);
        if (!close2(A, B, d, NUX_tol_dist))
            break;
    }
    if (!p || !p->Pw || count <= 0)
        return false;
    double L = 0.0;
    for (int i = 0; i < d; ++i) {
        // At both ends the vector points along increasing parameter, so the tangents of two joined
        // splines can be compared directly.
        T[i] = end ? A[i] - B[i] : B[i] - A[i];
        L += T[i] * T[i];
    }
    L = std::sqrt(L);
    if (L <= 0.0)
        return false;
    for (int i = 0; i < d; ++i)
        T[i] /= L;
    return true;
}

/* Whether two control points near the ends already lie further apart than
 * the tolerance, which makes the box of all of them too wide to be a point;
 * the nodes the end tests read are checked for their points on the way. */
bool spread_at_ends(const NUX_SPLINE *bs, double tol)
{
    const int d = bs->dim, reach = 2 * bs->m + 2;
    const NUX_CNODE *p = bs->node0;
    for (int k = 0; k < reach && p; ++k, p = p->next)
        if (!p->Pw)
            return false;
    p = bs->noden;
    for (int k = 0; k < reach && p; ++k, p = p->prev)
        if (!p->Pw)
            return false;
    for (p = bs->noden; p; p = p->next)
        if (!p->Pw)
            return false;
    double A[64], B[64];
    real_point(bs, bs->node0->Pw, A);
    const NUX_CNODE *others[] = {bs->node0->next, bs->noden, bs->noden->prev};
    for (const NUX_CNODE *o : others) {
        if (!o || o == bs->node0)
            continue;
        real_point(bs, o->Pw, B);
        if (!close2(A, B, d, tol))
            return true;
    }
    return false;
}

/* Periodic control data: P(n + i) = P(i) with mirrored knot spacing. */
bool periodic_data(const NUX_SPLINE *bs, double knot_tol, double dist_tol)
{
    const int d = bs->dim, m = bs->m;
    const int pd = d + (bs->rat != 0);
    bool periodic = bs->n >= 1;
    const NUX_CNODE *a = bs->node0, *b = bs->noden;
    // For k 0 the knot offsets are zero, so only points are compared. With m 1 that is the whole
    // test, and a closed polyline counts as periodic.
    for (int k = 0; k < m && periodic; ++k) {
        if (!a || !b || !a->Pw || !b->Pw || !close2(a->Pw, b->Pw, pd, dist_tol))
            periodic = false;
        if (periodic && k > 0) {
            double da = *a->t - *bs->node0->t, db = *b->t - *bs->noden->t;
            if (std::fabs(da - db) > knot_tol)
                periodic = false;
        }
        if (a)
            a = a->next;
        if (b)
            b = b->next;
    }
    if (periodic) {
        // The knots before the two ends must agree too: the spacing left of node0 has to repeat
        // the spacing left of noden, for m - 1 steps.
        const NUX_CNODE *l = bs->node0->prev, *r = bs->noden->prev;
        for (int k = 1; k < m && periodic; ++k) {
            if (!l || !r || !l->t || !r->t)
                periodic = false;
            else if (std::fabs((*bs->node0->t - *l->t) - (*bs->noden->t - *r->t)) > knot_tol)
                periodic = false;
            if (l)
                l = l->prev;
            if (r)
                r = r->prev;
        }
    }
    return periodic;
}

} // namespace

extern "C" {

int nux_q_bs_mek(const NUX_SPLINE *bs)
{
    if (!bs || !bs->node0 || !bs->noden)
        return 0;
    // More than m copies of an end knot still pass here, whereas nux_q_bs_msek wants exactly m.
    return end_mult(bs, 0) >= bs->m && end_mult(bs, 1) >= bs->m ? 1 : 0;
}

int nux_q_bs_msek(const NUX_SPLINE *bs, int end)
{
    if (!bs || !bs->node0 || !bs->noden)
        return 0;
    return end_mult(bs, end ? 1 : 0) == bs->m ? 1 : 0;
}

int nux_q_Bez(const NUX_SPLINE *bs)
{
    if (!bs)
        return 0;
    if (bs->ctype == NUX_BEZIER || bs->ctype == NUX_BEZIER01)
        return 1;
    if (bs->ctype == NUX_POWER || bs->ctype == NUX_POWER01)
        return 0;
    return bs->n == 1 && nux_q_bs_mek(bs) ? 1 : 0;
}

int nux_q_bsp(void *obj, double knot_tol, double dist_tol)
{
    if (!obj)
        return 0;
    if (nux_id_object(obj) != NUX_SPLINE_ID) {
        double dom[2];
        int d = nux_dim(obj);
        if (d < 1 || d > 64 || nux_domain(obj, dom) != 0)
            return 0;
        double A[64], B[64];
        if (nux_eval1_0(dom[0], obj, A) < 0 || nux_evalb1_0(dom[1], obj, B) < 0)
            return 0;
        return close2(A, B, d, dist_tol) ? 1 : 0;
    }
    const NUX_SPLINE *bs = static_cast<const NUX_SPLINE *>(obj);
    const int d = bs->dim, m = bs->m;
    if (d < 1 || m < 1 || !bs->node0 || !bs->noden || !bs->node0->t || !bs->noden->t)
        return 0;
    double lo[64], hi[64], P[64];
    if (d > 64)
        return 0;
    /* Box diagonal of the real control points, unless it is known to be
     * wide from points near the ends: a long spline is not walked whole. */
    int i = 0;
    const bool wide = spread_at_ends(bs, NUX_tol_dist);
    for (const NUX_CNODE *p = wide ? nullptr : bs->node0; p; p = p->next, ++i) {
        nux_form_steps_add(1);
        if (!p->Pw)
            return 0;
        real_point(bs, p->Pw, P);
        for (int q = 0; q < d; ++q) {
            if (i == 0 || P[q] < lo[q])
                lo[q] = P[q];
            if (i == 0 || P[q] > hi[q])
                hi[q] = P[q];
        }
    }
    // A spline shrunk to a point could pass both later tests, so it is answered as open first, by
    // the kernel tolerance and not by dist_tol.
    if (!wide && close2(lo, hi, d, NUX_tol_dist))
        return 0;
    // Periodic data also close the curve, so this has to come before the end point test, which can
    // only answer 1.
    if (periodic_data(bs, knot_tol, dist_tol))
        return 2;
    double A[64], B[64];
    if (end_point(bs, 0, A) != 0 || end_point(bs, 1, B) != 0)
        return 0;
    return close2(A, B, d, dist_tol) ? 1 : 0;
}

int nux_q_bsp_periodic(const NUX_SPLINE *bs, double knot_tol, double dist_tol)
{
    if (!bs)
        return 0;
    const int d = bs->dim, m = bs->m;
    if (d < 1 || m < 1 || d > 64 || !bs->node0 || !bs->noden || !bs->node0->t || !bs->noden->t)
        return 0;
    /* The end test costs the degree, the box test every control point. */
    if (!periodic_data(bs, knot_tol, dist_tol))
        return 0;
    return nux_q_bsp(const_cast<NUX_SPLINE *>(bs), knot_tol, dist_tol) == 2 ? 1 : 0;
}

int nux_q_bs2_compat(const NUX_SPLINE *a, const NUX_SPLINE *b)
{
    // Dimension and control points are not compared, so splines of different dimension can be
    // compatible. Knots are checked from node0 onward, and both node lists have to end together.
    if (!a || !b || a->m != b->m || a->n != b->n || a->rat != b->rat)
        return 0;
    const NUX_CNODE *p = a->node0, *q = b->node0;
    for (; p && q; p = p->next, q = q->next) {
        if (!p->t || !q->t || std::fabs(*p->t - *q->t) > NUX_tol_knot)
            return 0;
    }
    return (!p && !q) ? 1 : 0;
}

int nux_q_bs2_G1(NUX_SPLINE *a, NUX_SPLINE *b)
{
    if (!a || !b || a->dim != b->dim || a->dim < 1 || a->dim > 64)
        return 0;
    const int d = a->dim;
    double Pa[64], Pb[64], Ta[64], Tb[64];
    if (end_point(a, 1, Pa) != 0 || end_point(b, 0, Pb) != 0)
        return 0;
    if (!close2(Pa, Pb, d, NUX_tol_dist))
        return 0;
    bool ok_a = nux_q_bs_msek(a, 1) && leg_tangent(a, 1, Ta);
    bool ok_b = nux_q_bs_msek(b, 0) && leg_tangent(b, 0, Tb);
    // The end leg is tangent to the curve only at a clamped end. If either side cannot use it,
    // both tangents are evaluated, replacing a leg result already found.
    if (!(ok_a && ok_b)) {
        if (nux_evalb1_t(*a->noden->t, a, Ta) < 0 || nux_eval1_t(*b->node0->t, b, Tb) < 0)
            return 0;
    }
    double dot = 0.0;
    for (int i = 0; i < d; ++i)
        dot += Ta[i] * Tb[i];
    // No absolute value is taken: tangents in opposite directions give a negative product, unlike
    // those of a smooth joint.
    return dot >= NUX_tol_parall ? 1 : 0;
}

int nux_q_node_G1(NUX_SPLINE *bs, double tol)
{
    if (!bs || !bs->node || !bs->node->t)
        return 0;
    // A knot repeated fewer than m times keeps the first derivative continuous: a cubic with a
    // double knot answers 1 without evaluation, a triple one is measured from both sides.
    if (nux_mlt_kn_bs(bs->node) < bs->m)
        return 1;
    const int d = bs->dim;
    if (d < 1 || d > 64)
        return 0;
    NUX_CNODE *saved = bs->node;
    double t = *saved->t;
    double Tr[64], Tl[64];
    int r1 = nux_eval1_t(t, bs, Tr);
    int r2 = nux_evalb1_t(t, bs, Tl);
    bs->node = saved;
    if (r1 < 0 || r2 < 0)
        return 0;
    double dot = 0.0;
    for (int i = 0; i < d; ++i)
        dot += Tr[i] * Tl[i];
    return dot >= tol ? 1 : 0;
}

} // extern "C"
