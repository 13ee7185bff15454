// Loop tracing over the topological segments: at every junction the walk
// turns as far left as it can, so the loop it closes has the face on its
// left; a vertical search line finds the segments above a picked point.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "AddIns/CommonModel/Core/CurveGeometry.h"
#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/CurveSegments.h"
#include "AddIns/CommonModel/Fills/DirectedSegment.h"
#include "AddIns/CommonModel/Fills/PlanerRegionFinder.h"
#include "AddIns/CommonModel/Fills/RayParity.h"
#include "AddIns/CommonModel/Fills/Tracks.h"
#include "Base/Linear/Tolerance.h"
#include "GeometryDefinitions/BoundingBox.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_line.h"
#include "NurbsKernel/C/interface/nux_nuxicrv.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/Classes/NUXShared.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

namespace epCommonModel {

bool debugConnectedSegs = false;
bool debugTraceLoop = false;
bool debugTraceOutput = false;
bool debugIntersectionDump = false;
bool debugSegManagerDump = false;

namespace {

// The search line runs at least this high, and above every curve.
const double kSearchHeight = 100000.0;
// Slack on hull tests, for hits the intersection finds at a hull edge.
const double kHullMargin = 1e-6;

// The segment's cached measures, emptied when it no longer lies between
// the uses it was measured between.
UseUseSegmentGeometry& loopGeometryOf(const UseUseCurveSegmentData* data)
{
    UseUseSegmentGeometry& g = data->geometry();
    if (g.uses[0] != data->getIntersectionUse0() || g.uses[1] != data->getIntersectionUse1()) {
        data->forgetGeometry();
        g.uses[0] = data->getIntersectionUse0();
        g.uses[1] = data->getIntersectionUse1();
    }
    return g;
}

// The control-point box of the segment's trimmed spline.
bool loopSegmentBox(const UseUseCurveSegmentData* data, krGeom::BoundingBox& box)
{
    UseUseSegmentGeometry& g = loopGeometryOf(data);
    if (!g.boxKnown) {
        g.boxFound = getBBox(data->getSpline(), g.box);
        g.boxKnown = true;
    }
    box = g.box;
    return g.boxFound;
}

unsigned long long loopCurveId(const NurbsCurve* curve)
{
    return curve ? static_cast<unsigned long long>(curve->getId()) : 0ull;
}

kr::vector<krNUX::nuxCompactSpline> splinesOf(const DirSegVec& loop)
{
    // A directed segment without data has no curve to contribute.
    kr::vector<krNUX::nuxCompactSpline> out;
    for (const DirectedSegment& s : loop)
        if (s.getUseUseCurveSegmentData() && s.getUseUseCurveSegmentData()->getBaseCurve())
            out.push_back(s.getSpline());
    return out;
}

kr::Reference<UseUseCurveSegmentData> refOf(const DirectedSegment& s)
{
    return kr::Reference<UseUseCurveSegmentData>(s.getUseUseCurveSegmentData());
}

krLinear::Normal unitOf(const krLinear::Vector& v)
{
    return v.normalized();
}

// Steps of the search for where a segment leaves the circle: every one
// at least halves the bracket, so a double's parameter runs out first.
const int kLeaveSteps = 64;
// How far along a segment, in its curve's parameter, its direction at a
// junction of three or more uses is read.
const double kSecantParam = 0.01;

// A curve crossing a polyline just beside its corner meets it at one
// junction on the first side, which inside the disk has already turned
// onto the next: the tangent at the use is the wrong side's. Where corners
// lie within the disk tolerance of the point at `at` (going towards `far`),
// the chord from that point to one a disk's width past the last of them;
// false when there is none. A chord, not the next side's tangent, keeps the
// side of a curve the polyline runs along beyond the corner. `reach`, where
// given, stands for the disk's width; `side`, where given, takes the
// direction of the side past the last corner itself.
bool chordPastCornersInDisk(const NurbsCurve* c, double at, double far, krLinear::Vector& chord, double reach = 0,
                            krLinear::Vector* side = nullptr)
{
    if (!c || !c->isValid())
        return false;
    const krNUX::nuxCompactSpline& spline = c->getSpline();
    if (spline.degree > 1 || spline.rational)
        return false;
    krLinear::Point p0, p;
    if (!c->evalPoint(at, p0))
        return false;
    std::vector<double> corners;
    for (int i = 1; i < spline.numSpans; ++i) {
        const double k = spline.knot(i);
        if ((k - at) * (k - far) < 0)
            corners.push_back(k);
    }
    std::sort(corners.begin(), corners.end(), [&](double a, double b) { return std::fabs(a - at) < std::fabs(b - at); });
    // Crossings up to two tolerances apart make one junction, so a corner
    // that near is inside it: a line cutting a corner's tip crosses both
    // sides there.
    const double tol = reach > 0 ? reach : 2 * CurveIntersectionManager::m_diskTol;
    size_t turned = 0;
    while (turned < corners.size() && c->evalPoint(corners[turned], p) && std::hypot(p[0] - p0[0], p[1] - p0[1]) < tol)
        ++turned;
    if (turned == 0)
        return false;
    // A disk's width along the side past the last corner, or to the next
    // corner or the segment's end if nearer.
    const double k = corners[turned - 1];
    const double next = turned < corners.size() ? corners[turned] : far;
    krLinear::Point q;
    if (!c->evalPoint(k, p) || !c->evalPoint(next, q))
        return false;
    const double length = std::hypot(q[0] - p[0], q[1] - p[1]);
    const double t = length > tol ? k + (next - k) * tol / length : next;
    if (!c->evalPoint(t, q))
        return false;
    chord = krLinear::Vector(q[0] - p0[0], q[1] - p0[1], 0);
    if (side)
        *side = krLinear::Vector(q[0] - p[0], q[1] - p[1], 0);
    return chord.length() > 0;
}

// A stretch lying all within `reach` of its start, between two junctions
// of a wide bundle's corner, may stop just short of the corner its copies
// turn at: its way is that of the side beyond the corner, where the
// corner lies within `reach` of its end too (a ring's seam is a corner);
// false when there is no such corner.
bool sideBeyondShortStretch(const NurbsCurve* c, const DirectedSegment& s, double reach, krLinear::Normal& dir)
{
    const double at = s.startParam(), far = s.endParam();
    krLinear::Point p0, p1;
    if (!c || !c->isValid() || !c->evalPoint(at, p0) || !c->evalPoint(far, p1) ||
        !(std::hypot(p1[0] - p0[0], p1[1] - p0[1]) < reach))
        return false;
    const krNUX::nuxCompactSpline& spline = c->getSpline();
    if (spline.degree > 1 || spline.rational)
        return false;
    // The next corner past the end that way along, and the one after it.
    int corner = -1;
    if (far > at) {
        for (int i = 1; i < spline.numSpans && corner < 0; ++i)
            if (spline.knot(i) > far)
                corner = i;
    } else {
        for (int i = spline.numSpans - 1; i >= 1 && corner < 0; --i)
            if (spline.knot(i) < far)
                corner = i;
    }
    double cornerAt = 0, beyond = 0;
    if (corner >= 0) {
        cornerAt = spline.knot(corner);
        beyond = spline.knot(far > at ? corner + 1 : corner - 1);
    } else {
        // A ring turns at its seam as at any corner: past it the side
        // from the other end of the domain.
        double lo = 0, hi = 0;
        spline.getDomain(lo, hi);
        krLinear::Point a, b;
        if (spline.numSpans < 2 || !(hi > lo) || !c->evalPoint(lo, a) || !c->evalPoint(hi, b) ||
            !(std::hypot(a[0] - b[0], a[1] - b[1]) <= krLinear::epsilonTol))
            return false;
        cornerAt = far > at ? lo : hi;
        beyond = spline.knot(far > at ? 1 : spline.numSpans - 1);
    }
    krLinear::Point k, q;
    if (!c->evalPoint(cornerAt, k) || !(std::hypot(k[0] - p1[0], k[1] - p1[1]) < reach) ||
        !c->evalPoint(beyond, q))
        return false;
    const krLinear::Vector side(q[0] - k[0], q[1] - k[1], 0);
    if (!(side.length() > 0))
        return false;
    dir = unitOf(side);
    return true;
}

bool loopMeasureLeavingDir(const DirectedSegment& s, bool fromStart, krLinear::Vector& dir);

// The circle about a junction where its segments' order is read: wider
// where copies cross a curve through it shallowly, out past the last of
// those crossings, and out past where a wide bundle's copies cross one:
// read where they start, every segment leaves by the same chord from the
// junction's point and the walk goes on as it likes. Read just past the
// last crossing, a copy there lies off the curve by its angle to it times
// the little way on, no more than its offset from the junction's point:
// at two degrees the order of the copies' offsets, not of their ways.
// Thrice as far out, the way leads by twice the offset. And out past
// where a wide bundle's copies, all in one junction with another curve,
// cross it: inside, a copy on the bundle's edge still lies on the far side
// of the curve from where it goes.
double loopTurnRadius(const CurveIntersection* disk)
{
    return std::max({kTurnRadius, 3 * disk->crossReach(), 1.5 * disk->spread() + CurveIntersectionManager::m_diskTol,
                     1.5 * disk->crossings() + CurveIntersectionManager::m_diskTol});
}

// The offset from the junction's point at the segment's start to where
// the segment first gets `radius` from it; false where it stays nearer.
bool wayOutTo(const DirectedSegment& s, double radius, krLinear::Vector& dir)
{
    const CurveIntersection* disk = s.getStartIntersection();
    const UseUseCurveSegmentData* data = s.getUseUseCurveSegmentData();
    const NurbsCurve* c = data ? data->getBaseCurve() : nullptr;
    if (!disk || !c || !c->isValid())
        return false;
    const krLinear::Point& centre = disk->getPoint();
    auto off = [&](double t) {
        krLinear::Point p;
        return c->evalPoint(t, p) ? std::hypot(p[0] - centre[0], p[1] - centre[1]) : -1.0;
    };
    const double a = s.startParam(), b = s.endParam();
    const int steps = 32;
    double lo = a, hi = a;
    for (int i = 1; i <= steps && hi == a; ++i) {
        const double t = a + (b - a) * i / steps;
        const double r = off(t);
        if (r < 0)
            return false;
        if (r > radius)
            hi = t;
        else
            lo = t;
    }
    if (hi == a)
        return false;
    for (int i = 0; i < 24; ++i) {
        const double m = (lo + hi) / 2;
        (off(m) > radius ? hi : lo) = m;
    }
    krLinear::Point p;
    if (!c->evalPoint(hi, p))
        return false;
    dir = krLinear::Vector(p[0] - centre[0], p[1] - centre[1], 0);
    return dir.length() > 0;
}

// The unit direction from the disk at the segment's start (or end) out to
// the point where the segment leaves the circle; false when it stays inside.
// The same at one end whichever way the segment is walked, so kept per end.
bool leavingDir(const DirectedSegment& s, bool fromStart, krLinear::Vector& dir)
{
    const UseUseCurveSegmentData* data = s.getUseUseCurveSegmentData();
    if (!data)
        return false;
    UseUseSegmentGeometry& g = loopGeometryOf(data);
    const int end = fromStart == s.isForward() ? 0 : 1;
    if (g.leaving[end] < 0) {
        krLinear::Vector v(0, 0, 0);
        g.leaving[end] = loopMeasureLeavingDir(s, fromStart, v) ? 1 : 0;
        g.leave[end][0] = v[0];
        g.leave[end][1] = v[1];
    }
    if (g.leaving[end] == 0)
        return false;
    dir = krLinear::Vector(g.leave[end][0], g.leave[end][1], 0);
    return true;
}

// A stretch that stays inside the circle, to another junction, is read
// along the chord to that junction's point, bent a little to the side its
// middle lies on. Read so at both ends and at every junction of a cluster,
// exact or not, the stretches of the cluster are drawn as straight chords
// and cross no more than the junctions say. Read at the middle from the
// disk's point, or by the tangent at an exact crossing, a stretch that
// crosses another inside the cluster, or one from a disk whose point lies
// off its curve, can come out on the wrong side of a stroke through the
// cluster.
bool loopChordDir(const DirectedSegment& s, bool fromStart, krLinear::Vector& dir)
{
    const CurveIntersection* disk = fromStart ? s.getStartIntersection() : s.getEndIntersection();
    const CurveIntersection* far = fromStart ? s.getEndIntersection() : s.getStartIntersection();
    const UseUseCurveSegmentData* data = s.getUseUseCurveSegmentData();
    const NurbsCurve* c = data ? data->getBaseCurve() : nullptr;
    if (!disk || !far || !c || !c->isValid())
        return false;
    const krLinear::Point& centre = disk->getPoint();
    if (far == disk) {
        // A loop inside the circle back to the same junction: both ends
        // read towards the middle of its points, the end it sets out from
        // a little clockwise of the other when it runs counter-clockwise.
        // Read by their tangents, or where they leave a smaller circle,
        // its ends can lie either side of a stroke through the junction,
        // and the loop would join the faces on both sides of it.
        const std::vector<std::pair<double, double>>& pts = loopSegmentSamples(data);
        if (pts.size() < 3)
            return false;
        double mx = 0, my = 0, twice = 0;
        for (size_t i = 0; i < pts.size(); ++i) {
            if (!(std::hypot(pts[i].first - centre[0], pts[i].second - centre[1]) < loopTurnRadius(disk)))
                return false;
            mx += pts[i].first - centre[0];
            my += pts[i].second - centre[1];
            const std::pair<double, double>& q = pts[(i + 1) % pts.size()];
            twice += (pts[i].first - centre[0]) * (q.second - centre[1]) - (q.first - centre[0]) * (pts[i].second - centre[1]);
        }
        mx /= static_cast<double>(pts.size());
        my /= static_cast<double>(pts.size());
        const double r = std::hypot(mx, my);
        if (!(r > 1e-3 * CurveIntersectionManager::m_diskTol) || twice == 0.0)
            return false;
        const bool setOut = fromStart == s.isForward();
        const double turn = (setOut == (twice > 0.0)) ? -1e-3 : 1e-3;
        const double ux = mx / r, uy = my / r;
        dir = krLinear::Vector(ux - turn * uy, uy + turn * ux, 0);
        dir = dir * (1.0 / dir.length());
        return true;
    }
    const krLinear::Point& other = far->getPoint();
    const double cx = other[0] - centre[0], cy = other[1] - centre[1], chord = std::hypot(cx, cy);
    if (!(chord > 1e-3 * CurveIntersectionManager::m_diskTol))
        return false;
    for (const std::pair<double, double>& q : loopSegmentSamples(data))
        if (!(std::hypot(q.first - centre[0], q.second - centre[1]) < loopTurnRadius(disk)))
            return false;
    krLinear::Point m;
    c->evalPoint((s.startParam() + s.endParam()) / 2.0, m);
    const UseUseSegmentGeometry& g = loopGeometryOf(data);
    const int end = fromStart == s.isForward() ? 0 : 1;
    if (g.trackMiddle[end])
        m = krLinear::Point(g.middle[end][0], g.middle[end][1], 0);
    const double ux = cx / chord, uy = cy / chord;
    // Bent the more the further its middle lies off the chord, but never
    // by as much as a turn: stretches to one junction on one side, a loop
    // and a short stretch beside it, keep their order out there.
    const double off = (ux * (m[1] - centre[1]) - uy * (m[0] - centre[0])) / chord;
    const double side = std::isfinite(off) ? off / (1.0 + std::fabs(off)) : 0.0;
    dir = krLinear::Vector(ux - 1e-3 * side * uy, uy + 1e-3 * side * ux, 0);
    dir = dir * (1.0 / dir.length());
    return true;
}

bool loopMeasureLeavingDir(const DirectedSegment& s, bool fromStart, krLinear::Vector& dir)
{
    const CurveIntersection* disk = fromStart ? s.getStartIntersection() : s.getEndIntersection();
    const UseUseCurveSegmentData* data = s.getUseUseCurveSegmentData();
    const NurbsCurve* c = data ? data->getBaseCurve() : nullptr;
    if (!disk || !c || !c->isValid())
        return false;
    const krLinear::Point& centre = disk->getPoint();
    auto offset = [&](double t, krLinear::Vector& v, krLinear::Vector* d1) {
        krLinear::Point p;
        krLinear::Vector d(0, 0, 0);
        if (!c->evalTangent(t, p, d))
            return false;
        v = krLinear::Vector(p[0] - centre[0], p[1] - centre[1], 0);
        if (d1)
            *d1 = d;
        return true;
    };
    // Bracketed: lo inside the circle, hi outside.
    double lo = fromStart ? s.startParam() : s.endParam();
    double hi = fromStart ? s.endParam() : s.startParam();
    krLinear::Vector v(0, 0, 0), d(0, 0, 0);
    if (!offset(hi, v, nullptr))
        return false;
    const double turnRadius = loopTurnRadius(disk);
    double radius = turnRadius;
    // A stroke whose use lies on the circle or beyond, beside others met
    // there, leaves it at once, on the way out as on the way back: read
    // just beyond its use, where it heads. Parts of a wide bundle, read
    // by their offsets, lie inside the bundle's circle.
    krLinear::Vector atUse(0, 0, 0);
    if (disk->spread() == 0 && offset(lo, atUse, nullptr) && atUse.length() > 0.95 * turnRadius)
        radius = atUse.length() + CurveIntersectionManager::m_diskTol;
    if (v.length() < radius) {
        const CurveIntersection* far = fromStart ? s.getEndIntersection() : s.getStartIntersection();
        // A small loop back to the same junction: read where it leaves the
        // junction's own reach, outside which it lies on its own side of
        // the others there; its tangents at the uses, a little off the
        // junction's point, can put its ends either side of a curve
        // through it.
        const double reach = 2 * CurveIntersectionManager::m_diskTol;
        const double mid = (lo + hi) / 2;
        if (far == disk && loopChordDir(s, fromStart, dir))
            return true;
        if (far == disk && offset(mid, v, nullptr) && v.length() > reach) {
            hi = mid;
            // One that reaches out of the circle is read where it leaves
            // it, as the others are: read nearer, from a disk whose point
            // lies off the curves, a pass back along a stretch ranks on
            // the wrong side of a curve ending beside it.
            radius = v.length() > turnRadius ? turnRadius : reach;
        } else {
            // A segment to a junction inside the circle: read at its
            // middle, where it lies on its own side of the others to that
            // junction. Ends that hang free keep their tangents.
            if (!far || far == disk || !offset(mid, v, nullptr) || v.length() <= 1e-3 * CurveIntersectionManager::m_diskTol)
                return false;
            if (loopChordDir(s, fromStart, dir))
                return true;
            dir = v * (1.0 / v.length());
            return true;
        }
    }
    // A stretch to a junction just outside the circle leaves it where the
    // curves bound for that junction come together within the tolerance,
    // and any of them can lie on either side there: read halfway to it.
    // Not where the segment's own use lies nearly as far off the point (a
    // copy on the far side of a wide bundle): read there, the way is that
    // offset, not where the stretch heads.
    if (const CurveIntersection* far = fromStart ? s.getEndIntersection() : s.getStartIntersection()) {
        const krLinear::Point& q = far->getPoint();
        const double half = std::hypot(q[0] - centre[0], q[1] - centre[1]) / 2;
        krLinear::Vector own(0, 0, 0);
        if (far != disk && half < radius && half > 2 * CurveIntersectionManager::m_diskTol && offset(lo, own, nullptr) &&
            own.length() + CurveIntersectionManager::m_diskTol < half)
            radius = half;
    }
    dir = v;
    double t = lo;
    if (!offset(t, v, &d))
        return false;
    // A step that leaves the bracket halves it instead: along a stroke a
    // million units long for its parameter's unit, the circle is a few
    // millionths of the bracket, some thirty halvings in, and read short
    // of it the direction is the far side's of the junction.
    for (int i = 0; i < kLeaveSteps; ++i) {
        const double r = v.length();
        if (std::fabs(r - radius) < 0.05 * radius) {
            dir = v;
            break;
        }
        if (r < radius)
            lo = t;
        else
            hi = t;
        // A Newton step on the distance, kept inside the bracket.
        const double slope = r > 0 ? (v[0] * d[0] + v[1] * d[1]) / r : 0.0;
        double next = slope != 0 ? t + (radius - r) / slope : lo + (hi - lo) / 2;
        if (!((next - lo) * (next - hi) < 0))
            next = lo + (hi - lo) / 2;
        t = next;
        if (!offset(t, v, &d))
            return false;
        dir = v;
    }
    const double n = dir.length();
    if (n <= 0)
        return false;
    dir = krLinear::Vector(dir[0] / n, dir[1] / n, 0);
    return true;
}

// Left turns rank highest, straight back lowest.
double turnMeasure(const DirectedSegment& incoming, const DirectedSegment& next)
{
    // Where the curves only come close, read around the disk where a
    // segment reaches out of the circle.
    const CurveIntersection* disk = incoming.getEndIntersection();
    // Strokes that graze at an exact junction are read there as where
    // they only come close: by their tangents a touch reads as a crossing.
    const bool near = disk && (!disk->isExact() || disk->grazed());
    krLinear::Vector back(0, 0, 0), out(0, 0, 0);
    // At an exact crossing the tangents hold, but for stretches within a
    // cluster, read along their chords as at the disks beside.
    const bool inA = near ? leavingDir(incoming, false, back) : disk && loopChordDir(incoming, false, back);
    const bool inB = near ? leavingDir(next, true, out) : disk && loopChordDir(next, true, out);
    const krLinear::Normal a = inA ? krLinear::Normal(-back[0], -back[1], 0) : incoming.endTangentDir();
    const krLinear::Normal b = inB ? krLinear::Normal(out[0], out[1], 0) : next.startTangentDir();
    if (krLinear::equivalent(krLinear::Vector(a[0], a[1], a[2]), krLinear::Vector(-b[0], -b[1], -b[2]),
                             krLinear::epsilonTol))
        return -1.0;
    const double x = (1.0 - (a[0] * b[0] + a[1] * b[1] + a[2] * b[2])) / 2.0;
    return a[0] * b[1] - a[1] * b[0] < 0 ? -x : x;
}

struct KernelHits {
    int count = 0;
    double* points = nullptr;
    double* t1 = nullptr;
    double* t2 = nullptr;
    ~KernelHits()
    {
        if (points)
            nux_dal_dbl(&points, 3 * count);
        if (t1)
            nux_dal_dbl(&t1, count);
        if (t2)
            nux_dal_dbl(&t2, count);
    }
};

// A loop as one closed polygon: each segment sampled along its curve, in
// walking order, the gaps that disks close spanned by the polygon's edges.
using LoopPolygon = std::vector<std::pair<double, double>>;

// The parameters of the segment's samples, from param0 to param1, both
// ends included: the knots between for straight spans, 16 points a span
// for curved ones.
std::vector<double> loopSampleParams(const UseUseCurveSegmentData* data)
{
    std::vector<double> at;
    const NurbsCurve* c = data->getBaseCurve();
    if (!c || !c->isValid())
        return at;
    const krNUX::nuxCompactSpline& spline = c->getSpline();
    const double a = data->getParam0(), b = data->getParam1();
    at.push_back(a);
    if (spline.degree <= 1 && !spline.rational) {
        for (int i = 1; i < spline.numSpans; ++i) {
            const double k = spline.knot(i);
            if ((k - a) * (k - b) < 0)
                at.push_back(k);
        }
        if (b < a)
            std::sort(at.begin() + 1, at.end(), std::greater<double>());
        else
            std::sort(at.begin() + 1, at.end());
    } else {
        double lo = 0, hi = 0;
        spline.getDomain(lo, hi);
        int spans = 1;
        if (hi > lo && spline.numSpans > 0)
            spans = std::max(1, static_cast<int>(std::ceil(std::fabs(b - a) / (hi - lo) * spline.numSpans)));
        const int steps = 16 * spans;
        for (int i = 1; i < steps; ++i)
            at.push_back(a + (b - a) * i / steps);
    }
    at.push_back(b);
    return at;
}

}  // namespace

// Points along the segment at loopSampleParams.
const std::vector<std::pair<double, double>>& loopSegmentSamples(const UseUseCurveSegmentData* data)
{
    UseUseSegmentGeometry& g = loopGeometryOf(data);
    if (g.samplesKnown)
        return g.samples;
    g.samplesKnown = true;
    const NurbsCurve* c = data->getBaseCurve();
    g.sampleParams = loopSampleParams(data);
    for (double t : g.sampleParams) {
        krLinear::Point p;
        c->evalPoint(t, p);
        g.samples.emplace_back(p[0], p[1]);
    }
    return g.samples;
}

namespace {

// A point of the curve's own.
bool loopCurvePoint(const NurbsCurve* c, double t, RayPoint& q)
{
    krLinear::Point r;
    if (!c->evalPoint(t, r))
        return false;
    q = RayPoint(r[0], r[1]);
    return true;
}

// The segment's point halfway between each two samples, found once: every
// point tested against a loop reads each piece's middle before it knows
// whether it lies beside the piece.
const UseUseSegmentGeometry& loopSegmentMids(const UseUseCurveSegmentData* data)
{
    const std::vector<std::pair<double, double>>& pts = loopSegmentSamples(data);
    UseUseSegmentGeometry& g = loopGeometryOf(data);
    if (g.midsKnown)
        return g;
    g.midsKnown = true;
    const NurbsCurve* c = data->getBaseCurve();
    if (!c || pts.size() < 2 || g.sampleParams.size() != pts.size())
        return g;
    auto eval = [c](double t, RayPoint& q) { return loopCurvePoint(c, t, q); };
    g.mids.assign(pts.size() - 1, RayPoint());
    g.midFound.assign(pts.size() - 1, 0);
    for (size_t i = 0; i + 1 < pts.size(); ++i)
        g.midFound[i] = rayPieceMid(eval, g.sampleParams[i], g.sampleParams[i + 1], g.mids[i]) ? 1 : 0;
    return g;
}

// The segment's points in walking order, both ends: at a junction whose
// curves only come near, the next one starts elsewhere, and a straight
// segment left without its end would be cut across from its start to there
// (two lines 0.12 apart through one junction lose the strip between them).
// Its start is left out where the last one ended on it.
void loopAppendSamples(const DirectedSegment& s, LoopPolygon& out)
{
    const UseUseCurveSegmentData* data = s.getUseUseCurveSegmentData();
    if (!data)
        return;
    const std::vector<std::pair<double, double>>& pts = loopSegmentSamples(data);
    if (pts.size() < 2)
        return;
    const std::pair<double, double>& start = s.isForward() ? pts.front() : pts.back();
    const size_t skip = !out.empty() && out.back() == start ? 1 : 0;
    if (s.isForward())
        out.insert(out.end(), pts.begin() + skip, pts.end());
    else
        out.insert(out.end(), pts.rbegin() + skip, pts.rend());
}

LoopPolygon loopPolygonOf(const DirSegVec& loop)
{
    LoopPolygon out;
    for (const DirectedSegment& s : loop)
        loopAppendSamples(s, out);
    return out;
}

double loopSignedArea(const LoopPolygon& poly)
{
    double twice = 0.0;
    const size_t n = poly.size();
    for (size_t i = 0; i < n; ++i) {
        const std::pair<double, double>& a = poly[i];
        const std::pair<double, double>& b = poly[(i + 1) % n];
        twice += a.first * b.second - b.first * a.second;
    }
    return twice / 2.0;
}

bool loopInsidePolygon(const LoopPolygon& poly, double x, double y)
{
    bool in = false;
    const size_t n = poly.size();
    for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = poly[i].first, yi = poly[i].second, xj = poly[j].first, yj = poly[j].second;
        if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi)
            in = !in;
    }
    return in;
}

// Whether the point lies inside the loop walked along its curves, the gaps
// between segment ends bridged straight: the samples' chords, split again
// near the point along curved segments (RayParity.h).
bool loopAroundPoint(const DirSegVec& loop, double x, double y)
{
    bool in = false, any = false;
    RayPoint first, last;
    for (const DirectedSegment& s : loop) {
        const UseUseCurveSegmentData* data = s.getUseUseCurveSegmentData();
        const NurbsCurve* c = data ? data->getBaseCurve() : nullptr;
        if (!c || !c->isValid())
            continue;
        const std::vector<std::pair<double, double>>& pts = loopSegmentSamples(data);
        const bool curved = c->getSpline().degree > 1 || c->getSpline().rational;
        const UseUseSegmentGeometry& g = curved ? loopSegmentMids(data) : loopGeometryOf(data);
        const std::vector<double>& at = g.sampleParams;
        if (pts.size() < 2 || at.size() != pts.size() || (curved && g.mids.size() + 1 != pts.size()))
            continue;
        auto eval = [c](double t, RayPoint& q) { return loopCurvePoint(c, t, q); };
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            if (curved && g.midFound[i] ? rayCrossesPieceBy(eval, at[i], at[i + 1], pts[i], pts[i + 1], g.mids[i], x, y, 0)
                                         : rayCrossesEdge(pts[i], pts[i + 1], x, y))
                in = !in;
        const RayPoint& start = s.isForward() ? pts.front() : pts.back();
        if (any && rayCrossesEdge(last, start, x, y))
            in = !in;
        if (!any)
            first = start;
        any = true;
        last = s.isForward() ? pts.back() : pts.front();
    }
    if (any && rayCrossesEdge(last, first, x, y))
        in = !in;
    return in;
}

// A face's boundary runs counter-clockwise around it; walked clockwise, the
// loop is the outside of a drawing, whatever the point's side of it. The
// point is tested along the curves themselves: beside a long curve the
// samples' polygon cuts the face by more than the tolerance.
bool loopIsFaceAround(const krLinear::Point2Flt& p, const DirSegVec& loop)
{
    const LoopPolygon poly = loopPolygonOf(loop);
    return poly.size() >= 3 && loopSignedArea(poly) > 0.0 && loopAroundPoint(loop, p[0], p[1]);
}

// A point well inside the segment, away from the disks at its ends.
bool loopMidPoint(const DirectedSegment& s, double& x, double& y)
{
    const UseUseCurveSegmentData* data = s.getUseUseCurveSegmentData();
    const NurbsCurve* c = data ? data->getBaseCurve() : nullptr;
    if (!c || !c->isValid())
        return false;
    krLinear::Point p;
    c->evalPoint((s.startParam() + s.endParam()) / 2.0, p);
    x = p[0];
    y = p[1];
    return true;
}

// One track by the manager's rule: copies the crossings take as one
// track lie up to twice the tolerance of each other, each within it of
// the first.
template <class SameTrack>
bool loopHoldsTrack(const DirSegVec& loop, const UseUseCurveSegmentData* seg, const SameTrack& sameTrack)
{
    for (const DirectedSegment& s : loop)
        if (s.getUseUseCurveSegmentData() == seg || sameTrack(s.getUseUseCurveSegmentData(), seg))
            return true;
    return false;
}

bool loopHoldsSegment(const DirSegVec& loop, const UseUseCurveSegmentData* seg)
{
    for (const DirectedSegment& s : loop)
        if (s.getUseUseCurveSegmentData() == seg)
            return true;
    return false;
}

template <class SameTrack>
bool loopSameSegments(const DirSegVec& a, const DirSegVec& b, const SameTrack& sameTrack)
{
    for (const DirectedSegment& s : a)
        if (!loopHoldsTrack(b, s.getUseUseCurveSegmentData(), sameTrack))
            return false;
    for (const DirectedSegment& s : b)
        if (!loopHoldsTrack(a, s.getUseUseCurveSegmentData(), sameTrack))
            return false;
    return true;
}

// Whether loop a lies inside loop b, read at a segment of a that b lacks.
bool loopLiesInside(const DirSegVec& a, const LoopPolygon& b, const DirSegVec& bLoop)
{
    for (const DirectedSegment& s : a) {
        if (loopHoldsSegment(bLoop, s.getUseUseCurveSegmentData()))
            continue;
        double x = 0, y = 0;
        return loopMidPoint(s, x, y) && loopInsidePolygon(b, x, y);
    }
    return false;
}

// The holes of the face bounded by `outer` among the loops found in and
// around it: loops inside the face, sharing no segment with its boundary,
// each once, and outside every other hole.
template <class SameTrack>
kr::vector<DirSegVec> loopHolesOf(const DirSegVec& outer, const kr::vector<DirSegVec>& found, const SameTrack& sameTrack)
{
    const LoopPolygon face = loopPolygonOf(outer);
    std::vector<const DirSegVec*> kept;
    for (const DirSegVec& loop : found) {
        if (loop.empty())
            continue;
        bool shares = false;
        for (const DirectedSegment& s : loop)
            shares = shares || loopHoldsTrack(outer, s.getUseUseCurveSegmentData(), sameTrack);
        bool twice = false;
        for (const DirSegVec* k : kept)
            twice = twice || loopSameSegments(*k, loop, sameTrack);
        if (shares || twice || !loopLiesInside(loop, face, outer))
            continue;
        kept.push_back(&loop);
    }
    std::vector<LoopPolygon> polygons;
    for (const DirSegVec* k : kept)
        polygons.push_back(loopPolygonOf(*k));
    kr::vector<DirSegVec> out;
    for (size_t i = 0; i < kept.size(); ++i) {
        bool nested = false;
        for (size_t j = 0; j < kept.size() && !nested; ++j)
            nested = j != i && loopLiesInside(*kept[i], polygons[j], *kept[j]);
        if (!nested)
            out.push_back(*kept[i]);
    }
    return out;
}

struct EndsHash {
    size_t operator()(const std::pair<const void*, const void*>& p) const
    {
        return std::hash<const void*>()(p.first) * 31u + std::hash<const void*>()(p.second);
    }
};

// Directed segments listed so far, each found again at once: two are one
// (operator==) when they leave and reach the same uses, which belong to
// one curve. A junction where a ring drawn a hundred times meets itself
// lists hundreds of them, once per look-up.
class ListedSegments {
public:
    bool contains(const DirectedSegment& s) const
    {
        const CurveIntersectionUse* a = s.getStartIntersectionUse();
        const CurveIntersectionUse* b = s.getEndIntersectionUse();
        if (a && b)
            return m_ends.count({a, b}) > 0;
        return std::find(m_open.begin(), m_open.end(), s) != m_open.end();
    }
    void add(const DirectedSegment& s)
    {
        const CurveIntersectionUse* a = s.getStartIntersectionUse();
        const CurveIntersectionUse* b = s.getEndIntersectionUse();
        if (a && b)
            m_ends.insert({a, b});
        else
            m_open.push_back(s);
    }

private:
    std::unordered_set<std::pair<const void*, const void*>, EndsHash> m_ends;
    std::vector<DirectedSegment> m_open;
};

}  // namespace

// ---- directed segment ----------------------------------------------------------

double DirectedSegment::startParam() const
{
    return m_segment ? (m_forward ? m_segment->getParam0() : m_segment->getParam1()) : 0.0;
}

double DirectedSegment::endParam() const
{
    return m_segment ? (m_forward ? m_segment->getParam1() : m_segment->getParam0()) : 0.0;
}

CurveIntersectionUse* DirectedSegment::getStartIntersectionUse() const
{
    return m_segment ? (m_forward ? m_segment->getIntersectionUse0() : m_segment->getIntersectionUse1()) : nullptr;
}

CurveIntersectionUse* DirectedSegment::getEndIntersectionUse() const
{
    return m_segment ? (m_forward ? m_segment->getIntersectionUse1() : m_segment->getIntersectionUse0()) : nullptr;
}

CurveIntersection* DirectedSegment::getStartIntersection() const
{
    CurveIntersectionUse* u = getStartIntersectionUse();
    return u ? u->getIntersection() : nullptr;
}

CurveIntersection* DirectedSegment::getEndIntersection() const
{
    CurveIntersectionUse* u = getEndIntersectionUse();
    return u ? u->getIntersection() : nullptr;
}

CurveOcc DirectedSegment::getBaseCurveNCO() const
{
    return m_segment ? m_segment->getBaseCurveNCO() : CurveOcc();
}

krNUX::nuxCompactSpline DirectedSegment::getSpline() const
{
    krNUX::nuxCompactSpline s = m_segment ? m_segment->getSpline() : krNUX::nuxCompactSpline();
    if (m_segment && !m_forward)
        krNUX::reverse(s);
    return s;
}

krLinear::Point2Flt DirectedSegment::startPoint() const
{
    const CurveIntersection* d = getStartIntersection();
    return d ? krLinear::Point2Flt(static_cast<float>(d->getPoint()[0]), static_cast<float>(d->getPoint()[1]))
             : krLinear::Point2Flt(0.0f, 0.0f);
}

krLinear::Point2Flt DirectedSegment::endPoint() const
{
    const CurveIntersection* d = getEndIntersection();
    return d ? krLinear::Point2Flt(static_cast<float>(d->getPoint()[0]), static_cast<float>(d->getPoint()[1]))
             : krLinear::Point2Flt(0.0f, 0.0f);
}

krLinear::Vector DirectedSegment::tangentDirAtParam(double t) const
{
    krLinear::Vector d(0, 0, 0);
    const NurbsCurve* c = m_segment ? m_segment->getBaseCurve() : nullptr;
    krLinear::Point p;
    if (!c || !c->isValid() || !c->evalTangent(t, p, d))
        return krLinear::Vector(0, 0, 0);
    return m_forward ? d : krLinear::Vector(-d[0], -d[1], -d[2]);
}

krLinear::Normal DirectedSegment::startTangentDir() const
{
    return travelDir(true);
}

krLinear::Normal DirectedSegment::endTangentDir() const
{
    return travelDir(false);
}

krLinear::Normal DirectedSegment::travelDir(bool atStart) const
{
    // Walked backward, each end's direction is the forward one reversed;
    // both are kept per end for the disk's number of uses.
    CurveIntersectionUse* u = atStart ? getStartIntersectionUse() : getEndIntersectionUse();
    CurveIntersection* d = u ? u->getIntersection() : nullptr;
    const int uses = d ? d->getUses().size() : 0;
    const int end = atStart == m_forward ? 0 : 1;
    UseUseSegmentGeometry* g = m_segment ? &loopGeometryOf(m_segment) : nullptr;
    krLinear::Normal forward;
    krLinear::Vector chord(0, 0, 0);
    if (g && g->dirUses[end] == uses) {
        forward = g->dir[end];
    } else {
        if (d && u &&
            chordPastCornersInDisk(m_segment->getBaseCurve(), end == 0 ? m_segment->getParam0() : m_segment->getParam1(),
                                   end == 0 ? m_segment->getParam1() : m_segment->getParam0(), chord)) {
            forward = unitOf(end == 0 ? chord : chord * -1.0);
        } else if (d && u && uses >= 3) {
            // Read along this segment only, from the disk a little way in:
            // a chord across the use would straddle a polyline's corner
            // just beyond it.
            const double at = end == 0 ? m_segment->getParam0() : m_segment->getParam1();
            const double far = end == 0 ? m_segment->getParam1() : m_segment->getParam0();
            const double in = std::copysign(std::min(kSecantParam, std::fabs(far - at) / 2), far - at);
            const NurbsCurve* c = m_segment->getBaseCurve();
            krLinear::Point p0, p1;
            if (c && c->isValid() && c->evalPoint(at, p0) && c->evalPoint(at + in, p1))
                forward = unitOf(end == 0 ? p1 - p0 : p0 - p1);
        } else {
            // Just inside the segment: at a polyline's corner the tangent
            // of the span beyond it is no direction of this segment.
            const DirectedSegment ahead(m_segment, true);
            const double at = end == 0 ? ahead.startParam() : ahead.endParam();
            const double far = end == 0 ? ahead.endParam() : ahead.startParam();
            const double in = std::copysign(std::min(1e-9 * (1.0 + std::fabs(at)), std::fabs(far - at) / 2), far - at);
            forward = unitOf(ahead.tangentDirAtParam(at + in));
        }
        if (g) {
            g->dirUses[end] = uses;
            g->dir[end] = forward;
        }
    }
    if (!m_forward && forward.isValid())
        forward.reverse();
    return forward;
}

void DirectedSegment::DumpSegInfo() const
{
    const krLinear::Point2Flt a = startPoint(), b = endPoint();
    std::printf("%llu from %llu [%4.2f, %4.2f] (%1.3f) to %llu [%4.2f, %4.2f] (%1.3f)",
                loopCurveId(m_segment ? m_segment->getBaseCurve() : nullptr), 0ull, a[0], a[1], startParam(), 0ull, b[0],
                b[1], endParam());
}

bool operator==(const DirectedSegment& a, const DirectedSegment& b)
{
    // The uses first: the curves' occurrences are dear to make.
    return a.getStartIntersectionUse() == b.getStartIntersectionUse() &&
           a.getEndIntersectionUse() == b.getEndIntersectionUse() &&
           sameCurve(a.getBaseCurveNCO(), b.getBaseCurveNCO());
}

bool operator!=(const DirectedSegment& a, const DirectedSegment& b)
{
    return !(a == b);
}

// ---- manager: loops ------------------------------------------------------------

bool CurveSegmentManager::nextSegment(DirectedSegment& seg, DirectedSegment& result) const
{
    CurveSegments* segments = getSegments(seg.getBaseCurveNCO());
    if (!segments)
        return false;
    const kr::vector<kr::Reference<UseUseCurveSegmentData>>& list = segments->getUseUseSegments();
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].get() != seg.getUseUseCurveSegmentData())
            continue;
        int j = seg.isForward() ? i + 1 : i - 1;
        // A ring goes on through its seam where the stretches from both
        // ends of its domain meet at one junction.
        const bool wraps = j < 0 || j >= list.size();
        if (wraps)
            j = j < 0 ? static_cast<int>(list.size()) - 1 : 0;
        if (j < 0 || j >= list.size() || j == i)
            return false;
        const DirectedSegment on(list[j].get(), seg.isForward());
        if (wraps && (!seg.getEndIntersection() || on.getStartIntersection() != seg.getEndIntersection()))
            return false;
        result = on;
        return true;
    }
    return false;
}

bool CurveSegmentManager::isConnectedEndToStart(const DirectedSegment& a, const DirectedSegment& b) const
{
    const CurveIntersectionUse* end = a.getEndIntersectionUse();
    const CurveIntersectionUse* start = b.getStartIntersectionUse();
    return end && start && end->getIntersection() == start->getIntersection();
}

bool CurveSegmentManager::isPointInLoop(const krLinear::Point2Flt& p, const DirSegVec& loop) const
{
    return isPointInSplineLoop(p, splinesOf(loop));
}

bool CurveSegmentManager::isPointInRegion(const krLinear::Point2Flt& p, const DirSegVec& loop,
                                          const kr::vector<DirSegVec>& inner) const
{
    if (!isPointInLoop(p, loop))
        return false;
    for (const DirSegVec& hole : inner)
        if (isPointInLoop(p, hole))
            return false;
    return true;
}

void CurveSegmentManager::findConnectedSegs(const DirectedSegment& seg, DirSegVec& out) const
{
    const CurveIntersectionUse* end = seg.getEndIntersectionUse();
    if (!end)
        return;
    // The same junction gives the same list until a segment, disk or use
    // changes; traces pass most junctions many times.
    UseUseSegmentGeometry* g = seg.getUseUseCurveSegmentData() ? &loopGeometryOf(seg.getUseUseCurveSegmentData()) : nullptr;
    const int way = seg.isForward() ? 0 : 1;
    const uint64_t stamp = topologyStamp();
    if (g && g->connectionsKnown[way] && g->connectionsAt[way] == stamp && out.empty()) {
        out = g->connections[way];
    } else {
        DirSegVec found;
        connectionsAt(seg, found);
        for (const DirectedSegment& c : found)
            out.push_back(c);
        if (g) {
            g->connections[way] = found;
            g->connectionsAt[way] = stamp;
            g->connectionsKnown[way] = true;
        }
    }
    if (debugConnectedSegs) {
        std::printf("\n");
        seg.DumpSegInfo();
        std::printf("  has %d connections", static_cast<int>(out.size()));
        for (int i = 0; i < out.size(); ++i) {
            std::printf("\n  Connection %d: ", i);
            out[i].DumpSegInfo();
            const krLinear::Normal d = out[i].startTangentDir();
            std::printf("\n  has start dir %4.4f %4.4f\n", d[0], d[1]);
        }
    }
}

CurveIntersections* CurveSegmentManager::recordOf(const UseUseCurveSegmentData* g) const
{
    const NurbsCurve* c = g ? g->getBaseCurve() : nullptr;
    return c ? m_intersections.findIntersections(c, g->getOccurrence()) : nullptr;
}

bool CurveSegmentManager::sameTrack(const UseUseCurveSegmentData* a, const UseUseCurveSegmentData* b,
                                    bool& reversed) const
{
    return m_stretchTracks->sameTrack(a, b, reversed);
}

double CurveSegmentManager::copiesOnOneTrack(const UseUseCurveSegmentData* a, const UseUseCurveSegmentData* b) const
{
    return m_stretchTracks->apart(a, b);
}

// Whether two directed segments walk the same track the same way.
bool CurveSegmentManager::samePath(const DirectedSegment& g, const DirectedSegment& h) const
{
    return m_stretchTracks->samePath(g, h);
}

bool CurveSegmentManager::segmentsLeaving(const CurveIntersection* disk, const UseUseCurveSegmentData* own,
                                          bool forward, DirSegVec& out) const
{
    bool loops = false;
    // The disk's uses by curve, the curves in the order they first come: a
    // disk where a stroke drawn a thousand times over meets itself holds
    // thousands of uses.
    std::vector<std::vector<const CurveIntersectionUse*>> byCurve;
    std::unordered_map<std::pair<const void*, const void*>, size_t, Lookup> curveAt;
    for (const kr::Reference<CurveIntersectionUse>& use : disk->getUses()) {
        const CurveOcc& c = use->getCurveOcc();
        const auto key = std::make_pair(static_cast<const void*>(c.getEntity()), static_cast<const void*>(c.getOccurrence()));
        const auto at = curveAt.emplace(key, byCurve.size()).first;
        if (at->second == byCurve.size())
            byCurve.emplace_back();
        byCurve[at->second].push_back(use.get());
    }
    for (const std::vector<const CurveIntersectionUse*>& uses : byCurve) {
        const CurveOcc& curve = uses.front()->getCurveOcc();
        CurveSegments* segments = getSegments(curve);
        if (!segments)
            continue;
        const kr::vector<kr::Reference<UseUseCurveSegmentData>>& list = segments->getUseUseSegments();
        // Only segments with an end at one of the curve's uses in this disk
        // can join it; taken in their order along the curve.
        std::vector<int> near;
        bool indexed = true;
        for (const CurveIntersectionUse* other : uses) {
            auto at = segments->m_atUse.find(other);
            if (at == segments->m_atUse.end())
                continue;
            for (const int i : {at->second.first, at->second.second}) {
                if (i < 0)
                    continue;
                if (i >= list.size() || (list[i]->getIntersectionUse0() != other &&
                                         list[i]->getIntersectionUse1() != other))
                    indexed = false;
                near.push_back(i);
            }
        }
        if (!indexed) {
            near.clear();
            for (int i = 0; i < list.size(); ++i)
                near.push_back(i);
        }
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        for (const int i : near) {
            const kr::Reference<UseUseCurveSegmentData>& g = list[i];
            const CurveIntersection* d0 = g->getIntersection0();
            const CurveIntersection* d1 = g->getIntersection1();
            const bool notOwn = g.get() != own;
            if (d0 == disk && notOwn)
                out.push_back(DirectedSegment(g.get(), true));
            if (d1 == disk && notOwn)
                out.push_back(DirectedSegment(g.get(), false));
            // Its own loop goes on round the same way; another's is listed
            // both ways above already, and twice over it would be two ways
            // on one track, a copy's ring walked after another's.
            if (d0 == disk && d1 == disk) {
                if (!notOwn)
                    out.push_back(DirectedSegment(g.get(), forward));
                loops = true;
            }
        }
    }
    m_connectionsListed += static_cast<uint64_t>(out.size());
    return loops;
}

// A copy joined to a junction where it only passes near the other curve
// can cross that curve halfway along its stretch to the next junction,
// its middle on the curve, where the copies crossing there lie to one
// side: read by its own middle, the track ties with the curve both ways
// and the walk takes either. The track is read bent by its copies' mean
// (see StretchTracks::trackMiddles).
// The mean is read only for a stretch lying all within the circle (the
// chord's reading), and a track joins the same two junctions: only ways
// to a junction that such a stretch goes to are grouped, the rest keep
// their own middles. A wide bundle crossing a line has hundreds of ways
// at a junction, and the grouping compares each with the tracks before.
void CurveSegmentManager::noteTrackMiddles(const DirSegVec& ways) const
{
    const int n = ways.size();
    std::unordered_set<const CurveIntersection*> chordTo;
    std::vector<char> grouped(static_cast<size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        const CurveIntersection* disk = ways[i].getStartIntersection();
        const CurveIntersection* far = ways[i].getEndIntersection();
        const UseUseCurveSegmentData* data = ways[i].getUseUseCurveSegmentData();
        if (!disk || !far || far == disk || !data || chordTo.count(far))
            continue;
        const krLinear::Point& centre = disk->getPoint();
        const double radius = loopTurnRadius(disk);
        bool inside = true;
        for (const std::pair<double, double>& q : loopSegmentSamples(data))
            inside = inside && std::hypot(q.first - centre[0], q.second - centre[1]) < radius;
        if (inside)
            chordTo.insert(far);
    }
    for (int i = 0; i < n; ++i)
        grouped[static_cast<size_t>(i)] = chordTo.count(ways[i].getEndIntersection()) > 0;
    const std::vector<StretchTracks::TrackMiddle> middles = m_stretchTracks->trackMiddles(ways, grouped);
    for (int i = 0; i < n; ++i) {
        const UseUseCurveSegmentData* data = ways[i].getUseUseCurveSegmentData();
        if (!data)
            continue;
        UseUseSegmentGeometry& g = loopGeometryOf(data);
        const int end = ways[i].isForward() ? 0 : 1;
        const StretchTracks::TrackMiddle& m = middles[static_cast<size_t>(i)];
        if (g.trackMiddle[end] != m.track || g.middle[end][0] != m.x || g.middle[end][1] != m.y) {
            g.trackMiddle[end] = m.track;
            g.middle[end][0] = m.x;
            g.middle[end][1] = m.y;
            g.leaving[end] = -1;
        }
    }
}

uintptr_t CurveSegmentManager::wayKey(const DirectedSegment& s)
{
    // Segment records are aligned: the low bit is free for the direction.
    return reinterpret_cast<uintptr_t>(s.getUseUseCurveSegmentData()) | (s.isForward() ? 1u : 0u);
}

const CurveSegmentManager::JunctionWays& CurveSegmentManager::waysFrom(const CurveIntersection* disk) const
{
    const uint64_t stamp = topologyStamp();
    if (m_junctionWaysAt != stamp) {
        m_junctionWays.clear();
        m_junctionWaysAt = stamp;
    }
    auto known = m_junctionWays.find(disk);
    if (known != m_junctionWays.end())
        return known->second;
    JunctionWays& j = m_junctionWays[disk];
    j.loops = segmentsLeaving(disk, nullptr, true, j.ways);
    if (j.loops) {
        j.ways.clear();
        return j;
    }
    noteTrackMiddles(j.ways);
    m_stretchTracks->oneWayPerTrack(j.ways, nullptr);
    for (const DirectedSegment& w : j.ways)
        j.keys.insert(wayKey(w));
    return j;
}

// Copies of one stroke leave a junction within a few degrees of each other;
// the stroke's sharpest corner turns farther.
constexpr double kBackAlongCos = 0.94;  // 20 degrees

// A box no point has been taken into yet.
const std::array<double, 4> kUnmeasuredBox = {1e300, 1e300, -1e300, -1e300};

void CurveSegmentManager::connectionsAt(const DirectedSegment& seg, DirSegVec& out) const
{
    const CurveIntersectionUse* end = seg.getEndIntersectionUse();
    CurveIntersection* disk = end->getIntersection();
    const UseUseCurveSegmentData* own = seg.getUseUseCurveSegmentData();
    // Of segments on one track only the first is a way on, and none that
    // runs back along the way in. The way in leaves by its own track, which
    // is the way back: the junction's ways serve every copy arriving.
    const DirectedSegment back = seg.reversed();
    const JunctionWays& junction = waysFrom(disk);
    if (!junction.loops) {
        for (const DirectedSegment& w : junction.ways)
            if (w.getUseUseCurveSegmentData() != own && !samePath(w, back))
                out.push_back(w);
    } else {
        segmentsLeaving(disk, own, seg.isForward(), out);
        // Back from a copy's loop, another copy's loop on one track with it
        // is that loop again, no way on: each copy's loop is read towards
        // its own middle, and the copies' offsets would rank one of them
        // past the way the walk goes on by, round the bundle's loops and
        // out along another copy. Its own loop stands for them all.
        // Only where the junction holds copies apart by more than the
        // tolerance: copies within it of one another are one track, one
        // way on already.
        if (m_stretchTracks->wideLoop(own)) {
            DirSegVec kept;
            bool reversed = false;
            for (const DirectedSegment& w : out)
                if (w.getUseUseCurveSegmentData() == own ||
                    !m_stretchTracks->loopsOneTrack(own, w.getUseUseCurveSegmentData(), reversed))
                    kept.push_back(w);
            out = kept;
        }
        m_stretchTracks->oneWayPerTrack(out, &back);
    }
    // A copy of the way in on a bundle wider than the tolerance may leave
    // by a junction beside the one it came from: heading back along the
    // bundle it is the way back all the same, and taking it walks a sliver
    // out along the bundle and in again. Either junction may hold its copy
    // past a corner by as much as the bundle is wide, so both ways are read
    // past such corners as well as by their tangents.
    if (m_intersections.groupsCopies() && !out.empty()) {
        const krLinear::Normal b = back.startTangentDir();
        auto along = [](const krLinear::Normal& x, const krLinear::Normal& y) {
            return x[0] * y[0] + x[1] * y[1] > kBackAlongCos;
        };
        // Only a polyline has corners to read past.
        auto cornered = [](const DirectedSegment& s) {
            const NurbsCurve* c = s.getUseUseCurveSegmentData()->getBaseCurve();
            return c && c->isValid() && c->getSpline().degree == 1 && c->getSpline().numSpans > 1;
        };
        const bool backCornered = cornered(back);
        CurveIntersections* in = nullptr;
        DirSegVec kept, others;
        bool othersListed = false;
        std::array<double, 4> box = kUnmeasuredBox;
        // Where the way back goes on to past the junction it comes to.
        const CurveIntersection* backOn = nullptr;
        bool backOnKnown = false;
        for (const DirectedSegment& w : out) {
            if (m_stretchTracks->insideJunction(w.getUseUseCurveSegmentData(), box))
                continue;
            const krLinear::Normal d = w.startTangentDir();
            const bool byTangent = along(b, d);
            if (!byTangent && !backCornered && !cornered(w)) {
                kept.push_back(w);
                continue;
            }
            if (!in)
                in = recordOf(own);
            // Copies on one track of the crossings are already one way; only
            // other parts of a wide bundle lead off to junctions beside it.
            const double apart = in && recordOf(w.getUseUseCurveSegmentData()) != in
                                     ? copiesOnOneTrack(w.getUseUseCurveSegmentData(), own)
                                     : 0;
            const bool wide = apart > 2 * CurveIntersectionManager::m_diskTol;
            // A copy on one track with the way in that heads for the
            // junction the way back comes to next, past a junction beside
            // this one where the way in has a use, is the way back too.
            bool bySide = false;
            if (apart > 0 && !wide && w.getEndIntersection() != back.getEndIntersection()) {
                if (!backOnKnown) {
                    DirectedSegment from = back, on;
                    backOn = nextSegment(from, on) ? on.getEndIntersection() : nullptr;
                    backOnKnown = true;
                }
                bySide = backOn && w.getEndIntersection() == backOn;
            }
            bool backAlong = (wide || bySide) && byTangent;
            // A curve bending hard inside the junction, a bundle crossing
            // itself, heads off far from its tangent there. Well outside
            // the circle the arms about a small loop lie farther apart
            // than any two copies of the bundle do; a loop back to this
            // junction is read where it leaves the circle, as the turns
            // are.
            bool leavesApart = false;
            if (backAlong && !backCornered && !cornered(w)) {
                krLinear::Vector outBack, outWay;
                if (w.getEndIntersection() == disk) {
                    leavesApart = leavingDir(back, true, outBack) && leavingDir(w, true, outWay) &&
                                  !along(unitOf(outBack), unitOf(outWay));
                } else {
                    const double out = 6 * loopTurnRadius(disk);
                    leavesApart = wayOutTo(back, out, outBack) && wayOutTo(w, out, outWay) &&
                                  (outBack - outWay).length() > 2 * (apart + CurveIntersectionManager::m_diskTol);
                }
            }
            if (leavesApart)
                backAlong = false;
            if ((wide || bySide) && !backAlong && !leavesApart) {
                // Read by the tangent, by the chord past corners within the
                // bundle's width, by the side past them, and by the side
                // beyond a short stretch: a copy whose use lies as far up
                // one side as the bundle is wide turns onto the next side
                // that near, the chord from its use still heading half up
                // the side it leaves.
                krLinear::Normal ways[2][4] = {{b, b, b, b}, {d, d, d, d}};
                const DirectedSegment* ends[2] = {&back, &w};
                // A stretch within the circle the ways are first read on
                // has no way of its own there, however near the copies lie.
                const double reach = std::max(apart, kTurnRadius);
                for (int k = 0; k < 2; ++k) {
                    krLinear::Vector chord, side(0, 0, 0);
                    const NurbsCurve* c = ends[k]->getUseUseCurveSegmentData()->getBaseCurve();
                    if (wide &&
                        chordPastCornersInDisk(c, ends[k]->startParam(), ends[k]->endParam(), chord, apart, &side)) {
                        ways[k][1] = unitOf(chord);
                        if (side.length() > 0)
                            ways[k][3] = unitOf(side);
                    }
                    sideBeyondShortStretch(c, *ends[k], reach, ways[k][2]);
                }
                for (const krLinear::Normal& x : ways[0])
                    for (const krLinear::Normal& y : ways[1])
                        backAlong = backAlong || along(x, y);
            }
            if (!backAlong) {
                kept.push_back(w);
                continue;
            }
            // The way stood for a track that another stroke shares with
            // it, a curve the bundle crosses shallowly running within the
            // tolerance of a copy between two junctions: that stroke's
            // stretch is no copy of the way in, and dropped with it the
            // walk loses the curve's way on.
            // The other strokes' stretches are listed once: a wide bundle's
            // junction has hundreds of ways back along it.
            if (!junction.loops && in) {
                if (!othersListed) {
                    othersListed = true;
                    DirSegVec raw;
                    segmentsLeaving(disk, nullptr, true, raw);
                    for (const DirectedSegment& x : raw) {
                        CurveIntersections* rx = recordOf(x.getUseUseCurveSegmentData());
                        if (rx && rx != in && !m_intersections.tracks().oneTrack(*in, *rx) && x.getUseUseCurveSegmentData() != own)
                            others.push_back(x);
                    }
                }
                for (const DirectedSegment& x : others) {
                    if (!samePath(x, w) || samePath(x, back))
                        continue;
                    kept.push_back(x);
                    break;
                }
            }
        }
        out = kept;
    }
    // Each measure evaluates tangents: taken once per candidate, not per
    // comparison.
    std::vector<std::pair<double, int>> keys;
    keys.reserve(out.size());
    for (int i = 0; i < out.size(); ++i)
        keys.emplace_back(turnMeasure(seg, out[i]), i);
    std::stable_sort(keys.begin(), keys.end(),
                     [](const std::pair<double, int>& a, const std::pair<double, int>& b) { return a.first < b.first; });
    DirSegVec sorted;
    for (const std::pair<double, int>& k : keys)
        sorted.push_back(out[k.second]);
    out = sorted;
    if (m_intersections.groupsCopies() && out.size() > 1)
        m_stretchTracks->orderWhereTheyPart(out, loopTurnRadius(disk));
}

bool CurveSegmentManager::traceLoop(kr::vector<SegAndConnections>& stack, kr::vector<DirSegVec>& inner,
                                    SegmentRefs& visited, SegmentRefs& deadEnds, bool closeOnCopy) const
{
    if (stack.empty())
        return false;
    visited.push_back(refOf(stack[0].segment));
    if (debugTraceLoop) {
        std::printf("\nStarting TraceLoop\n  traceLoop : starting on ");
        stack[0].segment.DumpSegInfo();
        std::printf("\n");
    }
    if (stack[0].connections.empty())
        return false;
    auto backtrack = [&]() {
        while (!stack.empty()) {
            stack.back().connections.pop_back();
            if (!stack.back().connections.empty())
                return true;
            deadEnds.push_back(refOf(stack.back().segment));
            stack.pop_back();
        }
        return false;
    };
    int wideStart = -1;
    for (int steps = 0;; ++steps) {
        // A walk this long is lost in a tangle: no region rather than a hang.
        if (steps > kMaxTraceSteps) {
            stack.clear();
            inner.clear();
            return false;
        }
        const DirectedSegment c = stack.back().connections.back();
        if (debugTraceLoop) {
            std::printf("  traceLoop : now on ");
            c.DumpSegInfo();
            std::printf("\n");
        }
        // A copy of the first segment on its track closes the walk as the
        // first one does: the ways on keep one segment of each track, which
        // need not be the one the walk set out on. A loop back to its own
        // junction is followed there by its copy at once. Any walk closes
        // so on the loop of a copy apart from the one whose loop it set out
        // on, where the two loops are one: back from that loop the copies'
        // loops are no ways on, the one it set out on no more than others.
        const UseUseCurveSegmentData* start = stack[0].segment.getUseUseCurveSegmentData();
        const bool startLoops = start && start->getIntersection0() && start->getIntersection0() == start->getIntersection1();
        bool loopReversed = false;
        if (startLoops && wideStart < 0)
            wideStart = m_stretchTracks->wideLoop(start) ? 1 : 0;
        if ((stack.size() > 1 || startLoops) && c.getUseUseCurveSegmentData() != start &&
            ((closeOnCopy && samePath(stack[0].segment, c)) ||
             (startLoops && wideStart == 1 &&
              m_stretchTracks->loopsOneTrack(start, c.getUseUseCurveSegmentData(), loopReversed) &&
              (stack[0].segment.isForward() == c.isForward()) != loopReversed)))
            return true;
        int k = -1;
        bool along = true;
        for (int i = 0; i < stack.size(); ++i) {
            if (stack[i].segment.getUseUseCurveSegmentData() == c.getUseUseCurveSegmentData()) {
                k = i;
                along = stack[i].segment.isForward() == c.isForward();
                break;
            }
        }
        // So does a copy walked back: the walk that set out along one
        // copy of a stroke drawn twice comes back down the other.
        if (k < 0 && closeOnCopy && stack.size() > 1 &&
            c.getUseUseCurveSegmentData() != stack[0].segment.getUseUseCurveSegmentData() &&
            samePath(stack[0].segment, c.reversed())) {
            k = 0;
            along = false;
        }
        if (k >= 0) {
            if (along) {
                // Closed through the start; a loop back onto a later step is
                // a lasso, not a loop: try the next choice.
                if (k == 0)
                    return true;
                if (!backtrack())
                    return false;
                continue;
            }
            DirSegVec hanging;
            for (int i = k + 1; i < stack.size(); ++i)
                hanging.push_back(stack[i].segment);
            inner.push_back(hanging);
            // Round an island, a walk that set out along a bridge between
            // two of its blobs comes back over it with one blob walked: it
            // goes on round the rest of the island beyond the bridge's
            // start, once, and closes when it sets out along it again.
            if (k == 0 && closeOnCopy && !(stack.size() > 1 && stack[1].segment == c)) {
                stack.erase(stack.begin() + 1, stack.end());
                visited.push_back(refOf(c));
                DirSegVec next;
                findConnectedSegs(c, next);
                if (!next.empty()) {
                    stack.push_back(SegAndConnections(c, std::move(next)));
                    continue;
                }
            }
            stack.erase(stack.begin() + k, stack.end());
            if (!backtrack())
                return false;
            continue;
        }
        visited.push_back(refOf(c));
        DirSegVec next;
        findConnectedSegs(c, next);
        if (next.empty()) {
            // The loops hanging off the walk stay found: a trace that set out
            // along a dangle of an island ends at a dead end once it has
            // walked round the island.
            if (!backtrack())
                return false;
            continue;
        }
        stack.push_back(SegAndConnections(c, std::move(next)));
    }
}

DirectedSegment CurveSegmentManager::islandStart(const std::vector<UseUseCurveSegmentData*>& candidates) const
{
    // The lowest point of what is left lies on the outside of its island:
    // walked the way that heads west there, the outside is on the left. A
    // stretch with a free end is walked from it, round the island and back.
    // A stretch inside its junction is no way of the walk, which cannot
    // come back along it: its tip beyond the junction is no start.
    std::vector<UseUseCurveSegmentData*> ways;
    std::unordered_map<const CurveIntersection*, std::array<double, 4>> boxes;
    for (UseUseCurveSegmentData* c : candidates) {
        const CurveIntersection* disk = c->getIntersection0();
        if (!disk || disk != c->getIntersection1() ||
            !m_stretchTracks->insideJunction(c, boxes.emplace(disk, kUnmeasuredBox).first->second))
            ways.push_back(c);
    }
    if (ways.empty())
        ways = candidates;
    UseUseCurveSegmentData* best = nullptr;
    size_t bestAt = 0;
    double lowest = 0;
    for (UseUseCurveSegmentData* c : ways) {
        const std::vector<std::pair<double, double>>& pts = loopSegmentSamples(c);
        for (size_t i = 0; i < pts.size(); ++i) {
            if (!best || pts[i].second < lowest) {
                best = c;
                bestAt = i;
                lowest = pts[i].second;
            }
        }
    }
    if (!best)
        return DirectedSegment(candidates.front(), true);
    if (!best->getIntersection0() || !best->getIntersection1())
        return DirectedSegment(best, !best->getIntersection0());
    const std::vector<std::pair<double, double>>& pts = loopSegmentSamples(best);
    if (pts.size() < 2)
        return DirectedSegment(best, true);
    if (bestAt == 0 || bestAt + 1 == pts.size()) {
        // Lowest at a junction, where every stretch leaves upwards: the one
        // that turns furthest west has the outside on its left. Only the
        // next point of each is read, so a corner's two sides both head
        // west there and the nearer one to north would walk the inside.
        const CurveIntersection* disk = bestAt == 0 ? best->getIntersection0() : best->getIntersection1();
        auto westward = [](const std::pair<double, double>& from, const std::pair<double, double>& to) {
            const double a = std::atan2(to.second - from.second, to.first - from.first);
            return a < -M_PI / 2 ? a + 2 * M_PI : a;
        };
        DirectedSegment way(best, bestAt == 0);
        double most = -10.0;
        for (UseUseCurveSegmentData* c : ways) {
            const std::vector<std::pair<double, double>>& q = loopSegmentSamples(c);
            if (q.size() < 2)
                continue;
            if (c->getIntersection0() == disk && westward(q[0], q[1]) > most) {
                most = westward(q[0], q[1]);
                way = DirectedSegment(c, true);
            }
            if (c->getIntersection1() == disk && westward(q.back(), q[q.size() - 2]) > most) {
                most = westward(q.back(), q[q.size() - 2]);
                way = DirectedSegment(c, false);
            }
        }
        return way;
    }
    const size_t before = bestAt > 0 ? bestAt - 1 : bestAt, after = bestAt + 1 < pts.size() ? bestAt + 1 : bestAt;
    return DirectedSegment(best, pts[after].first < pts[before].first);
}

void CurveSegmentManager::dropConnected(UseUseCurveSegmentData* from,
                                        std::vector<UseUseCurveSegmentData*>& candidates) const
{
    const std::unordered_set<UseUseCurveSegmentData*> left(candidates.begin(), candidates.end());
    std::vector<UseUseCurveSegmentData*> todo = {from};
    std::unordered_set<UseUseCurveSegmentData*> seen = {from};
    while (!todo.empty()) {
        UseUseCurveSegmentData* g = todo.back();
        todo.pop_back();
        for (const CurveIntersection* d : {g->getIntersection0(), g->getIntersection1()}) {
            if (!d)
                continue;
            for (UseUseCurveSegmentData* k : segmentDataAtDisk(*d))
                if (left.count(k) && seen.insert(k).second)
                    todo.push_back(k);
        }
    }
    candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                    [&](UseUseCurveSegmentData* c) { return seen.count(c) > 0; }),
                     candidates.end());
}

namespace {

// The stretches that lie on a cycle or hang between cycles: stretches with
// a free end, and then those left with an end no other stretch shares, are
// trimmed away. A walk set out on a tail or a dangle's stretch comes to
// dead ends without going round the island. Copies of a stroke on one
// track are one stretch here: a tail drawn twice is still a tail. A
// stretch with no junction at either end may be a closed stroke, and stays.
template <class SameTrack>
std::vector<UseUseCurveSegmentData*> loopCycleCore(const std::vector<UseUseCurveSegmentData*>& candidates,
                                                   const SameTrack& sameTrack)
{
    const size_t n = candidates.size();
    // Each stretch's track: the first stretch between its disks it is one
    // track with.
    std::vector<size_t> track(n);
    std::map<std::pair<const void*, const void*>, std::vector<size_t>> byDisks;
    for (size_t i = 0; i < n; ++i) {
        const void* a = candidates[i]->getIntersection0();
        const void* b = candidates[i]->getIntersection1();
        std::vector<size_t>& same = byDisks[a < b ? std::make_pair(a, b) : std::make_pair(b, a)];
        track[i] = i;
        for (const size_t j : same)
            if (track[j] == j && sameTrack(candidates[i], candidates[j])) {
                track[i] = j;
                break;
            }
        same.push_back(i);
    }
    std::unordered_map<const CurveIntersection*, int> ends;
    std::unordered_map<const CurveIntersection*, std::vector<size_t>> at;
    for (size_t i = 0; i < n; ++i) {
        if (track[i] != i)
            continue;
        for (const CurveIntersection* d : {candidates[i]->getIntersection0(), candidates[i]->getIntersection1()})
            if (d) {
                ++ends[d];
                at[d].push_back(i);
            }
    }
    std::vector<bool> gone(n, false);
    auto loose = [&](size_t i) {
        const CurveIntersection* a = candidates[i]->getIntersection0();
        const CurveIntersection* b = candidates[i]->getIntersection1();
        if (!a && !b)
            return false;
        return !a || !b || ends[a] < 2 || ends[b] < 2;
    };
    std::vector<size_t> todo;
    for (size_t i = 0; i < n; ++i)
        if (track[i] == i && loose(i))
            todo.push_back(i);
    while (!todo.empty()) {
        const size_t i = todo.back();
        todo.pop_back();
        if (gone[i])
            continue;
        gone[i] = true;
        for (const CurveIntersection* d : {candidates[i]->getIntersection0(), candidates[i]->getIntersection1()}) {
            if (!d)
                continue;
            --ends[d];
            for (const size_t j : at[d])
                if (!gone[j] && loose(j))
                    todo.push_back(j);
        }
    }
    std::vector<UseUseCurveSegmentData*> core;
    for (size_t i = 0; i < n; ++i)
        if (!gone[track[i]])
            core.push_back(candidates[i]);
    return core;
}

}  // namespace

void CurveSegmentManager::findFullyInteriorLoops(const DirSegVec& loop, kr::vector<DirSegVec>& inner) const
{
    // The boxes of the loop's stretches, as measured once per stretch.
    krGeom::BoundingBox outer;
    bool anyStretch = false;
    krGeom::BoundingBox all;
    all.setInvalid();
    for (const DirectedSegment& s : loop) {
        const UseUseCurveSegmentData* data = s.getUseUseCurveSegmentData();
        if (!data || !data->getBaseCurve())
            continue;
        krGeom::BoundingBox one;
        loopSegmentBox(data, one);
        all.extend(one);
        anyStretch = true;
    }
    if (anyStretch)
        outer = all;
    if (!outer.isValid())
        return;
    std::vector<UseUseCurveSegmentData*> candidates;
    for (const auto& entry : m_segments) {
        // A curve whose hull misses the box has no piece inside it; this
        // spares trimming every piece of the layer on each look-up.
        const NurbsCurve* c = entry.second->getCurve().getEntity();
        if (c && c->isValid() && !c->getSpline().rational) {
            double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
            entry.second->hullBox(lo, hi);
            if (hi[0] < outer.min()[0] || lo[0] > outer.max()[0] || hi[1] < outer.min()[1] || lo[1] > outer.max()[1])
                continue;
        }
        for (const kr::Reference<UseUseCurveSegmentData>& g : entry.second->getUseUseSegments()) {
            krGeom::BoundingBox box;
            if (!loopSegmentBox(g.get(), box) || !box.isValid())
                continue;
            auto within = [&](double x0, double y0, double x1, double y1) {
                return x0 > outer.min()[0] && y0 > outer.min()[1] && x1 < outer.max()[0] && y1 < outer.max()[1];
            };
            bool inside = within(box.min()[0], box.min()[1], box.max()[0], box.max()[1]);
            // A curved stretch's control points reach past the curve: a
            // loop of a cubic whose hull crosses the face's box may still
            // lie in the face, so its own points decide. The holes kept
            // are those inside the face, whatever is a candidate here.
            const NurbsCurve* gc = g->getBaseCurve();
            if (!inside && gc && gc->isValid() && (gc->getSpline().degree > 1 || gc->getSpline().rational) &&
                box.min()[0] < outer.max()[0] && box.max()[0] > outer.min()[0] && box.min()[1] < outer.max()[1] &&
                box.max()[1] > outer.min()[1]) {
                double lo[2] = {1e300, 1e300}, hi[2] = {-1e300, -1e300};
                for (const std::pair<double, double>& q : loopSegmentSamples(g.get())) {
                    lo[0] = std::min(lo[0], q.first);
                    lo[1] = std::min(lo[1], q.second);
                    hi[0] = std::max(hi[0], q.first);
                    hi[1] = std::max(hi[1], q.second);
                }
                inside = lo[0] <= hi[0] && within(lo[0], lo[1], hi[0], hi[1]);
            }
            if (inside)
                candidates.push_back(g.get());
        }
    }
    while (!candidates.empty()) {
        // Tails and dangles bound no hole; with no cycle left none is.
        const std::vector<UseUseCurveSegmentData*> core =
            loopCycleCore(candidates, [&](const UseUseCurveSegmentData* a, const UseUseCurveSegmentData* b) {
                bool reversed = false;
                return sameTrack(a, b, reversed);
            });
        if (core.empty())
            break;
        kr::vector<SegAndConnections> stack;
        DirectedSegment first = islandStart(core);
        kr::vector<DirSegVec> hanging;
        SegmentRefs visited, deadEnds;
        bool closed = false;
        // The walk round an island's outside runs clockwise. At the tip of
        // a bend sharper than the samples, or a tiny loop merged into a
        // junction there, the lowest point's neighbours can send it the
        // other way, round a face inside: then it sets out the other way.
        for (int pass = 0; pass < 2; ++pass) {
            stack.clear();
            hanging.clear();
            visited.clear();
            deadEnds.clear();
            DirSegVec next;
            findConnectedSegs(first, next);
            stack.push_back(SegAndConnections(first, std::move(next)));
            closed = traceLoop(stack, hanging, visited, deadEnds, true);
            if (!closed || pass > 0)
                break;
            DirSegVec walked;
            for (const SegAndConnections& step : stack)
                walked.push_back(step.segment);
            if (!(loopSignedArea(loopPolygonOf(walked)) > 0.0))
                break;
            first = first.reversed();
        }
        // A segment the trace reached that was no longer a candidate lies
        // outside the box or belongs to an earlier trace.
        bool outside = false;
        for (const kr::Reference<UseUseCurveSegmentData>& v : visited)
            outside = outside || std::find(candidates.begin(), candidates.end(), v.get()) == candidates.end();
        // A segment on the track of one visited is walked with it; tracks
        // join the same two disks, so only those are compared.
        std::map<std::pair<const void*, const void*>, std::vector<const UseUseCurveSegmentData*>> byDisks;
        auto disksOf = [](const UseUseCurveSegmentData* g) {
            const void* a = g->getIntersection0();
            const void* b = g->getIntersection1();
            return a < b ? std::make_pair(a, b) : std::make_pair(b, a);
        };
        for (const kr::Reference<UseUseCurveSegmentData>& v : visited)
            byDisks[disksOf(v.get())].push_back(v.get());
        candidates.erase(std::remove_if(candidates.begin(), candidates.end(),
                                        [&](const UseUseCurveSegmentData* c) {
                                            auto same = byDisks.find(disksOf(c));
                                            if (same == byDisks.end())
                                                return false;
                                            for (const UseUseCurveSegmentData* v : same->second) {
                                                bool reversed = false;
                                                if (c == v || sameTrack(c, v, reversed))
                                                    return true;
                                            }
                                            return false;
                                        }),
                         candidates.end());
        // The walk from the island's lowest point goes round its outside;
        // the faces within it are no holes of this face.
        dropConnected(first.getUseUseCurveSegmentData(), candidates);
        if (outside || !(closed || !hanging.empty()))
            continue;
        bool touchesOuter = false;
        const auto oneTrack = [this](const UseUseCurveSegmentData* a, const UseUseCurveSegmentData* b) {
            bool reversed = false;
            return sameTrack(a, b, reversed);
        };
        for (const kr::Reference<UseUseCurveSegmentData>& v : visited)
            touchesOuter = touchesOuter || loopHoldsTrack(loop, v.get(), oneTrack);
        if (touchesOuter)
            continue;
        // Blobs of the island beyond a bridge walked both ways hang off
        // the walk; each is walked round its outside too, so each bounds
        // the face as much as the loop the walk closed.
        if (closed) {
            DirSegVec island;
            for (const SegAndConnections& step : stack)
                island.push_back(step.segment);
            inner.push_back(island);
        }
        for (const DirSegVec& h : hanging)
            inner.push_back(h);
    }
}

bool CurveSegmentManager::traceRegionOfDirSeg(DirectedSegment& seg, DirSegVec& outer, kr::vector<DirSegVec>& hanging,
                                              SegmentRefs& visited, SegmentRefs& deadEnds) const
{
    if (debugIntersectionDump)
        m_intersections.DebugDump();
    ++m_walksStarted;
    kr::vector<SegAndConnections> stack;
    DirSegVec next;
    findConnectedSegs(seg, next);
    stack.push_back(SegAndConnections(seg, std::move(next)));
    if (!traceLoop(stack, hanging, visited, deadEnds))
        return false;
    if (debugTraceOutput) {
        std::printf("\n<TraceLoop Output>\nFound loop(s)\n");
        std::printf("Loop has %d segs and %d innerLoops\n", static_cast<int>(stack.size()),
                    static_cast<int>(hanging.size()));
        for (int i = 0; i < hanging.size(); ++i)
            std::printf(" Inner loop %d has %d segs\n", i, static_cast<int>(hanging[i].size()));
        std::printf("\nPrimary Loop: \n");
        for (const SegAndConnections& step : stack) {
            step.segment.DumpSegInfo();
            std::printf("\n");
        }
        std::printf("End Primary Loop\n\n");
    }
    for (const SegAndConnections& step : stack)
        outer.push_back(step.segment);
    return true;
}

bool CurveSegmentManager::traceRegionRemembered(const DirectedSegment& seg, DirSegVec& outer,
                                                kr::vector<DirSegVec>& hanging, SegmentRefs& visited,
                                                SegmentRefs& deadEnds) const
{
    // A walk depends only on where it sets out and on the topology: look-ups
    // of one drawing set out along the same segments again and again.
    const uint64_t stamp = topologyStamp();
    if (m_tracesAt != stamp) {
        m_traces.clear();
        m_tracesAt = stamp;
    }
    const std::pair<const void*, bool> key(seg.getUseUseCurveSegmentData(), seg.isForward());
    auto known = m_traces.find(key);
    if (known == m_traces.end()) {
        TraceMemo memo;
        DirectedSegment from = seg;
        memo.found = traceRegionOfDirSeg(from, memo.outer, memo.hanging, memo.visited, memo.deadEnds);
        known = m_traces.emplace(key, std::move(memo)).first;
    }
    const TraceMemo& memo = known->second;
    for (const kr::Reference<UseUseCurveSegmentData>& v : memo.visited)
        visited.push_back(v);
    for (const kr::Reference<UseUseCurveSegmentData>& d : memo.deadEnds)
        deadEnds.push_back(d);
    if (!memo.found)
        return false;
    for (const DirectedSegment& s : memo.outer)
        outer.push_back(s);
    for (const DirSegVec& h : memo.hanging)
        hanging.push_back(h);
    return true;
}

void CurveSegmentManager::holesOfRegion(const DirSegVec& outer, kr::vector<DirSegVec>& hanging,
                                        kr::vector<DirSegVec>& inner) const
{
    findFullyInteriorLoops(outer, hanging);
    // A copy's loop hanging off the walk where the boundary goes round
    // another copy's loop at the same junction is that loop, no hole.
    const auto oneTrack = [this](const UseUseCurveSegmentData* a, const UseUseCurveSegmentData* b) {
        bool reversed = false;
        return sameTrack(a, b, reversed) || m_stretchTracks->loopsOneTrack(a, b, reversed);
    };
    for (const DirSegVec& h : loopHolesOf(outer, hanging, oneTrack))
        inner.push_back(h);
}

bool CurveSegmentManager::findRegionOfDirSeg(DirectedSegment& seg, DirSegVec& loop, kr::vector<DirSegVec>& inner,
                                             SegmentRefs& visited, SegmentRefs& deadEnds)
{
    DirSegVec outer;
    kr::vector<DirSegVec> hanging;
    if (!traceRegionOfDirSeg(seg, outer, hanging, visited, deadEnds))
        return false;
    for (const DirectedSegment& s : outer)
        loop.push_back(s);
    holesOfRegion(outer, hanging, inner);
    return true;
}

void CurveSegmentManager::findSegsNorthOfPoint(const krLinear::Point& p, DirSegVec& out) const
{
    // The valid curves and their hulls, read from the map once: a look-up
    // goes through them three times.
    struct Hull {
        CurveSegments* segments;
        double lo[3], hi[3];
    };
    std::vector<Hull> hulls;
    hulls.reserve(m_segments.size());
    for (const auto& entry : m_segments) {
        Hull h{entry.second.get(), {0, 0, 0}, {0, 0, 0}};
        if (entry.second->hullBox(h.lo, h.hi))
            hulls.push_back(h);
    }
    // Up to above the highest managed curve, so none is missed.
    double top = kSearchHeight;
    for (const Hull& h : hulls)
        top = std::max(top, h.hi[1] + 1.0);
    const double a[3] = {p[0], p[1], 0.0};
    const double b[3] = {p[0], top, 0.0};
    NUX_SPLINE* lineSpline = nux_bs_line_2pt(a, b, 3);
    if (!lineSpline)
        return;
    const kr::Reference<krNUX::NUXShared> line(new krNUX::NUXShared(nux_crv_bs(lineSpline)));
    if (!line->get())
        return;
    const DirSegVec given = out;
    std::unordered_set<const void*> givenData;
    for (const DirectedSegment& g : given)
        givenData.insert(g.getUseUseCurveSegmentData());
    // The records' segments, and the junctions whose segments are listed:
    // every copy of a stroke the line meets at one junction finds it again.
    ListedSegments listed;
    std::unordered_set<const CurveIntersection*> expanded;
    struct Record {
        DirectedSegment segment;
        double r;
    };
    std::vector<Record> records;
    for (const Hull& h : hulls) {
        CurveSegments* const segments = h.segments;
        const CurveOcc& curve = segments->getCurve();
        const NurbsCurve* c = curve.getEntity();
        if (!c->getSpline().rational) {
            // The ray cannot meet a curve whose hull lies beside or below it.
            if (p[0] < h.lo[0] - kHullMargin || p[0] > h.hi[0] + kHullMargin || h.hi[1] < p[1] - kHullMargin)
                continue;
        }
        // Converted once per shape of the curve, not per look-up.
        kr::Reference<krNUX::NUXShared>& kernel = segments->m_kernelCurve;
        if (!kernel) {
            NUX_SPLINE* bs = c->getSpline().toNUX();
            if (!bs)
                continue;
            kernel = kr::Reference<krNUX::NUXShared>(new krNUX::NUXShared(nux_crv_bs(bs)));
        }
        if (!kernel->get())
            continue;
        KernelHits hits;
        if (NUXI_intersectNuxCurves(static_cast<NUX_CURVE*>(line->get()), static_cast<NUX_CURVE*>(kernel->get()),
                                    &hits.count, &hits.points, &hits.t1, &hits.t2) != 0 ||
            hits.count <= 0)
            continue;
        for (int i = 0; i < hits.count; ++i) {
            UseUseCurveSegmentData* seg = nullptr;
            findSegmentContainingParamValue(curve, hits.t2[i], seg);
            if (!seg)
                continue;
            krLinear::Point at;
            krLinear::Vector d(0, 0, 0);
            c->evalTangent(hits.t2[i], at, d);
            const DirectedSegment candidate(seg, d[0] < 0);
            if (!givenData.count(seg)) {
                records.push_back({candidate, hits.t1[i]});
                listed.add(candidate);
            }
            // Through a junction the line may meet only a stub past it, or
            // a curve end that stops short of the others: every segment
            // at that disk, either way, may bound the face below. Listed
            // once, they are all listed.
            const CurveIntersection* disk = junctionAt(*segments, at);
            if (disk && expanded.insert(disk).second) {
                const DirSegVec atDisk = segmentsAtDisk(*disk);
                m_connectionsListed += static_cast<uint64_t>(atDisk.size());
                for (const DirectedSegment& g : atDisk) {
                    if (!givenData.count(g.getUseUseCurveSegmentData()) && !listed.contains(g)) {
                        records.push_back({g, hits.t1[i]});
                        listed.add(g);
                    }
                }
            }
        }
    }
    // A junction closing a gap between an end and a curve is crossed by a
    // line passing between its uses though it meets neither near there:
    // its segments may bound the face below as well, at the junction's
    // height (the line's parameter is its length from p).
    // Its uses lie well within ten tolerances of its point, and of the
    // hulls of its curves.
    const double near = 10 * CurveIntersectionManager::m_diskTol;
    std::unordered_set<const CurveIntersection*> seen;
    for (const Hull& h : hulls) {
        if (p[0] < h.lo[0] - near || p[0] > h.hi[0] + near || h.hi[1] < p[1] - near)
            continue;
        for (const kr::Reference<UseUseCurveSegmentData>& g : h.segments->getUseUseSegments())
            for (const CurveIntersection* d : {g->getIntersection0(), g->getIntersection1()}) {
                if (!d || !(d->getPoint()[1] > p[1]) || !(std::fabs(d->getPoint()[0] - p[0]) < near) ||
                    !seen.insert(d).second || d->isExact())
                    continue;
                double lo = HUGE_VAL, hi = -HUGE_VAL;
                for (const kr::Reference<CurveIntersectionUse>& use : d->getUses()) {
                    const NurbsCurve* c = use->getCurveOcc().getEntity();
                    krLinear::Point q;
                    if (c && c->isValid() && c->evalPoint(use->getParam(), q)) {
                        lo = std::min(lo, q[0]);
                        hi = std::max(hi, q[0]);
                    }
                }
                if (!(lo <= p[0] && p[0] <= hi))
                    continue;
                const DirSegVec atDisk = segmentsAtDisk(*d);
                m_connectionsListed += static_cast<uint64_t>(atDisk.size());
                for (const DirectedSegment& s : atDisk) {
                    if (!givenData.count(s.getUseUseCurveSegmentData()) && !listed.contains(s)) {
                        records.push_back({s, d->getPoint()[1] - p[1]});
                        listed.add(s);
                    }
                }
            }
    }
    std::stable_sort(records.begin(), records.end(), [](const Record& x, const Record& y) { return x.r < y.r; });
    for (const Record& record : records)
        out.push_back(record.segment);
}

const CurveIntersection* CurveSegmentManager::junctionAt(CurveSegments& segments, const krLinear::Point& p) const
{
    for (const kr::Reference<UseUseCurveSegmentData>& g : segments.getUseUseSegments())
        for (const CurveIntersection* d : {g->getIntersection0(), g->getIntersection1()})
            if (d && krLinear::equivalent(d->getPoint(), p, CurveIntersectionManager::m_diskTol))
                return d;
    return nullptr;
}

std::vector<UseUseCurveSegmentData*> CurveSegmentManager::segmentDataAtDisk(const CurveIntersection& disk) const
{
    std::vector<UseUseCurveSegmentData*> out;
    for (const kr::Reference<CurveIntersectionUse>& use : disk.getUses()) {
        CurveSegments* segments = getSegments(use->getCurveOcc());
        if (!segments)
            continue;
        auto at = segments->m_atUse.find(use.get());
        if (at == segments->m_atUse.end())
            continue;
        const kr::vector<kr::Reference<UseUseCurveSegmentData>>& list = segments->getUseUseSegments();
        for (const int i : {at->second.first, at->second.second})
            if (i >= 0 && i < list.size())
                out.push_back(list[i].get());
    }
    return out;
}

DirSegVec CurveSegmentManager::segmentsAtDisk(const CurveIntersection& disk) const
{
    DirSegVec out;
    ListedSegments listed;
    for (UseUseCurveSegmentData* data : segmentDataAtDisk(disk)) {
        for (const bool forward : {true, false}) {
            const DirectedSegment g(data, forward);
            if (!listed.contains(g)) {
                out.push_back(g);
                listed.add(g);
            }
        }
    }
    return out;
}

bool CurveSegmentManager::findRegionContainingPoint(const krLinear::Point2Flt& p, DirSegVec& loop,
                                                    kr::vector<DirSegVec>& inner, SegmentRefs& visited,
                                                    SegmentRefs& firstVisited)
{
    DirSegVec candidates;
    findSegsNorthOfPoint(krLinear::Point(p[0], p[1], 0.0), candidates);
    if (candidates.empty())
        return false;
    if (debugSegManagerDump)
        DebugDump();
    bool region = false;
    SegmentRefs first;
    for (int i = 0; i < candidates.size() && !region; ++i) {
        // A walk closes only on the segment it set out on, and a junction
        // offers one way along each track: set out along another copy, it
        // could not come back. Copies of a stroke are tried once: where the
        // junction offers another stretch of the copy's track, along that
        // one. Stretches one track with a third need not be one track with
        // each other, and the next the search line meets can be one the
        // junction offers for a track of its own beside: a copy's stretch
        // grazing a line between two junctions, the face above the line's.
        const CurveIntersectionUse* from = candidates[i].getStartIntersectionUse();
        if (from && from->getIntersection()) {
            const JunctionWays& junction = waysFrom(from->getIntersection());
            if (!junction.loops && !junction.keys.count(wayKey(candidates[i]))) {
                const DirectedSegment* offered = nullptr;
                for (const DirectedSegment& w : junction.ways)
                    if (!offered && w.getEndIntersection() == candidates[i].getEndIntersection() &&
                        samePath(w, candidates[i]))
                        offered = &w;
                visited.push_back(refOf(candidates[i]));
                if (i == 0)
                    first = visited;
                if (!offered)
                    continue;
                candidates[i] = *offered;
            }
        }
        // The holes are searched for only in the face kept: a walk that
        // goes round the outside of a drawing would search all of it.
        DirSegVec outer;
        kr::vector<DirSegVec> hanging;
        region = traceRegionRemembered(candidates[i], outer, hanging, visited, firstVisited);
        if (i == 0)
            first = visited;
        if (!region)
            continue;
        for (const DirectedSegment& s : outer)
            loop.push_back(s);
        if (!loopIsFaceAround(p, loop)) {
            loop.clear();
            inner.clear();
            region = false;
            continue;
        }
        holesOfRegion(outer, hanging, inner);
    }
    firstVisited = first;
    return region;
}

bool CurveSegmentManager::findLoopOnLeftOfDirSeg(DirectedSegment& seg, DirSegVec& loop)
{
    kr::vector<SegAndConnections> stack;
    DirSegVec next;
    findConnectedSegs(seg, next);
    stack.push_back(SegAndConnections(seg, std::move(next)));
    kr::vector<DirSegVec> hanging;
    SegmentRefs visited, deadEnds;
    if (!traceLoop(stack, hanging, visited, deadEnds))
        return false;
    if (stack.front().segment != seg)
        return false;
    for (const SegAndConnections& step : stack)
        loop.push_back(step.segment);
    return isLoopCCW(splinesOf(loop));
}

bool CurveSegmentManager::findLoopOnRightOfDirSeg(DirectedSegment& seg, DirSegVec& loop)
{
    DirectedSegment reversed = seg.reversed();
    return findLoopOnLeftOfDirSeg(reversed, loop);
}

void CurveSegmentManager::DebugDumpDirSegVec(const DirSegVec& loop)
{
    std::printf("\nDebug dump of directed segment vector:\n");
    for (const DirectedSegment& s : loop) {
        s.DumpSegInfo();
        std::printf("\n");
    }
    std::printf("Debug dump completed.\n\n");
}

}  // namespace epCommonModel
