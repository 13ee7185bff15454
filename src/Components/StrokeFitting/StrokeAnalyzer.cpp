/*
 * Chooses which vertices of a 3D polyline should act as constraint points for a fit, and at which
 * positions. Setters supply the displacements, old constraints, inference hints and overlap range;
 * solve must then run before getResults. solve handles new head and tail parts by chord error,
 * reuses old constraints in the remaining range, merges the three id lists, thins them and
 * regularizes their spacing. The stages communicate through m_pids, a list of vertex indices that
 * each stage replaces, and through m_points, which is temporarily narrowed while a new part is
 * processed. Errors and displacements are mostly compared as squares.
 */
#include "StrokeFitting/StrokeAnalyzer.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "StrokeFitting/ParamPolyline.h"
#include "StrokeFitting/StrokeGeometry.h"
#include "StrokeFitting/StrokeMessages.h"

namespace TolvaneCM {

using krLinear::Point;
using krLinear::Vector;

namespace {
namespace analyze {

inline double dot3(const Vector& a, const double* n) { return a[0] * n[0] + a[1] * n[1] + a[2] * n[2]; }

// The end index e is exclusive: the chord runs from point s to point e - 1. The result is a
// squared distance, and k receives the index of the farthest point.
inline double chordErr(const kr::vector<Point>& p, int s, int e, int& k) { return maxChordError2(p, s, e, k); }

inline kr::vector<int> sortedUnique(std::vector<int> v)
{
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    kr::vector<int> out;
    for (int i : v)
        out.append(i);
    return out;
}

inline void appendAll(std::vector<int>& to, const kr::vector<int>& from)
{
    for (int i : from)
        to.push_back(i);
}

} // namespace analyze
} // namespace

StrokeAnalyzer::StrokeAnalyzer(const kr::vector<Point>& points) : m_points(points) {}

// Only the side this normal points to matters, not its length: it gives curvatures and angles
// their sign.
void StrokeAnalyzer::setReferenceNormal(const Vector& normal)
{
    m_referenceNormal[0] = normal[0];
    m_referenceNormal[1] = normal[1];
    m_referenceNormal[2] = normal[2];
}

void StrokeAnalyzer::setDisplacements(const kr::vector<Vector>& displacements)
{
    m_displacements = displacements;
    m_maxDisp2 = 0.0;
    m_maxDispIndex = 0;
    for (int i = 0; i < displacements.size(); ++i) {
        const double d = dot(displacements[i], displacements[i]);
        // The strict comparison keeps the first of equal maxima. If no vertex moved, the maximum
        // stays 0 and the index stays 0.
        if (d > m_maxDisp2) {
            m_maxDisp2 = d;
            m_maxDispIndex = i;
        }
    }
}

void StrokeAnalyzer::setOldCstrPnts(const kr::vector<Point>& points)
{
    m_oldCstrs.clear();
    // The keys are just positions in the input list for now; calOldCstrMapping replaces them with
    // vertex indices. The distance of 0 is a placeholder until then.
    for (int i = 0; i < points.size(); ++i)
        m_oldCstrs[i] = OldCstr{points[i], 0.0};
}

void StrokeAnalyzer::setSubRegions(int overlapStart, int overlapEnd, int regionFlags)
{
    m_overlapStart = overlapStart;
    m_overlapEnd = overlapEnd;
    m_regionFlags = regionFlags;
}

void StrokeAnalyzer::setInferencePnts(const kr::vector<FitPositionHint>& hints)
{
    m_inferences.clear();
    for (const FitPositionHint& h : hints) {
        // Hints are tied to the nearest vertex of the full stroke, so the keys are full-stroke
        // indices. Two hints nearest to the same vertex leave only the later one.
        const int v = closestVertex(h.getPosition(), m_points);
        if (v >= 0)
            m_inferences[v] = h;
    }
}

void StrokeAnalyzer::setHeadCstrPnt(int index, const Point& p)
{
    m_headCstrIndex = index;
    m_headCstrPnt = p;
}

void StrokeAnalyzer::setTailCstrPnt(int index, const Point& p)
{
    m_tailCstrIndex = index;
    m_tailCstrPnt = p;
}

double StrokeAnalyzer::averageExt() const { return computeAverageExt(m_points); }

bool StrokeAnalyzer::isInOverlapRegion(int i) const
{
    // The range is half-open. If either limit is negative there is no overlap range and every
    // index counts as inside.
    if (m_overlapStart >= 0 && m_overlapEnd >= 0)
        return i >= m_overlapStart && i < m_overlapEnd;
    return true;
}

// ------------------------------------------------------------ geometry

double StrokeAnalyzer::discreteCurvature(const Point& a, const Point& b, const Point& c, double big) const
{
    const Vector u = b - a, v = c - b, w = a - c;
    const Vector k = cross(u, v);
    const double num = dot(k, k);
    const double den = dot(u, u) * dot(v, v) * dot(w, w);
    if (den == 0.0 && num >= 1e-15)
        return big;
    if (den < 1e-15)
        return 0.0;
    // This is the inverse radius of the circle through the three points: twice the cross product's
    // length over the product of the three side lengths. For (1,0), (0,1), (-1,0) num is 4 and den
    // is 2 * 2 * 4 = 16, giving 1 for the unit circle.
    const double kappa = 2.0 * std::sqrt(num / den);
    return analyze::dot3(k, m_referenceNormal) < 0.0 ? -kappa : kappa;
}

double StrokeAnalyzer::angle(const Point& a, const Point& b, const Point& c) const
{
    Vector u = b - a, v = c - b;
    const double lu = u.length(), lv = v.length();
    if (lu == 0.0 || lv == 0.0)
        return 0.0;
    u = u / lu;
    v = v / lv;
    // The turning angle at b: 0 for straight on, near pi for a reversal. Rounding can push the dot
    // product just past 1, where acos would return NaN, so it is clamped.
    const double ang = std::acos(std::clamp(dot(u, v), -1.0, 1.0));
    return analyze::dot3(cross(u, v), m_referenceNormal) < 0.0 ? -ang : ang;
}

void StrokeAnalyzer::strokeCurvatures(kr::vector<double>& out) const
{
    const int n = m_points.size();
    out.clear();
    out.setSize(n, 0.0);
    if (n < 3)
        return;
    const kr::vector<Point>& P = m_points;
    // Too short for neighbours two steps away, so the direct neighbours are used; the end values
    // stay 0.
    if (n < 5) {
        for (int i = 1; i < n - 1; ++i)
            out[i] = discreteCurvature(P[i - 1], P[i], P[i + 1], 1e10);
        return;
    }
    // Neighbours two steps away smooth out jitter between adjacent samples.
    for (int i = 2; i < n - 2; ++i)
        out[i] = discreteCurvature(P[i - 2], P[i], P[i + 2], 1e10);
    // The end values are 0, so the second and second-last entries become half of their inner
    // neighbour. This has to follow the loop that fills those neighbours.
    out[1] = 0.5 * (out[0] + out[2]);
    out[n - 2] = 0.5 * (out[n - 3] + out[n - 1]);
}

void StrokeAnalyzer::chordLengths(kr::vector<double>& out) const
{
    const int n = m_points.size();
    out.clear();
    out.setSize(n, 0.0);
    for (int i = 1; i < n; ++i)
        out[i] = (m_points[i] - m_points[i - 1]).length();
}

// Running sums: 1, -2, 3 gives 1, -1, 2, or 1, 3, 6 when absolute is set.
kr::vector<double> StrokeAnalyzer::accumulateVect(const kr::vector<double>& values, bool absolute)
{
    kr::vector<double> out;
    double sum = 0.0;
    for (double v : values) {
        sum += absolute ? std::fabs(v) : v;
        out.append(sum);
    }
    return out;
}

bool StrokeAnalyzer::minMaxVect(const kr::vector<double>& values, double& minValue, double& maxValue)
{
    // On empty input the two outputs are left untouched.
    if (values.empty())
        return false;
    minValue = maxValue = values[0];
    for (double v : values) {
        minValue = std::min(minValue, v);
        maxValue = std::max(maxValue, v);
    }
    return true;
}

// Finds how far a single segment can reach from start while its chord error stays within tol, and
// returns the index of its last point. maxId receives the farthest vertex of the accepted span; a
// value of zero or below tells the caller that the rest of the stroke fits and needs no extra
// point.
int StrokeAnalyzer::chordErrorByBisection(const kr::vector<Point>& points, int start, double tol, int& maxId) const
{
    const int n = points.size();
    maxId = start;
    if (start + 2 >= n)
        return start + 1;
    int k = start;
    const double e = analyze::chordErr(points, start, n, k);
    if (e <= tol * tol) {
        maxId = -k;
        return n - 1;
    }
    // A remainder that misses the tolerance by at most an eighth is still taken whole, but with a
    // positive maxId so that its farthest point is recorded. For tol 2 this covers errors above 2
    // and up to 2.25.
    if (e <= (1.125 * tol) * (1.125 * tol)) {
        maxId = k;
        return n - 1;
    }
    // lo is the last point of a span known to fit, while hi is an exclusive end. Example with
    // start 0 and n 10: the first probe is i = 6, points 0 to 5. If that fits, lo is 5 and i is 8;
    // if points 0 to 7 fail, hi is 8 and i is 7; if points 0 to 6 fit, the next probe confirms it
    // and 6 is returned.
    int lo = start + 1, hi = n;
    // Each round raises lo or lowers hi; the bound only guards the loop.
    for (int round = 0; round < 4 * n + 8; ++round) {
        int i = (lo + hi + 1) / 2;
        // An exclusive end of lo + 1 would only test the span up to lo again, so the probe moves
        // one further when there is room.
        if (i == lo + 1 && i + 1 < hi)
            ++i;
        if (analyze::chordErr(points, start, i, k) <= tol * tol) {
            maxId = k;
            if (i - 1 > lo) {
                lo = i - 1;
                continue;
            }
            // If only the very last point would be left over, it is taken into this segment rather
            // than forming one of its own.
            return i + 1 == n ? n - 1 : i - 1;
        }
        hi = i;
    }
    return lo;
}

// Walks the points greedily, each segment starting where the last one ended. ends receives the
// segment ends and maxIds the farthest vertex of each segment that needs one.
void StrokeAnalyzer::segmentationByChordError(const kr::vector<Point>& points, double tol, kr::vector<int>& maxIds,
                                              kr::vector<int>& ends) const
{
    maxIds.clear();
    ends.clear();
    const int n = points.size();
    int a = 0;
    while (a + 1 < n) {
        int maxId = 0;
        const int next = chordErrorByBisection(points, a, tol, maxId);
        // Without progress the loop would never finish.
        if (next <= a)
            break;
        a = next;
        if (maxId > 0) {
            maxIds.append(maxId);
        } else if (!maxIds.empty() && !ends.empty()) {
            // The remainder fits as it is, so the last segment end is re-placed: it moves to the
            // vertex farthest from the chord between the last recorded maximum and the final
            // point. This balances the last two segments.
            int k = 0;
            analyze::chordErr(points, maxIds[maxIds.size() - 1], n, k);
            if (k > 0)
                ends[ends.size() - 1] = k;
        }
        ends.append(a);
    }
}

// Segments each stretch between consecutive breaks on its own, so no segment crosses a break. The
// breaks must come in ascending order, and those outside the points are ignored.
void StrokeAnalyzer::segmentationByChordErrorExt(const kr::vector<Point>& points, double tol,
                                                 const kr::set<int>& breaks, kr::vector<int>& maxIds,
                                                 kr::vector<int>& ends) const
{
    maxIds.clear();
    ends.clear();
    int prev = -1;
    for (int b : breaks) {
        if (b < 0 || b >= points.size())
            continue;
        if (prev >= 0 && b > prev) {
            kr::vector<Point> stretch;
            for (int i = prev; i <= b; ++i)
                stretch.append(points[i]);
            kr::vector<int> m, e;
            segmentationByChordError(stretch, tol, m, e);
            // The ids are local to the stretch and need its start added: local 5 in a stretch from
            // 20 is vertex 25.
            for (int i : m)
                maxIds.append(i + prev);
            for (int i : e)
                ends.append(i + prev);
        }
        prev = b;
    }
}

// Finds vertices where the curve bends against the main bend at c, which one maximum per segment
// would miss. The end b is exclusive. Each recursive call covers a strictly smaller range, so the
// search ends.
void StrokeAnalyzer::minMaxChordError2(const kr::vector<Point>& points, int a, int b, int c, double tol,
                                       kr::vector<int>& out) const
{
    if (!(a < c && c < b) || b > points.size())
        return;
    const kr::vector<Point>& P = points;
    // The direction of the main bend at c; a negative dot product with it marks a point bending
    // the other way.
    const Vector r = cross(P[c] - P[a], P[b - 1] - P[c]);
    const double lim = (0.3 * tol) * (0.3 * tol);
    // Farthest point from chord [from, to] among (lo, hi) bending against r.
    auto counterBend = [&](int from, int to, int lo, int hi) {
        int best = -1;
        double bestD = 0.0;
        for (int i = lo + 1; i < hi; ++i) {
            if (dot(cross(P[i] - P[from], P[to] - P[i]), r) >= 0.0)
                continue;
            const double d = pntLineSegmentMinDist2(P[from], P[to], P[i], nullptr);
            if (best < 0 || d > bestD) {
                best = i;
                bestD = d;
            }
        }
        // The deviation must exceed 0.3 of the tolerance: for tol 10 a point has to lie more than
        // 3 away, compared as 9.
        return best >= 0 && bestD > lim ? best : -1;
    };
    const int m1 = counterBend(a, c, a, c);
    if (m1 >= 0) {
        out.append(m1);
        minMaxChordError2(points, a, c, m1, tol, out);
    }
    const int m2 = counterBend(c, b - 1, c, b - 1);
    if (m2 >= 0) {
        out.append(m2);
        minMaxChordError2(points, c, b, m2, tol, out);
    }
}

void StrokeAnalyzer::computeMinMaxIDs(const kr::vector<Point>& points, const kr::vector<int>& maxIds,
                                      const kr::vector<int>& ends, double tol, kr::vector<int>& out) const
{
    for (int i = 0; i < maxIds.size() && i < ends.size(); ++i) {
        const int start = i == 0 ? 0 : ends[i - 1];
        minMaxChordError2(points, start, ends[i], maxIds[i], tol, out);
    }
}

// Picks one curvature sign change in [s, e), or -1 if there is none. An odd number gives the
// middle one: 4, 7, 9 gives 7. An even number gives whichever of the middle two lies nearer the
// centre: 4 and 9 with s 3 and e 11 gives 9, as the centre is 7. A zero curvature counts as a
// change.
int StrokeAnalyzer::inflectionInSegment(const kr::vector<double>& curvatures, int s, int e) const
{
    std::vector<int> changes;
    for (int j = std::max(s, 0); j < e && j + 1 < curvatures.size(); ++j)
        if (curvatures[j + 1] * curvatures[j] <= 0.0)
            changes.push_back(j);
    const int c = static_cast<int>(changes.size());
    if (c == 0)
        return -1;
    if (c % 2 == 1)
        return changes[static_cast<size_t>(c / 2)];
    const int a = changes[static_cast<size_t>(c / 2 - 1)], b = changes[static_cast<size_t>(c / 2)];
    const double mid = 0.5 * (s + e);
    return std::fabs(b - mid) < std::fabs(a - mid) ? b : a;
}

// Reads m_pids as a coarse polygon, so calContraints must have filled it first. Three sides are
// needed to see an S shape, hence at least four ids.
void StrokeAnalyzer::computeInflectionPnts(const kr::vector<double>& curvatures, kr::vector<int>& out) const
{
    const kr::vector<int>& p = m_pids;
    const int count = p.size();
    if (count < 4)
        return;
    const kr::vector<Point>& P = m_points;
    for (int i = 1; i + 2 < count; ++i) {
        const Vector u = P[p[i]] - P[p[i - 1]], v = P[p[i + 1]] - P[p[i]], w = P[p[i + 2]] - P[p[i + 1]];
        // Opposite normals at the two corners mean the polygon turns one way and then the other,
        // so an inflection lies on the side between them. If the curvatures show no sign change
        // there, the middle index is used.
        if (dot(cross(u, v), cross(v, w)) < 0.0) {
            const int f = inflectionInSegment(curvatures, p[i], p[i + 1]);
            out.append(f > 0 ? f : (p[i] + p[i + 1]) / 2);
        }
    }
}

void StrokeAnalyzer::adjustInflectionByInference(int n, kr::vector<int>& inflections,
                                                 const kr::set<int>& inferenceIds) const
{
    const int count = inflections.size();
    if (count == 0)
        return;
    std::vector<std::vector<int>> assigned(static_cast<size_t>(count));
    for (int b : inferenceIds) {
        if (b < 0)
            continue;
        bool beyond = false;
        for (int i = 0; i < count; ++i) {
            const int c = inflections[i];
            if (b >= c)
                continue;
            beyond = true;
            if (i == 0 || c - b < b) {
                assigned[static_cast<size_t>(i)].push_back(b);
                break;
            }
        }
        if (!beyond)
            assigned[static_cast<size_t>(count - 1)].push_back(b);
    }
    // The limits are taken from the positions before any move, so moving one inflection does not
    // change how far the next may go.
    const kr::vector<int> before = inflections;
    for (int i = 0; i < count; ++i) {
        const int c = before[i];
        const int lo = i > 0 ? before[i - 1] : 0;
        const int hi = i + 1 < count ? before[i + 1] : n - 1;
        int best = -1;
        for (int f : assigned[static_cast<size_t>(i)]) {
            if (f < lo || f > hi)
                continue;
            if (f != c) {
                const int g = f < c ? lo : hi;
                // An inflection moves by at most a quarter of the way to its neighbour. With c 20
                // and lo 10, inference 18 gives 0.2 and is accepted, while 17 gives 0.3 and is
                // not. The g == c test avoids dividing by zero.
                if (g == c || static_cast<double>(f - c) / (g - c) > 0.25)
                    continue;
            }
            if (best < 0 || std::abs(f - c) <= std::abs(best - c))
                best = f;
        }
        if (best >= 0)
            inflections[i] = best;
    }
}

kr::set<int> StrokeAnalyzer::getInferenceIDs() const
{
    kr::set<int> out;
    const int n = m_points.size();
    for (auto it = m_inferences.begin(); it != m_inferences.end(); ++it) {
        // Inference keys are full-stroke indices, while m_points may hold only a part. With offset
        // 30, key 42 becomes 12. The part's two ends are left out, since callers add them
        // themselves.
        const int i = it->first - m_contextOffset;
        if (i > 0 && i < n - 1)
            out.insert(i);
    }
    return out;
}

kr::set<int> StrokeAnalyzer::setInRange(const kr::set<int>& s, int from, int to)
{
    kr::set<int> out;
    for (int i : s)
        if (i >= from && i < to)
            out.insert(i);
    return out;
}

void StrokeAnalyzer::calContraints(const kr::vector<int>& maxIds, const kr::vector<int>& ends,
                                   const kr::vector<int>& extra)
{
    // The first and last vertices are constraints whatever the segmentation found.
    std::vector<int> all{0, m_points.size() - 1};
    analyze::appendAll(all, maxIds);
    analyze::appendAll(all, ends);
    analyze::appendAll(all, extra);
    m_pids = analyze::sortedUnique(all);
}

// Cuts the stroke at the inflections and picks split points inside each piece: vertices from keep,
// or else the one that stands out most. It then adds vertices until each chord is close enough.
// The inflections themselves are not returned, so the caller must add them.
kr::vector<int> StrokeAnalyzer::middlePnts(const kr::vector<double>& curvatures, const kr::vector<double>&,
                                           const kr::vector<int>& inflections, const kr::set<int>& keep,
                                           double tol) const
{
    const kr::vector<Point>& P = m_points;
    const int n = P.size();
    std::vector<int> bounds{0};
    for (int c : inflections)
        bounds.push_back(c);
    bounds.push_back(n - 1);
    const double lim = (0.8 * tol) * (0.8 * tol);
    std::vector<int> result;
    for (size_t k = 0; k + 1 < bounds.size(); ++k) {
        const int c = bounds[k], end = bounds[k + 1];
        if (end < c || c < 0 || end >= n) {
            strokeMessage("internal error \n");
            continue; // nothing to search in
        }
        std::vector<double> s(static_cast<size_t>(end - c + 1), 0.0);
        // The score favours vertices that are both sharply curved and far from the piece's chord.
        // The two ends keep a score of 0.
        for (int i = c + 1; i < end; ++i)
            s[static_cast<size_t>(i - c)] =
                std::sqrt(std::fabs(curvatures[i])) * std::sqrt(pntLineSegmentMinDist2(P[c], P[end], P[i], nullptr));
        int m = c;
        for (int i = c; i <= end; ++i)
            if (s[static_cast<size_t>(i - c)] > s[static_cast<size_t>(m - c)])
                m = i;
        const double sm = s[static_cast<size_t>(m - c)];
        std::vector<int> keeps;
        for (int i : keep)
            if (i >= c && i <= end)
                keeps.push_back(i);
        bool replace = false;
        int left = -1, right = -1;
        // left becomes the kept vertex nearest to m from below and right the nearest from above; a
        // kept vertex at m is both.
        for (int i : keeps) {
            if (i <= m)
                left = i;
            if (i >= m && right < 0)
                right = i;
        }
        // A kept vertex scoring at least half the best stands in for the best one, so two split
        // points do not crowd the same bend. With a best score of 8, a neighbour scoring 4 is
        // enough.
        if ((left >= 0 && s[static_cast<size_t>(left - c)] >= 0.5 * sm) ||
            (right >= 0 && s[static_cast<size_t>(right - c)] >= 0.5 * sm))
            replace = !keeps.empty();
        std::set<int> split(keeps.begin(), keeps.end());
        // If all scores are 0, m is still c and no vertex is added.
        if (!replace && m > c && m < end)
            split.insert(m);
        // Subdivide between consecutive split points where the chord misses.
        std::set<int> cuts = split;
        cuts.insert(c);
        cuts.insert(end);
        std::vector<std::pair<int, int>> work;
        int prev = -1;
        for (int i : cuts) {
            if (prev >= 0)
                work.push_back({prev, i});
            prev = i;
        }
        std::set<int> added;
        while (!work.empty()) {
            const auto [x, y] = work.back();
            work.pop_back();
            int w = x;
            // The + 1 makes y part of the span. A split must lie strictly inside, otherwise the
            // same interval would be pushed again without end.
            if (y - x < 2 || analyze::chordErr(P, x, y + 1, w) <= lim || w <= x || w >= y)
                continue;
            added.insert(w);
            work.push_back({x, w});
            work.push_back({w, y});
        }
        for (int i : split)
            if (i > c && i < end)
                added.insert(i);
        for (int i : added)
            result.push_back(i);
    }
    kr::vector<int> out;
    for (int i : result)
        out.append(i);
    return out;
}

// Replaces m_pids with a choice based on curvature. The old list is still needed at the start,
// because the inflections are derived from it.
void StrokeAnalyzer::adjustByCurvature(double tol)
{
    const int n = m_points.size();
    kr::vector<double> curv, chords;
    strokeCurvatures(curv);
    chordLengths(chords);
    kr::vector<int> raw;
    computeInflectionPnts(curv, raw);
    std::vector<int> tmp;
    for (int c : raw)
        if (c > 0 && c < n - 1)
            tmp.push_back(c);
    kr::vector<int> inflections = analyze::sortedUnique(tmp);
    const kr::set<int> inference = getInferenceIDs();
    adjustInflectionByInference(n, inflections, inference);
    tmp.clear();
    analyze::appendAll(tmp, inflections);
    inflections = analyze::sortedUnique(tmp);
    const kr::vector<int> mids = middlePnts(curv, chords, inflections, inference, tol);
    std::vector<int> all{0, n - 1};
    analyze::appendAll(all, mids);
    analyze::appendAll(all, inflections);
    m_pids = analyze::sortedUnique(all);
}

// Selects constraint vertices for whatever m_points holds now, which may be only the head or tail
// part. Ids in m_pids are therefore relative to that part until restoreContext shifts them.
bool StrokeAnalyzer::fitNewSubRegion(double tolerance, const double* averageExtent)
{
    const int n = m_points.size();
    if (n < 2)
        return false;
    // The tolerance is relative to the stroke's size: 0.02 with an extent of 100 allows an error
    // of 2.
    const double t = (averageExtent ? *averageExtent : averageExt()) * tolerance;
    // Inferences are breaks, so no segment spans one.
    kr::set<int> breaks = getInferenceIDs();
    breaks.insert(0);
    breaks.insert(n - 1);
    kr::vector<int> maxIds, ends, counter;
    segmentationByChordErrorExt(m_points, t, breaks, maxIds, ends);
    computeMinMaxIDs(m_points, maxIds, ends, t, counter);
    calContraints(maxIds, ends, counter);
    if (m_adjustByCurvature)
        adjustByCurvature(t);
    return true;
}

// ------------------------------------------------- old curves and solve

bool StrokeAnalyzer::setupFitNewContext(ContextBackup& backup, bool tail)
{
    // The backup is filled before any return, and a true result obliges the caller to run
    // restoreContext before the next part is set up. Bit 1 of the flags asks for a new head, bit 2
    // for a new tail.
    backup.points = m_points;
    backup.offset = 0;
    if (!(m_regionFlags & (tail ? 2 : 1)))
        return false;
    // With no overlap range the whole stroke is treated as new.
    if (m_overlapStart < 0 || m_overlapEnd < 0)
        return true;
    const int n = m_points.size();
    kr::vector<Point> sub;
    if (tail) {
        // Both parts include the vertex they share with the old range. With overlap [10, 30) and
        // 50 points, the head is 0 to 10 and the tail 29 to 49 with offset 29.
        backup.offset = std::max(m_overlapEnd - 1, 0);
        for (int i = backup.offset; i < n; ++i)
            sub.append(m_points[i]);
    } else {
        for (int i = 0; i <= std::min(m_overlapStart, n - 1); ++i)
            sub.append(m_points[i]);
    }
    m_points = sub;
    m_contextOffset = backup.offset;
    return true;
}

void StrokeAnalyzer::restoreContext(const ContextBackup& backup, kr::vector<int>& ids)
{
    m_points = backup.points;
    m_contextOffset = 0;
    // Brings the part's ids back to full-stroke indices: id 5 of a tail with offset 29 is vertex
    // 34.
    for (int& i : ids)
        i += backup.offset;
}

// Gives the half-open range whose old constraints may be reused, or false when the whole stroke is
// new. With overlap [10, 30) and 50 points, flag 1 gives [10, 50), flag 2 gives [0, 30), flag 3
// gives [10, 30) and flag 0 gives everything.
bool StrokeAnalyzer::getOldRange(int& lo, int& hi) const
{
    const int n = m_points.size();
    lo = 0;
    hi = n;
    if (m_regionFlags == 0)
        return true;
    if (m_overlapStart < 0 || m_overlapEnd < 0) {
        hi = 0;
        return false;
    }
    if (m_regionFlags == 1 && m_overlapStart != 0)
        lo = m_overlapStart;
    else if (m_regionFlags == 2 && m_overlapEnd < n)
        hi = m_overlapEnd;
    else if (m_regionFlags == 3) {
        lo = m_overlapStart;
        hi = m_overlapEnd;
    }
    return true;
}

void StrokeAnalyzer::calOldCstrMapping()
{
    kr::map<int, OldCstr> mapped;
    for (auto it = m_oldCstrs.begin(); it != m_oldCstrs.end(); ++it) {
        bool onSegment = false;
        Point foot(0, 0, 0);
        double d2 = 0.0, t = 0.0;
        const int seg = closestPointOnStroke(it->second.point, m_points, onSegment, foot, d2, t);
        if (seg < 0)
            continue;
        // Rounds to the nearer end of the closest segment: segment 7 with t 0.6 gives vertex 8.
        // The original point is kept together with its squared distance from the stroke. If two
        // constraints reach the same vertex, the later one replaces the earlier.
        const int key = std::min(seg + static_cast<int>(std::floor(t + 0.5)), m_points.size() - 1);
        mapped[key] = OldCstr{it->second.point, d2};
    }
    m_oldCstrs = mapped;
}

int StrokeAnalyzer::newCstrsByDisplacement() const
{
    auto disp2 = [&](int i) {
        return i >= 0 && i < m_displacements.size() ? dot(m_displacements[i], m_displacements[i]) : 0.0;
    };
    double m = 0.0;
    for (auto it = m_oldCstrs.begin(); it != m_oldCstrs.end(); ++it)
        m = std::max(m, disp2(it->first));
    // The factor 4 on squares means more than twice the length. If the old constraints moved by at
    // most 3, the peak displacement must exceed 6 to earn a constraint of its own. Old constraints
    // are looked up by vertex, so the mapping must have run.
    return disp2(m_maxDispIndex) > 4.0 * m ? m_maxDispIndex : -1;
}

// Tests whether a constraint sits reasonably between its neighbours in others. Parameter gaps of
// 0.1 and 0.3 pass, 0.1 and 0.31 do not. A single zero gap fails, but two zero gaps pass.
bool StrokeAnalyzer::oldCstrsByLengthRatio(int id, const kr::set<int>& others) const
{
    auto after = others.upper_bound(id);
    auto before = others.lower_bound(id);
    if (after == others.end() || before == others.begin())
        return true; // not flanked on both sides
    --before;
    const ParamPolyline pl(m_points, false);
    const double a = pl.getParam(id) - pl.getParam(*before);
    const double b = pl.getParam(*after) - pl.getParam(id);
    const double small = std::min(a, b), big = std::max(a, b);
    if (big == 0.0)
        return true;
    return small > 0.0 && big / small <= 3.01;
}

// Collects the constraints for the reused range: both stroke ends, a strongly displaced vertex and
// the old constraints in [lo, hi). dst receives the chosen vertex that moved the most, or -1 if
// none of them moved.
bool StrokeAnalyzer::adjustOldSubRegion(int lo, int hi, int& dst)
{
    const int n = m_points.size();
    kr::set<int> S;
    const int byDisp = newCstrsByDisplacement();
    if (byDisp >= 0)
        S.insert(byDisp);
    S.insert(0);
    S.insert(n - 1);
    std::vector<int> inside;
    for (auto it = m_oldCstrs.begin(); it != m_oldCstrs.end(); ++it)
        if (it->first >= lo && it->first < hi && it->first >= 0 && it->first < n)
            inside.push_back(it->first);
    kr::set<int> result = S;
    for (size_t k = 0; k < inside.size(); ++k) {
        const int id = inside[k];
        // Only the first and last old constraints in the range must pass the spacing test; those
        // between them are kept as they are.
        if (k == 0 || k + 1 == inside.size()) {
            kr::set<int> others = S;
            for (auto it = m_oldCstrs.begin(); it != m_oldCstrs.end(); ++it)
                if (it->first != id)
                    others.insert(it->first);
            others.erase(id);
            if (!oldCstrsByLengthRatio(id, others))
                continue;
        }
        result.insert(id);
    }
    m_pids.clear();
    dst = -1;
    double best = 0.0;
    for (int i : result) {
        m_pids.append(i);
        const double d = i < m_displacements.size() ? dot(m_displacements[i], m_displacements[i]) : 0.0;
        if (d > best) {
            best = d;
            dst = i;
        }
    }
    return true;
}

// Holds only while no head constraint is set, meaning its index is below 1.
bool StrokeAnalyzer::isOldStartCstr(int id) const
{
    return !m_oldCstrs.empty() && m_headCstrIndex < 1 && id == m_oldCstrs.begin()->first;
}

bool StrokeAnalyzer::isOldEndCstr(int id) const
{
    if (m_oldCstrs.empty() || m_tailCstrIndex >= 1)
        return false;
    int last = 0;
    for (auto it = m_oldCstrs.begin(); it != m_oldCstrs.end(); ++it)
        last = it->first;
    return id == last;
}

// Protects old constraints the stroke still passes close to, within a fifth of the largest
// displacement, working inwards from each end. With a largest displacement of 10 and distances 1,
// 1, 5, 1, 3 the first two are protected: the front run stops at 5 and the back run stops at once
// at 3.
kr::set<int> StrokeAnalyzer::computeUndeletableOldCstrs() const
{
    kr::set<int> out;
    const double lim = 0.2 * 0.2 * m_maxDisp2;
    std::vector<std::pair<int, double>> keys;
    for (auto it = m_oldCstrs.begin(); it != m_oldCstrs.end(); ++it)
        keys.push_back({it->first, it->second.dist2});
    for (size_t i = 0; i < keys.size() && keys[i].second <= lim; ++i)
        out.insert(keys[i].first);
    for (size_t i = keys.size(); i > 0 && keys[i - 1].second <= lim; --i)
        out.insert(keys[i - 1].first);
    return out;
}

kr::vector<int> StrokeAnalyzer::combineIDs(const kr::vector<int>& a, const kr::vector<int>& b, const kr::vector<int>& c)
{
    std::vector<int> all;
    analyze::appendAll(all, a);
    analyze::appendAll(all, b);
    analyze::appendAll(all, c);
    return analyze::sortedUnique(all);
}

double StrokeAnalyzer::getFairCriteria(double tolerance, int lo, int hi, const kr::vector<int>& ids,
                                       kr::vector<double>& weights) const
{
    const double e = averageExt() * tolerance;
    const double base = (0.75 * e) * (0.75 * e);
    // At least 1, so that an empty range does not divide by zero below.
    const double span = std::max(hi - lo, 1);
    weights.clear();
    for (int r : ids) {
        if (r >= lo && r < hi) {
            weights.append(base);
        } else {
            // The allowance outside the range falls off steeply with distance. For [10, 20) the
            // span is 10, and id 29 has h = 10, so its weight is base / 2^6, or base / 64.
            const double h = r < lo ? lo - r : r - hi + 1;
            weights.append(base / std::pow(1.0 + h / span, 6));
        }
    }
    return e * e;
}

// Thins m_pids in two passes: the first keeps only what the chord error demands, the second
// returns dropped ids that have a reason to stay. The two ends always remain.
bool StrokeAnalyzer::fair(double tolerance, const kr::set<int>& keep)
{
    const int n = m_points.size();
    const kr::vector<int> ids = m_pids;
    const int count = ids.size();
    if (count < 3)
        return true;
    const int lo = (m_regionFlags & 1) ? 0 : m_overlapStart;
    const int hi = (m_regionFlags & 2) ? n : m_overlapEnd;
    kr::vector<double> w;
    const double bound = getFairCriteria(tolerance, lo, hi, ids, w);
    kr::vector<Point> Q;
    // From here on j, k, q and the sets hold positions in ids, not vertex indices. With ids 0, 8,
    // 15, 30, position 2 stands for vertex 15.
    for (int i : ids)
        Q.append(m_points[i]);

    std::set<int> kept{0, count - 1};
    std::vector<std::pair<int, int>> work{{0, count - 1}};
    while (!work.empty()) {
        const auto [j, k] = work.back();
        work.pop_back();
        int worst = j;
        if (k - j < 2 || maxChordError2(Q, j, k + 1, worst) <= bound || worst <= j || worst >= k)
            continue;
        kept.insert(worst);
        work.push_back({j, worst});
        work.push_back({worst, k});
    }

    const double cos15 = std::cos(15.0 * M_PI / 180.0);
    // True if side points within 15 degrees of g. The squared form avoids roots, so the sign of d
    // must be tested separately. A zero-length side is never nearly along.
    auto nearlyAlong = [&](const Vector& side, const Vector& g) {
        const double d = dot(side, g);
        const double l2 = dot(side, side) * dot(g, g);
        return d >= 0.0 && l2 > 0.0 && d * d / l2 > cos15 * cos15;
    };
    std::vector<int> k(kept.begin(), kept.end());
    // Returned positions are collected apart, so each run is judged against the result of the
    // first pass alone.
    std::set<int> back;
    for (size_t s = 0; s + 1 < k.size(); ++s) {
        const int j = k[s], e = k[s + 1];
        if (e - j < 2)
            continue;
        const Point A = Q[j], B = Q[e];
        const Vector g = B - A;
        bool haveIn = false, haveOut = false;
        Vector in(0, 0, 0), out(0, 0, 0);
        // At the stroke's ends the head or tail constraint point, if set, supplies the missing
        // neighbouring side.
        if (s > 0) {
            in = A - Q[k[s - 1]];
            haveIn = true;
        } else if (m_headCstrIndex > 0) {
            in = A - m_headCstrPnt;
            haveIn = true;
        }
        if (s + 2 < k.size()) {
            out = Q[k[s + 2]] - B;
            haveOut = true;
        } else if (m_tailCstrIndex > 0) {
            out = m_tailCstrPnt - B;
            haveOut = true;
        }
        int keeper = -1;
        // The neighbouring sides turn opposite ways, so the dropped run held an S shape that a
        // straight chord would lose. The position with the id nearest the middle is then retained.
        if (haveIn && haveOut && dot(cross(in, g), cross(g, out)) < 0.0 && !nearlyAlong(in, g) &&
            !nearlyAlong(out, g)) {
            const double mid = 0.5 * (ids[j] + ids[e]);
            for (int q = j + 1; q < e; ++q)
                if (keeper < 0 || std::fabs(ids[q] - mid) < std::fabs(ids[keeper] - mid))
                    keeper = q;
        }
        for (int q = j + 1; q < e; ++q) {
            const int id = ids[q];
            // An id stays dropped only if it is not the keeper, is not in keep, lies in the
            // overlap region and is closer to the chord than its weight allows.
            if (q == keeper || keep.contains(id) || !isInOverlapRegion(id) ||
                pntLineSegmentMinDist2(A, B, Q[q], nullptr) >= w[q])
                back.insert(q);
        }
    }
    for (int q : back)
        kept.insert(q);
    m_pids.clear();
    for (int q : kept)
        m_pids.append(ids[q]);
    return true;
}

void StrokeAnalyzer::intervalAdjustment(kr::set<int>& ids) const
{
    IntervalRegularizer reg(m_points.size() - 1);
    reg.setIndices(ids);
    reg.regularize();
    ids = reg.getResult();
}

// Goes through a set, so duplicates disappear before the regularizer sees them.
void StrokeAnalyzer::intervalAdjustment(kr::vector<int>& ids) const
{
    kr::set<int> s;
    for (int i : ids)
        s.insert(i);
    intervalAdjustment(s);
    ids.clear();
    for (int i : s)
        ids.append(i);
}

// Returns false if a stage failed or there are fewer than two points. n is taken before any
// narrowing and so refers to the full stroke.
bool StrokeAnalyzer::solve(double tolerance, const double* averageExtent)
{
    m_pids.clear();
    bool result = true;
    const int n = m_points.size();
    kr::vector<int> A, B, C;
    ContextBackup backup;
    if (setupFitNewContext(backup, false)) {
        m_pids.clear();
        result = fitNewSubRegion(tolerance, averageExtent);
        A = m_pids;
        // Must precede the tail setup, which would otherwise cut its part out of the head's
        // points.
        restoreContext(backup, A);
    }
    if (setupFitNewContext(backup, true)) {
        m_pids.clear();
        // The call stands before && result so that it runs even when an earlier stage failed.
        result = fitNewSubRegion(tolerance, averageExtent) && result;
        B = m_pids;
        restoreContext(backup, B);
    }
    int dst = -1;
    int lo = 0, hi = 0;
    if (getOldRange(lo, hi)) {
        calOldCstrMapping();
        result = adjustOldSubRegion(lo, hi, dst) && result;
        C = m_pids;
    }
    m_pids = combineIDs(A, B, C);
    if (n < 2)
        return false;
    // With no new part, a most-moved vertex that is just the first or last old constraint gets no
    // special protection from thinning.
    if (m_regionFlags == 0 && dst >= 0 && (isOldStartCstr(dst) || isOldEndCstr(dst)))
        dst = -1;
    // These ids survive fair: inferences inside the stroke, the most-moved vertex and the old
    // constraints still close to it.
    kr::set<int> keep;
    for (auto it = m_inferences.begin(); it != m_inferences.end(); ++it)
        if (it->first > 0 && it->first < n - 1)
            keep.insert(it->first);
    if (dst >= 0)
        keep.insert(dst);
    for (int i : computeUndeletableOldCstrs())
        keep.insert(i);
    result = fair(tolerance, keep) && result;
    intervalAdjustment(m_pids);
    return result;
}

void StrokeAnalyzer::getResults(kr::vector<int>& ids, kr::vector<Point>& points) const
{
    ids = m_pids;
    points.clear();
    for (int i : m_pids) {
        Point p = i >= 0 && i < m_points.size() ? m_points[i] : Point(0, 0, 0);
        auto old = m_oldCstrs.find(i);
        // An old constraint within a tenth of the largest displacement gives its own position
        // instead of the vertex. With a largest displacement of 10 that means at most 1 away.
        if (old != m_oldCstrs.end() && old->second.dist2 <= 0.1 * 0.1 * m_maxDisp2)
            p = old->second.point;
        auto inf = m_inferences.find(i);
        // Checked last so that an inference overrides both the vertex and an old constraint.
        if (inf != m_inferences.end())
            p = inf->second.getPosition();
        points.append(p);
    }
}

} // namespace TolvaneCM
