// Pages of 128 x 128 pixels for paged images: a one-pointer handle onto a
// counted record shared copy on write between images and their seeds.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "RasterEngine/ImageGraph/ilTypes.h"
#include "pixelforge_export.h"

class ilImage;
struct ilConfig;
class ilSmartImage;
struct SwapSlot;

enum PageState : int32_t {
    PageInvalid = 0,
    PageInMemory = 1,
    PageSwapped = 2,
    PageSolid = 3,
    PageFromSeed = 6,
    PageFreed = 7,
    PageUnrealized = 8,
    PageReleased = 9,
};

enum SmartImgTrans : int32_t {
    SmartImgTransMixed = 0,
    SmartImgTransClear = 1,
    SmartImgTransOpaque = 2,
    SmartImgTransNone = 3,
};

enum AlphaClass : int32_t {
    AlphaValid = 0,
    AlphaBump = 1,
    AlphaPremultiply = 2,
    AlphaForceOpaque = 3,
};

enum RealizeMode : int32_t { RealizeRead = 0, RealizeWrite = 1, RealizeReplace = 2, RealizeDiscard = 3 };

constexpr uint32_t kPageLiveMarker = 0xf00dfaceu;
constexpr uint32_t kPageDeadMarker = 0xdeadbeefu;

struct SeedRef {
    uint32_t marker = kPageLiveMarker;
    ilImage* seed = nullptr;  // not counted
    int32_t x = 0, y = 0;
};

// A page's pixels in the form a file stored them (compressed), kept in
// place of the pixels until they are needed and beside them until they
// change: a save writes these bytes again for a page that did not change,
// and a page paged out while it still equals them drops its pixels instead
// of writing them to swap.
class PIXELFORGE_API StoredPageForm {
public:
    virtual ~StoredPageForm();
    // Writes the page's `size` bytes of pixels; false when the stored bytes
    // do not expand to them. May run on any thread.
    virtual bool Expand(void* pixels, int64_t size) const = 0;
};

// Expansions of stored pages that failed (the pages read as clear; those
// whose form expanded before keep it): none unless a form was damaged.
PIXELFORGE_API int64_t StoredPagesFoundDamaged();
// Work counters since the process started: pages put in their stored form,
// and expansions of stored forms into pixels on every road (ahead on the
// cores, one page as it is realised, a form tried again).
PIXELFORGE_API int64_t StoredPagesMade();
PIXELFORGE_API int64_t StoredPagesExpanded();

struct PIXELFORGE_API PageData {
    uint32_t marker = kPageLiveMarker;
    void* pixels = nullptr;
    SeedRef* seedRef = nullptr;
    uint32_t fill = 0;          // solid: fill value
    SwapSlot* slot = nullptr;   // swapped: the slot holding the pixels
    PageData* listNext = nullptr;
    PageData* listPrev = nullptr;
    PageData* scanNext = nullptr;
    PageData* scanPrev = nullptr;
    PageData* duplicate = nullptr;
    int32_t lockCount = 0;
    int32_t refCount = 1;
    uint32_t lastAccess = 0;
    int16_t readerCount = 0;
    int32_t state = PageInvalid;
    uint8_t priority = 0;
    uint8_t pixelSize = 0;
    uint8_t pixelShift = 0;
    uint8_t seedClean = 1;
    uint8_t scanFlag = 1;
    int32_t transparency = 0;
    int32_t lockOwner = -1;
    int16_t lockReaders = 0;
    int16_t lockWriters = 0;
    // Set while the pixels equal a stored form: the page is swapped with no
    // slot until the form is expanded, in memory after.
    std::shared_ptr<const StoredPageForm> stored;
    // Set once the form expanded: its bytes are good, and a later failure
    // to expand them (a want of memory) does not make them the page's no
    // more. A form that never expanded is bad data (the open reports it):
    // the page reads clear from then on.
    uint8_t expandedOnce = 0;
    // Set while a form that expanded before did not expand into the pixels
    // (they read clear): the form stays the page's and a save writes it,
    // the clear pixels are neither classed nor made solid, and paging out
    // tries the form again.
    uint8_t unexpanded = 0;
    // Set once the page was written while it read clear for want of its
    // form (a write tries the form first): its pixels are not the page's,
    // and a save must not take them for it. Cleared when the whole page is
    // replaced.
    uint8_t lost = 0;
    // Set while a form a read put in place was left unexpanded for want of
    // room in the budget (see ExpandStoredInRoom): its bytes were never
    // checked, and a failure to expand them keeps them, as the file holds
    // them, for a save (as a form that expanded before).
    uint8_t unchecked = 0;
    // Set when the form was expanded ahead of the page's first read (a
    // read's decode, a walk's look-ahead), with the cache's count of pages
    // made resident then, and cleared by the first read: the budget takes
    // the pages read since first, until its pages have come in twice, so
    // that what is about to be drawn is not expanded twice. At most seven
    // eighths of the budget is so marked (SmartImageCache::MarkAhead).
    uint8_t ahead = 0;
    uint32_t aheadAt = 0;

    int64_t dataSize() const { return int64_t(16384) << pixelShift; }
};

// Classification and repair of four-byte pixels whose colour exceeds alpha.
PIXELFORGE_API AlphaClass ClassifyAlphaPixels(const uint32_t* pixels, int count);
PIXELFORGE_API void RepairAlphaPixels(uint32_t* pixels, int count, AlphaClass how);

class PIXELFORGE_API SmartImgPage {
public:
    static constexpr int kSize = 128;
    static constexpr int kNumPixels = 16384;
    // Pages of the caches of helper threads are touched there too.
    static std::atomic<uint32_t> AccessTimer_;

    SmartImgPage() = default;
    SmartImgPage(unsigned fill, int pixelSize);
    SmartImgPage(SmartImgPage& other);  // counted
    SmartImgPage& operator=(const SmartImgPage& other)
    {
        data_ = other.data_;
        return *this;
    }
    ~SmartImgPage() = default;

    void MakeNull() { data_ = nullptr; }
    bool IsNull() const { return data_ == nullptr; }
    PageData* GetData() const { return data_; }
    bool IsValid() const { return data_ && data_->marker == kPageLiveMarker; }
    void CheckValid() const;

    void Ref();
    int GetRefCnt() const { return data_ ? data_->refCount : 0; }
    void Reference(SmartImgPage* other);
    void Reference(PageData* data);
    void UnRef(int code);

    bool IsInMemory() const { return data_ && data_->state == PageInMemory; }
    bool IsSwapped() const { return data_ && data_->state == PageSwapped; }
    bool IsSolidFilled() const { return data_ && data_->state == PageSolid; }
    bool IsSolidFilled(unsigned value) const;
    bool IsSolidFilled(ilTile& tile);
    unsigned GetFillValue() const;
    void SetFillValue(unsigned value);
    uint32_t* GetFillValuePtr() { return data_ ? &data_->fill : nullptr; }
    void* GetDataPtr() const { return data_ ? data_->pixels : nullptr; }
    int64_t GetDataSize() const { return data_ ? data_->dataSize() : 0; }
    int GetPixelSize() const { return data_ ? data_->pixelSize : 0; }
    void SetPixelSize(int size);
    int64_t GetFileOffset() const;
    uint32_t GetLastAccessTime() const { return data_ ? data_->lastAccess : 0; }
    SmartImgTrans GetTransparency() const { return data_ ? SmartImgTrans(data_->transparency) : SmartImgTransClear; }
    void SetTransparency(SmartImgTrans t)
    {
        if (data_)
            data_->transparency = t;
    }
    bool SeedDirty() const { return data_ && data_->seedClean == 0; }
    void MarkDirty();
    void MarkClean()
    {
        if (data_)
            data_->seedClean = 1;
    }
    bool IsTempSolid() const { return data_ && data_->scanFlag == 255; }
    void MarkTempSolid()
    {
        if (data_)
            data_->scanFlag = 255;
    }
    int GetPriority() const { return data_ ? data_->priority : 0; }
    void SetPriority(int p);
    void IncrementPriority();
    void DecrementPriority();
    bool IsReadLocked() const { return data_ && data_->lockReaders > 0; }
    bool IsWriteLocked() const { return data_ && data_->lockWriters > 0; }
    // Page locks act only under a process-wide switch that nothing sets.
    void ReadLock(int, int) {}
    void WriteLock(int, int) {}
    void UnLock() {}
    void UnReadLock() {}

    static int GetWidth() { return kSize; }
    static int GetHeight() { return kSize; }
    static int GetNumPixels() { return kNumPixels; }
    static int GetPixelOffset(int x, int y) { return x + kSize * y; }
    static void FindOrigin(int x, int y, int& ox, int& oy);
    static void FindOrigin(int x, int y, int& ox, int& oy, int& ux, int& uy);
    static void ClipToPage(int& x, int& y, int& w, int& h);

    unsigned GetPixel(int x, int y);
    unsigned SlowGetPixel_(int x, int y);
    void SetPixel(unsigned value, int x, int y);
    void SlowSetPixel_(unsigned value, int x, int y);
    void DrawHorizLine(int x0, int x1, int y, unsigned value);

    void Realize(int mode);
    // The page's pixels left in a stored form until they are realised.
    void MakeStored(std::shared_ptr<const StoredPageForm> form, int pixelSize);
    // Only in its stored form still.
    bool IsStored() const { return data_ && data_->state == PageSwapped && data_->stored && !data_->slot; }
    // Written over while its stored form could not be read (see PageData).
    bool PixelsLost() const { return data_ && data_->lost; }
    // The stored form the pixels still equal; null once they changed.
    const StoredPageForm* GetStoredForm() const
    {
        return data_ && (data_->state == PageSwapped || data_->state == PageInMemory) ? data_->stored.get() : nullptr;
    }
    // Expands the stored pages among `pages` on up to `threads` threads,
    // the calling one among them (it never waits on a helper that has not
    // started), each straight into the buffer the page keeps (the rest are left as
    // they are). A page whose form does not expand reads as clear (keeping
    // a form that expanded before) and is marked kExpandDamaged in
    // `damaged` (count entries, may be null); one that found no memory to
    // expand in stays stored and is marked kExpandNoMemory. Answers how
    // many were marked.
    static constexpr unsigned char kExpandDamaged = 1;
    static constexpr unsigned char kExpandNoMemory = 2;
    static int ExpandStored(SmartImgPage* const* pages, int count, int threads, unsigned char* damaged);
    // ExpandStored of as many of `pages`, in order, as the budget has room
    // for without any resident page going out (the budget first grown as
    // far as the host's free memory allows): a page expanded now and
    // paged out again before it is drawn would be expanded twice. The rest
    // stay in their stored form, unchecked, expanded when first drawn.
    static int ExpandStoredInRoom(SmartImgPage* const* pages, int count, int threads, unsigned char* damaged);
    // How many of `pages`, from the first, ExpandStoredInRoom expands; the
    // rest are marked unchecked.
    static int PagesInRoom(SmartImgPage* const* pages, int count);
    // Threads for expanding: the processors the program may run on, at
    // most 16.
    static int ExpansionThreads();
    // job(0) .. job(count - 1) on up to `threads` threads, this one among
    // them, on the expansion's helpers, two jobs or more shared; back when
    // every job is done (on this thread alone while a StoredExpansion of
    // this thread's is under way). A job must not throw, nor touch pages of
    // the process-wide cache (see SmartImageCache::ThreadOwn).
    static void RunOnHelpers(size_t count, int threads, const std::function<void(size_t)>& job);
    // Expansions from now run their pages one at a time, in order, on one
    // helper thread (the caller waiting): the allocation failure tests
    // number a run's allocations, which must come in the same order each
    // time.
    static void ExpandInTurn(bool inTurn);
    void MakeFilled(unsigned value, int pixelSize);
    void FillPage(unsigned value);
    void MakeInMemFromSolid();
    void SetSeed(ilImage* seed, int x, int y);
    void SetSmartSeed(ilSmartImage* seed, int x, int y);
    void CopyFromSeed();
    void CopyToSeed(ilImage* seed, int x, int y, ilConfig* config);

    void ForceRetain();
    void DontRetain();
    void Touch();
    // While one stands on a thread, its reads of pages leave their place in
    // the cache and their mark of an expansion ahead as they were: a level
    // made from an image reads its pages once, and is no reason to keep
    // them, nor to drop them before those a composition has still to draw.
    class PIXELFORGE_API PlaceKept {
    public:
        PlaceKept();
        ~PlaceKept();
        PlaceKept(const PlaceKept&) = delete;
        PlaceKept& operator=(const PlaceKept&) = delete;
    };
    void AddToInMemList();
    void RemoveFromInMemList();

    void MarkForScan();
    bool CheckForSolid(ilTile* tile);
    bool WalkPage(ilTile* tile);
    SmartImgTrans TestTransparency(ilTile* tile);
    SmartImgTrans IsTransparent(ilTile* tile, int force);
    bool SolidFillDuplicate() const;
    bool InMemDuplicate() const;
    void MergeWithPotentialDuplicate()
    {
        if (data_)
            data_->duplicate = nullptr;
    }
    AlphaClass CheckAlpha();
    void ForceAlphaValid(int mode);

    // The whole-page scan of a record (also run by the cache).
    static bool ScanRecord(PageData* d, ilTile* tile);
    // Every pixel of the whole page equals the first (sample pixels first).
    static bool PageUniform(const PageData* d);
    static bool PagesEqual(const PageData* a, const PageData* b);

private:
    friend class StoredExpansion;
    struct StoredBatch;
    static int StoredBatchSize();
    // The next batch of `pages` from `start` on, made resident and held;
    // marks those that found no memory.
    static int PrepareStored(SmartImgPage* const* pages, int& start, int count, StoredBatch& batch,
                             unsigned char* damaged);
    // A batch expanded: released to the cache, each as its expansion left it.
    static int SettleStored(StoredBatch& batch, unsigned char* damaged);
    void UnRealize();
    static SmartImgTrans ClassOf(PageData* d, ilTile* tile, bool& cache);
    void CopyOnWrite(uint32_t stamp);
    void MarkWritten();
    void ReleaseRecord(int code);

    PageData* data_ = nullptr;
};

// A read's pages expanded behind it: ExpandStoredInRoom, whose last batch
// runs on the helper threads while the reading thread reads on. Begin
// expands what the budget has room for but the last batch, which it makes
// resident and holds out of the cache's reach; Finish, on the same thread,
// takes part in it, waits for it and settles its pages, marking `damaged`
// (Begin's count entries) as ExpandStored does. Until Finish nothing may
// read, write or drop those pages; the thread's own expansions meanwhile
// run on it alone. Where the batch cannot be shared (one core, a round of
// another thread, expansions in turn) it runs in Finish.
class PIXELFORGE_API StoredExpansion {
public:
    StoredExpansion();
    // Finishes what is under way.
    ~StoredExpansion();
    StoredExpansion(const StoredExpansion&) = delete;
    StoredExpansion& operator=(const StoredExpansion&) = delete;
    // False while an expansion is under way (nothing done).
    bool Begin(SmartImgPage* const* pages, int count, int threads);
    // Answers how many were marked; 0 when nothing was begun.
    int Finish(unsigned char* damaged);
    bool Pending() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
