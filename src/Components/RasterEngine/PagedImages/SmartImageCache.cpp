/*
 * Keeps the pixel buffers of image pages within a byte budget that follows the host's memory.
 * MakeResident gives a page a buffer, and over budget BufferFor takes that buffer from the least
 * recently used page, which PageOut reduces to its stored form, a single fill value or a swap file
 * slot; SwapIn reverses the stored and slot cases. The resident, retained and swapped lists share
 * one pair of links in each page, so a page leaves one list before it joins another. usedBytes_
 * counts the buffers of resident pages and pooledBytes_ the idle ones kept for reuse. Once the
 * process-wide consistency flag is up, no victim is picked and the budget stays as it is.
 */
#include "RasterEngine/PagedImages/SmartImageCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "RasterEngine/BrushEngine/ImageCoreCallbacks.h"
#include "RasterEngine/PagedImages/PagedImageState.h"
#include "RasterEngine/PagedImages/SmartImgPage.h"

namespace {

std::atomic<int64_t>& cacheStoredDamaged()
{
    static std::atomic<int64_t> count{0};
    return count;
}

std::atomic<int64_t> g_storedMade{0};
std::atomic<int64_t> g_storedExpanded{0};

// -1 until CheckingSwitch has looked at the environment, then 0 or 1 for the rest of the process.
int g_cacheChecking = -1;
SmartImageCache* g_cacheInstance = nullptr;
// The cache of the thread's own while a ThreadOwn stands on it, and how
// many stand on any thread: while none does, a page touch makes no
// thread-local look-up. A thread's own count is always seen by it.
thread_local SmartImageCache* t_threadCache = nullptr;
std::atomic<int> g_threadOwns{0};

inline SmartImageCache* threadCache()
{
    return g_threadOwns.load(std::memory_order_relaxed) != 0 ? t_threadCache : nullptr;
}

// Raises the flag on the first failure and does nothing once it is up, so callers can pass each
// check through here without testing the flag themselves.
inline void cacheFlag(bool failed)
{
    if (failed && !PagedImageConsistencyFailed())
        PagedImageRaiseConsistencyFlag();
}

// Removes the swap files of the process-wide cache at exit. The flag goes up first: PickFromTail
// then offers no victim, so a page asked for later in the exit gets plain memory instead of
// starting a new swap file. The cache object itself stays, since other exit code may still reach
// it.
void cacheAtExit()
{
    if (!g_cacheInstance || PagedImageConsistencyFailed())
        return;
    PagedImageRaiseConsistencyFlag();
    g_cacheInstance->SmallSwap().Delete();
    g_cacheInstance->BigSwap().Delete();
}

// Writes whole 32-bit words; the bytes left over when the size is no multiple of 4 are not
// touched.
void cacheFillWords(void* buffer, int64_t bytes, uint32_t word)
{
    uint32_t* w = static_cast<uint32_t*>(buffer);
    for (int64_t i = 0; i < bytes / 4; ++i)
        w[i] = word;
}

// pread/pwrite with 64-bit offsets whatever the build's off_t.
ssize_t cachePread(int fd, void* buf, size_t n, int64_t off)
{
#if defined(__USE_LARGEFILE64)
    return pread64(fd, buf, n, off64_t(off));
#else
    return pread(fd, buf, n, off_t(off));
#endif
}

ssize_t cachePwrite(int fd, const void* buf, size_t n, int64_t off)
{
#if defined(__USE_LARGEFILE64)
    return pwrite64(fd, buf, n, off64_t(off));
#else
    return pwrite(fd, buf, n, off_t(off));
#endif
}

// Builds the template in path, where mkstemp replaces the X's, so on success path holds the real
// name. "/tmp" and "/tmp/" with prefix "WQM" both give "/tmp/WQMXXXXXX". A null folder or a name
// that does not fit cap gives -1 before any file is made.
int cacheMakeTemp(const char* dir, const char* prefix, char* path, size_t cap)
{
    if (!dir)
        return -1;
    const int n = std::snprintf(path, cap, "%s%s%sXXXXXX", dir, (*dir && dir[std::strlen(dir) - 1] != '/') ? "/" : "",
                                prefix);
    if (n <= 0 || size_t(n) >= cap)
        return -1;
#if defined(__USE_LARGEFILE64)
    const int fd = mkstemp64(path);
#else
    const int fd = mkstemp(path);
#endif
    if (fd >= 0)
        fchmod(fd, S_IRUSR | S_IWUSR);
    return fd;
}

}  // namespace

// --- SwapFile ---------------------------------------------------------------

SwapFile::SwapFile(int64_t slotSize) : slotSize_(slotSize) {}

// Frees the slot records of both lists and closes the descriptor. It does not remove a file that
// still has its name; that is Delete's work, which the cache's destructor calls first. Delete sets
// the descriptor to -1, so it is not closed twice.
SwapFile::~SwapFile()
{
    for (SwapSlot* lists[] = {used_, free_}; SwapSlot* s : lists) {
        while (s) {
            SwapSlot* n = s->next;
            delete s;
            s = n;
        }
    }
    if (descriptor_ >= 0)
        close(descriptor_);
}

// Opens the file at the first read or write and hands back the same descriptor afterwards, so a
// session that pages nothing out makes no file. Returns -1 when no folder takes one; the next call
// then tries them all again.
int SwapFile::Open()
{
    if (open_)
        return descriptor_;
    // The configured folder first, then the usual temporary folders; names
    // are never predicted (mkstemp, mode 0600).
    const char* candidates[] = {std::getenv("WQM_TEMP_DIR"), std::getenv("TMPDIR"), std::getenv("TMP"), P_tmpdir};
    int fd = -1;
    for (const char* dir : candidates) {
        if (dir && *dir && (fd = cacheMakeTemp(dir, "WQM", path_, sizeof path_)) >= 0)
            break;
    }
    if (fd < 0)
        fd = cacheMakeTemp("/tmp", "WQMTMP", path_, sizeof path_);
    if (fd < 0) {
        path_[0] = 0;
        PagedImageMessage("WQM: Error: cannot create a swap file: %s\n", std::strerror(errno));
        return -1;
    }
    // Kept by name only while checking, so that it can be examined.
    if (SmartImageCache::CheckingSwitch() != 1) {
        // An unlinked file lives as long as its descriptor, so the system takes the disk space
        // back even when the process dies. The emptied path tells Delete that there is no name
        // left to remove.
        unlink(path_);
        path_[0] = 0;
    }
    descriptor_ = fd;
    open_ = 1;
    return descriptor_;
}

// Hands out a free slot if there is one, and only otherwise lengthens the file. Returns null at
// the size limit or when there is no memory for the record; PageOut then keeps the page in memory.
// Nothing is written here, only the place is reserved.
SwapSlot* SwapFile::AllocSlot()
{
    SwapSlot* s = nullptr;
    if (free_) {
        s = free_;
        free_ = s->next;
        if (free_)
            free_->prev = nullptr;
        --freeCount_;
    } else {
        // The free list is empty here, so its count has to be 0 as well: the offset computed below
        // relies on every slot being in use.
        cacheFlag(freeCount_ != 0);
        // Existing rather than GetInstance, so that asking for the limit does not create a cache.
        SmartImageCache* cache = SmartImageCache::Existing();
        const int64_t limit = cache ? cache->MaxSwapBytes() : SmartImageCache::kDefaultMaxSwapBytes;
        // The limit covers both swap files together, so big pages can use up the room of small
        // ones and the other way round.
        const int64_t spanned = cache ? cache->BigSwap().FileBytes() + cache->SmallSwap().FileBytes() : FileBytes();
        if (spanned + slotSize_ > limit)
            return nullptr;
        s = new (std::nothrow) SwapSlot;
        if (!s) {
            cacheFlag(true);
            return nullptr;
        }
        // With no free slots the used ones fill the file from its start without gaps, so their
        // number gives the next offset: 3 used slots of 65536 bytes put the new one at 196608.
        s->offset = int64_t(usedCount_) * slotSize_;
        s->size = int32_t(slotSize_);
    }
    s->prev = nullptr;
    s->next = used_;
    if (used_)
        used_->prev = s;
    used_ = s;
    ++usedCount_;
    return s;
}

// Moves a slot from the used to the free list; null is ignored, which pages gone back to a stored
// form rely on, as they have no slot. The file does not shrink: the offset stays with the record,
// and the slot freed last is the first to be reused.
void SwapFile::FreeSlot(SwapSlot* s)
{
    if (!s)
        return;
    if (s->prev)
        s->prev->next = s->next;
    else if (used_ == s)
        used_ = s->next;
    if (s->next)
        s->next->prev = s->prev;
    --usedCount_;
    s->prev = nullptr;
    s->next = free_;
    if (free_)
        free_->prev = s;
    free_ = s;
    ++freeCount_;
}

// Returns the bytes read, and only a result equal to s->size is a success; a short read is retried
// like an error. After the last attempt it gives the short count, or 0 for an error, and the
// buffer may then be partly overwritten.
int32_t SwapFile::ReadSlot(SwapSlot* s, void* buffer)
{
    ssize_t got = -1;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        // Cleared for each attempt, so the message shows this attempt's error; a short read leaves
        // it 0.
        errno = 0;
        if (Open() < 0) {
            got = -1;
        } else {
            got = cachePread(descriptor_, buffer, size_t(s->size), s->offset);
            if (got == s->size)
                return int32_t(got);
        }
        PagedImageMessage(
            "WQM: Error: An error has been encountered while reading from\nan Image Swap File. The error is:\n%s\n"
            "BytesRead = %d, ObjectSize = %d, FilePos = %d\n,written = %d\n",
            std::strerror(errno), int(got), int(s->size), int(uint32_t(s->offset)), int(s->written));
    }
    return int32_t(got < 0 ? 0 : got);
}

// Writes the whole slot from its start at each attempt, so a retry after a short write leaves no
// gap. As with ReadSlot, only a return equal to s->size means that the pixels are in the file.
int32_t SwapFile::WriteSlot(SwapSlot* s, const void* buffer)
{
    errno = 0;
    if (PagedImageConsistencyFailed())
        PagedImageMessage("WQM: Paging Out %d\n", 1);
    ssize_t put = -1;
    for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
        if (Open() >= 0) {
            s->lastPosition = s->offset;
            put = cachePwrite(descriptor_, buffer, size_t(s->size), s->offset);
            // Kept in the slot so that a later failed read can report how much had been written.
            s->written = int32_t(put < 0 ? 0 : put);
            if (put == s->size) {
                bytesWritten_ += put;
                return int32_t(put);
            }
            if (put > 0 && errno == 0)
                errno = ENOSPC;  // a short write is a full disk
        }
        PagedImageMessage(
            "WQM: Error: An error has been encountered while writing to\nan Image Swap File. The error is:\n%s\n"
            "Try to free up some disk space.\n",
            std::strerror(errno));
    }
    return int32_t(put < 0 ? 0 : put);
}

// Closes the file and removes its name if it still has one. False means that no file was open or
// that the name could not be removed. The slot records stay until the destructor.
bool SwapFile::Delete()
{
    if (!open_)
        return false;
    close(descriptor_);
    descriptor_ = -1;
    open_ = 0;
    bool ok = true;
    if (path_[0]) {
        ok = unlink(path_) == 0;
        path_[0] = 0;
    }
    return ok;
}

// Compares both list lengths with their counts. The used count matters most, because AllocSlot
// derives file offsets from it. The walk follows the next links only.
bool SwapFile::Verify() const
{
    int n = 0;
    for (const SwapSlot* s = used_; s; s = s->next)
        ++n;
    if (n != usedCount_)
        return false;
    n = 0;
    for (const SwapSlot* s = free_; s; s = s->next)
        ++n;
    return n == freeCount_ && marker_ == 0xf00dfaceu;
}

// --- SmartImageCache ----------------------------------------------------------

int SmartImageCache::CheckingSwitch()
{
    // The variable only has to exist: any value turns checking on, even "0".
    if (g_cacheChecking < 0)
        g_cacheChecking = std::getenv("ORVEL_ZT_SMARTIMAGE_CHECKING") ? 1 : 0;
    return g_cacheChecking;
}

// The cache that serves the calling thread, or null if there is none yet; it creates nothing. A
// thread's own cache goes before the process-wide one.
SmartImageCache* SmartImageCache::Existing()
{
    SmartImageCache* own = threadCache();
    return own ? own : g_cacheInstance;
}

// As Existing, but makes the process-wide cache when it is missing. That cache is not deleted at
// exit; the handler registered here only removes its swap files.
SmartImageCache* SmartImageCache::GetInstance()
{
    if (SmartImageCache* own = threadCache())
        return own;
    if (!g_cacheInstance) {
        g_cacheInstance = new SmartImageCache;
        std::atexit(cacheAtExit);
    }
    return g_cacheInstance;
}

SmartImageCache::SmartImageCache()
{
    if (CheckingSwitch() == 1)
        PagedImageMessage("WQM: SmartImage checking is enabled.\n");
    // Starts at half the ceiling, which is itself half of the host's memory before clamping: 8 GiB
    // of memory gives at most 2 GiB unless kMinBytes raises it. AdaptToFreeMemory grows it from
    // there on demand.
    maxBytes_ = Ceiling() / 2;
    VerifyLists();
    if (std::getenv("ORVEL_ZT_USE_OLD_IMAGEID")) {
        PagedImageMessage("\nWQM: Using Old ImageID method. Performance may be degraded.\n");
        PagedImageMessage("PallixPaint: to use the new method, unsetenv ORVEL_ZT_USE_OLD_IMAGEID\n\n");
    }
}

// Gives the calling thread a cache of its own while the object lives. The one before is
// remembered, so scopes nest; they have to end on the same thread and in reverse order, because
// the destructor puts back what its own constructor saw.
SmartImageCache::ThreadOwn::ThreadOwn() : m_cache(new SmartImageCache), m_outer(t_threadCache)
{
    g_threadOwns.fetch_add(1, std::memory_order_relaxed);
    t_threadCache = m_cache;
}

SmartImageCache::ThreadOwn::~ThreadOwn()
{
    // The outer cache comes back before this one is deleted, so a look-up on this thread cannot
    // return a cache under destruction.
    t_threadCache = m_outer;
    delete m_cache;
    g_threadOwns.fetch_sub(1, std::memory_order_relaxed);
}

SmartImageCache::~SmartImageCache()
{
    smallSwap_.Delete();
    bigSwap_.Delete();
    const int64_t keep = maxBytes_;
    // With a budget of 0 TrimPool frees every pooled buffer. Buffers of pages still resident are
    // not touched here; they go through ReleaseStorage.
    maxBytes_ = 0;
    TrimPool();
    maxBytes_ = keep;
}

// Takes a buffer from the pool or else from malloc, and may return null. zeroed tells the caller
// that the buffer is all zeros, which holds for pooled ones because FreeBuffer clears them on the
// way in. The caller adds the size to usedBytes_, so for a pooled buffer the sum of used and
// pooled bytes stays the same.
void* SmartImageCache::PooledBuffer(int64_t size, bool& zeroed)
{
    zeroed = true;
    if (size == 65536 && pooledBig_ > 0) {
        pooledBytes_ -= size;
        return poolBig_[--pooledBig_];
    }
    if (size == 16384 && pooledSmall_ > 0) {
        pooledBytes_ -= size;
        return poolSmall_[--pooledSmall_];
    }
    zeroed = false;
    return std::malloc(size_t(size));
}

// Keeps a buffer of either page size, cleared, while a pool slot is free and the budget has room;
// otherwise frees it. The caller must take the size off usedBytes_ first, or the buffer counts
// twice. With a budget of 1024 KiB, 900 used and 64 pooled, a big buffer is freed, since 900 + 64
// + 64 = 1028 is over.
void SmartImageCache::FreeBuffer(void* b, int64_t size)
{
    if (!b)
        return;
    const bool big = size == 65536;
    int32_t& count = big ? pooledBig_ : pooledSmall_;
    if ((big || size == 16384) && count < kPoolSlots && usedBytes_ + pooledBytes_ + size <= maxBytes_) {
        std::memset(b, 0, size_t(size));
        (big ? poolBig_ : poolSmall_)[count++] = b;
        pooledBytes_ += size;
        return;
    }
    std::free(b);
}

// Frees idle buffers until used and pooled bytes fit the budget together, big ones first as they
// give back the most. Pages in use are not touched, so usedBytes_ alone may still be over
// afterwards.
void SmartImageCache::TrimPool()
{
    while (pooledBytes_ > 0 && usedBytes_ + pooledBytes_ > maxBytes_) {
        if (pooledBig_ > 0) {
            std::free(poolBig_[--pooledBig_]);
            pooledBytes_ -= 65536;
        } else if (pooledSmall_ > 0) {
            std::free(poolSmall_[--pooledSmall_]);
            pooledBytes_ -= 16384;
        } else {
            break;
        }
    }
}

// The host is asked once and the answer kept; 0 means not asked, which is how ResetBudgetFromHost
// forces a new question.
int64_t SmartImageCache::TotalBytes()
{
    if (totalBytes_ <= 0)
        totalBytes_ = ImageCoreTotalMemoryKB() * 1024;
    return totalBytes_;
}

// Half of the memory, held between kMinBytes and kMaxCeiling, so a host that reports 0 still gets
// the minimum.
int64_t SmartImageCache::CeilingFor(int64_t total)
{
    int64_t c = total / 2;
    if (c < kMinBytes)
        c = kMinBytes;
    if (c > kMaxCeiling)
        c = kMaxCeiling;
    return c;
}

int64_t SmartImageCache::Ceiling() { return CeilingFor(TotalBytes()); }

int64_t SmartImageCache::AvailableBytes() { return ImageCoreAvailableMemoryKB() * 1024; }

// Asks the host again and starts over from half the new ceiling. Only the pool is trimmed: if the
// budget became smaller, resident pages stay, and BufferFor reuses their buffers as new pages come
// in. The cleared skip count lets the next page over budget ask for free memory at once.
void SmartImageCache::ResetBudgetFromHost()
{
    totalBytes_ = 0;
    maxBytes_ = Ceiling() / 2;
    adaptSkip_ = 0;
    TrimPool();
}

// From here on neither victim picker returns a page, so the cache grows past its budget instead of
// losing pixels. The message appears once. DropToStored still works, because it calls PageOut
// directly for pages that need no swap file.
void SmartImageCache::StopPagingOut(const char* why)
{
    if (!pagingStopped_)
        PagedImageMessage("WQM: Error: %s; pages stay in memory from now on.\n", why);
    pagingStopped_ = true;
}

// Takes a page off the list whose head, tail and count are passed, which must be the list it is
// on: the links do not tell the lists apart. A page on no list raises the flag and leaves the
// count alone.
void SmartImageCache::Unlink(PageData*& head, PageData*& tail, int32_t& count, PageData* p)
{
    // The only page of a list has no neighbours, so the head has to be compared too.
    const bool linked = p->listPrev || p->listNext || head == p;
    if (!linked) {
        cacheFlag(true);
        return;
    }
    if (p->listPrev)
        p->listPrev->listNext = p->listNext;
    else
        head = p->listNext;
    if (p->listNext)
        p->listNext->listPrev = p->listPrev;
    else
        tail = p->listPrev;
    // Cleared links are what marks a page as being on no list; the test above and the ones in
    // ReleaseStorage and BackToStored depend on it.
    p->listPrev = p->listNext = nullptr;
    --count;
}

namespace {
// The newest page goes to the front, which leaves the oldest at the tail, where PickFromTail
// starts.
void cachePushFront(PageData*& head, PageData*& tail, int32_t& count, PageData* p)
{
    p->listPrev = nullptr;
    p->listNext = head;
    if (head)
        head->listPrev = p;
    head = p;
    if (!tail)
        tail = p;
    ++count;
}
}  // namespace

// Lists a page by pixel size. Its state must already be PageInMemory. The bytes are not counted
// here, BufferFor has done that.
void SmartImageCache::AddResident(PageData* p)
{
    if (p->state != PageInMemory) {
        PagedImageMessage("WQM: Error: Adding a page that's not ValidInMem\n");
        cacheFlag(true);
    }
    if (p->pixelSize == 1)
        cachePushFront(smallHead_, smallTail_, smallCount_, p);
    else {
        cacheFlag(p->pixelSize != 4);
        cachePushFront(bigHead_, bigTail_, bigCount_, p);
    }
    VerifyLists();
}

// Has to run before the state changes, as a page no longer PageInMemory raises the flag.
// usedBytes_ stays as it is, because the buffer may pass to another page.
void SmartImageCache::RemoveResident(PageData* p)
{
    cacheFlag(p->state != PageInMemory);
    if (p->pixelSize == 1)
        Unlink(smallHead_, smallTail_, smallCount_, p);
    else
        Unlink(bigHead_, bigTail_, bigCount_, p);
    VerifyLists();
}

void SmartImageCache::AddRetained(PageData* p)
{
    cachePushFront(retainedHead_, retainedTail_, retainedCount_, p);
    if (retainedCount_ > 512) {
        // Over 512 pages this warns at once, then only at every 258th further addition: the skip
        // count must reach 257 before the next one prints. An addition that leaves fewer than 256
        // pages arms the immediate warning again. The gap between 256 and 512 keeps a count that
        // hovers near the limit from warning each time.
        if (retainWarnArmed_ || retainWarnSkip_ > 256) {
            PagedImageMessage("WQM: WARNING -- SmartImage Locked list count = %4d, %3d\n", int(retainedCount_),
                              int(retainWarnSkip_));
            retainWarnArmed_ = false;
            retainWarnSkip_ = 0;
        } else {
            ++retainWarnSkip_;
        }
    } else if (!retainWarnArmed_ && retainedCount_ < 256) {
        retainWarnArmed_ = true;
    }
    VerifyLists();
}

void SmartImageCache::RemoveRetained(PageData* p)
{
    Unlink(retainedHead_, retainedTail_, retainedCount_, p);
    VerifyLists();
}

// The swapped list holds pages in a swap file slot as well as those that went back to their stored
// form; the latter have a null slot.
void SmartImageCache::AddSwapped(PageData* p)
{
    cachePushFront(swappedHead_, swappedTail_, swappedCount_, p);
    VerifyLists();
}

void SmartImageCache::RemoveSwapped(PageData* p)
{
    Unlink(swappedHead_, swappedTail_, swappedCount_, p);
    VerifyLists();
}

void SmartImageCache::AddToScanList(PageData* p)
{
    // A scanFlag of 0 means that the page is listed already, so adding it twice does nothing.
    // RemoveFromScanList sets it back to 1, except where it is 255.
    if (p->state != PageInMemory || p->scanFlag == 0)
        return;
    p->scanFlag = 0;
    p->scanPrev = nullptr;
    p->scanNext = scanHead_;
    if (scanHead_)
        scanHead_->scanPrev = p;
    scanHead_ = p;
    ++scanCount_;
    scanPending_ = 1;
}

// May be called for a page that is not listed, as PageOut and ReleaseStorage do: the count then
// stays.
void SmartImageCache::RemoveFromScanList(PageData* p)
{
    if (p->scanPrev || p->scanNext || scanHead_ == p) {
        if (p->scanPrev)
            p->scanPrev->scanNext = p->scanNext;
        else
            scanHead_ = p->scanNext;
        if (p->scanNext)
            p->scanNext->scanPrev = p->scanPrev;
        --scanCount_;
    }
    p->scanPrev = p->scanNext = nullptr;
    if (p->scanFlag != 255)
        p->scanFlag = 1;
}

// Scans the first listed page that has no reader and tells whether there was one. Callers loop on
// it while they are over budget, and a false ends the loop, also when pages are listed but all are
// being read.
bool SmartImageCache::ScanOne()
{
    for (PageData* p = scanHead_; p; p = p->scanNext) {
        if (p->readerCount == 0) {
            SmartImgPage::ScanRecord(p, nullptr);
            return true;
        }
    }
    return false;
}

namespace {
// A page under any lock has to keep its buffer, since the lock's holder may be using the pixels.
bool cacheCanPageOut(const PageData* p)
{
    return p->state == PageInMemory && p->marker == kPageLiveMarker && p->pixels && p->lockReaders <= 0 &&
           p->lockWriters <= 0;
}
}  // namespace

// Marks a page as expanded before it is needed, so that PickFromTail spares it for a while. With a
// budget of 64 MiB at most 56 MiB are marked, which is 896 big pages; beyond that a page is left
// as an ordinary one.
void SmartImageCache::MarkAhead(PageData* p)
{
    // An eighth of the budget stays to the rest, else what is drawn
    // meanwhile (the levels, the composites) would go out and come back
    // for every page it reads.
    if (p->ahead || aheadBytes_ + p->dataSize() > maxBytes_ - maxBytes_ / 8)
        return;
    p->ahead = 1;
    // madeResident_ serves as the clock: the age of a mark is the number of pages made resident
    // since.
    p->aheadAt = madeResident_;
    aheadBytes_ += p->dataSize();
}

// Each way out of memory passes through here, or aheadBytes_ would stay high and MarkAhead would
// refuse new pages. Calling it for an unmarked page does nothing.
void SmartImageCache::EndAhead(PageData* p)
{
    if (!p->ahead)
        return;
    p->ahead = 0;
    aheadBytes_ -= p->dataSize();
}

PageData* SmartImageCache::PickFromTail(PageData*& head, PageData*& tail, int32_t& count)
{
    if (PagedImageConsistencyFailed())
        return nullptr;
    // The least recently used page but those expanded ahead and not read
    // yet, each passed over going to the front (the list keeps its order
    // round); all of them ahead, the least recently used after all. The
    // mark lasts until the budget's pages have come in twice since: pages
    // expanded for a picture that never came go as any other. (Reads are
    // no measure: a picture drawn in small pieces reads its pages many
    // times each.)
    const uint32_t now = madeResident_;
    // The life of a mark, counted in pages made resident. With 64 MiB and 300 pages in the list it
    // is max(300, 1024) * 2 = 2048.
    const uint32_t turn = uint32_t(std::max<int64_t>(count, maxBytes_ / 65536) * 2);
    PageData* p = tail;
    for (int32_t seen = 0, n = count; p && seen < n; ++seen) {
        // Read before the page may move: at the front its listPrev is null and the walk would end
        // early. The count taken at the start keeps the walk from meeting the moved pages again.
        PageData* before = p->listPrev;
        if (cacheCanPageOut(p)) {
            // The unsigned difference stays right when the counter wraps around.
            if (!p->ahead || now - p->aheadAt >= turn) {
                EndAhead(p);
                return p;
            }
            Unlink(head, tail, count, p);
            cachePushFront(head, tail, count, p);
        }
        p = before;
    }
    // Reached when every page that can go out is marked and still fresh. Pages under a lock stay
    // passed over, so null means that nothing can go.
    for (p = tail; p; p = p->listPrev)
        if (cacheCanPageOut(p)) {
            EndAhead(p);
            return p;
        }
    return nullptr;
}

PageData* SmartImageCache::PickSmallVictim()
{
    return pagingStopped_ ? nullptr : PickFromTail(smallHead_, smallTail_, smallCount_);
}
PageData* SmartImageCache::PickBigVictim()
{
    return pagingStopped_ ? nullptr : PickFromTail(bigHead_, bigTail_, bigCount_);
}

// Takes a page's pixels out of memory in the cheapest way open: back to the stored form, down to
// one fill value, or into a swap file. The buffer is neither freed nor taken off usedBytes_; the
// caller must save p->pixels beforehand, since it is null afterwards, and then reuse or free the
// buffer. On false the page is still resident with its pixels.
bool SmartImageCache::PageOut(PageData* p)
{
    EndAhead(p);
    // Pixels that still equal their stored form go back to it: nothing is
    // written, realising the page expands the form again.
    if (p->stored) {
        // A class found of pixels that are not the form's is not the form's.
        if (p->unexpanded)
            p->transparency = 0;
        RemoveResident(p);
        RemoveFromScanList(p);
        p->state = PageSwapped;
        p->slot = nullptr;
        p->pixels = nullptr;
        AddSwapped(p);
        return true;
    }
    // A page of a single value needs just that value. It becomes PageSolid and is then on no list,
    // so it costs neither a slot nor a disk write.
    if (SmartImgPage::PageUniform(p)) {
        const uint32_t first = p->pixelShift ? *static_cast<const uint32_t*>(p->pixels)
                                             : *static_cast<const uint8_t*>(p->pixels);
        RemoveResident(p);
        RemoveFromScanList(p);
        p->fill = first;
        p->pixels = nullptr;
        p->state = PageSolid;
        return true;
    }
    SwapFile& file = p->pixelSize == 1 ? smallSwap_ : bigSwap_;
    SwapSlot* s = file.AllocSlot();
    if (!s) {
        StopPagingOut("the swap files have reached their size limit");
        return false;
    }
    // Written while the page is still listed as resident, so a failed write has nothing to undo
    // but the slot.
    if (file.WriteSlot(s, p->pixels) != s->size) {
        // Better kept in memory than lost: the page stays resident.
        file.FreeSlot(s);
        StopPagingOut("the swap file cannot be written");
        return false;
    }
    RemoveResident(p);
    RemoveFromScanList(p);
    p->state = PageSwapped;
    p->slot = s;
    p->pixels = nullptr;
    AddSwapped(p);
    return true;
}

// Gives up all that a page holds, whether buffer, slot or stored form, and leaves it PageFreed if
// it was resident or swapped. A page in another state keeps that state and loses only its stored
// form. There must be no readers left.
void SmartImageCache::ReleaseStorage(PageData* p)
{
    cacheFlag(p->readerCount != 0 || p->priority > 254);
    EndAhead(p);
    if (p->state == PageInMemory) {
        if (p->pixelSize != 1 && p->pixelSize != 4) {
            cacheFlag(true);
        } else {
            if (p->pixels && CheckingSwitch() == 1) {
                if (p->pixelSize == 1)
                    std::memset(p->pixels, 0xA5, 16384);
                else
                    cacheFillWords(p->pixels, 65536, 0xff1010ffu);
            }
            // Asked first because a page on no list would raise the flag in Unlink.
            if (p->listPrev || p->listNext || p == smallHead_ || p == bigHead_)
                RemoveResident(p);
            RemoveFromScanList(p);
            // Before FreeBuffer, which weighs the returned buffer against what is still in use.
            usedBytes_ -= p->dataSize();
            FreeBuffer(p->pixels, p->dataSize());
        }
        p->state = PageFreed;
    } else if (p->state == PageSwapped) {
        (p->pixelSize == 1 ? smallSwap_ : bigSwap_).FreeSlot(p->slot);
        p->slot = nullptr;
        p->fill = 0;
        RemoveSwapped(p);
        p->state = PageFreed;
    }
    p->pixels = nullptr;
    p->stored.reset();
    p->unexpanded = 0;
    VerifyLists();
}

// Finds a buffer for a page and counts it in usedBytes_. Up to the budget it comes from the pool
// or malloc, beyond it from a page that goes out, and if none can go, from malloc all the same.
// The test comes before the size is added, so use can pass the budget by one page: at exactly 1
// MiB of 1 MiB a big page still gets fresh memory, and the next one takes over a victim's.
void* SmartImageCache::BufferFor(PageData* p)
{
    void* buffer = nullptr;
    // Stays false for a buffer taken over from a victim, which still holds that page's pixels.
    bool zeroed = false;
    const int64_t size = p->dataSize();
    if (p->pixelSize == 1) {
        if (usedBytes_ <= maxBytes_) {
            buffer = PooledBuffer(16384, zeroed);
        } else {
            PageData* v = smallHead_ ? PickSmallVictim() : nullptr;
            if (v) {
                void* b = v->pixels;
                if (PageOut(v)) {
                    buffer = b;
                    usedBytes_ -= 16384;
                }
            }
            // No small page could go, so a big one does, and its block is cut down to 16384 bytes.
            // If realloc fails, the old block is still valid and serves as it is. Use drops by
            // 65536 here and rises by 16384 below.
            if (!buffer && (v = bigHead_ ? PickBigVictim() : nullptr)) {
                void* b = v->pixels;
                if (PageOut(v)) {
                    void* shrunk = std::realloc(b, 16384);
                    buffer = shrunk ? shrunk : b;
                    usedBytes_ -= 65536;
                }
            }
            if (!buffer) {
                if (!pagingStopped_)
                    PagedImageMessage("WQM: Allocated Small Page when it shouldn't be necessary\n");
                buffer = std::malloc(16384);
            }
        }
    } else {
        // With no big page resident there is none to take a buffer from, and a small buffer would
        // not do, so new memory is taken even over budget.
        if (usedBytes_ <= maxBytes_ || !bigHead_) {
            buffer = PooledBuffer(65536, zeroed);
        } else {
            PageData* v = PickBigVictim();
            if (v) {
                void* b = v->pixels;
                if (PageOut(v)) {
                    buffer = b;
                    usedBytes_ -= 65536;
                }
            }
            if (!buffer) {
                // Once paging out has stopped, growing past the budget is expected, so the message
                // is left out.
                if (!pagingStopped_)
                    PagedImageMessage("WQM: Allocated Big Page when it shouldn't be necessary (%d)\n", int(bigCount_));
                buffer = std::malloc(65536);
            }
        }
    }
    if (!buffer) {
        cacheFlag(true);
        return nullptr;
    }
    usedBytes_ += size;
    // Use has just grown, so idle buffers may have to make room.
    TrimPool();
    // A pooled buffer is all zeros and stays so: the marks of a fresh one
    // would only be overwritten by its fill.
    lastZeroed_ = zeroed && CheckingSwitch() != 1;
    if (lastZeroed_)
        return buffer;
    if (p->pixelSize == 1) {
        uint8_t* b = static_cast<uint8_t*>(buffer);
        // Marks in the four corners of the 128 x 128 page: 127 ends the first row, 16256 = 127 *
        // 128 starts the last, and 16383 ends it. The rest is undefined unless checking fills it,
        // so whoever asked must fill the page.
        b[0] = 0x11, b[127] = 0x22, b[16256] = 0x33, b[16383] = 0x44;
        if (CheckingSwitch() == 1)
            std::memset(buffer, 0x35, 16384);
    } else {
        uint32_t* w = static_cast<uint32_t*>(buffer);
        w[0] = 0x11111111u, w[127] = 0x22222222u, w[16256] = 0x33333333u, w[16383] = 0x44444444u;
        if (CheckingSwitch() == 1)
            cacheFillWords(buffer, 65536, 0xff10ff10u);
    }
    return buffer;
}

// Gives a page a buffer and lists it as resident, but puts no pixels in it: the caller fills or
// reads them. The page must be on no list before, as SwapIn sees to. On false its state is
// unchanged and it has no pixels.
bool SmartImageCache::MakeResident(PageData* p)
{
    // Reset first, so that an early return does not leave the answer of an earlier buffer
    // standing.
    lastZeroed_ = false;
    if (p->state == PageInMemory)
        return true;
    p->pixels = nullptr;
    // Scanning starts at three quarters of the budget, 48 MiB of 64, before any page has to go
    // out.
    const int64_t threshold = maxBytes_ - maxBytes_ / 4;
    while (usedBytes_ > threshold && ScanOne()) {
    }
    // The budget is given the chance to grow before BufferFor looks for a victim.
    if (usedBytes_ > maxBytes_)
        AdaptToFreeMemory();
    if (p->pixelSize != 1 && p->pixelSize != 4) {
        cacheFlag(true);
        return false;
    }
    void* buffer = BufferFor(p);
    if (!buffer)
        return false;
    p->pixels = buffer;
    p->state = PageInMemory;
    AddResident(p);
    ++madeResident_;
    return true;
}

// Brings a swapped page back, from its stored form if it has no slot, otherwise from the swap
// file. Any other state returns true at once and nothing is made resident, so true alone does not
// mean that there are pixels. On false the page is swapped as before and can be tried again.
bool SmartImageCache::SwapIn(PageData* p)
{
    if (p->state != PageSwapped)
        return true;
    if (!p->slot && p->stored) {
        // Off the swapped list before MakeResident, which links the page into a resident list
        // through the same fields.
        RemoveSwapped(p);
        p->state = PageSolid;
        if (!MakeResident(p)) {
            p->state = PageSwapped;
            AddSwapped(p);
            return false;
        }
        bool expanded = false;
        CountStoredExpanded();
        try {
            expanded = p->stored->Expand(p->pixels, p->dataSize());
        } catch (const std::bad_alloc&) {
            // No memory to expand it is no damage: the form stays for later.
            BackToStored(p);
            return false;
        }
        if (expanded) {
            p->unexpanded = 0;
            p->expandedOnce = 1;
            p->unchecked = 0;
        } else {
            // The page stays resident and reads as zeros, and the call still returns true: damage
            // to a form is not reported as a failure to page in.
            FormNotExpanded(p);
        }
        VerifyLists();
        return true;
    }
    SwapSlot* s = p->slot;
    SwapFile& file = p->pixelSize == 1 ? smallSwap_ : bigSwap_;
    RemoveSwapped(p);
    p->state = PageSolid;  // a state MakeResident accepts; restored on failure
    if (!MakeResident(p)) {
        p->state = PageSwapped;
        AddSwapped(p);
        return false;
    }
    // The slot is freed only after a complete read, because until then it holds the only copy of
    // the pixels.
    if (file.ReadSlot(s, p->pixels) != s->size) {
        // The pixels stay in the slot, the page goes back to it.
        RemoveResident(p);
        usedBytes_ -= p->dataSize();
        FreeBuffer(p->pixels, p->dataSize());
        p->pixels = nullptr;
        p->state = PageSwapped;
        AddSwapped(p);
        return false;
    }
    file.FreeSlot(s);
    p->slot = nullptr;
    p->fill = 0;
    VerifyLists();
    return true;
}

// Sets the budget within kMinBytes and the ceiling. When it shrinks, idle buffers go first, then
// pages are scanned, and then at most three big pages and one small one go out. The rest leaves as
// new pages take over their buffers, so usedBytes_ may still be over on return.
void SmartImageCache::SetMaxBytes(int64_t n)
{
    const int64_t ceiling = Ceiling();
    if (n > ceiling)
        n = ceiling;
    if (n < kMinBytes)
        n = kMinBytes;
    if (n == maxBytes_ || PagedImageConsistencyFailed())
        return;
    maxBytes_ = n;
    TrimPool();
    while (usedBytes_ > maxBytes_ && ScanOne()) {
    }
    for (int i = 0; i < 3 && usedBytes_ >= maxBytes_; ++i) {
        PageData* v = PickBigVictim();
        if (!v)
            continue;
        void* b = v->pixels;
        if (PageOut(v)) {
            // Freed rather than pooled, since the aim is to give memory back to the host.
            std::free(b);
            usedBytes_ -= 65536;
        }
    }
    if (usedBytes_ > maxBytes_) {
        PageData* v = PickSmallVictim();
        if (v) {
            void* b = v->pixels;
            if (PageOut(v)) {
                std::free(b);
                usedBytes_ -= 16384;
            }
        }
    }
}

// Tells how many bytes can be made resident before pages have to go out, after trying to grow the
// budget for them. With 100 MiB of budget, 90 used and 30 wanted, 20 are lacking; if the host has
// 60 MiB free, up to 60 - 34 = 26 may be added, so the budget becomes 120, ceiling permitting, and
// the answer is 30. Nothing is reserved.
int64_t SmartImageCache::RoomWithoutPagingOut(int64_t wanted)
{
    const int64_t room = maxBytes_ - usedBytes_;
    if (wanted > room && maxBytes_ < Ceiling()) {
        // As AdaptToFreeMemory: the host keeps some of its free memory.
        const int64_t available = AvailableBytes();
        if (available > 41943040)
            SetMaxBytes(maxBytes_ + std::min(wanted - room, available - 35651584));
    }
    // Over budget the difference is negative, which callers see as no room.
    return std::max<int64_t>(0, maxBytes_ - usedBytes_);
}

// Frees the buffer of a page whose stored form still holds its pixels. With a form present PageOut
// takes its first way, so nothing is written and no slot is needed. Refused while the page is read
// or locked, or when its priority is 255.
bool SmartImageCache::DropToStored(PageData* p)
{
    if (!p || p->state != PageInMemory || !p->stored || !p->pixels || p->priority == 255 || p->readerCount != 0 ||
        p->lockReaders > 0 || p->lockWriters > 0)
        return false;
    // Saved because PageOut sets p->pixels to null.
    void* buffer = p->pixels;
    if (!PageOut(p))
        return false;
    usedBytes_ -= p->dataSize();
    FreeBuffer(buffer, p->dataSize());
    return true;
}

// One answer serves until the pages taken since could have used up the most
// one answer adds (16 MiB of big pages), so the budget grows as fast as
// before without asking on every page.
constexpr int32_t kPagesPerFreeMemoryAsk = 16777216 / 65536;

// Grows the budget while the host has more than 40 MiB free, leaving it 34 and adding at most 16
// at a time: 45 MiB free adds 11, 100 MiB adds 16. MakeResident calls it only over budget, and
// after each question the next 255 calls return without asking.
void SmartImageCache::AdaptToFreeMemory()
{
    // At the ceiling no answer could grow the budget.
    if (maxBytes_ >= Ceiling())
        return;
    if (adaptSkip_ > 0) {
        --adaptSkip_;
        return;
    }
    adaptSkip_ = kPagesPerFreeMemoryAsk - 1;
    const int64_t available = AvailableBytes();
    if (available > 41943040) {
        int64_t extra = available - 35651584;
        if (extra > 16777216)
            extra = 16777216;
        SetMaxBytes(maxBytes_ + extra);
    }
}

// Walks every list forwards and backwards and compares the lengths with the counts, so a link
// broken in one direction shows up too. Nearly each list change calls it and the cost grows with
// the number of pages, hence only with checking on. After the first failure the flag ends further
// walks.
void SmartImageCache::VerifyLists()
{
    if (CheckingSwitch() != 1 || PagedImageConsistencyFailed())
        return;
    // Pages on the two resident lists must also be in memory, with a live marker and pixels; for
    // the other lists only the links are checked.
    auto walk = [](PageData* head, PageData* tail, int32_t count, bool resident) {
        int n = 0;
        for (PageData* p = head; p; p = p->listNext, ++n)
            if (resident && (p->state != PageInMemory || p->marker != kPageLiveMarker || !p->pixels))
                return false;
        if (n != count)
            return false;
        n = 0;
        for (PageData* p = tail; p; p = p->listPrev)
            ++n;
        return n == count;
    };
    int n = 0;
    for (PageData* p = scanHead_; p; p = p->scanNext)
        ++n;
    const bool ok = walk(bigHead_, bigTail_, bigCount_, true) && walk(smallHead_, smallTail_, smallCount_, true) &&
                    walk(swappedHead_, swappedTail_, swappedCount_, false) &&
                    walk(retainedHead_, retainedTail_, retainedCount_, false) && n == scanCount_ &&
                    bigSwap_.Verify() && smallSwap_.Verify();
    cacheFlag(!ok);
}

// Prints the figures of the cache that serves the calling thread, which may be the thread's own,
// and creates the process-wide one if there is none.
void DumpSwapInfo()
{
    SmartImageCache* c = SmartImageCache::GetInstance();
    char line[1024];
    std::snprintf(line, sizeof line, "Maximum Cache Size: %lld, Hits: %d, Misses: %d.\n", (long long)c->MaxBytes(),
                  int(c->Hits()), int(c->Misses()));
    std::fputs(line, stderr);
    std::snprintf(line, sizeof line, "In Memory Pages -- Big: %d, Small: %d, Locked: %d, Total Bytes %lld\n",
                  int(c->BigCount()), int(c->SmallCount()), int(c->RetainedCount()), (long long)c->UsedBytes());
    std::fputs(line, stderr);
    std::snprintf(line, sizeof line, "Dirty Pages on scan list: %d\n", int(c->ScanCount()));
    std::fputs(line, stderr);
    std::snprintf(line, sizeof line, "Image Count: %d\n", int(c->ImageCount()));
    std::fputs(line, stderr);
}

int ShrinkSwapFiles()
{
    SmartImageCache::GetInstance()->VerifyLists();
    return 0;
}

// Settles a resident page whose form gave no pixels. It is cleared first, as a failed expansion
// may have written part of it. A form that expanded once, or was not checked yet, is kept and the
// page marked unexpanded; any other form is dropped, and the page is then an ordinary one of
// zeros.
void SmartImageCache::FormNotExpanded(PageData* p)
{
    std::memset(p->pixels, 0, size_t(p->dataSize()));
    if (p->expandedOnce || p->unchecked) {
        // Bytes that expanded before may yet (a failed expansion can be a
        // want of memory): they stay the page's for a save, which writes
        // them as read.
        p->unexpanded = 1;
        p->transparency = 0;
    } else {
        p->stored.reset();
    }
    cacheStoredDamaged().fetch_add(1);
    PagedImageMessage("WQM: A stored page does not expand: it reads as clear\n");
}

// Undoes MakeResident for a page that has a stored form and no slot, which is what SwapIn needs to
// expand it later. The pixels are discarded unwritten, so they must hold nothing that the form
// lacks.
void SmartImageCache::BackToStored(PageData* p)
{
    if (p->state != PageInMemory)
        return;
    EndAhead(p);
    if (p->listPrev || p->listNext || p == smallHead_ || p == bigHead_)
        RemoveResident(p);
    RemoveFromScanList(p);
    usedBytes_ -= p->dataSize();
    FreeBuffer(p->pixels, p->dataSize());
    p->pixels = nullptr;
    p->state = PageSwapped;
    AddSwapped(p);
}

// Tries a kept form once more before the page is written to, so that the write lands on the real
// pixels and not on the zeros standing in for them. True means that the pixels are the page's own,
// also when there was nothing to do; false means that they are still the cleared ones or not in
// memory.
bool SmartImageCache::ExpandAgain(PageData* p)
{
    if (!p->unexpanded || !p->stored || !p->pixels || p->state != PageInMemory)
        return !p->unexpanded;
    bool expanded = false;
    CountStoredExpanded();
    try {
        expanded = p->stored->Expand(p->pixels, p->dataSize());
    } catch (const std::bad_alloc&) {
        expanded = false;  // still unexpanded: tried again at the next write
    }
    if (!expanded) {
        // Clears whatever the failed attempt wrote, so the page keeps reading as clear.
        std::memset(p->pixels, 0, size_t(p->dataSize()));
        return false;
    }
    p->unexpanded = 0;
    // A class found while the page read as zeros does not hold for the expanded pixels.
    p->transparency = 0;
    return true;
}

int64_t StoredPagesFoundDamaged() { return cacheStoredDamaged().load(); }
int64_t StoredPagesMade() { return g_storedMade.load(); }
int64_t StoredPagesExpanded() { return g_storedExpanded.load(); }
// Relaxed order is enough for both counters: they are plain tallies across all caches of the
// process, and no other data depends on them.
void SmartImageCache::CountStoredMade() { g_storedMade.fetch_add(1, std::memory_order_relaxed); }
void SmartImageCache::CountStoredExpanded() { g_storedExpanded.fetch_add(1, std::memory_order_relaxed); }
