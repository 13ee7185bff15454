// The process-wide cache of rendered dab images. Entries are keyed by the
// rounded shape, opacity level and falloff-table size of a stamp (not by its
// source), kept in least-recently-used order and evicted from the old end
// when the memory they account for passes the budget.
//
// Painters on several threads share it, so an entry holds nothing of the
// painter it was made for: its stamp has copies of the profile, source and
// mask of its own, and its key names them by serial. Lookup, insertion and
// eviction run under the cache's lock; switching an entry's source,
// rendering and reading it run under the image's use lock (see
// StampImageUse), never the other way round.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "RasterEngine/BrushEngine/StampImg.h"

struct PIXELFORGE_API StampImplInst {
    // The entry's own copy, held through its image (whose last reference,
    // on whatever thread, takes both).
    Stamp* stamp = nullptr;
    kr::TempReference<ILStampImg> image;
    StampImplInst* next = nullptr;  // used more recently
    StampImplInst* prev = nullptr;  // used less recently
    ILStampImgKey key;
    int64_t accounted = 0;  // what the entry added to the cache's size

    int64_t mem_used() const;
};

// A painter's hold on a cached dab image: rendered from the painter's own
// source and kept from other painters' switches and renders until the hold
// goes. Let it go before the next lookup.
class PIXELFORGE_API StampImageUse {
public:
    StampImageUse() = default;
    StampImageUse(StampImageUse&&) = default;
    StampImageUse& operator=(StampImageUse&& o) noexcept
    {
        release();
        lock_ = std::move(o.lock_);
        image_ = std::move(o.image_);
        return *this;
    }
    ~StampImageUse() { release(); }

    ILStampImg* get() const { return image_.get(); }
    ILStampImg* operator->() const { return image_.get(); }
    bool isNull() const { return image_.isNull(); }
    void release()
    {
        if (lock_.owns_lock())
            lock_.unlock();
        image_.release();
    }

private:
    friend class StampImplCache;
    kr::TempReference<ILStampImg> image_;  // outlives the lock on it
    std::unique_lock<std::mutex> lock_;
};

// A caller's note of the entry its last lookup found, so that a dab with
// the same stamp as the last skips building and hashing the key. Valid
// while the stamp has not changed and the cache has dropped no entry since.
struct StampCacheMemo {
    StampImplInst* entry = nullptr;
    const Stamp* stamp = nullptr;
    uint64_t changes = 0;
    uint64_t generation = 0;
    void forget() { entry = nullptr; }
};

class PIXELFORGE_API StampImplCache {
public:
    static constexpr int kDefaultMax = 1 << 25;

    static StampImplCache* instance();
    static void destroy();

    // While one stands, instance() on its thread is a cache of the
    // thread's own, kept while the thread lives: painters side by side on
    // helper threads then wait on no one's dab images but their own.
    class PIXELFORGE_API ThreadOwn {
    public:
        ThreadOwn();
        ~ThreadOwn();
        ThreadOwn(const ThreadOwn&) = delete;
        ThreadOwn& operator=(const ThreadOwn&) = delete;

    private:
        StampImplCache* m_outer;
    };

    // The entry for the stamp, made on a miss. The entry stays the cache's:
    // use its image at once (take a reference to keep it past the dab).
    StampImplInst* get_stamp(const kr::Reference<Stamp>& s, float fx, float fy);
    // The entry's image, rendered from the stamp's source and held for the
    // caller (see StampImageUse); null without a stamp.
    // With a memo, a stamp unchanged since the memo's lookup reuses its
    // entry (counted as a hit, moved to the recent end as a lookup would).
    StampImageUse get_stamp_image(const kr::Reference<Stamp>& s, float fx, float fy,
                                  StampCacheMemo* memo = nullptr);
    int get_cur_cache_size() const;
    int get_max_cache_size() const;
    void set_max_cache_size(int n);
    void clear();
    int entry_count() const;
    // Lookups and hits since the cache was made, for measuring reuse.
    int64_t lookups() const;
    int64_t hits() const;

    StampImplCache();
    explicit StampImplCache(int max);
    ~StampImplCache();
    StampImplCache(const StampImplCache&) = delete;
    StampImplCache& operator=(const StampImplCache&) = delete;

    bool cacheOK() const;

protected:
    void trim_cache_();

private:
    struct KeyHash {
        size_t operator()(const ILStampImgKey& k) const { return k.getHash(); }
    };
    StampImplInst* lookup_(const kr::Reference<Stamp>& s, float fx, float fy);
    void unlink_(StampImplInst* e);
    void linkTail_(StampImplInst* e);

    int64_t cur_ = 0;
    int max_ = kDefaultMax;
    std::unordered_map<ILStampImgKey, StampImplInst*, KeyHash> table_;
    StampImplInst* head_ = nullptr;
    StampImplInst* tail_ = nullptr;
    int64_t lookups_ = 0, hits_ = 0;
    // Changes whenever an entry may have been freed; unique across caches,
    // so a memo of a destroyed cache never matches its successor.
    uint64_t generation_ = 0;
    void newGeneration_();
    mutable std::mutex mutex_;
};
