// Row loops of the frequent blend cases. Every loop works channel by
// channel on the formulas of its case; the grouping of pixels is free.
#include <cmath>

#include "RasterEngine/BlendKernels/BlendArithInline.h"
#include "RasterEngine/BlendKernels/BlendSimd.h"
#include "RasterEngine/BlendKernels/BlendState.h"
#include "RasterEngine/ImageGraph/ColorSpaces.h"

namespace {

// Blends rows of packed 32-bit pixels, and rows of single bytes, in place: dst is both an input
// and the result. Bytes are weighted in 256ths and shifted down by 8, so a weight of 256 keeps a
// value exactly while 255 loses a step, which is why many loops treat 255 apart. The masked
// constant-colour cases and the plain source-over row go to the blendSimd functions, which choose
// their instruction set at run time; the other loops run here. Where a row also has a low array,
// each channel is a 16-bit value with its high byte in dst and its low byte in low, and both must
// be updated together.
inline uint32_t rowsCh(uint32_t p, int k)
{
    return (p >> (8 * k)) & 0xFFu;
}

// (a * fa + b * fb + r) >> 8 per channel, each channel clamped to 255.
inline uint32_t rowsMix(uint32_t a, uint32_t fa, uint32_t b, uint32_t fb, uint32_t r)
{
    uint32_t out = 0;
    for (int k = 0; k < 4; ++k) {
        // When fa and fb add up to 256 and r is at most 255, the sum is at most 65535, so the
        // clamp matters only for other weights.
        uint32_t v = (rowsCh(a, k) * fa + rowsCh(b, k) * fb + r) >> 8;
        out |= (v > 255u ? 255u : v) << (8 * k);
    }
    return out;
}

// Luminance of one pixel as the image graph computes it.
inline uint32_t rowsLum(uint32_t p)
{
    uint8_t l;
    ConvertRGBAtoLuminance(&p, &l, 1);
    return l;
}

// Adding 255 minus alpha amounts to laying a premultiplied pixel over white: luminance 40 at alpha
// 128 gives 40 + 127 = 167, and an opaque pixel gives its plain luminance.
inline uint32_t rowsLumFactor(uint32_t p)
{
    return (rowsLum(p) + 255u - (p >> 24)) & 0xFFu;
}

} // namespace

void BlendState::restore_copy_row_32(uint32_t* dst, const uint32_t* copy, const uint8_t* m, int n)
{
    for (int i = 0; i < n; ++i) {
        if (m[i] == 0)
            continue;
        // Full coverage must copy: the mix would keep 1/256 of dst, so 255 over 0 would come out
        // as 254. The skip for 0 only saves work, as a weight of 256 returns dst unchanged.
        dst[i] = m[i] == 255 ? copy[i] : rowsMix(dst[i], 256u - m[i], copy[i], m[i], 0);
    }
}

void BlendState::restore_copy_const_row_32(uint32_t* dst, const uint32_t* copy, uint32_t c, int n)
{
    // Only the low byte counts; a larger value would make 256 - c wrap around.
    c &= 0xFFu;
    if (c == 0)
        return;
    for (int i = 0; i < n; ++i)
        dst[i] = c == 255 ? copy[i] : rowsMix(dst[i], 256u - c, copy[i], c, 0);
}

void BlendState::restore_copy_row_8(uint8_t* dst, const uint8_t* copy, const uint8_t* m, int n)
{
    for (int i = 0; i < n; ++i) {
        if (m[i] == 0)
            continue;
        dst[i] = m[i] == 255 ? copy[i]
                             : static_cast<uint8_t>((dst[i] * (256u - m[i]) + copy[i] * uint32_t(m[i])) >> 8);
    }
}

void BlendState::restore_copy_const_row_8(uint8_t* dst, const uint8_t* copy, uint32_t c, int n)
{
    c &= 0xFFu;
    if (c == 0)
        return;
    for (int i = 0; i < n; ++i)
        dst[i] = c == 255 ? copy[i] : static_cast<uint8_t>((dst[i] * (256u - c) + copy[i] * c) >> 8);
}

void BlendState::over_masked_row_32(uint32_t* dst, const uint32_t* src, const uint8_t* m, int n, uint32_t d)
{
    // A dither below 256 cannot carry an uncovered pixel to the next value: (dst * 256 + d) >> 8
    // is still dst. Unlike the restore rows, a mask of 255 is mixed too: 200 over 100 with d = 0
    // gives 51100 >> 8 = 199.
    d &= 0xFFu;
    for (int i = 0; i < n; ++i)
        dst[i] = rowsMix(dst[i], 256u - m[i], src[i], m[i], d);
}

void BlendState::over_masked_const_row_32(uint32_t* dst, uint32_t c, const uint8_t* m, int n, uint32_t d)
{
    blendSimdMaskedConstRow(dst, c, m, n, d);
}

void BlendState::over_masked_const_rect_32(uint32_t* dst, int dst_stride, uint32_t c, const uint8_t* m,
                                           int mask_stride, int w, int h, uint32_t d)
{
    // The strides count elements, pixels for dst and bytes for the mask. The instruction set is
    // chosen once for the whole rectangle, not per row.
    blendSimdMaskedConstRect(dst, dst_stride, c, m, mask_stride, w, h, d);
}

void BlendState::over_masked_const_row_16(uint32_t* dst, uint8_t* low, uint32_t c, const uint8_t* m, int n,
                                          float opacity, uint32_t d)
{
    // Rounds to the nearest step, so 0.5 gives 128 and 1.0 gives 255. Opacity is expected within 0
    // to 1, as only the low byte is kept.
    const uint32_t e = static_cast<uint32_t>(static_cast<int32_t>(opacity * 255.0f + 0.5f)) & 0xFFu;
    blendSimdMaskedConst16Row(dst, low, c, m, n, e, d);
}

void BlendState::over_masked_const_row_8(uint8_t* dst, uint32_t a, const uint8_t* m, int n)
{
    a &= 0xFFu;
    for (int i = 0; i < n; ++i) {
        const uint32_t mm = m[i];
        // An opaque value is weighted by 256 so that full coverage reaches 255: 255 * 256 >> 8 is
        // 255, whereas 255 * 255 >> 8 would stop at 254.
        const uint32_t top = a == 255 ? mm * 256u : mm * a;
        dst[i] = static_cast<uint8_t>((top + dst[i] * (256u - mm)) >> 8);
    }
}

void BlendState::over_masked_const_row_8_16(uint8_t* dst, uint8_t* low, uint32_t a, const uint8_t* m, int n,
                                            float opacity)
{
    // Truncates, whereas over_masked_const_row_16 rounds: opacity 0.5 gives 127 here and 128
    // there.
    const uint32_t k = static_cast<uint32_t>(static_cast<int32_t>(opacity * 255.0f)) & 0xFFu;
    a &= 0xFFu;
    for (int i = 0; i < n; ++i) {
        const uint32_t h = uint32_t(m[i]) * k;
        const uint32_t d16 = uint32_t(dst[i]) << 8 | low[i];
        // h is the coverage in 16 bits. Full mask and opacity give 65025, so an opaque value over
        // 0 stores 254 in dst and 1 in low.
        uint32_t v = ((d16 * ((65535u - h) >> 1)) >> 15) + (a == 255 ? h : (a * h) >> 8);
        if (v > 65535u)
            v = 65535u;
        dst[i] = static_cast<uint8_t>(v >> 8);
        low[i] = static_cast<uint8_t>(v & 0xFFu);
    }
}

void BlendState::marker_row_32(uint32_t* dst, uint8_t* low, const uint32_t* src, const uint8_t* m, int n,
                               float wetness, uint32_t d16)
{
    const float strength = static_cast<float>((wetness * 0.9f + 0.1f) * 0.25f);
    // Wetness 0 to 1 maps to a strength of 0.025 to 0.25, so k runs from 6 to 64.
    const uint32_t k = static_cast<uint32_t>(static_cast<int32_t>(strength * 255.0f + 0.5f));
    // The whole row takes the colour of the first source pixel, so src must hold one pixel even
    // when n is 0.
    marker_pixels_32(dst, low, src[0], m, n, k, d16);
}

void BlendState::marker_pixels_32(uint32_t* dst, uint8_t* low, uint32_t colour, const uint8_t* m, int n,
                                  uint32_t k, uint32_t d16)
{
    d16 &= 0xFFFFu;
    // The colour channels use just the low byte of the dither, while alpha adds all 16 bits.
    const uint32_t e = d16 & 0xFFu;
    for (int i = 0; i < n; ++i) {
        // This skip is needed for the result: with c = 0 the weight is 65535/65536, which would
        // take one 16-bit step off every nonzero channel.
        if (m[i] == 0)
            continue;
        const uint32_t c = k * m[i];
        // k must stay at or below 257, or c passes 65535 and this wraps.
        const uint32_t o = 65535u - c;
        const uint32_t a16 = rowsCh(dst[i], 3) << 8 | low[4 * i + 3];
        uint32_t out = 0;
        for (int ch = 0; ch < 3; ++ch) {
            const uint32_t dv = rowsCh(dst[i], ch) << 8 | low[4 * i + ch];
            const uint32_t s = rowsCh(colour, ch);
            const uint32_t covered = dv * 256u + e;
            const uint32_t toward = s * a16 + e;
            // Where dst is covered, the target is the smaller of its present value and the colour
            // scaled by its alpha, so a lighter colour does not brighten it. On an opaque pixel at
            // 32768, a colour byte of 200 leaves the target at 32768, and 100 lowers it to 25599.
            // The uncovered share takes the plain colour.
            const uint32_t t = ((covered < toward ? covered : toward) + s * (65535u - a16)) >> 8;
            uint32_t v = static_cast<uint32_t>((uint64_t(dv) * o + uint64_t(c) * t) >> 16);
            if (v > 65535u)
                v = 65535u;
            out |= (v >> 8) << (8 * ch);
            low[4 * i + ch] = static_cast<uint8_t>(v & 0xFFu);
        }
        // Alpha grows as in source-over with c as the source alpha: on a clear pixel with k = 64
        // and m = 255 it becomes 16320, stored as 63 and 192.
        uint32_t na = static_cast<uint32_t>((uint64_t(c) * 65536u + uint64_t(a16) * o + d16) >> 16);
        if (na > 65535u)
            na = 65535u;
        out |= (na >> 8) << 24;
        low[4 * i + 3] = static_cast<uint8_t>(na & 0xFFu);
        dst[i] = out;
    }
}

void BlendState::fill_row_32(uint32_t* dst, uint32_t c, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = c;
}

void BlendState::over_const_row_32(uint32_t* dst, uint32_t c, int n)
{
    // An opaque colour leaves a weight of 1, which shifts any byte down to 0, so the colour
    // replaces dst.
    const uint32_t f = 256u - (c >> 24);
    for (int i = 0; i < n; ++i)
        dst[i] = blendInlineAddSat(c, blendInlineScale(dst[i], f, 0));
}

void BlendState::over_row_32(uint32_t* dst, const uint32_t* src, int n)
{
    // The all-ones mask writes all four channels. With keep false, a source pixel of zero alpha
    // but nonzero colour still adds its colour.
    blendSimdOverRow(dst, src, n, 0xFFFFFFFFu, false);
}

void BlendState::under_const_row_32(uint32_t* dst, uint32_t c, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = blendInlineAddSat(dst[i], blendInlineScale(c, 256u - (dst[i] >> 24), 0));
}

void BlendState::under_row_32(uint32_t* dst, const uint32_t* src, int n)
{
    // The roles are swapped against over_row_32: the alpha already in dst decides how much of the
    // source is added beneath it.
    for (int i = 0; i < n; ++i)
        dst[i] = blendInlineAddSat(dst[i], blendInlineScale(src[i], 256u - (dst[i] >> 24), 0));
}

void BlendState::dst_alpha_const_row_32(uint32_t* dst, uint32_t c, int n)
{
    int i = 0;
    // Leading transparent and opaque pixels: 0 stays 0, opaque takes C.
    for (; i < n; ++i) {
        if (dst[i] == 0)
            continue;
        if ((dst[i] >> 24) == 255u) {
            dst[i] = c;
            continue;
        }
        break;
    }
    // Continues from the i where the first loop stopped, the first pixel that is neither zero nor
    // opaque.
    for (; i < n; ++i)
        dst[i] = blendInlineScale(c, dst[i] >> 24, 0);
}

void BlendState::scale_const_row_32(uint32_t* dst, uint32_t w, int n)
{
    // White must leave early, since multiplying by 255 and shifting would turn 255 into 254.
    if (w == 0xFFFFFFFFu)
        return;
    for (int i = 0; i < n; ++i) {
        uint32_t out = 0;
        for (int k = 0; k < 4; ++k)
            out |= ((rowsCh(dst[i], k) * rowsCh(w, k)) >> 8) << (8 * k);
        dst[i] = out;
    }
}

void BlendState::multiply_row_32(uint32_t* dst, const uint32_t* src, int n)
{
    for (int i = 0; i < n; ++i) {
        if (src[i] == 0xFFFFFFFFu)
            continue;
        uint32_t out = 0;
        for (int k = 0; k < 4; ++k)
            out |= ((rowsCh(dst[i], k) * rowsCh(src[i], k)) >> 8) << (8 * k);
        dst[i] = out;
    }
}

void BlendState::scale_by_byte_row_32(uint32_t* dst, const uint8_t* src, int n)
{
    for (int i = 0; i < n; ++i)
        if (src[i] != 255)
            dst[i] = blendInlineScale(dst[i], src[i], 0);
}

void BlendState::erase_const_row_32(uint32_t* dst, uint32_t s, int n)
{
    // The amount is the low byte of s, not its alpha byte; 0 gives a weight of 256 and leaves the
    // row as it is.
    const uint32_t f = 256u - (s & 0xFFu);
    for (int i = 0; i < n; ++i)
        dst[i] = blendInlineScale(dst[i], f, 0);
}

void BlendState::erase_row_32(uint32_t* dst, const uint8_t* src, int n)
{
    for (int i = 0; i < n; ++i)
        if (src[i] != 0)
            dst[i] = blendInlineScale(dst[i], 256u - src[i], 0);
}

void BlendState::luminance_mask_row_32(uint32_t* dst, const uint32_t* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = blendInlineMaskScale(dst[i], rowsLumFactor(src[i]));
}

void BlendState::luminance_mask_const_row_32(uint32_t* dst, uint32_t c, int n)
{
    // The colour is the same for the whole row, so its factor is worked out once.
    const uint32_t k = rowsLumFactor(c);
    for (int i = 0; i < n; ++i)
        dst[i] = blendInlineMaskScale(dst[i], k);
}

void BlendState::inverse_luminance_mask_row_32(uint32_t* dst, const uint32_t* src, int n)
{
    // rowsLumFactor stays within 0 to 255, so this subtraction cannot wrap.
    for (int i = 0; i < n; ++i)
        dst[i] = blendInlineMaskScale(dst[i], 255u - rowsLumFactor(src[i]));
}

void BlendState::inverse_luminance_mask_const_row_32(uint32_t* dst, uint32_t c, int n)
{
    const uint32_t k = 255u - rowsLumFactor(c);
    for (int i = 0; i < n; ++i)
        dst[i] = blendInlineMaskScale(dst[i], k);
}

void BlendState::scale_const_row_8(uint8_t* dst, uint32_t s, int n)
{
    s &= 0xFFu;
    if (s == 255)
        return;
    for (int i = 0; i < n; ++i)
        dst[i] = static_cast<uint8_t>((dst[i] * s) >> 8);
}

void BlendState::scale_row_8(uint8_t* dst, const uint8_t* src, int n)
{
    for (int i = 0; i < n; ++i)
        if (src[i] != 255)
            dst[i] = static_cast<uint8_t>((dst[i] * uint32_t(src[i])) >> 8);
}

void BlendState::over_const_row_8(uint8_t* dst, uint32_t s, int n)
{
    s &= 0xFFu;
    // No clamp is needed: s = 128 over 255 gives 128 + 127 = 255, and no other pair goes higher.
    // The test for 0 gives what the formula would.
    for (int i = 0; i < n; ++i)
        dst[i] =
            dst[i] == 0 ? static_cast<uint8_t>(s) : static_cast<uint8_t>(s + ((dst[i] * (256u - s)) >> 8));
}

void BlendState::over_row_8(uint8_t* dst, const uint8_t* src, int n)
{
    for (int i = 0; i < n; ++i) {
        const uint32_t s = src[i];
        dst[i] = (s == 255 || dst[i] == 0) ? static_cast<uint8_t>(s)
                                           : static_cast<uint8_t>(s + (((256u - s) * dst[i]) >> 8));
    }
}

void BlendState::src_outside_const_row_8(uint8_t* dst, uint32_t s, int n)
{
    s &= 0xFFu;
    // An empty dst lets s through whole, as 256 * s >> 8 is s; a full one gives 0.
    for (int i = 0; i < n; ++i)
        dst[i] = (s == 0 || dst[i] == 255) ? 0 : static_cast<uint8_t>(((256u - dst[i]) * s) >> 8);
}

void BlendState::src_outside_row_8(uint8_t* dst, const uint8_t* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = dst[i] == 255 ? 0 : static_cast<uint8_t>(((256u - dst[i]) * uint32_t(src[i])) >> 8);
}

void BlendState::erase_row_8(uint8_t* dst, const uint8_t* src, int n)
{
    // Here src is the weight and dst the value: 200 erased by 128 becomes 128 * 200 >> 8 = 100.
    for (int i = 0; i < n; ++i)
        dst[i] = src[i] == 255 ? 0 : static_cast<uint8_t>(((256u - src[i]) * uint32_t(dst[i])) >> 8);
}

// Copies columns col to last_col inclusive and returns the first column not written. If the map
// reaches src_width at column 8, the result is 8; a complete run returns last_col + 1. Only the
// upper bound is tested, so map entries must not be negative.
int BlendState::copy_mapped_row_32(uint32_t* dst, const uint32_t* src, const int* col_map, int col,
                                   int last_col, int src_width)
{
    for (; col <= last_col; ++col) {
        const int sc = col_map[col];
        if (sc >= src_width)
            break;
        dst[col] = src[sc];
    }
    return col;
}

// The same walk and return value as copy_mapped_row_32, for single bytes.
int BlendState::copy_mapped_row_8(uint8_t* dst, const uint8_t* src, const int* col_map, int col, int last_col,
                                  int src_width)
{
    for (; col <= last_col; ++col) {
        const int sc = col_map[col];
        if (sc >= src_width)
            break;
        dst[col] = src[sc];
    }
    return col;
}

void BlendState::apply_scale_offset_row(uint32_t* dst, int n) const
{
    const uint32_t s = packed_scale_, o = packed_offset_;
    if (s == 0xFFFFFFFFu && o == 0)
        return;
    // A channel at scale 255 and offset 0 means one: leave it alone rather
    // than scale it by 255/256 on every row.
    uint32_t keep = 0;
    for (int k = 0; k < 4; ++k)
        if (rowsCh(s, k) == 255u && rowsCh(o, k) == 0)
            keep |= 0xFFu << (8 * k);
    for (int i = 0; i < n; ++i) {
        uint32_t out = 0;
        for (int k = 0; k < 4; ++k) {
            // The offset is raised by 8 bits to survive the shift whole: scale 128, value 200 and
            // offset 10 give 28160 >> 8 = 110. The sum can reach 509, hence the clamp.
            uint32_t v = (rowsCh(s, k) * rowsCh(dst[i], k) + (rowsCh(o, k) << 8)) >> 8;
            out |= (v > 255u ? 255u : v) << (8 * k);
        }
        // Channels in keep are taken from the old pixel, so repeated passes do not wear them down.
        dst[i] = (out & ~keep) | (dst[i] & keep);
    }
}
