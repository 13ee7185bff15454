/*
 * Keeps observer links consistent from both ends and gathers changed rectangles into short lists.
 * A link is stored twice, as a connection in the observer and as an entry in the observable's set,
 * and both go together whichever object dies first. A damage list merges a new rectangle into the
 * newest record where one rectangle round both costs less area than the two apart, and appends it
 * otherwise. Records before head_ have been handed out already. CheckAllDamageControl applies the
 * same merge test but first rules out distant records through bound columns, which must stay in
 * step with the records.
 */
#include "RasterEngine/BrushEngine/Observer.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#if defined(__GNUC__) || defined(__clang__)
#include <immintrin.h>
#define KR_DAMAGE_AVX2 1
#endif
#endif

#include "RasterEngine/BlendKernels/BlendSimd.h"

#include "RasterEngine/ImageGraph/ilTileIter.h"

// One switch for all lists in the process; only CheckAllDamageControl::damage reads it.
bool DamageControl::BypassIterateDamageRegion_ = false;

Observable::~Observable()
{
    // The signal ends the connections; the observers forget this one and
    // hear that it went.
    const std::set<Observer*> watching = observers_;
    // The loop runs over a copy because a disconnect handler may detach other observers and so
    // change observers_. The link is erased before the handler runs, so isAttachedTo is already
    // false there and a detach call returns early.
    for (Observer* o : watching) {
        o->connections_.erase(this);
        o->disconnect(this);
    }
}

// Removes the observer from each source's signal and set, so that a later notify cannot call into
// a destroyed object.
Observer::~Observer()
{
    for (auto& entry : connections_) {
        entry.first->notice_.disconnect(entry.second);
        entry.first->observers_.erase(this);
    }
}

void Observable::attach(Observer* o)
{
    // A repeated attach is ignored, so one notify gives each observer one update.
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
    // The connection is read through the iterator, so the signal lets go of it before the map
    // entry is erased.
    notice_.disconnect(it->second);
    o->connections_.erase(it);
    observers_.erase(o);
}

void Observable::notify() { notice_.emit(this); }

namespace {

// Computed in 64 bits: 70000 by 70000 is 4.9 billion, too much for 32. Depth does not count.
inline int64_t damageArea(const ilTile& t) { return int64_t(t.nx) * t.ny; }

// Union per axis; an empty axis of either tile takes the other's.
ilTile damageUnion(const ilTile& a, const ilTile& b)
{
    ilTile u;
    // Start 10 with length 5 and start 20 with length 10 give start 10 and length 20, the gap
    // included. Ends are added in 64 bits because start plus length can pass the 32-bit range.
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

// Whether t lies inside r, so that merging it changes nothing.
bool damageInside(const ilTile& t, const ilTile& r)
{
    // An empty t is never inside. An empty z axis of t passes, because the union would take r's z
    // axis unchanged.
    auto axis = [](int64_t p, int64_t lp, int64_t q, int64_t lq) { return p >= q && p + lp <= q + lq; };
    if (t.nx <= 0 || t.ny <= 0 || !axis(t.x, t.nx, r.x, r.nx) || !axis(t.y, t.ny, r.y, r.ny))
        return false;
    return t.nz <= 0 || (r.nz > 0 && axis(t.z, t.nz, r.z, r.nz));
}

#if defined(KR_DAMAGE_AVX2)
// Steps i down past groups of eight records all apart from the query
// (x0, y0, x1, y1), stopping at lo or before a group with a candidate.
__attribute__((target("avx2"))) size_t damageSkipApart8(const int32_t* bx0, const int32_t* by0, const int32_t* bx1,
                                                         const int32_t* by1, size_t lo, size_t i, int32_t x0,
                                                         int32_t y0, int32_t x1, int32_t y1)
{
    const __m256i qx0 = _mm256_set1_epi32(x0), qy0 = _mm256_set1_epi32(y0);
    const __m256i qx1 = _mm256_set1_epi32(x1), qy1 = _mm256_set1_epi32(y1);
    // Fewer than eight records may remain above lo; the caller tests those by narrower steps.
    while (i >= lo + 8) {
        const size_t k = i - 8;
        const __m256i vx0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bx0 + k));
        const __m256i vy0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(by0 + k));
        const __m256i vx1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bx1 + k));
        const __m256i vy1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(by1 + k));
        const __m256i a = _mm256_or_si256(_mm256_cmpgt_epi32(vx0, qx1), _mm256_cmpgt_epi32(vy0, qy1));
        const __m256i b = _mm256_or_si256(_mm256_cmpgt_epi32(qx0, vx1), _mm256_cmpgt_epi32(qy0, vy1));
        // The mask is -1 only if all eight lanes are apart. The comparisons are strict, so a
        // record that just touches the query stops the skip.
        if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) != -1)
            break;
        i = k;
    }
    return i;
}
#endif

}  // namespace

void DamageControl::damage(const ilTile& t)
{
    for (size_t i = tiles_.size(); i-- > head_;) {
        ilTile& r = tiles_[i];
        const ilTile u = damageUnion(t, r);
        // Two 10 by 10 tiles at x 0 and 5 need a union of 150 against 200 apart, and merge. At x 0
        // and 10 both sides are 200, and they stay separate. A grown record is not compared with
        // older ones, so records may overlap.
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
    // Advancing head_ avoids shifting the vector for each record taken. The copy is needed because
    // resetDamaged clears the storage.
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

void CheckAllDamageControl::setBounds(size_t i)
{
    const ilTile& r = tiles_[i];
    const int64_t x1 = int64_t(r.x) + r.nx, y1 = int64_t(r.y) + r.ny;
    // An end such as 2147483600 + 100 does not fit the column, so the search must then take ends
    // from tiles_ instead.
    if (x1 != int32_t(x1) || y1 != int32_t(y1))
        wide_ = true;
    if (bx0_.size() <= i) {
        bx0_.resize(i + 1);
        by0_.resize(i + 1);
        bx1_.resize(i + 1);
        by1_.resize(i + 1);
    }
    bx0_[i] = r.x;
    by0_[i] = r.y;
    bx1_[i] = int32_t(x1);
    by1_[i] = int32_t(y1);
}

void CheckAllDamageControl::damage(const ilTile& t)
{
    if (head_ >= tiles_.size()) {
        resetDamaged();
        tiles_.push_back(t);
        wide_ = false;
        bx0_.clear();
        by0_.clear();
        bx1_.clear();
        by1_.clear();
        setBounds(0);
        return;
    }
    // A dab inside the newest record: the merge would leave it as it is.
    if (damageInside(t, tiles_.back()))
        return;
    // Columns share their index with tiles_, handed-out records included, so the lengths have to
    // agree before the search.
    if (bx0_.size() != tiles_.size()) {
        wide_ = false;
        bx0_.clear();
        by0_.clear();
        bx1_.clear();
        by1_.clear();
        for (size_t i = 0; i < tiles_.size(); ++i)
            setBounds(i);
    }
    if (BypassIterateDamageRegion_) {
        tiles_.back() = damageUnion(tiles_.back(), t);
        setBounds(tiles_.size() - 1);
        return;
    }
    const int64_t tx0 = t.x, ty0 = t.y, tx1 = tx0 + t.nx, ty1 = ty0 + t.ny;
    const bool narrow = !wide_ && tx1 == int32_t(tx1) && ty1 == int32_t(ty1);
    // Skipping these records loses no merge: with a gap between them, the union is at least as
    // large as both areas together. Tiles 10 by 10 at x 0 and 12 need 220 against 200.
    auto apart = [&](size_t i) {
        return tx1 < bx0_[i] || ty1 < by0_[i] || (wide_ ? int64_t(tiles_[i].x) + tiles_[i].nx : bx1_[i]) < tx0 ||
               (wide_ ? int64_t(tiles_[i].y) + tiles_[i].ny : by1_[i]) < ty0;
    };
#if defined(__SSE2__)
    const bool lanes = narrow && blendSimdLevel() >= 1;
    // If t does not fit 32 bits these casts lose its value, but lanes is false then and they are
    // not compared.
    const __m128i qx0 = _mm_set1_epi32(int32_t(tx0)), qy0 = _mm_set1_epi32(int32_t(ty0));
    const __m128i qx1 = _mm_set1_epi32(int32_t(tx1)), qy1 = _mm_set1_epi32(int32_t(ty1));
    // Whether the four records before i are all apart from t.
    auto apart4 = [&](size_t i) {
        auto at = [i](const std::vector<int32_t>& v) {
            return _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.data() + i - 4));
        };
        const __m128i a = _mm_or_si128(_mm_cmplt_epi32(qx1, at(bx0_)), _mm_cmplt_epi32(qy1, at(by0_)));
        const __m128i b = _mm_or_si128(_mm_cmplt_epi32(at(bx1_), qx0), _mm_cmplt_epi32(at(by1_), qy0));
        return _mm_movemask_epi8(_mm_or_si128(a, b)) == 0xFFFF;
    };
#endif
#if defined(KR_DAMAGE_AVX2)
    const bool lanes8 = narrow && blendSimdLevel() >= 2;
#endif
    // Goes from newest to oldest in steps of eight, four or one, so the record found is the newest
    // that passes the merge test.
    for (size_t i = tiles_.size(); i > head_;) {
#if defined(KR_DAMAGE_AVX2)
        if (lanes8) {
            i = damageSkipApart8(bx0_.data(), by0_.data(), bx1_.data(), by1_.data(), head_, i, int32_t(tx0),
                                 int32_t(ty0), int32_t(tx1), int32_t(ty1));
            // Without this exit the single step below would move past head_ into records already
            // handed out.
            if (i == head_)
                break;
        }
#endif
#if defined(__SSE2__)
        if (lanes && i >= head_ + 4 && apart4(i)) {
            i -= 4;
            continue;
        }
#endif
        --i;
        if (apart(i))
            continue;
        ilTile& r = tiles_[i];
        const ilTile u = damageUnion(t, r);
        if (damageArea(r) + damageArea(t) > damageArea(u)) {
            r = u;
            // The record grew, so its columns must follow or later searches would skip it wrongly.
            setBounds(i);
            return;
        }
    }
    tiles_.push_back(t);
    setBounds(tiles_.size() - 1);
}
