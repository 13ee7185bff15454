// Mesh core against its peers on generated spheres, tori and noisy grids:
// adjacency tables beside OpenMesh's TriMesh construction from the same
// arrays, vertex welding of a triangle soup beside meshoptimizer's vertex
// remap (with the remapped vertex buffer, so both sides deliver the welded
// mesh), and the triangle partition of an octree on 1 to 8 threads.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Base/OS/Pool.h"
#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshCompact.h"
#include "GeometryAlgorithms/MeshCore/MeshMeasures.h"
#include "GeometryAlgorithms/MeshCore/OctreePartition.h"

#if KR_HAVE_OPENMESH
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#endif
#if KR_HAVE_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif

namespace {

struct BenchShape {
    std::vector<float> positions;
    std::vector<int32_t> triangles;
};

// shape 0: a sphere, 1: a torus, 2: a noisy grid; about `target` triangles,
// consistently wound.
BenchShape makeBenchShape(int shape, int target)
{
    BenchShape s;
    const double pi = 3.14159265358979323846;
    auto quad = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
        s.triangles.insert(s.triangles.end(), {a, b, c, a, c, d});
    };
    auto point = [&](double x, double y, double z) {
        s.positions.insert(s.positions.end(), {float(x), float(y), float(z)});
    };
    const int n = int(std::sqrt(target / 2.0));
    if (shape == 0) {
        const int nu = n, nv = n + 1;
        point(0, 0, -1);
        for (int j = 1; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                const double th = pi * j / nv, ph = 2 * pi * i / nu;
                point(std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), -std::cos(th));
            }
        point(0, 0, 1);
        const int32_t top = int32_t(s.positions.size() / 3 - 1);
        auto ring = [&](int j, int i) { return int32_t(1 + (j - 1) * nu + (i % nu)); };
        for (int i = 0; i < nu; ++i) {
            s.triangles.insert(s.triangles.end(), {0, ring(1, i + 1), ring(1, i)});
            s.triangles.insert(s.triangles.end(), {top, ring(nv - 1, i), ring(nv - 1, i + 1)});
        }
        for (int j = 1; j + 1 < nv; ++j)
            for (int i = 0; i < nu; ++i)
                quad(ring(j, i), ring(j, i + 1), ring(j + 1, i + 1), ring(j + 1, i));
    } else if (shape == 1) {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                const double a = 2 * pi * i / n, b = 2 * pi * j / n;
                point((2 + std::cos(b)) * std::cos(a), (2 + std::cos(b)) * std::sin(a), std::sin(b));
            }
        auto at = [&](int j, int i) { return int32_t((j % n) * n + (i % n)); };
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                quad(at(j, i), at(j, i + 1), at(j + 1, i + 1), at(j + 1, i));
    } else {
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                point(i + noise(rng), j + noise(rng), noise(rng));
        auto at = [&](int j, int i) { return int32_t(j * (n + 1) + i); };
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                quad(at(j, i), at(j, i + 1), at(j + 1, i + 1), at(j + 1, i));
    }
    return s;
}

std::unique_ptr<krGeom::CompactMesh> benchMesh(const BenchShape& s)
{
    auto mesh = std::make_unique<krGeom::CompactMesh>(int32_t(s.positions.size() / 3), nullptr);
    std::memcpy(mesh->getVerticesRaw(), s.positions.data(), s.positions.size() * sizeof(float));
    mesh->copyTriangles(int32_t(s.triangles.size() / 3), s.triangles.data());
    return mesh;
}

// Three vertices a triangle, as a tessellator hands them out.
std::vector<float> soupOf(const BenchShape& s)
{
    std::vector<float> soup;
    soup.reserve(s.triangles.size() * 3);
    for (int32_t v : s.triangles)
        soup.insert(soup.end(), s.positions.begin() + 3 * v, s.positions.begin() + 3 * v + 3);
    return soup;
}

void BM_Adjacency_kr(benchmark::State& state)
{
    const BenchShape s = makeBenchShape(int(state.range(0)), int(state.range(1)));
    const auto mesh = benchMesh(s);
    krGeom::MeshAdjTris tris;
    krGeom::MeshAdjVertices verts;
    for (auto _ : state) {
        krGeom::meshAdjTris(*mesh, tris);
        krGeom::meshAdjVertices(*mesh, tris, verts);
        benchmark::DoNotOptimize(verts.maxVerts());
    }
    state.SetItemsProcessed(state.iterations() * mesh->getNumTriangles());
}

#if KR_HAVE_OPENMESH
// OpenMesh builds its half-edge connectivity, from which its circulators
// answer the same two questions.
void BM_Adjacency_openmesh(benchmark::State& state)
{
    using PeerMesh = OpenMesh::TriMesh_ArrayKernelT<>;
    const BenchShape s = makeBenchShape(int(state.range(0)), int(state.range(1)));
    const size_t nv = s.positions.size() / 3, nt = s.triangles.size() / 3;
    std::vector<PeerMesh::VertexHandle> vh(nv);
    for (auto _ : state) {
        PeerMesh peer;
        peer.reserve(nv, 3 * nt / 2 + nv, nt);
        for (size_t v = 0; v < nv; ++v)
            vh[v] = peer.add_vertex(PeerMesh::Point(s.positions[3 * v], s.positions[3 * v + 1], s.positions[3 * v + 2]));
        for (size_t t = 0; t < nt; ++t)
            peer.add_face(vh[s.triangles[3 * t]], vh[s.triangles[3 * t + 1]], vh[s.triangles[3 * t + 2]]);
        benchmark::DoNotOptimize(peer.n_edges());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(nt));
}
#endif

void BM_Weld_kr(benchmark::State& state)
{
    const BenchShape s = makeBenchShape(int(state.range(0)), int(state.range(1)));
    const std::vector<float> soup = soupOf(s);
    const int32_t n = int32_t(soup.size() / 3);
    std::vector<int32_t> sequential(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i)
        sequential[size_t(i)] = i;
    krGeom::CompactMesh mesh;
    krGeom::Remap remap;
    krUtil::Progress progress;
    for (auto _ : state) {
        state.PauseTiming();
        mesh.resizeVertexArray(n);
        std::memcpy(mesh.getVerticesRaw(), soup.data(), soup.size() * sizeof(float));
        mesh.copyTriangles(n / 3, sequential.data());
        state.ResumeTiming();
        krGeom::meshCompact(mesh, progress, remap);
        benchmark::DoNotOptimize(mesh.getNumVertices());
    }
    state.SetItemsProcessed(state.iterations() * n / 3);
}

#if KR_HAVE_MESHOPTIMIZER
// For a soup the remap is the welded index buffer itself.
void BM_Weld_meshopt(benchmark::State& state)
{
    const BenchShape s = makeBenchShape(int(state.range(0)), int(state.range(1)));
    const std::vector<float> soup = soupOf(s);
    const size_t n = soup.size() / 3;
    std::vector<unsigned int> remap(n);
    std::vector<float> welded(soup.size());
    for (auto _ : state) {
        const size_t unique = meshopt_generateVertexRemap(remap.data(), nullptr, n, soup.data(), n, 3 * sizeof(float));
        meshopt_remapVertexBuffer(welded.data(), soup.data(), n, 3 * sizeof(float), remap.data());
        benchmark::DoNotOptimize(unique);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(n / 3));
}
#endif

void BM_OctreeTris(benchmark::State& state)
{
    const BenchShape s = makeBenchShape(int(state.range(0)), int(state.range(1)));
    const auto mesh = benchMesh(s);
    krGeom::BoundingBox box;
    krGeom::meshBoundingBox(*mesh, box);
    const krGeom::Octree octree(mesh->getNumVertices(), mesh->getVerticesRaw(), box, true, 16);
    const int threads = int(state.range(2));
    std::unique_ptr<krThread::Pool> pool;
    if (threads > 1) {
        pool = std::make_unique<krThread::Pool>(threads);
        pool->release();
    }
    krGeom::OctreeTris result;
    for (auto _ : state) {
        krGeom::computeOctreeTris(*mesh, octree, result);
        benchmark::DoNotOptimize(result.numVoxels());
    }
    state.SetItemsProcessed(state.iterations() * mesh->getNumTriangles());
}

const std::vector<int64_t> kBenchShapes = {0, 1, 2};
const std::vector<int64_t> kBenchSizes = {100000, 1000000};

BENCHMARK(BM_Adjacency_kr)->ArgsProduct({kBenchShapes, kBenchSizes})->Unit(benchmark::kMillisecond)->UseRealTime();
#if KR_HAVE_OPENMESH
BENCHMARK(BM_Adjacency_openmesh)
    ->ArgsProduct({kBenchShapes, kBenchSizes})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif
BENCHMARK(BM_Weld_kr)->ArgsProduct({kBenchShapes, kBenchSizes})->Unit(benchmark::kMillisecond)->UseRealTime();
#if KR_HAVE_MESHOPTIMIZER
BENCHMARK(BM_Weld_meshopt)->ArgsProduct({kBenchShapes, kBenchSizes})->Unit(benchmark::kMillisecond)->UseRealTime();
#endif
BENCHMARK(BM_OctreeTris)
    ->ArgsProduct({kBenchShapes, kBenchSizes, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
