// Bilinear blend of four pixels of four 8-bit channels (red in the low
// byte), weights in 1/256: per channel top = (p00 (256 - fx) + p10 fx) >> 8,
// bottom likewise from the second row, result (top (256 - fy) + bottom fy)
// >> 8. Every product and sum stays at or below 255 * 256, so the vector
// form computes the same bytes in 16-bit lanes.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

inline uint32_t ilBilinearWordScalar(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t fx, uint32_t fy)
{
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        const int sh = 8 * k;
        const uint32_t top = (((p00 >> sh) & 0xff) * (256 - fx) + ((p10 >> sh) & 0xff) * fx) >> 8;
        const uint32_t bottom = (((p01 >> sh) & 0xff) * (256 - fx) + ((p11 >> sh) & 0xff) * fx) >> 8;
        out |= (((top * (256 - fy) + bottom * fy) >> 8) & 0xff) << sh;
    }
    return out;
}

#if defined(__SSE2__)
inline uint32_t ilBilinearWordSse2(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t fx, uint32_t fy)
{
    const __m128i zero = _mm_setzero_si128();
    // Left pixels of both rows side by side, then the right ones.
    const __m128i left = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(p00)), _mm_cvtsi32_si128(int(p01))), zero);
    const __m128i right = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(p10)), _mm_cvtsi32_si128(int(p11))), zero);
    const __m128i rows = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(left, _mm_set1_epi16(short(256 - fx))),
                                                      _mm_mullo_epi16(right, _mm_set1_epi16(short(fx)))),
                                        8);
    const __m128i wy = _mm_unpacklo_epi64(_mm_set1_epi16(short(256 - fy)), _mm_set1_epi16(short(fy)));
    const __m128i v = _mm_mullo_epi16(rows, wy);
    const __m128i sum = _mm_srli_epi16(_mm_add_epi16(v, _mm_srli_si128(v, 8)), 8);
    return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
}
#endif

#if defined(__SSE2__)
// The first step of the rule along a source row: out[j] holds, per
// channel, (row[c0] (256 - fx) + row[c1] fx) >> 8 for column j's source
// columns c0, c1 (cols[2j], cols[2j + 1]) and weights wts[4j..] = 256 - fx,
// wts[4w + 4j..] = fx, one per channel lane.
inline void ilBilinearAcrossRow(const uint8_t* row, const int32_t* cols, const uint16_t* wts, int w, uint32_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    auto word = [row](int32_t c) {
        int v;
        std::memcpy(&v, row + size_t(c) * 4, 4);
        return v;
    };
    int j = 0;
    for (; j + 4 <= w; j += 4) {
        const int32_t* c = cols + 2 * j;
        const __m128i left = _mm_setr_epi32(word(c[0]), word(c[2]), word(c[4]), word(c[6]));
        const __m128i right = _mm_setr_epi32(word(c[1]), word(c[3]), word(c[5]), word(c[7]));
        const __m128i* wl = reinterpret_cast<const __m128i*>(wts + 4 * j);
        const __m128i* wr = reinterpret_cast<const __m128i*>(wts + 4 * w + 4 * j);
        const __m128i lo = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(left, zero), _mm_loadu_si128(wl)),
                                                        _mm_mullo_epi16(_mm_unpacklo_epi8(right, zero), _mm_loadu_si128(wr))),
                                          8);
        const __m128i hi =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(left, zero), _mm_loadu_si128(wl + 1)),
                                         _mm_mullo_epi16(_mm_unpackhi_epi8(right, zero), _mm_loadu_si128(wr + 1))),
                           8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(lo, hi));
    }
    for (; j < w; ++j) {
        const uint32_t a = uint32_t(word(cols[2 * j])), b = uint32_t(word(cols[2 * j + 1]));
        const uint32_t fx = wts[4 * w + 4 * j];
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v |= ((((a >> (8 * k)) & 0xff) * (256 - fx) + ((b >> (8 * k)) & 0xff) * fx) >> 8) << (8 * k);
        out[j] = v;
    }
}

// The second step: per channel (top (256 - fy) + bottom fy) >> 8 of two
// rows the first step made.
inline void ilBilinearDownRow(const uint32_t* top, const uint32_t* bottom, uint32_t fy, int w, uint8_t* out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i wt = _mm_set1_epi16(short(256 - fy)), wb = _mm_set1_epi16(short(fy));
    int j = 0;
    for (; j + 4 <= w; j += 4) {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + j));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + j));
        const __m128i lo = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), wt), _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), wb)), 8);
        const __m128i hi = _mm_srli_epi16(
            _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), wt), _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), wb)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(j) * 4), _mm_packus_epi16(lo, hi));
    }
    for (; j < w; ++j) {
        uint32_t v = 0;
        for (int k = 0; k < 4; ++k)
            v |= ((((top[j] >> (8 * k)) & 0xff) * (256 - fy) + ((bottom[j] >> (8 * k)) & 0xff) * fy) >> 8) << (8 * k);
        std::memcpy(out + size_t(j) * 4, &v, 4);
    }
}
#endif

inline uint32_t ilBilinearWord(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t fx, uint32_t fy)
{
#if defined(__SSE2__)
    return ilBilinearWordSse2(p00, p10, p01, p11, fx, fy);
#else
    return ilBilinearWordScalar(p00, p10, p01, p11, fx, fy);
#endif
}
