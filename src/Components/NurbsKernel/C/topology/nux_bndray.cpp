// Parameter lines against trimming-edge pedges: crossings of monotone
// splines, crossing and touch lists of a face, lowest crossings of a loop
// and the upward-ray parity count of the point-in-face test.
//
// Every spline is read in its real coordinates whatever its rational form,
// and a span's crossing is found on the curve itself (bracketed secant),
// so weighted pedges of any degree are solved in their own form.
#include "NurbsKernel/C/topology/nux_bndray.h"

#include <cmath>

#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_knot.h"
#include "NurbsKernel/C/objects/nux_box.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/queries/nux_qgeo.h"

namespace {

// Splines with at most this many spans keep their boundaries in the object itself; longer ones go
// to the heap.
enum { BNDRAY_SPANS_LOCAL = 64 };

// Real coordinates of a 2D control point.
void bndray_real(const NUX_SPLINE *bs, const double *Pw, double *p)
{
    // With rat == -1 the point is homogeneous and is divided by its weight: (2, 4, 2) gives (1,
    // 2). For other values of rat the coordinates are taken as they stand.
    const double w = bs->rat == -1 ? Pw[2] : 1.0;
    p[0] = Pw[0] / w;
    p[1] = Pw[1] / w;
}

// Reads the start S and end E of a spline from its first and last control points, without
// evaluating, which relies on the spline being clamped. Returns false for a missing or non-2D
// spline and then leaves S and E unset, so callers test the result before using them.
bool bndray_ends(const NUX_SPLINE *bs, double *S, double *E)
{
    if (!bs || bs->dim != 2 || !bs->node0 || !bs->node0->Pw)
        return false;
    const double *last = nux_Pw_bsk(bs);
    if (!last)
        return false;
    bndray_real(bs, bs->node0->Pw, S);
    bndray_real(bs, last, E);
    return true;
}

// A pedge is either a single spline or a curve holding a chain of splines. Any other object gives
// null, which callers treat as an edge without geometry.
NUX_SPLINE *bndray_first_bs(void *pedge)
{
    if (!pedge)
        return nullptr;
    const int id = nux_id_object(pedge);
    if (id == NUX_SPLINE_ID)
        return static_cast<NUX_SPLINE *>(pedge);
    if (id == NUX_CURVE_ID)
        return static_cast<NUX_CURVE *>(pedge)->bs0;
    return nullptr;
}

// The spline after bs in its pedge's ring, null after the last.
NUX_SPLINE *bndray_next_in_pedge(void *pedge, NUX_SPLINE *bs)
{
    if (nux_id_object(pedge) != NUX_CURVE_ID)
        return nullptr;
    NUX_SPLINE *b0 = static_cast<NUX_CURVE *>(pedge)->bs0;
    // The chain may be closed or open: both a return to bs0 and a null next end it.
    return (bs->next && bs->next != b0) ? bs->next : nullptr;
}

// Calls f for the splines of a pedge in order until f returns false; returning true means go on.
template <class F> void bndray_each_bs(void *pedge, F f)
{
    for (NUX_SPLINE *b = bndray_first_bs(pedge); b; b = bndray_next_in_pedge(pedge, b))
        if (!f(b))
            return;
}

// Walks from bs (of te's pedge) forward, into the following trimming
// edges of the loop, to the first spline whose end lies off the line
// k = x by tol or more. False for an open loop or a full turn.
bool bndray_walk_off(NUX_TEDGE *te, NUX_SPLINE *bs, int k, double x, double tol, NUX_SPLINE **out,
                     NUX_TEDGE **out_te)
{
    NUX_TEDGE *t = te;
    NUX_SPLINE *b = bs;
    // The bound ends the walk if the links run into a cycle that does not contain bs, where the
    // full-turn test below would not fire.
    for (int guard = 0; guard < 1000000; ++guard) {
        NUX_SPLINE *nb = bndray_next_in_pedge(t->pedge, b);
        if (!nb) {
            t = t->next;
            if (!t)
                return false;
            nb = bndray_first_bs(t->pedge);
            if (!nb)
                return false;
        }
        b = nb;
        if (b == bs)
            return false;
        double S[2], E[2];
        if (!bndray_ends(b, S, E))
            return false;
        // Splines that end on the line are stepped over. With x = 1 and tol = 0.01, ends at 1.0,
        // 1.0 and 1.4 make the third spline the answer: the first that really leaves the line.
        if (std::fabs(E[k] - x) >= tol) {
            *out = b;
            if (out_te)
                *out_te = t;
            return true;
        }
    }
    return false;
}

// Distinct span boundaries of a spline: on the stack below 64 spans.
struct BndraySpans {
    double local[BNDRAY_SPANS_LOCAL + 1];
    // Points into the object's own array unless the constructor replaces it, which is why copying
    // is deleted: a copy would point into the source object.
    double *s = local;
    // Nonzero only when s is on the heap; the destructor needs both this mark and the allocated
    // length.
    int cap = 0;
    int K = 0;
    explicit BndraySpans(NUX_SPLINE *bs)
    {
        const int n = nux_span_count(bs);
        if (n < 1)
            return;
        if (n > BNDRAY_SPANS_LOCAL) {
            cap = n + 1;
            s = nux_al_dbl(cap);
        }
        // On failure K stays 0, which callers read as no usable span.
        if (nux_span_vector(bs, s) < 0)
            return;
        // Compacts the boundaries in place, dropping repeats: 0 1 1 2 becomes 0 1 2 with K = 2.
        // The write index never overtakes the read index, so nothing unread is lost.
        for (int i = 1; i <= n; ++i)
            if (s[i] > s[K])
                s[++K] = s[i];
    }
    ~BndraySpans()
    {
        if (cap)
            nux_dal_dbl(&s, cap);
    }
    BndraySpans(const BndraySpans &) = delete;
    BndraySpans &operator=(const BndraySpans &) = delete;
};

// -2 before, -1 at the start, 0 inside, 1 at the end, 2 beyond a span
// running from a to b.
int bndray_span_side(double x, double a, double b, double e, bool inc)
{
    // The start is tested before the end, so on a span shorter than the tolerance the start wins.
    // With a = 0, b = 1 and e = 0.01, x = 0.995 gives 1 and x = 0.5 gives 0.
    if (inc) {
        if (x < a - e)
            return -2;
        if (x < a + e)
            return -1;
        if (x > b + e)
            return 2;
        if (x > b - e)
            return 1;
        return 0;
    }
    // For a span running downwards the comparisons are mirrored, so the codes still follow the
    // direction of travel.
    if (x > a + e)
        return -2;
    if (x > a - e)
        return -1;
    if (x < b - e)
        return 2;
    if (x < b + e)
        return 1;
    return 0;
}

// Root of C(t)[k] = x in [a, b] with C(a)[k] - x = fa, C(b)[k] - x = fb
// of opposite signs (Illinois), and the point there.
bool bndray_root(NUX_SPLINE *bs, int k, double x, double a, double b, double fa, double fb,
                 double *t, double *P)
{
    if (fa == 0.0) {
        *t = a;
        return nux_eval1_0(a, bs, P) >= 0;
    }
    if (fb == 0.0) {
        *t = b;
        return nux_eval1_0(b, bs, P) >= 0;
    }
    // Without a sign change there is no bracket, and the search is refused.
    if ((fa > 0.0) == (fb > 0.0))
        return false;
    // Remembers which end moved last. If the same end moves twice running, the value kept at the
    // other end is halved, which pulls the next secant point towards that end and stops it from
    // being stuck there.
    int side = 0;
    double c = a;
    for (int it = 0; it < 200; ++it) {
        // The secant through both ends: on [0, 1] with fa = -1 and fb = 3 it gives c = 1/4. The
        // negated test below sends a point outside the bracket, and also a NaN, to the midpoint
        // instead.
        c = (a * fb - b * fa) / (fb - fa);
        if (!(c > a && c < b))
            c = 0.5 * (a + b);
        if (nux_eval1_0(c, bs, P) < 0)
            return false;
        const double fc = P[k] - x;
        // The width test is relative to the size of the parameters. Leaving here or by the
        // iteration limit, c and P belong to the same evaluation, so the returned point matches
        // the parameter.
        if (fc == 0.0 || b - a <= 4.0 * NUX_tol_mach * (std::fabs(a) + std::fabs(b)))
            break;
        if ((fc > 0.0) == (fb > 0.0)) {
            b = c, fb = fc;
            if (side == -1)
                fa *= 0.5;
            side = -1;
        } else {
            a = c, fa = fc;
            if (side == 1)
                fb *= 0.5;
            side = 1;
        }
    }
    *t = c;
    return true;
}

// Whether the span [l, r] of bs lies wholly before the line k = x in the
// sense of travel, clear of it by more than e: its control points (with
// positive weights the span lies in their hull) all do, by a margin for
// the rounding of an evaluation. *node walks forward to the span's start.
bool bndray_span_short(const NUX_SPLINE *bs, const NUX_CNODE **node, double l, double r, int k, double x, double e,
                       bool inc)
{
    // The node is kept between calls, so a scan over all spans passes over the knots once. This
    // requires the spans to be asked for in ascending order. Using <= steps over repeated knots to
    // the last one at l.
    const NUX_CNODE *p = *node;
    while (p && p != bs->noden && p->next && p->t && p->next->t && *p->next->t <= l)
        p = p->next;
    *node = p;
    // If the knots do not match the span exactly, the answer is false. False only means not proven
    // short, and the caller then evaluates the span as usual.
    if (!p || p == bs->noden || !p->next || !p->t || !p->next->t || *p->t != l || *p->next->t != r)
        return false;
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    const NUX_CNODE *q = p;
    for (int j = 0; j <= bs->m; ++j, q = q->next) {
        if (!q || !q->Pw)
            return false;
        const double w = bs->rat ? q->Pw[2] : 1.0;
        // The hull property needs positive weights, so with any other weight the control points
        // prove nothing.
        if (!(w > 0.0))
            return false;
        const double c = bs->rat == -1 ? q->Pw[k] / w : q->Pw[k];
        lo = std::fmin(lo, c);
        hi = std::fmax(hi, c);
    }
    // The margin grows with the size of the numbers: for x = 10 and coordinates up to 5 it adds
    // 1.6e-11 to e.
    const double gap = e + 1e-12 * (1.0 + std::fabs(x) + std::fmax(std::fabs(lo), std::fabs(hi)));
    return inc ? hi < x - gap : lo > x + gap;
}

// Mode of the one-spline solver: the list solvers or the ray's.
struct BndrayMode {
    int k;        // 0: line u = x (answers v); 1: line v = x
    double e;     // tolerance along the line
    // When set, a degree-1 segment whose extent across the line is below e counts as a failure
    // instead of being interpolated.
    bool deg1_degenerate_test;
    bool report;  // through the error hook
    // This and the code are passed on to nux_error and matter only when report is set.
    int routine;
    int code;
};

// Sets the status for a failed solve and tells the error hook if the mode asks for it. The status
// is written again after the hook, because the hook receives the pointer and the caller must see
// this value.
void bndray_fail(const BndrayMode &md, int loc, int *status)
{
    *status = loc == 1 ? 1 : 2;
    if (md.report)
        nux_error(md.routine, loc, md.code, 2, status);
    *status = loc == 1 ? 1 : 2;
}

// 1 with the other coordinate y and the parameter t; 0 when the line
// misses the spline or on failure (status). Inside a span the optional
// range test may decide first: it answers through *decided (-1 no).
int bndray_solve(NUX_SPLINE *bs, double x, const BndrayMode &md, double *y, double *t, int *status,
                 double vP = 0.0, int *decided = nullptr)
{
    *status = 0;
    if (decided)
        *decided = -1;
    const int k = md.k, o = 1 - k;
    double S[2], E[2];
    // An unusable spline counts as a miss, with status still 0.
    if (!bndray_ends(bs, S, E))
        return 0;
    // The direction of travel comes from the two ends alone, which holds for the whole spline only
    // because it is monotone in coordinate k.
    const bool inc = E[k] > S[k];
    const double e = md.e;
    // At degree 1 the control points lie on the curve, so the crossing is interpolated directly
    // between neighbouring points without evaluating.
    if (bs->m == 1) {
        NUX_CNODE *prev = bs->node0;
        double Pp[2];
        bndray_real(bs, prev->Pw, Pp);
        for (NUX_CNODE *nd = prev->next; nd && nd->Pw; prev = nd, nd = nd->next) {
            double Pk[2];
            bndray_real(bs, nd->Pw, Pk);
            // On a monotone polyline, the first segment whose far end reaches x is the one that
            // holds the crossing.
            if (inc ? Pk[k] >= x : Pk[k] <= x) {
                if (std::fabs(x - Pk[k]) < e) {
                    *y = Pk[o];
                    *t = *nd->t;
                    return 1;
                }
                const double du = Pk[k] - Pp[k];
                if (md.deg1_degenerate_test && std::fabs(du) < e) {
                    bndray_fail(md, 2, status);
                    return 0;
                }
                // Reached only when the degenerate test is off; it keeps the division below from
                // dividing by zero.
                if (du == 0.0) {
                    *y = Pk[o];
                    *t = *nd->t;
                    return 1;
                }
                // From (1, 10) to (3, 20) with x = 1.5 and k = 0, s is 0.25 and y is 12.5. The
                // parameter is blended between the two knots by the same s.
                const double s = (x - Pp[k]) / du;
                *y = Pp[o] + s * (Pk[o] - Pp[o]);
                *t = *prev->t + s * (*nd->t - *prev->t);
                return 1;
            }
            Pp[0] = Pk[0], Pp[1] = Pk[1];
        }
        return 0;
    }
    BndraySpans sp(bs);
    if (sp.K < 1)
        return 0;
    // M is the start and L the end of the current span. L is carried over as the next M, so
    // neighbouring spans share one evaluation.
    double M[2] = {0.0, 0.0}, L[2];
    bool have_M = false;
    const NUX_CNODE *node = bs->node0;
    for (int i = 0; i < sp.K; ++i) {
        // A span wholly short of the line is passed by without evaluating
        // its ends: they would only say so.
        if (bndray_span_short(bs, &node, sp.s[i], sp.s[i + 1], k, x, e, inc)) {
            // M still belongs to an earlier span after a skip, so it must be evaluated afresh.
            have_M = false;
            continue;
        }
        if (!have_M && nux_eval1_0(sp.s[i], bs, M) < 0)
            return 0;
        have_M = true;
        if (nux_eval1_0(sp.s[i + 1], bs, L) < 0)
            return 0;
        const int cls = bndray_span_side(x, M[k], L[k], e, inc);
        // The line lies before this span, and a monotone spline does not come back to it, so the
        // search can stop.
        if (cls == -2)
            return 0;
        if (cls == -1) {
            *y = M[o];
            *t = sp.s[i];
            return 1;
        }
        if (cls == 1) {
            *y = L[o];
            *t = sp.s[i + 1];
            return 1;
        }
        if (cls == 0) {
            // Compares vP with the other coordinate at the span's ends, assuming that this
            // coordinate is monotone between them too. With ends at 2 and 5, vP = 6 gives 0 and vP
            // = 1 gives 1. Both return 0 without setting y or t, so the caller must look at
            // *decided first.
            if (decided) {
                if (vP > std::fmax(M[o], L[o])) {
                    *decided = 0;
                    return 0;
                }
                if (vP < std::fmin(M[o], L[o])) {
                    *decided = 1;
                    return 0;
                }
            }
            double P[2];
            // The class 0 puts x more than e inside the span, so the two end values have opposite
            // signs, as the root finder demands.
            if (!bndray_root(bs, k, x, sp.s[i], sp.s[i + 1], M[k] - x, L[k] - x, t, P)) {
                bndray_fail(md, 2, status);
                return 0;
            }
            *y = P[o];
            return 1;
        }
        M[0] = L[0], M[1] = L[1];
    }
    return 0;
}

// Settings shared by the list and lowest-crossing solvers. The tolerance is relative for large
// values: at x = 250 it is 250 times NUX_tol_mach10, and below 1 it does not shrink. Only lines u
// = x report through the error hook; for v = x the status alone tells of a failure.
BndrayMode bndray_list_mode(int k, double x)
{
    return BndrayMode{k, NUX_tol_mach10 * std::fmax(1.0, std::fabs(x)), true, k == 0, 7770,
                      NUX_ERR_DEGENERATE};
}

// Adds the crossing of a line through the inside of a spline to the list. The result is not
// whether it hit: it is 1 only if the value lies within b of r, which tells the callers to stop.
// *err is raised on failure but not cleared here, so one flag can gather a whole scan.
int bndray_bs_list(int k, double c, NUX_SPLINE *bs, NUX_CP_LIST **list, double b, double r, int *err)
{
    if (!list)
        return 0;
    double y, t;
    int st = 0;
    const int hit = bndray_solve(bs, c, bndray_list_mode(k, c), &y, &t, &st);
    if (st && err)
        *err = 1;
    if (!hit)
        return 0;
    nux_cpl_bld_ins(y, list);
    return std::fabs(y - r) < b ? 1 : 0;
}

// Turn at a vertex from the incoming tangent I to the outgoing O: -1
// right, 1 left, 0 one direction, 2 a cusp or no tangent.
int bndray_turn(const double *I, const double *O)
{
    const double ni = std::hypot(I[0], I[1]), no = std::hypot(O[0], O[1]);
    if (ni == 0.0 || no == 0.0)
        return 2;
    // cr and dt are the sine and cosine of the turn. Going from (1, 0) to (0, 1) gives cr = 1, a
    // left turn. With a vanishing sine, the sign of dt tells straight on from a reversal.
    const double cr = (I[0] * O[1] - I[1] * O[0]) / (ni * no);
    const double dt = (I[0] * O[0] + I[1] * O[1]) / (ni * no);
    if (std::fabs(cr) <= NUX_tol_machsqrt)
        return dt > 0.0 ? 0 : 2;
    return cr < 0.0 ? -1 : 1;
}

// Handles a line that meets the spline at its end E, and decides whether the loop crosses the line
// there or only touches it, by looking at how it arrives and how it leaves. A line at the start S
// alone returns 0, since the spline that ends there deals with that vertex; it is thus not
// recorded twice.
int bndray_bs_e(int k, double x, NUX_SPLINE *bs, NUX_TEDGE *te, NUX_CP_LIST **xlist,
                NUX_CP_LIST **tlist, double b, double r)
{
    const int o = 1 - k;
    const double e = NUX_tol_knot;
    double S[2], E[2];
    if (!te || !bndray_ends(bs, S, E) || std::fabs(x - E[k]) >= e)
        return 0;
    double first, last;
    // The whole spline lies along the line, so both its ends are recorded as touches.
    if (std::fabs(x - S[k]) < e) {
        nux_cpl_bld_ins(S[o], tlist);
        nux_cpl_bld_ins(E[o], tlist);
        first = S[o], last = E[o];
    } else {
        const bool arr_inc = E[k] > S[k];
        NUX_SPLINE *Sb = nullptr;
        // Splines lying on the line are skipped, so Sb is the one that leaves it. E and SS are
        // then the two ends of the stretch on the line, and coincide if there is no such stretch.
        if (!bndray_walk_off(te, bs, k, E[k], e, &Sb, nullptr))
            return 0;
        double SS[2], SE[2];
        bndray_ends(Sb, SS, SE);
        const bool dep_inc = SE[k] > E[k];
        // The loop goes on in the same direction and so crosses the line once. One value stands
        // for the stretch: for k = 0, arriving rightwards at v = 2 and leaving from v = 5 records
        // 5.
        if (arr_inc == dep_inc) {
            const bool take_max = (k == 0) == arr_inc;
            const double val = take_max ? std::fmax(E[o], SS[o]) : std::fmin(E[o], SS[o]);
            nux_cpl_bld_ins(val, xlist);
            first = last = val;
        } else {
            // Here the loop turns back, and d is the signed length of the stretch. For k = 0,
            // arriving rightwards at v = 5 and leaving from v = 2 gives d = 3, and both ends go in
            // as crossings. A stretch run the other way records nothing.
            double d;
            if (k == 0)
                d = arr_inc ? E[o] - SS[o] : SS[o] - E[o];
            else
                d = arr_inc ? SS[o] - E[o] : E[o] - SS[o];
            if (d > e) {
                nux_cpl_bld_ins(E[o], xlist);
                nux_cpl_bld_ins(SS[o], xlist);
                first = E[o], last = SS[o];
            } else if (d < -e) {
                return 0;
            } else {
                // No real stretch is left, so the turn between the end tangent of bs and the start
                // tangent of Sb decides. If a tangent cannot be had, turn stays 2 and the vertex
                // goes in as a touch.
                double P[2], I[2] = {0, 0}, O[2] = {0, 0};
                BndraySpans si(bs), so(Sb);
                int turn = 2;
                if (si.K >= 1 && so.K >= 1 && nux_evalb1_1(si.s[si.K], bs, P, I) >= 0 &&
                    nux_eval1_1(so.s[0], Sb, P, O) >= 0)
                    turn = bndray_turn(I, O);
                bool cross = turn == -1;
                // Both tangents agree, so the turn says nothing, and the sign of the tangent along
                // the line decides. For k = 0 and a rightward arrival, I = (0, -1) counts as a
                // crossing.
                if (turn == 0) {
                    if (k == 0)
                        cross = arr_inc ? I[o] <= e : I[o] > e;
                    else
                        cross = arr_inc ? I[o] > e : I[o] <= e;
                }
                NUX_CP_LIST **to = cross ? xlist : tlist;
                // The vertex goes in twice, whichever list it is, because the loop comes back to
                // its own side: an even number of entries keeps the crossing count's parity.
                nux_cpl_bld_ins(E[o], to);
                nux_cpl_bld_ins(SS[o], to);
                first = last = E[o];
            }
        }
    }
    return (std::fabs(first - r) < b || std::fabs(last - r) < b) ? 1 : 0;
}

// Sorts the splines of one edge by where the line meets their extent: clear of both ends goes to
// the solver, within e of an end goes to the vertex case. Stops at the first spline that returns
// nonzero.
int bndray_te_eps(int k, double c, NUX_TEDGE *te, NUX_CP_LIST **xlist, NUX_CP_LIST **tlist,
                  double b, double r, int *err)
{
    if (!te || !te->pedge)
        return 0;
    const double e = NUX_tol_mach10 * std::fmax(1.0, std::fabs(c));
    int res = 0;
    bndray_each_bs(te->pedge, [&](NUX_SPLINE *bs) {
        double S[2], E[2];
        if (!bndray_ends(bs, S, E))
            return true;
        const double mn = std::fmin(S[k], E[k]), mx = std::fmax(S[k], E[k]);
        if (c - mn >= e && mx - c >= e)
            res = bndray_bs_list(k, c, bs, xlist, b, r, err);
        else if (std::fabs(c - mn) < e)
            res = bndray_bs_e(k, mn, bs, te, xlist, tlist, b, r);
        else if (std::fabs(mx - c) < e)
            res = bndray_bs_e(k, mx, bs, te, xlist, tlist, b, r);
        return res == 0;
    });
    return res;
}

// Runs the line through all loops of a face, using the boxes to pass over loops and edges it
// cannot meet. A match with r returns 1 at once, before the lists are clipped; only a full scan,
// which returns 0, clamps them to the surface domain.
int bndray_bnd_eps(int k, double c, NUX_BOUNDARY *bnd, NUX_CP_LIST **xlist, NUX_CP_LIST **tlist,
                   double b, double r, int *err)
{
    if (!bnd)
        return 0;
    const double e = NUX_tol_mach10 * std::fmax(1.0, std::fabs(c));
    NUX_BOUNDARY *l = bnd;
    do {
        double mn[2], mx[2];
        if (nux_bnd_uv_box(l, l->te0, mn, mx) && mn[k] - c <= e && c - mx[k] <= e) {
            NUX_TEDGE *te = l->te0;
            while (te) {
                double a[2], z[2];
                if (nux_uv_box_of(te->pedge, a, z) && a[k] - c <= e && c - z[k] <= e)
                    if (bndray_te_eps(k, c, te, xlist, tlist, b, r, err))
                        return 1;
                te = te->next;
                if (te == l->te0)
                    break;
            }
        }
        l = l->next;
    } while (l && l != bnd);
    // The line fixes coordinate k, so the listed values belong to the other one, and that is the
    // domain direction to clip against.
    const int along = 1 - k;
    if (xlist)
        nux_cpl_clip_dom(bnd, along, *xlist);
    if (tlist)
        nux_cpl_clip_dom(bnd, along, *tlist);
    return 0;
}

// ---- Lowest crossing ----

int bndray_bs_min(int k, double c, NUX_SPLINE *bs, double ktol, double *best, double *t,
                  int *flag, int *err)
{
    double y, tt;
    int st = 0;
    const int hit = bndray_solve(bs, c, bndray_list_mode(k, c), &y, &tt, &st);
    if (st && err)
        *err = 1;
    if (!hit)
        return 0;
    nux_find_cnode(tt, bs);
    // Flags a crossing whose parameter lies within ktol of a distinct span boundary.
    int f = 0;
    BndraySpans sp(bs);
    for (int i = 0; i < sp.K; ++i)
        if (tt >= sp.s[i] && tt <= sp.s[i + 1]) {
            f = (tt - sp.s[i] <= ktol || sp.s[i + 1] - tt <= ktol) ? 1 : 0;
            break;
        }
    // A flagged crossing is taken even if it is not below *best, so *best must be read together
    // with the flag.
    if (y < *best || f == 1) {
        *best = y;
        *t = tt;
        *flag = f;
        return 1;
    }
    return 0;
}

// Lowest point for a line meeting the spline at its end: flag 1 means the end vertex, flag 2 a
// spline lying along the line, whose lower end is used. A tie with *best is accepted, and a line
// at the start alone finds nothing.
int bndray_bs_min_e(int k, double x, NUX_SPLINE *bs, double *best, double *t, int *flag)
{
    const int o = 1 - k;
    const double e = NUX_tol_knot;
    *flag = 0;
    double S[2], E[2];
    if (!bndray_ends(bs, S, E) || std::fabs(x - E[k]) >= e)
        return 0;
    BndraySpans sp(bs);
    if (sp.K < 1)
        return 0;
    double cand, ct;
    int f;
    if (std::fabs(x - S[k]) < e) {
        if (E[o] >= S[o])
            cand = S[o], ct = sp.s[0];
        else
            cand = E[o], ct = sp.s[sp.K];
        f = 2;
    } else {
        cand = E[o], ct = sp.s[sp.K];
        f = 1;
    }
    if (*best >= cand) {
        *best = cand;
        *t = ct;
        *flag = f;
        return 1;
    }
    return 0;
}

int bndray_te_min(int k, double c, NUX_TEDGE *te, double ktol, double *best, double *t, int *flag,
                  int *err)
{
    if (!te || !te->pedge)
        return 0;
    const int o = 1 - k;
    const double e = NUX_tol_mach10;
    int res = 0;
    bndray_each_bs(te->pedge, [&](NUX_SPLINE *bs) {
        double S[2], E[2];
        if (!bndray_ends(bs, S, E))
            return true;
        // A spline monotone in the other coordinate has its lowest point at an end, so one that
        // starts and ends above the best so far cannot improve it.
        if (std::fmin(S[o], E[o]) > *best)
            return true;
        const double mn = std::fmin(S[k], E[k]), mx = std::fmax(S[k], E[k]);
        // The helpers work on copies, so a candidate turned down below leaves the caller's values
        // alone.
        double b = *best, tt = 0.0;
        int f = 0, got = 0;
        if (c - mn >= e && mx - c >= e)
            got = bndray_bs_min(k, c, bs, ktol, &b, &tt, &f, err);
        else if (std::fabs(c - mn) < e)
            got = bndray_bs_min_e(k, mn, bs, &b, &tt, &f);
        else if (std::fabs(mx - c) < e)
            got = bndray_bs_min_e(k, mx, bs, &b, &tt, &f);
        if (got && (b < *best || f > 0)) {
            *best = b;
            *t = tt;
            *flag = f;
            res = 1;
        }
        return true;
    });
    return res;
}

// Lowest crossing over the edges of one loop. *best is also input: the caller sets it to the bound
// to beat. Returns 1 if something was taken and -1 otherwise, unlike the edge and spline forms,
// which return 0.
int bndray_bnd_min(int k, double c, NUX_BOUNDARY *bnd, double *best, NUX_TEDGE **te_out,
                   double *t, int *flag, int *err)
{
    int res = -1;
    if (!bnd || !bnd->te0)
        return res;
    const int o = 1 - k;
    const double ktol = 10.0 * NUX_tol_knot, e = NUX_tol_mach10;
    NUX_TEDGE *te = bnd->te0;
    while (te) {
        double mn[2], mx[2];
        // Leaves out edges that nux_q_te_slot picks, edges without a box, those lying wholly above
        // the best so far and those the line does not reach.
        if (!nux_q_te_slot(te) && nux_uv_box_of(te->pedge, mn, mx) && !(mn[o] > *best) &&
            c >= mn[k] - e && c <= mx[k] + e) {
            double b = *best, tt = 0.0;
            int f = 0;
            if (bndray_te_min(k, c, te, ktol, &b, &tt, &f, err) && (b < *best || f > 0)) {
                *best = b;
                if (te_out)
                    *te_out = te;
                *t = tt;
                *flag = f;
                res = 1;
            }
        }
        te = te->next;
        if (te == bnd->te0)
            break;
    }
    return res;
}

// ---- Upward ray ----

// -1 on the spline within the knot tolerance, 1 crossing above vP, 0 below
// or missed.
int bndray_above(double uP, double vP, NUX_SPLINE *bs, int *status)
{
    const BndrayMode md{0, NUX_tol_knot, false, true, 6004, NUX_ERR_MISSING_DATA};
    double y, t;
    int decided = -1;
    const int hit = bndray_solve(bs, uP, md, &y, &t, status, vP, &decided);
    // A range decision comes without a crossing, so it must be read before hit; y is not set in
    // that case.
    if (decided >= 0)
        return decided;
    if (!hit)
        return 0;
    if (std::fabs(y - vP) < NUX_tol_knot)
        return -1;
    return vP < y ? 1 : 0;
}

// Ray count where u falls on a spline's end, within m. As in the list case, only the spline ending
// at the vertex answers for it, so a vertex between two splines is not counted twice.
int bndray_ray_v(double uP, double vP, NUX_SPLINE *bs, NUX_TEDGE *te, double m)
{
    double S[2], E[2];
    if (!bndray_ends(bs, S, E) || std::fabs(uP - E[0]) >= m)
        return 0;
    auto between = [](double x, double a, double b) {
        return x >= std::fmin(a, b) && x <= std::fmax(a, b);
    };
    // The spline is vertical, so the point is either on it or not hit by it.
    if (std::fabs(uP - S[0]) < m)
        return between(vP, S[1], E[1]) ? -1 : 0;
    NUX_SPLINE *Sb = nullptr;
    if (!bndray_walk_off(te, bs, 0, E[0], m, &Sb, nullptr))
        return 0;
    double SS[2], SE[2];
    bndray_ends(Sb, SS, SE);
    // The point lies on the vertical stretch between arrival and departure, hence on the boundary.
    if (between(vP, E[1], SS[1]))
        return -1;
    if (vP >= E[1])
        return 0;
    // Going on in the same direction takes the loop across the ray and counts 1. Arriving
    // rightwards and leaving leftwards only touches the ray and counts 0, which keeps the parity
    // right.
    const bool arr_inc = E[0] > S[0], dep_inc = SE[0] > E[0];
    return arr_inc == dep_inc ? 1 : 0;
}

} // namespace

extern "C" {

// Crossing of the line u = c with one monotone spline. v and t are optional and written only on a
// hit, while status is set in either case; a null spline is a miss with status 0.
int nux_x_bs_rayu_v(double c, NUX_SPLINE *bs, double *v, double *t, int *status)
{
    int st = 0;
    double y = 0.0, tt = 0.0;
    const int r = bs ? bndray_solve(bs, c, bndray_list_mode(0, c), &y, &tt, &st) : 0;
    if (status)
        *status = st;
    if (r) {
        if (v)
            *v = y;
        if (t)
            *t = tt;
    }
    return r;
}

// The same for the line v = c, giving u.
int nux_x_bs_rayv_u(double c, NUX_SPLINE *bs, double *u, double *t, int *status)
{
    int st = 0;
    double y = 0.0, tt = 0.0;
    const int r = bs ? bndray_solve(bs, c, bndray_list_mode(1, c), &y, &tt, &st) : 0;
    if (status)
        *status = st;
    if (r) {
        if (u)
            *u = y;
        if (t)
            *t = tt;
    }
    return r;
}

int nux_x_bs_rayu(double c, NUX_SPLINE *bs, NUX_CP_LIST **list, double b, double r, int *err)
{
    return bs ? bndray_bs_list(0, c, bs, list, b, r, err) : 0;
}

int nux_x_bs_rayv(double c, NUX_SPLINE *bs, NUX_CP_LIST **list, double b, double r, int *err)
{
    return bs ? bndray_bs_list(1, c, bs, list, b, r, err) : 0;
}

// A null spline or edge is caught in the shared routine, so it is not tested here.
int nux_x_bs_rayu_e(double x, NUX_SPLINE *bs, NUX_TEDGE *te, NUX_CP_LIST **xlist,
                    NUX_CP_LIST **tlist, double b, double r)
{
    return bndray_bs_e(0, x, bs, te, xlist, tlist, b, r);
}

int nux_x_bs_rayv_e(double x, NUX_SPLINE *bs, NUX_TEDGE *te, NUX_CP_LIST **xlist,
                    NUX_CP_LIST **tlist, double b, double r)
{
    return bndray_bs_e(1, x, bs, te, xlist, tlist, b, r);
}

int nux_x_te_rayu_eps(double c, NUX_TEDGE *te, NUX_CP_LIST **xlist, NUX_CP_LIST **tlist, double b,
                      double r, int *err)
{
    return bndray_te_eps(0, c, te, xlist, tlist, b, r, err);
}

int nux_x_te_rayv_eps(double c, NUX_TEDGE *te, NUX_CP_LIST **xlist, NUX_CP_LIST **tlist, double b,
                      double r, int *err)
{
    return bndray_te_eps(1, c, te, xlist, tlist, b, r, err);
}

int nux_x_bnd_rayu_eps(double c, NUX_BOUNDARY *bnd, NUX_CP_LIST **xlist, NUX_CP_LIST **tlist,
                       double b, double r, int *err)
{
    return bndray_bnd_eps(0, c, bnd, xlist, tlist, b, r, err);
}

int nux_x_bnd_rayv_eps(double c, NUX_BOUNDARY *bnd, NUX_CP_LIST **xlist, NUX_CP_LIST **tlist,
                       double b, double r, int *err)
{
    return bndray_bnd_eps(1, c, bnd, xlist, tlist, b, r, err);
}

int nux_x_bnd_rayu(double c, NUX_BOUNDARY *bnd, NUX_CP_LIST **xlist, NUX_CP_LIST **tlist, int *err)
{
    // With b = 0 the comparison |y - r| < b is never true, so the scan does not stop early and the
    // lists hold the whole face.
    return bndray_bnd_eps(0, c, bnd, xlist, tlist, 0.0, 1e10, err);
}

int nux_x_bnd_rayv(double c, NUX_BOUNDARY *bnd, NUX_CP_LIST **xlist, NUX_CP_LIST **tlist, int *err)
{
    return bndray_bnd_eps(1, c, bnd, xlist, tlist, 0.0, 1e10, err);
}

// Clamps the listed values to the surface domain in direction k, 0 for u and 1 for v, and returns
// how many it changed. Nothing is removed, so the number of entries and its parity stay as they
// were. Without a surface or its domain the list is left alone.
int nux_cpl_clip_dom(NUX_BOUNDARY *bnd, int k, NUX_CP_LIST *list)
{
    if (!list || !bnd || !bnd->owner || !bnd->owner->srf || k < 0 || k > 1)
        return 0;
    double d[4];
    if (nux_domain(bnd->owner->srf, d) != 0)
        return 0;
    // The domain is read as both lower bounds followed by both upper bounds.
    const double lo = d[k], hi = d[k + 2];
    int n = 0;
    // Every value is clamped: a finished list lies inside the domain.
    for (NUX_CPOINT *p = list->cp1; p; p = p->next) {
        if (p->P[0] < lo) {
            p->P[0] = lo;
            ++n;
        } else if (p->P[0] > hi) {
            p->P[0] = hi;
            ++n;
        }
        if (p == list->cpn)
            break;
    }
    return n;
}

int nux_x_bs_rayu_vmin(double c, NUX_SPLINE *bs, double ktol, double *best, double *t, int *flag,
                       int *err)
{
    return (bs && best && t && flag) ? bndray_bs_min(0, c, bs, ktol, best, t, flag, err) : 0;
}

int nux_x_bs_rayv_umin(double c, NUX_SPLINE *bs, double ktol, double *best, double *t, int *flag,
                       int *err)
{
    return (bs && best && t && flag) ? bndray_bs_min(1, c, bs, ktol, best, t, flag, err) : 0;
}

int nux_x_bs_rayu_vmin_e(double x, NUX_SPLINE *bs, double *best, double *t, int *flag)
{
    return (bs && best && t && flag) ? bndray_bs_min_e(0, x, bs, best, t, flag) : 0;
}

int nux_x_bs_rayv_umin_e(double x, NUX_SPLINE *bs, double *best, double *t, int *flag)
{
    return (bs && best && t && flag) ? bndray_bs_min_e(1, x, bs, best, t, flag) : 0;
}

int nux_x_te_rayu_vmin(double c, NUX_TEDGE *te, double ktol, double *best, double *t, int *flag,
                       int *err)
{
    return (best && t && flag) ? bndray_te_min(0, c, te, ktol, best, t, flag, err) : 0;
}

int nux_x_te_rayv_umin(double c, NUX_TEDGE *te, double ktol, double *best, double *t, int *flag,
                       int *err)
{
    return (best && t && flag) ? bndray_te_min(1, c, te, ktol, best, t, flag, err) : 0;
}

// Missing output pointers give -1, the same answer as no crossing found.
int nux_x_bnd_rayu_vmin(double c, NUX_BOUNDARY *bnd, double /*tol*/, double *best, NUX_TEDGE **te,
                        double *t, int *flag, int *err)
{
    return (best && t && flag) ? bndray_bnd_min(0, c, bnd, best, te, t, flag, err) : -1;
}

int nux_x_bnd_rayv_umin(double c, NUX_BOUNDARY *bnd, double /*tol*/, double *best, NUX_TEDGE **te,
                        double *t, int *flag, int *err)
{
    return (best && t && flag) ? bndray_bnd_min(1, c, bnd, best, te, t, flag, err) : -1;
}

// Counts how often the upward ray from (u, v) crosses one trimming edge. The caller adds up the
// counts over the edges of the face, and an odd sum means inside. A result of -1 says the point
// lies on the edge and is no count, so it must not be added.
int nux_x_bnd_ray(double u, double v, NUX_TEDGE *te, int *err)
{
    if (err)
        *err = 0;
    if (!te || !bndray_first_bs(te->pedge))
        return 0;
    int count = 0;
    bndray_each_bs(te->pedge, [&](NUX_SPLINE *bs) {
        double S[2], E[2];
        if (!bndray_ends(bs, S, E))
            return true;
        const double mnu = std::fmin(S[0], E[0]), mxu = std::fmax(S[0], E[0]);
        const double mnv = std::fmin(S[1], E[1]), mxv = std::fmax(S[1], E[1]);
        // The spline lies wholly below the point, out of the ray's reach.
        if (v > mxv)
            return true;
        // The tolerance follows the position and width of the spline: for u from 100 to 102 it is
        // 101 + 2 = 103 times NUX_tol_knot.
        const double m = NUX_tol_knot * std::fmax(1.0, std::fabs(mxu + mnu) / 2 + (mxu - mnu));
        int r;
        if (mnu + m <= u && u <= mxu - m) {
            // The line passes through the spline's u range and the whole spline is above the
            // point, so it counts once without solving.
            if (mnv > v) {
                r = 1;
            } else {
                int st = 0;
                r = bndray_above(u, v, bs, &st);
                if (st && err)
                    *err = 1;
            }
        } else {
            r = bndray_ray_v(u, v, bs, te, m);
        }
        // A point on the edge overrides what was counted before, and the negative value ends the
        // walk.
        if (r < 0)
            count = r;
        else
            count += r;
        return count >= 0;
    });
    return count;
}

// Box of an object as plain min and max pairs. A missing box, or an empty one whose min exceeds
// its max, returns 0 and leaves mn and mx untouched.
int nux_uv_box_of(void *obj, double *mn, double *mx)
{
    nux_mmbox *bx = obj ? nux_box(obj) : nullptr;
    if (!bx || !bx->min || !bx->max || bx->min[0] > bx->max[0])
        return 0;
    mn[0] = bx->min[0], mn[1] = bx->min[1];
    mx[0] = bx->max[0], mx[1] = bx->max[1];
    return 1;
}

// Takes the loop's own box if it has one, otherwise the union of its edges' boxes. te0 serves only
// when bnd is null. mn and mx hold a box only if the result is 1.
int nux_bnd_uv_box(NUX_BOUNDARY *bnd, NUX_TEDGE *te0, double *mn, double *mx)
{
    if (bnd && nux_uv_box_of(bnd, mn, mx))
        return 1;
    if (bnd)
        te0 = bnd->te0;
    bool any = false;
    for (NUX_TEDGE *te = te0; te;) {
        double a[2], b[2];
        if (nux_uv_box_of(te->pedge, a, b)) {
            for (int i = 0; i < 2; ++i) {
                // The first box found is copied rather than merged, since mn and mx hold nothing
                // to compare with yet.
                mn[i] = any ? std::fmin(mn[i], a[i]) : a[i];
                mx[i] = any ? std::fmax(mx[i], b[i]) : b[i];
            }
            any = true;
        }
        te = te->next;
        if (te == te0)
            break;
    }
    return any ? 1 : 0;
}

// True for an edge with gcon -2 whose twin belongs to the same owner. The lowest-crossing search
// passes over such edges.
int nux_q_te_slot(NUX_TEDGE *te)
{
    return (te && te->twin && te->gcon == -2 && te->twin->owner == te->owner) ? 1 : 0;
}

} // extern "C"
