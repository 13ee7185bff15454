/*
 * Passes painting calls down a chain of delegates linked by rep_, ending in a painter that does
 * the work. A forward with no delegate left returns -1, null or a default. A painter built on a
 * target owns its letter, while one given a delegate may merely borrow it. Damage is kept at the
 * end of the chain, so each painter in it sees the same list. The operation count and the paint
 * mutex are shared by all painters.
 */
#include "RasterEngine/BrushEngine/PaintOps.h"

#include "RasterEngine/BrushEngine/ImagePaintObj.h"
#include "RasterEngine/BrushEngine/SoftPaintOps.h"
#include "RasterEngine/BrushEngine/Stamp.h"
#include "RasterEngine/BrushEngine/StampCache.h"
#include "RasterEngine/ImageGraph/ilWQMImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

// Each painter's mutex_op_ works on this one mutex, so thread-safe painters wait for each other
// even when their targets differ.
krThread::Mutex PaintOps::s_mutex(true);
std::atomic<int> PaintOps::OperationCount_{0};
Observable PaintOps::OperationObservable_;

PaintOps::PaintOps() : mutex_op_(s_mutex, true) {}

PaintOps::PaintOps(kr::TempReference<ilImage> target, short make_painter)
    : target_(target), mutex_op_(s_mutex, true)
{
    // A letter has to be constructed with make_painter 0, or building it would ask for another
    // letter without end. It then ends the chain and holds the four channel flags itself.
    if (make_painter)
        set_rep_(make_letter_(target), 1);
    else
        writable_ = new int[4]{1, 1, 1, 1};
}

PaintOps::~PaintOps()
{
    target_.release();
    set_rep_(nullptr, 0);
    delete[] writable_;
    writable_ = nullptr;
    // mutex_op_ lets go of the paint mutex if it still holds it.
}

PaintOps* PaintOps::make_letter_(kr::TempReference<ilImage> target) { return new SoftPaintOps(target); }

// Replaces the delegate. An owned one is deleted first, so rep must not be the owned delegate
// already in place. A borrowed one is left alone when another takes its place, and unlinked when
// rep is null.
void PaintOps::set_rep_(PaintOps* rep, int owns)
{
    if (owns_rep_ && rep_) {
        delete rep_;
        rep_ = nullptr;
    }
    if (!rep && rep_) {
        // Not ours: unlink the chain below without deleting it.
        rep_->target_.release();
        // Applies the same rules one level down, where a letter that the borrowed painter owns is
        // deleted. The borrowed painter itself survives, without target or delegate.
        rep_->set_rep_(nullptr, 0);
    }
    owns_rep_ = owns;
    rep_ = rep;
}

// The chain must not form a loop, or this walk would not end.
PaintOps* PaintOps::last_in_chain_()
{
    PaintOps* p = this;
    while (p->rep_)
        p = p->rep_;
    return p;
}

const PaintOps* PaintOps::last_in_chain_() const
{
    const PaintOps* p = this;
    while (p->rep_)
        p = p->rep_;
    return p;
}

void PaintOps::paint_lock_()
{
    if (thread_safe_)
        mutex_op_.lock();
}

void PaintOps::paint_unlock_()
{
    // The isLocked test lets an unlock pass if thread safety was switched on after the matching
    // lock call did nothing. Switching it off between lock and unlock skips the unlock.
    if (thread_safe_ && mutex_op_.isLocked())
        mutex_op_.unlock();
}

// ---------------------------------------------------------------- forwards

int PaintOps::set_writable(int a, int b, int c, int d) { return rep_ ? rep_->set_writable(a, b, c, d) : -1; }
// This forward and those like it return -1 when there is no delegate. Subclasses call them by
// qualified name to reach the delegate past their own override.
int PaintOps::set_writable(const int* f) { return rep_ ? rep_->set_writable(f) : -1; }
int PaintOps::set_stamp(kr::Reference<Stamp> s) { return rep_ ? rep_->set_stamp(s) : -1; }
int PaintOps::draw_stamps(XYStream& pts, float (*cb)()) { return rep_ ? rep_->draw_stamps(pts, cb) : -1; }
int PaintOps::draw_stamps(const ilXYobj* pts, int n, float (*cb)()) { return rep_ ? rep_->draw_stamps(pts, n, cb) : -1; }

void PaintOps::reset()
{
    if (rep_) {
        kr::Reference<Stamp> s = rep_->get_stamp();
        if (s)
            s->set_identity_xform();
    }
    // The cache is a shared instance, so other painters' stamps lose their entries as well; it is
    // cleared even without a delegate.
    StampImplCache::instance()->clear();
}

void PaintOps::set_application_mode(int mode, Layer*)
{
    application_mode_ = mode;
    // Mode 0 is the usual premultiplied over. Any other mode drops the source colour and only
    // reduces the target: a source alpha of 0.25 leaves 75 percent of it.
    blend_func(mode ? BlendState::BlendZero : BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
}

int PaintOps::blend_func(BlendFactor s, BlendFactor d) { return rep_ ? rep_->blend_func(s, d) : -1; }
int PaintOps::rect_read(int x, int y, int w, int h, void* px, const ilConfig* c)
{
    return rep_ ? rep_->rect_read(x, y, w, h, px, c) : -1;
}
int PaintOps::rect_write(int x, int y, int w, int h, void* px, const ilConfig* c)
{
    return rep_ ? rep_->rect_write(x, y, w, h, px, c) : -1;
}
int PaintOps::rect_copy(int x, int y, int w, int h, kr::TempReference<ilImage> src, int sx, int sy,
                        const ilConfig* c, float xs, float ys)
{
    return rep_ ? rep_->rect_copy(x, y, w, h, src, sx, sy, c, xs, ys) : -1;
}
int PaintOps::tile_copy(const ilTile& t, kr::TempReference<ilImage> src, const ilConfig* c)
{
    return rep_ ? rep_->tile_copy(t, src, c) : -1;
}
// The delegate's target takes precedence over target_, so retarget has to update both.
kr::TempReference<ilImage> PaintOps::target_img() { return rep_ ? rep_->target_img() : target_; }

ilTile PaintOps::getUnMaskedBounds()
{
    if (rep_)
        return rep_->getUnMaskedBounds();
    ilWQMImage* w = dynamic_cast<ilWQMImage*>(target_.get());
    // A null target, or one that is not an ilWQMImage, gives a default tile.
    return w ? w->getBounds() : ilTile();
}

// With no delegate s and d stay untouched, which is why callers set them beforehand.
int PaintOps::get_blend_func(BlendFactor& s, BlendFactor& d) { return rep_ ? rep_->get_blend_func(s, d) : -1; }

void PaintOps::BeginOperation()
{
    // Each level of the chain that comes through here adds one, so a painter with one such
    // delegate adds two.
    ++OperationCount_;
    if (rep_)
        rep_->BeginOperation();
}

void PaintOps::EndOperation()
{
    --OperationCount_;
    // Levels with a delegate return here, so only the end of the chain looks at the count, after
    // the levels above have taken off theirs.
    if (rep_) {
        rep_->EndOperation();
        return;
    }
    if (OperationCount_.load(std::memory_order_relaxed) < 0) {
        OperationCount_.store(0, std::memory_order_relaxed);
        OperationObservable_.notify();
    }
}

kr::TempReference<ilImage> PaintOps::dst_copy_img() const { return rep_ ? rep_->dst_copy_img() : nullptr; }
void PaintOps::dst_copy_img(kr::TempReference<ilImage> img)
{
    if (rep_)
        rep_->dst_copy_img(img);
}
void PaintOps::SetMaskBlend(bool on)
{
    if (rep_)
        rep_->SetMaskBlend(on);
}
bool PaintOps::IsMaskBlend() { return rep_ ? rep_->IsMaskBlend() : false; }

kr::TempReference<ilWQMImage> PaintOps::GetMaskedTargetImg(const ilTile& t)
{
    if (rep_)
        return rep_->GetMaskedTargetImg(t);
    return dynamic_cast<ilWQMImage*>(target_.get());
}

const int* PaintOps::get_writable() const { return rep_ ? static_cast<const PaintOps*>(rep_)->get_writable() : writable_; }
const int* PaintOps::get_writable(int& channels)
{
    if (rep_)
        return rep_->get_writable(channels);
    // The count is the target's channel number and can be below the four flags stored; it is 0
    // without a target.
    channels = target_.isNull() ? 0 : target_->getNumChans();
    return writable_;
}
kr::Reference<Stamp> PaintOps::get_stamp() const { return rep_ ? rep_->get_stamp() : nullptr; }
kr::TempReference<ilImage> PaintOps::src_alpha_img() const { return rep_ ? rep_->src_alpha_img() : nullptr; }
void PaintOps::src_alpha_img(kr::TempReference<ilImage> img)
{
    if (rep_)
        rep_->src_alpha_img(img);
}
int PaintOps::rect_fill(int x, int y, int w, int h, void* px, const ilConfig* c)
{
    return rep_ ? rep_->rect_fill(x, y, w, h, px, c) : -1;
}
int PaintOps::tile_fill(const ilTile& t, void* px, const ilConfig* c) { return rep_ ? rep_->tile_fill(t, px, c) : -1; }
bool PaintOps::IsMarkerBlend() { return rep_ ? rep_->IsMarkerBlend() : false; }
void PaintOps::SetMarkerBlend(bool on)
{
    if (rep_)
        rep_->SetMarkerBlend(on);
}
float PaintOps::MarkerWetness() { return rep_ ? rep_->MarkerWetness() : 0.5f; }
void PaintOps::SetMarkerWetness(float w)
{
    if (rep_)
        rep_->SetMarkerWetness(w);
}

void PaintOps::SetScaleAndOffset(float sr, float sg, float sb, float sa, float orr, float og, float ob, float oa)
{
    // Only the end of the chain stores the values; the levels above just pass them on.
    if (rep_) {
        rep_->SetScaleAndOffset(sr, sg, sb, sa, orr, og, ob, oa);
        return;
    }
    const float in[8] = {sr, sg, sb, sa, orr, og, ob, oa};
    float v[8];
    // Clamping keeps each packed value within its byte; 2.0 would give 510 and spill into the next
    // channel.
    for (int i = 0; i < 8; ++i)
        v[i] = in[i] < 0 ? 0.f : (in[i] > 1 ? 1.f : in[i]);
    uint32_t ps = 0, po = 0;
    for (int i = 0; i < 4; ++i) {
        scale_[i] = v[i];
        offset_[i] = v[4 + i];
        // Red goes in the low byte and fractions are cut off: a scale of 1, 0.5, 0, 1 packs as
        // 255, 127, 0, 255, or 0xFF007FFF.
        ps |= uint32_t(int(v[i] * 255.0f)) << (8 * i);
        po |= uint32_t(int(v[4 + i] * 255.0f)) << (8 * i);
    }
    packed_scale_ = ps;
    packed_offset_ = po;
}

kr::TempReference<ilSmartImage> PaintOps::GetLowOrderBitImage() { return rep_ ? rep_->GetLowOrderBitImage() : nullptr; }
void PaintOps::SetLowOrderBitImage(kr::TempReference<ilSmartImage> img)
{
    if (rep_)
        rep_->SetLowOrderBitImage(img);
}
void PaintOps::setStrokeVisibleRect(ilTileManager& t)
{
    if (rep_)
        rep_->setStrokeVisibleRect(t);
}
void PaintOps::SetChannelLock(unsigned l)
{
    if (rep_)
        rep_->SetChannelLock(l);
}
unsigned PaintOps::GetChannelLock() { return rep_ ? rep_->GetChannelLock() : 0; }
void PaintOps::MarkerInfoCopy(PaintOps*) {}

// ---------------------------------------------------------------- own work

void PaintOps::retarget(kr::TempReference<ilImage> image, bool keep_low_bits, bool keep_painter)
{
    kr::TempReference<ilSmartImage> lo = GetLowOrderBitImage();
    // Without both an old and a new image nothing can be kept, so the letter is rebuilt.
    if (image.isNull() || target_.isNull())
        keep_low_bits = keep_painter = false;
    if (!lo.isNull()) {
        // A null image has already cleared keep_low_bits, so the first test stops getNumChans from
        // being called on it.
        if (!keep_low_bits || lo->getNumChans() != image->getNumChans()) {
            SetLowOrderBitImage(nullptr);
            // Dropping the local reference as well keeps the image from being handed to the new
            // letter further down.
            lo.release();
        }
    }
    if (keep_low_bits && keep_painter) {
        // The letter stays and only its target changes, so its stamp, blend and flags need no
        // copying.
        PaintOps* p = rep_ ? rep_ : this;
        p->target_ = image;
        if (p != this)
            target_ = image;
        return;
    }
    PaintOps* n = make_letter_(image);
    // The old letter has to live until its state is read; set_rep_ at the end deletes it if it is
    // owned.
    PaintOps* old = rep_ ? rep_ : nullptr;
    if (old) {
        if (old->IsMarkerBlend())
            old->MarkerInfoCopy(n);
        int oldCh = 0;
        const int* f = old->get_writable(oldCh);
        const int newCh = image.isNull() ? 0 : image->getNumChans();
        int flags[4];
        // A channel missing on either side becomes writable: old flags 1, 0, 1 on a three-channel
        // image turn into 1, 0, 1, 1 for four channels.
        for (int i = 0; i < 4; ++i)
            flags[i] = (i < newCh && f && i < oldCh) ? f[i] : 1;
        n->set_writable(flags);
        n->set_stamp(old->get_stamp());
        BlendFactor s = BlendState::BlendOne, d = BlendState::BlendZero;
        old->get_blend_func(s, d);
        n->blend_func(s, d);
        n->SetMarkerBlend(old->IsMarkerBlend());
        n->SetMaskBlend(old->IsMaskBlend());
        // Damage records do not move to the new letter, so a caller that needs them must take them
        // out before retargeting.
        n->clip_rect_ = old->clip_rect_;
    }
    if (!lo.isNull())
        n->SetLowOrderBitImage(lo);
    target_ = image;
    set_rep_(n, 1);
}

// The clip lives one level down, not at the end of the chain, and retarget copies it from that
// same level.
void PaintOps::SetBrushClippingRect(const ilTile& t) { (rep_ ? rep_ : this)->clip_rect_ = t; }
ilTile PaintOps::GetBrushClippingRect() const { return (rep_ ? rep_ : this)->clip_rect_; }

void PaintOps::requestThreadSafety(bool on)
{
    // Each level has its own flag and hook, so the whole chain is walked.
    for (PaintOps* p = this; p; p = p->rep_) {
        p->thread_safe_ = on;
        p->thread_safety_changed_(on);
    }
}

bool PaintOps::anyDamaged() const { return last_in_chain_()->damage_.anyDamaged(); }
ilTile PaintOps::previewEntireDamaged() const { return last_in_chain_()->damage_.previewEntireDamaged(); }

bool PaintOps::getNextDamagedTile(ilTile& out)
{
    PaintOps* p = last_in_chain_();
    if (!p->damage_.anyDamaged())
        return false;
    out = p->damage_.nextDamaged();
    return true;
}

// A masking painter and its delegate share this list, so a reset through either one empties it for
// both.
void PaintOps::damageTile(const ilTile& t) { last_in_chain_()->damage_.damage(t); }
void PaintOps::resetDamagedTile() { last_in_chain_()->damage_.resetDamaged(); }

void PaintOps::set_background_color_(uint32_t rgba)
{
    kr::Reference<Stamp> s = get_stamp();
    if (!s)
        return;
    kr::Reference<ImagePaintObj> src = s->get_source();
    if (!src)
        return;
    kr::Reference<ilImage> img = src->image(0, 0);
    if (!img)
        return;
    img->resetCheck();
    const ilPixel& fill = img->getFill();
    // Packs the current fill with red in the low byte, as rgba is: 255, 128, 0, 255 gives
    // 0xFF0080FF.
    uint32_t cur = 0;
    for (int i = 0; i < 4 && i < fill.nc(); ++i)
        cur |= uint32_t(uint8_t(fill.getElem(i))) << (8 * i);
    // An equal colour leaves the stamp alone. A fill of fewer than four channels is always
    // replaced, since it cannot hold the alpha.
    if (fill.nc() >= 4 && cur == rgba)
        return;
    const uint8_t bytes[4] = {uint8_t(rgba), uint8_t(rgba >> 8), uint8_t(rgba >> 16), uint8_t(rgba >> 24)};
    img->setFill(ilPixel(ilTypeUChar, 4, bytes));
    // Hands the stamp the same source again now that its image's fill has changed.
    s->set_source(src);
}
