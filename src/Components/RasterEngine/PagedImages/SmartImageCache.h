// The process-wide page cache: pixel memory of every resident page below one
// budget, least recently used order per pixel size, the retained, swapped and
// scan lists, and two swap files (16 KB and 64 KB slots).
#pragma once

#include <cstdint>

#include "pixelforge_export.h"

struct PageData;

struct SwapSlot {
    uint32_t marker = 0xf00dfaceu;
    SwapSlot* next = nullptr;
    SwapSlot* prev = nullptr;
    int64_t offset = 0;
    int64_t lastPosition = 0;
    int32_t size = 0;
    int32_t written = 0;
};

class PIXELFORGE_API SwapFile {
public:
    // A write that fails this many times in a row gives up: the page stays in
    // memory and the cache stops paging out.
    static constexpr int kWriteAttempts = 3;
    static constexpr int kReadAttempts = 10;

    explicit SwapFile(int64_t slotSize);
    ~SwapFile();
    SwapFile(const SwapFile&) = delete;
    SwapFile& operator=(const SwapFile&) = delete;

    int Open();
    // Null when the file would grow past the cache's swap limit.
    SwapSlot* AllocSlot();
    void FreeSlot(SwapSlot* s);
    int32_t ReadSlot(SwapSlot* s, void* buffer);
    int32_t WriteSlot(SwapSlot* s, const void* buffer);
    bool Delete();

    bool IsOpen() const { return open_ != 0; }
    const char* Path() const { return path_; }
    int64_t SlotSize() const { return slotSize_; }
    int32_t UsedCount() const { return usedCount_; }
    int32_t FreeCount() const { return freeCount_; }
    // Bytes the file spans (its slots, used or free).
    int64_t FileBytes() const { return int64_t(usedCount_ + freeCount_) * slotSize_; }
    // Bytes handed to the file system by successful writes.
    int64_t BytesWritten() const { return bytesWritten_; }
    bool Verify() const;

private:
    uint32_t marker_ = 0xf00dfaceu;
    int descriptor_ = -1;
    SwapSlot* used_ = nullptr;
    SwapSlot* free_ = nullptr;
    int64_t slotSize_;
    int32_t usedCount_ = 0;
    int32_t freeCount_ = 0;
    uint8_t open_ = 0;
    int64_t bytesWritten_ = 0;
    char path_[4096] = "";
};

class PIXELFORGE_API SmartImageCache {
public:
    static constexpr int64_t kMinBytes = 16777216;   // 16 MiB
    static constexpr int64_t kMaxCeiling = 943718400;  // 900 MiB
    // Default limit on the two swap files together; SetMaxSwapBytes changes it.
    static constexpr int64_t kDefaultMaxSwapBytes = int64_t(64) << 30;  // 64 GiB

    static SmartImageCache* GetInstance();
    static SmartImageCache* Existing();
    virtual ~SmartImageCache();

    // While one stands, the pages of images made on its thread go to a
    // cache of that thread's own: a helper painting into images of its own
    // touches nothing of the process-wide cache, whose lists only the
    // thread that owns them may change. Every image made in its reach must
    // be gone, on the same thread, before it ends; pixels leave it as bytes.
    class PIXELFORGE_API ThreadOwn {
    public:
        ThreadOwn();
        ~ThreadOwn();
        ThreadOwn(const ThreadOwn&) = delete;
        ThreadOwn& operator=(const ThreadOwn&) = delete;

    private:
        SmartImageCache* m_cache;
        SmartImageCache* m_outer;
    };

    // 1 when ORVEL_ZT_SMARTIMAGE_CHECKING was set at construction.
    static int CheckingSwitch();

    void AddResident(PageData* p);
    void RemoveResident(PageData* p);
    void AddRetained(PageData* p);
    void RemoveRetained(PageData* p);
    void AddSwapped(PageData* p);
    void RemoveSwapped(PageData* p);
    void AddToScanList(PageData* p);
    void RemoveFromScanList(PageData* p);
    bool ScanOne();
    PageData* PickSmallVictim();
    PageData* PickBigVictim();
    // False when the page could not be written: it stays resident.
    bool PageOut(PageData* p);
    void ReleaseStorage(PageData* p);
    // False when no buffer could be had (the page is left as it was).
    bool MakeResident(PageData* p);
    // False when the slot could not be read back (the slot is kept).
    bool SwapIn(PageData* p);
    void SetMaxBytes(int64_t n);
    // The bytes pages may take now with no resident page going out, the
    // budget first grown towards `wanted` as the host's free memory allows.
    int64_t RoomWithoutPagingOut(int64_t wanted);
    // A resident page whose pixels still equal its stored form, neither
    // retained nor locked, goes back to the form, its buffer given back;
    // false (nothing done) for any other.
    bool DropToStored(PageData* p);
    void AdaptToFreeMemory();
    void ImageCreated() { ++imageCount_; }
    void ImageDestroyed() { --imageCount_; }
    void VerifyLists();

    // A page whose form was expanded ahead of its first read, and one no
    // longer so (read, or out of memory); see PickFromTail.
    void MarkAhead(PageData* p);
    void EndAhead(PageData* p);
    int64_t AheadBytes() const { return aheadBytes_; }

    void CountHit() { ++hits_; }
    // A stored page whose bytes did not expand into its buffer: it reads
    // as clear, until the form expands where it expanded before.
    void FormNotExpanded(PageData* p);
    // A page made resident to expand its form, whose expansion found no
    // memory: its buffer goes, and it waits in its stored form again.
    void BackToStored(PageData* p);
    // Tries the form of a resident page that did not expand again; true
    // when its pixels are the form's now.
    bool ExpandAgain(PageData* p);
    void CountMiss() { ++misses_; }
    // The work counters of StoredPagesMade and StoredPagesExpanded; any thread.
    static void CountStoredMade();
    static void CountStoredExpanded();
    PageData* BigHead() const { return bigHead_; }
    PageData* SmallHead() const { return smallHead_; }

    // The host's total memory in bytes (kept once positive) and the budget
    // limits derived from it.
    int64_t TotalBytes();
    int64_t Ceiling();
    static int64_t CeilingFor(int64_t totalBytes);
    int64_t AvailableBytes();
    // Reads the host's figures again and starts over at half the ceiling.
    void ResetBudgetFromHost();

    int64_t MaxBytes() const { return maxBytes_; }
    int64_t UsedBytes() const { return usedBytes_; }
    // Freed page buffers kept for reuse; with the used bytes never above
    // the maximum.
    int64_t PooledBytes() const { return pooledBytes_; }
    int32_t Hits() const { return hits_; }
    int32_t Misses() const { return misses_; }
    int32_t BigCount() const { return bigCount_; }
    int32_t SmallCount() const { return smallCount_; }
    int32_t RetainedCount() const { return retainedCount_; }
    int32_t SwappedCount() const { return swappedCount_; }
    int32_t ScanCount() const { return scanCount_; }
    int32_t ImageCount() const { return imageCount_; }
    SwapFile& BigSwap() { return bigSwap_; }
    SwapFile& SmallSwap() { return smallSwap_; }

    int64_t MaxSwapBytes() const { return maxSwapBytes_; }
    void SetMaxSwapBytes(int64_t n) { maxSwapBytes_ = n; }
    // Set after a page could not be written to swap; nothing more is paged out.
    bool PagingOutStopped() const { return pagingStopped_; }
    void StopPagingOut(const char* why);
    // After room has been made on disk (or the limit raised).
    void ResumePagingOut() { pagingStopped_ = false; }
    // Whether the last page MakeResident made resident got a buffer of
    // zeros, which a clear fill may leave as it is.
    bool LastBufferZeroed() const { return lastZeroed_; }

private:
    static constexpr int32_t kPoolSlots = 1024;
    SmartImageCache();
    void* BufferFor(PageData* p);
    // Page buffers given back are kept for the next page of their size
    // while they fit in the budget beside the resident pages, so that
    // copying pages on write does not fault fresh memory in each time.
    // They are cleared when given back: a clear page made real from the
    // pool needs no filling when a stroke first touches it. zeroed says
    // whether the buffer came from the pool.
    void* PooledBuffer(int64_t size, bool& zeroed);
    void FreeBuffer(void* b, int64_t size);
    void TrimPool();
    void Unlink(PageData*& head, PageData*& tail, int32_t& count, PageData* p);
    PageData* PickFromTail(PageData*& head, PageData*& tail, int32_t& count);

    [[maybe_unused]] uint32_t marker_ = 0xf00dfaceu;
    int32_t scanPending_ = 0;
    int64_t maxBytes_ = 0;
    int64_t usedBytes_ = 0;
    int64_t pooledBytes_ = 0;
    int64_t aheadBytes_ = 0;
    // Pages made resident since the cache began (wrapping): the age of a
    // mark of an expansion ahead.
    uint32_t madeResident_ = 0;
    int32_t pooledBig_ = 0, pooledSmall_ = 0;
    void* poolBig_[kPoolSlots] = {};
    void* poolSmall_[kPoolSlots] = {};
    bool lastZeroed_ = false;
    int32_t hits_ = 0, misses_ = 0;
    int32_t scanCount_ = 0;
    PageData* scanHead_ = nullptr;
    int32_t bigCount_ = 0;
    PageData *bigHead_ = nullptr, *bigTail_ = nullptr;
    int32_t smallCount_ = 0;
    PageData *smallHead_ = nullptr, *smallTail_ = nullptr;
    int32_t retainedCount_ = 0;
    PageData *retainedHead_ = nullptr, *retainedTail_ = nullptr;
    int32_t swappedCount_ = 0;
    PageData *swappedHead_ = nullptr, *swappedTail_ = nullptr;
    SwapFile bigSwap_{65536};
    SwapFile smallSwap_{16384};
    int32_t imageCount_ = 0;
    int64_t totalBytes_ = 0;
    int64_t maxSwapBytes_ = kDefaultMaxSwapBytes;
    bool pagingStopped_ = false;
    bool retainWarnArmed_ = true;
    int32_t retainWarnSkip_ = 0;
    // Over-budget pages still to be taken before the host's free memory is
    // asked again: asking reads a file of the system's each time.
    int32_t adaptSkip_ = 0;
};

// Four lines of cache figures to the debug channel (standard error).
PIXELFORGE_API void DumpSwapInfo();
// Swap files never shrink: answers 0.
PIXELFORGE_API int ShrinkSwapFiles();
