/*
 * Holds an image as a sparse table of 128 x 128 pixel pages, grouped in clusters of 16 x 16 pages;
 * the first cluster is embedded and others are made when a page in them is asked for. Page lookups
 * come to FindPageFromOrigin, which tries the last page, then the known pages, then the clusters,
 * and fills an empty slot from the parent's seed or as a share of the default page. Pixel access,
 * IsFilled and the lists behind PageIterator build on it. The lookup caches hold bare pointers
 * into the clusters, so code that deletes a cluster must clear them as well.
 */
#include "RasterEngine/PagedImages/SmartImage.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/PagedImages/PagedImageState.h"

namespace {

// Tables are made on helper threads too.
std::atomic<uint64_t> tableIdentities{0};

// Raises the shared consistency flag when a check fails, unless it is already up. It does not stop
// the caller, which must still cope with the bad state.
inline void tableFlag(bool failed)
{
    if (failed && !PagedImageConsistencyFailed())
        PagedImageRaiseConsistencyFlag();
}

// Rectangles are half open, so ones that only share an edge do not meet, and an empty one meets
// nothing. The sums are plain int: coordinates must be small enough for x + w to fit.
inline bool tableMeets(int ax, int ay, int aw, int ah, int bx, int by, int bw, int bh)
{
    return aw > 0 && ah > 0 && bw > 0 && bh > 0 && ax < bx + bw && bx < ax + aw && ay < by + bh && by < ay + ah;
}

// The 64-bit sums keep the far edges from overflowing. Unlike in tableMeets, an empty rectangle a
// can pass, if its corner lies within b.
inline bool tableInside(int ax, int ay, int aw, int ah, int bx, int by, int bw, int bh)
{
    return ax >= bx && ay >= by && int64_t(ax) + aw <= int64_t(bx) + bw && int64_t(ay) + ah <= int64_t(by) + bh;
}

// Sort order of page lists: resident pages first, most recently used first;
// pages of no particular place next; swapped pages last, in file order. A
// rank and a key keep the order strict for the sort.
struct TablePageKey {
    int rank;
    int64_t key;
};

TablePageKey tablePageKey(const SmartImgPage* p)
{
    // The access time is negated so that the most recently used page has the smallest key and
    // sorts first.
    if (p && p->IsInMemory())
        return {0, -int64_t(p->GetLastAccessTime())};
    if (p && p->IsSwapped())
        return {2, p->GetFileOffset()};
    // Null pages land here too, so the sort can take a list item without a page.
    return {1, 0};
}

bool tablePageBefore(const PageListItem& a, const PageListItem& b)
{
    const TablePageKey ka = tablePageKey(a.page), kb = tablePageKey(b.page);
    return ka.rank != kb.rank ? ka.rank < kb.rank : ka.key < kb.key;
}

}  // namespace

// --- PageCluster ------------------------------------------------------------

void PageCluster::Init_()
{
    next_ = prev_ = nullptr;
    for (SmartImgPage& s : slots_)
        s.MakeNull();
}

// Assigning a page copies the handle without counting it, so each copied slot needs its own Ref to
// balance the UnRef in the destructor.
PageCluster::PageCluster(const PageCluster& other) : x_(other.x_), y_(other.y_), next_(other.next_), prev_(other.prev_)
{
    for (int i = 0; i < 256; ++i) {
        slots_[i] = other.slots_[i];
        slots_[i].Ref();
    }
}

PageCluster::~PageCluster()
{
    for (SmartImgPage& s : slots_) {
        s.UnRef(1234007);
        s.MakeNull();
    }
}

// Rounds down to a multiple of 2048, also below zero: 5000 gives 4096 and -1 gives -2048, where a
// division would give 0. The shift back is done unsigned because the value may be negative.
void PageCluster::FindOrigin(int x, int y, int& ox, int& oy)
{
    ox = int(unsigned(x >> 11) << 11);
    oy = int(unsigned(y >> 11) << 11);
}

SmartImgPage* PageCluster::FindPage(int x, int y)
{
    if (!IsIn(x, y)) {
        tableFlag(true);
        return nullptr;
    }
    // Slots run down the columns: 16 per page column plus the page row. In a cluster at 0, 0 the
    // pixel 300, 130 is in column 2, row 1, slot 33. PrunePages undoes this same formula.
    return &slots_[((x - x_) / 128) * 16 + (y - y_) / 128];
}

// Fits the pages to new bounds. With bounds 0, 0, 1000, 1000 the page at x 896 straddles the edge
// and gets the fill in columns 1000 to 1023, while the page at x 1024 lies outside and is let go.
// The caller resets lastPage_ afterwards.
void PageCluster::PrunePages(int x, int y, int w, int h, SmartImage* table)
{
    const bool seeded = table->GetSeed() != nullptr;
    for (int i = 0; i < 256; ++i) {
        SmartImgPage& s = slots_[i];
        if (s.IsNull())
            continue;
        const int px = x_ + (i / 16) * 128, py = y_ + (i % 16) * 128;
        if (tableInside(px, py, 128, 128, x, y, w, h))
            continue;
        // With a seed, an outside page is blanked rather than dropped: an emptied slot would be
        // filled from the seed again once the bounds grow back over it.
        if (!tableMeets(px, py, 128, 128, x, y, w, h) && !seeded) {
            s.UnRef(1234012);
            s.MakeNull();
            continue;
        }
        // The page may be swapped out or share its data with other holders, so it is realised for
        // writing before pixels are touched. If that yields no pixels, the page is passed over.
        s.Realize(RealizeWrite);
        if (!s.IsInMemory() || !s.GetDataPtr())
            continue;
        const unsigned fill = table->GetFill();
        for (int yy = 0; yy < 128; ++yy)
            for (int xx = 0; xx < 128; ++xx)
                if (!tableMeets(px + xx, py + yy, 1, 1, x, y, w, h)) {
                    if (s.GetPixelSize() == 1)
                        static_cast<uint8_t*>(s.GetDataPtr())[xx + 128 * yy] = uint8_t(fill);
                    else
                        static_cast<uint32_t*>(s.GetDataPtr())[xx + 128 * yy] = fill;
                }
    }
}

// --- SmartImage ---------------------------------------------------------------

SmartImage::SmartImage() : identity_(tableIdentities.fetch_add(1, std::memory_order_relaxed) + 1)
{
    CommonInit(4, nullptr);
}
SmartImage::SmartImage(SmartImage&) : identity_(tableIdentities.fetch_add(1, std::memory_order_relaxed) + 1)
{
    // Nothing is taken from the argument: the new table starts empty, with an identity of its own.
    CommonInit(4, nullptr);
}
SmartImage::SmartImage(SmartImage&, Coordinate&)
    : identity_(tableIdentities.fetch_add(1, std::memory_order_relaxed) + 1)
{
    CommonInit(4, nullptr);
}

// Sets the starting state, and can run again on a table already made, in which case the old
// default page is released first.
void SmartImage::CommonInit(int pixelSize, ilSmartImage* parent)
{
    // Made again: the count goes on, never back.
    ++changes_;
    if (defaultPage_) {
        SmartImgPage again;
        again = *defaultPage_;
        defaultPage_->UnRef(1234008);
        again.UnRef(1234009);
        delete defaultPage_;
    }
    // With empty bounds tableMeets fails for any page, so lookups that do not create get the
    // default page until bounds are set.
    bx_ = by_ = bw_ = bh_ = 0;
    tableFlag(pixelSize != 1 && pixelSize != 4);
    SetPixelSize(pixelSize == 1 ? 1 : 4);
    MakeValid();
    offset_ = Coordinate();
    fill_ = 0xffffffffu;
    lastCluster_ = nullptr;
    lastPage_ = nullptr;
    ForgetKnownPages();
    parent_ = parent;
    defaultPage_ = new SmartImgPage(fill_, pixelSize_);
    // The second hold on the default page. Both the destructor and a repeated CommonInit give back
    // two, so the counts must change together.
    defaultPage_->Ref();
    outOfRange_ = nullptr;
}

SmartImage::~SmartImage()
{
    // The known pages point into the clusters deleted below.
    ForgetKnownPages();
    PageCluster* c = first_.GetNext();
    while (c) {
        PageCluster* n = c->GetNext();
        delete c;
        c = n;
    }
    first_.SetNext(nullptr);
    // The embedded first cluster releases its pages in its own destructor.
    if (defaultPage_) {
        // Held twice: two releases.
        SmartImgPage again;
        again = *defaultPage_;
        defaultPage_->UnRef(1234008);
        again.UnRef(1234009);
        delete defaultPage_;
        defaultPage_ = nullptr;
    }
    if (outOfRange_) {
        outOfRange_->UnRef(1234010);
        delete outOfRange_;
        outOfRange_ = nullptr;
    }
    MakeInvalid();
}

ilImage* SmartImage::GetSeed() const { return parent_ ? SmartImageParentSeed(parent_) : nullptr; }

void SmartImage::SetFill(unsigned value)
{
    if (value != fill_)
        ++changes_;
    fill_ = value;
    tableFlag(!defaultPage_ || defaultPage_->IsNull());
    if (defaultPage_)
        defaultPage_->SetFillValue(value);
}

// Only the default page takes the seed's pixel size and fill here. The seed's pixels arrive later,
// page by page, through parent_ in FindPageFromOrigin.
void SmartImage::SetSeed(ilImage* seed)
{
    if (!seed || !defaultPage_)
        return;
    ++changes_;
    const int chans = seed->getNumChans();
    defaultPage_->SetPixelSize(chans == 1 ? 1 : 4);
    // The seed's fill pixel, channel i in byte i of the word.
    const ilPixel& px = seed->getFill();
    uint32_t fill = 0;
    for (int i = 0; i < (chans == 1 ? 1 : 4) && i < px.nc(); ++i) {
        const double v = px.getElem(i);
        // Each channel is clamped to 0..255 and cut to a whole number. Channels 300, 12.7 and -5
        // give bytes 255, 12 and 0, so the word is 0x00000cff; a fourth channel that is absent
        // stays 0.
        fill |= uint32_t(v <= 0 ? 0 : (v >= 255 ? 255 : int(v))) << (8 * i);
    }
    defaultPage_->SetFillValue(fill);
}

bool SmartImage::IsPageOrigin(int x, int y)
{
    int ox, oy;
    SmartImgPage::FindOrigin(x, y, ox, oy);
    return ox == x && oy == y;
}

SmartImgPage* SmartImage::FindPage(int x, int y, int create)
{
    int ox, oy;
    SmartImgPage::FindOrigin(x, y, ox, oy);
    return FindPageFromOrigin(ox, oy, create);
}

// Forces the rectangle into +-kRange and tells whether it had to. A negative size becomes 0
// without counting as a clip. The far edge is summed in 64 bits, since x + w could overflow an
// int.
bool SmartImage::RangeClip(int& x, int& y, int& w, int& h)
{
    bool changed = false;
    auto clampPos = [&](int& v) {
        if (v < -kRange)
            v = -kRange, changed = true;
        if (v > kRange)
            v = kRange, changed = true;
    };
    clampPos(x);
    clampPos(y);
    if (w < 0)
        w = 0;
    if (h < 0)
        h = 0;
    if (int64_t(x) + w > kRange)
        w = kRange - x, changed = true;
    if (int64_t(y) + h > kRange)
        h = kRange - y, changed = true;
    if (changed)
        PagedImageMessage("WQM: SmartImage had to clip an image op to fit +- %d\n", int(kRange));
    return changed;
}

// x and y must be a page origin, as the slot is cached under them. The result belongs to the table
// and must not be deleted. Even a lookup with create 0 fills an empty slot when the page meets the
// bounds; only outside them does it get the shared default page.
SmartImgPage* SmartImage::FindPageFromOrigin(int x, int y, int create)
{
    tableFlag(!defaultPage_ || defaultPage_->IsNull());
    // A page asked for to be made is asked for to be written.
    if (create && create != kMakeToRead)
        ++changes_;
    const bool inBounds = tableMeets(x, y, 128, 128, bx_, by_, bw_, bh_);
    if (!create && !inBounds)
        return defaultPage_;
    if (x < -kRange || x > kRange || y < -kRange || y > kRange) {
        PagedImageMessage("WQM: Warning: Exceeding Max coord range of %d to %d\n", int(-kRange), int(kRange));
        if (outOfRange_) {
            outOfRange_->UnRef(1234011);
            delete outOfRange_;
        }
        // One stand-by page serves requests out of range. It is replaced on the next such request,
        // so a pointer to it must not be kept. It never becomes lastPage_.
        outOfRange_ = new SmartImgPage(fill_, pixelSize_);
        return outOfRange_;
    }
    if (lastPage_ && x == lastX_ && y == lastY_ && lastPage_->IsValid()) {
        tableFlag(lastPage_->GetData()->state == PageInvalid);
        return lastPage_;
    }
    KnownPage& known = known_[KnownPageIndex(x, y)];
    // The entry may hold a different page under the same index, so the coordinates are compared
    // before it is used.
    if (known.slot && known.x == x && known.y == y && known.slot->IsValid()) {
        tableFlag(known.slot->GetData()->state == PageInvalid);
        lastPage_ = known.slot;
        lastX_ = x;
        lastY_ = y;
        return known.slot;
    }
    ilImage* seed = nullptr;
    // The seed is used only if the page, the bounds and the seed's area share pixels. A page clear
    // of the seed starts as the default page instead.
    if (parent_ && inBounds) {
        ilTile part(ilTile(x, y, 128, 128), ilTile(bx_, by_, bw_, bh_));
        ilTile area;
        if (SmartImageParentSeedArea(parent_, area)) {
            const ilTile both(part, area);
            if (both.nx > 0 && both.ny > 0)
                seed = SmartImageParentSeed(parent_);
        }
    }
    PageCluster* c = nullptr;
    // The two cheap guesses come before the walk over the linked clusters.
    if (first_.IsIn(x, y))
        c = &first_;
    else if (lastCluster_ && lastCluster_->IsIn(x, y))
        c = lastCluster_;
    else {
        for (PageCluster* k = first_.GetNext(); k; k = k->GetNext())
            if (k->IsIn(x, y)) {
                c = k;
                break;
            }
        if (!c) {
            int cx, cy;
            PageCluster::FindOrigin(x, y, cx, cy);
            c = new PageCluster(cx, cy);
            // New clusters go in right behind the embedded first one, which therefore always stays
            // the head of the list. The old successor must be read before first_ is pointed at c.
            c->SetNext(first_.GetNext());
            c->SetPrev(&first_);
            if (first_.GetNext())
                first_.GetNext()->SetPrev(c);
            first_.SetNext(c);
        }
        lastCluster_ = c;
    }
    SmartImgPage* slot = c->FindPage(x, y);
    if (!slot)
        return defaultPage_;
    if (slot->IsNull()) {
        if (seed)
            slot->SetSeed(seed, x, y);
        else {
            *slot = *defaultPage_;
            // The slot now shares the default page's data and has to be counted as a holder. A
            // count above one is what makes SetPixel realise a page of its own before writing.
            slot->Ref();
        }
    }
    lastPage_ = slot;
    lastX_ = x;
    lastY_ = y;
    known.x = x;
    known.y = y;
    known.slot = slot;
    return slot;
}

void SmartImage::ForgetKnownPages()
{
    for (KnownPage& k : known_)
        k = KnownPage();
}

// Looks without side effects: it makes no page or cluster, leaves the caches and the change count
// alone, and answers null for an empty slot.
SmartImgPage* SmartImage::PeekPageFromOrigin(int x, int y)
{
    PageCluster* c = nullptr;
    for (PageCluster* k = &first_; k; k = k->GetNext())
        if (k->IsIn(x, y)) {
            c = k;
            break;
        }
    SmartImgPage* slot = c ? c->FindPage(x, y) : nullptr;
    return slot && !slot->IsNull() ? slot : nullptr;
}

// Only unlinks the cluster; the caller still owns it and deletes it. The known pages are not
// cleared here, so the caller must do that too.
void SmartImage::RemoveFromClusterList(PageCluster* c)
{
    if (c->GetPrev())
        c->GetPrev()->SetNext(c->GetNext());
    if (c->GetNext())
        c->GetNext()->SetPrev(c->GetPrev());
    c->SetNext(nullptr);
    c->SetPrev(nullptr);
    if (lastCluster_ == c) {
        lastCluster_ = nullptr;
        lastPage_ = nullptr;
    }
}

void SmartImage::SetBounds(int x, int y, int w, int h, int keep)
{
    RangeClip(x, y, w, h);
    if (x != bx_ || y != by_ || w != bw_ || h != bh_)
        ++changes_;
    // Old bounds that were empty count as growing, as there was no visible area to cut.
    const bool grows = tableInside(bx_, by_, bw_, bh_, x, y, w, h) || bw_ <= 0 || bh_ <= 0;
    bx_ = x, by_ = y, bw_ = w, bh_ = h;
    // Pages outside the bounds may therefore stay in their slots; a lookup that does not create
    // still gets the default page for them.
    if (grows || keep)
        return;
    const bool seeded = GetSeed() != nullptr;
    PageCluster* c = first_.GetNext();
    while (c) {
        // The successor is read first because c may be deleted below.
        PageCluster* n = c->GetNext();
        if (!tableInside(c->x(), c->y(), c->w(), c->h(), x, y, w, h)) {
            // A seeded cluster is kept even when wholly outside, so that PrunePages can blank its
            // pages.
            if (tableMeets(c->x(), c->y(), c->w(), c->h(), x, y, w, h) || seeded) {
                c->PrunePages(x, y, w, h, this);
                lastPage_ = nullptr;
            } else {
                RemoveFromClusterList(c);
                ForgetKnownPages();
                delete c;
                lastCluster_ = nullptr;
            }
        }
        c = n;
    }
    // The embedded cluster cannot be deleted, only pruned.
    first_.PrunePages(x, y, w, h, this);
    // A hit among the known pages moves lastPage_ but not lastCluster_, so unlinking a cluster may
    // have left lastPage_ pointing into it.
    lastPage_ = nullptr;
}

// Grows the bounds to the union with the rectangle: 0, 0, 100, 100 with 150, 20, 50, 200 gives 0,
// 0, 200, 220. Empty bounds are replaced, or their corner would be drawn into the union.
void SmartImage::ExpandBounds(int x, int y, int w, int h)
{
    int x0 = x, y0 = y, x1 = x + w, y1 = y + h;
    if (bw_ > 0 && bh_ > 0) {
        x0 = std::min(bx_, x), y0 = std::min(by_, y);
        x1 = std::max(bx_ + bw_, x + w), y1 = std::max(by_ + bh_, y + h);
    }
    if (x0 != bx_ || y0 != by_ || x1 - x0 != bw_ || y1 - y0 != bh_)
        ++changes_;
    bx_ = x0, by_ = y0, bw_ = x1 - x0, bh_ = y1 - y0;
}

void SmartImage::AddToBounds_(const ilTile& tile)
{
    if (parent_)
        SmartImageParentAddToBounds(parent_, tile);
}

bool SmartImage::InLastPage(int x, int y) const
{
    return lastPage_ && x >= lastX_ && x < lastX_ + 128 && y >= lastY_ && y < lastY_ + 128;
}

unsigned SmartImage::GetPixel(int x, int y)
{
    // Remembered as the starting point for GetAdjacentPixel.
    pixX_ = x, pixY_ = y;
    SmartImgPage* p;
    int ox, oy;
    if (InLastPage(x, y)) {
        p = lastPage_;
        ox = lastX_, oy = lastY_;
    } else {
        SmartImgPage::FindOrigin(x, y, ox, oy);
        p = FindPageFromOrigin(ox, oy, 0);
        if (p == defaultPage_)
            return pixelSize_ == 1 ? (fill_ & 0xff) : fill_;
    }
    if (p->IsNull())
        return 0;
    // A solid page needs no pixels in memory, as its fill value answers below; that value also
    // serves if realising fails.
    if (!p->IsInMemory() && !p->IsSolidFilled())
        p->Realize(RealizeRead);
    if (p->IsInMemory() && p->GetDataPtr())
        return p->GetPixel(x - ox, y - oy);
    return p->GetFillValue();
}

void SmartImage::SetPixel(int x, int y, unsigned value)
{
    if (x < -kRange || x >= kRange + 128 || y < -kRange || y >= kRange + 128)
        return;
    int ox, oy;
    SmartImgPage::FindOrigin(x, y, ox, oy);
    // FindPageFromOrigin would answer such an origin with the out-of-range page and leave
    // lastPage_ as it was, and the write below would then land in the wrong page.
    if (ox < -kRange || ox > kRange || oy < -kRange || oy > kRange)
        return;
    // The count moves once a page, not once a pixel: where the page is
    // handed out to be written, and where it is made the table's own (a
    // reader that looked shares the pages it saw, so a pixel written after
    // the look always comes here). Written further in place, the page
    // differs from no copy of it.
    if (!InLastPage(x, y))
        FindPageFromOrigin(ox, oy, 1);
    SmartImgPage* p = lastPage_;
    if (!p)
        return;
    // A page that still equals its stored bytes is realised for writing
    // once, so that it no longer claims them.
    if (!p->IsInMemory() || p->GetRefCnt() > 1 || p->GetStoredForm()) {
        ++changes_;
        p->Realize(RealizeWrite);
    }
    if (!p->IsInMemory() || !p->GetDataPtr())
        return;
    if (pixelSize_ == 1)
        static_cast<uint8_t*>(p->GetDataPtr())[(x - ox) + 128 * (y - oy)] = uint8_t(value);
    else
        static_cast<uint32_t*>(p->GetDataPtr())[(x - ox) + 128 * (y - oy)] = value;
}

// GetPixel moves the remembered position, so without move it is put back, and several neighbours
// can be read around one pixel.
unsigned SmartImage::GetAdjacentPixel(int dx, int dy, int move)
{
    const int x = pixX_, y = pixY_;
    const unsigned v = GetPixel(x + dx, y + dy);
    if (!move)
        pixX_ = x, pixY_ = y;
    return v;
}

// Walks along row y until a masked pixel equals value. A miss returns the first x outside the
// bounds: for columns 0 to 99, 100 with step 1 and -1 with step -1. The step must not be 0, and
// value must have no bits outside mask.
int SmartImage::PixelScan(int x, int y, int step, unsigned value, unsigned mask)
{
    while (x >= bx_ && x <= bx_ + bw_ - 1) {
        if ((GetPixel(x, y) & mask) == value)
            return x;
        x += step;
    }
    return x;
}

// Judges whole pages, so it can answer false for a tile whose own pixels are all alike. A null
// page counts as 0. Since value is set at the first page, it means something only when the answer
// is true.
bool SmartImage::IsFilled(const ilTile& tile, unsigned& value)
{
    if (tile.nx <= 0 || tile.ny <= 0)
        return false;
    int x0, y0;
    SmartImgPage::FindOrigin(tile.x, tile.y, x0, y0);
    bool first = true;
    // The 64-bit counters let the loop step past the last page of a tile near the end of the int
    // range.
    for (int64_t py = y0; py < int64_t(tile.y) + tile.ny; py += 128) {
        for (int64_t px = x0; px < int64_t(tile.x) + tile.nx; px += 128) {
            SmartImgPage* p = FindPageFromOrigin(int(px), int(py), 0);
            unsigned v = 0;
            if (!p->IsNull()) {
                if (!p->IsSolidFilled())
                    return false;
                v = p->GetFillValue();
            }
            if (first) {
                value = v;
                first = false;
            } else if (v != value) {
                return false;
            }
        }
    }
    return true;
}

int64_t SmartImage::GetPageListSize(const ilTile& r)
{
    // An upper bound for any alignment, plus one closing item. A tile 128 wide can touch two pages
    // and is given three, so 128 x 128 yields 3 * 3 + 1 = 10.
    return ((int64_t(r.ny) + 256) / 128) * ((int64_t(r.nx) + 256) / 128) + 1;
}

// The caller provides items with room for GetPageListSize entries. Pages wholly outside the bounds
// may all be the same default page when create is 0, so x and y tell the items apart.
void SmartImage::GetPageList(const ilTile& rect, PageListItem* items, int& count, int create, int sort)
{
    int x = std::max(rect.x, -kRange), y = std::max(rect.y, -kRange);
    const int64_t right = int64_t(rect.x) + rect.nx, top = int64_t(rect.y) + rect.ny;
    int x0, y0;
    SmartImgPage::FindOrigin(x, y, x0, y0);
    int n = 0;
    bool ready = true;
    for (int row = y0; top - row > 0 && row < kRange; row += 128) {
        for (int col = x0; right - col > 0 && col < kRange; col += 128) {
            SmartImgPage* p = FindPageFromOrigin(col, row, create);
            items[n].x = col;
            items[n].y = row;
            items[n].page = p;
            ++n;
            // For reading, a solid page is as good as one in memory; for writing it still has to
            // be realised.
            if (!(p->IsInMemory() || (!create && p->IsSolidFilled())))
                ready = false;
        }
    }
    // The empty item ends the list for PageIterator. It is not in count and so stays last through
    // the sort.
    items[n] = PageListItem();
    count = n;
    // Sorting pays only when some page is not ready: resident pages are then used first and
    // swapped ones are read in file order.
    if (sort && count > 4 && !ready)
        std::sort(items, items + count, tablePageBefore);
}

// --- PageIterator -------------------------------------------------------------

PageIterator::PageIterator(SmartImage* table, int x, int y, int w, int h, int create, int sort) : create_(create)
{
    // An empty rectangle leaves the list null without setting failed_, which tells it apart from a
    // failed allocation.
    if (w <= 0 || h <= 0)
        return;
    const ilTile rect(x, y, w, h);
    const int64_t size = SmartImage::GetPageListSize(rect) + 1;
    list_ = new (std::nothrow) PageListItem[size_t(size)]();
    if (!list_) {
        failed_ = true;
        return;
    }
    table->GetPageList(rect, list_, count_, create, sort);
}

// Only the list is freed; the pages belong to the table.
PageIterator::~PageIterator() { delete[] list_; }

SmartImgPage* PageIterator::GetNext(int& x, int& y)
{
    if (!list_) {
        x = y = 0;
        return nullptr;
    }
    const PageListItem& it = list_[index_];
    // The index stays on the closing item, so further calls keep answering null. Here x and y are
    // left unset.
    if (!it.page)
        return nullptr;
    x = it.x;
    y = it.y;
    ++index_;
    return it.page;
}

SmartImgPage* PageIterator::GetNext()
{
    int x, y;
    return GetNext(x, y);
}

// Grows the tile outward to page borders: x -5 with width 10 becomes x -128 with width 256. An
// aligned tile is unchanged. The sizes are computed first because they need the old x and y.
void SnapOutTile(ilTile& t)
{
    const int nx = int(unsigned(t.x) & ~127u), ny = int(unsigned(t.y) & ~127u);
    t.nx = int(unsigned(t.nx + t.x - nx + 127) & ~127u);
    t.ny = int(unsigned(t.ny + t.y - ny + 127) & ~127u);
    t.x = nx;
    t.y = ny;
}
