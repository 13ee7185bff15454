/*
 * Keeps an image as 128 by 128 pixel pages in table_, optionally on top of a seed image whose
 * pixels fill in pages not made yet. Construction goes through CommonInit, which sets type, size,
 * fill and bounds and, for a smart seed, takes a reference and registers as a dependant;
 * destruction undoes that after handing each dependant on. bounds_, realBounds_, forced_ and the
 * table's own bounds describe one area and are brought back in step by SetBounds_, getBounds and
 * resetAttributes. Pixel writes, solidity and alpha tests, comparison and saving all work page by
 * page, through PageIterator or page lookups.
 */
#include "RasterEngine/PagedImages/ilSmartImage.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "RasterEngine/ImageGraph/ilTileManager.h"
#include "RasterEngine/PagedImages/PagedImageState.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"

constinit const ilClassList ilSmartImage::classList("ilSmartImage", &ilWQMImage::classList);

namespace {

// Raises the shared consistency flag when a check fails, but not a second time if it is already
// up. The caller carries on, so each use must still handle its own failure.
inline void smartFlag(bool failed)
{
    if (failed && !PagedImageConsistencyFailed())
        PagedImageRaiseConsistencyFlag();
}

// Rounds down to a page edge, also below zero, because the shift floors: 130 gives 128 and -1
// gives -128. A plain division by 128 would send -1 to 0, the wrong page.
inline int smartFloor128(int64_t v) { return int((v >> 7) << 7); }

// Union on each axis; an axis of size 0 or less in the addition leaves it.
ilTile smartUnion(const ilTile& b, const ilTile& t)
{
    ilTile r = b;
    auto axis = [](int32_t& o, int32_t& n, int32_t to, int32_t tn) {
        if (tn <= 0)
            return;
        // An empty base axis takes the addition as it is; otherwise its meaningless origin would
        // stretch the result towards it.
        if (n <= 0) {
            o = to;
            n = tn;
            return;
        }
        // Works in 64 bits so origin plus size cannot overflow. The gap between two ranges is
        // included: 0 to 10 joined with 20 to 25 becomes origin 0, size 25.
        const int64_t lo = std::min<int64_t>(o, to);
        const int64_t hi = std::max<int64_t>(int64_t(o) + n, int64_t(to) + tn);
        o = int32_t(lo);
        n = int32_t(hi - lo);
    };
    axis(r.x, r.nx, t.x, t.nx);
    axis(r.y, r.ny, t.y, t.ny);
    axis(r.z, r.nz, t.z, t.nz);
    return r;
}

}  // namespace

// --- What the page table asks of its owner -----------------------------------

ilImage* SmartImageParentSeed(ilSmartImage* parent) { return parent ? parent->GetSeed() : nullptr; }

// Returns false and leaves area untouched when there is no parent, so the caller must test the
// result before using area.
bool SmartImageParentSeedArea(ilSmartImage* parent, ilTile& area)
{
    return parent && parent->SeedAreaForTable(area);
}

void SmartImageParentAddToBounds(ilSmartImage* parent, const ilTile& tile)
{
    if (parent)
        parent->AddToBounds_(tile);
}

// --- Construction ----------------------------------------------------------------

ilSmartImage::ilSmartImage(ilImage* seed, int a, int b, int, int)
{
    // The first two integers are expected to be 0. Anything else raises the consistency flag, yet
    // construction goes on; the last two are ignored.
    smartFlag(a != 0 || b != 0);
    // Must be set before CommonInit, which takes the channel count from this pixel when there is
    // no seed.
    m_fillPixel = seed ? seed->getFill() : NullPixel;
    CommonInit(seed);
}

ilSmartImage::ilSmartImage(const ilPixel& fill)
{
    m_fillPixel = fill;
    CommonInit(nullptr);
}

// Does not run CommonInit, so the image is not counted in the cache, table_ gets no parent and
// marker_ is not the live value that IsValid looks for.
ilSmartImage::ilSmartImage(int, void**) { marker_ = 0; }

// Decides by the image type tag, not by a dynamic cast, so it depends on m_imageType being kept at
// ilImageTypeSmart; CommonInit and resetAttributes both set it. Null in gives null out.
ilSmartImage* ilSmartImage::As_ilSmartImage(ilImage* image)
{
    return image && image->getImageType() == ilImageTypeSmart ? static_cast<ilSmartImage*>(image) : nullptr;
}

bool ilSmartImage::IsSmartImage(ilImage* image) { return As_ilSmartImage(image) != nullptr; }

// Packs the fill the way four-byte pages hold a pixel, first channel in the low byte. Channels are
// clamped to 0 to 255 and missing ones count as 0: a fill of 255, 128, 0, 255 gives 0xFF0080FF. A
// single-channel image gets just the first byte.
unsigned ilSmartImage::FillWord() const
{
    const int n = m_fillPixel.nc();
    auto byteOf = [&](int i) -> uint32_t {
        if (i >= n)
            return 0;
        const double v = m_fillPixel.getElem(i);
        return uint32_t(v <= 0 ? 0 : (v >= 255 ? 255 : int(v)));
    };
    // The second half covers calls made before the channel count is known, when the fill's own
    // count decides.
    if (m_size.c == 1 || (m_size.c <= 0 && n == 1))
        return byteOf(0);
    return byteOf(0) | byteOf(1) << 8 | byteOf(2) << 16 | byteOf(3) << 24;
}

void ilSmartImage::SetImageSizeFromBounds()
{
    // The size reaches from coordinate 0 to the far edge of the bounds, not from their origin:
    // origin 100 with size 28 gives 128, and origin -10 with size 50 gives 40. It is held to at
    // least 1, so empty bounds still give a usable size.
    auto extent = [](int32_t o, int32_t n) { return int32_t(std::clamp<int64_t>(int64_t(o) + n, 1, INT32_MAX)); };
    m_size.x = extent(bounds_.x, bounds_.nx);
    m_size.y = extent(bounds_.y, bounds_.ny);
    m_size.z = extent(bounds_.z, bounds_.nz);
}

// Sets the state up in dependent steps: seed and channels first, then bounds, then the table, then
// the fill word, which needs the final channel count. Both public constructors that build a
// working image end here.
void ilSmartImage::CommonInit(ilImage* seed)
{
    SmartImageCache* cache = SmartImageCache::GetInstance();
    marker_ = kLiveMarker;
    m_status = ilStatusOk;
    cache->ImageCreated();
    // Pairs with the ImageCreated call above: the destructor reports ImageDestroyed when this is
    // set, which keeps the cache's count balanced.
    initialised_ = true;

    written_ = ilTile(0, 0, 0, 0, 0, 1);
    dependCount_ = 0;
    depends_ = nullptr;
    table_.SetParent(this);
    bounds_ = realBounds_ = seedArea_ = ilTile(0, 0, 0, 0, 0, 1);
    isForced_ = 0;
    checkAlpha_ = 0;
    alphaState_ = 1;
    m_imageType = ilImageTypeSmart;
    setAllowed(ilAlteredFill);

    ilSmartImage* smartSeed = As_ilSmartImage(seed);
    if (seed) {
        setNumInputs(1);
        setInput(seed, 0);
        // A bit image is refused as input through the status, but the rest of the setup still runs
        // so that every member holds a defined value.
        if (seed->getDataType() == ilTypeBit)
            m_status = ilStatusBadInput;
    } else {
        setNumInputs(0);
    }

    // Without a seed the fill's channel count becomes the image's, and an empty fill means 4. With
    // a seed this size is replaced below.
    const int chans = m_fillPixel.nc() > 0 ? m_fillPixel.nc() : 4;
    m_size = ilSize(0, 0, 1, chans);
    m_order = ilOrderInterleaved;
    m_coordSpace = ilSpaceLowerLeft;
    m_dataType = ilTypeUChar;

    if (seed) {
        ilSize s;
        seed->getSize(s);
        m_size = s;
        m_dataType = seed->getDataType();
        m_colorModel = seed->getColorModel();
        markSet(ilAlteredColorModel);
        // Pages hold either 1 or 4 bytes a pixel. Any channel count other than 1 uses 4.
        table_.SetPixelSize(m_size.c == 1 ? 1 : 4);
        table_.SetSeed(seed);
        m_fillPixel = seed->getFill();
        if (smartSeed) {
            // The reference keeps the seed alive while heldSeed_ points at it, and the dependency
            // lets the seed reach this image when it is destroyed first. SetSeedImage and the
            // destructor release both together.
            smartSeed->ref();
            heldSeed_ = smartSeed;
            smartSeed->AddDependency(this);
            bounds_ = smartSeed->getRealBounds();
        } else {
            bounds_ = ilTile(0, 0, 0, s.x, s.y, s.z);
        }
        // Records where the seed had pixels at this moment, as one layer at z 0. Later changes to
        // bounds_ do not touch it, so the table can still tell which pages have seed pixels behind
        // them.
        seedArea_ = bounds_;
        seedArea_.z = 0;
        seedArea_.nz = 1;
    } else {
        m_dataType = m_fillPixel.isEmpty() ? ilTypeUChar : m_fillPixel.type();
        table_.SetPixelSize(chans == 1 ? 1 : 4);
        if (SmartImgPage* def = table_.GetDefaultPage())
            def->SetPixelSize(chans == 1 ? 1 : 4);
    }
    m_order = ilOrderInterleaved;
    m_coordSpace = ilSpaceLowerLeft;
    m_imageType = ilImageTypeSmart;
    realBounds_ = bounds_;

    // Forced bounds are inherited from a smart seed and, when active, replace the area just taken
    // from it. Otherwise forced_ just starts out equal to the bounds.
    if (smartSeed) {
        forced_ = smartSeed->forced_;
        isForced_ = smartSeed->isForced_;
        if (isForced_)
            bounds_ = realBounds_ = forced_;
    } else {
        forced_ = bounds_;
        isForced_ = 0;
    }

    // The area is clipped to the coordinate range before the table sees it, so bounds_,
    // realBounds_ and the table start out equal.
    int x = bounds_.x, y = bounds_.y, w = bounds_.nx, h = bounds_.ny;
    SmartImage::RangeClip(x, y, w, h);
    bounds_.x = x, bounds_.y = y, bounds_.nx = w, bounds_.ny = h;
    realBounds_ = bounds_;
    table_.SetBounds(x, y, w, h, 1);
    SetImageSizeFromBounds();

    // Comes after m_size is final, since FillWord chooses between one byte and four by m_size.c.
    table_.SetFill(FillWord());
    if (table_.GetDefaultPage())
        table_.GetDefaultPage()->SetPixelSize(m_size.c == 1 ? 1 : 4);
    shrinkRequested_ = 0;
    setAltered(ilAlteredGeneral);

    // A plain seed is read whole now: it may change or go later.
    if (seed && !smartSeed && w > 0 && h > 0) {
        // Making the pages here and copying them at once cuts the tie to the plain seed's later
        // contents. A smart seed is left out, because it is followed through the dependency
        // instead.
        PageIterator it(&table_, x, y, w, h, 1, 0);
        while (SmartImgPage* p = it.GetNext())
            p->CopyFromSeed();
    }
}

ilSmartImage::~ilSmartImage()
{
    // An image that never went through CommonInit has no cache count, dependants or held seed to
    // give back.
    if (!initialised_)
        return;
    if (SmartImageCache* cache = SmartImageCache::Existing())
        cache->ImageDestroyed();
    // Dependants are dealt with while this image's table and seed still exist, because
    // BreakDependency lets them take pages and then passes the seed on. Each slot is cleared first
    // so the array no longer names an image already being handled.
    for (int i = dependCount_ - 1; i >= 0; --i) {
        ilSmartImage* d = depends_[i];
        depends_[i] = nullptr;
        if (d)
            BreakDependency(d);
    }
    std::free(depends_);
    depends_ = nullptr;
    dependCount_ = 0;
    // The member is cleared before the release, and the dependency is removed before unref, since
    // unref may destroy the seed and with it the list being edited.
    if (ilSmartImage* s = heldSeed_) {
        heldSeed_ = nullptr;
        s->RemoveDependency(this);
        s->unref();
    }
    marker_ = kDeadMarker;
}

bool ilSmartImage::IsValid() const { return marker_ == kLiveMarker && table_.IsValid(); }

bool ilSmartImage::CheckValid() const
{
    if (IsValid())
        return true;
    PagedImageMessage("WQM: ERROR: Invalid ilSmartImage\n");
    return false;
}

// --- Seed and dependants ------------------------------------------------------------

ilImage* ilSmartImage::GetSeed() { return getNumInputs() == 1 ? getInput(0) : nullptr; }

// Reports the area recorded at construction, and returns true even for an image with no seed,
// whose area is then empty.
bool ilSmartImage::SeedAreaForTable(ilTile& area) const
{
    area = seedArea_;
    return true;
}

// Swaps the seed and moves reference and dependency along with it. It leaves bounds_, seedArea_
// and the existing pages alone, so a caller who wants a different area must set it separately.
void ilSmartImage::SetSeedImage(ilImage* seed)
{
    ilSmartImage* old = heldSeed_;
    heldSeed_ = nullptr;
    if (old)
        old->RemoveDependency(this);
    ilSmartImage* smart = As_ilSmartImage(seed);
    if (seed) {
        setNumInputs(1);
        setInput(seed, 0);
        if (smart) {
            smart->ref();
            smart->AddDependency(this);
            heldSeed_ = smart;
        }
    } else {
        if (getNumInputs() > 0)
            removeInput(0);
        setNumInputs(0);
    }
    // The old seed is let go last: if the new seed is the same image, or is kept alive by the old
    // one, dropping the reference earlier could destroy it before ref is called.
    if (old)
        old->unref();
}

void ilSmartImage::AddDependency(ilSmartImage* d)
{
    // Reuses a hole left by RemoveDependency before growing the array, so repeated attaching and
    // detaching does not make it longer.
    for (int i = 0; i < dependCount_; ++i)
        if (!depends_[i]) {
            depends_[i] = d;
            return;
        }
    void* grown = std::realloc(depends_, sizeof(ilSmartImage*) * size_t(dependCount_ + 1));
    // On failure the old array is still valid and stays in place; the new dependant is not
    // recorded and the consistency flag is raised.
    if (!grown) {
        smartFlag(true);
        return;
    }
    depends_ = static_cast<ilSmartImage**>(grown);
    depends_[dependCount_++] = d;
}

void ilSmartImage::RemoveDependency(ilSmartImage* d)
{
    // Leaves a null hole instead of closing the gap, because the destructor walks this array by
    // index. Each loop over depends_ must therefore expect null entries.
    for (int i = 0; i < dependCount_; ++i)
        if (depends_[i] == d)
            depends_[i] = nullptr;
}

// Detaches one dependant in order: it gets the chance to take its pages, then it is moved to this
// image's own seed, so a chain of three becomes a chain of two.
void ilSmartImage::BreakDependency(ilSmartImage* d)
{
    d->GetSeedImagePages();
    // The reference d holds on this image is the one being torn down now.
    if (d->heldSeed_ == this)
        d->heldSeed_ = nullptr;
    d->SetSeedImage(GetSeedImage());
    RemoveDependency(d);
}

void ilSmartImage::GetSeedImagePages()
{
    if (bounds_.nx <= 0 || bounds_.ny <= 0)
        return;
    PageIterator it(&table_, bounds_.x, bounds_.y, bounds_.nx, bounds_.ny, 1, 0);
}

// Reads in the pages where the tile meets the bounds, then fills the tile with the fill pixel,
// passing the overlap along as the area to keep. A null tile means the whole bounds and skips the
// fill.
void ilSmartImage::ReferenceSeedPages(ilTile* tile)
{
    const ilTile area = tile ? ilTile(*tile, bounds_) : bounds_;
    if (area.nx > 0 && area.ny > 0) {
        PageIterator it(&table_, area.x, area.y, area.nx, area.ny, 0, 1);
        while (SmartImgPage* p = it.GetNext())
            p->Realize(RealizeRead);
    }
    if (tile && tile->nx > 0 && tile->ny > 0) {
        const ilTile keep(*tile, bounds_);
        fillTile3D(tile->x, tile->y, 0, tile->nx, tile->ny, 1, m_fillPixel.elems(), nullptr,
                   keep.nx > 0 && keep.ny > 0 ? &keep : nullptr);
    }
}

// --- Bounds -----------------------------------------------------------------------------

ilTile ilSmartImage::getBounds()
{
    if (isForced_)
        SetBounds_(forced_, 0);
    // The table may have moved its bounds since the last call, so they are fetched anew; forced
    // bounds then override the answer, and realBounds_ is brought level.
    table_.GetBounds(bounds_.x, bounds_.y, bounds_.nx, bounds_.ny);
    if (isForced_)
        bounds_ = forced_;
    realBounds_ = bounds_;
    return realBounds_;
}

// Hands out a reference to bounds_ itself, so writing through it changes the image's area without
// telling the table or setting the altered flag.
ilTile& ilSmartImage::RealBounds()
{
    if (isForced_)
        bounds_ = realBounds_ = forced_;
    return bounds_;
}

// Returns the last settled area without asking the table, unlike getBounds, so it can lag behind
// bounds_ until one of the methods that copy it runs.
ilTile ilSmartImage::getRealBounds()
{
    if (isForced_)
        bounds_ = realBounds_ = forced_;
    return realBounds_;
}

// Refreshes bounds_ from the table but leaves realBounds_ as it was; resetAttributes later notices
// the difference and copies it.
void ilSmartImage::UpdateBounds()
{
    if (isForced_)
        SetBounds_(forced_, 0);
    table_.GetBounds(bounds_.x, bounds_.y, bounds_.nx, bounds_.ny);
}

// While bounds are forced the tile passed in is ignored in favour of forced_. The altered flag is
// set just for a real change, but the table is told every time, as its own bounds may differ.
void ilSmartImage::SetBounds_(const ilTile& tile, int keep)
{
    const ilTile& t = isForced_ ? forced_ : tile;
    if (t != bounds_) {
        bounds_ = t;
        setAltered(ilAlteredGeneral);
    }
    table_.SetBounds(bounds_.x, bounds_.y, bounds_.nx, bounds_.ny, keep);
}

void ilSmartImage::AddToBounds_(const ilTile& tile) { SetBounds_(smartUnion(bounds_, tile), 1); }

// Grows the area by n on each side and then out to whole pages. With x 10, width 100 and n 20, the
// left edge goes from -10 to -128 and the right from 130 to 256, so the width is 384. An edge
// already on a page boundary stays there.
void ilSmartImage::ExpandBounds(int n)
{
    const int x0 = smartFloor128(int64_t(bounds_.x) - n), y0 = smartFloor128(int64_t(bounds_.y) - n);
    const int x1 = smartFloor128(int64_t(bounds_.x) + bounds_.nx + n + 127);
    const int y1 = smartFloor128(int64_t(bounds_.y) + bounds_.ny + n + 127);
    SetBounds_(ilTile(x0, y0, 0, x1 - x0, y1 - y0, 1), 1);
    realBounds_ = bounds_;
}

void ilSmartImage::ClipToBounds(ilTile& tile)
{
    const int32_t z = tile.z, nz = tile.nz;
    tile = ilTile(tile, bounds_);
    // An empty overlap gets zero width and height but its own z range back, so a caller can still
    // tell which layers it asked for.
    if (tile.nx <= 0 || tile.ny <= 0) {
        tile.nx = tile.ny = 0;
        tile.z = z, tile.nz = nz;
    }
}

// Just leaves a request; the shrinking itself is done in resetAttributes, which also clears the
// request.
void ilSmartImage::TryToShrinkBounds_()
{
    shrinkRequested_ = 1;
    setAltered(ilAlteredGeneral);
}

// Cuts the bounds to the box around pages that are not plain fill. It works in whole pages;
// ForceShrinkAttempt does the finer trimming. An image with one channel and a non-zero fill, or
// with forced bounds, is left alone.
void ilSmartImage::ShrinkBounds_()
{
    if (m_fillPixel.nc() == 1 && m_fillPixel.getElem(0) != 0)
        return;
    if (bounds_.nx <= 0 || bounds_.ny <= 0 || isForced_)
        return;
    const unsigned fill = FillWord();
    ilTile used(0, 0, 0, 0, 0, 1);
    PageIterator it(&table_, bounds_.x, bounds_.y, bounds_.nx, bounds_.ny, 0, 1);
    int px, py;
    while (SmartImgPage* p = it.GetNext(px, py)) {
        p->WalkPage(nullptr);
        if (p->IsSolidFilled() && p->GetFillValue() == fill)
            continue;
        used = smartUnion(used, ilTile(px, py, 0, 128, 128, 1));
    }
    // Intersecting with the old bounds stops a page that hangs over the edge from making the area
    // larger. With x 10, width 300 and page 0 alone in use, the result is x 10, width 118.
    ilTile cut(bounds_, used);
    if (cut.nx <= 0 || cut.ny <= 0)
        cut = ilTile(0, 0, 0, 0, 0, 1);
    cut.z = 0;
    cut.nz = 1;
    SetBounds_(cut, 1);
}

// Tells whether one row or column is plain fill. A part of the line outside the bounds is not
// looked at by page, and a line that misses them altogether counts as solid.
bool ilSmartImage::LineSolid_(const ilTile& line, bool row, int at)
{
    const ilTile part(line, bounds_);
    if (part.nx <= 0 || part.ny <= 0)
        return true;
    const unsigned fill = FillWord();
    const bool one = m_size.c == 1;
    PageIterator it(&table_, part.x, part.y, part.nx, part.ny, 0, 1);
    int px, py;
    while (SmartImgPage* p = it.GetNext(px, py)) {
        p->Realize(RealizeRead);
        if (p->IsSolidFilled()) {
            if (p->GetFillValue() != (one ? (fill & 0xff) : fill))
                return false;
            continue;
        }
        // A page whose pixels cannot be had counts as not solid, so trimming stops there and does
        // not cut away content it could not read.
        if (!p->IsInMemory() || !p->GetDataPtr())
            return false;
        // The line's position inside this page. For row 130 in the page at 128 the offset is 2, so
        // indexes 256 to 383 are read; a column steps by 128 instead. The full 128 pixels are
        // compared, also those beyond the bounds.
        const int off = row ? at - py : at - px;
        for (int i = 0; i < 128; ++i) {
            const int idx = row ? i + 128 * off : off + 128 * i;
            const unsigned v = one ? static_cast<const uint8_t*>(p->GetDataPtr())[idx]
                                   : static_cast<const uint32_t*>(p->GetDataPtr())[idx];
            if (v != (one ? (fill & 0xff) : fill))
                return false;
        }
    }
    return true;
}

bool ilSmartImage::IsPixelRowSolid_(int y)
{
    // The whole coordinate range: pixels anywhere in the bounds count.
    return LineSolid_(ilTile(-SmartImage::kRange, y, 0, 2 * SmartImage::kRange + 128, 1, 1), true, y);
}

bool ilSmartImage::IsPixelColumnSolid_(int x)
{
    return LineSolid_(ilTile(x, -SmartImage::kRange, 0, 1, 2 * SmartImage::kRange + 128, 1), false, x);
}

// This and the three methods after it move one edge of bounds_ by a single pixel and do not tell
// the table or realBounds_. The caller repeats them until they return false and then passes the
// result on, as ForceShrinkAttempt does.
bool ilSmartImage::PixelShrinkLeft_()
{
    if (bounds_.nx > 0 && IsPixelColumnSolid_(bounds_.x)) {
        ++bounds_.x;
        --bounds_.nx;
        return true;
    }
    return false;
}

bool ilSmartImage::PixelShrinkRight_()
{
    if (bounds_.nx > 0 && IsPixelColumnSolid_(bounds_.x + bounds_.nx - 1)) {
        --bounds_.nx;
        return true;
    }
    return false;
}

bool ilSmartImage::PixelShrinkTop_()
{
    // The top is the highest y, as the image's coordinate space starts at the lower left, so
    // removing it changes the height but not the origin.
    if (bounds_.ny > 0 && IsPixelRowSolid_(bounds_.y + bounds_.ny - 1)) {
        --bounds_.ny;
        return true;
    }
    return false;
}

bool ilSmartImage::PixelShrinkBottom_()
{
    if (bounds_.ny > 0 && IsPixelRowSolid_(bounds_.y)) {
        ++bounds_.y;
        --bounds_.ny;
        return true;
    }
    return false;
}

// Trims first by pages, then pixel by pixel from each side, and repeats until a pass changes
// nothing. Passing force lets a one-channel image with a non-zero fill be trimmed too, though just
// by pixels. Forced bounds are never trimmed.
void ilSmartImage::ForceShrinkAttempt(bool force)
{
    if (isForced_)
        return;
    if (m_fillPixel.nc() == 1 && m_fillPixel.getElem(0) != 0 && !force)
        return;
    auto empty = [&] { return bounds_.nx <= 0 || bounds_.ny <= 0 || bounds_.nz <= 0; };
    for (;;) {
        const ilTile before = bounds_;
        if (empty())
            break;
        // Whole pages first: only pages that are uniform fill go.
        if (!(m_fillPixel.nc() == 1 && m_fillPixel.getElem(0) != 0))
            ShrinkBounds_();
        if (empty())
            break;
        while (bounds_.ny > 0 && PixelShrinkTop_()) {
        }
        while (bounds_.nx > 0 && PixelShrinkRight_()) {
        }
        while (bounds_.ny > 0 && PixelShrinkBottom_()) {
        }
        while (bounds_.nx > 0 && PixelShrinkLeft_()) {
        }
        if (empty())
            break;
        // The pixel steps changed bounds_ alone, so table, realBounds_ and size are brought level
        // before the next pass goes over the pages.
        table_.SetBounds(bounds_.x, bounds_.y, bounds_.nx, bounds_.ny, 1);
        realBounds_ = bounds_;
        SetImageSizeFromBounds();
        setAltered(ilAlteredGeneral);
        if (bounds_ == before)
            return;
    }
    // Reached when nothing but fill was left. The bounds become empty while the size stays at 1 on
    // each axis, the same lower limit that SetImageSizeFromBounds keeps.
    bounds_ = ilTile(0, 0, 0, 0, 0, 1);
    table_.SetBounds(0, 0, 0, 0, 1);
    realBounds_ = bounds_;
    m_size.x = m_size.y = m_size.z = 1;
    setAltered(ilAlteredGeneral);
}

void ilSmartImage::SetForcedBounds(const ilTile& tile)
{
    if (tile.nx < 1 || tile.ny < 1 || tile.nz < 1) {
        PagedImageMessage("WQM: Warning: SmartImage: Someone is SETTING Empty Forced Bounds! Ignoring.\n");
        return;
    }
    forced_ = tile;
    const int c = m_size.c > 0 ? m_size.c : 4;
    setFill(ilPixel(ilTypeUChar, c));
}

// Does nothing when the tile already lies inside the forced area. Otherwise bounds_ is set
// beforehand, so SetBounds_ finds no change and passes the area to the table without marking the
// image altered.
void ilSmartImage::ApplyForcedBounds(const ilTile& tile)
{
    if (!isForced_ || forced_.contains(tile))
        return;
    bounds_ = forced_;
    SetBounds_(forced_, 0);
}

// Clips a tile to the forced area and flattens it to the single layer at z 0. Without active
// forced bounds the tile is left exactly as given.
void ilSmartImage::force_in_img_(ilTile& tile)
{
    if (!isForced_ || forced_.empty())
        return;
    tile.z = 0;
    tile.nz = 1;
    tile = ilTile(tile, forced_);
}

void ilSmartImage::force_in_img_(int& x, int& y, int& w, int& h)
{
    ilTile t(x, y, 0, w, h, 1);
    force_in_img_(t);
    x = t.x, y = t.y, w = t.nx, h = t.ny;
}

void ilSmartImage::force_in_img_(int& x, int& y, int& z, int& w, int& h, int& d)
{
    // The z and depth passed in are not read: they come back as 0 and 1 even when no bounds are
    // forced.
    ilTile t(x, y, 0, w, h, 1);
    force_in_img_(t);
    x = t.x, y = t.y, z = t.z, w = t.nx, h = t.ny, d = t.nz;
}

// --- Reset and fill ---------------------------------------------------------------------

void ilSmartImage::resetAttributes()
{
    if (!initialised_)
        return;
    // The order matters from here on: the fill word comes first because shrinking compares pages
    // with the fill, and shrinking comes before the bounds are copied to realBounds_, the table
    // and the size.
    table_.SetFill(FillWord());
    if (shrinkRequested_) {
        ShrinkBounds_();
        shrinkRequested_ = 0;
    }
    if (realBounds_ != bounds_) {
        realBounds_ = bounds_;
        realBounds_.nz = 1;
    }
    if (isForced_)
        bounds_ = realBounds_ = forced_;
    table_.SetBounds(bounds_.x, bounds_.y, bounds_.nx, bounds_.ny, 1);
    SetImageSizeFromBounds();
    m_imageType = ilImageTypeSmart;
    m_status = ilStatusOk;
}

void ilSmartImage::resetInitializers()
{
    initColorModel();
    initMinMax(false);
    // The page size announced to the library matches the table's 128 by 128 pages, so tile
    // requests line up with stored pages.
    initPageSize(128, 128, 1, m_size.c);
    checkColorModel();
}

ilStatus ilSmartImage::setFill(const ilPixel& pixel)
{
    const ilStatus s = ilImage::setFill(pixel);
    table_.SetFill(FillWord());
    // Taken by value because SetBounds_ at the end puts these bounds back, whatever the fill in
    // between did to bounds_.
    const ilTile b = bounds_;
    if (b.nx > 0 && b.ny > 0 && ((b.x & 127) || (b.y & 127) || (b.ny & 127))) {
        const int x0 = smartFloor128(b.x), y0 = smartFloor128(b.y);
        const int w = smartFloor128(int64_t(b.x) + b.nx - 1 + 127) - x0 + 1;
        const int h = smartFloor128(int64_t(b.y) + b.ny - 1 + 127) - y0 + 1;
        fillTile3D(x0, y0, 0, w, h, 1, m_fillPixel.elems(), nullptr, &b);
        SetBounds_(b, 1);
    }
    return s;
}

// --- Pixels -------------------------------------------------------------------------------

void ilSmartImage::SetPixel(int x, int y, unsigned value)
{
    // Tracks the box around all pixels written this way. It does not extend the image's bounds;
    // SetPixelExp does that before calling here.
    written_ = smartUnion(written_, ilTile(x, y, 0, 1, 1, 1));
    written_.z = 0;
    written_.nz = 1;
    table_.SetPixel(x, y, value);
}

void ilSmartImage::SetPixelExp(int x, int y, unsigned value)
{
    AddToBounds_(ilTile(x, y, 0, 1, 1, 1));
    SetPixel(x, y, value);
}

// Fills a vertical run in column x with both ends included, so y0 3 and y1 5 cover three pixels.
// The value is split low byte first, matching the order FillWord packs.
void ilSmartImage::SetSpan(int x, int y0, int y1, unsigned value)
{
    uint8_t px[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    fillTile3D(x, y0, 0, 1, y1 - y0 + 1, 1, px, nullptr, nullptr);
}

// --- Tests ----------------------------------------------------------------------------------

bool ilSmartImage::is_filled(const ilTile& tile, ilPixel& value, int walk)
{
    // Pages hold 1 or 4 bytes a pixel and the result is built from the same bytes, so other
    // channel counts raise the consistency flag and answer false.
    const int chans = m_size.c;
    if (chans != 1 && chans != 4) {
        smartFlag(true);
        return false;
    }
    if (tile.nx <= 0 || tile.ny <= 0)
        return false;
    PageIterator it(&table_, tile.x, tile.y, tile.nx, tile.ny, 0, 1);
    bool first = true;
    unsigned found = 0;
    int px, py;
    while (SmartImgPage* p = it.GetNext(px, py)) {
        if (walk)
            p->WalkPage(nullptr);
        unsigned v;
        if (p->IsSolidFilled()) {
            v = p->GetFillValue();
        } else {
            ilTile part(tile, ilTile(px, py, 0, 128, 128, 1));
            part.x -= px;
            part.y -= py;
            // Without walk, a page not marked solid ends the search at once. With it, a page
            // wholly inside the tile has just been walked and is still not solid, so it cannot be
            // uniform; a partly covered page may be, and its covered part is checked.
            if (!walk || (part.nx == 128 && part.ny == 128))
                return false;
            p->Realize(RealizeRead);
            if (!p->IsInMemory() || !p->IsSolidFilled(part))
                return false;
            v = p->GetPixel(part.x, part.y);
        }
        // The first page sets the value and each later page must match it, so two pages solid in
        // different colours still give false.
        if (first) {
            found = v;
            first = false;
        } else if (v != found) {
            return false;
        }
    }
    uint8_t bytes[4] = {uint8_t(found), uint8_t(found >> 8), uint8_t(found >> 16), uint8_t(found >> 24)};
    value.set(ilTypeUChar, chans, bytes);
    return true;
}

bool ilSmartImage::is_filled(ilPixel& value, int walk) { return is_filled(bounds_, value, walk); }

// Each page is asked about the part inside the tile, in the page's own coordinates. As soon as two
// pages disagree the answer is mixed and the rest are not read. An empty tile gives
// SmartImgTransNone.
SmartImgTrans ilSmartImage::TestTransparency(ilTile& tile, int force)
{
    if (tile.nx <= 0 || tile.ny <= 0)
        return SmartImgTransNone;
    PageIterator it(&table_, tile.x, tile.y, tile.nx, tile.ny, 0, 1);
    bool first = true;
    SmartImgTrans found = SmartImgTransNone;
    int px, py;
    while (SmartImgPage* p = it.GetNext(px, py)) {
        ilTile part(tile, ilTile(px, py, 0, 128, 128, 1));
        part.x -= px;
        part.y -= py;
        const SmartImgTrans t = p->IsTransparent(&part, force);
        if (first) {
            found = t;
            first = false;
        } else if (t != found) {
            return SmartImgTransMixed;
        }
    }
    return found;
}

SmartImgTrans ilSmartImage::TestTransparency(int force) { return TestTransparency(bounds_, force); }

SmartImgTrans ilSmartImage::TestPageTransparency(int x, int y, int force)
{
    int ox, oy;
    // Any pixel in a page selects the whole page, so the test also covers parts of it outside the
    // image's bounds.
    SmartImgPage::FindOrigin(x, y, ox, oy);
    ilTile page(ox, oy, 0, 128, 128, 1);
    return TestTransparency(page, force);
}

SmartImgTrans ilSmartImage::TestFillTransparency()
{
    const unsigned top = FillWord() >> 24;
    return top == 0 ? SmartImgTransClear : (top == 255 ? SmartImgTransOpaque : SmartImgTransMixed);
}

int ilSmartImage::GetNumPages(int& solid) const
{
    solid = 0;
    if (bounds_.nx <= 0 || bounds_.ny <= 0)
        return 0;
    // The iterator needs a table it may change, hence the cast; nothing is written to the pages
    // here, and solid counts pages already marked so, without walking them.
    SmartImage* table = const_cast<SmartImage*>(&table_);
    PageIterator it(table, bounds_.x, bounds_.y, bounds_.nx, bounds_.ny, 0, 0);
    int n = 0;
    while (SmartImgPage* p = it.GetNext()) {
        ++n;
        if (p->IsSolidFilled())
            ++solid;
    }
    return n;
}

namespace {

// What one image shows of the page at (px, py): the record read there, or
// null for pixels that are all the value; whether it can be told at all.
struct SmartPageView {
    // At most one of record and seed is set. With neither, every shown pixel has the value below;
    // shown is the part of the page inside the bounds, and outside it the fill applies. When known
    // is false the page must be treated as different.
    const PageData* record = nullptr;
    // Pixels read from this plain seed at the page's origin.
    ilImage* seed = nullptr;
    unsigned value = 0;
    ilTile shown{0, 0, 0, 0, 0, 1};
    bool known = true;
};

// The overlap of one page with the bounds, in image coordinates. For x 10 and width 200, page 128
// gives x 128, width 82. Far edges are added in 64 bits so they cannot overflow.
ilTile smartPagePart(const ilTile& bounds, int px, int py)
{
    if (bounds.nx <= 0 || bounds.ny <= 0)
        return ilTile(0, 0, 0, 0, 0, 1);
    const int x0 = std::max(px, bounds.x), y0 = std::max(py, bounds.y);
    const int x1 = int(std::min<int64_t>(int64_t(px) + 128, int64_t(bounds.x) + bounds.nx));
    const int y1 = int(std::min<int64_t>(int64_t(py) + 128, int64_t(bounds.y) + bounds.ny));
    return x1 > x0 && y1 > y0 ? ilTile(x0, y0, 0, x1 - x0, y1 - y0, 1) : ilTile(0, 0, 0, 0, 0, 1);
}

bool smartSameTile(const ilTile& a, const ilTile& b)
{
    // Two empty tiles are equal wherever their origins lie, since neither shows a pixel.
    if ((a.nx <= 0 || a.ny <= 0) && (b.nx <= 0 || b.ny <= 0))
        return true;
    return a.x == b.x && a.y == b.y && a.nx == b.nx && a.ny == b.ny;
}

bool smartInTile(const ilTile& t, int x, int y)
{
    // The origin is tested first and then subtracted, which avoids adding origin and size and so
    // cannot overflow at the far edge.
    return t.nx > 0 && t.ny > 0 && x >= t.x && y >= t.y && x - t.x < t.nx && y - t.y < t.ny;
}

// The pixels of a page wherever they are kept: in memory, in the swap file
// or in a plain seed; the last two read into the scratch buffer, leaving the
// page as it is. Null when they cannot be read.
const void* smartViewPixels(const SmartPageView& v, int px, int py, bool bytes, std::vector<uint32_t>& scratch)
{
    // A page is 4096 words when pixels are bytes and 16384 when they are words. A swapped record
    // of any other size is refused below, so the buffer always fits what is read into it.
    const size_t words = bytes ? 128 * 128 / 4 : 128 * 128;
    if (v.seed) {
        scratch.resize(words);
        return v.seed->getSubTile3D(px, py, 0, 128, 128, 1, scratch.data(), px, py, 0, 128, 128, 1, nullptr) ==
                       ilStatusOk
                   ? scratch.data()
                   : nullptr;
    }
    const PageData* d = v.record;
    // This pointer belongs to the page and is good just as long as the page stays in memory, while
    // the other cases point into scratch. That is why each of the two views gets its own buffer.
    if (d->state == PageInMemory)
        return d->pixels;
    if (d->state != PageSwapped || !d->slot || size_t(d->dataSize()) != words * 4)
        return nullptr;
    scratch.resize(words);
    SmartImageCache* cache = SmartImageCache::GetInstance();
    SwapFile& file = d->pixelSize == 1 ? cache->SmallSwap() : cache->BigSwap();
    return file.ReadSlot(d->slot, scratch.data()) == d->slot->size ? scratch.data() : nullptr;
}

// Whether two views of one page show the same pixels, read pixel by pixel
// (rows compared whole where both show the same rows of whole pages).
bool smartPagesMatch(const SmartPageView& a, const SmartPageView& b, int px, int py, unsigned fill,
                     bool bytes, std::vector<uint32_t> (&scratch)[2])
{
    const SmartPageView* views[2] = {&a, &b};
    const void* pixels[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i) {
        const SmartPageView& v = *views[i];
        // Solid pages and plain values need no pixel data; a null pointer here later tells valueAt
        // to use the single value.
        if (!v.seed && (!v.record || v.record->state == PageSolid))
            continue;
        pixels[i] = smartViewPixels(v, px, py, bytes, scratch[i]);
        if (!pixels[i])
            return false;
    }
    const size_t size = bytes ? 1 : 4;
    // Fast path: with the same part showing on both sides, the rows can be compared as raw bytes.
    // Pixels outside that part are the fill on both sides and need no check.
    if (pixels[0] && pixels[1] && smartSameTile(a.shown, b.shown)) {
        const auto* pa = static_cast<const uint8_t*>(pixels[0]);
        const auto* pb = static_cast<const uint8_t*>(pixels[1]);
        for (int y = a.shown.y - py; y < a.shown.y - py + a.shown.ny; ++y) {
            const size_t at = (size_t(y) * 128 + size_t(a.shown.x - px)) * size;
            if (std::memcmp(pa + at, pb + at, size_t(a.shown.nx) * size) != 0)
                return false;
        }
        return true;
    }
    const unsigned outside = bytes ? (fill & 0xffu) : fill;
    auto valueAt = [&](int i, int x, int y) -> unsigned {
        const SmartPageView& v = *views[i];
        // Bytes stored outside an image's bounds are not visible, so the fill stands in for them.
        // This is what lets two images with different bounds compare equal.
        if (!smartInTile(v.shown, px + x, py + y))
            return outside;
        if (!pixels[i]) {
            const unsigned solid = v.record ? v.record->fill : v.value;
            return bytes ? (solid & 0xffu) : solid;
        }
        const int at = x + 128 * y;
        return bytes ? static_cast<const uint8_t*>(pixels[i])[at] : static_cast<const uint32_t*>(pixels[i])[at];
    };
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x)
            if (valueAt(0, x, y) != valueAt(1, x, y))
                return false;
    return true;
}

}  // namespace

// Appends the areas where the two images look different. True with nothing appended means they are
// equal; false means no comparison was made, with out left untouched, because an image is missing
// or invalid, the fill or pixel size differs, or the area is too large.
bool ilSmartImage::DifferingArea(ilSmartImage* other, ilTileManager& out)
{
    if (!other || !IsValid() || !other->IsValid())
        return false;
    if (other == this)
        return true;
    const unsigned fill = FillWord();
    if (fill != other->FillWord() || table_.GetPixelSize() != other->table_.GetPixelSize())
        return false;
    const ilTile& a = bounds_;
    const ilTile& b = other->bounds_;
    const bool hasA = a.nx > 0 && a.ny > 0, hasB = b.nx > 0 && b.ny > 0;
    if (!hasA && !hasB)
        return true;
    // Outside both bounds both read as the fill.
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (const ilTile* t : {&a, &b})
        if (t->nx > 0 && t->ny > 0) {
            x0 = std::min<int64_t>(x0, t->x);
            y0 = std::min<int64_t>(y0, t->y);
            x1 = std::max<int64_t>(x1, int64_t(t->x) + t->nx);
            y1 = std::max<int64_t>(y1, int64_t(t->y) + t->ny);
        }
    // The joint area is widened to whole pages. With x from -5 to 200 the first page starts at
    // -128 and (200 + 128 + 127) >> 7 gives 3 columns.
    const int64_t px0 = x0 >> 7 << 7, py0 = y0 >> 7 << 7;
    const int64_t columns = (x1 - px0 + 127) >> 7, rows = (y1 - py0 + 127) >> 7;
    // Caps the work at 65536 pages, for example 256 by 256 of them; two small images placed very
    // far apart would otherwise visit huge numbers of empty pages.
    if (columns * rows > (int64_t(1) << 16))
        return false;

    // A page never made reads its seed's: a smart seed's own page, or a
    // plain seed's pixels at the same place.
    auto view = [fill](auto& self, ilSmartImage* image, int px, int py, int depth) -> SmartPageView {
        SmartPageView v;
        v.shown = smartPagePart(image->bounds_, px, py);
        v.value = fill;
        if (v.shown.nx <= 0 || v.shown.ny <= 0)
            return v;
        // Peeking does not create the page, so comparing leaves both tables as they were.
        SmartImgPage* slot = image->table_.PeekPageFromOrigin(px, py);
        if (!slot || slot->IsNull()) {
            const ilTile seeded = smartPagePart(image->seedArea_, px, py);
            if (!image->HaveSeed() || seeded.nx <= 0 || seeded.ny <= 0)
                return v;
            ilImage* seed = image->GetSeed();
            ilSmartImage* smart = As_ilSmartImage(seed);
            if (!smart) {
                v.seed = seed;
                return v;
            }
            // Following seeds stops after eight levels, and at a seed whose fill or pixel size
            // differs, as its pixels could not be compared directly. Unknown pages are reported as
            // different, which errs on the side of too much area.
            if (depth >= 8 || smart->FillWord() != fill ||
                smart->table_.GetPixelSize() != image->table_.GetPixelSize()) {
                v.known = false;
                return v;
            }
            const SmartPageView from = self(self, smart, px, py, depth + 1);
            // Outside the seed's bounds its fill shows, which is this one's.
            if (!from.known || from.shown.nx <= 0 || from.shown.ny <= 0) {
                v.known = from.known;
                return v;
            }
            v.record = from.record;
            v.seed = from.seed;
            v.value = from.value;
            return v;
        }
        const PageData* d = slot->GetData();
        if (d->state == PageFromSeed) {
            const SeedRef* ref = d->seedRef;
            // The page is still waiting to be read from a plain seed. That is usable here just
            // when the reference points at the same coordinates, since the pixels are later
            // fetched at the page's own origin.
            if (!ref || !ref->seed || ref->x != px || ref->y != py)
                v.known = false;
            else
                v.seed = ref->seed;
            return v;
        }
        const bool whole = v.shown.nx == 128 && v.shown.ny == 128;
        // A solid page can be reduced to one value if it fills the whole page or has the fill
        // colour. Otherwise its record is kept, so the pixel comparison can tell its colour from
        // the fill around it.
        if (d->state == PageSolid && (whole || d->fill == fill)) {
            v.value = d->fill;
            return v;
        }
        v.record = d;
        return v;
    };
    std::vector<uint32_t> scratch[2];

    for (int64_t r = 0; r < rows; ++r) {
        const int py = int(py0 + (r << 7));
        int64_t runStart = -1;
        // Closes the open run of differing pages and appends it as one tile, so neighbours in a
        // row are merged. The tile is cut to the joint bounds: pages -128 and 0 with a left edge
        // of -5 give x -5, width 133.
        auto flush = [&](int64_t end) {
            if (runStart < 0)
                return;
            const int64_t rx0 = std::max<int64_t>(px0 + (runStart << 7), x0);
            const int64_t rx1 = std::min<int64_t>(px0 + (end << 7), x1);
            const int64_t ry0 = std::max<int64_t>(py, y0), ry1 = std::min<int64_t>(int64_t(py) + 128, y1);
            if (rx1 > rx0 && ry1 > ry0)
                out.appendTile(ilTile(int(rx0), int(ry0), 0, int(rx1 - rx0), int(ry1 - ry0), 1));
            runStart = -1;
        };
        for (int64_t c = 0; c < columns; ++c) {
            const int px = int(px0 + (c << 7));
            const SmartPageView va = view(view, this, px, py, 0), vb = view(view, other, px, py, 0);
            bool same = false;
            if (va.known && vb.known) {
                // Cheapest checks first: single values, then the same record or seed with the same
                // part showing, and pixels are read just when neither settles it.
                if (!va.record && !vb.record && !va.seed && !vb.seed)
                    same = va.value == vb.value;
                else
                    same = (va.record == vb.record && va.seed == vb.seed && smartSameTile(va.shown, vb.shown)) ||
                           smartPagesMatch(va, vb, px, py, fill, table_.GetPixelSize() == 1, scratch);
            }
            if (!same && runStart < 0)
                runStart = c;
            else if (same)
                flush(c);
        }
        // A run that reaches the last column has no matching page after it to close it, so it is
        // closed here.
        flush(columns);
    }
    return true;
}

// --- Alpha -------------------------------------------------------------------------------------

void ilSmartImage::CombineAlpha(SmartImgPage* page)
{
    // The state stays 1 while every written page holds valid premultiplied
    // colour; the first page that does not clears it.
    if (checkAlpha_ && page && page->CheckAlpha() != AlphaValid)
        alphaState_ = 0;
}

// Switching the check off after it found bad alpha repairs the pages first, because the state that
// remembers the problem is reset to 1 right after.
void ilSmartImage::SetCheckAlphaOnCopy(int on)
{
    if (checkAlpha_ && !on && alphaState_ == 0)
        ForceAlphaValid();
    checkAlpha_ = on;
    alphaState_ = 1;
}

void ilSmartImage::ForceAlphaValid()
{
    if (m_size.c != 4)
        return;
    // Shrinking first keeps pages of plain fill at the edges from being read in and checked.
    ShrinkBounds_();
    if (bounds_.nx <= 0 || bounds_.ny <= 0)
        return;
    // Each page is repaired by what is wrong with it, so one page of
    // colour above alpha never forces the whole layer opaque.
    PageIterator it(&table_, bounds_.x, bounds_.y, bounds_.nx, bounds_.ny, 0, 1);
    int px, py;
    while (SmartImgPage* p = it.GetNext(px, py)) {
        p->Realize(RealizeRead);
        p->WalkPage(nullptr);
        const AlphaClass how = p->CheckAlpha();
        // Pages with any other class are skipped without being asked for writing, so levels made
        // from them stay usable.
        if (how != AlphaBump && how != AlphaPremultiply && how != AlphaForceOpaque)
            continue;
        // Asked for again to be written, which the table counts: levels
        // made of the page before the repair are stale.
        p = table_.FindPageFromOrigin(px, py, 1);
        p->ForceAlphaValid(how == AlphaBump ? 2 : how == AlphaPremultiply ? 3 : 1);
    }
}

// Applies one given mode to every page in the bounds without looking at what is wrong with each,
// unlike the version above that picks a mode per page.
void ilSmartImage::ForceAlphaValid(int mode)
{
    if (m_size.c != 4)
        return;
    ShrinkBounds_();
    if (bounds_.nx <= 0 || bounds_.ny <= 0)
        return;
    // Every page handed out to be written, which the table counts.
    PageIterator it(&table_, bounds_.x, bounds_.y, bounds_.nx, bounds_.ny, 1, 1);
    while (SmartImgPage* p = it.GetNext()) {
        p->Realize(RealizeRead);
        p->ForceAlphaValid(mode);
    }
}

// --- Saving -----------------------------------------------------------------------------------------

int64_t ilSmartImage::GetImageFileSize(int& pages)
{
    // Asking for the size changes the image: the bounds are shrunk first, so pages of plain fill
    // at the edges are not counted.
    ShrinkBounds_();
    pages = 0;
    int64_t size = 72;
    if (bounds_.nx <= 0 || bounds_.ny <= 0)
        return size;
    PageIterator it(&table_, bounds_.x, bounds_.y, bounds_.nx, bounds_.ny, 0, 0);
    while (SmartImgPage* p = it.GetNext()) {
        ++pages;
        p->WalkPage(nullptr);
        // A solid page adds 16 and another adds its pixels as well, 65552 with four channels. One
        // of each gives 72 + 16 + 65552 = 65640. The product is taken in 64 bits, as many pages
        // would overflow an int.
        size += p->IsSolidFilled() ? 16 : int64_t(m_size.c) * 16384 + 16;
    }
    return size;
}

int ilSmartImage::SaveImageToFile()
{
    const int64_t size = GetImageFileSize();
    ShrinkBounds_();
    // The size is passed as an int, so larger totals are held at INT32_MAX and do not wrap to a
    // negative number. If saving cannot begin, the result is -1 and SaveImageEnd is not called.
    if (!SaveImageBegin(nullptr, int(std::min<int64_t>(size, INT32_MAX))))
        return -1;
    SaveImageEnd(0);
    return 0;
}
