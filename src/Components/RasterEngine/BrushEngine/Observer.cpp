#include "RasterEngine/BrushEngine/Observer.h"

#include "RasterEngine/ImageGraph/ilTileIter.h"

bool DamageControl::BypassIterateDamageRegion_ = false;

Observable::~Observable()
{
    // The signal ends the connections; the observers forget this one and
    // hear that it went.
    const std::set<Observer*> watching = observers_;
    for (Observer* o : watching) {
        o->connections_.erase(this);
        o->disconnect(this);
    }
}

Observer::~Observer()
{
    for (auto& entry : connections_) {
        entry.first->notice_.disconnect(entry.second);
        entry.first->observers_.erase(this);
    }
}

void Observable::attach(Observer* o)
{
    if (!o || o->connections_.count(this))
        return;
    krRTB::Connection* c = notice_.connect(o, &Observer::noticed);
    o->connections_[this] = c;
    observers_.insert(o);
}

void Observable::detach(Observer* o)
{
    if (!o)
        return;
    auto it = o->connections_.find(this);
    if (it == o->connections_.end())
        return;
    notice_.disconnect(it->second);
    o->connections_.erase(it);
    observers_.erase(o);
}

void Observable::notify() { notice_.emit(this); }

namespace {

inline int64_t damageArea(const ilTile& t) { return int64_t(t.nx) * t.ny; }

// Union per axis; an empty axis of either tile takes the other's.
ilTile damageUnion(const ilTile& a, const ilTile& b)
{
    ilTile u;
    auto axis = [](int32_t p, int32_t lp, int32_t q, int32_t lq, int32_t& o, int32_t& l) {
        if (lp <= 0) {
            o = q, l = lq;
        } else if (lq <= 0) {
            o = p, l = lp;
        } else {
            o = p < q ? p : q;
            const int64_t end = int64_t(p) + lp > int64_t(q) + lq ? int64_t(p) + lp : int64_t(q) + lq;
            l = int32_t(end - o);
        }
    };
    axis(a.x, a.nx, b.x, b.nx, u.x, u.nx);
    axis(a.y, a.ny, b.y, b.ny, u.y, u.ny);
    axis(a.z, a.nz, b.z, b.nz, u.z, u.nz);
    return u;
}

}  // namespace

void DamageControl::damage(const ilTile& t)
{
    for (size_t i = tiles_.size(); i-- > head_;) {
        ilTile& r = tiles_[i];
        const ilTile u = damageUnion(t, r);
        if (damageArea(r) + damageArea(t) > damageArea(u)) {
            r = u;
            return;
        }
    }
    tiles_.push_back(t);
}

ilTile DamageControl::nextDamaged()
{
    if (head_ >= tiles_.size())
        return ilTile(0, 0, 0, 0, 0, 1);
    const ilTile t = tiles_[head_++];
    if (head_ == tiles_.size())
        resetDamaged();
    return t;
}

ilTile DamageControl::previewEntireDamaged() const
{
    ilTile u(0, 0, 0, 0, 0, 1);
    for (size_t i = tiles_.size(); i-- > head_;)
        u = damageUnion(u, tiles_[i]);
    return u;
}

void CheckAllDamageControl::damage(const ilTile& t)
{
    if (head_ >= tiles_.size()) {
        resetDamaged();
        tiles_.push_back(t);
        return;
    }
    if (BypassIterateDamageRegion_) {
        tiles_.back() = damageUnion(tiles_.back(), t);
        return;
    }
    const int64_t tx0 = t.x, ty0 = t.y, tx1 = tx0 + t.nx, ty1 = ty0 + t.ny;
    for (size_t i = tiles_.size(); i-- > head_;) {
        ilTile& r = tiles_[i];
        if (tx1 < r.x || ty1 < r.y || int64_t(r.x) + r.nx < tx0 || int64_t(r.y) + r.ny < ty0)
            continue;
        const ilTile u = damageUnion(t, r);
        if (damageArea(r) + damageArea(t) > damageArea(u)) {
            r = u;
            return;
        }
    }
    tiles_.push_back(t);
}
