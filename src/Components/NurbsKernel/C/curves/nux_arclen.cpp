/* Arc length: straight spans directly, circle spans from three points, all
 * others by Romberg integration of the speed, in power form. */
#include "NurbsKernel/C/curves/nux_arclen.h"

#include <cmath>
#include <vector>

#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/curves/nux_cvint.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_form.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/objects/nux_store.h"

using namespace nuxcv;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Level L uses 2^(L-1) intervals, so the last level has 524288. This bounds the work on a span
// that never settles.
constexpr int kMaxLevel = 20;

/* Speed of the current span at t; false when the span cannot be
 * evaluated there. */
struct Speed {
    // Dimensions up to this use the array inside the object, which avoids an allocation per span.
    static constexpr int kStackDim = 16;
    NUX_SPLINE *bs;
    double small[2 * (kStackDim + 1)];
    vec<double> big; /* only for a dimension beyond kStackDim */
    double *buf;
    bool power;
    explicit Speed(NUX_SPLINE *s)
        : bs(s), power(s->ctype == NUX_POWER || s->ctype == NUX_POWER01)
    {
        if (s->dim > kStackDim) {
            // Room for a point and a derivative, each with one extra slot for the weight.
            big.resize((size_t)2 * (size_t)(s->dim + 1));
            buf = big.data();
        } else {
            buf = small;
        }
    }
    // A copy's buf would still point into the source object's small array, so copying is ruled
    // out.
    Speed(const Speed &) = delete;
    Speed &operator=(const Speed &) = delete;
    bool operator()(double t, double *v)
    {
        const int d = bs->dim;
        double *P = buf, *D = buf + d + 1;
        int rc;
        if (power) {
            if (bs->rat) {
                // second is made before first exists, so its back link is filled in afterwards.
                // The rational case evaluates the point along with the derivative; the polynomial
                // case needs the derivative alone.
                NUX_CPOINT second = {nullptr, nullptr, D};
                NUX_CPOINT first = {&second, nullptr, P};
                second.prev = &first;
                rc = nux_eval_pow(t, 1, bs, &first);
            } else {
                rc = nux_eval_pow_dP(t, bs, D);
            }
        } else {
            // The null entry leaves the point out; just the first derivative gets a buffer.
            double *out[2] = {nullptr, D};
            rc = nux_eval_span_n(t, 1, bs, out);
        }
        if (rc != 0)
            return false;
        double s = 0.0;
        for (int i = 0; i < d; ++i)
            s += D[i] * D[i];
        *v = std::sqrt(s);
        // An evaluation that reports success but yields NaN or infinity counts as a failure too.
        return std::isfinite(*v);
    }
};

/* Romberg integration of the speed over [a, b]. On convergence the last
 * extrapolated value with status 0; otherwise the best estimate reached
 * with status 1, so that a hard span still counts with its length. */
double romberg(Speed &f, double a, double b, double tol, int *status, bool *failed)
{
    *status = 0;
    *failed = false;
    // The convergence test is a strict comparison, so a zero or negative tolerance could never be
    // met.
    if (tol < NUX_tol_mach)
        tol = NUX_tol_mach;
    // Negative when b < a. The integral then comes out negative, and nux_len_seg_Rom turns the
    // sign.
    const double h0 = b - a;
    double fa, fb;
    if (!f(a, &fa) || !f(b, &fb)) {
        *failed = true;
        *status = 1;
        return 0.0;
    }
    double prev[kMaxLevel + 1], cur[kMaxLevel + 1];
    prev[0] = 0.5 * h0 * (fa + fb);
    double best = prev[0];
    long long n = 1; /* intervals of the previous level */
    for (int level = 2; level <= kMaxLevel; ++level) {
        // Width of the previous level's intervals. Sampling their midpoints alone reuses all
        // earlier evaluations.
        const double h = h0 / (double)n;
        double sum = 0.0;
        for (long long i = 0; i < n; ++i) {
            double v;
            if (!f(a + (i + 0.5) * h, &v)) {
                *failed = true;
                *status = 1;
                return best;
            }
            sum += v;
        }
        n *= 2;
        const int k = level - 1;
        // Trapezoid rule on twice the intervals. For speed t^2 over [0, 1]: prev[0] = 0.5, the
        // midpoint gives 0.25, so cur[0] = 0.25 + 0.125 = 0.375, and the extrapolation below
        // yields (4 * 0.375 - 0.5) / 3 = 1/3, the exact value.
        cur[0] = 0.5 * prev[0] + 0.5 * h * sum;
        double p4 = 1.0;
        for (int j = 1; j <= k; ++j) {
            p4 *= 4.0;
            cur[j] = (p4 * cur[j - 1] - prev[j - 1]) / (p4 - 1.0);
        }
        best = cur[k];
        /* The newest row must settle, and so must the extrapolated value
         * against the previous level's: the row alone can agree early
         * while the value is still off by more than the tolerance. */
        if (level >= 3 && std::fabs(cur[k] - cur[k - 1]) < tol &&
            std::fabs(cur[k] - prev[k - 1]) < tol)
            return cur[k];
        for (int j = 0; j <= k; ++j)
            prev[j] = cur[j];
    }
    *status = 1;
    // Levels ran out without an evaluation failure: failed stays false, so nux_len_seg_Rom keeps
    // this estimate and passes the status on as its flag.
    return best;
}

/* Control point i (0 or 1 steps from nd) as real coordinates. */
void real_point(const NUX_SPLINE *bs, const NUX_CNODE *nd, double *P)
{
    const int d = bs->dim;
    // For rat == -1 the stored coordinates are multiplied by the weight, so (2, 4, 6) with weight
    // 2 is the point (1, 2, 3). A zero weight is treated as 1 to avoid dividing by it.
    const double w = bs->rat == -1 && nd->Pw[d] != 0.0 ? nd->Pw[d] : 1.0;
    for (int i = 0; i < d; ++i)
        P[i] = nd->Pw[i] / w;
}

/* True while the cached span ring still names the spline's spans. */
bool ring_matches(const NUX_SPLINE *bs, const NUX_LBS *rec)
{
    // Walks spans and records in step, comparing node addresses and not knot values or control
    // points. Two empty lists match.
    NUX_CNODE *sp = first_span(bs);
    const NUX_LSP *r = rec->lsp;
    if (!sp || !r)
        return !sp && !r;
    const NUX_LSP *r0 = r;
    do {
        if (!sp || r->node != sp)
            return false;
        sp = next_span(bs, sp);
        r = r->next;
    } while (r && r != r0);
    // Spans left over after the ring closes mean the spline has gained some since the record was
    // built.
    return sp == nullptr;
}

} // namespace

extern "C" {

// Length of the arc from P0 through Pm to P1, from the three chords alone. The angle at Pm gives
// the diameter c / s, and the arc is the diameter times (pi - angle). A unit semicircle has a = b
// = sqrt(2), c = 2, g = 0, s = 1, giving 2 * acos(0) = pi.
double nux_len_carc_3pt(const double *P0, const double *Pm, const double *P1, int dim)
{
    const double a = dist(P0, Pm, dim), b = dist(Pm, P1, dim), c = dist(P0, P1, dim);
    if (a * b <= NUX_tol_dist2)
        return 0.0;
    const double g = (b * b + a * a - c * c) / (2.0 * a * b);
    const double s = std::sqrt(std::fabs(1.0 - g * g));
    // The points are nearly collinear, where c / s breaks down. With g < 0 Pm lies between the
    // ends and the arc is flat; otherwise the ends coincide, and a is taken as the diameter of a
    // full circle.
    if (s < NUX_tol_machsqrt)
        return g < 0.0 ? a + b : kPi * a;
    // Rounding can push g slightly past 1 in size, which would make acos return NaN.
    const double ng = std::fmax(-1.0, std::fmin(1.0, -g));
    return c * std::acos(ng) / s;
}

// Length of the current span, bs->node, between parameters a and b, in either order. A flag of 1
// means the tolerance was not reached or the chord stood in for the arc.
double nux_len_seg_Rom(NUX_SPLINE *bs, double a, double b, double tol, int *flag)
{
    int dummy;
    if (!flag)
        flag = &dummy;
    *flag = 0;
    if (!bs || !bs->node || bs->dim < 1)
        return 0.0;
    if (a == b)
        return 0.0;
    Speed f(bs);
    bool failed;
    double v = romberg(f, a, b, tol, flag, &failed);
    if (failed || !std::isfinite(v)) {
        /* The speed cannot be evaluated: the chord is the length known. */
        vec<double> P((size_t)bs->dim), Q((size_t)bs->dim);
        if (nux_eval_span_0(a, bs, P.data()) == 0 && nux_eval_span_0(b, bs, Q.data()) == 0)
            v = dist(P.data(), Q.data(), bs->dim);
        else
            v = 0.0;
        *flag = 1;
    }
    return v < 0.0 ? -v : v;
}

// Measures the span that starts at bs->node, so the caller must set that first. Missing or
// zero-length spans give 0 without a flag.
double nux_len_sp(NUX_SPLINE *bs, double tol, int *flag)
{
    int dummy;
    if (!flag)
        flag = &dummy;
    *flag = 0;
    if (!bs || !bs->node || !bs->node->next || !bs->node->t || !bs->node->next->t)
        return 0.0;
    NUX_CNODE *nd = bs->node;
    // Neighbouring nodes may share one knot or hold equal values; both mean an empty span.
    if (nd->t == nd->next->t || *nd->t == *nd->next->t)
        return 0.0;
    const int d = bs->dim;
    if (d < 1)
        return 0.0;
    const double t0 = *nd->t, t1 = *nd->next->t;
    // A degree 1 span is its chord.
    if (bs->m == 1) {
        vec<double> P((size_t)d), Q((size_t)d);
        real_point(bs, nd, P.data());
        real_point(bs, nd->next, Q.data());
        return dist(P.data(), Q.data(), d);
    }
    if (bs->ctype == 3) {
        vec<double> P((size_t)3 * (size_t)d);
        double *A = P.data(), *M = A + d, *B = M + d;
        if (nux_eval_span_0(t0, bs, A) == 0 && nux_eval_span_0(0.5 * (t0 + t1), bs, M) == 0 &&
            nux_eval_span_0(t1, bs, B) == 0)
            return nux_len_carc_3pt(A, M, B, d);
        /* No three points: measure it like any other span, flagged, rather
         * than let it count as nothing. */
        const double v = nux_len_seg_Rom(bs, t0, t1, tol, flag);
        *flag = 1;
        return v;
    }
    return nux_len_seg_Rom(bs, t0, t1, tol, flag);
}

double nux_len_bs(NUX_SPLINE *bs, double tol, int *count)
{
    if (!bs)
        return 0.0;
    int dummy;
    if (!count)
        count = &dummy;
    *count = 0;
    if (!bs->node0 || !bs->noden || bs->n < 1)
        return 0.0;
    // Written as a negation so that NaN also falls back to the default.
    if (!(tol > 0.0))
        tol = NUX_tol_dist;
    NUX_LBS *old = static_cast<NUX_LBS *>(nux_sub_str_get(&bs->sub_str, NUX_SUB_STR_LBS));
    // A record made at a tighter tolerance serves a looser request. On this path count stays 0.
    if (old && old->tol - NUX_tol_dist < tol && ring_matches(bs, old))
        return old->length;
    if (old) {
        old = static_cast<NUX_LBS *>(nux_sub_str_rem(&bs->sub_str, NUX_SUB_STR_LBS));
        nux_db_lbs(&old);
    }
    // Attached first and filled in below, which relies on the list keeping this very pointer.
    NUX_LBS *rec = nux_bld_lbs(tol);
    nux_sub_str_add(&bs->sub_str, rec, NUX_SUB_STR_LBS, (int)sizeof(NUX_LBS), 2);
    // Shares the tolerance out so that the span errors add up to tol at most: 1e-3 over 10 spans
    // gives 1e-4 each.
    const double ts = tol / bs->n;
    const bool convert =
        !(bs->ctype == NUX_POWER || bs->ctype == NUX_POWER01 || bs->m == 1 || bs->ctype == 3);
    NUX_SPLINE *scratch = nullptr;
    NUX_LSP *last = nullptr;
    double total = 0.0;
    NUX_CNODE *nd = bs->node0;
    for (int i = 0; i < bs->n && nd && nd->next; ++i, nd = nd->next) {
        if (nd->t == nd->next->t || *nd->t == *nd->next->t)
            continue;
        // nux_len_sp and the conversion work on the current span. The spline is left pointing at
        // the last span measured.
        bs->node = nd;
        int flag = 0;
        double len;
        if (convert) {
            int st = 0;
            NUX_SPLINE *p = nux_bs_sp_to_pow(bs, scratch, &st);
            if (p) {
                // The converted span is handed back on the next round for reuse and released once
                // after the loop. If conversion fails, the span is measured in its own form.
                scratch = p;
                scratch->node = scratch->node0;
                len = nux_len_sp(scratch, ts, &flag);
            } else {
                len = nux_len_sp(bs, ts, &flag);
            }
        } else {
            len = nux_len_sp(bs, ts, &flag);
        }
        if (flag)
            ++*count;
        // The record names the original node, not the scratch one, since ring_matches compares
        // against the spline's own nodes.
        last = nux_bld_lsp(last, nd);
        last->length = len;
        if (!rec->lsp)
            rec->lsp = last;
        total += len;
    }
    if (scratch)
        nux_Bez_ret(&scratch);
    rec->length = total;
    return total;
}

double nux_len_crv(NUX_CURVE *crv, double tol, int *count)
{
    int dummy;
    if (!count)
        count = &dummy;
    *count = 0;
    if (!crv || !crv->bs0)
        return 0.0;
    if (tol < NUX_tol_dist)
        tol = NUX_tol_dist;
    int nbs = 0;
    NUX_SPLINE *s = crv->bs0;
    do {
        ++nbs;
        // The list may be closed or end in null; both loops stop at either.
        s = s->next;
    } while (s && s != crv->bs0);
    const double ts = tol / nbs;
    double total = 0.0;
    s = crv->bs0;
    do {
        int c = 0;
        total += nux_len_bs(s, ts, &c);
        // Counts splines with at least one flagged span, whereas nux_len_bs counts the spans
        // themselves.
        if (c)
            ++*count;
        s = s->next;
    } while (s && s != crv->bs0);
    return total;
}

} // extern "C"
