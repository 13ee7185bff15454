// Scan conversion of triangles and lines beside a naive reference that tests
// every sample of the primitive's bounding rectangle.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "GeometryAlgorithms/Scan/LineScanConverter.h"
#include "GeometryAlgorithms/Scan/MeshScanConverter.h"

namespace {

// Shape 0: small triangles, 1: large, 2: slivers; 200 of each kind.
std::vector<float> triangles(int shape)
{
    // The seed depends on the shape alone, so each call with the same shape gives the same list.
    // The converter run and the naive run for one argument pair therefore work on identical input.
    std::mt19937 rng(uint32_t(shape + 1));
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<float> t;
    for (int k = 0; k < 200; ++k) {
        const float cx = u(rng), cy = u(rng);
        const float size = shape == 0 ? 0.01f : 0.5f;
        // The first vertex lies in the unit square and the others are offset from it by up to size
        // in the positive direction. With size 0.5 a coordinate can approach 1.5, so the large and
        // sliver sets also exercise clipping at the raster's far border.
        float p[6] = {cx, cy, cx + size * u(rng), cy + size * u(rng) * (shape == 2 ? 0.01f : 1.0f),
                      cx + size * u(rng) * (shape == 2 ? 1.0f : 0.2f), cy + size * u(rng)};
        // The third vertex ends at offset (0.45, 0.01), while the second is at most 0.005 above
        // the first, which leaves a long triangle much thinner than it is wide.
        if (shape == 2) {
            p[4] = cx + size * 0.9f;
            p[5] = cy + size * 0.02f;
        }
        t.insert(t.end(), p, p + 6);
    }
    return t;
}

// data must point to the long long counter of the running benchmark.
void count(void* data, int, int, float, float) { ++*static_cast<long long*>(data); }

// The references report through a callback too, as the converters must;
// kept opaque so the compiler cannot fold it into the loop.
using SampleFn = void (*)(void*, int, int, float, float);
using PixelFn = void (*)(void*, int, int, double, bool);
SampleFn volatile g_sample = count;

// range(0) is the side of the square raster and range(1) the shape. The converter and the
// triangles are made before the timed loop, so only scanning is measured.
void BM_ScanTriangles_kr(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<float> t = triangles(int(state.range(1)));
    long long samples = 0;
    krGeom::MeshScanConverter s(n, n, 0.5f);
    s.setPointSampleCB(count, &samples);
    for (auto _ : state)
        for (size_t k = 0; k < t.size(); k += 6)
            s.scanTriangle(t[k], t[k + 1], t[k + 2], t[k + 3], t[k + 4], t[k + 5]);
    // samples adds up over all iterations; the division gives the count for one pass over the
    // list, comparable with the naive counter.
    state.counters["samples"] = double(samples) / double(state.iterations());
}

void BM_ScanTriangles_naive(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<float> t = triangles(int(state.range(1)));
    long long samples = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < t.size(); k += 6) {
            const float* p = &t[k];
            const float lx = std::fmin(p[0], std::fmin(p[2], p[4])), hx = std::fmax(p[0], std::fmax(p[2], p[4]));
            const float ly = std::fmin(p[1], std::fmin(p[3], p[5])), hy = std::fmax(p[1], std::fmax(p[3], p[5]));
            // The upper bound is clamped because a box can reach past the raster: with n = 256 and
            // hx = 1.2, int(307.2) = 307 becomes 255.
            const int c0 = std::max(0, int(lx * n)), c1 = std::min(n - 1, int(hx * n));
            const int r0 = std::max(0, int(ly * n)), r1 = std::min(n - 1, int(hy * n));
            // Twice the signed area. Both weights are divided by it, so the sign cancels and
            // either winding passes the same test; zero has to be skipped before that division.
            const float area = (p[2] - p[0]) * (p[5] - p[1]) - (p[3] - p[1]) * (p[4] - p[0]);
            if (area == 0.0f)
                continue;
            for (int row = r0; row <= r1; ++row)
                for (int col = c0; col <= c1; ++col) {
                    // Samples sit at pixel centres, the same points the converter uses with its
                    // margin of 0.5.
                    const float x = (col + 0.5f) / n, y = (row + 0.5f) / n;
                    const float b = ((x - p[0]) * (p[5] - p[1]) - (y - p[1]) * (p[4] - p[0])) / area;
                    const float c = ((p[2] - p[0]) * (y - p[1]) - (p[3] - p[1]) * (x - p[0])) / area;
                    // b and c weigh the second and third vertices and 1 - b - c the first. The
                    // comparisons include equality, so a sample exactly on an edge counts.
                    if (b >= 0 && c >= 0 && b + c <= 1)
                        g_sample(&samples, col, row, b, c);
                }
        }
        benchmark::DoNotOptimize(samples);
    }
    state.counters["samples"] = double(samples) / double(state.iterations());
}

void countPixel(void* data, int, int, double, bool) { ++*static_cast<long long*>(data); }
PixelFn volatile g_pixel = countPixel;

// Each segment is the first two vertices of a triangle, hence the step of 6 with only four values
// read.
void BM_ScanLines_kr(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<float> t = triangles(int(state.range(1)));
    long long pixels = 0;
    krGeom::LineScanConverter s(n, n, 0.5f, countPixel, &pixels);
    for (auto _ : state)
        for (size_t k = 0; k < t.size(); k += 6)
            s.scanLine(t[k], t[k + 1], t[k + 2], t[k + 3]);
    state.counters["pixels"] = double(pixels) / double(state.iterations());
}

// The reference: every pixel of the segment's box tested for distance to it.
void BM_ScanLines_naive(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<float> t = triangles(int(state.range(1)));
    long long pixels = 0;
    for (auto _ : state) {
        for (size_t k = 0; k < t.size(); k += 6) {
            const float* p = &t[k];
            const int c0 = std::max(0, int(std::fmin(p[0], p[2]) * n)), c1 = std::min(n - 1, int(std::fmax(p[0], p[2]) * n));
            const int r0 = std::max(0, int(std::fmin(p[1], p[3]) * n)), r1 = std::min(n - 1, int(std::fmax(p[1], p[3]) * n));
            const float dx = p[2] - p[0], dy = p[3] - p[1];
            const float len = std::sqrt(dx * dx + dy * dy);
            for (int row = r0; row <= r1; ++row)
                for (int col = c0; col <= c1; ++col) {
                    const float x = (col + 0.5f) / n - p[0], y = (row + 0.5f) / n - p[1];
                    // The cross product over the length is the distance to the infinite line; the
                    // box limits it to the segment. The length is tested first, so a segment of no
                    // length never divides by zero and reports nothing. The band is one pixel wide
                    // across the line, so at 45 degrees a column can hold two pixels.
                    if (len > 0 && std::fabs(x * dy - y * dx) / len <= 0.5f / n)
                        g_pixel(&pixels, col, row, 0.0, false);
                }
        }
        benchmark::DoNotOptimize(pixels);
    }
    state.counters["pixels"] = double(pixels) / double(state.iterations());
}

// Two raster sides times three shapes make six runs per benchmark. Sharing the macro keeps the
// arguments of a converter and its reference equal.
#define KR_SCAN_ARGS ArgsProduct({{256, 2048}, {0, 1, 2}})->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_ScanTriangles_kr)->KR_SCAN_ARGS;
BENCHMARK(BM_ScanTriangles_naive)->KR_SCAN_ARGS;
BENCHMARK(BM_ScanLines_kr)->KR_SCAN_ARGS;
BENCHMARK(BM_ScanLines_naive)->KR_SCAN_ARGS;

}  // namespace
