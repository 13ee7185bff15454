/*
 * Blends stamp dabs, image copies and solid fills into a paged target image, under a write mask, a
 * blend function and optional extra low-order bytes. Dabs run between begin_dabs_ and end_dabs_:
 * the active stamp implementation puts each one, and blend_dab_ writes the pieces through a small
 * cache of locked pages that outlives the single dab. Copies and fills meet in copy_or_blend_,
 * which picks a plain copy, no work, or a page by page blend with or without scaling. Damage is
 * reported after the pixels are written. The paint mutex is taken per operation, and the cur_
 * fields tell the channel lock passes which page is being blended.
 */
#include "RasterEngine/BrushEngine/SoftPaintOps.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "RasterEngine/BrushEngine/Stamp.h"
#include "RasterEngine/BrushEngine/StampImg.h"
#include "RasterEngine/BrushEngine/StampImpl.h"
#include "RasterEngine/ImageGraph/ilConstImg.h"
#include "RasterEngine/ImageGraph/ilMemoryImg.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

int SoftPaintOps::high_quality_ = 1;

namespace {

// Holds the paint mutex through the painter's handle when it asked for
// thread safety; released on every way out. Nested operations (a tile fill
// that copies) take it once, so that the dispatch's release really lets
// other painters in and nothing stays locked afterwards.
class SoftPaintLock {
public:
    // on_ records whether this object itself took the lock. If the handle is already locked, on_
    // is false and the destructor leaves the lock to the outer holder.
    SoftPaintLock(bool on, krThread::MutexOp& op) : on_(on && !op.isLocked()), op_(op)
    {
        if (on_)
            op_.lock();
    }
    ~SoftPaintLock()
    {
        // Asked again because mutex_op_(0) may have released the handle in the meantime; a second
        // unlock would then have no lock to match it.
        if (on_ && op_.isLocked())
            op_.unlock();
    }
    SoftPaintLock(const SoftPaintLock&) = delete;
    SoftPaintLock& operator=(const SoftPaintLock&) = delete;

private:
    bool on_;
    krThread::MutexOp& op_;
};

// A page locked for one call, released when the holder goes.
struct SoftLockedPage {
    BlendState* owner = nullptr;
    ilImage* image = nullptr;
    ilPage* page = nullptr;
    ilTile rect;  // the page's pixels, in the image's coordinates
    // Has to be called on each way out, since the struct has no destructor. Copies share the page
    // but not the reset to null, so exactly one of them may release it.
    void release()
    {
        if (page)
            owner->unlock_image_page_(image, page);
        page = nullptr;
    }
};

// On failure a page that came back with the error is released here, so callers have nothing to
// undo for it. Success with a null page is possible: rect is then not set, and callers test page
// before they read.
ilStatus softLockPage(BlendState* owner, ilImage* img, int x, int y, int mode, SoftLockedPage& out)
{
    ilStatus st = ilStatusOk;
    out.owner = owner;
    out.image = img;
    out.page = owner->lock_image_page_(img, x, y, st, mode);
    if (st != ilStatusOk) {
        out.release();
        return st;
    }
    const int pw = img->getPageSizeX(), ph = img->getPageSizeY();
    if (out.page)
        out.rect = ilTile(out.page->pos.x, out.page->pos.y, 0, pw, ph, 1);
    return ilStatusOk;
}

// Page origin of a coordinate.
inline int softPageOrigin(int v, int size)
{
    if (size <= 0)
        return v;
    // Division truncates towards zero, so negative coordinates need one step down to reach the
    // page that holds them. With size 128, -5 gives q = 0, then -1, origin -128; -128 divides
    // evenly and stays -128.
    int q = v / size;
    if (v % size != 0 && v < 0)
        --q;
    return q * size;
}

// The parts of a that lie outside b (at most four).
int softSubtract(const ilTile& a, const ilTile& b, ilTile out[4])
{
    const ilTile in(a, b);
    // Without an overlap the whole of a is the one part, or there is none when a is empty itself.
    if (in.empty()) {
        out[0] = a;
        return a.empty() ? 0 : 1;
    }
    int n = 0;
    // The strips above and below take the full width, those at the sides just the rows of the
    // overlap, so no pixel lands in two parts and gets blended twice. For a 10x10 tile with a 2x2
    // hole at (4,4) the parts hold 40 + 40 + 8 + 8 = 96 pixels.
    if (in.y > a.y)
        out[n++] = ilTile(a.x, a.y, 0, a.nx, in.y - a.y, 1);
    if (in.y + in.ny < a.y + a.ny)
        out[n++] = ilTile(a.x, in.y + in.ny, 0, a.nx, a.y + a.ny - (in.y + in.ny), 1);
    if (in.x > a.x)
        out[n++] = ilTile(a.x, in.y, 0, in.x - a.x, in.ny, 1);
    if (in.x + in.nx < a.x + a.nx)
        out[n++] = ilTile(in.x + in.nx, in.y, 0, a.x + a.nx - (in.x + in.nx), in.ny, 1);
    return n;
}

// Packs up to four fill elements into one pixel word, element 0 in the lowest byte: 1, 2, 3, 4
// become 0x04030201. Elements the fill does not have stay 0.
uint32_t softFillWord(ilImage* src)
{
    const ilPixel& f = src->getFill();
    uint32_t w = 0;
    for (int i = 0; i < 4 && i < f.nc(); ++i)
        w |= uint32_t(uint8_t(f.getElem(i))) << (8 * i);
    return w;
}

// Rounds halves away from zero, as the cast truncates: 2.5 becomes 3 and -2.5 becomes -3.
inline int softRound(float v) { return int(v < 0 ? v - 0.5f : v + 0.5f); }

// Whether every coverage byte of the w x h block is zero.
bool softCoverageEmpty(const uint8_t* cov, int stride, int w, int h)
{
    for (int r = 0; r < h; ++r) {
        const uint8_t* row = cov + int64_t(r) * stride;
        if (std::any_of(row, row + w, [](uint8_t c) { return c != 0; }))
            return false;
    }
    return true;
}

// Damage of a run of dabs, merged per page: consecutive dabs whose centres
// lie on one page of the target make one record, the box around them, so
// that the damage list is asked once per page rather than once per dab.
class SoftDabDamage {
public:
    // A page size that is not positive is replaced by 128. softPageOrigin would otherwise return
    // the coordinate itself, and dabs would merge only when their centres coincide.
    SoftDabDamage(PaintOps& painter, int pw, int ph)
        : painter_(painter), pw_(pw > 0 ? pw : 128), ph_(ph > 0 ? ph : 128)
    {
    }
    // Reports the last open box, also when the run of dabs stopped on an error.
    ~SoftDabDamage() { flush(); }
    SoftDabDamage(const SoftDabDamage&) = delete;
    SoftDabDamage& operator=(const SoftDabDamage&) = delete;

    void add(const ilTile& t)
    {
        // An empty tile goes straight through. Merged, its position would stretch the pending box
        // towards a place where nothing was painted.
        if (t.nx <= 0 || t.ny <= 0) {
            painter_.damageTile(t);
            return;
        }
        // The centre decides the page, not the corner: with pages of 128, a dab at x = 120 that is
        // 20 wide has its centre at 130 and counts for the page at 128.
        const int cx = softPageOrigin(t.x + t.nx / 2, pw_), cy = softPageOrigin(t.y + t.ny / 2, ph_);
        if (pending_ && cx == cx_ && cy == cy_) {
            const int64_t x0 = std::min(box_.x, t.x), y0 = std::min(box_.y, t.y);
            // The far edges are summed in 64 bits, so a tile close to the int limit does not
            // overflow before the comparison.
            const int64_t x1 = std::max(int64_t(box_.x) + box_.nx, int64_t(t.x) + t.nx);
            const int64_t y1 = std::max(int64_t(box_.y) + box_.ny, int64_t(t.y) + t.ny);
            box_.x = int(x0);
            box_.y = int(y0);
            box_.nx = int(x1 - x0);
            box_.ny = int(y1 - y0);
            return;
        }
        // A dab on another page closes the open box first, so records reach the painter in the
        // order of the dabs.
        flush();
        box_ = t;
        cx_ = cx;
        cy_ = cy;
        pending_ = true;
    }
    void flush()
    {
        if (pending_)
            painter_.damageTile(box_);
        pending_ = false;
    }

private:
    PaintOps& painter_;
    int pw_, ph_;
    bool pending_ = false;
    int cx_ = 0, cy_ = 0;
    ilTile box_;
};

}  // namespace

SoftPaintOps::SoftPaintOps(kr::TempReference<ilImage> target)
{
    target_ = target;
    // The flags must exist before make_writemask_ reads them; four ones give the mask 0xFFFFFFFF.
    writable_ = new int[4]{1, 1, 1, 1};
    marker_wetness_ = 0.5f;
    fill_img_ = new ilConstImg();
    make_writemask_();
}

SoftPaintOps::~SoftPaintOps()
{
    // The two implementations are owned here, while stamp_impl_ merely points to one of them and
    // is therefore cleared, not deleted.
    delete sep_impl_;
    delete image_impl_;
    sep_impl_ = nullptr;
    image_impl_ = nullptr;
    stamp_impl_ = nullptr;
}

// ---------------------------------------------------------------- write mask

int SoftPaintOps::set_writable(int a, int b, int c, int d)
{
    // The last three flags are taken just for a four-channel target; otherwise their earlier
    // values stay in place.
    writable_[0] = a;
    if (!target_.isNull() && target_->getNumChans() == 4) {
        writable_[1] = b;
        writable_[2] = c;
        writable_[3] = d;
    }
    make_writemask_();
    return 0;
}

int SoftPaintOps::set_writable(const int* f)
{
    // Reads no more flags than the target has channels, up to four. With a null list or no target
    // the flags stay as they are, and the mask is rebuilt from them.
    const int n = target_.isNull() ? 0 : std::min(4, target_->getNumChans());
    for (int i = 0; i < n && f; ++i)
        writable_[i] = f[i];
    make_writemask_();
    return 0;
}

// Turns the flags into a byte mask with channel 0 in the top byte: flags 1, 0, 1, 1 give
// 0xFF00FFFF. Bytes beyond the target's channels stay 0xFF, so a fully writable one-channel target
// still has the mask 0xFFFFFFFF that the direct copy and fill ask for.
void SoftPaintOps::make_writemask_()
{
    const int n = target_.isNull() ? 4 : std::min(4, target_->getNumChans());
    uint32_t m = 0xFFFFFFFFu;
    for (int i = 0; i < n; ++i)
        if (!writable_[i])
            m &= ~(0xFFu << (8 * (3 - i)));
    write_mask_ = m;
}

// ---------------------------------------------------------------- stamps

bool SoftPaintOps::uses_separable() const
{
    // The first test keeps two null pointers, no stamp set and no separable implementation made,
    // from counting as a match.
    return stamp_impl_ && stamp_impl_ == static_cast<StampImpl*>(sep_impl_);
}

// The new implementation receives the stamp before the old one is told to let go by a null stamp.
// If the implementation stays the same it just gets the new stamp, and a null impl leaves the
// painter without one.
void SoftPaintOps::switch_stamp_impl_(StampImpl* impl, kr::Reference<Stamp> s)
{
    if (impl)
        impl->implement(s);
    if (impl != stamp_impl_) {
        if (stamp_impl_)
            stamp_impl_->implement(nullptr);
        stamp_impl_ = impl;
    }
}

// Chooses between the separable and the image implementation. Both are made on first use and kept,
// so changing back and forth between kinds of stamp does not rebuild them.
int SoftPaintOps::set_stamp(kr::Reference<Stamp> s)
{
    stamp_ = s;
    if (!s) {
        switch_stamp_impl_(nullptr, nullptr);
        return 0;
    }
    bool separable = s->get_method() == SrcToStampSeparable;
    if (!separable) {
        // A source of one pixel also takes the separable road, whatever method the stamp names.
        kr::TempReference<ilImage> src = s->get_il_source();
        separable = !src.isNull() && src->getXsize() == 1 && src->getYsize() == 1;
    }
    StampImpl* impl;
    if (separable) {
        if (!sep_impl_)
            sep_impl_ = new SepILStampImpl(s, this);
        impl = sep_impl_;
    } else {
        if (!image_impl_)
            image_impl_ = new ILStampImpl(s, *this);
        impl = image_impl_;
    }
    switch_stamp_impl_(impl, s);
    return stamp_impl_ ? stamp_impl_->implemented() : 0;
}

// Puts dabs until one returns a nonzero status, which becomes the result. Returns -1 when no stamp
// implementation is set and 0 for an empty list.
int SoftPaintOps::draw_stamps(const ilXYobj* p, int n, float (*)())
{
    // Has to come before begin_dabs_, which picks up the low-order image for the whole run of
    // dabs.
    AllocateLowOrderBits();
    if (!stamp_impl_)
        return -1;
    if (n < 1)
        return 0;
    // Also sets the page size that the damage merging below is built with.
    begin_dabs_();
    int r = stamp_impl_->begin_put();
    {
        // The inner block ends the damage object's life, and so reports its last box, before
        // end_put is called.
        SoftDabDamage damage(*this, dab_pw_, dab_ph_);
        for (int i = 0; r == 0 && i < n; ++i) {
            ilTile t(0, 0, 0, 0, 0, 1);
            r = stamp_impl_->put(p[i].x - 0.5f, p[i].y - 0.5f, t);
            damage.add(t);
        }
    }
    stamp_impl_->end_put();
    end_dabs_();
    return r;
}

// Like the array version, but drops points that cannot matter before they cost a put: first those
// outside clip_rect_, then those whose dab square misses the visible region of the stroke.
int SoftPaintOps::draw_stamps(XYStream& pts, float (*)())
{
    AllocateLowOrderBits();
    if (!stamp_impl_)
        return -1;
    const ilTile b = clip_rect_;
    const float radius = stamp_ ? stamp_->get_radius() : 0.0f;
    begin_dabs_();
    int r = stamp_impl_->begin_put();
    SoftDabDamage damage(*this, dab_pw_, dab_ph_);
    ilXYobj p;
    while (r == 0 && pts.next(p)) {
        // The test is written as a negated "inside", so a point with a NaN coordinate is skipped
        // too. For a clip from 0 with width 100, x is accepted above -1 and below 102.
        if (!(p.x > float(b.x) - 1 && p.x < float(b.x + b.nx) + 2 && p.y > float(b.y) - 1 &&
              p.y < float(b.y + b.ny) + 2))
            continue;
        if (!stroke_visible_.isEmpty()) {
            // The square around the dab, truncated to whole pixels: radius 3 at x = 10 starts at
            // int(6.5) = 6 and is 6 wide, so it spans 6 to 11.
            const int side = int(2 * radius);
            const ilTile sq(int(p.x + (-0.5f - radius)), int(p.y + (-0.5f - radius)), 0, side, side, 1);
            if (!stroke_visible_.isIntersected(sq))
                continue;
        }
        ilTile t(0, 0, 0, 0, 0, 1);
        r = stamp_impl_->put(p.x - 0.5f, p.y - 0.5f, t);
        if (r != 0)
            break;
        damage.add(t);
    }
    // The damage object lives until the function returns, so its last box is sent by hand to keep
    // the order of the other version: damage first, then end_put.
    damage.flush();
    stamp_impl_->end_put();
    end_dabs_();
    return r;
}

// ---------------------------------------------------------------- dab road

void SoftPaintOps::begin_dabs_()
{
    // A nested call keeps the outer one's pages.
    if (holding_)
        return;
    // Set before the target is examined, so end_dabs_ also closes a run that had no target.
    holding_ = true;
    dab_target_ok_ = false;
    dab_low_ = nullptr;
    dab_colour_ = nullptr;
    if (target_.isNull())
        return;
    ilImage* t = target_.get();
    dab_pw_ = t->getPageSizeX();
    dab_ph_ = t->getPageSizeY();
    // blend_dab_ addresses pixels as 32-bit words and does not test this flag itself, so it must
    // hold before dabs are sent there.
    dab_target_ok_ = t->getNumChans() == 4 && t->getDataType() == ilTypeUChar && dab_pw_ > 0 && dab_ph_ > 0;
    // Dabs on a smart image are clipped just when it has forced bounds; other images are clipped
    // to their own size, starting at 0,0.
    dab_clip_ = false;
    if (t->getImageType() == ilImageTypeSmart) {
        ilSmartImage* smart = static_cast<ilSmartImage*>(t);
        if (smart->IsForcedBounds()) {
            smart->GetForcedBounds(dab_bounds_);
            dab_clip_ = true;
        }
    } else {
        dab_bounds_ = ilTile(0, 0, 0, t->getXsize(), t->getYsize(), 1);
        dab_clip_ = true;
    }
    // The low-order page is addressed with the target page's origin and stride, so an image with
    // another page size cannot be used and the dabs go without it.
    if (!low_bits_.isNull() && low_bits_->getPageSizeX() == dab_pw_ && low_bits_->getPageSizeY() == dab_ph_)
        dab_low_ = low_bits_.get();
}

// holding_ is a flag and not a count: the first call ends the run and gives the pages back, even
// if begin_dabs_ was called more than once.
void SoftPaintOps::end_dabs_()
{
    if (!holding_)
        return;
    holding_ = false;
    dab_colour_ = nullptr;
    if (held_count_ > 0) {
        // The mutex was free between dabs while the pages stayed locked, so it is taken again for
        // handing them back.
        SoftPaintLock lock(PaintOps::thread_safe_, PaintOps::mutex_op_);
        release_held_pages_();
    }
}

void SoftPaintOps::release_held_pages_()
{
    for (int i = 0; i < held_count_; ++i) {
        unlock_image_page_(held_[i].image, held_[i].page);
        // Emptied so that a later lookup cannot match a page that is no longer locked.
        held_[i] = HeldPage();
    }
    held_count_ = 0;
    held_next_ = 0;
}

// Returns the data of the page at origin x, y, from the cache or by locking it. A page that came
// back null is remembered as well and yields null data with an ok status, so callers test data
// separately.
ilStatus SoftPaintOps::held_page_(ilImage* image, int x, int y, void*& data, const ilImage* keep)
{
    for (int i = 0; i < held_count_; ++i) {
        const HeldPage& h = held_[i];
        if (h.image == image && h.x == x && h.y == y) {
            data = h.page ? h.page->getData() : nullptr;
            return ilStatusOk;
        }
    }
    data = nullptr;
    ilStatus st = ilStatusOk;
    ilPage* page = lock_image_page_(image, x, y, st, 512);
    if (st != ilStatusOk) {
        // A failed lock leaves the cache untouched; the next request for the page tries again.
        unlock_image_page_(image, page);
        return st;
    }
    // A page is done with once its piece is blended, so the oldest may go
    // even within a dab, but not the page its piece is being blended with.
    int slot = held_count_;
    if (held_count_ < kHeldPages) {
        ++held_count_;
    } else {
        slot = held_next_;
        // In blend_dab_ the target page has just been fetched and its data pointer is in use when
        // the low-order page for the same origin is asked for. Evicting it here would leave that
        // pointer to an unlocked page, so the slot after it is taken instead.
        if (keep && held_[slot].image == keep && held_[slot].x == x && held_[slot].y == y)
            slot = (slot + 1) % kHeldPages;
        held_next_ = (slot + 1) % kHeldPages;
        unlock_image_page_(held_[slot].image, held_[slot].page);
    }
    held_[slot].image = image;
    held_[slot].page = page;
    held_[slot].x = x;
    held_[slot].y = y;
    data = page ? page->getData() : nullptr;
    return ilStatusOk;
}

// Tells whether blend_dab_ may read the colour image's pixels as they are, without conversion. The
// last image that passed is remembered by address for the current run of dabs; begin_dabs_ and
// end_dabs_ forget it.
bool SoftPaintOps::dab_colour_fits(ilImage* colour)
{
    if (!colour || !holding_)
        return false;
    if (colour == dab_colour_)
        return true;
    ilImage* t = target_.get();
    if (colour->getNumChans() != 4 || colour->getDataType() != ilTypeUChar ||
        colour->getCoordSpace() != t->getCoordSpace() || colour->getOrder() != t->getOrder())
        return false;
    dab_colour_ = colour;
    return true;
}

// Blends a w x h block whose first pixel lies at x, y of the target, one page piece at a time.
// Strides count elements, not bytes. Returns -1 for a null colour or a failed page lock, in which
// case earlier pieces are already written, and 0 otherwise, including when clipping leaves
// nothing.
int SoftPaintOps::blend_dab_(int x, int y, int w, int h, const uint32_t* colour, int colour_stride,
                             const uint8_t* cov, int cov_stride)
{
    if (!colour)
        return -1;
    if (w < 1 || h < 1)
        return 0;
    SoftPaintLock lock(PaintOps::thread_safe_, PaintOps::mutex_op_);
    // Zero times source plus one times target changes nothing, so this leaves before the dither
    // moves on.
    if (is_func_(BlendZero, BlendOne))
        return 0;
    // Steps once per dab and ahead of the clipping, so a dab outside the bounds advances the
    // dither just like one inside.
    advance_dither_();
    ilTile rect(x, y, 0, w, h, 1);
    if (dab_clip_)
        rect = ilTile(rect, dab_bounds_);
    if (rect.empty())
        return 0;
    const int pw = dab_pw_, ph = dab_ph_;
    // The usual single-colour dab (coverage over, all channels, no low-order
    // bytes, channel lock or paint mutex) goes straight to the kernel the
    // dispatch would choose for it, with the same dither.
    const bool direct = !BlendState::thread_safe_ && write_mask_ == 0xFFFFFFFFu && !dab_low_ && channel_lock_ != 1 &&
                        single_color_() && is_func_(BlendSrcAlpha, BlendOneMinusSrcAlpha);
    // Pages are mostly a power of two wide: no division then.
    auto origin = [](int v, int size) {
        // Clearing the low bits also rounds negative values down, as softPageOrigin does: for size
        // 128, -5 becomes -128.
        return (size & (size - 1)) == 0 ? int(uint32_t(v) & ~uint32_t(size - 1)) : softPageOrigin(v, size);
    };
    for (int py = origin(rect.y, ph); py < rect.y + rect.ny; py += ph)
        for (int px = origin(rect.x, pw); px < rect.x + rect.nx; px += pw) {
            const ilTile piece(rect, ilTile(px, py, 0, pw, ph, 1));
            if (piece.empty())
                continue;
            // Offset of the piece inside the dab's block; colour and coverage are both indexed
            // from here, as clipping and page borders move the start.
            const int i = piece.x - x, j = piece.y - y;
            // The corners of a round dab's box cover nothing: an over blend
            // leaves such a page as it is, so it is neither locked nor
            // given memory of its own.
            if (direct && softCoverageEmpty(cov + int64_t(j) * cov_stride + i, cov_stride, piece.nx, piece.ny)) {
                dither_used_ = true;  // as the blend of the piece would have
                continue;
            }
            void* tdata = nullptr;
            if (held_page_(target_.get(), px, py, tdata) != ilStatusOk)
                return -1;
            // A page without memory is passed over and is not an error.
            if (!tdata)
                continue;
            if (direct) {
                uint32_t* d = static_cast<uint32_t*>(tdata) + int64_t(piece.y - py) * pw + (piece.x - px);
                // One colour word is enough for the piece, because the direct road requires
                // single_color_().
                over_masked_const_rect_32(d, pw, colour[int64_t(j) * colour_stride + i],
                                          cov + int64_t(j) * cov_stride + i, cov_stride, piece.nx, piece.ny,
                                          bitrevnum_());
                dither_used_ = true;
                continue;
            }
            void* low = nullptr;
            if (dab_low_ && held_page_(dab_low_, px, py, low, target_.get()) != ilStatusOk)
                return -1;
            // The channel lock passes find the page through these three fields and ignore their
            // pointer argument. They are set before the dispatch and the pointers cleared after
            // it, so that a pass outside a blend finds no page.
            cur_page_ = static_cast<uint32_t*>(tdata);
            cur_low_ = static_cast<uint8_t*>(low);
            cur_stride_ = pw;
            blend_it_switch_(piece.x - px, piece.y - py, piece.nx, piece.ny, tdata, pw, 4, write_mask_,
                             colour, colour_stride, 4, i, j, cov, cov_stride, i, j, low, nullptr);
            cur_page_ = nullptr;
            cur_low_ = nullptr;
        }
    return 0;
}

// ---------------------------------------------------------------- blend state

int SoftPaintOps::blend_func(BlendFactor s, BlendFactor d)
{
    BlendState::blend_func(s, d);
    return 0;
}

int SoftPaintOps::get_blend_func(BlendFactor& s, BlendFactor& d)
{
    s = BlendFactor(src_factor_);
    d = BlendFactor(dst_factor_);
    return 0;
}

void SoftPaintOps::BeginOperation()
{
    // The base call comes first, then the low-order image is brought in line with the current
    // stamp and marker state.
    PaintOps::BeginOperation();
    AllocateLowOrderBits();
}

void SoftPaintOps::EndOperation() { PaintOps::EndOperation(); }

void SoftPaintOps::dst_copy_img(kr::TempReference<ilImage> img)
{
    // Only smart images are accepted; null or another kind drops the copy held so far.
    // blend_unscaled_ reads it, page by page at the target's page origins, while mask_blending_ is
    // on.
    if (!img.isNull() && img->getImageType() == ilImageTypeSmart)
        dst_copy_ = img;
    else
        dst_copy_.release();
}

void SoftPaintOps::src_alpha_img(kr::TempReference<ilImage> img)
{
    src_alpha_ = img;
    // A plain pointer to the image held by src_alpha_, so the two have to change together.
    src_alpha_image_ = src_alpha_.get();
}

void SoftPaintOps::SetScaleAndOffset(float sr, float sg, float sb, float sa, float orr, float og, float ob, float oa)
{
    PaintOps::SetScaleAndOffset(sr, sg, sb, sa, orr, og, ob, oa);
    // Both base classes have their own packed scale and offset. The values computed by PaintOps
    // are copied over, or blending would run with the earlier ones.
    BlendState::packed_scale_ = PaintOps::packed_scale_;
    BlendState::packed_offset_ = PaintOps::packed_offset_;
}

void SoftPaintOps::MarkerInfoCopy(PaintOps* to)
{
    to->SetMarkerBlend(marker_blending_);
    to->SetMarkerWetness(marker_wetness_);
}

// Op 0 unlocks, if the handle is locked, and other values lock. Without thread safety it does
// nothing.
void SoftPaintOps::mutex_op_(int op)
{
    if (!PaintOps::thread_safe_)
        return;
    if (op == 0) {
        if (PaintOps::mutex_op_.isLocked())
            PaintOps::mutex_op_.unlock();
    } else {
        PaintOps::mutex_op_.lock();
    }
}

// Returns false and leaves opacity untouched when there is no stamp or its opacity is not munged.
bool SoftPaintOps::held_stamp_opacity_(float& opacity) const
{
    if (!stamp_ || !stamp_->isOpacityMunged())
        return false;
    opacity = stamp_->getRealOpacity();
    return true;
}

// ---------------------------------------------------------------- low-order bits

kr::TempReference<ilSmartImage> SoftPaintOps::GetLowOrderBitImage() { return low_bits_; }

void SoftPaintOps::SetLowOrderBitImage(kr::TempReference<ilSmartImage> img)
{
    if (img.get() == low_bits_.get())
        return;
    // The old image goes first, so an image with another channel count, or a null one, leaves the
    // painter with none.
    low_bits_.release();
    if (!img.isNull() && !target_.isNull() && img->getNumChans() == target_->getNumChans())
        low_bits_ = img;
}

// Creates the low-order image when the stamp or the marker blending needs it and drops it when
// neither does, including one handed in through SetLowOrderBitImage. Without a stamp or target
// nothing changes.
void SoftPaintOps::AllocateLowOrderBits()
{
    if (!stamp_ || target_.isNull())
        return;
    const bool wanted = stamp_->isOpacityMunged() || marker_blending_;
    if (low_bits_.isNull() && wanted) {
        const int c = target_->getNumChans();
        // The low byte extends a channel to 16 bits, and 127 places it about midway in its 8-bit
        // step: a channel of 10 starts as 10 * 256 + 127 = 2687.
        const uint8_t half[4] = {127, 127, 127, 127};
        low_bits_ = new ilSmartImage(ilPixel(ilTypeUChar, c, half));
    } else if (!low_bits_.isNull() && !wanted) {
        low_bits_.release();
    }
}

// ---------------------------------------------------------------- channel lock

void SoftPaintOps::ChannelLockPrePass(uint32_t*, int x, int y, int w, int h)
{
    // Cleared ahead of the tests, because an empty snapshot is what tells the post pass that it
    // has nothing to restore.
    lock_snapshot_.clear();
    lock_snapshot_low_.clear();
    if (!cur_page_ || channel_lock_ != 1 || w <= 0 || h <= 0 || target_.isNull() || target_->getNumChans() != 4)
        return;
    // The rectangle is relative to the page, and the post pass works from these fields, not from
    // its own arguments.
    lock_x_ = x;
    lock_y_ = y;
    lock_w_ = w;
    lock_h_ = h;
    lock_snapshot_.resize(size_t(w) * size_t(h));
    for (int j = 0; j < h; ++j)
        std::memcpy(&lock_snapshot_[size_t(j) * size_t(w)], cur_page_ + int64_t(y + j) * cur_stride_ + x,
                    size_t(w) * 4);
    if (cur_low_) {
        lock_snapshot_low_.resize(size_t(w) * size_t(h) * 4);
        for (int j = 0; j < h; ++j)
            std::memcpy(&lock_snapshot_low_[size_t(j) * size_t(w) * 4],
                        cur_low_ + (int64_t(y + j) * cur_stride_ + x) * 4, size_t(w) * 4);
    }
}

// Gives the blended pixels their old alpha back and scales the new colour to match it, so that
// painting cannot change the opacity of what was there. Does nothing unless the pre pass took a
// snapshot.
void SoftPaintOps::ChannelLockPostPass(uint32_t*, int, int, int, int)
{
    if (lock_snapshot_.empty())
        return;
    const bool withLow = cur_low_ && !lock_snapshot_low_.empty();
    uint8_t scratch[4] = {0, 0, 0, 0};
    for (int j = 0; j < lock_h_; ++j)
        for (int i = 0; i < lock_w_; ++i) {
            uint32_t* d = cur_page_ + int64_t(lock_y_ + j) * cur_stride_ + lock_x_ + i;
            const uint32_t old = lock_snapshot_[size_t(j) * size_t(lock_w_) + size_t(i)];
            uint8_t* low = withLow ? cur_low_ + (int64_t(lock_y_ + j) * cur_stride_ + lock_x_ + i) * 4 : scratch;
            const uint8_t* oldLow =
                withLow ? &lock_snapshot_low_[(size_t(j) * size_t(lock_w_) + size_t(i)) * 4] : scratch;
            // Alpha is compared in 16 bits, the pixel's alpha byte above the low-order one, or
            // above 0 when there is no low-order page.
            const uint32_t aOld = ((old >> 24) << 8) | oldLow[3];
            const uint32_t aNew = ((*d >> 24) << 8) | low[3];
            // A new alpha of 0 cannot be divided by; the pixel stays as the blend left it.
            if (aNew == 0)
                continue;
            // Ratio of old to new alpha with 65536 as 1. Old alpha 128 and new alpha 255, low
            // bytes 0, give 32768 * 65536 / 65280 = 32896. A channel of 200, or 51200 in 16 bits,
            // then becomes 25700: byte 100 and low byte 100. The cap keeps colour from being
            // raised where the blend lowered alpha.
            uint32_t l = uint32_t((uint64_t(aOld) * 65536u) / aNew);
            if (l > 65536)
                l = 65536;
            uint32_t out = 0;
            const uint8_t oldLowAlpha = oldLow[3];
            for (int c = 0; c < 3; ++c) {
                const uint32_t v = (((*d >> (8 * c)) & 0xFF) << 8) | low[c];
                const uint32_t s = (v * l) >> 16;
                out |= ((s >> 8) & 0xFF) << (8 * c);
                low[c] = uint8_t(s);
            }
            out |= old & 0xFF000000u;
            low[3] = oldLowAlpha;
            *d = out;
        }
    // Emptied so that a post pass without a new pre pass does not apply this snapshot again.
    lock_snapshot_.clear();
    lock_snapshot_low_.clear();
}

// ---------------------------------------------------------------- rectangles

int SoftPaintOps::rect_read(int x, int y, int w, int h, void* px, const ilConfig* cfg)
{
    // The block keeps the target's coordinates on both sides, so px receives pixel x, y as its
    // first one.
    if (target_.isNull())
        return -1;
    return target_->getSubTile3D(x, y, 0, w, h, 1, px, x, y, 0, w, h, 1, cfg) == ilStatusOk ? 0 : -1;
}

int SoftPaintOps::rect_write(int x, int y, int w, int h, void* px, const ilConfig* cfg)
{
    if (target_.isNull())
        return -1;
    if (w < 1 || h < 1)
        return 0;
    ilConfig own(target_.get());
    // Fields that cfg leaves undefined are taken from the target, so a partial configuration is
    // enough to describe px.
    const ilType type = cfg && cfg->type != ilTypeUndefined ? cfg->type : own.type;
    const ilOrder order = cfg && cfg->order != ilOrderUndefined ? cfg->order : own.order;
    const int chans = cfg && cfg->numChans > 0 ? cfg->numChans : own.numChans;
    // The caller's pixels become an image of w x h, so that writing runs through rect_copy and
    // obeys the same blend function, masks and clipping as a copy.
    kr::TempReference<ilImage> wrap(new ilZTMemoryImg(px, ilSize(w, h, chans), type, order, false));
    if (cfg && cfg->coordSpace != ilSpaceUnspecified)
        wrap->setCoordSpace(cfg->coordSpace);
    else if (!cfg)
        wrap->setCoordSpace(target_->getCoordSpace());
    wrap->setColorModel(target_->getColorModel());
    // Names no channel list; for a four-channel target copy_or_blend_ reads that as the identity
    // order. It is passed on just when the caller gave a configuration.
    ilConfig targetCfg(own.type, own.order, own.numChans, nullptr, 0, own.coordSpace, own.colorModel);
    return rect_copy(x, y, w, h, wrap, 0, 0, cfg ? &targetCfg : nullptr, 1.0f, 1.0f);
}

// Source pixel sx, sy falls on target pixel x, y, and xs, ys enlarge the source when above 1. An
// empty rectangle succeeds without touching the lock.
int SoftPaintOps::rect_copy(int x, int y, int w, int h, kr::TempReference<ilImage> src, int sx, int sy,
                            const ilConfig* cfg, float xs, float ys)
{
    if (w < 1 || h < 1)
        return 0;
    SoftPaintLock lock(PaintOps::thread_safe_, PaintOps::mutex_op_);
    return copy_or_blend_(x, y, w, h, src.get(), sx, sy, cfg, xs, ys);
}

int SoftPaintOps::tile_copy(const ilTile& t, kr::TempReference<ilImage> src, const ilConfig* cfg)
{
    if (t.nx < 1 || t.ny < 1)
        return 0;
    SoftPaintLock lock(PaintOps::thread_safe_, PaintOps::mutex_op_);
    // Source and target use the same coordinates, so the tile's origin is passed for both.
    return copy_or_blend_(t.x, t.y, t.nx, t.ny, src.get(), t.x, t.y, cfg, 1.0f, 1.0f);
}

// Expects the caller to hold the paint mutex when thread safety is on. Returns -1 on failure
// without reporting damage.
int SoftPaintOps::copy_or_blend_(int x, int y, int w, int h, ilImage* src, int sx, int sy, const ilConfig* cfg,
                                 float xs, float ys)
{
    if (target_.isNull() || !src)
        return -1;
    ilMemoryImgPin pinSrc(src), pinAlpha(src_alpha_.get());

    // Channel map.
    int identity[4] = {0, 1, 2, 3};
    const int* map = nullptr;
    int mapLen = 0;
    if (cfg) {
        mapLen = cfg->numChans;
        map = cfg->chanList;
        if (cfg->numChans == 4) {
            // A four-channel list of zeros counts as no list at all and becomes 0, 1, 2, 3,
            // instead of spreading channel 0 over the pixel.
            bool allZero = true;
            for (int i = 0; map && i < 4; ++i)
                allZero = allZero && map[i] == 0;
            if (!map || allZero)
                map = identity;
        }
    }
    if (!(xs != 1.0f || ys != 1.0f))
        xs = ys = 1.0f;
    // A scale must be positive: a zero or negative one maps nothing.
    if (!(xs > 0) || !(ys > 0))
        return -1;

    ilStatus result = ilStatusOk;
    // The packed and the float values must both be neutral before scale and offset can be ignored.
    const bool identityScaleOffset = PaintOps::packed_scale_ == 0xFFFFFFFFu && PaintOps::packed_offset_ == 0 &&
                                     scale_[0] == 1 && scale_[1] == 1 && scale_[2] == 1 && scale_[3] == 1 &&
                                     offset_[0] == 0 && offset_[1] == 0 && offset_[2] == 0 && offset_[3] == 0;
    // A plain copy is right only when nothing would alter the source pixels. The map is compared
    // by address, so a caller's own list 0, 1, 2, 3 does not count as identity here and takes the
    // blending road.
    const bool plain = is_func_(BlendOne, BlendZero) && xs == 1.0f && ys == 1.0f && identityScaleOffset &&
                       write_mask_ == 0xFFFFFFFFu && (!map || map == identity);
    if (plain) {
        result = target_->copyTileCfgV2(ilTile(x, y, 0, w, h, 1), src, ilXYZstruct<int32_t>{sx, sy, 0},
                                        map == identity ? nullptr : cfg, 1);
    } else if (is_func_(BlendZero, BlendOne)) {
        // The target keeps its pixels with these factors, but the rectangle is still reported as
        // damage below.
        result = ilStatusOk;
    } else {
        // Everything else (partial write masks included) blends; the kernels
        // leave the channels the mask keeps.
        uint32_t wm = write_mask_;
        // The kernels read both images as bytes with one or four channels and convert nothing, so
        // data type, colour space and order have to agree beforehand.
        const int sc = src->getNumChans(), tc = target_->getNumChans();
        const bool ok = src->getDataType() == ilTypeUChar && (sc == 4 || sc == 1) && (tc == 4 || tc == 1) &&
                        src->getCoordSpace() == target_->getCoordSpace() && src->getOrder() == target_->getOrder() &&
                        (!map || straight_thru_(map, mapLen, wm));
        if (ok) {
            result = blend_in_place_(x, y, w, h, src, sx, sy, wm, xs, ys);
        } else {
            // Nothing was written: an error, and no damage to report.
            std::printf("SoftPaintOps::rect_copy unable to blend due to image format incompatibilities\n");
            result = ilStatusUnsupported;
        }
    }
    if (result != ilStatusOk)
        return -1;
    // Reports the rectangle as asked for, not the part left after clipping.
    damageTile(ilTile(x, y, 0, w, h, 1));
    return 0;
}

// Supplies the coverage for a tile given in source coordinates; pixel 0,0 of the alpha image
// belongs to source pixel sx, sy. out.x and out.y name the source pixel that data[0] stands for,
// and the blend calls subtract them.
ilStatus SoftPaintOps::get_src_alpha_(const ilTile& tile, int sx, int sy, std::vector<uint8_t>& buf, SoftAlpha& out)
{
    // A one-byte memory image that covers the tile is read in place.
    ilMemoryImg* mem = ilMemoryImg::As_ilMemoryImg(src_alpha_.get());
    ILStampImg* dab = ILStampImg::As_ILStampImg(src_alpha_.get());
    // A stamp image must report itself ready before its memory is read, and the tile has to lie
    // fully inside the image, as the kernels do no bounds check of their own on this pointer.
    if (mem && (!dab || dab->ready() == ilStatusOk) && mem->getNumChans() == 1 && mem->getDataType() == ilTypeUChar && tile.x - sx >= 0 &&
        tile.y - sy >= 0 && tile.x - sx + tile.nx <= mem->getXsize() && tile.y - sy + tile.ny <= mem->getYsize()) {
        if (const uint8_t* data = static_cast<const uint8_t*>(mem->getDataPtr())) {
            out.data = data;
            out.stride = mem->getXsize();
            // With sx = 10 and a tile from 14, reading in place starts at index 14 - 10 = 4. The
            // buffered road below fetches from alpha column 4 instead and sets out.x to 14, so its
            // index is 0.
            out.x = sx;
            out.y = sy;
            return ilStatusOk;
        }
    }
    // One coverage byte per pixel: the alpha byte of a four-channel image.
    static const int32_t softAlphaChan[1] = {3};
    const int c = src_alpha_->getNumChans();
    // Zeroed first, so bytes that the read does not fill count as no coverage.
    buf.assign(size_t(tile.nx) * size_t(tile.ny), 0);
    ilConfig cfg(ilTypeUChar, ilOrderInterleaved, 1, c == 4 ? softAlphaChan : nullptr);
    out.data = buf.data();
    out.stride = tile.nx;
    out.x = tile.x;
    out.y = tile.y;
    return src_alpha_->getSubTile3D(tile.x - sx, tile.y - sy, 0, tile.nx, tile.ny, 1, buf.data(), tile.x - sx,
                                    tile.y - sy, 0, tile.nx, tile.ny, 1, &cfg);
}

ilStatus SoftPaintOps::blend_in_place_(int x, int y, int w, int h, ilImage* src, int sx, int sy, uint32_t wmask,
                                       float xs, float ys)
{
    advance_dither_();
    const int tc = target_->getNumChans();
    // A one-channel target answers to the top mask byte, which is channel 0; if that is kept,
    // there is nothing to write.
    if (tc == 1 && (wmask >> 24) != 0xFFu)
        return ilStatusOk;
    ilTile rect(x, y, 0, w, h, 1);
    if (target_->getImageType() == ilImageTypeSmart) {
        ilSmartImage* smart = static_cast<ilSmartImage*>(target_.get());
        if (smart->IsForcedBounds()) {
            ilTile forced;
            smart->GetForcedBounds(forced);
            rect = ilTile(rect, forced);
        }
    } else {
        rect = ilTile(rect, ilTile(0, 0, 0, target_->getXsize(), target_->getYsize(), 1));
    }
    if (rect.empty())
        return ilStatusOk;
    ilTile S;
    // An empty S sends the whole rectangle to blend_fill_parts_, so no page of a constant image is
    // ever locked.
    if (src->derivesFrom(&ilConstImg::classList))
        S = ilTile();  // every pixel of a constant image is its fill
    else if (src->getImageType() == ilImageTypeSmart)
        S = static_cast<ilSmartImage*>(src)->getBounds();
    else
        S = ilTile(0, 0, 0, src->getXsize(), src->getYsize(), 1);
    // The work is done in one plane, so the depth is set to match the flat tiles that S is cut
    // with.
    S.z = 0;
    S.nz = 1;
    if (xs == 1.0f && ys == 1.0f) {
        // The source part is limited to the requested block here; the scaled road limits it
        // through its column and row maps.
        S = ilTile(S, ilTile(sx, sy, 0, w, h, 1));
        return blend_unscaled_(rect, src, x, y, sx, sy, S, wmask);
    }
    return blend_scaled_(rect, src, x, y, sx, sy, S, wmask, xs, ys);
}

// Paints the part of a page piece that has no source pixels with the source's fill colour. An
// empty covered tile means the whole piece.
void SoftPaintOps::blend_fill_parts_(const ilTile& piece, const ilTile& covered, ilImage* src, void* page, int px,
                                     int py, int pw, uint32_t wmask, void* low, const void* dstCopy)
{
    ilTile parts[4];
    const int n = softSubtract(piece, covered, parts);
    if (n == 0)
        return;
    const uint32_t fill = softFillWord(src);
    const int tc = target_->getNumChans(), sc = src->getNumChans();
    for (int i = 0; i < n; ++i) {
        const ilTile& u = parts[i];
        if (u.empty())
            continue;
        // A colour stride of 0 lets the kernel read the same word for each row, and the null
        // coverage applies the fill at full strength, without the source alpha.
        blend_it_switch_(u.x - px, u.y - py, u.nx, u.ny, page, pw, tc, wmask, &fill, 0, sc, 0, 0, nullptr, 0, 0, 0,
                         low, dstCopy);
    }
}

// Walks the target pages and, inside each, the source pages that fall on it; what the source does
// not cover gets its fill. Each error path must give back the pages locked so far, along with the
// kept ones.
ilStatus SoftPaintOps::blend_unscaled_(const ilTile& rect, ilImage* src, int x, int y, int sx, int sy,
                                       const ilTile& S, uint32_t wmask)
{
    // Shift from source to target: with x = 100 and sx = 30, dx is 70 and source column 40 lands
    // on target column 110.
    const int dx = x - sx, dy = y - sy;
    const int tc = target_->getNumChans(), sc = src->getNumChans();
    std::vector<uint8_t> alphaBuf;
    SoftAlpha alpha;
    // Fetched once for the whole source part and before a page is locked, so a failure can return
    // without releasing anything.
    if (!src_alpha_.isNull() && !S.empty()) {
        const ilStatus st = get_src_alpha_(S, sx, sy, alphaBuf, alpha);
        if (st != ilStatusOk)
            return st;
    }
    const ilTile St(S.x + dx, S.y + dy, 0, S.nx, S.ny, 1);
    const int pw = target_->getPageSizeX(), ph = target_->getPageSizeY();
    const int spw = src->getPageSizeX(), sph = src->getPageSizeY();
    const bool lowUsable = !low_bits_.isNull() && low_bits_->getPageSizeX() == pw && low_bits_->getPageSizeY() == ph;
    // Source pages carried from one target page to the next, to avoid locking the same page again
    // for each target page it touches.
    std::vector<SoftLockedPage> kept;
    auto releaseKept = [&]() {
        for (SoftLockedPage& k : kept)
            k.release();
        kept.clear();
    };
    for (int py = softPageOrigin(rect.y, ph); py < rect.y + rect.ny; py += ph)
        for (int px = softPageOrigin(rect.x, pw); px < rect.x + rect.nx; px += pw) {
            const ilTile piece(rect, ilTile(px, py, 0, pw, ph, 1));
            if (piece.empty())
                continue;
            SoftLockedPage tp, lp, cp;
            ilStatus st = softLockPage(this, target_.get(), px, py, 512, tp);
            if (st != ilStatusOk) {
                releaseKept();
                return st;
            }
            void* tdata = tp.page ? tp.page->getData() : nullptr;
            if (!tdata) {
                tp.release();
                continue;
            }
            if (lowUsable && (st = softLockPage(this, low_bits_.get(), px, py, 512, lp)) != ilStatusOk) {
                tp.release();
                releaseKept();
                return st;
            }
            if (mask_blending_ && !dst_copy_.isNull() &&
                (st = softLockPage(this, dst_copy_.get(), px, py, 256, cp)) != ilStatusOk) {
                lp.release();
                tp.release();
                releaseKept();
                return st;
            }
            void* low = lp.page ? lp.page->getData() : nullptr;
            const void* dcopy = cp.page ? cp.page->getData() : nullptr;
            // Null for a one-channel target, which makes the channel lock pre pass leave it alone.
            cur_page_ = tc == 4 ? static_cast<uint32_t*>(tdata) : nullptr;
            cur_low_ = static_cast<uint8_t*>(low);
            cur_stride_ = pw;

            const ilTile covered(piece, St);
            if (!covered.empty()) {
                const ilTile reg(covered.x - dx, covered.y - dy, 0, covered.nx, covered.ny, 1);
                for (int spy = softPageOrigin(reg.y, sph); spy < reg.y + reg.ny; spy += sph)
                    for (int spx = softPageOrigin(reg.x, spw); spx < reg.x + reg.nx; spx += spw) {
                        SoftLockedPage sp;
                        size_t at = kept.size();
                        // A source page can straddle target pages. With dx = 70 and pages of 128,
                        // source page 0 covers target columns 70 to 197, so it is used for target
                        // page 0, kept, and found again for the page at 128.
                        for (size_t k = 0; k < kept.size(); ++k)
                            if (kept[k].rect.x == spx && kept[k].rect.y == spy) {
                                at = k;
                                break;
                            }
                        if (at < kept.size()) {
                            // Taken out of the list on use, so that the page has one holder; it is
                            // put back below if a later target page needs it.
                            sp = kept[at];
                            kept.erase(kept.begin() + long(at));
                        } else if ((st = softLockPage(this, src, spx, spy, 256, sp)) != ilStatusOk) {
                            cp.release();
                            lp.release();
                            tp.release();
                            releaseKept();
                            return st;
                        }
                        const void* sdata = sp.page ? sp.page->getData() : nullptr;
                        const ilTile ov(reg, ilTile(spx, spy, 0, spw, sph, 1));
                        if (sdata && !ov.empty()) {
                            // Three origins meet here: target offsets count from the target page,
                            // source offsets from the source page, and alpha offsets from the
                            // pixel that alpha.data starts at.
                            blend_it_switch_(ov.x + dx - px, ov.y + dy - py, ov.nx, ov.ny, tdata, pw, tc, wmask,
                                             sdata, spw, sc, ov.x - spx, ov.y - spy, alpha.data, alpha.stride,
                                             ov.x - alpha.x, ov.y - alpha.y, low, dcopy);
                        }
                        // Kept while a later target page (to the right, or
                        // any lower row) still reads it.
                        if (sp.page && (spx + spw + dx > px + pw || spy + sph + dy > py + ph))
                            kept.push_back(sp);
                        else
                            sp.release();
                    }
            }
            // Covers exactly the pixels the source loop left out, so the two steps do not blend a
            // pixel twice.
            blend_fill_parts_(piece, covered, src, tdata, px, py, pw, wmask, low, dcopy);
            cur_page_ = nullptr;
            cur_low_ = nullptr;
            cp.release();
            lp.release();
            tp.release();
        }
    // Pages kept for a target page that lay outside the rectangle are still in the list at this
    // point.
    releaseKept();
    return ilStatusOk;
}

// Nearest-pixel scaling: each target column and row is mapped to one source column and row, and
// the kernel reads through these maps. Low-order bytes and the destination copy take no part here.
ilStatus SoftPaintOps::blend_scaled_(const ilTile& rect, ilImage* src, int x, int y, int sx, int sy,
                                     const ilTile& S, uint32_t wmask, float xs, float ys)
{
    const int tc = target_->getNumChans(), sc = src->getNumChans();
    const float ix = 1.0f / xs, iy = 1.0f / ys;
    // With xs = 2 and both origins 0, target columns 0, 1, 2, 3 read source columns 0, 1, 1, 2.
    auto scol = [&](int i) { return softRound(float(sx) + float(i - x) * ix); };
    auto srow = [&](int j) { return softRound(float(sy) + float(j - y) * iy); };
    // Covered columns and rows: the maps only grow.
    int c0 = rect.x, c1 = rect.x + rect.nx - 1, r0 = rect.y, r1 = rect.y + rect.ny - 1;
    while (c0 <= c1 && scol(c0) < S.x)
        ++c0;
    // Trims columns that map past the source. For four source columns at double size, column 7
    // maps to 3.5, rounded to 4, and is dropped; column 6 maps to 3 and stays. Dropped columns get
    // the fill colour.
    while (c1 >= c0 && scol(c1) >= S.x + S.nx)
        --c1;
    while (r0 <= r1 && srow(r0) < S.y)
        ++r0;
    while (r1 >= r0 && srow(r1) >= S.y + S.ny)
        --r1;
    const ilTile C = (c0 <= c1 && r0 <= r1) ? ilTile(c0, r0, 0, c1 - c0 + 1, r1 - r0 + 1, 1) : ilTile();
    // Each target page reads only the source span its covered part maps to,
    // so a strong reduction never asks for the whole source at once.
    std::vector<uint8_t> buf, alphaBuf;
    const int pw = target_->getPageSizeX(), ph = target_->getPageSizeY();
    std::vector<int> colMap(size_t(pw) + 16, 0), rowMap(size_t(ph) + 16, 0);
    for (int py = softPageOrigin(rect.y, ph); py < rect.y + rect.ny; py += ph)
        for (int px = softPageOrigin(rect.x, pw); px < rect.x + rect.nx; px += pw) {
            const ilTile piece(rect, ilTile(px, py, 0, pw, ph, 1));
            if (piece.empty())
                continue;
            SoftLockedPage tp;
            const ilStatus st = softLockPage(this, target_.get(), px, py, 512, tp);
            if (st != ilStatusOk)
                return st;
            void* tdata = tp.page ? tp.page->getData() : nullptr;
            if (!tdata) {
                tp.release();
                continue;
            }
            cur_page_ = tc == 4 ? static_cast<uint32_t*>(tdata) : nullptr;
            // The kernel gets no low-order page below, so the channel lock must not look at one
            // either.
            cur_low_ = nullptr;
            cur_stride_ = pw;
            const ilTile pc = C.empty() ? ilTile() : ilTile(piece, C);
            if (!pc.empty()) {
                const int bx = scol(pc.x), by = srow(pc.y);
                // Width and height include the last mapped pixel: at a scale of 0.25, 128 target
                // columns need 127 * 4 + 1 = 509 source columns.
                const int bw = scol(pc.x + pc.nx - 1) - bx + 1, bh = srow(pc.y + pc.ny - 1) - by + 1;
                buf.assign(size_t(bw) * size_t(bh) * size_t(sc), 0);
                ilConfig cfg(ilTypeUChar, ilOrderInterleaved, sc);
                SoftAlpha alpha;
                ilStatus rs = src->getTile(bx, by, bw, bh, buf.data(), &cfg);
                if (rs == ilStatusOk && !src_alpha_.isNull())
                    rs = get_src_alpha_(ilTile(bx, by, 0, bw, bh, 1), sx, sy, alphaBuf, alpha);
                if (rs != ilStatusOk) {
                    cur_page_ = nullptr;
                    tp.release();
                    return rs;
                }
                // The maps are reused from page to page, so entries of the previous page are wiped
                // before the covered range is filled in.
                std::fill(colMap.begin(), colMap.end(), 0);
                std::fill(rowMap.begin(), rowMap.end(), 0);
                // Indexed from the page's left edge, with values relative to the buffer's first
                // column, since the buffer holds just this page's source span.
                for (int i = pc.x; i < pc.x + pc.nx; ++i)
                    colMap[size_t(i - px)] = scol(i) - bx;
                for (int j = pc.y; j < pc.y + pc.ny; ++j)
                    rowMap[size_t(j - py)] = srow(j) - by;
                int col = pc.x - px, row = pc.y - py;
                // This form takes the last column and row, inclusive, where the unscaled one takes
                // a width and height.
                blend_it_switch_(col, row, pc.x + pc.nx - 1 - px, pc.y + pc.ny - 1 - py, tdata, pw, tc, wmask,
                                 buf.data(), bw, bh, sc, colMap.data(), rowMap.data(), alpha.data, alpha.stride,
                                 bx - alpha.x, by - alpha.y, nullptr, nullptr);
            }
            // With no covered part, pc is empty and the whole piece gets the fill.
            blend_fill_parts_(piece, pc, src, tdata, px, py, pw, wmask, nullptr, nullptr);
            cur_page_ = nullptr;
            tp.release();
        }
    return ilStatusOk;
}

// ---------------------------------------------------------------- fills

int SoftPaintOps::rect_fill(int x, int y, int w, int h, void* pixel, const ilConfig* cfg)
{
    if (w < 1 || h < 1 || target_.isNull())
        return 0;
    // Without a configuration, a full write mask and a replacing blend need no source image, so
    // the target fills itself. A failure here returns the image's own status and reports no
    // damage.
    if (!cfg && write_mask_ == 0xFFFFFFFFu && is_func_(BlendOne, BlendZero)) {
        const ilStatus st = target_->fillTile(x, y, w, h, pixel);
        if (st == ilStatusOk)
            damageTile(ilTile(x, y, 0, w, h, 1));
        return st;
    }
    const ilType type = cfg && cfg->type != ilTypeUndefined ? cfg->type : target_->getDataType();
    const int n = cfg && cfg->numChans > 0 ? cfg->numChans : target_->getNumChans();
    // One constant image is reused for the fills that go through rect_copy, so its colour has to
    // be set before each of them.
    if (fill_img_->setFill(ilPixel(type, n, pixel)) != ilStatusOk)
        return -1;
    ilConfig own(target_.get());
    return rect_copy(x, y, w, h, kr::TempReference<ilImage>(fill_img_.get()), 0, 0, cfg ? &own : nullptr, 1.0f,
                     1.0f);
}

int SoftPaintOps::tile_fill(const ilTile& t, void* pixel, const ilConfig* cfg)
{
    if (t.nx < 1 || t.ny < 1)
        return 0;
    // Held across the whole fill. The lock inside rect_copy sees that the handle is already locked
    // and neither locks nor unlocks it.
    SoftPaintLock lock(PaintOps::thread_safe_, PaintOps::mutex_op_);
    return rect_fill(t.x, t.y, t.nx, t.ny, pixel, cfg);
}
