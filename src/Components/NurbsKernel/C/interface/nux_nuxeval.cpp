// Second procedural interface: evaluation entries and the cubic extension
// of a curve's end.
#include "NurbsKernel/C/interface/nux_nux.h"

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_copy.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_ptdir.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/objects/nux_store.h"
#include "NurbsKernel/C/topology/nux_topo.h"

#include <cmath>

namespace {

double nuxeval_norm(const double *v, int n)
{
    double s = 0.0;
    for (int i = 0; i < n; ++i)
        s += v[i] * v[i];
    return std::sqrt(s);
}

// Length of a one-span spline; false when the integration failed.
bool nuxeval_span_length(NUX_SPLINE *bs, double h, double *L)
{
    // This moves the spline's node cursor, so the callers below pass only splines they own, not
    // the caller's object.
    bs->node = bs->node0;
    int flag = 0;
    *L = nux_len_sp(bs, h, &flag);
    // A zero flag alone is not enough: an infinite or NaN length counts as a failure too.
    return flag == 0 && std::isfinite(*L);
}

// A fresh copy of B0 extended to x; null when the extension fails.
NUX_SPLINE *nuxeval_extended(NUX_SPLINE *B0, double x, bool atEnd)
{
    // Every trial starts again from an untouched B0, so the errors of one extension do not carry
    // into the next.
    NUX_SPLINE *c = nux_bs_copy(B0, nullptr, nullptr);
    if (!c)
        return nullptr;
    const int ok = atEnd ? nux_bs_xtd_right(c, x) : nux_bs_xtd_left(c, x);
    if (!ok)
        nux_delete(&c);
    return c;
}

// The node that starts the last (atEnd) or the first non-empty span.
NUX_CNODE *nuxeval_end_span(NUX_SPLINE *bs, bool atEnd)
{
    if (atEnd) {
        // Knots are compared by pointer, so nodes sharing the end knot bound empty spans. With
        // pointers a, b, b and noden on the last, the walk steps back from the middle node to a.
        NUX_CNODE *n = bs->noden ? bs->noden->prev : nullptr;
        while (n && n->prev && n->t == bs->noden->t)
            n = n->prev;
        return n;
    }
    // Moves to the last node of the run that shares node0's knot, because the spans inside the run
    // are empty. Pointers a, a, b give the second node.
    NUX_CNODE *n = bs->node0;
    while (n && n->next && n->next->t == n->t && n->next != bs->noden)
        n = n->next;
    return n;
}

} // namespace

extern "C" {

int Nux_evaluate_crv_pt(void *obj, double t, double *P)
{
    if (!P)
        return -1;
    if (!obj)
        return -2;
    // Only a negative result is a failure here; the surface evaluators below treat any nonzero
    // result as one.
    return nux_eval1_0(t, obj, P) < 0 ? -3 : 0;
}

int Nux_evaluate_crv_tangent(void *obj, double t, double *D)
{
    if (!D)
        return -1;
    if (!obj)
        return -2;
    // The evaluator also writes the point, which this entry discards.
    double P[4];
    return nux_eval1_1(t, obj, P, D) < 0 ? -3 : 0;
}

int Nux_evaluate_crv_curvature(void *obj, double t, double *K)
{
    if (!K)
        return -1;
    if (!obj)
        return -2;
    return nux_eval1_k(t, obj, K) < 0 ? -3 : 0;
}

// The return code names the stage that failed: -3 point, -4 tangent, -5 curvature. Outputs of the
// stages before it have already been written by then.
int Nux_evaluate_crv(void *obj, double t, double *P, double *D, double *K)
{
    if (!P || !D || !K)
        return -1;
    if (!obj)
        return -2;
    if (Nux_evaluate_crv_pt(obj, t, P) != 0)
        return -3;
    if (Nux_evaluate_crv_tangent(obj, t, D) != 0)
        return -4;
    if (Nux_evaluate_crv_curvature(obj, t, K) != 0)
        return -5;
    return 0;
}

int Nux_evaluate_srf_pt(void *obj, double u, double v, double *S)
{
    if (!S)
        return -1;
    if (!obj)
        return -2;
    return nux_eval2_0(u, v, obj, S) != 0 ? -3 : 0;
}

int Nux_evaluate_srf_tangent(void *obj, double u, double v, double *Su, double *Sv)
{
    if (!Su || !Sv)
        return -1;
    if (!obj)
        return -2;
    double P[4];
    return nux_eval2_1(u, v, obj, P, Su, Sv) != 0 ? -3 : 0;
}

int Nux_evaluate_srf_normal(void *obj, double u, double v, double *N)
{
    if (!N)
        return -1;
    if (!obj)
        return -2;
    if (nux_eval2_normal(u, v, obj, 1, N) != 0)
        return -3;
    // A face whose normal runs against its surface's.
    if (nux_id_object(obj) == NUX_FACE_ID && static_cast<NUX_FACE *>(obj)->flipnorm)
        for (int i = 0; i < 3; ++i)
            N[i] = -N[i];
    return 0;
}

// Runs the three surface entries in turn, so the normal gets the same face flip as in the single
// call. Codes -3, -4 and -5 stand for point, tangents and normal.
int Nux_evaluate_srf(void *obj, double u, double v, double *S, double *Su, double *Sv, double *N)
{
    if (!S || !Su || !Sv || !N)
        return -1;
    if (!obj)
        return -2;
    if (Nux_evaluate_srf_pt(obj, u, v, S) != 0)
        return -3;
    if (Nux_evaluate_srf_tangent(obj, u, v, Su, Sv) != 0)
        return -4;
    if (Nux_evaluate_srf_normal(obj, u, v, N) != 0)
        return -5;
    return 0;
}

// Builds the extension as a separate spline of the requested arc length; obj keeps its shape. The
// end span is copied as a Bezier, lengthened until it is long enough, cut at the exact arc length,
// and split at the old end. After the first check, *out stays null on every failure.
int Nux_extend_crv_cubic(void *obj, double length, int atEnd, void **out)
{
    if (!out)
        return -1;
    *out = nullptr;
    if (!obj)
        return -2;
    // Written as a negated comparison so that a NaN length is refused as well.
    if (!(length > NUX_tol_knot))
        return -3;
    double dom[4];
    if (nux_domain(obj, dom) != 0)
        return -4;
    const bool end = atEnd != 0;
    const double t0 = end ? dom[1] : dom[0];
    double P[8] = {0}, D[8] = {0};
    if (nux_eval1_1(t0, obj, P, D) < 0)
        return -5;
    const int dim = nux_dim(obj);
    // The component count is capped at the size of D.
    const double dl = nuxeval_norm(D, dim < 8 ? dim : 8);
    // With no speed at the end, a length cannot be turned into a parameter step.
    if (dl <= NUX_tol_mach)
        return -6;
    // First guess from the end speed: length 2 at speed 4 gives a parameter step of 0.5.
    double delta = length / dl;

    NUX_SPLINE *bs = nullptr;
    const int id = nux_id_object(obj);
    if (id == NUX_SPLINE_ID)
        bs = static_cast<NUX_SPLINE *>(obj);
    else if (id == NUX_CURVE_ID && static_cast<NUX_CURVE *>(obj)->bs0)
        bs = end ? static_cast<NUX_CURVE *>(obj)->bs0->prev : static_cast<NUX_CURVE *>(obj)->bs0;
    if (!bs || !bs->node0 || !bs->noden)
        return end ? -10 : -9;
    // The conversion takes its span from the node cursor, so the caller's cursor is put back
    // afterwards.
    NUX_CNODE *saved = bs->node;
    bs->node = nuxeval_end_span(bs, end);
    NUX_SPLINE *bez = bs->node ? nux_bs_sp_to_Bez(bs, nullptr) : nullptr;
    bs->node = saved;
    if (!bez)
        return end ? -10 : -9;
    NUX_SPLINE *B0 = nux_bs_copy(bez, nullptr, nullptr);
    nux_Bez_ret(&bez);
    if (!B0)
        return end ? -10 : -9;

    // The tolerance is relative for lengths above 1 and absolute below.
    const double h = length > 1.0 ? NUX_tol_dist * length : NUX_tol_dist;
    NUX_SPLINE *ext = nullptr;
    // Usable only while B0 is alive; the failures after B0 is deleted release the piece
    // themselves.
    auto fail = [&](int code) {
        if (ext)
            nux_delete(&ext);
        nux_delete(&B0);
        return code;
    };
    const int xfail = end ? -7 : -8;
    double L0 = 0.0;
    if (!nuxeval_span_length(B0, h, &L0))
        return fail(-10);
    // Lengths are measured over the whole extended span: an old span of 3 and a wanted length of 2
    // give T = 5.
    const double T = length + L0;
    auto extend_to = [&](double d) { return nuxeval_extended(B0, end ? t0 + d : t0 - d, end); };
    double L = 0.0;
    if (!(ext = extend_to(delta)))
        return fail(xfail);
    if (!nuxeval_span_length(ext, h, &L))
        return fail(-10);
    // Pulls in a guess that overshot. With T = 5, a length of 60 halves the step, 30 scales it by
    // 0.8, and 10 is accepted.
    for (int i = 0; i < 20 && L > 2.0 * T; ++i) {
        delta *= L > 10.0 * T ? 0.5 : 0.8;
        nux_delete(&ext);
        if (!(ext = extend_to(delta)))
            return fail(xfail);
        if (!nuxeval_span_length(ext, h, &L))
            return fail(-10);
    }
    // The span must reach T before it can be cut there. With T = 5, a length of 0.4 doubles the
    // step and 4 grows it by 1.2; twenty growths without success give -11.
    for (int i = 0; L < T - h; ++i) {
        if (i == 20)
            return fail(-11);
        delta *= L < 0.1 * T ? 2.0 : 1.2;
        nux_delete(&ext);
        if (!(ext = extend_to(delta)))
            return fail(xfail);
        if (!nuxeval_span_length(ext, h, &L))
            return fail(-10);
    }
    double s = 0.0, Q[8];
    int err = 0;
    ext->node = ext->node0;
    // At the start the new part comes first, so the cut is measured from the far side: L = 6 and T
    // = 5 put it 1 after the new start.
    nux_crvp_fs_sp(ext, end ? T : L - T, L, h, Q, &s, &err);
    if (err)
        return fail(-12);
    nux_delete(&ext);
    NUX_SPLINE *whole = nuxeval_extended(B0, s, end);
    if (!whole)
        return fail(xfail);
    NUX_SPLINE *front = nux_bs_div(whole, t0);
    NUX_SPLINE *piece = nullptr;
    if (end) {
        // The division returns the part before t0 and leaves the rest in whole, so at the end the
        // extension is whole, and at the start it is front.
        piece = whole;
        if (front && front != whole)
            nux_delete(&front);
        else if (front == whole)
            piece = nullptr;
    } else {
        if (front && front != whole) {
            piece = front;
            nux_delete(&whole);
        }
    }
    if (!piece) {
        if (whole)
            nux_delete(&whole);
        return fail(-9);
    }
    nux_delete(&B0);
    double pl = 0.0;
    if (!nuxeval_span_length(piece, h, &pl)) {
        nux_delete(&piece);
        return -10;
    }
    double pd[4];
    nux_domain(piece, pd);
    const double u = end ? pd[1] : pd[0];
    double Dp[8] = {0};
    if (nux_eval1_1(u, piece, Q, Dp) < 0) {
        nux_delete(&piece);
        return -13;
    }
    // One first-order step removes the remaining length error: a piece of 1.99 for a length of 2
    // at speed 4 moves its end outward by 0.0025.
    const double e = pl - length;
    const double dpl = nuxeval_norm(Dp, dim < 8 ? dim : 8);
    if (std::fabs(e) > 0.0 && dpl > 0.0) {
        const int ok = end ? nux_bs_xtd_right(piece, u - e / dpl) : nux_bs_xtd_left(piece, u + e / dpl);
        if (!ok) {
            nux_delete(&piece);
            return xfail;
        }
    }
    // The result is a ring of one element.
    piece->next = piece->prev = piece;
    *out = piece;
    if (Nux_get_check_status() && nux_check(piece) != 0) {
        nux_delete(out);
        *out = nullptr;
        return -99;
    }
    return 0;
}

} // extern "C"
