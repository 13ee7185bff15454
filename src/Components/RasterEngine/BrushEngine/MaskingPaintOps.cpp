/*
 * Lets paint reach the target in full, then puts old pixels back where the mask holds them.
 * PreMask takes the snapshot, a base-class forward makes the delegate paint, and PostMask copies
 * the mask over the area with the snapshot set as the copy-back image. Rectangle writes and stamp
 * arrays run all three steps in one call. Stream stamps inside an operation leave the restore
 * pending until EndOperation, and GetMaskedTargetImg builds the masked result on the side
 * meanwhile. A mask byte of 255 blocks paint and 0 lets it through.
 */
#include "RasterEngine/BrushEngine/MaskingPaintOps.h"

#include <algorithm>
#include <cmath>

#include "RasterEngine/BrushEngine/Stamp.h"
#include "RasterEngine/ImageGraph/ilTileIter.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace {
const ilTile kMaskingEmpty(0, 0, 0, 0, 0, 1);

bool maskingEmpty(const ilTile& t) { return t.nx <= 0 || t.ny <= 0; }
}  // namespace

MaskingPaintOps::MaskingPaintOps(kr::TempReference<ilSmartImage> target, kr::TempReference<ilSmartImage> mask, int x,
                                 int y)
    : PaintOps(kr::TempReference<ilImage>(target.get()), 1), mask_(mask), mask_x_(x), mask_y_(y)
{
    Init_();
}

MaskingPaintOps::MaskingPaintOps(PaintOps* p, kr::TempReference<ilSmartImage> mask, int x, int y)
    : PaintOps(), mask_(mask), mask_x_(x), mask_y_(y)
{
    Init_();
    painter(p);
}

MaskingPaintOps::~MaskingPaintOps()
{
    // A pending restore needs the mask, the snapshot and the delegate, so it runs before the
    // releases. A borrowed delegate must therefore still exist at this point.
    if (in_operation_)
        EndOperation();
    view_painter_.release();
    stamp_.release();
    mask_.release();
    snapshot_.release();
    masked_view_.release();
}

void MaskingPaintOps::Init_()
{
    covered_ = kMaskingEmpty;
    masked_view_.release();
    view_painter_.release();
}

// The radius of stamp_ sizes the area that gets a snapshot, so it has to match the stamp the
// delegate draws with. A stamp set later on the delegate itself is not noticed here.
void MaskingPaintOps::painter(PaintOps* p)
{
    set_rep_(p, 0);
    stamp_ = p ? p->get_stamp() : nullptr;
}

void MaskingPaintOps::mask(kr::TempReference<ilSmartImage> image, int x, int y)
{
    // The new offset counts at once, even for a restore still pending. A null image leaves the old
    // mask in place.
    mask_x_ = x;
    mask_y_ = y;
    if (!image.isNull() && !in_operation_ && image.get() != mask_.get()) {
        mask_ = image;
        mask_->ForceShrinkAttempt(false);
    }
}

int MaskingPaintOps::set_stamp(kr::Reference<Stamp> s)
{
    stamp_ = s;
    return PaintOps::set_stamp(s);
}

kr::TempReference<ilWQMImage> MaskingPaintOps::GetOriginalImage() const
{
    return pending_ ? kr::TempReference<ilWQMImage>(snapshot_.get()) : nullptr;
}

void MaskingPaintOps::BeginOperation()
{
    // A second begin first closes the open operation, so its restore is done and its share of the
    // operation count is taken back.
    if (in_operation_)
        EndOperation();
    covered_ = kMaskingEmpty;
    in_operation_ = true;
    PaintOps::BeginOperation();
}

void MaskingPaintOps::EndOperation()
{
    // The delegate ends first because the restore has to follow the last paint.
    PaintOps::EndOperation();
    if (in_operation_) {
        in_operation_ = false;
        PostMask();
    }
}

ilTile MaskingPaintOps::maskBoundsInTarget_()
{
    // Target pixel x reads mask pixel x + mask_x_, hence the subtraction: mask bounds starting at
    // 100 with an offset of 30 start at 70 in the target.
    ilTile b = mask_->getBounds();
    b.x -= mask_x_;
    b.y -= mask_y_;
    return b;
}

int MaskingPaintOps::maskFillByte_()
{
    // This byte stands for the mask value outside the mask's bounds. Only 0 and 255 allow a
    // shortcut; a fill such as 128 has to be applied over the whole region.
    mask_->resetCheck();
    return int(uint8_t(mask_->getFillValue(0)));
}

bool MaskingPaintOps::MaskObliterates(const ilTile& region)
{
    if (mask_.isNull())
        return false;
    // With mask bounds from 0 to 100, no offset and a fill of 255, a region starting at 200 misses
    // the bounds and is wholly blocked; one starting at 90 overlaps them and needs the snapshot.
    if (maskFillByte_() != 255)
        return false;
    ilTile shifted = region;
    shifted.x += mask_x_;
    shifted.y += mask_y_;
    return maskingEmpty(ilTileIntersection(shifted, mask_->getBounds()));
}

void MaskingPaintOps::PreMask(ilTile region)
{
    if (mask_.isNull())
        return;
    const ilTile bounds = maskBoundsInTarget_();
    if (maskingEmpty(bounds))
        return;
    // Outside the bounds a fill of 0 lets all paint through, so those pixels need neither snapshot
    // nor restore.
    if (maskFillByte_() == 0)
        region = ilTileIntersection(region, bounds);
    if (maskingEmpty(region))
        return;
    // One snapshot serves all writes until the next PostMask; a later region adds its pages and
    // widens the rectangle to restore.
    if (pending_) {
        snapshot_->ReferenceSeedPages(&region);
        pending_rect_ = ilTileUnion(pending_rect_, region);
        return;
    }
    kr::TempReference<ilImage> t = target_img();
    if (t.isNull())
        return;
    snapshot_ = new ilSmartImage(t.get(), 0, 0, 0, -1);
    snapshot_->ReferenceSeedPages(&region);
    pending_rect_ = region;
    pending_ = true;
}

void MaskingPaintOps::PostMask()
{
    if (!pending_)
        return;
    // The restore reads snapshot_, so the release comes after it. With the snapshot gone, covered_
    // must be emptied too, or the next stamp of an open operation would find its area already
    // prepared.
    DoPostMask(this, pending_rect_);
    snapshot_.release();
    covered_ = kMaskingEmpty;
    pending_rect_ = kMaskingEmpty;
    pending_ = false;
    resetDamagedTile();
}

void MaskingPaintOps::DoPostMask(PaintOps* p, ilTile region)
{
    if (mask_.isNull())
        return;
    const ilTile bounds = maskBoundsInTarget_();
    if (maskingEmpty(bounds))
        return;
    if (maskFillByte_() == 0) {
        region = ilTileIntersection(region, bounds);
        if (maskingEmpty(region))
            return;
    }
    // These defaults stay in force if p has no delegate to ask, since get_blend_func then returns
    // -1 and sets nothing.
    BlendFactor s = BlendState::BlendOne, d = BlendState::BlendZero;
    p->get_blend_func(s, d);
    p->dst_copy_img(kr::TempReference<ilImage>(snapshot_.get()));
    p->SetMaskBlend(true);
    p->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    // The qualified call goes straight to the delegate. The virtual one would enter this class's
    // rect_copy when p is this painter, and mask the mask copy itself.
    p->PaintOps::rect_copy(region.x, region.y, region.nx, region.ny, kr::TempReference<ilImage>(mask_.get()),
                           region.x + mask_x_, region.y + mask_y_, nullptr, 1.0f, 1.0f);
    p->SetMaskBlend(false);
    p->blend_func(s, d);
}

// ---------------------------------------------------------------- writes

// A write the mask wholly blocks is skipped; any other is bracketed by the
// snapshot and the restore.
template <class Write>
int MaskingPaintOps::maskedWrite_(const ilTile& region, Write write)
{
    if (MaskObliterates(region))
        return 0;
    PreMask(region);
    const int r = write();
    // Runs even inside an operation, so it also settles stream stamps that were still pending.
    PostMask();
    return r;
}

int MaskingPaintOps::rect_write(int x, int y, int w, int h, void* px, const ilConfig* c)
{
    // Naming PaintOps:: forwards to the delegate; a plain rect_write would call this override
    // again without end. The writes below do the same.
    return maskedWrite_(ilTile(x, y, 0, w, h, 1), [&] { return PaintOps::rect_write(x, y, w, h, px, c); });
}

int MaskingPaintOps::rect_fill(int x, int y, int w, int h, void* px, const ilConfig* c)
{
    return maskedWrite_(ilTile(x, y, 0, w, h, 1), [&] { return PaintOps::rect_fill(x, y, w, h, px, c); });
}

int MaskingPaintOps::tile_fill(const ilTile& t, void* px, const ilConfig* c)
{
    return maskedWrite_(t, [&] { return PaintOps::tile_fill(t, px, c); });
}

int MaskingPaintOps::rect_copy(int x, int y, int w, int h, kr::TempReference<ilImage> src, int sx, int sy,
                               const ilConfig* c, float xs, float ys)
{
    return maskedWrite_(ilTile(x, y, 0, w, h, 1),
                        [&] { return PaintOps::rect_copy(x, y, w, h, src, sx, sy, c, xs, ys); });
}

int MaskingPaintOps::tile_copy(const ilTile& t, kr::TempReference<ilImage> src, const ilConfig* c)
{
    return maskedWrite_(t, [&] { return PaintOps::tile_copy(t, src, c); });
}

// ---------------------------------------------------------------- stamps

ilTile MaskingPaintOps::stampRegion_(float minX, float minY, float maxX, float maxY) const
{
    // The margins make up for truncation toward zero. For a point at 10 and a radius of 3.5, x0 is
    // 6 - 1 = 5 and w is 13 - 5 + 2 = 10, covering pixels 5 to 14. At -2.5 truncation gives -2,
    // and the extra 1 reaches the -3 that is needed.
    const float r = stamp_ ? stamp_->get_radius() : 0.0f;
    const int x0 = int(std::trunc(minX - r)) - 1;
    const int y0 = int(std::trunc(minY - r)) - 1;
    const int w = int(std::trunc(maxX + r)) - x0 + 2;
    const int h = int(std::trunc(maxY + r)) - y0 + 2;
    return ilTile(x0, y0, 0, w, h, 1);
}

int MaskingPaintOps::draw_stamps(const ilXYobj* pts, int n, float (*cb)())
{
    if (mask_.isNull() || n <= 0 || !pts)
        return PaintOps::draw_stamps(pts, n, cb);
    // One box round all points means one snapshot and one restore for the whole array.
    float minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
    for (int i = 1; i < n; ++i) {
        minX = std::min(minX, pts[i].x);
        maxX = std::max(maxX, pts[i].x);
        minY = std::min(minY, pts[i].y);
        maxY = std::max(maxY, pts[i].y);
    }
    const ilTile region = stampRegion_(minX, minY, maxX, maxY);
    if (MaskObliterates(region))
        return 0;
    PreMask(region);
    const int r = PaintOps::draw_stamps(pts, n, cb);
    PostMask();
    return r;
}

int MaskingPaintOps::draw_stamps(XYStream& points, float (*cb)())
{
    if (mask_.isNull())
        return PaintOps::draw_stamps(points, cb);
    ilXYobj p;
    while (points.next(p)) {
        const ilTile region = stampRegion_(p.x, p.y, p.x, p.y);
        const bool obliterated = MaskObliterates(region);
        // The covered area grows page by page; each new part is prepared once.
        ilTile u = maskingEmpty(covered_) ? region : ilTileUnion(region, covered_);
        // Widens an axis to whole 128-pixel pages, rounding the start down for negatives too:
        // start -5 with length 10 becomes start -128 with length 256.
        auto snap = [](int32_t& o, int32_t& n) {
            const int32_t o2 = o >= 0 ? o / 128 * 128 : -((-o + 127) / 128 * 128);
            n = (n + o - o2 + 127) / 128 * 128;
            o = o2;
        };
        snap(u.x, u.nx);
        snap(u.y, u.ny);
        ilTileComposeIter parts(u, covered_, ilComposeAOutB);
        while (parts.more())
            PreMask(parts.tile);
        // The snapshot above has to precede this paint. A blocked stamp draws nothing but still
        // counts as covered.
        const int r = obliterated ? 0 : PaintOps::draw_stamps(&p, 1, cb);
        covered_ = u;
        // Outside an operation no EndOperation will follow, so each stamp is restored at once.
        if (!in_operation_) {
            PostMask();
            covered_ = kMaskingEmpty;
        }
        // A nonzero result ends the walk and leaves the remaining points unread.
        if (r != 0)
            return r;
    }
    return 0;
}

// ---------------------------------------------------------------- views

kr::TempReference<ilWQMImage> MaskingPaintOps::GetMaskedTargetImg(const ilTile& tile)
{
    kr::TempReference<ilImage> t = target_img();
    // With nothing pending the target already shows the masked result and is returned itself.
    if (!pending_)
        return dynamic_cast<ilWQMImage*>(t.get());
    if (t.isNull())
        return nullptr;
    t->resetCheck();
    const ilPixel fill = t->getFill();
    // The view is kept between calls and rebuilt only when the target's fill changes.
    if (masked_view_.isNull() || masked_view_->getFill() != fill) {
        masked_view_ = new ilSmartImage(fill);
        view_painter_ = new PaintOps(kr::TempReference<ilImage>(masked_view_.get()), 1);
        view_painter_->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
    }
    // The target still holds unmasked paint, so the tile is copied and the mask applied to the
    // copy. Only the requested tile of the view is brought up to date.
    masked_view_->copyTile3D(tile.x, tile.y, 0, tile.nx, tile.ny, 1, t.get(), tile.x, tile.y, 0, nullptr, 1);
    DoPostMask(view_painter_.get(), tile);
    view_painter_->resetDamagedTile();
    return kr::TempReference<ilWQMImage>(masked_view_.get());
}

int MaskingPaintOps::rect_read(int x, int y, int w, int h, void* px, const ilConfig* c)
{
    kr::TempReference<ilWQMImage> img = GetMaskedTargetImg(ilTile(x, y, 0, w, h, 1));
    if (img.isNull())
        return -1;
    return img->getSubTile3D(x, y, 0, w, h, 1, px, x, y, 0, w, h, 1, c);
}

ilTile MaskingPaintOps::getUnMaskedBounds()
{
    if (!mask_.isNull() && maskFillByte_() == 255) {
        mask_->ForceShrinkAttempt(false);
        return ilTileIntersection(PaintOps::getUnMaskedBounds(), mask_->getBounds());
    }
    // With any other fill, pixels outside the mask's bounds can still take paint, so the mask does
    // not narrow the result.
    return PaintOps::getUnMaskedBounds();
}
