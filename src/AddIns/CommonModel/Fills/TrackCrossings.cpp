// The tracks' crossing rules: a bundle's copies crossed with another curve
// as one track, each copy's crossing there taken once, in the junction the
// track's crossing lies in.
#include "AddIns/CommonModel/Fills/TrackCrossings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/Tracks.h"

namespace epCommonModel {

namespace {

// Whether the curve keeps within the reach of the other all the way from
// a to b.
bool keepsBeside(const CurveOcc& curve, double a, double b, const NurbsCurve& other, double reach)
{
    const int steps = 16;
    for (int i = 0; i <= steps; ++i)
        if (!(isectDistanceTo(other, isectPointOn(curve, a + (b - a) * i / steps)) <= reach))
            return false;
    return true;
}

// Whether the curve between a and b keeps within reach of one or another of
// the copies, from the middle out: a wide bundle crossed at an angle is
// passed by each copy in turn, never alongside one the whole way.
bool keepsBesideSome(const CurveOcc& curve, double a, double b, const std::vector<const CurveIntersectionUse*>& copies,
                     double reach)
{
    const int steps = 16;
    for (int j = 0; j <= steps; ++j) {
        const int i = steps / 2 + (j % 2 ? (j + 1) / 2 : -(j / 2));
        const krLinear::Point p = isectPointOn(curve, a + (b - a) * i / steps);
        bool near = false;
        for (size_t k = 0; k < copies.size() && !near; ++k) {
            const NurbsCurve* c = isectUsable(copies[k]->getCurveOcc());
            near = c && isectDistanceTo(*c, p) <= reach;
        }
        if (!near)
            return false;
    }
    return true;
}

// Whether the curve goes across the other at t rather than touching it:
// a little way either side of t it lies on either side of the other.
bool goesAcross(const CurveOcc& curve, double t, const NurbsCurve& other)
{
    const NurbsCurve* c = isectUsable(curve);
    double lo = 0, hi = 0;
    krLinear::Vector d(0, 0, 0);
    krLinear::Point p;
    if (!c || !isectDomain(curve, lo, hi) || !c->evalTangent(t, p, d))
        return true;
    const double speed = std::hypot(d[0], d[1]);
    if (!(speed > 0))
        return true;
    // Twice the tolerance along it, past the disk the two meet in.
    const double step = 2 * CurveIntersectionManager::m_diskTol / speed;
    const bool closed = isectClosed(curve);
    auto side = [&](double s) {
        if (closed)
            s = s < lo ? s + (hi - lo) : s > hi ? s - (hi - lo) : s;
        else
            s = std::max(lo, std::min(hi, s));
        krLinear::Point q, r;
        krLinear::Vector e(0, 0, 0);
        if (!c->evalPoint(s, q) || !other.evalTangent(other.project(q), r, e))
            return 0.0;
        return e[0] * (q[1] - r[1]) - e[1] * (q[0] - r[0]);
    };
    const double before = side(t - step), after = side(t + step);
    return !(before * after > 0);
}

// Whether a curve has two uses in the disk: a ring's seam, or a curve
// crossing itself there.
bool meetsItself(const CurveIntersection& disk)
{
    std::vector<std::pair<uintptr_t, uintptr_t>> curves;
    curves.reserve(static_cast<size_t>(disk.getUses().size()));
    for (const kr::Reference<CurveIntersectionUse>& use : disk.getUses())
        curves.emplace_back(reinterpret_cast<uintptr_t>(use->getCurveOcc().getEntity()),
                            reinterpret_cast<uintptr_t>(use->getCurveOcc().getOccurrence()));
    std::sort(curves.begin(), curves.end());
    return std::adjacent_find(curves.begin(), curves.end()) != curves.end();
}

// Splits a junction's uses into the two passes of a crossing by which
// way each runs there: a bundle crossing itself meets it on both.
bool twoPasses(const CurveIntersection& disk, std::vector<int>& pass)
{
    const int n = disk.getUses().size();
    std::vector<krLinear::Vector> way(static_cast<size_t>(n), krLinear::Vector(0, 0, 0));
    for (int i = 0; i < n; ++i) {
        const CurveOcc& curve = disk.getUses()[i]->getCurveOcc();
        const double t = disk.getUses()[i]->getParam();
        if (!isectUnitTangent(curve, t, way[static_cast<size_t>(i)]))
            return false;
        // Each a pass through, turning little about it: a ring's seam or
        // copies' corners meet at angles too, crossing nothing.
        const NurbsCurve* c = isectUsable(curve);
        double lo = 0, hi = 0;
        krLinear::Vector d(0, 0, 0), before(0, 0, 0), after(0, 0, 0);
        krLinear::Point p;
        if (!c || !isectDomain(curve, lo, hi) || !c->evalTangent(t, p, d) || !(std::hypot(d[0], d[1]) > 0))
            return false;
        const double step = 2 * CurveIntersectionManager::m_diskTol / std::hypot(d[0], d[1]);
        if (t - step <= lo || t + step >= hi || !isectUnitTangent(curve, t - step, before) ||
            !isectUnitTangent(curve, t + step, after) || before[0] * after[0] + before[1] * after[1] < 0.995)
            return false;
    }
    auto across = [&](size_t a, size_t b) { return std::fabs(way[a][0] * way[b][1] - way[a][1] * way[b][0]); };
    size_t far = 0;
    for (size_t i = 1; i < way.size(); ++i)
        if (across(0, i) > across(0, far))
            far = i;
    // Ten degrees apart at least: copies running side by side turn less.
    if (far == 0 || across(0, far) < 0.17)
        return false;
    pass.assign(static_cast<size_t>(n), 0);
    for (size_t i = 0; i < way.size(); ++i)
        pass[i] = across(0, i) > across(far, i) ? 1 : 0;
    return true;
}

// How long the curve is from a to b.
double lengthAlong(const CurveOcc& curve, double a, double b)
{
    const int steps = 16;
    double length = 0;
    for (int i = 1; i <= steps; ++i)
        length += (isectPointOn(curve, a + (b - a) * i / steps) - isectPointOn(curve, a + (b - a) * (i - 1) / steps)).length();
    return length;
}

// Whether two uses of a copy near each other are its one crossing of the
// other, taken into junctions either side of it: just outside them the copy
// lies on either side of the other. A copy that crosses in and out comes
// back to the side it came from; one whose uses are near only in the plane,
// the copy going far round between them, crosses twice.
bool oneCrossingAt(const CurveIntersectionUse& a, const CurveIntersectionUse& b, const NurbsCurve& other)
{
    const CurveOcc& curve = a.getCurveOcc();
    const NurbsCurve* c = isectUsable(curve);
    double lo = 0, hi = 0;
    if (!c || !isectDomain(curve, lo, hi))
        return false;
    const bool closed = isectClosed(curve);
    auto wrap = [&](double t) { return closed ? (t < lo ? t + (hi - lo) : t > hi ? t - (hi - lo) : t) : t; };
    double from = std::min(a.getParam(), b.getParam()), to = std::max(a.getParam(), b.getParam());
    // Round a ring's seam the short way.
    if (closed && to - from > (hi - lo) / 2) {
        std::swap(from, to);
        to += hi - lo;
    }
    krLinear::Point p, q;
    if (!c->evalPoint(wrap(from), p) || !c->evalPoint(wrap(to), q) || (q - p).length() > 12 * kNearCopy)
        return false;
    double along = 0;
    krLinear::Point was = p, at;
    for (int i = 1; i <= 16 && along <= 12 * kNearCopy; ++i, was = at) {
        if (!c->evalPoint(wrap(from + (to - from) * i / 16), at))
            return false;
        along += (at - was).length();
    }
    if (along > 12 * kNearCopy)
        return false;
    auto sideAt = [&](double t, krLinear::Vector& d) {
        krLinear::Point x, r;
        krLinear::Vector e(0, 0, 0);
        if (!c->evalTangent(wrap(t), x, d) || !other.evalTangent(other.project(x), r, e))
            return 0.0;
        return e[0] * (x[1] - r[1]) - e[1] * (x[0] - r[0]);
    };
    // Twice the tolerance along it beyond each, past the junctions.
    krLinear::Vector d(0, 0, 0);
    sideAt(from, d);
    const double speedFrom = std::hypot(d[0], d[1]);
    sideAt(to, d);
    const double speedTo = std::hypot(d[0], d[1]);
    if (!(speedFrom > 0) || !(speedTo > 0))
        return false;
    const double tol = 2 * CurveIntersectionManager::m_diskTol;
    double before = from - tol / speedFrom, after = to + tol / speedTo;
    if (!closed) {
        before = std::max(lo, before);
        after = std::min(hi, after);
    }
    return sideAt(before, d) * sideAt(after, d) < 0;
}

// Whether a copy's use at a junction is where it meets the other there:
// alone, the other is all it meets; with a third curve in the junction
// (`thirds`, the junction's uses of neither the other nor the copies), a
// use nearer that curve than the other is where the copy crosses that one.
bool meetsTheOtherAt(const CurveIntersectionUse& u, const std::vector<const CurveIntersectionUse*>& thirds,
                     const NurbsCurve& on)
{
    const krLinear::Point x = isectPointOn(u.getCurveOcc(), u.getParam());
    krLinear::Point r;
    if (!on.evalPoint(on.project(x), r))
        return false;
    const double toOther = (x - r).length();
    for (const CurveIntersectionUse* w : thirds) {
        const NurbsCurve* c = isectUsable(w->getCurveOcc());
        krLinear::Point s;
        if (c && c->evalPoint(c->project(x), s) && (x - s).length() < toOther)
            return false;
    }
    return true;
}

// The uses of a junction on neither the other curve nor the copies: a
// wide bundle's junction holds hundreds of copies' uses.
std::vector<const CurveIntersectionUse*> thirdsAt(const CurveIntersection& disk, const CurveOcc& other,
                                                  const std::vector<const CurveIntersectionUse*>& copies)
{
    const std::unordered_set<const CurveIntersectionUse*> ofCopies(copies.begin(), copies.end());
    std::vector<const CurveIntersectionUse*> out;
    for (const kr::Reference<CurveIntersectionUse>& w : disk.getUses())
        if (!sameCurve(w->getCurveOcc(), other) && !ofCopies.count(w.get()))
            out.push_back(w.get());
    return out;
}

}  // namespace

void CurveIntersectionManager::crossTracksOnce()
{
    if (!m_groupCopies)
        return;
    auto trackOf = [this](const CurveOcc& curve) -> uint64_t {
        const CurveIntersections* r = findIntersections(curve);
        return r ? m_tracks->copiedTrack(*r) : 0;
    };
    // Each disk where copies on one track meet one other curve and nothing
    // else, and the disks where any copy of it meets that curve: by the
    // track and the other curve, with where the other passes each.
    struct Meeting {
        CurveIntersection* disk;
        double t;
        const CurveIntersectionUse* copy;
        bool alone;
        // The copies' uses there.
        std::vector<const CurveIntersectionUse*> copies;
        // Where the track crosses itself: the other is a copy's one pass,
        // the copies' uses those on the other pass.
        bool self = false;
    };
    // Keyed by the other's record key: in the same order in every run.
    struct Meetings {
        const CurveIntersections* other = nullptr;
        std::vector<Meeting> m;
    };
    std::map<std::pair<uint64_t, std::pair<uint64_t, uint64_t>>, Meetings> meetings;
    // Nothing changed since the last look: no meeting came that would go
    // into another junction.
    bool any = m_resolveAll;
    for (int i = 0; i < m_disks.size() && !any; ++i)
        any = m_disks[i] && m_disks[i]->m_changed > m_tracksCrossed;
    m_tracksCrossed = m_clock;
    if (!any)
        return;
    std::vector<uint64_t> tracks;
    std::vector<const CurveIntersections*> records;
    for (const kr::Reference<CurveIntersection>& disk : m_disks) {
        if (!disk || disk->m_uses.size() < 2)
            continue;
        const int n = disk->m_uses.size();
        tracks.assign(static_cast<size_t>(n), 0);
        records.assign(static_cast<size_t>(n), nullptr);
        uint64_t track = 0;
        const CurveIntersectionUse* copy = nullptr;
        for (int i = 0; i < n; ++i) {
            const CurveIntersections* r = findIntersections(disk->m_uses[i]->getCurveOcc());
            records[static_cast<size_t>(i)] = r;
            tracks[static_cast<size_t>(i)] =
                r ? m_tracks->copiedTrack(*r) : 0;
            if (!track && tracks[static_cast<size_t>(i)]) {
                track = tracks[static_cast<size_t>(i)];
                copy = disk->m_uses[i].get();
            }
        }
        if (!track)
            continue;
        // A bundle crossing itself: each copy's pass through it crosses the
        // copies' other pass, as another curve would.
        std::vector<int> pass;
        if (std::count(tracks.begin(), tracks.end(), track) == n) {
            if (!twoPasses(*disk, pass))
                continue;
            for (int g = 0; g < 2; ++g) {
                std::vector<const CurveIntersectionUse*> copies;
                for (int i = 0; i < n; ++i)
                    if (pass[static_cast<size_t>(i)] != g)
                        copies.push_back(disk->m_uses[i].get());
                for (int i = 0; i < n; ++i)
                    if (pass[static_cast<size_t>(i)] == g && records[static_cast<size_t>(i)]) {
                        const CurveIntersections* r = records[static_cast<size_t>(i)];
                        Meetings& ms = meetings[{track, r->m_key}];
                        ms.other = r;
                        ms.m.push_back({disk.get(), disk->m_uses[i]->getParam(), copies.front(), true, copies, true});
                    }
            }
            continue;
        }
        std::vector<const CurveIntersectionUse*> copies;
        for (int i = 0; i < n; ++i)
            if (tracks[static_cast<size_t>(i)] == track)
                copies.push_back(disk->m_uses[i].get());
        const CurveIntersectionUse* other = nullptr;
        bool alone = true;
        for (int i = 0; i < n; ++i) {
            const CurveIntersectionUse* use = disk->m_uses[i].get();
            if (tracks[static_cast<size_t>(i)] == track)
                continue;
            if (!other)
                other = use;
            else if (!sameCurve(other->getCurveOcc(), use->getCurveOcc()) || other->getParam() != use->getParam())
                alone = false;
            if (const CurveIntersections* r = records[static_cast<size_t>(i)]) {
                Meetings& ms = meetings[{track, r->m_key}];
                ms.other = r;
                ms.m.push_back({disk.get(), use->getParam(), copy, false, copies});
            }
        }
        if (const CurveIntersections* r = other && alone ? findIntersections(other->getCurveOcc()) : nullptr)
            meetings[{track, r->m_key}].m.back().alone = true;
    }
    struct Move {
        kr::Reference<CurveIntersection> from, to;
        uint64_t track;
        bool self;
    };
    std::vector<Move> moves;
    // The copies of each chain, each once: every crossing of a chain joins
    // the same ones, and a bundle of a hundred copies has thousands.
    std::vector<std::vector<CurveOcc>> chainCopies;
    struct Join {
        kr::Reference<CurveIntersection> to;
        size_t copies;
    };
    std::vector<Join> joins;
    for (auto& entry : meetings) {
        std::vector<Meeting>& m = entry.second.m;
        if (m.size() < 2)
            continue;
        const CurveOcc& other = entry.second.other->getBaseCurve();
        std::sort(m.begin(), m.end(), [](const Meeting& a, const Meeting& b) { return a.t < b.t; });
        // Meetings along the other curve, each next one reached keeping
        // beside a copy, are a chain: the gap between two copies is at
        // most twice the tolerance, so the other keeps that near the one
        // it meets between.
        const NurbsCurve* on = isectUsable(other);
        if (!on)
            continue;
        std::vector<char> linked(m.size(), 0);
        for (size_t b = 1; b < m.size(); ++b) {
            // A copy's pass across its bundle's other meets it at junctions
            // along the pass, not at ones round the loop between.
            if (m[b].self || m[b - 1].self) {
                linked[b] = m[b].self && m[b - 1].self &&
                            lengthAlong(other, m[b - 1].t, m[b].t) <= 12 * kNearCopy;
                continue;
            }
            const NurbsCurve* copy = isectUsable(m[b].copy->getCurveOcc());
            linked[b] = copy && keepsBeside(other, m[b - 1].t, m[b].t, *copy, 2.5 * kNearCopy);
            // Only junctions a bundle's crossing can have split between
            // are looked at so: those of its crossings elsewhere along
            // the other lie far apart.
            if (!linked[b] && (m[b].disk->m_point - m[b - 1].disk->m_point).length() <= 12 * kNearCopy) {
                std::vector<const CurveIntersectionUse*> both(m[b - 1].copies);
                both.insert(both.end(), m[b].copies.begin(), m[b].copies.end());
                linked[b] = keepsBesideSome(other, m[b - 1].t, m[b].t, both, 2.5 * kNearCopy);
            }
        }
        for (size_t a = 0; a < m.size();) {
            size_t e = a + 1;
            while (e < m.size() && linked[e])
                ++e;
            if (e - a < 2) {
                a = e;
                continue;
            }
            // In a chain each copy crosses once a crossing: a curve that
            // runs along a side within the tolerance and crosses the ring
            // at either end of it crosses it twice, in and out, and the
            // crossings split where a copy crosses again. A meeting where
            // no copy goes across is a touch: a corner of some copies
            // within the tolerance of the other, the others' not, touches
            // it beside where they all cross it, and goes with them; one
            // of every copy is the one stroke's own touch, and stays.
            std::vector<int> crossing(e - a, -1);
            std::vector<size_t> starts;
            // A copy's one crossing can lie in two junctions of the chain,
            // its uses there either side of where it goes across: no copy
            // crossing again. Only its uses where it meets the other count.
            std::vector<std::unordered_map<const void*, std::vector<const CurveIntersectionUse*>>> crossers;
            std::unordered_set<const void*> inChain;
            std::vector<const CurveIntersectionUse*> across;
            std::vector<char> meetsOther;
            // Where a third curve crosses the other among the copies'
            // crossings of it, the bundle crosses both there as one
            // stroke: its copies' uses in that junction cross the other too.
            bool third = false;
            for (size_t k = a; k < e; ++k)
                third = third || (!m[k].self && !m[k].alone);
            // Only a bundle wider than the tolerance has a copy's one
            // crossing split so: copies within it of one another crossing
            // shallowly lie in junctions a little apart along the other,
            // and one that comes to it again there crosses again.
            std::vector<CurveIntersections*> copyRecords;
            for (size_t k = a; k < e; ++k)
                for (const CurveIntersectionUse* u : m[k].copies)
                    copyRecords.push_back(findIntersections(u->getCurveOcc()));
            const bool wide = m_tracks->holdsApart(copyRecords, 3 * kNearCopy);
            third = third && wide;
            std::vector<std::vector<const CurveIntersectionUse*>> thirds(e - a);
            for (size_t k = a; k < e && third; ++k)
                if (!m[k].self && !m[k].alone)
                    thirds[k - a] = thirdsAt(*m[k].disk, other, m[k].copies);
            double first = std::numeric_limits<double>::infinity(), last = -first;
            for (size_t k = a; k < e && third; ++k)
                for (const CurveIntersectionUse* u : m[k].copies)
                    if (!m[k].self && (m[k].alone || meetsTheOtherAt(*u, thirds[k - a], *on))) {
                        const double t = on->project(isectPointOn(u->getCurveOcc(), u->getParam()));
                        first = std::min(first, t);
                        last = std::max(last, t);
                    }
            std::vector<char> amid(e - a, 0);
            for (size_t k = a; k < e && third; ++k)
                for (const CurveIntersectionUse* w : thirds[k - a]) {
                    const double t = on->project(isectPointOn(w->getCurveOcc(), w->getParam()));
                    amid[k - a] = amid[k - a] || (first < t && t < last);
                }
            for (size_t k = a; k < e; ++k) {
                across.clear();
                meetsOther.clear();
                for (const CurveIntersectionUse* u : m[k].copies) {
                    inChain.insert(u->getCurveOcc().getEntity());
                    // A junction that took in copies' crossings crosses,
                    // though a copy's use there is its corner's.
                    if (m[k].self || !m[k].alone || m[k].disk->m_crossReach > 0 || goesAcross(u->getCurveOcc(), u->getParam(), *on))
                        across.push_back(u);
                }
                if (across.empty())
                    continue;
                for (const CurveIntersectionUse* u : across)
                    meetsOther.push_back(wide && !m[k].self &&
                                         (m[k].alone || amid[k - a] || meetsTheOtherAt(*u, thirds[k - a], *on)));
                bool again = crossers.empty();
                for (size_t i = 0; i < across.size() && !again; ++i) {
                    auto before = crossers.back().find(across[i]->getCurveOcc().getEntity());
                    if (before == crossers.back().end())
                        continue;
                    again = true;
                    for (size_t j = 0; j < before->second.size() && again && meetsOther[i]; ++j)
                        again = !oneCrossingAt(*before->second[j], *across[i], *on);
                }
                if (again) {
                    starts.push_back(k);
                    crossers.emplace_back();
                }
                for (size_t i = 0; i < across.size(); ++i) {
                    std::vector<const CurveIntersectionUse*>& uses = crossers.back()[across[i]->getCurveOcc().getEntity()];
                    if (meetsOther[i])
                        uses.push_back(across[i]);
                }
                crossing[k - a] = static_cast<int>(starts.size()) - 1;
            }
            // Each touch by some of the chain's copies with the crossing
            // nearest along the other.
            for (size_t k = a; k < e; ++k) {
                if (crossing[k - a] >= 0 || m[k].copies.size() >= inChain.size())
                    continue;
                int best = -1;
                for (size_t j = a; j < e; ++j)
                    if (crossing[j - a] >= 0 &&
                        (best < 0 || std::fabs(m[j].t - m[k].t) < std::fabs(m[static_cast<size_t>(best)].t - m[k].t)))
                        best = static_cast<int>(j);
                if (best >= 0)
                    crossing[k - a] = crossing[static_cast<size_t>(best) - a];
            }
            const size_t ownCopies = chainCopies.size();
            for (int c = 0; c < static_cast<int>(starts.size()); ++c) {
                // The junction the others go to: one where the other meets
                // more, else the one nearest the middle of theirs, whatever
                // order the curves came in.
                krLinear::Point mid(0, 0, 0);
                int count = 0;
                for (size_t k = a; k < e; ++k)
                    if (crossing[k - a] == c) {
                        mid = mid + (m[k].disk->m_point - krLinear::Point(0, 0, 0));
                        ++count;
                    }
                // A crossing of one meeting is still the chain's: the
                // copies that only touch the other beside it, or pass it
                // by, cross there as a whole.
                mid = krLinear::Point(0, 0, 0) + (mid - krLinear::Point(0, 0, 0)) * (1.0 / count);
                // A junction where a curve meets itself, a ring's seam,
                // stays where it is: moved, its ends would hang free
                // beside the other. So does one where the other meets
                // more.
                std::vector<char> stays(e - a, 0);
                for (size_t k = a; k < e; ++k)
                    stays[k - a] = crossing[k - a] == c && !m[k].self && (!m[k].alone || meetsItself(*m[k].disk));
                size_t home = e;
                for (size_t k = a; k < e; ++k)
                    if (crossing[k - a] == c &&
                        (home == e || (!stays[home - a] && stays[k - a]) ||
                         (stays[home - a] == stays[k - a] &&
                          ((m[home].alone && !m[k].alone) ||
                           (m[home].alone == m[k].alone &&
                            isectNearerTo(mid, m[k].disk->m_point, m[home].disk->m_point))))))
                        home = k;
                for (size_t k = a; k < e; ++k)
                    if (crossing[k - a] == c && !stays[k - a] && m[k].disk != m[home].disk)
                        moves.push_back({kr::Reference<CurveIntersection>(m[k].disk),
                                         kr::Reference<CurveIntersection>(m[home].disk), entry.first.first,
                                         m[k].self});
                // Crossing itself, every copy's uses are moved, each pass's.
                if (m[a].self)
                    continue;
                // The chain's other copies that pass within their reach of
                // it: one stroke, it crosses there as a whole.
                if (ownCopies == chainCopies.size()) {
                    std::unordered_set<std::pair<const void*, const void*>, Lookup> listed;
                    std::vector<CurveOcc> copies;
                    for (size_t k = a; k < e; ++k)
                        for (const CurveIntersectionUse* u : m[k].copies)
                            if (listed.insert({u->getCurveOcc().getEntity(), u->getCurveOcc().getOccurrence()}).second)
                                copies.push_back(u->getCurveOcc());
                    m_chainCopiesListed += copies.size();
                    ++m_chainsListed;
                    chainCopies.push_back(std::move(copies));
                }
                joins.push_back({kr::Reference<CurveIntersection>(m[home].disk), ownCopies});
            }
            a = e;
        }
    }
    // Where a bundle crosses itself the chains of its copies' passes
    // overlap, each with its own home: the junctions they join all go into
    // the one of them the most pass through.
    {
        std::unordered_map<CurveIntersection*, CurveIntersection*> joined;
        auto root = [&joined](CurveIntersection* disk) {
            for (auto it = joined.find(disk); it != joined.end(); it = joined.find(disk))
                disk = it->second;
            return disk;
        };
        std::vector<Move> own;
        for (const Move& move : moves)
            if (move.self)
                own.push_back(move);
        for (const Move& move : own) {
            CurveIntersection* a = root(move.from.get());
            CurveIntersection* b = root(move.to.get());
            if (a == b)
                continue;
            // Ties by place: the same in every run.
            const bool toB = b->m_uses.size() > a->m_uses.size() ||
                             (b->m_uses.size() == a->m_uses.size() &&
                              isectNearerTo(krLinear::Point(0, 0, 0), b->m_point, a->m_point));
            joined[toB ? a : b] = toB ? b : a;
        }
        moves.erase(std::remove_if(moves.begin(), moves.end(), [](const Move& m) { return m.self; }), moves.end());
        for (const Move& move : own)
            for (CurveIntersection* d : {move.from.get(), move.to.get()})
                if (root(d) != d)
                    moves.push_back({kr::Reference<CurveIntersection>(d), kr::Reference<CurveIntersection>(root(d)),
                                     move.track, true});
    }
    // Each copy meets the other at the junction it goes to where it passes
    // nearest; the disk left behind dissolves.
    for (const Move& move : moves) {
        CurveIntersection* from = move.from.get();
        CurveIntersection* to = move.to.get();
        if (from->m_slot < 0 || to->m_slot < 0 || from == to)
            continue;
        const kr::vector<kr::Reference<CurveIntersectionUse>> uses(from->m_uses);
        to->m_crossReach = std::max(to->m_crossReach, (from->m_point - to->m_point).length() + m_diskTol);
        std::vector<CurveOcc> touched;
        for (const kr::Reference<CurveIntersectionUse>& use : uses) {
            touched.push_back(use->getCurveOcc());
            from->removeUse(use);
        }
        // A copy crossing its own bundle passes the junction twice: each
        // use goes over on its own pass.
        for (int i = 0; move.self && i < uses.size(); ++i) {
            const CurveOcc& curve = uses[i]->getCurveOcc();
            if (!isectUsable(curve) || trackOf(curve) != move.track)
                continue;
            const double reach = 2 * ((from->m_point - to->m_point).length() + m_diskTol);
            kr::Reference<CurveIntersectionUse> use;
            to->findOrAddUse(use, curve, isectProjectNear(curve, uses[i]->getParam(), to->m_point, reach));
        }
        for (const CurveOcc& curve : touched) {
            if (move.self)
                break;
            const NurbsCurve* c = isectUsable(curve);
            bool in = false;
            for (const kr::Reference<CurveIntersectionUse>& use : to->m_uses)
                in = in || sameCurve(use->getCurveOcc(), curve);
            if (!c || in || trackOf(curve) != move.track)
                continue;
            kr::Reference<CurveIntersectionUse> use;
            to->findOrAddUse(use, curve, c->project(to->m_point));
        }
        for (const CurveOcc& curve : touched)
            curveModified(curve);
    }
    for (const Join& join : joins) {
        CurveIntersection* to = join.to.get();
        if (to->m_slot < 0)
            continue;
        for (const CurveOcc& curve : chainCopies[join.copies]) {
            const NurbsCurve* c = isectUsable(curve);
            bool in = false;
            for (const kr::Reference<CurveIntersectionUse>& use : to->m_uses)
                in = in || sameCurve(use->getCurveOcc(), curve);
            if (!c || in || !(isectDistanceTo(*c, to->m_point) < 2 * kNearCopy))
                continue;
            kr::Reference<CurveIntersectionUse> use;
            to->findOrAddUse(use, curve, c->project(to->m_point));
            curveModified(curve);
        }
    }
}

}  // namespace epCommonModel
