#include "RasterEngine/BrushEngine/StampCache.h"

namespace {
StampImplCache* g_stampImplCache = nullptr;
}

int64_t StampImplInst::mem_used() const
{
    return (stamp ? stamp->mem_used() : 0) + (image.isNull() ? 0 : image->mem_used()) +
           int64_t(sizeof(StampImplInst));
}

StampImplCache* StampImplCache::instance()
{
    if (!g_stampImplCache)
        g_stampImplCache = new StampImplCache(kDefaultMax);
    return g_stampImplCache;
}

void StampImplCache::destroy()
{
    delete g_stampImplCache;
    g_stampImplCache = nullptr;
}

StampImplCache::StampImplCache() = default;
StampImplCache::StampImplCache(int max) : max_(max) {}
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

StampImplInst* StampImplCache::lookup_(kr::Reference<Stamp> s, float fx, float fy)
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
        e->key = key;
        e->stamp = kr::Reference<Stamp>(new Stamp(*s));
        e->image = new ILStampImg(e->stamp, &e->key.get_xform());
        // Sized now, so that the budget counts the pixels the dab will take.
        e->image->resetCheck();
        e->accounted = e->mem_used();
        table_.emplace(key, e);
        cur_ += e->accounted;
        trim_cache_();
    }
    linkTail_(e);
found:
    if (s && e->stamp->get_source().get() != s->get_source().get())
        e->stamp->set_source(s->get_source());
    return e;
}

StampImplInst* StampImplCache::get_stamp(kr::Reference<Stamp> s, float fx, float fy)
{
    if (!s)
        return nullptr;
    krThread::MutexOp op(mutex_, true);
    op.lock();
    return lookup_(s, fx, fy);
}

kr::TempReference<ILStampImg> StampImplCache::get_stamp_image(kr::Reference<Stamp> s, float fx, float fy)
{
    if (!s)
        return nullptr;
    krThread::MutexOp op(mutex_, true);
    op.lock();
    return lookup_(s, fx, fy)->image;
}

void StampImplCache::set_max_cache_size(int n)
{
    if (n <= 0)
        return;
    krThread::MutexOp op(mutex_, true);
    op.lock();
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
    }
}

void StampImplCache::clear()
{
    krThread::MutexOp op(mutex_, true);
    op.lock();
    table_.clear();
    for (StampImplInst* e = head_; e;) {
        StampImplInst* n = e->next;
        delete e;
        e = n;
    }
    head_ = tail_ = nullptr;
    cur_ = 0;
}

bool StampImplCache::cacheOK() const
{
    krThread::MutexOp op(mutex_, true);
    op.lock();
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
