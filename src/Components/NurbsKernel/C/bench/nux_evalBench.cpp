// Evaluation paths of the parametric interface and the recycling stores,
// with the heap allocations made through the kernel's memory hook counted
// per iteration (the evaluation paths promise none for small dimensions).
// The one- and two-parameter objects are small test classes installed on
// the abstract class records, so that only the interface itself is timed.
#include "NurbsKernel/C/objects/nux_env.h"
#include "NurbsKernel/C/curves/nux_eval.h"
#include "NurbsKernel/C/objects/nux_object.h"
#include "NurbsKernel/C/curves/nux_spline.h"
#include "NurbsKernel/C/objects/nux_store.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Times single calls into the evaluation interface and the object stores, and reports how many
// heap allocations each call makes. Two analytic objects, a sine curve and a sphere, supply
// callbacks that are written into the kernel's class records, so calls on them come back to the
// functions below. A counting allocator is installed as the memory hook and raises this running
// total, which is not reset. Each benchmark therefore calls setup first, notes the total, runs its
// loop and has report divide the difference by the iterations.
long long hook_allocs = 0;
// Counts calls, not bytes, and forwards to the default allocator, so the blocks remain a match for
// the default release function installed beside it.
void *counting_alloc(int bytes) {
    ++hook_allocs;
    return nux_al_mem_default(bytes);
}

// The id ties the object to the class record filled in by Classes; dim can be changed per
// benchmark, and the callbacks read it through the void pointer.
struct Curve {
    int id = NUX_POB1_ID;
    int dim = 3;
};

// Component i is sin((i + 1) t), with closed forms for the first and second derivatives. In
// dimension 3 at t = 0 the point is (0, 0, 0) and the first derivative (1, 2, 3).
int curve_eval(double t, void *obj, int, int nder, double **out) {
    const int d = static_cast<Curve *>(obj)->dim;
    for (int k = 0; k <= nder; ++k) {
        // A null slot marks a derivative the caller does not want.
        if (!out[k])
            continue;
        for (int i = 0; i < d; ++i) {
            const double c = i + 1.0;
            out[k][i] = k == 0 ? std::sin(c * t) : k == 1 ? c * std::cos(c * t) : -c * c * std::sin(c * t);
        }
    }
    return 0;
}
int curve_dim(void *obj) { return static_cast<Curve *>(obj)->dim; }
int curve_domain(void *, double *out) {
    out[0] = 0;
    out[1] = 1;
    return 0;
}
int curve_span_count(void *) { return 4; }
// Writes five breakpoints, 0 to 1 in steps of 0.25: one more than curve_span_count returns, with
// ends equal to curve_domain. The three functions must be changed together.
int curve_span_vector(void *, double *t) {
    for (int i = 0; i <= 4; ++i)
        t[i] = 0.25 * i;
    return 5;
}

struct Surface {
    int id = NUX_POB2_ID;
};

int surface_eval(double u, double v, void *, int, int nder, double **out) {
    // A sphere patch; at v = 0 the u partial vanishes.
    const double cu = std::cos(u), su = std::sin(u), cv = std::cos(v), sv = std::sin(v);
    // Rows are the point, u, v, uu, uv and vv. At v = 0 the mixed partial is still (-su, cu, 0),
    // so the normal has a limit there although the u partial is zero.
    const double vals[6][3] = {{cu * sv, su * sv, cv},      {-su * sv, cu * sv, 0}, {cu * cv, su * cv, -sv},
                               {-cu * sv, -su * sv, 0},     {-su * cv, cu * cv, 0}, {-cu * sv, -su * sv, -cv}};
    // Order 0 needs 1 row, order 1 needs 3 and order 2 needs 6.
    const int n = nder >= 2 ? 6 : nder == 1 ? 3 : 1;
    for (int k = 0; k < n; ++k)
        if (out[k])
            for (int i = 0; i < 3; ++i)
                out[k][i] = vals[k][i];
    return 0;
}
int surface_dim(void *) { return 3; }
int surface_domain(void *, double *out) {
    // Both lower bounds come first, then both upper ones: u in [0, 2 pi], v in [0, pi].
    out[0] = 0, out[1] = 0, out[2] = 6.283185307179586, out[3] = 3.141592653589793;
    return 0;
}

struct Classes {
    Classes() {
        // The kernel is initialised before its class records are fetched and changed. The changes
        // last for the rest of the process.
        nux_init();
        NUX_CLASS_RECORD *one = nux_get_class_record(NUX_POB1_ID);
        one->eval.eval1 = curve_eval;
        one->dim = curve_dim;
        one->domain = curve_domain;
        one->span_count.count1 = curve_span_count;
        one->span_vector.vector1 = curve_span_vector;
        NUX_CLASS_RECORD *two = nux_get_class_record(NUX_POB2_ID);
        two->eval.eval2 = surface_eval;
        two->dim = surface_dim;
        two->domain = surface_domain;
        // Installed last, so allocations made during initialisation are not counted.
        nux_mem_init_func(counting_alloc, nux_dal_mem_default);
    }
};

// The static runs the constructor on the first call and makes later calls do nothing, so every
// benchmark can call it.
void setup() { static Classes classes; }

// Needs the total noted before the loop, because earlier runs have already raised it. A rise of
// 2000 over 1000 iterations is shown as 2.
void report(benchmark::State &state, long long before) {
    state.counters["allocs/iter"] =
        benchmark::Counter(static_cast<double>(hook_allocs - before), benchmark::Counter::kAvgIterations);
}

void BM_Eval1Point(benchmark::State &state) {
    setup();
    Curve c;
    double P[3];
    double t = 0;
    const long long before = hook_allocs;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nux_eval1_0(t, &c, P));
        // Steps through the domain and wraps to 0, so that the calls do not all evaluate the same
        // parameter.
        t = t < 1 ? t + 1e-3 : 0;
    }
    report(state, before);
}
BENCHMARK(BM_Eval1Point);

void BM_Eval1TangentCurvature(benchmark::State &state) {
    setup();
    Curve c;
    // The dimension comes from the benchmark argument and must not exceed 16, the size of the
    // three output arrays.
    c.dim = static_cast<int>(state.range(0));
    double P[16], T[16], K[16];
    double t = 0;
    const long long before = hook_allocs;
    for (auto _ : state) {
        benchmark::DoNotOptimize(nux_eval1_0tk(t, &c, 1, P, T, K));
        t = t < 1 ? t + 1e-3 : 0;
    }
    report(state, before);
}
// Dimension 8 leaves the stack scratch: its allocations show here.
BENCHMARK(BM_Eval1TangentCurvature)->Arg(2)->Arg(3)->Arg(8);

// The curve has interior breakpoints at 0.25, 0.5 and 0.75 and is smooth across all of them.
void BM_CurveG1(benchmark::State &state) {
    setup();
    Curve c;
    const long long before = hook_allocs;
    for (auto _ : state)
        benchmark::DoNotOptimize(nux_q_G1(&c));
    report(state, before);
}
BENCHMARK(BM_CurveG1);

void BM_SurfaceNormal(benchmark::State &state) {
    setup();
    Surface s;
    double N[3];
    // Argument 1: at the pole, where the limit normal is formed.
    const double v = state.range(0) ? 0.0 : 1.0;
    const long long before = hook_allocs;
    for (auto _ : state)
        benchmark::DoNotOptimize(nux_eval2_normal(0.5, v, &s, 1, N));
    report(state, before);
}
// Argument 0 evaluates at v = 1, where the u partial has length sin 1, about 0.84, and the normal
// is regular.
BENCHMARK(BM_SurfaceNormal)->Arg(0)->Arg(1);

void BM_BezierStoreGetReturn(benchmark::State &state) {
    setup();
    const long long before = hook_allocs;
    for (auto _ : state) {
        NUX_SPLINE *bs = nux_Bez_get(3, 0, 0, 3);
        benchmark::DoNotOptimize(bs);
        // Returned in the same iteration, so one spline at most is out at a time. An allocation
        // made just on the first get would average out towards 0.
        nux_Bez_ret(&bs);
    }
    report(state, before);
}
BENCHMARK(BM_BezierStoreGetReturn);

void BM_BoxStoreGetReturn(benchmark::State &state) {
    setup();
    const long long before = hook_allocs;
    for (auto _ : state) {
        nux_mmbox *b = nux_get_box(3);
        benchmark::DoNotOptimize(b);
        // The dimension passed back is the one the box was requested with.
        nux_ret_box(&b, 3);
    }
    report(state, before);
}
BENCHMARK(BM_BoxStoreGetReturn);

} // namespace
