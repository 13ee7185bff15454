// The direct kernel for a 32-bit destination and a 32-bit source, with the
// composite modes. Every pair gets loops of its own (a template per rule,
// source kind and write-mask kind), so no pixel tests the pair.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "RasterEngine/BlendKernels/BlendArithInline.h"
#include "RasterEngine/BlendKernels/BlendSimd.h"
#include "RasterEngine/BlendKernels/BlendState.h"
#include "RasterEngine/BlendKernels/BlendWalk.h"
#include "RasterEngine/ImageGraph/ColorSpacesLumbrin.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

constexpr double kKernel32Eps = 1e-6;

KR_BLEND_INLINE uint32_t k32Scale(uint32_t p, uint32_t f)
{
    return blendInlineScale(p, f, 0);
}
KR_BLEND_INLINE uint32_t k32Mix(uint32_t p, uint32_t f, uint32_t q, uint32_t g, uint32_t r)
{
    return blendInlineMix(p, f, q, g, r);
}
KR_BLEND_INLINE uint32_t k32Add(uint32_t a, uint32_t b)
{
    return blendInlineAddSat(a, b);
}

inline uint32_t k32LumFactor(uint32_t p)
{
    uint8_t l;
    ConvertRGBAtoLuminance(&p, &l, 1);
    return (uint32_t(l) + 255u - (p >> 24)) & 0xFFu;
}

// Float to the low 16 bits of its 32-bit truncation; values beyond the
// 32-bit range are pinned first so the conversion stays defined.
inline uint32_t k32TruncU16(double x)
{
    if (!(x == x))
        return 0;
    if (x >= 2147483647.0)
        x = 2147483647.0;
    if (x <= -2147483648.0)
        x = -2147483648.0;
    return static_cast<uint32_t>(static_cast<int32_t>(x)) & 0xFFFFu;
}

// Single-precision reciprocals of the byte values, as 1.0 / x rounded, and
// the 32.32 multipliers that divide a 16-bit numerator by a byte exactly.
struct K32Reciprocals {
    K32Reciprocals()
    {
        v[0] = 0.0f;
        div[0] = 0;
        div24[0] = 0;
        for (int i = 1; i < 256; ++i) {
            v[i] = static_cast<float>(1.0 / i);
            div[i] = (uint64_t(1) << 32) / uint64_t(i) + 1u;
            div24[i] = ((uint32_t(1) << 24) + uint32_t(i) - 1u) / uint32_t(i);
        }
    }
    float v[256];
    uint64_t div[256];
    // ceil(2^24 / i): (n * div24[i]) >> 24 is n / i for every n below 2^16,
    // as n * (div24[i] * i - 2^24) < n * i < 2^24. It fits a 32-bit lane.
    uint32_t div24[256];
};
const K32Reciprocals& k32Recip()
{
    static const K32Reciprocals table;
    return table;
}

// fast_sqrt of every destination unit colour soft light can meet: entry
// A * 256 + c is the root of float(1 / A * c), the value the pixel rule
// takes the root of. The vector rows look the roots up instead of taking
// them, which is half the cost of the mode.
struct K32SoftLightRoots {
    K32SoftLightRoots() : v(size_t(256) * 256)
    {
        const K32Reciprocals& r = k32Recip();
        for (int A = 0; A < 256; ++A)
            for (int c = 0; c < 256; ++c)
                v[size_t(A) * 256 + size_t(c)] = blendInlineFastSqrt(static_cast<float>(double(r.v[A]) * double(c)));
    }
    std::vector<float> v;
};
const float* k32SoftLightRoots()
{
    static const K32SoftLightRoots table;
    return table.v.data();
}

// n / d for n below 2^16 and d in 1..255: the multiplier exceeds 2^32 / d
// by less than one, so the error stays below 2^-16 < 1 / d and the floor is
// the quotient's.
inline uint32_t k32DivByte(uint32_t n, uint64_t mul)
{
    return static_cast<uint32_t>((uint64_t(n) * mul) >> 32);
}

inline bool k32Near0(double v)
{
    return std::fabs(v) <= kKernel32Eps;
}
inline bool k32Near1(double v)
{
    return std::fabs(v - 1.0) <= kKernel32Eps;
}

// The separable float rule of one channel; neg0 says the mode sets a
// negative value to 0. Hard mix compares the stored values instead
// (k32ModeColour).
KR_BLEND_INLINE double k32Separable(int mode, double s, double d, bool& neg0)
{
    neg0 = false;
    switch (mode) {
    case BlendState::BlendLighten:
        return s > d ? s : d;
    case BlendState::BlendDarken:
        return s < d ? s : d;
    case BlendState::BlendExclusion:
        return 0.5 - (2.0 * (s - 0.5)) * (d - 0.5);
    case BlendState::BlendOverlay:
        return d > 0.5 ? 2.0 * ((s + d) - d * s) - 1.0 : d * (2.0 * s);
    case BlendState::BlendDifference:
        return std::fabs(s - d);
    case BlendState::BlendColorBurn:
        neg0 = true;
        if (k32Near1(d))
            return 1.0;
        if (k32Near0(s))
            return 0.0;
        return 1.0 - (1.0 - d) / s;
    case BlendState::BlendLinearBurn:
        neg0 = true;
        return s + d - 1.0;
    case BlendState::BlendColorDodge:
        if (k32Near0(d))
            return 0.0;
        if (k32Near1(s))
            return 1.0;
        return d / (1.0 - s);
    case BlendState::BlendLinearDodge:
        return s + d;
    case BlendState::BlendHardLight:
        return s > 0.5 ? 2.0 * (s + d - s * d) - 1.0 : (2.0 * s) * d;
    case BlendState::BlendSoftLight: {
        const double t = 2.0 * s - 1.0;
        if (s > 0.5)
            return d + (static_cast<double>(blendInlineFastSqrt(static_cast<float>(d))) - d) * t;
        return d + (d - d * d) * t;
    }
    case BlendState::BlendVividLight:
        neg0 = true;
        if (k32Near1(s) || k32Near0(s))
            return s;
        if (s > 0.5)
            return d / (2.0 * (1.0 - s));
        return 1.0 - (1.0 - d) / (2.0 * s);
    case BlendState::BlendLinearLight:
        neg0 = true;
        return 2.0 * s + d - 1.0;
    case BlendState::BlendPinLight:
        if (2.0 * s < d)
            return 2.0 * s;
        if (2.0 * s - 1.0 > d)
            return 2.0 * s - 1.0;
        return d;
    default:
        return d;
    }
}

} // namespace

namespace {

// The mode's colour before the coverage mix, for pixels whose alphas are
// both above 0; the destination alpha in the top byte.
template <int kMode>
KR_BLEND_INLINE uint32_t k32ModeColour(uint32_t src, uint32_t dst, const K32Reciprocals& tables)
{
    const float* recip = tables.v;
    const int mode = kMode;
    const uint32_t A = dst >> 24, a = src >> 24;
    uint32_t out[3];
    if (mode == BlendState::BlendMultiply) {
        const double inv = recip[a];
        for (int k = 0; k < 3; ++k) {
            const uint32_t cs = (src >> (8 * k)) & 0xFFu, cd = (dst >> (8 * k)) & 0xFFu;
            const uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(double(cs * cd) * inv));
            out[k] = v < A ? v : A;
        }
    } else if (mode == BlendState::BlendScreen) {
        const double ratio = static_cast<float>(double(A) / double(a));
        const uint64_t divA = tables.div[A];
        for (int k = 0; k < 3; ++k) {
            const uint32_t cs = (src >> (8 * k)) & 0xFFu, cd = (dst >> (8 * k)) & 0xFFu;
            // The destination colour taken to the source's alpha before
            // screening: a translucent dark source must not brighten it.
            // Equal alphas give cs + cd - cs * cd / a.
            uint32_t v = (cs + k32DivByte(cd * a, divA) - k32DivByte(cs * cd, divA)) & 0xFFFFu;
            if (v > a)
                v = a;
            out[k] = static_cast<uint32_t>(static_cast<int32_t>(ratio * v));
        }
    } else {
        const float ud = recip[A], us = recip[a];
        float dc[3], sc[3], rk[3];
        for (int k = 0; k < 3; ++k) {
            dc[k] = static_cast<float>(double(ud) * ((dst >> (8 * k)) & 0xFFu));
            sc[k] = static_cast<float>(double(us) * ((src >> (8 * k)) & 0xFFu));
        }
        if (mode >= BlendState::BlendColor && mode <= BlendState::BlendLuminosity) {
            RGB srgb{sc[0], sc[1], sc[2]}, drgb{dc[0], dc[1], dc[2]};
            HSL hs, hd, res;
            lumbrinRGBtoHSL(&srgb, &hs);
            lumbrinRGBtoHSL(&drgb, &hd);
            switch (mode) {
            case BlendState::BlendColor:
                res = {hs.hue, hs.saturation, hd.lightness};
                break;
            case BlendState::BlendHue:
                res = {hs.hue, hd.saturation, hd.lightness};
                break;
            case BlendState::BlendSaturation:
                res = {hd.hue, hs.saturation, hd.lightness};
                break;
            default:
                res = {hd.hue, hd.saturation, hs.lightness};
                break;
            }
            // The conversion writes over the source triple; one that
            // writes nothing leaves the source colour.
            lumbrinHSLtoRGB(&res, &srgb);
            rk[0] = srgb.red;
            rk[1] = srgb.green;
            rk[2] = srgb.blue;
        } else if (mode == BlendState::BlendHardMix) {
            // s + d against 1 as cs * A + cd * a against a * A: the float
            // quotients miss exact ties. A tie keeps the destination's
            // colour as it is, not through the float rescale.
            for (int k = 0; k < 3; ++k) {
                const uint32_t cs = (src >> (8 * k)) & 0xFFu, cd = (dst >> (8 * k)) & 0xFFu;
                const uint32_t sum = cs * A + cd * a, one = a * A;
                if (sum == one) {
                    out[k] = cd;
                    continue;
                }
                const double ratio = static_cast<float>(double(A) * double(us));
                out[k] = static_cast<uint32_t>(static_cast<int32_t>(ratio * (sum > one ? a : 0u)));
            }
            return out[0] | out[1] << 8 | out[2] << 16 | (dst & 0xFF000000u);
        } else {
            for (int k = 0; k < 3; ++k) {
                bool neg0 = false;
                double f = k32Separable(mode, sc[k], dc[k], neg0);
                if (neg0 && f < 0.0)
                    f = 0.0;
                rk[k] = static_cast<float>(f);
            }
        }
        const double ratio = static_cast<float>(double(A) * double(us));
        for (int k = 0; k < 3; ++k) {
            uint32_t v = k32TruncU16(double(a) * double(rk[k]));
            if (v > a)
                v = a;
            out[k] = static_cast<uint32_t>(static_cast<int32_t>(ratio * v));
        }
    }
    return out[0] | out[1] << 8 | out[2] << 16 | (dst & 0xFF000000u);
}

template <int kMode>
KR_BLEND_INLINE uint32_t k32Composite(uint32_t src, uint32_t dst, uint32_t r, const K32Reciprocals& tables)
{
    const uint32_t A = dst >> 24, a = src >> 24;
    if (A == 0 || a == 0)
        return dst;
    return k32Mix(k32ModeColour<kMode>(src, dst, tables), a, dst, 256u - a, r);
}

} // namespace

#if defined(__SSE2__)
namespace {

// Overlay and soft light with a pixel's four channels in vector lanes, each
// step the scalar rule's step in the same precision and order, so every
// channel stores what k32Composite stores. Unit colours are single-precision
// products (the exact double product rounded once is the float product);
// the channel rule runs in double, two channels a vector.
template <int kMode>
KR_BLEND_INLINE __m128d k32SeparableSse2(__m128d s, __m128d d, __m128d sq)
{
    const __m128d one = _mm_set1_pd(1.0), two = _mm_set1_pd(2.0), half = _mm_set1_pd(0.5);
    if (kMode == BlendState::BlendOverlay) {
        const __m128d hi = _mm_sub_pd(_mm_mul_pd(two, _mm_sub_pd(_mm_add_pd(s, d), _mm_mul_pd(d, s))), one);
        const __m128d lo = _mm_mul_pd(d, _mm_mul_pd(two, s));
        const __m128d pick = _mm_cmpgt_pd(d, half);
        return _mm_or_pd(_mm_and_pd(pick, hi), _mm_andnot_pd(pick, lo));
    }
    const __m128d t = _mm_sub_pd(_mm_mul_pd(two, s), one);
    const __m128d hi = _mm_add_pd(d, _mm_mul_pd(_mm_sub_pd(sq, d), t));
    const __m128d lo = _mm_add_pd(d, _mm_mul_pd(_mm_sub_pd(d, _mm_mul_pd(d, d)), t));
    const __m128d pick = _mm_cmpgt_pd(s, half);
    return _mm_or_pd(_mm_and_pd(pick, hi), _mm_andnot_pd(pick, lo));
}

// The stored channel of a * rk: truncated, low 16 bits, at most a, then
// scaled by ratio and truncated. Two channels; rk stays within the 32-bit
// range for these modes (|rk| < 2^18 for unit colours below 256).
KR_BLEND_INLINE __m128i k32StoreSse2(__m128d f, __m128d ad, __m128d ratio, __m128i ai)
{
    const __m128d rk = _mm_cvtps_pd(_mm_cvtpd_ps(f));
    __m128i v = _mm_and_si128(_mm_cvttpd_epi32(_mm_mul_pd(ad, rk)), _mm_set1_epi32(0xFFFF));
    const __m128i over = _mm_cmpgt_epi32(v, ai);
    v = _mm_or_si128(_mm_and_si128(over, ai), _mm_andnot_si128(over, v));
    return _mm_cvttpd_epi32(_mm_mul_pd(ratio, _mm_cvtepi32_pd(v)));
}

template <int kMode>
void k32ModeRowSse2(uint32_t* dst, const uint32_t* src, int n, uint32_t wm, uint32_t r)
{
    const K32Reciprocals& tables = k32Recip();
    const __m128i zero = _mm_setzero_si128();
    for (int i = 0; i < n; ++i) {
        const uint32_t sp = src[i], dp = dst[i];
        const uint32_t A = dp >> 24, a = sp >> 24;
        if (A == 0 || a == 0)
            continue;
        const __m128i sb = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(sp)), zero), zero);
        const __m128i db = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(int(dp)), zero), zero);
        const float us = tables.v[a];
        const __m128 sc = _mm_mul_ps(_mm_set1_ps(us), _mm_cvtepi32_ps(sb));
        const __m128 dc = _mm_mul_ps(_mm_set1_ps(tables.v[A]), _mm_cvtepi32_ps(db));
        const __m128d sl = _mm_cvtps_pd(sc), sh = _mm_cvtps_pd(_mm_movehl_ps(sc, sc));
        const __m128d dl = _mm_cvtps_pd(dc), dh = _mm_cvtps_pd(_mm_movehl_ps(dc, dc));
        __m128d ql = dl, qh = dh;
        if (kMode == BlendState::BlendSoftLight) {
            const float* root = k32SoftLightRoots() + size_t(A) * 256;
            const __m128 q = _mm_setr_ps(root[dp & 0xFFu], root[(dp >> 8) & 0xFFu], root[(dp >> 16) & 0xFFu], 0.0f);
            ql = _mm_cvtps_pd(q);
            qh = _mm_cvtps_pd(_mm_movehl_ps(q, q));
        }
        const __m128d ad = _mm_set1_pd(double(a));
        const __m128d ratio = _mm_set1_pd(double(static_cast<float>(double(A) * double(us))));
        const __m128i ai = _mm_set1_epi32(int(a));
        const __m128i lo = k32StoreSse2(k32SeparableSse2<kMode>(sl, dl, ql), ad, ratio, ai);
        const __m128i hi = k32StoreSse2(k32SeparableSse2<kMode>(sh, dh, qh), ad, ratio, ai);
        // Each channel is at most A, so packing keeps it.
        const __m128i w = _mm_packs_epi32(_mm_unpacklo_epi64(lo, hi), zero);
        const uint32_t c = (uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(w, zero))) & 0xFFFFFFu) | (dp & 0xFF000000u);
        const uint32_t res = k32Mix(c, a, dp, 256u - a, r);
        dst[i] = (res & wm) | (dp & ~wm);
    }
}


// Four pixels a step, one channel of the four in each 256-bit vector, so
// no lane is spent on alpha. Same steps as the SSE2 form.
template <int kMode>
__attribute__((target("avx2"))) inline __m256d k32SeparableAvx2(__m256d s, __m256d d, __m256d sq)
{
    const __m256d one = _mm256_set1_pd(1.0), two = _mm256_set1_pd(2.0), half = _mm256_set1_pd(0.5);
    if (kMode == BlendState::BlendOverlay) {
        const __m256d hi =
            _mm256_sub_pd(_mm256_mul_pd(two, _mm256_sub_pd(_mm256_add_pd(s, d), _mm256_mul_pd(d, s))), one);
        const __m256d lo = _mm256_mul_pd(d, _mm256_mul_pd(two, s));
        return _mm256_blendv_pd(lo, hi, _mm256_cmp_pd(d, half, _CMP_GT_OQ));
    }
    const __m256d t = _mm256_sub_pd(_mm256_mul_pd(two, s), one);
    const __m256d hi = _mm256_add_pd(d, _mm256_mul_pd(_mm256_sub_pd(sq, d), t));
    const __m256d lo = _mm256_add_pd(d, _mm256_mul_pd(_mm256_sub_pd(d, _mm256_mul_pd(d, d)), t));
    return _mm256_blendv_pd(lo, hi, _mm256_cmp_pd(s, half, _CMP_GT_OQ));
}

// k32Mix(p, a, q, 256 - a, r) on two pixels, one channel a 16-bit lane:
// each quarter product is below 2^14, their sum with the rounding below
// 2^16, and a lane at 2^14 or more is clamped to 0x3FFF as the word form
// clamps it. rr holds the rounding lanes of channels 0, 1, 2, 3.
__attribute__((target("avx2"))) inline __m128i k32MixHalfAvx2(__m128i pl, __m128i ql, __m128i sp, __m128i rr)
{
    const __m128i sq = _mm_sub_epi16(_mm_set1_epi16(256), sp);
    const __m128i v = _mm_add_epi16(_mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(pl, sp), 2),
                                                  _mm_srli_epi16(_mm_mullo_epi16(ql, sq), 2)),
                                    rr);
    return _mm_srli_epi16(_mm_min_epu16(v, _mm_set1_epi16(0x3FFF)), 6);
}

// The same on four pixels, a holding their weights in 32-bit lanes.
__attribute__((target("avx2"))) inline __m128i k32MixAvx2(__m128i p, __m128i a, __m128i q, __m128i rr)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i a16 = _mm_unpacklo_epi16(_mm_packs_epi32(a, a), _mm_packs_epi32(a, a));
    const __m128i lo = k32MixHalfAvx2(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(q, zero),
                                      _mm_unpacklo_epi32(a16, a16), rr);
    const __m128i hi = k32MixHalfAvx2(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(q, zero),
                                      _mm_unpackhi_epi32(a16, a16), rr);
    return _mm_packus_epi16(lo, hi);
}

// The stored channels of four pixels from the mode's channel results rk:
// a * rk truncated, low 16 bits, at most a, then scaled by the float ratio
// A / a and truncated; the destination alpha on top.
__attribute__((target("avx2"))) inline __m128i k32StoreColourAvx2(__m128i dp, __m128i ai, __m128i Ai, __m128 us,
                                                                  const __m128* rk)
{
    const __m128i low16 = _mm_set1_epi32(0xFFFF);
    const __m256d ad = _mm256_cvtepi32_pd(ai);
    const __m256d ratio = _mm256_cvtps_pd(_mm_mul_ps(_mm_cvtepi32_ps(Ai), us));
    __m128i c = _mm_andnot_si128(_mm_set1_epi32(0xFFFFFF), dp);
    for (int k = 0; k < 3; ++k) {
        __m128i v = _mm_and_si128(_mm256_cvttpd_epi32(_mm256_mul_pd(ad, _mm256_cvtps_pd(rk[k]))), low16);
        v = _mm_min_epi32(v, ai);
        const __m128i o = _mm256_cvttpd_epi32(_mm256_mul_pd(ratio, _mm256_cvtepi32_pd(v)));
        c = _mm_or_si128(c, _mm_sll_epi32(o, _mm_cvtsi32_si128(8 * k)));
    }
    return c;
}

// Overlay or soft light on four pixels in vector lanes, their alphas in ai,
// Ai: the unit colours, the mode's channel results rk, and the stored
// channels.
template <int kMode>
__attribute__((target("avx2"))) inline __m128i k32VectorColourAvx2(__m128i sp, __m128i dp, __m128i ai, __m128i Ai,
                                                                   const uint32_t* av, const uint32_t* Av)
{
    const K32Reciprocals& tables = k32Recip();
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128 us = _mm_setr_ps(tables.v[av[0]], tables.v[av[1]], tables.v[av[2]], tables.v[av[3]]);
    const __m128 ud = _mm_setr_ps(tables.v[Av[0]], tables.v[Av[1]], tables.v[Av[2]], tables.v[Av[3]]);
    __m128 sc[3], dc[3], rk[3];
    alignas(16) uint32_t at[3][4];
    for (int k = 0; k < 3; ++k) {
        const __m128i shift = _mm_cvtsi32_si128(8 * k);
        const __m128i cd = _mm_and_si128(_mm_srl_epi32(dp, shift), byte);
        sc[k] = _mm_mul_ps(us, _mm_cvtepi32_ps(_mm_and_si128(_mm_srl_epi32(sp, shift), byte)));
        dc[k] = _mm_mul_ps(ud, _mm_cvtepi32_ps(cd));
        if constexpr (kMode == BlendState::BlendSoftLight)
            _mm_store_si128(reinterpret_cast<__m128i*>(at[k]), _mm_add_epi32(_mm_slli_epi32(Ai, 8), cd));
    }
    for (int k = 0; k < 3; ++k) {
        const __m256d dd = _mm256_cvtps_pd(dc[k]);
        __m256d q = dd;
        if constexpr (kMode == BlendState::BlendSoftLight) {
            const float* root = k32SoftLightRoots();
            q = _mm256_cvtps_pd(_mm_setr_ps(root[at[k][0]], root[at[k][1]], root[at[k][2]], root[at[k][3]]));
        }
        rk[k] = _mm256_cvtpd_ps(k32SeparableAvx2<kMode>(_mm256_cvtps_pd(sc[k]), dd, q));
    }
    return k32StoreColourAvx2(dp, ai, Ai, us, rk);
}

struct K32Hsl8 {
    __m256 hue, sat, light;
};

// The HSL mode's mix of the source's and the destination's components, in
// any lane width.
template <int kMode, class Hsl> KR_BLEND_INLINE void k32HslPick(const Hsl& hs, const Hsl& hd, Hsl& res)
{
    const bool srcHue = kMode == BlendState::BlendColor || kMode == BlendState::BlendHue;
    const bool srcSat = kMode == BlendState::BlendColor || kMode == BlendState::BlendSaturation;
    res.hue = srcHue ? hs.hue : hd.hue;
    res.sat = srcSat ? hs.sat : hd.sat;
    res.light = kMode == BlendState::BlendLuminosity ? hs.light : hd.light;
}

__attribute__((target("avx2"))) inline __m256 k32Select8(__m256 mask, __m256 yes, __m256 no)
{
    return _mm256_blendv_ps(no, yes, mask);
}

// The lightness sum of lumbrinRGBtoHSL, in double, of four lanes.
__attribute__((target("avx2"))) inline __m128 k32Lightness4Avx2(__m128 r, __m128 g, __m128 b)
{
    const __m256d sum = _mm256_add_pd(
        _mm256_add_pd(_mm256_mul_pd(_mm256_cvtps_pd(g), _mm256_set1_pd(double(0.587f))),
                      _mm256_mul_pd(_mm256_cvtps_pd(r), _mm256_set1_pd(double(0.299f)))),
        _mm256_mul_pd(_mm256_cvtps_pd(b), _mm256_set1_pd(double(0.114f))));
    return _mm256_cvtpd_ps(sum);
}

__attribute__((target("avx2"))) inline __m128i k32HalfAvx2(__m256i v, int half)
{
    return half == 0 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1);
}

__attribute__((target("avx2"))) inline __m128 k32HalfAvx2(__m256 v, int half)
{
    return half == 0 ? _mm256_castps256_ps128(v) : _mm256_extractf128_ps(v, 1);
}

// lumbrinRGBtoHSL lane by lane, eight lanes. The channels are finite and
// not below +0, so max and min pick the values the comparisons pick.
__attribute__((target("avx2"))) inline K32Hsl8 k32RgbToHsl8Avx2(__m256 r, __m256 g, __m256 b)
{
    const __m128 lightLo = k32Lightness4Avx2(_mm256_castps256_ps128(r), _mm256_castps256_ps128(g), _mm256_castps256_ps128(b));
    const __m128 lightHi =
        k32Lightness4Avx2(_mm256_extractf128_ps(r, 1), _mm256_extractf128_ps(g, 1), _mm256_extractf128_ps(b, 1));
    const __m256 mx = _mm256_max_ps(_mm256_max_ps(r, g), b), mn = _mm256_min_ps(_mm256_min_ps(r, g), b);
    const __m256 d = _mm256_sub_ps(mx, mn);
    const __m256 isR = _mm256_cmp_ps(mx, r, _CMP_EQ_OQ), isG = _mm256_cmp_ps(mx, g, _CMP_EQ_OQ);
    const __m256 num =
        k32Select8(isR, _mm256_sub_ps(g, b), k32Select8(isG, _mm256_sub_ps(b, r), _mm256_sub_ps(r, g)));
    const __m256 q = _mm256_div_ps(num, d);
    __m256 h = k32Select8(isR, q,
                          _mm256_add_ps(q, k32Select8(isG, _mm256_set1_ps(2.0f), _mm256_set1_ps(4.0f))));
    h = _mm256_div_ps(h, _mm256_set1_ps(6.0f));
    h = k32Select8(_mm256_cmp_ps(h, _mm256_setzero_ps(), _CMP_LT_OS), _mm256_add_ps(h, _mm256_set1_ps(1.0f)), h);
    const __m256 grey = _mm256_cmp_ps(mx, mn, _CMP_EQ_OQ);
    K32Hsl8 o;
    o.light = _mm256_set_m128(lightHi, lightLo);
    o.sat = _mm256_andnot_ps(grey, d);
    o.hue = k32Select8(grey, _mm256_set1_ps(-1.0f), _mm256_mul_ps(h, _mm256_set1_ps(360.0f)));
    return o;
}

// lumbrinHSLtoRGB lane by lane, eight lanes; a lane the conversion leaves
// unwritten keeps rgb.
__attribute__((target("avx2"))) inline void k32HslToRgb8Avx2(const K32Hsl8& in, __m256* rgb)
{
    const __m256 L = in.light, S0 = in.sat, one = _mm256_set1_ps(1.0f);
    const __m256 absS = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), S0);
    const __m256 flat = _mm256_or_ps(_mm256_cmp_ps(absS, _mm256_set1_ps(1e-6f), _CMP_LE_OS),
                                     _mm256_cmp_ps(in.hue, _mm256_set1_ps(-1.0f), _CMP_EQ_OQ));
    const __m256 c = _mm256_mul_ps(_mm256_div_ps(in.hue, _mm256_set1_ps(360.0f)), _mm256_set1_ps(6.0f));
    const __m256i i = _mm256_cvttps_epi32(c);
    const __m256i zero = _mm256_setzero_si256();
    const __m256 bad = _mm256_or_ps(
        _mm256_castsi256_ps(_mm256_or_si256(_mm256_cmpgt_epi32(zero, i), _mm256_cmpgt_epi32(i, _mm256_set1_epi32(5)))),
        _mm256_cmp_ps(c, _mm256_setzero_ps(), _CMP_LT_OS));
    const __m256 f = _mm256_sub_ps(c, _mm256_cvtepi32_ps(i));
    const __m256 g = _mm256_sub_ps(f, one);
    __m256 is[6];
    for (int k = 0; k < 6; ++k)
        is[k] = _mm256_castsi256_ps(_mm256_cmpeq_epi32(i, _mm256_set1_epi32(k)));
    const __m256 kR = _mm256_set1_ps(0.299f), kG = _mm256_set1_ps(0.587f), kB = _mm256_set1_ps(0.114f);
    __m256 m = _mm256_sub_ps(kR, _mm256_mul_ps(g, kB));
    m = k32Select8(is[0], _mm256_add_ps(_mm256_mul_ps(f, kG), kR), m);
    m = k32Select8(is[1], _mm256_sub_ps(kG, _mm256_mul_ps(g, kR)), m);
    m = k32Select8(is[2], _mm256_add_ps(_mm256_mul_ps(f, kB), kG), m);
    m = k32Select8(is[3], _mm256_sub_ps(kB, _mm256_mul_ps(g, kG)), m);
    m = k32Select8(is[4], _mm256_add_ps(_mm256_mul_ps(f, kR), kB), m);
    const __m256 o = k32Select8(_mm256_cmp_ps(L, m, _CMP_LT_OS), _mm256_div_ps(L, m),
                                _mm256_div_ps(_mm256_sub_ps(one, L), _mm256_sub_ps(one, m)));
    const __m256 S = k32Select8(_mm256_cmp_ps(o, S0, _CMP_LT_OS), o, S0);
    const __m256 lo = _mm256_sub_ps(L, _mm256_mul_ps(m, S));
    const __m256 up = _mm256_add_ps(lo, S), rise = _mm256_add_ps(lo, _mm256_mul_ps(f, S)),
                 fall = _mm256_sub_ps(lo, _mm256_mul_ps(g, S));
    const __m256 red = k32Select8(_mm256_or_ps(is[0], is[5]), up,
                                  k32Select8(is[1], fall, k32Select8(is[4], rise, lo)));
    const __m256 green = k32Select8(_mm256_or_ps(is[1], is[2]), up,
                                    k32Select8(is[0], rise, k32Select8(is[3], fall, lo)));
    const __m256 blue = k32Select8(_mm256_or_ps(is[3], is[4]), up,
                                   k32Select8(is[2], rise, k32Select8(is[5], fall, lo)));
    const __m256 out[3] = {red, green, blue};
    for (int k = 0; k < 3; ++k)
        rgb[k] = k32Select8(flat, L, k32Select8(bad, rgb[k], out[k]));
}

// An HSL mode over eight pixels: the unit colours and both conversions in
// eight lanes, the stores and the coverage mix four pixels at a time.
template <int kMode>
__attribute__((target("avx2"))) inline void k32HslEightAvx2(uint32_t* dst, const uint32_t* src, __m128i wmv,
                                                             __m128i rr)
{
    const K32Reciprocals& tables = k32Recip();
    const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
    const __m256i ai = _mm256_srli_epi32(sp, 24), Ai = _mm256_srli_epi32(dp, 24);
    alignas(32) uint32_t av[8], Av[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(av), ai);
    _mm256_store_si256(reinterpret_cast<__m256i*>(Av), Ai);
    const __m256 us = _mm256_setr_ps(tables.v[av[0]], tables.v[av[1]], tables.v[av[2]], tables.v[av[3]],
                                     tables.v[av[4]], tables.v[av[5]], tables.v[av[6]], tables.v[av[7]]);
    const __m256 ud = _mm256_setr_ps(tables.v[Av[0]], tables.v[Av[1]], tables.v[Av[2]], tables.v[Av[3]],
                                     tables.v[Av[4]], tables.v[Av[5]], tables.v[Av[6]], tables.v[Av[7]]);
    const __m256i byte = _mm256_set1_epi32(0xFF);
    __m256 sc[3], dc[3];
    for (int k = 0; k < 3; ++k) {
        const __m128i shift = _mm_cvtsi32_si128(8 * k);
        sc[k] = _mm256_mul_ps(us, _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(sp, shift), byte)));
        dc[k] = _mm256_mul_ps(ud, _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srl_epi32(dp, shift), byte)));
    }
    const K32Hsl8 hs = k32RgbToHsl8Avx2(sc[0], sc[1], sc[2]), hd = k32RgbToHsl8Avx2(dc[0], dc[1], dc[2]);
    K32Hsl8 res;
    k32HslPick<kMode>(hs, hd, res);
    __m256 rk[3] = {sc[0], sc[1], sc[2]};
    k32HslToRgb8Avx2(res, rk);
    for (int half = 0; half < 2; ++half) {
        const __m128i d4 = k32HalfAvx2(dp, half), a4 = k32HalfAvx2(ai, half), A4 = k32HalfAvx2(Ai, half);
        const __m128 rk4[3] = {k32HalfAvx2(rk[0], half), k32HalfAvx2(rk[1], half), k32HalfAvx2(rk[2], half)};
        const __m128i c = k32StoreColourAvx2(d4, a4, A4, k32HalfAvx2(us, half), rk4);
        const __m128i keep =
            _mm_or_si128(_mm_cmpeq_epi32(a4, _mm_setzero_si128()), _mm_cmpeq_epi32(A4, _mm_setzero_si128()));
        const __m128i mixed = k32MixAvx2(c, a4, d4, rr);
        const __m128i put = _mm_or_si128(_mm_and_si128(mixed, wmv), _mm_andnot_si128(wmv, d4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * half), _mm_blendv_epi8(put, d4, keep));
    }
}

// n / A in eight 32-bit lanes, n below 2^16, m the lanes' div24[A]: the
// 64-bit products of the even and the odd lanes, each shifted down.
__attribute__((target("avx2"))) inline __m256i k32DivByte8Avx2(__m256i n, __m256i m)
{
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(n, m), 24);
    const __m256i odd =
        _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(n, 32), _mm256_srli_epi64(m, 32)), 24);
    return _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
}

// Screen's colour of eight pixels, step for step the pixel rule's: the
// products of bytes in 16-bit halves (both below 2^16), the exact
// quotients by the destination alpha, the 16-bit wrap and the cap at a,
// then the float ratio A / a applied as in double and truncated.
__attribute__((target("avx2"))) inline __m256i k32ScreenColour8Avx2(__m256i sp, __m256i dp, __m256i ai,
                                                                   __m256i Ai)
{
    const K32Reciprocals& tables = k32Recip();
    alignas(32) uint32_t Av[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(Av), Ai);
    const uint32_t* t = tables.div24;
    const __m256i m = _mm256_setr_epi32(int(t[Av[0]]), int(t[Av[1]]), int(t[Av[2]]), int(t[Av[3]]), int(t[Av[4]]),
                                        int(t[Av[5]]), int(t[Av[6]]), int(t[Av[7]]));
    // float(double(A) / double(a)) is the single quotient for every pair of
    // bytes (a over 0 gives infinity, in lanes never stored).
    const __m256 ratio = _mm256_div_ps(_mm256_cvtepi32_ps(Ai), _mm256_cvtepi32_ps(ai));
    // The ratio as mantissa * 2^-shift: the double product with a channel of
    // at most 255 is exact, so its truncation is the product of integers
    // (below 2^32) shifted down, by 16 or more as the ratio is at most 255.
    const __m256i bits = _mm256_castps_si256(ratio);
    const __m256i mantissa = _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x7FFFFF)),
                                             _mm256_set1_epi32(0x800000));
    const __m256i down = _mm256_sub_epi32(_mm256_set1_epi32(150), _mm256_srli_epi32(bits, 23));
    const __m256i byte = _mm256_set1_epi32(0xFF), low16 = _mm256_set1_epi32(0xFFFF);
    __m256i c = _mm256_andnot_si256(_mm256_set1_epi32(0xFFFFFF), dp);
    for (int k = 0; k < 3; ++k) {
        const __m128i shift = _mm_cvtsi32_si128(8 * k);
        const __m256i cs = _mm256_and_si256(_mm256_srl_epi32(sp, shift), byte);
        const __m256i cd = _mm256_and_si256(_mm256_srl_epi32(dp, shift), byte);
        const __m256i over = k32DivByte8Avx2(_mm256_mullo_epi16(cd, ai), m);
        const __m256i under = k32DivByte8Avx2(_mm256_mullo_epi16(cs, cd), m);
        __m256i v = _mm256_and_si256(_mm256_sub_epi32(_mm256_add_epi32(cs, over), under), low16);
        v = _mm256_min_epi32(v, ai);
        const __m256i o = _mm256_srlv_epi32(_mm256_mullo_epi32(mantissa, v), down);
        c = _mm256_or_si256(c, _mm256_sll_epi32(o, shift));
    }
    return c;
}

// Screen over eight pixels: the colours in eight lanes, the coverage mix
// and the stores four pixels at a time.
__attribute__((target("avx2"))) inline void k32ScreenEightAvx2(uint32_t* dst, const uint32_t* src, __m128i wmv,
                                                                __m128i rr)
{
    const __m256i sp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
    const __m256i dp = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst));
    const __m256i ai = _mm256_srli_epi32(sp, 24), Ai = _mm256_srli_epi32(dp, 24);
    const __m256i c8 = k32ScreenColour8Avx2(sp, dp, ai, Ai);
    for (int half = 0; half < 2; ++half) {
        const __m128i d4 = k32HalfAvx2(dp, half), a4 = k32HalfAvx2(ai, half), A4 = k32HalfAvx2(Ai, half);
        const __m128i keep =
            _mm_or_si128(_mm_cmpeq_epi32(a4, _mm_setzero_si128()), _mm_cmpeq_epi32(A4, _mm_setzero_si128()));
        const __m128i mixed = k32MixAvx2(k32HalfAvx2(c8, half), a4, d4, rr);
        const __m128i put = _mm_or_si128(_mm_and_si128(mixed, wmv), _mm_andnot_si128(wmv, d4));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + 4 * half), _mm_blendv_epi8(put, d4, keep));
    }
}

// A composite mode over a row: the HSL modes and screen eight pixels a
// step, the others four, overlay's and soft light's colours in vector lanes, the
// other modes' pixel by pixel, and the coverage mix of all in 16-bit lanes.
template <int kMode>
__attribute__((target("avx2"))) void k32ModeRowAvx2(uint32_t* dst, const uint32_t* src, int n, uint32_t wm,
                                                     uint32_t r)
{
    constexpr bool kHsl = kMode >= BlendState::BlendColor && kMode <= BlendState::BlendLuminosity;
    constexpr bool kVector = kMode == BlendState::BlendOverlay || kMode == BlendState::BlendSoftLight;
    constexpr bool kEight = kHsl || kMode == BlendState::BlendScreen;
    const K32Reciprocals& tables = k32Recip();
    const __m128i wmv = _mm_set1_epi32(int(wm));
    const short r0 = short(r & 0x3FFFu), r2 = short((r >> 16) & 0x3FFFu);
    const __m128i rr = _mm_setr_epi16(r0, r0, r2, r2, r0, r0, r2, r2);
    int i = 0;
    if constexpr (kEight) {
        auto eight = [&](uint32_t* d, const uint32_t* s) {
            if constexpr (kHsl)
                k32HslEightAvx2<kMode>(d, s, wmv, rr);
            else
                k32ScreenEightAvx2(d, s, wmv, rr);
        };
        for (; i + 8 <= n; i += 8)
            eight(dst + i, src + i);
        if (i < n) {
            // The last pixels go through the same step on a padded copy;
            // pixels are independent, so the padding changes nothing.
            uint32_t s8[8] = {}, d8[8] = {};
            std::memcpy(s8, src + i, sizeof(uint32_t) * size_t(n - i));
            std::memcpy(d8, dst + i, sizeof(uint32_t) * size_t(n - i));
            eight(d8, s8);
            std::memcpy(dst + i, d8, sizeof(uint32_t) * size_t(n - i));
        }
        return;
    }
    for (; i + 4 <= n; i += 4) {
        const __m128i sp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        const __m128i dp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i ai = _mm_srli_epi32(sp, 24), Ai = _mm_srli_epi32(dp, 24);
        const __m128i keep = _mm_or_si128(_mm_cmpeq_epi32(ai, _mm_setzero_si128()),
                                          _mm_cmpeq_epi32(Ai, _mm_setzero_si128()));
        __m128i c;
        if constexpr (kVector) {
            alignas(16) uint32_t av[4], Av[4];
            _mm_store_si128(reinterpret_cast<__m128i*>(av), ai);
            _mm_store_si128(reinterpret_cast<__m128i*>(Av), Ai);
            c = k32VectorColourAvx2<kMode>(sp, dp, ai, Ai, av, Av);
        } else {
            alignas(16) uint32_t cv[4];
            for (int j = 0; j < 4; ++j) {
                const uint32_t s = src[i + j], d = dst[i + j];
                cv[j] = (s >> 24) == 0 || (d >> 24) == 0 ? d : k32ModeColour<kMode>(s, d, tables);
            }
            c = _mm_load_si128(reinterpret_cast<const __m128i*>(cv));
        }
        const __m128i res = k32MixAvx2(c, ai, dp, rr);
        const __m128i put = _mm_or_si128(_mm_and_si128(res, wmv), _mm_andnot_si128(wmv, dp));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_blendv_epi8(put, dp, keep));
    }
    for (; i < n; ++i) {
        const uint32_t old = dst[i];
        dst[i] = (k32Composite<kMode>(src[i], old, r, tables) & wm) | (old & ~wm);
    }
}

using K32ModeRow = void (*)(uint32_t*, const uint32_t*, int, uint32_t, uint32_t);

template <int... kOffsets>
constexpr std::array<K32ModeRow, sizeof...(kOffsets)> k32ModeRowsAvx2(std::integer_sequence<int, kOffsets...>)
{
    return {&k32ModeRowAvx2<BlendState::BlendMultiply + kOffsets>...};
}

// Row loops of modes Multiply .. HardMix, by mode - Multiply.
constexpr auto kK32ModeRowsAvx2 =
    k32ModeRowsAvx2(std::make_integer_sequence<int, BlendState::BlendHardMix - BlendState::BlendMultiply + 1>());

// The AVX-512 forms, in blocks of sixteen pixels: overlay's and soft
// light's rule eight channels a double vector, the HSL modes sixteen a
// vector in single lanes; both take a chunk of blocks stage by stage.
// Branches are mask selects, and the row's last pixels go through the same
// steps under a load and store mask.
#define K32_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))
// The steps of a row: gcc leaves the larger ones out of line otherwise.
#define K32_AVX512_STEP __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"), always_inline)) inline

// gcc 12 warns about the undefined pass-through vectors inside its own
// AVX-512 conversion intrinsics once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The byte reciprocals of the table: 1.0f / x rounds to the same float as
// 1.0 / x for every x in 1..255. Lanes of alpha 0 get infinity, but their
// pixels are never stored.
K32_AVX512_STEP __m512 k32Recip16Avx512(__m512i x)
{
    return _mm512_div_ps(_mm512_set1_ps(1.0f), _mm512_cvtepi32_ps(x));
}

// The channel rule; q is soft light's root of d.
template <int kMode> K32_AVX512_STEP __m512d k32SeparableAvx512(__m512d s, __m512d d, __m512d q)
{
    const __m512d one = _mm512_set1_pd(1.0), two = _mm512_set1_pd(2.0), half = _mm512_set1_pd(0.5);
    if (kMode == BlendState::BlendOverlay) {
        const __m512d hi =
            _mm512_sub_pd(_mm512_mul_pd(two, _mm512_sub_pd(_mm512_add_pd(s, d), _mm512_mul_pd(d, s))), one);
        const __m512d lo = _mm512_mul_pd(d, _mm512_mul_pd(two, s));
        return _mm512_mask_blend_pd(_mm512_cmp_pd_mask(d, half, _CMP_GT_OQ), lo, hi);
    }
    // Both branches are d + x * t; x is picked first, so one product and
    // one sum serve both.
    const __m512d t = _mm512_sub_pd(_mm512_mul_pd(two, s), one);
    const __m512d x = _mm512_mask_blend_pd(_mm512_cmp_pd_mask(s, half, _CMP_GT_OQ),
                                           _mm512_sub_pd(d, _mm512_mul_pd(d, d)), _mm512_sub_pd(q, d));
    return _mm512_add_pd(d, _mm512_mul_pd(x, t));
}

// trunc(x * v) for a float x and bytes v, in integer lanes: the product is
// exact in double, so with x = m / 2^e (m its 24-bit significand, the
// implicit bit included) its truncation toward zero is (m * v) >> e, signed
// as x. Exact while |x| < 2^24 (e >= 0) and m * v < 2^32, which holds for
// the channel results (|rk| < 2^18) and the ratios A / a (at most 255);
// zero and denormal x give 0, as their products truncate to.
K32_AVX512_STEP __m512i k32TruncMul16Avx512(__m512 x, __m512i v)
{
    const __m512i bits = _mm512_castps_si512(x);
    const __m512i m =
        _mm512_or_si512(_mm512_and_si512(bits, _mm512_set1_epi32(0x7FFFFF)), _mm512_set1_epi32(0x800000));
    const __m512i e =
        _mm512_sub_epi32(_mm512_set1_epi32(150), _mm512_and_si512(_mm512_srli_epi32(bits, 23), _mm512_set1_epi32(0xFF)));
    const __m512i t = _mm512_srlv_epi32(_mm512_mullo_epi32(m, v), e);
    return _mm512_mask_sub_epi32(t, _mm512_movepi32_mask(bits), _mm512_setzero_si512(), t);
}

// The stored colour of sixteen pixels from the channel results rk: a * rk
// truncated, low 16 bits, at most a, times the float ratio A / a truncated
// (both products in integer lanes); the destination alpha on top.
K32_AVX512_STEP __m512i k32StoreColour16Avx512(__m512i dp, __m512i ai, __m512i Ai, __m512 us, const __m512* rk)
{
    const __m512 ratio = _mm512_mul_ps(_mm512_cvtepi32_ps(Ai), us);
    __m512i c = _mm512_andnot_si512(_mm512_set1_epi32(0xFFFFFF), dp);
    for (int k = 0; k < 3; ++k) {
        __m512i v = _mm512_and_si512(k32TruncMul16Avx512(rk[k], ai), _mm512_set1_epi32(0xFFFF));
        v = _mm512_min_epi32(v, ai);
        c = _mm512_or_si512(c, _mm512_sll_epi32(k32TruncMul16Avx512(ratio, v), _mm_cvtsi32_si128(8 * k)));
    }
    return c;
}

// One 16-bit lane pair of the mix: quarter products summed with the
// rounding, clamped, shifted to the byte.
K32_AVX512_STEP __m512i k32MixLanesAvx512(__m512i p, __m512i q, __m512i a, __m512i na, __m512i rr)
{
    const __m512i v = _mm512_add_epi16(
        _mm512_add_epi16(_mm512_srli_epi16(_mm512_mullo_epi16(p, a), 2), _mm512_srli_epi16(_mm512_mullo_epi16(q, na), 2)),
        rr);
    return _mm512_srli_epi16(_mm512_min_epu16(v, _mm512_set1_epi16(0x3FFF)), 6);
}

// k32Mix(c, a, d, 256 - a, r) on sixteen pixels as the word form works it:
// bytes 0 and 2 in the 16-bit halves of one vector, bytes 1 and 3 in
// another, so no lane is widened (see k32MixHalfAvx2 for why the lanes
// cannot overflow); rr holds the rounding of bytes 0 and 1 in each low half
// and of bytes 2 and 3 in each high half. The write mask applied, and the
// pixels of store written where a pixel of either alpha 0 is kept.
K32_AVX512_STEP void k32MixStoreAvx512(uint32_t* dst, __m512i c, __m512i sp, __m512i dp, __m512i rr, __m512i wmv,
                                       __mmask16 store)
{
    const __m512i lanes = _mm512_set1_epi32(0x00FF00FF);
    const __m512i ai = _mm512_srli_epi32(sp, 24), Ai = _mm512_srli_epi32(dp, 24);
    const __m512i a = _mm512_or_si512(ai, _mm512_slli_epi32(ai, 16));
    const __m512i na = _mm512_sub_epi16(_mm512_set1_epi16(256), a);
    const __m512i even = k32MixLanesAvx512(_mm512_and_si512(c, lanes), _mm512_and_si512(dp, lanes), a, na, rr);
    const __m512i odd = k32MixLanesAvx512(_mm512_and_si512(_mm512_srli_epi32(c, 8), lanes),
                                          _mm512_and_si512(_mm512_srli_epi32(dp, 8), lanes), a, na, rr);
    const __m512i mixed = _mm512_or_si512(even, _mm512_slli_epi32(odd, 8));
    const __m512i put = _mm512_ternarylogic_epi32(wmv, mixed, dp, 0xCA);
    const __mmask16 keep = _mm512_testn_epi32_mask(ai, ai) | _mm512_testn_epi32_mask(Ai, Ai);
    _mm512_mask_storeu_epi32(dst, __mmask16(store & ~keep), put);
}

K32_AVX512_STEP __m256 k32Half8Avx512(__m512 v, int half)
{
    return half == 0 ? _mm512_castps512_ps256(v) : _mm512_extractf32x8_ps(v, 1);
}

// The lanes of a sixteen-pixel step that hold pixels, left of them to go.
K32_AVX512_STEP __mmask16 k32Live16(int left)
{
    return left >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1u);
}

// The unit colours of up to sixteen pixels (the lanes of live) and the
// source's reciprocal.
K32_AVX512_STEP void k32UnitColours16Avx512(const uint32_t* dst, const uint32_t* src, __mmask16 live, __m512* sc,
                                            __m512* dc, __m512& us)
{
    const __m512i sp = _mm512_maskz_loadu_epi32(live, src), dp = _mm512_maskz_loadu_epi32(live, dst);
    us = k32Recip16Avx512(_mm512_srli_epi32(sp, 24));
    const __m512 ud = k32Recip16Avx512(_mm512_srli_epi32(dp, 24));
    const __m512i byte = _mm512_set1_epi32(0xFF);
    for (int k = 0; k < 3; ++k) {
        const __m128i shift = _mm_cvtsi32_si128(8 * k);
        sc[k] = _mm512_mul_ps(us, _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srl_epi32(sp, shift), byte)));
        dc[k] = _mm512_mul_ps(ud, _mm512_cvtepi32_ps(_mm512_and_si512(_mm512_srl_epi32(dp, shift), byte)));
    }
}

// The stored colour of up to sixteen pixels from their channel results and
// the coverage mix.
K32_AVX512_STEP void k32StoreMix16Avx512(uint32_t* dst, const uint32_t* src, __mmask16 live, __m512 us,
                                         const __m512* rk, __m512i rr, __m512i wmv)
{
    const __m512i sp = _mm512_maskz_loadu_epi32(live, src), dp = _mm512_maskz_loadu_epi32(live, dst);
    k32MixStoreAvx512(dst, k32StoreColour16Avx512(dp, _mm512_srli_epi32(sp, 24), _mm512_srli_epi32(dp, 24), us, rk),
                      sp, dp, rr, wmv, live);
}

K32_AVX512_STEP __m512 k32Join16Avx512(__m256 lo, __m256 hi)
{
    return _mm512_insertf32x8(_mm512_castps256_ps512(lo), hi, 1);
}

// The unit colours of sixteen pixels (the source's give way to the channel
// results once the rule has run), for soft light the roots of the
// destination's, and the source's reciprocal for the stores.
struct K32SeparableHalfway16 {
    __m512 sc[3], dc[3], q[3];
    __m512 us;
};

// The channel results of sixteen pixels, the rule eight channels a double
// vector; they replace the source's unit colours.
template <int kMode> K32_AVX512_STEP void k32SeparableRuleAvx512(K32SeparableHalfway16& in)
{
    __m512* rk = in.sc;
    for (int k = 0; k < 3; ++k) {
        __m256 part[2];
        for (int half = 0; half < 2; ++half) {
            const __m512d d = _mm512_cvtps_pd(k32Half8Avx512(in.dc[k], half));
            const __m512d q = kMode == BlendState::BlendSoftLight ? _mm512_cvtps_pd(k32Half8Avx512(in.q[k], half)) : d;
            part[half] =
                _mm512_cvtpd_ps(k32SeparableAvx512<kMode>(_mm512_cvtps_pd(k32Half8Avx512(in.sc[k], half)), d, q));
        }
        rk[k] = k32Join16Avx512(part[0], part[1]);
    }
}

// Sixteen-pixel blocks of an overlay or soft light chunk.
constexpr int kK32SeparableBlocks = 8;

// blendInlineFastSqrt on sixteen lanes, step for step: the Newton steps
// eight lanes a double vector, the reciprocal sixteen a single one.
K32_AVX512_STEP __m512 k32FastSqrt16Avx512(__m512 x)
{
    const __m512 y0 = _mm512_castsi512_ps(
        _mm512_sub_epi32(_mm512_set1_epi32(0x5F375A86), _mm512_srai_epi32(_mm512_castps_si512(x), 1)));
    const __m512d th = _mm512_set1_pd(1.5);
    __m256 y2[2];
    for (int half = 0; half < 2; ++half) {
        const __m512d hx = _mm512_mul_pd(_mm512_set1_pd(0.5), _mm512_cvtps_pd(k32Half8Avx512(x, half)));
        __m512d y = _mm512_cvtps_pd(k32Half8Avx512(y0, half));
        y = _mm512_cvtps_pd(_mm512_cvtpd_ps(_mm512_mul_pd(y, _mm512_sub_pd(th, _mm512_mul_pd(_mm512_mul_pd(hx, y), y)))));
        y2[half] = _mm512_cvtpd_ps(_mm512_mul_pd(y, _mm512_sub_pd(th, _mm512_mul_pd(_mm512_mul_pd(hx, y), y))));
    }
    return _mm512_div_ps(_mm512_set1_ps(1.0f), k32Join16Avx512(y2[0], y2[1]));
}

// Soft light's roots of a chunk, taken only for the channels whose source
// exceeds one half (the rule reads no other): their destination colours are
// packed, rooted sixteen a vector and spread back; the other lanes get 0.
K32_AVX512_STEP void k32SoftLightRootsAvx512(K32SeparableHalfway16* mid, int blocks)
{
    constexpr int kLanes = 16 * 3 * kK32SeparableBlocks;
    // Room for a vector past the last packed lane, zeroed, so the roots read
    // nothing unset.
    alignas(64) float packed[kLanes + 16];
    __mmask16 take[kK32SeparableBlocks][3];
    int count = 0;
    for (int b = 0; b < blocks; ++b)
        for (int k = 0; k < 3; ++k) {
            take[b][k] = _mm512_cmp_ps_mask(mid[b].sc[k], _mm512_set1_ps(0.5f), _CMP_GT_OQ);
            _mm512_storeu_ps(packed + count, _mm512_maskz_compress_ps(take[b][k], mid[b].dc[k]));
            count += __builtin_popcount(take[b][k]);
        }
    _mm512_storeu_ps(packed + count, _mm512_setzero_ps());
    for (int i = 0; i < count; i += 16)
        _mm512_store_ps(packed + i, k32FastSqrt16Avx512(_mm512_load_ps(packed + i)));
    int at = 0;
    for (int b = 0; b < blocks; ++b)
        for (int k = 0; k < 3; ++k) {
            mid[b].q[k] = _mm512_maskz_expand_ps(take[b][k], _mm512_loadu_ps(packed + at));
            at += __builtin_popcount(take[b][k]);
        }
}

// Overlay or soft light over up to 16 * kK32SeparableBlocks pixels, stage
// by stage as the HSL modes' chunks: unit colours, soft light's roots (a
// chain of two rounded Newton steps and a division), the rule, the stores.
template <int kMode>
K32_AVX512_STEP void k32SeparableChunkAvx512(uint32_t* dst, const uint32_t* src, int left, __m512i rr, __m512i wmv)
{
    K32SeparableHalfway16 mid[kK32SeparableBlocks];
    const int blocks = left >= 16 * kK32SeparableBlocks ? kK32SeparableBlocks : (left + 15) / 16;
    for (int b = 0; b < blocks; ++b)
        k32UnitColours16Avx512(dst + 16 * b, src + 16 * b, k32Live16(left - 16 * b), mid[b].sc, mid[b].dc, mid[b].us);
    if constexpr (kMode == BlendState::BlendSoftLight)
        k32SoftLightRootsAvx512(mid, blocks);
    for (int b = 0; b < blocks; ++b)
        k32SeparableRuleAvx512<kMode>(mid[b]);
    for (int b = 0; b < blocks; ++b)
        k32StoreMix16Avx512(dst + 16 * b, src + 16 * b, k32Live16(left - 16 * b), mid[b].us, mid[b].sc, rr, wmv);
}

struct K32Hsl16 {
    __m512 hue, sat, light;
};

// The lightness sum of lumbrinRGBtoHSL in double, sixteen lanes in two
// halves.
K32_AVX512_STEP __m256 k32Lightness8Avx512(__m256 r, __m256 g, __m256 b)
{
    const __m512d sum = _mm512_add_pd(
        _mm512_add_pd(_mm512_mul_pd(_mm512_cvtps_pd(g), _mm512_set1_pd(double(0.587f))),
                      _mm512_mul_pd(_mm512_cvtps_pd(r), _mm512_set1_pd(double(0.299f)))),
        _mm512_mul_pd(_mm512_cvtps_pd(b), _mm512_set1_pd(double(0.114f))));
    return _mm512_cvtpd_ps(sum);
}

// lumbrinRGBtoHSL lane by lane, as k32RgbToHsl8Avx2.
K32_AVX512_STEP K32Hsl16 k32RgbToHsl16Avx512(__m512 r, __m512 g, __m512 b)
{
    const __m256 lightLo = k32Lightness8Avx512(k32Half8Avx512(r, 0), k32Half8Avx512(g, 0), k32Half8Avx512(b, 0));
    const __m256 lightHi = k32Lightness8Avx512(k32Half8Avx512(r, 1), k32Half8Avx512(g, 1), k32Half8Avx512(b, 1));
    const __m512 mx = _mm512_max_ps(_mm512_max_ps(r, g), b), mn = _mm512_min_ps(_mm512_min_ps(r, g), b);
    const __m512 d = _mm512_sub_ps(mx, mn);
    const __mmask16 isR = _mm512_cmp_ps_mask(mx, r, _CMP_EQ_OQ), isG = _mm512_cmp_ps_mask(mx, g, _CMP_EQ_OQ);
    const __m512 num = _mm512_mask_blend_ps(
        isR, _mm512_mask_blend_ps(isG, _mm512_sub_ps(r, g), _mm512_sub_ps(b, r)), _mm512_sub_ps(g, b));
    const __m512 q = _mm512_div_ps(num, d);
    const __m512 off = _mm512_mask_blend_ps(isG, _mm512_set1_ps(4.0f), _mm512_set1_ps(2.0f));
    __m512 h = _mm512_mask_blend_ps(isR, _mm512_add_ps(q, off), q);
    h = _mm512_div_ps(h, _mm512_set1_ps(6.0f));
    h = _mm512_mask_add_ps(h, _mm512_cmp_ps_mask(h, _mm512_setzero_ps(), _CMP_LT_OS), h, _mm512_set1_ps(1.0f));
    const __mmask16 grey = _mm512_cmp_ps_mask(mx, mn, _CMP_EQ_OQ);
    K32Hsl16 o;
    o.light = _mm512_insertf32x8(_mm512_castps256_ps512(lightLo), lightHi, 1);
    o.sat = _mm512_maskz_mov_ps(__mmask16(~grey), d);
    o.hue = _mm512_mask_blend_ps(grey, _mm512_mul_ps(h, _mm512_set1_ps(360.0f)), _mm512_set1_ps(-1.0f));
    return o;
}

// lumbrinHSLtoRGB lane by lane, as k32HslToRgb8Avx2; a lane the conversion
// leaves unwritten keeps rgb. Of the two divisions one lane may need, only
// the one it takes is made: the quotient of the chosen operands is the one
// the scalar branch computes.
K32_AVX512_STEP void k32HslToRgb16Avx512(const K32Hsl16& in, __m512* rgb)
{
    const __m512 L = in.light, S0 = in.sat, one = _mm512_set1_ps(1.0f);
    const __m512 absS = _mm512_abs_ps(S0);
    const __mmask16 flat = _mm512_cmp_ps_mask(absS, _mm512_set1_ps(1e-6f), _CMP_LE_OS) |
                           _mm512_cmp_ps_mask(in.hue, _mm512_set1_ps(-1.0f), _CMP_EQ_OQ);
    const __m512 c = _mm512_mul_ps(_mm512_div_ps(in.hue, _mm512_set1_ps(360.0f)), _mm512_set1_ps(6.0f));
    const __m512i i = _mm512_cvttps_epi32(c);
    const __mmask16 bad = _mm512_cmplt_epi32_mask(i, _mm512_setzero_si512()) |
                          _mm512_cmpgt_epi32_mask(i, _mm512_set1_epi32(5)) |
                          _mm512_cmp_ps_mask(c, _mm512_setzero_ps(), _CMP_LT_OS);
    const __m512 f = _mm512_sub_ps(c, _mm512_cvtepi32_ps(i));
    const __m512 g = _mm512_sub_ps(f, one);
    __mmask16 is[6];
    for (int k = 0; k < 6; ++k)
        is[k] = _mm512_cmpeq_epi32_mask(i, _mm512_set1_epi32(k));
    const __m512 kR = _mm512_set1_ps(0.299f), kG = _mm512_set1_ps(0.587f), kB = _mm512_set1_ps(0.114f);
    __m512 m = _mm512_sub_ps(kR, _mm512_mul_ps(g, kB));
    m = _mm512_mask_blend_ps(is[0], m, _mm512_add_ps(_mm512_mul_ps(f, kG), kR));
    m = _mm512_mask_blend_ps(is[1], m, _mm512_sub_ps(kG, _mm512_mul_ps(g, kR)));
    m = _mm512_mask_blend_ps(is[2], m, _mm512_add_ps(_mm512_mul_ps(f, kB), kG));
    m = _mm512_mask_blend_ps(is[3], m, _mm512_sub_ps(kB, _mm512_mul_ps(g, kG)));
    m = _mm512_mask_blend_ps(is[4], m, _mm512_add_ps(_mm512_mul_ps(f, kR), kB));
    const __mmask16 below = _mm512_cmp_ps_mask(L, m, _CMP_LT_OS);
    const __m512 o = _mm512_div_ps(_mm512_mask_blend_ps(below, _mm512_sub_ps(one, L), L),
                                   _mm512_mask_blend_ps(below, _mm512_sub_ps(one, m), m));
    const __m512 S = _mm512_mask_blend_ps(_mm512_cmp_ps_mask(o, S0, _CMP_LT_OS), S0, o);
    const __m512 lo = _mm512_sub_ps(L, _mm512_mul_ps(m, S));
    const __m512 up = _mm512_add_ps(lo, S), rise = _mm512_add_ps(lo, _mm512_mul_ps(f, S)),
                 fall = _mm512_sub_ps(lo, _mm512_mul_ps(g, S));
    __m512 red = _mm512_mask_blend_ps(is[4], lo, rise);
    red = _mm512_mask_blend_ps(is[1], red, fall);
    red = _mm512_mask_blend_ps(__mmask16(is[0] | is[5]), red, up);
    __m512 green = _mm512_mask_blend_ps(is[3], lo, fall);
    green = _mm512_mask_blend_ps(is[0], green, rise);
    green = _mm512_mask_blend_ps(__mmask16(is[1] | is[2]), green, up);
    __m512 blue = _mm512_mask_blend_ps(is[5], lo, fall);
    blue = _mm512_mask_blend_ps(is[2], blue, rise);
    blue = _mm512_mask_blend_ps(__mmask16(is[3] | is[4]), blue, up);
    const __m512 out[3] = {red, green, blue};
    for (int k = 0; k < 3; ++k)
        rgb[k] = _mm512_mask_blend_ps(flat, _mm512_mask_blend_ps(bad, out[k], rgb[k]), L);
}

// What an HSL mode's conversions leave for the stores, sixteen pixels: the
// picked components, then the channel results (where the conversion back
// writes nothing, the source's unit colours), and the source's reciprocal.
struct K32HslHalfway16 {
    K32Hsl16 res;
    __m512 rk[3];
    __m512 us;
};

// The unit colours and both conversions to HSL of up to sixteen pixels (the
// lanes of live).
template <int kMode>
K32_AVX512_STEP void k32HslToAvx512(const uint32_t* dst, const uint32_t* src, __mmask16 live, K32HslHalfway16& out)
{
    __m512 dc[3];
    k32UnitColours16Avx512(dst, src, live, out.rk, dc, out.us);
    const K32Hsl16 hs = k32RgbToHsl16Avx512(out.rk[0], out.rk[1], out.rk[2]),
                   hd = k32RgbToHsl16Avx512(dc[0], dc[1], dc[2]);
    k32HslPick<kMode>(hs, hd, out.res);
}

// Sixteen-pixel blocks of an HSL mode's chunk.
constexpr int kK32HslBlocks = 8;

// An HSL mode over up to 16 * kK32HslBlocks pixels, stage by stage: the
// conversions to HSL of every block, the conversions back, the stores. A
// block's chain of quotients is long; run as one, each block's later steps
// queue behind its divisions and fill the scheduler, while the blocks of a
// stage need nothing still in flight and overlap.
template <int kMode>
K32_AVX512_STEP void k32HslChunkAvx512(uint32_t* dst, const uint32_t* src, int left, __m512i rr, __m512i wmv)
{
    K32HslHalfway16 mid[kK32HslBlocks];
    const int blocks = left >= 16 * kK32HslBlocks ? kK32HslBlocks : (left + 15) / 16;
    for (int b = 0; b < blocks; ++b)
        k32HslToAvx512<kMode>(dst + 16 * b, src + 16 * b, k32Live16(left - 16 * b), mid[b]);
    for (int b = 0; b < blocks; ++b)
        k32HslToRgb16Avx512(mid[b].res, mid[b].rk);
    for (int b = 0; b < blocks; ++b)
        k32StoreMix16Avx512(dst + 16 * b, src + 16 * b, k32Live16(left - 16 * b), mid[b].us, mid[b].rk, rr, wmv);
}

template <int kMode>
K32_AVX512 void k32ModeRowAvx512(uint32_t* dst, const uint32_t* src, int n, uint32_t wm, uint32_t r)
{
    constexpr bool kHsl = kMode >= BlendState::BlendColor && kMode <= BlendState::BlendLuminosity;
    const __m512i wmv = _mm512_set1_epi32(int(wm));
    const __m512i rr = _mm512_set1_epi32(int(r & 0x3FFF3FFFu));
    constexpr int kStep = 16 * (kHsl ? kK32HslBlocks : kK32SeparableBlocks);
    for (int i = 0; i < n; i += kStep) {
        if constexpr (kHsl)
            k32HslChunkAvx512<kMode>(dst + i, src + i, n - i, rr, wmv);
        else
            k32SeparableChunkAvx512<kMode>(dst + i, src + i, n - i, rr, wmv);
    }
}

// The modes with AVX-512 rows; the others keep the AVX2 rows.
constexpr bool k32HasAvx512Row(int mode)
{
    return mode == BlendState::BlendOverlay || mode == BlendState::BlendSoftLight ||
           (mode >= BlendState::BlendColor && mode <= BlendState::BlendLuminosity);
}

template <int kMode> constexpr K32ModeRow k32ModeRowAvx512Pick()
{
    if constexpr (k32HasAvx512Row(kMode))
        return &k32ModeRowAvx512<kMode>;
    else
        return &k32ModeRowAvx2<kMode>;
}

template <int... kOffsets>
constexpr std::array<K32ModeRow, sizeof...(kOffsets)> k32ModeRowsAvx512(std::integer_sequence<int, kOffsets...>)
{
    return {k32ModeRowAvx512Pick<BlendState::BlendMultiply + kOffsets>()...};
}

constexpr auto kK32ModeRowsAvx512 =
    k32ModeRowsAvx512(std::make_integer_sequence<int, BlendState::BlendHardMix - BlendState::BlendMultiply + 1>());

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

} // namespace
#endif

uint32_t BlendState::composite_pixel_(int mode, uint32_t src, uint32_t dst, uint32_t r)
{
    const K32Reciprocals& recip = k32Recip();
    switch (mode) {
    case 10:
        return k32Composite<10>(src, dst, r, recip);
    case 11:
        return k32Composite<11>(src, dst, r, recip);
    case 12:
        return k32Composite<12>(src, dst, r, recip);
    case 13:
        return k32Composite<13>(src, dst, r, recip);
    case 14:
        return k32Composite<14>(src, dst, r, recip);
    case 15:
        return k32Composite<15>(src, dst, r, recip);
    case 16:
        return k32Composite<16>(src, dst, r, recip);
    case 17:
        return k32Composite<17>(src, dst, r, recip);
    case 18:
        return k32Composite<18>(src, dst, r, recip);
    case 19:
        return k32Composite<19>(src, dst, r, recip);
    case 20:
        return k32Composite<20>(src, dst, r, recip);
    case 21:
        return k32Composite<21>(src, dst, r, recip);
    case 22:
        return k32Composite<22>(src, dst, r, recip);
    case 23:
        return k32Composite<23>(src, dst, r, recip);
    case 24:
        return k32Composite<24>(src, dst, r, recip);
    case 25:
        return k32Composite<25>(src, dst, r, recip);
    case 26:
        return k32Composite<26>(src, dst, r, recip);
    case 27:
        return k32Composite<27>(src, dst, r, recip);
    case 28:
        return k32Composite<28>(src, dst, r, recip);
    case 29:
        return k32Composite<29>(src, dst, r, recip);
    case 30:
        return k32Composite<30>(src, dst, r, recip);
    default:
        return dst;
    }
}

namespace {

// One loop per rule, source kind and write-mask kind. The rule gets the
// source pixel, the source alpha a and the destination pixel and says
// whether it writes.
template <bool kConst, bool kFull, class Rule>
void k32Loop(int x, int y, int w, int h, uint32_t* dst, int dst_stride, uint32_t wm, const uint32_t* src,
             int src_stride, int sx, int sy, const uint8_t* mask, int mask_stride, int mx, int my, Rule rule)
{
    uint32_t* drow = dst + (int64_t(y) * dst_stride + x);
    const uint32_t* srow = kConst ? src : src + (int64_t(sy) * src_stride + sx);
    const uint8_t* mrow = mask ? (kConst ? mask : mask + (int64_t(my) * mask_stride + mx)) : nullptr;
    const uint32_t c = kConst ? src[0] : 0;
    const uint32_t ca = kConst ? (mask ? mask[0] : c >> 24) : 0;
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const uint32_t s = kConst ? c : srow[i];
            const uint32_t a = kConst ? ca : (mrow ? mrow[i] : s >> 24);
            const uint32_t old = drow[i];
            uint32_t res;
            if (!rule(s, a, old, res))
                continue;
            drow[i] = kFull ? res : ((res & wm) | (old & ~wm));
        }
        drow += dst_stride;
        if (!kConst) {
            srow += src_stride;
            if (mrow)
                mrow += mask_stride;
        }
    }
}

template <class Rule>
void k32Run(bool isConst, int x, int y, int w, int h, uint32_t* dst, int dst_stride, uint32_t wm,
            const uint32_t* src, int src_stride, int sx, int sy, const uint8_t* mask, int mask_stride, int mx,
            int my, Rule rule)
{
    const bool full = wm == 0xFFFFFFFFu;
    if (isConst && full)
        k32Loop<true, true>(x, y, w, h, dst, dst_stride, wm, src, src_stride, sx, sy, mask, mask_stride, mx,
                            my, rule);
    else if (isConst)
        k32Loop<true, false>(x, y, w, h, dst, dst_stride, wm, src, src_stride, sx, sy, mask, mask_stride, mx,
                             my, rule);
    else if (full)
        k32Loop<false, true>(x, y, w, h, dst, dst_stride, wm, src, src_stride, sx, sy, mask, mask_stride, mx,
                             my, rule);
    else
        k32Loop<false, false>(x, y, w, h, dst, dst_stride, wm, src, src_stride, sx, sy, mask, mask_stride, mx,
                              my, rule);
}

// Source or destination term of the general path.
inline uint32_t k32Term(int factor, uint32_t p, uint32_t a, uint32_t A)
{
    switch (factor) {
    case BlendState::BlendOne:
        return p;
    case BlendState::BlendSrcAlpha:
        return k32Scale(p, a);
    case BlendState::BlendOneMinusSrcAlpha:
        return a == 0 ? p : k32Scale(p, 256u - a);
    case BlendState::BlendDstAlpha:
        return k32Scale(p, A);
    case BlendState::BlendOneMinusDstAlpha:
        return k32Scale(p, 256u - A);
    default:
        return 0;
    }
}

} // namespace

namespace {

// The pair's rule, chosen once per call; walk runs it over the pixels.
template <class Walk> void k32Body(BlendState& st, bool cst, uint32_t ca, Walk walk)
{
    const int sf = st.src_factor_, df = st.dst_factor_;

    if (sf == BlendState::BlendOne && df == BlendState::BlendOneMinusSrcAlpha) {
        if (cst && ca == 0)
            return;
        walk([](uint32_t s, uint32_t a, uint32_t d, uint32_t& o) {
            if (a == 0)
                return false;
            o = k32Add(s, k32Scale(d, 256u - a));
            return true;
        });
    } else if (sf == BlendState::BlendSrcAlpha && df == BlendState::BlendOneMinusSrcAlpha) {
        const uint32_t r = st.blend_u_long_(BlendState::QuantizeDither);
        if (cst && ca == 0)
            return;
        walk([r](uint32_t s, uint32_t a, uint32_t d, uint32_t& o) {
            if (a == 0)
                return false;
            o = k32Mix(s, a, d, 256u - a, r);
            return true;
        });
    } else if (sf == BlendState::BlendOneMinusDstAlpha && df == BlendState::BlendOne) {
        walk([](uint32_t s, uint32_t, uint32_t d, uint32_t& o) {
            o = k32Add(d, k32Scale(s, 256u - (d >> 24)));
            return true;
        });
    } else if (sf == BlendState::BlendOne && df == BlendState::BlendZero) {
        walk([](uint32_t s, uint32_t, uint32_t, uint32_t& o) {
            o = s;
            return true;
        });
    } else if (sf == BlendState::BlendDstAlpha && df == BlendState::BlendZero) {
        walk([](uint32_t s, uint32_t, uint32_t d, uint32_t& o) {
            o = k32Scale(s, d >> 24);
            return true;
        });
    } else if (sf == BlendState::BlendZero && df == BlendState::BlendSrcAlpha) {
        if (cst && ca == 255)
            return;
        walk([](uint32_t, uint32_t a, uint32_t d, uint32_t& o) {
            o = k32Scale(d, a);
            return true;
        });
    } else if (sf == BlendState::BlendOneMinusDstAlpha && df == BlendState::BlendZero) {
        walk([](uint32_t s, uint32_t, uint32_t d, uint32_t& o) {
            o = k32Scale(s, 256u - (d >> 24));
            return true;
        });
    } else if (sf == BlendState::BlendZero && df == BlendState::BlendOneMinusSrcAlpha) {
        if (cst && ca == 0)
            return;
        walk([](uint32_t, uint32_t a, uint32_t d, uint32_t& o) {
            if (a == 0)
                return false;
            o = k32Scale(d, 256u - a);
            return true;
        });
    } else if (sf == BlendState::BlendOneMinusDstAlpha && df == BlendState::BlendSrcAlpha) {
        walk([](uint32_t s, uint32_t a, uint32_t d, uint32_t& o) {
            o = a == 0 ? 0u : k32Mix(s, 256u - (d >> 24), d, a, 0);
            return true;
        });
    } else if (sf == BlendState::BlendOne && df == BlendState::BlendOne) {
        walk([](uint32_t s, uint32_t, uint32_t d, uint32_t& o) {
            o = k32Add(s, d);
            return true;
        });
    } else if (sf == BlendState::BlendZero && df == BlendState::BlendInvert) {
        walk([](uint32_t, uint32_t, uint32_t d, uint32_t& o) {
            const uint32_t A = d >> 24;
            if (A == 0)
                return false;
            o = ((A * 0x010101u - (d & 0xFFFFFFu)) & 0xFFFFFFu) | (d & 0xFF000000u);
            return true;
        });
    } else if (sf == BlendState::BlendZero && df >= BlendState::BlendMultiply &&
               df <= BlendState::BlendHardMix) {
        const uint32_t r = st.blend_u_long_(BlendState::QuantizeDither);
        const K32Reciprocals& recip = k32Recip();
        // One loop per mode, so no pixel switches on it.
        auto modeWalk = [&]<int M>() {
            walk([r, &recip](uint32_t s, uint32_t, uint32_t d, uint32_t& o) {
                if ((d >> 24) == 0 || (s >> 24) == 0)
                    return false;
                o = k32Composite<M>(s, d, r, recip);
                return true;
            });
        };
        switch (df) {
        case 10:
            modeWalk.template operator()<10>();
            break;
        case 11:
            modeWalk.template operator()<11>();
            break;
        case 12:
            modeWalk.template operator()<12>();
            break;
        case 13:
            modeWalk.template operator()<13>();
            break;
        case 14:
            modeWalk.template operator()<14>();
            break;
        case 15:
            modeWalk.template operator()<15>();
            break;
        case 16:
            modeWalk.template operator()<16>();
            break;
        case 17:
            modeWalk.template operator()<17>();
            break;
        case 18:
            modeWalk.template operator()<18>();
            break;
        case 19:
            modeWalk.template operator()<19>();
            break;
        case 20:
            modeWalk.template operator()<20>();
            break;
        case 21:
            modeWalk.template operator()<21>();
            break;
        case 22:
            modeWalk.template operator()<22>();
            break;
        case 23:
            modeWalk.template operator()<23>();
            break;
        case 24:
            modeWalk.template operator()<24>();
            break;
        case 25:
            modeWalk.template operator()<25>();
            break;
        case 26:
            modeWalk.template operator()<26>();
            break;
        case 27:
            modeWalk.template operator()<27>();
            break;
        case 28:
            modeWalk.template operator()<28>();
            break;
        case 29:
            modeWalk.template operator()<29>();
            break;
        case 30:
            modeWalk.template operator()<30>();
            break;
        default:
            break;
        }
    } else if (sf == BlendState::BlendZero &&
               (df == BlendState::BlendLuminanceMask || df == BlendState::BlendInverseLuminanceMask)) {
        // The layer's luminance mask, as the row loops apply it, also when
        // a write mask sends it here.
        const bool inverse = df == BlendState::BlendInverseLuminanceMask;
        walk([inverse](uint32_t s, uint32_t, uint32_t d, uint32_t& o) {
            const uint32_t k = k32LumFactor(s);
            o = blendInlineMaskScale(d, inverse ? 255u - k : k);
            return true;
        });
    } else {
        if (cst && ca == 0 && df == BlendState::BlendOneMinusSrcAlpha)
            return;
        walk([sf, df](uint32_t s, uint32_t a, uint32_t d, uint32_t& o) {
            const uint32_t A = d >> 24;
            o = k32Add(k32Term(sf, s, a, A), k32Term(df, d, a, A));
            return true;
        });
    }
}

} // namespace

void BlendState::blend_it_(int x, int y, int w, int h, uint32_t* dst, int dst_stride, uint32_t writemask,
                           const uint32_t* src, int src_stride, int sx, int sy, const uint8_t* mask,
                           int mask_stride, int mx, int my)
{
    set_dither_rounding_();
    const bool cst = src_stride <= 0;
    const uint32_t ca = cst ? (mask ? mask[0] : src[0] >> 24) : 0;
    const bool empty = w <= 0 || h <= 0;
    if (!empty && !cst && !mask && is_func_(BlendOne, BlendOneMinusSrcAlpha)) {
        // The commonest pair runs on whole rows in vector form.
        for (int j = 0; j < h; ++j)
            blendSimdOverRow(dst + (int64_t(y) + j) * dst_stride + x,
                             src + (int64_t(sy) + j) * src_stride + sx, w, writemask, true);
        return;
    }
#if defined(__SSE2__)
    const bool modePair = src_factor_ == BlendZero && dst_factor_ >= BlendMultiply && dst_factor_ <= BlendHardMix;
    const int level = modePair && !empty && !cst && !mask ? blendSimdLevel() : 0;
    if (level >= 2 || (level == 1 && (dst_factor_ == BlendOverlay || dst_factor_ == BlendSoftLight))) {
        // The mode's rounding fetched as the per-pixel walk fetches it.
        const uint32_t r = blend_u_long_(QuantizeDither);
        const K32ModeRow row = level >= 3                      ? kK32ModeRowsAvx512[dst_factor_ - BlendMultiply]
                               : level == 2                    ? kK32ModeRowsAvx2[dst_factor_ - BlendMultiply]
                               : dst_factor_ == BlendOverlay ? &k32ModeRowSse2<BlendOverlay>
                                                             : &k32ModeRowSse2<BlendSoftLight>;
        for (int j = 0; j < h; ++j)
            row(dst + (int64_t(y) + j) * dst_stride + x, src + (int64_t(sy) + j) * src_stride + sx, w, writemask,
                r);
        return;
    }
#endif
    // An empty rectangle still fetches its rounding, so the dither is marked
    // exactly as for a call that writes.
    k32Body(*this, cst, ca, [&](auto rule) {
        if (!empty)
            k32Run(cst, x, y, w, h, dst, dst_stride, writemask, src, src_stride, sx, sy, mask, mask_stride,
                   mx, my, rule);
    });
}

void BlendState::blend_it_(int& col, int& row, int last_col, int last_row, uint32_t* dst, int dst_stride,
                           uint32_t writemask, const uint32_t* src, int src_width, int src_rows,
                           const int* col_map, const int* row_map, const uint8_t* mask, int mask_stride,
                           int mx, int my)
{
    set_dither_rounding_();
    if (src_width < 1) {
        k32Body(*this, false, 0, [](auto) {});
        blendWalkMappedEmpty(row, last_row, row_map, src_rows);
        return;
    }
    if (!mask && is_func_(BlendOne, BlendOneMinusSrcAlpha)) {
        // src-over blends each row in vector form straight through the
        // column table. The table is the same for every row, so the column
        // where the walk stops is found once.
        const int first = col;
        int stop = first;
        if (row <= last_row && row_map[row] < src_rows)
            while (stop <= last_col && col_map[stop] < src_width)
                ++stop;
        while (row <= last_row && row_map[row] < src_rows) {
            blendSimdOverRowMapped(dst + int64_t(row) * dst_stride + first,
                                   src + int64_t(row_map[row]) * src_width, col_map + first, stop - first, writemask,
                                   true);
            ++row;
        }
        col = stop;
        return;
    }
    const bool full = writemask == 0xFFFFFFFFu;
    k32Body(*this, false, 0, [&](auto rule) {
        auto mapped = [&rule](uint32_t s, const uint8_t* mrow, int k, uint32_t d, uint32_t& o) {
            return rule(s, mrow ? uint32_t(mrow[k]) : s >> 24, d, o);
        };
        if (full)
            blendWalkMapped<true>(col, row, last_col, last_row, dst, dst_stride, writemask, src, src_width,
                                  src_rows, col_map, row_map, mask, mask_stride, mx, my, mapped);
        else
            blendWalkMapped<false>(col, row, last_col, last_row, dst, dst_stride, writemask, src, src_width,
                                   src_rows, col_map, row_map, mask, mask_stride, mx, my, mapped);
    });
}
