// Bilinear blend of four pixels of four 8-bit channels (red in the low
// byte), weights in 1/256: per channel top = (p00 (256 - fx) + p10 fx) >> 8,
// bottom likewise from the second row, result (top (256 - fy) + bottom fy)
// >> 8. Every product and sum stays at or below 255 * 256, so the vector
// form computes the same bytes in 16-bit lanes.
#pragma once

#include <cstdint>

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

inline uint32_t ilBilinearWord(uint32_t p00, uint32_t p10, uint32_t p01, uint32_t p11, uint32_t fx, uint32_t fy)
{
#if defined(__SSE2__)
    return ilBilinearWordSse2(p00, p10, p01, p11, fx, fy);
#else
    return ilBilinearWordScalar(p00, p10, p01, p11, fx, fy);
#endif
}
