/* The arithmetic of the cubic span engines, once the span's knots and
 * control points are at hand: shared by the engines, which gather them from
 * the node chain, and by measurements of the arithmetic alone. Internal to
 * the kernel's evaluation; nothing here is exported. */
#ifndef NUX_SPEVAL_CUBIC_H
#define NUX_SPEVAL_CUBIC_H

#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/curves/nux_speval.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define NUX_CUBIC_AVX2 1
#include <immintrin.h>
#endif

#if defined(__GNUC__)
#define NUX_INLINE inline __attribute__((always_inline))
#else
#define NUX_INLINE inline
#endif

namespace nux_spcubic {

/* C(i, j) for the few orders of the fixed engine (exact small integers, as
 * in the table). */
constexpr double small_binom(int i, int j)
{
    double r = 1.0;
    for (int k = 1; k <= j; ++k)
        r = r * (double)(i - j + k) / (double)k;
    return r;
}

/* Rows W[0..C] of d values into out; rational rows (weight at index d)
 * become real ones first: -1 when the weight vanishes (the rows are then
 * written as they are). */
template <int d, int C, bool RAT, int S> NUX_INLINE int finish_rows_inline(double (*W)[S], double **out)
{
    int res = 0;
    if (RAT) {
        const double w0 = W[0][d];
        if (w0 == 0.0) {
            res = -1;
        } else {
            const double inv = 1.0 / w0;
            for (int q = 0; q < d; ++q)
                W[0][q] *= inv;
            for (int i = 1; i <= C; ++i) {
                for (int j = 1; j <= i; ++j) {
                    const double f = small_binom(i, j) * W[j][d];
                    for (int q = 0; q < d; ++q)
                        W[i][q] -= f * W[i - j][q];
                }
                for (int q = 0; q < d; ++q)
                    W[i][q] *= inv;
            }
        }
    }
    for (int k = 0; k <= C; ++k)
        if (out[k])
            for (int q = 0; q < d; ++q)
                out[k][q] = W[k][q];
    return res;
}

/* The same out of line for the fixed engines (inline it made their
 * rational rows slower); the cubic engines take it inline, so that a sweep
 * makes no call. */
template <int d, int C, bool RAT, int S>
#if defined(__GNUC__)
__attribute__((noinline))
#endif
inline int finish_rows(double (*W)[S], double **out)
{
    return finish_rows_inline<d, C, RAT, S>(W, out);
}

#if defined(__SSE2__)
/* The cubic engine in packed doubles: a control point is one or two
 * vectors of two coordinates, the six alphas are three packed quotients.
 * Every lane takes the products and sums of deboor_fixed<3, ...> in their
 * order (packed and scalar operations round alike, nothing is contracted),
 * so the results are its bits. */
template <int PD> struct Lanes {
    static constexpr int NV = (PD + 1) / 2;
    __m128d v[NV];
};

template <int PD> inline Lanes<PD> load_lanes(const double *p)
{
    Lanes<PD> r;
    r.v[0] = PD == 1 ? _mm_load_sd(p) : _mm_loadu_pd(p);
    if (PD == 3)
        r.v[Lanes<PD>::NV - 1] = _mm_load_sd(p + 2);
    else if (PD == 4)
        r.v[Lanes<PD>::NV - 1] = _mm_loadu_pd(p + 2);
    return r;
}

template <int PD> inline void store_lanes(const Lanes<PD> &a, double *p)
{
    if (PD == 1)
        _mm_store_sd(p, a.v[0]);
    else
        _mm_storeu_pd(p, a.v[0]);
    if (PD == 3)
        _mm_store_sd(p + 2, a.v[Lanes<PD>::NV - 1]);
    else if (PD == 4)
        _mm_storeu_pd(p + 2, a.v[Lanes<PD>::NV - 1]);
}

/* a = be * a + al * b */
template <int PD> inline void lerp_lanes(Lanes<PD> &a, const Lanes<PD> &b, __m128d al)
{
    const __m128d be = _mm_sub_pd(_mm_set1_pd(1.0), al);
    for (int n = 0; n < Lanes<PD>::NV; ++n)
        a.v[n] = _mm_add_pd(_mm_mul_pd(be, a.v[n]), _mm_mul_pd(al, b.v[n]));
}

/* a = f * (a - b) */
template <int PD> inline void diff_lanes(Lanes<PD> &a, const Lanes<PD> &b, __m128d f)
{
    for (int n = 0; n < Lanes<PD>::NV; ++n)
        a.v[n] = _mm_mul_pd(f, _mm_sub_pd(a.v[n], b.v[n]));
}

/* |den| <= tm ? sel : num / den, lane by lane. */
inline __m128d guarded_div(__m128d num, __m128d den, __m128d tm, __m128d sel)
{
    const __m128d q = _mm_div_pd(num, den);
    const __m128d small = _mm_cmple_pd(_mm_andnot_pd(_mm_set1_pd(-0.0), den), tm);
    return _mm_or_pd(_mm_and_pd(small, sel), _mm_andnot_pd(small, q));
}

inline __m128d lo2(__m128d v) { return _mm_unpacklo_pd(v, v); }
inline __m128d hi2(__m128d v) { return _mm_unpackhi_pd(v, v); }

/* A cubic span in chain order: the knots u-2 .. u3 around the span
 * [u0, u1] and the control points of the span's node and the three after
 * it. */
struct CubicSpan {
    double um2, um1, u0, u1, u2, u3;
    const double *P[4];
};

/* The span of node from the chain, for a node known to start a non-empty
 * span with its knots (the cursor test of a sweep has settled that). */
NUX_INLINE void gather_cubic_known(const NUX_CNODE *node, CubicSpan &s)
{
    s.u0 = *node->t;
    s.u1 = *node->next->t;
    const NUX_CNODE *b1 = node->prev, *b2 = b1->prev;
    const NUX_CNODE *f1 = node->next, *f2 = f1->next, *f3 = f2->next;
    s.um1 = *b1->t;
    s.um2 = *b2->t;
    s.u2 = *f2->t;
    s.u3 = *f3->t;
    s.P[0] = node->Pw;
    s.P[1] = f1->Pw;
    s.P[2] = f2->Pw;
    s.P[3] = f3->Pw;
}

/* The span of node from the chain; false for a missing or empty span. */
NUX_INLINE bool gather_cubic_at(const NUX_CNODE *node, CubicSpan &s)
{
    if (!node || !node->next || !node->t || !node->next->t || *node->t == *node->next->t)
        return false;
    gather_cubic_known(node, s);
    return true;
}

/* rat: the spline's rat (1: real coordinates and the weight, scaled here). */
template <int PD, bool RAT, int KK>
NUX_INLINE int cubic_sse2(double t, const CubicSpan &sp, int rat, double **out)
{
    /* kk[-3 .. 2] and the points as gather_span takes them from the end of
     * the span nearer to t. */
    const bool left = t - sp.u0 <= sp.u1 - t;
    const double km3 = left ? sp.um2 : sp.u3, km2 = left ? sp.um1 : sp.u2, km1 = left ? sp.u0 : sp.u1;
    const double k0 = left ? sp.u1 : sp.u0, k1 = left ? sp.u2 : sp.um1, k2 = left ? sp.u3 : sp.um2;
    Lanes<PD> W0 = load_lanes<PD>(sp.P[left ? 0 : 3]), W1 = load_lanes<PD>(sp.P[left ? 1 : 2]);
    Lanes<PD> W2 = load_lanes<PD>(sp.P[left ? 2 : 1]), W3 = load_lanes<PD>(sp.P[left ? 3 : 0]);
    if (RAT && rat == 1) {
        /* Coordinates times the weight; the weight lane times 1. */
        Lanes<PD> *rows[4] = {&W0, &W1, &W2, &W3};
        for (Lanes<PD> *r : rows) {
            const __m128d w = PD % 2 == 0 ? hi2(r->v[Lanes<PD>::NV - 1]) : lo2(r->v[Lanes<PD>::NV - 1]);
            if (PD == 2) {
                r->v[0] = _mm_mul_pd(r->v[0], _mm_unpacklo_pd(w, _mm_set_sd(1.0)));
            } else {
                r->v[0] = _mm_mul_pd(r->v[0], w);
                if (PD == 4)
                    r->v[1] = _mm_mul_pd(r->v[1], _mm_unpacklo_pd(w, _mm_set_sd(1.0)));
            }
        }
    }
    const __m128d tt = _mm_set1_pd(t), tm = _mm_set1_pd(NUX_tol_mach), one = _mm_set1_pd(1.0);
    /* Alphas 0..5 of the three levels, two to a quotient. */
    const __m128d a01 = guarded_div(_mm_sub_pd(tt, _mm_set_pd(km2, km3)),
                                    _mm_sub_pd(_mm_set_pd(k1, k0), _mm_set_pd(km2, km3)), tm, one);
    const __m128d a23 = guarded_div(_mm_sub_pd(tt, _mm_set_pd(km2, km1)),
                                    _mm_sub_pd(_mm_set_pd(k0, k2), _mm_set_pd(km2, km1)), tm, one);
    const __m128d a45 = guarded_div(_mm_sub_pd(tt, _mm_set_pd(km1, km1)),
                                    _mm_sub_pd(_mm_set_pd(k0, k1), _mm_set_pd(km1, km1)), tm, one);
    lerp_lanes(W0, W1, lo2(a01));
    lerp_lanes(W1, W2, hi2(a01));
    lerp_lanes(W2, W3, lo2(a23));
    lerp_lanes(W0, W1, hi2(a23));
    lerp_lanes(W1, W2, lo2(a45));
    lerp_lanes(W0, W1, hi2(a45));
    const __m128d zero = _mm_setzero_pd();
    if (KK == 1) {
        const __m128d f = guarded_div(_mm_set1_pd(3.0), _mm_sub_pd(_mm_set1_pd(k0), tt), tm, zero);
        diff_lanes(W1, W0, f);
    } else if (KK == 2) {
        /* (i, j) = (2, 1), (1, 1), then (2, 2). */
        const __m128d f = guarded_div(_mm_set1_pd(3.0), _mm_sub_pd(_mm_set_pd(k0, k1), tt), tm, zero);
        const __m128d g = guarded_div(_mm_set1_pd(2.0), _mm_sub_pd(_mm_set1_pd(k0), tt), tm, zero);
        diff_lanes(W2, W1, lo2(f));
        diff_lanes(W1, W0, hi2(f));
        diff_lanes(W2, W1, g);
    }
    const Lanes<PD> *rows[3] = {&W0, &W1, &W2};
    if (!RAT) {
        for (int k = 0; k <= KK; ++k)
            if (out[k])
                store_lanes(*rows[k], out[k]);
        return 0;
    }
    double Wd[KK + 1][4];
    for (int k = 0; k <= KK; ++k)
        store_lanes(*rows[k], Wd[k]);
    return finish_rows_inline<PD - 1, KK, true, 4>(Wd, out);
}
#endif

#if defined(NUX_CUBIC_AVX2)

/* The cubic engine in 256-bit lanes, for processors that have AVX2 (chosen
 * once, when the library loads): a control point is one vector, four of
 * the alphas one quotient. The operations are those of the packed engine
 * above, lane by lane, with no fused multiply-add. */
#define NUX_AVX2 __attribute__((target("avx2")))

template <int PD> NUX_AVX2 inline __m256i lane_mask()
{
    return _mm256_set_epi64x(PD > 3 ? -1 : 0, PD > 2 ? -1 : 0, PD > 1 ? -1 : 0, -1);
}

/* |den| <= tm ? sel : num / den, lane by lane. */
NUX_AVX2 inline __m256d guarded_div4(__m256d num, __m256d den, __m256d tm, __m256d sel)
{
    const __m256d q = _mm256_div_pd(num, den);
    const __m256d small = _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), den), tm, _CMP_LE_OQ);
    return _mm256_blendv_pd(q, sel, small);
}

/* MASKED: the side of the span nearer to t (as gather_cubic picks it) is
 * chosen by lane masks rather than a branch, which parameters far apart
 * miss half the time; a sweep, which keeps to one side for a while, takes
 * the branch. Both give the same values. */
template <bool MASKED>
NUX_AVX2 NUX_INLINE __m256d pick4(__m256d near_left, bool left, __m256d l, __m256d r)
{
    return MASKED ? _mm256_blendv_pd(r, l, near_left) : (left ? l : r);
}

/* What the engine takes from the knots and t alone: the six alphas (a03,
 * a45), the derivative factors f (KK > 0) and the
 * nearer end (left, or the returned lane mask when MASKED). Split from the
 * points' part so that a caller serving several point sizes computes it
 * once, with no vector kept across its choice of point size. */
template <int KK, bool MASKED>
NUX_AVX2 NUX_INLINE __m256d cubic_avx2_coeffs(double t, const CubicSpan &sp, __m256d &a03, __m256d &a45,
                                              __m256d &f, bool &left)
{
    const double um2 = sp.um2, um1 = sp.um1, u0 = sp.u0, u1 = sp.u1, u2 = sp.u2, u3 = sp.u3;
    const double dl = t - u0, dr = u1 - t;
    const __m256d near_left = MASKED ? _mm256_cmp_pd(_mm256_set1_pd(dl), _mm256_set1_pd(dr), _CMP_LE_OQ)
                                     : _mm256_setzero_pd();
    left = !MASKED && dl <= dr;
    const auto pick = [&](__m256d l, __m256d r) NUX_AVX2 { return pick4<MASKED>(near_left, left, l, r); };
    const __m256d tt = _mm256_set1_pd(t), tm = _mm256_set1_pd(NUX_tol_mach), one = _mm256_set1_pd(1.0);
    /* Alphas 0..3 in one quotient: a = (km3, km2, km1, km2) over
     * (k0, k1, k2, k0); 4 and 5 in another: km1 over (k1, k0). */
    const __m256d A = pick(_mm256_set_pd(um1, u0, um1, um2), _mm256_set_pd(u2, u1, u2, u3));
    const __m256d Dn = pick(_mm256_set_pd(u1, u3, u2, u1), _mm256_set_pd(u0, um2, um1, u0));
    a03 = guarded_div4(_mm256_sub_pd(tt, A), _mm256_sub_pd(Dn, A), tm, one);
    const __m256d B = pick(_mm256_set_pd(1.0, 1.0, u0, u0), _mm256_set_pd(1.0, 1.0, u1, u1));
    const __m256d Dn2 = pick(_mm256_set_pd(2.0, 2.0, u1, u2), _mm256_set_pd(2.0, 2.0, u0, um1));
    a45 = guarded_div4(_mm256_sub_pd(tt, B), _mm256_sub_pd(Dn2, B), tm, one);
    if (KK > 0) {
        /* KK 1: (i, j) = (1, 1) over k0 - t; KK 2: (2, 1), (1, 1), then
         * (2, 2) over k1 - t, k0 - t, k0 - t. */
        const __m256d zero = _mm256_setzero_pd();
        const __m256d g = KK == 1 ? _mm256_set_pd(1.0, 1.0, 1.0, 3.0) : _mm256_set_pd(1.0, 2.0, 3.0, 3.0);
        const __m256d dk = KK == 1 ? pick(_mm256_set_pd(2.0, 2.0, 2.0, u1), _mm256_set_pd(2.0, 2.0, 2.0, u0))
                                   : pick(_mm256_set_pd(2.0, u1, u1, u2), _mm256_set_pd(2.0, u0, u0, um1));
        const __m256d dt = KK == 1 ? _mm256_set_pd(1.0, 1.0, 1.0, t) : _mm256_set_pd(1.0, t, t, t);
        f = guarded_div4(g, _mm256_sub_pd(dk, dt), tm, zero);
    } else {
        f = _mm256_setzero_pd();
    }
    return near_left;
}

/* Coordinates times the weight, the weight times 1. */
template <int PD> NUX_AVX2 NUX_INLINE __m256d weighted4(__m256d v)
{
    const __m256d w = _mm256_permute4x64_pd(v, (PD - 1) * 0x55);
    return _mm256_mul_pd(v, _mm256_blend_pd(w, _mm256_set1_pd(1.0), 1 << (PD - 1)));
}

/* Lane K of v in every lane. */
template <int K> NUX_AVX2 NUX_INLINE __m256d lane4(__m256d v) { return _mm256_permute4x64_pd(v, K * 0x55); }

/* a = (1 - al) * a + al * b for al in every lane; the complement is taken
 * of the broadcast alpha (the same rounding as lane by lane), which leaves
 * the compiler fewer vectors to hold. */
NUX_AVX2 NUX_INLINE __m256d lerp4(__m256d a, __m256d b, __m256d al)
{
    return _mm256_add_pd(_mm256_mul_pd(_mm256_sub_pd(_mm256_set1_pd(1.0), al), a), _mm256_mul_pd(al, b));
}

/* The points' part of the engine, from cubic_avx2_coeffs' results. */
template <int PD, bool RAT, int KK, bool MASKED>
NUX_AVX2 NUX_INLINE int cubic_avx2_points(const CubicSpan &sp, int rat, __m256d a03, __m256d a45, __m256d f,
                                          bool left, __m256d near_left, double **out)
{
    const __m256i mask = lane_mask<PD>();
    /* Four named vectors rather than an array, which the compiler kept on
     * a 32-byte aligned stack. */
    __m256d W0, W1, W2, W3;
    if (MASKED) {
        const __m256d P0 = _mm256_maskload_pd(sp.P[0], mask), P1 = _mm256_maskload_pd(sp.P[1], mask);
        const __m256d P2 = _mm256_maskload_pd(sp.P[2], mask), P3 = _mm256_maskload_pd(sp.P[3], mask);
        W0 = pick4<MASKED>(near_left, left, P0, P3);
        W1 = pick4<MASKED>(near_left, left, P1, P2);
        W2 = pick4<MASKED>(near_left, left, P2, P1);
        W3 = pick4<MASKED>(near_left, left, P3, P0);
    } else {
        /* The branch picks the points' addresses, not loaded vectors. */
        W0 = _mm256_maskload_pd(sp.P[left ? 0 : 3], mask);
        W1 = _mm256_maskload_pd(sp.P[left ? 1 : 2], mask);
        W2 = _mm256_maskload_pd(sp.P[left ? 2 : 1], mask);
        W3 = _mm256_maskload_pd(sp.P[left ? 3 : 0], mask);
    }
    if (RAT && rat == 1) {
        W0 = weighted4<PD>(W0);
        W1 = weighted4<PD>(W1);
        W2 = weighted4<PD>(W2);
        W3 = weighted4<PD>(W3);
    }
    /* The levels' rows 0, 1, 2, then 0, 1, then 0. */
    W0 = lerp4(W0, W1, lane4<0>(a03));
    W1 = lerp4(W1, W2, lane4<1>(a03));
    W2 = lerp4(W2, W3, lane4<2>(a03));
    W0 = lerp4(W0, W1, lane4<3>(a03));
    W1 = lerp4(W1, W2, lane4<0>(a45));
    W0 = lerp4(W0, W1, lane4<1>(a45));
    if (KK == 1) {
        W1 = _mm256_mul_pd(lane4<0>(f), _mm256_sub_pd(W1, W0));
    } else if (KK == 2) {
        W2 = _mm256_mul_pd(lane4<0>(f), _mm256_sub_pd(W2, W1));
        W1 = _mm256_mul_pd(lane4<1>(f), _mm256_sub_pd(W1, W0));
        W2 = _mm256_mul_pd(lane4<2>(f), _mm256_sub_pd(W2, W1));
    }
    if (!RAT) {
        if (out[0])
            _mm256_maskstore_pd(out[0], mask, W0);
        if (KK >= 1 && out[1])
            _mm256_maskstore_pd(out[1], mask, W1);
        if (KK >= 2 && out[2])
            _mm256_maskstore_pd(out[2], mask, W2);
        return 0;
    }
    double Wd[KK + 1][4];
    _mm256_storeu_pd(Wd[0], W0);
    if (KK >= 1)
        _mm256_storeu_pd(Wd[KK >= 1 ? 1 : 0], W1);
    if (KK >= 2)
        _mm256_storeu_pd(Wd[KK >= 2 ? 2 : 0], W2);
    return finish_rows_inline<PD - 1, KK, true, 4>(Wd, out);
}

template <int PD, bool RAT, int KK, bool MASKED>
NUX_AVX2 NUX_INLINE int cubic_avx2(double t, const CubicSpan &sp, int rat, double **out)
{
    __m256d a03, a45, f;
    bool left;
    const __m256d near_left = cubic_avx2_coeffs<KK, MASKED>(t, sp, a03, a45, f, left);
    return cubic_avx2_points<PD, RAT, KK, MASKED>(sp, rat, a03, a45, f, left, near_left, out);
}
#endif

/* Whether the derived-data list holds an entry of a procedural definition
 * (looked at in place, since other derived data, the span table, rides on
 * it too); nux_q_bs_prc says whether it defines the spline. */
NUX_INLINE bool procedural_entry(const NUX_SPLINE *bs)
{
    for (const NUX_SUB_STR *e = bs->sub_str; e; e = e->next)
        if (e->kind == NUX_SUB_STR_PRC_BS)
            return true;
    return false;
}

/* Whether the spline carries a procedural definition. */
NUX_INLINE bool procedural(const NUX_SPLINE *bs)
{
    return procedural_entry(bs) && nux_q_bs_prc(const_cast<NUX_SPLINE *>(bs)) != 0;
}

/* Where the one-parameter entry takes an open B-spline: the slot's full
 * road (no chain, power or [0, 1] Bezier spans, a closed or not yet
 * classified form), the cursor's span (t well inside it, so span and
 * one-sidedness are settled), or the far road with e, the knot tolerance. */
enum OpenRoad { OPEN_SLOT, OPEN_CURSOR, OPEN_FAR };

NUX_INLINE OpenRoad open_road(double t, const NUX_SPLINE *bs, double &e)
{
    const NUX_CNODE *n0 = bs->node0, *nn = bs->noden;
    if (!n0 || !nn || !n0->t || !nn->t || bs->m < 1 || bs->form != 0)
        return OPEN_SLOT;
    const int ct = bs->ctype;
    if (ct == NUX_POWER || ct == NUX_POWER01 || ct == NUX_POWER_STD || ct == NUX_BEZIER01)
        return OPEN_SLOT;
    const double t0 = *n0->t, t1 = *nn->t;
    e = (t1 - t0) * NUX_tol_mach;
    return nux_bs_in_cursor_span(bs, t, t0, t1, e) ? OPEN_CURSOR : OPEN_FAR;
}

} // namespace nux_spcubic

#endif /* NUX_SPEVAL_CUBIC_H */
