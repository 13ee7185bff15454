// The fixed-point steps of the blend state in a form the kernels inline:
// the exported members are called through the library's symbol table, which
// keeps them out of the per-pixel loops; the members call these.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__GNUC__) || defined(__clang__)
#define KR_BLEND_INLINE inline __attribute__((always_inline))
#else
#define KR_BLEND_INLINE inline
#endif

// (p * s + r) >> 8 per channel, two channels per word in 16-bit lanes:
// 255 * 256 + 255 cannot carry.
KR_BLEND_INLINE uint32_t blendInlineScale(uint32_t p, uint32_t s, uint32_t r)
{
    const uint32_t even = (((p & 0x00FF00FFu) * s + r) >> 8) & 0x00FF00FFu;
    const uint32_t odd = (((p >> 8) & 0x00FF00FFu) * s + r) & 0xFF00FF00u;
    return even | odd;
}

// The destination weighed by a mask byte k: 255 lets it through unchanged,
// as the byte scales do, where (p * 255) >> 8 would take a step off every
// full channel of what a clear mask covers.
KR_BLEND_INLINE uint32_t blendInlineMaskScale(uint32_t p, uint32_t k)
{
    return k == 255u ? p : blendInlineScale(p, k, 0);
}

// Byte-wise saturating sum. The low seven bits of each byte are summed
// apart so that no carry crosses into the next byte; a byte's carry out of
// bit 7 is the majority of the two top bits and the partial sum's.
KR_BLEND_INLINE uint32_t blendInlineAddSat(uint32_t a, uint32_t b)
{
    const uint32_t t = (a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu);
    const uint32_t sum = t ^ ((a ^ b) & 0x80808080u);
    const uint32_t carry = ((a & b) | ((a | b) & t)) & 0x80808080u;
    return sum | ((carry >> 7) * 0xFFu);
}

// Quarter products of two lanes, summed with the rounding lane and clamped
// to 14 bits per lane. Each term is at most 0x3FFF, so the low lane's sum
// stays below 0x10000 and never reaches the high lane.
KR_BLEND_INLINE uint32_t blendInlineLanes(uint32_t pl, uint32_t sp, uint32_t ql, uint32_t sq, uint32_t r)
{
    uint32_t v = (((pl * sp) >> 2) & 0x3FFF3FFFu) + (((ql * sq) >> 2) & 0x3FFF3FFFu) + (r & 0x3FFF3FFFu);
    // Weights summing to at most one never reach the clamp, so these
    // branches are as good as never taken.
    if ((v & 0xC000u) != 0)
        v = (v & 0xFFFF0000u) | 0x3FFFu;
    if ((v & 0xC0000000u) != 0)
        v = (v & 0x0000FFFFu) | 0x3FFF0000u;
    return (v >> 6) & 0x00FF00FFu;
}

KR_BLEND_INLINE uint32_t blendInlineMix(uint32_t p, uint32_t sp, uint32_t q, uint32_t sq, uint32_t r)
{
    const uint32_t even = blendInlineLanes(p & 0x00FF00FFu, sp, q & 0x00FF00FFu, sq, r);
    const uint32_t odd = blendInlineLanes((p >> 8) & 0x00FF00FFu, sp, (q >> 8) & 0x00FF00FFu, sq, r);
    return even | (odd << 8);
}

// Square root from the reciprocal square root estimate and two Newton steps
// in double, each rounded to single.
KR_BLEND_INLINE float blendInlineFastSqrt(float x)
{
    int32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int32_t ybits = 0x5F375A86 - (bits >> 1);
    float y;
    std::memcpy(&y, &ybits, sizeof y);
    const double hx = 0.5 * static_cast<double>(x);
    y = static_cast<float>(static_cast<double>(y) * (1.5 - hx * y * y));
    y = static_cast<float>(static_cast<double>(y) * (1.5 - hx * y * y));
    return 1.0f / y;
}
