// Reduction to a tenth of the vertices on noisy surfaces of 10^5 and 10^6
// triangles. Peers at the same target vertex count: CGAL's edge collapse
// (Lindstrom-Turk placement and cost, its defaults) and meshoptimizer's
// meshopt_simplify as the fast floor. Each run reports the vertices left
// and the symmetric Hausdorff distance to the input (CGAL's approximation,
// measured outside the timing).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "Base/Utility/Progress.h"
#include "GeometryAlgorithms/MeshCore/MeshReduce.h"
#include "GeometryAlgorithms/MeshCore/bench/MeshBenchNoisyGrid.h"

#if KR_HAVE_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif
#if KR_HAVE_CGAL
#include <CGAL/Polygon_mesh_processing/distance.h>
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/Surface_mesh_simplification/Policies/Edge_collapse/Count_stop_predicate.h>
#include <CGAL/Surface_mesh_simplification/edge_collapse.h>
#endif

namespace {

// The main command's quick mode (scripts/run.sh) takes one repetition of
// the smaller mesh: the peer's reduction of the larger takes many seconds.
const bool kReduceQuick = std::getenv("KR_BENCH_QUICK") != nullptr;
const std::vector<int64_t> kReduceBenchSizes =
    kReduceQuick ? std::vector<int64_t>{100000} : std::vector<int64_t>{100000, 1000000};
const int kReduceRepetitions = kReduceQuick ? 1 : 3;

// Sample points per unit of area of the untimed Hausdorff measure, which
// each repetition pays: fewer in the main command's quick mode
// (scripts/run.sh).
const double kHausdorffDensity = kReduceQuick ? 1.0 : 4.0;

const krGeom::CompactMesh& reduceBenchInput(int triangles)
{
    static std::unique_ptr<krGeom::CompactMesh> meshes[2];
    std::unique_ptr<krGeom::CompactMesh>& slot = meshes[triangles > 100000 ? 1 : 0];
    if (!slot) {
        std::mt19937 rng(11);
        slot = meshBenchNoisyGrid(triangles, rng);
    }
    return *slot;
}

int32_t reduceBenchTarget(const krGeom::CompactMesh& mesh) { return int32_t(mesh.getNumVertices() * 0.1); }

#if KR_HAVE_CGAL
using ReduceKernel = CGAL::Simple_cartesian<double>;
using ReduceSurface = CGAL::Surface_mesh<ReduceKernel::Point_3>;

ReduceSurface reduceBenchSurface(const float* positions, int32_t numVertices, const int32_t* tris,
                                 size_t numTris)
{
    ReduceSurface s;
    std::vector<ReduceSurface::Vertex_index> v(static_cast<size_t>(numVertices));
    for (int32_t i = 0; i < numVertices; ++i)
        v[size_t(i)] = s.add_vertex(
            ReduceKernel::Point_3(positions[3 * size_t(i)], positions[3 * size_t(i) + 1], positions[3 * size_t(i) + 2]));
    for (size_t t = 0; t < numTris; ++t)
        s.add_face(v[size_t(tris[3 * t])], v[size_t(tris[3 * t + 1])], v[size_t(tris[3 * t + 2])]);
    return s;
}

ReduceSurface reduceBenchSurface(const krGeom::CompactMesh& m)
{
    return reduceBenchSurface(m.getVerticesRaw(), m.getNumVertices(), m.getTrianglesRaw(),
                              size_t(m.getNumTriangles()));
}

void reduceBenchReport(benchmark::State& state, const ReduceSurface& reduced, const krGeom::CompactMesh& input)
{
    const ReduceSurface original = reduceBenchSurface(input);
    state.counters["vertices"] = double(reduced.number_of_vertices());
    state.counters["hausdorff"] =
        CGAL::Polygon_mesh_processing::approximate_symmetric_Hausdorff_distance<CGAL::Sequential_tag>(
            reduced, original, CGAL::parameters::number_of_points_per_area_unit(kHausdorffDensity),
            CGAL::parameters::number_of_points_per_area_unit(kHausdorffDensity));
}
#endif

void BM_Reduce_kr(benchmark::State& state)
{
    const krGeom::CompactMesh& input = reduceBenchInput(int(state.range(0)));
    const double fraction = double(reduceBenchTarget(input)) / double(input.getNumVertices());
    std::unique_ptr<krGeom::CompactMesh> mesh;
    for (auto _ : state) {
        state.PauseTiming();
        mesh = std::make_unique<krGeom::CompactMesh>();
        *mesh = input;
        krUtil::Progress progress;
        kr::vector<krLinear::Point> removed;
        state.ResumeTiming();
        krGeom::meshReduceToFraction(*mesh, fraction, progress, removed);
        benchmark::DoNotOptimize(mesh->getNumVertices());
    }
#if KR_HAVE_CGAL
    reduceBenchReport(state, reduceBenchSurface(*mesh), input);
#else
    state.counters["vertices"] = double(mesh->getNumVertices());
#endif
}

#if KR_HAVE_CGAL
void BM_Reduce_cgal(benchmark::State& state)
{
    namespace SMS = CGAL::Surface_mesh_simplification;
    const krGeom::CompactMesh& input = reduceBenchInput(int(state.range(0)));
    const int32_t target = reduceBenchTarget(input);
    ReduceSurface surface;
    for (auto _ : state) {
        state.PauseTiming();
        surface = reduceBenchSurface(input);
        state.ResumeTiming();
        // The collapse stops on an edge count; an open grid has about three
        // edges a vertex, and the vertices left are reported beside it.
        SMS::Count_stop_predicate<ReduceSurface> stop(size_t(3) * size_t(target));
        SMS::edge_collapse(surface, stop);
        benchmark::DoNotOptimize(surface.number_of_vertices());
    }
    surface.collect_garbage();
    reduceBenchReport(state, surface, input);
}
#endif

#if KR_HAVE_MESHOPTIMIZER
void BM_Reduce_meshopt(benchmark::State& state)
{
    const krGeom::CompactMesh& input = reduceBenchInput(int(state.range(0)));
    const int32_t target = reduceBenchTarget(input);
    const size_t indexCount = 3 * size_t(input.getNumTriangles());
    std::vector<unsigned int> indices(input.getTrianglesRaw(), input.getTrianglesRaw() + indexCount);
    std::vector<unsigned int> out(indexCount);
    size_t written = 0;
    for (auto _ : state) {
        // About two triangles a vertex; no error bound, so the count decides.
        written = meshopt_simplify(out.data(), indices.data(), indexCount, input.getVerticesRaw(),
                                   size_t(input.getNumVertices()), 3 * sizeof(float), size_t(6) * size_t(target),
                                   1.0f, 0, nullptr);
        benchmark::DoNotOptimize(written);
    }
    // Only the vertices the triangles still use.
    std::vector<int32_t> remap(size_t(input.getNumVertices()), -1);
    std::vector<float> pos;
    std::vector<int32_t> tris;
    for (size_t i = 0; i < written; ++i) {
        int32_t& r = remap[out[i]];
        if (r < 0) {
            r = int32_t(pos.size() / 3);
            pos.insert(pos.end(), input.getVerticesRaw() + 3 * size_t(out[i]),
                       input.getVerticesRaw() + 3 * size_t(out[i]) + 3);
        }
        tris.push_back(r);
    }
#if KR_HAVE_CGAL
    reduceBenchReport(state, reduceBenchSurface(pos.data(), int32_t(pos.size() / 3), tris.data(), tris.size() / 3),
                      input);
#else
    state.counters["vertices"] = double(pos.size() / 3);
#endif
}
#endif

}  // namespace

BENCHMARK(BM_Reduce_kr)->ArgsProduct({kReduceBenchSizes})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kReduceRepetitions);
#if KR_HAVE_CGAL
BENCHMARK(BM_Reduce_cgal)->ArgsProduct({kReduceBenchSizes})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kReduceRepetitions);
#endif
#if KR_HAVE_MESHOPTIMIZER
BENCHMARK(BM_Reduce_meshopt)->ArgsProduct({kReduceBenchSizes})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(kReduceRepetitions);
#endif
