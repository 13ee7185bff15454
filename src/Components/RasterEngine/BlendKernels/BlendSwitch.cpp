// The dispatch of one page rectangle: dedicated row loops for the frequent
// cases, the kernels for the rest, with the paint mutex released meanwhile.
#include <cstdio>
#include <vector>

#include "RasterEngine/BlendKernels/BlendState.h"

namespace {

// Releases the paint mutex for the lifetime of the guard when the painter
// asked for thread safety.
class SwitchMutexRelease {
public:
    // The hook is called with op 0 (release) on construction and op 1 (acquire) on destruction, so
    // with the flag on, the caller must already hold the paint mutex.
    SwitchMutexRelease(bool on, void (*op)(void*, int), void* self) : m_on(on), m_op(op), m_self(self)
    {
        if (m_on)
            m_op(m_self, 0);
    }
    // Taking the mutex back here covers every early return of the dispatch functions, so none of
    // them has to do it by hand.
    ~SwitchMutexRelease()
    {
        if (m_on)
            m_op(m_self, 1);
    }
    // A copied guard would run the acquire step a second time for a single release.
    SwitchMutexRelease(const SwitchMutexRelease&) = delete;
    SwitchMutexRelease& operator=(const SwitchMutexRelease&) = delete;

private:
    // The flag is kept by value, so release and acquire stay paired even if the painter's setting
    // changes during the blend.
    bool m_on;
    void (*m_op)(void*, int);
    void* m_self;
};

} // namespace

// Bridge to the protected hooks of BlendState, which names this struct as a friend. The friend
// declaration refers to a struct at global scope, so moving this one into the unnamed namespace
// above would lose the access.
struct BlendStateSwitchAccess {
    // The guard carries the object as void*, so the pointer handed to it must have been a
    // BlendState* before the conversion. The call is virtual and reaches the painter's own mutex
    // if it overrides the hook.
    static void mutexOp(void* self, int op) { static_cast<BlendState*>(self)->mutex_op_(op); }
    static void pre(BlendState* s, uint32_t* d, int x, int y, int w, int h)
    {
        s->ChannelLockPrePass(d, x, y, w, h);
    }
    static void post(BlendState* s, uint32_t* d, int x, int y, int w, int h)
    {
        s->ChannelLockPostPass(d, x, y, w, h);
    }
    // The base hook returns false and leaves o as it was, so callers set a default first and use
    // the value when the result is true.
    static bool stamp(const BlendState* s, float& o) { return s->held_stamp_opacity_(o); }
};

// Tries the dedicated row loops first and returns as soon as one has handled the rectangle;
// whatever no branch claims drops to the kernels at the end. Strides count elements of the
// respective buffer, not bytes: pixels for 32-bit data, bytes for 8-bit data. The order of the
// tests matters, since mask blending and marker blending are decided before the blend factors are
// looked at.
void BlendState::blend_it_switch_(int x, int y, int w, int h, void* dstv, int dst_stride, int dst_channels,
                                  uint32_t writemask, const void* srcv, int src_stride, int src_channels,
                                  int sx, int sy, const uint8_t* mask, int mask_stride, int mx, int my,
                                  void* low_bits, const void* dst_copy)
{
    // Declared before any other work so that the mutex is free during the whole blend, including
    // the channel lock hooks, and is taken back last.
    SwitchMutexRelease guard(thread_safe_, &BlendStateSwitchAccess::mutexOp, this);
    const bool d32 = dst_channels == 4, d8 = dst_channels == 1;
    const bool s32 = src_channels == 4, s8 = src_channels == 1;
    // A source stride of 0 means one constant source value for the whole rectangle, read from the
    // start of the buffer; sx and sy are then ignored.
    const bool cst = src_stride == 0;

    // The row loops take no write mask, so a blend that must protect some bits has to go through
    // the kernels.
    if (writemask == 0xFFFFFFFFu && dst_stride != 0) {
        // The products are formed in 64 bits so that a large page cannot overflow int. With y = 2,
        // a stride of 100 and x = 5 the offset is 205 elements.
        const int64_t doff = int64_t(y) * dst_stride + x;
        const int64_t soff = cst ? 0 : int64_t(sy) * src_stride + sx;
        const int64_t moff = mask ? int64_t(my) * mask_stride + mx : 0;
        // Each typed pointer is advanced when the channel count matches its type. The pointer of
        // the other type stays at the buffer start and is not used by the branches below.
        uint32_t* d32p = static_cast<uint32_t*>(dstv) + (d32 ? doff : 0);
        uint8_t* d8p = static_cast<uint8_t*>(dstv) + (d8 ? doff : 0);
        const uint32_t* s32p = static_cast<const uint32_t*>(srcv) + (s32 ? soff : 0);
        const uint8_t* s8p = static_cast<const uint8_t*>(srcv) + (s8 ? soff : 0);
        const uint8_t* mp = mask ? mask + moff : nullptr;
        // Low-order bytes: one per destination byte, laid out like it.
        uint8_t* lowp = low_bits ? static_cast<uint8_t*>(low_bits) + doff * dst_channels : nullptr;
        // Low-order bytes are stepped in bytes, so a 32-bit page 100 pixels wide advances 400 per
        // row, and an 8-bit page of that width 100.
        const int64_t lowStride = int64_t(dst_stride) * dst_channels;
        // A step of 0 makes each row read the same constant again, which lets the loops below
        // treat both kinds of source alike.
        const int64_t sstep = cst ? 0 : src_stride;
        auto so = [&](uint32_t* row) { apply_scale_offset_row(row, w); };

        // Restores from dst_copy, with the 8-bit source as the weight of each pixel. Combinations
        // without a copy or without an 8-bit source print the message and go on to the kernels,
        // because the factor branches hang on the else of this test.
        if (mask_blending_) {
            if (dst_copy && s8 && d32) {
                // The copy is addressed with the destination's offset and stride, so it must have
                // the same layout as the destination page.
                const uint32_t* cp = static_cast<const uint32_t*>(dst_copy) + doff;
                for (int j = 0; j < h; ++j) {
                    if (cst)
                        restore_copy_const_row_32(d32p + j * int64_t(dst_stride),
                                                  cp + j * int64_t(dst_stride), s8p[0], w);
                    else
                        restore_copy_row_32(d32p + j * int64_t(dst_stride), cp + j * int64_t(dst_stride),
                                            s8p + j * sstep, w);
                }
                return;
            }
            if (dst_copy && s8 && d8) {
                const uint8_t* cp = static_cast<const uint8_t*>(dst_copy) + doff;
                for (int j = 0; j < h; ++j) {
                    if (cst)
                        restore_copy_const_row_8(d8p + j * int64_t(dst_stride), cp + j * int64_t(dst_stride),
                                                 s8p[0], w);
                    else
                        restore_copy_row_8(d8p + j * int64_t(dst_stride), cp + j * int64_t(dst_stride),
                                           s8p + j * sstep, w);
                }
                return;
            }
            std::printf("WQM:Invalid parms for mask blend\n");
        } else if (d32 && s32) {
            // Read for varying sources too, because single-colour mode paints the whole rectangle
            // with the first source pixel.
            const uint32_t c = s32p[0];
            // Calls body once per row with the row's destination, source, mask and low-byte
            // pointers; the last two are null when the blend has no such buffer. The painter's
            // scale and offset follow body on the same row, so they act on the blended result. The
            // masked and marker loops pass false and leave that step out.
            auto rows = [&](auto body, bool scaleOffset) {
                for (int j = 0; j < h; ++j) {
                    uint32_t* row = d32p + j * int64_t(dst_stride);
                    body(row, s32p + j * sstep, mp ? mp + j * int64_t(mask_stride) : nullptr,
                         lowp ? lowp + j * lowStride : nullptr);
                    if (scaleOffset)
                        so(row);
                }
            };
            // Tested ahead of the factors, so marker painting wins whatever blend_func was set to.
            // It needs both the alpha image and a mask.
            if (marker_blending_ && src_alpha_image_ && mp) {
                // The hook receives a pointer already moved to the rectangle's first pixel,
                // together with x and y. An override must not add the offset again. The matching
                // post call has to follow on the same rectangle before returning.
                BlendStateSwitchAccess::pre(this, d32p, x, y, w, h);
                const uint32_t d = bitrevnum_();
                // Multiplying by 257 repeats a byte in both halves of a 16-bit value, so a dither
                // of 128 (0x80) becomes 32896 (0x8080).
                const uint32_t d16 = d * 257u;
                const float wet = marker_wetness_;
                rows(
                    [&](uint32_t* row, const uint32_t* s, const uint8_t* m, uint8_t* low) {
                        // The marker loop works on the low-order bytes as well, so without them
                        // the rows are left unchanged, though the rectangle still counts as
                        // handled.
                        if (low)
                            marker_row_32(row, low, s, m, w, wet, d16);
                    },
                    false);
                BlendStateSwitchAccess::post(this, d32p, x, y, w, h);
                // Tells advance_dither_ to move on before the next rectangle. The dither value was
                // fetched once above, so all rows of this rectangle share it.
                dither_used_ = true;
                return;
            }
            // Masked painting. A varying source is blended pixel by pixel unless single-colour
            // mode is on; all else uses the one colour c.
            if (is_func_(BlendSrcAlpha, BlendOneMinusSrcAlpha) && mp) {
                BlendStateSwitchAccess::pre(this, d32p, x, y, w, h);
                const uint32_t d = bitrevnum_();
                if (!cst && !single_color_()) {
                    rows([&](uint32_t* row, const uint32_t* s, const uint8_t* m,
                             uint8_t*) { over_masked_row_32(row, s, m, w, d); },
                         false);
                } else {
                    // The stamp is asked when low-order bytes exist, because the 16-bit loop
                    // writes to them. If it holds no opacity of its own, the 8-bit rectangle loop
                    // runs and this default goes unused.
                    float opacity = 1.0f;
                    if (lowp && BlendStateSwitchAccess::stamp(this, opacity))
                        rows([&](uint32_t* row, const uint32_t*, const uint8_t* m,
                                 uint8_t* low) { over_masked_const_row_16(row, low, c, m, w, opacity, d); },
                             false);
                    else
                        over_masked_const_rect_32(d32p, dst_stride, c, mp, mask_stride, w, h, d);
                }
                BlendStateSwitchAccess::post(this, d32p, x, y, w, h);
                dither_used_ = true;
                return;
            }
            // Plain copy. Constant or masked sources are not taken here and reach the kernels.
            if (is_func_(BlendOne, BlendZero) && !cst && !mp) {
                rows(
                    [&](uint32_t* row, const uint32_t* s, const uint8_t*, uint8_t*) {
                        for (int i = 0; i < w; ++i)
                            row[i] = s[i];
                    },
                    true);
                return;
            }
            if (is_func_(BlendOne, BlendOneMinusSrcAlpha) && !mp) {
                if (cst) {
                    // By the rule S + ((D * (256 - Sa)) >> 8) a zero source gives D * 256 >> 8,
                    // which is D again, so there is nothing to blend.
                    if (c == 0)
                        return;
                    // At alpha 255 the destination's weight is 1, and 255 * 1 >> 8 is 0, so the
                    // result is the source itself and a fill gives the same pixels without reading
                    // them.
                    if ((c >> 24) == 255u)
                        rows([&](uint32_t* row, const uint32_t*, const uint8_t*,
                                 uint8_t*) { fill_row_32(row, c, w); },
                             true);
                    else
                        rows([&](uint32_t* row, const uint32_t*, const uint8_t*,
                                 uint8_t*) { over_const_row_32(row, c, w); },
                             true);
                } else {
                    BlendStateSwitchAccess::pre(this, d32p, x, y, w, h);
                    rows([&](uint32_t* row, const uint32_t* s, const uint8_t*,
                             uint8_t*) { over_row_32(row, s, w); },
                         true);
                    BlendStateSwitchAccess::post(this, d32p, x, y, w, h);
                }
                return;
            }
            // Puts the source beneath what is already there: it is weighted by the transparency
            // left in the destination, and the destination is kept in full. A zero colour
            // therefore adds nothing.
            if (is_func_(BlendOneMinusDstAlpha, BlendOne) && !mp) {
                if (cst && c == 0)
                    return;
                if (cst)
                    rows([&](uint32_t* row, const uint32_t*, const uint8_t*,
                             uint8_t*) { under_const_row_32(row, c, w); },
                         true);
                else
                    rows([&](uint32_t* row, const uint32_t* s, const uint8_t*,
                             uint8_t*) { under_row_32(row, s, w); },
                         true);
                return;
            }
            // Taken for a constant source; a varying one with these factors goes to the kernels.
            if (is_func_(BlendDstAlpha, BlendZero) && cst && !mp) {
                rows([&](uint32_t* row, const uint32_t*, const uint8_t*,
                         uint8_t*) { dst_alpha_const_row_32(row, c, w); },
                     true);
                return;
            }
            if (is_func_(BlendZero, BlendSrcAlpha)) {
                if (cst) {
                    // Alpha 255 is not handled in this branch and continues to the kernel below,
                    // while lower values finish here.
                    const uint32_t a = c >> 24;
                    if (a != 255u) {
                        rows(
                            [&](uint32_t* row, const uint32_t*, const uint8_t*, uint8_t*) {
                                // Alpha 0 clears the row outright. Otherwise the multiplication
                                // copies the alpha into all four bytes, one weight per channel:
                                // 128 becomes 0x80808080.
                                if (a == 0)
                                    fill_row_32(row, 0, w);
                                else
                                    scale_const_row_32(row, a * 0x01010101u, w);
                            },
                            true);
                        return;
                    }
                } else {
                    rows([&](uint32_t* row, const uint32_t* s, const uint8_t*,
                             uint8_t*) { multiply_row_32(row, s, w); },
                         true);
                    return;
                }
            } else if (is_func_(BlendZero, BlendLuminanceMask)) {
                rows(
                    [&](uint32_t* row, const uint32_t* s, const uint8_t*, uint8_t*) {
                        if (cst)
                            luminance_mask_const_row_32(row, c, w);
                        else
                            luminance_mask_row_32(row, s, w);
                    },
                    true);
                return;
            } else if (is_func_(BlendZero, BlendInverseLuminanceMask)) {
                rows(
                    [&](uint32_t* row, const uint32_t* s, const uint8_t*, uint8_t*) {
                        if (cst)
                            inverse_luminance_mask_const_row_32(row, c, w);
                        else
                            inverse_luminance_mask_row_32(row, s, w);
                    },
                    true);
                return;
            }
        } else if (d32 && s8) {
            const uint32_t s0 = s8p[0];
            // Unlike the 32-bit source case there is no switch here: each row gets the painter's
            // scale and offset after its blend.
            auto rows = [&](auto body) {
                for (int j = 0; j < h; ++j) {
                    uint32_t* row = d32p + j * int64_t(dst_stride);
                    body(row, s8p + j * sstep);
                    so(row);
                }
            };
            // Erasing: the source byte says how much to remove. For a constant, 0 leaves the
            // rectangle as it is and 255 clears it, so only the values between need arithmetic.
            if (is_func_(BlendZero, BlendOneMinusSrcAlpha)) {
                if (cst) {
                    if (s0 == 0)
                        return;
                    rows([&](uint32_t* row, const uint8_t*) {
                        if (s0 == 255)
                            fill_row_32(row, 0, w);
                        else
                            erase_const_row_32(row, s0, w);
                    });
                } else {
                    rows([&](uint32_t* row, const uint8_t* s) { erase_row_32(row, s, w); });
                }
                return;
            }
            // The reverse of erasing: the source byte says how much to keep, so here 255 is the
            // case with nothing to do and 0 the one that clears.
            if (is_func_(BlendZero, BlendSrcAlpha)) {
                if (cst) {
                    if (s0 == 255)
                        return;
                    rows([&](uint32_t* row, const uint8_t*) {
                        if (s0 == 0)
                            fill_row_32(row, 0, w);
                        else
                            scale_const_row_32(row, s0 * 0x01010101u, w);
                    });
                } else {
                    rows([&](uint32_t* row, const uint8_t* s) { scale_by_byte_row_32(row, s, w); });
                }
                return;
            }
        } else if (d8 && s32) {
            // The one dedicated case for colour onto an 8-bit page. Only the alpha of the first
            // source pixel matters, so 0x80FF0000 paints with 128. Varying sources outside
            // single-colour mode go to the kernels.
            if (is_func_(BlendSrcAlpha, BlendOneMinusSrcAlpha) && mp && (cst || single_color_())) {
                const uint32_t a = s32p[0] >> 24;
                for (int j = 0; j < h; ++j) {
                    uint8_t* row = d8p + j * int64_t(dst_stride);
                    const uint8_t* m = mp + j * int64_t(mask_stride);
                    // The stamp is asked again for each row, so the default has to be set inside
                    // the loop.
                    float opacity = 1.0f;
                    if (lowp && BlendStateSwitchAccess::stamp(this, opacity))
                        over_masked_const_row_8_16(row, lowp + j * lowStride, a, m, w, opacity);
                    else
                        over_masked_const_row_8(row, a, m, w);
                }
                return;
            }
        } else if (d8 && s8) {
            const uint32_t s0 = s8p[0];
            // No scale and offset step here, since apply_scale_offset_row works on 32-bit pixels.
            auto rows = [&](auto body) {
                for (int j = 0; j < h; ++j)
                    body(d8p + j * int64_t(dst_stride), s8p + j * sstep);
            };
            if (is_func_(BlendZero, BlendSrcAlpha)) {
                if (cst) {
                    if (s0 == 255)
                        return;
                    rows([&](uint8_t* row, const uint8_t*) {
                        // With s0 at 0 this loop clears the row. For other values it stores each
                        // byte back unchanged, and the scaling below does the work.
                        for (int i = 0; i < w; ++i)
                            row[i] = s0 == 0 ? 0 : row[i];
                        if (s0 != 0)
                            scale_const_row_8(row, s0, w);
                    });
                } else {
                    rows([&](uint8_t* row, const uint8_t* s) { scale_row_8(row, s, w); });
                }
                return;
            }
            // Accumulates coverage. A constant 0 adds none, and 255 gives full coverage whatever
            // was there, so it is written directly.
            if (is_func_(BlendOne, BlendOneMinusSrcAlpha)) {
                if (cst) {
                    if (s0 == 0)
                        return;
                    rows([&](uint8_t* row, const uint8_t*) {
                        if (s0 == 255)
                            for (int i = 0; i < w; ++i)
                                row[i] = 255;
                        else
                            over_const_row_8(row, s0, w);
                    });
                } else {
                    rows([&](uint8_t* row, const uint8_t* s) { over_row_8(row, s, w); });
                }
                return;
            }
            // The new value is the source weighted by what the destination leaves uncovered; the
            // old destination value is not added back.
            if (is_func_(BlendOneMinusDstAlpha, BlendZero)) {
                if (cst)
                    rows([&](uint8_t* row, const uint8_t*) { src_outside_const_row_8(row, s0, w); });
                else
                    rows([&](uint8_t* row, const uint8_t* s) { src_outside_row_8(row, s, w); });
                return;
            }
            // Erasing with a varying source; a constant one falls through to the kernel.
            if (is_func_(BlendZero, BlendOneMinusSrcAlpha) && !cst) {
                rows([&](uint8_t* row, const uint8_t* s) { erase_row_8(row, s, w); });
                return;
            }
        }
    }

    // The kernels get the original base pointers along with x, y and the other coordinates, not
    // the advanced pointers from above, and do their own addressing. Channel counts other than 4
    // and 1 match no branch and leave the destination untouched.
    if (d32 && s32)
        blend_it_(x, y, w, h, static_cast<uint32_t*>(dstv), dst_stride, writemask,
                  static_cast<const uint32_t*>(srcv), src_stride, sx, sy, mask, mask_stride, mx, my);
    else if (d32 && s8)
        blend_it_(x, y, w, h, static_cast<uint32_t*>(dstv), dst_stride, writemask,
                  static_cast<const uint8_t*>(srcv), src_stride, sx, sy, mask, mask_stride, mx, my);
    else if (d8 && s32)
        blend_it_(x, y, w, h, static_cast<uint8_t*>(dstv), dst_stride, writemask,
                  static_cast<const uint32_t*>(srcv), src_stride, sx, sy, mask, mask_stride, mx, my);
    else if (d8 && s8)
        blend_it_(x, y, w, h, static_cast<uint8_t*>(dstv), dst_stride, writemask,
                  static_cast<const uint8_t*>(srcv), src_stride, sx, sy, mask, mask_stride, mx, my);
}

// Scaled form: col_map and row_map give the source column and row for each destination column and
// row, and last_col and last_row are inclusive. col and row are both input and output, entering as
// the start of the walk and leaving as the place where it stopped. The two trailing pointers are
// ignored.
void BlendState::blend_it_switch_(int& col, int& row, int last_col, int last_row, void* dstv, int dst_stride,
                                  int dst_channels, uint32_t writemask, const void* srcv, int src_stride,
                                  int src_rows, int src_channels, const int* col_map, const int* row_map,
                                  const uint8_t* mask, int mask_stride, int mx, int my, void*, void*)
{
    SwitchMutexRelease guard(thread_safe_, &BlendStateSwitchAccess::mutexOp, this);
    // The direct copy needs equal channel counts, a full write mask and a real source row length;
    // a stride of 0, meaning a constant source, goes to the kernels. The stride is also passed on
    // as the source width, so the two are taken to be equal here.
    const bool copy = is_func_(BlendOne, BlendZero) && writemask == 0xFFFFFFFFu && src_stride > 0 &&
                      src_rows != 0 && dst_channels == src_channels &&
                      (dst_channels == 4 || dst_channels == 1);
    if (!copy) {
        const bool d32 = dst_channels == 4, d8 = dst_channels == 1, s32 = src_channels == 4,
                   s8 = src_channels == 1;
        if (d32 && s32)
            blend_it_(col, row, last_col, last_row, static_cast<uint32_t*>(dstv), dst_stride, writemask,
                      static_cast<const uint32_t*>(srcv), src_stride, src_rows, col_map, row_map, mask,
                      mask_stride, mx, my);
        else if (d32 && s8)
            blend_it_(col, row, last_col, last_row, static_cast<uint32_t*>(dstv), dst_stride, writemask,
                      static_cast<const uint8_t*>(srcv), src_stride, src_rows, col_map, row_map, mask,
                      mask_stride, mx, my);
        else if (d8 && s32)
            blend_it_(col, row, last_col, last_row, static_cast<uint8_t*>(dstv), dst_stride, writemask,
                      static_cast<const uint32_t*>(srcv), src_stride, src_rows, col_map, row_map, mask,
                      mask_stride, mx, my);
        else if (d8 && s8)
            blend_it_(col, row, last_col, last_row, static_cast<uint8_t*>(dstv), dst_stride, writemask,
                      static_cast<const uint8_t*>(srcv), src_stride, src_rows, col_map, row_map, mask,
                      mask_stride, mx, my);
        return;
    }
    // Each row has to start at the same column, so the start is saved and col is not written until
    // the walk ends. If no row is copied, col keeps its value.
    const int first = col;
    int stopCol = col;
    for (; row <= last_row; ++row) {
        // The walk ends at the first row whose source lies past the available rows, and row is
        // left pointing at it. With row_map 0, 0, 1, 1, 2 and src_rows 2, starting at row 0, four
        // rows are copied and row ends at 4. When nothing stops it early, row ends at last_row +
        // 1.
        const int sr = row_map[row];
        if (sr >= src_rows)
            break;
        if (dst_channels == 4) {
            uint32_t* d = static_cast<uint32_t*>(dstv) + int64_t(row) * dst_stride;
            const uint32_t* s = static_cast<const uint32_t*>(srcv) + int64_t(sr) * src_stride;
            // Every row passes the same map, start, limit and width, so the stop column kept from
            // the last row stands for the whole rectangle.
            stopCol = copy_mapped_row_32(d, s, col_map, first, last_col, src_stride);
            apply_scale_offset_row(d + first, last_col - first + 1);
        } else {
            uint8_t* d = static_cast<uint8_t*>(dstv) + int64_t(row) * dst_stride;
            const uint8_t* s = static_cast<const uint8_t*>(srcv) + int64_t(sr) * src_stride;
            stopCol = copy_mapped_row_8(d, s, col_map, first, last_col, src_stride);
        }
    }
    col = stopCol;
}
