#include "AddIns/CommonModel/Fills/Tracks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/CurveIntersections.h"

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

}  // namespace

// Whether b is a's spline, or with reversed a's drawn the other way round,
// with each control point moved by at most `apart` along each axis (none:
// the same control points backwards over the knots mirrored in the
// domain). Over the same knots each point of b then lies within `apart` of
// a's point at the same parameter (the basis functions are positive and
// sum to one), so the two run alongside all the way. Rational ones only as
// exact copies.
bool isectNearSpline(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b, bool reversed, double apart)
{
    if (a.degree != b.degree || a.numSpans != b.numSpans || a.form != b.form || a.dim != b.dim || a.dimh != b.dimh ||
        a.rational != b.rational || !a.cvs || !b.cvs || !a.knotBase || !b.knotBase || a.numSpans < 1)
        return false;
    if (a.rational)
        apart = 0;
    const int n = a.getNumCVs();
    for (int j = 0; j < n; ++j)
        if (!isectNearPoints(a.CV(j), b.CV(reversed ? n - 1 - j : j), a.dimh, apart))
            return false;
    const double lo = a.knot(0), hi = a.knot(a.numSpans);
    // Mirrored knots may round differently, by far less than any place.
    const double slack = reversed ? 1e-14 * (std::fabs(lo) + std::fabs(hi) + 1.0) : 0.0;
    for (int i = -a.degree; i <= a.numSpans + a.degree; ++i) {
        const double k = reversed ? (lo + hi) - a.knot(a.numSpans - i) : a.knot(i);
        if (!(std::fabs(k - b.knot(i)) <= slack))
            return false;
    }
    return true;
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

uint64_t CurveTracks::trackOf(CurveIntersections& record)
{
    if (record.m_trackKnown)
        return record.m_track;
    record.m_track = 0;
    const krNUX::nuxCompactSpline* spline = splineOf(record);
    double cx = 0, cy = 0;
    if (!spline || !isectCentre(*spline, cx, cy))
        return 0;
    const krNUX::nuxCompactSpline& s = *spline;
    uint64_t head = isectMix(isectMix(0, static_cast<uint64_t>(s.degree)), static_cast<uint64_t>(s.numSpans));
    head = isectMix(isectMix(head, static_cast<uint64_t>(s.form)), static_cast<uint64_t>(s.dimh * 2 + (s.rational ? 1 : 0)));
    // The tracks kept by the cell of their first spline's centre: a copy's
    // centre lies within the copies' reach of it, in that cell or the next.
    auto cellKey = [head](int64_t ix, int64_t iy) { return isectMix(head, isectCellKey(ix, iy)); };
    const double reach = kNearCopy * 1.01;
    CurveTrack* own = nullptr;
    for (int64_t ix = isectCell(cx - reach, kTrackCell); ix <= isectCell(cx + reach, kTrackCell) && !own; ++ix)
        for (int64_t iy = isectCell(cy - reach, kTrackCell); iy <= isectCell(cy + reach, kTrackCell) && !own; ++iy) {
            auto cell = m_tracks.find(cellKey(ix, iy));
            if (cell == m_tracks.end())
                continue;
            for (const std::unique_ptr<CurveTrack>& t : cell->second)
                if (isectNearTrack(t->spline, s, kNearCopy)) {
                    own = t.get();
                    ++t->members;
                    break;
                }
        }
    if (!own) {
        auto t = std::make_unique<CurveTrack>();
        t->track = (++m_serial << 1) | 1u;
        t->cell = cellKey(isectCell(cx, kTrackCell), isectCell(cy, kTrackCell));
        t->spline = s;
        t->members = 1;
        own = t.get();
        m_tracks[t->cell].push_back(std::move(t));
    }
    record.m_nearTrack = own;
    own->records.push_back(&record);
    ++own->bundle->bundleMembers;
    record.m_trackKnown = true;
    // A copy within the reach of a copy on another track joins the two
    // bundles: those copies lie within the reach of that track's first.
    const double link = 2 * reach;
    for (int64_t ix = isectCell(cx - link, kTrackCell); ix <= isectCell(cx + link, kTrackCell); ++ix)
        for (int64_t iy = isectCell(cy - link, kTrackCell); iy <= isectCell(cy + link, kTrackCell); ++iy) {
            auto cell = m_tracks.find(cellKey(ix, iy));
            if (cell == m_tracks.end())
                continue;
            for (const std::unique_ptr<CurveTrack>& t : cell->second) {
                if (t->bundle == own->bundle || !isectNearTrack(t->spline, s, 2 * kNearCopy))
                    continue;
                for (CurveIntersections* r : t->records) {
                    const NurbsCurve* rc = r->getBaseCurve().getEntity();
                    if (rc && rc->isValid() && isectNearTrack(rc->getSpline(), s, kNearCopy)) {
                        joinBundles(own->bundle, t->bundle);
                        break;
                    }
                }
            }
        }
    CurveTrack* bundle = own->bundle;
    const krLinear::Range3d& box = record.getBoundingBox();
    if (!box.isUnbounded())
        for (int k = 0; k < 2; ++k) {
            const bool none = bundle->lo[k] > bundle->hi[k];
            bundle->lo[k] = none ? box.min()[k] : std::min(bundle->lo[k], box.min()[k]);
            bundle->hi[k] = none ? box.max()[k] : std::max(bundle->hi[k], box.max()[k]);
        }
    record.m_track = bundle->track;
    return record.m_track;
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

CurveIntersections* CurveTracks::representative(CurveIntersections& record)
{
    CurveTrack* own = trackOf(record) ? record.m_nearTrack : nullptr;
    if (!own || own->members < 2 || own->records.empty())
        return &record;
    return own->records.front();
}

void CurveTracks::forget(CurveIntersections& record)
{
    if (!m_resets.empty())
        m_resets.erase(std::remove(m_resets.begin(), m_resets.end(), &record), m_resets.end());
    if (record.m_trackKnown && record.m_nearTrack) {
        CurveTrack* own = record.m_nearTrack;
        CurveTrack* bundle = own->bundle;
        for (CurveTrack::Seam& seam : bundle->seams)
            if (seam.first == &record)
                seam.first = nullptr;
        own->records.erase(std::remove(own->records.begin(), own->records.end(), &record), own->records.end());
        --own->members;
        --bundle->bundleMembers;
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
        }
        for (CurveTrack* t : gone) {
            auto cell = m_tracks.find(t->cell);
            if (cell == m_tracks.end())
                continue;
            std::vector<std::unique_ptr<CurveTrack>>& tracks = cell->second;
            tracks.erase(std::remove_if(tracks.begin(), tracks.end(),
                                        [t](const std::unique_ptr<CurveTrack>& k) { return k.get() == t; }),
                         tracks.end());
            if (tracks.empty())
                m_tracks.erase(cell);
        }
    }
    record.m_trackKnown = false;
    record.m_nearTrack = nullptr;
}

std::vector<CurveIntersections*> CurveTracks::takeResets()
{
    std::vector<CurveIntersections*> out;
    out.swap(m_resets);
    return out;
}

void CurveTracks::joinBundles(CurveTrack* a, CurveTrack* b)
{
    if (a == b)
        return;
    // The larger bundle keeps its number.
    if (a->bundleMembers < b->bundleMembers)
        std::swap(a, b);
    for (CurveTrack* t : b->bundled) {
        t->bundle = a;
        a->bundled.push_back(t);
        for (CurveIntersections* r : t->records) {
            r->m_track = a->track;
            // Crossed with the other bundle's copies pair by pair: crossed
            // again as their copy.
            if (!r->m_dirtyIntersections || !r->m_intersections.empty() || !r->m_uses.empty())
                m_resets.push_back(r);
        }
    }
    b->bundled.clear();
    a->bundleMembers += b->bundleMembers;
    b->bundleMembers = 0;
    for (int k = 0; k < 2; ++k)
        if (!(b->lo[k] > b->hi[k])) {
            const bool none = a->lo[k] > a->hi[k];
            a->lo[k] = none ? b->lo[k] : std::min(a->lo[k], b->lo[k]);
            a->hi[k] = none ? b->hi[k] : std::max(a->hi[k], b->hi[k]);
        }
    a->seams.insert(a->seams.end(), b->seams.begin(), b->seams.end());
    b->seams.clear();
}

}  // namespace epCommonModel
