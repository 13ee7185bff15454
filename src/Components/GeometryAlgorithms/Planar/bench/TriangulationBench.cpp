// Hole triangulation by dynamic programming beside CGAL's
// triangulate_hole_polyline (the peer, default parameters), on the same
// non-planar hole boundaries: time and peak heap bytes.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "GeometryAlgorithms/Planar/PolygonTriangulation.h"
#include "GeometryAlgorithms/TestSupport/AllocationCounter.h"

#ifdef KR_HAVE_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>

#include <iterator>
#include <tuple>
#endif

namespace {

// A wavy ring: a hole boundary that is not planar.
std::vector<double> ring(int n)
{
    // Three coordinates per point, counter-clockwise, with the first point not repeated at the
    // end. The radius runs between 0.9 and 1.1 and the height between -0.2 and 0.2.
    std::vector<double> xyz;
    for (int i = 0; i < n; ++i) {
        const double a = 2.0 * M_PI * i / n;
        const double r = 1.0 + 0.1 * std::sin(5.0 * a);
        xyz.push_back(r * std::cos(a));
        xyz.push_back(r * std::sin(a));
        xyz.push_back(0.2 * std::cos(3.0 * a));
    }
    return xyz;
}

void BM_TriangulateHole_kr(benchmark::State& state)
{
    const int n = int(state.range(0));
    const std::vector<double> xyz = ring(n);
    kr::vector<krLinear::Point> poly;
    for (int i = 0; i < n; ++i)
        poly.push_back(krLinear::Point(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]));
    kr::vector<int> tris;
    long long peak = 0;
    for (auto _ : state) {
        // The peak is reset first and the live bytes are then taken as the base, so the input
        // polygon and whatever else is already allocated do not count towards the result. Both
        // calls sit inside the timed loop, and peak is overwritten on each pass, so the counter
        // shows the last iteration.
        meshbench::resetPeak();
        const long long base = meshbench::allocationStats().live.load();
        benchmark::DoNotOptimize(krGeom::triangulatePolygon(poly, tris, nullptr, nullptr));
        peak = meshbench::allocationStats().peak.load() - base;
    }
    // The kr result is a flat index list, three entries to a triangle, hence the division; the
    // CGAL benchmark stores one tuple per triangle and reports the size as it is.
    state.counters["triangles"] = double(tris.size() / 3);
    state.counters["peak_MB"] = double(peak) / (1024.0 * 1024.0);
}
BENCHMARK(BM_TriangulateHole_kr)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);

#ifdef KR_HAVE_CGAL
void BM_TriangulateHole_cgal(benchmark::State& state)
{
    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    const int n = int(state.range(0));
    const std::vector<double> xyz = ring(n);
    std::vector<K::Point_3> poly;
    for (int i = 0; i < n; ++i)
        poly.emplace_back(xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]);
    std::vector<std::tuple<int, int, int>> tris;
    long long peak = 0;
    for (auto _ : state) {
        // The back inserter appends, so without this clear the triangle counter would grow with
        // the number of iterations.
        tris.clear();
        meshbench::resetPeak();
        const long long base = meshbench::allocationStats().live.load();
        CGAL::Polygon_mesh_processing::triangulate_hole_polyline(poly, std::back_inserter(tris));
        peak = meshbench::allocationStats().peak.load() - base;
        benchmark::DoNotOptimize(tris.data());
    }
    state.counters["triangles"] = double(tris.size());
    state.counters["peak_MB"] = double(peak) / (1024.0 * 1024.0);
}
// The sizes and the time unit match the kr benchmark, so the rows can be compared pair by pair.
BENCHMARK(BM_TriangulateHole_cgal)->Arg(100)->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
