// The pen-stroke road on 800-point synthetic strokes: resampling, shape
// recognition, the line, circle and ellipse tests and the segmented
// B-spline fit at tolerance clamp(diag / 100, 0.001, 2), beside a plain
// Schneider-style cubic Bezier fit written here (Graphics Gems: least
// squares with end tangents, Newton reparameterisation, split at the worst
// point) and lib2geom's bezier_fit_cubic_r (Inkscape's pencil fit), each
// at the same tolerance. Counters: control points, the fit's largest error
// and the 95th percentile of the time per stroke over noisy variants.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "StrokeFitting/BSplineFitter.h"
#include "StrokeFitting/EllipseFitter.h"
#include "StrokeFitting/ParamPolyline.h"
#include "StrokeFitting/StrokeGeometry.h"

#ifdef KR_HAVE_2GEOM
#include <2geom/bezier-utils.h>
#endif

using namespace TolvaneCM;
using krLinear::Point2;

namespace {

constexpr double kBenchPi = 3.14159265358979323846;
// Both benchmark families build this many strokes and cycle through them. benchVariants divides by
// kVariants - 1, so the value has to stay at 2 or more.
constexpr int kVariants = 20;

// The values double as benchmark arguments, so their order matters: the DenseRange registrations
// run kCircle to kZigZag, which is 0 to 4, and benchShapeArgs runs everything below kKinds. A
// shape inserted among the first five changes what the short benchmarks measure.
enum Kind {
    kCircle,
    kEllipse,
    kLine,
    kSCurve,
    kZigZag,
    kSpiral,
    kFigureEight,
    kScribble,
    kRoundedBox,
    kHandwriting,
    kArc300,
    // Serves as the loop bound in benchShapeArgs, so it has to stay last.
    kKinds
};

// Samples one of the shapes at 800 parameter values and adds Gaussian noise. The generator is
// seeded on entry, so equal arguments give an equal stroke within one build, and competing fits
// can be compared on the same input.
kr::vector<Point2> benchStroke(int kind, double sigma, unsigned seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> g(0.0, sigma);
    kr::vector<Point2> v;
    const int n = 800;
    for (int i = 0; i < n; ++i) {
        // Dividing by n - 1 makes s reach exactly 1 at the last point, so before noise the closed
        // shapes end where they began.
        const double s = static_cast<double>(i) / (n - 1);
        double x = 0, y = 0;
        switch (kind) {
        case kCircle:
            x = 150 * std::cos(2 * kBenchPi * s);
            y = 150 * std::sin(2 * kBenchPi * s);
            break;
        case kEllipse:
            // The phase of 0.3 starts the stroke off the axes, near (191, 20.7), instead of at an
            // extreme point of the ellipse.
            x = 200 * std::cos(2 * kBenchPi * s + 0.3);
            y = 70 * std::sin(2 * kBenchPi * s + 0.3);
            break;
        case kLine:
            x = 300 * s;
            y = 120 * s;
            break;
        case kSCurve:
            x = 300 * s;
            y = 80 * std::sin(2 * kBenchPi * s);
            break;
        case kZigZag:
            x = 300 * s;
            // A triangle wave with five periods: y is 45 at s = 0, -45 at s = 0.1 and 45 again at
            // s = 0.2. Its corners are sharp, which a smooth curve can only follow by splitting or
            // by crowding control points.
            y = 90 * (std::fabs(std::fmod(s * 5.0, 1.0) - 0.5) * 2.0 - 0.5);
            break;
        case kSpiral: {
            // Two full turns while the radius grows from 20 to 150.
            const double r = 20 + 130 * s, a = 4 * kBenchPi * s;
            x = r * std::cos(a);
            y = r * std::sin(a);
            break;
        }
        case kFigureEight:
            x = 150 * std::sin(2 * kBenchPi * s);
            // The product of sine and cosine is half the sine of the double angle, so y stays
            // within 50 either way. The stroke crosses itself at the origin when s = 0.5.
            y = 100 * std::sin(2 * kBenchPi * s) * std::cos(2 * kBenchPi * s);
            break;
        case kScribble:
            x = 300 * s + 40 * std::sin(17 * s) + 15 * std::sin(41 * s + 0.5);
            y = 60 * std::sin(11 * s) + 30 * std::sin(23 * s + 1);
            break;
        case kRoundedBox: {
            // A superellipse of exponent 10: straight sides, tight corners.
            const double t = 2 * kBenchPi * s, c = std::cos(t), sn = std::sin(t);
            // Raised to the tenth power, |x / 150| and |y / 100| give the squares of cosine and
            // sine, which sum to 1. The power is taken of the absolute value because a negative
            // base with a fractional exponent yields NaN; copysign then restores the quadrant.
            x = 150 * std::copysign(std::pow(std::fabs(c), 0.2), c);
            y = 100 * std::copysign(std::pow(std::fabs(sn), 0.2), sn);
            break;
        }
        case kHandwriting: {
            // A prolate cycloid: the loops of joined-up writing.
            const double t = 8 * kBenchPi * s;
            // The swing of 30 exceeds the advance of 12 per radian, so x runs backwards around t =
            // 0, 2 pi and so on, and that closes the loops. Four periods move the pen about 302
            // units to the right.
            x = 12 * t - 30 * std::sin(t);
            y = -30 * std::cos(t);
            break;
        }
        // Takes kArc300 and any value without a case of its own: 300 degrees of a circle, left
        // open by 60 degrees.
        default: {
            const double a = 300.0 / 180.0 * kBenchPi * s;
            x = 150 * std::cos(a);
            y = 150 * std::sin(a);
            break;
        }
        }
        // Noise is added to the end points as well, so a noisy closed shape no longer ends exactly
        // on its first point.
        v.append(Point2(x + g(rng), y + g(rng)));
    }
    return v;
}

// One hundredth of the bounding box diagonal, held between 0.001 and 2. The clean line spans 300
// by 120, a diagonal of 323, so its 3.23 is cut to 2. The stroke must not be empty, since its
// first point seeds the box.
double benchTolerance(const kr::vector<Point2>& p)
{
    double lo[2] = {p[0][0], p[0][1]}, hi[2] = {lo[0], lo[1]};
    for (const Point2& q : p)
        for (int c = 0; c < 2; ++c) {
            lo[c] = std::min(lo[c], q[c]);
            hi[c] = std::max(hi[c], q[c]);
        }
    return std::clamp(std::hypot(hi[0] - lo[0], hi[1] - lo[1]) / 100.0, 0.001, 2.0);
}

struct PipelineResult {
    int controlPoints = 0;
};

// The road of one stroke; the control points of the splines it ends with.
PipelineResult benchPipeline(const kr::vector<Point2>& raw, double tol)
{
    PipelineResult r;
    ParamPolyline2D pl(raw, false);
    pl.quasilize(800);
    kr::vector<Point2> pts = pl.getPnts();
    EllipseFitter f;
    f.fit(pts);
    Point2 c;
    double radius = 0;
    krLinear::Vector2 a1, a2;
    // This test uses its own fixed limit, not tol. When it holds, no spline is built and the count
    // is entered by hand; the return also keeps the later tests out of the measured time.
    if (isColinear(pts, 0.001)) {
        r.controlPoints = 4;
        return r;
    }
    // The ellipse test runs only if the circle test fails, so a recognised circle costs less time.
    // Either match is booked with the same fixed count.
    if (BSplineFitter::isCircle2D(pts, tol, c, radius, false) ||
        BSplineFitter::isEllipse2D(pts, tol, c, a1, a2, false, false)) {
        r.controlPoints = 9;
        return r;
    }
    kr::vector<krNUX::nuxCompactSpline> splines;
    kr::vector<double> lengths;
    BSplineFitter::segmentedFitting(pts, nullptr, false, tol, nullptr, nullptr, splines, lengths);
    // Each spline contributes all its control points, so a point that two neighbouring splines
    // both hold is counted twice. The two cubic fits count a shared joint once, which matters when
    // the counters are compared.
    for (const auto& s : splines)
        r.controlPoints += s.getNumCVs();
    return r;
}

// ---- a plain Schneider fit ----

using BP = Point2;

// Evaluates a cubic from its four control points with the Bernstein weights, which sum to 1; at t
// = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
BP bzEval(const BP* b, double t)
{
    const double u = 1 - t;
    const double b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    return BP(b0 * b[0][0] + b1 * b[1][0] + b2 * b[2][0] + b3 * b[3][0],
              b0 * b[0][1] + b1 * b[1][1] + b2 * b[2][1] + b3 * b[3][1]);
}

krLinear::Vector2 bzUnit(krLinear::Vector2 v)
{
    v.normalize();
    return v;
}

// Finds the cubic for points first to last when its ends and end directions are given. Only the
// two handle lengths are unknown, so least squares shrinks to a 2 by 2 system. The parameters in u
// count from 0 at first, whereas d is indexed over the whole stroke.
void bzGenerate(const std::vector<BP>& d, int first, int last, const std::vector<double>& u,
                const krLinear::Vector2& t1, const krLinear::Vector2& t2, BP* b)
{
    double C[2][2] = {{0, 0}, {0, 0}}, X[2] = {0, 0};
    for (int i = first; i <= last; ++i) {
        const double t = u[static_cast<size_t>(i - first)], s = 1 - t;
        // A1 and A2 say how far the curve point moves per unit of each handle length.
        const krLinear::Vector2 A1 = t1 * (3 * s * s * t), A2 = t2 * (3 * s * t * t);
        C[0][0] += dot(A1, A1);
        C[0][1] += dot(A1, A2);
        C[1][1] += dot(A2, A2);
        // Each inner control point is its end point plus a handle, so the end point carries both
        // weights: w0 is the first two Bernstein terms, w1 the last two. What remains in tmp is
        // the part the handles have to explain.
        const double w0 = s * s * s + 3 * s * s * t, w1 = 3 * s * t * t + t * t * t;
        const krLinear::Vector2 tmp(d[static_cast<size_t>(i)][0] - (w0 * d[first][0] + w1 * d[last][0]),
                                    d[static_cast<size_t>(i)][1] - (w0 * d[first][1] + w1 * d[last][1]));
        X[0] += dot(A1, tmp);
        X[1] += dot(A2, tmp);
    }
    C[1][0] = C[0][1];
    // Cramer's rule on the symmetric system. The determinant vanishes, for example, when a single
    // inner point meets parallel end tangents; the lengths then become 0 and the next test
    // replaces them.
    const double det = C[0][0] * C[1][1] - C[1][0] * C[0][1];
    double a1 = det != 0 ? (X[0] * C[1][1] - X[1] * C[0][1]) / det : 0;
    double a2 = det != 0 ? (C[0][0] * X[1] - C[1][0] * X[0]) / det : 0;
    const double segLen = (d[last] - d[first]).length();
    // A negative or tiny length would turn a handle backwards or collapse it, so both fall back to
    // a third of the chord: a chord of 30 gets handles of 10.
    if (a1 < 1e-6 * segLen || a2 < 1e-6 * segLen)
        a1 = a2 = segLen / 3;
    b[0] = d[first];
    b[3] = d[last];
    b[1] = b[0] + t1 * a1;
    // The end tangent points back into the curve, so it is added here just like the start tangent.
    b[2] = b[3] + t2 * a2;
}

// Returns the largest squared distance, so callers compare it with tol * tol. The distance is
// taken at each point's own parameter, not at the nearest curve point. The end points are skipped
// because the curve passes through them.
double bzMaxError(const std::vector<BP>& d, int first, int last, const BP* b, const std::vector<double>& u, int& split)
{
    double worst = 0;
    split = (first + last) / 2;
    for (int i = first + 1; i < last; ++i) {
        const double e = (bzEval(b, u[static_cast<size_t>(i - first)]) - d[static_cast<size_t>(i)]).length2();
        // With >= even an error of 0 claims the split, and the later of two equal errors wins. The
        // split stays strictly between first and last, which bzFit needs to read both its
        // neighbours and to shrink both halves.
        if (e >= worst) {
            worst = e;
            split = i;
        }
    }
    return worst;
}

// One Newton step per point towards the parameter where the curve lies closest to it, written back
// into u. The root sought is that of (p - d) dot p1, whose derivative is p1 dot p1 plus (p - d)
// dot p2; q1 and q2 hold the control points of the first and second derivative.
void bzReparameterise(const std::vector<BP>& d, int first, int last, const BP* b, std::vector<double>& u)
{
    const BP q1[3] = {BP(3 * (b[1][0] - b[0][0]), 3 * (b[1][1] - b[0][1])),
                      BP(3 * (b[2][0] - b[1][0]), 3 * (b[2][1] - b[1][1])),
                      BP(3 * (b[3][0] - b[2][0]), 3 * (b[3][1] - b[2][1]))};
    const BP q2[2] = {BP(2 * (q1[1][0] - q1[0][0]), 2 * (q1[1][1] - q1[0][1])),
                      BP(2 * (q1[2][0] - q1[1][0]), 2 * (q1[2][1] - q1[1][1]))};
    for (int i = first; i <= last; ++i) {
        double& t = u[static_cast<size_t>(i - first)];
        const double s = 1 - t;
        const BP p = bzEval(b, t);
        const BP p1(s * s * q1[0][0] + 2 * s * t * q1[1][0] + t * t * q1[2][0],
                    s * s * q1[0][1] + 2 * s * t * q1[1][1] + t * t * q1[2][1]);
        const BP p2(s * q2[0][0] + t * q2[1][0], s * q2[0][1] + t * q2[1][1]);
        const double num = (p[0] - d[i][0]) * p1[0] + (p[1] - d[i][1]) * p1[1];
        const double den = p1[0] * p1[0] + p1[1] * p1[1] + (p[0] - d[i][0]) * p2[0] + (p[1] - d[i][1]) * p2[1];
        // A zero denominator leaves the parameter as it was, and the clamp keeps steps inside the
        // curve. Neighbouring parameters may change order, which the fit tolerates because it
        // treats each sample on its own.
        if (den != 0)
            t = std::clamp(t - num / den, 0.0, 1.0);
    }
}

// Appends three points per cubic to out and leaves out the first, so the caller has to put the
// start point there beforehand. The range needs last > first. Recursion ends because a split lies
// strictly inside, down to the two-point case.
void bzFit(const std::vector<BP>& d, int first, int last, krLinear::Vector2 t1, krLinear::Vector2 t2, double tol,
           std::vector<BP>& out)
{
    BP b[4];
    if (last - first == 1) {
        const double dist = (d[last] - d[first]).length() / 3;
        b[0] = d[first];
        b[3] = d[last];
        b[1] = b[0] + t1 * dist;
        b[2] = b[3] + t2 * dist;
        // b[0] is skipped because it equals the last point already in out.
        out.insert(out.end(), b + 1, b + 4);
        return;
    }
    std::vector<double> u(static_cast<size_t>(last - first + 1));
    u[0] = 0;
    // Chord-length parameters: steps of 3 and 1 between three points give 0, 3, 4, which become 0,
    // 0.75 and 1.
    for (int i = first + 1; i <= last; ++i)
        u[static_cast<size_t>(i - first)] = u[static_cast<size_t>(i - first - 1)] + (d[i] - d[i - 1]).length();
    // The divisor is read again on each pass; it stays intact until the last element, which is
    // divided by itself at the very end.
    for (double& x : u)
        x /= u.back();
    bzGenerate(d, first, last, u, t1, t2, b);
    int split = 0;
    double err = bzMaxError(d, first, last, b, u, split);
    if (err < tol * tol) {
        out.insert(out.end(), b + 1, b + 4);
        return;
    }
    // Both sides are squared, so this admits errors below twice the tolerance. With tol = 2 a miss
    // of 3 units gets up to four rounds of refinement, while one of 5 units is split at once.
    if (err < 4 * tol * tol) {
        for (int it = 0; it < 4; ++it) {
            bzReparameterise(d, first, last, b, u);
            bzGenerate(d, first, last, u, t1, t2, b);
            err = bzMaxError(d, first, last, b, u, split);
            if (err < tol * tol) {
                out.insert(out.end(), b + 1, b + 4);
                return;
            }
        }
    }
    // The central difference points backwards along the stroke, so it serves as the end tangent of
    // the left half. Its negation starts the right half, which keeps the direction continuous at
    // the joint.
    const krLinear::Vector2 tc = bzUnit(d[split - 1] - d[split + 1]);
    // Left before right, so that out grows in stroke order. Both halves include the split point.
    bzFit(d, first, split, t1, tc, tol, out);
    bzFit(d, split, last, -tc, t2, tol, out);
}

// Control points of the fit of the resampled stroke.
int benchSchneider(const kr::vector<Point2>& raw, double tol)
{
    ParamPolyline2D pl(raw, false);
    pl.quasilize(800);
    const kr::vector<Point2>& p = pl.getPnts();
    std::vector<BP> d(p.begin(), p.end());
    // The seed that bzFit relies on; two cubics therefore give 1 + 2 * 3 = 7 points.
    std::vector<BP> out(1, d[0]);
    const int n = static_cast<int>(d.size());
    // Both tangents point into the stroke, the second one from the last point back to its
    // neighbour. The resampled stroke needs at least two points.
    bzFit(d, 0, n - 1, bzUnit(d[1] - d[0]), bzUnit(d[static_cast<size_t>(n - 2)] - d[static_cast<size_t>(n - 1)]),
          tol, out);
    return static_cast<int>(out.size());
}

#ifdef KR_HAVE_2GEOM
// The buffers belong to the caller and keep their capacity between strokes, so repeated calls
// seldom allocate.
int bench2geom(const kr::vector<Point2>& raw, double tol, std::vector<Geom::Point>& data,
               std::vector<Geom::Point>& bez)
{
    ParamPolyline2D pl(raw, false);
    pl.quasilize(800);
    const kr::vector<Point2>& p = pl.getPnts();
    data.resize(static_cast<size_t>(p.size()));
    for (int i = 0; i < p.size(); ++i)
        data[static_cast<size_t>(i)] = Geom::Point(p[i][0], p[i][1]);
    const unsigned maxBeziers = 400;
    bez.resize(4 * maxBeziers);
    // Its error bound is a squared distance.
    const int segs = Geom::bezier_fit_cubic_r(bez.data(), data.data(), static_cast<int>(data.size()), tol * tol,
                                              maxBeziers);
    // Neighbouring cubics share a joint, so 5 segments count as 16 points, the same way as in
    // benchSchneider. A result of zero or less enters the average as 0.
    return segs > 0 ? 3 * segs + 1 : 0;
}
#endif

// The noise rises evenly from 0 to 1 over the variants and each has its own seed, so the
// percentile spans clean and noisy input.
std::vector<kr::vector<Point2>> benchVariants(int kind)
{
    std::vector<kr::vector<Point2>> v;
    for (int k = 0; k < kVariants; ++k)
        v.push_back(benchStroke(kind, static_cast<double>(k) / (kVariants - 1), 17u + static_cast<unsigned>(k)));
    return v;
}

// Strokes and tolerances are prepared before the loop, so the timed interval holds only the call
// to fn, which must return a control point count. Each call is timed separately because
// percentiles cannot be derived from the library's mean.
template <class Fn>
void benchRun(benchmark::State& state, Fn fn)
{
    const std::vector<kr::vector<Point2>> strokes = benchVariants(static_cast<int>(state.range(0)));
    std::vector<double> tol;
    for (const auto& s : strokes)
        tol.push_back(benchTolerance(s));
    std::vector<double> times;
    double cps = 0;
    size_t k = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int c = fn(strokes[k], tol[k]);
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        benchmark::DoNotOptimize(c);
        cps += c;
        // Wraps around the strokes; the averages weigh them evenly only when the iterations are a
        // multiple of their number.
        k = (k + 1) % strokes.size();
    }
    std::sort(times.begin(), times.end());
    // The index is truncated: 1000 times give 949. The empty check comes first because size() - 1
    // would wrap around.
    state.counters["p95_us"] = times.empty() ? 0.0 : times[static_cast<size_t>(0.95 * (times.size() - 1))];
    state.counters["ctrl_pts"] = times.empty() ? 0.0 : cps / static_cast<double>(times.size());
}

void BM_StrokeRoad_tolvane(benchmark::State& state)
{
    benchRun(state, [](const kr::vector<Point2>& s, double tol) { return benchPipeline(s, tol).controlPoints; });
}

void BM_StrokeFit_schneider(benchmark::State& state)
{
    benchRun(state, [](const kr::vector<Point2>& s, double tol) { return benchSchneider(s, tol); });
}

#ifdef KR_HAVE_2GEOM
void BM_StrokeFit_2geom(benchmark::State& state)
{
    // Declared outside the lambda and captured by reference, so the buffers survive from one call
    // to the next.
    std::vector<Geom::Point> data, bez;
    benchRun(state, [&](const kr::vector<Point2>& s, double tol) { return bench2geom(s, tol, data, bez); });
}
BENCHMARK(BM_StrokeFit_2geom)->DenseRange(kCircle, kZigZag)->Unit(benchmark::kMicrosecond);
#endif

BENCHMARK(BM_StrokeRoad_tolvane)->DenseRange(kCircle, kZigZag)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StrokeFit_schneider)->DenseRange(kCircle, kZigZag)->Unit(benchmark::kMicrosecond);

// Every shape at one noise level (arg 2, tenths of a pixel), 20 seeds: the
// time per stroke at the 50th, 95th and 99th percentile and the control
// points, the whole road beside lib2geom's fit of the same resampled points.
template <class Fn>
void benchShapes(benchmark::State& state, Fn fn)
{
    const int kind = static_cast<int>(state.range(0));
    // Benchmark arguments are integers, hence the tenths: 5 stands for a deviation of 0.5.
    const double sigma = static_cast<double>(state.range(1)) / 10.0;
    std::vector<kr::vector<Point2>> strokes;
    std::vector<double> tol;
    for (int k = 0; k < kVariants; ++k) {
        // The seeds do not depend on the fit under test, so both fits receive the same strokes.
        strokes.push_back(benchStroke(kind, sigma, 101u + static_cast<unsigned>(k)));
        tol.push_back(benchTolerance(strokes.back()));
    }
    std::vector<double> times;
    double cps = 0;
    size_t k = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        const int c = fn(strokes[k], tol[k]);
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
        benchmark::DoNotOptimize(c);
        cps += c;
        k = (k + 1) % strokes.size();
    }
    std::sort(times.begin(), times.end());
    // Reads from the sorted times, so it may only be used after the sort above.
    auto at = [&](double q) { return times.empty() ? 0.0 : times[static_cast<size_t>(q * (times.size() - 1))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p95_us"] = at(0.95);
    state.counters["p99_us"] = at(0.99);
    state.counters["ctrl_pts"] = times.empty() ? 0.0 : cps / static_cast<double>(times.size());
}

void benchShapeArgs(benchmark::internal::Benchmark* b)
{
    // Eleven shapes at four noise levels make 44 runs per fit.
    for (int kind = kCircle; kind < kKinds; ++kind)
        for (int noise : {0, 5, 10, 15})
            b->Args({kind, noise});
}

void BM_StrokeShapes_tolvane(benchmark::State& state)
{
    benchShapes(state, [](const kr::vector<Point2>& s, double tol) { return benchPipeline(s, tol).controlPoints; });
}
BENCHMARK(BM_StrokeShapes_tolvane)->Apply(benchShapeArgs)->Unit(benchmark::kMicrosecond);

#ifdef KR_HAVE_2GEOM
void BM_StrokeShapes_2geom(benchmark::State& state)
{
    std::vector<Geom::Point> data, bez;
    benchShapes(state, [&](const kr::vector<Point2>& s, double tol) { return bench2geom(s, tol, data, bez); });
}
BENCHMARK(BM_StrokeShapes_2geom)->Apply(benchShapeArgs)->Unit(benchmark::kMicrosecond);
#endif

} // namespace
