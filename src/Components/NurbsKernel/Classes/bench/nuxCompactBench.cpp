// Compact spline and surface evaluation beside OpenCASCADE on the same
// curves, surfaces and parameters, and the packet write and read of kernel
// objects.
//
// Surfaces (first argument): 0 a bicubic of 20 x 20 spans, 1 a biquintic
// of 10 x 10 spans, 2 a rational biquadratic sphere. Orders (second): 0 the
// point, 1 with first derivatives, 2 with second derivatives, 3 the point
// and the unit normal. Parameters (third): 0 a 64 x 64 grid walked row by
// row, 1 4096 pairs at random. Every iteration evaluates 4096 parameters.
//
// The kernel's side: the compact surface with a context its caller keeps
// (as the tessellation library does), and the kernel's own surface
// evaluator nux_eval_srf_0/1/2. The peer: Geom_BSplineSurface::D0/D1/D2
// (the evaluation its users call on the surface object) and
// GeomAdaptor_Surface, which caches the current bispan in power form: the
// way OpenCASCADE's own algorithms evaluate a surface repeatedly.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "Base/Packet/ReadContext.h"
#include "Base/Packet/Stream.h"
#include "Base/Packet/WriteContext.h"
#include "Base/Utility/String.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/surfaces/nux_srf.h"
#include "NurbsKernel/C/surfaces/nux_srfeval.h"
#include "NurbsKernel/C/topology/nux_topo.h"
#include "NurbsKernel/Classes/nuxCompactSpline.h"
#include "NurbsKernel/Classes/nuxCompactSurface.h"
#include "NurbsKernel/Classes/nuxPackets.h"

#if defined(KR_HAVE_OCCT) && __has_include(<Geom_BSplineSurface.hxx>)
#include <GeomAdaptor_Surface.hxx>
#include <Geom_BSplineCurve.hxx>
#include <Geom_BSplineSurface.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColStd_Array2OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <TColgp_Array2OfPnt.hxx>
#include <gp_Pnt.hxx>
#include <gp_Vec.hxx>
#define NUX_BENCH_OCCT 1
#endif

using namespace krNUX;

namespace {

// Must stay equal to the 64 x 64 points of the grid in finish(): benchmarks add kCount to an index
// to skip the grid and reach the random parameters.
constexpr int kCount = 4096;

// Xorshift generator with a fixed start value, so a run repeats the same parameters. The state
// must not be zero, since shifts and xors would keep it there.
struct Rng {
    uint64_t s = 88172645463325252ULL;
    double next()
    {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        // The shift leaves 53 bits, which a double holds exactly; scaled by 2 to the power -53
        // they give a value in [0, 1), so 1 itself is not returned.
        return (s >> 11) * (1.0 / 9007199254740992.0);
    }
};

// A surface in both forms: knots per direction (all stored ones, the
// extra end knots included), points with weights.
struct SurfaceCase {
    // Degrees mu, mv and knot interval counts nu, nv, empty intervals at repeated knots included:
    // the sphere has nu = 7 for four arcs.
    int mu = 0, mv = 0, nu = 0, nv = 0;
    bool rational = false;
    std::vector<double> uk, vk;   // nu + 2 mu + 1 and nv + 2 mv + 1
    // u runs fastest: point (i, j) starts at (j * (nu + mu) + i) * 4. The coordinates are not
    // multiplied by the weight in the fourth slot.
    std::vector<double> pts;      // (nu + mu)(nv + mv) points of 4 values
    nuxCompactSurface compact;
    nux_surface* kernel = nullptr;
    // Indices 0 to 4095 hold the grid, 4096 to 8191 the random pairs; u[k] and v[k] belong
    // together.
    std::vector<double> u, v;     // grid and random parameters, 2 x kCount
};

// Uniform knots with both ends repeated m + 1 times, n + 2m + 1 in all. For m = 3 and n = 20 that
// is 27 values: 0 four times, 1 to 19, 20 four times.
std::vector<double> clamped(int m, int n)
{
    std::vector<double> k;
    for (int i = -m; i <= n + m; ++i)
        k.push_back(i < 0 ? 0.0 : (i > n ? n : i));
    return k;
}

// Turns the raw knots and points into both evaluated forms and then draws the parameters. The
// sizes go in first, the data next, and toNUX follows, so the kernel surface is built from the
// completed compact one.
void finish(SurfaceCase& c)
{
    c.compact.initialize(c.nu, c.nv, c.mu, c.mv, 0, 0, 3, c.rational);
    for (int i = -c.mu; i <= c.nu + c.mu; ++i)
        c.compact.knotU(i) = c.uk[static_cast<size_t>(i + c.mu)];
    for (int j = -c.mv; j <= c.nv + c.mv; ++j)
        c.compact.knotV(j) = c.vk[static_cast<size_t>(j + c.mv)];
    const int cu = c.nu + c.mu, cv = c.nv + c.mv;
    // dimh decides how many of the four stored values are copied; with three of them the weight
    // stays behind.
    for (int j = 0; j < cv; ++j)
        for (int i = 0; i < cu; ++i)
            for (int q = 0; q < c.compact.dimh; ++q)
                c.compact.CV(i, j)[q] = c.pts[static_cast<size_t>((j * cu + i) * 4 + q)];
    c.compact.modified();
    c.compact.setReallyRational(1e-8);
    c.kernel = c.compact.toNUX();
    double ul, uh, vl, vh;
    c.compact.getUDomain(ul, uh);
    c.compact.getVDomain(vl, vh);
    // Dividing by 63 puts the first and last samples on the domain ends, so the grid covers the
    // borders and the sphere's poles too. The inner loop moves u, so neighbouring samples often
    // share a span.
    for (int j = 0; j < 64; ++j)
        for (int i = 0; i < 64; ++i) {
            c.u.push_back(ul + (uh - ul) * i / 63.0);
            c.v.push_back(vl + (vh - vl) * j / 63.0);
        }
    // A new generator per case starts from the same value, so the cases get the same fractions of
    // their domains.
    Rng r;
    for (int k = 0; k < kCount; ++k) {
        c.u.push_back(ul + (uh - ul) * r.next());
        c.v.push_back(vl + (vh - vl) * r.next());
    }
}

SurfaceCase makeSurface(int which)
{
    SurfaceCase c;
    if (which == 2) {
        // Sphere of radius 1: a full circle of four quarter arcs in u, a
        // half circle of two in v.
        c.mu = c.mv = 2;
        c.rational = true;
        const double h = std::sqrt(0.5);
        // Nine control points for four arcs, since neighbours share an end point: the even entries
        // lie on the circle, the odd ones are the corners of the surrounding square with weight
        // cos 45 degrees.
        const double cx[9] = {1, 1, 0, -1, -1, -1, 0, 1, 1}, cy[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
        const double cw[9] = {1, h, 1, h, 1, h, 1, h, 1};
        // The half circle from pole to pole as radius and height: the radius is 0 at both ends, so
        // the whole first and last rows of points fall together on a pole.
        const double sr[5] = {0, 1, 1, 1, 0}, sz[5] = {-1, -1, 0, 1, 1}, sw[5] = {1, h, 1, h, 1};
        // Knots as spans: u on [0, 4] in quarters, v on [0, 2] in halves.
        c.uk = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4};
        c.vk = {0, 0, 0, 1, 1, 2, 2, 2};
        // 12 knots give nu = 12 - 4 - 1 = 7 and 7 + 2 = 9 points; 8 knots give nv = 3 and 5
        // points, matching the tables above.
        c.nu = static_cast<int>(c.uk.size()) - 2 * c.mu - 1;
        c.nv = static_cast<int>(c.vk.size()) - 2 * c.mv - 1;
        // A surface of revolution as a tensor product: the profile radius scales the circle's x
        // and y, the height is taken as it is, and the two weights are multiplied. Corner point i
        // = 1, j = 1 gets (1, 1, -1) with weight 0.5.
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 9; ++i) {
                c.pts.push_back(cx[i] * sr[j]);
                c.pts.push_back(cy[i] * sr[j]);
                c.pts.push_back(sz[j]);
                c.pts.push_back(cw[i] * sw[j]);
            }
    } else {
        c.mu = c.mv = which == 0 ? 3 : 5;
        c.nu = c.nv = which == 0 ? 20 : 10;
        c.uk = clamped(c.mu, c.nu);
        c.vk = clamped(c.mv, c.nv);
        for (int j = 0; j < c.nv + c.mv; ++j)
            for (int i = 0; i < c.nu + c.mu; ++i) {
                c.pts.push_back(i);
                c.pts.push_back(j + 0.1 * std::sin(i));
                c.pts.push_back(std::sin(0.7 * i) * std::cos(0.5 * j));
                c.pts.push_back(1.0);
            }
    }
    finish(c);
    return c;
}

// The first call builds all three cases, whichever is asked for, and later calls return the same
// objects. The index is not checked and must be 0, 1 or 2.
SurfaceCase& surface(int which)
{
    static SurfaceCase cases[3] = {makeSurface(0), makeSurface(1), makeSurface(2)};
    return cases[which];
}

void BM_Srf_compact(benchmark::State& state)
{
    nux_init();
    SurfaceCase& c = surface(static_cast<int>(state.range(0)));
    const int order = static_cast<int>(state.range(1));
    const size_t off = state.range(2) ? kCount : 0;
    // Taken before the timed loop and returned after it, so obtaining it is not part of the
    // measurement and the same context serves all evaluations of the run.
    nuxCompactSurfaceEval* ctx = getSurfaceEvalCtx(&c.compact);
    double r[6][3], N[3];
    for (auto _ : state) {
        for (size_t k = 0; k < kCount; ++k) {
            const double u = c.u[off + k], v = c.v[off + k];
            switch (order) {
            case 0:
                c.compact.eval(ctx, u, v, r[0]);
                break;
            case 1:
                c.compact.eval(ctx, u, v, r[0], r[1], r[2]);
                break;
            case 2:
                c.compact.eval(ctx, u, v, r[0], r[1], r[2], r[3], r[4], r[5]);
                break;
            default:
                c.compact.evalNormal(ctx, u, v, r[0], N);
                break;
            }
            // Makes the compiler treat the results as used; otherwise it could drop evaluations
            // whose output nobody reads.
            benchmark::DoNotOptimize(r);
            benchmark::DoNotOptimize(N);
        }
    }
    returnSurfaceEvalCtx(ctx);
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Srf_kernel(benchmark::State& state)
{
    nux_init();
    SurfaceCase& c = surface(static_cast<int>(state.range(0)));
    const int order = static_cast<int>(state.range(1));
    const size_t off = state.range(2) ? kCount : 0;
    double r[6][3], N[3];
    for (auto _ : state) {
        for (size_t k = 0; k < kCount; ++k) {
            const double u = c.u[off + k], v = c.v[off + k];
            switch (order) {
            case 0:
                nux_eval_srf_0(u, v, c.kernel, r[0]);
                break;
            case 1:
                nux_eval_srf_1(u, v, c.kernel, r[0], r[1], r[2]);
                break;
            case 2:
                nux_eval_srf_2(u, v, c.kernel, r[0], r[1], r[2], r[3], r[4], r[5]);
                break;
            default:
                nux_eval2_0normal(u, v, c.kernel, 1, r[0], N);
                break;
            }
            benchmark::DoNotOptimize(r);
            benchmark::DoNotOptimize(N);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// Starts with an arrow because it is appended to a BENCHMARK(...) expression. The product of 3
// surfaces, 4 orders and 2 parameter sets registers 24 runs per function, in the order that
// range(0), range(1) and range(2) read them.
#define NUX_SRF_ARGS                                                                                        \
    ->ArgsProduct({{0, 1, 2}, {0, 1, 2, 3}, {0, 1}})

BENCHMARK(BM_Srf_compact) NUX_SRF_ARGS;
BENCHMARK(BM_Srf_kernel) NUX_SRF_ARGS;

#ifdef NUX_BENCH_OCCT

// Rebuilds the case from the same raw points and knots in OpenCASCADE's form: arrays counted from
// 1, and distinct knots with multiplicities instead of a repeated list.
Handle(Geom_BSplineSurface) occSurface(const SurfaceCase& c)
{
    const int cu = c.nu + c.mu, cv = c.nv + c.mv;
    TColgp_Array2OfPnt poles(1, cu, 1, cv);
    TColStd_Array2OfReal weights(1, cu, 1, cv);
    for (int j = 0; j < cv; ++j)
        for (int i = 0; i < cu; ++i) {
            const double* p = &c.pts[static_cast<size_t>((j * cu + i) * 4)];
            poles.SetValue(i + 1, j + 1, gp_Pnt(p[0], p[1], p[2]));
            weights.SetValue(i + 1, j + 1, p[3]);
        }
    // Collapses runs of equal neighbours, so the input must be sorted. The exact comparison works
    // because repeated knots are written as the same value. The sphere's u knots become 0, 1, 2,
    // 3, 4 with multiplicities 3, 2, 2, 2, 3; their sum of 12 is 9 poles + degree 2 + 1.
    auto distinct = [](const std::vector<double>& k, std::vector<double>& v, std::vector<int>& m) {
        for (double x : k)
            if (v.empty() || x != v.back()) {
                v.push_back(x);
                m.push_back(1);
            } else {
                ++m.back();
            }
    };
    std::vector<double> uv, vv;
    std::vector<int> um, vm;
    distinct(c.uk, uv, um);
    distinct(c.vk, vv, vm);
    TColStd_Array1OfReal uk(1, static_cast<int>(uv.size())), vk(1, static_cast<int>(vv.size()));
    TColStd_Array1OfInteger umu(1, static_cast<int>(uv.size())), vmu(1, static_cast<int>(vv.size()));
    for (size_t i = 0; i < uv.size(); ++i) {
        uk.SetValue(static_cast<int>(i) + 1, uv[i]);
        umu.SetValue(static_cast<int>(i) + 1, um[i]);
    }
    for (size_t i = 0; i < vv.size(); ++i) {
        vk.SetValue(static_cast<int>(i) + 1, vv[i]);
        vmu.SetValue(static_cast<int>(i) + 1, vm[i]);
    }
    if (c.rational)
        return new Geom_BSplineSurface(poles, weights, uk, vk, umu, vmu, c.mu, c.mv);
    return new Geom_BSplineSurface(poles, uk, vk, umu, vmu, c.mu, c.mv);
}

template <class S>
void occLoop(benchmark::State& state, const S& s, const SurfaceCase& c)
{
    const int order = static_cast<int>(state.range(1));
    const size_t off = state.range(2) ? kCount : 0;
    gp_Pnt p;
    gp_Vec du, dv, duu, dvv, duv;
    double N[3];
    for (auto _ : state) {
        for (size_t k = 0; k < kCount; ++k) {
            const double u = c.u[off + k], v = c.v[off + k];
            switch (order) {
            case 0:
                s.D0(u, v, p);
                break;
            case 1:
                s.D1(u, v, p, du, dv);
                break;
            case 2:
                s.D2(u, v, p, du, dv, duu, dvv, duv);
                break;
            default: {
                // The normal as OpenCASCADE's users make it from D1.
                s.D1(u, v, p, du, dv);
                gp_Vec n = du.Crossed(dv);
                const double l = n.Magnitude();
                // Where du or dv vanishes, as du does at the sphere's poles, the cross product has
                // no direction; the test avoids a division by zero.
                if (l > 0) {
                    N[0] = n.X() / l;
                    N[1] = n.Y() / l;
                    N[2] = n.Z() / l;
                }
                break;
            }
            }
            benchmark::DoNotOptimize(p);
            benchmark::DoNotOptimize(du);
            benchmark::DoNotOptimize(duv);
            benchmark::DoNotOptimize(N);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Srf_occ(benchmark::State& state)
{
    SurfaceCase& c = surface(static_cast<int>(state.range(0)));
    Handle(Geom_BSplineSurface) s = occSurface(c);
    occLoop(state, *s, c);
}

void BM_Srf_occadaptor(benchmark::State& state)
{
    SurfaceCase& c = surface(static_cast<int>(state.range(0)));
    Handle(Geom_BSplineSurface) s = occSurface(c);
    // One adaptor serves the whole loop, so its cached span carries over from one parameter to the
    // next: grid order can profit from that, random order much less.
    GeomAdaptor_Surface a(s);
    occLoop(state, a, c);
}

BENCHMARK(BM_Srf_occ) NUX_SRF_ARGS;
BENCHMARK(BM_Srf_occadaptor) NUX_SRF_ARGS;

#endif

// ---- Curves: 0 a 3D cubic of 100 spans, 1 a rational circle of four
// quadratic arcs; orders 0 (point), 1 (D1), 2 (D2); 4096 random
// parameters per iteration. ----

struct CurveCase {
    int m = 0;
    bool rational = false;
    std::vector<double> knots; // stored, extra end knots included
    std::vector<double> pts;   // 4 values each
    nuxCompactSpline compact;
    std::vector<double> t;
};

CurveCase makeCurve(int which)
{
    CurveCase c;
    if (which == 0) {
        c.m = 3;
        c.knots = clamped(3, 100);
        for (int j = 0; j < 103; ++j) {
            c.pts.push_back(j);
            c.pts.push_back(std::sin(0.3 * j));
            c.pts.push_back(std::cos(0.2 * j));
            c.pts.push_back(1.0);
        }
    } else {
        c.m = 2;
        c.rational = true;
        c.knots = {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 4};
        const double h = std::sqrt(0.5);
        const double cx[9] = {1, 1, 0, -1, -1, -1, 0, 1, 1}, cy[9] = {0, 1, 1, 1, 0, -1, -1, -1, 0};
        for (int j = 0; j < 9; ++j) {
            c.pts.push_back(cx[j]);
            c.pts.push_back(cy[j]);
            c.pts.push_back(0.0);
            c.pts.push_back(j % 2 ? h : 1.0);
        }
    }
    // Inverts the count of n + 2m + 1 knots: the cubic's 107 knots give 100, the circle's 12 give
    // 7. There are n + m points, here 103 and 9.
    const int n = static_cast<int>(c.knots.size()) - 2 * c.m - 1;
    c.compact.initialize(n, c.m, 0, 3, c.rational);
    for (int i = -c.m; i <= n + c.m; ++i)
        c.compact.knot(i) = c.knots[static_cast<size_t>(i + c.m)];
    for (int j = 0; j < n + c.m; ++j)
        for (int q = 0; q < c.compact.dimh; ++q)
            c.compact.CV(j)[q] = c.pts[static_cast<size_t>(j * 4 + q)];
    c.compact.modified();
    c.compact.setReallyRational(1e-8);
    double lo, hi;
    c.compact.getDomain(lo, hi);
    Rng r;
    for (int k = 0; k < kCount; ++k)
        c.t.push_back(lo + (hi - lo) * r.next());
    return c;
}

CurveCase& curve(int which)
{
    static CurveCase cases[2] = {makeCurve(0), makeCurve(1)};
    return cases[which];
}

// The pooled convenience forms: one context from the pool per call.
void BM_Crv_compact(benchmark::State& state)
{
    nux_init();
    CurveCase& c = curve(static_cast<int>(state.range(0)));
    const int order = static_cast<int>(state.range(1));
    double P[3], D1[3], D2[3];
    for (auto _ : state) {
        for (double t : c.t) {
            if (order == 0)
                c.compact.eval(t, P);
            else if (order == 1)
                c.compact.eval(t, P, D1);
            else
                c.compact.eval(t, P, D1, D2);
            benchmark::DoNotOptimize(P);
            benchmark::DoNotOptimize(D1);
            benchmark::DoNotOptimize(D2);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// A context the caller keeps, as the tessellation library does.
void BM_Crv_compactctx(benchmark::State& state)
{
    nux_init();
    CurveCase& c = curve(static_cast<int>(state.range(0)));
    const int order = static_cast<int>(state.range(1));
    // Compared with BM_Crv_compact the calls differ just in this context, so the gap between the
    // two results shows what keeping one saves.
    nuxCompactSplineEval* ctx = getSplineEvalCtx(&c.compact);
    double P[3], D1[3], D2[3];
    for (auto _ : state) {
        for (double t : c.t) {
            if (order == 0)
                c.compact.eval(ctx, t, P);
            else if (order == 1)
                c.compact.eval(ctx, t, P, D1);
            else
                c.compact.eval(ctx, t, P, D1, D2);
            benchmark::DoNotOptimize(P);
            benchmark::DoNotOptimize(D1);
            benchmark::DoNotOptimize(D2);
        }
    }
    returnSplineEvalCtx(ctx);
    state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK(BM_Crv_compact)->ArgsProduct({{0, 1}, {0, 1, 2}});
BENCHMARK(BM_Crv_compactctx)->ArgsProduct({{0, 1}, {0, 1, 2}});

#ifdef NUX_BENCH_OCCT

// Geom_BSplineCurve::D0/D1/D2 on the curve object.
void BM_Crv_occ(benchmark::State& state)
{
    CurveCase& c = curve(static_cast<int>(state.range(0)));
    const int order = static_cast<int>(state.range(1));
    const int np = static_cast<int>(c.pts.size() / 4);
    TColgp_Array1OfPnt poles(1, np);
    TColStd_Array1OfReal weights(1, np);
    for (int j = 0; j < np; ++j) {
        poles.SetValue(j + 1, gp_Pnt(c.pts[j * 4], c.pts[j * 4 + 1], c.pts[j * 4 + 2]));
        weights.SetValue(j + 1, c.pts[j * 4 + 3]);
    }
    // The same collapse of repeated knots as in occSurface(). The cubic's 107 knots become 101
    // values, with multiplicity 4 at the ends and 1 inside.
    std::vector<double> kv;
    std::vector<int> km;
    for (double x : c.knots)
        if (kv.empty() || x != kv.back()) {
            kv.push_back(x);
            km.push_back(1);
        } else {
            ++km.back();
        }
    TColStd_Array1OfReal knots(1, static_cast<int>(kv.size()));
    TColStd_Array1OfInteger mults(1, static_cast<int>(kv.size()));
    for (size_t i = 0; i < kv.size(); ++i) {
        knots.SetValue(static_cast<int>(i) + 1, kv[i]);
        mults.SetValue(static_cast<int>(i) + 1, km[i]);
    }
    Handle(Geom_BSplineCurve) g = c.rational ? new Geom_BSplineCurve(poles, weights, knots, mults, c.m)
                                             : new Geom_BSplineCurve(poles, knots, mults, c.m);
    gp_Pnt p;
    gp_Vec v1, v2;
    for (auto _ : state) {
        for (double t : c.t) {
            if (order == 0)
                g->D0(t, p);
            else if (order == 1)
                g->D1(t, p, v1);
            else
                g->D2(t, p, v1, v2);
            benchmark::DoNotOptimize(p);
            benchmark::DoNotOptimize(v1);
            benchmark::DoNotOptimize(v2);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

BENCHMARK(BM_Crv_occ)->ArgsProduct({{0, 1}, {0, 1, 2}});

#endif

// ---- Packets: 10^4 compact splines, a shell of 100 faces, written to and
// read from a binary packet file in a private temporary folder. ----

class Registry : public ioPacketRegistry {
public:
    // idsFromFile is false for writing and true for reading. r may be null at construction;
    // readFile() fills m_reader in later.
    Registry(bool idsFromFile, ReadInterface* r) : ioPacketRegistry(idsFromFile), m_reader(r) {}
    void registerAllTypes() override { registerPackets(m_reader, *this); }
    ReadInterface* m_reader;
};

struct TempFile {
    std::string dir, path;
    TempFile()
    {
        const char* base = std::getenv("TMPDIR");
        dir = std::string(base && *base ? base : "/tmp") + "/nuxbenchXXXXXX";
        // mkdtemp overwrites the six X characters in place, so it needs the string's writable
        // buffer. On failure dir becomes empty, which tells the destructor to remove nothing.
        if (!::mkdtemp(dir.data()))
            dir.clear();
        path = dir + "/objects.pf";
    }
    ~TempFile()
    {
        // The overload with an error code reports a failed removal without throwing, which matters
        // in a destructor.
        std::error_code ec;
        if (!dir.empty())
            std::filesystem::remove_all(dir, ec);
    }
};

template <class F>
void writeFile(const std::string& path, F body)
{
    Registry reg(false, nullptr);
    ioBufferedStreamOutput out;
    out.openFile(krString::IString(path.c_str(), krString::UTF8Encoding));
    ioWriteContext* c = ioWriteContextAlloc(out, ioWriteBinary, &reg);
    c->writePacketRegistry(true);
    c->startFile();
    {
        // The block ends the interface's life before its context is finished and deleted.
        WriteInterface w(*c);
        body(w);
    }
    c->endFile();
    delete c;
    out.close();
}

// Reads the file and hands each object defined to release.
template <class F>
void readFile(const std::string& path, F release)
{
    ioBufferedStreamInput in;
    in.openFile(krString::IString(path.c_str(), krString::UTF8Encoding));
    Registry reg(true, nullptr);
    ioReadContext* c = ioReadContextAlloc(in, &reg);
    {
        ReadInterface r(*c);
        // The context needs the registry and the reader needs the context, so the registry starts
        // with a null reader and gets it here, before the file is read.
        reg.m_reader = &r;
        c->readFile(r);
        // Called while the context still exists, because release looks objects up in it by
        // reference number.
        release(*c);
    }
    delete c;
    in.close();
}

std::vector<nuxCompactSpline>& splines()
{
    // Built once and kept, so the addresses handed to getReference stay the same. Even entries
    // copy the cubic, odd ones the circle.
    static std::vector<nuxCompactSpline> v = [] {
        std::vector<nuxCompactSpline> out;
        for (int i = 0; i < 10000; ++i)
            out.push_back(curve(i % 2).compact);
        return out;
    }();
    return v;
}

nux_shell* shell100()
{
    static nux_shell* sh = [] {
        nux_face* first = nullptr;
        nux_face* last = nullptr;
        for (int i = 0; i < 100; ++i) {
            nux_surface* s = surface(0).compact.toNUX();
            nux_face* f = nux_bld_face(nullptr, last, nullptr, s, 0, 0, nux_bld_srf_bnd(s, 1));
            if (!first)
                first = f;
            last = f;
        }
        return nux_bld_sh(nullptr, nullptr, nullptr, 0, first);
    }();
    return sh;
}

void BM_Packet_WriteCompactSplines(benchmark::State& state)
{
    nux_init();
    TempFile tmp;
    std::vector<nuxCompactSpline>& v = splines();
    for (auto _ : state)
        writeFile(tmp.path, [&](WriteInterface& w) {
            for (const nuxCompactSpline& s : v)
                w.writeNUXCompactSpline(&s);
        });
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size()));
}

void BM_Packet_ReadCompactSplines(benchmark::State& state)
{
    nux_init();
    TempFile tmp;
    std::vector<nuxCompactSpline>& v = splines();
    // Filled by the one write ahead of the timed loop; the numbers stay valid for all reads, since
    // the file does not change.
    std::vector<int> numbers;
    writeFile(tmp.path, [&](WriteInterface& w) {
        // By reference, since getReference is asked with the address of the object written; loop
        // copies could all have the same address.
        for (const nuxCompactSpline& s : v) {
            w.writeNUXCompactSpline(&s);
            numbers.push_back(w.writeContext.getReference(&s));
        }
    });
    for (auto _ : state)
        readFile(tmp.path, [&](ioReadContext& c) {
            // The objects read belong to the caller, so they are deleted here. This is inside the
            // timed loop, so the read figure includes freeing 10000 splines.
            for (int n : numbers)
                delete static_cast<nuxCompactSpline*>(c.getReferenceDefinition(n));
        });
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(v.size()));
}

void BM_Packet_WriteShell(benchmark::State& state)
{
    nux_init();
    TempFile tmp;
    nux_shell* sh = shell100();
    for (auto _ : state)
        writeFile(tmp.path, [&](WriteInterface& w) { w.writeNUXShell(sh); });
    state.SetItemsProcessed(state.iterations() * 100);
}

void BM_Packet_ReadShell(benchmark::State& state)
{
    nux_init();
    TempFile tmp;
    nux_shell* sh = shell100();
    int number = 0;
    writeFile(tmp.path, [&](WriteInterface& w) {
        w.writeNUXShell(sh);
        number = w.writeContext.getReference(sh);
    });
    for (auto _ : state)
        readFile(tmp.path, [&](ioReadContext& c) {
            // nux_delete takes the address of the pointer, hence the local variable. Deleting the
            // shell counts towards the read time too.
            void* back = c.getReferenceDefinition(number);
            nux_delete(&back);
        });
    state.SetItemsProcessed(state.iterations() * 100);
}

// Wall-clock time is used so that waiting for the file system counts; CPU time would leave it out.
BENCHMARK(BM_Packet_WriteCompactSplines)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Packet_ReadCompactSplines)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Packet_WriteShell)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Packet_ReadShell)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
