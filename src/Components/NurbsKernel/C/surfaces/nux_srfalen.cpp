// Arc-length compatible section families and the surfaces through them.
#include "NurbsKernel/C/surfaces/nux_srfalen.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_degree.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_ptdir.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srfskin.h"

namespace {

// Makes the sections of a curve share breakpoints at matching relative arc lengths, so that a
// surface can be lofted through them. Copies are split into Bezier spans and their knots rewritten
// as length fractions in [0, 1]. A sweep from 0 to 1 then takes the nearest next breakpoint, snaps
// or inserts it in the sections, and bisects the finished span where equal parameters still
// disagree in length. The sweep relies on the current interval being a single span in the
// sections, starting at their cur node. Search failures collect in one error flag shared through
// the context.
struct srfalen_sec {
    NUX_SPLINE *bs;
    // With knots in [0, 1], a parameter step dt stands for arc length L * dt; snapping a
    // breakpoint rescales it.
    double L;      // nominal length
    NUX_CNODE *cur; // start node of the current Bezier span
};

struct srfalen_ctx {
    std::vector<srfalen_sec> s;
    double x;
    int *err;
};

// The node holding breakpoint value x (within a knot tolerance), else null.
NUX_CNODE *srfalen_node_at(NUX_SPLINE *bs, double x)
{
    NUX_CNODE *best = nullptr;
    double gap = 1e-9 * (1.0 + std::fabs(x));
    for (NUX_CNODE *n = bs->node0; n; n = n->next) {
        const double g = std::fabs(*n->t - x);
        // Accepting ties moves the match on to the last node among equal knot values.
        if (g <= gap) {
            gap = g;
            best = n;
        }
        if (n == bs->noden)
            break;
    }
    return best;
}

// Parameter at arc length s from the start of the span of bs at node,
// the span's nominal length being L; false when the search failed.
bool srfalen_param(NUX_SPLINE *bs, NUX_CNODE *node, double s, double L, double *t)
{
    // The length search works from the spline's current node, so that is borrowed for the call and
    // put back.
    NUX_CNODE *saved = bs->node;
    bs->node = node;
    double P[4];
    int err = 0;
    *t = *node->t;
    nux_crvp_fs_sp(bs, s, L, 10.0 * NUX_tol_dist, P, t, &err);
    bs->node = saved;
    return err == 0;
}

// A breakpoint of full multiplicity at parameter p, then given knot k.
void srfalen_break(NUX_SPLINE *bs, double p, double k)
{
    // At full multiplicity the spans on both sides are independent Bezier pieces, so renaming the
    // knot from p to k changes the parameterisation but leaves the shape alone.
    nux_bs_add_knot(p, bs->m, bs, NUX_tol_knot);
    NUX_CNODE *n = srfalen_node_at(bs, p);
    if (n)
        *n->t = k;
    nux_bs_changed(bs, NUX_CHG_DERIVED);
}

// Start node of the span of bs holding t (from the left of t's span).
NUX_CNODE *srfalen_span(NUX_SPLINE *bs, double t)
{
    NUX_CNODE *start = bs->node0;
    for (NUX_CNODE *n = bs->node0; n && n != bs->noden; n = n->next)
        if (*n->t <= t && *n->next->t > *n->t)
            start = n;
    return start;
}

// Parameters p_i at fraction f of [a, s] in every section; false when a
// search failed. The spread goes to *spread.
bool srfalen_spread(srfalen_ctx &c, double a, double s, double f, std::vector<double> &p,
                    double *spread)
{
    p.assign(c.s.size(), 0.0);
    double lo = 1e300, hi = -1e300;
    bool ok = true;
    for (size_t i = 0; i < c.s.size(); ++i) {
        NUX_SPLINE *bs = c.s[i].bs;
        NUX_CNODE *n = srfalen_span(bs, a + f * (s - a));
        const double L = c.s[i].L;
        // Takes [a, s] to be one span of length L * (s - a). With L = 10, a = 0.2, s = 0.6 and f =
        // 0.25 it looks for the point 1 unit into a span of 4; a section running evenly by length
        // answers 0.3.
        if (!srfalen_param(bs, n, L * f * (s - a), L * (s - a), &p[i]))
            ok = false;
        lo = p[i] < lo ? p[i] : lo;
        hi = p[i] > hi ? p[i] : hi;
    }
    *spread = hi - lo;
    return ok;
}

// Splits [a, s] at its middle in the sections together, so their span counts grow in step, until
// the parameters at a half, a quarter and three quarters of the length agree within 0.9 x.
void srfalen_refine(srfalen_ctx &c, double a, double s, int depth)
{
    if (!(s - a > NUX_tol_knot))
        return;
    if (depth >= NUX_ALBS_MAX_DEPTH) {
        *c.err = 1;
        return;
    }
    const double t = 0.5 * (a + s), lim = 0.9 * c.x;
    std::vector<double> p, q;
    double sp = 0;
    if (!srfalen_spread(c, a, s, 0.5, p, &sp)) {
        *c.err = 1;
        return;
    }
    if (sp < lim) {
        double s1 = 0, s2 = 0;
        // The quarter points go into q because p must keep the midpoint parameters for the split
        // below.
        const bool ok1 = srfalen_spread(c, a, s, 0.25, q, &s1);
        if (ok1 && s1 < lim) {
            const bool ok2 = srfalen_spread(c, a, s, 0.75, q, &s2);
            if (ok2 && s2 < lim)
                return;
            if (!ok2)
                *c.err = 1;
        } else if (!ok1) {
            *c.err = 1;
        }
    }
    for (size_t i = 0; i < c.s.size(); ++i)
        srfalen_break(c.s[i].bs, p[i], t);
    // The flag may also stem from an earlier length or search failure; the recursion then ends
    // after this one split.
    if (*c.err)
        return;
    srfalen_refine(c, a, t, depth + 1);
    srfalen_refine(c, t, s, depth + 1);
}

void srfalen_free_ring(std::vector<NUX_SPLINE *> &v)
{
    // Links are cleared first so that deleting one spline cannot reach its neighbours through
    // them.
    for (NUX_SPLINE *&s : v) {
        s->next = s->prev = nullptr;
        nux_delete(&s);
    }
}

} // namespace

extern "C" {

void nux_bs_Bez_to_pc_al(NUX_LBS *rec, NUX_SPLINE *bs, double *min)
{
    if (!rec || !bs || !bs->node0 || !bs->noden || !(rec->length > 0))
        return;
    *bs->node0->t = 0.0;
    double sum = 0;
    NUX_LSP *first = rec->lsp;
    // Stops before the last segment, whose end is set to exactly 1 and so takes no rounding from
    // the sum. Lengths 2, 3, 5 give knots 0, 0.2, 0.5, 1 and lower *min to 0.2 at most.
    for (NUX_LSP *l = first; l && l->next && l->next != first; l = l->next) {
        const double f = l->length / rec->length;
        sum += f;
        if (l->node && l->node->next)
            *l->node->next->t = sum;
        if (min && f < *min)
            *min = f;
    }
    *bs->noden->t = 1.0;
}

NUX_SPLINE *nux_bs_cmp_albs(NUX_CURVE *crv, double x, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!crv || crv->dim != 3 || crv->nbs < 2 || !crv->bs0)
        return nullptr;
    if (x <= 0)
        x = 0.05;
    srfalen_ctx c;
    c.x = x;
    c.err = err;
    std::vector<NUX_SPLINE *> copies;
    int mmax = 0;
    bool rational = false;
    double total = 0, fmin = 1.0;
    NUX_SPLINE *b = crv->bs0;
    for (int k = 0; k < crv->nbs && b; ++k, b = b->next) {
        mmax = b->m > mmax ? b->m : mmax;
        rational = rational || b->rat != 0;
        NUX_SPLINE *cp = nux_bs_copy(b, nullptr, nullptr);
        if (!cp) {
            srfalen_free_ring(copies);
            return nullptr;
        }
        copies.push_back(cp);
        // Order matters: splitting first makes the record's segments match Bezier spans, and the
        // knots are rewritten from the record before the change is reported.
        nux_bs_Bez_spans(cp);
        int count = 0;
        const double L = nux_len_bs(cp, NUX_tol_dist, &count);
        if (count)
            *err = 1;
        total += L;
        auto *rec = static_cast<NUX_LBS *>(nux_sub_str_get(&cp->sub_str, NUX_SUB_STR_LBS));
        nux_bs_Bez_to_pc_al(rec, cp, &fmin);
        nux_bs_changed(cp, NUX_CHG_DERIVED);
        c.s.push_back({cp, L, cp->node0});
    }
    const double mean = total / (double)copies.size();
    // Snap window: x = 0.05 gives 0.005. The cap at half the smallest fraction keeps it narrower
    // than the spans that set fmin.
    double eps = x > 0.1 ? 0.01 : 0.1 * x;
    if (eps > 0.5 * fmin)
        eps = 0.5 * fmin;

    // Sweep example with a window of 0.005: breakpoints 0, 0.4, 1 and 0, 0.402, 0.7, 1. The first
    // pass has d = 0.4 and snaps 0.402 to it; the next has d = 0.7 and inserts it in the first
    // section.
    double bpt = 0.0;
    for (;;) {
        double d = 1e300;
        for (const srfalen_sec &s : c.s)
            d = std::fmin(d, *s.cur->next->t);
        for (srfalen_sec &s : c.s) {
            const double g = *s.cur->next->t;
            if (g < d + eps) {
                // The knot moves but the curve does not, so the nominal length is adjusted: 0.402
                // to 0.4 multiplies it by 0.998, while a section already at d keeps its value.
                s.L *= 1.0 - (g - d);
                *s.cur->next->t = d;
            } else {
                double p = 0;
                if (!srfalen_param(s.bs, s.cur, s.L * (d - bpt), s.L * (g - bpt), &p))
                    *err = 1;
                srfalen_break(s.bs, p, d);
            }
        }
        srfalen_refine(c, bpt, d, 0);
        // Move on to the span starting at d (the bisection may have put
        // breakpoints inside [bpt, d]); stop at the last one.
        bool last = false;
        for (srfalen_sec &s : c.s) {
            NUX_CNODE *n = s.cur;
            // Comparing with d exactly works because snapping and inserting both store d itself in
            // the knot.
            while (n && n != s.bs->noden && !(*n->t >= d && n->next && *n->next->t > *n->t))
                n = n->next;
            if (!n || n == s.bs->noden || !n->next)
                last = true;
            else
                s.cur = n;
        }
        if (last)
            break;
        bpt = d;
    }
    // Degrees may still differ: compare the Bezier spans.
    const int n0 = nux_n_sp_in_bs(copies[0]);
    bool same = true;
    for (NUX_SPLINE *s : copies)
        same = same && nux_n_sp_in_bs(s) == n0;
    // This path returns null without setting *err, so callers have to test the pointer too.
    if (!same) {
        srfalen_free_ring(copies);
        return nullptr;
    }
    for (NUX_SPLINE *s : copies) {
        if (s->m < mmax)
            nux_set_deg_bs(s, mmax);
        if (rational && !s->rat)
            nux_bs_make_rat(s);
        // One common range keeps the matched knots equal: lengths 8 and 12 put both sections on
        // [0, 10].
        nux_bs_chv_ln(s, 0.0, mean);
        s->node = s->node0;
    }
    // Closes the ring; the modulo joins the last copy to the first. The caller owns the copies.
    for (size_t k = 0; k < copies.size(); ++k) {
        copies[k]->next = copies[(k + 1) % copies.size()];
        copies[k]->prev = copies[(k + copies.size() - 1) % copies.size()];
    }
    return copies[0];
}

NUX_SURFACE *nux_srf_rul_albs(NUX_CURVE *crv, double x, int *err)
{
    int dummy;
    if (!err)
        err = &dummy;
    *err = 0;
    if (!crv || crv->dim != 3 || crv->nbs < 2)
        return nullptr;
    NUX_SPLINE *ring = nux_bs_cmp_albs(crv, x > 0 ? x : 0.05, err);
    if (!ring)
        return nullptr;
    NUX_SURFACE *S = nux_srf_lin_cmp_bs(crv->nbs, ring);
    std::vector<NUX_SPLINE *> all;
    // The pointers are gathered before anything is deleted, since freeing clears the next links.
    // The ring is temporary and the surface is what the caller receives.
    NUX_SPLINE *b = ring;
    for (int k = 0; k < crv->nbs && b; ++k, b = b->next)
        all.push_back(b);
    srfalen_free_ring(all);
    return S;
}

} // extern "C"
