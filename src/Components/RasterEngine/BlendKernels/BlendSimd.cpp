#include "RasterEngine/BlendKernels/BlendSimd.h"

#include "RasterEngine/BlendKernels/BlendState.h"

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace {

int simdDetectLevel()
{
#if defined(__SSE2__) && (defined(__GNUC__) || defined(__clang__))
    // The processor checks also ask whether the system saves the wider
    // registers.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl"))
        return 3;
    return __builtin_cpu_supports("avx2") ? 2 : 1;
#else
    return 0;
#endif
}

int& simdLevelRef()
{
    static int level = simdDetectLevel();
    return level;
}

inline uint32_t simdOverScalar(uint32_t d, uint32_t s, uint32_t wm, bool keep)
{
    // What the formula gives, without it: a clear source leaves the
    // destination, an opaque one replaces it (d * 1 >> 8 is 0).
    if (s == 0 || (keep && (s >> 24) == 0))
        return d;
    if ((s >> 24) == 255u)
        return (s & wm) | (d & ~wm);
    const uint32_t r = BlendState::add_abgr_sat(s, BlendState::scale_abgr_(d, 256u - (s >> 24), 0));
    return (r & wm) | (d & ~wm);
}

// Where a row's source pixels come from: side by side, or through the
// column table of a scaled row.
struct SimdSrcDirect {
    const uint32_t* src;
    uint32_t one(int i) const { return src[i]; }
};
struct SimdSrcMapped {
    const uint32_t* src;
    const int* map;
    uint32_t one(int i) const { return src[map[i]]; }
};

template <class Src> void simdOverRowScalar(uint32_t* dst, const Src& s, int i, int n, uint32_t wm, bool keep)
{
    for (; i < n; ++i)
        dst[i] = simdOverScalar(dst[i], s.one(i), wm, keep);
}

void simdMaskedConstScalar(uint32_t* dst, uint32_t c, const uint8_t* m, int n, uint32_t d)
{
    for (int i = 0; i < n; ++i) {
        if (m[i] == 0)
            continue;
        uint32_t out = 0;
        for (int k = 0; k < 4; ++k) {
            // At most 255 * 256 + 255: never above 16 bits.
            const uint32_t v =
                (((c >> (8 * k)) & 0xFFu) * m[i] + ((dst[i] >> (8 * k)) & 0xFFu) * (256u - m[i]) + d) >> 8;
            out |= v << (8 * k);
        }
        dst[i] = out;
    }
}

// Sixteen-bit coverage blend through the low-order bytes: each channel is
// (D16 * (65535 - h) >> 16) + (C16 * h >> 16) with h = e * m. The sum
// never exceeds 65534, so no clamp is needed.
void simdMaskedConst16Scalar(uint32_t* dst, uint8_t* low, uint32_t c, const uint8_t* m, int n, uint32_t e,
                             uint32_t d)
{
    for (int i = 0; i < n; ++i) {
        // An uncovered pixel keeps its value: blending with weight 0 would
        // still take one 16-bit step off it on every dab.
        if (m[i] == 0)
            continue;
        const uint32_t h = e * m[i];
        uint32_t out = 0;
        for (int k = 0; k < 4; ++k) {
            const uint32_t c16 = ((c >> (8 * k)) & 0xFFu) << 8 | d;
            const uint32_t d16 = ((dst[i] >> (8 * k)) & 0xFFu) << 8 | low[4 * i + k];
            const uint32_t v = ((d16 * (65535u - h)) >> 16) + ((c16 * h) >> 16);
            out |= (v >> 8) << (8 * k);
            low[4 * i + k] = static_cast<uint8_t>(v & 0xFFu);
        }
        dst[i] = out;
    }
}

#if defined(__SSE2__)
// Four pixels per step: the high and low bytes interleave into the 16-bit
// values, both products are unsigned high halves.
void simdMaskedConst16Sse2(uint32_t* dst, uint8_t* low, uint32_t c, const uint8_t* m, int n, uint32_t e,
                           uint32_t d)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i cb = _mm_set1_epi32(static_cast<int>(c));
    // Channel k of the colour in the high byte, the dither byte below it.
    const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi8(static_cast<char>(d)), cb);
    const __m128i ev = _mm_set1_epi16(static_cast<short>(e));
    const __m128i ones = _mm_set1_epi16(-1);
    const __m128i lowByte = _mm_set1_epi16(0xFF);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        int32_t mw;
        __builtin_memcpy(&mw, m + i, 4);
        if (mw == 0)
            continue;
        const __m128i m16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(mw), zero);
        const __m128i m32 = _mm_unpacklo_epi16(m16, m16);
        const __m128i mlo = _mm_unpacklo_epi32(m32, m32), mhi = _mm_unpackhi_epi32(m32, m32);
        const __m128i hlo = _mm_mullo_epi16(mlo, ev), hhi = _mm_mullo_epi16(mhi, ev);
        const __m128i dpx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i lpx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(low + 4 * i));
        const __m128i dlo = _mm_unpacklo_epi8(lpx, dpx), dhi = _mm_unpackhi_epi8(lpx, dpx);
        __m128i vlo = _mm_add_epi16(_mm_mulhi_epu16(dlo, _mm_xor_si128(hlo, ones)), _mm_mulhi_epu16(c16, hlo));
        __m128i vhi = _mm_add_epi16(_mm_mulhi_epu16(dhi, _mm_xor_si128(hhi, ones)), _mm_mulhi_epu16(c16, hhi));
        // Uncovered pixels keep their value, also when e is 0.
        const __m128i keepLo = _mm_cmpeq_epi16(mlo, zero), keepHi = _mm_cmpeq_epi16(mhi, zero);
        vlo = _mm_or_si128(_mm_and_si128(keepLo, dlo), _mm_andnot_si128(keepLo, vlo));
        vhi = _mm_or_si128(_mm_and_si128(keepHi, dhi), _mm_andnot_si128(keepHi, vhi));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                         _mm_packus_epi16(_mm_srli_epi16(vlo, 8), _mm_srli_epi16(vhi, 8)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(low + 4 * i),
                         _mm_packus_epi16(_mm_and_si128(vlo, lowByte), _mm_and_si128(vhi, lowByte)));
    }
    simdMaskedConst16Scalar(dst + i, low + 4 * i, c, m + i, n - i, e, d);
}

// Eight pixels per step; unpacking works within 128-bit halves, so the
// mask weights are spread to pixels 0, 1 | 4, 5 and 2, 3 | 6, 7.
__attribute__((target("avx2"))) void simdMaskedConst16Avx2(uint32_t* dst, uint8_t* low, uint32_t c,
                                                           const uint8_t* m, int n, uint32_t e, uint32_t d)
{
    const __m128i zero = _mm_setzero_si128();
    const __m256i zero256 = _mm256_setzero_si256();
    const __m256i c16 = _mm256_unpacklo_epi8(_mm256_set1_epi8(static_cast<char>(d)),
                                             _mm256_set1_epi32(static_cast<int>(c)));
    const __m256i ev = _mm256_set1_epi16(static_cast<short>(e));
    const __m256i ones = _mm256_set1_epi16(-1);
    const __m256i lowByte = _mm256_set1_epi16(0xFF);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        int64_t mw;
        __builtin_memcpy(&mw, m + i, 8);
        if (mw == 0)
            continue;
        const __m128i m16 = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(m + i)), zero);
        const __m128i a = _mm_unpacklo_epi16(m16, m16), b = _mm_unpackhi_epi16(m16, m16);
        const __m256i mlo = _mm256_set_m128i(_mm_unpacklo_epi32(b, b), _mm_unpacklo_epi32(a, a));
        const __m256i mhi = _mm256_set_m128i(_mm_unpackhi_epi32(b, b), _mm_unpackhi_epi32(a, a));
        const __m256i hlo = _mm256_mullo_epi16(mlo, ev), hhi = _mm256_mullo_epi16(mhi, ev);
        const __m256i dpx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + i));
        const __m256i lpx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(low + 4 * i));
        const __m256i dlo = _mm256_unpacklo_epi8(lpx, dpx), dhi = _mm256_unpackhi_epi8(lpx, dpx);
        __m256i vlo = _mm256_add_epi16(_mm256_mulhi_epu16(dlo, _mm256_xor_si256(hlo, ones)),
                                       _mm256_mulhi_epu16(c16, hlo));
        __m256i vhi = _mm256_add_epi16(_mm256_mulhi_epu16(dhi, _mm256_xor_si256(hhi, ones)),
                                       _mm256_mulhi_epu16(c16, hhi));
        const __m256i keepLo = _mm256_cmpeq_epi16(mlo, zero256), keepHi = _mm256_cmpeq_epi16(mhi, zero256);
        vlo = _mm256_blendv_epi8(vlo, dlo, keepLo);
        vhi = _mm256_blendv_epi8(vhi, dhi, keepHi);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i),
                            _mm256_packus_epi16(_mm256_srli_epi16(vlo, 8), _mm256_srli_epi16(vhi, 8)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(low + 4 * i),
                            _mm256_packus_epi16(_mm256_and_si256(vlo, lowByte), _mm256_and_si256(vhi, lowByte)));
    }
    // The tail runs in SSE code: clear the upper halves first, which the
    // compiler leaves to the callee on a tail call.
    _mm256_zeroupper();
    simdMaskedConst16Sse2(dst + i, low + 4 * i, c, m + i, n - i, e, d);
}

void simdMaskedConstSse2(uint32_t* dst, uint32_t c, const uint8_t* m, int n, uint32_t d)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i cv = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(c)), zero);
    const __m128i dv = _mm_set1_epi16(static_cast<short>(d));
    const __m128i k256 = _mm_set1_epi16(256);
    // A tail of 1 to 3 pixels goes as the last four again, with the mask of
    // the pixels already done set to 0 (which leaves a pixel as it is).
    if (n < 4) {
        simdMaskedConstScalar(dst, c, m, n, d);
        return;
    }
    for (int i = 0; i < n; i += 4) {
        const int at = i + 4 <= n ? i : n - 4;
        uint32_t mw;
        __builtin_memcpy(&mw, m + at, 4);
        const int done = i - at;  // lanes of the last four handled already
        mw = done ? (mw >> (8 * done)) << (8 * done) : mw;
        if (mw == 0)
            continue; // a mask of 0 leaves the pixels as they are
        const __m128i m16 = _mm_unpacklo_epi8(_mm_cvtsi32_si128(static_cast<int>(mw)), zero);
        const __m128i m32 = _mm_unpacklo_epi16(m16, m16);
        const __m128i mlo = _mm_unpacklo_epi32(m32, m32), mhi = _mm_unpackhi_epi32(m32, m32);
        const __m128i dpx = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + at));
        const __m128i dlo = _mm_unpacklo_epi8(dpx, zero), dhi = _mm_unpackhi_epi8(dpx, zero);
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(
                _mm_add_epi16(_mm_mullo_epi16(cv, mlo), _mm_mullo_epi16(dlo, _mm_sub_epi16(k256, mlo))), dv),
            8);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(
                _mm_add_epi16(_mm_mullo_epi16(cv, mhi), _mm_mullo_epi16(dhi, _mm_sub_epi16(k256, mhi))), dv),
            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + at), _mm_packus_epi16(lo, hi));
    }
}

// Eight pixels a step. Unpacking works within 128-bit halves (pixels 0, 1
// | 4, 5 low, 2, 3 | 6, 7 high), so each pixel's mask byte is spread over
// its four channel lanes by a byte shuffle of the same layout.
__attribute__((target("avx2"))) void simdMaskedConstAvx2(uint32_t* dst, uint32_t c, const uint8_t* m, int n,
                                                         uint32_t d)
{
    if (n < 8) {
        simdMaskedConstSse2(dst, c, m, n, d);
        return;
    }
    const __m256i zero = _mm256_setzero_si256();
    const __m256i cv = _mm256_unpacklo_epi8(_mm256_set1_epi32(static_cast<int>(c)), zero);
    const __m256i dv = _mm256_set1_epi16(static_cast<short>(d));
    const __m256i k256 = _mm256_set1_epi16(256);
    const __m256i selLo = _mm256_setr_epi8(0, -1, 0, -1, 0, -1, 0, -1, 1, -1, 1, -1, 1, -1, 1, -1, 4, -1, 4, -1, 4,
                                           -1, 4, -1, 5, -1, 5, -1, 5, -1, 5, -1);
    const __m256i selHi = _mm256_setr_epi8(2, -1, 2, -1, 2, -1, 2, -1, 3, -1, 3, -1, 3, -1, 3, -1, 6, -1, 6, -1, 6,
                                           -1, 6, -1, 7, -1, 7, -1, 7, -1, 7, -1);
    // As in the SSE2 loop, a short tail is the last eight again.
    for (int i = 0; i < n; i += 8) {
        const int at = i + 8 <= n ? i : n - 8;
        uint64_t mw;
        __builtin_memcpy(&mw, m + at, 8);
        const int done = i - at;
        mw = done ? (mw >> (8 * done)) << (8 * done) : mw;
        if (mw == 0)
            continue; // a mask of 0 leaves the pixels as they are
        const __m256i mb = _mm256_set1_epi64x(static_cast<long long>(mw));
        const __m256i mlo = _mm256_shuffle_epi8(mb, selLo), mhi = _mm256_shuffle_epi8(mb, selHi);
        const __m256i dpx = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(dst + at));
        const __m256i dlo = _mm256_unpacklo_epi8(dpx, zero), dhi = _mm256_unpackhi_epi8(dpx, zero);
        const __m256i lo = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(cv, mlo),
                                              _mm256_mullo_epi16(dlo, _mm256_sub_epi16(k256, mlo))),
                             dv),
            8);
        const __m256i hi = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_add_epi16(_mm256_mullo_epi16(cv, mhi),
                                              _mm256_mullo_epi16(dhi, _mm256_sub_epi16(k256, mhi))),
                             dv),
            8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + at), _mm256_packus_epi16(lo, hi));
    }
}

// Four pixels of src-over; the step both the direct and the mapped rows take.
inline __m128i simdOver4Sse2(__m128i d, __m128i s, __m128i wmv, bool keep)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i a = _mm_srli_epi32(s, 24);
    // 256 - alpha, spread over the four 16-bit channel lanes of its pixel.
    const __m128i f = _mm_shuffle_epi32(_mm_sub_epi32(_mm_set1_epi32(256), a), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i flo = _mm_shufflehi_epi16(_mm_shufflelo_epi16(f, 0x00), 0x00);
    const __m128i fhi = _mm_shufflehi_epi16(_mm_shufflelo_epi16(f, 0xAA), 0xAA);
    // D * f is at most 255 * 256: the low 16 bits of the product are exact.
    const __m128i lo = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), flo), 8);
    const __m128i hi = _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), fhi), 8);
    __m128i r = _mm_adds_epu8(_mm_packus_epi16(lo, hi), s);
    r = _mm_or_si128(_mm_and_si128(r, wmv), _mm_andnot_si128(wmv, d));
    if (keep) {
        const __m128i clear = _mm_cmpeq_epi32(a, zero);
        r = _mm_or_si128(_mm_and_si128(clear, d), _mm_andnot_si128(clear, r));
    }
    return r;
}

inline __m128i simdSrc4(const SimdSrcDirect& s, int i)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.src + i));
}
inline __m128i simdSrc4(const SimdSrcMapped& s, int i)
{
    return _mm_setr_epi32(static_cast<int>(s.one(i)), static_cast<int>(s.one(i + 1)), static_cast<int>(s.one(i + 2)),
                          static_cast<int>(s.one(i + 3)));
}

// Painted layers are mostly clear or opaque: four such pixels skip the
// arithmetic (the destination kept, or the source taken through the write
// mask), with the results the formula gives.
template <class Src> void simdOverRowSse2(uint32_t* dst, const Src& s, int i, int n, uint32_t wm, bool keep)
{
    const __m128i wmv = _mm_set1_epi32(static_cast<int>(wm));
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    const __m128i clearTest = keep ? alpha : _mm_set1_epi32(-1);
    for (; i + 4 <= n; i += 4) {
        const __m128i sv = simdSrc4(s, i);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(sv, clearTest), _mm_setzero_si128())) == 0xFFFF)
            continue;
        __m128i* at = reinterpret_cast<__m128i*>(dst + i);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(sv, alpha), alpha)) == 0xFFFF) {
            if (wm == 0xFFFFFFFFu)
                _mm_storeu_si128(at, sv);
            else
                _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(sv, wmv), _mm_andnot_si128(wmv, _mm_loadu_si128(at))));
            continue;
        }
        _mm_storeu_si128(at, simdOver4Sse2(_mm_loadu_si128(at), sv, wmv, keep));
    }
    simdOverRowScalar(dst, s, i, n, wm, keep);
}

// Every step works within 128-bit halves, as the SSE2 form does.
__attribute__((target("avx2"))) inline __m256i simdOver8Avx2(__m256i d, __m256i s, __m256i wmv, bool keep)
{
    const __m256i zero = _mm256_setzero_si256();
    const __m256i a = _mm256_srli_epi32(s, 24);
    const __m256i f = _mm256_shuffle_epi32(_mm256_sub_epi32(_mm256_set1_epi32(256), a), _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i flo = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(f, 0x00), 0x00);
    const __m256i fhi = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(f, 0xAA), 0xAA);
    const __m256i lo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(d, zero), flo), 8);
    const __m256i hi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(d, zero), fhi), 8);
    __m256i r = _mm256_adds_epu8(_mm256_packus_epi16(lo, hi), s);
    r = _mm256_or_si256(_mm256_and_si256(r, wmv), _mm256_andnot_si256(wmv, d));
    if (keep) {
        const __m256i clear = _mm256_cmpeq_epi32(a, zero);
        r = _mm256_or_si256(_mm256_and_si256(clear, d), _mm256_andnot_si256(clear, r));
    }
    return r;
}

__attribute__((target("avx2"))) inline __m256i simdSrc8(const SimdSrcDirect& s, int i)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.src + i));
}
// Eight loads: the gather instruction is slower on common processors.
__attribute__((target("avx2"))) inline __m256i simdSrc8(const SimdSrcMapped& s, int i)
{
    const int* m = s.map + i;
    return _mm256_setr_epi32(static_cast<int>(s.src[m[0]]), static_cast<int>(s.src[m[1]]),
                             static_cast<int>(s.src[m[2]]), static_cast<int>(s.src[m[3]]),
                             static_cast<int>(s.src[m[4]]), static_cast<int>(s.src[m[5]]),
                             static_cast<int>(s.src[m[6]]), static_cast<int>(s.src[m[7]]));
}

template <class Src>
__attribute__((target("avx2"))) void simdOverRowAvx2(uint32_t* dst, const Src& s, int n, uint32_t wm, bool keep)
{
    const __m256i wmv = _mm256_set1_epi32(static_cast<int>(wm));
    const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
    const __m256i clearTest = keep ? alpha : _mm256_set1_epi32(-1);
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i sv = simdSrc8(s, i);
        if (_mm256_testz_si256(sv, clearTest))
            continue;
        __m256i* at = reinterpret_cast<__m256i*>(dst + i);
        if (_mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_and_si256(sv, alpha), alpha)) == -1) {
            if (wm == 0xFFFFFFFFu)
                _mm256_storeu_si256(at, sv);
            else
                _mm256_storeu_si256(
                    at, _mm256_or_si256(_mm256_and_si256(sv, wmv), _mm256_andnot_si256(wmv, _mm256_loadu_si256(at))));
            continue;
        }
        _mm256_storeu_si256(at, simdOver8Avx2(_mm256_loadu_si256(at), sv, wmv, keep));
    }
    _mm256_zeroupper();
    simdOverRowSse2(dst, s, i, n, wm, keep);
}
#endif

} // namespace

int blendSimdLevel()
{
    return simdLevelRef();
}

void blendSimdMaskedConstRow(uint32_t* dst, uint32_t colour, const uint8_t* mask, int n, uint32_t dither)
{
    dither &= 0xFFu;
#if defined(__SSE2__)
    if (simdLevelRef() >= 2) {
        simdMaskedConstAvx2(dst, colour, mask, n, dither);
        return;
    }
    if (simdLevelRef() >= 1) {
        simdMaskedConstSse2(dst, colour, mask, n, dither);
        return;
    }
#endif
    simdMaskedConstScalar(dst, colour, mask, n, dither);
}

#if defined(__SSE2__)
namespace {

// The row loops with the row code inlined: small dabs are a few short rows,
// where a call and a level check per row cost as much as the row.
__attribute__((target("avx2"))) void
simdMaskedConstRectAvx2(uint32_t* dst, int ds, uint32_t c, const uint8_t* m, int ms, int w, int h, uint32_t d)
{
    for (int j = 0; j < h; ++j)
        simdMaskedConstAvx2(dst + int64_t(j) * ds, c, m + int64_t(j) * ms, w, d);
}

// gcc 12 warns about the undefined pass-through vectors inside its own
// AVX-512 conversion intrinsics once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// Sixteen pixels a step, the row's last 1 to 16 under a lane mask, so no
// pixel is read back after a store that overlaps it (as the overlapping
// tails of the narrower forms do on short rows). Unpacking works within
// 128-bit quarters (pixels 4q, 4q + 1 low, 4q + 2, 4q + 3 high).
__attribute__((target("avx512f,avx512bw,avx512vl"))) void simdMaskedConstRectAvx512(uint32_t* dst, int ds,
                                                                                    uint32_t c,
                                                                                    const uint8_t* m, int ms,
                                                                                    int w, int h, uint32_t d)
{
    const __m512i zero = _mm512_setzero_si512();
    const __m512i cv = _mm512_unpacklo_epi8(_mm512_set1_epi32(static_cast<int>(c)), zero);
    const __m512i dv = _mm512_set1_epi16(static_cast<short>(d));
    const __m512i k256 = _mm512_set1_epi16(256);
    const __m512i pair = _mm512_set1_epi32(0x00010001);
    for (int j = 0; j < h; ++j) {
        uint32_t* row = dst + int64_t(j) * ds;
        const uint8_t* mr = m + int64_t(j) * ms;
        for (int i = 0; i < w; i += 16) {
            const int left = w - i;
            // Whole steps load and store plainly: masked stores are slow on
            // some processors.
            const bool whole = left >= 16;
            const __mmask16 k = whole ? __mmask16(0xFFFF) : __mmask16((1u << left) - 1u);
            const __m128i mb = whole ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(mr + i))
                                     : _mm_maskz_loadu_epi8(k, mr + i);
            if (_mm_testz_si128(mb, mb))
                continue; // uncovered pixels stay as they are, unread
            // Each pixel's mask byte in both words of its dword, then
            // spread over its four channel words.
            const __m512i mw = _mm512_mullo_epi32(_mm512_cvtepu8_epi32(mb), pair);
            const __m512i mlo = _mm512_unpacklo_epi32(mw, mw), mhi = _mm512_unpackhi_epi32(mw, mw);
            const __m512i dpx = whole ? _mm512_loadu_si512(row + i) : _mm512_maskz_loadu_epi32(k, row + i);
            const __m512i dlo = _mm512_unpacklo_epi8(dpx, zero), dhi = _mm512_unpackhi_epi8(dpx, zero);
            const __m512i lo = _mm512_srli_epi16(
                _mm512_add_epi16(_mm512_add_epi16(_mm512_mullo_epi16(cv, mlo),
                                                  _mm512_mullo_epi16(dlo, _mm512_sub_epi16(k256, mlo))),
                                 dv),
                8);
            const __m512i hi = _mm512_srli_epi16(
                _mm512_add_epi16(_mm512_add_epi16(_mm512_mullo_epi16(cv, mhi),
                                                  _mm512_mullo_epi16(dhi, _mm512_sub_epi16(k256, mhi))),
                                 dv),
                8);
            const __m512i r = _mm512_packus_epi16(lo, hi);
            if (whole)
                _mm512_storeu_si512(row + i, r);
            else
                _mm512_mask_storeu_epi32(row + i, k, r);
        }
    }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void simdMaskedConstRectSse2(uint32_t* dst, int ds, uint32_t c, const uint8_t* m, int ms, int w, int h,
                             uint32_t d)
{
    for (int j = 0; j < h; ++j)
        simdMaskedConstSse2(dst + int64_t(j) * ds, c, m + int64_t(j) * ms, w, d);
}

} // namespace
#endif

void blendSimdMaskedConstRect(uint32_t* dst, int dst_stride, uint32_t colour, const uint8_t* mask,
                              int mask_stride, int w, int h, uint32_t dither)
{
    dither &= 0xFFu;
#if defined(__SSE2__)
    if (simdLevelRef() >= 3) {
        simdMaskedConstRectAvx512(dst, dst_stride, colour, mask, mask_stride, w, h, dither);
        return;
    }
    if (simdLevelRef() >= 2) {
        simdMaskedConstRectAvx2(dst, dst_stride, colour, mask, mask_stride, w, h, dither);
        return;
    }
    if (simdLevelRef() >= 1) {
        simdMaskedConstRectSse2(dst, dst_stride, colour, mask, mask_stride, w, h, dither);
        return;
    }
#endif
    for (int j = 0; j < h; ++j)
        simdMaskedConstScalar(dst + int64_t(j) * dst_stride, colour, mask + int64_t(j) * mask_stride, w,
                              dither);
}

void blendSimdMaskedConst16Row(uint32_t* dst, uint8_t* low, uint32_t colour, const uint8_t* mask, int n,
                               uint32_t e, uint32_t dither)
{
    e &= 0xFFu;
    dither &= 0xFFu;
#if defined(__SSE2__)
    if (simdLevelRef() >= 2) {
        simdMaskedConst16Avx2(dst, low, colour, mask, n, e, dither);
        return;
    }
    if (simdLevelRef() >= 1) {
        simdMaskedConst16Sse2(dst, low, colour, mask, n, e, dither);
        return;
    }
#endif
    simdMaskedConst16Scalar(dst, low, colour, mask, n, e, dither);
}

void blendSimdForceLevel(int level)
{
    const int have = simdDetectLevel();
    simdLevelRef() = level < have ? (level < 0 ? 0 : level) : have;
}

namespace {

template <class Src> void simdOverRow(uint32_t* dst, const Src& s, int n, uint32_t wm, bool keep)
{
#if defined(__SSE2__)
    switch (simdLevelRef()) {
    case 3:
    case 2:
        simdOverRowAvx2(dst, s, n, wm, keep);
        return;
    case 1:
        simdOverRowSse2(dst, s, 0, n, wm, keep);
        return;
    default:
        break;
    }
#endif
    simdOverRowScalar(dst, s, 0, n, wm, keep);
}

} // namespace

void blendSimdOverRow(uint32_t* dst, const uint32_t* src, int n, uint32_t wm, bool keep)
{
    simdOverRow(dst, SimdSrcDirect{src}, n, wm, keep);
}

void blendSimdOverRowMapped(uint32_t* dst, const uint32_t* src, const int* map, int n, uint32_t wm, bool keep)
{
    simdOverRow(dst, SimdSrcMapped{src, map}, n, wm, keep);
}
