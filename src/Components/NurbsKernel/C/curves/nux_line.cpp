/* Straight lines, polylines and the generic parameter iterations. */
#include "NurbsKernel/C/curves/nux_line.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_cubic.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_cvint.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_spline.h"

using namespace nuxcv;

namespace {

/* ------------------------------------------------ single-spline iteration */

struct Bracket {
    // Bounds gathered on the current span: lo is the largest parameter whose step did not point
    // down, hi the smallest whose step did. The point looked for is taken to lie between them.
    bool has_lo = false, has_hi = false;
    double lo = 0.0, hi = 0.0;
    // Resetting the flags is enough, since lo and hi are not read until their flag is set again.
    void clear() { has_lo = has_hi = false; }
};

/* -------------------------------------------------- simultaneous iteration */

/* One parameter of nux_gen_iter_crv: a spline entry, or a curve entry on
 * the curve's current spline. */
struct Entry {
    // For a curve entry the spline is looked up anew on each call, because apply can move the
    // curve to another spline in between.
    NUX_SPLINE *bs(nux_gen_iter_data *r) const
    {
        return curve ? r->crv_list[index]->bs : r->bs_list[index];
    }
    // Returns a reference into the record, so a write through it moves the parameter that the
    // callbacks see.
    double &t(nux_gen_iter_data *r) const { return curve ? r->crv_t[index] : r->bs_t[index]; }
    double p(nux_gen_iter_data *r) const { return curve ? r->crv_t_new[index] : r->bs_t_new[index]; }
    int form(nux_gen_iter_data *r) const { return curve ? r->crv_form[index] : r->bs_form[index]; }
    bool curve;
    int index;
};

// Also resets s->node when is_span rejects it, so that the bounds handed out and the node that
// apply steps from belong together.
void span_of(NUX_SPLINE *s, double *s0, double *s1)
{
    NUX_CNODE *nd = s->node;
    if (!is_span(s, nd)) {
        nd = first_span(s);
        s->node = nd;
    }
    *s0 = *nd->t;
    *s1 = *nd->next->t;
}

/* Places the entry's parameter in its span and returns its side flag. */
int place(NUX_SPLINE *s, double *t)
{
    nux_find_cnode(*t, s);
    if (!is_span(s, s->node))
        s->node = first_span(s);
    const double a = t0_of(s), b = t1_of(s);
    if (*t > b) {
        *t = b;
        s->node = last_span(s);
        return 1;
    }
    if (*t < a) {
        *t = a;
        s->node = first_span(s);
        return -1;
    }
    const double s0 = *s->node->t, s1 = *s->node->next->t;
    // Within the knot tolerance of a span end the parameter counts as being on that end, though
    // its value is kept. A further step outwards then crosses into the neighbouring span at once
    // instead of stopping at the knot first.
    if (*t < s0 + NUX_tol_knot)
        return -1;
    if (*t > s1 - NUX_tol_knot)
        return 1;
    return 0;
}

/* Applies the damped step c to one entry (proposal p) and updates its side
 * flag f, moving to neighbouring spans and splines as the rules say. */
void apply(nux_gen_iter_data *r, const Entry &e, double c, int *f)
{
    NUX_SPLINE *s = e.bs(r);
    double &t = e.t(r);
    const double p = e.p(r);
    double s0, s1;
    span_of(s, &s0, &s1);
    const bool closed = e.form(r) >= 1;
    // The undamped proposal p picks the branch; the damped c only decides whether the span end is
    // reached in this pass. On span [0, 1], p 2.5 and c 1.001 give t 1 and flag 1. If the next
    // proposal is again above 1, the entry enters the next span at its lower end with flag -1.
    if (p > s1) {
        if (*f != 1) {
            if (c > s1 - NUX_tol_knot) {
                t = s1;
                *f = 1;
            } else {
                t = c;
                *f = 0;
            }
            return;
        }
        NUX_CNODE *nx = next_span(s, s->node);
        if (nx) {
            s->node = nx;
            t = *nx->t;
            *f = -1;
            return;
        }
        // An open entry on its last span stays pinned there, with parameter and flag unchanged.
        if (!closed)
            return;
        if (e.curve) {
            NUX_CURVE *crv = r->crv_list[e.index];
            // A curve goes on to its next spline, or to the first one when there is none. The
            // parameter is set to the start of that spline's own domain, so its value may jump.
            NUX_SPLINE *ns = crv->bs->next ? crv->bs->next : crv->bs0;
            crv->bs = ns;
            ns->node = first_span(ns);
            t = t0_of(ns);
        } else {
            s->node = first_span(s);
            t = t0_of(s);
        }
        *f = -1;
        return;
    }
    if (p < s0) {
        if (*f != -1) {
            if (c < s0 + NUX_tol_knot) {
                t = s0;
                *f = -1;
            } else {
                t = c;
                *f = 0;
            }
            return;
        }
        NUX_CNODE *pv = prev_span(s, s->node);
        if (pv) {
            s->node = pv;
            t = *pv->next->t;
            *f = 1;
            return;
        }
        if (!closed)
            return;
        if (e.curve) {
            NUX_CURVE *crv = r->crv_list[e.index];
            NUX_SPLINE *ps = crv->bs->prev ? crv->bs->prev : crv->bs0;
            crv->bs = ps;
            ps->node = last_span(ps);
            t = t1_of(ps);
        } else {
            s->node = last_span(s);
            t = t1_of(s);
        }
        *f = 1;
        return;
    }
    // p is inside the span here and c lies between t and p, so the node can stay.
    t = c;
    *f = 0;
}

double dist_pts(const double *a, const double *b, int dim)
{
    return dist(a, b, dim);
}

} // namespace

extern "C" {

// Each pass asks step for a proposal p, limits the move to the current span and evaluates error at
// the result. A knot is crossed in two passes: the first stops at the span end, the second changes
// the node but keeps t. On span [0, 1], t 0.6 and p 1.4 give t 1; another p above 1 then selects
// the next span with t still 1.
int nux_bs_it(NUX_SPLINE *bs, double *tp, nux_bs_it_fn step, nux_bs_it_fn error, void *data,
              int budget, int extra)
{
    if (!bs || !tp || !step || !error || !bs->node0 || !bs->noden)
        return -1;
    const int form = nux_get_form_bs(bs);
    // Taken before the search below, so this is the span the spline was on when called, not
    // necessarily the one holding *tp.
    NUX_CNODE *const initial = bs->node;
    double t = *tp;
    // d tells where t sits in its span: 1 at the upper end, -1 at the lower end, 0 when it is not
    // known to be at either.
    int d;
    const double a = t0_of(bs), b = t1_of(bs);
    if (t > b) {
        t = b;
        bs->node = last_span(bs);
        d = 1;
    } else if (t < a) {
        t = a;
        bs->node = first_span(bs);
        d = -1;
    } else {
        nux_find_cnode(t, bs);
        if (!is_span(bs, bs->node))
            bs->node = first_span(bs);
        d = 0;
    }
    if (!bs->node)
        return -1;
    NUX_CNODE *node = bs->node;
    int fail = 0;
    double e = error(bs, t, data, &fail);
    if (fail)
        return -1;
    Bracket br;
    // g governs the refill of the budget: 2 in the first pass, 1 while refills are allowed, 0 once
    // they are barred for good.
    int g = 2;
    int K = budget;
    // Counts the steps taken from a point whose error is already below 1. With extra 0 there is
    // still one such step, budget permitting, even when the start value is good enough.
    int X = extra + 1;
    while (X > 0) {
        if (K <= 0)
            break;
        --K;
        NUX_CNODE *saved = node;
        bs->node = node;
        fail = 0;
        const double p = step(bs, t, data, &fail);
        if (fail)
            return -1;
        if (p < t) {
            if (!br.has_hi || t < br.hi) {
                br.hi = t;
                br.has_hi = true;
            }
        } else if (!br.has_lo || t > br.lo) {
            br.lo = t;
            br.has_lo = true;
        }
        double u = t;
        bool ended = false;
        // A proposal outside the bracket is replaced by the midpoint, so the range halves instead
        // of the steps swinging to and fro. With lo 0.2, hi 0.6 and p 0.9, u becomes 0.4. Both
        // bounds stem from the current span, because the bracket is cleared on leaving it.
        if (br.has_lo && br.has_hi && (p > br.hi || p < br.lo)) {
            u = 0.5 * (br.lo + br.hi);
            d = 0;
        } else {
            bool moved = false, up = false;
            const double s0 = *node->t, s1 = *node->next->t;
            if (p > t) {
                up = true;
                if (d != 1) {
                    u = p;
                    d = 0;
                    if (p >= s1) {
                        u = s1;
                        d = 1;
                    }
                } else {
                    br.clear();
                    NUX_CNODE *nx = next_span(bs, node);
                    if (nx) {
                        node = nx;
                        u = t;
                        d = -1;
                        moved = true;
                    } else if (form < 1) {
                        // An open spline has nothing beyond its last span, so the loop stops with
                        // t and e as they are.
                        ended = true;
                    } else {
                        node = first_span(bs);
                        u = a;
                        d = -1;
                        moved = true;
                    }
                }
            } else {
                if (d != -1) {
                    u = p;
                    d = 0;
                    if (p <= s0) {
                        u = s0;
                        d = -1;
                    }
                } else {
                    br.clear();
                    NUX_CNODE *pv = prev_span(bs, node);
                    if (pv) {
                        node = pv;
                        u = t;
                        d = 1;
                        moved = true;
                    } else if (form < 1) {
                        ended = true;
                    } else {
                        node = last_span(bs);
                        u = b;
                        d = 1;
                        moved = true;
                    }
                }
            }
            if (!ended) {
                if (!moved) {
                    if (g != 0)
                        g = 1;
                } else if (g == 2) {
                    g = 1;
                } else if (up && g == 1 && node != initial) {
                    // After the first pass, a move up into a span other than the initial one
                    // restores the whole budget, so a long spline can be walked span by span.
                    // Moving down or coming back to the initial span sets g to 0, which keeps a
                    // closed spline from being circled without limit.
                    g = 1;
                    K = budget;
                } else {
                    g = 0;
                }
            }
        }
        if (ended)
            break;
        bs->node = node;
        fail = 0;
        const double e2 = error(bs, u, data, &fail);
        // *tp keeps its old value on failure, but bs->node may already have moved.
        if (fail)
            return -1;
        // e still belongs to the old t. Once it is below 1, a step that raises it is dropped: the
        // saved node is put back and t has not been changed yet. With e 0.5, an e2 of 0.7 ends the
        // loop, while 0.3 is accepted and uses up one of X.
        if (e < 1.0) {
            if (e2 > e) {
                node = saved;
                break;
            }
            --X;
        }
        t = u;
        e = e2;
    }
    bs->node = node;
    *tp = t;
    return e <= 1.0 ? 0 : 1;
}

int nux_gen_iter_crv(nux_gen_iter_data *r)
{
    if (!r || r->n_bs < 0 || r->n_crv < 0 || r->n_bs > NUX_GEN_ITER_MAX ||
        r->n_crv > NUX_GEN_ITER_MAX || !r->eval_fn || !r->step_fn)
        return -1;
    r->abort = 0;
    const int n = r->n_bs + r->n_crv;
    Entry ents[2 * NUX_GEN_ITER_MAX];
    int side[2 * NUX_GEN_ITER_MAX];
    int side_saved[2 * NUX_GEN_ITER_MAX];
    double t_saved[2 * NUX_GEN_ITER_MAX];
    NUX_CNODE *node_saved[2 * NUX_GEN_ITER_MAX];
    NUX_SPLINE *bs_saved[2 * NUX_GEN_ITER_MAX];
    for (int i = 0; i < n; ++i) {
        ents[i].curve = i >= r->n_bs;
        ents[i].index = ents[i].curve ? i - r->n_bs : i;
        if (ents[i].curve) {
            NUX_CURVE *c = r->crv_list[ents[i].index];
            if (!c || !c->bs0)
                return -1;
            if (!c->bs)
                c->bs = c->bs0;
        }
        NUX_SPLINE *s = ents[i].bs(r);
        if (!s || !s->node0 || !s->noden || !first_span(s))
            return -1;
        side[i] = place(s, &ents[i].t(r));
    }
    r->eval_fn(r);
    if (r->abort)
        return -1;
    // best is the lowest error so far and judges the trials; last is the error of the latest trial
    // and decides the return value.
    double best = r->error;
    double last = 0.0;
    int budget = r->max_iter;
    while (r->extra_iter > 0 && budget > 0) {
        --budget;
        r->step_fn(r);
        if (r->abort)
            return -1;
        // One factor serves all parameters, so the joint step keeps its direction. The entry that
        // would leave its span first sets it, with a margin of a thousandth of the span so that
        // apply sees the end reached. Span [0, 1], t 0.5 and p 2.5 give 0.501 / 2 = 0.2505, hence
        // c 1.001. An entry already waiting at its end gives a factor near 0, so the pass in which
        // it crosses hardly moves entries inside their spans.
        double lambda = 1.0;
        for (int i = 0; i < n; ++i) {
            NUX_SPLINE *s = ents[i].bs(r);
            double s0, s1;
            span_of(s, &s0, &s1);
            const double t = ents[i].t(r), p = ents[i].p(r);
            const double margin = 0.001 * (s1 - s0);
            if (p > s1 && p > t)
                lambda = std::fmin(lambda, (s1 - t + margin) / (p - t));
            else if (p < s0 && p < t)
                lambda = std::fmin(lambda, (t - s0 + margin) / (t - p));
        }
        // apply changes parameters, flags, nodes and a curve's current spline, so all four are
        // saved before the first trial.
        for (int i = 0; i < n; ++i) {
            side_saved[i] = side[i];
            t_saved[i] = ents[i].t(r);
            NUX_SPLINE *s = ents[i].bs(r);
            bs_saved[i] = s;
            node_saved[i] = s->node;
        }
        bool retry;
        do {
            for (int i = 0; i < n; ++i) {
                // The proposals are read again on a retry, so eval_fn must leave bs_t_new and
                // crv_t_new as step_fn filled them.
                const double t = ents[i].t(r), p = ents[i].p(r);
                apply(r, ents[i], t + lambda * (p - t), &side[i]);
            }
            r->eval_fn(r);
            if (r->abort)
                return -1;
            last = r->error;
            // The negated comparison makes a NaN error count as no progress too. Starting from 1,
            // lambda runs through 0.5, 0.25, 0.125 and 0.0625; that fifth trial is not repeated
            // and stands even if it is no better.
            retry = !(r->error < best) && lambda > 0.1;
            if (retry) {
                /* Back to where the pass started, spans and splines included,
                 * so that every parameter stays inside its span. */
                for (int i = 0; i < n; ++i) {
                    side[i] = side_saved[i];
                    ents[i].t(r) = t_saved[i];
                    if (ents[i].curve)
                        r->crv_list[ents[i].index]->bs = bs_saved[i];
                    bs_saved[i]->node = node_saved[i];
                }
                lambda *= 0.5;
            }
            // best still has its value from before this pass, so extra_iter is not used up by the
            // pass that first brings the error below 1. After that each trial costs one.
            if (best < 1.0)
                --r->extra_iter;
        } while (retry && r->extra_iter > 0);
        if (r->error < best)
            best = r->error;
    }
    return std::fabs(last) <= 1.0 ? 0 : 1;
}

/* ------------------------------------------------------------------ lines */

NUX_SPLINE *nux_bs_line_2pt(const double *P0, const double *P1, int dim)
{
    if (!P0 || !P1 || dim < 1)
        return nullptr;
    const double d = dist_pts(P0, P1, dim);
    // The length becomes the parameter range, so the line has unit speed: (0, 0) to (3, 4) runs
    // over [0, 5]. The negated test also turns away a NaN length.
    if (!(d >= NUX_tol_dist))
        return nullptr;
    return nux_bs_line_t2pt(0.0, d, P0, P1, dim);
}

// Tests neither the distance of the points nor the order of t0 and t1. Both callers in this file
// check the distance beforehand.
NUX_SPLINE *nux_bs_line_t2pt(double t0, double t1, const double *P0, const double *P1, int dim)
{
    if (!P0 || !P1 || dim < 1)
        return nullptr;
    NUX_SPLINE *bs = nux_bld_bs(dim, nullptr, nullptr, 1, 1, 1, 0, 0);
    if (!bs)
        return nullptr;
    std::memcpy(bs->node0->Pw, P0, sizeof(double) * (size_t)dim);
    std::memcpy(bs->noden->Pw, P1, sizeof(double) * (size_t)dim);
    nux_cnode_bld_t(bs->node0, t0);
    nux_cnode_bld_t(bs->noden, t1);
    bs->node = bs->node0;
    return bs;
}

NUX_SPLINE *nux_bs_linear(NUX_CP_LIST *list)
{
    if (!list || list->n < 2 || !list->cp1 || list->dim < 1)
        return nullptr;
    const int dim = list->dim;
    int count = 0;
    for (NUX_CPOINT *p = list->cp1; p && count < list->n; p = p->next) {
        ++count;
        // One pair of neighbours within the distance tolerance rejects the whole list; points are
        // not merged. The last counted point is not compared with its successor.
        if (p->next && count < list->n && dist2(p->P, p->next->P, dim) <= NUX_tol_dist2)
            return nullptr;
    }
    if (count < 2)
        return nullptr;
    // The chain may end before list->n points, so the count actually walked sizes the spline.
    NUX_SPLINE *bs = nux_bld_bs(dim, nullptr, nullptr, count == 2 ? 1 : 0, 1, count - 1, 0, 0);
    if (!bs)
        return nullptr;
    bs->node = bs->node0;
    nux_set_lin_coef(bs, count, list->cp1);
    nux_set_bs_kn(bs, list->cp1, 0);
    bs->node = bs->node0;
    // A polyline back at its start is closed; form 0 would fail the check.
    if (count > 2) {
        nux_set_form_bs_invalid(bs);
        nux_get_form_bs(bs);
    }
    return bs;
}

NUX_CURVE *nux_crv_line_2pt(const double *P0, const double *P1, int dim)
{
    NUX_SPLINE *bs = nux_bs_line_2pt(P0, P1, dim);
    return bs ? nux_crv_bs(bs) : nullptr;
}

NUX_CURVE *nux_crv_line_t2pt(double t0, double t1, const double *P0, const double *P1, int dim)
{
    if (!P0 || !P1 || dim < 1 || dist2(P0, P1, dim) <= NUX_tol_dist2)
        return nullptr;
    NUX_SPLINE *bs = nux_bs_line_t2pt(t0, t1, P0, P1, dim);
    return bs ? nux_crv_bs(bs) : nullptr;
}

NUX_CURVE *nux_crv_linear(NUX_CP_LIST *list)
{
    if (!list)
        return nullptr;
    NUX_SPLINE *bs = nux_bs_linear(list);
    NUX_CURVE *c = bs ? nux_crv_bs(bs) : nullptr;
    // The spline's form was settled in nux_bs_linear; when it is not 0, the curve's own form is
    // worked out anew to go with it.
    if (c && bs->form != 0) {
        nux_set_form_crv_invalid(c);
        nux_get_form_crv(c);
    }
    return c;
}

} // extern "C"
