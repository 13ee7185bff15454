// Closest point of a curve or a Bezier span from a start parameter. The
// state record comes from the memory hooks; the span search's second
// record and the knot probes live on the stack.
#include "NurbsKernel/C/queries/nux_clspcrv.h"

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/objects/nux_env.h"

#include <cmath>
#include <cstring>

namespace nux_clspcrv_impl {

// A search position: segment bs, span with limits t0 and t1, parameter t, squared distance d2 and
// its derivative g. state says where t sits: 0 inside a span, 1 to 3 at a left end (inner knot,
// segment start, curve start), 4 to 6 at a right end (inner knot, segment end, curve end), -1 out
// of range. Records are copied whole to try a move, so the original survives until the move is
// accepted.
typedef as_clsp_crv_pt Rec;

/* Passes of the driver: each one moves to a side where the distance falls,
 * so a long run means the walk goes round in circles. */
const int CC_MAX_PASSES = 1000;

// The nodes of a multiple knot share one t pointer, so the test compares pointers and not values.
// The last node of the run opens the span; stopping earlier would give a span with t0 == t1.
NUX_CNODE *cc_run_end(NUX_CNODE *n)
{
    while (n && n->next && n->next->t == n->t)
        n = n->next;
    return n;
}

NUX_CNODE *cc_first_span(NUX_SPLINE *bs) { return cc_run_end(bs->node0); }
bool cc_is_first(const Rec &r) { return r.span == cc_first_span(r.bs); }
bool cc_is_last(const Rec &r) { return !r.span->next || r.span->next->t == r.bs->noden->t; }

// Leaves t, state, d2 and g alone, so a caller that changes span must set or re-evaluate them
// itself.
void cc_set_span(Rec &r, NUX_CNODE *S)
{
    r.span = S;
    r.t0 = *S->t;
    r.t1 = S->next ? *S->next->t : *S->t;
}

// Stops at the span whose next knot is the end knot, so repeated end nodes are not taken for a
// span.
NUX_CNODE *cc_last_span(NUX_SPLINE *bs)
{
    NUX_CNODE *S = cc_first_span(bs);
    while (S->next && S->next->t != bs->noden->t && S->next->next)
        S = cc_run_end(S->next);
    return S;
}

/* The span [t0, t1) of the spline holding t (the last span at its end). */
NUX_CNODE *cc_span_of(NUX_SPLINE *bs, double t)
{
    NUX_CNODE *S = cc_first_span(bs);
    for (;;) {
        NUX_CNODE *n = S->next;
        if (!n || n->t == bs->noden->t || *n->t > t || !n->next)
            return S;
        S = cc_run_end(n);
    }
}

// The first segment has no left neighbour for the walk, hence 3 instead of 2; on the right, the
// segment whose next link returns to bs0 gives 6 instead of 5. Both rely on the segments forming a
// ring.
int cc_left_state(const Rec &r) { return cc_is_first(r) ? (r.bs == r.crv->bs0 ? 3 : 2) : 1; }
int cc_right_state(const Rec &r) { return cc_is_last(r) ? (r.bs->next == r.crv->bs0 ? 6 : 5) : 4; }
inline bool cc_left_end(int s) { return s >= 1 && s <= 3; }
inline bool cc_right_end(int s) { return s >= 4 && s <= 6; }

// Sets d2 = |P - q|^2 and g = 2 (P - q) . D, its derivative in t, so g < 0 means the distance
// falls to the right. On failure d2 and g keep their earlier values.
bool cc_eval(Rec &r)
{
    double P[AS_CLSP_MAX_DIM], D[AS_CLSP_MAX_DIM];
    // The state picks the evaluator, since t alone is ambiguous: an inner knot is state 4 of one
    // span and state 1 of the next, and the slope may differ between the two.
    r.eval_rc = cc_right_end(r.state) ? nux_evalb1_1(r.t, r.bs, P, D) : nux_eval1_1(r.t, r.bs, P, D);
    if (r.eval_rc < 0)
        return false;
    double d2 = 0.0, g = 0.0;
    for (int c = 0; c < r.dim; ++c) {
        const double e = P[c] - r.q[c];
        d2 += e * e;
        g += e * D[c];
    }
    r.d2 = d2;
    r.g = 2.0 * g;
    return true;
}

/* The point at parameter t inside the record's span, in state 0. */
bool cc_at(const Rec &from, double t, Rec &out)
{
    out = from;
    out.t = t;
    out.state = 0;
    return cc_eval(out);
}

double cc_bs_start(const NUX_SPLINE *bs) { return *bs->node0->t; }
double cc_bs_end(const NUX_SPLINE *bs) { return *bs->noden->t; }

// Places t on the curve and snaps it to a knot or end within NUX_tol_knot, setting the matching
// state. Curve ends are tested first, then segment ends, then span ends, so the outermost match
// wins. d2 and g are not computed here; cc_eval has to follow.
void cc_locate(Rec &r, double t)
{
    const double kt = NUX_tol_knot;
    NUX_SPLINE *first = r.crv->bs0, *last = first->prev ? first->prev : first;
    const double start = cc_bs_start(first), end = cc_bs_end(last);
    // This exit writes only t and state; no segment or span is set, so the record cannot be
    // evaluated. as_clsp_crv_it clamps its start into the range beforehand.
    if (t >= end + NUX_tol_machsqrt || t <= start - NUX_tol_machsqrt) {
        r.t = t;
        r.state = -1;
        return;
    }
    if (t >= end - kt) {
        r.bs = last;
        r.t = end;
        r.state = 6;
        cc_set_span(r, cc_last_span(last));
        return;
    }
    if (t <= start + kt) {
        r.bs = first;
        r.t = start;
        r.state = 3;
        cc_set_span(r, cc_first_span(first));
        return;
    }
    NUX_SPLINE *bs = first;
    // With <=, a parameter exactly on a joint goes to the following segment and becomes state 2,
    // not state 5 of the one before.
    while (cc_bs_end(bs) <= t && bs->next != first)
        bs = bs->next;
    r.bs = bs;
    if (t > cc_bs_end(bs) - kt) {
        r.t = cc_bs_end(bs);
        r.state = 5;
        cc_set_span(r, cc_last_span(bs));
    } else if (t < cc_bs_start(bs) + kt) {
        r.t = cc_bs_start(bs);
        r.state = 2;
        cc_set_span(r, cc_first_span(bs));
    } else {
        cc_set_span(r, cc_span_of(bs, t));
        if (t >= r.t1 - kt) {
            r.t = r.t1;
            r.state = 4;
        } else if (t <= r.t0 + kt) {
            r.t = r.t0;
            r.state = 1;
        } else {
            r.t = t;
            r.state = 0;
        }
    }
}

/* Whether a broken curve lets the walk cross from a's end to b's start. */
bool cc_joined(NUX_CURVE *crv, NUX_SPLINE *a, NUX_SPLINE *b)
{
    // Only form -1 needs the end points compared; with any other form the segments count as
    // joined.
    if (nux_get_form_crv(crv) != -1)
        return true;
    double P[AS_CLSP_MAX_DIM], Q[AS_CLSP_MAX_DIM];
    nux_set_pt_soe_bs(a, 1, P);
    nux_set_pt_soe_bs(b, 0, Q);
    double d2 = 0.0;
    for (int c = 0; c < crv->dim; ++c)
        d2 += (P[c] - Q[c]) * (P[c] - Q[c]);
    return d2 <= NUX_tol_dist2;
}

/* From a left-end state to the end of the previous span; false when the
 * record stays (curve start, a gap, a failed evaluation). */
bool cc_to_prev(Rec &r, bool *failed)
{
    if (r.state == 1) {
        NUX_CNODE *p = r.span;
        // Going back to the first node of the knot run makes p->prev the last node of the previous
        // run, which is the node that opens the previous span.
        while (p->prev && p->prev->t == p->t)
            p = p->prev;
        if (!p->prev)
            return false;
        const double t1 = *r.span->t;
        cc_set_span(r, p->prev);
        r.t1 = t1;
        r.state = 4;
        // t is the same knot seen from the other side. An eval_rc of 0 lets d2 and g be reused;
        // any other code forces an evaluation with the new state.
        if (r.eval_rc != 0 && !cc_eval(r))
            *failed = true;
        return true;
    }
    if (r.state == 2) {
        NUX_SPLINE *pb = r.bs->prev;
        if (!pb || !cc_joined(r.crv, pb, r.bs))
            return false;
        r.bs = pb;
        cc_set_span(r, cc_last_span(pb));
        r.t = cc_bs_end(pb);
        r.state = 5;
        if (!cc_eval(r))
            *failed = true;
        return true;
    }
    return false;
}

// Mirror of cc_to_prev: from a right end to the start of the next span. Reaching bs0 again stops
// the move, so the walk does not cross the seam of a closed curve.
bool cc_to_next(Rec &r, bool *failed)
{
    if (r.state == 4) {
        if (!r.span->next)
            return false;
        cc_set_span(r, cc_run_end(r.span->next));
        r.state = 1;
        if (r.eval_rc != 0 && !cc_eval(r))
            *failed = true;
        return true;
    }
    if (r.state == 5) {
        NUX_SPLINE *nb = r.bs->next;
        if (!nb || nb == r.crv->bs0 || !cc_joined(r.crv, r.bs, nb))
            return false;
        r.bs = nb;
        cc_set_span(r, cc_first_span(nb));
        r.t = cc_bs_start(nb);
        r.state = 2;
        if (!cc_eval(r))
            *failed = true;
        return true;
    }
    return false;
}

/* Span search on a bracket [L, R]: 1 the answer is in L, 0 a valid bracket,
 * -1 a failed evaluation. */
struct CcBracket {
    Rec L, R;

    int answer_left()
    {
        R = L;
        return 1;
    }
    int answer_right()
    {
        L = R;
        return 1;
    }

    // Cuts the bracket at s and keeps one part, by the slope there: falling moves L up to s,
    // rising moves R down to it. It then calls check(), which may split again; the recursion ends
    // once the bracket is narrower than NUX_tol_knot or an end is the answer.
    int split(double s)
    {
        const double tol = NUX_tol_machsqrt, kt = NUX_tol_knot;
        Rec M;
        if (!cc_at(L, s, M))
            return -1;
        // A cut this close to an end settles on that end. Its t and state are kept, so a knot
        // state is not lost, and only the smaller slope and distance are taken over from M.
        if (s <= L.t + kt || s >= R.t - kt) {
            Rec &keep = s <= L.t + kt ? L : R;
            if (std::fabs(M.g) < std::fabs(keep.g))
                keep.g = M.g;
            if (M.d2 < keep.d2)
                keep.d2 = M.d2;
            return s <= L.t + kt ? answer_left() : answer_right();
        }
        if (M.g < -tol) {
            L = M;
        } else if (M.g > tol) {
            R = M;
        } else if (L.d2 < R.d2 - tol) {
            // Equal records make a bracket of zero width, which check() returns at once as the
            // answer.
            L = R = M;
        } else if (R.d2 < L.d2 - tol) {
            L = M;
        } else {
            R = M;
        }
        return check();
    }

    // Both ends are flat and equally far, so the slopes give no direction. Samples at the fifths
    // of the bracket, for [0, 1] at 0.2, 0.4, 0.6 and 0.8, look for a slope or a change of
    // distance; the first hit becomes a new end. If nothing differs, L is the answer.
    int flat_scan()
    {
        const double tol = NUX_tol_machsqrt;
        const Rec L0 = L;
        const double W = R.t - L0.t;
        for (int k = 1; k <= 4; ++k) {
            Rec M;
            if (!cc_at(L0, L0.t + k * W / 5.0, M))
                return -1;
            if (M.g > tol) {
                R = M;
                return check();
            }
            if (M.g < -tol) {
                L = M;
                return check();
            }
            if (std::fabs(M.d2 - L0.d2) > tol) {
                if (M.t - L.t < R.t - M.t)
                    R = M;
                else
                    L = M;
                return check();
            }
        }
        return answer_left();
    }

    // Returns 0 only when L.g < -tol and R.g > tol, so that a minimum lies strictly inside;
    // refine() depends on this. If the lower end does not fall into the bracket, that end is the
    // answer. Cases that settle neither way are halved.
    int check()
    {
        const double tol = NUX_tol_machsqrt;
        if (R.t - L.t < NUX_tol_knot || cc_right_end(L.state) || cc_left_end(R.state))
            return answer_left();
        const double mid = 0.5 * (L.t + R.t);
        if (L.d2 < R.d2 - tol) {
            if (L.g >= -tol)
                return answer_left();
            if (R.g > tol)
                return 0;
            return split(mid);
        }
        if (L.d2 > R.d2 + tol) {
            if (R.g <= tol)
                return answer_right();
            if (L.g < -tol)
                return 0;
            return split(mid);
        }
        if (std::fabs(L.g) <= tol && std::fabs(R.g) <= tol)
            return flat_scan();
        if (std::fabs(L.g) < tol && R.d2 > L.d2 && R.g > 0.0)
            return answer_left();
        if (std::fabs(R.g) < tol && R.d2 < L.d2 && L.g < 0.0)
            return answer_right();
        return split(mid);
    }

    // Fits a cubic through the distances and slopes at both ends and cuts at the zero of its
    // derivative. The opposite end slopes leave one root inside. Example: a = 0, b = 1, slopes -1
    // and 1, distances 1 and 0.5 give A = 1, B = -1, D = 13; s1 = -0.43 is outside, so s = s2 =
    // 0.77.
    int refine()
    {
        const double tol = NUX_tol_machsqrt;
        const double a = L.t, b = R.t, W = b - a;
        const double A = (L.g + R.g) / W - 2.0 * (R.d2 - L.d2) / (W * W);
        const double B = R.g - L.g - 3.0 * A * (a + b);
        const double D = B * B - 6.0 * A * (W * (L.g + R.g) - 3.0 * A * (a * a + b * b) - (a + b) * B);
        double s = 0.5 * (a + b);
        // With A near zero the division by 6A is unusable, and with D below zero there is no root;
        // the midpoint serves in both cases.
        if (std::fabs(A) >= tol && D >= 0.0) {
            const double r = std::sqrt(D);
            const double s1 = (-B - r) / (6.0 * A), s2 = (-B + r) / (6.0 * A);
            if (s1 > a && s1 < b)
                s = s1;
            else if (s2 > a && s2 < b)
                s = s2;
        }
        const int r = split(s);
        if (r != 0)
            return r;
        // A cut near one end may shave off almost nothing. A second cut a tenth of the width from
        // that same end then shrinks the bracket: with [0, 1] cut at 0.995 to [0, 0.995], it falls
        // at about 0.896.
        if (R.t - L.t > 0.99 * W) {
            const double s2 = s - a > b - s ? 0.1 * L.t + 0.9 * R.t : 0.1 * R.t + 0.9 * L.t;
            return split(s2);
        }
        return 0;
    }
};

/* Probe to the left of A: +1 the distance falls leftwards, -1 it rises, 0
 * flat, -2 A cannot move left; -3 a failed evaluation. */
int cc_probe_left(Rec &A)
{
    const double tol = NUX_tol_machsqrt;
    // A record left at a left end could not move on: whatever the slope,
    // the walk cannot go that way (at the curve's start it would try for
    // ever).
    if (cc_left_end(A.state))
        return -2;
    if (A.g > tol)
        return 1;
    if (A.g < -tol)
        return -1;
    const double before = A.d2;
    // Without a usable slope a small step is tried, a tenth of the span divided by the degree: for
    // [0, 1] and m = 3 about 0.033. A itself is moved, and cc_decide may take it over as the new
    // position.
    double t = A.t - (A.t1 - A.t0) / (10.0 * A.bs->m);
    if (t <= A.t0) {
        A.t = A.t0;
        A.state = cc_left_state(A);
    } else {
        A.t = t;
        A.state = 0;
    }
    if (!cc_eval(A))
        return -3;
    if (A.d2 < before - tol)
        return 1;
    if (A.d2 > before + tol)
        return -1;
    return 0;
}

// The result is the trend in the direction of growing t, so here -1 means the distance falls
// rightwards and +1 that it rises; cc_probe_left has the opposite sense. -2 and -3 mean the same
// in both.
int cc_probe_right(Rec &B)
{
    const double tol = NUX_tol_machsqrt;
    if (cc_right_end(B.state))
        return -2;
    if (B.g > tol)
        return 1;
    if (B.g < -tol)
        return -1;
    const double before = B.d2;
    double t = B.t + (B.t1 - B.t0) / (10.0 * B.bs->m);
    if (t >= B.t1) {
        B.t = B.t1;
        B.state = cc_right_state(B);
    } else {
        B.t = t;
        B.state = 0;
    }
    if (!cc_eval(B))
        return -3;
    if (B.d2 > before + tol)
        return 1;
    if (B.d2 < before - tol)
        return -1;
    return 0;
}

/* The knot decision: 1 done, 0 go on with the state moved, -1 failed. */
int cc_decide(Rec &s)
{
    const double tol = NUX_tol_machsqrt;
    Rec A = s, B = s;
    bool failed = false;
    if (cc_left_end(s.state))
        cc_to_prev(A, &failed);
    else if (cc_right_end(s.state))
        cc_to_next(B, &failed);
    if (failed)
        return -1;
    const int L = cc_probe_left(A);
    const int R = cc_probe_right(B);
    if (L == -3 || R == -3)
        return -1;
    if (L <= 0)
        return R == -1 ? (s = B, 0) : 1;
    if (R != -1) {
        s = A;
        return 0;
    }
    // Both sides fall, so the walk turns towards the start parameter: with start 0.5 and s.t 0.4
    // it goes right. When the two coincide, the side with the smaller probed distance is taken, B
    // on a tie.
    if (s.start > s.t + tol)
        s = B;
    else if (s.start < s.t - tol)
        s = A;
    else
        s = B.d2 > A.d2 ? A : B;
    return 0;
}

// q is copied for dim coordinates. Both callers have checked dim against AS_CLSP_MAX_DIM before
// this, the size cc_eval gives its stack arrays.
Rec *cc_new(const double *q, NUX_CURVE *crv)
{
    Rec *r = static_cast<Rec *>(nux_al_mem(static_cast<int>(sizeof(Rec))));
    std::memset(r, 0, sizeof *r);
    r->crv = crv;
    r->dim = crv->dim;
    for (int c = 0; c < crv->dim; ++c)
        r->q[c] = q[c];
    return r;
}

// The size has to match the one requested in cc_new. Only the local pointer is passed to the hook,
// so the caller must not use r afterwards.
void cc_free(Rec *r)
{
    void *p = r;
    nux_dal_mem(&p, static_cast<int>(sizeof(Rec)));
}

bool cc_curve_ok(const NUX_CURVE *crv)
{
    if (!crv || !crv->bs0 || crv->dim < 1 || crv->dim > AS_CLSP_MAX_DIM)
        return false;
    const NUX_SPLINE *bs = crv->bs0;
    do {
        if (!bs->node0 || !bs->noden || bs->m < 1 || bs->dim != crv->dim)
            return false;
        bs = bs->next;
    } while (bs && bs != crv->bs0);
    return true;
}

} // namespace nux_clspcrv_impl

extern "C" {

// Moves s to a minimum within its own span, or to the span end if the distance still falls there;
// crossing the knot is left to cc_decide. It brackets first, then refines at most 40 times. 1
// found, 0 passes used up, -1 failed; s is changed only on 1.
int as_clsp_span_it(as_clsp_crv_pt *s)
{
    using namespace nux_clspcrv_impl;
    if (!s || !s->bs || !s->span)
        return -1;
    const double tol = NUX_tol_machsqrt, kt = NUX_tol_knot;
    CcBracket br;
    if (std::fabs(s->g) <= tol) {
        br.L = br.R = *s;
    } else {
        const bool right = s->g < -tol;
        // Steps are 1 / (2m) of the span, towards falling distance: for [0, 1], m = 3 and a start
        // at 0.25 going right, the samples are 0.417, 0.583 and so on.
        const double e = (right ? 1.0 : -1.0) * (s->t1 - s->t0) / (2.0 * s->bs->m);
        Rec prev = *s, cur;
        bool bracketed = false;
        for (int k = 1;; ++k) {
            const double t = s->t + k * e;
            if (right ? t >= s->t1 - kt : t <= s->t0 + kt)
                break;
            if (!cc_at(*s, t, cur))
                return -1;
            // A turned slope, or a distance that no longer drops, means a minimum was passed
            // between prev and cur.
            const bool stop = (right ? cur.g >= -tol : cur.g <= tol) || cur.d2 >= prev.d2 - NUX_tol_mach10;
            if (stop) {
                br.L = right ? prev : cur;
                br.R = right ? cur : prev;
                bracketed = true;
                break;
            }
            prev = cur;
        }
        if (!bracketed) {
            cur = prev;
            cur.t = right ? s->t1 : s->t0;
            cur.state = right ? cc_right_state(cur) : cc_left_state(cur);
            if (!cc_eval(cur))
                return -1;
            const bool descends = right ? cur.g < -tol : cur.g > tol;
            // Still falling at the span end: the end is the answer for this span, and its right or
            // left state lets cc_decide look across the knot.
            if (descends && cur.d2 < prev.d2 + NUX_tol_mach10) {
                br.L = br.R = cur;
            } else {
                br.L = right ? prev : cur;
                br.R = right ? cur : prev;
            }
        }
    }
    int r = br.check();
    for (int pass = 0; r == 0 && pass < 40; ++pass)
        r = br.refine();
    if (r == 1)
        *s = br.L;
    return r;
}

// Alternates cc_decide, which chooses a side or stops, with as_clsp_span_it, which walks to a
// minimum in the chosen span. The result is the local minimum reached from *t, not a search of the
// whole curve. 1 found, -1 failed or too many passes, -2 unusable arguments, in which case *t and
// *dist are not written.
int as_clsp_crv_it(const double *q, NUX_CURVE *crv, double *t, double *dist)
{
    using namespace nux_clspcrv_impl;
    if (!q || !t || !dist || !cc_curve_ok(crv))
        return -2;
    Rec *s = cc_new(q, crv);
    NUX_SPLINE *last = crv->bs0->prev ? crv->bs0->prev : crv->bs0;
    double t_in = *t;
    const double a = cc_bs_start(crv->bs0), b = cc_bs_end(last);
    // A start outside the range is clamped into it.
    t_in = t_in < a ? a : (t_in > b ? b : t_in);
    s->start = t_in;
    cc_locate(*s, t_in);
    int result = cc_eval(*s) ? 0 : -1;
    for (int pass = 0; result == 0; ++pass) {
        if (pass >= CC_MAX_PASSES) {
            result = -1;
            break;
        }
        const int d = cc_decide(*s);
        if (d == 1) {
            result = 1;
        } else if (d < 0 || as_clsp_span_it(s) != 1) {
            // A span search that used up its passes (0) also counts as failure here, unlike in
            // as_clsp_Bez.
            result = -1;
        }
    }
    *t = s->t;
    *dist = std::sqrt(s->d2);
    cc_free(s);
    return result;
}

int as_clsp_Bez(const double *q, NUX_SPLINE *bs, double *t, double *dist)
{
    using namespace nux_clspcrv_impl;
    if (!q || !bs || !t || !dist || !bs->node0 || !bs->noden || bs->m < 1 || bs->dim < 1 ||
        bs->dim > AS_CLSP_MAX_DIM)
        return -1;
    // A one-spline curve around the caller's spline for the search; the
    // spline's own ring links are put back afterwards.
    NUX_SPLINE *keep_next = bs->next, *keep_prev = bs->prev;
    // Linked to itself, the spline is both first and last segment, so its ends get the curve-end
    // states 3 and 6. Until the links are restored it is cut out of its own ring, so nothing else
    // may walk that ring meanwhile. Every path below has to reach the restore.
    bs->next = bs->prev = bs;
    NUX_CURVE wrap;
    std::memset(&wrap, 0, sizeof wrap);
    wrap.dim = bs->dim;
    wrap.nbs = 1;
    // Any form other than -1 would do; it keeps cc_joined from comparing end points.
    wrap.form = -2;
    wrap.bs0 = wrap.bs = bs;
    NUX_CURVE *crv = &wrap;
    Rec *s = cc_new(q, crv);
    const double t0 = cc_bs_start(bs), t1 = cc_bs_end(bs);
    const int m = bs->m;
    s->bs = bs;
    cc_set_span(*s, cc_first_span(bs));
    s->t0 = t0;
    s->t1 = t1;
    int result = 1;
    double best = HUGE_VAL, bt = t0;
    int bstate = 3;
    for (int i = 0; i <= m; ++i) {
        s->t = i == m ? t1 : t0 + i * (t1 - t0) / m;
        s->state = i == 0 ? 3 : (i == m ? 6 : 0);
        if (!cc_eval(*s)) {
            result = -1;
            break;
        }
        // Smaller beyond rounding, so that equal distances keep the first.
        if (s->d2 < best - NUX_tol_mach10 * best) {
            best = s->d2;
            bt = s->t;
            bstate = s->state;
        }
    }
    if (result == 1) {
        s->t = bt;
        s->state = bstate;
        s->start = bt;
        result = cc_eval(*s) ? as_clsp_span_it(s) : -1;
        // On 0 the record still holds the parameter the span search started from, and that is what
        // gets written. On -1 *t and *dist stay as the caller left them.
        if (result == 1 || result == 0) {
            *t = s->t;
            *dist = std::sqrt(s->d2);
        }
    }
    cc_free(s);
    bs->next = keep_next;
    bs->prev = keep_prev;
    return result;
}

} // extern "C"
