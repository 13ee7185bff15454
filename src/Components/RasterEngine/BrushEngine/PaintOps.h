// The painting interface: stroke code, masks and the illustration paint into
// a target image through a PaintOps, which forwards to its delegate (normally
// a software painter over the same target). Damage bookkeeping, operation
// counting and the process-wide paint mutex live here, so that every painter
// of a chain shares them.
#pragma once

#include <atomic>
#include <cstdint>

#include "Base/OS/Mutex.h"
#include "Base/Utility/ReferenceCount.h"
#include "RasterEngine/BlendKernels/BlendState.h"
#include "RasterEngine/BrushEngine/Observer.h"
#include "RasterEngine/BrushEngine/Stroke.h"
#include "RasterEngine/ImageGraph/ilTypes.h"

// Declares a reference-counted painter whose drawing, blending and pixel calls are virtual, while
// small settings such as the blend opacity are plain fields of the one object they are set on.
// Painters link into a chain through rep_, and the protected calls set the next link and find the
// last painter. Callers choose the blend factors first and then copy, fill or stamp, since the
// factors are not arguments of those calls. The mutex, the operation count and its observable are
// static and so shared by the whole process; scale, clip rectangle, damage and lock handle belong
// to each painter.
class ilImage;
class ilWQMImage;
class ilSmartImage;
class ilTileManager;
class Stamp;
class Layer;

using BlendFactor = BlendState::BlendFactor;

class PIXELFORGE_API PaintOps : public kr::ReferenceCount {
public:
    PaintOps(kr::TempReference<ilImage> target, short make_painter);
    ~PaintOps() override;
    // Copying is barred because the object holds the raw pointers writable_ and rep_ and its own
    // lock handle; a memberwise copy would leave two painters pointing at the same ones.
    PaintOps(const PaintOps&) = delete;
    PaintOps& operator=(const PaintOps&) = delete;

    virtual int set_writable(int a, int b, int c, int d);
    virtual int set_writable(const int* flags);
    virtual int set_stamp(kr::Reference<Stamp> s);
    virtual int draw_stamps(XYStream& points, float (*callback)());
    virtual int draw_stamps(const ilXYobj* points, int count, float (*callback)());
    virtual void reset();
    virtual void set_application_mode(int mode, ::Layer* layer);
    // The flood fill passes One and Zero to replace target pixels, and One and OneMinusSrcAlpha to
    // lay a softened edge over what is there, each time before its rect_copy.
    virtual int blend_func(BlendFactor src, BlendFactor dst);
    virtual int rect_read(int x, int y, int w, int h, void* pixels, const ilConfig* config);
    virtual int rect_write(int x, int y, int w, int h, void* pixels, const ilConfig* config);
    // The flood fill gives the same corner for source and target, because its mask and target
    // share coordinates, with a null config and scales of 1.
    virtual int rect_copy(int x, int y, int w, int h, kr::TempReference<ilImage> src, int sx, int sy,
                          const ilConfig* config, float xscale, float yscale);
    virtual int tile_copy(const ilTile& tile, kr::TempReference<ilImage> src, const ilConfig* config);
    virtual kr::TempReference<ilImage> target_img();
    virtual ilTile getUnMaskedBounds();
    virtual int get_blend_func(BlendFactor& src, BlendFactor& dst);
    virtual void BeginOperation();
    virtual void EndOperation();
    virtual kr::TempReference<ilImage> dst_copy_img() const;
    virtual void dst_copy_img(kr::TempReference<ilImage> img);
    virtual void SetMaskBlend(bool on);
    virtual bool IsMaskBlend();
    virtual kr::TempReference<ilWQMImage> GetMaskedTargetImg(const ilTile& tile);
    virtual const int* get_writable() const;
    virtual const int* get_writable(int& channels);
    virtual kr::Reference<Stamp> get_stamp() const;
    virtual void retarget(kr::TempReference<ilImage> image, bool keep_low_bits, bool keep_painter);
    virtual kr::TempReference<ilImage> src_alpha_img() const;
    virtual void src_alpha_img(kr::TempReference<ilImage> img);
    virtual int rect_fill(int x, int y, int w, int h, void* pixel, const ilConfig* config);
    virtual int tile_fill(const ilTile& tile, void* pixel, const ilConfig* config);
    virtual bool IsMarkerBlend();
    virtual void SetMarkerBlend(bool on);
    virtual float MarkerWetness();
    virtual void SetMarkerWetness(float w);
    virtual void SetScaleAndOffset(float sr, float sg, float sb, float sa, float orr, float og, float ob, float oa);
    virtual kr::TempReference<ilSmartImage> GetLowOrderBitImage();
    virtual void SetLowOrderBitImage(kr::TempReference<ilSmartImage> img);
    virtual void setStrokeVisibleRect(ilTileManager& tiles);
    virtual void SetChannelLock(unsigned lock);
    virtual unsigned GetChannelLock();

    // Goes through the virtual draw_stamps, so a subclass that overrides the array form handles
    // single stamps as well.
    int draw_stamp(const ilXYobj& p, float (*callback)()) { return draw_stamps(&p, 1, callback); }
    int draw_stamp(float x, float y, float (*callback)())
    {
        // The point lives on this stack frame, so draw_stamps must be done with the pointer by the
        // time it returns.
        const ilXYobj p{x, y};
        return draw_stamps(&p, 1, callback);
    }
    // Stores on this painter alone; nothing is passed on to rep_, so a delegate keeps the opacity
    // it had.
    void SetBlendOpacity(float o) { blend_opacity_ = o; }
    float GetBlendOpacity() const { return blend_opacity_; }
    void SetBrushClippingRect(const ilTile& t);
    ilTile GetBrushClippingRect() const;
    void requestThreadSafety(bool on);
    bool isThreadSafe() const { return thread_safe_; }
    krThread::MutexOp* getMutexOp() { return &mutex_op_; }

    bool anyDamaged() const;
    ilTile previewEntireDamaged() const;
    bool getNextDamagedTile(ilTile& out);
    void damageTile(const ilTile& t);
    void resetDamagedTile();

    // The relaxed load gives an untorn count but orders no other memory: reading 0 here does not
    // by itself make pixels written by another thread visible.
    static int InOperation() { return OperationCount_.load(std::memory_order_relaxed); }
    static Observable* GetOperationObservable() { return &OperationObservable_; }

    // Packed forms of the scale and offset, red in the low byte.
    uint32_t packedScale() const { return packed_scale_; }
    uint32_t packedOffset() const { return packed_offset_; }
    const float* scale() const { return scale_; }
    const float* offset() const { return offset_; }
    // Hands out the bare pointer without adding a reference; it is null while no delegate is set.
    PaintOps* delegate() const { return rep_; }

protected:
    PaintOps();
    virtual PaintOps* make_letter_(kr::TempReference<ilImage> target);
    void set_rep_(PaintOps* rep, int owns);
    PaintOps* get_rep_() const { return rep_; }
    virtual void MarkerInfoCopy(PaintOps* to);
    // Called on every painter of a chain by requestThreadSafety.
    virtual void thread_safety_changed_(bool on) { (void)on; }
    void set_background_color_(uint32_t rgba);
    PaintOps* last_in_chain_();
    const PaintOps* last_in_chain_() const;
    // Locks and unlocks the paint mutex through this painter's handle.
    void paint_lock_();
    void paint_unlock_();

    static krThread::Mutex s_mutex;

    float scale_[4] = {1, 1, 1, 1};
    float offset_[4] = {0, 0, 0, 0};
    // The defaults agree with the float arrays above: four scales of 1 are four bytes of 255, and
    // four offsets of 0 are 0. The getters return each form as stored, so a change to one must
    // renew the other.
    uint32_t packed_scale_ = 0xFFFFFFFFu;
    uint32_t packed_offset_ = 0;
    kr::TempReference<ilImage> target_;
    int* writable_ = nullptr;
    int application_mode_ = 0;
    bool thread_safe_ = false;
    krThread::MutexOp mutex_op_;
    // Corner, then size: until a rectangle is set, this spans -2000 to 1999 in both x and y.
    ilTile clip_rect_{-2000, -2000, 0, 4000, 4000, 1};
    PaintOps* rep_ = nullptr;
    int owns_rep_ = 0;
    CheckAllDamageControl damage_;
    float blend_opacity_ = 0.0f;

private:
    // Painters on helper threads begin and end operations too.
    static std::atomic<int> OperationCount_;
    static Observable OperationObservable_;
};
