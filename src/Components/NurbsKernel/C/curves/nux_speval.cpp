/* Span evaluation engines: de Boor from the nearer end of the span, and
 * Horner's rule for power-form spans. Scratch lives on the stack. */
#include "NurbsKernel/C/curves/nux_speval.h"
#include "NurbsKernel/C/curves/nux_spanidx.h"

#include <alloca.h>
#include <cmath>
#include <cstring>

#include "NurbsKernel/C/curves/nux_bsclass.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_proc.h"
#include "NurbsKernel/C/curves/nux_speval_cubic.h"
#include "NurbsKernel/C/curves/nux_splint.h"

namespace {

using namespace nux_spcubic;

// Up to 512 doubles (4 KiB) come from the local block, up to 8192 doubles (64 KiB) from alloca,
// and more from nux_alloca. A cubic in space at order 2 asks for 26 doubles, so ordinary splines
// stay in the local block.
constexpr int kLocalDoubles = 512;
constexpr int kStackBytes = 65536;

/* Scratch of one evaluation: a local block for the usual sizes, the stack
 * up to 64 KiB, the scratch hooks beyond. */
struct SpevalScratch {
    // Left uninitialised on purpose of cost: the engines write each row before they read it, so
    // code that takes scratch must not expect zeros.
    double local[kLocalDoubles];
    void *list = nullptr;
    ~SpevalScratch()
    {
        // Only memory from nux_alloca is put on this list, so the release is skipped for the two
        // stack cases. Pointers taken from the list die with this object, which must therefore
        // outlive the evaluation.
        if (list)
            nux_alloca_end(&list);
    }
};

// This has to be a macro: alloca memory belongs to the frame of the function that calls it, so a
// helper function would hand back memory already released. The count is evaluated once, into n_,
// and the result is valid until the enclosing function returns.
#define NUX_SCRATCH(sc, count, out)                                                            \
    do {                                                                                       \
        int n_ = (count);                                                                      \
        if (n_ <= kLocalDoubles)                                                               \
            (out) = (sc).local;                                                                \
        else if ((long long)n_ * (long long)sizeof(double) <= kStackBytes)                     \
            (out) = static_cast<double *>(alloca(sizeof(double) * (size_t)n_));                \
        else                                                                                   \
            (out) = static_cast<double *>(nux_alloca(&(sc).list, (int)sizeof(double) * n_));   \
    } while (0)

/* Doubles the de Boor engine needs: knots and work points. */
inline int deboor_doubles(int m, int K, int pd)
{
    // There are m + 1 rows of control vectors, but K + 1 rows are needed when the order exceeds
    // the degree, hence the larger of the two. The first 2 * m doubles hold the knots. For m = 3,
    // K = 2, pd = 5 this gives 6 + 4 * 5 = 26.
    int w = m > K ? m : K;
    return 2 * (m > 0 ? m : 1) + (w + 1) * (pd + 1);
}

/* Homogeneous derivatives (contiguous, stride pd, weight at index d) to
 * real ones, first d values of each. */
int hom_to_real(double *W, int order, int d, int pd)
{
    double w0 = W[d];
    // An exact zero is refused before anything is written, so W is unchanged on failure.
    if (w0 == 0.0)
        return -1;
    double inv = 1.0 / w0;
    for (int q = 0; q < d; ++q)
        W[q] *= inv;
    // Quotient rule: row i loses binom(i, j) * w_j * C_(i-j) for j = 1..i and is then divided by
    // w0. The rows must go upwards because each uses the finished real rows below it, and the
    // weights at index d stay untouched because later rows still read them. With d = 1, rows (6,
    // 2) and (5, 1) give the point 3 and the derivative (5 - 1 * 3) / 2 = 1.
    for (int i = 1; i <= order; ++i) {
        double *Ai = W + i * pd;
        for (int j = 1; j <= i; ++j) {
            double f = nux_binom_tab(i, j) * W[j * pd + d];
            if (f == 0.0)
                continue;
            const double *Cij = W + (i - j) * pd;
            for (int q = 0; q < d; ++q)
                Ai[q] -= f * Cij[q];
        }
        for (int q = 0; q < d; ++q)
            Ai[q] *= inv;
    }
    return 0;
}

/* The knots kk[-m .. m-1] and the m + 1 vectors W (pd doubles each) of the
 * span of bs->node, read from the node nearer to t. false for a missing or
 * empty span. MC, PDC: m and pd when fixed at compile time (0: runtime). */
template <int MC, int PDC>
inline bool gather_span(const NUX_SPLINE *bs, double t, int m_rt, int pd_rt, double *kk, double *W)
{
    // MC and PDC turn the loop bounds into constants for the fixed engines. The chain must hold m
    // - 1 nodes before the cursor and m nodes after it, since the walks below follow the links
    // without testing them.
    const int m = MC ? MC : m_rt;
    const int pd = PDC ? PDC : pd_rt;
    const NUX_CNODE *node = bs->node;
    if (!node || !node->next || !node->t || !node->next->t)
        return false;
    const double L = *node->t, R = *node->next->t;
    if (L == R)
        return false;
    // Choosing the nearer end keeps kk[0] the far knot, which the derivative step divides by its
    // distance from t. On the span [2, 4], t = 2.5 gives kk[0] = 4 and a divisor of 1.5, while t =
    // 3.5 takes the other branch with kk[0] = 2 and a divisor of -1.5. The divisor is thus never
    // less than half the span in size, even at t = 4.
    if (t - L <= R - t) {
        const NUX_CNODE *p = node;
        for (int j = -1; j >= -m; --j) {
            kk[j] = *p->t;
            p = p->prev;
        }
        p = node->next;
        for (int j = 0; j < m; ++j) {
            kk[j] = *p->t;
            p = p->next;
        }
        p = node;
        for (int j = 0; j <= m; ++j) {
            std::memcpy(W + j * pd, p->Pw, sizeof(double) * (size_t)pd);
            p = p->next;
        }
    } else {
        // The mirrored order: knots to the left go to kk[0..], knots to the right to kk[-1],
        // kk[-2] and so on, and the control vectors are stored last to first. The engine's
        // formulas hold unchanged on this reversed data, and the negative knot differences give
        // the derivatives their right sign.
        const NUX_CNODE *p = node;
        for (int j = 0; j < m; ++j) {
            kk[j] = *p->t;
            p = p->prev;
        }
        p = node->next;
        for (int j = -1; j >= -m; --j) {
            kk[j] = *p->t;
            p = p->next;
        }
        p = node;
        for (int j = m; j >= 0; --j) {
            std::memcpy(W + j * pd, p->Pw, sizeof(double) * (size_t)pd);
            p = p->next;
        }
    }
    return true;
}

/* De Boor engine. plain: the stored vectors are taken as coordinates
 * (weight included) and not divided. */
template <int PD>
int deboor(double t, int K, const NUX_SPLINE *bs, double **out, double *buf, bool plain)
{
    const int m = bs->m, d = bs->dim, r = bs->rat != 0 ? 1 : 0;
    const int pd = PD ? PD : d + r;
    const bool rational = r && !plain;
    const int outn = plain ? pd : d;
    // The entry points clamp K too; here it protects the row counts and the memset sizes below.
    if (K < 0)
        K = 0;
    const int c = K < m ? K : m;
    // Shifted by m so that the negative indices -m..-1 fall inside the buffer, and the vectors
    // start right after the 2 * m knots.
    double *kk = buf + m; /* kk[-m .. m-1] */
    double *W = buf + 2 * (m > 0 ? m : 1);
    int order = K;
    if (K > m) {
        // Above the degree the homogeneous derivatives are zero, but those of the quotient in
        // general are not. A rational spline therefore gets zero rows and goes through hom_to_real
        // up to K, while the other outputs are zero themselves and the engine stops at order m.
        if (rational) {
            std::memset(W + (m + 1) * pd, 0, sizeof(double) * (size_t)((K - m) * pd));
        } else {
            for (int k = m + 1; k <= K; ++k)
                if (out[k])
                    std::memset(out[k], 0, sizeof(double) * (size_t)outn);
            order = m;
        }
    }
    if (!gather_span<0, PD>(bs, t, m, pd, kk, W))
        return -1;
    // With rat equal to 1 the coordinates are stored without the weight and are multiplied by it
    // here, as the blending needs homogeneous vectors. Other nonzero values of rat are taken as
    // already multiplied.
    if (rational && bs->rat == 1) {
        for (int j = 0; j <= m; ++j) {
            double *Wj = W + j * pd;
            const double w = Wj[d];
            for (int q = 0; q < d; ++q)
                Wj[q] *= w;
        }
    }
    const double tm = NUX_tol_mach;
    // The triangle is computed in place with i rising, so Wn still holds the value of the previous
    // pass when Wi is replaced. At the end W[0] is the point, and W[i] keeps its value from pass m
    // - i, which the derivative loops start from. For degree 1 on [2, 4] with values 10 and 20, t
    // = 2.5 gives al = 0.25 and W[0] = 12.5.
    for (int j = 0; j < m; ++j) {
        for (int i = 0; i < m - j; ++i) {
            const double a = kk[i - m + j];
            const double delta = kk[i] - a;
            // Knots that coincide within the tolerance would divide by zero; al = 1 then takes the
            // next vector as it is.
            const double al = std::fabs(delta) <= tm ? 1.0 : (t - a) / delta;
            const double be = 1.0 - al;
            double *Wi = W + i * pd;
            const double *Wn = Wi + pd;
            for (int q = 0; q < pd; ++q)
                Wi[q] = be * Wi[q] + al * Wn[q];
        }
    }
    // Pass j turns rows j..c into differences of order j, so row j is final after it. Here i must
    // fall, because Wi needs row i - 1 from before this pass. Going on with the degree 1 example,
    // the derivative is 1 / (4 - 2.5) * (20 - 12.5) = 5, the slope from 10 to 20 over a length of
    // 2.
    for (int j = 1; j <= c; ++j) {
        const double g = (double)(m - j + 1);
        for (int i = c; i >= j; --i) {
            const double delta = kk[i - j] - t;
            const double f = std::fabs(delta) <= tm ? 0.0 : g / delta;
            double *Wi = W + i * pd;
            const double *Wp = Wi - pd;
            for (int q = 0; q < pd; ++q)
                Wi[q] = f * (Wi[q] - Wp[q]);
        }
    }
    int res = 0;
    if (rational)
        res = hom_to_real(W, order, d, pd);
    for (int k = 0; k <= order; ++k)
        if (out[k])
            std::memcpy(out[k], W + k * pd, sizeof(double) * (size_t)outn);
    return res;
}

/* The de Boor engine for small degrees and point sizes, all in locals so
 * that the loops unroll: the same operations in the same order as
 * deboor(). Only for K <= M. */
template <int M, int PD, bool RAT, int KK>
int deboor_fixed(double t, int, const NUX_SPLINE *bs, double **out)
{
    // The order KK is a template constant here; the unnamed int parameter is there only so that
    // the signature matches fixed_fn.
    constexpr int d = RAT ? PD - 1 : PD;
    constexpr bool rational = RAT;
    constexpr int c = KK;
    double kk_[2 * M];
    double *kk = kk_ + M;
    constexpr int ROW = PD;
    double W[M + 1][ROW];
    if (!gather_span<M, PD>(bs, t, M, PD, &kk[0], &W[0][0]))
        return -1;
    if (RAT && bs->rat == 1) {
        for (int j = 0; j <= M; ++j) {
            const double w = W[j][PD - 1];
            for (int q = 0; q < PD - 1; ++q)
                W[j][q] *= w;
        }
    }
    const double tm = NUX_tol_mach;
    for (int j = 0; j < M; ++j) {
        for (int i = 0; i < M - j; ++i) {
            const double a = kk[i - M + j];
            const double delta = kk[i] - a;
            const double al = std::fabs(delta) <= tm ? 1.0 : (t - a) / delta;
            const double be = 1.0 - al;
            for (int q = 0; q < ROW; ++q)
                W[i][q] = be * W[i][q] + al * W[i + 1][q];
        }
    }
    for (int j = 1; j <= c; ++j) {
        const double g = (double)(M - j + 1);
        for (int i = c; i >= j; --i) {
            const double delta = kk[i - j] - t;
            const double f = std::fabs(delta) <= tm ? 0.0 : g / delta;
            for (int q = 0; q < ROW; ++q)
                W[i][q] = f * (W[i][q] - W[i - 1][q]);
        }
    }
    // The rows are handed over in homogeneous form when RAT is set, with their weights in column
    // PD - 1.
    return finish_rows<d, c, rational, ROW>(W, out);
}

#if defined(__SSE2__)
inline bool gather_cubic(const NUX_SPLINE *bs, CubicSpan &s)
{
    return gather_cubic_at(bs->node, s);
}

/* KNOWN: the cursor's span is known to be whole and non-empty. */
template <int PD, bool RAT, int KK, bool KNOWN = false>
int deboor_cubic(double t, int, const NUX_SPLINE *bs, double **out)
{
    CubicSpan sp;
    // With KNOWN the test for a missing or empty span is left out, so this form may be called only
    // after the caller has tested the cursor's span, as the sweep entry does.
    if (KNOWN)
        gather_cubic_known(bs->node, sp);
    else if (!gather_cubic(bs, sp))
        return -1;
    return cubic_sse2<PD, RAT, KK>(t, sp, bs->rat, out);
}
#endif

#if defined(NUX_CUBIC_AVX2)
template <int PD, bool RAT, int KK, bool MASKED, bool KNOWN = false>
NUX_AVX2 int deboor_cubic_avx2(double t, int, const NUX_SPLINE *bs, double **out)
{
    CubicSpan sp;
    if (KNOWN)
        gather_cubic_known(bs->node, sp);
    else if (!gather_cubic(bs, sp))
        return -1;
    return cubic_avx2<PD, RAT, KK, MASKED>(t, sp, bs->rat, out);
}

bool cpu_has_avx2()
{
    // Needed because this runs while the globals are being initialised, when the compiler's
    // processor data may not have been set up yet.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

// Globals of one source file are initialised in the order they are written. kHasAvx2 must stay
// ahead of kAvx2, and both ahead of nux_open_cubics near the end of the file, whose first value
// depends on them.
const bool kHasAvx2 = cpu_has_avx2();
bool kAvx2 = kHasAvx2;
bool kMasked = false; /* the masked side choice everywhere (tests) */
#endif

typedef int (*fixed_fn)(double, int, const NUX_SPLINE *, double **);

template <int M, int PD, bool RAT> fixed_fn pick_k(int K)
{
#if defined(__SSE2__)
    // Cubics go to the vector engines, the other degrees to deboor_fixed. Order 3 has no engine
    // here and yields null, which sends span_eval to the general engine.
    if (M == 3) {
#if defined(NUX_CUBIC_AVX2)
        if (kAvx2) {
            switch (K) {
            case 0:
                return kMasked ? deboor_cubic_avx2<PD, RAT, 0, true> : deboor_cubic_avx2<PD, RAT, 0, false>;
            case 1:
                return kMasked ? deboor_cubic_avx2<PD, RAT, 1, true> : deboor_cubic_avx2<PD, RAT, 1, false>;
            case 2:
                return kMasked ? deboor_cubic_avx2<PD, RAT, 2, true> : deboor_cubic_avx2<PD, RAT, 2, false>;
            default:
                return nullptr;
            }
        }
#endif
        switch (K) {
        case 0:
            return deboor_cubic<PD, RAT, 0>;
        case 1:
            return deboor_cubic<PD, RAT, 1>;
        case 2:
            return deboor_cubic<PD, RAT, 2>;
        default:
            return nullptr;
        }
    }
#endif
    switch (K) {
    case 0:
        return deboor_fixed<M, PD, RAT, 0>;
    case 1:
        // The inner choice keeps the template argument valid even in the branch that is not taken:
        // an order above M would otherwise be instantiated and index rows that W does not have.
        return M >= 1 ? deboor_fixed<M, PD, RAT, (M >= 1 ? 1 : 0)> : nullptr;
    case 2:
        return M >= 2 ? deboor_fixed<M, PD, RAT, (M >= 2 ? 2 : 0)> : nullptr;
    default:
        return nullptr;
    }
}

template <int M, bool RAT> fixed_fn pick_pd(int pd, int K)
{
    switch (pd) {
    case 1:
        // A rational point needs at least one coordinate besides its weight, so size 1 exists only
        // without weights. Writing false rather than RAT keeps an engine with zero coordinates
        // from being instantiated.
        return RAT ? nullptr : pick_k<M, 1, false>(K);
    case 2:
        return pick_k<M, 2, RAT>(K);
    case 3:
        return pick_k<M, 3, RAT>(K);
    case 4:
        return pick_k<M, 4, RAT>(K);
    default:
        return nullptr;
    }
}

template <bool RAT> fixed_fn pick_m(int m, int pd, int K)
{
    // The runtime values become template arguments one at a time. A planar rational cubic at order
    // 1 has m = 3 and pd = 3 and goes through pick_pd<3, true> to pick_k<3, 3, true>. Degrees
    // above 5 yield null.
    switch (m) {
    case 1:
        return pick_pd<1, RAT>(pd, K);
    case 2:
        return pick_pd<2, RAT>(pd, K);
    case 3:
        return pick_pd<3, RAT>(pd, K);
    case 4:
        return pick_pd<4, RAT>(pd, K);
    case 5:
        return pick_pd<5, RAT>(pd, K);
    default:
        return nullptr;
    }
}

/* The fixed engine for degree m, point size pd and order K, or null. */
fixed_fn pick_fixed(int m, int pd, bool rat, int K)
{
    if (K > m)
        return nullptr;
    return rat ? pick_m<true>(m, pd, K) : pick_m<false>(m, pd, K);
}

int run_deboor(double t, int K, const NUX_SPLINE *bs, double **out, double *buf, bool plain)
{
    // The common point sizes get an engine with a constant inner loop length; plain evaluation and
    // other sizes use the runtime size. Size 3 covers both space points and weighted planar ones,
    // as the engine reads rat itself.
    switch (plain ? 0 : bs->dim + (bs->rat != 0)) {
    case 2:
        return deboor<2>(t, K, bs, out, buf, plain);
    case 3:
        return deboor<3>(t, K, bs, out, buf, plain);
    case 4:
        return deboor<4>(t, K, bs, out, buf, plain);
    default:
        return deboor<0>(t, K, bs, out, buf, plain);
    }
}

int span_eval_general(double t, int K, const NUX_SPLINE *bs, double **out, bool plain);

/* Evaluates into the pointer array: the shared body of the entry points. */
int span_eval(double t, int K, const NUX_SPLINE *bs, double **out, bool plain)
{
    if (!bs)
        return -4;
    if (K < 0)
        K = 0;
    // This test comes before the degree and dimension tests, so a procedural spline is evaluated
    // without regard to them. A plain call skips it, since it asks for the stored vectors and not
    // for the curve.
    if (!plain && procedural(bs))
        return nux_eval_bs_prc(t, K, const_cast<NUX_SPLINE *>(bs), out) != 0 ? -3 : 0;
    if (bs->m < 1 || bs->dim < 1)
        return -1;
    // The fixed engines return real coordinates and no weight, so a plain call must not reach
    // them. They also have rows only up to the degree.
    if (!plain && K <= bs->m) {
        if (fixed_fn f = pick_fixed(bs->m, bs->dim + (bs->rat != 0), bs->rat != 0, K))
            return f(t, K, bs, out);
    }
    return span_eval_general(t, K, bs, out, plain);
}

int span_eval_general(double t, int K, const NUX_SPLINE *bs, double **out, bool plain)
{
    SpevalScratch sc;
    double *buf;
    // One slot is reserved for a weight whether or not the spline is rational, so the same size
    // serves both cases.
    NUX_SCRATCH(sc, deboor_doubles(bs->m, K, bs->dim + 1), buf);
    return run_deboor(t, K, bs, out, buf, plain);
}

#if defined(__SSE2__)
// An engine type as cubic_switch and OpenCubic expect it: run checks the cursor's span itself,
// while sweep relies on the caller having done so.
struct PackedCubic {
    template <int PD, bool RAT, int KK> static int run(double t, const NUX_SPLINE *bs, double **out)
    {
        return deboor_cubic<PD, RAT, KK>(t, KK, bs, out);
    }
    /* A sweep whose cursor test has checked the span's nodes and knots. */
    template <int PD, bool RAT, int KK> static constexpr fixed_fn sweep = deboor_cubic<PD, RAT, KK, true>;
};
#if defined(NUX_CUBIC_AVX2)
template <bool MASKED> struct WideCubic {
    template <int PD, bool RAT, int KK> static int run(double t, const NUX_SPLINE *bs, double **out)
    {
        return deboor_cubic_avx2<PD, RAT, KK, MASKED>(t, KK, bs, out);
    }
    template <int PD, bool RAT, int KK>
    static constexpr fixed_fn sweep = deboor_cubic_avx2<PD, RAT, KK, MASKED, true>;
};
#endif

/* One switch on (point size, rational, order) into engine E; -2 for the
 * cases it does not serve. */
template <class E> inline int cubic_switch(int code, double t, const NUX_SPLINE *bs, double **out)
{
    // The code is point size * 8 + 4 when rational + order, so a planar rational cubic at order 1
    // has 3 * 8 + 4 + 1 = 29. Orders stay below 4, so two cases cannot share a code. Rational
    // splines of dimension 1 and polynomial ones of dimension 4, among others, are not listed and
    // give -2.
    switch (code) {
    case 2 * 8 + 0:
        return E::template run<2, false, 0>(t, bs, out);
    case 2 * 8 + 1:
        return E::template run<2, false, 1>(t, bs, out);
    case 2 * 8 + 2:
        return E::template run<2, false, 2>(t, bs, out);
    case 3 * 8 + 0:
        return E::template run<3, false, 0>(t, bs, out);
    case 3 * 8 + 1:
        return E::template run<3, false, 1>(t, bs, out);
    case 3 * 8 + 2:
        return E::template run<3, false, 2>(t, bs, out);
    case 3 * 8 + 4 + 0:
        return E::template run<3, true, 0>(t, bs, out);
    case 3 * 8 + 4 + 1:
        return E::template run<3, true, 1>(t, bs, out);
    case 3 * 8 + 4 + 2:
        return E::template run<3, true, 2>(t, bs, out);
    case 4 * 8 + 4 + 0:
        return E::template run<4, true, 0>(t, bs, out);
    case 4 * 8 + 4 + 1:
        return E::template run<4, true, 1>(t, bs, out);
    case 4 * 8 + 4 + 2:
        return E::template run<4, true, 2>(t, bs, out);
    default:
        return -2;
    }
}
#endif

/* The cubic engine for the spline and order K, or -2 when it does not serve
 * the spline; jump: t is not known to be near the last parameter. */
NUX_INLINE int cubic_direct(double t, int K, const NUX_SPLINE *bs, double **out, bool jump)
{
#if defined(__SSE2__)
    // The unsigned comparison also turns away a negative K, which then reaches span_eval and is
    // clamped to 0 there.
    if (bs->m != 3 || (unsigned)K > 2u)
        return -2;
    const bool rat = bs->rat != 0;
    const int code = (bs->dim + (rat ? 1 : 0)) * 8 + (rat ? 4 : 0) + K;
#if defined(NUX_CUBIC_AVX2)
    if (kAvx2)
        return jump || kMasked ? cubic_switch<WideCubic<true>>(code, t, bs, out)
                               : cubic_switch<WideCubic<false>>(code, t, bs, out);
#endif
    return cubic_switch<PackedCubic>(code, t, bs, out);
#else
    (void)t;
    (void)K;
    (void)bs;
    (void)out;
    (void)jump;
    return -2;
#endif
}

/* nux_eval_span_lean: the cubics straight to their engine, the rest
 * through span_eval. */
NUX_INLINE int span_lean(double t, int K, const NUX_SPLINE *bs, double **out, bool jump)
{
    // The cubic engines read the stored vectors, so a spline with a procedural definition has to
    // be kept from them here.
    if (!procedural(bs)) {
        const int r = cubic_direct(t, K, bs, out, jump);
        if (r != -2)
            return r;
    }
    return span_eval(t, K, bs, out, false);
}

/* Output pointers of a point chain (missing points are skipped). */
double **chain_ptrs(NUX_CPOINT *first, int K, double **local, int nlocal, SpevalScratch &sc)
{
    double **ptrs = local;
    // The local array of the callers holds 16 pointers, enough for K up to 15. A longer array
    // lives on sc's list, so sc must outlive the returned pointer.
    if (K + 1 > nlocal)
        ptrs = static_cast<double **>(nux_alloca(&sc.list, (int)sizeof(double *) * (K + 1)));
    NUX_CPOINT *p = first;
    for (int k = 0; k <= K; ++k) {
        // Once the chain ends p stays null, so the remaining orders get null entries and the
        // engines skip them.
        ptrs[k] = p ? p->P : nullptr;
        if (p)
            p = p->next;
    }
    return ptrs;
}

int pow_engine(double t, int K, const NUX_SPLINE *bs, double **out, double *h)
{
    if (!bs)
        return -1;
    const int m = bs->m, d = bs->dim, r = bs->rat != 0 ? 1 : 0, pd = d + r;
    if (K < 0)
        K = 0;
    const NUX_CNODE *n0 = bs->node0;
    if (!n0 || !n0->next || !n0->t || !n0->next->t)
        return -1;
    const double t0 = *n0->t, t1 = *n0->next->t;
    double s, B;
    const bool p01 = bs->ctype == NUX_POWER01;
    if (p01 || bs->ctype == NUX_POWER_STD) {
        /* POWER_STD coefficients are those of t itself. */
        s = t;
        B = 1.0;
    } else {
        // The coefficients belong to the parameter s that runs from 0 to 1 over the span, and B =
        // ds/dt converts the derivatives: order k is multiplied by B^k. On [2, 4], t = 3 gives B =
        // 0.5 and s = 0.5.
        B = 1.0 / (t1 - t0);
        s = (t - t0) * B;
    }
    if (procedural(bs)) {
        // The procedural evaluator works in the spline's own parameter, so a [0, 1] parameter is
        // mapped to it first. By the chain rule order k is then multiplied by (t1 - t0)^k; for a
        // span of length 2 the second derivative is multiplied by 4.
        double tt = p01 ? t0 * (1.0 - t) + t1 * t : t;
        nux_eval_bs_prc(tt, K, const_cast<NUX_SPLINE *>(bs), out);
        if (p01) {
            double f = 1.0, L = t1 - t0;
            for (int k = 1; k <= K; ++k) {
                f *= L;
                if (out[k])
                    for (int q = 0; q < d; ++q)
                        out[k][q] *= f;
            }
        }
        return 0;
    }
    const int c = K < m ? K : m;
    /* h_k for k = 0..max(m, K), stride pd. */
    const NUX_CNODE *p = n0;
    // Node k of the chain carries the coefficient of the power k, so m + 1 nodes are read from the
    // first one.
    for (int k = 0; k <= m; ++k) {
        std::memcpy(h + k * pd, p->Pw, sizeof(double) * (size_t)pd);
        p = p->next;
    }
    // Repeated Horner division in place: this first pass leaves the value in row 0, and pass j
    // below leaves the derivative of order j, divided by j!, in row j. For 1 + 2s + 3s^2 at s = 2
    // the rows 1, 2, 3 become 17, 8, 3 and after pass 1 they are 17, 14, 3, so the second
    // derivative is 2! * 3 = 6.
    for (int k = m - 1; k >= 0; --k)
        for (int q = 0; q < pd; ++q)
            h[k * pd + q] += s * h[(k + 1) * pd + q];
    for (int pass = 1; pass <= c; ++pass)
        for (int k = m - 1; k >= pass; --k)
            for (int q = 0; q < pd; ++q)
                h[k * pd + q] += s * h[(k + 1) * pd + q];
    double fact = 1.0;
    if (!r) {
        if (out[0])
            std::memcpy(out[0], h, sizeof(double) * (size_t)d);
        double Bk = 1.0;
        for (int k = 1; k <= K; ++k) {
            fact *= k;
            Bk *= B;
            if (!out[k])
                continue;
            if (k > m) {
                std::memset(out[k], 0, sizeof(double) * (size_t)d);
                continue;
            }
            double f = fact * Bk;
            for (int q = 0; q < d; ++q)
                out[k][q] = f * h[k * pd + q];
        }
        return 0;
    }
    // The factorials are put in before the quotient rule, which needs true derivatives of the
    // numerator and the weight. Orders 0 and 1 have the factor 1, so the loop starts at 2.
    for (int k = 2; k <= c; ++k) {
        fact *= k;
        for (int q = 0; q < pd; ++q)
            h[k * pd + q] *= fact;
    }
    // A rational curve can have nonzero derivatives above its degree, so these rows must exist as
    // zeros for the quotient rule to fill. The callers size h for the larger of m and K.
    for (int k = m + 1; k <= K; ++k)
        std::memset(h + k * pd, 0, sizeof(double) * (size_t)pd);
    const double W = h[d];
    /* A vanishing weight puts the point at infinity: a failure, not a
     * point. */
    if (std::fabs(W) < NUX_tol_mach)
        return -1;
    const double factor = 1.0 / W;
    for (int q = 0; q < d; ++q)
        h[q] *= factor;
    // The same quotient rule as in hom_to_real, with the j = 0 term taken out first. Rows 1..k-1
    // are real by now while their weights at index d are still the original ones, which is what
    // the inner loop needs.
    for (int k = 1; k <= K; ++k) {
        double *Ak = h + k * pd;
        const double wk = Ak[d];
        for (int q = 0; q < d; ++q)
            Ak[q] -= wk * h[q];
        for (int j = k - 1; j >= 1; --j) {
            double f = nux_binom_tab(k, j) * h[(k - j) * pd + d];
            for (int q = 0; q < d; ++q)
                Ak[q] -= f * h[j * pd + q];
        }
        for (int q = 0; q < d; ++q)
            Ak[q] *= factor;
    }
    // The scaling to t comes last because all rows up to here are derivatives in s, and the
    // quotient rule must not mix the two parameters.
    double Bk = 1.0;
    for (int k = 0; k <= K; ++k) {
        if (k > 0)
            Bk *= B;
        if (out[k])
            for (int q = 0; q < d; ++q)
                out[k][q] = Bk * h[k * pd + q];
    }
    return 0;
}

/* nux_eval_span and nux_eval_hspan: the derivatives 0..K into the chain
 * from first; plain keeps the homogeneous form. */
int chain_span_eval(double t, int K, const NUX_SPLINE *bs, NUX_CPOINT *first, bool plain)
{
    if (!bs)
        return -4;
    if (K < 0)
        K = 0;
    SpevalScratch sc;
    double *local[16];
    double **ptrs = chain_ptrs(first, K, local, 16, sc);
    return span_eval(t, K, bs, ptrs, plain);
}

/* A far jump well inside a span of the table: no walk and no side to
 * settle, and the table's look at the derived data rules out a procedural
 * definition. -3 when the table does not answer. */
int open_far(double t, int K, NUX_SPLINE *bs, double **out, double e)
{
    NUX_CNODE *s = nux_bs_span_inner(bs, t, e);
    if (!s)
        return -3;
    // The cursor moves before the evaluation, because the engines take their span from bs->node.
    // It stays there afterwards, also when the engine fails.
    bs->node = s;
    int r = cubic_direct(t, K, bs, out, true);
    if (r == -2)
        r = span_eval(t, K, bs, out, false);
    // Every failure becomes -1. A -3 from a failed evaluation would otherwise tell the caller that
    // the table had no answer and send it on to the span search.
    return r != 0 ? -1 : 0;
}

#if defined(__SSE2__)
/* The open road of a cubic of one point size, rational kind and order past
 * the entry's checks: E's engine on a sweep, and after a jump the span
 * table into F's engine, else the span search. */
template <class E, class F> struct OpenCubic {
    template <int PD, bool RAT, int KK> static constexpr NUX_OPEN_CUBIC at()
    {
        return {E::template sweep<PD, RAT, KK>, jump<PD, RAT, KK>};
    }
    template <int PD, bool RAT, int KK>
    static int jump(double t, NUX_SPLINE *bs, int side, double **out, double e)
    {
        NUX_CNODE *s = nux_bs_span_inner(bs, t, e);
        // Without an answer from the table the cursor is still where it was, and the span search
        // takes over. Only that road needs side, since well inside a span both sides agree.
        if (!s)
            return nux_bs_eval_open(t, bs, side, KK, out);
        bs->node = s;
        return F::template run<PD, RAT, KK>(t, bs, out);
    }
};

/* The roads of R by (point size, rational, order), as cubic_switch picks
 * the engines; null where the general engine serves. */
template <class R> constexpr NUX_OPEN_CUBIC_TABLE open_roads()
{
    // The empty braces set every entry to null, so codes not assigned below are recognised by
    // their null pointers.
    NUX_OPEN_CUBIC_TABLE r{};
    r.f[2 * 8 + 0] = R::template at<2, false, 0>();
    r.f[2 * 8 + 1] = R::template at<2, false, 1>();
    r.f[2 * 8 + 2] = R::template at<2, false, 2>();
    r.f[3 * 8 + 0] = R::template at<3, false, 0>();
    r.f[3 * 8 + 1] = R::template at<3, false, 1>();
    r.f[3 * 8 + 2] = R::template at<3, false, 2>();
    r.f[3 * 8 + 4 + 0] = R::template at<3, true, 0>();
    r.f[3 * 8 + 4 + 1] = R::template at<3, true, 1>();
    r.f[3 * 8 + 4 + 2] = R::template at<3, true, 2>();
    r.f[4 * 8 + 4 + 0] = R::template at<4, true, 0>();
    r.f[4 * 8 + 4 + 1] = R::template at<4, true, 1>();
    r.f[4 * 8 + 4 + 2] = R::template at<4, true, 2>();
    return r;
}

#if defined(NUX_CUBIC_AVX2)
// Here the sweeps use the masked choice too, whereas nux_open_cubics_wide uses it only for jumps.
constexpr NUX_OPEN_CUBIC_TABLE kMaskedOpen = open_roads<OpenCubic<WideCubic<true>, WideCubic<true>>>();
#endif
#endif

/* The table the engine setting picks. */
const NUX_OPEN_CUBIC *open_table()
{
#if defined(NUX_CUBIC_AVX2)
    // The choice must agree with the one in cubic_direct, which reads the same two flags at each
    // call, while this result is kept in nux_open_cubics.
    if (kAvx2)
        return kMasked ? kMaskedOpen.f : nux_open_cubics_wide.f;
#endif
#if defined(__SSE2__)
    return nux_open_cubics_packed.f;
#else
    return nullptr;
#endif
}

} // namespace

extern "C" {

int nux_hom_ders_to_real(double **work, int K, int dim)
{
    // Only the row array and its first row are tested; rows 1..K must be present.
    if (!work || !work[0] || dim < 1)
        return -1;
    double w0 = work[0][dim];
    if (w0 == 0.0)
        return -1;
    double inv = 1.0 / w0;
    for (int q = 0; q < dim; ++q)
        work[0][q] *= inv;
    // The same upward recurrence as in hom_to_real, on rows that may lie anywhere in memory.
    for (int i = 1; i <= K; ++i) {
        double *Ai = work[i];
        for (int j = 1; j <= i; ++j) {
            double f = nux_binom_tab(i, j) * work[j][dim];
            for (int q = 0; q < dim; ++q)
                Ai[q] -= f * work[i - j][q];
        }
        for (int q = 0; q < dim; ++q)
            Ai[q] *= inv;
    }
    return 0;
}

#if defined(__SSE2__)
// The extern declaration in the header gives this constant external linkage, which constexpr alone
// would not. It is built at compile time, so open_table can point at it during start-up.
constexpr NUX_OPEN_CUBIC_TABLE nux_open_cubics_packed = open_roads<OpenCubic<PackedCubic, PackedCubic>>();
#if defined(NUX_CUBIC_AVX2)
constexpr NUX_OPEN_CUBIC_TABLE nux_open_cubics_wide =
    open_roads<OpenCubic<WideCubic<false>, WideCubic<true>>>();
#endif
#endif

const NUX_OPEN_CUBIC *nux_open_cubics = open_table();

int nux_eval_span_n(double t, int K, const NUX_SPLINE *bs, double **out)
{
    if (!bs)
        return -4;
    if (!out)
        return -1;
    return span_eval(t, K, bs, out, false);
}

int nux_eval_span_lean(double t, int K, const NUX_SPLINE *bs, double **out, int jump)
{
    return span_lean(t, K, bs, out, jump != 0);
}

int nux_bs_eval_in_span(double t, int K, NUX_SPLINE *bs, double **out)
{
    double e;
    // open_road sorts the parameter and supplies e, which only the far road uses. On the cursor
    // road all failures are folded into -1, because -2 and -3 tell the caller to try another road.
    switch (open_road(t, bs, e)) {
    case OPEN_SLOT:
        return -2;
    case OPEN_CURSOR:
        return span_lean(t, K, bs, out, false) != 0 ? -1 : 0;
    default:
        return open_far(t, K, bs, out, e);
    }
}

int nux_eval_span_wide(int use)
{
#if defined(NUX_CUBIC_AVX2)
    // The old setting is coded as this function's own argument, so passing the returned value back
    // restores it.
    const int was = kAvx2 ? (kMasked ? 2 : 1) : 0;
    // Without AVX2 in the processor the setting stays 0 whatever is asked for. Nonzero values
    // other than 2 act as 1.
    kAvx2 = use && kHasAvx2;
    kMasked = kAvx2 && use == 2;
    // Has to follow both flags, or the table would still belong to the previous setting.
    nux_open_cubics = open_table();
    return was;
#else
    (void)use;
    return 0;
#endif
}

int nux_eval_span_0(double t, const NUX_SPLINE *bs, double *P)
{
    double *out[1] = {P};
    return nux_eval_span_n(t, 0, bs, out);
}

int nux_eval_span_1(double t, const NUX_SPLINE *bs, double *P, double *D1)
{
    double *out[2] = {P, D1};
    return nux_eval_span_n(t, 1, bs, out);
}

int nux_eval_span_2(double t, const NUX_SPLINE *bs, double *P, double *D1, double *D2)
{
    double *out[3] = {P, D1, D2};
    return nux_eval_span_n(t, 2, bs, out);
}

int nux_eval_span(double t, int K, const NUX_SPLINE *bs, NUX_CPOINT *first)
{
    return chain_span_eval(t, K, bs, first, false);
}

int nux_eval_Bez(double t, int K, NUX_SPLINE *bs, NUX_CPOINT *first)
{
    if (!bs)
        return -2;
    // Without a cursor the first node's span is taken.
    const NUX_CNODE *node = bs->node ? bs->node : bs->node0;
    if (!node || !node->next || !node->t || !node->next->t)
        return -1;
    // The knots are overwritten through their pointers, so that the evaluation and the range test
    // below both see [0, 1], and the old values are put back before returning. Nodes that share
    // the same knot storage see the change as well.
    double *pl = node->t, *pr = node->next->t;
    const double sl = *pl, sr = *pr;
    const bool b01 = bs->ctype == NUX_BEZIER01;
    if (b01) {
        *pl = 0.0;
        *pr = 1.0;
    }
    // nux_eval_span works on the cursor, so it is set to the chosen span for the call and put back
    // afterwards, null included.
    NUX_CNODE *saved = bs->node;
    bs->node = const_cast<NUX_CNODE *>(node);
    const int inside = (*pl <= t && t <= *pr) ? 1 : 0;
    int r = nux_eval_span(t, K, bs, first);
    bs->node = saved;
    if (b01) {
        *pl = sl;
        *pr = sr;
    }
    // A parameter outside the span still gets its point, by extrapolation, and is reported by the
    // 0.
    return r != 0 ? -1 : inside;
}

int nux_eval_hspan(double t, int K, const NUX_SPLINE *bs, NUX_CPOINT *first)
{
    return chain_span_eval(t, K, bs, first, true);
}

int nux_eval_pow(double t, int K, const NUX_SPLINE *bs, NUX_CPOINT *first)
{
    if (!bs)
        return -1;
    if (K < 0)
        K = 0;
    SpevalScratch sc;
    double *local[16];
    double **ptrs = chain_ptrs(first, K, local, 16, sc);
    // pow_engine needs rows for all m + 1 coefficients and for all K + 1 derivatives, so the
    // larger count decides.
    int w = bs->m > K ? bs->m : K;
    double *h;
    NUX_SCRATCH(sc, (w + 1) * (bs->dim + 1), h);
    return pow_engine(t, K, bs, ptrs, h);
}

int nux_eval_pow_dP(double t, const NUX_SPLINE *bs, double *D1)
{
    if (!bs || !D1)
        return -1;
    const int m = bs->m, d = bs->dim;
    if (bs->rat) {
        SpevalScratch sc;
        // The derivative of a quotient needs the point as well, so the point is computed into
        // scratch and dropped, and D1 is filled as the second point of a two-point chain.
        double *P;
        NUX_SCRATCH(sc, d + 1, P);
        NUX_CPOINT second = {nullptr, nullptr, D1};
        NUX_CPOINT first = {&second, nullptr, P};
        second.prev = &first;
        nux_eval_pow(t, 1, bs, &first);
        return 0;
    }
    const NUX_CNODE *n0 = bs->node0;
    if (!n0 || !n0->next)
        return -1;
    const double t0 = *n0->t, t1 = *n0->next->t;
    double e = 1.0, s = t;
    if (bs->ctype != NUX_POWER01 && std::fabs(t1 - t0) > NUX_tol_mach) {
        e = 1.0 / (t1 - t0);
        s = (t - t0) * e;
    }
    const double *a[64];
    const double **coef = a;
    SpevalScratch sc;
    if (m + 1 > 64)
        coef = static_cast<const double **>(nux_alloca(&sc.list, (int)sizeof(double *) * (m + 1)));
    const NUX_CNODE *p = n0;
    for (int k = 0; k <= m; ++k, p = p->next)
        coef[k] = p->Pw;
    // Degree 1 must be handled apart: the steps below take the top and the linear coefficient
    // separately and would count the same one twice.
    if (m == 1) {
        for (int q = 0; q < d; ++q)
            D1[q] = e * coef[1][q];
        return 0;
    }
    // Horner's rule on the derivative, whose coefficients are j * coef[j]. For 1 + 2s + 3s^2 at s
    // = 2 with e = 1, D1 starts at 2 * 3 = 6, the middle loop has nothing to do, and the last step
    // gives 2 * 6 + 2 = 14.
    for (int q = 0; q < d; ++q)
        D1[q] = m * coef[m][q];
    for (int j = m - 1; j >= 2; --j)
        for (int q = 0; q < d; ++q)
            D1[q] = j * coef[j][q] + s * D1[q];
    for (int q = 0; q < d; ++q)
        D1[q] = e * (s * D1[q] + coef[1][q]);
    return 0;
}

double nux_eval_taylor_fn_0(double x, const double *v, int n)
{
    if (!v || n < 0)
        return 0.0;
    // Sums v[k] * x^k / k! by nesting, with no explicit factorials or powers. n is the last index,
    // so v holds n + 1 values. With v = 1, 2, 6 and x = 2, r goes from 6 to 2 * 6 / 2 + 2 = 8 and
    // then to 2 * 8 / 1 + 1 = 17.
    double r = v[n];
    for (int k = n; k >= 1; --k)
        r = x * r / k + v[k - 1];
    return r;
}

} // extern "C"
