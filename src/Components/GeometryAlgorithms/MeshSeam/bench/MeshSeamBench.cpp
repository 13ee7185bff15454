// Hole filling and flattening beside CGAL. Hole fill: generated bowls with
// one round hole of 50, 500 and 5000 loop vertices at qualities 0, 1 and 2,
// beside CGAL's triangulate_hole, triangulate_and_refine_hole and
// triangulate_refine_and_fair_hole on the same hole (its defaults); each run
// reports the patch's new vertices and the peak of heap bytes, and ours the
// triangulation tables' bytes. Flattening: bumpy disks of 10^4, 5 10^4 and
// 10^5 vertices beside CGAL's LSCM with its default Eigen solver; ours
// reports set-up and solve seconds, iterations and the final residual.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

#include "Base/Utility/Progress.h"
#include "GeometryAlgorithms/MeshCore/MeshAdjacencyBuild.h"
#include "GeometryAlgorithms/MeshCore/MeshBoundary.h"
#include "GeometryAlgorithms/MeshSeam/MeshHoleFill.h"
#include "GeometryAlgorithms/MeshSeam/MeshReparameterize.h"
#include "GeometryAlgorithms/Planar/PolygonTriangulation.h"
#include "GeometryAlgorithms/TestSupport/AllocationCounter.h"

#if KR_HAVE_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/border.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/triangulate_hole.h>
#include <CGAL/Surface_mesh.h>
#if KR_HAVE_EIGEN
#include <CGAL/Surface_mesh_parameterization/LSCM_parameterizer_3.h>
#include <CGAL/Surface_mesh_parameterization/parameterize.h>
#endif
#endif

namespace {

// Flat arrays, three floats per vertex and three indices per triangle. Both libraries' meshes are
// built from the same arrays, so they work on identical input.
struct SeamBenchMesh {
    std::vector<float> pos;
    std::vector<int32_t> tris;
};

// Rings of `sectors` vertices from radius r0 outwards, spaced like their
// sectors, on a bowl; with a centre fan when r0 is 0 (a disk), else a round
// hole of `sectors` loop vertices in the middle.
SeamBenchMesh seamBenchPolar(int sectors, int rings, double r0, double bend, double bump)
{
    SeamBenchMesh m;
    const double pi = 3.14159265358979323846;
    // With a hole, the ring spacing equals the arc between neighbours on the inner ring: 50
    // sectors at radius 1 give 0.126, and six rings reach about 1.63. A disk always ends at radius
    // 1.
    const double step = r0 > 0 ? 2 * pi * r0 / sectors : 1.0 / rings;
    const bool disk = r0 <= 0;
    if (disk)
        m.pos.insert(m.pos.end(), {0.0f, 0.0f, float(bump)});
    // Vertices are numbered ring by ring from the inside, so with a hole the loop is exactly 0 to
    // sectors - 1. Both hole benchmarks find the hole by that range.
    const int first = disk ? 1 : 0;
    for (int r = 0; r < rings; ++r) {
        const double rad = disk ? step * (r + 1) : r0 + step * r;
        for (int s = 0; s < sectors; ++s) {
            const double a = 2 * pi * s / sectors + 0.5 * (r % 2) * 2 * pi / sectors;
            const double x = rad * std::cos(a), y = rad * std::sin(a);
            m.pos.insert(m.pos.end(), {float(x), float(y), float(bend * (x * x + y * y) + bump * std::sin(3 * x) * std::cos(2 * y))});
        }
    }
    // Adding sectors before the remainder lets s be -1, which the first triangle of an even ring
    // asks for at s = 0.
    auto at = [&](int r, int s) { return int32_t(first + r * sectors + (s + sectors) % sectors); };
    if (disk)
        for (int s = 0; s < sectors; ++s)
            m.tris.insert(m.tris.end(), {0, at(0, s), at(0, s + 1)});
    for (int r = 0; r + 1 < rings; ++r)
        for (int s = 0; s < sectors; ++s) {
            const int o = r % 2;  // odd rings sit half a sector on
            // The two triangles fill the strip between ring r and the next. All triangles, the
            // centre fan included, wind counterclockwise seen from above; neighbours must agree on
            // this for the half-edge structures to connect.
            m.tris.insert(m.tris.end(), {at(r, s), at(r + 1, s - 1 + o), at(r + 1, s + o)});
            m.tris.insert(m.tris.end(), {at(r, s), at(r + 1, s + o), at(r, s + 1)});
        }
    return m;
}

// Gives each iteration its own mesh, since filling adds vertices and triangles to the one it is
// given.
std::unique_ptr<krGeom::CompactMesh> seamBenchCompact(const SeamBenchMesh& m)
{
    const int32_t n = int32_t(m.pos.size() / 3);
    auto mesh = std::make_unique<krGeom::CompactMesh>(n, nullptr);
    std::copy(m.pos.begin(), m.pos.end(), mesh->getVerticesRaw());
    mesh->copyTriangles(int32_t(m.tris.size() / 3), m.tris.data());
    return mesh;
}

// Generated once per loop size. References into a std::map survive later insertions, so the
// returned one stays valid when other sizes are added.
const SeamBenchMesh& seamBenchHole(int loop)
{
    static std::map<int, SeamBenchMesh> cache;
    auto it = cache.find(loop);
    if (it == cache.end())
        it = cache.emplace(loop, seamBenchPolar(loop, 6, 1.0, 0.15, 0.0)).first;
    return it->second;
}

void BM_HoleFill_kr(benchmark::State& state)
{
    const int quality = int(state.range(0));
    const SeamBenchMesh& src = seamBenchHole(int(state.range(1)));
    int added = 0, filled = 0;
    long long peak = 0;
    for (auto _ : state) {
        // Copying the mesh and building adjacency and boundaries stay off the clock, as building
        // the surface mesh does in the CGAL run.
        state.PauseTiming();
        auto mesh = seamBenchCompact(src);
        krGeom::MeshAdjTris tris;
        krGeom::MeshAdjVertices verts;
        krGeom::MeshBoundaries loops;
        krGeom::meshAdjTris(*mesh, tris);
        krGeom::meshAdjVertices(*mesh, tris, verts);
        krGeom::meshComputeBoundary(*mesh, tris, verts, loops);
        kr::list<int> holes;
        // The mesh has two boundary loops, the hole and the outer rim. For a loop of 50 the hole
        // uses vertices 0 to 49 and the rim 250 to 299, so the loop's start vertex tells them
        // apart.
        for (int i = 0; i < loops.size(); ++i)
            if (*loops.getStart(i) < int(state.range(1)))  // the inner ring
                holes.push_back(i);
        krUtil::Progress progress;
        const int before = mesh->getNumVertices();
        // The peak is reset after the set-up and the live bytes are subtracted from it later, so
        // the figure covers only what the fill adds on top of its input.
        meshbench::resetPeak();
        const long long base = meshbench::allocationStats().live.load();
        state.ResumeTiming();
        filled = krGeom::meshHoleFill(*mesh, tris, verts, loops, holes, krGeom::HoleQuality(quality), progress);
        state.PauseTiming();
        peak = meshbench::allocationStats().peak.load() - base;
        // The count must be read before the mesh is freed, and the freeing happens with the clock
        // stopped.
        added = mesh->getNumVertices() - before;
        mesh.reset();
        state.ResumeTiming();
    }
    // Counters take the values of the last iteration, which is the only one under the registered
    // settings.
    state.counters["filled"] = filled;
    state.counters["new_vertices"] = added;
    state.counters["peak_MB"] = double(peak) / (1 << 20);
    state.counters["table_MB"] = krGeom::triangulatePolygonTableBytes(int(state.range(1))) / (1 << 20);
}

#if KR_HAVE_CGAL
using SeamK = CGAL::Exact_predicates_inexact_constructions_kernel;
using SeamSM = CGAL::Surface_mesh<SeamK::Point_3>;

// A fresh Surface_mesh numbers vertices in the order they are added, so its indices equal the
// generator's; the search for the hole relies on that.
SeamSM seamBenchSurface(const SeamBenchMesh& m)
{
    SeamSM sm;
    std::vector<SeamSM::Vertex_index> v;
    for (size_t i = 0; i < m.pos.size(); i += 3)
        v.push_back(sm.add_vertex(SeamK::Point_3(m.pos[i], m.pos[i + 1], m.pos[i + 2])));
    for (size_t t = 0; t < m.tris.size(); t += 3)
        sm.add_face(v[size_t(m.tris[t])], v[size_t(m.tris[t + 1])], v[size_t(m.tris[t + 2])]);
    return sm;
}

void BM_HoleFill_cgal(benchmark::State& state)
{
    const int quality = int(state.range(0));
    const int loop = int(state.range(1));
    const SeamBenchMesh& src = seamBenchHole(loop);
    size_t added = 0;
    long long peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        SeamSM sm = seamBenchSurface(src);
        SeamSM::Halfedge_index hole;
        // Any border half-edge of the hole stands for the whole loop, so the first one found will
        // do. Its source index below loop rules out the outer rim.
        for (SeamSM::Halfedge_index h : sm.halfedges())
            if (sm.is_border(h) && int(sm.source(h).idx()) < loop) {
                hole = h;
                break;
            }
        std::vector<SeamSM::Face_index> faces;
        std::vector<SeamSM::Vertex_index> vertices;
        meshbench::resetPeak();
        const long long base = meshbench::allocationStats().live.load();
        state.ResumeTiming();
        namespace PMP = CGAL::Polygon_mesh_processing;
        if (quality == 0)
            PMP::triangulate_hole(sm, hole, std::back_inserter(faces));
        else if (quality == 1)
            PMP::triangulate_and_refine_hole(sm, hole, std::back_inserter(faces), std::back_inserter(vertices));
        else
            PMP::triangulate_refine_and_fair_hole(sm, hole, std::back_inserter(faces), std::back_inserter(vertices));
        state.PauseTiming();
        peak = meshbench::allocationStats().peak.load() - base;
        // Plain triangulation has no vertex output, so quality 0 reports 0 here.
        added = vertices.size();
        state.ResumeTiming();
    }
    state.counters["new_vertices"] = double(added);
    state.counters["peak_MB"] = double(peak) / (1 << 20);
}
#endif

// The main command's quick mode (scripts/run.sh): one repetition, and the
// 5000-vertex loops, whose peer fill alone takes minutes, left to the full run.
const bool seamBenchQuick = std::getenv("KR_BENCH_QUICK") != nullptr;
const int seamBenchRepetitions = seamBenchQuick ? 1 : 3;

void seamBenchHoleArgs(benchmark::internal::Benchmark* b)
{
    // The order {q, n} must match the benchmarks, which read quality from range(0) and loop size
    // from range(1). A full run has nine pairs, quick mode six.
    for (int q : {0, 1, 2})
        for (int n : {50, 500, 5000})
            if (!seamBenchQuick || n < 5000)
                b->Args({q, n});
    // Fixing one iteration stops the library from repeating a slow fill to reach its minimum time;
    // the spread comes from the repetitions.
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(seamBenchRepetitions);
}

const SeamBenchMesh& seamBenchDisk(int vertices)
{
    static std::map<int, SeamBenchMesh> cache;
    auto it = cache.find(vertices);
    if (it == cache.end()) {
        // Rings of sectors ~ 2 pi r vertices: rings ~ sqrt(vertices / pi).
        const int rings = int(std::sqrt(vertices / 3.14159265358979) + 0.5);
        // For 10000 vertices this gives 56 rings of 178 sectors, 9969 vertices with the centre, so
        // sizes are close to the request but not exact. vertices must be at least 1, or rings
        // would be 0 in this division.
        const int sectors = std::max(6, vertices / rings);
        it = cache.emplace(vertices, seamBenchPolar(sectors, rings, 0.0, 0.0, 0.1)).first;
    }
    return it->second;
}

void BM_Flatten_kr(benchmark::State& state)
{
    const SeamBenchMesh& src = seamBenchDisk(int(state.range(0)));
    krGeom::reparameterizeMesh::SolveInfo info;
    bool ok = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto mesh = seamBenchCompact(src);
        state.ResumeTiming();
        // Constructed with the clock running, so the measured time includes whatever the
        // constructor does as well as the flattening.
        krGeom::reparameterizeMesh r(*mesh);
        ok = r.flatten();
        // Copied out because r ends with the iteration while the counters are filled after the
        // loop.
        info = r.getSolveInfo();
    }
    state.counters["ok"] = ok;
    state.counters["setup_s"] = info.setupSeconds;
    state.counters["solve_s"] = info.solveSeconds;
    state.counters["iterations"] = info.iterations;
    state.counters["residual"] = info.relativeResidual;
}

#if KR_HAVE_CGAL && KR_HAVE_EIGEN
void BM_Flatten_cgal(benchmark::State& state)
{
    const SeamBenchMesh& src = seamBenchDisk(int(state.range(0)));
    namespace SMP = CGAL::Surface_mesh_parameterization;
    bool ok = false;
    for (auto _ : state) {
        state.PauseTiming();
        SeamSM sm = seamBenchSurface(src);
        state.ResumeTiming();
        // A disk has a single border, so the longest one is its rim. This search and the creation
        // of the uv map are timed along with the solve.
        auto border = CGAL::Polygon_mesh_processing::longest_border(sm).first;
        auto uv = sm.add_property_map<SeamSM::Vertex_index, SeamK::Point_2>("v:uv").first;
        ok = SMP::parameterize(sm, SMP::LSCM_parameterizer_3<SeamSM>(), border, uv) == SMP::OK;
    }
    state.counters["ok"] = ok;
}
#endif

void seamBenchDiskArgs(benchmark::internal::Benchmark* b)
{
    for (int n : {10000, 50000, 100000})
        b->Arg(n);
    b->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(seamBenchRepetitions);
}

}  // namespace

// Registration runs during static initialisation and calls the argument functions then.
// seamBenchQuick and seamBenchRepetitions must stay defined above these lines, since
// initialisation within one source file follows the order of definition.
BENCHMARK(BM_HoleFill_kr)->Apply(seamBenchHoleArgs);
BENCHMARK(BM_Flatten_kr)->Apply(seamBenchDiskArgs);
#if KR_HAVE_CGAL
BENCHMARK(BM_HoleFill_cgal)->Apply(seamBenchHoleArgs);
#if KR_HAVE_EIGEN
BENCHMARK(BM_Flatten_cgal)->Apply(seamBenchDiskArgs);
#endif
#endif
