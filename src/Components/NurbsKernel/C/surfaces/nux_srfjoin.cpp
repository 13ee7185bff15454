// Surface joins along an edge, patch splits and control-point arithmetic.
#include "NurbsKernel/C/surfaces/nux_srfjoin.h"

#include <cmath>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_pending.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfclass.h"
#include "NurbsKernel/C/surfaces/nux_srfflag.h"
#include "NurbsKernel/C/surfaces/nux_srfparam.h"
#include "NurbsKernel/C/surfaces/nux_srfprc.h"

namespace {

// Joins two surfaces along an edge, splits Bezier patches and combines control points of surfaces
// on one grid. The join and split helpers are written once for a direction d (0 u, 1 v), and the
// exported functions fix d. A join relinks b's nodes into a and consumes b, so neighbouring nodes
// must keep sharing their knot doubles. A split overwrites s with one part and fills a second
// patch supplied by the caller; procedural patches take a detour that sets their record aside.
// Sums work on a copy and leave both inputs as they are.
NUX_SNODE *srfjoin_nx(NUX_SNODE *n, int d) { return d ? n->vnext : n->unext; }
NUX_SNODE *srfjoin_pv(NUX_SNODE *n, int d) { return d ? n->vprev : n->uprev; }
// Returns the pointer by reference, so a caller can point a node at another knot. Writing through
// it instead changes the knot for every node that shares the double.
double *&srfjoin_kn(NUX_SNODE *n, int d) { return d ? n->v : n->u; }

NUX_SNODE *srfjoin_end(NUX_SNODE *n, int d)
{
    while (n && srfjoin_nx(n, d))
        n = srfjoin_nx(n, d);
    return n;
}

// Doubles stored per control point: one weight follows the coordinates if either direction is
// rational, so a rational 3D point takes 4.
int srfjoin_len(const NUX_SURFACE *s) { return s->dim + ((s->ratu || s->ratv) ? 1 : 0); }

// Edge test in direction d (0: a's last column against b's first).
int srfjoin_chk(NUX_SURFACE *a, NUX_SURFACE *b, int d)
{
    if (!a || !b || !a->node0 || !b->node0 || !a->noden)
        return 0;
    // The degrees must agree in both directions, but the span count only along the edge; across it
    // the surfaces may differ.
    if (a->mu != b->mu || a->mv != b->mv || a->ratu != b->ratu || a->ratv != b->ratv || a->dim != b->dim ||
        (d ? a->nu != b->nu : a->nv != b->nv))
        return 0;
    const int across = 1 - d;
    // Both lines are walked from their top (right) end down (leftwards).
    NUX_SNODE *p = srfjoin_end(srfjoin_end(a->noden, 0), 1);
    // b's first line of points starts at node0, while a's last line is the outermost one, beyond
    // noden when the degree exceeds 1.
    NUX_SNODE *q = srfjoin_end(b->node0, across);
    const int dim = a->dim;
    for (; p && q; p = srfjoin_pv(p, across), q = srfjoin_pv(q, across)) {
        if (std::fabs(*srfjoin_kn(p, across) - *srfjoin_kn(q, across)) > NUX_tol_knot)
            return 0;
        if (p->Pw && q->Pw) {
            double d2 = 0.0;
            for (int c = 0; c < dim; ++c)
                d2 += (p->Pw[c] - q->Pw[c]) * (p->Pw[c] - q->Pw[c]);
            // Both sides are squared, so no root is needed.
            if (d2 > NUX_tol_dist2)
                return 0;
        }
    }
    // Both walks must run out together; a leftover node means that the edges have different
    // lengths.
    return !p && !q ? 1 : 0;
}

// Frees each distinct knot double met walking count nodes from n, once;
// keep (a double still in use) stays.
void srfjoin_free_run_knots(NUX_SNODE *n, int d, bool forward, int count, const double *keep)
{
    // Knots are told apart by pointer, not value. A double is freed only once the walk has moved
    // on to another one, because the following nodes may still share it.
    double *pending = nullptr;
    for (int i = 0; n && i < count; ++i, n = forward ? srfjoin_nx(n, d) : srfjoin_pv(n, d)) {
        double *k = srfjoin_kn(n, d);
        if (k != pending) {
            if (pending && pending != keep)
                nux_dal_dbl(&pending, 1);
            pending = k;
        }
    }
    if (pending && pending != keep)
        nux_dal_dbl(&pending, 1);
}

void srfjoin_mrg(NUX_SURFACE *a, NUX_SURFACE **pb, int d)
{
    if (!a || !pb || !*pb || !a->noden || !(*pb)->node0)
        return;
    NUX_SURFACE *b = *pb;
    const int m = d ? a->mv : a->mu;
    const int across = 1 - d;
    const double ta = *srfjoin_kn(a->noden, d), tb = *srfjoin_kn(b->node0, d);
    // Both domains must meet at one value. A gap beyond the tolerance goes through a
    // reparametrization of b; a smaller one is closed by writing a's end value into b's start
    // knot.
    if (std::fabs(ta - tb) > NUX_tol_knot)
        (d ? nux_srf_re_par_v : nux_srf_re_par_u)(ta, b);
    else
        *srfjoin_kn(b->node0, d) = ta;
    // Splice line by line from the far end of the edge.
    NUX_SNODE *A = srfjoin_end(srfjoin_end(a->noden, 0), 1);
    NUX_SNODE *B0 = srfjoin_end(b->node0, across);
    for (NUX_SNODE *p = A, *q = B0; p && q; p = srfjoin_pv(p, across), q = srfjoin_pv(q, across)) {
        // a's last line is linked straight to the line after b's edge. b's own edge line repeats
        // the same points and is dropped.
        NUX_SNODE *B1 = srfjoin_nx(q, d);
        (d ? p->vnext : p->unext) = B1;
        (d ? B1->vprev : B1->uprev) = p;
        // The kept nodes switch to a's knots across the join. This must come before b's own
        // doubles for that direction are freed.
        for (NUX_SNODE *n = B1; n; n = srfjoin_nx(n, d))
            srfjoin_kn(n, across) = srfjoin_kn(p, across);
    }
    // b's lines up to its edge go: their knots in d (each run once) and
    // b's knots across, then the nodes themselves.
    NUX_SNODE *first = b->node0;
    // Steps back over the m - 1 lines before node0. For a cubic, lines -2, -1 and 0 of b are
    // removed.
    for (int i = 0; i < m - 1 && srfjoin_pv(first, d); ++i)
        first = srfjoin_pv(first, d);
    NUX_SNODE *corner = first;
    while (srfjoin_pv(corner, across))
        corner = srfjoin_pv(corner, across);
    // If the first kept line shares node0's knot, that double is still in use and must survive.
    srfjoin_free_run_knots(b->node0, d, false, m, srfjoin_kn(srfjoin_nx(b->node0, d), d));
    srfjoin_free_run_knots(corner, across, true, 1 << 30, nullptr);
    const int len = srfjoin_len(b);
    for (NUX_SNODE *line = corner; line;) {
        NUX_SNODE *next_line = srfjoin_nx(line, across);
        NUX_SNODE *n = line;
        // The forward links of the dropped lines still lead into the kept ones, so the count m is
        // what stops the walk.
        for (int i = 0; i < m && n; ++i) {
            NUX_SNODE *next = srfjoin_nx(n, d);
            // Links and knots are cleared before the node is released: the knots have been dealt
            // with above, and the neighbours may now belong to a.
            n->unext = n->uprev = n->vnext = n->vprev = nullptr;
            n->u = n->v = nullptr;
            nux_db_snode(&n, len);
            n = next;
        }
        line = next_line;
    }
    a->noden = b->noden;
    // The m - 1 extra spans are the zero-length ones at the junction. Cubics with 2 and 1 spans
    // have 5 and 4 control lines; one is shared, leaving 8, which is 5 spans plus degree 3.
    if (d)
        a->nv += b->nv + m - 1;
    else
        a->nu += b->nu + m - 1;
    // The boxes are united only if both are valid; otherwise a's box is dropped, as it would not
    // cover the new part.
    const bool boxes = a->box && b->box && nux_q_box_valid(a->box) && nux_q_box_valid(b->box);
    if (boxes)
        nux_box_box_join(a->box, b->box, a->box, a->dim);
    else
        nux_boxdel(a);
    nux_sub_str_clr(&a->sub_str);
    // The remaining nodes belong to a now. b must let go of them before it is deleted.
    b->node0 = b->noden = b->node = nullptr;
    nux_delete(pb);
    *pb = nullptr;
    a->stype = 0;
    a->node = a->node0;
    nux_set_formuv(a);
    nux_set_poleuv(a);
}

int srfjoin_spl(NUX_SURFACE *s, double x, NUX_SURFACE *left, int d)
{
    if (!s || !s->node0 || !s->noden)
        return 0;
    // The procedural split detaches the record and calls back into this function, which then takes
    // the plain path.
    if (nux_q_srf_prc(s))
        return nux_Bezs_prc_spl(s, d, x, left);
    if (!left || !left->node0 || !left->noden || left->mu != s->mu || left->mv != s->mv)
        return 0;
    const int across = 1 - d;
    left->ratu = s->ratu;
    left->ratv = s->ratv;
    left->dim = s->dim;
    *srfjoin_kn(left->node0, across) = *srfjoin_kn(s->node0, across);
    *srfjoin_kn(left->noden, across) = *srfjoin_kn(s->noden, across);
    // Both ends are read first, because s's start knot is overwritten with the split value below.
    const double t0 = *srfjoin_kn(s->node0, d), t1 = *srfjoin_kn(s->noden, d);
    *srfjoin_kn(left->node0, d) = t0;
    double r, at;
    // r is the fraction used for blending and at the knot value of the cut. On the domain 2..6, a
    // fraction of 0.25 and a parameter of 3 both give r = 0.25 and at = 3.
    if (s->stype == NUX_BEZIER01) {
        r = x;
        at = t0 + x * (t1 - t0);
    } else {
        // A domain too short to divide keeps everything on one side.
        r = t1 - t0 < NUX_tol_knot2 ? 0.0 : (x - t0) / (t1 - t0);
        at = x;
    }
    *srfjoin_kn(s->node0, d) = at;
    *srfjoin_kn(left->noden, d) = at;
    // A Bezier patch has degree + 1 points in each direction, hence the number of lines across.
    const int m = d ? s->mv : s->mu, lines = (d ? s->mu : s->mv) + 1;
    const int len = srfjoin_len(s), dim = s->dim;
    // Points stored beside their weights are split in homogeneous form: a
    // linear blend of (x, w) would leave the surface.
    const bool plain = s->ratu > 0 || s->ratv > 0;
    // Multiplies the coordinates by the weight, or divides them again. A point with zero weight is
    // left alone in both directions, which avoids a division by zero.
    auto hom = [&](NUX_SNODE *line, int count, bool to) {
        for (NUX_SNODE *n = line; n && count-- > 0; n = srfjoin_nx(n, d))
            if (n->Pw[dim] != 0.0)
                for (int c = 0; c < dim; ++c)
                    n->Pw[c] = to ? n->Pw[c] * n->Pw[dim] : n->Pw[c] / n->Pw[dim];
    };
    NUX_SNODE *sl = s->node0, *ll = left->node0;
    for (int j = 0; j < lines && sl && ll; ++j, sl = srfjoin_nx(sl, across), ll = srfjoin_nx(ll, across)) {
        if (plain)
            hom(sl, m + 1, true);
        NUX_SNODE *out = ll;
        // De Casteljau in place: each pass hands its first point to the other patch, then shortens
        // the blend by one. Points 0, 2, 4 with r = 0.5 become 1, 3, 4 and then 2, 3, 4; left
        // receives 0, 1, 2.
        for (int i = m; i >= 0 && out; --i, out = srfjoin_nx(out, d)) {
            for (int c = 0; c < len; ++c)
                out->Pw[c] = sl->Pw[c];
            NUX_SNODE *k = sl;
            // Moving forward matters: k1 must still hold its value from the previous pass when k
            // is blended.
            for (int q = 0; q < i; ++q, k = srfjoin_nx(k, d)) {
                const NUX_SNODE *k1 = srfjoin_nx(k, d);
                for (int c = 0; c < len; ++c)
                    k->Pw[c] = (1.0 - r) * k->Pw[c] + r * k1->Pw[c];
            }
        }
        if (plain) {
            hom(sl, m + 1, false);
            hom(ll, m + 1, false);
        }
    }
    nux_srf_drop_derived(s);
    nux_srf_drop_derived(left);
    return 0;
}

// Applies f(P, Q) to every control point of r against b's at the same
// grid position.
template <class F> void srfjoin_each(NUX_SURFACE *r, NUX_SURFACE *b, F f)
{
    // Starts at node0 and stops where the shorter grid ends; nodes without a point are skipped.
    for (NUX_SNODE *rr = r->node0, *br = b->node0; rr && br; rr = rr->vnext, br = br->vnext)
        for (NUX_SNODE *p = rr, *q = br; p && q; p = p->unext, q = q->unext)
            if (p->Pw && q->Pw)
                f(p->Pw, q->Pw);
}

void srfjoin_finish(NUX_SURFACE *r)
{
    // The sum is no longer what a procedural record or cached data describe.
    nux_sub_str_clr(&r->sub_str);
    nux_boxdel(r);
    r->node = r->node0;
    nux_set_formuv(r);
    nux_set_poleuv(r);
}

} // namespace

extern "C" {

int nux_srf_srf_chku(NUX_SURFACE *a, NUX_SURFACE *b) { return srfjoin_chk(a, b, 0); }
int nux_srf_srf_chkv(NUX_SURFACE *a, NUX_SURFACE *b) { return srfjoin_chk(a, b, 1); }
void nux_srf_mrg_u(NUX_SURFACE *a, NUX_SURFACE **pb) { srfjoin_mrg(a, pb, 0); }
void nux_srf_mrg_v(NUX_SURFACE *a, NUX_SURFACE **pb) { srfjoin_mrg(a, pb, 1); }
int nux_Bezs_spl_u(NUX_SURFACE *s, double x, NUX_SURFACE *left) { return srfjoin_spl(s, x, left, 0); }
int nux_Bezs_spl_v(NUX_SURFACE *s, double x, NUX_SURFACE *below) { return srfjoin_spl(s, x, below, 1); }

int nux_Bezs_prc_spl(NUX_SURFACE *s, int dir, double x, NUX_SURFACE *second)
{
    NUX_PRC_SRF *rec = nux_srf_get_prc(s);
    if (!rec || !second)
        return 1;
    // Whatever second carried before is removed, so that it ends up with the shared record only.
    nux_sub_str_clr(&second->sub_str);
    // The plain split works on the skeleton and must not see the record.
    NUX_SUB_STR *list = s->sub_str;
    s->sub_str = nullptr;
    srfjoin_spl(s, x, second, dir ? 1 : 0);
    s->sub_str = list;
    nux_boxdel(s);
    NUX_PRC_SRF *c = nux_prc_srf_share(rec, second);
    nux_sub_str_add(&second->sub_str, c, NUX_SUB_STR_PRC_SRF, static_cast<int>(sizeof(NUX_PRC_SRF)), 1);
    // Comes last, when both parts have their new domains and carry the record.
    nux_srf_prc_bicof(s);
    nux_srf_prc_bicof(second);
    return 0;
}

NUX_SURFACE *nux_srf_merge(NUX_SURFACE *a, NUX_SURFACE *b, int add)
{
    if (!a || !b)
        return nullptr;
    const bool ra = a->ratu || a->ratv, rb = b->ratu || b->ratv;
    const int dim = a->dim;
    NUX_SURFACE *r;
    // The copy is taken from a rational input if there is one, so that the result has room for
    // weights. Only when b alone is rational is b the one copied.
    if (ra || !rb) {
        r = nux_srf_copy(a, nullptr);
        if (!r)
            return nullptr;
        srfjoin_each(r, b, [&](double *P, const double *Q) {
            for (int c = 0; c < dim; ++c)
                P[c] = add ? P[c] + Q[c] : P[c] - Q[c];
            if (ra && rb)
                P[dim] *= Q[dim];
        });
    } else {
        r = nux_srf_copy(b, nullptr);
        if (!r)
            return nullptr;
        // Here the target holds b's points, so the operands are turned round: with a = 5 and b = 2
        // the difference is still 5 - 2 = 3. b's weights stay.
        srfjoin_each(r, a, [&](double *Q, const double *P) {
            for (int c = 0; c < dim; ++c)
                Q[c] = add ? Q[c] + P[c] : P[c] - Q[c];
        });
    }
    // Only a zero flag is filled in; a nonzero one from the copied surface keeps its value.
    if (!r->ratu)
        r->ratu = (a->ratu || b->ratu) ? 1 : 0;
    if (!r->ratv)
        r->ratv = (a->ratv || b->ratv) ? 1 : 0;
    srfjoin_finish(r);
    return r;
}

// The grid, knots and weights come from a; only coordinates are combined. With alpha 2 and beta
// -1, coordinates 3 and 1 give 5. A point of a without a partner in b is left unscaled.
NUX_SURFACE *nux_srf_linear_comb(double alpha, NUX_SURFACE *a, double beta, NUX_SURFACE *b)
{
    if (!a || !b)
        return nullptr;
    NUX_SURFACE *r = nux_srf_copy(a, nullptr);
    if (!r)
        return nullptr;
    const int dim = a->dim;
    srfjoin_each(r, b, [&](double *P, const double *Q) {
        for (int c = 0; c < dim; ++c)
            P[c] = alpha * P[c] + beta * Q[c];
    });
    srfjoin_finish(r);
    return r;
}

} // extern "C"
