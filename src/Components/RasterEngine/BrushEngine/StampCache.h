// The process-wide cache of rendered dab images. Entries are keyed by the
// rounded shape, opacity level and falloff-table size of a stamp (not by its
// source), kept in least-recently-used order and evicted from the old end
// when the memory they account for passes the budget.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "Base/OS/Mutex.h"
#include "RasterEngine/BrushEngine/StampImg.h"

struct PIXELFORGE_API StampImplInst {
    kr::Reference<Stamp> stamp;  // the entry's own copy
    kr::TempReference<ILStampImg> image;
    StampImplInst* next = nullptr;  // used more recently
    StampImplInst* prev = nullptr;  // used less recently
    ILStampImgKey key;
    int64_t accounted = 0;  // what the entry added to the cache's size

    int64_t mem_used() const;
};

class PIXELFORGE_API StampImplCache {
public:
    static constexpr int kDefaultMax = 1 << 25;

    static StampImplCache* instance();
    static void destroy();

    // The entry for the stamp, made on a miss. The entry stays the cache's:
    // use its image at once (take a reference to keep it past the dab).
    StampImplInst* get_stamp(kr::Reference<Stamp> s, float fx, float fy);
    // The entry's image, referenced under the cache's lock, so that another
    // thread's eviction cannot free it while the caller paints with it.
    kr::TempReference<ILStampImg> get_stamp_image(kr::Reference<Stamp> s, float fx, float fy);
    int get_cur_cache_size() const { return int(cur_); }
    int get_max_cache_size() const { return max_; }
    void set_max_cache_size(int n);
    void clear();
    int entry_count() const { return int(table_.size()); }
    // Lookups and hits since the cache was made, for measuring reuse.
    int64_t lookups() const { return lookups_; }
    int64_t hits() const { return hits_; }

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
    StampImplInst* lookup_(kr::Reference<Stamp> s, float fx, float fy);
    void unlink_(StampImplInst* e);
    void linkTail_(StampImplInst* e);

    int64_t cur_ = 0;
    int max_ = kDefaultMax;
    std::unordered_map<ILStampImgKey, StampImplInst*, KeyHash> table_;
    StampImplInst* head_ = nullptr;
    StampImplInst* tail_ = nullptr;
    int64_t lookups_ = 0, hits_ = 0;
    // Painters on several threads share the cache, as they share page lookup.
    mutable krThread::Mutex mutex_{true};
};
