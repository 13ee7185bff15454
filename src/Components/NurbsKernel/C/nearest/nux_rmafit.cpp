// The curve fitter: cubic Bezier segments through end points, end tangents
// and a middle point, checked at up to seven samples and halved where one
// fails; accepted segments are joined C1 by their knot spacing.
#include "NurbsKernel/C/nearest/nux_rmafit.h"

#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"

namespace {

// Segment attempts of this thread; every 100th polls the abort hook.
thread_local unsigned rmafit_attempts = 0;

// The smallest knot interval that rmafit_widen lets through before it maps the knots back.
const double rmafit_min_interval = 1e-8;

// Scratch doubles: on the stack for small problems, else from the hooks.
struct RmafitScratch {
    double local[384];
    double *p;
    int n;
    // The stack array is used when the caller declares the problem small and the count fits. n is
    // kept because the hook takes the size again on release.
    RmafitScratch(int count, bool small) : p(local), n(count)
    {
        if (!small || count > 384)
            p = nux_al_dbl(count);
    }
    ~RmafitScratch()
    {
        if (p != local)
            nux_dal_dbl(&p, n);
    }
    RmafitScratch(const RmafitScratch &) = delete;
    RmafitScratch &operator=(const RmafitScratch &) = delete;
};

double rmafit_d2(const double *a, const double *b, int d)
{
    double s = 0.0;
    for (int i = 0; i < d; ++i)
        s += (a[i] - b[i]) * (a[i] - b[i]);
    return s;
}

// Component c's offset into concatenated coordinates.
int rmafit_offset(const int *dims, int c)
{
    int off = 0;
    for (int i = 0; i < c; ++i)
        off += dims[i];
    return off;
}

// Handles at the thirds of the chord, so the cubic is the straight segment at constant speed. This
// is the stand-by when no proper fit is possible. Example: 0 and 3 give 1 and 2.
void rmafit_line_handles(int d, const double *P0, const double *P1, double *B1, double *B2)
{
    for (int i = 0; i < d; ++i) {
        B1[i] = (2.0 * P0[i] + P1[i]) / 3.0;
        B2[i] = (P0[i] + 2.0 * P1[i]) / 3.0;
    }
}

// Moves B (a handle of end point P) back along P->B until coordinate i sits
// on bound b, when b lies between them at a factor r in (1/16, 1).
bool rmafit_pull(double *B, const double *P, int i, int from, int to, double b, bool lower)
{
    const bool out = lower ? (B[i] < b && P[i] > b) : (B[i] > b && P[i] < b);
    if (!out)
        return false;
    // r is the share of the handle that remains. The whole range from..to shrinks by it, not just
    // coordinate i, so the tangent direction is kept. Example: P = 1, B = -1 and a lower bound of
    // 0 give r = 0.5, and B moves to 0. A handle that would shrink to 1/16 or less is left alone.
    const double r = (P[i] - b) / (P[i] - B[i]);
    if (!(r > 1.0 / 16.0 && r < 1.0))
        return false;
    for (int k = from; k < to; ++k)
        B[k] = (1.0 - r) * P[k] + r * B[k];
    return true;
}

// capacity counts points and also sizes the knot array. That is enough, since a segment adds at
// least two points but just one knot after the first segment's four points and two knots.
bool rmafit_grow(rma_fitter_state *st, int points)
{
    if (st->count + points <= st->capacity)
        return true;
    const int cap = st->capacity + 32 * 3 + points; // 32 segments of 3 new points
    double *pts = nux_al_dbl(cap * st->total);
    double *kn = nux_al_dbl(cap);
    if (st->pts) {
        std::memcpy(pts, st->pts, sizeof(double) * (size_t)st->count * (size_t)st->total);
        // The hook gets the old capacity here, the size the block was allocated with, so capacity
        // must not be updated before both old blocks are gone.
        nux_dal_dbl(&st->pts, st->capacity * st->total);
    }
    if (st->knots) {
        std::memcpy(kn, st->knots, sizeof(double) * (size_t)st->nknots);
        nux_dal_dbl(&st->knots, st->capacity);
    }
    st->pts = pts;
    st->knots = kn;
    st->capacity = cap;
    return true;
}

// Also resets the counters, so the state can be filled again; mode and total are left as they are.
void rmafit_free(rma_fitter_state *st)
{
    if (st->pts)
        nux_dal_dbl(&st->pts, st->capacity * st->total);
    if (st->knots)
        nux_dal_dbl(&st->knots, st->capacity);
    st->pts = st->knots = nullptr;
    st->count = st->capacity = st->nknots = 0;
}

// Appends a segment that starts where the last one ended, so segments have to arrive in curve
// order. In mode the joints are kept, giving 3 * segs + 1 points; otherwise they are dropped,
// giving 2 * segs + 2. Without mode, ta and tb matter for the first segment alone, as later knots
// follow from the handles.
void rmafit_store(rma_fitter_state *st, const double *B0, const double *B1, const double *B2,
                  const double *B3, double ta, double tb)
{
    const int D = st->total;
    rmafit_grow(st, 4);
    // Taken after rmafit_grow, which may move the array.
    double *p = st->pts;
    if (st->count == 0) {
        std::memcpy(p, B0, sizeof(double) * D);
        std::memcpy(p + D, B1, sizeof(double) * D);
        std::memcpy(p + 2 * D, B2, sizeof(double) * D);
        std::memcpy(p + 3 * D, B3, sizeof(double) * D);
        st->count = 4;
        st->knots[0] = ta;
        st->knots[1] = tb;
        st->nknots = 2;
        return;
    }
    if (st->mode) {
        std::memcpy(p + st->count * D, B1, sizeof(double) * D);
        std::memcpy(p + (st->count + 1) * D, B2, sizeof(double) * D);
        std::memcpy(p + (st->count + 2) * D, B3, sizeof(double) * D);
        st->count += 3;
        st->knots[st->nknots++] = tb;
        return;
    }
    // C1 through the knot spacing: the joint drops out, B1 takes its place.
    const double *J = p + (st->count - 1) * D;
    const double *Bp = p + (st->count - 2) * D;
    // The handles before and after the joint must be read before the copy below overwrites the
    // joint with B1.
    double ab = 0.0, bb = 0.0;
    for (int i = 0; i < D; ++i) {
        const double a = J[i] - Bp[i], b = B1[i] - J[i];
        ab += a * b;
        bb += b * b;
    }
    // For handles in the same direction, bb / ab is the ratio of their lengths, and spacing the
    // knots by it makes the derivatives on both sides equal. Example: handles of length 1 and 2
    // and a previous interval of 1 give ab = 2, bb = 4 and h = 2.
    const double hp = st->knots[st->nknots - 1] - st->knots[st->nknots - 2];
    // Opposed handles give no C1 spacing: as for perpendicular ones.
    const double h = ab > 0.0 ? hp * bb / ab : hp * bb;
    std::memcpy(p + (st->count - 1) * D, B1, sizeof(double) * D);
    std::memcpy(p + st->count * D, B2, sizeof(double) * D);
    std::memcpy(p + (st->count + 1) * D, B3, sizeof(double) * D);
    st->count += 2;
    st->knots[st->nknots] = st->knots[st->nknots - 1] + h;
    ++st->nknots;
}

// Widens every interval below the minimum by moving its upper knot (and
// all after it), then maps the knots back onto their former range.
void rmafit_widen(double *k, int nk)
{
    const double a = k[0], b = k[nk - 1];
    bool any = false;
    for (int i = 0; i + 1 < nk; ++i) {
        const double h = k[i + 1] - k[i];
        if (h < rmafit_min_interval) {
            const double s = rmafit_min_interval - h;
            // Moving all later knots along leaves their own intervals as they were.
            for (int j = i + 1; j < nk; ++j)
                k[j] += s;
            any = true;
        }
    }
    // Without a positive range to map back onto, the widened knots stay as they are.
    if (!any || !(b - a > 0.0))
        return;
    const double A = k[0], B = k[nk - 1];
    for (int i = 0; i < nk; ++i)
        k[i] = a + (k[i] - A) * (b - a) / (B - A);
    // Set directly, so that rounding cannot shift the end of the range.
    k[nk - 1] = b;
}

// Cubic spline over distinct knots k (double inside) and 2 * (nk - 1) + 2
// points of dimension d, stride st; knots shared with src when given.
NUX_SPLINE *rmafit_build(const double *k, int nk, const double *pts, int d, int st, const NUX_SPLINE *src)
{
    const int segs = nk - 1;
    const int np = 2 * segs + 2;
    NUX_SPLINE *bs = nullptr;
    if (src) {
        // The new spline takes its knots from src, and its points are then filled in along the
        // node chain.
        bs = nux_bld_bskn(src, d, nullptr, nullptr, 0, 0, 0, 0.0);
        if (!bs)
            return nullptr;
        NUX_CNODE *nd = bs->node0;
        for (int i = 0; i < np; ++i, nd = nd->next)
            std::memcpy(nd->Pw, pts + (size_t)i * (size_t)st, sizeof(double) * (size_t)d);
    } else {
        // Ends three times and inner knots twice makes 3 + 2 * (segs - 1) + 3 values. Example with
        // two segments: k0 k0 k0 k1 k1 k2 k2 k2 is 8 knots for 6 points, and nkn - 5 = 3 counts
        // the spans with the empty one at k1 included.
        const int nkn = 2 * segs + 4;
        double local[256];
        double *kv = nkn <= 256 ? local : nux_al_dbl(nkn);
        int j = 0;
        kv[j++] = k[0];
        kv[j++] = k[0];
        kv[j++] = k[0];
        for (int i = 1; i < segs; ++i) {
            kv[j++] = k[i];
            kv[j++] = k[i];
        }
        kv[j++] = k[segs];
        kv[j++] = k[segs];
        kv[j++] = k[segs];
        int err = 0;
        bs = nux_bs_array(3, nkn - 5, kv, st, pts, d, 0, &err);
        if (kv != local)
            nux_dal_dbl(&kv, nkn);
        if (!bs)
            return nullptr;
    }
    // No box and an unknown form: both are found when first asked for.
    nux_bs_changed(bs, NUX_CHG_DIM | NUX_CHG_FORM);
    return bs;
}

// The components share one knot vector, mapped to the first component's range t0[0] to t1[0].
// out[0] has to be built first, since the others take their knots from it; if one fails, those
// already built are deleted.
int rmafit_build_ordinary(rma_fitter_state *st, int n, const int *dims, const double *t0,
                          const double *t1, NUX_SPLINE **out)
{
    double *k = st->knots;
    const int nk = st->nknots;
    const double sr = k[nk - 1] - k[0], rr = t1[0] - t0[0];
    if (sr > NUX_tol_knot && rr > NUX_tol_knot && (k[0] != t0[0] || k[nk - 1] != t1[0])) {
        const double a = k[0];
        for (int i = 0; i < nk; ++i)
            k[i] = t0[0] + (k[i] - a) * rr / sr;
        k[nk - 1] = t1[0];
    }
    rmafit_widen(k, nk);
    for (int c = 0; c < n; ++c) {
        out[c] = rmafit_build(k, nk, st->pts + rmafit_offset(dims, c), dims[c], st->total,
                              c ? out[0] : nullptr);
        if (!out[c]) {
            for (int j = 0; j < c; ++j)
                nux_delete(reinterpret_cast<void **>(&out[j]));
            return -1;
        }
    }
    return 0;
}

// Intersection mode: per component, knot intervals from the ratios of its
// handles at each joint, all scaled to the 3D control polygon's length.
int rmafit_build_intersection(rma_fitter_state *st, const int *dims, NUX_SPLINE **out)
{
    // The joints were kept while storing, so there are 3 * segs + 1 points.
    const int segs = (st->count - 1) / 3, D = st->total;
    const double *p = st->pts;
    double total3 = 0.0;
    for (int i = 0; i + 1 < st->count; ++i)
        total3 += std::sqrt(rmafit_d2(p + i * D, p + (i + 1) * D, 3));
    const int np = 2 * segs + 2;
    // Room for the knots and for the points of one component. Three coordinates per point suffice,
    // because this mode has dimensions 3, 2 and 2.
    RmafitScratch buf((segs + 1) + np * 3, true);
    double *k = buf.p;
    double *q = buf.p + segs + 1;
    for (int c = 0; c < 3; ++c) {
        const int off = rmafit_offset(dims, c), d = dims[c];
        k[0] = 0.0;
        // The first interval is merely a starting scale, the polygon length of the first segment;
        // the scaling below replaces it.
        k[1] = std::sqrt(rmafit_d2(p, p + D, 3)) + std::sqrt(rmafit_d2(p + D, p + 2 * D, 3)) +
               std::sqrt(rmafit_d2(p + 2 * D, p + 3 * D, 3));
        for (int s = 1; s < segs; ++s) {
            const double *J = p + 3 * s * D + off;
            const double in = std::sqrt(rmafit_d2(J, J - D, d));
            const double outl = std::sqrt(rmafit_d2(J + D, J, d));
            const double hp = k[s] - k[s - 1];
            // Same rule as in rmafit_store, next interval to previous as outgoing handle to
            // incoming. A zero incoming handle gives an empty interval, which rmafit_widen opens
            // afterwards.
            k[s + 1] = k[s] + (in > 0.0 ? hp * outl / in : 0.0);
        }
        // Brings each component to the range 0 to total3, so the three splines run over the same
        // parameter interval although their inner knots differ.
        if (k[segs] > 0.0 && total3 > 0.0) {
            const double f = total3 / k[segs];
            for (int s = 0; s <= segs; ++s)
                k[s] *= f;
        }
        rmafit_widen(k, segs + 1);
        // Drop the joints: P0, then B1 B2 of each segment, then the end.
        int j = 0;
        std::memcpy(q + j++ * d, p + off, sizeof(double) * d);
        for (int s = 0; s < segs; ++s) {
            std::memcpy(q + j++ * d, p + (3 * s + 1) * D + off, sizeof(double) * d);
            std::memcpy(q + j++ * d, p + (3 * s + 2) * D + off, sizeof(double) * d);
        }
        std::memcpy(q + j++ * d, p + 3 * segs * D + off, sizeof(double) * d);
        out[c] = rmafit_build(k, segs + 1, q, d, d, nullptr);
        if (!out[c]) {
            for (int i = 0; i < c; ++i)
                nux_delete(reinterpret_cast<void **>(&out[i]));
            return -1;
        }
    }
    return 0;
}

// What stays the same throughout the recursion. segments counts attempts, including those that are
// split later, and so limits the whole call rather than one branch.
struct RmafitCall {
    rma_fitter_ctx *ctx;
    void *data;
    int n;
    const int *dims;
    const double *lo, *hi;
    rma_fitter_state *st;
    long segments = 0;
};

// A fit that would take more pieces than any curve of a file needs fails:
// on a damaged surface every half can keep failing down to the deepest
// level, each piece a global closest-point search.
constexpr long kRmafitMaxSegments = 1024;

// Known points of a segment: start, end, middle, quarter, three-quarter,
// then the eighths. Sample k lies between left[k] and right[k].
enum { RMAFIT_S = 7, RMAFIT_E = 8 };
// The samples fall at 1/2, 1/4, 3/4, 3/8, 5/8, 1/8 and 7/8 of the segment. Each neighbour is an
// end or a sample with a smaller index, so it is known by the time it is needed.
const int rmafit_left[7] = {RMAFIT_S, RMAFIT_S, 0, 1, 0, RMAFIT_S, 2};
const int rmafit_right[7] = {RMAFIT_E, 0, RMAFIT_E, 0, 2, 1, RMAFIT_E};

// Fits one segment, checks it and either stores it or splits it at the middle. The result is 0 for
// a good fit and -1 for an abort or too many segments. Otherwise it is the number of the first
// failing sample (1 to 7), 8 or 9 for a failed fit at the deepest level, 10 for a failed
// evaluation, or 1 when a half was not good.
int rmafit_segment(RmafitCall &C, const double *t0, const double *P0, const double *T0,
                   const double *tm, const double *Pm, const double *Tm, const double *t1,
                   const double *P1, const double *T1, int max_depth, int depth)
{
    if (++C.segments > kRmafitMaxSegments)
        return -1;
    rma_fitter_state *st = C.st;
    const int n = C.n, D = st->total;
    // The block takes 17 * D + 14 * n doubles. The largest small case, n = 6 and D = 15, needs 255
    // + 84 = 339, which fits the 384 on the stack.
    const bool small = n < 7 && D < 16;
    // B1, B2; samples' parameters, points, tangents; Bezier params, point.
    RmafitScratch buf(2 * D + 7 * n + 14 * D + 7 * n + D, small);
    double *B1 = buf.p, *B2 = B1 + D;
    double *ts = B2 + D, *Ps = ts + 7 * n, *Ts = Ps + 7 * D, *tau = Ts + 7 * D, *Pb = tau + 7 * n;

    bool failed = false;
    if (!st->mode) {
        if (rma_cr_bez3_fit(D, P0, T0, P1, T1, Pm, B1, B2) != 0) {
            rmafit_line_handles(D, P0, P1, B1, B2);
            failed = true;
        }
    } else {
        // In mode each component is fitted by itself, so its handles get their own lengths;
        // otherwise all the coordinates form one curve with common handles.
        for (int c = 0, off = 0; c < n; off += C.dims[c], ++c)
            if (rma_cr_bez3_fit(C.dims[c], P0 + off, T0 + off, P1 + off, T1 + off, Pm + off, B1 + off,
                                B2 + off) != 0) {
                rmafit_line_handles(C.dims[c], P0 + off, P1 + off, B1 + off, B2 + off);
                failed = true;
            }
    }

    // Keep the inner control points inside the bounds.
    bool pulled = false;
    for (int i = 0; i < D; ++i) {
        // The coordinates that shrink together: all of them normally, just the component that
        // holds i in mode, because its handles are independent there.
        int from = 0, to = D;
        if (st->mode) {
            from = 0;
            for (int c = 0; c < n; ++c) {
                if (i < from + C.dims[c]) {
                    to = from + C.dims[c];
                    break;
                }
                from += C.dims[c];
            }
        }
        if (C.lo) {
            pulled |= rmafit_pull(B1, P0, i, from, to, C.lo[i], true);
            pulled |= rmafit_pull(B2, P1, i, from, to, C.lo[i], true);
        }
        if (C.hi) {
            pulled |= rmafit_pull(B1, P0, i, from, to, C.hi[i], false);
            pulled |= rmafit_pull(B2, P1, i, from, to, C.hi[i], false);
        }
    }
    if (pulled) {
        for (int c = 0, off = 0; c < n; off += C.dims[c], ++c) {
            // Pulling may leave neighbouring control points practically on top of each other. Such
            // a segment counts as failed.
            const double s = NUX_tol_mach * std::fmax(NUX_tol_knot, t1[c] - t0[c]);
            const int d = C.dims[c];
            if (rmafit_d2(P0 + off, B1 + off, d) <= s * s || rmafit_d2(B1 + off, B2 + off, d) <= s * s ||
                rmafit_d2(B2 + off, P1 + off, d) <= s * s)
                failed = true;
        }
    }

    int code = 0;
    if (failed) {
        code = depth <= 2 ? 8 : 9;
        // A failed fit at the top gets one split even if the caller allowed none. max_depth is
        // this call's own copy, and the halves receive the raised value.
        if (depth == 0 && max_depth == 0)
            max_depth = 1;
    }
    if (++rmafit_attempts % 100 == 0 && nux_check_abort())
        return -1;

    // A failed fit is still sampled while a split is possible: the straight handles may pass the
    // test, and the quarter samples are needed for the halves.
    if (!failed || depth < max_depth) {
        code = 0;
        const int ns = st->mode ? 3 : 7;
        // Known points 0..6 are samples; start and end are fixed.
        auto tk = [&](int k) { return k == RMAFIT_S ? t0 : k == RMAFIT_E ? t1 : ts + k * n; };
        auto pk = [&](int k) { return k == RMAFIT_S ? P0 : k == RMAFIT_E ? P1 : Ps + k * D; };
        auto tgk = [&](int k) { return k == RMAFIT_S ? T0 : k == RMAFIT_E ? T1 : Ts + k * D; };
        std::memcpy(ts, tm, sizeof(double) * n);
        std::memcpy(Ps, Pm, sizeof(double) * D);
        std::memcpy(Ts, Tm, sizeof(double) * D);
        for (int k = 0; k < ns; ++k) {
            const int L = rmafit_left[k], R = rmafit_right[k];
            if (k > 0) {
                const double *tl = tk(L), *tr = tk(R);
                double *tsk = ts + k * n;
                // The middle of the neighbours' parameters; evaluate receives it through a
                // writable pointer.
                for (int c = 0; c < n; ++c)
                    tsk[c] = 0.5 * (tl[c] + tr[c]);
                if (C.ctx->evaluate(C.ctx, depth, max_depth, C.data, n, C.dims, tl, pk(L), tgk(L), tr,
                                    pk(R), tgk(R), tsk, Ps + k * D, Ts + k * D) < 0) {
                    // The segment is stored even though it was not fully checked, so the curve
                    // keeps no gap. 10 counts as a poor fit in the caller, not as an abort.
                    rmafit_store(st, P0, B1, B2, P1, t0[0], t1[0]);
                    return 10;
                }
            }
            for (int c = 0, off = 0; c < n; off += C.dims[c], ++c) {
                // The nearest parameter is searched between those of the two neighbouring samples,
                // which keeps the samples in order along the segment. Each component has its own
                // parameter.
                const double a = L == RMAFIT_S ? 0.0 : tau[L * n + c];
                const double b = R == RMAFIT_E ? 1.0 : tau[R * n + c];
                double t = 0.5 * (a + b);
                if (rma_clspt_bez3_it(C.dims[c], P0 + off, B1 + off, B2 + off, P1 + off, a, b, Ps + k * D + off,
                                      -1.0, std::sqrt(NUX_tol_mach), 8, &t) < 0)
                    t = 0.5 * (a + b);
                tau[k * n + c] = t;
                rma_ev_bez3(C.dims[c], P0 + off, B1 + off, B2 + off, P1 + off, t, Pb + off, nullptr);
            }
            if (C.ctx->test(C.ctx, depth, max_depth, C.data, n, C.dims, Ps + k * D, Pb) && code == 0)
                code = k + 1;
            // The first failing sample settles the code, but the quarter and three-quarter samples
            // are still computed, since they become the middle points of the two halves.
            if (code != 0 && k >= 2)
                break;
        }
    }

    if (code != 0 && code < 9 && depth < max_depth) {
        // The left half goes first because rmafit_store appends in curve order. The halves read
        // their middle points from this call's buffer, so it has to live until both return.
        const int l = rmafit_segment(C, t0, P0, T0, ts + n, Ps + D, Ts + D, tm, Pm, Tm, max_depth, depth + 1);
        if (l == -1)
            return -1;
        const int r = rmafit_segment(C, tm, Pm, Tm, ts + 2 * n, Ps + 2 * D, Ts + 2 * D, t1, P1, T1, max_depth,
                                     depth + 1);
        if (r == -1)
            return -1;
        return (l == 0 && r == 0) ? 0 : 1;
    }
    // Reached when the segment passed or may not be split further. In the latter case it is kept
    // as it is, and the non-zero code reports it.
    rmafit_store(st, P0, B1, B2, P1, t0[0], t1[0]);
    return code;
}

// Adapters of the plain callbacks.
struct RmafitPlainCtx {
    // Must stay the first member: the adapters get a pointer to base and cast it back to the whole
    // struct.
    rma_fitter_ctx base;
    rma_fitter_plain_test_fn test;
    rma_fitter_plain_eval_fn evaluate;
};

int rmafit_plain_eval(rma_fitter_ctx *ctx, int depth, int max_depth, void *data, int n, const int *dims,
                      const double *tl, const double *Pl, const double *Tl, const double *tr,
                      const double *Pr, const double *Tr, double *ts, double *Ps, double *Ts)
{
    return reinterpret_cast<RmafitPlainCtx *>(ctx)->evaluate(depth, max_depth, data, n, dims, tl, Pl, Tl, tr, Pr,
                                                              Tr, ts, Ps, Ts);
}

int rmafit_plain_test(rma_fitter_ctx *ctx, int depth, int max_depth, void *data, int n, const int *dims,
                      const double *Ps, const double *Pb)
{
    return reinterpret_cast<RmafitPlainCtx *>(ctx)->test(depth, max_depth, data, n, dims, Ps, Pb);
}

} // namespace

extern "C" {

// Clears the state without releasing anything, so it is meant for a fresh state or one already
// freed. mode and total are not touched.
int rma_fitter_record_init(rma_fitter_state *state)
{
    if (!state)
        return 0;
    state->count = 0;
    state->capacity = 0;
    state->nknots = 0;
    state->pts = nullptr;
    state->knots = nullptr;
    return 0;
}

int rma_fitter_guts(rma_fitter_ctx *ctx, void *data, int n, const int *dims, const double *lo,
                    const double *hi, const double *t0, const double *P0, const double *T0,
                    const double *tm, const double *Pm, const double *Tm, const double *t1,
                    const double *P1, const double *T1, int max_depth, int depth, NUX_SPLINE **out,
                    rma_fitter_state *state)
{
    if (!ctx || !ctx->evaluate || !ctx->test || n < 1 || !dims || !state || !t0 || !P0 || !T0 ||
        !tm || !Pm || !Tm || !t1 || !P1 || !T1)
        return -1;
    // Any other depth adds to a run that is already under way: the state must hold its mode and
    // total, no splines are built, and freeing stays with the outer call. The segment count starts
    // again at zero.
    if (depth != 0 && depth != -3) {
        RmafitCall C{ctx, data, n, dims, lo, hi, state};
        return rmafit_segment(C, t0, P0, T0, tm, Pm, Tm, t1, P1, T1, max_depth, depth);
    }
    if (!out)
        return -1;
    for (int c = 0; c < n; ++c) {
        out[c] = nullptr;
        if (dims[c] < 1)
            return -1;
    }
    rma_fitter_record_init(state);
    // A depth of -3 asks for intersection mode, which also needs exactly three components of
    // dimensions 3, 2 and 2; otherwise the ordinary mode is used.
    state->mode = (depth == -3 && n == 3 && dims[0] == 3 && dims[1] == 2 && dims[2] == 2) ? 1 : 0;
    state->total = 0;
    for (int c = 0; c < n; ++c)
        state->total += dims[c];
    if (max_depth < 0)
        max_depth = 0;
    RmafitCall C{ctx, data, n, dims, lo, hi, state};
    int r = rmafit_segment(C, t0, P0, T0, tm, Pm, Tm, t1, P1, T1, max_depth, 0);
    if (r != -1 && state->count < 4)
        r = -1;
    if (r != -1) {
        // A positive code still yields splines; it tells the caller that the tolerance was missed
        // somewhere.
        const int b = state->mode ? rmafit_build_intersection(state, dims, out)
                                  : rmafit_build_ordinary(state, n, dims, t0, t1, out);
        if (b != 0)
            r = -1;
    }
    // Runs on success and on failure alike, since the splines were built from these arrays and an
    // abort leaves segments behind.
    rmafit_free(state);
    return r;
}

int rma_fitter(rma_fitter_plain_test_fn test, rma_fitter_plain_eval_fn evaluate, void *data, int n,
               const int *dims, const double *lo, const double *hi, const double *t0, const double *P0,
               const double *T0, const double *tm, const double *Pm, const double *Tm,
               const double *t1, const double *P1, const double *T1, int max_depth, int depth,
               NUX_SPLINE **out)
{
    if (!test || !evaluate)
        return -1;
    // Wraps the plain callbacks so that rma_fitter_guts sees one interface; context and state live
    // on the stack for this call.
    RmafitPlainCtx ctx{{rmafit_plain_eval, rmafit_plain_test}, test, evaluate};
    rma_fitter_state st;
    rma_fitter_record_init(&st);
    return rma_fitter_guts(&ctx.base, data, n, dims, lo, hi, t0, P0, T0, tm, Pm, Tm, t1, P1, T1, max_depth,
                           depth, out, &st);
}

} // extern "C"
