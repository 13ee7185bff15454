/*
 * Gives fast pixel access to a paged image by keeping a small ring of its 128 by 128 pages locked.
 * A request is shifted by the offsets, tried on the last used slot, then on the rest of the ring,
 * and on a miss a slot is recycled and locked anew. Stepping left or right just moves a pointer
 * until it leaves the page. Pointers handed out last only as long as their slot keeps its lock.
 * The edge smoothing at the end reads through this cache, collects ramps in a second cached image
 * and paints them over the first.
 */
#include "RasterEngine/PagedImages/CachedSmartImage.h"

#include <algorithm>

#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/PagedImages/PagedImageState.h"
#include "RasterEngine/PagedImages/SmartImage.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

// Forgets the page without unlocking it, so a slot in use must go through unlockSlot. Equal bounds
// leave the slot covering no pixel.
void CSImgPage::clear()
{
    data = current = nullptr;
    page = nullptr;
    image.release();
    pixelSize = pixelShift = 0;
    x0 = y0 = x1 = y1 = currentX = kNone;
    lockMode = 0;
}

CachedSmartImage::CachedSmartImage(kr::TempReference<ilSmartImage> image, int offsetX, int offsetY)
    : image_(image), offsetX_(offsetX), offsetY_(offsetY)
{
    // Must point at a slot from the start, since GetPixel dereferences it without a null check.
    lastUsed_ = &slots_[0];
    InitialPageSolid();
}

CachedSmartImage::~CachedSmartImage()
{
    // Locks are given back first, while the image is still referenced.
    for (CSImgPage& s : slots_)
        unlockSlot(s);
    currentSlot_ = 0;
    lastUsed_ = &slots_[0];
    delete scratch_;
    image_.release();
    offsetX_ = offsetY_ = 0;
}

// Rebuilds the request from the stored origin and page. An empty slot is merely cleared, so
// calling this on one does no harm.
void CachedSmartImage::unlockSlot(CSImgPage& s)
{
    if (!s.image.isNull() && s.page) {
        ilLockRequest r;
        r.x = s.x0;
        r.y = s.y0;
        r.page = s.page;
        s.image->unlockPageSet(&r, 1);
    }
    s.clear();
}

// Raises a flag and returns nothing, so callers carry on. Once the flag is up, further checks are
// skipped.
void CachedSmartImage::checkSlot(const CSImgPage& s, int x, int y) const
{
    if (PagedImageConsistencyFailed())
        return;
    if (s.image.isNull() || !s.page || !s.data || !s.contains(x, y))
        PagedImageRaiseConsistencyFlag();
}

void CachedSmartImage::lockSlot(CSImgPage& s, int x, int y, int mode)
{
    // Counts each lock change, so a PageView with an older number can be recognised as possibly
    // stale.
    ++lockGeneration_;
    // The old page goes first, because the lines below overwrite the origin and page needed to
    // unlock it.
    unlockSlot(s);
    SmartImgPage::FindOrigin(x, y, s.x0, s.y0);
    s.x1 = s.x0 + 128;
    s.y1 = s.y0 + 128;
    ilLockRequest r;
    r.init(s.x0, s.y0, 0, 0);
    image_->lockPageSet(&r, mode, 1);
    s.page = r.page;
    // Without a valid page data stays null; address then returns null, and callers must expect
    // that.
    s.data = (r.page && r.page->Valid()) ? static_cast<unsigned char*>(r.page->data) : nullptr;
    s.current = nullptr;
    s.currentX = CSImgPage::kNone;
    s.lockMode = mode;
    image_->resetCheck();
    s.pixelSize = uint8_t(image_->GetSmartImage()->GetPixelSize());
    // Turns a pixel index into a byte offset: a shift of 2 for four-byte pixels, none for one-byte
    // pixels.
    s.pixelShift = s.pixelSize == 4 ? 2 : 0;
    // The slot keeps its own reference, which unlockSlot later uses to return the page to the
    // image it came from.
    s.image = image_;
    checkSlot(s, x, y);
}

// The point must lie in the slot's page. With origin (128, 0) and four-byte pixels, (130, 5) is
// index 5 * 128 + 2 = 642, byte 2568.
unsigned char* CachedSmartImage::address(CSImgPage& s, int x, int y)
{
    if (!s.data) {
        s.current = nullptr;
        s.currentX = x;
        return nullptr;
    }
    s.currentX = x;
    s.current = s.data + ((size_t((y - s.y0) * 128 + (x - s.x0))) << s.pixelShift);
    return s.current;
}

// Callers try lastUsed_ first. That is the slot at currentSlot_, so the current slot is not
// searched again here.
CSImgPage* CachedSmartImage::searchList(int x, int y, int mode)
{
    const int c = currentSlot_;
    CSImgPage* found = nullptr;
    // A page is held by one slot at most, so the order of the search only
    // matters for speed: walks go back and forth between neighbouring
    // slots, which are looked at first.
    for (const int i : {(c + kSlots - 1) % kSlots, (c + 1) % kSlots}) {
        if (slots_[i].contains(x, y)) {
            currentSlot_ = uint8_t(i);
            lastUsed_ = &slots_[i];
            checkSlot(slots_[i], x, y);
            return &slots_[i];
        }
    }
    // Offsets 0, 1 and kSlots - 1 are the current slot and its two neighbours, already dealt with.
    for (int k = 2; k < kSlots - 1; ++k) {
        const int i = (c + k) % kSlots;
        if (slots_[i].contains(x, y)) {
            currentSlot_ = uint8_t(i);
            found = &slots_[i];
            break;
        }
    }
    if (!found) {
        // A miss steps backwards round the ring, so in an unbroken run of misses the slot replaced
        // is the one locked longest ago. Pointers into its old page end here.
        currentSlot_ = uint8_t(c == 0 ? kSlots - 1 : c - 1);
        found = &slots_[currentSlot_];
        lockSlot(*found, x, y, mode);
    }
    lastUsed_ = found;
    checkSlot(*found, x, y);
    return found;
}

// Takes caller coordinates and remembers the shifted position for the stepping methods. The result
// may be null.
unsigned char* CachedSmartImage::GetPixel(int x, int y, int mode)
{
    x -= offsetX_;
    y -= offsetY_;
    currentX_ = x;
    currentY_ = y;
    CSImgPage* s = lastUsed_;
    if (!s->contains(x, y))
        s = searchList(x, y, mode);
    // A page held for reading may still be shared with the seed: a write
    // locks it again for writing, which gives this image its own copy.
    if ((mode & kWrite) && s->lockMode != kWrite)
        lockSlot(*s, x, y, kWrite);
    return address(*s, x, y);
}

// GetPixel is called for its side effect: it locks the page and makes it lastUsed_. The bounds are
// shifted back to caller coordinates. For four-byte pixels the stride is 128 * 4 = 512, and base
// may be null.
CachedSmartImage::PageView CachedSmartImage::GetPageView(int x, int y, int mode)
{
    GetPixel(x, y, mode);
    const CSImgPage* s = lastUsed_;
    PageView v;
    v.base = s->data;
    v.x0 = s->x0 + offsetX_;
    v.y0 = s->y0 + offsetY_;
    v.x1 = s->x1 + offsetX_;
    v.y1 = s->y1 + offsetY_;
    v.step = 1 << s->pixelShift;
    v.stride = (s->x1 - s->x0) * v.step;
    v.generation = lockGeneration_;
    return v;
}

// Needs an earlier GetPixel to set the position. Past the last column, x0 + 127, the pointer is
// dropped and the full lookup finds the neighbouring page.
unsigned char* CachedSmartImage::GetNextPixel()
{
    CSImgPage* s = lastUsed_;
    if (s->current) {
        s->current += s->pixelSize;
        ++s->currentX;
        if (s->currentX > s->x0 + 127)
            s->current = nullptr;
    }
    ++currentX_;
    if (s->current)
        return s->current;
    // The stored position is already shifted, so the offsets are added back for GetPixel to
    // subtract again.
    return GetPixel(offsetX_ + currentX_, offsetY_ + currentY_, kWrite);
}

unsigned char* CachedSmartImage::GetPrevPixel()
{
    CSImgPage* s = lastUsed_;
    if (s->current) {
        s->current -= s->pixelSize;
        --s->currentX;
        // Column x0 still belongs to the page, so the pointer is dropped one step later.
        if (s->currentX < s->x0)
            s->current = nullptr;
    }
    --currentX_;
    if (s->current)
        return s->current;
    return GetPixel(offsetX_ + currentX_, offsetY_ + currentY_, kWrite);
}

// Finds the column range, x1 excluded, without locking anything. With an offset of 10 and a page
// origin of 256 it is 266 to 394.
void CachedSmartImage::PageColumns(int x, int y, int& x0, int& x1) const
{
    int ox, oy;
    SmartImgPage::FindOrigin(x - offsetX_, y - offsetY_, ox, oy);
    x0 = ox + offsetX_;
    x1 = x0 + 128;
}

unsigned char* CachedSmartImage::GetNextPagePixel(int x, int y, int& end)
{
    const int ix = x - offsetX_, iy = y - offsetY_;
    CSImgPage* s = lastUsed_->contains(ix, iy) ? lastUsed_ : searchList(ix, iy, kWrite);
    // The page's end is the first column of the next page. It is read before GetPixel, which may
    // recycle the slot.
    end = s->x1 + offsetX_;
    return GetPixel(end, y, kWrite);
}

// Goes to the first column of the page that holds x, not into the page before it; a leftward walk
// continues from start - 1.
unsigned char* CachedSmartImage::GetPrevPagePixel(int x, int y, int& start)
{
    const int ix = x - offsetX_, iy = y - offsetY_;
    CSImgPage* s = lastUsed_->contains(ix, iy) ? lastUsed_ : searchList(ix, iy, kWrite);
    start = s->x0 + offsetX_;
    return GetPixel(start, y, kWrite);
}

// Rebuilds the set from nothing. The pixel accessors here do not update it, so it describes the
// pages as they were at this call.
void CachedSmartImage::InitialPageSolid()
{
    solidPages_.clear();
    ilSmartImage* img = image_.get();
    if (!img)
        return;
    // Pages at negative origins and beyond 16384 pixels are recorded too.
    ilTile area(0, 0, img->getWidth(), img->getHeight());
    const ilTile b = img->getBounds();
    // Empty bounds are left out, since their origin could stretch the area for no reason.
    if (!b.empty()) {
        const int32_t x0 = std::min(area.x, b.x), y0 = std::min(area.y, b.y);
        const int32_t x1 = std::max(area.x + area.nx, b.x + b.nx), y1 = std::max(area.y + area.ny, b.y + b.ny);
        area = ilTile(x0, y0, x1 - x0, y1 - y0);
    }
    // Starting on the page grid makes each step of 128 land on a page origin.
    SnapOutTile(area);
    for (int32_t py = area.y; py < area.y + area.ny; py += 128)
        for (int32_t px = area.x; px < area.x + area.nx; px += 128) {
            SmartImgPage* p = img->FindPageFromOrigin(px, py, 0);
            if (p && p->CheckForSolid(nullptr))
                solidPages_.insert(pageKey(px, py));
        }
}

bool CachedSmartImage::IsInSolidPage(int x, int y) const
{
    if (solidPages_.empty())
        return false;
    int ox, oy;
    SmartImgPage::FindOrigin(x - offsetX_, y - offsetY_, ox, oy);
    return solidPages_.count(pageKey(ox, oy)) != 0;
}

// ---------------------------------------------------------------- anti-alias

void CachedSmartImage::fillRamp(bool row, int line, int start, int end, int a, int b)
{
    const int n = end - start + 1;
    for (int q = start; q < end; ++q) {
        const float w = float(q - start + 1) / float(n);
        const int v = int((1.0f - w) * float(a) + w * float(b));
        // The brighter value wins, so ramps from both passes can overlap in any order.
        unsigned char* p = row ? scratch_->GetPixel(q, line, kWrite) : scratch_->GetPixel(line, q, kWrite);
        if (p && v > *p)
            *p = static_cast<unsigned char>(v);
    }
}

namespace {

enum CachedEdgeClass { cachedEdgeNone, cachedEdgeBoth, cachedEdgeOnlyA, cachedEdgeOnlyB };

// The walk along two adjacent lines A and B shared by both passes; ramp(line
// is B, start, end, from, to) writes a ramp onto one of them.
template <class Read, class Ramp>
void cachedEdgeWalk(int from, int to, unsigned char threshold, Read read, Ramp ramp)
{
    // For a run where one line alone reaches the threshold, s is its start, prior the class before
    // it and v the other line's last value before it.
    int prev = cachedEdgeNone;
    int prevA = 0, prevB = 0;
    int s = 0, prior = cachedEdgeNone, v = 0;
    for (int p = from; p < to; ++p) {
        int a = 0, b = 0;
        read(p, a, b);
        const bool ia = a >= threshold, ib = b >= threshold;
        const int cls = ia && ib ? cachedEdgeBoth : ia ? cachedEdgeOnlyA : ib ? cachedEdgeOnlyB : cachedEdgeNone;
        if (cls == cachedEdgeOnlyA && prev != cachedEdgeOnlyA) {
            s = p;
            prior = prev;
            v = prevB;
        } else if (cls == cachedEdgeOnlyB && prev != cachedEdgeOnlyB) {
            s = p;
            prior = prev;
            v = prevA;
        } else if (cls == cachedEdgeBoth) {
            if (prev == cachedEdgeOnlyA)
                ramp(true, s, p, v, b);
            else if (prev == cachedEdgeOnlyB)
                ramp(false, s, p, v, a);
        } else if (cls == cachedEdgeNone) {
            if (prev == cachedEdgeOnlyA && (prior == cachedEdgeOnlyB || prior == cachedEdgeBoth))
                ramp(true, s, p, v, 0);
            else if (prev == cachedEdgeOnlyB && (prior == cachedEdgeOnlyA || prior == cachedEdgeBoth))
                ramp(false, s, p, v, 0);
        }
        prev = cls;
        prevA = a;
        prevB = b;
    }
}

}  // namespace

void CachedSmartImage::antiAliasHorizontalEdges(unsigned char threshold, const ilTile& t)
{
    // Stops at the second to last row, because each step also reads row r + 1.
    for (int r = t.y; r <= t.y + t.ny - 2; ++r) {
        cachedEdgeWalk(
            t.x, t.x + t.nx, threshold,
            [&](int p, int& a, int& b) {
                const unsigned char* pa = GetPixel(p, r, kWrite);
                // The value is copied out at once, since the next GetPixel may recycle the slot
                // behind pa.
                a = pa ? *pa : 0;
                const unsigned char* pb = GetPixel(p, r + 1, kWrite);
                b = pb ? *pb : 0;
            },
            [&](bool onB, int s, int e, int from, int to) { fillRamp(true, onB ? r + 1 : r, s, e, from, to); });
    }
}

// Same walk with the axes swapped. The first pass wrote to the scratch image alone, so this one
// still sees the original pixels.
void CachedSmartImage::antiAliasVerticalEdges(unsigned char threshold, const ilTile& t)
{
    for (int c = t.x + 1; c <= t.x + t.nx - 2; ++c) {
        cachedEdgeWalk(
            t.y, t.y + t.ny, threshold,
            [&](int p, int& a, int& b) {
                const unsigned char* pa = GetPixel(c, p, kWrite);
                a = pa ? *pa : 0;
                const unsigned char* pb = GetPixel(c + 1, p, kWrite);
                b = pb ? *pb : 0;
            },
            [&](bool onB, int s, int e, int from, int to) { fillRamp(false, onB ? c + 1 : c, s, e, from, to); });
    }
}

void CachedSmartImage::AntiAliasEdges(unsigned char threshold, ilTile tile)
{
    if (image_.isNull() || tile.nx <= 0 || tile.ny <= 0)
        return;
    const unsigned char zero = 0;
    // One channel, starting at zero, so pixels without a ramp add nothing when painted.
    kr::TempReference<ilSmartImage> scratchImage = new ilSmartImage(ilPixel(ilTypeUChar, 1, &zero));
    delete scratch_;
    scratch_ = new CachedSmartImage(scratchImage, 0, 0);
    antiAliasHorizontalEdges(threshold, tile);
    antiAliasVerticalEdges(threshold, tile);
    // The scratch's page locks go before the painter reads it.
    delete scratch_;
    scratch_ = nullptr;
    {
        kr::Reference<PaintOps> painter = new PaintOps(kr::TempReference<ilImage>(image_.get()), 1);
        // The result is source plus destination times one minus source alpha, which lays the ramps
        // over the existing edge.
        painter->blend_func(BlendState::BlendOne, BlendState::BlendOneMinusSrcAlpha);
        painter->rect_copy(tile.x, tile.y, tile.nx, tile.ny, kr::TempReference<ilImage>(scratchImage.get()), tile.x,
                           tile.y, nullptr, 1.0f, 1.0f);
    }
    scratchImage.release();
}
