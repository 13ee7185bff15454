/*
 * Measures, searches, converts and samples strokes held as plain point vectors. Most searches
 * compare squared distances, and the 2D and 3D overloads of several of them forward to one
 * template. The chord and deviation functions build on the point-to-segment distance, and spline
 * tessellation gets its parameters from quasiParamSample. No state is kept between calls: results
 * come back through return values and reference parameters. Range arguments named last or count
 * are exclusive end indices into the whole stroke.
 */
#include "StrokeFitting/StrokeGeometry.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include "StrokeFitting/StrokeMessages.h"

#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "StrokeFitting/CubicPointEval.h"
#include "StrokeFitting/SketchInterfaces.h"

using krLinear::Point;
using krLinear::Point2;
using krLinear::Vector;
using krLinear::Vector2;

namespace TolvaneCM {

namespace {

// Start value meaning that nothing has been found yet. A search that begins here picks up only
// squared distances below it.
constexpr double kGeomFltMax = 3.4028234663852886e38;
constexpr double kGeomFltMinNormal = 1.1754943508222875e-38;

// Positive when b lies counter-clockwise from a. Its size is the length of a times the distance of
// b's tip from the line along a.
inline double geomCross2(const Vector2& a, const Vector2& b) { return a[0] * b[1] - a[1] * b[0]; }

// Tests each vertex and then the inside of the segment that follows it, keeping the smallest
// squared distance. Comparisons are strict, so on a tie the earlier candidate stays and a vertex
// wins over a segment point at the same distance.
template <class P, class S>
int geomClosestPointOnStroke(const P& q, const S& v, int first, int last, bool& onSegment, P& foot,
                             double& d2, double& t)
{
    // The outputs get defined values before the range test, so a caller that receives -1 can still
    // read them.
    d2 = kGeomFltMax;
    t = 0.0;
    foot = P();
    // The loop writes through the point's conversion to double* and takes the number of
    // coordinates from its size, so it serves both point types. It relies on a point holding
    // nothing but doubles.
    for (int c = 0; c < static_cast<int>(sizeof(P) / sizeof(double)); ++c)
        static_cast<double*>(foot)[c] = 0.0;
    onSegment = false;
    if (last <= first)
        return -1;
    int result = 0;
    for (int i = first; i + 1 < last; ++i) {
        const double dv = (q - v[i]).length2();
        if (dv < d2) {
            d2 = dv;
            foot = v[i];
            onSegment = false;
            t = 0.0;
            result = i;
        }
        const auto d = v[i + 1] - v[i];
        const double g = dot(d, q - v[i]);
        const double l2 = d.length2();
        // Fails for a zero-length segment, where both sides are 0, and so prevents a division by
        // zero. It also bounds the quotient g / l2 when the segment is extremely short.
        if (l2 > 100.0 * kGeomFltMinNormal * g) {
            const double tt = g / l2;
            // The value 1 is left out because that end is tested as a vertex of its own, by the
            // next turn or after the loop. With q = (3,1) and a segment from (0,0) to (4,0), g =
            // 12 and l2 = 16, so tt = 0.75, the foot is (3,0) and the squared distance is 1.
            if (tt >= 0.0 && tt < 1.0) {
                const P f = v[i] + d * tt;
                const double df = (q - f).length2();
                if (df < d2) {
                    d2 = df;
                    foot = f;
                    onSegment = true;
                    t = tt;
                    result = i;
                }
            }
        }
    }
    // The loop stops at the last segment's start, so the final vertex needs its own test. For a
    // range of one vertex this is the only test made.
    const double dl = (q - v[last - 1]).length2();
    if (dl < d2) {
        d2 = dl;
        foot = v[last - 1];
        onSegment = false;
        t = 0.0;
        result = last - 1;
    }
    return result;
}

// The range is cut to the stroke, and start is a bound that a distance must beat. The result is -1
// when the range is empty or no distance is below start; equal distances keep the lowest index.
template <class P, class S>
int geomClosestVertex(const P& q, const S& v, int first, int last, double start)
{
    int id = -1;
    double best = start;
    for (int i = std::max(first, 0); i < last && i < v.size(); ++i) {
        const double d = (q - v[i]).length2();
        if (d < best) {
            best = d;
            id = i;
        }
    }
    return id;
}

template <class P, class S>
int geomRemotestVertex(const P& q, const S& v)
{
    int id = -1;
    double best = 0.0;
    for (int i = 0; i < v.size(); ++i) {
        const double d = (q - v[i]).length2();
        // With >= and a start of 0, a stroke whose points all coincide with q still yields an
        // index instead of -1. It also makes the highest index win a tie.
        if (d >= best) {
            best = d;
            id = i;
        }
    }
    return id;
}

template <class S>
double geomStrokeLength(const S& v, int first, int last)
{
    double len = 0.0;
    // Sums the segments between vertices first and last - 1, so a range of fewer than two vertices
    // gives 0. The indices are not clamped here.
    for (int i = first + 1; i < last; ++i)
        len += (v[i] - v[i - 1]).length();
    return len;
}

} // namespace

double pntLineSegmentMinDist2(const Point2& a, const Point2& b, const Point2& q, Point2* foot)
{
    const Vector2 v = b - a;
    const double l2 = v.length2();
    const Vector2 w = q - a;
    // A segment shorter than about 1e-5 counts as the point a, which keeps l2 out of the divisions
    // below. The second test catches points that project at or before a.
    if (l2 <= 1e-10 || dot(v, w) <= 0.0) {
        if (foot)
            *foot = a;
        return w.length2();
    }
    if (dot(v, q - b) >= 0.0) {
        if (foot)
            *foot = b;
        return (q - b).length2();
    }
    // The cross product is the segment length times the distance to the line, so its square over
    // l2 is the squared distance. For a = (0,0), b = (4,0) and q = (3,2), c = 8 and 64 / 16 = 4.
    const double c = geomCross2(v, w);
    if (foot)
        *foot = a + v * (dot(v, w) / l2);
    return c * c / l2;
}

double pntLineSegmentMinDist2(const Point& a, const Point& b, const Point& q, Point* foot)
{
    const Vector v = b - a;
    const double l2 = v.length2();
    Point f = a;
    if (l2 > 1e-10) {
        // Projects q onto the endless line first and corrects the foot afterwards, unlike the 2D
        // version, which sorts out the ends beforehand.
        f = a + v * (dot(v, q - a) / l2);
        // The vectors from the two ends to f point the same way only when f lies outside the
        // segment, and then the nearer end replaces it. With a at x = 0, b at x = 4 and f at x =
        // 6, the product is 6 * 2 = 12 and f becomes b.
        if (dot(f - a, f - b) >= 0.0)
            f = (f - a).length2() < (f - b).length2() ? a : b;
    }
    if (foot)
        *foot = f;
    return (q - f).length2();
}

int closestPointOnStroke(const Point2& q, const Stroke2D& s, bool& onSegment, Point2& foot, double& d2, double& t)
{
    return geomClosestPointOnStroke(q, s, 0, s.size(), onSegment, foot, d2, t);
}

int closestPointOnStroke(const Point& q, const Stroke3D& s, bool& onSegment, Point& foot, double& d2, double& t)
{
    return geomClosestPointOnStroke(q, s, 0, s.size(), onSegment, foot, d2, t);
}

int closestPointOnStroke(const Point& q, const Stroke3D& s, int first, int last, bool& onSegment, Point& foot,
                         double& d2, double& t)
{
    // Clamping allows a caller to pass a window that runs over either end. If nothing of the
    // window is left, the result is -1.
    return geomClosestPointOnStroke(q, s, std::max(first, 0), std::min(last, s.size()), onSegment, foot, d2, t);
}

int closestVertex(const Point2& q, const Stroke2D& s) { return geomClosestVertex(q, s, 0, s.size(), kGeomFltMax); }

int closestVertex(const Point& q, const Stroke3D& s)
{
    const int id = geomClosestVertex(q, s, 0, s.size(), DBL_MAX);
    // Reached for an empty stroke, or when no distance compares below DBL_MAX, as with NaN
    // coordinates. The query point and the whole stroke are then written out as messages.
    if (id < 0) {
        strokeMessagef("#pnts in stroke = %d, pt = [%lf,%lf,%lf]\n", s.size(), q[0], q[1], q[2]);
        for (int i = 0; i < s.size(); ++i)
            strokeMessagef("stroke[%d] = [%lf, %lf, %lf]\n", i, s[i][0], s[i][1], s[i][2]);
    }
    return id;
}

int closestVertex(const Point2& q, const Stroke2D& s, int first, int last)
{
    return geomClosestVertex(q, s, first, last, kGeomFltMax);
}

int closestVertex(const Point& q, const Stroke3D& s, int first, int last)
{
    return geomClosestVertex(q, s, first, last, DBL_MAX);
}

int remotestVertex(const Point2& q, const Stroke2D& s) { return geomRemotestVertex(q, s); }
int remotestVertex(const Point& q, const Stroke3D& s) { return geomRemotestVertex(q, s); }

double computePntStrokeDistance2(const Stroke3D& v, int first, int last, const Point& q, int& id)
{
    id = first;
    // An unusable first index gives the largest distance, with id still equal to first, so the
    // return value has to be looked at before id is used as an index.
    if (first < 0 || first >= v.size())
        return kGeomFltMax;
    double best = (q - v[first]).length2();
    for (int i = first + 1; i < last && i < v.size(); ++i) {
        Point f;
        const double d = pntLineSegmentMinDist2(v[i - 1], v[i], q, &f);
        if (d < best) {
            best = d;
            // Turns the foot on the segment into a vertex index by taking the nearer end. A foot
            // exactly halfway goes to the later vertex.
            id = (f - v[i - 1]).length2() < (f - v[i]).length2() ? i - 1 : i;
        }
    }
    return best;
}

// Matches every stroke vertex to its nearest reference vertex independently, then repairs places
// where the indices run backwards, and sorts as a last resort. After the sort the ids ascend, but
// an entry need no longer be the nearest vertex of its own stroke point.
bool sequenceClosestVertices(const Stroke3D& stroke, const Stroke3D& ref, kr::vector<int>& ids)
{
    const int n = stroke.size();
    ids.resize(n);
    if (ref.empty())
        return false;
    for (int i = 0; i < n; ++i)
        ids[i] = closestVertex(stroke[i], ref);
    bool repaired = false;
    int prev = 0;
    for (int i = 0; i < n; ++i) {
        // A step back can be the fault of this match or of the one before, so both are searched
        // again between their outer neighbours. For ids 0, 9, 3, 4 the step at i = 2 searches 0 to
        // 4, which shuts out the 9.
        if (ids[i] < prev) {
            repaired = true;
            const int d = i < 2 ? 0 : ids[i - 2];
            const int e = i + 1 < n ? ids[i + 1] : ref.size() - 1;
            // The outer neighbours may themselves be out of order, so the window is built from
            // their minimum and maximum. The + 1 in the calls below makes hi part of the search.
            const int lo = std::min(d, e), hi = std::max(d, e);
            if (i > 0)
                ids[i - 1] = closestVertex(stroke[i - 1], ref, lo, hi + 1);
            ids[i] = closestVertex(stroke[i], ref, lo, hi + 1);
        }
        prev = ids[i];
    }
    if (!repaired)
        return true;
    // A repair can leave or create another step back, so the whole sequence is checked once more
    // before it is reported as ordered.
    for (int i = 1; i < n; ++i)
        if (ids[i] < ids[i - 1]) {
            std::sort(ids.begin(), ids.end());
            return false;
        }
    return true;
}

double strokeLength(const Stroke2D& s, int first, int last) { return geomStrokeLength(s, first, last); }
double strokeLength(const Stroke3D& s, int first, int last) { return geomStrokeLength(s, first, last); }

double strokeArea(const Stroke2D& v)
{
    const int n = v.size();
    if (n < 3)
        return 0.0;
    double a = 0.0;
    for (int i = 0; i < n; ++i) {
        const Point2& p = v[i];
        // The modulo joins the last vertex to the first, so the stroke need not repeat its start
        // point. The square (0,0), (2,0), (2,2), (0,2) sums to 8 and gives area 4; listed the
        // other way round it gives -4.
        const Point2& q = v[(i + 1) % n];
        a += p[0] * q[1] - p[1] * q[0];
    }
    return 0.5 * a;
}

// Mean side length of the axis-aligned bounding box, used as a simple measure of size.
double computeAverageExt(const Stroke2D& v)
{
    if (v.empty())
        return 0.0;
    double lo[2] = {v[0][0], v[0][1]}, hi[2] = {lo[0], lo[1]};
    for (const Point2& p : v)
        for (int c = 0; c < 2; ++c) {
            lo[c] = std::min(lo[c], p[c]);
            hi[c] = std::max(hi[c], p[c]);
        }
    return (hi[0] - lo[0] + hi[1] - lo[1]) / 2.0;
}

double computeAverageExt(const Stroke3D& v)
{
    if (v.empty())
        return 0.0;
    double lo[3] = {v[0][0], v[0][1], v[0][2]}, hi[3] = {lo[0], lo[1], lo[2]};
    for (const Point& p : v)
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], p[c]);
            hi[c] = std::max(hi[c], p[c]);
        }
    // Divides by 3 even when the stroke is flat, so a box of 4 by 2 by 0 has the average extent 2,
    // whereas the 2D overload gives 3 for the same outline.
    return (hi[0] - lo[0] + hi[1] - lo[1] + hi[2] - lo[2]) / 3.0;
}

double computeDeviationCrit(const Stroke3D& a, const Stroke3D& b, double ratio)
{
    // Scales a relative tolerance to the strokes at hand. Average extents of 2 and 4 with a ratio
    // of 0.01 give 0.03, a plain distance that computeDeviationPnts squares itself.
    return (computeAverageExt(a) + computeAverageExt(b)) / 2.0 * ratio;
}

// Squared distance of the vertex farthest from the chord between v[first] and v[count - 1]. When
// every vertex lies on the chord, id stays at first, which minMaxChordErrorIDs uses to recognise a
// straight run.
double maxChordError2(const Stroke3D& v, int first, int count, int& id)
{
    id = first;
    if (first >= count - 1)
        return 0.0;
    double best = 0.0;
    bool any = false;
    for (int i = first; i < count; ++i) {
        const double d = pntLineSegmentMinDist2(v[first], v[count - 1], v[i], nullptr);
        if (!any || d > best) {
            best = d;
            id = i;
            any = true;
        }
    }
    return best;
}

// Finds where to split a run: at the farthest vertex, and also at a vertex bulging to the other
// side when the run is S-shaped. Only the part before the farthest vertex is searched for that
// second bulge.
bool minMaxChordErrorIDs(const Stroke3D& v, int first, int count, int& id1, int& id2)
{
    int m = first;
    maxChordError2(v, first, count, m);
    if (m == first || m == count - 1) {
        // A straight or too short run has no farthest vertex inside, so the middle index is
        // offered instead: first = 0 and count = 5 give 2. id2 is left as it was.
        id1 = (first + count) / 2;
        return false;
    }
    // Normal of the triangle formed by the chord and the farthest vertex. A vertex whose own
    // triangle has a normal pointing against it bulges to the opposite side of the chord.
    const Vector n = cross(v[m] - v[first], v[count - 1] - v[m]);
    int q = -1;
    double best = -1.0;
    for (int i = first + 1; i < m; ++i) {
        const Vector c = cross(v[i] - v[first], v[count - 1] - v[i]);
        if (dot(c, n) < 0.0) {
            const double d = pntLineSegmentMinDist2(v[first], v[count - 1], v[i], nullptr);
            if (d > best) {
                best = d;
                q = i;
            }
        }
    }
    if (q < 0) {
        id1 = m;
        return false;
    }
    // q was searched below m, so the two indices come back in ascending order.
    id1 = q;
    id2 = m;
    return true;
}

bool isColinear(const Stroke2D& v, double tol)
{
    const int n = v.size();
    if (n < 2)
        return false;
    if (n == 2)
        return true;
    const Point2& a = v[0];
    const Point2& b = v[n - 1];
    // Ends that coincide define no direction and would break the normalisation below, so a closed
    // stroke counts as not colinear.
    if (krLinear::equivalent(a[0], b[0], krLinear::epsilonTol) && krLinear::equivalent(a[1], b[1], krLinear::epsilonTol))
        return false;
    Vector2 u = b - a;
    u.normalize();
    for (int i = 1; i + 1 < n; ++i) {
        const Vector2 w = v[i] - a;
        // As u has unit length, this is the distance from the line through both ends, and tol is a
        // length.
        if (std::fabs(u[1] * w[0] - u[0] * w[1]) > tol)
            return false;
        // The product is positive outside the circle that has a and b as its diameter, which
        // rejects points that overshoot either end even when they lie on the line.
        if (dot(v[i] - b, w) > 0.0)
            return false;
    }
    return true;
}

// Reports, for each pair of neighbouring ids, the stroke vertex between them that lies farthest
// from the curve, if it is farther than crit. The ids index the stroke and should ascend, since a
// pair with nothing between its members is skipped.
void computeDeviationPnts(const Stroke3D& curve, const Stroke3D& stroke, const kr::vector<int>& ids, double crit,
                          kr::vector<int>& out)
{
    if (curve.empty())
        return;
    kr::vector<int> idx;
    idx.reserve(ids.size());
    int prev = 0;
    for (int id : ids) {
        int c = prev;
        // Each search starts at the previous match, so the curve indices never run backwards, even
        // where the curve passes close to itself.
        computePntStrokeDistance2(curve, prev, curve.size(), stroke[id], c);
        idx.append(c);
        prev = c;
    }
    const double crit2 = crit * crit;
    for (int k = 1; k < ids.size(); ++k) {
        const int a = ids[k - 1], b = ids[k];
        if (b - a < 2)
            continue;
        // The window reaches one curve vertex beyond both matches, because the matches are rounded
        // to vertices and the closest segment may lie just outside them.
        const int lo = std::max(idx[k - 1] - 1, 0);
        const int hi = std::min(idx[k] + 1, curve.size() - 1);
        int best = -1;
        // Starting at the squared tolerance makes one comparison do both jobs: it finds the
        // maximum and drops deviations that are not above crit.
        double bestD = crit2;
        for (int j = a + 1; j < b; ++j) {
            int dummy = 0;
            const double d = computePntStrokeDistance2(curve, lo, hi + 1, stroke[j], dummy);
            if (d > bestD) {
                bestD = d;
                best = j;
            }
        }
        if (best >= 0)
            out.append(best);
    }
}

void computeStrokeDeviationPnts(const Stroke3D& curve, const Stroke3D& stroke, const kr::vector<int>& ids,
                                double crit, kr::vector<int>& out)
{
    out.clear();
    computeDeviationPnts(curve, stroke, ids, crit, out);
}

void toStroke2d(const Stroke3D& in, Stroke2D& out)
{
    out.clear();
    out.reserve(in.size());
    for (const Point& p : in)
        out.append(Point2(p[0], p[1]));
}

void toStroke3d(const Stroke2D& in, Stroke3D& out)
{
    out.clear();
    out.reserve(in.size());
    for (const Point2& p : in)
        out.append(Point(p[0], p[1], 0.0));
}

void cleanStroke(Stroke2D& v)
{
    // Goes backwards so that erasing an element shifts only those already handled. Only exactly
    // equal neighbours are merged, and a run of them shrinks to one point.
    for (int i = v.size() - 2; i >= 0; --i)
        if (v[i] == v[i + 1])
            v.erase(v.begin() + i);
}

bool strokeViewProjection(const IViewProjector* vp, const Stroke3D& in, Stroke2D& out)
{
    if (!vp) {
        out.clear();
        return false;
    }
    return vp->modelToScreenPnts(in, out);
}

void tessCurve(const ICurve* curve, int n, Stroke3D& out)
{
    out.clear();
    if (!curve || n < 1)
        return;
    double t0 = 0.0, t1 = 0.0;
    curve->paramRange(t0, t1);
    ICurve* c = const_cast<ICurve*>(curve);
    // The step is the range divided by the gaps between samples, not by the samples: 5 points over
    // 2 to 4 lie 0.5 apart.
    out.reserve(n);
    // One point cannot be spread over the range: it is the start.
    const double step = n > 1 ? (t1 - t0) / (n - 1) : 0.0;
    double t = t0;
    for (int i = 0; i < n; ++i, t += step)
        out.append(c->evalPosition(t));
}

namespace {

// Samples a spline so that its distinct knots are among the parameters, which puts a sample on
// every span boundary. The output can be shorter than n, as repeated points are dropped, or
// longer, when the knots alone need more samples.
void geomSplineSamples(const krNUX::nuxCompactSpline& s, int n, Stroke3D& out)
{
    out.clear();
    if (s.numSpans < 1 || n < 1)
        return;
    kr::set<double> anchors;
    double last = 0.0;
    for (int i = 0; i <= s.numSpans; ++i) {
        const double k = s.knot(i);
        // Knots closer than 1e-6 to the last one kept are skipped, as they would otherwise take up
        // samples on an interval of almost no length.
        if (i == 0 || std::fabs(k - last) >= 1e-6) {
            anchors.insert(k);
            last = k;
        }
    }
    kr::vector<double> ts;
    quasiParamSample(anchors, n, ts);
    out.reserve(ts.size());
    const bool cubic = CubicPointEval::applies(s);
    const CubicPointEval points(s);
    for (double t : ts) {
        double P[4] = {0, 0, 0, 0};
        if (cubic)
            points(t).get(P);
        else
            s.eval(t, P);
        const Point p(P[0], P[1], s.dim > 2 ? P[2] : 0.0);
        if (!out.empty()) {
            const Point& b = out.back();
            // Compares with the last point kept, coordinate by coordinate, so a stretch where the
            // spline hardly moves leaves one point and no near-zero segments.
            if (std::fabs(b[0] - p[0]) < 1e-6 && std::fabs(b[1] - p[1]) < 1e-6 && std::fabs(b[2] - p[2]) < 1e-6)
                continue;
        }
        out.append(p);
    }
}

} // namespace

void tesselateSpline(const krNUX::nuxCompactSpline& s, int n, Stroke3D& out) { geomSplineSamples(s, n, out); }

void tesselateSpline(const krNUX::nuxCompactSpline& s, int n, Stroke2D& out)
{
    Stroke3D p;
    geomSplineSamples(s, n, p);
    toStroke2d(p, out);
}

// Gives each anchor an index in an evenly spaced row of n values, then fills the gaps between
// anchors evenly. Anchors {0, 0.3, 1} with n = 5 get the indices 0, 1 and 4, giving 0, 0.3, 0.533,
// 0.767 and 1. The set has to iterate in ascending order.
bool quasiParamSample(const kr::set<double>& anchorSet, int n, kr::vector<double>& out)
{
    out.clear();
    kr::vector<double> a;
    for (double x : anchorSet)
        a.append(x);
    const int m = a.size();
    if (m == 0 || n < 1)
        return false;
    if (m == 1) {
        out.resize(n, a[0]);
        return true;
    }
    const double scale = (n - 1) / (a[m - 1] - a[0]);
    kr::vector<int> idx(m);
    idx[0] = 0;
    for (int k = 1; k < m; ++k) {
        int i = static_cast<int>((a[k] - a[0]) * scale + 0.5);
        // Anchors lying close together may round to the same index, and moving the later one up
        // keeps at least one step between them. Without this, c below could be 0 and an anchor
        // would be lost.
        if (i <= idx[k - 1])
            i = idx[k - 1] + 1;
        idx[k] = i;
    }
    // The last anchor takes index n - 1 unless its predecessor already sits there or beyond.
    // Anchors {0, 0.1, 0.2, 1} with n = 3 get 0, 1, 2 and 3, so four values come out and the
    // result is false.
    idx[m - 1] = idx[m - 2] + 1 >= n - 1 ? idx[m - 2] + 1 : n - 1;
    out.append(a[0]);
    for (int k = 1; k < m; ++k) {
        const int c = idx[k] - idx[k - 1];
        // The final step takes a[k] itself rather than the interpolated value, so anchors appear
        // in the output without rounding error.
        for (int j = 1; j <= c; ++j)
            out.append(j == c ? a[k] : a[k - 1] + j * (a[k] - a[k - 1]) / c);
    }
    return out.size() == n;
}

bool quasiParamSample(const kr::set<int>& anchors, int n, kr::vector<int>& out)
{
    out.clear();
    if (anchors.empty())
        return false;
    const int lo = *anchors.begin();
    int hi = lo;
    kr::set<double> d;
    for (int x : anchors) {
        d.insert(x);
        hi = x;
    }
    bool lowered = false;
    // A span holds only hi - lo + 1 different integers, so a larger request is cut down and
    // reported as false. Anchors {3, 5} with n = 10 yield 3, 4, 5.
    if (n > hi - lo + 1) {
        n = hi - lo + 1;
        lowered = true;
    }
    kr::vector<double> s;
    quasiParamSample(d, n, s);
    // Rounding can send two samples to the same integer, and the set keeps one of them. Anchors
    // {0, 10} with n = 5 give 0, 2.5, 5, 7.5, 10 and thus 0, 3, 5, 8, 10.
    kr::set<int> kept;
    for (double x : s)
        kept.insert(static_cast<int>(std::floor(x + 0.5)));
    for (int x : kept)
        out.append(x);
    return out.size() == n && !lowered;
}

namespace {

// Bezier control points through points at given parameters: the power-basis
// rows times the Bernstein coefficients, inverted by Gauss-Jordan.
template <int N>
bool geomFitBezier(const Point* p, const double* t, Point* c)
{
    double tt[N];
    if (t) {
        for (int i = 0; i < N; ++i)
            tt[i] = t[i];
    } else {
        double d[N];
        d[0] = 0.0;
        // Without given parameters, each point gets its share of the distance travelled along the
        // points. Gaps of 1 and 3 give 0, 0.25 and 1.
        for (int i = 1; i < N; ++i)
            d[i] = d[i - 1] + (p[i] - p[i - 1]).length();
        // Written as a negated comparison so that NaN lengths are refused together with points
        // that all coincide.
        if (!(d[N - 1] > 0.0))
            return false;
        for (int i = 0; i < N; ++i)
            tt[i] = d[i] / d[N - 1];
    }
    // Row i: Bernstein basis values at tt[i] (the product of power rows and the
    // Bernstein coefficient matrix).
    double m[N][2 * N];
    for (int i = 0; i < N; ++i) {
        const double u = tt[i], w = 1.0 - u;
        for (int j = 0; j < N; ++j) {
            double binom = 1.0;
            // Builds the binomial coefficient of N - 1 over j step by step; for N = 4 the columns
            // get 1, 3, 3, 1.
            for (int k = 1; k <= j; ++k)
                binom = binom * (N - k) / k;
            m[i][j] = binom * std::pow(u, j) * std::pow(w, N - 1 - j);
            // The right half starts as the identity and holds the inverse once the left half has
            // been reduced to the identity.
            m[i][N + j] = i == j ? 1.0 : 0.0;
        }
    }
    for (int col = 0; col < N; ++col) {
        int piv = col;
        for (int r = col + 1; r < N; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[piv][col]))
                piv = r;
        // Two equal parameters produce two equal rows and so no usable pivot. Returning here
        // leaves c unwritten.
        if (std::fabs(m[piv][col]) < 1e-14)
            return false;
        for (int k = 0; k < 2 * N; ++k)
            std::swap(m[col][k], m[piv][k]);
        const double inv = 1.0 / m[col][col];
        for (int k = 0; k < 2 * N; ++k)
            m[col][k] *= inv;
        for (int r = 0; r < N; ++r)
            if (r != col) {
                const double f = m[r][col];
                for (int k = 0; k < 2 * N; ++k)
                    m[r][k] -= f * m[col][k];
            }
    }
    for (int j = 0; j < N; ++j) {
        double x[3] = {0, 0, 0};
        // Each control point is a row of the inverse applied to all of p, so c must not overlap p:
        // writing c[0] would change the input of the next one.
        for (int i = 0; i < N; ++i)
            for (int k = 0; k < 3; ++k)
                x[k] += m[j][N + i] * p[i][k];
        c[j] = Point(x[0], x[1], x[2]);
    }
    return true;
}

} // namespace

bool fitQuadraticBezier(const Point p[3], const double* t, Point c[3]) { return geomFitBezier<3>(p, t, c); }
bool fitCubicBezier(const Point p[4], const double* t, Point c[4]) { return geomFitBezier<4>(p, t, c); }

} // namespace TolvaneCM
