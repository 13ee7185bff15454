#include "RasterEngine/BrushEngine/StampCache.h"

#include <atomic>
#include <memory>

#include "RasterEngine/BrushEngine/GenericFunction.h"
#include "RasterEngine/BrushEngine/ImagePaintObj.h"

namespace {

std::atomic<StampImplCache*> g_stampImplCache{nullptr};
std::mutex g_stampImplCacheMaking;
std::atomic<uint64_t> g_stampImplCacheGeneration{0};

// A paint object of the entry's own: it shares only the pixel images, whose
// counts are atomic, and nobody else observes it.
kr::Reference<ImagePaintObj> stampCacheOwn(const kr::Reference<ImagePaintObj>& p)
{
    return p ? kr::Reference<ImagePaintObj>(new ImagePaintObj(*p)) : kr::Reference<ImagePaintObj>();
}

uint64_t stampCacheSerial(const kr::Reference<ImagePaintObj>& p) { return p ? p->serial() : 0; }

}  // namespace

int64_t StampImplInst::mem_used() const
{
    return (stamp ? stamp->mem_used() : 0) + (image.isNull() ? 0 : image->mem_used()) +
           int64_t(sizeof(StampImplInst));
}

namespace {

// The cache instance() gives on this thread while a ThreadOwn stands, and
// the thread's own one; and how many stand on any thread: while none does,
// a dab makes no thread-local look-up. A thread's own count is always seen
// by it.
thread_local StampImplCache* t_stampCache = nullptr;
thread_local std::unique_ptr<StampImplCache> t_ownStampCache;
std::atomic<int> g_stampThreadOwns{0};

}  // namespace

StampImplCache::ThreadOwn::ThreadOwn() : m_outer(t_stampCache)
{
    if (!t_ownStampCache)
        t_ownStampCache = std::make_unique<StampImplCache>(kDefaultMax / 4);
    g_stampThreadOwns.fetch_add(1, std::memory_order_relaxed);
    t_stampCache = t_ownStampCache.get();
}

StampImplCache::ThreadOwn::~ThreadOwn()
{
    t_stampCache = m_outer;
    g_stampThreadOwns.fetch_sub(1, std::memory_order_relaxed);
}

StampImplCache* StampImplCache::instance()
{
    if (g_stampThreadOwns.load(std::memory_order_relaxed) != 0 && t_stampCache)
        return t_stampCache;
    if (StampImplCache* c = g_stampImplCache.load(std::memory_order_acquire))
        return c;
    std::lock_guard<std::mutex> g(g_stampImplCacheMaking);
    StampImplCache* c = g_stampImplCache.load(std::memory_order_relaxed);
    if (!c) {
        c = new StampImplCache(kDefaultMax);
        g_stampImplCache.store(c, std::memory_order_release);
    }
    return c;
}

void StampImplCache::destroy()
{
    std::lock_guard<std::mutex> g(g_stampImplCacheMaking);
    delete g_stampImplCache.exchange(nullptr, std::memory_order_acq_rel);
}

StampImplCache::StampImplCache() { newGeneration_(); }
StampImplCache::StampImplCache(int max) : max_(max) { newGeneration_(); }

void StampImplCache::newGeneration_()
{
    generation_ = g_stampImplCacheGeneration.fetch_add(1, std::memory_order_relaxed) + 1;
}
StampImplCache::~StampImplCache() { clear(); }

void StampImplCache::unlink_(StampImplInst* e)
{
    if (e->prev)
        e->prev->next = e->next;
    else
        head_ = e->next;
    if (e->next)
        e->next->prev = e->prev;
    else
        tail_ = e->prev;
    e->next = e->prev = nullptr;
}

void StampImplCache::linkTail_(StampImplInst* e)
{
    e->prev = tail_;
    e->next = nullptr;
    if (tail_)
        tail_->next = e;
    tail_ = e;
    if (!head_)
        head_ = e;
}

StampImplInst* StampImplCache::lookup_(const kr::Reference<Stamp>& s, float fx, float fy)
{
    ILStampImgKey key(s, fx, fy, 1);
    StampImplInst* e = nullptr;
    auto it = table_.find(key);
    ++lookups_;
    if (it != table_.end()) {
        ++hits_;
        e = it->second;
        if (e == tail_)
            goto found;
        unlink_(e);
    } else {
        e = new StampImplInst;
        kr::Reference<Stamp> own(new Stamp(*s));
        if (const kr::Reference<GenericFunction> p = own->get_profile())
            own->set_profile(p->copy());
        own->set_source(stampCacheOwn(own->get_source()));
        own->set_source_transp(stampCacheOwn(own->get_source_transp()));
        own->set_stamp_mask(stampCacheOwn(own->get_stamp_mask()));
        // Made of the entry's own stamp: the table keeps no profile of the
        // caller's.
        e->key = ILStampImgKey(own, fx, fy, 1);
        e->stamp = own.get();
        e->image = new ILStampImg(own, &e->key.get_xform());
        // Sized now, so that the budget counts the pixels the dab will take.
        e->image->resetCheck();
        e->accounted = e->mem_used();
        table_.emplace(e->key, e);
        cur_ += e->accounted;
        trim_cache_();
    }
    linkTail_(e);
found:
    return e;
}

StampImplInst* StampImplCache::get_stamp(const kr::Reference<Stamp>& s, float fx, float fy)
{
    if (!s)
        return nullptr;
    std::lock_guard<std::mutex> g(mutex_);
    return lookup_(s, fx, fy);
}

StampImageUse StampImplCache::get_stamp_image(const kr::Reference<Stamp>& s, float fx, float fy,
                                              StampCacheMemo* memo)
{
    StampImageUse use;
    if (!s)
        return use;
    {
        std::lock_guard<std::mutex> g(mutex_);
        StampImplInst* e = nullptr;
        // A profile may have been edited in place, which the stamp does not
        // see: its value is compared as the key would.
        if (memo && memo->entry && memo->generation == generation_ && memo->stamp == s.get() &&
            memo->changes == s->changes() && memo->entry->key.sameProfile(s->get_profile())) {
            e = memo->entry;
            ++lookups_;
            ++hits_;
            if (e != tail_) {
                unlink_(e);
                linkTail_(e);
            }
        } else {
            e = lookup_(s, fx, fy);
            if (memo) {
                memo->entry = e;
                memo->stamp = s.get();
                memo->changes = s->changes();
                memo->generation = generation_;
            }
        }
        use.image_ = e->image;
    }
    // Eviction may drop the entry from here on; the reference keeps the
    // image and its stamp.
    use.lock_ = std::unique_lock<std::mutex>(use.image_->useLock());
    ILStampImg& img = *use.image_;
    const kr::Reference<Stamp> own = img.get_stamp();
    // The key leaves the source out: another painter's source is swapped
    // in (as a copy of the entry's own) and the image renders again.
    const kr::Reference<ImagePaintObj> src = s->get_source();
    if (stampCacheSerial(src) != stampCacheSerial(own->get_source()))
        own->set_source(stampCacheOwn(src));
    img.ready();
    return use;
}

void StampImplCache::set_max_cache_size(int n)
{
    if (n <= 0)
        return;
    std::lock_guard<std::mutex> g(mutex_);
    max_ = n;
    trim_cache_();
}

void StampImplCache::trim_cache_()
{
    while (head_ && cur_ > max_) {
        StampImplInst* e = head_;
        table_.erase(e->key);
        unlink_(e);
        cur_ -= e->accounted;
        if (cur_ < 0)
            cur_ = 0;
        delete e;
        newGeneration_();
    }
}

int StampImplCache::get_cur_cache_size() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return int(cur_);
}

int StampImplCache::get_max_cache_size() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return max_;
}

int StampImplCache::entry_count() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return int(table_.size());
}

int64_t StampImplCache::lookups() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return lookups_;
}

int64_t StampImplCache::hits() const
{
    std::lock_guard<std::mutex> g(mutex_);
    return hits_;
}

void StampImplCache::clear()
{
    std::lock_guard<std::mutex> g(mutex_);
    table_.clear();
    for (StampImplInst* e = head_; e;) {
        StampImplInst* n = e->next;
        delete e;
        e = n;
    }
    head_ = tail_ = nullptr;
    cur_ = 0;
    newGeneration_();
}

bool StampImplCache::cacheOK() const
{
    std::lock_guard<std::mutex> g(mutex_);
    size_t n = 0;
    for (const StampImplInst* e = head_; e; e = e->next)
        ++n;
    if (n != table_.size())
        return false;
    if (head_ && head_ == tail_ && n > 1)
        return false;
    if ((head_ && head_->prev) || (tail_ && tail_->next))
        return false;
    return true;
}
