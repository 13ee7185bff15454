// Tile operations of the paged image: every call walks the pages that meet
// its tile and lets a small image over the page do the pixel work for the
// part of the tile inside that page. Whole pages are filled, shared or
// replaced without touching pixels.
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "RasterEngine/ImageGraph/ilConstImg.h"
#include "RasterEngine/ImageGraph/ilZTMemoryImg.h"
#include "RasterEngine/PagedImages/PagedImageState.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

namespace {

inline void tilesFlag(bool failed)
{
    if (failed && !PagedImageConsistencyFailed())
        PagedImageRaiseConsistencyFlag();
}

// The stored pages a read of several pages meets, expanded together on
// every core before the walk realises them one by one.
void tilesExpandStoredAhead(SmartImage& table, int32_t x, int32_t y, int32_t nx, int32_t ny)
{
    if (int64_t(nx) * ny <= int64_t(SmartImgPage::kNumPixels))
        return;
    // Only slots already made are looked at: the walk makes nothing.
    int x0 = 0, y0 = 0;
    SmartImgPage::FindOrigin(x, y, x0, y0);
    const int64_t x1 = int64_t(x) + nx, y1 = int64_t(y) + ny;
    std::vector<SmartImgPage*> stored;
    for (int64_t py = y0; py < y1; py += SmartImgPage::kSize)
        for (int64_t px = x0; px < x1; px += SmartImgPage::kSize)
            if (SmartImgPage* p = table.PeekPageFromOrigin(int(px), int(py)); p && p->IsStored())
                stored.push_back(p);
    if (stored.size() > 1)
        SmartImgPage::ExpandStored(stored.data(), int(stored.size()), SmartImgPage::ExpansionThreads(), nullptr);
}

// Pools of page-sized memory images, one for one-channel and one for
// four-channel pages, so that a walk makes no image objects after the first.
struct TilesViewPool {
    std::mutex lock;
    std::vector<ilZTMemoryImg*> free[2];
    ~TilesViewPool()
    {
        for (auto& list : free)
            for (ilZTMemoryImg* m : list)
                delete m;
    }
};

TilesViewPool& tilesPool()
{
    static TilesViewPool* pool = new TilesViewPool;  // lives for the process
    return *pool;
}

ilZTMemoryImg* tilesTakeImage(int chans)
{
    TilesViewPool& pool = tilesPool();
    const int which = chans == 1 ? 0 : 1;
    {
        std::lock_guard<std::mutex> g(pool.lock);
        if (!pool.free[which].empty()) {
            ilZTMemoryImg* m = pool.free[which].back();
            pool.free[which].pop_back();
            return m;
        }
    }
    return new (std::nothrow) ilZTMemoryImg(nullptr, ilSize(128, 128, 1, chans), ilTypeUChar, ilOrderInterleaved,
                                            false);
}

void tilesGiveImage(ilZTMemoryImg* m, int chans)
{
    m->setDataPtr(nullptr, 0);
    TilesViewPool& pool = tilesPool();
    std::lock_guard<std::mutex> g(pool.lock);
    pool.free[chans == 1 ? 0 : 1].push_back(m);
}

void tilesFillBytes(unsigned fill, int chans, uint8_t out[4])
{
    for (int i = 0; i < 4; ++i)
        out[i] = i < chans ? uint8_t(fill >> (8 * i)) : 0;
}

// The image over one page for one operation; rebuilt page by page.
class PageImageView {
public:
    explicit PageImageView(int chans) : chans_(chans) {}
    PageImageView(const PageImageView&) = delete;
    PageImageView& operator=(const PageImageView&) = delete;
    ~PageImageView() { Release(); }

    // Null when the page is in neither usable state (the flag is raised)
    // or no image could be made.
    ilImage* Build(SmartImgPage* page)
    {
        if (page->IsInMemory() && page->GetDataPtr()) {
            if (!mem_)
                mem_ = tilesTakeImage(chans_);
            if (!mem_)
                return nullptr;
            mem_->setDataPtr(page->GetDataPtr(), page->GetDataSize());
            return mem_;
        }
        if (page->IsSolidFilled()) {
            const unsigned fill = page->GetFillValue();
            if (!const_ || fill != constFill_) {
                uint8_t bytes[4];
                tilesFillBytes(fill, chans_, bytes);
                const_.reset(new (std::nothrow) ilConstImg(ilPixel(ilTypeUChar, chans_, bytes)));
                constFill_ = fill;
            }
            return const_.get();
        }
        tilesFlag(true);
        return nullptr;
    }
    void Release()
    {
        if (mem_)
            tilesGiveImage(mem_, chans_);
        mem_ = nullptr;
        const_.reset();
    }

private:
    int chans_;
    ilZTMemoryImg* mem_ = nullptr;
    std::unique_ptr<ilConstImg> const_;
    unsigned constFill_ = 0;
};

// Coordinate spaces other than the image's own are not converted by the
// page walk.
inline bool tilesSpaceOk(const ilConfig* config)
{
    return !config || config->coordSpace == ilSpaceUnspecified || config->coordSpace == ilSpaceLowerLeft;
}

// Pixels from..to-1 of a page row set to a page's fill value.
void tilesFillRun(uint8_t* row, int chans, int64_t from, int64_t to, uint32_t fill)
{
    if (from >= to)
        return;
    if (chans == 1) {
        std::memset(row + from, int(fill & 0xff), size_t(to - from));
        return;
    }
    for (int64_t i = from; i < to; ++i)
        std::memcpy(row + i * 4, &fill, 4);
}

// The part of a page (page coordinates) that the buffer's box covers, from
// the buffer into the page's pixels, a row at a time. With a fill, every
// other pixel of the page is set to it.
void tilesCopyRows(uint8_t* page, int chans, const ilTile& part, const uint8_t* src, int64_t bx, int64_t by,
                   int64_t bnx, int64_t bny, const uint32_t* fill)
{
    const int64_t K = SmartImgPage::kSize;
    int64_t x0 = std::max<int64_t>(part.x, bx), x1 = std::min<int64_t>(int64_t(part.x) + part.nx, bx + bnx);
    int64_t y0 = std::max<int64_t>(part.y, by), y1 = std::min<int64_t>(int64_t(part.y) + part.ny, by + bny);
    if (x0 >= x1 || y0 >= y1) {
        if (!fill)
            return;
        x0 = x1 = y0 = y1 = 0;
    }
    const size_t row = size_t(x1 - x0) * size_t(chans);
    for (int64_t r = fill ? 0 : y0; r < (fill ? K : y1); ++r) {
        uint8_t* line = page + r * K * chans;
        if (r < y0 || r >= y1) {
            tilesFillRun(line, chans, 0, K, *fill);
            continue;
        }
        if (fill)
            tilesFillRun(line, chans, 0, x0, *fill);
        std::memcpy(line + x0 * chans, src + ((r - by) * bnx + (x0 - bx)) * chans, row);
        if (fill)
            tilesFillRun(line, chans, x1, K, *fill);
    }
}

// The part of a page (page coordinates) that the buffer's box covers, from
// the page's pixels (or its fill, without pixels) into the buffer, a row
// at a time.
void tilesReadRows(const uint8_t* page, const uint32_t* fill, int chans, const ilTile& part, uint8_t* dst, int64_t bx,
                   int64_t by, int64_t bnx, int64_t bny)
{
    const int64_t K = SmartImgPage::kSize;
    const int64_t x0 = std::max<int64_t>(part.x, bx), x1 = std::min<int64_t>(int64_t(part.x) + part.nx, bx + bnx);
    const int64_t y0 = std::max<int64_t>(part.y, by), y1 = std::min<int64_t>(int64_t(part.y) + part.ny, by + bny);
    if (x0 >= x1 || y0 >= y1)
        return;
    const size_t row = size_t(x1 - x0) * size_t(chans);
    for (int64_t r = y0; r < y1; ++r) {
        uint8_t* line = dst + ((r - by) * bnx + (x0 - bx)) * chans;
        if (page)
            std::memcpy(line, page + (r * K + x0) * chans, row);
        else
            tilesFillRun(line, chans, 0, x1 - x0, *fill);
    }
}

// A configuration that writes every channel of the image exactly once.
bool tilesWritesAllChannels(const ilConfig* config, int chans)
{
    if (!config)
        return true;
    if (config->numChans != chans)
        return false;
    bool seen[8] = {};
    if (chans > 8)
        return false;
    for (int i = 0; i < chans; ++i) {
        const int c = config->mapChan(i);
        if (c < 0 || c >= chans || seen[c])
            return false;
        seen[c] = true;
    }
    return true;
}

inline ilTile tilesPart(const ilTile& tile, int px, int py)
{
    ilTile part(tile, ilTile(px, py, tile.z, 128, 128, tile.nz));
    part.x -= px;
    part.y -= py;
    part.z = tile.z;
    part.nz = tile.nz;
    return part;
}

inline ilTile tilesGrow(const ilTile& a, const ilTile& t)
{
    if (t.nx <= 0 || t.ny <= 0)
        return a;
    if (a.nx <= 0 || a.ny <= 0)
        return ilTile(t.x, t.y, 0, t.nx, t.ny, 1);
    const int64_t x0 = std::min<int64_t>(a.x, t.x), y0 = std::min<int64_t>(a.y, t.y);
    const int64_t x1 = std::max<int64_t>(int64_t(a.x) + a.nx, int64_t(t.x) + t.nx);
    const int64_t y1 = std::max<int64_t>(int64_t(a.y) + a.ny, int64_t(t.y) + t.ny);
    return ilTile(int32_t(x0), int32_t(y0), 0, int32_t(x1 - x0), int32_t(y1 - y0), 1);
}

// Read-only pixels of one fill value, a whole page of them, shared by every
// read lock of a solid page of that value. The first few values stay for
// the process; past them each lock has a buffer of its own. The memory is
// made read-only once filled: a write through a read lock faults at once
// instead of changing what every later reader of that value sees.
struct SolidFillBuffer {
    uint32_t fill;
    int chans;
    void* pixels;
};

constexpr size_t kSolidFillBuffers = 32;

size_t tilesFilledBytes(int chans) { return size_t(SmartImgPage::kNumPixels) * size_t(chans == 1 ? 1 : 4); }

void* tilesFilledBuffer(int chans, uint32_t fill)
{
    const size_t bytes = tilesFilledBytes(chans);
    void* b = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (b == MAP_FAILED)
        return nullptr;
    tilesFillRun(static_cast<uint8_t*>(b), chans == 1 ? 1 : 4, 0, SmartImgPage::kNumPixels,
                 chans == 1 ? (fill & 0xffu) : fill);
    if (mprotect(b, bytes, PROT_READ) != 0) {
        munmap(b, bytes);
        return nullptr;
    }
    return b;
}

const void* tilesSharedFill(int chans, uint32_t fill, bool& owned)
{
    static std::mutex lock;
    static SolidFillBuffer buffers[kSolidFillBuffers];
    static size_t used = 0;
    owned = false;
    std::lock_guard<std::mutex> g(lock);
    for (size_t i = 0; i < used; ++i)
        if (buffers[i].fill == fill && buffers[i].chans == chans)
            return buffers[i].pixels;
    void* b = tilesFilledBuffer(chans, fill);
    if (b && used < kSolidFillBuffers)
        buffers[used++] = SolidFillBuffer{fill, chans, b};
    else
        owned = b != nullptr;
    return b;
}

// The page a read lock of a solid page hands out.
class SolidReadPage : public ilPage {
public:
    SolidReadPage(int32_t x, int32_t y, int32_t chans, uint32_t fill) : ilPage(x, y, 0, chans)
    {
        const int size = chans == 1 ? 1 : 4;
        bytes_ = tilesFilledBytes(size);
        data = const_cast<void*>(tilesSharedFill(size, size == 1 ? (fill & 0xffu) : fill, owned_));
    }
    SolidReadPage(const SolidReadPage&) = delete;
    SolidReadPage& operator=(const SolidReadPage&) = delete;
    ~SolidReadPage() override
    {
        if (owned_)
            munmap(data, bytes_);
    }

private:
    size_t bytes_ = 0;
    bool owned_ = false;
};

}  // namespace

namespace {

// Room in the budget for the stored pages about to be expanded over
// `area`: a composition reads the images band after band in rising rows
// and is done with the rows above the area (in its columns), whose pages
// that still equal their stored form go back to it, so that each page is
// expanded once however few the budget holds. The cache's own choice, the
// least recently used first, would take the pages a read left resident
// and no band drew yet, which the next bands read.
void tilesRoomAhead(ilSmartImage* const* images, int count, const ilTile& area,
                    const std::vector<SmartImgPage*>& stored)
{
    SmartImageCache* cache = SmartImageCache::GetInstance();
    int64_t needed = 0;
    for (const SmartImgPage* p : stored)
        needed += p->GetDataSize();
    int64_t room = cache->RoomWithoutPagingOut(needed);
    if (room >= needed)
        return;
    int ax = 0, ay = 0;
    SmartImgPage::FindOrigin(area.x, area.y, ax, ay);
    const int64_t ax1 = int64_t(area.x) + area.nx, ay1 = int64_t(area.y) + area.ny;
    struct Done {
        PageData* page;
        int64_t away;  // rows of pixels above the area
    };
    std::vector<Done> done;
    std::vector<PageData*> over;
    for (int i = 0; i < count; ++i) {
        ilSmartImage* image = images[i];
        if (!image || !image->IsValid())
            continue;
        int bx = 0, by = 0, bw = 0, bh = 0;
        image->GetSmartImage()->GetBounds(bx, by, bw, bh);
        int x0 = 0, y0 = 0;
        SmartImgPage::FindOrigin(bx, by, x0, y0);
        for (int64_t py = y0; py < int64_t(by) + bh; py += SmartImgPage::kSize)
            for (int64_t px = x0; px < int64_t(bx) + bw; px += SmartImgPage::kSize) {
                SmartImgPage* p = image->GetSmartImage()->PeekPageFromOrigin(int(px), int(py));
                if (!p || !p->IsInMemory())
                    continue;
                if (px >= ax && px < ax1 && py >= ay && py < ay1) {
                    // Drawn next: the cache's own choice passes over it.
                    p->Touch();
                    over.push_back(p->GetData());
                } else if (py < ay && px >= ax && px < ax1 && p->GetStoredForm()) {
                    done.push_back({p->GetData(), ay - py});
                }
            }
    }
    // The rows the pass has left, the farthest first, with room for the
    // next bands too (the walk over the images is made once for several).
    // The rest the cache takes as it does, the least recently used first.
    std::sort(done.begin(), done.end(), [](const Done& a, const Done& b) {
        return a.away != b.away ? a.away > b.away : a.page < b.page;
    });
    const int64_t ahead = std::max(needed, cache->MaxBytes() / 16);
    // A record shared with a page over the area is kept.
    std::sort(over.begin(), over.end());
    for (const Done& d : done) {
        if (room >= ahead)
            break;
        const int64_t size = d.page->dataSize();
        if (!std::binary_search(over.begin(), over.end(), d.page) && cache->DropToStored(d.page))
            room += size;
    }
}

}  // namespace

int ilSmartImage::ExpandStoredAhead(ilSmartImage* const* images, int count, const ilTile& area)
{
    if (!images || count <= 0 || area.nx <= 0 || area.ny <= 0)
        return 0;
    std::vector<SmartImgPage*> stored;
    for (int i = 0; i < count; ++i) {
        ilSmartImage* image = images[i];
        if (!image || !image->IsValid())
            continue;
        const ilTile part(area, image->getBounds());
        if (part.nx <= 0 || part.ny <= 0)
            continue;
        int x0 = 0, y0 = 0;
        SmartImgPage::FindOrigin(part.x, part.y, x0, y0);
        const int64_t x1 = int64_t(part.x) + part.nx, y1 = int64_t(part.y) + part.ny;
        // Only slots already made are looked at: nothing is made here.
        for (int64_t py = y0; py < y1; py += SmartImgPage::kSize)
            for (int64_t px = x0; px < x1; px += SmartImgPage::kSize)
                if (SmartImgPage* p = image->table_.PeekPageFromOrigin(int(px), int(py)); p && p->IsStored())
                    stored.push_back(p);
    }
    if (stored.empty())
        return 0;
    if (count > 1)
        tilesRoomAhead(images, count, area, stored);
    const int failed =
        SmartImgPage::ExpandStored(stored.data(), int(stored.size()), SmartImgPage::ExpansionThreads(), nullptr);
    return int(stored.size()) - failed;
}

ilStatus ilSmartImage::getSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                                    int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                                    const ilConfig* config)
{
    tilesFlag(!table_.GetDefaultPage() || table_.GetDefaultPage()->IsNull());
    if (nx < 1 || ny < 1 || nz < 1)
        return ilStatusOk;
    if (!tilesSpaceOk(config))
        return ilStatusUnsupported;
    const ilTile tile(x, y, z, nx, ny, nz);
    ApplyForcedBounds(tile);
    const int chans = table_.GetPixelSize();
    // A buffer of the pages' own layout, one plane, is filled from the
    // pages row by row, as the page's image would fill it.
    const bool plain = !config && data && z == 0 && nz == 1 && bz == 0 && bnz == 1 && bnx > 0 && bny > 0;
    PageImageView view(chans);
    tilesExpandStoredAhead(table_, x, y, nx, ny);
    PageIterator it(&table_, x, y, nx, ny, 0, 1);
    ilStatus status = ilStatusOk;
    int px, py;
    while (SmartImgPage* p = it.GetNext(px, py)) {
        tilesFlag(p->GetPixelSize() != chans);
        p->Realize(RealizeRead);
        const bool inMemory = p->IsInMemory() && p->GetDataPtr();
        if (plain && (inMemory || p->IsSolidFilled())) {
            const ilTile part = tilesPart(tile, px, py);
            if (part.nx <= 0 || part.ny <= 0)
                continue;
            const uint32_t fill = inMemory ? 0u : p->GetFillValue();
            tilesReadRows(inMemory ? static_cast<const uint8_t*>(p->GetDataPtr()) : nullptr, &fill, chans, part,
                          static_cast<uint8_t*>(data), int64_t(bx) - px, int64_t(by) - py, bnx, bny);
            continue;
        }
        ilImage* image = view.Build(p);
        if (!image) {
            status = ilStatusNotAllowed;
            break;
        }
        const ilTile part = tilesPart(tile, px, py);
        if (part.nx <= 0 || part.ny <= 0)
            continue;
        status = image->getSubTile3D(part.x, part.y, part.z, part.nx, part.ny, part.nz, data, bx - px, by - py, bz, bnx,
                                     bny, bnz, config);
        if (status != ilStatusOk)
            break;
    }
    return status;
}

ilStatus ilSmartImage::setSubTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, void* data,
                                    int32_t bx, int32_t by, int32_t bz, int32_t bnx, int32_t bny, int32_t bnz,
                                    const ilConfig* config)
{
    tilesFlag(!table_.GetDefaultPage() || table_.GetDefaultPage()->IsNull());
    if (nx < 1 || ny < 1 || nz < 1)
        return ilStatusOk;
    SmartImage::RangeClip(x, y, nx, ny);
    if (nx < 1 || ny < 1)
        return ilStatusOk;
    if (!tilesSpaceOk(config))
        return ilStatusUnsupported;
    const ilTile tile(x, y, z, nx, ny, nz);
    written_ = tilesGrow(written_, tile);
    const int chans = table_.GetPixelSize();
    // A page covered whole is replaced without being read, but only when the
    // write defines every channel of it.
    const bool replaceWhole = tilesWritesAllChannels(config, chans);
    // A buffer of the image's own layout, one plane, goes into the pages
    // row by row.
    const bool plain = !config && data && z == 0 && nz == 1 && bz == 0 && bnz == 1 && bnx > 0 && bny > 0;
    PageImageView view(chans);
    PageIterator it(&table_, x, y, nx, ny, 1, 1);
    ilStatus status = ilStatusOk;
    int px, py;
    while (SmartImgPage* p = it.GetNext(px, py)) {
        tilesFlag(p->GetPixelSize() != chans);
        const ilTile part = tilesPart(tile, px, py);
        if (part.nx <= 0 || part.ny <= 0)
            continue;
        // The buffer must hold the whole page too: where the tile sticks out
        // of the buffer's box nothing is written, and the page keeps what it
        // held there.
        const bool boxCovers = int64_t(bx) <= px && int64_t(by) <= py && int64_t(bx) + bnx >= int64_t(px) + 128 &&
                               int64_t(by) + bny >= int64_t(py) + 128 && bz <= z &&
                               int64_t(bz) + bnz >= int64_t(z) + nz;
        const bool whole = part.nx == 128 && part.ny == 128 && replaceWhole && boxCovers;
        // A solid page written in part from a plain buffer is made from its
        // fill and the buffer in one pass.
        const bool around = plain && !whole && p->IsSolidFilled();
        const uint32_t fill = around ? p->GetFillValue() : 0;
        p->Realize(whole || around ? RealizeReplace : RealizeWrite);
        p->MarkDirty();
        if (!p->IsInMemory()) {
            // No memory for the page: nothing is written into it.
            tilesFlag(true);
            status = ilStatusNotAllowed;
            break;
        }
        if (plain && p->GetDataPtr()) {
            tilesCopyRows(static_cast<uint8_t*>(p->GetDataPtr()), chans, part, static_cast<const uint8_t*>(data),
                          int64_t(bx) - px, int64_t(by) - py, bnx, bny, around ? &fill : nullptr);
        } else {
            ilImage* image = view.Build(p);
            if (!image) {
                status = ilStatusNotAllowed;
                break;
            }
            status = image->setSubTile3D(part.x, part.y, part.z, part.nx, part.ny, part.nz, data, bx - px, by - py, bz,
                                         bnx, bny, bnz, config);
        }
        p->MergeWithPotentialDuplicate();
        CombineAlpha(p);
        if (status != ilStatusOk)
            break;
    }
    if (status == ilStatusOk)
        AddToBounds_(tile);
    ApplyForcedBounds(tile);
    setTimeStamp();
    return status;
}

ilStatus ilSmartImage::fillTile3D(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz,
                                  const void* value, const ilConfig* config, const ilTile* keep)
{
    tilesFlag(!table_.GetDefaultPage() || table_.GetDefaultPage()->IsNull());
    if (nx < 1 || ny < 1 || nz < 1)
        return ilStatusOk;
    SmartImage::RangeClip(x, y, nx, ny);
    if (nx < 1 || ny < 1)
        return ilStatusOk;
    if (!tilesSpaceOk(config))
        return ilStatusUnsupported;
    if (!value)
        return ilStatusUnsupported;
    const ilTile tile(x, y, z, nx, ny, nz);
    const bool haveKeep = keep && keep->nx > 0 && keep->ny > 0;
    if (haveKeep && ilTile(keep->x, keep->y, tile.z, keep->nx, keep->ny, tile.nz).contains(tile))
        return ilStatusOk;
    written_ = tilesGrow(written_, tile);
    const int chans = table_.GetPixelSize();

    // The value as a page word, for pages filled whole.
    const bool wholeAllowed = tilesWritesAllChannels(config, chans);
    unsigned word = 0;
    if (wholeAllowed) {
        uint8_t bytes[4] = {0, 0, 0, 0};
        if (!config) {
            std::memcpy(bytes, value, size_t(chans));
        } else {
            ilZTMemoryImg one(bytes, ilSize(1, 1, 1, chans), ilTypeUChar, ilOrderInterleaved, false);
            one.fillTile3D(0, 0, 0, 1, 1, 1, value, config, nullptr);
        }
        word = bytes[0] | (chans == 1 ? 0u : (unsigned(bytes[1]) << 8 | unsigned(bytes[2]) << 16 | unsigned(bytes[3]) << 24));
    }

    PageImageView view(chans);
    PageIterator it(&table_, x, y, nx, ny, 1, 1);
    ilStatus status = ilStatusOk;
    int visited = 0;
    int px, py;
    while (SmartImgPage* p = it.GetNext(px, py)) {
        tilesFlag(p->GetPixelSize() != chans);
        const ilTile part = tilesPart(tile, px, py);
        ilTile keepPart(0, 0, 0, 0, 0, 1);
        if (haveKeep) {
            keepPart = ilTile(ilTile(keep->x, keep->y, tile.z, keep->nx, keep->ny, tile.nz),
                              ilTile(px, py, tile.z, 128, 128, tile.nz));
            keepPart.x -= px;
            keepPart.y -= py;
            keepPart.z = tile.z;
            keepPart.nz = tile.nz;
            if (keepPart.nx > 0 && keepPart.ny > 0 && keepPart.x == part.x && keepPart.y == part.y &&
                keepPart.nx == part.nx && keepPart.ny == part.ny)
                continue;
        }
        const bool keepEmpty = keepPart.nx <= 0 || keepPart.ny <= 0;
        ++visited;
        if (part.nx == 128 && part.ny == 128 && keepEmpty && wholeAllowed) {
            p->Realize(RealizeDiscard);
            p->MarkDirty();
            p->FillPage(word);
        } else {
            p->Realize(RealizeWrite);
            if (part.nx > 0 && part.ny > 0) {
                p->MarkDirty();
                if (!p->IsInMemory()) {
                    tilesFlag(true);
                    status = ilStatusNotAllowed;
                    break;
                }
                ilImage* image = view.Build(p);
                if (!image) {
                    status = ilStatusNotAllowed;
                    break;
                }
                status = image->fillTile3D(part.x, part.y, part.z, part.nx, part.ny, part.nz, value, config,
                                           keepEmpty ? nullptr : &keepPart);
                p->MergeWithPotentialDuplicate();
            }
        }
        CombineAlpha(p);
        if (status != ilStatusOk)
            break;
    }
    if (status == ilStatusOk && visited > 0) {
        if (haveKeep && tile.contains(ilTile(bounds_.x, bounds_.y, tile.z, bounds_.nx, bounds_.ny, tile.nz)))
            SetBounds_(ilTile(*keep, bounds_), 1);
        else
            TryToShrinkBounds_();
    } else if (visited == 0) {
        AddToBounds_(tile);
    }
    AddToBounds_(tile);
    ApplyForcedBounds(tile);
    setTimeStamp();
    m_status = status;
    return status;
}

ilStatus ilSmartImage::copyTileCfg(int32_t x, int32_t y, int32_t z, int32_t nx, int32_t ny, int32_t nz, ilImage* other,
                                   int32_t ox, int32_t oy, int32_t oz, const ilConfig* config, int into)
{
    tilesFlag(!table_.GetDefaultPage() || table_.GetDefaultPage()->IsNull());
    if (nx < 1 || ny < 1 || nz < 1)
        return ilStatusOk;
    if (!other)
        return ilStatusBadInput;
    if (!tilesSpaceOk(config))
        return ilStatusUnsupported;
    const int dx = ox - x, dy = oy - y, dz = oz - z;
    const int chans = table_.GetPixelSize();
    const int imageChans = m_size.c;
    ilSmartImage* smartOther = As_ilSmartImage(other);

    // The working layout is this image's; a caller's configuration adds its
    // channel selection and goes through a buffer of its own layout.
    const ilConfig working(m_dataType, m_order, imageChans, nullptr, 0, m_coordSpace);
    const bool sameLayout = other->getNumChans() == imageChans && other->getDataType() == m_dataType &&
                            other->getOrder() == m_order && other->getCoordSpace() == m_coordSpace;
    const ilConfig* direct = (!config && sameLayout) ? nullptr : &working;
    ilConfig selection;
    if (config) {
        selection = ilConfig(m_dataType, m_order, config->numChans > 0 ? config->numChans : imageChans,
                             config->chanList, config->chanOffset, m_coordSpace);
    }
    std::vector<uint8_t> scratch;
    auto scratchFor = [&](const ilTile& part) -> uint8_t* {
        const size_t need = size_t(part.nx) * size_t(part.ny) * size_t(std::max(1, selection.numChans));
        if (scratch.size() < need) {
            try {
                scratch.resize(need);
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
        }
        return scratch.data();
    };

    ilTile tile(x, y, z, nx, ny, nz);
    PageImageView view(chans);
    ilStatus status = ilStatusOk;
    int px, py;

    if (into) {
        SmartImage::RangeClip(tile.x, tile.y, tile.nx, tile.ny);
        if (tile.nx < 1 || tile.ny < 1)
            return ilStatusOk;
        const bool sharing = smartOther && (dx & 127) == 0 && (dy & 127) == 0 && !config &&
                             smartOther->table_.GetPixelSize() == chans;
        written_ = tilesGrow(written_, tile);
        PageIterator it(&table_, tile.x, tile.y, tile.nx, tile.ny, 1, 1);
        // The source's stored pages a row of this image's pages reads are
        // expanded together first, a row at a time so that they stay within
        // the pages' budget until read.
        bool aheadDone = false;
        int aheadRow = 0;
        while (SmartImgPage* p = it.GetNext(px, py)) {
            const ilTile part = tilesPart(tile, px, py);
            if (part.nx <= 0 || part.ny <= 0)
                continue;
            if (smartOther && !sharing && (!aheadDone || py != aheadRow)) {
                aheadDone = true;
                aheadRow = py;
                const ilTile row(tile, ilTile(tile.x, py, tile.z, tile.nx, 128, tile.nz));
                tilesExpandStoredAhead(smartOther->table_, row.x + dx, row.y + dy, row.nx, row.ny);
            }
            SmartImgPage* source = sharing ? smartOther->table_.FindPageFromOrigin(px + dx, py + dy, 0) : nullptr;
            if (source && !source->IsNull() && part.nx == 128 && part.ny == 128) {
                p->Reference(source);
                continue;
            }
            // A page that holds what the source's holds already (the same
            // record, or the same solid value) is left as it is: copying
            // would only give it memory of its own.
            if (source && !source->IsNull() && !p->IsNull() &&
                (source->GetData() == p->GetData() ||
                 (source->IsSolidFilled() && p->IsSolidFilled() && source->GetFillValue() == p->GetFillValue())))
                continue;
            const SmartImgTrans before = p->IsNull() ? SmartImgTransClear : p->GetTransparency();
            p->Realize(RealizeWrite);
            p->MarkDirty();
            if (source && source->GetTransparency() == before)
                p->SetTransparency(before);
            if (!p->IsInMemory() || !p->GetDataPtr()) {
                tilesFlag(true);
                status = ilStatusNotAllowed;
                break;
            }
            const bool retained = p->GetPriority() == 255;
            p->ForceRetain();
            if (!config) {
                status = other->getSubTile3D(part.x + px + dx, part.y + py + dy, part.z + dz, part.nx, part.ny,
                                             part.nz, p->GetDataPtr(), px + dx, py + dy, dz, 128, 128, 1, direct);
            } else if (uint8_t* buf = scratchFor(part)) {
                const ilTile b(part.x + px + dx, part.y + py + dy, part.z + dz, part.nx, part.ny, part.nz);
                status = other->getSubTile3D(b.x, b.y, b.z, b.nx, b.ny, b.nz, buf, b.x, b.y, b.z, b.nx, b.ny, b.nz,
                                             &selection);
                if (status == ilStatusOk) {
                    ilImage* image = view.Build(p);
                    status = image ? image->setSubTile3D(part.x, part.y, part.z, part.nx, part.ny, part.nz, buf,
                                                         part.x, part.y, part.z, part.nx, part.ny, part.nz, &selection)
                                   : ilStatusNotAllowed;
                }
            } else {
                status = ilStatusNotAllowed;
            }
            if (!retained)
                p->DontRetain();
            tilesFlag(!p->IsInMemory());
            p->MergeWithPotentialDuplicate();
            CombineAlpha(p);
            if (status != ilStatusOk)
                break;
        }
        AddToBounds_(tile);
        ApplyForcedBounds(tile);
    } else {
        const ilTile b = bounds_;
        if (!ilTile(b.x, b.y, tile.z, b.nx, b.ny, tile.nz).contains(tile)) {
            // Outside the bounds everything reads as the fill value.
            const ilTile shifted(b.x + dx, b.y + dy, oz, b.nx, b.ny, nz);
            const ilConfig* fillCfg = config ? &selection : direct;
            ilPixel fill = m_fillPixel;
            if (config) {
                uint8_t all[4] = {0, 0, 0, 0}, sel[8] = {0};
                for (int i = 0; i < imageChans && i < 4 && i < fill.nc(); ++i)
                    all[i] = uint8_t(fill.getElem(i));
                for (int i = 0; i < selection.numChans && i < 8; ++i) {
                    const int c = selection.mapChan(i);
                    sel[i] = c >= 0 && c < 4 ? all[c] : 0;
                }
                fill.set(ilTypeUChar, selection.numChans, sel);
            }
            other->fillTile3D(ox, oy, oz, nx, ny, nz, fill.elems(), fillCfg,
                              b.nx > 0 && b.ny > 0 ? &shifted : nullptr);
            tile = ilTile(tile, ilTile(b.x, b.y, tile.z, b.nx, b.ny, tile.nz));
            if (tile.nx <= 0 || tile.ny <= 0)
                return ilStatusOk;
        }
        tilesExpandStoredAhead(table_, tile.x, tile.y, tile.nx, tile.ny);
        PageIterator it(&table_, tile.x, tile.y, tile.nx, tile.ny, 0, 1);
        while (SmartImgPage* p = it.GetNext(px, py)) {
            const ilTile part = tilesPart(tile, px, py);
            if (part.nx <= 0 || part.ny <= 0)
                continue;
            p->Realize(RealizeRead);
            const ilTile dst(part.x + px + dx, part.y + py + dy, part.z + dz, part.nx, part.ny, part.nz);
            if (config) {
                uint8_t* buf = scratchFor(part);
                ilImage* image = buf ? view.Build(p) : nullptr;
                status = image ? image->getSubTile3D(part.x, part.y, part.z, part.nx, part.ny, part.nz, buf, part.x,
                                                     part.y, part.z, part.nx, part.ny, part.nz, &selection)
                               : ilStatusNotAllowed;
                if (status == ilStatusOk)
                    status = other->setSubTile3D(dst.x, dst.y, dst.z, dst.nx, dst.ny, dst.nz, buf, dst.x, dst.y, dst.z,
                                                 dst.nx, dst.ny, dst.nz, &selection);
            } else if (p->IsInMemory() && p->GetDataPtr()) {
                const bool retained = p->GetPriority() == 255;
                p->ForceRetain();
                status = other->setSubTile3D(dst.x, dst.y, dst.z, dst.nx, dst.ny, dst.nz, p->GetDataPtr(), px + dx,
                                             py + dy, dz, 128, 128, 1, direct);
                if (!retained)
                    p->DontRetain();
            } else if (p->IsSolidFilled()) {
                uint8_t bytes[4];
                tilesFillBytes(p->GetFillValue(), chans, bytes);
                status = other->fillTile3D(dst.x, dst.y, dst.z, dst.nx, dst.ny, dst.nz, bytes, direct, nullptr);
            } else {
                tilesFlag(true);
                status = ilStatusNotAllowed;
            }
            if (status != ilStatusOk)
                break;
        }
    }
    view.Release();
    setTimeStamp();
    m_status = status;
    return status;
}

ilStatus ilSmartImage::lockPageSet(ilLockRequest* requests, int mode, int32_t count)
{
    if (!IsValid()) {
        for (int32_t i = 0; requests && i < count; ++i)
            requests[i].status = ilStatusNotAllowed;
        return ilStatusNotAllowed;
    }
    const int chans = table_.GetPixelSize();
    if ((mode & 512) == 0 && count > 1) {
        std::vector<SmartImgPage*> stored;
        for (int32_t i = 0; i < count; ++i) {
            int ox, oy;
            SmartImgPage::FindOrigin(requests[i].x, requests[i].y, ox, oy);
            SmartImgPage* p = table_.PeekPageFromOrigin(ox, oy);
            if (p && p->IsStored())
                stored.push_back(p);
        }
        if (stored.size() > 1)
            SmartImgPage::ExpandStored(stored.data(), int(stored.size()), SmartImgPage::ExpansionThreads(), nullptr);
    }
    for (int32_t i = 0; i < count; ++i) {
        ilLockRequest& r = requests[i];
        int ox, oy;
        SmartImgPage::FindOrigin(r.x, r.y, ox, oy);
        const bool write = (mode & 512) != 0;
        SmartImgPage* p = table_.FindPageFromOrigin(ox, oy, write ? 1 : SmartImage::kMakeToRead);
        const ilTile rect(ox, oy, 0, 128, 128, 1);
        AddToBounds_(rect);
        tilesFlag(p->GetPixelSize() != chans);
        if (write)
            written_ = tilesGrow(written_, rect);
        p->Realize(write ? RealizeWrite : RealizeRead);
        if (PageData* d = p->GetData())
            ++d->lockCount;
        if (!write && p->IsSolidFilled()) {
            // Its one value serves a reader: no memory page is made, and
            // none is left to scan solid again after the unlock.
            SolidReadPage* page = new SolidReadPage(ox, oy, chans, p->GetFillValue());
            r.page = page;
            r.status = page->getData() ? ilStatusOk : ilStatusNotAllowed;
            continue;
        }
        if (p->IsSolidFilled()) {
            const SmartImgTrans t = p->GetTransparency();
            p->MakeInMemFromSolid();
            p->SetTransparency(t);
            p->MarkTempSolid();
        }
        p->ForceRetain();
        r.page = new ilPage(ox, oy, 0, chans, p->GetDataPtr());
        r.status = p->GetDataPtr() ? ilStatusOk : ilStatusNotAllowed;
    }
    return ilStatusOk;
}

void ilSmartImage::unlockPageSet(ilLockRequest* requests, int32_t count)
{
    for (int32_t i = 0; i < count; ++i) {
        ilLockRequest& r = requests[i];
        int ox, oy;
        SmartImgPage::FindOrigin(r.x, r.y, ox, oy);
        SmartImgPage* p = table_.FindPageFromOrigin(ox, oy, 0);
        PageData* d = p->GetData();
        if (d && d->lockCount > 0)
            --d->lockCount;
        const bool unlocked = !d || d->lockCount == 0;
        if (d && unlocked)
            p->DontRetain();
        delete r.page;
        r.page = nullptr;
        ApplyForcedBounds(ilTile(ox, oy, 0, 128, 128, 1));
        if (unlocked)
            p->MergeWithPotentialDuplicate();
        CombineAlpha(p);
    }
}

ilStatus ilSmartImage::merge_into_seed()
{
    if (getNumInputs() != 1) {
        m_status = ilStatusInputCount;
        return ilStatusInputCount;
    }
    ilImage* seed = GetSeed();
    ilSmartImage* smart = As_ilSmartImage(seed);
    if (smart) {
        tilesFlag(!smart->table_.IsValid());
        smart->setFill(m_fillPixel);
        if (smart->getRealBounds() != bounds_) {
            const ilTile rb = smart->realBounds_;
            if (rb.nx > 0 && rb.ny > 0)
                smart->fillTile3D(rb.x, rb.y, 0, rb.nx, rb.ny, 1, m_fillPixel.elems(), nullptr, &bounds_);
            smart->SetBounds_(bounds_, 0);
        }
        PageIterator it(&table_, written_.x, written_.y, written_.nx, written_.ny, 0, 0);
        int px, py;
        while (SmartImgPage* p = it.GetNext(px, py)) {
            if (p->IsNull() || !p->SeedDirty())
                continue;
            const ilTile rect(px, py, 0, 128, 128, 1);
            smart->AddToBounds_(rect);
            SmartImgPage* sp = smart->table_.FindPageFromOrigin(px, py, 1);
            sp->Reference(p);
            smart->table_.ExpandBounds(px, py, 128, 128);
        }
        smart->setAltered(ilAlteredGeneral);
        return ilStatusOk;
    }
    // A plain seed takes the pixels, but this is not how layers are meant to
    // be merged: the caller hears of it.
    const ilConfig cfg(m_dataType, m_order, m_size.c, nullptr, 0, m_coordSpace);
    PageIterator it(&table_, written_.x, written_.y, written_.nx, written_.ny, 0, 0);
    int px, py;
    while (SmartImgPage* p = it.GetNext(px, py)) {
        if (p->IsNull() || !p->SeedDirty())
            continue;
        PagedImageMessage("WQM: ERROR: Mergeing with non-smart seed %d, %d, (%s)\n", px, py, seed->getClassName());
        ilConfig c = cfg;
        p->CopyToSeed(seed, px, py, &c);
    }
    m_status = ilStatusUnsupported;
    return ilStatusUnsupported;
}
