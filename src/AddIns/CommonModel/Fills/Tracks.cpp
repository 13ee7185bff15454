#include "AddIns/CommonModel/Fills/Tracks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/CurveIntersections.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "Base/Linear/Tolerance.h"

namespace epCommonModel {

namespace {

// Cells of the centres of the tracks' splines, far wider than that reach.
const double kTrackCell = 1.0;

}  // namespace

// A cell index kept in 32 bits; clamping keeps neighbours neighbours.
int64_t isectCell(double v, double size)
{
    const double c = std::floor(v / size);
    const double lim = static_cast<double>(std::numeric_limits<int32_t>::max());
    return static_cast<int64_t>(c < -lim ? -lim : c > lim ? lim : c);
}

uint64_t isectCellKey(int64_t ix, int64_t iy)
{
    return (static_cast<uint64_t>(static_cast<uint32_t>(static_cast<int32_t>(ix))) << 32) |
           static_cast<uint64_t>(static_cast<uint32_t>(static_cast<int32_t>(iy)));
}

// The bits of a coordinate, both zeros alike: equal values hash alike.
uint64_t isectBits(double v)
{
    if (v == 0)
        v = 0;
    uint64_t b = 0;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

uint64_t isectMix(uint64_t h, uint64_t v)
{
    return h ^ (v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2));
}

namespace {

// Two control points within `apart` of each other, by distance: every
// point of a spline is a blend of its control points, so copies whose
// points keep so near stay that near all along, turned any way.
bool isectNearPoints(const double* p, const double* q, int dim, double apart)
{
    double d2 = 0;
    for (int k = 0; k < dim; ++k)
        d2 += (p[k] - q[k]) * (p[k] - q[k]);
    return d2 <= apart * apart;
}

// Whether b's points lie within `apart` of a's at the same parameter
// (mirrored where reversed) all along: curved copies whose control points
// lie further apart than that can still blend to points that near. Read
// at many places on each span; the two share their knots. A polyline's
// points lie farthest apart at its corners, its control points.
bool nearAllAlong(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b, bool reversed, double apart)
{
    if (a.degree < 2 || a.rational || a.dim < 2 || a.dim > 4)
        return false;
    const double lo = a.knot(0), hi = a.knot(a.numSpans);
    const int perSpan = 8 * (a.degree + 1);
    double p[4] = {0, 0, 0, 0}, q[4] = {0, 0, 0, 0};
    for (int i = 0; i < a.numSpans; ++i) {
        const double k0 = a.knot(i), k1 = a.knot(i + 1);
        if (!(k1 > k0))
            continue;
        for (int j = 0; j <= perSpan; ++j) {
            const double u = k0 + (k1 - k0) * j / perSpan;
            a.eval(u, p);
            b.eval(reversed ? std::clamp((lo + hi) - u, lo, hi) : u, q);
            if (!isectNearPoints(p, q, a.dim, apart))
                return false;
        }
    }
    return true;
}

}  // namespace

// Whether b is a's spline, or with reversed a's drawn the other way round,
// over the same knots with each point lying within `apart` of a's at the
// same parameter (none: the same control points backwards over the knots
// mirrored in the domain). Control points moved by at most that keep it
// so (the basis functions are positive and sum to one); those moved by up
// to twice that are read along the curves. Rational ones only as exact
// copies.
bool isectNearSpline(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b, bool reversed, double apart)
{
    if (a.degree != b.degree || a.numSpans != b.numSpans || a.form != b.form || a.dim != b.dim || a.dimh != b.dimh ||
        a.rational != b.rational || !a.cvs || !b.cvs || !a.knotBase || !b.knotBase || a.numSpans < 1)
        return false;
    if (a.rational)
        apart = 0;
    const int n = a.getNumCVs();
    bool pointsNear = true;
    for (int j = 0; j < n; ++j)
        if (!isectNearPoints(a.CV(j), b.CV(reversed ? n - 1 - j : j), a.dimh, apart)) {
            pointsNear = false;
            if (!isectNearPoints(a.CV(j), b.CV(reversed ? n - 1 - j : j), a.dimh, 2 * apart))
                return false;
        }
    const double lo = a.knot(0), hi = a.knot(a.numSpans);
    // Mirrored knots may round differently, by far less than any place.
    const double slack = reversed ? 1e-14 * (std::fabs(lo) + std::fabs(hi) + 1.0) : 0.0;
    for (int i = -a.degree; i <= a.numSpans + a.degree; ++i) {
        const double k = reversed ? (lo + hi) - a.knot(a.numSpans - i) : a.knot(i);
        if (!(std::fabs(k - b.knot(i)) <= slack))
            return false;
    }
    return pointsNear || nearAllAlong(a, b, reversed, apart);
}

bool isectSameSpline(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b, bool reversed)
{
    return isectNearSpline(a, b, reversed, 0.0);
}

namespace {

// A closed polyline: of degree one, its last corner its first. Its shape
// is its corners in turn, wherever it starts and whichever way it runs.
bool isectClosedPolyline(const krNUX::nuxCompactSpline& s)
{
    const int n = s.getNumCVs();
    if (s.degree != 1 || s.rational || n < 4 || !s.cvs || s.dimh < 2)
        return false;
    for (int k = 0; k < s.dimh; ++k)
        if (s.CV(0)[k] != s.CV(n - 1)[k])
            return false;
    return true;
}

// Whether b is a's closed polyline started at any corner, either way
// round, each corner moved by at most `apart`.
bool isectNearRing(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b, double apart)
{
    if (!isectClosedPolyline(a) || !isectClosedPolyline(b) || a.getNumCVs() != b.getNumCVs() || a.dimh != b.dimh)
        return false;
    const int m = a.getNumCVs() - 1;
    auto near = [&](int i, int j) { return isectNearPoints(a.CV(i), b.CV(j), a.dimh, apart); };
    for (int start = 0; start < m; ++start) {
        if (!near(0, start))
            continue;
        for (const int step : {1, m - 1}) {
            bool all = true;
            for (int i = 1; i < m && all; ++i)
                all = near(i, (start + step * i) % m);
            if (all)
                return true;
        }
    }
    return false;
}

}  // namespace

// Whether b runs along a within `apart` all the way, as a copy of it:
// the same spline either way round, or the same ring moved a little from
// any corner. A ring drawn again exactly from another corner is crossed
// pair by pair: the kernel meets its corners exactly, where a seam of its
// own beside another stroke would join that stroke.
bool isectNearTrack(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b, double apart)
{
    return isectNearSpline(a, b, false, apart) || isectNearSpline(a, b, true, apart) ||
           (isectNearRing(a, b, apart) && !isectNearRing(a, b, 0.0));
}

namespace {

// Where a spline's control points lie on average, whichever way it runs
// (a closed polyline's first corner counted once, wherever it starts).
bool isectCentre(const krNUX::nuxCompactSpline& s, double& x, double& y)
{
    const int n = isectClosedPolyline(s) ? s.getNumCVs() - 1 : s.getNumCVs();
    if (n < 1 || s.dimh < 2)
        return false;
    x = y = 0;
    for (int j = 0; j < n; ++j) {
        x += s.CV(j)[0];
        y += s.CV(j)[1];
    }
    x /= n;
    y /= n;
    return std::isfinite(x) && std::isfinite(y);
}

}  // namespace

namespace {

// The curve's spline where it has one to measure.
const krNUX::nuxCompactSpline* splineOf(const CurveIntersections& record)
{
    const NurbsCurve* c = record.getBaseCurve().getEntity();
    if (!c || !c->isValid() || !c->getSpline().cvs || !c->getSpline().knotBase)
        return nullptr;
    return &c->getSpline();
}

}  // namespace

namespace {

// What copies share before they are measured at all (see isectNearSpline):
// the cells of the groups' centres are told apart by it.
uint64_t shapeHead(const krNUX::nuxCompactSpline& s)
{
    const uint64_t head = isectMix(isectMix(0, static_cast<uint64_t>(s.degree)), static_cast<uint64_t>(s.numSpans));
    return isectMix(isectMix(head, static_cast<uint64_t>(s.form)), static_cast<uint64_t>(s.dimh * 2 + (s.rational ? 1 : 0)));
}

uint64_t centreCell(uint64_t head, double x, double y)
{
    return isectMix(head, isectCellKey(isectCell(x, kTrackCell), isectCell(y, kTrackCell)));
}

// The cells about (x, y) to `reach`, for splines of one head.
template <typename Visit>
void cellsAbout(uint64_t head, double x, double y, double reach, Visit&& visit)
{
    for (int64_t ix = isectCell(x - reach, kTrackCell); ix <= isectCell(x + reach, kTrackCell); ++ix)
        for (int64_t iy = isectCell(y - reach, kTrackCell); iy <= isectCell(y + reach, kTrackCell); ++iy)
            visit(isectMix(head, isectCellKey(ix, iy)));
}

// Whether copies near a and near b may lie within the reach of each other,
// a and b lying within `apart` of each other: a ring drawn again exactly
// from another corner too (its copies may join others that it does not).
bool mayMeet(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b, double apart)
{
    return isectNearSpline(a, b, false, apart) || isectNearSpline(a, b, true, apart) || isectNearRing(a, b, apart);
}

// Splines whose centres tie (a stroke and the same drawn the other way
// round) ordered by their control points: -1, 0 or 1.
int shapeOrder(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b)
{
    const int na = a.getNumCVs(), nb = b.getNumCVs();
    if (na != nb)
        return na < nb ? -1 : 1;
    if (a.dimh != b.dimh)
        return a.dimh < b.dimh ? -1 : 1;
    for (int j = 0; j < na; ++j)
        for (int k = 0; k < a.dimh; ++k)
            if (a.CV(j)[k] != b.CV(j)[k])
                return a.CV(j)[k] < b.CV(j)[k] ? -1 : 1;
    return 0;
}

const size_t kNone = std::numeric_limits<size_t>::max();
const size_t kMany = kNone - 1;

// One of the two sides of a map from old groups to new ones: kMany where
// a group's records went to (or came from) more than one.
void noteOnce(size_t& seen, size_t g)
{
    seen = seen == kNone || seen == g ? g : kMany;
}

}  // namespace

uint64_t CurveTracks::trackOf(CurveIntersections& record)
{
    if (record.m_trackKnown)
        return record.m_track;
    record.m_track = 0;
    settle({&record});
    return record.m_trackKnown ? record.m_track : 0;
}

bool CurveTracks::placedBefore(const CurveIntersections& a, const CurveIntersections& b)
{
    if (a.m_place[0] != b.m_place[0])
        return a.m_place[0] < b.m_place[0];
    if (a.m_place[1] != b.m_place[1])
        return a.m_place[1] < b.m_place[1];
    if (&a != &b) {
        const krNUX::nuxCompactSpline* sa = splineOf(a);
        const krNUX::nuxCompactSpline* sb = splineOf(b);
        const int order = sa && sb ? shapeOrder(*sa, *sb) : 0;
        if (order != 0)
            return order < 0;
    }
    return a.m_key < b.m_key;
}

void CurveTracks::settle(std::vector<CurveIntersections*> records)
{
    std::vector<CurveIntersections*> all;
    for (CurveIntersections* r : records) {
        if (r->m_trackKnown)
            continue;
        r->m_track = 0;
        const krNUX::nuxCompactSpline* spline = splineOf(*r);
        if (spline && isectCentre(*spline, r->m_place[0], r->m_place[1]))
            all.push_back(r);
    }
    std::vector<CurveIntersections*> regroup;
    regroup.swap(m_regroup);
    if (all.empty() && regroup.empty())
        return;
    // The bundles a new copy may join: those with a group whose first lies
    // within twice the reach of it (its copies lie within the reach of that
    // first), and its centre within twice that of the copy's.
    std::vector<CurveTrack*> bundles;
    const double link = 4 * kNearCopy * 1.01;
    for (CurveIntersections* r : all) {
        const krNUX::nuxCompactSpline& s = *splineOf(*r);
        cellsAbout(shapeHead(s), r->m_place[0], r->m_place[1], link, [&](uint64_t key) {
            const auto cell = m_tracks.find(key);
            if (cell != m_tracks.end())
                for (const std::unique_ptr<CurveTrack>& t : cell->second)
                    if (mayMeet(t->spline, s, 2 * kNearCopy))
                        bundles.push_back(t->bundle);
        });
    }
    for (CurveIntersections* r : regroup)
        if (r->m_trackKnown && r->m_nearTrack)
            bundles.push_back(r->m_nearTrack->bundle);
    std::sort(bundles.begin(), bundles.end());
    bundles.erase(std::unique(bundles.begin(), bundles.end()), bundles.end());
    for (CurveTrack* b : bundles)
        for (CurveTrack* t : b->bundled)
            all.insert(all.end(), t->records.begin(), t->records.end());
    partition(std::move(all));
}

void CurveTracks::partition(std::vector<CurveIntersections*> all)
{
    std::sort(all.begin(), all.end(),
              [](const CurveIntersections* a, const CurveIntersections* b) { return placedBefore(*a, *b); });
    all.erase(std::unique(all.begin(), all.end()), all.end());
    const size_t n = all.size();
    // What each record was on before: its group and its bundle's number.
    std::vector<CurveTrack*> old;
    std::vector<CurveTrack::Seam> seams;
    std::unordered_map<const CurveTrack*, size_t> oldIndex;
    std::vector<size_t> wasGroup(n, kNone);
    std::vector<uint64_t> wasTrack(n, 0);
    std::vector<const krNUX::nuxCompactSpline*> splines(n);
    for (size_t i = 0; i < n; ++i) {
        CurveIntersections* r = all[i];
        splines[i] = splineOf(*r);
        if (!r->m_trackKnown || !r->m_nearTrack)
            continue;
        CurveTrack* bundle = r->m_nearTrack->bundle;
        if (!oldIndex.count(bundle)) {
            for (CurveTrack* t : bundle->bundled)
                if (oldIndex.emplace(t, old.size()).second)
                    old.push_back(t);
            for (const CurveTrack::Seam& seam : bundle->seams)
                if (seam.first)
                    seams.push_back(seam);
        }
        wasGroup[i] = oldIndex[r->m_nearTrack];
        wasTrack[i] = r->m_track;
    }
    // Groups in order of place: each copy joins the first group whose first
    // copy it lies near, or starts one.
    struct Group {
        size_t first;
        std::vector<size_t> members;
    };
    std::vector<Group> groups;
    std::vector<size_t> groupOf(n, kNone);
    std::unordered_map<uint64_t, std::vector<size_t>> cells;
    // A copy's control points lie within twice the copies' reach of the
    // first's, and so does its centre.
    const double reach = 2 * kNearCopy * 1.01;
    for (size_t i = 0; i < n; ++i) {
        if (!splines[i])
            continue;
        const krNUX::nuxCompactSpline& s = *splines[i];
        const uint64_t head = shapeHead(s);
        size_t own = kNone;
        cellsAbout(head, all[i]->m_place[0], all[i]->m_place[1], reach, [&](uint64_t key) {
            const auto cell = cells.find(key);
            if (cell != cells.end())
                for (const size_t g : cell->second)
                    if (g < own && isectNearTrack(*splines[groups[g].first], s, kNearCopy))
                        own = g;
        });
        if (own == kNone) {
            own = groups.size();
            groups.push_back({i, {}});
            cells[centreCell(head, all[i]->m_place[0], all[i]->m_place[1])].push_back(own);
        }
        groups[own].members.push_back(i);
        groupOf[i] = own;
    }
    // Bundles: groups one of whose copies lies within the reach of one of
    // another's, chained. Their firsts lie within three reaches of each
    // other, their centres within twice that.
    std::vector<size_t> root(groups.size());
    for (size_t g = 0; g < groups.size(); ++g)
        root[g] = g;
    const auto find = [&root](size_t g) {
        while (root[g] != g)
            g = root[g] = root[root[g]];
        return g;
    };
    const double link = 6 * kNearCopy * 1.01;
    for (size_t j = 0; j < groups.size(); ++j) {
        const size_t fj = groups[j].first;
        const krNUX::nuxCompactSpline& s = *splines[fj];
        cellsAbout(shapeHead(s), all[fj]->m_place[0], all[fj]->m_place[1], link, [&](uint64_t key) {
            const auto cell = cells.find(key);
            if (cell == cells.end())
                return;
            for (const size_t g : cell->second) {
                if (g >= j || find(g) == find(j) || !mayMeet(*splines[groups[g].first], s, 3 * kNearCopy))
                    continue;
                bool met = false;
                for (size_t a = 0; a < groups[g].members.size() && !met; ++a)
                    for (size_t b = 0; b < groups[j].members.size() && !met; ++b)
                        met = isectNearTrack(*splines[groups[g].members[a]], *splines[groups[j].members[b]], kNearCopy);
                if (met) {
                    const size_t x = find(g), y = find(j);
                    root[std::max(x, y)] = std::min(x, y);
                }
            }
        });
    }
    for (CurveTrack* t : old)
        unlink(t);
    // Each bundle keeps the number most of its records had, a number kept
    // by one bundle only; the crossings of records that changed bundle or
    // group are found again.
    std::vector<std::vector<size_t>> bundles;
    std::vector<size_t> bundleOfRoot(groups.size(), kNone);
    for (size_t g = 0; g < groups.size(); ++g) {
        const size_t r = find(g);
        if (bundleOfRoot[r] == kNone) {
            bundleOfRoot[r] = bundles.size();
            bundles.emplace_back();
        }
        bundles[bundleOfRoot[r]].push_back(g);
    }
    std::unordered_set<uint64_t> taken;
    for (const std::vector<size_t>& b : bundles) {
        std::unordered_map<uint64_t, size_t> counts;
        for (const size_t g : b)
            for (const size_t i : groups[g].members)
                if (wasTrack[i] != 0 && !taken.count(wasTrack[i]))
                    ++counts[wasTrack[i]];
        uint64_t number = 0;
        size_t most = 0;
        for (const auto& [track, count] : counts)
            if (count > most || (count == most && track < number)) {
                number = track;
                most = count;
            }
        if (number == 0)
            number = (++m_serial << 1) | 1u;
        taken.insert(number);
        CurveTrack* bundle = nullptr;
        for (const size_t g : b) {
            auto t = std::make_unique<CurveTrack>();
            const size_t f = groups[g].first;
            t->spline = *splines[f];
            t->head = all[f];
            t->cell = centreCell(shapeHead(t->spline), all[f]->m_place[0], all[f]->m_place[1]);
            t->track = bundle ? (++m_serial << 1) | 1u : number;
            if (!bundle) {
                bundle = t.get();
                bundle->first = all[f];
            } else {
                t->bundle = bundle;
                t->bundled.clear();
                bundle->bundled.push_back(t.get());
            }
            for (const size_t i : groups[g].members) {
                CurveIntersections* r = all[i];
                t->records.push_back(r);
                r->m_nearTrack = t.get();
                r->m_track = number;
                r->m_trackKnown = true;
                const krLinear::Range3d& box = r->getBoundingBox();
                if (!box.isUnbounded())
                    for (int k = 0; k < 2; ++k) {
                        const bool none = bundle->lo[k] > bundle->hi[k];
                        bundle->lo[k] = none ? box.min()[k] : std::min(bundle->lo[k], box.min()[k]);
                        bundle->hi[k] = none ? box.max()[k] : std::max(bundle->hi[k], box.max()[k]);
                    }
            }
            t->members = static_cast<uint32_t>(t->records.size());
            bundle->bundleMembers += t->members;
            m_tracks[t->cell].push_back(std::move(t));
        }
    }
    // The places closed copies are drawn from stay with the bundle of the
    // first drawn from there, in order of place.
    std::sort(seams.begin(), seams.end(), [](const CurveTrack::Seam& a, const CurveTrack::Seam& b) {
        if (a.at[0] != b.at[0])
            return a.at[0] < b.at[0];
        if (a.at[1] != b.at[1])
            return a.at[1] < b.at[1];
        return placedBefore(*a.first, *b.first);
    });
    for (const CurveTrack::Seam& seam : seams)
        if (seam.first->m_trackKnown && seam.first->m_nearTrack)
            seam.first->m_nearTrack->bundle->seams.push_back(seam);
    std::vector<size_t> newOfOld(old.size(), kNone), oldOfNew(groups.size(), kNone);
    for (size_t i = 0; i < n; ++i)
        if (wasGroup[i] != kNone && groupOf[i] != kNone) {
            noteOnce(newOfOld[wasGroup[i]], groupOf[i]);
            noteOnce(oldOfNew[groupOf[i]], wasGroup[i]);
        }
    for (size_t i = 0; i < n; ++i) {
        CurveIntersections* r = all[i];
        if (groupOf[i] == kNone) {
            r->m_trackKnown = false;
            r->m_nearTrack = nullptr;
            r->m_track = 0;
        }
        if (wasGroup[i] == kNone)
            continue;
        const bool moved = groupOf[i] == kNone || r->m_track != wasTrack[i] || newOfOld[wasGroup[i]] == kMany ||
                           oldOfNew[groupOf[i]] == kMany;
        // Crossed with the others on the track it was on: crossed again.
        if (moved && (!r->m_dirtyIntersections || !r->m_intersections.empty() || !r->m_uses.empty()))
            m_resets.push_back(r);
    }
}

void CurveTracks::unlink(CurveTrack* t)
{
    auto cell = m_tracks.find(t->cell);
    if (cell == m_tracks.end())
        return;
    std::vector<std::unique_ptr<CurveTrack>>& tracks = cell->second;
    tracks.erase(std::remove_if(tracks.begin(), tracks.end(),
                                [t](const std::unique_ptr<CurveTrack>& k) { return k.get() == t; }),
                 tracks.end());
    if (tracks.empty())
        m_tracks.erase(cell);
}

uint64_t CurveTracks::knownTrack(const CurveIntersections& record) const
{
    return record.m_trackKnown && record.m_nearTrack ? record.m_track : 0;
}

uint64_t CurveTracks::copiedTrack(const CurveIntersections& record) const
{
    return record.m_trackKnown && record.m_nearTrack && record.m_nearTrack->bundle->bundleMembers > 1 ? record.m_track
                                                                                                        : 0;
}

uint64_t CurveTracks::wideBundle(const CurveIntersections& record) const
{
    return record.m_trackKnown && record.m_nearTrack && record.m_nearTrack->bundle->bundled.size() > 1
               ? record.m_nearTrack->bundle->track
               : 0;
}

CurveTrack* CurveTracks::bundleOf(const CurveIntersections& record) const
{
    return record.m_trackKnown && record.m_nearTrack ? record.m_nearTrack->bundle : nullptr;
}

bool CurveTracks::oneTrack(CurveIntersections& a, CurveIntersections& b)
{
    return &a != &b && trackOf(a) != 0 && trackOf(a) == trackOf(b);
}

double CurveTracks::apart(CurveIntersections& a, CurveIntersections& b)
{
    if (!oneTrack(a, b))
        return 0;
    if (a.m_nearTrack == b.m_nearTrack)
        return 2 * kNearCopy;
    // Parts of a bundle: their boxes lie about as far apart as they do.
    const krLinear::Range3d &boxA = a.getBoundingBox(), &boxB = b.getBoundingBox();
    if (boxA.isUnbounded() || boxB.isUnbounded())
        return 2 * kNearCopy;
    double most = 0;
    for (int k = 0; k < 2; ++k)
        most = std::max({most, std::fabs(boxA.min()[k] - boxB.min()[k]), std::fabs(boxA.max()[k] - boxB.max()[k])});
    return most + 2 * kNearCopy;
}

void CurveTracks::forget(CurveIntersections& record)
{
    for (std::vector<CurveIntersections*>* list : {&m_resets, &m_regroup})
        if (!list->empty())
            list->erase(std::remove(list->begin(), list->end(), &record), list->end());
    if (record.m_trackKnown && record.m_nearTrack) {
        CurveTrack* own = record.m_nearTrack;
        CurveTrack* bundle = own->bundle;
        for (CurveTrack::Seam& seam : bundle->seams)
            if (seam.first == &record)
                seam.first = nullptr;
        own->records.erase(std::remove(own->records.begin(), own->records.end(), &record), own->records.end());
        --own->members;
        --bundle->bundleMembers;
        if (bundle->first == &record) {
            bundle->first = nullptr;
            for (CurveTrack* t : bundle->bundled)
                for (CurveIntersections* r : t->records)
                    if (!bundle->first || placedBefore(*r, *bundle->first))
                        bundle->first = r;
        }
        std::vector<CurveTrack*> gone;
        if (bundle->bundled.size() > 1) {
            // Without this copy the bundle may part: its copies find their
            // tracks again from nothing and are crossed again.
            gone = bundle->bundled;
            for (CurveTrack* t : gone)
                for (CurveIntersections* r : t->records) {
                    r->m_trackKnown = false;
                    r->m_nearTrack = nullptr;
                    r->m_track = 0;
                    m_resets.push_back(r);
                }
        } else if (own->members == 0) {
            gone.push_back(own);
        } else if (own->head == &record) {
            // The copies lay near this one: grouped again about the first
            // of those left, they may part.
            own->head = nullptr;
            m_regroup.insert(m_regroup.end(), own->records.begin(), own->records.end());
        }
        for (CurveTrack* t : gone)
            unlink(t);
    }
    record.m_trackKnown = false;
    record.m_nearTrack = nullptr;
}

bool CurveTracks::wideJunction(const std::vector<CurveIntersections*>& curves)
{
    // Read on past a wide pair of copies until the other curve comes: its
    // uses may follow theirs.
    CurveIntersections* base[2] = {nullptr, nullptr};
    bool wide = false;
    for (CurveIntersections* r : curves) {
        if (wide && base[1])
            break;
        if (!r)
            continue;
        for (CurveIntersections*& b : base) {
            if (!b)
                b = r;
            if (b == r)
                break;
            if (oneTrack(*b, *r)) {
                wide = wide || apart(*b, *r) > 2 * CurveIntersectionManager::m_diskTol;
                break;
            }
        }
    }
    return wide && base[1];
}

double CurveTracks::spreadOf(const std::vector<CurveIntersections*>& curves, double far)
{
    return wideJunction(curves) ? far : 0;
}

bool CurveTracks::holdsApart(const std::vector<CurveIntersections*>& copies, double reach)
{
    CurveIntersections* first = nullptr;
    for (CurveIntersections* r : copies) {
        if (!first)
            first = r;
        else if (r && r != first && apart(*first, *r) > reach)
            return true;
    }
    return false;
}

std::vector<CurveIntersections*> CurveTracks::takeResets()
{
    std::vector<CurveIntersections*> out;
    out.swap(m_resets);
    return out;
}

// Curves that only come within the disk tolerance of each other meet in a
// disk without sharing a point, and their tangents there can disagree with
// their order around it. The order is read where each segment leaves a
// circle about the disk's point a few tolerances wide, outside which no two
// segments cross.
const double kTurnRadius = 5 * CurveIntersectionManager::m_diskTol;

// ---- stretches -------------------------------------------------------------------

namespace {

// Where the point at fraction f of x's stretch lies along y's stretch, as
// a fraction of it (outside 0..1 beside its ends); false when it is not
// within the disk tolerance of that stretch. Stretches that start apart
// in one disk need not reach over each other's ends.
bool loopPointOnStretch(const UseUseCurveSegmentData* x, double f, const UseUseCurveSegmentData* y, double& at,
                        double reach = CurveIntersectionManager::m_diskTol)
{
    const NurbsCurve* cx = x->getBaseCurve();
    const NurbsCurve* cy = y->getBaseCurve();
    const double x0 = x->getParam0(), x1 = x->getParam1(), y0 = y->getParam0(), y1 = y->getParam1();
    if (y1 == y0)
        return false;
    krLinear::Point q, r;
    if (!cx->evalPoint(x0 + (x1 - x0) * f, q))
        return false;
    const double t = cy->project(q);
    double along = t;
    at = (t - y0) / (y1 - y0);
    // On a ring, a point beside a stretch from its seam can lie nearest the
    // curve just before the seam: that is just before the stretch, not far
    // past its other end.
    if (at < 0.0 || at > 1.0) {
        double lo = 0, hi = 0;
        cy->getSpline().getDomain(lo, hi);
        krLinear::Point p0, p1;
        if (hi > lo && cy->evalPoint(lo, p0) && cy->evalPoint(hi, p1) &&
            std::hypot(p0[0] - p1[0], p0[1] - p1[1]) <= krLinear::epsilonTol)
            for (const double turned : {t - (hi - lo), t + (hi - lo)}) {
                const double there = (turned - y0) / (y1 - y0);
                if (std::fabs(there - 0.5) < std::fabs(at - 0.5)) {
                    along = turned;
                    at = there;
                }
            }
    }
    // Within the tolerance by distance, not along each axis: lines 0.12
    // apart are two tracks turned any way, not one at 40 degrees.
    const double inside = at < 0.0 ? y0 : at > 1.0 ? y1 : along;
    // A wider reach (copies on one track, each within the tolerance of the
    // first along each axis) keeps to the axes it was drawn by.
    const auto near = [&](double limit) {
        return limit > CurveIntersectionManager::m_diskTol ? krLinear::equivalent(q, r, limit)
                                                            : std::hypot(q[0] - r[0], q[1] - r[1]) <= limit;
    };
    if (cy->evalPoint(inside, r) && near(reach))
        return true;
    // Past y's end, beside its curve running on inside the junction there:
    // a stroke along a side from a junction beyond the corner's meets the
    // side's stretch at the corner's, the two one track between them.
    const CurveIntersection* end = at < 0.0 ? y->getIntersection0() : at > 1.0 ? y->getIntersection1() : nullptr;
    if (!end || !cy->evalPoint(t, r) || !near(CurveIntersectionManager::m_diskTol))
        return false;
    const krLinear::Point& c = end->getPoint();
    return std::hypot(r[0] - c[0], r[1] - c[1]) < kTurnRadius;
}

// How two stretches join the same two junctions: 1 where they run from one
// to the other alike, 2 where the other way round (3 both, a loop back
// to one junction), 0 where they do not.
int sharedEnds(const UseUseCurveSegmentData* a, const UseUseCurveSegmentData* b)
{
    const CurveIntersection* a0 = a->getIntersection0();
    const CurveIntersection* a1 = a->getIntersection1();
    const CurveIntersection* b0 = b->getIntersection0();
    const CurveIntersection* b1 = b->getIntersection1();
    if (!a0 || !a1 || !b0 || !b1)
        return 0;
    return (a0 == b0 && a1 == b1 ? 1 : 0) | (a0 == b1 && a1 == b0 ? 2 : 0);
}

// Two stretches between the same disks that keep within the disk
// tolerance of each other all along are one track: a stroke drawn twice
// over, or the end of one that passes within the tolerance of another
// just beyond their crossing. Reversed: they run opposite ways.
bool loopSameTrack(const UseUseCurveSegmentData* a, const UseUseCurveSegmentData* b, bool& reversed,
                   double reach = CurveIntersectionManager::m_diskTol)
{
    if (!a || !b || a == b)
        return false;
    const int ends = sharedEnds(a, b);
    if (!ends)
        return false;
    const bool along = ends & 1, against = ends & 2;
    const CurveIntersection* a0 = a->getIntersection0();
    const CurveIntersection* a1 = a->getIntersection1();
    const NurbsCurve* ca = a->getBaseCurve();
    const NurbsCurve* cb = b->getBaseCurve();
    if (!ca || !cb || !ca->isValid() || !cb->isValid())
        return false;
    const double fractions[3] = {0.25, 0.5, 0.75};
    double onB[3] = {0, 0, 0}, onA = 0;
    for (int i = 0; i < 3; ++i)
        if (!loopPointOnStretch(a, fractions[i], b, onB[i], reach) || !loopPointOnStretch(b, fractions[i], a, onA, reach))
            return false;
    // A polyline's corners between are where it lies farthest off the
    // other: a line cutting a corner's tip a little beyond the tolerance
    // lies within it at each fraction, and the cap it cuts off is a face.
    // Copies on one track keep to the wider reach their crossings allow,
    // and curves that only come near at a junction to the stretch along
    // which they keep near.
    for (const UseUseCurveSegmentData* x : {a, b}) {
        if (reach > CurveIntersectionManager::m_diskTol || !a0->isExact() || !a1->isExact())
            break;
        const NurbsCurve* cx = x->getBaseCurve();
        const NurbsCurve* cy = (x == a ? b : a)->getBaseCurve();
        const krNUX::nuxCompactSpline& spline = cx->getSpline();
        if (spline.degree != 1 || spline.rational)
            continue;
        // Only the corners inside the stretch: a long polyline has many.
        const double x0 = std::min(x->getParam0(), x->getParam1()), x1 = std::max(x->getParam0(), x->getParam1());
        const double* first = spline.knots(1);
        const double* end = spline.knots(std::max(1, spline.numSpans));
        for (const double* k = std::upper_bound(first, end, x0); k != end && *k < x1; ++k) {
            krLinear::Point q, r;
            if (cx->evalPoint(*k, q) && cy->evalPoint(cy->project(q), r) && std::hypot(q[0] - r[0], q[1] - r[1]) > reach)
                return false;
        }
    }
    const bool rising = onB[0] < onB[1] && onB[1] < onB[2];
    const bool falling = onB[0] > onB[1] && onB[1] > onB[2];
    if ((rising && along) || (falling && against)) {
        reversed = falling;
        return true;
    }
    return false;
}

// How near the point comes to the polyline.
double nearestOnSamples(const std::vector<std::pair<double, double>>& pts, double x, double y)
{
    double nearest = 1e300;
    for (size_t i = 0; i + 1 < pts.size(); ++i) {
        const double ax = pts[i].first, ay = pts[i].second, bx = pts[i + 1].first - ax, by = pts[i + 1].second - ay,
                     l2 = bx * bx + by * by;
        const double t = l2 > 0 ? std::max(0.0, std::min(1.0, ((x - ax) * bx + (y - ay) * by) / l2)) : 0.0;
        nearest = std::min(nearest, std::hypot(x - ax - t * bx, y - ay - t * by));
    }
    return nearest;
}

// Two copies' loops back to one junction, copies on one track by their
// crossings: a loop narrower than the bundle lies nearest another copy's
// curve on that copy's other pass, and read at fractions along the curves
// the loops run no way round. They are one track where each lies within
// `reach` of the other all round; they run the same way where they turn
// the same way round.
bool loopsOnOneTrack(const UseUseCurveSegmentData* a, const UseUseCurveSegmentData* b, bool& reversed, double reach)
{
    const std::vector<std::pair<double, double>>& pa = loopSegmentSamples(a);
    const std::vector<std::pair<double, double>>& pb = loopSegmentSamples(b);
    if (pa.size() < 4 || pb.size() < 4)
        return false;
    for (const std::pair<double, double>& q : pa)
        if (!(nearestOnSamples(pb, q.first, q.second) <= reach))
            return false;
    for (const std::pair<double, double>& q : pb)
        if (!(nearestOnSamples(pa, q.first, q.second) <= reach))
            return false;
    auto turning = [](const std::vector<std::pair<double, double>>& pts) {
        double twice = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            const std::pair<double, double>& p = pts[i];
            const std::pair<double, double>& q = pts[(i + 1) % pts.size()];
            twice += p.first * q.second - q.first * p.second;
        }
        return twice;
    };
    const double ta = turning(pa), tb = turning(pb);
    if (!(std::fabs(ta) > 0) || !(std::fabs(tb) > 0))
        return false;
    reversed = (ta > 0) != (tb > 0);
    return true;
}

}  // namespace

StretchTracks::StretchTracks(const CurveSegmentManager& segments) : m_segments(segments) {}

StretchTracks::StretchTrack StretchTracks::trackOf(const UseUseCurveSegmentData* a)
{
    if (!a || !a->getIntersection0() || !a->getIntersection1())
        return {a, false};
    const uint64_t stamp = m_segments.topologyStamp();
    if (m_measuredAt != stamp) {
        m_measured.clear();
        m_trackOf.clear();
        m_measuredAt = stamp;
    }
    auto t = m_trackOf.find(a);
    if (t == m_trackOf.end()) {
        noteBetween(a);
        t = m_trackOf.find(a);
    }
    return t == m_trackOf.end() ? StretchTrack{a, false} : t->second;
}

bool StretchTracks::sameTrack(const UseUseCurveSegmentData* a, const UseUseCurveSegmentData* b, bool& reversed)
{
    if (!a || !b || a == b)
        return false;
    // One track joins the same two disks: most pairs asked at a junction
    // part at their other ends, and need no look-up.
    if (!sharedEnds(a, b))
        return false;
    // Two stretches on one track between the two junctions are one track,
    // though they may lie further apart than the tolerance.
    const StretchTrack ta = trackOf(a), tb = trackOf(b);
    if (ta.first != tb.first)
        return false;
    reversed = ta.reversed != tb.reversed;
    return true;
}

signed char StretchTracks::measured(const UseUseCurveSegmentData* a, const UseUseCurveSegmentData* b)
{
    const auto key = std::make_pair(static_cast<const void*>(a), static_cast<const void*>(b));
    auto known = m_measured.find(key);
    if (known == m_measured.end()) {
        bool back = false;
        // Copies the crossings take as one track lie within the tolerance
        // of its first, so up to twice that of each other; those on a
        // bundle of such tracks as far apart as the bundle is wide.
        const double copies = apart(a, b);
        const double tol = CurveIntersectionManager::m_diskTol;
        bool same = false;
        if (copies > 0) {
            same = loopSameTrack(a, b, back, std::max(2.5 * tol, copies + 0.5 * tol));
        } else {
            // A stretch beside copies of a stroke joins their track when it
            // lies within the tolerance of any of them: the tracks between
            // two junctions are found as wholes (see noteBetween).
            same = loopSameTrack(a, b, back, tol);
        }
        known = m_measured.emplace(key, static_cast<signed char>(same ? (back ? 2 : 1) : 0)).first;
    }
    return known->second;
}

// The tracks of all the stretches joining a's two junctions at once.
// Joined pair by pair as they were asked, the stretches one track with a
// third hung on the order of the asking: a face found depended on the
// faces looked up before it.
void StretchTracks::noteBetween(const UseUseCurveSegmentData* a)
{
    const CurveIntersection* a0 = a->getIntersection0();
    const CurveIntersection* a1 = a->getIntersection1();
    // Listed from one of the two chosen by place, not by record address:
    // the same drawing settled again lists them in the same order.
    const krLinear::Point& p0 = a0->getPoint();
    const krLinear::Point& p1 = a1->getPoint();
    const bool fromEnd = p1[0] < p0[0] || (p1[0] == p0[0] && p1[1] < p0[1]);
    std::vector<const UseUseCurveSegmentData*> between;
    std::unordered_set<const UseUseCurveSegmentData*> listed;
    for (const UseUseCurveSegmentData* g : m_segments.segmentDataAtDisk(fromEnd ? *a1 : *a0)) {
        const CurveIntersection* g0 = g->getIntersection0();
        const CurveIntersection* g1 = g->getIntersection1();
        if (((g0 == a0 && g1 == a1) || (g0 == a1 && g1 == a0)) && listed.insert(g).second)
            between.push_back(g);
    }
    if (listed.insert(a).second)
        between.push_back(a);
    // The tracks are the connected components of "one track" between the
    // two, every pair measured: within the reach is not transitive, so a
    // stretch measured with some members alone would land on one track or
    // two by the order they are listed in. Each stretch keeps whether it
    // runs against the first of its track.
    const size_t n = between.size();
    std::vector<int> trackOf(n, -1);
    std::vector<char> against(n, 0);
    for (size_t s = 0; s < n; ++s) {
        if (trackOf[s] >= 0)
            continue;
        trackOf[s] = static_cast<int>(s);
        std::vector<size_t> reached{s};
        for (size_t r = 0; r < reached.size(); ++r) {
            const size_t f = reached[r];
            for (size_t g = 0; g < n; ++g) {
                if (trackOf[g] >= 0)
                    continue;
                const signed char same = measured(between[g], between[f]);
                if (same == 0)
                    continue;
                trackOf[g] = static_cast<int>(s);
                against[g] = (same == 2) != (against[f] != 0);
                reached.push_back(g);
            }
        }
    }
    for (size_t g = 0; g < n; ++g)
        m_trackOf.emplace(between[g], StretchTrack{between[static_cast<size_t>(trackOf[g])], against[g] != 0});
}

double StretchTracks::apart(const UseUseCurveSegmentData* a, const UseUseCurveSegmentData* b)
{
    const CurveIntersectionManager& crossings = m_segments.m_intersections;
    if (!crossings.groupsCopies())
        return 0;
    CurveIntersections* ra = m_segments.recordOf(a);
    CurveIntersections* rb = m_segments.recordOf(b);
    return ra && rb ? crossings.tracks().apart(*ra, *rb) : 0;
}

bool StretchTracks::loopsOneTrack(const UseUseCurveSegmentData* a, const UseUseCurveSegmentData* b, bool& reversed)
{
    const CurveIntersection* disk = a && b ? a->getIntersection0() : nullptr;
    if (!disk || a->getIntersection1() != disk || b->getIntersection0() != disk || b->getIntersection1() != disk)
        return false;
    const double tol = CurveIntersectionManager::m_diskTol, copies = apart(a, b);
    return copies > 0 && loopsOnOneTrack(a, b, reversed, std::max(2.5 * tol, copies + 0.5 * tol));
}

bool StretchTracks::widerPartAt(const UseUseCurveSegmentData* g, const CurveIntersection& disk)
{
    const CurveIntersectionManager& crossings = m_segments.m_intersections;
    CurveIntersections* rg = crossings.groupsCopies() ? m_segments.recordOf(g) : nullptr;
    if (!rg)
        return false;
    CurveTracks& tracks = crossings.tracks();
    const double wide = 2 * CurveIntersectionManager::m_diskTol;
    if (tracks.copiedTrack(*rg)) {
        for (const kr::Reference<CurveIntersectionUse>& u : disk.getUses()) {
            CurveIntersections* ru = crossings.findIntersections(u->getCurveOcc());
            if (ru && ru != rg && tracks.apart(*rg, *ru) > wide)
                return true;
        }
        return false;
    }
    // Another stroke's stretch inside the junction of a bundle wider than
    // the tolerance runs across the bundle, from one of its copies to
    // another: no way on either.
    std::vector<CurveIntersections*> firsts;
    for (const kr::Reference<CurveIntersectionUse>& u : disk.getUses()) {
        CurveIntersections* ru = crossings.findIntersections(u->getCurveOcc());
        if (!ru || ru == rg || !tracks.copiedTrack(*ru))
            continue;
        bool known = false;
        for (CurveIntersections* f : firsts)
            if (tracks.oneTrack(*f, *ru)) {
                known = true;
                if (tracks.apart(*f, *ru) > wide)
                    return true;
                break;
            }
        if (!known)
            firsts.push_back(ru);
    }
    return false;
}

// A junction of a wide bundle spreads as wide as the bundle: a copy may
// leave it and come back to it without getting farther from it than its own
// places lie, as a ring's copies near their seams and corners do. Such a
// stretch is inside the junction, no way on: taken, it turns the walk back
// along the bundle from its end.
bool StretchTracks::insideJunction(const UseUseCurveSegmentData* g, std::array<double, 4>& box)
{
    const CurveIntersection* disk = g->getIntersection0();
    if (!m_segments.m_intersections.groupsCopies() || !disk || g->getIntersection1() != disk || !g->getBaseCurve())
        return false;
    if (box[0] > box[2]) {
        for (const kr::Reference<CurveIntersectionUse>& u : disk->getUses())
            for (const krLinear::Point& q : {u->getEntryPoint(), u->getExitPoint()}) {
                box[0] = std::min(box[0], q[0]);
                box[1] = std::min(box[1], q[1]);
                box[2] = std::max(box[2], q[0]);
                box[3] = std::max(box[3], q[1]);
            }
    }
    const double tol = CurveIntersectionManager::m_diskTol;
    for (const std::pair<double, double>& q : loopSegmentSamples(g))
        if (q.first < box[0] - tol || q.first > box[2] + tol || q.second < box[1] - tol || q.second > box[3] + tol)
            return false;
    // Only where the junction holds another part of the copy's bundle:
    // copies within the tolerance of each other close faces of their own
    // inside a junction they cross at a shallow angle.
    return widerPartAt(g, *disk);
}

bool StretchTracks::wideLoop(const UseUseCurveSegmentData* g)
{
    const CurveIntersection* disk = g ? g->getIntersection0() : nullptr;
    return disk && g->getIntersection1() == disk && widerPartAt(g, *disk);
}

namespace {

// Whether c, walked one track with w, runs left of it by more than the
// play of a stroke drawn again: the way that keeps the strip between two
// strokes side by side out of the face on the walk's left.
bool runsLeftOf(const DirectedSegment& c, const DirectedSegment& w)
{
    const UseUseCurveSegmentData* dc = c.getUseUseCurveSegmentData();
    const UseUseCurveSegmentData* dw = w.getUseUseCurveSegmentData();
    const NurbsCurve* cc = dc ? dc->getBaseCurve() : nullptr;
    const NurbsCurve* cw = dw ? dw->getBaseCurve() : nullptr;
    if (!cc || !cw || !cc->isValid() || !cw->isValid())
        return false;
    double side = 0;
    for (const double f : {0.25, 0.5, 0.75}) {
        krLinear::Point q, r;
        krLinear::Vector d(0, 0, 0);
        if (!cc->evalPoint(c.startParam() + (c.endParam() - c.startParam()) * f, q))
            return false;
        const double t = cw->project(q);
        if (!cw->evalTangent(t, r, d))
            return false;
        const double n = std::hypot(d[0], d[1]);
        if (n <= 0)
            return false;
        const double cross = (d[0] * (q[1] - r[1]) - d[1] * (q[0] - r[0])) / n * (w.isForward() ? 1.0 : -1.0);
        // Copies a hair apart weave about each other within it: neither
        // keeps the strip out more than the other.
        const double play = 1.5e-4 + 1e-9 * (std::fabs(q[0]) + std::fabs(q[1]));
        // Beside all along, on one side.
        if (std::fabs(cross) <= play || (side != 0 && (cross > 0) != (side > 0)))
            return false;
        side = cross;
    }
    return side > 0;
}

// Two ways leaving one junction along copies of a stroke that part at
// different junctions further on: +1 where x, at its end, lies left of
// y (walked its way), -1 where right, 0 where unread. A copy's end is
// read against the other's stretch beyond the circle the ways are
// ordered on, at most `apart` off it and farther than the tolerance:
// inside the circle copies lie in the order of their offsets, which on
// a bundle turning past the way its copies are shifted need not be
// their order where they part.
int sideWhereTheyPart(const DirectedSegment& x, const DirectedSegment& y, double radius, double apart)
{
    const CurveIntersection* disk = x.getStartIntersection();
    const CurveIntersection* ex = x.getEndIntersection();
    const NurbsCurve* cx = x.getUseUseCurveSegmentData()->getBaseCurve();
    const NurbsCurve* cy = y.getUseUseCurveSegmentData()->getBaseCurve();
    if (!disk || !ex || ex == disk || ex == y.getEndIntersection() || !cx || !cy || !cx->isValid() ||
        !cy->isValid())
        return 0;
    const double tol = CurveIntersectionManager::m_diskTol;
    const krLinear::Point& centre = disk->getPoint();
    krLinear::Point q, r, yEnd;
    krLinear::Vector d(0, 0, 0);
    if (!cx->evalPoint(x.endParam(), q) || std::hypot(q[0] - centre[0], q[1] - centre[1]) <= radius)
        return 0;
    const double t = cy->project(q);
    const double y0 = std::min(y.startParam(), y.endParam()), y1 = std::max(y.startParam(), y.endParam());
    if (!(t > y0 && t < y1) || !cy->evalTangent(t, r, d) || !cy->evalPoint(y.endParam(), yEnd) ||
        std::hypot(r[0] - yEnd[0], r[1] - yEnd[1]) <= tol)
        return 0;
    const double off = std::hypot(q[0] - r[0], q[1] - r[1]), n = std::hypot(d[0], d[1]);
    if (off <= tol || off > apart + tol || !(n > 0))
        return 0;
    const double cross = (d[0] * (q[1] - r[1]) - d[1] * (q[0] - r[0])) * (y.isForward() ? 1.0 : -1.0);
    return cross > 0 ? 1 : -1;
}

}  // namespace

bool StretchTracks::samePath(const DirectedSegment& g, const DirectedSegment& h)
{
    bool reversed = false;
    return sameTrack(g.getUseUseCurveSegmentData(), h.getUseUseCurveSegmentData(), reversed) &&
           (g.isForward() == h.isForward()) != reversed;
}

std::vector<int> StretchTracks::closeCopiesOf(const DirSegVec& ways, const std::vector<char>& marked)
{
    const int n = ways.size();
    std::vector<int> trackOf(static_cast<size_t>(n)), firsts;
    for (int i = 0; i < n; ++i) {
        trackOf[static_cast<size_t>(i)] = i;
        if (!marked[static_cast<size_t>(i)])
            continue;
        const UseUseCurveSegmentData* data = ways[i].getUseUseCurveSegmentData();
        for (const int f : firsts) {
            const double copies = apart(data, ways[f].getUseUseCurveSegmentData());
            if (copies > 0 && copies <= 2 * CurveIntersectionManager::m_diskTol && samePath(ways[i], ways[f])) {
                trackOf[static_cast<size_t>(i)] = f;
                break;
            }
        }
        if (trackOf[static_cast<size_t>(i)] == i)
            firsts.push_back(i);
    }
    return trackOf;
}

void StretchTracks::oneWayPerTrack(DirSegVec& ways, const DirectedSegment* back)
{
    DirSegVec kept;
    // The way in's own loop stands for its copies' loops it is one track
    // with where its junction holds parts of a bundle wider than the
    // tolerance: back at the junction, the walk goes on where that copy
    // lies in it, not where another copy of a bundle wider than the loop
    // does. Copies within the tolerance of one another, and strokes side
    // by side that are no copies, keep the left one.
    auto keepsOwn = [this, back](const DirectedSegment& x, const DirectedSegment& y) {
        const UseUseCurveSegmentData* d = x.getUseUseCurveSegmentData();
        return back && d->getIntersection0() == d->getIntersection1() &&
               d->getBaseCurve() == back->getUseUseCurveSegmentData()->getBaseCurve() && wideLoop(d) &&
               (apart(d, y.getUseUseCurveSegmentData()) > 0 || !runsLeftOf(y, x));
    };
    for (const DirectedSegment& c : ways) {
        bool again = back && samePath(c, *back);
        for (DirectedSegment& w : kept) {
            if (again || !samePath(c, w))
                continue;
            again = true;
            if (keepsOwn(c, w) || (!keepsOwn(w, c) && runsLeftOf(c, w)))
                w = c;
        }
        if (!again)
            kept.push_back(c);
    }
    ways = kept;
}

std::vector<StretchTracks::TrackMiddle> StretchTracks::trackMiddles(const DirSegVec& ways,
                                                                    const std::vector<char>& marked)
{
    const int n = ways.size();
    const std::vector<int> trackOf = closeCopiesOf(ways, marked);
    std::vector<double> sx(static_cast<size_t>(n), 0.0), sy(static_cast<size_t>(n), 0.0);
    std::vector<int> count(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        const UseUseCurveSegmentData* data = ways[i].getUseUseCurveSegmentData();
        const NurbsCurve* c = data ? data->getBaseCurve() : nullptr;
        krLinear::Point m;
        if (!marked[static_cast<size_t>(i)] || !c || !c->isValid() ||
            !c->evalPoint((ways[i].startParam() + ways[i].endParam()) / 2.0, m))
            continue;
        const size_t t = static_cast<size_t>(trackOf[static_cast<size_t>(i)]);
        sx[t] += m[0];
        sy[t] += m[1];
        ++count[t];
    }
    std::vector<TrackMiddle> middles(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const size_t t = static_cast<size_t>(trackOf[static_cast<size_t>(i)]);
        if (count[t] > 1)
            middles[static_cast<size_t>(i)] = {true, sx[t] / count[t], sy[t] / count[t]};
    }
    return middles;
}

void StretchTracks::orderWhereTheyPart(DirSegVec& ways, double radius)
{
    for (int i = ways.size() - 2; i >= 0; --i) {
        const DirectedSegment& x = ways[i];
        const DirectedSegment& y = ways[i + 1];
        if (x.getEndIntersection() == y.getEndIntersection())
            continue;
        // Copies within the tolerance of each other keep their order.
        const double copies = apart(x.getUseUseCurveSegmentData(), y.getUseUseCurveSegmentData());
        if (!(copies > CurveIntersectionManager::m_diskTol))
            continue;
        int side = sideWhereTheyPart(x, y, radius, copies);
        if (side == 0)
            side = -sideWhereTheyPart(y, x, radius, copies);
        if (side > 0)
            std::swap(ways[i], ways[i + 1]);
    }
}

}  // namespace epCommonModel
