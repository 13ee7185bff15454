#include "AddIns/CommonModel/Fills/CurveIntersections.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "AddIns/CommonModel/Core/NurbsCurve.h"
#include "AddIns/CommonModel/Fills/TrackCrossings.h"
#include "AddIns/CommonModel/Fills/Tracks.h"
#include "Base/Linear/Tolerance.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_flags.h"
#include "NurbsKernel/C/intersect/nux_ccx.h"
#include "NurbsKernel/C/intersect/nux_ccxeps.h"
#include "NurbsKernel/C/intersect/nux_xrec.h"
#include "NurbsKernel/C/intersect/nux_xself.h"
#include "NurbsKernel/C/interface/nux_nuxicrv.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_curve.h"
#include "NurbsKernel/Classes/NUXShared.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"

namespace epCommonModel {

namespace {

// Parameter tolerance: entry and exit offsets, neighbouring crossings.
const double kParamTol = 0.01;
// Uses this close to a disk's point share it.
const double kExactDisk = 1e-6;
// Two self-crossing parameters closer than this are one place.
const double kSelfTol = 0.0001;
// Kernel entries of one pair of curves this close in space, and within
// the parameter tolerance, share the first one's disk.
const double kNeighbourReach = 3 * 0.1;
// Uses come into one disk from as far as a neighbour's reach beyond the
// tolerance of its point, each within the tolerance of its partner's: a
// curve that keeps this close to the disk's point between two of its uses
// passes the disk once.
const double kPassageReach = kNeighbourReach + 2 * 0.1;
// How far from a curve it meets at both uses that stretch may stray: a
// little over the tolerance, less than a tip that goes through and back.
const double kBesideReach = 1.2 * 0.1;
// An end whose direction lies within this sine (six degrees) of the curve
// it lies beside runs along it.
const double kAlongsideSine = 0.1;
// A wide bundle's crossings with another curve in one junction are
// sought this many times its spread out, read by the tangents at the uses
// where they cross at more than the sine above: farther, or nearer side
// by side, a crossing read so may lie where the junction's point says
// nothing of it, and counts only where both curves pass through it, out
// to the spread over that sine.
const double kCrossingsReach = 4;

// Where the ends or seams of two copies on one track lie apart at most:
// the reach, with room for the rounding of where they are found.
const double kCopyEnds = 1.5 * kNearCopy;
// Ends this near each other close a stroke.
const double kClosedEnds = 4e-4;
// How far apart two junctions of a bundle's corner may lie that hold the
// two ends of one ring copy drawn from there.
const double kSeamReach = 6 * kNearCopy;

}  // namespace

// A curve whose spline is not set yet has no domain, no points and no
// crossings.
const NurbsCurve* isectUsable(const CurveOcc& curve)
{
    const NurbsCurve* c = curve.getEntity();
    return c && c->isValid() ? c : nullptr;
}

bool isectDomain(const CurveOcc& curve, double& lo, double& hi)
{
    const NurbsCurve* c = isectUsable(curve);
    if (!c)
        return false;
    c->getSpline().getDomain(lo, hi);
    return true;
}

krLinear::Point isectPointOn(const CurveOcc& curve, double t)
{
    krLinear::Point p(0, 0, 0);
    if (const NurbsCurve* c = isectUsable(curve))
        c->evalPoint(t, p);
    return p;
}

bool isectUnitTangent(const CurveOcc& curve, double t, krLinear::Vector& out)
{
    const NurbsCurve* c = isectUsable(curve);
    krLinear::Point p;
    if (!c || !c->evalTangent(t, p, out))
        return false;
    const double len = out.length();
    if (len > 0)
        out = out * (1.0 / len);
    return true;
}

namespace {

// Whether the curve keeps within the reach of the point all the way from a
// to b.
bool staysWithin(const CurveOcc& curve, double a, double b, const krLinear::Point& centre, double reach)
{
    const int steps = 16;
    for (int i = 0; i <= steps; ++i)
        if ((isectPointOn(curve, a + (b - a) * i / steps) - centre).length() >= reach)
            return false;
    return true;
}

}  // namespace

// How far the point lies from the curve.
double isectDistanceTo(const NurbsCurve& curve, const krLinear::Point& p)
{
    krLinear::Point q;
    return curve.evalPoint(curve.project(p), q) ? (p - q).length() : std::numeric_limits<double>::infinity();
}

namespace {

// Whether the curve meets one of the other curves of the uses at a and at
// b and strays beyond the reach of it in between: a tip that pokes through
// a line and comes back crosses it twice.
bool goesThroughAndBack(const CurveOcc& curve, double a, double b,
                        const kr::vector<kr::Reference<CurveIntersectionUse>>& uses, double meet, double reach)
{
    const krLinear::Point pa = isectPointOn(curve, a), pb = isectPointOn(curve, b);
    for (const kr::Reference<CurveIntersectionUse>& use : uses) {
        const NurbsCurve* other = isectUsable(use->getCurveOcc());
        if (!other || sameCurve(use->getCurveOcc(), curve) || isectDistanceTo(*other, pa) >= meet ||
            isectDistanceTo(*other, pb) >= meet)
            continue;
        const int steps = 16;
        for (int i = 1; i < steps; ++i)
            if (isectDistanceTo(*other, isectPointOn(curve, a + (b - a) * i / steps)) >= reach)
                return true;
    }
    return false;
}

// The fastest an open spline's curve moves per unit of its parameter: no
// faster than its derivative's control points, each a leg of the control
// polygon over its knots' reach. False when it cannot be told.
bool isectSpeedBound(const krNUX::nuxCompactSpline& s, double& out)
{
    const int n = s.getNumCVs(), p = s.degree;
    if (s.rational || s.form != 0 || p < 1 || n < 2 || !s.cvs || !s.knotBase || s.dimh > 4)
        return false;
    out = 0;
    for (int i = 0; i + 1 < n; ++i) {
        double leg = 0;
        for (int k = 0; k < s.dimh; ++k) {
            const double d = s.CV(i + 1)[k] - s.CV(i)[k];
            leg += d * d;
        }
        leg = std::sqrt(leg);
        const double reach = s.knot(i + 1) - s.knot(i + 1 - p);
        if (leg == 0)
            continue;
        if (!(reach > 0) || !std::isfinite(leg))
            return false;
        out = std::max(out, p * leg / reach);
    }
    return std::isfinite(out);
}

// Whether the curve crosses itself at two places of the stretch from a to
// b, each within the parameter tolerance of it: the stretch holds a loop.
bool loopsBetween(const CurveIntersections* record, double a, double b)
{
    if (!record)
        return false;
    const double from = std::min(a, b) - kParamTol, to = std::max(a, b) + kParamTol;
    const CurveOcc& curve = record->getBaseCurve();
    for (int i = 0; i < record->getNumPoints(); ++i) {
        if (!sameCurve(record->getIntersectingCurve(i), curve))
            continue;
        const double s = record->getBaseParam(i), t = record->getOtherParam(i);
        if (s >= from && s <= to && t >= from && t <= to)
            return true;
    }
    return false;
}

// Where an end of an open curve comes back within the tolerance of the
// curve itself, past the stretch about the end: a stroke closed by hand
// that stops just short of its start, or of a side it drew. The nearest
// such place; false when there is none.
bool endComesBack(const CurveOcc& curve, bool first, double tol, double& end, double& at)
{
    const NurbsCurve* c = isectUsable(curve);
    double lo = 0, hi = 0;
    if (!c || !isectDomain(curve, lo, hi) || !(hi > lo))
        return false;
    const krNUX::nuxCompactSpline& spline = c->getSpline();
    // A straight line never comes back.
    if (spline.degree <= 1 && spline.numSpans <= 1)
        return false;
    end = first ? lo : hi;
    const krLinear::Point p = isectPointOn(curve, end);
    // Control points in order along a long chord: the curve runs on along
    // it and never comes back.
    const krLinear::Point q0 = isectPointOn(curve, lo), q1 = isectPointOn(curve, hi);
    const double chord = (q1 - q0).length();
    if (chord > 4 * tol && !spline.rational) {
        const double ux = (q1[0] - q0[0]) / chord, uy = (q1[1] - q0[1]) / chord;
        bool onward = true;
        double before = -std::numeric_limits<double>::infinity();
        for (int i = 0; i < spline.getNumCVs() && onward; ++i) {
            const double along = spline.CV(i)[0] * ux + spline.CV(i)[1] * uy;
            onward = along >= before;
            before = along;
        }
        if (onward)
            return false;
    }
    const int n = std::min(4096, 16 * std::max(1, spline.numSpans));
    auto param = [&](double i) { return first ? lo + (hi - lo) * i / n : hi - (hi - lo) * i / n; };
    auto away = [&](double i) { return (isectPointOn(curve, param(i)) - p).length(); };
    int k = 1;
    while (k <= n && away(k) < 2 * tol)
        ++k;
    int best = -1;
    double nearest = std::numeric_limits<double>::infinity(), step = 0;
    krLinear::Point last = isectPointOn(curve, param(k - 1));
    for (int i = k; i <= n; ++i) {
        const krLinear::Point q = isectPointOn(curve, param(i));
        step = std::max(step, (q - last).length());
        last = q;
        const double d = (q - p).length();
        if (d < nearest) {
            nearest = d;
            best = i;
        }
    }
    // Between two samples the curve keeps within a step of both.
    if (best < 0 || nearest >= tol + step)
        return false;
    // Narrowed between the samples either side.
    double a = std::max<double>(k, best - 1), b = std::min<double>(n, best + 1);
    // Between them the curve keeps at least half their distances' sum less
    // its reach from p: far enough, no place there comes within the
    // tolerance.
    double speed = 0;
    if (isectSpeedBound(spline, speed)) {
        const double reach = speed * (b - a) * (hi - lo) / n;
        if ((away(a) + away(b) - reach) / 2 > tol * (1 + 1e-9) + 1e-12)
            return false;
    }
    for (int i = 0; i < 60; ++i) {
        const double m0 = a + (b - a) / 3, m1 = b - (b - a) / 3;
        if (away(m0) < away(m1))
            b = m1;
        else
            a = m0;
    }
    at = param((a + b) / 2);
    return away((a + b) / 2) < tol;
}

// Whether the straight line an end runs out along, from the point p in
// the direction u, crosses the other curve anywhere past p: an end within
// the tolerance of a curve its line reaches stops short of it, however
// shallow it comes in (the crossing lies the gap over the sine on, tens
// of units at a quarter of a degree) and at any scale. Walks the other
// both ways from the place at otherAt in steps of half the tolerance, or
// of a fraction of its length where that is longer.
bool runOnCrosses(const CurveOcc& other, double otherAt, const krLinear::Point& p, const krLinear::Vector& u, double tol)
{
    double lo = 0, hi = 0;
    if (!isectDomain(other, lo, hi) || !(hi > lo))
        return false;
    // Steps that cover the whole other curve in a few thousand.
    double length = 0;
    krLinear::Point q = isectPointOn(other, lo);
    for (int i = 1; i <= 16; ++i) {
        const krLinear::Point q1 = isectPointOn(other, lo + (hi - lo) * i / 16);
        length += (q1 - q).length();
        q = q1;
    }
    const double longest = std::max(0.5 * tol, length / 2048);
    auto side = [&](const krLinear::Point& x) { return u[0] * (x[1] - p[1]) - u[1] * (x[0] - p[0]); };
    for (const double way : {-1.0, 1.0}) {
        double t = otherAt, dt = (hi - lo) / 1024;
        krLinear::Point x = isectPointOn(other, t);
        double s0 = side(x);
        for (int i = 0; i < 8192; ++i) {
            const double t1 = std::min(hi, std::max(lo, t + way * dt));
            if (t1 == t)
                break;
            const krLinear::Point x1 = isectPointOn(other, t1);
            const double step = (x1 - x).length();
            if (step > longest && dt > 1e-12 * (hi - lo)) {
                dt /= 2;
                continue;
            }
            const double s1 = side(x1);
            if ((s0 <= 0) != (s1 <= 0)) {
                const krLinear::Point c = x + (x1 - x) * (s0 / (s0 - s1));
                const double ahead = (c[0] - p[0]) * u[0] + (c[1] - p[1]) * u[1];
                if (ahead >= 0)
                    return true;
            }
            x = x1;
            t = t1;
            s0 = s1;
            if (step < 0.25 * longest)
                dt *= 2;
        }
    }
    return false;
}

// Whether the place, at an end of the first curve, is where that end lies
// beside the other curve running along it and draws away from it going
// in: a stroke that starts beside another, as a copy turned a little, not
// one stopping short of it across a gap. One whose line run on past the
// end reaches the other stops short of it: it meets it.
bool endRunsAlongside(const CurveOcc& curve, double at, const CurveOcc& other, double otherAt, double tol)
{
    double lo = 0, hi = 0;
    const NurbsCurve* o = isectUsable(other);
    if (!o || !isectDomain(curve, lo, hi) || !(hi > lo))
        return false;
    const bool first = at <= lo + 1e-9 * (hi - lo);
    if (!first && !(at >= hi - 1e-9 * (hi - lo)))
        return false;
    const krLinear::Point p = isectPointOn(curve, at);
    const double gap = isectDistanceTo(*o, p);
    // Ends on the other curve, or a hundredth of the tolerance off it,
    // meet it.
    if (!(gap > 0.01 * tol) || !(gap < tol))
        return false;
    krLinear::Vector u, v;
    if (!isectUnitTangent(curve, at, u) || !isectUnitTangent(other, otherAt, v))
        return false;
    // Within a few degrees of the other's direction, either way.
    const double sine = std::fabs(u[0] * v[1] - u[1] * v[0]);
    if (!(sine < kAlongsideSine))
        return false;
    // Ten tolerances in, or the middle if nearer, farther from it by
    // a tenth of the tolerance: a stroke laid along another keeps its
    // distance.
    const double mid = (lo + hi) / 2;
    double a = at, b = mid;
    if ((isectPointOn(curve, mid) - p).length() > 10 * tol)
        for (int i = 0; i < 50; ++i) {
            const double m = (a + b) / 2;
            if ((isectPointOn(curve, m) - p).length() > 10 * tol)
                b = m;
            else
                a = m;
        }
    if (!(isectDistanceTo(*o, isectPointOn(curve, b)) > gap + 0.1 * tol))
        return false;
    return !runOnCrosses(other, otherAt, p, first ? u * -1.0 : u, tol);
}

// Whether the first curve runs on from the place at `at` to an end that
// lies on the other curve, keeping within the tolerance of it all the way:
// an end that comes in along another curve meets it where it ends, not
// also across a gap on the way in, such as to the far pass of a stretch
// the other runs out and back along. So for an end that starts beside the
// other running along it: it meets it nowhere on the way in either.
bool runsInToItsEnd(const CurveOcc& curve, double at, const CurveOcc& other, double tol)
{
    double lo = 0, hi = 0;
    const NurbsCurve* o = isectUsable(other);
    if (!o || !isectDomain(curve, lo, hi) || !(hi > lo))
        return false;
    for (const double end : {lo, hi}) {
        if (std::fabs(end - at) <= kParamTol * (hi - lo))
            continue;
        const krLinear::Point p = isectPointOn(curve, end);
        if (!(isectDistanceTo(*o, p) <= 0.01 * tol) && !endRunsAlongside(curve, end, other, o->project(p), tol))
            continue;
        const int steps = 64;
        bool beside = true;
        for (int i = 1; i < steps && beside; ++i)
            beside = isectDistanceTo(*o, isectPointOn(curve, at + (end - at) * i / steps)) < tol;
        if (beside)
            return true;
    }
    return false;
}

unsigned long long idOf(const CurveOcc& curve)
{
    return curve.getEntity() ? static_cast<unsigned long long>(curve.getEntity()->getId()) : 0ull;
}

// A kernel curve over a copy of the spline, owned by the holder.
kr::Reference<krNUX::NUXShared> kernelCurve(const krNUX::nuxCompactSpline& spline, int* savedForm = nullptr)
{
    NUX_SPLINE* bs = spline.toNUX();
    if (!bs)
        return kr::Reference<krNUX::NUXShared>();
    if (savedForm) {
        *savedForm = nux_get_form_bs(bs);
        if (*savedForm > 0)
            nux_set_form_bs_value(bs, 0);
    }
    NUX_CURVE* crv = nux_crv_bs(bs);
    if (crv && savedForm && *savedForm > 0)
        nux_set_form_crv_value(crv, 0);
    return kr::Reference<krNUX::NUXShared>(new krNUX::NUXShared(crv));
}

// The exact crossings of two kernel curves, freed with it.
struct IsectExactHits {
    int count = 0;
    double* points = nullptr;
    double* t1 = nullptr;
    double* t2 = nullptr;
    IsectExactHits() = default;
    IsectExactHits(const IsectExactHits&) = delete;
    IsectExactHits& operator=(const IsectExactHits&) = delete;
    ~IsectExactHits()
    {
        if (points)
            nux_dal_dbl(&points, 3 * count);
        if (t1)
            nux_dal_dbl(&t1, count);
        if (t2)
            nux_dal_dbl(&t2, count);
    }
};

// Whether an open spline ends at a lesser point than it starts, by x
// and then y: drawn the other way round, it starts there.
bool isectEndsLower(const krNUX::nuxCompactSpline& s)
{
    const int n = s.getNumCVs();
    if (s.form != 0 || n < 2 || !s.cvs)
        return false;
    const double* p = s.CV(0);
    const double* q = s.CV(n - 1);
    for (int k = 0; k < s.dimh; ++k)
        if (p[k] != q[k])
            return q[k] < p[k];
    return false;
}

// Whether a's spline, each drawn from its lesser end, comes before b's:
// a pair of curves is crossed in one order whichever came first.
bool isectSplineBefore(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b)
{
    if (!a.cvs || !b.cvs)
        return false;
    const int na = a.getNumCVs(), nb = b.getNumCVs();
    if (na != nb)
        return na < nb;
    if (a.dimh != b.dimh)
        return a.dimh < b.dimh;
    const bool ra = isectEndsLower(a), rb = isectEndsLower(b);
    for (int j = 0; j < na; ++j) {
        const double* p = a.CV(ra ? na - 1 - j : j);
        const double* q = b.CV(rb ? nb - 1 - j : j);
        for (int k = 0; k < a.dimh; ++k)
            if (p[k] != q[k])
                return p[k] < q[k];
    }
    return false;
}

}  // namespace

// Whether the curve ends where it starts.
bool isectClosed(const CurveOcc& curve)
{
    double lo = 0, hi = 0;
    return isectDomain(curve, lo, hi) && (isectPointOn(curve, lo) - isectPointOn(curve, hi)).length() <= krLinear::epsilonTol;
}

namespace {

// Whether an open spline's curve keeps going one way in the plane: some
// direction has a positive share of every leg of the control polygon. The
// curve's tangents are positive sums of those legs, so it moves on along
// that direction all the time and never comes back across itself. False
// when it cannot be told so.
bool isectMonotone(const krNUX::nuxCompactSpline& s)
{
    const int n = s.getNumCVs();
    if (s.rational || s.form != 0 || s.dimh < 2 || !s.cvs || n < 2 || n > 64)
        return false;
    double legs[64][2];
    int count = 0;
    for (int j = 0; j + 1 < n; ++j) {
        const double dx = s.CV(j + 1)[0] - s.CV(j)[0], dy = s.CV(j + 1)[1] - s.CV(j)[1];
        if (!std::isfinite(dx) || !std::isfinite(dy))
            return false;
        if (dx != 0 || dy != 0) {
            legs[count][0] = dx;
            legs[count][1] = dy;
            ++count;
        }
    }
    if (count == 0)
        return false;
    // The directions tried: the sum of the legs' directions, and each leg.
    auto along = [&](double ux, double uy) {
        for (int i = 0; i < count; ++i) {
            const double d = ux * legs[i][0] + uy * legs[i][1];
            if (!(d > 1e-9 * std::hypot(ux, uy) * std::hypot(legs[i][0], legs[i][1])))
                return false;
        }
        return true;
    };
    double sx = 0, sy = 0;
    for (int i = 0; i < count; ++i) {
        const double l = std::hypot(legs[i][0], legs[i][1]);
        sx += legs[i][0] / l;
        sy += legs[i][1] / l;
    }
    if (along(sx, sy))
        return true;
    for (int i = 0; i < count; ++i)
        if (along(legs[i][0], legs[i][1]))
            return true;
    return false;
}

bool isectCurved(const NurbsCurve& c)
{
    return c.getSpline().degree > 1 || c.getSpline().rational;
}

// Boxes over more cells than this are listed apart from the grid; a look-up
// over more than the second visits every record.
const int64_t kIsectWideCells = 256;
const int64_t kIsectQueryCells = 4096;

// Disk cells a little wider than the disk tolerance, and a power of two:
// points within the tolerance are never more than one cell apart, however
// the division rounds.
const double kIsectDiskCell = 0.125;

bool isectFinite(const krLinear::Point& p)
{
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
}

// A small control polygon in the plane; a Bezier one can be halved.
struct IsectPolygon {
    static const int kMostPoints = 8;
    int n = 0;
    bool bezier = false;
    double x[kMostPoints], y[kMostPoints];
};

// False for a spline with too many control points, a rational or a closed
// one: its polygon is not kept.
bool isectPolygonOf(const krNUX::nuxCompactSpline& s, IsectPolygon& out)
{
    if (s.rational || s.form != 0 || s.dim < 2 || !s.cvs || !s.knotBase)
        return false;
    out.n = s.getNumCVs();
    if (out.n < 1 || out.n > IsectPolygon::kMostPoints)
        return false;
    for (int j = 0; j < out.n; ++j) {
        out.x[j] = s.CV(j)[0];
        out.y[j] = s.CV(j)[1];
        if (!std::isfinite(out.x[j]) || !std::isfinite(out.y[j]))
            return false;
    }
    // One span with its end knots repeated: the polygon is the curve's
    // Bezier polygon.
    out.bezier = s.numSpans == 1;
    for (int k = -s.degree; k <= s.degree + 1 && out.bezier; ++k)
        out.bezier = s.knot(k) == (k <= 0 ? s.knot(0) : s.knot(1));
    return true;
}

// The two halves of a Bezier polygon, by de Casteljau's construction.
void isectHalve(const IsectPolygon& p, IsectPolygon& lo, IsectPolygon& hi)
{
    lo.n = hi.n = p.n;
    lo.bezier = hi.bezier = true;
    double x[IsectPolygon::kMostPoints], y[IsectPolygon::kMostPoints];
    for (int j = 0; j < p.n; ++j) {
        x[j] = p.x[j];
        y[j] = p.y[j];
    }
    for (int r = 0; r < p.n; ++r) {
        lo.x[r] = x[0];
        lo.y[r] = y[0];
        hi.x[p.n - 1 - r] = x[p.n - 1 - r];
        hi.y[p.n - 1 - r] = y[p.n - 1 - r];
        for (int j = 0; j + 1 < p.n - r; ++j) {
            x[j] = (x[j] + x[j + 1]) / 2;
            y[j] = (y[j] + y[j + 1]) / 2;
        }
    }
}

// Whether the two polygons lie further apart than `gap` along some
// direction: the axes and the normals of the lines through two points of
// either, among which are the edges of both hulls.
bool isectPolygonsApart(const IsectPolygon& a, const IsectPolygon& b, double gap)
{
    auto apartAlong = [&](double ux, double uy) {
        double loA = 1e300, hiA = -1e300, loB = 1e300, hiB = -1e300;
        for (int j = 0; j < a.n; ++j) {
            const double v = a.x[j] * ux + a.y[j] * uy;
            loA = std::min(loA, v);
            hiA = std::max(hiA, v);
        }
        for (int j = 0; j < b.n; ++j) {
            const double v = b.x[j] * ux + b.y[j] * uy;
            loB = std::min(loB, v);
            hiB = std::max(hiB, v);
        }
        return loB - hiA > gap || loA - hiB > gap;
    };
    if (apartAlong(1, 0) || apartAlong(0, 1))
        return true;
    for (const IsectPolygon* s : {&a, &b}) {
        for (int i = 0; i < s->n; ++i) {
            for (int j = i + 1; j < s->n; ++j) {
                const double dx = s->x[j] - s->x[i], dy = s->y[j] - s->y[i];
                const double len = std::hypot(dx, dy);
                if (len > 0 && apartAlong(-dy / len, dx / len))
                    return true;
            }
        }
    }
    return false;
}

// Each curve keeps within the hull of its control points, and each half
// of a Bezier curve within that of its half's: when every piece of one
// lies further than `gap` from every piece of the other, no point of one
// comes that near the other. The larger of two Bezier pieces is halved,
// `depth` times at most.
bool isectPiecesApart(const IsectPolygon& a, const IsectPolygon& b, double gap, int depth)
{
    if (isectPolygonsApart(a, b, gap))
        return true;
    if (depth <= 0 || !(a.bezier || b.bezier))
        return false;
    auto extent = [](const IsectPolygon& p) {
        double lo[2] = {p.x[0], p.y[0]}, hi[2] = {p.x[0], p.y[0]};
        for (int j = 1; j < p.n; ++j) {
            lo[0] = std::min(lo[0], p.x[j]);
            hi[0] = std::max(hi[0], p.x[j]);
            lo[1] = std::min(lo[1], p.y[j]);
            hi[1] = std::max(hi[1], p.y[j]);
        }
        return std::max(hi[0] - lo[0], hi[1] - lo[1]);
    };
    const bool halveA = a.bezier && (!b.bezier || extent(a) >= extent(b));
    IsectPolygon lo, hi;
    isectHalve(halveA ? a : b, lo, hi);
    const IsectPolygon& kept = halveA ? b : a;
    return isectPiecesApart(lo, kept, gap, depth - 1) && isectPiecesApart(hi, kept, gap, depth - 1);
}

// Whether the curves of two splines stay further apart than `gap`, as
// their control polygons show; false when it cannot be told so.
bool isectCurvesApart(const krNUX::nuxCompactSpline& a, const krNUX::nuxCompactSpline& b, double gap)
{
    IsectPolygon pa, pb;
    return isectPolygonOf(a, pa) && isectPolygonOf(b, pb) && isectPiecesApart(pa, pb, gap, 4);
}

// Where a copy on a's track meets a, as exact copies meet, in order along
// a: open ones end to end, either way round; closed ones at their seams,
// each on the other, once where the seams are one.
std::vector<std::pair<double, double>> isectCopyEnds(const NurbsCurve& a, const NurbsCurve& b)
{
    std::vector<std::pair<double, double>> out;
    double loA = 0, hiA = 0, loB = 0, hiB = 0;
    a.getSpline().getDomain(loA, hiA);
    b.getSpline().getDomain(loB, hiB);
    krLinear::Point a0, a1, b0, b1;
    if (!a.evalPoint(loA, a0) || !a.evalPoint(hiA, a1) || !b.evalPoint(loB, b0) || !b.evalPoint(hiB, b1))
        return out;
    const double reach = kCopyEnds;
    if ((a0 - a1).length() <= kClosedEnds && (b0 - b1).length() <= kClosedEnds) {
        if ((a0 - b0).length() <= reach) {
            out.emplace_back(hiA, hiB);
        } else {
            out.emplace_back(a.project(b0), hiB);
            out.emplace_back(hiA, b.project(a0));
            std::sort(out.begin(), out.end());
        }
    } else if ((a0 - b0).length() + (a1 - b1).length() <= (a0 - b1).length() + (a1 - b0).length()) {
        out.emplace_back(loA, loB);
        out.emplace_back(hiA, hiB);
    } else {
        out.emplace_back(loA, hiB);
        out.emplace_back(hiA, loB);
    }
    return out;
}

}  // namespace

bool sameCurve(const CurveOcc& a, const CurveOcc& b)
{
    return a.getEntity() == b.getEntity() && a.getOccurrence() == b.getOccurrence();
}

// ---- crossing ------------------------------------------------------------------

CrvCrvIntersection::CrvCrvIntersection(const CurveOcc& curve0, double param0, const CurveOcc& curve1, double param1)
    : m_curve0(curve0), m_curve1(curve1), m_param0(param0), m_param1(param1)
{
}

CrvCrvIntersection::~CrvCrvIntersection() = default;

const CurveOcc& CrvCrvIntersection::getCurve0(double& param) const
{
    param = m_param0;
    return m_curve0;
}

const CurveOcc& CrvCrvIntersection::getCurve1(double& param) const
{
    param = m_param1;
    return m_curve1;
}

krLinear::Point CrvCrvIntersection::getPoint0() const
{
    return isectPointOn(m_curve0, m_param0);
}

krLinear::Point CrvCrvIntersection::getPoint1() const
{
    return isectPointOn(m_curve1, m_param1);
}

const CurveOcc& CrvCrvIntersection::getOtherCurve(const CurveOcc& curve) const
{
    return sameCurve(curve, m_curve0) ? m_curve1 : m_curve0;
}

double CrvCrvIntersection::getParamOn(const CurveOcc& curve) const
{
    return sameCurve(curve, m_curve0) ? m_param0 : m_param1;
}

double CrvCrvIntersection::getOtherParamOn(const CurveOcc& curve) const
{
    return sameCurve(curve, m_curve0) ? m_param1 : m_param0;
}

// ---- use -----------------------------------------------------------------------

CurveIntersectionUse::CurveIntersectionUse(CurveIntersection* disk, const CurveOcc& curve, double param)
    : m_disk(disk), m_curve(curve), m_param(param)
{
}

CurveIntersectionUse::~CurveIntersectionUse() = default;

const krLinear::Point& CurveIntersectionUse::getNominalPoint() const
{
    return m_disk->getPoint();
}

double CurveIntersectionUse::getEntryParam() const
{
    double lo = 0, hi = 0;
    const double t = m_param - kParamTol;
    return isectDomain(m_curve, lo, hi) && t < lo ? lo : t;
}

double CurveIntersectionUse::getExitParam() const
{
    double lo = 0, hi = 0;
    const double t = m_param + kParamTol;
    return isectDomain(m_curve, lo, hi) && t > hi ? hi : t;
}

krLinear::Point CurveIntersectionUse::getEntryPoint() const
{
    return isectPointOn(m_curve, getEntryParam());
}

krLinear::Point CurveIntersectionUse::getExitPoint() const
{
    return isectPointOn(m_curve, getExitParam());
}

bool CurveIntersectionUse::covers(const CurveOcc& curve, double param) const
{
    return sameCurve(curve, m_curve) && getEntryParam() <= param && param <= getExitParam();
}

bool CurveIntersectionUse::getCrossingUse(CurveIntersectionUse*& result) const
{
    result = nullptr;
    const kr::vector<kr::Reference<CurveIntersectionUse>>& uses = m_disk->getUses();
    if (uses.size() == 1) {
        result = uses[0].get();
        return true;
    }
    krLinear::Vector t(0, 0, 0);
    isectUnitTangent(m_curve, m_param, t);
    CurveIntersectionUse* fallback = nullptr;
    bool skipped = false;
    for (const kr::Reference<CurveIntersectionUse>& u : uses) {
        if (!skipped && u.get() == this) {
            skipped = true;
            continue;
        }
        krLinear::Vector d(0, 0, 0);
        isectUnitTangent(u->m_curve, u->m_param, d);
        const krLinear::Vector n = std::fabs(d[1]) < std::fabs(d[0]) ? krLinear::Vector(d[1], -d[0], 0)
                                                                     : krLinear::Vector(-d[1], d[0], 0);
        if (std::fabs(n[0] * t[0] + n[1] * t[1] + n[2] * t[2]) >= 0.000001) {
            result = u.get();
            return true;
        }
        fallback = u.get();
    }
    result = fallback;
    return result != nullptr;
}

// ---- disk ----------------------------------------------------------------------

CurveIntersection::CurveIntersection(CurveIntersectionManager* manager, const krLinear::Point& point)
    : m_point(point), m_manager(manager), m_serial(manager ? manager->nextDiskSerial() : 0),
      m_changed(manager ? ++manager->m_clock : 1)
{
}

CurveIntersection::~CurveIntersection() = default;

CurveIntersectionUse* CurveIntersection::passage(const CurveOcc& curve, double param) const
{
    for (const kr::Reference<CurveIntersectionUse>& use : m_uses)
        if (use->covers(curve, param))
            return use.get();
    // A stroke that starts beside a side and crosses it within the disk, or
    // whose corner passes beside a line just before crossing it, passes the
    // disk once: the stretch between stays about it. A tip that goes
    // through a line and back crosses it twice.
    // A small loop of the curve between them that strays further than a
    // junction's width from its knot, though, is two passes: the two passes
    // of its crossing with itself are two uses, and the stretch out of the
    // disk meets it on either. A loop within that width is part of the
    // junction, as the crossings there are.
    // The curve's copies on its track or bundle run beside it, through
    // nothing: left out, a junction of hundreds of copies is not measured
    // against each of them.
    const kr::vector<kr::Reference<CurveIntersectionUse>>* beside = &m_uses;
    bool sorted = false;
    auto strokesBeside = [&]() -> const kr::vector<kr::Reference<CurveIntersectionUse>>& {
        if (sorted || !m_manager)
            return *beside;
        sorted = true;
        CurveIntersections* own = m_manager->findIntersections(curve);
        CurveTracks& tracks = *m_manager->m_tracks;
        const uint64_t bundle = own ? tracks.copiedTrack(*own) : 0;
        if (!bundle)
            return *beside;
        if (m_besideBundleOf != bundle || m_besideBundleFrom != m_uses.size() || m_uses.empty() ||
            m_besideBundleLast != m_uses.back().get()) {
            m_besideBundle.clear();
            for (const kr::Reference<CurveIntersectionUse>& u : m_uses) {
                CurveIntersections* r = m_manager->findIntersections(u->getCurveOcc());
                if (!r || tracks.knownTrack(*r) != bundle)
                    m_besideBundle.push_back(u);
            }
            m_besideBundleOf = bundle;
            m_besideBundleFrom = m_uses.size();
            m_besideBundleLast = m_uses.empty() ? nullptr : m_uses.back().get();
        }
        beside = &m_besideBundle;
        return *beside;
    };
    for (const kr::Reference<CurveIntersectionUse>& use : m_uses) {
        if (!sameCurve(use->getCurveOcc(), curve) ||
            !staysWithin(curve, use->getParam(), param, m_point, kPassageReach))
            continue;
        const kr::vector<kr::Reference<CurveIntersectionUse>>& others = strokesBeside();
        if (m_manager) {
            ++m_manager->m_passesMeasured;
            m_manager->m_passStrokesMeasured += static_cast<uint64_t>(others.size());
        }
        if (!goesThroughAndBack(curve, use->getParam(), param, others, CurveIntersectionManager::m_diskTol,
                                kBesideReach) &&
            !(m_manager && loopsBetween(m_manager->findIntersections(curve), use->getParam(), param) &&
              !staysWithin(curve, use->getParam(), param, isectPointOn(curve, use->getParam()),
                           2 * CurveIntersectionManager::m_diskTol)))
            return use.get();
    }
    return nullptr;
}

void CurveIntersection::findOrAddUse(kr::Reference<CurveIntersectionUse>& result, const CurveOcc& curve,
                                     double param)
{
    if (CurveIntersectionUse* use = passage(curve, param)) {
        if (!use->covers(curve, param) && !m_stretched) {
            m_stretched = true;
            m_exact = -1;
            m_manager->changed(*this);
        }
        result = kr::Reference<CurveIntersectionUse>(use);
        return;
    }
    result = kr::Reference<CurveIntersectionUse>(new CurveIntersectionUse(this, curve, param));
    m_uses.push_back(result);
    ++m_manager->m_topology;
    m_exact = -1;
    m_manager->changed(*this);
    if (CurveIntersections* record = m_manager->findIntersections(curve))
        record->addCurveIntersectionUse(result);
}

void CurveIntersection::removeUse(const kr::Reference<CurveIntersectionUse>& use)
{
    // The manager may hold the last reference to this disk.
    const kr::Reference<CurveIntersection> self(this);
    const kr::Reference<CurveIntersectionUse> held(use);
    ++m_manager->m_topology;
    m_manager->changed(*this);
    if (CurveIntersections* record = m_manager->findIntersections(held->getCurveOcc()))
        record->removeCurveIntersectionUse(held.get());
    for (int i = 0; i < m_uses.size(); ++i) {
        if (m_uses[i].get() == held.get()) {
            m_uses.erase(m_uses.begin() + i);
            break;
        }
    }
    m_exact = -1;
    if (m_uses.size() >= 2)
        return;
    if (m_uses.size() == 1) {
        if (CurveIntersections* record = m_manager->findIntersections(m_uses[0]->getCurveOcc()))
            record->removeCurveIntersectionUse(m_uses[0].get());
    }
    m_uses.clear();
    m_manager->removeIntersectionDisk(this);
}

bool CurveIntersection::isExact() const
{
    if (m_exact < 0) {
        m_exact = m_stretched ? 0 : 1;
        m_spread = -1;
        m_grazed = -1;
        for (const kr::Reference<CurveIntersectionUse>& use : m_uses)
            if ((isectPointOn(use->getCurveOcc(), use->getParam()) - m_point).length() > kExactDisk)
                m_exact = 0;
    }
    return m_exact == 1;
}

bool CurveIntersection::grazed() const
{
    // Below this sine between two strokes' tangents (about a degree) a
    // single tangent can't say that a stroke leaves on one side both ways.
    const double grazeSine = 0.02;
    isExact();
    if (m_grazed < 0) {
        m_grazed = 0;
        std::vector<std::pair<const NurbsCurve*, krLinear::Vector>> way;
        for (const kr::Reference<CurveIntersectionUse>& use : m_uses) {
            const NurbsCurve* c = use->getCurveOcc().getEntity();
            krLinear::Point p;
            krLinear::Vector d(0, 0, 0);
            if (!c || !c->isValid() || !c->evalTangent(use->getParam(), p, d) || !(d.length() > 0))
                continue;
            d = d * (1.0 / d.length());
            for (const std::pair<const NurbsCurve*, krLinear::Vector>& w : way)
                if (w.first != c && std::fabs(w.second[0] * d[1] - w.second[1] * d[0]) < grazeSine)
                    m_grazed = 1;
            if (m_grazed == 1)
                break;
            way.emplace_back(c, d);
        }
    }
    return m_grazed == 1;
}

namespace {

// Where two curves cross, followed from their places s and t along each
// by the crossing of their tangents there, and the sine between them at
// it; false where they part before they meet within a tenth of the
// tolerance. At a few degrees the tangents at the uses cross far from
// where the curves do, on a bend as wide as a bundle's.
bool crossingFrom(const CurveOcc& a, double s, const CurveOcc& b, double t, krLinear::Point& at, double& sine)
{
    const double tol = CurveIntersectionManager::m_diskTol;
    krLinear::Point p = isectPointOn(a, s), q = isectPointOn(b, t);
    krLinear::Vector u(0, 0, 0), v(0, 0, 0);
    if (!isectUnitTangent(a, s, u) || !isectUnitTangent(b, t, v))
        return false;
    for (int round = 0; round < 8; ++round) {
        const double cross = u[0] * v[1] - u[1] * v[0];
        if (!(std::fabs(cross) > 0))
            return false;
        const krLinear::Vector w = q - p;
        const krLinear::Point x = p + u * ((w[0] * v[1] - w[1] * v[0]) / cross);
        s = isectProjectNear(a, s, x, (x - p).length() + tol);
        t = isectProjectNear(b, t, x, (x - q).length() + tol);
        p = isectPointOn(a, s);
        q = isectPointOn(b, t);
        if (!isectUnitTangent(a, s, u) || !isectUnitTangent(b, t, v))
            return false;
        if ((p - q).length() < 0.1 * tol) {
            at = p;
            sine = std::fabs(u[0] * v[1] - u[1] * v[0]);
            return true;
        }
    }
    return false;
}
}  // namespace

double CurveIntersection::spread() const
{
    if (isExact())
        return 0;
    if (m_spread < 0) {
        std::vector<CurveIntersections*> curves;
        double far = 0;
        for (const kr::Reference<CurveIntersectionUse>& use : m_uses) {
            far = std::max(far, (isectPointOn(use->getCurveOcc(), use->getParam()) - m_point).length());
            curves.push_back(m_manager->findIntersections(use->getCurveOcc()));
        }
        m_spread = m_manager->m_tracks->spreadOf(curves, far);
        // Each copy crosses the other curve where it comes to it, not at
        // its use: with the bundle wide, as far off the point as the bundle
        // is wide over the sine of the angle between them. Read by the
        // tangents at the uses; nearly side by side, or far out, only where
        // the curves cross there: a copy on the bundle's edge crossing a
        // line at five degrees lies beside it all the way from its use.
        m_crossings = 0;
        if (m_spread > 0) {
            const int n = m_uses.size();
            std::vector<CurveIntersections*> records(static_cast<size_t>(n), nullptr);
            std::vector<krLinear::Point> at(static_cast<size_t>(n));
            std::vector<krLinear::Vector> along(static_cast<size_t>(n));
            std::vector<char> ok(static_cast<size_t>(n), 0);
            for (int i = 0; i < n; ++i) {
                const CurveOcc& curve = m_uses[i]->getCurveOcc();
                records[static_cast<size_t>(i)] = m_manager->findIntersections(curve);
                at[static_cast<size_t>(i)] = isectPointOn(curve, m_uses[i]->getParam());
                ok[static_cast<size_t>(i)] =
                    records[static_cast<size_t>(i)] && isectUnitTangent(curve, m_uses[i]->getParam(), along[static_cast<size_t>(i)]);
            }
            const double tol = CurveIntersectionManager::m_diskTol;
            const double reach = kCrossingsReach * (m_spread + tol), passed = (m_spread + tol) / kAlongsideSine;
            // Whether the curve of use i passes within a tenth of the
            // tolerance of x, near its use.
            auto through = [&](int i, const krLinear::Point& x) {
                const CurveOcc& curve = m_uses[i]->getCurveOcc();
                const double from = (x - at[static_cast<size_t>(i)]).length() + tol;
                return (isectPointOn(curve, isectProjectNear(curve, m_uses[i]->getParam(), x, from)) - x).length() < 0.1 * tol;
            };
            for (int i = 0; i < n; ++i)
                for (int j = i + 1; j < n; ++j) {
                    CurveIntersections* a = records[static_cast<size_t>(i)];
                    CurveIntersections* b = records[static_cast<size_t>(j)];
                    if (!ok[static_cast<size_t>(i)] || !ok[static_cast<size_t>(j)] || a == b || m_manager->m_tracks->oneTrack(*a, *b))
                        continue;
                    const krLinear::Vector& u = along[static_cast<size_t>(i)];
                    const krLinear::Vector& v = along[static_cast<size_t>(j)];
                    const double cross = u[0] * v[1] - u[1] * v[0];
                    if (!(std::fabs(cross) > 0))
                        continue;
                    const krLinear::Vector w = at[static_cast<size_t>(j)] - at[static_cast<size_t>(i)];
                    const double s = (w[0] * v[1] - w[1] * v[0]) / cross;
                    const krLinear::Point x = at[static_cast<size_t>(i)] + u * s;
                    const double off = (x - m_point).length();
                    if (!std::isfinite(off) || !(off > m_crossings))
                        continue;
                    const bool read = std::fabs(cross) > kAlongsideSine && off <= reach;
                    if (read || (off <= passed && through(i, x) && through(j, x))) {
                        m_crossings = off;
                        continue;
                    }
                    // Nearly side by side, where the curves themselves cross,
                    // out to the spread over the sine between them there.
                    krLinear::Point there;
                    double sine = 0;
                    if (crossingFrom(m_uses[i]->getCurveOcc(), m_uses[i]->getParam(), m_uses[j]->getCurveOcc(),
                                     m_uses[j]->getParam(), there, sine)) {
                        const double away = (there - m_point).length();
                        if (away > m_crossings && away <= (m_spread + tol) / std::max(sine, 0.25 * kAlongsideSine))
                            m_crossings = away;
                    }
                }
        }
    }
    return m_spread;
}

double CurveIntersection::crossings() const
{
    spread();
    return m_spread > 0 ? m_crossings : 0;
}

void CurveIntersection::dump() const
{
    std::printf(" CurveIntersection \n");
    std::printf(" Nominal point: %4.2f %4.2f %4.2f\n", m_point[0], m_point[1], m_point[2]);
    std::printf(" Has %d Uses:\n", static_cast<int>(m_uses.size()));
    for (const kr::Reference<CurveIntersectionUse>& use : m_uses) {
        const krLinear::Point entry = use->getEntryPoint();
        const krLinear::Point exit = use->getExitPoint();
        std::printf("  Curve ID %llu at param %4.4f [%4.4f, %4.4f]\n", idOf(use->getCurveOcc()), use->getParam(),
                    m_point[0], m_point[1]);
        std::printf("    Entry %4.4f [%4.4f, %4.4f]\n", use->getEntryParam(), entry[0], entry[1]);
        std::printf("    Exit %4.4f [%4.4f, %4.4f]\n", use->getExitParam(), exit[0], exit[1]);
    }
    std::printf("\n");
}

// ---- per-curve record ----------------------------------------------------------

CurveIntersections::CurveIntersections(CurveIntersectionManager* manager, const CurveOcc& curve)
    : m_manager(manager), m_curve(curve)
{
    m_box.setUnbounded();
    if (NurbsCurve* c = curve.getEntity()) {
        c->getSplineModSignal()->connect(this, &CurveIntersections::curveShapeModified);
        const epSupport::ReferenceCount* base = c;
        base->destructionSignal.connect(this, &CurveIntersections::curveDeleted);
    }
}

CurveIntersections::~CurveIntersections()
{
    clear(false);
    m_manager->unindexRecord(*this);
    forgetTrack();
}

void CurveIntersections::forgetTrack()
{
    if (m_shapeKnown && m_shape != 0) {
        auto count = m_manager->m_shapeCounts.find(m_shape);
        if (count != m_manager->m_shapeCounts.end() && --count->second == 0)
            m_manager->m_shapeCounts.erase(count);
    }
    m_shapeKnown = false;
    m_manager->m_tracks->forget(*this);
}

bool CurveIntersections::isDirty() const
{
    return m_dirtyCurve || m_dirtyIntersections || m_seenAdds != m_manager->m_adds;
}

void CurveIntersections::setClean()
{
    m_dirtyCurve = m_dirtyIntersections = false;
    m_seenAdds = m_manager->m_adds;
}

int CurveIntersections::findIntersection(const CrvCrvIntersection* crossing) const
{
    for (int i = 0; i < m_intersections.size(); ++i)
        if (m_intersections[i].get() == crossing)
            return i;
    return -1;
}

const CurveOcc& CurveIntersections::getIntersectingCurve(int index) const
{
    return m_intersections[index]->getOtherCurve(m_curve);
}

double CurveIntersections::getBaseParam(int index) const
{
    return m_intersections[index]->getParamOn(m_curve);
}

double CurveIntersections::getOtherParam(int index) const
{
    return m_intersections[index]->getOtherParamOn(m_curve);
}

const krLinear::Range3d& CurveIntersections::getBoundingBox()
{
    if (m_box.isUnbounded()) {
        if (const NurbsCurve* c = isectUsable(m_curve)) {
            double lo[3] = {0, 0, 0}, hi[3] = {0, 0, 0};
            c->getSpline().getBoundingBox(lo, hi);
            m_box.set(lo, hi);
        }
    }
    return m_box;
}

bool CurveIntersections::hasExistingCurveIntersections(const CurveOcc& curve) const
{
    for (const kr::Reference<CrvCrvIntersection>& crossing : m_intersections)
        if (sameCurve(crossing->getOtherCurve(m_curve), curve))
            return true;
    return false;
}

uint64_t CurveIntersections::shapeHash()
{
    if (m_shapeKnown)
        return m_shape;
    m_shape = 0;
    const NurbsCurve* c = isectUsable(m_curve);
    if (!c || !c->getSpline().cvs || !c->getSpline().knotBase)
        return 0;
    const krNUX::nuxCompactSpline& s = c->getSpline();
    uint64_t head = isectMix(isectMix(0, static_cast<uint64_t>(s.degree)), static_cast<uint64_t>(s.numSpans));
    head = isectMix(isectMix(head, static_cast<uint64_t>(s.form)), static_cast<uint64_t>(s.dimh * 2 + (s.rational ? 1 : 0)));
    uint64_t along = head, back = head;
    const int n = s.getNumCVs();
    for (int j = 0; j < n; ++j) {
        for (int k = 0; k < s.dimh; ++k) {
            along = isectMix(along, isectBits(s.CV(j)[k]));
            back = isectMix(back, isectBits(s.CV(n - 1 - j)[k]));
        }
    }
    m_shape = std::min(along, back) | 1u;
    m_shapeKnown = true;
    ++m_manager->m_shapeCounts[m_shape];
    return m_shape;
}

void CurveIntersections::addIntersection(const kr::Reference<CrvCrvIntersection>& crossing)
{
    // Kept in order along the curve, a new one after those at its place:
    // copies of one stroke give each other thousands.
    const double t = crossing->getParamOn(m_curve);
    const auto at = std::upper_bound(m_intersections.begin(), m_intersections.end(), t,
                                     [this](double v, const kr::Reference<CrvCrvIntersection>& c) {
                                         return v < c->getParamOn(m_curve);
                                     });
    m_intersections.insert(at, crossing);
    m_manager->changed(*this);
    m_manager->curveModified(m_curve);
}

void CurveIntersections::removeIntersection(const CrvCrvIntersection* crossing)
{
    const int at = findIntersection(crossing);
    if (at < 0)
        return;
    m_intersections.erase(m_intersections.begin() + at);
    m_manager->changed(*this);
    m_manager->curveModified(m_curve);
}

void CurveIntersections::addCurveIntersectionUse(const kr::Reference<CurveIntersectionUse>& use)
{
    int at = 0;
    while (at < m_uses.size() && !(m_uses[at]->getParam() > use->getParam()))
        ++at;
    m_uses.insert(m_uses.begin() + at, use);
    m_manager->changed(*this);
}

void CurveIntersections::removeCurveIntersectionUse(const CurveIntersectionUse* use)
{
    for (int i = 0; i < m_uses.size(); ++i) {
        if (m_uses[i].get() == use) {
            m_uses.erase(m_uses.begin() + i);
            m_manager->changed(*this);
            return;
        }
    }
}

void CurveIntersections::clear(bool markPartners)
{
    const kr::vector<kr::Reference<CrvCrvIntersection>> crossings = m_intersections;
    for (const kr::Reference<CrvCrvIntersection>& crossing : crossings) {
        const CurveOcc& other = crossing->getOtherCurve(m_curve);
        if (sameCurve(other, m_curve))
            continue;
        if (CurveIntersections* partner = m_manager->findIntersections(other)) {
            partner->removeIntersection(crossing.get());
            // A copy that crossed this one as the first of its copies
            // crosses the next first one instead. The hash is the one kept:
            // a curve being deleted has no spline to measure.
            const uint64_t track = m_manager->m_tracks->knownTrack(*this);
            if (markPartners ||
                (m_manager->m_groupCopies && track != 0 && m_manager->m_tracks->trackOf(*partner) == track))
                partner->setDirtyIntersections();
        }
    }
    const bool had = !m_intersections.empty();
    m_intersections.clear();
    m_manager->forgetHeldPlaces(m_curve);
    m_manager->changed(*this);
    if (had)
        m_manager->curveModified(m_curve);
}

const kr::Reference<krNUX::NUXShared>& CurveIntersections::kernelCurveOf()
{
    if (!m_kernel)
        if (const NurbsCurve* c = isectUsable(m_curve)) {
            m_kernelReversed = isectEndsLower(c->getSpline());
            c->getSpline().getDomain(m_kernelLo, m_kernelHi);
            if (m_kernelReversed) {
                krNUX::nuxCompactSpline drawn(c->getSpline());
                krNUX::reverse(drawn);
                m_kernel = kernelCurve(drawn);
            } else {
                m_kernel = kernelCurve(c->getSpline());
            }
        }
    return m_kernel;
}

void CurveIntersections::curveShapeModified()
{
    const kr::Reference<CurveIntersections> self(this);
    m_box.setUnbounded();
    m_kernel = kr::Reference<krNUX::NUXShared>();
    forgetTrack();
    ++m_manager->m_topology;
    m_manager->changed(*this);
    m_manager->m_reshaped.push_back(m_key);
    m_manager->boxMoved(*this);
    clear(true);
    m_manager->clearCurveIntersections(m_curve);
    setDirtyCurve();
}

void CurveIntersections::curveDeleted(const epSupport::ReferenceCount*)
{
    // The manager's map may hold the last reference to this record, and the
    // occurrence handed on is a member of it.
    const kr::Reference<CurveIntersections> self(this);
    clear(false);
    m_manager->clearCurveIntersections(m_curve);
    m_manager->curveDeleted(m_curve);
}

struct CurveIntersectionManager::PairFindings {
    krNUX::nuxCompactSpline a, b;
    struct Place {
        double s, t, dist;
        krLinear::Point at;
        bool alongside;
    };
    // The kernel's near places in its order.
    std::vector<Place> places;
    // The exact crossings where a near place lies within the tolerance
    // and either curve is curved; none where the kernel found none or
    // failed.
    std::vector<std::pair<double, double>> exact;
};

bool CurveIntersectionManager::findPair(const CurveOcc& curveOfA, const CurveOcc& curveOfB,
                                        const kr::Reference<krNUX::NUXShared>& curveA,
                                        const kr::Reference<krNUX::NUXShared>& curveB, const CurveIntersections& mapA,
                                        const CurveIntersections& mapB, PairFindings& out)
{
    const NurbsCurve* a = isectUsable(curveOfA);
    const NurbsCurve* b = isectUsable(curveOfB);
    if (!a || !b || !curveA || !curveB || !curveA->get() || !curveB->get())
        return false;
    const double tol = CurveIntersectionManager::m_diskTol;
    NUX_XCC_HEADER* h = nux_bld_ccxh_eps(curveA->get(), curveB->get(), tol, nullptr);
    int status = 0;
    nux_x_crv_crv_eps(h, &status);
    nux_clean_Hcc_eps1(h);
    nux_clean_Hcc_eps2(h, &status);
    bool near = false;
    if (NUX_CCXD_EPS* first = h ? h->ccxd0 : nullptr) {
        NUX_CCXD_EPS* e = first;
        do {
            // The kernel's parameters are those of the curves as handed to
            // it, each from its lesser end.
            const double es = mapA.fromKernel(e->s), et = mapB.fromKernel(e->t);
            const bool alongside = endRunsAlongside(curveOfA, es, curveOfB, et, tol) ||
                                   endRunsAlongside(curveOfB, et, curveOfA, es, tol) ||
                                   (e->dist > 0.01 * tol && (runsInToItsEnd(curveOfB, et, curveOfA, tol) ||
                                                             runsInToItsEnd(curveOfA, es, curveOfB, tol)));
            out.places.push_back({es, et, e->dist, krLinear::Point(e->A[0], e->A[1], e->A[2]), alongside});
            near = near || e->dist < tol;
            e = e->next;
        } while (e && e != first);
    }
    nux_db_ccxh_eps(&h);
    if (!near || !(isectCurved(*a) || isectCurved(*b)))
        return true;
    IsectExactHits hits;
    if (NUXI_intersectNuxCurves(static_cast<NUX_CURVE*>(curveA->get()), static_cast<NUX_CURVE*>(curveB->get()), &hits.count,
                                &hits.points, &hits.t1, &hits.t2) != 0 ||
        hits.count <= 0 || !hits.t1 || !hits.t2)
        return true;
    for (int i = 0; i < hits.count; ++i)
        out.exact.emplace_back(mapA.fromKernel(hits.t1[i]), mapB.fromKernel(hits.t2[i]));
    return true;
}

void CurveIntersections::intersect(CurveIntersections& other)
{
    const NurbsCurve* a = isectUsable(m_curve);
    const NurbsCurve* b = isectUsable(other.m_curve);
    if (!a || !b)
        return;
    const krLinear::Range3d boxA = getBoundingBox();
    const krLinear::Range3d boxB = other.getBoundingBox();
    // Boxes as far apart as the largest gap closed at a crossing.
    // Copies on one bundle meet at their ends however far apart it is wide.
    const bool copies = m_manager->m_groupCopies && m_manager->m_tracks->oneTrack(*this, other);
    if (!copies && !boxA.intersects(boxB, CurveIntersectionManager::m_diskTol))
        return;
    const krLinear::Range3d& space = m_manager->getSpaceBoundingBox();
    if (!space.intersects(boxA, krLinear::epsilonTol) && !space.intersects(boxB, krLinear::epsilonTol))
        return;
    // Twice the tolerance, so that no rounding of the kernel's distances
    // could find a place nearer than the tolerance.
    if (!copies && isectCurvesApart(a->getSpline(), b->getSpline(), 2 * CurveIntersectionManager::m_diskTol))
        return;
    // The kernel's near places of a pair depend on which curve comes first
    // and on the way each runs: crossed one way only, the places, and so
    // the junctions they make, are the same in any drawing order.
    if (isectSplineBefore(b->getSpline(), a->getSpline())) {
        other.intersect(*this);
        return;
    }
    // The partner's occurrence is copied: the signals emitted below may
    // reach code that edits the records.
    const CurveOcc curveOfA = m_curve;
    const CurveOcc curveOfB = other.m_curve;
    const kr::Reference<CurveIntersections> holdOther(&other);
    // Copies of a stroke crossing the same curve find the same: found once.
    const uint64_t shapeA = shapeHash(), shapeB = other.shapeHash();
    bool shared = shapeA && shapeB &&
                  (m_manager->m_shapeCounts[shapeA] > 1 || m_manager->m_shapeCounts[shapeB] > 1);
    const uint64_t pairKey = isectMix(shapeA, shapeB);
    const CurveIntersectionManager::PairFindings* found = nullptr;
    std::unique_ptr<CurveIntersectionManager::PairFindings> fresh;
    // A copy on the first's track that is not bit for bit alike meets it
    // where an exact copy does, at their ends: the kernel would find the
    // places where the two weave about each other within the reach, and
    // each would cut the one stroke they draw into slivers.
    // Their ends may lie as far apart as the copies: they meet all the same.
    bool endsOfCopies = false;
    if (m_manager->m_groupCopies && m_manager->m_tracks->oneTrack(*this, other) && !isectSameSpline(a->getSpline(), b->getSpline(), false) &&
        !isectSameSpline(a->getSpline(), b->getSpline(), true)) {
        endsOfCopies = true;
        fresh = std::make_unique<CurveIntersectionManager::PairFindings>();
        for (const std::pair<double, double>& e : isectCopyEnds(*a, *b)) {
            krLinear::Point p, q;
            if (a->evalPoint(e.first, p) && b->evalPoint(e.second, q))
                fresh->places.push_back({e.first, e.second, (p - q).length(), p, false});
        }
        found = fresh.get();
        shared = false;
    }
    if (shared && !found) {
        auto bucket = m_manager->m_pairFindings.find(pairKey);
        if (bucket != m_manager->m_pairFindings.end())
            for (const std::unique_ptr<CurveIntersectionManager::PairFindings>& f : bucket->second)
                if (isectSameSpline(f->a, a->getSpline(), false) && isectSameSpline(f->b, b->getSpline(), false)) {
                    found = f.get();
                    break;
                }
    }
    if (!found) {
        fresh = std::make_unique<CurveIntersectionManager::PairFindings>();
        if (!CurveIntersectionManager::findPair(curveOfA, curveOfB, kernelCurveOf(), other.kernelCurveOf(), *this, other,
                                                *fresh))
            return;
        found = fresh.get();
        if (shared) {
            fresh->a = a->getSpline();
            fresh->b = b->getSpline();
            m_manager->m_pairFindings[pairKey].push_back(std::move(fresh));
        }
    }
    const CurveIntersectionManager::PairFindings& findings = *found;
    double lo = 0, hi = 0;
    isectDomain(m_curve, lo, hi);
    double g = lo - 1.0;
    struct NearPlace {
        double s, t, dist;
        krLinear::Point at;
        bool neighbour;
    };
    std::vector<NearPlace> places;
    for (const CurveIntersectionManager::PairFindings::Place& e : findings.places) {
        if ((e.dist < CurveIntersectionManager::m_diskTol || endsOfCopies) && !e.alongside) {
            places.push_back({e.s, e.t, e.dist, e.at, std::fabs(e.s - g) < kParamTol});
            g = e.s;
        }
    }
    // A neighbour of a place kept is the same place of the two curves, one
    // crossing: a stroke that ends within the tolerance of another just
    // past crossing it meets it at one junction, not at two a tenth apart.
    // The junction goes where they come nearest, whichever the places come
    // first along the curve: a stroke drawn again the other way round
    // meets the others where the first one does.
    for (size_t i = 0; i < places.size();) {
        size_t j = i + 1;
        while (j < places.size() && places[j].neighbour && (places[j].at - places[i].at).length() < kNeighbourReach)
            ++j;
        size_t best = i;
        for (size_t k = i + 1; k < j; ++k)
            if (places[k].dist < places[best].dist)
                best = k;
        const NearPlace& p = places[best];
        if (!places[i].neighbour) {
            const kr::Reference<CrvCrvIntersection> crossing(new CrvCrvIntersection(curveOfA, p.s, curveOfB, p.t));
            addIntersection(crossing);
            other.addIntersection(crossing);
        }
        std::vector<std::pair<double, double>> beside;
        for (size_t k = i; k < j; ++k)
            if (k != best)
                beside.emplace_back(places[k].s, places[k].t);
        m_manager->placeCrossing(CurveIntersectionManager::PlaceKind::near, p.at, *this, p.s, other, p.t, std::move(beside));
        i = j;
    }
    // Near places within the tolerance of each other come back as one: a
    // curve poking through another and back within the tolerance leaves
    // only the first crossing. Where a curved stroke comes that near, its
    // exact crossings are read as well; each is a crossing unless a near
    // place of the same pair was kept there.
    std::vector<std::pair<double, double>> kept;
    for (const CurveIntersectionManager::PairFindings::Place& e : findings.places)
        if (e.dist < CurveIntersectionManager::m_diskTol)
            kept.emplace_back(e.s, e.t);
    for (size_t i = 0; i < findings.exact.size(); ++i) {
        const double s = findings.exact[i].first, t = findings.exact[i].second;
        bool known = false;
        for (const std::pair<double, double>& k : kept)
            known = known || (std::fabs(k.first - s) < kParamTol && std::fabs(k.second - t) < kParamTol);
        if (known || !isectUsable(curveOfA) || !isectUsable(curveOfB))
            continue;
        kept.emplace_back(s, t);
        const kr::Reference<CrvCrvIntersection> crossing(new CrvCrvIntersection(curveOfA, s, curveOfB, t));
        addIntersection(crossing);
        other.addIntersection(crossing);
        m_manager->placeCrossing(CurveIntersectionManager::PlaceKind::exact, isectPointOn(curveOfA, s), *this, s, other, t);
    }
}

void CurveIntersections::selfIntersect()
{
    if (!m_dirtyCurve || m_selfDone)
        return;
    m_selfDone = true;
    const NurbsCurve* a = isectUsable(m_curve);
    if (!a)
        return;
    if (!m_manager->getSpaceBoundingBox().intersects(getBoundingBox(), krLinear::epsilonTol))
        return;
    // A closed curve is taken as open, so its seam counts as a crossing.
    // An open one is crossed from its lesser end, as with others, so that
    // its places come in one order whichever way it was drawn.
    int form = 0;
    const bool back = isectEndsLower(a->getSpline());
    kr::Reference<krNUX::NUXShared> curve;
    NUX_CCXH* h = nullptr;
    // A curve that runs one way all along crosses itself nowhere: the
    // kernel is asked only of the others.
    if (!isectMonotone(a->getSpline())) {
        krNUX::nuxCompactSpline drawn(a->getSpline());
        if (back)
            krNUX::reverse(drawn);
        curve = kernelCurve(drawn, &form);
        if (!curve || !curve->get())
            return;
        h = nux_bld_ccxh(curve->get(), 0, nullptr);
        int status = 0;
        nux_x_crv_self(h, &status);
        if (form > 0)
            nux_set_form_bs_value(static_cast<NUX_CURVE*>(curve->get())->bs0, form);
    }
    double lo = 0, hi = 0;
    isectDomain(m_curve, lo, hi);
    auto fromDrawn = [&](double t) { return back ? lo + hi - t : t; };
    double b = lo - 1.0;
    const CurveOcc curveOfA = m_curve;
    if (NUX_CCXD* first = h ? h->ccxd0 : nullptr) {
        NUX_CCXD* e = first;
        do {
            const double t1 = fromDrawn(e->s), t2 = fromDrawn(e->t);
            if (e != first && std::fabs(t1 - fromDrawn(e->prev->t)) < kSelfTol) {
                e = e->next;
                continue;
            }
            if (std::fabs(t1 - b) >= kSelfTol && std::fabs(t1 - t2) >= kSelfTol) {
                addIntersection(kr::Reference<CrvCrvIntersection>(new CrvCrvIntersection(curveOfA, t1, curveOfA, t2)));
                addIntersection(kr::Reference<CrvCrvIntersection>(new CrvCrvIntersection(curveOfA, t2, curveOfA, t1)));
                m_manager->placeCrossing(CurveIntersectionManager::PlaceKind::self, isectPointOn(curveOfA, t1), *this, t1, *this,
                                         t2);
            }
            b = t1;
            e = e->next;
        } while (e && e != first);
    }
    if (h) {
        h->crvA = h->crvB = nullptr;
        nux_db_ccxh(&h);
    }
    // An end that stops within the tolerance of its own curve meets it, as
    // it would meet another curve there. A curve closed exactly has its
    // seam among the crossings already.
    const krLinear::Point start = isectPointOn(curveOfA, back ? hi : lo), finish = isectPointOn(curveOfA, back ? lo : hi);
    if ((start - finish).length() <= krLinear::epsilonTol)
        return;
    bool startMet = false;
    for (const bool lesser : {true, false}) {
        double end = 0, at = 0;
        if (!endComesBack(curveOfA, lesser != back, CurveIntersectionManager::m_diskTol, end, at))
            continue;
        // The end that came back to the other end is that same place.
        if (!lesser && startMet && (isectPointOn(curveOfA, at) - start).length() < 2 * CurveIntersectionManager::m_diskTol)
            continue;
        startMet = startMet || lesser;
        addIntersection(kr::Reference<CrvCrvIntersection>(new CrvCrvIntersection(curveOfA, end, curveOfA, at)));
        addIntersection(kr::Reference<CrvCrvIntersection>(new CrvCrvIntersection(curveOfA, at, curveOfA, end)));
        m_manager->placeCrossing(CurveIntersectionManager::PlaceKind::self, isectPointOn(curveOfA, end), *this, end, *this,
                                 at);
    }
}

// ---- manager -------------------------------------------------------------------

const double CurveIntersectionManager::m_diskTol = 0.1;

CurveIntersectionManager::CurveIntersectionManager() : m_tracks(std::make_unique<CurveTracks>())
{
    m_space.setUnbounded();
}

CurveIntersectionManager::~CurveIntersectionManager()
{
    m_disks.clear();
    m_diskCells.clear();
    m_oddDisks.clear();
    m_indexBuilt = false;
    m_grid.clear();
    m_wideRecords.clear();
    m_pendingRecords.clear();
    // Records released one by one take their crossings out of partners
    // that can still be found.
    while (!m_curves.empty()) {
        auto last = std::prev(m_curves.end());
        const kr::Reference<CurveIntersections> record = last->second;
        m_keys.erase({record->m_curve.getEntity(), record->m_curve.getOccurrence()});
        m_curves.erase(last);
    }
}

CurveTracks& CurveIntersectionManager::tracks() const
{
    return *m_tracks;
}

CurveIntersections* CurveIntersectionManager::findIntersections(const CurveOcc& curve) const
{
    return findIntersections(curve.getEntity(), curve.getOccurrence());
}

CurveIntersections* CurveIntersectionManager::findIntersections(const void* curve, const void* occurrence) const
{
    auto key = m_keys.find({curve, occurrence});
    if (key == m_keys.end())
        return nullptr;
    auto found = m_curves.find(key->second);
    return found == m_curves.end() ? nullptr : found->second.get();
}

void CurveIntersectionManager::addCurve(const CurveOcc& curve)
{
    if (!curve.getEntity() || findIntersections(curve))
        return;
    const Key key(curve.getEntity()->getId(), ++m_serial);
    m_keys[{curve.getEntity(), curve.getOccurrence()}] = key;
    const kr::Reference<CurveIntersections> record(new CurveIntersections(this, curve));
    record->m_key = key;
    m_curves[key] = record;
    // Every record, this one included, is dirty until completed again.
    ++m_adds;
    ++m_topology;
    changed(*record);
    m_reshaped.push_back(key);
    boxMoved(*record);
}

bool CurveIntersectionManager::removeCurve(const CurveOcc& curve)
{
    auto key = m_keys.find({curve.getEntity(), curve.getOccurrence()});
    if (key == m_keys.end())
        return false;
    clearCurveIntersections(curve);
    forgetHeldPlaces(curve);
    const Key k = key->second;
    m_keys.erase(key);
    ++m_topology;
    auto found = m_curves.find(k);
    if (found == m_curves.end())
        return false;
    // Released outside the map: its destructor looks partners up.
    const kr::Reference<CurveIntersections> record = found->second;
    unindexRecord(*record);
    m_curves.erase(found);
    return true;
}

bool CurveIntersectionManager::containsCurve(const CurveOcc& curve) const
{
    return findIntersections(curve) != nullptr;
}

CurveIntersections* CurveIntersectionManager::getIntersections(const CurveOcc& curve)
{
    CurveIntersections* record = findIntersections(curve);
    if (!record || !record->isDirty())
        return record;
    const kr::Reference<CurveIntersections> held(record);
    // Records whose boxes stay apart by the tolerance or more cannot cross
    // this one and are never visited.
    kr::vector<kr::Reference<CurveIntersections>> others;
    // A curve with no copy is crossed with its candidates alone.
    const uint64_t track = m_groupCopies && m_tracks->trackOf(*record) ? m_tracks->copiedTrack(*record) : 0;
    if (track)
        candidatesOfCopy(*record, track, others);
    else
        candidatesFor(*record, others);
    m_candidatesExamined += static_cast<uint64_t>(others.size());
    // A crossing is listed by both of its curves, so the partners that
    // already list one with this curve are the ones this record lists.
    std::unordered_set<std::pair<const void*, const void*>, Lookup> known;
    for (const kr::Reference<CrvCrvIntersection>& crossing : record->m_intersections) {
        const CurveOcc& partner = crossing->getOtherCurve(curve);
        known.insert({partner.getEntity(), partner.getOccurrence()});
    }
    // Copies of this curve cross the first of them, in map order, and no
    // other: where they meet each other they meet it, and its crossings
    // are theirs.
    const CurveIntersections* first = nullptr;
    for (const kr::Reference<CurveIntersections>& other : others) {
        if (!track || first)
            break;
        if (other.get() == record || (m_tracks->trackOf(*other) == track && m_tracks->oneTrack(*record, *other)))
            first = other.get();
    }
    std::vector<CurveIntersections*> seams;
    if (track) {
        seamFirstsFor(*record, seams);
        for (CurveIntersections* s : seams)
            if (std::find(others.begin(), others.end(), kr::Reference<CurveIntersections>(s)) == others.end())
                others.push_back(kr::Reference<CurveIntersections>(s));
    }
    auto crossed = [&](CurveIntersections* other) {
        if (known.count({other->m_curve.getEntity(), other->m_curve.getOccurrence()}))
            return false;
        if (std::find(seams.begin(), seams.end(), other) != seams.end())
            return true;
        return !(track && first != record && other != first && other != record && m_tracks->trackOf(*other) == track &&
                 m_tracks->oneTrack(*record, *other));
    };
    // Each open curve's crossings with itself go before its crossings
    // with others, whichever curve is asked first: the junctions a pair's
    // places go into do not depend on the order the curves came in. A
    // closed curve's seam is a place of its own drawing, not a loop: copies
    // of a ring meet at their seams as they are crossed.
    for (const kr::Reference<CurveIntersections>& other : others)
        if (other.get() == record && crossed(other.get()))
            record->selfIntersect();
    for (const kr::Reference<CurveIntersections>& other : others) {
        if (other.get() == record || !crossed(other.get()))
            continue;
        // Asked only while its crossings with itself are still to find:
        // telling a curve closed evaluates both its ends, for every pair.
        if (other->m_dirtyCurve && !other->m_selfDone && !isectClosed(other->m_curve))
            other->selfIntersect();
        record->intersect(*other);
    }
    record->setClean();
    // Gone when a signal handler removed it meanwhile.
    return findIntersections(curve);
}

void CurveIntersectionManager::clearCurveIntersections(const CurveOcc& curve)
{
    CurveIntersections* record = findIntersections(curve);
    if (!record)
        return;
    const kr::Reference<CurveIntersections> held(record);
    while (!record->m_uses.empty()) {
        const kr::Reference<CurveIntersectionUse> use = record->m_uses[0];
        use->getIntersection()->removeUse(use);
        // A use whose disk no longer lists it must not stall the loop.
        if (!record->m_uses.empty() && record->m_uses[0] == use) {
            record->m_uses.erase(record->m_uses.begin());
            changed(*record);
        }
    }
}

void CurveIntersectionManager::setSize(int width, int height)
{
    if (width == m_width && height == m_height)
        return;
    m_width = width;
    m_height = height;
    if (width <= 0 || height <= 0)
        m_space.setUnbounded();
    else
        m_space = krLinear::Range3d(krLinear::Point(0, 0, 0), krLinear::Point(width, height, 0));
    allModified();
}

CurveIntersection* CurveIntersectionManager::findIntersectionDisk(const krLinear::Point& point) const
{
    // The first disk in order of creation: the lowest serial among those
    // within the tolerance, all of them in the cells about the point's.
    CurveIntersection* best = nullptr;
    if (!isectFinite(point)) {
        for (const kr::Reference<CurveIntersection>& disk : m_disks)
            if (disk && krLinear::equivalent(disk->getPoint(), point, m_diskTol))
                return disk.get();
        return nullptr;
    }
    const int64_t cx = isectCell(point[0], kIsectDiskCell), cy = isectCell(point[1], kIsectDiskCell);
    for (int64_t ix = cx - 1; ix <= cx + 1; ++ix) {
        for (int64_t iy = cy - 1; iy <= cy + 1; ++iy) {
            auto cell = m_diskCells.find(isectCellKey(ix, iy));
            if (cell == m_diskCells.end())
                continue;
            for (CurveIntersection* disk : cell->second)
                if ((!best || disk->serial() < best->serial()) &&
                    krLinear::equivalent(disk->getPoint(), point, m_diskTol))
                    best = disk;
        }
    }
    // Disks at points that are not finite are in no cell.
    for (CurveIntersection* disk : m_oddDisks)
        if ((!best || disk->serial() < best->serial()) && krLinear::equivalent(disk->getPoint(), point, m_diskTol))
            best = disk;
    return best;
}

void CurveIntersectionManager::addIntersectionDisk(const kr::Reference<CurveIntersection>& disk)
{
    ++m_topology;
    disk->m_slot = m_disks.size();
    m_disks.push_back(disk);
    const krLinear::Point& p = disk->getPoint();
    if (isectFinite(p))
        m_diskCells[isectCellKey(isectCell(p[0], kIsectDiskCell), isectCell(p[1], kIsectDiskCell))].push_back(disk.get());
    else
        m_oddDisks.push_back(disk.get());
}

void CurveIntersectionManager::removeIntersectionDisk(const CurveIntersection* disk)
{
    const int slot = disk->m_slot;
    if (slot < 0 || slot >= m_disks.size() || m_disks[slot].get() != disk)
        return;
    const krLinear::Point& p = disk->getPoint();
    if (isectFinite(p)) {
        auto cell = m_diskCells.find(isectCellKey(isectCell(p[0], kIsectDiskCell), isectCell(p[1], kIsectDiskCell)));
        if (cell != m_diskCells.end()) {
            std::vector<CurveIntersection*>& list = cell->second;
            list.erase(std::remove(list.begin(), list.end(), disk), list.end());
            if (list.empty())
                m_diskCells.erase(cell);
        }
    } else {
        m_oddDisks.erase(std::remove(m_oddDisks.begin(), m_oddDisks.end(), disk), m_oddDisks.end());
    }
    const_cast<CurveIntersection*>(disk)->m_slot = -1;
    ++m_topology;
    // Emptied in place; the list closes up once half of it is gaps.
    const kr::Reference<CurveIntersection> held = m_disks[slot];
    m_disks[slot] = kr::Reference<CurveIntersection>();
    if (++m_diskHoles * 2 > m_disks.size())
        compactDisks();
}

void CurveIntersectionManager::compactDisks() const
{
    if (m_diskHoles == 0)
        return;
    int at = 0;
    for (int i = 0; i < m_disks.size(); ++i) {
        if (!m_disks[i])
            continue;
        if (at != i)
            m_disks[at] = m_disks[i];
        m_disks[at]->m_slot = at;
        ++at;
    }
    m_disks.resize(at);
    m_diskHoles = 0;
}

const kr::vector<kr::Reference<CurveIntersection>>& CurveIntersectionManager::getDisks() const
{
    compactDisks();
    return m_disks;
}

void CurveIntersectionManager::buildIndex()
{
    ++m_indexEpoch;
    m_grid.clear();
    m_wideRecords.clear();
    for (CurveIntersections* r : m_pendingRecords)
        r->m_pending = false;
    m_pendingRecords.clear();
    // Cells about twice the size of a typical box.
    std::vector<double> sizes;
    double lo[2] = {0, 0}, hi[2] = {0, 0};
    bool any = false;
    for (const auto& entry : m_curves) {
        CurveIntersections& r = *entry.second;
        r.m_indexed = false;
        if (!isectUsable(r.m_curve))
            continue;
        const krLinear::Range3d& box = r.getBoundingBox();
        if (box.isUnbounded() || !isectFinite(box.min()) || !isectFinite(box.max()))
            continue;
        sizes.push_back(std::max(box.max()[0] - box.min()[0], box.max()[1] - box.min()[1]));
        for (int k = 0; k < 2; ++k) {
            lo[k] = any ? std::min(lo[k], box.min()[k]) : box.min()[k];
            hi[k] = any ? std::max(hi[k], box.max()[k]) : box.max()[k];
        }
        any = true;
    }
    double cell = 1.0;
    if (!sizes.empty()) {
        std::nth_element(sizes.begin(), sizes.begin() + sizes.size() / 2, sizes.end());
        cell = 2.0 * sizes[sizes.size() / 2] + 2.0 * m_diskTol;
        // Not so fine that the drawing spans more cells than 32 bits count.
        const double extent = std::max(hi[0] - lo[0], hi[1] - lo[1]);
        cell = std::max(cell, extent / 1.0e9);
    }
    m_cellSize = cell > 0 && std::isfinite(cell) ? cell : 1.0;
    m_indexBuilt = true;
    m_indexBuiltFor = m_curves.size();
    for (const auto& entry : m_curves)
        indexRecord(*entry.second);
}

void CurveIntersectionManager::indexRecord(CurveIntersections& r)
{
    ++m_indexEpoch;
    r.m_indexed = false;
    r.m_wide = false;
    // A curve without a spline yet is always a candidate: it may get one
    // without a reshape (an undone deletion), and then crosses as before.
    const krLinear::Range3d& box = r.getBoundingBox();
    r.m_indexed = true;
    if (!isectUsable(r.m_curve) || box.isUnbounded() || !isectFinite(box.min()) || !isectFinite(box.max())) {
        r.m_wide = true;
        m_wideRecords.push_back(&r);
        return;
    }
    const int64_t x0 = isectCell(box.min()[0], m_cellSize), x1 = isectCell(box.max()[0], m_cellSize);
    const int64_t y0 = isectCell(box.min()[1], m_cellSize), y1 = isectCell(box.max()[1], m_cellSize);
    if ((x1 - x0 + 1) * (y1 - y0 + 1) > kIsectWideCells) {
        r.m_wide = true;
        m_wideRecords.push_back(&r);
        return;
    }
    r.m_cells[0] = x0;
    r.m_cells[1] = y0;
    r.m_cells[2] = x1;
    r.m_cells[3] = y1;
    for (int64_t ix = x0; ix <= x1; ++ix)
        for (int64_t iy = y0; iy <= y1; ++iy)
            m_grid[isectCellKey(ix, iy)].push_back(&r);
}

void CurveIntersectionManager::unindexRecord(CurveIntersections& r)
{
    ++m_indexEpoch;
    if (r.m_pending) {
        m_pendingRecords.erase(std::remove(m_pendingRecords.begin(), m_pendingRecords.end(), &r),
                               m_pendingRecords.end());
        r.m_pending = false;
    }
    if (!r.m_indexed || !m_indexBuilt) {
        r.m_indexed = false;
        return;
    }
    r.m_indexed = false;
    if (r.m_wide) {
        m_wideRecords.erase(std::remove(m_wideRecords.begin(), m_wideRecords.end(), &r), m_wideRecords.end());
        r.m_wide = false;
        return;
    }
    for (int64_t ix = r.m_cells[0]; ix <= r.m_cells[2]; ++ix) {
        for (int64_t iy = r.m_cells[1]; iy <= r.m_cells[3]; ++iy) {
            auto cell = m_grid.find(isectCellKey(ix, iy));
            if (cell == m_grid.end())
                continue;
            std::vector<CurveIntersections*>& list = cell->second;
            list.erase(std::remove(list.begin(), list.end(), &r), list.end());
            if (list.empty())
                m_grid.erase(cell);
        }
    }
}

void CurveIntersectionManager::boxMoved(CurveIntersections& r)
{
    if (!m_indexBuilt)
        return;
    unindexRecord(r);
    // Filed again with its new box at the next look-up.
    r.m_pending = true;
    m_pendingRecords.push_back(&r);
}

void CurveIntersectionManager::refreshIndex()
{
    if (!m_indexBuilt || m_curves.size() > 2 * m_indexBuiltFor + 64) {
        buildIndex();
    } else {
        const std::vector<CurveIntersections*> pending = m_pendingRecords;
        m_pendingRecords.clear();
        for (CurveIntersections* r : pending) {
            r->m_pending = false;
            indexRecord(*r);
        }
    }
}

void CurveIntersectionManager::candidatesOfCopy(CurveIntersections& record, uint64_t track,
                                                kr::vector<kr::Reference<CurveIntersections>>& out)
{
    refreshIndex();
    if (m_copyGroupsEpoch != m_indexEpoch) {
        m_copyGroups.clear();
        m_copyGroupsEpoch = m_indexEpoch;
    }
    const krLinear::Range3d& box = record.getBoundingBox();
    const bool wide = !record.m_indexed || record.m_wide;
    // A group's candidates are those of the box of the copy that made it
    // grown by the copies' reach, where the boxes of the others lie: the
    // records the index gives for any box it holds are among them.
    auto holds = [](const krLinear::Range3d& outer, const krLinear::Range3d& inner) {
        for (int k = 0; k < 2; ++k)
            if (!(outer.min()[k] <= inner.min()[k]) || !(inner.max()[k] <= outer.max()[k]))
                return false;
        return true;
    };
    // The copy's own candidates with the first's copies but the first left
    // out, the copy itself in its place in map order.
    auto share = [&](const CopyGroup& g) {
        bool placed = false;
        for (CurveIntersections* r : g.shared) {
            if (!placed && record.m_key < r->m_key) {
                out.push_back(kr::Reference<CurveIntersections>(&record));
                placed = true;
            }
            out.push_back(kr::Reference<CurveIntersections>(r));
        }
        if (!placed)
            out.push_back(kr::Reference<CurveIntersections>(&record));
    };
    const auto known = m_copyGroups.find(track);
    if (known != m_copyGroups.end()) {
        for (const CopyGroup& g : known->second) {
            if (g.first != &record && CurveTracks::placedBefore(*g.first, record) && g.wide == wide && holds(g.box, box) &&
                m_tracks->oneTrack(record, *g.first)) {
                share(g);
                return;
            }
        }
    }
    if (box.isUnbounded()) {
        candidatesFor(record, out);
        return;
    }
    const double reach = 2 * kNearCopy;
    krLinear::Range3d grown(
        krLinear::Point(box.min()[0] - reach, box.min()[1] - reach, box.min()[2]),
        krLinear::Point(box.max()[0] + reach, box.max()[1] + reach, box.max()[2]));
    // A bundle's copies lie in its box, the first of them too.
    const CurveTrack* bundle = m_tracks->bundleOf(record);
    if (bundle && bundle->bundled.size() > 1 && !(bundle->lo[0] > bundle->hi[0]) && !(bundle->lo[1] > bundle->hi[1]))
        grown = krLinear::Range3d(
            krLinear::Point(std::min(grown.min()[0], bundle->lo[0]), std::min(grown.min()[1], bundle->lo[1]), grown.min()[2]),
            krLinear::Point(std::max(grown.max()[0], bundle->hi[0]), std::max(grown.max()[1], bundle->hi[1]), grown.max()[2]));
    std::vector<CurveIntersections*> all;
    recordsAbout(grown.min()[0], grown.min()[1], grown.max()[0], grown.max()[1], wide, &record, all);
    // The copy first by place crosses the others.
    CurveIntersections* first = nullptr;
    for (CurveIntersections* r : all)
        if ((r == &record || (m_tracks->trackOf(*r) == track && m_tracks->oneTrack(record, *r))) &&
            (!first || CurveTracks::placedBefore(*r, *first)))
            first = r;
    // The first crosses every copy.
    if (!first || first == &record) {
        candidatesFor(record, out);
        return;
    }
    CopyGroup g;
    g.first = first;
    g.box = grown;
    g.wide = wide;
    for (CurveIntersections* r : all)
        if (r == first || !(r == &record || (m_tracks->trackOf(*r) == track && m_tracks->oneTrack(record, *r))))
            g.shared.push_back(r);
    share(g);
    std::vector<CopyGroup>& groups = m_copyGroups[track];
    for (CopyGroup& kept : groups) {
        if (kept.first == first) {
            kept = std::move(g);
            return;
        }
    }
    groups.push_back(std::move(g));
}

void CurveIntersectionManager::settleTracks()
{
    if (!m_groupCopies)
        return;
    std::vector<CurveIntersections*> records;
    records.reserve(m_curves.size());
    for (const auto& entry : m_curves)
        records.push_back(entry.second.get());
    m_tracks->settle(std::move(records));
    while (m_tracks->hasResets()) {
        std::vector<CurveIntersections*> taken = m_tracks->takeResets();
        std::sort(taken.begin(), taken.end(),
                  [](const CurveIntersections* a, const CurveIntersections* b) { return a->m_key < b->m_key; });
        taken.erase(std::unique(taken.begin(), taken.end()), taken.end());
        std::vector<kr::Reference<CurveIntersections>> resets;
        for (CurveIntersections* r : taken)
            resets.push_back(kr::Reference<CurveIntersections>(r));
        std::vector<CurveIntersections*> again;
        for (const kr::Reference<CurveIntersections>& r : resets) {
            if (findIntersections(r->m_curve) != r.get())
                continue;
            r->clear(true);
            clearCurveIntersections(r->m_curve);
            r->setDirtyCurve();
            r->setDirtyIntersections();
            changed(*r);
            curveModified(r->m_curve);
            again.push_back(r.get());
        }
        m_tracks->settle(std::move(again));
    }
}

void CurveIntersectionManager::seamFirstsFor(CurveIntersections& record, std::vector<CurveIntersections*>& out)
{
    CurveTrack* t = m_tracks->bundleOf(record);
    if (!t || !isectClosed(record.m_curve))
        return;
    double lo = 0, hi = 0;
    isectDomain(record.m_curve, lo, hi);
    const krLinear::Point at = isectPointOn(record.m_curve, lo);
    CurveTrack::Seam* own = nullptr;
    for (CurveTrack::Seam& seam : t->seams)
        if ((seam.at - at).length() <= kCopyEnds)
            own = &seam;
    bool fresh = false;
    if (!own) {
        t->seams.push_back({at, &record});
        own = &t->seams.back();
        fresh = true;
    } else if (!own->first) {
        own->first = &record;
        fresh = true;
    }
    for (const CurveTrack::Seam& seam : t->seams)
        if (&seam != own && seam.first && seam.first != &record)
            out.push_back(seam.first);
    // The copies from the other seams have no junction at this one yet:
    // crossed again, they meet this first one.
    if (!fresh || t->seams.size() < 2)
        return;
    for (const auto& entry : m_curves) {
        CurveIntersections* r = entry.second.get();
        if (r == &record || m_tracks->bundleOf(*r) != t)
            continue;
        r->setDirtyIntersections();
        changed(*r);
        curveModified(r->m_curve);
    }
}

void CurveIntersectionManager::candidatesFor(CurveIntersections& record,
                                             kr::vector<kr::Reference<CurveIntersections>>& out)
{
    std::vector<CurveIntersections*> found;
    const krLinear::Range3d& box = record.getBoundingBox();
    recordsAbout(box.min()[0], box.min()[1], box.max()[0], box.max()[1], !record.m_indexed || record.m_wide, &record,
                 found);
    for (CurveIntersections* r : found)
        out.push_back(kr::Reference<CurveIntersections>(r));
}

void CurveIntersectionManager::recordsAbout(double x0, double y0, double x1, double y1, bool everything,
                                            CurveIntersections* also, std::vector<CurveIntersections*>& out)
{
    refreshIndex();
    const uint64_t stamp = ++m_stamp;
    auto take = [&](CurveIntersections* r) {
        if (r->m_stamp != stamp) {
            r->m_stamp = stamp;
            out.push_back(r);
        }
    };
    int64_t cx0 = 0, cx1 = -1, cy0 = 0, cy1 = -1;
    if (!everything) {
        // A little over the tolerance, so rounding loses no record.
        const double reach = m_diskTol * 1.01;
        cx0 = isectCell(x0 - reach, m_cellSize);
        cx1 = isectCell(x1 + reach, m_cellSize);
        cy0 = isectCell(y0 - reach, m_cellSize);
        cy1 = isectCell(y1 + reach, m_cellSize);
        everything = (cx1 - cx0 + 1) * (cy1 - cy0 + 1) > kIsectQueryCells;
    }
    if (everything) {
        for (const auto& entry : m_curves)
            take(entry.second.get());
    } else {
        if (also)
            take(also);
        for (CurveIntersections* r : m_wideRecords)
            take(r);
        for (int64_t ix = cx0; ix <= cx1; ++ix) {
            for (int64_t iy = cy0; iy <= cy1; ++iy) {
                auto cell = m_grid.find(isectCellKey(ix, iy));
                if (cell == m_grid.end())
                    continue;
                for (CurveIntersections* r : cell->second)
                    take(r);
            }
        }
    }
    std::sort(out.begin(), out.end(),
              [](const CurveIntersections* a, const CurveIntersections* b) { return a->m_key < b->m_key; });
}

void CurveIntersectionManager::addCurveIntersection(const krLinear::Point& point, const CurveOcc& curve0,
                                                    double param0, const CurveOcc& curve1, double param1)
{
    recordCrossingPoint(point, curve0, param0, curve1, param1);
}

void CurveIntersectionManager::placeCrossing(PlaceKind kind, const krLinear::Point& point, CurveIntersections& record0,
                                             double param0, CurveIntersections& record1, double param1,
                                             std::vector<std::pair<double, double>> beside)
{
    // The curves of the records, not copies: a copy of an occurrence is
    // costly, and so is looking a record up.
    const CurveOcc& curve0 = record0.getBaseCurve();
    const CurveOcc& curve1 = record1.getBaseCurve();
    if (m_holdPlaces) {
        // Ordered by the middle of the two curves' places: the point the
        // kernel gives lies nearer whichever curve it took first.
        const krLinear::Point p0 = isectPointOn(curve0, param0), p1 = isectPointOn(curve1, param1);
        auto middle = [](double a, double b) {
            const double v = (a + b) / 2;
            return std::isfinite(v) ? v : std::numeric_limits<double>::infinity();
        };
        m_heldPlaces.push_back({kind,
                                point,
                                {middle(p0[0], p1[0]), middle(p0[1], p1[1])},
                                kr::Reference<CurveIntersections>(&record0),
                                param0,
                                kr::Reference<CurveIntersections>(&record1),
                                param1,
                                std::move(beside)});
        return;
    }
    const kr::Reference<CurveIntersection> disk(recordCrossingPoint(point, curve0, param0, curve1, param1));
    for (const std::pair<double, double>& b : beside) {
        if (!disk)
            break;
        kr::Reference<CurveIntersectionUse> use;
        disk->findOrAddUse(use, curve0, b.first);
        disk->findOrAddUse(use, curve1, b.second);
    }
}

void CurveIntersectionManager::recordHeldPlaces()
{
    m_holdPlaces = false;
    if (m_heldPlaces.empty())
        return;
    std::vector<HeldPlace> held;
    held.swap(m_heldPlaces);
    // A place goes into the junction of a place of its curves recorded
    // before it, or of one within reach of its point: recorded in an order
    // of their own, the places make the same junctions whatever order the
    // curves came in. Each curve's crossings with itself go first.
    const size_t n = held.size();
    std::vector<uint32_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = static_cast<uint32_t>(i);
    auto byPlace = [&](uint32_t i, uint32_t j) {
        const HeldPlace& a = held[i];
        const HeldPlace& b = held[j];
        if (a.kind != b.kind)
            return a.kind < b.kind;
        if (a.middle[0] != b.middle[0])
            return a.middle[0] < b.middle[0];
        if (a.middle[1] != b.middle[1])
            return a.middle[1] < b.middle[1];
        return i < j;
    };
    std::sort(order.begin(), order.end(), byPlace);
    // Places a rounding apart, as copies of a stroke drawn the other way
    // round or a billionth apart meet a curve, are one group and keep the
    // order they were crossed in: the first copy's first, as where copies
    // cross the first of them only. A group is a run of places each within
    // a rounding of the next along x, split where they part along y: not
    // cells of a grid, whose edges fall on whole coordinates and would part
    // copies either side of one. It goes where its least place lies.
    auto withinRounding = [](double a, double b) { return b - a <= kExactDisk; };
    std::vector<uint32_t> lead(n);
    for (size_t a = 0; a < n;) {
        size_t b = a + 1;
        while (b < n && held[order[b]].kind == held[order[a]].kind &&
               withinRounding(held[order[b - 1]].middle[0], held[order[b]].middle[0]))
            ++b;
        std::sort(order.begin() + static_cast<std::ptrdiff_t>(a), order.begin() + static_cast<std::ptrdiff_t>(b),
                  [&](uint32_t i, uint32_t j) {
                      if (held[i].middle[1] != held[j].middle[1])
                          return held[i].middle[1] < held[j].middle[1];
                      return byPlace(i, j);
                  });
        for (size_t r = a; r < b;) {
            size_t e = r + 1;
            while (e < b && withinRounding(held[order[e - 1]].middle[1], held[order[e]].middle[1]))
                ++e;
            uint32_t least = order[r];
            for (size_t k = r + 1; k < e; ++k)
                if (byPlace(order[k], least))
                    least = order[k];
            for (size_t k = r; k < e; ++k)
                lead[order[k]] = least;
            r = e;
        }
        a = b;
    }
    std::sort(order.begin(), order.end(), [&](uint32_t i, uint32_t j) {
        if (lead[i] != lead[j])
            return byPlace(lead[i], lead[j]);
        return i < j;
    });
    for (const uint32_t i : order) {
        HeldPlace& h = held[i];
        const CurveOcc& c0 = h.record0->getBaseCurve();
        const CurveOcc& c1 = h.record1->getBaseCurve();
        if (isectUsable(c0) && isectUsable(c1) && findIntersections(c0) == h.record0.get() && findIntersections(c1) == h.record1.get())
            placeCrossing(h.kind, h.point, *h.record0, h.param0, *h.record1, h.param1, std::move(h.beside));
    }
}

void CurveIntersectionManager::forgetHeldPlaces(const CurveOcc& curve)
{
    if (m_heldPlaces.empty())
        return;
    m_heldPlaces.erase(std::remove_if(m_heldPlaces.begin(), m_heldPlaces.end(),
                                      [&](const HeldPlace& h) {
                                          return sameCurve(h.record0->getBaseCurve(), curve) ||
                                                 sameCurve(h.record1->getBaseCurve(), curve);
                                      }),
                       m_heldPlaces.end());
}

CurveIntersection* CurveIntersectionManager::recordCrossingPoint(const krLinear::Point& point, const CurveOcc& curve0,
                                                                 double param0, const CurveOcc& curve1, double param1)
{
    // A place of a curve lies in one disk: a crossing at a stroke's end
    // that already meets another stroke there joins that junction, however
    // far the crossing's point lies from the junction's.
    kr::Reference<CurveIntersection> disk(placeDisk(curve0, param0));
    kr::Reference<CurveIntersection> other(placeDisk(curve1, param1));
    // A stroke starting just outside a side that another stroke lies on
    // crosses the side, and comes near the other at its start a tolerance
    // further back: where the partner passes through a junction of the
    // curve that near, the two meet in it.
    if (!disk && !other)
        disk = kr::Reference<CurveIntersection>(junctionPassedBy(curve0, param0, curve1));
    if (!disk && !other)
        other = kr::Reference<CurveIntersection>(junctionPassedBy(curve1, param1, curve0));
    // Both places in junctions of their own: the two are one junction.
    if (disk && other && disk != other)
        disk = kr::Reference<CurveIntersection>(mergeDisks(disk.get(), other.get()));
    if (!disk)
        disk = other;
    // A bundle wider than the tolerance crosses another curve one copy
    // beside the next along it, each within the tolerance of the one
    // before: one junction, as the bundle is one stroke.
    CurveIntersections* records[2] = {findIntersections(curve0), findIntersections(curve1)};
    uint64_t bundles[2] = {0, 0};
    for (int k = 0; k < 2; ++k)
        if (CurveIntersections* r = records[k])
            bundles[k] = m_tracks->wideBundle(*r);
    // The curve crossed passes that junction once, however far along it
    // the bundle's crossings reach: its use beside the place is the
    // junction's.
    kr::Reference<CurveIntersectionUse> passed[2];
    for (int k = 0; k < 2; ++k) {
        CurveIntersections* crossed = records[1 - k];
        if (!bundles[k] || !crossed || bundles[1 - k] == bundles[k])
            continue;
        const std::pair<int, int> beside = usesBeside(*crossed, k == 0 ? param1 : param0);
        kr::Reference<CurveIntersectionUse> near[2];
        for (int n = 0; n < 2; ++n) {
            const int i = n == 0 ? beside.first : beside.second;
            if (i >= 0)
                near[n] = crossed->m_uses[i];
        }
        for (const kr::Reference<CurveIntersectionUse>& u : near) {
            if (!u)
                continue;
            CurveIntersection* d = u->getIntersection();
            if (!d || d == disk.get())
                continue;
            // The copies crossed last lie at the end of the junction's list.
            bool reached = false;
            for (int j = d->m_uses.size() - 1; j >= 0 && !reached; --j) {
                const CurveIntersectionUse& c = *d->m_uses[j];
                const CurveIntersections* r = findIntersections(c.getCurveOcc());
                reached = r && m_tracks->knownTrack(*r) == bundles[k] &&
                       (isectPointOn(c.getCurveOcc(), c.getParam()) - point).length() <= m_diskTol;
            }
            if (!reached)
                continue;
            // Two parts of the bundle's crossing this place lies between
            // are one junction.
            disk = kr::Reference<CurveIntersection>(disk ? mergeDisks(disk.get(), d) : d);
            passed[1 - k] = u;
        }
    }
    if (!disk)
        disk = kr::Reference<CurveIntersection>(findIntersectionDisk(point));
    if (!disk) {
        disk = kr::Reference<CurveIntersection>(new CurveIntersection(this, point));
        addIntersectionDisk(disk);
    }
    kr::Reference<CurveIntersectionUse> uses[2];
    for (int k = 0; k < 2; ++k)
        if (passed[k] && records[k])
            for (const kr::Reference<CurveIntersectionUse>& u : records[k]->m_uses)
                if (u->getIntersection() == disk.get())
                    uses[k] = u;
    if (!uses[0])
        disk->findOrAddUse(uses[0], curve0, param0);
    if (!uses[1])
        disk->findOrAddUse(uses[1], curve1, param1);
    return disk.get();
}

std::pair<int, int> CurveIntersectionManager::usesBeside(const CurveIntersections& record, double param)
{
    const kr::vector<kr::Reference<CurveIntersectionUse>>& uses = record.m_uses;
    int at = 0;
    while (at < uses.size() && uses[at]->getParam() < param)
        ++at;
    return {at - 1, at < uses.size() ? at : -1};
}

CurveIntersection* CurveIntersectionManager::placeDisk(const CurveOcc& curve, double param) const
{
    const CurveIntersections* record = findIntersections(curve);
    if (!record)
        return nullptr;
    const std::pair<int, int> beside = usesBeside(*record, param);
    for (const int i : {beside.first, beside.second}) {
        if (i < 0)
            continue;
        const double t = record->m_uses[i]->getParam();
        if (staysWithin(curve, t, param, isectPointOn(curve, t), m_diskTol))
            return record->m_uses[i]->getIntersection();
    }
    return nullptr;
}

CurveIntersection* CurveIntersectionManager::junctionPassedBy(const CurveOcc& curve, double param,
                                                             const CurveOcc& partner) const
{
    const CurveIntersections* record = findIntersections(curve);
    const NurbsCurve* other = isectUsable(partner);
    double lo = 0, hi = 0;
    if (!record || !other || !isectDomain(curve, lo, hi) || (param != lo && param != hi))
        return nullptr;
    // An open curve passes through each of its own junctions: an end that
    // comes back to its own start meets it there, not a junction beside
    // the start. A closed one's seam is no place of its own.
    if (sameCurve(curve, partner) &&
        (isectPointOn(curve, lo) - isectPointOn(curve, hi)).length() > krLinear::epsilonTol)
        return nullptr;
    const std::pair<int, int> beside = usesBeside(*record, param);
    for (const int i : {beside.first, beside.second}) {
        if (i < 0)
            continue;
        const double t = record->m_uses[i]->getParam();
        CurveIntersection* disk = record->m_uses[i]->getIntersection();
        if (disk && staysWithin(curve, t, param, isectPointOn(curve, t), kNeighbourReach) &&
            isectDistanceTo(*other, disk->getPoint()) < m_diskTol)
            return disk;
    }
    return nullptr;
}

// Whether p lies nearer the point than q. A curve crossing two others at
// either end of a junction lies as near its mean at both: a tie, to a
// rounding, goes to the lesser point, not to the disk that came first.
bool isectNearerTo(const krLinear::Point& toward, const krLinear::Point& p, const krLinear::Point& q)
{
    const double dp = (p - toward).length(), dq = (q - toward).length();
    const double slack = 1e-12 * std::max(1.0, std::fabs(toward[0]) + std::fabs(toward[1]));
    if (std::fabs(dp - dq) > slack)
        return dp < dq;
    // (A curve along an axis passes both at one x, to a rounding.)
    if (std::fabs(p[0] - q[0]) > slack)
        return p[0] < q[0];
    return p[1] < q[1];
}

namespace {

// The curves of two junctions being merged, by the track they lie on (0
// for none): copies of a curve passing are no other curve it meets, and a
// bundle's thousands of copies are passed over as one.
struct IsectMeetingCurve {
    const CurveOcc* curve;
    const NurbsCurve* entity;
};
struct IsectMeetingTrack {
    uint64_t track;
    std::vector<IsectMeetingCurve> curves;
};

// Of a curve's use kept and its use in the junction merged in: whether
// the latter is to stay. A copy on a bundle passing a seam's junction at
// its corner and the crossing beside it keeps the use where it meets the
// other curve: the corner is no meeting with any but its copies, and kept
// there, its stretch to the next junction crosses the other inside this
// one and bounds the face beyond it. Where neither meets another clearly
// nearer, the one nearer the middle of the junction's events.
bool isectKeepsUseMet(const std::vector<IsectMeetingTrack>& meeting, uint64_t track, const CurveOcc& curve,
                      const krLinear::Point& kept, const krLinear::Point& use, const krLinear::Point& toward)
{
    double dk = std::numeric_limits<double>::infinity(), du = dk;
    for (const IsectMeetingTrack& t : meeting) {
        if (track != 0 && t.track == track)
            continue;
        for (const IsectMeetingCurve& m : t.curves) {
            if (sameCurve(*m.curve, curve))
                continue;
            dk = std::min(dk, isectDistanceTo(*m.entity, kept));
            du = std::min(du, isectDistanceTo(*m.entity, use));
        }
    }
    if (std::isfinite(dk) && std::isfinite(du) &&
        std::fabs(dk - du) > 0.5 * CurveIntersectionManager::m_diskTol)
        return du < dk;
    return isectNearerTo(toward, use, kept);
}

}  // namespace

CurveIntersection* CurveIntersectionManager::mergeDisks(CurveIntersection* a, CurveIntersection* b,
                                                       const krLinear::Point* toward)
{
    // The older disk stays, as the first one within reach of a point does.
    CurveIntersection* keep = a->serial() < b->serial() ? a : b;
    const kr::Reference<CurveIntersection> gone(keep == a ? b : a);
    std::vector<CurveOcc> touched;
    // The curves of both, read once the first curve passing both comes.
    std::vector<IsectMeetingTrack> meeting;
    for (const kr::Reference<CurveIntersectionUse>& use : gone->m_uses) {
        touched.push_back(use->getCurveOcc());
        if (CurveIntersectionUse* kept = keep->passage(use->getCurveOcc(), use->getParam())) {
            if (!kept->covers(use->getCurveOcc(), use->getParam()))
                keep->m_stretched = true;
            // Two uses nearer each other than the difference that decides
            // lie as near any curve: only the middle decides.
            krLinear::Point kp, up;
            bool apart = false;
            if (toward) {
                kp = isectPointOn(kept->getCurveOcc(), kept->getParam());
                up = isectPointOn(use->getCurveOcc(), use->getParam());
                apart = (kp - up).length() > 0.5 * m_diskTol;
            }
            if (apart && meeting.empty())
                for (const CurveIntersection* disk : {keep, gone.get()})
                    for (const kr::Reference<CurveIntersectionUse>& u : disk->m_uses)
                        if (const NurbsCurve* c = isectUsable(u->getCurveOcc())) {
                            CurveIntersections* r = findIntersections(u->getCurveOcc());
                            const uint64_t track = r ? m_tracks->trackOf(*r) : 0;
                            auto t = std::find_if(
                                meeting.begin(), meeting.end(),
                                [track](const IsectMeetingTrack& m) { return m.track == track; });
                            if (t == meeting.end())
                                t = meeting.insert(meeting.end(), IsectMeetingTrack{track, {}});
                            t->curves.push_back({&u->getCurveOcc(), c});
                        }
            CurveIntersections* own = apart ? findIntersections(use->getCurveOcc()) : nullptr;
            const uint64_t ownTrack = own ? m_tracks->trackOf(*own) : 0;
            if (toward && (apart ? isectKeepsUseMet(meeting, ownTrack, use->getCurveOcc(), kp, up, *toward)
                                 : isectNearerTo(*toward, up, kp))) {
                kept->m_param = use->getParam();
                if (CurveIntersections* record = findIntersections(use->getCurveOcc())) {
                    changed(*record);
                    std::stable_sort(record->m_uses.begin(), record->m_uses.end(),
                                     [](const kr::Reference<CurveIntersectionUse>& x,
                                        const kr::Reference<CurveIntersectionUse>& y) { return x->getParam() < y->getParam(); });
                }
            }
            // The curve passes the junction once, at the use kept; segments
            // that still hold this use until they are cut again find the
            // junction it went to.
            if (CurveIntersections* record = findIntersections(use->getCurveOcc()))
                record->removeCurveIntersectionUse(use.get());
            use->m_disk = keep;
            continue;
        }
        use->m_disk = keep;
        keep->m_uses.push_back(use);
        if (CurveIntersections* record = findIntersections(use->getCurveOcc()))
            changed(*record);
    }
    for (const kr::Reference<CurveIntersectionUse>& use : keep->m_uses)
        touched.push_back(use->getCurveOcc());
    gone->m_uses.clear();
    keep->m_stretched = keep->m_stretched || gone->m_stretched;
    keep->m_exact = -1;
    changed(*keep);
    changed(*gone);
    ++m_topology;
    removeIntersectionDisk(gone.get());
    // Cut again: the segments at the junction now meet at another point.
    for (const CurveOcc& c : touched)
        curveModified(c);
    return keep;
}

namespace {

// The points where a disk's curves pass it, in an order of their own.
std::vector<krLinear::Point> isectUsePoints(const CurveIntersection& disk)
{
    std::vector<krLinear::Point> out;
    for (const kr::Reference<CurveIntersectionUse>& use : disk.getUses())
        out.push_back(isectPointOn(use->getCurveOcc(), use->getParam()));
    std::sort(out.begin(), out.end(), [](const krLinear::Point& a, const krLinear::Point& b) {
        return a[0] < b[0] || (a[0] == b[0] && a[1] < b[1]);
    });
    return out;
}

// Whether both disks are met by the same two curves and no other.
bool isectSamePair(const CurveIntersection& a, const CurveIntersection& b)
{
    auto curvesOf = [](const CurveIntersection& d) {
        std::vector<std::pair<const void*, const void*>> out;
        for (const kr::Reference<CurveIntersectionUse>& use : d.getUses())
            out.emplace_back(use->getCurveOcc().getEntity(), use->getCurveOcc().getOccurrence());
        std::sort(out.begin(), out.end());
        out.erase(std::unique(out.begin(), out.end()), out.end());
        return out;
    };
    const auto x = curvesOf(a);
    return x.size() == 2 && x == curvesOf(b);
}

// Marks the samples of [a, b] of the n + 1 at lo + (hi - lo) i / n, and
// those a rounding beyond either end.
void isectMarkSamples(double lo, double hi, int n, double a, double b, std::vector<char>& near)
{
    const double eps = 1e-9 * (hi - lo);
    const double ia = std::floor((a - lo) / (hi - lo) * n) - 1, ib = std::ceil((b - lo) / (hi - lo) * n) + 1;
    for (int i = std::max(0, static_cast<int>(ia)); i <= std::min(n, static_cast<int>(ib)); ++i) {
        const double t = lo + (hi - lo) * i / n;
        if (t >= a - eps && t <= b + eps)
            near[static_cast<size_t>(i)] = 1;
    }
}

void isectMarkPieces(const IsectPolygon& piece, const IsectPolygon& point, double a, double b, int depth, double gap,
                     double lo, double hi, int n, std::vector<char>& near)
{
    // The box of the points first: it holds their hull.
    double x0 = piece.x[0], x1 = x0, y0 = piece.y[0], y1 = y0;
    for (int j = 1; j < piece.n; ++j) {
        x0 = std::min(x0, piece.x[j]);
        x1 = std::max(x1, piece.x[j]);
        y0 = std::min(y0, piece.y[j]);
        y1 = std::max(y1, piece.y[j]);
    }
    const double px = point.x[0], py = point.y[0];
    if (px < x0 - gap || px > x1 + gap || py < y0 - gap || py > y1 + gap)
        return;
    if (depth <= 0 || !piece.bezier) {
        if (!piece.bezier && isectPolygonsApart(piece, point, gap))
            return;
        isectMarkSamples(lo, hi, n, a, b, near);
        return;
    }
    IsectPolygon first, second;
    isectHalve(piece, first, second);
    const double m = (a + b) / 2;
    isectMarkPieces(first, point, a, m, depth - 1, gap, lo, hi, n, near);
    isectMarkPieces(second, point, m, b, depth - 1, gap, lo, hi, n, near);
}

// Which of the n + 1 samples at lo + (hi - lo) i / n of the spline may lie
// within `gap` of the point: each span keeps within the hull of its
// control points, and each sixteenth of a one-span Bezier curve within
// that of its piece's; the others lie further. False where the hulls
// cannot tell (a rational spline, a span of more than eight points).
bool isectSamplesNear(const krNUX::nuxCompactSpline& s, double lo, double hi, int n, const krLinear::Point& p, double gap,
                      std::vector<char>& near)
{
    if (s.rational || s.dim < 2 || !s.cvs || !s.knotBase || s.numSpans < 1 || s.degree < 1 ||
        s.degree + 1 > IsectPolygon::kMostPoints || !(hi > lo) || n < 1 || !isectFinite(p) || s.knot(0) != lo ||
        s.knot(s.numSpans) != hi)
        return false;
    IsectPolygon point;
    point.n = 1;
    point.x[0] = p[0];
    point.y[0] = p[1];
    near.assign(static_cast<size_t>(n) + 1, 0);
    IsectPolygon whole;
    const bool bezier = isectPolygonOf(s, whole) && whole.bezier;
    for (int k = 0; k < s.numSpans; ++k) {
        const double a = s.knot(k), b = s.knot(k + 1);
        if (!(b > a))
            continue;
        IsectPolygon piece;
        piece.n = s.degree + 1;
        piece.bezier = bezier;
        for (int j = 0; j < piece.n; ++j) {
            piece.x[j] = s.CV(k + j)[0];
            piece.y[j] = s.CV(k + j)[1];
            if (!std::isfinite(piece.x[j]) || !std::isfinite(piece.y[j]))
                return false;
        }
        isectMarkPieces(piece, point, a, b, bezier ? 4 : 0, gap, lo, hi, n, near);
    }
    return true;
}


// Where the curve passes within the tolerance of the point: the nearest
// place of each stretch that keeps within twice the tolerance of it and
// holds no junction of the curve yet. A curve that runs a stretch out and
// back passes a junction on that stretch twice.
std::vector<double> unmarkedPasses(const CurveOcc& curve, const kr::vector<kr::Reference<CurveIntersectionUse>>& uses,
                                   const krLinear::Point& p, double tol)
{
    std::vector<double> out;
    const NurbsCurve* c = isectUsable(curve);
    double lo = 0, hi = 0;
    if (!c || !isectDomain(curve, lo, hi) || !(hi > lo))
        return out;
    const krNUX::nuxCompactSpline& spline = c->getSpline();
    // A straight line passes a point once.
    if (spline.degree <= 1 && spline.numSpans <= 1)
        return out;
    const int n = std::min(4096, 64 * std::max(1, spline.numSpans));
    auto param = [&](double i) { return lo + (hi - lo) * i / n; };
    auto away = [&](double i) { return (isectPointOn(curve, param(i)) - p).length(); };
    // Samples whose span keeps further than twice the tolerance from the
    // point are in no stretch: only that they lie so far counts.
    std::vector<char> near;
    const bool told = isectSamplesNear(spline, lo, hi, n, p, 2.01 * tol, near);
    std::vector<double> d(static_cast<size_t>(n) + 1);
    for (int i = 0; i <= n; ++i)
        d[static_cast<size_t>(i)] =
            !told || near[static_cast<size_t>(i)] ? away(i) : std::numeric_limits<double>::infinity();
    for (int i = 0; i <= n;) {
        if (d[static_cast<size_t>(i)] >= 2 * tol) {
            ++i;
            continue;
        }
        int j = i;
        while (j < n && d[static_cast<size_t>(j) + 1] < 2 * tol)
            ++j;
        // A stretch that comes near, draws away by a quarter of the
        // tolerance and comes near again passes twice: the tip of a stroke
        // turned back on itself inside the disk.
        std::vector<std::pair<int, int>> pieces;
        int start = i, peak = i;
        double low = d[static_cast<size_t>(i)], high = low;
        bool rising = false;
        for (int k = i; k <= j; ++k) {
            const double v = d[static_cast<size_t>(k)];
            if (!rising) {
                low = std::min(low, v);
                if (v > low + tol / 4) {
                    rising = true;
                    high = v;
                    peak = k;
                }
            } else if (v > high) {
                high = v;
                peak = k;
            } else if (v < high - tol / 4) {
                pieces.emplace_back(start, peak);
                start = peak;
                low = v;
                rising = false;
            }
        }
        pieces.emplace_back(start, j);
        for (const std::pair<int, int>& piece : pieces) {
            // The stretch reaches to the samples either side.
            const double from = param(std::max(piece.first - 1, 0)), to = param(std::min(piece.second + 1, n));
            bool marked = false;
            for (const kr::Reference<CurveIntersectionUse>& use : uses)
                marked = marked || (use->getParam() >= from && use->getParam() <= to);
            if (marked)
                continue;
            int best = piece.first;
            for (int k = piece.first; k <= piece.second; ++k)
                if (d[static_cast<size_t>(k)] < d[static_cast<size_t>(best)])
                    best = k;
            double a = std::max(best - 1, piece.first), b = std::min(best + 1, piece.second);
            for (int it = 0; it < 60; ++it) {
                const double m0 = a + (b - a) / 3, m1 = b - (b - a) / 3;
                if (away(m0) < away(m1))
                    b = m1;
                else
                    a = m0;
            }
            if (away((a + b) / 2) < tol)
                out.push_back(param((a + b) / 2));
        }
        i = j + 1;
    }
    return out;
}

krLinear::Point isectMean(const std::vector<krLinear::Point>& points)
{
    double x = 0, y = 0, z = 0;
    for (const krLinear::Point& p : points) {
        x += p[0];
        y += p[1];
        z += p[2];
    }
    const double n = static_cast<double>(std::max<size_t>(points.size(), 1));
    return krLinear::Point(x / n, y / n, z / n);
}

}  // namespace

const std::vector<krLinear::Point>& CurveIntersectionManager::usePointsOf(CurveIntersection& disk)
{
    // Its uses and their curves' shapes are as they were while it has not
    // changed.
    if (disk.m_usePointsFor != disk.m_changed) {
        disk.m_usePoints = isectUsePoints(disk);
        disk.m_usePointsFor = disk.m_changed;
    }
    return disk.m_usePoints;
}

void CurveIntersectionManager::moveDisk(CurveIntersection* disk, const krLinear::Point& point)
{
    // Its slot stays: the disks keep their order of creation.
    auto unlist = [&](std::vector<CurveIntersection*>& list) {
        list.erase(std::remove(list.begin(), list.end(), disk), list.end());
    };
    const krLinear::Point& p = disk->m_point;
    if (isectFinite(p)) {
        auto cell = m_diskCells.find(isectCellKey(isectCell(p[0], kIsectDiskCell), isectCell(p[1], kIsectDiskCell)));
        if (cell != m_diskCells.end()) {
            unlist(cell->second);
            if (cell->second.empty())
                m_diskCells.erase(cell);
        }
    } else {
        unlist(m_oddDisks);
    }
    disk->m_point = point;
    disk->m_exact = -1;
    changed(*disk);
    ++m_topology;
    if (isectFinite(point))
        m_diskCells[isectCellKey(isectCell(point[0], kIsectDiskCell), isectCell(point[1], kIsectDiskCell))].push_back(disk);
    else
        m_oddDisks.push_back(disk);
}

// A curve that crosses another and turns back across it within a junction,
// keeping nearer than a tip that strays out between, went into the use of
// whichever crossing was recorded first: that one then said which way the
// curve leaves the junction, and the two sides of the other curve met or
// not as the drawing order fell. Each of the two crossings is a pass of
// its own, as where the tip strays further.
void CurveIntersectionManager::passEachCrossing()
{
    const double exact = 0.01 * m_diskTol;
    for (const auto& entry : m_curves) {
        CurveIntersections& record = *entry.second;
        // What it finds depends on the record's crossings and uses and on
        // the disks of those: none changed since it last looked, it would
        // find nothing new.
        bool changedSince = m_resolveAll || record.m_changed > record.m_crossingsPassed;
        for (int k = 0; k < record.m_uses.size() && !changedSince; ++k) {
            const CurveIntersection* d = record.m_uses[k]->getIntersection();
            changedSince = d && d->m_changed > record.m_crossingsPassed;
        }
        if (!changedSince)
            continue;
        record.m_crossingsPassed = m_clock;
        const CurveOcc& curve = record.getBaseCurve();
        // As each use's covers() tells, with the domain looked up once.
        double lo = 0, hi = 0;
        const bool domain = isectDomain(curve, lo, hi);
        auto covers = [&](const CurveIntersectionUse& use, double s) {
            if (!sameCurve(curve, use.getCurveOcc()))
                return false;
            const double entry = use.getParam() - kParamTol, exit = use.getParam() + kParamTol;
            return (domain && entry < lo ? lo : entry) <= s && s <= (domain && exit > hi ? hi : exit);
        };
        for (int i = 0; i < record.getNumPoints(); ++i) {
            const CurveOcc& partner = record.getIntersectingCurve(i);
            const NurbsCurve* other = isectUsable(partner);
            const double s = record.getBaseParam(i);
            if (!other || sameCurve(curve, partner))
                continue;
            ++m_resolutionWork;
            // A crossing passed at a use already needs none: told before
            // the distance, which takes a projection.
            bool covered = false;
            for (int k = 0; k < record.m_uses.size() && !covered; ++k)
                covered = covers(*record.m_uses[k], s);
            if (covered || isectDistanceTo(*other, isectPointOn(curve, s)) >= exact)
                continue;
            CurveIntersectionUse* swallowed = nullptr;
            for (const kr::Reference<CurveIntersectionUse>& use : record.m_uses) {
                CurveIntersection* disk = use->getIntersection();
                if (swallowed || !disk || disk->passage(curve, s) != use.get())
                    continue;
                // Only where the use it went to is itself an exact crossing
                // of the same partner: a near place beside a crossing is
                // one pass with it.
                if (isectDistanceTo(*other, isectPointOn(curve, use->getParam())) >= exact)
                    continue;
                // Lying on the partner is not crossing it: a copy drawn
                // from another corner lies on the first all along, and a
                // place where it meets a third curve beside a corner would
                // pass the junction twice, its outline walked in pieces.
                bool crossesThere = false;
                for (int j = 0; j < record.getNumPoints() && !crossesThere; ++j)
                    crossesThere = j != i && std::fabs(record.getBaseParam(j) - use->getParam()) <= kParamTol &&
                                   sameCurve(record.getIntersectingCurve(j), partner);
                if (!crossesThere)
                    continue;
                // The curve turns back between them, and the partner passes
                // both at its one use: a tip through the partner and back,
                // not a thin lens of two curves running through each other.
                krLinear::Vector there(0, 0, 0), here(0, 0, 0);
                if (!isectUnitTangent(curve, use->getParam(), there) || !isectUnitTangent(curve, s, here) ||
                    there[0] * here[0] + there[1] * here[1] >= 0)
                    continue;
                const double t = record.getOtherParam(i);
                bool partnerIn = false;
                for (const kr::Reference<CurveIntersectionUse>& u : disk->m_uses)
                    partnerIn = partnerIn || u->covers(partner, t);
                if (partnerIn)
                    swallowed = use.get();
            }
            if (!swallowed)
                continue;
            CurveIntersection* disk = swallowed->getIntersection();
            const kr::Reference<CurveIntersectionUse> use(new CurveIntersectionUse(disk, curve, s));
            disk->m_uses.push_back(use);
            disk->m_exact = -1;
            changed(*disk);
            ++m_topology;
            record.addCurveIntersectionUse(use);
            curveModified(curve);
        }
    }
}

// Where on the curve's pass through t it comes nearest the point, within
// reach of it along the curve.
double isectProjectNear(const CurveOcc& curve, double t, const krLinear::Point& p, double reach)
{
    const NurbsCurve* c = isectUsable(curve);
    double lo = 0, hi = 0;
    krLinear::Vector d(0, 0, 0);
    krLinear::Point q;
    if (!c || !isectDomain(curve, lo, hi) || !c->evalTangent(t, q, d))
        return t;
    const double speed = std::hypot(d[0], d[1]);
    if (!(speed > 0))
        return t;
    double best = t, nearest = (q - p).length(), width = reach / speed;
    for (int round = 0; round < 4; ++round, width /= 4) {
        const double centre = best;
        for (int i = -8; i <= 8; ++i) {
            const double s = std::max(lo, std::min(hi, centre + width * i / 8));
            if (c->evalPoint(s, q) && (q - p).length() < nearest) {
                nearest = (q - p).length();
                best = s;
            }
        }
    }
    return best;
}

void CurveIntersectionManager::resolveJunctions()
{
    recordHeldPlaces();
    m_pairFindings.clear();
    compactDisks();
    crossTracksOnce();
    passEachCrossing();
    // The kernel gives one nearest place to each pair of curves along a
    // run side by side: a curve that runs a stretch out and back meets
    // another there on one pass only. Its other passes through the
    // junction are in it too.
    {
        std::vector<kr::Reference<CurveIntersection>> disks(m_disks.begin(), m_disks.end());
        for (const kr::Reference<CurveIntersection>& disk : disks) {
            if (!disk || disk->m_uses.size() < 2)
                continue;
            // The curves in the order they first come; copies of a stroke
            // put thousands of curves in one disk.
            // What a curve's passes are depends on the disk's point and
            // on the curve's uses: where neither changed since the disk
            // was last looked at, they are as they were.
            const uint64_t since = disk->m_passesSought;
            const bool whole = m_resolveAll || disk->m_changed > since;
            disk->m_passesSought = m_clock;
            if (!whole) {
                bool any = false;
                for (int k = 0; k < disk->m_uses.size() && !any; ++k) {
                    const CurveIntersections* record = findIntersections(disk->m_uses[k]->getCurveOcc());
                    any = record && record->m_changed > since;
                }
                if (!any)
                    continue;
            }
            std::vector<CurveOcc> curves;
            std::unordered_set<std::pair<const void*, const void*>, Lookup> seen;
            for (const kr::Reference<CurveIntersectionUse>& use : disk->m_uses)
                if (seen.insert({use->getCurveOcc().getEntity(), use->getCurveOcc().getOccurrence()}).second)
                    curves.push_back(use->getCurveOcc());
            for (const CurveOcc& curve : curves) {
                const CurveIntersections* record = findIntersections(curve);
                if (!record || (!whole && record->m_changed <= since))
                    continue;
                ++m_resolutionWork;
                // Each its own use, though the curve keeps near the disk
                // between: it turns back within it.
                for (const double t : unmarkedPasses(curve, record->m_uses, disk->m_point, m_diskTol)) {
                    const kr::Reference<CurveIntersectionUse> use(new CurveIntersectionUse(disk.get(), curve, t));
                    disk->m_uses.push_back(use);
                    disk->m_exact = -1;
                    changed(*disk);
                    ++m_topology;
                    findIntersections(curve)->addCurveIntersectionUse(use);
                    curveModified(curve);
                }
            }
        }
    }
    struct Node {
        CurveIntersection* disk;
        std::vector<krLinear::Point> points;
        krLinear::Point centre;
        int cluster;
    };
    std::vector<Node> nodes;
    for (const kr::Reference<CurveIntersection>& disk : m_disks) {
        if (!disk || disk->m_uses.size() < 2)
            continue;
        Node n{disk.get(), usePointsOf(*disk), krLinear::Point(), 0};
        n.centre = isectMean(n.points);
        if (!isectFinite(n.centre))
            continue;
        n.cluster = static_cast<int>(nodes.size());
        nodes.push_back(std::move(n));
    }
    // Pairs of disks whose centres lie within one tolerance disk's width,
    // nearest first; ties by place, so that the order of the curves never
    // decides.
    const double reach = 2 * m_diskTol;
    std::vector<int> byX(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        byX[i] = static_cast<int>(i);
    std::sort(byX.begin(), byX.end(), [&](int a, int b) {
        const krLinear::Point& p = nodes[a].centre;
        const krLinear::Point& q = nodes[b].centre;
        return p[0] < q[0] || (p[0] == q[0] && p[1] < q[1]);
    });
    struct Pair {
        double dist;
        int a, b;
    };
    std::vector<Pair> pairs;
    for (size_t i = 0; i < byX.size(); ++i)
        for (size_t j = i + 1; j < byX.size() && nodes[byX[j]].centre[0] - nodes[byX[i]].centre[0] < reach; ++j) {
            const double d = (nodes[byX[j]].centre - nodes[byX[i]].centre).length();
            if (d < reach)
                pairs.push_back({d, byX[i], byX[j]});
        }
    if (pairs.empty() && nodes.empty()) {
        // No junction to pass: every disk made from here on is new.
        m_reshaped.clear();
        m_reshapedSince = m_clock;
        return;
    }
    std::sort(pairs.begin(), pairs.end(), [&](const Pair& x, const Pair& y) {
        if (x.dist != y.dist)
            return x.dist < y.dist;
        const krLinear::Point& p = nodes[x.a].centre;
        const krLinear::Point& q = nodes[y.a].centre;
        return p[0] < q[0] || (p[0] == q[0] && p[1] < q[1]);
    });
    // Clusters grow while every point of theirs stays within the width of
    // one tolerance disk of every other: a run of events along two strokes
    // side by side never collapses into one junction.
    std::vector<std::vector<int>> members(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i)
        members[i].push_back(static_cast<int>(i));
    auto mergeClusters = [&](int ca, int cb) {
        const int keep = std::min(ca, cb), gone = std::max(ca, cb);
        for (int i : members[gone]) {
            nodes[i].cluster = keep;
            members[keep].push_back(i);
        }
        members[gone].clear();
    };
    for (const Pair& pr : pairs) {
        const int ca = nodes[pr.a].cluster, cb = nodes[pr.b].cluster;
        if (ca == cb)
            continue;
        // Two places of the same two curves alone are where a stroke runs
        // beside another: those stay apart, as the walks tell the run.
        bool fits = !(members[ca].size() == 1 && members[cb].size() == 1 && isectSamePair(*nodes[pr.a].disk, *nodes[pr.b].disk));
        // Every event within one disk's width of the junction they would
        // make: a junction made of a curve's crossings a little more than
        // that apart still takes in the one beside it.
        std::vector<krLinear::Point> joined;
        for (int c : {ca, cb})
            for (int i : members[c])
                joined.insert(joined.end(), nodes[i].points.begin(), nodes[i].points.end());
        std::sort(joined.begin(), joined.end(), [](const krLinear::Point& p, const krLinear::Point& q) {
            return p[0] < q[0] || (p[0] == q[0] && p[1] < q[1]);
        });
        const krLinear::Point mid = isectMean(joined);
        for (const krLinear::Point& p : joined)
            fits = fits && (p - mid).length() <= reach;
        if (!fits)
            continue;
        mergeClusters(ca, cb);
    }
    // A ring's copy on a bundle drawn from a corner of it passes that
    // corner once. Where its two ends lie in two junctions of the corner,
    // or its seam lies in one and its next pass, where the copies cross
    // another stroke shallowly, in another within that crossing's reach,
    // the two are one junction: kept apart, the copy's short stretch
    // between them is a way in and out of the seam's junction, and a walk
    // along it turns back along the bundle there. Merged, not moved, the
    // seam's junction keeps both the ring's ends.
    {
        std::unordered_map<const CurveIntersection*, int> nodeOf;
        for (size_t i = 0; i < nodes.size(); ++i)
            nodeOf[nodes[i].disk] = static_cast<int>(i);
        // Seam use a, the other b; the stretch between them measured only
        // where it is to stay about the seam.
        auto join = [&](const CurveIntersectionUse* a, const CurveIntersectionUse* b, double reach, bool stays) {
            const auto na = nodeOf.find(a->m_disk), nb = nodeOf.find(b->m_disk);
            if (na == nodeOf.end() || nb == nodeOf.end())
                return;
            const int ca = nodes[na->second].cluster, cb = nodes[nb->second].cluster;
            if (ca == cb || (a->m_disk->m_point - b->m_disk->m_point).length() > reach)
                return;
            if (stays && !staysWithin(a->getCurveOcc(), a->getParam(), b->getParam(), a->m_disk->m_point, reach))
                return;
            mergeClusters(ca, cb);
        };
        for (const auto& entry : m_curves) {
            CurveIntersections* r = entry.second.get();
            if (!r || !m_tracks->copiedTrack(*r) ||
                r->m_uses.size() < 2 || !isectClosed(r->m_curve))
                continue;
            double lo = 0, hi = 0;
            isectDomain(r->m_curve, lo, hi);
            const int n = r->m_uses.size();
            const CurveIntersectionUse* first = r->m_uses[0].get();
            const CurveIntersectionUse* last = r->m_uses[n - 1].get();
            const bool starts = std::fabs(first->getParam() - lo) <= kParamTol;
            const bool ends = std::fabs(last->getParam() - hi) <= kParamTol;
            if (starts && ends && first->m_disk != last->m_disk)
                join(first, last, kSeamReach, false);
            auto toCrossing = [&](const CurveIntersectionUse* seam, const CurveIntersectionUse* next) {
                const double reach = std::min(next->m_disk->m_crossReach, kSeamReach / 2);
                if (reach > 0)
                    join(seam, next, reach, true);
            };
            if (starts && n > 2)
                toCrossing(first, r->m_uses[1].get());
            if (ends && n > 2)
                toCrossing(last, r->m_uses[n - 2].get());
        }
    }
    std::vector<kr::Reference<CurveIntersection>> kept;
    for (const std::vector<int>& group : members) {
        if (group.empty())
            continue;
        kr::Reference<CurveIntersection> disk(nodes[group[0]].disk);
        std::vector<krLinear::Point> events;
        for (int i : group)
            events.insert(events.end(), nodes[i].points.begin(), nodes[i].points.end());
        std::sort(events.begin(), events.end(), [](const krLinear::Point& p, const krLinear::Point& q) {
            return p[0] < q[0] || (p[0] == q[0] && p[1] < q[1]);
        });
        const krLinear::Point toward = isectMean(events);
        for (size_t k = 1; k < group.size(); ++k)
            disk = kr::Reference<CurveIntersection>(mergeDisks(disk.get(), nodes[group[k]].disk, &toward));
        kept.push_back(disk);
    }
    for (const kr::Reference<CurveIntersection>& disk : kept) {
        if (disk->m_slot < 0 || disk->m_uses.size() < 2)
            continue;
        const krLinear::Point centre = isectMean(usePointsOf(*disk));
        if ((centre - disk->m_point).length() <= 1e-12 * std::max(1.0, std::fabs(centre[0]) + std::fabs(centre[1])))
            continue;
        moveDisk(disk.get(), centre);
        // Measured about the old point: cut again.
        for (const kr::Reference<CurveIntersectionUse>& use : disk->m_uses)
            curveModified(use->getCurveOcc());
    }
    joinPassingCurves(kept);
}

// A junction made of several crossings lies at their mean, off its curves:
// a curve that crosses none of them can still pass within the tolerance of
// that point, through the disk, between crossings on either side of it.
// Left out, it runs between the junction's stretches in the drawing of the
// junctions and crosses them where no junction says: it joins it.
void CurveIntersectionManager::joinPassingCurves(const std::vector<kr::Reference<CurveIntersection>>& disks)
{
    const uint64_t started = m_clock;
    // Whether a curve passes a disk depends on the disk and the curve's
    // shape alone: a disk unchanged since it was last looked at is met
    // anew only by the curves reshaped or added since.
    std::vector<CurveIntersections*> reshaped;
    for (const Key& k : m_reshaped) {
        auto found = m_curves.find(k);
        if (found != m_curves.end())
            reshaped.push_back(found->second.get());
    }
    std::sort(reshaped.begin(), reshaped.end(),
              [](const CurveIntersections* a, const CurveIntersections* b) { return a->m_key < b->m_key; });
    reshaped.erase(std::unique(reshaped.begin(), reshaped.end()), reshaped.end());
    std::vector<CurveIntersections*> near;
    std::vector<char> samples;
    for (const kr::Reference<CurveIntersection>& disk : disks) {
        const uint64_t since = disk->m_joinSought;
        const bool whole = m_resolveAll || disk->m_changed > since || since < m_reshapedSince;
        disk->m_joinSought = m_clock;
        if (disk->m_slot < 0 || disk->m_uses.size() < 2 || disk->isExact())
            continue;
        const krLinear::Point p = disk->m_point;
        near.clear();
        if (whole)
            recordsNear(p, near);
        else
            near = reshaped;
        for (CurveIntersections* candidate : near) {
            CurveIntersections& record = *candidate;
            const CurveOcc& curve = record.getBaseCurve();
            bool inIt = false;
            for (const kr::Reference<CurveIntersectionUse>& use : disk->m_uses)
                inIt = inIt || sameCurve(use->getCurveOcc(), curve);
            if (inIt || !record.getBoundingBox().contains(static_cast<const double*>(p), m_diskTol))
                continue;
            double lo = 0, hi = 0;
            if (!isectDomain(curve, lo, hi) || !(hi > lo))
                continue;
            ++m_resolutionWork;
            const int n = std::min(4096, 64 * std::max(1, isectUsable(curve)->getSpline().numSpans));
            auto param = [&](double i) { return lo + (hi - lo) * i / n; };
            auto away = [&](double t) { return (isectPointOn(curve, t) - p).length(); };
            // The nearest sample: where the hulls tell that some lie within
            // twice the tolerance, the others lie further and are not it.
            // None so near: the curve keeps further and passes outside.
            int best = -1;
            double bestD = 0;
            if (isectSamplesNear(isectUsable(curve)->getSpline(), lo, hi, n, p, 2.01 * m_diskTol, samples)) {
                for (int i = 0; i <= n; ++i) {
                    if (!samples[static_cast<size_t>(i)])
                        continue;
                    const double d = away(i == 0 ? lo : param(i));
                    if (best < 0 || d < bestD) {
                        bestD = d;
                        best = i;
                    }
                }
                if (best < 0)
                    continue;
                if (!(bestD <= 2 * m_diskTol))
                    best = -1;
            }
            if (best < 0) {
                best = 0;
                bestD = away(lo);
                for (int i = 1; i <= n; ++i) {
                    const double d = away(param(i));
                    if (d < bestD) {
                        bestD = d;
                        best = i;
                    }
                }
            }
            double a = param(std::max(best - 1, 0)), b = param(std::min(best + 1, n));
            for (int it = 0; it < 60; ++it) {
                const double m0 = a + (b - a) / 3, m1 = b - (b - a) / 3;
                if (away(m0) < away(m1))
                    b = m1;
                else
                    a = m0;
            }
            const double t = (a + b) / 2;
            if (!(away(t) < m_diskTol) || t <= lo || t >= hi)
                continue;
            const kr::Reference<CurveIntersectionUse> use(new CurveIntersectionUse(disk.get(), curve, t));
            disk->m_uses.push_back(use);
            disk->m_exact = -1;
            changed(*disk);
            ++m_topology;
            record.addCurveIntersectionUse(use);
            curveModified(curve);
        }
    }
    m_reshaped.clear();
    m_reshapedSince = started;
}

void CurveIntersectionManager::recordsNear(const krLinear::Point& p, std::vector<CurveIntersections*>& out)
{
    recordsAbout(p[0], p[1], p[0], p[1], !isectFinite(p), nullptr, out);
}

std::vector<CurveOcc> CurveIntersectionManager::getCurves() const
{
    std::vector<CurveOcc> out;
    for (const auto& entry : m_curves)
        out.push_back(entry.second->getBaseCurve());
    return out;
}

void CurveIntersectionManager::allModified()
{
    kr::vector<kr::Reference<CurveIntersections>> records;
    for (const auto& entry : m_curves)
        records.push_back(entry.second);
    for (const kr::Reference<CurveIntersections>& record : records) {
        record->curveShapeModified();
        const CurveOcc curve = record->getBaseCurve();
        curveModifiedSignal.emit(curve);
    }
}

void CurveIntersectionManager::curveModified(const CurveOcc& curve)
{
    curveModifiedSignal.emit(curve);
}

void CurveIntersectionManager::curveDeleted(CurveOcc curve)
{
    if (removeCurve(curve))
        curveDeletedSignal.emit(curve);
}

void CurveIntersectionManager::DebugDump() const
{
    std::printf("\nCurveIntersectionManager::DebugDump\n");
    std::printf("=====================================\n");
    for (const auto& entry : m_curves)
        std::printf("Curve %llu has %d CrvCrv Intersections\n", idOf(entry.second->getBaseCurve()),
                    entry.second->getNumPoints());
    const kr::vector<kr::Reference<CurveIntersection>>& disks = getDisks();
    std::printf("IntersectionMgr knows of %d intersection Disks:\n", static_cast<int>(disks.size()));
    for (const kr::Reference<CurveIntersection>& disk : disks)
        disk->dump();
}

}  // namespace epCommonModel
