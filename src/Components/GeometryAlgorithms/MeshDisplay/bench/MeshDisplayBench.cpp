// Render preparation of a generated mesh of about 10^6 triangles, stage by
// stage (adjacency, partition at 21845, strips of 128, remap for a cache of
// 24), beside meshoptimizer's vertex cache ordering and stripification on
// the same subsets. First argument 0: consistent windings; 1: mixed
// windings. Second argument of the strip stages: the vertex cache the strips
// are ordered for (0: in triangle order).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshExtract.h"
#include "GeometryAlgorithms/MeshDisplay/MeshPartition.h"
#include "GeometryAlgorithms/MeshDisplay/MeshRemap.h"
#include "GeometryAlgorithms/MeshDisplay/MeshTriStrip.h"
#include "GeometryDefinitions/CompactMesh.h"
#include "GeometryDefinitions/MeshAdjacency.h"

#ifdef KR_HAVE_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif

using namespace krGeom;

namespace {

// The grid has 708 x 708 = 501264 vertices.
constexpr int kPrepSide = 707;  // 2 x 707^2 = 999698 triangles

// One generated mesh and the subsets it was cut into. The benchmarks share it, so the stages that
// write to a mesh work on copies.
struct PrepInput {
    std::unique_ptr<CompactMesh> mesh;
    std::vector<std::unique_ptr<CompactMesh>> subsets;
};

// Builds a flat grid of two triangles per cell, both using the diagonal from (x, y) to (x + 1, y +
// 1). With mixed, about half of the triangles get their last two corners swapped.
std::unique_ptr<CompactMesh> prepGrid(bool mixed)
{
    const int w = kPrepSide;
    std::vector<float> pos;
    std::vector<int32_t> tris;
    // Vertices are numbered row by row with w + 1 in each row, the same order in which the
    // positions are pushed below.
    auto at = [&](int x, int y) { return int32_t(y * (w + 1) + x); };
    for (int y = 0; y <= w; ++y)
        for (int x = 0; x <= w; ++x)
            pos.insert(pos.end(), {float(x), float(y), 0.0f});
    // The fixed seed turns the same triangles in every run, so timings of the mixed mesh stay
    // comparable.
    std::mt19937 rng(5);
    for (int y = 0; y < w; ++y) {
        for (int x = 0; x < w; ++x) {
            tris.insert(tris.end(), {at(x, y), at(x + 1, y), at(x + 1, y + 1)});
            tris.insert(tris.end(), {at(x, y), at(x + 1, y + 1), at(x, y + 1)});
        }
    }
    if (mixed)
        for (size_t t = 0; t < tris.size() / 3; ++t)
            if (rng() & 1)
                std::swap(tris[3 * t + 1], tris[3 * t + 2]);
    auto mesh = std::make_unique<CompactMesh>(int32_t(pos.size() / 3), reinterpret_cast<const MeshVertex*>(pos.data()));
    mesh->copyTriangles(int32_t(tris.size() / 3), tris.data());
    return mesh;
}

// Builds each of the two inputs on first use and keeps it for the rest of the process. Callers
// fetch it ahead of their timing loop, so the generation and partition done here are not measured.
const PrepInput& prepInput(bool mixed)
{
    static PrepInput inputs[2];
    PrepInput& in = inputs[mixed ? 1 : 0];
    if (!in.mesh) {
        in.mesh = prepGrid(mixed);
        MeshAdjTris adj;
        meshAdjTris(*in.mesh, adj);
        for (const auto& s : MeshPartition(*in.mesh, adj, 21845).partition()) {
            auto sub = std::make_unique<CompactMesh>();
            meshExtract(*sub, *in.mesh, *s);
            in.subsets.push_back(std::move(sub));
        }
    }
    return in;
}

#ifdef KR_HAVE_MESHOPTIMIZER
// Average number of vertices transformed per triangle for a simulated cache of 24 entries; lower
// is better.
double prepAcmr(const int32_t* tris, size_t numTris, size_t numVerts)
{
    std::vector<unsigned> idx(tris, tris + 3 * numTris);
    // Used as warp size and primitive group size. Being larger than the index count, it is never
    // reached, so only the cache size shapes the result.
    const unsigned big = unsigned(idx.size()) + 3;
    return meshopt_analyzeVertexCache(idx.data(), idx.size(), numVerts, 24, big, big).acmr;
}
#endif

void BM_Prep_AdjTris(benchmark::State& state)
{
    const PrepInput& in = prepInput(state.range(0) != 0);
    for (auto _ : state) {
        // Constructed inside the loop so that each iteration builds the adjacency from nothing.
        MeshAdjTris adj;
        meshAdjTris(*in.mesh, adj);
        benchmark::DoNotOptimize(adj.maxTris());
    }
}

void BM_Prep_Partition(benchmark::State& state)
{
    const PrepInput& in = prepInput(state.range(0) != 0);
    MeshAdjTris adj;
    // Built once ahead of the loop, which leaves only the partition in the timing.
    meshAdjTris(*in.mesh, adj);
    size_t subsets = 0;
    // Handing out the subsets uses a partition up, so every iteration needs a new one.
    for (auto _ : state)
        subsets = MeshPartition(*in.mesh, adj, 21845).partition().size();
    state.counters["subsets"] = double(subsets);
}

// Both windings, strips in triangle order and ordered for a cache of 24.
void prepStripArgs(benchmark::internal::Benchmark* b)
{
    // Gives four runs, as (mixed, cache): (0, 0), (1, 0), (0, 24) and (1, 24).
    for (int64_t cache : {0, 24})
        for (int64_t mixed : {0, 1})
            b->Args({mixed, cache});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Adjacency and strips of every subset, and with `remap` the remap for a
// cache of 24 as well: the whole drawing order, as the peer below makes it.
void prepStripStages(benchmark::State& state, bool remap)
{
    const PrepInput& in = prepInput(state.range(0) != 0);
    double strips = 0, acmr = 0;
    for (auto _ : state) {
        // Reset on each pass, so the counters describe one pass over the subsets and do not grow
        // with the iteration count.
        strips = acmr = 0;
        for (const auto& sub : in.subsets) {
            // Stripping and remapping write to the mesh, so each pass starts from an unstripped
            // copy, made off the clock.
            state.PauseTiming();
            CompactMesh copy;
            copy = *sub;
            state.ResumeTiming();
            MeshAdjTris adj;
            meshAdjTris(copy, adj);
            // The builder is a temporary that ends with this statement, so adj outlives it as it
            // must.
            MeshTriStrip(copy, adj).computeStrips(128, int32_t(state.range(1)));
            strips += copy.getNumTriStrips();
            if (!remap)
                continue;
            meshRemapStripsAndFans(copy, 24);
#ifdef KR_HAVE_MESHOPTIMIZER
            // Measuring the order is not part of the work being timed. It reads the triangle list
            // as the remap left it.
            state.PauseTiming();
            acmr += prepAcmr(copy.getTrianglesRaw(), size_t(copy.getNumTriangles()), size_t(copy.getNumVertices()));
            state.ResumeTiming();
#endif
        }
    }
    // The totals come from the last pass, so dividing by the subset count gives the mean per
    // subset.
    state.counters["strips_per_subset"] = strips / double(in.subsets.size());
    if (remap)
        state.counters["acmr"] = acmr / double(in.subsets.size());
}

void BM_Prep_Strips(benchmark::State& state) { prepStripStages(state, false); }

// Times the remap alone: adjacency and strips are prepared once, and each iteration remaps new
// copies of the stripped subsets.
void BM_Prep_Remap(benchmark::State& state)
{
    const PrepInput& in = prepInput(state.range(0) != 0);
    std::vector<std::unique_ptr<CompactMesh>> stripped;
    for (const auto& sub : in.subsets) {
        auto copy = std::make_unique<CompactMesh>();
        *copy = *sub;
        MeshAdjTris adj;
        meshAdjTris(*copy, adj);
        MeshTriStrip(*copy, adj).computeStrips(128, int32_t(state.range(1)));
        stripped.push_back(std::move(copy));
    }
    double before = 0, after = 0, acmr = 0;
    for (auto _ : state) {
        before = after = acmr = 0;
        for (const auto& s : stripped) {
            state.PauseTiming();
            CompactMesh copy;
            copy = *s;
            before += copy.getNumVertices();
            state.ResumeTiming();
            meshRemapStripsAndFans(copy, 24);
            after += copy.getNumVertices();
#ifdef KR_HAVE_MESHOPTIMIZER
            state.PauseTiming();
            acmr += prepAcmr(copy.getTrianglesRaw(), size_t(copy.getNumTriangles()), size_t(copy.getNumVertices()));
            state.ResumeTiming();
#endif
        }
    }
    // Vertex count after the remap over the count before it, summed over all subsets; 1.0 means
    // that the remap added no vertices.
    state.counters["vertex_growth"] = after / before;
    state.counters["acmr"] = acmr / double(stripped.size());
}

// Adjacency, strips and remap on one clock, to be read against the meshoptimizer run below.
void BM_Prep_StripRemap(benchmark::State& state) { prepStripStages(state, true); }
BENCHMARK(BM_Prep_StripRemap)->Apply(prepStripArgs);

#ifdef KR_HAVE_MESHOPTIMIZER
// The peer: vertex cache order, then strips, on the same subsets.
void BM_Prep_meshopt(benchmark::State& state)
{
    const PrepInput& in = prepInput(state.range(0) != 0);
    double acmr = 0, strips = 0;
    for (auto _ : state) {
        acmr = strips = 0;
        for (const auto& sub : in.subsets) {
            const size_t n = 3 * size_t(sub->getNumTriangles());
            const size_t nv = size_t(sub->getNumVertices());
            // The conversion to unsigned indices is inside the timed part.
            std::vector<unsigned> idx(sub->getTrianglesRaw(), sub->getTrianglesRaw() + n);
            std::vector<unsigned> ordered(n);
            meshopt_optimizeVertexCache(ordered.data(), idx.data(), n, nv);
            // The bound is the worst case for n indices; only the first len entries are filled
            // with the strip.
            std::vector<unsigned> strip(meshopt_stripifyBound(n));
            const size_t len = meshopt_stripify(strip.data(), ordered.data(), n, nv, ~0u);
            benchmark::DoNotOptimize(len);
            state.PauseTiming();
            // Strips are joined into one index run with ~0u between neighbours, so two separators
            // mean three strips.
            strips += double(std::count(strip.begin(), strip.begin() + long(len), ~0u) + 1);
            const unsigned big = unsigned(n) + 3;
            // Taken from the reordered triangle list and not from the strip, which matches how the
            // other stages measure it.
            acmr += meshopt_analyzeVertexCache(ordered.data(), n, nv, 24, big, big).acmr;
            state.ResumeTiming();
        }
    }
    state.counters["strips_per_subset"] = strips / double(in.subsets.size());
    state.counters["acmr"] = acmr / double(in.subsets.size());
}
// Only the winding varies here, as this benchmark reads no cache argument.
BENCHMARK(BM_Prep_meshopt)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK(BM_Prep_AdjTris)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Prep_Partition)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Prep_Strips)->Apply(prepStripArgs);
BENCHMARK(BM_Prep_Remap)->Apply(prepStripArgs);
