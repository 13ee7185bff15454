#include "RasterEngine/PagedImages/SmartImgPage.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "RasterEngine/BrushEngine/PaintOps.h"
#include "RasterEngine/ImageGraph/ilImage.h"
#include "RasterEngine/PagedImages/PagedImageState.h"
#include "RasterEngine/PagedImages/SmartImageCache.h"
#include "RasterEngine/PagedImages/ilSmartImage.h"

std::atomic<uint32_t> SmartImgPage::AccessTimer_{0};

namespace {

inline void pageFlag(bool failed)
{
    if (failed && !PagedImageConsistencyFailed())
        PagedImageRaiseConsistencyFlag();
}

PageData* pageNewRecord(int pixelSize)
{
    PageData* d = new PageData;
    d->pixelSize = uint8_t(pixelSize);
    d->pixelShift = pixelSize == 1 ? 0 : 2;
    return d;
}

inline uint32_t pagePixelAt(const PageData* d, int i)
{
    return d->pixelShift ? static_cast<const uint32_t*>(d->pixels)[i] : static_cast<const uint8_t*>(d->pixels)[i];
}

// Samples spread over the page reject most non-uniform pages early.
const int kPageSamples[] = {0, 127, 16256, 16383, 4031, 12223, 8095, 8159};

void pageFillBuffer(PageData* d, uint32_t value)
{
    if (!d->pixels)
        return;
    if (d->pixelShift == 0 || value == 0) {
        std::memset(d->pixels, d->pixelShift ? 0 : int(value & 0xff), size_t(d->dataSize()));
        return;
    }
    const uint64_t two = (uint64_t(value) << 32) | value;
    uint64_t* w = static_cast<uint64_t*>(d->pixels);
    for (int i = 0; i < SmartImgPage::kNumPixels / 2; ++i)
        w[i] = two;
}

SmartImgTrans pageClassOfFill(const PageData* d)
{
    if (d->pixelSize == 1) {
        const uint32_t v = d->fill & 0xff;
        return v == 0 ? SmartImgTransClear : (v == 255 ? SmartImgTransOpaque : SmartImgTransMixed);
    }
    const uint32_t a = d->fill >> 24;
    return a == 0 ? SmartImgTransClear : (a == 255 ? SmartImgTransOpaque : SmartImgTransMixed);
}

}  // namespace

AlphaClass ClassifyAlphaPixels(const uint32_t* pixels, int count)
{
    bool invalid = false;
    int excess = 0, maxAlpha = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        const int a = int(p >> 24);
        if (a > maxAlpha)
            maxAlpha = a;
        for (int s = 0; s < 24; s += 8) {
            const int c = int((p >> s) & 0xff);
            if (c > a) {
                invalid = true;
                if (c - a > excess)
                    excess = c - a;
            }
        }
    }
    if (!invalid)
        return AlphaValid;
    if (excess > 2)
        return maxAlpha == 0 ? AlphaForceOpaque : AlphaPremultiply;
    return AlphaBump;
}

void RepairAlphaPixels(uint32_t* pixels, int count, AlphaClass how)
{
    const double k = 0.003921568859368563;
    for (int i = 0; i < count; ++i) {
        const uint32_t p = pixels[i];
        const uint32_t a = p >> 24;
        if (how == AlphaBump) {
            uint32_t m = a;
            for (int s = 0; s < 24; s += 8)
                if (((p >> s) & 0xff) > m)
                    m = (p >> s) & 0xff;
            pixels[i] = (m << 24) | (p & 0x00ffffffu);
        } else if (how == AlphaPremultiply) {
            const float fa = float(double(a) * k);
            uint32_t out = a << 24;
            for (int s = 0; s < 24; s += 8) {
                const float fc = float(double((p >> s) & 0xff) * k);
                const float prod = fa * fc;
                out |= (uint32_t(prod * 255.0f) & 0xffu) << s;
            }
            pixels[i] = out;
        } else if (how == AlphaForceOpaque) {
            pixels[i] = p | 0xff000000u;
        }
    }
}

StoredPageForm::~StoredPageForm() = default;

namespace {

// Threads that expand stored pages, started once and kept: a thread (and
// its allocator arena) made afresh for each batch costs more than the few
// pages it expands.
class ExpansionWorkers {
public:
    static ExpansionWorkers& get()
    {
        static ExpansionWorkers workers;
        return workers;
    }
    ExpansionWorkers(const ExpansionWorkers&) = delete;
    ExpansionWorkers& operator=(const ExpansionWorkers&) = delete;
    ~ExpansionWorkers()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }
    // job(0) .. job(count - 1) on up to `threads` threads, this one among
    // them: the thread that asks (the window's, most often, in the middle
    // of a stroke's motion) works through the jobs itself, and helpers
    // only take what it has not reached, so that it never waits on a
    // helper that is not running yet, only on the jobs helpers have under
    // way. A few jobs stay on this thread alone: waking a helper for them
    // costs about what they take. A thread that cannot be started leaves
    // its share to the others; the job itself must not throw.
    // In turn: the jobs one after another on one helper, this thread
    // waiting, so that their allocations come in the same order every run.
    void run(size_t count, int threads, const std::function<void(size_t)>& job, size_t aloneBelow = kAloneBelow)
    {
        if (count == 0)
            return;
        const bool inTurn = m_inTurn.load(std::memory_order_relaxed);
        // The thread whose round runs behind it (start) keeps the helpers
        // until it finishes: its other work runs alone.
        if (m_behind.load(std::memory_order_relaxed) == std::this_thread::get_id() ||
            (!inTurn && (count < aloneBelow || threads <= 1))) {
            for (size_t i = 0; i < count; ++i)
                job(i);
            return;
        }
        std::lock_guard<std::mutex> one(m_running);
        // In turn one helper does it all; otherwise this thread is one of
        // the `threads` and takes the first job before any helper can.
        const int helpers =
            openRound(count, inTurn ? 1 : int(std::min(count, size_t(threads))) - 1, inTurn ? 0 : 1, inTurn, job);
        if (!inTurn || helpers == 0) {
            if (!inTurn)
                job(0);
            work();
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        if (inTurn && helpers > 0) {
            m_done.wait(lock, [this] { return m_wanted == 0 && m_active == 0; });
        } else {
            // Helpers that wake from here on find the round over.
            m_wanted = 0;
            m_done.wait(lock, [this] { return m_active == 0; });
        }
        m_job = nullptr;
    }
    void setInTurn(bool inTurn) { m_inTurn = inTurn; }
    // job(0) .. job(count - 1) on up to `threads - 1` helpers while this
    // thread goes on with other work, until it calls finish. False when
    // the round is not worth sharing, the expansions run in turn (their
    // allocations would interleave with this thread's) or another round is
    // under way: the caller then runs the jobs itself. `job` lives until
    // finish.
    bool start(size_t count, int threads, const std::function<void(size_t)>& job)
    {
        if (count < kAloneBelow || threads <= 1 || m_inTurn.load(std::memory_order_relaxed) ||
            m_behind.load(std::memory_order_relaxed) == std::this_thread::get_id() || !m_running.try_lock())
            return false;
        m_behind = std::this_thread::get_id();
        openRound(count, int(std::min(count, size_t(threads) - 1)), 0, false, job);
        return true;
    }
    // The started round's jobs the helpers have not taken, on this thread;
    // then the wait for those they have.
    void finish()
    {
        work();
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wanted = 0;
            m_done.wait(lock, [this] { return m_active == 0; });
            m_job = nullptr;
        }
        m_behind = std::thread::id();
        m_running.unlock();
    }

private:
    ExpansionWorkers() = default;
    // A round of `count` jobs from `first` on for up to `helpers` helpers,
    // started as far as threads can be, woken; answers how many it has.
    int openRound(size_t count, int helpers, size_t first, bool inTurn, const std::function<void(size_t)>& job)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            try {
                while (int(m_threads.size()) < helpers) {
                    const size_t index = m_threads.size();
                    m_threads.emplace_back([this, index] { serve(index); });
                }
            } catch (const std::exception&) {
                // std::system_error, or std::bad_alloc for its state.
                helpers = int(m_threads.size());
            }
            m_job = &job;
            m_count = count;
            m_next = first;
            m_wanted = helpers;
            m_roundInTurn = inTurn;
            ++m_round;
        }
        if (helpers > 0)
            m_wake.notify_all();
        return helpers;
    }
    void work()
    {
        for (size_t i = m_next++; i < m_count; i = m_next++)
            (*m_job)(i);
    }
    void serve(size_t index)
    {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            // A round in turn is the first helper's alone.
            m_wake.wait(lock, [&] {
                return m_stop || (m_round != seen && m_wanted > 0 && (!m_roundInTurn || index == 0));
            });
            if (m_stop)
                return;
            seen = m_round;
            --m_wanted;
            ++m_active;
            lock.unlock();
            work();
            lock.lock();
            if (--m_active == 0)
                m_done.notify_all();
        }
    }
    std::mutex m_running;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::vector<std::thread> m_threads;
    const std::function<void(size_t)>* m_job = nullptr;
    size_t m_count = 0;
    std::atomic<size_t> m_next{0};
    int m_wanted = 0, m_active = 0;
    uint64_t m_round = 0;
    bool m_stop = false;
    std::atomic<bool> m_inTurn{false};
    bool m_roundInTurn = false;
    std::atomic<std::thread::id> m_behind{};
    static constexpr size_t kAloneBelow = 4;
};

}  // namespace

SmartImgPage::SmartImgPage(unsigned fill, int pixelSize)
{
    pageFlag(pixelSize != 1 && pixelSize != 4);
    data_ = pageNewRecord(pixelSize == 1 ? 1 : 4);
    data_->fill = fill;
    data_->state = PageSolid;
}

SmartImgPage::SmartImgPage(SmartImgPage& other) : data_(other.data_) { Ref(); }

void SmartImgPage::CheckValid() const
{
    if (data_ && data_->marker != kPageLiveMarker)
        PagedImageMessage("PallixPaint: Invalid page -- Unrefed at %d (Sig - %8x)\n", int(data_->lastAccess),
                          unsigned(data_->marker));
}

void SmartImgPage::Ref()
{
    if (data_)
        ++data_->refCount;
}

void SmartImgPage::Reference(SmartImgPage* other)
{
    if (other && other->data_)
        Reference(other->data_);
}

void SmartImgPage::Reference(PageData* data)
{
    if (data_ == data)
        return;
    if (!PagedImageConsistencyFailed())
        pageFlag(IsTempSolid() || !data || (data_ && data && data_->pixelSize != data->pixelSize));
    UnRef(1234001);
    data_ = data;
    if (data_)
        ++data_->refCount;
}

void SmartImgPage::ReleaseRecord(int code)
{
    SmartImageCache* cache = SmartImageCache::GetInstance();
    cache->RemoveFromScanList(data_);
    if (data_->readerCount > 0)
        return;
    pageFlag(data_->readerCount < 0);
    if (data_->state == PageFromSeed) {
        delete data_->seedRef;
        data_->seedRef = nullptr;
    }
    cache->ReleaseStorage(data_);
    data_->state = PageReleased;
    data_->lastAccess = uint32_t(code);
    data_->marker = kPageDeadMarker;
    data_->pixels = nullptr;
    delete data_;
    data_ = nullptr;
}

void SmartImgPage::UnRef(int code)
{
    if (!data_)
        return;
    --data_->refCount;
    if (data_->refCount <= 0 && data_->priority != 255)
        ReleaseRecord(code);
}

bool SmartImgPage::IsSolidFilled(unsigned value) const
{
    if (!data_)
        return value == 0;
    return data_->state == PageSolid && GetFillValue() == (data_->pixelSize == 1 ? (value & 0xff) : value);
}

bool SmartImgPage::IsSolidFilled(ilTile& tile)
{
    if (!data_ || data_->state == PageSolid)
        return true;
    return CheckForSolid(&tile);
}

unsigned SmartImgPage::GetFillValue() const
{
    if (!data_ || data_->state != PageSolid)
        return 0;
    return data_->pixelSize == 1 ? (data_->fill & 0xff) : data_->fill;
}

void SmartImgPage::SetFillValue(unsigned value)
{
    if (data_ && data_->state == PageSolid)
        data_->fill = value;
}

void SmartImgPage::SetPixelSize(int size)
{
    if (!data_)
        return;
    data_->pixelSize = uint8_t(size);
    data_->pixelShift = size == 1 ? 0 : 2;
}

int64_t SmartImgPage::GetFileOffset() const
{
    return data_ && data_->state == PageSwapped && data_->slot ? data_->slot->offset : 0;
}

void SmartImgPage::MarkDirty()
{
    if (!data_)
        return;
    data_->transparency = 0;
    data_->seedClean = 0;
}

void SmartImgPage::SetPriority(int p)
{
    if (!data_)
        return;
    data_->priority = uint8_t(p);
    if (data_->refCount <= 0)
        UnRef(-1);
}

void SmartImgPage::IncrementPriority()
{
    if (data_ && data_->priority < 254)
        ++data_->priority;
}

void SmartImgPage::DecrementPriority()
{
    if (data_ && data_->priority > 0)
        --data_->priority;
}

void SmartImgPage::FindOrigin(int x, int y, int& ox, int& oy)
{
    // Arithmetic shift floors negative coordinates too.
    ox = int(unsigned(x >> 7) << 7);
    oy = int(unsigned(y >> 7) << 7);
}

void SmartImgPage::FindOrigin(int x, int y, int& ox, int& oy, int& ux, int& uy)
{
    FindOrigin(x, y, ox, oy);
    ux = ox + kSize;
    uy = oy + kSize;
}

void SmartImgPage::ClipToPage(int& x, int& y, int& w, int& h)
{
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (x + w > kSize)
        w = kSize - x;
    if (y + h > kSize)
        h = kSize - y;
}

unsigned SmartImgPage::GetPixel(int x, int y)
{
    if (data_ && data_->state == PageInMemory && data_->pixels)
        return pagePixelAt(data_, GetPixelOffset(x, y));
    return SlowGetPixel_(x, y);
}

unsigned SmartImgPage::SlowGetPixel_(int x, int y)
{
    Realize(RealizeRead);
    if (!data_)
        return 0;
    if (data_->state == PageInMemory && data_->pixels)
        return pagePixelAt(data_, GetPixelOffset(x, y));
    if (data_->state == PageSolid)
        return GetFillValue();
    pageFlag(true);
    return 0;
}

void SmartImgPage::SetPixel(unsigned value, int x, int y)
{
    // Only an unshared record is written in place; a shared one is copied first.
    if (data_ && data_->state == PageInMemory && data_->pixels && data_->refCount == 1 && !data_->unexpanded) {
        if (data_->pixelShift)
            static_cast<uint32_t*>(data_->pixels)[GetPixelOffset(x, y)] = value;
        else
            static_cast<uint8_t*>(data_->pixels)[GetPixelOffset(x, y)] = uint8_t(value);
        MarkWritten();
        return;
    }
    SlowSetPixel_(value, x, y);
}

void SmartImgPage::SlowSetPixel_(unsigned value, int x, int y)
{
    Realize(RealizeWrite);
    if (!data_ || data_->state != PageInMemory || !data_->pixels) {
        pageFlag(true);
        return;
    }
    if (data_->pixelShift)
        static_cast<uint32_t*>(data_->pixels)[GetPixelOffset(x, y)] = value;
    else
        static_cast<uint8_t*>(data_->pixels)[GetPixelOffset(x, y)] = uint8_t(value);
}

void SmartImgPage::DrawHorizLine(int x0, int x1, int y, unsigned value)
{
    if ((data_ && data_->state == PageSolid && GetFillValue() == value) || (!data_ && value == 0))
        return;
    // A null handle has no record to draw into.
    if (!data_)
        return;
    if (x0 > x1) {
        const int t = x0;
        x0 = x1;
        x1 = t;
    }
    if (y < 0 || y >= kSize || x0 < 0 || x1 >= kSize)
        return;
    Realize(RealizeWrite);
    if (!data_ || data_->state != PageInMemory || !data_->pixels)
        return;
    const int base = GetPixelOffset(0, y);
    if (data_->pixelShift) {
        uint32_t* row = static_cast<uint32_t*>(data_->pixels) + base;
        for (int x = x0; x <= x1; ++x)
            row[x] = value;
    } else {
        std::memset(static_cast<uint8_t*>(data_->pixels) + base + x0, int(value & 0xff), size_t(x1 - x0 + 1));
    }
}

void SmartImgPage::MarkWritten()
{
    // The pixels no longer equal what the file holds; written over a page
    // that read clear for want of them, they are not the page's.
    data_->lost |= data_->unexpanded;
    data_->stored.reset();
    data_->unexpanded = 0;
    data_->transparency = 0;
    data_->seedClean = 0;
    MarkForScan();
}

void SmartImgPage::CopyOnWrite(uint32_t stamp)
{
    PageData* s = data_;
    SmartImageCache* cache = SmartImageCache::GetInstance();
    PageData* c = pageNewRecord(s->pixelSize);
    c->duplicate = s;
    c->lost = s->lost | s->unexpanded;
    c->lastAccess = stamp;
    pageFlag(s->state != PageInMemory && s->state != PageSolid);
    if (s->scanFlag == 0 && !PaintOps::InOperation())
        ScanRecord(s, nullptr);
    if (s->state == PageInMemory) {
        SmartImgPage holder;
        holder.data_ = s;
        const bool wasRetained = s->priority == 255;
        const bool wasScanned = s->scanFlag == 1;
        const auto known = s->transparency;
        holder.ForceRetain();
        c->state = PageSolid;
        if (cache->MakeResident(c) && s->pixels)
            std::memcpy(c->pixels, s->pixels, size_t(s->dataSize()));
        if (!wasRetained) {
            holder.DontRetain();
            // Pinning the source for the copy changed none of its pixels:
            // a page already scanned is not queued for another scan.
            if (wasScanned && s->scanFlag == 0 && s->state == PageInMemory) {
                cache->RemoveFromScanList(s);
                s->transparency = known;
            }
        }
    } else if (s->state == PageSolid) {
        c->fill = s->fill;
        c->state = PageSolid;
    }
    data_ = c;
    SmartImgPage old;
    old.data_ = s;
    old.UnRef(1234006);
}

void SmartImgPage::Realize(int mode)
{
    if (!PagedImageConsistencyFailed())
        pageFlag(!data_ || data_->refCount < 1);
    if (!data_)
        return;
    SmartImageCache* cache = SmartImageCache::GetInstance();
    while (data_->state == PageFromSeed) {
        CopyFromSeed();
        if (data_->state == PageFromSeed)
            break;
    }
    bool done = false;
    if ((mode == RealizeReplace || mode == RealizeDiscard) && data_->priority != 255) {
        if (data_->refCount == 1 && data_->state == PageInMemory) {
            cache->CountHit();
            Touch();
            done = true;
        } else {
            if (data_->refCount == 1) {
                if (data_->state == PageSwapped)
                    cache->ReleaseStorage(data_);
            } else {
                PageData* fresh = pageNewRecord(data_->pixelSize);
                fresh->lastAccess = 91;
                SmartImgPage old;
                old.data_ = data_;
                data_ = fresh;
                old.UnRef(1234005);
            }
            data_->fill = 0;
            data_->state = PageSolid;
            if (mode == RealizeReplace)
                cache->MakeResident(data_);
            cache->CountHit();
            done = true;
        }
        // The whole page is given anew.
        data_->unexpanded = 0;
        data_->lost = 0;
    }
    if (!done) {
        switch (data_->state) {
        case PageInvalid:
            PagedImageMessage("\nWQM: Error: Invalid page\n");
            pageFlag(true);
            break;
        case 4:
        case PageFromSeed:
            pageFlag(true);
            break;
        case PageInMemory:
            cache->CountHit();
            Touch();
            break;
        case PageSwapped:
            cache->SwapIn(data_);
            cache->CountMiss();
            break;
        case PageSolid:
            if (mode != RealizeRead && data_->refCount == 1)
                MakeInMemFromSolid();
            break;
        case PageFreed:
            PagedImageMessage("\nWQM: Error: Freed page\n");
            pageFlag(true);
            break;
        case PageUnrealized:
            PagedImageMessage("\nWQM: Error: Unrealized page\n");
            pageFlag(true);
            break;
        case PageReleased:
            PagedImageMessage("\nWQM: Error: Attempting to realize a zero refcount page!\n");
            pageFlag(true);
            break;
        default:
            pageFlag(true);
            break;
        }
        // A write over a page that read clear for want of its form tries
        // the form first (for every holder of a shared record).
        if (mode != RealizeRead && data_->unexpanded)
            cache->ExpandAgain(data_);
        if (mode != RealizeRead && data_->refCount > 1 &&
            (data_->state == PageInMemory || data_->state == PageSolid)) {
            Touch();
            CopyOnWrite(0);
            if (data_->state == PageSolid)
                MakeInMemFromSolid();
            pageFlag(data_->state != PageInMemory);
        }
    }
    if (mode != RealizeRead && data_->state == PageInMemory)
        MarkWritten();
    pageFlag(data_->state != PageInMemory && data_->state != PageSolid);
    if (SmartImageCache::CheckingSwitch() == 1)
        cache->VerifyLists();
}

void SmartImgPage::UnRealize()
{
    if (!data_)
        return;
    pageFlag(data_->readerCount != 0);
    if (data_->state == PageInMemory || data_->state == PageSwapped)
        SmartImageCache::GetInstance()->ReleaseStorage(data_);
    else if (data_->state == PageFromSeed) {
        delete data_->seedRef;
        data_->seedRef = nullptr;
    }
    data_->state = PageUnrealized;
}

void SmartImgPage::MakeFilled(unsigned value, int pixelSize)
{
    pageFlag(pixelSize != 1 && pixelSize != 4);
    // The new record first: memory that runs out leaves the page as it was.
    PageData* record = pageNewRecord(pixelSize == 1 ? 1 : 4);
    UnRef(1234002);
    data_ = record;
    data_->fill = value;
    data_->state = PageSolid;
}

void SmartImgPage::FillPage(unsigned value)
{
    if (!data_)
        return;
    if (data_->readerCount == 0) {
        if (data_->state != PageSolid)
            UnRealize();
        data_->fill = value;
        data_->state = PageSolid;
        data_->transparency = 0;
        data_->lost = 0;
    } else if (data_->priority == 255 && data_->state == PageInMemory) {
        data_->stored.reset();
        data_->unexpanded = 0;
        data_->lost = 0;
        pageFillBuffer(data_, value);
    }
}

void SmartImgPage::MakeStored(std::shared_ptr<const StoredPageForm> form, int pixelSize)
{
    pageFlag(pixelSize != 1 && pixelSize != 4);
    if (!form)
        return;
    PageData* record = pageNewRecord(pixelSize == 1 ? 1 : 4);
    UnRef(1234003);
    data_ = record;
    data_->stored = std::move(form);
    // Swapped with no slot: realising it expands the form.
    data_->state = PageSwapped;
    SmartImageCache::GetInstance()->AddSwapped(data_);
    SmartImageCache::CountStoredMade();
}

int SmartImgPage::ExpansionThreads()
{
    cpu_set_t allowed;
    int n = 0;
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        n = CPU_COUNT(&allowed);
    if (n <= 0)
        n = int(std::thread::hardware_concurrency());
    return n <= 0 ? 1 : std::min(n, 16);
}

void SmartImgPage::ExpandInTurn(bool inTurn) { ExpansionWorkers::get().setInTurn(inTurn); }

void SmartImgPage::RunOnHelpers(size_t count, int threads, const std::function<void(size_t)>& job)
{
    // Jobs worth a helper each, unlike a few pages to expand.
    ExpansionWorkers::get().run(count, threads, job, 2);
}

// One read batch's pages on their way from the stored form: the records
// made resident and held, where each came in the caller's list, the class
// each form had, and what its expansion found.
struct SmartImgPage::StoredBatch {
    std::vector<PageData*> todo;
    std::vector<int> at;
    std::vector<unsigned char> failed;
    std::vector<int32_t> known;
    // The class of each page's pixels found as they came out (0 for a page
    // of one value, which the cache's scan makes solid later): the scan
    // would read them again on the reading thread.
    std::vector<int32_t> found;
    std::function<void(size_t)> job;
    StoredBatch()
    {
        job = [this](size_t i) {
            SmartImageCache::CountStoredExpanded();
            PageData* d = todo[i];
            try {
                failed[i] = d->stored->Expand(d->pixels, d->dataSize()) ? 0 : kExpandDamaged;
            } catch (const std::bad_alloc&) {
                failed[i] = kExpandNoMemory;
            }
            bool keep = false;
            const SmartImgTrans cls = failed[i] || PageUniform(d) ? SmartImgTrans(0) : ClassOf(d, nullptr, keep);
            found[i] = keep ? int32_t(cls) : 0;
        };
    }
    StoredBatch(const StoredBatch&) = delete;
    StoredBatch& operator=(const StoredBatch&) = delete;
};

int SmartImgPage::StoredBatchSize()
{
    // A batch is a quarter of the budget at most, and large enough that
    // handing it to the threads costs little beside its expansion.
    return int(std::clamp<int64_t>(SmartImageCache::GetInstance()->MaxBytes() / 4 / 65536, 64, 256));
}

int SmartImgPage::PrepareStored(SmartImgPage* const* pages, int& start, int count, StoredBatch& batch,
                                unsigned char* damaged)
{
    SmartImageCache* cache = SmartImageCache::GetInstance();
    const int size = StoredBatchSize();
    int bad = 0;
    batch.todo.clear();
    batch.at.clear();
    batch.known.clear();
    for (; start < count && int(batch.todo.size()) < size; ++start) {
        PageData* d = pages[start] ? pages[start]->data_ : nullptr;
        // A record shared by several slots is in memory after the first.
        if (!d || d->state != PageSwapped || d->slot || !d->stored)
            continue;
        cache->RemoveSwapped(d);
        d->state = PageSolid;  // a state MakeResident accepts
        bool resident = false;
        try {
            resident = cache->MakeResident(d);
        } catch (const std::bad_alloc&) {
            resident = false;
        }
        if (!resident) {
            // No buffer to expand into: short of memory.
            d->state = PageSwapped;
            cache->AddSwapped(d);
            ++bad;
            if (damaged)
                damaged[start] = kExpandNoMemory;
            continue;
        }
        SmartImgPage holder;
        holder.data_ = d;
        holder.ForceRetain();
        batch.todo.push_back(d);
        batch.at.push_back(start);
        batch.known.push_back(d->transparency);
    }
    batch.failed.assign(batch.todo.size(), 0);
    batch.found.assign(batch.todo.size(), 0);
    return bad;
}

int SmartImgPage::SettleStored(StoredBatch& batch, unsigned char* damaged)
{
    SmartImageCache* cache = SmartImageCache::GetInstance();
    int bad = 0;
    for (size_t i = 0; i < batch.todo.size(); ++i) {
        PageData* d = batch.todo[i];
        SmartImgPage holder;
        holder.data_ = d;
        holder.DontRetain();
        const unsigned char failed = batch.failed[i];
        if (failed == kExpandNoMemory) {
            // No damage: the page keeps its form, stored as before.
            cache->BackToStored(d);
            ++bad;
            if (damaged)
                damaged[batch.at[i]] = kExpandNoMemory;
            continue;
        }
        if (failed) {
            cache->FormNotExpanded(d);
            ++bad;
            if (damaged)
                damaged[batch.at[i]] = kExpandDamaged;
        } else {
            d->unexpanded = 0;
            d->expandedOnce = 1;
            d->unchecked = 0;
            if (d->state == PageInMemory)
                cache->MarkAhead(d);
        }
        // The pixels are the form's again, whose class was found when it
        // was last expanded or as they came out: no scan of them is needed
        // to know it.
        const int32_t cls = batch.known[i] != 0 ? batch.known[i] : batch.found[i];
        if (!failed && cls != 0 && d->scanFlag == 0 && d->state == PageInMemory && d->stored) {
            cache->RemoveFromScanList(d);
            d->transparency = cls;
        }
    }
    batch.todo.clear();
    return bad;
}

int SmartImgPage::ExpandStored(SmartImgPage* const* pages, int count, int threads, unsigned char* damaged)
{
    // Pages are made resident a batch at a time and held out of the cache's
    // reach until their pixels are in, so that making one resident never
    // pages out another of the same batch before it is filled. Everything
    // is had before any page changes hands, so that a want of memory here
    // leaves every page as it was.
    StoredBatch batch;
    const size_t size = size_t(StoredBatchSize());
    batch.todo.reserve(size);
    batch.at.reserve(size);
    batch.failed.reserve(size);
    batch.known.reserve(size);
    batch.found.reserve(size);
    int bad = 0;
    for (int start = 0; start < count;) {
        bad += PrepareStored(pages, start, count, batch, damaged);
        ExpansionWorkers::get().run(batch.todo.size(), threads, batch.job);
        bad += SettleStored(batch, damaged);
    }
    return bad;
}

int SmartImgPage::PagesInRoom(SmartImgPage* const* pages, int count)
{
    int64_t wanted = 0;
    for (int i = 0; i < count; ++i)
        if (pages[i] && pages[i]->IsStored())
            wanted += pages[i]->data_->dataSize();
    int64_t room = SmartImageCache::GetInstance()->RoomWithoutPagingOut(wanted);
    int fit = 0;
    for (; fit < count; ++fit) {
        PageData* d = pages[fit] ? pages[fit]->data_ : nullptr;
        if (!d || d->state != PageSwapped || d->slot || !d->stored)
            continue;
        if (d->dataSize() > room)
            break;
        room -= d->dataSize();
    }
    for (int i = fit; i < count; ++i)
        if (pages[i] && pages[i]->IsStored() && !pages[i]->data_->expandedOnce)
            pages[i]->data_->unchecked = 1;
    return fit;
}

int SmartImgPage::ExpandStoredInRoom(SmartImgPage* const* pages, int count, int threads, unsigned char* damaged)
{
    return ExpandStored(pages, PagesInRoom(pages, count), threads, damaged);
}

// ---- a read's expansion behind it ---------------------------------------------------

struct StoredExpansion::Impl {
    SmartImgPage::StoredBatch batch;
    std::vector<unsigned char> damaged;
    int bad = 0;
    int threads = 1;
    bool pending = false;
    bool behind = false;
};

StoredExpansion::StoredExpansion() : m_impl(std::make_unique<Impl>()) {}

StoredExpansion::~StoredExpansion() { Finish(nullptr); }

bool StoredExpansion::Pending() const { return m_impl->pending; }

bool StoredExpansion::Begin(SmartImgPage* const* pages, int count, int threads)
{
    Impl& m = *m_impl;
    if (m.pending || count < 0)
        return false;
    // Had before any page changes hands, as in ExpandStored.
    const size_t size = size_t(SmartImgPage::StoredBatchSize());
    m.batch.todo.reserve(size);
    m.batch.at.reserve(size);
    m.batch.failed.reserve(size);
    m.batch.known.reserve(size);
    m.batch.found.reserve(size);
    m.damaged.assign(size_t(count), 0);
    m.bad = 0;
    m.threads = threads;
    m.pending = true;
    m.behind = false;
    const int fit = SmartImgPage::PagesInRoom(pages, count);
    // All but the last batch as ExpandStored runs them; the last behind
    // the caller.
    for (int start = 0; start < fit;) {
        m.bad += SmartImgPage::PrepareStored(pages, start, fit, m.batch, m.damaged.data());
        if (start < fit) {
            ExpansionWorkers::get().run(m.batch.todo.size(), threads, m.batch.job);
            m.bad += SmartImgPage::SettleStored(m.batch, m.damaged.data());
        }
    }
    m.behind = !m.batch.todo.empty() && ExpansionWorkers::get().start(m.batch.todo.size(), threads, m.batch.job);
    return true;
}

int StoredExpansion::Finish(unsigned char* damaged)
{
    Impl& m = *m_impl;
    if (!m.pending)
        return 0;
    if (m.behind)
        ExpansionWorkers::get().finish();
    else
        ExpansionWorkers::get().run(m.batch.todo.size(), m.threads, m.batch.job);
    m.behind = false;
    m.pending = false;
    m.bad += SmartImgPage::SettleStored(m.batch, m.damaged.data());
    if (damaged && !m.damaged.empty())
        std::memcpy(damaged, m.damaged.data(), m.damaged.size());
    return m.bad;
}

void SmartImgPage::MakeInMemFromSolid()
{
    if (!data_)
        return;
    const uint32_t fill = data_->pixelSize == 1 ? (data_->fill & 0xff) : data_->fill;
    SmartImageCache* cache = SmartImageCache::GetInstance();
    if (cache->MakeResident(data_) && !(fill == 0 && cache->LastBufferZeroed()))
        pageFillBuffer(data_, fill);
    pageFlag(data_->state != PageInMemory);
}

void SmartImgPage::SetSeed(ilImage* seed, int x, int y)
{
    UnRef(1234099);
    data_ = nullptr;
    if (!seed)
        return;
    if (ilSmartImage* smart = ilSmartImage::As_ilSmartImage(seed)) {
        SetSmartSeed(smart, x, y);
        return;
    }
    const int chans = seed->getNumChans();
    pageFlag(chans != 1 && chans != 4);
    data_ = pageNewRecord(chans == 1 ? 1 : 4);
    data_->state = PageFromSeed;
    data_->seedRef = new SeedRef;
    data_->seedRef->seed = seed;
    data_->seedRef->x = x;
    data_->seedRef->y = y;
}

void SmartImgPage::SetSmartSeed(ilSmartImage* seed, int x, int y)
{
    UnRef(1234097);
    data_ = nullptr;
    if (!seed)
        return;
    SmartImage* table = seed->GetSmartImage();
    pageFlag(!table->IsValid());
    int ox, oy;
    FindOrigin(x, y, ox, oy);
    if (ox != x || oy != y) {
        pageFlag(true);
        return;
    }
    SmartImgPage* page = table->FindPageFromOrigin(x, y, 0);
    pageFlag(!page || page->GetRefCnt() < 1);
    if (page)
        Reference(page);
}

void SmartImgPage::CopyFromSeed()
{
    if (!data_)
        return;
    if (data_->state == PageFromSeed) {
        SeedRef* ref = data_->seedRef;
        if (ref && SmartImageCache::GetInstance()->MakeResident(data_)) {
            ref->seed->getSubTile3D(ref->x, ref->y, 0, kSize, kSize, 1, data_->pixels, ref->x, ref->y, 0, kSize, kSize,
                                    1, nullptr);
            delete ref;
            data_->seedRef = nullptr;
        }
    }
    MarkForScan();
}

void SmartImgPage::CopyToSeed(ilImage* seed, int x, int y, ilConfig* config)
{
    Realize(RealizeRead);
    if (!data_ || !seed)
        return;
    if (data_->state == PageInMemory && data_->pixels) {
        seed->setSubTile3D(x, y, 0, kSize, kSize, 1, data_->pixels, x, y, 0, kSize, kSize, 1, config);
    } else if (data_->state == PageSolid) {
        seed->fillTile3D(x, y, 0, kSize, kSize, 1, &data_->fill, config, nullptr);
    } else {
        pageFlag(true);
    }
}

void SmartImgPage::ForceRetain()
{
    if (!data_ || data_->priority >= 255)
        return;
    data_->priority = 255;
    SmartImageCache* cache = SmartImageCache::GetInstance();
    if (data_->readerCount == 0) {
        pageFlag(data_->state != PageInMemory);
        if (data_->state == PageInMemory)
            cache->RemoveResident(data_);
        cache->AddRetained(data_);
        cache->RemoveFromScanList(data_);
    }
    ++data_->readerCount;
}

void SmartImgPage::DontRetain()
{
    if (!data_ || data_->priority != 255)
        return;
    --data_->readerCount;
    if (data_->readerCount != 0)
        return;
    SmartImageCache* cache = SmartImageCache::GetInstance();
    data_->priority = 0;
    cache->RemoveRetained(data_);
    if (data_->scanFlag == 255) {
        data_->scanFlag = 1;
        cache->ReleaseStorage(data_);
        data_->state = PageSolid;
    } else if (data_->state == PageInMemory) {
        cache->AddResident(data_);
        MarkForScan();
    }
    if (data_->refCount <= 0)
        ReleaseRecord(-1);
}

namespace {
// The PlaceKept standing on this thread, and on any: while none does, a
// touch makes no thread-local look-up.
thread_local int t_placeKept = 0;
std::atomic<int> g_placeKept{0};
}  // namespace

SmartImgPage::PlaceKept::PlaceKept()
{
    g_placeKept.fetch_add(1, std::memory_order_relaxed);
    ++t_placeKept;
}

SmartImgPage::PlaceKept::~PlaceKept()
{
    --t_placeKept;
    g_placeKept.fetch_sub(1, std::memory_order_relaxed);
}

void SmartImgPage::Touch()
{
    if (!data_ || (g_placeKept.load(std::memory_order_relaxed) != 0 && t_placeKept != 0))
        return;
    if (data_->ahead)
        SmartImageCache::GetInstance()->EndAhead(data_);
    // A plain read and write of the clock, no read-modify-write: threads
    // touching at once may give their pages the same time, which only
    // ties them in the order the cache pages out. No page's time tells
    // that it was touched last (a fresh page's, a used record's, one the
    // clock came round to may equal the clock): the head is the test.
    const uint32_t now = AccessTimer_.load(std::memory_order_relaxed);
    data_->lastAccess = now;
    AccessTimer_.store(now + 1, std::memory_order_relaxed);
    if (data_->state != PageInMemory || data_->priority == 255)
        return;
    SmartImageCache* cache = SmartImageCache::GetInstance();
    pageFlag(data_->pixelSize != 1 && data_->pixelSize != 4);
    const PageData* head = data_->pixelSize == 1 ? cache->SmallHead() : cache->BigHead();
    if (head != data_) {
        cache->RemoveResident(data_);
        cache->AddResident(data_);
    }
}

void SmartImgPage::AddToInMemList()
{
    if (data_)
        SmartImageCache::GetInstance()->AddResident(data_);
}

void SmartImgPage::RemoveFromInMemList()
{
    if (data_)
        SmartImageCache::GetInstance()->RemoveResident(data_);
}

void SmartImgPage::MarkForScan()
{
    SmartImageCache* cache = SmartImageCache::GetInstance();
    if (!data_)
        return;
    data_->transparency = 0;
    cache->AddToScanList(data_);
}

bool SmartImgPage::PageUniform(const PageData* d)
{
    if (!d->pixels)
        return false;
    const uint32_t first = pagePixelAt(d, 0);
    for (int i : kPageSamples)
        if (pagePixelAt(d, i) != first)
            return false;
    for (int i = 1; i < kNumPixels; ++i)
        if (pagePixelAt(d, i) != first)
            return false;
    return true;
}

bool SmartImgPage::PagesEqual(const PageData* a, const PageData* b)
{
    if (!a->pixels || !b->pixels || a->pixelSize != b->pixelSize)
        return false;
    for (int i : kPageSamples)
        if (pagePixelAt(a, i) != pagePixelAt(b, i))
            return false;
    return std::memcmp(a->pixels, b->pixels, size_t(a->dataSize())) == 0;
}

namespace {
bool pageTileUniform(const PageData* d, const ilTile& t)
{
    if (!d->pixels || t.nx <= 0 || t.ny <= 0)
        return false;
    const uint32_t first = pagePixelAt(d, SmartImgPage::GetPixelOffset(t.x, t.y));
    const int corners[] = {SmartImgPage::GetPixelOffset(t.x + t.nx - 1, t.y),
                           SmartImgPage::GetPixelOffset(t.x, t.y + t.ny - 1),
                           SmartImgPage::GetPixelOffset(t.x + t.nx - 1, t.y + t.ny - 1)};
    for (int i : corners)
        if (pagePixelAt(d, i) != first)
            return false;
    for (int y = t.y; y < t.y + t.ny; ++y)
        for (int x = t.x; x < t.x + t.nx; ++x)
            if (pagePixelAt(d, SmartImgPage::GetPixelOffset(x, y)) != first)
                return false;
    return true;
}

bool pageWholeTile(const ilTile* t)
{
    return !t || (t->x == 0 && t->y == 0 && t->nx == SmartImgPage::kSize && t->ny == SmartImgPage::kSize);
}
}  // namespace

bool SmartImgPage::ScanRecord(PageData* d, ilTile* tile)
{
    if (d->state == PageSolid)
        return true;
    if (!pageWholeTile(tile)) {
        ilTile t = *tile;
        ClipToPage(t.x, t.y, t.nx, t.ny);
        return d->state == PageInMemory && pageTileUniform(d, t);
    }
    if (d->scanFlag != 0)
        return false;
    SmartImageCache* cache = SmartImageCache::GetInstance();
    if (d->state == PageInMemory && d->priority != 255) {
        // Clear for want of their form's pixels, not of one value.
        if (!d->unexpanded && PageUniform(d)) {
            const uint32_t first = pagePixelAt(d, 0);
            cache->ReleaseStorage(d);
            d->fill = first;
            d->state = PageSolid;
            cache->RemoveFromScanList(d);
            return true;
        }
        cache->RemoveFromScanList(d);
        bool keep = true;
        const SmartImgTrans cls = ClassOf(d, nullptr, keep);
        if (keep)
            d->transparency = cls;
        return false;
    }
    cache->RemoveFromScanList(d);
    return false;
}

bool SmartImgPage::CheckForSolid(ilTile* tile)
{
    if (!data_ || data_->readerCount != 0)
        return false;
    return ScanRecord(data_, tile);
}

bool SmartImgPage::WalkPage(ilTile* tile)
{
    if (!data_ || data_->readerCount != 0)
        return true;
    data_->duplicate = nullptr;
    return ScanRecord(data_, tile);
}

SmartImgTrans SmartImgPage::ClassOf(PageData* d, ilTile* tile, bool& cache)
{
    cache = true;
    if (d->state == PageSolid) {
        if (d->pixelSize != 1 && d->pixelSize != 4) {
            pageFlag(true);
            cache = false;
            return SmartImgTransMixed;
        }
        return pageClassOfFill(d);
    }
    if (d->state != PageInMemory || !d->pixels || d->pixelSize != 4)
        return SmartImgTransMixed;
    if (!pageWholeTile(tile)) {
        cache = false;
        return SmartImgTransMixed;
    }
    const uint32_t* px = static_cast<const uint32_t*>(d->pixels);
    const uint32_t a0 = px[0] >> 24;
    if (a0 != 0 && a0 != 255)
        return SmartImgTransMixed;
    for (int i : kPageSamples)
        if ((px[i] >> 24) != a0)
            return SmartImgTransMixed;
    for (int i = 0; i < kNumPixels; ++i)
        if ((px[i] >> 24) != a0)
            return SmartImgTransMixed;
    return a0 == 0 ? SmartImgTransClear : SmartImgTransOpaque;
}

SmartImgTrans SmartImgPage::TestTransparency(ilTile* tile)
{
    if (!data_)
        return SmartImgTransClear;
    // A known class is kept; a page in memory that is not queued has not
    // changed since its class was last worked out. Solid pages are cheap to
    // classify and always answer their fill's class.
    if (data_->transparency != 0 || (data_->scanFlag != 0 && data_->state != PageSolid))
        return SmartImgTrans(data_->transparency);
    bool cache = true;
    const SmartImgTrans cls = ClassOf(data_, tile, cache);
    if (cache)
        data_->transparency = cls;
    return cls;
}

SmartImgTrans SmartImgPage::IsTransparent(ilTile* tile, int force)
{
    if (!data_)
        return SmartImgTransClear;
    if (data_->transparency != 0)
        return SmartImgTrans(data_->transparency);
    if (force || data_->state == PageSolid)
        return TestTransparency(tile);
    return SmartImgTransMixed;
}

bool SmartImgPage::SolidFillDuplicate() const
{
    const PageData* c = data_ ? data_->duplicate : nullptr;
    if (!c || data_->state != PageSolid || c->state != PageSolid || c->marker != kPageLiveMarker ||
        c->pixelSize != data_->pixelSize)
        return false;
    return data_->pixelSize == 1 ? (data_->fill & 0xff) == (c->fill & 0xff) : data_->fill == c->fill;
}

bool SmartImgPage::InMemDuplicate() const
{
    pageFlag(!IsValid());
    if (!IsValid())
        return false;
    const PageData* c = data_->duplicate;
    if (!c || c->marker != kPageLiveMarker || data_->state != PageInMemory || c->state != PageInMemory)
        return false;
    return PagesEqual(data_, c);
}

AlphaClass SmartImgPage::CheckAlpha()
{
    if (!data_ || data_->pixelSize == 1)
        return AlphaValid;
    if (data_->state == PageInMemory && data_->pixels)
        return ClassifyAlphaPixels(static_cast<const uint32_t*>(data_->pixels), kNumPixels);
    if (data_->state == PageSolid)
        return ClassifyAlphaPixels(&data_->fill, 1);
    pageFlag(true);
    return AlphaValid;
}

void SmartImgPage::ForceAlphaValid(int mode)
{
    if (!data_ || data_->pixelSize != 4 || mode < 1 || mode > 3)
        return;
    const AlphaClass how = mode == 1 ? AlphaForceOpaque : (mode == 2 ? AlphaBump : AlphaPremultiply);
    if (data_->refCount > 1) {
        // A shared solid record gets a solid copy of its own; any other is
        // copied by realising it for writing.
        if (data_->state == PageSolid) {
            uint32_t fill = data_->fill;
            RepairAlphaPixels(&fill, 1, how);
            MakeFilled(fill, 4);
            return;
        }
        Realize(RealizeWrite);
    }
    if (data_->state == PageInMemory && data_->pixels) {
        RepairAlphaPixels(static_cast<uint32_t*>(data_->pixels), kNumPixels, how);
        MarkWritten();
    } else if (data_->state == PageSolid) {
        RepairAlphaPixels(&data_->fill, 1, how);
    } else {
        pageFlag(true);
    }
}
