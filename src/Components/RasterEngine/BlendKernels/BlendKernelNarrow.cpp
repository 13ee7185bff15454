// The direct kernels with an 8-bit side. One template serves the three
// width combinations; the per-pixel rules are those of the 32-bit kernel on
// the value an 8-bit side stands for.
#include <cstdint>

#include "RasterEngine/BlendKernels/BlendArithInline.h"
#include "RasterEngine/BlendKernels/BlendState.h"
#include "RasterEngine/BlendKernels/BlendWalk.h"

namespace {

// Four-channel arithmetic on a 32-bit destination.
struct NarrowOps32 {
    using Dst = uint32_t;
    // The third argument passed here is a zero rounding word; only blend takes one from its
    // caller.
    static uint32_t scale(uint32_t x, uint32_t f) { return blendInlineScale(x, f, 0); }
    static uint32_t add(uint32_t a, uint32_t b) { return blendInlineAddSat(a, b); }
    static uint32_t blend(uint32_t x, uint32_t fx, uint32_t y, uint32_t fy, uint32_t r)
    {
        return blendInlineMix(x, fx, y, fy, r);
    }
    static uint32_t alpha(uint32_t d) { return d >> 24; }
    // Replaces each colour channel with alpha minus that channel and keeps alpha. For 0x80204060,
    // A is 0x80 and 0x808080 - 0x204060 is 0x604020, giving 0x80604020. No channel may exceed
    // alpha, or the subtraction borrows from the channel next to it.
    static uint32_t invert(uint32_t d)
    {
        const uint32_t A = d >> 24;
        return ((A * 0x010101u - (d & 0xFFFFFFu)) & 0xFFFFFFu) | (d & 0xFF000000u);
    }
};

// One-byte arithmetic on an 8-bit destination.
struct NarrowOps8 {
    using Dst = uint8_t;
    // Factors run from 0 to 256, not 255. A factor of 256 returns x exactly, while 255 turns 255
    // into 254 (65025 >> 8). This is why the complements are formed as 256 - c rather than 255 -
    // c.
    static uint32_t scale(uint32_t x, uint32_t f) { return (x * f) >> 8; }
    static uint32_t add(uint32_t a, uint32_t b) { return a + b > 255u ? 255u : a + b; }
    static uint32_t blend(uint32_t x, uint32_t fx, uint32_t y, uint32_t fy, uint32_t r)
    {
        return BlendState::blend_u_char_(x, fx, y, fy, r);
    }
    // The byte is its own alpha, so the rules that read destination alpha work on the same number
    // they write.
    static uint32_t alpha(uint32_t d) { return d; }
    // Needed so that the NrInvert rule compiles for bytes: body picks between NrInvert and NrNone
    // with a plain if, so both get instantiated. At run time a byte destination takes NrNone.
    static uint32_t invert(uint32_t d) { return d; }
};

// The source element as the destination sees it: its value and, without a
// mask, its coverage.
inline uint32_t narrowValue(uint8_t s, bool dst32)
{
    // For a 32-bit destination the byte becomes the alpha of a pixel with zero colour channels, so
    // 0x80 turns into 0x80000000.
    return dst32 ? uint32_t(s) << 24 : s;
}
// The flag is ignored because a 32-bit source is only ever paired with an 8-bit destination here,
// and only its top byte takes part.
inline uint32_t narrowValue(uint32_t p, bool)
{
    return p >> 24;
}
inline uint32_t narrowCoverage(uint8_t s)
{
    return s;
}
inline uint32_t narrowCoverage(uint32_t p)
{
    return p >> 24;
}

// One side of the general rule: x multiplied by the factor that was chosen at run time. c is the
// source coverage (the mask byte when there is a mask) and a is the destination alpha.
template <class Ops> uint32_t narrowTerm(int factor, uint32_t x, uint32_t c, uint32_t a)
{
    switch (factor) {
    case BlendState::BlendOne:
        return x;
    case BlendState::BlendSrcAlpha:
        return Ops::scale(x, c);
    case BlendState::BlendOneMinusSrcAlpha:
        // Zero coverage hands x back untouched instead of scaling by 256. With the byte arithmetic
        // both give the same value, since (x * 256) >> 8 is x.
        return c == 0 ? x : Ops::scale(x, 256u - c);
    case BlendState::BlendDstAlpha:
        return Ops::scale(x, a);
    case BlendState::BlendOneMinusDstAlpha:
        return Ops::scale(x, 256u - a);
    // Any factor not listed above drops its side of the sum.
    default:
        return 0;
    }
}

// The rule is a template argument, so the switch in narrowPixel is settled at compile time for
// each loop. NrGeneral is the one rule that still looks at sf and df per pixel; NrNone never
// writes.
enum NarrowRule {
    NrOver,
    NrCoverage,
    NrDstOver,
    NrCopy,
    NrIn,
    NrDstIn,
    NrOut,
    NrDstOut,
    NrAtop,
    NrPlus,
    NrInvert,
    NrGeneral,
    NrNone
};

// Works out one pixel from source value v, coverage c and destination D. A false return means the
// destination must be left alone, and res is then not set, so callers have to test the result
// before using res. With a mask, c comes from the mask alone and v is not scaled by it.
template <class Ops, NarrowRule kRule>
inline bool narrowPixel(uint32_t v, uint32_t c, uint32_t D, int sf, int df, uint32_t r, uint32_t& res)
{
    const uint32_t a = Ops::alpha(D);
    if (kRule == NrNone)
        return false;
    switch (kRule) {
    case NrOver:
        if (c == 0)
            return false;
        // For bytes with v = c = 128 and D = 255, the destination keeps (255 * 128) >> 8 = 127 and
        // the sum is 255. The add saturates, which matters when a mask makes c smaller than v
        // calls for.
        res = Ops::add(v, Ops::scale(D, 256u - c));
        break;
    case NrCoverage:
        if (c == 0)
            return false;
        // The two weights add up to 256, and this is the one rule that uses the rounding word r.
        res = Ops::blend(v, c, D, 256u - c, r);
        break;
    case NrDstOver:
        // Only the part of v that the destination leaves open is added. With bytes v = 100 and D =
        // 192 that is (100 * 64) >> 8 = 25, giving 217.
        res = Ops::add(Ops::scale(v, 256u - a), D);
        break;
    case NrCopy:
        res = v;
        break;
    case NrIn:
        res = Ops::scale(v, a);
        break;
    case NrDstIn:
        res = Ops::scale(D, c);
        break;
    case NrOut:
        res = Ops::scale(v, 256u - a);
        break;
    case NrDstOut:
        if (c == 0)
            return false;
        res = Ops::scale(D, 256u - c);
        break;
    case NrAtop:
        // Zero coverage stores 0 here instead of skipping the pixel, unlike NrOver and NrDstOut.
        // That is why body has no early exit for a constant zero source under this rule.
        res = c == 0 ? 0u : Ops::blend(v, 256u - a, D, c, 0);
        break;
    case NrPlus:
        res = Ops::add(v, D);
        break;
    case NrInvert:
        // A fully transparent destination has nothing to invert and is skipped.
        if (a == 0)
            return false;
        res = Ops::invert(D);
        break;
    default:
        res = Ops::add(narrowTerm<Ops>(sf, v, c, a), narrowTerm<Ops>(df, D, c, a));
        break;
    }
    return true;
}

// Direct loop over a w by h rectangle. kConst means one source element serves every pixel, and sx,
// sy, mx and my are then ignored; kFull means results are stored without merging through wm.
// Strides count elements, not bytes.
template <class Ops, NarrowRule kRule, bool kConst, bool kFull, class SrcT>
void narrowLoop(int x, int y, int w, int h, typename Ops::Dst* dst, int dst_stride, uint32_t wm,
                const SrcT* src, int src_stride, int sx, int sy, const uint8_t* mask, int mask_stride, int mx,
                int my, int sf, int df, uint32_t r)
{
    constexpr bool dst32 = sizeof(typename Ops::Dst) == 4;
    // The row offset is computed in 64 bits so that y times the stride cannot overflow an int.
    typename Ops::Dst* drow = dst + (int64_t(y) * dst_stride + x);
    const SrcT* srow = kConst ? src : src + (int64_t(sy) * src_stride + sx);
    const uint8_t* mrow = mask && !kConst ? mask + (int64_t(my) * mask_stride + mx) : nullptr;
    // src[0], and mask[0] if there is a mask, are read even when kConst is false, so both base
    // pointers must be readable at their first element.
    const uint32_t cv = narrowValue(src[0], dst32);
    const uint32_t cc = mask ? mask[0] : narrowCoverage(src[0]);
    for (int j = 0; j < h; ++j) {
        for (int i = 0; i < w; ++i) {
            const uint32_t v = kConst ? cv : narrowValue(srow[i], dst32);
            const uint32_t c = kConst ? cc : (mrow ? mrow[i] : narrowCoverage(srow[i]));
            const uint32_t D = drow[i];
            uint32_t res;
            if (!narrowPixel<Ops, kRule>(v, c, D, sf, df, r, res))
                continue;
            // Bits cleared in wm keep their old value: with wm = 0x00FFFFFF the colour is replaced
            // and the destination alpha stays.
            drow[i] = static_cast<typename Ops::Dst>(kFull ? res : ((res & wm) | (D & ~wm)));
        }
        drow += dst_stride;
        if (!kConst) {
            srow += src_stride;
            if (mrow)
                mrow += mask_stride;
        }
    }
}

template <class Ops, NarrowRule kRule, class SrcT>
void narrowRun(int x, int y, int w, int h, typename Ops::Dst* dst, int dst_stride, uint32_t wm,
               const SrcT* src, int src_stride, int sx, int sy, const uint8_t* mask, int mask_stride, int mx,
               int my, int sf, int df, uint32_t r)
{
    // An 8-bit destination is written whole once its write mask passed.
    const bool full = sizeof(typename Ops::Dst) == 1 || wm == 0xFFFFFFFFu;
    // Any stride below 1, negative ones included, selects the single-element source.
    const bool cst = src_stride < 1;
    // Turns the two run-time flags into template arguments, so the inner loop does not test them
    // per pixel.
    if (cst && full)
        narrowLoop<Ops, kRule, true, true>(x, y, w, h, dst, dst_stride, wm, src, src_stride, sx, sy, mask,
                                           mask_stride, mx, my, sf, df, r);
    else if (cst)
        narrowLoop<Ops, kRule, true, false>(x, y, w, h, dst, dst_stride, wm, src, src_stride, sx, sy, mask,
                                            mask_stride, mx, my, sf, df, r);
    else if (full)
        narrowLoop<Ops, kRule, false, true>(x, y, w, h, dst, dst_stride, wm, src, src_stride, sx, sy, mask,
                                            mask_stride, mx, my, sf, df, r);
    else
        narrowLoop<Ops, kRule, false, false>(x, y, w, h, dst, dst_stride, wm, src, src_stride, sx, sy, mask,
                                             mask_stride, mx, my, sf, df, r);
}

// Mapped form of the narrow loops: the same rule through index tables.
template <class Ops, NarrowRule kRule, class SrcT>
void narrowRunMapped(int& col, int& row, int last_col, int last_row, typename Ops::Dst* dst, int dst_stride,
                     uint32_t wm, const SrcT* src, int src_width, int src_rows, const int* col_map,
                     const int* row_map, const uint8_t* mask, int mask_stride, int mx, int my, int sf, int df,
                     uint32_t r)
{
    constexpr bool dst32 = sizeof(typename Ops::Dst) == 4;
    // Source value and coverage are derived as in narrowLoop; k is the index into the current mask
    // row, and a null mrow falls back to the source's own coverage.
    auto rule = [=](SrcT s, const uint8_t* mrow, int k, uint32_t d, uint32_t& res) {
        return narrowPixel<Ops, kRule>(narrowValue(s, dst32), mrow ? uint32_t(mrow[k]) : narrowCoverage(s), d,
                                       sf, df, r, res);
    };
    // The same test as full in narrowRun: a byte destination never needs merging through wm.
    if (!dst32 || wm == 0xFFFFFFFFu)
        blendWalkMapped<true>(col, row, last_col, last_row, dst, dst_stride, wm, src, src_width, src_rows,
                              col_map, row_map, mask, mask_stride, mx, my, rule);
    else
        blendWalkMapped<false>(col, row, last_col, last_row, dst, dst_stride, wm, src, src_width, src_rows,
                               col_map, row_map, mask, mask_stride, mx, my, rule);
}

} // namespace

// Shared driver behind the blend_it_ overloads. enter must come first, because it sets up rounding
// and may refuse the call; body then maps the factor pair to a rule and hands it to exec.
struct BlendStateNarrow {
    // Chooses the pair's rule once; exec runs it (direct or mapped) and
    // gets the rounding word it needs.
    template <class Ops, class Exec>
    static void body(BlendState& st, bool cst, uint32_t cc, bool empty, Exec exec)
    {
        constexpr bool dst32 = sizeof(typename Ops::Dst) == 4;
        const int sf = st.src_factor_, df = st.dst_factor_;
        auto ditherWord = [&]() {
            return dst32 ? st.blend_u_long_(BlendState::QuantizeDither)
                         : st.blend_u_char_(BlendState::QuantizeDither);
        };
        if (sf == 6 && df == 7) {
            // Fetched before the early return, so an empty or fully transparent draw makes the
            // same rounding call on st as a visible one.
            const uint32_t r = ditherWord();
            if ((cst && cc == 0) || empty)
                return;
            exec.template operator()<NrCoverage>(r);
            return;
        }
        // Tested ahead of the other sf == 0 pairs, which therefore only see df values below
        // BlendMultiply.
        if (sf == 0 && df >= BlendState::BlendMultiply) {
            // Composite modes and the luminance masks are drawn by the
            // 32-bit kernel only; here they leave the pixels as they are
            // (a scaled walk still advances its positions).
            ditherWord();
            if (!empty)
                exec.template operator()<NrNone>(0);
            return;
        }
        if (empty)
            return;
        if (sf == 1 && df == 7) {
            // narrowPixel would reject every pixel of a constant source with zero coverage, so the
            // loop is not started.
            if (!(cst && cc == 0))
                exec.template operator()<NrOver>(0);
        } else if (sf == 9 && df == 1) {
            exec.template operator()<NrDstOver>(0);
        } else if (sf == 1 && df == 0) {
            exec.template operator()<NrCopy>(0);
        } else if (sf == 8 && df == 0) {
            exec.template operator()<NrIn>(0);
        } else if (sf == 0 && df == 6) {
            // A constant coverage of 255 is treated as an exact no-op. Going through the byte
            // scale instead would turn 255 into 254, which is what happens per pixel when the
            // source varies.
            if (!(cst && cc == 255))
                exec.template operator()<NrDstIn>(0);
        } else if (sf == 9 && df == 0) {
            exec.template operator()<NrOut>(0);
        } else if (sf == 0 && df == 7) {
            if (!(cst && cc == 0))
                exec.template operator()<NrDstOut>(0);
        } else if (sf == 9 && df == 6) {
            exec.template operator()<NrAtop>(0);
        } else if (sf == 1 && df == 1) {
            exec.template operator()<NrPlus>(0);
        } else if (sf == 0 && df == 3) {
            if (dst32)
                exec.template operator()<NrInvert>(0);
            else
                exec.template operator()<NrNone>(0);
        } else if (!(cst && cc == 0 && df == BlendState::BlendOneMinusSrcAlpha)) {
            // Not reached for a constant source of zero coverage with BlendOneMinusSrcAlpha: the
            // destination term would be D itself, so the pixels are left as they are.
            exec.template operator()<NrGeneral>(0);
        }
    }

    // An 8-bit destination whose write mask does not pass its byte is left
    // alone, rounding table included.
    template <class Ops> static bool enter(BlendState& st, uint32_t wm)
    {
        if (sizeof(typename Ops::Dst) == 1) {
            // Only the top byte of the mask counts, and it must be complete: 0xFF000000 passes,
            // 0x80000000 does not. Returning here leaves st unchanged.
            if ((wm >> 24) != 0xFFu)
                return false;
            st.byte_round_[BlendState::QuantizeDither] = st.bitrevnum_();
        } else {
            st.set_dither_rounding_();
        }
        return true;
    }

    template <class Ops, class SrcT>
    static void run(BlendState& st, int x, int y, int w, int h, typename Ops::Dst* dst, int dst_stride,
                    uint32_t wm, const SrcT* src, int src_stride, int sx, int sy, const uint8_t* mask,
                    int mask_stride, int mx, int my)
    {
        if (!enter<Ops>(st, wm))
            return;
        const int sf = st.src_factor_, df = st.dst_factor_;
        const bool cst = src_stride < 1;
        // Reads the first source or mask element before the size is checked, so a constant source
        // must be readable even for an empty rectangle. The 0 for a varying source is a filler;
        // body looks at cc only together with cst.
        const uint32_t cc = cst ? (mask ? mask[0] : narrowCoverage(src[0])) : 0;
        body<Ops>(st, cst, cc, w <= 0 || h <= 0, [&]<NarrowRule R>(uint32_t r) {
            if (R == NrNone)
                return;
            narrowRun<Ops, R>(x, y, w, h, dst, dst_stride, wm, src, src_stride, sx, sy, mask, mask_stride, mx,
                              my, sf, df, r);
        });
    }

    // col and row belong to the caller and are passed on by reference to the walk. A mask refused
    // by enter returns with both unchanged.
    template <class Ops, class SrcT>
    static void runMapped(BlendState& st, int& col, int& row, int last_col, int last_row,
                          typename Ops::Dst* dst, int dst_stride, uint32_t wm, const SrcT* src, int src_width,
                          int src_rows, const int* col_map, const int* row_map, const uint8_t* mask,
                          int mask_stride, int mx, int my)
    {
        if (!enter<Ops>(st, wm))
            return;
        const int sf = st.src_factor_, df = st.dst_factor_;
        if (src_width < 1) {
            // With no source columns there is nothing to draw, but body still runs with an empty
            // exec so that its rounding calls are made; the walk below then deals with row alone.
            body<Ops>(st, false, 0, false, []<NarrowRule R>(uint32_t) {});
            blendWalkMappedEmpty(row, last_row, row_map, src_rows);
            return;
        }
        // Passing cst as false switches off the constant-source shortcuts, so the walk runs even
        // for rules that change no pixel.
        body<Ops>(st, false, 0, false, [&]<NarrowRule R>(uint32_t r) {
            narrowRunMapped<Ops, R>(col, row, last_col, last_row, dst, dst_stride, wm, src, src_width,
                                    src_rows, col_map, row_map, mask, mask_stride, mx, my, sf, df, r);
        });
    }
};

// The destination type picks the arithmetic: four channels here, with the source byte supplying
// alpha over zero colour.
void BlendState::blend_it_(int x, int y, int w, int h, uint32_t* dst, int dst_stride, uint32_t writemask,
                           const uint8_t* src, int src_stride, int sx, int sy, const uint8_t* mask,
                           int mask_stride, int mx, int my)
{
    BlendStateNarrow::run<NarrowOps32>(*this, x, y, w, h, dst, dst_stride, writemask, src, src_stride, sx, sy,
                                       mask, mask_stride, mx, my);
}

// Only the source alpha reaches the destination: copying 0x40FF8000 stores 0x40. writemask keeps
// its 32-bit layout although the destination is bytes.
void BlendState::blend_it_(int x, int y, int w, int h, uint8_t* dst, int dst_stride, uint32_t writemask,
                           const uint32_t* src, int src_stride, int sx, int sy, const uint8_t* mask,
                           int mask_stride, int mx, int my)
{
    BlendStateNarrow::run<NarrowOps8>(*this, x, y, w, h, dst, dst_stride, writemask, src, src_stride, sx, sy,
                                      mask, mask_stride, mx, my);
}

// Without a mask, the source byte is both the value and the coverage.
void BlendState::blend_it_(int x, int y, int w, int h, uint8_t* dst, int dst_stride, uint32_t writemask,
                           const uint8_t* src, int src_stride, int sx, int sy, const uint8_t* mask,
                           int mask_stride, int mx, int my)
{
    BlendStateNarrow::run<NarrowOps8>(*this, x, y, w, h, dst, dst_stride, writemask, src, src_stride, sx, sy,
                                      mask, mask_stride, mx, my);
}

// Mapped counterpart of the 8-bit to 32-bit case; a src_width below 1 means no source here, not a
// constant colour as a stride below 1 does in the direct form.
void BlendState::blend_it_(int& col, int& row, int last_col, int last_row, uint32_t* dst, int dst_stride,
                           uint32_t writemask, const uint8_t* src, int src_width, int src_rows,
                           const int* col_map, const int* row_map, const uint8_t* mask, int mask_stride,
                           int mx, int my)
{
    BlendStateNarrow::runMapped<NarrowOps32>(*this, col, row, last_col, last_row, dst, dst_stride, writemask,
                                             src, src_width, src_rows, col_map, row_map, mask, mask_stride,
                                             mx, my);
}

// A writemask without a full top byte ends the call before the walk, so col and row do not
// advance.
void BlendState::blend_it_(int& col, int& row, int last_col, int last_row, uint8_t* dst, int dst_stride,
                           uint32_t writemask, const uint32_t* src, int src_width, int src_rows,
                           const int* col_map, const int* row_map, const uint8_t* mask, int mask_stride,
                           int mx, int my)
{
    BlendStateNarrow::runMapped<NarrowOps8>(*this, col, row, last_col, last_row, dst, dst_stride, writemask,
                                            src, src_width, src_rows, col_map, row_map, mask, mask_stride, mx,
                                            my);
}

void BlendState::blend_it_(int& col, int& row, int last_col, int last_row, uint8_t* dst, int dst_stride,
                           uint32_t writemask, const uint8_t* src, int src_width, int src_rows,
                           const int* col_map, const int* row_map, const uint8_t* mask, int mask_stride,
                           int mx, int my)
{
    BlendStateNarrow::runMapped<NarrowOps8>(*this, col, row, last_col, last_row, dst, dst_stride, writemask,
                                            src, src_width, src_rows, col_map, row_map, mask, mask_stride, mx,
                                            my);
}
