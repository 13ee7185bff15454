/* Structural operations on curves and single splines: parameter shifts,
 * reversal, splitting, joining, merging, chaining, regrouping, trimming,
 * span stepping and curve lists. */
#include "NurbsKernel/C/curves/nux_crvops.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/curves/nux_splint.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace {

using nuxsp::step;

// The domain starts at the knot of node0, not at the leftmost node, since further nodes may stand
// before node0.
double bs_t0(const NUX_SPLINE *s)
{
    return *s->node0->t;
}

double bs_t1(const NUX_SPLINE *s)
{
    return *s->noden->t;
}

// In a closed ring the last spline is the one before bs0. A lone spline without links is its own
// last, and an empty curve gives null.
NUX_SPLINE *last_of(const NUX_CURVE *c)
{
    return c->bs0 && c->bs0->prev ? c->bs0->prev : c->bs0;
}

void invalidate_box(nux_mmbox *box)
{
    // A minimum above the maximum on the first axis marks the box as invalid. The allocation stays
    // for later use.
    if (box) {
        box->min[0] = 1.0;
        box->max[0] = -1.0;
    }
}

/* Widens a spline's box, taken over its control points, by the points of
 * the nodes from p on, as the box would come out over the whole chain.
 * False where such a box would not hold them (a weight not above zero). */
bool widen_box(nux_mmbox *box, const NUX_SPLINE *bs, const NUX_CNODE *p)
{
    const int d = bs->dim;
    uint64_t steps = 0;
    bool ok = true;
    // The weights are checked in a pass of their own, before anything is written, so a refusal
    // leaves the box as it was.
    for (const NUX_CNODE *q = p; q && ok; q = q->next, ++steps)
        ok = !q->Pw || bs->rat != -1 || q->Pw[d] > 0.0;
    for (; ok && p; p = p->next, ++steps) {
        if (!p->Pw)
            continue;
        // With rat of -1 the coordinates are stored multiplied by the weight: (4, 6, 2) in two
        // dimensions is the point (2, 3). Otherwise they are stored plain.
        const double w = bs->rat == -1 ? p->Pw[d] : 1.0;
        for (int i = 0; i < d; ++i) {
            const double v = p->Pw[i] / w;
            if (v < box->min[i])
                box->min[i] = v;
            if (v > box->max[i])
                box->max[i] = v;
        }
    }
    nux_form_steps_add(steps);
    return ok;
}

/* A curve's structure changed: box invalid, form unknown. */
void crv_changed(NUX_CURVE *c)
{
    invalidate_box(c->box);
    c->form = -2;
}

// Stops at null as well as back at first, so an open chain is counted correctly too.
int count_ring(NUX_SPLINE *first)
{
    if (!first)
        return 0;
    int n = 0;
    NUX_SPLINE *s = first;
    do {
        ++n;
        s = s->next;
    } while (s && s != first);
    return n;
}

/* Closes the chain first .. last into a ring. */
void close_ring(NUX_SPLINE *first, NUX_SPLINE *last)
{
    last->next = first;
    first->prev = last;
}

/* From q back to the nearest node of s that starts a non-empty span (node0
 * at the latest). */
NUX_CNODE *span_back(const NUX_SPLINE *s, NUX_CNODE *q)
{
    while (q != s->node0 && q->t == q->next->t)
        q = q->prev;
    return q;
}

/* From q on to the nearest node of s that starts a non-empty span (the node
 * before noden at the latest). */
NUX_CNODE *span_fwd(const NUX_SPLINE *s, NUX_CNODE *q)
{
    while (q->next != s->noden && q->t == q->next->t)
        q = q->next;
    return q;
}

/* The start of the span steppers: outputs cleared, the current spline s and
 * node nd of crv (its first ones when unset); false without a curve. */
bool span_cursor(NUX_CURVE *crv, NUX_SPLINE **bs, NUX_CNODE **node, NUX_SPLINE **s, NUX_CNODE **nd)
{
    if (bs)
        *bs = nullptr;
    if (node)
        *node = nullptr;
    if (!crv || !crv->bs0)
        return false;
    *s = crv->bs ? crv->bs : crv->bs0;
    *nd = (*s)->node ? (*s)->node : (*s)->node0;
    return true;
}

/* The answer of the span steppers: span q of s, 1. */
int found_span(NUX_SPLINE **bs, NUX_CNODE **node, NUX_SPLINE *s, NUX_CNODE *q)
{
    if (bs)
        *bs = s;
    if (node)
        *node = q;
    return 1;
}

/* Weight of the spline at its start (end 0) or end, homogeneous. */
double end_weight(NUX_SPLINE *s, int end)
{
    const int d = s->dim;
    // Where the query holds, the end control point lies on the end of the spline and its stored
    // weight can be read directly. Otherwise the weight has to be evaluated.
    if (nux_q_bs_msek(s, end))
        return end ? nux_cnd_bs_right(s)->Pw[d] : s->node0->Pw[d];
    double local[65];
    double *P = d + 1 <= 65 ? local : nux_al_dbl(d + 1);
    NUX_CPOINT pt = {nullptr, nullptr, P};
    // The span evaluator works on the span in s->node, so the cursor is borrowed for the end span
    // and put back afterwards.
    NUX_CNODE *saved = s->node;
    if (end) {
        s->node = span_back(s, s->noden->prev);
        nux_eval_hspan(bs_t1(s), 0, s, &pt);
    } else {
        s->node = span_fwd(s, s->node0);
        nux_eval_hspan(bs_t0(s), 0, s, &pt);
    }
    s->node = saved;
    double w = P[d];
    if (P != local)
        nux_dal_dbl(&P, d + 1);
    return w;
}

/* Detaches s from its ring, leaving it a ring of one. */
void detach(NUX_SPLINE *s)
{
    // In a ring of two, the other spline is left linked to itself, so both end as valid rings of
    // one.
    if (s->next && s->next != s)
        s->next->prev = s->prev;
    if (s->prev && s->prev != s)
        s->prev->next = s->next;
    s->next = s->prev = s;
}

} // namespace

extern "C" {

/* ================================================================ splines */

void nux_bs_re_par(double t, NUX_SPLINE *bs)
{
    // Shifts the whole knot vector so that the domain starts at t. A shift of exactly zero returns
    // early and keeps the derived data.
    if (!bs || !bs->node0 || !bs->node0->t)
        return;
    const double shift = t - bs_t0(bs);
    if (shift == 0.0)
        return;
    // Nodes of a run share one double, and it must move only once. Without the test on the
    // previous node, a triple knot would be shifted three times.
    for (NUX_CNODE *nd = nux_cnd_bs_left(bs); nd; nd = nd->next)
        if (nd->t && !(nd->prev && nd->prev->t == nd->t))
            *nd->t += shift;
    nux_bs_changed(bs, NUX_CHG_DERIVED);
}

// Reverses the direction by mirroring and negating the knots and mirroring the control points.
// Knots 0, 1, 3 become -3, -1, 0, so the domain [a, b] turns into [-b, -a]; nux_bs_dir_rev is the
// variant that keeps the start.
int nux_bs_rev_dir(NUX_SPLINE *bs)
{
    if (!bs)
        return -1;
    if (bs->n < 1 || !bs->node0)
        return -2;
    void *scratch = nullptr;
    int K = 0;
    for (NUX_CNODE *nd = nux_cnd_bs_left(bs); nd; nd = nd->next)
        ++K;
    NUX_CNODE **nodes = static_cast<NUX_CNODE **>(nux_alloca(&scratch, (int)sizeof(NUX_CNODE *) * K));
    int i = 0;
    for (NUX_CNODE *nd = nux_cnd_bs_left(bs); nd; nd = nd->next)
        nodes[i++] = nd;
    // The pointers are swapped, not the values, so the nodes of a run go on sharing one double.
    for (int a = 0, b = K - 1; a < b; ++a, --b) {
        double *t = nodes[a]->t;
        nodes[a]->t = nodes[b]->t;
        nodes[b]->t = t;
    }
    // As in nux_bs_re_par, a shared double is changed once per run; a second negation would undo
    // the first.
    for (int k = 0; k < K; ++k)
        if (nodes[k]->t && !(k > 0 && nodes[k - 1]->t == nodes[k]->t))
            *nodes[k]->t = -*nodes[k]->t;
    /* Control points: node0 .. the last node, mirrored. */
    int first = 0;
    // Nodes before node0 carry knots only, so the mirrored range of control points begins at
    // node0.
    while (nodes[first] != bs->node0)
        ++first;
    for (int a = first, b = K - 1; a < b; ++a, --b) {
        double *p = nodes[a]->Pw;
        nodes[a]->Pw = nodes[b]->Pw;
        nodes[b]->Pw = p;
    }
    nux_alloca_end(&scratch);
    bs->node = bs->node0;
    nux_bs_changed(bs, NUX_CHG_DERIVED);
    return 0;
}

int nux_bs_dir_rev(NUX_SPLINE *bs)
{
    if (!bs || !bs->node0)
        return -1;
    // The start is read before the reversal negates it: [2, 5] becomes [-5, -2] and is then
    // shifted back to [2, 5].
    const double t0 = bs_t0(bs);
    int r = nux_bs_rev_dir(bs);
    if (r == 0)
        nux_bs_re_par(t0, bs);
    return r;
}

// Cuts bs at t. The part before t goes to a new spline in *front, and bs keeps the rest, so
// pointers to bs now mean the rear part. *front stays null for the results that make no cut.
int nux_bs_split(NUX_SPLINE *bs, double t, NUX_SPLINE **front)
{
    if (front)
        *front = nullptr;
    if (!bs || !front || !bs->node0 || !bs->noden || bs->m < 1 || !std::isfinite(t))
        return -1;
    nux_bs_changed(bs, NUX_CHG_DERIVED);
    double a = bs_t0(bs), b = bs_t1(bs);
    // A periodic spline takes any t, brought into the domain by whole periods. On [0, 4], t = 9 is
    // ceil(5 / 4) = 2 periods too high and becomes 1.
    if (nux_get_form_bs(bs) == 2 && b > a) {
        const double P = b - a;
        if (t < a)
            t += std::ceil((a - t) / P) * P;
        else if (t > b)
            t -= std::ceil((t - b) / P) * P;
    }
    // Snapping to the ends keeps a cut within the tolerance of an end from producing a sliver.
    if (std::fabs(t - a) <= NUX_tol_knot)
        t = a;
    else if (std::fabs(t - b) <= NUX_tol_knot)
        t = b;
    // The domain is read again after this call, as the end knots may have been rebuilt. bs has
    // been through it even when the tests below then report that there is nothing to cut.
    nux_bs_mek(bs, 0);
    a = bs_t0(bs);
    b = bs_t1(bs);
    if (t <= a)
        return NUX_SPLIT_NOTHING_BEFORE;
    if (t >= b)
        return NUX_SPLIT_ALL_BEFORE;
    const int m = bs->m;
    // The run at t needs m + 1 nodes: m of them close the front part, and one becomes node0 of the
    // rest.
    const int E = nux_bs_add_kn_eps(t, m + 1, bs, NUX_tol_knot);
    /* First node of the run holding t (the insertion may have snapped t). */
    nux_find_cnode(t, bs);
    // H counts the spans before the run, which is the span count of the front part.
    NUX_CNODE *F = bs->node0;
    int H = 0;
    while (F != bs->noden && !(std::fabs(*F->t - t) <= NUX_tol_knot))
        F = F->next, ++H;
    if (F == bs->noden || F == bs->node0)
        return F == bs->node0 ? NUX_SPLIT_NOTHING_BEFORE : NUX_SPLIT_ALL_BEFORE;
    NUX_SPLINE *fr = nux_bld_bs_won(bs->dim, bs, nullptr, bs->ctype, m, H, bs->rat, 0);
    if (!fr)
        return -1;
    // The front part takes over the existing nodes, including those to the left of node0, which
    // are still linked to it.
    fr->node0 = fr->node = bs->node0;
    fr->noden = F;
    // F to endf are the closing nodes of the front part; the next node of the same run starts the
    // rest.
    NUX_CNODE *endf = step(F, m - 1);
    NUX_CNODE *start = endf->next;
    endf->next = nullptr;
    start->prev = nullptr;
    const double tv = *start->t;
    start->t = nux_al_dbl(1);
    *start->t = tv;
    /* The rest of the old run keeps its own fresh double too. */
    for (NUX_CNODE *p = start->next; p && p->t == endf->t; p = p->next)
        p->t = start->t;
    /* No other knot value may stay shared across the cut either, or both
     * pieces would free it. */
    std::vector<double *> frontKnots;
    // The knot addresses are sorted so that each rear node can be looked up by binary search
    // instead of a scan of the whole front part.
    for (NUX_CNODE *p = fr->node0; p; p = p->next)
        frontKnots.push_back(p->t);
    std::sort(frontKnots.begin(), frontKnots.end());
    double *shared = nullptr, *fresh = nullptr;
    for (NUX_CNODE *p = start; p; p = p->next) {
        if (!p->t || !std::binary_search(frontKnots.begin(), frontKnots.end(), p->t))
            continue;
        // Nodes sharing a double stand next to each other, so one fresh double per address keeps a
        // run sharing on its side of the cut.
        if (p->t != shared) {
            shared = p->t;
            fresh = nux_al_dbl(1);
            *fresh = *shared;
        }
        p->t = fresh;
    }
    // The rest lost its nodes left of the domain to the front part. New ones without control
    // points are added here, and they share the knot of start.
    NUX_CNODE *lft = start;
    for (int i = 0; i < m - 1; ++i)
        lft = nux_bld_cnd(lft, nullptr, nullptr, start->t);
    /* The insertion already counted its E new spans in n. */
    (void)E;
    bs->node0 = bs->node = start;
    // Takes off the H front spans and the m empty ones of the run. For m = 3 and four equal spans
    // cut in the middle, three inserted knots make n 7, and 7 - 2 - 3 leaves 2.
    bs->n = bs->n - H - m;
    fr->form = -2;
    bs->form = -2;
    nux_bs_changed(bs, NUX_CHG_BOX);
    *front = fr;
    return NUX_SPLIT_DONE;
}

NUX_SPLINE *nux_bs_div(NUX_SPLINE *bs, double t)
{
    return nux_div_by_split(bs, t, nux_bs_split);
}

NUX_SPLINE *nux_bs_merge_no_form(NUX_SPLINE *a, NUX_SPLINE **bp)
{
    if (!a || !bp)
        return nullptr;
    NUX_SPLINE *b = *bp;
    if (!b)
        return a;
    // An unsuitable b is neither changed nor deleted, and a comes back as it was. Since the return
    // value is a in either case, it does not tell whether a join took place.
    if (b == a || a->dim != b->dim || a->m != b->m || a->rat != b->rat || !a->node0 || !b->node0)
        return a;
    const int m = a->m, d = a->dim, pd = nux_bs_pd(a);
    nux_bs_mek(a, 1);
    nux_bs_mek(b, -1);
    // A b that starts elsewhere is shifted whole. Within the tolerance only its start knot is set,
    // so that the joint has exactly one value.
    if (std::fabs(bs_t0(b) - bs_t1(a)) > NUX_tol_knot)
        nux_bs_re_par(bs_t1(a), b);
    else
        *b->node0->t = bs_t1(a);
    if (a->rat) {
        // Both sides must have the same weight at the joint. Scaling all weights of b by one
        // factor leaves its shape unchanged: with a ending in 2 and b starting with 4, f is 0.5.
        const double wa = end_weight(a, 1), wb = end_weight(b, 0);
        if (wa != wb && wb != 0.0) {
            const double f = wa / wb;
            for (NUX_CNODE *nd = b->node0; nd; nd = nd->next) {
                if (!nd->Pw)
                    continue;
                // Plain coordinates keep their values and only the weight is scaled. In
                // homogeneous form the coordinates contain the weight and must be scaled with it.
                if (a->rat == 1)
                    nd->Pw[d] *= f;
                else
                    for (int q = 0; q < pd; ++q)
                        nd->Pw[q] *= f;
            }
        }
    }
    // The first control point of b repeats the last one of a, so node0 of b goes, together with
    // the nodes before it.
    NUX_CNODE *alast = nux_cnd_bs_right(a);
    NUX_CNODE *b1 = b->node0->next;
    NUX_CNODE *drop = b->node0;
    drop->next = nullptr;
    b1->prev = nullptr;
    // A knot double that b1 still uses must not be freed with the dropped nodes, so their pointers
    // to it are cleared first.
    for (NUX_CNODE *p = drop; p && p->t == b1->t; p = p->prev)
        p->t = nullptr;
    nux_db_cnd_l(&drop, pd);
    alast->next = b1;
    b1->prev = alast;
    a->noden = b->noden;
    // The closing run of a becomes an interior knot and adds m - 1 empty spans. For m = 3, pieces
    // of 2 and 3 spans give 2 + 3 + 2 = 7.
    a->n += b->n + m - 1;
    // A box kept over the joined spline is widened by the appended piece
    // alone, so a chain of joins does not box the growing spline each time.
    if (a->box && b->box && nux_q_box_valid(a->box) && nux_q_box_valid(b->box))
        nux_box_box_join(a->box, b->box, a->box, d);
    else if (!a->box || !nux_q_box_valid(a->box) || !widen_box(a->box, a, b1))
        invalidate_box(a->box);
    // The nodes now belong to a, so b must let go of them before it is deleted.
    b->node0 = b->noden = b->node = nullptr;
    nux_delete(bp);
    a->ctype = 0;
    a->node = a->node0;
    nux_bs_changed(a, NUX_CHG_DERIVED | NUX_CHG_FORM);
    return a;
}

// The form returned is that of the joined spline; nux_crv_bs_merge uses a value above zero to see
// that the join closed it.
int nux_bs_merge(NUX_SPLINE *a, NUX_SPLINE **b)
{
    if (!a || !b || !*b)
        return 0;
    nux_bs_merge_no_form(a, b);
    return nux_get_form_bs(a);
}

// Merges only two open splines whose ends meet. -2 means that they do not meet, that one is not
// open or that the dimensions do not fit; -1 means that they meet but differ in m or rat. A
// refusal leaves both splines apart.
int nux_bs_tmerge(NUX_SPLINE *a, NUX_SPLINE **bp)
{
    if (!a || !bp || !*bp)
        return -2;
    NUX_SPLINE *b = *bp;
    if (a->dim != b->dim || a->dim < 1 || a->dim > 64)
        return -2;
    double Pa[64], Pb[64];
    nux_set_pt_soe_bs(a, 1, Pa);
    nux_set_pt_soe_bs(b, 0, Pb);
    double dd = 0.0;
    for (int i = 0; i < a->dim; ++i)
        dd += (Pa[i] - Pb[i]) * (Pa[i] - Pb[i]);
    // dd is a squared distance and is therefore compared with the squared tolerance.
    if (dd > NUX_tol_dist2 || nux_get_form_bs(a) != 0 || nux_get_form_bs(b) != 0)
        return -2;
    if (a->m != b->m || a->rat != b->rat)
        return -1;
    return nux_bs_merge(a, bp);
}

NUX_SPLINE *nux_bsl_copy(NUX_SPLINE *bs)
{
    if (!bs)
        return nullptr;
    NUX_SPLINE *first = nux_bs_copy(bs, nullptr, nullptr);
    if (!first)
        return nullptr;
    NUX_SPLINE *last = first;
    // Works for a ring and for an open chain. Each copy is handed the first and the last copy as
    // its neighbours, which keeps the order.
    for (NUX_SPLINE *s = bs->next; s && s != bs; s = s->next) {
        NUX_SPLINE *c = nux_bs_copy(s, first, last);
        if (!c)
            break;
        last = c;
    }
    return first;
}

// Splices ring b in before a, which is the end of a's ring: A1, A2 and B1, B2 become A1, A2, B1,
// B2 and back to A1. Spline counts and parameters are left to the caller.
void nux_bs_app_bsl(NUX_SPLINE *a, NUX_SPLINE *b)
{
    if (!a || !b)
        return;
    NUX_SPLINE *alast = a->prev ? a->prev : a;
    NUX_SPLINE *blast = b->prev ? b->prev : b;
    alast->next = b;
    b->prev = alast;
    blast->next = a;
    a->prev = blast;
}

NUX_SPLINE *nux_bs_crv(NUX_CURVE *crv)
{
    if (!crv || !crv->bs0 || crv->nbs < 1)
        return nullptr;
    // Everything below works on a copy, so crv keeps its degrees and splines.
    NUX_CURVE *cp = nux_crv_copy(crv, nullptr);
    if (!cp)
        return nullptr;
    int maxm = 0;
    bool anyrat = false;
    NUX_SPLINE *s = cp->bs0;
    do {
        if (s->m > maxm)
            maxm = s->m;
        anyrat = anyrat || s->rat;
        s = s->next;
    } while (s != cp->bs0);
    // nux_bs_tmerge refuses splines that differ in m or rat, so all members are first raised to
    // the highest degree and, if one of them is rational, brought to one rational form.
    s = cp->bs0;
    do {
        if (s->m < maxm)
            nux_set_deg_bs(s, maxm);
        if (anyrat && !s->rat)
            nux_bs_make_rat(s);
        else if (anyrat && s->rat == -1)
            nux_bs_to_real(s);
        s = s->next;
    } while (s != cp->bs0);
    nux_crv_bs_merge(bs_t0(crv->bs0), cp);
    // The ring is taken out of the temporary curve before that is deleted. It can still hold
    // several splines where ends do not meet.
    NUX_SPLINE *ring = cp->bs0;
    cp->bs0 = cp->bs = nullptr;
    cp->nbs = 0;
    nux_delete(&cp);
    return ring;
}

/* ================================================================= curves */

NUX_CURVE *nux_crv_bs(NUX_SPLINE *bs)
{
    if (!bs)
        return nullptr;
    NUX_CURVE *c = nux_bld_crv(bs->dim);
    nux_crv_app_bs(c, bs);
    return c;
}

void nux_crv_app_bs(NUX_CURVE *crv, NUX_SPLINE *s)
{
    if (!crv || !s)
        return;
    // A spline with only one of its two links is cut from that neighbour and becomes a ring of
    // one, since the code below relies on closed rings.
    if (!s->next || !s->prev) {
        if (s->next)
            s->next->prev = nullptr;
        if (s->prev)
            s->prev->next = nullptr;
        s->next = s->prev = s;
    }
    s->next->prev = s;
    s->prev->next = s;
    if (crv->nbs == 0 || !crv->bs0) {
        crv->bs0 = crv->bs = s;
        // The count restarts at zero because the loop at the end counts the whole appended ring.
        crv->nbs = 0;
    } else {
        nux_bs_app_bsl(crv->bs0, s);
    }
    crv_changed(crv);
    // Runs from s to the end of the ring, counting and moving each spline to where the one before
    // it ends. After a curve ending at 3, the splines [0, 1] and [0, 2] become [3, 4] and [4, 6].
    NUX_SPLINE *p = s;
    do {
        ++crv->nbs;
        if (p != crv->bs0)
            nux_bs_re_par(bs_t1(p->prev), p);
        p = p->next;
    } while (p != crv->bs0);
}

// A given dst must hold no splines, otherwise the answer is null and nothing is copied. Without a
// dst a new curve is built.
NUX_CURVE *nux_crv_copy(NUX_CURVE *crv, NUX_CURVE *dst)
{
    if (!crv)
        return nullptr;
    if (dst && dst->bs0)
        return nullptr;
    if (!dst)
        dst = nux_bld_crv(crv->dim);
    if (!dst)
        return nullptr;
    dst->dim = crv->dim;
    dst->form = crv->form;
    if (crv->bs0) {
        dst->bs0 = nux_bsl_copy(crv->bs0);
        // The count comes from the copied ring, so nbs agrees with what dst really holds.
        dst->nbs = count_ring(dst->bs0);
    }
    dst->bs = dst->bs0;
    if (crv->box && nux_q_box_valid(crv->box)) {
        if (!dst->box)
            dst->box = nux_bld_mmbox(crv->dim);
        nux_box_copy(crv->box, dst->box, crv->dim);
    }
    return dst;
}

// Also closes parameter gaps between splines: [5, 6] and [9, 10] moved to t = 0 become [0, 1] and
// [1, 2]. The shapes are untouched.
void nux_crv_re_par(double t, NUX_CURVE *crv)
{
    if (!crv || !crv->bs0)
        return;
    nux_bs_re_par(t, crv->bs0);
    for (NUX_SPLINE *s = crv->bs0->next; s && s != crv->bs0; s = s->next)
        nux_bs_re_par(bs_t1(s->prev), s);
}

void nux_crv_rev_par(NUX_CURVE *crv)
{
    if (!crv || !crv->bs0)
        return;
    // Both ends are read before a knot moves. Subtracting a + b takes the domain [a, b] to [-b,
    // -a], for example [1, 4] to [-4, -1], without reversing anything.
    const double a = bs_t0(crv->bs0), b = bs_t1(last_of(crv));
    NUX_SPLINE *s = crv->bs0;
    do {
        /* Every knot moves, the outer ones too, so that order is kept. */
        for (NUX_CNODE *nd = nux_cnd_bs_left(s); nd; nd = nd->next)
            if (nd->t && !(nd->prev && nd->prev->t == nd->t))
                *nd->t -= a + b;
        nux_bs_changed(s, NUX_CHG_DERIVED);
        s = s->next;
    } while (s && s != crv->bs0);
}

void nux_crv_rev_dir(NUX_CURVE *crv)
{
    if (!crv || !crv->bs0)
        return;
    // Reverses each spline and the order of the ring. Since all knots are negated, the parameters
    // still ascend: [0, 1], [1, 3] become [-3, -1], [-1, 0].
    NUX_SPLINE *first = crv->bs0;
    NUX_SPLINE *newfirst = last_of(crv);
    NUX_SPLINE *s = first;
    do {
        // The next spline is saved because the swap below overwrites the link.
        NUX_SPLINE *nx = s->next;
        nux_bs_rev_dir(s);
        s->next = s->prev;
        s->prev = nx;
        s = nx;
    } while (s && s != first);
    crv->bs0 = newfirst;
    if (!crv->bs)
        crv->bs = crv->bs0;
}

void nux_crv_dir_rev(NUX_CURVE *crv)
{
    if (!crv || !crv->bs0)
        return;
    const double t0 = bs_t0(crv->bs0);
    nux_crv_rev_dir(crv);
    nux_crv_re_par(t0, crv);
}

// Turns the ring so that it starts at the spline with the lowest start parameter. Returns 1 only
// when bs0 moved.
int nux_crv_set_bs0(NUX_CURVE *crv)
{
    if (!crv || crv->nbs < 2 || !crv->bs0 || nux_get_form_crv(crv) < 0)
        return 0;
    NUX_SPLINE *best = crv->bs0;
    for (NUX_SPLINE *s = crv->bs0->next; s && s != crv->bs0; s = s->next)
        if (bs_t0(s) < bs_t0(best))
            best = s;
    if (best == crv->bs0)
        return 0;
    crv->bs0 = best;
    return 1;
}

int nux_crv_split_bs_G1(NUX_CURVE *crv)
{
    if (!crv || !crv->bs0)
        return 0;
    // A single span has no interior knot at which it could be cut.
    if (crv->nbs == 1 && crv->bs0->n == 1)
        return 0;
    int splits = 0;
    NUX_SPLINE *s = crv->bs0;
    // The count and each next member are taken before cutting, as each cut puts a new spline into
    // the ring.
    const int members = crv->nbs;
    for (int k = 0; k < members && s; ++k) {
        NUX_SPLINE *nextmember = s->next;
        if (s->n > 1) {
            NUX_CNODE *nd = s->node0->next;
            while (nd && nd != s->noden) {
                /* Last node of this knot's run. */
                while (nd->next && nd->next != s->noden && nd->next->t == nd->t)
                    nd = nd->next;
                // nux_q_node_G1 is given only the spline, so the node to test is passed through
                // its cursor.
                s->node = nd;
                const double t = *nd->t;
                if (!nux_q_node_G1(s, NUX_tol_parall)) {
                    NUX_SPLINE *front = nullptr;
                    if (nux_bs_split(s, t, &front) == NUX_SPLIT_DONE) {
                        // s is now the part after the cut, so the curve must begin at the front
                        // piece if s was its first spline.
                        if (s == crv->bs0)
                            crv->bs0 = front;
                        ++crv->nbs;
                        ++splits;
                        // The piece in front has been checked already; the scan goes on at the
                        // first interior node of the rest.
                        nd = s->node0->next;
                        continue;
                    }
                }
                nd = nd->next;
            }
        }
        s = nextmember;
    }
    crv->bs = crv->bs0;
    if (splits)
        invalidate_box(crv->box);
    return splits;
}

void nux_crv_merge_bs_G1(NUX_CURVE *crv)
{
    if (!crv || crv->nbs < 2 || !crv->bs0)
        return;
    NUX_SPLINE *first = crv->bs0;
    NUX_SPLINE *p = first;
    NUX_SPLINE *c = p->next;
    bool cursor_gone = false;
    while (c && c != first && crv->nbs >= 2) {
        // c is deleted by a merge, so its successor is read first.
        NUX_SPLINE *after = c->next;
        if (nux_q_bs2_G1(p, c)) {
            // A merge needs equal degrees, so the lower one is raised. If that fails, the pair
            // stays separate and the walk moves on.
            while (p->m < c->m)
                if (nux_set_deg_bs(p, c->m) != 0)
                    break;
            while (c->m < p->m)
                if (nux_set_deg_bs(c, p->m) != 0)
                    break;
            if (p->m != c->m) {
                p = c;
                c = after;
                continue;
            }
            if (p->rat || c->rat) {
                nux_bs_make_rat(p);
                nux_bs_make_rat(c);
                if (p->rat != c->rat) {
                    if (p->rat == -1)
                        nux_bs_to_real(p);
                    if (c->rat == -1)
                        nux_bs_to_real(c);
                }
            }
            // The curve's cursor must not stay on a spline that the merge deletes; it is reset to
            // bs0 after the loop.
            if (crv->bs == c)
                cursor_gone = true;
            NUX_SPLINE *victim = c;
            nux_bs_merge(p, &victim);
            // p stays where it is, so it can take in the next spline as well. The joint from the
            // last spline back to the first is not tried.
            --crv->nbs;
            c = after;
        } else {
            p = c;
            c = after;
        }
    }
    if (cursor_gone || !crv->bs)
        crv->bs = crv->bs0;
    crv_changed(crv);
}

void nux_crv_bs_merge(double t, NUX_CURVE *crv)
{
    if (!crv || !crv->bs0)
        return;
    NUX_SPLINE *b = crv->bs0;
    int rmin = 0, rmax = 0;
    while (b->next && b->next != crv->bs0) {
        NUX_SPLINE *nx = b->next;
        int r = nux_bs_tmerge(b, &nx);
        if (r < rmin)
            rmin = r;
        if (r > rmax)
            rmax = r;
        // After a join, b stays and tries its new neighbour. When the join closed b, or was
        // refused, the walk goes on to the next spline.
        if (r == 0) {
            --crv->nbs;
        } else if (r > 0) {
            --crv->nbs;
            b = b->next;
        } else {
            b = b->next;
        }
    }
    // The old cursor may point to a spline that was merged away.
    crv->bs = crv->bs0;
    // A single remaining spline decides the form. Otherwise the form is -1 after a -2 from
    // nux_bs_tmerge or a join that came out closed, and 0 when the only refusals were over m or
    // rat.
    if (crv->nbs == 1)
        crv->form = nux_get_form_bs(crv->bs0);
    else
        crv->form = (rmin == -2 || rmax == 1) ? -1 : 0;
    invalidate_box(crv->box);
    nux_crv_re_par(t, crv);
}

// Moves the splines of b to the end of a and leaves b as an empty curve that the caller still has
// to delete. With a null the result is a copy, and b stays as it is.
NUX_CURVE *nux_crv_combine(NUX_CURVE *a, NUX_CURVE *b)
{
    if (!a)
        return b ? nux_crv_copy(b, nullptr) : nullptr;
    if (!b || !b->bs0)
        return a;
    if (!a->bs0) {
        if (b->box && nux_q_box_valid(b->box)) {
            if (!a->box)
                a->box = nux_bld_mmbox(b->dim);
            nux_box_copy(b->box, a->box, b->dim);
        } else {
            invalidate_box(a->box);
        }
        a->bs0 = b->bs0;
        a->bs = b->bs0;
        a->nbs = b->nbs;
    } else {
        // b is shifted to go on where a ends, unless a has form -1; then b keeps its own
        // parameters, which nux_crv_rem relies on.
        if (nux_get_form_crv(a) >= 0) {
            const double end = bs_t1(last_of(a));
            nux_crv_re_par(end, b);
        }
        // A valid box is kept by adding b's: dropping it would make the next
        // form check rebuild it from every span, which grows with each
        // append of a curve built piece by piece.
        nux_mmbox *bb = a->box && nux_q_box_valid(a->box) ? nux_box(b) : nullptr;
        if (bb && nux_q_box_valid(bb) && b->dim == a->dim)
            nux_box_box_join(a->box, bb, a->box, a->dim);
        else
            invalidate_box(a->box);
        nux_bs_app_bsl(a->bs0, b->bs0);
        a->nbs += b->nbs;
    }
    b->bs0 = b->bs = nullptr;
    b->nbs = 0;
    b->form = -2;
    a->form = -2;
    return a;
}

// Joins two curves at whichever ends meet. The result is one of the two objects, the other is
// deleted, and both caller pointers are cleared. If no ends meet, the answer is null and nothing
// has changed.
NUX_CURVE *nux_crv_chain_up(NUX_CURVE **ap, NUX_CURVE **bp)
{
    if (!ap || !bp || !*ap || !*bp)
        return nullptr;
    NUX_CURVE *a = *ap, *b = *bp;
    if (a->dim != b->dim || a->dim < 1 || a->dim > 64 || !a->bs0 || !b->bs0)
        return nullptr;
    const int d = a->dim;
    double as[64], ae[64], bs[64], be[64];
    nux_set_pt_soe_crv(a, 0, as);
    nux_set_pt_soe_crv(a, 1, ae);
    nux_set_pt_soe_crv(b, 0, bs);
    nux_set_pt_soe_crv(b, 1, be);
    auto meet = [d](const double *P, const double *Q) {
        double s = 0.0;
        for (int i = 0; i < d; ++i)
            s += (P[i] - Q[i]) * (P[i] - Q[i]);
        return s <= NUX_tol_dist2;
    };
    NUX_CURVE *res = nullptr, *gone = nullptr;
    // Only b is ever reversed, so a keeps its direction. The cases are b after a, b reversed after
    // a, b before a, and b reversed before a.
    if (meet(ae, bs)) {
        res = nux_crv_combine(a, b);
        gone = b;
    } else if (meet(ae, be)) {
        nux_crv_rev_dir(b);
        res = nux_crv_combine(a, b);
        gone = b;
    } else if (meet(as, be)) {
        res = nux_crv_combine(b, a);
        gone = a;
    } else if (meet(as, bs)) {
        nux_crv_rev_dir(b);
        res = nux_crv_combine(b, a);
        gone = a;
    } else {
        return nullptr;
    }
    nux_delete(&gone);
    *ap = *bp = nullptr;
    return res;
}

int nux_crv_split(NUX_CURVE *crv, double t, NUX_CURVE **front)
{
    if (front)
        *front = nullptr;
    if (!crv || !front || !crv->bs0 || !std::isfinite(t))
        return -1;
    // Stays valid after the cut, since nux_bs_split leaves the rear part in the old spline.
    NUX_SPLINE *last = last_of(crv);
    // A t just off either end may miss every spline, so the end spline is then chosen by
    // tolerance.
    if (!nux_find_bs(t, crv)) {
        if (std::fabs(t - bs_t1(last)) <= NUX_tol_knot)
            crv->bs = last;
        else if (std::fabs(t - bs_t0(crv->bs0)) <= NUX_tol_knot)
            crv->bs = crv->bs0;
        else
            return NUX_SPLIT_NOTHING_BEFORE;
    }
    NUX_SPLINE *s = crv->bs;
    NUX_SPLINE *piece = nullptr;
    int r = nux_bs_split(s, t, &piece);
    invalidate_box(crv->box);
    NUX_SPLINE *fstart = crv->bs0, *fend, *bstart;
    // The new piece stands right before s in the ring. It ends the front curve, and it also starts
    // it when s was the first spline.
    if (r == NUX_SPLIT_DONE) {
        if (s == crv->bs0)
            fstart = piece;
        fend = piece;
        // When no spline had to be cut, t lies on a joint, and the ring is only divided between
        // two splines. At the outer ends of the curve there is nothing to divide.
        bstart = s;
    } else if (r == NUX_SPLIT_NOTHING_BEFORE) {
        if (s == crv->bs0)
            return NUX_SPLIT_NOTHING_BEFORE;
        fend = s->prev;
        bstart = s;
    } else if (r == NUX_SPLIT_ALL_BEFORE) {
        if (s == last)
            return NUX_SPLIT_ALL_BEFORE;
        fend = s;
        bstart = s->next;
    } else {
        return -1;
    }
    NUX_SPLINE *bend = last;
    NUX_CURVE *fc = nux_bld_crv(crv->dim);
    // One ring becomes two, fstart to fend and bstart to bend. All four ends must be known by now,
    // because closing the rings overwrites the links they were found by.
    close_ring(fstart, fend);
    close_ring(bstart, bend);
    fc->bs0 = fc->bs = fstart;
    fc->nbs = count_ring(fstart);
    fc->form = -2;
    crv->bs0 = crv->bs = bstart;
    crv->nbs = count_ring(bstart);
    crv->form = -2;
    invalidate_box(crv->box);
    *front = fc;
    return NUX_SPLIT_DONE;
}

NUX_CURVE *nux_crv_div(NUX_CURVE *crv, double t)
{
    return nux_div_by_split(crv, t, nux_crv_split);
}

NUX_CURVE *nux_crv_trim(NUX_CURVE *crv, double a, double b)
{
    if (!crv || !crv->bs0)
        return nullptr;
    double dom[2];
    if (nux_dom_def_crv(crv, dom) != 0)
        return nullptr;
    // The range is clamped to the domain: -2 to 4 on [0, 10] becomes 0 to 4. An empty range gives
    // null before a copy is made.
    a = a < dom[0] ? dom[0] : (a > dom[1] ? dom[1] : a);
    b = b < dom[0] ? dom[0] : (b > dom[1] ? dom[1] : b);
    if (!(a < b))
        return nullptr;
    NUX_CURVE *cp = nux_crv_copy(crv, nullptr);
    if (!cp)
        return nullptr;
    return nux_keep_between(cp, a, b, nux_crv_split);
}

// Returns a new curve without the stretch from a to b and leaves crv alone. The result is null
// when nothing remains.
NUX_CURVE *nux_crv_rem(NUX_CURVE *crv, double a, double b)
{
    if (!crv || !crv->bs0)
        return nullptr;
    NUX_CURVE *cp = nux_crv_copy(crv, nullptr);
    if (!cp)
        return nullptr;
    /* cp keeps the part after b; before_b holds the rest. */
    NUX_CURVE *before_b = nullptr;
    int r = nux_crv_split(cp, b, &before_b);
    NUX_CURVE *after_b = cp;
    // Without a cut at b there is no new curve: cp as a whole is either the part before b or the
    // part after it.
    if (r == NUX_SPLIT_ALL_BEFORE) {
        before_b = cp;
        after_b = nullptr;
    } else if (r != NUX_SPLIT_DONE) {
        before_b = nullptr;
    }
    NUX_CURVE *front = nullptr;
    if (before_b) {
        int r2 = nux_crv_split(before_b, a, &front);
        if (r2 == NUX_SPLIT_ALL_BEFORE) {
            front = before_b;
            before_b = nullptr;
        }
    }
    // Nothing lies before a, so the part after b, which may be null, is the whole answer.
    if (!front) {
        if (before_b)
            nux_delete(&before_b);
        return after_b;
    }
    if (before_b)
        nux_delete(&before_b);
    if (!after_b)
        return front;
    // Form -1 keeps nux_crv_combine from shifting the second part, so the gap stays in the
    // parameters: removing 3 to 6 from [0, 10] leaves [0, 3] and [6, 10]. Then the form goes back
    // to unknown.
    front->form = -1;
    nux_crv_combine(front, after_b);
    front->form = -2;
    nux_delete(&after_b);
    return front;
}

// Snaps t to an end of the domain when it lies within the tolerance of it or beyond. Returns -1 at
// the start, 1 at the end, 0 inside and -2 without a usable curve; inside, t is left as it is.
int nux_q_t_crv_e(NUX_CURVE *crv, double *t)
{
    if (!crv || !t)
        return -2;
    double dom[2];
    if (nux_dom_def_crv(crv, dom) != 0)
        return -2;
    if (*t < dom[0] + NUX_tol_knot) {
        *t = dom[0];
        return -1;
    }
    if (*t > dom[1] - NUX_tol_knot) {
        *t = dom[1];
        return 1;
    }
    return 0;
}

int nux_dom_def_crv(const NUX_CURVE *crv, double *out)
{
    if (!crv || !crv->bs0 || !out)
        return -1;
    // A curve of one spline does not follow the links, as that spline may belong to another ring.
    NUX_SPLINE *last = crv->nbs == 1 ? crv->bs0 : last_of(crv);
    if (!crv->bs0->node0 || !last->noden)
        return -1;
    out[0] = bs_t0(crv->bs0);
    out[1] = bs_t1(last);
    return 0;
}

// Reports the non-empty span before the current one without setting the curve's cursors. Returns
// 0, with both outputs null, at the start of a curve that is not closed.
int nux_prev_span_crv(NUX_CURVE *crv, NUX_SPLINE **bs, NUX_CNODE **node)
{
    NUX_SPLINE *s;
    NUX_CNODE *nd;
    if (!span_cursor(crv, bs, node, &s, &nd))
        return 0;
    if (nd == s->node0) {
        if (s == crv->bs0 && nux_get_form_crv(crv) <= 0)
            return 0;
        // A closed curve wraps to its last span. With a single spline this is the spline itself,
        // so its links are not used.
        NUX_SPLINE *p = crv->nbs == 1 ? s : s->prev;
        return found_span(bs, node, p, span_back(p, p->noden->prev));
    }
    return found_span(bs, node, s, span_back(s, nd->prev));
}

int nux_next_span_crv(NUX_CURVE *crv, NUX_SPLINE **bs, NUX_CNODE **node)
{
    NUX_SPLINE *s;
    NUX_CNODE *nd;
    if (!span_cursor(crv, bs, node, &s, &nd))
        return 0;
    /* The last span: the last node before noden that starts a span. */
    NUX_CNODE *lastsp = span_back(s, s->noden->prev);
    // The cursor may also stand in the run of equal knots at the end of the spline, so the node
    // before noden and noden itself count as the last span too.
    if (nd == lastsp || nd == s->noden->prev || nd == s->noden) {
        if (s == last_of(crv) && nux_get_form_crv(crv) <= 0)
            return 0;
        NUX_SPLINE *q = crv->nbs == 1 ? s : s->next;
        return found_span(bs, node, q, span_fwd(q, q->node0));
    }
    return found_span(bs, node, s, span_fwd(s, nd->next));
}

/* ====================================================== compatible curves */

int nux_crv_refine(NUX_CURVE *crv, double tol, int count, const double *t)
{
    if (!crv || !crv->bs0 || (count > 0 && !t))
        return -1;
    // A negative tolerance asks for the default, which grows with the domain: over a length of 100
    // it is 100 times NUX_tol_knot.
    if (tol < 0.0) {
        double dom[2];
        tol = NUX_tol_knot;
        if (nux_dom_def_crv(crv, dom) == 0 && dom[1] - dom[0] > 1.0)
            tol *= dom[1] - dom[0];
    }
    // cur is kept from one value to the next, so ascending values pass the ring once. Values out
    // of order still work, as the walk can go back.
    NUX_SPLINE *cur = crv->bs0;
    for (int i = 0; i < count; ++i) {
        NUX_SPLINE *last = last_of(crv);
        while (cur != crv->bs0 && t[i] - tol <= bs_t0(cur))
            cur = cur->prev;
        while (cur != last && t[i] + tol >= bs_t1(cur))
            cur = cur->next;
        // A value within tol of an existing joint counts as already there and makes no cut.
        if (bs_t0(cur) + tol < t[i] && t[i] < bs_t1(cur) - tol) {
            NUX_SPLINE *front = nullptr;
            // The result names the value that failed: a failure at t[2] returns -3. Earlier cuts
            // remain.
            if (nux_bs_split(cur, t[i], &front) != NUX_SPLIT_DONE)
                return -(i + 1);
            ++crv->nbs;
            if (cur == crv->bs0)
                crv->bs0 = front;
            crv_changed(crv);
        }
    }
    if (!crv->bs)
        crv->bs = crv->bs0;
    return 0;
}

// Cuts the curves so that they all have joints at the same parameters and hence the same number of
// splines. Returns 0, or -(i + 1) for the curve i that was null, empty or failed to refine.
int nux_crv_compat_nbs(int count, NUX_CURVE **crvs)
{
    if (count < 1)
        return 0;
    if (!crvs)
        return -1;
    for (int i = 0; i < count; ++i)
        if (!crvs[i] || !crvs[i]->bs0)
            return -(i + 1);
    for (int i = 1; i < count; ++i)
        if (nux_get_form_crv(crvs[i]) == -1)
            nux_crv_re_par(bs_t0(crvs[i]->bs0), crvs[i]);
    double d0[2] = {0.0, 0.0};
    nux_dom_def_crv(crvs[0], d0);
    double c = NUX_tol_knot;
    if (d0[1] - d0[0] >= 1.0)
        c *= d0[1] - d0[0];
    bool differ = false;
    for (int i = 1; i < count; ++i) {
        double di[2] = {0.0, 0.0};
        nux_dom_def_crv(crvs[i], di);
        if (std::fabs(di[0] - d0[0]) > c || std::fabs(di[1] - d0[1]) > c)
            differ = true;
    }
    // Joints can only be compared over a common domain. If one differs by more than the tolerance,
    // all curves are mapped to [0, 1], and the tolerance no longer needs scaling.
    if (differ) {
        for (int i = 0; i < count; ++i)
            nux_crv_chv_ln(crvs[i], 0.0, 1.0);
        c = NUX_tol_knot;
    }
    int maxn = 0, total = 0;
    for (int i = 0; i < count; ++i) {
        if (crvs[i]->nbs > maxn)
            maxn = crvs[i]->nbs;
        total += crvs[i]->nbs;
    }
    if (maxn <= 1)
        return 0;
    /* Interior joints, merged from the last curve to the first. */
    void *scratch = nullptr;
    // A curve has one interior joint fewer than splines, so total bounds the merged list as well.
    double *joints = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * (total + 1)));
    double *mine = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * (total + 1)));
    double *merged = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * (total + 1)));
    int nj = 0;
    auto interior = [](NUX_CURVE *cv, double *out) {
        int k = 0;
        // The interior joints are the starts of all splines but the first, and they come out in
        // ring order.
        for (NUX_SPLINE *s = cv->bs0->next; s && s != cv->bs0; s = s->next)
            out[k++] = bs_t0(s);
        return k;
    };
    nj = interior(crvs[count - 1], joints);
    for (int i = count - 2; i >= 0; --i) {
        const int nm = interior(crvs[i], mine);
        // Joints of two curves closer than c count as one. Over [0, 3], joints at 1 in one curve
        // and at 2 in the other merge to 1, 2, and each curve ends up with three splines.
        const int nmerged = nux_merge_sorted_arrays(c, joints, nj, mine, nm, merged);
        std::memcpy(joints, merged, sizeof(double) * (size_t)nmerged);
        nj = nmerged;
    }
    int res = 0;
    for (int i = count - 1; i >= 0 && res == 0; --i)
        if (nux_crv_refine(crvs[i], c, nj, joints) != 0)
            res = -(i + 1);
    nux_alloca_end(&scratch);
    return res;
}

int nux_crv_compat(int count, NUX_CURVE **crvs)
{
    int r = nux_crv_compat_nbs(count, crvs);
    if (r != 0 || count < 2)
        return r;
    double d0[2] = {0.0, 0.0};
    nux_dom_def_crv(crvs[0], d0);
    double b = NUX_tol_knot;
    if (d0[1] - d0[0] >= 1.0)
        b *= d0[1] - d0[0];
    b *= 0.5;
    NUX_CURVE *lastc = crvs[count - 1];
    // A failure is only remembered. The loops must run to their end so that each bs0 comes round
    // to its first spline again.
    int failed = 0;
    // The step before gave all curves the same number of splines, so one count serves for all of
    // them and splines at the same position belong together.
    const int members = lastc->nbs;
    for (int pass = 0; pass < 2; ++pass) {
        const int upto = pass == 0 ? count - 2 : count - 3;
        for (int k = 0; k < members; ++k) {
            for (int i = upto; i >= 0; --i)
                if (nux_bs_compat_eps(lastc->bs0, b, crvs[i]->bs0, b) != 0)
                    failed = 1;
            /* One member on, in every curve. */
            for (int i = 0; i < count; ++i)
                crvs[i]->bs0 = crvs[i]->bs0->next;
        }
    }
    for (int i = 0; i < count; ++i) {
        crvs[i]->bs = crvs[i]->bs0;
        invalidate_box(crvs[i]->box);
        crvs[i]->form = -2;
    }
    return failed;
}

/* ============================================================ curve lists */

NUX_CRVS *nux_crvl_app_crv(NUX_CRVS_LIST *list, void *obj)
{
    if (!list || !obj)
        return nullptr;
    // The tail is found from crvs0, because list->crvs is a cursor that can stand on any link.
    NUX_CRVS *last = list->crvs0;
    while (last && last->next)
        last = last->next;
    NUX_CRVS *l = nux_bld_crvs(nullptr, last, obj);
    if (!list->crvs0)
        list->crvs0 = l;
    ++list->n;
    return l;
}

NUX_CURVE *nux_crv_crvl(NUX_CRVS_LIST *list)
{
    if (!list || list->n < 1 || !list->crvs0)
        return nullptr;
    // All splines are gathered into one curve, whose parameters nux_crv_app_bs makes continuous.
    // The list is used up: its links and objects are deleted, while the empty list itself stays.
    NUX_CURVE *res = nullptr;
    NUX_CRVS *l = list->crvs0;
    while (l) {
        NUX_CRVS *nx = l->next;
        NUX_CURVE *c = static_cast<NUX_CURVE *>(l->crv);
        if (c && nux_id_object(c) == NUX_CURVE_ID) {
            if (!res)
                res = nux_bld_crv(c->dim);
            if (c->bs0) {
                // The ring is taken out of c first, since c is deleted with its link below.
                NUX_SPLINE *ring = c->bs0;
                c->bs0 = c->bs = nullptr;
                c->nbs = 0;
                nux_crv_app_bs(res, ring);
            }
        }
        nux_delete(&l->crv);
        void *p = l;
        nux_dal_mem(&p, (int)sizeof(NUX_CRVS));
        l = nx;
    }
    list->crvs0 = list->crvs = nullptr;
    list->n = 0;
    return res;
}

NUX_CRVS_LIST *nux_crvl_crv(double t, NUX_CURVE *c, int merge, NUX_CRVS_LIST **listp)
{
    if (!c || !c->bs0)
        return nullptr;
    NUX_CRVS_LIST *list = listp ? *listp : nullptr;
    if (!list) {
        list = nux_bld_crvl(nullptr);
        if (listp)
            *listp = list;
    }
    auto append = [&](NUX_CURVE *nc) {
        NUX_CRVS *l = nux_crvl_app_crv(list, nc);
        list->crvs = l;
    };
    // A connected curve or a single spline is copied, and c stays whole. In the other case the
    // splines themselves are moved into the new curves, and c ends up empty.
    if (nux_get_form_crv(c) != -1 || c->nbs == 1) {
        NUX_CURVE *cp = nux_crv_copy(c, nullptr);
        if (merge)
            nux_crv_bs_merge(t, cp);
        else
            nux_crv_re_par(t, cp);
        append(cp);
        return list;
    }
    const int d = c->dim;
    if (d < 1 || d > 64)
        return list;
    double S[64], E[64], P[64];
    auto close = [d](const double *A, const double *B) {
        double s = 0.0;
        for (int i = 0; i < d; ++i)
            s += (A[i] - B[i]) * (A[i] - B[i]);
        return s <= NUX_tol_machsqrt;
    };
    // bs0 moves on before s is detached, as detaching makes s its own neighbour.
    auto take = [&](NUX_SPLINE *s) {
        if (s == c->bs0)
            c->bs0 = s->next != s ? s->next : nullptr;
        detach(s);
        --c->nbs;
    };
    // Each round starts a new curve with the first remaining spline and extends it at both ends; S
    // and E are its current start and end points. Splines running 0 to 1, 5 to 6 and 1 to 2 give
    // one curve from 0 to 2 and a second from 5 to 6.
    while (c->bs0) {
        NUX_CURVE *nc = nux_bld_crv(d);
        append(nc);
        NUX_SPLINE *s0 = c->bs0;
        take(s0);
        nc->bs0 = nc->bs = s0;
        nc->nbs = 1;
        nux_set_pt_soe_bs(s0, 0, S);
        nux_set_pt_soe_bs(s0, 1, E);
        bool moved = true;
        while (moved && c->bs0) {
            moved = false;
            NUX_SPLINE *s = c->bs0;
            const int cnt = c->nbs;
            // One turn through the remaining splines. After a hit the search starts over, because
            // the end has moved and a spline passed over earlier may now fit.
            for (int i = 0; i < cnt && c->bs0; ++i) {
                NUX_SPLINE *nx = s->next;
                nux_set_pt_soe_bs(s, 0, P);
                if (close(P, E)) {
                    take(s);
                    nux_bs_app_bsl(nc->bs0, s);
                    ++nc->nbs;
                    nux_set_pt_soe_bs(s, 1, E);
                    moved = true;
                    break;
                }
                nux_set_pt_soe_bs(s, 1, P);
                // In a ring, the place before the first spline is also the place after the last,
                // so s is appended and then made the first. Splines are not reversed to fit.
                if (close(P, S)) {
                    take(s);
                    nux_bs_app_bsl(nc->bs0, s);
                    nc->bs0 = s;
                    ++nc->nbs;
                    nux_set_pt_soe_bs(s, 0, S);
                    moved = true;
                    break;
                }
                s = nx;
            }
        }
        nc->bs = nc->bs0;
        if (merge)
            nux_crv_bs_merge(t, nc);
        else
            nux_crv_re_par(t, nc);
        nc->form = -2;
    }
    // The rings now belong to the new curves, so c keeps no pointer into them.
    c->bs0 = c->bs = nullptr;
    c->nbs = 0;
    crv_changed(c);
    return list;
}

void nux_crvl_split_crvs_g1(NUX_CRVS_LIST *list)
{
    if (!list || !list->crvs0)
        return;
    /* The links held at the start, in order. */
    int count = 0;
    // New links are inserted during the work, so the original ones are noted first. The pieces cut
    // from a link are dealt with in its own turn.
    for (NUX_CRVS *l = list->crvs0; l; l = l->next)
        ++count;
    void *scratch = nullptr;
    NUX_CRVS **links = static_cast<NUX_CRVS **>(nux_alloca(&scratch, (int)sizeof(NUX_CRVS *) * count));
    int i = 0;
    for (NUX_CRVS *l = list->crvs0; l; l = l->next)
        links[i++] = l;
    for (int k = 0; k < count; ++k) {
        NUX_CRVS *link = links[k];
        list->crvs = link;
        // Each pass looks for the first break, cuts there and goes on with the rest in a new link,
        // until no break is found or a cut fails.
        for (;;) {
            NUX_CURVE *c = static_cast<NUX_CURVE *>(link->crv);
            if (!c || nux_id_object(c) != NUX_CURVE_ID || !c->bs0)
                break;
            const int d = c->dim;
            if (d < 1 || d > 64)
                break;
            double brk = 0.0;
            bool found = false;
            NUX_SPLINE *s = c->bs0;
            for (int j = 0; j < c->nbs && !found; ++j, s = s->next) {
                c->bs = s;
                double Tr[64], Tl[64];
                for (NUX_CNODE *nd = s->node0->next; nd && nd != s->noden && !found; nd = nd->next) {
                    // Only the last node of a run is tested, so a multiple knot is looked at once.
                    if (nd->next && nd->next->t == nd->t)
                        continue;
                    const double t = *nd->t;
                    // A knot without a tangent on its right side counts as a break. Otherwise the
                    // tangents from both sides are compared.
                    int r = nux_eval1_t(t, c, Tr);
                    if (r < 0) {
                        brk = t;
                        found = true;
                    } else if (r > 0 && nux_evalb1_t(t, c, Tl) >= 0) {
                        double dot = 0.0;
                        for (int q = 0; q < d; ++q)
                            dot += Tr[q] * Tl[q];
                        // For unit tangents the product is 1 when the direction goes on unchanged
                        // and 0 at a right-angled corner; below the tolerance the curve is cut.
                        if (dot < NUX_tol_parall) {
                            brk = t;
                            found = true;
                        }
                    }
                }
                // The joints between splines are tested like interior knots. The last spline is
                // left out, so a joint that closes the curve is not examined.
                if (!found && j + 1 < c->nbs) {
                    const double t = bs_t1(s);
                    int r = nux_eval1_t(t, c, Tr);
                    if (r < 0) {
                        brk = t;
                        found = true;
                    } else if (nux_evalb1_t(t, c, Tl) >= 0) {
                        double dot = 0.0;
                        for (int q = 0; q < d; ++q)
                            dot += Tr[q] * Tl[q];
                        if (dot < NUX_tol_parall) {
                            brk = t;
                            found = true;
                        }
                    }
                }
            }
            if (!found)
                break;
            NUX_CURVE *front = nullptr;
            if (nux_crv_split(c, brk, &front) != NUX_SPLIT_DONE)
                break;
            /* The part before the break stays in the link, the rest goes
             * into a new link after it. */
            link->crv = front;
            // nux_crv_split leaves the rest in c, so c moves to the new link and the front part
            // takes its old place, which keeps the list in curve order.
            NUX_CRVS *nl = nux_bld_crvs(link->next, link, c);
            ++list->n;
            link = nl;
            list->crvs = nl;
        }
    }
    nux_alloca_end(&scratch);
}

} // extern "C"
