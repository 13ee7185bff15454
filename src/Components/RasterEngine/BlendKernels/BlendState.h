// The painter's blend state: blend factors, rounding tables, ordered dither,
// the row loops of the frequent cases, the direct 32-bit kernel with its
// composite modes, and the dispatch that picks between them.
//
// Pixels are 32-bit words: red in bits 0-7, green 8-15, blue 16-23, alpha
// 24-31, colour premultiplied. Factors run 0..256 where 256 stands for one.
#pragma once

#include <cstdint>

#include "pixelforge_export.h"

class ilImage;
class ilPage;
enum ilStatus : int;

class PIXELFORGE_API BlendState {
public:
    enum BlendFactor {
        BlendZero = 0,
        BlendOne = 1,
        BlendFactor2 = 2,
        BlendInvert = 3,
        BlendFactor4 = 4,
        BlendFactor5 = 5,
        BlendSrcAlpha = 6,
        BlendOneMinusSrcAlpha = 7,
        BlendDstAlpha = 8,
        BlendOneMinusDstAlpha = 9,
        BlendMultiply = 10,
        BlendLighten = 11,
        BlendDarken = 12,
        BlendExclusion = 13,
        BlendScreen = 14,
        BlendOverlay = 15,
        BlendColor = 16,
        BlendHue = 17,
        BlendSaturation = 18,
        BlendLuminosity = 19,
        BlendDifference = 20,
        BlendColorBurn = 21,
        BlendLinearBurn = 22,
        BlendColorDodge = 23,
        BlendLinearDodge = 24,
        BlendHardLight = 25,
        BlendSoftLight = 26,
        BlendVividLight = 27,
        BlendLinearLight = 28,
        BlendPinLight = 29,
        BlendHardMix = 30,
        BlendLuminanceMask = 31,
        BlendInverseLuminanceMask = 32
    };
    enum QuantizeMethod { QuantizeTruncate = 0, QuantizeRound = 1, QuantizeCeiling = 2, QuantizeDither = 3 };

    BlendState();
    virtual ~BlendState();
    BlendState(const BlendState&) = delete;
    BlendState& operator=(const BlendState&) = delete;

    // --- blend factors and modes ---
    void blend_func(int src_factor, int dst_factor)
    {
        src_factor_ = src_factor;
        dst_factor_ = dst_factor;
    }
    int is_func_(int src_factor, int dst_factor) const
    {
        return src_factor_ == src_factor && dst_factor_ == dst_factor ? 1 : 0;
    }
    int src_factor_ = BlendOne;
    int dst_factor_ = BlendZero;
    bool mask_blending_ = false;
    bool marker_blending_ = false;
    const void* src_alpha_image_ = nullptr; // set by the marker tool
    float marker_wetness_ = 0.0f;
    uint32_t packed_scale_ = 0xFFFFFFFFu;
    uint32_t packed_offset_ = 0;
    bool thread_safe_ = false;

    static void SingleColorStamp(int on) { SingleColorStamp_ = on; }
    static int SingleColorStamp_;
    // A painter's own single-colour switch; -1 follows the process-wide one.
    int single_color_stamp_ = -1;
    int single_color_() const { return single_color_stamp_ >= 0 ? single_color_stamp_ : SingleColorStamp_; }

    // --- rounding and dither ---
    uint32_t scale_round_[4];
    uint32_t blend_round_[4];
    uint32_t byte_round_[4];
    uint32_t dither_count_ = 0;
    bool dither_used_ = false;

    uint32_t scale_abgr_(QuantizeMethod m);
    uint32_t blend_u_long_(QuantizeMethod m);
    uint32_t scale_alpha_(QuantizeMethod m);
    uint32_t scale_alpha_to_abgr_(QuantizeMethod m);
    uint32_t scale_abgr_to_alpha_(QuantizeMethod m);
    uint32_t blend_u_char_(QuantizeMethod m);

    static uint32_t scale_abgr_(uint32_t p, uint32_t s, uint32_t r);
    static uint32_t scale_alpha_to_abgr_(uint32_t a, uint32_t s, uint32_t r);
    static uint32_t scale_alpha_(uint32_t a, uint32_t s, uint32_t r);
    static uint32_t scale_abgr_to_alpha_(uint32_t p, uint32_t s, uint32_t r);
    static uint32_t blend_u_long_(uint32_t p, uint32_t sp, uint32_t q, uint32_t sq, uint32_t r);
    static uint32_t blend_u_char_(uint32_t p, uint32_t sp, uint32_t q, uint32_t sq, uint32_t r);

    static unsigned mybitrev_(unsigned n);
    unsigned bitrevnum_() const { return mybitrev_(dither_count_); }
    // Moves the dither on when the last blend used it; called once before
    // each blend of a rectangle.
    void advance_dither_();
    // Fills the dither entries of the three tables from the current value.
    void set_dither_rounding_();

    static int straight_thru_(const int* map, int n, uint32_t& writemask);

    // --- shared helpers of the kernels ---
    static uint32_t add_abgr_sat(uint32_t a, uint32_t b);
    static int add_u8_sat(int a, int b);
    static float fast_sqrt(float x);
    static void scale_pixels_by_byte(int count, uint32_t b, uint32_t* pixels);
    // One pixel of a composite mode (10..30): the stored value before the
    // write mask, or dst itself when the pixel is left alone.
    static uint32_t composite_pixel_(int mode, uint32_t src, uint32_t dst, uint32_t dither_lane);

    // --- row loops ---
    static void restore_copy_row_32(uint32_t* dst, const uint32_t* copy, const uint8_t* m, int n);
    static void restore_copy_const_row_32(uint32_t* dst, const uint32_t* copy, uint32_t c, int n);
    static void restore_copy_row_8(uint8_t* dst, const uint8_t* copy, const uint8_t* m, int n);
    static void restore_copy_const_row_8(uint8_t* dst, const uint8_t* copy, uint32_t c, int n);
    static void over_masked_row_32(uint32_t* dst, const uint32_t* src, const uint8_t* m, int n, uint32_t d);
    static void over_masked_const_row_32(uint32_t* dst, uint32_t c, const uint8_t* m, int n, uint32_t d);
    // over_masked_const_row_32 on h rows (strides in pixels and bytes).
    static void over_masked_const_rect_32(uint32_t* dst, int dst_stride, uint32_t c, const uint8_t* m,
                                          int mask_stride, int w, int h, uint32_t d);
    static void over_masked_const_row_16(uint32_t* dst, uint8_t* low, uint32_t c, const uint8_t* m, int n,
                                         float opacity, uint32_t d);
    static void over_masked_const_row_8(uint8_t* dst, uint32_t a, const uint8_t* m, int n);
    static void over_masked_const_row_8_16(uint8_t* dst, uint8_t* low, uint32_t a, const uint8_t* m, int n,
                                           float opacity);
    static void marker_row_32(uint32_t* dst, uint8_t* low, const uint32_t* src, const uint8_t* m, int n,
                              float wetness, uint32_t d16);
    static void marker_pixels_32(uint32_t* dst, uint8_t* low, uint32_t colour, const uint8_t* m, int n,
                                 uint32_t k, uint32_t d16);
    static void fill_row_32(uint32_t* dst, uint32_t c, int n);
    static void over_const_row_32(uint32_t* dst, uint32_t c, int n);
    static void over_row_32(uint32_t* dst, const uint32_t* src, int n);
    static void under_const_row_32(uint32_t* dst, uint32_t c, int n);
    static void under_row_32(uint32_t* dst, const uint32_t* src, int n);
    static void dst_alpha_const_row_32(uint32_t* dst, uint32_t c, int n);
    static void scale_const_row_32(uint32_t* dst, uint32_t w, int n);
    static void multiply_row_32(uint32_t* dst, const uint32_t* src, int n);
    static void scale_by_byte_row_32(uint32_t* dst, const uint8_t* src, int n);
    static void erase_const_row_32(uint32_t* dst, uint32_t s, int n);
    static void erase_row_32(uint32_t* dst, const uint8_t* src, int n);
    static void luminance_mask_row_32(uint32_t* dst, const uint32_t* src, int n);
    static void luminance_mask_const_row_32(uint32_t* dst, uint32_t c, int n);
    static void inverse_luminance_mask_row_32(uint32_t* dst, const uint32_t* src, int n);
    static void inverse_luminance_mask_const_row_32(uint32_t* dst, uint32_t c, int n);
    static void scale_const_row_8(uint8_t* dst, uint32_t s, int n);
    static void scale_row_8(uint8_t* dst, const uint8_t* src, int n);
    static void over_const_row_8(uint8_t* dst, uint32_t s, int n);
    static void over_row_8(uint8_t* dst, const uint8_t* src, int n);
    static void src_outside_const_row_8(uint8_t* dst, uint32_t s, int n);
    static void src_outside_row_8(uint8_t* dst, const uint8_t* src, int n);
    static void erase_row_8(uint8_t* dst, const uint8_t* src, int n);
    static int copy_mapped_row_32(uint32_t* dst, const uint32_t* src, const int* col_map, int col,
                                  int last_col, int src_width);
    static int copy_mapped_row_8(uint8_t* dst, const uint8_t* src, const int* col_map, int col, int last_col,
                                 int src_width);
    void apply_scale_offset_row(uint32_t* dst, int n) const;

    // --- kernels and dispatch ---
    void blend_it_(int x, int y, int w, int h, uint32_t* dst, int dst_stride, uint32_t writemask,
                   const uint32_t* src, int src_stride, int sx, int sy, const uint8_t* mask, int mask_stride,
                   int mx, int my);
    // The direct kernels with an 8-bit side: an 8-bit source value s stands
    // for the pixel s << 24, a 32-bit source meets an 8-bit destination with
    // its alpha byte, and coverage and destination factors weigh by alpha.
    void blend_it_(int x, int y, int w, int h, uint32_t* dst, int dst_stride, uint32_t writemask,
                   const uint8_t* src, int src_stride, int sx, int sy, const uint8_t* mask, int mask_stride,
                   int mx, int my);
    void blend_it_(int x, int y, int w, int h, uint8_t* dst, int dst_stride, uint32_t writemask,
                   const uint32_t* src, int src_stride, int sx, int sy, const uint8_t* mask, int mask_stride,
                   int mx, int my);
    void blend_it_(int x, int y, int w, int h, uint8_t* dst, int dst_stride, uint32_t writemask,
                   const uint8_t* src, int src_stride, int sx, int sy, const uint8_t* mask, int mask_stride,
                   int mx, int my);
    // The scaled kernels: the same rules, the source read through column
    // and row index tables; col and row say where the walk stopped.
    void blend_it_(int& col, int& row, int last_col, int last_row, uint32_t* dst, int dst_stride,
                   uint32_t writemask, const uint32_t* src, int src_width, int src_rows, const int* col_map,
                   const int* row_map, const uint8_t* mask, int mask_stride, int mx, int my);
    void blend_it_(int& col, int& row, int last_col, int last_row, uint32_t* dst, int dst_stride,
                   uint32_t writemask, const uint8_t* src, int src_width, int src_rows, const int* col_map,
                   const int* row_map, const uint8_t* mask, int mask_stride, int mx, int my);
    void blend_it_(int& col, int& row, int last_col, int last_row, uint8_t* dst, int dst_stride,
                   uint32_t writemask, const uint32_t* src, int src_width, int src_rows, const int* col_map,
                   const int* row_map, const uint8_t* mask, int mask_stride, int mx, int my);
    void blend_it_(int& col, int& row, int last_col, int last_row, uint8_t* dst, int dst_stride,
                   uint32_t writemask, const uint8_t* src, int src_width, int src_rows, const int* col_map,
                   const int* row_map, const uint8_t* mask, int mask_stride, int mx, int my);
    void blend_it_switch_(int x, int y, int w, int h, void* dst, int dst_stride, int dst_channels,
                          uint32_t writemask, const void* src, int src_stride, int src_channels, int sx,
                          int sy, const uint8_t* mask, int mask_stride, int mx, int my, void* low_bits,
                          const void* dst_copy);
    void blend_it_switch_(int& col, int& row, int last_col, int last_row, void* dst, int dst_stride,
                          int dst_channels, uint32_t writemask, const void* src, int src_stride, int src_rows,
                          int src_channels, const int* col_map, const int* row_map, const uint8_t* mask,
                          int mask_stride, int mx, int my, void* unused1, void* unused2);

    ilPage* lock_image_page_(ilImage* image, int32_t x, int32_t y, ilStatus& status, int mode);
    void unlock_image_page_(ilImage* image, ilPage* page);

protected:
    friend struct BlendStateSwitchAccess;
    // Hooks of the painter: paint mutex (op 0 release, 1 acquire), channel
    // locks around the masked loops, and the stamp whose opacity is kept
    // apart. A bare blend state has no mutex, no locks and no stamp.
    virtual void mutex_op_(int) {}
    virtual void ChannelLockPrePass(uint32_t*, int, int, int, int) {}
    virtual void ChannelLockPostPass(uint32_t*, int, int, int, int) {}
    virtual bool held_stamp_opacity_(float& opacity) const
    {
        (void)opacity;
        return false;
    }
};
