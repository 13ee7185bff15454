// The software painter: the end of a painter chain, which does the pixel
// work. It holds the blend state, owns the two stamp implementations and
// picks one per stamp, and reads, writes, fills and blends rectangles of its
// target page by page through the blend dispatch.
#pragma once

#include <cstdint>
#include <vector>

#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ilTileManager.h"

class ilConstImg;
class StampImpl;
class ILStampImpl;
class SepILStampImpl;

class PIXELFORGE_API SoftPaintOps : public PaintOps, public BlendState {
public:
    explicit SoftPaintOps(kr::TempReference<ilImage> target);
    ~SoftPaintOps() override;

    int set_writable(int a, int b, int c, int d) override;
    int set_writable(const int* flags) override;
    int set_stamp(kr::Reference<Stamp> s) override;
    int draw_stamps(XYStream& points, float (*callback)()) override;
    int draw_stamps(const ilXYobj* points, int count, float (*callback)()) override;
    int blend_func(BlendFactor src, BlendFactor dst) override;
    int rect_read(int x, int y, int w, int h, void* pixels, const ilConfig* config) override;
    int rect_write(int x, int y, int w, int h, void* pixels, const ilConfig* config) override;
    int rect_copy(int x, int y, int w, int h, kr::TempReference<ilImage> src, int sx, int sy,
                  const ilConfig* config, float xscale, float yscale) override;
    int tile_copy(const ilTile& tile, kr::TempReference<ilImage> src, const ilConfig* config) override;
    int get_blend_func(BlendFactor& src, BlendFactor& dst) override;
    void BeginOperation() override;
    void EndOperation() override;
    kr::TempReference<ilImage> dst_copy_img() const override { return dst_copy_; }
    void dst_copy_img(kr::TempReference<ilImage> img) override;
    void SetMaskBlend(bool on) override { mask_blending_ = on; }
    bool IsMaskBlend() override { return mask_blending_; }
    kr::Reference<Stamp> get_stamp() const override { return stamp_; }
    kr::TempReference<ilImage> src_alpha_img() const override { return src_alpha_; }
    void src_alpha_img(kr::TempReference<ilImage> img) override;
    int rect_fill(int x, int y, int w, int h, void* pixel, const ilConfig* config) override;
    int tile_fill(const ilTile& tile, void* pixel, const ilConfig* config) override;
    bool IsMarkerBlend() override { return marker_blending_; }
    void SetMarkerBlend(bool on) override { marker_blending_ = on; }
    float MarkerWetness() override { return marker_wetness_; }
    void SetMarkerWetness(float w) override { marker_wetness_ = w; }
    void SetScaleAndOffset(float sr, float sg, float sb, float sa, float orr, float og, float ob, float oa) override;
    kr::TempReference<ilSmartImage> GetLowOrderBitImage() override;
    void SetLowOrderBitImage(kr::TempReference<ilSmartImage> img) override;
    void setStrokeVisibleRect(ilTileManager& tiles) override { stroke_visible_ = tiles; }
    void SetChannelLock(unsigned lock) override { channel_lock_ = lock; }
    unsigned GetChannelLock() override { return channel_lock_; }

    virtual void AllocateLowOrderBits();

    uint32_t write_mask() const { return write_mask_; }
    // The implementation the current stamp goes through (null without one).
    StampImpl* stamp_impl() const { return stamp_impl_; }
    bool uses_separable() const;

    // The small-dab road: blends w x h pixels of a 32-bit colour block
    // (stride in pixels) through coverage bytes at (x, y), storing what
    // rect_copy of that block with the coverage as source alpha stores, but
    // keeping the target pages locked until the draw_stamps call ends.
    // Records no damage (the caller does). Open only inside draw_stamps,
    // for a target, modes and colour image it fits (call blend_dab_ only
    // while both answer true); answers 0 or -1 as rect_copy does.
    bool dab_road_open() const
    {
        // The plain copy (factor one) and the mask and marker blends keep
        // to the general road.
        return holding_ && dab_target_ok_ && !mask_blending_ && !marker_blending_ && src_factor_ != BlendOne;
    }
    // Whether the kernels take a colour image as it stands (checked once
    // per call: the answer for the last image is kept until it ends).
    bool dab_colour_fits(ilImage* colour);
    int blend_dab_(int x, int y, int w, int h, const uint32_t* colour, int colour_stride, const uint8_t* cov,
                   int cov_stride);

    static void high_quality_stamp(int) { high_quality_ = 1; }
    static int high_quality_stamp() { return high_quality_; }

protected:
    void MarkerInfoCopy(PaintOps* to) override;
    void thread_safety_changed_(bool on) override { BlendState::thread_safe_ = on; }
    void mutex_op_(int op) override;
    void ChannelLockPrePass(uint32_t* d, int x, int y, int w, int h) override;
    void ChannelLockPostPass(uint32_t* d, int x, int y, int w, int h) override;
    bool held_stamp_opacity_(float& opacity) const override;

private:
    void make_writemask_();
    void switch_stamp_impl_(StampImpl* impl, kr::Reference<Stamp> s);
    ilStatus blend_in_place_(int x, int y, int w, int h, ilImage* src, int sx, int sy, uint32_t wmask,
                             float xscale, float yscale);
    ilStatus blend_unscaled_(const ilTile& rect, ilImage* src, int x, int y, int sx, int sy,
                             const ilTile& srcBounds, uint32_t wmask);
    ilStatus blend_scaled_(const ilTile& rect, ilImage* src, int x, int y, int sx, int sy,
                           const ilTile& srcBounds, uint32_t wmask, float xscale, float yscale);
    // Blends the fill pixel of src as a constant into the parts of piece
    // outside covered, on the locked target page at (px, py).
    void blend_fill_parts_(const ilTile& piece, const ilTile& covered, ilImage* src, void* page, int px, int py,
                           int pw, uint32_t wmask, void* low, const void* dstCopy);
    // Coverage bytes: where they start, their row stride and the source
    // position of their first byte.
    struct SoftAlpha {
        const uint8_t* data = nullptr;
        int stride = 0, x = 0, y = 0;
    };
    // The source-alpha bytes over a source-space tile: in place when the
    // image holds them so, else copied into buf.
    ilStatus get_src_alpha_(const ilTile& tile, int sx, int sy, std::vector<uint8_t>& buf, SoftAlpha& out);
    int copy_or_blend_(int x, int y, int w, int h, ilImage* src, int sx, int sy, const ilConfig* config,
                       float xscale, float yscale);
    // Pages the dab road keeps locked within one draw_stamps call: a dab
    // touches at most four, and the next dab mostly the same ones.
    struct HeldPage {
        ilImage* image = nullptr;
        ilPage* page = nullptr;
        int x = 0, y = 0;
    };
    static constexpr int kHeldPages = 8;
    // The held page of image at page origin (x, y), locked on first use;
    // null data for a page without pixels. When a held page must make
    // room, the page of keep at the same origin stays: the blend writes
    // into both at once.
    ilStatus held_page_(ilImage* image, int x, int y, void*& data, const ilImage* keep = nullptr);
    void release_held_pages_();
    // Opens and closes a draw_stamps call's holding.
    void begin_dabs_();
    void end_dabs_();

    StampImpl* stamp_impl_ = nullptr;
    kr::Reference<Stamp> stamp_;
    SepILStampImpl* sep_impl_ = nullptr;
    ILStampImpl* image_impl_ = nullptr;
    uint32_t write_mask_ = 0xFFFFFFFFu;
    kr::TempReference<ilImage> src_alpha_;
    kr::TempReference<ilConstImg> fill_img_;
    kr::TempReference<ilSmartImage> low_bits_;
    kr::TempReference<ilImage> dst_copy_;
    unsigned channel_lock_ = 0;
    std::vector<uint32_t> lock_snapshot_;
    std::vector<uint8_t> lock_snapshot_low_;
    ilTileManager stroke_visible_;

    // The page the dispatch is working on, for the channel-lock passes.
    uint32_t* cur_page_ = nullptr;
    uint8_t* cur_low_ = nullptr;
    int cur_stride_ = 0;
    int lock_x_ = 0, lock_y_ = 0, lock_w_ = 0, lock_h_ = 0;

    HeldPage held_[kHeldPages];
    int held_count_ = 0;
    int held_next_ = 0; // the slot a new page replaces when all are taken
    bool holding_ = false;
    // Fixed over one draw_stamps call: the target's clip, page size and
    // whether its format lets the dab road work on it.
    bool dab_target_ok_ = false;
    bool dab_clip_ = false;
    ilTile dab_bounds_;
    int dab_pw_ = 0, dab_ph_ = 0;
    ilImage* dab_colour_ = nullptr; // the colour image last found to fit
    ilImage* dab_low_ = nullptr;    // the low-order bytes, when their pages match

    static int high_quality_;
};
