// Strokes along long splines: each point a stroke hands over is looked up
// on the spline in work that does not grow with its spans, and answers bit
// for bit what the kernel's whole-curve search and arc-length sum answer.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "NurbsKernel/C/curves/nux_arclen.h"
#include "NurbsKernel/C/curves/nux_crvops.h"
#include "NurbsKernel/C/curves/nux_ptdir.h"
#include "NurbsKernel/C/nearest/nux_rma.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_types.h"
#include "NurbsKernel/C/queries/nux_clcrv.h"
#include "NurbsKernel/C/queries/nux_qpred.h"
#include "NurbsKernel/Classes/NUXShared.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "RasterEngine/BrushEngine/SplineInterpolate2D.h"
#include "RasterEngine/BrushEngine/SplineSpanSearch.h"

namespace spansearch {

using Pt = std::array<double, 2>;

// A spline of the degree through the control points: clamped, knots evenly
// spaced; form 1 (closed) when the last point is the first.
krNUX::nuxCompactSpline makeSpline(const std::vector<Pt>& cvs, int degree)
{
    const int spans = int(cvs.size()) - degree;
    const bool closed = cvs.front() == cvs.back();
    krNUX::nuxCompactSpline s(spans, degree, closed ? 1 : 0, 3, false);
    for (int j = 0; j < s.getNumKnots(); ++j) {
        const int i = std::min(std::max(j - degree, 0), spans);
        s.knot(s.firstKnotIndex + j) = double(i) / spans;
    }
    for (int j = 0; j < s.getNumCVs(); ++j) {
        double* cv = s.CV(j);
        cv[0] = cvs[size_t(j)][0];
        cv[1] = cvs[size_t(j)][1];
        cv[2] = 0;
        if (s.dimh > 3)
            cv[3] = 1;
    }
    s.modified();
    return s;
}

// The wavy closed outline of the long-polyline drawings: n points, no two
// alike, its spans a fraction of a pixel to a few pixels long.
std::vector<Pt> outline(int n)
{
    std::vector<Pt> p;
    for (int i = 0; i <= n; ++i) {
        const double a = 6.283185307179586 * (i % n) / n;
        const double r = 100 + 3 * std::sin(40 * a) + std::sin(997 * a);
        p.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return p;
}

// Strokes of the kinds that make a nearest point hard to pick: random
// walks, closed outlines, loops crossing themselves, spirals passing close
// to their own turns, and straight runs with repeated points.
struct Stroke {
    const char* kind;
    std::vector<Pt> cvs;
    int degree;
};

Stroke randomStroke(std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(0, 1);
    const int kind = int(rng() % 5);
    const int n = 4 + int(rng() % 60);
    const int degree = rng() % 2 ? 3 : 1;
    Stroke s{"", {}, degree};
    switch (kind) {
    case 0: {
        s.kind = "walk";
        Pt p{u(rng) * 50, u(rng) * 50};
        for (int i = 0; i < n; ++i) {
            s.cvs.push_back(p);
            p = {p[0] + (u(rng) - 0.5) * 20, p[1] + (u(rng) - 0.5) * 20};
        }
        break;
    }
    case 1: {
        s.kind = "outline";
        const double r = 5 + u(rng) * 100, w = u(rng) * 0.3;
        for (int i = 0; i < n; ++i) {
            const double a = 6.283185307179586 * i / n;
            const double q = r * (1 + w * std::sin(7 * a));
            s.cvs.push_back({q * std::cos(a), q * std::sin(a)});
        }
        s.cvs.push_back(s.cvs.front());
        break;
    }
    case 2: {
        s.kind = "figure eight";
        const double r = 10 + u(rng) * 80;
        for (int i = 0; i < n; ++i) {
            const double a = 6.283185307179586 * i / n;
            s.cvs.push_back({r * std::sin(a), r * std::sin(2 * a) / 2});
        }
        s.cvs.push_back(s.cvs.front());
        break;
    }
    case 3: {
        s.kind = "spiral";
        const double gap = 0.2 + u(rng) * 3;
        for (int i = 0; i < n; ++i) {
            const double a = 0.4 * i;
            s.cvs.push_back({(5 + gap * a) * std::cos(a), (5 + gap * a) * std::sin(a)});
        }
        break;
    }
    default: {
        s.kind = "straight with repeats";
        for (int i = 0; i < n; ++i) {
            const double x = double(i / 2) * (1 + u(rng));
            s.cvs.push_back({x, 0.5 * x});
        }
        break;
    }
    }
    while (int(s.cvs.size()) <= s.degree)
        s.cvs.push_back({s.cvs.back()[0] + 1, s.cvs.back()[1]});
    return s;
}

// pointToArcLength as it was answered from the kernel's whole-curve
// queries, on kernel objects of its own, for the state the spline under
// test holds.
struct WholeRoad {
    krNUX::nuxCompactSpline spline;
    NUX_SPLINE* bs = nullptr;
    kr::Reference<krNUX::NUXShared> curve;
    bool closed = false;

    explicit WholeRoad(const krNUX::nuxCompactSpline& s) : spline(s)
    {
        bs = static_cast<NUX_SPLINE*>(static_cast<void*>(spline.toNUX()));
        curve = new krNUX::NUXShared(nux_crv_bs(bs));
        closed = nux_q_bs_clsd(bs) == 1;
        int count = 0;
        nux_len_bs(bs, 1e-6, &count);
    }
    ~WholeRoad() { curve.release(); }

    double arc(const ilXYobj& p, double param, double arcPos, bool incremental)
    {
        const double P[3] = {p.x, p.y, 0.0};
        double g = param;
        double result = 0;
        bool atStart = false;
        if (arcPos <= 1e-10 && param <= 1e-10) {
            double lo, hi, S[4] = {0, 0, 0, 0};
            spline.getDomain(lo, hi);
            spline.eval(lo, S);
            atStart = std::fabs(S[0] - P[0]) < 0.01 && std::fabs(S[1] - P[1]) < 0.01;
        }
        int err = 0;
        if (incremental && closed && atStart) {
            rma_clspt_crv(curve->get(), P, 1, &g);
            result = nux_crvd_fs_bs(bs, g, 1e-6, &err);
        } else {
            double t = 0;
            if (rma_clspt_crv(curve->get(), P, 0, &t) >= 0)
                result = nux_crvd_fs_bs(bs, t, 1e-6, &err);
        }
        if (incremental && result < arcPos) {
            if (rma_clspt_crv(curve->get(), P, 1, &g) >= 0)
                result = nux_crvd_fs_bs(bs, g, 1e-6, &err);
        }
        return result;
    }
};

// Whether the points at the two arc lengths lie equally near p: two
// answers of one tie (a crossing, the seam of a closed stroke, the knot two
// spans share, runs that overlap). Each point is found from its arc length
// by halving the parameter, to the arc lengths' own tolerance.
bool equallyNear(WholeRoad& w, const ilXYobj& p, double arc0, double arc1)
{
    const auto pointAt = [&w](double arc, double* P) {
        double lo = 0, hi = 0;
        w.spline.getDomain(lo, hi);
        for (int i = 0; i < 60; ++i) {
            const double mid = 0.5 * (lo + hi);
            int err = 0;
            (nux_crvd_fs_bs(w.bs, mid, 1e-6, &err) < arc ? lo : hi) = mid;
        }
        w.spline.eval(0.5 * (lo + hi), P);
    };
    double A[4] = {0, 0, 0, 0}, B[4] = {0, 0, 0, 0};
    pointAt(arc0, A);
    pointAt(arc1, B);
    const double d0 = std::hypot(A[0] - p.x, A[1] - p.y), d1 = std::hypot(B[0] - p.x, B[1] - p.y);
    return std::fabs(d0 - d1) <= 1e-5 * (1 + d1);
}

// Whether the spline comes nearest p at more than one place (a crossing, a
// seam, runs that overlap): there the whole-curve search picks one of the
// feet by the order its sort leaves them in, and the stroke's walk on from
// it may part from another pick's. Found by sampling the spline finely.
bool tiedAt(WholeRoad& w, const ilXYobj& p)
{
    const double P[3] = {p.x, p.y, 0.0};
    double t = 0;
    int err = 0;
    if (nux_cls_pt_bs(w.bs, P, &t, &err) != 1)
        return false;
    double C[4] = {0, 0, 0, 0};
    w.spline.eval(t, C);
    const double nearest = std::hypot(C[0] - P[0], C[1] - P[1]);
    double lo = 0, hi = 0;
    w.spline.getDomain(lo, hi);
    const int steps = 64 * w.spline.numSpans;
    int places = 0, last = -2;
    double before[2] = {0, 0};
    for (int i = 0; i <= steps; ++i) {
        w.spline.eval(lo + (hi - lo) * i / steps, C);
        // A foot between two samples lies within their chord of both.
        const double chord = i > 0 ? std::hypot(C[0] - before[0], C[1] - before[1]) : 0.0;
        before[0] = C[0], before[1] = C[1];
        if (std::hypot(C[0] - P[0], C[1] - P[1]) <= nearest + 1e-6 + chord) {
            if (i > last + 2)
                ++places;
            last = i;
        }
    }
    return places > 1;
}

ilXYobj at(const krNUX::nuxCompactSpline& s, double u)
{
    double P[4] = {0, 0, 0, 0};
    s.eval(u, P);
    return ilXYobj{float(P[0]), float(P[1])};
}

// The points a stroke of the kind hands over: on the spline in order (as
// the vector layer's stamp points are), exactly on its knots, near it, or
// anywhere about it.
std::vector<ilXYobj> strokePoints(const krNUX::nuxCompactSpline& s, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<ilXYobj> out;
    const int kind = int(rng() % 4), n = 8 + int(rng() % 40);
    std::vector<double> params;
    for (int i = 0; i < n; ++i)
        params.push_back(kind == 1 ? double(rng() % (s.numSpans + 1)) / s.numSpans : u(rng));
    std::sort(params.begin(), params.end());
    if (kind == 0) {
        params.insert(params.begin(), 0.0);
        params.push_back(1.0);
    }
    for (double p : params) {
        ilXYobj q = at(s, p);
        if (kind == 2) {
            q.x += float((u(rng) - 0.5) * 6);
            q.y += float((u(rng) - 0.5) * 6);
        } else if (kind == 3) {
            q.x = float((u(rng) - 0.5) * 300);
            q.y = float((u(rng) - 0.5) * 300);
        }
        out.push_back(q);
    }
    return out;
}

int seedCount(int quick)
{
    const char* deep = std::getenv("KR_SPAN_SEARCH_SEEDS");
    return deep ? std::max(1, std::atoi(deep)) : quick;
}

// Kernel memory asked for while the hook is in: the whole-spline search
// took three arrays of the spline's span count at every point.
int64_t g_kernelBytes = 0;
nux_al_mem_fn g_allocBefore = nullptr;
nux_dal_mem_fn g_releaseBefore = nullptr;

void* countingAlloc(int bytes)
{
    g_kernelBytes += bytes;
    return g_allocBefore(bytes);
}

void countingRelease(void** block, int bytes) { g_releaseBefore(block, bytes); }

struct KernelBytes {
    KernelBytes()
    {
        g_allocBefore = nux_al_mem;
        g_releaseBefore = nux_dal_mem;
        nux_mem_init_func(countingAlloc, countingRelease);
        g_kernelBytes = 0;
    }
    ~KernelBytes() { nux_mem_init_func(g_allocBefore, g_releaseBefore); }
};

}  // namespace spansearch

using namespace spansearch;

// The rasteriser's road along the long outline: the 12 points of the
// default taper and a point every 200th of the way, the stamps walked one
// pixel apart between them. The work of every look-up stays the same from
// 1,000 to 100,000 spans.
TEST(SplineSpanSearch, WorkPerPointDoesNotGrowWithTheSpline)
{
    struct Run {
        int spans;
        uint64_t lookUps, spansSolved, boxes, stamps;
        int64_t kernelBytes;
    };
    std::vector<Run> runs;
    for (int n : {1000, 10000, 100000}) {
        SCOPED_TRACE(n);
        const krNUX::nuxCompactSpline s = makeSpline(outline(n), 1);
        kr::Reference<InterpolationSpline> spline = new InterpolationSpline(s);
        spline->setParamIncremental(true);
        kr::Reference<SplineInterpolate2D> walk = new SplineInterpolate2D(spline);
        std::vector<double> params = {0.0, 0.05, 0.1, 0.15, 0.2, 0.25, 0.75, 0.8, 0.85, 0.9, 0.95, 1.0};
        for (int i = 1; i < 200; ++i)
            params.push_back(i / 200.0);
        std::sort(params.begin(), params.end());
        Run r{n, 0, 0, 0, 0, 0};
        {
            KernelBytes bytes;
            for (size_t i = 0; i < params.size(); ++i) {
                walk->add_point(at(s, params[i]));
                ilXYobj out;
                while (walk->interpolate(1.0f, out, nullptr))
                    ++r.stamps;
            }
            r.kernelBytes = g_kernelBytes;
        }
        // The kernel's tables of the spline are made once (a few dozen
        // bytes a span); past them a point asks for next to nothing.
        const double points = double(params.size());
        EXPECT_LE(double(r.kernelBytes), 64.0 * n + 4096.0 * points) << "kernel bytes";
        const SplineSpanSearch::Work w = spline->searchWork();
        r.lookUps = w.queries;
        r.spansSolved = w.spans;
        r.boxes = w.boxes;
        // The first point of a closed stroke is found by the local search.
        EXPECT_GE(r.lookUps + 1, params.size());
        EXPECT_LE(double(r.spansSolved) / points, 24.0) << "spans solved a point";
        EXPECT_LE(double(r.boxes) / points, 40.0 * std::log2(double(n))) << "boxes a point";
        // The whole way round was stamped: the outline is about 700 long.
        EXPECT_GT(r.stamps, 600u);
        runs.push_back(r);
    }
    // Per point the work of the longest spline is within a small factor of
    // the shortest's: bounded, not growing with the spans.
    ASSERT_EQ(runs.size(), 3u);
    const auto perPoint = [](const Run& r) { return double(r.spansSolved) / double(std::max<uint64_t>(r.lookUps, 1)); };
    EXPECT_LE(perPoint(runs.back()), 2.0 * perPoint(runs.front()) + 4.0);
}

// The look-ups against the kernel's whole-curve road, point by point:
// random strokes of every kind, each walked with and without the stroke's
// forward hint, their points on, at the knots of, near and away from the
// spline. KR_SPAN_SEARCH_SEEDS=N runs N strokes instead of the quick set.
TEST(SplineSpanSearch, AnswersWhatTheWholeCurveSearchAnswers)
{
    const int seeds = seedCount(60);
    int compared = 0, differ = 0, ties = 0;
    for (int seed = 1; seed <= seeds; ++seed) {
        std::mt19937 rng{unsigned(seed)};
        const spansearch::Stroke stroke = randomStroke(rng);
        const krNUX::nuxCompactSpline s = makeSpline(stroke.cvs, stroke.degree);
        const std::vector<ilXYobj> points = strokePoints(s, rng);
        for (bool incremental : {true, false}) {
            kr::Reference<InterpolationSpline> fast = new InterpolationSpline(s);
            fast->setParamIncremental(incremental);
            WholeRoad whole(s);
            for (size_t i = 0; i < points.size(); ++i) {
                const double want = whole.arc(points[i], fast->param(), fast->arcPosition(), incremental);
                const double got = fast->pointToArcLength(points[i]);
                ++compared;
                if (got != want && (equallyNear(whole, points[i], got, want) || tiedAt(whole, points[i]))) {
                    if (stroke.kind != std::string("straight with repeats"))
                        ++ties;
                } else if (got != want) {
                    ++differ;
                    ADD_FAILURE() << "seed " << seed << " (" << stroke.kind << ", degree " << stroke.degree
                                  << ", " << (incremental ? "forward" : "anywhere") << "), point " << i << " ("
                                  << points[i].x << ", " << points[i].y << "): " << got << " against " << want;
                }
                ilXYobj scratch;
                fast->getCurrentPoint(got, scratch);
            }
        }
    }
    EXPECT_EQ(differ, 0) << "of " << compared;
    // Ties are the exceptions, not the rule: a crossing, a seam, a knot.
    EXPECT_LE(ties, compared / 10) << "of " << compared;
}

// The span search alone against nux_cls_pt_bs and nux_crvd_fs_bs.
TEST(SplineSpanSearch, NearestPointAndArcLengthAsTheKernelsWholeSplineQueries)
{
    const int seeds = seedCount(60);
    int looked = 0, ties = 0;
    for (int seed = 1; seed <= seeds; ++seed) {
        std::mt19937 rng(unsigned(seed) * 7919u);
        const spansearch::Stroke stroke = randomStroke(rng);
        const krNUX::nuxCompactSpline s = makeSpline(stroke.cvs, stroke.degree);
        krNUX::nuxCompactSpline a(s), b(s);
        NUX_SPLINE* fastBs = static_cast<NUX_SPLINE*>(static_cast<void*>(a.toNUX()));
        NUX_SPLINE* wholeBs = static_cast<NUX_SPLINE*>(static_cast<void*>(b.toNUX()));
        kr::Reference<krNUX::NUXShared> keepFast = new krNUX::NUXShared(fastBs);
        kr::Reference<krNUX::NUXShared> keepWhole = new krNUX::NUXShared(wholeBs);
        int count = 0;
        nux_len_bs(wholeBs, 1e-6, &count);
        SplineSpanSearch search(fastBs, 1e-6);
        for (const ilXYobj& p : strokePoints(s, rng)) {
            ++looked;
            const double P[3] = {p.x, p.y, 0.0};
            double t0 = -1, t1 = -1;
            int err = 0;
            ASSERT_EQ(search.nearest(P, &t0), nux_cls_pt_bs(wholeBs, P, &t1, &err)) << "seed " << seed;
            const double arc0 = search.arcLengthTo(t0), arc1 = nux_crvd_fs_bs(wholeBs, t1, 1e-6, &err);
            if (t0 == t1 && arc0 == arc1)
                continue;
            // Else only another of equally near points, as the whole search
            // picks among them by the order its sort leaves them in.
            double A[4] = {0, 0, 0, 0}, B[4] = {0, 0, 0, 0};
            s.eval(t0, A);
            s.eval(t1, B);
            const double d0 = std::hypot(A[0] - P[0], A[1] - P[1]), d1 = std::hypot(B[0] - P[0], B[1] - P[1]);
            EXPECT_NEAR(d0, d1, 1e-9 * (1 + d1)) << "seed " << seed << " (" << stroke.kind << ") at " << p.x << ", "
                                                 << p.y << ": " << t0 << " against " << t1;
            // Overlapping runs tie everywhere; elsewhere ties are rare.
            if (stroke.kind != std::string("straight with repeats"))
                ++ties;
        }
    }
    EXPECT_LE(ties, looked / 10) << "of " << looked;
}

// Asking the last answer's span first answers what the search in order
// answers, to the bit, point after point: of points exactly as near (a
// closed stroke's seam, the knot two spans share, runs that overlap) the
// one that search meets first. Random strokes of every kind, long closed
// outlines whose seam joins the first and the last of many runs, each
// stroke's points in order and scattered.
TEST(SplineSpanSearch, TheLastAnswersSpanFirstAnswersAsTheSearchInOrder)
{
    const int seeds = seedCount(60);
    int looked = 0, jumps = 0;
    for (int seed = 1; seed <= seeds + 4; ++seed) {
        std::mt19937 rng(unsigned(seed) * 104729u);
        const spansearch::Stroke stroke =
            seed <= seeds ? randomStroke(rng) : spansearch::Stroke{"long outline", outline(40 + 50 * (seed - seeds)), 3};
        const krNUX::nuxCompactSpline s = makeSpline(stroke.cvs, stroke.degree);
        krNUX::nuxCompactSpline a(s), b(s);
        NUX_SPLINE* fastBs = static_cast<NUX_SPLINE*>(static_cast<void*>(a.toNUX()));
        NUX_SPLINE* orderBs = static_cast<NUX_SPLINE*>(static_cast<void*>(b.toNUX()));
        kr::Reference<krNUX::NUXShared> keepFast = new krNUX::NUXShared(fastBs);
        kr::Reference<krNUX::NUXShared> keepOrder = new krNUX::NUXShared(orderBs);
        SplineSpanSearch fast(fastBs, 1e-6), inOrder(orderBs, 1e-6);
        std::vector<ilXYobj> points = strokePoints(s, rng);
        // The seam and the ends, from either side, then the points again
        // scattered.
        for (const double u : {1.0, 0.0, 1.0, 0.5, 0.0})
            points.push_back(at(s, u));
        const size_t n = points.size();
        for (size_t i = 0; i < n; ++i)
            points.push_back(points[(i * 7 + 3) % n]);
        double before = -1;
        for (const ilXYobj& p : points) {
            ++looked;
            const double P[3] = {p.x, p.y, 0.0};
            double t0 = -1, t1 = -1;
            const int r0 = fast.nearest(P, &t0), r1 = inOrder.nearestInOrder(P, &t1);
            ASSERT_EQ(r0, r1) << "seed " << seed;
            ASSERT_EQ(t0, t1) << "seed " << seed << " (" << stroke.kind << ") at " << p.x << ", " << p.y;
            ASSERT_EQ(fastBs->node ? *fastBs->node->t : 0.0, orderBs->node ? *orderBs->node->t : 0.0);
            jumps += before >= 0 && std::fabs(t0 - before) > 0.25 ? 1 : 0;
            before = t0;
        }
        EXPECT_GT(fast.work().queries, 0u);
    }
    // The scattered points moved the last answer far along the strokes.
    EXPECT_GT(jumps, looked / 20) << "of " << looked;
}
