/* Geometric slots of the NUX_SPLINE class: check, compare, copy, print,
 * display, box, affine maps, closest point, point test, activity,
 * evaluation, spans and split. */
#include "NurbsKernel/C/curves/nux_bsclass.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/curves/nux_bsquery.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/objects/nux_file.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/curves/nux_spanidx.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/curves/nux_splint.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/objects/nux_vec.h"

namespace {

// Largest dimension the fixed stack arrays below can hold. Functions that use such arrays test the
// dimension against it first or leave out the step that needs them.
constexpr int kMaxDim = 64;

// Receives the Bezier pieces to draw. While it is null the display functions return -1.
nux_display_bez_fn g_display_bez = nullptr;

NUX_SPLINE *as_bs(void *obj)
{
    return static_cast<NUX_SPLINE *>(obj);
}

using nuxsp::step;

/* ---------------------------------------------------------------- check */

/* Runs the tests; verbose prints every failing message and goes on where
 * the structure allows it. Returns the first failing number (0 sound). */
int run_checks(NUX_SPLINE *bs, bool verbose, int indent)
{
    // The tests share one pattern: the condition, then ck.fail(number), which decides whether to
    // stop. A quiet check returns at the first failure, while a verbose one may carry on, so later
    // code cannot assume that earlier tests passed.
    nuxsp::Checker ck{bs, verbose, indent};
    if (ck.bad_class_rec(NUX_SPLINE_ID, NUX_POB1_ID, "NUX_SPLINE"))
        return ck.first;
    // Cleared when noden is not n steps from node0. The later tests on homogeneous denominators,
    // form and kinks depend on that and are skipped.
    bool structure = true;
    if (!bs->node0 && ck.fail(2))
        return ck.first;
    if (!bs->noden && ck.fail(3))
        return ck.first;
    if (bs->dim < 1 && ck.fail(4))
        return ck.first;
    if (bs->m < 1 && ck.fail(5))
        return ck.first;
    if (bs->n < 1 && ck.fail(6))
        return ck.first;
    if ((bs->rat < -1 || bs->rat > 1) && ck.fail(7))
        return ck.first;
    if ((bs->form < -2 || bs->form > 2) && ck.fail(8))
        return ck.first;
    if ((bs->ctype < 0 || bs->ctype > 255) && ck.fail(9))
        return ck.first;
    // A verbose run can get this far with null ends or illegal counts, and the walks below would
    // not work on those.
    if (!bs->node0 || !bs->noden || bs->m < 1 || bs->n < 1 || bs->dim < 1)
        return ck.done();
    const int m = bs->m, n = bs->n;
    // A spline of degree m has exactly m - 1 nodes outside the domain on each side: 2 for a cubic,
    // none for degree 1.
    int left = 0;
    for (NUX_CNODE *p = bs->node0->prev; p; p = p->prev)
        ++left;
    if (left < m - 1 && ck.fail(10))
        return ck.first;
    if (left > m - 1 && ck.fail(11))
        return ck.first;
    if (!bs->node0->next) {
        ck.fail(12);
        return ck.done();
    }
    NUX_CNODE *e = step(bs->node0, n);
    if (!e) {
        ck.fail(13);
        return ck.done();
    }
    if (e != bs->noden) {
        ck.fail(14);
        structure = false;
        if (!verbose)
            return ck.first;
    }
    int right = 0;
    for (NUX_CNODE *p = bs->noden->next; p; p = p->next)
        ++right;
    if (right < m - 1 && ck.fail(15))
        return ck.first;
    if (right > m - 1 && ck.fail(16))
        return ck.first;
    // A null cursor is allowed. One that is set has to point at a node of this very chain, as
    // evaluation starts from it.
    NUX_CNODE *leftmost = nux_cnd_bs_left(bs);
    if (bs->node) {
        bool found = false;
        for (NUX_CNODE *p = leftmost; p; p = p->next)
            if (p == bs->node)
                found = true;
        if (!found && ck.fail(17))
            return ck.first;
    }
    bool knots = true;
    for (NUX_CNODE *p = leftmost; p; p = p->next)
        if (!p->t)
            knots = false;
    // The tests that follow dereference the knots, so the check ends here even in verbose mode.
    if (!knots) {
        ck.fail(18);
        return ck.done();
    }
    // Written as a negated comparison so that a NaN knot fails as well.
    if (!(*bs->noden->t > *bs->node0->t) && ck.fail(19))
        return ck.first;
    bool runs_ok = true, order_ok = true;
    // Takes the knots run by run, a run being the nodes that share one t pointer. Consecutive runs
    // must differ by more than NUX_tol_knot, so equal values held in separate doubles count as a
    // fault in the order, not as a multiple knot.
    for (NUX_CNODE *p = leftmost; p;) {
        int run = 0;
        const double *t = p->t;
        NUX_CNODE *q = p;
        while (q && q->t == t) {
            ++run;
            q = q->next;
        }
        if (run > m)
            runs_ok = false;
        if (q && !(*q->t > *t + NUX_tol_knot))
            order_ok = false;
        p = q;
    }
    if (!runs_ok && ck.fail(20))
        return ck.first;
    if (!order_ok && ck.fail(21))
        return ck.first;
    bool pw = true;
    for (NUX_CNODE *p = bs->node0; p; p = p->next)
        if (!p->Pw)
            pw = false;
    if (!pw) {
        ck.fail(22);
        return ck.done();
    }
    const int d = bs->dim;
    // Real-form weights must each be positive. In homogeneous form a single weight may be zero or
    // negative while the denominator stays positive, so the other branch looks at the denominator
    // where it can be known.
    if (bs->rat == 1) {
        for (NUX_CNODE *p = bs->node0; p; p = p->next)
            if (!(p->Pw[d] > 0.0)) {
                if (ck.fail(23))
                    return ck.first;
                break;
            }
    } else if (bs->rat == -1 && structure) {
        /* Denominators at runs of m equal knots are weights there. */
        for (NUX_CNODE *p = leftmost; p;) {
            int run = 0;
            const double *t = p->t;
            NUX_CNODE *q = p, *lastn = p;
            while (q && q->t == t) {
                ++run;
                lastn = q;
                q = q->next;
            }
            // At a knot of multiplicity m the curve passes through the control point on the last
            // node of the run, so that point's weight is the denominator there. Nodes left of
            // node0 have no point and are passed over.
            if (run == m && lastn->Pw && !(lastn->Pw[d] > 0.0)) {
                if (ck.fail(26))
                    return ck.first;
                break;
            }
            p = q;
        }
        // The evaluations below work on the span at the cursor, so the cursor is moved and put
        // back on each way out.
        NUX_CNODE *saved = bs->node;
        double W[kMaxDim + 1];
        if (d <= kMaxDim) {
            NUX_CPOINT pt = {nullptr, nullptr, W};
            // With fewer than m equal knots the start is not a control point, so the denominator
            // has to be evaluated.
            if (nux_mlt_kn_bs(bs->node0) != m) {
                bs->node = bs->node0;
                if (nux_eval_hspan(*bs->node0->t, 0, bs, &pt) != 0 || !(W[d] > 0.0))
                    if (ck.fail(24)) {
                        bs->node = saved;
                        return ck.first;
                    }
            }
            if (nux_mlt_kn_bs(nux_cnd_bs_right(bs)) != m) {
                // The end of the domain is evaluated on the last span of positive length, found by
                // stepping back over empty ones.
                NUX_CNODE *sp = bs->noden->prev;
                while (sp != bs->node0 && sp->t == sp->next->t)
                    sp = sp->prev;
                bs->node = sp;
                if (nux_eval_hspan(*bs->noden->t, 0, bs, &pt) != 0 || !(W[d] > 0.0))
                    if (ck.fail(25)) {
                        bs->node = saved;
                        return ck.first;
                    }
            }
        }
        bs->node = saved;
    }
    if (bs->form > -2 && structure) {
        // The form as it is worked out, at tolerances in proportion to a
        // spline under unit size: a cut of small spheres, fitted at unit
        // size and scaled back, kept the open form of a piece whose ends
        // came within the distance tolerance.
        const int stored = bs->form;
        const bool had_box = bs->box != nullptr;
        // Clearing the form makes nux_set_form_bs work it out afresh. The stored value goes back
        // afterwards, so checking does not alter the spline.
        bs->form = -2;
        nux_set_form_bs(bs);
        const int f = bs->form;
        bs->form = stored;
        // Working out the form may create a box; one that was not there before is removed again.
        if (!had_box && bs->box)
            nux_db_mmbox(&bs->box, bs->dim);
        // For a closed spline of degree 1 the quiet check accepts both 1 and 2. In verbose mode,
        // and in the other cases, the stored form must match exactly.
        bool ok = verbose || !(f > 0 && m == 1) ? bs->form == f : (bs->form == 1 || bs->form == 2);
        if (!ok && ck.fail(27))
            return ck.first;
    }
    const int ct = bs->ctype;
    if (ct >= 0 && ct <= 5) {
    } else if (ct == NUX_C2_CUBIC) {
        if (m != 3 && ck.fail(29))
            return ck.first;
    } else if (ct >= NUX_POWER && ct <= NUX_BEZIER01) {
        // The type is set to 0 during the call so that nux_q_Bez has to judge the knots and cannot
        // rely on the very flag under test.
        bs->ctype = 0;
        const int bez = nux_q_Bez(bs);
        bs->ctype = ct;
        if (!bez && ck.fail(28))
            return ck.first;
    } else {
        if (ck.fail(30))
            return ck.first;
    }
    // Runs for degree 2 and up, and when kinks are forbidden. The power types are left out because
    // their coefficients are not control points.
    if (m >= 2 && nux_bs_check_kinks_forbidden() && structure && ct != NUX_POWER &&
        ct != NUX_POWER01 && ct != NUX_POWER_STD) {
        NUX_CNODE *saved = bs->node;
        const int g1 = nux_q_G1(bs);
        bs->node = saved;
        if (!g1 && ck.fail(31))
            return ck.first;
    }
    return ck.done();
}

int bs_check(void *obj)
{
    return run_checks(as_bs(obj), false, 0);
}

int bs_check_print(void *obj, int indent)
{
    return run_checks(as_bs(obj), true, indent);
}

/* -------------------------------------------------------------- compare */

int bs_compare(void *pa, void *pb)
{
    NUX_SPLINE *a = as_bs(pa), *b = as_bs(pb);
    if (a->dim != b->dim)
        return 1;
    if (a->ctype != b->ctype)
        return 2;
    // Compares the worked-out forms, so a spline whose form is still unknown can match one whose
    // form is already stored.
    if (nux_get_form_bs(a) != nux_get_form_bs(b))
        return 3;
    if (a->m != b->m)
        return 4;
    if (a->n != b->n)
        return 5;
    if (a->rat != b->rat)
        return 6;
    if (!a->node0 || !a->noden || !b->node0 || !b->noden)
        return 10;
    const double La = *a->noden->t - *a->node0->t, Lb = *b->noden->t - *b->node0->t;
    // The knot tolerance grows with the longer domain: for lengths 10 and 8 it is 10 times
    // NUX_tol_knot.
    const double c = NUX_tol_knot * std::fabs(La > Lb ? La : Lb);
    if (std::fabs(Lb - La) > c)
        return 7;
    NUX_CNODE *x = nux_cnd_bs_left(a), *y = nux_cnd_bs_left(b);
    const int K = a->n + 2 * a->m - 1;
    for (int i = 0; i < K; ++i) {
        if (!x || !y || !x->t || !y->t)
            return 10;
        // Knots are compared by value, not relative to the start. Domains [0, 1] and [5, 6] pass
        // the length test but differ here and give 8.
        if (std::fabs(*x->t - *y->t) > c)
            return 8;
        if (x->next && x->next->t == x->t && !(y->next && y->next->t == y->t))
            return 9;
        x = x->next;
        y = y->next;
    }
    const int pd = nux_bs_pd(a);
    // Scale of the point tolerance: the squared diagonal of whichever box is at hand, but at least
    // 1. Sides of 3 and 4 give 25; without a valid box it stays 1.
    double s = 1.0;
    const nux_mmbox *box = a->box ? a->box : b->box;
    if (box && nux_q_box_valid(box)) {
        double q = 0.0;
        for (int i = 0; i < a->dim; ++i)
            q += (box->max[i] - box->min[i]) * (box->max[i] - box->min[i]);
        s = q > 1.0 ? q : 1.0;
    }
    const double tol = s * NUX_tol_mach;
    x = a->node0;
    y = b->node0;
    for (int i = 0; i < a->n + a->m; ++i, x = x ? x->next : nullptr, y = y ? y->next : nullptr) {
        if (!x || !y || !x->Pw || !y->Pw)
            return 11;
        // Starts at minus the squared tolerance, so the running sum turns positive as soon as the
        // squared distance exceeds it and the remaining coordinates can be skipped.
        double sum = -tol * tol;
        bool diff = false;
        for (int q = 0; q < pd; ++q) {
            double dd = x->Pw[q] - y->Pw[q];
            sum += dd * dd;
            if (sum > 0.0) {
                diff = true;
                break;
            }
        }
        if (diff)
            return 11;
    }
    return 0;
}

/* ----------------------------------------------------------------- copy */

void *bs_copy(void *obj)
{
    NUX_SPLINE *bs = as_bs(obj);
    if (!bs->node0)
        return nullptr;
    NUX_SPLINE *cp = nux_bld_bs(bs->dim, nullptr, nullptr, bs->ctype, bs->m, bs->n, bs->rat, bs->form);
    if (!cp)
        return nullptr;
    // Gives the copy its knots before its points are filled in. The points are then copied node by
    // node, both chains starting at node0.
    nux_set_bs_dup_kn(bs, cp);
    const int pd = nux_bs_pd(bs);
    for (NUX_CNODE *s = bs->node0, *d = cp->node0; s && d; s = s->next, d = d->next)
        if (s->Pw)
            std::memcpy(d->Pw, s->Pw, sizeof(double) * (size_t)pd);
    // A box is copied as it stands, even one marked invalid, which saves working out a valid one
    // again.
    if (bs->box) {
        cp->box = nux_bld_mmbox(bs->dim);
        nux_box_copy(bs->box, cp->box, bs->dim);
    }
    // The copy's cursor starts at the first span, wherever the source's cursor was.
    cp->node = cp->node0;
    return cp;
}

/* ---------------------------------------------------------------- print */

const char *ctype_name(int c)
{
    switch (c) {
    case 0:
        return "nothing special";
    case 1:
        return "LINE";
    case 2:
        return "PARABOLA";
    case 3:
        return "CIRCLE";
    case 4:
        return "ELLIPSE";
    case 5:
        return "HYPERBOLA";
    case NUX_C2_CUBIC:
        return "C2_CUBIC";
    case NUX_POWER:
        return "POWER";
    case NUX_POWER01:
        return "POWER01";
    case NUX_BEZIER:
        return "BEZIER";
    case NUX_BEZIER01:
        return "BEZIER01";
    case NUX_POWER_STD:
        return "POWER_STD";
    default:
        return "?UNKNOWN?";
    }
}

void print_point(const double *P, int k)
{
    nux_prstr("{");
    if (!P) {
        nux_prstr(" NULL ");
    } else {
        for (int i = 0; i < k; ++i)
            nux_prstrf(i + 1 < k ? " %g," : " %g ", P[i]);
    }
    nux_prstr("}");
}

int bs_print(void *obj, int level)
{
    // Level 0 prints nothing, 1 the header fields, 2 adds the box, the knots and the first and
    // last control points, and other levels print all the points.
    if (level == 0)
        return 0;
    NUX_SPLINE *bs = as_bs(obj);
    nux_prstrf("dimension: %d\n", bs->dim);
    nux_prstrf("degree %d  spans %d\n", bs->m, bs->n);
    nux_prstrf("->rat %d (", bs->rat);
    nux_prstr(bs->rat == 0 ? "not rational)\n"
                           : bs->rat == 1 ? "non-homogeneous rational)\n"
                                          : bs->rat == -1 ? "homogeneous rational)\n" : "Illegal value)\n");
    nux_prstrf("B-spline type: %d (%s)\n", bs->ctype, ctype_name(bs->ctype));
    nux_prstrf("->form %d  (", bs->form);
    nux_prstr(bs->form == 0 ? "open)\n"
              : bs->form == 1 ? "closed)\n"
              : bs->form == 2 ? "closed with periodic control data)\n"
              : bs->form == -2 ? "invalid)\n"
                               : "Illegal value)\n");
    nux_prstrf("->prev %p  ->next %p\n", (void *)bs->prev, (void *)bs->next);
    if (level == 1)
        return 0;
    if (bs->box)
        nux_box_print(bs->box, bs->dim);
    if (!bs->node0)
        return 0;
    // Goes back the m - 1 nodes that must precede node0, to begin with the first knot. A shorter
    // chain is reported and ends the print.
    NUX_CNODE *p = bs->node0;
    for (int i = 0; i < bs->m - 1; ++i) {
        if (!p->prev) {
            nux_prstr("This bspline data structure contains errors.\n");
            return -1;
        }
        p = p->prev;
    }
    nux_prstr("knot vector (multiplicity) value\n");
    const int K = bs->n + 2 * bs->m - 1;
    int seen = 0, on_line = 0;
    while (p && seen < K) {
        int run = 0;
        const double *t = p->t;
        // Stopping at K keeps an overlong chain from printing more knots than the spline should
        // have.
        while (p && p->t == t && seen < K) {
            ++run;
            ++seen;
            p = p->next;
        }
        nux_prstrf(on_line ? "  (%d) %g" : "(%d) %g", run, t ? *t : 0.0);
        if (++on_line == 5) {
            nux_prstr("\n");
            on_line = 0;
        }
    }
    if (on_line)
        nux_prstr("\n");
    if (seen < K) {
        nux_prstr("Not enough knots\n");
        return -1;
    }
    const int pd = nux_bs_pd(bs);
    nux_prstr("\nControl points:");
    if (level == 2) {
        nux_prstr(" ");
        print_point(bs->node0->Pw, pd);
        nux_prstr(", ");
        if (bs->n + bs->m > 2)
            nux_prstrf("... ( %d control points ) ..., ", bs->n + bs->m - 2);
        // The last control point sits m - 1 nodes beyond noden.
        NUX_CNODE *last = step(bs->noden, bs->m - 1);
        print_point(last ? last->Pw : nullptr, pd);
        nux_prstr("\n");
    } else {
        nux_prstr("\n\n");
        int i = 0;
        for (NUX_CNODE *q = bs->node0; q; q = q->next, ++i) {
            nux_prstrf("%3d: ", i);
            print_point(q->Pw, pd);
            nux_prstr("\n");
        }
    }
    return 0;
}

/* ------------------------------------------------------------------ box */

/* de Casteljau at the middle: the m + 1 points P (pd doubles each, m <= 64)
 * split into the left and right halves L and R. */
void bez_halves(int m, int pd, const double *P, double *L, double *R)
{
    // Working copy, so that P stays intact. It has room for 65 points, which is degree 64.
    double T[(kMaxDim + 1) * 65];
    std::memcpy(T, P, sizeof(double) * (size_t)((m + 1) * pd));
    for (int i = 0; i < pd; ++i) {
        L[i] = T[i];
        R[m * pd + i] = T[m * pd + i];
    }
    // After each level the first remaining point belongs to the left half and the last one to the
    // right. Scalar points 0, 2, 0 give L = 0, 1, 1 and R = 1, 1, 0, and the halves share the
    // middle point.
    for (int lev = 1; lev <= m; ++lev) {
        // Going upward is right here: T[j + 1] is still the previous level's value when T[j] is
        // replaced.
        for (int j = 0; j <= m - lev; ++j)
            for (int i = 0; i < pd; ++i)
                T[j * pd + i] = 0.5 * (T[j * pd + i] + T[(j + 1) * pd + i]);
        for (int i = 0; i < pd; ++i) {
            L[lev * pd + i] = T[i];
            R[(m - lev) * pd + i] = T[(m - lev) * pd + i];
        }
    }
}

/* Box of a one-span homogeneous Bezier by subdivision where the weights
 * change sign. false on failure. */
bool rat_bez_box(int dim, int m, const double *P, double *mn, double *mx, bool *started, int depth)
{
    const int pd = dim + 1;
    const double w0 = P[dim], wm = P[m * pd + dim];
    // The end weights are values of the denominator. If they differ in sign or one is zero, the
    // denominator vanishes on the interval and the curve has no bounded box.
    if (!((w0 > 0.0 && wm > 0.0) || (w0 < 0.0 && wm < 0.0)))
        return false;
    int k = 0;
    for (; k <= m; ++k) {
        const double w = P[k * pd + dim];
        // Stops at the first weight that is zero or of the other sign. Points taken before the
        // stop stay in the box, which can make it larger than the halves alone would.
        if (!((w > 0.0) == (w0 > 0.0)) || w == 0.0)
            break;
        for (int i = 0; i < dim; ++i) {
            const double v = P[k * pd + i] / w;
            if (!*started || v < mn[i])
                mn[i] = v;
            if (!*started || v > mx[i])
                mx[i] = v;
        }
        *started = true;
    }
    // With weights of one sign, even all negative, the curve lies in the convex hull of its
    // projected points, so their box contains it.
    if (k > m)
        return true;
    // Limits the recursion where the denominator gets so near zero that halving does not settle
    // the signs.
    if (depth >= 64)
        return false;
    /* Split in the middle and box both halves. */
    double L[(kMaxDim + 1) * 65], R[(kMaxDim + 1) * 65];
    if (m > 64 || dim > kMaxDim)
        return false;
    bez_halves(m, pd, P, L, R);
    // Both halves extend the same min and max through the shared started flag, and one failure
    // fails the whole box.
    return rat_bez_box(dim, m, L, mn, mx, started, depth + 1) &&
           rat_bez_box(dim, m, R, mn, mx, started, depth + 1);
}

nux_mmbox *bs_box(void *obj)
{
    NUX_SPLINE *bs = as_bs(obj);
    const int d = bs->dim;
    if (d < 1)
        return nullptr;
    if (!bs->box)
        bs->box = nux_bld_mmbox(d);
    // A valid box is returned without looking at the points, so code that moves points must update
    // the box or mark it invalid.
    if (nux_q_box_valid(bs->box))
        return bs->box;
    // Power coefficients do not enclose the curve, so no box can be read from them.
    if (bs->ctype == NUX_POWER || bs->ctype == NUX_POWER01 || bs->ctype == NUX_POWER_STD)
        return nullptr;
    if (!bs->node0)
        return nullptr;
    if (nux_q_bs_prc(bs)) {
        if (nux_bs_box_prc(bs, 0, bs->box) == 0)
            return bs->box;
    }
    // Homogeneous points with a weight that is not positive cannot simply be divided out, so such
    // a spline is cut into pieces or subdivided.
    if (bs->rat == -1) {
        NUX_CNODE *bad = nullptr;
        for (NUX_CNODE *p = bs->node0; p; p = p->next)
            if (p->Pw && !(p->Pw[d] > 0.0)) {
                bad = p;
                break;
            }
        if (bad) {
            if (bs->n > 1) {
                NUX_SPLINE *cp = static_cast<NUX_SPLINE *>(bs_copy(bs));
                // The copy is cut only to box its pieces: splitting must not
                // work out its form from the very box being computed here.
                nux_set_form_bs_value(cp, bs->form == 2 ? 2 : 0);
                // Cuts at the knot of the offending point when it lies strictly inside the domain,
                // and otherwise at the first knot after node0.
                NUX_CNODE *at = bad;
                if (at == bs->node0 || !at->t || *at->t <= *bs->node0->t || *at->t >= *bs->noden->t)
                    at = bs->node0->next;
                NUX_SPLINE *front = nullptr;
                nux_bs_split(cp, *at->t, &front);
                nux_mmbox *b1 = front ? nux_box(front) : nullptr;
                // Nothing cut off: the copy is the spline itself again.
                nux_mmbox *b2 = front ? nux_box(cp) : nullptr;
                nux_mmbox *res = nullptr;
                // Both pieces need a box; nux_box on a piece can lead back here and cut it
                // further. If one is missing, this box is marked invalid again.
                if (front && b1 && b2) {
                    nux_box_box_join(b1, b2, bs->box, d);
                    res = bs->box;
                } else {
                    bs->box->min[0] = 1.0;
                    bs->box->max[0] = -1.0;
                }
                if (front)
                    nux_delete(&front);
                nux_delete(&cp);
                return res;
            }
            /* One span: its Bezier form, boxed by subdivision. */
            const int m = bs->m;
            if (m > 64 || d > kMaxDim)
                return nullptr;
            NUX_SPLINE *bez = bs;
            // A single span whose end knots do not make it Bezier is converted on a copy, so the
            // spline itself keeps its knots.
            if (!nux_q_Bez(bs)) {
                bez = static_cast<NUX_SPLINE *>(bs_copy(bs));
                nux_bs_mek(bez, 0);
            }
            double P[(kMaxDim + 1) * 65];
            NUX_CNODE *p = bez->node0;
            for (int k = 0; k <= m && p; ++k, p = p->next)
                std::memcpy(P + k * (d + 1), p->Pw, sizeof(double) * (size_t)(d + 1));
            bool started = false;
            const bool ok = rat_bez_box(d, m, P, bs->box->min, bs->box->max, &started, 0);
            if (bez != bs)
                nux_delete(&bez);
            // The subdivision wrote straight into the box, so a failed run leaves partial bounds
            // that must be marked invalid.
            if (!ok) {
                bs->box->min[0] = 1.0;
                bs->box->max[0] = -1.0;
                return nullptr;
            }
            return bs->box;
        }
    }
    bool started = false;
    uint64_t steps = 0;
    for (NUX_CNODE *p = bs->node0; p; p = p->next, ++steps) {
        if (!p->Pw)
            continue;
        // Only homogeneous points are divided. With rat 1 the coordinates are already real, so
        // they are used as stored.
        const double w = bs->rat == -1 ? p->Pw[d] : 1.0;
        for (int i = 0; i < d; ++i) {
            const double v = p->Pw[i] / w;
            if (!started || v < bs->box->min[i])
                bs->box->min[i] = v;
            if (!started || v > bs->box->max[i])
                bs->box->max[i] = v;
        }
        started = true;
    }
    nux_form_steps_add(steps);
    return started ? bs->box : nullptr;
}

int bs_box_get(void *obj, double *mn, double *mx)
{
    NUX_SPLINE *bs = as_bs(obj);
    nux_mmbox *box = nux_box(bs);
    if (!box)
        return -1;
    if (mn)
        std::memcpy(mn, box->min, sizeof(double) * (size_t)bs->dim);
    if (mx)
        std::memcpy(mx, box->max, sizeof(double) * (size_t)bs->dim);
    return 0;
}

/* --------------------------------------------------------- affine maps */

bool points_ok(const NUX_SPLINE *bs)
{
    if (bs->dim < 1 || bs->n + bs->m < 1 || !bs->node0)
        return false;
    // Tested before the maps write anything, so a missing point leaves the spline wholly unchanged
    // and not half moved.
    for (NUX_CNODE *p = bs->node0; p; p = p->next)
        if (!p->Pw)
            return false;
    return true;
}

int bs_mirror(void *obj, const double *point, const double *normal)
{
    NUX_SPLINE *bs = as_bs(obj);
    if (!points_ok(bs))
        return -1;
    nux_sub_str_clr(&bs->sub_str);
    const int d = bs->dim;
    double pn = 0.0;
    for (int i = 0; i < d; ++i)
        pn += point[i] * normal[i];
    for (NUX_CNODE *p = bs->node0; p; p = p->next) {
        /* Homogeneous points: the plane offset scales with the weight. */
        const double w = bs->rat == -1 ? p->Pw[d] : 1.0;
        double Pn = 0.0;
        for (int i = 0; i < d; ++i)
            Pn += p->Pw[i] * normal[i];
        // The reflection P + 2 (pn - P.n) n, which takes a normal of unit length and does not
        // normalise it. For a plane through (1, 0) with normal (1, 0), the point (3, 5) has f = -4
        // and lands on (-1, 5).
        const double f = 2.0 * (w * pn - Pn);
        for (int i = 0; i < d; ++i)
            p->Pw[i] += f * normal[i];
    }
    // A reflected box would not in general be aligned with the axes, so it is dropped and not
    // transformed.
    nux_bs_changed(bs, NUX_CHG_BOX | NUX_CHG_DERIVED);
    return 0;
}

int bs_scale(void *obj, const double *point, double factor)
{
    NUX_SPLINE *bs = as_bs(obj);
    if (!points_ok(bs))
        return -1;
    nux_sub_str_clr(&bs->sub_str);
    const int d = bs->dim;
    for (NUX_CNODE *p = bs->node0; p; p = p->next) {
        const double w = bs->rat == -1 ? p->Pw[d] : 1.0;
        // The fixed point is multiplied by the weight to match homogeneous coordinates. With point
        // 1, factor 3 and weight 2, a stored 4 (real 2) becomes 2 + 3 * (4 - 2) = 8, which is real
        // 4.
        for (int i = 0; i < d; ++i)
            p->Pw[i] = w * point[i] + factor * (p->Pw[i] - w * point[i]);
    }
    if (bs->box && nux_q_box_valid(bs->box)) {
        nux_tr_box_scl(bs->box, point, factor, d);
        // A negative factor reverses the order along each axis, so the bounds change places. Left
        // as they were, min above max would read as an invalid box.
        if (factor < 0.0)
            for (int i = 0; i < d; ++i) {
                const double a = bs->box->min[i];
                bs->box->min[i] = bs->box->max[i];
                bs->box->max[i] = a;
            }
    }
    return 0;
}

int bs_translate(void *obj, const double *v)
{
    NUX_SPLINE *bs = as_bs(obj);
    if (!points_ok(bs))
        return -1;
    nux_sub_str_clr(&bs->sub_str);
    const int d = bs->dim;
    for (NUX_CNODE *p = bs->node0; p; p = p->next) {
        const double w = bs->rat == -1 ? p->Pw[d] : 1.0;
        // Homogeneous coordinates move by weight times v, so that the projected point moves by v.
        for (int i = 0; i < d; ++i)
            p->Pw[i] += w * v[i];
    }
    if (bs->box && nux_q_box_valid(bs->box))
        nux_tr_box_trn(bs->box, v, d);
    return 0;
}

int bs_transform(void *obj, double **rows)
{
    NUX_SPLINE *bs = as_bs(obj);
    if (!points_ok(bs))
        return -1;
    const int d = bs->dim;
    if (d > kMaxDim)
        return -1;
    nux_sub_str_clr(&bs->sub_str);
    // A non-zero entry in the last row, apart from its corner, makes the new weight depend on the
    // position.
    bool projective = false;
    for (int j = 0; j < d; ++j)
        if (rows[d][j] != 0.0)
            projective = true;
    double wscale = 1.0;
    // A polynomial spline stays polynomial under an affine matrix; the corner entry is then a
    // common divisor, so 2 there halves each coordinate. A projective matrix gives it weights
    // first.
    if (bs->rat == 0) {
        if (projective) {
            nux_bs_make_rat(bs);
        } else {
            if (rows[d][d] == 0.0)
                return -1;
            wscale = 1.0 / rows[d][d];
        }
    }
    const bool was_real = bs->rat == 1;
    // The matrix acts on homogeneous coordinates, so real-form points are multiplied out first.
    if (was_real)
        nux_bs_to_hom(bs);
    double p[kMaxDim + 1], q[kMaxDim + 1];
    bool nonpositive = false;
    for (NUX_CNODE *nd = bs->node0; nd; nd = nd->next) {
        for (int i = 0; i < d; ++i)
            p[i] = nd->Pw[i];
        // Points without a stored weight take part with weight 1.
        p[d] = bs->rat ? nd->Pw[d] : 1.0;
        for (int r = 0; r <= d; ++r) {
            double s = 0.0;
            for (int c = 0; c <= d; ++c)
                s += rows[r][c] * p[c];
            q[r] = s;
        }
        if (bs->rat) {
            for (int i = 0; i <= d; ++i)
                nd->Pw[i] = q[i];
            if (!(q[d] > 0.0))
                nonpositive = true;
        } else {
            for (int i = 0; i < d; ++i)
                nd->Pw[i] = q[i] * wscale;
        }
    }
    // Real form needs positive weights, as check 23 demands. If one came out zero, negative or
    // NaN, the spline stays homogeneous.
    if (was_real && !nonpositive)
        nux_bs_to_real(bs);
    nux_bs_changed(bs, NUX_CHG_BOX);
    return 0;
}

/* ------------------------------------------------- closest point, tests */

bool is_line(const NUX_SPLINE *bs)
{
    return bs->rat == 0 && bs->n == 1 && bs->m == 1;
}

/* Closest parameter on a non-rational single-span line. */
double line_param(const NUX_SPLINE *bs, const double *X)
{
    const int d = bs->dim;
    const double *P0 = bs->node0->Pw, *P1 = bs->node0->next->Pw;
    const double t0 = *bs->node0->t, t1 = *bs->noden->t;
    double a = 0.0, b = 0.0, L = 0.0;
    for (int i = 0; i < d; ++i) {
        const double di = P1[i] - P0[i];
        // a and b are the projections measured from either end, scaled by the length, and a + b =
        // L. For P0 = 0, P1 = 4 and X = 1 they are 4 and 12 with L = 16, which gives a quarter of
        // the way on the domain.
        a += (X[i] - P0[i]) * di;
        b += (P1[i] - X[i]) * di;
        L += di * di;
    }
    // A segment of zero length, or a point before its start, gives the start parameter, so L is
    // not zero in the division below.
    if (L == 0.0 || a <= 0.0)
        return t0;
    if (b <= 0.0)
        return t1;
    return (b * t0 + a * t1) / L;
}

int bs_close_point(void *obj, const double *point, double *param)
{
    NUX_SPLINE *bs = as_bs(obj);
    if (!bs->node0 || !bs->noden)
        return -1;
    // A straight segment has a closed formula and needs no search.
    if (is_line(bs)) {
        *param = line_param(bs, point);
        return 0;
    }
    nux_box(bs);
    double t = 0.0;
    int err = 0;
    // The parameter is written only on success, so the caller's value survives a failure.
    if (!nux_cls_pt_bs(bs, point, &t, &err) || err)
        return -1;
    *param = t;
    return 0;
}

/* Point test on one Bezier span (homogeneous points, stride d + 1) over
 * [a, b] by subdivision of its control polygon. */
/* Squared distance from X to A + s (B - A), d coordinates. */
double seg_dist2(const double *A, const double *B, double s, const double *X, int d)
{
    double e2 = 0.0;
    for (int i = 0; i < d; ++i) {
        const double v = A[i] + s * (B[i] - A[i]) - X[i];
        e2 += v * v;
    }
    return e2;
}

int bez_point_on(int d, int m, const double *P, double a, double b, const double *X, double tol,
                 double *param, int depth)
{
    const int pd = d + 1;
    double mn[kMaxDim], mx[kMaxDim];
    for (int k = 0; k <= m; ++k) {
        const double w = P[k * pd + d];
        // Without positive weights the projected points do not enclose the curve, so the box test
        // would prove nothing.
        if (!(w > 0.0))
            return -1;
        for (int i = 0; i < d; ++i) {
            const double v = P[k * pd + i] / w;
            if (k == 0 || v < mn[i])
                mn[i] = v;
            if (k == 0 || v > mx[i])
                mx[i] = v;
        }
    }
    // The piece lies inside the box of its control points, so a point farther than tol outside it
    // along some axis cannot be on the curve.
    for (int i = 0; i < d; ++i)
        if (X[i] < mn[i] - tol || X[i] > mx[i] + tol)
            return 0;
    double diag = 0.0;
    for (int i = 0; i < d; ++i)
        diag += (mx[i] - mn[i]) * (mx[i] - mn[i]);
    // diag is a squared length, so the first test means a diagonal of at most half of tol. The
    // depth limit ends the halving where rounding keeps the box from shrinking further.
    if (diag <= 0.25 * tol * tol || depth >= 60) {
        /* Flat enough: nearest point of the chord. */
        double A[kMaxDim], B[kMaxDim];
        for (int i = 0; i < d; ++i) {
            A[i] = P[i] / P[d];
            B[i] = P[m * pd + i] / P[m * pd + d];
        }
        double dd = 0.0, ax = 0.0;
        for (int i = 0; i < d; ++i) {
            dd += (B[i] - A[i]) * (B[i] - A[i]);
            ax += (X[i] - A[i]) * (B[i] - A[i]);
        }
        double s = dd > 0.0 ? ax / dd : 0.0;
        // Keeps the foot point on the chord; coinciding ends give s = 0.
        s = s < 0.0 ? 0.0 : (s > 1.0 ? 1.0 : s);
        if (seg_dist2(A, B, s, X, d) <= tol * tol) {
            *param = a + s * (b - a);
            return 1;
        }
        return 0;
    }
    double L[(kMaxDim + 1) * 65], R[(kMaxDim + 1) * 65];
    bez_halves(m, pd, P, L, R);
    const double mid = 0.5 * (a + b);
    int r = bez_point_on(d, m, L, a, mid, X, tol, param, depth + 1);
    // A hit or an error ends the search. The left half goes first, so of several places where the
    // curve meets the point, the piece with the lower parameter answers.
    if (r != 0)
        return r;
    return bez_point_on(d, m, R, mid, b, X, tol, param, depth + 1);
}

int bs_point_on(void *obj, const double *point, double tol, double *param)
{
    NUX_SPLINE *bs = as_bs(obj);
    const int d = bs->dim;
    nux_mmbox *box = nux_box(bs);
    // The limits come from the stack arrays for points and pieces: 65 points of at most kMaxDim +
    // 1 doubles.
    if (!box || d > kMaxDim || bs->m > 64)
        return -1;
    for (int i = 0; i < d; ++i)
        if (point[i] < box->min[i] - tol || point[i] > box->max[i] + tol)
            return 0;
    if (is_line(bs)) {
        const double t = line_param(bs, point);
        const double t0 = *bs->node0->t, t1 = *bs->noden->t;
        const double s = t1 > t0 ? (t - t0) / (t1 - t0) : 0.0;
        const double *P0 = bs->node0->Pw, *P1 = bs->node0->next->Pw;
        if (seg_dist2(P0, P1, s, point, d) <= tol * tol) {
            *param = t;
            return 1;
        }
        return 0;
    }
    /* Every non-empty span in Bezier form, homogeneous. */
    NUX_CNODE *saved = bs->node;
    const int m = bs->m, pd = d + 1;
    double *out[65];
    double P[(kMaxDim + 1) * 65];
    for (int k = 0; k <= m; ++k)
        out[k] = P + k * pd;
    int res = 0;
    // Goes through the spans until one gives a hit or an error. Empty spans are skipped because
    // they have no curve.
    for (NUX_CNODE *nd = bs->node0; nd && nd != bs->noden && res == 0; nd = nd->next) {
        if (nd->t == nd->next->t)
            continue;
        bs->node = nd;
        if (bs->rat) {
            if (nux_bs_sp_to_Bez_ary(bs, out, 1) != 0)
                continue;
            // Real-form points become homogeneous, the form that bez_point_on divides by the
            // weight.
            if (bs->rat == 1)
                for (int k = 0; k <= m; ++k)
                    for (int i = 0; i < d; ++i)
                        out[k][i] *= out[k][d];
        } else {
            double *tmp[65];
            double Q[kMaxDim * 65];
            for (int k = 0; k <= m; ++k)
                tmp[k] = Q + k * d;
            if (nux_bs_sp_to_Bez_ary(bs, tmp, 1) != 0)
                continue;
            // Polynomial points get weight 1, so both kinds go through the same test.
            for (int k = 0; k <= m; ++k) {
                std::memcpy(out[k], tmp[k], sizeof(double) * (size_t)d);
                out[k][d] = 1.0;
            }
        }
        res = bez_point_on(d, m, P, *nd->t, *nd->next->t, point, tol, param, 0);
    }
    bs->node = saved;
    return res;
}

/* ------------------------------------------------------------- activity */

int bs_active(void *obj, double t)
{
    NUX_SPLINE *bs = as_bs(obj);
    // A closed spline can be evaluated at any parameter, so it counts as active everywhere.
    if (nux_get_form_bs(bs) > 0)
        return 1;
    double dom[2];
    if (nux_domain(bs, dom) != 0)
        return 0;
    const double t0 = dom[0], t1 = dom[1];
    const double d = std::fabs((t0 - t1) * NUX_tol_knot);
    // The order of the tests sets the answer: 0 beyond the tolerance, 3 outside the domain but
    // within it, 2 at an end from the inside, 1 in the interior. On [0, 1] with tolerance d, -d/2
    // gives 3, d/2 gives 2 and 0.5 gives 1.
    if (t < t0 - d || t > t1 + d)
        return 0;
    if (t < t0)
        return 3;
    if (t <= t0 + d)
        return 2;
    if (t < t1 - d)
        return 1;
    if (t <= t1)
        return 2;
    return 3;
}

/* ----------------------------------------------------------- evaluation */

int eval_power(double t, const NUX_SPLINE *bs, int nder, double **out)
{
    // Links the caller's rows into the chain that nux_eval_pow fills. The local array serves up to
    // 15 derivatives, and more come from scratch memory.
    NUX_CPOINT pts[16];
    NUX_CPOINT *chain = pts;
    void *scratch = nullptr;
    if (nder + 1 > 16)
        chain = static_cast<NUX_CPOINT *>(nux_alloca(&scratch, (int)sizeof(NUX_CPOINT) * (nder + 1)));
    for (int k = 0; k <= nder; ++k) {
        chain[k].P = out[k];
        chain[k].next = k < nder ? &chain[k + 1] : nullptr;
        chain[k].prev = k > 0 ? &chain[k - 1] : nullptr;
    }
    int r = nux_eval_pow(t, nder, bs, chain);
    if (scratch)
        nux_alloca_end(&scratch);
    return r == 0 ? 0 : -1;
}

int bs_eval_located(double t, NUX_SPLINE *bs, int side, int nder, double **out, double t0,
                    double t1, double e, bool closed);

int bs_eval(double t, void *obj, int side, int nder, double **out)
{
    NUX_SPLINE *bs = as_bs(obj);
    if (!bs->node0 || !bs->noden || !bs->node0->t || !bs->noden->t || bs->m < 1)
        return -1;
    const int ct = bs->ctype;
    if (ct == NUX_POWER || ct == NUX_POWER01 || ct == NUX_POWER_STD)
        return eval_power(t, bs, nder, out);
    if (ct == NUX_BEZIER01) {
        /* Parameterised on [0, 1] whatever the stored knots say. */
        const double k0 = *bs->node0->t, k1 = *bs->noden->t, L = k1 - k0;
        NUX_CNODE *saved = bs->node;
        bs->node = bs->node0;
        // Maps t from [0, 1] to the stored knots and evaluates the first span there; the cursor is
        // put back afterwards.
        int r = nux_eval_span_n(k0 + t * L, nder, bs, out);
        bs->node = saved;
        double f = 1.0;
        for (int k = 1; k <= nder; ++k) {
            // Chain rule: the k-th derivative by the unit parameter is L to the power k times the
            // one by the knots. On knots 1 and 3 the second derivative is multiplied by 4. Null
            // rows are skipped, yet f still advances.
            f *= L;
            if (out[k])
                for (int i = 0; i < bs->dim; ++i)
                    out[k][i] *= f;
        }
        return r == 0 ? 0 : -1;
    }
    const double t0 = *bs->node0->t, t1 = *bs->noden->t;
    // An unknown form is worked out first, since it decides whether t may wrap around.
    const bool closed = bs->form > 0 || (bs->form == -2 && nux_get_form_bs(bs) > 0);
    if (closed)
        nux_period_shift(t0, t1, &t);
    const double e = (t1 - t0) * NUX_tol_mach;
    /* Sweeps: t well inside the cursor's span is that span, away from any
     * knot. */
    if (nux_bs_in_cursor_span(bs, t, t0, t1, e))
        return nux_eval_span_lean(t, nder, bs, out, 0) != 0 ? -1 : 0;
    return bs_eval_located(t, bs, side, nder, out, t0, t1, e, closed);
}

/* The rest of the slot once t is in the domain's period and not well inside
 * the cursor's span: the span holding t (the one on the side asked for at
 * a knot, wrapping at the ends of a closed spline), evaluated there; 1 when
 * the derivatives asked for are one-sided at that knot. */
int bs_eval_located(double t, NUX_SPLINE *bs, int side, int nder, double **out, double t0,
                    double t1, double e, bool closed)
{
    NUX_CNODE *n0 = bs->node0, *L = bs->noden->prev;
    NUX_CNODE *s;
    // Parameters before the first interior knot or from the last one on go straight to an end
    // span, including values outside the domain. That leaves the interior to the search.
    if (bs->n == 1 || t < *n0->next->t) {
        s = n0;
    } else if (t >= *L->t) {
        s = L;
    } else {
        // The search starts at the cursor, which is quick when parameters are close together. A
        // cursor outside the interior spans is first brought back to one end.
        s = bs->node;
        if (!s || !s->t || !s->next || *s->t < *n0->next->t)
            s = n0;
        else if (*s->t > *L->t)
            s = L;
        s = nux_bs_span_seek(bs, s, t);
    }
    // An empty span has no polynomial of its own, so the search moves on to the next span of
    // positive length.
    while (s != L && s->t == s->next->t)
        s = s->next;
    // The ends of an open spline do not count as knots here, because there is no span on the other
    // side to choose.
    const bool at_start = std::fabs(t - *s->t) <= e && (s != n0 || closed);
    const bool at_end = std::fabs(t - *s->next->t) <= e && (s != L || closed);
    NUX_CNODE *knot = nullptr; /* a node holding the knot at t */
    if (side < 0 && at_start) {
        knot = s;
        // On a closed spline the side before the start is the end of the last span, so t becomes
        // t1 as well. Changing the span alone would evaluate far outside it.
        if (s == n0) {
            s = L;
            while (s != n0 && s->t == s->next->t)
                s = s->prev;
            t = t1;
            knot = bs->noden;
        } else {
            // Steps back one span and then over empty ones, so a multiple knot lands on the last
            // real span before it.
            s = s->prev;
            while (s != n0 && s->t == s->next->t)
                s = s->prev;
        }
    } else if (side > 0 && at_end) {
        knot = s->next;
        // Mirror case: beyond the end of a closed spline lies its first real span, evaluated at
        // t0.
        if (s == L) {
            s = n0;
            while (s != L && s->t == s->next->t)
                s = s->next;
            t = t0;
            knot = n0;
        } else {
            s = s->next;
            while (s != L && s->t == s->next->t)
                s = s->next;
        }
    } else if (at_start) {
        // No change of span is needed, but the knot is kept for the return value.
        knot = s;
    } else if (at_end) {
        knot = s->next;
    }
    // The cursor is left on the evaluated span on purpose; the next call of bs_eval tries that
    // span first.
    bs->node = s;
    const int r = nux_eval_span_lean(t, nder, bs, out, 1);
    if (r != 0)
        return -1;
    if (!knot)
        return 0;
    // At a knot of multiplicity r the curve has m - r continuous derivatives. For a cubic with a
    // double knot, one derivative returns 0 and two return 1.
    return nder > bs->m - nux_mlt_kn_bs(knot) ? 1 : 0;
}

int bs_span_count(void *obj)
{
    NUX_SPLINE *bs = as_bs(obj);
    if (bs->n <= 2)
        return bs->n;
    int zero = 0;
    NUX_CNODE *p = bs->node0 ? bs->node0->next : nullptr;
    // Looks for empty spans from the second to the last but one; the first and the last are taken
    // to have length. With n = 4, spans 1 and 2 are tested.
    for (int i = 1; i < bs->n - 1 && p && p->next; ++i, p = p->next)
        if (p->t == p->next->t)
            ++zero;
    return bs->n - zero;
}

int bs_span_vector(void *obj, double *t)
{
    NUX_SPLINE *bs = as_bs(obj);
    if (!bs->node0 || !bs->noden)
        return -1;
    int k = 0;
    for (NUX_CNODE *p = bs->node0; p; p = p->next) {
        // Writes a knot once per run of shared t pointers, from node0 up to and including noden.
        // The result is the number of values written, one more than the number of non-empty spans.
        if (p == bs->node0 || p->t != p->prev->t)
            t[k++] = *p->t;
        if (p == bs->noden)
            break;
    }
    return k;
}

void *bs_divide(void *obj, double t)
{
    return nux_bs_div(as_bs(obj), t);
}

/* -------------------------------------------------------------- display */

int bs_display(void *obj)
{
    return nux_display_bs(as_bs(obj));
}

} // namespace

extern "C" {

int nux_bs_eval1(double t, void *obj, int side, int nder, double **out)
{
    return bs_eval(t, obj, side, nder, out);
}

int nux_bs_eval_open(double t, NUX_SPLINE *bs, int side, int nder, double **out)
{
    const double t0 = *bs->node0->t, t1 = *bs->noden->t;
    // Passes closed as false, so t is not shifted by the period and the ends do not wrap. It also
    // goes past the cursor shortcut and locates the span each time.
    return bs_eval_located(t, bs, side, nder, out, t0, t1, (t1 - t0) * NUX_tol_mach, false);
}

nux_display_bez_fn nux_display_bez_set(nux_display_bez_fn f)
{
    // Handing back the previous function lets a caller put it back when done.
    nux_display_bez_fn old = g_display_bez;
    g_display_bez = f;
    return old;
}

int nux_display_bez(int count, double *points)
{
    return g_display_bez ? g_display_bez(count, points) : -1;
}

int nux_display_bs(NUX_SPLINE *bs)
{
    if (!g_display_bez || !bs || bs->dim < 1 || bs->m < 1 || bs->n < 1 || !bs->node0)
        return -1;
    const int d = bs->dim, m = bs->m, pd = nux_bs_pd(bs);
    const bool graph = d == 1;
    // A rational graph is raised by one degree and so needs one more point than the span has.
    const int np = graph && bs->rat ? m + 2 : m + 1;
    void *scratch = nullptr;
    double *V = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * (m + 2) * (pd + 1)));
    double **ptrs = static_cast<double **>(nux_alloca(&scratch, (int)sizeof(double *) * (m + 2)));
    double *pts = static_cast<double *>(nux_alloca(&scratch, (int)sizeof(double) * 4 * np));
    // Each row has one double to spare, so it can hold a point with or without a weight.
    for (int k = 0; k <= m + 1; ++k)
        ptrs[k] = V + k * (pd + 1);
    NUX_CNODE *saved = bs->node;
    int result = 0;
    for (NUX_CNODE *nd = bs->node0; nd && nd != bs->noden; nd = nd->next) {
        if (nd->t == nd->next->t)
            continue;
        bs->node = nd;
        const double a = *nd->t, b = *nd->next->t;
        if (graph && bs->rat) {
            /* One degree up so that the parameter coordinate stays exact:
             * t w(t) and w(t) y(t) as degree m + 1 Bezier coefficients. */
            if (nux_bs_sp_to_Bez_ary(bs, ptrs, 1) != 0)
                continue;
            for (int k = 0; k <= m + 1; ++k) {
                // At k = m + 1 there is no point k, and at k = 0 no point k - 1; the missing one
                // counts as zero. For m = 1 the first coordinates are a w0, (a w1 + b w0) / 2 and
                // b w1.
                const double wk = k <= m ? ptrs[k][1] : 0.0;
                const double wk1 = k >= 1 ? ptrs[k - 1][1] : 0.0;
                const double yk = k <= m ? ptrs[k][0] * (bs->rat == 1 ? wk : 1.0) : 0.0;
                const double yk1 = k >= 1 ? ptrs[k - 1][0] * (bs->rat == 1 ? wk1 : 1.0) : 0.0;
                const double lo = (double)(m + 1 - k) / (m + 1), hi = (double)k / (m + 1);
                double *o = pts + 4 * k;
                o[0] = a * lo * wk + b * hi * wk1;
                o[1] = lo * yk + hi * yk1;
                o[2] = 0.0;
                o[3] = lo * wk + hi * wk1;
            }
        } else {
            if (nux_bs_sp_to_Bez_ary(bs, ptrs, 1) != 0)
                continue;
            for (int k = 0; k <= m; ++k) {
                const double *v = ptrs[k];
                const double w = bs->rat ? v[d] : 1.0;
                /* rat 1 arrives in real form: homogenise; -1 stays. */
                const double f = bs->rat == 1 ? w : 1.0;
                double *o = pts + 4 * k;
                if (graph) {
                    // Evenly spaced abscissae reproduce the parameter exactly: for m = 2 on [0, 1]
                    // they are 0, 0.5 and 1.
                    o[0] = a + (b - a) * k / m;
                    o[1] = v[0] * f;
                    o[2] = 0.0;
                } else {
                    // The display function receives four doubles per point, so missing coordinates
                    // are zero and those past the third are left out.
                    for (int i = 0; i < 3; ++i)
                        o[i] = i < d ? v[i] * f : 0.0;
                }
                o[3] = w;
            }
        }
        // A refused piece is remembered in the result, but the remaining spans are still sent.
        if (nux_display_bez(np, pts) != 0)
            result = -1;
    }
    bs->node = saved;
    nux_alloca_end(&scratch);
    return result;
}

void nux__spline_geom_slots(NUX_CLASS_RECORD *rec)
{
    // Fills in the geometric slots alone; the ones set by nux__register_SPLINE_ID stay as they
    // are.
    if (!rec)
        return;
    rec->check = bs_check;
    rec->check_print = bs_check_print;
    rec->compare = bs_compare;
    rec->copy = bs_copy;
    rec->print = bs_print;
    rec->display = bs_display;
    rec->box = bs_box;
    rec->box_get = bs_box_get;
    rec->mirror = bs_mirror;
    rec->scale = bs_scale;
    rec->transform = bs_transform;
    rec->translate = bs_translate;
    rec->close_point = bs_close_point;
    rec->point_on = bs_point_on;
    rec->active = bs_active;
    rec->eval.eval1 = nux_bs_eval1;
    rec->span_count.count1 = bs_span_count;
    rec->span_vector.vector1 = bs_span_vector;
    rec->divide = bs_divide;
}

} // extern "C"
