// Mesh core against its peers on generated spheres, tori and noisy grids:
// adjacency tables beside OpenMesh's TriMesh construction from the same
// arrays, vertex welding of a triangle soup beside meshoptimizer's vertex
// remap (with the remapped vertex buffer, so both sides deliver the welded
// mesh), the triangle partition of an octree on 1 to 8 threads, closest
// points beside CGAL's AABB tree (after its build) and self-intersection
// beside CGAL's search, sequential and on TBB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "Base/OS/Pool.h"
#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshCache.h"
#include "GeometryAlgorithms/MeshCore/MeshClosestPoint.h"
#include "GeometryAlgorithms/MeshCore/MeshIntersect.h"
#include "GeometryAlgorithms/MeshCore/MeshCompact.h"
#include "GeometryAlgorithms/MeshCore/MeshCurvature.h"
#include "GeometryAlgorithms/MeshCore/MeshDeviation.h"
#include "GeometryAlgorithms/MeshCore/MeshNormals.h"
#include "GeometryAlgorithms/MeshCore/MeshMeasures.h"
#include "GeometryAlgorithms/MeshCore/OctreePartition.h"

#if KR_HAVE_OPENMESH
#include <OpenMesh/Core/Mesh/TriMesh_ArrayKernelT.hh>
#endif
#if KR_HAVE_MESHOPTIMIZER
#include <meshoptimizer.h>
#endif
#if KR_HAVE_CGAL
#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Polygon_mesh_processing/self_intersections.h>
#include <CGAL/Simple_cartesian.h>
#include <CGAL/Surface_mesh.h>
#endif

namespace {

// The main command's quick mode (scripts/run.sh): the runs its ratio table
// pairs, the others at their smaller sizes, and fewer queries a run.
const bool kCoreQuick = std::getenv("KR_BENCH_QUICK") != nullptr;

// Flat arrays, three floats a vertex and three indices a triangle, from which both our meshes and
// the peers' are built, so that the two sides work on the same input.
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
    // Splits the quad along a-c; both halves keep the winding of a, b, c, d.
    auto quad = [&](int32_t a, int32_t b, int32_t c, int32_t d) {
        s.triangles.insert(s.triangles.end(), {a, b, c, a, c, d});
    };
    auto point = [&](double x, double y, double z) {
        s.positions.insert(s.positions.end(), {float(x), float(y), float(z)});
    };
    // Each shape ends up with 2 * n * n triangles, so rounding n down keeps it at or below the
    // target: 100000 gives n = 223 and 99,458 triangles.
    const int n = int(std::sqrt(target / 2.0));
    if (shape == 0) {
        // The extra step in nv makes up for the caps. The two fans hold 2 * n triangles and the n
        // - 1 bands between the rings 2 * n each, together 2 * n * n as for the other shapes.
        const int nu = n, nv = n + 1;
        point(0, 0, -1);
        for (int j = 1; j < nv; ++j)
            for (int i = 0; i < nu; ++i) {
                const double th = pi * j / nv, ph = 2 * pi * i / nu;
                point(std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), -std::cos(th));
            }
        point(0, 0, 1);
        // The second pole was added last, so it has the highest index.
        const int32_t top = int32_t(s.positions.size() / 3 - 1);
        // Skips the first pole at index 0 and wraps i, so the seam reuses the ring's first vertex
        // and the sphere stays closed. With nu = 4, ring(2, 4) is 1 + 4 + 0 = 5, the same as
        // ring(2, 0).
        auto ring = [&](int j, int i) { return int32_t(1 + (j - 1) * nu + (i % nu)); };
        for (int i = 0; i < nu; ++i) {
            // The two fans run in opposite directions around the axis; that makes both face
            // outward, in agreement with the bands.
            s.triangles.insert(s.triangles.end(), {0, ring(1, i + 1), ring(1, i)});
            s.triangles.insert(s.triangles.end(), {top, ring(nv - 1, i), ring(nv - 1, i + 1)});
        }
        for (int j = 1; j + 1 < nv; ++j)
            for (int i = 0; i < nu; ++i)
                quad(ring(j, i), ring(j, i + 1), ring(j + 1, i + 1), ring(j + 1, i));
    } else if (shape == 1) {
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // A tube of radius 1 around a circle of radius 2: i runs along the circle, j
                // around the tube.
                const double a = 2 * pi * i / n, b = 2 * pi * j / n;
                point((2 + std::cos(b)) * std::cos(a), (2 + std::cos(b)) * std::sin(a), std::sin(b));
            }
        // Wraps in both directions, so the torus has no border and needs just n * n vertices.
        auto at = [&](int j, int i) { return int32_t((j % n) * n + (i % n)); };
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                quad(at(j, i), at(j, i + 1), at(j + 1, i + 1), at(j + 1, i));
    } else {
        // The fixed seed gives the same grid to both sides of a comparison and to repeated runs of
        // the same build.
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
        for (int j = 0; j <= n; ++j)
            for (int i = 0; i <= n; ++i)
                point(i + noise(rng), j + noise(rng), noise(rng));
        // No wrapping here: the grid has n + 1 vertices a side and an open border.
        auto at = [&](int j, int i) { return int32_t(j * (n + 1) + i); };
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                quad(at(j, i), at(j, i + 1), at(j + 1, i + 1), at(j + 1, i));
    }
    return s;
}

std::unique_ptr<krGeom::CompactMesh> benchMesh(const BenchShape& s)
{
    // The vertex count must be set first, since memcpy writes straight into the mesh's own array
    // and relies on it holding all positions.
    auto mesh = std::make_unique<krGeom::CompactMesh>(int32_t(s.positions.size() / 3), nullptr);
    std::memcpy(mesh->getVerticesRaw(), s.positions.data(), s.positions.size() * sizeof(float));
    mesh->copyTriangles(int32_t(s.triangles.size() / 3), s.triangles.data());
    return mesh;
}

// Three vertices a triangle, as a tessellator hands them out.
std::vector<float> soupOf(const BenchShape& s)
{
    // Corner k of triangle t becomes vertex 3 * t + k, so the soup's index list is simply 0, 1, 2
    // and so on. Each shared vertex is repeated once for every triangle corner that uses it.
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
        // The order matters: the vertex table is built from the triangle table, and the timing
        // covers both.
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
        // A closed mesh has 3 * nt / 2 edges, as two triangles share each. Border edges of the
        // open grid add 2 * n to that, which the extra nv covers.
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
        // meshCompact welds the mesh in place, so each pass must start from the full soup again.
        // Restoring it is kept out of the timing.
        state.PauseTiming();
        // The pass before has left fewer vertices, so the array has to grow back to n before the
        // copy.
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
    // Sized for the worst case, in which no two vertices coincide.
    std::vector<float> welded(soup.size());
    for (auto _ : state) {
        // A null index array means an unindexed soup, for which the index count equals the vertex
        // count. Vertices are matched byte for byte. The input stays as it is, so nothing needs
        // restoring between passes.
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
    // Built once ahead of the loop, so the timing covers the partition alone and not the tree.
    const krGeom::Octree octree(mesh->getNumVertices(), mesh->getVerticesRaw(), box, true, 16);
    const int threads = int(state.range(2));
    // Lives until the function returns, so neither starting nor stopping its threads is timed.
    std::unique_ptr<krThread::Pool> pool;
    if (threads > 1) {
        pool = std::make_unique<krThread::Pool>(threads);
        pool->release();
    }
    // Kept across passes: each call swaps its new table in and frees the one of the pass before,
    // which is part of the measured time.
    krGeom::OctreeTris result;
    for (auto _ : state) {
        krGeom::computeOctreeTris(*mesh, octree, result);
        benchmark::DoNotOptimize(result.numVoxels());
    }
    state.SetItemsProcessed(state.iterations() * mesh->getNumTriangles());
}

// Query points: near (within a tenth of the shape's size of the surface)
// or far (anywhere in a box five times the shape's size).
std::vector<krLinear::Point> closestQueries(const BenchShape& s, bool far, int count)
{
    // Starts inside out, so that the first vertex replaces both ends.
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (size_t i = 0; i < s.positions.size(); ++i) {
        lo[i % 3] = std::min(lo[i % 3], s.positions[i]);
        hi[i % 3] = std::max(hi[i % 3], s.positions[i]);
    }
    // The longest side of the box; it sets the scale of the offsets for all three axes.
    double size = 0;
    for (int k = 0; k < 3; ++k)
        size = std::max(size, double(hi[k] - lo[k]));
    // The same shape, distance choice and count yield the same points, so both libraries answer
    // identical queries.
    std::mt19937 rng(17);
    // The shape must have at least one vertex, or the unsigned subtraction wraps around.
    std::uniform_int_distribution<size_t> vertex(0, s.positions.size() / 3 - 1);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::vector<krLinear::Point> out;
    out.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        if (far) {
            // The box is centred on the origin, not on the shape. The sphere and the torus sit in
            // its middle, while the grid, which starts near the origin, fills only one quarter of
            // it seen from above.
            out.emplace_back(2.5 * size * unit(rng), 2.5 * size * unit(rng), 2.5 * size * unit(rng));
        } else {
            const float* v = s.positions.data() + 3 * vertex(rng);
            // Each axis is offset on its own, so a point can lie up to about 0.17 of the size from
            // its vertex along the diagonal.
            out.emplace_back(v[0] + 0.1 * size * unit(rng), v[1] + 0.1 * size * unit(rng), v[2] + 0.1 * size * unit(rng));
        }
    }
    return out;
}

// Set from kCoreQuick at start-up, which works because globals of one source file are initialised
// in the order of their definition.
const int kClosestQueries = kCoreQuick ? 10000 : 100000;

// Queries per second of the reusable query object; the one-shot search's
// disagreements with it are counted apart from the timing.
void BM_ClosestPoint_kr(benchmark::State& state)
{
    const BenchShape s = makeBenchShape(int(state.range(0)), int(state.range(1)));
    const auto mesh = benchMesh(s);
    const std::vector<krLinear::Point> queries = closestQueries(s, state.range(2) != 0, kClosestQueries);
    krGeom::SimpleMeshCache cache;
    // These references keep the tree and its triangle table alive for the query object, which is
    // given the bare objects. Fetching them here also leaves their construction out of the timing.
    const kr::Reference<krGeom::Octree> octree = cache.getOctree(*mesh, -1);
    const kr::Reference<krGeom::OctreeTris> tris = cache.getOctreeTris(*mesh);
    krGeom::MeshClosestPoint query(*mesh, *octree, *tris);
    // Summing the results and handing the sum to DoNotOptimize keeps the compiler from dropping
    // the queries.
    double sum = 0;
    for (auto _ : state) {
        for (const krLinear::Point& p : queries)
            sum += query.compute(p, nullptr);
        benchmark::DoNotOptimize(sum);
    }
    // Adjacency and the longest edge are needed by the one-shot search only, so they are worked
    // out after the loop.
    const kr::Reference<krGeom::MeshAdjTris> adj = cache.getAdjTris(*mesh);
    const double longest = krGeom::meshLongestEdge(*mesh);
    int disagree = 0;
    // Must not exceed kClosestQueries, as it indexes the same points: 2000 of 10000, or 20000 of
    // 100000.
    const size_t checked = kCoreQuick ? 2000 : 20000;
    for (size_t i = 0; i < checked; ++i) {
        const double exact = query.compute(queries[i], nullptr);
        const double once =
            krGeom::meshClosestPoint(*mesh, *octree, *adj, queries[i], longest, 1.7976931348623157e308, nullptr, nullptr);
        // The tolerance is absolute up to a distance of 1 and relative beyond it: at 500 the two
        // may differ by 5e-7.
        if (std::fabs(once - exact) > 1e-9 * std::max(1.0, exact))
            ++disagree;
    }
    // A share, not a count: 20 mismatches in 20000 show as 0.001.
    state.counters["oneshot_disagree"] = double(disagree) / double(checked);
    state.SetItemsProcessed(state.iterations() * int64_t(queries.size()));
}

#if KR_HAVE_CGAL
using PeerKernel = CGAL::Simple_cartesian<double>;
using PeerSurface = CGAL::Surface_mesh<PeerKernel::Point_3>;

// Vertices go in first, as the faces are made from the handles that add_vertex returns.
// Surface_mesh accepts a face only if it fits the half-edge structure, which is why the shapes
// must be consistently wound. Triangles that merely cross in space do not matter to it.
PeerSurface peerSurface(const BenchShape& s)
{
    PeerSurface m;
    std::vector<PeerSurface::Vertex_index> vi;
    vi.reserve(s.positions.size() / 3);
    for (size_t v = 0; v < s.positions.size() / 3; ++v)
        vi.push_back(m.add_vertex(PeerKernel::Point_3(s.positions[3 * v], s.positions[3 * v + 1], s.positions[3 * v + 2])));
    for (size_t t = 0; t < s.triangles.size() / 3; ++t)
        m.add_face(vi[size_t(s.triangles[3 * t])], vi[size_t(s.triangles[3 * t + 1])], vi[size_t(s.triangles[3 * t + 2])]);
    return m;
}

// CGAL's AABB tree with its distance-query acceleration built before the
// timing, as its users prepare it for many queries.
void BM_ClosestPoint_cgal(benchmark::State& state)
{
    using Primitive = CGAL::AABB_face_graph_triangle_primitive<PeerSurface>;
    using Tree = CGAL::AABB_tree<CGAL::AABB_traits<PeerKernel, Primitive>>;
    const BenchShape s = makeBenchShape(int(state.range(0)), int(state.range(1)));
    const PeerSurface m = peerSurface(s);
    const std::vector<krLinear::Point> queries = closestQueries(s, state.range(2) != 0, kClosestQueries);
    Tree tree(faces(m).first, faces(m).second, m);
    // Both steps are called here because CGAL otherwise puts them off until the first query, which
    // would then be timed. The tree refers to m, so m has to outlive it.
    tree.build();
    tree.accelerate_distance_queries();
    double sum = 0;
    for (auto _ : state) {
        for (const krLinear::Point& p : queries) {
            const PeerKernel::Point_3 q(p[0], p[1], p[2]);
            sum += std::sqrt(CGAL::squared_distance(q, tree.closest_point(q)));
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(queries.size()));
}
#endif

// Two noisy spheres pushed into each other: one mesh that cuts itself
// along a closed curve.
BenchShape selfIntersectingShape(int target)
{
    // Each sphere gets half of the target: 100000 gives n = 158 and two spheres of 49,928
    // triangles.
    const BenchShape one = makeBenchShape(0, target / 2);
    BenchShape s = one;
    const int32_t base = int32_t(one.positions.size() / 3);
    // The centres end up about 0.85 apart, less than the two unit radii together, so the surfaces
    // are sure to cross.
    for (size_t i = 0; i < one.positions.size(); i += 3)
        s.positions.insert(s.positions.end(), {one.positions[i] + 0.8f, one.positions[i + 1] + 0.3f, one.positions[i + 2]});
    // The copy's indices are shifted past the first sphere's vertices. The spheres share no
    // vertex, so they touch only in space and not in the connectivity.
    for (int32_t v : one.triangles)
        s.triangles.push_back(v + base);
    std::mt19937 rng(23);
    // Shrinks with the triangles, so the noise keeps its proportion to them at any target: 100000
    // gives a step of 0.0095 and noise of at most 0.0019.
    const float step = 3.0f / std::sqrt(float(target));
    std::uniform_real_distribution<float> noise(-0.2f * step, 0.2f * step);
    // Applied after both spheres are joined, so they are jittered differently.
    for (float& c : s.positions)
        c += noise(rng);
    return s;
}

void BM_SelfIntersect_kr(benchmark::State& state)
{
    const BenchShape s = selfIntersectingShape(int(state.range(0)));
    const auto mesh = benchMesh(s);
    krGeom::SimpleMeshCache cache;
    const kr::Reference<krGeom::Octree> octree = cache.getOctree(*mesh, -1);
    const kr::Reference<krGeom::OctreeTris> tris = cache.getOctreeTris(*mesh);
    const int threads = int(state.range(1));
    std::unique_ptr<krThread::Pool> pool;
    if (threads > 1) {
        pool = std::make_unique<krThread::Pool>(threads);
        pool->release();
    }
    krUtil::Progress progress;
    // Declared outside the loop because the counter below reads the last pass's result.
    std::deque<krGeom::MeshIntersectPair> pairs;
    for (auto _ : state) {
        // The search object as its users make it: triangle boxes and the
        // leaves of each triangle are part of the work.
        krGeom::MeshIntersect search(*mesh, *octree, *tris);
        search.selfIntersect(progress, pairs);
        benchmark::DoNotOptimize(pairs.size());
    }
    // Half the list's length, set beside the full length in the CGAL run. The two counters compare
    // only while this search enters each crossing twice.
    state.counters["pairs"] = double(pairs.size() / 2);
    state.SetItemsProcessed(state.iterations() * mesh->getNumTriangles());
}

#if KR_HAVE_CGAL
void BM_SelfIntersect_cgal(benchmark::State& state)
{
    const BenchShape s = selfIntersectingShape(int(state.range(0)));
    const PeerSurface m = peerSurface(s);
    std::vector<std::pair<PeerSurface::Face_index, PeerSurface::Face_index>> pairs;
    for (auto _ : state) {
        // back_inserter appends, so without this the pairs of all passes would pile up and spoil
        // the counter.
        pairs.clear();
#if KR_HAVE_TBB
        // The argument only selects the parallel search; the number itself is not passed on, so
        // TBB decides how many threads run. Without TBB the whole if and else vanish and the
        // sequential call stands alone.
        if (state.range(1) > 1)
            CGAL::Polygon_mesh_processing::self_intersections<CGAL::Parallel_tag>(m, std::back_inserter(pairs));
        else
#endif
            CGAL::Polygon_mesh_processing::self_intersections(m, std::back_inserter(pairs));
        benchmark::DoNotOptimize(pairs.size());
    }
    state.counters["pairs"] = double(pairs.size());
    state.SetItemsProcessed(state.iterations() * int64_t(s.triangles.size() / 3));
}
#endif

// These lists must stay above the registrations, which read them while the program's globals are
// being initialised.
const std::vector<int64_t> kBenchShapes = {0, 1, 2};
const std::vector<int64_t> kBenchSizes = {100000, 1000000};

// Six runs, with range(0) the shape and range(1) the triangle target. Real time is reported
// because the CPU time of the main thread would miss work done on other threads.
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
// The third argument is the thread count: 24 runs, or 12 in quick mode.
BENCHMARK(BM_OctreeTris)
    ->ArgsProduct({kBenchShapes, kCoreQuick ? std::vector<int64_t>{100000} : kBenchSizes, {1, 2, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The third argument picks the queries, 0 for near and 1 for far. The CGAL registration must list
// the same arguments for the runs to pair up.
BENCHMARK(BM_ClosestPoint_kr)
    ->ArgsProduct({kBenchShapes, kBenchSizes, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#if KR_HAVE_CGAL
BENCHMARK(BM_ClosestPoint_cgal)
    ->ArgsProduct({kBenchShapes, kBenchSizes, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif
// Curvature of a 10^6-triangle noisy grid, every kind, on 1 and 8 threads.
void BM_Curvature_kr(benchmark::State& state)
{
    const auto mesh = benchMesh(makeBenchShape(2, 1000000));
    // Normals and both adjacency tables are prepared ahead, so only the curvature itself is timed.
    krGeom::meshComputeNormals(*mesh);
    krGeom::MeshAdjTris tris;
    krGeom::MeshAdjVertices verts;
    krGeom::meshAdjTris(*mesh, tris);
    krGeom::meshAdjVertices(*mesh, tris, verts);
    // One value a vertex: 708 * 708 = 501,264 here. The rate below counts vertices for the same
    // reason.
    std::vector<float> out(size_t(mesh->getNumVertices()));
    const int threads = int(state.range(1));
    std::unique_ptr<krThread::Pool> pool;
    if (threads > 1) {
        pool = std::make_unique<krThread::Pool>(threads);
        pool->release();
    }
    // The number is cast unchecked, so the registration may list only values that the enumeration
    // has.
    const auto kind = krGeom::MeshCurvature(state.range(0));
    for (auto _ : state) {
        krGeom::meshCurvature(*mesh, tris, verts, krLinear::AffineMatrixFlt::Identity, kind, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * mesh->getNumVertices());
}

// Deviation of a displaced copy of a noisy grid from the grid, on 1 and 8
// threads: 10^6 triangles, and 2 x 10^6 (10^6 measured vertices).
void BM_Deviation_kr(benchmark::State& state)
{
    const BenchShape s = makeBenchShape(2, int(state.range(0)));
    const auto reference = benchMesh(s);
    // Built from the same shape, so each measured vertex starts exactly on its counterpart in the
    // reference.
    const auto measured = benchMesh(s);
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> lift(-0.01f, 0.01f);
    float* p = measured->getVerticesRaw();
    // Only z moves, by at most a fifth of the grid's own noise, so the measured surface stays
    // close to the reference.
    for (int32_t i = 0; i < measured->getNumVertices(); ++i)
        p[3 * i + 2] += lift(rng);
    // Must follow the displacement, or the normals would belong to the surface before it.
    krGeom::meshComputeNormals(*measured);
    krGeom::SimpleMeshCache cache;
    const kr::Reference<krGeom::Octree> octree = cache.getOctree(*reference, -1);
    const kr::Reference<krGeom::OctreeTris> tris = cache.getOctreeTris(*reference);
    const int threads = int(state.range(1));
    std::unique_ptr<krThread::Pool> pool;
    if (threads > 1) {
        pool = std::make_unique<krThread::Pool>(threads);
        pool->release();
    }
    // Set up once from the reference, its tree and its table; the loop times calculate alone.
    krGeom::MeshDeviation deviation(*reference, krLinear::AffineMatrix(1.0), *octree, *tris, nullptr);
    krLinear::AffineMatrix placement(1.0);
    std::vector<float> out(size_t(measured->getNumVertices()));
    for (auto _ : state) {
        deviation.calculate(measured.get(), placement, out.data(), false, false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * measured->getNumVertices());
}

// Eight runs: range(0) is the curvature kind, range(1) the thread count.
BENCHMARK(BM_Curvature_kr)->ArgsProduct({{0, 1, 2, 3}, {1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Deviation_kr)
    ->ArgsProduct({kCoreQuick ? std::vector<int64_t>{1000000} : std::vector<int64_t>{1000000, 2000000}, {1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SelfIntersect_kr)->ArgsProduct({kBenchSizes, {1, 8}})->Unit(benchmark::kMillisecond)->UseRealTime();
#if KR_HAVE_CGAL
// Without TBB CGAL has no parallel search: only the sequential pair runs.
#if KR_HAVE_TBB
const std::vector<int64_t> kPeerThreads = {1, 8};
#else
// Leaving out 8 avoids a second sequential run that would be listed as a parallel one.
const std::vector<int64_t> kPeerThreads = {1};
#endif
BENCHMARK(BM_SelfIntersect_cgal)
    ->ArgsProduct({kBenchSizes, kPeerThreads})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

}  // namespace
