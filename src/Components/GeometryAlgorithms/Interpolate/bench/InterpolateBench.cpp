// A synthetic pen stroke through the point-stream interpolators, beside a
// plain arc-length resampler over std::vector (the peer: what a caller would
// write without the library, with its buffers reserved ahead).
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "GeometryAlgorithms/Interpolate/Interpolate2D.h"
#include "GeometryAlgorithms/TestSupport/AllocationCounter.h"

using krGeom::FltInterpolate2D;
using krGeom::SmoothInterpolate2D;
using krLinear::Point2Flt;

namespace {

constexpr int kSamples = 800;
// Lies inside the range of gaps drawn below, so some segments are shorter than a step and the
// carry across vertices is exercised.
constexpr float kStep = 2.0f;

// Irregular spacing and changing curvature, like a hand-drawn flourish.
const std::vector<Point2Flt>& stroke()
{
    // Built once, on the first call, and shared by the benchmarks, so they all walk the same
    // points. Each benchmark calls stroke before its timed loop, which keeps the generation out of
    // the measurement.
    static const std::vector<Point2Flt> pts = [] {
        std::vector<Point2Flt> p;
        std::mt19937 rng(17);
        std::uniform_real_distribution<float> gap(0.3f, 3.5f), wobble(-0.3f, 0.3f);
        float x = 0.0f, y = 0.0f, heading = 0.0f, s = 0.0f;
        for (int i = 0; i < kSamples; ++i) {
            const float d = gap(rng);
            s += d;
            heading += d * (0.02f + 0.05f * std::sin(s * 0.01f)) + 0.05f * wobble(rng);
            x += d * std::cos(heading);
            y += d * std::sin(heading);
            p.push_back(Point2Flt(x + wobble(rng), y + wobble(rng)));
        }
        return p;
    }();
    return pts;
}

// make is a factory: a walker keeps its position between points, so each iteration needs a new
// one. Its construction is timed, but its allocations are not counted because the counter is read
// afterwards.
template <class Walker>
void runStroke(benchmark::State& state, Walker make)
{
    const std::vector<Point2Flt>& pts = stroke();
    long long outputs = 0, allocationsAfterConstruction = 0;
    for (auto _ : state) {
        kr::Reference<krGeom::Interpolate2D> w = make();
        const long long before = meshbench::allocationStats().count.load();
        Point2Flt out, last(0.0f, 0.0f);
        float param;
        for (const Point2Flt& p : pts) {
            w->add_point(p);
            // Drains the walker before the next point, as the smoothing walker would otherwise
            // overwrite sub-samples it has not used.
            while (w->interpolate(kStep, out, &param)) {
                last = out;
                ++outputs;
            }
        }
        allocationsAfterConstruction += meshbench::allocationStats().count.load() - before;
        benchmark::DoNotOptimize(last);
    }
    state.counters["outputs"] = double(outputs) / double(state.iterations());
    state.counters["allocs_after_construction"] = double(allocationsAfterConstruction) / double(state.iterations());
    // Throughput is per input point, not per output, so walkers that emit different numbers of
    // points stay comparable.
    state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_Stroke_SmoothInterpolate2D(benchmark::State& state)
{
    runStroke(state, [] { return kr::Reference<krGeom::Interpolate2D>(new SmoothInterpolate2D(6, 1.5f, 0.921f)); });
}
BENCHMARK(BM_Stroke_SmoothInterpolate2D);

void BM_Stroke_FltInterpolate2D(benchmark::State& state)
{
    runStroke(state, [] { return kr::Reference<krGeom::Interpolate2D>(new FltInterpolate2D(true)); });
}
BENCHMARK(BM_Stroke_FltInterpolate2D);

// The peer: points equally spaced along the polyline by arc length, the
// stroke gathered first into a reserved std::vector, the output likewise.
void BM_Stroke_StdResample(benchmark::State& state)
{
    const std::vector<Point2Flt>& pts = stroke();
    std::vector<float> in;
    std::vector<float> out;
    // Two floats per point, so the input fits exactly. The output gets room for 1600 points, about
    // twice the 760 that a mean gap of 1.9 and a step of 2 suggest; clear keeps both capacities
    // between iterations.
    in.reserve(2 * kSamples);
    out.reserve(4 * kSamples);
    long long outputs = 0;
    for (auto _ : state) {
        in.clear();
        out.clear();
        for (const Point2Flt& p : pts) {
            in.push_back(p[0]);
            in.push_back(p[1]);
        }
        float carry = 0.0f;
        out.push_back(in[0]);
        out.push_back(in[1]);
        for (size_t i = 2; i + 1 < in.size(); i += 2) {
            const float ax = in[i - 2], ay = in[i - 1], bx = in[i], by = in[i + 1];
            const float dx = bx - ax, dy = by - ay;
            const float len = std::sqrt(dx * dx + dy * dy);
            // A repeated point would divide by zero below; skipping it leaves carry as it was.
            if (len <= 0.0f)
                continue;
            // t is the distance into this segment of the next output. With carry 0.5 and length 4,
            // outputs fall at 1.5 and 3.5, t ends at 5.5 and the new carry is 0.5. With length 1
            // nothing is output and carry grows to 1.5.
            float t = kStep - carry;
            while (t <= len) {
                const float f = t / len;
                out.push_back(ax + f * dx);
                out.push_back(ay + f * dy);
                t += kStep;
            }
            carry = len - (t - kStep);
        }
        outputs += (long long)(out.size() / 2);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["outputs"] = double(outputs) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_Stroke_StdResample);

}  // namespace
